#pragma once
// The selection, clipboard, brush and copper command groups: the Select and
// Edit menus' selection and clipboard, the drawing colours' swap and step, the
// Brush menu, repeating the last filter, and the copper list of the canvas in
// front. The App adds them at their places with the parts below; they reach
// the program through those, not the App.
#include <string>

namespace qrl {
class FilterModule;
class MapModule;
class ModuleContext;
struct PaintTools;
class PaletteModule;
class PictureExtrasModule;
class SelectionModule;
}  // namespace qrl

namespace qrl::appcmd {

struct EditCommandParts {
  ModuleContext& context;         // the registry, the canvas in front, its ready checks, the status line
  SelectionModule& selection;     // selection changes, the wand, the transform, the clipboard
  PaintTools& tools;              // the wand settings, the brush, the drawing colours, a held stroke
  PictureExtrasModule& extras;    // the animated brush, a pasted reference image
  FilterModule& filters;          // the last filter, run again
  PaletteModule& palettes;        // the copper list's and the palette window's undo steps
  MapModule& maps;                // a map's tile brush, turned
};

// text.draw (place "select"); the line the Text dialog's buttons run is
// app/selection/text_draw_line.h's.
void AddTextCommands(const EditCommandParts& parts);
// select.* (place "select").
void AddSelectCommands(const EditCommandParts& parts);
// brush.set and copper.* (place "brush_copper"); the lines the Copper
// window's "Make gradient" and "Make wave" run are app/palettes/copper_lines.h's.
void AddBrushCopperCommands(const EditCommandParts& parts);
// The clipboard, colour swap and step, selection to brush, Brush menu and
// repeat-filter commands (place "edit_brush").
void AddEditBrushCommands(const EditCommandParts& parts);
// palette.add, .new, .delete, .bank_add, .bank_remove, .snap, .cycle_add, .cycle_bake
// (place "palettes").
void AddPaletteCommands(const EditCommandParts& parts);

}  // namespace qrl::appcmd
