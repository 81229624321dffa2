// The camera director: eye, target and up each follow a named mode, and the director blends
// between randomly chosen modes on its own. It knows only its own state and the scene clock.
#pragma once

#include <cstdint>

#include "math/vector.h"

namespace tetrabloom {

// The camera modes in enumerator order; every view of them (enum, name, vector) comes from here.
#define TETRABLOOM_CAMERA_MODES(X) \
  X(ABSOLUTE_ZERO)                 \
  X(ABSOLUTE_FRONT)                \
  X(ABSOLUTE_TOP)                  \
  X(ABSOLUTE_CROSS)                \
  X(ORBITAL_XZ_CUSTOM)             \
  X(ORBITAL_XYZ)                   \
  X(ORBITAL_YZ_CUSTOM)             \
  X(ORBITAL_XZ_ELLIPSE_X)          \
  X(ORBITAL_YZ_ELLIPSE_Y)

// Stored as 32 bits; values outside the list are possible in the type and read as "Unknown".
enum class CameraMode : std::int32_t {
#define TETRABLOOM_CAMERA_ENUMERATOR(name) name,
  TETRABLOOM_CAMERA_MODES(TETRABLOOM_CAMERA_ENUMERATOR)
#undef TETRABLOOM_CAMERA_ENUMERATOR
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

// The mode's vector at scene time elapsedMs; the zero vector for unknown modes.
Float3 CameraModeVector(float elapsedMs, CameraMode mode);

// The enumerator's name, or "Unknown" for any other value. Static text.
const char* CameraModeName(CameraMode mode);

// One step of the director at scene time elapsedMs (already advanced by this frame) with the
// frame time frameMs; draws from the calling thread's generator only in the update that chooses
// the next modes.
void UpdateCamera(CameraDirector& camera, float elapsedMs, float frameMs);

}  // namespace tetrabloom
