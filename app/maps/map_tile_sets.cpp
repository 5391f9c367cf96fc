// A map's tile sets: the one a layer draws from, and pointing a whole map, or
// its active layer, at another open picture as one undo step.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/content_kind.h"
#include "app/maps/maps_module.h"
#include "app/maps/new_map.h"
#include "app/session.h"
#include "base/utf8.h"
#include "formats/registry.h"

namespace qrl {

Session* MapModule::LayerTileSet(const Session& map, int32_t layer) const {
  if (!map.Kind().Has(ContentPart::Map)) return nullptr;
  Session* tileSet = FindTileSetSession(context_.Sessions(), map.map->LayerTileSetHandle(layer));
  return tileSet && tileSet->document ? tileSet : nullptr;
}

void CarryMapDocumentData(const CanvasHead& from, CanvasHead& to) {
  to.properties = from.properties;
  to.propertyTypes = from.propertyTypes;
  to.templates = from.templates;
  to.tileProperties = from.tileProperties;
  to.attributeEnum = from.attributeEnum;
  to.references = from.references;
}

void TileSetChange::Apply(CanvasHead& document) const {
  if (!session) return;
  MapData& map = *session->map;
  if (onlyActiveLayer && layer >= 0 && layer < int32_t(map.layers.size())) {
    MapLayerInfo& record = map.layers[size_t(layer)];
    record.tileSet = layerTileSet;
    record.tileSetPath = tileSetPath;
  } else {
    map.tileSet = tileSet;
    map.tileSetPath = mapTileSetPath;
    document.palettes = palettes;
    ++document.paletteVersion;
  }
  ++session->editCounter;
}

namespace {

// What a map's tile-set link is: the map's tile set and each layer's, with
// the names its file keeps, and the colours the map takes from them.
struct TileSetLinkState {
  TileSetHandle tileSet;
  std::string tileSetPath;
  std::vector<std::pair<TileSetHandle, std::string>> layers;
  std::vector<Palette> palettes;
  uint8_t seeThrough = 0;
  bool operator==(const TileSetLinkState&) const = default;
};

TileSetLinkState LinkOf(const Session& map) {
  TileSetLinkState s{map.map->tileSet, map.map->tileSetPath, {}, map.Head().palettes, map.Head().seeThrough};
  for (const MapLayerInfo& layer : map.map->layers) s.layers.emplace_back(layer.tileSet, layer.tileSetPath);
  return s;
}

void PutLink(Session& map, const TileSetLinkState& s) {
  map.map->tileSet = s.tileSet;
  map.map->tileSetPath = s.tileSetPath;
  for (size_t i = 0; i < s.layers.size() && i < map.map->layers.size(); ++i) {
    map.map->layers[i].tileSet = s.layers[i].first;
    map.map->layers[i].tileSetPath = s.layers[i].second;
  }
  map.Head().palettes = s.palettes;
  map.Head().seeThrough = s.seeThrough;
  ++map.Head().paletteVersion;
  ++map.editCounter;
}

}  // namespace

KeptForUndo MapModule::KeepTileSetLink(Session* map) {
  if (!map || !map->Kind().Has(ContentPart::Map)) return {};
  auto before = std::make_shared<const TileSetLinkState>(LinkOf(*map));
  const int32_t id = map->id;
  return {map, [this, map, id, before](const std::string& label, const std::string& mergeKey) {
            auto after = std::make_shared<const TileSetLinkState>(LinkOf(*map));
            if (*after == *before) return false;
            // The steps find the map by its id, and do nothing once it is gone.
            auto put = [this, id](std::shared_ptr<const TileSetLinkState> state) {
              return [this, id, state]() {
                if (Session* s = FindSession(context_.Sessions(), id)) PutLink(*s, *state);
              };
            };
            map->undo.Push(label, put(before), put(after), mergeKey);
            return true;
          }};
}

void MapModule::ChangeMapTileSet(Session& map, Session& chosen, bool onlyActiveLayer, bool usePalette) {
  if (!map.Kind().Has(ContentPart::Map) || !chosen.document) return;
  CanvasHead& head = map.Head();
  TileSetChange change;
  change.session = &map;
  change.layer = map.map->activeLayer;
  change.onlyActiveLayer = onlyActiveLayer;
  change.tileSet = chosen.tileSetHandle;
  change.layerTileSet = chosen.tileSetHandle;
  change.tileSetPath = chosen.Head().path.empty() ? std::string() : PathToUtf8(chosen.Head().path);
  change.mapTileSetPath = change.tileSetPath;
  change.palettes = !onlyActiveLayer && usePalette ? chosen.Head().palettes : head.palettes;
  context_.UndoAround(cmd::UndoScope::TileSetLink, &map, "Change the tile set", "", [&] { change.Apply(head); });
  head.changed = true;
  context_.SetStatus("\"" + map.DisplayName() + "\" is painted from \"" + chosen.DisplayName() + "\" now" +
            (onlyActiveLayer ? " (the active layer)." : "."));
}

std::unique_ptr<Document> MapModule::MapPlaceholderDocument(const Session& map) const {
  const CanvasHead& document = map.Head();
  ScreenMode mode = document.mode;
  mode.width = std::max(1, map.map->liveMap.tileWidth);
  mode.height = std::max(1, map.map->liveMap.tileHeight);
  std::unique_ptr<Document> blank = MakeDocument(document.system, mode);
  blank->palettes = document.palettes;
  blank->seeThrough = document.seeThrough;
  blank->copper = document.copper;
  for (Layer& layer : blank->layers) layer.pixels.assign(blank->PixelCount(), blank->seeThrough);
  if (!blank->layers.empty()) blank->layers[0].name = kHeadOnlyLayer;
  CarryMapDocumentData(document, *blank);
  return blank;
}

void MapModule::SaveTileSetsBeside(Session& map, const std::filesystem::path& mapPath,
                                   const CaptureCanvasState& captureOther, std::string& note) {
  // The map's tile sets, each once: the map's, then the layers' own. Those
  // never saved go beside the map; those saved before and changed since
  // (their pixels, collisions, animations or terrains) go back to their own
  // files, so that saving the map keeps every edit it shows. A tile set
  // held inside another map's project file saves with that map.
  std::vector<Session*> unsaved, changed;
  auto consider = [&unsaved, &changed](Session* tileSet) {
    if (!tileSet || !tileSet->document || tileSet->ownerSessionId != 0) return;
    const Document& d = *tileSet->document;
    if (!d.path.empty() && !d.changed) return;
    std::vector<Session*>& list = d.path.empty() ? unsaved : changed;
    if (std::find(list.begin(), list.end(), tileSet) == list.end()) list.push_back(tileSet);
  };
  consider(FindTileSetSession(context_.Sessions(), map.map->tileSet));
  for (int32_t i = 0; i < int32_t(map.map->layers.size()); ++i)
    if (bool(map.map->layers[size_t(i)].tileSet)) consider(LayerTileSet(map, i));

  // Writes a tile set's project to `file`; once written, the tile set is
  // that file's, unchanged, and its autosave goes.
  auto write = [&captureOther](Session* tileSet, const std::filesystem::path& file, std::string& error) {
    const SavedSessionState state = captureOther(tileSet);
    WriteSource source;
    source.document = tileSet->document.get();
    source.state = &state;
    if (!ProjectFormat().write(file, source, error)) return false;
    tileSet->Head().path = file;
    tileSet->MarkUnchanged();
    tileSet->DeleteAutosave();
    return true;
  };
  auto names = [](const std::vector<std::string>& list) {
    std::string text;
    for (size_t k = 0; k < list.size(); ++k) text += (k ? ", " : "") + list[k];
    return text;
  };

  std::vector<std::string> resaved;
  for (Session* tileSet : changed) {
    const std::filesystem::path file = tileSet->Head().path;
    std::string error;
    if (!write(tileSet, file, error)) {
      note += ". Couldn't save its tile set " + PathToUtf8(file.filename()) + " (" + error +
              "): save it yourself to keep its changes";
      continue;
    }
    resaved.push_back(PathToUtf8(file.filename()));
  }
  if (!resaved.empty())
    note += (resaved.size() == 1 ? ", and its changed tile set " : ", and its changed tile sets ") + names(resaved);

  const std::filesystem::path folder = mapPath.parent_path();
  const std::string stem = PathToUtf8(mapPath.stem());
  std::vector<std::string> saved;
  for (Session* tileSet : unsaved) {
    std::filesystem::path file;
    for (int32_t n = 1;; ++n) {
      file = folder / PathFromUtf8(stem + " tiles" + (n == 1 ? std::string() : " " + std::to_string(n)) + ".qrx");
      std::error_code ec;
      // A name whose existence can't be told is taken as well.
      if (!std::filesystem::exists(file, ec) || ec) break;
    }
    std::string error;
    if (!write(tileSet, file, error)) {
      note += ". Couldn't save its tile set (" + error + "): save it yourself so the map can find it";
      continue;
    }
    saved.push_back(PathToUtf8(file.filename()));
  }
  if (saved.empty()) return;
  note += (saved.size() == 1 ? ", and its tile set beside it as " : ", and its tile sets beside it as ") + names(saved);
}

}  // namespace qrl
