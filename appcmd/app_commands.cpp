// The application's command set: the document access, and the order in which the groups (each in a subfolder of
// its own, reaching the program through the parts handed to it) register.
#include "app/app.h"
#include "app/content_kind.h"
#include "app/exports/export_module.h"
#include "app/map_objects/map_objects_module.h"
#include "app/maps/maps_module.h"
#include "app/module.h"
#include "app/module_host.h"
#include "app/picture/picture_module.h"
#include "app/picture_extras/picture_extras_module.h"
#include "app/selection/selection_module.h"
#include "app/timeline.h"
#include "appcmd/command_parts.h"
#include "appcmd/edit/edit_groups.h"
#include "appcmd/files/file_groups.h"
#include "appcmd/macros/macro_groups.h"
#include "appcmd/maps/map_object_groups.h"
#include "appcmd/picture/picture_groups.h"
#include "appcmd/shell/shell_groups.h"
#include "commands/document_commands.h"

#include <utility>

namespace qrl {

namespace {

// The refusal every shared ready check ends with (ModuleContext::ReadyCheck):
// a tool press held on a canvas, or the selection in front being transformed.
std::string DrawingRefusal(App& app) { return ModuleHost::Of(app).Context().ReadyCheck(CanvasNeed::Idle); }

}  // namespace

namespace {

// The picture's groups, with the parts they reach.
appcmd::PictureCommandParts PictureParts(App& app) {
  return {ModuleHost::Of(app).Context(), *app.picture,    *app.pictureExtras,
          *app.canvases,                 *app.mapObjects, app.strokes->edit};
}
void AddLayerCommands(App& app) { appcmd::AddLayerCommands(PictureParts(app)); }
void AddPropertyCommands(App& app) { appcmd::AddPropertyCommands(PictureParts(app)); }
void AddHistoryCommands(App& app) { appcmd::AddHistoryCommands(PictureParts(app)); }
void AddFrameCommands(App& app) { appcmd::AddFrameCommands(PictureParts(app)); }
void AddAnimationHelperCommands(App& app) { appcmd::AddAnimationHelperCommands(PictureParts(app)); }
void AddReferenceCommands(App& app) { appcmd::AddReferenceCommands(PictureParts(app)); }
void AddPaintCommands(App& app) { appcmd::AddPaintCommands(PictureParts(app)); }
void AddResizeCommands(App& app) { appcmd::AddResizeCommands(PictureParts(app)); }
void AddPictureObjectCommands(App& app) { appcmd::AddObjectCommands(PictureParts(app)); }

// The selection, clipboard, brush and copper groups, with the parts they reach.
appcmd::EditCommandParts EditParts(App& app) {
  return {ModuleHost::Of(app).Context(), *app.selection, app.strokes->tools, *app.pictureExtras,
          *app.filtering,                *app.palettes,  *app.maps};
}
void AddSelectCommands(App& app) { appcmd::AddSelectCommands(EditParts(app)); }
void AddTextCommands(App& app) { appcmd::AddTextCommands(EditParts(app)); }
void AddBrushCopperCommands(App& app) { appcmd::AddBrushCopperCommands(EditParts(app)); }
void AddEditBrushCommands(App& app) { appcmd::AddEditBrushCommands(EditParts(app)); }
void AddPaletteCommands(App& app) { appcmd::AddPaletteCommands(EditParts(app)); }

// The map and map-object groups, with the parts they reach: the map module,
// the map-object module for the stamps, the tools and the edit state.
appcmd::MapCommandParts MapParts(App& app) {
  return {ModuleHost::Of(app).Context(), *app.maps, *app.mapObjects, app.strokes->tools, app.strokes->edit};
}
void AddMapCellCommands(App& app) { appcmd::AddMapCellCommands(MapParts(app)); }
void AddMapFileCommands(App& app) { appcmd::AddMapFileCommands(MapParts(app)); }
void AddMapLayerCommands(App& app) { appcmd::AddMapLayerCommands(MapParts(app)); }
void AddColumnScrollCommands(App& app) { appcmd::AddColumnScrollCommands(MapParts(app)); }
void AddMapGodotCommands(App& app) { appcmd::AddMapGodotCommands(MapParts(app)); }
void AddMapMakingCommands(App& app) { appcmd::AddMapMakingCommands(MapParts(app)); }
void AddMapShapeCommand(App& app) { appcmd::AddMapShapeCommand(MapParts(app)); }
void AddNewMapCommand(App& app) { appcmd::AddNewMapCommand(MapParts(app)); }
void AddBlockCommands(App& app) { appcmd::AddBlockCommands(MapParts(app)); }
void AddBlockFileCommands(App& app) { appcmd::AddBlockFileCommands(MapParts(app)); }
void AddMapObjectCommands(App& app) { appcmd::AddMapObjectCommands(MapParts(app)); }
void AddObjectKeyCommands(App& app) { appcmd::AddObjectKeyCommands(MapParts(app)); }
void AddStampCommands(App& app) { appcmd::AddStampCommands(MapParts(app)); }

// The File and Edit menus' commands, with the parts they reach.
void AddFileEditCommands(App& app) {
  appcmd::AddFileEditCommands({ModuleHost::Of(app).Context(), *app.files, *app.machines, *app.exporting,
                               *app.selection, app.strokes->tools});
}

// The menus' own command groups, with the parts they reach.
appcmd::ShellCommandParts ShellParts(App& app) {
  return {ModuleHost::Of(app).Context(), app.shell, app.commands.commandPalette, *app.canvases, *app.files,
          *app.filtering, *app.maps, *app.mapObjects, *app.machines, *app.models, *app.palettes, *app.picture,
          *app.pictureExtras, *app.exporting, *app.sprites, *app.tilesets, *app.games, *app.online, *app.scripts,
          app.strokes->tools};
}
void AddMenuGroups(App& app) {
  const appcmd::ShellCommandParts parts = ShellParts(app);
  appcmd::AddViewMenuCommands(parts);
  appcmd::AddFileMenuCommands(parts);
}
void AddShellMenuGroup(App& app) { appcmd::AddShellMenuCommands(ShellParts(app)); }

// The macro commands, with the parts they reach.
void AddMacroCommands(App& app) {
  appcmd::AddMacroCommands({ModuleHost::Of(app).Context(), *app.strokes, *app.pictureExtras, app.commands.macros});
}

// The invoke steps, with the parts they reach.
void AddInvokeSteps(App& app) {
  appcmd::AddInvokeSteps({ModuleHost::Of(app).Context(), *app.exporting, *app.mapObjects});
}

}  // namespace

// The App's own command groups, each at its place among the modules'
// (app/module_host.h lists the places in the registry's order); the modules
// add theirs in their own Register.
void App::RegisterCommands() {
  ModuleContext context(*this);
  context.AddCommands("document", [this] {
    cmd::DocAccess access;
    access.document = [this]() -> Document* {
      Session* session = ActiveSession();
      // A stroke under way owns the canvas until it ends, as does a selection
      // being transformed on it; a kind whose steps name their own target (a
      // tile map) takes its own commands.
      if (!session || !DrawingRefusal(*this).empty()) return nullptr;
      return CommandDocumentOf(*session);
    };
    access.undo = [this]() -> UndoStack* {
      Session* session = ActiveSession();
      return session ? &session->undo : nullptr;
    };
    access.selection = [this]() -> const Selection* {
      Session* session = ActiveSession();
      return session ? &session->selection : nullptr;
    };
    access.busy = [this] { return ActiveSession() ? DrawingRefusal(*this) : std::string(); };
    access.changed = [this] {
      Session* session = ActiveSession();
      if (session && session->document) {
        session->Head().changed = true;
        ++session->editCounter;
      }
    };
    cmd::AddDocumentCommands(commands.registry, access, appcmd::FrameDurationCommand(PictureParts(*this)));
  });
  const std::pair<const char*, void (*)(App&)> groups[] = {
      {"file_edit", AddFileEditCommands},           {"layers", AddLayerCommands},
      {"properties", AddPropertyCommands},          {"history", AddHistoryCommands},
      {"select", AddSelectCommands},                {"frames", AddFrameCommands},
      {"macros", AddMacroCommands},                 {"references", AddReferenceCommands},
      {"paint", AddPaintCommands},                  {"brush_copper", AddBrushCopperCommands},
      {"edit_brush", AddEditBrushCommands},         {"menu", AddMenuGroups},
      {"shell_menu", AddShellMenuGroup},            {"objects", AddPictureObjectCommands},
      {"palettes", AddPaletteCommands},             {"picture_size", AddResizeCommands},
      {"frames", AddAnimationHelperCommands},       {"frames", qrl::AddTimelineCommands},
      {"select", AddTextCommands},
      {"invoke_steps", AddInvokeSteps},             {"map_cells", AddMapCellCommands},
      {"map_files", AddMapFileCommands},            {"map_layers", AddMapLayerCommands},
      {"map_layers", AddColumnScrollCommands},      {"map_godot", AddMapGodotCommands},
      {"map_making", AddMapMakingCommands},         {"map_shape", AddMapShapeCommand},
      {"new_map", AddNewMapCommand},                {"blocks", AddBlockCommands},
      {"block_files", AddBlockFileCommands},        {"map_objects", AddMapObjectCommands},
      {"map_objects", AddObjectKeyCommands},        {"stamps", AddStampCommands}};
  for (const auto& [place, add] : groups) context.AddCommands(place, [this, add = add] { add(*this); });
}

}  // namespace qrl
