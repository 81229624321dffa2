// The information overlay drawn over the scene when InfoEnable is set: its font and sprite live
// here. Nothing is drawn yet; the renderer already makes, calls and releases it in its place.
#pragma once

#include "platform/result.h"

namespace tetrabloom {

struct RendererSettings;
struct FrameInputs;

struct Overlay {
  bool fontMade = false;    // the font face and its atlas
  bool spriteMade = false;  // the sprite batch that draws the text
};

// Font (FontName, FontSize, bold), then the sprite batch.
Result CreateOverlay(Overlay& overlay, const RendererSettings& settings);
// Draws both text blocks; restores the GL state it changes.
void DrawOverlay(Overlay& overlay, const RendererSettings& settings, const FrameInputs& inputs);
void ReleaseOverlay(Overlay& overlay);

}  // namespace tetrabloom
