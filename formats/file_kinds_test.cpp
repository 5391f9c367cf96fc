// The built-in kinds as the modules register them: every test of this
// program finds them registered, as the App's modules leave them at start.
#include "formats/file_kinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "formats/registry.h"

namespace qrl {
namespace {

class BuiltInFileKinds : public ::testing::Environment {
 public:
  void SetUp() override { RegisterBuiltInFileKinds(); }
};

[[maybe_unused]] ::testing::Environment* const kBuiltInFileKinds =
    ::testing::AddGlobalTestEnvironment(new BuiltInFileKinds);

TEST(FileKinds, EveryBuiltInKindIsTakenOnceAndInItsModulesOrder) {
  EXPECT_EQ(BuiltInKindRefusals(), std::vector<std::string>());
  const size_t count = FileFormats().size();
  RegisterBuiltInFileKinds();
  RegisterMapFileKinds();
  EXPECT_EQ(FileFormats().size(), count);  // a second call adds nothing

  // The modules' order: the canvases' kinds first, the export rows last
  // among the built-ins.
  std::vector<FileContent> firsts;
  for (const FileFormat& f : FileFormats())
    if (firsts.empty() || firsts.back() != f.content) firsts.push_back(f.content);
  ASSERT_FALSE(firsts.empty());
  EXPECT_EQ(firsts.front(), FileContent::Project);
  EXPECT_EQ(&ProjectFormat(), &FileFormats().front());
  const std::vector<FileContent> order = {FileContent::Project,         FileContent::Picture,
                                          FileContent::Palette,         FileContent::MachineProfile,
                                          FileContent::SpriteSheetData, FileContent::SheetProject,
                                          FileContent::TileMap,         FileContent::MapFileSet,
                                          FileContent::Model,           FileContent::ExportCopy};
  std::vector<FileContent> builtIn(firsts.begin(), firsts.begin() + std::min(firsts.size(), order.size()));
  EXPECT_EQ(builtIn, order);
}

}  // namespace
}  // namespace qrl
