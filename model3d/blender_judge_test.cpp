// Models made by Blender from its own primitives, read by our readers and
// compared with what assimp reports for the same files and with Blender's
// own evaluated positions of an animated armature.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>

#include "base/json.h"
#include "base/tests/outside_tools.h"
#include "model3d/gltf.h"
#include "model3d/pose.h"
#include "model3d/read_model.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

// Reads to the end of the file; one that can't be opened gives an empty vector.
std::vector<uint8_t> ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lends a model reader the files of one folder. The folder is captured by value, so the returned
// function may outlive the argument. A name with ".." anywhere in it is refused, as is a file that
// doesn't exist.
ModelFileReader BesideFile(const fs::path& folder) {
  return [folder](const std::string& name, std::vector<uint8_t>& bytes) {
    if (name.find("..") != std::string::npos || !fs::exists(folder / name)) return false;
    bytes = ReadBytes(folder / name);
    return true;
  };
}

// Holds the results of the single Blender run in statics, because each test gets its own fixture
// object. A null folder_ means Blender isn't there, and made_ tells whether the run worked.
class BlenderModels : public ::testing::Test {
 protected:
  // One Blender run makes every file the suite reads.
  static void SetUpTestSuite() {
    // Returning here leaves folder_ null, which SetUp turns into a skip instead of a failure.
    if (std::system("blender --version >/dev/null 2>&1") != 0) return;
    folder_ = new testing::TempFolder("blender_models");
    int status = 0;
    const std::string log = testing::RunCommand(
        "blender -b --factory-startup --python " QRL_SOURCE_DIR "/model3d/tests/blender_models.py -- " +
            testing::Quoted(folder_->path()) + " 2>&1",
        &status);
    // A zero exit status is not enough, since Blender can end normally after its script has
    // failed; the positions file must be there too.
    made_ = status == 0 && fs::exists(folder_->path() / "posed.json");
    if (!made_) std::fprintf(stderr, "%s\n", log.c_str());
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  void SetUp() override {
    // This test has to come first: made_ is also false when Blender is missing, and the assertion
    // below would then fail every test.
    if (!folder_) GTEST_SKIP() << "blender is not installed";
    ASSERT_TRUE(made_) << "blender could not make the models";
  }
  static fs::path File(const std::string& name) { return folder_->path() / name; }

  static testing::TempFolder* folder_;
  static bool made_;
};
testing::TempFolder* BlenderModels::folder_ = nullptr;
bool BlenderModels::made_ = false;

// Counts start at -1, so a line missing from the report can't pass for a count of 0.
struct AssimpInfo {
  long vertices = -1, faces = -1, materials = -1;
  double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
};

// Runs assimp's command line tool and picks the numbers out of its printed report. A label that
// isn't found leaves its field as it was.
bool Assimp(const fs::path& file, AssimpInfo& info) {
  int status = 0;
  const std::string text = testing::RunCommand("assimp info " + testing::Quoted(file) + " 2>/dev/null", &status);
  // Shared by both lambdas. It points into `text`, which therefore has to be a named variable that
  // outlives each search.
  std::smatch m;
  auto number = [&](const char* label, long& out) {
    if (std::regex_search(text, m, std::regex(std::string(label) + R"(:\s+(\d+))"))) out = std::stol(m[1]);
  };
  number("Vertices", info.vertices);
  number("Faces", info.faces);
  number("Materials", info.materials);
  auto point = [&](const char* label, double* out) {
    if (std::regex_search(text, m, std::regex(std::string(label) + R"(\s+\(([-\d.e]+) ([-\d.e]+) ([-\d.e]+)\))")))
      for (int a = 0; a < 3; ++a) out[a] = std::stod(m[size_t(a) + 1]);
  };
  point("Minimum point", info.lo);
  point("Maximum point", info.hi);
  // A report without a face count is treated as a failed run.
  return status == 0 && info.faces >= 0;
}

TEST_F(BlenderModels, CountsAndBoundsAgreeWithAssimp) {
  if (std::system("assimp version >/dev/null 2>&1") != 0) GTEST_SKIP() << "assimp is not installed";
  for (const char* name : {"cube", "sphere", "materials"})
    for (const char* ext : {".gltf", ".glb", ".obj", ".stl"}) {
      const std::string file = std::string(name) + ext;
      SCOPED_TRACE(file);
      Model3D model;
      std::string error;
      // File("") ends in a separator, so its parent_path() is the models' folder itself, not the
      // one above it.
      ASSERT_TRUE(ReadModelFile(ReadBytes(File(file)), ext, BesideFile(File("").parent_path()), model, error)) << error;
      AssimpInfo info;
      ASSERT_TRUE(Assimp(File(file), info));
      EXPECT_EQ(long(model.triangles.size()), info.faces);
      const std::string e = ext;
      if (e == ".gltf" || e == ".glb") {
        // assimp keeps glTF's vertices as the accessors give them; it adds a
        // material only to a file without any; ours always ends with "default".
        EXPECT_EQ(long(model.vertices.size()), info.vertices);
        // Two materials of the file's own make three with ours, and 3 - 1 = 2. A file without any
        // has just ours, and 0 is raised to the 1 that assimp adds.
        EXPECT_EQ(std::max(long(model.materials.size()) - 1, 1L), info.materials);
      } else {
        EXPECT_EQ(long(model.materials.size()), info.materials);
      }
      // The bounds start inside out, so the first vertex sets both ends on each axis.
      float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
      for (const Vec3& v : model.vertices) {
        const float p[3] = {v.x, v.y, v.z};
        for (int a = 0; a < 3; ++a) {
          lo[a] = std::min(lo[a], p[a]);
          hi[a] = std::max(hi[a], p[a]);
        }
      }
      for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(lo[a], info.lo[a], 1e-5);
        EXPECT_NEAR(hi[a], info.hi[a], 1e-5);
      }
    }
}

TEST_F(BlenderModels, TexturedSphereAndMaterialColours) {
  for (const char* ext : {".gltf", ".glb", ".obj"}) {
    SCOPED_TRACE(ext);
    Model3D model;
    std::string error;
    ASSERT_TRUE(ReadModelFile(ReadBytes(File(std::string("sphere") + ext)), ext, BesideFile(File("").parent_path()),
                              model, error))
        << error;
    ASSERT_EQ(model.textures.size(), 1u);
    EXPECT_EQ(model.textures[0].width, 4);
    EXPECT_EQ(model.materials[0].texture, 0);
    // Half red, half blue pixels.
    EXPECT_EQ(model.materials[0].colour, (Rgb{128, 0, 128}));
    size_t withUv = 0;
    for (const Triangle3D& t : model.triangles) withUv += t.hasUv;
    EXPECT_EQ(withUv, model.triangles.size());
  }
  Model3D model;
  std::string error;
  // The reader for side files is left empty, so this .glb has to load from its own bytes alone.
  ASSERT_TRUE(ReadModelFile(ReadBytes(File("materials.glb")), ".glb", {}, model, error));
  ASSERT_GE(model.materials.size(), 3u);
  EXPECT_EQ(model.materials[0].name, "Red");
  EXPECT_EQ(model.materials[0].colour, (Rgb{255, 0, 0}));
  EXPECT_EQ(model.materials[2].colour, (Rgb{0, 0, 255}));
}

TEST_F(BlenderModels, PosedArmatureMatchesBlendersEvaluatedPositions) {
  Scene3D scene;
  std::string error;
  ASSERT_TRUE(LoadGltf(ReadBytes(File("armature.glb")), true, {}, scene, error)) << error;
  ASSERT_EQ(scene.animations.size(), 1u);
  ASSERT_EQ(scene.skins.size(), 1u);
  json::Value posed;
  const std::vector<uint8_t> text = ReadBytes(File("posed.json"));
  ASSERT_TRUE(json::Parse(std::string(text.begin(), text.end()), posed));
  ASSERT_EQ(posed.members.size(), 3u);
  // The pose at time 0 is the baseline that `moved` is measured from.
  const Model3D rest = PoseScene(scene, 0, 0);
  float moved = 0;
  // Each key is a time in seconds written as text, and its value is the list of points Blender
  // computed for that time.
  for (const auto& [timeText, positions] : posed.members) {
    SCOPED_TRACE("time " + timeText);
    const Model3D model = PoseScene(scene, 0, std::stof(timeText));
    // Equal counts let the loop below pair vertices by index with the baseline.
    ASSERT_EQ(model.vertices.size(), rest.vertices.size());
    for (size_t i = 0; i < model.vertices.size(); ++i)
      moved = std::max(moved, std::hypot(model.vertices[i].x - rest.vertices[i].x, model.vertices[i].y - rest.vertices[i].y,
                                         model.vertices[i].z - rest.vertices[i].z));
    // The exporter splits vertices by normal: compare the two sets of points.
    auto near = [](const Vec3& v, const json::Value& p) {
      return std::fabs(v.x - p.items[0].number) <= 1e-4 && std::fabs(v.y - p.items[1].number) <= 1e-4 &&
             std::fabs(v.z - p.items[2].number) <= 1e-4;
    };
    // Both directions are needed: this one finds points of Blender's that our pose lacks, and the
    // next finds vertices of ours that Blender doesn't have. Repeated points don't matter to
    // either.
    for (const json::Value& p : positions.items)
      EXPECT_TRUE(std::any_of(model.vertices.begin(), model.vertices.end(), [&](const Vec3& v) { return near(v, p); }))
          << json::Write(p);
    for (const Vec3& v : model.vertices)
      EXPECT_TRUE(std::any_of(positions.items.begin(), positions.items.end(),
                              [&](const json::Value& p) { return near(v, p); }))
          << v.x << " " << v.y << " " << v.z;
  }
  // Without this, a file whose animation moved nothing would pass the comparisons above.
  EXPECT_GT(moved, 0.3f);  // the bones did bend
}

}  // namespace
}  // namespace qrl
