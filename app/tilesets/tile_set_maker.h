#pragma once
// The tile-set maker's state in the App: the "Make tile set" dialog's
// settings (kept for the run, never saved), the picture file waiting for the
// dialog, the report the "Tile set made" window shows, and the records the
// tile-set job is given and fills. The work itself is app/tilesets/tile_set_maker.cpp
// (TileSetModule::MakeTileSetJob, TileSetModule::ShowTileSetResult and their kin); the dialog and
// the window are panels/tilesets/tile_set_panels.cpp.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/tilesets/tile_set_report.h"
#include "base/rgb.h"
#include "document/decoded_image.h"
#include "document/document.h"
#include "document/map_picture.h"
#include "document/tile_set_making.h"
#include "retro/sub_palettes.h"

namespace qrl {

// What the tile-set maker is given: the dialog's name for TileSetOptions.
using TileSetSettings = TileSetOptions;

// A picture read from disk for the dialog, not opened as a canvas.
struct TileFileSource {
  DecodedImage picture = DecodedImage::Prepared(4096);
  int32_t colourCount = 0;
  std::string name;  // the file's name without its extension
};

// A per-tile palette preset of the dialog: tile side, colours per palette,
// most palettes and colour depth index.
struct TilePalettePreset {
  const char* label;
  int32_t tile, colours, palettes, depth;
};
// "Choose your own" first, then the machines' presets.
const std::vector<TilePalettePreset>& TilePalettePresets();
// The colour depth table: labels and bits a gun.
struct TileColourDepth {
  const char* label;
  int32_t bits;
};
const std::vector<TileColourDepth>& TileColourDepths();

// The dialog's settings, as the user left them.
struct TileSetDialogState {
  int32_t tileWidth = 8, tileHeight = 8;   // 1..256
  bool mirrored = true;
  bool turned = false;                     // square tiles only
  bool sameColours = true;                 // same colours, different numbers
  bool nearlySame = false;
  int32_t nearPixels = 2;                  // 1..4
  bool fit = false;
  int32_t fitCount = 2048;                 // 1..1,048,575
  int32_t paletteMode = 0;                 // 0 one palette, 1 a palette a tile (files only)
  int32_t onePaletteColours = 256;         // 2..256
  int32_t preset = 0;
  int32_t coloursPerPalette = 16;          // 2..256
  int32_t mostPalettes = 8;                // 1..256, colours x palettes at most 4096
  int32_t colourZero = 0;                  // 0 transparent, 1 shared backdrop
  int32_t depth = 0;                       // index into TileColourDepths
  int32_t redBits = 8, greenBits = 8, blueBits = 8;
  int32_t dither = 0;                      // 0 none .. 3 Atkinson
  int32_t bankMode = 0;                    // 0 none, 1 the image's own, 2 built
  int32_t coloursPerBank = 16;             // 2..256
  int32_t mostBanks = 16;                  // 1..max(256 / colours per bank, 1)
  bool preferFewerTiles = true;
  bool openMap = true;
  bool openRequest = false;                // whoever opens the dialog sets it
  bool fromFile = false;
  std::shared_ptr<TileFileSource> file;    // the picture file waiting for the dialog

  // Choosing a preset row (not "Choose your own") sets tile size, colours per
  // palette, most palettes and depth from it and colour 0 to transparent.
  void ChoosePreset(int32_t index);
  // Sets the depth index and the three bits a gun from the depth table.
  void ChooseDepth(int32_t index);
  // Most palettes held to min(itself, 256, max(4096 / colours per palette, 1)).
  void HoldPalettes();
  // The highest "Most banks" allows now.
  int32_t MostBanksLimit() const;
};

// What the tile-set job is given (shared by the job and its finishing step).
struct TileSetJobInput {
  bool fromFile = false;
  DecodedImage picture;                 // the file's picture (released once fitted)
  std::vector<uint8_t> numbers;         // a view's picture: colour numbers
  std::vector<Rgb> palette;             // ... and the colours the view shows
  int32_t width = 0, height = 0;
  uint8_t seeThrough = 0;
  std::string name;
  int32_t sourceCanvas = 0;             // 0 for a file
  int32_t colourCount = 0;
  int32_t paletteMode = 0;
  TilePaletteSettings perTile;
  PictureImportOptions onePalette;
  TileSetSettings settings;
  bool openMap = true;
};

// What the tile-set job makes.
struct TileSetJobOutput {
  std::vector<uint8_t> numbers;
  std::vector<Rgb> palette;
  uint8_t seeThrough = 0;
  TilePaletteResult perTile;
  bool perTileMade = false;
  TileSetResult result;
};

// The App's tile-set maker (App::tileSets).
struct TileSetMaking {
  TileSetDialogState dialog;
  bool dialogOpen = false;                 // the modal popup is up
  std::unique_ptr<TileSetReport> report;   // what the "Tile set made" window shows; null: closed
  bool reportArrived = false;              // a new report: the window places itself again
  // The window asks for the keys until it has kept them through a frame: the
  // canvases opened with the report take them as they first show.
  bool reportWantsKeys = false;
};

// The settings the job hands PictureToTileMap, from the dialog: turned only
// for square tiles, the tile limit that fits one 4096 x 4096 tile-set picture,
// near matches 0 when off (else 1..4), the fit count 0 when off (else at
// least 1).
TileSetSettings TileSetSettingsFrom(const TileSetDialogState& dialog);

// The refusal of a map of ceil(width / tile width) x ceil(height / tile
// height) cells that a map can't hold (either side below 1 or above 65,535,
// or more than 16,777,216 cells); empty when it fits.
std::string TileSetMapSizeRefusal(int32_t width, int32_t height, int32_t tileWidth, int32_t tileHeight);

// What the map-to-picture job draws from: copies of the map's layer records,
// the tile sheets they draw from (pointing into `store`), and the map's
// head (size, machine, mode, palettes and copper).
struct MapPictureJobInput {
  std::vector<MapLayerInfo> layers;
  std::vector<std::vector<uint8_t>> store;
  std::vector<LayerSheet> sheets;
  std::shared_ptr<CanvasHead> head;
  uint8_t seeThrough = 0;
  std::string name;  // the new picture's canvas name
  MapLayerColours colours;  // of each layer
  // Made by the job when some layer has colours of its own: the picture in
  // 256 colours of its own, matched from what every layer shows.
  std::shared_ptr<Document> fitted;
};

struct Session;
// Why a map can't become one picture (wider or higher than 4096 pixels, or a
// visible cell whose bank reaches past colour 255); empty when it can.
std::string MapPictureRefusal(const Session& session);

// Reads a picture file for the tile-set maker, straight from disk: the
// built-in readers first (palette pictures keep their colour numbers), then
// every picture kind the formats registry reads; the name is the file's
// without its extension. False with the reader's sentence.
bool ReadTileFileSource(const std::string& path, TileFileSource& source, std::string& error);
// The palette's size for a palette picture, else its different opaque colours.
int32_t TileFileColourCount(const DecodedImage& picture);

// The status line after a made tile set.
std::string TileSetStatusLine(const TileSetJobInput& input, const TileSetJobOutput& output);

}  // namespace qrl
