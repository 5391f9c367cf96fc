// The "3D model to sprites" window, the "3D cubes from tiles" window and a
// live 3D object's controls in the objects section, drawn by Dear ImGui
// without a screen and pressed by id: each button reaches the model
// module's operation, and each control of an object is one undo step.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/app.h"
#include "app/models/model_module.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"
#include "panels/headless_imgui.h"
#include "base/tests/wait_until.h"
#include "panels/layers/layers_windows.h"
#include "panels/models/model_windows.h"

namespace qrl {
namespace {

// Runs the model, cubes and object controls through real ImGui frames without a display, then
// checks what they did to the app: new sessions, layers, undo labels and status text. A test draws
// its window first so that ImGui knows it, then presses a widget by its id and draws on. The text
// here is an OBJ model of two flat squares, Left and Right, each of two triangles, which makes it
// a model with two parts.
const char kPair[] =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 3 0 0\nv 3 1 0\nv 2 1 0\n"
    "o Left\nf 1 2 3\nf 1 3 4\no Right\nf 5 6 7\nf 5 7 8\n";

class ModelWindowFrames : public ::testing::Test, public testing::HeadlessApp {
 protected:
  ModelWindowFrames() : HeadlessApp(testing::NoSettingsNoCanvas()) {}
  void SetUp() override {
    ASSERT_TRUE(started);
    Open(testing::BlankPicture(96, 64, 16));
    testing::StartHeadlessImGui(1200, 900);
  }
  void TearDown() override {
    // TearDown runs even when SetUp stops at its first check, before ImGui was started, so there
    // may be no context to destroy.
    if (ImGui::GetCurrentContext()) ImGui::DestroyContext();
  }
  void Frames(int count, const std::function<void()>& draw) {
    for (int i = 0; i < count; ++i) {
      ImGui::NewFrame();
      draw();
      ImGui::Render();
    }
  }
  // Finds the widget as ImGui does, by hashing its label with the window's id as the seed. That
  // reaches only widgets directly in the window: one inside a PushID or a child window has another
  // id. The request is taken up by the next NewFrame, so frames must be drawn for the press to
  // happen.
  void Press(const char* window, const std::string& label, const std::function<void()>& draw) {
    ImGuiWindow* w = ImGui::FindWindowByName(window);
    ASSERT_NE(w, nullptr) << window;
    ImGui::ActivateItem(ImHashStr(label.c_str(), 0, w->ID));
    Frames(2, draw);
  }
  void LoadPair() {
    std::string error;
    // The array's size counts the closing zero, so one is taken off to pass the text alone.
    ASSERT_TRUE(app.models->LoadModel3DData({kPair, kPair + sizeof kPair - 1}, ".obj", "pair", {}, error)) << error;
  }
};

TEST_F(ModelWindowFrames, ItsButtonsMakeFramesAndALiveLayer) {
  const auto draw = [this] { model_windows::DrawModelWindow(app); };
  Frames(2, draw);
  EXPECT_EQ(ImGui::FindWindowByName("3D model to sprites"), nullptr) << "closed at start";
  // Loading also opens the window: nothing else in this test does, and a closed window would ask
  // for no frames.
  LoadPair();
  app.models->window.settings.width = app.models->window.settings.height = 16;
  // The window renders what changed on a thread of its own: its frames show
  // at a later frame once made.
  testing::WaitUntil([&] {
    // Looks before drawing, so no further frame is drawn once the frames are there.
    if (!app.models->window.frames.empty()) return true;
    Frames(1, draw);
    return false;
  });
  EXPECT_EQ(app.models->window.frames.size(), 8u) << "the window renders what changed";
  // Eight directions of 16 pixels side by side make a sheet 128 across.
  EXPECT_EQ(app.models->window.previewWidth, 8 * 16);
  Press("3D model to sprites", "Put on a live 3D layer", draw);
  ASSERT_EQ(doc().layers.size(), 2u);
  EXPECT_EQ(doc().layers[1].objects.at(0).kind, LayerObject::Model);
  EXPECT_EQ(LastLabel(), "Live 3D layer");
  const size_t sessions = app.workspace.sessions.size();
  Press("3D model to sprites", "Make the frames", draw);
  EXPECT_EQ(app.workspace.sessions.size(), sessions + 1);
  EXPECT_EQ(app.ActiveSession()->document->FrameCount(), 8);
}

TEST_F(ModelWindowFrames, ALiveObjectsControlsAreOneStepEach) {
  LoadPair();
  app.models->window.settings.width = app.models->window.settings.height = 32;
  app.models->window.outline = 0;  // placed without an outline
  // An empty string is the sign of success here; otherwise it holds a message.
  ASSERT_TRUE(app.models->Model3DToLayer(0, 0).empty());
  app.strokes->edit.selectedObject = 0;
  const auto draw = [this] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(500, 880));
    ImGui::Begin("Objects test");
    layers_windows::DrawObjectsSection(app, *session);
    ImGui::End();
  };
  // Press looks the window up by name, so it has to be drawn before the first press.
  Frames(2, draw);
  Press("Objects test", "Perspective", draw);
  EXPECT_TRUE(doc().layers[1].objects[0].perspective);
  EXPECT_EQ(LastLabel(), "3D perspective");
  // Set before the press, because ticking the outline takes the left colour of that moment; 5 is
  // then the value expected.
  app.strokes->tools.leftColour = 5;
  Press("Objects test", "Outline", draw);
  EXPECT_EQ(doc().layers[1].objects[0].outline, 5);
  EXPECT_EQ(LastLabel(), "3D outline");
  Press("Objects test", "Pose on the canvas", draw);
  EXPECT_TRUE(app.strokes->edit.poseOnCanvas);
  EXPECT_EQ(app.strokes->tools.tool, Tool::Pointer);
  // The pose is written straight into the object, turning its second part by 20 degrees, so that
  // there is something to undo. The frame drawn next lets the section see it before the press.
  doc().layers[1].objects[0].parts.resize(2);
  doc().layers[1].objects[0].parts[1].yaw = 20;
  Frames(1, draw);
  Press("Objects test", "Unpose all", draw);
  EXPECT_TRUE(doc().layers[1].objects[0].parts.empty());
  EXPECT_EQ(LastLabel(), "Unpose 3D");
}

TEST_F(ModelWindowFrames, TheCubesWindowMakesCubesOfThePictureInFront) {
  const auto draw = [this] { model_windows::DrawCubesWindow(app); };
  app.models->cubesOpen = true;
  // The picture is 96 x 64, so tiles of 32 fit it exactly, three across and two down.
  app.models->cubesTileWidth = app.models->cubesTileHeight = 32;
  Frames(2, draw);
  const size_t sessions = app.workspace.sessions.size();
  Press("3D cubes from tiles", "Make the cubes", draw);
  ASSERT_EQ(app.workspace.sessions.size(), sessions + 1);
  EXPECT_EQ(app.ActiveSession()->name, "Cubes");
  // Within the field's limit of 512 but larger than the picture, so the refusal has to come from
  // the command and reach the status bar.
  app.models->cubesTileWidth = 500;
  Press("3D cubes from tiles", "Make the cubes", draw);
  EXPECT_EQ(app.shell.status.text, "The cubes couldn't be made: The tile size doesn't fit the picture.");
}

}  // namespace
}  // namespace qrl
