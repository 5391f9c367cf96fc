// The hardware section's steps: the machine as one undo step, the findings
// kept until something they depend on changes, a finding as a line and a
// click on it, and the scene's picture.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/sprites/sprite_checks.h"
#include "app/tests/headless_app.h"
#include "app/sprites/sprite_module.h"
#include "document/tests/test_pictures.h"
#include "retro/sprite_export.h"
#include "app/maps/maps_module.h"

namespace qrl {
namespace {

TEST(SpriteIssueLines, NameTheAnimationAndStepWhenTheSpriteHasThem) {
  Sprite sprite;
  sprite.animations = {Animation{}, Animation{}, Animation{}};
  sprite.animations[1].name = "Walk";
  const std::vector<std::pair<SpriteIssue, std::string>> cases = {
      {{"Too many colours.", 1, 2}, "Walk, step 3: Too many colours."},
      {{"Too many colours.", 0, 0}, "Idle, step 1: Too many colours."},
      {{"Too many sprites.", 3, 2}, "Too many sprites."},
      {{"Too many sprites.", -1, 0}, "Too many sprites."},
  };
  for (const auto& c : cases) EXPECT_EQ(SpriteIssueLine(sprite, c.first), c.second);
}

TEST(SpriteIssueLines, AStepStartsAfterTheDurationsBeforeIt) {
  Animation walk;
  walk.steps = {AnimationStep{}, AnimationStep{}, AnimationStep{}};
  walk.steps[0].frames = 4;
  walk.steps[1].frames = 6;
  walk.steps[2].frames = 0;  // counts as 1
  EXPECT_DOUBLE_EQ(StepStartSeconds(walk, 2, 50), 0.2);
  EXPECT_DOUBLE_EQ(StepStartSeconds(walk, 0, 50), 0.0);
  EXPECT_DOUBLE_EQ(StepStartSeconds(walk, 9, 60), 11.0 / 60);
  EXPECT_DOUBLE_EQ(StepStartSeconds(walk, 1, 0), 4.0);  // a rate below 1 counts as 1
}

TEST(ScenePixels, OffTheSceneIsClearAndSeeThroughShowsItsColour) {
  // A 2 x 2 scene of colour numbers 0, 1 / 2, 9 (9 is past the palette).
  const std::vector<uint16_t> numbers = {0, 1, 2, 9};
  const std::vector<Rgb> colours = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
  const std::vector<uint8_t> rgba = ScenePixelsRgba(numbers, 2, 2, colours, -1, 0, 3, 3);
  auto at = [&rgba](int x, int y) {
    const size_t i = (size_t(y) * 3 + size_t(x)) * 4;
    return std::array<uint8_t, 4>{rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  };
  using Px = std::array<uint8_t, 4>;
  EXPECT_EQ(at(0, 0), (Px{0, 0, 0, 0}));
  EXPECT_EQ(at(1, 0), (Px{1, 1, 1, 255}));  // the see-through colour, opaque
  EXPECT_EQ(at(2, 0), (Px{2, 2, 2, 255}));
  EXPECT_EQ(at(2, 1), (Px{3, 3, 3, 255}));  // clamped to the last colour
  EXPECT_EQ(at(1, 2), (Px{0, 0, 0, 0}));
  EXPECT_EQ(ScenePixelsRgba(numbers, 2, 2, colours, 0, 0, 0, 0).size(), 4u);  // at least 1 x 1
}

// "Hero" on a 16 x 16 picture: a 16 x 16 cel (a Spectrum Next size, no NES
// one), and "Walk" of steps of 4 and 6 frames at 50 frames a second.
struct SpriteChecks : ::testing::Test, testing::HeadlessApp {
  void SetUp() override {
    ASSERT_TRUE(started);
    auto picture = testing::PalettePicture(16, 16, {{0, 0, 0}, {255, 255, 255}});
    picture->layers[0].pixels.assign(picture->PixelCount(), 1);
    Sprite& hero = picture->sprites.AddSprite();
    hero.name = "Hero";
    hero.cels.push_back(Cel{});
    hero.animations[0].name = "Walk";
    hero.animations[0].steps = {AnimationStep{}, AnimationStep{}, AnimationStep{}};
    hero.animations[0].steps[0].frames = 4;
    hero.animations[0].steps[1].frames = 6;
    Open(std::move(picture));
  }
};

TEST_F(SpriteChecks, TheMachineIsOneUndoStepAndTheFindingsFollowIt) {
  EXPECT_EQ(app.sprites->RefreshSpriteIssues(), nullptr);  // no machine, no findings
  app.sprites->ChooseSpriteMachine("NES");
  EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Sprite hardware"});
  const SpriteRules* rules = app.sprites->RefreshSpriteIssues();
  ASSERT_NE(rules, nullptr);
  EXPECT_EQ(rules->name, "NES");
  ASSERT_FALSE(app.sprites->edits.issues.empty());
  EXPECT_EQ(SpriteIssueLine(doc().sprites.sprites[0], app.sprites->edits.issues[0]).rfind("Walk, step 1: The cel is", 0),
            0u);

  app.sprites->ChooseSpriteMachine("NES");  // the same machine again: no step
  app.sprites->ChooseSpriteMachine("Spectrum Next");
  ASSERT_NE(app.sprites->RefreshSpriteIssues(), nullptr);
  EXPECT_TRUE(app.sprites->edits.issues.empty());  // "Every step fits the Spectrum Next's sprites."

  undo().Undo();
  EXPECT_EQ(doc().sprites.hardware, "NES");
  app.sprites->RefreshSpriteIssues();
  EXPECT_FALSE(app.sprites->edits.issues.empty());
  undo().Undo();
  EXPECT_EQ(app.sprites->RefreshSpriteIssues(), nullptr);
  doc().sprites.hardware = "No such machine";
  EXPECT_EQ(app.sprites->RefreshSpriteIssues(), nullptr);
}

TEST_F(SpriteChecks, FindingsAreMadeOnlyWhenTheCanvasSpriteOrMachineChanges) {
  app.sprites->ChooseSpriteMachine("NES");
  app.sprites->RefreshSpriteIssues();
  // A stand-in finding survives frames in which nothing changed.
  app.sprites->edits.issues = {{"kept", 0, 0}};
  app.sprites->RefreshSpriteIssues();
  EXPECT_EQ(app.sprites->edits.issues[0].text, "kept");
  app.sprites->EditSprites("Move origin", [](SpriteSet& s) { s.sprites[0].originX = 3; });
  app.sprites->RefreshSpriteIssues();
  EXPECT_NE(app.sprites->edits.issues[0].text, "kept");
}

TEST_F(SpriteChecks, FindingsFollowTheShownLayers) {
  app.sprites->ChooseSpriteMachine("NES");
  app.sprites->RefreshSpriteIssues();
  app.sprites->edits.issues = {{"kept", 0, 0}};
  doc().layers[0].visible = false;  // hiding a layer is no undo step
  app.sprites->RefreshSpriteIssues();
  EXPECT_NE(app.sprites->edits.issues[0].text, "kept");
}

TEST_F(SpriteChecks, FindingsAreThoseOfThePictureInFront) {
  app.sprites->ChooseSpriteMachine("NES");
  app.sprites->RefreshSpriteIssues();
  app.sprites->edits.issues = {{"the first picture's", 0, 0}};
  // A second picture like it, with as many undo steps, comes in front.
  auto twin = testing::PalettePicture(16, 16, {{0, 0, 0}, {255, 255, 255}});
  twin->sprites = doc().sprites;
  twin->sprites.hardware.clear();
  Open(std::move(twin));
  app.sprites->ChooseSpriteMachine("NES");
  ASSERT_EQ(UndoLabels().size(), 1u);
  app.sprites->RefreshSpriteIssues();
  ASSERT_FALSE(app.sprites->edits.issues.empty());
  EXPECT_NE(app.sprites->edits.issues[0].text, "the first picture's");
}

TEST_F(SpriteChecks, ClickingAFindingPausesAtItsStep) {
  app.sprites->edits.issues = {{"x", 0, 2}, {"y", 5, -3}};
  app.sprites->ChooseSpriteIssue(0);
  EXPECT_EQ(app.sprites->edits.chosenAnimation, 0);
  EXPECT_EQ(app.sprites->edits.chosenStep, 2);
  EXPECT_FALSE(app.sprites->edits.playing);
  EXPECT_DOUBLE_EQ(app.sprites->edits.playTime, 0.2);
  app.sprites->edits.playing = true;
  app.sprites->ChooseSpriteIssue(1);  // no such animation; the negative step counts as 0
  EXPECT_EQ(app.sprites->edits.chosenAnimation, 5);
  EXPECT_EQ(app.sprites->edits.chosenStep, 0);
  EXPECT_FALSE(app.sprites->edits.playing);
}

TEST_F(SpriteChecks, ExportStartsOnTheMachinesFirstFormat) {
  app.sprites->RequestSpriteExport();
  EXPECT_TRUE(app.sprites->edits.openExportDialog);
  EXPECT_EQ(app.sprites->edits.exportFormat, 0);
  doc().sprites.hardware = "Spectrum Next";
  app.sprites->RequestSpriteExport();
  EXPECT_EQ(SpriteFormats()[size_t(app.sprites->edits.exportFormat)].machine, "Spectrum Next");
  EXPECT_EQ(app.sprites->edits.exportFormat, 11);
}

TEST_F(SpriteChecks, TheSceneIsAnotherCanvasAndGoesWhenItCloses) {
  Session* own = session;
  auto backdrop = testing::PalettePicture(4, 4, {{10, 20, 30}, {40, 50, 60}});
  Session* scene = Open(std::move(backdrop));
  app.workspace.activeView = app.canvases->FindView(app.workspace.views.front()->id);  // the sprite's picture in front again
  ASSERT_EQ(app.ActiveSession(), own);
  EXPECT_EQ(app.sprites->SceneCandidates(), std::vector<Session*>{scene});

  app.sprites->ChooseScene(scene->id);
  std::vector<uint8_t> rgba;
  EXPECT_EQ(app.sprites->PrepareScenePreview(-2, 0, 4, 1, rgba), ScenePreviewStep::Remake);
  EXPECT_EQ(rgba, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 10, 20, 30, 255, 10, 20, 30, 255}));
  app.sprites->edits.sceneTexture = 1;  // as the window side makes it
  EXPECT_EQ(app.sprites->PrepareScenePreview(-2, 0, 4, 1, rgba), ScenePreviewStep::Keep);
  EXPECT_EQ(app.sprites->PrepareScenePreview(-1, 0, 4, 1, rgba), ScenePreviewStep::Remake);  // another rectangle
  EXPECT_EQ(app.sprites->PrepareScenePreview(-1, 0, 4, 1, rgba), ScenePreviewStep::Keep);
  scene->document->layers[0].visible = false;  // no undo step
  EXPECT_EQ(app.sprites->PrepareScenePreview(-1, 0, 4, 1, rgba), ScenePreviewStep::Remake);
  EXPECT_EQ(rgba[4 * 1 + 3], 255);  // the see-through colour of the empty scene

  app.canvases->CloseViewWithoutAsking(app.workspace.views.back().get());
  EXPECT_EQ(app.sprites->PrepareScenePreview(-1, 0, 4, 1, rgba), ScenePreviewStep::Release);
  EXPECT_EQ(app.sprites->edits.scene, 0);
}

TEST_F(SpriteChecks, ATileMapSceneShowsItsVisibleLayersInTheTileSetsColours) {
  Session* own = session;
  // Tile 0 is colour 1 all over, tile 1 colour 0; the map is those two
  // tiles side by side.
  auto tileArt = testing::PalettePicture(16, 8, {{10, 20, 30}, {200, 100, 50}});
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) tileArt->layers[0].pixels[size_t(y) * 16 + size_t(x)] = 1;
  Session* tiles = Open(std::move(tileArt));
  TileMap grid;
  grid.Reset(2, 1);
  Session* map = app.maps->NewMapSession(*tiles, grid);
  ASSERT_NE(map, nullptr);
  map->map->liveMap.Set(0, 0, TileCell{0});
  map->map->liveMap.Set(1, 0, TileCell{1});
  app.workspace.activeView = app.canvases->FindView(app.workspace.views.front()->id);
  ASSERT_EQ(app.ActiveSession(), own);

  app.sprites->ChooseScene(map->id);
  std::vector<uint8_t> rgba;
  // One pixel off the map's left, one on each tile, one past its right.
  auto at = [&](int32_t x) { return app.sprites->PrepareScenePreview(x, 3, 1, 1, rgba); };
  ASSERT_EQ(app.sprites->PrepareScenePreview(-1, 3, 18, 1, rgba), ScenePreviewStep::Remake);
  ASSERT_EQ(rgba.size(), 18u * 4);
  EXPECT_EQ(std::vector<uint8_t>(rgba.begin(), rgba.begin() + 4), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(rgba.begin() + 4, rgba.begin() + 8), (std::vector<uint8_t>{200, 100, 50, 255}));
  EXPECT_EQ(std::vector<uint8_t>(rgba.begin() + 9 * 4, rgba.begin() + 10 * 4),
            (std::vector<uint8_t>{10, 20, 30, 255}));
  EXPECT_EQ(std::vector<uint8_t>(rgba.end() - 4, rgba.end()), (std::vector<uint8_t>{0, 0, 0, 0}));
  app.sprites->edits.sceneTexture = 1;  // as the window side makes it
  EXPECT_EQ(at(0), ScenePreviewStep::Remake);
  EXPECT_EQ(at(0), ScenePreviewStep::Keep);
  ASSERT_FALSE(map->map->layers.empty());
  map->map->layers[0].visible = false;
  EXPECT_EQ(at(0), ScenePreviewStep::Remake);
  EXPECT_EQ(rgba, (std::vector<uint8_t>{10, 20, 30, 255}));  // the tile set's see-through colour

  // Without its tile set the map shows nothing.
  for (const auto& v : app.workspace.views)
    if (v->session == tiles) {
      app.canvases->CloseViewWithoutAsking(v.get());
      break;
    }
  EXPECT_EQ(at(0), ScenePreviewStep::Release);
}

}  // namespace
}  // namespace qrl
