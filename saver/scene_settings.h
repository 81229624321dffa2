// The scene as the settings describe it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/result.h"
#include "saver/settings_file.h"
#include "scene/scene_model.h"

namespace tetrabloom {

// CreateScene with the settings' counts and factors (GenerationMax cut to its low 16 bits,
// THGenerateAlgorithm not 0 for the triangle start), then splitEnable from SplitEnable.
Result CreateSceneFromSettings(FractalScene& scene, const Settings& settings, std::uint32_t seed);

// Why the scene of this GenerationMax could not be made, for the user: a value whose low 16 bits
// (the count the scene takes) are beyond what a scene can hold, else memory.
std::string SceneFailureText(std::int32_t generationMax);

}  // namespace tetrabloom
