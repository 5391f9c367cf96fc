// Object and adjustment layers on a headless App: adding them and their
// objects, the one-step edits with their merge keys, moving objects between
// layers, and the pure rules the Layers window and its sections follow.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/app.h"
#include "app/picture/picture_module.h"
#include "app/tests/headless_app.h"
#include "app/layer_rows.h"
#include "document/object_layers.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

// Drives the picture module through a headless App and checks the document, the undo list, the
// status line and the selection after each call. The fixture opens a small palette picture with
// one pixel layer, so the first added layer lands at position 1. Undo steps are compared by count,
// label and merge key, which shows whether edits merged. The later tests need no App: they check
// filter settings, object lists, row labels, opacity and hidden layers on plain values.
struct ObjectCommandsApp : testing::HeadlessApp {
  // With the commands: an object layer is added by its command, whose undo
  // step the registry makes.
  ObjectCommandsApp() : HeadlessApp(testing::NoSettingsNoCanvas()) { Open(testing::PalettePicture(32, 16, {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}}, 1)); }
  // Looks up the current layer at each call, so the result follows currentLayer and should not be
  // kept across an add or an undo.
  std::vector<LayerObject>& objects() { return doc().layers[size_t(doc().currentLayer)].objects; }
};

TEST(ObjectLayers, AddingTextMakesALayerOrAppendsToTheActiveOne) {
  ObjectCommandsApp t;
  // Kind -1 is text. The active layer holds pixels here, so this add has to make an object layer
  // first.
  t.app.picture->AddTextObject(*t.session, t.app.picture->NewObject(-1, 4, 4));
  ASSERT_EQ(t.doc().layers.size(), 2u);
  EXPECT_EQ(t.doc().currentLayer, 1);
  EXPECT_EQ(t.doc().layers[1].name, "Text");
  EXPECT_EQ(t.doc().layers[1].kind, LayerKind::Objects);
  EXPECT_EQ(t.objects().size(), 1u);
  EXPECT_EQ(t.app.strokes->edit.selectedObject, 0);
  EXPECT_EQ(t.LastLabel(), "Add text");
  EXPECT_EQ(t.app.shell.status.text, "Added editable text: change it any time in the Layers panel.");

  // On an object layer two adds are two steps, each selecting the new last object.
  t.app.picture->AddTextObject(*t.session, t.app.picture->NewObject(1, 0, 0));
  t.app.picture->AddTextObject(*t.session, t.app.picture->NewObject(2, 0, 0));
  // One step for the new layer with its text, then one for each shape.
  EXPECT_EQ(t.undo().UndoList().size(), 3u);
  EXPECT_EQ(t.objects().size(), 3u);
  EXPECT_EQ(t.app.strokes->edit.selectedObject, 2);
  EXPECT_EQ(t.app.shell.status.text,
            "Added an editable shape: change it any time in the Layers panel, or with the Pointer's handles.");

  ASSERT_TRUE(t.undo().Undo());
  ASSERT_TRUE(t.undo().Undo());
  ASSERT_TRUE(t.undo().Undo());
  // The first two undos take off the shapes, the third the layer together with its text.
  EXPECT_EQ(t.doc().layers.size(), 1u);  // the first add took its layer away again
  ASSERT_TRUE(t.undo().Redo());
  EXPECT_EQ(t.doc().layers.size(), 2u);
  // A single redo returns the layer with its first object already in it, as both belong to one
  // step.
  EXPECT_EQ(t.doc().layers[1].objects.size(), 1u);
}

TEST(ObjectLayers, KeyedEditsMergeAndUndoInTheFrameTheyWereMadeIn) {
  ObjectCommandsApp t;
  // Run through the registry, since the step labelled "New object layer" is made there and not by
  // the method.
  t.app.commands.registry.RunLine("layer.object_layer");
  EXPECT_EQ(t.LastLabel(), "New object layer");
  const int32_t layer = t.doc().currentLayer;
  const int32_t id = t.doc().layers[size_t(layer)].id;
  t.app.picture->AddTextObject(*t.session, t.app.picture->NewObject(0, 1, 1));
  // The text has to be present in the added frames too, because the edits below reach for l[0]
  // while frame 2 is current.
  ASSERT_EQ(t.doc().AddFrame(1, true), 1);
  ASSERT_EQ(t.doc().AddFrame(2, true), 2);
  t.doc().SetCurrentFrame(2);
  const size_t steps = t.undo().UndoList().size();
  // Eight edits, x from 2 to 9, share one key and must leave one step.
  for (int x = 2; x <= 9; ++x)
    t.app.picture->EditObjects(*t.session, layer, "Move text", "0:pos", [x](std::vector<LayerObject>& l) { l[0].x = x; });
  ASSERT_EQ(t.undo().UndoList().size(), steps + 1);
  EXPECT_EQ(t.undo().UndoList().back().mergeKey, "obj:" + std::to_string(id) + ":0:pos");
  // Another object's key, or an empty key, starts a step of its own.
  t.app.picture->EditObjects(*t.session, layer, "Show object", "", [](std::vector<LayerObject>& l) { l[0].visible = true; });
  t.app.picture->EditObjects(*t.session, layer, "Show object", "", [](std::vector<LayerObject>& l) { l[0].visible = true; });
  // One keyed run and two unkeyed edits make three, although the last two have the same label.
  EXPECT_EQ(t.undo().UndoList().size(), steps + 3);
  // Takes off the two unkeyed steps so that the merged move is next to be undone.
  t.undo().Undo();
  t.undo().Undo();

  // Leaves the edited frame on purpose: the undo must go back to frame 2 by itself and restore x
  // to 1, its value before the whole run.
  t.doc().SetCurrentFrame(0);
  ASSERT_TRUE(t.undo().Undo());
  EXPECT_EQ(t.doc().currentFrame, 2);
  EXPECT_EQ(t.doc().layers[size_t(layer)].objects[0].x, 1);
  // A bad position does nothing.
  t.app.picture->EditObjects(*t.session, 7, "Move text", "", [](std::vector<LayerObject>&) { FAIL(); });
}

TEST(ObjectLayers, MovingAnObjectToAnotherLayer) {
  ObjectCommandsApp t;
  t.app.commands.registry.RunLine("layer.object_layer");
  // Layer 1 ends up with the text at 0 and a shape at 1; the second object layer, at position 2,
  // stays empty.
  t.app.picture->AddTextObject(*t.session, t.app.picture->NewObject(-1, 0, 0));
  t.app.picture->AddTextObject(*t.session, t.app.picture->NewObject(0, 0, 0));
  t.app.commands.registry.RunLine("layer.object_layer");
  t.doc().layers[2].name = "Top";
  const size_t steps = t.undo().UndoList().size();

  // Locked directly on the document, which adds no undo step, so the count below can only grow
  // through the move itself.
  t.doc().layers[2].locked = true;
  t.app.picture->MoveObjectToLayer(*t.session, 1, 0, 2);
  EXPECT_EQ(t.app.shell.status.text, "One of those layers is locked.");
  EXPECT_EQ(t.undo().UndoList().size(), steps);
  t.app.picture->MoveObjectToLayer(*t.session, 0, 0, 2);  // a pixel layer: ignored
  EXPECT_EQ(t.undo().UndoList().size(), steps);

  t.doc().layers[2].locked = false;
  t.app.picture->MoveObjectToLayer(*t.session, 1, 0, 2);
  EXPECT_EQ(t.LastLabel(), "Move object to layer");
  EXPECT_EQ(t.doc().layers[1].objects.size(), 1u);
  ASSERT_EQ(t.doc().layers[2].objects.size(), 1u);
  // Index 0 was the text, so its wording shows that the right object arrived.
  EXPECT_EQ(t.doc().layers[2].objects[0].text, "Text");
  EXPECT_EQ(t.doc().currentLayer, 2);
  EXPECT_EQ(t.app.strokes->edit.selectedObject, 0);
  EXPECT_EQ(t.app.shell.status.text, "Moved to \"Top\" (still editable there).");
  // One undo restores both lists, as the removal and the insertion are a single step.
  ASSERT_TRUE(t.undo().Undo());
  EXPECT_EQ(t.doc().layers[1].objects.size(), 2u);
  EXPECT_TRUE(t.doc().layers[2].objects.empty());

  // From a layer to itself: the object goes to the end of its own list.
  t.app.picture->MoveObjectToLayer(*t.session, 1, 0, 1);
  // The list was text, shape. A copy of the text is appended and index 0 erased, leaving shape,
  // text.
  EXPECT_EQ(t.doc().layers[1].objects[1].text, "Text");
  EXPECT_EQ(t.doc().layers[1].objects.size(), 2u);

  // Flatten: one step, and undo brings the object layer back.
  t.doc().currentLayer = 1;
  t.app.picture->FlattenObjectLayer(*t.session);
  EXPECT_EQ(t.LastLabel(), "Flatten to pixels");
  EXPECT_EQ(t.doc().layers[1].kind, LayerKind::Pixels);
  ASSERT_TRUE(t.undo().Undo());
  EXPECT_EQ(t.doc().layers[1].kind, LayerKind::Objects);
  EXPECT_EQ(t.doc().layers[1].objects.size(), 2u);
}

TEST(ObjectLayers, TheLayerLimitIsReportedAndChangesNothing) {
  ObjectCommandsApp t;
  // Adds layers until the command refuses, so the test need not know the limit.
  while (t.app.picture->CmdAddLayer({}).ok) {
  }
  const size_t layers = t.doc().layers.size(), steps = t.undo().UndoList().size();
  // Three ways to add a layer, each handling the limit in its own code: the registry's step, the
  // text's new layer and the adjustment's own step.
  struct Case {
    const char* name;
    std::function<void(App&)> run;
  } cases[] = {
      {"object layer", [](App& a) { a.commands.registry.RunLine("layer.object_layer"); }},
      {"text", [&t](App& a) { a.picture->AddTextObject(*t.session, a.picture->NewObject(-1, 0, 0)); }},
      {"adjustment", [](App& a) { a.picture->CmdAddAdjustmentLayer(0, nullptr, {}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared because the filling loop's last refusal went to the status line too and could pass
    // for this case's message.
    t.app.shell.status.text.clear();
    c.run(t.app);
    EXPECT_EQ(t.app.shell.status.text, "This image has as many layers as it can have.");
    EXPECT_EQ(t.doc().layers.size(), layers);
    EXPECT_EQ(t.undo().UndoList().size(), steps);
  }
}

TEST(AdjustmentLayers, AddingNamesTheLayerAndEditsMergePerControl) {
  ObjectCommandsApp t;
  t.app.picture->CmdAddAdjustmentLayer(1, nullptr, {});
  // A reference into the layer vector, used only before the next layer is added, since growth
  // could invalidate it.
  Layer& hue = t.doc().layers[1];
  EXPECT_EQ(hue.name, "Hue and saturation");
  EXPECT_EQ(hue.kind, LayerKind::Adjustment);
  EXPECT_EQ(hue.adjustment, FilterSettings::ForKind(1));
  EXPECT_EQ(t.doc().currentLayer, 1);
  EXPECT_EQ(t.LastLabel(), "New adjustment layer");
  // rfind with position 0 that answers 0 means the text starts with this phrase.
  EXPECT_EQ(t.app.shell.status.text.rfind("Hue and saturation adjustment layer: it changes", 0), 0u);

  FilterSettings lut = FilterSettings::ForKind(29);
  lut.a = 100;
  t.app.picture->CmdAddAdjustmentLayer(29, &lut, "warm");
  EXPECT_EQ(t.doc().layers[2].name, "warm");
  // Differs from the default settings only through the struct passed in, so it shows that those
  // settings were used.
  EXPECT_EQ(t.doc().layers[2].adjustment.a, 100);
  EXPECT_EQ(t.app.shell.status.text.rfind("Colour look-up (.cube) adjustment layer", 0), 0u);

  t.app.picture->CmdAddAdjustmentLayer(0, nullptr, {});
  const int32_t at = t.doc().currentLayer, id = t.doc().layers[size_t(at)].id;
  const size_t steps = t.undo().UndoList().size();
  for (int v = 5; v <= 40; v += 5)
    t.app.picture->EditAdjust(*t.session, at, "Adjust", "a", [v](FilterSettings& f) { f.a = float(v); });
  // Eight values from 5 to 40 under key "a" leave one step; the run under "b" then starts a
  // second.
  EXPECT_EQ(t.undo().UndoList().size(), steps + 1);
  EXPECT_EQ(t.undo().UndoList().back().mergeKey, "adj:" + std::to_string(id) + ":a");
  for (int v = 10; v <= 30; v += 10)
    t.app.picture->EditAdjust(*t.session, at, "Adjust", "b", [v](FilterSettings& f) { f.b = float(v); });
  EXPECT_EQ(t.undo().UndoList().size(), steps + 2);
  ASSERT_TRUE(t.undo().Undo());
  // The undo removes the whole "b" run, not just its last value, and leaves "a" at its final 40.
  EXPECT_EQ(t.doc().layers[size_t(at)].adjustment.a, 40);
  EXPECT_EQ(t.doc().layers[size_t(at)].adjustment.b, 0);
  ASSERT_TRUE(t.undo().Undo());
  EXPECT_EQ(t.doc().layers[size_t(at)].adjustment.a, 0);
  // Unkeyed edits (the "Colours" combo) are a step each.
  t.app.picture->EditAdjust(*t.session, at, "Adjust", "", [](FilterSettings& f) { f.n = 2; });
  t.app.picture->EditAdjust(*t.session, at, "Adjust", "", [](FilterSettings& f) { f.n = 4; });
  // Two undos had brought the count back to steps, so the two unkeyed edits raise it by two again.
  EXPECT_EQ(t.undo().UndoList().size(), steps + 2);
}

TEST(AdjustmentLayers, SettingsEqualityLooksAtThePathAndNeverEqualsNaN) {
  FilterSettings a = FilterSettings::ForKind(29), b = a;
  EXPECT_TRUE(a == b);
  b.lut = "other.cube";
  EXPECT_FALSE(a == b);
  b = a;
  // b was reset from a, so only this field can make them differ. NaN is unequal to itself, which a
  // byte comparison would miss.
  a.a = b.a = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(a == b);
  a.a = 0.0f;
  b.a = -0.0f;
  // The two zeros have different bits but compare equal, so the fields must be compared as floats.
  EXPECT_TRUE(a == b);
}

TEST(ObjectLayers, NewObjectsListMovesAndRowLabels) {
  struct Made {
    int32_t kind;
    uint8_t objectKind;
    int32_t shape, width, height;
    bool filled;
  } made[] = {{-1, LayerObject::Text, 0, 32, 24, true},
              {0, LayerObject::Shape, 0, 32, 24, true},
              {1, LayerObject::Shape, 1, 32, 24, true},
              {2, LayerObject::Shape, 2, 32, 16, false}};
  // Kind -1 gives text, and 0 to 2 give shapes whose shape number equals the kind. Kind 2 alone is
  // 16 high and unfilled.
  for (const Made& m : made) {
    SCOPED_TRACE(m.kind);
    const LayerObject o = MakeTextObject(m.kind, 3, 5, 7, 0x00FF0000u);
    EXPECT_EQ(o.kind, m.objectKind);
    EXPECT_EQ(o.x, 3);
    EXPECT_EQ(o.y, 5);
    EXPECT_EQ(o.colourIndex, 7);
    EXPECT_EQ(o.colourRgba, 0xFFFFFFFFu);  // no alpha: opaque white
    if (m.kind < 0) {
      EXPECT_EQ(o.text, "Text");
      continue;
    }
    EXPECT_EQ(o.shape, m.shape);
    EXPECT_EQ(o.width, m.width);
    EXPECT_EQ(o.height, m.height);
    EXPECT_EQ(o.filled, m.filled);
  }
  // An alpha of 0x80 is not zero, so the colour is kept as given.
  EXPECT_EQ(MakeTextObject(0, 0, 0, 1, 0x80102030u).colourRgba, 0x80102030u);

  struct Move {
    int32_t from, to;
    const char* after;
  } moves[] = {{0, 2, "BCAD"}, {3, 1, "ADBC"}, {1, 1, "ABCD"}, {4, 0, "ABCD"}, {-1, 0, "ABCD"}};
  // The second number is the object's final position: taking A from 0 to 2 gives BCAD. Equal
  // positions, or a source of 4 or -1 in a list of four, leave the order alone.
  for (const Move& m : moves) {
    SCOPED_TRACE(m.after);
    std::vector<LayerObject> list;
    for (const char* s : {"A", "B", "C", "D"}) list.push_back(MakeTextObject(-1, 0, 0, 1, 0)), list.back().text = s;
    MoveObjectInList(m.from, m.to, list);
    std::string order;
    for (const LayerObject& o : list) order += o.text;
    EXPECT_EQ(order, m.after);
  }

  std::vector<ModelAsset> assets(1);
  assets[0].id = 4;
  assets[0].name = "Ship";
  // The model starts as a copy of the ellipse, which gives it the 32 x 24 size, and its id matches
  // no asset yet.
  LayerObject text = MakeTextObject(-1, 0, 0, 1, 0), ellipse = MakeTextObject(1, 0, 0, 1, 0), model = ellipse;
  model.kind = LayerObject::Model;
  struct Label {
    LayerObject object;
    const char* text;
  } labels[] = {
      {text, "Text"},
      {ellipse, "Ellipse 32 x 24"},
      {model, "3D (missing model) 32 x 24"},
  };
  for (const Label& l : labels) EXPECT_EQ(ObjectRowLabel(l.object, assets), l.text);
  // The asset is found by its id, 4, although it sits at position 0 in the list.
  model.modelId = 4;
  EXPECT_EQ(ObjectRowLabel(model, assets), "3D Ship 32 x 24");
  // A shape number beyond the known ones is labelled as a line.
  ellipse.shape = 9;
  EXPECT_EQ(ObjectRowLabel(ellipse, assets), "Line 32 x 24");
  // Only the first line counts. At exactly 28 characters it is shown whole, and the dropped second
  // line adds no dots; 29 characters are cut to 28 plus "...".
  text.text = std::string(28, 'x') + "\nsecond";
  EXPECT_EQ(ObjectRowLabel(text, assets), std::string(28, 'x'));
  text.text = std::string(29, 'x');
  EXPECT_EQ(ObjectRowLabel(text, assets), std::string(28, 'x') + "...");
  // An empty first line gets the placeholder even though text follows it.
  text.text = "\nsecond line";
  EXPECT_EQ(ObjectRowLabel(text, assets), "(empty text)");
}

TEST(LayersWindow, RowLabelsAndOpacityPerCents) {
  struct Row {
    LayerKind kind;
    BlendMode blend;
    uint8_t opacity;
    const char* label;
  } rows[] = {
      {LayerKind::Pixels, BlendMode::Normal, 255, "Sky"},
      {LayerKind::Pixels, BlendMode::Multiply, 128, "Sky  Multiply 50%"},
      {LayerKind::Pixels, BlendMode::Normal, 128, "Sky  50%"},
      {LayerKind::Pixels, BlendMode::Screen, 255, "Sky  Screen"},
      {LayerKind::Objects, BlendMode::Normal, 179, "Sky  (objects)  70%"},
      {LayerKind::Adjustment, BlendMode::Multiply, 10, "Sky  (adjustment)"},
  };
  // Normal blending and full opacity are left out of the label. 128 of 255 is 50.2, shown as 50%.
  // An adjustment layer shows neither blend nor opacity, even with both set.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    Layer layer;
    layer.name = "Sky";
    layer.kind = r.kind;
    layer.blend = r.blend;
    layer.opacity = r.opacity;
    EXPECT_EQ(LayerRowLabel(layer), r.label);
  }
  // 70% of 255 is 178.5, rounded up to 179, and 150% is held at 255.
  const std::pair<int32_t, int32_t> toOpacity[] = {{70, 179}, {40, 102}, {20, 51}, {100, 255}, {0, 0}, {150, 255}};
  for (auto [percent, opacity] : toOpacity) EXPECT_EQ(OpacityFromPercent(percent), opacity) << percent;
  // Checks every opacity against rounding half up; 179 gives 70.2 and so returns to the 70% it
  // came from.
  for (int o = 0; o <= 255; ++o) EXPECT_EQ(OpacityPercent(uint8_t(o)), int32_t(std::floor(o * 100.0 / 255 + 0.5))) << o;
  EXPECT_EQ(OpacityPercent(179), 70);
}

TEST(LayersWindow, OwnVisibilityStartsFromTheDocumentAndTogglesOnlyTheList) {
  auto d = testing::BlankPicture(4, 4, 4);
  d->AddLayer("b");
  d->AddLayer("c");
  d->layers[0].visible = false;
  d->layers[2].visible = false;
  std::vector<int32_t> hidden = HiddenLayerIds(*d);
  // The ids come in layer order, and the visible layer between them is left out.
  EXPECT_EQ(hidden, (std::vector<int32_t>{d->layers[0].id, d->layers[2].id}));
  const int32_t b = d->layers[1].id;
  ToggleOwnHidden(hidden, b);  // shown: now hidden
  EXPECT_EQ(hidden.back(), b);
  hidden.push_back(b);         // a stray copy
  // Removing just one copy would leave the layer hidden after the user had shown it.
  ToggleOwnHidden(hidden, b);  // hidden: every copy goes
  EXPECT_EQ(std::count(hidden.begin(), hidden.end(), b), 0);
}

}  // namespace
}  // namespace qrl
