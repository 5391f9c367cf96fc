// The file dialogs' type lists come from the format registry: every row of
// the Open list names extensions a reader takes, and every reader is named.
#include "app/files/file_types.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "app/module_host.h"
#include "app/tests/headless_app.h"
#include "document/reference_images.h"
#include "formats/registry.h"

namespace qrl {
namespace {

// The extensions of a row's patterns ("*.png;*.gif" gives ".png", ".gif").
std::vector<std::string> Extensions(const std::string& patterns) {
  std::vector<std::string> out;
  std::stringstream in(patterns);
  std::string one;
  while (std::getline(in, one, ';')) {
    EXPECT_EQ(one.rfind("*.", 0), 0u) << one;
    out.push_back(one.substr(1));
  }
  return out;
}

TEST(FileTypes, TheOpenListNamesEveryReaderAndNothingElse) {
  const std::vector<FileType> types = OpenDocumentTypes();
  ASSERT_GE(types.size(), 3u);
  EXPECT_EQ(types[0].label, "Everything Quorel opens");

  // The last row: Ame's and Tame's maps, several files opened together by the
  // App rather than by one reader of the registry.
  const std::set<std::string> amiga = {".chr", ".inf", ".map", ".blk", ".dat"};
  EXPECT_EQ(types.back().label, "Ame / Tame map (*.chr, *.inf, *.map, *.blk, *.dat)");
  const std::vector<std::string> amigaRow = Extensions(types.back().patterns);
  EXPECT_EQ(std::set<std::string>(amigaRow.begin(), amigaRow.end()), amiga);

  std::set<std::string> named;
  for (size_t i = 1; i + 1 < types.size(); ++i)
    for (const std::string& e : Extensions(types[i].patterns)) {
      SCOPED_TRACE(types[i].label + " " + e);
      EXPECT_NE(FindFormatByExtension(e, kOpenedContents, FormatUse::Read), nullptr);
      named.insert(e);
    }
  std::set<std::string> readable;
  for (const FileFormat* f : Readers(kOpenedContents)) readable.insert(f->extensions.begin(), f->extensions.end());
  EXPECT_EQ(named, readable);
  EXPECT_EQ(types.size(), Readers(kOpenedContents).size() + 2);
  const std::vector<std::string> all = Extensions(types[0].patterns);
  std::set<std::string> everything = readable;
  everything.insert(amiga.begin(), amiga.end());
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()), everything);
  EXPECT_EQ(all.size(), everything.size());  // each once

  // Kinds no reader takes yet are not offered; the rows that were there keep their texts.
  for (const char* e : {".jfif", ".pal"}) EXPECT_EQ(named.count(e), 0u) << e;
  for (const char* e : {".tmx", ".tmj", ".tscn", ".jpg", ".jpeg", ".tif", ".tiff", ".webp", ".heic", ".heif"}) EXPECT_EQ(named.count(e), 1u) << e;
  EXPECT_EQ(types[1].label, "Quorel project (*.qrx)");
  EXPECT_EQ(types[2].label, "PNG image (*.png)");
  EXPECT_EQ(types[2].patterns, "*.png");
}

TEST(FileTypes, SaveListsKeepTheirRows) {
  struct Case {
    const char* name;
    std::vector<FileType> types, expected;
  } cases[] = {
      {"palette",
       SavePaletteTypes(),
       {{"JASC palette (*.pal)", "*.pal"},
        {"GIMP palette (*.gpl)", "*.gpl"},
        {"Hex list (*.hex)", "*.hex"},
        {"Adobe colour table (*.act)", "*.act"}}},
      {"palette load",
       LoadPaletteTypes(),
       {{"Palette files (*.pal, *.gpl, *.hex, *.act, *.png)", "*.pal;*.gpl;*.hex;*.act;*.txt;*.png"},
        {"All files", "*.*"}}},
      {"reference", ReferencePictureTypes(), {{kReferencePictureFilter, kReferencePicturePattern}, {"All files", "*.*"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.types.size(), c.expected.size());
    for (size_t i = 0; i < c.types.size(); ++i) {
      EXPECT_EQ(c.types[i].label, c.expected[i].label);
      EXPECT_EQ(c.types[i].patterns, c.expected[i].patterns);
    }
  }
  // Each palette row writes through the entry its extension finds.
  for (const FileType& t : SavePaletteTypes())
    for (const std::string& e : Extensions(t.patterns))
      EXPECT_NE(FindFormatByExtension(e, Contents(FileContent::Palette), FormatUse::Write), nullptr) << e;
}

}  // namespace
}  // namespace qrl

namespace qrl {
namespace {

// Every kind the Open dialog lists, and every kind the program opens by
// name (models, sprite packers' projects), opens: as a canvas, or through
// the opener its module registered.
TEST(FileTypes, EveryKindOpenedHasAWayToOpen) {
  testing::HeadlessApp started;
  ASSERT_TRUE(started.started);
  const ModuleContext& context = ModuleHost::Of(started.app).Context();
  const FileContents opened = context.OpenedFileContents();
  for (FileContent c : {FileContent::TileMap, FileContent::MapFileSet, FileContent::Model, FileContent::SheetProject})
    EXPECT_NE(context.FindFileOpener(c), nullptr) << int(c);
  for (FileContent c : {FileContent::Palette, FileContent::SpriteSheetData, FileContent::ExportCopy})
    EXPECT_FALSE(opened.Has(c)) << int(c);
  for (const FileFormat& f : FileFormats())
    if (f.inOpenList) { EXPECT_TRUE(opened.Has(f.content)) << f.name; }
}

}  // namespace
}  // namespace qrl
