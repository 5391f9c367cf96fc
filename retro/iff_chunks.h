#pragma once
// The pieces of an IFF file that the ILBM writers share: big-endian numbers,
// chunks padded to an even length, and one bitplane of a row of colour
// numbers.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "retro/ham_ilbm.h"

namespace qrl::exporter::iff {

// ByteRun1 (PackBits) of one row: `minRun` or more equal bytes (up to 128)
// are a run; a literal runs up to the next run, at most 128 bytes.
void ByteRuns(const std::vector<uint8_t>& row, std::vector<uint8_t>& out, size_t minRun);

inline void Put16(std::vector<uint8_t>& bytes, uint32_t value) {
  bytes.push_back(uint8_t(value >> 8));
  bytes.push_back(uint8_t(value));
}

inline void PutId(std::vector<uint8_t>& bytes, const char* id) { bytes.insert(bytes.end(), id, id + 4); }

// Writes the identifier and a length to fill in; returns where the data starts.
inline size_t BeginChunk(std::vector<uint8_t>& bytes, const char* id) {
  PutId(bytes, id);
  WriteBigEndian32(bytes, 0);
  return bytes.size();
}

// Fills in the length of the chunk whose data starts at `start` and pads it
// to an even length.
inline void EndChunk(std::vector<uint8_t>& bytes, size_t start) {
  const uint32_t length = uint32_t(bytes.size() - start);
  for (int i = 0; i < 4; ++i) bytes[start - 4 + size_t(i)] = uint8_t(length >> (24 - 8 * i));
  if (length % 2) bytes.push_back(0);
}

// "FORM" with its size still to fill in, and the form type.
inline void BeginForm(std::vector<uint8_t>& bytes, const char* type) {
  PutId(bytes, "FORM");
  WriteBigEndian32(bytes, 0);
  PutId(bytes, type);
}

// The FORM size: the file's length less the eight bytes of "FORM" and itself.
inline void EndForm(std::vector<uint8_t>& bytes) {
  const uint32_t size = uint32_t(bytes.size() - 8);
  for (int i = 0; i < 4; ++i) bytes[4 + size_t(i)] = uint8_t(size >> (24 - 8 * i));
}

// Bit `plane` of each of the row's `width` values, leftmost in bit 7 of the
// first byte, into `rowBytes` bytes (unused bits 0).
inline void PlaneRow(const uint8_t* values, int32_t width, int32_t plane, size_t rowBytes,
                     std::vector<uint8_t>& bits) {
  bits.assign(rowBytes, 0);
  const size_t whole = size_t(std::max(width, 0)) / 8;
  // Eight pixels at a time: their bits of the plane, one a byte (pixel k in
  // bit 8k), gathered into the top byte by one multiplication, pixel 0 in
  // bit 7 of it.
  for (size_t i = 0; i < whole && i < rowBytes; ++i) {
    const uint8_t* v = values + 8 * i;
    uint64_t eight = 0;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&eight, v, 8);
    } else {
      for (int k = 0; k < 8; ++k) eight |= uint64_t(v[k]) << (8 * k);
    }
    bits[i] = uint8_t((((eight >> plane) & 0x0101010101010101ull) * 0x8040201008040201ull) >> 56);
  }
  for (int32_t x = int32_t(whole * 8); x < width; ++x)
    if ((values[x] >> plane) & 1) bits[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
}

}  // namespace qrl::exporter::iff
