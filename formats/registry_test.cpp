// The file-format registry: which entry a name or the opening bytes find,
// the dialogs' type lists, files written through an entry and read back, and
// a sentence for every file a reader refuses.
#include "formats/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "base/text.h"
#include "export/export_formats.h"
#include "document/palette_files.h"
#include "document/project_file.h"
#include "document/tests/png_test_support.h"
#include "document/tests/test_pictures.h"
#include "machines/builtin_systems.h"
#include "machines/system_profile_file.h"

namespace qrl {
namespace {

using testing::Noise;
using testing::TempFolder;

// The empty braces are the end-of-stream iterator. A file that can't be opened gives an empty
// vector, so comparing two missing files would pass; the callers assert that the write succeeded
// first.
std::vector<uint8_t> RegistryFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Lets a null result be compared and printed like a name, so a failed look-up shows what was found
// instead of crashing the test.
std::string NameOf(const FileFormat* f) { return f ? f->name : "(none)"; }

// Two tables drive the look-ups: paths through FindFormatForPath with the contents and use of the
// row, then opening bytes through FindFormatByContent with its defaults. The same extension
// appears with several contents and uses because the answer depends on all three: a.txt is nothing
// among the document kinds but a texture pack among all of them.
TEST(FormatRegistry, ExtensionsAndOpeningBytesFindTheirEntry) {
  struct Case {
    const char* path;
    FileContents contents;
    FormatUse use;
    const char* expected;
  } cases[] = {
      {"a.qrx", kAllContents, FormatUse::Any, "Quorel project"},
      {"dir/SHOUT.QRX", kDocumentContents, FormatUse::Write, "Quorel project"},
      {"a.png", kDocumentContents, FormatUse::Read, "PNG picture"},
      {"Mixed.Png", kDocumentContents, FormatUse::Write, "PNG picture"},
      {"a.bmp", kDocumentContents, FormatUse::Read, "BMP picture"},
      {"a.bmp", kDocumentContents, FormatUse::Write, "(none)"},  // read only
      {"a.lbm", kDocumentContents, FormatUse::Read, "IFF picture"},
      {"a.pc2", kDocumentContents, FormatUse::Read, "Degas Elite picture"},
      {"a.kla", kDocumentContents, FormatUse::Read, "Koala picture"},
      {"a.koala", kDocumentContents, FormatUse::Read, "Koala picture"},
      {"a.ham", kDocumentContents, FormatUse::Read, "IFF picture"},
      {"a.acbm", kDocumentContents, FormatUse::Read, "IFF picture"},
      {"a.pal", kDocumentContents, FormatUse::Any, "(none)"},  // not a canvas
      {"a.PAL", Contents(FileContent::Palette), FormatUse::Read, "JASC palette"},
      {"a.gpl", kAllContents, FormatUse::Write, "GIMP palette"},
      {"a.hex", kAllContents, FormatUse::Any, "Hex colour list"},
      {"a.act", kAllContents, FormatUse::Any, "Adobe colour table"},
      {"a.txt", kDocumentContents, FormatUse::Any, "(none)"},
      {"a.txt", kAllContents, FormatUse::Any, "Gideros texture pack"},
      {"a.json", kAllContents, FormatUse::Write, "Sprite sheet JSON"},
      {"a.json", kDocumentContents, FormatUse::Read, "(none)"},
      {"hero.ATLAS", Contents(FileContent::SpriteSheetData), FormatUse::Read, "libGDX atlas"},
      {"hero.tpsheet", kAllContents, FormatUse::Any, "Unity sprite sheet"},
      {"hero.tres", kAllContents, FormatUse::Any, "Godot SpriteFrames"},
      {"level.TSCN", Contents(FileContent::TileMap), FormatUse::Read, "Godot scene"},
      {"level.tscn", kAllContents, FormatUse::Write, "(none)"},  // saved beside its pictures, from the Tiles menu
      {"m.qrlsystem", Contents(FileContent::MachineProfile), FormatUse::Read, "Machine profile"},
      {"a.jpg", kAllContents, FormatUse::Any, "JPEG picture"},
      {"a.JPEG", kDocumentContents, FormatUse::Read, "JPEG picture"},
      {"a.jpg", kDocumentContents, FormatUse::Write, "(none)"},  // read only
      {"a.tiff", kDocumentContents, FormatUse::Read, "TIFF picture"},
      {"a.webp", kDocumentContents, FormatUse::Read, "WebP picture"},
      {"a.heif", kDocumentContents, FormatUse::Read, "HEIC picture"},
      {"a.jfif", kAllContents, FormatUse::Any, "(none)"},  // the platform's reader, when there is one
      {"png", kAllContents, FormatUse::Any, "(none)"},
      {".png", kAllContents, FormatUse::Any, "(none)"},  // a hidden file's name, not an extension
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(NameOf(FindFormatForPath(c.path, c.contents, c.use)), c.expected);
  }

  // Rows built with a length keep their NUL bytes: "II*\0" with 4 is four bytes, while a plain
  // literal would end after three. The HEIC literals are split in two because f is a hex digit,
  // and \x18f would be read as one escape.
  struct Sniff {
    std::string bytes;
    const char* expected;
  } sniffs[] = {
      {std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "PNG picture"},
      {"QORL\x3f", "Quorel project"},
      {"BM6", "BMP picture"},
      {"GIF89a", "GIF picture"},
      {"FORM\0\0\0\0ILBM", "IFF picture"},
      {"JASC-PAL\r\n0100", "JASC palette"},
      {"GIMP Palette\n", "GIMP palette"},
      {"qrlsystem 1\nname = x", "Machine profile"},
      {std::string("\x89PNG", 4), "(none)"},  // cut short
      {"QOR", "(none)"},
      {"", "(none)"},
      {"\xFF\xD8\xFF", "JPEG picture"},
      {"\xFF\xD8", "(none)"},
      {std::string("II*\0", 4), "TIFF picture"},
      {std::string("MM\0*", 4), "TIFF picture"},
      {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "WebP picture"},
      {std::string("\0\0\0\x18" "ftypheic", 12), "HEIC picture"},
      {std::string("\0\0\0\x18" "ftypmif1", 12), "HEIC picture"},
  };
  for (const Sniff& s : sniffs) {
    SCOPED_TRACE(s.expected);
    EXPECT_EQ(NameOf(FindFormatByContent(std::vector<uint8_t>(s.bytes.begin(), s.bytes.end()))), s.expected);
  }
  // The bytes are a project's, but the contents asked for are pictures. Fits drops the project
  // entry before its opening bytes are looked at, so a match of the wrong content can't come back.
  EXPECT_EQ(FindFormatByContent({'Q', 'O', 'R', 'L'}, Contents(FileContent::Picture)), nullptr);
}

// `seen` gathers extensions over the whole registry, so a repeat is caught both inside one entry
// and between two. FindFormatByExtension returns the first match, and a second entry with the same
// extension would be hidden behind it.
TEST(FormatRegistry, EveryExtensionBelongsToOneEntryAndIsLowerCaseWithItsDot) {
  std::set<std::string> seen;
  for (const FileFormat& f : FileFormats()) {
    SCOPED_TRACE(f.name);
    EXPECT_FALSE(f.extensions.empty());
    // The export table's rows share extensions by design (the Export window
    // picks the row); Save as finds the first of them.
    if (f.exportRow) continue;
    // The program opens sprite packers' projects and map file sets itself.
    EXPECT_TRUE(f.Reads() || f.Writes() || f.content == FileContent::SheetProject ||
                f.content == FileContent::MapFileSet);
    // Reading from a file and reading from bytes have to come together.
    // EveryReaderRefusesBadInputWithASentence calls readBytes on what Readers() lists without
    // testing it for null, and relies on this.
    EXPECT_EQ(f.Reads(), bool(f.readBytes));
    for (const std::string& e : f.extensions) {
      EXPECT_EQ(e, LowerCaseAscii(e));
      EXPECT_EQ(e.front(), '.');
      // insert() reports false in `second` when the extension was there already.
      EXPECT_TRUE(seen.insert(e).second) << e << " is listed twice";
    }
  }
  EXPECT_EQ(ProjectFormat().name, "Quorel project");
  // Pins the start of the order: the project at 0, PNG at 1. Look-ups take the first match, so a
  // kind registered in front of these could change what they find.
  EXPECT_EQ(FileFormats()[1].name, "PNG picture");
}

// Checks the lists in both directions: the loop shows that a flagged entry has its row, and the
// counts after it show that no other rows exist.
TEST(FormatRegistry, EveryKindIsInTheListsItsFlagsName) {
  const std::vector<FileFilter> open = OpenListFilters(), saveAs = SaveAsFilters();
  // Patterns must be equal, but the label need only end with the entry's own, since Save as puts
  // "Export a copy: " in front. The size test comes first because the subtraction is unsigned and
  // would wrap for a row label shorter than the one sought.
  auto hasRow = [](const std::vector<FileFilter>& rows, const std::string& patterns, const std::string& labelEnd) {
    return std::any_of(rows.begin(), rows.end(), [&](const FileFilter& r) {
      return r.patterns == patterns && r.label.size() >= labelEnd.size() &&
             r.label.compare(r.label.size() - labelEnd.size(), labelEnd.size(), labelEnd) == 0;
    });
  };
  // Collects the contents of the kinds the Open dialog lists, so the FindFormatToOpen calls below
  // are asked about all of them at once.
  FileContents opened;
  for (const FileFormat& f : FileFormats())
    if (f.inOpenList) opened.Add(f.content);
  size_t openRows = 0, exportRows = 0;
  std::set<std::string> saveAsLabels;
  for (const FileFormat& f : FileFormats()) {
    SCOPED_TRACE(f.name);
    const FileFilter row = f.Filter();
    EXPECT_TRUE(!f.inOpenList || hasRow(open, row.patterns, row.label));
    EXPECT_TRUE(!f.inSaveAsList || hasRow(saveAs, row.patterns, row.label));
    // The flag counts as 0 or 1. Open has one row an entry, so a plain count will do; Save as
    // merges rows with the same label, so its labels go into a set that merges them the same way.
    openRows += f.inOpenList;
    if (f.inSaveAsList) saveAsLabels.insert(f.content == FileContent::ExportCopy ? "Export a copy: " + row.label : row.label);
    // Each of its extensions opens it, unless the files themselves decide.
    if (f.inOpenList && !f.owns) {
      // No file "f.png" or the like has to exist, because these kinds are found by extension. The
      // result is compared by address, so another entry that lists the same extension earlier
      // makes this fail.
      for (const std::string& e : f.extensions) EXPECT_EQ(FindFormatToOpen("f" + e, opened), &f) << e;
    }
    EXPECT_EQ(f.inExportList, f.exportRow != nullptr);
    if (!f.exportRow) continue;
    ++exportRows;
    const std::vector<ExportFormat>& table = ExportFormats();
    // The addresses are compared, not the fields: ExportRowFormat finds an entry by the address of
    // its row, so an entry holding a copy of the row would never be found.
    ASSERT_TRUE(std::any_of(table.begin(), table.end(), [&](const ExportFormat& r) { return &r == f.exportRow; }))
        << "a row of the table itself";
    EXPECT_EQ(ExportRowFormat(*f.exportRow), &f);
    EXPECT_EQ(f.kind, f.exportRow->kind);
  }
  // Nothing else is listed.
  EXPECT_EQ(openRows, open.size());
  // Sizes are compared as sets against rows: if SaveAsRows stopped merging equal labels, saveAs
  // would be longer than the set.
  EXPECT_EQ(saveAsLabels.size(), saveAs.size());
  EXPECT_EQ(exportRows, ExportFormats().size());  // one entry a row
  // The temporary has an address of its own, which no entry points to.
  EXPECT_EQ(ExportRowFormat(ExportFormat{}), nullptr);  // a record of no row

  // Save as: the project, then one choice a kind the export writes, each once.
  std::set<std::string> labels;
  for (const FileFilter& r : saveAs) EXPECT_TRUE(labels.insert(r.label).second) << r.label;
  // Stops the test before the fixed indexes below, the highest of which is 11, could run past the
  // end. Those indexes follow the order of registration, so a Save as row added or taken out ahead
  // of one of them shifts it.
  ASSERT_GE(saveAs.size(), 12u);
  EXPECT_EQ(saveAs[0].label, "Quorel project (*.qrx)");
  EXPECT_EQ(saveAs[0].patterns, "*.qrx");
  EXPECT_EQ(saveAs[1].label, "Export a copy: PNG picture (*.png)");
  EXPECT_EQ(saveAs[6].label, "Export a copy: IFF picture (*.iff;*.lbm)");
  EXPECT_EQ(saveAs[6].patterns, "*.iff;*.lbm");
  // After "PGM (grey)" the Animation rows are left out: the next is HAM6.
  EXPECT_EQ(saveAs[11].label, "Export a copy: HAM6 IFF picture (*.iff)");
  EXPECT_EQ(saveAs.back().label, "Export a copy: Raw pixels (*.bin;*.h;*.asm)");
}

TEST(FormatRegistry, OpeningFindsTheKindByNameThenByWhatTheFilesSay) {
  TempFolder folder("formats_open_kind");
  const std::filesystem::path tiledJson = folder / "level.json", sheetJson = folder / "hero.json";
  // The stream is a temporary, closed at the end of its statement, so the text is on disk before
  // the look-up opens the file. Both files end in .json, and what they contain has to decide.
  std::ofstream(tiledJson) << R"({"type":"map","orientation":"orthogonal","layers":[],"tilesets":[]})";
  std::ofstream(sheetJson) << R"({"frames":{},"meta":{}})";
  struct Case {
    std::filesystem::path path;
    const char* expected;
  } cases[] = {
      {"a.PNG", "PNG picture"},      {"a.qrx", "Quorel project"}, {"m.tmx", "Tiled map"},
      {tiledJson, "Tiled map"},      {sheetJson, "(none)"},       {"m.tscn", "Godot scene"},
      {"r.GLB", "GLB model"},        {"s.tps", "TexturePacker project"},
      {"x.map", "(none)"},  // a .map with no files of its map beside it
      {"a.bin", "(none)"},  // written only
  };
  // Sprite-sheet data is left out of this set, so the entry for sheet JSON can't be considered and
  // hero.json finds nothing. Adding that content here would change what the row has to expect.
  const FileContents contents = {FileContent::Picture,    FileContent::Project,      FileContent::TileMap,
                                 FileContent::Model,      FileContent::SheetProject, FileContent::MapFileSet};
  // Names without the folder, such as a.PNG, are never created: for them the name is enough. The
  // rows with a path in the folder need their files to be there.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    EXPECT_EQ(NameOf(FindFormatToOpen(c.path, contents)), c.expected);
  }
}

// Four refusals come first and must leave the list as long as it was, then one kind is accepted.
// The registry has no way to take an entry out, so "Test colours" stays for the rest of the
// process. It neither reads nor writes, which the check of Reads() or Writes() in the test of
// extensions wouldn't accept; in the file's order that test runs earlier.
TEST(FormatRegistry, AKindAddedLaterIsRefusedWhenItCouldNotBeFound) {
  // Makes the smallest kind that can be registered. With `reads` it gets both readers, as a real
  // entry has; the stubs refuse their input and matter here just by being set.
  auto kind = [](std::string name, std::string extension, FileContent content, bool reads) {
    FileFormat f;
    f.name = std::move(name);
    f.extensions = {std::move(extension)};
    f.content = content;
    if (reads) {
      f.readFile = [](const std::filesystem::path&, ReadResult&) { return false; };
      f.readBytes = [](const std::vector<uint8_t>&, ReadResult&) { return false; };
    }
    return f;
  };
  const size_t before = FileFormats().size();
  EXPECT_EQ(RegisterFileFormat(kind("", ".zz1", FileContent::Palette, true)), "A file kind needs a name.");
  EXPECT_NE(RegisterFileFormat(kind("Shout", ".ZZ1", FileContent::Palette, true)), "");
  EXPECT_NE(RegisterFileFormat(kind("Dotless", "zz1", FileContent::Palette, true)), "");
  // Refused because the PNG entry reads .png as another content. A new kind of the same content
  // would get past this check.
  EXPECT_EQ(RegisterFileFormat(kind("Second PNG", ".png", FileContent::Palette, true)),
            "The extension .png is already read as a PNG picture.");
  EXPECT_EQ(FileFormats().size(), before);
  // The address is taken before the append and compared after it. A container that moves its
  // elements when it grows would fail this, and with it the pointers the look-ups hand out.
  const FileFormat* first = &FileFormats().front();
  EXPECT_EQ(RegisterFileFormat(kind("Test colours", ".zz1", FileContent::Palette, false)), "");
  ASSERT_EQ(FileFormats().size(), before + 1);
  EXPECT_EQ(&FileFormats().front(), first);  // entries stay where they are
  // Found with the default use, Any. Asked for as a reader or a writer, this kind would not be
  // found.
  EXPECT_EQ(NameOf(FindFormatForPath("c.zz1", Contents(FileContent::Palette))), "Test colours");
  // The same kind again (a second App's module adding its kinds) is the one
  // there; the name with other contents is refused.
  EXPECT_EQ(RegisterFileFormat(kind("Test colours", ".zz1", FileContent::Palette, false)), "");
  EXPECT_EQ(RegisterFileFormat(kind("Test colours", ".zz2", FileContent::Picture, false)),
            "A file kind of other contents is called Test colours already.");
  // Still one more than at the start: neither the repeat, which returns no sentence, nor the
  // refused name added an entry.
  EXPECT_EQ(FileFormats().size(), before + 1);
}

// Of the document kinds just the project and PNG can be written; BMP, JPEG and the others are read
// only, and export rows are of another content. The second label also shows that a row's wording
// need not be the entry's name: the entry is "PNG picture", its row "PNG image".
TEST(FormatRegistry, DialogsListTheFormatsThatCanBeUsed) {
  const std::vector<FileFilter> save = DialogFilters(kDocumentContents, FormatUse::Write);
  ASSERT_EQ(save.size(), 2u);
  EXPECT_EQ(save[0].label, "Quorel project (*.qrx)");
  EXPECT_EQ(save[0].patterns, "*.qrx");
  EXPECT_EQ(save[1].label, "PNG image (*.png)");
  EXPECT_EQ(save[1].patterns, "*.png");
  const std::vector<FileFilter> systems = DialogFilters(Contents(FileContent::MachineProfile), FormatUse::Write);
  ASSERT_EQ(systems.size(), 1u);
  EXPECT_EQ(systems[0].label, "Quorel system (*.qrlsystem)");
  // Several extensions: "*" before the first, ";*" before each further one.
  const FileFilter iff = FindFormatByExtension(".iff")->Filter();
  EXPECT_EQ(iff.label, "IFF picture (*.iff;*.lbm;*.ilbm;*.ham;*.acbm)");
  EXPECT_EQ(iff.patterns, "*.iff;*.lbm;*.ilbm;*.ham;*.acbm");
}

// The menu entry offers the program for every picture kind it opens that the
// desktop's MIME database knows by its extension (aliases count).
TEST(FormatRegistry, TheDesktopEntryNamesEveryPictureKindThatOpens) {
  // The answer depends on the machine's MIME database, so the test is skipped where there is none.
  std::ifstream globs("/usr/share/mime/globs2"), aliases("/usr/share/mime/aliases");
  if (!globs) GTEST_SKIP() << "no shared MIME database here";
  std::map<std::string, std::set<std::string>> typesOf;  // "*.png" -> its types
  for (std::string line; std::getline(globs, line);) {
    // A line such as "50:image/png:*.png" has its colons at 2 and 12: the pattern starts at 13,
    // and the type is the 9 characters from 3. With no first colon, a + 1 wraps to 0 and the
    // second search fails too; both are tested before the line is cut. That test also keeps
    // line[0] from being read on an empty line.
    const size_t a = line.find(':'), b = line.find(':', a + 1);
    if (a != std::string::npos && b != std::string::npos && line[0] != '#')
      typesOf[line.substr(b + 1)].insert(line.substr(a + 1, b - a - 1));
  }
  std::set<std::string> offered;
  std::ifstream desktop(std::string(QRL_SOURCE_DIR) + "/resources/desktop/quorel.desktop");
  // Starts at 9, the length of "MimeType=", and takes the text up to each semicolon. A last type
  // without a semicolon after it is not counted as offered.
  for (std::string line; std::getline(desktop, line);)
    if (line.rfind("MimeType=", 0) == 0)
      for (size_t at = 9, end; (end = line.find(';', at)) != std::string::npos; at = end + 1)
        offered.insert(line.substr(at, end - at));
  // A desktop file that couldn't be opened gives no lines and ends the test here, instead of
  // failing once for each extension later.
  ASSERT_FALSE(offered.empty());
  // Each line holds an alias and the type it stands for. The patterns above are filed under the
  // types in globs2, so a desktop entry that names an alias is credited with the real type as
  // well.
  for (std::string alias, type; aliases >> alias >> type;)
    if (offered.count(alias)) offered.insert(type);
  for (const FileFormat* f : Readers(Contents(FileContent::Picture)))
    for (const std::string& e : f->extensions) {
      // The extension has its dot already, so ".png" becomes the key "*.png". An extension the
      // database doesn't know is passed over, since no type could be named for it.
      const auto known = typesOf.find("*" + e);
      if (known == typesOf.end()) continue;
      bool named = false;
      // One offered type is enough, as the database can list several for the same pattern. The
      // message can print the first of them because a set in typesOf is created by inserting into
      // it.
      for (const std::string& type : known->second) named = named || offered.count(type);
      EXPECT_TRUE(named) << e << " (" << *known->second.begin() << ")";
    }
}

// Files written through an entry hold the bytes the format's own writer
// makes, and read back as what was written, from the file and from bytes.
TEST(FormatRegistry, WrittenFilesReadBackThroughTheirEntry) {
  TempFolder dir("formats_round_trip");
  auto picture = testing::PalettePicture(5, 3, {{0, 0, 0}, {255, 0, 0}, {0, 90, 255}}, 2, 0);
  // Uses the three colours in turn. At a width of 5 the rows start with 0, 2 and 1, so rows
  // swapped or shifted by a pixel would show.
  for (size_t i = 0; i < picture->layers[0].pixels.size(); ++i) picture->layers[0].pixels[i] = uint8_t(i % 3);
  picture->layers[1].name = "Top";

  {
    SCOPED_TRACE("project");
    SavedSessionState state;
    state.selection.bounds = IntRect{1, 1, 3, 2};
    // WriteSource points to what is to be written and copies nothing here, so the picture and the
    // state have to outlive the write. Each block below fills in the fields its own kind needs.
    WriteSource source;
    source.document = picture.get();
    source.state = &state;
    std::string error;
    ASSERT_TRUE(ProjectFormat().write(dir / "p.qrx", source, error)) << error;
    std::vector<uint8_t> expected;
    // The same state goes to the direct call; without it the selection would be missing from the
    // expected bytes.
    ASSERT_TRUE(WriteProject(*picture, expected, error, &state));
    const std::vector<uint8_t> written = RegistryFileBytes(dir / "p.qrx");
    EXPECT_EQ(written, expected);
    for (bool fromFile : {true, false}) {
      ReadResult read;
      ASSERT_TRUE(fromFile ? ProjectFormat().readFile(dir / "p.qrx", read) : ProjectFormat().readBytes(written, read))
          << read.error;
      // Writing the project again and comparing bytes stands in for comparing it field by field:
      // whatever the writer saves and the reader loses makes a difference, the session state
      // included.
      std::vector<uint8_t> again;
      ASSERT_TRUE(WriteProject(*read.document, again, error, &read.state));
      EXPECT_EQ(again, expected);
      // A document read from a file knows its path, while one read from bytes has none.
      EXPECT_EQ(read.document->path.empty(), !fromFile);
    }
  }
  {
    SCOPED_TRACE("PNG");
    const FileFormat& png = *FindFormatByExtension(".png");
    WriteSource source;
    source.document = picture.get();
    source.transparentSeeThrough = false;
    std::string error;
    ASSERT_TRUE(png.write(dir / "p.png", source, error)) << error;
    // The `false` here matches transparentSeeThrough above; the two have to agree for the files to
    // be equal.
    ASSERT_TRUE(picture->EncodePng(dir / "direct.png", false, 0, ~0u, error)) << error;
    const std::vector<uint8_t> written = RegistryFileBytes(dir / "p.png");
    EXPECT_EQ(written, RegistryFileBytes(dir / "direct.png"));
    ReadResult read;
    ASSERT_TRUE(png.readBytes(written, read)) << read.error;
    // Written without transparency, it reads back with a spare see-through
    // entry after its colours, so none of them turns see-through.
    std::vector<Rgb> withSpare = picture->palettes[0].colours;
    withSpare.push_back(Rgb{0, 0, 0});
    EXPECT_EQ(read.document->palettes[0].colours, withSpare);
    // Counting from 0, the spare entry's index equals the number of colours before it.
    EXPECT_EQ(read.document->seeThrough, picture->palettes[0].colours.size());
    // A PNG has no layers, so the one layer read back is compared with the picture's layers
    // flattened together.
    EXPECT_EQ(read.document->layers[0].pixels, picture->FlattenFrame(0, ~0u));
  }
  {
    SCOPED_TRACE("palette");
    const std::vector<Rgb> colours = {{1, 2, 3}, {250, 128, 0}, {9, 9, 9}};
    // The extension picks both the entry and, in WritePaletteFile, the layout, so one loop covers
    // the four kinds. Both calls get the same name, because a format that stores it would
    // otherwise differ in its bytes.
    for (const char* ext : {".pal", ".gpl", ".hex", ".act"}) {
      SCOPED_TRACE(ext);
      const FileFormat& f = *FindFormatByExtension(ext);
      WriteSource source;
      source.colours = &colours;
      source.paletteName = "Mine";
      std::string error;
      const std::filesystem::path file = dir / (std::string("c") + ext);
      ASSERT_TRUE(f.write(file, source, error)) << error;
      ASSERT_TRUE(WritePaletteFile(colours, "Mine", dir / (std::string("direct") + ext), error));
      EXPECT_EQ(RegistryFileBytes(file), RegistryFileBytes(dir / (std::string("direct") + ext)));
      ReadResult read;
      ASSERT_TRUE(f.readFile(file, read)) << read.error;
      std::vector<Rgb> expected = colours;
      if (std::string(ext) == ".act") expected.resize(3);  // the count at byte 768 says 3
      EXPECT_EQ(read.colours, expected);
    }
  }
  {
    SCOPED_TRACE("sprite-sheet data");
    SheetData sheet;
    sheet.picture = "hero.png";
    sheet.width = 32;
    sheet.height = 16;
    // Two sprites of 16 x 16 side by side fill the 32 x 16 sheet. The second one's x of 16 is the
    // value checked after reading, so a reader that finds the sprites but loses their places is
    // caught.
    sheet.sprites.resize(2);
    sheet.sprites[0].name = "walk_1.png";
    sheet.sprites[1].name = "walk_2.png";
    sheet.sprites[1].x = 16;
    for (SheetSprite& sprite : sheet.sprites) sprite.w = sprite.h = 16;
    // `format` is what the sheet asks for and `written` what the file must hold. An empty request
    // takes the extension's usual format, .json can hold several, and a request that doesn't
    // belong to the extension gives way to it: libgdx asked for in a .json file is written as
    // json-hash.
    struct Case {
      const char* extension;
      const char* format;  // the sheet's own
      const char* written;
    } cases[] = {{".json", "", "json-hash"},     {".json", "json-array", "json-array"}, {".json", "phaser", "phaser"},
                 {".json", "aseprite", "aseprite"}, {".json", "libgdx", "json-hash"},   {".txt", "", "gideros"},
                 {".atlas", "", "libgdx"},          {".tpsheet", "", "unity"},          {".tres", "", "godot"}};
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.extension) + " " + c.format);
      sheet.format = c.format;
      const FileFormat& f = *FindFormatByExtension(c.extension, Contents(FileContent::SpriteSheetData));
      WriteSource source;
      source.sheet = &sheet;
      std::string error;
      const std::filesystem::path file = dir / (std::string("sheet") + c.extension);
      ASSERT_TRUE(f.write(file, source, error)) << error;
      std::string direct;
      // WriteSheetData returns its error as a sentence, so an empty string means it succeeded.
      ASSERT_EQ(WriteSheetData(sheet, c.written, direct), "");
      const std::vector<uint8_t> written = RegistryFileBytes(file);
      EXPECT_EQ(std::string(written.begin(), written.end()), direct);
      ReadResult read;
      ASSERT_TRUE(f.readFile(file, read)) << read.error;
      // The reader has to tell the format from the text alone: six of the rows are .json files,
      // written one after another to the same name.
      EXPECT_EQ(read.sheet.format, c.written);
      ASSERT_EQ(read.sheet.sprites.size(), 2u);
      EXPECT_EQ(read.sheet.sprites[1].x, 16);
    }
  }
  {
    SCOPED_TRACE("machine profile");
    const FileFormat& f = *FindFormatByExtension(".qrlsystem");
    // at() throws if there were fewer than two built-in systems, where [] would read past the end.
    const SystemProfile& system = BuiltInSystems().at(1);
    WriteSource source;
    source.system = &system;
    std::string error;
    ASSERT_TRUE(f.write(dir / "m.qrlsystem", source, error)) << error;
    ReadResult read;
    ASSERT_TRUE(f.readFile(dir / "m.qrlsystem", read)) << read.error;
    // Profiles are compared by the text they are written as, which covers whatever the writer
    // saves.
    EXPECT_EQ(WriteSystemProfile(read.system), WriteSystemProfile(system));
  }
}

// Every reader refuses damaged or foreign input with a sentence, from bytes
// and from a file, and a writer given nothing to write says so.
TEST(FormatRegistry, EveryReaderRefusesBadInputWithASentence) {
  TempFolder dir("formats_bad_input");
  // In order: nothing at all, a project signature short of its last letter, a PNG signature with
  // no chunk after its first length, a whole project signature with four bytes and no more, and
  // noise. The second to fourth get a reader past an empty check and then run out.
  const std::vector<std::vector<uint8_t>> inputs = {
      {},
      {'Q', 'O', 'R'},
      {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13},
      {'Q', 'O', 'R', 'L', 63, 0, 0, 0},
      Noise(3000, 7),
  };
  for (const FileFormat* f : Readers()) {
    SCOPED_TRACE(f->name);
    for (size_t i = 0; i < inputs.size(); ++i) {
      SCOPED_TRACE(i);
      // readRgba is optional, so it is tried where an entry has one. It reports through its own
      // error string and is checked apart from readBytes.
      if (f->readRgba) {
        std::vector<uint8_t> rgba;
        uint32_t w = 1, h = 1;
        std::string error;
        EXPECT_FALSE(f->readRgba(inputs[i], 8192, rgba, w, h, error));
        EXPECT_FALSE(error.empty());
      }
      ReadResult read;
      const bool ok = f->readBytes(inputs[i], read);
      // A hex list or a machine profile may find something in noise; a
      // picture or project never does.
      if (!ok || f->content == FileContent::Picture || f->content == FileContent::Project) {
        // For other kinds this branch is entered just after a refusal, so the line holds already.
        // For a picture or a project it is always entered, and here a successful read fails the
        // test.
        EXPECT_FALSE(ok);
        EXPECT_FALSE(read.error.empty());
        // A refused read must leave no half-made document for the caller to take.
        EXPECT_EQ(read.document, nullptr);
      }
    }
    ReadResult missing;
    // The folder is new and nothing is written under this name, so the reader meets a file that
    // isn't there. The name uses the entry's first extension, in case the reader goes by it.
    EXPECT_FALSE(f->readFile(dir / ("missing" + f->extensions.front()), missing));
    EXPECT_FALSE(missing.error.empty());
    if (f->Writes()) {
      std::string error;
      // An empty WriteSource has nothing for the writer to take. It has to notice before it
      // creates the file, as the last check wants no file left behind.
      EXPECT_FALSE(f->write(dir / ("nothing" + f->extensions.front()), WriteSource{}, error));
      EXPECT_FALSE(error.empty());
      EXPECT_FALSE(std::filesystem::exists(dir / ("nothing" + f->extensions.front())));
    }
  }
}

}  // namespace
}  // namespace qrl
