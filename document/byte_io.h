#pragma once
#include <algorithm>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/rgb.h"

// Little-endian primitives shared by every block of the project file and by
// the other binary formats that embed project data.

namespace qrl {

// ---------------------------------------------------------------------------
// Where the writers put their bytes.
//
// In memory, every byte goes into one vector that grows to hold the whole
// file. Streamed, the bytes gather in a buffer of `chunk` bytes that is handed
// to a consumer (a file being written) each time it fills, and a run of at
// least `chunk` bytes (a layer's plane) is handed over straight from the
// caller's memory, without being copied. Both give the same bytes in the same
// order. Once the consumer fails, the rest is dropped and Finish says so.
class ByteSink {
 public:
  // Takes the bytes of one run; false when they could not be kept.
  using Consumer = std::function<bool(const uint8_t* data, size_t size)>;

  // Appends everything to `whole`.
  explicit ByteSink(std::vector<uint8_t>& whole) : buffer_(&whole) {}
  // Gathers runs in `buffer` (emptied first; its memory is reused) and hands
  // them to `consumer`.
  ByteSink(std::vector<uint8_t>& buffer, Consumer consumer, size_t chunk);
  ByteSink(const ByteSink&) = delete;
  ByteSink& operator=(const ByteSink&) = delete;

  void push_back(uint8_t v) {
    buffer_->push_back(v);
    if (buffer_->size() >= chunk_) Drain();
  }
  void Append(const void* bytes, size_t n) {
    if (n < chunk_ - buffer_->size()) {
      const auto* p = static_cast<const uint8_t*>(bytes);
      buffer_->insert(buffer_->end(), p, p + n);
    } else {
      Spill(bytes, n);
    }
  }
  // n copies of `v`.
  void Fill(size_t n, uint8_t v);
  // Hands over what is still buffered. False when the consumer failed at any
  // point (always true in memory).
  bool Finish();
  // Bytes put so far.
  uint64_t Size() const { return handed_ + buffer_->size(); }

 private:
  // Hands the buffer over and empties it (drops it after a failure).
  void Drain();
  // An Append that fills the buffer: what is buffered goes first, then a
  // long run straight from `bytes`, or a short one into the emptied buffer.
  void Spill(const void* bytes, size_t n);

  std::vector<uint8_t>* buffer_;
  Consumer consumer_;
  size_t chunk_ = SIZE_MAX;
  uint64_t handed_ = 0;  // bytes given to the consumer (or dropped after a failure)
  bool failed_ = false;
};

// Writers: each appends to `out`, a byte vector or a ByteSink.
template <class Out>
concept ByteOutput = std::same_as<Out, std::vector<uint8_t>> || std::same_as<Out, ByteSink>;

namespace detail {
inline void Append(std::vector<uint8_t>& out, const void* bytes, size_t n) {
  if (n == 0) return;
  const auto* p = static_cast<const uint8_t*>(bytes);
  out.insert(out.end(), p, p + n);
}
inline void Append(ByteSink& out, const void* bytes, size_t n) { out.Append(bytes, n); }
}  // namespace detail

template <ByteOutput Out>
void PutU8(Out& out, uint8_t v) { out.push_back(v); }
template <ByteOutput Out>
void PutU16(Out& out, uint16_t v) {
  const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  detail::Append(out, b, 2);
}
template <ByteOutput Out>
void PutU32(Out& out, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  detail::Append(out, b, 4);
}
template <ByteOutput Out>
void PutS16(Out& out, int16_t v) { PutU16(out, uint16_t(v)); }
template <ByteOutput Out>
void PutS32(Out& out, int32_t v) { PutU32(out, uint32_t(v)); }
template <ByteOutput Out>
void PutBool(Out& out, bool v) { out.push_back(v ? 1 : 0); }
// A number held to the range of a u8 or u16 field (below 0 gives 0, above
// the top the top).
inline uint8_t ClampU8(int64_t v) { return uint8_t(std::clamp<int64_t>(v, 0, 255)); }
inline uint16_t ClampU16(int64_t v) { return uint16_t(std::clamp<int64_t>(v, 0, 65535)); }
// Raw bytes, copied as one run.
template <ByteOutput Out>
void PutBytes(Out& out, const void* bytes, size_t n) { detail::Append(out, bytes, n); }
template <ByteOutput Out>
void PutBytes(Out& out, std::span<const uint8_t> bytes) { detail::Append(out, bytes.data(), bytes.size()); }
// A u32 byte count and the bytes. Any length up to 4 GiB - 1 is written
// whole (a longer text is cut to that, which no real document reaches).
template <ByteOutput Out>
void PutString(Out& out, std::string_view s) {
  // The count is 32 bits; a longer text is cut rather than left to misalign
  // everything after it.
  const size_t n = std::min<size_t>(s.size(), 0xffffffffu);
  PutU32(out, uint32_t(n));
  detail::Append(out, s.data(), n);
}
template <ByteOutput Out>
void PutRgb(Out& out, Rgb c) {
  const uint8_t b[3] = {c.r, c.g, c.b};
  detail::Append(out, b, 3);
}
// The 32 bits of an IEEE single as a u32.
template <ByteOutput Out>
void PutFloat32(Out& out, float v) { PutU32(out, std::bit_cast<uint32_t>(v)); }
// -1 is stored as 0: the value plus one, cut to 16 bits.
template <ByteOutput Out>
void PutPlusOneU16(Out& out, int value) { PutU16(out, uint16_t(value + 1)); }
// A u16 count and the colours: at most `limit` (and never more than 65535)
// of them, the count cut to match.
template <ByteOutput Out>
void PutRgbList(Out& out, const std::vector<Rgb>& colours, size_t limit = 65535) {
  const size_t n = std::min<size_t>({colours.size(), limit, 65535});
  PutU16(out, uint16_t(n));
  for (size_t i = 0; i < n; ++i) PutRgb(out, colours[i]);
}

// fixed(s, w): the nearest integer to value x s, halves away from zero. A
// product that is not a number, infinite or outside the 32-bit signed range
// gives 0. The field writers below then cut the integer to their width.
int32_t FixedToInt(double value, double scale);
template <ByteOutput Out>
void PutFixedU16(Out& out, double v, double scale) { PutU16(out, uint16_t(FixedToInt(v, scale))); }
template <ByteOutput Out>
void PutFixedS16(Out& out, double v, double scale) { PutU16(out, uint16_t(FixedToInt(v, scale))); }
template <ByteOutput Out>
void PutFixedU32(Out& out, double v, double scale) { PutU32(out, uint32_t(FixedToInt(v, scale))); }
template <ByteOutput Out>
void PutFixedS32(Out& out, double v, double scale) { PutU32(out, uint32_t(FixedToInt(v, scale))); }

// ---------------------------------------------------------------------------
// Where a ByteReader's bytes come from when the file is not held in memory.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Copies the n bytes at `offset` into `dst`; false when they cannot all be
  // read (an error of the disk, or a file cut short while it is read).
  // Called from several threads at once while a reader fills its deferred
  // runs (see ByteReader::DeferRuns), as pread may be.
  virtual bool ReadAt(uint64_t offset, void* dst, size_t n) = 0;
};

// Reader over a file: either all its bytes held in memory, or a ByteSource
// read a window at a time, with runs of pixels read straight into the
// vectors that keep them.
//
// A read that finds too few bytes yields 0 (an empty string, a black colour),
// clears `ok` and leaves `pos` where it was; once `ok` is clear every read
// yields 0 without moving. Nothing here throws or allocates more than the
// bytes that are left in the file (the window itself is never larger than
// the file).
struct ByteReader {
  // Largest window read from a source at once.
  static constexpr size_t kWindow = size_t(1) << 20;

  size_t pos = 0;  // next byte of the file to read
  bool ok = true;

  ByteReader() = default;
  explicit ByteReader(std::span<const uint8_t> bytes) : view_(bytes), size_(bytes.size()) {}
  // Reads the first `size` bytes of `source`, through `window` (whose memory
  // is reused: it grows to at most `windowSize` bytes, at least 2, and never
  // past `size`).
  ByteReader(ByteSource& source, uint64_t size, std::vector<uint8_t>& window,
             size_t windowSize = kWindow)
      : size_(size_t(size)), source_(&source), window_(&window),
        windowSize_(std::max<size_t>(windowSize, 2)) {}

  // The file's size.
  size_t Size() const { return size_; }
  // Bytes not yet read (0 once `ok` is clear).
  size_t Left() const { return ok && pos <= size_ ? size_ - pos : 0; }
  // True when the source failed to give bytes the file should hold: the read
  // ended for that, not for damage.
  bool SourceFailed() const { return sourceFailed_; }

  // True when `count` items of at least `bytesEach` bytes can still follow;
  // otherwise clears `ok`. Call before sizing a container from a count read
  // from the file, so that a hostile count never allocates beyond the file.
  bool Fits(uint64_t count, uint64_t bytesEach);
  // Clears `ok` (for a value the caller finds out of bounds). Returns false.
  bool Fail() { ok = false; return false; }

  uint8_t U8() {
    if (!Have(1)) return 0;
    return view_[pos++ - viewStart_];
  }
  uint16_t U16() {
    if (!Have(2)) return 0;
    const uint8_t* p = view_.data() + (pos - viewStart_);
    pos += 2;
    return uint16_t(p[0] | p[1] << 8);
  }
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

  // Runs of planes read together on the worker pool. Between DeferRuns and
  // ReadDeferred, a Bytes or Words run into a vector of at least
  // `parallelRunBytes` bytes is checked against the bytes left as always
  // (a run the file cannot hold clears `ok` there), then only noted: the
  // vector is emptied and the reader moves past the run. ReadDeferred sizes
  // every noted vector and fills it from the file, the pages of each plane
  // faulted in and its bytes copied by many threads at once. The vectors must
  // stay where they are (not be moved or destroyed) until then.
  void DeferRuns();
  // Fills the runs noted since DeferRuns and reads runs at once again. False,
  // with `ok` cleared and every noted vector left empty, when `ok` was already
  // clear or the source failed to give a run's bytes (SourceFailed is then
  // true, as after any failed read).
  bool ReadDeferred();
  // Runs below this many bytes are read at once even while deferring.
  static constexpr size_t kParallelRun = size_t(256) << 10;
  size_t parallelRunBytes = kParallelRun;

  // A u32 count of a list whose items take at least `bytesEach` bytes each,
  // refused (0 and `ok` cleared) when above `limit` or when that many items
  // cannot fit in the bytes left.
  uint32_t Count(uint32_t limit, uint32_t bytesEach);
  // The same for a u16 or u8 count.
  uint16_t Count16(uint32_t limit, uint32_t bytesEach);
  uint8_t Count8(uint32_t limit, uint32_t bytesEach);

 private:
  // True when the n bytes at `pos` are in view (n at most 2); reads the
  // window from the source when they are not. False, with `ok` cleared, when
  // the file does not hold them or the source fails.
  bool Have(size_t n) {
    if (ok && pos >= viewStart_ && n <= view_.size() && pos - viewStart_ <= view_.size() - n) return true;
    return Load(n);
  }
  bool Load(size_t n);
  // Copies the n bytes at `pos` into `dst` and moves past them, reading the
  // ones not in view straight from the source. The caller has checked that
  // the file holds them.
  bool CopyOut(uint8_t* dst, size_t n);
  // Reads n items that are not all in view into `dst` (replacing what it
  // held), which takes untouched memory sized once. The caller has checked
  // that the file holds them.
  template <class T>
  void ReadRun(std::vector<T>& dst, size_t n);
  // Bytes of the file in view from `pos` on (at most `n`).
  size_t InView(size_t n) const;

  // Notes a run of n items at `pos` for ReadDeferred when deferring and the
  // run is long enough; the caller has checked that the file holds it.
  template <class T>
  bool Deferred(std::vector<T>& dst, size_t n);

  // A run noted for ReadDeferred: one of the two vectors, `count` items from
  // byte `at` of the file.
  struct PendingRun {
    std::vector<uint8_t>* bytes = nullptr;
    std::vector<uint32_t>* words = nullptr;
    size_t at = 0;
    size_t count = 0;
  };
  std::vector<PendingRun> pending_;
  bool deferring_ = false;
  size_t readingWindow_ = 0;  // windowSize_ outside DeferRuns

  std::span<const uint8_t> view_;  // the file's bytes from viewStart_ on
  size_t viewStart_ = 0;
  size_t size_ = 0;
  ByteSource* source_ = nullptr;
  std::vector<uint8_t>* window_ = nullptr;
  size_t windowSize_ = kWindow;
  bool sourceFailed_ = false;
};

// Reads a u16 count and that many colours into `colours` (replacing what it
// held). A count above `limit`, or more colours than the bytes left, clears
// `in.ok` and leaves `colours` empty.
void ReadRgbList(ByteReader& in, std::vector<Rgb>& colours, uint32_t limit = 65535);

}  // namespace qrl
