// The scene as the settings describe it.
#pragma once

#include <cstdint>

#include "platform/result.h"
#include "saver/settings_file.h"
#include "scene/scene_model.h"

namespace tetrabloom {

// CreateScene with the settings' counts and factors (GenerationMax cut to its low 16 bits,
// THGenerateAlgorithm not 0 for the triangle start), then splitEnable from SplitEnable.
Result CreateSceneFromSettings(FractalScene& scene, const Settings& settings, std::uint32_t seed);

}  // namespace tetrabloom
