#pragma once
// The export table: every kind of file Quorel writes besides its projects, in
// the order the Export window lists them. A row is its record, which stays
// where it is for the whole run.
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "export/export_source.h"
#include "export/platform_codecs.h"
#include "retro/image.h"

namespace qrl {

class Document;
struct CanvasHead;
struct SystemProfile;

struct ExportFormat {
  const char* group = "";        // heading in the Export window
  const char* name = "";         // menu text
  std::vector<std::filesystem::path> extensions;  // lower case with the point; the first for new files
  const char* kind = "";         // file-kind name of save dialogs
  const char* description = "";
  const char* maker = nullptr;   // the machine a copy is converted to (null: none)
  const char* machine = nullptr;
  const char* mode = nullptr;    // the beginning of that machine's screen mode name
  bool needsFrames = false;
  bool needsCycling = false;
  ExportWriter writer;
  ExportChecker checker;         // may be empty
  bool needsMap = false;
  bool needsTileSet = false;
  bool takesMapAsIs = false;
  // Set while the row's writer isn't part of this build: the sentence the
  // Export window shows, and the row can't be used.
  const char* notYet = nullptr;
};

// The table, built on first use; every call returns the same object.
const std::vector<ExportFormat>& ExportFormats();
// Appends every row, in order.
void ExportFormatsBuilder(std::vector<ExportFormat>& rows);

// The row for a file extension (any case; rows of "Animation" skipped): its
// number, or -1; its record, or null.
int32_t ExportFormatForExtension(const std::filesystem::path& extension);
const ExportFormat* ExportRowForExtension(const std::filesystem::path& extension);
// The extension a new file of the row gets for this picture (Degas by size).
std::filesystem::path ExportExtensionFor(const ExportFormat& row, const CanvasHead& document);
// "*.iff;*.lbm": the row's extensions as a dialog's patterns.
std::string ExportPatterns(const ExportFormat& row);
// (group, name) of every row, in order.
std::vector<std::pair<std::string, std::string>> ExportFormatNames();
// The first machine whose group and name are exactly these; null if none.
const SystemProfile* FindSystemByName(const std::vector<SystemProfile>& systems, const char* group, const char* name);

// Writer factories.
ExportWriter EncoderFileWriter(exporter::Encoder encoder);
ExportWriter EncoderDataWriter(exporter::Encoder encoder, std::string label);
ExportWriter BuiltInPictureWriter(std::string extension);
// JPEG or TIFF through the system's libraries (export/platform_codecs.h).
ExportWriter PlatformPictureWriter(codec::PlatformFormat format);
ExportWriter MapLayerFilesWriter(exporter::MapEncoder encoder, std::string label);
// The Amiga map editors' rows (export/amiga_map_rows.cpp): the active map
// layer and its tile set as Tame's three files or Ame's map and tile pictures.
enum class AmigaMapRow : uint8_t { Tame2048, Tame4096, Ame };
ExportWriter AmigaMapRowWriter(AmigaMapRow row);

// How many pixels use each colour number, over every frame and layer; one
// count a colour of the first palette.
std::vector<uint64_t> CountColourUses(const Document& document);

}  // namespace qrl
