/*
 * Goes through a map's layers once, in order, and writes a PNG for each tile set it has not met
 * before. Tile sets are told apart by session pointer, so layers sharing one share its picture.
 * `tileSets`, `pictures` and `firstLayers` grow together, so one place from `indices` serves all
 * three.
 */
#include "app/maps/map_export_pictures.h"

#include <algorithm>

#include "app/module.h"
#include "app/session.h"
#include "base/utf8.h"
#include "document/document.h"

namespace qrl {

std::string BesideMapName(const std::string& stem, const std::string& name, const std::string& extension) {
  std::string text = stem + " " + name;
  // Only the stem and name are cleaned: "m", "a:b" and ".png" give "m a_b.png".
  for (char& c : text)
    if (c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|')
      c = '_';
  return text + extension;
}

bool WriteLayerTileSetPictures(const ModuleContext& context, const Session& map, const std::vector<MapLayerInfo>& layers,
                               const std::filesystem::path& folder, const std::string& stem,
                               const std::string& missingEnd, LayerTileSetPictures& out,
                               std::vector<std::string>& notes, std::string& error) {
  out = LayerTileSetPictures{};
  for (size_t i = 0; i < layers.size(); ++i) {
    Session* tileSet = context.LayerTileSet(map, int32_t(i));
    if (!tileSet || !tileSet->document) {
      notes.push_back("The layer \"" + layers[i].name + "\" has no tile set open: " + missingEnd);
      // The -1 keeps `indices` in step with the layers.
      out.indices.push_back(-1);
      continue;
    }
    auto known = std::find(out.tileSets.begin(), out.tileSets.end(), tileSet);
    if (known == out.tileSets.end()) {
      // The picture goes through the safe writer: a failed write leaves an
      // older picture of the same name whole.
      const Document& document = *tileSet->document;
      // Two tile sets of one name get pictures of their own ("... 2.png").
      std::string picture = BesideMapName(stem, tileSet->DisplayName(), ".png");
      // Cleaned names are compared, so "a:b" and "a?b" clash too, and the later one becomes "a_b
      // 2".
      for (int32_t n = 2; std::find(out.pictures.begin(), out.pictures.end(), picture) != out.pictures.end(); ++n)
        picture = BesideMapName(stem, tileSet->DisplayName() + " " + std::to_string(n), ".png");
      std::string pngError;
      uint32_t mask = 0;
      // One bit a layer: layers 0 and 2 visible give 5. The mask has no bits past the 32nd layer.
      for (size_t l = 0; l < document.layers.size() && l < 32; ++l)
        if (document.layers[l].visible) mask |= 1u << l;
      if (!document.EncodePng(folder / PathFromUtf8(picture), true, 0, mask, pngError)) {
        error = "The tile set picture " + picture + " couldn't be written: " + pngError;
        return false;
      }
      out.tileSets.push_back(tileSet);
      out.pictures.push_back(picture);
      out.firstLayers.push_back(int32_t(i));
      // The push_back may have moved the vector's storage, so the iterator is taken afresh.
      known = out.tileSets.end() - 1;
    }
    out.indices.push_back(int32_t(known - out.tileSets.begin()));
  }
  return true;
}

}  // namespace qrl
