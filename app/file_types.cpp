/*
 * Builds the type lists of the file dialogs from the format registry, adding by hand the masks the
 * registry has no reader for or that need a row of their own.
 */
#include "app/file_types.h"

#include "formats/reference_pictures.h"
#include "formats/registry.h"

namespace qrl {

std::vector<FileType> FileTypesOf(const std::vector<FileFilter>& filters) {
  std::vector<FileType> types;
  for (const FileFilter& f : filters) types.push_back({f.label, f.patterns});
  return types;
}

std::vector<FileType> OpenDocumentTypes() {
  const FileFilter all = AllFormatsFilter(kOpenedContents, FormatUse::Read, "Everything Quorel opens");
  // Ame's and Tame's maps are several files read together (App::OpenAmigaMap),
  // so they have no one-file reader in the registry; any of their files opens them.
  const std::string amiga = "*.chr;*.inf;*.map;*.blk;*.dat";
  // The combined row comes first, so the dialog starts with it chosen.
  std::vector<FileType> types = {{all.label, all.patterns + ";" + amiga}};
  for (const FileType& t : FileTypesOf(DialogFilters(kOpenedContents, FormatUse::Read))) types.push_back(t);
  types.push_back({"Ame / Tame map (*.chr, *.inf, *.map, *.blk, *.dat)", amiga});
  return types;
}

std::vector<FileType> SavePaletteTypes() {
  return FileTypesOf(DialogFilters(Contents(FileContent::Palette), FormatUse::Write));
}

std::vector<FileType> LoadPaletteTypes() {
  std::string names, patterns;
  // Extensions .aaa and .bbb give "*.aaa, *.bbb" for the label and "*.aaa;*.bbb" for the masks;
  // only the first goes without a separator.
  for (const FileFormat* f : Readers(Contents(FileContent::Palette)))
    for (const std::string& e : f->extensions) {
      names += (names.empty() ? "*" : ", *") + e;
      patterns += (patterns.empty() ? "*" : ";*") + e;
    }
  // Text files match too, though the label names only the PNG addition.
  return {{"Palette files (" + names + ", *.png)", patterns + ";*.txt;*.png"}, {"All files", "*.*"}};
}

std::vector<FileType> ReferencePictureTypes() {
  const FileFilter pictures = ReferencePictureFilter();
  return {{pictures.label, pictures.patterns}, {"All files", "*.*"}};
}

}  // namespace qrl
