/*
 * Paints laid-out pages as RGB rows and packs such pages into a PDF. RenderPrintPage whitens the
 * buffer, cuts the rows into bands and shares them among worker threads; DrawBand then has the
 * drawing functions write through Band into that band's slice. Layout positions are in page dots,
 * and pictures and text are sampled at output pixel centres, (index + 0.5) / scale, so the result
 * doesn't hang on where a band starts. WritePdf renders one page after another at scale 1,
 * compresses it and notes where its objects begin for the table at the end.
 */
#include "export/print_page.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/worker_pool.h"

namespace qrl {

namespace print_page_detail {

constexpr uint8_t kTileGrid = 90, kPixelGrid = 200;

// One band of a page: rows [first, end) of `width` pixels at `scale`,
// drawn into `out` (already white), whose first byte is row `first`.
struct Band {
  double s = 1;
  int32_t width = 1, first = 0, end = 0;
  uint8_t* out = nullptr;
  // There is no bounds check: callers must keep c below width and r in [first, end), or they would
  // write into rows that another thread is drawing.
  uint8_t* At(int32_t c, int32_t r) const { return out + (size_t(r - first) * size_t(width) + size_t(c)) * 3; }
  void Set(int32_t c, int32_t r, uint8_t red, uint8_t green, uint8_t blue) const {
    uint8_t* p = At(c, r);
    p[0] = red, p[1] = green, p[2] = blue;
  }
};

// Clamps while the value is still a double, because converting one beyond int32_t's range is
// undefined.
int32_t ClampedFloor(double v, int32_t lo, int32_t hi) { return int32_t(std::clamp(std::floor(v), double(lo), double(hi))); }
int32_t ClampedCeil(double v, int32_t lo, int32_t hi) { return int32_t(std::clamp(std::ceil(v), double(lo), double(hi))); }

// Works backwards from the output: it finds the item pixel under each centre and how far into it
// the centre lies, which settles grid line or colour. With p.x 10, srcX 0, dotsX 4 and scale 1,
// column 14 is 4.5 dots in: item pixel 1, 0.5 dots inside it.
void DrawPlacement(const PrintItem& item, const PrintPlacement& p, bool pixelGridOn, double lw, const Band& b) {
  const double s = b.s;
  const int32_t c0 = ClampedFloor(p.x * s, 0, b.width), c1 = ClampedCeil((p.x + p.w) * s, 0, b.width);
  const int32_t r0 = ClampedFloor(p.y * s, b.first, b.end), r1 = ClampedCeil((p.y + p.h) * s, b.first, b.end);
  if (c0 >= c1 || r0 >= r1) return;
  // A grid line is at least one output pixel wide, so on item pixels narrower than 4 it would hide
  // more than a quarter of them.
  const bool pixelGrid = pixelGridOn && s * p.dotsX >= 4 && s * p.dotsY >= 4;
  const bool tileGrid = item.tileWidth > 0 && item.tileHeight > 0;
  // With too few bytes for the item's size no colour is read, though grid lines are still drawn.
  const bool whole = item.rgba.size() >= size_t(item.width) * size_t(item.height) * 4;
  // Each column's item pixel and place inside it, worked out once a band.
  std::vector<int32_t> columnPixel(size_t(c1 - c0), -1);
  std::vector<double> columnInside(size_t(c1 - c0), 0);
  for (int32_t c = c0; c < c1; ++c) {
    const double px = (c + 0.5) / s - p.x + p.srcX;
    // The range was rounded outwards, so a column's centre can lie off the placement. Such a
    // column keeps -1 and is skipped below; the negated test drops a NaN too.
    if (!(px >= p.srcX && px < p.srcX + p.w)) continue;
    // At the far edge the division can round up to item.width, which would read past the row.
    const int32_t i = int32_t(std::min(std::floor(px / p.dotsX), double(item.width - 1)));
    columnPixel[size_t(c - c0)] = i;
    columnInside[size_t(c - c0)] = px - i * p.dotsX;
  }
  for (int32_t r = r0; r < r1; ++r) {
    const double py = (r + 0.5) / s - p.y + p.srcY;
    if (!(py >= p.srcY && py < p.srcY + p.h)) continue;
    const int32_t j = int32_t(std::min(std::floor(py / p.dotsY), double(item.height - 1)));
    const double fy = py - j * p.dotsY;
    // j counts from the top of the whole picture, not of this part, so tile lines keep their
    // places when a picture is split over pages.
    const bool tileRow = tileGrid && j % item.tileHeight == 0 && fy < lw;
    for (int32_t c = c0; c < c1; ++c) {
      const int32_t i = columnPixel[size_t(c - c0)];
      if (i < 0) continue;
      const double fx = columnInside[size_t(c - c0)];
      if (tileRow || (tileGrid && i % item.tileWidth == 0 && fx < lw)) {
        b.Set(c, r, kTileGrid, kTileGrid, kTileGrid);
      } else if (pixelGrid && (fx < lw || fy < lw)) {
        b.Set(c, r, kPixelGrid, kPixelGrid, kPixelGrid);
      } else if (whole) {
        const uint8_t* q = item.rgba.data() + (size_t(j) * size_t(item.width) + size_t(i)) * 4;
        if (q[3] >= 128) b.Set(c, r, q[0], q[1], q[2]);
      }
    }
  }
  if (!tileGrid) return;
  // The closing lines on the far sides, on the part that holds the edge.
  const double right = item.width * p.dotsX - p.srcX + p.x, bottom = item.height * p.dotsY - p.srcY + p.y;
  const bool closeRight = right <= p.x + p.w, closeBottom = bottom <= p.y + p.h;
  for (int32_t r = r0; r < r1; ++r) {
    const double v = (r + 0.5) / s;
    const bool rowLine = closeBottom && v >= bottom - lw && v < bottom;
    for (int32_t c = c0; c < c1; ++c) {
      const double u = (c + 0.5) / s;
      if (rowLine || (closeRight && u >= right - lw && u < right)) b.Set(c, r, kTileGrid, kTileGrid, kTileGrid);
    }
  }
}

void DrawLine(const PrintLine& line, double textScale, const Band& b) {
  const double s = b.s;
  const int32_t c0 = ClampedFloor(line.x * s, 0, b.width);
  const int32_t c1 = std::min(b.width, std::max(c0 + 1, ClampedCeil((line.x + line.w) * s, 0, b.width)));
  // The one-row minimum comes before clamping to the band. Applied afterwards, a thin line at row
  // 100 would also paint row 128 in the band that starts there.
  const double rowStart = std::floor(line.y * s);
  const double rowEnd = std::max(rowStart + 1, std::ceil((line.y + line.h) * s));
  const int32_t r0 = int32_t(std::clamp(rowStart, double(b.first), double(b.end)));
  const int32_t r1 = int32_t(std::clamp(rowEnd, double(b.first), double(b.end)));
  const bool down = line.h > line.w;
  const double dash = 6 * textScale;
  for (int32_t r = r0; r < r1; ++r)
    for (int32_t c = c0; c < c1; ++c) {
      if (line.dashed) {
        // Measured from the line's own start along its longer side, so dashes run on unbroken from
        // one band to the next.
        const double d = down ? (r + 0.5) / s - line.y : (c + 0.5) / s - line.x;
        if (int64_t(std::floor(d / dash)) & 1) continue;
      }
      b.Set(c, r, line.grey, line.grey, line.grey);
    }
}

void DrawText(const PrintText& text, double textScale, const Band& b) {
  int32_t tw = 0, th = 0;
  const std::vector<uint8_t> mask = LayoutText(PrintCaptionFont(), text.text, 0, 2, tw, th);
  if (std::find(mask.begin(), mask.end(), 1) == mask.end()) return;
  const double s = b.s;
  const double left = text.rightAligned ? text.x - tw * textScale : text.x;
  const int32_t c0 = ClampedFloor(left * s, 0, b.width), c1 = ClampedCeil((left + tw * textScale) * s, 0, b.width);
  const int32_t r0 = ClampedFloor(text.y * s, b.first, b.end);
  const int32_t r1 = ClampedCeil((text.y + th * textScale) * s, b.first, b.end);
  for (int32_t r = r0; r < r1; ++r) {
    // Takes the output row back to a mask row: with text.y 4, text scale 2 and scale 1, rows 4 and
    // 5 give 0 and row 6 gives 1. The range was rounded outwards, so an index just outside the
    // mask has to be skipped.
    const int64_t my = int64_t(std::floor(((r + 0.5) / s - text.y) / textScale));
    if (my < 0 || my >= th) continue;
    for (int32_t c = c0; c < c1; ++c) {
      const int64_t mx = int64_t(std::floor(((c + 0.5) / s - left) / textScale));
      if (mx >= 0 && mx < tw && mask[size_t(my) * size_t(tw) + size_t(mx)]) b.Set(c, r, 0, 0, 0);
    }
  }
}

// Draws the page's placements, then its lines, then its texts into a band.
void DrawBand(const std::vector<PrintItem>& items, const PrintLayout& layout, const PrintSettings& settings,
              const PrintPage& page, const Band& b) {
  // Line width in dots: half the text scale, but no less than one output pixel, which is 4 dots at
  // scale 0.25. RenderPrintPage has already turned away a scale of 0.
  const double lw = std::max(layout.textScale / 2, 1 / b.s);
  for (const PrintPlacement& p : page.placements)
    if (p.item >= 0 && size_t(p.item) < items.size() && items[size_t(p.item)].width > 0 &&
        items[size_t(p.item)].height > 0)
      DrawPlacement(items[size_t(p.item)], p, settings.pixelGrid, lw, b);
  for (const PrintLine& line : page.lines) DrawLine(line, layout.textScale, b);
  for (const PrintText& text : page.texts) DrawText(text, layout.textScale, b);
}

// A zlib stream (header 78 01, deflate data, Adler-32) of the bytes. Parts of
// about a megabyte are deflated side by side, each ending on a byte boundary
// (a sync flush) so that they join into one stream; their checksums combine.
bool CompressZlib(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  constexpr size_t kPart = size_t(1) << 20;
  // At least one part, so that empty input still gets a finishing block. An A4 page at 300 dots an
  // inch is 2480 x 3508 x 3 = 26,099,520 bytes: 25 parts, the last of 933,696.
  const int parts = int(std::max<size_t>(1, (size + kPart - 1) / kPart));
  std::vector<std::vector<uint8_t>> packed(static_cast<size_t>(parts));
  std::vector<uLong> sums(size_t(parts), 0);
  // Not vector<bool>, which packs its flags into shared bytes: threads setting neighbouring flags
  // would race.
  std::vector<char> failed(size_t(parts), 0);
  ParallelFor(parts, 1, [&](int begin, int end) {
    for (int k = begin; k < end; ++k) {
      const size_t from = size_t(k) * kPart, length = std::min(kPart, size - std::min(size, from));
      sums[size_t(k)] = adler32(0L, data + from, uInt(length));
      z_stream z{};
      // The -15 asks for raw deflate data, without a zlib header and trailer on each part; the
      // joined stream gets one of each below.
      if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        failed[size_t(k)] = 1;
        continue;
      }
      std::vector<uint8_t>& part = packed[size_t(k)];
      // deflateBound reckons with a single finishing call; the extra bytes leave room for the
      // marker a sync flush adds.
      part.resize(deflateBound(&z, uLong(length)) + 16);
      z.next_in = const_cast<Bytef*>(data + from);
      z.avail_in = uInt(length);
      z.next_out = part.data();
      z.avail_out = uInt(part.size());
      // The final-block mark belongs on the last part alone, as a decoder stops there and would
      // ignore the parts after it.
      const int rc = deflate(&z, k + 1 == parts ? Z_FINISH : Z_SYNC_FLUSH);
      // Output space must be left over after a sync flush, because a full buffer can mean that
      // more was still waiting.
      const bool done = k + 1 == parts ? rc == Z_STREAM_END : (rc == Z_OK && z.avail_in == 0 && z.avail_out > 0);
      if (!done) failed[size_t(k)] = 1;
      part.resize(z.total_out);
      deflateEnd(&z);
    }
  });
  if (std::find(failed.begin(), failed.end(), 1) != failed.end()) return false;
  out.assign({0x78, 0x01});
  uLong sum = adler32(0L, nullptr, 0);
  for (int k = 0; k < parts; ++k) {
    out.insert(out.end(), packed[size_t(k)].begin(), packed[size_t(k)].end());
    const size_t from = size_t(k) * kPart;
    sum = adler32_combine(sum, sums[size_t(k)], z_off_t(std::min(kPart, size - std::min(size, from))));
  }
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(sum >> shift));
  return out.size() > 6;
}

// For short text: a result is cut at 511 characters. vsnprintf returns the length it wanted, hence
// the min when inserting. Picture data goes into bytes directly, as it can hold zero bytes.
void Append(std::vector<uint8_t>& bytes, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::vector<uint8_t>& bytes, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n > 0) bytes.insert(bytes.end(), text, text + std::min(n, int(sizeof text) - 1));
}

}  // namespace print_page_detail

using namespace print_page_detail;

void RenderPrintPage(const std::vector<PrintItem>& items, const PrintLayout& layout, const PrintSettings& settings,
                     int32_t page, double scale, int32_t firstRow, int32_t endRow, std::vector<uint8_t>& pixels,
                     int32_t& width) {
  const bool drawable = scale > 0 && std::isfinite(scale);
  width = drawable ? int32_t(std::clamp(std::ceil(layout.pageWidth * scale), 1.0, 1e6)) : 1;
  // A negative first row becomes 0, and an end before the start, such as rows 7 to 3, gives no
  // rows.
  const int32_t first = std::max(0, firstRow), end = std::max(first, endRow);
  pixels.assign(size_t(end - first) * size_t(width) * 3, 255);
  if (!drawable || page < 0 || size_t(page) >= layout.pages.size() || first == end) return;
  const PrintPage& sheet = layout.pages[size_t(page)];
  // Bands of rows drawn side by side; every band reads the same inputs.
  constexpr int32_t kRows = 64;
  const int bands = int((end - first + kRows - 1) / kRows);
  ParallelFor(bands, 1, [&](int begin, int stop) {
    for (int k = begin; k < stop; ++k) {
      Band b;
      b.s = scale;
      b.width = width;
      b.first = first + k * kRows;
      b.end = std::min(end, b.first + kRows);
      // The bands' slices don't overlap, so the threads need no lock, but pixels must not be
      // resized while they run.
      b.out = pixels.data() + size_t(b.first - first) * size_t(width) * 3;
      DrawBand(items, layout, settings, sheet, b);
    }
  });
}

bool WritePdf(const std::vector<PrintItem>& items, const PrintLayout& layout, const PrintSettings& settings,
              const PrintPaper& paper, std::vector<uint8_t>& bytes, std::string& error, const PdfProgress& progress) {
  bytes.clear();
  if (layout.pages.empty()) {
    error = "There's nothing to print.";
    return false;
  }
  const int32_t count = int32_t(layout.pages.size());
  // Object n's offset is kept at index n - 1. The catalog is 1 and the page tree 2; page i adds 3i
  // + 3 for its picture, 3i + 4 for its content and 3i + 5 for the page itself.
  std::vector<size_t> offsets(size_t(count) * 3 + 2, 0);
  Append(bytes, "%%PDF-1.4\n%%");
  bytes.insert(bytes.end(), {0xE2, 0xE3, 0xCF, 0xD3, '\n'});
  offsets[0] = bytes.size();
  Append(bytes, "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
  const double widthPt = double(paper.widthMm) * 72 / 25.4, heightPt = double(paper.heightMm) * 72 / 25.4;
  std::vector<uint8_t> pixels, packed;
  for (int32_t i = 0; i < count; ++i) {
    if (progress && !progress(i, count)) {
      error = "Cancelled.";
      return false;
    }
    int32_t width = 0;
    RenderPrintPage(items, layout, settings, i, 1.0, 0, layout.pageHeight, pixels, width);
    if (!CompressZlib(pixels.data(), pixels.size(), packed)) {
      error = "Couldn't compress a page.";
      return false;
    }
    const int32_t image = 3 * i + 3, content = image + 1, pageObject = image + 2;
    offsets[size_t(image) - 1] = bytes.size();
    Append(bytes,
           "%d 0 obj\n<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
           "/BitsPerComponent 8 /Filter /FlateDecode /Length %zu >>\nstream\n",
           image, width, layout.pageHeight, packed.size());
    bytes.insert(bytes.end(), packed.begin(), packed.end());
    Append(bytes, "\nendstream\nendobj\n");
    char text[128];
    // PDF draws a picture into a 1 x 1 square, so this matrix stretches it over the whole page.
    const int n = std::snprintf(text, sizeof text, "q %.3f 0 0 %.3f 0 0 cm /P%d Do Q\n", widthPt, heightPt, i);
    offsets[size_t(content) - 1] = bytes.size();
    Append(bytes, "%d 0 obj\n<< /Length %zu >>\nstream\n", content, size_t(n));
    bytes.insert(bytes.end(), text, text + n);
    Append(bytes, "endstream\nendobj\n");
    offsets[size_t(pageObject) - 1] = bytes.size();
    Append(bytes,
           "%d 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %.3f %.3f] /Resources << /XObject << /P%d %d 0 R "
           ">> >> /Contents %d 0 R >>\nendobj\n",
           pageObject, widthPt, heightPt, i, image, content);
  }
  // Object 2 can be written last because readers find objects through the offset table, not by
  // their order in the file.
  offsets[1] = bytes.size();
  Append(bytes, "2 0 obj\n<< /Type /Pages /Kids [ ");
  for (int32_t i = 0; i < count; ++i) Append(bytes, "%d 0 R ", 3 * i + 5);
  Append(bytes, "] /Count %d >>\nendobj\n", count);
  const size_t xref = bytes.size();
  Append(bytes, "xref\n0 %zu\n0000000000 65535 f \n", offsets.size() + 1);
  // A table entry must be exactly 20 bytes, so the space before the newline has to stay.
  for (size_t offset : offsets) Append(bytes, "%010zu 00000 n \n", offset);
  Append(bytes, "trailer\n<< /Size %zu /Root 1 0 R >>\nstartxref\n%zu\n%%%%EOF\n", offsets.size() + 1, xref);
  return true;
}

}  // namespace qrl
