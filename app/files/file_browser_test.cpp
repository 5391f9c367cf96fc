// The file dialogs' window-free part: masks, listing, sorting, completion,
// the default extension and what a confirmed path means.
#include "app/files/file_browser.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace qrl {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh folder with known names, sizes and times. The process id in its name
// keeps test processes running at the same time out of each other's files.
class FileBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / ("qrl_file_browser_" + std::to_string(getpid()));
    // Clears what an interrupted run with the same process id may have left, since extra files
    // would upset the listings and counts below.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "Pictures");
    fs::create_directories(dir_ / "pics old");
    fs::create_directories(dir_ / ".config");
    // Sizes and times are chosen so that the orders differ: by size "A.PNG" (10) comes before
    // "b.png" (300), while by date "b.png" (2000) comes before "A.PNG" (3000).
    Put("b.png", 300, 2000);
    Put("A.PNG", 10, 3000);
    Put("c.gif", 20, 1000);
    Put("notes", 5, 1500);
    Put(".hidden.png", 1, 1000);
    // The target is never created, so stat fails on this link and lstat has to supply its time.
    fs::create_symlink(dir_ / "gone", dir_ / "dangling.png");
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Put(const std::string& name, size_t bytes, int64_t when) {
    // The temporary stream is closed at the end of this statement. The time must be set after
    // that, or the write would replace it with the current time.
    std::ofstream(dir_ / name, std::ios::binary) << std::string(bytes, 'x');
    const std::string path = (dir_ / name).string();
    // The first element is the access time, the second the modification time that ListFolder
    // reports.
    struct timespec times[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
  static std::vector<std::string> Names(const std::vector<FileEntry>& entries) {
    std::vector<std::string> names;
    for (const FileEntry& e : entries) names.push_back(e.name);
    return names;
  }
  fs::path dir_;
};

TEST(FileMasks, MatchLikeTheTypeList) {
  struct Case {
    const char* name;
    const char* masks;
    bool matches;
  };
  // Besides plain masks this covers spaces around a mask, "*.*" on a name without a dot, empty
  // masks, "?" needing exactly one character ("a.pi" fails "*.pi?"), and masks with several stars
  // that force a retry.
  const Case cases[] = {
      {"shot.png", "*.png", true},        {"SHOT.PNG", "*.png", true},
      {"shot.png.bak", "*.png", false},   {"shot.gif", "*.png;*.gif", true},
      {"shot.gif", "*.png; *.gif ", true}, {"README", "*.*", true},
      {"README", "*", true},              {"anything", "", true},
      {"a.pi1", "*.pi?", true},           {"a.pi", "*.pi?", false},
      {"x.tmx", "*.qrx;*.tmx;*.tmj", true}, {"aaa.b", "*a*a*.b", true},
      {"ab", "*a*a*", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + c.masks);
    EXPECT_EQ(MatchesMasks(c.name, c.masks), c.matches);
  }
  EXPECT_TRUE(HasWildcard("*.png"));
  EXPECT_FALSE(HasWildcard("shot.png"));
}

TEST_F(FileBrowser, ListsFiltersAndSortsFoldersFirst) {
  std::vector<FileEntry> all;
  std::string error;
  ASSERT_TRUE(ListFolder(dir_, false, all, error)) << error;
  // Leaves two folders and three files: "c.gif" and "notes" fail the mask, "A.PNG" passes because
  // case is ignored, and the dangling link is filtered by its name like any file.
  std::vector<FileEntry> shown = FilterEntries(all, "*.png", false);
  struct Case {
    FileSortColumn column;
    bool ascending;
    std::vector<std::string> order;
  };
  // "pics old" comes before "Pictures" because "s" sorts before "t" once case is ignored. Sorted
  // by size, the folders fall back to their names and the link leads the files with size 0.
  const Case cases[] = {
      {FileSortColumn::Name, true, {"pics old", "Pictures", "A.PNG", "b.png", "dangling.png"}},
      {FileSortColumn::Name, false, {"Pictures", "pics old", "dangling.png", "b.png", "A.PNG"}},
      {FileSortColumn::Size, true, {"pics old", "Pictures", "dangling.png", "A.PNG", "b.png"}},
      {FileSortColumn::Date, false, {"Pictures", "pics old", "dangling.png", "A.PNG", "b.png"}},  // the link is new
  };
  for (const Case& c : cases) {
    // Gives each column and direction its own number, such as 1 for Name ascending and 4 for Date
    // descending, to tell which case failed.
    SCOPED_TRACE(int(c.column) * 2 + c.ascending);
    // Every case sorts a new copy, so no result rests on the order left by the one before.
    std::vector<FileEntry> sorted = shown;
    SortEntries(sorted, c.column, c.ascending);
    if (c.column == FileSortColumn::Date) {
      // Folders were made now; only the files' order is known.
      const std::vector<std::string> names = Names(sorted);
      // Skips the two folders at the front, whose times depend on when SetUp ran, and compares the
      // three files after them.
      EXPECT_EQ(std::vector<std::string>(names.begin() + 2, names.end()),
                std::vector<std::string>(c.order.begin() + 2, c.order.end()));
    } else {
      EXPECT_EQ(Names(sorted), c.order);
    }
  }
  for (const FileEntry& e : all) {
    if (e.name == "b.png") {
      EXPECT_EQ(e.size, 300u);
      EXPECT_EQ(e.modified, 2000);
    }
    if (e.name == "dangling.png") {
      EXPECT_FALSE(e.folder);
    }
  }
  EXPECT_EQ(Names(FilterEntries(all, "*.png", true)), (std::vector<std::string>{"Pictures", "pics old"}));

  ASSERT_TRUE(ListFolder(dir_, true, all, error));
  // `all` is filled again here while `shown` still holds the listing without hidden entries, so
  // the difference is exactly what showHidden adds and the mask lets through.
  EXPECT_EQ(FilterEntries(all, "*.png", false).size(), shown.size() + 2);  // .config and .hidden.png

  EXPECT_FALSE(ListFolder(dir_ / "missing", false, all, error));
  // The message names the last path element alone, and the system's own wording after it varies,
  // so just the start is looked for.
  EXPECT_NE(error.find("Couldn't read the folder \"missing\""), std::string::npos) << error;
}

TEST_F(FileBrowser, CompletesTheLastElement) {
  struct Case {
    const char* typed;
    bool foldersOnly;
    const char* completed;
    std::vector<std::string> candidates;
  };
  // With nothing typed and folders only, "Pictures" and "pics old" differ in their first letter,
  // so the text stays empty and both are offered; ".config" is left out as hidden. ".h" finds a
  // hidden file although showHidden is off.
  const Case cases[] = {
      {"Pic", false, "Pictures/", {}},
      {"pi", false, "pics old/", {}},  // letters count in their case
      {"c", false, "c.gif", {}},
      {"b", false, "b.png", {}},
      {"", true, "", {"Pictures/", "pics old/"}},
      {"n", true, "n", {}},  // "notes" is a file
      {"x", false, "x", {}},
      {".h", false, ".hidden.png", {}},
      {"~/Pi", false, "~/Pictures/", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::vector<std::string> candidates;
    const std::string home = dir_.string();
    EXPECT_EQ(CompleteTypedPath(c.typed, dir_, home, false, c.foldersOnly, &candidates), c.completed);
    // An empty list in a case means the candidates aren't checked there.
    if (!c.candidates.empty()) {
      EXPECT_EQ(candidates, c.candidates);
    }
  }
  // A folder named like an image shows that the "/" in the candidates follows the kind of entry,
  // not the look of its name.
  fs::create_directories(dir_ / "Pictures" / "rose.png");
  std::ofstream(dir_ / "Pictures" / "robin.png") << "x";
  std::vector<std::string> candidates;
  EXPECT_EQ(CompleteTypedPath("Pictures/r", dir_, "", false, false, &candidates), "Pictures/ro");
  EXPECT_EQ(candidates, (std::vector<std::string>{"robin.png", "rose.png/"}));
  // The literal is split because a hex escape takes in every hex digit that follows, and the "1"
  // would become part of it.
  std::ofstream(dir_ / "\xC3\xA9" "1") << "x";
  std::ofstream(dir_ / "\xC3\xA9" "2") << "x";
  std::ofstream(dir_ / "\xC3\xA8") << "x";
  EXPECT_EQ(CompleteTypedPath("\xC3", dir_, "", false, false), "\xC3");  // never half a character
  // Here "é1" and "é2" match and share the two whole bytes of "é", so nothing is cut and nothing
  // can be added.
  EXPECT_EQ(CompleteTypedPath("\xC3\xA9", dir_, "", false, false), "\xC3\xA9");
}

TEST(FilePaths, TypedPathsAndExtensions) {
  EXPECT_EQ(ResolveTypedPath("a/../b/./c", "/work", "/home/ann"), fs::path("/work/b/c"));
  EXPECT_EQ(ResolveTypedPath("~/Pictures/", "/work", "/home/ann"), fs::path("/home/ann/Pictures"));
  EXPECT_EQ(ResolveTypedPath("~", "/work", "/home/ann"), fs::path("/home/ann"));
  // Going up past the root stays at the root, so the second ".." is lost and "y" lands directly
  // under "/".
  EXPECT_EQ(ResolveTypedPath("/x/../../y", "/work", "/home/ann"), fs::path("/y"));
  EXPECT_EQ(ResolveTypedPath("..", "/", "/home/ann"), fs::path("/"));

  struct Case {
    const char* masks;
    const char* defaultExtension;
    const char* typed;
    const char* saved;
  };
  const Case cases[] = {
      {"*.qrx", "qrx", "picture", "picture.qrx"},
      {"*.png", "qrx", "picture", "picture.png"},  // the chosen type's own extension
      {"*.png;*.gif", "qrx", "picture", "picture.png"},
      {"*.*", "qrx", "picture", "picture.qrx"},
      {"*.qrx", "qrx", "picture.png", "picture.png"},
      {"*.qrx", "qrx", "picture.", "picture.qrx"},
      {"*.qrx", "qrx", ".profile", ".profile.qrx"},
      {"*.qrx", "qrx", "v1.2/picture", "v1.2/picture.qrx"},
      {"*.qrx", "", "picture", "picture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.masks) + " " + c.typed);
    EXPECT_EQ(WithExtension(c.typed, ExtensionToAdd(c.masks, c.defaultExtension)), c.saved);
  }
}

// A name that is not UTF-8 shows whole, with a stand-in character, and the row
// keeps the name as it is for its identity.
TEST(FileRows, LabelsShowNamesWholeAndKeepThemAsTheyAre) {
  // The byte E9 alone is not valid UTF-8: it shows as EF BF BD, the encoding of U+FFFD, but stays
  // E9 after the "##". The last case holds a valid "é", which is the same on both sides.
  struct Case {
    FileEntry entry;
    const char* label;
  } cases[] = {{{"cat.png", false}, "cat.png##cat.png"},
               {{"art", true}, "[art]##art"},
               {{"caf\xE9.png", false}, "caf\xEF\xBF\xBD.png##caf\xE9.png"},
               {{"caf\xC3\xA9", true}, "[caf\xC3\xA9]##caf\xC3\xA9"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(EntryLabel(c.entry), c.label);
  }
}

TEST(SaveName, TheChosenTypeDecidesTheExtension) {
  struct Case {
    const char* masks;
    const char* typed;
    const char* saved;
  };
  // The default is "qrx" in every case, so a result ending in ".png" proves that the type's first
  // mask was used, and "cat.qrx" from "*.*" or empty masks that the default was.
  const Case cases[] = {
      {"*.png", "cat.qrx", "cat.qrx.png"},  // another type's extension: the chosen one is added
      {"*.qrx", "cat.png", "cat.png.qrx"},
      {"*.png", "cat", "cat.png"},
      {"*.png", "cat.", "cat.png"},
      {"*.png", "cat.PNG", "cat.PNG"},
      {"*.png;*.apng", "cat.apng", "cat.apng"},
      {"*.png;*.apng", "cat.gif", "cat.gif.png"},
      {"*.png", "v1.2/cat", "v1.2/cat.png"},
      {"*.*", "cat.gif", "cat.gif"},  // no plain type: only a name without extension gets the default
      {"*.*", "cat", "cat.qrx"},
      {"", "cat", "cat.qrx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.masks) + " " + c.typed);
    EXPECT_EQ(SaveName(c.typed, c.masks, "qrx"), c.saved);
  }
  EXPECT_EQ(SaveName("cat", "*.png", ""), "cat");  // no default extension: nothing added

  // Choosing another type changes the old type's extension in the typed name.
  EXPECT_EQ(WithTypeExtension("cat.qrx", "*.qrx", "*.png"), "cat.png");
  // The old ending is found in either case, and the first of the new masks supplies the
  // replacement.
  EXPECT_EQ(WithTypeExtension("cat.QRX", "*.qrx", "*.png;*.apng"), "cat.png");
  EXPECT_EQ(WithTypeExtension("cat.gif", "*.qrx", "*.png"), "cat.gif");  // not the old type's: as typed
  EXPECT_EQ(WithTypeExtension("cat.qrx", "*.*", "*.png"), "cat.qrx");
  // With nothing in front of the ending, the name would be reduced to an extension, so it stays.
  EXPECT_EQ(WithTypeExtension(".qrx", "*.qrx", "*.png"), ".qrx");
}

TEST_F(FileBrowser, ConfirmedPathsAreCheckedForTheirDialog) {
  // A pipe exists but is neither a folder nor a regular file, which reaches the refusals for both
  // Open and Save. CheckChoice uses stat and doesn't open it, so the test can't hang waiting for a
  // writer.
  mkfifo((dir_ / "pipe").c_str(), 0600);
  struct Case {
    DialogKind kind;
    const char* name;
    ChoiceCheck::What what;
    const char* message;
  };
  // The dangling link gets the same answer as a missing file, since stat reports its target as not
  // found. Accept and EnterFolder come with an empty message.
  const Case cases[] = {
      {DialogKind::Open, "b.png", ChoiceCheck::Accept, ""},
      {DialogKind::Open, "Pictures", ChoiceCheck::EnterFolder, ""},
      {DialogKind::Open, "none.png", ChoiceCheck::Refuse, "\"none.png\" wasn't found. Check the file name and try again."},
      {DialogKind::Open, "dangling.png", ChoiceCheck::Refuse, "\"dangling.png\" wasn't found. Check the file name and try again."},
      {DialogKind::Open, "pipe", ChoiceCheck::Refuse, "\"pipe\" is not a file that can be opened."},
      {DialogKind::Save, "b.png", ChoiceCheck::AskReplace, "\"b.png\" already exists.\nDo you want to replace it?"},
      {DialogKind::Save, "new.png", ChoiceCheck::Accept, ""},
      {DialogKind::Save, "Pictures", ChoiceCheck::EnterFolder, ""},
      {DialogKind::Save, "pipe", ChoiceCheck::Refuse, "\"pipe\" is not a file that can be replaced."},
      {DialogKind::Folder, "Pictures", ChoiceCheck::Accept, ""},
      {DialogKind::Folder, "b.png", ChoiceCheck::Refuse, "\"b.png\" is not a folder."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChoiceCheck check = CheckChoice(c.kind, dir_ / c.name);
    EXPECT_EQ(check.what, c.what);
    EXPECT_EQ(check.message, c.message);
  }
  // Choosing a file for a command (no question about replacing): an existing
  // file is taken as it is; the rest as for Save.
  for (const char* name : {"b.png", "new.png"}) {
    SCOPED_TRACE(name);
    const ChoiceCheck chosen = CheckChoice(DialogKind::Save, dir_ / name, false);
    EXPECT_EQ(chosen.what, ChoiceCheck::Accept);
    EXPECT_EQ(chosen.message, "");
  }
  // Turning the question off doesn't lift the demand for a regular file.
  EXPECT_EQ(CheckChoice(DialogKind::Save, dir_ / "pipe", false).what, ChoiceCheck::Refuse);
  const ChoiceCheck noFolder = CheckChoice(DialogKind::Save, dir_ / "nowhere" / "x.png");
  EXPECT_EQ(noFolder.what, ChoiceCheck::Refuse);
  // This sentence holds the whole folder path, unlike the others, which quote the last element.
  EXPECT_EQ(noFolder.message, "The folder \"" + (dir_ / "nowhere").string() + "\" doesn't exist.");
}

TEST(FileSizes, ReadLikeAFileManager) {
  EXPECT_EQ(FormatFileSize(0), "0 bytes");
  EXPECT_EQ(FormatFileSize(1023), "1,023 bytes");
  EXPECT_EQ(FormatFileSize(1536), "1.5 KB");
  // 12 shifted left by 20 is 12 times 1,048,576 bytes, which takes two divisions by 1024.
  EXPECT_EQ(FormatFileSize(12u << 20), "12.0 MB");
  std::vector<std::string> recent = {"/a", "/b"};
  // "/b" moves to the front, giving "/b", "/a". Adding "/c" then makes three, and the limit of 2
  // drops "/a", the oldest.
  RememberRecentFolder(recent, "/b", 2);
  RememberRecentFolder(recent, "/c", 2);
  EXPECT_EQ(recent, (std::vector<std::string>{"/c", "/b"}));
}

}  // namespace
}  // namespace qrl
