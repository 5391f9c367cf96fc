// The PDF files the writer makes, judged by qpdf (structure), pdfinfo (pages
// and paper) and pdftoppm (each page's pixels against our own rendering).
// Each judge is skipped when its tool is missing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "document/tests/png_test_support.h"
#include "export/print_layout.h"
#include "export/print_page.h"
#include "retro/tests/judge_support.h"

namespace qrl::pdf_judge_test {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::RunCommand;
using testing::TempFolder;
using testing::WriteBytes;

constexpr int kZoom = 4;

std::string Tool(const char* name) { return exporter::judge::FindTool(name); }

// A picture of stripes and steps with some see-through pixels.
PrintItem Pattern(int w, int h, std::string caption) {
  PrintItem item;
  item.caption = std::move(caption);
  item.width = w;
  item.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int k = x * 7 + y * 13;
      item.rgba.insert(item.rgba.end(), {uint8_t(k * 37), uint8_t(k * 11 + y), uint8_t(255 - x * 5),
                                         uint8_t((x + y) % 5 == 0 ? 0 : 255)});
    }
  return item;
}

// The pages of a PPM file written by pdftoppm: width, height and RGB bytes.
bool ReadPpm(const fs::path& file, int& w, int& h, std::vector<uint8_t>& rgb) {
  const std::vector<uint8_t> bytes = ReadBytes(file);
  std::string head;
  size_t pos = 0;
  int fields[4] = {0, 0, 0, 0};
  for (int f = 0; f < 4; ++f) {
    while (pos < bytes.size() && std::isspace(bytes[pos])) ++pos;
    std::string word;
    while (pos < bytes.size() && !std::isspace(bytes[pos])) word += char(bytes[pos++]);
    if (f == 0) {
      if (word != "P6") return false;
    } else {
      fields[f] = std::atoi(word.c_str());
    }
  }
  ++pos;
  w = fields[1], h = fields[2];
  if (bytes.size() < pos + size_t(w) * size_t(h) * 3) return false;
  rgb.assign(bytes.begin() + long(pos), bytes.begin() + long(pos + size_t(w) * size_t(h) * 3));
  return true;
}

struct Job {
  std::vector<PrintItem> items;
  PrintPaper paper;
  PrintSettings settings;
  int dpi = 300;
  // Pixels compared only where the paper is a whole number of dots and of
  // thousandths of a point (inch-based papers): elsewhere the page picture is
  // a fraction of a dot smaller than the page and the viewer resamples it.
  bool pixels = true;
};

std::vector<Job> Jobs() {
  std::vector<Job> jobs;
  // Two pictures fitted, each on a page of its own with title, date and page numbers.
  Job fitted{{Pattern(16, 16, "castle.qrx  (16 x 16)"), Pattern(40, 25, "Frame 2")}, {215.9f, 279.4f, 10}, {}, 72};
  fitted.settings.title = "castle.qrx";
  fitted.settings.date = "7 March 2025";
  fitted.items[0].tileWidth = fitted.items[0].tileHeight = 4;
  jobs.push_back(fitted);
  // The same on A4, whose size in dots is rounded.
  Job a4 = fitted;
  a4.paper = {210, 297, 10};
  a4.dpi = 300;
  a4.pixels = false;
  jobs.push_back(a4);
  // A picture split across pages of Legal landscape at 254 dots an inch,
  // with the pixel grid and assembly marks.
  Job split{{Pattern(150, 30, "wide")}, {355.6f, 215.9f, 12}, {}, 72};
  split.settings.fitToPage = false;
  split.settings.mmPerPixel = 3.0f;
  split.settings.pixelGrid = true;
  jobs.push_back(split);
  return jobs;
}

TEST(PdfJudge, QpdfPdfinfoAndPdftoppmAgreeWithTheRenderer) {
  const std::string qpdf = Tool("qpdf"), pdfinfo = Tool("pdfinfo"), pdftoppm = Tool("pdftoppm");
  if (qpdf.empty() && pdfinfo.empty() && pdftoppm.empty()) GTEST_SKIP() << "qpdf and poppler-utils are not installed";
  TempFolder folder("pdf_judge");
  int index = 0;
  for (const Job& job : Jobs()) {
    SCOPED_TRACE(index);
    const PrintLayout layout = LayoutPrintPages(job.items, job.paper, job.settings, job.dpi);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(WritePdf(job.items, layout, job.settings, job.paper, bytes, error)) << error;
    const fs::path file = folder.path() / ("job" + std::to_string(index++) + ".pdf");
    WriteBytes(file, bytes);
    if (!qpdf.empty()) {
      int status = -1;
      const std::string said = RunCommand(qpdf + " --check '" + file.string() + "' 2>&1", &status);
      EXPECT_EQ(status, 0) << said;
      EXPECT_NE(said.find("No syntax or stream encoding errors"), std::string::npos) << said;
    }
    if (!pdfinfo.empty()) {
      const std::string said = RunCommand(pdfinfo + " '" + file.string() + "' 2>&1");
      EXPECT_NE(said.find("Pages:           " + std::to_string(layout.pages.size()) + "\n"), std::string::npos)
          << said;
      char size[64];
      std::snprintf(size, sizeof size, "Page size:       %g x %g pts", std::round(job.paper.widthMm * 72 / 25.4 * 1000) / 1000,
                    std::round(job.paper.heightMm * 72 / 25.4 * 1000) / 1000);
      EXPECT_NE(said.find(size), std::string::npos) << said << "\nwanted " << size;
    }
    if (pdftoppm.empty() || !job.pixels) continue;
    const std::string stem = (folder.path() / ("pages" + std::to_string(index))).string();
    int status = -1;
    // The viewer smooths pictures it draws at less than four times their
    // size: at four output pixels a dot it copies each pixel into a 4 x 4
    // block, whose middle pixel is compared.
    RunCommand(pdftoppm + " -r " + std::to_string(job.dpi * kZoom) + " '" + file.string() + "' '" + stem + "' 2>&1", &status);
    ASSERT_EQ(status, 0);
    for (size_t page = 0; page < layout.pages.size(); ++page) {
      SCOPED_TRACE(page);
      std::vector<uint8_t> ours;
      int32_t width = 0;
      RenderPrintPage(job.items, layout, job.settings, int32_t(page), 1.0, 0, layout.pageHeight, ours, width);
      // pdftoppm numbers its files with as many digits as the page count needs.
      std::string number = std::to_string(page + 1);
      while (number.size() < std::to_string(layout.pages.size()).size()) number = "0" + number;
      int w = 0, h = 0;
      std::vector<uint8_t> theirs;
      ASSERT_TRUE(ReadPpm(stem + "-" + number + ".ppm", w, h, theirs));
      EXPECT_EQ(w, width * kZoom);
      EXPECT_EQ(h, layout.pageHeight * kZoom);
      if (w != width * kZoom || h != layout.pageHeight * kZoom) continue;
      size_t differ = 0;
      for (int32_t r = 0; r < layout.pageHeight; ++r)
        for (int32_t c = 0; c < width; ++c)
          for (int k = 0; k < 3; ++k)
            differ += ours[(size_t(r) * size_t(width) + size_t(c)) * 3 + size_t(k)] !=
                      theirs[(size_t(r * kZoom + kZoom / 2) * size_t(w) + size_t(c * kZoom + kZoom / 2)) * 3 + size_t(k)];
      EXPECT_EQ(differ, 0u) << "of " << ours.size() << " bytes";
    }
  }
}

}  // namespace qrl::pdf_judge_test
