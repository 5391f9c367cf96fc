#include "app/content_kind.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/session.h"
#include "app/tests/headless_app.h"
#include "document/session_state.h"
#include "document/tests/test_pictures.h"
#include "app/module.h"
#include "app/module_host.h"
#include "app/online/online_module.h"
#include "app/scripting/script_module.h"
#include "app/strokes/strokes_module.h"

namespace qrl {
namespace {

TEST(ContentKinds, BuiltInKindsComeFirstAndAKindAddedLaterIsFound) {
  ASSERT_GE(ContentKinds().size(), 2u);
  EXPECT_EQ(ContentKinds()[0], &PictureContent());
  EXPECT_EQ(FindContentKind("map"), &MapContent());
  EXPECT_EQ(FindContentKind("no such kind"), nullptr);

  // A saved canvas with map layers is a map again; any other, a picture.
  SavedSessionState state;
  EXPECT_EQ(&ContentKindOfSaved(state), &PictureContent());
  state.map.liveMap.width = state.map.liveMap.height = 4;
  state.map.liveMap.cells.resize(16);
  ASSERT_TRUE(state.HasMap());
  EXPECT_EQ(&ContentKindOfSaved(state), &MapContent());

  // A kind added the way a plugin adds one; added again, it replaces itself.
  static const ContentKind voxels = [] {
    ContentKind k;
    k.key = "test voxels";
    k.notInFront = "there's no voxel model in front.";
    return k;
  }();
  const size_t before = ContentKinds().size();
  RegisterContentKind(voxels);
  RegisterContentKind(voxels);
  EXPECT_EQ(ContentKinds().size(), before + 1);
  EXPECT_EQ(FindContentKind("test voxels"), &voxels);
  EXPECT_EQ(&ContentKindOfSaved(state), &MapContent());
}

TEST(ContentKinds, ASessionIsAPictureUntilItsModuleMakesItAnother) {
  Session session;
  EXPECT_EQ(&session.Kind(), &PictureContent());
  session.SetKind(MapContent());
  EXPECT_TRUE(session.Kind().Has(ContentPart::Map));
  EXPECT_FALSE(session.Kind().Has(ContentPart::Pixels));
  session.SetKind(PictureContent());
  EXPECT_EQ(&session.Kind(), &PictureContent());
}

TEST(ContentKinds, ReadyChecksUndoTargetAndCountsAskTheKindInFront) {
  testing::HeadlessApp f;
  ASSERT_TRUE(f.started);
  EXPECT_EQ(NeedsInFront(f.app, ContentPart::Pixels), "there's no picture in front.");
  f.Open(testing::BlankPicture(8, 8));
  Session& s = *f.session;

  EXPECT_EQ(FrontWith(f.app, ContentPart::Pixels), &s);
  EXPECT_EQ(FrontWith(f.app, ContentPart::Map), nullptr);
  EXPECT_EQ(NeedsInFront(f.app, ContentPart::Pixels), "");
  EXPECT_EQ(NeedsInFront(f.app, ContentPart::Map), "there's no map in front.");
  EXPECT_EQ(ModuleHost::Of(f.app).Context().ReadyCheck(CanvasNeed::MapInFront), "there's no map in front.");
  EXPECT_EQ(s.Kind().commandDocument(s), s.document.get());
  EXPECT_EQ(s.Kind().units, "pixels");

  s.SetKind(MapContent());
  EXPECT_EQ(FrontWith(f.app, ContentPart::Map), &s);
  EXPECT_EQ(NeedsInFront(f.app, ContentPart::Pixels), "there's no picture in front.");
  EXPECT_EQ(ModuleHost::Of(f.app).Context().ReadyCheck(CanvasNeed::PictureInFront), "there's no picture in front.");
  EXPECT_EQ(ModuleHost::Of(f.app).Context().ReadyCheck(CanvasNeed::MapInFront), "");
  // A map's steps name their own target: the shared document commands
  // leave it alone.
  EXPECT_EQ(s.Kind().commandDocument, nullptr);
  EXPECT_EQ(s.Kind().units, "cells");
}

// The one ready check the commands share, every need on each canvas a
// command meets: none open, a picture, a tile map, and a picture while a
// stroke is held (only Reference lets a held stroke by; the kind and
// in-front tests come before the refusal).
TEST(ContentKinds, TheSharedReadyCheckAnswersEveryNeedOnEachCanvas) {
  testing::HeadlessApp f;
  ASSERT_TRUE(f.started);
  const ModuleContext& context = ModuleHost::Of(f.app).Context();
  const std::string noPicture = "there's no picture open.", held = "finish what's being drawn first.",
                    noWrap = "there's no picture in front (map layers have their own wrap).",
                    noMap = "there's no map in front.", noPixels = "there's no picture in front.";
  const CanvasNeed needs[] = {CanvasNeed::Idle,       CanvasNeed::Picture,        CanvasNeed::PixelPicture,
                              CanvasNeed::Canvas,     CanvasNeed::PictureInFront, CanvasNeed::MapInFront,
                              CanvasNeed::Stroke,     CanvasNeed::Reference,      CanvasNeed::Wrap,
                              CanvasNeed::Map};
  auto expect = [&](const char* canvas, const std::vector<std::string>& answers) {
    SCOPED_TRACE(canvas);
    for (size_t i = 0; i < std::size(needs); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(context.ReadyCheck(needs[i]), answers[i]);
    }
  };
  while (!f.app.workspace.views.empty()) f.app.CloseView(f.app.workspace.views.back().get());
  expect("none", {"", noPicture, noPicture, "there's no picture or map open.", noPixels, noMap, noPicture, noPicture,
                  noWrap, noPicture});
  f.Open(testing::BlankPicture(8, 8));
  expect("picture", {"", "", "", "", "", noMap, "", "", "", "this isn't a tile map."});
  f.app.strokes->tools.strokeActive = true;
  expect("stroke", {held, held, held, held, held, noMap, held, "", held, "this isn't a tile map."});
  f.app.strokes->tools.strokeActive = false;
  f.session->SetKind(MapContent());
  expect("map", {"", "", "this is a tile map: paint it with tiles (Tiles > Map to picture makes a picture of it).", "",
                 noPixels, "", "", "", noWrap, ""});
}


// What the assistant and scripts are told of the canvas in front follows its
// parts: a map sends the assistant no picture (so costs no picture's tokens),
// sets "map" in the picture event and tells its size through qrl.map_info; a
// picture, the reverse.
TEST(ContentKinds, TheAssistantAndScriptsAreToldOfThePartsInFront) {
  testing::HeadlessApp f(testing::NoSettingsNoCanvas());
  ASSERT_TRUE(f.started);
  const std::vector<Rgb> colours = {{0, 0, 0}, {255, 255, 255}};
  Session* tiles = f.app.AddSession(testing::PalettePicture(16, 8, colours));
  Session* map = f.app.AddSession(testing::PalettePicture(32, 16, colours));
  map->SetKind(MapContent());
  map->map->tileSet = tiles->tileSetHandle;
  map->map->liveMap.Reset(4, 2);
  View* mapView = f.app.NewView(map);
  Session* picture = f.Open(testing::PalettePicture(8, 8, colours));
  ASSERT_EQ(f.app.ActiveSession(), picture);
  ASSERT_TRUE(f.app.scripts->RunScript(R"(
    qrl.on('picture', function(t)
      local m = qrl.map_info()
      print('ev map=' .. tostring(t.map) .. ' cells=' .. (m and (m.width .. 'x' .. m.height) or 'none'))
    end))",
                                       "watch")
                  .ok);
  f.app.scripts->ScriptEventsStep(0.016);  // the first frame only looks
  auto heard = [&f] {
    std::string out;
    for (const ScriptLogLine& l : f.app.scripts->log)
      if (l.text.rfind("ev ", 0) == 0) out += l.text.substr(3);
    f.app.scripts->log.clear();
    return out;
  };
  heard();
  const AiAssistant& assistant = f.app.online->assistant;
  f.app.settings.ai_picture = true;
  EXPECT_GE(assistant.EstimateTokens(), 85);

  f.app.workspace.activeView = mapView;
  EXPECT_EQ(assistant.EstimateTokens(), 0);
  f.app.scripts->ScriptEventsStep(0.016);
  EXPECT_EQ(heard(), "map=true cells=4x2");

  f.app.workspace.activeView = f.view;
  f.app.scripts->ScriptEventsStep(0.016);
  EXPECT_EQ(heard(), "map=false cells=none");
}

}  // namespace
}  // namespace qrl
