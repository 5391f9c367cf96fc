// Model sprites through the engine: the pose asked of the host (turn, tilt,
// animation, time, size), poses drawn once and found again, the list of
// drawn poses bounded and pruned with its owners' images, the shown item's
// place, qrl.model beside the model command group, and the failures.
#include "script/model_helpers.h"

#include <gtest/gtest.h>

#include "script/script_engine.h"

namespace qrl {
namespace {

// An engine over a made-up host with one model, a command registry beside it, and a record of what
// was printed and drawn. The host's callbacks hold `this`, so the fixture must stay where it was
// made. `engine` comes last among the members so that it is destroyed before the registry its host
// points to.
struct ModelEngine {
  cmd::Registry registry;
  std::vector<ScriptEngine::Host::ModelPose> drawn;
  std::string out;
  bool drawFails = false;
  std::unique_ptr<ScriptEngine> engine;

  ModelEngine() {
    cmd::Command open;
    open.name = "model.open";
    open.title = "Open a model";
    open.handler = [this](const cmd::Args&) {
      out += "opened\n";
      return cmd::Result::Ok();
    };
    registry.Add(open);
    ScriptEngine::Host host;
    host.registry = &registry;
    host.print = [this](const std::string& line) { out += line + "\n"; };
    // Only "robot" is known, and the table gets "robot.glb" back, so the tests can tell that a
    // pose takes its name from the table and not from the script's argument.
    host.model = [](const std::string& name, const std::string& picture, ScriptEngine::Host::ModelInfo& info,
                    std::string& reason) {
      if (name != "robot") {
        reason = "there's no 3D model called \"" + name + "\" in the open pictures (there are: robot.glb).";
        return false;
      }
      info.name = "robot.glb";
      info.source = picture.empty() ? "level.png" : picture;
      // A name used twice with different lengths and an animation of length 0, for the search by
      // name and the wrapping of time.
      info.anims = {"walk", "wave", "walk"};
      info.lengths = {1, 0, 2};
      info.w = 24;
      info.h = 32;
      // Unlike ModelPoseFrom's own fallbacks of 0 and 20, so a test sees whether the model's
      // values were used.
      info.yaw = 10;
      info.pitch = 30;
      return true;
    };
    host.modelImage = [this](const ScriptEngine::Host::ModelPose& pose, std::vector<uint8_t>& rgba, int& w, int& h,
                             std::string& reason) {
      if (drawFails) {
        reason = "\"" + pose.name + "\" couldn't be drawn.";
        return false;
      }
      // Recorded only for a draw that succeeds; a pose found again by its key doesn't get here, so
      // the size of `drawn` counts real draws.
      drawn.push_back(pose);
      w = pose.w > 0 ? pose.w : 24;
      h = pose.h > 0 ? pose.h : 32;
      rgba.assign(size_t(w) * size_t(h) * 4, 200);
      return true;
    };
    engine = std::make_unique<ScriptEngine>(host);
  }

  ScriptEngine::RunResult Run(const std::string& source) {
    out.clear();
    return engine->Run(source, "game", 20);
  }
  // The pose drawn for `opts` (a Luau table) of the robot, drawn anew.
  ScriptEngine::Host::ModelPose Pose(const std::string& opts) {
    drawn.clear();
    // Forgets the poses of earlier cases. Without it a case that asks for the same pose as one
    // before, as `nil` and `{ anim = true }` do, would be answered from the list and `drawn` would
    // stay empty.
    engine->StopOwner("script:game");
    const auto r = Run("qrl.model_image(qrl.model('robot'), " + opts + ")");
    EXPECT_TRUE(r.ok) << opts << ": " << r.message;
    EXPECT_EQ(drawn.size(), 1u) << opts;
    return drawn.empty() ? ScriptEngine::Host::ModelPose{} : drawn.back();
  }
};

TEST(ModelHelpers, ModelTableAndBothFacesOfTheGroup) {
  ModelEngine m;
  auto r = m.Run(
      "local robot = qrl.model('robot', 'hero.png')\n"
      "print(robot.name, robot.source, #robot.anims, robot.anims[2], robot.lengths[3], robot.w, robot.h, robot.yaw, "
      "robot.pitch)\n"
      "qrl.model.open()\n");
  ASSERT_TRUE(r.ok) << r.message;
  // `qrl.model` is called as a function and indexed for a command in the same script; "opened"
  // comes from the command's handler.
  EXPECT_EQ(m.out, "robot.glb\thero.png\t3\twave\t2\t24\t32\t10\t30\nopened\n");
}

TEST(ModelHelpers, PoseAskedOfTheHost) {
  ModelEngine m;
  struct Case {
    const char* opts;
    float yaw, pitch;
    int anim;
    float time;
    int w, h;
  };
  // Each row gives the whole pose, so a field the options leave out is checked too. For 731 in 16
  // directions: 731 / 22.5 is 32.49, rounded 32, so 720, which comes round to 0.
  const Case cases[] = {
      {"nil", 10, 30, -1, 0, 0, 0},                              // the model table's turn and tilt
      {"{ facing = 90 }", 0, 30, -1, 0, 0, 0},                  // facing the viewer
      {"{ facing = 0 }", 90, 30, -1, 0, 0, 0},
      {"{ facing = 0, yaw = 45.4 }", 45, 30, -1, 0, 0, 0},      // yaw wins
      {"{ yaw = 100, directions = 8 }", 90, 30, -1, 0, 0, 0},
      {"{ yaw = 113, directions = 8 }", 135, 30, -1, 0, 0, 0},
      {"{ yaw = -30, directions = 8 }", 315, 30, -1, 0, 0, 0},  // the nearest of 8 is -45
      {"{ yaw = -30 }", 330, 30, -1, 0, 0, 0},
      {"{ yaw = 0.5 }", 1, 30, -1, 0, 0, 0},                    // halves away from zero
      {"{ yaw = 720 + 11, directions = 16 }", 0, 30, -1, 0, 0, 0},
      {"{ yaw = 0/0, pitch = 12.6 }", 0, 13, -1, 0, 0, 0},      // a NaN turn reads as 0
      {"{ anim = 1, time = 2.5 }", 10, 30, 0, 0.5f, 0, 0},      // wrapped into 1 s
      {"{ anim = 1, time = -3 }", 10, 30, 0, 0, 0, 0},
      {"{ anim = 0, time = 2.5 }", 10, 30, -1, 2.5f, 0, 0},      // none: the time as given
      {"{ anim = 'wave', time = 7.01 }", 10, 30, 1, 7, 0, 0},   // length 0: no wrapping
      {"{ anim = 'walk', time = 2.5 }", 10, 30, 2, 0.5f, 0, 0}, // the later "walk", 2 s long
      {"{ anim = true }", 10, 30, -1, 0, 0, 0},
      {"{ time = 0.049 }", 10, 30, -1, 1.0f / 30, 0, 0},         // down to thirtieths
      {"{ w = 40.9, h = 20 }", 10, 30, -1, 0, 40, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opts);
    const ScriptEngine::Host::ModelPose p = m.Pose(c.opts);
    EXPECT_EQ(p.name, "robot.glb");
    EXPECT_EQ(p.source, "level.png");
    EXPECT_FLOAT_EQ(p.yaw, c.yaw);
    EXPECT_FLOAT_EQ(p.pitch, c.pitch);
    EXPECT_EQ(p.anim, c.anim);
    EXPECT_NEAR(p.time, c.time, 1e-6);
    EXPECT_EQ(p.w, c.w);
    EXPECT_EQ(p.h, c.h);
  }
}

TEST(ModelHelpers, PosesAreDrawnOnceAndKeptPerOwner) {
  ModelEngine m;
  auto r = m.Run(
      "local robot = qrl.model('robot')\n"
      "local a, w, h = qrl.model_image(robot, { time = 0.40 })\n"
      "local b = qrl.model_image(robot, { time = 0.41 })\n"
      "local c = qrl.model_image(robot, { time = 0.45 })\n"
      "print(a == b, a ~= c, w, h)\n");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(m.out, "true\ttrue\t24\t32\n");
  // 0.40 and 0.41 both fall to 12/30 and share a draw; 0.45 falls to 13/30 and takes the second.
  EXPECT_EQ(m.drawn.size(), 2u);
  EXPECT_EQ(m.engine->Screen().PoseCount(), 2u);
  EXPECT_EQ(PoseKey("script:game", m.drawn[0]), "script:game|level.png|robot.glb|10|30|-1|0.4000|0x0");

  // Another owner draws its own; stopping an owner forgets its poses.
  m.drawn.clear();
  r = m.engine->Run("qrl.model_image(qrl.model('robot'), { time = 0.40 })", "other", 20);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(m.drawn.size(), 1u);
  // The same pose under another owner has another key: two of "game" and one of "other". Stopping
  // "game" then leaves one.
  EXPECT_EQ(m.engine->Screen().PoseCount(), 3u);
  m.engine->StopOwner("script:game");
  EXPECT_EQ(m.engine->Screen().PoseCount(), 1u);

  // After 4,096 poses the list starts again; the images stay with their owner.
  r = m.Run(
      "local robot = qrl.model('robot')\n"
      "local first = qrl.model_image(robot, { yaw = 0, pitch = 0 })\n"
      "for i = 1, 4096 do qrl.model_image(robot, { yaw = i % 360, pitch = i // 360 }) end\n"
      "print(qrl.model_image(robot, { yaw = 0, pitch = 0 }) ~= first)\n");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(m.out, "true\n");
  EXPECT_LE(m.engine->Screen().PoseCount(), GameScreen::kMaxPoses);
  // The first pose and the loop's 4,096 make 4,097 images: emptying the pose list must not drop an
  // image whose number a script may still hold.
  EXPECT_GE(m.engine->Screen().Images().size(), 4097u);
}

// A pose's image drawn over by something else is drawn again when asked for.
TEST(ModelHelpers, APoseImageDrawnOverIsForgotten) {
  GameScreen screen;
  GameImage image;
  image.width = image.height = 1;
  image.pixels.assign(4, 9);
  const int a = screen.AddImage(image), b = screen.AddImage(image);
  screen.RememberPose("a", a);
  screen.RememberPose("b", b);
  ASSERT_TRUE(screen.ReplaceImage(a, 1, 1, std::vector<uint8_t>(4, 0)));
  EXPECT_EQ(screen.FindPose("a"), 0);
  EXPECT_EQ(screen.FindPose("b"), b);
  ASSERT_TRUE(screen.ReplaceView(b, 1, 1, nullptr));
  EXPECT_EQ(screen.FindPose("b"), 0);
}

TEST(ModelHelpers, ShowModelPlacesTheImageOverTheMap) {
  ModelEngine m;
  auto r = m.Run(
      "local robot = qrl.model('robot')\n"
      "print(qrl.show_model(robot, 100.5, 50, { w = 25, h = 10 }))\n"
      "qrl.show_model(robot, 100.5, 50, { w = 25, h = 10, feet = true })\n");
  ASSERT_TRUE(r.ok) << r.message;
  const auto& items = m.engine->Screen().Overlay();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(m.out, std::to_string(items[0].image) + "\n");
  // Both calls ask for the same pose, since `feet` moves the item and isn't part of the key.
  EXPECT_EQ(items[0].image, items[1].image);
  EXPECT_EQ(items[0].kind, 0);
  EXPECT_EQ(items[0].x, 88);  // floor(100.5 - 12.5)
  EXPECT_EQ(items[0].y, 45);
  EXPECT_EQ(items[1].y, 40);  // the feet at y
  EXPECT_EQ(items[0].width, 25);
  EXPECT_EQ(items[0].height, 10);
  EXPECT_EQ(items[0].colour, 0xFFFFFFFFu);
}

TEST(ModelHelpers, FailuresSayWhat) {
  ModelEngine m;
  // In order: a name the host doesn't know, a table without a name, an animation that isn't in
  // `anims`, and a missing y, which is argument 3 as the model counts as 1. Messages are searched
  // for, not compared whole, as a script position may stand before them.
  const std::pair<const char*, const char*> cases[] = {
      {"qrl.model('tree')",
       "qrl.model: there's no 3D model called \"tree\" in the open pictures (there are: robot.glb)."},
      {"qrl.model_image({})", "that isn't a model from qrl.model."},
      {"qrl.model_image(qrl.model('robot'), { anim = 'run' })", "the model has no animation called \"run\"."},
      {"qrl.show_model(qrl.model('robot'), 1)", "bad argument #3"},
  };
  for (const auto& [code, message] : cases) {
    SCOPED_TRACE(code);
    const auto r = m.Run(code);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find(message), std::string::npos) << r.message;
  }
  m.drawFails = true;
  auto r = m.Run("qrl.model_image(qrl.model('robot'), { yaw = 77 })");
  EXPECT_NE(r.message.find(":1: \"robot.glb\" couldn't be drawn."), std::string::npos) << r.message;
  // Neither the failed draw nor the cases above may leave an image behind.
  EXPECT_TRUE(m.engine->Screen().Images().empty());

  // Without the host's model callbacks.
  cmd::Registry none;
  ScriptEngine::Host bare;
  bare.registry = &none;
  ScriptEngine plain(bare);
  r = plain.Run("qrl.model('robot')", "bare", 5);
  EXPECT_NE(r.message.find("qrl.model: 3D models can't be read here."), std::string::npos) << r.message;
  // A hand-made table with a name gets past the name check, which comes first, and so reaches the
  // check for the host's callback.
  r = plain.Run("qrl.model_image({ name = 'robot.glb' })", "bare", 5);
  EXPECT_NE(r.message.find("3D models can't be drawn here."), std::string::npos) << r.message;
}

}  // namespace
}  // namespace qrl
