// Writes the program's icon at one size as an RGBA PNG file, for the icon theme.
//   make_icon SIZE FILE
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "saver/app_icon.h"

// atoi gives 0 for text that is not a number, so such a SIZE also ends with status 2, as silently
// as one above 1024.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_icon SIZE FILE\n");
    return 2;
  }
  const int size = std::atoi(argv[1]);
  if (size < 1 || size > 1024) return 2;
  const std::vector<std::uint32_t> argb = tetrabloom::DrawAppIcon(size);
  std::vector<png_byte> rgba(argb.size() * 4);
  // Each pixel is one ARGB word with alpha in the top byte; it is split into the R, G, B, A byte
  // order of PNG_FORMAT_RGBA, so 0x80FF2010 becomes FF 20 10 80.
  for (std::size_t i = 0; i < argb.size(); ++i) {
    rgba[4 * i] = static_cast<png_byte>(argb[i] >> 16);
    rgba[4 * i + 1] = static_cast<png_byte>(argb[i] >> 8);
    rgba[4 * i + 2] = static_cast<png_byte>(argb[i]);
    rgba[4 * i + 3] = static_cast<png_byte>(argb[i] >> 24);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size);
  image.height = static_cast<png_uint_32>(size);
  image.format = PNG_FORMAT_RGBA;
  // A row stride of 0 tells libpng the rows lie back to back, four bytes per pixel.
  if (!png_image_write_to_file(&image, argv[2], 0, rgba.data(), 0, nullptr)) {
    std::fprintf(stderr, "make_icon: %s: %s\n", argv[2], image.message);
    return 1;
  }
  return 0;
}
