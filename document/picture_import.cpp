/*
 * Turns decoded pictures into documents and reads PNG files into decoded pictures, shrinking big
 * ones on the way. Pixels travel as a DecodedImage, either colour numbers with a palette or packed
 * 32-bit colours with red in the lowest byte. MakePictureDocument then keeps the palette, keeps
 * true colour, or looks for an exact palette and merges colours only when that fails.
 * PictureShrinker is fed rows through Row and hands over its result in Finish, so both whole
 * pictures and files streamed row by row can use it. The import options and the largest decoded
 * side are the state shared between calls.
 */
#include "document/picture_import.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <unordered_map>

#include "document/colour_modes.h"
#include "document/machine_pictures.h"
#include "machines/builtin_systems.h"
#include "machines/colour_model.h"
#include "palette/colour_reduction.h"
#include "base/large_pages.h"
#include "document/png_file.h"
#include "document/png_rows.h"
#include "document/project_file.h"

namespace qrl {

// One set of options serves the whole program, and a change through this reference affects later
// imports. Code that needs other values for a single picture copies the options and passes the
// copy on, as DecodeCheckedPng does for grey PNGs.
PictureImportOptions& PictureImport() {
  static PictureImportOptions options;
  return options;
}

PictureReader ExtraPictureReader;

namespace {
// Relaxed loads and stores are enough here because the number stands alone: no other data is
// published along with it.
std::atomic<int32_t> g_largestDecodedSide{16384};
}  // namespace

int32_t LargestDecodedSide() { return g_largestDecodedSide.load(std::memory_order_relaxed); }
void SetLargestDecodedSide(int32_t side) { g_largestDecodedSide.store(side, std::memory_order_relaxed); }

// The limit is inclusive and applies to each side, not to the number of pixels: with `most` at
// 4096, 4096 x 1 passes and 4097 x 1 fails. `error` is left alone on success. Callers multiply the
// sides as size_t only after this check, so a negative side never reaches the product.
bool CheckPictureSize(int32_t width, int32_t height, int32_t most, std::string& error) {
  if (width > 0 && height > 0 && width <= most && height <= most) return true;
  error = "The picture is empty or too large (the most is " + std::to_string(most) + " x " + std::to_string(most) +
          ").";
  return false;
}

// Returns 0 for an empty run. Callers add 1 to the result to get a palette length, so even a
// picture without pixels ends up with one entry.
uint8_t HighestColourNumber(const uint8_t* numbers, size_t count) {
  // Sixteen at a time, with the compiler's vector type.
  using Bytes16 = uint8_t __attribute__((vector_size(16)));
  Bytes16 most = {};
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    Bytes16 v;
    // Copied rather than read through a cast pointer, because `numbers` need not lie on a 16-byte
    // boundary.
    std::memcpy(&v, numbers + i, sizeof v);
    // The comparison sets all the bits of each lane where `v` is larger and clears the others, so
    // the next line picks the larger byte lane by lane: with 9 in `v` and 5 in `most`, the mask is
    // 255 and 9 is kept.
    const Bytes16 larger = (Bytes16)(v > most);
    most = (v & larger) | (most & ~larger);
  }
  uint8_t highest = 0;
  for (int k = 0; k < 16; ++k) highest = std::max<uint8_t>(highest, most[k]);
  // The last 0 to 15 numbers that fill no vector: for a count of 35, the loop above covers 32 and
  // this one 3.
  for (; i < count; ++i) highest = std::max(highest, numbers[i]);
  return highest;
}

std::string SizeText(int32_t width, int32_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// Meant as the last step of making a document, after pixels and palette have been written
// directly. Raising both versions marks those direct writes, and the empty path leaves the
// document tied to no file.
void Freshen(Document& doc) {
  doc.path.clear();
  doc.changed = false;
  ++doc.layersVersion;
  ++doc.paletteVersion;
}

namespace {

// A palette long enough for colour numbers up to `highest` (at most 256
// entries), so that no pixel points past it; missing entries are black.
std::vector<Rgb> CoveringPalette(std::vector<Rgb> palette, uint8_t highest) {
  // Cutting at 256 loses nothing a pixel can reach, since a colour number is one byte. With 16
  // colours and a highest number of 20, the palette grows to 21 entries, 16 to 20 being black.
  if (palette.size() > 256) palette.resize(256);
  if (palette.size() < size_t(highest) + 1) palette.resize(size_t(highest) + 1, Rgb{0, 0, 0});
  return palette;
}

std::vector<Rgb> CoveringPalette(std::vector<Rgb> palette, const std::vector<uint8_t>& numbers) {
  // The scan of the pixels is skipped here; passing 0 leaves only the cut to 256 entries to be
  // done.
  if (palette.size() >= 256) return CoveringPalette(std::move(palette), 0);  // covers every number
  return CoveringPalette(std::move(palette), HighestColourNumber(numbers.data(), numbers.size()));
}

// A PNG's palette as the picture keeps it: the colours, and the first entry
// with alpha below 128 as the see-through one.
void TakePngPalette(const std::vector<uint8_t>& paletteRgba, DecodedImage& picture) {
  // Entries are appended, and a see-through one is taken only while `seeThrough` is negative, so
  // the picture must come in with an empty palette and no see-through colour. The entry number is
  // the byte offset over 4: offset 8 is entry 2. A last entry of fewer than 4 bytes is ignored.
  for (size_t i = 0; i + 3 < paletteRgba.size(); i += 4) {
    picture.palette.push_back(Rgb{paletteRgba[i], paletteRgba[i + 1], paletteRgba[i + 2]});
    if (picture.seeThrough < 0 && paletteRgba[i + 3] < 128) picture.seeThrough = int32_t(i / 4);
  }
}

// The header of a PNG file as the built-in reader checks it: "That isn't a
// PNG file." or CheckPictureSize's message when it fails.
bool CheckPngHeader(const std::vector<uint8_t>& bytes, int32_t sizeLimit, PngHeader& header, std::string& error) {
  // Only the start of the file is needed for this, which is why ReadPngMadeToFit can pass just its
  // first 33 bytes: 8 of signature and 25 of header chunk.
  if (InspectPng(bytes, header) != 0) {
    error = "That isn't a PNG file.";
    return false;
  }
  // Sides past what an int32_t holds are too large all the same.
  return CheckPictureSize(int32_t(std::min<uint32_t>(header.width, uint32_t(INT32_MAX))),
                          int32_t(std::min<uint32_t>(header.height, uint32_t(INT32_MAX))), sizeLimit, error);
}

}  // namespace

// `picture.sizeLimit` is an input and must be set before the call; it is checked against the
// header before any pixels are decoded. After a failure past that point the picture may be partly
// filled, so its contents should not be used.
bool ReadPngPicture(const std::filesystem::path& path, DecodedImage& picture, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes, error)) return false;
  PngHeader header;
  if (!CheckPngHeader(bytes, picture.sizeLimit, header, error)) return false;
  uint32_t w = 0, h = 0;
  // Colour type 3 is PNG's palette kind; the other kinds are decoded to 32-bit colours below.
  if (header.colourType == 3) {
    std::vector<uint8_t> palette;
    if (DecodePngIndexed(bytes, picture.indices, palette, w, h) != 0) {
      error = "The PNG couldn't be read.";
      return false;
    }
    picture.isPalette = true;
    TakePngPalette(palette, picture);
    // Has to follow the decoding, because the length needed depends on the highest number among
    // the pixels.
    picture.palette = CoveringPalette(std::move(picture.palette), picture.indices);
  } else if (DecodePngColours(bytes, picture.rgba, w, h) != 0) {
    error = "The PNG couldn't be read.";
    return false;
  }
  picture.width = int32_t(w);
  picture.height = int32_t(h);
  return true;
}

// Gives each distinct colour a number in the order it first appears. Alpha from 128 up is not part
// of the key, so pixels that differ only there share an entry. When it returns false, `numbers`
// and `palette` are half made and callers must drop them.
bool ExactPalette(const uint8_t* rgba, size_t count, std::vector<uint8_t>& numbers, std::vector<Rgb>& palette,
                  bool& seeThrough) {
  numbers.assign(count, 0);
  palette.clear();
  seeThrough = false;
  // This pass must come first: entry 0 belongs to the see-through pixels when there are any, which
  // moves every other colour's number up by one.
  for (size_t i = 0; i < count && !seeThrough; ++i) seeThrough = rgba[i * 4 + 3] < 128;
  if (seeThrough) palette.push_back(Rgb{0, 0, 0});
  std::unordered_map<uint32_t, uint8_t> found;
  // Keys use 24 bits, so this starting value equals none of them and the first opaque pixel always
  // goes to the map.
  uint32_t lastKey = 0xFFFFFFFFu;  // runs of one colour skip the map
  uint8_t lastNumber = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = rgba + i * 4;
    if (p[3] < 128) continue;  // the see-through entry, 0
    const uint32_t key = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    if (key != lastKey) {
      auto it = found.find(key);
      if (it == found.end()) {
        // Stops at the first colour that would need a 257th entry. With see-through pixels entry 0
        // is already taken, so 255 colours of the picture's own fit.
        if (palette.size() == 256) return false;
        it = found.emplace(key, uint8_t(palette.size())).first;
        palette.push_back(Rgb{p[0], p[1], p[2]});
      }
      lastKey = key;
      lastNumber = it->second;
    }
    numbers[i] = lastNumber;
  }
  return true;
}

std::vector<uint8_t> FrameToRgba(const Document& document, bool seeThroughClear) {
  // Everything starts as clear black, and the loops below leave it so for pixels they skip or that
  // the flattened frame doesn't supply.
  std::vector<uint8_t> out(document.PixelCount() * 4, 0);
  if (out.empty()) return out;
  const uint32_t mask = document.VisibleLayerMask();
  if (document.IsTrueColour()) {
    // True-colour frames keep the alpha of their own pixels; `seeThroughClear` matters only to
    // palette documents.
    const std::vector<uint32_t> colours = document.FlattenFrameRgba(document.currentFrame, mask);
    for (size_t i = 0; i < colours.size() && i * 4 < out.size(); ++i)
      for (int k = 0; k < 4; ++k) out[4 * i + size_t(k)] = uint8_t(colours[i] >> (8 * k));
    return out;
  }
  const std::vector<uint8_t> numbers = document.FlattenFrame(document.currentFrame, mask);
  const std::vector<Rgb> empty;
  const std::vector<Rgb>& palette = document.palettes.empty() ? empty : document.palettes[0].colours;
  if (palette.empty()) return out;
  for (size_t i = 0; i < numbers.size() && i * 4 < out.size(); ++i) {
    if (seeThroughClear && numbers[i] == document.seeThrough) continue;
    // A number past the palette takes its last colour: number 20 in a palette of 16 shows entry
    // 15.
    const Rgb c = palette[std::min<size_t>(numbers[i], palette.size() - 1)];
    out[4 * i] = c.r, out[4 * i + 1] = c.g, out[4 * i + 2] = c.b, out[4 * i + 3] = 255;
  }
  return out;
}

// Too few pixels make this fail with `rgba` left empty, while extra ones are ignored. In a palette
// picture a number past the palette comes out clear, unlike in FrameToRgba, where it takes the
// last colour.
bool PictureToRgba(const DecodedImage& picture, std::vector<uint8_t>& rgba) {
  rgba.clear();
  if (picture.width < 1 || picture.height < 1) return false;
  const size_t n = size_t(picture.width) * size_t(picture.height);
  if (picture.isPalette) {
    if (picture.indices.size() < n) return false;
    rgba.assign(n * 4, 0);
    for (size_t i = 0; i < n; ++i) {
      const uint8_t k = picture.indices[i];
      if (k >= picture.palette.size() || int32_t(k) == picture.seeThrough) continue;
      const Rgb c = picture.palette[k];
      rgba[4 * i] = c.r, rgba[4 * i + 1] = c.g, rgba[4 * i + 2] = c.b, rgba[4 * i + 3] = 255;
    }
    return true;
  }
  if (picture.rgba.size() < n) return false;
  rgba.resize(n * 4);
  for (size_t i = 0; i < n; ++i)
    for (int k = 0; k < 4; ++k) rgba[4 * i + size_t(k)] = uint8_t(picture.rgba[i] >> (8 * k));
  return true;
}

namespace {

// The screen mode of a document made from a picture: named by its size,
// square pixels, 256 colours, no colour cells.
ScreenMode OpenedPictureMode(int32_t width, int32_t height) {
  ScreenMode mode;  // square pixels, 256 colours, no cells, as a new mode has them
  mode.name = "Opened " + SizeText(width, height);
  mode.width = width;
  mode.height = height;
  return mode;
}

// A full-colour picture made a palette picture of at most `options.colours`
// colours: merged for the options' machine, then every pixel fitted with the
// options' dither. Pixels with alpha below 128 take colour number 0, kept
// black for them; without such pixels every entry is the picture's own.
std::unique_ptr<Document> ReducedPictureDocument(const DecodedImage& picture, const PictureImportOptions& options,
                                                 std::string& error, std::string* report) {
  const int32_t w = picture.width, h = picture.height;
  const size_t count = size_t(w) * size_t(h);
  // Reading the packed colours as bytes in the order red, green, blue, alpha relies on the lowest
  // byte coming first in memory.
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(picture.rgba.data());
  bool seeThrough = false;
  for (size_t i = 0; i < count && !seeThrough; ++i) seeThrough = bytes[i * 4 + 3] < 128;
  // The see-through entry counts towards the number asked for: 16 colours leave 15 to merge into
  // when any pixel is clear, and 16 when none is.
  const int32_t target = std::clamp(options.colours, 2, 256) - (seeThrough ? 1 : 0);
  std::function<Rgb(Rgb)> snap;
  if (const SystemProfile* machine = options.machine) snap = [machine](Rgb c) { return SnapToSystemColour(*machine, c); };
  ColourReduction merged;
  {
    // The samples live in a block of their own so that this copy, 64 MiB for a 4096 x 4096
    // picture, is freed before the fitting buffers are made.
    const std::vector<uint8_t> samples(bytes, bytes + count * 4);
    if (!MergeAlikeColours(samples, target, snap, merged)) {
      error = "The colours couldn't be reduced.";
      return nullptr;
    }
  }
  // Written before the palette is moved out of `merged`, while the reduction is still whole.
  if (report) *report = DescribeColourCount(merged, target);
  const uint8_t first = seeThrough ? 1 : 0;
  std::vector<Rgb> palette = std::move(merged.palette);
  if (seeThrough) palette.insert(palette.begin(), Rgb{0, 0, 0});
  while (palette.size() < 2) palette.push_back(Rgb{255, 255, 255});

  std::vector<uint8_t> numbers(count, 0);
  if (options.dither == 0) {
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* p = bytes + i * 4;
      if (p[3] < 128) continue;
      const uint16_t k = merged.IndexOf(Rgb{p[0], p[1], p[2]});
      // IndexOf counts within the merged colours, so the number shifts by one when a clear entry
      // was put in front: merged colour 4 becomes number 5. A colour without an index falls back
      // to the first merged one.
      numbers[i] = uint8_t((k == ColourReduction::kNoColour ? 0 : k) + first);
    }
  } else {
    std::vector<float> rgb(count * 3, 0.0f);
    // Marks the pixels that have a colour to fit; clear ones keep 0 here and in `rgb`.
    std::vector<uint8_t> mask(count, 0);
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* p = bytes + i * 4;
      if (p[3] < 128) continue;
      mask[i] = 1;
      rgb[i * 3] = p[0], rgb[i * 3 + 1] = p[1], rgb[i * 3 + 2] = p[2];
    }
    FitRgbToPalette(rgb, mask, w, h, palette, seeThrough ? 0 : -1, DitherKind(options.dither), 1.0f, numbers);
    if (!seeThrough)
      for (uint8_t& n : numbers)
        if (n >= palette.size()) n = 0;
  }
  // The colour lookup is no longer needed once every pixel has its number, so its contents are
  // dropped before the document is made.
  merged.colourIndex = {};
  auto doc = MakeDocument(options.machine ? *options.machine : BuiltInSystems()[0], OpenedPictureMode(w, h),
                          std::move(numbers));
  doc->palettes[0].colours = std::move(palette);
  doc->seeThrough = 0;
  if (!seeThrough) SeeThroughNoneOfItsOwn(*doc);  // colour 0 is one of the picture's own
  return doc;
}

// PictureToDocument's work. `take`, when given, is `picture` itself, whose
// pixels move into the document when they are exactly the picture's size.
std::unique_ptr<Document> MakePictureDocument(const DecodedImage& picture, DecodedImage* take,
                                              const PictureImportOptions& options, bool* reduced,
                                              std::string& error, std::string* note) {
  // Set before anything can fail, so the caller's flag has a value on every way out.
  if (reduced) *reduced = false;
  const int32_t w = picture.width, h = picture.height;
  if (!CheckPictureSize(w, h, kOpenedPictureLimit, error)) return nullptr;
  const size_t count = size_t(w) * size_t(h);
  // True-colour pixels must all be there, whereas a palette picture that falls short is filled up
  // with number 0 further down.
  if (!picture.isPalette && picture.rgba.size() < count) {
    error = "The picture data is incomplete.";
    return nullptr;
  }
  const SystemProfile& generic = BuiltInSystems()[0];
  const ScreenMode mode = OpenedPictureMode(w, h);
  std::string report = "Opened a " + SizeText(w, h) + " picture";
  std::unique_ptr<Document> doc;
  if (picture.isPalette) {
    // Colour numbers cut or filled with 0 to the picture's size.
    std::vector<uint8_t> numbers;
    // `take` and `picture` are the same object, so after this move `picture.indices` must not be
    // read again. The palette and see-through number are untouched by the move and are still read
    // below.
    if (take && picture.indices.size() == count) {
      numbers = std::move(take->indices);
    } else {
      numbers.assign(count, 0);
      std::copy_n(picture.indices.begin(), std::min(count, picture.indices.size()), numbers.begin());
    }
    doc = MakeDocument(generic, mode, std::move(numbers));
    std::vector<Rgb>& palette = doc->palettes[0].colours;
    // Measured on the document's own pixels, since `numbers` has been moved into it by now.
    palette = CoveringPalette(picture.palette, doc->layers[0].pixels);
    if (palette.size() < 2) palette.resize(2, Rgb{0, 0, 0});
    // Tested against the palette after it was lengthened, so an accepted number always names an
    // existing entry.
    const bool hasSeeThrough = picture.seeThrough >= 0 && size_t(picture.seeThrough) < palette.size();
    doc->seeThrough = hasSeeThrough ? uint8_t(picture.seeThrough) : 0;
    // A file without a see-through colour opens with nothing see-through.
    if (!hasSeeThrough) NothingSeeThrough(*doc);
    report += " with " + std::to_string(palette.size()) + " colours";
    if (options.paletteToTrueColour) {
      ToTrueColour(*doc);
      report += ", as true colour";
    }
  } else if (options.keepTrueColour) {
    // The size is compared before the move empties the buffer. A longer buffer is copied and cut
    // instead, so that the document gets exactly one value for each pixel.
    if (take && picture.rgba.size() == count)
      doc = MakeTrueColourDocument(generic, mode, std::move(take->rgba));
    else
      doc = MakeTrueColourDocument(
          generic, mode, std::vector<uint32_t>(picture.rgba.begin(), picture.rgba.begin() + ptrdiff_t(count)));
    report += " as true colour";
  } else {
    // Fewer than 256 colours keep them exactly; more are merged.
    std::vector<uint8_t> numbers;
    std::vector<Rgb> palette;
    bool seeThroughSlot = false;
    const bool exact =
        ExactPalette(reinterpret_cast<const uint8_t*>(picture.rgba.data()), count, numbers, palette, seeThroughSlot);
    // Only the picture's own colours count. 255 of them are kept, the last free entry going to a
    // see-through colour; 256 of them without a clear pixel are merged, although ExactPalette
    // succeeded.
    if (exact && palette.size() - (seeThroughSlot ? 1 : 0) < 256) {
      if (palette.empty()) palette.push_back(Rgb{0, 0, 0});
      // A picture without see-through pixels gets a spare entry as its
      // see-through colour (when one is free), so that none of its own
      // colours turns see-through when it is saved or drawn over.
      uint8_t seeThroughNumber = 0;
      if (!seeThroughSlot && palette.size() < 256) {
        // Never 0, because the palette has at least one entry by now. The report relies on this to
        // leave the spare out: 3 colours get spare number 3, the palette holds 4 entries and the
        // report says 3.
        seeThroughNumber = uint8_t(palette.size());
        palette.push_back(Rgb{0, 0, 0});
      }
      doc = MakeDocument(generic, mode, std::move(numbers));
      doc->palettes[0].colours = std::move(palette);
      doc->seeThrough = seeThroughNumber;
      report += " with " + std::to_string(doc->palettes[0].colours.size() - (seeThroughNumber ? 1 : 0)) + " colours";
    } else {
      numbers = {};
      std::string colourReport;
      doc = ReducedPictureDocument(picture, options, error, &colourReport);
      if (!doc) return nullptr;
      if (reduced) *reduced = true;
      // Names the clamped number that the reduction worked with, so an option of 300 is reported
      // as 256.
      report += " and reduced it to " + std::to_string(std::clamp(options.colours, 2, 256)) + " colours. " +
                colourReport;
      report.pop_back();  // the colour report's own full stop
    }
  }
  report += ".";
  if (note) *note = report;
  Freshen(*doc);
  return doc;
}

}  // namespace

// Leaves the caller's picture whole, at the cost of a copy of its pixels.
std::unique_ptr<Document> PictureToDocument(const DecodedImage& picture, const PictureImportOptions& options,
                                            bool* reduced, std::string& error, std::string* note) {
  return MakePictureDocument(picture, nullptr, options, reduced, error, note);
}

// May move the pixel buffer out of `picture`, so the caller must not use its pixels afterwards;
// the other overload is for pictures still needed.
std::unique_ptr<Document> PictureToDocument(DecodedImage&& picture, const PictureImportOptions& options,
                                            bool* reduced, std::string& error, std::string* note) {
  return MakePictureDocument(picture, &picture, options, reduced, error, note);
}

namespace {

// The nearest colour of a fit, from `first` to the palette's end, by the
// weighted distance (the first of equals wins), remembered for each cell of
// 4 x 4 x 4 colour values: later colours of a cell take the first one's
// answer.
class CellNearest {
 public:
  // Keeps a reference to the palette, which must outlive this object and stay unchanged, as
  // remembered answers would not follow a change. The cells are 16 bits wide so that -1, not yet
  // known, stays apart from the answers 0 to 255.
  CellNearest(const std::vector<Rgb>& palette, size_t first)
      : palette_(palette), first_(std::min(first, palette.size())), cells_(size_t(64) * 64 * 64, -1) {}
  uint8_t operator()(int32_t r, int32_t g, int32_t b) {
    // Dithering pushes values below 0 and above 255, which would otherwise index outside the
    // cells.
    r = std::clamp(r, 0, 255), g = std::clamp(g, 0, 255), b = std::clamp(b, 0, 255);
    // The colour 200, 100, 50 falls in cell 50 * 4096 + 25 * 64 + 12 = 206412.
    int16_t& cell = cells_[size_t(r / 4) * 4096 + size_t(g / 4) * 64 + size_t(b / 4)];
    if (cell >= 0) return uint8_t(cell);
    int64_t best = INT64_MAX;
    size_t found = first_ < palette_.size() ? first_ : 0;
    for (size_t k = first_; k < palette_.size(); ++k) {
      const int64_t dr = r - palette_[k].r, dg = g - palette_[k].g, db = b - palette_[k].b;
      const int64_t d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
      if (d < best) best = d, found = k;
    }
    cell = int16_t(found);
    return uint8_t(found);
  }

 private:
  const std::vector<Rgb>& palette_;
  size_t first_;
  std::vector<int16_t> cells_;
};

// Fits 32-bit pixels to `palette` one by one, rows from the top, with the
// dither kind; see-through pixels (alpha below 128) stay 0. False when the
// progress asked to stop (the rows not reached stay 0).
bool FitPixelsOneByOne(const uint8_t* bytes, int32_t w, int32_t h, const std::vector<Rgb>& palette, bool seeThrough,
                       int32_t dither, std::vector<uint8_t>& numbers, ReductionProgress* progress) {
  CellNearest nearest(palette, seeThrough ? 1 : 0);
  static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  // About the gap between neighbouring levels if the palette were an even cube of colours: 127.5
  // for 8 colours, about 40 for 256.
  const double amplitude = 255.0 / std::cbrt(double(std::max<size_t>(palette.size(), 2)));
  const bool spreads = dither == 2 || dither == 3;
  // Two spare columns on each side take the error sent from x - 1 to x + 2, so the edge pixels
  // need no tests.
  const size_t rowFloats = (size_t(w) + 4) * 3;
  std::vector<float> errors(spreads ? rowFloats * 3 : 0, 0.0f);  // this row, the next, the one after
  auto add = [&](int32_t row, int32_t x, float er, float eg, float eb) {
    float* e = errors.data() + size_t(row) * rowFloats + size_t(x + 2) * 3;
    e[0] += er, e[1] += eg, e[2] += eb;
  };
  for (int32_t y = 0; y < h; ++y) {
    // Asked once every 16 rows; this part of the work runs from 0.3 towards 1, for example 0.65
    // halfway down.
    if (progress && y % 16 == 0 && !progress->Report(0.3 + 0.7 * double(y) / double(std::max(h, 1)))) return false;
    for (int32_t x = 0; x < w; ++x) {
      const size_t i = size_t(y) * size_t(w) + size_t(x);
      const uint8_t* p = bytes + i * 4;
      // Clear pixels neither take error nor pass any on, so what their neighbours sent them ends
      // there.
      if (p[3] < 128) continue;
      double v[3] = {double(p[0]), double(p[1]), double(p[2])};
      if (dither == 1) {
        // The table's 16 values become offsets centred on zero, from -0.46875 to 0.46875 of the
        // amplitude: with 8 colours, about 60 either way.
        const double offset = ((kBayer[y % 4][x % 4] + 0.5) / 16.0 - 0.5) * amplitude;
        for (double& c : v) c += offset;
      } else if (spreads) {
        const float* e = errors.data() + size_t(x + 2) * 3;
        for (int k = 0; k < 3; ++k) v[k] += double(e[k]);
      }
      const uint8_t n = nearest(int32_t(std::lround(v[0])), int32_t(std::lround(v[1])), int32_t(std::lround(v[2])));
      numbers[i] = n;
      if (!spreads) continue;
      const Rgb c = palette[n];
      // Taken from the value before it was rounded and clamped for the lookup, so the error passed
      // on is the full difference.
      const float er = float(v[0] - c.r), eg = float(v[1] - c.g), eb = float(v[2] - c.b);
      // Floyd-Steinberg weights: 7, 3, 5 and 1 sixteenths add up to the whole error.
      if (dither == 2) {
        add(0, x + 1, er * 7 / 16, eg * 7 / 16, eb * 7 / 16);
        add(1, x - 1, er * 3 / 16, eg * 3 / 16, eb * 3 / 16);
        add(1, x, er * 5 / 16, eg * 5 / 16, eb * 5 / 16);
        add(1, x + 1, er / 16, eg / 16, eb / 16);
      } else {
        // Six neighbours get an eighth each, so a quarter of the error is dropped. One of them
        // lies two rows down, which is why three rows of errors are kept.
        for (const auto& [dx, dy] : {std::pair{1, 0}, {2, 0}, {-1, 1}, {0, 1}, {1, 1}, {0, 2}})
          add(dy, x + dx, er / 8, eg / 8, eb / 8);
      }
    }
    if (spreads) {
      // Moves the next two rows up one place and clears the third. The destination lies before the
      // source, so a forward copy is right although they overlap.
      std::copy(errors.begin() + ptrdiff_t(rowFloats), errors.end(), errors.begin());
      std::fill(errors.end() - ptrdiff_t(rowFloats), errors.end(), 0.0f);
    }
  }
  return true;
}

}  // namespace

// Reports failure only through its outputs: with too few pixels, or when the merging doesn't
// succeed, all three stay as the caller had them. If progress asks to stop during dithering, the
// palette is complete but the rows not reached hold 0.
void FitPictureToPalette(const DecodedImage& picture, const PictureImportOptions& options,
                         std::vector<uint8_t>& numbers, std::vector<Rgb>& palette, int32_t& seeThrough,
                         ReductionProgress* progress) {
  const int32_t w = std::max(picture.width, 0), h = std::max(picture.height, 0);
  const size_t count = size_t(w) * size_t(h);
  // A palette picture passes through as it is: the wanted colour count, machine and dither are not
  // applied to it.
  if (picture.isPalette) {
    numbers.assign(count, 0);
    std::copy_n(picture.indices.begin(), std::min(count, picture.indices.size()), numbers.begin());
    palette = picture.palette.empty() ? std::vector<Rgb>{Rgb{0, 0, 0}} : picture.palette;
    seeThrough = picture.seeThrough;
    for (uint8_t& n : numbers)
      if (n >= palette.size()) n = 0;
    return;
  }
  if (picture.rgba.size() < count) return;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(picture.rgba.data());
  {
    // Tried on local copies, because a failed ExactPalette leaves its outputs half made and the
    // caller's must stay untouched.
    std::vector<uint8_t> exactNumbers;
    std::vector<Rgb> exactPalette;
    bool clear = false;
    if (ExactPalette(bytes, count, exactNumbers, exactPalette, clear)) {
      numbers = std::move(exactNumbers);
      palette = std::move(exactPalette);
      seeThrough = clear ? 0 : -1;
      return;
    }
  }
  bool clear = false;
  for (size_t i = 0; i < count && !clear; ++i) clear = bytes[i * 4 + 3] < 128;
  std::function<Rgb(Rgb)> snap;
  if (const SystemProfile* machine = options.machine) snap = [machine](Rgb c) { return SnapToSystemColour(*machine, c); };
  ColourReduction merged;
  {
    const std::vector<uint8_t> samples(bytes, bytes + count * 4);
    if (!MergeAlikeColours(samples, std::clamp(options.colours, 2, 256) - (clear ? 1 : 0), snap, merged, progress))
      return;
  }
  palette = std::move(merged.palette);
  if (progress) progress->SetText("Fitting every pixel to them...");
  if (clear) palette.insert(palette.begin(), Rgb{0, 0, 0});
  seeThrough = clear ? 0 : -1;
  numbers.assign(count, 0);
  // Any dither kind outside 1 to 3 gets the plain fit, so FitPixelsOneByOne sees only the kinds it
  // knows.
  if (options.dither == 0 || options.dither < 0 || options.dither > 3) {
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* p = bytes + i * 4;
      if (p[3] < 128) continue;
      const uint16_t k = merged.IndexOf(Rgb{p[0], p[1], p[2]});
      numbers[i] = uint8_t((k == ColourReduction::kNoColour ? 0 : k) + (clear ? 1 : 0));
    }
    return;
  }
  FitPixelsOneByOne(bytes, w, h, palette, clear, options.dither, numbers, progress);
}

// Both sides must be at least 1. With `rowsInOrder` set, the caller promises each source row once,
// whole and from the top; without it, rows may come in pieces and in any order.
PictureShrinker::PictureShrinker(int32_t width, int32_t height, bool palette, bool rowsInOrder)
    : width_(width), height_(height), newWidth_(width), newHeight_(height), palette_(palette),
      inOrder_(rowsInOrder) {
  if (width > kOpenedPictureLimit || height > kOpenedPictureLimit) {
    // The tighter side sets one scale for both: 8192 x 6000 gives 0.5 and becomes 4096 x 3000. For
    // 8192 x 1 the height truncates to 0 and is raised to 1.
    const double s = std::min(double(kOpenedPictureLimit) / height, double(kOpenedPictureLimit) / width);
    newWidth_ = std::max(1, int32_t(std::trunc(width * s)));
    newHeight_ = std::max(1, int32_t(std::trunc(height * s)));
  }
  const int32_t ow = width_, oh = height_, nw = newWidth_, nh = newHeight_;
  // -1 marks a source row or column that no new pixel reads. It remains only in palette pictures,
  // since averaging gives every source pixel a place.
  newRowOf_.assign(size_t(oh), -1);
  newColumnOf_.assign(size_t(ow), -1);
  if (palette_) {
    // The pixel under each new pixel's centre.
    auto centre = [](int32_t i, int32_t old, int32_t now) {
      // For 8192 columns made 4096, new pixels 0, 1 and 2 read columns 1, 3 and 5.
      return int32_t(std::min<int64_t>((int64_t(2 * i + 1) * old) / (2 * int64_t(now)), old - 1));
    };
    sourceColumn_.resize(size_t(nw));
    for (int32_t x = 0; x < nw; ++x) {
      sourceColumn_[size_t(x)] = centre(x, ow, nw);
      // As no side grows, two new columns never share a source column, so this reverse lookup
      // loses none.
      newColumnOf_[size_t(sourceColumn_[size_t(x)])] = x;
    }
    for (int32_t y = 0; y < nh; ++y) newRowOf_[size_t(centre(y, oh, nh))] = y;
    ResizeForWriting(indices_, size_t(nw) * size_t(nh));
    return;
  }
  // The rows (or columns) each new pixel covers: from i * old / now up to
  // (i + 1) * old / now, at least one. As no side grows, these spans tile the
  // picture and every source pixel falls in exactly one new pixel.
  auto spans = [](int32_t old, int32_t now, std::vector<int32_t>& newOf, std::vector<int32_t>& count,
                  std::vector<int32_t>* first) {
    count.resize(size_t(now));
    if (first) first->resize(size_t(now));
    for (int32_t i = 0; i < now; ++i) {
      // Five rows made into two: the first new row covers 0 and 1, the second 2 to 4, so the
      // counts are 2 and 3.
      const int32_t from = int32_t(int64_t(i) * old / now);
      const int32_t to = std::max(from + 1, int32_t(int64_t(i + 1) * old / now));
      count[size_t(i)] = to - from;
      if (first) (*first)[size_t(i)] = from;
      for (int32_t k = from; k < to && k < old; ++k) newOf[size_t(k)] = i;
    }
  };
  spans(oh, nh, newRowOf_, rowCount_, &firstRow_);
  spans(ow, nw, newColumnOf_, columnCount_, nullptr);
  ResizeForWriting(colours_, size_t(nw) * size_t(nh));
  // Rows in order need sums for one new row at a time, 64 KiB at 4096 wide. Otherwise all new rows
  // stay open until Finish, 256 MiB for 4096 x 4096.
  sums_.assign(size_t(nw) * 4 * (inOrder_ ? 1 : size_t(nh)), 0);
}

// Takes `count` pixels of source row `y`, at columns x0, x0 + dx and so on, which suits both whole
// rows and the passes of an interlaced PNG: x0 = 4 and dx = 8 means columns 4, 12, 20.
void PictureShrinker::Row(uint32_t y, uint32_t x0, uint32_t dx, const uint8_t* pixels, uint32_t count) {
  if (y >= uint32_t(height_)) return;
  const int32_t newRow = newRowOf_[y];
  if (palette_) {
    // Done before unused rows are left out, so the highest number covers every pixel of the source
    // and not just those kept.
    highest_ = std::max(highest_, HighestColourNumber(pixels, count));
    if (newRow < 0) return;
    uint8_t* out = indices_.data() + size_t(newRow) * size_t(newWidth_);
    if (x0 == 0 && dx == 1 && count == uint32_t(width_)) {
      for (int32_t x = 0; x < newWidth_; ++x) out[x] = pixels[sourceColumn_[size_t(x)]];
    } else {
      for (uint32_t i = 0, sx = x0; i < count && sx < uint32_t(width_); ++i, sx += dx)
        if (const int32_t x = newColumnOf_[sx]; x >= 0) out[x] = pixels[i];
    }
    return;
  }
  // `newRow` can't be -1 here, because the averaging spans cover every source row.
  uint32_t* sums = sums_.data() + (inOrder_ ? 0 : size_t(newRow) * size_t(newWidth_) * 4);
  for (uint32_t i = 0, sx = x0; i < count && sx < uint32_t(width_); ++i, sx += dx) {
    uint32_t* s = sums + size_t(newColumnOf_[sx]) * 4;
    const uint8_t* p = pixels + size_t(i) * 4;
    s[0] += p[0];
    s[1] += p[1];
    s[2] += p[2];
    s[3] += p[3];
  }
  // The last source row of the span completes the new row: a span from row 2 with 3 rows is
  // finished at row 4. The sums are then cleared for reuse by the next one.
  if (inOrder_ && int32_t(y) == firstRow_[size_t(newRow)] + rowCount_[size_t(newRow)] - 1) {
    FlushSums(newRow, sums);
    std::fill(sums_.begin(), sums_.end(), 0u);
  }
}

// Each new pixel of a row: the rounded mean of the pixels it covers.
void PictureShrinker::FlushSums(int32_t newRow, uint32_t* sums) {
  uint32_t* out = colours_.data() + size_t(newRow) * size_t(newWidth_);
  for (int32_t x = 0; x < newWidth_; ++x) {
    const uint32_t n = uint32_t(rowCount_[size_t(newRow)]) * uint32_t(columnCount_[size_t(x)]);
    uint32_t c = 0;
    // Adding half of `n` rounds to nearest: a sum of 10 over 4 pixels gives (10 + 2) / 4 = 3. Each
    // channel, alpha included, is averaged on its own and packed with red lowest.
    for (int k = 0; k < 4; ++k) c |= ((sums[size_t(x) * 4 + size_t(k)] + n / 2) / n) << (8 * k);
    out[x] = c;
  }
}

// Call once, after the last row, as the pixel buffers move into `picture`. It does not set
// `isPalette` or the palette; those are the caller's to fill in.
void PictureShrinker::Finish(DecodedImage& picture) {
  if (!palette_ && !inOrder_)
    for (int32_t y = 0; y < newHeight_; ++y) FlushSums(y, sums_.data() + size_t(y) * size_t(newWidth_) * 4);
  picture.width = newWidth_;
  picture.height = newHeight_;
  if (palette_)
    picture.indices = std::move(indices_);
  else
    picture.rgba = std::move(colours_);
  sums_ = {};
}

// Returns whether the picture was changed. The shrinker writes to its own buffers, so `data` stays
// valid until Finish replaces the picture's pixels.
bool ShrinkToMaxSize(DecodedImage& picture) {
  const int32_t ow = picture.width, oh = picture.height;
  if (ow <= kOpenedPictureLimit && oh <= kOpenedPictureLimit) return false;
  PictureShrinker shrinker(ow, oh, picture.isPalette, true);
  const size_t bytesEach = picture.isPalette ? 1 : 4;
  const uint8_t* data = picture.isPalette ? picture.indices.data()
                                          : reinterpret_cast<const uint8_t*>(picture.rgba.data());
  const size_t have = (picture.isPalette ? picture.indices.size() : picture.rgba.size()) * bytesEach;
  const size_t rowBytes = size_t(ow) * bytesEach;
  std::vector<uint8_t> partial;  // a row past the end of the pixels: what there is, then zeros
  for (int32_t y = 0; y < oh; ++y) {
    const size_t at = size_t(y) * rowBytes;
    const uint8_t* row = data + at;
    if (at + rowBytes > have) {
      partial.assign(rowBytes, 0);
      if (at < have) std::copy(data + at, data + have, partial.begin());
      row = partial.data();
    }
    shrinker.Row(uint32_t(y), 0, 1, row, uint32_t(ow));
  }
  shrinker.Finish(picture);
  return true;
}

bool ReadPngMadeToFit(const std::filesystem::path& path, DecodedImage& picture, int32_t& fileWidth,
                      int32_t& fileHeight, std::string& error) {
  // The source may have sides up to 16384; it is the shrinker that brings the result down to 4096.
  picture = DecodedImage::Prepared(16384);
  try {
    std::vector<uint8_t> start;
    if (!ReadFileStart(path, 33, start, error)) return false;  // the signature and header
    PngHeader header;
    if (!CheckPngHeader(start, picture.sizeLimit, header, error)) return false;
    const bool palette = header.colourType == 3;
    // An interlaced file delivers its rows over several passes, so only a file without interlacing
    // can promise them in order.
    PictureShrinker shrinker(int32_t(header.width), int32_t(header.height), palette, header.interlace == 0);
    std::vector<uint8_t> paletteRgba;
    const unsigned code = StreamPngFile(path, shrinker, paletteRgba, error);
    // StreamPngFile was given `error`, so this way out keeps it rather than putting the general
    // message over it.
    if (code == kPngFileUnreadable) return false;
    if (code != 0) {
      error = "The PNG couldn't be read.";
      return false;
    }
    shrinker.Finish(picture);
    if (palette) {
      picture.isPalette = true;
      TakePngPalette(paletteRgba, picture);
      picture.palette = CoveringPalette(std::move(picture.palette), shrinker.Highest());
    }
    // The file's own size goes back to the caller, which compares it with the picture's to tell
    // whether it was made smaller.
    fileWidth = int32_t(header.width);
    fileHeight = int32_t(header.height);
    return true;
  } catch (const std::bad_alloc&) {
    // Gives up whatever was filled in so far, so the caller gets an empty picture rather than half
    // of one.
    picture = DecodedImage::Prepared(16384);
    error = "There isn't enough memory to open this picture.";
    return false;
  }
}

}  // namespace qrl
