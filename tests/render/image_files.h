// Image files on disk for the renderer's tests, with or without GL.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "render/image_decode.h"

namespace tetrabloom {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

// A directory of its own under the temporary directory, removed with its contents.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tetrabloom-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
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
  std::string path_;
};

}  // namespace tetrabloom
