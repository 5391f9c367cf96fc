// GIF89a files: the writer shared by the still, animated and colour-cycling
// exports, and its LZW compressor.
#include "retro/gif_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/document.h"
#include "palette/colour_cycle.h"
#include "palette/palette.h"
#include "retro/picture_encoders.h"

namespace qrl::exporter {
namespace {

constexpr int32_t kGifMaxCode = 4095;

// The LZW dictionary: (prefix code, colour) to code, open addressing with
// linear probing. An entry keeps the key in its high 20 bits and the code in
// its low 12; codes given out are never 0, so 0 marks an empty slot.
class GifLzwDictionary {
 public:
  GifLzwDictionary() : slots_(kSlots, 0) {}

  void Clear() { std::fill(slots_.begin(), slots_.end(), 0u); }

  // The code of `key`, or -1 with `slot` at the empty slot where it belongs.
  int32_t Find(uint32_t key, uint32_t& slot) const {
    uint32_t at = (key * 2654435761u) >> (32 - kSlotBits);
    for (;;) {
      const uint32_t entry = slots_[at];
      if (entry == 0) {
        slot = at;
        return -1;
      }
      if ((entry >> 12) == key) return int32_t(entry & 0xFFFu);
      at = (at + 1) & (kSlots - 1);
    }
  }
  void Put(uint32_t slot, uint32_t key, uint32_t code) { slots_[slot] = (key << 12) | code; }

 private:
  // Twice the most codes a dictionary holds, so probes stay short.
  static constexpr uint32_t kSlotBits = 13;
  static constexpr uint32_t kSlots = 1u << kSlotBits;
  std::vector<uint32_t> slots_;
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
  out.reserve(pixelCount * frames.size() / 2 + 1024);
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

  size_t dataAt = 0, dataSize = 0;  // the last frame's image data in `out`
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

    if (j > 0 && frames[j] == frames[j - 1]) {
      const size_t at = out.size();
      out.resize(at + dataSize);
      std::memcpy(out.data() + at, out.data() + dataAt, dataSize);
      dataAt = at;
    } else {
      dataAt = out.size();
      GifLzw(frames[j], pixelCount, codeSize, out);
      dataSize = out.size() - dataAt;
    }
  }
  out.push_back(0x3B);
  return true;
}

}  // namespace

void GifLzw(const uint8_t* pixels, size_t count, int32_t minimumCodeSize, std::vector<uint8_t>& out) {
  const int32_t m = std::clamp(minimumCodeSize, 2, 8);
  out.push_back(uint8_t(m));
  const uint32_t clear = 1u << m;
  const uint32_t end = clear + 1;
  const uint32_t colourMask = clear - 1;
  int32_t width = m + 1;
  uint32_t next = clear + 2;
  GifLzwDictionary dictionary;
  GifCodeWriter codes(out);

  codes.Put(clear, width);
  if (count > 0) {
    uint32_t current = pixels[0] & colourMask;
    for (size_t i = 1; i < count; ++i) {
      const uint32_t colour = pixels[i] & colourMask;
      const uint32_t key = current << 8 | colour;
      uint32_t slot;
      const int32_t found = dictionary.Find(key, slot);
      if (found >= 0) {
        current = uint32_t(found);
        continue;
      }
      codes.Put(current, width);
      const uint32_t added = next++;
      dictionary.Put(slot, key, added);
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
  std::vector<std::vector<uint8_t>> pictures(frameCount);
  std::vector<const uint8_t*> pointers(frameCount);
  std::vector<int32_t> delays(frameCount, 100);
  for (size_t f = 0; f < frameCount; ++f) {
    document.FlattenFrame(int32_t(f), layerMask, pictures[f]);
    pointers[f] = pictures[f].data();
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
