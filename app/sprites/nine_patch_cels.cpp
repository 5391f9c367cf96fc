// 9-patch cels: their borders as sprite undo steps, and a cel written as an
// Android 9-patch picture.
#include "app/sprites/nine_patch_cels.h"
#include "app/sprites/sprite_module.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "app/module.h"
#include "app/session.h"
#include "app/window_hooks.h"
#include "app/sprites/cel_atlas.h"
#include "app/sprites/sprite_window_edits.h"
#include "base/utf8.h"
#include "document/png_file.h"
#include "machines/builtin_systems.h"
#include "app/file_type.h"
#include "platform/safe_file.h"
#include "sprites/nine_patch.h"

namespace qrl {

namespace {

// The largest side of a cel that can be written as a 9-patch.
constexpr int32_t kLargestNinePatchSide = 8192;

// Limits the value before narrowing, since a plain cast to 16 bits would turn 40000 into -25536;
// here it becomes 32767.
int16_t Border(int32_t value) {
  return int16_t(std::clamp<int32_t>(value, 0, std::numeric_limits<int16_t>::max()));
}

bool HasCel(const Sprite& sprite, int32_t cel) { return cel >= 0 && size_t(cel) < sprite.cels.size(); }

}  // namespace

CelWholeSize WholeSizeOf(const Cel& cel) {
  // Borders and the saved picture are measured against the untrimmed size, so trimming a cel does
  // not shift where it stretches.
  if (cel.IsTrimmed()) return {cel.sourceW, cel.sourceH, cel.trimX, cel.trimY};
  return {cel.ShownWidth(), cel.ShownHeight(), 0, 0};
}

int32_t DefaultNineBorder(const Cel& cel) {
  const CelWholeSize whole = WholeSizeOf(cel);
  // Integer division: a 30 x 16 cel gets 16 / 3 = 5. A 2 x 2 cel would get 0, which is what a
  // plain cel has, so the result is raised to 1.
  return std::max(1, std::min(whole.width, whole.height) / 3);
}

void SetNinePatch(Cel& cel, bool on) {
  const int16_t border = on ? Border(DefaultNineBorder(cel)) : int16_t(0);
  cel.nineLeft = cel.nineTop = cel.nineRight = cel.nineBottom = border;
}

void SetNineBorders(Cel& cel, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  const CelWholeSize whole = WholeSizeOf(cel);
  // Negative sizes become 0 so that the upper bounds of the clamps below are not less than their
  // lower ones.
  const int32_t w = std::max(0, whole.width), h = std::max(0, whole.height);
  const int32_t l = std::clamp(left, 0, w);
  const int32_t t = std::clamp(top, 0, h);
  cel.nineLeft = Border(l);
  // Left is settled first and right gets what remains: in a cel 20 wide, left 15 and right 10 are
  // stored as 15 and 5. Top and bottom work the same way.
  cel.nineRight = Border(std::clamp(right, 0, w - l));
  cel.nineTop = Border(t);
  cel.nineBottom = Border(std::clamp(bottom, 0, h - t));
}

void CopyNineBordersToAll(Sprite& sprite, int32_t cel) {
  if (!HasCel(sprite, cel)) return;
  // The four numbers are handed on as they are, not fitted again to the size of each receiving
  // cel.
  const Cel from = sprite.cels[size_t(cel)];
  for (Cel& c : sprite.cels) {
    c.nineLeft = from.nineLeft;
    c.nineTop = from.nineTop;
    c.nineRight = from.nineRight;
    c.nineBottom = from.nineBottom;
  }
}

std::string NinePatchFileName(const Sprite& sprite, const Cel& cel) {
  std::filesystem::path name = PathFromUtf8(cel.name.empty() ? sprite.name : cel.name);
  // Drops only the last extension, so "hero.png" becomes "hero.9.png" and "a.b.png" becomes
  // "a.b.9.png".
  name.replace_extension();
  return PathToUtf8(name) + ".9.png";
}

std::string NinePatchSavedReport(const std::filesystem::path& path) {
  return "Saved " + PathToUtf8(path.filename()) + ": the cel with a 1-pixel border marking where it stretches.";
}

void SetChosenSpriteNinePatch(SpriteModule& sprites, int32_t cel, bool on) {
  EditChosenSprite(sprites, on ? "9-patch on" : "9-patch off", [cel, on](Sprite& sprite) {
    // The index is tested inside the edit, against the sprite being edited; a missing cel leaves
    // it unchanged.
    if (HasCel(sprite, cel)) SetNinePatch(sprite.cels[size_t(cel)], on);
  });
}

void SameNineBordersForEveryCel(SpriteModule& sprites, int32_t cel) {
  EditChosenSprite(sprites, "9-patch borders", [cel](Sprite& sprite) { CopyNineBordersToAll(sprite, cel); });
}

bool SaveChosenCelAsNinePatch(SpriteModule& sprites, int32_t cel) {
  const ModuleContext& context = sprites.Context();
  const Sprite* sprite = sprites.ChosenSprite();
  if (!sprite || !HasCel(*sprite, cel)) return false;
  // A copy, so the save does not depend on the sprite's cel list staying in place while the file
  // dialog is open.
  const Cel chosen = sprite->cels[size_t(cel)];
  std::string path = NinePatchFileName(*sprite, chosen);
  const std::vector<FileType> types = {{"Android 9-patch (*.9.png)", "*.9.png"}};
  // The path goes in as the suggested name and comes back as the chosen one. A missing dialog hook
  // and a cancelled dialog both end quietly, without a warning.
  if (!context.Hooks().saveFileDialog || !context.Hooks().saveFileDialog("Save as an Android 9-patch", types, "png", path)) return false;
  const std::filesystem::path file = PathFromUtf8(path);
  const std::string error = sprites.SaveCelAsNinePatch(chosen, file);
  if (!error.empty()) {
    context.ShowWarning("Couldn't save the 9-patch", error);
    return false;
  }
  context.SetStatus(NinePatchSavedReport(file));
  return true;
}

// Returns an empty string on success, otherwise the reason as text, which SaveChosenCelAsNinePatch
// shows in its warning.
std::string SpriteModule::SaveCelAsNinePatch(const Cel& cel, const std::filesystem::path& path) {
  Session* session = context_.ActiveSession();
  if (!context_.ActiveView() || !session || !session->document) return "there's no picture open.";
  const CelWholeSize whole = WholeSizeOf(cel);
  // Checked before any buffer is made: at 8192 a side the pixels alone take 8192 x 8192 x 4 bytes,
  // which is 256 MB.
  if (whole.width < 1 || whole.height < 1 || whole.width > kLargestNinePatchSide ||
      whole.height > kLargestNinePatchSide)
    return "the cel's size isn't usable.";
  const Document& document = *session->document;

  // The cel's image as its thumbnail shows it, as far as it can land inside
  // the whole size, then put there at the image offset.
  const int32_t imageW = std::clamp(cel.ShownWidth(), 0, std::clamp(whole.width - whole.imageX, 0, 2 * kLargestNinePatchSide));
  // A negative offset lets the image be taller than the whole: height 32 at offset -8 allows 40
  // rows, of which the loop skips the first 8. An offset at or past the height leaves 0 rows, and
  // the inner clamp keeps the outer bound from going below 0.
  const int32_t imageH =
      std::clamp(cel.ShownHeight(), 0, std::clamp(whole.height - whole.imageY, 0, 2 * kLargestNinePatchSide));
  // Starts fully transparent, which is what remains wherever the image does not reach.
  std::vector<uint32_t> pixels(size_t(whole.width) * size_t(whole.height), 0u);
  if (imageW > 0 && imageH > 0) {
    CelAtlasLayout layout;
    layout.width = imageW;
    layout.height = imageH;
    // One box filling the whole layout, so the atlas painter returns just this cel, imageW pixels
    // to a row and 4 bytes to a pixel.
    layout.boxes = {CelAtlas::Box{0, 0, float(imageW), float(imageH)}};
    const std::vector<uint8_t> rgba = PaintCelAtlas(document, {cel}, layout, context_.ActiveView()->paletteSet);
    for (int32_t y = 0; y < imageH; ++y) {
      const int32_t ty = y + whole.imageY;
      if (ty < 0 || ty >= whole.height) continue;
      for (int32_t x = 0; x < imageW; ++x) {
        const int32_t tx = x + whole.imageX;
        if (tx < 0 || tx >= whole.width) continue;
        // Copies the four bytes in memory order, without reading the byte buffer as 32-bit values.
        std::memcpy(&pixels[size_t(ty) * size_t(whole.width) + size_t(tx)],
                    &rgba[(size_t(y) * size_t(imageW) + size_t(x)) * 4], 4);
      }
    }
  }
  std::vector<uint32_t> framed = BuildNinePatchPixels(pixels, whole.width, whole.height, cel.nineLeft, cel.nineTop,
                                                      cel.nineRight, cel.nineBottom);
  // The marking border adds one pixel on each side, so a 16 x 16 cel becomes 18 x 18.
  const int32_t framedW = whole.width + 2, framedH = whole.height + 2;

  std::string error;
  if (framedW > Document::kMaxSide || framedH > Document::kMaxSide) {
    // A picture cannot be that large; the PNG is written from the pixels.
    std::vector<uint8_t> png;
    // The file is written only after encoding succeeded; whichever step fails leaves its reason in
    // error.
    if (!EncodePngTrueColour(framed, framedW, framedH, png, error) || !WriteFileSafely(path, png, error))
      return error;
    return {};
  }
  ScreenMode mode;
  mode.name = "9-patch";
  mode.width = framedW;
  mode.height = framedH;
  // The pixels are moved into the document here, so framed must not be read after this line.
  const std::unique_ptr<Document> picture = MakeTrueColourDocument(BuiltInSystems().front(), mode, std::move(framed));
  if (!picture->EncodePng(path, true, 0, picture->VisibleLayerMask(), error)) return error;
  return {};
}

}  // namespace qrl
