// GIF89a files: the writer shared by the still, animated and colour-cycling
// exports, and its LZW compressor.
#include "retro/gif_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "base/plane_memory.h"
#include "base/worker_pool.h"
#include "document/document.h"
#include "palette/colour_cycle.h"
#include "palette/palette.h"
#include "retro/picture_encoders.h"

namespace qrl::exporter {
namespace {

constexpr int32_t kGifMaxCode = 4095;

// The LZW dictionary: (prefix code, colour) to code, as a table with a row
// of 2^m entries for every code, so that a look-up is one read. Codes given
// out are never 0, so 0 marks an empty entry; a clear empties only the
// entries filled since the last one.
class GifLzwTable {
 public:
  explicit GifLzwTable(int32_t m) : shift_(m), entries_(size_t(kGifMaxCode + 1) << m, 0) {
    filled_.reserve(kGifMaxCode + 1);
  }

  void Clear() {
    for (uint32_t at : filled_) entries_[at] = 0;
    filled_.clear();
  }
  // The code of (prefix, colour), or 0 with `slot` where it would go.
  uint32_t Find(uint32_t prefix, uint32_t colour, uint32_t& slot) const {
    slot = prefix << shift_ | colour;
    return entries_[slot];
  }
  void Put(uint32_t slot, uint32_t code) {
    entries_[slot] = uint16_t(code);
    filled_.push_back(slot);
  }

 private:
  int32_t shift_;
  std::vector<uint16_t> entries_;
  std::vector<uint32_t> filled_;
};

// Dictionaries kept between files, a few of each code size: making one
// clears its whole table (2 MB for 8-bit colours), more than compressing a
// small picture costs. They are kept empty.
class GifSpareTables {
 public:
  std::unique_ptr<GifLzwTable> Take(int32_t m) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      std::vector<std::unique_ptr<GifLzwTable>>& kept = kept_[size_t(m)];
      if (!kept.empty()) {
        std::unique_ptr<GifLzwTable> table = std::move(kept.back());
        kept.pop_back();
        return table;
      }
    }
    return std::make_unique<GifLzwTable>(m);
  }
  void Give(int32_t m, std::unique_ptr<GifLzwTable> table) {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<std::unique_ptr<GifLzwTable>>& kept = kept_[size_t(m)];
    if (kept.size() < kKept) kept.push_back(std::move(table));
  }

 private:
  static constexpr size_t kKept = 2;
  std::mutex lock_;
  std::vector<std::unique_ptr<GifLzwTable>> kept_[9];
};

GifSpareTables& SpareTables() {
  static GifSpareTables* tables = new GifSpareTables();  // never destroyed: used up to the program's exit
  return *tables;
}

// Codes packed least significant bit first into bytes, four at a time, in
// room the caller sized with GifCodeRoom.
class GifCodeWriter {
 public:
  explicit GifCodeWriter(uint8_t* at) : at_(at) {}

  void Put(uint32_t code, int32_t bits) {
    buffer_ |= uint64_t(code) << count_;
    count_ += bits;
    if (count_ >= 32) {
      const uint8_t four[4] = {uint8_t(buffer_), uint8_t(buffer_ >> 8), uint8_t(buffer_ >> 16),
                               uint8_t(buffer_ >> 24)};
      std::memcpy(at_, four, 4);
      at_ += 4;
      buffer_ >>= 32;
      count_ -= 32;
    }
  }

  // Writes what is left, the last byte filled with zero bits; returns the
  // end of the bytes.
  uint8_t* Finish() {
    for (; count_ > 0; count_ -= 8, buffer_ >>= 8) *at_++ = uint8_t(buffer_);
    count_ = 0;
    return at_;
  }

 private:
  uint8_t* at_;
  uint64_t buffer_ = 0;
  int32_t count_ = 0;
};

// The most bytes the codes of `count` pixels take: a code of at most 12 bits
// a pixel, a clear code whenever the dictionary fills (after 4,094 codes at
// the least), the opening and closing clear codes and the end code, and room
// for the writer's last four bytes.
size_t GifCodeRoom(size_t count) { return (count + count / 4094 + 4) * 12 / 8 + 8; }

// One frame's codes with a dictionary made for code size m (2..8), which is
// left empty again, into `room` (GifCodeRoom(count) bytes); returns how many
// bytes they took.
size_t GifLzwCodes(GifLzwTable& dictionary, const uint8_t* pixels, size_t count, int32_t m, uint8_t* room) {
  const uint32_t clear = 1u << m;
  const uint32_t end = clear + 1;
  const uint32_t colourMask = clear - 1;
  int32_t width = m + 1;
  uint32_t next = clear + 2;
  GifCodeWriter codes(room);

  codes.Put(clear, width);
  if (count > 0) {
    uint32_t current = pixels[0] & colourMask;
    for (size_t i = 1; i < count; ++i) {
      const uint32_t colour = pixels[i] & colourMask;
      uint32_t slot;
      const uint32_t found = dictionary.Find(current, colour, slot);
      if (found != 0) {
        current = found;
        continue;
      }
      codes.Put(current, width);
      const uint32_t added = next++;
      dictionary.Put(slot, added);
      if (added >= (1u << width)) ++width;
      if (added == kGifMaxCode) {
        codes.Put(clear, width);
        dictionary.Clear();
        width = m + 1;
        next = clear + 2;
      }
      current = colour;
    }
    codes.Put(current, width);
    // A decoder adds one more entry when it reads that last code and widens
    // when the entry fills the present width; the closing clear code is
    // written at the width it then reads.
    if (next == (1u << width) && width < 12) ++width;
  }
  codes.Put(clear, width);
  codes.Put(end, m + 1);
  const size_t used = size_t(codes.Finish() - room);
  dictionary.Clear();
  return used;
}

// The fewest code bits (2..8) that hold every colour number of `count`
// pixels.
int32_t GifCodeSizeFor(const uint8_t* pixels, size_t count) {
  uint8_t all = 0;
  for (size_t i = 0; i < count; ++i) all |= pixels[i];
  int32_t bits = 2;
  while (bits < 8 && (all >> bits) != 0) ++bits;
  return bits;
}

// One image's codes where a pixel may be written as either of two colour
// numbers that show the same (`pixels[i]` or `other[i]`, equal where there
// is no choice), with a dictionary made for code size m or more, left empty
// again, into GifCodeRoom(count) bytes of `room`; returns how many bytes
// they took. A string goes on with whichever number the dictionary has; a
// new string starts with the number whose match runs longer. A full
// dictionary is kept while its codes cover no fewer pixels a bit than the
// strings that filled it did, and cleared when they fall below.
size_t GifLzwChoiceCodes(GifLzwTable& dictionary, const uint8_t* pixels, const uint8_t* other, size_t count, int32_t m,
                         uint8_t* room) {
  const uint32_t clear = 1u << m;
  const uint32_t end = clear + 1;
  int32_t width = m + 1;
  uint32_t next = clear + 2;
  GifCodeWriter codes(room);

  // Whether the string `current` goes on at pixel i, the first number
  // before the other; `code` then becomes the longer string's.
  const auto extend = [&](uint32_t current, size_t i, uint32_t& code) {
    uint32_t slot;
    const uint32_t found = dictionary.Find(current, pixels[i], slot);
    if (found != 0 || pixels[i] == other[i]) return (code = found) != 0;
    return (code = dictionary.Find(current, other[i], slot)) != 0;
  };
  // How many pixels from i on a string starting with `first` could cover.
  const auto reach = [&](uint32_t first, size_t i) {
    uint32_t code = first;
    size_t j = i + 1;
    while (j < count && extend(code, j, code)) ++j;
    return j - i;
  };
  const auto start = [&](size_t i) -> uint32_t {
    const uint32_t a = pixels[i], b = other[i];
    return a == b || reach(a, i) >= reach(b, i) ? a : b;
  };

  codes.Put(clear, width);
  if (count > 0) {
    uint32_t current = start(0);
    // Bits and pixels since the last clear, and of the codes since the
    // dictionary filled.
    uint64_t bitsSince = 0, pixelsSince = 1, fullBits = 0, fullPixels = 0;
    bool full = false;
    uint64_t fillBits = 0, fillPixels = 1;
    constexpr uint64_t kWindow = 512;
    for (size_t i = 1; i < count; ++i) {
      uint32_t found;
      if (extend(current, i, found)) {
        current = found;
        ++pixelsSince, ++fullPixels;
        continue;
      }
      codes.Put(current, width);
      bitsSince += uint64_t(width);
      const uint32_t first = start(i);
      if (!full) {
        const uint32_t added = next++;
        uint32_t slot;
        dictionary.Find(current, first, slot);
        dictionary.Put(slot, added);
        if (added >= (1u << width)) ++width;
        if (added == kGifMaxCode) {
          full = true;
          fillBits = bitsSince, fillPixels = pixelsSince;
          fullBits = fullPixels = 0;
        }
      } else {
        fullBits += uint64_t(width);
        if (fullBits >= kWindow * 12) {
          // Clear when the window's bits a pixel are more than the filling's.
          if (fullBits * fillPixels > fillBits * fullPixels) {
            codes.Put(clear, width);
            dictionary.Clear();
            width = m + 1;
            next = clear + 2;
            full = false;
            bitsSince = 0, pixelsSince = 0;
          }
          fullBits = fullPixels = 0;
        }
      }
      current = first;
      ++pixelsSince, ++fullPixels;
    }
    codes.Put(current, width);
    if (next == (1u << width) && width < 12) ++width;
  }
  // The end code follows at once, at the width a decoder then reads: a
  // clear code before it would tell a decoder nothing.
  codes.Put(end, width);
  const size_t used = size_t(codes.Finish() - room);
  dictionary.Clear();
  return used;
}

// The bytes an image's data takes in the file for `codes` bytes of codes.
size_t GifImageDataSize(size_t codes) { return 1 + codes + (codes + 254) / 255 + 1; }

// An image's data: the code size m, the codes in sub-blocks of 255 bytes
// and a shorter last one, and the zero-length terminator.
void AppendGifImageData(std::vector<uint8_t>& out, int32_t m, const uint8_t* codes, size_t count) {
  const size_t at = out.size();
  out.resize(at + GifImageDataSize(count));
  uint8_t* to = out.data() + at;
  *to++ = uint8_t(m);
  for (size_t done = 0; done < count;) {
    const size_t n = std::min<size_t>(255, count - done);
    *to++ = uint8_t(n);
    std::memcpy(to, codes + done, n);
    to += n;
    done += n;
  }
  *to = 0;
}

void GifPut16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(uint8_t(value & 0xFF));
  out.push_back(uint8_t((value >> 8) & 0xFF));
}

// A colour table of 2^bits entries: the colours, then black.
void GifColourTable(std::vector<uint8_t>& out, const std::vector<Rgb>& colours, int32_t bits) {
  const size_t entries = size_t(1) << bits;
  for (size_t k = 0; k < entries; ++k) {
    const Rgb c = k < colours.size() ? colours[k] : Rgb{0, 0, 0};
    out.push_back(c.r);
    out.push_back(c.g);
    out.push_back(c.b);
  }
}

// A frame's delay in hundredths of a second: rounded, at least 2 (players
// show shorter delays slowed down), at most 65,535.
uint32_t GifDelay(int64_t milliseconds) {
  return uint32_t(std::clamp<int64_t>((milliseconds + 5) / 10, 2, 65535));
}

// The highest colour number among `count` pixels.
uint8_t GifHighest(const uint8_t* pixels, size_t count) {
  uint8_t highest = 0;
  for (size_t i = 0; i < count; ++i) highest = std::max(highest, pixels[i]);
  return highest;
}

// Where the writer takes its frames from: `count` frames, `batch` of them
// at a time; `load(first, pointers)` makes frames first.. first +
// pointers.size() - 1 readable (width x height colour numbers each) until
// the next call. `highest` is the highest colour number in any frame;
// `used`, when known, marks every colour number some frame has.
struct GifFrames {
  size_t count = 0;
  size_t batch = 1;
  std::function<void(size_t first, std::vector<const uint8_t*>& pointers)> load;
  uint8_t highest = 0;
  std::optional<std::array<uint8_t, 256>> used;
};

// Marks in `used` the colour numbers among `count` pixels, in bands side by
// side.
void GifMarkColours(const uint8_t* pixels, size_t count, std::array<uint8_t, 256>& used) {
  constexpr size_t kBand = size_t(1) << 18;
  std::mutex lock;
  ParallelFor(int32_t((count + kBand - 1) / kBand), 1, [&](int32_t from, int32_t to) {
    std::array<uint8_t, 256> seen{};
    for (size_t i = size_t(from) * kBand, end = std::min(count, size_t(to) * kBand); i < end; ++i) seen[pixels[i]] = 1;
    std::lock_guard<std::mutex> hold(lock);
    for (size_t c = 0; c < 256; ++c) used[c] |= seen[c];
  });
}

uint8_t GifHighestMarked(const std::array<uint8_t, 256>& used) {
  for (size_t c = 256; c-- > 0;)
    if (used[c]) return uint8_t(c);
  return 0;
}

// Whether a GIF cannot hold a picture of this size, saying why.
bool GifSizeRefused(int32_t width, int32_t height, std::string& error) {
  if (width >= 1 && height >= 1 && width <= 65535 && height <= 65535) return false;
  error = "The image is too large for a GIF.";
  return true;
}

// The table bits for the first palette and every colour number up to
// `highest`: the fewest that hold them, at most 8.
int32_t GifTableBits(const std::vector<std::vector<Rgb>>& palettes, uint8_t highest) {
  const size_t needed = std::max(palettes.empty() ? size_t(0) : palettes[0].size(), size_t(highest) + 1);
  int32_t bits = 1;
  while (bits < 8 && (size_t(1) << bits) < needed) ++bits;
  return bits;
}

// The header, the logical screen with the global table from the first
// palette and, for more than one frame, the loop-for-ever block.
void GifFileStart(std::vector<uint8_t>& out, int32_t width, int32_t height, int32_t bits,
                  const std::vector<std::vector<Rgb>>& palettes, size_t frameCount) {
  out.clear();
  const uint8_t header[] = {'G', 'I', 'F', '8', '9', 'a'};
  out.insert(out.end(), std::begin(header), std::end(header));
  GifPut16(out, uint32_t(width));
  GifPut16(out, uint32_t(height));
  out.push_back(uint8_t(0x80 | (bits - 1) << 4 | (bits - 1)));
  out.push_back(0);  // background colour
  out.push_back(0);  // pixel aspect
  GifColourTable(out, palettes.empty() ? std::vector<Rgb>{} : palettes[0], bits);
  if (frameCount > 1) {
    const uint8_t loop[] = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
    out.insert(out.end(), std::begin(loop), std::end(loop));
  }
}

// Where a frame's image goes on the screen and how it is kept.
struct GifImagePlace {
  int32_t left = 0, top = 0, width = 0, height = 0;
  uint8_t disposal = 2;     // 1: left in place for the next frame; 2: its rectangle cleared after it
  int32_t clearIndex = -1;  // the colour number drawn as see-through, or negative for none
};

// An image's codes and the code size they start from.
struct GifCoded {
  int32_t codeSize = 2;
  std::vector<uint8_t> bytes;
};

// The bytes the frame's blocks take besides its image data, at most.
size_t GifFrameBlocksRoom(int32_t bits) { return 8 + 10 + (size_t(3) << bits); }

// One frame: its graphic control block, its image descriptor (with a local
// table from `palettes` for frame j > 0 when there is more than one), then
// its image data from `codes`.
void AppendGifFrame(std::vector<uint8_t>& out, size_t j, const GifImagePlace& place, uint32_t delay, int32_t bits,
                    const std::vector<std::vector<Rgb>>& palettes, const GifCoded& codes) {
  out.push_back(0x21);
  out.push_back(0xF9);
  out.push_back(4);
  out.push_back(uint8_t(place.disposal << 2 | (place.clearIndex >= 0 ? 1 : 0)));
  GifPut16(out, delay);
  out.push_back(place.clearIndex >= 0 ? uint8_t(place.clearIndex) : 0);
  out.push_back(0);

  out.push_back(0x2C);
  GifPut16(out, uint32_t(place.left));
  GifPut16(out, uint32_t(place.top));
  GifPut16(out, uint32_t(place.width));
  GifPut16(out, uint32_t(place.height));
  if (palettes.size() > 1 && j != 0) {
    out.push_back(uint8_t(0x80 | (bits - 1)));
    GifColourTable(out, palettes[std::min(j, palettes.size() - 1)], bits);
  } else {
    out.push_back(0);
  }
  AppendGifImageData(out, codes.codeSize, codes.bytes.data(), codes.bytes.size());
}

// The dictionaries a file's frames borrow while they are compressed side by
// side: at most one a thread, given back to the spare tables at the end.
class GifDictionaries {
 public:
  explicit GifDictionaries(int32_t codeSize) : codeSize_(codeSize) {}
  ~GifDictionaries() {
    for (std::unique_ptr<GifLzwTable>& table : spare_) SpareTables().Give(codeSize_, std::move(table));
  }
  std::unique_ptr<GifLzwTable> Take() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (!spare_.empty()) {
        std::unique_ptr<GifLzwTable> table = std::move(spare_.back());
        spare_.pop_back();
        return table;
      }
    }
    return SpareTables().Take(codeSize_);
  }
  void Give(std::unique_ptr<GifLzwTable> table) {
    std::lock_guard<std::mutex> hold(lock_);
    spare_.push_back(std::move(table));
  }

 private:
  int32_t codeSize_;
  std::mutex lock_;
  std::vector<std::unique_ptr<GifLzwTable>> spare_;
};

// An image's colour numbers, row after row. With `other`, a pixel may be
// written as either number (they show the same); the codes then start at
// the fewest bits the image needs.
struct GifPixels {
  const uint8_t* data = nullptr;
  size_t count = 0;
  const uint8_t* other = nullptr;
};

// Compresses `count` images side by side: image(k, scratch) gives image k's
// colour numbers, made in `scratch` when they are not at hand; codes[k]
// receives its codes, from `codeSize` bits unless the image has choices.
void GifCompressImages(GifDictionaries& dictionaries, size_t count, int32_t codeSize,
                       const std::function<GifPixels(size_t, std::vector<uint8_t>&)>& image,
                       std::vector<GifCoded>& codes) {
  codes.assign(count, {});
  ParallelFor(int32_t(count), 1, [&](int32_t from, int32_t to) {
    std::unique_ptr<GifLzwTable> dictionary = dictionaries.Take();
    std::vector<uint8_t> scratch;
    for (int32_t k = from; k < to; ++k) {
      const GifPixels pixels = image(size_t(k), scratch);
      GifCoded& coded = codes[size_t(k)];
      std::vector<uint8_t>& out = coded.bytes;
      SizeForOverwrite(out, GifCodeRoom(pixels.count));
      if (pixels.other == nullptr) {
        coded.codeSize = codeSize;
        out.resize(GifLzwCodes(*dictionary, pixels.data, pixels.count, codeSize, out.data()));
        continue;
      }
      coded.codeSize = std::max(GifCodeSizeFor(pixels.data, pixels.count), GifCodeSizeFor(pixels.other, pixels.count));
      out.resize(GifLzwChoiceCodes(*dictionary, pixels.data, pixels.other, pixels.count, coded.codeSize, out.data()));
    }
    dictionaries.Give(std::move(dictionary));
  });
}

// The whole file from frames in batches, every frame whole and cleared
// after it. Within a batch, a frame given by the same pointer as the one
// before is compressed once; the others are compressed side by side.
bool WriteGifFrames(int32_t width, int32_t height, const GifFrames& frames, const std::vector<int32_t>& delays,
                    const std::vector<std::vector<Rgb>>& palettes, int32_t seeThrough, std::vector<uint8_t>& out,
                    std::string& error) {
  if (GifSizeRefused(width, height, error)) return false;
  const size_t pixelCount = size_t(width) * size_t(height);
  const int32_t bits = GifTableBits(palettes, frames.highest);
  const int32_t codeSize = std::max(bits, 2);
  GifFileStart(out, width, height, bits, palettes, frames.count);

  GifDictionaries dictionaries(codeSize);
  GifImagePlace whole;
  whole.width = width;
  whole.height = height;
  whole.clearIndex = seeThrough;
  std::vector<const uint8_t*> pointers;
  std::vector<size_t> distinct;
  std::vector<GifCoded> data;
  const size_t batch = std::max<size_t>(frames.batch, 1);
  for (size_t first = 0; first < frames.count; first += batch) {
    pointers.assign(std::min(batch, frames.count - first), nullptr);
    frames.load(first, pointers);
    distinct.clear();
    for (size_t j = 0; j < pointers.size(); ++j)
      if (j == 0 || pointers[j] != pointers[j - 1]) distinct.push_back(j);
    GifCompressImages(
        dictionaries, distinct.size(), codeSize,
        [&](size_t k, std::vector<uint8_t>&) { return GifPixels{pointers[distinct[k]], pixelCount}; },
        data);

    size_t room = out.size() + 1;
    for (size_t j = 0, k = 0; j < pointers.size(); ++j) {
      if (k + 1 < distinct.size() && distinct[k + 1] == j) ++k;
      room += GifFrameBlocksRoom(bits) + GifImageDataSize(data[k].bytes.size());
    }
    out.reserve(room);
    for (size_t j = 0, k = 0; j < pointers.size(); ++j) {
      const size_t frame = first + j;
      if (k + 1 < distinct.size() && distinct[k + 1] == j) ++k;
      AppendGifFrame(out, frame, whole, GifDelay(frame < delays.size() ? delays[frame] : 0), bits, palettes, data[k]);
    }
  }
  out.push_back(0x3B);
  return true;
}

// ---- Animations written as what changed from frame to frame ----

// What a pixel shows, as one number: its colour as 0xBBGGRR in the frame's
// table, or kGifClear for the see-through colour.
constexpr uint32_t kGifClear = 1u << 24;
using GifLooks = std::array<uint32_t, 256>;

GifLooks GifLooksOf(const std::vector<Rgb>& colours, int32_t bits, int32_t clearIndex) {
  GifLooks looks{};
  for (size_t c = 0; c < (size_t(1) << bits); ++c) {
    const Rgb rgb = c < colours.size() ? colours[c] : Rgb{0, 0, 0};
    looks[c] = uint32_t(rgb.r) | uint32_t(rgb.g) << 8 | uint32_t(rgb.b) << 16;
  }
  if (clearIndex >= 0) looks[size_t(clearIndex)] = kGifClear;
  return looks;
}

// For each colour number, the one written in its place: the lowest number
// some frame has that looks the same in the table, so that pixels that show
// the same are coded the same and the codes start from fewer bits. Without
// the numbers used, each stands for itself.
using GifNumbers = std::array<uint8_t, 256>;

GifNumbers GifNumbersOf(const GifLooks& looks, const std::optional<std::array<uint8_t, 256>>& used) {
  GifNumbers to;
  for (size_t c = 0; c < 256; ++c) to[c] = uint8_t(c);
  if (!used) return to;
  std::map<uint32_t, uint8_t> lowest;
  for (size_t c = 0; c < 256; ++c)
    if ((*used)[c]) to[c] = lowest.emplace(looks[c], uint8_t(c)).first->second;
  return to;
}

// A rectangle of pixels, half-open; empty when right <= left.
struct GifBox {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
  bool Holds(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
  void Add(const GifBox& b) {
    if (b.Empty()) return;
    if (Empty()) {
      *this = b;
      return;
    }
    left = std::min(left, b.left), top = std::min(top, b.top);
    right = std::max(right, b.right), bottom = std::max(bottom, b.bottom);
  }
  void AddRow(int32_t y, int32_t x0, int32_t x1) { Add(GifBox{x0, y, x1, y + 1}); }
};

// Two frames side by side: the one shown before (`before`, nullptr before
// the first frame) and the one to show, with the looks of their tables.
struct GifStep {
  const uint8_t* before = nullptr;
  const uint8_t* after = nullptr;
  const GifLooks* beforeLooks = nullptr;
  const GifLooks* afterLooks = nullptr;
  const GifNumbers* afterNumbers = nullptr;  // the number each of the frame's is written as
  bool sameTables = false;  // equal colour numbers look the same: equal rows need no looking into
  GifBox cleared;           // where the screen was cleared after the frame before

  bool Differ(size_t i) const { return (*beforeLooks)[before[i]] != (*afterLooks)[after[i]]; }
  // Whether the screen, as the frame before left it, must change at pixel i.
  bool Changes(size_t i, int32_t x, int32_t y) const {
    if (cleared.Holds(x, y)) return (*afterLooks)[after[i]] != kGifClear;
    return Differ(i);
  }
};

// The pixels whose screen changes from one frame to the next, bounded.
GifBox GifChangedBox(const GifStep& s, int32_t width, int32_t height) {
  GifBox box;
  for (int32_t y = 0; y < height; ++y) {
    const size_t row = size_t(y) * size_t(width);
    if (s.sameTables && (s.cleared.Empty() || y < s.cleared.top || y >= s.cleared.bottom) &&
        std::memcmp(s.before + row, s.after + row, size_t(width)) == 0)
      continue;
    int32_t x0 = 0;
    while (x0 < width && !s.Changes(row + size_t(x0), x0, y)) ++x0;
    if (x0 == width) continue;
    int32_t x1 = width;
    while (!s.Changes(row + size_t(x1 - 1), x1 - 1, y)) --x1;
    box.AddRow(y, x0, x1);
  }
  return box;
}

// The pixels that show a colour in the frame before and are see-through in
// the next, bounded: the frame before must clear them.
GifBox GifUncoveredBox(const GifStep& s, int32_t width, int32_t height) {
  GifBox box;
  const auto uncovered = [&](size_t i) {
    return (*s.afterLooks)[s.after[i]] == kGifClear && (*s.beforeLooks)[s.before[i]] != kGifClear;
  };
  for (int32_t y = 0; y < height; ++y) {
    const size_t row = size_t(y) * size_t(width);
    int32_t x0 = 0;
    while (x0 < width && !uncovered(row + size_t(x0))) ++x0;
    if (x0 == width) continue;
    int32_t x1 = width;
    while (!uncovered(row + size_t(x1 - 1))) --x1;
    box.AddRow(y, x0, x1);
  }
  return box;
}

// The colour numbers of a frame's rectangle, twice over: first what
// changed as the number written for it (GifNumbersOf) and every other pixel
// as `keep` (the frame's see-through colour, which leaves the screen as it
// was), or as its number when `keep` is negative; then every pixel as its
// number, which shows the same.
void GifChangedImage(const GifStep& s, int32_t width, int32_t keep, const GifImagePlace& place,
                     std::vector<uint8_t>& pixels) {
  const size_t n = size_t(place.width) * size_t(place.height);
  pixels.resize(2 * n);
  uint8_t* to = pixels.data();
  uint8_t* as = pixels.data() + n;
  for (int32_t y = 0; y < place.height; ++y) {
    const int32_t sy = place.top + y;
    const size_t row = size_t(sy) * size_t(width);
    for (int32_t x = 0; x < place.width; ++x) {
      const int32_t sx = place.left + x;
      const size_t i = row + size_t(sx);
      const uint8_t number = (*s.afterNumbers)[s.after[i]];
      *as++ = number;
      *to++ = keep < 0 || s.Changes(i, sx, sy) ? number : uint8_t(keep);
    }
  }
}

// The whole file with each frame after the first as the smallest rectangle
// whose looks changed, its pixels as the lowest number of their looks
// (GifNumbersOf), pixels that stay the same see-through, left in place for the
// next frame (or cleared where the next frame turns see-through). Every
// player then shows the same frames as from WriteGifFrames.
bool WriteChangedGifFrames(int32_t width, int32_t height, const GifFrames& frames, const std::vector<int32_t>& delays,
                           const std::vector<std::vector<Rgb>>& palettes, int32_t seeThrough,
                           std::vector<uint8_t>& out, std::string& error) {
  if (frames.count < 2) return WriteGifFrames(width, height, frames, delays, palettes, seeThrough, out, error);
  if (GifSizeRefused(width, height, error)) return false;
  const size_t pixelCount = size_t(width) * size_t(height);
  const int32_t bits = GifTableBits(palettes, frames.highest);
  const int32_t codeSize = std::max(bits, 2);
  // A see-through colour past the tables never shows. Without one, the
  // pixels that stay are drawn in a colour number no frame has (a reader
  // that takes it for the picture's see-through colour then finds none),
  // or written as they are when every number is taken.
  int32_t clearIndex = seeThrough >= 0 && seeThrough < (1 << bits) ? seeThrough : -1;
  int32_t keepIndex = clearIndex;
  for (int32_t c = 0; keepIndex < 0 && frames.used && c < (1 << bits); ++c)
    if (!(*frames.used)[size_t(c)]) keepIndex = c;
  GifFileStart(out, width, height, bits, palettes, frames.count);

  std::vector<GifLooks> looks;
  for (const std::vector<Rgb>& colours : palettes) looks.push_back(GifLooksOf(colours, bits, clearIndex));
  if (looks.empty()) looks.push_back(GifLooksOf({}, bits, clearIndex));
  std::vector<GifNumbers> numbers;
  for (const GifLooks& l : looks) numbers.push_back(GifNumbersOf(l, frames.used));
  const auto tableOf = [&](size_t j) { return palettes.size() > 1 && j > 0 ? std::min(j, palettes.size() - 1) : 0; };
  const auto step = [&](size_t j, const uint8_t* before, const uint8_t* after) {
    GifStep s;
    s.before = before;
    s.after = after;
    s.beforeLooks = &looks[tableOf(j - 1)];
    s.afterLooks = &looks[tableOf(j)];
    s.afterNumbers = &numbers[tableOf(j)];
    s.sameTables = *s.beforeLooks == *s.afterLooks;
    return s;
  };

  // Frames are planned one after the other, each once the next is known
  // (which may ask it to clear more); a frame is written once planned. The
  // last two frames of a batch are kept for the next.
  std::vector<GifBox> boxes(frames.count);
  std::vector<uint8_t> disposals(frames.count, 1);
  std::vector<uint8_t> keptBefore, keptLast, keptFirst;
  GifDictionaries dictionaries(codeSize);
  std::vector<const uint8_t*> pointers;
  std::vector<GifCoded> data;
  std::vector<GifImagePlace> places;
  const size_t batch = std::max<size_t>(frames.batch, 1);
  for (size_t first = 0; first < frames.count; first += batch) {
    pointers.assign(std::min(batch, frames.count - first), nullptr);
    frames.load(first, pointers);
    const size_t end = first + pointers.size();
    const bool last = end == frames.count;
    const auto at = [&](size_t j) -> const uint8_t* {
      if (j >= first) return pointers[j - first];
      if (j + 1 == first) return keptLast.data();
      return keptBefore.data();  // j + 2 == first
    };
    if (first == 0 && seeThrough >= 0 && !last) keptFirst.assign(pointers[0], pointers[0] + pixelCount);

    if (first == 0) boxes[0] = GifBox{0, 0, width, height};
    for (size_t j = std::max<size_t>(first, 1); j < end; ++j) {
      GifStep s = step(j, at(j - 1), at(j));
      if (clearIndex >= 0) {
        const GifBox uncovered = GifUncoveredBox(s, width, height);
        if (!uncovered.Empty()) {
          boxes[j - 1].Add(uncovered);
          disposals[j - 1] = 2;
        }
      }
      if (disposals[j - 1] == 2) s.cleared = boxes[j - 1];
      boxes[j] = GifChangedBox(s, width, height);
    }
    if (last && clearIndex >= 0) {
      // The loop starts again from the first frame: the last clears what the
      // first shows see-through.
      GifStep s = step(frames.count - 1, nullptr, at(frames.count - 1));
      s.before = s.after;
      s.beforeLooks = s.afterLooks;
      s.after = first == 0 ? pointers[0] : keptFirst.data();
      s.afterLooks = &looks[0];
      s.sameTables = *s.beforeLooks == *s.afterLooks;
      const GifBox uncovered = GifUncoveredBox(s, width, height);
      if (!uncovered.Empty()) {
        boxes[frames.count - 1].Add(uncovered);
        disposals[frames.count - 1] = 2;
      }
    }

    // Written now: the frames whose next frame has been planned, and at the
    // end the last.
    const size_t from = first == 0 ? 0 : first - 1, to = last ? end : end - 1;
    places.assign(to - from, {});
    for (size_t j = from; j < to; ++j) {
      GifImagePlace& place = places[j - from];
      GifBox box = boxes[j];
      if (box.Empty()) box = GifBox{0, 0, 1, 1};  // a frame that changes nothing still shows for its delay
      place.left = box.left, place.top = box.top;
      place.width = box.right - box.left, place.height = box.bottom - box.top;
      place.disposal = disposals[j];
      place.clearIndex = j == 0 ? seeThrough : keepIndex;
    }
    GifCompressImages(
        dictionaries, to - from, codeSize,
        [&](size_t k, std::vector<uint8_t>& pixels) {
          const size_t j = from + k;
          if (j == 0) return GifPixels{at(0), pixelCount, at(0)};
          GifStep s = step(j, at(j - 1), at(j));
          if (disposals[j - 1] == 2) s.cleared = boxes[j - 1];
          GifChangedImage(s, width, keepIndex, places[k], pixels);
          const size_t n = pixels.size() / 2;
          return GifPixels{pixels.data(), n, pixels.data() + n};
        },
        data);
    size_t room = out.size() + 1;
    for (const GifCoded& codes : data) room += GifFrameBlocksRoom(bits) + GifImageDataSize(codes.bytes.size());
    out.reserve(room);
    for (size_t j = from; j < to; ++j)
      AppendGifFrame(out, j, places[j - from], GifDelay(j < delays.size() ? delays[j] : 0), bits, palettes,
                     data[j - from]);
    if (!last) {
      if (end >= 2) keptBefore.assign(at(end - 2), at(end - 2) + pixelCount);
      keptLast.assign(at(end - 1), at(end - 1) + pixelCount);
    }
  }
  out.push_back(0x3B);
  return true;
}

// Colour numbers that look the same in every table joined into one, and the
// numbers no frame uses dropped: the numbers left are renumbered from 0 in
// their old order, so that the codes start from the fewest bits. The
// see-through colour stays a number of its own.
struct GifMergedColours {
  std::array<uint8_t, 256> to{};  // old number -> new
  std::array<uint8_t, 256> used{};
  std::vector<std::vector<Rgb>> palettes;
  int32_t seeThrough = -1;
};

GifMergedColours GifMergeColours(const std::array<uint8_t, 256>& used, const std::vector<std::vector<Rgb>>& palettes,
                                 int32_t seeThrough) {
  GifMergedColours merged;
  std::vector<GifLooks> looks;
  for (const std::vector<Rgb>& colours : palettes) looks.push_back(GifLooksOf(colours, 8, -1));
  std::map<std::vector<uint32_t>, uint8_t> numbers;
  std::vector<size_t> firsts;  // the old number each new one stands for
  std::vector<uint32_t> key;
  for (size_t c = 0; c < 256; ++c) {
    if (!used[c]) continue;
    key.clear();
    if (int32_t(c) == seeThrough) {
      key.push_back(kGifClear);
    } else {
      for (const GifLooks& l : looks) key.push_back(l[c]);
      if (looks.empty()) key.push_back(0);
    }
    const auto [at, added] = numbers.emplace(key, uint8_t(firsts.size()));
    if (added) firsts.push_back(c);
    merged.to[c] = at->second;
    if (int32_t(c) == seeThrough) merged.seeThrough = at->second;
  }
  for (size_t n = 0; n < firsts.size(); ++n) merged.used[n] = 1;
  for (const std::vector<Rgb>& colours : palettes) {
    std::vector<Rgb>& table = merged.palettes.emplace_back();
    for (size_t first : firsts) table.push_back(first < colours.size() ? colours[first] : Rgb{0, 0, 0});
    if (table.size() < 2) table.resize(2, Rgb{0, 0, 0});
  }
  return merged;
}

void GifRenumber(uint8_t* pixels, size_t count, const std::array<uint8_t, 256>& to) {
  for (size_t i = 0; i < count; ++i) pixels[i] = to[pixels[i]];
}

// The most bytes of flattened frames an animation holds at once.
constexpr size_t kGifFrameBytes = size_t(64) << 20;

}  // namespace

void GifLzw(const uint8_t* pixels, size_t count, int32_t minimumCodeSize, std::vector<uint8_t>& out) {
  const int32_t m = std::clamp(minimumCodeSize, 2, 8);
  std::unique_ptr<GifLzwTable> dictionary = SpareTables().Take(m);
  std::vector<uint8_t> codes;
  SizeForOverwrite(codes, GifCodeRoom(count));
  AppendGifImageData(out, m, codes.data(), GifLzwCodes(*dictionary, pixels, count, m, codes.data()));
  SpareTables().Give(m, std::move(dictionary));
}

void GifLzw(const std::vector<uint8_t>& pixels, int32_t minimumCodeSize, std::vector<uint8_t>& out) {
  GifLzw(pixels.data(), pixels.size(), minimumCodeSize, out);
}

bool WriteGif(int32_t width, int32_t height, const std::vector<std::vector<uint8_t>>& frames,
              const std::vector<int32_t>& delays, const std::vector<std::vector<Rgb>>& palettes,
              int32_t seeThrough, std::vector<uint8_t>& out, std::string& error) {
  if (GifSizeRefused(width, height, error)) return false;
  // Frames of another size are cut or filled with colour 0 to the screen's.
  // (Growing `resized` moves the copies' owners, never their buffers.)
  const size_t pixelCount = size_t(width) * size_t(height);
  std::vector<std::vector<uint8_t>> resized;
  std::vector<const uint8_t*> pointers;
  pointers.reserve(frames.size());
  for (const std::vector<uint8_t>& frame : frames) {
    if (frame.size() == pixelCount) {
      pointers.push_back(frame.data());
      continue;
    }
    std::vector<uint8_t>& copy = resized.emplace_back(pixelCount, uint8_t(0));
    std::copy_n(frame.begin(), std::min(frame.size(), pixelCount), copy.begin());
    pointers.push_back(copy.data());
  }
  GifFrames source;
  source.count = pointers.size();
  source.batch = std::max<size_t>(pointers.size(), 1);
  source.load = [&](size_t, std::vector<const uint8_t*>& out) { std::copy_n(pointers.begin(), out.size(), out.begin()); };
  for (size_t j = 0; j < pointers.size() && source.highest < 255; ++j)
    if (j == 0 || pointers[j] != pointers[j - 1])
      source.highest = std::max(source.highest, GifHighest(pointers[j], pixelCount));
  std::vector<uint8_t> file;
  if (!WriteGifFrames(width, height, source, delays, palettes, seeThrough, file, error)) return false;
  out = std::move(file);
  return true;
}

namespace {

// Flattens a frame of the document into one colour number a pixel.
using GifFlatten = std::function<void(int32_t frame, std::vector<uint8_t>& numbers)>;

// The document's frames, each made colour numbers by `flattenFrame`, as a
// GIF89a with their durations over `palettes` (WriteAnimatedGif).
bool WriteFlattenedGif(const Document& document, const GifFlatten& flattenFrame,
                       std::vector<std::vector<Rgb>> palettes, int32_t transparent, bool mergeColours,
                       std::vector<uint8_t>& out, std::string& error) {
  const size_t frameCount = std::max<size_t>(document.frames.size(), 1);
  std::vector<int32_t> delays(frameCount, 100);
  for (size_t f = 0; f < document.frames.size(); ++f) delays[f] = document.frames[f].duration;

  // The frames are flattened into one block, as many at a time as
  // kGifFrameBytes holds: all of them, unless the animation is very large;
  // they are then flattened twice, first only to find the colour numbers
  // used, which the file's header needs before any frame.
  const size_t pixelCount = size_t(std::max(document.width, 0)) * size_t(std::max(document.height, 0));
  GifFrames source;
  source.count = frameCount;
  source.batch = std::clamp<size_t>(kGifFrameBytes / std::max<size_t>(pixelCount, 1), 1, frameCount);
  std::vector<uint8_t> block(pixelCount * source.batch), picture;
  std::optional<GifMergedColours> merged;
  const auto flatten = [&](size_t first, std::vector<const uint8_t*>& pointers) {
    for (size_t j = 0; j < pointers.size(); ++j) {
      flattenFrame(int32_t(first + j), picture);
      uint8_t* to = block.data() + j * pixelCount;
      std::copy_n(picture.begin(), std::min(picture.size(), pixelCount), to);
      if (merged) GifRenumber(to, pixelCount, merged->to);
      pointers[j] = to;
    }
  };
  std::vector<const uint8_t*> all;
  source.used.emplace();
  if (source.batch == frameCount) {
    all.resize(frameCount);
    flatten(0, all);
    GifMarkColours(block.data(), block.size(), *source.used);
    source.load = [&](size_t, std::vector<const uint8_t*>& out) { std::copy_n(all.begin(), out.size(), out.begin()); };
  } else {
    for (size_t f = 0; f < frameCount; ++f) {
      flattenFrame(int32_t(f), picture);
      GifMarkColours(picture.data(), std::min(picture.size(), pixelCount), *source.used);
    }
    source.load = flatten;
  }
  if (mergeColours) {
    merged = GifMergeColours(*source.used, palettes, transparent);
    if (source.batch == frameCount) GifRenumber(block.data(), block.size(), merged->to);
    source.used = merged->used;
    palettes = merged->palettes;
    transparent = merged->seeThrough;
  }
  source.highest = GifHighestMarked(*source.used);

  std::vector<uint8_t> file;
  if (!WriteChangedGifFrames(document.width, document.height, source, delays, palettes, transparent, file, error))
    return false;
  out = std::move(file);
  return true;
}

// A true-colour pixel with its alpha dropped, and whether it shows (alpha
// 128 or more, as a palette copy of the picture takes it).
uint32_t GifRgbOf(uint32_t colour) { return colour & 0xFFFFFFu; }
bool GifShows(uint32_t colour) { return AlphaOf(colour) >= 128; }

}  // namespace

bool WriteAnimatedGif(const Document& document, uint32_t layerMask, int32_t paletteSet, int32_t transparent,
                      std::vector<uint8_t>& out, std::string& error, bool mergeColours) {
  const size_t frameCount = std::max<size_t>(document.frames.size(), 1);
  const int32_t set =
      document.palettes.empty() ? -1 : std::clamp<int32_t>(paletteSet, 0, int32_t(document.palettes.size()) - 1);
  const bool framesHavePalettes =
      std::any_of(document.frames.begin(), document.frames.end(), [](const Frame& f) { return f.hasPalette; });
  std::vector<std::vector<Rgb>> palettes;
  if (framesHavePalettes && set == 0) {
    for (size_t f = 0; f < frameCount; ++f) {
      std::vector<Rgb> colours = document.FramePalette(int32_t(f));
      if (colours.size() < 2) colours.resize(2, Rgb{0, 0, 0});
      palettes.push_back(std::move(colours));
    }
  } else {
    palettes.push_back(set >= 0 ? document.palettes[size_t(set)].colours : std::vector<Rgb>{});
  }
  const GifFlatten flatten = [&](int32_t frame, std::vector<uint8_t>& numbers) {
    document.FlattenFrame(frame, layerMask, numbers);
  };
  return WriteFlattenedGif(document, flatten, std::move(palettes), transparent, mergeColours, out, error);
}

bool WriteTrueColourGif(const Document& document, uint32_t layerMask, std::vector<uint8_t>& out, std::string& error) {
  // The colours in the order the frames first show them.
  const int32_t frameCount = std::max<int32_t>(document.FrameCount(), 1);
  std::unordered_map<uint32_t, uint8_t> numbers;
  std::vector<Rgb> colours;
  std::vector<uint32_t> rgba;
  for (int32_t f = 0; f < frameCount; ++f) {
    document.FlattenFrameRgba(f, layerMask, rgba);
    uint32_t last = 0xFFFFFFFFu;
    for (const uint32_t colour : rgba) {
      if (!GifShows(colour)) {
        error = "Some of its pixels are see-through.";
        return false;
      }
      const uint32_t rgb = GifRgbOf(colour);
      if (rgb == last) continue;
      last = rgb;
      if (numbers.count(rgb)) continue;
      if (colours.size() == 256) {
        error = "It shows more than 256 colours.";
        return false;
      }
      numbers.emplace(rgb, uint8_t(colours.size()));
      colours.push_back(Rgb{RedOf(colour), GreenOf(colour), BlueOf(colour)});
    }
  }
  if (colours.size() < 2) colours.resize(2, Rgb{0, 0, 0});
  const GifFlatten flatten = [&](int32_t frame, std::vector<uint8_t>& to) {
    document.FlattenFrameRgba(frame, layerMask, rgba);
    to.resize(rgba.size());
    uint32_t last = 0xFFFFFFFFu;
    uint8_t number = 0;
    for (size_t i = 0; i < rgba.size(); ++i) {
      const uint32_t rgb = GifRgbOf(rgba[i]);
      if (rgb != last) {
        last = rgb;
        const auto found = numbers.find(rgb);
        number = found != numbers.end() ? found->second : 0;
      }
      to[i] = number;
    }
  };
  return WriteFlattenedGif(document, flatten, {colours}, -1, false, out, error);
}

bool WriteCyclingGif(const Document& document, uint32_t layerMask, int32_t paletteSet, int32_t transparent,
                     std::vector<uint8_t>& out, std::string& error) {
  static const Palette kNoPalette;
  const Palette& palette =
      document.palettes.empty()
          ? kNoPalette
          : document.palettes[size_t(std::clamp<int32_t>(paletteSet, 0, int32_t(document.palettes.size()) - 1))];

  double fastest = 0.0, longest = 0.0;
  bool smooth = false;
  for (const CycleRange& range : palette.cycles) {
    const double loop = CycleLoopLength(range);
    if (!(loop > 0.0)) continue;
    fastest = std::max(fastest, double(CycleStepRate(range)));
    longest = std::max(longest, loop);
    smooth = smooth || range.smooth;
  }
  if (!(fastest > 0.0)) {
    error = "This palette has no colour cycling ranges switched on.";
    return false;
  }
  double step = std::max(1.0 / fastest, 0.02);
  if (smooth && step > 0.04) step = 0.04;
  const int32_t frameCount = int32_t(std::clamp<double>(std::round(longest / step), 1.0, 256.0));
  const int32_t delay = int32_t(std::lround(step * 1000.0));

  std::vector<uint8_t> picture;
  document.FlattenFrame(document.currentFrame, layerMask, picture);
  picture.resize(size_t(std::max(document.width, 0)) * size_t(std::max(document.height, 0)), 0);
  GifFrames source;
  source.count = size_t(frameCount);
  source.batch = size_t(frameCount);
  source.load = [&](size_t, std::vector<const uint8_t*>& out) { std::fill(out.begin(), out.end(), picture.data()); };
  source.used.emplace();
  GifMarkColours(picture.data(), picture.size(), *source.used);
  source.highest = GifHighestMarked(*source.used);
  const std::vector<int32_t> delays(size_t(frameCount), delay);
  std::vector<std::vector<Rgb>> palettes;
  palettes.reserve(size_t(frameCount));
  for (int32_t j = 0; j < frameCount; ++j) palettes.push_back(CyclePaletteAt(palette, double(j) * step));

  std::vector<uint8_t> file;
  if (!WriteChangedGifFrames(document.width, document.height, source, delays, palettes, transparent, file, error))
    return false;
  out = std::move(file);
  return true;
}

}  // namespace qrl::exporter
