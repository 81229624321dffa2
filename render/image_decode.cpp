/*
 * Picks an image format from the data's first bytes and hands the data to that format's header
 * reader or decoder. Sizes beyond the shared limits are refused before any pixel is made. FormatOf
 * matches the magic prefixes of kFormats in table order, and ReadImageHeader and DecodeImage both
 * go through it. The PNG reader takes its size from IHDR, while the JPEG reader walks the markers
 * up to the first scan to reckon the decoder's peak memory. ReadImageFile reads a file under a
 * byte cap and turns each read failure into a message.
 */
#include "render/image_decode.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/read_file.h"
#include "render/image_decode_internal.h"

namespace tetrabloom {

bool SizeAllowed(std::uint64_t width, std::uint64_t height, std::string& error) {
  // Checks run cheapest first. Once both sides are at most 16384, the product cannot overflow 64
  // bits. For example, 8192 x 4096 x 4 is exactly 128 MiB, which passes under the non-fuzzing
  // limit.
  if (width == 0 || height == 0) {
    error = "empty image";
    return false;
  }
  if (width > kMaxImageDimension || height > kMaxImageDimension) {
    error = "image larger than 16384 pixels on a side";
    return false;
  }
  if (width * height * 4 > kMaxImageBytes) {
    error = "image larger than " + std::to_string(kMaxImageBytes >> 20) + " MiB decoded";
    return false;
  }
  return true;
}

bool Rgba8Header(std::uint64_t width, std::uint64_t height, ImageHeader& header,
                 std::string& error) {
  if (!SizeAllowed(width, height, error)) return false;
  // The int casts cannot overflow, because SizeAllowed has already held each side to
  // kMaxImageDimension.
  header = ImageHeader{.width = static_cast<int>(width),
                       .height = static_cast<int>(height),
                       .format = PixelFormat::kRgba8,
                       .levels = 1,
                       .decodeBytes = width * height * 4};
  return true;
}

std::string FileTooLarge(std::uint64_t maxBytes) {
  // The size is rounded down to whole units. A 256 MiB cap gives "file larger than 256 MiB", and a
  // 512 KiB cap (524288 bytes, below 1 << 20) gives "file larger than 512 KiB".
  return maxBytes >= (1u << 20) ? "file larger than " + std::to_string(maxBytes >> 20) + " MiB"
                                : "file larger than " + std::to_string(maxBytes >> 10) + " KiB";
}

namespace {

std::uint32_t Read16Be(std::span<const std::uint8_t> d, std::size_t at) {
  return (d[at] << 8) | d[at + 1];
}

std::uint32_t Read32Be(std::span<const std::uint8_t> d, std::size_t at) {
  // Only the top byte is cast to uint32, so that shifting it into bit 31 stays unsigned. The other
  // bytes fit in an int after shifting.
  return (static_cast<std::uint32_t>(d[at]) << 24) | (d[at + 1] << 16) | (d[at + 2] << 8) |
         d[at + 3];
}

bool ReadPngHeader(std::span<const std::uint8_t> d, ImageHeader& header, std::string& error) {
  // The first chunk is IHDR: width and height big-endian.
  if (d.size() < 24 || std::memcmp(d.data() + 12, "IHDR", 4) != 0) {
    error = "no PNG image";
    return false;
  }
  // Byte offsets: an 8-byte signature, IHDR's 4-byte length, the type at 12, the width at 16 and
  // the height at 20. That layout is why 24 bytes are required.
  return Rgba8Header(Read32Be(d, 16), Read32Be(d, 20), header, error);
}

// The frame header (SOFn) gives the size and the sampling; the first scan header (SOS) tells
// whether the image comes in several scans, which makes libjpeg keep every coefficient.
bool ReadJpegHeader(std::span<const std::uint8_t> d, ImageHeader& header, std::string& error) {
  // Set in advance, so every bare false below reports this message. The exception is Rgba8Header,
  // which writes its own.
  error = "no JPEG image";
  // The loop starts after the first two bytes, which the magic match has already checked.
  std::size_t at = 2;
  std::uint64_t width = 0, height = 0;
  int components = 0;
  int sampling[4][2] = {};
  bool progressive = false, haveFrame = false;
  // Four bytes must remain: the marker pair and a two-byte length.
  while (at + 4 <= d.size()) {
    // Bytes other than a marker are skipped, as libjpeg skips them (with a warning).
    if (d[at] != 0xff) {
      ++at;
      continue;
    }
    const std::uint8_t marker = d[at + 1];
    if (marker == 0xff) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8)) {  // no length
      at += 2;
      continue;
    }
    const std::size_t length = Read16Be(d, at + 2);
    // A length below 2 on any other segment skips only the marker and the length bytes. On a frame
    // or scan header, the same length makes the file fail below.
    if (length < 2 && marker != 0xda && !(marker >= 0xc0 && marker <= 0xcf)) {
      at += 4;  // libjpeg skips nothing more
      continue;
    }
    // The length counts its own two bytes, so the segment ends at at + 2 + length. Since at + 4 <=
    // size, the subtraction cannot wrap.
    if (length < 2 || d.size() - at - 2 < length) return false;
    const std::size_t body = at + 4;
    const bool frame =
        marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
    if (frame) {
      // A frame body needs precision, height, width and a component count: 6 bytes plus the 2 of
      // the length. A second frame header is refused.
      if (haveFrame || length < 8) return false;
      height = Read16Be(d, body + 1);
      width = Read16Be(d, body + 3);
      components = d[body + 5];
      if (components < 1 || components > 4 || length < 8 + 3 * std::size_t(components)) {
        return false;
      }
      for (int c = 0; c < components; ++c) {
        // In each 3-byte component entry, the second byte packs horizontal sampling in the high
        // nibble and vertical sampling in the low nibble.
        sampling[c][0] = d[body + 6 + 3 * c + 1] >> 4;
        sampling[c][1] = d[body + 6 + 3 * c + 1] & 15;
        if (sampling[c][0] < 1 || sampling[c][1] < 1) return false;
      }
      // Frame markers whose low two bits are 2 are treated as progressive.
      progressive = (marker & 3) == 2;
      haveFrame = true;
    } else if (marker == 0xda) {  // the first scan
      if (!haveFrame || length < 3) return false;
      if (!Rgba8Header(width, height, header, error)) return false;
      // d[body] is the scan's component count. A first scan holding fewer components than the
      // frame means the image arrives in several scans, so the coefficient buffers are added.
      // Example, 1000 x 600 at 4:2:0: maxH = maxV = 2, mcusX = 63 and mcusY = 38. Y then needs
      // 63*2*38*2*128 = 1,225,728 bytes, and Cb and Cr need 306,432 each. Together with the
      // 2,400,000 RGBA bytes, that is 4,238,592.
      if (progressive || d[body] < components) {
        int maxH = 1, maxV = 1;
        for (int c = 0; c < components; ++c) {
          maxH = std::max(maxH, sampling[c][0]);
          maxV = std::max(maxV, sampling[c][1]);
        }
        // 64 coefficients of 2 bytes per 8 x 8 block, blocks padded to whole MCUs.
        const std::uint64_t mcusX = (width + 8 * maxH - 1) / (8 * maxH);
        const std::uint64_t mcusY = (height + 8 * maxV - 1) / (8 * maxV);
        for (int c = 0; c < components; ++c) {
          header.decodeBytes += mcusX * sampling[c][0] * mcusY * sampling[c][1] * 128;
        }
      }
      return true;
    } else if (marker == 0xd9) {
      // Reaching marker 0xd9 before any scan means no image is found.
      return false;
    }
    // Steps past the whole segment, to at + 2 + length.
    at = body + length - 2;
  }
  return false;
}

// FormatOf tries the rows in this order. The BMP and DDS lambdas give those stop-less decoders the
// common signature and ignore stop.
constexpr ImageFormat kFormats[] = {
    {.name = "PNG",
     .extension = ".png",
     .magic = "\x89PNG\r\n\x1a\n",
     .readHeader = ReadPngHeader,
     .decode = DecodePng},
    {.name = "JPEG",
     .extension = ".jpg",
     .magic = "\xff\xd8\xff",
     .readHeader = ReadJpegHeader,
     .decode = DecodeJpeg},
    {.name = "BMP",
     .extension = ".bmp",
     .magic = "BM",
     .readHeader = ReadBmpHeader,
     .decode = [](std::span<const std::uint8_t> data, DecodedImage& image, std::string& error,
                  bool (*)()) { return DecodeBmp(data, image, error); }},
    {.name = "DDS",
     .extension = ".dds",
     .magic = "DDS ",
     .readHeader = ReadDdsHeader,
     .decode = [](std::span<const std::uint8_t> data, DecodedImage& image, std::string& error,
                  bool (*)()) { return DecodeDds(data, image, error); }},
};

// The format whose magic the data starts with; null, with the reason, for none.
const ImageFormat* FormatOf(std::span<const std::uint8_t> data, std::string& error) {
  for (const ImageFormat& format : kFormats) {
    if (data.size() >= format.magic.size() &&
        std::memcmp(data.data(), format.magic.data(), format.magic.size()) == 0) {
      return &format;
    }
  }
  // Builds the message from the table, for example "not a PNG, JPEG, BMP or DDS file".
  error = "not a";
  for (std::size_t i = 0; i < std::size(kFormats); ++i) {
    error += i == 0 ? " " : i + 1 < std::size(kFormats) ? ", " : " or ";
    error += kFormats[i].name;
  }
  error += " file";
  return nullptr;
}

}  // namespace

std::span<const ImageFormat> ImageFormats() {
  return kFormats;
}

std::vector<std::string_view> ImageExtensions() {
  std::vector<std::string_view> extensions;
  for (const ImageFormat& format : kFormats) extensions.push_back(format.extension);
  return extensions;
}

bool ReadImageHeader(std::span<const std::uint8_t> data, ImageHeader& header, std::string& error) {
  const ImageFormat* format = FormatOf(data, error);
  // The && skips the reader when no format matched, leaving FormatOf's message in error.
  return format != nullptr && format->readHeader(data, header, error);
}

bool DecodeImage(std::span<const std::uint8_t> data, DecodedImage& image, std::string& error,
                 bool (*stop)()) {
  const ImageFormat* format = FormatOf(data, error);
  return format != nullptr && format->decode(data, image, error, stop);
}

DecodedImage Rgba8Image(int width, int height, std::vector<std::uint8_t> pixels) {
  // levels starts empty, and the pixels are moved in as level 0.
  DecodedImage image{.width = width, .height = height, .format = PixelFormat::kRgba8, .levels = {}};
  image.levels.push_back(std::move(pixels));
  return image;
}

bool ReadImageFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error,
                   std::size_t maxBytes) {
  const std::size_t limit = std::min(maxBytes, kMaxImageFileBytes);
  const FileReadStatus read = ReadFileCapped(path, limit, bytes);
  switch (read.failure) {
    case FileReadFailure::kNone:
      break;
    case FileReadFailure::kTooLarge:
      // Reports the clamped limit, which can be below the caller's maxBytes.
      error = FileTooLarge(limit);
      return false;
    case FileReadFailure::kDirectory:
    case FileReadFailure::kNotRegular:
      error = "not a regular file";
      return false;
    default:
      // Any other failure names the step that failed and the system message for its error code.
      error = std::string(read.Step()) + ": " + std::generic_category().message(read.error);
      return false;
  }
  if (bytes.empty()) {
    error = "empty file";
    return false;
  }
  return true;
}

}  // namespace tetrabloom
