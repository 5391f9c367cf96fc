// Superimposed maps: another map's layers copied into a map, or shown over it
// as see-through overlay layers that follow that map as it is painted.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "document/tile_set_assets.h"
#include "app/content_kind.h"
#include "app/maps/maps_module.h"
#include "app/module.h"
#include "app/session.h"
#include "base/utf8.h"
#include "document/map_layers.h"

namespace qrl {

namespace {

// What one superimposing did with the other map's layers.
struct SuperimposeTally {
  std::vector<int32_t> added;  // the other map's layer indices, in the order added
  int32_t hidden = 0;          // not visible: left out
  int32_t pastLimit = 0;       // visible, but the target had no room left
  int32_t skipped = 0;         // their tile set isn't open
};

// "1 layer" / "2 layers".
std::string CountedLayers(int32_t n, const std::string& what) {
  return std::to_string(n) + " " + what + (n == 1 ? " layer" : " layers");
}

// The grid fields a superimposed layer takes from the layer it shows.
void CopyGrid(TileMap& to, const TileMap& from) {
  to.tileWidth = from.tileWidth;
  to.tileHeight = from.tileHeight;
  to.bankSize = from.bankSize;
  to.width = from.width;
  to.height = from.height;
  to.cells = from.cells;
  to.shape = from.shape;
  to.artWidth = from.artWidth;
  to.artHeight = from.artHeight;
}

// Makes the first canvas window of the session the active view and asks for
// it to come to the front.
void BringFirstViewForward(const ModuleContext& context, const Session& session) {
  for (const auto& v : context.Views())
    if (v->session == &session) return context.BringViewToFront(v.get());
}

std::string SuperimposeLayers(MapModule& maps, const ModuleContext& context, Session& target, Session& other,
                              bool overlay, int32_t opacity, SuperimposeTally& tally) {
  if (!target.Kind().Has(ContentPart::Map) || !other.Kind().Has(ContentPart::Map) || &target == &other)
    return "pick two different maps.";
  EnsureMapLayer(*target.map);
  EnsureMapLayer(*other.map);
  const int32_t room = MapLayerInfo::kMaxLayers - int32_t(target.map->layers.size());
  if (room <= 0) return "the map has as many layers as it can have (16).";

  const std::string otherName = other.DisplayName();
  const int32_t w = std::max(1, target.map->liveMap.tileWidth), h = std::max(1, target.map->liveMap.tileHeight);
  const SuperimposeChoices& place = maps.superimpose;
  bool otherSize = false;
  std::vector<MapLayerInfo> records;
  const int32_t count = int32_t(other.map->layers.size());
  for (int32_t i = 0; i < count; ++i) {
    const MapLayerInfo& source = other.map->layers[size_t(i)];
    if (!source.visible) {
      ++tally.hidden;
      continue;
    }
    if (int32_t(records.size()) >= room) {
      ++tally.pastLimit;
      continue;
    }
    const Document* tileSet = context.TileSets().LayerTileSet(*other.map, i);
    if (!tileSet) {
      ++tally.skipped;
      continue;
    }
    MapLayerInfo record;
    record.name = count < 2 ? otherName : otherName + ": " + source.name;
    record.map = LayerTileMap(*other.map, i);
    record.tileSet = other.map->LayerTileSetHandle(i);
    record.tileSetPath = tileSet->path.empty() ? std::string() : PathToUtf8(tileSet->path);
    record.scrollX = int32_t(std::clamp<int64_t>(int64_t(source.scrollX) - int64_t(w) * place.cellX, INT32_MIN,
                                                 INT32_MAX));
    record.scrollY = int32_t(std::clamp<int64_t>(int64_t(source.scrollY) - int64_t(h) * place.cellY, INT32_MIN,
                                                 INT32_MAX));
    record.wrap = source.wrap;
    record.ratioX = source.ratioX;
    record.ratioY = source.ratioY;
    record.opacity = overlay ? std::clamp(opacity, 5, 100) : 100;
    record.ownColours = !tileSet->IsTrueColour();
    if (overlay) {
      record.shownMapId = other.id;
      record.shownLayer = i;
      record.shownStamp = MapLayerChangeStamp(*other.map, i);
    }
    if (record.map.tileWidth != target.map->liveMap.tileWidth || record.map.tileHeight != target.map->liveMap.tileHeight)
      otherSize = true;
    records.push_back(std::move(record));
    tally.added.push_back(i);
  }
  // Nothing to add makes no undo step.
  if (records.empty()) return "the other map has no layers showing.";

  maps.EditMapLayers(target, overlay ? "Superimpose a map" : "Copy a map in as layers", [&] {
    for (MapLayerInfo& record : records) target.map->layers.push_back(std::move(record));
    RenewMapLayerStamps(*target.map);
    target.map->layerGpuCopies.clear();
  });
  const int32_t added = int32_t(tally.added.size());
  target.Head().changed = true;
  maps.FitMapCanvas(&target);
  std::string text = "Showing " + otherName + " over " + target.DisplayName();
  text += overlay ? " (" + std::to_string(opacity) + "% see-through, kept in step)" : " (copied in)";
  text += ": " + std::to_string(added) + (added == 1 ? " layer" : " layers") + " added in the Map layers panel";
  if (otherSize) text += "; its tiles are a different size, so they draw at their own size";
  if (tally.skipped != 0) text += " (" + std::to_string(tally.skipped) + " skipped: their tile set isn't open)";
  context.SetStatus(text + ".");
  return {};
}

}  // namespace

std::string MapModule::Superimpose(Session& target, Session& other, bool overlay, int32_t opacity) {
  SuperimposeTally tally;
  return SuperimposeLayers(*this, context_, target, other, overlay, opacity, tally);
}

std::string MapModule::CopyMapInAsLayers(Session& target, Session& other, bool closeAfterwards) {
  SuperimposeTally tally;
  const std::string refused = SuperimposeLayers(*this, context_, target, other, false, 100, tally);
  if (!refused.empty()) return refused;
  BringFirstViewForward(context_, target);

  // A copy holds each layer's grid, tile set, scroll and wrap; say what else
  // the other map had, which stays only there.
  std::vector<std::string> left;
  if (tally.hidden) left.push_back(CountedLayers(tally.hidden, "hidden"));
  if (tally.pastLimit)
    left.push_back(CountedLayers(tally.pastLimit, "more") + " (a map has 16 at most)");
  bool objects = false, images = false, properties = false, blocks = false, links = false, columns = false;
  for (int32_t i : tally.added) {
    const MapLayerInfo& layer = other.map->layers[size_t(i)];
    objects |= layer.IsObjectLayer();
    images |= layer.IsImageLayer();
    properties |= !layer.properties.empty();
    blocks |= layer.IsBlockMap() || !layer.chunks.Empty();
    links |= layer.linkedLayer >= 0;
    columns |= !layer.columnScrolls.empty();
  }
  if (objects) left.push_back("its objects");
  if (images) left.push_back("its image layers' pictures");
  if (properties || (!other.Head().properties.empty())) left.push_back("its properties");
  if (blocks) left.push_back("its block maps");
  if (links) left.push_back("its layer links");
  if (columns) left.push_back("its column scrolls");
  std::string note;
  if (!left.empty()) {
    note = " Not copied: ";
    for (size_t k = 0; k < left.size(); ++k) note += (k == 0 ? "" : ", ") + left[k];
    note += ".";
  }

  // Closing never throws work away: a map with unsaved changes stays open
  // (and keeps its changed mark), as does one the copy didn't take whole.
  const bool unsaved = other.Head().changed;
  if (closeAfterwards && !unsaved && left.empty()) {
    context_.CloseViewsOf(&other);
  } else if (closeAfterwards) {
    note += " " + other.DisplayName() + " stays open" +
            (unsaved ? std::string(": it has unsaved changes.") : std::string(" with what wasn't copied."));
  }
  if (!note.empty()) context_.SetStatus(context_.StatusText() + note);
  return {};
}

void MapModule::SyncSuperimposedLayers(Session& session) {
  if (!session.Kind().Has(ContentPart::Map)) return;
  MapData& map = *session.map;
  for (int32_t i = 0; i < int32_t(map.layers.size()); ++i) {
    MapLayerInfo& layer = map.layers[size_t(i)];
    if (layer.shownMapId == 0) continue;
    const Session* source = FindSession(context_.Sessions(), layer.shownMapId);
    if (!source || source == &session || !source->Kind().Has(ContentPart::Map) ||
        !source->map->HasLayer(layer.shownLayer)) {
      layer.shownMapId = 0;  // the layer keeps the cells it showed last
      continue;
    }
    const uint64_t stamp = MapLayerChangeStamp(*source->map, layer.shownLayer) ^ (uint64_t(uint32_t(source->id)) << 40);
    if (stamp == layer.shownStamp) continue;
    layer.shownStamp = stamp;
    CopyGrid(LayerTileMap(map, i), LayerTileMap(*source->map, layer.shownLayer));
    if (i == map.activeLayer) ++map.mapChangeCounter;
    if (map.layerStamps.size() < map.layers.size()) map.layerStamps.resize(map.layers.size(), 1);
    ++map.layerStamps[size_t(i)];
  }
}

}  // namespace qrl
