#pragma once
// Decoded pictures into documents, big pictures made smaller, the size check
// every picture reader shares, and the PNG reader of the built-in readers
// (the others are in export/).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "document/decoded_image.h"
#include "document/document.h"
#include "document/png_rows.h"

namespace qrl {

class ReductionProgress;

// The largest side of a picture made from a file.
constexpr int32_t kOpenedPictureLimit = 4096;

// Makes a new document of a decoded picture, its screen mode "Opened W x H".
// Palette pictures keep their colour numbers (cut or filled with 0 to the
// picture's size), their first 256 colours (black added to reach 2, or to
// reach the highest colour number used) and their see-through colour when it
// lies in the palette (else 0). 32-bit pictures stay true colour with
// `keepTrueColour`; otherwise fewer than 256 opaque colours are kept exactly,
// and more are merged for `options.machine` to `options.colours` (one entry
// less, colour 0 black, for pixels with alpha below 128) and fitted with
// `options.dither`, `reduced` set when given. With `paletteToTrueColour` a
// palette picture is made true colour. Writes a report beginning "Opened "
// (with the colour report of a reduction) into `note` when given. Empty, with
// "The picture is empty or too large (the most is 4096 x 4096).", "The
// picture data is incomplete." (32-bit pictures) or "The colours couldn't be
// reduced." in `error`, when it cannot.
std::unique_ptr<Document> PictureToDocument(const DecodedImage& picture, const PictureImportOptions& options,
                                            bool* reduced, std::string& error, std::string* note);

// The same, moving the picture's pixels into the document instead of copying
// them.
std::unique_ptr<Document> PictureToDocument(DecodedImage&& picture, const PictureImportOptions& options,
                                            bool* reduced, std::string& error, std::string* note);

// Shrinks a picture with a side above 4096 to fit 4096 x 4096, keeping its
// shape (each side at least 1): colour numbers take the pixel under each new
// pixel's centre, 32-bit colours the rounded mean of the pixels each new
// pixel covers. False, changing nothing, for a picture that fits.
bool ShrinkToMaxSize(DecodedImage& picture);

// Makes a picture smaller as ShrinkToMaxSize does, from its rows as they come
// (a picture that fits keeps its size), so that the whole picture never needs
// to be held: colour numbers keep the rows and columns under each new pixel's
// centre, 32-bit colours add each row into the new pixels it covers. Rows in
// order (top to bottom, each once) need sums for one new row only; rows in any
// order, as interlaced files give them, keep sums for the whole new picture.
class PictureShrinker final : public PngRowReceiver {
 public:
  PictureShrinker(int32_t width, int32_t height, bool palette, bool rowsInOrder);
  // Pixels as PngRowReceiver gives them: one colour number, or four RGBA bytes.
  void Row(uint32_t y, uint32_t x0, uint32_t dx, const uint8_t* pixels, uint32_t count) override;
  // The largest colour number of every row seen (0 for 32-bit pictures).
  uint8_t Highest() const { return highest_; }
  // Sets the new size and pixels of `picture` (its colour numbers or colours;
  // nothing else) and leaves the shrinker empty.
  void Finish(DecodedImage& picture);

 private:
  void FlushSums(int32_t newRow, uint32_t* sums);

  int32_t width_, height_, newWidth_, newHeight_;
  bool palette_, inOrder_;
  std::vector<int32_t> newRowOf_, newColumnOf_;  // source row / column -> new one, -1 for none
  std::vector<int32_t> sourceColumn_;            // palette: the column under each new column's centre
  std::vector<int32_t> firstRow_, rowCount_, columnCount_;  // the rows and columns each new pixel covers
  std::vector<uint8_t> indices_;
  std::vector<uint32_t> colours_, sums_;
  uint8_t highest_ = 0;
};

// Reads a PNG file straight into a picture made as small as ShrinkToMaxSize
// would make it, a row at a time (StreamPngFile), so that memory holds little
// more than the result; the size the file gives goes into `fileWidth` and
// `fileHeight`. The picture, checks and messages are those of
// ReadBuiltInPicture (size limit 16384) followed by ShrinkToMaxSize.
bool ReadPngMadeToFit(const std::filesystem::path& path, DecodedImage& picture, int32_t& fileWidth,
                      int32_t& fileHeight, std::string& error);

// Reads a PNG file as the built-in picture reader does: palette PNGs as
// colour numbers, every other kind as 32-bit colours, within the picture's
// size limit. False with a sentence in `error`.
bool ReadPngPicture(const std::filesystem::path& path, DecodedImage& picture, std::string& error);

// A picture fitted to at most `options.colours` colours for the tile-set
// maker. A palette picture gives its colour numbers (cut or filled with 0,
// those past the palette 0), its palette (black alone when it has none) and
// its see-through number. A 32-bit picture whose colours fit 256 entries
// (black first for pixels with alpha below 128) keeps them exactly; any other
// is merged for `options.machine` (reporting to `progress`) and fitted pixel
// by pixel with `options.dither`, the nearest colour of each 4 x 4 x 4 cell
// of colour values found once. `seeThrough` is 0 when pixels have alpha below
// 128 (they take 0), else -1. A stop asked during the merge leaves the
// outputs as they were; one asked during the fit leaves the rows not reached 0.
void FitPictureToPalette(const DecodedImage& picture, const PictureImportOptions& options,
                         std::vector<uint8_t>& numbers, std::vector<Rgb>& palette, int32_t& seeThrough,
                         ReductionProgress* progress = nullptr);

// Colour numbers and a palette of `count` pixels of RGBA bytes when they fit
// 256 entries: entry 0 black for the pixels with alpha below 128 when there
// are any (`seeThrough` says so), then the other pixels' colours in the order
// they are met. False when they need more.
bool ExactPalette(const uint8_t* rgba, size_t count, std::vector<uint8_t>& numbers, std::vector<Rgb>& palette,
                  bool& seeThrough);

// A decoded picture as RGBA bytes (four a pixel): palette colours opaque,
// the see-through colour and numbers past the palette transparent black.
// False, `rgba` empty, for an empty picture or one missing pixels.
bool PictureToRgba(const DecodedImage& picture, std::vector<uint8_t>& rgba);

// The current frame of a document's visible layers as RGBA bytes: a
// true-colour picture's colours as they are; a palette picture's colour
// numbers in palette 0's colours (the last for numbers past it), opaque, and
// the see-through colour transparent black (opaque in its colour too when
// `seeThroughClear` is false, for pictures whose files have no see-through
// pixels).
std::vector<uint8_t> FrameToRgba(const Document& document, bool seeThroughClear = true);

// The largest of `count` colour numbers (0 for none).
uint8_t HighestColourNumber(const uint8_t* numbers, size_t count);

// "320 x 200", as the opening notes and messages write sizes.
std::string SizeText(int32_t width, int32_t height);

// A document just made from a file: no path yet, no unsaved changes, and new
// stamps so that every view rebuilds what it shows.
void Freshen(Document& doc);

}  // namespace qrl
