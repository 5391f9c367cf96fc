// The Sprites window drawn by Dear ImGui on a hidden OpenGL window (the cel
// thumbnails need a texture), its buttons pressed by their ids: each press is
// one undo step with its label.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/picture/picture_module.h"
#include "panels/file_dialog.h"
#include "app/tests/headless_app.h"
#include "app/sprites/sprite_module.h"
#include "base/utf8.h"
#include "document/tests/test_pictures.h"
#include "render/gl_test_context.h"
#include "panels/headless_imgui.h"
#include "panels/sprites/sprite_panels.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

// Drives the Sprites window through ImGui ids and checks the sprites, the status text and the undo
// labels that follow. OpenGL is opened first because the atlas is uploaded as a texture, and the
// ImGui context is destroyed before the app, with OpenGL still open. Press asks for a widget by
// its label and id scope and draws two frames, as the request is answered while drawing. The
// NinePatchCelDrawing tests use no fixture or OpenGL: they draw one cel into a draw list and read
// the quads back from its vertices.
class SpritesWindowFrames : public ::testing::Test {
 protected:
  GlTestContext gl;
  std::optional<testing::HeadlessApp> headless;
  fs::path saved;

  void SetUp() override {
    ASSERT_TRUE(gl.Open()) << gl.error;
    headless.emplace(testing::NoSettingsNoCanvas());  // the cel buttons run the sprite commands
    ASSERT_TRUE(headless->started);
    // A 64 x 32 picture with something drawn in two of its 16 x 16 cells.
    auto picture = testing::BlankPicture(64, 32);
    // Pixels are stored row by row, so y * 64 + x makes these (3, 3) and (40, 20). They lie in
    // cells (0, 0) and (2, 1) of a 16 x 16 grid, the second of which starts at 32, 16.
    picture->layers[0].pixels[size_t(3) * 64 + 3] = 1;
    picture->layers[0].pixels[size_t(20) * 64 + 40] = 1;
    headless->Open(std::move(picture));
    // The process id and the clock keep runs that overlap from sharing a file.
    saved = fs::temp_directory_path() /
            ("quorel_sprites_window_" + std::to_string(getpid()) + "_" +
             std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".9.png");
    const std::string answer = PathToUtf8(saved);
    // The answer is captured by value because the hook is called long after SetUp has returned.
    app().shell.hooks.saveFileDialog = [answer](const std::string&, const std::vector<FileType>&, const std::string&,
                                    std::string& path) {
      path = answer;
      return true;
    };
    testing::StartHeadlessImGui(1280, 900);
    // The edit tracking learns about the last widget through this hook. It reads ImGui's last
    // item, so the answer is right only when asked straight after the field.
    app().sprites->edits.lastWidget = [] {
      return TrackedWidget{ImGui::IsItemActivated(), ImGui::IsItemDeactivatedAfterEdit()};
    };
  }
  void TearDown() override {
    // There may be no context yet if an assertion stopped SetUp early.
    if (ImGui::GetCurrentContext()) ImGui::DestroyContext();
    headless.reset();
    std::error_code ec;
    // With an error code given, a file that was never saved doesn't throw.
    fs::remove(saved, ec);
  }

  App& app() { return headless->app; }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      ImGui::NewFrame();
      ImGui::SetNextWindowSize(ImVec2(600, 800));
      sprite_panels::DrawSpritesWindow(app());
      ImGui::Render();
    }
  }
  static ImGuiID Scope(const char* key = nullptr) {
    ImGuiWindow* window = ImGui::FindWindowByName("Sprites");
    // EXPECT and a plain return, because gtest's ASSERT macros can't be used in a function that
    // returns a value. Without a key, the result is the window's own id.
    EXPECT_NE(window, nullptr);
    if (!window) return 0;
    return key ? ImHashStr(key, 0, window->ID) : window->ID;
  }
  void Press(const char* label, ImGuiID scope) {
    ImGui::ActivateItem(ImHashStr(label, 0, scope));
    Frames(2);
  }
  std::vector<Sprite>& sprites() { return headless->doc().sprites.sprites; }
};

TEST_F(SpritesWindowFrames, EachButtonIsOneStepWithItsLabel) {
  Frames(2);
  Press("+", Scope("new"));
  ASSERT_EQ(sprites().size(), 1u);
  EXPECT_EQ(sprites()[0].name, "Sprite 1");
  EXPECT_TRUE(app().picture->timeline.open);
  EXPECT_EQ(headless->UndoLabels(), std::vector<std::string>{"New sprite"});

  Press("Add from grid", Scope());
  // The picture has 4 x 2 = 8 cells of this size, and the six blank ones are skipped.
  ASSERT_EQ(sprites()[0].cels.size(), 2u);
  EXPECT_EQ(sprites()[0].cels[1].x, 32);
  EXPECT_EQ(sprites()[0].cels[1].y, 16);
  EXPECT_EQ(app().shell.status.text, "Added 2 cels from this frame's 16 x 16 grid.");
  EXPECT_EQ(headless->UndoLabels(), (std::vector<std::string>{"New sprite", "Add cels"}));
  // Shows that the thumbnails' texture was really made, which is what the OpenGL window is for.
  EXPECT_NE(app().sprites->edits.celAtlas.texture, 0u);
  EXPECT_EQ(app().sprites->edits.celAtlas.boxes.size(), 2u);

  Press("Cel 0 stretches as a 9-patch", Scope());
  EXPECT_EQ(sprites()[0].cels[0].nineLeft, 5);
  Press("Save as Android .9.png...", Scope());
  EXPECT_TRUE(fs::exists(saved));
  EXPECT_EQ(app().shell.status.text, "Saved " + PathToUtf8(saved.filename()) +
                                  ": the cel with a 1-pixel border marking where it stretches.");
  Press("Remove cel", Scope());
  EXPECT_EQ(sprites()[0].cels.size(), 1u);
  Press("x", Scope("delete"));
  EXPECT_TRUE(sprites().empty());
  Frames(1);  // the window without sprites draws again

  // Saving the .9.png leaves no label here, and the two cels from the grid share one.
  EXPECT_EQ(headless->UndoLabels(), (std::vector<std::string>{"New sprite", "Add cels", "9-patch on", "Remove cel",
                                                              "Delete sprite"}));
}

TEST_F(SpritesWindowFrames, TypingANameIsOneStep) {
  Frames(2);
  Press("+", Scope("new"));
  const ImGuiID field = ImHashStr("##spriteName", 0, Scope());
  // The field taken for keyboard input, as Enter on it would.
  ImGui::NewFrame();
  ImGuiContext& g = *ImGui::GetCurrentContext();
  // Set between NewFrame and the drawing, as NewFrame works these fields out itself and would
  // overwrite them. That is why this frame is written out and not left to Frames.
  g.NavActivateId = g.NavActivateInputId = field;
  g.NavInputSource = ImGuiInputSource_Keyboard;
  sprite_panels::DrawSpritesWindow(app());
  ImGui::Render();
  Frames(1);
  // Each character is queued and then drawn in a frame of its own, so the name changes twice
  // before the field is let go.
  ImGui::GetIO().AddInputCharacter('!');
  Frames(1);
  ImGui::GetIO().AddInputCharacter('?');
  Frames(1);
  ImGui::NewFrame();
  // Done inside the frame and before the window is drawn, so that the field finds itself let go
  // after an edit and the tracking closes the step.
  ImGui::ClearActiveID();  // the field is let go
  sprite_panels::DrawSpritesWindow(app());
  ImGui::Render();
  Frames(1);
  EXPECT_EQ(sprites()[0].name, "!?");  // the whole name was selected and typed over
  EXPECT_EQ(headless->UndoLabels(), (std::vector<std::string>{"New sprite", "Rename sprite"}));
  // One undo brings back the whole old name, so the two characters made a single step.
  headless->undo().Undo();
  EXPECT_EQ(sprites()[0].name, "Sprite 1");
}

// The quads DrawNinePatchCel adds for cel 0 of an atlas holding only it,
// `w` x `h` atlas pixels: each as its corners and texture corners.
struct Quad {
  float x0, y0, x1, y1, u0, v0, u1, v1;
};

std::vector<Quad> NinePatchQuads(const Cel& cel, int32_t w, int32_t h, int32_t targetW, int32_t targetH, float scale) {
  testing::HeadlessApp headless;
  App& app = headless.app;
  CelAtlas& atlas = app.sprites->edits.celAtlas;
  atlas.texture = 1;  // drawn into a list only, never rendered
  atlas.width = w;
  atlas.height = h;
  // The one box covers the whole atlas, so the texture corners of the full cel run from 0 to 1.
  atlas.boxes = {CelAtlas::Box{0, 0, float(w), float(h)}};
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(400, 400);
  io.IniFilename = nullptr;
  unsigned char* pixels = nullptr;
  int fw = 0, fh = 0;
  // Called for its side effect: ImGui needs its font atlas built before NewFrame, and the pixels
  // aren't used.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &fw, &fh);
  ImGui::NewFrame();
  ImGui::Begin("Nine");
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // The window has already put its own background and title into the list, so reading starts after
  // them.
  const int first = draw->VtxBuffer.Size;
  sprite_panels::DrawNinePatchCel(app, draw, cel, 0, 100, 50, targetW, targetH, scale);
  std::vector<Quad> quads;
  // An image adds four vertices, going round from the top left, so the first and the third are
  // opposite corners.
  for (int i = first; i + 3 < draw->VtxBuffer.Size; i += 4) {
    const ImDrawVert& a = draw->VtxBuffer[i];
    const ImDrawVert& b = draw->VtxBuffer[i + 2];
    quads.push_back({a.pos.x, a.pos.y, b.pos.x, b.pos.y, a.uv.x, a.uv.y, b.uv.x, b.uv.y});
  }
  ImGui::End();
  // Ends the frame without building render data, as the texture id is made up.
  ImGui::EndFrame();
  ImGui::DestroyContext();
  return quads;
}

TEST(NinePatchCelDrawing, CornersKeepTheirSizeAndTheRestStretches) {
  Cel cel;
  cel.w = cel.h = 12;
  cel.nineLeft = cel.nineTop = cel.nineRight = cel.nineBottom = 3;
  const std::vector<Quad> quads = NinePatchQuads(cel, 12, 12, 30, 20, 2);
  ASSERT_EQ(quads.size(), 9u);
  // The target of 30 x 20 at scale 2 covers 60 x 40 pixels from 100, 50. Borders of 3 become 6,
  // which puts the inner lines at 106 and 154 across and at 56 and 84 down. In the texture 3 of 12
  // pixels is 0.25, whatever the target's size.
  const float x[4] = {100, 106, 154, 160}, y[4] = {50, 56, 84, 90}, u[4] = {0, 0.25f, 0.75f, 1};
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) {
      SCOPED_TRACE("patch " + std::to_string(row) + ", " + std::to_string(column));
      const Quad& q = quads[size_t(row * 3 + column)];
      EXPECT_FLOAT_EQ(q.x0, x[column]);
      EXPECT_FLOAT_EQ(q.x1, x[column + 1]);
      EXPECT_FLOAT_EQ(q.y0, y[row]);
      EXPECT_FLOAT_EQ(q.y1, y[row + 1]);
      EXPECT_FLOAT_EQ(q.u0, u[column]);
      EXPECT_FLOAT_EQ(q.u1, u[column + 1]);
      EXPECT_FLOAT_EQ(q.v0, u[row]);
      EXPECT_FLOAT_EQ(q.v1, u[row + 1]);
    }
}

TEST(NinePatchCelDrawing, ATrimmedImageDrawsOnlyWhereItLies) {
  // A 4 x 4 image at 4, 4 of a 12 x 12 sprite lies inside the middle patch,
  // which stretches 6 pixels to 24.
  Cel cel;
  cel.w = cel.h = 4;
  // The borders are measured on this untrimmed size, while w and h are those of the stored image.
  cel.sourceW = cel.sourceH = 12;
  cel.trimX = cel.trimY = 4;
  cel.nineLeft = cel.nineTop = cel.nineRight = cel.nineBottom = 3;
  const std::vector<Quad> quads = NinePatchQuads(cel, 4, 4, 30, 30, 1);
  // The other eight patches hold no part of the image and add no quad.
  ASSERT_EQ(quads.size(), 1u);
  // A source pixel of the middle patch covers 24 / 6 = 4 pixels. The image starts one pixel past
  // the border of 3, at 100 + 3 + 4 = 107, and its 4 pixels take 16, ending at 123.
  EXPECT_FLOAT_EQ(quads[0].x0, 107);
  EXPECT_FLOAT_EQ(quads[0].x1, 123);
  EXPECT_FLOAT_EQ(quads[0].y0, 57);
  EXPECT_FLOAT_EQ(quads[0].y1, 73);
  EXPECT_FLOAT_EQ(quads[0].u0, 0);
  EXPECT_FLOAT_EQ(quads[0].u1, 1);
}

}  // namespace
}  // namespace qrl
