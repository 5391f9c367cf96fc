/*
 * Turns a machine profile into text and back, and moves that text to and from files in a folder.
 * Reading goes line by line: the header comes first, then each key and value fills a local profile
 * in file order, with mode settings landing in the mode started last. Only a profile that also
 * passes validation as a whole is handed to the caller. The parsing helpers report by message, and
 * an empty string means success. Saving runs the same path backwards and then forwards again, so
 * the reader decides what can be saved.
 */
#include "machines/system_profile_file.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <system_error>

#include "base/text.h"
#include "platform/safe_file.h"

namespace qrl {

namespace {

// The empty choice is valid and stands for none; the writer then leaves the exports line out.
// Matching is exact, so "C64" is not known.
bool ExportsChoiceKnown(const std::string& exports) {
  return exports.empty() || exports == "spectrum" || exports == "next" || exports == "c64" || exports == "atari";
}

// The word counts only if parsing reaches its last character. "3x" stops at the x and "1.5" at the
// dot, while 2147483648 gives a range error, so all three return nothing. from_chars skips no
// white space, so callers split the text into words first.
std::optional<int32_t> ParseInt(std::string_view word) {
  int32_t value = 0;
  const char* begin = word.data();
  if (!word.empty() && word[0] == '+') ++begin;  // a leading plus reads as the number
  auto [end, ec] = std::from_chars(begin, word.data() + word.size(), value);
  if (ec != std::errc() || end != word.data() + word.size() || begin == end) return std::nullopt;
  return value;
}

std::string HexColour(Rgb c) {
  // Room for "#", six digits and the closing zero, which is exactly eight for channels of one
  // byte.
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
  return text;
}

constexpr const char* kColoursMessage =
    "colours must be \"table\", \"bits N\", \"rgb R G B\" or \"hsv H S V top\".";
constexpr const char* kHsvMessage =
    "colours = hsv HUES SATURATIONS BRIGHTNESSES TOPSATURATION (e.g. hsv 16 2 8 0.6).";
constexpr const char* kColourMessage = "a colour is written #RRGGBB, e.g. #FF8800.";
constexpr const char* kCellsMessage =
    "cells = width height colours [shared N] [group N] [free N] [halves 0/1].";

// One "colours = ..." value. Returns a message on failure, empty on success.
std::string ReadColourModel(std::string_view value, SystemProfile& s) {
  // Choosing the table model leaves the colours alone, so "colour" lines may stand before or after
  // this one. A table still empty at the end is refused by the validation.
  if (value == "table") {
    s.model = ColourModel::Table;
    return {};
  }
  if (StartsWith(value, "bits")) {
    // "bits" with nothing after it leaves an empty text, which parses to an empty list and fails
    // the size test. The tests run in this order so that the first element is read only when there
    // is one.
    auto n = ParseInts(value.substr(4));
    if (!n || n->size() != 1 || !kGunBitsRange.Holds((*n)[0])) return "colours = bits N, with N from 1 to 8.";
    s.model = ColourModel::Bits;
    s.bits = (*n)[0];
    return {};
  }
  if (StartsWith(value, "rgb")) {
    auto n = ParseInts(value.substr(3));
    if (!n || n->size() != 3 || std::any_of(n->begin(), n->end(), [](int32_t v) { return !kGunBitsRange.Holds(v); }))
      return "colours = rgb R G B: bits for each gun, 1 to 8.";
    s.model = ColourModel::Bits;
    s.redBits = (*n)[0];
    s.greenBits = (*n)[1];
    s.blueBits = (*n)[2];
    // The single figure follows the widest gun, so "rgb 3 3 2" gives 3. Validation checks this
    // field as well as the guns, so it has to hold a value in range here too.
    s.bits = std::max({s.redBits, s.greenBits, s.blueBits});
    return {};
  }
  if (StartsWith(value, "hsv")) {
    // Read in turn as a text stream reads them: white space before each,
    // anything after the fourth ignored.
    std::string_view rest = value.substr(3);
    const char* at = rest.data();
    const char* end = rest.data() + rest.size();
    auto skipBlanks = [&] {
      while (at != end && IsBlank(*at)) ++at;
      // from_chars takes a minus sign but refuses a plus, so the plus is stepped over here.
      if (at != end && *at == '+') ++at;
    };
    std::optional<int32_t> levels[3];
    for (auto& level : levels) {
      skipBlanks();
      int32_t n = 0;
      auto [stop, ec] = std::from_chars(at, end, n);
      if (ec != std::errc() || stop == at) return kHsvMessage;
      level = n;
      // The next read goes on from where this number stopped. With "12x 3 4 0.25" the first level
      // is 12, the next attempt starts at the x, and the line is refused.
      at = stop;
    }
    skipBlanks();
    double top = -1;
    auto [stop, ec] = std::from_chars(at, end, top);
    if (ec != std::errc() || stop == at) return kHsvMessage;
    // The saturation test is written as a negated "inside" so that NaN, which from_chars can
    // produce from the word "nan", is refused too. Two "outside" comparisons would both be false
    // for it.
    if (!kHueRange.Holds(*levels[0]) || !kSaturationRange.Holds(*levels[1]) ||
        !kBrightnessRange.Holds(*levels[2]) || !(top >= 0.0 && top <= 1.0))
      return kHsvMessage;
    // The profile is changed only once all four values have passed, so a refused line leaves no
    // half-set model.
    s.model = ColourModel::Hsv;
    s.hues = *levels[0];
    s.saturations = *levels[1];
    s.brightnesses = *levels[2];
    s.topSaturation = float(top);
    return {};
  }
  return kColoursMessage;
}

// Three numbers in fixed places, then word and number pairs in free order; a word given twice
// keeps its last number. Ranges are left to ValidateSystemProfile, which can compare the cells
// with the mode's size wherever the "size" line stands. The mode is written only after the whole
// value has parsed.
std::string ReadCells(std::string_view value, ScreenMode& mode) {
  std::vector<std::string_view> words = SplitWords(value);
  if (words.size() < 3) return kCellsMessage;
  std::optional<int32_t> size[3];
  for (int i = 0; i < 3; ++i) size[i] = ParseInt(words[i]);
  if (!size[0] || !size[1] || !size[2]) return kCellsMessage;
  // Settings left out get these values even when an earlier "cells" line set them. "8 8 2 free 3"
  // gives shared -1, group 0, free 3 and no halves.
  int32_t shared = -1, group = 0, free = -1;
  bool halves = false;
  for (size_t i = 3; i < words.size(); i += 2) {
    const std::string word(words[i]);
    // The number is looked up before the word is recognised, so an unknown word at the end is
    // reported as needing a number. The bounds test keeps an odd word out from reading past the
    // list.
    std::optional<int32_t> number = i + 1 < words.size() ? ParseInt(words[i + 1]) : std::nullopt;
    if (!number) return "cells: \"" + word + "\" needs a number after it.";
    if (word == "shared") shared = *number;
    else if (word == "group") group = *number;
    else if (word == "free") free = *number;
    else if (word == "halves") halves = *number != 0;
    else return "cells: unknown setting \"" + word + "\".";
  }
  mode.cellWidth = *size[0];
  mode.cellHeight = *size[1];
  mode.cellColours = *size[2];
  mode.sharedColour = shared;
  mode.groupSize = group;
  mode.freeColour = free;
  mode.halves = halves;
  return {};
}

// One "key = value" line after the header. Returns a message on failure.
std::string ReadSetting(std::string_view key, std::string_view value, SystemProfile& s) {
  // This pointer is good only until the list of modes grows, so it is taken anew for each line and
  // the "mode" branch doesn't use it after adding one.
  ScreenMode* mode = s.modes.empty() ? nullptr : &s.modes.back();
  // A repeated group or name replaces the earlier one, while "colour", "modecolour", "export" and
  // "mode" lines add to their lists.
  if (key == "group") s.group = value;
  else if (key == "name") s.name = value;
  else if (key == "colours") return ReadColourModel(value, s);
  else if (key == "colour" || key == "modecolour") {
    const bool ofMode = key == "modecolour";
    if (ofMode && !mode)
      return "\"modecolour\" belongs to a screen mode: start the mode with \"mode = name\" first.";
    std::optional<Rgb> colour = ParseHexColour(value);
    if (!colour) return kColourMessage;
    // Dereferencing the mode is sound here because "modecolour" without a mode has already
    // returned. A plain "colour" goes to the system's table even after a mode has started.
    std::vector<Rgb>& list = ofMode ? mode->colours : s.table;
    // The count is tested before adding, so the 256th colour is taken and the 257th refused. This
    // bounds the list while reading, before validation runs.
    if (list.size() >= kMaxTableColours)
      return ofMode ? "a mode's colour table can have at most 256 colours."
                    : "a colour table can have at most 256 colours.";
    list.push_back(*colour);
  } else if (key == "exports") {
    if (value != "" && value != "spectrum" && value != "next" && value != "c64" && value != "atari")
      return "exports must be spectrum, next or c64.";
    s.exports = value;
  } else if (key == "export") {
    if (value.empty()) return "export = the name of a format, as the Export window shows it.";
    s.exportFormats.emplace_back(value);
  } else if (key == "mode") {
    if (s.modes.size() >= kMaxScreenModes) return "a system can have at most 256 screen modes.";
    // A new mode starts from the defaults of ScreenMode, and settings missing from the file keep
    // them. An empty name gets through here and is refused by the validation.
    ScreenMode fresh;
    fresh.name = value;
    s.modes.push_back(std::move(fresh));
  } else if (key == "size" || key == "pixel" || key == "maxcolours" || key == "cells") {
    if (!mode)
      return "\"" + std::string(key) +
             "\" belongs to a screen mode: start the mode with \"mode = name\" first.";
    if (key == "cells") return ReadCells(value, *mode);
    // An empty value gives an empty list, not a failure, so "size =" gets the message about the
    // count and "size = 3 x" gets "expected numbers.".
    auto n = ParseInts(value);
    if (!n) return "expected numbers.";
    if (key == "size") {
      if (n->size() != 2) return "size = width height.";
      mode->width = (*n)[0];
      mode->height = (*n)[1];
    } else if (key == "pixel") {
      if (n->size() != 2) return "pixel = width height (e.g. 2 1 for wide pixels).";
      mode->pixelWidth = (*n)[0];
      mode->pixelHeight = (*n)[1];
    } else {
      if (n->size() != 1) return "maxcolours = N.";
      // Only the count of numbers is checked on the line. "maxcolours = 1" is stored here and
      // refused later, by a validation message without a line number.
      mode->maxColours = (*n)[0];
    }
  } else {
    return "unknown setting \"" + std::string(key) + "\".";
  }
  return {};
}

}  // namespace

std::optional<Rgb> ParseHexColour(std::string_view text) {
  std::string_view v = TrimBlanks(text);
  // One "#" at most is dropped; in "##FF8800" the second one stays and is refused as a digit.
  if (!v.empty() && v[0] == '#') v.remove_prefix(1);
  Rgb c;
  if (!SixHexDigits(v, c)) return std::nullopt;
  return c;
}

std::optional<std::vector<int32_t>> ParseInts(std::string_view text) {
  std::vector<int32_t> out;
  for (std::string_view word : SplitWords(text)) {
    std::optional<int32_t> v = ParseInt(word);
    // One bad word discards the numbers already collected, so callers never see part of a list.
    if (!v) return std::nullopt;
    out.push_back(*v);
  }
  return out;
}

// The order of the lines matters to the reader: the header first, and each mode's name before its
// settings, since those attach to the latest mode. Values are written as they are;
// SaveSystemProfile does the checking around this call.
std::string WriteSystemProfile(const SystemProfile& s) {
  std::string out = "# Quorel system profile. Open it in Quorel: File > Systems, then Import.\n";
  out += "qrlsystem 1\n";
  out += "group = " + s.group + "\n";
  out += "name = " + s.name + "\n";
  // Wide enough for the longest line formatted into it: the cells line has 31 fixed characters and
  // six numbers of at most 11, so 97 before the closing zero.
  char line[160];
  switch (s.model) {
    case ColourModel::Hsv:
      // The saturation keeps three decimals: 0.25 is written as 0.250, and 0.12345 comes back as
      // 0.123.
      std::snprintf(line, sizeof line, "colours = hsv %d %d %d %.3f\n", s.hues, s.saturations,
                    s.brightnesses, double(s.topSaturation));
      out += line;
      break;
    case ColourModel::Table:
      out += "colours = table\n";
      for (Rgb c : s.table) out += "colour = " + HexColour(c) + "\n";
      break;
    default:
      // One gun above zero is enough for the "rgb" form. With none set, the single figure is
      // written as "bits".
      if (s.redBits > 0 || s.greenBits > 0 || s.blueBits > 0)
        out += "colours = rgb " + std::to_string(s.RedBits()) + " " + std::to_string(s.GreenBits()) +
               " " + std::to_string(s.BlueBits()) + "\n";
      else
        out += "colours = bits " + std::to_string(s.bits) + "\n";
  }
  if (!s.exports.empty()) out += "exports = " + s.exports + "\n";
  for (const std::string& format : s.exportFormats) out += "export = " + format + "\n";
  for (const ScreenMode& m : s.modes) {
    out += "\nmode = " + m.name + "\n";
    out += "size = " + std::to_string(m.width) + " " + std::to_string(m.height) + "\n";
    out += "pixel = " + std::to_string(m.pixelWidth) + " " + std::to_string(m.pixelHeight) + "\n";
    out += "maxcolours = " + std::to_string(m.maxColours) + "\n";
    // The same condition guards the cell checks in ValidateSystemProfile, so a mode without cells
    // writes none of the cell values that went unchecked. Keep the two conditions alike.
    if (m.cellWidth > 0 && m.cellHeight > 0) {
      std::snprintf(line, sizeof line, "cells = %d %d %d shared %d group %d free %d", m.cellWidth,
                    m.cellHeight, m.cellColours, m.sharedColour, m.groupSize, m.freeColour);
      out += line;
      // "halves" is written only when set, because ReadCells takes a missing one as off.
      out += m.halves ? " halves 1\n" : "\n";
    }
    for (Rgb c : m.colours) out += "modecolour = " + HexColour(c) + "\n";
  }
  return out;
}

// Everything is read into a local profile, which replaces the caller's only after the last check.
// The first problem ends the reading.
bool ReadSystemProfile(std::string_view text, SystemProfile& system, std::string& error) {
  SystemProfile s;
  bool header = false;
  LineReader lines(text);
  for (std::string_view raw; lines.Next(raw);) {
    const size_t lineNumber = lines.Number();
    const std::string line(TrimBlanks(raw));
    // Only a "#" at the start of a line makes a comment; later in the line it belongs to the
    // value, as in "colour = #FF8800". Skipped lines still count in the line numbers.
    if (line.empty() || line[0] == '#') continue;

    std::string message;
    if (!header) {
      if (!StartsWith(line, "qrlsystem")) {
        message = "this isn't a Quorel system file (it should start with \"qrlsystem 1\").";
      } else {
        // The nine characters of "qrlsystem" are cut off and exactly one number must remain. Only
        // versions above 1 are refused, so 0 reads as well.
        auto version = ParseInts(std::string_view(line).substr(9));
        if (!version || version->size() != 1) message = "expected \"qrlsystem 1\".";
        else if ((*version)[0] > 1) message = "this system file was made by a newer version of Quorel.";
        else header = true;
      }
    } else {
      // The line splits at its first "=", so "name = A=B" gives the name "A=B".
      size_t equals = line.find('=');
      if (equals == std::string::npos) {
        message = "expected \"setting = value\".";
      } else {
        const std::string key(TrimBlanks(std::string_view(line).substr(0, equals)));
        const std::string value(TrimBlanks(std::string_view(line).substr(equals + 1)));
        message = ReadSetting(key, value, s);
      }
    }
    if (!message.empty()) {
      error = "Line " + std::to_string(lineNumber) + ": " + message;
      return false;
    }
  }
  // Reached without a header only when the text had nothing but blank lines and comments, since
  // the first other line either sets it or returns an error.
  if (!header) {
    error = "The file is empty.";
    return false;
  }
  // Missing names, modes or colours can only be known after the last line, so these messages carry
  // no line number.
  std::string problem = ValidateSystemProfile(s);
  if (!problem.empty()) {
    error = problem;
    return false;
  }
  system = std::move(s);
  return true;
}

// The checks run in a fixed order and the first failure is the answer, so a profile with several
// problems shows one at a time. Only the chosen colour model's own settings are checked, as only
// those are written.
std::string ValidateSystemProfile(const SystemProfile& s) {
  if (TrimBlanks(s.name).empty()) return "The system needs a name.";
  switch (s.model) {
    case ColourModel::Table:
      if (s.table.empty()) return "A fixed colour table needs at least one colour.";
      if (s.table.size() > kMaxTableColours) return "A colour table can have at most 256 colours.";
      break;
    case ColourModel::Hsv:
      if (!kHueRange.Holds(s.hues)) return "Hues must be from 1 to 360.";
      if (!kSaturationRange.Holds(s.saturations)) return "Saturation levels must be from 1 to 64.";
      if (!kBrightnessRange.Holds(s.brightnesses)) return "Brightness levels must be from 2 to 64.";
      // The negated form also refuses NaN.
      if (!(s.topSaturation >= 0.0f && s.topSaturation <= 1.0f)) return "The top saturation must be from 0 to 100%.";
      break;
    default:
      // The guns are tested only against the upper limit, because zero or less means that the gun
      // isn't set.
      if (!kGunBitsRange.Holds(s.bits) || s.redBits > kGunBitsRange.high || s.greenBits > kGunBitsRange.high ||
          s.blueBits > kGunBitsRange.high)
        return "Each gun has from 1 to 8 bits.";
      break;
  }
  if (s.model != ColourModel::Table && s.table.size() > kMaxTableColours)
    return "A colour table can have at most 256 colours.";
  if (ExportsChoiceKnown(s.exports) == false) return "Native exports must be spectrum, next, c64 or atari, or none.";
  // The reader trims values, so a format name of blanks would come back as "export =" and be
  // refused there.
  for (const std::string& format : s.exportFormats)
    if (TrimBlanks(format).empty()) return "An export format needs a name.";
  if (s.modes.empty()) return "The system needs at least one screen mode.";
  if (s.modes.size() > kMaxScreenModes) return "A system can have at most 256 screen modes.";
  for (const ScreenMode& m : s.modes) {
    if (TrimBlanks(m.name).empty()) return "Every screen mode needs a name.";
    const std::string prefix = "Screen mode \"" + m.name + "\": ";
    if (m.width < 1 || m.width > 4096 || m.height < 1 || m.height > 4096)
      return prefix + "the size must be from 1 to 4096 pixels.";
    if (m.pixelWidth < 1 || m.pixelWidth > 8 || m.pixelHeight < 1 || m.pixelHeight > 8)
      return prefix + "the pixel shape must use numbers from 1 to 8.";
    if (m.maxColours < 2 || m.maxColours > 256)
      return prefix + "colours on screen must be from 2 to 256.";
    if (m.colours.size() > kMaxTableColours) return prefix + "its own colour table can have at most 256 colours.";
    if (m.cellWidth > 0 && m.cellHeight > 0) {
      // Cells as large as the screen are allowed; only larger ones are refused.
      if (m.cellWidth > m.width || m.cellHeight > m.height)
        return prefix + "the colour cells are bigger than the screen.";
      if (m.cellColours < 1 || m.cellColours > 16)
        return prefix + "colours per cell must be from 1 to 16.";
      if (m.groupSize < 0 || m.groupSize > 256)
        return prefix + "the colour group size must be from 0 to 256.";
    }
  }
  return {};
}

bool SaveSystemProfile(const SystemProfile& system, const std::filesystem::path& path,
                       std::string& error) {
  std::string problem = ValidateSystemProfile(system);
  if (!problem.empty()) {
    error = problem;
    return false;
  }
  // The text is read back before it is written and the file after, so that a
  // save that succeeds is one the Systems list will show.
  const std::string text = WriteSystemProfile(system);
  SystemProfile again;
  std::string why;
  // This catches what the validation lets through: a name holding a line break, such as "A",
  // break, "B", leaves a line "B" without "=" and is refused before the file is touched.
  if (!ReadSystemProfile(text, again, why)) {
    error = "It wasn't saved, because it wouldn't read back: " + why;
    return false;
  }
  if (!WriteFileSafely(path, text, error)) return false;
  if (!LoadSystemProfile(path, again, why)) {
    error = "The saved file doesn't read back: " + why;
    return false;
  }
  return true;
}

bool LoadSystemProfile(const std::filesystem::path& path, SystemProfile& system, std::string& error) {
  std::vector<uint8_t> bytes;
  // One byte more than the limit is asked for, so that a file of exactly 1048576 bytes can be told
  // from a longer one by the size test below.
  if (!ReadFileBytes(path, bytes, error, kMaxSystemFileBytes + 1)) return false;
  if (bytes.size() > kMaxSystemFileBytes) {
    error = "That system file is too big: a system file holds at most 1 MB.";
    return false;
  }
  // The view borrows the bytes, which live until this call has returned.
  return ReadSystemProfile(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), system, error);
}

std::string SafeFileName(std::string_view text) {
  std::string out;
  for (char c : text) {
    // The test is on single bytes, so a letter of two UTF-8 bytes becomes "__". Dots and slashes
    // become "_" too, which keeps the result one plain name inside its folder.
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == ' ' || c == '-' || c == '_';
    out += keep ? c : '_';
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out.empty() ? "system" : out;
}

// Both lists grow together, so a profile and its path share an index if the lists were equally
// long on entry. A file that fails doesn't stop the rest.
void LoadSystemsFolder(const std::filesystem::path& folder, std::vector<SystemProfile>& systems,
                       std::vector<std::filesystem::path>& paths, std::string& problems) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  std::error_code ec;
  // The error code forms don't throw. A missing folder sets the code before the first step, and an
  // error on the way ends the search with the files found so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // A separate code keeps a failed type query to its own file; in the loop's code it would end
    // the whole search.
    std::error_code typeError;
    if (it->is_regular_file(typeError) && it->path().extension() == ".qrlsystem")
      files.push_back(it->path());
  }
  // Directories are listed in no particular order, so sorting keeps the result the same from run
  // to run.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    SystemProfile system;
    std::string error;
    if (LoadSystemProfile(file, system, error)) {
      systems.push_back(std::move(system));
      paths.push_back(file);
    } else {
      problems += file.filename().string() + ": " + error + "\n";
    }
  }
}

std::filesystem::path NewSystemFilePath(const std::filesystem::path& folder,
                                        const SystemProfile& system) {
  const std::string base = SafeFileName(system.FullName());
  std::filesystem::path path = folder / (base + ".qrlsystem");
  std::error_code ec;
  // symlink_status looks at the link itself, so a link to nothing still counts as a taken name. If
  // the status can't be read the loop ends too. Numbering starts at 2 because the plain name is
  // the first. The name is only chosen, not reserved, until something is saved there.
  for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(path, ec)); ++n)
    path = folder / (base + " " + std::to_string(n) + ".qrlsystem");
  return path;
}

}  // namespace qrl
