// GIF89a files: the writer shared by the still, animated and colour-cycling
// exports, and its LZW compressor.
#include "retro/gif_writer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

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

// Codes packed least significant bit first into data sub-blocks appended to
// a byte vector: a length byte is reserved when a block begins and filled in
// when it holds 255 bytes or the data ends.
class GifCodeWriter {
 public:
  explicit GifCodeWriter(std::vector<uint8_t>& out) : out_(out) { StartBlock(); }

  void Put(uint32_t code, int32_t bits) {
    buffer_ |= uint64_t(code) << count_;
    count_ += bits;
    while (count_ >= 8) {
      Byte(uint8_t(buffer_));
      buffer_ >>= 8;
      count_ -= 8;
    }
  }

  // Flushes the last partial byte and closes the data: a shorter block for
  // what is left, then the zero-length terminator (a block left empty is the
  // terminator itself).
  void Finish() {
    if (count_ > 0) Byte(uint8_t(buffer_));
    buffer_ = 0;
    count_ = 0;
    const size_t gathered = out_.size() - lengthAt_ - 1;
    if (gathered > 0) {
      out_[lengthAt_] = uint8_t(gathered);
      out_.push_back(0);
    }
  }

 private:
  void StartBlock() {
    lengthAt_ = out_.size();
    out_.push_back(0);
  }
  void Byte(uint8_t b) {
    out_.push_back(b);
    if (out_.size() - lengthAt_ - 1 == 255) {
      out_[lengthAt_] = 255;
      StartBlock();
    }
  }

  std::vector<uint8_t>& out_;
  size_t lengthAt_ = 0;
  uint64_t buffer_ = 0;
  int32_t count_ = 0;
};

// One frame's image data with a dictionary made for code size m (2..8),
// which is left empty again.
void GifLzwWith(GifLzwTable& dictionary, const uint8_t* pixels, size_t count, int32_t m, std::vector<uint8_t>& out) {
  out.push_back(uint8_t(m));
  const uint32_t clear = 1u << m;
  const uint32_t end = clear + 1;
  const uint32_t colourMask = clear - 1;
  int32_t width = m + 1;
  uint32_t next = clear + 2;
  GifCodeWriter codes(out);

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
  codes.Finish();
  dictionary.Clear();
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

// The writer over frames given as pointers to width x height colour numbers;
// frames that share one buffer share one compression.
bool WriteGifFrames(int32_t width, int32_t height, const std::vector<const uint8_t*>& frames,
                    const std::vector<int32_t>& delays, const std::vector<std::vector<Rgb>>& palettes,
                    int32_t seeThrough, std::vector<uint8_t>& out, std::string& error) {
  if (width < 1 || height < 1 || width > 65535 || height > 65535) {
    error = "The image is too large for a GIF.";
    return false;
  }
  const size_t pixelCount = size_t(width) * size_t(height);

  // The fewest table bits that hold the first palette and every colour number.
  size_t needed = palettes.empty() ? 0 : palettes[0].size();
  {
    uint8_t highest = 0;
    const uint8_t* last = nullptr;
    for (const uint8_t* frame : frames) {
      if (frame == last) continue;
      last = frame;
      for (size_t i = 0; i < pixelCount; ++i) highest = std::max(highest, frame[i]);
      if (highest == 255) break;
    }
    needed = std::max(needed, size_t(highest) + 1);
  }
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

  if (frames.size() > 1) {
    const uint8_t loop[] = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
    out.insert(out.end(), std::begin(loop), std::end(loop));
  }

  // The image data of every frame that is not a repeat of the one before,
  // compressed side by side; each range of frames borrows a dictionary from
  // those made so far (at most one a thread) or makes one.
  std::vector<size_t> distinct;
  for (size_t j = 0; j < frames.size(); ++j)
    if (j == 0 || frames[j] != frames[j - 1]) distinct.push_back(j);
  std::vector<std::vector<uint8_t>> data(distinct.size());
  std::mutex spareLock;
  std::vector<std::unique_ptr<GifLzwTable>> spare;
  ParallelFor(int32_t(distinct.size()), 1, [&](int32_t first, int32_t last) {
    std::unique_ptr<GifLzwTable> dictionary;
    {
      std::lock_guard<std::mutex> hold(spareLock);
      if (!spare.empty()) {
        dictionary = std::move(spare.back());
        spare.pop_back();
      }
    }
    if (!dictionary) dictionary = std::make_unique<GifLzwTable>(codeSize);
    for (int32_t k = first; k < last; ++k) {
      data[size_t(k)].reserve(pixelCount / 4 + 64);
      GifLzwWith(*dictionary, frames[distinct[size_t(k)]], pixelCount, codeSize, data[size_t(k)]);
    }
    std::lock_guard<std::mutex> hold(spareLock);
    spare.push_back(std::move(dictionary));
  });
  size_t total = out.size() + 1;
  for (size_t j = 0, k = 0; j < frames.size(); ++j) {
    if (k + 1 < distinct.size() && distinct[k + 1] == j) ++k;
    total += 8 + 10 + (size_t(3) << bits) + data[k].size();
  }
  out.reserve(total);

  size_t k = 0;
  for (size_t j = 0; j < frames.size(); ++j) {
    out.push_back(0x21);
    out.push_back(0xF9);
    out.push_back(4);
    out.push_back(uint8_t(0x08 | (seeThrough >= 0 ? 1 : 0)));  // restore to the background
    GifPut16(out, GifDelay(j < delays.size() ? delays[j] : 0));
    out.push_back(seeThrough >= 0 ? uint8_t(seeThrough) : 0);
    out.push_back(0);

    out.push_back(0x2C);
    GifPut16(out, 0);
    GifPut16(out, 0);
    GifPut16(out, uint32_t(width));
    GifPut16(out, uint32_t(height));
    if (palettes.size() > 1 && j != 0) {
      out.push_back(uint8_t(0x80 | (bits - 1)));
      GifColourTable(out, palettes[std::min(j, palettes.size() - 1)], bits);
    } else {
      out.push_back(0);
    }
    if (k + 1 < distinct.size() && distinct[k + 1] == j) ++k;
    out.insert(out.end(), data[k].begin(), data[k].end());
  }
  out.push_back(0x3B);
  return true;
}

}  // namespace

void GifLzw(const uint8_t* pixels, size_t count, int32_t minimumCodeSize, std::vector<uint8_t>& out) {
  const int32_t m = std::clamp(minimumCodeSize, 2, 8);
  GifLzwTable dictionary(m);
  GifLzwWith(dictionary, pixels, count, m, out);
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
  std::vector<uint8_t> file;
  if (!WriteGifFrames(width, height, pointers, delays, palettes, seeThrough, file, error)) return false;
  out = std::move(file);
  return true;
}

bool WriteAnimatedGif(const Document& document, uint32_t layerMask, int32_t paletteSet, int32_t transparent,
                      std::vector<uint8_t>& out, std::string& error) {
  const size_t frameCount = std::max<size_t>(document.frames.size(), 1);
  // Every frame flattened into one block (one big block is reused from one
  // export to the next; many frame-sized ones are mapped afresh each time).
  const size_t pixelCount = size_t(std::max(document.width, 0)) * size_t(std::max(document.height, 0));
  std::vector<uint8_t> pictures(pixelCount * frameCount), picture;
  std::vector<const uint8_t*> pointers(frameCount);
  std::vector<int32_t> delays(frameCount, 100);
  for (size_t f = 0; f < frameCount; ++f) {
    document.FlattenFrame(int32_t(f), layerMask, picture);
    std::copy_n(picture.begin(), std::min(picture.size(), pixelCount), pictures.begin() + long(f * pixelCount));
    pointers[f] = pictures.data() + f * pixelCount;
    if (f < document.frames.size()) delays[f] = document.frames[f].duration;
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
  if (!WriteGifFrames(document.width, document.height, pointers, delays, palettes, transparent, file, error))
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
  const std::vector<const uint8_t*> frames(size_t(frameCount), picture.data());
  const std::vector<int32_t> delays(size_t(frameCount), delay);
  std::vector<std::vector<Rgb>> palettes;
  palettes.reserve(size_t(frameCount));
  for (int32_t j = 0; j < frameCount; ++j) palettes.push_back(CyclePaletteAt(palette, double(j) * step));

  std::vector<uint8_t> file;
  if (!WriteGifFrames(document.width, document.height, frames, delays, palettes, transparent, file, error))
    return false;
  out = std::move(file);
  return true;
}

}  // namespace qrl::exporter
