// PNG and JPEG through the Windows Imaging Component.
#include <windows.h>
// After <windows.h>, which they need.
#include <objbase.h>
#include <wincodec.h>

#include <algorithm>

#include "platform/win32/wide_text.h"
#include "render/image_decode.h"
#include "render/image_decode_internal.h"

namespace tetrabloom {
namespace {

// Owns one COM interface pointer and releases it on destruction; copying is deleted so each
// reference is released once.
template <typename T>
struct ComPtr {
  T* p = nullptr;
  ComPtr() = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() {
    if (p != nullptr) p->Release();
  }
  // Gives COM out-parameters the address of p. Any pointer already held is not released first, so
  // each ComPtr is filled once.
  T** operator&() { return &p; }
  T* operator->() const { return p; }
};

// COM for this thread (the renderer's threads call in); balanced on every path.
struct ComScope {
  HRESULT result;
  // Joins the multithreaded apartment for the lifetime of the scope.
  ComScope() : result(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComScope() {
    // Only a successful call, including S_FALSE for a thread that had already joined, is balanced
    // by CoUninitialize.
    if (SUCCEEDED(result)) CoUninitialize();
  }
  // RPC_E_CHANGED_MODE means the thread is already in another apartment: COM still works, but this
  // scope must not uninitialize it.
  bool Usable() const { return SUCCEEDED(result) || result == RPC_E_CHANGED_MODE; }
};

// Formats the step and the HRESULT, as eight hex digits, into the error text.
std::string HresultText(const char* step, HRESULT result) {
  char text[96];
  std::snprintf(text, sizeof text, "%s failed (0x%08lx)", step, static_cast<unsigned long>(result));
  return text;
}

// The imaging factory, made under com (declared before it, so released after it); false with
// what failed in error, a factory that cannot be made named as step.
bool CreateFactory(const ComScope& com, ComPtr<IWICImagingFactory>& factory, const char* step,
                   std::string& error) {
  if (!com.Usable()) {
    error = HresultText("CoInitializeEx", com.result);
    return false;
  }
  const HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IWICImagingFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) {
    error = HresultText(step, hr);
    return false;
  }
  return true;
}

// Runs the data through a memory stream, a decoder for the given container, its first frame and a
// converter to 32-bit RGBA. The ComPtrs are declared after com, so every interface is released
// before COM is uninitialized.
bool DecodeWithWic(std::span<const std::uint8_t> data, const GUID& container, const char* kind,
                   DecodedImage& image, std::string& error) {
  ComScope com;
  ComPtr<IWICImagingFactory> factory;
  if (!CreateFactory(com, factory, "the imaging component", error)) return false;
  HRESULT hr = S_OK;
  // Checked before the size is narrowed to the DWORD that InitializeFromMemory takes.
  if (data.size() > kMaxImageFileBytes) {
    error = "file larger than 256 MiB";
    return false;
  }
  ComPtr<IWICStream> stream;
  if (FAILED(hr = factory->CreateStream(&stream)) ||
      FAILED(hr = stream->InitializeFromMemory(const_cast<BYTE*>(data.data()),
                                               static_cast<DWORD>(data.size())))) {
    error = HresultText("CreateStream", hr);
    return false;
  }
  ComPtr<IWICBitmapDecoder> decoder;
  // The decoder is fixed to the container, so data of another format fails here and is reported as
  // no image of that kind.
  if (FAILED(hr = factory->CreateDecoder(container, nullptr, &decoder)) ||
      FAILED(hr = decoder->Initialize(stream.p, WICDecodeMetadataCacheOnDemand))) {
    error = std::string("no ") + kind + " image";
    return false;
  }
  ComPtr<IWICBitmapFrameDecode> frame;
  if (FAILED(hr = decoder->GetFrame(0, &frame))) {
    error = std::string("no ") + kind + " image";
    return false;
  }
  UINT width = 0, height = 0;
  frame->GetSize(&width, &height);
  // Checked before the pixel buffer is allocated from these sizes.
  if (!SizeAllowed(width, height, error)) return false;
  ComPtr<IWICFormatConverter> converter;
  if (FAILED(hr = factory->CreateFormatConverter(&converter)) ||
      FAILED(hr = converter->Initialize(frame.p, GUID_WICPixelFormat32bppRGBA,
                                        WICBitmapDitherTypeNone, nullptr, 0.0,
                                        WICBitmapPaletteTypeCustom))) {
    error = HresultText("the RGBA conversion", hr);
    return false;
  }
  // Rows are packed with no padding, four bytes a pixel, which is also the layout Rgba8Image is
  // given.
  const UINT stride = width * 4;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(stride) * height);
  if (FAILED(hr = converter->CopyPixels(nullptr, stride, static_cast<UINT>(pixels.size()),
                                        pixels.data()))) {
    error = std::string("truncated or damaged ") + kind + " image";
    return false;
  }
  image = Rgba8Image(static_cast<int>(width), static_cast<int>(height), std::move(pixels));
  return true;
}

}  // namespace

// The stop request is not consulted here either.
bool DecodePng(std::span<const std::uint8_t> data, DecodedImage& image, std::string& error,
               bool (*)()) {
  return DecodeWithWic(data, GUID_ContainerFormatPng, "PNG", image, error);
}

// The imaging component decodes in one call: there is no place between scans to stop.
bool DecodeJpeg(std::span<const std::uint8_t> data, DecodedImage& image, std::string& error,
                bool (*)()) {
  return DecodeWithWic(data, GUID_ContainerFormatJpeg, "JPEG", image, error);
}

bool WritePngRgb(const std::string& path, const std::uint8_t* rgb, int width, int height,
                 std::string& error) {
  ComScope com;
  ComPtr<IWICImagingFactory> factory;
  if (!CreateFactory(com, factory, "writing the PNG file", error)) return false;
  HRESULT hr = S_OK;
  ComPtr<IWICStream> stream;
  ComPtr<IWICBitmapEncoder> encoder;
  ComPtr<IWICBitmapFrameEncode> frame;
  // WIC writes BGR; the rows are swapped into it first.
  const UINT stride = static_cast<UINT>(width) * 3;
  // A copy, so the caller's pixels are left unchanged by the swap below.
  std::vector<std::uint8_t> bgr(rgb, rgb + static_cast<std::size_t>(stride) * height);
  for (std::size_t i = 0; i + 2 < bgr.size(); i += 3) std::swap(bgr[i], bgr[i + 2]);
  // Not const: SetPixelFormat takes its address and may replace it with the closest format the
  // encoder supports.
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  // The path is UTF-8; WIC opens files by wide name.
  const std::wstring wide = win32::WideFromUtf8(path);
  // The calls run in order and stop at the first failure, leaving its code in hr for the message.
  if (FAILED(hr = factory->CreateStream(&stream)) ||
      FAILED(hr = stream->InitializeFromFilename(wide.c_str(), GENERIC_WRITE)) ||
      FAILED(hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) ||
      FAILED(hr = encoder->Initialize(stream.p, WICBitmapEncoderNoCache)) ||
      FAILED(hr = encoder->CreateNewFrame(&frame, nullptr)) ||
      FAILED(hr = frame->Initialize(nullptr)) ||
      FAILED(hr = frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height))) ||
      FAILED(hr = frame->SetPixelFormat(&format)) ||
      FAILED(hr = frame->WritePixels(static_cast<UINT>(height), stride,
                                     static_cast<UINT>(bgr.size()), bgr.data())) ||
      FAILED(hr = frame->Commit()) || FAILED(hr = encoder->Commit())) {
    error = HresultText("writing the PNG file", hr);
    return false;
  }
  return true;
}

}  // namespace tetrabloom
