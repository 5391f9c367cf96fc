// The libGDX atlas reader on any text. Every input ends in one of its
// sentences, or in regions of a positive size at places of 0 or more within
// their page, on pages that exist, with names used once. A sheet that can be
// written writes a text that reads back as itself. No allocation is larger
// than 64 bytes an input byte (plus a little).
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

bool OffItsPage(const std::string& error) {
  return StartsWith(error, "The libGDX atlas puts the region \"") && EndsWith(error, "\" outside its page.");
}
bool RepeatedName(const std::string& error) {
  return StartsWith(error, "The libGDX atlas has two regions named \"") && EndsWith(error, "\".");
}

}  // namespace

QRL_FUZZ_TARGET(sheet_libgdx_fuzz) {
  using namespace qrl;
  const std::string text(reinterpret_cast<const char*>(data), size);
  SheetData sheet;
  std::string error;
  error.reserve(256);
  bool ok = fuzz::WithinAllocations(size, 64, 4096, [&] { return ReadLibgdxAtlas(text, sheet, error); });
  if (!ok) {
    if (error != "The libGDX atlas has no regions in it." && !OffItsPage(error) && !RepeatedName(error))
      fuzz::Fail("a refusal is one of the reader's sentences", error);
    return 0;
  }
  if (sheet.format != "libgdx" || sheet.sprites.empty() || sheet.pages.empty() || sheet.picture != sheet.pages[0])
    fuzz::Fail("a sheet read is a libGDX sheet with regions, named by its first page");
  std::set<std::string> names;
  bool otherPages = false;
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  for (const SheetSprite& s : sheet.sprites) {
    const int64_t across = s.rotated ? s.h : s.w, down = s.rotated ? s.w : s.h;
    if (s.w < 1 || s.h < 1 || s.x < 0 || s.y < 0 || s.x + across > kMax || s.y + down > kMax)
      fuzz::Fail("every region is non-empty, at 0 or more and within 32 bits", s.name);
    if (s.page < 0 || size_t(s.page) >= sheet.pages.size()) fuzz::Fail("every region is on a page read", s.name);
    if (s.page == 0 && ((sheet.width > 0 && s.x + across > sheet.width) || (sheet.height > 0 && s.y + down > sheet.height)))
      fuzz::Fail("the first page's regions lie on it", s.name);
    if (s.rotated != s.anticlockwise) fuzz::Fail("a turned region is turned anticlockwise", s.name);
    if (!names.insert(s.name).second) fuzz::Fail("no name is used twice", s.name);
    otherPages = otherPages || s.page != 0;
  }
  std::string out = "unchanged";
  if (!sheet.WriteLibgdx(out, error)) {
    std::string first, second;
    if (!sheet.FindOverlap(first, second)) fuzz::Fail("only overlapping regions keep a sheet from being written", error);
    if (out != "unchanged") fuzz::Fail("a failed write leaves the output alone");
    return 0;
  }
  // Everything goes to the one page written: a region of another page may
  // not fit on it or may cross one of the first page's, and names such as
  // a_0 and a_0000 both become a, index 0.
  SheetData back;
  if (!ReadLibgdxAtlas(out, back, error)) {
    if (!(OffItsPage(error) && otherPages) && !RepeatedName(error)) fuzz::Fail("what was written reads back", error);
    return 0;
  }
  if (otherPages) return 0;
  std::string again;
  if (!back.WriteLibgdx(again, error)) fuzz::Fail("the sheet read back can be written", error);
  if (again != out) fuzz::Fail("the text written reads back as itself", out + "\n----\n" + again);
  return 0;
}
