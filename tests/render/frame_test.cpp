#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include "generator/unit_tetrahedron.h"
#include "resources/resources.h"
#include "scene/crt_random.h"
#include "tests/render/render_fixture.h"

namespace tetrabloom {
namespace {

void ExpectNear(Rgb actual, Rgb expected, int tolerance = 1) {
  EXPECT_NEAR(actual.r, expected.r, tolerance);
  EXPECT_NEAR(actual.g, expected.g, tolerance);
  EXPECT_NEAR(actual.b, expected.b, tolerance);
}

using FrameTest = RenderTest;

TEST_F(FrameTest, BackgroundPulsesAndTheDegenerateViewDrawsNothingElse) {
  settings.backgroundColor[0] = 0.2f;
  settings.backgroundColor[1] = 0.2f;
  settings.backgroundColor[2] = 0.4f;
  Init();
  AddParticle({0.0f, 0.0f, 0.0f});
  Look({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});  // eye = at, before the camera's first run
  const Picture start = Frame(0.0f);
  for (std::size_t i = 0; i < start.rgb.size(); i += 3) {
    ASSERT_EQ(
        start.At(static_cast<int>(i / 3 % start.width), static_cast<int>(i / 3 / start.width)),
        (Rgb{51, 102, 204}));  // (R, 2G, 2B)
  }
  ExpectNear(Frame(std::numbers::pi_v<float> / 2.0f).At(5, 5), Rgb{102, 51, 102});  // (2R, G, B)
  // Above 1 the target saturates.
  ExpectNear(Frame(std::numbers::pi_v<float>).At(5, 5), Rgb{51, 0, 0});
}

TEST_F(FrameTest, BackgroundIsKeptFromTheFirstFrame) {
  Init();
  Look({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
  const Rgb first = Frame(0.0f).At(0, 0);
  AppRenderer().settings.backgroundColor[0] = 1.0f;
  EXPECT_EQ(Frame(0.0f).At(0, 0), first);
}

TEST_F(FrameTest, GridPixelsHaveExactlyTheMeshColour) {
  settings.backgroundColor[0] = settings.backgroundColor[1] = settings.backgroundColor[2] = 0.0f;
  Init();
  Look({0.3f, 6.0f, -4.0f}, {0.0f, 0.0f, 0.0f});
  const Picture p = Frame(std::numbers::pi_v<float>);  // black background
  int grid = 0;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const Rgb c = p.At(x, y);
      if (c == Rgb{0, 0, 0}) continue;
      ++grid;
      ASSERT_TRUE(c.b == 255 && c.r == c.g && (c.r == 127 || c.r == 128)) << x << "," << y;
    }
  }
  EXPECT_GT(grid, 1000);
}

// Faces of the cube-method tetrahedron have normals along the cube's diagonals, and the first
// light's direction is one of them.
struct FaceView {
  Float3 normal;  // unit normal of the face
  Float3 centre;  // centre of the face
};

std::vector<FaceView> Faces(const UnitTetrahedron& unit) {
  std::vector<FaceView> faces;
  const std::vector<MeshVertex> v = MakeTetrahedronVertices(unit);
  for (int f = 0; f < 4; ++f) {
    FaceView face{{v[3 * f].normal[0], v[3 * f].normal[1], v[3 * f].normal[2]}, {0, 0, 0}};
    for (int k = 0; k < 3; ++k) {
      face.centre.x += v[3 * f + k].position[0] / 3.0f;
      face.centre.y += v[3 * f + k].position[1] / 3.0f;
      face.centre.z += v[3 * f + k].position[2] / 3.0f;
    }
    faces.push_back(face);
  }
  return faces;
}

// A face as the world sees it after the rotation by `angle` about z.
FaceView Rotated(const FaceView& f, float angle) {
  const Matrix4 r = RotationZ(angle);
  const Float4 n = Transform({f.normal.x, f.normal.y, f.normal.z, 0.0f}, r);
  const Float4 c = Transform({f.centre.x, f.centre.y, f.centre.z, 1.0f}, r);
  return {{n.x, n.y, n.z}, {c.x, c.y, c.z}};
}

class LightingTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    scene.unitTetrahedron = MakeUnitTetrahedron(false, 1.0f);
    settings.textureColor[3] = 1.0f;
  }
  // The colour at the middle of the face, seen head-on, for a particle turned by age / 1000.
  Rgb FaceColour(const FaceView& unrotated, float size, float age = 0.0f) {
    Particle& particle = AddParticle({0.0f, 0.0f, 0.0f});
    particle.size = size;
    particle.age = age;  // the growth timer alone sets the fade
    const FaceView face = Rotated(unrotated, age / 1000.0f);
    const float s = size * 0.99999f;
    const Float3 centre{face.centre.x * s, face.centre.y * s, face.centre.z * s};
    Look({centre.x + 3.0f * s * face.normal.x, centre.y + 3.0f * s * face.normal.y,
          centre.z + 3.0f * s * face.normal.z},
         centre, {0.0f, 0.0f, 1.0f});
    Init();
    const Picture p = Frame(std::numbers::pi_v<float>);
    return p.At(p.width / 2, p.height / 2);
  }
  FaceView FaceAlong(Float3 direction) {
    for (const FaceView& f : Faces(scene.unitTetrahedron)) {
      if (Dot(f.normal, Normalize(direction)) > 0.999f) return f;
    }
    ADD_FAILURE() << "no face along the direction";
    return {};
  }
};

TEST_F(LightingTest, HeadOnFirstLightIsFullAtScaleOne) {
  textures.SolidPng("white.png", {255, 255, 255});
  ExpectNear(FaceColour(FaceAlong({-0.577f, -0.577f, 0.577f}), 1.0f), Rgb{255, 255, 255});
}

TEST_F(LightingTest, NormalsFollowTheWorldScale) {
  textures.SolidPng("white.png", {255, 255, 255});
  // L = (0.0998 + 0.1, 0.95 * 0.0998 + 0.1, ...) = (0.1998, 0.1948, 0.1948).
  ExpectNear(FaceColour(FaceAlong({-0.577f, -0.577f, 0.577f}), 0.1f), Rgb{51, 50, 50});
}

TEST_F(LightingTest, FaceLitByNoLightGetsTheAmbientFloor) {
  textures.SolidPng("grey.png", {200, 200, 200});
  settings.textureColor[1] = 0.5f;
  // The first two lights are opposite, so only a face at right angles to them escapes both:
  // turn a face about z until it is, with its back to the third light.
  const Float3 first{-0.577f, -0.577f, 0.577f}, third{0.577f, -0.577f, -0.577f};
  for (const FaceView& f : Faces(scene.unitTetrahedron)) {
    auto across = [&](float a) { return Dot(Rotated(f, a).normal, first); };
    for (float a = 0.0f; a < 6.28f; a += 0.01f) {
      if ((across(a) > 0.0f) == (across(a + 0.01f) > 0.0f)) continue;
      float lo = a, hi = a + 0.01f;
      for (int k = 0; k < 40; ++k) {
        const float mid = (lo + hi) / 2.0f;
        ((across(mid) > 0.0f) == (across(lo) > 0.0f) ? lo : hi) = mid;
      }
      if (Dot(Rotated(f, lo).normal, third) > -0.1f) continue;
      // 0.1 * 200 * (1, 0.5, 1) = (20, 10, 20).
      ExpectNear(FaceColour(f, 0.1f, lo * 1000.0f), Rgb{20, 10, 20});
      return;
    }
  }
  FAIL() << "no face turns away from every light";
}

// Covered pixels: those that differ from the same view without particles.
std::vector<bool> Coverage(const Picture& with, const Picture& without) {
  std::vector<bool> mask(with.rgb.size() / 3);
  for (std::size_t i = 0; i < mask.size(); ++i) {
    mask[i] = std::memcmp(&with.rgb[3 * i], &without.rgb[3 * i], 3) != 0;
  }
  return mask;
}

struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
};

Box Bounds(const std::vector<bool>& mask, int width) {
  Box b;
  for (std::size_t i = 0; i < mask.size(); ++i) {
    if (!mask[i]) continue;
    const int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
    b.left = std::min(b.left, x), b.right = std::max(b.right, x);
    b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
  }
  return b;
}

TEST_F(FrameTest, ZeroFadeDrawsNothingAndNegativeFadeDrawsMirrored) {
  Init(200, 150);
  const Float3 p{0.0f, 3.0f, 0.0f};
  Look({1.0f, 4.0f, -5.0f}, p);
  const Picture empty = Frame();
  Particle& particle = AddParticle(p, 2);
  particle.growthTimer = 0.0f;
  EXPECT_EQ(Frame().rgb, empty.rgb);

  // f = -0.5 is the f = 0.5 fractal reflected through p. Seen from the far side with the up
  // vector turned over, the reflection looks the same, mirrored left to right.
  particle.growthTimer = 500.0f;
  const std::vector<bool> mirrored = Coverage(Frame(), empty);
  particle.growthTimer = -500.0f;
  Look({-1.0f, 2.0f, 5.0f}, p, {0.0f, -1.0f, 0.0f});
  scene.particles.clear();
  const Picture emptyFar = Frame();
  scene.particles.push_back(particle);
  const std::vector<bool> plain = Coverage(Frame(), emptyFar);
  int covered = 0, differ = 0;
  for (int y = 0; y < 150; ++y) {
    for (int x = 0; x < 200; ++x) {
      covered += mirrored[y * 200 + x];
      differ += mirrored[y * 200 + x] != plain[y * 200 + (199 - x)];
    }
  }
  EXPECT_GT(covered, 150);
  EXPECT_LT(differ, covered / 50);  // edge pixels may round either way
}

TEST_F(FrameTest, HalfTextureAlphaHalvesTheSize) {
  const Float3 p{0.0f, 2.0f, 0.0f};
  Look({0.0f, 2.0f, -30.0f}, p);
  AddParticle(p, 3);
  Init(400, 300);
  const Picture empty = [&] {
    auto saved = scene.particles;
    scene.particles.clear();
    Picture e = Frame();
    scene.particles = saved;
    return e;
  }();
  AppRenderer().settings.textureColor[3] = 1.0f;
  const Box full = Bounds(Coverage(Frame(), empty), 400);
  AppRenderer().settings.textureColor[3] = 0.5f;
  const Box half = Bounds(Coverage(Frame(), empty), 400);
  EXPECT_NEAR(half.Width(), full.Width() / 2.0, 2.0);
  EXPECT_NEAR(half.Height(), full.Height() / 2.0, 2.0);
  EXPECT_NEAR((half.left + half.right) / 2.0, (full.left + full.right) / 2.0, 1.5);
}

TEST_F(FrameTest, TwoTexturesAlternateAlongTheTetrahedraAndShiftPerParticle) {
  textures.SolidPng("green.png", {0, 255, 0});
  textures.SolidPng("red.png", {255, 0, 0});
  settings.textureNum = 2;
  settings.textureColor[3] = 1.0f;
  scene.unitTetrahedron = MakeUnitTetrahedron(false, 1.0f);
  // Seen along z, the cube-method tetrahedron's four children fill the four quadrants of a
  // square, so each child's centre shows that child.
  Look({1.5f, 0.0f, -12.0f}, {1.5f, 0.0f, 0.0f});
  Init(400, 300);
  const Float3 positions[2] = {{0.0f, 0.0f, 0.0f}, {3.0f, 0.0f, 0.0f}};
  for (const Float3& position : positions) AddParticle(position, 2);
  for (ParticlePath path : {ParticlePath::kReference, ParticlePath::kFast}) {
    Tuning().particlePath = path;
    const Picture picture = Frame(std::numbers::pi_v<float>);
    const Generation& g = *scene.generationTable[1];
    bool red[2][4];
    for (int i = 0; i < 2; ++i) {
      for (int j = 0; j < 4; ++j) {
        const float a = 0.99999f;
        int x = 0, y = 0;
        Project(
            {positions[i].x + a * g.centroids[4 * j], positions[i].y + a * g.centroids[4 * j + 1],
             positions[i].z + a * g.centroids[4 * j + 2]},
            x, y);
        const Rgb c = picture.At(x, y);
        ASSERT_TRUE((c.r > 0) != (c.g > 0)) << "particle " << i << " tetrahedron " << j;
        red[i][j] = c.r > 0;
      }
    }
    EXPECT_NE(red[0][0], red[0][1]);
    EXPECT_EQ(red[0][0], red[0][2]);
    EXPECT_EQ(red[0][1], red[0][3]);
    EXPECT_EQ(red[1][0], red[0][1]);  // particle 1 starts with entry 1
    EXPECT_EQ(red[1][1], red[0][0]);
  }
}

// A seeded scene run for a while: many particles of several generations, spinning and fading.
void GrowScene(FractalScene& scene, std::uint32_t seed, int updates, bool fromTriangle = true) {
  DestroyScene(scene);
  ASSERT_EQ(CreateScene(scene, 6, 3000.0f, 40, fromTriangle, seed), kOk);
  SeedRandom(seed);
  for (int k = 0; k < updates; ++k) UpdateScene(scene, 16.666666f);
}

TEST_F(FrameTest, FastPathEqualsTheReferenceOnSeededScenes) {
  // Texture counts, and the tetrahedron of either method: the fast path takes its corners apart
  // from the mesh.
  const struct {
    int n;
    bool fromTriangle;
  } kCases[] = {{1, true}, {2, true}, {5, true}, {1, false}};
  for (const auto [n, fromTriangle] : kCases) {
    ImageDir dir;
    const Rgb colours[5] = {
        {255, 80, 0}, {0, 200, 90}, {30, 60, 255}, {250, 250, 20}, {120, 0, 200}};
    for (int k = 0; k < n; ++k) dir.SolidPng("t" + std::to_string(k) + ".png", colours[k], 16, 8);
    settings.textureDir = dir.Path();
    settings.textureNum = n;
    GrowScene(scene, 100 + n, 900, fromTriangle);
    ASSERT_GT(scene.particles.size(), 20u) << "the scene should have burst";
    Init(320, 240);
    Tuning().particlePath = ParticlePath::kReference;
    const Picture reference = Frame(15.0f);
    Tuning().particlePath = ParticlePath::kFast;
    const Picture fast = Frame(15.0f);
    ASSERT_EQ(reference.rgb.size(), fast.rgb.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < fast.rgb.size(); ++i) differing += fast.rgb[i] != reference.rgb[i];
    EXPECT_EQ(differing, 0u) << n << " textures, from a " << (fromTriangle ? "triangle" : "cube");
    ReleaseRenderer();
  }
}

// The fast path skips particles wholly outside the view; those reaching into it across a plane,
// the near and far planes included, are drawn exactly as the reference draws them.
TEST_F(FrameTest, CulledFastPathEqualsTheReferenceWithMostParticlesOutside) {
  DestroyScene(scene);
  ASSERT_EQ(CreateScene(scene, 4, 8000.0f, 0, true, 1), kOk);
  scene.particles.clear();
  // At z = 0 the view from (0, 1, -4) spans y = 1 +- h and x = +-w.
  Look({0.0f, 1.0f, -4.0f}, {0.0f, 1.0f, 0.0f});
  const float h = 4.0f * std::tan(std::numbers::pi_v<float> / 8.0f), w = h * 4.0f / 3.0f;
  const Float3 straddling[] = {{-w, 1.0f, 0.0f},       {w, 1.0f, 0.0f},     {0.0f, 1.0f - h, 0.0f},
                               {0.0f, 1.0f + h, 0.0f}, {0.3f, 1.0f, -3.9f},  // the near plane
                               {0.0f, 1.0f, 96.0f}};                         // the far plane
  for (const Float3& p : straddling) AddParticle(p, 3).age = 700.0f;
  scene.particles.back().size = 8.0f;
  AddParticle({0.2f, 0.8f, 1.0f}, 4);
  for (int k = 0; k < 60; ++k) {  // around and behind the camera, none in view
    const float a = static_cast<float>(k) * 0.37f;
    AddParticle({30.0f * std::cos(a), 1.0f + 20.0f * std::sin(a * 3.0f), -30.0f + (k % 7)},
                1 + k % 4)
        .age = 100.0f * k;
  }
  std::vector<float> extents;
  Init(320, 240);
  const Visibility v =
      CountVisible(scene,
                   Multiply(LookAtLH(scene.camera.eye, scene.camera.at, scene.camera.up),
                            AppRenderer().projectionMatrix),
                   settings.textureColor[3], extents);
  EXPECT_EQ(v.visibleParticles, 7u) << "the straddling and the one in view";
  Tuning().particlePath = ParticlePath::kReference;
  const Picture reference = Frame(2.0f);
  Tuning().particlePath = ParticlePath::kFast;
  for (const bool cull : {true, false}) {
    Tuning().cullParticles = cull;
    const Picture fast = Frame(2.0f);
    ASSERT_EQ(reference.rgb.size(), fast.rgb.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < fast.rgb.size(); ++i) differing += fast.rgb[i] != reference.rgb[i];
    EXPECT_EQ(differing, 0u) << (cull ? "culled" : "not culled");
  }
  // Each straddling particle shows some of itself at the frame's border (or over it all).
  std::size_t covered = 0;
  for (std::size_t i = 3; i < reference.rgb.size(); i += 3) {
    covered += reference.rgb[i] != reference.rgb[0] || reference.rgb[i + 1] != reference.rgb[1];
  }
  EXPECT_GT(covered, 1000u);
}

TEST_F(FrameTest, EffectVariablesNoShaderReadsKeepTheirValues) {
  // The effect with its light colours as a uniform with an initialiser, as an effect may have.
  std::string source(EffectSource());
  const std::string constant = "const vec3 vLightCol[3]";
  ASSERT_NE(source.find(constant), std::string::npos);
  source.replace(source.find(constant), constant.size(), "uniform vec3 vLightCol[3]");
  SetEffectSourceForTesting(source);
  Init();
  SetEffectSourceForTesting("");
  SetEffectFloat("fTime", 2.5f);
  SetEffectFloat("fEffectCoe", std::sin(2.5f));
  SetEffectFloat("noSuchVariable", 1.0f);
  const Effect& e = AppRenderer().effect;
  EXPECT_EQ(EffectVariableAt(e, FindVariable(e, "fTime"))->floats[0], 2.5f);
  EXPECT_NEAR(EffectVariableAt(e, FindVariable(e, "fEffectCoe"))->floats[0], 0.598f, 1e-3f);
  // Initial values come from the source.
  const EffectVariable* colours = EffectVariableAt(e, FindVariable(e, "vLightCol"));
  ASSERT_NE(colours, nullptr);
  EXPECT_EQ(colours->floats,
            (std::vector<float>{1.0f, 0.95f, 0.95f, 0.65f, 0.6f, 0.6f, 0.25f, 0.25f, 0.25f}));
  EXPECT_GE(FindTechnique(e, "Render"), 0);
  EXPECT_GE(FindTechnique(e, "Basic"), 0);
}

TEST_F(FrameTest, BrokenEffectFailsAndReleaseCleansUp) {
  SetEffectSourceForTesting("#pragma technique Render\nvoid main() { syntax error }\n");
  static int shown = 0;
  static std::string text, caption;
  settings.showMessage = [](const char* t, const char* c) {
    ++shown;
    text = t;
    caption = c;
  };
  testing::internal::CaptureStderr();
  const Result result = InitRenderer(settings, RenderTarget{nullptr, 64, 64}, scene);
  const std::string err = testing::internal::GetCapturedStderr();
  SetEffectSourceForTesting("");
  EXPECT_EQ(result, kFail);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(text, ".fxファイルを開けなかった模様");
  EXPECT_EQ(caption, "何かしらエラー");
  EXPECT_NE(err.find("Tetrabloom.fx"), std::string::npos) << err;  // the compiler's log
  ReleaseRenderer();
  ReleaseRenderer();  // nothing left: does nothing
  EXPECT_FALSE(BindRendererToThisThread(true));
  Init();  // a later init works
}

// The frame's buffers hold at most 8192 or what GL can hold a side, scaled down together.
TEST(BoundFrameSizeTest, LargerSideAtTheLimitAspectKept) {
  struct Case {
    int width, height, limit, boundedWidth, boundedHeight;
  } cases[] = {
      {800, 600, 8192, 800, 600},        // within: unchanged
      {8192, 8192, 8192, 8192, 8192},    // at the limit
      {16384, 16384, 8192, 8192, 8192},  // the largest window
      {16384, 9216, 8192, 8192, 4608},   // 16:9
      {9216, 16384, 8192, 4608, 8192},   // portrait
      {16384, 1, 8192, 8192, 1},         // never below 1
      {10000, 3, 8192, 8192, 2},         // 2.46 rounds down
      {10000, 7, 8192, 8192, 6},         // 5.73 rounds up
      {16384, 12288, 4096, 4096, 3072},  // a smaller GL limit
  };
  for (const Case& c : cases) {
    int width = 0, height = 0;
    BoundFrameSize(c.width, c.height, c.limit, width, height);
    EXPECT_EQ(width, c.boundedWidth) << c.width << "x" << c.height << " at " << c.limit;
    EXPECT_EQ(height, c.boundedHeight) << c.width << "x" << c.height << " at " << c.limit;
  }
}

TEST_F(FrameTest, OversizedTargetGivesABoundedFrame) {
  Init(16384, 2);
  std::vector<std::uint8_t> rgb;
  int width = 0, height = 0;
  Frame();
  ASSERT_TRUE(ReadFrame(rgb, width, height));
  EXPECT_EQ(width, 8192);
  EXPECT_EQ(height, 1);
}

// A target that changes size: once the size has held, the next frame is drawn at it and equals
// a renderer made at that size from the start (buffers, viewport, projection's aspect and the
// panel); until then the old frame goes on, and of a burst only the last size is made.
TEST_F(FrameTest, AResizedTargetGetsTheFrameOfAFreshRendererOfItsSize) {
  settings.infoEnable = true;
  Look({0.3f, 1.5f, -4.0f}, {0.0f, 0.0f, 0.0f});
  AddParticle({-1.0f, 0.0f, 0.0f}, 2);
  AddParticle({1.2f, 0.3f, 0.5f}, 3);
  const float seconds = 2.0f * std::numbers::pi_v<float>;  // the panel bright
  struct Size {
    int width, height;
  };
  for (const Size to : {Size{320, 200}, Size{90, 240}, Size{16384, 3}}) {
    SCOPED_TRACE(std::to_string(to.width) + " x " + std::to_string(to.height));
    Init(160, 120);
    Frame(seconds);
    Tuning().resizeSettleMs = 60'000;  // a burst still under way
    ResizeFrame(640, 480);
    ResizeFrame(to.width, to.height);
    const Picture during = Frame(seconds);
    EXPECT_EQ(during.width, 160);
    Tuning().resizeSettleMs = 0;  // the size has held
    const Picture resized = Frame(seconds);
    ReleaseRenderer();
    Init(to.width, to.height);
    const Picture fresh = Frame(seconds);
    EXPECT_EQ(resized.width, fresh.width);
    EXPECT_EQ(resized.height, fresh.height);
    EXPECT_TRUE(resized.rgb == fresh.rgb);  // not EXPECT_EQ: megabytes of bytes on failure
    ReleaseRenderer();
  }
}

int stopChecksLeft = 0;
bool StopWhenChecksRunOut() {
  return stopChecksLeft-- <= 0;
}

// A quit cuts the frame between draw groups: the groups drawn so far stay, the rest, the overlay
// and the present are skipped; asked at once, no frame is drawn.
TEST_F(FrameTest, StopRequestCutsTheFrameBetweenDrawGroups) {
  settings.backgroundColor[0] = settings.backgroundColor[1] = settings.backgroundColor[2] = 0.0f;
  Init();
  Look({0.0f, 1.0f, -6.0f}, {0.0f, 0.0f, 0.0f});
  AddParticle({-1.5f, 0.0f, 0.0f}, 1);  // one group per generation: this one first, on the left
  AddParticle({1.5f, 0.0f, 0.0f}, 2);
  const FrameInputs cut{.scene = &scene,
                        .sceneSeconds = 0.0f,
                        .measuredFps = 60.0f,
                        .cameraActive = true,
                        .stopRequested = StopWhenChecksRunOut};
  stopChecksLeft = 0;
  EXPECT_EQ(RenderFrame(cut), kOk);
  Picture none;
  EXPECT_FALSE(ReadFrame(none.rgb, none.width, none.height));

  const Picture full = Frame();
  stopChecksLeft = 1;  // after the first group
  EXPECT_EQ(RenderFrame(cut), kOk);
  Picture part;
  ASSERT_TRUE(ReadFrame(part.rgb, part.width, part.height));
  int leftDiffer = 0, rightDiffer = 0;
  for (int y = 0; y < full.height; ++y) {
    for (int x = 0; x < full.width; ++x) {
      (x < full.width / 2 ? leftDiffer : rightDiffer) += full.At(x, y) != part.At(x, y);
    }
  }
  EXPECT_EQ(leftDiffer, 0);
  EXPECT_GT(rightDiffer, 100);
}

}  // namespace
}  // namespace tetrabloom
