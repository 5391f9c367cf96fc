// Map object edits as undo steps on a headless App.
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/content_kind.h"
#include "app/map_objects/map_object_steps.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"
#include "app/map_objects/map_objects_module.h"
#include "app/maps/maps_module.h"

namespace qrl {
namespace {

// A map whose layer 1 is an object layer holding object 7 at (0, 0).
struct ObjectMap : testing::HeadlessApp {
  // Layer 0 keeps its default content and only layer 1 becomes an object layer, so tests have one
  // layer of each sort. The changed flag is cleared last, so a test sees only what its own edits
  // set.
  ObjectMap() {
    Open(testing::BlankPicture(32, 16, 16));
    session->SetKind(MapContent());
    session->map->layers.resize(2);
    session->map->layers[1].content = ObjectLayerPart{};
    MapObject object;
    object.id = 7;
    Objects().push_back(object);
    head().changed = false;
  }
  std::vector<MapObject>& Objects() { return session->map->layers[1].ObjectPart()->objects; }
  // Moves object 7 by dx and records it.
  void Nudge(double dx, const std::string& key) {
    // The list is copied before the move because PushObjectsStep takes the state before the edit
    // and compares it with what the layer holds now.
    std::vector<MapObject> before = Objects();
    Objects()[0].x += dx;
    app.mapObjects->PushObjectsStep(*session, 1, "Nudge object", std::move(before), key, true);
  }
};

TEST(MapObjectSteps, EditsWithOneKeyJoinAndAnUnchangedListMakesNoStep) {
  ObjectMap f;
  // Three calls that must leave no step: a list equal to the layer's own, a layer that holds no
  // objects, and an index past the two layers.
  f.app.mapObjects->PushObjectsStep(*f.session, 1, "Nothing", f.Objects(), "", true);
  f.app.mapObjects->PushObjectsStep(*f.session, 0, "Not objects", {}, "", true);
  f.app.mapObjects->PushObjectsStep(*f.session, 5, "No layer", {}, "", true);
  EXPECT_TRUE(f.UndoLabels().empty());
  EXPECT_FALSE(f.head().changed);

  // The two moves under "nudge" join into one step worth 3. The next two have an empty key, which
  // joins nothing, so there are three steps and x is 1 + 2 + 4 + 8 = 15.
  f.Nudge(1, "nudge");
  f.Nudge(2, "nudge");
  EXPECT_TRUE(f.head().changed);
  EXPECT_EQ(f.UndoLabels(), std::vector<std::string>{"Nudge object"});
  f.Nudge(4, "");
  f.Nudge(8, "");
  EXPECT_EQ(f.UndoLabels().size(), 3u);
  EXPECT_EQ(f.Objects()[0].x, 15);
  // Undo takes back 8, then 4, then the joined 3 in one go, which gives 7, 3 and 0.
  for (double x : {7.0, 3.0, 0.0}) {
    ASSERT_TRUE(f.undo().Undo());
    EXPECT_EQ(f.Objects()[0].x, x);
  }
  ASSERT_TRUE(f.undo().Redo());
  EXPECT_EQ(f.Objects()[0].x, 3);
}

TEST(MapObjectSteps, ACopyMadeOwnOnlyWhenAsked) {
  for (bool note : {false, true}) {
    SCOPED_TRACE(note);
    ObjectMap f;
    f.Objects()[0].templateId = 2;
    std::vector<MapObject> before = f.Objects();
    f.Objects()[0].name = "mine";
    f.Objects()[0].properties.resize(1);
    f.Objects()[0].properties[0].name = "hp";
    // The last argument decides whether the differences from `before` are noted as the copy's own:
    // with true the name bit and the property "hp" are recorded, with false both records stay
    // empty although the object did change.
    f.app.mapObjects->PushObjectsStep(*f.session, 1, "Change object", std::move(before), "", note);
    EXPECT_EQ(f.Objects()[0].overrides, note ? MapObject::kOverrideName : 0u);
    EXPECT_EQ(f.Objects()[0].ownProps, note ? std::vector<std::string>{"hp"} : std::vector<std::string>{});
  }
}

TEST(MapObjectSteps, ATemplateChangeAndItsCopiesUndoTogether) {
  ObjectMap f;
  MapObject templ;
  templ.id = 3;
  templ.name = "crate";
  f.head().templates = {templ};
  f.Objects()[0].templateId = 3;
  f.Objects()[0].name = "crate";
  templ.name = "barrel";
  // The copy has no overrides, so it takes the new name along with its template, and a single undo
  // must bring both names back.
  UpdateTemplate(*f.app.mapObjects, *f.session, 3, templ, "Change template", "");
  EXPECT_EQ(f.head().templates[0].name, "barrel");
  EXPECT_EQ(f.Objects()[0].name, "barrel");
  EXPECT_EQ(f.LastLabel(), "Change template");
  ASSERT_TRUE(f.undo().Undo());
  EXPECT_EQ(f.head().templates[0].name, "crate");
  EXPECT_EQ(f.Objects()[0].name, "crate");
  // A change that changes nothing (no template 9) makes no step, and what
  // can be redone stays.
  UpdateTemplate(*f.app.mapObjects, *f.session, 9, templ, "Change template", "");
  EXPECT_EQ(f.UndoLabels().size(), 0u);
  ASSERT_TRUE(f.undo().Redo());
  EXPECT_EQ(f.head().templates[0].name, "barrel");
  // The same change again is none either.
  UpdateTemplate(*f.app.mapObjects, *f.session, 3, templ, "Change template", "");
  EXPECT_EQ(f.UndoLabels().size(), 1u);
}

TEST(MapObjectSteps, ALayerDrawsFromItsOwnTileSetElseTheMaps) {
  ObjectMap f;
  Session* map = f.session;
  Session* own = f.Open(testing::BlankPicture(8, 8, 16));
  Session* shared = f.Open(testing::BlankPicture(8, 8, 16));
  map->map->tileSet = shared->tileSetHandle;
  map->map->layers[1].tileSet = own->tileSetHandle;
  EXPECT_EQ(f.app.maps->LayerTileSet(*map, 0), shared);
  EXPECT_EQ(f.app.maps->LayerTileSet(*map, 1), own);
  // Index 9 has no layer, so the answer falls back to the map's tile set.
  EXPECT_EQ(f.app.maps->LayerTileSet(*map, 9), shared);
  // A layer whose own handle leads to no open tile set gives null; it does not fall back to the
  // map's.
  map->map->layers[1].tileSet = TileSetHandle(999);  // not open
  EXPECT_EQ(f.app.maps->LayerTileSet(*map, 1), nullptr);
  // Once the session is no longer a map, even layer 0, which found the shared set before, has
  // none.
  map->SetKind(PictureContent());
  EXPECT_EQ(f.app.maps->LayerTileSet(*map, 0), nullptr);
}

}  // namespace
}  // namespace qrl
