/*
 * Builds the scene from the settings' generation count, growth factor, particle count and start
 * choice, and words a failure to build it.
 */
#include "saver/scene_settings.h"

#include <string>

namespace tetrabloom {

Result CreateSceneFromSettings(FractalScene& scene, const Settings& settings, std::uint32_t seed) {
  const Result result =
      CreateScene(scene, static_cast<std::uint16_t>(settings.GenerationMax), settings.GrowingFactor,
                  settings.RandomParticles, settings.THGenerateAlgorithm != 0, seed);
  // splitEnable is set only after a successful build, so a failed build leaves the scene as
  // CreateScene left it.
  if (Failed(result)) return result;
  scene.splitEnable = settings.SplitEnable != 0;
  return result;
}

std::string SceneFailureText(std::int32_t generationMax) {
  // This is the same 16-bit cut as the build, so the value is judged by the count the scene got;
  // -1, for one, becomes 65535.
  if (static_cast<std::uint16_t>(generationMax) > kGenerationMaxLimit) {
    return "GenerationMax " + std::to_string(generationMax) + " is out of range (1 to " +
           std::to_string(kGenerationMaxLimit) + ")";
  }
  return "out of memory for GenerationMax " + std::to_string(generationMax);
}

}  // namespace tetrabloom
