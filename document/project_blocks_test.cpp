// Field rules of the first blocks: machine, palettes, layers, objects,
// adjustment settings, blend entries, the saved state, frames and sprites.
#include "document/project_blocks.h"

#include <gtest/gtest.h>

#include "document/project_file.h"
#include "document/tests/project_old_files.h"
#include "document/tests/project_samples.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

using testing::MakeSampleDocument;
using testing::OldFile;
using testing::SampleOptions;
using testing::Write;

// The default 4 x 3 picture has 12 pixels, so index 11 is the last one; tests below count on that
// when they check padded planes and the sizes of written cels.
std::unique_ptr<Document> Plain(int32_t w = 4, int32_t h = 3) { return testing::BlankPicture(w, h, 16, "Plain"); }

// A refusal is recorded together with the reader's message and comes back as null. EXPECT is used
// because the ASSERT macros need a function that returns void.
std::unique_ptr<Document> ReadBlocks(const std::vector<uint8_t>& bytes, SavedSessionState* state = nullptr) {
  std::string error;
  auto doc = ReadProject(bytes, error, state);
  EXPECT_TRUE(doc) << error;
  return doc;
}

// Gives the message of a read that has to fail. Tests compare the exact text, because the wording
// tells which check stopped the reader.
std::string ErrorOf(const std::vector<uint8_t>& bytes) {
  std::string error;
  EXPECT_FALSE(ReadProject(bytes, error));
  return error;
}

// Offsets of the blocks in a file written from `doc` without a state.
struct Offsets {
  size_t palettes = 0, layers = 0, flags = 0;
};
// Runs the block writers in file order into a scratch buffer and notes its size after each one.
// The 8 added each time accounts for the bytes that precede the machine block in a real file. The
// result holds for the document as it is now: a longer name or another colour moves the later
// offsets, so call it again after such a change.
Offsets Find(const Document& doc) {
  std::vector<uint8_t> v;
  ByteSink sink(v);
  Offsets o;
  WriteMachineBlocks(sink, doc);
  o.palettes = 8 + v.size();
  WritePaletteBlocks(sink, doc);
  o.layers = 8 + v.size();
  WriteLayersBlock(sink, doc);
  o.flags = 8 + v.size();
  return o;
}

// Overwrites two bytes in place, low byte first, and leaves the length alone. A test that raises a
// count and wants the data to match must insert the extra bytes itself.
void SetU16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

// ---------------------------------------------------------------------------
// Machine and palettes

TEST(ProjectBlocks, MachineFieldsAreClampedWhenRead) {
  auto doc = Plain();
  // Each value here lies just or far outside its range and must come back as the nearest end of
  // it: bits 0 as 1, red bits 9 as 8, hues 999 as 360. Brightnesses have a lower end of 2, where
  // saturations may go down to 1.
  doc->system.model = ColourModel(7);
  doc->system.bits = 0;
  doc->system.redBits = 9;
  doc->system.hues = 999;
  doc->system.saturations = 0;
  doc->system.brightnesses = 1;
  const auto back = ReadBlocks(Write(*doc));
  EXPECT_EQ(back->system.model, ColourModel::Hsv);
  EXPECT_EQ(back->system.bits, 1);
  EXPECT_EQ(back->system.redBits, 8);
  EXPECT_EQ(back->system.hues, 360);
  EXPECT_EQ(back->system.saturations, 1);
  EXPECT_EQ(back->system.brightnesses, 2);
}

TEST(ProjectBlocks, AMachineTableOf4097ColoursIsAFaultOfTheCanvasBlock) {
  auto doc = Plain();
  auto bytes = Write(*doc);
  // The table count follows the two names, the model and the gun bits.
  const size_t at = 8 + 4 + doc->system.group.size() + 4 + doc->system.name.size() + 2;
  // The blank picture has an empty table, so a zero here confirms that the hand-computed offset
  // really lands on the count before the bytes are patched.
  ASSERT_EQ(bytes[at], 0);
  SetU16(bytes, at, 4097);
  // Supplies all 12291 bytes that 4097 colours take, so the refusal comes from the limit on the
  // count and not from a file that runs short.
  bytes.insert(bytes.begin() + ptrdiff_t(at + 2), 4097 * 3, 0);
  EXPECT_EQ(ErrorOf(bytes), "The file is damaged (bad canvas size).");
  SetU16(bytes, at, 4096);
  // Takes out one colour of three bytes again. The data then matches the count of 4096 exactly and
  // the blocks behind the table line up, so the largest table allowed reads.
  bytes.erase(bytes.begin() + ptrdiff_t(at + 2), bytes.begin() + ptrdiff_t(at + 5));
  EXPECT_EQ(ReadBlocks(bytes)->system.table.size(), 4096u);
}

TEST(ProjectBlocks, ScreenModeFieldsReadBackAndZeroCellColoursReadAsOne) {
  auto doc = Plain();
  doc->mode.cellColours = 0;
  doc->mode.sharedColour = 5;
  // -1 is a valid value of this field and must survive the trip, unlike the 0 in cellColours,
  // which is raised to 1.
  doc->mode.freeColour = -1;
  const auto back = ReadBlocks(Write(*doc));
  EXPECT_EQ(back->mode.cellColours, 1);
  EXPECT_EQ(back->mode.sharedColour, 5);
  EXPECT_EQ(back->mode.freeColour, -1);
  EXPECT_EQ(back->mode.name, "Plain");
}

TEST(ProjectBlocks, PaletteCountsOutsideTheirRangeNameTheFault) {
  auto doc = Plain();
  const Offsets o = Find(*doc);
  struct Case {
    size_t at;
    uint16_t value;
    const char* message;
  };
  // The palette block opens with a u16 colour count, one more byte and a u16 count of palette
  // sets, hence the + 3. Both counts run from 1 to 256, so 0 and 257 are the nearest values on
  // either side.
  const Case cases[] = {
      {o.palettes, 0, "The file is damaged (bad palette)."},
      {o.palettes, 257, "The file is damaged (bad palette)."},
      {o.palettes + 3, 0, "The file is damaged (bad palette sets)."},
      {o.palettes + 3, 257, "The file is damaged (bad palette sets)."},
  };
  for (const Case& c : cases) {
    auto bytes = Write(*doc);
    SetU16(bytes, c.at, c.value);
    EXPECT_EQ(ErrorOf(bytes), c.message) << c.at << " " << c.value;
  }
}

TEST(ProjectBlocks, BankColours3840ReadAnd3841AreRefused) {
  auto doc = Plain();
  doc->palettes[0].bank.assign(3840, Rgb{1, 2, 3});
  auto bytes = Write(*doc);
  EXPECT_EQ(ReadBlocks(bytes)->palettes[0].bank.size(), 3840u);
  // The bank count sits just before the bank colours, at the end of block 4.
  const size_t at = Find(*doc).layers - 2 - 3840 * 3;
  SetU16(bytes, at, 3841);
  // Adds the 3841st colour at the end of the palette block, where the bank colours stop. With the
  // bytes present, the limit is what refuses the file.
  bytes.insert(bytes.begin() + ptrdiff_t(Find(*doc).layers), {1, 2, 3});
  EXPECT_EQ(ErrorOf(bytes), "The file is damaged (bad bank colours).");
}

TEST(ProjectBlocks, FilesCutAroundTheLayerCountGiveTheTablesMessages) {
  auto doc = Plain();
  const auto whole = Write(*doc);
  const size_t count = Find(*doc).layers;  // u16 layer count, then the u16 current-layer index
  const struct {
    size_t keep;
    const char* message;
  } cases[] = {
      {count + 1, "The file is damaged (bad layer count)."},    // inside the count: it reads 0
      {count + 2, "The file is damaged or incomplete."},        // before the current-layer index
      {count + 3, "The file is damaged or incomplete."},        // inside the current-layer index
      {count + 4, "The file is damaged or incomplete."},        // before the first layer
  };
  for (const auto& c : cases) {
    // Labels a failure with the number of bytes kept from the start of the layer count, 1 to 4,
    // since two or more cases share a message.
    SCOPED_TRACE(c.keep - count);
    EXPECT_EQ(ErrorOf(std::vector<uint8_t>(whole.begin(), whole.begin() + ptrdiff_t(c.keep))), c.message);
  }
}

TEST(ProjectBlocks, MoreThan256CycleRangesEndInTheLayerCountMessage) {
  auto doc = Plain();
  auto bytes = Write(*doc);
  const Palette& p = doc->palettes[0];
  // Steps over the colour count, one byte, the set count, the name with its u32 length and the
  // colours, which leads to the cycle count of the first palette.
  const size_t at = Find(*doc).palettes + 2 + 1 + 2 + 4 + p.name.size() + 3 * p.colours.size();
  ASSERT_EQ(bytes[at], 0);
  SetU16(bytes, at, 257);
  // Too many ranges have no message of their own. The refusal surfaces as the layer count error,
  // the same one that a count of 0 gives.
  EXPECT_EQ(ErrorOf(bytes), "The file is damaged (bad layer count).");
}

TEST(ProjectBlocks, CycleRangeRules) {
  auto doc = Plain();
  CycleRange fast;
  // Speeds are stored in hundredths in a u16. 600 becomes 60000, which fits, while 1000 would
  // become 100000, which does not.
  fast.stepsPerSecond = 1000;  // clamped to 600 before it is stored
  fast.kind = 9;
  // Lists longer than 256 entries are cut to 256 on the way through, so this range stays readable
  // instead of making the whole file fail.
  fast.slots.assign(300, 4);
  fast.colours.assign(300, Rgb{5, 5, 5});
  fast.rateHz = 0;
  fast.hueSteps = 1;
  CycleRange halves;
  halves.stepsPerSecond = 0.125f;  // 12.5 rounds up to 13
  doc->palettes[0].cycles = {fast, halves};
  const auto back = ReadBlocks(Write(*doc));
  const CycleRange& a = back->palettes[0].cycles[0];
  EXPECT_EQ(a.stepsPerSecond, 600.0f);
  EXPECT_EQ(a.kind, 3);
  EXPECT_EQ(a.slots.size(), 256u);
  EXPECT_EQ(a.colours.size(), 256u);
  EXPECT_EQ(a.rateHz, 1);
  EXPECT_EQ(a.hueSteps, 2);
  EXPECT_FLOAT_EQ(back->palettes[0].cycles[1].stepsPerSecond, 0.13f);

  // The round trip alone cannot tell which side clamps. Looking at the writer's own bytes shows
  // that 600, not 1000, is what goes into the file.
  std::vector<uint8_t> out;
  ByteSink sink(out);
  WritePaletteBlocks(sink, *doc);
  // 600 steps a second are stored as 60000 in the first range's third field.
  const size_t first = 2 + 1 + 2 + 4 + doc->palettes[0].name.size() +
                       3 * doc->palettes[0].colours.size() + 2;
  // The first and last slot take one byte each, so the speed starts two bytes into the range.
  EXPECT_EQ(out[first + 2] | out[first + 3] << 8, 60000);
}

TEST(ProjectBlocks, Version7And8FieldsAreLeftAtTheirDefaultsInOlderFiles) {
  // A version-2 file's range holds only the first four fields.
  OldFile f;
  auto bytes = f.Bytes();
  // Relies on the old-file builder ending its palette part with an empty cycle list, which the
  // assertion below confirms.
  const size_t cycles = f.UpToPalettes().size() - 2;  // the count ends block 3
  ASSERT_EQ(bytes[cycles], 0);
  SetU16(bytes, cycles, 1);
  // Slots 3 and 9, then 0x0190 = 400 hundredths for 4 steps a second, then a flags byte of 1,
  // which sets reverse and leaves enabled off. These five bytes are the whole range in a version-2
  // file; anything more would shift the layers that follow.
  bytes.insert(bytes.begin() + ptrdiff_t(cycles + 2), {3, 9, 0x90, 0x01, 0x01});
  const auto doc = ReadBlocks(bytes);
  ASSERT_EQ(doc->palettes[0].cycles.size(), 1u);
  const CycleRange& c = doc->palettes[0].cycles[0];
  EXPECT_EQ(c.firstSlot, 3);
  EXPECT_EQ(c.lastSlot, 9);
  EXPECT_EQ(c.stepsPerSecond, 4.0f);
  EXPECT_TRUE(c.reverse);
  EXPECT_FALSE(c.enabled);
  // Comparing with a fresh range rather than with literal numbers keeps the test right when a
  // default changes.
  CycleRange fresh;
  EXPECT_EQ(c.hueSteps, fresh.hueSteps);
  EXPECT_EQ(c.rateHz, fresh.rateHz);
}

// ---------------------------------------------------------------------------
// Layers, objects and adjustment settings

TEST(ProjectBlocks, ATrueColourPlaneMakesTheDocumentTrueColour) {
  OldFile f;
  f.layers = 2;
  f.layerFlags = 1 | 4;
  for (int i = 0; i < f.width * f.height; ++i) {
    // The first byte of each pixel is its index, so pixel 5 must unpack to 5, 2, 3, 255. A wrong
    // byte order or a shifted plane would show up there.
    const uint8_t px[4] = {uint8_t(i), 2, 3, 255};
    f.afterPlane.insert(f.afterPlane.end(), px, px + 4);
  }
  const auto doc = ReadBlocks(f.Bytes());
  EXPECT_TRUE(doc->IsTrueColour());
  EXPECT_EQ(doc->layers[1].rgba[5], PackRgba(5, 2, 3, 255));
}

TEST(ProjectBlocks, ATrueColourDocumentWritesEveryLayersPlane) {
  auto doc = Plain();
  doc->colourMode = ColourMode::TrueColour;
  doc->AddLayer("");
  doc->layers[0].rgba.assign(doc->PixelCount(), 0x11223344u);
  // A true-colour document stores a plane for each layer, so a missing one has to be written as
  // zeros at full size. Leaving it out would make the reader take the bytes behind it for pixels.
  doc->layers[1].rgba.clear();  // a layer that lost its plane
  const auto back = ReadBlocks(Write(*doc));
  EXPECT_TRUE(back->IsTrueColour());
  EXPECT_EQ(back->layers[0].rgba, doc->layers[0].rgba);
  EXPECT_EQ(back->layers[1].rgba, std::vector<uint32_t>(doc->PixelCount(), 0));
}

TEST(ProjectBlocks, MalformedPlanesAreWrittenAtThePictureSize) {
  auto doc = Plain();
  doc->AddLayer("");
  // Only 5 of the 12 pixels remain. The writer fills the rest with the see-through colour number,
  // so the last pixel reads back as 7, and the second layer's name still reads because the plane
  // kept its full length.
  doc->layers[0].pixels.resize(5);
  doc->seeThrough = 7;
  const auto back = ReadBlocks(Write(*doc));
  ASSERT_EQ(back->layers.size(), 2u);
  EXPECT_EQ(back->layers[0].pixels.size(), doc->PixelCount());
  EXPECT_EQ(back->layers[0].pixels[11], 7);
  EXPECT_EQ(back->layers[1].name, doc->layers[1].name);
}

TEST(ProjectBlocks, ObjectRules) {
  // Every field set here is out of range or needs a special stored form. The object goes through
  // the writer once, and the same bytes are then read as three different versions.
  LayerObject o;
  o.kind = 7;
  o.rotation = -455;
  o.pixelFont = -1;
  o.scale = 0;
  o.stretchX = 0;
  o.width = 0;
  o.thickness = 0;
  // Neither infinity nor NaN can be stored as a number in the file, so both this and the part
  // position below are written as 0.
  o.zoom = std::numeric_limits<float>::infinity();
  o.PartPose(0).x = std::nanf("");
  std::vector<uint8_t> out;
  ByteSink sink(out);
  PutLayerObjects(sink, {o});
  // Rotation: after the count, kind, visible, x, y, text, font, scale, two
  // spacings, colour number, colour, font name, size, flags, alignment, two
  // stretches, flags and four biased fields.
  const size_t rotation = 2 + 1 + 1 + 4 + 4 + 4 + 1 + 1 + 1 + 1 + 2 + 4 + 4 + 2 + 1 + 1 + 2 + 2 + 1 + 8;
  // Signed values are stored with 32768 added: -455 + 32768 = 32313. The offset comes to 47, which
  // holds while the text and the font name are both empty and take just their four length bytes.
  EXPECT_EQ(out[rotation] | out[rotation + 1] << 8, 32313);
  EXPECT_EQ(out[2 + 1 + 1 + 4 + 4 + 4], 255);  // pixel font -1

  std::vector<LayerObject> read;
  ByteReader in(out);
  ReadLayerObjects(in, read, kProjectVersion);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_TRUE(in.ok);
  EXPECT_EQ(read[0].kind, LayerObject::Text);
  EXPECT_EQ(read[0].rotation, -455);
  EXPECT_EQ(read[0].pixelFont, -1);
  EXPECT_EQ(read[0].scale, 1);
  EXPECT_EQ(read[0].stretchX, 1);
  EXPECT_EQ(read[0].width, 1);
  EXPECT_EQ(read[0].thickness, 1);
  EXPECT_EQ(read[0].zoom, 0.0f);
  EXPECT_EQ(read[0].parts[0].x, 0.0f);

  // In a version-24 file the stored 255 stays 255, and later fields keep
  // their defaults.
  read.clear();
  // The older reader stops before the newer fields and leaves their bytes unread. That works here
  // because the list holds a single object; a second one would be read from the wrong place.
  ByteReader old(out);
  ReadLayerObjects(old, read, 24);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].pixelFont, 255);
  EXPECT_EQ(read[0].rotation, 0);
  // A version-27 file has no clean-rotation bit: it reads as off.
  read.clear();
  ByteReader v27(out);
  ReadLayerObjects(v27, read, 27);
  EXPECT_FALSE(read[0].cleanRotation);
}

TEST(ProjectBlocks, LookUpTableRules) {
  FilterSettings f;
  f.kind = int32_t(FilterKind::ColourLookUp);
  f.lutsize = 33;
  // A table of side 33 has 33 x 33 x 33 = 35937 entries of three values, 107811 in all. Each value
  // takes two bytes in the file, which is the 2 * 107811 in the size check.
  f.lutdata.assign(3 * 33 * 33 * 33, 7);
  f.lutstamp = 99;
  f.lut = "a.cube";
  std::vector<uint8_t> out;
  ByteSink sink(out);
  PutFilterSettings(sink, f);
  const size_t fixed = 1 + 12 + 2 + 1 + 4 + 1 + 16 + 2 + 4 * f.curve.size() + 2 + 4 + 6 + 4;
  EXPECT_EQ(out.size(), fixed + 2 * 107811);
  FilterSettings read;
  ByteReader in(out);
  ReadFilterSettings(in, read, kProjectVersion);
  EXPECT_TRUE(in.ok);
  EXPECT_EQ(read.lutsize, 33);
  EXPECT_EQ(read.lutstamp, 99u);
  EXPECT_EQ(read.lutdata, f.lutdata);

  // A stored side of 1 or above 129 is damage.
  const size_t side = 1 + 12 + 2 + 1 + 4 + 1 + 16 + 2 + 4 * f.curve.size();
  for (uint16_t bad : {1, 130}) {
    std::vector<uint8_t> b = out;
    SetU16(b, side, bad);
    FilterSettings r;
    ByteReader damaged(b);
    ReadFilterSettings(damaged, r, kProjectVersion);
    EXPECT_FALSE(damaged.ok) << bad;
    // A refused table must leave no values behind, so that the settings do not end up with data
    // that has no matching side.
    EXPECT_TRUE(r.lutdata.empty());
  }
}

TEST(ProjectBlocks, AnAdjustmentLayerKeepsItsStoredSettingsAndNothingElse) {
  auto doc = Plain();
  Layer& l = doc->layers[0];
  l.kind = LayerKind::Adjustment;
  l.adjustment = FilterSettings::ForKind(int32_t(FilterKind::Levels));
  l.adjustment.a = 0.25f;
  l.adjustment.mix = 0.5f;
  l.adjustment.channel = 3;
  l.adjustment.inblack = 12;
  l.adjustment.curve = {0, 10, 255, 245};
  // Dither, strength and colour are given values here but are not among the settings stored for an
  // adjustment layer. After the round trip they must equal those of a fresh FilterSettings, while
  // the fields set above come back unchanged.
  l.adjustment.dither = 2;
  l.adjustment.strength = 0.5f;
  l.adjustment.colour = 9;
  const auto back = ReadBlocks(Write(*doc));
  const FilterSettings& r = back->layers[0].adjustment;
  EXPECT_EQ(back->layers[0].kind, LayerKind::Adjustment);
  EXPECT_EQ(r.kind, int32_t(FilterKind::Levels));
  EXPECT_EQ(r.a, 0.25f);
  EXPECT_EQ(r.mix, 0.5f);
  EXPECT_EQ(r.channel, 3);
  EXPECT_EQ(r.inblack, 12.0f);
  EXPECT_EQ(r.curve, l.adjustment.curve);
  const FilterSettings fresh;
  EXPECT_EQ(r.dither, fresh.dither);
  EXPECT_EQ(r.strength, fresh.strength);
  EXPECT_EQ(r.colour, fresh.colour);
}

TEST(ProjectBlocks, BlendEntriesOnlyForLayersThatNeedThem) {
  auto doc = Plain();
  doc->AddLayer("");
  doc->AddLayer("");
  doc->layers[1].opacity = 128;
  doc->layers[1].blend = BlendMode::Multiply;
  std::vector<uint8_t> out;
  ByteSink sink(out);
  WriteLayerBlendBlock(sink, *doc);
  // One entry: the count 1, the layer position 1, opacity 128 and Multiply as 1. Layers 0 and 2
  // still have their defaults and get no entry.
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 0, 1, 0, 128, 1}));

  // A position beyond the layers is skipped; a blend mode above 8 reads as Normal.
  const std::vector<uint8_t> in = {3, 0, 9, 0, 1, 2, 2, 0, 50, 9, 0, 0, 77, 3};
  ByteReader r(in);
  ReadLayerBlendBlock(r, *doc);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(doc->layers[2].opacity, 50);
  EXPECT_EQ(doc->layers[2].blend, BlendMode::Normal);
  EXPECT_EQ(doc->layers[0].opacity, 77);
  EXPECT_EQ(doc->layers[0].blend, BlendMode::Overlay);
}

// ---------------------------------------------------------------------------
// The saved state

TEST(ProjectBlocks, FlagsByteOfDocumentsWithAndWithoutAState) {
  auto doc = Plain();
  doc->AddFrame(1, true);
  doc->AddFrame(2, true);
  // The flags byte follows the layers block, and the saved state comes later, so one offset serves
  // the file with a state and the one without.
  const size_t at = Find(*doc).flags;
  EXPECT_EQ(Write(*doc)[at], 0x08);
  const SavedSessionState empty;
  // Bit 0 stands for the stencil block and is set even for an empty state, next to 0x08 for the
  // frames.
  EXPECT_EQ(Write(*doc, &empty)[at], 0x09);
  auto one = Plain();
  EXPECT_EQ(Write(*one)[Find(*one).flags], 0x00);
  one->sprites.sprites.push_back(Sprite::MakeNew("S"));
  // The sprite changes no block before the flags, and with a single frame the sprite bit is the
  // one bit set.
  EXPECT_EQ(Write(*one)[Find(*one).flags], 0x10);
}

TEST(ProjectBlocks, StencilBits) {
  SavedSessionState s;
  s.stencilOn = true;
  s.stencil[9] = true;
  s.stencil[255] = true;
  std::vector<uint8_t> out;
  ByteSink sink(out);
  WriteStencilBlock(sink, s);
  // One byte for the switch, then 256 bits in 32 bytes with the lowest bit first. Slot 9 is bit 1
  // of byte 1, giving 0x02; slot 255 is bit 7 of byte 31, giving 0x80.
  ASSERT_EQ(out.size(), 33u);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1 + 1], 0x02);
  EXPECT_EQ(out[1 + 31], 0x80);
  SavedSessionState r;
  ByteReader in(out);
  ReadStencilBlock(in, r);
  EXPECT_EQ(r.stencil, s.stencil);
  EXPECT_TRUE(r.stencilOn);
}

TEST(ProjectBlocks, SelectionOfAWhole3x3Picture) {
  auto doc = Plain(3, 3);
  SavedSessionState s;
  s.selection = Selection::Rectangle(0, 0, 2, 2, 3, 3);
  std::vector<uint8_t> out;
  ByteSink sink(out);
  WriteSelectionBlock(sink, s, *doc);
  // Four s32 corners, both ends inclusive, so 0 to 2 covers three columns. The mask's 9 bits run
  // on from row to row without padding: eight fill 0xFF and the ninth is the 0x01.
  const std::vector<uint8_t> expected = {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0x01};
  EXPECT_EQ(out, expected);
  SavedSessionState r;
  ByteReader in(out);
  ReadSelectionBlock(in, r, 3, 3);
  EXPECT_TRUE(in.ok);
  EXPECT_EQ(r.selection, s.selection);
}

TEST(ProjectBlocks, SelectionRectanglesOutsideThePictureAreDamage) {
  // With inclusive corners the last valid column and row of a 3 x 3 picture are 2. The cases go
  // one too far right, one too far down, one too far left, and last comes a rectangle whose left
  // edge lies right of its right edge.
  const IntRect bad[] = {{0, 0, 3, 2}, {0, 0, 2, 3}, {-1, 0, 1, 1}, {2, 0, 1, 1}};
  for (const IntRect& r : bad) {
    std::vector<uint8_t> out;
    PutS32(out, r.x0);
    PutS32(out, r.y0);
    PutS32(out, r.x1);
    PutS32(out, r.y1);
    // Eight mask bytes are more than any of these rectangles needs, so a failed read can only be
    // due to the corners.
    out.resize(out.size() + 8, 0xFF);
    SavedSessionState s;
    ByteReader in(out);
    ReadSelectionBlock(in, s, 3, 3);
    EXPECT_FALSE(in.ok) << r.x0 << "," << r.y0 << "," << r.x1 << "," << r.y1;
  }
  // The writer keeps only the part inside the picture, so its files read.
  auto doc = Plain(3, 3);
  SavedSessionState s;
  // Runs from x = 1 to 4 in row 1, two columns past the right edge. The writer trims both bounds
  // and mask, leaving x = 1 to 2.
  s.selection = Selection::FromBoundsAndMask(IntRect{1, 1, 4, 1}, {1, 1, 1, 1});
  SavedSessionState r;
  ASSERT_TRUE(ReadBlocks(Write(*doc, &s), &r));
  EXPECT_EQ(r.selection.bounds, (IntRect{1, 1, 2, 1}));
}

TEST(ProjectBlocks, ViewLayoutIndicesAreBroughtIntoTheirTables) {
  auto doc = Plain();
  doc->AddPalette("Second", 0);
  std::vector<uint8_t> out;
  PutU16(out, 1);
  PutU16(out, 40);       // zoom beyond the 16 levels
  // Pan is stored in sixteenths: -8 / 16 = -0.5, and the 32 after it gives 2.
  PutS32(out, -8);       // pan -0.5
  PutS32(out, 32);
  out.push_back(3);
  PutU16(out, 9);        // palette set beyond the two
  // Three hidden-layer ids follow. Ids 2 and 0 match no layer of this document, so they are
  // dropped and the list keeps just 1.
  PutU16(out, 3);
  PutU32(out, 1);        // the one layer read
  PutU32(out, 2);        // no such layer
  PutU32(out, 0);
  SavedSessionState s;
  ByteReader in(out);
  ReadViewLayoutsBlock(in, s, *doc);
  ASSERT_TRUE(in.ok);
  ASSERT_EQ(s.viewLayouts.size(), 1u);
  const ViewLayout& v = s.viewLayouts[0];
  EXPECT_EQ(v.zoom, 15);
  EXPECT_EQ(v.panX, -0.5f);
  EXPECT_EQ(v.panY, 2.0f);
  EXPECT_TRUE(v.fit);
  EXPECT_TRUE(v.ownVisibility);
  EXPECT_EQ(v.paletteSet, 1);
  EXPECT_EQ(v.hiddenLayers, std::vector<int32_t>{1});

  // And at the writing end: a zoom out of range is written in range.
  SavedSessionState w;
  w.viewLayouts.push_back(ViewLayout{});
  // Put unclamped into a u16, -4 would turn into 65532, at the far end of the scale. Reading back
  // 0 shows it was brought into range first.
  w.viewLayouts[0].zoom = -4;
  SavedSessionState r;
  ASSERT_TRUE(ReadBlocks(Write(*doc, &w), &r));
  EXPECT_EQ(r.viewLayouts[0].zoom, 0);
}

TEST(ProjectBlocks, MixerRules) {
  SavedSessionState s;
  s.mixerWidth = 2;
  s.mixerHeight = 1;
  s.mixerSetting = 2;
  s.mixerColours = {{1, 2, 3}, {4, 5, 6}};
  EXPECT_TRUE(MixerBlockNeeded(s));
  // The block is written only when the colour count equals width times height. One colour for a 2
  // x 1 mixer does not match, so the mixer is left out.
  s.mixerColours.pop_back();
  EXPECT_FALSE(MixerBlockNeeded(s));

  std::vector<uint8_t> big;
  PutU16(big, 4097);
  PutU16(big, 4097);  // 16,785,409 colours
  big.push_back(7);
  // The buffer holds 64 bytes in all, so the claimed size has to be refused before room is made
  // for the colours.
  big.resize(64);
  ByteReader in(big);
  SavedSessionState r;
  ReadMixerBlock(in, r);
  EXPECT_FALSE(in.ok);
  EXPECT_TRUE(r.mixerColours.empty());

  // A 1 x 1 mixer with setting 7, which is brought down to 2, followed by its single colour.
  const std::vector<uint8_t> odd = {1, 0, 1, 0, 7, 9, 9, 9};
  ByteReader o(odd);
  ReadMixerBlock(o, r);
  EXPECT_TRUE(o.ok);
  EXPECT_EQ(r.mixerSetting, 2);
  EXPECT_EQ(r.mixerColours, (std::vector<Rgb>{Rgb{9, 9, 9}}));
}

TEST(ProjectBlocks, AnEmbeddedProjectLongerThanTheFileIsDamage) {
  std::vector<uint8_t> out;
  PutU16(out, 1);
  PutString(out, "1tiles");
  PutU32(out, 1000);
  // One byte fewer than the length of 1000 promises. The entry must be dropped as a whole, not
  // kept with the bytes that were there.
  out.resize(out.size() + 999);
  ByteReader in(out);
  SavedSessionState s;
  ReadEmbeddedBlock(in, s);
  EXPECT_FALSE(in.ok);
  EXPECT_TRUE(s.embeddedProjects.empty());
}

// ---------------------------------------------------------------------------
// Frames, sprites and cel fields

TEST(ProjectBlocks, AOneFrameDocumentWritesNoFrames) {
  auto doc = Plain();
  EXPECT_FALSE(FramesBlockNeeded(*doc));
  const auto back = ReadBlocks(Write(*doc));
  ASSERT_EQ(back->FrameCount(), 1);
  // With no frames block in the file, the reader supplies the single frame itself: id 1, duration
  // 100 and no palette of its own.
  EXPECT_EQ(back->frames[0].id, 1);
  EXPECT_EQ(back->frames[0].duration, 100);
  EXPECT_FALSE(back->frames[0].hasPalette);
}

TEST(ProjectBlocks, TwoFramesWriteBothDurationsAndTheOtherFramesCels) {
  auto doc = Plain();
  doc->AddFrame(1, true);
  // Durations are stored in a u16 with a lowest value of 1, so 0 is written as 1 and 70000 as
  // 65535.
  doc->frames[0].duration = 0;
  doc->frames[1].duration = 70000;
  std::vector<uint8_t> out;
  ByteSink sink(out);
  WriteFramesBlock(sink, *doc);
  // Count, current, two durations, then frame 1's cel: has-cel and 12 bytes;
  // then both frames' palette flags.
  const std::vector<uint8_t> head = {2, 0, 0, 0, 1, 0, 0xFF, 0xFF, 1};
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 9), head);
  EXPECT_EQ(out.size(), 9u + 12 + 2);
  const auto back = ReadBlocks(Write(*doc));
  EXPECT_EQ(back->frames[0].duration, 1);
  EXPECT_EQ(back->frames[1].duration, 65535);
  EXPECT_EQ(back->frames[1].cels.at(1), *doc->CelPixels(1, 0));
}

TEST(ProjectBlocks, FrameCountsAndTheCurrentFrameAreChecked) {
  auto doc = Plain();
  // A count of 0, a count of 4097 (1 + 16 x 256), one above the limit, and a current frame of 2
  // when the two frames are 0 and 1. Each must leave the document with the frame it had.
  const std::vector<std::vector<uint8_t>> bad = {{0, 0, 0, 0}, {1, 16, 0, 0}, {2, 0, 2, 0}};
  for (const auto& b : bad) {
    std::vector<uint8_t> bytes = b;
    bytes.resize(64);
    ByteReader in(bytes);
    ReadFramesBlock(in, kProjectVersion, *doc);
    EXPECT_FALSE(in.ok);
    EXPECT_EQ(doc->FrameCount(), 1);
  }
}

TEST(ProjectBlocks, SpriteRules) {
  std::vector<uint8_t> out;
  PutU16(out, 5000);  // frame rate
  PutString(out, "");
  PutU16(out, 1);     // one sprite
  PutString(out, "Ship");
  PutS32(out, -3);
  PutS32(out, 4);
  PutU16(out, 2);     // cels
  // Five numbers for each cel, the last two being width and height. The first cel has 0 for both,
  // the second 7 and 8.
  for (uint16_t v : {0, 1, 2, 0, 0, 1, 5, 6, 7, 8}) PutU16(out, v);
  PutU16(out, 2);     // poses
  for (int p = 0; p < 2; ++p) {
    PutString(out, "P");
    PutU16(out, 1);
    // Out-of-range cel numbers are brought to the last cel, here 1, rather than making the file
    // fail. The animation step's cel 5 below ends the same way.
    PutU16(out, 9);   // cel beyond the two
    PutS16(out, -1);
    PutS16(out, 1);
    out.push_back(3);
  }
  PutU16(out, 1);     // animation
  PutString(out, "Fly");
  out.push_back(7);   // loop mode beyond 2
  PutU16(out, 1);
  PutU16(out, 5);     // cel beyond
  PutU16(out, 0);     // length 0
  PutS16(out, -2);
  PutS16(out, 3);
  // Poses are stored plus one so that -1 can be written as 0. Pose 3 goes in as 4 and is brought
  // down to 1, the last of the two.
  PutPlusOneU16(out, 3);  // pose 3 of 2
  PutU16(out, 0);
  Document doc;
  ByteReader in(out);
  ReadSpritesBlock(in, kProjectVersion, doc);
  ASSERT_TRUE(in.ok);
  EXPECT_EQ(doc.sprites.frameRate, 1000);
  ASSERT_EQ(doc.sprites.sprites.size(), 1u);
  const Sprite& s = doc.sprites.sprites[0];
  EXPECT_EQ(s.cels[0].w, 1);  // width 0 reads as 1
  EXPECT_EQ(s.cels[0].h, 1);
  EXPECT_EQ(s.cels[1].h, 8);
  EXPECT_EQ(s.poses[0].pieces[0].cel, 1);
  EXPECT_TRUE(s.poses[0].pieces[0].flipY);
  EXPECT_EQ(s.animations[0].loop, LoopMode::Once);
  const AnimationStep& step = s.animations[0].steps[0];
  EXPECT_EQ(step.cel, 1);
  EXPECT_EQ(step.frames, 1);
  EXPECT_EQ(step.pose, 1);
  EXPECT_EQ(step.offsetX, -2);
}

TEST(ProjectBlocks, CelFieldRules) {
  auto doc = Plain();
  Sprite s = Sprite::MakeNew("S");
  s.cels.resize(2);
  // The outline's point count is a u16, so 70000 points are cut to 65535. A count that wrapped
  // round would leave the reader out of step with the points.
  s.cels[0].outline.assign(70000, Cel::OutlinePoint{1, -1});
  s.cels[1].nineLeft = -5;  // not stored: borders all 0 or less
  doc->sprites.sprites = {s, s};
  const auto back = ReadBlocks(Write(*doc));
  EXPECT_EQ(back->sprites.sprites[1].cels[0].outline.size(), 65535u);
  EXPECT_EQ(back->sprites.sprites[1].cels[1].nineLeft, 0);

  // Entries for sprite 9, or cel 5 of a two-cel sprite, are read and skipped;
  // borders above 32767 read as 32767.
  std::vector<uint8_t> out;
  // Three lists follow one another, each with a u32 count: trim entries, outline entries and
  // border entries. Each opens its entries with a sprite and a cel number, and the skipped ones
  // must use up all their bytes for the next list to start in the right place.
  PutU32(out, 2);
  for (uint16_t v : {9, 0, 1, 2, 3, 4}) PutU16(out, v);
  out.push_back(1);
  for (uint16_t v : {0, 1, 1, 2, 3, 4}) PutU16(out, v);
  // A turn value of 2 sets both rotated and anticlockwise.
  out.push_back(2);
  PutU32(out, 1);
  PutU16(out, 0);
  PutU16(out, 5);
  PutString(out, "lost");
  PutU32(out, 0);
  PutU32(out, 1);
  for (uint16_t v : {1, 0, 40000, 1, 2, 3}) PutU16(out, v);
  ByteReader in(out);
  ReadCelBlocks(in, kProjectVersion, *doc);
  ASSERT_TRUE(in.ok);
  const Cel& c = doc->sprites.sprites[0].cels[1];
  EXPECT_EQ(c.trimX, 1);
  EXPECT_EQ(c.sourceH, 4);
  EXPECT_TRUE(c.rotated);
  EXPECT_TRUE(c.anticlockwise);
  EXPECT_EQ(doc->sprites.sprites[1].cels[0].nineLeft, 32767);
  EXPECT_EQ(doc->sprites.sprites[1].cels[0].nineBottom, 3);
}

TEST(ProjectBlocks, SpriteSettingsWithoutSpritesAreKept) {
  auto doc = Plain();
  // The document has no sprites, so the changed frame rate alone must be enough for the sprites
  // block to be written.
  doc->sprites.frameRate = 60;
  const auto back = ReadBlocks(Write(*doc));
  EXPECT_EQ(back->sprites.frameRate, 60);
  EXPECT_TRUE(back->sprites.sprites.empty());
}

}  // namespace
}  // namespace qrl
