#include <string_view>

#include "sprites/sheet_data.h"

namespace qrl {

bool ReadSheetData(const std::string& text, SheetData& sheet, std::string& error) {
  sheet = SheetData();
  const std::string trimmed = TrimSheetText(text);
  if (trimmed.empty()) {
    error = "The data file is empty.";
    return false;
  }
  switch (trimmed.front()) {
    case '{':
      return ReadJsonSheet(trimmed, sheet, error);
    case '<':
      error = "That's XML: open the .tps project itself, or a JSON or Gideros data file.";
      return false;
    case '#':
    case ':':
      return ReadUnitySheet(trimmed, sheet, error);
    default:
      break;
  }
  if (std::string_view(trimmed).starts_with("[gd_resource")) return ReadGodotSpriteFrames(trimmed, sheet, error);
  // Gideros lines are comma-separated; a libGDX atlas starts with its page's
  // picture name (or a blank line before it).
  const std::string_view firstLine = std::string_view(trimmed).substr(0, trimmed.find('\n'));
  if (firstLine.find(',') != std::string_view::npos) return ReadGiderosSheet(trimmed, sheet, error);
  return ReadLibgdxAtlas(trimmed, sheet, error);
}

std::string WriteSheetData(const SheetData& sheet, const std::string& format, std::string& out) {
  std::string error;
  bool written = false;
  if (format == "gideros") {
    written = sheet.WriteGideros(out, error);
  } else if (format == "aseprite") {
    written = WriteAsepriteSheet(sheet, out, error);
  } else if (format == "libgdx") {
    written = sheet.WriteLibgdx(out, error);
  } else if (format == "unity") {
    written = WriteUnitySheet(sheet, out, error);
  } else if (format == "godot") {
    // A picture named by its resource path (as a SpriteFrames resource read
    // names it) keeps that path; a file name lies beside the resource.
    const bool resourcePath = std::string_view(sheet.picture).starts_with("res://");
    written = WriteGodotSpriteFrames(sheet, resourcePath ? sheet.picture : "res://" + sheet.picture, out, error);
  } else if (format == "phaser") {
    written = WritePhaserMultiAtlas({sheet}, out, error);
  } else {
    // TexturePacker's JSON turns sprites clockwise only.
    for (const SheetSprite& sprite : sheet.sprites) {
      if (sprite.rotated && sprite.anticlockwise)
        return "\"" + sprite.name +
               "\" is turned anticlockwise (libGDX's way), and TexturePacker's JSON turns them clockwise: pack it "
               "again.";
    }
    out = WriteJsonSheet(sheet, format == "json-array");
    written = true;
  }
  if (written) return {};
  return error.empty() ? "the data couldn't be written." : error;
}

}  // namespace qrl
