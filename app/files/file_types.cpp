/*
 * Turns the format registry's filters and readers into the label and pattern rows of the file
 * dialogs. Patterns within a row are joined by semicolons, with none before the first.
 */
#include "app/files/file_types.h"

#include "formats/reference_pictures.h"
#include "formats/registry.h"

namespace qrl {

std::vector<FileType> FileTypesOf(const std::vector<FileFilter>& filters) {
  std::vector<FileType> types;
  for (const FileFilter& f : filters) types.push_back({f.label, f.patterns});
  return types;
}

std::vector<FileType> OpenDocumentTypes() {
  // The first row takes every kind the others list.
  std::vector<FileType> types = {{"Everything Quorel opens", ""}};
  for (const FileType& t : FileTypesOf(OpenListFilters())) {
    // Rows "*.qrx" and "*.png" make this "*.qrx;*.png"; nothing here drops a pattern that two rows
    // share.
    types[0].patterns += (types[0].patterns.empty() ? "" : ";") + t.patterns;
    types.push_back(t);
  }
  return types;
}

std::vector<FileType> SavePaletteTypes() {
  return FileTypesOf(DialogFilters(Contents(FileContent::Palette), FormatUse::Write));
}

std::vector<FileType> LoadPaletteTypes() {
  std::string names, patterns;
  for (const FileFormat* f : Readers(Contents(FileContent::Palette)))
    for (const std::string& e : f->extensions) {
      // Extensions carry their own dot: ".pal" and ".gpl" give the names "*.pal, *.gpl" and the
      // patterns "*.pal;*.gpl".
      names += (names.empty() ? "*" : ", *") + e;
      patterns += (patterns.empty() ? "*" : ";*") + e;
    }
  return {{"Palette files (" + names + ", *.png)", patterns + ";*.txt;*.png"}, {"All files", "*.*"}};
}

std::vector<FileType> ReferencePictureTypes() {
  const FileFilter pictures = ReferencePictureFilter();
  return {{pictures.label, pictures.patterns}, {"All files", "*.*"}};
}

}  // namespace qrl
