// Palette edits of the App without a window: files brought in as the palette
// (dropped on the Palette window or named by their kind), typed colours, the
// palette library's folder, the library's preview and moving a colour.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/app.h"
#include "app/palettes/palette_module.h"
#include "app/tests/headless_app.h"
#include "document/palette_use.h"
#include "document/tests/test_pictures.h"
#include "palette/colour_map.h"
#include "app/palettes/palette_panel.h"
#include "app/canvases/canvas_module.h"
#include "app/files/files_module.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

std::vector<Rgb> UseRamp16() {
  std::vector<Rgb> colours;
  for (int i = 0; i < 16; ++i) colours.push_back({uint8_t(i * 16), uint8_t(255 - i * 16), 100});
  return colours;
}

struct PaletteApp : testing::HeadlessApp {
  std::vector<std::pair<std::string, std::string>> boxes;
  fs::path folder;

  PaletteApp() {
    app.shell.hooks.showMessage = [this](App::MessageKind, const std::string& caption, const std::string& text) {
      boxes.push_back({caption, text});
    };
    auto d = testing::PalettePicture(8, 4, UseRamp16());
    d->mode.maxColours = 16;
    for (size_t i = 0; i < d->PixelCount(); ++i) d->layers[0].pixels[i] = uint8_t(i % 16);
    Open(std::move(d));
    folder = fs::temp_directory_path() / ("qrl_palette_app_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    app.palettes->palettePanel.folder = folder / "Palettes";
  }
  ~PaletteApp() { fs::remove_all(folder); }
  std::vector<std::string> History() { return UndoLabels(); }
  fs::path Write(const std::string& name, const std::string& bytes) {
    const fs::path path = folder / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
};

// An Adobe colour table whose count field names `count` colours.
std::string ActNaming(int count) {
  std::string bytes(772, '\0');
  for (int i = 0; i < 256; ++i) bytes[size_t(3 * i)] = char(i);
  bytes[768] = char(count >> 8);
  bytes[769] = char(count & 255);
  return bytes;
}

TEST(PaletteDrops, FilesLoadAsOneStepAndBadOnesLoseNothing) {
  const struct {
    const char* what;
    const char* name;
    std::string bytes;
    bool onPaletteWindow;
    const char* status;  // empty: no palette loaded
    Rgb first;
  } cases[] = {
      {"a 300-colour .act is cut to 256, the rest reported", "big.act", ActNaming(300), false,
       "Load palette big.act: 16 colours. 240 left out: this screen mode has 16.", {0, 0, 0}},
      {"a hex list on the Palette window", "list.txt", "#FF0000\n#00FF00\n", true,
       "Load palette list.txt: 2 colours.", {255, 0, 0}},
      {"a hex list elsewhere is not a palette", "list.txt", "#FF0000\n#00FF00\n", false, "", {0, 255, 100}},
      {"a damaged .act", "short.act", std::string(100, 'x'), false, "", {0, 255, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PaletteApp t;
    t.app.palettes->palettePanel.x0 = 100;
    t.app.palettes->palettePanel.y0 = 100;
    t.app.palettes->palettePanel.x1 = 300;
    t.app.palettes->palettePanel.y1 = 400;
    t.app.palettes->palettePanel.drawnFrame = t.app.workspace.canvasFrame;
    const std::vector<Rgb> before = t.head().palettes[0].colours;
    const fs::path path = t.Write(c.name, c.bytes);
    const float at = c.onPaletteWindow ? 200.0f : 900.0f;
    t.app.files->DropFiles({path.string()}, at, at);
    EXPECT_EQ(t.head().palettes[0].colours[0], c.first);
    if (*c.status) {
      EXPECT_EQ(t.History(), std::vector<std::string>{std::string("Load palette ") + c.name});
      EXPECT_EQ(t.app.shell.status.text, c.status);
      EXPECT_EQ(t.head().PaletteSize(), 16);
      ASSERT_TRUE(t.session->undo.Undo());
      EXPECT_EQ(t.head().palettes[0].colours, before);
    } else {
      EXPECT_TRUE(t.History().empty());
      EXPECT_EQ(t.head().palettes[0].colours, before);
      ASSERT_FALSE(t.boxes.empty());
    }
  }
  // A Palette window drawn three frames ago no longer takes drops.
  PaletteApp t;
  t.app.palettes->palettePanel = {};
  t.app.palettes->palettePanel.x1 = t.app.palettes->palettePanel.y1 = 1000;
  t.app.palettes->palettePanel.drawnFrame = t.app.workspace.canvasFrame - 3;
  EXPECT_FALSE(t.app.palettes->palettePanel.Contains(10, 10, t.app.workspace.canvasFrame));
}

TEST(HexField, TypedFormsSetTheColourSnappedAndBadTextChangesNothing) {
  const struct {
    const char* text;
    int32_t bits;
    bool ok;
    Rgb colour;
  } cases[] = {
      {"#abc", 8, true, {0xAA, 0xBB, 0xCC}},
      {"#12 34 56", 8, true, {0x12, 0x34, 0x56}},
      {"F0A", 8, true, {255, 0, 170}},
      {"#123456", 3, true, {0, 36, 73}},  // snapped to 3 bits a gun
      {"#12345", 8, false, {16, 239, 100}},
      {"#GGG", 8, false, {16, 239, 100}},
      {"", 8, false, {16, 239, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    PaletteApp t;
    t.head().system.bits = c.bits;
    EXPECT_EQ(t.app.palettes->EnterHexColour(t.doc(), 0, 1, c.text), c.ok);
    EXPECT_EQ(t.head().palettes[0].colours[1], c.colour);
    EXPECT_EQ(t.History().size(), c.ok ? 1u : 0u);
    if (!c.ok) {
      EXPECT_EQ(t.app.shell.status.text, "Type a colour as #RRGGBB (or #RGB).");
    }
  }
}

TEST(PaletteLibrary, AddingSavesUnderAFreeNameThatTheListingShows) {
  PaletteApp t;
  t.head().palettes[0].name = "Sky/Sea #2";
  std::string error;
  ASSERT_TRUE(t.app.palettes->AddToPaletteLibrary(error)) << error;
  t.app.palettes->palettePanel.readLibrary = false;
  ASSERT_TRUE(t.app.palettes->AddToPaletteLibrary(error)) << error;
  EXPECT_TRUE(t.app.palettes->palettePanel.readLibrary);
  EXPECT_EQ(t.app.shell.status.text, "Added to your palettes in the library.");
  const std::vector<PalettePreset> list = ReadPaletteLibrary(t.app.palettes->PaletteLibraryFolder());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "Sky_Sea _2");
  EXPECT_EQ(list[1].name, "Sky_Sea _2 2");
  EXPECT_EQ(list[1].group, "Yours");
  EXPECT_EQ(list[1].colours, t.head().palettes[0].colours);

  // A library folder that cannot be made: the writer's sentence in a box.
  t.app.palettes->palettePanel.folder = t.Write("a file", "x") / "Palettes";
  EXPECT_FALSE(t.app.palettes->AddToPaletteLibrary(error));
  ASSERT_EQ(t.boxes.size(), 1u);
  EXPECT_EQ(t.boxes[0].first, "Couldn't save the palette");
}

TEST(PalettePreview, ShowsOnItsViewOnlyAndChangesNothing) {
  PaletteApp t;
  View* other = t.app.NewView(t.session);
  const std::vector<Rgb> greys = {{7, 7, 7}, {9, 9, 9}};
  t.app.palettes->palettePanel.preview = greys;
  t.app.palettes->palettePanel.previewView = t.view;
  EXPECT_EQ(t.app.canvases->ShownPalette(t.view), greys);
  EXPECT_EQ(t.app.canvases->ShownPalette(other), UseRamp16());
  EXPECT_EQ(t.head().palettes[0].colours, UseRamp16());
}

TEST(MoveColour, OneStepThePictureTheSameAndTheDrawingColoursFollow) {
  PaletteApp t;
  t.app.workspace.activeView = t.view;
  t.app.strokes->tools.leftColour = 2;
  const std::vector<uint8_t> picture = t.app.canvases->ViewPictureRgba(t.view);
  ASSERT_TRUE(t.app.palettes->ApplyPaletteMap(MakeMoveColourMap(16, 2, 5), 16, "Move colour"));
  EXPECT_EQ(t.History(), std::vector<std::string>{"Move colour"});
  EXPECT_EQ(t.app.canvases->ViewPictureRgba(t.view), picture);
  EXPECT_EQ(t.head().palettes[0].colours[5], UseRamp16()[2]);
  EXPECT_EQ(t.app.strokes->tools.leftColour, 5);
}

// The Palette window's steps, as its colour slots and stencil row call them.
TEST(PaletteWindowSteps, SlotClicksDropsAndTheStencil) {
  PaletteApp t;
  t.app.workspace.activeView = t.view;
  Session& s = *t.session;
  // Left and right clicks choose the drawing colours and the one edited; the
  // see-through colour's true-colour value is clear.
  ClickPaletteSlot(t.app.strokes->tools, s, 0, 3, 0, false);
  EXPECT_EQ(t.app.strokes->tools.leftColour, 3);
  EXPECT_EQ(t.app.strokes->tools.editSlot, 3);
  EXPECT_EQ(t.app.strokes->tools.leftRgba, PackRgba(UseRamp16()[3]));
  ClickPaletteSlot(t.app.strokes->tools, s, 0, int32_t(t.head().seeThrough), 1, false);
  EXPECT_EQ(t.app.strokes->tools.rightColour, int32_t(t.head().seeThrough));
  EXPECT_EQ(t.app.strokes->tools.rightRgba, 0u);
  // Ctrl+click locks and unlocks a colour and turns the stencil on.
  s.picture->stencilOn = false;
  const uint64_t changes = s.picture->stencilChanges;
  ClickPaletteSlot(t.app.strokes->tools, s, 0, 7, 0, true);
  EXPECT_TRUE(s.picture->stencil[7]);
  EXPECT_TRUE(s.picture->stencilOn);
  EXPECT_EQ(t.app.strokes->tools.leftColour, 3);
  InvertStencil(s, 16);
  EXPECT_FALSE(s.picture->stencil[7]);
  EXPECT_TRUE(s.picture->stencil[0]);
  EXPECT_FALSE(s.picture->stencil[16]);
  ClearStencil(s);
  EXPECT_EQ(std::count(s.picture->stencil.begin(), s.picture->stencil.end(), true), 0);
  EXPECT_EQ(s.picture->stencilChanges, changes + 3);
  // A drop on itself or off the palette is nothing; a drop with Ctrl swaps.
  t.app.palettes->DropPaletteColour(4, 4, 16, false);
  t.app.palettes->DropPaletteColour(4, 16, 16, false);
  EXPECT_TRUE(t.History().empty());
  const std::vector<uint8_t> picture = t.app.canvases->ViewPictureRgba(t.view);
  t.app.palettes->DropPaletteColour(4, 9, 16, true);
  EXPECT_EQ(t.History(), std::vector<std::string>{"Swap colours"});
  EXPECT_EQ(t.app.canvases->ViewPictureRgba(t.view), picture);
  EXPECT_EQ(t.head().palettes[0].colours[9], UseRamp16()[4]);
  EXPECT_EQ(t.head().palettes[0].colours[4], UseRamp16()[9]);
  EXPECT_EQ(t.app.shell.status.text.rfind("Colour 4 swapped with 9. The picture looks the same; undo puts it back.", 0), 0u);
}

// The colour editor's HSV memory keeps the hue of a colour gone grey and the
// saturation and hue of one gone black, but only for the same colour slot.
TEST(PaletteWindowSteps, TheHsvMemoryKeepsWhatAGreyOrBlackColourLoses) {
  PalettePanel p;
  p.FollowColour(1, 0, 5, {255, 0, 0});
  EXPECT_FLOAT_EQ(p.saturation, 1.0f);
  EXPECT_FLOAT_EQ(p.brightness, 1.0f);
  p.hue = 120;  // as the HSV tab leaves it
  p.FollowColour(1, 0, 5, {0, 0, 0});  // the same slot gone black
  EXPECT_FLOAT_EQ(p.brightness, 0.0f);
  EXPECT_FLOAT_EQ(p.saturation, 1.0f);
  EXPECT_FLOAT_EQ(p.hue, 120.0f);
  p.FollowColour(1, 0, 5, {128, 128, 128});  // gone grey: the hue stays
  EXPECT_FLOAT_EQ(p.saturation, 0.0f);
  EXPECT_FLOAT_EQ(p.hue, 120.0f);
  p.FollowColour(1, 0, 6, {0, 0, 0});  // another slot starts afresh
  EXPECT_FLOAT_EQ(p.saturation, 0.0f);
  EXPECT_FLOAT_EQ(p.hue, 0.0f);
}

}  // namespace
}  // namespace qrl
