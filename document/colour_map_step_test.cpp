/*
 * Checks the step that renumbers a palette's colours: the numbers inside the document change, but
 * the picture must look the same. RichPicture builds a document that refers to colours in many
 * places, LookOf records what it shows, and the main test compares looks around
 * ApplyPaletteMapStep, then after undo and redo. The other tests pin down the status text, the
 * drawing colours, the gather map and the maps that are refused. Stencil, drawing colours and undo
 * stack live outside the document and are handed in beside it.
 */
#include "document/colour_map_step.h"

#include <gtest/gtest.h>

#include "document/compositing.h"
#include "document/tests/test_pictures.h"
#include "document/undo_stack.h"

namespace qrl {
namespace {

// A picture that names colours in every way a document can: two pixel
// layers (one multiplied), an objects layer, an inverting adjustment layer,
// three frames of which the second has its own palette, a copper colour
// change, a hue-shift cycle and a see-through colour.
std::unique_ptr<Document> RichPicture() {
  auto d = testing::BlankPicture(8, 4);
  std::vector<Rgb> colours;
  // Red alone (i * 16) makes all sixteen colours different, so a pixel left on an old number shows
  // as a changed colour. Colour 15, for example, is {240, 60, 41}.
  for (int i = 0; i < 16; ++i) colours.push_back(Rgb{uint8_t(i * 16), uint8_t(255 - i * 13), uint8_t((i * 71) % 256)});
  d->palettes[0].colours = colours;
  d->palettes[0].bank = {{1, 2, 3}};
  CycleRange cycle;
  cycle.firstSlot = 2;
  cycle.lastSlot = 5;
  d->palettes[0].cycles.push_back(cycle);
  d->AddPalette("Second", 0);
  d->seeThrough = 15;
  for (size_t i = 0; i < d->layers[0].pixels.size(); ++i) d->layers[0].pixels[i] = uint8_t((i * 5) % 12);
  int32_t top = d->AddLayer("Top");
  // Two pixels in three are the see-through 15, so the multiplied layer covers only part of the
  // picture; the rest run from 3 to 7.
  for (size_t i = 0; i < d->layers[size_t(top)].pixels.size(); ++i)
    d->layers[size_t(top)].pixels[i] = i % 3 ? 15 : uint8_t(3 + i % 5);
  d->layers[size_t(top)].blend = BlendMode::Multiply;
  int32_t objects = d->AddLayer("Objects");
  d->layers[size_t(objects)].kind = LayerKind::Objects;
  LayerObject text;
  text.colourIndex = 9;
  text.outline = 2;
  d->layers[size_t(objects)].objects.push_back(text);
  int32_t adjust = d->AddLayer("Invert");
  d->layers[size_t(adjust)].kind = LayerKind::Adjustment;
  d->layers[size_t(adjust)].adjustment = FilterSettings::ForKind(4);
  d->layers[size_t(adjust)].adjustment.colour = 7;
  d->layers[size_t(adjust)].opacity = 128;
  d->AddFrame(1, true);
  d->AddFrame(2, false);
  d->SetCurrentFrame(1);
  // While frame 1 is current the layers hold its pixels, so this writes that frame's picture:
  // numbers 0 to 13, two more than frame 0's bottom layer uses.
  for (size_t i = 0; i < d->layers[0].pixels.size(); ++i) d->layers[0].pixels[i] = uint8_t((i * 7) % 14);
  d->SetCurrentFrame(0);
  d->frames[1].hasPalette = true;
  d->frames[1].palette = colours;
  // Reversed, number 1 shows in frame 1 what number 14 shows in the main palette. Reordering only
  // the main palette would therefore change this frame's look.
  std::reverse(d->frames[1].palette.begin(), d->frames[1].palette.end());
  d->copper.changes.push_back(CopperChange::ColourChange(2, 3, Rgb{9, 9, 9}));
  return d;
}

// What the document shows, without the colour numbers behind it, which the step is meant to
// change.
struct Look {
  std::vector<std::vector<uint32_t>> frames;
  std::vector<uint8_t> copper;
  bool operator==(const Look&) const = default;
};

Look LookOf(const Document& d, uint32_t mask) {
  Look look;
  for (int32_t f = 0; f < d.FrameCount(); ++f) look.frames.push_back(d.FlattenFrameRgba(f, mask));
  look.copper = WithCopperApplied(d, mask, 0);
  return look;
}

TEST(ColourMapStep, EveryMapKeepsTheLookAndUndoRestoresTheBytes) {
  for (int32_t shown : {0, 1}) {  // with the main colours on show, then a frame's own
    for (int op = 0; op < 6; ++op) {
      SCOPED_TRACE("frame " + std::to_string(shown) + ", operation " + std::to_string(op));
      auto d = RichPicture();
      d->SetCurrentFrame(shown);
      uint32_t mask = d->VisibleLayerMask();
      int32_t used = 0;
      ColourNumberMap map;
      int32_t size = 16;
      switch (op) {
        case 0: map = MakeMoveColourMap(16, 2, 5); break;
        case 1: map = MakeSwapColourMap(16, 0, 3); break;
        case 2: map = ArrangeColours(*d, 0, 0, 15, ColourSortKind::Hue); break;
        case 3: map = ArrangeColours(*d, 0, 0, 15, ColourSortKind::MostUsed); break;
        case 4: map = MakeGatherColourMap(*d, used); break;
        default:
          map = MakeGatherColourMap(*d, used);
          size = std::max(used, 2);
          // Fewer colours leave the inverting layer fewer colours to land on,
          // which changes what it shows; the rest must look the same.
          mask &= ~(1u << 3);
          break;
      }
      // Taken after the switch, since operation 5 hides the layer at index 3 and both looks must
      // leave out the same layers.
      Look before = LookOf(*d, mask);
      Document original = *d;
      std::array<bool, 256> stencil{};
      // Colour 2 is marked in the stencil; after the step the mark must sit on the number that
      // colour 2 moved to.
      stencil[2] = true;
      int32_t left = 2, right = 9;
      uint64_t stencilChanges = 0;
      UndoStack undo;
      std::string status;
      // Only the move and the swap pass true, which leaves the drawing colours on their slots; the
      // next test shows both settings.
      ASSERT_TRUE(ApplyPaletteMapStep(*d, undo, {&stencil, &stencilChanges, &left, &right}, map, size,
                                      "Sort colours", op < 2, status));
      EXPECT_TRUE(d->changed);
      EXPECT_EQ(LookOf(*d, mask), before);
      EXPECT_EQ(d->palettes[0].colours.size(), size_t(size));
      EXPECT_EQ(d->palettes[0].bank, original.palettes[0].bank);
      // The frame not on show must end with the same palette length, or its colours and the
      // picture's numbers would no longer match.
      EXPECT_EQ(d->FramePalette(1 - shown).size(), size_t(size));
      EXPECT_TRUE(stencil[size_t(MapColourNumber(map, size, 2))]);
      EXPECT_EQ(stencilChanges, 1u);
      // Numbers kept outside the pixel planes follow the map too: the text's 9, the adjustment's 7
      // and the copper change's 3.
      EXPECT_EQ(d->layers[2].objects[0].colourIndex, MapColourNumber(map, size, 9));
      EXPECT_EQ(d->layers[3].adjustment.colour, MapColourNumber(map, size, 7));
      EXPECT_EQ(d->copper.changes[0].index, MapColourNumber(map, size, 3));
      int32_t leftAfter = left;
      ASSERT_TRUE(undo.Undo());
      // Undo is compared number by number, because equal looks could hide numbers that are still
      // permuted.
      for (size_t i = 0; i < d->layers.size(); ++i) EXPECT_EQ(d->layers[i].pixels, original.layers[i].pixels);
      for (size_t i = 0; i < d->frames.size(); ++i) {
        EXPECT_EQ(d->frames[i].cels, original.frames[i].cels);
        EXPECT_EQ(d->frames[i].palette, original.frames[i].palette);
      }
      EXPECT_EQ(d->palettes, original.palettes);
      EXPECT_EQ(d->stashedMainColours, original.stashedMainColours);
      EXPECT_EQ(d->copper, original.copper);
      EXPECT_EQ(d->seeThrough, original.seeThrough);
      EXPECT_TRUE(stencil[2]);
      EXPECT_EQ(left, leftAfter);  // drawing colours stay where the step put them
      ASSERT_TRUE(undo.Redo());
      EXPECT_EQ(LookOf(*d, mask), before);
    }
  }
}

TEST(ColourMapStep, StatusDrawingColoursAndCycleMessages) {
  auto d = RichPicture();
  std::array<bool, 256> stencil{};
  int32_t left = 5, right = 9;
  UndoStack undo;
  std::string status;
  // Swapping 3 and 9 sends the cycle's colours 2, 3, 4, 5 to 2, 9, 4, 5, which is no longer one
  // run of slots.
  ASSERT_TRUE(ApplyPaletteMapStep(*d, undo, {&stencil, nullptr, &left, &right}, MakeSwapColourMap(16, 3, 9),
                                  16, "Swap colours", true, status));
  EXPECT_EQ(status,
            "Swap colours: the picture looks the same. The range stays where it was. a colour cycle now uses "
            "chosen slots, since its colours moved apart. a colour cycle now uses chosen slots, since its "
            "colours moved apart.");
  EXPECT_EQ(left, 5);
  // The flag was true, so right keeps slot 9 even though the colour that was there went to 3.
  EXPECT_EQ(right, 9);
  ASSERT_TRUE(ApplyPaletteMapStep(*d, undo, {&stencil, nullptr, &left, &right}, MakeMoveColourMap(16, 9, 0), 16,
                                  "Move colour", false, status));
  // With false the drawing colours follow: moving 9 to 0 pushes 0 to 8 up by one, so 5 becomes 6
  // and 9 becomes 0.
  EXPECT_EQ(left, 6);
  EXPECT_EQ(right, 0);
  EXPECT_EQ(undo.UndoList().size(), 2u);
}

TEST(ColourMapStep, GatherExampleAndRemovingDownToTwo) {
  auto d = testing::BlankPicture(4, 1, 16);
  d->palettes[0].colours.resize(16);
  d->seeThrough = 15;
  d->layers[0].pixels = {0, 3, 9, 3};
  int32_t used = 0;
  // Indexed by old number, giving the new one. The pixels use 0, 3 and 9 and the see-through
  // colour is 15, so those four become 0, 1, 2 and 3; the unused ones follow in their old order, 1
  // to 4, 2 to 5 and so on.
  EXPECT_EQ(MakeGatherColourMap(*d, used), (ColourNumberMap{0, 4, 5, 1, 6, 7, 8, 9, 10, 2, 11, 12, 13, 14, 15, 3}));
  EXPECT_EQ(used, 4);
  d->layers[0].pixels = {15, 15, 15, 15};
  // Now 15 is the only colour in use and moves to 0, yet the palette keeps two entries because of
  // the max below.
  ColourNumberMap map = MakeGatherColourMap(*d, used);
  EXPECT_EQ(used, 1);
  UndoStack undo;
  std::string status;
  ASSERT_TRUE(ApplyPaletteMapStep(*d, undo, {}, map, std::max(used, 2), "Remove unused colours", false, status));
  EXPECT_EQ(d->PaletteSize(), 2);
  EXPECT_EQ(d->seeThrough, 0);
  EXPECT_EQ(d->layers[0].pixels, (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(ColourMapStep, BadMapsChangeNothing) {
  auto d = RichPicture();
  Document original = *d;
  UndoStack undo;
  std::string status;
  ColourNumberMap names300 = MakeSwapColourMap(16, 0, 1);
  // The rest of the map is a valid swap, so only this entry can cause the refusal.
  names300[4] = 300;
  struct Case { ColourNumberMap map; const char* sentence; } cases[] = {
      {{}, "The colour map is empty, so no colour would have a place to go."},
      {names300, "The colour map sends colour 4 to 300, which is not a colour number (0 to 255)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sentence);
    EXPECT_FALSE(ApplyPaletteMapStep(*d, undo, {}, c.map, 16, "Move colour", false, status));
    EXPECT_EQ(status, c.sentence);
    EXPECT_EQ(d->palettes, original.palettes);
    EXPECT_EQ(d->layers[0].pixels, original.layers[0].pixels);
    // RichPicture may already have set the flag, so this fails only if the refused step set it.
    EXPECT_FALSE(d->changed && !original.changed);
    EXPECT_TRUE(undo.UndoList().empty());
  }
}

}  // namespace
}  // namespace qrl
