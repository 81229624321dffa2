// What the settings give the renderer: its descriptor, made once.
#pragma once

#include "render/renderer_inputs.h"
#include "saver/settings_file.h"

namespace tetrabloom {

RendererSettings MakeRendererSettings(const Settings& settings);

}  // namespace tetrabloom
