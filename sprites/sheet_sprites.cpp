/*
 * Converts in both directions between packed placements and sprites with cels and animations. On
 * the way in, the first placement's pivot becomes the sprite's origin, and each step's offset
 * carries the difference between its own frame's pivot and that origin. On the way out, origin,
 * trim and offset are added up again to find each frame's pivot, so the two directions must keep
 * the same signs and the same rounding. Placements, cels and tags refer to each other by index, so
 * the order in which they are appended matters.
 */
#include "sprites/sheet_sprites.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

namespace qrl {

namespace {

// Both source sizes must be given: with a width alone the placement counts as untrimmed, and its
// trim offsets are read as 0.
bool PlacementTrimmed(const SheetSprite& p) { return p.sourceW > 0 && p.sourceH > 0; }
int32_t PlacementTrimX(const SheetSprite& p) { return PlacementTrimmed(p) ? p.trimX : 0; }
int32_t PlacementTrimY(const SheetSprite& p) { return PlacementTrimmed(p) ? p.trimY : 0; }

// Halves move away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
int64_t SheetRoundHalfAway(double v) { return int64_t(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }

int32_t SheetClampToInt32(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Where a placement's pivot falls in its untrimmed picture, in whole pixels
// from the top-left (the middle without a pivot).
int64_t PivotPixelX(const SheetSprite& p) {
  // A 9-pixel side without a pivot gives 4.5, which rounds to pixel 5.
  return SheetRoundHalfAway((p.sourceW > 0 ? p.sourceW : p.w) * double(p.hasPivot ? p.pivotX : 0.5f));
}
int64_t PivotPixelY(const SheetSprite& p) {
  return SheetRoundHalfAway((p.sourceH > 0 ? p.sourceH : p.h) * double(p.hasPivot ? p.pivotY : 0.5f));
}

// A step of placement `placement`, drawn so that its own pivot (the middle
// of its untrimmed picture when it gives none) falls on the sprite's origin,
// the first placement's pivot: each frame keeps its pivot, and frames stand
// as the engines that place frames by their pivots show them. Frames of one
// untrimmed size without pivots simply stand where they stood in their
// pictures.
AnimationStep SheetStep(const SheetData& data, int32_t cel, int32_t placement, int32_t first, int32_t frameRate) {
  const SheetSprite& p = data.sprites[size_t(placement)];
  const SheetSprite& f = data.sprites[size_t(first)];
  AnimationStep step;
  step.cel = cel;
  step.frames = DurationToFrames(p.duration, frameRate, 6);
  // For a first frame of 8 pixels, untrimmed, and a second stored at 3 in a 16-pixel source, this
  // is 3 - 0 + 4 - 8 = -1. The sum is made in 64 bits and clamped only at the end, so extreme
  // trims can't overflow.
  step.offsetX = SheetClampToInt32(int64_t(PlacementTrimX(p)) - PlacementTrimX(f) + PivotPixelX(f) - PivotPixelX(p));
  step.offsetY = SheetClampToInt32(int64_t(PlacementTrimY(p)) - PlacementTrimY(f) + PivotPixelY(f) - PivotPixelY(p));
  // A pose below 0 marks a step that shows a cel; SpritesToSheetData passes over steps with any
  // other pose.
  step.pose = -1;
  return step;
}

}  // namespace

int32_t DurationToFrames(int32_t milliseconds, int32_t frameRate, int32_t none) {
  if (milliseconds <= 0) return none;
  // A rate below 1 counts as 1. At 50 frames a second, 30 ms is 1.5 and gives 2, while 5 ms is
  // 0.25 and is lifted to 1.
  const int64_t r = std::max(1, frameRate);
  return SheetClampToInt32(std::max<int64_t>(1, SheetRoundHalfAway(double(milliseconds) * double(r) / 1000.0)));
}

Cel CelFromPlacement(int32_t frame, const SheetSprite& placement) {
  Cel cel;
  cel.frame = frame;
  cel.x = placement.x;
  cel.y = placement.y;
  // A placement holds its upright size and a cel the area it covers on the sheet, so a turned 10 x
  // 20 placement becomes a 20 x 10 cel.
  cel.w = placement.rotated ? placement.h : placement.w;
  cel.h = placement.rotated ? placement.w : placement.h;
  cel.rotated = placement.rotated;
  cel.anticlockwise = placement.rotated && placement.anticlockwise;
  if (PlacementTrimmed(placement)) {
    cel.trimX = placement.trimX;
    cel.trimY = placement.trimY;
    cel.sourceW = placement.sourceW;
    cel.sourceH = placement.sourceH;
  }
  cel.name = placement.name;
  // Six numbers are three points, the fewest that enclose an area. An odd number left at the end
  // is ignored.
  if (!placement.rotated && placement.outline.size() >= 6) {
    for (size_t i = 0; i + 1 < placement.outline.size(); i += 2)
      cel.outline.push_back({int16_t(std::clamp(placement.outline[i], -32768, 32767)),
                             int16_t(std::clamp(placement.outline[i + 1], -32768, 32767))});
  }
  // The cel keeps these in 16 bits: -4 becomes 0 and 70000 becomes 32767 instead of wrapping
  // round.
  cel.nineLeft = int16_t(std::clamp(placement.nineLeft, 0, 32767));
  cel.nineTop = int16_t(std::clamp(placement.nineTop, 0, 32767));
  cel.nineRight = int16_t(std::clamp(placement.nineRight, 0, 32767));
  cel.nineBottom = int16_t(std::clamp(placement.nineBottom, 0, 32767));
  cel.hasPivot = placement.hasPivot;
  cel.pivotX = placement.pivotX;
  cel.pivotY = placement.pivotY;
  return cel;
}

// Every listed index must be valid in the data, as none is checked here. An empty list gives a
// sprite without cels and leaves its origin as it was.
Sprite SpriteFromPlacements(const SheetData& data, int32_t frame, const std::string& name,
                            const std::vector<int32_t>& placements) {
  Sprite sprite;
  sprite.name = name;
  if (!placements.empty()) {
    const SheetSprite& p = data.sprites[size_t(placements.front())];
    const double px = p.hasPivot ? p.pivotX : 0.5, py = p.hasPivot ? p.pivotY : 0.5;
    // The origin is measured from the stored, trimmed area: a 16-pixel source without a pivot,
    // trimmed by 2, gives 8 - 2 = 6.
    sprite.originX = p.sourceW > 0 ? SheetClampToInt32(SheetRoundHalfAway(p.sourceW * px) - p.trimX)
                                   : SheetClampToInt32(SheetRoundHalfAway(p.w * px));
    sprite.originY = p.sourceH > 0 ? SheetClampToInt32(SheetRoundHalfAway(p.sourceH * py) - p.trimY)
                                   : SheetClampToInt32(SheetRoundHalfAway(p.h * py));
  }
  // Cels follow the order of the list, so position k in it is also the cel index that steps use.
  for (int32_t i : placements) sprite.cels.push_back(CelFromPlacement(frame, data.sprites[size_t(i)]));
  return sprite;
}

void SheetDataToSprites(const SheetData& data, int32_t frame, SpriteSet& set, int32_t sheet) {
  std::vector<int32_t> taken;
  for (size_t i = 0; i < data.sprites.size(); ++i)
    if (sheet == -1 || data.sprites[i].page == sheet) taken.push_back(int32_t(i));
  if (taken.empty()) return;
  const int32_t rate = std::max(1, set.frameRate);

  // Tag ranges count over all placements, so they can't be used as cel indices when only one
  // sheet's placements are taken; such a call groups by name instead.
  if (data.tags.empty() || sheet != -1) {
    struct Group {
      std::string base;
      std::vector<std::pair<int32_t, int32_t>> members;  // number, placement
    };
    // The vector keeps groups in the order their names first appear; the map only finds them.
    std::vector<Group> groups;
    std::unordered_map<std::string, size_t> byBase;
    std::vector<char> grouped(data.sprites.size(), 0);
    for (int32_t i : taken) {
      std::string base;
      int32_t number = 0;
      if (!SplitTrailingNumber(data.sprites[size_t(i)].name, base, number)) continue;
      auto found = byBase.find(base);
      if (found == byBase.end()) {
        found = byBase.emplace(base, groups.size()).first;
        groups.push_back({base, {}});
      }
      groups[found->second].members.push_back({number, i});
    }
    for (Group& g : groups) {
      // A numbered name without a partner stays unmarked, so the loop below makes it a still under
      // its full name.
      if (g.members.size() < 2) continue;
      // Pairs compare by number, then by placement index, so frames with equal numbers keep their
      // data order.
      std::stable_sort(g.members.begin(), g.members.end());
      std::vector<int32_t> list;
      for (const auto& m : g.members) {
        list.push_back(m.second);
        grouped[size_t(m.second)] = 1;
      }
      Sprite sprite = SpriteFromPlacements(data, frame, g.base, list);
      Animation anim;
      anim.name = g.base;
      anim.loop = LoopMode::Loop;
      // The list's front is passed as the first placement because SpriteFromPlacements took the
      // origin from it; another choice would shift the whole animation.
      for (size_t k = 0; k < list.size(); ++k)
        anim.steps.push_back(SheetStep(data, int32_t(k), list[k], list.front(), rate));
      sprite.animations.push_back(std::move(anim));
      set.sprites.push_back(std::move(sprite));
    }
    // Stills come after all groups, so the sprites need not follow the data's order.
    for (int32_t i : taken) {
      if (grouped[size_t(i)]) continue;
      const SheetSprite& p = data.sprites[size_t(i)];
      Sprite sprite = SpriteFromPlacements(data, frame, p.name, {i});
      Animation anim;
      anim.name = "Still";
      anim.loop = LoopMode::Loop;
      AnimationStep step;
      step.cel = 0;
      step.frames = DurationToFrames(p.duration, rate, 1);
      step.pose = -1;
      anim.steps.push_back(step);
      sprite.animations.push_back(std::move(anim));
      set.sprites.push_back(std::move(sprite));
    }
    return;
  }

  const std::optional<size_t> dot = ExtensionDot(data.picture);
  std::string name = dot ? data.picture.substr(0, *dot) : data.picture;
  if (name.empty()) name = "Sheet";
  // Here every placement is taken in order, so a placement's index is also its cel's index, and
  // the steps below use one number for both.
  Sprite sprite = SpriteFromPlacements(data, frame, name, taken);
  const int32_t count = int32_t(data.sprites.size());
  for (const SheetTag& tag : data.tags) {
    std::vector<int32_t> frames;
    // Ranges are clipped to the frames that exist: of 5 frames, 3 to 9 gives 3 and 4, and -2 to 0
    // gives 0. A tag with nothing left is dropped.
    for (int64_t f = std::max(0, tag.from); f <= tag.to && f < count; ++f) frames.push_back(int32_t(f));
    if (frames.empty()) continue;
    const bool pingpong = tag.direction == "pingpong" || tag.direction == "pingpong_reverse";
    // Only the order is reversed here, while the bouncing is left to the loop mode: 1 to 3 as
    // pingpong_reverse gives steps 3, 2, 1.
    if (tag.direction == "reverse" || tag.direction == "pingpong_reverse") std::reverse(frames.begin(), frames.end());
    Animation anim;
    anim.name = tag.name;
    anim.loop = pingpong ? LoopMode::PingPong : LoopMode::Loop;
    // Offsets are taken against placement 0 even when the tag starts later, since that one set the
    // origin.
    for (int32_t f : frames) anim.steps.push_back(SheetStep(data, f, f, 0, rate));
    sprite.animations.push_back(std::move(anim));
  }
  // Reached without tags that hit a frame, so the sprite still gets an animation.
  if (sprite.animations.empty()) {
    Animation anim;
    anim.name = "All";
    anim.loop = LoopMode::Loop;
    for (int32_t f = 0; f < count; ++f) anim.steps.push_back(SheetStep(data, f, f, 0, rate));
    sprite.animations.push_back(std::move(anim));
  }
  set.sprites.push_back(std::move(sprite));
}

void SpritesToSheetData(SheetData& data, const SpriteSet& set) {
  data = SheetData();
  const int32_t rate = std::max(1, set.frameRate);
  for (const Sprite& sprite : set.sprites) {
    // Tags count over the whole sheet, so cel indices are shifted by the placements already
    // written for earlier sprites.
    const int32_t first = int32_t(data.sprites.size());
    for (size_t i = 0; i < sprite.cels.size(); ++i) {
      const Cel& cel = sprite.cels[i];
      SheetSprite p;
      if (!cel.name.empty()) {
        p.name = cel.name;
      } else if (sprite.cels.size() == 1) {
        p.name = sprite.name;
      } else {
        // Numbering starts at 1, and the buffer has room for the longest positive int with its
        // underscore and end mark.
        char number[16];
        std::snprintf(number, sizeof number, "_%04d", int(i + 1));
        p.name = sprite.name + number;
      }
      p.x = cel.x;
      p.y = cel.y;
      p.rotated = cel.rotated;
      p.anticlockwise = cel.anticlockwise;
      // Undoes the swap made in CelFromPlacement, giving the upright size again.
      p.w = cel.rotated ? cel.h : cel.w;
      p.h = cel.rotated ? cel.w : cel.h;
      if (cel.IsTrimmed()) {
        p.trimX = cel.trimX;
        p.trimY = cel.trimY;
        p.sourceW = cel.sourceW;
        p.sourceH = cel.sourceH;
      }
      p.nineLeft = cel.nineLeft;
      p.nineTop = cel.nineTop;
      p.nineRight = cel.nineRight;
      p.nineBottom = cel.nineBottom;
      for (const Cel::OutlinePoint& q : cel.outline) {
        p.outline.push_back(q.x);
        p.outline.push_back(q.y);
      }
      // The first step that shows the cel draws it moved by its offset (a
      // trimmed frame's offset keeps it where it sat in its source picture),
      // so the hot spot in the cel's source picture is the origin plus the
      // trim less that offset: the same point for every frame of an
      // animation, as engines that place frames by their pivot need.
      const AnimationStep* shown = nullptr;
      for (const Animation& anim : sprite.animations) {
        for (const AnimationStep& step : anim.steps)
          if (step.cel == int32_t(i) && step.pose < 0) {
            shown = &step;
            break;
          }
        if (shown) break;
      }
      // A hot spot on the middle pixel is the pivot every format takes when
      // none is given, so none is written (a sheet read without pivots
      // gains none, whether its frames are odd or even in size).
      const int64_t dx = shown ? shown->offsetX : 0, dy = shown ? shown->offsetY : 0;
      const int64_t W = cel.IsTrimmed() ? cel.sourceW : p.w, H = cel.IsTrimmed() ? cel.sourceH : p.h;
      const int64_t tx = cel.IsTrimmed() ? cel.trimX : 0, ty = cel.IsTrimmed() ? cel.trimY : 0;
      // A source of 32 with a first trim of 4 has its origin at 16 - 4 = 12. A later frame trimmed
      // by 2 has an offset of -2, so 12 + 2 + 2 = 16, the middle again.
      const int64_t hotX = sprite.originX + tx - dx, hotY = sprite.originY + ty - dy;
      const bool centred = cel.pivotX == 0.5f && cel.pivotY == 0.5f;  // the same as none
      // The stored pivot is kept while it still rounds to the hot spot: 0.5239 of 38 is pixel 20
      // and stays 0.5239, where 20 / 38 would give 0.526316. Once the origin moves a pixel, 21 /
      // 38 is written instead.
      if (cel.hasPivot && !centred && hotX == SheetRoundHalfAway(double(W) * double(cel.pivotX)) &&
          hotY == SheetRoundHalfAway(double(H) * double(cel.pivotY))) {
        p.hasPivot = true;  // the pivot as read, which the hot spot still stands for
        p.pivotX = cel.pivotX;
        p.pivotY = cel.pivotY;
      } else if (hotX != SheetRoundHalfAway(W * 0.5) || hotY != SheetRoundHalfAway(H * 0.5)) {
        p.hasPivot = true;
        // The divisor is at least 1, so a cel without size doesn't divide by zero.
        p.pivotX = float(double(hotX) / double(std::max<int64_t>(1, W)));
        p.pivotY = float(double(hotY) / double(std::max<int64_t>(1, H)));
      }
      // Five frames at 60 a second give 83 ms. A cel that no step shows keeps the default
      // duration.
      if (shown) p.duration = SheetClampToInt32(SheetRoundHalfAway(std::max(1, shown->frames) * 1000.0 / rate));
      data.sprites.push_back(std::move(p));
    }
    // A single cel needs no frame range, so its animations leave no tags.
    if (sprite.cels.size() < 2) continue;
    const int32_t cels = int32_t(sprite.cels.size());
    for (const Animation& anim : sprite.animations) {
      if (anim.steps.empty()) continue;
      // A single step counts as rising only, so it is written as a forward tag of one frame.
      bool rising = true, falling = anim.steps.size() >= 2, valid = true;
      for (size_t k = 0; k < anim.steps.size(); ++k) {
        const AnimationStep& s = anim.steps[k];
        // Only steps that show cels of this sprite can stand for frames.
        if (s.pose >= 0 || s.cel < 0 || s.cel >= cels) valid = false;
        if (k > 0) {
          // Widened to 64 bits because cel may hold any value here, and adding 1 to the largest
          // would overflow.
          if (int64_t(s.cel) != int64_t(anim.steps[k - 1].cel) + 1) rising = false;
          if (int64_t(s.cel) != int64_t(anim.steps[k - 1].cel) - 1) falling = false;
        }
      }
      // Steps 5, 3, 4 neither rise nor fall by one throughout, so a range can't express them and
      // the animation gets no tag.
      if (!valid || (!rising && !falling)) continue;
      SheetTag tag;
      tag.name = anim.name;
      // The range runs from low to high and the direction tells the order: cels 2, 1, 0 bouncing,
      // with one placement before the sprite, become 1 to 3 as pingpong_reverse.
      const int32_t a = anim.steps.front().cel, b = anim.steps.back().cel;
      tag.from = first + std::min(a, b);
      tag.to = first + std::max(a, b);
      const bool pingpong = anim.loop == LoopMode::PingPong;
      tag.direction = rising ? (pingpong ? "pingpong" : "forward") : (pingpong ? "pingpong_reverse" : "reverse");
      data.tags.push_back(std::move(tag));
    }
  }
}

}  // namespace qrl
