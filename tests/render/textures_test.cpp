/*
 * Tests LoadTextures and UploadTexture against the GL context of the RenderTest fixture. They
 * check which TextureList entries hold a file's object, the default texture or 0, and that each GL
 * object is owned once. They also cover the memory budget checked from file headers, stopping
 * partway, and mip levels made on the CPU matching glGenerateMipmap texel for texel. Tests that
 * change settings do so before Init, so the renderer loads with them; tests that call LoadTextures
 * themselves free the list with ReleaseTextures.
 */
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "render/image_decode.h"
#include "scene/crt_random.h"
#include "tests/render/render_fixture.h"

namespace tetrabloom {
namespace {

using LoadTexturesTest = RenderTest;

// Four names match here, folder.bmp among them, so 7 entries without duplication give each file
// one entry and 3 defaults. The three files that cannot be read hold 0. Making a set of the
// objects proves no GL name is listed twice, so each is released once.
TEST_F(LoadTexturesTest, BrokenFilesHoldNoTextureAndObjectsAreOwnedOnce) {
  textures.SolidPng("good.png", {10, 20, 30});
  textures.Bytes("broken.png", {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0});
  textures.Bytes("text.jpg", {'h', 'e', 'l', 'l', 'o'});
  mkdir(textures.File("folder.bmp").c_str(), 0700);
  settings.textureNum = 7;
  settings.textureDuplication = false;
  SeedRandom(3);
  testing::internal::CaptureStderr();
  Init();
  // The failure lines are thrown away; this test checks only the entries and objects.
  testing::internal::GetCapturedStderr();
  const TextureList& list = AppRenderer().textures;
  ASSERT_EQ(list.entries.size(), 7u);
  const int none = static_cast<int>(std::count(list.entries.begin(), list.entries.end(), 0u));
  const int defaults =
      static_cast<int>(std::count(list.entries.begin(), list.entries.end(), list.defaultTexture));
  EXPECT_EQ(none, 3);      // broken.png, text.jpg, folder.bmp
  EXPECT_EQ(defaults, 3);  // 7 entries, 4 files
  const std::set<GLuint> objects(list.objects.begin(), list.objects.end());
  EXPECT_EQ(objects.size(), list.objects.size());
  EXPECT_EQ(list.objects.size(), 2u);  // good.png and the default texture
  for (GLuint e : list.entries) EXPECT_TRUE(e == 0 || objects.count(e)) << e;
}

// The budget is checked from each file's header: a file that would not fit is refused before its
// pixels are decoded, with one line naming it, and the files loaded before it stay.
TEST_F(LoadTexturesTest, FilesPastTheMemoryBudgetAreNotDecoded) {
  Init();
  for (const char* name : {"a.png", "b.png", "c.png", "d.png"})
    textures.SolidPng(name, {9, 9, 9}, 64, 64);
  // Room for two textures and the decoding of a third, not for its texture too.
  const std::uint64_t texture = TextureBytes(64, 64), decoded = 64 * 64 * 4;
  TextureList list;
  testing::internal::CaptureStderr();
  // The budget is 3 textures plus one decode, less one byte. a and b load, holding 2 textures. For
  // c, the 2 held textures plus its own texture plus its decoding need 3 * texture + decoded, one
  // byte too many, so c is refused, and d the same way, giving two lines.
  LoadTextures(textures.Path(), 4, false, list, {.memoryBytes = 3 * texture + decoded - 1});
  const std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_EQ(list.entries.size(), 4u);
  EXPECT_EQ(list.objects.size(), 2u);
  EXPECT_EQ(list.heldBytes, 2 * texture);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 2) << messages;
  EXPECT_NE(messages.find("over the texture memory budget"), std::string::npos) << messages;
  ReleaseTextures(list);

  // A file that declares 16384 x 2048 is refused from its header, not by the decoder.
  std::filesystem::remove_all(textures.Path());
  std::filesystem::create_directory(textures.Path());
  std::vector<std::uint8_t> huge{0x89, 'P', 'N',  'G', 0x0d, 0x0a, 0x1a, 0x0a, 0,    0,
                                 0,    13,  'I',  'H', 'D',  'R',  0,    0,    0x40, 0,
                                 0,    0,   0x08, 0,   8,    6,    0,    0,    0};
  // The file is padded with zeros; only its header declares the size, and no real pixel data
  // follows.
  huge.resize(130 * 1024);
  textures.Bytes("huge.png", huge);
  testing::internal::CaptureStderr();
  // At 4 bytes a texel, the declared 16384 x 2048 is 128 MiB decoded before any texture is made,
  // and the header check refuses it against this 256 MiB budget.
  LoadTextures(textures.Path(), 1, false, list, {.memoryBytes = 256u << 20});
  EXPECT_NE(testing::internal::GetCapturedStderr().find("huge.png not loaded: over the texture"),
            std::string::npos);
  // The single entry is 0, not the default texture, because a file was planned for it and refused.
  EXPECT_EQ(list.entries, std::vector<GLuint>{0});
  ReleaseTextures(list);
}

// A quit while the textures load leaves the rest unloaded and unreported.
TEST_F(LoadTexturesTest, StopLeavesTheRemainingEntriesEmpty) {
  Init();
  for (const char* name : {"a.png", "b.png", "c.png"}) textures.SolidPng(name, {9, 9, 9});
  // It is static so the lambda without captures can reach it, and it is reset before use.
  static TextureList list;
  list = TextureList{};
  // Quit once the first texture is made.
  const auto stop = [] { return !list.objects.empty(); };
  testing::internal::CaptureStderr();
  LoadTextures(textures.Path(), 5, false, list, {.stop = stop});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(list.entries.size(), 5u);
  EXPECT_NE(list.entries[0], 0u);
  EXPECT_EQ(std::count(list.entries.begin(), list.entries.end(), 0u), 4);
  EXPECT_EQ(list.objects.size(), 1u);
  ReleaseTextures(list);
}

// Six entries over two files use two objects: a repeated file reuses its object rather than
// uploading again.
TEST_F(LoadTexturesTest, DuplicatesShareTheirFilesObject) {
  textures.SolidPng("a.png", {255, 0, 0});
  textures.SolidPng("b.png", {0, 255, 0});
  settings.textureNum = 6;
  settings.textureDuplication = true;
  Init();
  const TextureList& list = AppRenderer().textures;
  ASSERT_EQ(list.entries.size(), 6u);
  EXPECT_EQ(list.objects.size(), 2u);
  EXPECT_EQ(std::set<GLuint>(list.entries.begin(), list.entries.end()).size(), 2u);
}

// A missing TextureDir leaves one entry, the built-in 256 x 256 gradient along x + y. Red runs
// from 127 to 254, green and blue from 1 to 254, and alpha is 255 throughout.
TEST_F(LoadTexturesTest, DefaultTextureIsTheGradient) {
  settings.textureDir = textures.File("missing");
  Init();
  const TextureList& list = AppRenderer().textures;
  ASSERT_EQ(list.entries.size(), 1u);
  std::vector<std::uint8_t> pixels(256 * 256 * 4);
  glBindTexture(GL_TEXTURE_2D, list.entries[0]);
  GLint width = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  ASSERT_EQ(width, 256);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // Every 15th texel each way is sampled, with a tolerance of 1 for rounding.
  for (int y = 0; y < 256; y += 15) {
    for (int x = 0; x < 256; x += 15) {
      const std::uint8_t* p = &pixels[(y * 256 + x) * 4];
      EXPECT_NEAR(p[0], 127 + 127.0 * (x + y) / 510, 1.0);
      EXPECT_NEAR(p[1], 1 + 253.0 * (x + y) / 510, 1.0);
      EXPECT_EQ(p[1], p[2]);
      EXPECT_EQ(p[3], 255);
    }
  }
  GLint levels = 0;
  // 256 halves 8 times to reach 1, so level 8 must exist with width 1.
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 8, GL_TEXTURE_WIDTH, &levels);
  EXPECT_EQ(levels, 1);  // the full chain down to 1 x 1
}

// Levels made on the CPU are the driver's own, texel for texel: random texels show any rounding
// apart; square, wide, tall and one-texel-wide chains.
TEST_F(LoadTexturesTest, MadeLevelsAreTheDriversLevels) {
  // Init is called only for the GL context; no files are involved.
  Init();
  std::mt19937 random(5);
  // {1, 8} keeps width 1 at every level, so the halving clamps at 1 while the height still
  // shrinks.
  for (const auto& [width, height] : {std::pair{64, 64}, {32, 4}, {2, 16}, {1, 8}}) {
    DecodedImage image{.width = width, .height = height, .levels = {{}}};
    for (int i = 0; i < width * height * 4; ++i) {
      image.levels[0].push_back(static_cast<std::uint8_t>(random()));
    }
    const GLuint made = UploadTexture(image);
    ASSERT_NE(made, 0u);
    GLuint driver = 0;
    glGenTextures(1, &driver);
    glBindTexture(GL_TEXTURE_2D, driver);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.levels[0].data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The walk follows GL's clamped halving and stops after the 1 x 1 level; for 32 x 4 it goes
    // 32x4, 16x2, 8x1, 4x1, 2x1, 1x1.
    for (int level = 0, w = width, h = height;;
         ++level, w = std::max(1, w / 2), h = std::max(1, h / 2)) {
      std::vector<std::uint8_t> ours(static_cast<std::size_t>(w) * h * 4), theirs(ours.size());
      glBindTexture(GL_TEXTURE_2D, made);
      glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, ours.data());
      glBindTexture(GL_TEXTURE_2D, driver);
      glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, theirs.data());
      EXPECT_EQ(ours, theirs) << width << "x" << height << " level " << level;
      if (w == 1 && h == 1) break;
    }
    GLint below = 0;
    glBindTexture(GL_TEXTURE_2D, made);
    // The bit width of the larger side is one past the last level: 64 gives 7, so levels 0 to 6
    // exist and level 7 must report width 0.
    glGetTexLevelParameteriv(
        GL_TEXTURE_2D, std::max(std::bit_width(unsigned(width)), std::bit_width(unsigned(height))),
        GL_TEXTURE_WIDTH, &below);
    EXPECT_EQ(below, 0) << "no level past 1 x 1";
    glDeleteTextures(1, &driver);
    glDeleteTextures(1, &made);
  }
  // None of the GL calls in the loops raised an error.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace tetrabloom
