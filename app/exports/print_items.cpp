/*
 * Turns what a canvas shows into captioned RGBA pictures for the print layout to place on pages.
 * BuildPrintItems first has PrintChoiceFor judge the choice against the canvas's kind and refuses
 * one that would be changed. One branch per choice then gathers the pixels and wraps them with
 * ItemOfRgba; flattened colours travel as packed words until WordsRgba splits them into bytes. A
 * refusal comes back as an empty list with its sentence in `message`. The pixel shape of the
 * screen mode is filled in at the end, for all choices but the palette.
 */
#include "app/exports/print_items.h"

#include <algorithm>
#include <cstdio>

#include "app/maps/maps_module.h"
#include "app/content_kind.h"
#include "app/content_kind_outputs.h"
#include "app/module.h"
#include "app/session.h"
#include "base/rgb.h"
#include "document/compositing.h"
#include "document/tile_set_assets.h"
#include "document/map_picture.h"
#include "paint/animation_helpers.h"
#include "palette/colour_text.h"

namespace qrl {

namespace print_items_detail {

PrintItem ItemOfRgba(std::string caption, int32_t width, int32_t height, std::vector<uint8_t> rgba) {
  PrintItem item;
  item.caption = std::move(caption);
  item.width = width;
  item.height = height;
  item.rgba = std::move(rgba);
  return item;
}

// PackRgba words as RGBA bytes.
std::vector<uint8_t> WordsRgba(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> out(words.size() * 4);
  for (size_t i = 0; i < words.size(); ++i) {
    out[i * 4] = RedOf(words[i]);
    out[i * 4 + 1] = GreenOf(words[i]);
    out[i * 4 + 2] = BlueOf(words[i]);
    out[i * 4 + 3] = AlphaOf(words[i]);
  }
  return out;
}

// A frame flattened through the layer mask, as RGBA bytes.
std::vector<uint8_t> FrameRgba(const Document& d, int32_t frame, uint32_t mask) {
  return WordsRgba(d.FlattenFrameRgba(frame, mask));
}


}  // namespace print_items_detail

using namespace print_items_detail;

PrintWhat PrintChoiceFor(const ContentKind& kind, PrintWhat what) {
  // A kind with its own printChoice rule decides alone. The fallback below serves the kinds
  // without one and changes only the two map choices.
  if (kind.exports && kind.exports->printChoice) return PrintWhat(kind.exports->printChoice(int32_t(what)));
  return what == PrintWhat::Map || what == PrintWhat::MapOverview ? PrintWhat::Picture : what;
}

std::vector<PrintItem> BuildPrintItems(const ModuleContext& context, MapModule& maps, const View& view,
                                       PrintWhat what, bool tileGrid, std::string& message) {
  message.clear();
  std::vector<PrintItem> items;
  Session* session = view.session;
  if (!session) {
    message = "There's nothing to print.";
    return items;
  }
  // A canvas without a picture (a map) prints through a picture of its head.
  std::shared_ptr<Document> standIn;
  // `d` is a reference that may point at the picture held by `standIn`, so `standIn` must stay in
  // scope until the last use of `d`.
  const Document& d = WrittenPicture(*session, standIn);
  const std::string title = session->DisplayName();
  // An unsuitable choice is refused here, not swapped: a caller that wants the nearest one asks
  // PrintChoiceFor beforehand. The Map case below leans on this test, as it reads session->map
  // without a check of its own.
  if (PrintChoiceFor(session->Kind(), what) != what) {
    const KindExportSteps* steps = session->Kind().exports;
    message = steps && steps->printChoice ? steps->printRefusal : "Map and Map overview are for tile maps.";
    return items;
  }
  const uint32_t mask = context.ViewLayerMask(&view);
  switch (what) {
    case PrintWhat::Picture: {
      std::vector<uint8_t> rgba = FrameRgba(d, d.currentFrame, mask);
      if (d.copper.on && !d.copper.changes.empty()) rgba = WithCopperApplied(d, mask, view.paletteSet);
      // The HAM look replaces the plain or copper pixels only when it has exactly as many bytes,
      // because the item is given the size d.width x d.height whatever the buffer holds.
      if (std::vector<uint8_t> ham = context.ViewHamLookRgba(view); !ham.empty() && ham.size() == rgba.size())
        rgba = std::move(ham);
      items.push_back(ItemOfRgba(title + "  (" + std::to_string(d.width) + " x " + std::to_string(d.height) + ")",
                                 d.width, d.height, std::move(rgba)));
      if (tileGrid) items.back().tileWidth = session->gridWidth, items.back().tileHeight = session->gridHeight;
      break;
    }
    case PrintWhat::EveryFrame:
      for (int32_t f = 0; f < d.FrameCount(); ++f)
        items.push_back(ItemOfRgba("Frame " + std::to_string(f + 1), d.width, d.height, FrameRgba(d, f, mask)));
      break;
    case PrintWhat::Tiles: {
      const int32_t gw = std::max(1, session->gridWidth), gh = std::max(1, session->gridHeight);
      // Rounded up, so a partly filled column or row still counts: 100 x 60 pixels on an 8 x 8
      // grid give 13 columns and 8 rows, 104 tiles. Exactly 4,096 tiles still pass the limit
      // below.
      const int64_t columns = (int64_t(d.width) + gw - 1) / gw, rows = (int64_t(d.height) + gh - 1) / gh;
      if (columns * rows > 4096) {
        message = "That's more than 4,096 tiles: choose a bigger grid (Tiles > Grid size).";
        return items;
      }
      const std::vector<uint8_t> whole = FrameRgba(d, d.currentFrame, mask);
      for (int64_t r = 0; r < rows; ++r)
        for (int64_t c = 0; c < columns; ++c) {
          // Starts all zero, so the part of an edge tile that lies beyond the picture stays
          // see-through and the tile keeps its full grid size.
          std::vector<uint8_t> tile(size_t(gw) * size_t(gh) * 4, 0);
          for (int32_t y = 0; y < gh; ++y)
            for (int32_t x = 0; x < gw; ++x) {
              const int64_t sx = c * gw + x, sy = r * gh + y;
              if (sx >= d.width || sy >= d.height) continue;
              const size_t from = (size_t(sy) * size_t(d.width) + size_t(sx)) * 4;
              if (from + 4 > whole.size()) continue;
              std::copy_n(whole.begin() + long(from), 4, tile.begin() + long((size_t(y) * size_t(gw) + size_t(x)) * 4));
            }
          // Tiles are numbered from 0, row by row: with 13 columns, row 7 and column 12 give 7 *
          // 13 + 12 = 103.
          items.push_back(ItemOfRgba(std::to_string(r * columns + c), gw, gh, std::move(tile)));
        }
      break;
    }
    case PrintWhat::Storyboard: {
      if (d.FrameCount() < 2) {
        message = "A storyboard needs an animation (more than one frame).";
        return items;
      }
      if (d.IsTrueColour()) {
        message = "Storyboards are made from palette pictures.";
        return items;
      }
      StoryboardSheet settings;
      settings.across = 4, settings.scale = 1, settings.gap = 4;
      settings.frameNumbers = true, settings.times = false, settings.background = 0;
      // The layer mask is applied while the sheet is made. The sheet is a new document with layers
      // of its own, so it is flattened below with every mask bit set.
      const std::unique_ptr<Document> sheet = MakeStoryboardSheet(d, mask, settings);
      if (sheet)
        items.push_back(ItemOfRgba(title + " storyboard", sheet->width, sheet->height,
                                   FrameRgba(*sheet, sheet->currentFrame, 0xFFFFFFFFu)));
      break;
    }
    case PrintWhat::Map: {
      // The limit is on the area, not on either side: 16,384 x 4,096 is exactly as many pixels as
      // 8,192 x 8,192 and still prints.
      if (int64_t(d.width) * int64_t(d.height) > int64_t(8192) * 8192) {
        message = "This map is too large to print in one go (over 8,192 x 8,192 pixels).";
        return items;
      }
      const Document* tiles = context.TileSets().Find(session->map->tileSet);
      const uint8_t seeThrough = uint8_t(tiles ? tiles->seeThrough : d.seeThrough);
      // Each layer in its colours, partly clear ones, tints and opacities
      // laid over the layers below.
      std::vector<uint32_t> words(d.PixelCount(), 0);
      // When the tile set isn't found the words stay zero, and the map prints as one empty picture
      // of its full size instead of a refusal.
      if (tiles) {
        std::vector<std::vector<uint8_t>> store;
        const std::vector<LayerSheet> sheets = maps.FlattenLayerSheets(*session, store);
        const std::vector<MapLayerInfo> layers = session->map->GatheredLayers();
        const std::vector<Rgb> shown = context.ShownPalette(&view);
        FlattenMapLayersInColour(layers, d.width, d.height, sheets, shown, seeThrough,
                                 maps.OwnLayerColours(*session, layers, shown, seeThrough), words, &d.copper);
      }
      items.push_back(ItemOfRgba(title, d.width, d.height, WordsRgba(words)));
      if (tileGrid && tiles)
        items.back().tileWidth = session->map->liveMap.tileWidth, items.back().tileHeight = session->map->liveMap.tileHeight;
      break;
    }
    case PrintWhat::MapOverview: {
      const std::vector<uint32_t> words = maps.OverviewRgba(view, context.ShownPalette(&view));
      const OverviewDots& dots = maps.overview.result;
      // Leaving without an item is enough: the check at the end of the function supplies the
      // sentence.
      if (dots.Empty()) break;
      items.push_back(ItemOfRgba(title + " overview", dots.width, dots.height, WordsRgba(words)));
      break;
    }
    case PrintWhat::Palette:
      for (const Rgb c : context.ShownPalette(&view)) {
        // The list was empty before this loop, so its size is the palette index of the colour
        // being added, counted from 0.
        std::string caption = std::to_string(items.size()) + "\n" + HexText(c);
        const std::string name = d.system.ColourName(c);
        // A colour name that only repeats the hex text would print the same line twice.
        if (!name.empty() && name != HexText(c)) caption += "\n" + name;
        items.push_back(ItemOfRgba(std::move(caption), 1, 1, {c.r, c.g, c.b, 255}));
        items.back().widthMm = 12;
      }
      break;
  }
  // Relies on Palette coming after MapOverview in the enum. Swatches are left out because they
  // aren't pixels of the mode; max keeps a zero pixel size from reaching the layout.
  if (int32_t(what) <= int32_t(PrintWhat::MapOverview))
    for (PrintItem& item : items) {
      item.pixelWidth = std::max(1, d.mode.pixelWidth);
      item.pixelHeight = std::max(1, d.mode.pixelHeight);
    }
  // Fills in only where no branch gave a reason of its own, such as a storyboard sheet that came
  // back null.
  if (items.empty() && message.empty()) message = "There's nothing to print.";
  return items;
}

}  // namespace qrl
