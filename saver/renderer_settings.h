// What the settings give the renderer (its descriptor, made once) and the scene.
#pragma once

#include <cstdint>
#include <string>

#include "render/renderer.h"
#include "saver/settings_file.h"

namespace tetrabloom {

RendererSettings MakeRendererSettings(const Settings& settings);

// Why the scene of this GenerationMax could not be made, for the user: a value whose low 16 bits
// (the count the scene takes) are beyond what a scene can hold, else memory.
std::string SceneFailureText(std::int32_t generationMax);

}  // namespace tetrabloom
