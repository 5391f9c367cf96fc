/*
 * Turns the bytes of a BMP file into a picture, top row first: palette indices with their colours
 * up to 8 bits a pixel, packed RGBA above that. DecodeBmp reads the headers, has the caller's
 * check pass the size, and tests that the palette and uncompressed rows lie inside the file before
 * it reads them. Run-length pixels go to DecodeBmpRle, which checks its own reads since their
 * packed length isn't known beforehand. The picture is filled only after the last refusal, so a
 * false return leaves it empty.
 */
#include "base/bmp_reader.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace qrl {

namespace {

// Little-endian, with no bounds check: the caller must know that at + 1 lies inside b.
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  // Each byte is widened before its shift, as a top byte of 128 or more shifted by 24 would not
  // fit an int.
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// One channel of a pixel taken apart by a bit-field mask, widened to 0..255;
// 255 when the channel has no mask.
uint8_t MaskedChannel(uint32_t value, uint32_t mask) {
  // This return also keeps the loop below from searching for a set bit for ever.
  if (mask == 0) return 255;
  int shift = 0;
  while (!(mask >> shift & 1)) ++shift;
  // Scaled by the mask's own maximum, so a full field gives 255: with mask 0x7C00 the shift is 10,
  // and a field of 16 gives 16 * 255 / 31 = 131.
  return uint8_t(uint64_t((value & mask) >> shift) * 255 / (mask >> shift));
}

// The run-length pixels of a BMP from `at` on, 8 bits a pixel (RLE8) or 4
// (RLE4: a run alternates the two halves of its byte, high first, and a
// literal's pixels are packed two to a byte): damage ends the decoding, and
// the pixels it did not come to stay 0.
void DecodeBmpRle(const std::vector<uint8_t>& b, size_t at, int32_t width, int32_t height, bool topDown, bool four,
                  std::vector<uint8_t>& pixels) {
  const size_t n = b.size();
  // The row counts in file order, and put turns it into a picture row. Both are 64-bit, so
  // repeated skips can't overflow them.
  int64_t x = 0, row = 0;
  auto put = [&](uint8_t v) {
    // Pixels past the right edge are dropped; a run never wraps into the next row.
    if (x < width) {
      const int64_t y = topDown ? row : height - 1 - row;
      pixels[size_t(y) * size_t(width) + size_t(x)] = v;
      ++x;
    }
  };
  while (at + 2 <= n && row < height) {
    const uint8_t count = b[at], value = b[at + 1];
    at += 2;
    if (count > 0 && four) {
      for (int i = 0; i < count; ++i) put(uint8_t(i % 2 ? value & 15 : value >> 4));
    } else if (count > 0) {
      const int64_t end = std::min<int64_t>(x + count, width);
      if (x < end) {
        const int64_t y = topDown ? row : height - 1 - row;
        std::memset(&pixels[size_t(y) * size_t(width) + size_t(x)], value, size_t(end - x));
        x = end;
      }
    } else if (value == 0) {
      // A zero count makes the second byte a command: 0 ends the row, 1 the picture, 2 skips right
      // and down by the next two bytes, and 3 or more is that many literal pixels.
      x = 0;
      ++row;
    } else if (value == 1) {
      break;
    } else if (value == 2) {
      if (at + 2 > n) break;
      x += b[at];
      row += b[at + 1];
      at += 2;
    } else if (four) {
      // Five pixels take 3 bytes, and one of padding makes 4.
      const int bytes = (value + 1) / 2;
      for (int i = 0; i < value; ++i) {
        if (at + size_t(i / 2) >= n) return;
        const uint8_t pair = b[at + size_t(i / 2)];
        put(uint8_t(i % 2 ? pair & 15 : pair >> 4));
      }
      at += size_t(bytes + (bytes & 1));  // literals end on a 16-bit boundary
    } else {
      for (int i = 0; i < value; ++i) {
        if (at >= n) return;
        put(b[at++]);
      }
      if (value & 1) ++at;
    }
  }
}

}  // namespace

bool DecodeBmp(const std::vector<uint8_t>& b, const BmpSizeCheck& sizeOk, BmpPicture& picture, std::string& error) {
  picture = BmpPicture{};
  const size_t size = b.size();
  if (size < 54 || b[0] != 'B' || b[1] != 'M') {
    error = "That isn't a BMP file.";
    return false;
  }
  const uint32_t infoSize = U32(b, 14);
  // OS/2 1.x headers are 12 bytes: 16-bit sizes, and colours of three bytes.
  const bool os2 = infoSize == 12;
  // The sum is 64-bit so that a huge header size can't wrap round and pass.
  if ((infoSize < 40 && !os2) || 14 + uint64_t(infoSize) > size) {
    error = "This BMP's header isn't one Quorel knows.";
    return false;
  }
  const uint64_t pixelOffset = U32(b, 10);
  const int32_t width = os2 ? int32_t(U16(b, 18)) : int32_t(U32(b, 18));
  // The 32-bit height is signed, negative meaning the rows are stored top down; widening it first
  // lets even INT32_MIN be negated.
  const int64_t signedHeight = os2 ? int64_t(U16(b, 20)) : int64_t(int32_t(U32(b, 22)));
  const bool topDown = signedHeight < 0;
  const int64_t absHeight = topDown ? -signedHeight : signedHeight;
  const int32_t height = int32_t(std::min<int64_t>(absHeight, INT32_MAX));
  // Asked before any buffer is sized from width * height, and the sizes aren't checked again
  // below.
  if (!sizeOk(width, height, error)) return false;
  const uint32_t bits = U16(b, os2 ? 24 : 28);
  const uint32_t compression = os2 ? 0 : U32(b, 30);
  const bool known = compression == 0 || (compression == 1 && bits == 8) || (compression == 2 && bits == 4) ||
                     (compression == 3 && (bits == 16 || bits == 32));
  if (!known) {
    error = "This BMP uses a kind of compression Quorel doesn't read.";
    return false;
  }
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    error = "This BMP's colour depth isn't supported.";
    return false;
  }
  const size_t w = size_t(width), h = size_t(height);
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, so 16 bytes.
  const uint64_t rowBytes = (uint64_t(bits) * w + 31) / 32 * 4;
  const bool rowsFit = pixelOffset + rowBytes * h <= size;
  // Only valid once rowsFit holds. Bottom up with 3 rows, picture row 0 is the file's row 2.
  auto fileRow = [&](size_t y) { return &b[size_t(pixelOffset + rowBytes * (topDown ? y : h - 1 - y))]; };

  if (bits <= 8) {
    // A colour count of 0 means the full table for the depth, such as 16 for 4 bits.
    const uint64_t colours = !os2 && U32(b, 46) ? U32(b, 46) : uint64_t(1) << bits;
    const uint64_t paletteAt = 14 + uint64_t(infoSize), entry = os2 ? 3 : 4;
    const bool packed = compression == 1 || compression == 2;
    // The whole declared table must be in the file, though at most 256 colours are kept.
    if (paletteAt + colours * entry > size || (!packed && !rowsFit)) {
      error = "The BMP is incomplete.";
      return false;
    }
    picture.isPalette = true;
    for (uint64_t i = 0; i < std::min<uint64_t>(colours, 256); ++i) {
      const uint8_t* c = &b[size_t(paletteAt + i * entry)];
      picture.palette.push_back(Rgb{c[2], c[1], c[0]});
    }
    picture.indices.assign(w * h, 0);
    if (packed) {
      // An offset past the end is clamped to it, which leaves all the indices 0.
      DecodeBmpRle(b, size_t(std::min<uint64_t>(pixelOffset, size)), width, height, topDown, compression == 2,
                   picture.indices);
    } else {
      for (size_t y = 0; y < h; ++y) {
        const uint8_t* in = fileRow(y);
        uint8_t* out = &picture.indices[y * w];
        switch (bits) {
          case 8:
            std::memcpy(out, in, w);
            break;
          case 4:
            // The leftmost pixel sits in the highest bits, here and in the smaller depths below.
            for (size_t x = 0; x < w; ++x) out[x] = uint8_t(in[x / 2] >> (x & 1 ? 0 : 4) & 15);
            break;
          case 2:
            for (size_t x = 0; x < w; ++x) out[x] = uint8_t(in[x / 4] >> (6 - 2 * (x & 3)) & 3);
            break;
          default:
            for (size_t x = 0; x < w; ++x) out[x] = uint8_t(in[x / 8] >> (7 - (x & 7)) & 1);
            break;
        }
      }
    }
  } else {
    if (!rowsFit) {
      error = "The BMP is incomplete.";
      return false;
    }
    // The masks used when the file brings none: five bits a channel at 16 bits, eight at 32.
    uint32_t red = bits == 16 ? 0x7C00 : 0xFF0000, green = bits == 16 ? 0x3E0 : 0xFF00, blue = bits == 16 ? 0x1F : 0xFF;
    uint32_t alpha = 0;
    if (compression == 3 && size >= 66) {
      red = U32(b, 54);
      green = U32(b, 58);
      blue = U32(b, 62);
      // The alpha mask is read only if the header is long enough to hold it, which the header
      // check has already matched to the file size.
      if (infoSize >= 56) alpha = U32(b, 66);
    }
    picture.rgba.resize(w * h);
    for (size_t y = 0; y < h; ++y) {
      const uint8_t* in = fileRow(y);
      uint32_t* out = &picture.rgba[y * w];
      if (bits == 24) {
        for (size_t x = 0; x < w; ++x, in += 3) out[x] = PackRgba(in[2], in[1], in[0], 255);
      } else if (bits == 32 && compression == 0) {
        // The fourth byte is ignored and the pixel made opaque.
        for (size_t x = 0; x < w; ++x, in += 4) out[x] = PackRgba(in[2], in[1], in[0], 255);
      } else {
        const size_t step = bits / 8;
        for (size_t x = 0; x < w; ++x, in += step) {
          const uint32_t v = step == 2 ? uint32_t(in[0] | in[1] << 8)
                                       : uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 |
                                             uint32_t(in[3]) << 24;
          out[x] = PackRgba(MaskedChannel(v, red), MaskedChannel(v, green), MaskedChannel(v, blue),
                            bits == 32 ? MaskedChannel(v, alpha) : 255);
        }
      }
    }
  }
  picture.width = width;
  picture.height = height;
  return true;
}

}  // namespace qrl
