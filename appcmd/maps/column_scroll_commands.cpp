// The column scroll commands: the Column scroll section's shapes of the active
// map layer's table (a sine wave, a slope, flat) and fitting the table to the
// map, each one layer-list step made by the map module; and the table
// exported to a file.
#include <functional>
#include <string>

#include "app/command_invoke.h"
#include "app/content_kind.h"
#include "app/maps/maps_module.h"
#include "app/module.h"
#include "app/session.h"
#include "appcmd/command_parts.h"
#include "appcmd/maps/map_groups.h"
#include "document/column_scroll.h"

namespace qrl::appcmd {

namespace {

using cmd::Args;
using cmd::Result;

// Ready when the map in front's active layer is a tile layer that scrolls by
// columns.
std::string ColumnScrollReady(const MapCommandParts& parts) {
  // This check comes first because the lines after it dereference the active session and its map.
  if (std::string why = parts.context.ReadyCheck(CanvasNeed::MapInFront); !why.empty()) return why;
  const MapData& map = *parts.context.ActiveSession()->map;
  // The index is checked before the layer is read, so an empty layer list or a stale active layer
  // gives the refusal text and not an access out of range.
  if (map.layers.empty() || !map.HasLayer(map.activeLayer) ||
      map.layers[size_t(map.activeLayer)].Kind() != MapLayerKind::kTile)
    return "the active map layer isn't a tile layer.";
  // An empty table is how a layer without column scroll is recognised. A table of zeros is
  // different: it passes, and the commands can shape it.
  if (map.layers[size_t(map.activeLayer)].columnScrolls.empty())
    return "the active map layer doesn't scroll by columns (turn it on in the Map layers panel).";
  // Empty text means ready; anything else is the reason for refusing.
  return {};
}

// One edit of the active layer's table as a step labelled `label`; its
// refusal as a failure.
Result Edit(const MapCommandParts& parts, const std::string& label,
            const std::function<bool(MapLayerInfo& layer, std::string& error)>& edit) {
  std::string error;
  // A false return alone is not a failure. Only a false return with error text becomes one;
  // without text the command still reports success.
  if (!parts.maps.EditColumnScroll(*parts.context.ActiveSession(), label, edit, &error) && !error.empty())
    return Result::Fail(error);
  return Result::Ok();
}

// Dereferences the active session unchecked, so it may only be called once the ready check has
// passed.
int32_t MapWidth(const MapCommandParts& parts) {
  const Session& session = *parts.context.ActiveSession();
  return session.Head().width;
}

}  // namespace

// The handlers live on in the registry after this function returns, so they capture parts by
// value; a reference to the parameter would dangle.
void AddColumnScrollCommands(const MapCommandParts& parts) {
  cmd::Registry& r = parts.context.Registry();
  auto ready = [parts] { return ColumnScrollReady(parts); };
  // Any whole number: the table's edits refuse what its 16-bit entries can't hold, in their own words.
  const auto whole = [](const char* name, const char* help, const char* fallback) {
    // The limits are exactly the 32-bit range, so the value a handler reads with Int fits its
    // int32_t.
    return WholeParam(name, help, fallback, false, -2147483648.0, 2147483647.0);
  };
  // By the formula, the defaults (height 8, length 8, phase 0) give column 1 round(5.66) = 6,
  // column 2 the peak 8, column 4 back at 0 and column 6 the trough -8.
  Register(r, "map.column_wave", "Column wave",
           "The active map layer's column scroll becomes a sine wave: column i scrolls round(sin((i / length + "
           "phase / 360) x 2 pi) x height) pixels.",
           {whole("height", "The wave's height in pixels.", "8"),
            whole("length", "Its wavelength in columns (below 1 counts as 1).", "8"),
            whole("phase", "Its phase in degrees.", "0")},
           [parts](const Args& a) {
             // Read into plain integers first, so the edit carries its own copies and doesn't
             // depend on the argument object.
             const int32_t h = a.Int("height"), len = a.Int("length"), ph = a.Int("phase");
             return Edit(parts, "Column wave",
                         [h, len, ph](MapLayerInfo& l, std::string& e) { return MakeColumnWave(l, h, len, ph, e); });
           },
           ready, Flags::Recorded);
  // Both ends default to 0, so the command without arguments makes a level table. From 0 to 30
  // over four columns, even steps would be 0, 10, 20, 30.
  Register(r, "map.column_slope", "Column slope",
           "The active map layer's column scroll goes evenly from one value at the left column to another at the "
           "right.",
           {whole("from", "Pixels at the left column.", "0"), whole("to", "Pixels at the right column.", "0")},
           [parts](const Args& a) {
             const int32_t from = a.Int("from"), to = a.Int("to");
             return Edit(parts, "Column slope",
                         [from, to](MapLayerInfo& l, std::string& e) { return MakeColumnSlope(l, from, to, e); });
           },
           ready, Flags::Recorded);
  Register(r, "map.column_flat", "Column scroll flat", "Every column of the active map layer's column scroll to 0.",
           {},
           [parts](const Args&) {
             return Edit(parts, "Column scroll flat",
                         [](MapLayerInfo& l, std::string& e) { return FlattenColumnScroll(l, e); });
           },
           ready, Flags::Recorded);
  Register(r, "map.column_fit", "Fit the column table",
           "The active map layer's column table covers the map at its column width: entries kept, zeros added or "
           "the extra ones taken off.",
           {},
           [parts](const Args&) {
             // Read when the command runs, not when it is registered, because the map's width can
             // change in between.
             const int32_t width = MapWidth(parts);
             return Edit(parts, "Column table length",
                         [width](MapLayerInfo& l, std::string& e) { return FitColumnTable(l, width, e); });
           },
           ready, Flags::Recorded);
  Register(r, "map.column_export", "Export the column table",
           "Writes the active map layer's column scroll table to a file: C text for .h and .c, assembler for .asm, "
           ".s and .inc, the bytes (signed 16-bit words) for any other name.",
           {cmd::MakeParam("path", cmd::ParamType::FilePath, "The file to write.", "", true, cmd::kNoMin, cmd::kNoMax,
                           {}),
            FlagParam("big_endian", "Big-endian words, for 68000 machines (left out: little-endian).", "false")},
           [parts](const Args& a) {
             // Writes the file straight from the session without going through Edit, so no step
             // with a label is made here. For the byte form, big_endian swaps each word: -2 is FE
             // FF by default and FF FE with it.
             if (!parts.maps.WriteColumnScrollTable(*parts.context.ActiveSession(), a.Text("path"),
                                                    a.Bool("big_endian")))
               return Result::Fail("Could not write the file.");
             return Result::Ok("Exported the column scroll table.");
           },
           ready, Flags::Recorded);
  PathQuestion table;
  table.title = "Export column scroll";
  table.types = {{"Binary, C or assembler (*.bin, *.h, *.asm)", "*.bin;*.h;*.asm"}};
  table.extension = "bin";
  table.start = [parts](const cmd::ArgMap&) {
    // Unlike the handlers, this one checks for a missing session itself and then offers an empty
    // starting path.
    const Session* session = parts.context.ActiveSession();
    return session ? parts.maps.ColumnTableStart(*session) : std::string();
  };
  SetPathStep(parts.context, "map.column_export", std::move(table));
}

}  // namespace qrl::appcmd
