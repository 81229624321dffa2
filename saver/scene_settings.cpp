#include "saver/scene_settings.h"

namespace tetrabloom {

Result CreateSceneFromSettings(FractalScene& scene, const Settings& settings, std::uint32_t seed) {
  const Result result =
      CreateScene(scene, static_cast<std::uint16_t>(settings.GenerationMax), settings.GrowingFactor,
                  settings.RandomParticles, settings.THGenerateAlgorithm != 0, seed);
  if (Failed(result)) return result;
  scene.splitEnable = settings.SplitEnable != 0;
  return result;
}

}  // namespace tetrabloom
