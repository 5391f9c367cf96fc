// The canvas's Amiga HAM look without a window: when it shows and with what
// badge, the key that decides when it is made again, the View menu's choice
// and the pixels it shows.
#include "app/machines/ham_look.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "app/app.h"
#include "app/machines/machine_module.h"
#include "app/tests/headless_app.h"
#include "app/machines/machine_dialogs.h"
#include "app/menu_items.h"
#include "document/tests/test_pictures.h"
#include "machines/ham.h"
#include "app/file_type.h"

namespace qrl {
namespace {

// Each row gives the choice, the document's depth and whether it is a picture, then the depth and
// badge expected. The rows where choice and document disagree matter most: the deeper of the two
// wins, while the badge's wording follows the choice.
TEST(HamLook, DepthAndBadgeFollowTheChoiceAndTheDocument) {
  struct Case {
    int32_t show, documentDepth;
    bool picture;
    int32_t depth;
    const char* badge;
  } cases[] = {
      {0, 0, true, 0, nullptr},
      {1, 0, true, 6, "Shown as Amiga HAM6"},
      {2, 0, true, 8, "Shown as Amiga HAM8"},
      {0, 6, true, 6, "Amiga HAM6 picture"},
      {0, 8, true, 8, "Amiga HAM8 picture"},
      {1, 8, true, 8, "Shown as Amiga HAM8"},  // a HAM8 document is never shown with fewer colours
      {2, 6, true, 8, "Shown as Amiga HAM8"},
      {0, 7, true, 0, nullptr},                // only 6 and 8 are HAM depths
      {2, 8, false, 0, nullptr},               // tile maps show no HAM look
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "show " << c.show << ", document HAM" << c.documentDepth
                                    << (c.picture ? "" : ", a map"));
    EXPECT_EQ(HamLookDepth(c.show, c.documentDepth, c.picture), c.depth);
    const char* badge = HamLookBadge(c.show, c.documentDepth, c.picture);
    if (c.badge)
      EXPECT_STREQ(badge, c.badge);
    else
      EXPECT_EQ(badge, nullptr);
  }
}

// Starts from one set of inputs and changes a single field at a time, so a field dropped from the
// key fails under its own name.
TEST(HamLook, KeyChangesWithEachInputAndFollowsAStrokeEveryThirdFrame) {
  HamLookInputs base;
  base.serial = 7;
  base.layersVersion = base.paletteVersion = 3;
  base.sessionChanges = 4;
  base.depth = 6;
  base.layerMask = 1;
  base.viewId = 2;
  base.pixels = 64;
  base.frame = 3;
  const uint64_t key = HamLookKey(base);
  EXPECT_NE(key, 0u) << "0 means nothing cached";
  const std::pair<const char*, std::function<void(HamLookInputs&)>> changes[] = {
      {"serial", [](HamLookInputs& i) { ++i.serial; }},
      {"layers version", [](HamLookInputs& i) { ++i.layersVersion; }},
      {"palette version", [](HamLookInputs& i) { ++i.paletteVersion; }},
      {"session changes", [](HamLookInputs& i) { ++i.sessionChanges; }},
      {"document HAM depth", [](HamLookInputs& i) { i.hamDepth = 6; }},
      {"look's depth", [](HamLookInputs& i) { i.depth = 8; }},
      {"palette set", [](HamLookInputs& i) { i.paletteIndex = 1; }},
      {"layer mask", [](HamLookInputs& i) { i.layerMask = 3; }},
      {"view", [](HamLookInputs& i) { i.viewId = 3; }},
      {"animation frame", [](HamLookInputs& i) { i.currentFrame = 1; }},
      {"stroke starts", [](HamLookInputs& i) { i.strokeOfView = true; }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    // A fresh copy for each row keeps the changes from adding up.
    HamLookInputs in = base;
    change(in);
    EXPECT_NE(HamLookKey(in), key);
  }
  // Without a stroke the frame counter doesn't matter; with one it does
  // every third frame, up to 1,048,576 pixels.
  auto keyAt = [&](bool stroke, uint64_t pixels, int32_t frame) {
    HamLookInputs in = base;
    in.strokeOfView = stroke;
    in.pixels = pixels;
    in.frame = frame;
    return HamLookKey(in);
  };
  // Frames 3 and 9 fall into different groups of three (1 and 3), so equal keys show that the
  // counter is left out without a stroke.
  EXPECT_EQ(keyAt(false, 64, 3), keyAt(false, 64, 9));
  // 3 / 3 and 5 / 3 are both 1, so the look is kept within the group; frame 6 starts group 2 and
  // changes the key.
  EXPECT_EQ(keyAt(true, 64, 3), keyAt(true, 64, 5));
  EXPECT_NE(keyAt(true, 64, 5), keyAt(true, 64, 6));
  EXPECT_NE(keyAt(true, 1048576, 5), keyAt(true, 1048576, 6));
  // One pixel over the limit, the same step from frame 5 to 6 no longer changes the key.
  EXPECT_EQ(keyAt(true, 1048577, 5), keyAt(true, 1048577, 6));
}

// Starts the App without settings or a first canvas, then opens the given document, so the test's
// picture is the only one and no saved choice can interfere.
struct HamCanvas : testing::HeadlessApp {
  explicit HamCanvas(std::unique_ptr<Document> d) : HeadlessApp(testing::NoSettingsNoCanvas()) {
    EXPECT_TRUE(started);
    Open(std::move(d));
  }
};

// Returns a copy, because the entry found points into the local menu list. A missing entry fails
// the expectation and comes back without children instead of as a null pointer.
MenuEntry HamSubmenu(App& app) {
  const std::vector<Menu> menus = MainMenus(app);
  const MenuEntry* entry = FindMenuEntry(menus, "View", "Show as Amiga HAM");
  EXPECT_NE(entry, nullptr);
  return entry ? *entry : MenuEntry{};
}

// Runs the three items in the order HAM8, HAM6, Off, so each run really changes the choice and Off
// has something to switch off.
TEST(HamLook, TheViewMenuChoosesTicksAndSaysWhatTheCanvasShows) {
  HamCanvas c(testing::PalettePicture(4, 2, {{0, 0, 0}, {255, 255, 255}}));
  const MenuEntry menu = HamSubmenu(c.app);
  ASSERT_EQ(menu.children.size(), 3u) << "no greyed line for a picture that isn't HAM";
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(menu.children[i].Enabled());
    EXPECT_EQ(menu.children[i].ticked, i == 0);
    EXPECT_EQ(menu.children[i].tooltip.empty(), i != 2) << "the last item carries the submenu's tooltip";
  }
  struct Case {
    const char* label;
    int32_t show;
    const char* status;  // null: the status line keeps what it said
  } cases[] = {
      {"HAM8 (64 base colours, AGA)", 2,
       "The canvas shows how an Amiga HAM8 screen would: the palette's first colours are the base colours; "
       "others are reached by modifying."},
      {"HAM6 (16 base colours, 4,096 colours)", 1,
       "The canvas shows how an Amiga HAM6 screen would: the palette's first colours are the base colours; "
       "others are reached by modifying."},
      {"Off", 0, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    // A known text shows whether the item wrote to the status line: Off must leave "before"
    // standing.
    c.app.shell.status.text = "before";
    // Plants a look with a key that isn't 0, so that the check below can see it being cleared.
    c.app.machines->hamLook.shown = {{7, 12345, 0, 0, 0}};
    ASSERT_TRUE(RunMenuEntry(c.app, "View", k.label));
    EXPECT_EQ(c.app.machines->hamLook.show, k.show);
    EXPECT_EQ(c.app.machines->hamLook.shown.at(0).key, 0u) << "the cached look is forgotten";
    EXPECT_EQ(c.app.shell.status.text, k.status ? k.status : "before");
    // The ticks belong to the entries built at that moment, so the menu is built anew after each
    // choice.
    const MenuEntry now = HamSubmenu(c.app);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(now.children[size_t(i)].ticked, i == k.show);
  }
  // A HAM picture says so in a greyed line.
  c.doc().hamDepth = 8;
  // The choice is Off by now, so the fourth line comes from the document's depth alone.
  const MenuEntry ham = HamSubmenu(c.app);
  ASSERT_EQ(ham.children.size(), 4u);
  EXPECT_EQ(ham.children[3].kind, MenuEntry::Kind::Text);
  EXPECT_EQ(ham.children[3].label,
            "This picture is HAM8 itself: it's always shown so\n(Image > Pixel art > Amiga HAM picture).");
}

// Compares chosen pixels of one picture at both depths. The base colours are exact, so what
// differs between HAM6 and HAM8 comes from the levels each can hold and from the number of base
// colours.
TEST(HamLook, PixelsAreThePictureAsTheViewsFirstColoursReachIt) {
  // Base colours black, grey 8 and white; beyond the first 16, a blue and an
  // orange, neither of them a base colour.
  std::vector<Rgb> colours(32, Rgb{});
  colours[1] = {8, 8, 8};
  colours[2] = {255, 255, 255};
  colours[17] = {255, 136, 0};
  colours[20] = {0, 0, 255};
  HamCanvas c(testing::PalettePicture(4, 2, colours));
  // The first row holds two greys and two whites; the second starts with blue and orange. Entries
  // 20 and 17 lie beyond HAM6's 16 base colours but within HAM8's 64.
  c.doc().layers[0].pixels = {1, 1, 2, 2, 20, 17, 0, 0};
  auto pixel = [](const std::vector<uint8_t>& rgba, size_t i) { return Rgb{rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2]}; };

  const std::vector<uint8_t> six = HamLookRgba(*c.app.machines, *c.view, 6), eight = HamLookRgba(*c.app.machines, *c.view, 8);
  ASSERT_EQ(six.size(), 8u * 4);
  ASSERT_EQ(eight.size(), 8u * 4);
  EXPECT_EQ(pixel(eight, 0), (Rgb{8, 8, 8})) << "HAM8 holds grey 8 as a base colour";
  // HAM6 has 16 levels a gun, 17 apart: 8 is 8 away from 0 and 9 away from 17, so it goes to
  // black.
  EXPECT_EQ(pixel(six, 0), (Rgb{0, 0, 0})) << "HAM6's nearest to grey 8 is black";
  EXPECT_EQ(pixel(six, 2), (Rgb{255, 255, 255}));
  EXPECT_EQ(pixel(six, 4), (Rgb{0, 0, 255})) << "blue reached by modifying the row's black";
  // A HAM pixel that isn't a base colour changes one gun of its left neighbour, and orange differs
  // from blue in more than one. 255 and 136 are both multiples of 17, so the miss is due to reach
  // and not to rounding.
  EXPECT_NE(pixel(six, 5), (Rgb{255, 136, 0})) << "two guns away from blue, and no base colour";
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(six[i * 4 + 3], 255);

  // The view's own palette set gives the base colours.
  c.doc().AddPalette("Second", 0);
  // 68 is 4 x 17, a level HAM6 holds exactly, so the first pixel, which uses entry 1, can be
  // compared without rounding.
  c.head().palettes[1].colours[1] = {68, 68, 68};
  c.view->paletteSet = 1;
  EXPECT_EQ(pixel(HamLookRgba(*c.app.machines, *c.view, 6), 0), (Rgb{68, 68, 68}));
}

// Starts with the choice at HAM8 and applies HAM6 through the dialog's command line. If the choice
// stayed at 2, the badge would still say "Shown as Amiga HAM8" over a HAM6 document.
TEST(HamLook, TheHamDialogsOkHandsTheCanvasBackToTheDocumentsDepth) {
  HamCanvas c(testing::PalettePicture(4, 2, {{0, 0, 0}, {255, 255, 255}}));
  c.app.machines->hamLook.show = 2;
  OpenHamDialog(*c.app.machines);
  c.app.machines->dialogs.ham.depth = 6;
  UpdateHamPreview(*c.app.machines);
  ASSERT_TRUE(c.app.commands.registry.RunLine(HamLine(c.app.machines->dialogs.ham)).ok);  // the OK button's line
  EXPECT_EQ(c.app.machines->hamLook.show, 0);
  // The expected text is a std::string so that the characters are compared and not the pointers.
  EXPECT_EQ(HamLookBadge(c.app.machines->hamLook.show, c.doc().hamDepth, true), std::string("Amiga HAM6 picture"));
}

}  // namespace
}  // namespace qrl
