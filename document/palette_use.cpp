/*
 * Fits outside colours to what a document can hold, keeps the user's palette folder, and changes
 * the document's machine or single colours. FitColoursToDocument only computes a list and two
 * counts, which UsePaletteReport can turn into a sentence. SetDocumentSystemStep pushes its own
 * undo step, while SetPaletteEntry and RampPaletteColours just change the document and leave the
 * step to their caller. Colours pass through SnapToSystemColour when fitted or ramped, but
 * SetPaletteEntry stores its colour without that call.
 */
#include "document/palette_use.h"

#include <algorithm>
#include <system_error>

#include "base/utf8.h"
#include "document/undo_stack.h"
#include "machines/colour_model.h"
#include "machines/palette_file.h"
#include "palette/ramp.h"

namespace qrl {

std::vector<Rgb> FitColoursToDocument(const Document& document, int32_t palette, const std::vector<Rgb>& colours,
                                      int32_t* changed, int32_t* dropped) {
  if (changed) *changed = 0;
  if (dropped) *dropped = 0;
  if (document.palettes.empty()) return {};
  std::vector<Rgb> fitted = document.PaletteColours(palette);
  const int32_t m = int32_t(fitted.size());
  // The palette's own size m is a floor, so a small mode never cuts existing colours: 8 colours in
  // a 4-colour mode keep a limit of 8. In a 16-colour mode the limit is 16, and 20 given colours
  // leave 4 dropped.
  int32_t limit = std::min(256, std::max(m, document.mode.maxColours));
  // A lock can only lower the limit, again not below m. With m = 8, a 256-colour mode and a lock
  // at 10, the limit is 10.
  if (document.lockedColours > 0) limit = std::min(limit, std::max(m, document.lockedColours));
  int32_t snapped = 0;
  for (size_t j = 0; j < colours.size() && j < size_t(limit); ++j) {
    const Rgb c = SnapToSystemColour(document.system, colours[j]);
    if (j < fitted.size()) fitted[j] = c;
    else fitted.push_back(c);
    if (!(c == colours[j])) ++snapped;
  }
  if (changed) *changed = snapped;
  if (dropped) *dropped = colours.size() > size_t(limit) ? int32_t(colours.size() - size_t(limit)) : 0;
  return fitted;
}

std::string UsePaletteReport(const std::string& label, size_t given, size_t fitted, int32_t changed,
                             int32_t dropped, const std::string& machine) {
  std::string text = label + ": " + std::to_string(std::min(fitted, given)) + " colours.";
  if (changed > 0) text += " " + std::to_string(changed) + " snapped to what " + machine + " can show.";
  if (dropped > 0)
    text += " " + std::to_string(dropped) + " left out: this screen mode has " + std::to_string(fitted) + ".";
  return text;
}

std::string LibraryFileStem(const std::string& paletteName) {
  std::string stem = paletteName;
  // Works byte by byte, so a letter stored as two UTF-8 bytes becomes two underscores. Dots and
  // slashes are replaced as well, which keeps the name a single path component: "../../etc" gives
  // "______etc".
  for (char& c : stem) {
    const unsigned char u = static_cast<unsigned char>(c);
    const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == ' ' ||
                      u == '-';
    if (!keep) c = '_';
  }
  return stem.empty() ? "Palette" : stem;
}

std::filesystem::path FreeLibraryPath(const std::filesystem::path& folder, const std::string& paletteName) {
  const std::string stem = LibraryFileStem(paletteName);
  std::error_code ec;
  std::filesystem::path path = folder / PathFromUtf8(stem + ".gpl");
  // Counting starts at 2 because the plain name is the first. Nothing is created here, so two
  // calls with no write between them give the same path.
  for (int32_t n = 2; std::filesystem::exists(path, ec) || ec; ++n) {
    ec.clear();
    path = folder / PathFromUtf8(stem + " " + std::to_string(n) + ".gpl");
  }
  return path;
}

namespace {

// The library folder itself is depth 0, so sub-folders at depths 1 to 4 are read.
constexpr int kLibraryDepth = 4;

// Appends to `out` while walking down, with `group` carrying the path so far. The first level is
// joined with " / " and deeper ones with "/", as in "Yours / Retro/Deep".
void ReadLibraryFolder(const std::filesystem::path& folder, const std::string& group, int depth,
                       std::vector<PalettePreset>& out) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec) return;
  for (const fs::directory_entry& entry : it) {
    std::error_code kindError;
    const fs::path& path = entry.path();
    if (entry.is_directory(kindError)) {
      // Links to folders are not followed, so a loop of links ends here.
      if (depth < kLibraryDepth && !entry.is_symlink(kindError))
        ReadLibraryFolder(path, group + (depth == 0 ? " / " : "/") + PathToUtf8(path.filename()), depth + 1, out);
      continue;
    }
    // Leaves out pipes and devices before anything is opened. The test follows links, so a link to
    // a regular file is read.
    if (!entry.is_regular_file(kindError)) continue;
    PalettePreset preset;
    std::string error;
    if (!LoadPaletteFile(path, preset.colours, error)) continue;
    preset.group = group;
    preset.name = PathToUtf8(path.stem());
    preset.description = PathToUtf8(path.filename());
    out.push_back(std::move(preset));
  }
}

}  // namespace

std::vector<PalettePreset> ReadPaletteLibrary(const std::filesystem::path& folder) {
  std::vector<PalettePreset> list;
  ReadLibraryFolder(folder, "Yours", 0, list);
  // A directory iterator gives entries in no set order, so the list is sorted before it is
  // returned.
  std::sort(list.begin(), list.end(), [](const PalettePreset& a, const PalettePreset& b) {
    // The folder itself first, then its sub-folders by name.
    const bool aTop = a.group == "Yours", bTop = b.group == "Yours";
    if (aTop != bTop) return aTop;
    if (a.group != b.group) return a.group < b.group;
    return a.name < b.name;
  });
  return list;
}

bool SetDocumentSystemStep(Document& document, UndoStack& undo, const SystemProfile& system, bool snap,
                           const std::string& label) {
  struct MachineState {
    SystemProfile system;
    std::vector<Palette> palettes;
  };
  // Copied before any change, as `system` may refer to document.system itself.
  MachineState before{document.system, document.palettes};
  document.system = system;
  if (snap)
    for (Palette& p : document.palettes)
      for (Rgb& c : p.colours) c = SnapToSystemColour(system, c);
  MachineState after{document.system, document.palettes};
  if (before.system == after.system && before.palettes == after.palettes) return false;
  ++document.paletteVersion;
  document.changed = true;
  // Each closure owns a copy of its state but refers to the document, which must outlive the step.
  // The version counts up on undo too, instead of returning to an old number that would hide the
  // change from anyone comparing versions.
  const auto write = [&document](const MachineState& state) {
    return [state, &d = document]() {
      d.system = state.system;
      d.palettes = state.palettes;
      ++d.paletteVersion;
    };
  };
  // The fixed key lets a change of depth and a following snap merge into one step.
  undo.Push(label, write(before), write(after), "colour-depth");
  return true;
}

bool SetPaletteEntry(Document& document, int32_t palette, int32_t number, Rgb colour) {
  if (palette < 0 || size_t(palette) >= document.palettes.size() || number < 0) return false;
  const Palette& p = document.palettes[size_t(palette)];
  // Numbers below 256 index the colours and the rest index the bank, so 257 means bank colour 1
  // and needs a bank of at least two.
  if (number < 256 ? size_t(number) >= p.colours.size() : size_t(number - 256) >= p.bank.size()) return false;
  document.SetPaletteColour(palette, number, colour);
  return true;
}

bool RampPaletteColours(Document& document, int32_t palette, int32_t a, int32_t b, bool roundTheHue) {
  if (document.palettes.empty()) return false;
  palette = std::clamp(palette, 0, int32_t(document.palettes.size()) - 1);
  const std::vector<Rgb> copy = document.palettes[size_t(palette)].colours;
  // Also refuses a reversed pair, and leaves b positive before it is cast to an unsigned size.
  if (a < 0 || b - a < 2 || size_t(b) >= copy.size()) return false;
  // The ends are not written. With a = 0 and b = 4 the fractions are 1/4, 1/2 and 3/4, all taken
  // from the copied end colours.
  for (int32_t i = a + 1; i < b; ++i) {
    const Rgb c = RampColour(copy[size_t(a)], copy[size_t(b)], double(i - a) / double(b - a), roundTheHue);
    document.SetPaletteColour(palette, i, SnapToSystemColour(document.system, c));
  }
  return true;
}

}  // namespace qrl
