#include "retro/kosinski.h"

#include <algorithm>
#include <limits>

namespace qrl::codec {
namespace kosinski_detail {

constexpr int32_t kLongestMatch = 256;
constexpr int32_t kFarthest = 8192;
constexpr int32_t kNearest = 256;  // the farthest an inline copy reaches
constexpr int32_t kInlineLongest = 5;
constexpr int32_t kCandidates = 4096;
constexpr int32_t kNone = -1;

// Bits of each token in the parse.
constexpr uint32_t kLiteralBits = 9;
constexpr uint32_t kInlineBits = 12;
constexpr uint32_t kShortFullBits = 18;  // a full copy of 3 to 9 bytes
constexpr uint32_t kLongFullBits = 26;   // 10 bytes or more
constexpr int32_t kShortFullLongest = 9;

// Writes descriptor bits and data bytes. The descriptor's place is kept as an
// offset, so the vector may grow and move under it.
class DescriptorWriter {
 public:
  explicit DescriptorWriter(std::vector<uint8_t>& out) : out_(out) { Open(); }

  // Places one bit; after the 16th the word is stored and a new one opened at
  // once, ahead of the data bytes of the token in hand.
  void Bit(uint32_t bit) {
    word_ |= (bit & 1u) << used_;
    if (++used_ == 16) {
      Store();
      Open();
    }
  }
  void Byte(uint32_t b) { out_.push_back(uint8_t(b)); }
  void Store() {
    out_[place_] = uint8_t(word_ & 0xFF);
    out_[place_ + 1] = uint8_t(word_ >> 8);
  }

 private:
  void Open() {
    place_ = out_.size();
    out_.push_back(0);
    out_.push_back(0);
    word_ = 0;
    used_ = 0;
  }

  std::vector<uint8_t>& out_;
  size_t place_ = 0;
  uint32_t word_ = 0;
  uint32_t used_ = 0;
};

// Reads descriptor bits and data bytes. A read past the end gives 0 and marks
// the stream bad.
class DescriptorReader {
 public:
  DescriptorReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool Start() {
    if (size_ < 2) {
      pos_ = size_;
      return false;
    }
    Load();
    return true;
  }
  uint32_t Bit() {
    const uint32_t bit = word_ & 1u;
    word_ >>= 1;
    if (++used_ == 16) Load();
    return bit;
  }
  uint32_t Byte() {
    if (pos_ >= size_) {
      bad_ = true;
      return 0;
    }
    return data_[pos_++];
  }
  bool bad() const { return bad_; }
  size_t position() const { return pos_; }

 private:
  void Load() {
    const uint32_t lo = Byte();
    const uint32_t hi = Byte();
    word_ = lo | hi << 8;
    used_ = 0;
  }

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  uint32_t word_ = 0;
  uint32_t used_ = 0;
  bool bad_ = false;
};

// One step of the parse: how a position was reached.
struct KosinskiStep {
  int32_t length = 0;  // 1 for a literal
  int32_t distance = 0;
};

void WriteCopy(DescriptorWriter& w, int32_t length, int32_t distance) {
  if (length <= kInlineLongest && distance <= kNearest) {
    w.Bit(0);
    w.Bit(0);
    w.Bit(uint32_t(length - 2) >> 1);
    w.Bit(uint32_t(length - 2));
    w.Byte(uint32_t(256 - distance) & 0xFF);
    return;
  }
  const uint32_t v = uint32_t(kFarthest - distance);
  w.Bit(0);
  w.Bit(1);
  w.Byte(v & 0xFF);
  if (length <= kShortFullLongest) {
    w.Byte(((v >> 5) & 0xF8) | uint32_t(length - 2));
  } else {
    w.Byte((v >> 5) & 0xF8);
    w.Byte(uint32_t(length - 1));
  }
}

}  // namespace kosinski_detail

using namespace kosinski_detail;

std::vector<KosinskiMatch> KosinskiFindMatches(const uint8_t* data, size_t size) {
  std::vector<KosinskiMatch> matches(size);
  if (size < 2) return matches;
  std::vector<int32_t> head(65536, kNone);
  std::vector<int32_t> link(size, kNone);
  // Runs of one byte value: how many equal bytes start at each place, and
  // where the run holding it starts. In a run the chain of the pair (b, b)
  // steps back one place at a time, and a match's length follows from the two
  // runs' lengths, so candidates that change nothing are passed over together.
  std::vector<int32_t> run(size, 1);
  std::vector<int32_t> runStart(size, 0);
  for (size_t i = size - 1; i-- > 0;)
    if (data[i] == data[i + 1]) run[i] = run[i + 1] + 1;
  for (size_t i = 1; i < size; ++i) runStart[i] = data[i] == data[i - 1] ? runStart[i - 1] : int32_t(i);

  for (size_t j = 0; j + 1 < size; ++j) {
    const uint32_t key = uint32_t(data[j]) << 8 | data[j + 1];
    const int32_t limit = int32_t(std::min<size_t>(size - j, kLongestMatch));
    const bool inRun = data[j] == data[j + 1];
    const int32_t rj = run[j];
    KosinskiMatch& m = matches[j];
    int32_t visited = 0;
    int32_t i = head[key];
    while (i != kNone && visited < kCandidates) {
      const int32_t distance = int32_t(j) - i;
      if (distance > kFarthest) break;
      const int32_t ri = run[size_t(i)];
      if (inRun && ri != rj) {
        // The candidate lies in a run of the same byte: the match ends where
        // the shorter run does.
        const int32_t length = std::min({ri, rj, limit});
        if (length <= m.length && (distance > kNearest || length <= m.nearLength)) {
          // Nothing changes here, nor at the places before it in its run up to
          // the first that could be longer (a longer run still shorter than
          // ours) or as long as ours; past our run's length every one is the
          // same.
          int32_t k = i - runStart[size_t(i)] + 1;
          if (ri < rj) {
            int32_t next = rj - ri;
            if (m.length < limit) next = std::min(next, m.length + 1 - ri);
            const int32_t nearNext = m.nearLength + 1 - ri;
            if (distance <= kNearest && m.nearLength < limit && distance + nearNext <= kNearest)
              next = std::min(next, nearNext);
            k = std::min(k, next);
          }
          const int32_t last = distance + k - 1;
          if (visited + k >= kCandidates || last > kFarthest ||
              (m.length == limit && (m.nearLength >= kInlineLongest || last > kNearest)))
            break;
          visited += k;
          i = link[size_t(i - k + 1)];
          continue;
        }
      }
      const uint8_t* a = data + i;
      const uint8_t* b = data + j;
      // A candidate that differs at the byte just past a record's length
      // cannot beat that record; one that can beat neither is not measured.
      const bool longer = m.length < 2 || (m.length < limit && a[m.length] == b[m.length]);
      const bool nearer = distance <= kNearest &&
                          (m.nearLength < 2 || (m.nearLength < limit && a[m.nearLength] == b[m.nearLength]));
      if (longer || nearer) {
        int32_t length = 2;
        while (length < limit && a[length] == b[length]) ++length;
        if (length > m.length) {
          m.length = length;
          m.distance = distance;
        }
        if (distance <= kNearest && length > m.nearLength) {
          m.nearLength = length;
          m.nearDistance = distance;
        }
      }
      if (m.length == limit && (m.nearLength >= kInlineLongest || distance > kNearest)) break;
      ++visited;
      i = link[size_t(i)];
    }
    link[j] = head[key];
    head[key] = int32_t(j);
  }
  return matches;
}

void KosinskiCompress(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  const std::vector<KosinskiMatch> matches = KosinskiFindMatches(data, size);
  constexpr uint64_t kUnreached = std::numeric_limits<uint64_t>::max();
  std::vector<uint64_t> cost(size + 1, kUnreached);
  std::vector<KosinskiStep> step(size + 1);
  cost[0] = 0;
  auto relax = [&](size_t to, uint64_t c, int32_t length, int32_t distance) {
    if (c < cost[to]) {
      cost[to] = c;
      step[to] = {length, distance};
    }
  };
  for (size_t j = 0; j < size; ++j) {
    if (cost[j] == kUnreached) continue;
    const KosinskiMatch& m = matches[j];
    relax(j + 1, cost[j] + kLiteralBits, 1, 0);
    for (int32_t l = 2; l <= std::min(m.nearLength, kInlineLongest); ++l)
      relax(j + size_t(l), cost[j] + kInlineBits, l, m.nearDistance);
    for (int32_t l = 3; l <= m.length; ++l)
      relax(j + size_t(l), cost[j] + (l <= kShortFullLongest ? kShortFullBits : kLongFullBits), l, m.distance);
  }

  std::vector<KosinskiStep> path;  // the tokens, last first
  for (size_t p = size; p > 0; p -= size_t(step[p].length)) path.push_back(step[p]);

  DescriptorWriter w(out);
  size_t at = 0;
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    if (it->length == 1) {
      w.Bit(1);
      w.Byte(data[at]);
    } else {
      WriteCopy(w, it->length, it->distance);
    }
    at += size_t(it->length);
  }
  w.Bit(0);
  w.Bit(1);
  w.Byte(0x00);
  w.Byte(0xF0);
  w.Byte(0x00);
  w.Store();
}

bool KosinskiDecompress(const uint8_t* data, size_t size, std::vector<uint8_t>& out, size_t* used) {
  out.clear();
  DescriptorReader r(data, size);
  auto finish = [&](bool ok) {
    if (used) *used = r.position();
    return ok;
  };
  if (!r.Start()) return finish(false);
  for (;;) {
    if (r.Bit()) {
      out.push_back(uint8_t(r.Byte()));
      if (r.bad()) return finish(false);
      continue;
    }
    size_t count = 0;
    size_t distance = 0;
    if (r.Bit()) {
      const uint32_t lo = r.Byte();
      const uint32_t hi = r.Byte();
      distance = size_t(kFarthest) - (((hi & 0xF8) << 5) | lo);
      if ((hi & 7) != 0) {
        count = (hi & 7) + 2;
      } else {
        const size_t before = r.position();
        const uint32_t c = r.Byte();
        if (r.position() == before) return finish(false);
        if (c == 0) return finish(!r.bad());
        if (c == 1) {
          if (r.bad()) return finish(false);
          continue;
        }
        count = c + 1;
      }
    } else {
      const uint32_t h = r.Bit();
      const uint32_t l = r.Bit();
      count = (h * 2 + l) + 2;
      const uint32_t b = r.Byte();
      distance = 256 - b;
    }
    if (r.bad()) return finish(false);
    if (distance > out.size()) return false;
    const size_t from = out.size() - distance;
    for (size_t k = 0; k < count; ++k) out.push_back(out[from + k]);
  }
}

std::vector<uint8_t> KosinskiModuledCompress(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out = {uint8_t(size >> 8 & 0xFF), uint8_t(size & 0xFF)};
  size_t at = 0;
  do {
    const size_t n = std::min(size - at, kKosinskiModuleSize);
    KosinskiCompress(data + at, n, out);
    at += n;
    if (at < size)
      while ((out.size() - 2) % 16 != 0) out.push_back(0);
  } while (at < size);
  if (out.size() % 2 != 0) out.push_back(0);
  return out;
}

bool KosinskiModuledDecompress(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  out.clear();
  if (size < 2) return false;
  const size_t length = size_t(data[0]) << 8 | data[1];
  size_t p = 2;
  std::vector<uint8_t> module;
  do {
    if (p >= size) return false;
    size_t used = 0;
    if (!KosinskiDecompress(data + p, size - p, module, &used)) return false;
    out.insert(out.end(), module.begin(), module.end());
    if (length == 0) break;
    const size_t end = p + used;
    p = out.size() < length ? end + (16 - (end - 2) % 16) % 16 : end;
  } while (out.size() < length);
  return out.size() == length;
}

}  // namespace qrl::codec
