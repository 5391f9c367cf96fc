#pragma once
// What the export keeps between calls: the readiness of every row of the
// export table for the picture in front (remade when its stamp changes), the
// palette copy that a true-colour picture is written from, the conversion
// options of "Convert and export", the Export window's choice, the hardware
// check waiting for an answer and the Export window's HAM preview. The export
// module holds one (ExportModule::state, app/exports/export_module.h).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/machine_pictures.h"

namespace qrl {

class Document;
struct ExportFormat;

struct ExportReadinessEntry {
  std::string text;            // empty: ready; "?": not worked out yet
  bool convertsFirst = false;  // "Convert and export" can still make it work
};

struct ExportState {
  // The readiness of each row and the stamp of the picture it was worked out
  // for (0: none yet, so the first question always works it out).
  std::map<const ExportFormat*, ExportReadinessEntry> readiness;
  uint64_t readinessStamp = 0;

  // The last palette copy of a true-colour picture and its stamp. Replaced,
  // never edited.
  std::shared_ptr<Document> paletteCopy;
  uint64_t paletteCopyStamp = 0;
  // The picture the rows' checks read of a canvas without one (a map's
  // head), and the readiness stamp it was made for.
  std::shared_ptr<Document> checkPicture;
  uint64_t checkPictureStamp = 0;

  // How "Convert and export" converts (the window changes the dither kind).
  ConvertOptions options;

  // The Export window: shown, and the row chosen (a record of
  // ExportFormats(); null: the first).
  bool windowOpen = false;
  const ExportFormat* chosen = nullptr;

  // The "Hardware check" popup: its title and lines, what "Export anyway"
  // runs, and a request to open it on the next frame.
  std::string checkTitle;
  std::vector<std::string> checkLines;
  std::function<void()> checkThen;
  bool checkOpenRequest = false;

  // The HAM preview: its OpenGL texture (0 none), the stamp it shows, its
  // size, the colours it shows and whether the hold button was held in the
  // last frame.
  uint32_t hamTexture = 0;
  uint64_t hamStamp = 0;
  int32_t hamWidth = 0, hamHeight = 0;
  size_t hamColours = 0;
  bool hamHold = false;
};

}  // namespace qrl
