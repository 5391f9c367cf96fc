#pragma once
// Sprite sheets with the data files of other tools: the helpers that opening
// and saving sheets and multipack sets share (app/sprites/sheet_sets.cpp). The App's
// side is SpriteModule::OpenSheetSet, SpriteModule::SaveSheetData, SpriteModule::SaveSheetSet and
// SpriteModule::SheetSetCanvases. A file's extension is read with LowerExtension
// (base/extension.h) and a data file with ReadTextFile (platform/safe_file.h).
#include <filesystem>
#include <string>

#include "sprites/sheet_data.h"

namespace qrl {

// One sheet's data in the format `key` ("gideros", "json-hash", "json-array",
// "aseprite", "libgdx", "unity", "godot", "phaser"; any other key writes a
// TexturePacker JSON hash). Empty with the text in `text`, else the writer's
// sentence ("the data couldn't be written." when it gave none); `text` is
// then unchanged.
std::string WriteSheetDataText(const SheetData& sheet, const std::string& key, std::string& text);

// Writes a data file or a project through the safe writer: true when the
// file now holds exactly `text`; on failure an earlier file of that name is
// left whole and no half-written file stays behind, and `why` (when given)
// says so: the file's name, ": " and the safe writer's sentence.
bool WriteTextFile(const std::filesystem::path& path, const std::string& text, std::string* why = nullptr);

// The base of a set's file names: the path's file name without its last
// extension, every trailing decimal digit removed ("walk7.json" gives
// "walk"); "sheet" when nothing is left ("12.json").
std::string SheetSetBaseName(const std::filesystem::path& path);

// How the open's summary names the format of a data file: "Gideros", "JSON
// array", "Aseprite JSON", "libGDX atlas", "Unity .tpsheet", "Godot
// SpriteFrames", "Phaser 3 multi-atlas", and "JSON hash" for any other key.
std::string SheetFormatName(const std::string& key);

}  // namespace qrl
