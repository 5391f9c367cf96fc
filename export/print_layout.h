#pragma once
// Printing and PDF output share one pipeline: the open picture becomes a list
// of print items (pictures with captions), the items are laid out on pages of
// a paper at a resolution (this file), and a laid-out page is drawn into
// pixels and written as a PDF (export/print_page.h). Everything on a page is
// measured in dots at the layout's resolution, from the paper's top-left.
#include <cstdint>
#include <string>
#include <vector>

#include "base/pixel_fonts.h"

namespace qrl {

// One row of the paper table, portrait, in millimetres.
struct PaperSize {
  std::string name;
  float widthMm = 0, heightMm = 0;
};

// A4, A3, A5, Letter, Legal and Tabloid, in that order (the Print window's
// paper index counts in it). Built on first use and kept.
const std::vector<PaperSize>& PaperSizes();

// What the Print window prints.
enum class PrintWhat : int32_t {
  Picture = 0,
  EveryFrame = 1,
  Tiles = 2,
  Storyboard = 3,
  Map = 4,
  MapOverview = 5,
  Palette = 6,
};

// One picture to print.
struct PrintItem {
  std::string caption;  // under the picture when labels are on; lines split by "\n"
  int32_t width = 0, height = 0;  // a side below 1: skipped by the layout
  std::vector<uint8_t> rgba;      // width x height RGBA pixels, rows top to bottom
  int32_t pixelWidth = 1, pixelHeight = 1;  // pixel shape; read as at least 1
  int32_t tileWidth = 0, tileHeight = 0;    // tile grid step in item pixels; 0: none
  float widthMm = 0;  // fixed printed width of the whole picture (per-pixel mode); 0: none
};

// The page options of a print or PDF job (a copyable value each job holds).
struct PrintSettings {
  bool fitToPage = true;  // each picture on a page of its own, as large as fits
  float mmPerPixel = 0.5f;
  bool labels = true;
  bool header = true;
  bool pixelGrid = false;
  float overlapMm = 6;  // shared by neighbouring parts of a split picture
  bool assemblyMarks = true;
  std::string title;
  std::string date;
};

// One piece of one item on one page, in dots.
struct PrintPlacement {
  int32_t item = -1;
  double x = 0, y = 0, w = 0, h = 0;
  double srcX = 0, srcY = 0;  // where the piece begins inside the item's drawn picture
  double dotsX = 1.0, dotsY = 1.0;  // size of one item pixel
};

struct PrintText {
  double x = 0, y = 0;  // y: top of the text
  std::string text;
  bool rightAligned = false;  // x is the right edge
};

// A filled rectangle.
struct PrintLine {
  double x = 0, y = 0, w = 0, h = 0;
  uint8_t grey = 0;
  bool dashed = false;
};

struct PrintPage {
  std::vector<PrintPlacement> placements;
  std::vector<PrintText> texts;
  std::vector<PrintLine> lines;
};

// The most pages one layout holds: a picture printed big enough to need more
// (a map at 10 mm a pixel) gives no pages and the sentence in `problem`.
inline constexpr int64_t kMostPrintPages = 10000;

struct PrintLayout {
  int32_t dpi = 300;
  int32_t pageWidth = 0, pageHeight = 0;
  double textScale = 1.0;  // dots per caption-font pixel
  std::vector<PrintPage> pages;
  std::string problem;  // why there are no pages, when the layout itself refused them
};

// The paper as laid out: width and height in mm (already swapped for
// landscape) and the margin in mm.
struct PrintPaper {
  float widthMm = 0, heightMm = 0, marginMm = 0;
};

// The items laid out on pages at `dpi` (clamped to 10..2400). Never fails: a
// paper whose content area is under 8 dots gives no pages, items without
// pixels are skipped, and more than kMostPrintPages pages give none, with
// `problem` saying so. Reads only its arguments; safe on any thread.
PrintLayout LayoutPrintPages(const std::vector<PrintItem>& items, const PrintPaper& paper,
                             const PrintSettings& settings, int32_t dpi);

// The font captions and headers are set in: "Spleen 8 x 16" (or the last
// built-in font when none has that name).
const PixelFont& PrintCaptionFont();

// Width in font pixels of a text in the caption font (letter spacing 0, line
// spacing 2; the widest line counts).
int32_t PrintTextWidth(const std::string& text);

// A date as the header prints it: "7 March 2025" (the month clamped to 1..12).
std::string PrintDateText(int32_t day, int32_t month, int32_t year);
// Today's local date in that form.
std::string PrintDateText();

}  // namespace qrl
