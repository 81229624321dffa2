/*
 * Builds the shared scene, renderer settings and frame inputs for the tests that compare a window
 * readback with an offscreen frame. SceneInputs only points at the scene it is given, so MakeScene
 * must fill that scene first.
 */
#include "tests/integration/frame_scenes.h"

#include <gtest/gtest.h>

#include "scene/crt_random.h"

namespace tetrabloom::test_support {

void MakeScene(FractalScene& scene, float seconds) {
  ASSERT_EQ(CreateScene(scene, 8, 8000.0f, 2, false, 1), kOk);
  SeedRandom(1);
  // The step count is truncated from seconds * 60: 2 s gives 120 updates of 1000/60 ms.
  for (int k = 0; k < static_cast<int>(seconds * 60.0f); ++k) UpdateScene(scene, 1000.0f / 60.0f);
}

RendererSettings FrameSettings(bool windowImage, int width, int height) {
  RendererSettings settings;
  settings.tuning.windowImagePresent = windowImage;
  settings.textureDir = "/nonexistent";
  settings.screenWidth = width;
  settings.screenHeight = height;
  return settings;
}

FrameInputs SceneInputs(const FractalScene& scene) {
  return FrameInputs{
      .scene = &scene, .sceneSeconds = 5.2f, .measuredFps = 45.0f, .cameraActive = true};
}

}  // namespace tetrabloom::test_support
