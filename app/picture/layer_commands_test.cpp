// The layer commands on a headless App: each one undo step with its label,
// refusals answered as failures with the status sentence, undo and redo
// giving the same layers back.
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/content_kind.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"
#include "app/picture/picture_module.h"

namespace qrl {
namespace {

// Layer i gets the value i + 1 at pixel i, so layer 0 starts with a 1 and layer 1 has a 2 at its
// second pixel. That makes layers tell apart in a snapshot; with up to three layers the values
// stay inside the four-colour palette.
struct LayerApp : testing::HeadlessApp {
  explicit LayerApp(int w = 16, int h = 8, int layers = 2) {
    auto d = testing::PalettePicture(w, h, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, layers);
    for (size_t i = 0; i < d->layers.size(); ++i) d->layers[i].pixels[i] = uint8_t(i + 1);
    Open(std::move(d));
  }
};

// Holds order, ids and pixels only. A changed name, blend mode or opacity doesn't show here, so
// the blend mode is compared separately below.
std::vector<std::pair<int32_t, std::vector<uint8_t>>> Snapshot(const Document& d) {
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> out;
  for (const Layer& l : d.layers) out.push_back({l.id, l.pixels});
  return out;
}

// Three layers with the middle one active give each command room to work: there is a layer below
// to move past or merge onto, and place 2 exists for the move from 0.
TEST(LayerCommands, EachIsOneUndoStepThatUndoAndRedoGiveBack) {
  struct Case {
    const char* label;
    std::function<cmd::Result(App&)> run;
  } cases[] = {
      {"New layer", [](App& a) { return a.picture->CmdAddLayer("Ink"); }},
      {"Duplicate layer", [](App& a) { return a.picture->CmdDuplicateLayer(); }},
      {"Delete layer", [](App& a) { return a.picture->CmdDeleteLayer(); }},
      {"Move layer down", [](App& a) { return a.picture->CmdMoveLayer(-1); }},
      {"Move layer", [](App& a) { return a.picture->CmdMoveLayerTo(0, 2); }},
      {"Layer blend", [](App& a) { return a.picture->CmdSetLayerBlend(1, BlendMode::Screen, 300, true); }},
      {"Rename layer", [](App& a) { return a.picture->CmdRenameLayer(0, "Sky"); }},
      {"Merge down", [](App& a) { return a.picture->CmdMergeDown(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh app for each case, so the undo list starts empty and a count of one means this
    // command alone.
    LayerApp t(16, 8, 3);
    t.doc().currentLayer = 1;
    t.head().changed = false;
    const auto before = Snapshot(t.doc());
    const int32_t currentBefore = t.doc().currentLayer;
    ASSERT_TRUE(c.run(t.app).ok);
    ASSERT_EQ(t.session->undo.UndoList().size(), 1u);
    EXPECT_EQ(t.LastLabel(), c.label);
    const auto after = Snapshot(t.doc());
    const int32_t currentAfter = t.doc().currentLayer;
    // Layer 1 exists after every case, as even deleting or merging leaves two of the three layers.
    const auto blendAfter = t.doc().layers[1].blend;
    ASSERT_TRUE(t.session->undo.Undo());
    EXPECT_EQ(Snapshot(t.doc()), before);
    EXPECT_EQ(t.doc().currentLayer, currentBefore);
    // Only the blend case sets another mode. Its opacity of 300 goes through the clamp on the way.
    EXPECT_EQ(t.doc().layers[1].blend, BlendMode::Normal);
    ASSERT_TRUE(t.session->undo.Redo());
    EXPECT_EQ(Snapshot(t.doc()), after);
    EXPECT_EQ(t.doc().currentLayer, currentAfter);
    EXPECT_EQ(t.doc().layers[1].blend, blendAfter);
  }
}

// Each case must answer with the sentence, show the same one in the status line, keep its layer
// count and leave the undo list empty.
TEST(LayerCommands, RefusalsFailWithTheStatusSentenceAndNoStep) {
  struct Case {
    const char* name;
    int w, h, layers;  // more than 2 layers: a picture of w x h at its limit
    bool tileMap;
    std::function<cmd::Result(App&)> run;
    const char* text;
  } cases[] = {
      {"limit add", 8192, 8192, 8, false, [](App& a) { return a.picture->CmdAddLayer(""); },
       "This image can have up to 8 layers (big images get fewer, so they fit in memory)."},
      {"limit duplicate", 8192, 4096, 16, false, [](App& a) { return a.picture->CmdDuplicateLayer(); },
       "This image can have up to 16 layers (big images get fewer, so they fit in memory)."},
      {"tile map", 16, 8, 1, true, [](App& a) { return a.picture->CmdAddLayer(""); },
       "Tile maps have no layers: paint them with tiles."},
      {"last layer", 16, 8, 1, false, [](App& a) { return a.picture->CmdDeleteLayer(); },
       "An image always keeps at least one layer."},
      {"bottom merge", 16, 8, 2, false,
       [](App& a) {
         a.ActiveSession()->document->currentLayer = 0;
         return a.picture->CmdMergeDown();
       },
       "There's no layer below to merge onto."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases at a layer limit start as a small picture with one layer and are grown below; the
    // others are built with their own count.
    LayerApp t(16, 8, c.layers > 2 ? 1 : c.layers);
    if (c.layers > 2) {  // the size alone sets the limit: no planes of that size are made
      Document& d = t.doc();
      d.width = c.w;
      d.height = c.h;
      // Emptied before the layer is copied, so the 16 layers of the 8192 x 4096 case cost next to
      // no memory.
      d.layers[0].pixels.clear();
      while (int(d.layers.size()) < c.layers) {
        d.layers.push_back(d.layers[0]);
        // A copied layer brings its source's id along. It needs one of its own, as layers are
        // looked up by id.
        d.layers.back().id = d.nextLayerId++;
      }
    }
    // Comes before the count is taken, because a session turned into a tile map may have no
    // document; the lambda below then answers 0.
    t.session->SetKind(c.tileMap ? MapContent() : PictureContent());
    const auto layers = [&t] { return t.session->document ? t.doc().layers.size() : size_t(0); };
    const size_t count = layers();
    const cmd::Result r = c.run(t.app);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, c.text);
    EXPECT_EQ(t.app.shell.status.text, c.text);
    EXPECT_EQ(layers(), count);
    EXPECT_TRUE(t.session->undo.UndoList().empty());
  }
}

// Commands that fail, or have nothing to do, without a sentence for the user. The active layer is
// the bottom one, so moving it down has nowhere to go.
TEST(LayerCommands, QuietRefusalsPushNothing) {
  LayerApp t;
  t.doc().currentLayer = 0;
  EXPECT_FALSE(t.app.picture->CmdMoveLayer(-1).ok);
  EXPECT_FALSE(t.app.picture->CmdMoveLayerTo(1, 1).ok);
  // Place 2 is one past the top of a two-layer picture, which the document's own move refuses.
  EXPECT_FALSE(t.app.picture->CmdMoveLayerTo(0, 2).ok);
  EXPECT_TRUE(t.app.picture->CmdSetLayerBlend(0, BlendMode::Normal, 255, true).ok);  // same values
  EXPECT_FALSE(t.app.picture->CmdRenameLayer(0, "").ok);
  // Stands for a stroke in progress: the commands that change the stack must now answer failure
  // and leave both layers.
  t.app.strokes->tools.strokeActive = true;
  EXPECT_FALSE(t.app.picture->CmdAddLayer("").ok);
  EXPECT_FALSE(t.app.picture->CmdMergeDown().ok);
  EXPECT_TRUE(t.session->undo.UndoList().empty());
  EXPECT_EQ(t.doc().layers.size(), 2u);
  t.app.strokes->tools.strokeActive = false;
  // Without undo the value is still clamped, -5 to 0, and the head is marked changed, yet the undo
  // list stays empty.
  EXPECT_TRUE(t.app.picture->CmdSetLayerBlend(0, BlendMode::Normal, -5, false).ok);
  EXPECT_EQ(t.doc().layers[0].opacity, 0);
  EXPECT_TRUE(t.head().changed);
  EXPECT_TRUE(t.session->undo.UndoList().empty());
}

// A merge is undone by putting a whole document back, and that older copy still carries the old
// path and an unchanged-since state. Neither may win over the save made in between.
TEST(LayerCommands, UndoingAMergeKeepsTheFileAndItsSaveState) {
  LayerApp t;
  t.doc().currentLayer = 1;
  t.head().path = "/pictures/old.qrx";
  ASSERT_TRUE(t.app.picture->CmdMergeDown().ok);
  EXPECT_EQ(t.app.shell.status.text, "Merged onto the layer below.");
  t.head().path = "/pictures/new.qrx";  // saved under a new name since
  t.session->MarkUnchanged();
  // Taken after the merge, so the last check proves that undo moves the version on rather than
  // back to the number the copy holds.
  const uint64_t version = t.doc().layersVersion;
  ASSERT_TRUE(t.session->undo.Undo());
  EXPECT_EQ(t.doc().layers.size(), 2u);
  EXPECT_EQ(t.head().path, "/pictures/new.qrx");
  EXPECT_TRUE(t.head().changed);
  EXPECT_GT(t.doc().layersVersion, version);
}

TEST(LayerCommands, MergingObjectLayersSaysTheyStayEditable) {
  LayerApp t;
  // Both layers have to hold objects, as the message about staying editable needs that of the
  // merged layer and of the one below.
  for (Layer& l : t.doc().layers) l.kind = LayerKind::Objects;
  t.doc().currentLayer = 1;
  // Any index other than -1 would do; it shows that the merge clears the selection.
  t.app.strokes->edit.selectedObject = 3;
  ASSERT_TRUE(t.app.picture->CmdMergeDown().ok);
  EXPECT_EQ(t.app.shell.status.text, "Merged: the objects joined the layer below, still editable.");
  EXPECT_EQ(t.app.strokes->edit.selectedObject, -1);
}

// The first call asks for the state the picture already has, so neither the changed flag nor the
// status line may move. The second really switches it on.
TEST(LayerCommands, WrapAroundSaysSoOnlyWhenItChanges) {
  LayerApp t;
  t.head().changed = false;
  t.app.picture->SetWrapAround(*t.session, false);
  EXPECT_FALSE(t.head().changed);
  EXPECT_TRUE(t.app.shell.status.text.empty());
  t.app.picture->SetWrapAround(*t.session, true);
  EXPECT_TRUE(t.doc().wrapAround);
  EXPECT_EQ(t.app.shell.status.text,
            "Wrap around: the picture repeats round itself, and paint over an edge comes in at the other side.");
}

}  // namespace
}  // namespace qrl
