#include "saver/renderer_calls.h"

namespace tetrabloom {

const RendererCalls kRendererCalls = {
    .init = InitRenderer,
    .release = ReleaseRenderer,
    .toggleFullscreen = ToggleFullscreen,
    .makeCurrent = MakeRendererCurrent,
    .setEffectFloat = SetEffectFloat,
    .renderFrame = RenderFrame,
};

}  // namespace tetrabloom
