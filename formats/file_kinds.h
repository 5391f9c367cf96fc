#pragma once
// The program's own file kinds, one list a module. Each list is made afresh
// on each call; the App's modules add theirs through their registration
// (Registration::AddFileKinds, commands/registration.h) as the App starts,
// in the order below, which is the registry's order for look-ups by
// extension. A program without the App (the fuzz targets, the benchmarks,
// the core's tests) calls RegisterBuiltInFileKinds, which adds the same lists
// in the same order to the registry (formats/registry.h) through
// RegisterFileFormat. Each Register... call adds nothing when made again,
// and a kind the registry holds already (an App before it added it) is not
// added twice.
#include <functional>
#include <string>
#include <vector>

#include "formats/file_format.h"

namespace qrl {

// The canvases' kinds: the project file, PNG and the other pictures.
std::vector<FileFormat> CanvasFileKinds();
void RegisterCanvasFileKinds();
// JASC and Next ".pal", GIMP ".gpl", ".hex" lists and Adobe ".act".
std::vector<FileFormat> PaletteFileKinds();
void RegisterPaletteFileKinds();
// Machine profiles, ".qrlsystem".
std::vector<FileFormat> MachineProfileFileKinds();
void RegisterMachineProfileFileKinds();
// The engines' sprite-sheet data, and sprite packers' projects.
std::vector<FileFormat> SheetFileKinds();
void RegisterSheetFileKinds();
// Other editors' maps (Tiled, Godot scenes) and Ame / Tame map file sets.
std::vector<FileFormat> MapFileKinds();
void RegisterMapFileKinds();
// 3D models: STL, OBJ, glTF, GLB and MagicaVoxel ".vox".
std::vector<FileFormat> ModelFileKinds();
void RegisterModelFileKinds();
// The export table's rows, one kind a row.
std::vector<FileFormat> ExportFileKinds();
void RegisterExportFileKinds();

// Every Register... call above, in its order.
void RegisterBuiltInFileKinds();

// Adds `kinds` in their order through `add` (RegisterFileFormat, or a
// registration's AddFileKind); a refusal is kept for BuiltInKindRefusals.
void AddBuiltInKinds(std::vector<FileFormat> kinds, const std::function<std::string(FileFormat)>& add);

// The sentences of built-in kinds the registry refused (none in a sound
// build: a kind refused is never found).
std::vector<std::string> BuiltInKindRefusals();

}  // namespace qrl
