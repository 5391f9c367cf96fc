// Save as through the program's own Save dialog, answered as a user would
// answer it (a type chosen and a name typed), on an App without a window: the
// chosen type decides the file's extension and its format.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/app.h"
#include "document/project_file.h"
#include "document/tests/png_test_support.h"
#include "document/tests/test_pictures.h"
#include "panels/file_dialog.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(SaveAs, WritesTheTypeChosenWhateverTheNameEndsIn) {
  const fs::path dir = fs::temp_directory_path() / ("quorel_save_as_" + std::to_string(getpid()));
  fs::create_directories(dir);
  App app;
  App::HeadlessOptions options;
  options.loadSettings = false;
  options.firstCanvas = false;
  options.registerCommands = false;
  ASSERT_TRUE(app.InitHeadless(options));
  std::vector<std::string> warnings;
  app.shell.hooks.showMessage = [&](App::MessageKind, const std::string& caption, const std::string& text) {
    warnings.push_back(caption + ": " + text);
  };
  app.shell.hooks.saveFileDialog = [](const std::string& title, const std::vector<FileType>& types,
                          const std::string& extension, std::string& path) {
    return SaveFileDialog(nullptr, title, types, extension, path);
  };
  Session* s = app.AddSession(testing::BlankPicture(6, 4, 16));
  app.NewView(s);
  ClearFileDialogAnswers();

  // Type 2, "PNG image", with a project's name: a PNG copy, .png added.
  QueueFileDialogAnswer("2|" + (dir / "copy.qrx").string());
  EXPECT_FALSE(app.SaveSessionAs(s));  // a copy: the canvas keeps no path
  EXPECT_FALSE(fs::exists(dir / "copy.qrx"));
  const std::vector<uint8_t> png = Bytes(dir / "copy.qrx.png");
  const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  ASSERT_GE(png.size(), sizeof signature);
  EXPECT_TRUE(std::equal(signature, signature + sizeof signature, png.begin()));
  const std::vector<json::Value> described = testing::DescribePngs({dir / "copy.qrx.png"});
  ASSERT_EQ(described.size(), 1u);
  EXPECT_EQ(described[0].GetNumber("width", 0), 6);  // Pillow reads it
  EXPECT_TRUE(s->Head().path.empty());

  // A name already ending in the type's extension keeps it, in any case.
  QueueFileDialogAnswer("2|" + (dir / "upper.PNG").string());
  EXPECT_FALSE(app.SaveSessionAs(s));
  EXPECT_TRUE(fs::exists(dir / "upper.PNG"));

  // Type 1, "Quorel project", with a picture's name: a project, .qrx added.
  QueueFileDialogAnswer("1|" + (dir / "cat.png").string());
  EXPECT_TRUE(app.SaveSessionAs(s));
  EXPECT_EQ(s->Head().path, dir / "cat.png.qrx");
  EXPECT_FALSE(fs::exists(dir / "cat.png"));
  std::string error;
  EXPECT_NE(ReadProjectFile(dir / "cat.png.qrx", error), nullptr) << error;
  EXPECT_TRUE(warnings.empty());
  ClearFileDialogAnswers();
  app.Shutdown();
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace qrl
