// Packing sprites into new sheet canvases: the frames, layers or sprites of
// the picture in front, or every picture of a folder, gathered as PackSprite
// records, packed by PackSheets and opened as canvases whose regions are
// sprites. See app/sprites/sheet_pack.h.
#include "app/sprites/sheet_pack.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <system_error>

#include "app/content_kind.h"
#include "app/module.h"
#include "app/session.h"
#include "app/sprites/sprite_module.h"
#include "base/extension.h"
#include "base/rgb.h"
#include "document/document.h"
#include "formats/open_file.h"
#include "machines/builtin_systems.h"
#include "sprites/nine_patch.h"
#include "sprites/sheet_sprites.h"

namespace qrl {

namespace {

// Turns pictures into packed sheet canvases in three stages: Gather fills a Gathered with one
// PackSprite for each frame, layer, cel or file; PackGathered places them on sheets;
// OpenPackedSheets makes a document of each sheet and opens it. Whether the values are colour
// numbers or 32-bit colours is settled once while gathering, and SheetDocument reads them back by
// the same flag. Refusals travel as sentences, with an empty string for success, and no canvas is
// opened before the first two stages have succeeded. CmdPackSheet does all this within the call,
// while StartPackSheet hands large packs to a job.
constexpr const char* kPictureExtensions[] = {".png", ".bmp", ".gif", ".jpg", ".jpeg", ".tga", ".pcx", ".qrx"};

// What the gathered sprites are and the sheet keeps: colour numbers into one
// palette with its see-through number, or 32-bit colours.
struct Gathered {
  std::vector<PackSprite> sprites;
  // Says how the pixels of all the sprites are to be read, so sprites of the two sorts can't be
  // mixed in one Gathered. The colours and see-through number below matter only when it is true.
  bool palette = false;
  std::vector<Rgb> colours;
  uint8_t seeThrough = 0;
  std::string sourceName;
  // Stays empty when the picture in front is packed; OpenPackedSheets copies it to the canvases
  // either way.
  std::filesystem::path folder;  // a folder pack's folder
};

std::string Numbered(const std::string& name, int32_t number) {
  // Four digits at least, padded with zeros: "walk" and 1 give "walk_0001", while 12345 keeps its
  // five digits. The buffer holds the underscore and the longest int32_t.
  char digits[16];
  std::snprintf(digits, sizeof digits, "_%04d", number);
  return name + digits;
}

// The picture's frame as the packer's values: colour numbers in a palette
// sheet, 32-bit colours in a true-colour one.
std::vector<uint32_t> FrameValues(const Document& picture, int32_t frame, uint32_t mask, bool paletteSheet) {
  // Starts as zeros, the value for see-through, so pixels the flattened frame doesn't supply stay
  // see-through.
  std::vector<uint32_t> values(picture.PixelCount());
  if (paletteSheet) {
    const std::vector<uint8_t> numbers = picture.FlattenFrame(frame, mask);
    for (size_t i = 0; i < values.size() && i < numbers.size(); ++i)
      values[i] = PackValueOfNumber(numbers[i], picture.seeThrough);
  } else {
    const std::vector<uint32_t> colours = picture.FlattenFrameRgba(frame, mask);
    for (size_t i = 0; i < values.size() && i < colours.size(); ++i) values[i] = PackValueOfColour(colours[i]);
  }
  return values;
}

// A palette picture's colour numbers as 32-bit colours: transparent for the
// see-through number, black past the first palette, else its colour.
std::vector<uint32_t> NumbersAsColours(const Document& picture, const std::vector<uint8_t>& numbers) {
  const std::vector<Rgb>& palette = picture.palettes[0].colours;
  std::vector<uint32_t> colours(numbers.size());
  for (size_t i = 0; i < numbers.size(); ++i) {
    const uint8_t n = numbers[i];
    // The see-through number is tested first, so it gives transparent even when it lies past the
    // palette's end. With 16 colours and see-through 0, number 0 gives 0, number 5 gives colour 5
    // at full alpha, and number 200 gives opaque black.
    colours[i] = n == picture.seeThrough ? 0u : n < palette.size() ? PackRgba(palette[n], 255) : PackRgba(Rgb{}, 255);
  }
  return colours;
}

// The cel's pack sprite: its untrimmed size, the stored pixels turned back as
// the sprite shows them and placed at the trim offset, outside the outline 0.
PackSprite CelSprite(const Cel& cel, const std::vector<uint32_t>& frame, int32_t pictureWidth, int32_t pictureHeight) {
  PackSprite sprite;
  // At least 1 each way, so a cel without a size still gives a sprite with a pixel to pack.
  const int32_t shownW = std::max(1, cel.ShownWidth()), shownH = std::max(1, cel.ShownHeight());
  // A trimmed cel gets back its whole source size, so the packer can trim afresh and the offsets
  // stay relative to the untrimmed sprite.
  sprite.width = cel.IsTrimmed() ? cel.sourceW : shownW;
  sprite.height = cel.IsTrimmed() ? cel.sourceH : shownH;
  sprite.pixels.assign(size_t(sprite.width) * size_t(sprite.height), 0);
  for (int32_t v = 0; v < cel.ShownHeight(); ++v)
    for (int32_t u = 0; u < cel.ShownWidth(); ++u) {
      if (!cel.Contains(u, v)) continue;
      // Cel positions are turned into picture positions here, which undoes a turn in the stored
      // pixels. Parts of a cel that hang over the picture's edge have nothing to read and stay 0.
      const Point p = cel.ToPicture(u, v);
      if (p.x < 0 || p.y < 0 || p.x >= pictureWidth || p.y >= pictureHeight) continue;
      // For a 4 x 4 cel trimmed out of 20 x 10 at offset 6, 3, the pixel u = 1, v = 2 lands at 7,
      // 5, which is index 5 * 20 + 7 = 107.
      const int32_t tx = u + cel.trimX, ty = v + cel.trimY;
      if (tx < 0 || ty < 0 || tx >= sprite.width || ty >= sprite.height) continue;
      sprite.pixels[size_t(ty) * size_t(sprite.width) + size_t(tx)] =
          frame[size_t(p.y) * size_t(pictureWidth) + size_t(p.x)];
    }
  // The order is left, top, right, bottom. The borders count from the untrimmed edges, which fits
  // the full size given to the sprite above.
  sprite.ninePatch[0] = cel.nineLeft;
  sprite.ninePatch[1] = cel.nineTop;
  sprite.ninePatch[2] = cel.nineRight;
  sprite.ninePatch[3] = cel.nineBottom;
  return sprite;
}

// The frames, layers or sprites of the picture in front.
std::string GatherPicture(const ModuleContext& context, PackSource source, Gathered& out) {
  const Session* canvas = context.ActiveSession();
  if (!canvas || !canvas->document || !canvas->Kind().Has(ContentPart::Pixels)) return "put a picture in front.";
  const Document& picture = *canvas->document;
  // Set before anything is added, because the add function below picks between colour numbers and
  // 32-bit colours by it.
  out.palette = !picture.IsTrueColour();
  out.colours = picture.palettes[0].colours;
  out.seeThrough = picture.seeThrough;
  out.sourceName = canvas->BaseName();
  if (out.sourceName.empty()) out.sourceName = "Sheet";
  const uint32_t visible = picture.VisibleLayerMask();
  const auto add = [&](int32_t frame, uint32_t mask, const std::string& name) {
    if (out.palette)
      AddPackSprite(out.sprites, picture, picture.FlattenFrame(frame, mask), name);
    else
      AddPackSprite(out.sprites, picture, picture.FlattenFrameRgba(frame, mask), name);
  };

  if (source == PackSource::Frames) {
    // Frames are counted from 0 but named from 1, so the first frame of "hero" becomes
    // "hero_0001". Only the visible layers go into them.
    for (int32_t i = 0; i < picture.FrameCount(); ++i) add(i, visible, Numbered(out.sourceName, i + 1));
  } else if (source == PackSource::Layers) {
    // Layers are picked by bits of a 32-bit mask, so the loop stops at 32. Each one taken is
    // flattened alone: the third layer uses the mask 1 << 2 = 4. Hidden layers and adjustment
    // layers are passed over.
    for (size_t i = 0; i < picture.layers.size() && i < 32; ++i)
      if ((visible >> i & 1u) && picture.layers[i].kind != LayerKind::Adjustment)
        add(picture.currentFrame, 1u << i, picture.layers[i].name);
  } else {
    // Sprites without cels don't count, so a picture whose sprites are all empty is refused
    // instead of giving the packer an empty list.
    bool anyCel = false;
    for (const Sprite& sprite : picture.sprites.sprites) anyCel = anyCel || !sprite.cels.empty();
    if (!anyCel) return "the picture has no sprites (mark them in the Sprites panel, or pack its frames or layers).";
    // One slot for each frame, left empty until a cel needs it, so many cels on one frame flatten
    // it once.
    std::vector<std::vector<uint32_t>> frames(size_t(picture.FrameCount()));  // flattened on first use
    for (const Sprite& sprite : picture.sprites.sprites)
      for (size_t i = 0; i < sprite.cels.size(); ++i) {
        const Cel& cel = sprite.cels[i];
        // A frame number outside the picture is moved to the nearest end: 7 in a picture of 4
        // frames reads frame 3.
        const size_t frame = size_t(std::clamp(cel.frame, 0, picture.FrameCount() - 1));
        if (frames[frame].empty()) frames[frame] = FrameValues(picture, int32_t(frame), visible, out.palette);
        PackSprite packed = CelSprite(cel, frames[frame], picture.width, picture.height);
        // A lone cel keeps the sprite's plain name; several are numbered from 1, such as
        // "hero_0001" and "hero_0002".
        packed.name = sprite.cels.size() == 1 ? sprite.name : Numbered(sprite.name, int32_t(i) + 1);
        out.sprites.push_back(std::move(packed));
      }
  }
  return {};
}

// Every picture of a folder and the folders inside it, named by its path there.
std::string GatherFolder(const std::filesystem::path& folder, Gathered& out) {
  std::error_code error;
  if (folder.empty() || !std::filesystem::is_directory(folder, error)) return "pick a folder of pictures.";
  // The files come back sorted, and that order decides both the order of the sprites and which
  // picture's palette the others are compared with.
  const std::vector<std::filesystem::path> files = ListPackPictures(folder);
  if (files.empty()) return "the folder has no pictures in it.";
  if (files.size() > kMaxPackPictures) return "the folder has more than 4,096 pictures.";

  std::vector<std::unique_ptr<Document>> pictures;
  pictures.reserve(files.size());
  // All the pictures are opened before the first sprite is made, since one sort of value has to
  // suit them all. One that can't be opened refuses the whole pack, naming the file.
  for (const std::filesystem::path& file : files) {
    std::string reason;
    std::unique_ptr<Document> picture = OpenDocumentFile(file, reason, nullptr, nullptr);
    if (!picture) return file.filename().string() + ": " + reason;
    pictures.push_back(std::move(picture));
  }

  const Document& first = *pictures[0];
  out.palette = true;
  for (size_t i = 0; i < pictures.size() && out.palette; ++i) {
    const Document& picture = *pictures[i];
    // Colour numbers are kept only if all the pictures share the first one's palette and
    // see-through number; a single different palette turns the whole pack to 32-bit colours. A
    // 9-patch file does the same, so its border is read as colours below.
    out.palette = !picture.IsTrueColour() && picture.palettes[0].colours == first.palettes[0].colours &&
                  picture.seeThrough == first.seeThrough && !IsNinePatchName(files[i].string());
  }
  out.colours = first.palettes[0].colours;
  out.seeThrough = first.seeThrough;

  // The folder and the files are both resolved before they are compared, so links and ".." steps
  // in the path given don't upset the relative names.
  const std::filesystem::path base = std::filesystem::weakly_canonical(folder, error);
  for (size_t i = 0; i < pictures.size(); ++i) {
    const Document& picture = *pictures[i];
    std::string name;
    std::error_code relativeError;
    const std::filesystem::path relative =
        error ? std::filesystem::path()
              : std::filesystem::weakly_canonical(files[i], relativeError).lexically_relative(base);
    // A file in a subfolder keeps its path with forward slashes, such as "walk/a.png", which tells
    // it from an "a.png" elsewhere. A file that resolves to somewhere outside the folder, or can't
    // be resolved, gets its bare file name.
    if (!relativeError && !relative.empty() && *relative.begin() != "..")
      name = relative.generic_string();
    else
      name = files[i].filename().string();
    const uint32_t visible = picture.VisibleLayerMask();
    // The three ways match the flag: numbers for a palette sheet, colours for a true-colour
    // picture, and numbers looked up in the picture's own palette when it joins a 32-bit sheet.
    if (out.palette)
      AddPackSprite(out.sprites, picture, picture.FlattenCurrentFrame(visible), name);
    else if (picture.IsTrueColour())
      AddPackSprite(out.sprites, picture, picture.FlattenCurrentFrameRgba(visible), name);
    else
      AddPackSprite(out.sprites, picture, NumbersAsColours(picture, picture.FlattenCurrentFrame(visible)), name);
    // Works on the sprite just added, so it has to come after the AddPackSprite above.
    if (IsNinePatchName(files[i].string())) StripNinePatchBorder(out.sprites.back());
  }

  const std::filesystem::path named = error ? folder : base;
  // A path that ends in a separator has no file name of its own, so its parent is asked: "pics/"
  // gives "pics".
  out.sourceName = (named.has_filename() ? named : named.parent_path()).filename().string();
  out.folder = folder;
  return {};
}

// The packed sheet as a new document: a palette sheet keeps the gathered
// palette and its colour numbers, a true-colour one its colours.
std::unique_ptr<Document> SheetDocument(const PackedSheet& sheet, const Gathered& gathered) {
  ScreenMode mode;
  mode.name = "Sheet " + std::to_string(sheet.width) + " x " + std::to_string(sheet.height);
  mode.width = sheet.width;
  mode.height = sheet.height;
  mode.pixelWidth = mode.pixelHeight = 1;
  mode.maxColours = 256;
  const SystemProfile& system = BuiltInSystems()[0];
  std::unique_ptr<Document> document;
  if (gathered.palette) {
    std::vector<uint8_t> numbers(sheet.pixels.size());
    for (size_t i = 0; i < numbers.size(); ++i)
      numbers[i] = sheet.pixels[i] >= 0x01000000u ? uint8_t(sheet.pixels[i]) : gathered.seeThrough;
    document = MakeDocument(system, mode, std::move(numbers));
    // Copied, because one Gathered serves every sheet of a multipack. The palette is brought up to
    // at least two colours.
    std::vector<Rgb> colours = gathered.colours;
    if (colours.size() < 2) colours.resize(2);
    document->palettes[0].colours = std::move(colours);
    document->seeThrough = gathered.seeThrough;
  } else {
    document = MakeTrueColourDocument(system, mode, sheet.pixels);
  }
  document->layers[0].name = "Sheet";
  // Adds the packer's placements to the new document as sprites, which is what makes the regions
  // editable and lets the sheet's data be saved later.
  SheetDataToSprites(sheet.data, 0, document->sprites, -1);
  document->changed = true;
  return document;
}

// One pack sprite of the picture's size, each pixel made by `value` when
// there is one per pixel (all see-through otherwise).
template <typename Pixel, typename Value>
void AddPackSpriteOf(std::vector<PackSprite>& list, const Document& picture, const std::vector<Pixel>& pixels,
                     const std::string& name, Value value) {
  PackSprite sprite;
  sprite.name = name;
  sprite.width = picture.width;
  sprite.height = picture.height;
  sprite.pixels.assign(picture.PixelCount(), 0);
  // Pixels of the wrong count aren't read at all, but the sprite is still added, so callers get
  // one entry for each call and may use back() afterwards.
  if (pixels.size() == sprite.pixels.size())
    for (size_t i = 0; i < pixels.size(); ++i) sprite.pixels[i] = value(pixels[i]);
  list.push_back(std::move(sprite));
}

}  // namespace

void AddPackSprite(std::vector<PackSprite>& list, const Document& picture, const std::vector<uint8_t>& numbers,
                   const std::string& name) {
  // This overload takes colour numbers and the one below takes 32-bit colours; the type of the
  // pixels picks between them. The picture's see-through number is needed here to tell which
  // pixels are empty.
  AddPackSpriteOf(list, picture, numbers, name,
                  [&](uint8_t n) { return PackValueOfNumber(n, picture.seeThrough); });
}

void AddPackSprite(std::vector<PackSprite>& list, const Document& picture, const std::vector<uint32_t>& colours,
                   const std::string& name) {
  AddPackSpriteOf(list, picture, colours, name, [](uint32_t c) { return PackValueOfColour(c); });
}

std::vector<std::filesystem::path> ListPackPictures(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  // The error code keeps a missing or unreadable folder from throwing. An error on the way ends
  // the walk, and the files found up to then are returned.
  std::filesystem::recursive_directory_iterator it(folder, error), end;
  for (; !error && it != end; it.increment(error)) {
    // Kept apart from the walk's own error, so an entry whose type can't be read is skipped
    // without ending the loop.
    std::error_code typeError;
    if (!it->is_regular_file(typeError) || typeError) continue;
    const std::string extension = LowerExtension(it->path().string());
    if (std::find(std::begin(kPictureExtensions), std::end(kPictureExtensions), extension) !=
        std::end(kPictureExtensions))
      files.push_back(it->path());
  }
  // The order in which a folder is walked isn't specified, so sorting is what makes the same
  // folder give the same order again.
  std::sort(files.begin(), files.end());
  return files;
}

std::string PackedStatusText(int32_t sprites, int32_t distinct, int32_t turned, size_t sheets, int32_t width,
                             int32_t height) {
  // With 12, 10, 2 and one sheet of 256 x 128 the text starts "Packed 12 sprites (10 different, 2
  // turned) into a 256 x 128 sheet". For several sheets the size is left out and their number
  // given.
  std::string text = "Packed " + std::to_string(sprites) + " sprites (" + std::to_string(distinct) + " different";
  if (turned > 0) text += ", " + std::to_string(turned) + " turned";
  text += ") into ";
  text += sheets == 1 ? "a " + std::to_string(width) + " x " + std::to_string(height) + " sheet"
                      : std::to_string(sheets) + " sheets";
  text += ". File > Sprite sheets > Save the sheet's data writes the data file and the PNG";
  text += sheets == 1 ? "." : " (for each sheet).";
  return text;
}

namespace {

// Packing by outlines always trims and never turns or extrudes.
SheetPackSettings SettingsUsed(const SheetPackSettings& settings) {
  // Works on a copy and returns it; the canvases store this copy, so they remember the settings
  // the pack was made with, not those asked for.
  SheetPackSettings used = settings;
  if (used.polygons) {
    used.rotate = false;
    used.extrude = 0;
    used.trim = true;
  }
  return used;
}

// PackSheets, refusing sheets larger than a picture holds (the packer may go
// up to 16384 a side). Empty on success, else the sentence.
std::string PackGathered(const Gathered& gathered, const SheetPackSettings& used, std::vector<PackedSheet>& packed) {
  std::string reason;
  // Sizes are checked once all the sheets are placed and before any is opened, so one sheet that
  // is too large refuses the whole pack. A limit of 16384 is fine as long as the sheets come out
  // at 8192 or less.
  if (!PackSheets(gathered.sprites, used, packed, reason)) return reason;
  for (const PackedSheet& sheet : packed)
    if (sheet.width > Document::kMaxSide || sheet.height > Document::kMaxSide)
      return "the sheet would be " + std::to_string(sheet.width) + " x " + std::to_string(sheet.height) +
             " pixels, and a picture holds at most 8,192 each way: set the largest size to 8192 or less.";
  return {};
}

// Opens every packed sheet as a canvas, shows the timeline and says what was
// done in the status line.
void OpenPackedSheets(SpriteModule& sprites, const Gathered& gathered, const SheetPackSettings& used,
                      const std::vector<PackedSheet>& packed) {
  // 0 means a sheet on its own. A new set number is used up only when there are two sheets or
  // more, and those sheets all share it.
  const int32_t setId = packed.size() >= 2 ? sprites.sheets.nextSetId++ : 0;
  int32_t distinct = 0, turned = 0;
  for (size_t k = 0; k < packed.size(); ++k) {
    const PackedSheet& sheet = packed[k];
    distinct += sheet.distinct;
    for (const SheetSprite& placement : sheet.data.sprites) turned += placement.rotated ? 1 : 0;
    // A lone sheet of "hero" is called "hero sheet"; those of a set are "hero sheet 1", "hero
    // sheet 2". The names count from 1, while setIndex counts from 0.
    std::string name = gathered.sourceName + " sheet";
    if (setId != 0) name += " " + std::to_string(k + 1);
    Session* canvas = sprites.Context().OpenCanvas(SheetDocument(sheet, gathered), name);
    canvas->picture->packFolder = gathered.folder;
    canvas->picture->packSettings = used;
    canvas->picture->setId = setId;
    canvas->picture->setIndex = setId != 0 ? int32_t(k) : 0;
  }
  sprites.OpenTimeline();
  // Reads packed[0], so the list must hold at least one sheet. The distinct and turned counts are
  // sums over all of them.
  sprites.Context().SetStatus(PackedStatusText(int32_t(gathered.sprites.size()), distinct, turned, packed.size(), packed[0].width,
                                 packed[0].height));
}

std::string Gather(const ModuleContext& context, PackSource source, const std::filesystem::path& folder,
                   Gathered& gathered) {
  // The folder is used only for a folder pack and the context only for the others.
  return source == PackSource::Folder ? GatherFolder(folder, gathered) : GatherPicture(context, source, gathered);
}

}  // namespace

std::string SpriteModule::CmdPackSheet(PackSource source, const std::filesystem::path& folder,
                              const SheetPackSettings& settings) {
  // Gathering, packing and opening run in this order inside the call, and a refusal from either of
  // the first two returns before a canvas is made.
  Gathered gathered;
  if (std::string refused = Gather(context_, source, folder, gathered); !refused.empty()) return refused;
  const SheetPackSettings used = SettingsUsed(settings);
  std::vector<PackedSheet> packed;
  if (std::string refused = PackGathered(gathered, used, packed); !refused.empty()) return refused;
  OpenPackedSheets(*this, gathered, used, packed);
  return {};
}

std::string SpriteModule::StartPackSheet(PackSource source, const std::filesystem::path& folder,
                                const SheetPackSettings& settings) {
  // Shared, because the job and its finishing step use the sprites after this function has
  // returned.
  auto gathered = std::make_shared<Gathered>();
  if (std::string refused = Gather(context_, source, folder, *gathered); !refused.empty()) return refused;
  const SheetPackSettings used = SettingsUsed(settings);
  size_t pixels = 0;
  for (const PackSprite& sprite : gathered->sprites) pixels += sprite.pixels.size();
  // Both limits must be met to pack at once, so a few very large sprites go to the job just as
  // many small ones do. Gathering has been done by now, so its refusals are returned directly in
  // both cases.
  if (gathered->sprites.size() <= kPackAtOnceSprites && pixels <= kPackAtOncePixels) {
    std::vector<PackedSheet> packed;
    if (std::string refused = PackGathered(*gathered, used, packed); !refused.empty()) return refused;
    OpenPackedSheets(*this, *gathered, used, packed);
    return {};
  }
  // Many sprites pack in the "Working" window; the sheets open when it ends.
  context_.StartJob("Packing the sprite sheet", [this, gathered, used](Progress& progress) -> Finish {
    progress.SetStage("Placing the sprites...", 0.0f, 1.0f);
    // Shared between the packing and the finishing function returned below, which runs after this
    // one has ended.
    auto packed = std::make_shared<std::vector<PackedSheet>>();
    std::string refused = PackGathered(*gathered, used, *packed);
    // A stopped job returns an empty Finish, so no sheet is opened and a refusal isn't shown
    // either.
    if (progress.StopAsked()) return {};
    return [this, gathered, used, packed, refused] {
      // The caller got its empty string when the job started, so a refusal found while packing can
      // only be told in a warning.
      if (!refused.empty())
        context_.ShowWarning("Couldn't pack the sheet", refused);
      else
        OpenPackedSheets(*this, *gathered, used, *packed);
    };
  });
  // Empty here means the job was started, not that the sheets exist.
  return {};
}

}  // namespace qrl
