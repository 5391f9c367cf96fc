#pragma once
// The built-in kinds' entries, one file each, and the one way their modules
// register them (formats/file_kinds.h). Only formats/ calls these.
#include <functional>
#include <mutex>
#include <vector>

#include "formats/file_format.h"

namespace qrl {

// Registers the kinds `make` gives on the first call for `once`, in their
// order, through RegisterFileFormat (AddBuiltInKinds, formats/file_kinds.h).
void RegisterKindsOnce(std::once_flag& once, const std::function<std::vector<FileFormat>()>& make);

FileFormat ProjectFileFormat();
FileFormat PngFileFormat();
// The picture kinds read by export/'s codecs: the simple pictures (BMP, PCX,
// TGA and the portable pixmaps), JPEG, TIFF, WebP and HEIC through the
// system's libraries, and the retro machines' pictures (GIF among them).
// Each also reads as RGBA (reference images): the decoded picture at full
// size, or the first frame of the retro picture as it opens.
void AddPictureImportFormats(std::vector<FileFormat>& formats);
// JASC and Next ".pal", GIMP ".gpl", ".hex" lists and Adobe ".act".
void AddPaletteFileFormats(std::vector<FileFormat>& formats);
FileFormat MachineProfileFileFormat();
// Sprite-sheet data of the engines: TexturePacker, Phaser and Aseprite JSON,
// Gideros, libGDX, Unity and Godot. Each reads any of them.
void AddSheetDataFormats(std::vector<FileFormat>& formats);
// Tiled's maps, ".tmx" (XML) and ".tmj" (JSON): read only.
FileFormat TiledMapFileFormat();
// Godot 4 scenes, ".tscn": their map layers, read only.
FileFormat GodotSceneFileFormat();
// 3D models: STL, OBJ with its MTL, glTF, GLB and MagicaVoxel ".vox", read
// only (the model window writes STL and OBJ itself).
void AddModelFileFormats(std::vector<FileFormat>& formats);
// One entry a row of the export table (ExportFormats()), written only, by the
// export with the row's checks.
void AddExportTableFormats(std::vector<FileFormat>& formats);
// Ame's and Tame's maps: several files named after each other, one of which
// (with the others it needs beside it) opens the whole map in the program.
FileFormat AmigaMapFileFormat();
// TexturePacker projects, ".tps": opened by the program as the sprite sheet
// they describe (its data file and picture, or its whole set).
FileFormat SheetProjectFileFormat();

}  // namespace qrl
