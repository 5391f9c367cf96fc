// Printing through a CUPS server of the test's own (export/tests/own_cups.h)
// whose queue keeps every job's file as it came, so the PDF that reached CUPS
// can be compared with what the writer made. Skipped without cupsd or lpadmin.
#include <gtest/gtest.h>


#include <chrono>
#include <thread>

#include "document/tests/png_test_support.h"
#include "export/print_cups.h"
#include "export/print_layout.h"
#include "export/print_page.h"
#include "export/tests/own_cups.h"
#include "retro/tests/judge_support.h"
#include "base/tests/wait_until.h"

namespace qrl::print_cups_test {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::RunCommand;

// Two pictures on two pages of A5, ready to print.
struct TwoPages {
  std::vector<PrintItem> items;
  PrintSettings settings;
  PrintPaper paper{148, 210, 10};
  PrintLayout layout;
  TwoPages() {
    for (int n = 0; n < 2; ++n) {
      PrintItem item;
      item.caption = "Frame " + std::to_string(n + 1);
      item.width = item.height = 8;
      for (int i = 0; i < 64; ++i) item.rgba.insert(item.rgba.end(), {uint8_t(i * 4), uint8_t(n * 200), 90, 255});
      items.push_back(item);
    }
    settings.title = "two.qrx";
  }
  PrintJob Job() {
    PrintJob job;
    job.documentName = "two.qrx";
    job.paperName = "A5";
    job.layoutForDpi = [this](int32_t dpi) {
      layout = LayoutPrintPages(items, paper, settings, dpi);
      return int32_t(layout.pages.size());
    };
    job.writePdf = [this](std::vector<uint8_t>& pdf, std::string& error) {
      return WritePdf(items, layout, settings, paper, pdf, error);
    };
    return job;
  }
};

TEST(PrintCups, WithoutAServerNothingIsSentAndTheSentenceSaysSo) {
  SetPrintServer("/nonexistent/qrl/cups.sock");
  std::string error;
  EXPECT_TRUE(ListPrintDestinations(error).empty());
  EXPECT_FALSE(error.empty());
  TwoPages pages;
  PrintDestination nowhere;
  nowhere.name = "keep";
  int32_t id = 0;
  EXPECT_FALSE(PrintWithCups(nowhere, 1, pages.Job(), id, error));
  EXPECT_EQ(error, "The printer wouldn't start the document.");
  // Nothing laid out: the writer is never reached.
  pages.items.clear();
  EXPECT_FALSE(PrintWithCups(nowhere, 1, pages.Job(), id, error));
  EXPECT_EQ(error, "There's nothing to print.");
  SetPrintServer(nullptr);
}

TEST(PrintCups, TwoPagesReachTheQueueAsTheWriterMadeThem) {
  if (!testing::OwnCups::Installed()) GTEST_SKIP() << "cups is not installed";
  testing::TempFolder folder("cups");
  testing::OwnCups cups(folder.path());
  std::string error;
  const std::vector<PrintDestination> list = ListPrintDestinations(error);
  ASSERT_EQ(list.size(), 1u) << error;
  EXPECT_EQ(list[0].name, "keep");

  TwoPages pages;
  int32_t id = 0;
  ASSERT_TRUE(PrintWithCups(list[0], 1, pages.Job(), id, error)) << error;
  EXPECT_GT(id, 0);
  EXPECT_EQ(pages.layout.dpi, list[0].dpi > 0 ? list[0].dpi : 300);
  std::vector<uint8_t> made;
  ASSERT_TRUE(WritePdf(pages.items, pages.layout, pages.settings, pages.paper, made, error));
  // The backend renames the file into place once it is whole.
  testing::WaitUntil([&] { return fs::exists(cups.Out(id)); }, std::chrono::milliseconds(50));
  ASSERT_TRUE(fs::exists(cups.Out(id)));
  EXPECT_TRUE(ReadBytes(cups.Out(id)) == made);
  if (const std::string pdfinfo = exporter::judge::FindTool("pdfinfo"); !pdfinfo.empty()) {
    EXPECT_NE(RunCommand(pdfinfo + " '" + cups.Out(id).string() + "'").find("Pages:           2\n"), std::string::npos);
  }

  // A queue that refuses jobs.
  RunCommand("CUPS_SERVER='" + cups.Socket() + "' /usr/sbin/cupsreject keep 2>&1");
  EXPECT_FALSE(PrintWithCups(list[0], 1, pages.Job(), id, error));
  EXPECT_EQ(error, "The printer wouldn't start the document.");
}

}  // namespace qrl::print_cups_test
