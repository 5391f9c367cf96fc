// The App's map overview: bringing it up to date for a view's map and making
// a picture document of it.
#include <algorithm>
#include <string>

#include "app/module.h"
#include "app/session.h"
#include "app/maps/maps_module.h"
#include "app/content_kind.h"
#include "app/maps/map_overview.h"
#include "base/hash.h"
#include "base/rgb.h"
#include "document/tile_set_assets.h"

namespace qrl {

namespace {

// What a layer's tile set looks like now: its document and its pixels.
uint64_t OverviewTileSetChange(const Session* tiles) {
  // A layer without an open tile set counts as 0, so opening or closing the set changes the map's
  // stamp as well.
  if (!tiles || !tiles->document) return 0;
  // Edits and palette changes both feed the value. BuildMapOverview keeps a layer's cached tile
  // colours for as long as this value stays the same, so anything that changes the tiles' look has
  // to be mixed in here.
  return MixKey(MixKey(kKeyStart, tiles->undo.ChangeCounter() + 1), tiles->editCounter) ^
         MixKey(tiles->Head().serial, tiles->Head().paletteVersion);
}

}  // namespace

// Returns true only when the overview was rebuilt; false means that the view shows no map or that
// nothing has changed. Everything the result depends on is hashed into one stamp and compared with
// the stamp of the last build.
bool MapModule::UpdateMapOverview(const View& view) {
  MapOverviewState& ov = overview;
  const Session* session = view.session;
  if (!session || !session->Kind().Has(ContentPart::Map)) return false;
  const CanvasHead& d = session->Head();
  const int32_t count = session->map->LayerCount();
  std::vector<uint64_t> changes(size_t(std::max(count, 0)), 0);
  uint64_t stamp = MixKey(MixKey(MixKey(kKeyStart, session->undo.ChangeCounter()), session->editCounter),
                          session->map->mapChangeCounter);
  const std::vector<MapLayerInfo>& records = session->map->layers;
  for (int32_t i = 0; i < count; ++i) {
    changes[size_t(i)] = OverviewTileSetChange(context_.LayerTileSet(*session, i));
    // A layer that has no record yet counts as visible.
    const bool visible = size_t(i) < records.size() ? records[size_t(i)].visible : true;
    // The two constants only have to differ: hiding a layer then changes the stamp even though its
    // tile set did not change.
    stamp = MixKey(stamp, changes[size_t(i)] ^ (visible ? 85u : 153u));
  }
  // Going through uint32_t keeps a choice of -1 from setting all the higher bits. With active
  // layer 0, layer choice 1 and dot choice 2 the mixed value is 256 + 2 = 258.
  stamp = MixKey(stamp, (uint64_t(uint32_t(session->map->activeLayer)) << 32) ^
                            (uint64_t(uint32_t(ov.layerChoice)) << 8) ^ uint64_t(uint32_t(ov.dotChoice)));
  stamp = MixKey(MixKey(stamp, d.paletteVersion), d.serial);
  // An equal stamp is not enough: until the user of the result sets pictureMade, each call builds
  // again.
  if (stamp == ov.stamp && session->id == ov.sessionId && ov.pictureMade) return false;
  ov.stamp = stamp;
  ov.sessionId = session->id;
  // The sheets point into this store, so it has to live until BuildMapOverview is done.
  std::vector<std::vector<uint8_t>> store;
  const std::vector<LayerSheet> sheets = FlattenLayerSheets(*session, store);
  const std::vector<MapLayerInfo> layers = GatherMapLayers(*session);
  const Document* main = session->tileSetAssets->Find(session->map->tileSet);
  const uint8_t seeThrough = main ? main->seeThrough : d.seeThrough;
  // Only the local copy falls back to -1, the value for no single layer. With 3 layers a choice of
  // 3 becomes -1, while ov.layerChoice keeps the 3 and applies again once a fourth layer exists.
  int32_t layerChoice = ov.layerChoice;
  if (layerChoice >= int32_t(layers.size())) layerChoice = -1;
  BuildMapOverview(ov.caches, layers, sheets, changes, seeThrough, OverviewSettingsFor(ov.dotChoice, layerChoice),
                   ov.result, &ov.resultLayers);
  ov.seeThrough = seeThrough;
  ov.pictureMade = false;
  return true;
}

// Gives one packed colour per dot, with 0 for dots that show nothing. The blended flag tells the
// caller that some colours were mixed and may match no palette entry.
std::vector<uint32_t> MapModule::OverviewRgba(const View& view, const std::vector<Rgb>& colours, bool* blended) {
  if (blended) *blended = false;
  UpdateMapOverview(view);
  const MapOverviewState& ov = overview;
  // Sized after the update, which may have changed the number of dots.
  std::vector<uint32_t> out(ov.result.dots.size(), 0);
  const Session* session = view.session;
  // For a view without a map the update leaves the old result in place, so the dots may belong to
  // another session; they are then given back as all 0.
  if (ov.result.Empty() || !session || session->id != ov.sessionId) return out;
  const std::vector<MapLayerInfo> layers = GatherMapLayers(*session);
  const Document* main = session->tileSetAssets->Find(session->map->tileSet);
  const MapLayerColours shades =
      OwnLayerColours(*session, layers, colours, main ? main->seeThrough : session->Head().seeThrough);
  if (!OverviewNeedsBlending(ov.result, ov.resultLayers, shades)) {
    for (size_t i = 0; i < out.size(); ++i) {
      const uint16_t dot = ov.result.dots[i];
      // A dot past the end of the colours stays 0 too: with 16 colours, dot 18 is left clear.
      if (dot != ov.seeThrough && dot < colours.size()) out[i] = PackRgba(colours[dot]);
    }
    return out;
  }
  // Partly clear dots are laid over the overview of the layers beneath.
  if (blended) *blended = true;
  std::vector<std::vector<uint8_t>> store;
  const std::vector<LayerSheet> sheets = FlattenLayerSheets(*session, store);
  std::vector<uint64_t> changes(layers.size(), 0);
  // These must be worked out as in UpdateMapOverview, because the same caches are keyed by them.
  for (size_t i = 0; i < layers.size(); ++i) changes[i] = OverviewTileSetChange(context_.LayerTileSet(*session, int32_t(i)));
  OverviewColourInput in;
  in.caches = &overview.caches;
  in.layers = &layers;
  in.sheets = &sheets;
  in.changes = &changes;
  in.seeThrough = ov.seeThrough;
  // The same fallback as in the update, so that the colours are made for the layers and dot size
  // the result was built with.
  const int32_t layerChoice = ov.layerChoice >= int32_t(layers.size()) ? -1 : ov.layerChoice;
  in.settings = OverviewSettingsFor(ov.dotChoice, layerChoice);
  in.colours = &colours;
  in.shades = &shades;
  OverviewInColour(in, ov.result, ov.resultLayers, out);
  return out;
}

// Uses the overview last built and fails if that was for another session or is empty. The picture
// opens as a new canvas; the map itself is not changed.
bool MapModule::MakeOverviewPicture(Session& session) {
  const MapOverviewState& ov = overview;
  if (session.id != ov.sessionId || ov.result.Empty()) return false;
  if (const std::string refusal = OverviewPictureRefusal(ov.result); !refusal.empty()) {
    context_.ShowWarning("Couldn't make the picture", refusal);
    return false;
  }
  const CanvasHead& map = session.Head();
  ScreenMode mode = map.mode;
  mode.name = "Map overview";
  mode.width = ov.result.width;
  mode.height = ov.result.height;
  // Dots laid over those beneath (partly clear colours, tints, layer
  // opacities) have colours no palette number holds: the picture is then
  // the overview's colours, as the view shows them.
  const View* view = context_.ActiveView();
  bool blended = false;
  std::vector<uint32_t> rgba;
  // The shown palette belongs to a view, so colours are made only if the active view shows this
  // map. Otherwise blended stays false and the picture is made from colour numbers.
  if (view && view->session == &session) rgba = OverviewRgba(*view, context_.ShownPalette(view), &blended);
  std::unique_ptr<Document> picture;
  if (blended && rgba.size() == ov.result.dots.size()) {
    picture = MakeTrueColourDocument(map.system, mode, std::move(rgba));
  } else {
    // Narrowing to a byte relies on OverviewPictureRefusal, which turns away dots past 255, such
    // as 256.
    std::vector<uint8_t> numbers(ov.result.dots.size());
    std::transform(ov.result.dots.begin(), ov.result.dots.end(), numbers.begin(),
                   [](uint16_t d) { return uint8_t(d); });
    picture = MakeDocument(map.system, mode, std::move(numbers));
  }
  if (!picture || picture->width != ov.result.width || picture->height != ov.result.height) {
    context_.ShowWarning("Couldn't make the picture", "The overview is too large for a picture.");
    return false;
  }
  // The colour numbers mean the same colours only with the map's own palettes.
  picture->palettes = map.palettes;
  picture->seeThrough = ov.seeThrough;
  if (!picture->layers.empty()) picture->layers.front().name = "Overview";
  const std::string name = session.DisplayName() + " overview";
  // The size is copied while the overview is at hand, before the new canvas opens, so the status
  // names the size of the picture made.
  const int32_t w = ov.result.width, h = ov.result.height;
  picture->changed = true;
  context_.OpenCanvas(std::move(picture), name);
  context_.SetStatus("Made a picture of the map's overview (" + std::to_string(w) + " x " + std::to_string(h) +
            "). It's a new, unsaved image.");
  return true;
}

}  // namespace qrl
