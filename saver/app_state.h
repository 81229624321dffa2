// The screensaver's process-wide values, shared by the main thread and the frame loop. The
// others live with their owners: AppScene in scene/scene_model.h, the renderer's state behind
// AppRenderer() in render/renderer_internal.h (render/ only). The renderer's operations reach the
// frame loop and the window procedure as one RendererCalls table (saver/renderer_calls.h), never
// through a value here.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/window.h"
#include "saver/settings_file.h"

namespace tetrabloom {

// Owned by the entry point; read-only once loaded.
extern Settings* AppSettings;
// The program's window (a host's window under --root and --window-id).
extern PlatformWindow* AppWindow;
// 1 at start, then each result of the message fetch; the frame loop runs while it is not 0.
extern std::atomic<std::int32_t> AppRunning;
// Set by Enter on the main thread, cleared by the frame loop once the scene is reset.
extern std::atomic<bool> ResetRequested;
// Set when the process goes on after a stop (SIGCONT); the frame loop takes it, and the interval
// that spans the stop is not measured: the scene goes on where it stopped.
extern std::atomic<bool> ResumedFromStop;
// Equal to the scene's cameraRunning after each Space; the overlay shows it.
extern std::atomic<bool> CameraActive;
// Frames per second of the last measurement; frame loop thread only.
extern float MeasuredFps;
// The scene clock in seconds after the last update; frame loop thread only.
extern float SceneSeconds;

inline constexpr float kInitialMeasuredFps = 66.0f;

}  // namespace tetrabloom
