/*
 * Routes palette loading and saving through the registry's palette entries. Loading picks an entry
 * from the path, then from the file's first bytes, and that entry's reader opens the path afresh;
 * a file no entry claims goes to the general palette reader. Saving chooses by the path alone.
 */
#include "formats/palette_colours.h"

#include "formats/registry.h"
#include "machines/palette_file.h"
#include "platform/safe_file.h"

namespace qrl {
namespace {

constexpr FileContents kPalettes = Contents(FileContent::Palette);

// The palette entry for a file: by its extension, else by its first bytes
// (read without waiting on a pipe or a device); null for neither.
const FileFormat* PaletteFormatOf(const std::filesystem::path& path) {
  if (const FileFormat* f = FindFormatForPath(path, kPalettes, FormatUse::Read)) return f;
  std::vector<uint8_t> head;
  std::string ignored;
  // A failed read counts as no match, so the caller's fallback reader runs and its error is the
  // one reported.
  if (!ReadFileBytes(path, head, ignored, 64)) return nullptr;
  return FindFormatByContent(head, kPalettes, FormatUse::Read);
}

}  // namespace

bool LoadPaletteColours(const std::filesystem::path& path, std::vector<Rgb>& colours, std::string& error,
                        std::string* note) {
  const FileFormat* format = PaletteFormatOf(path);
  if (!format) return LoadPaletteFile(path, colours, error, note);
  ReadResult read;
  const bool ok = format->readFile(path, read);
  // Moved out on failure too, so the caller's old colours and error never survive a call.
  colours = std::move(read.colours);
  error = std::move(read.error);
  if (note) *note = std::move(read.note);
  return ok;
}

bool SavePaletteColours(const std::vector<Rgb>& colours, const std::string& name, const std::filesystem::path& path,
                        std::string& error) {
  const FileFormat* format = FindFormatForPath(path, kPalettes, FormatUse::Write);
  for (const FileFormat& f : FileFormats()) {
    if (format) break;
    // The path is passed on unchanged, so the writer still sees an extension such as .txt.
    if (f.content == FileContent::Palette && f.Writes()) format = &f;
  }
  WriteSource source;
  source.colours = &colours;
  source.paletteName = name;
  return format->write(path, source, error);
}

}  // namespace qrl
