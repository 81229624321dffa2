// Image files to texture data: PNG (libpng), JPEG (libjpeg-turbo), and BMP and DDS readers of our
// own. The format is taken from the file's first bytes, not its name. Every decoder is bounded:
// nothing larger than kMaxImageDimension on a side or kMaxImageBytes of decoded data is made, and
// a truncated or inconsistent file is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tetrabloom {

// GL's guaranteed texture size on current drivers (llvmpipe's limit too).
inline constexpr int kMaxImageDimension = 16384;
// Decoded bytes of level 0 (RGBA8: 32 Mi pixels, e.g. 8192 x 4096). Bounds the decoders' memory
// too: JPEG's coefficient buffers stay under about 200 MiB.
#ifndef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
inline constexpr std::size_t kMaxImageBytes = std::size_t{128} << 20;
#else
// 1 Mi pixels in the fuzz targets: 132 bytes of arithmetic-coded JPEG declare 2052 x 14848, a
// decode of 0.8 s here and 6 s under the sanitizers, which the fuzzer takes for a hang; a valid
// flat image is as small (4096 x 2048 in 212 bytes), so no rule on the file's size can tell them
// apart.
inline constexpr std::size_t kMaxImageBytes = std::size_t{4} << 20;
#endif
// Files larger than this are not read.
inline constexpr std::size_t kMaxImageFileBytes = std::size_t{256} << 20;

enum class PixelFormat { kRgba8, kBc1, kBc2, kBc3 };

struct DecodedImage {
  int width = 0;
  int height = 0;
  PixelFormat format = PixelFormat::kRgba8;
  // levels[0] is the full size; further levels are the file's own mip chain, halved each time.
  // RGBA8 rows are tightly packed, top row first; BC levels are 4 x 4 blocks row by row.
  std::vector<std::vector<std::uint8_t>> levels;
};

// What a file says of its image, read before any pixel is decoded.
struct ImageHeader {
  int width = 0;
  int height = 0;
  PixelFormat format = PixelFormat::kRgba8;
  int levels = 1;  // the levels the file holds
  // The most the decoder holds at once: its result, and for a JPEG of several scans the
  // coefficients of the whole image.
  std::uint64_t decodeBytes = 0;
};

// One format the decoders read: its file name extension (matched without regard to case), the
// bytes its files start with, and its header reader and decoder.
struct ImageFormat {
  std::string_view name;       // "PNG", in messages
  std::string_view extension;  // ".png"
  std::string_view magic;
  bool (*readHeader)(std::span<const std::uint8_t> data, ImageHeader& header, std::string& error);
  bool (*decode)(std::span<const std::uint8_t> data, DecodedImage& image, std::string& error,
                 bool (*stop)());
};

// The formats, in the order a folder's files are taken: PNG, JPEG, BMP, DDS. A new format is a
// row here and a file of its own.
std::span<const ImageFormat> ImageFormats();
// Their extensions, in that order.
std::vector<std::string_view> ImageExtensions();

// The header of a PNG, JPEG, BMP or DDS file, without decoding it; false with a reason for data
// that starts no such image or an image the decoders refuse for its size. The decoder may still
// refuse the rest of the file.
bool ReadImageHeader(std::span<const std::uint8_t> data, ImageHeader& header, std::string& error);

// An image of one RGBA8 level (tightly packed rows, top row first).
DecodedImage Rgba8Image(int width, int height, std::vector<std::uint8_t> pixels);

// False with a reason when the data is not an image we can read. stop, when given, is asked while
// a PNG inflates and between the scans of a JPEG; true abandons the decode ("decoding stopped").
bool DecodeImage(std::span<const std::uint8_t> data, DecodedImage& image, std::string& error,
                 bool (*stop)() = nullptr);
bool DecodePng(std::span<const std::uint8_t> data, DecodedImage& image, std::string& error,
               bool (*stop)() = nullptr);
// At most 100 scans.
bool DecodeJpeg(std::span<const std::uint8_t> data, DecodedImage& image, std::string& error,
                bool (*stop)() = nullptr);
bool DecodeBmp(std::span<const std::uint8_t> data, DecodedImage& image, std::string& error);
bool DecodeDds(std::span<const std::uint8_t> data, DecodedImage& image, std::string& error);

// BC1 to BC3 level data of width x height to RGBA8 (for drivers without S3TC and for levels
// whose mips must be made). False when data is too short.
bool DecompressBc(PixelFormat format, int width, int height, std::span<const std::uint8_t> data,
                  std::vector<std::uint8_t>& rgba);
// Bytes of one BC level.
std::size_t BcLevelBytes(PixelFormat format, int width, int height);

// Reads a whole file, refusing directories and files above maxBytes (at most kMaxImageFileBytes).
bool ReadImageFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error,
                   std::size_t maxBytes = kMaxImageFileBytes);

// Writes tightly packed 8-bit RGB rows, top row first, as a PNG file.
bool WritePngRgb(const std::string& path, const std::uint8_t* rgb, int width, int height,
                 std::string& error);

}  // namespace tetrabloom
