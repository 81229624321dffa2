/*
 * Smoke test that renders one 400 x 300 frame of a three-generation scene on the fast particle
 * path and one on the reference path. Each frame is written as a PNG for inspection. Only success
 * codes are asserted; the first particle's generation comes from GEN, defaulting to 1.
 */
#include <gtest/gtest.h>

#include "render/image_decode.h"
#include "render/renderer_internal.h"
#include "scene/scene_model.h"

namespace tetrabloom {
namespace {

TEST(Smoke, Init) {
  FractalScene scene;
  ASSERT_EQ(CreateScene(scene, 3, 8000.0f, 0, true, 1), kOk);
  scene.particles[0].age = 2000;
  scene.particles[0].growthTimer = -5000;
  scene.particles[0].generation = std::getenv("GEN") ? atoi(getenv("GEN")) : 1;
  scene.camera.eye = {0, 0, -3};
  scene.camera.at = {0, 0, 0};
  scene.camera.up = {0, 1, 0};
  RendererSettings settings;
  // A texture folder that does not exist; initialisation must still succeed.
  settings.textureDir = "/nonexistent";
  ASSERT_EQ(InitRenderer(settings, RenderTarget{nullptr, 400, 300}, scene), kOk);
  for (int path = 0; path < 2; ++path) {
    SetParticlePath(path ? ParticlePath::kReference : ParticlePath::kFast);
    ASSERT_EQ(RenderFrame(FrameInputs{&scene, 0.0f, 60.0f, true}), kOk);
    std::vector<std::uint8_t> rgb;
    int w, h;
    ASSERT_TRUE(ReadFrame(rgb, w, h));
    std::string e;
    WritePngRgb(path ? "/tmp/ref.png" : "/tmp/fast.png", rgb.data(), w, h, e);
  }
  ReleaseRenderer();
  DestroyScene(scene);
}

}  // namespace
}  // namespace tetrabloom
