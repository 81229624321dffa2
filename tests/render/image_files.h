// Image files on disk for the renderer's tests, with or without GL.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "render/image_decode.h"
#include "tests/support/temp_dir.h"

namespace tetrabloom {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

// A temporary directory (removed with its contents) and the image files written into it.
class ImageDir {
 public:
  const std::string& Path() const { return dir_.Path(); }
  std::string File(const std::string& name) const { return dir_ / name; }
  // A width x height PNG of one colour.
  void SolidPng(const std::string& name, Rgb c, int width = 8, int height = 8) const {
    std::vector<std::uint8_t> rgb;
    for (int i = 0; i < width * height; ++i) {
      rgb.insert(rgb.end(), {static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                             static_cast<std::uint8_t>(c.b)});
    }
    std::string error;
    ASSERT_TRUE(WritePngRgb(File(name), rgb.data(), width, height, error)) << error;
  }
  void Bytes(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    FILE* f = std::fopen(File(name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

 private:
  test_support::TempDir dir_;
};

}  // namespace tetrabloom
