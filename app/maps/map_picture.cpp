// A tile map drawn as one picture for a copy, and the flat tile sheets the
// map's layers draw from on the processor.
#include <utility>

#include "app/app.h"
#include "app/content_kind.h"
#include "app/maps/maps_module.h"
#include "document/map_picture.h"

namespace qrl {

std::vector<LayerSheet> MapModule::FlattenLayerSheets(const Session& session,
                                                      std::vector<std::vector<uint8_t>>& store) const {
  const int32_t count = session.map.LayerCount();
  std::vector<LayerSheet> sheets(static_cast<size_t>(count));
  store.clear();
  // Room for every layer up front, so that the sheets' pointers never move.
  store.reserve(size_t(count));
  std::vector<const Session*> flattened(static_cast<size_t>(count), nullptr);
  for (int32_t i = 0; i < count; ++i) {
    const Session* tiles = LayerTileSet(session, i);
    if (!tiles) continue;
    bool shared = false;
    for (int32_t j = 0; j < i && !shared; ++j)
      if (flattened[size_t(j)] == tiles) {
        sheets[size_t(i)] = sheets[size_t(j)];
        shared = true;
      }
    flattened[size_t(i)] = tiles;
    if (shared) continue;
    const Document& t = *tiles->document;
    store.push_back(t.FlattenCurrentFrame(t.VisibleLayerMask()));
    sheets[size_t(i)] = LayerSheet{&store.back(), t.width, t.height};
  }
  return sheets;
}

MapLayerColours MapModule::OwnLayerColours(const Session& map, const std::vector<MapLayerInfo>& layers,
                                           const std::vector<Rgb>& mapColours, uint8_t seeThrough) const {
  MapLayerColours colours;
  colours.own.resize(layers.size());
  colours.ownSeeThrough.resize(layers.size(), 0);
  for (size_t i = 0; i < layers.size(); ++i) {
    const Session* own = layers[i].ownColours ? LayerTileSet(map, int32_t(i)) : nullptr;
    const Document* t = own ? own->document.get() : nullptr;
    if (!t || t->IsTrueColour() || t->palettes.empty()) continue;
    std::vector<Rgb> shown = t->palettes.front().WithBankColours();
    if (shown == mapColours && t->seeThrough == seeThrough) continue;
    colours.own[i] = std::move(shown);
    colours.ownSeeThrough[i] = t->seeThrough;
  }
  return colours;
}

bool MapModule::MapToOnePicture(Session& session, std::string& error) {
  if (!session.document) return false;
  Document& d = *session.document;
  if (std::string refusal = MapPictureSizeRefusal(d.width, d.height); !refusal.empty()) {
    error = std::move(refusal);
    return false;
  }
  const std::vector<MapLayerInfo> layers = session.map.GatheredLayers();
  if (std::string refusal = MapColoursRefusal(layers); !refusal.empty()) {
    error = std::move(refusal);
    return false;
  }
  std::vector<uint8_t> picture;
  const Session* tiles =
      session.Kind().Has(ContentPart::Map) ? FindSession(app_.workspace.sessions, session.map.tileSetId) : nullptr;
  if (tiles && tiles->document) {
    std::vector<std::vector<uint8_t>> store;
    const std::vector<LayerSheet> sheets = FlattenLayerSheets(session, store);
    FlattenMapLayers(layers, d.width, d.height, sheets, tiles->document->seeThrough, picture, &d.copper);
  } else {
    picture.assign(d.PixelCount(), d.seeThrough);
  }
  for (Layer& layer : d.layers) layer.pixels.assign(d.PixelCount(), d.seeThrough);
  if (!d.layers.empty()) d.layers.front().pixels = std::move(picture);
  return true;
}

}  // namespace qrl
