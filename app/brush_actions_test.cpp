// The brush keys and the Brush menu on a headless App, the one brush record
// that the pick-up tool, Outline and Copy share, the paste items' enabled
// state, and the arrow keys on a selection and its transform.
#include "app/brush_actions.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/picture_extras/picture_extras_module.h"
#include "app/tests/headless_app.h"
#include "app/menu_items.h"
#include "app/shortcut_keys.h"
#include "app/selection/selection_module.h"
#include "document/tests/test_pictures.h"
#include "app/picture_extras/animation_windows.h"
#include "app/strokes/strokes_module.h"

namespace qrl {
namespace {

// Brush and layer pixels in the palette tests are indexes into this list, so 1 is red and copies
// as 255, 0, 0.
const std::vector<Rgb> kColours = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {9, 9, 9},
                                   {90, 90, 90}};

// A 16 x 8 picture of two layers on a canvas; a stand-in clipboard.
struct BrushApp : testing::HeadlessApp {
  std::vector<uint8_t> clip;
  uint32_t clipW = 0, clipH = 0;
  bool offered = false;  // what the stand-in clipboard says it holds
  int asked = 0;

  // The hooks capture `this`, so the fixture has to stay where it was built. They are set before
  // the early return, which gives a fixture without a canvas the same clipboard.
  explicit BrushApp(bool canvas = true) : HeadlessApp(testing::NoSettingsNoCanvas()) {
    app.strokes->edit.putImage = [this](const std::vector<uint8_t>& rgba, uint32_t w, uint32_t h) {
      clip = rgba, clipW = w, clipH = h;
      return true;
    };
    app.strokes->edit.getImage = [this](std::vector<uint8_t>& rgba, uint32_t& w, uint32_t& h, std::string&) {
      // An empty `clip` counts as a failed read, whatever `offered` says: the two are set
      // independently.
      if (clip.empty()) return false;
      rgba = clip, w = clipW, h = clipH;
      return true;
    };
    app.strokes->edit.hasImage = [this] {
      ++asked;
      return offered;
    };
    if (!canvas) return;
    auto d = testing::PalettePicture(16, 8, kColours, 2);
    // The second layer is made current because `layer()` hands out index 1, and the strokes and
    // selections are checked there.
    d->currentLayer = 1;
    Open(std::move(d));
  }
  Layer& layer() { return doc().layers[1]; }
  void Keys(const std::string& chord, int times = 1) {
    for (int i = 0; i < times; ++i) RunShortcuts(app, Press(chord));
  }

  // A chord such as "ctrl+]" or "shift+right": the last word is the key.
  static KeyInput Press(const std::string& chord) {
    static const std::map<std::string, int32_t> named = {
        {"left", kKeyLeft},   {"right", kKeyRight},   {"up", kKeyUp},
        {"down", kKeyDown},   {"enter", kKeyEnter},   {"escape", kKeyEscape}};
    KeyInput k;
    std::string rest = chord;
    // Each pass takes one word off the front: "ctrl+]" sets ctrl and leaves "]". The search starts
    // at 1, so a chord that is just "+" stays a key.
    for (size_t plus; (plus = rest.find('+', 1)) != std::string::npos; rest = rest.substr(plus + 1)) {
      const std::string word = rest.substr(0, plus);
      k.ctrl |= word == "ctrl";
      k.shift |= word == "shift";
      k.alt |= word == "alt";
    }
    // A word missing from the table is taken by its first character, so "x" and "." stand for
    // themselves, but a misspelt name such as "rihgt" would press r.
    const int32_t key = named.count(rest) ? named.at(rest) : int32_t(rest[0]);
    k.pressed = [key](int32_t which, bool) { return which == key; };
    return k;
  }
};

// A 3 x 2 brush of colours 1..6, its own colours on.
Brush Numbered() { return Brush::FromPixels(3, 2, {1, 2, 3, 4, 5, 6}); }

// Each row runs on a fixture of its own that starts with the numbered brush and left colour 4, so
// no row sees another's changes. `before` comes after that set-up and can override it.
TEST(BrushKeys, EachKeyAndItemChangesTheBrushAsItsMenuSays) {
  struct Row {
    const char* name;
    std::function<void(BrushApp&)> act;
    std::function<void(App&)> check;
    std::function<void(App&)> before;
  };
  auto key = [](const char* chord) { return [chord](BrushApp& t) { t.Keys(chord); }; };
  auto item = [](const char* label) {
    return [label](BrushApp& t) { ASSERT_TRUE(RunMenuEntry(t.app, "Brush", label)); };
  };
  // The width is checked beside the pixels because the list alone can't tell a 3 x 2 brush from a
  // 2 x 3 one. A clockwise turn of 1 2 3 over 4 5 6 reads 4 1, 5 2, 6 3.
  auto pixels = [](std::vector<int32_t> want, int32_t w) {
    return [want, w](App& a) {
      EXPECT_EQ(a.strokes->tools.paint.brush.width, w);
      EXPECT_EQ(a.strokes->tools.paint.brush.pixels, want);
      EXPECT_TRUE(a.strokes->tools.paint.brush.ownColours);
    };
  };
  auto builtIn = [](int32_t size) {
    return [size](App& a) {
      EXPECT_EQ(a.strokes->tools.paint.brushSize, size);
      EXPECT_EQ(a.strokes->tools.paint.brush, Brush::BuiltIn(a.strokes->tools.paint.brushShape, size));
      EXPECT_FALSE(a.strokes->tools.paint.brush.ownColours);
    };
  };
  // Only the stored size changes while the 3 x 2 brush stays, so these rows show that the keys
  // step from `brushSize`: from 5, Ctrl+] gives 6, not 4.
  auto sizeAt = [](int32_t size) { return [size](App& a) { a.strokes->tools.paint.brushSize = size; }; };
  const std::vector<Row> rows = {
      {"X flips across", key("x"), pixels({3, 2, 1, 6, 5, 4}, 3)},
      {"Y flips down", key("y"), pixels({4, 5, 6, 1, 2, 3}, 3)},
      {"Z turns clockwise", key("z"), pixels({4, 1, 5, 2, 6, 3}, 2)},
      {"Flip horizontally", item("Flip horizontally"), pixels({3, 2, 1, 6, 5, 4}, 3)},
      {"Flip vertically", item("Flip vertically"), pixels({4, 5, 6, 1, 2, 3}, 3)},
      {"Rotate 90 degrees", item("Rotate 90 degrees"), pixels({4, 1, 5, 2, 6, 3}, 2)},
      {"full stop: the built-in brush at size 1", key("."), builtIn(1), sizeAt(7)},
      {"Built-in brush keeps the size", item("Built-in brush"), builtIn(7), sizeAt(7)},
      {"Ctrl+] one larger", key("ctrl+]"), builtIn(6), sizeAt(5)},
      {"Ctrl+] stays at 32", key("ctrl+]"), builtIn(32), sizeAt(32)},
      {"Ctrl+[ one smaller", key("ctrl+["), builtIn(4), sizeAt(5)},
      {"Ctrl+[ stays at 1", key("ctrl+["), builtIn(1), sizeAt(1)},
      {"Larger built-in brush", item("Larger built-in brush"), builtIn(3), sizeAt(2)},
      {"Smaller built-in brush", item("Smaller built-in brush"), builtIn(1), sizeAt(2)},
      {"Double size", item("Double size"),
       pixels({1, 1, 2, 2, 3, 3, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 4, 4, 5, 5, 6, 6}, 6)},
      {"Halve size of 3 x 2 gives 1 x 1", item("Halve size"), pixels({5}, 1)},
      {"Handle", item("Top right"),
       [](App& a) { EXPECT_EQ(a.strokes->tools.paint.brush.handle, BrushHandle::TopRight); }},
      {"own colours off", item("Paint with the brush's own colours"),
       [](App& a) { EXPECT_FALSE(a.strokes->tools.paint.ownColours); }},
      {"O outlines in the left colour", key("o"),
       [](App& a) {
         // The ring adds a pixel on each side, so 3 x 2 becomes 5 x 4 and the old top left pixel
         // moves to (1, 1).
         EXPECT_EQ(a.strokes->tools.paint.brush.width, 5);
         EXPECT_EQ(a.strokes->tools.paint.brush.height, 4);
         EXPECT_EQ(a.strokes->tools.paint.brush.pixels[size_t(1) * 5 + 1], 1);
         EXPECT_EQ(a.strokes->tools.paint.brush.pixels[1], 4);  // the left colour above the top row
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    BrushApp t;
    t.app.strokes->tools.paint.brush = Numbered();
    t.app.strokes->tools.paint.ownColours = true;
    t.app.strokes->tools.leftColour = 4;
    if (row.before) row.before(t.app);
    // Read after the set-up, so that only the action itself can satisfy the check for a higher
    // number.
    const int32_t version = t.app.strokes->tools.brushVersion;
    t.app.shell.status.text.clear();
    row.act(t);
    row.check(t.app);
    EXPECT_GT(t.app.strokes->tools.brushVersion, version);  // previews and the animated brush see the change
    EXPECT_EQ(t.app.shell.status.text.find("Not in this build"), std::string::npos);
    EXPECT_TRUE(t.session->undo.UndoList().empty());  // brushes have no undo
  }
}

TEST(BrushKeys, BrushMenuStateFollowsTheBrush) {
  BrushApp t;
  auto entry = [&](const char* label) {
    // The menus are built anew for each lookup, so that ticks and enabled states follow the brush
    // as it is at that moment. The entry is returned as a copy, since `e` points into this local
    // list.
    const std::vector<Menu> menus = MainMenus(t.app);
    const MenuEntry* e = FindMenuEntry(menus, "Brush", label);
    EXPECT_NE(e, nullptr) << label;
    return e ? *e : MenuEntry{};
  };
  // The built-in 1 x 1 brush: ticked, nothing to halve, no own colours to paint.
  EXPECT_TRUE(entry("Built-in brush").ticked);
  EXPECT_FALSE(entry("Halve size").Enabled());
  EXPECT_FALSE(entry("Paint with the brush's own colours").Enabled());
  EXPECT_TRUE(entry("Centre").ticked);
  t.app.strokes->tools.paint.brush = Numbered();
  t.app.strokes->tools.paint.brush.handle = BrushHandle::BottomLeft;
  EXPECT_FALSE(entry("Built-in brush").ticked);
  EXPECT_TRUE(entry("Halve size").Enabled());
  EXPECT_TRUE(entry("Paint with the brush's own colours").Enabled());
  EXPECT_TRUE(entry("Bottom left").ticked);
  EXPECT_FALSE(entry("Centre").ticked);
  // Every item of the menu acts now.
  for (const Menu& m : MainMenus(t.app)) {
    if (m.name != "Brush") continue;
    // A std::function because the lambda has to call itself: it goes down into `children`, so
    // entries of submenus are checked as well.
    std::function<void(const std::vector<MenuEntry>&)> walk = [&](const std::vector<MenuEntry>& entries) {
      for (const MenuEntry& e : entries) {
        SCOPED_TRACE(e.label);
        EXPECT_TRUE(e.missing.empty());
        walk(e.children);
      }
    };
    walk(m.entries);
  }
  // "Pick up brush" takes the brush from one frame, even after the animated
  // pick-up was armed.
  t.app.pictureExtras->animation.animBrush.armed = true;
  t.Keys("b");
  EXPECT_EQ(t.app.strokes->tools.tool, Tool::PickUpBrush);
  EXPECT_FALSE(t.app.pictureExtras->animation.animBrush.armed);
}

TEST(BrushKeys, FlipsTurnTheAnimatedBrushAndKeepItInForce) {
  BrushApp t;
  AnimBrush& anim = t.app.pictureExtras->animation.animBrush;
  anim.cels = {Brush::FromPixels(2, 1, {1, 2}), Brush::FromPixels(2, 1, {3, 4}), Brush::FromPixels(2, 1, {5, 6})};
  // The middle cel is in use, so the brush must end as 3, 4 flipped; taking the first or last cel
  // instead would show.
  anim.index = 1;
  t.app.strokes->tools.paint.brush = anim.cels[1];
  t.app.strokes->tools.paint.brush.handle = BrushHandle::TopLeft;
  // Equal numbers put the animated brush in force; otherwise X would flip the brush alone.
  anim.generation = t.app.strokes->tools.brushVersion;
  t.Keys("x");
  ASSERT_EQ(anim.cels.size(), 3u);
  EXPECT_EQ(anim.cels[0].pixels, (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(anim.cels[2].pixels, (std::vector<int32_t>{6, 5}));
  EXPECT_EQ(t.app.strokes->tools.paint.brush.pixels, (std::vector<int32_t>{4, 3}));
  EXPECT_EQ(t.app.strokes->tools.paint.brush.handle, BrushHandle::TopLeft);
  EXPECT_EQ(anim.generation, t.app.strokes->tools.brushVersion);
  // Out of date (the brush was changed since): only the brush turns.
  t.app.strokes->tools.paint.brush = Brush::FromPixels(2, 1, {7, 8});
  ++t.app.strokes->tools.brushVersion;
  t.Keys("x");
  EXPECT_EQ(t.app.strokes->tools.paint.brush.pixels, (std::vector<int32_t>{8, 7}));
  // Still the result of the first flip; a second one would have given 1, 2 again.
  EXPECT_EQ(anim.cels[0].pixels, (std::vector<int32_t>{2, 1}));
}

// The pick-up tool, O, Copy and the Copy item's label share one brush.
TEST(OneBrush, APickedUpBrushIsTheOneOutlinedCopiedAndPainted) {
  BrushApp t;
  Layer& l = t.layer();
  // Three corners of a 2 x 2 box are filled, at (3, 2), (4, 2) and (4, 3); the fourth, (3, 3),
  // stays see-through and is picked up as -1.
  l.pixels[size_t(2) * 16 + 3] = 1;
  l.pixels[size_t(2) * 16 + 4] = 2;
  l.pixels[size_t(3) * 16 + 4] = 3;
  t.Keys("b");
  ASSERT_EQ(t.app.strokes->tools.tool, Tool::PickUpBrush);
  t.app.strokes->BeginStroke(t.view, 3, 2, false);
  t.app.strokes->UpdateStroke(4, 3);
  t.app.strokes->EndStroke();
  ASSERT_EQ(t.app.strokes->tools.paint.brush.pixels, (std::vector<int32_t>{1, 2, -1, 3}));
  EXPECT_NE(FindMenuEntry(MainMenus(t.app), "Edit", "Copy brush"), nullptr);

  // Ctrl+C copies the brush, not the picture.
  t.Keys("ctrl+c");
  EXPECT_EQ(t.app.shell.status.text, "Copied the brush to the clipboard.");
  ASSERT_EQ(t.clipW, 2u);
  ASSERT_EQ(t.clipH, 2u);
  EXPECT_EQ(std::vector<uint8_t>(t.clip.begin(), t.clip.begin() + 4), (std::vector<uint8_t>{255, 0, 0, 255}));
  // At four bytes a pixel, pixel 2 of the 2 x 2 brush starts at byte 8; it is the -1, which copies
  // with alpha 0.
  EXPECT_EQ(std::vector<uint8_t>(t.clip.begin() + 8, t.clip.begin() + 12), (std::vector<uint8_t>{0, 0, 0, 0}));

  // O rings the picked-up brush itself.
  t.app.strokes->tools.leftColour = 4;
  t.Keys("o");
  // The ring fills the pixels that touch the brush by a side, so corners stay -1. The gap inside
  // the brush touches 1 and 3 and turns 4 too.
  EXPECT_EQ(t.app.strokes->tools.paint.brush.pixels,
            (std::vector<int32_t>{-1, 4, 4, -1,  //
                                  4, 1, 2, 4,    //
                                  -1, 4, 3, 4,   //
                                  -1, -1, 4, -1}));
  // The outlined brush is what a click paints, and what Copy copies.
  t.app.strokes->tools.tool = Tool::Freehand;
  // A stroke begun and ended without an update is a single click; brush pixel (x, y) lands at (9 +
  // x, 4 + y).
  t.app.strokes->BeginStroke(t.view, 10, 5, false);
  t.app.strokes->EndStroke();
  EXPECT_EQ(l.pixels[size_t(5) * 16 + 10], 1);  // the centre handle (1, 1) lands on the click
  EXPECT_EQ(l.pixels[size_t(5) * 16 + 11], 2);
  EXPECT_EQ(l.pixels[size_t(4) * 16 + 10], 4);
  t.Keys("ctrl+c");
  EXPECT_EQ(t.clipW, 4u);
  // Pasting it back is the same brush again.
  t.app.strokes->tools.paint.brush = Brush::BuiltIn(1, 1);
  t.Keys("ctrl+v");
  EXPECT_EQ(t.app.strokes->tools.paint.brush.width, 4);
  // Pixel 5 is (1, 1) in a brush 4 wide: the copied red was matched back to index 1.
  EXPECT_EQ(t.app.strokes->tools.paint.brush.pixels[5], 1);
  EXPECT_TRUE(t.app.strokes->tools.paint.ownColours);

  // Full stop puts the built-in brush back; Copy copies the picture then.
  t.Keys(".");
  EXPECT_FALSE(t.app.strokes->tools.paint.brush.ownColours);
  EXPECT_NE(FindMenuEntry(MainMenus(t.app), "Edit", "Copy image"), nullptr);
  t.Keys("ctrl+c");
  EXPECT_EQ(t.app.shell.status.text, "Copied the image, as this canvas shows it, to the clipboard.");
  EXPECT_EQ(t.clipW, 16u);
}

TEST(OneBrush, ATrueColourBrushCopiesItsColoursAndOutlinesInTheLeftColour) {
  BrushApp t;
  Document& d = t.doc();
  d.colourMode = ColourMode::TrueColour;
  // The picture was built with a palette, so after the mode is switched by hand each layer's
  // colour plane is sized here, before pixel 0 is written.
  for (Layer& l : d.layers) l.rgba.assign(d.PixelCount(), 0);
  t.layer().rgba[0] = PackRgba(10, 20, 30, 255);
  t.app.strokes->tools.tool = Tool::PickUpBrush;
  // Beginning and ending on the same pixel picks up a brush of 1 x 1, which is why the clipboard
  // holds just four bytes.
  t.app.strokes->BeginStroke(t.view, 0, 0, false);
  t.app.strokes->EndStroke();
  ASSERT_TRUE(t.app.strokes->tools.paint.brush.trueColour);
  t.app.selection->CopyToClipboard();
  EXPECT_EQ(t.clip, (std::vector<uint8_t>{10, 20, 30, 255}));
  t.app.strokes->tools.leftRgba = PackRgba(200, 100, 50, 255);
  t.app.selection->OutlineBrush();
  const Brush& b = t.app.strokes->tools.paint.brush;
  EXPECT_TRUE(b.trueColour);
  // The ring makes the brush 3 x 3, so 4 is the middle and 1 the pixel above it. The brush keeps
  // its colours with alpha 0, although the copy above came out with 255.
  EXPECT_EQ(b.pixels[4], int32_t(PackRgba(10, 20, 30, 0)));
  EXPECT_EQ(b.pixels[1], int32_t(PackRgba(200, 100, 50, 0)));
}

TEST(PasteItems, AreEnabledOnlyWhileTheClipboardOffersAPicture) {
  const char* items[] = {"Paste as brush", "Paste as new layer", "Paste as new image", "Paste as reference image"};
  struct Case {
    const char* name;
    bool canvas, offered;
    // In the order of `items`. Only the new image needs no canvas to land on, so it alone stays
    // enabled without one.
    bool enabled[4];
  } cases[] = {
      {"a canvas, a picture", true, true, {true, true, true, true}},
      {"a canvas, no picture", true, false, {false, false, false, false}},
      {"no canvas, a picture", false, true, {false, false, true, false}},
      {"no canvas, no picture", false, false, {false, false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BrushApp t(c.canvas);
    t.offered = c.offered;
    // The answer is kept for the menus, so it has to be asked for before they are built.
    t.app.strokes->edit.AskClipboard(100.0, true);
    const std::vector<Menu> menus = MainMenus(t.app);
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(items[i]);
      const MenuEntry* e = FindMenuEntry(menus, "Edit", items[i]);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->Enabled(), c.enabled[i]);
    }
  }
  // The clipboard is asked at most twice a second, and a copy of our own
  // enables the items at once.
  BrushApp t;
  t.app.strokes->edit.AskClipboard(10.0, true);
  // 0.2 seconds after the last question is too soon, while 10.6 is 0.6 seconds on and asks again.
  t.app.strokes->edit.AskClipboard(10.2);
  EXPECT_EQ(t.asked, 1);
  t.app.strokes->edit.AskClipboard(10.6);
  EXPECT_EQ(t.asked, 2);
  EXPECT_FALSE(FindMenuEntry(MainMenus(t.app), "Edit", "Paste as brush")->Enabled());
  t.app.selection->CopyToClipboard();
  // `offered` is still false here: the copy itself is what enables the item.
  EXPECT_TRUE(FindMenuEntry(MainMenus(t.app), "Edit", "Paste as brush")->Enabled());
}

// A 4 x 3 block of colour 2 at (2, 2) on the current layer, selected.
void SelectBlock(BrushApp& t) {
  // y runs 2 to 4 and x 2 to 5. The rectangle below takes the same corners inclusively, then the
  // picture's size.
  for (int y = 2; y < 5; ++y)
    for (int x = 2; x < 6; ++x) t.layer().pixels[size_t(y) * 16 + x] = 2;
  t.session->selection = Selection::Rectangle(2, 2, 5, 4, 16, 8);
}

// Counting a colour over the entire layer shows pixels lost or left behind in a move, which checks
// of single places would miss.
int32_t CountOf(const Layer& l, uint8_t value) { return int32_t(std::count(l.pixels.begin(), l.pixels.end(), value)); }

TEST(SelectionTransformKeys, ArrowsMoveTheTransformAndEnterAppliesOneStep) {
  BrushApp t;
  SelectBlock(t);
  ASSERT_TRUE(t.app.selection->BeginSelectionTransform(t.session));
  // Each step with Shift is 10, so three reach 30, beyond the 16 pixel width. The pixels aren't
  // cut off there, because only the offset grows until Enter.
  t.Keys("shift+right", 3);
  EXPECT_EQ(t.app.shell.status.text, "Moved 30, 0. Enter applies, Escape puts it back.");
  t.Keys("left", 21);
  t.Keys("down");
  t.Keys("up", 2);
  EXPECT_EQ(t.app.shell.status.text, "Moved 9, -1. Enter applies, Escape puts it back.");
  // Nothing moves, and nothing is applied, while a drag is under way.
  t.app.strokes->tools.strokeActive = true;
  t.Keys("right");
  t.Keys("enter");
  EXPECT_TRUE(t.app.selection->transform.on);
  t.app.strokes->tools.strokeActive = false;
  EXPECT_EQ(t.app.selection->transform.offsetX, 9);
  t.Keys("enter");
  EXPECT_FALSE(t.app.selection->transform.on);
  // The 27 arrow presses that moved it add up to one undo step.
  ASSERT_EQ(t.session->undo.UndoList().size(), 1u);
  EXPECT_EQ(t.session->undo.UndoList().back().label, "Move selection");
  // The block lands at (11, 1).
  EXPECT_EQ(t.layer().pixels[size_t(1) * 16 + 11], 2);
  // The block's far corner, (5, 4), moved by (9, -1).
  EXPECT_EQ(t.layer().pixels[size_t(3) * 16 + 14], 2);
  EXPECT_EQ(t.layer().pixels[size_t(2) * 16 + 2], t.head().seeThrough);
  EXPECT_EQ(CountOf(t.layer(), 2), 12);
}

TEST(SelectionTransformKeys, ArrowsOnASelectionLiftItAndEscapePutsItBack) {
  BrushApp t;
  SelectBlock(t);
  const std::vector<uint8_t> before = t.layer().pixels;
  // No transform is on yet, so this press both starts one and moves it by 1.
  t.Keys("right");
  ASSERT_TRUE(t.app.selection->transform.on);
  EXPECT_EQ(t.app.shell.status.text, "Moved 1, 0. Enter applies, Escape puts it back.");
  t.Keys("shift+up");  // the transform's step: 10 with Shift
  EXPECT_EQ(t.app.shell.status.text, "Moved 1, -10. Enter applies, Escape puts it back.");
  t.Keys("escape");
  EXPECT_FALSE(t.app.selection->transform.on);
  EXPECT_EQ(t.layer().pixels, before);
  EXPECT_TRUE(t.session->undo.UndoList().empty());

  // Moved and put down: one step, and undo brings the block back.
  t.Keys("down");
  t.Keys("enter");
  ASSERT_EQ(t.session->undo.UndoList().size(), 1u);
  // The block moved down by one covers rows 3 to 5: row 5 is newly filled and row 2 cleared.
  EXPECT_EQ(t.layer().pixels[size_t(5) * 16 + 2], 2);
  EXPECT_EQ(t.layer().pixels[size_t(2) * 16 + 2], t.head().seeThrough);
  ASSERT_TRUE(t.session->undo.Undo());
  EXPECT_EQ(t.layer().pixels, before);

  // The first step with Shift is the selection's: 8 pixels.
  t.Keys("shift+left");
  EXPECT_EQ(t.app.shell.status.text, "Moved -8, 0. Enter applies, Escape puts it back.");
  // Moved 8 left, the block would lie wholly outside the picture, yet Escape still restores it.
  t.Keys("escape");
  EXPECT_EQ(t.layer().pixels, before);

  // A locked layer says so and nothing moves.
  t.layer().locked = true;
  t.layer().name = "Ink";
  t.Keys("left");
  // BeginSelectionTransform refuses the layer, and NudgeSelection stops before any offset changes.
  EXPECT_EQ(t.app.shell.status.text, "\"Ink\" is locked.");
  EXPECT_FALSE(t.app.selection->transform.on);
  EXPECT_EQ(t.layer().pixels, before);
}

}  // namespace
}  // namespace qrl
