// The sprite-sheet JSON reader (TexturePacker hash and list, Phaser
// multi-atlas, Aseprite) on any text. Every input ends in one of the reader's
// sentences with nothing promised of the record, or in a sound record: sprites
// with usable rectangles within 65536 pixels and inside their picture when its
// size is known, unique names, pages and tags that point at what exists. The
// record's own format then writes a text that reads back, and from the second
// writing on the text no longer changes. No allocation is larger than 128
// bytes an input byte plus 1 MB.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "sprites/sheet_data.h"

namespace {

using namespace qrl;

using qrl::fuzz::StartsWith;

// "The frame \"<name>\"<ending>" for some name.
bool NamedSentence(const std::string& error, const std::string& start, const std::string& ending) {
  return StartsWith(error, start) && error.size() >= start.size() + ending.size() &&
         error.compare(error.size() - ending.size(), ending.size(), ending) == 0;
}

bool KnownSentence(const std::string& error) {
  static const std::set<std::string> kFixed = {
      "The JSON has no \"frames\": it isn't a sprite sheet's data.",
      "The JSON's \"frames\" is neither an object nor a list.",
      "The multi-atlas has no sprites in it.",
      "The data file has no sprites in it.",
  };
  return kFixed.count(error) > 0 || StartsWith(error, "The JSON data couldn't be read: ") ||
         NamedSentence(error, "The frame \"", "\" has no usable \"frame\" rectangle.") ||
         NamedSentence(error, "The name \"", "\" is given to more than one frame.") ||
         NamedSentence(error, "The frame \"", " pixels).") ||
         NamedSentence(error, "The frame \"", "\" has sizes or positions that can't be (negative, or beyond 65536 pixels).") ||
         NamedSentence(error, "The data gives the sheet a size of ", " pixels, which can't be (0 to 65536 a side).");
}

std::string RecordProblem(const SheetData& sheet) {
  if (sheet.format != "json-hash" && sheet.format != "json-array" && sheet.format != "phaser" &&
      sheet.format != "aseprite")
    return "format " + sheet.format;
  if (sheet.sprites.empty()) return "no sprites";
  if (sheet.width < 0 || sheet.height < 0 || sheet.width > 65536 || sheet.height > 65536) return "sheet size";
  if (sheet.format == "phaser" ? sheet.pages.empty() || sheet.picture != sheet.pages[0] : !sheet.pages.empty())
    return "pages";
  std::set<std::string> names;
  for (const SheetSprite& s : sheet.sprites) {
    if (!names.insert(s.name).second) return "two sprites named " + s.name;
    if (s.w < 1 || s.h < 1 || s.x < 0 || s.y < 0) return "rectangle of " + s.name;
    const int64_t across = s.rotated ? s.h : s.w, down = s.rotated ? s.w : s.h;
    if (s.x + across > 65536 || s.y + down > 65536) return "size of " + s.name;
    if (s.anticlockwise) return "anticlockwise " + s.name;
    if (s.page < 0 || (sheet.pages.empty() ? s.page != 0 : size_t(s.page) >= sheet.pages.size())) return "page of " + s.name;
    if (s.page == 0 && sheet.width > 0 && sheet.height > 0 && (s.x + across > sheet.width || s.y + down > sheet.height))
      return "outside the sheet: " + s.name;
    if (s.outline.size() % 2 != 0 || (s.rotated && !s.outline.empty())) return "outline of " + s.name;
    if (s.duration < 0) return "duration of " + s.name;
  }
  const int32_t count = int32_t(sheet.sprites.size());
  for (const SheetTag& t : sheet.tags) {
    if (t.name.empty() || t.from < 0 || t.from > t.to || t.to >= count) return "tag " + t.name;
    if (t.direction != "forward" && t.direction != "reverse" && t.direction != "pingpong" &&
        t.direction != "pingpong_reverse")
      return "direction of " + t.name;
  }
  if (!sheet.tags.empty() && sheet.format != "aseprite") return "tags outside Aseprite data";
  return {};
}

// The record in its own format: false (with nothing to compare) only where
// the format refuses the record with a sentence.
bool WriteOwnForm(const SheetData& sheet, std::string& out) {
  std::string error;
  if (sheet.format == "json-hash" || sheet.format == "json-array") {
    out = WriteJsonSheet(sheet, sheet.format == "json-array");
    return true;
  }
  if (sheet.format == "aseprite") {
    if (WriteAsepriteSheet(sheet, out, error)) return true;
    if (error.empty()) fuzz::Fail("an Aseprite refusal says why");
    return false;
  }
  std::vector<SheetData> pages(sheet.pages.size());
  for (size_t p = 0; p < pages.size(); ++p) pages[p].picture = sheet.pages[p];
  pages[0].width = sheet.width;
  pages[0].height = sheet.height;
  for (SheetSprite s : sheet.sprites) {
    const size_t page = size_t(s.page);
    s.page = 0;
    pages[page].sprites.push_back(s);
  }
  if (!WritePhaserMultiAtlas(pages, out, error)) fuzz::Fail("a read multi-atlas writes", error);
  return true;
}

SheetData ReadBack(const std::string& text, const char* what) {
  SheetData sheet;
  std::string error;
  if (!ReadJsonSheet(text, sheet, error)) fuzz::Fail(std::string(what) + " reads back", error + "\n" + text);
  if (const std::string problem = RecordProblem(sheet); !problem.empty())
    fuzz::Fail(std::string(what) + " reads back sound", problem);
  return sheet;
}

}  // namespace

QRL_FUZZ_TARGET(sheet_json_fuzz) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  SheetData sheet;
  std::string error;
  error.reserve(256);
  bool ok = fuzz::WithinAllocations(size, 128, size_t(1) << 20, [&] { return ReadJsonSheet(text, sheet, error); });
  if (!ok) {
    if (!KnownSentence(error)) fuzz::Fail("a refusal gives one of the reader's sentences", error);
    return 0;
  }
  if (const std::string problem = RecordProblem(sheet); !problem.empty()) fuzz::Fail("a read record is sound", problem);

  // Writing normalises (durations, trims that cut nothing, borders); after
  // the second writing the text stays the same.
  std::string first, second, third;
  if (!WriteOwnForm(sheet, first)) return 0;
  const SheetData once = ReadBack(first, "the first writing");
  if (once.format != sheet.format) fuzz::Fail("the format survives writing", sheet.format + " became " + once.format);
  if (once.sprites.size() != sheet.sprites.size()) fuzz::Fail("every sprite survives writing");
  if (!WriteOwnForm(once, second)) return 0;
  const SheetData twice = ReadBack(second, "the second writing");
  if (!WriteOwnForm(twice, third)) fuzz::Fail("a written record writes again");
  if (third != second) fuzz::Fail("writing again gives the same text", second + "\n----\n" + third);
  return 0;
}
