// The machine dialogs without a window: the Resize proposals and size fields,
// the HAM verdicts, the clash fix's counts and its one undo step, the Convert
// window's result canvas and Keep, and the outline extraction's undo step.
#include "app/machines/machine_dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "app/app.h"
#include "app/machines/machine_module.h"
#include "app/picture/picture_module.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"
#include "machines/builtin_systems.h"
#include "app/strokes/strokes_module.h"

namespace qrl {
namespace {

struct DialogsFixture {
  App app;
  Session* session = nullptr;
  std::vector<std::string> statuses;
  explicit DialogsFixture(std::unique_ptr<Document> document,
                          const App::HeadlessOptions& options = App::HeadlessOptions::Bare()) {
    app.InitHeadless(options);
    session = app.AddSession(std::move(document));
    app.NewView(session);
  }
  ~DialogsFixture() { app.Shutdown(); }
  Document& doc() { return *session->document; }
};

// A Spectrum picture of 16 x 8 (two cells): white with a few blue pixels and
// one bright red pixel that clashes in the second cell.
std::unique_ptr<Document> ClashingPicture() {
  auto d = testing::CellPicture(16, 8);
  for (int32_t x = 0; x < 8; ++x) d->layers[0].pixels[size_t(x)] = 1;
  d->layers[0].pixels[9] = 10;
  d->layers[0].pixels[10] = 1;
  return d;
}

TEST(ResizeDialog, ProposalsFieldsAndTargets) {
  struct Case {
    const char* name;
    int32_t w, h, lastKind;
    bool trueColour;
    int32_t kind, width, height;
  } cases[] = {
      {"small palette picture doubles with the last kind", 320, 200, 2, false, 2, 640, 400},
      {"at the limit still doubles", 400, 300, 1, false, 1, 800, 600},
      {"a big picture shrinks to a quarter", 1600, 1200, 1, false, 4, 400, 300},
      {"one pixel too wide shrinks", 401, 300, 0, false, 4, 100, 75},
      {"tiny and wide: each side at least 1", 3000, 2, 1, false, 4, 750, 1},
      {"true colour drops an enlarger", 320, 200, 3, true, 4, 640, 400},
      {"true colour keeps nearest", 320, 200, 0, true, 0, 640, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResizeDialog r;
    r.kind = c.lastKind;
    r.previewKey = 7;
    r.Propose(c.w, c.h, c.trueColour);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.width, c.width);
    EXPECT_EQ(r.height, c.height);
    EXPECT_EQ(r.previewKey, 0u);
  }

  ResizeDialog r;
  r.Propose(320, 200, false);
  r.kind = 0;
  r.Typed(320, 200, 100, r.height);
  EXPECT_EQ(r.height, 63) << "62.5 rounds away from zero";
  r.Typed(320, 200, r.width, 50);
  EXPECT_EQ(r.width, 80);
  r.Typed(320, 200, 5000, r.height);
  EXPECT_EQ(r.width, 4096);
  EXPECT_EQ(r.height, 3125) << "the other side follows before each is clamped";
  r.keepShape = false;
  r.Typed(320, 200, 0, 5000);
  EXPECT_EQ(r.width, 1);
  EXPECT_EQ(r.height, 4096);
  r.Percent(320, 200, 33);
  EXPECT_EQ(r.width, 105);
  EXPECT_EQ(r.height, 66);
  r.Percent(3, 3, 10);
  EXPECT_EQ(r.width, 1);

  int32_t tw = 0, th = 0;
  r.kind = 2;
  r.Target(1500, 100, tw, th);
  EXPECT_EQ(tw, 4500);
  EXPECT_EQ(th, 300);
  r.kind = 4;
  r.width = 9;
  r.height = 8;
  r.Target(1500, 100, tw, th);
  EXPECT_EQ(tw, 9);
  EXPECT_EQ(th, 8);
}

TEST(ResizeDialog, EnlargerPastTheLimitIsRefusedAndChangesNothing) {
  DialogsFixture f(testing::PalettePicture(1500, 100, {{0, 0, 0}, {255, 255, 255}}), testing::NoSettingsNoCanvas());
  std::string warning;
  f.app.shell.hooks.showMessage = [&](App::MessageKind, const std::string& caption, const std::string& text) {
    warning = caption + ": " + text;
  };
  const Document before = f.doc();
  ResizeDialog r;
  r.kind = 2;
  int32_t tw = 0, th = 0;
  r.Target(f.doc().width, f.doc().height, tw, th);
  EXPECT_FALSE(RunResize(*f.app.machines, r, tw, th));
  EXPECT_NE(warning.find("Couldn't resize: "), std::string::npos);
  EXPECT_NE(warning.find("4500"), std::string::npos);
  EXPECT_EQ(f.doc().width, before.width);
  EXPECT_EQ(f.doc().layers[0].pixels, before.layers[0].pixels);
  EXPECT_TRUE(f.session->undo.UndoList().empty());
}

TEST(HamVerdict, Thresholds) {
  struct Case {
    double difference;
    const char* verdict;
  } cases[] = {{0, "(can't be told apart)"}, {0.99, "(can't be told apart)"}, {1.0, "(close)"},
               {2.99, "(close)"},             {3.0, "(noticeable)"},           {5.99, "(noticeable)"},
               {6.0, "(plainly different)"},  {40, "(plainly different)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.difference);
    EXPECT_STREQ(HamVerdict(c.difference), c.verdict);
  }
}

TEST(FixClashesDialog, CountsCellsAlongSpans) {
  struct Case {
    const char* name;
    std::vector<ColourSpan> spans;
    int32_t cw, ch;
    size_t pixels, cells;
  } cases[] = {
      {"none", {}, 8, 8, 0, 0},
      {"one pixel", {{3, 9, 9}}, 8, 8, 1, 1},
      {"a span crossing a cell edge", {{0, 6, 9}}, 8, 8, 4, 2},
      {"reversed ends", {{0, 9, 6}}, 8, 8, 4, 2},
      {"two rows of one cell", {{0, 0, 7}, {1, 0, 7}}, 8, 8, 16, 1},
      {"rows in two cell rows", {{7, 0, 0}, {8, 0, 0}}, 8, 8, 2, 2},
      {"a long span", {{0, 0, 31}}, 8, 1, 32, 4},
      {"zero cell size acts as 1", {{0, 0, 2}}, 0, 0, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t pixels = 99, cells = 99;
    CountFixedCells(c.spans, c.cw, c.ch, pixels, cells);
    EXPECT_EQ(pixels, c.pixels);
    EXPECT_EQ(cells, c.cells);
  }
}

TEST(FixClashesDialog, PreviewThenCancelOrApply) {
  DialogsFixture f(ClashingPicture());
  const Document original = f.doc();
  OpenFixClashes(*f.app.machines);
  ASSERT_TRUE(UpdateFixClashes(*f.app.machines));
  FixClashesDialog& fix = f.app.machines->dialogs.fix;
  ASSERT_FALSE(fix.spans.empty());
  EXPECT_EQ(fix.cells, 1u);
  const size_t pixels = fix.pixels;
  // The canvas draws the preview: this document is the one showing it, and
  // the tool preview of the same frame leaves it there.
  EXPECT_EQ(f.app.workspace.overlayDocument, &f.doc());
  f.app.strokes->UpdateToolPreview();
  EXPECT_EQ(f.app.workspace.overlayDocument, &f.doc());
  size_t previewed = 0;
  for (uint16_t p : f.doc().preview) previewed += p != 0;
  EXPECT_EQ(previewed, pixels);

  // Holding shows the original: same counts, nothing painted.
  fix.hold = true;
  ASSERT_TRUE(UpdateFixClashes(*f.app.machines));
  EXPECT_EQ(fix.pixels, pixels);
  fix.hold = false;

  // Cancel leaves the layer byte for byte and no history, and no preview.
  CloseFixClashes(*f.app.machines);
  EXPECT_FALSE(fix.open);
  EXPECT_EQ(f.app.workspace.overlayDocument, nullptr);
  for (uint16_t p : f.doc().preview) ASSERT_EQ(p, 0);
  EXPECT_EQ(f.doc().layers[0].pixels, original.layers[0].pixels);
  EXPECT_TRUE(f.session->undo.UndoList().empty());
  EXPECT_FALSE(ApplyFixClashes(*f.app.machines)) << "closed: nothing to apply";

  // A locked layer can't take the fix.
  OpenFixClashes(*f.app.machines);
  UpdateFixClashes(*f.app.machines);
  f.doc().layers[0].locked = true;
  EXPECT_FALSE(ApplyFixClashes(*f.app.machines));
  EXPECT_TRUE(f.session->undo.UndoList().empty());
  f.doc().layers[0].locked = false;

  ASSERT_TRUE(ApplyFixClashes(*f.app.machines));
  EXPECT_FALSE(fix.open);
  ASSERT_EQ(f.session->undo.UndoList().size(), 1u);
  EXPECT_EQ(f.session->undo.UndoList().back().label, "Fix clashes");
  EXPECT_EQ(f.session->ClashMap(false).count, 0);
  EXPECT_EQ(f.app.shell.status.text,
            "Fixed 1 cells (" + std::to_string(pixels) + " pixels changed).");
  ASSERT_TRUE(f.session->undo.Undo());
  EXPECT_EQ(f.doc().layers[0].pixels, original.layers[0].pixels);

  // Losing the canvas's colour cells closes the dialog.
  OpenFixClashes(*f.app.machines);
  f.doc().mode.cellWidth = 0;
  EXPECT_FALSE(UpdateFixClashes(*f.app.machines));
  EXPECT_FALSE(fix.open);
  f.doc().mode.cellWidth = 8;

  // Another canvas where the dialog's one was (closed, and a new one made at
  // the same address) is not the dialog's: it closes and paints nothing.
  OpenFixClashes(*f.app.machines);
  ASSERT_TRUE(UpdateFixClashes(*f.app.machines));
  const int32_t id = f.session->id;
  f.session->id = id + 100;
  EXPECT_FALSE(ApplyFixClashes(*f.app.machines));
  EXPECT_FALSE(UpdateFixClashes(*f.app.machines));
  EXPECT_FALSE(fix.open);
  f.session->id = id;
}

// The dialog's Apply as picture.fix_clashes: the fix the dialog previews,
// one step, the dialog closed; a macro's line without the dialog fixes the
// canvas in front alike; refusals change nothing.
TEST(FixClashesDialog, ApplyIsACommandLine) {
  DialogsFixture f(ClashingPicture(), testing::NoSettingsNoCanvas());
  f.app.workspace.activeView = f.app.workspace.views.back().get();
  const Document original = f.doc();
  OpenFixClashes(*f.app.machines);
  FixClashesDialog& fix = f.app.machines->dialogs.fix;
  fix.dither = 1;
  fix.strength = 40;
  ASSERT_TRUE(UpdateFixClashes(*f.app.machines));
  const size_t pixels = fix.pixels;
  EXPECT_EQ(FixClashesLine(fix), "picture.fix_clashes dither=ordered strength=40");
  const cmd::Result applied = f.app.RunCommandLine(FixClashesLine(fix));
  ASSERT_TRUE(applied.ok) << applied.message;
  EXPECT_FALSE(fix.open);
  EXPECT_EQ(f.app.workspace.overlayDocument, nullptr);
  ASSERT_EQ(f.session->undo.UndoList().size(), 1u);
  EXPECT_EQ(f.session->undo.UndoList().back().label, "Fix clashes");
  EXPECT_EQ(f.session->ClashMap(false).count, 0);
  EXPECT_EQ(f.app.shell.status.text, "Fixed 1 cells (" + std::to_string(pixels) + " pixels changed).");
  const std::vector<uint8_t> fixed = f.doc().layers[0].pixels;
  ASSERT_TRUE(f.session->undo.Undo());
  EXPECT_EQ(f.doc().layers[0].pixels, original.layers[0].pixels);
  ASSERT_TRUE(f.app.commands.registry.RunText("picture.fix_clashes dither=ordered strength=40\n").ok);
  EXPECT_EQ(f.doc().layers[0].pixels, fixed);
  ASSERT_TRUE(f.session->undo.Undo());

  f.doc().layers[0].locked = true;
  const cmd::Result locked = f.app.RunCommandLine("picture.fix_clashes");
  EXPECT_FALSE(locked.ok);
  EXPECT_EQ(locked.message, "Fix colour clashes: \"" + f.doc().layers[0].name + "\" is locked.");
  EXPECT_FALSE(f.app.RunCommandLine("picture.fix_clashes dither=wavy").ok);
  EXPECT_EQ(f.doc().layers[0].pixels, original.layers[0].pixels);
  EXPECT_EQ(f.session->undo.UndoList().size(), 0u);
}

TEST(ConvertWindow, ResultCanvasKeepsUserEditsAndKeepNamesWhatItKept) {
  DialogsFixture f(ClashingPicture());
  f.app.machines->systems = {BuiltInSystems()[1], BuiltInSystems()[0]};
  const std::vector<uint8_t> source = f.doc().layers[0].pixels;
  OpenConvert(*f.app.machines);
  ConvertWindow& c = f.app.machines->dialogs.convert;
  ASSERT_TRUE(c.open);
  UpdateConvert(*f.app.machines, ConvertKey(*f.app.machines), true);
  ASSERT_NE(c.result, nullptr) << c.note;
  Session* first = c.result;
  EXPECT_EQ(first->name, f.session->DisplayName() + " (" + f.app.machines->systems[0].FullName() + ")");
  EXPECT_TRUE(first->Head().changed);

  // A new setting replaces the untouched result in place.
  c.options.dither = 0;
  UpdateConvert(*f.app.machines, ConvertKey(*f.app.machines), true);
  EXPECT_EQ(c.result, first);
  EXPECT_EQ(f.app.workspace.sessions.size(), 2u);

  // An unchanged key converts nothing again; a held control waits.
  const uint64_t key = c.key;
  UpdateConvert(*f.app.machines, ConvertKey(*f.app.machines), true);
  EXPECT_EQ(c.key, key);
  c.options.contrast = 40;
  UpdateConvert(*f.app.machines, ConvertKey(*f.app.machines), false);
  EXPECT_EQ(c.key, key);

  // Once the user edited the result, a new result opens a canvas of its own
  // and the edited one keeps its history.
  first->undo.Push("Edit", [] {}, [] {});
  c.options.dither = 1;
  UpdateConvert(*f.app.machines, ConvertKey(*f.app.machines), true);
  ASSERT_NE(c.result, first);
  EXPECT_EQ(f.app.workspace.sessions.size(), 3u);
  EXPECT_EQ(first->undo.UndoList().size(), 1u);

  // Keep names the machine of the result it kept, not the one chosen since.
  c.machine = 1;
  KeepConvert(*f.app.machines);
  EXPECT_FALSE(c.open);
  EXPECT_EQ(f.app.shell.status.text, "Converted to " + f.app.machines->systems[0].FullName() + ". The new image is unsaved.");
  EXPECT_EQ(f.doc().layers[0].pixels, source) << "the source never changes";

  // Discard closes the result's views and asks nothing.
  c.machine = 0;
  OpenConvert(*f.app.machines);
  UpdateConvert(*f.app.machines, ConvertKey(*f.app.machines), true);
  const size_t views = f.app.workspace.views.size();
  DiscardConvert(*f.app.machines);
  EXPECT_EQ(f.app.workspace.views.size(), views - 1);
  EXPECT_FALSE(c.open);
}

// Losing the source closes the window and lets the result canvas go as an
// ordinary canvas: converting from it later never replaces its own picture.
TEST(ConvertWindow, LosingTheSourceLeavesTheResultAnOrdinaryCanvas) {
  DialogsFixture f(ClashingPicture());
  f.app.machines->systems = {BuiltInSystems()[1]};
  ConvertWindow& c = f.app.machines->dialogs.convert;
  OpenConvert(*f.app.machines);
  UpdateConvert(*f.app.machines, ConvertKey(*f.app.machines), true);
  Session* result = c.result;
  ASSERT_NE(result, nullptr) << c.note;
  std::vector<View*> sourceViews;
  for (const auto& view : f.app.workspace.views)
    if (view->session == f.session) sourceViews.push_back(view.get());
  for (View* view : sourceViews) f.app.CloseView(view);
  UpdateConvert(*f.app.machines, ConvertKey(*f.app.machines), true);
  EXPECT_FALSE(c.open);
  EXPECT_EQ(c.result, nullptr);

  // The former result, converted in its turn, stays as it is.
  for (const auto& view : f.app.workspace.views)
    if (view->session == result) f.app.workspace.activeView = view.get();
  ASSERT_EQ(f.app.ActiveSession(), result);
  const Document* picture = result->document.get();
  OpenConvert(*f.app.machines);
  c.options.dither = 0;
  UpdateConvert(*f.app.machines, ConvertKey(*f.app.machines), true);
  EXPECT_EQ(result->document.get(), picture);
  ASSERT_NE(c.result, nullptr) << c.note;
  EXPECT_NE(c.result, result);
}

// A picture over the in-frame limit converts as a background task: a newer
// request retires the older one, whose result never shows; the finished
// result equals the conversion done at once.
TEST(ConvertWindow, BigPictureConvertsInTheBackgroundAndOnlyTheNewestShows) {
  auto d = testing::PalettePicture(1001, 1000, {{0, 0, 0}, {255, 255, 255}, {200, 40, 40}});
  for (size_t i = 0; i < d->layers[0].pixels.size(); ++i) d->layers[0].pixels[i] = uint8_t(i * 7 / 13 % 3);
  DialogsFixture f(std::move(d));
  f.app.machines->systems = {BuiltInSystems()[1], BuiltInSystems()[0]};
  OpenConvert(*f.app.machines);
  ConvertWindow& c = f.app.machines->dialogs.convert;
  c.machine = 1;
  UpdateConvert(*f.app.machines, ConvertKey(*f.app.machines), true);
  ASSERT_NE(c.job, nullptr) << "over 1,000,000 pixels: a task, not the frame";
  EXPECT_EQ(c.result, nullptr);
  BgTask* older = c.job.get();
  c.machine = 0;
  UpdateConvert(*f.app.machines, ConvertKey(*f.app.machines), true);
  ASSERT_NE(c.job, nullptr);
  EXPECT_NE(c.job.get(), older);
  EXPECT_TRUE(older->progress->StopAsked()) << "the superseded task was asked to stop";
  const auto start = std::chrono::steady_clock::now();
  while (!c.result && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    UpdateConvert(*f.app.machines, ConvertKey(*f.app.machines), true);
  }
  ASSERT_NE(c.result, nullptr) << c.note;
  EXPECT_EQ(c.job, nullptr);
  EXPECT_EQ(c.resultMachine, f.app.machines->systems[0].FullName());
  EXPECT_EQ(f.app.workspace.sessions.size(), 2u) << "the retired task showed nothing";

  std::unique_ptr<Document> direct;
  std::string message;
  ConvertToSystem(direct, f.doc(), f.doc().VisibleLayerMask(), 0, f.app.machines->systems[0],
                  f.app.machines->systems[0].modes[0], c.options, message);
  ASSERT_NE(direct, nullptr) << message;
  EXPECT_EQ(c.result->document->layers[0].pixels, direct->layers[0].pixels);
  EXPECT_EQ(c.result->Head().PaletteColours(0), direct->PaletteColours(0));

  // Closing while a task runs drops its result.
  c.options.dither = 0;
  UpdateConvert(*f.app.machines, ConvertKey(*f.app.machines), true);
  ASSERT_NE(c.job, nullptr);
  DiscardConvert(*f.app.machines);
  EXPECT_EQ(c.job, nullptr);
  EXPECT_EQ(f.app.workspace.sessions.size(), 1u);
}

// Cancel while the job runs: "Stopping..." until the work has ended, then
// nothing of it shows, the note and the status line read "Cancelled.", and
// the same settings do not start it again.
TEST(ConvertWindow, CancelStopsTheJobAndShowsNothing) {
  DialogsFixture f(testing::PhotoPicture(2048, 1024));
  f.app.machines->systems = {BuiltInSystems()[1]};
  OpenConvert(*f.app.machines);
  ConvertWindow& c = f.app.machines->dialogs.convert;
  EXPECT_EQ(ConvertJobContent(*f.app.machines, 0.0).text, "") << "no job: nothing to show";
  UpdateConvert(*f.app.machines, ConvertKey(*f.app.machines), true);
  ASSERT_NE(c.job, nullptr);
  Progress& progress = *c.job->progress;
  CancelConvertJob(*f.app.machines);
  const JobWindowContent stopping = ConvertJobContent(*f.app.machines, 0.0);
  EXPECT_EQ(stopping.button, "Stopping...");
  EXPECT_FALSE(stopping.buttonEnabled);
  EXPECT_TRUE(progress.StopAsked());
  const auto start = std::chrono::steady_clock::now();
  while (c.job && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    UpdateConvert(*f.app.machines, ConvertKey(*f.app.machines), true);
  }
  EXPECT_EQ(c.job, nullptr);
  EXPECT_EQ(c.result, nullptr);
  EXPECT_EQ(f.app.workspace.sessions.size(), 1u);
  EXPECT_EQ(c.note, "Cancelled.");
  EXPECT_EQ(f.app.shell.status.text, "Cancelled.");
  UpdateConvert(*f.app.machines, ConvertKey(*f.app.machines), true);
  EXPECT_EQ(c.job, nullptr) << "the same settings start nothing again";
  c.options.dither = 1;
  UpdateConvert(*f.app.machines, ConvertKey(*f.app.machines), true);
  EXPECT_NE(c.job, nullptr) << "a new setting converts again";
  DiscardConvert(*f.app.machines);
}

TEST(HamDialog, OkIsOneStepAndGrowsOnlyShortPalettes) {
  auto d = testing::PalettePicture(8, 4, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}});
  for (size_t i = 0; i < d->layers[0].pixels.size(); ++i) d->layers[0].pixels[i] = uint8_t(i % 4);
  d->palettes[0].colours.resize(8);
  d->palettes.push_back(d->palettes[0]);
  d->palettes[1].colours.resize(32, Rgb{9, 9, 9});
  DialogsFixture f(std::move(d), testing::NoSettingsNoCanvas());  // with the commands
  const Document original = f.doc();
  OpenHamDialog(*f.app.machines);
  HamDialog& h = f.app.machines->dialogs.ham;
  EXPECT_EQ(h.depth, 6);
  EXPECT_TRUE(h.choose);
  UpdateHamPreview(*f.app.machines);
  EXPECT_EQ(h.base.size(), 16u);
  EXPECT_EQ(h.coloursShown, 4u);
  EXPECT_LT(h.difference, 1.0) << "four base colours show exactly";

  ASSERT_TRUE(f.app.commands.registry.RunLine(HamLine(h)).ok);  // the OK button's line
  EXPECT_EQ(f.doc().hamDepth, 6);
  EXPECT_TRUE(f.doc().IsTrueColour());
  EXPECT_EQ(f.doc().palettes[0].colours.size(), 16u);
  EXPECT_EQ(f.doc().palettes[1].colours.size(), 32u) << "a longer palette keeps every colour";
  ASSERT_EQ(f.session->undo.UndoList().size(), 1u);
  EXPECT_EQ(f.session->undo.UndoList().back().label, "Make Amiga HAM picture");
  EXPECT_EQ(f.app.shell.status.text,
            "An Amiga HAM6 picture: shown as HAM, its full colours kept. Save as HAM IFF from Export picture.");
  ASSERT_TRUE(f.session->undo.Undo());
  EXPECT_EQ(f.doc().hamDepth, 0);
  EXPECT_EQ(f.doc().palettes[0].colours, original.palettes[0].colours);
  EXPECT_EQ(f.doc().layers[0].pixels, original.layers[0].pixels);

  // Reopened on a HAM8 picture: its depth, its own base colours, its dither.
  f.doc().hamDepth = 8;
  f.doc().hamDither = 1;
  OpenHamDialog(*f.app.machines);
  EXPECT_EQ(h.depth, 8);
  EXPECT_FALSE(h.choose);
  EXPECT_TRUE(h.dither);
  // With the palette's own four colours, the base colours past them are black,
  // as the canvas shows the picture once it is HAM.
  f.doc().hamDepth = 0;
  f.doc().palettes[0].colours.resize(4);
  h.depth = 6;
  h.previewKey = 0;
  UpdateHamPreview(*f.app.machines);
  ASSERT_EQ(h.base.size(), 16u);
  EXPECT_EQ(h.base[15], (Rgb{0, 0, 0}));
  const size_t steps = f.session->undo.UndoList().size();
  ASSERT_TRUE(f.app.commands.registry.RunLine(HamLine(h)).ok);  // the OK button's line
  EXPECT_EQ(f.doc().palettes[0].colours.size(), 4u) << "the palette itself is untouched";

  // "Not HAM" on a picture that isn't HAM: a step, no status.
  f.doc().hamDepth = 0;
  f.app.shell.status.text.clear();
  h.depth = 0;
  ASSERT_TRUE(f.app.commands.registry.RunLine(HamLine(h)).ok);  // the OK button's line
  EXPECT_EQ(f.session->undo.UndoList().size(), steps + 2);
  EXPECT_EQ(f.session->undo.UndoList().back().label, "Not HAM");
  EXPECT_EQ(f.app.shell.status.text, "");
}

// A picture wider than the preview shows each block as an outline when any
// pixel of it is one, so a line one pixel thin never vanishes; the picks are
// worked out only for the preview's own pixels.
TEST(OutlineDialog, ShrunkPreviewKeepsAOnePixelOutline) {
  struct Case {
    const char* name;
    int32_t w, h, lineX;  // a vertical outline one pixel wide at lineX
  } cases[] = {{"4096 wide", 4096, 64, 4001}, {"odd size", 1001, 333, 777}, {"line at the edge", 2000, 10, 1999}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> mask(size_t(c.w) * size_t(c.h), 0);
    for (int32_t y = 0; y < c.h; ++y) mask[size_t(y) * size_t(c.w) + size_t(c.lineX)] = 1;
    int32_t sw = 0, sh = 0;
    const std::vector<int32_t> picks = OutlinePreviewPicks(mask, c.w, c.h, 240, sw, sh);
    ASSERT_EQ(picks.size(), size_t(sw) * size_t(sh));
    EXPECT_LE(sw, 240);
    EXPECT_LE(sh, 240);
    // Every preview row shows the line, in the column whose block holds it.
    const float cell = 240.0f / float(std::max(c.w, c.h));
    const int32_t column = std::min(int32_t(std::floor(c.lineX * cell)), sw - 1);
    for (int32_t y = 0; y < sh; ++y) {
      int32_t shown = 0;
      for (int32_t x = 0; x < sw; ++x) {
        const int32_t at = picks[size_t(y) * size_t(sw) + size_t(x)];
        ASSERT_GE(at, 0);
        ASSERT_LT(size_t(at), mask.size());
        if (mask[size_t(at)]) {
          ++shown;
          EXPECT_NEAR(x, column, 1);
        }
      }
      EXPECT_GE(shown, 1) << "row " << y;
    }
  }
  // Without an outline in a block, its top-left pixel.
  std::vector<uint8_t> empty(size_t(1024) * 1024, 0);
  int32_t sw = 0, sh = 0;
  const std::vector<int32_t> picks = OutlinePreviewPicks(empty, 1024, 1024, 128, sw, sh);
  ASSERT_EQ(sw, 128);
  EXPECT_EQ(picks[0], 0);
  EXPECT_EQ(picks[1], 8);
  EXPECT_EQ(picks[size_t(sw)], 8 * 1024);
  // A picture that fits needs no picks.
  EXPECT_TRUE(OutlinePreviewPicks(std::vector<uint8_t>(100, 0), 10, 10, 240, sw, sh).empty());
}

// The Resize preview is worked out once per change of what it reads, not at
// every frame the dialog is drawn.
TEST(ResizeDialog, PreviewIsWorkedOutOncePerChange) {
  DialogsFixture f(testing::PalettePicture(300, 200, {{0, 0, 0}, {255, 255, 255}}));
  ResizeDialog& r = f.app.machines->dialogs.resize;
  for (int kind : {1, 0}) {
    SCOPED_TRACE(kind);
    r.kind = kind;
    r.width = kind == 0 ? 150 : 600;
    r.height = kind == 0 ? 100 : 400;
    int32_t tw = 0, th = 0;
    r.Target(300, 200, tw, th);
    const uint64_t builds = r.previewBuilds;
    for (int frame = 0; frame < 10; ++frame) UpdateResizePreview(*f.app.machines, tw, th, true);
    EXPECT_EQ(r.previewBuilds, builds + 1);
    f.doc().layers[0].pixels[0] = 1;
    ++f.session->editCounter;
    UpdateResizePreview(*f.app.machines, tw, th, true);
    UpdateResizePreview(*f.app.machines, tw, th, true);
    EXPECT_EQ(r.previewBuilds, builds + 2);
  }
  // The enlarged middle shows at most 24 x 24 of the picture's pixels.
  r.kind = 1;
  UpdateResizePreview(*f.app.machines, 600, 400, true);
  EXPECT_EQ(r.previewWidth, 48);
  EXPECT_EQ(r.previewHeight, 48);
}

TEST(OutlineDialog, ExtractIsOneStepAndUndoGivesTheDocumentBack) {
  auto d = testing::PalettePicture(8, 8, {{255, 255, 255}, {0, 0, 0}, {200, 200, 200}});
  d->seeThrough = 0;
  d->layers[0].pixels.assign(64, 0);
  for (int32_t y = 2; y < 6; ++y)
    for (int32_t x = 2; x < 6; ++x) d->layers[0].pixels[size_t(y * 8 + x)] = 2;
  DialogsFixture f(std::move(d), testing::NoSettingsNoCanvas());  // with the commands
  const Document original = f.doc();
  OutlineDialog& o = f.app.machines->dialogs.outline;
  o.kind = 2;
  UpdateOutlinePreview(*f.app.machines, true);
  size_t count = 0;
  for (uint8_t m : o.mask) count += m != 0;
  EXPECT_EQ(count, 12u) << "the rim of a 4 x 4 square";
  EXPECT_EQ(f.doc().layers.size(), original.layers.size()) << "the preview changes nothing";

  ASSERT_TRUE(f.app.commands.registry.RunLine(OutlinesLine(o)).ok);  // the Extract button's line
  ASSERT_EQ(f.doc().layers.size(), 2u);
  EXPECT_EQ(f.doc().currentLayer, 1);
  ASSERT_EQ(f.session->undo.UndoList().size(), 1u);
  EXPECT_EQ(f.session->undo.UndoList().back().label, "Extract outlines");
  EXPECT_EQ(f.app.shell.status.text, "12 outline pixels on the new layer \"Outlines\" (the original is unchanged).");
  ASSERT_TRUE(f.session->undo.Undo());
  EXPECT_EQ(f.doc().layers.size(), 1u);
  EXPECT_EQ(f.doc().currentLayer, original.currentLayer);
  EXPECT_EQ(f.doc().layers[0].pixels, original.layers[0].pixels);
  ASSERT_TRUE(f.session->undo.Redo());
  EXPECT_EQ(f.doc().layers.size(), 2u);
}

}  // namespace
}  // namespace qrl
