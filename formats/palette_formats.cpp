// Palette files, read as a machine's colours are taken from a file (at most
// 256 colours; machines/palette_file.h) and written through the safe writer
// (document/palette_files.h).
#include "document/palette_files.h"
#include "formats/entries.h"
#include "formats/file_kinds.h"
#include "machines/palette_file.h"

namespace qrl {
namespace {

FileFormat PaletteFile(std::string name, std::string extension, std::vector<FileMagic> magic) {
  FileFormat f;
  // Copied, not moved, because the same text is moved into `kind` below.
  f.name = name;
  f.content = FileContent::Palette;
  f.extensions = {extension};
  f.kind = std::move(name);
  f.magic = std::move(magic);
  f.largestBytes = kMaxImportedPaletteBytes;
  f.readFile = [](const std::filesystem::path& path, ReadResult& out) {
    return LoadPaletteFile(path, out.colours, out.error, &out.note);
  };
  // Bytes carry no file name, so the entry's extension tells the reader which kind to expect. It
  // is captured by value because the lambda outlives this call.
  f.readBytes = [extension](const std::vector<uint8_t>& bytes, ReadResult& out) {
    return ReadPaletteBytes(bytes, extension, out.colours, out.error, &out.note);
  };
  f.write = [](const std::filesystem::path& path, const WriteSource& source, std::string& error) {
    // Stands in for a null `colours`, so the writer itself reports the empty palette. Being a
    // named object, it also lets the conditional below yield a reference without copying the
    // colours.
    static const std::vector<Rgb> none;
    return WritePaletteFile(source.colours ? *source.colours : none, source.paletteName, path, error);
  };
  return f;
}

}  // namespace

void AddPaletteFileFormats(std::vector<FileFormat>& formats) {
  formats.push_back(PaletteFile("JASC palette", ".pal", {{0, "JASC-PAL"}}));
  formats.push_back(PaletteFile("GIMP palette", ".gpl", {{0, "GIMP Palette"}}));
  // With no opening bytes given, this kind is found by its extension only.
  formats.push_back(PaletteFile("Hex colour list", ".hex", {}));
  formats.back().kind = "Hex list";
  formats.push_back(PaletteFile("Adobe colour table", ".act", {}));
}

std::vector<FileFormat> PaletteFileKinds() {
  std::vector<FileFormat> kinds;
  AddPaletteFileFormats(kinds);
  return kinds;
}

void RegisterPaletteFileKinds() {
  static std::once_flag once;
  RegisterKindsOnce(once, PaletteFileKinds);
}

}  // namespace qrl
