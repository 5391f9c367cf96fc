// PackBits, IFF ILBM, the frame sheet and raw packed pixels.
#include "retro/picture_encoders.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "document/document.h"
#include "retro/iff_chunks.h"
#include "retro/packed_words.h"

namespace qrl::exporter {

namespace iff {

namespace {

// How many bytes from `p` up to `limit` equal the byte at `p`.
size_t SameBytes(const uint8_t* row, size_t p, size_t limit) {
  const uint64_t every = words::kEveryByte * row[p];
  size_t q = p + 1;
#if defined(__SSE2__)
  // Most runs end within 16 bytes: where each byte differs from the next
  // tells where, without waiting for the byte at p to be spread over a word.
  const auto at = [row](size_t i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i)); };
  const auto differs = [row, &at](size_t i) {
    return ~uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(at(i), at(i + 1)))) & 0xFFFFu;
  };
  if (p + 17 <= limit) {
    if (const uint32_t differ = differs(p)) return size_t(std::countr_zero(differ)) + 1;
    q = p + 17;
  } else if (limit >= 17) {
    // Near the end: the sixteen neighbours that end at `limit`, those before
    // p shifted out and a stop put at `limit`.
    const size_t from = limit - 17;
    return size_t(std::countr_zero(differs(from) >> (p - from) | uint32_t(1) << (limit - 1 - p))) + 1;
  }
#endif
  // A run that ends at once needs no word.
  if (q < limit && row[q] != row[p]) return q - p;
#if defined(__SSE2__)
  const __m128i same = _mm_set1_epi8(char(row[p]));
  for (; q + 16 <= limit; q += 16) {
    if (const uint32_t differ = ~uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(at(q), same))) & 0xFFFFu)
      return q - p + size_t(std::countr_zero(differ));
  }
#endif
  for (; q + 8 <= limit; q += 8)
    if (const uint64_t differ = words::Load(row + q) ^ every) return q - p + size_t(std::countr_zero(differ)) / 8;
  while (q < limit && row[q] == row[p]) ++q;
  return q - p;
}

// The first q from `from` up to `limit` where `minRun` equal bytes start (all
// of them before `count`); `limit` when there is none.
size_t NextRun(const uint8_t* row, size_t count, size_t from, size_t limit, size_t minRun) {
  const auto runAt = [row, count, minRun](size_t q) {
    if (q + minRun > count) return false;
    for (size_t k = 1; k < minRun; ++k)
      if (row[q + k] != row[q]) return false;
    return true;
  };
  size_t q = from;
  if (minRun == 2 || minRun == 3) {
#if defined(__SSE2__)
    // Sixteen starts at a time: bit k of the mask set where q + k begins one.
    for (; q < limit && q + 18 <= count; q += 16) {
      const auto at = [row](size_t i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i)); };
      const __m128i b = at(q + 1);
      __m128i equal = _mm_cmpeq_epi8(at(q), b);
      if (minRun == 3) equal = _mm_and_si128(equal, _mm_cmpeq_epi8(b, at(q + 2)));
      if (const uint32_t starts = uint32_t(_mm_movemask_epi8(equal)))
        return std::min(limit, q + size_t(std::countr_zero(starts)));
    }
    // The rest of the row: the sixteen starts that end where the last run
    // could begin, those before q shifted out.
    if (q < limit && count >= 15 + minRun) {
      const size_t from = count - 15 - minRun;
      const auto at = [row](size_t i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i)); };
      const __m128i b = at(from + 1);
      __m128i equal = _mm_cmpeq_epi8(at(from), b);
      if (minRun == 3) equal = _mm_and_si128(equal, _mm_cmpeq_epi8(b, at(from + 2)));
      const uint32_t starts = uint32_t(_mm_movemask_epi8(equal)) >> (q - from);
      return starts ? std::min(limit, q + size_t(std::countr_zero(starts))) : limit;
    }
#endif
    // Eight starts at a time: a zero byte k of `differ` where q + k begins one.
    for (; q < limit && q + 10 <= count; q += 8) {
      const uint64_t a = words::Load(row + q), b = words::Load(row + q + 1);
      const uint64_t differ = minRun == 2 ? a ^ b : (a ^ b) | (b ^ words::Load(row + q + 2));
      if (const uint64_t zero = words::FirstZeroByte(differ))
        return std::min(limit, q + size_t(std::countr_zero(zero)) / 8);
    }
  }
  while (q < limit && !runAt(q)) ++q;
  return std::min(q, limit);
}

}  // namespace

uint8_t* ByteRuns(const uint8_t* row, size_t n, uint8_t* to, size_t minRun) {
  size_t p = 0;
  while (p < n) {
    const size_t limit = std::min(n, p + 128);
    const size_t run = SameBytes(row, p, limit);
    if (run >= minRun) {
      *to++ = uint8_t(int32_t(1) - int32_t(run));
      *to++ = row[p];
      p += run;
      continue;
    }
    // A literal runs to the next run, at most 128 bytes.
    const size_t end = NextRun(row, n, p + 1, limit, minRun);
    *to++ = uint8_t(end - p - 1);
    std::memcpy(to, row + p, end - p);
    to += end - p;
    p = end;
  }
  return to;
}

void ByteRuns(const uint8_t* row, size_t n, std::vector<uint8_t>& out, size_t minRun) {
  const size_t before = out.size();
  out.resize(before + ByteRunsRoom(n, minRun));
  out.resize(size_t(ByteRuns(row, n, out.data() + before, minRun) - out.data()));
}

void ByteRuns(const std::vector<uint8_t>& row, std::vector<uint8_t>& out, size_t minRun) {
  ByteRuns(row.data(), row.size(), out, minRun);
}

}  // namespace iff

void PackBits(const std::vector<uint8_t>& row, std::vector<uint8_t>& out) { iff::ByteRuns(row, out, 3); }

namespace {

// The cycle ranges of the image's palette set (clamped); none without a document.
const std::vector<CycleRange>* IlbmCycles(const Image& image) {
  const Document* d = image.document;
  if (!d || d->palettes.empty()) return nullptr;
  const int32_t set = std::clamp(image.paletteSet, 0, int32_t(d->palettes.size()) - 1);
  return &d->palettes[size_t(set)].cycles;
}

}  // namespace

bool WriteIlbm(const Image& image, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  // The OR of the colour numbers is as wide as the highest: it needs as many
  // planes.
  const uint8_t highBits = words::OrOfBytes(image.pixels.data(), image.pixels.size());
  const size_t colours = std::max(image.palette.size(), size_t(highBits) + 1);
  int32_t depth = 1;
  while ((size_t(1) << depth) < colours) ++depth;
  if (depth > 8) {
    error = "IFF images can have at most 256 colours.";
    return false;
  }
  int32_t seeThrough = 0, aspectX = 1, aspectY = 1;
  if (image.document) {
    seeThrough = image.document->seeThrough;
    aspectX = image.document->mode.pixelWidth;
    aspectY = image.document->mode.pixelHeight;
  }

  iff::BeginForm(out, "ILBM");
  size_t chunk = iff::BeginChunk(out, "BMHD");
  iff::Put16(out, uint32_t(image.width));
  iff::Put16(out, uint32_t(image.height));
  iff::Put16(out, 0);
  iff::Put16(out, 0);
  out.push_back(uint8_t(depth));
  out.push_back(2);  // a see-through colour is given
  out.push_back(1);  // ByteRun1
  out.push_back(0);
  iff::Put16(out, uint32_t(seeThrough));
  out.push_back(uint8_t(aspectX));
  out.push_back(uint8_t(aspectY));
  iff::Put16(out, uint32_t(image.width));
  iff::Put16(out, uint32_t(image.height));
  iff::EndChunk(out, chunk);

  chunk = iff::BeginChunk(out, "CMAP");
  for (size_t i = 0; i < (size_t(1) << depth); ++i) {
    const Rgb c = i < image.palette.size() ? image.palette[i] : Rgb{};
    out.insert(out.end(), {c.r, c.g, c.b});
  }
  iff::EndChunk(out, chunk);

  uint32_t mode = 0;
  if (aspectY > aspectX)
    mode = 0x8000;  // high resolution
  else if (aspectY < aspectX && image.height > 300)
    mode = 0x4;  // interlace
  chunk = iff::BeginChunk(out, "CAMG");
  WriteBigEndian32(out, mode);
  iff::EndChunk(out, chunk);

  if (const std::vector<CycleRange>* cycles = IlbmCycles(image)) {
    for (const CycleRange& range : *cycles) {
      const int32_t low = std::min(range.firstSlot, range.lastSlot);
      const int32_t high = std::max(range.firstSlot, range.lastSlot);
      if (range.kind != 0 || range.bounce || range.smooth || low < 0 || high > 255 || high <= low) continue;
      const double rate = std::clamp(std::round(double(CycleStepRate(range)) * 16384.0 / 60.0), 0.0, 65535.0);
      chunk = iff::BeginChunk(out, "CRNG");
      iff::Put16(out, 0);
      iff::Put16(out, uint32_t(rate));
      iff::Put16(out, (range.enabled ? 1u : 0u) + (range.reverse ? 2u : 0u));
      out.push_back(uint8_t(low));
      out.push_back(uint8_t(high));
      iff::EndChunk(out, chunk);
    }
  }

  chunk = iff::BeginChunk(out, "BODY");
  const size_t rowBytes = 2 * ((size_t(std::max(image.width, 0)) + 15) / 16);
  // Room for every packed row, then cut to what they took.
  std::vector<uint8_t> bits(size_t(depth) * rowBytes);
  const size_t body = out.size();
  out.resize(body + size_t(std::max(image.height, 0)) * size_t(depth) * iff::ByteRunsRoom(rowBytes, 3));
  uint8_t* to = out.data() + body;
  for (int32_t y = 0; y < image.height; ++y) {
    const uint8_t* row = image.pixels.data() + size_t(y) * size_t(image.width);
    iff::PlaneRows(row, image.width, depth, rowBytes, bits.data());
    for (int32_t plane = 0; plane < depth; ++plane)
      to = iff::ByteRuns(bits.data() + size_t(plane) * rowBytes, rowBytes, to, 3);
  }
  out.resize(size_t(to - out.data()));
  iff::EndChunk(out, chunk);
  iff::EndForm(out);
  return true;
}

std::unique_ptr<Document> WriteFrameSheet(const Document& document, uint32_t layerMask, int32_t& columns) {
  const int32_t width = document.width, height = document.height;
  const int32_t frames = document.FrameCount();
  columns = std::max(1, std::min(4096 / std::max(width, 1), frames));
  const int32_t rows = (frames + columns - 1) / columns;
  const ScreenMode fresh;
  ScreenMode mode = document.mode;
  mode.name = "Sprite sheet";
  mode.width = columns * width;
  mode.height = std::min(4096, std::max(1, rows) * height);
  mode.cellWidth = fresh.cellWidth;
  mode.cellHeight = fresh.cellHeight;
  mode.cellColours = fresh.cellColours;
  mode.sharedColour = fresh.sharedColour;
  mode.groupSize = fresh.groupSize;
  mode.freeColour = fresh.freeColour;
  mode.halves = fresh.halves;
  std::unique_ptr<Document> sheet = MakeDocument(document.system, mode);
  sheet->palettes = document.palettes;
  sheet->seeThrough = document.seeThrough;
  std::vector<uint8_t>& target = sheet->layers[0].pixels;
  target.assign(sheet->PixelCount(), document.seeThrough);
  std::vector<uint8_t> frame;
  for (int32_t i = 0; i < frames; ++i) {
    const int32_t left = (i % columns) * width, top = (i / columns) * height;
    if (top + height > sheet->height) break;  // only whole frames go on the sheet
    document.FlattenFrame(i, layerMask, frame);
    for (int32_t y = 0; y < height; ++y)
      std::copy_n(frame.begin() + long(size_t(y) * size_t(width)), width,
                  target.begin() + long(size_t(top + y) * size_t(sheet->width) + size_t(left)));
  }
  return sheet;
}

bool WriteRawPixels(const Image& image, int32_t bits, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8) {
    error = "Bits per pixel must be 1, 2, 4 or 8.";
    return false;
  }
  if (bits < image.BitsNeeded()) {
    char text[120];
    std::snprintf(text, sizeof text, "The image uses colours above %d, which don't fit in %d bits per pixel.",
                  int((1 << bits) - 1), int(bits));
    error = text;
    return false;
  }
  const size_t width = size_t(std::max(image.width, 0)), height = size_t(std::max(image.height, 0));
  const size_t rowBytes = (width * size_t(bits) + 7) / 8;
  out.resize(rowBytes * height);
  for (size_t y = 0; y < height; ++y)
    words::PackRow(image.pixels.data() + y * width, width, bits, out.data() + y * rowBytes);
  return true;
}

}  // namespace qrl::exporter
