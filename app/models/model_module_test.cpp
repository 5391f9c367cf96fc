// The 3D model window's state and the model and voxel commands on an App
// without a window: loading, rendering the frames and the preview, making a
// picture of them, saving, models in pictures, live 3D objects, textures,
// and voxels as layers (read back by an independent .vox reader).
#include "app/models/model_module.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>

#include "app/app.h"
#include "base/json.h"
#include "base/tests/outside_tools.h"
#include "document/tests/test_pictures.h"
#include "document/voxel_layers.h"
#include "model3d/gltf.h"
#include "model3d/stl_obj.h"
#include "model3d/tests/model_test_support.h"
#include "model3d/vox.h"
#include "platform/safe_file.h"
#include "base/tests/wait_until.h"
#include "app/scripting/script_module.h"

namespace qrl {
namespace {

// A unit cube as text STL: 12 triangles, Z up.
std::string CubeStl() {
  // Corners 0 to 3 lie at z = 0 and corners 4 to 7 stand straight above them at z = 1. The save
  // test relies on this extent: its highest z is 1, and y runs from 0 to 1.
  const float v[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  // Two rows make a face, and the corner order faces outwards. Row 0, 2, 1 takes the edges (1, 1,
  // 0) and (1, 0, 0), whose cross product is (0, 0, -1), so that bottom triangle looks down. Keep
  // the order when changing a row, or that triangle turns inside out.
  const int f[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                        {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
  std::string s = "solid box\n";
  for (const auto& t : f) {
    // The normal is written as zero, so only the order of the corners says which way a facet
    // looks.
    s += "facet normal 0 0 0\nouter loop\n";
    for (int c : t) s += "vertex " + std::to_string(v[c][0]) + " " + std::to_string(v[c][1]) + " " + std::to_string(v[c][2]) + "\n";
    s += "endloop\nendfacet\n";
  }
  return s + "endsolid box\n";
}

// Two parts ("Left", "Right") of two materials as OBJ, without texture
// coordinates.
const char kTwoPartObj[] =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 3 0 0\nv 3 1 0\nv 2 1 0\n"
    "o Left\nusemtl red\nf 1 2 3\nf 1 3 4\no Right\nusemtl blue\nf 5 6 7\nf 5 7 8\n";

// One triangle animated along x for 2 seconds, as glTF with the buffer inline.
std::string AnimatedGltf() {
  // The buffer holds three runs end to end: 9 floats of corners (bytes 0 to 35), 3 floats of key
  // times (36 to 47) and 9 floats of positions (48 to 83). The byteOffset values 0, 36 and 48 in
  // the JSON must follow when a run changes length.
  std::vector<uint8_t> b;
  auto floats = [&b](std::initializer_list<float> values) {
    for (float f : values) {
      uint8_t bytes[4];
      // The floats go in as the machine holds them. glTF buffers are little-endian, so the data is
      // right on a little-endian machine.
      std::memcpy(bytes, &f, 4);
      b.insert(b.end(), bytes, bytes + 4);
    }
  };
  floats({0, 0, 0, 1, 0, 0, 0, 1, 0});
  // The key times are in seconds and pair up with the three translations below: x is 0 at 0 s, 10
  // at 1 s and 20 at 2 s. The 2 second length is what the frame durations and the wrapped object
  // time in later tests are worked out from.
  floats({0, 1, 2});
  floats({0, 0, 0, 10, 0, 0, 20, 0, 0});
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string base64;
  for (size_t i = 0; i < b.size(); i += 3) {
    // Three bytes become 24 bits, read out as four groups of 6. Bytes past the end count as zero
    // here, and the two lines that may write '=' mark them. The 84 bytes used now divide by 3 and
    // give 112 characters without padding, so the padding matters only if a run changes.
    const uint32_t v = uint32_t(b[i]) << 16 | (i + 1 < b.size() ? b[i + 1] << 8 : 0) | (i + 2 < b.size() ? b[i + 2] : 0);
    base64 += k[v >> 18 & 63];
    base64 += k[v >> 12 & 63];
    base64 += i + 1 < b.size() ? k[v >> 6 & 63] : '=';
    base64 += i + 2 < b.size() ? k[v & 63] : '=';
  }
  // Accessor 0 holds the triangle's corners. The animation's sampler reads accessor 1 as its times
  // and accessor 2 as its values, and the channel applies them to the translation of node 0.
  // Component type 5126 is a 32-bit float in glTF.
  return R"({"buffers":[{"uri":"data:application/octet-stream;base64,)" + base64 + R"("}],
  "bufferViews":[{"buffer":0,"byteOffset":0},{"buffer":0,"byteOffset":36},{"buffer":0,"byteOffset":48}],
  "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"},
               {"bufferView":1,"componentType":5126,"count":3,"type":"SCALAR"},
               {"bufferView":2,"componentType":5126,"count":3,"type":"VEC3"}],
  "meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],
  "nodes":[{"name":"Tri","mesh":0}],
  "animations":[{"name":"slide","channels":[{"sampler":0,"target":{"node":0,"path":"translation"}}],
                 "samplers":[{"input":1,"output":2}]}]})";
}

// History hands back the number of done steps through its argument, and the list it returns isn't
// needed. Tests compare this count before and after a command to tell a new undo step from one
// joined into the step before. It needs an active session.
size_t DoneSteps(const App& app) {
  size_t done = 0;
  app.ActiveSession()->undo.History(done);
  return done;
}

// Copies by iterator, so zero bytes inside the text are kept; the glTF side file test compares
// binary floats this way.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Binary mode keeps line ends and float bytes as given. The stream is a temporary that closes at
// the end of the statement, so the file is complete on disk before the next line reads it.
void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Googletest makes a new fixture for each test, so every test starts with an App of its own,
// without a model, picture or changed settings from the test before. The helpers go through that
// App: Load fills the model window, Picture puts a document in front, and Run sends a command line
// as a user's script would.
class ModelModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App::HeadlessOptions options;
    // Without the stored settings the tests see the defaults whatever machine they run on.
    options.loadSettings = false;
    // No canvas is made at the start, so tests can check what commands answer with no picture in
    // front before they call Picture.
    options.firstCanvas = false;
    // A fatal failure in SetUp makes googletest skip the test body, so no test runs on an App that
    // didn't start.
    ASSERT_TRUE(app.InitHeadless(options));
  }
  void TearDown() override { app.Shutdown(); }

  ModelModule& models() { return *app.models; }
  ModelWindowState& w() { return app.models->window; }

  // The side-file reader passed is empty, so the text must hold all it needs; models with files
  // beside them go through LoadModel3DPath instead. A failed ASSERT here ends only this helper,
  // and the calling test carries on after it.
  void Load(const std::string& text, const std::string& extension, const std::string& name = "box") {
    std::string error;
    ASSERT_TRUE(models().LoadModel3DData(Bytes(text), extension, name, {}, error)) << error;
  }
  // A palette picture in front with 16 colours (0 black, 15 white).
  Document& Picture(int width, int height) {
    auto doc = testing::BlankPicture(width, height, 16);
    std::vector<Rgb> colours;
    // The greys are 17 apart, so 15 * 17 = 255 makes number 15 exact white and number 0 black.
    for (int i = 0; i < 16; ++i) colours.push_back(Rgb{uint8_t(i * 17), uint8_t(i * 17), uint8_t(i * 17)});
    doc->palettes[0].SetColours(colours);
    // The document is moved into the session, so the reference returned comes from the session and
    // not from `doc`. It is good only while the session keeps that document.
    Session* s = app.AddSession(std::move(doc));
    app.NewView(s);
    return *s->document;
  }
  cmd::Result Run(const std::string& line) { return app.commands.registry.RunLine(line); }

  App app;
};

// Each load replaces the model, its name, the up axis and the chosen animation, while the render
// settings are the user's and stay. Poses belong to the parts of one model, so they go with it.
TEST_F(ModelModuleTest, LoadingSaysWhatCameAndKeepsTheSettings) {
  Load(CubeStl(), ".stl");
  EXPECT_EQ(app.shell.status.text, "Loaded box.stl: 12 triangles, 1 colour.");
  EXPECT_TRUE(w().zUp);
  EXPECT_TRUE(w().open);
  EXPECT_EQ(w().animation, -1);
  // A width and two poses are set before the second load to show the difference: the width is
  // still 40 afterwards and the pose list is empty.
  w().settings.width = 40;
  w().poses.resize(2);
  Load(AnimatedGltf(), ".gltf", "tri");
  EXPECT_EQ(app.shell.status.text, "Loaded tri.gltf: 1 triangles, 1 colour, 1 animation.");
  EXPECT_FALSE(w().zUp);
  EXPECT_EQ(w().animation, 0);
  EXPECT_EQ(w().settings.width, 40);
  EXPECT_TRUE(w().poses.empty());

  // A refused file keeps the model that was there.
  std::string error;
  // The text is given as .glb, which its bytes are not. The loader must fail before it touches the
  // window's state, which the unchanged name below shows.
  EXPECT_FALSE(models().LoadModel3DData(Bytes("solid x\nfacet"), ".glb", "bad", {}, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(w().name, "tri");
  // A scene too large to pose is refused with the sentence every road gives.
  EXPECT_FALSE(models().LoadModel3DData(Bytes(testing::TooLargeToPoseGltf()), ".gltf", "huge", {}, error));
  EXPECT_EQ(error, kGltfTooLarge);
  EXPECT_EQ(w().name, "tri");
  EXPECT_TRUE(IsModelFile("ROBOT.GLB"));
  // Only the last extension counts, so a model's name followed by .bak is no model file.
  EXPECT_FALSE(IsModelFile("robot.glb.bak"));
}

TEST_F(ModelModuleTest, SideFilesComeFromTheModelsFolderOnlyAndAreKeptOnce) {
  testing::TempFolder folder("model_side");
  std::filesystem::create_directories(folder / "tex");
  // Four mentions, of which one file may be kept: tex/m.mtl is named twice, ../x.mtl climbs out of
  // the model's folder, and a..b.mtl has two dots inside its name. The last one does exist in the
  // folder, yet the count of 1 below expects it to be left out too.
  WriteFile(folder / "m.obj", "mtllib tex/m.mtl\nmtllib tex/m.mtl\nmtllib ../x.mtl\nmtllib a..b.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl red\nf 1 2 3\n");
  WriteFile(folder / "tex" / "m.mtl", "newmtl red\nKd 1 0 0\n");
  WriteFile(folder / "a..b.mtl", "newmtl red\nKd 0 1 0\n");
  std::string error;
  ASSERT_TRUE(models().LoadModel3DPath((folder / "m.obj").string(), error)) << error;
  ASSERT_EQ(w().asset.sideFiles.size(), 1u);
  // The kept name is the path as the model writes it, folder included, so the model can find the
  // file again by the same name.
  EXPECT_EQ(w().asset.sideFiles[0].first, "tex/m.mtl");
  EXPECT_FALSE(models().LoadModel3DPath((folder / "none.obj").string(), error));
  EXPECT_EQ(error, "The file couldn't be read.");
}

// A glTF's side file named by two buffers is kept with the asset once, and
// the model read from it.
TEST_F(ModelModuleTest, AGltfSideFileNamedTwiceIsKeptOnce) {
  testing::TempFolder folder("model_gltf_side");
  // Nine floats of 4 bytes are 36 bytes, the exact size the copy below fills. The string is sized
  // first because memcpy writes into it without growing it.
  std::string corners(36, '\0');
  const float xs[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  std::memcpy(corners.data(), xs, sizeof xs);
  WriteFile(folder / "tri.bin", corners);
  // The buffer view points at buffer 1, the second mention of tri.bin. The triangle can be read
  // only if that mention gets its bytes too, even though the asset keeps the file once.
  WriteFile(folder / "tri.gltf", R"({"buffers":[{"uri":"tri.bin"},{"uri":"tri.bin"}],"bufferViews":[{"buffer":1}],
      "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"}],
      "meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],"nodes":[{"mesh":0}]})");
  std::string error;
  ASSERT_TRUE(models().LoadModel3DPath((folder / "tri.gltf").string(), error)) << error;
  EXPECT_EQ(w().Model().triangles.size(), 1u);
  ASSERT_EQ(w().asset.sideFiles.size(), 1u);
  EXPECT_EQ(w().asset.sideFiles[0].first, "tri.bin");
  EXPECT_EQ(w().asset.sideFiles[0].second, Bytes(corners));
}

TEST_F(ModelModuleTest, SettingCommandsChangeOnlyWhatIsGiven) {
  EXPECT_EQ(Run("model.view zoom=2").message, "3D model: view: no 3D model is open (model.open first).");
  Load(kTwoPartObj, ".obj", "pair");
  const struct {
    const char* given;
    int32_t stored;
    const char* shown;
  } directions[] = {{"16", 3, "16 direction(s)"}, {"8", 2, "8 direction(s)"}, {"4", 1, "4 direction(s)"},
                    {"1", 0, "1 direction(s)"}};
  // The window stores a step and not the count: 0, 1, 2, 3 stand for 1, 4, 8, 16. The loop checks
  // that the command takes the count, the state holds the step and model.info shows the count
  // again.
  for (const auto& d : directions) {
    SCOPED_TRACE(d.given);
    ASSERT_TRUE(Run(std::string("model.view directions=") + d.given).ok);
    EXPECT_EQ(w().directions, d.stored);
    EXPECT_NE(Run("model.info").message.find(d.shown), std::string::npos);
  }
  // A copy and not a reference, as the command below changes the settings it is compared with.
  const ModelRenderSettings before = w().settings;
  // Any value but 0 will do here. A setting command puts the key back to 0, which makes the next
  // render call draw afresh.
  w().renderKey = 5;
  ASSERT_TRUE(Run("model.view zoom=2").ok);
  EXPECT_EQ(w().settings.zoom, 2);
  EXPECT_EQ(w().settings.width, before.width);
  EXPECT_EQ(w().settings.pitch, before.pitch);
  EXPECT_EQ(w().renderKey, 0u);

  EXPECT_EQ(Run("model.animation name=walk").message,
            "the model has no animation \"walk\" (it has none).");
  ASSERT_TRUE(Run("model.colour material=1 colour=#FF8800").ok);
  // Hex 88 is 136, so #FF8800 is (255, 136, 0).
  EXPECT_EQ(w().Model().materials[1].colour, (Rgb{255, 136, 0}));
  EXPECT_FALSE(Run("model.colour material=9 colour=#FF0000").ok);
  // The part is found by name whatever its case. Posing part 1 grows the list to cover part 0 as
  // well, which must stay an identity pose.
  ASSERT_TRUE(Run("model.pose part=right yaw=30 pivot=top").ok);
  ASSERT_EQ(w().poses.size(), 2u);
  EXPECT_TRUE(w().poses[0].IsIdentity());
  EXPECT_EQ(w().poses[1].yaw, 30);
  EXPECT_EQ(w().poses[1].pivot, 1);
  EXPECT_EQ(Run("model.pose part=9").message,
            "the model has no part \"9\" (model.info lists them).");
  // With a part given only that pose is cleared and the list keeps its length; without one, the
  // list itself is emptied.
  ASSERT_TRUE(Run("model.pose_reset part=1").ok);
  EXPECT_TRUE(w().poses[1].IsIdentity());
  ASSERT_TRUE(Run("model.pose_reset").ok);
  EXPECT_TRUE(w().poses.empty());

  // The answer is cut before ". Rendering" so that the check doesn't hang on the render settings.
  // Material 1 shows the colour set earlier in this test, and material 0 the grey it got with no
  // material file.
  const std::string info = Run("model.info").message;
  EXPECT_EQ(info.substr(0, info.find(". Rendering")),
            "pair: 4 triangles. Parts: 0 Left, 1 Right. Colours: 0 red #C8C8C8, 1 blue #FF8800. Animations: none");

  auto picture = testing::BlankPicture(8, 8, 16);
  picture->colourMode = ColourMode::TrueColour;
  app.NewView(app.AddSession(std::move(picture)));
  EXPECT_EQ(Run("model.style outline=none palette=picture").message,
            "the picture in front has no palette to use (a palette picture, not a map).");
  // The outline starts at 1, so 0 shows that the outline in the command line was taken although
  // the palette in the same line was refused.
  EXPECT_EQ(w().outline, 0);
  EXPECT_TRUE(Run("model.style palette=model").ok);
}

// A script's calls reach the same commands and keep their argument rules: '4' as text is stored as
// step 1. The loop sets the times 0.5, 1.0 and 1.5, so the object is left at 1.5, inside the 2
// second animation.
TEST_F(ModelModuleTest, ScriptsReachTheModelCommands) {
  Picture(64, 48);
  Load(AnimatedGltf(), ".gltf", "tri");
  const auto run = app.scripts->RunScript(
      "qrl.model.view{zoom = 2, directions = '4'}\n"
      "qrl.model.layer{x = 1, y = 2}\n"
      "for t = 1, 3 do qrl.model.object{time = t * 0.5} end\n",
      "spin");
  ASSERT_TRUE(run.ok) << run.message;
  EXPECT_EQ(w().settings.zoom, 2);
  EXPECT_EQ(w().directions, 1);
  const Document& d = *app.ActiveSession()->document;
  ASSERT_EQ(d.layers.size(), 2u);
  EXPECT_FLOAT_EQ(d.layers[1].objects.at(0).time, 1.5f);
}

TEST_F(ModelModuleTest, RendersEveryDirectionAndMomentOnlyWhenSomethingChanged) {
  Load(kTwoPartObj, ".obj", "pair");
  ASSERT_TRUE(Run("model.view width=16 height=12 directions=8").ok);
  models().RenderModelFrames(false);
  // A still model has one moment, so 8 directions give 8 frames. The preview puts them side by
  // side in one row: 8 * 16 = 128 wide and 12 high.
  EXPECT_EQ(w().frames.size(), 8u);
  EXPECT_EQ(w().previewWidth, 8 * 16);
  EXPECT_EQ(w().previewHeight, 12);
  const uint64_t version = w().previewVersion;
  models().RenderModelFrames(false);
  EXPECT_EQ(w().previewVersion, version);  // nothing changed
  // Closing and opening the window is no input of the render, so the frames already made stay
  // good.
  w().open = false;
  w().open = true;
  models().RenderModelFrames(false);
  EXPECT_EQ(w().previewVersion, version);
  // A window's render waits while the mouse button is held.
  w().poses.resize(1);
  w().poses[0].pivot = 2;  // only the pivot
  // The changed pivot is waiting to be rendered, but a window's call does nothing while the button
  // is held. The call with false ignores the button and renders at once, which moves the version
  // by one.
  models().leftButtonHeld = true;
  models().RenderModelFrames(true);
  EXPECT_EQ(w().previewVersion, version);
  models().RenderModelFrames(false);
  EXPECT_EQ(w().previewVersion, version + 1);

  Load(AnimatedGltf(), ".gltf", "tri");
  ASSERT_TRUE(Run("model.view directions=4").ok);
  ASSERT_TRUE(Run("model.animation name=0 frames=8 loop=true").ok);
  models().RenderModelFrames(false);
  // 4 directions of 8 moments make 32 frames. With an animation the sheet has a row for each
  // direction and a column for each moment, so it is 8 * 16 wide and 4 * 12 high; the frame size
  // of 16 x 12 came through the load.
  EXPECT_EQ(w().frames.size(), 32u);
  EXPECT_EQ(w().previewWidth, 8 * 16);
  EXPECT_EQ(w().previewHeight, 4 * 12);
  const auto made = Run("model.frames");
  ASSERT_TRUE(made.ok) << made.message;
  EXPECT_EQ(made.message, "Made a picture of 32 frames from tri.");
  const Document& d = *app.ActiveSession()->document;
  EXPECT_EQ(d.FrameCount(), 32);
  EXPECT_EQ(d.frames[0].duration, 250);  // 2 s over 8 moments
  EXPECT_EQ(d.width, 16);
  EXPECT_EQ(app.ActiveSession()->name, "tri sprites");
  ASSERT_TRUE(Run("model.animation loop=false").ok);
  ASSERT_TRUE(Run("model.frames").ok);
  // Without looping the last moment falls on the end of the animation, so 8 moments have 7 gaps
  // between them: 2000 / 7 = 285.7, rounded to 286. A loop has 8 gaps, as its last moment leads
  // back to the first, hence the 250 above.
  EXPECT_EQ(app.ActiveSession()->document->frames[0].duration, 286);  // 2000 / 7
  // One moment without a loop leaves no gap to divide the 2 seconds by, so the frame gets a fixed
  // 100 ms.
  ASSERT_TRUE(Run("model.animation frames=1").ok);
  ASSERT_TRUE(Run("model.frames").ok);
  EXPECT_EQ(app.ActiveSession()->document->frames[0].duration, 100);
}

// Checks copy-on-edit: while somebody else holds the model, EditModel must change a copy. Without
// that, a render on its own thread would read materials while a command writes them.
TEST_F(ModelModuleTest, ARenderUnderWayKeepsTheModelItStartedFromWhileTheModelIsEdited) {
  Load(kTwoPartObj, ".obj", "pair");
  const std::shared_ptr<const Model3D> held = w().SharedModel();  // as a render on its own thread holds it
  const Rgb was = held->materials[1].colour;
  ASSERT_TRUE(Run("model.colour material=1 colour=#FF8800").ok);
  EXPECT_EQ(w().Model().materials[1].colour, (Rgb{255, 136, 0}));
  EXPECT_EQ(held->materials[1].colour, was);
  EXPECT_EQ(held->triangles.size(), w().Model().triangles.size());
  models().RenderModelFrames(false);
  EXPECT_EQ(w().frames.size(), size_t(w().DirectionCount()));
}

TEST_F(ModelModuleTest, PartsGoOnLayersOfTheirOwnOutlinesWithTheirNeighbours) {
  Load(kTwoPartObj, ".obj", "pair");
  w().partsOnLayers = true;
  w().outline = 1;
  // One direction at pitch 0 looks at the model level, so the part with the smaller x lies on the
  // left of the picture. The height and width given here also fix the 32 used below to get a
  // pixel's column.
  ASSERT_TRUE(Run("model.view width=32 height=16 directions=1 pitch=0").ok);
  ASSERT_TRUE(Run("model.frames").ok);
  const Document& d = *app.ActiveSession()->document;
  ASSERT_EQ(d.layers.size(), 2u);
  EXPECT_EQ(d.layers[0].name, "Left");
  EXPECT_EQ(d.layers[1].name, "Right");
  // Every drawn pixel of the frame is on exactly one layer, the left part on
  // the left side of the picture.
  const std::vector<uint8_t>& frame = w().frames[0];
  int leftX = 0, leftCount = 0, rightX = 0, rightCount = 0;
  for (size_t i = 0; i < frame.size(); ++i) {
    const bool a = d.layers[0].pixels[i] != d.seeThrough, b = d.layers[1].pixels[i] != d.seeThrough;
    // The frame and the two layers must agree pixel by pixel: drawn on one of them where the frame
    // is drawn, on neither where it is see-through. The check after it rules out a pixel on both.
    EXPECT_EQ(a || b, frame[i] != d.seeThrough);
    EXPECT_FALSE(a && b);
    leftX += a ? int(i % 32) : 0;
    leftCount += a;
    rightX += b ? int(i % 32) : 0;
    rightCount += b;
  }
  // Both counts must be above zero before the average columns are worked out, as they are the
  // divisors.
  ASSERT_GT(leftCount, 0);
  ASSERT_GT(rightCount, 0);
  EXPECT_LT(leftX / leftCount, rightX / rightCount);
}

// An STL is written with Z up as it was loaded, and an OBJ is turned Y up on the way out. Reading
// both files back shows the difference in the z range.
TEST_F(ModelModuleTest, SavesStlAsItIsAndObjTurnedYUp) {
  Load(CubeStl(), ".stl");
  testing::TempFolder folder("model_save");
  ASSERT_TRUE(models().WriteModelFile((folder / "a.stl").string(), false));
  ASSERT_TRUE(models().WriteModelFile((folder / "a.obj").string(), true));
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(ReadFileBytes(folder / "a.stl", bytes, error));
  Model3D stl;
  ASSERT_TRUE(ReadStl(bytes, stl, error)) << error;
  float topZ = -1;
  for (const Vec3& v : stl.vertices) topZ = std::max(topZ, v.z);
  EXPECT_EQ(topZ, 1);
  ASSERT_TRUE(ReadFileBytes(folder / "a.obj", bytes, error));
  Model3D obj;
  // The OBJ names its MTL file, so reading it back needs a reader that looks in the folder it was
  // saved to.
  const ModelFileReader files = [&folder](const std::string& name, std::vector<uint8_t>& out) {
    std::string e;
    return ReadFileBytes(folder / name, out, e);
  };
  ASSERT_TRUE(ReadObj(bytes, files, obj, error)) << error;
  float minZ = 1;
  for (const Vec3& v : obj.vertices) minZ = std::min(minZ, v.z);
  // The cube's y runs from 0 to 1, so -y reaches -1; an unturned cube would have 0 as its lowest
  // z.
  EXPECT_EQ(minZ, -1);  // (x, y, z) became (x, z, -y)
  EXPECT_TRUE(std::filesystem::exists(folder / "a.mtl"));
}

TEST_F(ModelModuleTest, LiveLayersShareIdenticalAssetsAndUndoWhole) {
  Document& d = Picture(100, 80);
  EXPECT_EQ(Run("model.layer").message, "3D model on a live 3D layer: no 3D model is open (model.open first).");
  Load(kTwoPartObj, ".obj", "pair");
  ASSERT_TRUE(Run("model.view width=64 height=64").ok);
  ASSERT_TRUE(Run("model.layer").ok);
  ASSERT_EQ(d.layers.size(), 2u);
  const LayerObject& first = d.layers[1].objects.at(0);
  // With no position given the object is centred: (100 - 64) / 2 = 18 across and (80 - 64) / 2 = 8
  // down.
  EXPECT_EQ(first.x, 18);
  EXPECT_EQ(first.y, 8);
  EXPECT_EQ(first.kind, LayerObject::Model);
  EXPECT_EQ(d.layers[1].name, "pair");
  ASSERT_TRUE(Run("model.layer x=3 y=4").ok);
  // The second layer holds the same model, so it points at the asset already in the document. A
  // changed material colour makes a different model, and the next layer brings a second asset.
  EXPECT_EQ(d.modelAssets.size(), 1u);
  ASSERT_TRUE(Run("model.colour material=0 colour=#00FF00").ok);
  ASSERT_TRUE(Run("model.view width=512 height=512").ok);
  ASSERT_TRUE(Run("model.layer").ok);
  EXPECT_EQ(d.modelAssets.size(), 2u);
  // An object larger than the picture is centred too and starts outside it: (100 - 512) / 2 =
  // -206.
  EXPECT_EQ(d.layers.back().objects.at(0).x, -206);
  EXPECT_EQ(d.layers.back().objects.at(0).modelId, 2);
  app.ActiveSession()->undo.Undo();
  // One undo must take back the layer together with the asset it brought, or the document would
  // keep a model that no layer uses.
  EXPECT_EQ(d.modelAssets.size(), 1u);
  EXPECT_EQ(d.layers.size(), 3u);
  // The model is still loaded, but a closed window counts as no open model.
  w().open = false;
  EXPECT_EQ(Run("model.layer").message, "open a 3D model first.");
}

TEST_F(ModelModuleTest, StampedModelsLeaveSeeThroughOut) {
  Document& d = Picture(40, 30);
  Load(CubeStl(), ".stl");
  ASSERT_TRUE(Run("model.view width=20 height=20").ok);
  const auto stamped = Run("model.stamp x=2 y=3");
  ASSERT_TRUE(stamped.ok) << stamped.message;
  EXPECT_EQ(stamped.message, "Put box into a new layer at 2, 3.");
  ASSERT_EQ(d.layers.size(), 2u);
  int drawn = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      // The 20 x 20 render placed at (2, 3) covers columns 2 to 21 and rows 3 to 22. Outside that
      // box the new layer must hold only the see-through number.
      const bool inside = x >= 2 && x < 22 && y >= 3 && y < 23;
      const uint8_t n = d.layers[1].NumberAt(size_t(y) * 40 + size_t(x));
      if (!inside) { EXPECT_EQ(n, d.seeThrough); }
      drawn += n != d.seeThrough;
    }
  EXPECT_GT(drawn, 20);
  EXPECT_LT(drawn, 400);  // the corners stay see-through
}

TEST_F(ModelModuleTest, LiveObjectCommandsEditTheObjectInOneStepARow) {
  Document& d = Picture(64, 64);
  EXPECT_EQ(Run("model.object yaw=3").message,
            "the active layer has no live 3D object (model.layer puts one in).");
  Load(AnimatedGltf(), ".gltf", "tri");
  ASSERT_TRUE(Run("model.layer").ok);
  const LayerObject& o = d.layers[1].objects[0];
  const struct {
    const char* yaw;
    // A yaw is brought into the range above -180 up to and including 180: 540 - 360 = 180, -180 +
    // 360 = 180 and -190 + 360 = 170.
    float stored;
  } yaws[] = {{"540", 180}, {"-180", 180}, {"-190", 170}};
  for (const auto& y : yaws) {
    SCOPED_TRACE(y.yaw);
    ASSERT_TRUE(Run(std::string("model.object yaw=") + y.yaw).ok);
    EXPECT_FLOAT_EQ(d.layers[1].objects[0].yaw, y.stored);
  }
  EXPECT_EQ(Run("model.object animation=3").message, "its model has 1 animations.");
  ASSERT_TRUE(Run("model.object animation=1 time=5").ok);
  // The time wraps round the 2 second animation: 5 s is two full turns and 1 s more. Giving time=1
  // next is therefore no change.
  EXPECT_FLOAT_EQ(o.time, 1);
  EXPECT_EQ(Run("model.object time=1").message, "No change.");
  EXPECT_EQ(Run("model.object n=2").message, "the layer has 1 model objects.");
  // The count is taken after the earlier object edits, so the two zoom changes join the step they
  // left. Posing a part is another kind of edit and adds a step of its own.
  const size_t steps = DoneSteps(app);
  ASSERT_TRUE(Run("model.object zoom=2").ok);
  ASSERT_TRUE(Run("model.object zoom=3").ok);
  EXPECT_EQ(DoneSteps(app), steps);  // joined into the step before
  // Parts of a live object are counted from 1 here, so part 1 is the first entry of the object's
  // list. In model.pose the window's parts are counted from 0.
  const auto posed = Run("model.object_pose part=1 yaw=20");
  ASSERT_TRUE(posed.ok) << posed.message;
  EXPECT_EQ(posed.message, "Posed Tri.");
  EXPECT_EQ(DoneSteps(app), steps + 1);
  EXPECT_EQ(d.layers[1].objects[0].parts.at(0).yaw, 20);
  EXPECT_EQ(Run("model.object_pose part=arm").message,
            "the model has no part \"arm\" (its parts: Tri).");
  // The object stays on its layer with the number of an asset that is gone, which the command must
  // answer with a reason.
  d.modelAssets.clear();
  EXPECT_EQ(Run("model.object_pose part=1").message, "its model is missing.");
}

TEST_F(ModelModuleTest, TheWindowsRenderRunsAsideAndMakesTheFramesACommandWould) {
  Load(kTwoPartObj, ".obj", "pair");
  ASSERT_TRUE(Run("model.view width=16 height=12 directions=8").ok);
  models().RenderModelFrames(false);
  const std::vector<std::vector<uint8_t>> first = w().frames;
  // The window's render shows at a later call, once made.
  w().startAngle = 30;
  const uint64_t version = w().previewVersion;
  // The same call both starts the render and, later, shows its frames, so it is repeated until the
  // version moves. The version is looked at first, so no further call follows the one that showed
  // the frames.
  testing::WaitUntil([&] {
    if (w().previewVersion != version) return true;
    models().RenderModelFrames(true);
    return false;
  });
  ASSERT_EQ(w().previewVersion, version + 1);
  const std::vector<std::vector<uint8_t>> turned = w().frames;
  EXPECT_NE(turned, first);
  EXPECT_EQ(w().previewWidth, 8 * 16);
  // Clearing the key forces a second render of the same inputs. It must give the same frames as
  // the one made on the other thread.
  w().renderKey = 0;
  models().RenderModelFrames(false);
  EXPECT_EQ(w().frames, turned);
  // A command right after the window's render takes that render's frames.
  w().startAngle = 60;
  models().RenderModelFrames(true);
  models().RenderModelFrames(false);
  // Three renders in all since `version`: the window's at 30, the forced one, and the one at 60. A
  // command that drew again instead of waiting for the window's render would make it four.
  EXPECT_EQ(w().previewVersion, version + 3);
  const std::vector<std::vector<uint8_t>> again = w().frames;
  w().renderKey = 0;
  models().RenderModelFrames(false);
  EXPECT_EQ(w().frames, again);
  EXPECT_NE(again, turned);
}

TEST_F(ModelModuleTest, TexturesComeFromThePictureInFrontAndFollowIt) {
  Load(kTwoPartObj, ".obj", "pair");
  EXPECT_EQ(Run("model.texture material=0 from=file").message, "give the image file's path.");
  EXPECT_EQ(Run("model.texture material=0").message,
            "put a picture in front to use as the texture.");
  Document& d = Picture(8, 4);
  // 8 x 4 is 32 pixels, all white but the first, which gets the see-through number. The texture
  // must then have alpha 0 at pixel 0 and 255 at pixel 1.
  d.layers[0].pixels.assign(32, 15);
  d.layers[0].pixels[0] = 0;  // see-through
  const Rgb before = w().Model().materials[0].colour;
  ASSERT_TRUE(Run("model.texture material=0").ok);
  EXPECT_EQ(app.shell.status.text, "Put a 8 x 4 texture on red.");
  const Material3D& red = w().Model().materials[0];
  ASSERT_GE(red.texture, 0);
  const Texture3D& t = w().Model().textures[size_t(red.texture)];
  EXPECT_EQ(t.rgba[3], 0);
  EXPECT_EQ(t.indices[0], 0);
  EXPECT_EQ(t.rgba[4 * 1], 255);
  EXPECT_NE(red.colour, before);
  // The model had no texture coordinates: the material's triangles get a box projection.
  for (const Triangle3D& tri : w().Model().triangles)
    if (tri.material == 0) { EXPECT_TRUE(tri.hasUv); }
  // The material can be given by name as well. A second texture on the same material takes the
  // place of the first, so the list stays at one entry.
  ASSERT_TRUE(Run("model.texture material=red").ok);
  EXPECT_EQ(w().userTextures.size(), 1u);

  // A live 3D layer of the textured model keeps its own copy of the texture.
  ASSERT_TRUE(Run("model.layer x=0 y=0").ok);
  ASSERT_EQ(d.modelAssets.size(), 1u);
  const std::vector<uint8_t> placedLayer = d.layers[1].pixels;
  // Painting the picture changes the window's texture, not the placed copy.
  d.layers[0].pixels[1] = 3;
  // The pixel is written straight into the layer, so the counter has to be raised by hand.
  // FollowLiveTextures compares it with the one noted when the texture was taken and would
  // otherwise see no change.
  ++app.ActiveSession()->editCounter;
  w().renderKey = 7;
  models().FollowLiveTextures();
  EXPECT_EQ(w().renderKey, 0u);
  EXPECT_EQ(w().Model().textures[size_t(red.texture)].indices[1], 3);
  // The window's texture now has 3 at pixel 1, while the asset in the document still has the 15 it
  // was placed with.
  EXPECT_EQ(d.modelAssets[0].textures.at(0).colourNumbers.at(1), 15);
  EXPECT_EQ(d.layers[1].pixels, placedLayer);

  ASSERT_TRUE(Run("model.texture material=0 from=none").ok);
  EXPECT_EQ(w().Model().materials[0].texture, -1);
  EXPECT_EQ(app.shell.status.text, "Took the texture off red.");

  app.ActiveSession()->selection.bounds = IntRect{20, 20, 30, 30};
  EXPECT_EQ(Run("model.texture material=0").message, "the selection is outside the picture.");
  // The far edges of the bounds belong to the selection: rows 0 to 1 are 2 rows. Across, it is cut
  // at the picture's last column, leaving 6 and 7, which gives the 2 x 2 texture.
  app.ActiveSession()->selection.bounds = IntRect{6, 0, 30, 1};
  ASSERT_TRUE(Run("model.texture material=0").ok);
  EXPECT_EQ(app.shell.status.text, "Put a 2 x 2 texture on red.");
  Picture(5000, 10);
  EXPECT_EQ(Run("model.texture material=0").message, "a texture can be up to 4096 x 4096.");
}

TEST_F(ModelModuleTest, TexturesLeaveLiveModelLayersOut) {
  Document& d = Picture(16, 16);
  // The layer is white throughout. The cube placed over it would bring other numbers into the
  // texture if live 3D layers were read along, so 15 everywhere shows they are left out.
  d.layers[0].pixels.assign(256, 15);
  Load(CubeStl(), ".stl");
  ASSERT_TRUE(Run("model.view width=16 height=16").ok);
  ASSERT_TRUE(Run("model.layer x=0 y=0").ok);
  ASSERT_TRUE(Run("model.texture material=0").ok);
  const Texture3D& t = w().Model().textures.back();
  for (uint8_t n : t.indices) EXPECT_EQ(n, 15);
}

TEST_F(ModelModuleTest, TexturesReadImageFilesOfOtherKindsThroughTheHook) {
  testing::TempFolder folder("model_tex");
  Load(kTwoPartObj, ".obj", "pair");
  // Pictures made by ImageMagick: a 3 x 2 of one red, as BMP, GIF and JPEG.
  for (const char* name : {"t.bmp", "t.gif", "t.jpg"}) {
    SCOPED_TRACE(name);
    const auto path = folder / name;
    int status = 0;
    // The shell's error output is joined to the normal output, so a failed convert shows its
    // reason in the test's message. The test needs ImageMagick on the machine.
    const std::string out = testing::RunCommand("convert -size 3x2 xc:'#FF0000' " + testing::Quoted(path) + " 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    const auto result = Run("model.texture material=1 from=file path=" + path.string());
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(app.shell.status.text, "Put a 3 x 2 texture on blue.");
    // JPEG doesn't keep colours exactly, so the red is checked within bounds and not for equality.
    EXPECT_GT(w().Model().materials[1].colour.r, 240);
    EXPECT_LT(w().Model().materials[1].colour.g, 16);
  }
  WriteFile(folder / "bad.png", "not a picture");
  EXPECT_EQ(Run("model.texture material=1 from=file path=" + (folder / "bad.png").string()).message,
            "that image couldn't be read (PNG, JPEG, BMP, GIF or TIFF, up to 4096 x 4096).");
  EXPECT_EQ(w().userTextures.size(), 1u);  // the earlier choice stays
}

TEST_F(ModelModuleTest, OpeningAModelFileFillsTheModelWindow) {
  testing::TempFolder folder("model_open");
  WriteFile(folder / "box.stl", CubeStl());
  // A model file opened by the general command goes to the model window, so the number of sessions
  // must not grow.
  const size_t sessions = app.workspace.sessions.size();
  const auto opened = Run("file.open path=" + (folder / "box.stl").string());
  ASSERT_TRUE(opened.ok) << opened.message;
  EXPECT_EQ(app.workspace.sessions.size(), sessions);
  EXPECT_TRUE(w().open);
  EXPECT_EQ(w().name, "box");
  const auto info = Run("model.open path=" + (folder / "box.stl").string());
  EXPECT_EQ(info.message, "Opened box: 12 triangles, 1 parts, 0 animations (model.info lists them).");
  // Four bytes are only the start of a GLB header. The open must fail, and the window keeps the
  // box.
  WriteFile(folder / "bad.glb", "glTF");
  EXPECT_FALSE(Run("file.open path=" + (folder / "bad.glb").string()).ok);
  EXPECT_EQ(w().name, "box");
}

TEST_F(ModelModuleTest, CubesCommandMakesACanvasWithItsCellGrid) {
  EXPECT_EQ(Run("tiles.blocks3d").message, "put a picture of tiles in front.");
  Document& d = Picture(64, 32);
  // With the default 16 x 16 tiles the picture holds 4 across and 2 down, which are the 8 cubes in
  // the status text. The grid of the new canvas matches one cube, 32 x 36, so each cell holds one.
  d.layers[0].pixels.assign(64 * 32, 5);
  const auto made = Run("tiles.blocks3d");
  ASSERT_TRUE(made.ok) << made.message;
  EXPECT_EQ(app.shell.status.text,
            "Made 8 cubes, 32 x 36 each, in the same order as the tiles (Tiles > Make tile set from this image cuts "
            "them into a set).");
  const Session& cubes = *app.ActiveSession();
  EXPECT_EQ(cubes.name, "Cubes");
  EXPECT_TRUE(cubes.gridShown);
  EXPECT_EQ(cubes.gridWidth, 32);
  EXPECT_EQ(cubes.gridHeight, 36);
  EXPECT_TRUE(cubes.Head().changed);
  // The canvas of cubes is now in front, so a new picture of tiles is needed. A tile 100 wide
  // doesn't fit its 64 pixels.
  Picture(64, 32);
  EXPECT_EQ(Run("tiles.blocks3d tile_width=100").message, "The tile size doesn't fit the picture.");
  EXPECT_TRUE(Run("tiles.blocks3d view=custom sides=plain top_as_drawn=false dither=true outline=0").ok);
}

// ---- Voxels --------------------------------------------------------------------

TEST(VoxelLayers, ColourNumbersMoveUpOrPackAndSeeThroughStaysEmpty) {
  const struct {
    std::vector<uint8_t> used;
    std::vector<uint8_t> voxels;  // what each used number becomes
    bool ok;
  } cases[] = {{{3, 7, 254}, {4, 8, 255}, true}, {{3, 7, 255}, {1, 2, 3}, true}};
  for (const auto& c : cases) {
    auto doc = testing::BlankPicture(4, 2, 256);
    for (size_t i = 0; i < c.used.size(); ++i) doc->layers[0].pixels[i] = c.used[i];
    // Red equals the colour number, so the palette entry a voxel points at tells which picture
    // colour it came from.
    for (int n = 0; n < 256; ++n) doc->palettes[0].colours[size_t(n)] = Rgb{uint8_t(n), 1, 2};
    VoxFile file;
    std::string error;
    ASSERT_TRUE(LayersToVox(*doc, file, error)) << error;
    const VoxModel& m = file.models[0];
    EXPECT_EQ(m.size, (std::array<int32_t, 3>{4, 2, 1}));
    for (size_t i = 0; i < c.used.size(); ++i) {
      // Row 0 of the picture is the top: y = 1.
      EXPECT_EQ(m.voxels[i + 4], c.voxels[i]);
      EXPECT_EQ(file.palette[c.voxels[i]], (Rgb{c.used[i], 1, 2}));
    }
    EXPECT_EQ(m.voxels[0], 0);  // the see-through number 0 leaves the cell empty
  }
  auto all = testing::BlankPicture(16, 16, 256);
  // One pixel for each of the 256 numbers. With 0 see-through, 255 colours remain, which is as
  // many as the voxel numbers 1 to 255 can hold.
  for (int i = 0; i < 256; ++i) all->layers[0].pixels[size_t(i)] = uint8_t(i);
  all->seeThrough = 0;
  VoxFile file;
  std::string error;
  EXPECT_TRUE(LayersToVox(*all, file, error)) << error;  // 255 colours and see-through
  // Now 0 is a real colour and 1 is see-through. Rewriting the first two pixels leaves 0 and 2 to
  // 255 in use, again 255 colours, which fit only when packed.
  all->seeThrough = 1;
  all->layers[0].pixels[1] = 0;
  all->layers[0].pixels[0] = 0;
  EXPECT_TRUE(LayersToVox(*all, file, error));
  auto damaged = testing::BlankPicture(4, 4, 16);
  damaged->AddLayer("Short");
  // Three pixels where the 4 x 4 picture needs 16. The size has to be checked before stacking, as
  // reading a full slice would run past the end of the layer.
  damaged->layers[1].pixels.assign(3, 1);
  EXPECT_FALSE(LayersToVox(*damaged, file, error));
  EXPECT_EQ(error, "The layers aren't all the picture's size, so they can't be stacked into voxels.");
  auto wide = testing::BlankPicture(257, 4, 16);
  EXPECT_FALSE(LayersToVox(*wide, file, error));
  EXPECT_EQ(error, "A .vox model can be up to 256 x 256 x 256: the picture is larger.");
}

TEST(VoxelLayers, HiddenLayersCloseUpAndSlicesComeBack) {
  auto doc = testing::BlankPicture(3, 2, 16);
  doc->AddLayer("B");
  doc->AddLayer("C");
  doc->layers[0].pixels.assign(6, 0);
  doc->layers[0].pixels[3] = 5;  // bottom-left
  // The hidden middle layer leaves no empty slice behind: layer C becomes slice 1, and the model
  // is 2 high instead of 3.
  doc->layers[1].visible = false;
  doc->layers[2].pixels.assign(6, 0);
  doc->layers[2].pixels[2] = 9;  // top-right
  VoxFile file;
  std::string error;
  ASSERT_TRUE(LayersToVox(*doc, file, error)) << error;
  const VoxModel& m = file.models[0];
  ASSERT_EQ(m.size[2], 2);
  EXPECT_EQ(m.voxels[0], 6);                  // (0, 0, 0)
  // A voxel's index is x + width * (y + height * z), here 2 + 3 * (1 + 2 * 1) = 11. The picture's
  // 9 has moved up to 10.
  EXPECT_EQ(m.voxels[2 + 3 * (1 + 2 * 1)], 10);  // (2, 1, 1)
  std::unique_ptr<Document> back = VoxToLayers(file, error);
  ASSERT_TRUE(back) << error;
  ASSERT_EQ(back->layers.size(), 2u);
  EXPECT_EQ(back->layers[0].name, "Slice 1");
  EXPECT_EQ(back->currentLayer, 1);
  // The numbers come back as the voxel numbers, one above those of the first picture, so 5 returns
  // as 6. The palette moves with them, and number 0 is free for see-through.
  EXPECT_EQ(back->layers[0].pixels[3], 6);
  EXPECT_EQ(back->layers[1].pixels[2], 10);
  EXPECT_EQ(back->palettes[0].colours[0], (Rgb{0, 0, 0}));

  VoxFile tall;
  tall.models.push_back(VoxModel{{64, 64, 40}, std::vector<uint8_t>(64 * 64 * 40), "t", {}});
  EXPECT_FALSE(VoxToLayers(tall, error));
  EXPECT_EQ(error,
            "That model is 40 slices high, and a picture can have 32 layers: it opens as a 3D model (File > 3D model "
            "to sprites) instead.");
  // The slice limit is tested with a filled model after an empty one, so the refusal goes by the
  // height and not by what the voxels hold.
  tall.models[0] = VoxModel{{4, 4, 257}, std::vector<uint8_t>(4 * 4 * 257, 1), "t", {}};
  EXPECT_FALSE(VoxToLayers(tall, error));
  EXPECT_EQ(error,
            "That model is 257 slices high, and a picture can have 32 layers: it opens as a 3D model (File > 3D model "
            "to sprites) instead.");
  tall.models[0] = VoxModel{{4097, 1, 1}, std::vector<uint8_t>(4097), "t", {}};
  EXPECT_FALSE(VoxToLayers(tall, error));
  EXPECT_EQ(error, "That model is too big to open as layers.");
  EXPECT_FALSE(VoxToLayers(VoxFile{}, error));
  EXPECT_EQ(error, "The .vox file has no model 1.");
}

TEST_F(ModelModuleTest, VoxelCommandsSaveLayersThatAnOutsideReaderReads) {
  testing::TempFolder folder("voxel_cmds");
  const std::string path = (folder / "s.vox").string();
  EXPECT_EQ(Run("voxel.save_layers path=" + path).message, "put a picture in front.");
  Document& d = Picture(3, 2);
  d.AddLayer("Top");
  d.layers[0].pixels.assign(6, 0);
  // Pixel 3 is the left end of the bottom row and pixel 2 the right end of the top row. They
  // should turn up as the voxels (0, 0, 0) and (2, 1, 1), with the colours 5 and 15 raised to 6
  // and 16.
  d.layers[0].pixels[3] = 5;
  d.layers[1].pixels.assign(6, 0);
  d.layers[1].pixels[2] = 15;
  ASSERT_TRUE(Run("voxel.save_layers path=" + path).ok);
  EXPECT_EQ(app.shell.status.text, "Saved s.vox: 3 x 2 x 2 voxels, a slice for each layer shown.");
  int status = 0;
  // The file is read by a separate Python script, so a mistake shared by the program's own writer
  // and reader can't hide.
  const std::string out =
      testing::RunCommand("/usr/bin/python3 " QRL_SOURCE_DIR "/model3d/tests/vox_read.py " + testing::Quoted(path), &status);
  ASSERT_EQ(status, 0) << out;
  json::Value v;
  ASSERT_TRUE(json::Parse(out, v));
  const json::Value& model = v.Find("models")->items.at(0);
  EXPECT_EQ(json::Write(*model.Find("size")), "[3,2,2]");
  EXPECT_EQ(json::Write(*model.Find("voxels")), "[[0,0,0,6],[2,1,1,16]]");
  EXPECT_EQ(json::Write(v.Find("palette")->items.at(15)), "[255,255,255]");  // entry 16: colour 15

  ASSERT_TRUE(Run("voxel.open_layers path=" + path).ok);
  EXPECT_EQ(app.shell.status.text, "Opened s.vox as 2 layers, a layer a slice (the bottom layer the lowest).");
  EXPECT_EQ(app.ActiveSession()->name, "s slices");
  EXPECT_EQ(app.ActiveSession()->document->layers[1].pixels[2], 16);
  // The slices just opened are in front, so they become the model, and its name grows from theirs.
  // The model is set to use the picture's palette.
  ASSERT_TRUE(Run("voxel.layers_to_model").ok);
  EXPECT_EQ(w().name, "s slices voxels");
  EXPECT_TRUE(w().usePicturePalette);
  EXPECT_FALSE(w().Model().triangles.empty());
  // The folder doesn't exist, so the write fails and the command has to answer with the reason.
  // WriteModelFile reports the same case by returning false.
  EXPECT_EQ(Run("voxel.save_layers path=" + (folder / "nofolder" / "s.vox").string()).message,
            "the file couldn't be written.");
  EXPECT_FALSE(models().WriteModelFile((folder / "nofolder" / "m.obj").string(), true));
  EXPECT_EQ(Run("voxel.open_layers path=" + (folder / "none.vox").string()).message,
            "the file couldn't be read.");
}

}  // namespace
}  // namespace qrl
