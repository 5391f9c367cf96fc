// The cel atlas: its layout, its pixels, and the App's copy kept up to date
// by a hash of everything it shows.
#include "app/sprites/cel_atlas.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "app/module.h"
#include "app/session.h"
#include "app/sprites/sprite_module.h"
#include "base/hash.h"

namespace qrl {

// Lays a sprite's cels out in one picture, paints them there, and repaints only when a key made
// from the document's counters, the view and the cels has changed. PrepareCelAtlas drives it: it
// compares the key with the one it kept, then runs the layout and hands its boxes to the painting,
// so both must get the same cels in the same order. The boxes, size and key stay in the module's
// edits, while the pixels go to the caller, who makes the texture and records it there.
CelAtlasLayout LayOutCelAtlas(const std::vector<Cel>& cels) {
  CelAtlasLayout layout;
  layout.boxes.assign(cels.size(), CelAtlas::Box{});
  auto boxWidth = [](const Cel& c) { return std::clamp(c.ShownWidth(), 0, kCelAtlasMaxWidth); };
  auto boxHeight = [](const Cel& c) { return std::clamp(c.ShownHeight(), 0, kCelAtlasMaxHeight); };
  int32_t rowWidth = 1;
  for (const Cel& c : cels) rowWidth = std::max(rowWidth, boxWidth(c));
  int32_t cursor = 0, rowTop = 0, rowHeight = 0;
  for (size_t i = 0; i < cels.size(); ++i) {
    const int32_t w = boxWidth(cels[i]), h = boxHeight(cels[i]);
    // The cursor already counts the one-pixel gap. With widths 16, 8 and 7 the row is 16 wide: 17
    // + 8 is too far, so the second cel opens a row, and the third ends at 9 + 7 = 16, which still
    // fits.
    if (cursor + w > rowWidth) {
      rowTop += rowHeight + 1;
      rowHeight = 0;
      cursor = 0;
    }
    // Stops instead of skipping, so later cels keep the empty boxes assigned at the start, even
    // one small enough to fit.
    if (rowTop + h > kCelAtlasMaxHeight) break;
    layout.boxes[i] = {float(cursor), float(rowTop), float(cursor + w), float(rowTop + h)};
    rowHeight = std::max(rowHeight, h);
    cursor += w + 1;
  }
  layout.width = rowWidth;
  // The lower bound gives a list without cels a height of 1 rather than 0.
  layout.height = std::clamp(rowTop + rowHeight, 1, kCelAtlasMaxHeight);
  return layout;
}

std::vector<uint8_t> PaintCelAtlas(const Document& document, const std::vector<Cel>& cels,
                                   const CelAtlasLayout& layout, int32_t palette) {
  // Starts all zero, so gaps, skipped pixels and the early return below come out transparent.
  std::vector<uint8_t> rgba(size_t(layout.width) * size_t(layout.height) * 4, 0);
  if (document.FrameCount() < 1 || document.width < 1 || document.height < 1) return rgba;
  const uint32_t mask = document.VisibleLayerMask();
  const bool trueColour = document.IsTrueColour();
  std::vector<Rgb> colours;
  if (!document.palettes.empty())
    colours = document.palettes[size_t(std::clamp<int32_t>(palette, 0, int32_t(document.palettes.size()) - 1))].colours;
  // Each frame composited once, however many cels show it.
  std::map<int32_t, std::vector<uint8_t>> numbers;
  std::map<int32_t, std::vector<uint32_t>> colours32;
  for (size_t i = 0; i < cels.size() && i < layout.boxes.size(); ++i) {
    const CelAtlas::Box& box = layout.boxes[i];
    if (box.x0 >= box.x1) continue;
    const Cel& cel = cels[i];
    // A cel naming a frame outside the document shows the nearest existing one.
    const int32_t frame = std::clamp(cel.frame, 0, document.FrameCount() - 1);
    const std::vector<uint8_t>* indexed = nullptr;
    const std::vector<uint32_t>* full = nullptr;
    if (trueColour) {
      auto it = colours32.find(frame);
      if (it == colours32.end()) it = colours32.emplace(frame, document.FlattenFrameRgba(frame, mask)).first;
      full = &it->second;
    } else {
      auto it = numbers.find(frame);
      if (it == numbers.end()) it = numbers.emplace(frame, document.FlattenFrame(frame, mask)).first;
      indexed = &it->second;
    }
    const int32_t bx = int32_t(box.x0), by = int32_t(box.y0);
    const int32_t bw = int32_t(box.x1) - bx, bh = int32_t(box.y1) - by;
    for (int32_t j = 0; j < bh; ++j)
      for (int32_t k = 0; k < bw; ++k) {
        // The outline is asked with the position as shown, before the turn below is worked out.
        if (!cel.Contains(k, j)) continue;
        int32_t px = cel.x + k, py = cel.y + j;
        // A turned cel is shown h wide and w high, so k runs along the stored height and j along
        // the stored width. For a 3 x 2 cel at (0, 0), shown (0, 0) reads stored (0, 1) when
        // anticlockwise and (2, 0) otherwise.
        if (cel.rotated && cel.anticlockwise) {
          px = cel.x + j;
          py = cel.y + cel.h - 1 - k;
        } else if (cel.rotated) {
          px = cel.x + cel.w - 1 - j;
          py = cel.y + k;
        }
        if (px < 0 || py < 0 || px >= document.width || py >= document.height) continue;
        const size_t source = size_t(py) * size_t(document.width) + size_t(px);
        uint8_t* out = &rgba[(size_t(by + j) * size_t(layout.width) + size_t(bx + k)) * 4];
        if (full) {
          if (source >= full->size()) continue;
          const uint32_t value = (*full)[source];
          uint8_t bytes[4];
          std::memcpy(bytes, &value, 4);
          // Copied without blending, so a half-clear pixel keeps its own alpha.
          if (bytes[3] != 0) std::memcpy(out, bytes, 4);
        } else {
          if (source >= indexed->size() || colours.empty()) continue;
          const uint8_t number = (*indexed)[source];
          if (number == document.seeThrough) continue;
          const Rgb c = colours[std::min<size_t>(number, colours.size() - 1)];
          out[0] = c.r;
          out[1] = c.g;
          out[2] = c.b;
          out[3] = 255;
        }
      }
  }
  return rgba;
}

// Pixels are not hashed themselves: the counters stand for them, so code that changes what the
// cels show must move one of these values to get a repaint.
uint64_t SpriteModule::CelAtlasKey() {
  const Sprite* sprite = ChosenSprite();
  const Session* session = context_.ActiveSession();
  if (!sprite || !session) return 0;
  const Document& d = *session->document;
  uint64_t key = kKeyStart;
  key = MixKey(key, d.serial);
  key = MixKey(key, session->undo.ChangeCounter());
  key = MixKey(key, d.layersVersion);
  // Hiding or showing a layer is no undo step, yet the cels show it.
  key = MixKey(key, d.VisibleLayerMask());
  key = MixKey(key, d.paletteVersion);
  key = MixKey(key, uint64_t(edits.chosenSprite));
  key = MixKey(key, uint64_t(int64_t(context_.ActiveView() ? context_.ActiveView()->paletteSet : 0)));
  key = MixKey(key, sprite->cels.size());
  for (const Cel& c : sprite->cels) {
    for (int32_t v : {c.frame, c.x, c.y, c.w, c.h}) key = MixKey(key, uint64_t(uint32_t(v)));
    // The shift binds before the bar, giving each flag its own bit: 1 for rotated alone, 3 for
    // both.
    key = MixKey(key, uint64_t(c.rotated) | uint64_t(c.anticlockwise) << 1);
  }
  return key;
}

// True means rgba was filled anew and needs a texture; on false rgba is left as it was.
bool SpriteModule::PrepareCelAtlas(std::vector<uint8_t>& rgba) {
  CelAtlas& atlas = edits.celAtlas;
  const Sprite* sprite = ChosenSprite();
  if (!sprite) {
    atlas.boxes.clear();
    return false;
  }
  const uint64_t key = CelAtlasKey();
  // A texture of 0 forces a repaint even under the same key, so a caller whose texture failed gets
  // the pixels again next time.
  if (key == atlas.hash && atlas.texture != 0) return false;
  atlas.hash = key;
  const CelAtlasLayout layout = LayOutCelAtlas(sprite->cels);
  const Document& d = *context_.ActiveSession()->document;
  rgba = PaintCelAtlas(d, sprite->cels, layout, context_.ActiveView() ? context_.ActiveView()->paletteSet : 0);
  atlas.boxes = layout.boxes;
  atlas.width = layout.width;
  atlas.height = layout.height;
  ++atlas.rebuilds;
  return true;
}

}  // namespace qrl
