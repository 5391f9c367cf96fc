// GIF89a files: the writer shared by the still, animated and colour-cycling
// exports, and its LZW compressor.
#include "retro/gif_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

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
// the next call. `highest` is the highest colour number in any frame.
struct GifFrames {
  size_t count = 0;
  size_t batch = 1;
  std::function<void(size_t first, std::vector<const uint8_t*>& pointers)> load;
  uint8_t highest = 0;
};

// The whole file from frames in batches. Within a batch, a frame given by
// the same pointer as the one before is compressed once; the others are
// compressed side by side, each range of frames borrowing a dictionary from
// those made so far (at most one a thread) or making one.
bool WriteGifFrames(int32_t width, int32_t height, const GifFrames& frames, const std::vector<int32_t>& delays,
                    const std::vector<std::vector<Rgb>>& palettes, int32_t seeThrough, std::vector<uint8_t>& out,
                    std::string& error) {
  if (width < 1 || height < 1 || width > 65535 || height > 65535) {
    error = "The image is too large for a GIF.";
    return false;
  }
  const size_t pixelCount = size_t(width) * size_t(height);

  // The fewest table bits that hold the first palette and every colour number.
  const size_t needed = std::max(palettes.empty() ? size_t(0) : palettes[0].size(), size_t(frames.highest) + 1);
  int32_t bits = 1;
  while (bits < 8 && (size_t(1) << bits) < needed) ++bits;
  const int32_t codeSize = std::max(bits, 2);

  out.clear();
  const uint8_t header[] = {'G', 'I', 'F', '8', '9', 'a'};
  out.insert(out.end(), std::begin(header), std::end(header));
  GifPut16(out, uint32_t(width));
  GifPut16(out, uint32_t(height));
  out.push_back(uint8_t(0x80 | (bits - 1) << 4 | (bits - 1)));
  out.push_back(0);  // background colour
  out.push_back(0);  // pixel aspect
  GifColourTable(out, palettes.empty() ? std::vector<Rgb>{} : palettes[0], bits);

  if (frames.count > 1) {
    const uint8_t loop[] = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
    out.insert(out.end(), std::begin(loop), std::end(loop));
  }

  std::mutex spareLock;
  std::vector<std::unique_ptr<GifLzwTable>> spare;
  std::vector<const uint8_t*> pointers;
  std::vector<size_t> distinct;
  std::vector<std::vector<uint8_t>> data;
  const size_t batch = std::max<size_t>(frames.batch, 1);
  for (size_t first = 0; first < frames.count; first += batch) {
    pointers.assign(std::min(batch, frames.count - first), nullptr);
    frames.load(first, pointers);
    distinct.clear();
    for (size_t j = 0; j < pointers.size(); ++j)
      if (j == 0 || pointers[j] != pointers[j - 1]) distinct.push_back(j);
    data.assign(distinct.size(), {});
    ParallelFor(int32_t(distinct.size()), 1, [&](int32_t from, int32_t to) {
      std::unique_ptr<GifLzwTable> dictionary;
      {
        std::lock_guard<std::mutex> hold(spareLock);
        if (!spare.empty()) {
          dictionary = std::move(spare.back());
          spare.pop_back();
        }
      }
      if (!dictionary) dictionary = SpareTables().Take(codeSize);
      for (int32_t k = from; k < to; ++k) {
        std::vector<uint8_t>& codes = data[size_t(k)];
        SizeForOverwrite(codes, GifCodeRoom(pixelCount));
        codes.resize(GifLzwCodes(*dictionary, pointers[distinct[size_t(k)]], pixelCount, codeSize, codes.data()));
      }
      std::lock_guard<std::mutex> hold(spareLock);
      spare.push_back(std::move(dictionary));
    });

    size_t room = out.size() + 1;
    for (size_t j = 0, k = 0; j < pointers.size(); ++j) {
      if (k + 1 < distinct.size() && distinct[k + 1] == j) ++k;
      room += 8 + 10 + (size_t(3) << bits) + GifImageDataSize(data[k].size());
    }
    out.reserve(room);

    for (size_t j = 0, k = 0; j < pointers.size(); ++j) {
      const size_t frame = first + j;
      out.push_back(0x21);
      out.push_back(0xF9);
      out.push_back(4);
      out.push_back(uint8_t(0x08 | (seeThrough >= 0 ? 1 : 0)));  // restore to the background
      GifPut16(out, GifDelay(frame < delays.size() ? delays[frame] : 0));
      out.push_back(seeThrough >= 0 ? uint8_t(seeThrough) : 0);
      out.push_back(0);

      out.push_back(0x2C);
      GifPut16(out, 0);
      GifPut16(out, 0);
      GifPut16(out, uint32_t(width));
      GifPut16(out, uint32_t(height));
      if (palettes.size() > 1 && frame != 0) {
        out.push_back(uint8_t(0x80 | (bits - 1)));
        GifColourTable(out, palettes[std::min(frame, palettes.size() - 1)], bits);
      } else {
        out.push_back(0);
      }
      if (k + 1 < distinct.size() && distinct[k + 1] == j) ++k;
      AppendGifImageData(out, codeSize, data[k].data(), data[k].size());
    }
  }
  out.push_back(0x3B);
  for (std::unique_ptr<GifLzwTable>& table : spare) SpareTables().Give(codeSize, std::move(table));
  return true;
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
  if (width < 1 || height < 1 || width > 65535 || height > 65535) {
    error = "The image is too large for a GIF.";
    return false;
  }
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

bool WriteAnimatedGif(const Document& document, uint32_t layerMask, int32_t paletteSet, int32_t transparent,
                      std::vector<uint8_t>& out, std::string& error) {
  const size_t frameCount = std::max<size_t>(document.frames.size(), 1);
  std::vector<int32_t> delays(frameCount, 100);
  for (size_t f = 0; f < document.frames.size(); ++f) delays[f] = document.frames[f].duration;

  // The frames are flattened into one block, as many at a time as
  // kGifFrameBytes holds: all of them, unless the animation is very large;
  // they are then flattened twice, first only to find the highest colour
  // number, which the file's header needs before any frame.
  const size_t pixelCount = size_t(std::max(document.width, 0)) * size_t(std::max(document.height, 0));
  GifFrames source;
  source.count = frameCount;
  source.batch = std::clamp<size_t>(kGifFrameBytes / std::max<size_t>(pixelCount, 1), 1, frameCount);
  std::vector<uint8_t> block(pixelCount * source.batch), picture;
  const auto flatten = [&](size_t first, std::vector<const uint8_t*>& pointers) {
    for (size_t j = 0; j < pointers.size(); ++j) {
      document.FlattenFrame(int32_t(first + j), layerMask, picture);
      std::copy_n(picture.begin(), std::min(picture.size(), pixelCount), block.begin() + long(j * pixelCount));
      pointers[j] = block.data() + j * pixelCount;
    }
  };
  std::vector<const uint8_t*> all;
  if (source.batch == frameCount) {
    all.resize(frameCount);
    flatten(0, all);
    source.highest = GifHighest(block.data(), block.size());
    source.load = [&](size_t, std::vector<const uint8_t*>& out) { std::copy_n(all.begin(), out.size(), out.begin()); };
  } else {
    for (size_t f = 0; f < frameCount && source.highest < 255; ++f) {
      document.FlattenFrame(int32_t(f), layerMask, picture);
      source.highest = std::max(source.highest, GifHighest(picture.data(), std::min(picture.size(), pixelCount)));
    }
    source.load = flatten;
  }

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
  std::vector<uint8_t> file;
  if (!WriteGifFrames(document.width, document.height, source, delays, palettes, transparent, file, error))
    return false;
  out = std::move(file);
  return true;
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
  source.highest = GifHighest(picture.data(), picture.size());
  const std::vector<int32_t> delays(size_t(frameCount), delay);
  std::vector<std::vector<Rgb>> palettes;
  palettes.reserve(size_t(frameCount));
  for (int32_t j = 0; j < frameCount; ++j) palettes.push_back(CyclePaletteAt(palette, double(j) * step));

  std::vector<uint8_t> file;
  if (!WriteGifFrames(document.width, document.height, source, delays, palettes, transparent, file, error))
    return false;
  out = std::move(file);
  return true;
}

}  // namespace qrl::exporter
