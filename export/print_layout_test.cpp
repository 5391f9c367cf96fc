// Laying print items out on pages, and drawing the pages into pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "export/print_layout.h"
#include "export/print_page.h"

namespace qrl::print_layout_test {

// One flat colour, so an expected pixel is simply the colour passed in. Fields not set here, such
// as the tile size and widthMm, keep PrintItem's defaults until a test changes them.
PrintItem Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255, std::string caption = "") {
  PrintItem item;
  item.caption = std::move(caption);
  item.width = w;
  item.height = h;
  for (int i = 0; i < w * h; ++i) item.rgba.insert(item.rgba.end(), {r, g, b, a});
  return item;
}

// Width, height and margin in mm. At 300 dots an inch the margin is 118.11 dots, leaving 2480 -
// 236.22 = 2243.78 dots across, a number several expectations below rest on.
const PrintPaper kA4{210, 297, 10};

TEST(PrintLayout, FitsOnePictureOnA4UnderItsHeader) {
  PrintSettings settings;
  const PrintLayout layout = LayoutPrintPages({Solid(16, 16, 1, 2, 3, 255, "castle.qrx")}, kA4, settings, 300);
  EXPECT_EQ(layout.pageWidth, 2480);
  EXPECT_EQ(layout.pageHeight, 3508);
  EXPECT_EQ(layout.textScale, 2);
  ASSERT_EQ(layout.pages.size(), 1u);
  const PrintPage& page = layout.pages[0];
  ASSERT_EQ(page.placements.size(), 1u);
  const PrintPlacement& p = page.placements[0];
  // 2243.78 / 16 is 140.24, cut to 140 whole dots so that pixels come out equally wide. 16 x 140 =
  // 2240, and (2480 - 2240) / 2 centres the picture at x 120.
  EXPECT_EQ(p.dotsX, 140);
  EXPECT_EQ(p.w, 2240);
  EXPECT_EQ(p.x, 120);
  EXPECT_EQ(p.y, 636);
  ASSERT_GE(page.texts.size(), 1u);
  EXPECT_EQ(page.texts[0].x, 120);
  // The picture ends at 636 + 2240 = 2876, so the caption starts 4 dots below it.
  EXPECT_EQ(page.texts[0].y, 2880);
  EXPECT_EQ(page.texts[0].text, "castle.qrx");
  // The header: no title, a date alone on one page, and the rule.
  ASSERT_EQ(page.texts.size(), 1u);
  settings.date = "7 March 2025";
  // This item has no caption, so the date is the single text. A right-aligned text's x is where it
  // ends, here the inner edge of the right margin.
  const PrintLayout dated = LayoutPrintPages({Solid(16, 16, 1, 2, 3)}, kA4, settings, 300);
  ASSERT_EQ(dated.pages[0].texts.size(), 1u);
  EXPECT_EQ(dated.pages[0].texts[0].text, "7 March 2025");
  EXPECT_TRUE(dated.pages[0].texts[0].rightAligned);
  EXPECT_NEAR(dated.pages[0].texts[0].x, 2480 - 118.11, 0.01);
  ASSERT_EQ(dated.pages[0].lines.size(), 1u);
  EXPECT_EQ(dated.pages[0].lines[0].grey, 120);
}

TEST(PrintLayout, ALargePictureFitsAtFractionalDotsAndIsNeverSplit) {
  const PrintLayout layout = LayoutPrintPages({Solid(5000, 100, 0, 0, 0)}, kA4, PrintSettings{}, 300);
  ASSERT_EQ(layout.pages.size(), 1u);
  // 2243.78 / 5000 is about 0.449 dots a pixel. Cutting that to whole dots would give 0, so the
  // fraction is kept and the picture fills the content width.
  EXPECT_LT(layout.pages[0].placements[0].dotsX, 1.0);
  EXPECT_NEAR(layout.pages[0].placements[0].w, 2243.78, 0.01);
}

TEST(PrintLayout, MarginIsHeldToAThirdOfTheSmallerSide) {
  PrintSettings settings;
  settings.header = false;
  // The 60 mm asked for is more than 148 / 3 = 49.33 mm, so the margin becomes 49.33. The 493.33
  // dots left hold 4 pixels of 123 dots, a width of 492.
  const PrintLayout layout = LayoutPrintPages({Solid(4, 4, 0, 0, 0)}, {148, 210, 60}, settings, 254);
  ASSERT_EQ(layout.pages.size(), 1u);
  // 148 / 3 mm at 10 dots a mm each side leaves 1480 - 986.67 dots across.
  EXPECT_EQ(layout.pages[0].placements[0].w, std::floor((1480 - 2 * 1480.0 / 3) / 4) * 4);
}

TEST(PrintLayout, PaperWithoutRoomHasNoPagesAndThePdfWriterSaysSo) {
  const PrintLayout layout = LayoutPrintPages({Solid(4, 4, 0, 0, 0)}, {1, 1, 0}, PrintSettings{}, 300);
  EXPECT_TRUE(layout.pages.empty());
  std::vector<uint8_t> bytes;
  std::string error;
  // The items can be empty because WritePdf checks the page list first and returns before it reads
  // an item.
  EXPECT_FALSE(WritePdf({}, layout, PrintSettings{}, {1, 1, 0}, bytes, error));
  EXPECT_EQ(error, "There's nothing to print.");
}

TEST(PrintLayout, PerPixelSplitsAPictureOneDotTooWide) {
  PrintSettings settings;
  settings.fitToPage = false;
  settings.mmPerPixel = 0.1f;  // one pixel a dot at 254 dots an inch
  settings.header = false;
  // Content area 2100 - 200 = 1900 dots across.
  for (const bool marks : {true, false}) {
    SCOPED_TRACE(marks);
    settings.assemblyMarks = marks;
    settings.labels = false;
    const PrintLayout layout = LayoutPrintPages({Solid(1901, 10, 0, 0, 0, 255, "wide\nsecond")}, kA4, settings, 254);
    ASSERT_EQ(layout.pages.size(), 2u);
    // The second part starts 60 dots before the first one ends, so 6 mm of picture are on both
    // pages.
    EXPECT_EQ(layout.pages[1].placements[0].srcX, 1900 - 60);
    // Just the caption's first line goes into the part text, which stays even with labels off.
    EXPECT_EQ(layout.pages[0].texts[0].text, "wide, part 1 of 2: row 1, column 1");
    EXPECT_EQ(layout.pages[1].texts[0].text, "wide, part 2 of 2: row 1, column 2");
    EXPECT_EQ(layout.pages[0].lines.size(), marks ? 1u : 0u);
    if (marks) {
      EXPECT_TRUE(layout.pages[0].lines[0].dashed);
    }
  }
  settings.overlapMm = 0;
  const PrintLayout flat = LayoutPrintPages({Solid(1901, 10, 0, 0, 0)}, kA4, settings, 254);
  ASSERT_EQ(flat.pages.size(), 2u);
  EXPECT_TRUE(flat.pages[0].lines.empty());
  EXPECT_EQ(flat.pages[0].texts[0].text, "part 1 of 2: row 1, column 1");
}

TEST(PrintLayout, PaletteSwatchesFlowInRowsWithPageNumbers) {
  PrintSettings settings;
  settings.fitToPage = false;
  settings.date = "1 May 2026";
  std::vector<PrintItem> items;
  for (int i = 0; i < 16; ++i) {
    items.push_back(Solid(1, 1, uint8_t(i * 16), 0, 0, 255, std::to_string(i) + "\n#" + std::to_string(i)));
    items.back().widthMm = 12;
  }
  const PrintLayout layout = LayoutPrintPages(items, kA4, settings, 300);
  ASSERT_EQ(layout.pages.size(), 1u);
  ASSERT_EQ(layout.pages[0].placements.size(), 16u);
  EXPECT_NEAR(layout.pages[0].placements[0].w, 12 * 300 / 25.4, 1e-9);
  EXPECT_EQ(layout.pages[0].placements[1].y, layout.pages[0].placements[0].y);
  // A swatch is 141.73 dots wide, so at most 15 fit in 2243.78 even without gaps, and the
  // sixteenth has to start a lower row.
  EXPECT_GT(layout.pages[0].placements[15].y, layout.pages[0].placements[0].y);
  // Many pages: each right-hand header text counts them.
  settings.fitToPage = true;
  const PrintLayout many = LayoutPrintPages(items, kA4, settings, 300);
  ASSERT_EQ(many.pages.size(), 16u);
  // Index 2 is the third page, as printed numbers count from 1. The header's right-hand text sits
  // last in texts, after the caption.
  EXPECT_EQ(many.pages[2].texts.back().text, "1 May 2026   page 3 of 16");
}

TEST(PrintLayout, TenThousandPagesAreNumberedAndTheWriterCanBeStopped) {
  PrintSettings settings;
  settings.date = "7 March 2025";
  const std::vector<PrintItem> items(10000, Solid(1, 1, 0, 0, 0, 255, "x"));
  const PrintLayout layout = LayoutPrintPages(items, kA4, settings, 300);
  ASSERT_EQ(layout.pages.size(), 10000u);
  EXPECT_EQ(layout.pages.back().texts.back().text, "7 March 2025   page 10000 of 10000");
  EXPECT_EQ(layout.pages.back().placements[0].item, 9999);
  std::vector<uint8_t> bytes;
  std::string error;
  // The page index counts from 0: pages 0 and 1 are drawn and the call for page 2 stops the
  // writer, which spares the test 9,998 full-size pages.
  EXPECT_FALSE(WritePdf(items, layout, settings, kA4, bytes, error, [](int32_t page, int32_t count) {
    EXPECT_EQ(count, 10000);
    return page < 2;
  }));
  EXPECT_EQ(error, "Cancelled.");
}

// Past 10,000 pages the layout gives none and says why, rather than laying
// out (and then rendering) hundreds of thousands: a big picture at 10 mm a
// pixel, and one page too many of pictures fitted a page each.
TEST(PrintLayout, MoreThanTenThousandPagesGiveNoneAndASentence) {
  PrintSettings perPixel;
  perPixel.fitToPage = false;
  // 4096 pixels at 10 mm are 40,960 mm. With at most 190 x 277 mm of content a sheet, that takes
  // at least 216 x 148 = 31,968 pages.
  perPixel.mmPerPixel = 10;
  PrintSettings fitted;
  const std::vector<PrintItem> big = {Solid(4096, 4096, 0, 0, 0, 255, "big")};
  const std::vector<PrintItem> many(10001, Solid(1, 1, 0, 0, 0, 255, "x"));
  // Pairs of pointers, since an initializer list copies its elements and the big item alone holds
  // 64 MB of pixels.
  for (const auto& [items, settings] : {std::pair{&big, &perPixel}, std::pair{&many, &fitted}}) {
    const PrintLayout layout = LayoutPrintPages(*items, kA4, *settings, 300);
    EXPECT_TRUE(layout.pages.empty());
    EXPECT_EQ(layout.problem,
              "That would take more than 10,000 pages: print the pixels smaller, or fit each picture to the page.");
  }
  // 64 pixels at the same 10 mm are 640 mm, at least 4 x 3 sheets: the limit is on the page count,
  // not on the pixel size.
  const PrintLayout fine = LayoutPrintPages({Solid(64, 64, 0, 0, 0, 255, "small")}, kA4, perPixel, 300);
  EXPECT_GT(fine.pages.size(), 1u);
  EXPECT_TRUE(fine.problem.empty());
}

TEST(PrintLayout, DateText) {
  EXPECT_EQ(PrintDateText(7, 3, 2025), "7 March 2025");
  // Months outside 1 to 12 are held to the nearer end, so 0 reads as January and 13 as December.
  EXPECT_EQ(PrintDateText(1, 0, 2025), "1 January 2025");
  EXPECT_EQ(PrintDateText(31, 13, 2025), "31 December 2025");
}

// One page of the layout at scale `s`, and the pixel at (c, r).
struct Rendered {
  std::vector<uint8_t> rgb;
  int32_t width = 0;
  // Here r counts from the first row that was rendered, which for a band is not the page's top
  // row.
  std::array<int, 3> At(int c, int r) const {
    const size_t k = (size_t(r) * size_t(width) + size_t(c)) * 3;
    return {rgb[k], rgb[k + 1], rgb[k + 2]};
  }
};

// A negative end stands for the page's whole height at this scale, so a case that wants few or no
// rows must pass an end of 0 or more.
Rendered Render(const std::vector<PrintItem>& items, const PrintLayout& layout, const PrintSettings& settings,
                double s = 1, int page = 0, int first = 0, int end = -1) {
  Rendered out;
  RenderPrintPage(items, layout, settings, page, s, first, end < 0 ? int(std::ceil(layout.pageHeight * s)) : end,
                  out.rgb, out.width);
  return out;
}

// A hand-made page: one placement of 4 x 2 dots a pixel at (10, 20).
PrintLayout OnePlacement(int item, double dotsX, double dotsY, double w, double h) {
  PrintLayout layout;
  layout.pageWidth = 100;
  layout.pageHeight = 80;
  // At text scale 1 and output scale 1 a grid line is max(0.5, 1) = 1 dot wide, so it covers one
  // column or row.
  layout.textScale = 1;
  PrintPlacement p;
  p.item = item;
  p.x = 10, p.y = 20, p.w = w, p.h = h, p.dotsX = dotsX, p.dotsY = dotsY;
  // The braces follow PrintPage's order: placements, texts, lines.
  layout.pages.push_back({{p}, {}, {}});
  return layout;
}

TEST(PrintPage, AlphaBelowHalfIsPaper) {
  PrintItem item = Solid(2, 1, 10, 20, 30);
  // Byte 3 is the first pixel's alpha and byte 7 the second's, one on either side of the limit.
  item.rgba[3] = 127;
  item.rgba[7] = 128;
  const PrintLayout layout = OnePlacement(0, 4, 4, 8, 4);
  const Rendered page = Render({item}, layout, PrintSettings{});
  EXPECT_EQ(page.width, 100);
  EXPECT_EQ(page.rgb.size(), 100u * 80 * 3);
  // At 4 dots a pixel from x 10, the first pixel covers columns 10 to 13 and the second 14 to 17,
  // so column 18 is paper again.
  EXPECT_EQ(page.At(11, 21), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(page.At(15, 21), (std::array<int, 3>{10, 20, 30}));
  EXPECT_EQ(page.At(18, 21), (std::array<int, 3>{255, 255, 255}));
}

TEST(PrintPage, PixelGridOnlyWherePixelsAreFourOutputPixelsWide) {
  PrintSettings settings;
  settings.pixelGrid = true;
  const PrintItem item = Solid(4, 4, 0, 0, 0);
  for (const double dots : {3.0, 4.0}) {
    SCOPED_TRACE(dots);
    const PrintLayout layout = OnePlacement(0, dots, dots, 4 * dots, 4 * dots);
    const Rendered page = Render({item}, layout, settings);
    // The first column of the second pixel: grid grey at 4, black at 3.
    const int c = 10 + int(dots), r = 20 + int(dots) + 1;
    // At 4 dots, column 14 has its centre 0.5 dots into the second pixel, inside the line, and
    // column 15 is 1.5 dots in. Row 25 is 1.5 dots into its pixel too, so a horizontal grid line
    // can't be what is seen.
    EXPECT_EQ(page.At(c, r)[0], dots >= 4 ? 200 : 0);
    EXPECT_EQ(page.At(c + 1, r)[0], 0);
  }
}

TEST(PrintPage, TileGridOutlinesEveryTileOnAllFourSides) {
  PrintItem item = Solid(4, 4, 0, 0, 255);
  item.tileWidth = 2, item.tileHeight = 2;
  const PrintLayout layout = OnePlacement(0, 5, 5, 20, 20);
  const Rendered page = Render({item}, layout, PrintSettings{});
  // Tiles are 2 x 5 = 10 dots wide and open at columns 10 and 20. The picture ends at 30, with its
  // closing line just inside, at 29.
  for (const int c : {10, 20, 29}) EXPECT_EQ(page.At(c, 25)[0], 90) << c;
  for (const int c : {11, 19, 21, 28}) EXPECT_EQ(page.At(c, 25)[2], 255) << c;
  EXPECT_EQ(page.At(15, 39)[0], 90);
  EXPECT_EQ(page.At(15, 40)[0], 255);
}

TEST(PrintPage, DashedLineStartsWithADash) {
  PrintLayout layout;
  layout.pageWidth = 20;
  layout.pageHeight = 260;
  layout.textScale = 2;
  layout.pages.push_back({{}, {}, {{5, 10, 2, 200, 60, true}}});
  const Rendered page = Render({}, layout, PrintSettings{});
  // A dash is 6 x text scale 2 = 12 dots, so d 0 to 11 is inked and 12 to 23 is paper, counted
  // from the line's own top.
  for (int d = 0; d < 200; ++d) EXPECT_EQ(page.At(5, 10 + d)[0], (d / 12) % 2 == 0 ? 60 : 255) << d;
  EXPECT_EQ(page.At(7, 10)[0], 255);
}

TEST(PrintPage, RightAlignedTextEndsAtItsEdge) {
  PrintLayout layout;
  layout.pageWidth = 200;
  layout.pageHeight = 40;
  layout.textScale = 2;
  layout.pages.push_back({{}, {{150, 4, "MW", true}}, {}});
  const Rendered page = Render({}, layout, PrintSettings{});
  int rightmost = -1, leftmost = 1000;
  for (int r = 0; r < 40; ++r)
    for (int c = 0; c < 200; ++c)
      if (page.At(c, r)[0] == 0) rightmost = std::max(rightmost, c), leftmost = std::min(leftmost, c);
  EXPECT_LT(rightmost, 150);
  EXPECT_GE(rightmost, 150 - 4);  // the font's right bearing at most two font pixels
  EXPECT_GE(leftmost, 150 - PrintTextWidth("MW") * 2);
}

TEST(PrintPage, BandsAndScalesAgreeWithTheWholePage) {
  PrintSettings settings;
  settings.date = "7 March 2025";
  PrintItem item = Solid(3, 3, 200, 10, 10, 255, "tiles");
  item.tileWidth = item.tileHeight = 1;
  const PrintLayout layout = LayoutPrintPages({item}, {60, 50, 5}, settings, 300);
  const Rendered whole = Render({item}, layout, settings);
  std::vector<uint8_t> joined;
  // The page is 709 x 591 dots, so the bands end at 256, 512 and 591. The joined rows would differ
  // if a grid line or a letter were placed by its band's first row instead of the page's.
  for (int first = 0; first < layout.pageHeight; first += 256) {
    const Rendered band = Render({item}, layout, settings, 1, 0, first, std::min(first + 256, layout.pageHeight));
    joined.insert(joined.end(), band.rgb.begin(), band.rgb.end());
  }
  EXPECT_TRUE(joined == whole.rgb);
  // Below the page: the width, white rows only; out-of-range pages and bad scales too.
  struct Case { int page; double s; int first, end; };
  // In turn: rows past the bottom, a page past the last, a negative page, a scale of 0, and an end
  // before the start.
  for (const Case& k : {Case{0, 1, layout.pageHeight + 5, layout.pageHeight + 9}, Case{1, 1, 0, 4},
                        Case{-1, 1, 0, 4}, Case{0, 0.0, 0, 4}, Case{0, 0.5, 7, 3}}) {
    SCOPED_TRACE(k.page);
    const Rendered band = Render({item}, layout, settings, k.s, k.page, k.first, k.end);
    EXPECT_EQ(band.width, k.s > 0 ? int(std::ceil(layout.pageWidth * k.s)) : 1);
    EXPECT_EQ(band.rgb.size(), size_t(std::max(0, k.end - k.first)) * size_t(band.width) * 3);
    EXPECT_TRUE(std::all_of(band.rgb.begin(), band.rgb.end(), [](uint8_t v) { return v == 255; }));
  }
}

TEST(PdfWriter, OnePageFileHasTheFixedFrame) {
  const std::vector<PrintItem> items = {Solid(2, 2, 9, 9, 9)};
  const PrintLayout layout = LayoutPrintPages(items, kA4, PrintSettings{}, 300);
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(WritePdf(items, layout, PrintSettings{}, kA4, bytes, error)) << error;
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_EQ(text.substr(0, 15), std::string("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"));
  EXPECT_NE(text.find("/Width 2480 /Height 3508"), std::string::npos);
  EXPECT_NE(text.find("/MediaBox [0 0 595.276 841.890]"), std::string::npos);
  // Objects 1 and 2 are the catalog and the page tree, 3 the picture, 4 its content stream and 5
  // the page. The free entry 0 brings the table to 6.
  EXPECT_NE(text.find("/Kids [ 5 0 R ] /Count 1"), std::string::npos);
  EXPECT_NE(text.find("xref\n0 6\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 6), "%%EOF\n");
  // Cancelling before the second page stops the writer.
  const PrintLayout two = LayoutPrintPages({items[0], items[0]}, kA4, PrintSettings{}, 300);
  int calls = 0;
  // Page 0 is let through and page 1 refused, so the callback runs exactly twice.
  EXPECT_FALSE(WritePdf({items[0], items[0]}, two, PrintSettings{}, kA4, bytes, error,
                        [&](int32_t page, int32_t count) { ++calls; EXPECT_EQ(count, 2); return page < 1; }));
  EXPECT_EQ(error, "Cancelled.");
  EXPECT_EQ(calls, 2);
}

}  // namespace qrl::print_layout_test
