// The invoke steps of the commands that read or write a file the user
// chooses: a menu item or a button runs the command's line without the file,
// and the step asks for it in a file dialog. Scripts, macros and remote
// callers give the file themselves.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/command_invoke.h"
#include "app/content_kind.h"
#include "app/exports/data_exports.h"
#include "app/exports/export_module.h"
#include "app/files/save_as.h"
#include "app/map_objects/block_painting.h"
#include "app/map_objects/machine_levels.h"
#include "app/map_objects/map_objects_module.h"
#include "app/maps/map_layers.h"
#include "app/menu_items.h"
#include "app/module.h"
#include "app/session.h"
#include "app/sprites/sheet_formats.h"
#include "base/utf8.h"
#include "commands/command_line.h"
#include "appcmd/command_parts.h"
#include "appcmd/macros/macro_groups.h"
#include "export/export_formats.h"
#include "tilemap/map_words.h"
#include "tilemap/tile_map.h"

namespace qrl::appcmd {

namespace {

using cmd::ArgMap;

// A Save dialog's starting name: the canvas in front's file with `extension`.
std::function<std::string(const ArgMap&)> StartAt(const ModuleContext& context, const char* extension) {
  return [&context, extension](const ArgMap&) { return CanvasFileWith(context.ActiveSession(), extension); };
}

PathQuestion OpenQuestion(std::string title, std::vector<FileType> types) {
  PathQuestion q;
  q.title = std::move(title);
  q.types = std::move(types);
  q.save = false;
  return q;
}

PathQuestion SaveQuestion(const ModuleContext& context, std::string title, std::vector<FileType> types,
                          std::string extension, const char* startExtension = nullptr) {
  PathQuestion q;
  q.title = std::move(title);
  q.types = std::move(types);
  q.extension = std::move(extension);
  if (startExtension) q.start = StartAt(context, startExtension);
  return q;
}

// A sheet's data file starts from the canvas's data file, else its project
// file, else "sheet", with the format's extension.
const SheetFormatItem* SheetFormatOf(const ArgMap& args) {
  const auto given = args.find("format");
  const std::string key = given == args.end() ? std::string("gideros") : given->second;
  for (const SheetFormatItem& format : kSheetFormats)
    if (key == format.key) return &format;
  return nullptr;
}

std::function<bool(ArgMap&)> AskSheetDataFile(const ModuleContext& context) {
  return [&context](ArgMap& args) {
    if (args.count("path")) return true;
    const SheetFormatItem* format = SheetFormatOf(args);
    const Session* canvas = context.ActiveSession();
    if (!format || !canvas || !canvas->document) return true;  // the command says what is wrong
    PathQuestion q;
    q.title = "Save the sheet's data";
    q.types = {{format->filter, std::string("*") + format->extension}};
    q.extension = format->extension + 1;
    std::filesystem::path start = !canvas->picture->sheetDataPath.empty()    ? canvas->picture->sheetDataPath
                                  : !canvas->Head().path.empty() ? canvas->Head().path
                                                                    : std::filesystem::path("sheet");
    q.start = [name = PathToUtf8(start.replace_extension(format->extension))](const ArgMap&) { return name; };
    return AskForPath(context, std::move(q))(args);
  };
}

// A Tiled map: the dialog offers the kind the line names.
std::function<bool(ArgMap&)> AskTiledFile(const ModuleContext& context) {
  return [&context](ArgMap& args) {
    const auto as = args.find("as");
    // Quorel's own formats ask in the Save as dialog (AskSaveAsFile); what
    // can't be saved as a Tiled map asks nothing (the command says why).
    if (as == args.end() || args.count("path") || !context.ReadyCheck(CanvasNeed::MapInFront).empty()) return true;
    const bool json = as->second == "tmj";
    PathQuestion q;
    q.title = json ? "Save as a Tiled map (JSON)" : "Save as a Tiled map";
    q.types = {json ? FileType{"Tiled JSON map (*.tmj)", "*.tmj"} : FileType{"Tiled map (*.tmx)", "*.tmx"}};
    q.extension = json ? "tmj" : "tmx";
    q.start = StartAt(context, json ? ".tmj" : ".tmx");
    return AskForPath(context, std::move(q))(args);
  };
}

// Plain Save as: the dialog of the project and every export copy; the row
// chosen goes into the line when it is a copy's (several write ".bin").
std::function<bool(ArgMap&)> AskSaveAsFile(const ModuleContext& context) {
  PathQuestion q;
  q.title = kSaveAsTitle;
  q.types = SaveAsTypes();
  q.extension = SaveAsExtension();
  q.start = [&context](const ArgMap&) {
    const Session* canvas = context.ActiveSession();
    return canvas ? SaveAsStartName(*canvas) : std::string();
  };
  q.fill = [](ArgMap& out, const std::string& chosen, size_t type) {
    out["path"] = chosen;
    if (const ExportFormat* row = SaveAsExportRow(type, PathFromUtf8(chosen))) out["format"] = ExportRowLineName(*row);
  };
  return AskForPath(context, std::move(q));
}

// Runs `command` with `args` once a check the user answered lets it go on:
// the macro being recorded takes it then, also when the answer is the
// outermost run (file.export_anyway, which the macro leaves out for it); a
// refusal shows in a warning box.
std::function<void()> RunWhenAccepted(const ModuleContext& context, std::string command, ArgMap args,
                                      std::string caption) {
  return [&context, command = std::move(command), args = std::move(args), caption = std::move(caption)] {
    cmd::Registry& registry = context.Registry();
    const bool inTheAnswer = registry.depth == 1;
    const cmd::Result result = registry.Run(command, args);
    if (inTheAnswer && result.ok && registry.recording && !result.unrecorded) {
      const cmd::Command* found = registry.Find(command);
      if (found && found->record) registry.recorded.push_back(cmd::FormatLine(command, args));
    }
    ShowRefusalInWarningBox(context, command, result, caption);
  };
}

// An export by a row of the table: the Export dialog for the row, then the
// row's hardware check, whose warnings wait in their popup; the export runs
// when they are accepted.
std::function<bool(ArgMap&)> AskExportFile(const InvokeStepParts& parts) {
  return [parts](ArgMap& args) {
    const auto format = args.find("format");
    const Session* canvas = parts.context.ActiveSession();
    std::string error;
    const ExportFormat* found = format == args.end() ? nullptr : FindExportRowByName(format->second, error);
    if (!found || !canvas) return true;  // the command says what is wrong
    const ExportFormat& row = *found;
    if (!args.count("path")) {
      const std::filesystem::path extension = ExportExtensionFor(row, canvas->Head());
      const std::string patterns = ExportPatterns(row);
      PathQuestion q;
      q.title = "Export";
      q.types = {{std::string(row.kind) + " (" + patterns + ")", patterns}};
      q.extension = PathToUtf8(extension).substr(extension.empty() ? 0 : 1);
      std::filesystem::path start =
          canvas->Head().path.empty() ? PathFromUtf8(canvas->name) : canvas->Head().path;
      q.start = [name = PathToUtf8(start.replace_extension(extension))](const ArgMap&) { return name; };
      if (!AskForPath(parts.context, std::move(q))(args)) return false;
    }
    return parts.exports.PassesHardwareCheck(row, RunWhenAccepted(parts.context, "file.export", args, "Could not export"));
  };
}

// The map's cells as words: the 16-bit form's hardware check first, as the
// export without a file asks, then the file; the line runs once both are
// answered.
std::function<bool(ArgMap&)> AskTileMapWordsFile(const InvokeStepParts& parts) {
  return [parts](ArgMap& args) {
    const ModuleContext& context = parts.context;
    if (args.count("path")) return true;
    const auto bits = args.find("bits");
    const bool wide = bits != args.end() && bits->second == "32";
    TileMap map;
    std::string refusal;
    if (!exporter::ActiveTileMapWords(context, wide, map, refusal)) return true;  // the command says why
    PathQuestion q;
    q.title = exporter::TileMapWordsTitle(wide);
    q.types = exporter::DataExportTypes();
    q.extension = "bin";
    q.start = [&context](const ArgMap&) { return exporter::DataExportStartName(context); };
    std::vector<std::string> losses = wide ? std::vector<std::string>() : Warn16BitTileMap(map);
    if (losses.empty()) return AskForPath(context, std::move(q))(args);
    parts.exports.ExportAfterHardwareCheck(
        std::move(losses),
        [&context, ask = AskForPath(context, std::move(q)), args]() mutable {
          if (ask(args)) RunWhenAccepted(context, "map.export_words", args, exporter::kTileMapRefusalCaption)();
        },
        exporter::kTileMapLossesTitle);
    return false;
  };
}

// Importing a level needs its machine chosen first; the layout's width and
// the background layer follow from the layer's format.
bool AskLevelLayout(const InvokeStepParts& parts, ArgMap& args) {
  if (args.count("path")) return true;
  const ModuleContext& context = parts.context;
  Session* s = context.ActiveSession();
  if (!s || !s->map) return true;  // the command says what is wrong
  EnsureMapLayer(*s);
  const BlockFormat& f = s->map->layers[size_t(s->map->activeLayer)].blockFormat;
  if (f.id.empty()) {
    context.SetStatus("Choose the level's machine first (Window > Block map, its Machine section).");
    return false;
  }
  PathQuestion q = OpenQuestion("Import a level: its layout file (the blocks and chunks files beside it)",
                                {{"Layout (*.layout.bin, *.bin)", "*.bin"}, {"Any file", "*.*"}});
  q.fill = [&context, &blocks = parts.objects.blockPainting](ArgMap& out, const std::string& chosen, size_t) {
    const Session& map = *context.ActiveSession();
    const BlockFormat& format = map.map->layers[size_t(map.map->activeLayer)].blockFormat;
    out["path"] = LevelBaseFromPath(chosen, {".layout.bin", ".blocks.bin", ".chunks.bin", ".bin"});
    if (format.layoutKind == 2 || format.layoutKind == 3)
      out["across"] = std::to_string(std::max(1, map.map->liveMap.width / (std::max(1, format.chunkWidth) *
                                                                          std::max(1, format.blockWidth))));
    if ((format.layoutKind == 0 || format.layoutKind == 1 || format.layoutKind == 4) &&
        blocks.backgroundLayer >= 0)
      out["bg"] = std::to_string(blocks.backgroundLayer);
  };
  return AskForPath(context, std::move(q))(args);
}

}  // namespace

void AddInvokeSteps(const InvokeStepParts& parts) {
  const ModuleContext& context = parts.context;
  cmd::Registry& r = context.Registry();
  const std::vector<FileType> pictures = {
      {"Pictures (*.png, *.bmp, *.pcx, *.tga, *.jpg, *.tif, *.webp...)",
       "*.png;*.bmp;*.pcx;*.tga;*.ppm;*.pgm;*.jpg;*.jpeg;*.tif;*.tiff;*.webp;*.heic"},
      {"All files", "*.*"}};
  const std::vector<FileType> sheetData = {
      {"Sheet data (*.txt, *.json, *.tps, *.atlas, *.tpsheet, *.tres)", "*.txt;*.json;*.tps;*.atlas;*.tpsheet;*.tres"},
      {"All files", "*.*"}};

  SetPathStep(context, "script.run",
              OpenQuestion("Run a script", {{"Luau scripts (*.luau, *.lua)", "*.luau;*.lua"}, {"All files", "*.*"}}));
  SetPathStep(context, "tiles.from_file", OpenQuestion("Make tile set from a picture file", pictures));
  SetPathStep(context, "voxel.open_layers",
              OpenQuestion("Open a .vox as layers", {{"MagicaVoxel models (*.vox)", "*.vox"}, {"All files", "*.*"}}));
  SetPathStep(context, "voxel.save_layers",
              SaveQuestion(context, "Save the layers as a .vox", {{"MagicaVoxel model (*.vox)", "*.vox"}}, "vox"));
  SetPathStep(context, "map.save_godot",
              SaveQuestion(context, "Save as a Godot scene (put it in your Godot project's folder)",
                           {{"Godot scene (*.tscn)", "*.tscn"}}, "tscn", ".tscn"));
  SetPathStep(context, "block.export",
              SaveQuestion(context, "Export block map", {{"Block map (*.json)", "*.json"}}, "json", ".blocks.json"));
  PathQuestion layout =
      SaveQuestion(context, "Export block map for the machine (name the layout; the other files go beside it)",
                   {{"Layout (*.bin)", "*.bin"}}, "bin", ".layout.bin");
  layout.fill = [&blocks = parts.objects.blockPainting](ArgMap& out, const std::string& chosen, size_t) {
    out["path"] = BlockLevelBasePath(chosen);
    if (blocks.backgroundLayer >= 0) out["bg"] = std::to_string(blocks.backgroundLayer);
  };
  SetPathStep(context, "block.export_format", std::move(layout));
  if (cmd::Command* c = r.Find("sheet.open"))
    c->invoke = [&context, sheetData](ArgMap& args) {
      const auto set = args.find("set");
      const bool whole = set != args.end() && set->second == "true";
      return AskForPath(context, OpenQuestion(whole ? "Open any sheet of the set" : "Open a sprite sheet's data",
                                          sheetData))(args);
    };
  if (cmd::Command* c = r.Find("sheet.save")) c->invoke = AskSheetDataFile(context);
  if (cmd::Command* c = r.Find("file.save_as"))
    c->invoke = [tiled = AskTiledFile(context), plain = AskSaveAsFile(context)](ArgMap& args) {
      return args.count("as") ? tiled(args) : plain(args);
    };
  if (cmd::Command* c = r.Find("file.export")) c->invoke = AskExportFile(parts);
  if (cmd::Command* c = r.Find("map.export_words")) c->invoke = AskTileMapWordsFile(parts);
  if (cmd::Command* c = r.Find("copper.export"))
    c->invoke = [&context](ArgMap& args) {
      const auto form = args.find("form");
      PathQuestion q;
      q.title = form != args.end() && form->second == "amiga" ? "Export Amiga copper list" : "Export copper table";
      q.types = exporter::DataExportTypes();
      q.extension = "bin";
      q.start = [&context](const ArgMap&) { return exporter::DataExportStartName(context); };
      return AskForPath(context, std::move(q))(args);
    };
  if (cmd::Command* c = r.Find("block.import_format"))
    c->invoke = [parts](ArgMap& args) { return AskLevelLayout(parts, args); };
}

}  // namespace qrl::appcmd
