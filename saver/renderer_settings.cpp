/*
 * Copies the settings into the renderer's descriptor field by field, turning integer flags into
 * bools and colour parts into four-value groups.
 */
#include "saver/renderer_settings.h"

namespace tetrabloom {

RendererSettings MakeRendererSettings(const Settings& s) {
  // textureDirIsDefault compares the raw TextureDir with a fresh Settings' default, not the
  // resolved folder; textureLeaveOut starts empty.
  return RendererSettings{
      .fontName = s.FontName,
      .fontSize = s.FontSize,
      .fontColor = {s.FontColorR, s.FontColorG, s.FontColorB, s.FontColorA},
      .textureDir = TextureDirectory(s),
      .textureLeaveOut = {},
      .textureDirIsDefault = s.TextureDir == Settings{}.TextureDir,
      .textureNum = s.TextureNum,
      .textureDuplication = s.TextureDuplication > 0,  // only a positive value repeats files
      .textureColor = {s.TextureColorR, s.TextureColorG, s.TextureColorB, s.TextureColorA},
      .backgroundColor = {s.BackgroundColorR, s.BackgroundColorG, s.BackgroundColorB,
                          s.BackgroundColorA},
      .infoEnable = s.InfoEnable != 0,
      .screenWidth = s.SCREENWIDTH,
      .screenHeight = s.SCREENHEIGHT,
      .overlayFitsFrame = false,
  };
}

}  // namespace tetrabloom
