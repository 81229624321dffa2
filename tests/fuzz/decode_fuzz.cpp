// libFuzzer target for one image decoder, chosen at build time by TETRABLOOM_FUZZ_DECODER
// (DecodePng, DecodeJpeg, DecodeBmp, DecodeDds), and the header reader on the same input. A
// decoded BC image is also decompressed.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "render/image_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tetrabloom;
  const std::span<const std::uint8_t> input(data, size);
  // The header the texture budget is checked against must describe every image that decodes.
  ImageHeader header;
  std::string headerError;
  const bool known = ReadImageHeader(input, header, headerError);
  DecodedImage image;
  std::string error;
  if (!TETRABLOOM_FUZZ_DECODER(input, image, error)) return 0;
  // (Data without the format's signature, which DecodeImage hands to no decoder, is left out.)
  const bool signed_ = known || headerError != "not a PNG, JPEG, BMP or DDS file";
  if (signed_ && (!known || header.width != image.width || header.height != image.height)) {
    __builtin_trap();
  }
  if (image.format != PixelFormat::kRgba8) {
    std::vector<std::uint8_t> rgba;
    DecompressBc(image.format, image.width, image.height, image.levels[0], rgba);
  }
  return 0;
}
