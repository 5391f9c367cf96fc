#pragma once
// What the writers of other editors' maps (Tiled, Godot) share: the name of a
// file written beside the map, and the tile-set pictures of a map's layers,
// each written once beside it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "mapobjects/map_layer.h"

namespace qrl {

class ModuleContext;
struct Session;

// "<stem> <name><extension>", with the characters no file name may hold
// turned into "_".
std::string BesideMapName(const std::string& stem, const std::string& name, const std::string& extension);

// The open tile sets a map's layers draw from, each once in the order the
// layers first use it, with its visible layers written as a PNG named
// BesideMapName(stem, its name, ".png") in `folder` (through the safe
// writer); a name an earlier tile set of the map took gets " 2", " 3"...
// after the tile set's name. `indices` holds, for each layer, its tile set's place in
// `tileSets`, or -1 when the layer's tile set isn't open (`notes` then gets
// "The layer "<name>" has no tile set open: " + `missingEnd`).
struct LayerTileSetPictures {
  std::vector<Session*> tileSets;
  std::vector<std::string> pictures;    // each tile set's file name
  std::vector<int32_t> firstLayers;     // the first layer drawing from each
  std::vector<int32_t> indices;         // one a layer
};
// False with a sentence in `error` when a picture can't be written.
bool WriteLayerTileSetPictures(const ModuleContext& context, const Session& map, const std::vector<MapLayerInfo>& layers,
                               const std::filesystem::path& folder, const std::string& stem,
                               const std::string& missingEnd, LayerTileSetPictures& out,
                               std::vector<std::string>& notes, std::string& error);

}  // namespace qrl
