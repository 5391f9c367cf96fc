#pragma once
// The sprite sheets' data formats the program saves, listed once for the
// Save the sheet's data menu and the sheet.save command.
#include <string>
#include <vector>

namespace qrl {

// One data format a canvas's sprites can be saved in: its menu label, its
// key (the sheet.save command's format), the file's extension, the Save
// dialog's filter and the menu item's tooltip.
struct SheetFormatItem {
  const char* label;
  const char* key;
  const char* extension;
  const char* filter;
  const char* tooltip;
};

// Every format, in the order the menu shows them and sheet.save offers them.
inline constexpr SheetFormatItem kSheetFormats[] = {
    {"Gideros (.txt)", "gideros", ".txt", "Gideros texture pack (*.txt)", ""},
    {"TexturePacker JSON hash (.json)", "json-hash", ".json", "JSON hash (*.json)", ""},
    {"TexturePacker JSON array (.json)", "json-array", ".json", "JSON array (*.json)", ""},
    {"Aseprite JSON (.json)", "aseprite", ".json", "Aseprite JSON (*.json)",
     "TexturePacker's hash with each frame's time and the animations as frame tags (what Aseprite exports;\nPhaser, "
     "Godot and others read it)."},
    {"Phaser 3 multi-atlas (.json)", "phaser", ".json", "Phaser 3 multi-atlas (*.json)",
     "One JSON for every sheet of a set (this.load.multiatlas in Phaser 3), as TexturePacker writes it for Phaser."},
    {"libGDX atlas (.atlas)", "libgdx", ".atlas", "libGDX atlas (*.atlas)",
     "libGDX's texture atlas: walk_0001-style frames as one region with indexes (an Animation in libGDX)."},
    {"Unity (.tpsheet)", "unity", ".tpsheet", "Unity sprite sheet data (*.tpsheet)",
     "For Unity: TexturePacker's free importer (TexturePackerImporter, from the Unity Asset Store) slices the "
     "sheet\ninto Unity sprites with their pivots. Put the .tpsheet and the PNG in the project's Assets together."},
    {"Godot SpriteFrames (.tres)", "godot", ".tres", "Godot SpriteFrames (*.tres)",
     "For Godot 4: a SpriteFrames resource for an AnimatedSprite2D, its animations from walk_0001-style frames "
     "and\ntags, each frame's time kept. Save it in the project's top folder with the PNG (it points at "
     "res://sheet.png;\nGodot fixes the path if you move them together in its FileSystem panel)."},
    {"TexturePacker project (.tps)...", "tps", ".tps", "TexturePacker project (*.tps)",
     "A project TexturePacker can open and carry on with: the packing settings, the data (JSON hash, beside "
     "it)\nand the sprites (a folder pack: its pictures, relative to the project)."},
};

// The formats' keys, in that order.
inline std::vector<std::string> SheetFormatKeys() {
  std::vector<std::string> keys;
  for (const SheetFormatItem& format : kSheetFormats) keys.emplace_back(format.key);
  return keys;
}

}  // namespace qrl
