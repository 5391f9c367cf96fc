#include "export/simple_pictures.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

#include "base/bmp_reader.h"
#include "base/plane_memory.h"
#include "document/picture_import.h"

namespace qrl {

namespace {

uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = uint8_t(v);
  out[at + 1] = uint8_t(v >> 8);
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  Put16(out, at, v);
  Put16(out, at + 2, v >> 16);
}

// The picture emptied for a reader, its size limit kept.
void Reset(DecodedImage& picture) { picture = DecodedImage::Prepared(picture.sizeLimit); }

// A 15-bit colour (red in bits 10 to 14), each channel widened to 0..255.
uint32_t Colour555(uint32_t v) {
  return PackRgba(uint8_t((v >> 10 & 31) * 255 / 31), uint8_t((v >> 5 & 31) * 255 / 31), uint8_t((v & 31) * 255 / 31),
                  255);
}

uint32_t Grey(uint8_t v) { return PackRgba(v, v, v, 255); }

}  // namespace

bool ReadBmp(const std::vector<uint8_t>& b, DecodedImage& picture, std::string& error) {
  Reset(picture);
  BmpPicture bmp;
  const int32_t limit = picture.sizeLimit;
  const auto sizeOk = [limit](int32_t width, int32_t height, std::string& message) {
    return CheckPictureSize(width, height, limit, message);
  };
  if (!DecodeBmp(b, sizeOk, bmp, error)) return false;
  picture.width = bmp.width;
  picture.height = bmp.height;
  picture.isPalette = bmp.isPalette;
  picture.indices = std::move(bmp.indices);
  picture.palette = std::move(bmp.palette);
  picture.rgba = std::move(bmp.rgba);
  return true;
}

bool ReadPcx(const std::vector<uint8_t>& b, DecodedImage& picture, std::string& error) {
  Reset(picture);
  const size_t size = b.size();
  if (size < 128 || b[0] != 10) {
    error = "That isn't a PCX file.";
    return false;
  }
  const bool rle = b[2] == 1;
  const uint32_t bits = b[3];
  const int32_t width = int32_t(U16(b, 8)) - int32_t(U16(b, 4)) + 1;
  const int32_t height = int32_t(U16(b, 10)) - int32_t(U16(b, 6)) + 1;
  if (!CheckPictureSize(width, height, picture.sizeLimit, error)) return false;
  const size_t planes = b[65], lineBytes = U16(b, 66);
  const size_t w = size_t(width), h = size_t(height);
  const size_t line = planes * lineBytes;
  const size_t need = h * line;
  // A run gives at most 63 bytes for two of the file: a file that cannot
  // make the picture is refused before anything is allocated.
  const size_t data = size - 128;
  if (need > (rle ? data / 2 * 63 + data % 2 : data)) {
    error = "The PCX file is incomplete.";
    return false;
  }
  std::vector<uint8_t> decoded(need);
  size_t made = 0, at = 128;
  if (!rle) {
    if (need) std::memcpy(decoded.data(), b.data() + at, need);
    made = need;
  }
  while (made < need && at < size) {
    const uint8_t v = b[at++];
    if ((v & 0xC0) == 0xC0) {
      if (at >= size) break;
      const size_t n = std::min<size_t>(v & 63, need - made);
      std::memset(&decoded[made], b[at++], n);
      made += n;
    } else {
      decoded[made++] = v;
    }
  }
  if (made < need) {
    error = "The PCX file is incomplete.";
    return false;
  }
  // Byte x of plane p of picture row y; 0 past a plane's end.
  auto planeByte = [&](size_t y, size_t p, size_t x) -> uint8_t {
    return x < lineBytes ? decoded[y * line + p * lineBytes + x] : 0;
  };
  if (bits == 8 && planes == 1) {
    picture.isPalette = true;
    if (size > 768 && b[size - 769] == 12) {
      for (size_t i = 0; i < 256; ++i) {
        const uint8_t* c = &b[size - 768 + i * 3];
        picture.palette.push_back(Rgb{c[0], c[1], c[2]});
      }
    } else {
      for (int i = 0; i < 256; ++i) picture.palette.push_back(Rgb{uint8_t(i), uint8_t(i), uint8_t(i)});
    }
    picture.indices.assign(w * h, 0);
    const size_t copy = std::min(w, lineBytes);
    if (copy)
      for (size_t y = 0; y < h; ++y) std::memcpy(&picture.indices[y * w], &decoded[y * line], copy);
  } else if (bits == 8 && (planes == 3 || planes == 4)) {
    picture.rgba.resize(w * h);
    for (size_t y = 0; y < h; ++y)
      for (size_t x = 0; x < w; ++x)
        picture.rgba[y * w + x] = PackRgba(planeByte(y, 0, x), planeByte(y, 1, x), planeByte(y, 2, x),
                                           planes == 4 ? planeByte(y, 3, x) : 255);
  } else if ((bits == 1 && planes >= 1 && planes <= 4) || ((bits == 2 || bits == 4) && planes == 1)) {
    // Up to 16 colours from the header: 1 bit in each of 1 to 4 planes, or
    // 2 or 4 bits packed in one plane (the leftmost pixel in the top bits).
    picture.isPalette = true;
    for (size_t i = 0; i < (size_t(1) << (bits * planes)); ++i)
      picture.palette.push_back(Rgb{b[16 + i * 3], b[17 + i * 3], b[18 + i * 3]});
    picture.indices.assign(w * h, 0);
    const size_t perByte = 8 / bits, mask = (size_t(1) << bits) - 1;
    for (size_t y = 0; y < h; ++y)
      for (size_t x = 0; x < w; ++x) {
        uint8_t n = 0;
        const size_t shift = (perByte - 1 - x % perByte) * bits;
        for (size_t p = 0; p < planes; ++p) n |= uint8_t((planeByte(y, p, x / perByte) >> shift & mask) << (p * bits));
        picture.indices[y * w + x] = n;
      }
  } else {
    error = "This PCX file's colour layout isn't supported.";
    return false;
  }
  picture.width = width;
  picture.height = height;
  return true;
}

bool ReadTga(const std::vector<uint8_t>& b, DecodedImage& picture, std::string& error) {
  Reset(picture);
  const size_t size = b.size();
  if (size < 18) {
    error = "That isn't a TGA file.";
    return false;
  }
  const int32_t width = U16(b, 12), height = U16(b, 14);
  if (!CheckPictureSize(width, height, picture.sizeLimit, error)) return false;
  const uint32_t type = b[2] & 7;
  const bool rle = b[2] & 8;
  if (type != 1 && type != 2 && type != 3) {
    error = "This TGA file's kind isn't supported.";
    return false;
  }
  // The colour map.
  size_t at = 18 + size_t(b[0]);
  const size_t first = U16(b, 3), length = U16(b, 5), entryBytes = (size_t(b[7]) + 7) / 8;
  std::vector<Rgb> entries;
  if (b[1] == 1 && length > 0 && entryBytes > 0) {
    for (size_t i = 0; i < length && at + (i + 1) * entryBytes <= size; ++i) {
      const uint8_t* e = &b[at + i * entryBytes];
      if (entryBytes >= 3) {
        entries.push_back(Rgb{e[2], e[1], e[0]});
      } else {
        const uint32_t v = entryBytes == 2 ? uint32_t(e[0] | e[1] << 8) : entryBytes == 1 ? e[0] : 0;
        const uint32_t c = Colour555(v);
        entries.push_back(Rgb{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
      }
    }
  }
  if (b[1] == 1) at += length * entryBytes;
  const size_t pixelBytes = (size_t(b[16]) + 7) / 8;
  if (pixelBytes < 1 || pixelBytes > 4) {
    error = "This TGA file's colour depth isn't supported.";
    return false;
  }
  const size_t w = size_t(width), h = size_t(height);
  const size_t need = w * h * pixelBytes;
  const size_t data = at < size ? size - at : 0;
  // A packet of 1 + pixelBytes bytes makes at most 128 pixels: a file that
  // cannot make the picture is refused before anything is allocated.
  if (need > (rle ? (data / (1 + pixelBytes) + 1) * 128 * pixelBytes : data)) {
    error = "The TGA file is incomplete.";
    return false;
  }
  std::vector<uint8_t> raw(need);
  size_t made = 0;
  if (!rle) {
    std::memcpy(raw.data(), b.data() + at, need);
    made = need;
  }
  while (made < need && at < size) {
    const uint8_t head = b[at];
    const size_t n = (head & 127) + 1;
    if (head & 128) {
      if (at + 1 + pixelBytes > size) break;
      for (size_t i = 0; i < n && made < need; ++i, made += pixelBytes)
        std::memcpy(&raw[made], &b[at + 1], pixelBytes);
      at += 1 + pixelBytes;
    } else {
      if (at + 1 + n * pixelBytes > size) break;
      const size_t copy = std::min(n * pixelBytes, need - made);
      std::memcpy(&raw[made], &b[at + 1], copy);
      made += copy;
      at += 1 + n * pixelBytes;
    }
  }
  if (made < need) {
    error = "The TGA file is incomplete.";
    return false;
  }
  const bool topDown = b[17] & 0x20;
  auto fileRow = [&](size_t y) { return &raw[(topDown ? y : h - 1 - y) * w * pixelBytes]; };
  // Rows stored from the right (descriptor bit 4) are turned round here.
  if (b[17] & 0x10)
    for (size_t y = 0; y < h; ++y) {
      uint8_t* row = &raw[y * w * pixelBytes];
      for (size_t x = 0; x < w / 2; ++x)
        std::swap_ranges(row + x * pixelBytes, row + (x + 1) * pixelBytes, row + (w - 1 - x) * pixelBytes);
    }
  if (type == 1) {
    picture.isPalette = true;
    const size_t colours = std::min<size_t>(first + entries.size(), 256);
    picture.palette.assign(colours ? colours : 256, Rgb{0, 0, 0});
    for (size_t i = 0; i < entries.size() && first + i < 256; ++i) picture.palette[first + i] = entries[i];
    picture.indices.resize(w * h);
    for (size_t y = 0; y < h; ++y) {
      const uint8_t* in = fileRow(y);
      uint8_t* out = &picture.indices[y * w];
      if (pixelBytes == 1)
        std::memcpy(out, in, w);
      else
        for (size_t x = 0; x < w; ++x) out[x] = in[x * pixelBytes];
    }
  } else {
    picture.rgba.resize(w * h);
    for (size_t y = 0; y < h; ++y) {
      const uint8_t* in = fileRow(y);
      uint32_t* out = &picture.rgba[y * w];
      for (size_t x = 0; x < w; ++x, in += pixelBytes) {
        if (type == 3 && pixelBytes == 2)
          out[x] = PackRgba(in[0], in[0], in[0], in[1]);  // grey and alpha
        else if (type == 3 || pixelBytes == 1)
          out[x] = Grey(in[0]);
        else if (pixelBytes == 2)
          out[x] = Colour555(uint32_t(in[0] | in[1] << 8));
        else
          out[x] = PackRgba(in[2], in[1], in[0], pixelBytes == 4 ? in[3] : 255);
      }
    }
  }
  picture.width = width;
  picture.height = height;
  return true;
}

bool ReadPnm(const std::vector<uint8_t>& b, DecodedImage& picture, std::string& error) {
  Reset(picture);
  const size_t size = b.size();
  if (size < 3 || b[0] != 'P' || (b[1] != '5' && b[1] != '6')) {
    error = "Only binary PPM (P6) and PGM (P5) files are supported.";
    return false;
  }
  const bool colour = b[1] == '6';
  size_t at = 2;
  auto number = [&]() -> int64_t {
    while (at < size) {
      const uint8_t c = b[at];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++at;
      } else if (c == '#') {
        while (at < size && b[at] != '\n') ++at;
      } else {
        break;
      }
    }
    int64_t v = 0;
    for (; at < size && b[at] >= '0' && b[at] <= '9'; ++at) v = std::min<int64_t>(v * 10 + (b[at] - '0'), INT32_MAX);
    return v;
  };
  const int64_t width = number(), height = number(), most = number();
  ++at;
  if (!CheckPictureSize(int32_t(width), int32_t(height), picture.sizeLimit, error)) return false;
  if (most < 1 || most > 255) {
    error = "Only 8-bit PPM / PGM files are supported.";
    return false;
  }
  const size_t count = size_t(width) * size_t(height), sample = colour ? 3 : 1;
  if (at > size || size - at < count * sample) {
    error = "The file is incomplete.";
    return false;
  }
  uint8_t scale[256];
  for (int v = 0; v < 256; ++v) scale[v] = uint8_t(std::min<int64_t>(v * 255 / most, 255));  // past the largest: 255
  picture.rgba.resize(count);
  const uint8_t* in = &b[at];
  if (colour) {
    for (size_t i = 0; i < count; ++i, in += 3) picture.rgba[i] = PackRgba(scale[in[0]], scale[in[1]], scale[in[2]], 255);
  } else {
    for (size_t i = 0; i < count; ++i) picture.rgba[i] = Grey(scale[in[i]]);
  }
  picture.width = int32_t(width);
  picture.height = int32_t(height);
  return true;
}

namespace {

// The palette as 256 entries, black past the colours given.
std::vector<Rgb> FullPalette(const std::vector<Rgb>& palette) {
  std::vector<Rgb> full(256, Rgb{0, 0, 0});
  std::copy_n(palette.begin(), std::min<size_t>(palette.size(), 256), full.begin());
  return full;
}

// Makes room for `count` more bytes at the end of `out`, which the writer
// fills (a fresh list is not zeroed first).
void Grow(std::vector<uint8_t>& out, size_t count) {
  if (out.empty())
    SizeForOverwrite(out, count);
  else
    out.resize(out.size() + count);
}

// Colour numbers cut short, filled with 0 to `count`.
std::vector<uint8_t> Filled(const std::vector<uint8_t>& numbers, size_t count) {
  std::vector<uint8_t> filled(numbers);
  filled.resize(count, 0);
  return filled;
}

// How many values from `p` on equal the first, at most `most` (the first
// included); `end` is the row's end.
inline size_t RunLength(const uint8_t* p, const uint8_t* end, size_t most) {
  const size_t limit = std::min<size_t>(size_t(end - p), most);
  const uint8_t v = p[0];
  size_t n = 1;
  // Eight at a time while whole words match.
  if (limit >= 9 && p[1] == v) {
    uint64_t pattern = 0x0101010101010101ull * v;
    while (n + 8 <= limit) {
      uint64_t word;
      std::memcpy(&word, p + n, 8);
      if (word != pattern) break;
      n += 8;
    }
  }
  while (n < limit && p[n] == v) ++n;
  return n;
}

// Copies the values from `at` on into `data` up to, not including, the first
// later position before `stop` whose value equals the next one in the row
// (`end`: the row's end), and gives that position, or `stop`. May write up
// to 16 bytes past what it copies.
inline const uint8_t* CopyUntilPair(const uint8_t* at, const uint8_t* stop, const uint8_t* end, uint8_t* data) {
  const uint8_t* q = at + 1;
  data[0] = at[0];
  // Positions before `last` have their next value in the row.
  const uint8_t* last = stop < end ? stop : stop - 1;
#if defined(__SSE2__)
  while (q + 16 <= last) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(data + (q - at)), v);
    const unsigned eq = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, n)));
    if (eq) return q + __builtin_ctz(eq);
    q += 16;
  }
  // The rest as one chunk ending at `last`, overlapping what was seen.
  if (q < last && last - 16 >= at) {
    const uint8_t* c = last - 16;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
    const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(data + (c - at)), v);
    const unsigned eq = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, n))) & (~0u << (q - c));
    if (eq) return c + __builtin_ctz(eq);
    q = last;
  }
#endif
  for (; q < last && q[0] != q[1]; ++q) data[q - at] = *q;
  if (q < last) return q;
  if (last < stop) data[last - at] = *last;  // the row's last value
  return stop;
}

// One PCX value that is not part of a run: alone, or after 0xC1 when its
// top two bits are set. `p` has room for two bytes.
inline uint8_t* PcxSingle(uint8_t* p, uint8_t v) {
  const bool escape = v >= 0xC0;
  p[0] = escape ? 0xC1 : v;
  p[1] = v;
  return p + 1 + escape;
}

#if defined(__SSE2__)
// For each pattern of escaped values among eight (bit k: value k escapes),
// where each value goes in the output, with 0xC1 before the escaped ones.
struct PcxEscapeTables {
  alignas(16) uint8_t shuffle[256][16];  // the value each output byte takes; 0x80: none
  alignas(16) uint8_t marks[256][16];    // 0xC1 where an escape goes
  uint8_t length[256];                   // output bytes for the eight values
};

const PcxEscapeTables& EscapeTables() {
  static const PcxEscapeTables tables = [] {
    PcxEscapeTables t{};
    for (unsigned m = 0; m < 256; ++m) {
      unsigned o = 0;
      for (unsigned k = 0; k < 8; ++k) {
        if (m >> k & 1) {
          t.shuffle[m][o] = 0x80;
          t.marks[m][o++] = 0xC1;
        }
        t.shuffle[m][o++] = uint8_t(k);
      }
      for (unsigned i = o; i < 16; ++i) t.shuffle[m][i] = 0x80;
      t.length[m] = uint8_t(o);
    }
    return t;
  }();
  return tables;
}

// Sixteen PCX values without runs, some of them escaped, through byte
// shuffles; the end of the output (up to 16 bytes past it are written).
__attribute__((target("ssse3"))) uint8_t* PcxEscapes16(uint8_t* p, const uint8_t* at, unsigned escapes,
                                                       const PcxEscapeTables& t) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  for (unsigned half = 0; half < 2; ++half) {
    const unsigned m = escapes >> (8 * half) & 255;
    const __m128i from = half ? _mm_srli_si128(v, 8) : v;
    const __m128i out =
        _mm_or_si128(_mm_shuffle_epi8(from, _mm_load_si128(reinterpret_cast<const __m128i*>(t.shuffle[m]))),
                     _mm_load_si128(reinterpret_cast<const __m128i*>(t.marks[m])));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), out);
    p += t.length[m];
  }
  return p;
}
#endif

// One line of PCX values, run-length coded into `p`; the end of the output.
uint8_t* PcxLine(const uint8_t* at, const uint8_t* end, uint8_t* p) {
#if defined(__SSE2__)
  const __m128i top = _mm_set1_epi8(char(0xC0));
  static const bool shuffles = __builtin_cpu_supports("ssse3");
  const PcxEscapeTables* tables = shuffles ? &EscapeTables() : nullptr;
  while (at + 17 <= end) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
    const unsigned eq = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, n)));
    const unsigned escapes = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, top), top)));
    if (!(eq | escapes)) {  // sixteen values that stand for themselves
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
      p += 16;
      at += 16;
      continue;
    }
    if (!eq && tables) {
      p = PcxEscapes16(p, at, escapes, *tables);
      at += 16;
      continue;
    }
    // The values before the first run, then the run.
    const unsigned singles = eq ? unsigned(__builtin_ctz(eq)) : 16;
    for (unsigned k = 0; k < singles; ++k) p = PcxSingle(p, at[k]);
    at += singles;
    if (eq) {
      const size_t count = RunLength(at, end, 63);
      p[0] = uint8_t(0xC0 + count);
      p[1] = at[0];
      p += 2;
      at += count;
    }
  }
#endif
  while (at < end) {
    if (at + 1 < end && at[1] == at[0]) {
      const size_t count = RunLength(at, end, 63);
      p[0] = uint8_t(0xC0 + count);
      p[1] = at[0];
      p += 2;
      at += count;
    } else {
      p = PcxSingle(p, *at++);
    }
  }
  return p;
}

}  // namespace

bool WriteBmp(int32_t width, int32_t height, const std::vector<uint8_t>& numbers, const std::vector<Rgb>& palette,
              std::vector<uint8_t>& out) {
  const size_t w = size_t(std::max(width, 0)), h = size_t(std::max(height, 0));
  if (numbers.size() < w * h) return WriteBmp(width, height, Filled(numbers, w * h), palette, out);
  const size_t rowLength = (w + 3) / 4 * 4;
  const size_t start = out.size();
  Grow(out, 1078 + rowLength * h);
  uint8_t* file = out.data() + start;
  std::memset(file, 0, 1078);
  std::vector<uint8_t> header(54, 0);
  header[0] = 'B';
  header[1] = 'M';
  Put32(header, 2, uint32_t(1078 + rowLength * h));
  Put32(header, 10, 1078);
  Put32(header, 14, 40);
  Put32(header, 18, uint32_t(w));
  Put32(header, 22, uint32_t(h));
  Put16(header, 26, 1);
  Put16(header, 28, 8);
  Put32(header, 34, uint32_t(rowLength * h));
  Put32(header, 38, 2835);
  Put32(header, 42, 2835);
  Put32(header, 46, 256);
  std::memcpy(file, header.data(), 54);
  const std::vector<Rgb> full = FullPalette(palette);
  for (size_t i = 0; i < 256; ++i) {
    file[54 + i * 4] = full[i].b;
    file[55 + i * 4] = full[i].g;
    file[56 + i * 4] = full[i].r;
  }
  uint8_t* rows = file + 1078;
  for (size_t y = 0; y < h; ++y) {
    uint8_t* row = rows + (h - 1 - y) * rowLength;
    std::memcpy(row, numbers.data() + y * w, w);
    std::memset(row + w, 0, rowLength - w);
  }
  return true;
}

bool WritePcx(int32_t width, int32_t height, const std::vector<uint8_t>& numbers, const std::vector<Rgb>& palette,
              std::vector<uint8_t>& out) {
  const size_t w = size_t(std::max(width, 0)), h = size_t(std::max(height, 0));
  if (numbers.size() < w * h) return WritePcx(width, height, Filled(numbers, w * h), palette, out);
  const size_t lineBytes = w + (w & 1);
  const size_t start = out.size();
  // The worst case: two bytes a value.
  Grow(out, 128 + 2 * lineBytes * h + 769);
  uint8_t* o = out.data() + start;
  std::memset(o, 0, 128);
  o[0] = 10;
  o[1] = 5;
  o[2] = 1;
  o[3] = 8;
  auto put16 = [&](size_t at, uint32_t v) {
    o[at] = uint8_t(v);
    o[at + 1] = uint8_t(v >> 8);
  };
  put16(8, uint32_t(w - 1));
  put16(10, uint32_t(h - 1));
  put16(12, 72);
  put16(14, 72);
  o[65] = 1;
  put16(66, uint32_t(lineBytes));
  put16(68, 1);
  uint8_t* p = o + 128;
  std::vector<uint8_t> padded(lineBytes, 0);
  for (size_t y = 0; y < h; ++y) {
    const uint8_t* line = numbers.data() + y * w;
    if (lineBytes != w) {  // the odd width's extra value is 0
      std::memcpy(padded.data(), line, w);
      line = padded.data();
    }
    p = PcxLine(line, line + lineBytes, p);
  }
  *p++ = 12;
  const std::vector<Rgb> full = FullPalette(palette);
  for (const Rgb& c : full) {
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p += 3;
  }
  out.resize(size_t(p - out.data()));
  return true;
}

bool WriteTga(int32_t width, int32_t height, const std::vector<uint8_t>& numbers, const std::vector<Rgb>& palette,
              std::vector<uint8_t>& out) {
  const size_t w = size_t(std::max(width, 0)), h = size_t(std::max(height, 0));
  if (numbers.size() < w * h) return WriteTga(width, height, Filled(numbers, w * h), palette, out);
  const size_t start = out.size();
  // The worst case: a raw packet of one value before each run of two, four
  // bytes for three values; one more byte a row for a raw packet cut by the
  // row's end, and room for a last 16-byte store.
  Grow(out, 18 + 768 + w * h / 3 * 4 + 4 + 2 * h + 32);
  uint8_t* o = out.data() + start;
  std::memset(o, 0, 18);
  o[1] = 1;
  o[2] = 9;
  o[5] = 0;
  o[6] = 1;  // 256 entries
  o[7] = 24;
  o[12] = uint8_t(w);
  o[13] = uint8_t(w >> 8);
  o[14] = uint8_t(h);
  o[15] = uint8_t(h >> 8);
  o[16] = 8;
  o[17] = 32;
  uint8_t* p = o + 18;
  const std::vector<Rgb> full = FullPalette(palette);
  for (const Rgb& c : full) {
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
    p += 3;
  }
  for (size_t y = 0; y < h; ++y) {
    const uint8_t* row = numbers.data() + y * w;
    const uint8_t* end = row + w;
    for (const uint8_t* at = row; at < end;) {
      if (at + 1 < end && at[1] == at[0]) {
        const size_t n = RunLength(at, end, 128);
        p[0] = uint8_t(0x80 + (n - 1));
        p[1] = at[0];
        p += 2;
        at += n;
        continue;
      }
      // A raw packet up to the first value that starts a run.
      const uint8_t* q = CopyUntilPair(at, at + std::min<size_t>(size_t(end - at), 128), end, p + 1);
      const size_t n = size_t(q - at);
      p[0] = uint8_t(n - 1);
      p += 1 + n;
      at = q;
    }
  }
  out.resize(size_t(p - out.data()));
  return true;
}

bool WriteSimplePicture(const std::string& extension, int32_t width, int32_t height,
                        const std::vector<uint8_t>& numbers, const std::vector<Rgb>& palette,
                        std::vector<uint8_t>& out, std::string& error) {
  if (width < 1 || height < 1 || numbers.size() < size_t(width) * size_t(height)) {
    error = "Nothing to save.";
    return false;
  }
  if (extension == ".bmp") return WriteBmp(width, height, numbers, palette, out);
  if (extension == ".pcx") return WritePcx(width, height, numbers, palette, out);
  if (extension == ".tga") return WriteTga(width, height, numbers, palette, out);
  const bool colour = extension == ".ppm" || extension == ".pnm";
  if (!colour && extension != ".pgm") {
    error = "Not a built-in format.";
    return false;
  }
  const std::string head = std::string(colour ? "P6\n" : "P5\n") + std::to_string(width) + " " +
                           std::to_string(height) + "\n255\n";
  out.insert(out.end(), head.begin(), head.end());
  const std::vector<Rgb> full = FullPalette(palette);
  const size_t start = out.size();
  Grow(out, numbers.size() * (colour ? 3 : 1));
  uint8_t* p = out.data() + start;
  if (colour) {
    for (uint8_t n : numbers) {
      const Rgb c = n < palette.size() ? full[n] : Rgb{0, 0, 0};
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p += 3;
    }
  } else {
    uint8_t grey[256];
    for (size_t i = 0; i < 256; ++i)
      grey[i] = i < palette.size() ? uint8_t((full[i].g * 587 + full[i].r * 299 + full[i].b * 114 + 500) / 1000) : 0;
    for (uint8_t n : numbers) *p++ = grey[n];
  }
  return true;
}

}  // namespace qrl
