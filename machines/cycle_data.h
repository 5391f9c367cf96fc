#pragma once
// Colour cycling as data for games: the cycling sampled once a display frame
// over one loop, palette tables in six machine colour formats, cycle
// definitions as text, and the files they are written to.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/rgb.h"
#include "machines/data_text.h"
#include "palette/palette.h"

namespace qrl {

// The loop of a palette's cycling sampled at a display rate; runs of equal
// palettes are one step.
struct CycleSteps {
  std::vector<std::vector<Rgb>> stepPalettes;  // the distinct palettes in order
  std::vector<int32_t> stepFrames;             // display frames each step lasts (at least 1)
  int32_t sampleRate = 50;                     // Hz, 1..1000
  int32_t totalFrames = 1;                     // 1..4,096
  bool complete = true;                        // false when the loops do not line up within 4,096 frames
};

// The palette's cycle ranges sampled at `rate` (clamped to 1..1000) frames a
// second over one whole loop (cut at 4,096 frames); the wrap-around of a
// complete loop is one step.
CycleSteps MakeCycleSteps(const Palette& palette, int32_t rate);

// The machine colour formats of palette tables, in the order of the format
// list: 24-bit RGB, Spectrum Next 9-bit, Amiga 12-bit, Atari ST, Mega Drive
// CRAM, SNES CGRAM.
constexpr int32_t kCycleFormatCount = 6;
// "24-bit RGB (3 bytes a colour)" ...; empty outside 0..5.
const char* CycleFormatName(int32_t format);

// The bytes of colours first .. first + count - 1 in a format (black for an
// index outside the list); colours are reduced to the format's bits a gun by
// the user's rounding preference (24-bit RGB keeps them). Nothing for a
// count of 0 or less or a format outside 0..5.
std::vector<uint8_t> EncodePaletteEntries(const std::vector<Rgb>& colours, int32_t first, int32_t count,
                                          int32_t format);

// Every step in turn: with `leadWithFrames`, the step's frame count (one byte
// for formats 0 and 1, capped at 255; a 16-bit word in the format's byte order
// for the others, capped at 65,535), then its entries. A count that does not
// fit its field adds a sentence naming the format to `warnings`.
std::vector<uint8_t> CyclePaletteTables(const CycleSteps& steps, int32_t first, int32_t count, int32_t format,
                                        bool leadWithFrames, std::vector<std::string>& warnings);

// The cycle definitions: three comment lines, then one line of numbers for
// each enabled range that runs (kind, frames per step at `rate`, flags, slot
// count, slots or colours) with its label. Hue shifts and smooth ranges are
// left out with a sentence each in `warnings`.
std::string WriteCycleDefinitions(const Palette& palette, int32_t rate, std::vector<std::string>& warnings);

// Writes the palette tables of `steps` to `path` in the form its extension
// asks for, through the safe writer: a failed export leaves the old file
// whole. False with the writer's sentence in `error`; warnings as for
// CyclePaletteTables.
bool ExportCyclePaletteTables(const std::filesystem::path& path, const CycleSteps& steps, int32_t first,
                              int32_t count, int32_t format, bool leadWithFrames, std::vector<std::string>& warnings,
                              std::string& error);

// Writes the cycle definitions of `palette` at `rate` to `path` through the
// safe writer. False with the writer's sentence in `error`.
bool ExportCycleDefinitions(const std::filesystem::path& path, const Palette& palette, int32_t rate,
                            std::vector<std::string>& warnings, std::string& error);

}  // namespace qrl
