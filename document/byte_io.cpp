#include "document/byte_io.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstring>
#include <iterator>

#include <atomic>
#include <bit>

#include "base/large_pages.h"
#include "base/worker_pool.h"

namespace qrl {

static_assert(std::endian::native == std::endian::little,
              "runs of 32-bit values are read as little-endian bytes straight into place");

namespace {

// Empties `v` and gives it room for n items of untouched memory.
template <class T>
void Prepare(std::vector<T>& v, size_t n) {
  v.clear();
  ReserveLarge(v, n);
}

// Gives `v` room for at least n items of memory nothing has touched (what it
// held is dropped when it has too little).
template <class T>
void ReserveUntouched(std::vector<T>& v, size_t n) {
  if (v.capacity() >= n) return;
  v = std::vector<T>();
  v.reserve(n);
}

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

ByteSink::ByteSink(std::vector<uint8_t>& buffer, Consumer consumer, size_t chunk)
    : buffer_(&buffer), consumer_(std::move(consumer)), chunk_(std::max<size_t>(chunk, 1)) {
  buffer.clear();
  buffer.reserve(chunk_);
}

void ByteSink::Drain() {
  const size_t n = buffer_->size();
  if (n == 0) return;
  if (!failed_ && consumer_ && !consumer_(buffer_->data(), n)) failed_ = true;
  handed_ += n;
  buffer_->clear();
}

void ByteSink::Spill(const void* bytes, size_t n) {
  Drain();
  if (n >= chunk_) {
    if (!failed_ && consumer_ && !consumer_(static_cast<const uint8_t*>(bytes), n)) failed_ = true;
    handed_ += n;
    return;
  }
  const auto* p = static_cast<const uint8_t*>(bytes);
  buffer_->insert(buffer_->end(), p, p + n);
}

void ByteSink::Fill(size_t n, uint8_t v) {
  while (n > 0) {
    const size_t room = chunk_ - buffer_->size();
    const size_t take = std::min(n, room);
    buffer_->insert(buffer_->end(), take, v);
    n -= take;
    if (buffer_->size() >= chunk_) Drain();
  }
}

bool ByteSink::Finish() {
  if (consumer_) Drain();
  return !failed_;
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

size_t ByteReader::InView(size_t n) const {
  if (pos < viewStart_ || pos - viewStart_ >= view_.size()) return 0;
  return std::min(n, view_.size() - (pos - viewStart_));
}

bool ByteReader::Load(size_t n) {
  if (!ok || Left() < n || !source_ || n > windowSize_) return Fail();
  // The window starts at `pos` and holds as much of the file as it can.
  const size_t length = std::min(windowSize_, size_ - pos);
  if (window_->size() < length) {
    // Never more than the file holds, and grown at most once to its largest.
    window_->clear();
    window_->resize(length);
  }
  if (!source_->ReadAt(pos, window_->data(), length)) {
    sourceFailed_ = true;
    view_ = {};
    return Fail();
  }
  view_ = std::span<const uint8_t>(window_->data(), length);
  viewStart_ = pos;
  return true;
}

bool ByteReader::CopyOut(uint8_t* dst, size_t n) {
  const size_t seen = InView(n);
  if (seen > 0) std::memcpy(dst, view_.data() + (pos - viewStart_), seen);
  pos += seen;
  dst += seen;
  n -= seen;
  if (n == 0) return true;
  // The rest: a long run straight from the source, a short one through the
  // window.
  if (n >= windowSize_ / 2) {
    if (!source_ || !source_->ReadAt(pos, dst, n)) {
      sourceFailed_ = source_ != nullptr;
      return Fail();
    }
    pos += n;
    return true;
  }
  if (!Load(n)) return false;
  std::memcpy(dst, view_.data(), n);
  pos += n;
  return true;
}

namespace {

// Appends n items stored little-endian at `p`.
void AppendItems(std::vector<uint8_t>& dst, const uint8_t* p, size_t n) { dst.insert(dst.end(), p, p + n); }
void AppendItems(std::vector<uint32_t>& dst, const uint8_t* p, size_t n) {
  dst.insert(dst.end(), WordIterator(p), WordIterator(p + 4 * n));
}

}  // namespace

template <class T>
void ByteReader::ReadRun(std::vector<T>& dst, size_t n) {
  Prepare(dst, n);
  // A window at a time: the source's bytes land in the window, which stays
  // in the cache, and are copied once into the vector's untouched memory.
  while (dst.size() < n) {
    const size_t want = (n - dst.size()) * sizeof(T);
    if (InView(want) < sizeof(T) && !Load(std::min(want, windowSize_))) {
      dst.clear();
      return;
    }
    const size_t items = InView(want) / sizeof(T);
    if (items == 0) {  // a window narrower than one item
      uint8_t item[sizeof(T)];
      if (!CopyOut(item, sizeof(T))) {
        dst.clear();
        return;
      }
      AppendItems(dst, item, 1);
      continue;
    }
    AppendItems(dst, view_.data() + (pos - viewStart_), items);
    pos += items * sizeof(T);
  }
}

template <class T>
bool ByteReader::Deferred(std::vector<T>& dst, size_t n) {
  if (!deferring_ || n == 0 || n * sizeof(T) < parallelRunBytes) return false;
  dst.clear();
  PendingRun run;
  if constexpr (sizeof(T) == 1)
    run.bytes = &dst;
  else
    run.words = &dst;
  run.at = pos;
  run.count = n;
  pending_.push_back(run);
  pos += n * sizeof(T);
  return true;
}

void ByteReader::DeferRuns() {
  if (deferring_) return;
  deferring_ = true;
  pending_.clear();
  // Between the planes only small fields are read: a short window keeps each
  // of those reads from copying the start of the plane that follows.
  readingWindow_ = windowSize_;
  if (source_) windowSize_ = std::min<size_t>(windowSize_, size_t(64) << 10);
}

namespace {

// Where a share of a plane's bytes goes and where in the file they are.
struct PlanePiece {
  uint8_t* dst;
  size_t at;
  size_t n;
};

// Shares end on these boundaries of memory, which are whole large pages.
constexpr uintptr_t kPieceBytes = uintptr_t(4) << 20;

// Calls work(i) for every i below n, each thread of the pool taking the next
// index as it finishes one, so that no thread is left with a long tail.
void ForEachShared(size_t n, const std::function<void(size_t)>& work) {
  std::atomic<size_t> next{0};
  const int threads = int(std::min<size_t>(n, size_t(WorkerPool::ThreadCount())));
  ParallelFor(threads, 1, [&](int, int) {
    for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < n;) work(i);
  });
}

}  // namespace

bool ByteReader::ReadDeferred() {
  if (!deferring_) return ok;
  deferring_ = false;
  windowSize_ = readingWindow_;
  std::vector<PendingRun> runs = std::move(pending_);
  pending_.clear();
  auto dropAll = [&runs] {
    for (const PendingRun& r : runs) {
      if (r.bytes) r.bytes->clear();
      if (r.words) r.words->clear();
    }
  };
  if (!ok) {
    dropAll();
    return false;
  }
  if (runs.empty()) return true;

  // Room for every plane, in memory nothing has touched yet (asked for by
  // many threads, since each block's first pages are filled as it is made).
  // Large pages are not asked for here: where the machine's free memory is
  // scattered (a page cache holding most of it), the kernel stops each
  // fault of a large page to gather one, which costs more than the small
  // pages' faults do spread over the workers. (Where the system gives large
  // pages unasked, it gives them without that wait.)
  ForEachShared(runs.size(), [&](size_t i) {
    const PendingRun& r = runs[i];
    if (r.bytes) ReserveUntouched(*r.bytes, r.count);
    if (r.words) ReserveUntouched(*r.words, r.count);
  });
  // The planes cut into shares.
  std::vector<PlanePiece> pieces;
  for (const PendingRun& r : runs) {
    auto* data = r.bytes ? r.bytes->data() : reinterpret_cast<uint8_t*>(r.words->data());
    const size_t bytes = r.bytes ? r.count : r.count * 4;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(data), end = begin + bytes;
    for (uintptr_t a = begin; a < end;) {
      const uintptr_t b = std::min(end, (a & ~(kPieceBytes - 1)) + kPieceBytes);
      pieces.push_back({reinterpret_cast<uint8_t*>(a), r.at + (a - begin), size_t(b - a)});
      a = b;
    }
  }
  // Every thread copies shares straight into the planes' room beyond their
  // (empty) ends, so that the new pages fault in, and the kernel clears them,
  // on many threads at once and only once.
  std::atomic<bool> failed{false};
  ForEachShared(pieces.size(), [&](size_t i) {
    const PlanePiece& p = pieces[i];
    if (failed.load(std::memory_order_relaxed)) return;
    if (source_) {
      if (!source_->ReadAt(p.at, p.dst, p.n)) failed.store(true, std::memory_order_relaxed);
    } else {
      // Held in memory: the view is the whole file.
      std::memcpy(p.dst, view_.data() + (p.at - viewStart_), p.n);
    }
  });
  if (!failed.load()) {
    // Each plane then takes the items as they lie: a copy onto the same
    // memory, which keeps every byte and which the C library skips.
    for (const PendingRun& r : runs) {
      if (r.bytes) r.bytes->insert(r.bytes->end(), r.bytes->data(), r.bytes->data() + r.count);
      if (r.words) r.words->insert(r.words->end(), r.words->data(), r.words->data() + r.count);
    }
  }
  if (failed.load()) {
    sourceFailed_ = true;
    ok = false;
    dropAll();
    return false;
  }
  return true;
}

uint32_t ByteReader::U32() {
  const uint32_t lo = U16();
  const uint32_t hi = U16();
  return ok ? lo | hi << 16 : 0;
}

void ByteReader::Bytes(void* dst, size_t n) {
  if (n == 0) return;
  if (!ok || Left() < n || !CopyOut(static_cast<uint8_t*>(dst), n)) {
    ok = false;
    std::memset(dst, 0, n);
  }
}

void ByteReader::Bytes(std::vector<uint8_t>& dst, size_t n) {
  if (!ok || Left() < n) {
    ok = false;
    dst.clear();
    return;
  }
  if (Deferred(dst, n)) return;
  if (InView(n) == n) {
    const uint8_t* p = view_.data() + (pos - viewStart_);
    dst.assign(p, p + n);
    pos += n;
    return;
  }
  ReadRun(dst, n);
}

void ByteReader::Words(std::vector<uint32_t>& dst, size_t n) {
  if (!ok || Left() / 4 < n) {
    ok = false;
    dst.clear();
    return;
  }
  if (Deferred(dst, n)) return;
  if (InView(4 * n) == 4 * n) {
    const uint8_t* p = view_.data() + (pos - viewStart_);
    dst.assign(WordIterator(p), WordIterator(p + 4 * n));
    pos += 4 * n;
    return;
  }
  ReadRun(dst, n);
}

std::string ByteReader::String() {
  const uint32_t n = U32();
  if (!ok || Left() < n) {
    ok = false;
    return {};
  }
  std::string s(n, '\0');
  if (n > 0 && !CopyOut(reinterpret_cast<uint8_t*>(s.data()), n)) return {};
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
