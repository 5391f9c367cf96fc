// Unity's .tpsheet reader on any text. A refused text gets one of the
// reader's sentences; a read sheet holds sprites of a positive size inside
// the sheet, with distinct names, borders of 0 or more and finite pivots;
// when it can be written again, the text reads back as the same rectangles,
// borders and (to six digits) pivots. No allocation beyond 64 bytes an input
// byte plus 1 MB.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "fuzz/fuzz_support.h"
#include "sprites/sheet_data.h"

namespace {

using qrl::fuzz::EndsWith;
using qrl::fuzz::StartsWith;

bool KnownUnityReadRefusal(const std::string& e) {
  return e == "The .tpsheet doesn't say the sheet's size (:size=)." || e == "The .tpsheet has no sprites in it." ||
         (StartsWith(e, "The .tpsheet puts \"") && EndsWith(e, " sheet.")) ||
         (StartsWith(e, "The .tpsheet names two sprites \"") && EndsWith(e, "\".")) ||
         (StartsWith(e, "The .tpsheet gives \"") && EndsWith(e, "\" a pivot that isn't a usable number."));
}

bool KnownUnityWriteRefusal(const std::string& e) {
  return EndsWith(e, " overlap (packed by their outlines): Unity's .tpsheet only holds rectangles. Save as "
                     "TexturePacker JSON, or pack again without polygons.") ||
         (StartsWith(e, "Unity's sheet data can't hold the name \"") && EndsWith(e, "rename the sprite.")) ||
         (StartsWith(e, "Two sprites would both be called \"") && EndsWith(e, "rename one of them."));
}

bool Near(double a, double b) { return std::fabs(a - b) <= 1e-5 * std::max(1.0, std::fabs(b)); }

}  // namespace

QRL_FUZZ_TARGET(sheet_unity_fuzz) {
  using namespace qrl;
  const std::string text = TrimSheetText(std::string(reinterpret_cast<const char*>(data), size));
  SheetData sheet;
  std::string error;
  error.reserve(256);
  bool ok = fuzz::WithinAllocations(size, 64, (1u << 20), [&] { return ReadUnitySheet(text, sheet, error); });
  if (sheet.format != "unity") fuzz::Fail("the format is unity");
  if (!ok) {
    if (!KnownUnityReadRefusal(error)) fuzz::Fail("a refusal is one of the reader's sentences", error);
    return 0;
  }
  if (sheet.sprites.empty()) fuzz::Fail("a read sheet has sprites");
  std::set<std::string> names;
  for (const SheetSprite& s : sheet.sprites) {
    if (s.w < 1 || s.h < 1 || s.x < 0 || s.y < 0 || int64_t(s.x) + s.w > sheet.width ||
        int64_t(s.y) + s.h > sheet.height)
      fuzz::Fail("every sprite lies inside the sheet", s.name);
    if (!names.insert(s.name).second) fuzz::Fail("names are distinct", s.name);
    if (s.nineLeft < 0 || s.nineTop < 0 || s.nineRight < 0 || s.nineBottom < 0) fuzz::Fail("borders of 0 or more");
    if (!std::isfinite(s.pivotX) || !std::isfinite(s.pivotY)) fuzz::Fail("finite pivots", s.name);
  }

  std::string written;
  if (!WriteUnitySheet(sheet, written, error)) {
    if (!KnownUnityWriteRefusal(error)) fuzz::Fail("a write refusal is one of the writer's sentences", error);
    return 0;
  }
  SheetData back;
  if (!ReadUnitySheet(TrimSheetText(written), back, error)) fuzz::Fail("what was written reads back", error);
  if (back.sprites.size() != sheet.sprites.size() || back.width != sheet.width || back.height != sheet.height)
    fuzz::Fail("the same sheet comes back");
  for (size_t i = 0; i < sheet.sprites.size(); ++i) {
    const SheetSprite& a = sheet.sprites[i];
    const SheetSprite& b = back.sprites[i];
    if (b.name != NameWithoutExtension(a) || a.x != b.x || a.y != b.y || a.w != b.w || a.h != b.h)
      fuzz::Fail("the same rectangles come back", a.name);
    if (a.nineLeft != b.nineLeft || a.nineTop != b.nineTop || a.nineRight != b.nineRight ||
        a.nineBottom != b.nineBottom)
      fuzz::Fail("the same borders come back", a.name);
    const double px = a.hasPivot ? a.pivotX : 0.5, py = a.hasPivot ? a.pivotY : 0.5;
    if (!Near(b.pivotX, px) || !Near(1.0 - b.pivotY, 1.0 - py))
      fuzz::Fail("the same pivot comes back", a.name + ": " + std::to_string(px) + " " + std::to_string(b.pivotX));
  }
  return 0;
}
