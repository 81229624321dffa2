// Allocation failures inside the scene, made on demand by a replaced global operator new.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "scene/crt_random.h"
#include "scene/scene_model.h"

// The replacements below pair malloc with free by design; GCC cannot see that once it inlines
// them into their callers.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// While nonzero, every allocation of exactly this many bytes fails.
std::atomic<std::size_t> failingSize{0};

void* Allocate(std::size_t size) {
  if (size != 0 && size == failingSize.load(std::memory_order_relaxed)) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete[](void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  std::free(block);
}

namespace tetrabloom {
namespace {

struct FailingSize {
  explicit FailingSize(std::size_t size) { failingSize = size; }
  ~FailingSize() { failingSize = 0; }
};

TEST(SceneOutOfMemory, CreateSceneReleasesTheTableWhenParticlesCannotBeHad) {
  // 1000 particles are reserved at once; the generations are made before them. A leak of the
  // table shows under LeakSanitizer.
  FractalScene scene;
  {
    FailingSize fail(1000 * sizeof(Particle));
    EXPECT_EQ(CreateScene(scene, 6, 8000.0f, 999, true, 1), kFail);
  }
  EXPECT_TRUE(scene.generationTable.empty());
  EXPECT_EQ(scene.generationTable.capacity(), 0u);
  EXPECT_TRUE(scene.particles.empty());
  EXPECT_EQ(scene.particles.capacity(), 0u);
  // The same record can be built afterwards.
  EXPECT_EQ(CreateScene(scene, 6, 8000.0f, 999, true, 1), kOk);
}

TEST(SceneOutOfMemory, BurstWhoseChildrenCannotBeHadMakesNone) {
  FractalScene scene;
  ASSERT_EQ(CreateScene(scene, 3, 8000.0f, 0, true, 1), kOk);
  scene.cameraRunning = false;
  scene.particles.push_back(Particle{3, 0.0f, -1.0f, 1.0f, {5, 0, 0}, {}});
  scene.particles.push_back(Particle{1, 0.0f, -100.0f, 1.0f, {6, 0, 0}, {}});
  {
    FailingSize fail(16 * sizeof(Particle));
    UpdateScene(scene, 10.0f);
  }
  // The burst still ends its particle; the rest of the list is intact.
  ASSERT_EQ(scene.particles.size(), 2u);
  EXPECT_EQ(scene.particles[1].position.x, 6.0f);
}

}  // namespace
}  // namespace tetrabloom
