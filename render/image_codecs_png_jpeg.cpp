// PNG and JPEG through libpng and libjpeg.
// <jpeglib.h> needs FILE declared first.
#include <cstdio>

#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "render/image_decode.h"
#include "render/image_decode_internal.h"

namespace tetrabloom {
namespace {

// --- JPEG ------------------------------------------------------------------------------------

struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool (*stop)();
  int lastScan;
};

void JpegErrorExit(j_common_ptr info) {
  auto* e = reinterpret_cast<JpegError*>(info->err);
  e->manager.format_message(info, e->message);
  std::longjmp(e->jump, 1);
}

void JpegSilence(j_common_ptr, int) {}

// Every scan of a progressive file passes over the whole coefficient buffer: 2,000 scans of a
// 16384 x 2048 file took 12-16 s, 20,000 scans 100 s. Ordinary progressive files have about 10.
constexpr int kMaxJpegScans = 100;

// Called by libjpeg many times a scan; the scan count and the stop request are looked at once a
// scan.
void JpegProgress(j_common_ptr info) {
  auto* d = reinterpret_cast<j_decompress_ptr>(info);
  auto* e = reinterpret_cast<JpegError*>(info->err);
  if (d->input_scan_number == e->lastScan) return;
  e->lastScan = d->input_scan_number;
  if (d->input_scan_number > kMaxJpegScans) {
    std::snprintf(e->message, sizeof e->message, "more than %d scans", kMaxJpegScans);
    std::longjmp(e->jump, 1);
  }
  if (e->stop != nullptr && e->stop()) {
    std::snprintf(e->message, sizeof e->message, "decoding stopped");
    std::longjmp(e->jump, 1);
  }
}

// Everything that must survive a longjmp lives in the caller's frame.
bool DecodeJpegInto(std::span<const std::uint8_t> data, jpeg_decompress_struct& info,
                    jpeg_progress_mgr& progress, JpegError& err, std::vector<std::uint8_t>& pixels,
                    int& width, int& height, std::string& error) {
  if (setjmp(err.jump)) {
    error = err.message;
    return false;
  }
  jpeg_create_decompress(&info);
  // After jpeg_create_decompress, which clears every field but err and client_data.
  progress.progress_monitor = JpegProgress;
  info.progress = &progress;
  info.mem->max_memory_to_use = std::size_t{256} << 20;
  jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    std::snprintf(err.message, sizeof err.message, "no JPEG image");
    std::longjmp(err.jump, 1);
  }
  if (!SizeAllowed(info.image_width, info.image_height, error)) {
    std::snprintf(err.message, sizeof err.message, "%s", error.c_str());
    std::longjmp(err.jump, 1);
  }
  info.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  width = static_cast<int>(info.output_width);
  height = static_cast<int>(info.output_height);
  pixels.resize(static_cast<std::size_t>(width) * height * 4);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = &pixels[static_cast<std::size_t>(info.output_scanline) * width * 4];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  return true;
}

// libpng allocates a chunk's declared size before reading it, and on read its check of that size
// is only a warning: 144 bytes could ask for 1.9 GB. A chunk must lie within the data we hold.
bool ChunksWithinData(std::span<const std::uint8_t> d) {
  std::size_t at = 8;
  while (d.size() - at >= 8) {
    const std::uint32_t length = (static_cast<std::uint32_t>(d[at]) << 24) | (d[at + 1] << 16) |
                                 (d[at + 2] << 8) | d[at + 3];
    if (d.size() - at - 8 < std::uint64_t{length} + 4) return false;
    if (std::memcmp(&d[at + 4], "IEND", 4) == 0) return true;
    at += 12 + std::size_t{length};
  }
  return true;  // cut at a chunk's start: libpng tells what is missing
}

// The file's bytes as a stream libpng reads while it decodes, asking the stop at every read: a
// 130 KB file of 16384 x 2048 takes seconds to inflate, and libpng reads it piece by piece.
struct PngStream {
  std::span<const std::uint8_t> data;
  std::size_t at;
  bool (*stop)();
  bool stopped;
};

ssize_t ReadPngStream(void* cookie, char* buffer, std::size_t size) {
  auto* s = static_cast<PngStream*>(cookie);
  if (s->stop()) {
    s->stopped = true;
    return -1;
  }
  const std::size_t n = std::min(size, s->data.size() - s->at);
  std::memcpy(buffer, s->data.data() + s->at, n);
  s->at += n;
  return static_cast<ssize_t>(n);
}

}  // namespace

bool DecodePng(std::span<const std::uint8_t> data, DecodedImage& image, std::string& error,
               bool (*stop)()) {
  if (data.size() >= 8 && !ChunksWithinData(data)) {
    error = "a PNG chunk runs past the end of the file";
    return false;
  }
  PngStream stream{.data = data, .at = 0, .stop = stop, .stopped = false};
  FILE* file = nullptr;
  if (stop != nullptr) {
    file = fopencookie(
        &stream, "rb",
        cookie_io_functions_t{
            .read = ReadPngStream, .write = nullptr, .seek = nullptr, .close = nullptr});
    if (file == nullptr) {
      error = "out of memory";
      return false;
    }
  }
  const auto fail = [&](const char* message) {
    error = stream.stopped ? "decoding stopped" : message;
    if (file != nullptr) std::fclose(file);
    return false;
  };
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!(file != nullptr ? png_image_begin_read_from_stdio(&png, file)
                        : png_image_begin_read_from_memory(&png, data.data(), data.size()))) {
    return fail(png.message);
  }
  if (!SizeAllowed(png.width, png.height, error)) {
    png_image_free(&png);
    if (file != nullptr) std::fclose(file);
    return false;
  }
  png.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&png);
    return fail(png.message);
  }
  if (file != nullptr) std::fclose(file);
  image = Rgba8Image(static_cast<int>(png.width), static_cast<int>(png.height), std::move(pixels));
  return true;
}

bool DecodeJpeg(std::span<const std::uint8_t> data, DecodedImage& image, std::string& error,
                bool (*stop)()) {
  jpeg_decompress_struct info{};
  JpegError err{};
  info.err = jpeg_std_error(&err.manager);
  err.manager.error_exit = JpegErrorExit;
  err.manager.emit_message = JpegSilence;
  err.stop = stop;
  err.lastScan = 0;
  jpeg_progress_mgr progress{};
  std::vector<std::uint8_t> pixels;
  int width = 0, height = 0;
  const bool ok = DecodeJpegInto(data, info, progress, err, pixels, width, height, error);
  jpeg_destroy_decompress(&info);
  if (!ok) return false;
  image = Rgba8Image(width, height, std::move(pixels));
  return true;
}

bool WritePngRgb(const std::string& path, const std::uint8_t* rgb, int width, int height,
                 std::string& error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&png, path.c_str(), 0, rgb, 0, nullptr)) {
    error = png.message;
    return false;
  }
  return true;
}

}  // namespace tetrabloom
