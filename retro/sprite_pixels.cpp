/*
 * Turns rectangles on a document's flattened frames into blocks of colour numbers, one byte a
 * pixel, row by row, and builds cels, poses and step pictures from them. CelPixelReader is the
 * base for reading cels: it flattens a frame on first use, keeps it, and copies rectangles out of
 * it, filling whatever lies off the picture with the see-through number. SplitCelIntoPose compares
 * such blocks to reuse cels, and may append to the sprite's cel list as it runs. RenderStep
 * mirrors the shown blocks and lays them over each other in piece order.
 */
#include "retro/sprite_pixels.h"

#include <algorithm>
#include <limits>
#include <string>

#include "document/document.h"
#include "sprites/sprite_set.h"

namespace qrl {

namespace sprite_pixels_detail {

// A cel of the given rectangle on `frame`, every other field at its default.
Cel PlainCel(int32_t frame, int64_t x, int64_t y, int32_t w, int32_t h) {
  // Callers add offsets in 64 bits, so a place past the 32-bit range is pinned to its end instead
  // of wrapping to the other side.
  constexpr int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  Cel cel;
  cel.frame = frame;
  cel.x = int32_t(std::clamp(x, lo, hi));
  cel.y = int32_t(std::clamp(y, lo, hi));
  cel.w = w;
  cel.h = h;
  return cel;
}

bool AllSeeThrough(const std::vector<uint8_t>& pixels, uint8_t seeThrough) {
  return std::all_of(pixels.begin(), pixels.end(), [seeThrough](uint8_t p) { return p == seeThrough; });
}

// The cels of the piece size that pieces may show, found by their pixels in
// each of the four mirrorings. A block keeps the first cel and mirroring that
// gave it, trying cels in the order added and for each cel no mirror, left to
// right, top to bottom, then both: the first equal candidate wins.
class PieceCandidates {
 public:
  PieceCandidates(int32_t w, int32_t h) : w_(w), h_(h) {}

  void Add(int32_t cel, const std::vector<uint8_t>& pixels) {
    // Bit 0 mirrors left to right and bit 1 top to bottom, so 0, 1, 2, 3 run through none, left to
    // right, top to bottom, both. This order decides which flips win for a symmetric cel.
    for (int mirror = 0; mirror < 4; ++mirror) {
      PosePiece shown;
      shown.cel = cel;
      shown.flipX = (mirror & 1) != 0;
      shown.flipY = (mirror & 2) != 0;
      // emplace leaves an existing key alone, which is what makes the first cel and mirroring win.
      // The key is the block as it looks after the flips, so a match can be drawn with those flips
      // directly.
      byPixels_.emplace(FlipPixels(pixels, w_, h_, shown.flipX, shown.flipY), shown);
    }
  }

  // The cel and flips that show `pixels`, or null.
  const PosePiece* Find(const std::vector<uint8_t>& pixels) const {
    auto found = byPixels_.find(pixels);
    return found == byPixels_.end() ? nullptr : &found->second;
  }

 private:
  int32_t w_, h_;
  std::map<std::vector<uint8_t>, PosePiece> byPixels_;
};

}  // namespace sprite_pixels_detail

std::vector<Cel> CelsFromGrid(const Document& document, int32_t frame, int32_t cellW, int32_t cellH, bool skipEmpty,
                              uint32_t layerMask) {
  using sprite_pixels_detail::PlainCel;
  std::vector<Cel> cels;
  // The inner max keeps the upper bound at 0 when there are no frames, since clamp needs its
  // bounds in order.
  frame = std::clamp(frame, 0, std::max(0, document.FrameCount() - 1));
  const int32_t w = std::max(cellW, 1), h = std::max(cellH, 1);
  const std::vector<uint8_t> picture = document.FlattenFrame(frame, layerMask);
  const int64_t width = document.width, height = document.height;
  const uint8_t seeThrough = document.seeThrough;
  // Reads without bounds checks, so it may only be called for cells that lie wholly on the
  // picture, as the loop conditions below ensure.
  auto empty = [&](int64_t x, int64_t y) {
    for (int64_t r = y; r < y + h; ++r) {
      const uint8_t* row = picture.data() + size_t(r) * size_t(width) + size_t(x);
      if (!std::all_of(row, row + w, [seeThrough](uint8_t p) { return p == seeThrough; })) return false;
    }
    return true;
  };
  // Testing the far edge drops partial cells: with width 20 and w 8, cells start at 0 and 8, and
  // 16 is refused because 24 > 20.
  for (int64_t y = 0; y + h <= height; y += h)
    for (int64_t x = 0; x + w <= width; x += w) {
      if (skipEmpty && empty(x, y)) continue;
      cels.push_back(PlainCel(frame, x, y, w, h));
    }
  return cels;
}

std::vector<Cel> CelsFromFrames(const Document& document) {
  std::vector<Cel> cels;
  for (int32_t i = 0; i < document.FrameCount(); ++i)
    cels.push_back(sprite_pixels_detail::PlainCel(i, 0, 0, document.width, document.height));
  return cels;
}

std::vector<uint8_t> CelPixels(const Document& document, const Cel& cel, uint32_t layerMask) {
  // The reader lasts for this call only, so the frame is flattened each time; for many cels, keep
  // one CelPixelReader.
  return CelPixelReader(document, layerMask).Pixels(cel);
}

std::vector<uint8_t> CelShownPixels(const Document& document, const Cel& cel, uint32_t layerMask) {
  return CelPixelReader(document, layerMask).ShownPixels(cel);
}

std::vector<uint8_t> FlipPixels(const std::vector<uint8_t>& pixels, int32_t width, int32_t height, bool flipX,
                                bool flipY) {
  if (width <= 0 || height <= 0 || pixels.size() != size_t(width) * size_t(height)) return pixels;
  std::vector<uint8_t> out(pixels.size());
  for (int32_t r = 0; r < height; ++r) {
    // Mirroring top to bottom only changes which row is read: with height 3, output row 0 comes
    // from row 2.
    const uint8_t* from = pixels.data() + size_t(flipY ? height - 1 - r : r) * size_t(width);
    uint8_t* to = out.data() + size_t(r) * size_t(width);
    if (flipX) std::reverse_copy(from, from + width, to);
    else std::copy(from, from + width, to);
  }
  return out;
}

Pose SplitCelIntoPose(const Document& document, Sprite& sprite, int32_t cel, const PieceSplitSettings& settings,
                      uint32_t layerMask) {
  Pose pose;
  if (cel < 0 || size_t(cel) >= sprite.cels.size()) return pose;
  const Cel source = sprite.cels[size_t(cel)];  // the list may grow below
  const int32_t pw = std::max(settings.pieceW, 1), ph = std::max(settings.pieceH, 1);
  CelPixelReader reader(document, layerMask);

  sprite_pixels_detail::PieceCandidates candidates(pw, ph);
  // Cels go in by rising index, so the lowest equal one wins. The size test keeps each key at pw x
  // ph pixels. A cel that already has the piece size can therefore match itself and add nothing.
  if (settings.reuse)
    for (size_t i = 0; i < sprite.cels.size(); ++i)
      if (sprite.cels[i].w == pw && sprite.cels[i].h == ph) candidates.Add(int32_t(i), reader.Pixels(sprite.cels[i]));

  // A cel 20 wide cut by 8 gives pieces at 0, 8 and 16, the last covering columns 16 to 23. A
  // width or height of 0 or less gives no pieces.
  for (int64_t r = 0; r < source.h; r += ph)
    for (int64_t c = 0; c < source.w; c += pw) {
      const Cel piece = sprite_pixels_detail::PlainCel(source.frame, source.x + c, source.y + r, pw, ph);
      const std::vector<uint8_t> pixels = reader.Pixels(piece);
      // Done before the search, so a blank piece neither reuses a cel nor adds one.
      if (settings.skipEmpty && sprite_pixels_detail::AllSeeThrough(pixels, document.seeThrough)) continue;

      PosePiece placed;
      if (const PosePiece* match = settings.reuse ? candidates.Find(pixels) : nullptr) {
        placed = *match;
      } else {
        // The index must be taken before push_back, while the size still equals the new cel's
        // place.
        placed.cel = int32_t(sprite.cels.size());
        sprite.cels.push_back(piece);
        // Lets later pieces of this same cut reuse the cel just made.
        if (settings.reuse) candidates.Add(placed.cel, pixels);
      }
      // Set after the match is copied, because a candidate carries only its cel and flips. Column
      // 16 with originX 12 lands at 4.
      placed.x = int32_t(c) - sprite.originX;
      placed.y = int32_t(r) - sprite.originY;
      pose.pieces.push_back(placed);
    }

  pose.name = "Cel " + std::to_string(cel) + " in " + std::to_string(pw) + " x " + std::to_string(ph);
  return pose;
}

StepPicture RenderStep(const Document& document, const Sprite& sprite, const AnimationStep& step,
                       uint32_t layerMask) {
  StepPicture out;
  std::vector<PosePiece> pieces = StepPieces(sprite, step);
  // Must come before the loops below, which index the cel list unchecked.
  std::erase_if(pieces, [&sprite](const PosePiece& piece) {
    return piece.cel < 0 || size_t(piece.cel) >= sprite.cels.size();
  });
  if (pieces.empty()) return out;

  // Bounds in 64 bits: piece places and cel sizes are any 32-bit numbers.
  int64_t left = std::numeric_limits<int64_t>::max(), top = left;
  // The bounds start inside out so that the first piece replaces all four; the early return above
  // guarantees there is one. Right and bottom are exclusive: pieces 8 wide at -4 and 4 give -4 to
  // 12, a width of 16.
  int64_t right = std::numeric_limits<int64_t>::min(), bottom = right;
  for (const PosePiece& piece : pieces) {
    const Cel& cel = sprite.cels[size_t(piece.cel)];
    left = std::min<int64_t>(left, piece.x);
    top = std::min<int64_t>(top, piece.y);
    right = std::max<int64_t>(right, int64_t(piece.x) + std::max(cel.ShownWidth(), 1));
    bottom = std::max<int64_t>(bottom, int64_t(piece.y) + std::max(cel.ShownHeight(), 1));
  }
  const int64_t width = right - left, height = bottom - top;
  constexpr int64_t kMaxSide = std::numeric_limits<int32_t>::max();
  // A side that does not fit the 32-bit fields gives the same empty result as a step without
  // pieces.
  if (width > kMaxSide || height > kMaxSide) return out;

  out.left = int32_t(left);
  out.top = int32_t(top);
  out.width = int32_t(width);
  out.height = int32_t(height);
  out.pixels.assign(size_t(width) * size_t(height), document.seeThrough);
  CelPixelReader reader(document, layerMask);
  for (const PosePiece& piece : pieces) {
    const Cel& cel = sprite.cels[size_t(piece.cel)];
    const int32_t w = std::max(cel.ShownWidth(), 1), h = std::max(cel.ShownHeight(), 1);
    // The sizes follow the reader's minimum of 1, because FlipPixels returns a block unmirrored
    // when its length differs from w x h.
    const std::vector<uint8_t> shown = FlipPixels(reader.ShownPixels(cel), w, h, piece.flipX, piece.flipY);
    // Never negative, as left and top are the minimum over these same pieces.
    const size_t atX = size_t(piece.x - left), atY = size_t(piece.y - top);
    for (int32_t r = 0; r < h; ++r)
      for (int32_t c = 0; c < w; ++c) {
        const uint8_t p = shown[size_t(r) * size_t(w) + size_t(c)];
        if (p != document.seeThrough) out.pixels[(atY + size_t(r)) * size_t(width) + atX + size_t(c)] = p;
      }
  }
  return out;
}

const std::vector<uint8_t>& CelPixelReader::Frame(int32_t frame) {
  // Clamped before the lookup, so frame numbers out of range share the entry of the first or last
  // frame.
  frame = std::clamp(frame, 0, std::max(0, document_.FrameCount() - 1));
  auto found = frames_.find(frame);
  // The mask is fixed for each reader, so the frame number alone is enough as key. Map entries
  // stay in place, so returned references survive later insertions.
  if (found == frames_.end()) found = frames_.emplace(frame, document_.FlattenFrame(frame, layerMask_)).first;
  return found->second;
}

std::vector<uint8_t> CelPixelReader::Pixels(const Cel& cel) {
  const int32_t w = std::max(1, cel.w), h = std::max(1, cel.h);
  std::vector<uint8_t> out(size_t(w) * size_t(h), document_.seeThrough);
  const std::vector<uint8_t>& picture = Frame(cel.frame);
  // A picture shorter than the document's pixel count would be read past its end, so the block
  // stays see-through.
  if (picture.size() < document_.PixelCount()) return out;
  // The part of the rectangle that lies on the picture, in 64 bits so that
  // rectangles far outside cannot overflow.
  const int64_t left = std::max<int64_t>(cel.x, 0), right = std::min<int64_t>(int64_t(cel.x) + w, document_.width);
  const int64_t top = std::max<int64_t>(cel.y, 0), bottom = std::min<int64_t>(int64_t(cel.y) + h, document_.height);
  // With cel.x -3 and w 8 on a wide picture, x runs from 0 to 4 and fills columns 3 to 7. A
  // rectangle wholly outside leaves left >= right or top >= bottom, and nothing is copied.
  for (int64_t y = top; y < bottom; ++y)
    for (int64_t x = left; x < right; ++x)
      out[size_t(y - cel.y) * size_t(w) + size_t(x - cel.x)] = picture[size_t(y) * size_t(document_.width) + size_t(x)];
  return out;
}

std::vector<uint8_t> CelPixelReader::ShownPixels(const Cel& cel) {
  if (!cel.rotated) {
    std::vector<uint8_t> out = Pixels(cel);
    // An outline of fewer than three entries masks nothing, so the whole rectangle is shown.
    if (cel.outline.size() < 3) return out;
    const int32_t w = std::max(1, cel.w), h = std::max(1, cel.h);
    for (int32_t r = 0; r < h; ++r)
      for (int32_t c = 0; c < w; ++c)
        if (!cel.Contains(c, r)) out[size_t(r) * size_t(w) + size_t(c)] = document_.seeThrough;
    return out;
  }
  const int32_t w = std::max(1, cel.ShownWidth()), h = std::max(1, cel.ShownHeight());
  std::vector<uint8_t> out(size_t(w) * size_t(h), document_.seeThrough);
  const std::vector<uint8_t>& picture = Frame(cel.frame);
  if (picture.size() < document_.PixelCount()) return out;
  // Walks the upright block and looks up where each pixel is stored: shown rows run along the
  // stored x, shown columns along the stored y. For a cel at (10, 20) with w 4 and h 6, the shown
  // top-left pixel comes from (13, 20), or from (10, 25) when anticlockwise.
  for (int32_t r = 0; r < h; ++r)
    for (int32_t c = 0; c < w; ++c) {
      // ToPicture in 64 bits, so that cels far outside cannot overflow.
      const int64_t x = cel.anticlockwise ? int64_t(cel.x) + r : int64_t(cel.x) + cel.w - 1 - r;
      const int64_t y = cel.anticlockwise ? int64_t(cel.y) + cel.h - 1 - c : int64_t(cel.y) + c;
      if (x < 0 || y < 0 || x >= document_.width || y >= document_.height) continue;
      out[size_t(r) * size_t(w) + size_t(c)] = picture[size_t(y) * size_t(document_.width) + size_t(x)];
    }
  return out;
}

}  // namespace qrl
