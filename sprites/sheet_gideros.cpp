// Gideros texture-pack text: one line a sprite, "name, x, y, width, height,
// dx1, dy1, dx2, dy2", where the d fields are the pixels trimmed off the
// left, top, right and bottom.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sprites/sheet_data.h"

namespace qrl {

namespace gideros_detail {

constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

// A whole decimal number filling the field: an optional sign and at least one
// digit, nothing else. Values beyond 32 bits read as the nearest limit.
bool ReadWholeNumber(const std::string& field, int32_t& value) {
  size_t i = 0;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  if (i == field.size()) return false;
  int64_t magnitude = 0;
  for (; i < field.size(); ++i) {
    const char c = field[i];
    if (c < '0' || c > '9') return false;
    magnitude = std::min<int64_t>(magnitude * 10 + (c - '0'), kInt32Max + 1);
  }
  value = int32_t(std::clamp(negative ? -magnitude : magnitude, kInt32Min, kInt32Max));
  return true;
}

std::string LineText(size_t number) { return "Line " + std::to_string(number) + " of the Gideros data "; }

}  // namespace gideros_detail

bool ReadGiderosSheet(const std::string& text, SheetData& sheet, std::string& error) {
  using namespace gideros_detail;
  sheet.format = "gideros";
  // The names met so far, to refuse a second sprite of the same name (the
  // sprites of a sheet are told apart by their names).
  std::unordered_map<std::string, size_t> names;
  size_t lineNumber = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    ++lineNumber;
    const std::string line = TrimSheetText(text.substr(start, end - start));
    start = end + 1;
    if (line.empty()) continue;

    // The last eight commas separate the numbers; everything before them is
    // the name, commas included.
    std::vector<size_t> commas;
    for (size_t i = line.size(); i-- > 0 && commas.size() < 8;)
      if (line[i] == ',') commas.push_back(i);
    if (commas.size() < 8) {
      error = LineText(lineNumber) + "isn't \"name, x, y, width, height, dx1, dy1, dx2, dy2\".";
      return false;
    }
    std::reverse(commas.begin(), commas.end());
    int32_t numbers[8] = {};
    for (size_t n = 0; n < 8; ++n) {
      const size_t from = commas[n] + 1;
      const size_t to = n + 1 < 8 ? commas[n + 1] : line.size();
      const std::string field = TrimSheetText(line.substr(from, to - from));
      if (!ReadWholeNumber(field, numbers[n])) {
        error = LineText(lineNumber) + "has \"" + field + "\" where a number should be.";
        return false;
      }
    }
    SheetSprite sprite;
    sprite.name = TrimSheetText(line.substr(0, commas[0]));
    sprite.x = numbers[0];
    sprite.y = numbers[1];
    sprite.w = numbers[2];
    sprite.h = numbers[3];
    const int32_t dx1 = numbers[4], dy1 = numbers[5], dx2 = numbers[6], dy2 = numbers[7];
    // A region reaching past the 32-bit range, or whose untrimmed size does,
    // is as misplaced as one at a negative position.
    const int64_t sourceW = int64_t(sprite.w) + std::max(dx2, 0) + std::max(dx1, 0);
    const int64_t sourceH = int64_t(sprite.h) + std::max(dy2, 0) + std::max(dy1, 0);
    if (sprite.w < 1 || sprite.h < 1 || sprite.x < 0 || sprite.y < 0 || int64_t(sprite.x) + sprite.w > kInt32Max ||
        int64_t(sprite.y) + sprite.h > kInt32Max || sourceW > kInt32Max || sourceH > kInt32Max) {
      error = LineText(lineNumber) + "has an empty or misplaced region.";
      return false;
    }
    if (dx1 != 0 || dy1 != 0 || dx2 != 0 || dy2 != 0) {
      sprite.trimX = std::max(dx1, 0);
      sprite.trimY = std::max(dy1, 0);
      sprite.sourceW = int32_t(sourceW);
      sprite.sourceH = int32_t(sourceH);
    }
    if (!names.emplace(sprite.name, sheet.sprites.size()).second) {
      error = LineText(lineNumber) + "repeats the name \"" + sprite.name + "\".";
      return false;
    }
    sheet.sprites.push_back(std::move(sprite));
  }
  if (sheet.sprites.empty()) {
    error = "The data file has no sprites in it.";
    return false;
  }
  return true;
}

bool SheetData::WriteGideros(std::string& out, std::string& error) const {
  std::string first, second;
  if (FindOverlap(first, second)) {
    error = "\"" + first + "\" and \"" + second +
            "\" overlap (packed by their outlines): Gideros' format only holds rectangles. Save as TexturePacker "
            "JSON, or pack again without polygons.";
    return false;
  }
  std::string text;
  for (const SheetSprite& s : sprites) {
    if (s.rotated) {
      error = "Gideros' format can't hold rotated sprites (\"" + s.name + "\"): pack without rotation.";
      return false;
    }
    // A line break in a name would cut its line in two.
    if (s.name.find('\n') != std::string::npos) {
      error = "\"" + s.name + "\" can't name a sprite in Gideros' format (it holds a line break): rename it.";
      return false;
    }
    int64_t dx1 = 0, dx2 = 0, dy1 = 0, dy2 = 0;
    if (s.sourceW >= 1) {
      dx1 = s.trimX;
      dx2 = std::max<int64_t>(int64_t(s.sourceW) - s.trimX - s.w, 0);
    }
    if (s.sourceH >= 1) {
      dy1 = s.trimY;
      dy2 = std::max<int64_t>(int64_t(s.sourceH) - s.h - s.trimY, 0);
    }
    text += s.name;
    for (int64_t v : {int64_t(s.x), int64_t(s.y), int64_t(s.w), int64_t(s.h), dx1, dy1, dx2, dy2}) {
      text += ", ";
      text += std::to_string(v);
    }
    text += "\r\n";
  }
  out = std::move(text);
  return true;
}

}  // namespace qrl
