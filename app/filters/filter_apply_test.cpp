// The Filter window without a window: its start checks, the settings it
// starts from, the preview's paths and Apply's undo steps and messages.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/filters/filter_module.h"
#include "app/filters/filter_window.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"
#include "base/tests/wait_until.h"
#include "app/canvases/canvas_module.h"
#include "app/palettes/palette_module.h"

namespace qrl {
namespace {

// The kind numbers that OpenFilterWindow and FilterSettings::ForKind take. Undo labels and status
// texts carry the name that belongs to the number.
constexpr int32_t kPosterise = 3, kInvert = 4, kBlur = 7, kPixelate = 10, kOutline = 11;

// Sixteen distinct colours, colour 0 see-through.
std::vector<Rgb> SixteenColours() {
  // No channel wraps round its byte: at i = 15 they are 245, 25 and 175. Red rises by 16 each
  // time, which keeps the colours distinct.
  std::vector<Rgb> colours;
  for (int i = 0; i < 16; ++i) colours.push_back(Rgb{uint8_t(i * 16 + 5), uint8_t(250 - i * 15), uint8_t(i * 9 + 40)});
  return colours;
}

// A palette picture of colours 1..15 mixed pixel by pixel, so that a blur
// changes pixels everywhere.
std::unique_ptr<Document> Stripes(int32_t w, int32_t h) {
  auto d = testing::PalettePicture(w, h, SixteenColours());
  // Row 0 runs 1, 8, 15, 7 and so on. Neighbours differ by 7 across and 3 down, modulo 15, so no
  // two touching side by side or one above the other are equal.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) d->layers[0].pixels[size_t(y) * size_t(w) + size_t(x)] = uint8_t(1 + (x * 7 + y * 3) % 15);
  return d;
}

// Each test gets its own app through the HeadlessApp base. Bases are built before members, so
// app.filtering exists when f is bound to its state.
struct FilterWindow : ::testing::Test, testing::HeadlessApp {
  std::vector<std::string> warnings;
  FilterWindowState& f = app.filtering->state;

  FilterWindow() : HeadlessApp(testing::NoSettingsNoCanvas()) {
    // Only the caption of a message is kept, so a test can compare warnings with a plain list of
    // captions.
    app.shell.hooks.showMessage = [this](MessageKind, const std::string& caption, const std::string&) {
      warnings.push_back(caption);
    };
  }
  // The drawing colours are set after opening so that the settings a filter starts from are known.
  // Tests that depend on other colours overwrite them before they open the window.
  void OpenPicture(std::unique_ptr<Document> d) {
    Open(std::move(d));
    app.strokes->tools.leftColour = 1;
    app.strokes->tools.rightColour = 0;
  }
  // Runs the preview until the background task has delivered and shows.
  void WaitForPreview() {
    // The absence of a task is not enough, since it also holds before one has started. The key
    // must match the present request too, and UpdateFilterPreview is called between checks to move
    // the work along.
    testing::WaitUntil([&] {
      if (!f.previewTask && f.previewKey == app.filtering->FilterPreviewKey(true)) return true;
      app.filtering->UpdateFilterPreview();
      return false;
    });
    ASSERT_EQ(f.previewTask, nullptr);
  }
};

// 8192 x 2048 is 16,777,216 pixels and opens, while one more row is refused. The selection's
// corners are inclusive, so 10 to 4105 is 4096 a side: again 16,777,216 pixels, which opens on the
// picture that was too large whole.
TEST_F(FilterWindow, AreaLimitCountsPixelsNotSides) {
  struct Case {
    int32_t w, h;
    bool select;
    bool opens;
  };
  for (const Case& c : {Case{8192, 2048, false, true}, Case{8192, 2049, false, false}, Case{8192, 2049, true, true}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    // Captions pile up in the fixture, so the last case's warning would otherwise be counted in
    // this one.
    warnings.clear();
    OpenPicture(testing::BlankPicture(c.w, c.h, 16));
    if (c.select) session->selection = Selection::Rectangle(10, 10, 4105, 4105, c.w, c.h);
    app.filtering->OpenFilterWindow(kBlur);
    EXPECT_EQ(f.filterOpen, c.opens);
    EXPECT_EQ(warnings, c.opens ? std::vector<std::string>{} : std::vector<std::string>{"Select an area first"});
    // Closes the window before the next picture replaces this one; the refused case gets here with
    // no window open.
    app.filtering->CloseFilterWindow();
  }
}

TEST_F(FilterWindow, RefusalsLeaveItClosed) {
  OpenPicture(Stripes(16, 16));
  doc().layers[0].locked = true;
  app.filtering->OpenFilterWindow(kBlur);
  EXPECT_FALSE(f.filterOpen);
  EXPECT_EQ(app.shell.status.text, "The active layer is locked.");
  // The layer is unlocked again so that the stroke alone can be the cause of the second refusal.
  doc().layers[0].locked = false;
  // Without this the locked layer's message would still be there, and the check for silence could
  // not pass.
  app.shell.status.text.clear();
  app.strokes->tools.strokeActive = true;  // nothing is said while a stroke is drawn
  app.filtering->OpenFilterWindow(kBlur);
  EXPECT_FALSE(f.filterOpen);
  EXPECT_EQ(app.shell.status.text, "");
}

// Dither and strength outlive a change of filter, while mix starts again at 1 and the colour
// numbers come from the drawing colours.
TEST_F(FilterWindow, StartsFromTheDrawingColoursAndCarriesTheFitOver) {
  OpenPicture(Stripes(16, 16));
  app.filtering->OpenFilterWindow(kBlur);
  f.filterSettings.dither = 3;
  f.filterSettings.strength = 0.6f;
  f.filterSettings.mix = 0.4f;
  // The palette has 16 colours, so number 300 has to be brought down to 15, the last one.
  app.strokes->tools.leftColour = 300;
  app.filtering->OpenFilterWindow(kOutline);
  EXPECT_EQ(f.filterSettings.colour, 15);
  app.strokes->tools.leftColour = 9;
  app.strokes->tools.rightColour = 4;
  app.filtering->OpenFilterWindow(kBlur);
  EXPECT_EQ(f.filterSettings.first, 4);
  EXPECT_EQ(f.filterSettings.last, 9);
  EXPECT_EQ(f.filterSettings.dither, 3);
  EXPECT_FLOAT_EQ(f.filterSettings.strength, 0.6f);
  EXPECT_FLOAT_EQ(f.filterSettings.mix, 1.0f);

  // Reset puts back mix and the kind's own value a, but leaves the fit's dither and the colour
  // range as they were chosen.
  f.filterSettings.mix = 0.4f;
  f.filterSettings.dither = 1;
  f.filterSettings.a = 9;
  ResetFilterSettings(f.filterSettings);
  EXPECT_FLOAT_EQ(f.filterSettings.mix, 1.0f);
  EXPECT_FLOAT_EQ(f.filterSettings.a, FilterSettings::ForKind(kBlur).a);
  EXPECT_EQ(f.filterSettings.dither, 1);
  EXPECT_EQ(f.filterSettings.first, 4);
}

TEST_F(FilterWindow, SectionsFollowThePictureAndTheKind) {
  struct Case {
    bool trueColour;
    int32_t kind;
    bool toPalette;
    bool amount, fit;
  };
  constexpr int32_t kFitToPalette = 6, kNoise = 9, kGradientMap = 18;
  // Invert on a palette picture appears twice: changing the palette needs no fit, but changing
  // pixels does, because the new colours must become palette numbers again. Noise is sent to the
  // pixels even with toPalette set.
  for (const Case& c : {Case{true, kFitToPalette, true, true, true}, Case{true, kNoise, true, true, false},
                        Case{false, kNoise, true, true, true}, Case{false, kInvert, true, true, false},
                        Case{false, kInvert, false, true, true}, Case{false, kOutline, false, false, true},
                        Case{true, kGradientMap, true, false, false}}) {
    SCOPED_TRACE(std::to_string(c.kind) + (c.trueColour ? " true colour" : " palette"));
    OpenPicture(c.trueColour ? testing::PhotoPicture(8, 8) : Stripes(8, 8));
    // Set before opening, so that the window starts with this target.
    f.filterToPalette = c.toPalette;
    app.filtering->OpenFilterWindow(c.kind);
    EXPECT_EQ(FilterShowsAmount(c.kind), c.amount);
    // The fit is compared only for kinds that show an amount; Gradient map's fit value in the
    // table is not looked at.
    if (c.amount) { EXPECT_EQ(FilterNeedsFit(*app.filtering), c.fit); }
    EXPECT_EQ(app.filtering->FilterTargetsPalette(), !c.trueColour && c.toPalette && c.kind == kInvert);
  }
}

TEST_F(FilterWindow, PosteriseOnThePaletteIsOnePaletteStep) {
  OpenPicture(Stripes(16, 16));
  // Copies, not references, because the document's own palette is changed by Apply and put back by
  // Undo.
  const std::vector<Rgb> before = head().palettes[0].colours;
  const std::vector<uint8_t> pixels = doc().layers[0].pixels;
  app.filtering->OpenFilterWindow(kPosterise);
  f.filterSettings.n = 4;
  ASSERT_TRUE(app.filtering->FilterTargetsPalette());
  app.filtering->UpdateFilterPreview();
  ASSERT_FALSE(f.previewPalette.empty());
  // While the window is open the canvas draws with the preview's palette and the document keeps
  // its own.
  EXPECT_EQ(app.canvases->ShownPalette(view), f.previewPalette);
  // Read before Apply, which empties previewPalette and closes the window. Apply counts again for
  // itself and must arrive at the same number.
  const int32_t shownChanges = FilterPaletteChangeCount(*app.filtering);
  EXPECT_GT(shownChanges, 0);

  app.filtering->ApplyCurrentFilter();
  EXPECT_FALSE(f.filterOpen);
  EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Posterise"});
  EXPECT_EQ(app.shell.status.text,
            "Posterise: " + std::to_string(shownChanges) +
                " palette colours changed (the pixels kept their colour numbers).");
  EXPECT_NE(head().palettes[0].colours, before);
  // Once the window has closed, the canvas must be back on the document's palette, which now holds
  // the result.
  EXPECT_EQ(app.canvases->ShownPalette(view), head().palettes[0].colours);
  EXPECT_EQ(doc().layers[0].pixels, pixels);
  undo().Undo();
  EXPECT_EQ(head().palettes[0].colours, before);
  EXPECT_TRUE(f.hasLastFilter);
  EXPECT_EQ(f.lastFilterSettings.n, 4);
}

// The range is given backwards, 7 to 4, and must still mean 4 to 7. Colour 5 is see-through and is
// spared, which leaves 4, 6 and 7: the 3 in the message.
TEST_F(FilterWindow, InvertOnAPaletteRangeSparesTheRestAndTheSeeThroughColour) {
  auto d = Stripes(8, 8);
  d->seeThrough = 5;
  OpenPicture(std::move(d));
  const std::vector<Rgb> before = head().palettes[0].colours;
  app.filtering->OpenFilterWindow(kInvert);
  f.filterSettings.range = true;
  f.filterSettings.first = 7;
  f.filterSettings.last = 4;
  // No preview has run here; for a palette target Apply works from the document's own colours.
  app.filtering->ApplyCurrentFilter();
  for (size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(head().palettes[0].colours[i] == before[i], i < 4 || i > 7 || i == 5) << "colour " << i;
  EXPECT_EQ(app.shell.status.text, "Invert: 3 palette colours changed (the pixels kept their colour numbers).");
}

TEST_F(FilterWindow, BlurInsideASelectionMatchesTheCommand) {
  auto picture = [] { return Stripes(40, 30); };
  OpenPicture(picture());
  // Both corners belong to the selection: x 5 to 24 and y 6 to 20, so 20 x 15 = 300 pixels may
  // change.
  session->selection = Selection::Rectangle(5, 6, 24, 20, 40, 30);
  const std::vector<uint8_t> before = doc().layers[0].pixels;
  app.filtering->OpenFilterWindow(kBlur);
  f.filterSettings.a = 3;
  app.filtering->ApplyCurrentFilter();
  ASSERT_EQ(UndoLabels(), std::vector<std::string>{"Blur"}) << app.shell.status.text;
  size_t changed = 0;
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) {
      const size_t i = size_t(y) * 40 + size_t(x);
      const bool inside = x >= 5 && x <= 24 && y >= 6 && y <= 20;
      if (!inside) { EXPECT_EQ(doc().layers[0].pixels[i], before[i]) << x << "," << y; }
      // Counted from the pixels themselves, so that the number in Apply's message is checked
      // against an independent one.
      changed += doc().layers[0].pixels[i] != before[i];
    }
  ASSERT_GT(changed, 0u);
  EXPECT_EQ(app.shell.status.text, "Blur: " + std::to_string(changed) + " pixels changed. Undo puts them back.");

  // The command with the same settings gives the same pixels.
  testing::HeadlessApp other(testing::NoSettingsNoCanvas());
  other.Open(picture());
  other.session->selection = Selection::Rectangle(5, 6, 24, 20, 40, 30);
  ASSERT_TRUE(other.app.RunCommandLine("filter.apply name=Blur a=3").ok);
  EXPECT_EQ(other.doc().layers[0].pixels, doc().layers[0].pixels);
}

TEST_F(FilterWindow, NothingToChangeOrALockedLayerMakesNoStep) {
  OpenPicture(Stripes(16, 16));
  app.filtering->OpenFilterWindow(kBlur);
  // Locked after opening, so the window's start check has passed and Apply's own check must catch
  // it. That refusal keeps the window open, and the same window is used for the second try.
  doc().layers[0].locked = true;
  app.filtering->ApplyCurrentFilter();
  EXPECT_TRUE(f.filterOpen);
  EXPECT_EQ(app.shell.status.text, "The active layer is locked.");
  doc().layers[0].locked = false;
  // With mix 0 the result equals the original. The count is then 0, so Apply closes the window and
  // reports it without an undo step.
  f.filterSettings.mix = 0;
  app.filtering->ApplyCurrentFilter();
  EXPECT_FALSE(f.filterOpen);
  EXPECT_EQ(app.shell.status.text, "Blur: nothing to change.");
  EXPECT_TRUE(UndoLabels().empty());
}

TEST_F(FilterWindow, AnObjectLayersPixelsAreNotFiltered) {
  // Its pixels are drawn from its objects: a filter's result would be gone
  // at the next drawing of them. Apply refuses and the window stays open.
  for (const bool trueColour : {false, true}) {
    SCOPED_TRACE(trueColour);
    OpenPicture(trueColour ? testing::PhotoPicture(16, 16) : Stripes(16, 16));
    // Only the kind is changed. Apply's refusal looks at nothing else, so the layer needs no real
    // objects.
    doc().layers[0].kind = LayerKind::Objects;
    // Both planes are kept because the palette picture holds its content in pixels and the
    // true-colour one in rgba.
    const Layer before = doc().layers[0];
    app.filtering->OpenFilterWindow(kBlur);
    ASSERT_TRUE(f.filterOpen);
    f.filterSettings.a = 3;
    app.filtering->ApplyCurrentFilter();
    EXPECT_TRUE(f.filterOpen);
    EXPECT_EQ(app.shell.status.text,
              "The active layer holds editable objects and its pixels are drawn from them: filter a pixel layer, "
              "or turn this one into pixels first.");
    EXPECT_TRUE(UndoLabels().empty());
    EXPECT_EQ(doc().layers[0].pixels, before.pixels);
    EXPECT_EQ(doc().layers[0].rgba, before.rgba);
    app.filtering->CloseFilterWindow();
  }
}

// 2000 x 1000 is 2,000,000 pixels and is previewed at once, even with a slider held. One more
// column makes 2,001,000, which waits for the release and then runs as a background task.
TEST_F(FilterWindow, LargePalettePicturesPreviewInTheBackground) {
  struct Case {
    int32_t w, h;
    bool background;
  };
  for (const Case& c : {Case{2000, 1000, false}, Case{2001, 1000, true}}) {
    SCOPED_TRACE(c.w);
    OpenPicture(Stripes(c.w, c.h));
    app.filtering->OpenFilterWindow(kBlur);
    f.filterToPalette = false;
    f.controlHeld = true;  // a slider is held
    app.filtering->UpdateFilterPreview();
    bool bar = false;
    if (!c.background) {
      EXPECT_EQ(f.previewTask, nullptr);
      EXPECT_GT(f.previewChangeCount, 0u);
      EXPECT_EQ(FilterPreviewStateText(*app.filtering, bar), std::to_string(f.previewChangeCount) + " pixels change");
      app.filtering->CloseFilterWindow();
      continue;
    }
    EXPECT_TRUE(f.previewWaitsForRelease);
    EXPECT_EQ(f.previewTask, nullptr);
    EXPECT_EQ(FilterPreviewStateText(*app.filtering, bar), "Large image: updates when you let go.");
    // Letting go starts nothing by itself; the next UpdateFilterPreview sees the release and
    // starts the task.
    f.controlHeld = false;
    app.filtering->UpdateFilterPreview();
    ASSERT_NE(f.previewTask, nullptr);
    EXPECT_EQ(FilterPreviewStateText(*app.filtering, bar), "Working out the filter...");
    EXPECT_TRUE(bar);
    // Apply neither waits for the running task nor repeats its work: it asks for another try and
    // leaves the window open.
    app.filtering->ApplyCurrentFilter();
    EXPECT_EQ(app.shell.status.text, "Still working out the filter: Apply again when the preview has updated.");
    EXPECT_TRUE(f.filterOpen);
    WaitForPreview();
    EXPECT_GT(f.previewChangeCount, 0u);
    // Apply later takes over the delivered result, so its message must give this same count.
    const size_t shown = f.previewChangeCount;
    // Show original, held and let go, works nothing out again.
    f.filterShowOriginal = true;
    app.filtering->UpdateFilterPreview();
    EXPECT_EQ(f.previewChangeCount, 0u);
    f.filterShowOriginal = false;
    app.filtering->UpdateFilterPreview();
    // The result is still held for the same request, so the count comes back without a new task.
    EXPECT_EQ(f.previewTask, nullptr);
    EXPECT_EQ(f.previewChangeCount, shown);
    app.filtering->ApplyCurrentFilter();
    EXPECT_EQ(app.shell.status.text, "Blur: " + std::to_string(shown) + " pixels changed. Undo puts them back.");
    EXPECT_EQ(LastLabel(), "Blur");
  }
}

TEST_F(FilterWindow, ClosingDropsARunningTask) {
  OpenPicture(Stripes(2001, 1000));
  app.filtering->OpenFilterWindow(kBlur);
  f.filterToPalette = false;
  app.filtering->UpdateFilterPreview();
  ASSERT_NE(f.previewTask, nullptr);
  app.filtering->CloseFilterWindow();
  EXPECT_EQ(f.previewTask, nullptr);
  // Closing does not wait for the task. It is handed to retiredTasks, which holds it until it has
  // ended.
  EXPECT_EQ(app.lifeCycle->jobs.retiredTasks.size(), 1u);
  testing::WaitUntil([&] {
    if (app.lifeCycle->jobs.retiredTasks.empty()) return true;
    // Ended tasks leave the list only through this call, so it is repeated until the list is
    // empty.
    app.lifeCycle->jobs.DropEndedTasks();
    return false;
  });
  EXPECT_TRUE(app.lifeCycle->jobs.retiredTasks.empty());
  // The task may have finished after the window closed, and its result must not turn up in the
  // window's buffer or on the canvas.
  EXPECT_TRUE(f.previewPixels.empty());
  EXPECT_EQ(doc().previewUsed, IntRect{});
}

TEST_F(FilterWindow, TheKeyFollowsUndoAndThePaletteShown) {
  auto d = Stripes(16, 16);
  // The second palette is an exact copy, so the last check shows that the palette's number is part
  // of the key and not just its colours.
  d->palettes.push_back(d->palettes[0]);
  OpenPicture(std::move(d));
  app.filtering->OpenFilterWindow(kBlur);
  const uint64_t start = app.filtering->FilterPreviewKey(false);
  // Apply writes 0 into previewKey to force a fresh preview, so a real request must not have the
  // key 0.
  EXPECT_NE(start, 0u);
  // The argument has to make a difference: previewKey is compared with the key for true,
  // previewResultKey with the key for false.
  EXPECT_NE(app.filtering->FilterPreviewKey(true), start);
  app.palettes->EditPalette("Edit", "", [](Document& doc) { doc.SetPaletteColour(0, 3, Rgb{1, 2, 3}); });
  const uint64_t edited = app.filtering->FilterPreviewKey(false);
  EXPECT_NE(edited, start);
  undo().Undo();
  EXPECT_NE(app.filtering->FilterPreviewKey(false), edited);
  const uint64_t undone = app.filtering->FilterPreviewKey(false);
  view->paletteSet = 1;
  EXPECT_NE(app.filtering->FilterPreviewKey(false), undone);
}

TEST_F(FilterWindow, OutlineOnTrueColourChangesNothing) {
  OpenPicture(testing::PhotoPicture(32, 24));
  app.filtering->OpenFilterWindow(kBlur);
  // A blur preview is put up first, so that the checks below prove Outline removes it and does not
  // merely start from a blank state.
  app.filtering->UpdateFilterPreview();
  ASSERT_GT(f.previewChangeCount, 0u);
  app.filtering->OpenFilterWindow(kOutline);  // as Repeat reaches it
  app.filtering->UpdateFilterPreview();
  EXPECT_EQ(f.previewChangeCount, 0u);
  EXPECT_TRUE(doc().previewRgba.empty() || doc().previewUsed.Empty());
  // FilterRgba gives no changed pixels for this kind, so Apply ends in its branch for nothing to
  // change and still closes the window.
  app.filtering->ApplyCurrentFilter();
  EXPECT_EQ(app.shell.status.text, "Outline: nothing to change.");
  EXPECT_TRUE(UndoLabels().empty());
  EXPECT_FALSE(f.filterOpen);
}

// With the card's hooks, the kinds it runs preview there unless the fit
// diffuses errors; Apply still works the result out on the processor.
TEST_F(FilterWindow, CardPreviewAndItsLimits) {
  int runs = 0;
  // The comma expression counts the run and returns true, so the card seems to succeed although
  // nothing is drawn.
  f.gpu.run = [&runs](const GpuFilterRequest&) { return ++runs, true; };
  f.gpu.uploadMask = [](const std::vector<uint8_t>&, int32_t, int32_t) { return true; };
  f.gpu.uploadCube = [](const std::vector<uint32_t>&) { return true; };
  OpenPicture(Stripes(24, 24));
  struct Case {
    int32_t kind, n, dither;
    bool onCard;
  };
  // Blur leaves the card when dither goes from 1 to 2, and Pixelate when n goes from 32 to 33.
  // Outline does not run there at all.
  for (const Case& c : {Case{kBlur, 2, 1, true}, Case{kBlur, 2, 2, false}, Case{kPixelate, 32, 0, true},
                        Case{kPixelate, 33, 0, false}, Case{kOutline, 2, 0, false}}) {
    SCOPED_TRACE(std::to_string(c.kind) + " n " + std::to_string(c.n) + " dither " + std::to_string(c.dither));
    app.filtering->OpenFilterWindow(c.kind);
    f.filterSettings.n = c.n;
    f.filterSettings.dither = c.dither;
    app.filtering->UpdateFilterPreview();
    EXPECT_EQ(f.previewOnGpu, c.onCard);
  }
  app.filtering->OpenFilterWindow(kBlur);
  f.filterSettings.dither = 1;
  app.filtering->UpdateFilterPreview();
  ASSERT_TRUE(f.previewOnGpu);
  bool bar = false;
  EXPECT_EQ(FilterPreviewStateText(*app.filtering, bar), "Previewed on the GPU (Apply works it out exactly)");
  app.filtering->ApplyCurrentFilter();
  EXPECT_EQ(LastLabel(), "Blur");
}

}  // namespace
}  // namespace qrl
