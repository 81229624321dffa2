#include "render/texture_load.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "scene/crt_random.h"
#include "tests/render/image_files.h"

namespace tetrabloom {
namespace {

// An upload that makes no texture: it counts the images and gives each its number.
int uploads = 0;
std::uint32_t CountUpload(const DecodedImage&) {
  return static_cast<std::uint32_t>(++uploads);
}

// A folder of many broken files must not flood a host's log: the first few are named, the rest
// counted in one line; the good file and the default texture still load, without GL.
TEST(LoadTextureListTest, UnloadableFilesAreNamedUpToALimitThenCounted) {
  ImageDir dir;
  dir.SolidPng("good.png", {10, 20, 30});
  const int broken = kTextureFailuresNamed + 3;
  for (int i = 0; i < broken; ++i) {
    dir.Bytes("broken" + std::to_string(i) + ".png", {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a});
  }
  uploads = 0;
  SeedRandom(1);
  TextureList list;
  testing::internal::CaptureStderr();
  LoadTextureList(dir.Path(), broken + 2, false, CountUpload, list);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), kTextureFailuresNamed + 1) << said;
  std::size_t named = 0;
  for (std::size_t at = said.find("not loaded: "); at != std::string::npos;
       at = said.find("not loaded: ", at + 1)) {
    ++named;
  }
  EXPECT_EQ(named, static_cast<std::size_t>(kTextureFailuresNamed)) << said;
  EXPECT_NE(said.find("Tetrabloom: 3 more textures in " + dir.Path() + " not loaded\n"),
            std::string::npos)
      << said;
  EXPECT_EQ(uploads, 2);  // good.png and the default texture
  ASSERT_EQ(list.entries.size(), static_cast<std::size_t>(broken + 2));
  EXPECT_EQ(std::count(list.entries.begin(), list.entries.end(), 0u), broken);
  EXPECT_EQ(list.objects.size(), 2u);
}

}  // namespace
}  // namespace tetrabloom
