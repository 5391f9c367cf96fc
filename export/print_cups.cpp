#include "export/print_cups.h"

#include <cups/cups.h>

#include <algorithm>

namespace qrl {

std::string CupsMediaName(const std::string& paperName) {
  static const std::pair<const char*, const char*> kMedia[] = {
      {"A4", "iso_a4_210x297mm"},           {"A3", "iso_a3_297x420mm"},        {"A5", "iso_a5_148x210mm"},
      {"Letter", "na_letter_8.5x11in"},     {"Legal", "na_legal_8.5x14in"},    {"Tabloid", "na_ledger_11x17in"},
  };
  for (const auto& [name, media] : kMedia)
    if (paperName == name) return media;
  return kMedia[0].second;
}

namespace print_cups_detail {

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
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  for (int i = 0; i < count; ++i) {
    const cups_dest_t& d = dests[i];
    if (d.instance) continue;
    PrintDestination dest;
    dest.name = d.name;
    dest.isDefault = d.is_default != 0;
    if (const char* info = cupsGetOption("printer-info", d.num_options, d.options)) dest.info = info;
    dest.copies = OptionNumber(cupsGetOption("copies", d.num_options, d.options), 1);
    // Resolutions read "300dpi" or "300x600dpi": the first number is across.
    dest.dpi = OptionNumber(cupsGetOption("printer-resolution", d.num_options, d.options), 0);
    if (const char* media = cupsGetOption("media-supported", d.num_options, d.options)) {
      std::string all = media;
      for (size_t start = 0; start <= all.size();) {
        const size_t comma = std::min(all.find(',', start), all.size());
        if (comma > start) dest.papers.push_back(all.substr(start, comma - start));
        start = comma + 1;
      }
    }
    list.push_back(std::move(dest));
  }
  cupsFreeDests(count, dests);
  std::stable_partition(list.begin(), list.end(), [](const PrintDestination& d) { return d.isDefault; });
  if (list.empty()) {
    error = cupsLastError() > IPP_STATUS_OK_CONFLICTING ? "The print server isn't running."
                                                        : "There are no printers to print on.";
  }
  return list;
}

bool PrintWithCups(const PrintDestination& destination, int32_t copies, const PrintJob& job, int32_t& jobId,
                   std::string& error) {
  jobId = 0;
  const int32_t dpi = destination.dpi > 0 ? destination.dpi : 300;
  if (dpi < 10) {
    error = "The printer didn't say its resolution.";
    return false;
  }
  if (!job.layoutForDpi || job.layoutForDpi(dpi) < 1) {
    error = "There's nothing to print.";
    return false;
  }
  std::vector<uint8_t> pdf;
  if (!job.writePdf || !job.writePdf(pdf, error)) {
    if (error.empty()) error = "There's nothing to print.";
    return false;
  }
  cups_option_t* options = nullptr;
  int count = 0;
  count = cupsAddOption("media", CupsMediaName(job.paperName).c_str(), count, &options);
  count = cupsAddOption("copies", std::to_string(std::clamp(copies, 1, 999)).c_str(), count, &options);
  // The pages are laid out on the paper as it will be held: no turning, no
  // scaling to the printable area.
  count = cupsAddOption("print-scaling", "none", count, &options);
  const std::string title = job.documentName.empty() ? "Quorel" : job.documentName;
  const int id = cupsCreateJob(CUPS_HTTP_DEFAULT, destination.name.c_str(), title.c_str(), count, options);
  if (id <= 0) {
    cupsFreeOptions(count, options);
    error = "The printer wouldn't start the document.";
    return false;
  }
  bool sent = cupsStartDocument(CUPS_HTTP_DEFAULT, destination.name.c_str(), id, title.c_str(), CUPS_FORMAT_PDF, 1) ==
              HTTP_STATUS_CONTINUE;
  // Written in pieces so a large file never needs a second copy.
  constexpr size_t kPiece = size_t(1) << 20;
  for (size_t at = 0; sent && at < pdf.size(); at += kPiece)
    sent = cupsWriteRequestData(CUPS_HTTP_DEFAULT, reinterpret_cast<const char*>(pdf.data() + at),
                                std::min(kPiece, pdf.size() - at)) == HTTP_STATUS_CONTINUE;
  const ipp_status_t finished = cupsFinishDocument(CUPS_HTTP_DEFAULT, destination.name.c_str());
  cupsFreeOptions(count, options);
  if (!sent || finished > IPP_STATUS_OK_CONFLICTING) {
    cupsCancelJob2(CUPS_HTTP_DEFAULT, destination.name.c_str(), id, 0);
    error = "The printer stopped part way through.";
    return false;
  }
  jobId = id;
  return true;
}

}  // namespace qrl
