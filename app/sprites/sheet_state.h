#pragma once
// What the sprite-sheet features keep for the life of the program: the Pack
// window's choices, the number the next multipack set gets, and the canvases
// the latest sheet open made. The sprite module holds one (SpriteModule::sheets).
#include <cstdint>
#include <filesystem>
#include <vector>

#include "sprites/sheet_packer.h"

namespace qrl {

struct Session;

// What the packer packs (the Pack window's "Pack" combo, sheet.pack's "from").
enum class PackSource : int32_t { Frames = 0, Layers = 1, Sprites = 2, Folder = 3 };

struct SheetWork {
  // The Pack window: shown or not, what it packs, the folder for a folder
  // pack and the packing settings.
  bool packWindowShown = false;
  int32_t packSource = 0;
  std::filesystem::path packFolder;
  SheetPackSettings packSettings;
  // The id the next multipack set gets: never 0, never used twice.
  int32_t nextSetId = 1;
  // The canvases the latest SpriteModule::OpenSheetSet opened, in order.
  std::vector<Session*> opened;
};

}  // namespace qrl
