// libFuzzer target for one image decoder, chosen at build time by TETRABLOOM_FUZZ_DECODER
// (DecodePng, DecodeJpeg, DecodeBmp, DecodeDds). A decoded BC image is also decompressed.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "render/image_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tetrabloom;
  DecodedImage image;
  std::string error;
  if (!TETRABLOOM_FUZZ_DECODER(std::span<const std::uint8_t>(data, size), image, error)) return 0;
  if (image.format != PixelFormat::kRgba8) {
    std::vector<std::uint8_t> rgba;
    DecompressBc(image.format, image.width, image.height, image.levels[0], rgba);
  }
  return 0;
}
