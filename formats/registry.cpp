#include "formats/registry.h"

#include "base/text.h"
#include "formats/entries.h"

namespace qrl {
namespace {

bool Fits(const FileFormat& f, FileContents contents, FormatUse use) {
  if (!(contents & FileContents(f.content))) return false;
  if (use == FormatUse::Read) return f.Reads();
  if (use == FormatUse::Write) return f.Writes();
  return true;
}

std::vector<FileFormat> BuildFormats() {
  std::vector<FileFormat> formats;
  formats.push_back(ProjectFileFormat());
  formats.push_back(PngFileFormat());
  AddPictureImportFormats(formats);
  AddPaletteFileFormats(formats);
  formats.push_back(MachineProfileFileFormat());
  AddSheetDataFormats(formats);
  formats.push_back(TiledMapFileFormat());
  formats.push_back(GodotSceneFileFormat());
  AddModelFileFormats(formats);
  return formats;
}

}  // namespace

const std::vector<FileFormat>& FileFormats() {
  static const std::vector<FileFormat> formats = BuildFormats();
  return formats;
}

const FileFormat* FindFormatByExtension(const std::string& extension, FileContents contents, FormatUse use) {
  for (const FileFormat& f : FileFormats())
    if (Fits(f, contents, use) && f.HasExtension(extension)) return &f;
  return nullptr;
}

const FileFormat* FindFormatForPath(const std::filesystem::path& path, FileContents contents, FormatUse use) {
  return FindFormatByExtension(LowerExtension(path), contents, use);
}

const FileFormat* FindFormatByContent(const std::vector<uint8_t>& bytes, FileContents contents, FormatUse use) {
  for (const FileFormat& f : FileFormats())
    if (Fits(f, contents, use) && f.Recognises(bytes.data(), bytes.size())) return &f;
  return nullptr;
}

std::vector<FileFilter> DialogFilters(FileContents contents, FormatUse use) {
  std::vector<FileFilter> rows;
  for (const FileFormat& f : FileFormats())
    if (Fits(f, contents, use)) rows.push_back(f.Filter());
  return rows;
}

FileFilter AllFormatsFilter(FileContents contents, FormatUse use, const std::string& label) {
  FileFilter all;
  all.label = label;
  for (const FileFilter& row : DialogFilters(contents, use))
    all.patterns += (all.patterns.empty() ? "" : ";") + row.patterns;
  return all;
}

std::vector<const FileFormat*> Readers(FileContents contents) {
  std::vector<const FileFormat*> list;
  for (const FileFormat& f : FileFormats())
    if (Fits(f, contents, FormatUse::Read)) list.push_back(&f);
  return list;
}

const FileFormat& ProjectFormat() { return FileFormats().front(); }

}  // namespace qrl
