#pragma once
// Printing through CUPS: the destinations the print dialog lists, and a job
// sent as the PDF file the PDF writer makes at the printer's resolution.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "export/print_page.h"

namespace qrl {

// One printer or queue CUPS offers.
struct PrintDestination {
  std::string name;                 // the queue's name
  std::string info;                 // its description, when it has one
  bool isDefault = false;
  std::vector<std::string> papers;  // the media it takes ("iso_a4_210x297mm", ...)
  int32_t copies = 1;               // its default number of copies
  int32_t dpi = 0;                  // its default resolution; 0 when it doesn't say
};

// The destinations of the CUPS server (the default one first), or none with a
// sentence in `error` when there are none or the server can't be reached.
std::vector<PrintDestination> ListPrintDestinations(std::string& error);

// Points printing at another CUPS server (a socket path or host name) for
// this process, or back at the usual one with null; false when the CUPS
// library can't be had.
bool SetPrintServer(const char* server);

// What the printing call is given: the layout is made again at the printer's
// resolution from these items.
struct PrintJob {
  std::string documentName;          // what the queue shows
  std::string paperName;             // a row of PaperSizes
  bool landscape = false;
  std::function<int32_t(int32_t dpi)> layoutForDpi;  // lays out at `dpi`, returns the page count
  std::function<bool(std::vector<uint8_t>& pdf, std::string& error)> writePdf;  // the PDF of that layout
};

// Lays the job out at the destination's resolution (300 when it doesn't say),
// makes the PDF and hands it to CUPS as one job of `copies` copies. False
// with a sentence in `error`: "The printer didn't say its resolution.",
// "There's nothing to print.", "The printer wouldn't start the document."
// (no server, no such queue, or the job refused), "The printer stopped part
// way through." or the PDF writer's own sentence. `jobId` is CUPS's number.
bool PrintWithCups(const PrintDestination& destination, int32_t copies, const PrintJob& job, int32_t& jobId,
                   std::string& error);

// The CUPS media name of a paper row ("A4" -> "iso_a4_210x297mm"); A4's for
// names it doesn't know.
std::string CupsMediaName(const std::string& paperName);

}  // namespace qrl
