/*
 * Computes the camera's eye, target and up vectors from named modes, each a fixed vector or an
 * orbit over scene time, and moves the director through a cycle kept in its transition field. A
 * negative transition holds the current modes. From 0 it blends linearly toward the next modes
 * over kCameraBlendMs. Once the blend is complete, the next modes become current, new next modes
 * and scales are drawn from crt_random, and a new negative wait is set. Frame time advances
 * transition on every update.
 */
#include "scene/camera_director.h"

#include <cmath>

#include "scene/crt_random.h"

namespace tetrabloom {
namespace {

// The sine and cosine are taken in double and rounded once to single precision, so the result
// does not depend on the accuracy of a particular libm's float functions.
float Sin(float radians) {
  return static_cast<float>(std::sin(static_cast<double>(radians)));
}
float Cos(float radians) {
  return static_cast<float>(std::cos(static_cast<double>(radians)));
}

Float3 Scaled(float factor, Float3 v) {
  return {factor * v.x, factor * v.y, factor * v.z};
}

Float3 Sum(Float3 a, Float3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}

}  // namespace

Float3 CameraModeVector(float elapsedMs, CameraMode mode) {
  // t is in radians: 4000 ms gives t = 1, where ORBITAL_XYZ is (sin 1, sin 1, -cos 1), about
  // (0.841, 0.841, -0.540); one full orbit takes about 25133 ms.
  const float t = elapsedMs / 4000.0f;
  // No default: -Wswitch names a mode added to the list but not here.
  switch (mode) {
    case CameraMode::ABSOLUTE_ZERO:
      return {0.0f, 0.0f, 0.0f};
    case CameraMode::ABSOLUTE_FRONT:
      return {0.0f, 0.0f, -1.0f};
    case CameraMode::ABSOLUTE_TOP:
      return {0.0f, 1.0f, 0.0f};
    case CameraMode::ABSOLUTE_CROSS:
      return {1.0f, 1.0f, -1.0f};
    case CameraMode::ORBITAL_XZ_CUSTOM:
      return {Sin(t), 0.15f * Cos(0.77f * t), -Cos(t)};
    case CameraMode::ORBITAL_XYZ:
      return {Sin(t), Sin(t), -Cos(t)};
    case CameraMode::ORBITAL_YZ_CUSTOM:
      return {-0.15f * Cos(0.77f * t), -Sin(t), Cos(t)};
    case CameraMode::ORBITAL_XZ_ELLIPSE_X:
      return {2.0f * Sin(t), 0.15f * Cos(0.77f * t), -0.5f * Cos(t)};
    case CameraMode::ORBITAL_YZ_ELLIPSE_Y:
      return {0.15f * Cos(0.77f * t), -2.0f * Sin(t), 0.5f * Cos(t)};
  }
  // Reached only for a value outside the enumerators.
  return {0.0f, 0.0f, 0.0f};
}

const char* CameraModeName(CameraMode mode) {
  switch (mode) {
#define TETRABLOOM_CAMERA_NAME(name) \
  case CameraMode::name:             \
    return #name;
    // Expands to one case per listed mode, returning its name.
    TETRABLOOM_CAMERA_MODES(TETRABLOOM_CAMERA_NAME)
#undef TETRABLOOM_CAMERA_NAME
  }
  return "Unknown";
}

void UpdateCamera(CameraDirector& camera, float elapsedMs, float frameMs) {
  // A fresh director starts at transition 0, in the blend branch with h = 0; its zero eyeScale
  // gives the zero eye, and up is ABSOLUTE_TOP.
  if (camera.transition < 0.0f) {
    camera.eye = Scaled(camera.eyeScale, CameraModeVector(elapsedMs, camera.eyeMode));
    camera.at = Scaled(camera.atScale, CameraModeVector(elapsedMs, camera.atMode));
    camera.up = CameraModeVector(elapsedMs, camera.upMode);
  } else if (camera.transition >= kCameraBlendMs) {
    // The vectors keep last update's values; only the modes move on.
    camera.eyeMode = camera.eyeNextMode;
    camera.atMode = camera.atNextMode;
    camera.upMode = camera.upNextMode;
    camera.eyeScale = camera.eyeNextScale;
    camera.atScale = camera.atNextScale;
    // 1 to 8 excludes ABSOLUTE_ZERO for the eye, and the target always heads for the origin.
    camera.eyeNextMode = static_cast<CameraMode>(Random() % 8 + 1);
    camera.atNextMode = CameraMode::ABSOLUTE_ZERO;
    do {
      // Up draws only the orbital modes 4 to 8. The loop ends because five choices cannot all
      // equal one eye mode, and an eye mode of 1 to 3 never matches.
      camera.upNextMode = static_cast<CameraMode>(Random() % 5 + 4);
    } while (camera.upNextMode == camera.eyeNextMode);
    // (0 to 84 + 5) / 5 gives scales from 1.0 to 17.8 in steps of 0.2.
    camera.eyeNextScale = static_cast<float>(Random() % 85 + 5) / 5.0f;
    camera.atNextScale = static_cast<float>(Random() % 85 + 5) / 5.0f;
    // A wait of 4000 to 11999 ms, counted in frame time, passes before the next blend starts.
    camera.transition = -static_cast<float>(Random() % 8000 + 4000);
  } else {
    // Example: transition 250 gives h = 0.25, so eye is 0.25 of the next scaled vector plus 0.75
    // of the current one.
    const float h = camera.transition / kCameraBlendMs;
    const float g = 1.0f - h;
    camera.eye =
        Sum(Scaled(h * camera.eyeNextScale, CameraModeVector(elapsedMs, camera.eyeNextMode)),
            Scaled(g * camera.eyeScale, CameraModeVector(elapsedMs, camera.eyeMode)));
    camera.at = Sum(Scaled(h * camera.atNextScale, CameraModeVector(elapsedMs, camera.atNextMode)),
                    Scaled(g * camera.atScale, CameraModeVector(elapsedMs, camera.atMode)));
    // The blended up vector is left unnormalized.
    camera.up = Sum(Scaled(g, CameraModeVector(elapsedMs, camera.upMode)),
                    Scaled(h, CameraModeVector(elapsedMs, camera.upNextMode)));
  }
  // This runs in every branch, so the choosing update also counts toward the wait.
  camera.transition += frameMs;
}

}  // namespace tetrabloom
