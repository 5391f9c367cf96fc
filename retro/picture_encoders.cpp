// PackBits, IFF ILBM, the frame sheet and raw packed pixels.
#include "retro/picture_encoders.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "document/document.h"
#include "retro/iff_chunks.h"

namespace qrl::exporter {

namespace iff {

void ByteRuns(const std::vector<uint8_t>& row, std::vector<uint8_t>& out, size_t minRun) {
  const size_t n = row.size();
  // A run begins at p when minRun equal bytes start there.
  const auto runAt = [&row, n, minRun](size_t p) {
    if (p + minRun > n) return false;
    for (size_t k = 1; k < minRun; ++k)
      if (row[p + k] != row[p]) return false;
    return true;
  };
  size_t p = 0;
  while (p < n) {
    size_t run = 1;
    while (p + run < n && run < 128 && row[p + run] == row[p]) ++run;
    if (run >= minRun) {
      out.push_back(uint8_t(int32_t(1) - int32_t(run)));
      out.push_back(row[p]);
      p += run;
      continue;
    }
    const size_t start = p;
    do {
      ++p;
    } while (p < n && p - start < 128 && !runAt(p));
    out.push_back(uint8_t(p - start - 1));
    out.insert(out.end(), row.begin() + long(start), row.begin() + long(p));
  }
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
  int32_t highest = -1;
  for (uint8_t v : image.pixels) highest = std::max<int32_t>(highest, v);
  const size_t colours = std::max(image.palette.size(), size_t(highest + 1));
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
  std::vector<uint8_t> bits;
  for (int32_t y = 0; y < image.height; ++y) {
    const uint8_t* row = image.pixels.data() + size_t(y) * size_t(image.width);
    for (int32_t plane = 0; plane < depth; ++plane) {
      iff::PlaneRow(row, image.width, plane, rowBytes, bits);
      PackBits(bits, out);
    }
  }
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
  const size_t rowBytes = (size_t(std::max(image.width, 0)) * size_t(bits) + 7) / 8;
  out.assign(rowBytes * size_t(std::max(image.height, 0)), 0);
  // A byte at a time: the pixels it holds, the leftmost in the highest bits.
  const size_t width = size_t(std::max(image.width, 0)), perByte = size_t(8 / bits);
  for (size_t y = 0; y < size_t(std::max(image.height, 0)); ++y) {
    const uint8_t* row = image.pixels.data() + y * width;
    uint8_t* to = out.data() + y * rowBytes;
    size_t x = 0;
    for (size_t i = 0; i < rowBytes; ++i) {
      uint32_t byte = 0;
      for (size_t k = 0; k < perByte; ++k, ++x) byte = byte << bits | (x < width ? row[x] : 0u);
      to[i] = uint8_t(byte);
    }
  }
  return true;
}

}  // namespace qrl::exporter
