/*
 * Checks how a Document keeps its layers, frames, palettes, tool preview and undo tiles consistent
 * while they are edited. The tests build small pictures, plant values straight into the public
 * fields, call one or two methods and read the fields back. Much of it turns on one split: the
 * current frame's content lives in the layers and in palette set 0, while other frames hold theirs
 * in stored cels, found by layer id, and in their own colour lists. SetCurrentFrame swaps the two,
 * so tests that plant or read stored cels depend on which frame is current.
 */
#include "document/document.h"
#include "document/tests/test_pictures.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>

namespace qrl {
namespace {

// The colour count also acts as a ceiling: a picture made with 16 has no room for another colour,
// so the tests that add colours ask for 32.
std::unique_ptr<Document> Make(int w, int h, int colours = 16) { return testing::BlankPicture(w, h, colours); }

// Both ends of the size range are clamped, 0 up to 1 and 9000 down to kMaxSide, and the stored
// screen mode has to follow the clamped size.
TEST(MakeDocument, ClampsSizeAndStartsWithOneOfEverything) {
  auto d = Make(0, 9000);
  EXPECT_EQ(d->width, 1);
  EXPECT_EQ(d->height, 8192);
  EXPECT_EQ(d->mode.width, 1);
  EXPECT_EQ(d->mode.height, 8192);
  ASSERT_EQ(d->palettes.size(), 1u);
  EXPECT_EQ(d->palettes[0].name, "Main");
  ASSERT_EQ(d->layers.size(), 1u);
  EXPECT_EQ(d->layers[0].name, "Background");
  EXPECT_EQ(d->layers[0].id, 1);
  ASSERT_EQ(d->frames.size(), 1u);
  EXPECT_EQ(d->frames[0].id, 1);
  EXPECT_EQ(d->frames[0].duration, 100);
  EXPECT_EQ(d->preview.size(), d->PixelCount());
  EXPECT_FALSE(d->changed);
  EXPECT_FALSE(d->copper.on);
  EXPECT_TRUE(d->copper.changes.empty());
  auto e = Make(8, 8);
  // The background and the first frame hold id 1, so the next of each gets 2. AddLayer and
  // AddFrame return an index, not an id.
  EXPECT_EQ(e->layers[e->AddLayer("")].id, 2);
  EXPECT_EQ(e->frames[e->AddFrame(1, false)].id, 2);
}

// A screen mode that lists its own colours overrides the system's colour model: the list becomes
// both the machine's table and the first palette.
TEST(MakeDocument, ModeWithOwnColoursBecomesTheMachinesTable) {
  ScreenMode mode;
  mode.maxColours = 4;
  mode.colours = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  auto d = MakeDocument(SystemProfile{}, mode);
  EXPECT_EQ(d->system.model, ColourModel::Table);
  EXPECT_EQ(d->system.table, mode.colours);
  EXPECT_EQ(d->palettes[0].colours, mode.colours);
}

// Two pictures with equal content still need different serials, or a cache could show one in place
// of the other.
TEST(MakeDocument, SerialsDifferAndCopiesKeepThem) {
  auto a = Make(4, 4), b = Make(4, 4);
  EXPECT_NE(a->serial, b->serial);
  Document copy = *a;
  EXPECT_EQ(copy.serial, a->serial);
  EXPECT_EQ(copy.layersVersion, a->layersVersion);
}

// The limit is 2^29 divided by the pixel count, rounded down and capped at 32. 4096 x 4096 is 2^24
// pixels and gives exactly 32; one more row makes the quotient just under 32, so 31.
TEST(Document, LayerLimit) {
  struct Case { int w, h, limit; } cases[] = {
      {4096, 4096, 32}, {4096, 4097, 31}, {8192, 8192, 8}, {1, 1, 32}, {320, 200, 32}};
  for (auto c : cases) EXPECT_EQ(Document::LayerLimit(c.w, c.h), c.limit) << c.w << "x" << c.h;
}

// Addresses are compared because PaletteColours returns a reference into the chosen set, not a
// copy. A number below the range picks the first set and one above it the last.
TEST(Document, PaletteColoursClampsTheSet) {
  auto d = Make(4, 4);
  d->AddPalette("Second", 0);
  d->palettes[1].colours[0] = {1, 2, 3};
  EXPECT_EQ(&d->PaletteColours(-3), &d->palettes[0].colours);
  EXPECT_EQ(&d->PaletteColours(999), &d->palettes[1].colours);
}

// The first 256 colours go to the main list and the rest to the bank, up to 4096 together: 300
// splits into 256 + 44, and 5000 into 256 + 3840 with the last 904 dropped.
TEST(Palette, SetColoursSplitsBankColours) {
  Palette p;
  p.SetColours(std::vector<Rgb>(300));
  EXPECT_EQ(p.colours.size(), 256u);
  EXPECT_EQ(p.bank.size(), 44u);
  p.SetColours(std::vector<Rgb>(5000));
  EXPECT_EQ(p.colours.size(), 256u);
  EXPECT_EQ(p.bank.size(), 3840u);
}

// All layers together hold at most 2^29 pixels, never more than 32 layers and
// never fewer than one.
TEST(DocumentLayers, LayerLimitKeepsEveryPixelWithinTheBudget) {
  // The extremes guard the arithmetic. Empty and negative sizes must not divide by zero or go
  // below the cap, 65536 x 65536 is 2^32 and needs a 64-bit product, and the huge sizes, whose
  // quotient is 0, are raised to 1.
  const struct {
    int32_t w, h, limit;
  } cases[] = {
      {320, 200, 32}, {1, 1, 32},    {0, 0, 32},    {-5, 7, 32},       {4096, 4096, 32}, {4096, 4097, 31},
      {4096, 8192, 16}, {8192, 8192, 8}, {8192, 8193, 7}, {65536, 65536, 1}, {INT32_MAX, INT32_MAX, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    EXPECT_EQ(Document::LayerLimit(c.w, c.h), c.limit);
  }
  auto d = Make(4, 4);  // the member reads the document's own size
  d->width = 8192;
  d->height = 8192;
  EXPECT_EQ(d->LayerLimit(), 8);
}

// The background counts as one of the 32, so 31 additions fill the picture. At 320 x 200 the cap
// decides, not the pixel budget.
TEST(DocumentLayers, AddRefusedAtTheLimit) {
  auto small = Make(320, 200);
  for (int i = 1; i < 32; ++i) ASSERT_GE(small->AddLayer(""), 0);
  EXPECT_EQ(small->AddLayer(""), -1);
  EXPECT_EQ(small->DuplicateLayer(0), -1);
}

// An empty name asks for a generated one. Its number is one more than the layer count here,
// whatever the layers are called: A and B lead to Layer 3.
TEST(DocumentLayers, NewLayerNames) {
  auto d = Make(8, 8);
  d->AddLayer("");
  EXPECT_EQ(d->layers[1].name, "Layer 2");
  int i = d->AddLayer("");
  EXPECT_EQ(d->layers[i].name, "Layer 3");
  auto e = Make(8, 8);
  e->AddLayer("Layer 2");
  e->AddLayer("Layer 3");
  EXPECT_EQ(e->NewLayerName(), "Layer 4");
  auto f = Make(8, 8);
  f->layers[0].name = "A";
  f->AddLayer("B");
  EXPECT_EQ(f->NewLayerName(), "Layer 3");
}

TEST(DocumentLayers, AddFillsWithSeeThroughAboveTheActiveLayer) {
  auto d = Make(4, 4);
  d->seeThrough = 5;
  d->AddLayer("top");
  // AddLayer made the top layer active. Going back to the bottom one shows that a new layer goes
  // just above the active layer, pushing the top from 1 to 2.
  d->currentLayer = 0;
  int i = d->AddLayer("middle");
  EXPECT_EQ(i, 1);
  EXPECT_EQ(d->layers[1].name, "middle");
  EXPECT_EQ(d->layers[2].name, "top");
  EXPECT_EQ(d->currentLayer, 1);
  EXPECT_EQ(d->layers[1].pixels, std::vector<uint8_t>(16, 5));
  EXPECT_TRUE(d->changed);
}

// The active layer is followed by identity, not by position: removing index 0 below it moves
// currentLayer from 2 to 1 with the same id there. The last remaining layer cannot be deleted.
TEST(DocumentLayers, DeleteKeepsTheActiveLayer) {
  auto d = Make(4, 4);
  EXPECT_FALSE(d->DeleteLayer(0));
  d->AddLayer("one");
  d->AddLayer("two");
  d->currentLayer = 2;
  int activeId = d->layers[2].id;
  EXPECT_TRUE(d->DeleteLayer(0));
  EXPECT_EQ(d->currentLayer, 1);
  EXPECT_EQ(d->layers[1].id, activeId);
  // This deletes the active layer itself at the top of the list, so currentLayer has to drop to
  // the one index still valid.
  EXPECT_TRUE(d->DeleteLayer(1));
  EXPECT_EQ(d->currentLayer, 0);
  EXPECT_FALSE(d->DeleteLayer(5));
}

// A move carries currentLayer along with the moved layer. Moves that leave the list or end where
// they began return false.
TEST(DocumentLayers, MoveFollowsTheActiveLayer) {
  auto d = Make(4, 4);
  d->AddLayer("one");
  d->currentLayer = 0;
  int id0 = d->layers[0].id;
  EXPECT_FALSE(d->MoveLayer(0, -1));
  EXPECT_TRUE(d->MoveLayer(0, 1));
  EXPECT_EQ(d->layers[1].id, id0);
  EXPECT_EQ(d->currentLayer, 1);
  d->AddLayer("two");
  int active = d->layers[d->currentLayer].id;
  EXPECT_TRUE(d->MoveLayerTo(d->currentLayer, 0));
  EXPECT_EQ(d->layers[0].id, active);
  EXPECT_EQ(d->currentLayer, 0);
  EXPECT_FALSE(d->MoveLayerTo(1, 1));
}

TEST(DocumentLayers, DuplicateCopiesStoredCels) {
  auto d = Make(2, 2);
  d->layers[0].pixels = {1, 2, 3, 4};
  d->AddFrame(1, true);
  // A rectangle planted on the source shows that the copy starts with an empty one instead of
  // inheriting it.
  d->layers[0].dirty = IntRect{0, 0, 1, 1};
  int src = d->layers[0].id;
  int i = d->DuplicateLayer(0);
  ASSERT_EQ(i, 1);
  EXPECT_EQ(d->currentLayer, 1);
  EXPECT_EQ(d->layers[1].name, "Background copy");
  EXPECT_TRUE(d->layers[1].dirty.Empty());
  int copyId = d->layers[1].id;
  // Stored cels are found by layer id and the copy has a new id, so without its own entry it would
  // have no content in frame 1.
  EXPECT_EQ(d->frames[1].cels.at(copyId), d->frames[1].cels.at(src));
}

// Writing the colour already there leaves the version and the changed flag alone. Numbers from 256
// up address the bank, so 256 is bank[0] and 257 is past a bank of one.
TEST(DocumentPalette, SetColourAndBankColours) {
  auto d = Make(4, 4);
  uint64_t v = d->paletteVersion;
  d->SetPaletteColour(0, 1, d->palettes[0].colours[1]);
  EXPECT_EQ(d->paletteVersion, v);
  EXPECT_FALSE(d->changed);
  d->palettes[0].bank = {{0, 0, 0}};
  d->SetPaletteColour(0, 256, {9, 9, 9});
  EXPECT_EQ(d->palettes[0].bank[0], (Rgb{9, 9, 9}));
  EXPECT_GT(d->paletteVersion, v);
  d->SetPaletteColour(0, 257, {1, 1, 1});  // past the list: nothing
  d->SetPaletteColour(3, 0, {1, 1, 1});    // no such set: nothing
  EXPECT_EQ(d->palettes[0].bank.size(), 1u);
}

TEST(DocumentPalette, AddColourLimits) {
  auto d = Make(4, 4, 16);
  EXPECT_EQ(d->PaletteSize(), 16);
  EXPECT_FALSE(d->AddColour({1, 2, 3}));
  auto e = Make(4, 4, 32);
  // Cutting the set to 8 of 32 leaves room to grow, so the refusal that follows comes from the
  // palette lock alone.
  e->palettes[0].colours.resize(8);
  e->lockedColours = 8;
  EXPECT_FALSE(e->AddColour({1, 2, 3}));
  e->lockedColours = 0;
  e->AddPalette("B", 0);
  EXPECT_TRUE(e->AddColour({1, 2, 3}));
  EXPECT_EQ(e->palettes[0].colours.size(), 9u);
  EXPECT_EQ(e->palettes[1].colours.size(), 9u);
}

TEST(DocumentPalette, AddColourKeepsEveryFramesColoursOneLength) {
  auto d = Make(2, 2, 32);
  d->palettes[0].colours.resize(8);
  d->AddPalette("B", 0);
  d->AddFrame(1, false);
  d->AddFrame(2, false);
  for (int32_t f : {1, 2}) {
    d->frames[size_t(f)].hasPalette = true;
    d->frames[size_t(f)].palette.assign(8, Rgb{uint8_t(f), 0, 0});
  }
  d->SetCurrentFrame(1);  // its own colours stand in set 0, the main ones wait aside
  // Taken after the frame switch, so a difference can only come from AddColour.
  const uint64_t stamp = d->paletteVersion;
  ASSERT_TRUE(d->AddColour({40, 50, 60}));
  EXPECT_NE(d->paletteVersion, stamp);
  // The order visits each place a palette can wait: frame 0 brings back the main colours set
  // aside, frame 2 swaps in its stored list, and frame 1 returns to the one that was showing when
  // the colour was added.
  for (int32_t f : {0, 2, 1}) {
    SCOPED_TRACE(f);
    d->SetCurrentFrame(f);
    for (const Palette& p : d->palettes) {
      ASSERT_EQ(p.colours.size(), 9u) << p.name;
      EXPECT_EQ(p.colours.back(), (Rgb{40, 50, 60}));
    }
    for (int32_t other = 0; other < 3; ++other) EXPECT_EQ(d->FramePalette(other).size(), 9u) << other;
  }
  EXPECT_EQ(d->FramePalette(0)[0], d->palettes[1].colours[0]);  // the main colours came back whole
}

TEST(DocumentPalette, AddPaletteLimits) {
  auto d = Make(4, 4);
  d->AddPalette("B", 0);
  d->palettes[1].colours[0] = {7, 7, 7};
  // Source 99 is clamped to the last set, B, whose changed first colour shows up in the copy.
  int i = d->AddPalette("C", 99);
  EXPECT_EQ(d->palettes[i].colours[0], (Rgb{7, 7, 7}));
  EXPECT_EQ(d->palettes[i].name, "C");
  while (d->palettes.size() < 256) d->AddPalette("x", 0);
  EXPECT_EQ(d->AddPalette("y", 0), -1);
}

TEST(DocumentFrames, SwitchingToAnEmptyFrameShowsSeeThrough) {
  auto d = Make(2, 2);
  d->colourMode = ColourMode::TrueColour;
  d->layers[0].rgba.assign(4, 0xFF00FF00u);
  d->seeThrough = 3;
  d->layers[0].pixels = {1, 1, 1, 1};
  d->AddLayer("objects");
  d->layers[1].kind = LayerKind::Objects;
  d->layers[1].objects.resize(2);
  d->AddFrame(1, false);
  // AddLayer has already set the flag, so it is cleared to see what the switch alone does.
  d->changed = false;
  d->SetCurrentFrame(1);
  EXPECT_FALSE(d->changed);  // a frame switch is not an edit
  // A frame that stores nothing shows each plane's own empty value: the see-through number 3 in
  // pixels, transparent black in rgba and no objects.
  EXPECT_EQ(d->layers[0].pixels, std::vector<uint8_t>(4, 3));
  EXPECT_EQ(d->layers[0].rgba, std::vector<uint32_t>(4, 0u));
  EXPECT_TRUE(d->layers[1].objects.empty());
  d->SetCurrentFrame(0);
  EXPECT_EQ(d->layers[0].pixels, std::vector<uint8_t>(4, 1));
  EXPECT_EQ(d->layers[0].rgba, std::vector<uint32_t>(4, 0xFF00FF00u));
  EXPECT_EQ(d->layers[1].objects.size(), 2u);
}

TEST(DocumentFrames, FramePalettesSwapInAndOut) {
  auto d = Make(2, 2, 4);
  std::vector<Rgb> main = d->palettes[0].colours;
  std::vector<Rgb> own(4, Rgb{10, 20, 30});
  d->AddFrame(1, false);
  d->frames[1].hasPalette = true;
  d->frames[1].palette = own;
  EXPECT_EQ(d->FramePalette(1), own);
  d->SetCurrentFrame(1);
  EXPECT_EQ(d->palettes[0].colours, own);
  // Frame 1's colours now occupy set 0, so frame 0's must be read from stashedMainColours. Going
  // back empties that list.
  EXPECT_EQ(d->FramePalette(0), main);
  EXPECT_EQ(d->FramePalette(1), own);
  d->SetCurrentFrame(0);
  EXPECT_EQ(d->palettes[0].colours, main);
  EXPECT_EQ(d->FramePalette(1), own);
  EXPECT_TRUE(d->stashedMainColours.empty());
}

TEST(DocumentFrames, AddDeleteMove) {
  auto d = Make(2, 2);
  d->layers[0].pixels = {1, 2, 3, 4};
  int firstId = d->frames[0].id;
  // Inserting before the current frame shifts it to index 1, and currentFrame moves with it so
  // that the same frame stays on show.
  d->AddFrame(0, true);
  EXPECT_EQ(d->currentFrame, 1);
  EXPECT_EQ(d->frames[1].id, firstId);
  EXPECT_EQ(d->frames[0].cels.at(d->layers[0].id), d->layers[0].pixels);

  auto e = Make(2, 2);
  e->AddFrame(1, false);
  int secondId = e->frames[1].id;
  // The current frame is the one deleted, so the next frame slides into index 0 and becomes
  // current.
  EXPECT_TRUE(e->DeleteFrame(0));
  EXPECT_EQ(e->currentFrame, 0);
  EXPECT_EQ(e->frames[0].id, secondId);
  EXPECT_FALSE(e->DeleteFrame(0));
  e->AddFrame(1, false);
  EXPECT_FALSE(e->MoveFrame(1, 1));
  EXPECT_TRUE(e->MoveFrame(0, 1));
  EXPECT_EQ(e->currentFrame, 1);
}

TEST(DocumentFrames, GrowthStopsWhereTheProjectFileStops) {
  auto d = Make(1, 1);
  while (d->FrameCount() < Document::kMaxFrames) ASSERT_GE(d->AddFrame(d->FrameCount(), false), 0);
  const int32_t nextId = d->nextFrameId;
  d->changed = false;
  // A refused frame must not use up an id or mark the picture changed. Deleting one frame makes
  // room again.
  EXPECT_EQ(d->AddFrame(0, true), -1);
  EXPECT_FALSE(d->InsertFrame(0, Frame{}));
  EXPECT_EQ(d->FrameCount(), 4096);
  EXPECT_EQ(d->nextFrameId, nextId);
  EXPECT_FALSE(d->changed);
  EXPECT_EQ(Document::FrameLimitMessage(), "A picture can have up to 4096 frames, and this one has that many.");
  ASSERT_TRUE(d->DeleteFrame(0));
  EXPECT_GE(d->AddFrame(0, false), 0);

  auto e = Make(4, 4);
  EXPECT_EQ(e->AddLayerObject(0, LayerObject{}), -1);  // a pixel layer holds no objects
  EXPECT_EQ(e->AddLayerObject(5, LayerObject{}), -1);
  e->layers[0].kind = LayerKind::Objects;
  // One short of the limit: the next object takes the last index, 65534, and the one after it is
  // refused.
  e->layers[0].objects.resize(Document::kMaxLayerObjects - 1);
  EXPECT_EQ(e->AddLayerObject(0, LayerObject{}), 65534);
  EXPECT_TRUE(e->changed);
  EXPECT_EQ(e->AddLayerObject(0, LayerObject{}), -1);
  EXPECT_EQ(e->layers[0].objects.size(), 65535u);
  EXPECT_EQ(Document::ObjectLimitMessage(),
            "An object layer holds up to 65535 objects in a frame, and this one is full: put more on another "
            "object layer.");
}

// The current frame answers with the live plane itself, hence the address. Another frame answers
// only when its stored cel has exactly width x height values: 3 values for a 2 x 2 picture give
// null.
TEST(DocumentFrames, CelPixelsChecksSize) {
  auto d = Make(2, 2);
  d->AddFrame(1, false);
  EXPECT_EQ(d->CelPixels(0, 0), &d->layers[0].pixels);
  EXPECT_EQ(d->CelPixels(1, 0), nullptr);
  d->frames[1].cels[d->layers[0].id] = {1, 2, 3};
  EXPECT_EQ(d->CelPixels(1, 0), nullptr);
  d->frames[1].cels[d->layers[0].id] = {1, 2, 3, 4};
  ASSERT_NE(d->CelPixels(1, 0), nullptr);
  EXPECT_EQ(d->CelPixels(5, 0), nullptr);
}

TEST(DocumentPreview, SpansClipAndClear) {
  auto d = Make(10, 4);
  d->FillPreviewSpan(-1, 0, 5, 1);
  d->FillPreviewSpan(1, -20, -10, 1);
  EXPECT_TRUE(d->previewUsed.Empty());
  // The ends may come in either order, so 7 to 3 covers columns 3 to 7. The plane stores the
  // colour number plus one, which makes 4 a 5.
  d->FillPreviewSpan(2, 7, 3, 4);
  EXPECT_EQ(d->previewUsed, (IntRect{3, 2, 7, 2}));
  EXPECT_EQ(d->preview[2 * 10 + 3], 5);
  EXPECT_EQ(d->preview[2 * 10 + 8], 0);
  // Colour 0 is stored as 1 because 0 means nothing previewed, and the span is cut at column 9,
  // the last one.
  d->FillPreviewRgbaSpan(0, 0, 20, 0);
  EXPECT_EQ(d->previewRgba[9], 1u);
  d->ClearPreview();
  EXPECT_TRUE(d->previewUsed.Empty());
  EXPECT_EQ(d->preview[2 * 10 + 3], 0);
  EXPECT_EQ(d->previewRgba[9], 0u);
  // Clearing a preview that is already empty must not enlarge the area to redraw.
  IntRect dirty = d->previewDirty;
  d->ClearPreview();
  EXPECT_EQ(d->previewDirty, dirty);
}

TEST(DocumentTiles, EdgeTilesAndWrongLengths) {
  auto d = Make(100, 70);
  EXPECT_EQ(d->TileRect(1, 0).Width(), 36);
  EXPECT_EQ(d->TileRect(1, 1).Height(), 6);
  // Tile numbers far outside the picture never wrap round into it.
  for (auto [tx, ty] : {std::pair{INT32_MAX, 0}, {0, INT32_MIN}, {-1, 0}, {2, 0}, {33554432, 0}, {INT32_MIN, -1}}) {
    SCOPED_TRACE(std::to_string(tx) + ", " + std::to_string(ty));
    // 33554432 x 64 is 2^31, one more than an int32_t holds, so a 32-bit product would not give a
    // usable edge.
    EXPECT_TRUE(d->TileRect(tx, ty).Empty());
  }
  std::vector<uint8_t> tile;
  // Column 64 of row 0 is the first pixel of tile (1, 0), which is 36 wide because the picture
  // ends at column 99.
  d->layers[0].pixels[64] = 9;
  d->GetPixelTile(d->layers[0], 1, 0, tile);
  ASSERT_EQ(tile.size(), 36u * 64u);
  EXPECT_EQ(tile[0], 9);
  tile[1] = 7;
  d->PutPixelTile(d->layers[0], 1, 0, tile);
  EXPECT_EQ(d->layers[0].pixels[65], 7);
  EXPECT_EQ(d->layers[0].dirty, (IntRect{64, 0, 99, 63}));
  d->layers[0].dirty.Clear();
  // A buffer one byte short does not match the tile, so nothing is written and the layer stays
  // undirtied.
  tile.pop_back();
  d->PutPixelTile(d->layers[0], 1, 0, tile);
  EXPECT_TRUE(d->layers[0].dirty.Empty());

  d->colourMode = ColourMode::TrueColour;
  d->layers[0].rgba.assign(d->PixelCount(), 0x11223344u);
  d->GetPixelTile(d->layers[0], 0, 1, tile);
  // A true-colour tile takes four bytes a pixel, here 64 x 6 of them in the bottom row of tiles,
  // with the low byte of 0x11223344 first.
  ASSERT_EQ(tile.size(), 64u * 6u * 4u);
  EXPECT_EQ(tile[0], 0x44);
}

}  // namespace
}  // namespace qrl
