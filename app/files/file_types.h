#pragma once
// The type lists of the file dialogs that open or save files of the format
// registry (formats/registry.h), built from its entries so that a format
// added there is offered without a change here.
#include <vector>

#include "formats/file_format.h"
#include "app/file_type.h"

namespace qrl {

// The dialog's rows for the registry's rows, in their order.
std::vector<FileType> FileTypesOf(const std::vector<FileFilter>& filters);

// The Open dialog's list: "Everything Quorel opens" first (every extension of
// the rows after it), then one row an entry the registry lists there, in its
// order (OpenListFilters).
std::vector<FileType> OpenDocumentTypes();

// A palette's Save dialog: one row a palette format that writes.
std::vector<FileType> SavePaletteTypes();

// Loading a palette: "Palette files (...)" with every palette format that
// reads and the other files the palette loader takes by their names (the
// colours of a PNG picture, colours listed in a text file), then "All files".
std::vector<FileType> LoadPaletteTypes();

// Adding a reference image: the pictures read as RGBA, then "All files".
std::vector<FileType> ReferencePictureTypes();

}  // namespace qrl
