/*
 * Fills the renderer table with the functions of render/renderer.h, one per member, in the
 * struct's order.
 */
#include "saver/renderer_calls.h"

namespace tetrabloom {

const RendererCalls kRendererCalls = {
    .init = InitRenderer,
    .release = ReleaseRenderer,
    .toggleFullscreen = ToggleFullscreen,
    .bindToThisThread = BindRendererToThisThread,
    .setEffectFloat = SetEffectFloat,
    .renderFrame = RenderFrame,
    .resizeFrame = ResizeFrame,
    .setPanelDpi = SetPanelDpi,
};

}  // namespace tetrabloom
