/*
 * Encodes an RGBA picture as HAM and lays it out as a complete IFF file in memory. EncodeHam turns
 * the pixels into one value a pixel and settles the base colours in `base`, which the colour map
 * then stores, so encoding comes before any chunk. Each row of values is split into bitplanes and
 * each plane row is packed by itself.
 */
#include "retro/ham_ilbm.h"

#include <algorithm>

#include "retro/iff_chunks.h"

namespace qrl::exporter {

void WriteBigEndian32(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(uint8_t(value >> shift));
}

bool WriteHamIlbm(const std::vector<uint8_t>& rgba, int32_t width, int32_t height, bool ham8, int32_t aspectX,
                  int32_t aspectY, std::vector<uint8_t>& out, std::string& error, std::vector<Rgb>& base,
                  const HamOptions& options) {
  // EndForm fills in the size at byte 4, so the form has to start at byte 0; a refused picture
  // also leaves `out` empty.
  out.clear();
  const std::vector<uint8_t> values =
      width < 1 || height < 1 || width > 4096 || height > 4096
          ? std::vector<uint8_t>()
          : EncodeHam(rgba, width, height, ham8, base, options);
  if (values.empty()) {
    error = "The picture is empty or too large for HAM.";
    return false;
  }
  const int32_t planes = ham8 ? 8 : 6;
  const size_t baseCount = ham8 ? 64 : 16;
  aspectX = std::clamp(aspectX, 1, 255);
  aspectY = std::clamp(aspectY, 1, 255);

  iff::BeginForm(out, "ILBM");
  size_t chunk = iff::BeginChunk(out, "BMHD");
  iff::Put16(out, uint32_t(width));
  iff::Put16(out, uint32_t(height));
  iff::Put16(out, 0);
  iff::Put16(out, 0);
  out.push_back(uint8_t(planes));
  out.push_back(0);  // no masking
  out.push_back(1);  // ByteRun1
  out.push_back(0);
  iff::Put16(out, 0);
  out.push_back(uint8_t(aspectX));
  out.push_back(uint8_t(aspectY));
  iff::Put16(out, uint32_t(width));
  iff::Put16(out, uint32_t(height));
  iff::EndChunk(out, chunk);

  chunk = iff::BeginChunk(out, "CMAP");
  for (size_t i = 0; i < baseCount; ++i) {
    // A short base is filled up with Rgb{}, so the map has 16 or 64 entries.
    const Rgb c = i < base.size() ? base[i] : Rgb{};
    out.insert(out.end(), {c.r, c.g, c.b});
  }
  iff::EndChunk(out, chunk);

  uint32_t mode = 0x800;  // HAM
  // Only these exact ratios set a bit: 2:4 isn't reduced to 1:2.
  if (aspectX == 1 && aspectY == 2)
    mode |= 0x8000;
  else if (aspectX == 2 && aspectY == 1)
    mode |= 0x4;
  chunk = iff::BeginChunk(out, "CAMG");
  WriteBigEndian32(out, mode);
  iff::EndChunk(out, chunk);

  chunk = iff::BeginChunk(out, "BODY");
  // Rows are padded to whole 16-bit words: 45 pixels take 3 words, 6 bytes.
  const size_t rowBytes = 2 * ((size_t(width) + 15) / 16);
  std::vector<uint8_t> bits;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = values.data() + size_t(y) * size_t(width);
    for (int32_t plane = 0; plane < planes; ++plane) {
      iff::PlaneRow(row, width, plane, rowBytes, bits);
      iff::ByteRuns(bits, out, 2);  // two equal bytes are already a run
    }
  }
  iff::EndChunk(out, chunk);
  iff::EndForm(out);
  return true;
}

}  // namespace qrl::exporter
