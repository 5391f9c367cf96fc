// What the sprite module adds to the program: the sheet commands, File >
// Sprite sheets and File > Open's opener of sprite packers' projects.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/menu_entries.h"
#include "app/module.h"
#include "formats/file_kinds.h"
#include "app/session.h"
#include "app/sprites/sheet_formats.h"
#include "app/sprites/sprite_module.h"
#include "commands/command_line.h"

namespace qrl {

namespace {

using namespace menu;

// File > Sprite sheets: opening sheets with their data, saving a canvas's
// sprites in another tool's data format, and the Pack window.
MenuEntry SpriteSheetsMenu(SpriteModule& sprites, const cmd::Registry& registry, const MenuState& s) {
  std::vector<MenuEntry> items;
  items.push_back(WithTooltip(
      CommandItemWithBox(registry, "Open a sheet with its data...", true, "sheet.open", "Couldn't open the sprite sheet"),
      "A packed sheet and its data file: Gideros (.txt), TexturePacker's JSON (hash or array), Aseprite's JSON, "
      "a\nlibGDX atlas (.atlas), Unity's .tpsheet, Godot's SpriteFrames (.tres), or a TexturePacker project (.tps). "
      "The sheet opens as a picture, each region a sprite\n(Sprites panel), trimming and turning kept; frames named "
      "walk_0001, walk_0002... one sprite with an animation,\nAseprite's tags each an animation."));
  items.push_back(WithTooltip(
      CommandItemWithBox(registry, "Open a whole multipack set...", true, "sheet.open set=true",
                         "Couldn't open the sprite sheets"),
      "Pick any one of a set packed onto several sheets (TexturePacker's multipack: sheet0.json, sheet1.json "
      "...)\nand every sheet of it opens, each its own picture. A Phaser multi-atlas or a libGDX atlas of several "
      "pages\nopens whole from either menu item. Saving any sheet of a set saves them all."));

  // Null when there is no picture. The uses of canvas below test it first, directly or through
  // withSprites.
  Session* canvas = s.picture ? s.session : nullptr;
  std::vector<MenuEntry> formats;
  for (const SheetFormatItem& format : kSheetFormats) {
    MenuEntry item = WithTooltip(CommandItemWithBox(registry, format.label, true,
                                                    cmd::FormatLine("sheet.save", {{"format", format.key}}),
                                                    "Couldn't save the sheet's data"),
                                 format.tooltip);
    // The project format is listed without a tick. The other formats are ticked when their key
    // equals the picture's sheetFormat; without a canvas that test is false for each of them.
    const bool project = std::string(format.key) == "tps";
    formats.push_back(project ? std::move(item) : Ticked(std::move(item), canvas && canvas->picture->sheetFormat == format.key));
  }
  const bool withSprites = canvas && !canvas->document->sprites.sprites.empty();
  // withSprites implies a canvas, so the dereference happens only when there is one. Otherwise the
  // count is 1 and the single-sheet note is shown.
  const size_t sheets = withSprites ? sprites.SheetSetCanvases(*canvas).size() : 1;
  if (sheets <= 1) {
    formats.push_back(Text("The sheet itself is saved beside it as a PNG."));
  } else {
    // The count is that of the whole set: with three canvases the note begins "All 3 sheets of the
    // set are saved".
    formats.push_back(Text("All " + std::to_string(sheets) +
                           " sheets of the set are saved: one data file (Phaser, libGDX)\nor one each (name0, name1 "
                           "...), and name0.png ..."));
  }
  // The formats are moved out here, so the note about what gets saved has to be added before this
  // line.
  items.push_back(Submenu("Save the sheet's data", std::move(formats), withSprites));

  // packWindowShown belongs to the module's shared sheet state, so the menu entry and the Pack
  // window work from the same flag.
  items.push_back(WithTooltip(
      ShowWindowItem(registry, "Pack a sheet...", "sheet_pack", sprites.sheets.packWindowShown),
      "Pack the picture's frames, layers or sprites, or a folder of pictures, into one sheet:\ntrimmed, padded, "
      "identical ones stored once, in a power-of-two size if wanted."));
  return Submenu("Sprite sheets", std::move(items));
}

}  // namespace

// Kept apart from Register because the App adds file kinds as it is made, in the registry's order.
void SpriteModule::AddFileKinds() { context_.AddFileKinds(SheetFileKinds()); }

// Hands the context callbacks instead of doing the work now. They capture this module by pointer,
// so it must live as long as the context may call them.
void SpriteModule::Register(ModuleContext& context) {
  // A null target means the session that is active when the undo step is being kept, not the one
  // active at registration. The context is captured by reference and must outlive this callback
  // too.
  context.AddUndoScope(cmd::UndoScope::Sprites, [this, &context](Session* target) {
    return KeepSprites(target ? target : context.ActiveSession());
  });
  // The sheet and pose commands are registered separately but share the group name "sheets".
  context.AddCommands("sheets", [this] { RegisterSheetCommands(); });
  context.AddCommands("sheets", [this] { RegisterPoseCommands(); });
  // The submenu is built anew on each call of this callback, so its ticks, sheet count and notes
  // follow the canvas that is active at that moment.
  context.AddMenuEntries("file.sprite_sheets", [this](std::vector<MenuEntry>& entries) {
    // Its items don't read whether a stroke is held.
    entries.push_back(SpriteSheetsMenu(*this, context_.Registry(), ReadMenuState(context_, false)));
  });
  // A TexturePacker project opens as the sprite sheet it describes: its data
  // file and picture (one sheet, or its whole set when it is a multipack).
  context.AddFileOpener(FileContent::SheetProject,
                        [this](ModuleContext&, const FileFormat&, const std::filesystem::path& path) {
                          return OpenSheetProject(path);
                        });
}

}  // namespace qrl
