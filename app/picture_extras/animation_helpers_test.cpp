// The animation helpers on a headless App: painting along a path one stamp a
// frame, the animated move, and the pictures the camera move and the
// storyboard sheet open as new canvases.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "app/app.h"
#include "app/picture_extras/picture_extras_module.h"
#include "app/tests/headless_app.h"
#include "document/project_file.h"
#include "paint/animation_helpers.h"
#include "document/tests/test_pictures.h"
#include "app/picture_extras/animation_windows.h"
#include "base/tests/wait_until.h"
#include "app/strokes/strokes_module.h"

namespace qrl {
namespace {

// A headless App with one open picture of the given size and frame count. The palette puts red at
// index 1, green at 2 and blue at 3, with index 0 as the blank that the tests compare against.
struct AnimApp : testing::HeadlessApp {
  // With the commands: the animated move is its command, whose undo step the
  // registry makes.
  AnimApp(int w, int h, int frames, bool trueColour) : HeadlessApp(testing::NoSettingsNoCanvas()) {
    auto d = testing::PalettePicture(w, h, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, 1, 0);
    if (trueColour) {
      // The true colour plane is given one zero for each pixel before the other frames are added,
      // so the picture starts out blank in this mode too.
      d->colourMode = ColourMode::TrueColour;
      d->layers[0].rgba.assign(d->PixelCount(), 0u);
    }
    // Starts at 1 because the picture already has its first frame.
    for (int i = 1; i < frames; ++i) d->AddFrame(i, true);
    Open(std::move(d));
  }
};

// What frame f's layer 0 should hold: the cel's shape painted at the
// rounded point by its handle, straight from the brush's pixels.
template <typename T>
std::vector<T> Expected(const Brush& cel, double px, double py, int w, int h, T ink) {
  // Zero stands for an unpainted pixel in both modes: palette index 0, or a 24-bit plane's empty
  // value.
  std::vector<T> out(size_t(w) * h, T(0));
  int32_t hx = 0, hy = 0;
  cel.HandlePixel(hx, hy);
  for (int r = 0; r < cel.height; ++r)
    for (int c = 0; c < cel.width; ++c) {
      // A negative brush pixel is a hole in the shape and leaves the picture as it was.
      if (cel.pixels[size_t(r) * cel.width + c] < 0) continue;
      // The point is rounded first and the handle taken off after: with px 5.4 and hx 1, the
      // brush's column 0 lands on x 4.
      const long x = std::lround(px) - hx + c, y = std::lround(py) - hy + r;
      // The part of a stamp past the picture's edge is dropped, not wrapped on to the next row.
      if (x >= 0 && y >= 0 && x < w && y < h) out[size_t(y) * w + x] = ink;
    }
  return out;
}

// Six stamps from the first frame of a three-frame picture, so three frames have to be added on
// the way. It runs once for palette and once for true colour, as the stamps are written to
// different planes.
TEST(AnimPaint, SixPointsIntoFramesOneToSixAreOneStepWithTheBrushesPixels) {
  for (bool trueColour : {false, true}) {
    SCOPED_TRACE(trueColour ? "true colour" : "palette");
    AnimApp t(24, 16, 3, trueColour);
    App& app = t.app;
    const std::vector<Brush> cels = {Brush::BuiltIn(0, 3), Brush::BuiltIn(1, 5), Brush::BuiltIn(0, 1)};
    app.pictureExtras->animation.animBrush.cels = cels;
    app.pictureExtras->animation.animBrush.index = 1;
    app.pictureExtras->animation.animBrush.stampNextFrame = true;
    app.strokes->tools.paint.brush = cels[1];
    // Marks the cels as belonging to the brush in hand; with any other number AnimPaintAlong would
    // return false.
    app.pictureExtras->animation.animBrush.generation = app.strokes->tools.brushVersion;
    app.strokes->tools.leftColour = 2;
    app.strokes->tools.leftRgba = PackRgba(10, 20, 30, 255);
    // The points include fractions to test the rounding: 8.5 goes to 9 and 22.5 to 23, which puts
    // the last stamp on the corner pixel of a 24 x 16 picture.
    const std::vector<PathPoint> path = {{2, 2}, {5.4, 3}, {9.6, 5}, {13, 8.5}, {17, 11}, {22.5, 15}};
    const size_t stepsBefore = t.session->undo.UndoList().size();
    ASSERT_TRUE(app.pictureExtras->AnimPaintAlong(*t.session, 0, path));
    EXPECT_EQ(t.session->undo.UndoList().size(), stepsBefore + 1);
    EXPECT_EQ(t.session->undo.UndoList().back().label, "Anim paint");
    EXPECT_EQ(app.shell.status.text, "Anim paint: 6 stamps into frames 1 to 6.");
    Document& d = t.doc();
    ASSERT_EQ(d.FrameCount(), 6);
    // The stamps go into the following frames but the canvas stays on the frame it started from.
    EXPECT_EQ(d.currentFrame, 0);
    for (int f = 0; f < 6; ++f) {
      SCOPED_TRACE(f);
      // The index began at 1, so frames 0 to 5 take cels 1, 2, 0, 1, 2, 0.
      const Brush& cel = cels[(f + 1) % 3];
      if (trueColour) {
        EXPECT_EQ(d.FlattenFrameRgba(f, ~0u), Expected<uint32_t>(cel, path[f].x, path[f].y, 24, 16, app.strokes->tools.leftRgba));
      } else {
        EXPECT_EQ(d.FlattenFrame(f, ~0u), Expected<uint8_t>(cel, path[f].x, path[f].y, 24, 16, 2));
      }
    }
    // The brush moved on six cels: 1 + 6 = 7, cel 1 again.
    EXPECT_EQ(app.pictureExtras->animation.animBrush.index, 1u);
    // The painting changed the brush itself, and its cels must still be in force for the next
    // path.
    EXPECT_EQ(app.pictureExtras->animation.animBrush.generation, app.strokes->tools.brushVersion);
    // One undo takes away the added frames and every stamp.
    ASSERT_TRUE(t.session->undo.Undo());
    // The three frames that were there before have to come back blank as well, since the first
    // three stamps went into them.
    EXPECT_EQ(d.FrameCount(), 3);
    for (int f = 0; f < 3; ++f) {
      if (trueColour) {
        EXPECT_EQ(d.FlattenFrameRgba(f, ~0u), std::vector<uint32_t>(24 * 16, 0));
      } else {
        EXPECT_EQ(d.FlattenFrame(f, ~0u), std::vector<uint8_t>(24 * 16, 0));
      }
    }
  }
}

// Goes through the reasons to refuse one at a time: cels that are out of date, then a locked
// layer. Between them it checks how AdvanceAnimBrush drops old cels and wraps round.
TEST(AnimPaint, RefusesWithoutAnAnimatedBrushInForce) {
  AnimApp t(8, 8, 1, false);
  App& app = t.app;
  app.pictureExtras->animation.animBrush.cels = {Brush::BuiltIn(0, 1), Brush::BuiltIn(0, 2)};
  app.pictureExtras->animation.animBrush.generation = app.strokes->tools.brushVersion - 1;  // the brush changed since
  // Painting only refuses here; the old cels are dropped by the AdvanceAnimBrush call after it.
  EXPECT_FALSE(app.pictureExtras->AnimPaintAlong(*t.session, 0, {{1, 1}}));
  app.pictureExtras->AdvanceAnimBrush();
  EXPECT_TRUE(app.pictureExtras->animation.animBrush.cels.empty());
  app.pictureExtras->animation.animBrush.cels = {Brush::BuiltIn(0, 1), Brush::BuiltIn(0, 2), Brush::BuiltIn(0, 3), Brush::BuiltIn(0, 4)};
  app.pictureExtras->animation.animBrush.generation = app.strokes->tools.brushVersion;
  // The last of four cels, so one step wraps to cel 0, whose width of 1 shows that the brush in
  // hand was swapped too.
  app.pictureExtras->animation.animBrush.index = 3;
  app.pictureExtras->AdvanceAnimBrush();
  EXPECT_EQ(app.pictureExtras->animation.animBrush.index, 0u);
  EXPECT_EQ(app.strokes->tools.paint.brush.width, 1);
  EXPECT_EQ(app.pictureExtras->animation.animBrush.generation, app.strokes->tools.brushVersion);
  // The cels are in force again at this point, so the lock is the only thing left to refuse for.
  t.doc().layers[0].locked = true;
  EXPECT_FALSE(app.pictureExtras->AnimPaintAlong(*t.session, 0, {{1, 1}}));
  EXPECT_TRUE(t.session->undo.UndoList().empty());
}

// Clicks with the freehand tool, where each stamp is followed by a step of both the cel and the
// current frame.
TEST(AnimPaint, EachClickStampsTheNextCelAndMovesToTheNextFrame) {
  AnimApp t(16, 8, 5, false);
  App& app = t.app;
  AnimBrush& a = app.pictureExtras->animation.animBrush;
  a.cels = {Brush::BuiltIn(0, 1), Brush::BuiltIn(0, 2), Brush::BuiltIn(0, 3), Brush::BuiltIn(0, 4)};
  a.clickNextFrame = true;
  app.strokes->tools.paint.brush = a.cels[0];
  a.generation = app.strokes->tools.brushVersion;
  app.strokes->tools.tool = Tool::Freehand;
  app.strokes->tools.leftColour = 1;
  // The same spot is clicked each time, so what differs between the frames is the cel alone.
  for (int click = 0; click < 3; ++click) {
    app.strokes->BeginStroke(app.workspace.activeView, 8, 4, false);
    app.strokes->EndStroke();
  }
  Document& d = t.doc();
  // Three clicks from frame 0 leave the canvas on index 3, the fourth frame, which is still
  // unpainted.
  EXPECT_EQ(d.currentFrame, 3);
  EXPECT_EQ(a.index, 3u);
  // Frame k holds cel k's square (side k + 1) and frames 4 and 5 nothing.
  for (int f = 0; f < 5; ++f) {
    SCOPED_TRACE(f);
    const std::vector<uint8_t> shown = d.FlattenFrame(f, ~0u);
    // Counts the pixels of the left colour, index 1: 1, 4 and 9 in the first three frames and none
    // in the last two.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 1), f < 3 ? (f + 1) * (f + 1) : 0);
  }
  // A click on the last frame goes round to the first.
  d.SetCurrentFrame(4);
  app.strokes->BeginStroke(app.workspace.activeView, 8, 4, false);
  app.strokes->EndStroke();
  // Going round adds no frame: index 4 of five frames is followed by index 0.
  EXPECT_EQ(d.currentFrame, 0);
}

// Draws with the line tool itself, so this covers the path from the stroke to AnimPaintAlong, not
// just the painting.
TEST(AnimPaint, ALineAlongAPathPutsAStampEverySpacingPixelsIntoFollowingFrames) {
  AnimApp t(16, 8, 1, false);
  App& app = t.app;
  AnimBrush& a = app.pictureExtras->animation.animBrush;
  a.cels = {Brush::BuiltIn(0, 1), Brush::BuiltIn(0, 2)};
  // The first flag spreads stamps along the line and the second gives each one its own frame; with
  // the second off they'd all land in the current frame.
  a.alongPath = a.stampNextFrame = true;
  a.spacing = 4;
  app.strokes->tools.paint.brush = a.cels[0];
  a.generation = app.strokes->tools.brushVersion;
  app.strokes->tools.tool = Tool::Line;  // Line
  app.strokes->tools.leftColour = 1;
  app.strokes->BeginStroke(app.workspace.activeView, 2, 2, false);
  // The line is 12 pixels long, so a spacing of 4 gives 12 / 4 + 1 = 4 stamps, and the one-frame
  // picture has to grow by three.
  app.strokes->UpdateStroke(14, 2);
  app.strokes->EndStroke();
  Document& d = t.doc();
  ASSERT_EQ(d.FrameCount(), 4);  // stamps at x 2, 6, 10 and 14
  EXPECT_EQ(d.currentFrame, 0);
  EXPECT_EQ(app.shell.status.text, "Anim paint: 4 stamps into frames 1 to 4.");
  for (int f = 0; f < 4; ++f) {
    SCOPED_TRACE(f);
    const std::vector<uint8_t> shown = d.FlattenFrame(f, ~0u);
    // Two cels alternate over the four frames, and the centre moves by the spacing: frame 3 has
    // cel 1 at x 2 + 4 * 3 = 14.
    EXPECT_EQ(shown, Expected<uint8_t>(a.cels[f % 2], 2 + 4 * f, 2, 16, 8, 1));
  }
}

// Runs the move as its command, in a true colour picture, and reads the frames back flattened, so
// a stamp written only to the palette plane would fail here.
TEST(AnimatedMove, StampsTheTrueColourPlaneThatIsShownAndUndoesInOneStep) {
  AnimApp t(16, 8, 1, true);
  App& app = t.app;
  // A 2 x 1 brush of its own 24-bit colours.
  Brush brush = Brush::FromPixels(2, 1, {0x0000FF, 0x00FF00});
  // Without ownColours the move refuses, as it carries only a brush picked up from the picture.
  brush.ownColours = brush.trueColour = true;
  app.strokes->tools.paint.brush = brush;
  AnimatedMove& m = app.pictureExtras->animation.move;
  m.frames = 3;
  m.startX = 2;
  m.startY = 1.5;
  // Ten pixels over three frames put the centres at x 2, 7 and 12, so the last frame reaches the
  // full distance.
  m.moveX = 10;
  app.commands.registry.RunLine("anim.move");
  Document& d = t.doc();
  ASSERT_EQ(d.FrameCount(), 3);
  EXPECT_EQ(t.session->undo.UndoList().back().label, "Animated move");
  EXPECT_EQ(app.shell.status.text, "Moved the brush across 3 frames. Undo puts it all back.");
  for (int f = 0; f < 3; ++f) {
    SCOPED_TRACE(f);
    const std::vector<uint32_t> shown = d.FlattenFrameRgba(f, ~0u);
    const int x = 1 + 5 * f;  // centre 2 + 5f, the 2-wide brush starts a pixel left
    // The brush's colours were given without alpha and must come out fully opaque, which is the FF
    // in front.
    EXPECT_EQ(shown[size_t(1) * 16 + x], 0xFF0000FFu);
    EXPECT_EQ(shown[size_t(1) * 16 + x + 1], 0xFF00FF00u);
    // Only the brush's two pixels differ from blank, so nothing of one frame's stamp is carried
    // into another.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 0u), 16 * 8 - 2);
  }
  ASSERT_TRUE(t.session->undo.Undo());
  EXPECT_EQ(d.FrameCount(), 1);
  EXPECT_EQ(d.FlattenFrameRgba(0, ~0u), std::vector<uint32_t>(16 * 8, 0));
}

// Covers the three ways a camera move can end (made at once, made by a job, refused) and then the
// storyboard sheet. Each new canvas becomes the active one, so the source gets a new view before
// the next step.
TEST(AnimationCanvases, CameraMoveAndStoryboardOpenAsNewNamedCanvases) {
  AnimApp t(320, 200, 6, false);
  App& app = t.app;
  t.session->name = "Untitled 1";
  SetUpCameraMove(app.pictureExtras->animation.camera, 320, 200);
  Session* camera = app.pictureExtras->MakeCameraMoveCanvas();
  ASSERT_TRUE(camera);
  EXPECT_EQ(camera->name, "Untitled 1 camera");
  EXPECT_EQ(camera->document->FrameCount(), 16);
  EXPECT_EQ(camera->Head().width, 160);
  EXPECT_EQ(app.ActiveSession(), camera);
  EXPECT_EQ(app.shell.status.text, "Made a 16-frame camera move. It's a new, unsaved animation.");
  // The source picture is only read, so it gets no undo step.
  EXPECT_TRUE(t.session->undo.UndoList().empty());

  // A long camera move is made in the "Working" window; the canvas opens when
  // the job is done, and the source is untouched meanwhile.
  app.NewView(t.session);
  // 999 frames of 200 x 100 are 19,980,000 pixels, enough to send the move to a job.
  app.pictureExtras->animation.camera.frames = 999;
  app.pictureExtras->animation.camera.frameWidth = 200;
  app.pictureExtras->animation.camera.frameHeight = 100;
  const size_t canvases = app.workspace.sessions.size();
  // Null both here and for a refusal; the job checked on the next line is what tells them apart.
  EXPECT_EQ(app.pictureExtras->MakeCameraMoveCanvas(), nullptr);
  EXPECT_TRUE(app.lifeCycle->jobs.job);
  EXPECT_EQ(app.workspace.sessions.size(), canvases);
  // Polls until the job is finished and its result opened, so the canvas count is only looked at
  // after that.
  testing::WaitUntil([&] { return app.lifeCycle->jobs.FinishJob(app); }, std::chrono::milliseconds(50));
  ASSERT_EQ(app.workspace.sessions.size(), canvases + 1);
  EXPECT_EQ(app.ActiveSession()->document->FrameCount(), 999);
  EXPECT_EQ(app.shell.status.text, "Made a 999-frame camera move. It's a new, unsaved animation.");
  // Past the limit nothing is made and the status line says why.
  app.NewView(t.session);
  // 999 frames of 4096 x 4096 are over 16 thousand million pixels, which is refused before any job
  // starts.
  app.pictureExtras->animation.camera.frameWidth = app.pictureExtras->animation.camera.frameHeight = 4096;
  EXPECT_EQ(app.pictureExtras->MakeCameraMoveCanvas(), nullptr);
  EXPECT_FALSE(app.lifeCycle->jobs.job);
  EXPECT_EQ(app.workspace.sessions.size(), canvases + 1);
  // A result of 0 from rfind means the status begins with this text; the rest of the sentence
  // isn't compared.
  EXPECT_EQ(app.shell.status.text.rfind("A camera move of 999 frames of 4096 x 4096 would take ", 0), 0u);

  app.NewView(t.session);
  app.pictureExtras->animation.storyboard.scale = 1;
  Session* sheet = app.pictureExtras->MakeStoryboardCanvas();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->name, "Untitled 1 storyboard");
  EXPECT_EQ(app.shell.status.text,
            "Made the storyboard sheet (1300 x 432). Save it, or File > Export PNG to print or share it.");
}

}  // namespace
}  // namespace qrl

namespace qrl {
namespace {

// Stamps along a curve with stampNextFrame left off, so they all go into the one frame as a single
// stroke.
TEST(AnimPaint, ACurveDrawnWithStampsAlongItIsOneAnimPaintStroke) {
  AnimApp t(32, 24, 1, false);
  App& app = t.app;
  const std::vector<Brush> cels = {Brush::BuiltIn(0, 1), Brush::BuiltIn(0, 3)};
  app.pictureExtras->animation.animBrush.cels = cels;
  app.pictureExtras->animation.animBrush.alongPath = true;
  app.strokes->tools.paint.brush = cels[0];
  app.pictureExtras->animation.animBrush.generation = app.strokes->tools.brushVersion;
  app.strokes->tools.leftColour = 2;
  app.pictureExtras->animation.animBrush.spacing = 1;  // a stamp every pixel along the curve
  app.strokes->tools.tool = Tool::Curve;  // Curve
  View* view = app.workspace.activeView;
  app.strokes->BeginStroke(view, 2, 20, false);
  app.strokes->UpdateStroke(28, 20);
  app.strokes->EndStroke();
  // The stroke before this only set the two ends; the curve is painted once this gives it a bend.
  app.strokes->FinishCurve(Point{15, 2});
  ASSERT_FALSE(t.session->undo.UndoList().empty());
  EXPECT_EQ(t.session->undo.UndoList().back().label, "Anim paint");
  // Both cels were stamped: the 3 x 3 one paints beside the curve's line.
  const std::vector<uint8_t>& px = t.doc().layers[0].pixels;
  // A curve one pixel thick between columns 2 and 28 would cover nearer 30 pixels, so more than 40
  // shows that the larger cel was stamped too.
  EXPECT_GT(std::count(px.begin(), px.end(), uint8_t(2)), 40);
}

}  // namespace
}  // namespace qrl

namespace qrl {
namespace {

// Stamps a frame along a line, then along a curve through the same two ends,
// each from frame 1 of a one-frame picture: the frames each made.
struct StampCounts {
  // Frame counts serve as stamp counts, because each stamp takes a frame and the picture starts
  // with just one.
  int32_t line = 0, curve = 0;
};
// Each tool gets an App of its own, so the frames made by the line can't be counted again for the
// curve.
StampCounts CountStamps(Point from, Point to, Point bend, int32_t spacing) {
  StampCounts counts;
  for (bool curve : {false, true}) {
    AnimApp t(64, 48, 1, false);
    App& app = t.app;
    AnimBrush& a = app.pictureExtras->animation.animBrush;
    a.cels = {Brush::BuiltIn(0, 1), Brush::BuiltIn(0, 2)};
    a.alongPath = a.stampNextFrame = true;
    a.spacing = spacing;
    app.strokes->tools.paint.brush = a.cels[0];
    a.generation = app.strokes->tools.brushVersion;
    app.strokes->tools.tool = curve ? Tool::Curve : Tool::Line;
    app.strokes->BeginStroke(app.workspace.activeView, from.x, from.y, false);
    app.strokes->UpdateStroke(to.x, to.y);
    app.strokes->EndStroke();
    // The curve tool takes its bend from a second press, after the stroke that set the ends.
    if (curve) app.strokes->BeginStroke(app.workspace.activeView, bend.x, bend.y, false);
    (curve ? counts.curve : counts.line) = t.doc().FrameCount();
  }
  return counts;
}

// The spacing has to be measured along the curve's length, not in steps of its parameter. Bends
// lying on the straight line must give the same count as the line tool; real bends are compared
// with a length worked out here.
TEST(AnimPaint, ACurvePutsAStampEverySpacingPixelsAsALineDoes) {
  struct Case {
    Point from, to, bend;
    int32_t spacing;
    // Zero means the length isn't given and is summed in the loop below.
    double curveLength;  // of the bent curve, pixels
  } cases[] = {
      {{2, 20}, {42, 20}, {22, 20}, 8, 40},    // bent nowhere: the line itself
      {{2, 20}, {42, 20}, {2, 20}, 8, 40},     // bend on the start
      {{2, 40}, {60, 40}, {31, 4}, 8, 0},      // bent: its length below
      {{2, 40}, {60, 40}, {31, 4}, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "bend " << c.bend.x << "," << c.bend.y << " spacing " << c.spacing);
    const StampCounts counts = CountStamps(c.from, c.to, c.bend, c.spacing);
    double length = c.curveLength;
    if (length == 0) {  // the bent curve's length, summed over fine steps
      double x = c.from.x, y = c.from.y;
      for (int i = 1; i <= 10000; ++i) {
        const double t = i / 10000.0, u = 1 - t;
        // A quadratic curve with the bend as its control point, so it's pulled towards the bend
        // without reaching it: with ends at y 40 and bend at y 4, the middle is at 10 + 2 + 10 =
        // 22.
        const double nx = u * u * c.from.x + 2 * t * u * c.bend.x + t * t * c.to.x;
        const double ny = u * u * c.from.y + 2 * t * u * c.bend.y + t * t * c.to.y;
        length += std::hypot(nx - x, ny - y);
        x = nx;
        y = ny;
      }
    } else {
      // For the straight cases both tools cover 40 pixels at spacing 8, which makes 40 / 8 + 1 = 6
      // stamps.
      EXPECT_EQ(counts.curve, counts.line);
    }
    // A stamp at the start and one every spacing pixels after it.
    EXPECT_NEAR(counts.curve, 1 + length / c.spacing, 1.0);
  }
}

// Stamps a frame and the animated move near the frame limit: refused whole,
// with a sentence and the picture as it was, or done when they just fit.
TEST(AnimationFrameLimit, HelpersRefuseWhatWouldPassTheLastFrameAndChangeNothing) {
  AnimApp t(8, 8, 1, false);
  App& app = t.app;
  Document& d = t.doc();
  while (d.FrameCount() < Document::kMaxFrames - 6) ASSERT_GE(d.AddFrame(d.FrameCount(), true), 0);
  // With 4090 frames the last index is 4089: seven more steps from there end at exactly 4096, and
  // eight would need frame 4097.
  const int32_t last = d.FrameCount() - 1;  // frame 4090
  struct Case {
    const char* what;
    int32_t start;  // the current frame, from 0
    int32_t frames;
    bool fits;
  } cases[] = {
      {"anim paint", last, 7, true},  // frames 4090 to 4096: just fits
      {"anim paint", last, 8, false},
      {"animated move", last, 7, true},
      {"animated move", last, 8, false},
      {"animated move", 0, 8, true},
  };
  // The cases share one picture, so each that fits is undone at the end and the next starts from
  // 4090 frames again.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.what << " of " << c.frames << " from frame " << c.start + 1);
    d.SetCurrentFrame(c.start);
    const int32_t start = d.currentFrame;
    std::vector<uint8_t> before, after;
    std::string error;
    // The whole project is written out before and after, so a stray frame shows up as well as a
    // changed pixel.
    ASSERT_TRUE(WriteProject(d, before, error));
    const size_t steps = t.session->undo.UndoList().size();
    // Emptied so that a sentence left by an earlier case can't pass for this one's.
    app.shell.status.text.clear();
    if (std::string(c.what) == "anim paint") {
      AnimBrush& a = app.pictureExtras->animation.animBrush;
      a.cels = {Brush::BuiltIn(0, 1), Brush::BuiltIn(0, 2)};
      a.alongPath = a.stampNextFrame = true;
      a.spacing = 1;
      app.strokes->tools.paint.brush = a.cels[0];
      a.generation = app.strokes->tools.brushVersion;
      app.strokes->tools.tool = Tool::Line;  // a line of c.frames stamps
      app.strokes->BeginStroke(app.workspace.activeView, 1, 3, false);
      // From x 1 to x c.frames at spacing 1 makes c.frames stamps. With eight the last is at x 8,
      // just off the 8-pixel picture, and it still counts as a stamp needing a frame.
      app.strokes->UpdateStroke(c.frames, 3);
      app.strokes->EndStroke();
    } else {
      Brush brush = Brush::FromPixels(1, 1, {2});
      // Lets the move past its check for a picked-up brush, so the frame limit is what decides.
      brush.ownColours = true;
      app.strokes->tools.paint.brush = brush;
      app.pictureExtras->animation.move.frames = c.frames;
      app.pictureExtras->animation.move.startX = app.pictureExtras->animation.move.startY = 3;
      app.commands.registry.RunLine("anim.move");
    }
    ASSERT_TRUE(WriteProject(d, after, error));
    if (c.fits) {
      EXPECT_EQ(t.session->undo.UndoList().size(), steps + 1);
      // At least, not exactly: the move from frame 0 needs eight frames that already exist and
      // adds none.
      EXPECT_GE(d.FrameCount(), start + c.frames);
      EXPECT_NE(before, after);
      ASSERT_TRUE(t.session->undo.Undo());
      continue;
    }
    EXPECT_EQ(app.shell.status.text, "That needs frames " + std::to_string(start + 1) + " to " +
                                  std::to_string(start + c.frames) +
                                  ", and a picture can have up to 4096 frames. Start from an earlier frame, or make "
                                  "it shorter.");
    // The text above pins the wording; this one ties it to the function that both helpers take it
    // from.
    EXPECT_EQ(app.shell.status.text, FramesPastLimitMessage(start, c.frames));
    EXPECT_EQ(t.session->undo.UndoList().size(), steps);
    EXPECT_EQ(d.currentFrame, start);
    EXPECT_TRUE(before == after) << "the picture changed";
    // The line's stroke was refused after it had begun, and it mustn't leave the undo list waiting
    // for it to end.
    EXPECT_FALSE(t.session->undo.StrokeOpen());
  }
}

}  // namespace
}  // namespace qrl
