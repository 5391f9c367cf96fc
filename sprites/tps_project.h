#pragma once
// TexturePacker's project file (".tps"): the packer settings of a sheet, the
// names of the data file and sheet picture it makes, and its source pictures.
// The writer makes one fixed document of the tool's layout (file format
// version 3); the reader is a tolerant text scanner that looks each setting
// up by its <key> element and reads the element after it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qrl {

struct TpsProject {
  std::string dataFormat;       // the tool's name of the data format ("json", ...)
  std::string dataFileName;     // relative to the project's folder; "{n}" is a multipack sheet's number
  std::string textureFileName;  // relative likewise, "{n}" likewise
  std::vector<std::string> fileList;  // the source pictures, in order
  int32_t maxWidth = 2048;
  int32_t maxHeight = 2048;
  int32_t shapePadding = 2;   // between sprites
  int32_t borderPadding = 2;  // around the sheet's edge
  int32_t extrude = 0;        // edge pixels repeated around each sprite
  bool powerOfTwo = false;
  bool allowRotation = false;
  bool trim = true;
  bool autoAlias = true;  // identical sprites stored once
  bool forceSquared = false;
  bool polygon = false;  // packed by the sprites' outlines
  bool multiPack = false;

  bool operator==(const TpsProject&) const = default;
};

// The project text. Paddings and extrude below 1 are written as 0; texts are
// escaped with TpsEscape. Cannot fail.
std::string WriteTpsProject(const TpsProject& project);

// Resets `project` to the defaults, then fills it from `text`. False with
// "That isn't a TexturePacker project (.tps)." when the text has no Settings
// struct; everything else is tolerated (a missing or malformed setting keeps
// its default). Work and memory grow in step with the text's length.
bool ReadTpsProject(const std::string& text, TpsProject& project, std::string& error);

// & < > and the double quote as entities; every other byte (the apostrophe
// too) unchanged.
std::string TpsEscape(const std::string& text);

// Eight spaces, <key>key</key>, a line break, eight spaces, the value text
// and a line break.
void AppendTpsKey(std::string& out, const std::string& key, const std::string& value);

// The value after the first <key>key</key> at or after `start`: "true" or
// "false" for <true/> and <false/>, the entity-decoded text between the next
// element's opening tag and the first "</" after it, and empty when there is
// no such key, the element is empty (<string/>) or is cut off.
std::string TpsValue(const std::string& text, const std::string& key, size_t start);

}  // namespace qrl
