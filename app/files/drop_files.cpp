// Files dropped on the main window: pictures dropped on a canvas become
// layers placed where they were dropped, palette files replace the canvas
// palette, everything else opens as a canvas. Also the recent-files list.
#include <algorithm>
#include <cmath>
#include <system_error>

#include "app/files/files_module.h"
#include "app/canvas_view_maths.h"
#include "app/content_kind.h"
#include "app/module.h"
#include "app/palettes/palette_module.h"
#include "app/selection/selection_module.h"
#include "app/session.h"
#include "platform/settings.h"
#include "app/files/file_problem_text.h"
#include "base/utf8.h"
#include "formats/open_file.h"
#include "commands/registry.h"
#include "formats/registry.h"
#include "app/palettes/palette_panel.h"

namespace qrl {
namespace {

// The opened picture's current frame as RGBA bytes, see-through pixels
// transparent.
std::vector<uint8_t> PictureRgba(const Document& d) {
  std::vector<uint32_t> colours = d.FlattenFrameRgba(d.currentFrame, d.VisibleLayerMask());
  // Each colour is split from its lowest byte up, so the order in memory doesn't depend on the
  // machine: 0x80030201 becomes the bytes 01, 02, 03, 80.
  std::vector<uint8_t> out(colours.size() * 4);
  for (size_t i = 0; i < colours.size(); ++i)
    for (int k = 0; k < 4; ++k) out[4 * i + k] = uint8_t(colours[i] >> (8 * k));
  return out;
}

// The left and top edges count as inside, the right and bottom ones don't, so a point on the edge
// shared by two adjoining areas falls in one of them only.
bool Inside(float x, float y, float x0, float y0, float x1, float y1) { return x >= x0 && y >= y0 && x < x1 && y < y1; }

}  // namespace

// The canvas and the palette panel under the pointer are looked up once, before the loop, so every
// file of one drop is judged by the same place.
void FileModule::DropFiles(const std::vector<std::string>& paths, float x, float y) {
  View* target = nullptr;
  const int32_t canvasFrame = context_.CanvasFrame();
  // An area counts if it was noted in this canvas frame or the one before. The test for 0 is
  // needed as well: at canvas frame 0 the first test alone would let -1 through. Where areas
  // overlap, the last match wins.
  for (const auto& v : context_.Views())
    if (v->areaFrame >= canvasFrame - 1 && v->areaFrame >= 0 &&
        Inside(x, y, v->areaX0, v->areaY0, v->areaX1, v->areaY1))
      target = v.get();
  const bool onPalette = palettes_.palettePanel.Contains(x, y, canvasFrame);
  int32_t offset = 0, placed = 0, opened = 0, palettes = 0;
  auto loadPalette = [&](const std::filesystem::path& path, const std::string& name) {
    if (palettes_.LoadPaletteInto(path, "Load palette " + name)) ++palettes;
  };
  for (const std::string& p : paths) {
    const std::filesystem::path path = PathFromUtf8(p);
    const std::string name = PathToUtf8(path.filename());
    const FileFormat* format = FindFormatForPath(path);
    if (format && format->content == FileContent::Palette && format->Reads()) {
      if (context_.ActiveView()) loadPalette(path, name);
      else context_.ShowWarning("Open an image first", "A palette needs an image to go into.");
      continue;
    }
    // Here the place decides, not the format: a picture dropped on the panel goes to the palette
    // loader too. With no active view it falls through and is treated like a drop elsewhere.
    if (onPalette && context_.ActiveView()) {
      loadPalette(path, name);
      continue;
    }
    const bool project = format && format->content == FileContent::Project;
    // A picture dropped on a canvas with pixels of its own becomes a layer of it.
    if (!project && target && target->session && CommandDocumentOf(*target->session)) {
      std::error_code ec;
      std::string error;
      std::unique_ptr<Document> picture;
      if (std::filesystem::is_directory(path, ec)) error = "It is a folder, not a picture file.";
      else picture = OpenDocumentFile(path, error, nullptr, nullptr);
      if (!picture) {
        context_.ShowWarning("Could not open the file", OpenProblemText(name, error));
        continue;
      }
      const PixelScale scale = ViewPixelScale(*target);
      // Rounding down matters left of and above the picture's origin: with the area at 100, a pan
      // of 20 and a scale of 4, x = 118 gives -0.5 and so pixel -1, where a plain cast would give
      // 0.
      const int32_t px = int32_t(std::floor((x - target->areaX0 - target->panX) / scale.x));
      const int32_t py = int32_t(std::floor((y - target->areaY0 - target->panY) / scale.y));
      const int32_t w = picture->width, h = picture->height;
      // Half the size is taken off to centre the picture on the pointer: 21 pixels wide at pixel
      // 50 starts at 40. The next one placed starts at 48 if equally wide, so a stack stays
      // visible; a picture that fails doesn't move the offset.
      if (selection_.PlaceRgbaAsLayer(*target, PictureRgba(*picture), uint32_t(w), uint32_t(h), px + offset - w / 2,
                           py + offset - h / 2, PathToUtf8(path.stem()), "Drop picture as a layer")) {
        ++placed;
        offset += 8;
        context_.SetActiveView(target);
      }
      continue;
    }
    // Success is read from the number of sessions growing, so a file that adds none isn't counted.
    const size_t before = context_.Sessions().size();
    OpenFile(p);
    if (context_.Sessions().size() > before) ++opened;
  }
  // Placed layers take precedence in the status line; the palette text appears only for two or
  // more palettes with no canvas opened.
  if (placed > 0) {
    const bool matched = target && target->session && target->session->document &&
                         !target->session->Head().IsTrueColour();
    context_.SetStatus(std::to_string(placed) + (placed == 1 ? " picture" : " pictures") + " added as " +
              (placed == 1 ? "a new layer" : "new layers") + (matched ? ", matched to this palette." : "."));
  } else if (palettes > 1 && opened == 0) {
    context_.SetStatus("Loaded the palettes.");
  }
}

// An index past the end returns false and leaves `failure` untouched.
bool FileModule::OpenRecent(uint64_t index, std::string* failure) {
  Settings& settings = context_.UserSettings();
  if (index >= settings.recent.size()) return false;
  // A copy, because the text is still needed for the messages after its entry is erased.
  const std::string path = settings.recent[size_t(index)];
  std::error_code ec;
  if (std::filesystem::exists(PathFromUtf8(path), ec)) return OpenByCommand(path, failure);
  settings.recent.erase(settings.recent.begin() + long(index));
  context_.SaveSettings();
  const std::string why = "It has been moved or deleted, so it has been removed from the recent list.";
  if (failure) *failure = SanitiseUtf8(path) + ": " + why;
  if (!context_.Registry().unattended) context_.ShowWarning("Could not open the file", why + "\n\n" + SanitiseUtf8(path));
  return false;
}

}  // namespace qrl
