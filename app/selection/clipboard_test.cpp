// Copy, paste, the selection commands and dropped files on a headless App.
// The clipboard is a stand-in here (the X11 one is tested against xclip in
// platform/); dropped files are PNG files written for the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/app.h"
#include "app/tests/headless_app.h"
#include "app/selection/selection_module.h"
#include "paint/brush.h"
#include "document/tests/test_pictures.h"
#include "platform/clipboard_image.h"
#include "platform/tests/huge_png.h"
#include "app/files/files_module.h"
#include "app/strokes/strokes_module.h"

namespace qrl {
namespace {

// Runs the copy, paste, selection and drop commands on an App and checks what they leave behind:
// status text, pixels, undo steps and message boxes. A test builds an EditApp, sets the current
// layer, selection or tool by hand, calls one command and reads the result. Copies arrive in the
// same clip fields that pastes read, so a test can fill them with Offer or look at what a copy put
// there. Layer pixels are numbers into these five colours, which is why a pasted (250, 5, 5) is
// expected to become 1, the red, and why number 9 shows as white, the last.
const std::vector<Rgb> kClipColours = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

// An App with one open picture whose clipboard and message boxes end in plain fields. The hooks
// capture this, so an EditApp has to stay where it was built.
struct EditApp : testing::HeadlessApp {
  // The stand-in clipboard.
  std::vector<uint8_t> clip;
  // Size in pixels of what clip holds, four bytes a pixel; a new copy or Offer replaces all three
  // fields together.
  uint32_t clipW = 0, clipH = 0;
  // The reason getImage hands back with a refusal; left empty, the command has to find its own
  // words.
  std::string clipError;
  // Caption and text of each message box in the order shown, recorded instead of waiting for an
  // answer.
  std::vector<std::pair<std::string, std::string>> boxes;

  explicit EditApp(int w = 8, int h = 4, bool trueColour = false) {
    // Accepts every picture, so the tests here see copies that succeed.
    app.strokes->edit.putImage = [this](const std::vector<uint8_t>& rgba, uint32_t cw, uint32_t ch) {
      clip = rgba, clipW = cw, clipH = ch;
      return true;
    };
    app.strokes->edit.getImage = [this](std::vector<uint8_t>& rgba, uint32_t& cw, uint32_t& ch, std::string& error) {
      // Set before the empty check, so that a refused read still carries its reason.
      error = clipError;
      // An empty clip stands for a clipboard without a usable picture; with clipError set it
      // stands for one that was found but refused.
      if (clip.empty()) return false;
      rgba = clip, cw = clipW, ch = clipH;
      return true;
    };
    app.shell.hooks.showMessage = [this](App::MessageKind, const std::string& caption, const std::string& text) {
      boxes.push_back({caption, text});
    };
    // The last argument is the number of layers. Tests mostly work on layer 1 and leave layer 0
    // beneath it.
    auto d = testing::PalettePicture(w, h, kClipColours, 2);
    if (trueColour) {
      d->colourMode = ColourMode::TrueColour;
      // Gives each layer fully see-through packed colours, one a pixel, while its colour numbers
      // stay as they were.
      for (Layer& l : d->layers) l.rgba.assign(d->PixelCount(), 0);
    }
    Open(std::move(d));
  }
  void Offer(std::vector<uint8_t> rgba, uint32_t w, uint32_t h) { clip = std::move(rgba), clipW = w, clipH = h; }
};

std::vector<uint8_t> Pixel(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return {r, g, b, a}; }

TEST(Clipboard, CopiesTheCurrentLayerInsideTheSelection) {
  EditApp t;
  Document& d = t.doc();
  d.layers[0].pixels.assign(d.PixelCount(), 2);  // colour beneath, never copied from a selection
  // Pixel 0 stays see-through, so the three selected pixels cover a see-through, an ordinary and
  // an out-of-range number.
  d.layers[1].pixels[1] = 1;
  d.layers[1].pixels[2] = 9;  // past the palette: its last colour
  d.currentLayer = 1;
  // Both corners are inside the rectangle: columns 0 to 2 of row 0 make the 3 x 1 copy checked
  // below.
  t.session->selection = Selection::Rectangle(0, 0, 2, 0, d.width, d.height);
  struct Case {
    bool transparentIndex;
    std::vector<uint8_t> first;
  } cases[] = {{true, Pixel(0, 0, 0, 0)}, {false, Pixel(0, 0, 0, 255)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.transparentIndex);
    t.app.settings.png_transparent_index = c.transparentIndex;
    t.app.selection->CopyToClipboard();
    EXPECT_EQ(t.app.shell.status.text, "Copied the selection to the clipboard.");
    ASSERT_EQ(t.clipW, 3u);
    ASSERT_EQ(t.clipH, 1u);
    EXPECT_EQ(std::vector<uint8_t>(t.clip.begin(), t.clip.begin() + 4), c.first);
    EXPECT_EQ(std::vector<uint8_t>(t.clip.begin() + 4, t.clip.begin() + 8), Pixel(255, 0, 0, 255));
    EXPECT_EQ(std::vector<uint8_t>(t.clip.begin() + 8, t.clip.end()), Pixel(255, 255, 255, 255));
  }
  // Without a selection, the picture as the canvas shows it.
  t.session->selection = Selection();
  t.app.selection->CopyToClipboard();
  EXPECT_EQ(t.app.shell.status.text, "Copied the image, as this canvas shows it, to the clipboard.");
  EXPECT_EQ(t.clipW, 8u);
  // Bytes 12 to 15 are pixel 3, where layer 1 is see-through and the green of layer 0 shows. The
  // copy of the selection left that layer out.
  EXPECT_EQ(std::vector<uint8_t>(t.clip.begin() + 12, t.clip.begin() + 16), Pixel(0, 255, 0, 255));
}

TEST(Clipboard, TrueColourCopiesAndBrushesTakeTheColoursShown) {
  EditApp t(8, 4, true);
  Document& d = t.doc();
  d.currentLayer = 1;
  // Had the copy read these numbers, it would give blue, colour 3, instead of the packed colours.
  d.layers[1].pixels.assign(d.PixelCount(), 3);  // stale colour numbers
  d.layers[1].rgba[0] = PackRgba(10, 20, 30, 128);
  t.session->selection = Selection::Rectangle(0, 0, 1, 0, d.width, d.height);
  t.app.selection->CopyToClipboard();
  // A copy of a true-colour layer keeps its alpha of 128 as it is, unlike the brush below.
  EXPECT_EQ(t.clip, (std::vector<uint8_t>{10, 20, 30, 128, 0, 0, 0, 0}));
  t.app.selection->SelectionToBrush();
  EXPECT_EQ(t.app.shell.status.text, "The selection is now the brush.");
  // The brush holds the colour of a pixel at least half opaque, as a pick-up
  // does, and copies it back opaque.
  EXPECT_TRUE(t.app.strokes->tools.paint.brush.trueColour);
  // A brush pixel is its packed colour with the alpha bits zero, or -1 for a hole. Alpha 128 is
  // enough to count as paint; the second pixel, with alpha 0, becomes the hole.
  EXPECT_EQ(t.app.strokes->tools.paint.brush.pixels, (std::vector<int32_t>{int32_t(PackRgba(10, 20, 30, 0)), -1}));
  // With the selection gone, copying turns to the brush before it would fall back on the picture.
  t.session->selection = Selection();
  t.app.selection->CopyToClipboard();
  EXPECT_EQ(t.app.shell.status.text, "Copied the brush to the clipboard.");
  EXPECT_EQ(t.clip, (std::vector<uint8_t>{10, 20, 30, 255, 0, 0, 0, 0}));
}

TEST(Clipboard, TheSelectionAsBrushIsWhatFreehandStamps) {
  EditApp t;
  Document& d = t.doc();
  d.currentLayer = 1;
  d.layers[1].pixels[1] = 1;
  d.layers[1].pixels[2] = 3;
  t.session->selection = Selection::Rectangle(0, 0, 2, 0, d.width, d.height);
  // Starts on another tool to show that taking a brush switches to Freehand.
  t.app.strokes->tools.tool = Tool::Rectangle;
  t.app.selection->SelectionToBrush();
  EXPECT_EQ(t.app.strokes->tools.tool, Tool::Freehand);
  const Brush& brush = t.app.strokes->tools.paint.brush;
  // The see-through pixel becomes -1, a hole that paints nothing, not the see-through colour.
  EXPECT_EQ(brush.pixels, (std::vector<int32_t>{-1, 1, 3}));
  EXPECT_TRUE(brush.ownColours);
  // A click stamps the brush's own colours at its centre pixel (1, 0).
  t.session->selection = Selection();
  // The centre of the 3 x 1 brush goes to (4, 2), so it covers columns 3 to 5 of row 2. The hole
  // leaves column 3 see-through, and columns 4 and 5 get 1 and 3.
  t.app.strokes->BeginStroke(t.view, 4, 2, false);
  t.app.strokes->EndStroke();
  EXPECT_EQ(d.layers[1].pixels[size_t(2) * 8 + 3], d.seeThrough);
  EXPECT_EQ(d.layers[1].pixels[size_t(2) * 8 + 4], 1);
  EXPECT_EQ(d.layers[1].pixels[size_t(2) * 8 + 5], 3);
  // An outline is painted with too.
  t.app.selection->OutlineBrush();
  // The outline adds a pixel on each side, so 3 x 1 grows to 5 x 3.
  EXPECT_EQ(t.app.strokes->tools.paint.brush.width, 5);
  EXPECT_EQ(t.app.strokes->tools.paint.brush.height, 3);
}

TEST(Clipboard, PasteAsANewLayerLandsCentredOrAtTheSelection) {
  struct Case {
    const char* name;
    bool selection;
    // Expected top-left corner of the pasted picture. Centred, it is (64 - 100) / 2 = -18 and (64
    // - 50) / 2 = 7; otherwise it is the selection's corner.
    int x, y;
  } cases[] = {{"centred", false, -18, 7}, {"at the selection", true, 3, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditApp t(64, 64);
    std::vector<uint8_t> rgba(100 * 50 * 4, 0);
    for (int i = 0; i < 100 * 50; ++i) rgba[4 * i] = 250, rgba[4 * i + 3] = 255;
    t.Offer(rgba, 100, 50);
    // The selection gives the place and nothing else: the picture is neither cut to its 7 x 5
    // pixels nor scaled to them.
    if (c.selection) t.session->selection = Selection::Rectangle(3, 5, 9, 9, 64, 64);
    t.app.selection->PasteAsNewLayer();
    EXPECT_EQ(t.app.shell.status.text, "Pasted as a new layer, matched to this palette.");
    Document& d = t.doc();
    ASSERT_EQ(d.layers.size(), 3u);
    const Layer& l = d.layers[d.currentLayer];
    EXPECT_EQ(l.name, "Pasted");
    IntRect covered;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        if (l.pixels[size_t(y) * 64 + x] != d.seeThrough) covered.Include(x, y);
    // The picture's extent cut to the canvas: centred it covers columns 0 to 63 and rows 7 to 56,
    // at the selection columns 3 to 63 and rows 5 to 54.
    EXPECT_EQ(covered, (IntRect{std::max(c.x, 0), std::max(c.y, 0), std::min(c.x + 99, 63), std::min(c.y + 49, 63)}));
    EXPECT_EQ(l.pixels[size_t(covered.y0) * 64 + covered.x0], 1);
    EXPECT_EQ(t.session->undo.UndoList().back().label, "Paste as new layer");
    // The whole paste is one undo step, which takes the new layer away again.
    ASSERT_TRUE(t.session->undo.Undo());
    EXPECT_EQ(d.layers.size(), 2u);
    ASSERT_TRUE(t.session->undo.Redo());
    EXPECT_EQ(d.layers[d.currentLayer].pixels, l.pixels);
  }
}

TEST(Clipboard, PasteAsABrushMatchesColoursAndRefusesGiants) {
  EditApp t;
  t.app.strokes->tools.tool = Tool::Rectangle;
  // The same red on either side of the limit: alpha 128 is kept and matched to colour 1, alpha 127
  // becomes a hole.
  t.Offer({250, 5, 5, 128, 250, 5, 5, 127}, 2, 1);
  t.app.selection->PasteFromClipboard(false);
  EXPECT_EQ(t.app.shell.status.text, "Pasted a 2 x 1 brush, matched to this palette. Click to place it.");
  EXPECT_EQ(t.app.strokes->tools.paint.brush.pixels, (std::vector<int32_t>{1, -1}));
  EXPECT_TRUE(t.app.strokes->tools.paint.brush.ownColours);
  EXPECT_TRUE(t.app.strokes->tools.paint.ownColours);
  EXPECT_EQ(t.app.strokes->tools.tool, Tool::Freehand);
  t.Offer(std::vector<uint8_t>(4097 * 4, 255), 4097, 1);
  t.app.selection->PasteFromClipboard(false);
  EXPECT_EQ(t.app.shell.status.text, "That image is too large to use as a brush.");
  // The refusal comes before the brush is touched: the 2 x 1 one from the first paste is still
  // there.
  EXPECT_EQ(t.app.strokes->tools.paint.brush.width, 2);
}

TEST(Clipboard, PasteAsANewImageIsNamedForItsNumber) {
  EditApp t;
  t.Offer({1, 2, 3, 255}, 1, 1);
  t.app.selection->PasteFromClipboard(true);
  EXPECT_EQ(t.app.shell.status.text, "Pasted as a new image.");
  ASSERT_EQ(t.app.workspace.sessions.size(), 2u);
  // The picture opened by EditApp is the first session, so the pasted one takes number 2.
  EXPECT_EQ(t.app.workspace.sessions.back()->name, "Pasted 2");
  // The new image exists nowhere on disk, so it starts as changed.
  EXPECT_TRUE(t.app.workspace.sessions.back()->Head().changed);
  EXPECT_EQ(t.app.ActiveSession(), t.app.workspace.sessions.back().get());
}

TEST(Clipboard, RefusedPicturesLeaveTheDocumentAlone) {
  struct Case {
    const char* name;
    std::string error;
    // Status line expected; null means that the clipboard's own error is shown word for word.
    const char* status;
  } cases[] = {
      {"nothing", "", "The clipboard doesn't hold an image."},
      {"too large", ClipboardTooLargeText(100000, 100000), nullptr},
      {"damaged", "The bitmap is damaged or of a kind Quorel can't read.", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditApp t;
    t.clipError = c.error;
    const auto layers = t.doc().layers.size();
    t.app.selection->PasteAsNewLayer();
    EXPECT_EQ(t.app.shell.status.text, c.status ? c.status : c.error);
    t.app.selection->PasteFromClipboard(false);
    EXPECT_EQ(t.app.shell.status.text, c.status ? c.status : c.error);
    EXPECT_EQ(t.doc().layers.size(), layers);
    EXPECT_TRUE(t.session->undo.UndoList().empty());
    EXPECT_EQ(t.app.workspace.sessions.size(), 1u);
  }
}

TEST(SelectionCommands, ChangesAreUndoStepsAndCountWhatIsSelected) {
  EditApp t(8, 4);
  Session& s = *t.session;
  // Replacing an empty selection by an empty one changes nothing and must leave no undo step.
  t.app.selection->ChangeSelection(s, Selection(), "Select");
  EXPECT_TRUE(s.undo.UndoList().empty());
  // Mode 0 replaces the selection: columns 0 to 3 by rows 0 to 2 are the 12 pixels in the status
  // line.
  t.app.selection->ApplySelectionChange(s, Selection::Rectangle(0, 0, 3, 2, 8, 4), 0, "Select");
  EXPECT_EQ(t.app.shell.status.text,
            "Selected 12 pixels. Shift adds, Alt takes away, Shift+Alt keeps the overlap; Ctrl+D deselects.");
  t.app.selection->ChangeSelection(s, s.selection, "Select");
  EXPECT_EQ(s.undo.UndoList().size(), 1u);
  // Mode 1 keeps the overlap. The rectangles share no pixel, so nothing is left; adding would have
  // given 14 pixels and taking away 12.
  t.app.selection->ApplySelectionChange(s, Selection::Rectangle(6, 3, 7, 3, 8, 4), 1, "Select");
  EXPECT_EQ(t.app.shell.status.text, "Nothing selected.");
  EXPECT_TRUE(s.selection.Empty());
  ASSERT_TRUE(s.undo.Undo());
  EXPECT_EQ(s.selection, Selection::Rectangle(0, 0, 3, 2, 8, 4));
}

TEST(SelectionCommands, DeleteAndCutRespectLocksAndNeedASelection) {
  EditApp t(8, 4);
  Document& d = t.doc();
  d.currentLayer = 1;
  d.layers[1].pixels.assign(d.PixelCount(), 2);
  // Without a selection a cut stops before copying, so the clipboard keeps what it had.
  t.app.selection->CutSelection();
  EXPECT_EQ(t.app.shell.status.text, "Select something first (M for a rectangle, L for a lasso).");
  EXPECT_TRUE(t.clip.empty());
  t.session->selection = Selection::Rectangle(0, 0, 1, 0, 8, 4);
  d.layers[1].locked = true;
  d.layers[1].name = "Ink";
  // Cutting copies first and deletes second, and the lock stops just the second half.
  t.app.selection->CutSelection();
  EXPECT_EQ(t.app.shell.status.text, "\"Ink\" is locked.");
  EXPECT_EQ(t.clipW, 2u);  // copied all the same
  EXPECT_EQ(d.layers[1].pixels[0], 2);
  d.layers[1].locked = false;
  t.app.selection->DeleteSelection("Delete selection");
  EXPECT_EQ(d.layers[1].pixels[0], d.seeThrough);
  // Pixel 2 lies outside the selection and keeps its colour.
  EXPECT_EQ(d.layers[1].pixels[2], 2);
  EXPECT_EQ(t.session->undo.UndoList().back().label, "Delete selection");
}

TEST(SelectionCommands, MagicWandPicksAlikePixelsAndWrapsRoundEdges) {
  EditApp t(8, 4);
  Document& d = t.doc();
  // Colour 1 in columns 0 and 7, colour 4 (white) between, colour 2 at (3, 0).
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) d.layers[0].pixels[size_t(y) * 8 + x] = (x == 0 || x == 7) ? 1 : 4;
  d.layers[0].pixels[3] = 2;
  d.currentLayer = 0;
  struct Case {
    const char* name;
    int x, y, mode;
    bool wrap, joined;
    int tolerance;
    // Joined from (0, 0) gives the 4 pixels of column 0; anywhere adds column 7 for 8. With wrap
    // on, x = -1 becomes 7, but the region does not spread across the edge, so the count is 4 and
    // not 8. Tolerance 100 takes in all 32 pixels.
    size_t count;  // pixels selected after
  } cases[] = {
      {"joined", 0, 0, 0, false, true, 0, 4},
      {"anywhere", 0, 0, 0, false, false, 0, 8},
      {"beside, wrap on", -1, 1, 0, true, true, 0, 4},  // samples (7, 1)
      {"beside, wrap off", -1, 1, 0, false, true, 0, 0},
      {"loose tolerance", 1, 0, 0, false, true, 100, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case empty, so that the count is the wand's work alone.
    t.session->selection = Selection();
    d.wrapAround = c.wrap;
    t.app.strokes->tools.wandJoined = c.joined;
    t.app.strokes->tools.wandTolerance = c.tolerance;
    t.app.selection->MagicWandAt(*t.session, c.x, c.y, c.mode);
    EXPECT_EQ(t.session->selection.Count(), c.count);
  }
  // Beside the picture with a mode that adds: nothing changes.
  t.session->selection = Selection::Rectangle(0, 0, 0, 0, 8, 4);
  d.wrapAround = false;
  // A miss in mode 0 clears the selection, as in the "beside, wrap off" case; in mode 2 it has
  // nothing to add, so the one pixel stays.
  t.app.selection->MagicWandAt(*t.session, 20, 1, 2);
  EXPECT_EQ(t.session->selection.Count(), 1u);
}

TEST(SelectionCommands, FillAndOutlineUseTheLeftColour) {
  EditApp t(8, 4);
  Document& d = t.doc();
  d.currentLayer = 1;
  t.app.strokes->tools.leftColour = 3;
  t.session->selection = Selection::Rectangle(1, 1, 2, 1, 8, 4);
  t.app.selection->FillSelectionWithTiles();
  // Index 9 is (1, 1) in a picture 8 wide; 10 is the other selected pixel and 11 the first one
  // outside.
  EXPECT_EQ(d.layers[1].pixels[9], 3);
  EXPECT_EQ(d.layers[1].pixels[10], 3);
  EXPECT_EQ(d.layers[1].pixels[11], d.seeThrough);
  EXPECT_EQ(t.session->undo.UndoList().back().label, "Fill selection");
  d.layers[1].locked = true;
  d.layers[1].name = "Sky";
  // A colour other than the 3 already there, so that a fill getting past the lock would show.
  t.app.strokes->tools.leftColour = 2;
  t.app.selection->FillSelectionWithTiles();
  EXPECT_EQ(t.app.shell.status.text, "\"Sky\" is locked.");
  EXPECT_EQ(d.layers[1].pixels[9], 3);
  t.app.strokes->tools.paint.brush = Brush::FromPixels(1, 1, {4});
  t.app.selection->OutlineBrush();
  EXPECT_EQ(t.app.shell.status.text, "Outlined the brush in the left colour.");
  EXPECT_EQ(t.app.strokes->tools.paint.brush.width, 3);
  // The outline takes the four direct neighbours in colour 2 and leaves the corners as holes; the
  // brush's own pixel 4 stays.
  EXPECT_EQ(t.app.strokes->tools.paint.brush.pixels, (std::vector<int32_t>{-1, 2, -1, 2, 4, 2, -1, 2, -1}));
}

// Layers whose pixels are not their own keep them: an adjustment layer has
// none, an object layer's are drawn again from its objects (the Layers panel
// offers what a paint stroke is offered).
TEST(SelectionCommands, FillAndDeleteLeaveLayersWithoutPixelsOfTheirOwn) {
  for (LayerKind kind : {LayerKind::Adjustment, LayerKind::Objects}) {
    for (int fill = 0; fill < 2; ++fill) {
      SCOPED_TRACE(std::string(kind == LayerKind::Objects ? "objects" : "adjustment") + (fill ? ", fill" : ", delete"));
      EditApp t(8, 4);
      Document& d = t.doc();
      d.currentLayer = 1;
      d.layers[1].kind = kind;
      d.layers[1].name = "Over";
      // Differs from both the left colour and see-through, so a fill or a delete reaching the
      // layer would show.
      d.layers[1].pixels[9] = 2;
      t.app.strokes->tools.leftColour = 3;
      t.session->selection = Selection::Rectangle(0, 0, 7, 3, 8, 4);
      t.app.SetStatus("");
      if (fill) t.app.selection->FillSelectionWithTiles();
      else t.app.selection->DeleteSelection("Delete selection");
      EXPECT_EQ(d.layers[1].pixels[9], 2);
      EXPECT_TRUE(t.session->undo.UndoList().empty());
      if (kind == LayerKind::Objects) {
        // An object layer raises a choice for the user instead of the refusal an adjustment layer
        // gets.
        EXPECT_TRUE(t.app.strokes->tools.objectPaintChoice);
      } else {
        EXPECT_EQ(t.app.shell.status.text,
                  "\"Over\" is an adjustment layer: it has no pixels, it adjusts the layers beneath. Pick a picture "
                  "layer to paint.");
      }
    }
  }
}

TEST(SelectionCommands, RecentColoursKeepTwentyFourWithoutRepeats) {
  EditApp t;
  // Notes 0 to 26 and then 0, 1 and 2 again, 27 different colours in all. The latest goes to the
  // front, so the list ends as 2, 1, 0, 26 down to 6, which is 24 entries.
  for (int i = 0; i < 30; ++i) {
    t.app.strokes->tools.leftColour = i % 27;
    t.app.selection->NoteRecentColours(t.doc());
  }
  EXPECT_EQ(t.app.strokes->edit.recentLeft.size(), 24u);
  EXPECT_EQ(t.app.strokes->edit.recentLeft.front(), (std::pair<bool, uint32_t>{false, 2}));
  // The right colour never changed, so noting it 30 times leaves one entry.
  EXPECT_EQ(t.app.strokes->edit.recentRight.size(), 1u);
}

// A PNG file of w x h of one colour but for its see-through top-left pixel.
std::filesystem::path WritePng(const std::string& name, uint32_t w, uint32_t h, uint8_t alpha = 255) {
  // Widening w first makes the whole product size_t, so a large picture can't overflow 32 bits.
  std::vector<uint8_t> rgba(size_t(w) * h * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = 250, rgba[i + 3] = alpha;
  rgba[3] = 0;  // a see-through first pixel makes the see-through colour the file's first
  const auto dir = std::filesystem::temp_directory_path() / "qrl_drop_test";
  std::filesystem::create_directories(dir);
  const auto path = dir / name;
  const auto bytes = EncodeClipboardPng(rgba, w, h);
  // The stream is a temporary: it is flushed and closed at the end of this statement, so the file
  // is complete when the path is returned.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

TEST(DropFiles, PicturesDroppedOnACanvasBecomeLayersWhereTheyFell) {
  EditApp t(64, 64);
  View& v = *t.view;
  v.zoom = 4;  // one screen pixel a picture pixel
  // The canvas area starts at screen point (100, 50) and the picture is panned 10 to the right, so
  // a drop at (110, 50) falls on 110 - 100 - 10 = 0 and 50 - 50 - 0 = 0.
  v.areaX0 = 100, v.areaY0 = 50, v.areaX1 = 400, v.areaY1 = 300, v.panX = 10, v.panY = 0;
  v.areaFrame = t.app.workspace.canvasFrame;
  const auto a = WritePng("a.png", 10, 10), b = WritePng("b.png", 10, 10), c = WritePng("c.png", 10, 10);
  t.app.files->DropFiles({a.string(), b.string(), c.string()}, 110, 50);  // picture point (0, 0)
  EXPECT_EQ(t.app.shell.status.text, "3 pictures added as new layers, matched to this palette.");
  Document& d = t.doc();
  ASSERT_EQ(d.layers.size(), 5u);
  // Each file is an undo step of its own, so they can be taken back one by one.
  EXPECT_EQ(t.session->undo.UndoList().size(), 3u);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const Layer& l = d.layers[2 + k];
    // A layer is named after its file without the extension.
    EXPECT_EQ(l.name, std::string(1, char('a' + k)));
    IntRect covered;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        if (l.pixels[size_t(y) * 64 + x] != d.seeThrough) covered.Include(x, y);
    // Half of 10 is 5, so the pictures start at -5, 3 and 11. The first is cut to pixels 0 to 4 by
    // the canvas edge; the others cover 3 to 12 and 11 to 20.
    const int at = -5 + 8 * k;  // centred on the point, each 8 further on
    EXPECT_EQ(covered, (IntRect{std::max(at, 0), std::max(at, 0), at + 9, at + 9}));
  }
}

TEST(DropFiles, BadDropsGetASentenceAndChangeNothing) {
  EditApp t(64, 64);
  View& v = *t.view;
  v.areaX0 = 0, v.areaY0 = 0, v.areaX1 = 500, v.areaY1 = 500;
  v.areaFrame = t.app.workspace.canvasFrame;
  // A folder with a picture's extension, so the name alone can't tell it from a file.
  const auto dir = std::filesystem::temp_directory_path() / "qrl_drop_test" / "folder.png";
  std::filesystem::create_directories(dir);
  const auto locked = WritePng("locked.png", 4, 4);
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  const auto huge = std::filesystem::temp_directory_path() / "qrl_drop_test" / "huge.png";
  {
    // As RGBA this size would need 40 GB, so it has to be refused by its measurements, not by
    // trying to hold it.
    const auto bytes = test::PngClaiming(100000, 100000);
    std::ofstream(huge, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  const auto damaged = WritePng("damaged.png", 4, 4);
  // A PNG's 8-byte signature and 25-byte header chunk take 33 bytes, so 30 cut the file off inside
  // the header's checksum.
  std::filesystem::resize_file(damaged, 30);
  struct Case {
    const char* name;
    std::string path;
    std::string caption, start;
  } cases[] = {
      {"folder", dir.string(), "Could not open the file", "folder.png: It is a folder, not a picture file."},
      {"damaged", damaged.string(), "Could not open the file", "damaged.png: "},
      {"100000 x 100000", huge.string(), "Could not open the file", "huge.png: The picture is empty or too large"},
      {"unreadable", locked.string(), "Could not open the file", "locked.png: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "unreadable" && geteuid() == 0) continue;  // root reads every file
    // Drops the box of the case before, so that exactly one box belongs to this file.
    t.boxes.clear();
    t.app.files->DropFiles({c.path}, 10, 10);
    ASSERT_EQ(t.boxes.size(), 1u);
    EXPECT_EQ(t.boxes[0].first, c.caption);
    // rfind from position 0 can match just at the start, so this asks whether the text begins with
    // c.start.
    EXPECT_EQ(t.boxes[0].second.rfind(c.start, 0), 0u) << t.boxes[0].second;
    // The folder's sentence is given whole and may be matched exactly; the others must go on after
    // c.start, so that a bare file name without a reason fails.
    EXPECT_GT(t.boxes[0].second.size(), c.start.size() - (std::string(c.name) == "folder" ? 1 : 0));
    EXPECT_EQ(t.doc().layers.size(), 2u);
    EXPECT_TRUE(t.session->undo.UndoList().empty());
  }
  // Gives the owner access again, or the next run could not write over locked.png.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

TEST(DropFiles, APaletteWithoutACanvasAsksForOne) {
  EditApp t;
  t.app.workspace.activeView = nullptr;
  // The path doesn't exist, yet the box asks for an image: the lack of a canvas is reported ahead
  // of any trouble with the file.
  t.app.files->DropFiles({"/nowhere/colours.gpl"}, 0, 0);
  ASSERT_EQ(t.boxes.size(), 1u);
  EXPECT_EQ(t.boxes[0], (std::pair<std::string, std::string>{"Open an image first", "A palette needs an image to go into."}));
}

}  // namespace
}  // namespace qrl
