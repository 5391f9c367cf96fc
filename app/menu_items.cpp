// The main menu's entries, worked out from the App's state each time they are
// asked for. See app/menu_items.h.
#include "app/menu_items.h"
#include "app/menu_entries.h"
#include "app/module_host.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "app/app.h"
#include "app/exports/export_module.h"
#include "app/files/files_module.h"
#include "app/online/online_module.h"
#include "app/picture/picture_module.h"
#include "app/plugins/plugin_module.h"
#include "app/scripting/script_module.h"
#include "app/maps/maps_module.h"
#include "app/brush_actions.h"
#include "app/canvas_view_maths.h"
#include "app/command_invoke.h"
#include "app/content_kind.h"
#include "app/kind_command_steps.h"
#include "app/filters/filter_module.h"
#include "app/filters/filter_recipes.h"
#include "app/machines/machine_module.h"
#include "app/games/game_module.h"
#include "app/models/model_module.h"
#include "app/sprites/sheet_formats.h"
#include "app/sprites/sprite_module.h"
#include "app/scripting/scripting_state.h"
#include "base/utf8.h"
#include "commands/command_line.h"
#include "paint/tool_table.h"
#include "app/picture_extras/animation_windows.h"
#include "app/palettes/copper_window.h"
#include "app/file_type.h"
#include "app/picture_extras/properties_panel.h"
#include "app/picture_extras/picture_extras_module.h"
#include "app/palettes/palette_module.h"
#include "app/canvases/canvas_module.h"

// The C library's own list of environment variables, declared by hand because POSIX doesn't
// promise a header for it. OpenWithDesktop passes it on, so the program it starts gets the same
// environment as this one. The declaration has to stay outside namespace qrl: inside, it would
// name a different variable and fail to link.
extern char** environ;

namespace qrl {

namespace {

// An item with an action that may be missing: an empty action makes the item
// wait for its part of the program, with `reason` as its tooltip.
MenuEntry Item(std::string label, std::string shortcut, bool ready, MenuAction action, std::string reason = {},
               uint32_t icon = 0) {
  // The item leaves here with either an action or a text in `missing`, not both and not neither.
  // RunMenuEntry counts on that: it runs the action when there is one and otherwise shows
  // `missing` in the status line. `ready` is stored as given, even for an item that has no action.
  MenuEntry e;
  e.label = std::move(label);
  e.shortcut = std::move(shortcut);
  e.ready = ready;
  e.icon = icon;
  if (action)
    e.action = std::move(action);
  else
    e.missing = reason.empty() ? "Not in this build yet." : std::move(reason);
  return e;
}

// The name of the command a line runs: its first word.
std::string CommandName(const std::string& line) { return line.substr(0, line.find(' ')); }

}  // namespace

namespace menu {

namespace {

// Both ReadMenuState overloads end here, so the App and the modules get the same answers from the
// same session and view. With no session, every flag but `drawing` comes out false and both
// pointers are null.
MenuState ReadMenuStateOf(Session* session, const View* view, bool drawing) {
  MenuState s;
  s.session = session;
  // A borrowed pointer: the session keeps the document, so a MenuState is for building menus at
  // once and not for keeping. The menu builders go straight from `picture` to `document->`, so
  // content that has the Pixels part must have a document too.
  s.document = s.session ? s.session->document.get() : nullptr;
  // Needs both a view and its session. As `map` and `picture` are built on it, testing either of
  // those also proves there is a view, which is why the builders can test one flag and then read
  // through the pointers.
  s.view = view != nullptr && s.session != nullptr;
  s.map = s.view && WithPart(s.session, ContentPart::Map);
  s.picture = s.view && WithPart(s.session, ContentPart::Pixels);
  // Asks for a session but not for a view, unlike `map` and `picture`, so a true `selection` says
  // nothing about whether a canvas is in front.
  s.selection = s.session && !s.session->selection.Empty();
  s.drawing = drawing;
  return s;
}

}  // namespace

MenuState ReadMenuState(const App& app) {
  // The view tested here is the workspace's active one, so when `view` is true in the App's state,
  // app.workspace.activeView can be read without a null check. ViewMenu does so for colour
  // cycling.
  return ReadMenuStateOf(app.ActiveSession(), app.workspace.activeView, app.strokes->tools.strokeActive);
}

MenuState ReadMenuState(const ModuleContext& context, bool drawing) {
  return ReadMenuStateOf(context.ActiveSession(), context.ActiveView(), drawing);
}

MenuEntry Separator() {
  MenuEntry e;
  // Kind is all that is set. FindIn passes separators over by this kind, so their empty label is
  // never matched, not even by an empty search text.
  e.kind = MenuEntry::Kind::Separator;
  return e;
}

MenuEntry Text(std::string text) {
  MenuEntry e;
  e.kind = MenuEntry::Kind::Text;
  e.label = std::move(text);
  // A line of text can't be chosen, so it is never ready. It gets no action and no `missing`
  // either: if RunMenuEntry finds one by its label, nothing happens and it still returns true.
  e.ready = false;
  return e;
}

MenuEntry Submenu(std::string label, std::vector<MenuEntry> children, bool ready, uint32_t icon) {
  MenuEntry e;
  e.kind = MenuEntry::Kind::Submenu;
  e.label = std::move(label);
  e.children = std::move(children);
  // This one flag shuts the whole submenu. Callers use it instead of repeating a shared condition
  // on the children, as the opened-palette conversions in ImageMenu do, whose children are all
  // passed true.
  e.ready = ready;
  e.icon = icon;
  return e;
}

MenuEntry Ticked(MenuEntry e, bool ticked) {
  // Set even when `ticked` is false, so that an unticked item is still known as one that can have
  // a tick. The entry is taken by value and handed back, which lets calls be nested:
  // WithTooltip(Ticked(CommandItem(...)), ...).
  e.checkable = true;
  e.ticked = ticked;
  return e;
}

MenuEntry WithTooltip(MenuEntry e, std::string tooltip) {
  e.tooltip = std::move(tooltip);
  return e;
}

MenuEntry CommandItem(const App& app, std::string label, std::string shortcut, bool ready, std::string line,
                      uint32_t icon) {
  // Hands over to the registry overload, so that the lookup and the ready check are written once
  // for the App's menus and for modules.
  return CommandItem(app.commands.registry, std::move(label), std::move(shortcut), ready, std::move(line), icon);
}

MenuEntry CommandItem(const cmd::Registry& registry, std::string label, std::string shortcut, bool ready,
                      std::string line, uint32_t icon) {
  const std::string name = CommandName(line);
  // Stays empty when the registry has no such command. Item takes an empty action as the sign to
  // fill in `missing`, so an entry may be listed here before its command is registered, and starts
  // working once it is.
  MenuAction action;
  if (const cmd::Command* command = registry.Find(name)) {
    // The line is copied into the action, because the entry is used after this call has returned
    // and `line` itself is moved into e.command further down.
    action = [line](App& a) { InvokeCommandLine(a, line); };
    // The command's check is asked only when the entry's own condition holds, and a command may
    // have no check at all. It answers with a reason, empty when nothing is in the way; the
    // reason's text isn't kept, just whether there was one.
    if (ready && command->ready) ready = command->ready().empty();
  }
  MenuEntry e = Item(std::move(label), std::move(shortcut), ready, std::move(action),
                     "Not in this build yet: the command \"" + name + "\".", icon);
  // Comes last, since the move leaves `line` empty and the action above needed its own copy first.
  // FieldsLine later parses this text to build the same command with other values.
  e.command = std::move(line);
  return e;
}

MenuEntry CommandItemWithBox(const App& app, std::string label, bool ready, std::string line, std::string caption) {
  return CommandItemWithBox(app.commands.registry, std::move(label), ready, std::move(line), std::move(caption));
}

MenuEntry CommandItemWithBox(const cmd::Registry& registry, std::string label, bool ready, std::string line,
                             std::string caption) {
  // `line` is passed as a copy here and not moved, as the action below needs it again.
  MenuEntry e = CommandItem(registry, std::move(label), "", ready, line);
  // Swaps the plain action for one that reports in a box. The test matters: for a command that
  // isn't registered the action is empty, and setting one would turn an item that explains why it
  // waits into one that tries to run.
  if (e.action) e.action = [line, caption](App& a) { RunLineWithWarningBox(a, line, caption); };
  return e;
}

MenuEntry ShowWindowItem(const App& app, std::string label, const char* what, bool shown, bool ready) {
  return ShowWindowItem(app.commands.registry, std::move(label), what, shown, ready);
}

MenuEntry ShowWindowItem(const cmd::Registry& registry, std::string label, const char* what, bool shown, bool ready) {
  // The line asks for the opposite of what shows now: a window that is open gets on=false, a
  // closed one on=true. The entry is right only for the state it was built from, so it must be
  // built again after the window opens or closes.
  return Ticked(CommandItem(registry, std::move(label), "", ready,
                            cmd::FormatLine("window.show", {{"what", what}, {"on", shown ? "false" : "true"}})),
                shown);
}

void AddedAt(App& app, const std::string& place, std::vector<MenuEntry>& entries) {
  ModuleHost::Of(app).Context().AppendMenuPlace(place, entries);
}

}  // namespace menu

namespace {

using namespace menu;
using State = MenuState;

// Radio items on a File > Settings number (settings.set), each ticked while
// the setting has its value.
std::vector<MenuEntry> SettingChoices(const App& app, const char* what, uint32_t current,
                                      const std::vector<std::pair<std::string, uint32_t>>& choices) {
  // The tick comes from comparing values, not positions, so a setting that holds a number not
  // offered leaves all the choices unticked. With open_colours at 48, for instance, none of 256,
  // 128, 64, 32 and 16 would be ticked.
  std::vector<MenuEntry> out;
  for (const auto& [label, value] : choices)
    out.push_back(Ticked(CommandItem(app, label, "", true,
                                     cmd::FormatLine("settings.set", {{"what", what}, {"value", std::to_string(value)}})),
                         current == value));
  return out;
}

// A check item on a true-or-false File > Settings setting (settings.set).
MenuEntry SettingCheck(const App& app, std::string label, const char* what, bool ticked) {
  // settings.set takes its value as a number, so true and false go as 1 and 0, and the line holds
  // the one that isn't set now: a ticked setting gives value=0.
  return Ticked(CommandItem(app, std::move(label), "", true,
                            cmd::FormatLine("settings.set", {{"what", what}, {"value", ticked ? "0" : "1"}})),
                ticked);
}

// Label of a recent file: what follows the last slash.
std::string FileNamePart(const std::string& path) {
  // Looks for either kind of slash, so a path written the Windows way is cut as well:
  // "C:\art\ship.png" gives "ship.png". A path with no slash comes back whole, and one that ends
  // in a slash gives an empty label.
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---- File -----------------------------------------------------------------

// File > Save runs file.save, so that the status line keeps what the save
// itself said (the command's answer is for macros and scripts). A canvas
// with no file to save to asks for a name first, as Save as... does.
MenuEntry SaveItem(const App& app, const State& s) {
  // Two cases share one label and one shortcut. A session with nowhere to save to gets
  // file.save_as; otherwise the item is file.save, which without any session is listed but not
  // ready. HasSaveTarget is asked only once there is a session to ask about.
  if (s.session && !app.files->HasSaveTarget(s.session))
    return CommandItem(app, "Save", "Ctrl+S", true, "file.save_as", 0xE14D);
  MenuEntry e = CommandItem(app, "Save", "Ctrl+S", s.session != nullptr, "file.save", 0xE14D);
  // Replaces the action CommandItem made with one that runs the line on the registry directly. It
  // is replaced only if there was one, so that an unregistered file.save keeps its waiting text.
  if (e.action) e.action = [](App& a) { a.commands.registry.RunLine("file.save"); };
  return e;
}

// Entries appear in the order they are pushed. The AddedAt calls in the middle are where modules'
// entries join the menu, so moving such a call moves those entries, and renaming its place cuts
// them off. Conditions on the document test `picture` first, since the document may be null.
Menu FileMenu(App& app, const State& s) {
  Menu m{"File", {}};
  auto& e = m.entries;
  e.push_back(CommandItem(app, "New image...", "Ctrl+N", true, "window.show on=true what=new_image", 0xE0C9));
  // A new map painted from the picture in front (or from the map's tile set).
  e.push_back(WithTooltip(
      CommandItem(app, "New tile map...", "", s.map || (s.picture && !s.document->IsTrueColour()),
                  "window.show what=new_map"),
      "A new, empty map painted with tiles from this image (tile size = the sprite and tile grid),\nor from the "
      "map's tile set. Any number of maps can share one tile set."));
  e.push_back(CommandItem(app, "Open...", "Ctrl+O", true, "window.show what=open_file", 0xE247));

  std::vector<MenuEntry> recent;
  // Each entry sends its index in the list and not its path, so it means the right file only while
  // the list stays as it was when the menu was built. The menu has to be worked out again after a
  // file is opened or the list is cleared.
  for (size_t i = 0; i < app.settings.recent.size(); ++i) {
    const std::string& path = app.settings.recent[i];
    // Shown whole even when the file's name is not UTF-8; the entry opens the
    // path as it is.
    MenuEntry item = WithTooltip(
        CommandItem(app, SanitiseUtf8(FileNamePart(path)), "", true,
                    cmd::FormatLine("file.open_recent", {{"index", std::to_string(i)}})),
        SanitiseUtf8(path));
    // The label is just the file's name, and two recent files can share it: /a/tiles.png and
    // /b/tiles.png both read "tiles.png". The index as id tells them apart.
    item.id = std::to_string(i);
    recent.push_back(std::move(item));
  }
  recent.push_back(Separator());
  recent.push_back(CommandItem(app, "Clear list", "", true, "file.clear_recent"));
  // The submenu always holds at least the separator and "Clear list", so its being empty can't be
  // judged from its children. The list itself decides whether it opens.
  e.push_back(Submenu("Open recent", std::move(recent), !app.settings.recent.empty()));

  e.push_back(WithTooltip(CommandItem(app, "Open a game level (machine files)...", "", true,
                                      "window.show on=true what=open_level"),
                          "A level kept as a game keeps it (Sonic 1, 2, 3 & Knuckles, NES metatiles, SNES Map16...): "
                          "its blocks, chunks,\nlayout, art and palette files opened as a tile set picture and a block "
                          "map drawn from it."));
  e.push_back(CommandItem(app, "Close canvas", "Ctrl+W", s.view, "file.close"));
  e.push_back(Separator());
  e.push_back(SaveItem(app, s));
  e.push_back(CommandItem(app, "Save as...", "Ctrl+Shift+S", s.session != nullptr, "file.save_as", 0xE40F));
  // A map for other map editors: the map and its tile-set pictures beside it
  // (the maps module's).
  AddedAt(app, "file.tiled_map", e);
  e.push_back(Separator());
  e.push_back(CommandItem(app, "Systems...", "", true, "window.show on=true what=systems"));
  e.push_back(CommandItem(app, "New system (guided)...", "", true, "window.show what=new_system"));
  e.push_back(Separator());
  // The line says on=true whether or not the window is open, so choosing a ticked Export...
  // doesn't ask for it to close. The tick only reports; compare ShowWindowItem, whose line changes
  // with the state.
  MenuEntry exportItem = CommandItem(app, "Export...", "Ctrl+E", s.view, "window.show on=true what=export", 0xE0B2);
  e.push_back(WithTooltip(Ticked(std::move(exportItem), app.exporting->state.windowOpen),
                          "Every format in one place: pictures, animation, and machine formats\n(converting a copy "
                          "when the image doesn't suit the machine)."));
  e.push_back(WithTooltip(Ticked(CommandItem(app, "3D model to sprites...", "", true, "window.show what=model"),
                                 app.models->window.open),
                          "Open an STL, OBJ, glTF or MagicaVoxel model and render it flat-shaded, in a palette, at 4, "
                          "8 or 16 angles,\ninto the frames of a new image: pre-rendered sprites, as classic games "
                          "made them."));
  AddedAt(app, "file.sprite_sheets", e);
  // Slices of voxels are colour numbers: only a palette picture's layers make them.
  const bool palettePicture = s.picture && !s.document->IsTrueColour();
  // Opening a .vox needs no picture and is offered at any time, while the other two read the
  // layers of the picture in front and need a palette picture. All three go through
  // CommandItemWithBox, so a refusal comes up in a box with the caption given here.
  e.push_back(Submenu(
      "Voxels",
      {WithTooltip(CommandItemWithBox(app, "Open a .vox as layers...", true, "voxel.open_layers",
                                      "Couldn't open the voxels as layers"),
                   "A MagicaVoxel model as a new picture, a layer for each slice (the bottom layer the lowest):\npaint "
                   "voxels a slice at a time. (Opening a .vox otherwise shows it as a 3D model.)"),
       WithTooltip(CommandItemWithBox(app, "Save the layers as a .vox...", palettePicture, "voxel.save_layers",
                                      "Couldn't save the layers as a .vox"),
                   "The layers shown, a slice each (the bottom layer the lowest), as a MagicaVoxel model in the "
                   "picture's colours."),
       WithTooltip(CommandItemWithBox(app, "The layers as a 3D model", palettePicture, "voxel.layers_to_model",
                                      "Couldn't make a 3D model of the layers"),
                   "The layers stacked into a voxel model in the 3D window: turn it, light it, make sprite "
                   "frames,\nor put it on a live 3D layer.")}));
  e.push_back(WithTooltip(Ticked(CommandItem(app, "Print...", "Ctrl+P", s.view, "print.window"),
                                 app.exporting->printing.state.windowOpen),
                          "Pictures, frames, tiles, maps and palettes on paper (any printer), or saved as a PDF, with "
                          "a preview."));
  e.push_back(Separator());

  // Settings.
  std::vector<MenuEntry> opening;
  // Kept in a list of its own first, so that the tooltips below can be matched to the choices
  // before they are moved into the submenu.
  std::vector<MenuEntry> kinds = SettingChoices(app, "open_kind", app.settings.open_kind,
                                                {{"As the file is (automatic)", 0},
                                                 {"Always a palette", 1},
                                                 {"Always true colour (24-bit)", 2},
                                                 {"As Amiga HAM6 (4,096 colours)", 3},
                                                 {"As Amiga HAM8 (262,144 colours)", 4}});
  // Matched to the choices above by position, not by value. The loop below runs over the choices,
  // so a choice added there needs its tip added here at the same place, or the loop reads past the
  // end of this array.
  const char* kindTips[] = {
      "24-bit files (JPEG, 24 / 32-bit PNG, TIFF...) open as true colour;\npalette files (8-bit PNG, GIF, PCX, "
      "IFF...) as palette pictures.",
      "Full-colour pictures are reduced to a palette, as set below.",
      "Palette files are converted to true colour as well.",
      "Full-colour pictures become Amiga HAM6 pictures, straight from their full colour:\n16 base colours chosen "
      "for each (put first in the palette). Palette files open as they are.",
      "Full-colour pictures become Amiga HAM8 (AGA) pictures, straight from their full colour:\n64 base colours "
      "chosen for each. Palette files open as they are."};
  for (size_t i = 0; i < kinds.size(); ++i) opening.push_back(WithTooltip(std::move(kinds[i]), kindTips[i]));
  opening.push_back(Separator());
  // Only this heading depends on open_kind. The colour counts and dithering under it can be chosen
  // in every mode, so they can be set before switching to "Always a palette".
  opening.push_back(Text(app.settings.open_kind == 1 ? "Full-colour pictures are reduced to a palette:"
                                                     : "When reducing to a palette (Always a palette):"));
  // The loop keeps the returned list alive until it ends, so its entries can be moved out one by
  // one. They join `opening` directly because, unlike the kinds above, they get no tooltips.
  for (MenuEntry& r : SettingChoices(app, "open_colours", app.settings.open_colours,
                                     {{"256 colours", 256}, {"128 colours", 128}, {"64 colours", 64},
                                      {"32 colours", 32}, {"16 colours", 16}}))
    opening.push_back(std::move(r));
  opening.push_back(Separator());
  for (MenuEntry& r : SettingChoices(app, "open_dither", app.settings.open_dither,
                                     {{"No dithering", 0}, {"Ordered dithering", 1},
                                      {"Floyd-Steinberg dithering", 2}, {"Atkinson dithering", 3}}))
    opening.push_back(std::move(r));
  opening.push_back(Separator());
  opening.push_back(Text("Image > Adjust colours > Fit to palette (dither) can redo it afterwards."));

  std::vector<MenuEntry> depth;
  depth.push_back(Text("When colours go to fewer bits a gun (snapping to a machine,\nconverting, opening, palettes "
                       "for tiles, and the colour words exports write):"));
  // The value sent for a method is its index in kDepthMethods, so the order of that table and the
  // meaning of the stored depth_method setting go together.
  std::vector<MenuEntry> methods = SettingChoices(
      app, "depth_method", app.settings.depth_method,
      {{kDepthMethods[0], 0}, {kDepthMethods[1], 1}, {kDepthMethods[2], 2}});
  // Matched by position to the three methods above: a method added there needs a tip here, as with
  // kindTips.
  const char* methodTips[] = {
      "What a lot of hardware and old converters do: the low bits are dropped.\nAlways rounds down, so colours "
      "come out a little darker.",
      "Each gun rounds to its nearest step. The default.",
      "The steps of the three guns together that look closest to the eye (CIE Lab),\ntrying each gun's nearest step "
      "and the ones either side. Keeps hues truer,\nand is often the most pleasing at low depths (3 bits a gun or "
      "fewer)."};
  for (size_t i = 0; i < methods.size(); ++i) depth.push_back(WithTooltip(std::move(methods[i]), methodTips[i]));

  e.push_back(Submenu(
      "Settings",
      {Submenu("Opening true-colour pictures", std::move(opening)), Submenu("Reducing colour depth", std::move(depth)),
       SettingCheck(app, "Export the transparent colour as see-through", "png_see_through",
                    app.settings.png_transparent_index),
       WithTooltip(SettingCheck(app, "Remember canvases in projects", "remember_canvases", app.settings.save_layouts),
                   "Saving a .qrx also keeps the canvases open on it (zoom, position, palette set, which layers they "
                   "show),\nand opening it brings them back.")}));
  e.push_back(Separator());
  e.push_back(CommandItem(app, "Exit", "Alt+F4", true, "file.exit"));
  return m;
}

// ---- Edit -----------------------------------------------------------------

Menu EditMenu(App& app, const State& s) {
  Menu m{"Edit", {}};
  auto& e = m.entries;
  // A step can be undone only when no stroke is under way, and two things are asked: whether the
  // session's undo has a stroke open and whether the paint tools hold one. The session is tested
  // first, since the rest reads through it.
  const bool canUndo = s.session && !s.session->undo.UndoList().empty() && !s.session->undo.StrokeOpen() && !s.drawing;
  const bool canRedo = s.session && !s.session->undo.RedoList().empty() && !s.session->undo.StrokeOpen() && !s.drawing;
  // The newest step's name is read only when canUndo holds, so back() is never called on an empty
  // list. The label changes with the history ("Undo" or, say, "Undo Fill"), so a search for plain
  // "Undo" has to match by prefix to find it at all times.
  e.push_back(CommandItem(app, canUndo ? "Undo " + s.session->undo.UndoList().back().label : "Undo", "Ctrl+Z", canUndo,
                          "edit.undo", 0xE2A1));
  e.push_back(CommandItem(app, canRedo ? "Redo " + s.session->undo.RedoList().back().label : "Redo", "Ctrl+Y", canRedo,
                          "edit.redo", 0xE2A0));
  e.push_back(Separator());
  e.push_back(CommandItem(app, "Cut selection", "Ctrl+X", s.selection, "edit.cut"));
  // Only the label changes; the command is edit.copy in all three cases. The order matters: a
  // selection comes before a picked-up brush, and the whole image is named when there is neither.
  const std::string copy = s.selection       ? "Copy selection"
                           : BrushPickedUp(app) ? "Copy brush"
                                                : "Copy image";
  e.push_back(CommandItem(app, copy, "Ctrl+C", s.view, "edit.copy", 0xE09E));
  // The paste items ask for a picture on the clipboard, as it answered when
  // last asked (the menu asks while it is open).
  const bool picture = app.strokes->edit.clipboardPicture;
  e.push_back(CommandItem(app, "Paste as brush", "Ctrl+V", s.view && picture, "edit.paste as=brush"));
  e.push_back(CommandItem(app, "Paste as new layer", "", s.view && picture, "edit.paste as=layer"));
  // The one paste that doesn't ask for a view, because it makes an image of its own: it is there
  // even when no canvas is open, as long as the clipboard has a picture.
  e.push_back(CommandItem(app, "Paste as new image", "Ctrl+Shift+V", picture, "edit.paste as=image"));
  e.push_back(WithTooltip(CommandItem(app, "Paste as reference image", "", s.view && picture,
                                      "edit.paste as=reference"),
                          "A picture to look at while drawing, beside the picture (References panel): colours can be "
                          "picked\nfrom it, and it's never part of the picture."));
  e.push_back(CommandItem(app, "Delete selection", "Del", s.selection, "edit.delete", 0xE18E));
  e.push_back(Separator());
  e.push_back(CommandItem(app, "Swap left and right colours", "Shift+X", true, "colour.swap"));
  e.push_back(Separator());
  e.push_back(WithTooltip(CommandItem(app, "Command palette...", "Ctrl+Shift+P", true, "window.show what=command_palette"),
                          "Every command by name: find one, set it up and run it (and see the line a macro or script "
                          "would use)."));
  // One of two entries takes this spot, depending on whether a macro is being recorded. The count
  // is that of the lines recorded when the menu was built, so the label changes from one build to
  // the next.
  if (app.commands.registry.recording)
    e.push_back(CommandItem(app, "Stop recording (" + std::to_string(app.commands.registry.recorded.size()) + " so far)...",
                            "", true, "macro.stop"));
  else
    e.push_back(WithTooltip(CommandItem(app, "Record a macro", "", true, "macro.record"),
                            // Strokes painted with the mouse are recorded too (as paint.stroke lines), so
                            // the note that they were not is left out.
                            "Writes down the commands you use (menus, keys, layers, selections, the command "
                            "palette...) to play back later."));
  e.push_back(CommandItem(app, "Play a macro...", "", true, "macro.play"));
  e.push_back(Separator());
  AddedAt(app, "edit.scripts", e);
  e.push_back(Separator());
  e.push_back(WithTooltip(CommandItem(app, "AI access...", "", true, "window.show on=true what=ai_access"),
                          "Let AI assistants such as Claude use Quorel (the MCP server): off until you turn it on."));
  e.push_back(WithTooltip(CommandItem(app, "AI assistants...", "", true, "window.show on=true what=assistant_setup"),
                          "Set up your own AI assistant (Anthropic's Claude, OpenAI, Google's Gemini, or a model on "
                          "this computer) to work\nin Quorel for you: Window > AI assistant, and the AI buttons in "
                          "the panels."));
  return m;
}

// ---- Tiles ----------------------------------------------------------------

// The Tiles menu is the maps module's (app/maps/maps_register.cpp): its
// entries come at the menu's own place.

// ---- Select ---------------------------------------------------------------

MenuEntry ToolItem(const App& app, std::string label, std::string shortcut, Tool tool, uint32_t icon = 0) {
  // Ready whatever is open: a tool can be chosen with no canvas. Ticked by comparing with the
  // current tool, so at most one of the items made for different tools has a tick.
  return Ticked(CommandItem(app, std::move(label), std::move(shortcut), true, ChooseToolLine(tool), icon),
                app.strokes->tools.tool == tool);
}

Menu SelectMenu(App& app, const State& s) {
  Menu m{"Select", {}};
  auto& e = m.entries;
  e.push_back(ToolItem(app, "Rectangle", "M", Tool::SelectRectangle));
  e.push_back(ToolItem(app, "Lasso", "L", Tool::SelectLasso));
  e.push_back(WithTooltip(ToolItem(app, "Magic wand", "Shift+M", Tool::MagicWand),
                          "Click a pixel to select it and the pixels like it joined to it (or that colour anywhere, "
                          "with\n\"Joined pixels only\" off in the Tools panel). On a map: the cells of the same "
                          "tile.\nWith any select tool: Shift adds, Alt takes away, Shift+Alt keeps the overlap."));
  e.push_back(ToolItem(app, "Pointer (select and move objects)", "P", Tool::Pointer, 0xE11F));
  e.push_back(Separator());
  e.push_back(CommandItem(app, "Select all", "Ctrl+A", s.view, "select.all"));
  // Deselect needs a selection, while "Select all" and "Invert selection" around it need only a
  // view: with nothing selected, inverting still has something to do.
  e.push_back(CommandItem(app, "Deselect", "Ctrl+D", s.selection, "select.none"));
  e.push_back(CommandItem(app, "Invert selection", "Ctrl+Shift+I", s.view, "select.invert"));
  e.push_back(WithTooltip(CommandItem(app, "Fill the selection", "", s.selection, "select.fill"),
                          "Pictures: the selection painted in the left colour (with the paint mode). Maps: the tile "
                          "brush, tiled\nfrom the selection's corner (an empty brush clears the cells)."));
  // The left colour is a number in a palette picture and a full colour in a true-colour one, so
  // the argument differs: index= or colour=. Without a picture the index form is built as well,
  // which does no harm since the item isn't ready then.
  std::string line;
  if (s.picture && s.document->IsTrueColour()) {
    // Just enough for "#", six hex digits and the closing zero. Masking each part with 0xFF below
    // keeps it to two digits; without that the text could be cut short.
    char hex[8];
    // Red is in the lowest byte, then green, then blue, and the top byte isn't used here. For
    // 0xFF3080C0 the parts are C0, 80 and 30, which gives "#C08030".
    const uint32_t c = app.strokes->tools.leftRgba;
    std::snprintf(hex, sizeof hex, "#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    line = cmd::FormatLine("select.colour", {{"colour", hex}});
  } else {
    line = cmd::FormatLine("select.colour", {{"index", std::to_string(app.strokes->tools.leftColour)}});
  }
  e.push_back(WithTooltip(CommandItem(app, "Select the left colour", "", s.picture, line),
                          "Every pixel in the left colour, anywhere in the picture (the magic wand's tolerance and "
                          "layers apply)."));
  e.push_back(Separator());
  e.push_back(CommandItem(app, "Selection to brush", "Ctrl+B", s.selection, "select.to_brush"));
  return m;
}

// ---- Brush ----------------------------------------------------------------

// The built-in brush of the current shape at `size`, held to 1..32.
std::string BuiltInBrushLine(const App&, int32_t size) {
  // Clamping here lets the callers pass size + 1 or size - 1 without checking the ends. At size 32
  // "Larger" asks for 33 and sends 32, at size 1 "Smaller" asks for 0 and sends 1, so both items
  // can stay ready.
  return cmd::FormatLine("brush.set", {{"size", std::to_string(std::clamp(size, 1, 32))}});
}

const char* BrushHandleChoice(BrushHandle h) {
  // Indexed by the enum's number, so this order must follow BrushHandle's own. These are the words
  // brush.handle takes in its `at` argument, so a change here also changes what lines in macros
  // and scripts have to say.
  static const char* const names[] = {"centre", "top_left", "top_right", "bottom_left", "bottom_right"};
  return names[int32_t(h)];
}

Menu BrushMenu(App& app, const State& s) {
  Menu m{"Brush", {}};
  auto& e = m.entries;
  // A reference to the brush in use, not a copy: its size and handle are read below as they are
  // while the menu is being built.
  const Brush& brush = app.strokes->tools.paint.brush;
  const bool pickedUp = BrushPickedUp(app);
  e.push_back(CommandItem(app, "Pick up brush", "B", true, "brush.pick_up"));
  // An animated brush needs at least two frames to pick up from. `picture` is tested first because
  // FrameCount is read through the document.
  e.push_back(CommandItem(app, "Pick up animated brush", "", s.picture && s.document->FrameCount() >= 2,
                          "brush.pick_up animated=true"));
  // Sends the size the built-in brush has now, so choosing it goes back from a picked-up brush
  // without changing the size. It is ticked exactly when no brush is picked up.
  e.push_back(Ticked(CommandItem(app, "Built-in brush", ".", true, BuiltInBrushLine(app, app.strokes->tools.paint.brushSize)),
                     !pickedUp));
  e.push_back(Separator());
  e.push_back(CommandItem(app, "Outline in left colour", "O", true, "brush.outline"));
  e.push_back(CommandItem(app, "Transform...", "", true, "window.show what=brush_transform"));
  e.push_back(WithTooltip(Ticked(CommandItem(app, "Morph...", "", true, "window.show on=true what=morph"),
                                 app.pictureExtras->animation.morph.open),
                          "Turns one brush into another over several steps, as an animated brush."));
  e.push_back(CommandItem(app, "Double size", "", true, "brush.double"));
  // One side of 2 or more is enough: a brush of 1 by 8 can be halved, one of 1 by 1 can't.
  e.push_back(CommandItem(app, "Halve size", "", brush.width >= 2 || brush.height >= 2, "brush.halve"));
  std::vector<MenuEntry> handles;
  for (BrushHandle h : {BrushHandle::Centre, BrushHandle::TopLeft, BrushHandle::TopRight, BrushHandle::BottomLeft,
                        BrushHandle::BottomRight})
    handles.push_back(Ticked(CommandItem(app, BrushHandleName(h), "", true,
                                         cmd::FormatLine("brush.handle", {{"at", BrushHandleChoice(h)}})),
                             brush.handle == h));
  e.push_back(Submenu("Handle", std::move(handles)));
  e.push_back(Separator());
  e.push_back(CommandItem(app, "Flip horizontally", "X", true, "brush.turn how=flip_across"));
  e.push_back(CommandItem(app, "Flip vertically", "Y", true, "brush.turn how=flip_down"));
  e.push_back(CommandItem(app, "Rotate 90 degrees", "Z", true, "brush.turn how=quarter_turn"));
  e.push_back(Separator());
  // The tick shows the setting even when no brush is picked up and the item can't be chosen. The
  // line is written for the other state, so a ticked item sends on=false.
  e.push_back(Ticked(CommandItem(app, "Paint with the brush's own colours", "", pickedUp,
                                 app.strokes->tools.paint.ownColours ? "brush.own_colours on=false" : "brush.own_colours on=true"),
                     app.strokes->tools.paint.ownColours));
  e.push_back(CommandItem(app, "Larger built-in brush", "Ctrl+]", true,
                          BuiltInBrushLine(app, app.strokes->tools.paint.brushSize + 1)));
  e.push_back(CommandItem(app, "Smaller built-in brush", "Ctrl+[", true,
                          BuiltInBrushLine(app, app.strokes->tools.paint.brushSize - 1)));
  return m;
}

// ---- View -----------------------------------------------------------------

// A display setting's check item: it turns the setting the other way from
// how it is ticked now.
MenuEntry ViewToggle(const App& app, std::string label, std::string shortcut, const char* what, bool ticked,
                     bool ready = true) {
  // The line names the state to reach instead of just asking for a change: with the grid ticked it
  // is on=false. Whoever calls this must pass the value the setting really has, or the tick is
  // wrong and the first click appears to do nothing.
  return Ticked(CommandItem(app, std::move(label), std::move(shortcut), ready,
                            cmd::FormatLine("view.toggle", {{"what", what}, {"on", ticked ? "false" : "true"}})),
                ticked);
}

// Radio items choosing a display choice by its number (view.set).
std::vector<MenuEntry> ViewChoices(const App& app, const char* what, const std::vector<std::string>& labels,
                                   int32_t current, bool ready = true) {
  // A label's position is the value sent: the third label gives value=2. Reordering the labels, or
  // putting a new one in the middle, changes the meaning of numbers already held in settings and
  // written in macros, so new ones belong at the end.
  std::vector<MenuEntry> out;
  for (size_t i = 0; i < labels.size(); ++i)
    out.push_back(Ticked(CommandItem(app, labels[i], "", ready,
                                     cmd::FormatLine("view.set", {{"what", what}, {"value", std::to_string(i)}})),
                         current == int32_t(i)));
  return out;
}

// The built-in windows and panels at `place` (AddBuiltInPanels,
// app/module_list.cpp), each ticked while it shows when it can be hidden.
void AppendBuiltInPanels(App& app, const std::string& place, std::vector<MenuEntry>& entries) {
  for (const PanelRecord& p : ModuleHost::Of(app).Context().Panels()) {
    // Records with an owner are left out here, and so are those registered for another place. The
    // place is compared as exact text, so the name a panel is registered with must be the one the
    // menu passes.
    if (!p.owner.empty() || p.place != place) continue;
    const bool shown = p.shown && p.shown();
    // The hiding line is used only when the panel shows and has one. A panel that shows but has no
    // hiding line gets its ordinary line again, and so does one that can't say whether it shows,
    // as `shown` stays false for it.
    MenuEntry item = CommandItem(app, p.title, "", true, shown && !p.hideLine.empty() ? p.hideLine : p.line);
    // Without a `shown` function there is nothing to base a tick on, so such an entry stays a
    // plain item instead of a check item that is never ticked.
    if (p.shown) item = Ticked(std::move(item), shown);
    if (!p.tooltip.empty()) item.tooltip = p.tooltip;
    entries.push_back(std::move(item));
  }
}

Menu ViewMenu(App& app, const State& s) {
  Menu m{"View", {}};
  auto& e = m.entries;
  e.push_back(CommandItem(app, "Zoom in", "+", s.view, "view.zoom to=in", 0xE1B6));
  e.push_back(CommandItem(app, "Zoom out", "-", s.view, "view.zoom to=out", 0xE1B7));
  e.push_back(CommandItem(app, "Fit to window", "Ctrl+0", s.view, "view.zoom to=fit"));
  // A kind may keep Ctrl+1 for its own work (a map, for quick stamp 1): its
  // steps say what the entry names there.
  const KindCommandSteps& own = CommandStepsOf(s.view ? s.session->Kind() : PictureContent());
  // With no view the steps of a picture are used, so the entry still has its key and tooltip while
  // it can't be chosen.
  e.push_back(WithTooltip(CommandItem(app, "Actual pixels", own.actualPixelsKey, s.view, "view.zoom to=actual"),
                          own.actualPixelsTip));
  e.push_back(Separator());
  // ViewToggle takes no icon, so the entry is held in a variable to have one set before it goes
  // into the menu.
  MenuEntry grid = ViewToggle(app, "Pixel grid", "G", "grid", app.settings.grid);
  grid.icon = 0xE0E9;
  e.push_back(std::move(grid));
  // Read through the document, hence the test for a picture first. Wrap around belongs to the
  // picture and not to the display settings, so its item runs paint.wrap and isn't made with
  // ViewToggle.
  const bool wrap = s.picture && s.document->wrapAround;
  e.push_back(WithTooltip(
      Ticked(CommandItem(app, "Wrap around", "", s.picture,
                         cmd::FormatLine("paint.wrap", {{"on", wrap ? "false" : "true"}})),
             wrap),
      "The picture repeats in every direction around itself, and paint going over an edge comes in at the\nother "
      "side: for seamless textures, backgrounds and tiles. Kept with the picture (.qrx)."));
  AppendBuiltInPanels(app, "View", e);
  e.push_back(ViewToggle(app, "Tile numbers on maps", "Shift+N", "tile_numbers", app.maps->grid.settings.numbers));
  e.push_back(WithTooltip(ViewToggle(app, "Map overview on the canvas", "", "map_overview", app.maps->overview.onCanvas,
                                     s.map),
                          "A tile map drawn condensed, in place: each dot (as Window > Map overview is set) one "
                          "colour.\nFor seeing a level's layout while zoomed in. Painting still works on the map "
                          "underneath."));
  std::vector<MenuEntry> ham =
      ViewChoices(app, "ham", {"Off", "HAM6 (16 base colours, 4,096 colours)", "HAM8 (64 base colours, AGA)"},
                  app.machines->hamLook.show, s.picture);
  // Has to come before the note below is added: back() is the HAM8 choice now, and after that it
  // could be the note.
  ham.back().tooltip =
      "Shows the fringing that Hold-And-Modify gives while you paint: the display changes, the image doesn't.\nThe "
      "base colours are the palette's first 16 (HAM6) or 64 (HAM8).";
  // For a picture that is HAM itself, a line of text is added after the choices to explain why
  // they don't change what is seen. It isn't a choice, so the numbers the choices send, 0 to 2,
  // stay as they are.
  if (s.picture && s.document->hamDepth != 0) {
    char text[128];
    std::snprintf(text, sizeof text,
                  "This picture is HAM%d itself: it's always shown so\n(Image > Pixel art > Amiga HAM picture).",
                  int(s.document->hamDepth));
    ham.push_back(Text(text));
  }
  e.push_back(Submenu("Show as Amiga HAM", std::move(ham)));
  // The labels are taken straight from kColourVisions, so the value sent is an index in that
  // table, and an entry added to it turns up here without a change to this code.
  std::vector<MenuEntry> vision =
      ViewChoices(app, "vision", {kColourVisions.begin(), kColourVisions.end()}, app.canvases->colourVision);
  vision.back().tooltip =
      "Checks that graphics stay readable for colour-blind players, after a published simulation of colour-vision "
      "deficiency.\nOnly the display changes; painting goes on as usual.";
  e.push_back(Submenu("See colours as", std::move(vision)));
  e.push_back(ViewToggle(app, "Show transparency", "T", "transparency", app.settings.transparency));
  std::vector<MenuEntry> empty =
      ViewChoices(app, "empty_map", {"Checkerboard", "Nothing"}, int32_t(app.settings.map_empty));
  empty[0].tooltip =
      "Where no layer has a tile (empty cells, and past a layer's own width and height): see-through,\na "
      "checkerboard. Tiles' own transparent pixels follow Show transparency.";
  empty[1].tooltip = "Where no layer has a tile: nothing at all drawn (the backdrop round the canvas shows).";
  e.push_back(Submenu("Empty map space", std::move(empty)));
  // `view` guards the pointer: it is true only if there is an active view, so `cycling` is read
  // after that is known. With no view the item is unticked and can't be chosen.
  e.push_back(ViewToggle(app, "Cycle colours in this canvas", "Tab", "cycling", s.view && app.workspace.activeView->cycling,
                         s.view));
  e.push_back(Separator());

  std::vector<MenuEntry> look;
  look.push_back(
      Submenu("Theme", ViewChoices(app, "theme", {"Use Windows setting", "Light", "Dark"}, app.settings.theme)));
  look.push_back(WithTooltip(ViewToggle(app, "Tools as icons", "", "tool_icons", app.settings.toolicons),
                             "The Tools panel as grids of icons in their groups, more to a row as the panel gets "
                             "wider\n(hover one for its name and key). Off: a list with names. Right-click the panel "
                             "to switch too."));
  look.push_back(WithTooltip(ViewToggle(app, "Left and right colours under the tools", "", "colours_under_tools",
                                        app.settings.colourwellbottom),
                             "The Tools panel's left and right colours (and their colour history) under the tools. "
                             "Off: over them."));
  // Group names belong to the icon layout, so the item is ready only while "Tools as icons" is on.
  // Its tick still shows the stored setting when it isn't.
  look.push_back(WithTooltip(ViewToggle(app, "Tool group names", "", "tool_group_names", app.settings.toolgroupnames,
                                        app.settings.toolicons),
                             "With tools as icons: each group's name (Draw, Shapes...) over it. Off: a thin line "
                             "between groups."));
  look.push_back(WithTooltip(ViewToggle(app, "Quorel title bar", "", "title_bar", app.settings.title_bar),
                             "Menus in the window's title bar. Off: the desktop's own title bar."));
  look.push_back(WithTooltip(ViewToggle(app, "Sharper text (FreeType)", "", "freetype", app.settings.freetype),
                             "FreeType with light hinting: crisper small text. Off: Dear ImGui's own renderer."));
  look.push_back(ViewToggle(app, "Show splash screen at startup", "", "splash", app.settings.splash));
  look.push_back(WithTooltip(ViewToggle(app, "Check for updates once a week", "", "update_check",
                                        app.settings.update_check),
                             "Once a week at most, when Quorel starts, it asks the update server whether there is a "
                             "newer version.\nNothing about you is sent. Help > Check for updates asks at any time."));
  look.push_back(WithTooltip(ViewToggle(app, "Panel tabs on several rows", "", "tab_rows", app.settings.tabrows),
                             "Where panels are docked together, their tabs wrap onto more rows when they don't all "
                             "fit, so every tab\nshows its whole name. Off: one row, the tabs narrowing and then "
                             "scrolling (the arrows at the end)."));
  e.push_back(Submenu("Appearance", std::move(look), true, 0xE154));
  e.push_back(WithTooltip(CommandItem(app, "Reset panel layout", "", true, "view.reset_layout"),
                          "Starts the panel layout afresh: every panel docked where it is when Quorel is first run, "
                          "windows\nthat float brought back to the middle of the screen, and the saved layout "
                          "(layout.ini) wiped."));
  return m;
}
// ---- Layer ----------------------------------------------------------------

Menu LayerMenu(App& app, const State& s) {
  Menu m{"Layer", {}};
  auto& e = m.entries;
  // A map's canvas takes them too, and its kind says why it has no layers.
  const bool ready = s.view && !s.drawing;
  // A picture keeps at least one layer, so deleting asks for two or more. The document is tested
  // as well as `ready`, because `ready` speaks only of the view and the stroke.
  const bool two = ready && s.document && s.document->layers.size() >= 2;
  // Layers count from 0 at the bottom, so layer 0 has nothing under it to merge with. In a picture
  // of three layers with layer 0 current, "Delete layer" is offered and "Merge down" isn't.
  const bool below = ready && s.document && s.document->currentLayer >= 1;
  e.push_back(CommandItem(app, "New layer", "Ctrl+Shift+N", ready, "layer.add", 0xE13D));
  e.push_back(CommandItem(app, "Duplicate layer", "", ready, "layer.duplicate", 0xE09E));
  e.push_back(CommandItem(app, "Delete layer", "", two, "layer.delete", 0xE18E));
  e.push_back(Separator());
  // Moving up and down isn't held back here at the top or bottom of the stack. Beyond `ready`, the
  // only thing that can grey these out is the command's own ready check, asked in CommandItem.
  e.push_back(CommandItem(app, "Move layer up", "", ready, "layer.up", 0xE070));
  e.push_back(CommandItem(app, "Move layer down", "", ready, "layer.down", 0xE06D));
  e.push_back(WithTooltip(CommandItem(app, "Merge down", "", below, "layer.merge_down"),
                          "Onto the layer below. Two object layers: their objects join, still editable.\nOtherwise "
                          "the pixels are laid over the layer below."));
  return m;
}

// ---- Image ----------------------------------------------------------------

// A filter entry: its label, its kind, and whether it works on colour numbers,
// so that only a palette picture may have it.
// The built-in filters registered at `name` (FilterModule::AddMenuFilters),
// each opening the filter window with its kind, ticked while the window is
// open with it.
MenuEntry FilterSubmenu(App& app, std::string name, const State& s, bool palettePicture) {
  std::vector<MenuEntry> items;
  for (const FilterRecord& f : ModuleHost::Of(app).Context().Filters()) {
    // `name` is both the submenu's label and the place the filters are registered at. Changing the
    // wording in ImageMenu without changing the registration would leave the submenu empty.
    if (!f.owner.empty() || f.place != name) continue;
    // A filter that works on colour numbers needs a palette picture; the others take any picture.
    // `open` may be missing, and then the item is simply unticked.
    MenuEntry item =
        Ticked(CommandItem(app, f.label, "", f.needsPalette ? palettePicture : s.picture, f.line), f.open && f.open());
    if (!f.tooltip.empty()) item.tooltip = f.tooltip;
    items.push_back(std::move(item));
  }
  // `name` is moved only now, as the loop above compares each filter's place with it.
  return Submenu(std::move(name), std::move(items), s.picture);
}

// The "Recipes" submenu: each recipe by its name (told apart by its index),
// and "Delete" with the same names.
MenuEntry RecipesSubmenu(App& app, bool palettePicture) {
  // The recipes are loaded when a menu first needs them. This must come before the list is looked
  // at, or saved recipes would be taken for none.
  if (!app.filtering->state.recipesLoaded) app.filtering->LoadRecipes();
  const std::vector<FilterRecipe>& recipes = app.filtering->state.recipes;
  std::vector<MenuEntry> items;
  if (recipes.empty()) items.push_back(Text("None yet: use \"Save as recipe...\" in a filter's panel."));
  std::vector<MenuEntry> deletes;
  for (size_t i = 0; i < recipes.size(); ++i) {
    // Recipes are named by index in the command, as two may have the same name. An entry is
    // therefore good only until the list changes: after a deletion the later recipes move down by
    // one, and a menu built before would point at the wrong ones.
    const cmd::ArgMap index = {{"index", std::to_string(i)}};
    MenuEntry item = CommandItem(app, recipes[i].name, "", true, cmd::FormatLine("filter.recipe", index));
    item.id = std::to_string(i);
    items.push_back(std::move(item));
    MenuEntry remove = CommandItem(app, recipes[i].name, "", true, cmd::FormatLine("filter.recipe_delete", index));
    // Moved up by 1000 to keep it apart from the id of the recipe's own item, which has the same
    // label: recipe 3 has the id "3" and its deletion "1003".
    remove.id = std::to_string(i + 1000);
    deletes.push_back(std::move(remove));
  }
  if (!recipes.empty()) items.push_back(Submenu("Delete", std::move(deletes)));
  return Submenu("Recipes", std::move(items), palettePicture);
}

// Converts the active picture to another kind (picture.convert); a refusal
// shows in a box.
MenuEntry ConvertItem(const App& app, std::string label, bool ready, const char* to, const char* dither = "None") {
  // The dither argument is left out when it is "None", which keeps the line as short as one typed
  // by hand. The comparison goes through string_view so that it compares the text; two plain char
  // pointers would be compared by address.
  return CommandItemWithBox(app, std::move(label), ready,
                            cmd::FormatLine("picture.convert", dither == std::string_view("None")
                                                                   ? cmd::ArgMap{{"to", to}}
                                                                   : cmd::ArgMap{{"to", to}, {"dither", dither}}),
                            "Could not convert");
}

Menu ImageMenu(App& app, const State& s) {
  Menu m{"Image", {}};
  auto& e = m.entries;
  // At most one of trueColour and palettePicture is true, and without a picture neither is. The
  // entries below use them to offer just the conversions that lead to another kind of picture.
  const bool trueColour = s.picture && s.document->IsTrueColour();
  const bool palettePicture = s.picture && !trueColour;
  // Kept off while a stroke is held, so that resizing or converting can't be chosen in the middle
  // of one. The filter submenus test only for a picture.
  const bool ready = s.picture && !s.drawing;
  if (trueColour) e.push_back(Text("(True colour: those about colour numbers need a palette.)"));
  e.push_back(FilterSubmenu(app, "Adjust colours", s, palettePicture));
  e.push_back(FilterSubmenu(app, "Photo", s, palettePicture));
  e.push_back(FilterSubmenu(app, "Filters", s, palettePicture));
  e.push_back(FilterSubmenu(app, "Artistic", s, palettePicture));
  // Held in a variable instead of being pushed at once, because three entries that open windows of
  // their own are added after the registered filters.
  MenuEntry pixelArt = FilterSubmenu(app, "Pixel art", s, palettePicture);
  pixelArt.children.push_back(WithTooltip(
      CommandItem(app, "Resize (shrink keeping edges, Scale2x...)...", "", ready, "window.show what=resize"),
      "Shrinking that keeps edges and outlines (photos to pixel art), nearest neighbour, or Scale2x, 3x\nand 4x "
      "(which round off staircase edges; palette pictures)."));
  pixelArt.children.push_back(WithTooltip(
      CommandItem(app, "Amiga HAM picture (thousands of colours)...", "", ready, "window.show what=ham_picture"),
      "Make the picture Hold-And-Modify: 16 (HAM6) or 64 (HAM8) base colours, every other pixel changing one\nof "
      "red, green or blue from the one before. Its full colours are kept; it's shown, and saved as HAM IFF,\nas "
      "the Amiga shows it."));
  pixelArt.children.push_back(WithTooltip(
      CommandItem(app, "Extract outlines to a layer...", "", ready, "window.show what=outlines"),
      "The active layer's outlines (dark lines, edges, or a sprite's rim) copied to a new layer above,\nto clean "
      "up, recolour or keep separate; optionally taken off the original."));
  e.push_back(std::move(pixelArt));
  // The filters that plugins add, each opening the plugin filter dialog.
  std::vector<MenuEntry> pluginFilters = app.plugins->FilterEntries();
  // The separator goes in only together with the submenu, so that without plugin filters there is
  // no stray line above the machines' part.
  if (!pluginFilters.empty()) {
    e.push_back(Separator());
    e.push_back(Submenu("Plugin filters", std::move(pluginFilters)));
  }

  // The picture's kind: true colour or a palette, and the machines.
  e.push_back(Separator());
  e.push_back(Text("Machines"));
  e.push_back(WithTooltip(ConvertItem(app, "Convert to true colour (24-bit)", ready && palettePicture, "true_colour"),
                          "Each pixel keeps the colour it shows now (nothing changes on screen). Painting in any "
                          "colour comes next."));
  // Changes only the tooltip below, not the command or whether it can be chosen: with locked
  // colours the palette stays and the pixels are fitted to it, otherwise the colours used make the
  // palette.
  const bool locked = s.document && s.document->lockedColours > 0;
  e.push_back(WithTooltip(ConvertItem(app, "Convert to a palette", ready && trueColour, "palette"),
                          locked ? "Back to colour numbers: the palette is locked, so every pixel becomes the nearest "
                                   "of its colours."
                                 : "Back to colour numbers: the colours used, merged where there are too many, "
                                   "snapped to the machine."));
  // The number of colours in the palette kept from when the picture was opened, 0 when there is
  // none. It is used three times below: in the label, for the tooltip, and for whether the submenu
  // opens, which takes at least two colours.
  const size_t opened = s.picture ? s.document->openedPalette.size() : 0;
  MenuEntry toOpened = Submenu(opened > 0 ? "Convert to the palette it was opened with (" + std::to_string(opened) +
                                                " colours)"
                                          : std::string("Convert to the palette it was opened with"),
                               {WithTooltip(ConvertItem(app, "Nearest colours", true, "opened_palette"),
                                            "Each pixel becomes the nearest of the original palette's colours."),
                                ConvertItem(app, "Dithered (Floyd-Steinberg)", true, "opened_palette",
                                            "Floyd-Steinberg"),
                                ConvertItem(app, "Dithered (ordered)", true, "opened_palette", "Ordered"),
                                WithTooltip(ConvertItem(app, "Dithered (Atkinson)", true, "opened_palette", "Atkinson"),
                                            "Colours between the palette's made of a pattern of its colours.")},
                               ready && opened > 1);
  toOpened.tooltip = opened > 0 ? "Keep to the colours of the file as it was opened: the same palette, in the same "
                                  "order, every pixel\nmade one of them (whatever was painted since, in true colour "
                                  "or with a changed palette)."
                                : "This picture wasn't opened with a palette (a true-colour file, or a new picture).";
  e.push_back(std::move(toOpened));
  // Needs at least one system to convert to, besides a picture and no stroke held.
  e.push_back(Ticked(CommandItem(app, "Convert to another machine...", "", ready && !app.machines->systems.empty(),
                                 "window.show what=convert"),
                     app.machines->dialogs.convert.open));

  e.push_back(Separator());
  const FilterWindowState& f = app.filtering->state;
  // Repeating asks for a palette picture as well as a filter used before. The filter's name is
  // read from the last settings only when hasLastFilter says there are any; until then the label
  // is "Repeat last filter".
  const bool canRepeat = palettePicture && f.hasLastFilter;
  e.push_back(CommandItem(app,
                          std::string("Repeat ") + (f.hasLastFilter ? FilterName(f.lastFilterSettings.kind) : "last filter"),
                          "Ctrl+F", canRepeat, "filter.repeat"));
  e.push_back(CommandItem(app, "Repeat with options...", "Ctrl+Shift+F", canRepeat, "filter.repeat options=true"));
  e.push_back(RecipesSubmenu(app, palettePicture));
  e.push_back(Separator());
  e.push_back(Text("Filters work on the active layer,\ninside the selection if there is one."));
  return m;
}

// ---- Window ---------------------------------------------------------------

Menu WindowMenu(App& app, const State& s) {
  Menu m{"Window", {}};
  auto& e = m.entries;
  e.push_back(CommandItem(app, "New view of this image", "Ctrl+T", s.view, "window.new_view"));
  e.push_back(CommandItem(app, "Previous canvas or spare page", "J", s.view, "window.spare_page"));
  AppendBuiltInPanels(app, "Window", e);
  // The list of open canvases and its separator are left out together when nothing is open.
  if (!app.workspace.views.empty()) {
    e.push_back(Separator());
    for (const auto& view : app.workspace.views) {
      // The window title carries "###" and an identifier after it for Dear ImGui, which isn't
      // meant to be read, so the label stops before it. If there is no "###", find gives npos and
      // the whole title is used.
      const std::string title = app.canvases->ViewWindowTitle(view.get());
      MenuEntry item = Ticked(CommandItem(app, title.substr(0, title.find("###")), "", true,
                                          cmd::FormatLine("window.activate", {{"view", std::to_string(view->id)}})),
                              view.get() == app.workspace.activeView);
      // Two views of one image can have the same label, so the view's own id tells the entries
      // apart, and window.activate uses the same number.
      item.id = std::to_string(view->id);
      e.push_back(std::move(item));
    }
  }
  return m;
}

// ---- Help -----------------------------------------------------------------

Menu HelpMenu(App& app) {
  Menu m{"Help", {}};
  auto& e = m.entries;
  e.push_back(WithTooltip(CommandItem(app, "Quorel guide", "F1", true, "help.guide"),
                          "Opens the Quorel guide on the web site, in your web browser."));
  e.push_back(Separator());
  e.push_back(CommandItem(app, "About Quorel", "", true, "window.show what=about", 0xE0F9));
  // The two entries take turns in one spot. The offered version is read only when an update is
  // known, and then the item opens the update window instead of asking the server again.
  if (app.online->updates.known)
    e.push_back(CommandItem(app, "Quorel " + app.online->updates.offered.version + " is available...", "", true,
                            "window.show what=update"));
  else
    e.push_back(WithTooltip(CommandItem(app, "Check for updates...", "", true, "update.check"),
                          "Asks the update server for the newest version (nothing about you is sent) and offers to "
                          "download it,\ncheck that it is a signed release, put it in place and restart."));
  return m;
}

// Searches depth first: an entry is tested before its children, and its children before the
// entries after it. The first match wins, so a submenu's own label can be returned, and an item
// deep in an early submenu comes before a later one at the top. The pointer returned points into
// `entries`.
const MenuEntry* FindIn(const std::vector<MenuEntry>& entries, std::string_view label, bool prefix) {
  for (const MenuEntry& e : entries) {
    // With `prefix`, a label shorter than the text asked for can't match, since substr just gives
    // the whole shorter label. "Undo" finds "Undo Fill" this way, where an exact search would not.
    if (e.kind != MenuEntry::Kind::Separator &&
        (prefix ? std::string_view(e.label).substr(0, label.size()) == label : e.label == label))
      return &e;
    if (const MenuEntry* inner = FindIn(e.children, label, prefix)) return inner;
  }
  return nullptr;
}

}  // namespace

void RunLineWithWarningBox(App& app, const std::string& line, const std::string& caption) {
  // The line runs first, while the arguments are being worked out, and its result decides whether
  // a box is shown at all.
  ShowRefusalInWarningBox(ModuleHost::Of(app).Context(), CommandName(line), InvokeLine(app, line), caption);
}

void ShowRefusalInWarningBox(const ModuleContext& context, std::string_view name, const cmd::Result& result,
                             const std::string& caption) {
  // Success is silent here; what the user sees then is left to the command itself.
  if (result.ok) return;
  std::string reason = result.message;
  if (const cmd::Command* command = context.Registry().Find(name)) {
    // A refusal may begin with the command's title, which the caption makes needless. With the
    // title "Convert picture", the message "Convert picture: no picture" becomes "no picture". A
    // message that doesn't begin so, or one from a name the registry doesn't know, is shown whole.
    const std::string title = command->title + ": ";
    if (reason.compare(0, title.size(), title) == 0) reason.erase(0, title.size());
  }
  context.ShowWarning(caption, reason);
}

// The tool's name comes from the tool table, so menu items and anything else that chooses a tool
// through this line agree on one spelling.
std::string ChooseToolLine(Tool tool) { return cmd::FormatLine("tool.set", {{"name", ToolInfo(tool).name}}); }

void ZoomActiveTo(View* view, int32_t step) {
  if (!view || !view->session) return;
  // The point handed over is the middle of the canvas area measured from the area's own corner,
  // not from the window's. With an area from x = 200 to x = 1000 it is 400, not 600.
  ZoomViewTo(*view, step, (view->areaX1 - view->areaX0) * 0.5f, (view->areaY1 - view->areaY0) * 0.5f);
}

std::string FieldsLine(const MenuEntry& entry, const std::vector<int32_t>& values) {
  std::string name, error;
  cmd::ArgMap args;
  // The entry's own line is the starting point, so arguments that no field covers keep their
  // values, and the fields below replace those of the same name.
  cmd::ParseLine(entry.command, name, args, error);
  // Stops at the end of the shorter list: a field without a value keeps what the line had, and
  // extra values are ignored. Each value is held to the entry's range, so with limits of 1 and 64
  // a value of 100 is sent as 64.
  for (size_t i = 0; i < entry.fields.size() && i < values.size(); ++i)
    args[entry.fields[i].first] = std::to_string(std::clamp(values[i], entry.fieldMin, entry.fieldMax));
  return cmd::FormatLine(name, args);
}

namespace {

Menu OwnMenuAt(App& app, const State& s, size_t index) {
  // The numbers follow kMainMenuNames, which MainMenus counts through, and not the order of the
  // functions above: Image is 5, View 6 and Layer 7. Adding or moving a menu means changing both.
  // Any index past 8 gives Help.
  switch (index) {
    case 0: return FileMenu(app, s);
    case 1: return EditMenu(app, s);
    case 2: return Menu{"Tiles", {}};
    case 3: return SelectMenu(app, s);
    case 4: return BrushMenu(app, s);
    case 5: return ImageMenu(app, s);
    case 6: return ViewMenu(app, s);
    case 7: return LayerMenu(app, s);
    case 8: return WindowMenu(app, s);
    default: return HelpMenu(app);
  }
}

// A menu with what modules added at its end.
Menu MainMenuAt(App& app, const State& s, size_t index) {
  Menu m = OwnMenuAt(app, s, index);
  // The menu's own name is the place asked for, so its spelling matters to modules too. Modules'
  // entries come after the built-in ones, and for Tiles, which starts empty, they are all there
  // is.
  AddedAt(app, m.name, m.entries);
  return m;
}

}  // namespace

std::vector<Menu> MainMenus(App& app) {
  // Read once for the whole set, so that all the menus judge by the same session, view and
  // selection.
  const State s = ReadMenuState(app);
  std::vector<Menu> menus;
  for (size_t i = 0; i < kMainMenuNames.size(); ++i) menus.push_back(MainMenuAt(app, s, i));
  return menus;
}

// Builds just the one menu, with the state read afresh. The others aren't worked out.
Menu MainMenu(App& app, size_t index) { return MainMenuAt(app, ReadMenuState(app), index); }

const MenuEntry* FindMenuEntry(const std::vector<Menu>& menus, std::string_view menu, std::string_view label,
                               bool prefix) {
  // Only the first menu of that name is searched; if the label isn't in it, the answer is null
  // without trying the rest. The pointer belongs to `menus` and is good only while that list lives
  // unchanged.
  for (const Menu& m : menus)
    if (m.name == menu) return FindIn(m.entries, label, prefix);
  return nullptr;
}

bool RunMenuEntry(App& app, std::string_view menu, std::string_view label, bool prefix) {
  // The menus are built afresh, so labels and lines fit the state at this moment. The list is kept
  // in a local variable until the end, which keeps `entry` and its action alive while the action
  // changes the App.
  std::vector<Menu> menus = MainMenus(app);
  // The Plugins menu isn't one of those MainMenus makes, so it is added here to be searched like
  // the rest.
  menus.push_back({"Plugins", app.plugins->MenuEntries()});
  const MenuEntry* entry = FindMenuEntry(menus, menu, label, prefix);
  if (!entry) return false;
  if (entry->action)
    entry->action(app);
  else if (!entry->missing.empty())
    app.SetStatus(entry->missing);
  // True says that the label was found, not that anything succeeded: it is also the answer for an
  // item that waits, whose reason goes to the status line, and for a submenu or a line of text,
  // which do nothing.
  return true;
}

bool OpenWithDesktop(const std::string& target) {
  // No shell: the address or folder is one argument, whatever it holds.
  char program[] = "xdg-open";
  // A copy, because argv holds pointers to characters that may be changed, which the const target
  // can't give. The name of the program is an array for the same reason, and the null at the end
  // of argv marks where the arguments stop.
  std::string argument = target;
  char* argv[] = {program, argument.data(), nullptr};
  pid_t child = 0;
  // The p form looks the program up in PATH. It returns an error number instead of -1, so anything
  // but 0 means it wasn't started, and then there is no child to wait for.
  if (posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0) return false;
  // xdg-open hands the work on and ends soon; a thread reaps it then.
  std::thread([child] {
    int status = 0;
    // Blocks until the child ends, which is why it has a thread of its own: the caller goes on at
    // once. Without the wait, each finished child would stay in the process table until Quorel
    // quits. The child's number is captured by value, as the function has returned by then.
    waitpid(child, &status, 0);
  }).detach();
  // Means that the program was started. Whether it managed to open the target isn't known here, as
  // the exit status is read in the thread and not passed on.
  return true;
}

}  // namespace qrl
