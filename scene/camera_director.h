// The camera director: eye, target and up each follow a named mode, and the director blends
// between randomly chosen modes on its own.
#pragma once

#include <cstdint>

namespace tetrabloom {

struct FractalScene;

struct Float3 {
  float x, y, z;
};

// Stored as 32 bits; values outside 0 to 8 are possible in the type and read as "Unknown".
enum class CameraMode : std::int32_t {
  ABSOLUTE_ZERO = 0,
  ABSOLUTE_FRONT = 1,
  ABSOLUTE_TOP = 2,
  ABSOLUTE_CROSS = 3,
  ORBITAL_XZ_CUSTOM = 4,
  ORBITAL_XYZ = 5,
  ORBITAL_YZ_CUSTOM = 6,
  ORBITAL_XZ_ELLIPSE_X = 7,
  ORBITAL_YZ_ELLIPSE_Y = 8,
};

// Length of a blend in milliseconds of frame time.
inline constexpr float kCameraBlendMs = 1000.0f;

struct CameraDirector {
  CameraMode eyeMode = CameraMode::ABSOLUTE_ZERO;
  CameraMode eyeNextMode = CameraMode::ORBITAL_XZ_CUSTOM;
  CameraMode atMode = CameraMode::ABSOLUTE_ZERO;
  CameraMode atNextMode = CameraMode::ABSOLUTE_ZERO;
  CameraMode upMode = CameraMode::ABSOLUTE_TOP;
  CameraMode upNextMode = CameraMode::ABSOLUTE_TOP;
  // Below 0 waiting, 0 to below kCameraBlendMs blending, from kCameraBlendMs on choosing.
  float transition = 0.0f;
  float eyeScale = 0.0f;
  float eyeNextScale = 2.2f;
  float atScale = 0.0f;
  float atNextScale = 0.0f;
  // Outputs; the first update gives them their first values.
  Float3 eye{0.0f, 0.0f, 0.0f};
  Float3 at{0.0f, 0.0f, 0.0f};
  Float3 up{0.0f, 1.0f, 0.0f};
};

// The mode's vector at the scene's current elapsedMs; the zero vector for unknown modes.
Float3 CameraModeVector(const FractalScene& scene, CameraMode mode);

// The enumerator's name, or "Unknown" for any other value. Static text.
const char* CameraModeName(CameraMode mode);

// One step of the director with the frame time in milliseconds; draws from the calling thread's
// generator only in the update that chooses the next modes.
void UpdateCamera(FractalScene& scene, float frameMs);

}  // namespace tetrabloom
