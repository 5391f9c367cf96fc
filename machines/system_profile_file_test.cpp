/*
 * Pins down the profile text format, its error sentences and the folder handling by running the
 * reader, writer and file functions themselves. The text tests work on strings in memory, with a
 * helper for input that has to fail. The file tests get an empty folder of their own, removed
 * afterwards. Several tests change one text or profile step by step, so the order of their
 * statements matters: what was read or saved earlier is what later checks compare with.
 */
#include "machines/system_profile_file.h"
#include "base/text.h"
#include "platform/tests/file_size_limit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace qrl {
namespace {

namespace fs = std::filesystem;

// Seven lines long, which the line numbers expected by its user build on.
const char* kGood =
    "# a comment\n"
    "qrlsystem 1\n"
    "group = Acme\n"
    "name = Wonder 8\n"
    "colours = bits 3\n"
    "mode = Standard\n"
    "size = 320 200\n";

// EXPECT is used because gtest's ASSERT macros can't return from a function with a result. If the
// text reads after all, the error stays empty and the caller's comparison fails as well.
std::string ReadError(const std::string& text) {
  SystemProfile s;
  std::string error;
  EXPECT_FALSE(ReadSystemProfile(text, s, error)) << text;
  return error;
}

TEST(SystemProfileText, ReadErrorsNameTheLineAndTheFault) {
  const std::string head = "qrlsystem 1\nname = X\n";
  const std::string tail = "mode = M\n";
  struct Case {
    std::string text, error;
  };
  // Messages with a line number come from reading a line, and those without from the checks after
  // the last one. The number 99999999999 fails as "expected numbers." because it doesn't fit 32
  // bits. The cells of 400 are too wide for the size a mode has when no "size" line is given.
  const Case cases[] = {
      {"", "The file is empty."},
      {"# only a comment\n\n  \n", "The file is empty."},
      {"hello\n", "Line 1: this isn't a Quorel system file (it should start with \"qrlsystem 1\")."},
      {"qrlsystem 2\n", "Line 1: this system file was made by a newer version of Quorel."},
      {"qrlsystem 1 1\n", "Line 1: expected \"qrlsystem 1\"."},
      {"qrlsystem\n", "Line 1: expected \"qrlsystem 1\"."},
      {"\n# c\nqrlsystem 1\nsize = 3 4\n",
       "Line 4: \"size\" belongs to a screen mode: start the mode with \"mode = name\" first."},
      {head + "modecolour = #000000\n",
       "Line 3: \"modecolour\" belongs to a screen mode: start the mode with \"mode = name\" first."},
      {head + "name\n", "Line 3: expected \"setting = value\"."},
      {head + "colours = bits 9\n", "Line 3: colours = bits N, with N from 1 to 8."},
      {head + "colours = bits\n", "Line 3: colours = bits N, with N from 1 to 8."},
      {head + "colours = rgb 3 3\n", "Line 3: colours = rgb R G B: bits for each gun, 1 to 8."},
      {head + "colours = hsv 16 2 8\n",
       "Line 3: colours = hsv HUES SATURATIONS BRIGHTNESSES TOPSATURATION (e.g. hsv 16 2 8 0.6)."},
      {head + "colours = hsv 16 2 8 1.5\n",
       "Line 3: colours = hsv HUES SATURATIONS BRIGHTNESSES TOPSATURATION (e.g. hsv 16 2 8 0.6)."},
      {head + "colours = hsv 361 2 8 0.5\n",
       "Line 3: colours = hsv HUES SATURATIONS BRIGHTNESSES TOPSATURATION (e.g. hsv 16 2 8 0.6)."},
      {head + "colours = many\n",
       "Line 3: colours must be \"table\", \"bits N\", \"rgb R G B\" or \"hsv H S V top\"."},
      {head + "colour = #FF880\n", "Line 3: a colour is written #RRGGBB, e.g. #FF8800."},
      {head + "exports = amiga\n", "Line 3: exports must be spectrum, next or c64."},
      {head + "export =\n", "Line 3: export = the name of a format, as the Export window shows it."},
      {head + tail + "size = 3 x\n", "Line 4: expected numbers."},
      {head + tail + "size = 3\n", "Line 4: size = width height."},
      {head + tail + "pixel = 1 2 3\n", "Line 4: pixel = width height (e.g. 2 1 for wide pixels)."},
      {head + tail + "maxcolours = 99999999999\n", "Line 4: expected numbers."},
      {head + tail + "maxcolours = 1 2\n", "Line 4: maxcolours = N."},
      {head + tail + "cells = 8 8\n",
       "Line 4: cells = width height colours [shared N] [group N] [free N] [halves 0/1]."},
      {head + tail + "cells = 8 8 2 bright 1\n", "Line 4: cells: unknown setting \"bright\"."},
      {head + tail + "cells = 8 8 2 shared\n", "Line 4: cells: \"shared\" needs a number after it."},
      {head + "speed = 3\n", "Line 3: unknown setting \"speed\"."},
      {"qrlsystem 1\nname = \n" + tail, "The system needs a name."},
      {"qrlsystem 1\nname = X\ncolours = table\n" + tail,
       "A fixed colour table needs at least one colour."},
      {"qrlsystem 1\nname = X\n", "The system needs at least one screen mode."},
      {head + "mode = \n", "Every screen mode needs a name."},
      {head + tail + "size = 5000 10\n", "Screen mode \"M\": the size must be from 1 to 4096 pixels."},
      {head + tail + "pixel = 0 1\n", "Screen mode \"M\": the pixel shape must use numbers from 1 to 8."},
      {head + tail + "maxcolours = 1\n", "Screen mode \"M\": colours on screen must be from 2 to 256."},
      {head + tail + "cells = 400 8 2\n", "Screen mode \"M\": the colour cells are bigger than the screen."},
      {head + tail + "cells = 8 8 17\n", "Screen mode \"M\": colours per cell must be from 1 to 16."},
      {head + tail + "cells = 8 8 2 group 257\n",
       "Screen mode \"M\": the colour group size must be from 0 to 256."},
  };
  for (const Case& c : cases) {
    // All cases share one check, so the trace shows which text failed.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadError(c.text), c.error);
  }
}

TEST(SystemProfileText, TablesStopAt256Colours) {
  std::string text = "qrlsystem 1\nname = X\ncolours = table\n";
  // The table uses the form without "#" and the mode's list the form with it, so both are read 256
  // times.
  for (int i = 0; i < 256; ++i) text += "colour = 102030\n";
  text += "mode = M\n";
  for (int i = 0; i < 256; ++i) text += "modecolour = #102030\n";
  SystemProfile s;
  std::string error;
  ASSERT_TRUE(ReadSystemProfile(text, s, error)) << error;
  EXPECT_EQ(s.table.size(), 256u);
  EXPECT_EQ(s.modes[0].colours.size(), 256u);
  // 3 opening lines, 256 colours, the mode line and 256 mode colours make 516, so the added line
  // is 517.
  EXPECT_EQ(ReadError(text + "modecolour = #102030\n"),
            "Line 517: a mode's colour table can have at most 256 colours.");
  // A plain "colour" after a mode still goes to the system's table, so it's that full table that
  // refuses it.
  EXPECT_EQ(ReadError(text + "colour = #102030\n"),
            "Line 517: a colour table can have at most 256 colours.");
  std::string modes = "qrlsystem 1\nname = X\n";
  for (int i = 0; i < 256; ++i) modes += "mode = m\n";
  EXPECT_EQ(ReadError(modes + "mode = m\n"), "Line 259: a system can have at most 256 screen modes.");
}

TEST(SystemProfileText, ReadsValuesAndWritesThemBack) {
  SystemProfile s;
  std::string error;
  // The first added line ends in "\r\n" to show that the carriage return is trimmed and doesn't
  // spoil the last number. It also replaces the model chosen in the opening text.
  std::string text = std::string(kGood) +
                     "colours = rgb 3 3 2\r\n"
                     "colour = ff8800\n"
                     "exports = atari\n"
                     "export = Degas\n"
                     "export = NEOchrome\n"
                     "qrlsystem = ignored? no\n";
  // Seven opening lines and five good ones come before it. Once the header is read, "qrlsystem" is
  // a key like any other, and an unknown one.
  EXPECT_EQ(ReadError(text), "Line 13: unknown setting \"qrlsystem\".");
  // Cuts off the bad last line. The search includes the "=", so it can't match the header.
  text.resize(text.rfind("qrlsystem ="));
  // The options stand in another order than the writer's and "shared" and "group" are missing, so
  // the checks below see their defaults, -1 and 0. Any number but 0 turns halves on, here 5.
  text += "cells = 8 8 2 halves 5 free 3\nmodecolour = #00FF00\n";
  ASSERT_TRUE(ReadSystemProfile(text, s, error)) << error;
  EXPECT_EQ(s.FullName(), "Acme Wonder 8");
  EXPECT_EQ(s.model, ColourModel::Bits);
  // The largest of the guns 3, 3 and 2.
  EXPECT_EQ(s.bits, 3);
  EXPECT_EQ(s.redBits, 3);
  EXPECT_EQ(s.blueBits, 2);
  ASSERT_EQ(s.table.size(), 1u);
  EXPECT_EQ(s.table[0], (Rgb{0xFF, 0x88, 0x00}));
  EXPECT_EQ(s.exports, "atari");
  EXPECT_EQ(s.exportFormats, (std::vector<std::string>{"Degas", "NEOchrome"}));
  const ScreenMode& m = s.modes[0];
  EXPECT_EQ(m.cellWidth, 8);
  EXPECT_EQ(m.sharedColour, -1);
  EXPECT_EQ(m.groupSize, 0);
  EXPECT_EQ(m.freeColour, 3);
  EXPECT_TRUE(m.halves);
  EXPECT_EQ(m.colours.size(), 1u);

  // Only the fields of the machine's model are written: the table of a Bits
  // machine is not, and comes back empty.
  const std::string written = WriteSystemProfile(s);
  EXPECT_NE(written.find("colours = rgb 3 3 2\n"), std::string::npos);
  EXPECT_NE(written.find("cells = 8 8 2 shared -1 group 0 free 3 halves 1\n"), std::string::npos);
  SystemProfile back;
  ASSERT_TRUE(ReadSystemProfile(written, back, error)) << error;
  s.table.clear();
  EXPECT_EQ(back, s);

  SystemProfile sloppy;
  // A tab between numbers is fine and the words after the fourth number are ignored, unlike the
  // "bits" and "rgb" forms, which refuse extra words.
  ASSERT_TRUE(ReadSystemProfile("qrlsystem 1\nname = H\ncolours = hsv 12\t3 4 0.25 and more\nmode = m\n",
                                sloppy, error))
      << error;
  EXPECT_EQ(sloppy.hues, 12);
  EXPECT_FLOAT_EQ(sloppy.topSaturation, 0.25f);
  // Text stuck to a number is not skipped: the second level would have to start at the x.
  EXPECT_EQ(ReadError("qrlsystem 1\nname = H\ncolours = hsv 12x 3 4 0.25\nmode = m\n"),
            "Line 3: colours = hsv HUES SATURATIONS BRIGHTNESSES TOPSATURATION (e.g. hsv 16 2 8 0.6).");

  // Starting from the profile just read back keeps its modes and exports, so the comparison at the
  // end covers those along with the new model.
  SystemProfile hsv = back;
  hsv.model = ColourModel::Hsv;
  hsv.hues = 12;
  hsv.saturations = 3;
  hsv.brightnesses = 4;
  hsv.topSaturation = 0.25f;
  hsv.bits = 8;  // the Bits fields come back with their defaults
  hsv.redBits = hsv.greenBits = hsv.blueBits = 0;
  EXPECT_NE(WriteSystemProfile(hsv).find("colours = hsv 12 3 4 0.250\n"), std::string::npos);
  // Reading into the profile that was copied from is fine, as the copy is separate and a good read
  // replaces the old content whole.
  ASSERT_TRUE(ReadSystemProfile(WriteSystemProfile(hsv), back, error)) << error;
  EXPECT_EQ(back, hsv);
}

// The colour-model fields have one set of limits: every value inside them is
// valid, is written and reads back the same; one step outside is refused by
// the check before a save and by the reader alike.
TEST(SystemProfileText, ColourModelLimitsRoundTripAndBoundTheReader) {
  // The member pointer lets one loop set and read back a different setting for each row.
  struct Field {
    const char* name;
    ColourModel model;
    LevelRange range;
    int32_t SystemProfile::*member;
  };
  const Field fields[] = {{"bits", ColourModel::Bits, kGunBitsRange, &SystemProfile::bits},
                          {"hues", ColourModel::Hsv, kHueRange, &SystemProfile::hues},
                          {"saturations", ColourModel::Hsv, kSaturationRange, &SystemProfile::saturations},
                          {"brightnesses", ColourModel::Hsv, kBrightnessRange, &SystemProfile::brightnesses}};
  EXPECT_EQ(kHueRange.high, 360);
  EXPECT_EQ(kSaturationRange.high, 64);
  EXPECT_EQ(kBrightnessRange.high, 64);
  for (const Field& f : fields) {
    // Runs from one below the range to one above it, so for hues 0 and 361 are the two values that
    // have to fail.
    for (int32_t v = f.range.low - 1; v <= f.range.high + 1; ++v) {
      SCOPED_TRACE(std::string(f.name) + " " + std::to_string(v));
      // The fresh profile has to be valid once it is named; otherwise the values inside the range
      // would fail for another reason.
      SystemProfile s = FreshSystemProfile();
      s.name = "Limits";
      s.model = f.model;
      s.*f.member = v;
      const bool inside = f.range.Holds(v);
      EXPECT_EQ(ValidateSystemProfile(s).empty(), inside);
      SystemProfile back;
      std::string error;
      // The writer doesn't check values, so numbers out of range really reach the reader and are
      // refused there.
      EXPECT_EQ(ReadSystemProfile(WriteSystemProfile(s), back, error), inside) << error;
      if (inside) { EXPECT_EQ(back.*f.member, v); }
    }
  }
  // The old editor took 256 saturation and brightness levels and 256 hues.
  SystemProfile s = FreshSystemProfile();
  s.name = "Too many";
  s.model = ColourModel::Hsv;
  s.saturations = 256;
  EXPECT_EQ(ValidateSystemProfile(s), "Saturation levels must be from 1 to 64.");
  // Each value is put right before the next is spoiled, because the validation reports only the
  // first problem it meets.
  s.saturations = 2;
  s.topSaturation = 1.5f;
  EXPECT_EQ(ValidateSystemProfile(s), "The top saturation must be from 0 to 100%.");
  s.topSaturation = 0.5f;
  // The export formats are checked after the colour model, so this message shows only when the
  // saturation is valid again.
  s.exportFormats = {""};
  EXPECT_EQ(ValidateSystemProfile(s), "An export format needs a name.");
}

TEST(SystemProfileText, FailedReadLeavesTheMachine) {
  SystemProfile s;
  s.name = "Kept";
  std::string error;
  // The bad line comes after the name, so by then "Other" has been read. It must not have reached
  // the caller's profile.
  EXPECT_FALSE(ReadSystemProfile("qrlsystem 1\nname = Other\nbad\n", s, error));
  EXPECT_EQ(s.name, "Kept");
  // Version 0 is accepted, since only versions above 1 are refused.
  EXPECT_TRUE(ReadSystemProfile("qrlsystem 0\nname = Other\nmode = m\n", s, error));
  EXPECT_EQ(s.name, "Other");
}

TEST(SystemProfileText, SmallParsers) {
  // Blanks inside the text stay; only the ends are trimmed.
  EXPECT_EQ(TrimBlanks(" \t\r\n\v\fa b \n"), "a b");
  EXPECT_EQ(ParseHexColour(" #a0B1c2 "), (Rgb{0xA0, 0xB1, 0xC2}));
  // One digit short, one too many, a second "#", letters outside A to F, and nothing at all with
  // and without the "#".
  for (const char* bad : {"#FF880", "FF88001", "##FF8800", "GG0000", "", "#"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseHexColour(bad));
  }
  EXPECT_EQ(ParseInts(""), std::vector<int32_t>{});
  EXPECT_EQ(ParseInts(" -3\t4 "), (std::vector<int32_t>{-3, 4}));
  // The largest 32-bit value is read, and the next one up is among the refused texts below.
  EXPECT_EQ(ParseInts("2147483647"), (std::vector<int32_t>{2147483647}));
  // "- 3" splits into two words, and a minus alone is not a number.
  for (const char* bad : {"2147483648", "1.5", "3x", "x", "- 3"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseInts(bad));
  }
}

TEST(SystemProfileText, SafeFileNames) {
  // The last name has two accented letters of two bytes each, so each becomes two underscores
  // around the t. Slashes are replaced and not dropped, so "///" stays three characters long and
  // doesn't fall back to "system".
  const std::pair<const char*, const char*> cases[] = {
      {"Acme Wonder 8", "Acme Wonder 8"}, {"Dragon 32 / 64", "Dragon 32 _ 64"},
      {"///", "___"},                     {"   ", "system"},
      {"a-b_c  ", "a-b_c"},               {"\xC3\xA9t\xC3\xA9", "__t__"},
  };
  for (auto [name, file] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(SafeFileName(name), file);
  }
}

// Gives each test an empty folder. It is removed before use as well as after, so what an
// interrupted run left behind can't change a result.
class SystemsFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number keeps test programs running at the same time out of each other's folder.
    folder_ = fs::path(::testing::TempDir()) / ("qrl_systems_" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  void Put(const std::string& name, const std::string& text) {
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before anything loads it. Binary mode keeps the line ends as given.
    std::ofstream(folder_ / name, std::ios::binary) << text;
  }
  fs::path folder_;
};

TEST_F(SystemsFolder, LoadsInPathOrderAndListsDamagedFiles) {
  auto named = [](const char* name) {
    return std::string("qrlsystem 1\nname = ") + name + "\nmode = m\n";
  };
  // Written before "a", so that a result in order of creation would fail the test.
  Put("b.qrlsystem", named("B"));
  Put("a.qrlsystem", named("A"));
  // The extension has to match in case, and the next file's extension is ".txt". Neither is loaded
  // or listed as a problem.
  Put("c.QRLSYSTEM", named("C"));
  Put("d.qrlsystem.txt", named("D"));
  Put("e.qrlsystem", "qrlsystem 1\nname = E\nsize = 1 1\n");
  Put("f.qrlsystem", "");
  // A folder with the right extension is passed over because only regular files count.
  fs::create_directory(folder_ / "g.qrlsystem");
  // One element is already in each list, to show that loading adds and doesn't replace. The two
  // good files therefore land at 1 and 2.
  std::vector<SystemProfile> systems(1);
  std::vector<fs::path> paths(1);
  std::string problems;
  LoadSystemsFolder(folder_, systems, paths, problems);
  ASSERT_EQ(systems.size(), 3u);
  EXPECT_EQ(systems[1].name, "A");
  EXPECT_EQ(systems[2].name, "B");
  EXPECT_EQ(paths[1], folder_ / "a.qrlsystem");
  // Only the files that were tried and failed appear, in path order.
  EXPECT_EQ(problems,
            "e.qrlsystem: Line 3: \"size\" belongs to a screen mode: start the mode with \"mode = "
            "name\" first.\nf.qrlsystem: The file is empty.\n");

  std::vector<SystemProfile> none;
  std::vector<fs::path> nonePaths;
  problems.clear();
  // A missing folder is no problem to report, just one without files.
  LoadSystemsFolder(folder_ / "missing", none, nonePaths, problems);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(problems, "");
}

TEST_F(SystemsFolder, NewFilesGetNumberedNamesAndSavesAreWhole) {
  SystemProfile s;
  s.group = "Acme";
  s.name = "Wonder 8";
  // A profile needs at least one mode to be saved.
  s.modes.push_back(StandardScreenMode());
  std::string error;
  const char* expected[] = {"Acme Wonder 8.qrlsystem", "Acme Wonder 8 2.qrlsystem",
                            "Acme Wonder 8 3.qrlsystem"};
  // Each round saves under the name it was given, which makes that name taken for the next round.
  for (const char* name : expected) {
    fs::path path = NewSystemFilePath(folder_, s);
    EXPECT_EQ(path, folder_ / name);
    ASSERT_TRUE(SaveSystemProfile(s, path, error)) << error;
  }
  SystemProfile back;
  ASSERT_TRUE(LoadSystemProfile(folder_ / expected[2], back, error)) << error;
  EXPECT_EQ(back, s);

  // A machine that does not validate is not written, and the old file stays.
  SystemProfile bad = s;
  // The validation refuses this before the writer is called.
  bad.modes.clear();
  EXPECT_FALSE(SaveSystemProfile(bad, folder_ / expected[0], error));
  EXPECT_EQ(error, "The system needs at least one screen mode.");
  ASSERT_TRUE(LoadSystemProfile(folder_ / expected[0], back, error)) << error;
  EXPECT_EQ(back, s);

  // A write that fails on the way (a full disk) leaves the old file whole too.
  SystemProfile big = s;
  // The long name and 100 extra modes make the text far longer than the 1024 bytes allowed below,
  // so the write has to fail partway.
  big.name = std::string(100, 'x');
  for (int i = 0; i < 100; ++i) big.modes.push_back(StandardScreenMode());
  // The bytes are taken before the attempt and compared directly, which would also show a change
  // that the reader doesn't notice.
  std::ifstream oldFile(folder_ / expected[0], std::ios::binary);
  const std::string oldBytes((std::istreambuf_iterator<char>(oldFile)), std::istreambuf_iterator<char>());
  // Starts as true so that the check below fails if the save never runs.
  bool saved = true;
  ASSERT_NO_FATAL_FAILURE(test::WithFileSizeLimit(1024, [&] { saved = SaveSystemProfile(big, folder_ / expected[0], error); }));
  EXPECT_FALSE(saved);
  std::ifstream nowFile(folder_ / expected[0], std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(nowFile)), std::istreambuf_iterator<char>()), oldBytes);

  // A machine that would not read back is not saved, whatever the old check said.
  SystemProfile unreadable = s;
  unreadable.model = ColourModel::Hsv;
  // Brightness levels end at 64, so the validation refuses this with its own sentence, before any
  // text is made.
  unreadable.brightnesses = 200;
  EXPECT_FALSE(SaveSystemProfile(unreadable, folder_ / expected[0], error));
  EXPECT_EQ(error, "Brightness levels must be from 2 to 64.");
  ASSERT_TRUE(LoadSystemProfile(folder_ / expected[0], back, error)) << error;
  EXPECT_EQ(back, s);

  // The error of the file reader is passed on unchanged.
  EXPECT_FALSE(LoadSystemProfile(folder_ / "none.qrlsystem", back, error));
  EXPECT_EQ(error, "Could not open the file.");
  // One byte over the limit, the smallest size that is refused. The second file can be spoiled
  // because nothing reads it as a good profile afterwards.
  fs::resize_file(folder_ / expected[1], kMaxSystemFileBytes + 1);
  EXPECT_FALSE(LoadSystemProfile(folder_ / expected[1], back, error));
  EXPECT_EQ(error, "That system file is too big: a system file holds at most 1 MB.");
}

}  // namespace
}  // namespace qrl
