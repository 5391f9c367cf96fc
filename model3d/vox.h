#pragma once
// MagicaVoxel .vox files: read, written, and turned into a cube-face model.
#include <array>
#include <string>
#include <vector>

#include "model3d/model3d.h"

namespace qrl {

struct VoxModel {
  std::array<int32_t, 3> size{};  // 1 to 2048 each when read, at most 2^26 cells
  // Colour numbers (0 empty) at x + size.x * (y + size.y * z); z is height.
  std::vector<uint8_t> voxels;
  std::string name;
  std::array<int32_t, 3> translation{};  // the model's centre in the scene
  bool operator==(const VoxModel&) const = default;
};

std::array<Rgb, 256> VoxDefaultPalette();

struct VoxFile {
  std::vector<VoxModel> models;
  std::array<Rgb, 256> palette = VoxDefaultPalette();
};

// Reads a .vox file (resetting `file` first). False with a sentence in
// `error`. Damaged chunks are skipped; the scene walk is bounded by 64 levels
// and by the work already done, so shared or looping nodes cost little.
bool LoadVox(const std::vector<uint8_t>& bytes, VoxFile& file, std::string& error);

// The bytes of a .vox holding the first model (each side cut to 256) and the
// palette. Never fails.
std::vector<uint8_t> WriteVox(const VoxFile& file);

// Every visible cube face as two triangles, one material per colour number,
// one part per model.
Model3D VoxToModel(const VoxFile& file);

}  // namespace qrl
