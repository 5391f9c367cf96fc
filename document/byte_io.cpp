#include "document/byte_io.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstring>
#include <iterator>

namespace qrl {

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  out.insert(out.end(), b, b + 4);
}

void PutBytes(std::vector<uint8_t>& out, const void* bytes, size_t n) {
  if (n == 0) return;
  const auto* p = static_cast<const uint8_t*>(bytes);
  out.insert(out.end(), p, p + n);
}

void PutBytes(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void PutString(std::vector<uint8_t>& out, std::string_view s) {
  // The count is 32 bits; a longer text is cut rather than left to misalign
  // everything after it.
  const size_t n = std::min<size_t>(s.size(), 0xffffffffu);
  PutU32(out, uint32_t(n));
  PutBytes(out, s.data(), n);
}

void PutRgb(std::vector<uint8_t>& out, Rgb c) {
  out.push_back(c.r);
  out.push_back(c.g);
  out.push_back(c.b);
}

void PutFloat32(std::vector<uint8_t>& out, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  PutU32(out, bits);
}

void PutPlusOneU16(std::vector<uint8_t>& out, int value) { PutU16(out, uint16_t(value + 1)); }

void PutRgbList(std::vector<uint8_t>& out, const std::vector<Rgb>& colours, size_t limit) {
  const size_t n = std::min<size_t>({colours.size(), limit, 65535});
  PutU16(out, uint16_t(n));
  for (size_t i = 0; i < n; ++i) PutRgb(out, colours[i]);
}

int32_t FixedToInt(double value, double scale) {
  const double x = value * scale;
  if (!std::isfinite(x)) return 0;
  const double r = std::round(x);  // halves away from zero
  if (r < -2147483648.0 || r > 2147483647.0) return 0;
  return int32_t(r);
}

bool ByteReader::Fits(uint64_t count, uint64_t bytesEach) {
  if (!ok) return false;
  const uint64_t left = Left();
  if (bytesEach != 0 && count > left / bytesEach) return Fail();
  return true;
}

uint8_t ByteReader::U8() {
  if (!ok || pos >= data.size()) {
    ok = false;
    return 0;
  }
  return data[pos++];
}

uint16_t ByteReader::U16() {
  if (Left() < 2) {
    ok = false;
    return 0;
  }
  const uint16_t v = uint16_t(data[pos] | data[pos + 1] << 8);
  pos += 2;
  return v;
}

uint32_t ByteReader::U32() {
  const uint32_t lo = U16();
  const uint32_t hi = U16();
  return ok ? lo | hi << 16 : 0;
}

void ByteReader::Bytes(void* dst, size_t n) {
  if (n == 0) return;
  if (!ok || Left() < n) {
    ok = false;
    std::memset(dst, 0, n);
    return;
  }
  std::memcpy(dst, data.data() + pos, n);
  pos += n;
}

void ByteReader::Bytes(std::vector<uint8_t>& dst, size_t n) {
  if (!ok || Left() < n) {
    ok = false;
    dst.clear();
    return;
  }
  dst.assign(data.begin() + ptrdiff_t(pos), data.begin() + ptrdiff_t(pos + n));
  pos += n;
}

namespace {

// Reads 32-bit little-endian values straight out of a byte run, so that a
// vector can be built from them without first being zero-filled. Only the
// operations that vector::assign uses are defined.
class WordIterator {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = uint32_t;
  using difference_type = ptrdiff_t;
  using pointer = const uint32_t*;
  using reference = uint32_t;

  explicit WordIterator(const uint8_t* p) : p_(p) {}
  uint32_t operator*() const {
    return uint32_t(p_[0]) | uint32_t(p_[1]) << 8 | uint32_t(p_[2]) << 16 | uint32_t(p_[3]) << 24;
  }
  uint32_t operator[](ptrdiff_t i) const { return *(*this + i); }
  WordIterator& operator++() { p_ += 4; return *this; }
  WordIterator operator++(int) { WordIterator t = *this; p_ += 4; return t; }
  WordIterator& operator--() { p_ -= 4; return *this; }
  WordIterator operator--(int) { WordIterator t = *this; p_ -= 4; return t; }
  WordIterator& operator+=(ptrdiff_t n) { p_ += 4 * n; return *this; }
  WordIterator& operator-=(ptrdiff_t n) { p_ -= 4 * n; return *this; }
  friend WordIterator operator+(WordIterator a, ptrdiff_t n) { return a += n; }
  friend ptrdiff_t operator-(WordIterator a, WordIterator b) { return (a.p_ - b.p_) / 4; }
  friend bool operator==(WordIterator a, WordIterator b) { return a.p_ == b.p_; }

 private:
  const uint8_t* p_;
};

}  // namespace

void ByteReader::Words(std::vector<uint32_t>& dst, size_t n) {
  if (!ok || Left() / 4 < n) {
    ok = false;
    dst.clear();
    return;
  }
  const uint8_t* p = data.data() + pos;
  dst.assign(WordIterator(p), WordIterator(p + 4 * n));
  pos += 4 * n;
}

std::string ByteReader::String() {
  const uint32_t n = U32();
  if (!ok || Left() < n) {
    ok = false;
    return {};
  }
  std::string s(reinterpret_cast<const char*>(data.data() + pos), n);
  pos += n;
  return s;
}

qrl::Rgb ByteReader::Rgb() {
  qrl::Rgb c;
  c.r = U8();
  c.g = U8();
  c.b = U8();
  if (!ok) return {};
  return c;
}

float ByteReader::Float32() {
  const uint32_t bits = U32();
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

uint32_t ByteReader::Count(uint32_t limit, uint32_t bytesEach) {
  const uint32_t n = U32();
  if (!ok) return 0;
  if (n > limit || !Fits(n, bytesEach)) {
    ok = false;
    return 0;
  }
  return n;
}

uint16_t ByteReader::Count16(uint32_t limit, uint32_t bytesEach) {
  const uint16_t n = U16();
  if (!ok) return 0;
  if (n > limit || !Fits(n, bytesEach)) {
    ok = false;
    return 0;
  }
  return n;
}

uint8_t ByteReader::Count8(uint32_t limit, uint32_t bytesEach) {
  const uint8_t n = U8();
  if (!ok) return 0;
  if (n > limit || !Fits(n, bytesEach)) {
    ok = false;
    return 0;
  }
  return n;
}

void ReadRgbList(ByteReader& in, std::vector<Rgb>& colours, uint32_t limit) {
  colours.clear();
  const uint16_t n = in.Count16(limit, 3);
  if (!in.ok) return;
  colours.resize(n);
  for (auto& c : colours) c = in.Rgb();
  if (!in.ok) colours.clear();
}

}  // namespace qrl
