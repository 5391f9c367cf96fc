/*
 * Turns palette files into colour lists and back, and builds the table of built-in palettes.
 * ReadPaletteBytes checks the size, picks the format by leading text or byte count, and hands over
 * to one of four readers in `Whole` mode; called directly with `Import`, the same readers pass
 * over lines that are no colour. The text readers cut their input into trimmed lines and share the
 * small parsers at the top. When a reader fails it goes through Refuse, which empties the list, so
 * a half-read palette does not reach the caller. PaletteFileBytes goes the other way and chooses
 * by extension, not content.
 */
#include "palette/palette_file.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <optional>

#include "base/text.h"

namespace qrl {

namespace {

// Spreads the greys so that the first is 0 and the last exactly 255: four of them are 0, 85, 170
// and 255, and 256 of them give k itself. A count of 1 would divide by zero, so callers pass 2 or
// more.
std::vector<Rgb> Greys(int count) {
  std::vector<Rgb> out;
  for (int k = 0; k < count; ++k) {
    uint8_t g = uint8_t(k * 255 / (count - 1));
    out.push_back({g, g, g});
  }
  return out;
}

std::vector<PalettePreset> MakePresets() {
  const char* art = "Artists' palettes";
  const char* machines = "Machines";
  const char* generated = "Generated";
  std::vector<PalettePreset> t;
  // Words that do not parse are dropped by RgbListFromHex without an error, so a mistyped value
  // shortens the preset and shifts the colour numbers after it.
  auto hex = [&](const char* group, const char* name, const char* description, const char* colours) {
    t.push_back({group, name, description, RgbListFromHex(colours)});
  };
  hex(art, "PICO-8", "The PICO-8 fantasy console's 16 colours.",
      "000000 1D2B53 7E2553 008751 AB5236 5F574F C2C3C7 FFF1E8 FF004D FFA300 FFEC27 00E436 29ADFF 83769C FF77A8 "
      "FFCCAA");
  hex(art, "Lumenward 16", "By Lumenward.",
      "140C1C 442434 30346D 4E4A4E 854C30 346524 D04648 757161 597DCE D27D2C 8595A1 6DAA2C D2AA99 6DC2CA DAD45E "
      "DEEED6");
  hex(art, "Lumenward 32", "By Lumenward.",
      "000000 222034 45283C 663931 8F563B DF7126 D9A066 EEC39A FBF236 99E550 6ABE30 37946E 4B692F 524B24 323C39 "
      "3F3F74 306082 5B6EE1 639BFF 5FCDE4 CBDBFC FFFFFF 9BADB7 847E87 696A6A 595652 76428A AC3232 D95763 D77BBA "
      "8F974A 8A6F30");
  hex(art, "Sweetie 16", "By Corvane.",
      "1A1C2C 5D275D B13E53 EF7D57 FFCD75 A7F070 38B764 257179 29366F 3B5DC9 41A6F6 73EFF7 F4F4F4 94B0C2 566C86 "
      "333C57");
  hex(art, "Varrowen 32", "By Varrowen.",
      "BE4A2F D77643 EAD4AA E4A672 B86F50 733E39 3E2731 A22633 E43B44 F77622 FEAE34 FEE761 63C74D 3E8948 265C42 "
      "193C3E 124E89 0099DB 2CE8F5 FFFFFF C0CBDC 8B9BB4 5A6988 3A4466 262B44 181425 FF0044 68386C B55088 F6757A "
      "E8B796 C28569");
  hex(machines, "ZX Spectrum", "8 colours, normal then BRIGHT.",
      "000000 0000D7 D70000 D700D7 00D700 00D7D7 D7D700 D7D7D7 000000 0000FF FF0000 FF00FF 00FF00 00FFFF FFFF00 "
      "FFFFFF");
  hex(machines, "Commodore 64 (Tavrin)", "Tavrin's measured PAL colours, in the machine's order.",
      "000000 FFFFFF 68372B 70A4B2 6F3D86 588D43 352879 B8C76F 6F4F25 433900 9A6759 444444 6C6C6C 9AD284 6C5EB5 "
      "959595");
  {
    PalettePreset cpc{machines, "Amstrad CPC",
                      "The firmware's 27 colours in order: three levels per channel (approximate brightness).", {}};
    const uint8_t level[3] = {0x00, 0x80, 0xFF};
    // The index is 9 * green + 3 * red + blue, each a level from 0 to 2. Index 15 has green 1, red
    // 2 and blue 0, which gives (255, 128, 0).
    for (int i = 0; i < 27; ++i) cpc.colours.push_back({level[(i / 3) % 3], level[i / 9], level[i % 3]});
    t.push_back(cpc);
  }
  hex(machines, "MSX (TMS9918)", "The TMS9918 video chip's 15 colours plus transparent (shown black).",
      "000000 000000 21C842 5EDC78 5455ED 7D76FC D4524D 42EBF5 FC5554 FF7978 D4C154 E6CE80 21B03B C95BBA CCCCCC "
      "FFFFFF");
  hex(machines, "IBM CGA / EGA default", "The 16 colours of CGA text mode (and EGA's defaults), with brown.",
      "000000 0000AA 00AA00 00AAAA AA0000 AA00AA AA5500 AAAAAA 555555 5555FF 55FF55 55FFFF FF5555 FF55FF FFFF55 "
      "FFFFFF");
  hex(machines, "BBC Micro / Teletext", "The 8 colours.", "000000 FF0000 00FF00 FFFF00 0000FF FF00FF 00FFFF FFFFFF");
  hex(machines, "Game Boy (green)", "The original Game Boy screen's four greens, darkest first.",
      "0F380F 306230 8BAC0F 9BBC0F");
  hex(machines, "Amiga Workbench 1.3", "The default four colours.", "0055AA FFFFFF 000022 FF8800");
  hex(machines, "Amiga Workbench 2.0", "The default four colours.", "AAAAAA 000000 FFFFFF 6688BB");
  for (int n : {4, 16, 256})
    t.push_back({generated, "Greyscale " + std::to_string(n), "Even steps from black to white.", Greys(n)});
  {
    PalettePreset web{generated, "Web-safe (216)", "Six levels per channel: 00, 33, 66, 99, CC, FF.", {}};
    // Blue runs fastest, so the index is 36r + 6g + b: r 1, g 2, b 3 is entry 51, the colour (51,
    // 102, 153). Level 5 reaches 51 * 5 = 255.
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b) web.colours.push_back({uint8_t(51 * r), uint8_t(51 * g), uint8_t(51 * b)});
    t.push_back(web);
  }
  {
    PalettePreset rgb{generated, "RGB332 (256)", "3 bits red, 3 green, 2 blue: index = RRRGGGBB.", {}};
    // Multiplying before dividing stretches each field over the full range: 7 * 255 / 7 and 3 * 85
    // are both 255. For k = 181 (binary 10110101) red and green are 5, giving 182, and blue is 1,
    // giving 85.
    for (int k = 0; k < 256; ++k)
      rgb.colours.push_back({uint8_t((k >> 5) * 255 / 7), uint8_t(((k >> 2) & 7) * 255 / 7), uint8_t((k & 3) * 85)});
    t.push_back(rgb);
  }
  return t;
}

// Six hexadecimal digits after an optional "#" and "0x" as a colour.
bool ParseHexColour(std::string_view word, Rgb& out) {
  if (!word.empty() && word[0] == '#') word.remove_prefix(1);
  // Tested after the "#", so "#0x" followed by the digits is accepted too. A bare RRGGBB value is
  // not cut by mistake, as "x" is no hexadecimal digit.
  if (word.size() >= 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) word.remove_prefix(2);
  return SixHexDigits(word, out);
}

// The lines of a text, split at line feeds and trimmed of white space at both
// ends (carriage returns included).
std::vector<std::string_view> TrimmedLines(std::string_view text) {
  // The views own no characters, so the text must outlive them.
  std::vector<std::string_view> lines;
  LineReader reader(text);
  for (std::string_view line; reader.Next(line);) lines.push_back(TrimBlanks(line));
  return lines;
}

// A whole decimal number of at most 9 digits.
bool ParseCount(std::string_view word, int64_t& out) {
  // Nine digits reach at most 999999999, so the sum below cannot overflow, and callers may still
  // reject a large value by comparing it. Leading zeros count towards the nine. There is no sign,
  // so a result is never negative.
  if (word.empty() || word.size() > 9) return false;
  out = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  return true;
}

// Three channel values 0..255 from the first three words.
bool ParseChannels(const std::vector<std::string_view>& words, Rgb& out) {
  // Words after the third are not looked at, which lets a GIMP colour name follow the numbers.
  if (words.size() < 3) return false;
  int64_t v[3];
  for (int i = 0; i < 3; ++i)
    if (!ParseCount(words[size_t(i)], v[i]) || v[i] > 255) return false;
  out = {uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2])};
  return true;
}

// A whole decimal number, optionally signed, within 32 bits.
std::optional<int32_t> WholeNumber(std::string_view word) {
  const char* begin = word.data();
  const char* end = word.data() + word.size();
  // std::from_chars takes a leading minus but no plus, so the plus is stepped over here.
  if (begin != end && *begin == '+') ++begin;
  int32_t value = 0;
  auto [stop, ec] = std::from_chars(begin, end, value);
  // Requiring `stop` to be the end refuses words such as "12a", of which from_chars reads only the
  // front; a number beyond 32 bits comes back as an error in `ec`.
  if (ec != std::errc() || stop != end || begin == end) return std::nullopt;
  return value;
}

// Limits each channel before narrowing it: (300, -4, 12) becomes (255, 0, 12), where a bare cast
// to uint8_t would wrap 300 to 44.
Rgb Clamped(const int32_t (&v)[3]) {
  auto byte = [](int32_t c) { return uint8_t(std::clamp(c, 0, 255)); };
  return {byte(v[0]), byte(v[1]), byte(v[2])};
}

// An imported JASC line: every word a whole number, at least three of them.
std::optional<Rgb> LooseJascColour(std::string_view line) {
  const std::vector<std::string_view> words = SplitWords(line);
  if (words.size() < 3) return std::nullopt;
  int32_t v[3] = {};
  // Words past the third must be numbers as well, though their values are dropped: "10 20 30 40"
  // is a colour, "10 20 30 x" is not.
  for (size_t i = 0; i < words.size(); ++i) {
    std::optional<int32_t> n = WholeNumber(words[i]);
    if (!n) return std::nullopt;
    if (i < 3) v[i] = *n;
  }
  return Clamped(v);
}

// An imported GIMP line: three whole numbers read in turn, as a text stream
// would: white space before each, and whatever follows the third (a colour
// name) ignored.
std::optional<Rgb> LooseGimpColour(std::string_view line) {
  int32_t v[3] = {};
  const char* at = line.data();
  const char* end = line.data() + line.size();
  // Each number starts where the one before stopped, so a sign can separate two of them without
  // white space: "12-3 4" reads as 12, -3 and 4, clamped to (12, 0, 4).
  for (int32_t& number : v) {
    while (at != end && IsBlank(*at)) ++at;
    if (at != end && *at == '+') ++at;
    auto [stop, ec] = std::from_chars(at, end, number);
    // No conversion happens at the end of the line or at a letter, so a line with fewer than three
    // numbers is no colour.
    if (ec != std::errc() || stop == at) return std::nullopt;
    at = stop;
  }
  return Clamped(v);
}

// For a count that the file states itself; AddColour cannot give the total, because it stops at
// the first colour too many.
std::string TooMany(size_t count) {
  return "The palette file holds " + std::to_string(count) +
         " colours, but a palette holds at most 4096 (256 colours and 3840 bank colours).";
}

// Returns false every time, so that a reader can clear the colours, set the message and leave in
// one statement.
bool Refuse(std::vector<Rgb>& colours, std::string& error, std::string message) {
  colours.clear();
  error = std::move(message);
  return false;
}

// Adds one colour, or refuses the file when it would hold too many.
bool AddColour(Rgb colour, PaletteReading how, std::vector<Rgb>& colours, std::string& error) {
  // The size is tested before the colour is added, so exactly 256 colours pass and the 257th
  // refuses the file.
  if (how == PaletteReading::Import && colours.size() >= 256)
    return Refuse(colours, error, "That palette has more than 256 colours.");
  if (how == PaletteReading::Whole && colours.size() >= kMaxPaletteFileColours)
    return Refuse(colours, error,
                  "The palette file holds more than 4096 colours, but a palette holds at most 4096 (256 colours "
                  "and 3840 bank colours).");
  colours.push_back(colour);
  return true;
}

// Has to come before any look at line[0] in the readers, because it is what catches the empty
// line.
bool Skipped(std::string_view line) { return line.empty() || line[0] == ';'; }

}  // namespace

const std::vector<PalettePreset>& PalettePresets() {
  static const std::vector<PalettePreset> table = MakePresets();
  return table;
}

std::vector<Rgb> RgbListFromHex(std::string_view text) {
  std::vector<Rgb> out;
  for (std::string_view word : SplitWords(text)) {
    Rgb c;
    if (ParseHexColour(word, c)) out.push_back(c);
  }
  return out;
}

const std::vector<std::pair<std::string, std::string>>& PaletteFileFilters() {
  static const std::vector<std::pair<std::string, std::string>> filters = {
      {"Palette files (*.pal, *.gpl, *.hex, *.act, *.png)", "*.pal;*.gpl;*.hex;*.txt;*.act;*.png"},
      {"All files", "*.*"}};
  return filters;
}

std::string PaletteFileBytes(const std::vector<Rgb>& colours, const std::string& name,
                             const std::filesystem::path& path) {
  if (colours.empty()) return {};
  std::string ext = LowerExtension(path);
  std::string out;
  char line[96];
  if (ext == ".act") {
    // The zero fill leaves the triplets after the last colour black. 256 triplets take bytes 0 to
    // 767, and the count follows at 768.
    out.assign(772, '\0');
    // This format has room for 256 colours, so bank colours are left out here, while the text
    // formats below write the whole list.
    size_t n = std::min<size_t>(colours.size(), 256);
    for (size_t i = 0; i < n; ++i) {
      out[i * 3] = char(colours[i].r);
      out[i * 3 + 1] = char(colours[i].g);
      out[i * 3 + 2] = char(colours[i].b);
    }
    // High byte first, as ReadAdobeColourTable reads it: 256 colours are stored as 1, 0 and 16
    // colours as 0, 16.
    out[768] = char(n >> 8);
    out[769] = char(n & 0xFF);
    out[770] = char(0xFF);
    out[771] = char(0xFF);
  } else if (ext == ".gpl") {
    out = "GIMP Palette\nName: " + (name.empty() ? std::string("Quorel") : name) + "\nColumns: 16\n#\n";
    for (size_t i = 0; i < colours.size(); ++i) {
      // The longest line, with a 20-digit index, is 40 characters, well within the buffer.
      std::snprintf(line, sizeof line, "%3d %3d %3d\tColour %zu\n", colours[i].r, colours[i].g, colours[i].b, i);
      out += line;
    }
  } else if (ext == ".hex" || ext == ".txt") {
    for (const Rgb& c : colours) {
      std::snprintf(line, sizeof line, "%02x%02x%02x\n", c.r, c.g, c.b);
      out += line;
    }
  } else {
    // The count stands on the third line, where ReadJascPalette looks for it in `Whole` mode.
    out = "JASC-PAL\r\n0100\r\n" + std::to_string(colours.size()) + "\r\n";
    for (const Rgb& c : colours) {
      std::snprintf(line, sizeof line, "%d %d %d\r\n", c.r, c.g, c.b);
      out += line;
    }
  }
  return out;
}

bool ReadJascPalette(std::string_view text, PaletteReading how, std::vector<Rgb>& colours, std::string& error) {
  colours.clear();
  const std::vector<std::string_view> lines = TrimmedLines(text);
  if (how == PaletteReading::Import) {
    // The header, version and count lines are passed over whatever they hold.
    for (size_t i = 3; i < lines.size(); ++i) {
      if (Skipped(lines[i]) || lines[i][0] == '#') continue;
      // A line that does not parse is passed over; only a colour beyond the 256th ends the import
      // with an error.
      if (std::optional<Rgb> c = LooseJascColour(lines[i]))
        if (!AddColour(*c, how, colours, error)) return false;
    }
    return true;
  }
  int64_t count = 0;
  // A text of fewer than three lines gives no words here and so meets the same refusal as a count
  // that is no number.
  std::vector<std::string_view> countWords = lines.size() > 2 ? SplitWords(lines[2]) : std::vector<std::string_view>{};
  if (countWords.size() != 1 || !ParseCount(countWords[0], count))
    return Refuse(colours, error, "The palette file is damaged: its colour count is missing or not a number.");
  if (count == 0) return Refuse(colours, error, "The palette file holds no colours.");
  // Must stay ahead of the reserve below: ParseCount lets through values up to 999999999, and
  // memory for that many colours would be asked for on the word of the file alone.
  if (size_t(count) > kMaxPaletteFileColours) return Refuse(colours, error, TooMany(size_t(count)));
  // Three lines come before the colours, so a count of 16 needs at least 19 lines. With this
  // checked, the index in the loop stays in range; lines after the last counted colour are not
  // read.
  if (lines.size() < size_t(count) + 3)
    return Refuse(colours, error,
                  "The palette file is damaged: it names " + std::to_string(count) + " colours but holds fewer.");
  colours.reserve(size_t(count));
  for (int64_t i = 0; i < count; ++i) {
    Rgb c;
    if (!ParseChannels(SplitWords(lines[size_t(i) + 3]), c))
      return Refuse(colours, error,
                    "The palette file is damaged: colour " + std::to_string(i) +
                        " is not three numbers from 0 to 255.");
    // Added without AddColour, since the count has already been held to the limit.
    colours.push_back(c);
  }
  return true;
}

// The name is written as soon as its line is met, so it can be set even if a later line refuses
// the file, and the last of several "Name:" lines wins. Without such a line it keeps the caller's
// value; ReadPaletteBytes clears it beforehand.
bool ReadGimpPalette(std::string_view text, PaletteReading how, std::vector<Rgb>& colours, std::string& name,
                     std::string& error) {
  colours.clear();
  const std::vector<std::string_view> lines = TrimmedLines(text);
  // Starts at the second line: the first is taken as the header and not checked here, in either
  // mode.
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (Skipped(line) || line[0] == '#' || StartsWith(line, "Columns:")) continue;
    if (StartsWith(line, "Name:")) {
      std::string_view n = line.substr(5);
      while (!n.empty() && IsBlank(n.front())) n.remove_prefix(1);
      name = std::string(n);
      continue;
    }
    std::optional<Rgb> c;
    if (how == PaletteReading::Import) {
      // The assignment inside the test fills `c`; reaching AddColour therefore means that it holds
      // a colour.
      if (StartsWith(line, "GIMP") || !(c = LooseGimpColour(line))) continue;
    } else {
      Rgb whole;
      if (!ParseChannels(SplitWords(line), whole))
        return Refuse(colours, error,
                      "The palette file is damaged: line " + std::to_string(i + 1) +
                          " is not a colour (three numbers from 0 to 255).");
      c = whole;
    }
    if (!AddColour(*c, how, colours, error)) return false;
  }
  // Only `Whole` treats an empty result as an error; an import may succeed with no colours.
  if (how == PaletteReading::Whole && colours.empty())
    return Refuse(colours, error, "The palette file holds no colours.");
  return true;
}

bool ReadHexPalette(std::string_view text, PaletteReading how, std::vector<Rgb>& colours, std::string& error) {
  colours.clear();
  for (std::string_view line : TrimmedLines(text)) {
    if (Skipped(line)) continue;
    Rgb c;
    if (how == PaletteReading::Import) {
      // Only a "#" is taken off in this mode, so a value written with "0x" is passed over instead
      // of read.
      if (line[0] == '#') line.remove_prefix(1);
      if (!SixHexDigits(line, c)) continue;
    } else {
      if (StartsWith(line, "//")) continue;
      std::vector<std::string_view> words = SplitWords(line);
      // The message speaks of all formats because ReadPaletteBytes sends anything it does not
      // recognise here, so the first odd line usually means another kind of file.
      if (words.size() != 1 || !ParseHexColour(words[0], c))
        return Refuse(colours, error,
                      "This is not a palette file the program knows (JASC, GIMP, a hex list or an Adobe colour "
                      "table).");
    }
    if (!AddColour(c, how, colours, error)) return false;
  }
  if (how == PaletteReading::Whole && colours.empty())
    return Refuse(colours, error, "The palette file holds no colours.");
  return true;
}

bool ReadAdobeColourTable(std::string_view bytes, PaletteReading how, std::vector<Rgb>& colours,
                          std::string& error, std::string* note) {
  colours.clear();
  if (note) note->clear();
  // From here on 768 bytes are certain, and with the count held to 256 the last index read is 255
  // * 3 + 2 = 767.
  if (bytes.size() < 768) return Refuse(colours, error, "An .act file holds 768 bytes of colours.");
  size_t count = 256;
  // Each byte goes through uint8_t first, as a plain char may be signed and a value above 127
  // would widen to a negative number. Bytes 1, 0 make 256.
  if (bytes.size() == 772) {
    // Only a table of exactly 772 bytes has a count: in a longer file bytes
    // 768 and 769 are the 257th colour.
    count = size_t(uint8_t(bytes[768])) << 8 | uint8_t(bytes[769]);
    if (how == PaletteReading::Import) {
      // A stated count of 0 becomes 1 and 300 becomes 256, so an import of such a table yields at
      // least one colour.
      count = count == 0 ? 1 : std::min<size_t>(count, 256);
    } else if (count == 0) {
      return Refuse(colours, error, "The palette file holds no colours.");
    } else if (count > 256) {
      return Refuse(colours, error,
                    "The colour table is damaged: it names " + std::to_string(count) +
                        " colours, but it holds at most 256.");
    }
  } else if (bytes.size() / 3 > 256) {
    if (note)
      *note = "The colour table holds " + std::to_string(bytes.size() / 3) +
              " colours; only the first 256 were kept.";
  }
  for (size_t i = 0; i < count; ++i)
    colours.push_back({uint8_t(bytes[i * 3]), uint8_t(bytes[i * 3 + 1]), uint8_t(bytes[i * 3 + 2])});
  return true;
}

// `error` is written only on failure; after a success it still holds whatever the caller had in
// it.
bool ReadPaletteBytes(std::string_view bytes, std::vector<Rgb>& colours, std::string& name, std::string& error) {
  colours.clear();
  name.clear();
  if (bytes.size() > kMaxPaletteFileBytes) {
    error = "The file is too big to be a palette (more than 4 MiB).";
    return false;
  }
  if (bytes.empty()) {
    error = "The palette file is empty.";
    return false;
  }
  const PaletteReading how = PaletteReading::Whole;
  // The two signatures are tried before the byte count, so a JASC or GIMP text that happens to be
  // 768 bytes long is still read as text. A colour table has no signature and is known by its size
  // alone.
  if (StartsWith(bytes, "JASC-PAL")) return ReadJascPalette(bytes, how, colours, error);
  if (StartsWith(bytes, "GIMP Palette")) return ReadGimpPalette(bytes, how, colours, name, error);
  // No note is asked for, because neither of these two sizes can produce one.
  if (bytes.size() == 768 || bytes.size() == 772) return ReadAdobeColourTable(bytes, how, colours, error);
  return ReadHexPalette(bytes, how, colours, error);
}

}  // namespace qrl
