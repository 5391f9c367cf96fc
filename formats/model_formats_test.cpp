/*
 * Checks the registry's model entries: lookup by extension and by leading bytes, then reading a
 * model from disk together with the material library beside it. The reading part lays out a small
 * folder tree in which one library sits next to the model and another one level above it.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "base/tests/outside_tools.h"
#include "formats/registry.h"
#include "model3d/stl_obj.h"

namespace qrl {
namespace {

TEST(ModelFormats, FoundByNameAndBytesAndReadWithTheirSideFiles) {
  for (const char* ext : {".stl", ".obj", ".gltf", ".glb", ".vox"}) {
    const FileFormat* f = FindFormatByExtension(ext, Contents(FileContent::Model), FormatUse::Read);
    ASSERT_NE(f, nullptr) << ext;
  }
  EXPECT_EQ(FindFormatByExtension(".glb", kOpenedContents), nullptr);  // models do not open as canvases
  // The first four bytes are the GLB entry's magic; the lookup needs no complete model.
  const std::vector<uint8_t> glb = {'g', 'l', 'T', 'F', 2, 0, 0, 0};
  ASSERT_NE(FindFormatByContent(glb, Contents(FileContent::Model)), nullptr);
  EXPECT_EQ(FindFormatByContent(glb, Contents(FileContent::Model))->name, "GLB model");

  testing::TempFolder folder("model_formats");
  std::filesystem::create_directories(folder / "models");
  // Two triangles use materials a and b, each defined in a different library.
  const std::string obj = "mtllib look.mtl\nmtllib ../secret.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl a\nf 1 2 3\nusemtl b\nf 1 2 3\n";
  std::ofstream(folder / "models/m.obj") << obj;
  std::ofstream(folder / "models/look.mtl") << "newmtl a\nKd 1 0 0\n";
  // This file really exists, so b missing its blue below shows that the ".." name was refused, not
  // that the file was absent.
  std::ofstream(folder / "secret.mtl") << "newmtl b\nKd 0 0 1\n";
  ReadResult read;
  ASSERT_TRUE(FindFormatForPath(folder / "models/m.obj")->readFile(folder / "models/m.obj", read)) << read.error;
  ASSERT_EQ(read.model.materials.size(), 2u);
  EXPECT_EQ(read.model.materials[0].colour, (Rgb{255, 0, 0}));
  EXPECT_EQ(read.model.materials[1].colour, (Rgb{200, 200, 200}));  // outside the model's folder: not read
  ReadResult missing;
  // The format is found from the name alone, so the failure comes from its reader.
  EXPECT_FALSE(FindFormatForPath(folder / "none.stl")->readFile(folder / "none.stl", missing));
  EXPECT_EQ(missing.error, "Could not open the file.");
}

}  // namespace
}  // namespace qrl
