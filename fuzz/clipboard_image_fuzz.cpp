// The clipboard's picture readers (PNG, DIB and BMP; the first byte picks
// which) on any bytes. A refused picture gets a sentence; one that was read is
// 1 to the limit each way with four bytes a pixel, and the PNG and BMP files
// the clipboard writes of it read back as the same pixels.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/clipboard_image.h"

namespace {

using namespace qrl;

// Small enough that a picture at the limit costs little time.
constexpr uint32_t kLimit = 512;

using Decoder = bool (*)(const uint8_t*, size_t, std::vector<uint8_t>&, uint32_t&, uint32_t&, std::string&, uint32_t);

void ReadsBack(const char* what, Decoder decode, const std::vector<uint8_t>& file, const std::vector<uint8_t>& rgba,
               uint32_t width, uint32_t height) {
  std::vector<uint8_t> back;
  uint32_t w = 0, h = 0;
  std::string error;
  if (!decode(file.data(), file.size(), back, w, h, error, kLimit))
    fuzz::Fail(std::string("a written ") + what + " reads back", error);
  if (w != width || h != height || back != rgba) fuzz::Fail(std::string("a written ") + what + " reads back as its pixels");
}

}  // namespace

QRL_FUZZ_TARGET(clipboard_image_fuzz) {
  if (size == 0) return 0;
  static const Decoder kDecoders[] = {DecodeClipboardPng, DecodeClipboardDib, DecodeClipboardBmp};
  const Decoder decode = kDecoders[data[0] % 3];
  std::vector<uint8_t> rgba;
  uint32_t width = 0, height = 0;
  std::string error;
  if (!decode(data + 1, size - 1, rgba, width, height, error, kLimit)) {
    if (error.empty()) fuzz::Fail("a refused picture gets a sentence");
    return 0;
  }
  if (width < 1 || height < 1 || width > kLimit || height > kLimit)
    fuzz::Fail("a picture that was read is within the limit", std::to_string(width) + " x " + std::to_string(height));
  if (rgba.size() != size_t(width) * height * 4) fuzz::Fail("a picture that was read has four bytes a pixel");
  ReadsBack("PNG", DecodeClipboardPng, EncodeClipboardPng(rgba, width, height), rgba, width, height);
  // A 32-bit bitmap whose alpha is all 0 is read as opaque, so only a picture
  // with some alpha comes back from one as it was.
  bool anyAlpha = false;
  for (size_t i = 3; i < rgba.size() && !anyAlpha; i += 4) anyAlpha = rgba[i] != 0;
  if (anyAlpha) {
    ReadsBack("BMP", DecodeClipboardBmp, EncodeClipboardBmp(rgba, width, height), rgba, width, height);
    ReadsBack("BMP with a V5 header", DecodeClipboardBmp, EncodeClipboardBmp(rgba, width, height, true), rgba, width,
              height);
  }
  return 0;
}
