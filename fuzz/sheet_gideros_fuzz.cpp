// The Gideros texture-pack reader on any text. Every input ends in one of its
// sentences (naming a line of the text), or in sprites with a non-empty
// rectangle at a place of 0 or more, within the 32-bit range, and names
// used once. A sheet that can be written reads back as the same sprites. No
// allocation is larger than 64 bytes an input byte (plus a little).
#include <cstddef>
#include <cstdint>
#include <limits>
#include <set>
#include <string>

#include "fuzz/fuzz_support.h"
#include "sprites/sheet_data.h"

namespace {

using qrl::fuzz::EndsWith;
using qrl::fuzz::StartsWith;

bool KnownRefusal(const std::string& error) {
  if (error == "The data file has no sprites in it.") return true;
  if (!StartsWith(error, "Line ")) return false;
  return EndsWith(error, " of the Gideros data isn't \"name, x, y, width, height, dx1, dy1, dx2, dy2\".") ||
         EndsWith(error, "\" where a number should be.") ||
         EndsWith(error, " of the Gideros data has an empty or misplaced region.") || EndsWith(error, "\".");
}

}  // namespace

QRL_FUZZ_TARGET(sheet_gideros_fuzz) {
  using namespace qrl;
  const std::string text(reinterpret_cast<const char*>(data), size);
  SheetData sheet;
  std::string error;
  error.reserve(256);
  bool ok = fuzz::WithinAllocations(size, 64, 4096, [&] { return ReadGiderosSheet(text, sheet, error); });
  if (!ok) {
    if (!KnownRefusal(error)) fuzz::Fail("a refusal is one of the reader's sentences", error);
    return 0;
  }
  if (sheet.format != "gideros" || sheet.sprites.empty()) fuzz::Fail("a sheet read is a Gideros sheet with sprites");
  std::set<std::string> names;
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  for (const SheetSprite& s : sheet.sprites) {
    if (s.w < 1 || s.h < 1 || s.x < 0 || s.y < 0 || int64_t(s.x) + s.w > kMax || int64_t(s.y) + s.h > kMax)
      fuzz::Fail("every rectangle is non-empty, at 0 or more and within 32 bits", s.name);
    if (s.sourceW != 0 && (s.sourceW < s.w || s.sourceH < s.h || s.trimX < 0 || s.trimY < 0))
      fuzz::Fail("a trimmed sprite lies within its untrimmed size", s.name);
    if (!names.insert(s.name).second) fuzz::Fail("no name is used twice", s.name);
  }
  std::string out, again;
  if (!sheet.WriteGideros(out, error)) {
    std::string first, second;
    if (!sheet.FindOverlap(first, second)) fuzz::Fail("only overlapping sprites keep a sheet from being written", error);
    return 0;
  }
  SheetData back;
  if (!ReadGiderosSheet(out, back, error)) fuzz::Fail("what was written reads back", error);
  // A negative trim reads as a trim of 0, so the first write may lose it;
  // after that the text stays the same.
  if (!back.WriteGideros(again, error) || again != out) fuzz::Fail("the text read back writes the same text", out);
  if (back.sprites.size() != sheet.sprites.size()) fuzz::Fail("every sprite reads back");
  for (size_t i = 0; i < back.sprites.size(); ++i) {
    const SheetSprite &a = sheet.sprites[i], &b = back.sprites[i];
    if (a.name != b.name || a.x != b.x || a.y != b.y || a.w != b.w || a.h != b.h)
      fuzz::Fail("every sprite reads back with its name and rectangle", a.name);
  }
  return 0;
}
