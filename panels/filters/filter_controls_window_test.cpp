// The kinds' controls drawn by Dear ImGui without a screen: the levels and
// curves editor in the Layers window's adjustment section driven by the mouse
// (one drag, one undo step), and typed and pressed controls of the Filter
// window's kinds.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/filters/filter_controls.h"
#include "app/filters/filter_module.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"
#include "panels/filters/filter_controls.h"
#include "panels/headless_imgui.h"
#include "app/picture/picture_module.h"
#include "panels/layers/layers_windows.h"

namespace qrl {
namespace {

// Runs real Dear ImGui frames with no screen and steers them through the input state and item ids,
// then checks the settings, the undo list or the text shown. SetUp opens a small picture and
// starts the context; Frames draws one window of fixed place and size, holding either the Layers
// window's adjustment section or whatever a test passes in. Input has to be set before the frame
// that should see it. Ids depend on the window, so a test draws at least one frame before it asks
// for one.
class FilterControlsFrames : public ::testing::Test, public testing::HeadlessApp {
 protected:
  void SetUp() override {
    ASSERT_TRUE(started);
    auto picture = testing::PalettePicture(16, 16, {{0, 0, 0}, {60, 60, 60}, {200, 200, 200}});
    // Gives half of the 256 pixels colours 1 and 2 in turn, so the histogram has something to
    // count.
    for (size_t i = 0; i < 128; ++i) picture->layers[0].pixels[i] = uint8_t(1 + i % 2);
    Open(std::move(picture));
    testing::StartHeadlessImGui(1280, 800);
  }
  void TearDown() override { ImGui::DestroyContext(); }

  // Frames of a window holding `draw` (by default the adjustment section).
  void Frames(int count, const std::function<void()>& draw = {}) {
    for (int i = 0; i < count; ++i) {
      ImGui::NewFrame();
      // The position is forced every frame, so mouse coordinates in the tests are also window
      // coordinates.
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(600, 700));
      ImGui::Begin("Controls test");
      if (draw)
        draw();
      else
        layers_windows::DrawAdjustmentSection(app, *session);
      ImGui::End();
      ImGui::Render();
    }
  }
  static ImGuiID Id(const char* label, ImGuiID scope = 0) {
    // With no scope given, the window's own id is the seed, as for a widget outside any PushID.
    // The window must already have been drawn once, or the lookup finds nothing.
    if (!scope) scope = ImGui::FindWindowByName("Controls test")->ID;
    return ImHashStr(label, 0, scope);
  }
  void MouseAt(float x, float y, bool down) {
    ImGui::GetIO().MousePos = ImVec2(x, y);
    ImGui::GetIO().MouseDown[0] = down;
  }
  // The first point down a column of the window where the item is under the
  // pointer.
  ImVec2 FindItem(ImGuiID id, float x) {
    // Works down in steps of 2 pixels and draws a frame for each, since hovering is settled only
    // while the items are drawn. The point returned is therefore near the item's top edge. It
    // draws the default section, so it can't find items of a custom `draw`.
    for (float y = 0; y < 700; y += 2) {
      MouseAt(x, y, false);
      Frames(1);
      if (ImGui::GetCurrentContext()->HoveredId == id) return ImVec2(x, y);
    }
    ADD_FAILURE() << "item not found";
    return ImVec2(x, 0);
  }
  // Presses at `from`, moves by `step` `moves` times, and lets go.
  void Drag(ImVec2 from, ImVec2 step, int moves) {
    MouseAt(from.x, from.y, false);
    Frames(30);  // half a second: no double click with the press before
    MouseAt(from.x, from.y, true);
    Frames(1);
    for (int i = 1; i <= moves; ++i) {
      MouseAt(from.x + step.x * float(i), from.y + step.y * float(i), true);
      Frames(1);
    }
    // The release happens at the last position reached, and the frames after it let the widget
    // notice and finish the edit.
    MouseAt(from.x + step.x * float(moves), from.y + step.y * float(moves), false);
    Frames(2);
  }
  void Type(ImGuiID field, const std::function<void()>& draw, const std::string& text) {
    // The activation is written inside the frame because NewFrame resets these fields. Activating
    // as keyboard input opens the slider as a text field, the way typing a value into it does.
    Frames(1, [field, &draw] {
      ImGuiContext& g = *ImGui::GetCurrentContext();
      g.NavActivateId = g.NavActivateInputId = field;
      g.NavInputSource = ImGuiInputSource_Keyboard;
      draw();
    });
    Frames(1, draw);
    // One character goes in per frame; afterwards clearing the active item ends the edit.
    for (char c : text) {
      ImGui::GetIO().AddInputCharacter(c);
      Frames(1, draw);
    }
    Frames(1, [&draw] {
      ImGui::ClearActiveID();
      draw();
    });
  }
  const FilterSettings& adjustment() { return doc().layers[size_t(doc().currentLayer)].adjustment; }
};

TEST_F(FilterControlsFrames, EachDragOfTheLevelsInputIsOneUndoStep) {
  app.picture->CmdAddAdjustmentLayer(int32_t(FilterKind::Levels), nullptr, "");
  Frames(2);
  // DragFloatRange2 pushes its own label as an id and calls its two halves "##min" and "##max", so
  // the black field is found inside the scope of "Input".
  const ImGuiID black = Id("##min", Id("Input"));
  const ImVec2 at = FindItem(black, 30);
  Drag(at, ImVec2(10, 0), 4);
  // Forty pixels at 0.5 a pixel is about 20 levels, less what the drag threshold takes, so the
  // check only asks for more than 5.
  const float first = adjustment().inblack;
  EXPECT_GT(first, 5.0f);
  EXPECT_EQ(UndoLabels(), (std::vector<std::string>{"New adjustment layer", "Adjust"}));
  Drag(at, ImVec2(10, 0), 3);
  EXPECT_GT(adjustment().inblack, first);
  EXPECT_EQ(UndoLabels(), (std::vector<std::string>{"New adjustment layer", "Adjust", "Adjust"}));
  // The first undo returns to the value after drag one, not to some value midway, which shows that
  // the frames of a drag were merged into one step.
  undo().Undo();
  EXPECT_EQ(adjustment().inblack, first);
  undo().Undo();
  EXPECT_EQ(adjustment().inblack, 0);
  EXPECT_EQ(adjustment().inwhite, 255);
}

TEST_F(FilterControlsFrames, CurveBoxAddsAPointDragsItClampedAndSortsOnRelease) {
  app.picture->CmdAddAdjustmentLayer(int32_t(FilterKind::Curves), nullptr, "");
  Frames(2);
  const ImVec2 top = FindItem(Id("curve"), 60);
  // Pressed inside the box away from both points, dragged far below and to
  // the right of it: the new point ends at (255, 0) and goes between the two.
  Drag(ImVec2(60, top.y + 100), ImVec2(200, 200), 5);
  // The straight curve had (0, 0) and (255, 255). The drag leaves the box at the lower right, so
  // the new point is held at (255, 0), and the sort on release places it in the middle.
  EXPECT_EQ(adjustment().curve, (std::vector<float>{0, 0, 255, 0, 255, 255}));
  EXPECT_EQ(app.filtering->state.curveDragPoint, -1);
  EXPECT_EQ(UndoLabels(), (std::vector<std::string>{"New adjustment layer", "Adjust"}));
  undo().Undo();
  EXPECT_EQ(adjustment().curve, (std::vector<float>{0, 0, 255, 255}));
}

TEST_F(FilterControlsFrames, ADragInOneCurveBoxLeavesAnotherAlone) {
  FilterSettings first = FilterSettings::ForKind(int32_t(FilterKind::Curves));
  FilterSettings second = first;
  second.curve = GentleSCurve();  // has a point 2 for a stray drag to move
  auto both = [&] {
    ImGui::PushID(1);
    DrawLevelsCurves(app, first, doc());
    ImGui::PopID();
    ImGui::PushID(2);
    DrawLevelsCurves(app, second, doc());
    ImGui::PopID();
  };
  Frames(2, both);
  const int scope = 1;
  // PushID with a number hashes the bytes of the int, so the id of the first box is rebuilt here
  // the same way, with the window's id as the seed.
  const ImGuiID box = Id("curve", ImHashData(&scope, sizeof scope, ImGui::FindWindowByName("Controls test")->ID));
  float top = -1;
  // FindItem would draw the adjustment section instead of the two editors, so the search is
  // repeated here with `both`.
  for (float y = 0; y < 700 && top < 0; y += 2) {
    MouseAt(60, y, false);
    Frames(1, both);
    if (ImGui::GetCurrentContext()->HoveredId == box) top = y;
  }
  ASSERT_GE(top, 0);
  MouseAt(60, top + 100, true);
  Frames(1, both);
  for (int i = 1; i <= 3; ++i) {
    // Each step moves 300 pixels, which takes the pointer out of the first box while the button
    // stays down; both editors are drawn in every one of these frames.
    MouseAt(60 + 300 * float(i), top + 100 + 300 * float(i), true);
    Frames(1, both);
  }
  MouseAt(960, top + 1000, false);
  Frames(2, both);
  EXPECT_EQ(first.curve, (std::vector<float>{0, 0, 255, 0, 255, 255}));
  EXPECT_EQ(second.curve, GentleSCurve());
}

TEST_F(FilterControlsFrames, LevelsCurvesDrawsNothingForOtherKinds) {
  FilterSettings blur = FilterSettings::ForKind(int32_t(FilterKind::Blur));
  const FilterSettings before = blur;
  // These start at the opposite of what is expected, so the checks fail if the frame never runs
  // the lambda.
  bool answered = true;
  size_t vertices = 1, items = 1;
  Frames(1, [&] {
    const ImVec2 cursor = ImGui::GetCursorPos();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const size_t v0 = size_t(draw->VtxBuffer.Size);
    answered = DrawLevelsCurves(app, blur, doc());
    vertices = size_t(draw->VtxBuffer.Size) - v0;
    // An item can take up space without drawing any vertices, so the cursor's movement is checked
    // as well.
    items = ImGui::GetCursorPos().y != cursor.y;
  });
  EXPECT_FALSE(answered);
  EXPECT_EQ(vertices, 0u);
  EXPECT_EQ(items, 0u);
  EXPECT_EQ(blur, before);
}

TEST_F(FilterControlsFrames, TypedValuesKeepOrClampByControl) {
  FilterSettings shadow = FilterSettings::ForKind(int32_t(FilterKind::DropShadow));
  FilterSettings outline = FilterSettings::ForKind(int32_t(FilterKind::Outline));
  auto drawShadow = [&] { DrawFilterKindControls(app, shadow, doc()); };
  auto drawOutline = [&] { DrawFilterKindControls(app, outline, doc()); };
  Frames(2, drawShadow);
  // The shadow's offset slider doesn't clamp typed input, so 40 stays although dragging ends at
  // 16; the outline's thickness does clamp, and the same 40 becomes 8.
  Type(Id("##dx"), drawShadow, "40");
  EXPECT_EQ(shadow.dx, 40);
  Frames(2, drawOutline);
  Type(Id("Thickness"), drawOutline, "40");
  EXPECT_EQ(outline.n, 8);
}

TEST_F(FilterControlsFrames, PressedControlsSetTheirFields) {
  FilterSettings s = FilterSettings::ForKind(int32_t(FilterKind::Sketch));
  auto draw = [&] { DrawFilterKindControls(app, s, doc()); };
  auto press = [&](ImGuiID id) {
    // ActivateItem only queues the press for a coming frame, so the field changes during the
    // frames drawn after it.
    ImGui::ActivateItem(id);
    Frames(2, draw);
  };
  Frames(2, draw);
  // A width that neither style sets, so the 1 checked below can only come from choosing Ink.
  s.a = 10;
  press(Id("Ink"));
  EXPECT_EQ(s.n, 1);
  EXPECT_EQ(s.a, 1);
  EXPECT_EQ(s.b, 50);
  press(Id("Pencil"));
  EXPECT_EQ(s.a, 4);
  EXPECT_EQ(s.b, 40);

  s = FilterSettings::ForKind(int32_t(FilterKind::Outline));
  s.colour = 40;
  app.strokes->tools.leftColour = 1;
  Frames(2, draw);
  press(Id("Use left colour", Id("Outline")));
  EXPECT_EQ(s.colour, 1);
  app.strokes->tools.leftColour = 9;  // past the picture's three colours
  press(Id("Use left colour", Id("Outline")));
  EXPECT_EQ(s.colour, 2);

  s = FilterSettings::ForKind(int32_t(FilterKind::FilmGrain));
  s.seed = 1;
  Frames(2, draw);
  press(Id("New grain"));
  // The expected value is one step of a multiply-and-add sequence starting from seed 1, in
  // unsigned arithmetic: 1103527590.
  EXPECT_EQ(s.seed, 1103515245u + 12345u);

  s = FilterSettings::ForKind(int32_t(FilterKind::ReplaceColours));
  app.strokes->tools.leftColour = 1;
  app.strokes->tools.rightColour = 2;
  auto drawCustom = [&] { DrawLevelsCurves(app, s, doc()); };
  Frames(2, drawCustom);
  for (int i = 0; i < 3; ++i) {
    ImGui::ActivateItem(Id("Add: colour 1 -> colour 2"));
    Frames(2, drawCustom);
  }
  // Three presses with the same colours give three equal pairs, so six numbers.
  ASSERT_EQ(s.replace.size(), 6u);
  s.replace[2] = 9;  // the middle pair is (9, 2)
  // Rows are pushed by pair number from 0, so 1 is the middle pair; the equal pairs on either side
  // must remain.
  const int row = 1;
  ImGui::ActivateItem(Id("x", ImHashData(&row, sizeof row, ImGui::FindWindowByName("Controls test")->ID)));
  Frames(2, drawCustom);
  EXPECT_EQ(s.replace, (std::vector<uint32_t>{1, 2, 1, 2}));
}

// The text a frame of the controls shows (Dear ImGui's log of it).
TEST_F(FilterControlsFrames, TextsShowTheSettings) {
  auto with = [](FilterKind kind, const std::function<void(FilterSettings&)>& set) {
    FilterSettings s = FilterSettings::ForKind(int32_t(kind));
    set(s);
    return s;
  };
  const struct {
    FilterSettings settings;
    const char* shown;
    const char* notShown;
  } cases[] = {
      {with(FilterKind::AutoShade, [](FilterSettings& s) { s.a = 350; }), "(right)", "(left)"},
      {with(FilterKind::AutoShade, [](FilterSettings& s) { s.a = 180; }), "(left)", "(right)"},
      {with(FilterKind::Outline, [](FilterSettings& s) { s.colour = 40; }), "Outline: colour 40", nullptr},
      {with(FilterKind::ColourLookUp, [](FilterSettings&) {}), "No table chosen", "steps"},
      {with(FilterKind::GradientMap, [](FilterSettings& s) { s.first = 7, s.last = 3; }), "Map onto: colours 3 to 7",
       nullptr},
      {with(FilterKind::ReplaceColours, [](FilterSettings&) {}), "No colours to replace yet.", "  ->"},
      {with(FilterKind::Vignette, [](FilterSettings&) {}), "Centred on the picture.", "selection"},
      {with(FilterKind::CleanUpStrayPixels, [](FilterSettings& s) { s.n = 2; }), "( ) Also thin spurs", "(x)"},
      {with(FilterKind::CleanUpStrayPixels, [](FilterSettings& s) { s.n = 1; }), "(x) Also thin spurs", nullptr},
      {with(FilterKind::Rotate, [](FilterSettings&) {}), "[ -90 ] [ -45 ] [ +45 ] [ +90 ] [ +180 ]", nullptr},
  };
  for (const auto& c : cases) {
    FilterSettings s = c.settings;
    std::string text;
    Frames(1, [&] {
      ImGui::LogToBuffer();
      // Tries the custom editors first and the plain controls when they answer false, so one table
      // can list kinds of both sorts.
      if (!DrawLevelsCurves(app, s, doc())) DrawFilterKindControls(app, s, doc());
      // The text must be copied out before LogFinish, which empties the log buffer. In this log a
      // button reads "[ +45 ]" and a radio button "(x)" or "( )".
      text = ImGui::GetCurrentContext()->LogBuffer.c_str();
      ImGui::LogFinish();
    });
    EXPECT_NE(text.find(c.shown), std::string::npos) << text;
    if (c.notShown) {
      EXPECT_EQ(text.find(c.notShown), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace qrl
