#pragma once
// The program's own file kinds, one call a module. Each call adds its
// module's kinds to the registry (formats/registry.h) through
// RegisterFileFormat, and adds nothing when made again. The App's modules make theirs as the App starts, in the order
// below, which is the registry's order for look-ups by extension; a program
// without the App (the fuzz targets, the benchmarks, the core's tests) calls
// RegisterBuiltInFileKinds, which makes the same calls in the same order.
#include <string>
#include <vector>

namespace qrl {

// The canvases' kinds: the project file, PNG and the other pictures.
void RegisterCanvasFileKinds();
// JASC and Next ".pal", GIMP ".gpl", ".hex" lists and Adobe ".act".
void RegisterPaletteFileKinds();
// Machine profiles, ".qrlsystem".
void RegisterMachineProfileFileKinds();
// The engines' sprite-sheet data, and sprite packers' projects.
void RegisterSheetFileKinds();
// Other editors' maps (Tiled, Godot scenes) and Ame / Tame map file sets.
void RegisterMapFileKinds();
// 3D models: STL, OBJ, glTF, GLB and MagicaVoxel ".vox".
void RegisterModelFileKinds();
// The export table's rows, one kind a row.
void RegisterExportFileKinds();

// Every call above, in its order.
void RegisterBuiltInFileKinds();

// The sentences of built-in kinds the registry refused (none in a sound
// build: a kind refused is never found).
std::vector<std::string> BuiltInKindRefusals();

}  // namespace qrl
