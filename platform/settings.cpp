#include "platform/settings.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/safe_file.h"
#include "platform/folders.h"
#include "base/text.h"
#include "base/utf8.h"

namespace qrl {
namespace {

constexpr size_t kMaxRecent = 10;
constexpr size_t kMaxAiAccounts = 32;
constexpr size_t kMaxBlockFormats = 64;
// A recent path or a block-map format longer than this is no real one: it is
// passed over, so a damaged file cannot make every start and save slow.
constexpr size_t kMaxListValue = 4096;
// Only this much of the file is read; a real one is a few kilobytes.
constexpr uint64_t kMaxFileBytes = 1 << 20;

// Appends a non-empty value that is not too long while the list has room.
void AppendBounded(std::vector<std::string>& list, std::string value, size_t most) {
  if (!value.empty() && value.size() <= kMaxListValue && list.size() < most)
    list.push_back(std::move(value));
}

// A decimal whole number read the way atol reads one (leading blanks, an
// optional sign, digits; 0 when there are none), but held at the ends of the
// 64-bit range instead of overflowing.
int64_t ReadWhole(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                             text[i] == '\v' || text[i] == '\f' || text[i] == '\r'))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  constexpr int64_t kLimit = std::numeric_limits<int64_t>::max();
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int digit = text[i] - '0';
    if (value > (kLimit - digit) / 10) {
      value = kLimit;
      break;
    }
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

uint32_t ReadClamped(std::string_view text, int64_t low, int64_t high) {
  return static_cast<uint32_t>(std::clamp(ReadWhole(text), low, high));
}

// Plain bools are on only for exactly "1".
bool ReadOffByDefault(std::string_view text) { return text == "1"; }

// Bools that default to on are off only for exactly "0".
bool ReadOnByDefault(std::string_view text) { return text != "0"; }

void AppendHexByte(std::string& out, unsigned char byte) {
  static const char kDigits[] = "0123456789ABCDEF";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 15];
}

}  // namespace

std::string EscapeSettingValue(std::string_view value) {
  // Blanks at the ends would be trimmed away by the reader.
  size_t keepFrom = 0, keepTo = value.size();
  while (keepFrom < keepTo && (value[keepFrom] == ' ' || value[keepFrom] == '\t')) ++keepFrom;
  while (keepTo > keepFrom && (value[keepTo - 1] == ' ' || value[keepTo - 1] == '\t')) --keepTo;

  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size();) {
    const unsigned char c = static_cast<unsigned char>(value[i]);
    if (i < keepFrom || i >= keepTo) {
      AppendHexByte(out, c);
      ++i;
    } else if (c == '\\') {
      out += "\\\\";
      ++i;
    } else if (c == '\n') {
      out += "\\n";
      ++i;
    } else if (c == '\r') {
      out += "\\r";
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      AppendHexByte(out, c);
      ++i;
    } else if (const size_t n = ValidUtf8Length(value, i); n > 0) {
      out.append(value.substr(i, n));
      i += n;
    } else {
      AppendHexByte(out, c);  // not UTF-8: keep the byte, keep the file UTF-8
      ++i;
    }
  }
  return out;
}

std::string UnescapeSettingValue(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[i + 1];
    if (next == '\\') {
      out += '\\';
      ++i;
    } else if (next == 'n') {
      out += '\n';
      ++i;
    } else if (next == 'r') {
      out += '\r';
      ++i;
    } else if (next == 'x' && i + 3 < text.size() && HexDigit(text[i + 2]) >= 0 &&
               HexDigit(text[i + 3]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
      i += 3;
    } else {
      out += '\\';
    }
  }
  return out;
}

void Settings::Load() { LoadFrom(UserDataDir() / "settings.ini"); }

bool Settings::LoadFrom(const std::filesystem::path& file) {
  recent.clear();
  block_format.clear();
  // Appending to the accounts of an earlier read would double them.
  ai_account.clear();
  // A pipe or a device in the file's place is refused without waiting on it.
  std::string text, error;
  if (!ReadTextFile(file, text, error, kMaxFileBytes)) return false;
  Parse(text);
  return true;
}

void Settings::Parse(std::string_view text) {
  LineReader lines(text);
  for (std::string_view rawLine; lines.Next(rawLine);) {
    const std::string_view line = TrimBlanks(rawLine);

    // A section line only groups keys for people reading the file; keys count
    // in any section, so the section itself is not kept.
    if (line.size() > 2 && line.front() == '[' && line.back() == ']') continue;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string key(TrimBlanks(line.substr(0, equals)));
    const std::string value = UnescapeSettingValue(TrimBlanks(line.substr(equals + 1)));

    if (key == "theme") theme = value == "light" ? 1 : value == "dark" ? 2 : 0;
    else if (key == "grid") grid = ReadOffByDefault(value);
    else if (key == "transparency") transparency = ReadOnByDefault(value);
    else if (key == "toolicons") toolicons = ReadOffByDefault(value);
    else if (key == "colourwellbottom") colourwellbottom = ReadOffByDefault(value);
    else if (key == "toolgroupnames") toolgroupnames = ReadOffByDefault(value);
    else if (key == "tabrows") tabrows = ReadOffByDefault(value);
    else if (key == "png_transparent_index") png_transparent_index = ReadOffByDefault(value);
    else if (key == "gif_merge_colours") gif_merge_colours = ReadOffByDefault(value);
    else if (key == "splash") splash = ReadOffByDefault(value);
    else if (key == "save_layouts") save_layouts = ReadOffByDefault(value);
    else if (key == "mcp_enabled") mcp_enabled = ReadOffByDefault(value);
    else if (key == "ai_picture") ai_picture = ReadOffByDefault(value);
    else if (key == "ai_stream") ai_stream = ReadOffByDefault(value);
    else if (key == "title_bar") title_bar = ReadOnByDefault(value);
    else if (key == "freetype") freetype = ReadOnByDefault(value);
    else if (key == "update_check") update_check = ReadOnByDefault(value);
    else if (key == "depth_method") depth_method = ReadClamped(value, 0, 2);
    else if (key == "open_kind") open_kind = ReadClamped(value, 0, 4);
    else if (key == "open_colours") open_colours = ReadClamped(value, 2, 256);
    else if (key == "open_dither") open_dither = ReadClamped(value, 0, 3);
    else if (key == "map_empty") map_empty = ReadClamped(value, 0, 1);
    else if (key == "mcp_port") mcp_port = ReadClamped(value, 1024, 65535);
    else if (key == "mcp_access") mcp_access = ReadClamped(value, 1, 3);
    else if (key == "ai_access") ai_access = ReadClamped(value, 1, 3);
    // No range of its own, but a negative version must not wrap round to a
    // huge one that would stop the default layout from ever being rebuilt.
    else if (key == "layout_version") layout_version = ReadClamped(value, 0, UINT32_MAX);
    else if (key == "export_format") export_format = value;
    else if (key == "update_last_check") update_last_check = value;
    else if (key == "update_skip") update_skip = value;
    else if (key == "update_installed") update_installed = value;
    else if (key == "update_notes") update_notes = value;
    else if (key == "update_source") update_source = value;
    else if (key == "map_overlay") map_overlay = value;
    else if (key == "mcp_token") mcp_token = value;
    else if (key == "ai_default") ai_default = value;
    else if (key == "plugins_off") plugins_off = value;
    else if (key == "last_system") last_system = value;
    else if (key == "last_mode") last_mode = value;
    else if (key == "recent") AppendBounded(recent, value, kMaxRecent);
    else if (key == "ai_account") {
      if (!value.empty() && ai_account.size() < kMaxAiAccounts) ai_account.push_back(value);
    } else if (key == "block_format") AppendBounded(block_format, value, kMaxBlockFormats);
  }
}

std::string Settings::ToText() const {
  std::string out;
  const auto put = [&out](std::string_view key, std::string_view value) {
    out.append(key);
    out += '=';
    out += EscapeSettingValue(value);
    out += '\n';
  };
  const auto putBool = [&put](std::string_view key, bool value) { put(key, value ? "1" : "0"); };
  const auto putNumber = [&put](std::string_view key, uint32_t value) { put(key, std::to_string(value)); };
  const auto putIfAny = [&put](std::string_view key, const std::string& value) {
    if (!value.empty()) put(key, value);
  };

  put("theme", theme == 1 ? "light" : theme == 2 ? "dark" : "system");
  putBool("grid", grid);
  putBool("transparency", transparency);
  putBool("toolicons", toolicons);
  putBool("toolgroupnames", toolgroupnames);
  putBool("tabrows", tabrows);
  putBool("colourwellbottom", colourwellbottom);
  putBool("png_transparent_index", png_transparent_index);
  putBool("splash", splash);
  putBool("title_bar", title_bar);
  putNumber("depth_method", depth_method);
  putBool("save_layouts", save_layouts);
  put("export_format", export_format);
  putBool("gif_merge_colours", gif_merge_colours);
  putNumber("open_kind", open_kind);
  putBool("freetype", freetype);
  putNumber("open_colours", open_colours);
  putNumber("open_dither", open_dither);
  putNumber("layout_version", layout_version);
  putBool("update_check", update_check);
  put("map_overlay", map_overlay);
  putNumber("map_empty", map_empty);
  putIfAny("update_last_check", update_last_check);
  putIfAny("update_skip", update_skip);
  putIfAny("update_installed", update_installed);
  putIfAny("update_notes", update_notes);
  putIfAny("update_source", update_source);
  putBool("mcp_enabled", mcp_enabled);
  putNumber("mcp_port", mcp_port);
  putNumber("mcp_access", mcp_access);
  for (const std::string& account : ai_account) put("ai_account", account);
  put("ai_default", ai_default);
  putNumber("ai_access", ai_access);
  putBool("ai_picture", ai_picture);
  putBool("ai_stream", ai_stream);
  putIfAny("mcp_token", mcp_token);
  putIfAny("plugins_off", plugins_off);
  put("last_system", last_system);
  put("last_mode", last_mode);
  for (const std::string& path : recent) put("recent", path);
  for (const std::string& format : block_format) put("block_format", format);
  return out;
}

bool Settings::Save(std::string& error) const { return SaveTo(UserDataDir() / "settings.ini", error); }

bool Settings::SaveTo(const std::filesystem::path& file, std::string& error) const {
  // The file holds the MCP access token, so only its owner may read it.
  return WriteFileSafely(file, ToText(), error, NewFileAccess::OwnerOnly);
}

void Settings::AddRecent(const std::string& path) {
  if (path.empty() || path.size() > kMaxListValue) return;
  recent.erase(std::remove(recent.begin(), recent.end(), path), recent.end());
  recent.insert(recent.begin(), path);
  if (recent.size() > kMaxRecent) recent.resize(kMaxRecent);
}

}  // namespace qrl
