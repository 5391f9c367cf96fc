#pragma once
// STL (binary and text) and Wavefront OBJ with its MTL material libraries.
#include <string>
#include <vector>

#include "model3d/model3d.h"

namespace qrl {

// Reads binary or text STL into `model` (emptied first; one material
// "default", no parts). False with a sentence in `error`. Binary files are
// taken only as far as their triangle count, which must fit the bytes.
bool ReadStl(const std::vector<uint8_t>& bytes, Model3D& model, std::string& error);

// Reads OBJ text, fetching the MTL files and diffuse textures it names
// through `files` (which may be empty). Triangles whose corners lie outside
// the vertices are dropped. False with a sentence in `error`.
bool ReadObj(const std::vector<uint8_t>& bytes, const ModelFileReader& files, Model3D& model, std::string& error);

// A binary STL of every triangle; facet normals by the right-hand rule.
// Corner indices must lie within the vertices.
std::vector<uint8_t> WriteStl(const Model3D& model);

// The OBJ text naming `mtlName` in its mtllib line, and the MTL text of the
// model's materials (colours in linear light).
void WriteObj(const Model3D& model, const std::string& mtlName, std::string& obj, std::string& mtl);

}  // namespace qrl
