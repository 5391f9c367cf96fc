/*
 * Turns a palette's colour cycling into data that a game can play back, by two separate routes.
 * MakeCycleSteps samples the moving palette frame by frame into a CycleSteps, which
 * CyclePaletteTables encodes step by step through EncodePaletteEntries. WriteCycleDefinitions
 * skips the sampling and describes the ranges themselves as lines of numbers. The two export
 * functions build the whole contents in memory first and then hand them to WriteFileSafely.
 * Warnings are appended to the caller's list and never cleared here, so they also remain when the
 * write fails.
 */
#include "machines/cycle_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "machines/colour_model.h"
#include "platform/safe_file.h"

namespace qrl {

namespace {

constexpr int32_t kMaxLoopFrames = 4096;

// Writes the low 16 bits; 300 (0x012C) becomes 01 2C big-endian or 2C 01 little-endian.
void Word(std::vector<uint8_t>& out, uint32_t word, bool bigEndian) {
  if (bigEndian) {
    out.push_back(uint8_t(word >> 8));
    out.push_back(uint8_t(word));
  } else {
    out.push_back(uint8_t(word));
    out.push_back(uint8_t(word >> 8));
  }
}

}  // namespace

CycleSteps MakeCycleSteps(const Palette& palette, int32_t rate) {
  CycleSteps steps;
  rate = std::clamp(rate, 1, 1000);
  steps.sampleRate = rate;
  int64_t total = 1;
  for (const CycleRange& range : palette.cycles) {
    const double loop = CycleLoopLength(range);
    // Written as !(x > 0) so that NaN is skipped along with zero and negative lengths.
    if (!(loop > 0) || !(rate * loop > 0)) continue;
    // At least 1, because std::lcm with 0 gives 0 and would empty the loop.
    const int64_t frames = std::max<int64_t>(1, std::llround(rate * loop));
    // The cap keeps the multiple small enough for 64 bits, and a loop cut to 4,097 frames still
    // pushes the total past the limit, so it is still noticed.
    total = std::lcm(total, std::min<int64_t>(frames, kMaxLoopFrames + 1));
    if (total > kMaxLoopFrames) {
      total = kMaxLoopFrames;
      steps.complete = false;
      break;
    }
  }
  steps.totalFrames = int32_t(total);
  for (int64_t i = 0; i < total; ++i) {
    // The small offset puts the sample just after the start of the frame. Frame 25 at 50 Hz is
    // exactly 0.5 s, where a range of 4 steps a second changes, and rounding must not leave it on
    // the old step.
    std::vector<Rgb> p = CyclePaletteAt(palette, (double(i) + 0.0001) / rate);
    if (!steps.stepPalettes.empty() && steps.stepPalettes.back() == p) {
      ++steps.stepFrames.back();
    } else {
      steps.stepPalettes.push_back(std::move(p));
      steps.stepFrames.push_back(1);
    }
  }
  // The last step runs on into the first when the loop repeats, so its frames move there and the
  // total stays the same. A cut loop has no such join, and with fewer than two steps the first
  // would be compared with itself.
  if (steps.complete && steps.stepPalettes.size() >= 2 && steps.stepPalettes.back() == steps.stepPalettes.front()) {
    steps.stepFrames.front() += steps.stepFrames.back();
    steps.stepPalettes.pop_back();
    steps.stepFrames.pop_back();
  }
  return steps;
}

const char* CycleFormatName(int32_t format) {
  static const char* const kNames[kCycleFormatCount] = {
      "24-bit RGB (3 bytes a colour)",          "Spectrum Next 9-bit (2 bytes a colour)",
      "Amiga 12-bit (0RGB words, big-endian)",  "Atari ST (0RGB words, 3 bits a gun)",
      "Mega Drive CRAM (0BGR words, big-endian)", "SNES CGRAM (BGR555 words, little-endian)"};
  return format >= 0 && format < kCycleFormatCount ? kNames[format] : "";
}

std::vector<uint8_t> EncodePaletteEntries(const std::vector<Rgb>& colours, int32_t first, int32_t count,
                                          int32_t format) {
  std::vector<uint8_t> out;
  if (count <= 0 || format < 0 || format >= kCycleFormatCount) return out;
  // Bits a gun, in the same order as kNames and the cases below.
  static constexpr int32_t kBits[kCycleFormatCount] = {8, 3, 4, 3, 3, 5};
  for (int64_t i = first; i < int64_t(first) + count; ++i) {
    const Rgb c = i >= 0 && i < int64_t(colours.size()) ? colours[size_t(i)] : Rgb{0, 0, 0};
    if (format == 0) {
      out.insert(out.end(), {c.r, c.g, c.b});
      continue;
    }
    const int32_t bits = kBits[format];
    const GunLevels l = ReduceToBits(c, bits, bits, bits);
    const uint32_t r = uint32_t(l.r), g = uint32_t(l.g), b = uint32_t(l.b);
    switch (format) {
      case 1:
        // Three bits of red, three of green and the upper two of blue; the lowest blue bit goes in
        // the second byte. Blue at level 7 gives 03 01.
        out.push_back(uint8_t(r * 32 + g * 4 + b / 2));
        out.push_back(uint8_t(b & 1));
        break;
      case 2:
      case 3: Word(out, r * 256 + g * 16 + b, true); break;
      // Doubling moves the 3-bit levels to bits 1-3 of their nibbles, so white is 0E EE.
      case 4: Word(out, (b * 256 + g * 16 + r) * 2, true); break;
      case 5: Word(out, b * 1024 + g * 32 + r, false); break;
    }
  }
  return out;
}

std::vector<uint8_t> CyclePaletteTables(const CycleSteps& steps, int32_t first, int32_t count, int32_t format,
                                        bool leadWithFrames, std::vector<std::string>& warnings) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < steps.stepPalettes.size(); ++i) {
    if (leadWithFrames) {
      const int32_t frames = i < steps.stepFrames.size() ? steps.stepFrames[i] : 1;
      const bool oneByte = format == 0 || format == 1;
      const int32_t most = oneByte ? 255 : 65535;
      const int32_t n = std::clamp(frames, 1, most);
      if (frames > most)
        warnings.push_back("Step " + std::to_string(i + 1) + " lasts " + std::to_string(frames) + " frames, but " +
                           CycleFormatName(format) + " keeps at most " + std::to_string(most) +
                           " frames a step, so it is written as " + std::to_string(most) + ".");
      if (oneByte)
        out.push_back(uint8_t(n));
      else
        Word(out, uint32_t(n), format != 5);
    }
    // Steps are all the same size: 20 Amiga colours with a leading count take 2 + 40 = 42 bytes.
    std::vector<uint8_t> entries = EncodePaletteEntries(steps.stepPalettes[i], first, count, format);
    out.insert(out.end(), entries.begin(), entries.end());
  }
  return out;
}

std::string WriteCycleDefinitions(const Palette& palette, int32_t rate, std::vector<std::string>& warnings) {
  std::string text = "; Quorel colour cycles at " + std::to_string(rate) + " Hz\n";
  text += "; each line: kind (0 range, 1 chosen slots, 2 colour list), frames per step, flags (1 reverse, 2 bounce), "
          "slot count, slots...\n";
  text += "; colour lists: the slot, then the colours as 24-bit RGB\n";
  for (size_t k = 0; k < palette.cycles.size(); ++k) {
    const CycleRange& range = palette.cycles[k];
    const std::string label = range.name.empty() ? "cycle " + std::to_string(k + 1) : "\"" + range.name + "\"";
    const double stepRate = CycleStepRate(range);
    if (!range.enabled || !(stepRate > 0)) continue;
    if (range.kind == 3) {
      warnings.push_back(label + " is a hue shift: export it as palette tables.");
      continue;
    }
    if (range.smooth) {
      warnings.push_back(label + " blends smoothly: export it as palette tables.");
      continue;
    }
    std::vector<std::string> numbers;
    numbers.push_back(std::to_string(range.kind));
    // Whole frames, so the speed can differ from the tables: 4 steps a second at 50 Hz is 12.5
    // frames, written as 13.
    numbers.push_back(std::to_string(std::max<int64_t>(1, std::llround(rate / stepRate))));
    numbers.push_back(std::to_string((range.reverse ? 1 : 0) + (range.bounce ? 2 : 0)));
    if (range.kind == 0) {
      // The slots may be given either way round and are listed upwards; the direction is carried
      // by the reverse flag alone.
      const int32_t lo = std::min(range.firstSlot, range.lastSlot), hi = std::max(range.firstSlot, range.lastSlot);
      numbers.push_back(std::to_string(int64_t(hi) - lo + 1));
      for (int64_t s = lo; s <= hi; ++s) numbers.push_back(std::to_string(s));
    } else if (range.kind == 1) {
      numbers.push_back(std::to_string(range.slots.size()));
      for (uint8_t s : range.slots) numbers.push_back(std::to_string(s));
    } else {
      numbers.push_back(std::to_string(range.colours.size()));
      numbers.push_back(std::to_string(range.firstSlot));
      for (Rgb c : range.colours) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "$%x", unsigned(c.r) << 16 | unsigned(c.g) << 8 | c.b);
        numbers.push_back(hex);
      }
    }
    for (size_t i = 0; i < numbers.size(); ++i) text += (i ? ", " : "") + numbers[i];
    text += "   ; " + label + "\n";
  }
  return text;
}

bool ExportCyclePaletteTables(const std::filesystem::path& path, const CycleSteps& steps, int32_t first,
                              int32_t count, int32_t format, bool leadWithFrames, std::vector<std::string>& warnings,
                              std::string& error) {
  const std::vector<uint8_t> bytes = CyclePaletteTables(steps, first, count, format, leadWithFrames, warnings);
  char comment[512];
  // A count of 0 or less is described as one colour, so that the range never runs backwards.
  std::snprintf(comment, sizeof comment, "Colour cycling: %zu steps, colours %d-%d, %s%s", steps.stepPalettes.size(),
                first, first + std::max(count, 1) - 1, CycleFormatName(format),
                leadWithFrames ? ", each step led by its frames" : "");
  const std::string text = DataFileText(bytes, DataFormFromPath(path), DataSymbolFromPath(path, "cycling"), comment);
  return WriteFileSafely(path, text, error);
}

bool ExportCycleDefinitions(const std::filesystem::path& path, const Palette& palette, int32_t rate,
                            std::vector<std::string>& warnings, std::string& error) {
  return WriteFileSafely(path, WriteCycleDefinitions(palette, rate, warnings), error);
}

}  // namespace qrl
