#pragma once
// A packed sprite sheet's data as every engine's data file holds it: one
// record the readers fill and the writers write, the rules every writer
// applies first, and the name and text helpers several formats share.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrl {

namespace json {
struct Value;
}

struct SheetSprite {
  std::string name;
  int32_t x = 0, y = 0;  // top-left of the sprite's rectangle on its sheet picture
  int32_t w = 0, h = 0;  // the stored pixels as shown, before any turn (trimmed size when trimmed)
  bool rotated = false;       // stored turned by a quarter turn: occupies h columns by w rows
  bool anticlockwise = false;  // the turn is anticlockwise; only with rotated
  int32_t duration = 0;  // milliseconds; 0 none given
  int32_t page = 0;      // index into SheetData::pages
  int32_t trimX = 0, trimY = 0;      // where the stored pixels sit in the untrimmed sprite
  int32_t sourceW = 0, sourceH = 0;  // untrimmed size; 0 not trimmed
  bool hasPivot = false;
  float pivotX = 0.5f, pivotY = 0.5f;  // fractions of the untrimmed size
  std::vector<int32_t> outline;  // x0, y0, x1, y1 ... from the rectangle's top-left; fewer than 3 points: none
  int32_t nineLeft = 0, nineTop = 0, nineRight = 0, nineBottom = 0;  // all 0: none

  bool operator==(const SheetSprite&) const = default;
};

struct SheetTag {
  std::string name;
  int32_t from = 0, to = 0;  // indices into SheetData::sprites, from <= to
  std::string direction = "forward";  // "forward", "reverse", "pingpong" or "pingpong_reverse"

  bool operator==(const SheetTag&) const = default;
};

struct SheetData {
  // "json-hash", "json-array", "phaser", "aseprite", "gideros", "libgdx",
  // "unity" or "godot": what it was read from, or what to write.
  std::string format;
  // The sheet picture as the data names it: a file name, a path from the
  // data file, or for Godot the resource path (res://textures/hero.png).
  std::string picture;
  int32_t width = 0, height = 0;  // 0 when the data doesn't say
  std::vector<SheetSprite> sprites;
  std::vector<SheetTag> tags;
  std::vector<std::string> pages;  // picture names of data spanning several pictures

  // The first pair of sprites (in index order) on one page whose occupied
  // rectangles overlap without being the same rectangle: true with their
  // names; false leaves the outputs alone.
  bool FindOverlap(std::string& first, std::string& second) const;

  // Gideros texture-pack text; false with `error` set.
  bool WriteGideros(std::string& out, std::string& error) const;
  // This sheet as a libGDX atlas; false with `error` set and `out` unchanged.
  bool WriteLibgdx(std::string& out, std::string& error) const;

  bool operator==(const SheetData&) const = default;
};

// Shared rules and helpers.

// Trailing blanks and line breaks off; leading spaces, tabs and the bytes of
// a UTF-8 byte-order mark off (leading line breaks stay).
std::string TrimSheetText(const std::string& text);
// The position of the name's file-extension dot: the last dot, not first,
// with no slash after it, followed by 1-9 ASCII letters and digits of which
// at least one is a letter.
std::optional<size_t> ExtensionDot(const std::string& name);
// The sprite's name cut at its extension dot.
std::string NameWithoutExtension(const SheetSprite& sprite);
// "run_03.png" gives "run" and 3; false without a number of 1-9 digits or
// without a base before it.
bool SplitTrailingNumber(const std::string& name, std::string& base, int32_t& number);
// &lt; &gt; &quot; &apos; then &amp; replaced; numeric references kept.
std::string DecodeXmlEntities(const std::string& text);
// "sheet2.json" gives "sheet", ".json" and 2: split at the first dot, the
// stem ending in 1-6 digits.
bool SplitNumberedName(const std::string& fileName, std::string& prefix, std::string& extension, int32_t& number);
// The data files of the numbered set `fileName` belongs to, in number order,
// from the names beside it; empty when not numbered or fewer than two.
std::vector<std::string> FindMultipackSet(const std::string& fileName, const std::vector<std::string>& candidates);

// A whole number at `at` (after blanks when `skipBlanks`): a sign and
// digits, held beyond 2^40 so that it can't overflow; `at` moves past it.
// False, `at` unchanged, when no digit follows.
bool ScanSheetInteger(std::string_view text, size_t& at, int64_t& value, bool skipBlanks);
// A number as "%.6g" writes it, always with a point.
std::string SheetNumberText(double value);
// A decimal fraction such as -0.25 or 1e-3 at the start of the text (at most
// 400 digits before the point and 800 in all are read); 0 when it doesn't
// start with one, infinity for one too large for a double.
double SheetFraction(std::string_view text);

// Reading: detects the format from the first characters and runs its
// reader on a freshly reset record.
bool ReadSheetData(const std::string& text, SheetData& sheet, std::string& error);
// Saving: the writer of `format` (with the checks before it); returns the
// error sentence, empty on success.
std::string WriteSheetData(const SheetData& sheet, const std::string& format, std::string& out);

// TexturePacker and Phaser JSON (also reads Aseprite JSON).
bool ReadJsonSheet(const std::string& text, SheetData& sheet, std::string& error);
bool ReadTexturePackerFrame(const std::string& name, const json::Value& frame, SheetSprite& sprite);
std::string TexturePackerFrameText(const SheetSprite& sprite, bool nineBorders);
std::string WriteJsonSheet(const SheetData& sheet, bool asList);
bool WritePhaserMultiAtlas(const std::vector<SheetData>& sheets, std::string& out, std::string& error);
// Aseprite JSON.
bool WriteAsepriteSheet(const SheetData& sheet, std::string& out, std::string& error);
// Gideros texture-pack text.
bool ReadGiderosSheet(const std::string& text, SheetData& sheet, std::string& error);
// libGDX atlas.
bool ReadLibgdxAtlas(const std::string& text, SheetData& sheet, std::string& error);
bool WriteLibgdxSet(const std::vector<SheetData>& sheets, std::string& out, std::string& error);
// Unity .tpsheet.
bool ReadUnitySheet(const std::string& text, SheetData& sheet, std::string& error);
bool WriteUnitySheet(const SheetData& sheet, std::string& out, std::string& error);
// Godot 4 SpriteFrames resource.
bool ReadGodotSpriteFrames(const std::string& text, SheetData& sheet, std::string& error);
bool WriteGodotSpriteFrames(const SheetData& sheet, const std::string& texturePath, std::string& out,
                            std::string& error);
// The text of the first `name="..."` in a resource line (the name may end a
// longer one: "id" is found in uid="..."); empty when there is none or it
// isn't closed.
std::string TresAttribute(const std::string& line, const std::string& name);

}  // namespace qrl
