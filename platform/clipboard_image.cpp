/*
 * Turns RGBA pixels into PNG and BMP bytes, and reads PNG, BMP and DIB bytes back into pixels. The
 * writers build a whole file in memory once SizeOk accepts the size, and return an empty vector
 * otherwise. The BMP and DIB readers meet in ReadDib: one passes the row position found in the
 * file header, the other passes 0 so that it is worked out from the bitmap header. Readers fill
 * the caller's pixels and size only when nothing can refuse the data any more. No state is kept
 * between calls.
 */
#include "platform/clipboard_image.h"

#include <lodepng.h>

#include <cstdlib>
#include <cstring>

namespace qrl {
namespace {

// Joins the bytes low one first, so neither the machine's byte order nor the alignment of `p`
// matters: 28 00 00 00 reads as 40. The caller makes sure that four bytes are there.
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void Put32(std::vector<uint8_t>& o, uint32_t v) {
  for (int i = 0; i < 4; ++i) o.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& o, uint16_t v) {
  o.push_back(uint8_t(v));
  o.push_back(uint8_t(v >> 8));
}

// The product is taken in 64 bits because two 32-bit sides can wrap in 32. A buffer longer than
// needed passes, and its tail is ignored.
bool SizeOk(const std::vector<uint8_t>& rgba, uint32_t w, uint32_t h) {
  return w > 0 && h > 0 && uint64_t(w) * h <= (uint64_t(1) << 30) && rgba.size() >= size_t(w) * h * 4;
}

// The DIB reader, rows starting `pixelOffset` bytes into the block (0: after
// the header and its masks and colour table, as a clipboard block has them).
bool ReadDib(const uint8_t* data, size_t size, size_t pixelOffset, std::vector<uint8_t>& rgba, uint32_t& width,
             uint32_t& height, std::string& error, uint32_t maxSide) {
  const std::string damaged = "The bitmap is damaged or of a kind Quorel can't read.";
  if (!data || size < 40) {
    error = damaged;
    return false;
  }
  const uint32_t headerSize = U32(data);
  const int32_t w = int32_t(U32(data + 4)), h = int32_t(U32(data + 8));
  const uint16_t planes = U16(data + 12), bits = U16(data + 14);
  const uint32_t compression = U32(data + 16), used = U32(data + 32);
  // Headers longer than 40 bytes pass, since the fields read above sit at the same places in them.
  if (headerSize < 40 || w <= 0 || h == 0 || h == INT32_MIN || planes != 1 || (bits != 24 && bits != 32) ||
      (compression != 0 && compression != 3)) {
    error = damaged;
    return false;
  }
  // The height is widened before its sign is turned, because -INT32_MIN has no 32-bit value. Both
  // sides are held to the limit before the pixel buffer is sized from them.
  const uint64_t absH = uint64_t(h < 0 ? -int64_t(h) : h);
  if (uint64_t(w) > maxSide || absH > maxSide) {
    error = ClipboardTooLargeText(uint64_t(w), absH, maxSide);
    return false;
  }
  uint64_t offset = pixelOffset;
  if (offset == 0) {
    // Compression 3 puts three 4-byte masks after a 40-byte header, while longer headers hold the
    // masks themselves. A colour table of `used` 4-byte entries may follow. A 40-byte header with
    // masks and no table gives 40 + 12 + 0 = 52.
    offset = headerSize;
    if (compression == 3 && headerSize == 40) offset += 12;
    offset += uint64_t(used) * 4;
  }
  // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits take 9 bytes, and (9 + 3) / 4 *
  // 4 gives 12.
  const uint64_t bytesPerPixel = bits / 8, stride = (uint64_t(w) * bytesPerPixel + 3) / 4 * 4;
  // `offset > size` has to be ruled out first, or `size - offset` would wrap to a huge number and
  // let the rows through.
  if (offset > size || stride * absH > size - offset) {
    error = damaged;
    return false;
  }
  width = uint32_t(w);
  height = uint32_t(absH);
  rgba.assign(size_t(width) * height * 4, 0);
  bool anyAlpha = false;
  for (uint32_t y = 0; y < height; ++y) {
    // In a bottom-up picture of height 5, output row 0 comes from stored row 4.
    const uint32_t from = h < 0 ? y : height - 1 - y;
    const uint8_t* row = data + offset + stride * from;
    uint8_t* out = rgba.data() + size_t(y) * width * 4;
    for (uint32_t x = 0; x < width; ++x, row += bytesPerPixel, out += 4) {
      out[0] = row[2];
      out[1] = row[1];
      out[2] = row[0];
      out[3] = bits == 32 ? row[3] : 255;
      anyAlpha |= bits == 32 && row[3] != 0;
    }
  }
  // Taken literally, such a picture would be wholly invisible. A single nonzero alpha byte is
  // enough to keep the values as stored.
  if (bits == 32 && !anyAlpha)
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  return true;
}

}  // namespace

std::string ClipboardTooLargeText(uint64_t width, uint64_t height, uint32_t maxSide) {
  return "The picture is " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels, too large to take: Quorel takes pictures of up to " + std::to_string(maxSide) + " x " +
         std::to_string(maxSide) + ".";
}

std::vector<uint8_t> EncodeClipboardPng(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height) {
  if (!SizeOk(rgba, width, height)) return {};
  unsigned char* out = nullptr;
  size_t outSize = 0;
  std::vector<uint8_t> file;
  // lodepng hands back a malloc'd buffer, so it goes to free and not to delete. After a failed
  // encode `file` stays empty, which is how the caller learns of it.
  if (lodepng_encode32(&out, &outSize, rgba.data(), width, height) == 0) file.assign(out, out + outSize);
  std::free(out);
  return file;
}

std::vector<uint8_t> EncodeClipboardBmp(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height, bool v5) {
  if (!SizeOk(rgba, width, height)) return {};
  const uint32_t headerSize = v5 ? 124 : 40, imageSize = width * height * 4;
  std::vector<uint8_t> o;
  o.reserve(14 + headerSize + imageSize);
  o.push_back('B');
  o.push_back('M');
  Put32(o, 14 + headerSize + imageSize);
  Put32(o, 0);
  // Where the rows start, counted from the start of the file: 54 with the short header, 138 with
  // the long one.
  Put32(o, 14 + headerSize);
  Put32(o, headerSize);
  Put32(o, width);
  Put32(o, height);  // positive: bottom-up
  Put16(o, 1);
  Put16(o, 32);
  Put32(o, v5 ? 3 : 0);  // BI_BITFIELDS with the masks of the V5 header, else BI_RGB
  Put32(o, imageSize);
  Put32(o, 2835);  // 72 dots an inch
  Put32(o, 2835);
  Put32(o, 0);
  Put32(o, 0);
  // These fields bring the header to its stated length: 40 + 16 + 4 + 48 + 4 + 12 = 124. Adding or
  // dropping one would move the rows away from the offset written above.
  if (v5) {
    Put32(o, 0x00FF0000u);  // red
    Put32(o, 0x0000FF00u);  // green
    Put32(o, 0x000000FFu);  // blue
    Put32(o, 0xFF000000u);  // alpha
    Put32(o, 0x73524742u);  // 'sRGB'
    o.insert(o.end(), 36 + 12, 0);  // end points and gamma
    Put32(o, 4);                    // LCS_GM_IMAGES
    o.insert(o.end(), 12, 0);       // profile data, size, reserved
  }
  // The test comes before the decrement, so the unsigned counter runs from height - 1 down to 0
  // and stops without wrapping. Rows of 4-byte pixels need no padding.
  for (uint32_t y = height; y-- > 0;) {
    const uint8_t* p = rgba.data() + size_t(y) * width * 4;
    for (uint32_t x = 0; x < width; ++x, p += 4) {
      o.push_back(p[2]);
      o.push_back(p[1]);
      o.push_back(p[0]);
      o.push_back(p[3]);
    }
  }
  return o;
}

bool DecodeClipboardPng(const uint8_t* data, size_t size, std::vector<uint8_t>& rgba, uint32_t& width,
                        uint32_t& height, std::string& error, uint32_t maxSide) {
  unsigned w = 0, h = 0;
  LodePNGState state;
  lodepng_state_init(&state);
  // Inspecting reads the header alone, so the size is known before any pixels are unpacked. Null
  // data counts as error 1 and never reaches lodepng.
  const unsigned inspect = data ? lodepng_inspect(&w, &h, &state, data, size) : 1;
  lodepng_state_cleanup(&state);
  if (inspect != 0) {
    error = std::string("Not a valid PNG: ") + lodepng_error_text(inspect);
    return false;
  }
  if (w > maxSide || h > maxSide) {
    error = ClipboardTooLargeText(w, h, maxSide);
    return false;
  }
  unsigned char* out = nullptr;
  const unsigned code = lodepng_decode32(&out, &w, &h, data, size);
  if (code != 0) {
    std::free(out);
    error = std::string("PNG decoding failed: ") + lodepng_error_text(code);
    return false;
  }
  // Whatever colour type the file has, decode32 gives 8-bit RGBA, so the buffer is w x h x 4 bytes
  // long.
  rgba.assign(out, out + size_t(w) * h * 4);
  std::free(out);
  width = w;
  height = h;
  return true;
}

bool DecodeClipboardDib(const uint8_t* data, size_t size, std::vector<uint8_t>& rgba, uint32_t& width,
                        uint32_t& height, std::string& error, uint32_t maxSide) {
  return ReadDib(data, size, 0, rgba, width, height, error, maxSide);
}

bool DecodeClipboardBmp(const uint8_t* data, size_t size, std::vector<uint8_t>& rgba, uint32_t& width,
                        uint32_t& height, std::string& error, uint32_t maxSide) {
  if (!data || size < 14 + 40 || data[0] != 'B' || data[1] != 'M') {
    error = "The bitmap is damaged or of a kind Quorel can't read.";
    return false;
  }
  const uint32_t offset = U32(data + 10);
  if (offset < 14 + 40 || offset > size) {
    error = "The bitmap is damaged or of a kind Quorel can't read.";
    return false;
  }
  // ReadDib counts from the bitmap header, so the 14 bytes of the file header come off: 54 becomes
  // 40. The check above also keeps the result from being 0, which ReadDib would take as a request
  // to work out the position itself.
  return ReadDib(data + 14, size - 14, offset - 14, rgba, width, height, error, maxSide);
}

}  // namespace qrl
