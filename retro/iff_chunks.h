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
#include "retro/packed_words.h"

namespace qrl::exporter::iff {

// ByteRun1 (PackBits) of one row: `minRun` or more equal bytes (up to 128)
// are a run; a literal runs up to the next run, at most 128 bytes.
void ByteRuns(const std::vector<uint8_t>& row, std::vector<uint8_t>& out, size_t minRun);
// The same for the `count` bytes at `row`.
void ByteRuns(const uint8_t* row, size_t count, std::vector<uint8_t>& out, size_t minRun);
// The same written at `to`, which has room for ByteRunsRoom(count, minRun)
// bytes; returns the end of what was written.
uint8_t* ByteRuns(const uint8_t* row, size_t count, uint8_t* to, size_t minRun);
// The most bytes ByteRuns writes for `count` bytes: a run of two or more
// bytes takes at most as many, a literal one more than it holds; with runs of
// three or more a short literal between two runs is paid for by the run after
// it, so only literals cut at 128 bytes and the last one add a byte.
constexpr size_t ByteRunsRoom(size_t count, size_t minRun) {
  return minRun >= 3 ? count + count / 128 + 1 : 2 * count + 1;
}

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
  for (int32_t x = int32_t(whole * 8); x < width && size_t(x) / 8 < rowBytes; ++x)
    if ((values[x] >> plane) & 1) bits[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
}

// Bits 0 .. planes - 1 (at most 8) of the row's values at once: `planes` rows
// of `rowBytes` bytes one after another in `bits`, plane 0 first, each the
// bytes PlaneRow gives.
inline void PlaneRows(const uint8_t* values, int32_t width, int32_t planes, size_t rowBytes, uint8_t* bits) {
  const size_t w = size_t(std::max(width, 0));
  const size_t groups = std::min((w + 7) / 8, rowBytes), whole = std::min(w / 8, groups);
  const auto put = [bits, planes, rowBytes](size_t i, uint64_t eight) {
    const uint64_t plane = words::PlaneBytes(eight);
    for (int32_t p = 0; p < planes; ++p) bits[size_t(p) * rowBytes + i] = uint8_t(plane >> (8 * p));
  };
  size_t i = 0;
#if defined(__SSE2__)
  // Sixteen pixels at a time: the top plane's bits moved to each byte's top
  // bit and gathered by the byte mask, then each lower plane's by doubling the
  // bytes.
  const __m128i toTop = _mm_cvtsi32_si128(8 - planes);
  const auto load = [values](size_t at) {
    return words::ReverseHalves(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + 8 * at)));
  };
  for (; i + 4 <= whole; i += 4) {
    __m128i left = _mm_sll_epi16(load(i), toTop), right = _mm_sll_epi16(load(i + 2), toTop);
    for (int32_t p = planes - 1; p >= 0; --p) {
      const uint32_t mask = uint32_t(_mm_movemask_epi8(left)) | uint32_t(_mm_movemask_epi8(right)) << 16;
      std::memcpy(bits + size_t(p) * rowBytes + i, &mask, 4);
      left = _mm_add_epi8(left, left);
      right = _mm_add_epi8(right, right);
    }
  }
  for (; i + 2 <= whole; i += 2) {
    const __m128i v = words::ReverseHalves(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + 8 * i)));
    __m128i shifted = _mm_sll_epi16(v, toTop);
    for (int32_t p = planes - 1; p >= 0; --p) {
      const uint16_t mask = uint16_t(_mm_movemask_epi8(shifted));
      std::memcpy(bits + size_t(p) * rowBytes + i, &mask, 2);
      shifted = _mm_add_epi8(shifted, shifted);
    }
  }
#endif
  for (; i < whole; ++i) put(i, words::Load(values + 8 * i));
  if (whole < groups) put(whole, words::LoadPart(values + 8 * whole, w - 8 * whole));
  for (int32_t p = 0; p < planes; ++p)
    std::fill(bits + size_t(p) * rowBytes + groups, bits + size_t(p + 1) * rowBytes, 0);
}

}  // namespace qrl::exporter::iff
