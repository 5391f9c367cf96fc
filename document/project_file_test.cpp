// The container: header, version rule, messages, the bytes as an outside
// reader sees them, whole-file reading and documents for imported pictures.
#include "document/project_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "base/json.h"
#include "document/tests/project_old_files.h"
#include "document/tests/project_samples.h"

namespace qrl {
namespace {

using testing::MakeSampleDocument;
using testing::MakeSampleState;
using testing::OldFile;
using testing::SampleOptions;
using testing::Write;

// Reads bytes that must be refused and returns the sentence ReadProject left. The expectation does
// not stop the test, so a file read by mistake gives an empty string here and the caller's
// comparison fails as well.
std::string ReadError(const std::vector<uint8_t>& bytes) {
  std::string error;
  auto doc = ReadProject(bytes, error);
  EXPECT_FALSE(doc) << "read without error";
  return error;
}

// Builds a path only; no file is made. The seed does not change during a run, so two calls with
// the same name give the same path, and each test that writes a file picks its own name and
// removes the file itself.
std::filesystem::path TempPath(const std::string& name) {
  return std::filesystem::temp_directory_path() /
         ("qrl_project_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
          "_" + name);
}

// The member `name` of an object, or a null value (and a failure) when the
// outside reader did not report it.
const json::Value& At(const json::Value& v, const char* name) {
  // Static, because the function returns a reference that must outlive the call. The failure is
  // recorded without stopping the test, so a chained lookup can go on from the null value.
  static const json::Value null;
  const json::Value* found = v.Find(name);
  if (!found) ADD_FAILURE() << "the reader reported no " << name;
  return found ? *found : null;
}

// The counterpart of At for arrays: an index past the end records a failure and gives the null
// value in place of an out-of-range read, so nested calls such as Item(Item(...), 2) stay within
// bounds.
const json::Value& Item(const json::Value& v, size_t i) {
  static const json::Value null;
  if (i >= v.items.size()) ADD_FAILURE() << "no item " << i;
  return i < v.items.size() ? v.items[i] : null;
}

TEST(ProjectFile, EveryFileBeginsWithTheMagicAndVersion66) {
  for (bool trueColour : {false, true}) {
    SampleOptions o;
    o.trueColour = trueColour;
    const auto bytes = Write(*MakeSampleDocument(o));
    // Stops the test on a short result, since begin() + 8 below would otherwise run past the end.
    ASSERT_GE(bytes.size(), 8u);
    const std::vector<uint8_t> head(bytes.begin(), bytes.begin() + 8);
    // The version is a 32-bit number with its low byte first: 0x42 is 4 x 16 + 2 = 66, followed by
    // three zero bytes. Raising kProjectVersion means changing this line too.
    EXPECT_EQ(head, (std::vector<uint8_t>{'Q', 'O', 'R', 'L', 0x42, 0, 0, 0}));
  }
}

// The table follows the order of checks in ReadProject: magic, then version, then canvas size. The
// first check that fails decides the message.
TEST(ProjectFile, HeaderMessages) {
  struct Case {
    std::vector<uint8_t> bytes;
    const char* message;
  };
  // A file ending after the magic gets the canvas message because the version is compared only
  // while the reader is ok, and the failed read is caught at the next check. The bytes 0, 1, 0, 0
  // make version 256, so all four bytes must count; reading just the first would give version 0.
  const std::vector<Case> cases = {
      {{}, "This is not a Quorel file."},
      {{'Q', 'O', 'R'}, "This is not a Quorel file."},
      {{'Q', 'O', 'R', 'X', 66, 0, 0, 0}, "This is not a Quorel file."},
      {{'Q', 'O', 'R', 'L'}, "The file is damaged (bad canvas size)."},
      {{'Q', 'O', 'R', 'L', 66, 0, 0, 0}, "The file is damaged (bad canvas size)."},
      {{'Q', 'O', 'R', 'L', 67, 0, 0, 0}, "This file was made by a newer version of Quorel."},
      {{'Q', 'O', 'R', 'L', 0, 1, 0, 0, 1, 2, 3}, "This file was made by a newer version of Quorel."},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadError(c.bytes), c.message);

  // Version 67 with a whole document after it is still refused.
  auto bytes = Write(*MakeSampleDocument(SampleOptions{}));
  // Byte 4 is the low byte of the version, right after the four magic bytes, so this turns 66 into
  // 67 and leaves the rest of the file valid.
  bytes[4] = 67;
  EXPECT_EQ(ReadError(bytes), "This file was made by a newer version of Quorel.");
}

TEST(ProjectFile, CanvasSizeOutsideOneTo8192IsRefused) {
  // The values one step outside each end of the allowed range. The other fields keep the values of
  // a readable old file, so the width alone causes the refusal.
  for (int32_t w : {0, 8193}) {
    OldFile f;
    f.width = w;
    EXPECT_EQ(ReadError(f.Bytes()), "The file is damaged (bad canvas size).") << w;
  }
  OldFile f;
  f.height = 0;
  EXPECT_EQ(ReadError(f.Bytes()), "The file is damaged (bad canvas size).");
}

TEST(ProjectFile, LayerCountOutsideOneTo32IsRefused) {
  // ReadProject checks the count before it asks whether the file is long enough for that many
  // layers, so 33 gives the count message however many bytes follow.
  for (uint16_t n : {0, 33}) {
    OldFile f;
    f.layers = n;
    EXPECT_EQ(ReadError(f.Bytes()), "The file is damaged (bad layer count).") << n;
  }
}

TEST(ProjectFile, CutFilesEndInTheirMessages) {
  // Inside a layer's pixels.
  OldFile f;
  f.version = 3;
  auto bytes = f.Bytes();
  // Four bytes reach back past the flags byte that ends this file and into the layers. The read
  // therefore fails before the session-state part, whose message is a different one.
  bytes.resize(bytes.size() - 4);
  EXPECT_EQ(ReadError(bytes), "The file is damaged or incomplete.");
  // After the layers of a version-3 or later file (here, its last byte).
  auto full = Write(*MakeSampleDocument(SampleOptions{}));
  // One message serves every block after the layers, whichever of them is cut: each failed read
  // clears the reader's ok, and ReadProject looks at it once after the last block.
  full.pop_back();
  EXPECT_EQ(ReadError(full), "The file is damaged (bad stencil or selection).");
  OldFile g;
  g.version = 3;
  // Here the flags byte itself is missing, so the very first read after the layers fails.
  g.flagsByte = false;  // ends right after its layers
  EXPECT_EQ(ReadError(g.Bytes()), "The file is damaged (bad stencil or selection).");
  // A file before version 3 that ends right after its layers is whole.
  OldFile old;
  // Below version 3 ReadProject skips the whole session-state branch, so it expects no flags byte
  // and the end of the layers is the end of the file.
  old.version = 2;
  std::string error;
  EXPECT_TRUE(ReadProject(old.Bytes(), error)) << error;
}

TEST(ProjectFile, BytesAfterTheLastBlockAreIgnored) {
  auto bytes = Write(*MakeSampleDocument(SampleOptions{}));
  // ReadProject returns after the last block without asking that the input be used up. Its size
  // check on the layers is a minimum, so extra bytes do not upset it.
  bytes.insert(bytes.end(), {1, 2, 3, 4, 5});
  std::string error;
  EXPECT_TRUE(ReadProject(bytes, error)) << error;
}

TEST(ProjectFile, AStoredCurrentLayerBeyondTheLastReadsAsTheLast) {
  OldFile f;
  f.layers = 3;
  f.currentLayer = 7;
  std::string error;
  const auto doc = ReadProject(f.Bytes(), error);
  ASSERT_TRUE(doc) << error;
  // The stored 7 is limited to the last index: min(7, 3 - 1) = 2.
  EXPECT_EQ(doc->currentLayer, 2);
  EXPECT_EQ(doc->layers.size(), 3u);
  // Ids are not taken from the blank document's layer: ReadProject clears it and sets nextLayerId
  // back to 1 before reading, so three layers get 1, 2 and 3 and the next one would be 4.
  EXPECT_EQ(doc->layers[2].id, 3);
  EXPECT_EQ(doc->nextLayerId, 4);
}

TEST(ProjectFile, Version1KeepsOnePaletteWithTheSeeThroughAfterIt) {
  OldFile f;
  f.version = 1;
  f.seeThrough = 1;
  std::string error;
  const auto doc = ReadProject(f.Bytes(), error);
  ASSERT_TRUE(doc) << error;
  ASSERT_EQ(doc->palettes.size(), 1u);
  EXPECT_EQ(doc->palettes[0].name, "Main");
  EXPECT_EQ(doc->palettes[0].colours, f.colours);
  EXPECT_TRUE(doc->palettes[0].cycles.empty());
  EXPECT_EQ(doc->seeThrough, 1);
  // The layers follow the palette and the see-through number, so a right pixel here also shows
  // that the reader took exactly the bytes version 1 has for those two.
  EXPECT_EQ(doc->layers[0].pixels[4], 1);
  EXPECT_EQ(doc->width, 4);
  EXPECT_EQ(doc->mode.name, "Old mode");
}

TEST(ProjectFile, ReadingMarksTheDocumentUnchangedAndBumpsItsStamps) {
  const auto doc = MakeSampleDocument(SampleOptions{});
  std::string error;
  const auto back = ReadProject(Write(*doc), error);
  ASSERT_TRUE(back) << error;
  // ReadProject clears the mark and raises both stamps as its last step, after all blocks are in
  // place, so nothing done while reading can leave the document marked as changed.
  EXPECT_FALSE(back->changed);
  EXPECT_GT(back->layersVersion, 1u);
  EXPECT_GT(back->paletteVersion, 1u);
  // The document read back is a separate one with a serial of its own, even though its contents
  // came from the first.
  EXPECT_NE(back->serial, doc->serial);
}

TEST(ProjectFile, AStateIsFilledOnlyBySuccessfulReadsOfVersion3On) {
  const auto doc = MakeSampleDocument(SampleOptions{});
  SavedSessionState given;
  // A value that marks this state, so that a state left alone can be told from one reset to the
  // defaults.
  given.mixerWidth = 77;
  std::string error;
  // Damaged: left as given.
  auto bytes = Write(*doc, &given);
  bytes.pop_back();
  SavedSessionState state = given;
  // ReadProject gathers the blocks in a local state and moves it to the caller's only after the
  // last check, so a failure at the final byte still leaves this one whole.
  EXPECT_FALSE(ReadProject(bytes, error, &state));
  EXPECT_EQ(state, given);
  // Version 2: left as given.
  OldFile f;
  EXPECT_TRUE(ReadProject(f.Bytes(), error, &state));
  // A good read, yet the state keeps its 77: the move to the caller's state sits inside the branch
  // for version 3 and later.
  EXPECT_EQ(state, given);
  // Written without a state: read with the defaults.
  EXPECT_TRUE(ReadProject(Write(*doc), error, &state));
  // The file is of the current version, so the branch runs and a state with nothing read into it
  // replaces the 77. Passing a state therefore does not merge the file's values into it.
  EXPECT_EQ(state, SavedSessionState{});
}

TEST(ProjectFile, WritingLeavesTheErrorTextAlone) {
  const auto doc = MakeSampleDocument(SampleOptions{});
  // Old contents that must be replaced, not added to: the first byte below has to be the Q of the
  // magic, not 9. The error text is assigned only when the copper is refused.
  std::vector<uint8_t> out = {9, 9};
  std::string error = "earlier";
  EXPECT_TRUE(WriteProject(*doc, out, error));
  EXPECT_EQ(error, "earlier");
  EXPECT_EQ(out[0], 'Q');
}

// An outside reader, written in Python with struct alone, walks the whole
// file block by block and reports what it finds.
TEST(ProjectFile, APythonReaderFindsEveryBlockInItsPlace) {
  SampleOptions o;
  // Width and height differ, so a reader or writer that swapped them would be caught.
  o.width = 13;
  o.height = 7;
  o.layers = 4;
  o.frames = 3;
  const auto doc = MakeSampleDocument(o);
  SavedSessionState state = MakeSampleState(*doc, 5);
  // An embedded project must be present for SessionFlags to set its bit, which the sum of flags
  // further down expects.
  state.embeddedProjects.push_back({"7tiles", {1, 2, 3}});
  const auto bytes = Write(*doc, &state);
  const auto path = TempPath("layout.qrx");
  {
    // The braces end the stream's life, which flushes and closes the file before the Python
    // process opens it.
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  const std::string command = std::string("/usr/bin/python3 ") + QRL_SOURCE_DIR +
                              "/document/tests/project_layout.py " + path.string();
  std::string text;
  // Only the script's standard output is gathered, and its exit status is not looked at: a script
  // that could not run shows as text that does not parse below.
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    pclose(pipe);
  }
  // Removed before the first ASSERT, which would leave the function and the file behind.
  std::filesystem::remove(path);
  json::Value v;
  ASSERT_TRUE(json::Parse(text, v)) << text;
  ASSERT_EQ(v.Find("error"), nullptr) << v.GetString("error", "");

  EXPECT_EQ(v.GetString("magic", ""), "QORL");
  EXPECT_EQ(v.GetNumber("version", 0), 66);
  EXPECT_EQ(v.GetString("machine", ""), doc->system.name);
  EXPECT_EQ(v.GetString("group", ""), doc->system.group);
  EXPECT_EQ(v.GetNumber("model", -1), 2);
  EXPECT_EQ(At(v, "table").items.size(), doc->system.table.size());
  EXPECT_EQ(v.GetString("mode", ""), doc->mode.name);
  EXPECT_EQ(v.GetNumber("width", 0), 13);
  EXPECT_EQ(v.GetNumber("height", 0), 7);
  EXPECT_EQ(v.GetNumber("colours", 0), 16);
  // The fallback -1 is no value the field can hold, so a missing member cannot pass for slot 0.
  // Many of the lookups here use a fallback chosen in this way.
  EXPECT_EQ(v.GetNumber("seeThrough", -1), doc->seeThrough);
  const auto& palettes = At(v, "palettes").items;
  // The sizes must agree before the loop, which uses one index for both lists.
  ASSERT_EQ(palettes.size(), doc->palettes.size());
  for (size_t i = 0; i < palettes.size(); ++i) {
    const Palette& p = doc->palettes[i];
    EXPECT_EQ(palettes[i].GetString("name", ""), p.name);
    const auto& first = Item(At(palettes[i], "colours"), 0).items;
    // Red and blue are the two ends of the stored triple, so an exchanged order would show.
    EXPECT_EQ(first[0].number, p.colours[0].r);
    EXPECT_EQ(first[2].number, p.colours[0].b);
    ASSERT_EQ(At(palettes[i], "cycles").items.size(), p.cycles.size());
    const auto& cycle = Item(At(palettes[i], "cycles"), 0);
    EXPECT_EQ(cycle.GetNumber("first", -1), p.cycles[0].firstSlot);
    EXPECT_EQ(cycle.GetNumber("hueSteps", -1), p.cycles[0].hueSteps);
    EXPECT_EQ(cycle.GetString("name", "?"), p.cycles[0].name);
    EXPECT_EQ(At(palettes[i], "bank").items.size(), p.bank.size());
  }
  EXPECT_EQ(v.GetNumber("currentLayer", -1), doc->currentLayer);
  const auto& layers = At(v, "layers").items;
  ASSERT_EQ(layers.size(), doc->layers.size());
  for (size_t i = 0; i < layers.size(); ++i) {
    const Layer& l = doc->layers[i];
    EXPECT_EQ(layers[i].GetString("name", ""), l.name);
    // One bit for each property: a visible, unlocked objects layer has 1 + 8 = 9. A missing member
    // gives -1, which has every bit set, and then the two kind checks cannot both hold, as a layer
    // has a single kind.
    const int flags = int(layers[i].GetNumber("flags", -1));
    EXPECT_EQ((flags & 1) != 0, l.visible);
    EXPECT_EQ((flags & 2) != 0, l.locked);
    EXPECT_EQ((flags & 8) != 0, l.kind == LayerKind::Objects);
    EXPECT_EQ((flags & 16) != 0, l.kind == LayerKind::Adjustment);
    // A double, as the number from the reader is compared with it. Sums of whole numbers this
    // small are exact, so plain equality is right.
    double sum = 0;
    for (uint8_t p : l.pixels) sum += p;
    EXPECT_EQ(layers[i].GetNumber("pixelsSum", -1), sum);
    if (l.kind == LayerKind::Objects) {
      const auto& objects = At(layers[i], "objects").items;
      ASSERT_EQ(objects.size(), l.objects.size());
      // Guards objects[0] and back() below, which need at least one object.
      ASSERT_FALSE(objects.empty());
      EXPECT_EQ(objects[0].GetString("text", ""), l.objects[0].text);
      EXPECT_EQ(objects[0].GetNumber("rotation", 0), l.objects[0].rotation);
      EXPECT_EQ(objects.back().GetNumber("parts", 0), l.objects.back().parts.size());
      // Without this, a sample object with no parts would match the fallback 0 of the line above
      // and prove nothing.
      EXPECT_GT(l.objects.back().parts.size(), 0u);
    }
    if (l.kind == LayerKind::Adjustment) {
      const auto* filter = &At(layers[i], "filter");
      EXPECT_EQ(filter->GetNumber("kind", -1), l.adjustment.kind);
      EXPECT_EQ(filter->GetNumber("lutSide", -1), l.adjustment.lutsize);
      EXPECT_EQ(filter->GetString("lut", ""), l.adjustment.lut);
      EXPECT_EQ(At(*filter, "curve").items.size(), l.adjustment.curve.size());
    }
  }
  // Stencil, selection, frames, mixer, layouts, embedded projects, sprites.
  EXPECT_EQ(v.GetNumber("flags", 0), 1 + 2 + 8 + 16 + 32 + 64 + 128);
  const IntRect& r = state.selection.bounds;
  const auto& sel = At(v, "selection").items;
  ASSERT_EQ(sel.size(), 4u);
  EXPECT_EQ(sel[0].number, r.x0);
  EXPECT_EQ(sel[3].number, r.y1);
  EXPECT_EQ(v.GetNumber("selected", 0), state.selection.Count());
  EXPECT_EQ(v.GetNumber("currentFrame", -1), doc->currentFrame);
  const auto& durations = At(v, "durations").items;
  ASSERT_EQ(durations.size(), 3u);
  EXPECT_EQ(durations[1].number, doc->frames[1].duration);
  // Two frames not current, one lacking the first layer's cel.
  EXPECT_EQ(v.GetNumber("storedCels", 0), 2 * 4 - 1);
  EXPECT_EQ(v.GetNumber("stashed", 0), 16);
  EXPECT_EQ(Item(At(v, "mixer"), 0).number, 3);
  EXPECT_EQ(v.GetNumber("mixerSetting", -1), 1);
  const auto& layouts = At(v, "layouts").items;
  ASSERT_EQ(layouts.size(), 2u);
  EXPECT_EQ(layouts[0].GetNumber("zoom", -1), 3);
  // A pan with a fraction, so a value cut to a whole number on its way to the file would show.
  // 12.5 is exact in binary and can be compared directly.
  EXPECT_EQ(layouts[0].GetNumber("panX", 0), 12.5);
  EXPECT_EQ(layouts[0].GetNumber("flags", 0), 2);
  // Hidden layers are stored as the ids the layers get when read: 1, 2, ...
  const auto& hidden = At(Item(At(v, "layouts"), 0), "hidden").items;
  // The writer has to number hidden layers by position because ReadProject restarts ids at 1. An
  // id from the live document could point to another layer after loading.
  ASSERT_EQ(hidden.size(), 2u);
  EXPECT_EQ(hidden[0].number, 4);
  EXPECT_EQ(hidden[1].number, 1);
  EXPECT_EQ(Item(Item(At(v, "embedded"), 0), 0).text, "7tiles");
  EXPECT_EQ(v.GetNumber("frameRate", 0), 60);
  EXPECT_EQ(v.GetString("hardware", ""), "Commodore 64");
  const auto& sprites = At(v, "sprites").items;
  ASSERT_EQ(sprites.size(), 2u);
  EXPECT_EQ(sprites[1].GetString("name", ""), "Hero 2");
  EXPECT_EQ(At(Item(At(v, "sprites"), 0), "cels").items.size(), 4u);
  // The cel blocks after the copper and model blocks: boxes for cels 0 and 2
  // of each sprite, names for all but cel 1, an outline for cel 2, borders
  // for cel 3.
  EXPECT_EQ(At(v, "boxes").items.size(), 4u);
  // Two sprites with three named cels each: 2 x 3 = 6. The boxes above are counted in the same
  // way, 2 x 2 = 4.
  EXPECT_EQ(At(v, "celNames").items.size(), 6u);
  const auto& outlines = At(v, "outlines").items;
  ASSERT_EQ(outlines.size(), 2u);
  EXPECT_EQ(Item(Item(At(v, "outlines"), 0), 2).items.size(), 4u);
  const auto& borders = At(v, "borders").items;
  ASSERT_EQ(borders.size(), 2u);
  EXPECT_EQ(Item(Item(At(v, "borders"), 0), 4).number, 32767);
  // Opacity and blend entries only for layers that are not 255 and Normal.
  size_t entries = 0;
  // The whole condition is added as 0 or 1, so a layer that differs in both opacity and blend
  // counts once, in step with its single entry.
  for (const Layer& l : doc->layers) entries += l.opacity != 255 || l.blend != BlendMode::Normal;
  EXPECT_EQ(At(v, "blend").items.size(), entries);
  // Every byte accounted for.
  EXPECT_EQ(v.GetNumber("end", 0), v.GetNumber("size", -1));
}

TEST(ProjectFile, ReadWholeFile) {
  std::vector<uint8_t> out = {1};
  std::string error;
  EXPECT_FALSE(ReadWholeFile(TempPath("missing/none.qrx"), out, error));
  EXPECT_EQ(error, "Could not open the file.");

  // Linux lets a folder be opened for reading, so it needs a refusal of its own. It gets the same
  // sentence as a missing file.
  EXPECT_FALSE(ReadWholeFile(std::filesystem::temp_directory_path(), out, error));
  EXPECT_EQ(error, "Could not open the file.");

  const auto empty = TempPath("empty.qrx");
  { std::ofstream file(empty, std::ios::binary); }
  // The text still holds the sentence of the refusal above. Clearing it makes the later check
  // speak for this read alone.
  error.clear();
  EXPECT_TRUE(ReadWholeFile(empty, out, error));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(error, "");
  std::filesystem::remove(empty);

  const auto doc = MakeSampleDocument(SampleOptions{});
  const auto bytes = Write(*doc);
  const auto path = TempPath("whole.qrx");
  {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  EXPECT_TRUE(ReadWholeFile(path, out, error));
  EXPECT_TRUE(out == bytes);
  std::filesystem::remove(path);
}

TEST(ProjectFile, DocumentFromImage) {
  const auto doc = DocumentFromImage(320, 200);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->width, 320);
  EXPECT_EQ(doc->height, 200);
  EXPECT_EQ(doc->mode.name, "Imported image");
  // ImportedImageMode sets only the name, width and height. From here to the colours, the checks
  // pin the defaults of ScreenMode, so a changed default there alters imported pictures and fails
  // here.
  EXPECT_EQ(doc->mode.maxColours, 256);
  EXPECT_EQ(doc->mode.pixelWidth, 1);
  EXPECT_FALSE(doc->mode.HasCells());
  EXPECT_EQ(doc->mode.cellColours, 2);
  EXPECT_EQ(doc->mode.sharedColour, -1);
  EXPECT_EQ(doc->mode.freeColour, -1);
  EXPECT_TRUE(doc->mode.colours.empty());
  // The machine is taken as the first entry of BuiltInSystems(), not by name, so a new order of
  // that list would change what imports get.
  EXPECT_EQ(doc->system.name, "Generic");
  EXPECT_EQ(doc->palettes[0].colours.size(), 256u);
  EXPECT_EQ(doc->layers.size(), 1u);
}

}  // namespace
}  // namespace qrl
