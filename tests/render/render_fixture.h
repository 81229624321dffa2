// Offscreen renderer tests: a scene, the renderer on it, frames read back, image files on disk.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gl_context.h"
#include "render/renderer_internal.h"
#include "scene/scene_model.h"
#include "tests/render/image_files.h"

namespace tetrabloom {

// Whether an offscreen GL 3.3 context can be made here (no EGL device: the GL tests skip).
inline bool GlAvailable(std::string& why) {
  static int state = -1;
  static std::string reason;
  if (state < 0) {
    GlContext* context = CreateGlContext(nullptr, reason);
    state = context != nullptr;
    DestroyGlContext(context);
  }
  why = reason;
  return state == 1;
}

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  Rgb At(int x, int y) const {
    const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    return {p[0], p[1], p[2]};
  }
};

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!GlAvailable(why)) GTEST_SKIP() << "no EGL device for an offscreen context: " << why;
    ASSERT_EQ(CreateScene(scene, 4, 8000.0f, 0, true, 1), kOk);
    scene.particles.clear();
    settings.textureDir = textures.Path();
    settings.infoEnable = false;  // the scene's own pixels; the overlay's tests turn it on
  }
  void TearDown() override {
    ReleaseRenderer();
    DestroyScene(scene);
  }
  void Init(int width = 160, int height = 120) {
    ASSERT_EQ(InitRenderer(settings, RenderTarget{nullptr, width, height}, scene), kOk);
  }
  // The running renderer's ways of drawing, changed between frames to compare them.
  static RenderTuning& Tuning() { return AppRenderer().settings.tuning; }
  // A particle at full size and fade with no rotation: the growth timer just inside the last
  // second gives f = 0.99999 while age 0 keeps R the identity.
  Particle& AddParticle(Float3 position, std::int32_t generation = 1) {
    scene.particles.push_back(Particle{.generation = generation,
                                       .age = 0.0f,
                                       .growthTimer = -999.99f,
                                       .size = 1.0f,
                                       .position = position,
                                       .velocity = {0.0f, 0.0f, 0.0f}});
    return scene.particles.back();
  }
  void Look(Float3 eye, Float3 at, Float3 up = {0.0f, 1.0f, 0.0f}) {
    scene.camera.eye = eye;
    scene.camera.at = at;
    scene.camera.up = up;
  }
  Picture Frame(float seconds = 0.0f) {
    Picture p;
    EXPECT_EQ(
        RenderFrame(FrameInputs{
            .scene = &scene, .sceneSeconds = seconds, .measuredFps = 60.0f, .cameraActive = true}),
        kOk);
    EXPECT_TRUE(ReadFrame(p.rgb, p.width, p.height));
    return p;
  }
  // Pixel of a world point under the current camera and the renderer's projection.
  void Project(Float3 point, int& x, int& y) const {
    const Renderer& r = AppRenderer();
    const Matrix4 view = LookAtLH(scene.camera.eye, scene.camera.at, scene.camera.up);
    const Float4 clip =
        Transform(Transform({point.x, point.y, point.z, 1.0f}, view), r.projectionMatrix);
    x = static_cast<int>((clip.x / clip.w * 0.5f + 0.5f) * r.width);
    y = static_cast<int>((0.5f - clip.y / clip.w * 0.5f) * r.height);
  }

  FractalScene scene;
  RendererSettings settings;
  ImageDir textures;
};

}  // namespace tetrabloom
