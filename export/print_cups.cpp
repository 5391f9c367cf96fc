/*
 * Lists the queues of a CUPS server and sends one of them a PDF as a print job, calling libcups
 * through function pointers looked up at run time. Listing, printing and choosing a server get
 * that table from LoadCups and report failure when it gives null. A job goes through fixed stages:
 * layout, PDF in memory, then create, start, write and finish on the server. The requests use
 * CUPS_HTTP_DEFAULT, so a server set through SetPrintServer has to be set before them.
 */
#include "export/print_cups.h"

#include <cups/cups.h>

#include <algorithm>

#include "platform/late_library.h"

namespace qrl {

namespace {

// libcups, loaded when printing is first asked for: with what it brings
// (TLS, Kerberos, Avahi) it would add to every start of the editor.
struct Cups {
  // The decltypes take each signature from the CUPS header without calling the function, so
  // nothing here needs libcups at link time.
  decltype(&::cupsGetDests2) getDests2 = nullptr;
  decltype(&::cupsGetOption) getOption = nullptr;
  decltype(&::cupsFreeDests) freeDests = nullptr;
  decltype(&::cupsLastError) lastError = nullptr;
  decltype(&::cupsAddOption) addOption = nullptr;
  decltype(&::cupsCreateJob) createJob = nullptr;
  decltype(&::cupsStartDocument) startDocument = nullptr;
  decltype(&::cupsWriteRequestData) writeRequestData = nullptr;
  decltype(&::cupsFinishDocument) finishDocument = nullptr;
  decltype(&::cupsFreeOptions) freeOptions = nullptr;
  decltype(&::cupsCancelJob2) cancelJob2 = nullptr;
  decltype(&::cupsSetServer) setServer = nullptr;
};

const char* const kNoCups = "Printing needs the CUPS library (libcups2), which isn't installed.";

// Gives the filled table, or null when the library or one of its functions is missing. The table
// is static, so the pointer stays good after the call.
const Cups* LoadCups() {
  static LateLibrary library("libcups.so.2");
  static Cups cups;
  const bool loaded = library.Load(cups, [](LateLibrary& l, Cups& c) {
    c.getDests2 = l.Find<decltype(c.getDests2)>("cupsGetDests2");
    c.getOption = l.Find<decltype(c.getOption)>("cupsGetOption");
    c.freeDests = l.Find<decltype(c.freeDests)>("cupsFreeDests");
    c.lastError = l.Find<decltype(c.lastError)>("cupsLastError");
    c.addOption = l.Find<decltype(c.addOption)>("cupsAddOption");
    c.createJob = l.Find<decltype(c.createJob)>("cupsCreateJob");
    c.startDocument = l.Find<decltype(c.startDocument)>("cupsStartDocument");
    c.writeRequestData = l.Find<decltype(c.writeRequestData)>("cupsWriteRequestData");
    c.finishDocument = l.Find<decltype(c.finishDocument)>("cupsFinishDocument");
    c.freeOptions = l.Find<decltype(c.freeOptions)>("cupsFreeOptions");
    c.cancelJob2 = l.Find<decltype(c.cancelJob2)>("cupsCancelJob2");
    c.setServer = l.Find<decltype(c.setServer)>("cupsSetServer");
    // One missing function fails the whole load, which is why callers use the members without
    // testing them.
    return c.getDests2 && c.getOption && c.freeDests && c.lastError && c.addOption && c.createJob &&
           c.startDocument && c.writeRequestData && c.finishDocument && c.freeOptions && c.cancelJob2 &&
           c.setServer;
  });
  return loaded ? &cups : nullptr;
}

}  // namespace

std::string CupsMediaName(const std::string& paperName) {
  static const std::pair<const char*, const char*> kMedia[] = {
      {"A4", "iso_a4_210x297mm"},           {"A3", "iso_a3_297x420mm"},        {"A5", "iso_a5_148x210mm"},
      {"Letter", "na_letter_8.5x11in"},     {"Legal", "na_legal_8.5x14in"},    {"Tabloid", "na_ledger_11x17in"},
  };
  // The match is exact, and the names are those of PaperSizes: a row added there but not here
  // would be sent to the printer as A4.
  for (const auto& [name, media] : kMedia)
    if (paperName == name) return media;
  return kMedia[0].second;
}

namespace print_cups_detail {

// atoi stops at the first character that isn't a digit, so "300x600dpi" gives 300. Missing text,
// text without a leading number, zero and negatives all give the fallback.
int32_t OptionNumber(const char* text, int32_t fallback) {
  if (!text) return fallback;
  const int value = std::atoi(text);
  return value > 0 ? value : fallback;
}

}  // namespace print_cups_detail

using namespace print_cups_detail;

std::vector<PrintDestination> ListPrintDestinations(std::string& error) {
  error.clear();
  std::vector<PrintDestination> list;
  const Cups* cups = LoadCups();
  if (!cups) {
    error = kNoCups;
    return list;
  }
  cups_dest_t* dests = nullptr;
  const int count = cups->getDests2(CUPS_HTTP_DEFAULT, &dests);
  for (int i = 0; i < count; ++i) {
    const cups_dest_t& d = dests[i];
    // An instance is a saved set of options for a queue listed under the same name. Jobs are sent
    // by name alone, so it would look like a duplicate.
    if (d.instance) continue;
    PrintDestination dest;
    dest.name = d.name;
    dest.isDefault = d.is_default != 0;
    if (const char* info = cups->getOption("printer-info", d.num_options, d.options)) dest.info = info;
    dest.copies = OptionNumber(cups->getOption("copies", d.num_options, d.options), 1);
    // Resolutions read "300dpi" or "300x600dpi": the first number is across.
    dest.dpi = OptionNumber(cups->getOption("printer-resolution", d.num_options, d.options), 0);
    if (const char* media = cups->getOption("media-supported", d.num_options, d.options)) {
      std::string all = media;
      // Empty entries are dropped: "a,,b" gives "a" and "b". Without a further comma the end of
      // the text stands in for one, and start then passes the size and ends the loop.
      for (size_t start = 0; start <= all.size();) {
        const size_t comma = std::min(all.find(',', start), all.size());
        if (comma > start) dest.papers.push_back(all.substr(start, comma - start));
        start = comma + 1;
      }
    }
    list.push_back(std::move(dest));
  }
  // The option texts belong to this array, so they must be copied into the list before it is
  // freed.
  cups->freeDests(count, dests);
  // Stable, so the other queues keep the order CUPS gave them.
  std::stable_partition(list.begin(), list.end(), [](const PrintDestination& d) { return d.isDefault; });
  // Status codes up to IPP_STATUS_OK_CONFLICTING are successes; a higher one means the query
  // failed, not that the server has no queues.
  if (list.empty()) {
    error = cups->lastError() > IPP_STATUS_OK_CONFLICTING ? "The print server isn't running."
                                                        : "There are no printers to print on.";
  }
  return list;
}

bool SetPrintServer(const char* server) {
  const Cups* cups = LoadCups();
  if (cups) cups->setServer(server);
  return cups != nullptr;
}

bool PrintWithCups(const PrintDestination& destination, int32_t copies, const PrintJob& job, int32_t& jobId,
                   std::string& error) {
  jobId = 0;
  const int32_t dpi = destination.dpi > 0 ? destination.dpi : 300;
  if (dpi < 10) {
    error = "The printer didn't say its resolution.";
    return false;
  }
  // This must come before writePdf, which writes the layout made here. Both run before CUPS is
  // touched, so an empty job leaves nothing in the queue.
  if (!job.layoutForDpi || job.layoutForDpi(dpi) < 1) {
    error = "There's nothing to print.";
    return false;
  }
  std::vector<uint8_t> pdf;
  if (!job.writePdf || !job.writePdf(pdf, error)) {
    if (error.empty()) error = "There's nothing to print.";
    return false;
  }
  const Cups* cups = LoadCups();
  if (!cups) {
    error = kNoCups;
    return false;
  }
  // cupsAddOption may move the array and returns its new length, so the pointer and count have to
  // be carried together from call to call. It copies the texts, so the temporaries may die at
  // once.
  cups_option_t* options = nullptr;
  int count = 0;
  count = cups->addOption("media", CupsMediaName(job.paperName).c_str(), count, &options);
  count = cups->addOption("copies", std::to_string(std::clamp(copies, 1, 999)).c_str(), count, &options);
  // The pages are laid out on the paper as it will be held: no turning, no
  // scaling to the printable area.
  count = cups->addOption("print-scaling", "none", count, &options);
  const std::string title = job.documentName.empty() ? "Quorel" : job.documentName;
  // From here on the job exists on the server, so later failures have to cancel it as well as free
  // the options.
  const int id = cups->createJob(CUPS_HTTP_DEFAULT, destination.name.c_str(), title.c_str(), count, options);
  if (id <= 0) {
    cups->freeOptions(count, options);
    error = "The printer wouldn't start the document.";
    return false;
  }
  // The final 1 marks this as the job's last document. HTTP_STATUS_CONTINUE means the server is
  // ready for data.
  bool sent = cups->startDocument(CUPS_HTTP_DEFAULT, destination.name.c_str(), id, title.c_str(), CUPS_FORMAT_PDF, 1) ==
              HTTP_STATUS_CONTINUE;
  // Written in pieces so a large file never needs a second copy.
  constexpr size_t kPiece = size_t(1) << 20;
  // A 2.5 MiB file goes as pieces of 1, 1 and 0.5 MiB. The first refused piece clears sent and
  // ends the loop.
  for (size_t at = 0; sent && at < pdf.size(); at += kPiece)
    sent = cups->writeRequestData(CUPS_HTTP_DEFAULT, reinterpret_cast<const char*>(pdf.data() + at),
                                std::min(kPiece, pdf.size() - at)) == HTTP_STATUS_CONTINUE;
  // Called even after a failed write, to close the request before the cancel goes out on the same
  // connection.
  const ipp_status_t finished = cups->finishDocument(CUPS_HTTP_DEFAULT, destination.name.c_str());
  cups->freeOptions(count, options);
  if (!sent || finished > IPP_STATUS_OK_CONFLICTING) {
    cups->cancelJob2(CUPS_HTTP_DEFAULT, destination.name.c_str(), id, 0);
    error = "The printer stopped part way through.";
    return false;
  }
  // Set only on success; after a failure the caller finds 0.
  jobId = id;
  return true;
}

}  // namespace qrl
