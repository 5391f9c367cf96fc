#pragma once
// Godot's text resources (.tscn scenes and .tres resources) as plain records:
// bracketed section headers with their attributes, and the key = value lines
// under them, every value kept as its raw text. Small value functions read
// the texts on demand (strings, numbers, booleans, references, packed
// arrays). The reader is lenient: only a header left open at the end of the
// text fails it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qrl {

// One bracketed section and the lines under it. Keys need not be unique; the
// look-ups take the first match.
struct GodotSection {
  std::string name;  // the word after "[", empty for lines before the first header
  std::vector<std::pair<std::string, std::string>> attributes;  // raw values, quotes still on
  std::vector<std::pair<std::string, std::string>> properties;  // trimmed raw values, may span lines

  // The value of the first header attribute named exactly `key`, or null.
  const std::string* FindAttribute(std::string_view key) const;
  // The value of the first property named exactly `key`, or null.
  const std::string* FindProperty(std::string_view key) const;
};

// One resource file.
struct GodotResource {
  std::filesystem::path path;  // the file read; relative resource paths start at its folder
  std::vector<GodotSection> sections;
  std::map<std::string, std::string> extResources;  // ext_resource id to its path text (unquoted)
  std::map<std::string, size_t> subResources;        // sub_resource id to its index in `sections`
  int64_t resourceIndex = -1;                        // the "resource" section (a .tres body), -1 none
};

// Reads the file with `read` (the whole file as bytes; false when it cannot
// be read), parses it and indexes its resources. `path` is set first. False
// when the file cannot be read or the parse fails.
using GodotTextReader = std::function<bool(const std::filesystem::path& path, std::string& text)>;
bool LoadGodotResource(const std::filesystem::path& path, GodotResource& resource, const GodotTextReader& read);
// The same from the disk.
bool LoadGodotResource(const std::filesystem::path& path, GodotResource& resource);

// Splits a text into sections (`sections` cleared first). False only for a
// header still open at the end of the text.
bool ParseGodotResourceText(std::string_view text, std::vector<GodotSection>& sections);
// Builds the id maps and the resource index of `resource` from its sections.
void IndexGodotResource(GodotResource& resource);

// Where a value that starts at `start` stops: strings are skipped, brackets
// nest, and at depth 0 a closing bracket, a line feed (and in a header a
// space or a tab) or the end of the text stops it.
size_t GodotScanValue(std::string_view text, size_t start, bool header);

// The string a value text holds: trimmed, one leading "&" dropped, the
// quotes taken off and \n, \t and \<any> undone. A text that is not quoted
// comes back trimmed.
std::string GodotUnquote(std::string_view value);
// Every number in a value text, in order ("Vector2i(16, 16)" gives 16, 16);
// the digits of names and of strings never count.
std::vector<double> GodotNumbers(std::string_view value);
// The first number rounded (halves away from zero); 0 when it is not finite
// or outside 32 bits; `fallback` for null or a text without numbers.
int32_t GodotInt(const std::string* value, int32_t fallback);
// `fallback` for null; otherwise true exactly when the trimmed text is "true".
bool GodotBool(const std::string* value, bool fallback);
// ExtResource("id") gives 'E' and id, SubResource("id") 'S' and id; false
// for anything else.
bool GodotResourceRef(std::string_view value, char& kind, std::string& id);
// The bytes of a PackedByteArray (base64 text or numbers) or of a
// PackedInt32Array (four bytes a number, least significant first);
// `bytes` cleared first. False for any other value.
bool GodotPackedBytes(std::string_view value, std::vector<uint8_t>& bytes);

}  // namespace qrl
