// Saving 20 A4 pages at 300 dots an inch as a PDF, each page one 1024 x 1024
// picture fitted to it, against Debian's img2pdf making a PDF of the same
// page pictures (written beforehand as PPM files, not timed).
//
// Goals: no slower than img2pdf (ratio <= 1) and files at most 1.1 x the
// size of its file (size_ratio <= 1.1).
//
// Counters:
//   seconds        laying out, drawing, compressing and writing the file
//   img2pdf_s      img2pdf of the 20 page pictures
//   ratio          seconds / img2pdf_s
//   KB, img2pdf_KB the two files' sizes
//   size_ratio     KB / img2pdf_KB
//   load           the load average while it ran
//
// Measured on the 8-core build machine under a load of about 6: 1.3-1.5 s
// against img2pdf's 7-10 s (ratio 0.12-0.2), 10.7 MB against 4.3 MB
// (size_ratio 2.47). img2pdf stores each page with PNG row predictors
// (/DecodeParms /Predictor 15); our page image object has no predictor, so
// the size goal is out of reach without changing the object's form.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/bench_support.h"
#include "export/print_layout.h"
#include "export/print_page.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPages = 20;

// A picture of soft gradients with blocks of flat colour and a few stray
// pixels, as pixel art scaled up tends to be.
PrintItem Picture(int n) {
  PrintItem item;
  item.caption = "page " + std::to_string(n + 1);
  item.width = item.height = 1024;
  item.rgba.resize(size_t(1024) * 1024 * 4);
  for (int y = 0; y < 1024; ++y)
    for (int x = 0; x < 1024; ++x) {
      uint8_t* p = item.rgba.data() + (size_t(y) * 1024 + size_t(x)) * 4;
      const bool block = ((x / 64) + (y / 64) + n) % 3 == 0;
      p[0] = block ? uint8_t(40 * n) : uint8_t(x / 4);
      p[1] = block ? 200 : uint8_t(y / 4);
      p[2] = uint8_t(((x * 7) ^ (y * 3)) % 13 == 0 ? 255 : 90);
      p[3] = 255;
    }
  return item;
}

void WriteFile(const fs::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void BM_PdfOf20A4Pages(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("qrl_pdf_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::vector<PrintItem> items;
  for (int n = 0; n < kPages; ++n) items.push_back(Picture(n));
  const PrintPaper paper{210, 297, 10};
  PrintSettings settings;
  settings.title = "bench.qrx";
  settings.date = "7 March 2025";

  // The peer's input: each page as we draw it.
  const PrintLayout pages = LayoutPrintPages(items, paper, settings, 300);
  std::string list;
  for (int32_t i = 0; i < int32_t(pages.pages.size()); ++i) {
    std::vector<uint8_t> rgb;
    int32_t width = 0;
    RenderPrintPage(items, pages, settings, i, 1.0, 0, pages.pageHeight, rgb, width);
    const std::string head = "P6\n" + std::to_string(width) + " " + std::to_string(pages.pageHeight) + "\n255\n";
    rgb.insert(rgb.begin(), head.begin(), head.end());
    const fs::path file = dir / ("page" + std::to_string(100 + i) + ".ppm");
    WriteFile(file, rgb);
    list += " '" + file.string() + "'";
  }

  double seconds = 0;
  size_t size = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const PrintLayout layout = LayoutPrintPages(items, paper, settings, 300);
    std::vector<uint8_t> bytes;
    std::string error;
    if (!WritePdf(items, layout, settings, paper, bytes, error)) state.SkipWithError(error.c_str());
    WriteFile(dir / "ours.pdf", bytes);
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    size = bytes.size();
  }
  const fs::path theirs = dir / "img2pdf.pdf";
  const auto start = Clock::now();
  bench::CommandOutput("img2pdf -o '" + theirs.string() + "'" + list + " 2>&1");
  const double peer = std::chrono::duration<double>(Clock::now() - start).count();
  std::error_code ec;
  const double peerSize = fs::exists(theirs, ec) ? double(fs::file_size(theirs, ec)) : 0;
  state.counters["seconds"] = seconds;
  state.counters["img2pdf_s"] = peer;
  state.counters["ratio"] = peer > 0 && peerSize > 0 ? seconds / peer : 0;
  state.counters["KB"] = double(size) / 1024;
  state.counters["img2pdf_KB"] = peerSize / 1024;
  state.counters["size_ratio"] = peerSize > 0 ? double(size) / peerSize : 0;
  state.counters["load"] = bench::LoadAverage();
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_PdfOf20A4Pages)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace qrl
