// Column scroll of the active map layer: each edit one layer-list step, the
// clock that turns the tables along, and the export of a table.
#include <cmath>
#include <utility>

#include "app/module.h"
#include "app/session.h"
#include "app/window_hooks.h"
#include "app/maps/maps_module.h"
#include "app/content_kind.h"
#include "base/utf8.h"
#include "app/file_type.h"

namespace qrl {

// Runs `edit` in place on the active layer inside one undo step and returns whether the layer
// ended up different. Without a map, with an empty layer list or with an active index outside it,
// `edit` isn't called and the result is false. A reason the edit leaves in its string goes to the
// status line and to `errorOut`.
bool MapModule::EditColumnScroll(Session& session, const std::string& label,
                                 const std::function<bool(MapLayerInfo& layer, std::string& error)>& edit,
                                 std::string* errorOut) {
  MapData& map = *session.map;
  if (!session.Kind().Has(ContentPart::Map) || map.layers.empty() || !map.HasLayer(map.activeLayer)) return false;
  MapLayerInfo& layer = map.layers[size_t(map.activeLayer)];
  // The whole record is copied, so an edit that fails halfway is taken back in full.
  const MapLayerInfo kept = layer;
  std::string error;
  bool changed = false;
  // One step of the map's layers when the edit changed the layer; a refused
  // edit puts the layer back as it was.
  context_.UndoAroundIf(cmd::UndoScope::MapLayers, &session, label, {}, [&] {
    if (!edit(layer, error)) {
      layer = kept;
      return false;
    }
    // An edit that succeeds but leaves an equal layer counts as no change and makes no step.
    changed = !(layer == kept);
    return changed;
  });
  if (!error.empty()) {
    context_.SetStatus(error);
    if (errorOut) *errorOut = error;
  }
  return changed;
}

namespace {

// The active layer's record of a map with a layer list; null otherwise.
MapLayerInfo* ActiveColumnLayer(Session& session) {
  if (!session.Kind().Has(ContentPart::Map) || !session.map) return nullptr;
  MapData& map = *session.map;
  if (map.layers.empty() || !map.HasLayer(map.activeLayer)) return nullptr;
  return &map.layers[size_t(map.activeLayer)];
}
const MapLayerInfo* ActiveColumnLayer(const Session& session) { return ActiveColumnLayer(const_cast<Session&>(session)); }

}  // namespace

// Keeps the table for EndColumnStrip to compare with and starts a fresh stroke, so the first point
// isn't joined to the stroke before.
void MapModule::StartColumnStrip(Session& session) {
  MapLayerInfo* layer = ActiveColumnLayer(session);
  if (!layer) return;
  columnScroll.stripHeld = true;
  columnScroll.stripCopy = layer->columnScrolls;
  columnScroll.stroke = ColumnStroke{};
}

// Draws straight into the layer's table, with no undo step; without a StartColumnStrip before it,
// nothing happens.
void MapModule::DragColumnStrip(Session& session, int32_t column, int32_t value) {
  MapLayerInfo* layer = ActiveColumnLayer(session);
  if (!layer || !columnScroll.stripHeld) return;
  if (qrl::DrawColumnScroll(layer->columnScrolls, columnScroll.stroke, column, value)) ++session.editCounter;
}

// Turns the whole drag into one step. The layer already holds the drawn table, so the old one is
// put back first and the drawn one set again through EditColumnScroll, which would otherwise see
// no difference.
void MapModule::EndColumnStrip(Session& session) {
  MapLayerInfo* layer = ActiveColumnLayer(session);
  const bool held = columnScroll.stripHeld;
  // The drag's state is cleared before the early return, so a drag whose layer is gone leaves
  // nothing held.
  columnScroll.stripHeld = false;
  std::vector<int16_t> before = std::move(columnScroll.stripCopy);
  columnScroll.stripCopy.clear();
  if (!layer || !held || layer->columnScrolls == before) return;
  std::vector<int16_t> drawn = std::move(layer->columnScrolls);
  layer->columnScrolls = std::move(before);
  EditColumnScroll(session, "Column scroll", [&drawn](MapLayerInfo& l, std::string&) {
    l.columnScrolls = drawn;
    return true;
  });
}

void MapModule::AdvanceColumnScroll(double seconds) {
  // A NaN let in once would stay in the sum for good.
  if (columnScroll.clock.playing && std::isfinite(seconds) && seconds > 0) columnScroll.clock.seconds += seconds;
}

// The suggested export path: beside the session's file when it has one, otherwise the bare file
// name; empty without an active layer.
std::string MapModule::ColumnTableStart(const Session& session) const {
  const MapLayerInfo* layer = ActiveColumnLayer(session);
  if (!layer) return {};
  std::string path = layer->name + " columns.bin";
  if (!session.Head().path.empty()) path = PathToUtf8(session.Head().path.parent_path() / PathFromUtf8(path));
  return path;
}

bool MapModule::WriteColumnScrollTable(const Session& session, const std::string& path, bool bigEndian) const {
  const MapLayerInfo* layer = ActiveColumnLayer(session);
  std::string error;
  return layer && ExportColumnScroll(*layer, PathFromUtf8(path), bigEndian, error);
}

}  // namespace qrl
