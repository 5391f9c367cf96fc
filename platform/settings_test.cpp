/*
 * Checks how settings text is read and written, and what loading and saving do to a real file.
 * Tests of the format alone work on strings in memory, mostly through Parsed, while those that
 * touch the disk use the SettingsFile fixture, which gives each of them a folder of its own. The
 * file tests mostly load or fill a Settings, save it and load the result into a fresh one, so
 * reader and writer are held against each other. Modes, inodes, links and pipes are looked at
 * through POSIX calls.
 */
#include "platform/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "base/text.h"
#include "base/utf8.h"
#include "platform/tests/file_race.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

// The folder name joins the process id and the test name, so tests running side by side in
// separate processes don't touch each other's files.
class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(::testing::TempDir()) /
              ("qrl_settings_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that died before TearDown may have left a folder of this name, and its files would
    // change what the test sees.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    file_ = folder_ / "settings.ini";
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Binary mode keeps "\r\n" and odd bytes as given. The stream is a temporary, closed at the end
  // of the statement, so the text is in the file before the next call reads it.
  void WriteText(const std::string& text) { std::ofstream(file_, std::ios::binary) << text; }
  std::string ReadText() const {
    std::ifstream in(file_, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Splits at line feeds only: a carriage return stays on its line, and the line feed that ends
  // the text adds no empty last line.
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  fs::path folder_, file_;
};

// Starts from the defaults, so a key that the text doesn't name, or that is skipped, shows its
// default value. Tests therefore pick values that differ from the default.
Settings Parsed(const std::string& text) {
  Settings s;
  s.Parse(text);
  return s;
}

// Each row is loaded, saved and loaded again, so the value brought into range must be the one that
// reaches the file, not just the one in memory.
TEST_F(SettingsFile, OutOfRangeNumbersAreReplacedWhenReadAndWrittenBackReplaced) {
  struct Case {
    const char* key;
    const char* value;
    // A pointer to member lets one table drive many fields; it fits only the uint32_t ones, so
    // theme, an int32_t, can't be a row here.
    uint32_t Settings::*field;
    uint32_t expected;
  };
  // Reading comes first, clamping second: "abc" has no digits, reads as 0 and rises to 1024, and
  // the 23-digit ai_access is held at the 64-bit maximum and then drops to 3. For layout_version,
  // -1 becomes 0 instead of wrapping round to 4294967295.
  const Case cases[] = {
      {"mcp_port", "80", &Settings::mcp_port, 1024},
      {"mcp_port", "70000", &Settings::mcp_port, 65535},
      {"mcp_port", "abc", &Settings::mcp_port, 1024},
      {"mcp_port", "8080x", &Settings::mcp_port, 8080},  // digits up to the first non-digit
      {"open_colours", "1", &Settings::open_colours, 2},
      {"open_colours", "1000", &Settings::open_colours, 256},
      {"open_colours", "-5", &Settings::open_colours, 2},
      {"open_dither", "4", &Settings::open_dither, 3},
      {"depth_method", "9", &Settings::depth_method, 2},
      {"depth_method", "-3", &Settings::depth_method, 0},
      {"open_kind", "5", &Settings::open_kind, 4},
      {"map_empty", "2", &Settings::map_empty, 1},
      {"mcp_access", "0", &Settings::mcp_access, 1},
      {"mcp_access", "4", &Settings::mcp_access, 3},
      {"ai_access", "0", &Settings::ai_access, 1},
      {"ai_access", "99999999999999999999999", &Settings::ai_access, 3},
      {"layout_version", "7", &Settings::layout_version, 7},
      {"layout_version", "-1", &Settings::layout_version, 0},
      {"layout_version", "99999999999", &Settings::layout_version, 4294967295u},
  };
  for (const Case& c : cases) {
    const std::string line = std::string(c.key) + "=" + c.value;
    WriteText(line + "\n");
    Settings s;
    ASSERT_TRUE(s.LoadFrom(file_)) << line;
    EXPECT_EQ(s.*c.field, c.expected) << line;

    std::string error;
    ASSERT_TRUE(s.SaveTo(file_, error)) << error;
    const std::vector<std::string> lines = Lines(ReadText());
    const std::string replaced = std::string(c.key) + "=" + std::to_string(c.expected);
    // Compares whole lines, because a text search for "mcp_port=1024" would also be satisfied by
    // "mcp_port=10240".
    EXPECT_NE(std::find(lines.begin(), lines.end(), replaced), lines.end()) << line;
    Settings again;
    again.LoadFrom(file_);
    EXPECT_EQ(again.*c.field, c.expected) << line;
  }
}

TEST(Settings, BoolsReadTheWayTheirDefaultsLean) {
  EXPECT_FALSE(Parsed("splash=yes").splash);     // only "1" is true for plain bools
  EXPECT_FALSE(Parsed("grid=true").grid);
  // An empty value is still a value: it isn't "1", so it turns grid off although the default is
  // on.
  EXPECT_FALSE(Parsed("grid=").grid);
  EXPECT_TRUE(Parsed("transparency=1").transparency);
  EXPECT_FALSE(Parsed("transparency=0").transparency);
  EXPECT_TRUE(Parsed("transparency=yes").transparency);  // see-through shows as see-through unless turned off
  EXPECT_TRUE(Parsed("freetype=yes").freetype);  // only "0" is false for bools on by default
  EXPECT_TRUE(Parsed("title_bar=").title_bar);
  // The text is compared, not its number, so "00" doesn't count as "0".
  EXPECT_TRUE(Parsed("update_check=00").update_check);
  EXPECT_FALSE(Parsed("update_check=0").update_check);
  EXPECT_FALSE(Parsed("title_bar = 0 ").title_bar);  // blanks round key and value are trimmed
}

TEST(Settings, ThemeNamesAreExact) {
  EXPECT_EQ(Parsed("theme=light").theme, 1);
  EXPECT_EQ(Parsed("theme=dark").theme, 2);
  EXPECT_EQ(Parsed("theme=Dark").theme, 0);
  EXPECT_EQ(Parsed("theme=system").theme, 0);
  Settings s;
  // A theme number other than 1 or 2 is written as "system", so a stray value in memory becomes 0
  // at the next read.
  s.theme = 7;
  EXPECT_NE(s.ToText().find("theme=system\n"), std::string::npos);
}

// The settings reader trims with the one TrimBlanks of base/text.h (whose
// header this file includes beside the settings header): the C locale's white
// space around a line, a key and a value.
TEST(Settings, BlanksAroundKeysAndValuesAreTheCLocalesWhiteSpace) {
  // Both values differ from their defaults (8655 and on), which shows that each of the two lines
  // was recognised despite the blanks.
  const Settings s = Parsed(" \t mcp_port \v= \f9002\t\r\n\vgrid\f=\v0 \n");
  EXPECT_EQ(s.mcp_port, 9002u);
  EXPECT_FALSE(s.grid);
  EXPECT_EQ(TrimBlanks(" \v\fkey\f "), "key");
}

TEST(Settings, SectionsAndOddLinesAreSkippedAndKeysCountInAnySection) {
  // "[]" is too short for the section check, which wants more than two characters, and is skipped
  // for having no "=" instead. If keys ignored case, "Splash=1" would turn splash back on.
  const Settings s = Parsed(
      "[]\n"
      "no equals sign here\n"
      "[Window]\n"
      "splash=0\n"
      "[Anything at all]\r\n"
      "mcp_port=9000\r\n"
      "Splash=1\n"              // keys are case-sensitive
      "mcp_port=9001\n");       // a later line replaces an earlier one
  EXPECT_FALSE(s.splash);
  EXPECT_EQ(s.mcp_port, 9001u);
}

TEST_F(SettingsFile, UnknownKeysAndSectionsAreDroppedAtTheNextSave) {
  WriteText("[Old]\nzoom_wheel=3\nsplash=0\nfuture_key=kept?\n");
  Settings s;
  ASSERT_TRUE(s.LoadFrom(file_));
  std::string error;
  ASSERT_TRUE(s.SaveTo(file_, error)) << error;
  const std::string text = ReadText();
  EXPECT_EQ(text.find("zoom_wheel"), std::string::npos);
  EXPECT_EQ(text.find("future_key"), std::string::npos);
  EXPECT_EQ(text.find('['), std::string::npos);
  EXPECT_NE(text.find("splash=0\n"), std::string::npos);
}

// Reading keeps the first entries and drops the rest, so of eleven recent lines "/pictures/10.qrx"
// is lost. As the list is newest first, that is the oldest one.
TEST(Settings, ListsKeepTheirLimits) {
  std::string text;
  for (int i = 0; i < 11; ++i) text += "recent=/pictures/" + std::to_string(i) + ".qrx\n";
  for (int i = 0; i < 33; ++i) text += "ai_account=account " + std::to_string(i) + "\n";
  for (int i = 0; i < 50; ++i) text += "block_format=format " + std::to_string(i) + "\n";
  text += "recent=\nblock_format=\n";  // empty values are not entries
  const Settings s = Parsed(text);
  ASSERT_EQ(s.recent.size(), 10u);
  EXPECT_EQ(s.recent.front(), "/pictures/0.qrx");
  EXPECT_EQ(s.recent.back(), "/pictures/9.qrx");
  EXPECT_EQ(s.ai_account.size(), 32u);
  // This list still has room for 14 more, so the count of 50 is what shows that the empty
  // block_format line was refused.
  EXPECT_EQ(s.block_format.size(), 50u);
}

// Parse only appends to the lists; it is LoadFrom that empties them first, and without that each
// count here would be 2.
TEST_F(SettingsFile, ReadingTwiceDoesNotDoubleTheLists) {
  WriteText("recent=/a.qrx\nai_account=one\nblock_format=b\n");
  Settings s;
  s.LoadFrom(file_);
  s.LoadFrom(file_);
  EXPECT_EQ(s.recent.size(), 1u);
  EXPECT_EQ(s.ai_account.size(), 1u);
  EXPECT_EQ(s.block_format.size(), 1u);
}

// splash is on by default, so finding it off shows that a failed load neither parses anything nor
// resets the plain values.
TEST_F(SettingsFile, AMissingFileKeepsTheValues) {
  Settings s;
  s.splash = false;
  EXPECT_FALSE(s.LoadFrom(folder_ / "missing.ini"));
  EXPECT_FALSE(s.splash);
}

TEST(Settings, AddRecentMovesToTheFrontAndKeepsTen) {
  Settings s;
  s.recent = {"/a", "/b", "/c", "/d"};
  s.AddRecent("/c");
  // "/c" is taken out of its old place before it goes to the front, so the list doesn't grow and
  // the others keep their order.
  EXPECT_EQ(s.recent, (std::vector<std::string>{"/c", "/a", "/b", "/d"}));
  s.AddRecent("");
  EXPECT_EQ(s.recent.size(), 4u);
  s.recent = {"/0", "/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8", "/9"};
  // The new path makes eleven entries and the cut back to ten drops "/9", leaving "/8" last.
  s.AddRecent("/new");
  ASSERT_EQ(s.recent.size(), 10u);
  EXPECT_EQ(s.recent.front(), "/new");
  EXPECT_EQ(s.recent.back(), "/8");
}

// Holds the whole text, so a new key, a changed default or a moved line must be changed here too.
// Empty lists and the keys written only when they have a value, such as mcp_token and
// update_notes, are absent, while export_format and a few others appear even when empty.
TEST(Settings, DefaultsAreWrittenInTheirOrder) {
  const std::string expected =
      "theme=system\ngrid=1\ntransparency=1\ntoolicons=0\ntoolgroupnames=0\ntabrows=0\n"
      "colourwellbottom=0\npng_transparent_index=1\nsplash=1\ntitle_bar=1\ndepth_method=1\n"
      "save_layouts=0\nexport_format=\ngif_merge_colours=0\nopen_kind=0\nfreetype=1\nopen_colours=256\n"
      "open_dither=2\nlayout_version=0\nupdate_check=1\nmap_overlay=\nmap_empty=0\n"
      "mcp_enabled=0\nmcp_port=8655\nmcp_access=2\nai_default=\nai_access=2\nai_picture=0\n"
      "ai_stream=1\nlast_system=\nlast_mode=\n";
  EXPECT_EQ(Settings().ToText(), expected);
}

TEST_F(SettingsFile, EveryValueSurvivesAWriteAndARead) {
  Settings s;
  s.theme = 2;
  s.grid = false;
  s.freetype = false;
  s.open_colours = 16;
  s.export_format = "Amiga IFF (*.iff)";
  s.gif_merge_colours = true;
  // Only the first "=" of a line parts key from value, so a later one belongs to the value.
  s.update_notes = "Faster fills = happier artists";
  s.update_source = "https://updates.example.org/quorel/";
  s.mcp_token = "d41d8cd98f00b204";
  s.ai_account = {"anthropic|main", "local|http://127.0.0.1:8080"};
  s.last_system = "Commodore 64";
  s.last_mode = "Multicolour";
  s.recent = {"/home/ann/pictures/sprite sheet.qrx", "/tmp/x.png"};
  s.block_format = {"one", "two"};
  std::string error;
  ASSERT_TRUE(s.SaveTo(file_, error)) << error;
  Settings back;
  ASSERT_TRUE(back.LoadFrom(file_));
  // Compares every written key at once. A key that ToText left out would be absent from both
  // sides, so two of the lists are also compared directly.
  EXPECT_EQ(back.ToText(), s.ToText());
  EXPECT_EQ(back.recent, s.recent);
  EXPECT_EQ(back.ai_account, s.ai_account);
}

// The path holds line feeds followed by real keys. Escaped, each becomes a backslash and an "n",
// so the whole path stays on its one recent line.
TEST_F(SettingsFile, AValueWithALineFeedCannotAddALineOrAKey) {
  Settings s;
  const std::string sneaky = "/home/ann/evil\nmcp_enabled=1\nmcp_port=1\r\n[x]\nrecent=/planted";
  s.AddRecent(sneaky);
  s.export_format = "two\nlines";
  std::string error;
  ASSERT_TRUE(s.SaveTo(file_, error)) << error;

  const std::string text = ReadText();
  // export_format has a line even when empty, so giving it a value adds none; only the recent
  // entry does.
  EXPECT_EQ(Lines(text).size(), Lines(Settings().ToText()).size() + 1);  // one recent line more
  // The search begins with a real line feed. The escaped path does contain "mcp_enabled=1", but
  // after a backslash and an "n", which doesn't match.
  EXPECT_EQ(text.find("\nmcp_enabled=1"), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);

  Settings back;
  ASSERT_TRUE(back.LoadFrom(file_));
  ASSERT_EQ(back.recent.size(), 1u);
  EXPECT_EQ(back.recent[0], sneaky);
  EXPECT_EQ(back.export_format, "two\nlines");
  EXPECT_FALSE(back.mcp_enabled);
  // Had the planted port line been read, its 1 would have been raised to 1024.
  EXPECT_EQ(back.mcp_port, 8655u);
}

TEST_F(SettingsFile, AwkwardValuesRoundTripAndKeepTheFileUtf8) {
  // Unescaped, the first value would come back with a line feed for "\n" in "\new" and an "A" for
  // "\x41". The length 9 is needed to carry the zero byte, as a plain C string would end after
  // "zero". The blanks at the ends are written as "\x20" and "\x09", or the trimming on reading
  // would take them.
  const std::string values[] = {
      "C:\\Users\\ann\\new\\x41.qrx",      // backslashes, with look-alike escapes
      "  spaces at both ends\t",
      std::string("zero\0byte", 9),
      "caf\xE9 latin-1 name.png",          // not UTF-8: kept byte for byte
      "\xC3\xA9t\xC3\xA9 \xF0\x9F\x8E\xA8",  // UTF-8 stays readable
      "trailing backslash\\",
      "tab\tinside and \x7F delete",
  };
  Settings s;
  // Pushed straight into the list, since AddRecent puts each path in front and would reverse the
  // order.
  for (const std::string& v : values) s.recent.push_back(v);
  // Beyond ten, reading would drop entries and the final comparison would fail for the wrong
  // reason.
  ASSERT_LE(s.recent.size(), 10u);
  std::string error;
  ASSERT_TRUE(s.SaveTo(file_, error)) << error;
  const std::string text = ReadText();
  EXPECT_TRUE(IsValidUtf8(text));
  EXPECT_NE(text.find("\xC3\xA9t\xC3\xA9 \xF0\x9F\x8E\xA8"), std::string::npos);
  Settings back;
  ASSERT_TRUE(back.LoadFrom(file_));
  EXPECT_EQ(back.recent, s.recent);
}

TEST(Settings, HandWrittenBackslashesThatAreNoEscapeStay) {
  EXPECT_EQ(UnescapeSettingValue("C:\\Program Files\\q"), "C:\\Program Files\\q");
  // Two hex digits are needed after "\x"; without them the backslash is kept and the rest is read
  // as plain text.
  EXPECT_EQ(UnescapeSettingValue("\\xZZ and \\x4"), "\\xZZ and \\x4");
  // Read from the left as three escapes: "\x41" gives "A", the doubled backslash gives one, and
  // "\n" gives a line feed.
  EXPECT_EQ(UnescapeSettingValue("\\x41\\\\\\n"), "A\\\n");
}

TEST_F(SettingsFile, TheFileIsReplacedWholeAndReadableByItsOwnerOnly) {
  WriteText("splash=0\n");
  // Starts out readable by everyone, so the 0600 found afterwards must come from the save and not
  // from the old file.
  ASSERT_EQ(chmod(file_.c_str(), 0644), 0);
  struct stat before {};
  ASSERT_EQ(stat(file_.c_str(), &before), 0);

  Settings s;
  std::string error;
  ASSERT_TRUE(s.SaveTo(file_, error)) << error;
  struct stat after {};
  ASSERT_EQ(stat(file_.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 0777, 0600u);
  // A new file moved over the old one, not the old one truncated and rewritten.
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_FALSE(fs::exists(folder_ / "settings.ini.tmp"));

  // With no old file to replace, the narrow mode must come from creating the new one.
  fs::remove(file_);
  ASSERT_TRUE(s.SaveTo(file_, error)) << error;
  ASSERT_EQ(stat(file_.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 0777, 0600u);
}

// The over-long values, 5001 and 5000 bytes against a limit of 4096, are passed over without using
// up a place. So "format 0" is the first entry kept and "format 63" fills the 64th place.
TEST(Settings, ListValuesAreBoundedInCountAndLength) {
  std::string text;
  text += "recent=/" + std::string(5000, 'r') + "\n";  // no real path is this long
  text += "recent=/short.qrx\n";
  text += "block_format=" + std::string(5000, 'b') + "\n";
  for (int i = 0; i < 1000; ++i) text += "block_format=format " + std::to_string(i) + "\n";
  const Settings s = Parsed(text);
  EXPECT_EQ(s.recent, std::vector<std::string>{"/short.qrx"});
  ASSERT_EQ(s.block_format.size(), 64u);
  EXPECT_EQ(s.block_format.front(), "format 0");
  EXPECT_EQ(s.block_format.back(), "format 63");

  Settings added;
  added.AddRecent("/" + std::string(5000, 'r'));
  EXPECT_TRUE(added.recent.empty());
}

// The text passes three megabytes, with splash at its start and grid at its end. The load succeeds
// with the part it read instead of refusing the file for its size.
TEST_F(SettingsFile, OnlyTheFirstMegabyteOfAHugeFileIsRead) {
  std::string text = "splash=0\n";
  while (text.size() < (3 << 20)) text += "block_format=" + std::string(100, 'x') + "\n";
  text += "grid=0\n";
  WriteText(text);
  Settings s;
  ASSERT_TRUE(s.LoadFrom(file_));
  EXPECT_FALSE(s.splash);
  EXPECT_TRUE(s.grid);  // past the first megabyte
  EXPECT_EQ(s.block_format.size(), 64u);
}

// A pipe in the file's place (left by a mistake or planted) is passed over at
// once instead of stopping the editor from starting.
TEST_F(SettingsFile, APipeInTheFilesPlaceIsPassedOver) {
  // Opening a pipe to read normally waits until something opens it to write, which nothing does
  // here.
  ASSERT_EQ(mkfifo(file_.c_str(), 0600), 0);
  test::HangGuard guard(20);
  Settings s;
  s.splash = false;
  EXPECT_FALSE(s.LoadFrom(file_));
  EXPECT_FALSE(s.splash);
  std::string error;
  // Saving must refuse as well, with a message, and leave the pipe standing rather than move a
  // file over it.
  EXPECT_FALSE(s.SaveTo(file_, error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(fs::is_fifo(file_));
}

// settings.ini kept elsewhere (a dotfiles folder) through a link: the file
// there changes, the link stays, and the file stays its owner's alone.
TEST_F(SettingsFile, ALinkedFileIsWrittenWhereTheLinkLeads) {
  fs::create_directories(folder_ / "dotfiles");
  const fs::path real = folder_ / "dotfiles" / "settings.ini";
  std::ofstream(real) << "splash=0\n";
  ASSERT_EQ(chmod(real.c_str(), 0644), 0);
  fs::create_symlink(real, file_);
  Settings s;
  ASSERT_TRUE(s.LoadFrom(file_));
  s.mcp_token = "secret";
  std::string error;
  ASSERT_TRUE(s.SaveTo(file_, error)) << error;
  EXPECT_TRUE(fs::is_symlink(file_));
  Settings back;
  // Reads the target by its own path, which shows that the new text went there and not into a file
  // that took the link's place.
  ASSERT_TRUE(back.LoadFrom(real));
  EXPECT_EQ(back.mcp_token, "secret");
  EXPECT_FALSE(back.splash);
  struct stat st {};
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Two editors open at once share the file: saving it in turns, they always
// leave a whole one for a third process reading it.
TEST_F(SettingsFile, TwoEditorsSavingAtOnceLeaveTheFileWhole) {
  // The editor number and the round both go into the text, so two saves differ and a mixture of
  // them can be told from a whole file.
  const auto save = [&](int editor, int round) {
    Settings s;
    s.last_mode = "editor " + std::to_string(editor);
    for (int i = 0; i < 10; ++i)
      s.recent.push_back("/pictures/" + std::to_string(round) + "/" + std::to_string(i));
    std::string error;
    return s.SaveTo(file_, error);
  };
  // A whole file is exactly what a writer writes, with its ten recent files.
  const auto isWhole = [&]() {
    std::ifstream in(file_, std::ios::binary);
    if (!in) return -1;
    // The extra parentheses round the first iterator keep this from being read as the declaration
    // of a function.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Settings s;
    s.Parse(text);
    // Writing the parsed values again restores any missing line, so most cuts make the texts
    // differ. A cut between two recent lines would not, as five such lines write back as the same
    // five; the count of ten catches that.
    return s.recent.size() == 10 && s.ToText() == text ? 1 : 0;
  };
  const test::RaceResult race = test::RaceTwoWriters(save, isWhole, 200);
  EXPECT_EQ(race.failedWriters, 0);
  // Without a single read, finding no broken ones would prove nothing.
  EXPECT_GT(race.reads, 0);
  EXPECT_EQ(race.brokenReads, 0) << "of " << race.reads << " reads";
}

TEST_F(SettingsFile, AFileThatCannotBeWrittenIsReportedAndChangesNothing) {
  Settings s;
  std::string error;
  // The folder above the file doesn't exist, and saving must report that instead of creating it.
  EXPECT_FALSE(s.SaveTo(folder_ / "missing folder" / "settings.ini", error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(fs::exists(folder_ / "missing folder"));
}

}  // namespace
}  // namespace qrl
