// libGDX texture atlases: blocks of a page header followed by its regions.
// Both layouts are read (the older "xy", "size", "orig", "offset" lines and
// the newer "bounds" and "offsets"); the older one is written.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include "sprites/sheet_data.h"

namespace qrl {

namespace libgdx_detail {

constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

int32_t Clamp32(int64_t v) { return int32_t(std::clamp(v, kInt32Min, kInt32Max)); }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A signed decimal integer at `at` (white space skipped, an optional sign,
// then at least one digit), held to 32 bits; false when none starts there.
bool ReadInteger(const std::string& text, size_t& at, int32_t& value) {
  size_t i = at;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || !IsDigit(text[i])) return false;
  int64_t magnitude = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) magnitude = std::min<int64_t>(magnitude * 10 + (text[i] - '0'), kInt32Max + 1);
  value = Clamp32(negative ? -magnitude : magnitude);
  at = i;
  return true;
}

// Exactly `count` numbers from the value, whatever lies between and after
// them ("2048,1024", "2048, 1024" and "2048 x 1024" all give two).
bool ReadNumbers(const std::string& value, size_t count, int32_t* numbers) {
  size_t found = 0, at = 0;
  while (found < count && at < value.size()) {
    if (ReadInteger(value, at, numbers[found]))
      ++found;
    else
      ++at;
  }
  return found == count;
}

// libGDX's own index rule: a name that ends in an underscore and digits is
// the region named by what comes before the underscore, with the digits as
// its index (walk_0003 is walk, index 3). Any other name, loading-bar1 among
// them, is a region name as it stands: a game finds it by that whole name.
// A name with a file extension, a number too long for an index, or a base
// that would lose its end when read back (blanks are trimmed from lines)
// stays whole too.
bool SplitRegionIndex(const std::string& name, std::string& base, int32_t& index) {
  if (ExtensionDot(name)) return false;
  size_t digits = 0;
  while (digits < name.size() && IsDigit(name[name.size() - 1 - digits])) ++digits;
  if (digits == 0 || digits > 9 || digits + 1 >= name.size() || name[name.size() - 1 - digits] != '_') return false;
  std::string before = name.substr(0, name.size() - 1 - digits);
  if (TrimSheetText(before).empty() || IsBlank(before.back())) return false;
  index = std::stoi(name.substr(name.size() - digits));
  base = std::move(before);
  return true;
}

// The region being read, until its name line's successor finishes it.
struct PendingRegion {
  int32_t origW = -1, origH = -1;
  int32_t offsetX = 0, offsetY = 0;
  int32_t index = -1;
  int32_t split[4] = {-1, -1, -1, -1};  // left, right, top, bottom
  std::string name;
};

void FinishRegion(const PendingRegion& p, SheetSprite& s) {
  if (p.origW > 0 && p.origH > 0 && (p.origW != s.w || p.origH != s.h || p.offsetX != 0 || p.offsetY != 0)) {
    s.sourceW = p.origW;
    s.sourceH = p.origH;
    s.trimX = p.offsetX;
    // libGDX counts the offset up from the bottom of the untrimmed picture.
    s.trimY = Clamp32(int64_t(p.origH) - p.offsetY - s.h);
  }
  if (p.split[0] >= 0) {
    const int64_t tx = s.sourceW > 0 ? s.trimX : 0, ty = s.sourceH > 0 ? s.trimY : 0;
    const int64_t sw = s.sourceW > 0 ? s.sourceW : s.w, sh = s.sourceH > 0 ? s.sourceH : s.h;
    s.nineLeft = Clamp32(p.split[0] + tx);
    s.nineRight = Clamp32(p.split[1] + sw - s.w - tx);
    s.nineTop = Clamp32(p.split[2] + ty);
    s.nineBottom = Clamp32(p.split[3] + sh - s.h - ty);
  }
  if (p.index < 0) {
    s.name = p.name;
  } else {
    std::string digits = std::to_string(p.index);
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
    s.name = p.name + "_" + digits;
  }
}

}  // namespace libgdx_detail

bool ReadLibgdxAtlas(const std::string& text, SheetData& sheet, std::string& error) {
  using namespace libgdx_detail;
  sheet.format = "libgdx";
  bool pageExpected = true, pageHeader = false;
  bool inRegion = false;
  PendingRegion pending;
  // Each page's own size (0 when its header gives none), to check that its
  // regions lie on it; only the first page's goes to the record.
  std::vector<std::pair<int32_t, int32_t>> pageSizes;

  auto finish = [&] {
    if (inRegion) FinishRegion(pending, sheet.sprites.back());
    inRegion = false;
  };

  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = TrimSheetText(text.substr(start, end - start));
    start = end + 1;
    if (line.empty()) {
      finish();
      pageExpected = true;
      continue;
    }
    if (pageExpected) {
      sheet.pages.push_back(line);
      pageSizes.emplace_back(0, 0);
      pageExpected = false;
      pageHeader = true;
      continue;
    }
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
      const std::string key = TrimSheetText(line.substr(0, colon));
      const std::string value = TrimSheetText(line.substr(colon + 1));
      int32_t n[4] = {};
      if (pageHeader || !inRegion) {
        if (key == "size" && ReadNumbers(value, 2, n)) {
          pageSizes.back() = {n[0], n[1]};
          if (sheet.pages.size() == 1) {
            sheet.width = n[0];
            sheet.height = n[1];
          }
        }
        continue;
      }
      SheetSprite& s = sheet.sprites.back();
      if (key == "rotate") {
        s.rotated = s.anticlockwise = value == "true" || value == "90";
      } else if (key == "xy") {
        if (ReadNumbers(value, 2, n)) s.x = n[0], s.y = n[1];
      } else if (key == "size") {
        if (ReadNumbers(value, 2, n)) s.w = n[0], s.h = n[1];
      } else if (key == "bounds") {
        if (ReadNumbers(value, 4, n)) s.x = n[0], s.y = n[1], s.w = n[2], s.h = n[3];
      } else if (key == "orig") {
        if (ReadNumbers(value, 2, n)) pending.origW = n[0], pending.origH = n[1];
      } else if (key == "offset") {
        if (ReadNumbers(value, 2, n)) pending.offsetX = n[0], pending.offsetY = n[1];
      } else if (key == "offsets") {
        if (ReadNumbers(value, 4, n))
          pending.offsetX = n[0], pending.offsetY = n[1], pending.origW = n[2], pending.origH = n[3];
      } else if (key == "index") {
        size_t at = 0;
        int32_t index = 0;
        pending.index = ReadInteger(value, at, index) ? index : 0;
      } else if (key == "split") {
        if (ReadNumbers(value, 4, n))
          for (int i = 0; i < 4; ++i) pending.split[i] = std::max(n[i], 0);
      }
      continue;
    }
    finish();
    SheetSprite sprite;
    sprite.page = int32_t(sheet.pages.size() - 1);
    sheet.sprites.push_back(std::move(sprite));
    inRegion = true;
    pending = PendingRegion();
    pending.name = line;
    pageHeader = false;
  }
  finish();
  std::erase_if(sheet.sprites, [](const SheetSprite& s) { return s.w <= 0 || s.h <= 0; });
  if (sheet.pages.empty() || sheet.sprites.empty()) {
    error = "The libGDX atlas has no regions in it.";
    return false;
  }
  // A region off its page, or one beyond the 32-bit range, would cut pixels
  // that aren't there; a second region of one name would hide the first.
  std::unordered_set<std::string> names;
  for (const SheetSprite& s : sheet.sprites) {
    const int64_t across = s.rotated ? s.h : s.w, down = s.rotated ? s.w : s.h;
    const auto [pageW, pageH] = pageSizes[size_t(s.page)];
    const int64_t limitW = pageW > 0 ? pageW : kInt32Max, limitH = pageH > 0 ? pageH : kInt32Max;
    if (s.x < 0 || s.y < 0 || s.x + across > limitW || s.y + down > limitH) {
      error = "The libGDX atlas puts the region \"" + s.name + "\" outside its page.";
      return false;
    }
    if (!names.insert(s.name).second) {
      error = "The libGDX atlas has two regions named \"" + s.name + "\".";
      return false;
    }
  }
  sheet.picture = sheet.pages.front();
  return true;
}

bool SheetData::WriteLibgdx(std::string& out, std::string& error) const {
  std::string first, second;
  if (FindOverlap(first, second)) {
    error = "\"" + first + "\" and \"" + second +
            "\" overlap (packed by their outlines): a libGDX atlas only holds rectangles. Save as TexturePacker "
            "JSON, or pack again without polygons.";
    return false;
  }
  auto line = [](std::string& text, const char* key, std::initializer_list<int64_t> values) {
    text += "  ";
    text += key;
    text += ": ";
    bool next = false;
    for (int64_t v : values) {
      if (next) text += ", ";
      text += std::to_string(v);
      next = true;
    }
    text += '\n';
  };
  std::string text = "\n";
  text += picture.empty() ? std::string("sheet.png") : picture;
  text += "\nsize: " + std::to_string(width) + ", " + std::to_string(height) + "\n";
  text += "format: RGBA8888\nfilter: Nearest, Nearest\nrepeat: none\n";
  for (const SheetSprite& s : sprites) {
    if (s.rotated && !s.anticlockwise) {
      error = "\"" + s.name +
              "\" is turned clockwise (TexturePacker's way), and libGDX turns them anticlockwise: pack without "
              "rotation for libGDX.";
      return false;
    }
    // A region name is a line of its own without a colon: an empty one
    // would end the page, and one with a colon would read as a field.
    if (TrimSheetText(s.name).empty() || s.name.find_first_of(":\n") != std::string::npos) {
      error = "\"" + s.name + "\" can't name a region of a libGDX atlas (it's empty or holds a colon or a line break): "
              "rename it.";
      return false;
    }
    std::string region = s.name;
    int32_t index = -1;
    if (!libgdx_detail::SplitRegionIndex(s.name, region, index)) region = s.name;
    const int64_t sw = s.sourceW > 0 ? s.sourceW : s.w, sh = s.sourceH > 0 ? s.sourceH : s.h;
    const int64_t tx = s.sourceW > 0 ? s.trimX : 0, ty = s.sourceH > 0 ? s.trimY : 0;
    const int64_t offsetY = s.sourceH > 0 ? sh - ty - s.h : 0;
    text += region;
    text += s.rotated ? "\n  rotate: true\n" : "\n  rotate: false\n";
    line(text, "xy", {s.x, s.y});
    line(text, "size", {s.w, s.h});
    line(text, "orig", {sw, sh});
    line(text, "offset", {tx, offsetY});
    line(text, "index", {index});
    if (s.nineLeft > 0 || s.nineTop > 0 || s.nineRight > 0 || s.nineBottom > 0) {
      const int64_t left = std::max<int64_t>(0, s.nineLeft - tx);
      const int64_t right = std::max<int64_t>(0, s.nineRight - (sw - tx - s.w));
      const int64_t top = std::max<int64_t>(0, s.nineTop - ty);
      const int64_t bottom = std::max<int64_t>(0, s.nineBottom - (sh - ty - s.h));
      line(text, "split", {left, right, top, bottom});
    }
  }
  out = std::move(text);
  return true;
}

bool WriteLibgdxSet(const std::vector<SheetData>& sheets, std::string& out, std::string& error) {
  // Each sheet's text starts with a blank line, so the sheets follow one
  // another as the pages of one atlas.
  out.clear();
  for (const SheetData& sheet : sheets) {
    std::string one;
    if (!sheet.WriteLibgdx(one, error)) return false;
    out += one;
  }
  return !sheets.empty();
}

}  // namespace qrl
