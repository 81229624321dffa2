// The renderer's descriptor, made once from the settings.
#pragma once

#include "render/renderer.h"
#include "saver/settings_file.h"

namespace tetrabloom {

RendererSettings MakeRendererSettings(const Settings& settings);

}  // namespace tetrabloom
