// The script console's files: a run named in the Output, and the scripting
// reference saved from its File menu.
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/scripting/script_module.h"
#include "app/tests/headless_app.h"
#include "app/scripting/scripting_state.h"
#include "base/utf8.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

// Run names the script in the Output; File > Save the scripting reference...
// proposes the scripts folder and writes the file there, or says why not.
TEST(ScriptConsole, RunIsNamedAndTheReferenceIsSaved) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qrl_console_ref_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  setenv("XDG_DATA_HOME", dir.c_str(), 1);
  App app;
  ASSERT_TRUE(app.InitHeadless(testing::NoSettingsNoCanvas()));
  app.NewView(app.AddSession(testing::PalettePicture(8, 8, {{0, 0, 0}, {255, 255, 255}})));
  app.scripts->SetConsoleText("print('hi')\n", "");
  app.scripts->RunConsoleScript();
  ASSERT_GE(app.scripts->log.size(), 2u);
  EXPECT_EQ(app.scripts->log[app.scripts->log.size() - 3].text, "> console");
  EXPECT_EQ(app.scripts->log[app.scripts->log.size() - 2].text, "hi");

  std::string proposed;
  app.shell.hooks.saveFileDialog = [&](const std::string& title, const std::vector<FileType>&, const std::string& ext,
                           std::string& path) {
    EXPECT_EQ(title, "Save the scripting reference");
    EXPECT_EQ(ext, "md");
    proposed = path;
    return true;
  };
  SaveScriptReferenceAs(*app.scripts);
  EXPECT_EQ(PathFromUtf8(proposed), ScriptsFolder() / "quorel_luau_reference.md");
  EXPECT_EQ(app.shell.status.text, "Saved the scripting reference: every command, setting, helper and library.");
  EXPECT_TRUE(std::filesystem::file_size(PathFromUtf8(proposed)) > 10000);
  app.shell.hooks.saveFileDialog = [&](const std::string&, const std::vector<FileType>&, const std::string&, std::string& path) {
    path = (dir / "no such folder" / "ref.md").string();
    return true;
  };
  SaveScriptReferenceAs(*app.scripts);
  EXPECT_EQ(app.shell.status.text, "The reference couldn't be written to " + (dir / "no such folder" / "ref.md").string() + ".");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qrl
