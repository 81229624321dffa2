// The scenes drawn by the tests that read a window back and compare it with the frame drawn
// offscreen.
#pragma once

#include "render/renderer_inputs.h"
#include "scene/scene_model.h"

namespace tetrabloom::test_support {

struct SceneCase {
  const char* name;
  float seconds;  // scene time before the frame
};
// The first seconds (one tetrahedron, the panel over it), and a grown scene whose tetrahedra
// cross the floor grid and each other, where the depth tests decide.
inline constexpr SceneCase kSceneCases[] = {{"near-empty", 2.0f}, {"grown", 40.0f}};

// The scene of seed 1 after seconds of 60 updates a second (a gtest failure where it cannot be
// made).
void MakeScene(FractalScene& scene, float seconds);

// The settings the compared frames are drawn with: through the window's image or not, the
// default texture, a screen of width x height.
RendererSettings FrameSettings(bool windowImage, int width, int height);

// A frame's inputs: the scene at 5.2 s, 45 fps measured, the camera moving.
FrameInputs SceneInputs(const FractalScene& scene);

}  // namespace tetrabloom::test_support
