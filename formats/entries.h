#pragma once
// The registry's entries, one file each (formats/registry.cpp puts them in
// order). Only the registry calls these.
#include <vector>

#include "formats/file_format.h"

namespace qrl {

FileFormat ProjectFileFormat();
FileFormat PngFileFormat();
// The picture kinds whose readers are not written yet (they answer so): the
// simple pictures (BMP, PCX, TGA and the portable pixmaps) and the retro
// machines' pictures.
void AddPictureImportFormats(std::vector<FileFormat>& formats);
// JASC and Next ".pal", GIMP ".gpl", ".hex" lists and Adobe ".act".
void AddPaletteFileFormats(std::vector<FileFormat>& formats);
FileFormat MachineProfileFileFormat();

}  // namespace qrl
