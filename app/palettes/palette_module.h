#pragma once
// The palette's edits on the picture in front: colour-number maps, palettes
// used or loaded from files, single colours edited, the machine's colour
// depth, the palette library's folder, colour cycling played and the copper
// list's edits. Each edit is one undo step on the active view's canvas. The
// windows that call these (the Palette window and its sections, the Colour
// cycling and Copper windows) are panel objects; nothing here needs a window.
// The App holds one (App::palettes).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/palettes/colour_cycling.h"
#include "app/palettes/copper_window.h"
#include "app/palettes/palette_arrange.h"
#include "app/palettes/palette_panel.h"
#include "base/rgb.h"

namespace qrl {

class Document;
class ModuleContext;
class SelectionModule;
struct CopperList;
struct PaintTools;
struct Session;
struct SystemProfile;
struct View;

class PaletteModule {
 public:
  // Reaches the canvases, the status line and warnings through the context;
  // reads and sets the drawing colours, and refuses a colour map while the
  // selection floats.
  PaletteModule(ModuleContext& context, PaintTools& tools, const SelectionModule& selection)
      : context_(context), tools_(tools), selection_(selection) {}
  PaletteModule(const PaletteModule&) = delete;
  PaletteModule& operator=(const PaletteModule&) = delete;

  // Its file kinds (formats/file_kinds.h), added through the context as the
  // App is made, in the registry's order (AddModuleFileKinds).
  void AddFileKinds();

  // A palette edit on the active view's picture as one undo step (none when
  // nothing changed); false without an active picture.
  bool EditPalette(const std::string& label, const std::string& mergeKey, const std::function<void(Document&)>& edit);
  // One colour-number map step; its status line (with any cycle-range
  // sentences) shows for success and refusal alike. Nothing with a floating
  // selection held.
  bool ApplyPaletteMap(const std::vector<int32_t>& map, int32_t newSize, const std::string& label,
                       bool keepDrawingColours = false);
  // Colour `from` dropped on colour `to` of a palette of `colours`: moved
  // there, or with `swap` swapped with it, the picture the same (one undo
  // step and a status line). Nothing for numbers out of range or equal.
  void DropPaletteColour(int32_t from, int32_t to, int32_t colours, bool swap);
  // The colours fitted to the active picture's shown palette as one step,
  // with a report in the status line; false, with why in the status line,
  // when nothing was used (a tile map shows its tile set's colours).
  bool UsePalette(const std::vector<Rgb>& colours, const std::string& label);
  // A palette file's colours used as UsePalette does; a file that can't be
  // read shows a warning box and answers false.
  bool LoadPaletteInto(const std::filesystem::path& path, const std::string& label);
  // One colour of the palette set to `colour` snapped to the machine's
  // colours (steps of one key merge); answers the colour set.
  Rgb SetEditedColour(Document& document, int32_t palette, int32_t number, Rgb colour, const std::string& key);
  // The same from a typed "#RRGGBB" or "#RGB"; false, with a hint in the
  // status line, for other text.
  bool EnterHexColour(Document& document, int32_t palette, int32_t number, const std::string& text);
  void SetDocumentSystem(const SystemProfile& system, bool snap, const std::string& label);
  // The library's folder of the user's own palettes, and the shown palette
  // added to it (false with `error`, after a warning box, when not written).
  std::filesystem::path PaletteLibraryFolder() const;
  bool AddToPaletteLibrary(std::string& error);

  // Plays or pauses colour cycling in the active view (Tab, View menu), with
  // a hint when its palette has no ranges (app/palettes/colour_cycling.cpp).
  void ToggleColourCycling();
  // "Bake into palette" and the "Add:" buttons of the Colour cycling window
  // (app/palettes/colour_cycling.h).
  bool BakeColourCyclingStep(View& view, int32_t paletteSet);
  bool AddCycleStep(Session& session, int32_t paletteSet, NewCycleKind kind);

  // The Arrange popup for the active canvas and its items
  // (app/palettes/palette_arrange.h).
  ArrangeMenu MakeArrangeMenu() const;
  bool SortPaletteColours(int32_t palette, ColourSortKind kind);
  bool SwapLeftAndRightColours();
  bool GatherUsedColours();
  bool RemoveUnusedColours();

  // Every edit of a canvas's copper list is one undo step of the copper
  // scope (cmd::UndoScope::Copper), merged into the last step of the same
  // edit (app/palettes/copper_edit.cpp), or taken into a flagged command's
  // step; an equal list makes none.
  void EditCopper(Session& session, const std::string& label, const CopperList& list);
  // A line of the Copper window's, run through the registry (a macro records
  // it; a refusal goes to the status line).
  void RunCopperLine(const std::string& line) const;

  // What the Palette and Copper windows keep between frames, shared by every
  // canvas and never saved; the library's folder and preview and the copper's
  // display line are read without a window too.
  PalettePanel palettePanel;
  CopperWindow copperWindow;

 private:
  ModuleContext& context_;
  PaintTools& tools_;
  const SelectionModule& selection_;
};

// The merge key of a copper edit named `label`: a run of the same edit is one step.
std::string CopperMergeKey(const std::string& label);

}  // namespace qrl
