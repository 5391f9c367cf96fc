#pragma once
// Readers of retro machines' picture files, each from the file's whole bytes:
// a new document of the matching built-in machine and screen mode, or none
// with a sentence for the user in `error`.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/rgb.h"
#include "document/document.h"

namespace qrl {

// A ZX Spectrum screen: 6,912 bytes (bitmap and colours) or 6,144 (bitmap
// alone, shown black on white).
std::unique_ptr<Document> ReadSpectrumScreen(const std::vector<uint8_t>& bytes, std::string& error);
// A Next Layer 2 picture (".nxi"): 256 x 192 row by row or 320 x 256 column
// by column, with or without a 512-byte palette in front.
std::unique_ptr<Document> ReadNextPicture(const std::vector<uint8_t>& bytes, std::string& error);
// Next sprite patterns (".spr"): 16 x 16 patterns of 256 bytes (8-bit) or
// 128 bytes (4-bit), one frame each, at most 128.
std::unique_ptr<Document> ReadNextSprites(const std::vector<uint8_t>& bytes, std::string& error);
// A Commodore 64 Koala multicolour picture (10,003 bytes, or 10,001 without
// its load address).
std::unique_ptr<Document> ReadKoala(const std::vector<uint8_t>& bytes, std::string& error);
// A Commodore 64 Art Studio hires picture (9,009 bytes, or 9,007 without
// its load address).
std::unique_ptr<Document> ReadArtStudio(const std::vector<uint8_t>& bytes, std::string& error);
// An IFF picture: ILBM of 1 to 8 planes (with HAM6, HAM8 and Extra
// Half-Brite) or the chunky PBM, with its colour cycles.
std::unique_ptr<Document> ReadIff(const std::vector<uint8_t>& bytes, std::string& error);
// A Degas or Degas Elite (compressed) picture of the Atari ST, with its
// colour cycles.
std::unique_ptr<Document> ReadDegas(const std::vector<uint8_t>& bytes, std::string& error);

// The 256 colours of a 512-byte Next palette (nine-bit colours).
std::vector<Rgb> DecodeNextPalette(const uint8_t* bytes);

// The built-in machine with this group and name, and the first of its screen
// modes whose name begins with `modeName`; null when either is missing.
const SystemProfile* FindBuiltInMachineMode(const std::string& group, const std::string& name,
                                            const std::string& modeName, const ScreenMode** mode);

// Said when a reader's built-in machine or screen mode is missing.
inline constexpr const char* kMissingSystemMessage = "Internal error: the built-in system for this format is missing.";

}  // namespace qrl
