#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/rgb.h"

// Little-endian primitives shared by every block of the project file and by
// the other binary formats that embed project data.

namespace qrl {

// ---------------------------------------------------------------------------
// Writers: each appends to `out`.

inline void PutU8(std::vector<uint8_t>& out, uint8_t v) { out.push_back(v); }
void PutU16(std::vector<uint8_t>& out, uint16_t v);
void PutU32(std::vector<uint8_t>& out, uint32_t v);
inline void PutS16(std::vector<uint8_t>& out, int16_t v) { PutU16(out, uint16_t(v)); }
inline void PutS32(std::vector<uint8_t>& out, int32_t v) { PutU32(out, uint32_t(v)); }
inline void PutBool(std::vector<uint8_t>& out, bool v) { out.push_back(v ? 1 : 0); }
// Raw bytes, copied as one run.
void PutBytes(std::vector<uint8_t>& out, const void* bytes, size_t n);
void PutBytes(std::vector<uint8_t>& out, std::span<const uint8_t> bytes);
// A u32 byte count and the bytes. Any length up to 4 GiB - 1 is written
// whole (a longer text is cut to that, which no real document reaches).
void PutString(std::vector<uint8_t>& out, std::string_view s);
void PutRgb(std::vector<uint8_t>& out, Rgb c);
// The 32 bits of an IEEE single as a u32.
void PutFloat32(std::vector<uint8_t>& out, float v);
// -1 is stored as 0: the value plus one, cut to 16 bits.
void PutPlusOneU16(std::vector<uint8_t>& out, int value);
// A u16 count and the colours: at most `limit` (and never more than 65535)
// of them, the count cut to match.
void PutRgbList(std::vector<uint8_t>& out, const std::vector<Rgb>& colours, size_t limit = 65535);

// fixed(s, w): the nearest integer to value x s, halves away from zero. A
// product that is not a number, infinite or outside the 32-bit signed range
// gives 0. The field writers below then cut the integer to their width.
int32_t FixedToInt(double value, double scale);
inline void PutFixedU16(std::vector<uint8_t>& out, double v, double scale) {
  PutU16(out, uint16_t(FixedToInt(v, scale)));
}
inline void PutFixedS16(std::vector<uint8_t>& out, double v, double scale) {
  PutU16(out, uint16_t(FixedToInt(v, scale)));
}
inline void PutFixedU32(std::vector<uint8_t>& out, double v, double scale) {
  PutU32(out, uint32_t(FixedToInt(v, scale)));
}
inline void PutFixedS32(std::vector<uint8_t>& out, double v, double scale) {
  PutU32(out, uint32_t(FixedToInt(v, scale)));
}

// ---------------------------------------------------------------------------
// Reader over a whole file held in memory.
//
// A read that finds too few bytes yields 0 (an empty string, a black colour),
// clears `ok` and leaves `pos` where it was; once `ok` is clear every read
// yields 0 without moving. Nothing here throws or allocates more than the
// bytes that are left in `data`.
struct ByteReader {
  std::span<const uint8_t> data;
  size_t pos = 0;
  bool ok = true;

  ByteReader() = default;
  explicit ByteReader(std::span<const uint8_t> bytes) : data(bytes) {}

  // Bytes not yet read (0 once `ok` is clear).
  size_t Left() const { return ok && pos <= data.size() ? data.size() - pos : 0; }

  // True when `count` items of at least `bytesEach` bytes can still follow;
  // otherwise clears `ok`. Call before sizing a container from a count read
  // from the file, so that a hostile count never allocates beyond the file.
  bool Fits(uint64_t count, uint64_t bytesEach);
  // Clears `ok` (for a value the caller finds out of bounds). Returns false.
  bool Fail() { ok = false; return false; }

  uint8_t U8();
  uint16_t U16();
  uint32_t U32();  // two U16 reads, low half first
  int16_t S16() { return int16_t(U16()); }
  int32_t S32() { return int32_t(U32()); }
  bool Bool() { return U8() != 0; }        // true when not zero
  bool Bit0() { return (U8() & 1) != 0; }  // for fields read from bit 0 alone
  // Copies n bytes into `dst`, which must hold n bytes; zero-fills on failure.
  void Bytes(void* dst, size_t n);
  // Resizes `dst` to n bytes and fills it, checking the bytes left first so
  // that a bad n clears `ok` and leaves `dst` empty without allocating.
  void Bytes(std::vector<uint8_t>& dst, size_t n);
  // Replaces `dst` with n little-endian u32 values, in one pass over fresh
  // memory; checks the bytes left first like Bytes.
  void Words(std::vector<uint32_t>& dst, size_t n);
  // u32 count, then the text. The count is bounded by the bytes left, so
  // every string the writer wrote reads back, whatever its length.
  std::string String();
  qrl::Rgb Rgb();
  float Float32();
  // The value stored as value + 1 in a u16 (0 reads as -1).
  int PlusOneU16() { return int(U16()) - 1; }
  // fixed(s, w) read back as integer / s.
  float FixedU16(double scale) { return float(double(U16()) / scale); }
  float FixedS16(double scale) { return float(double(S16()) / scale); }
  float FixedU32(double scale) { return float(double(U32()) / scale); }
  float FixedS32(double scale) { return float(double(S32()) / scale); }

  // A u32 count of a list whose items take at least `bytesEach` bytes each,
  // refused (0 and `ok` cleared) when above `limit` or when that many items
  // cannot fit in the bytes left.
  uint32_t Count(uint32_t limit, uint32_t bytesEach);
  // The same for a u16 or u8 count.
  uint16_t Count16(uint32_t limit, uint32_t bytesEach);
  uint8_t Count8(uint32_t limit, uint32_t bytesEach);
};

// Reads a u16 count and that many colours into `colours` (replacing what it
// held). A count above `limit`, or more colours than the bytes left, clears
// `in.ok` and leaves `colours` empty.
void ReadRgbList(ByteReader& in, std::vector<Rgb>& colours, uint32_t limit = 65535);

}  // namespace qrl
