#pragma once
// The sprite files of the "Export sprites" dialog: three binary files beside
// the chosen path, or one C or assembler text of three labelled blocks, and
// the hardware check's lines before they are written. SpriteModule::ExportSpriteFiles
// and App::StartSpriteExport (app/sprites/sprite_export_files.cpp) use these; the
// dialog itself is App::DrawSpriteExportDialog (panels/sprites/sprite_hardware_panels.cpp).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "retro/sprite_export.h"
#include "retro/sprite_rules.h"

namespace qrl {

class Document;

// Writes `bytes` to `path`, replacing any file there (no temporary file).
// True when the stream reports no failure.
bool WriteBytesToFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// The path in the same folder named the path's stem, then `suffix`, then
// ".bin" ("hero.bin", "_tables" gives "hero_tables.bin").
std::filesystem::path SiblingBinPath(const std::filesystem::path& path, const std::string& suffix);

// The labels' common start: the path's stem with every character that is no
// ASCII letter or digit as "_" (one for each UTF-16 unit it takes), behind
// "sprites_" when that is empty or starts with a digit.
std::string SpriteLabelBase(const std::filesystem::path& path);

// The one text of a C (`cText`) or assembler sprite file: the patterns, the
// tables and, when there is one, the palette, each labelled base + "_patterns",
// "_tables", "_palette".
std::vector<uint8_t> SpriteDataText(const SpriteExportData& data, const SpriteFormat& format,
                                    const std::string& base, bool cText);

// The hardware check of every sprite of the document against `rules`, one
// line a finding: the sprite's name, ", " + the animation's name + " step " +
// the step from 1 when the finding names an animation of it, then ": " and
// the finding.
std::vector<std::string> SpriteCheckLines(const Document& document, const SpriteRules& rules, uint32_t layerMask);

// The first row of SpriteFormats() made for `machine`; 0 when there is none.
int32_t SpriteFormatForMachine(const std::string& machine);

}  // namespace qrl
