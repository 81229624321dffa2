/*
 * Tests of the camera director, which turns a scene clock in milliseconds and a transition timer
 * into eye, at and up vectors. UpdateCamera adds the frame time to transition. While transition is
 * negative the vectors follow the current modes. From 0 toward 1000 they blend from the current
 * modes to the next ones, and at 1000 the next modes are promoted and new ones are drawn from the
 * shared random generator. One fixture drives a bare CameraDirector with a hand-set clock; the
 * other drives a created scene through UpdateScene and its cameraRunning flag.
 */
#include "scene/camera_director.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>

#include "scene/crt_random.h"
#include "scene/scene_model.h"

namespace tetrabloom {
namespace {

// Allows a few units in the last place, for results the test computes in a different order from
// the code under test.
void ExpectVector(Float3 actual, Float3 expected) {
  EXPECT_FLOAT_EQ(actual.x, expected.x);
  EXPECT_FLOAT_EQ(actual.y, expected.y);
  EXPECT_FLOAT_EQ(actual.z, expected.z);
}

// Demands bit-identical floats, for values the test reproduces with the same single-precision
// steps.
void ExpectSameVector(Float3 actual, Float3 expected) {
  EXPECT_EQ(actual.x, expected.x);
  EXPECT_EQ(actual.y, expected.y);
  EXPECT_EQ(actual.z, expected.z);
}

// The director alone, on its own state and a scene clock.
class CameraDirectorAlone : public ::testing::Test {
 protected:
  CameraDirector camera_;
  float elapsed_ = 0.0f;
};

// The director as the scene runs it.
class CameraDirectorInScene : public ::testing::Test {
 protected:
  void SetUp() override {
    // One generation, a growth time of 8000, no random particles, the triangle construction and
    // random seed 1, so only the seed particle exists.
    ASSERT_EQ(CreateScene(scene_, 1, 8000.0f, 0, true, 1), kOk);
    scene_.splitEnable = false;  // keep the particles from drawing
  }
  FractalScene scene_;
};

TEST_F(CameraDirectorAlone, ModeVectorsAndNamesAtTimeZero) {
  struct Case {
    std::int32_t mode;
    const char* name;
    Float3 vector;
  };
  const Case cases[] = {
      {0, "ABSOLUTE_ZERO", {0, 0, 0}},
      {1, "ABSOLUTE_FRONT", {0, 0, -1}},
      {2, "ABSOLUTE_TOP", {0, 1, 0}},
      {3, "ABSOLUTE_CROSS", {1, 1, -1}},
      {4, "ORBITAL_XZ_CUSTOM", {0, 0.15f, -1}},
      {5, "ORBITAL_XYZ", {0, 0, -1}},
      {6, "ORBITAL_YZ_CUSTOM", {-0.15f, 0, 1}},
      {7, "ORBITAL_XZ_ELLIPSE_X", {0, 0.15f, -0.5f}},
      {8, "ORBITAL_YZ_ELLIPSE_Y", {0.15f, 0, 0.5f}},
      {9, "Unknown", {0, 0, 0}},
      {-1, "Unknown", {0, 0, 0}},
      {0x7fffffff, "Unknown", {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const auto mode = static_cast<CameraMode>(c.mode);
    EXPECT_STREQ(CameraModeName(mode), c.name);
    ExpectSameVector(CameraModeVector(elapsed_, mode), c.vector);
  }
}

TEST_F(CameraDirectorAlone, OrbitsFollowTheSceneClockInSinglePrecision) {
  // The orbit angle is the clock divided by 4000 ms, so 10000 ms gives 2.5 radians.
  elapsed_ = 10000.0f;  // t = 2.5
  const float t = 2.5f;
  const float s = static_cast<float>(std::sin(2.5));
  const float c = static_cast<float>(std::cos(2.5));
  const float c77 = static_cast<float>(std::cos(static_cast<double>(0.77f * t)));
  ExpectSameVector(CameraModeVector(elapsed_, CameraMode::ORBITAL_XZ_CUSTOM), {s, 0.15f * c77, -c});
  ExpectSameVector(CameraModeVector(elapsed_, CameraMode::ORBITAL_XYZ), {s, s, -c});
  ExpectSameVector(CameraModeVector(elapsed_, CameraMode::ORBITAL_YZ_CUSTOM),
                   {-0.15f * c77, -s, c});
  ExpectSameVector(CameraModeVector(elapsed_, CameraMode::ORBITAL_XZ_ELLIPSE_X),
                   {2.0f * s, 0.15f * c77, -0.5f * c});
  ExpectSameVector(CameraModeVector(elapsed_, CameraMode::ORBITAL_YZ_ELLIPSE_Y),
                   {0.15f * c77, -2.0f * s, 0.5f * c});
}

TEST_F(CameraDirectorAlone, BlendExample) {
  CameraDirector& cam = camera_;
  cam.eyeMode = CameraMode::ABSOLUTE_FRONT;
  cam.eyeScale = 2.0f;
  cam.eyeNextMode = CameraMode::ABSOLUTE_TOP;
  cam.eyeNextScale = 4.0f;
  cam.transition = 500.0f;
  UpdateCamera(camera_, elapsed_, 16.0f);
  // h = 500 / 1000 = 0.5, so eye = 0.5 * 2 * (0, 0, -1) + 0.5 * 4 * (0, 1, 0) = (0, 2, -1). The
  // blend uses transition before the 16 ms is added.
  ExpectSameVector(cam.eye, {0.0f, 2.0f, -1.0f});
  EXPECT_EQ(cam.transition, 516.0f);
}

TEST_F(CameraDirectorInScene, FirstBlendStartsAtTheOriginAndMovesOut) {
  CameraDirector& cam = scene_.camera;
  UpdateScene(scene_, 16.0f);
  // Transition starts at 0, so the first frame shows only the current modes: the zero eye and at,
  // and the top vector as up.
  ExpectSameVector(cam.eye, {0, 0, 0});
  ExpectSameVector(cam.at, {0, 0, 0});
  ExpectSameVector(cam.up, {0, 1, 0});
  EXPECT_EQ(cam.transition, 16.0f);
  UpdateScene(scene_, 16.0f);
  const float h = 16.0f / 1000.0f;
  // The orbit is read at the clock after this update, as the expectation requires. The current eye
  // mode is the zero vector, so only h * 2.2 * orbit remains.
  const Float3 orbit = CameraModeVector(scene_.elapsedMs, CameraMode::ORBITAL_XZ_CUSTOM);
  ExpectVector(cam.eye, {h * 2.2f * orbit.x, h * 2.2f * orbit.y, h * 2.2f * orbit.z});
  ExpectSameVector(cam.up, {0, 1, 0});
}

TEST_F(CameraDirectorAlone, WaitingFollowsTheCurrentModes) {
  CameraDirector& cam = camera_;
  cam.transition = -50.0f;
  cam.eyeMode = CameraMode::ORBITAL_XYZ;
  cam.eyeScale = 3.0f;
  cam.atMode = CameraMode::ABSOLUTE_CROSS;
  cam.atScale = 0.5f;
  cam.upMode = CameraMode::ABSOLUTE_FRONT;
  elapsed_ = 2000.0f;
  const std::uint32_t state = RandomState();
  UpdateCamera(camera_, elapsed_, 10.0f);
  const Float3 orbit = CameraModeVector(elapsed_, CameraMode::ORBITAL_XYZ);
  // A negative transition means waiting: eye and at are the current mode vectors times their
  // scales, up takes its mode vector with no scale, and no random value is drawn.
  ExpectSameVector(cam.eye, {3.0f * orbit.x, 3.0f * orbit.y, 3.0f * orbit.z});
  ExpectSameVector(cam.at, {0.5f, 0.5f, -0.5f});
  ExpectSameVector(cam.up, {0, 0, -1});
  EXPECT_EQ(cam.transition, -40.0f);
  EXPECT_EQ(RandomState(), state);
}

TEST_F(CameraDirectorAlone, JustBelowTheEndStillBlends) {
  CameraDirector& cam = camera_;
  cam.eyeMode = CameraMode::ABSOLUTE_FRONT;
  cam.eyeScale = 1.0f;
  cam.eyeNextMode = CameraMode::ABSOLUTE_TOP;
  cam.eyeNextScale = 1.0f;
  cam.transition = 999.9f;
  const std::uint32_t state = RandomState();
  UpdateCamera(camera_, elapsed_, 10.0f);
  const float h = 999.9f / 1000.0f;
  EXPECT_FLOAT_EQ(h, 0.9999f);
  // h = 0.9999 gives (1 - h) of the front vector plus h of the top one. Below 1000 nothing is
  // drawn, as the unchanged random state shows.
  ExpectSameVector(cam.eye, {0.0f, h, -(1.0f - h)});
  EXPECT_EQ(RandomState(), state);
}

TEST_F(CameraDirectorAlone, ChoosingDrawsInOrderAndKeepsTheVectors) {
  // Golden row: what seed 1 gives.
  camera_.transition = 1000.0f;
  SeedRandom(1);
  // With the first draws 41, 18467 and 6334: 41 % 8 + 1 = 2 gives ABSOLUTE_TOP, 18467 % 5 + 4 = 6
  // gives ORBITAL_YZ_CUSTOM, and (6334 % 85 + 5) / 5 = 49 / 5 = 9.8.
  UpdateCamera(camera_, elapsed_, 16.0f);
  EXPECT_EQ(camera_.eyeNextMode, CameraMode::ABSOLUTE_TOP);
  EXPECT_EQ(camera_.upNextMode, CameraMode::ORBITAL_YZ_CUSTOM);
  EXPECT_EQ(camera_.eyeNextScale, 9.8f);
  EXPECT_EQ(camera_.atNextScale, 14.0f);
  EXPECT_EQ(camera_.transition, -7169.0f + 16.0f);
  EXPECT_EQ(RandomState(), 3403800452u);

  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(seed);
    CameraDirector& cam = camera_;
    cam = CameraDirector{};
    cam.eye = {1, 2, 3};
    cam.at = {4, 5, 6};
    cam.up = {7, 8, 9};
    cam.transition = 1000.0f;  // exactly the end of the blend
    SeedRandom(seed);
    // The reference draws follow the order UpdateCamera must use. They are an eye mode 1..8, then
    // an up mode 4..8 redrawn until it differs from eye, then two scales (5..89) / 5, that is 1 to
    // 17.8, then a wait of -4000 to -11999 ms.
    const int eye = Random() % 8 + 1;
    int up = Random() % 5 + 4;
    while (up == eye) up = Random() % 5 + 4;
    const float eyeScale = static_cast<float>(Random() % 85 + 5) / 5.0f;
    const float atScale = static_cast<float>(Random() % 85 + 5) / 5.0f;
    const float wait = -static_cast<float>(Random() % 8000 + 4000);
    const std::uint32_t after = RandomState();

    SeedRandom(seed);
    UpdateCamera(camera_, elapsed_, 16.0f);
    EXPECT_EQ(RandomState(), after);
    ExpectSameVector(cam.eye, {1, 2, 3});
    ExpectSameVector(cam.at, {4, 5, 6});
    ExpectSameVector(cam.up, {7, 8, 9});
    // The next modes became the current ones.
    EXPECT_EQ(cam.eyeMode, CameraMode::ORBITAL_XZ_CUSTOM);
    EXPECT_EQ(cam.eyeScale, 2.2f);
    EXPECT_EQ(cam.upMode, CameraMode::ABSOLUTE_TOP);
    // For a default-built director these are its initial next modes and scales: ORBITAL_XZ_CUSTOM
    // at 2.2 for the eye, ABSOLUTE_TOP for up and 0 for at.
    EXPECT_EQ(cam.atScale, 0.0f);

    EXPECT_EQ(static_cast<int>(cam.eyeNextMode), eye);
    EXPECT_EQ(static_cast<int>(cam.upNextMode), up);
    EXPECT_EQ(cam.eyeNextScale, eyeScale);
    EXPECT_EQ(cam.atNextScale, atScale);
    EXPECT_EQ(cam.transition, wait + 16.0f);
    EXPECT_EQ(cam.atNextMode, CameraMode::ABSOLUTE_ZERO);

    const int e = static_cast<int>(cam.eyeNextMode), u = static_cast<int>(cam.upNextMode);
    EXPECT_TRUE(e >= 1 && e <= 8);
    EXPECT_TRUE(u >= 4 && u <= 8 && u != e);
    for (float s : {cam.eyeNextScale, cam.atNextScale}) EXPECT_TRUE(s >= 1.0f && s <= 17.8f);
    EXPECT_TRUE(cam.transition >= -11999.0f + 16.0f && cam.transition <= -4000.0f + 16.0f);
  }
}

TEST_F(CameraDirectorInScene, FullCycleWaitsBlendsAndChoosesAgain) {
  CameraDirector& cam = scene_.camera;
  SeedRandom(42);
  int choices = 0;
  float previous = cam.transition;
  for (int i = 0; i < 6000; ++i) {  // 60 s
    UpdateScene(scene_, 10.0f);
    if (cam.transition < previous) ++choices;
    previous = cam.transition;
  }
  // Each cycle lasts 5 to 13 s.
  EXPECT_GE(choices, 4);
  // 60 s holds more than 4 cycles of at most 13 s and at most 12 cycles of at least 5 s.
  EXPECT_LE(choices, 12);
}

TEST_F(CameraDirectorInScene, FrozenCameraStaysWhileTheSceneGoesOn) {
  CameraDirector& cam = scene_.camera;
  for (int i = 0; i < 30; ++i) UpdateScene(scene_, 10.0f);
  scene_.cameraRunning = false;
  const CameraDirector before = cam;
  const float elapsed = scene_.elapsedMs;
  for (int i = 0; i < 500; ++i) UpdateScene(scene_, 10.0f);
  // With cameraRunning false the scene clock still advances by 500 * 10 ms, while transition and
  // the vectors stay put.
  EXPECT_EQ(scene_.elapsedMs, elapsed + 5000.0f);
  EXPECT_EQ(cam.transition, before.transition);
  ExpectSameVector(cam.eye, before.eye);
  scene_.cameraRunning = true;
  UpdateScene(scene_, 10.0f);
  EXPECT_EQ(cam.transition, before.transition + 10.0f);
  // Resumed at the current scene time.
  const float h = before.transition / 1000.0f;
  const Float3 orbit = CameraModeVector(scene_.elapsedMs, CameraMode::ORBITAL_XZ_CUSTOM);
  ExpectVector(cam.eye, {h * 2.2f * orbit.x, h * 2.2f * orbit.y, h * 2.2f * orbit.z});
}

TEST_F(CameraDirectorInScene, RunningFlagMayBeToggledFromAnotherThread) {
  std::atomic<bool> stop{false};
  std::thread toggler([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      scene_.cameraRunning.store(!scene_.cameraRunning.load(std::memory_order_relaxed),
                                 std::memory_order_relaxed);
      std::this_thread::yield();
    }
  });
  for (int i = 0; i < 2000; ++i) UpdateScene(scene_, 10.0f);
  stop = true;
  toggler.join();
  EXPECT_EQ(scene_.elapsedMs, 20000.0f);
}

}  // namespace
}  // namespace tetrabloom
