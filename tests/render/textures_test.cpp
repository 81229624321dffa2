#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>

#include "scene/crt_random.h"
#include "tests/render/render_fixture.h"

namespace tetrabloom {
namespace {

std::vector<std::string> Names(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back("f" + std::to_string(i) + ".png");
  return names;
}

TEST(PlanTexturesTest, EntriesFollowTextureNumAndDuplication) {
  struct Case {
    int files, textureNum;
    bool duplication;
    int entries, distinctFiles, defaults;
  } cases[] = {
      {3, 0, false, 1, 1, 0},                           // TextureNum 0 or less: one entry
      {0, -7, true, 1, 0, 1},  {3, 5, false, 5, 3, 2},  // the files once each, the rest default
      {3, 5, true, 5, 3, 0},                            // two repeats of files
      {10, 4, false, 4, 4, 0},                          // four of the ten
      {0, 3, true, 3, 0, 3},                            // nothing to repeat
  };
  for (const Case& c : cases) {
    SeedRandom(42);
    const TexturePlan plan = PlanTextures(Names(c.files), c.textureNum, c.duplication);
    std::set<std::int32_t> files;
    int defaults = 0;
    for (std::int32_t e : plan.entries) {
      if (e == kDefaultTexture) {
        ++defaults;
      } else {
        ASSERT_LT(e, c.files);
        files.insert(e);
      }
    }
    EXPECT_EQ(static_cast<int>(plan.entries.size()), c.entries) << c.files << "/" << c.textureNum;
    EXPECT_EQ(static_cast<int>(files.size()), c.distinctFiles) << c.files << "/" << c.textureNum;
    EXPECT_EQ(defaults, c.defaults) << c.files << "/" << c.textureNum;
  }
}

TEST(PlanTexturesTest, SameSeedSameChoiceAndEveryFileCanBeChosen) {
  SeedRandom(9);
  const TexturePlan a = PlanTextures(Names(10), 4, false);
  SeedRandom(9);
  const TexturePlan b = PlanTextures(Names(10), 4, false);
  EXPECT_EQ(a.files, b.files);
  EXPECT_EQ(a.entries, b.entries);
  std::set<std::string> chosen;
  for (int round = 0; round < 200; ++round) {
    const TexturePlan p = PlanTextures(Names(10), 4, false);
    for (std::int32_t e : p.entries) chosen.insert(p.files[e]);
  }
  EXPECT_EQ(chosen.size(), 10u);
}

TEST(PlanTexturesTest, TextureNumIsBounded) {
  SeedRandom(1);
  EXPECT_EQ(PlanTextures({}, 0x7fffffff, false).entries.size(),
            static_cast<std::size_t>(kTextureNumMax));
}

TEST(RandomBelowTest, StaysInRangeAndReachesBothEnds) {
  SeedRandom(5);
  for (std::uint32_t bound : {1u, 2u, 3u, 32768u, 32769u, 1000000u}) {
    std::uint32_t low = bound, high = 0;
    for (int i = 0; i < 20000; ++i) {
      const std::uint32_t r = RandomBelow(bound);
      ASSERT_LT(r, bound);
      low = std::min(low, r), high = std::max(high, r);
    }
    if (bound <= 3) {
      EXPECT_EQ(low, 0u);
      EXPECT_EQ(high, bound - 1);
    }
  }
}

TEST(CollectTextureNamesTest, PerExtensionInOrderCaseInsensitiveAndSorted) {
  TempDir dir;
  for (const char* name :
       {"b.PNG", "a.png", "C.png", "z.jpg", "y.Bmp", "x.dds", "w.txt", "png", "v.jpeg", ".png"}) {
    dir.Bytes(name, {1});
  }
  mkdir(dir.File("d.png").c_str(), 0700);  // taken like any other match
  EXPECT_EQ(CollectTextureNames(dir.path()),
            (std::vector<std::string>{".png", "a.png", "b.PNG", "C.png", "d.png", "z.jpg", "y.Bmp",
                                      "x.dds"}));
  EXPECT_TRUE(CollectTextureNames(dir.File("missing")).empty());
}

using LoadTexturesTest = RenderTest;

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
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 8, GL_TEXTURE_WIDTH, &levels);
  EXPECT_EQ(levels, 1);  // the full chain down to 1 x 1
}

TEST(MeshesTest, TetrahedronFacesTileTheTextureAndPointOutwards) {
  for (bool fromTriangle : {false, true}) {
    const UnitTetrahedron unit = MakeUnitTetrahedron(fromTriangle, 1.0f);
    const std::vector<MeshVertex> v = MakeTetrahedronVertices(unit);
    ASSERT_EQ(v.size(), 12u);
    const int corner[12] = {0, 1, 2, 1, 3, 2, 1, 0, 3, 0, 2, 3};
    const float uv[12][2] = {{0, 0},   {0.5, 0}, {0, 1},   {0.5, 0}, {0.5, 1}, {0, 1},
                             {0.5, 0}, {1, 0},   {0.5, 1}, {1, 0},   {1, 1},   {0.5, 1}};
    for (int i = 0; i < 12; ++i) {
      EXPECT_EQ(v[i].position[0], unit.vertices[corner[i]].x);
      EXPECT_EQ(v[i].position[2], unit.vertices[corner[i]].z);
      EXPECT_EQ(v[i].texcoord[0], uv[i][0]);
      EXPECT_EQ(v[i].texcoord[1], uv[i][1]);
      // Outward: the normal points away from the centre (the origin), unit length.
      const Float3 n{v[i].normal[0], v[i].normal[1], v[i].normal[2]};
      const Float3 p{v[i].position[0], v[i].position[1], v[i].position[2]};
      EXPECT_GT(Dot(n, p), 0.0f) << fromTriangle << " vertex " << i;
      EXPECT_NEAR(Dot(n, n), 1.0f, 1e-6f);
    }
  }
}

TEST(MeshesTest, GridLinesRunFromMinusTenToNinePointEight) {
  const std::vector<GridVertex> v = MakeFloorGridVertices();
  ASSERT_EQ(v.size(), 400u);
  EXPECT_EQ(v[0].position[2], -10.0f);
  EXPECT_EQ(v[198].position[2], 9.8f);
  EXPECT_EQ(v[199].position[0], 10.0f);
  EXPECT_EQ(v[200].position[0], -10.0f);
  EXPECT_EQ(v[201].position[2], 10.0f);
  EXPECT_EQ(v[398].position[0], 9.8f);
  EXPECT_EQ(v[100].position[2], static_cast<float>(0.0));
  EXPECT_EQ(v[2 * 37].position[2], static_cast<float>((2.0 * 37 - 100.0) / 10.0));
  for (const GridVertex& g : v) EXPECT_EQ(g.position[1], 0.0f);
}

}  // namespace
}  // namespace tetrabloom
