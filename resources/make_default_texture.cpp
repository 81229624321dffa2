// Writes the default texture: 256 x 256 RGBA8, opaque, a gradient along x + y from
// (127, 1, 1) at the top left to (254, 254, 254) at the bottom right, green equal to blue.
#include <png.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_default_texture OUT.png\n");
    return 2;
  }
  constexpr int kSize = 256;
  std::vector<unsigned char> pixels(kSize * kSize * 4);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const int d = x + y;  // 0 .. 510
      unsigned char* p = &pixels[(y * kSize + x) * 4];
      p[0] = static_cast<unsigned char>(127 + (127 * d + 255) / 510);
      p[1] = p[2] = static_cast<unsigned char>(1 + (253 * d + 255) / 510);
      p[3] = 255;
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kSize;
  image.height = kSize;
  image.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&image, argv[1], 0, pixels.data(), 0, nullptr)) {
    std::fprintf(stderr, "make_default_texture: %s\n", image.message);
    return 1;
  }
  return 0;
}
