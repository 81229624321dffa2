// libFuzzer target for one image decoder, chosen at build time by TETRABLOOM_FUZZ_DECODER
// (DecodePng, DecodeJpeg, DecodeBmp, DecodeDds), and the header reader on the same input. A
// decoded BC image is also decompressed. Seeds: tests/fuzz/corpus/<format>/ (JPEG: baseline,
// progressive, arithmetic-coded, and a 132-byte file declaring 2052 x 14848, which must be refused
// at the fuzz build's size limit rather than decoded for seconds).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "render/image_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tetrabloom;
  const std::span<const std::uint8_t> input(data, size);
  ImageHeader header;
  std::string headerError;
  const bool accepted = ReadImageHeader(input, header, headerError);
  DecodedImage image;
  std::string error;
  if (!TETRABLOOM_FUZZ_DECODER(input, image, error)) return 0;
  // The program decodes only what the header reader accepted, and checks the texture budget
  // against that header: it must describe the image. A file it refuses is never decoded, so a
  // decoder that reads more (libjpeg fills a cut-off scan header) is no fault.
  if (accepted && (header.width != image.width || header.height != image.height)) {
    __builtin_trap();
  }
  if (image.format != PixelFormat::kRgba8) {
    std::vector<std::uint8_t> rgba;
    DecompressBc(image.format, image.width, image.height, image.levels[0], rgba);
  }
  return 0;
}
