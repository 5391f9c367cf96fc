/*
 * Builds .vox files in memory, byte by byte, and checks what LoadVox, VoxToModel, WriteVox and
 * ReadModelFile make of them. PutU32 and PutString write the primitives, Chunk frames them, Model,
 * Transform, Group and Shape supply the contents, and Vox wraps the result in a header and a MAIN
 * chunk. The scene tests depend on node ids matching between those contents, since children are
 * named by id. The last two tests start from a VoxFile filled by hand instead, and the final one
 * also needs /usr/bin/python3 and the source tree to run its reader script.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "base/json.h"
#include "base/tests/outside_tools.h"
#include "model3d/read_model.h"
#include "model3d/vox.h"

namespace qrl {
namespace {

// Lowest byte first, whatever the machine's own order: 200 becomes C8 00 00 00.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void PutString(std::vector<uint8_t>& out, const std::string& s) {
  PutU32(out, uint32_t(s.size()));
  out.insert(out.end(), s.begin(), s.end());
}
// `id` must have at least four characters, as exactly four are copied. The second number is the
// size of the child chunks, which is 0 because only MAIN has children here.
void Chunk(std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& content) {
  out.insert(out.end(), id, id + 4);
  PutU32(out, uint32_t(content.size()));
  PutU32(out, 0);
  out.insert(out.end(), content.begin(), content.end());
}
std::vector<uint8_t> Ints(std::initializer_list<int32_t> v) {
  std::vector<uint8_t> out;
  for (int32_t i : v) PutU32(out, uint32_t(i));
  return out;
}
// With no children this is exactly 20 bytes: "VOX " and the version in 0 to 7, "MAIN" from 8, its
// content size from 12 and its children's size from 16. The refusal cases below rely on those
// offsets.
std::vector<uint8_t> Vox(const std::vector<uint8_t>& children) {
  std::vector<uint8_t> out = {'V', 'O', 'X', ' '};
  PutU32(out, 200);
  out.insert(out.end(), {'M', 'A', 'I', 'N'});
  PutU32(out, 0);
  PutU32(out, uint32_t(children.size()));
  out.insert(out.end(), children.begin(), children.end());
  return out;
}
// A SIZE and an XYZI of the given voxels.
void Model(std::vector<uint8_t>& out, int32_t x, int32_t y, int32_t z, std::vector<std::array<uint8_t, 4>> voxels,
           uint32_t claimed = ~0u) {
  Chunk(out, "SIZE", Ints({x, y, z}));
  std::vector<uint8_t> c;
  // ~0u stands for the true count; another value lets a test claim more voxels than it writes.
  PutU32(c, claimed == ~0u ? uint32_t(voxels.size()) : claimed);
  for (const auto& v : voxels) c.insert(c.end(), v.begin(), v.end());
  Chunk(out, "XYZI", c);
}
// An empty name gives a dictionary of no entries rather than an empty "_name". Each frame is a
// dictionary with the single entry "_t", its translation as text.
std::vector<uint8_t> Transform(int32_t id, int32_t child, const std::string& name, std::vector<std::string> frames) {
  std::vector<uint8_t> c = Ints({id});
  PutU32(c, name.empty() ? 0 : 1);
  if (!name.empty()) {
    PutString(c, "_name");
    PutString(c, name);
  }
  const auto rest = Ints({child, -1, 0, int32_t(frames.size())});
  c.insert(c.end(), rest.begin(), rest.end());
  for (const std::string& t : frames) {
    PutU32(c, 1);
    PutString(c, "_t");
    PutString(c, t);
  }
  return c;
}
std::vector<uint8_t> Group(int32_t id, std::vector<int32_t> children) {
  std::vector<uint8_t> c = Ints({id, 0, int32_t(children.size())});
  for (int32_t k : children) PutU32(c, uint32_t(k));
  return c;
}
// Every model id is followed by a 0, its own empty dictionary.
std::vector<uint8_t> Shape(int32_t id, std::vector<int32_t> models) {
  std::vector<uint8_t> c = Ints({id, 0, int32_t(models.size())});
  for (int32_t m : models) {
    PutU32(c, uint32_t(m));
    PutU32(c, 0);
  }
  return c;
}

TEST(Vox, RefusalsAndSizes) {
  VoxFile f;
  std::string error;
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    const char* error;
  };
  std::vector<uint8_t> sizes;
  // A zero side, a negative side, and one past the 2048 that loads below. In the last case each
  // side is fine but the volume isn't: 512 * 512 * 512 is 2^27 voxels, twice the 2048 * 2048 * 16
  // accepted below.
  for (auto s : {std::array<int32_t, 3>{0, 1, 1}, {-1, 1, 1}, {2049, 1, 1}, {512, 512, 512}}) Model(sizes, s[0], s[1], s[2], {{0, 0, 0, 1}});
  std::vector<uint8_t> short19 = Vox({});
  short19.resize(19);
  std::vector<uint8_t> noMain = Vox({});
  noMain[8] = 'X';
  const Case cases[] = {{"19 bytes", short19, "That isn't a MagicaVoxel (.vox) file."},
                        {"no MAIN", noMain, "The .vox file has no MAIN chunk."},
                        {"no children", Vox({}), "The .vox file has no models in it."},
                        {"refused sizes", Vox(sizes), "The .vox file has no models in it."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(LoadVox(c.bytes, f, error));
    EXPECT_EQ(error, c.error);
  }
  std::vector<uint8_t> ok;
  // The second voxel has z 200 in a model 16 high, so loading must also get past a voxel outside
  // its model.
  Model(ok, 2048, 2048, 16, {{5, 6, 7, 9}, {1, 1, 200, 3}}, 1000000);  // count past the content
  ASSERT_TRUE(LoadVox(Vox(ok), f, error)) << error;
  ASSERT_EQ(f.models.size(), 1u);
  // Voxels are stored x first, then y, then z: index x + width * (y + depth * z).
  EXPECT_EQ(f.models[0].voxels[5 + 2048 * (6 + 2048 * 7)], 9);
  EXPECT_EQ(f.palette, VoxDefaultPalette());
  EXPECT_EQ(f.palette[1], (Rgb{255, 255, 255}));
  EXPECT_EQ(f.palette[215], (Rgb{0, 0, 51}));
  EXPECT_EQ(f.palette[255], (Rgb{17, 17, 17}));
  // Many full-size models stay within a bounded total.
  std::vector<uint8_t> many;
  // Together these would need 64 * 2^26 = 2^32 voxels. Loading still succeeds, with the surplus
  // models dropped.
  for (int i = 0; i < 64; ++i) Model(many, 2048, 2048, 16, {{0, 0, 0, 1}});
  ASSERT_TRUE(LoadVox(Vox(many), f, error));
  EXPECT_LE(f.models.size(), 2u);
}

TEST(Vox, SceneNamesAndPlaces) {
  std::vector<uint8_t> c;
  Model(c, 5, 1, 1, {{0, 0, 0, 1}});
  Model(c, 1, 1, 1, {{0, 0, 0, 2}});
  Model(c, 1, 1, 1, {{0, 0, 0, 3}});
  Chunk(c, "nTRN", Transform(0, 1, "", {"10 -4 3", "99 99 99"}));
  // Besides the two real branches, 2 and 4, the group lists itself and the root, so the walk must
  // stop at cycles.
  Chunk(c, "nGRP", Group(1, {2, 4, 1, 0}));
  Chunk(c, "nTRN", Transform(2, 3, "Head", {"7"}));
  // Model 0 is listed twice here and again by shape 5, yet keeps its first name and place. Model 9
  // doesn't exist.
  Chunk(c, "nSHP", Shape(3, {0, 0, 9}));
  Chunk(c, "nTRN", Transform(4, 5, "", {}));
  Chunk(c, "nSHP", Shape(5, {0, 1}));
  VoxFile f;
  std::string error;
  ASSERT_TRUE(LoadVox(Vox(c), f, error)) << error;
  EXPECT_EQ(f.models[0].name, "Head");
  // Only the root's first frame counts, and "7" moves x alone: 10 + 7 = 17, with -4 and 3
  // inherited.
  EXPECT_EQ(f.models[0].translation, (std::array<int32_t, 3>{17, -4, 3}));
  EXPECT_EQ(f.models[1].name, "Model 2");
  EXPECT_EQ(f.models[1].translation, (std::array<int32_t, 3>{10, -4, 3}));
  EXPECT_EQ(f.models[2].name, "Model 3");
  // No shape lists the third model, so it gets neither the root's translation nor a name from the
  // scene.
  EXPECT_EQ(f.models[2].translation, (std::array<int32_t, 3>{}));
  const Model3D m = VoxToModel(f);
  EXPECT_EQ(m.parts, (std::vector<std::string>{"Head", "Model 2", "Model 3"}));
  EXPECT_EQ(m.vertices[0].x, 16.0f);  // 17 - 5 / 2, then the x+ face
}

TEST(Vox, DeepAndSharedScenesStayBounded) {
  // 66 levels of groups, each listing the next one 2000 times: the paths
  // number 2000^66, the work stays small, and the model below 64 levels is
  // left where it was read.
  std::vector<uint8_t> c;
  Model(c, 1, 1, 1, {{0, 0, 0, 1}});
  for (int32_t level = 0; level < 66; ++level) Chunk(c, "nGRP", Group(level, std::vector<int32_t>(2000, level + 1)));
  Chunk(c, "nTRN", Transform(66, 67, "Deep", {"5 5 5"}));
  Chunk(c, "nSHP", Shape(67, {0}));
  VoxFile f;
  std::string error;
  ASSERT_TRUE(LoadVox(Vox(c), f, error));
  EXPECT_EQ(f.models[0].name, "Model 1");
  // A group that is its own child, reaching the model at depth 3.
  std::vector<uint8_t> loop;
  Model(loop, 1, 1, 1, {{0, 0, 0, 1}});
  Chunk(loop, "nGRP", Group(0, {0, 0, 0, 1}));
  Chunk(loop, "nTRN", Transform(1, 2, "Found", {}));
  Chunk(loop, "nSHP", Shape(2, {0}));
  ASSERT_TRUE(LoadVox(Vox(loop), f, error));
  EXPECT_EQ(f.models[0].name, "Found");
}

TEST(Vox, FacesAndMaterials) {
  VoxFile f;
  f.models.resize(1);
  f.models[0].size = {3, 1, 1};
  f.models[0].voxels = {7, 9, 0};
  const Model3D m = VoxToModel(f);
  // Twelve faces less the two that meet, at two triangles and four vertices each; faces share no
  // vertices.
  EXPECT_EQ(m.triangles.size(), 20u);  // two cubes touching: 10 faces
  EXPECT_EQ(m.vertices.size(), 40u);
  ASSERT_EQ(m.materials.size(), 2u);
  EXPECT_EQ(m.materials[0].name, "Colour 7");
  EXPECT_EQ(m.materials[1].colour, f.palette[9]);
  VoxFile empty;
  empty.models.resize(1);
  empty.models[0].size = {1, 1, 1};
  empty.models[0].voxels = {0};
  Model3D none;
  std::string error;
  EXPECT_FALSE(ReadModelFile(WriteVox(empty), ".vox", {}, none, error));
  EXPECT_EQ(error, "That .vox file's models are empty.");
}

TEST(Vox, WrittenFileReadsBackAndAnOutsideReaderAgrees) {
  VoxFile f;
  f.models.resize(2);
  f.models[0].size = {300, 2, 3};
  f.models[0].voxels.assign(300 * 2 * 3, 0);
  f.models[0].voxels[0] = 4;
  f.models[0].voxels[299] = 5;         // x 299: cut away
  // x 255, y 1, z 2: the last column that is kept. Once read back, the row length is 256 instead
  // of 300, hence the different index below.
  f.models[0].voxels[255 + 300 * (1 + 2 * 2)] = 6;
  f.models[0].translation = {3, 3, 3};
  // The green value wraps at 256: entry 100 gets 700 - 512 = 188.
  for (int i = 1; i < 256; ++i) f.palette[size_t(i)] = Rgb{uint8_t(i), uint8_t(i * 7), uint8_t(255 - i)};
  const std::vector<uint8_t> bytes = WriteVox(f);
  VoxFile back;
  std::string error;
  ASSERT_TRUE(LoadVox(bytes, back, error)) << error;
  ASSERT_EQ(back.models.size(), 1u);
  EXPECT_EQ(back.models[0].size, (std::array<int32_t, 3>{256, 2, 3}));
  EXPECT_EQ(back.models[0].name, "Model 1");
  EXPECT_EQ(back.models[0].translation, (std::array<int32_t, 3>{}));
  for (int i = 1; i < 256; ++i) EXPECT_EQ(back.palette[size_t(i)], f.palette[size_t(i)]);
  EXPECT_EQ(back.models[0].voxels[255 + 256 * (1 + 2 * 2)], 6);
  EXPECT_EQ(back.models[0].voxels[0], 4);
  VoxFile none;
  EXPECT_FALSE(LoadVox(WriteVox(none), back, error));

  testing::TempFolder folder("vox");
  const auto path = folder / "a.vox";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // script opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  int status = 0;
  const std::string out =
      testing::RunCommand("/usr/bin/python3 " QRL_SOURCE_DIR "/model3d/tests/vox_read.py " + testing::Quoted(path), &status);
  ASSERT_EQ(status, 0) << out;
  json::Value v;
  ASSERT_TRUE(json::Parse(out, v));
  const json::Value& model = v.Find("models")->items.at(0);
  EXPECT_EQ(json::Write(*model.Find("size")), "[256,2,3]");
  EXPECT_EQ(json::Write(*model.Find("voxels")), "[[0,0,0,4],[255,1,2,6]]");
  // The script's list starts at palette entry 1, so item 9 is entry 10: 10, 70 and 255 - 10.
  EXPECT_EQ(json::Write(v.Find("palette")->items.at(9)), "[10,70,245]");
}

}  // namespace
}  // namespace qrl
