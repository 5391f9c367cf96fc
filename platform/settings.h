#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qrl {

// The user's preferences and small remembered choices, kept in "settings.ini"
// in the user-data folder as UTF-8 lines of key=value. Read once at start and
// written whole whenever a value changes and at exit. Members are named as
// their keys in the file.
struct Settings {
  int32_t theme = 0;  // 0 follow the desktop, 1 light, 2 dark
  bool grid = true;
  bool transparency = true;  // see-through pixels drawn as a checkerboard
  bool toolicons = false;
  bool colourwellbottom = false;
  bool toolgroupnames = false;
  bool tabrows = false;
  bool png_transparent_index = true;
  bool splash = true;
  bool title_bar = true;
  bool freetype = true;
  uint32_t open_colours = 256;  // 2 to 256
  uint32_t open_dither = 2;     // 0 to 3
  uint32_t depth_method = 1;    // 0 to 2
  bool save_layouts = false;
  std::string export_format;
  bool gif_merge_colours = false;  // GIF exports join equal colours (their numbers change)
  uint32_t open_kind = 0;       // 0 to 4
  uint32_t layout_version = 0;
  bool update_check = true;
  std::string update_last_check, update_skip, update_installed, update_notes;
  // The web folder updates come from (http:// or https://); empty: no checks.
  std::string update_source;
  bool mcp_enabled = false;
  uint32_t mcp_port = 8655;     // 1024 to 65535
  uint32_t mcp_access = 2;      // 1 to 3
  std::string mcp_token;
  std::vector<std::string> ai_account;  // at most 32 read
  std::string ai_default;
  uint32_t ai_access = 2;       // 1 to 3
  bool ai_picture = false;
  bool ai_stream = true;
  std::string plugins_off;
  uint32_t map_empty = 0;       // 0 or 1
  std::string map_overlay;
  std::string last_system, last_mode;
  std::vector<std::string> recent;        // at most 10, newest first
  std::vector<std::string> block_format;  // at most 64 read
  // Entries of recent and block_format longer than 4096 bytes are passed over
  // when read (and AddRecent takes no such path).

  // Reads "settings.ini" from the user-data folder. A missing or unreadable
  // file, or something other than a file (a pipe, a device), leaves the values
  // as they are; nothing is reported. Only the first megabyte is read.
  void Load();

  // Reads the given file as Load does. Returns false when it cannot be opened
  // (the lists recent, block_format and ai_account are emptied even then).
  bool LoadFrom(const std::filesystem::path& file);

  // Reads settings from the text of a settings file: unknown keys, section
  // lines and lines without "=" are skipped, keys count in any section, a later
  // line for a key replaces the earlier value (lists append), values out of
  // range are brought into range. Does not empty the lists first.
  void Parse(std::string_view text);

  // The whole record as the text of a settings file, one key=value line each
  // (line feeds), no section line. Only known keys are written, so unknown ones
  // read from an older file are dropped.
  std::string ToText() const;

  // Writes the whole record to "settings.ini" in the user-data folder through
  // the safe writer, readable by its owner only (a link is followed to the
  // file it names). Returns false with a sentence
  // for the user in error when it could not be written; the values stay in
  // memory either way.
  bool Save(std::string& error) const;

  // Writes the record to the given file as Save does.
  bool SaveTo(const std::filesystem::path& file, std::string& error) const;

  // Puts the path at the front of recent, taking out other entries equal to it
  // and keeping at most 10. An empty or over-long path changes nothing. The
  // caller saves.
  void AddRecent(const std::string& path);
};

// A value as it is written into the file: a backslash becomes "\\", a line
// feed "\n", a carriage return "\r", other control bytes, bytes that are not
// well-formed UTF-8, and blanks or tabs at either end "\xHH". So no value can
// start another line or key, and trimming on reading keeps the value whole.
std::string EscapeSettingValue(std::string_view value);

// Undoes EscapeSettingValue. A backslash that starts none of those forms is
// kept as it stands, so values written by hand keep their backslashes.
std::string UnescapeSettingValue(std::string_view text);

}  // namespace qrl
