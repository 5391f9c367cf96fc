/*
 * Places print items on pages as pictures, texts and lines, measured in dots. LayoutPrintPages
 * works out the page measures once, keeps them in a PageFrame shared with the helpers, and takes
 * the items in order. Each drawable item goes one of three ways: scaled onto a page of its own,
 * cut into parts by LaySplitPicture, or packed in rows beside its neighbours. Headers come last
 * because "page 2 of 5" needs the final count. The layout draws nothing; it only records positions
 * for a later writer.
 */
#include "export/print_layout.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace qrl {

const std::vector<PaperSize>& PaperSizes() {
  static const std::vector<PaperSize> table = {
      {"A4", 210.0f, 297.0f},       {"A3", 297.0f, 420.0f},       {"A5", 148.0f, 210.0f},
      {"Letter", 215.9f, 279.4f},   {"Legal", 215.9f, 355.6f},    {"Tabloid", 279.4f, 431.8f},
  };
  return table;
}

// The reference points into the list PixelFonts() returns, which must hold at least one font for
// the fallback to work.
const PixelFont& PrintCaptionFont() {
  const std::vector<PixelFont>& fonts = PixelFonts();
  for (const PixelFont& font : fonts)
    if (font.name == "Spleen 8 x 16") return font;
  return fonts.back();
}

// In font pixels, so it has to be multiplied by the layout's textScale before it is compared with
// dots.
int32_t PrintTextWidth(const std::string& text) {
  int32_t w = 0, h = 0;
  LayoutText(PrintCaptionFont(), text, 0, 2, w, h);
  return w;
}

std::string PrintDateText(int32_t day, int32_t month, int32_t year) {
  static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
  // Month 0 reads January and 13 reads December, so the table is never read outside its twelve
  // names. Day and year are written as given.
  return std::to_string(day) + " " + kMonths[std::clamp(month, 1, 12) - 1] + " " + std::to_string(year);
}

std::string PrintDateText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm counts months from 0 and years from 1900: 7 March 2025 arrives as 7, 2 and 125.
  return PrintDateText(local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
}

namespace print_layout_detail {

// The measures every item of one layout shares, in dots.
struct PageFrame {
  double dotsPerMm = 0;
  double textScale = 1, lineHeight = 18, gap = 0;
  // The content area: inside the margins and below the header.
  double left = 0, top = 0, width = 0, height = 0;
};

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The extra 2 * textScale is the space between picture and caption, the same offset used where the
// text is placed. Two lines at textScale 1 take 2 * 18 + 2 = 38 dots.
double CaptionHeight(const PrintItem& item, const PrintSettings& settings, const PageFrame& f) {
  if (!settings.labels || item.caption.empty()) return 0;
  return double(std::count(item.caption.begin(), item.caption.end(), '\n') + 1) * f.lineHeight + 2 * f.textScale;
}

// A picture too large for one page: one part a page, captioned with its row
// and column, dashed lines where the neighbouring parts begin.
// False, adding nothing, when the parts would take the layout past
// kMostPrintPages.
bool LaySplitPicture(const PrintItem& item, int32_t index, double drawnW, double drawnH, double dotsX, double dotsY,
                     const PrintSettings& settings, const PageFrame& f, std::vector<PrintPage>& pages) {
  // One caption line is reserved whatever the labels setting says, since every part carries its
  // row and column.
  const double roomDown = f.height - (2 * f.textScale + f.lineHeight);
  if (roomDown < 1) return true;
  // At most half the room, so the step from one part to the next stays positive and the divisions
  // below are sound.
  const double overlap = std::clamp(double(settings.overlapMm) * f.dotsPerMm, 0.0, std::min(roomDown, f.width) / 2);
  // With 1000 dots of width, an overlap of 100 and a picture 2700 wide, (2700 - 100) / 900 rounds
  // up to 3 columns, beginning at 0, 900 and 1800.
  const double across = drawnW <= f.width ? 1 : std::ceil((drawnW - overlap) / (f.width - overlap));
  const double down = drawnH <= roomDown ? 1 : std::ceil((drawnH - overlap) / (roomDown - overlap));
  // Compared as doubles, before the casts, because a huge count might not fit an int64_t. Pages
  // already laid out count towards the limit.
  if (across * down > double(kMostPrintPages - int64_t(pages.size()))) return false;
  const int64_t columns = int64_t(across), rows = int64_t(down);
  const std::string head = FirstLine(item.caption);
  const double t = std::max(1.0, f.textScale / 2);
  for (int64_t r = 0; r < rows; ++r)
    for (int64_t c = 0; c < columns; ++c) {
      PrintPage& page = pages.emplace_back();
      PrintPlacement piece;
      piece.item = index;
      piece.x = f.left;
      piece.y = f.top;
      piece.srcX = double(c) * (f.width - overlap);
      piece.srcY = double(r) * (roomDown - overlap);
      piece.w = std::min(drawnW - piece.srcX, f.width);
      piece.h = std::min(drawnH - piece.srcY, roomDown);
      piece.dotsX = dotsX;
      piece.dotsY = dotsY;
      page.placements.push_back(piece);
      char part[96];
      std::snprintf(part, sizeof part, "part %lld of %lld: row %lld, column %lld", (long long)(r * columns + c + 1),
                    (long long)(rows * columns), (long long)(r + 1), (long long)(c + 1));
      // Only the caption's first line is used, as there is room for one: "Frame 3, part 2 of 6:
      // row 1, column 2".
      page.texts.push_back({f.left, f.top + piece.h + 2 * f.textScale, head.empty() ? part : head + ", " + part, false});
      if (!settings.assemblyMarks || overlap <= 0) continue;
      // In the example above the first line stands at 900, where the next part begins, and the
      // second at 100, where the previous part ends. The two after them do the same for rows.
      if (c + 1 < columns) page.lines.push_back({f.left + f.width - overlap, f.top, t, piece.h, 60, true});
      if (c > 0) page.lines.push_back({f.left + overlap, f.top, t, piece.h, 60, true});
      if (r + 1 < rows) page.lines.push_back({f.left, f.top + roomDown - overlap, piece.w, t, 60, true});
      if (r > 0) page.lines.push_back({f.left, f.top + overlap, piece.w, t, 60, true});
    }
  return true;
}

void AddHeaders(const PrintSettings& settings, const PageFrame& f, double margin, std::vector<PrintPage>& pages) {
  const size_t count = pages.size();
  for (size_t n = 0; n < count; ++n) {
    PrintPage& page = pages[n];
    if (!settings.title.empty()) page.texts.push_back({margin, margin, settings.title, false});
    std::string right = settings.date;
    if (count > 1) {
      if (!right.empty()) right += "   ";
      right += "page " + std::to_string(n + 1) + " of " + std::to_string(count);
    }
    if (!right.empty()) page.texts.push_back({f.left + f.width, margin, right, true});
    // The rule starts 19 * textScale below the margin and the content 22 * textScale below it, so
    // the rule stays clear of the pictures.
    page.lines.push_back({f.left, margin + f.lineHeight + f.textScale, f.width, std::max(1.0, f.textScale / 2), 120, false});
  }
}

}  // namespace print_layout_detail

using namespace print_layout_detail;

PrintLayout LayoutPrintPages(const std::vector<PrintItem>& items, const PrintPaper& paper,
                             const PrintSettings& settings, int32_t dpi) {
  PrintLayout layout;
  layout.dpi = std::clamp(dpi, 10, 2400);
  PageFrame f;
  f.dotsPerMm = layout.dpi / 25.4;
  // A4 at 300 dpi is 11.81 dots to the millimetre and comes to 2480 x 3508 dots.
  layout.pageWidth = int32_t(std::max(1.0, std::round(double(paper.widthMm) * f.dotsPerMm)));
  layout.pageHeight = int32_t(std::max(1.0, std::round(double(paper.heightMm) * f.dotsPerMm)));
  // Aims at letters about 2.6 mm high from a 16-pixel font, in whole dots per font pixel: 1.92
  // becomes 2 at 300 dpi.
  layout.textScale = std::max(1.0, std::round(f.dotsPerMm * 2.6 / 16));
  f.textScale = layout.textScale;
  f.lineHeight = 18 * f.textScale;
  f.gap = 4 * f.dotsPerMm;
  const double smallerSide = std::min(double(paper.widthMm), double(paper.heightMm));
  // Held to a third of the shorter side, so a third of it is left for content: 60 mm on A5 becomes
  // 49.3 mm.
  const double margin = std::clamp(double(paper.marginMm), 0.0, std::max(0.0, smallerSide / 3)) * f.dotsPerMm;
  const double header = settings.header ? 22 * f.textScale : 0;
  f.left = margin;
  f.top = margin + header;
  f.width = layout.pageWidth - 2 * margin;
  f.height = layout.pageHeight - 2 * margin - header;
  if (f.width < 8 || f.height < 8) return layout;

  std::vector<PrintPage>& pages = layout.pages;
  // Drops the pages laid so far, so the caller gets all or none. The sentence is built from
  // thousands, so kMostPrintPages has to stay a multiple of 1000.
  const auto tooMany = [&layout] {
    layout.pages.clear();
    layout.problem = "That would take more than " + std::to_string(kMostPrintPages / 1000) +
                     ",000 pages: print the pixels smaller, or fit each picture to the page.";
    return layout;
  };
  // True while the last page is open for packing; the cursor and row height mean something only
  // then.
  bool havePage = false;
  double cursorX = 0, cursorY = 0, rowHeight = 0;
  for (size_t index = 0; index < items.size(); ++index) {
    const PrintItem& item = items[index];
    if (item.width < 1 || item.height < 1) continue;
    const double pw = std::max(1, item.pixelWidth), ph = std::max(1, item.pixelHeight);
    const double captionH = CaptionHeight(item, settings, f);
    if (settings.fitToPage) {
      if (int64_t(pages.size()) >= kMostPrintPages) return tooMany();
      PrintPage& page = pages.emplace_back();
      const double room = f.height - captionH;
      double s = std::min(room / (ph * item.height), f.width / (pw * item.width));
      // Whole scales give every pixel the same number of dots. A picture 300 x 200 in 2000 x 2900
      // dots could take 6.67 and gets 6, so 1800 x 1200. Below 1 the fraction stays, as rounding
      // down would give 0.
      if (s >= 1) s = std::floor(s);
      if (!(s > 0)) continue;
      PrintPlacement piece;
      piece.item = int32_t(index);
      piece.dotsX = s * pw;
      piece.dotsY = s * ph;
      piece.w = item.width * piece.dotsX;
      piece.h = item.height * piece.dotsY;
      piece.x = std::floor(f.left + (f.width - piece.w) / 2);
      piece.y = std::floor(f.top + (room - piece.h) / 2);
      page.placements.push_back(piece);
      if (captionH > 0) page.texts.push_back({piece.x, piece.y + piece.h + 2 * f.textScale, item.caption, false});
      continue;
    }
    // Rounded to whole dots, at least one: 0.5 mm at 300 dpi is 5.9 and becomes 6.
    const double unit = std::max(1.0, std::round(double(settings.mmPerPixel) * f.dotsPerMm));
    double dotsX = pw * unit, dotsY = ph * unit;
    // A fixed width replaces the per-pixel size and isn't rounded, so the picture keeps the width
    // asked for; the height follows the pixel shape.
    if (item.widthMm > 0) {
      dotsX = double(item.widthMm) * f.dotsPerMm / item.width;
      dotsY = dotsX * ph / pw;
    }
    const double drawnW = item.width * dotsX, drawnH = item.height * dotsY;
    if (drawnW > f.width || captionH + drawnH > f.height) {
      if (!LaySplitPicture(item, int32_t(index), drawnW, drawnH, dotsX, dotsY, settings, f, pages)) return tooMany();
      // The last page now holds a part, so the next small picture must open a new one.
      havePage = false;
      continue;
    }
    const double captionW = captionH > 0 ? double(PrintTextWidth(item.caption)) * f.textScale : 0;
    // The cell grows with a wide caption so it doesn't run into the next picture, but never past
    // the content width.
    const double cellW = std::max(drawnW, std::min(captionW, f.width));
    bool newPage = !havePage;
    if (havePage) {
      // The first picture of a row never wraps, which would only leave an empty row. The half dot
      // forgives rounding in the fractional cursor.
      if (cursorX > f.left && cursorX + cellW > f.left + f.width + 0.5) {
        cursorX = f.left;
        cursorY += rowHeight + f.gap;
        rowHeight = 0;
      }
      // Tested after the wrap, so it judges the row the picture would really stand in.
      if (cursorY + drawnH + captionH > f.top + f.height + 0.5) newPage = true;
    }
    if (newPage) {
      if (int64_t(pages.size()) >= kMostPrintPages) return tooMany();
      pages.emplace_back();
      havePage = true;
      cursorX = f.left;
      cursorY = f.top;
      rowHeight = 0;
    }
    PrintPage& page = pages.back();
    PrintPlacement piece;
    piece.item = int32_t(index);
    piece.x = std::floor(cursorX);
    piece.y = std::floor(cursorY);
    piece.w = drawnW;
    piece.h = drawnH;
    piece.dotsX = dotsX;
    piece.dotsY = dotsY;
    page.placements.push_back(piece);
    if (captionH > 0) page.texts.push_back({piece.x, piece.y + drawnH + 2 * f.textScale, item.caption, false});
    cursorX += cellW + f.gap;
    // Captions count in the row's height, so the next row starts below the tallest picture and its
    // text.
    rowHeight = std::max(rowHeight, captionH + drawnH);
  }
  if (settings.header) AddHeaders(settings, f, margin, pages);
  return layout;
}

}  // namespace qrl
