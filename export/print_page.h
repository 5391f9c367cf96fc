#pragma once
// A laid-out page drawn into pixels (the Print window's preview, the printer's
// bands and the PDF writer all draw through RenderPrintPage), and the PDF 1.4
// writer: one full-page Flate-compressed picture a page.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "export/print_layout.h"

namespace qrl {

// Rows [first, end) of one page at `scale` output pixels a dot, as 24-bit RGB
// rows top to bottom on white paper. `width` is always set to the larger of 1
// and ceiling(pageWidth x scale); the pixels are resized to rows x width x 3.
// A page index out of range or a scale not above 0 gives white rows. Reads
// only its arguments; safe on any thread.
void RenderPrintPage(const std::vector<PrintItem>& items, const PrintLayout& layout, const PrintSettings& settings,
                     int32_t page, double scale, int32_t firstRow, int32_t endRow, std::vector<uint8_t>& pixels,
                     int32_t& width);

// Called before each page with (page index, page count); false stops the
// writer with "Cancelled.".
using PdfProgress = std::function<bool(int32_t, int32_t)>;

// The whole PDF file of the laid-out pages into `bytes` (cleared first), each
// page one picture of pageWidth x pageHeight pixels stretched over a page of
// `paper`'s size (mm, as laid out). False with a sentence in `error`: "There's
// nothing to print.", "Cancelled." or "Couldn't compress a page."; the bytes
// then hold an incomplete file to discard. Holds one page at a time.
bool WritePdf(const std::vector<PrintItem>& items, const PrintLayout& layout, const PrintSettings& settings,
              const PrintPaper& paper, std::vector<uint8_t>& bytes, std::string& error,
              const PdfProgress& progress = {});

}  // namespace qrl
