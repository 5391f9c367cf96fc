// Godot's SpriteFrames reader on any text. A refused text gets one of the
// reader's sentences; a read sheet holds frames of a positive size at
// coordinates of 0 or more, margins that fit, durations of 0 or more and
// distinct names; when it can be written again, the resource reads back (or
// is refused for frame names that meet) as the same rectangles and margins,
// and durations within rounding (up to 100 s a frame). No allocation beyond
// 64 bytes an input byte plus 1 MB.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "sprites/sheet_data.h"

namespace {

using qrl::fuzz::EndsWith;
using qrl::fuzz::StartsWith;

bool KnownGodotReadRefusal(const std::string& e) {
  return e == "The .tres has no SpriteFrames animations with atlas frames in it." ||
         (StartsWith(e, "The .tres gives the frame \"") &&
          (EndsWith(e, "\" a region that can't lie on a picture (negative or too large).") ||
           EndsWith(e, "\" a duration that can't be right."))) ||
         (StartsWith(e, "The .tres has two animations called \"") &&
          EndsWith(e, "\", and Godot keeps only one of them.")) ||
         (StartsWith(e, "The .tres has two frames that come out as \"") && EndsWith(e, "\"."));
}

bool KnownGodotWriteRefusal(const std::string& e) {
  return EndsWith(e, " overlap (packed by their outlines): Godot's SpriteFrames only holds rectangles. Save as "
                     "TexturePacker JSON, or pack again without polygons.") ||
         (StartsWith(e, "Two animations would be called \"") &&
          EndsWith(e, "\", and Godot keeps only one animation of a name: rename a tag or the sprites."));
}

using Box = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t>;
Box BoxOf(const qrl::SheetSprite& s) {
  return {s.x, s.y, s.w, s.h, s.trimX, s.trimY, s.sourceW, s.sourceH};
}

}  // namespace

QRL_FUZZ_TARGET(sheet_godot_fuzz) {
  using namespace qrl;
  const std::string text = TrimSheetText(std::string(reinterpret_cast<const char*>(data), size));
  SheetData sheet;
  std::string error;
  error.reserve(256);
  bool ok = fuzz::WithinAllocations(size, 64, (1u << 20), [&] { return ReadGodotSpriteFrames(text, sheet, error); });
  if (sheet.format != "godot") fuzz::Fail("the format is godot");
  if (!ok) {
    if (!KnownGodotReadRefusal(error)) fuzz::Fail("a refusal is one of the reader's sentences", error);
    return 0;
  }
  if (sheet.sprites.empty()) fuzz::Fail("a read sheet has frames");
  std::set<std::string> names;
  for (const SheetSprite& s : sheet.sprites) {
    if (s.w < 1 || s.h < 1 || s.x < 0 || s.y < 0) fuzz::Fail("frames of a positive size on the picture", s.name);
    if (s.trimX < 0 || s.trimY < 0 || (s.sourceW > 0 && s.trimX + int64_t(s.w) > s.sourceW) ||
        (s.sourceH > 0 && s.trimY + int64_t(s.h) > s.sourceH))
      fuzz::Fail("margins that fit", s.name);
    if (s.duration < 0) fuzz::Fail("durations of 0 or more", s.name);
    if (!names.insert(s.name).second) fuzz::Fail("names are distinct", s.name);
  }

  std::string written;
  // The picture comes as the path the resource gives; it goes out the same.
  if (!WriteGodotSpriteFrames(sheet, sheet.picture, written, error)) {
    if (!KnownGodotWriteRefusal(error)) fuzz::Fail("a write refusal is one of the writer's sentences", error);
    return 0;
  }
  bool longDurations = false;
  // Beyond 100 s a frame the speed falls under the 0.01 frames a second the
  // reader raises it to.
  for (const SheetSprite& s : sheet.sprites) longDurations = longDurations || s.duration > 100000;
  SheetData back;
  if (!ReadGodotSpriteFrames(TrimSheetText(written), back, error)) {
    if (longDurations) return 0;
    // An animation "walk_0003" beside a three-frame "walk" is sound for
    // Godot, but its frames come back under one name.
    if (StartsWith(error, "The .tres has two frames that come out as \"")) return 0;
    fuzz::Fail("what was written reads back", error);
  }
  if (back.picture != sheet.picture) fuzz::Fail("the picture comes back", back.picture);
  if (back.sprites.size() != sheet.sprites.size()) fuzz::Fail("every frame comes back");
  std::vector<std::pair<Box, int32_t>> before, after;
  for (const SheetSprite& s : sheet.sprites) before.push_back({BoxOf(s), s.duration >= 1 ? s.duration : 100});
  for (const SheetSprite& s : back.sprites) after.push_back({BoxOf(s), s.duration});
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i].first != after[i].first) fuzz::Fail("the same regions and margins come back");
    const double want = before[i].second, got = after[i].second;
    if (!longDurations && std::fabs(want - got) > 1.0 + want * 4e-6)
      fuzz::Fail("durations come back within rounding", std::to_string(want) + " " + std::to_string(got));
  }
  return 0;
}
