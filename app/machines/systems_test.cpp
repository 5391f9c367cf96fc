// The Systems window's actions and the New system wizard on a headless App
// with its own Systems folder.
#include "app/machines/machine_module.h"
#include "app/machines/systems_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "app/app.h"
#include "machines/builtin_systems.h"
#include "machines/system_profile_file.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

// Gives each test a headless App whose Systems folder lies inside a temporary directory that is
// wiped before and after. The tests call the window's actions directly and then check the message,
// the library lists and the files on disk.
class SystemsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run side by side out of each other's files. Tests
    // within one process share the path, which is why it is emptied first.
    root_ = fs::path(::testing::TempDir()) / ("qrl_systems_window_" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    // Has to be set before SyncEditCopy below, which loads the library if it is still empty. Only
    // root_ exists so far; the Systems folder itself appears with the first save.
    app_.machines->folder = root_ / "Systems";
    App::HeadlessOptions options;
    options.loadSettings = false;
    options.registerCommands = false;
    options.firstCanvas = false;
    app_.InitHeadless(options);
    window_.SyncEditCopy(*app_.machines);
  }
  void TearDown() override { fs::remove_all(root_); }
  // Returns the first match, or -1. Select would clamp -1 to 0, so a misspelt name silently picks
  // the first machine instead of failing at once.
  int32_t IndexOf(const std::string& fullName) const {
    for (size_t i = 0; i < app_.machines->systems.size(); ++i)
      if (app_.machines->systems[i].FullName() == fullName) return int32_t(i);
    return -1;
  }
  // Folds the colour flag into the text, so that one comparison checks both: a line shown in red
  // starts with "red: ".
  std::string Line() const {
    bool red = false;
    const std::string text = window_.BottomLine(*app_.machines, red);
    return (red ? "red: " : "") + text;
  }
  fs::path root_;
  App app_;
  // Refers into app_, so it must stay declared after it. window_.message and
  // app_.machines->systemsWindow.message are the same string.
  SystemsWindow& window_ = app_.machines->systemsWindow;
};

TEST_F(SystemsWindowTest, DuplicateEditSaveAndDelete) {
  // Counted from the table, so the expected list sizes still hold when a built-in machine is
  // added.
  const int32_t builtIns = int32_t(BuiltInSystems().size());
  window_.Select(*app_.machines, IndexOf("Sinclair ZX Spectrum"));
  EXPECT_FALSE(window_.IsUserMachine(*app_.machines));
  window_.Duplicate(*app_.machines);
  EXPECT_EQ(app_.machines->systemsWindow.message, "Made your own copy. Change anything, then Save.");
  // Goes back to the built-in machine so the second copy gets the same name as the first.
  // Duplicating the selected copy would give "(mine) (mine)" and no clash.
  window_.Select(*app_.machines, IndexOf("Sinclair ZX Spectrum"));
  window_.Duplicate(*app_.machines);
  ASSERT_EQ(int32_t(app_.machines->systems.size()), builtIns + 2);
  // Brackets in the name turn into underscores in the file name, and the second file of the same
  // name gets " 2" instead of overwriting the first.
  EXPECT_TRUE(fs::exists(app_.machines->folder / "Sinclair ZX Spectrum _mine_.qrlsystem"));
  EXPECT_TRUE(fs::exists(app_.machines->folder / "Sinclair ZX Spectrum _mine_ 2.qrlsystem"));
  EXPECT_EQ(app_.machines->paths[size_t(window_.selected)],
            app_.machines->folder / "Sinclair ZX Spectrum _mine_ 2.qrlsystem");
  EXPECT_EQ(window_.edit.name, "ZX Spectrum (mine)");
  // The name clash hides the "Made your own copy" message, which returns below once the name is
  // unique.
  EXPECT_EQ(Line(), "red: Another system already has this name.");

  window_.edit.name = "Spectrum Bright";
  // The test writes to the edit copy directly, so it has to raise the flag that CanSave requires.
  window_.dirty = true;
  EXPECT_EQ(Line(), "Made your own copy. Change anything, then Save.");
  EXPECT_TRUE(window_.CanSave(*app_.machines));
  window_.Save(*app_.machines);
  EXPECT_EQ(app_.machines->systemsWindow.message, "Saved. New images can use it straight away.");
  EXPECT_FALSE(window_.dirty);
  EXPECT_EQ(app_.machines->systems[size_t(window_.selected)].name, "Spectrum Bright");

  // Levels the reader refuses cannot be saved: the machine stays in the list
  // and the window never says it was saved.
  const size_t listed = app_.machines->systems.size();
  const int32_t mine = window_.selected;
  window_.edit.model = ColourModel::Hsv;
  window_.edit.saturations = 200;
  window_.dirty = true;
  // Cleared so that the empty message after Save proves the refused call returned before it wrote
  // anything.
  app_.machines->systemsWindow.message.clear();
  EXPECT_FALSE(window_.CanSave(*app_.machines));
  EXPECT_EQ(Line(), "red: Saturation levels must be from 1 to 64.");
  window_.Save(*app_.machines);
  EXPECT_EQ(app_.machines->systemsWindow.message, "");
  EXPECT_EQ(app_.machines->systems.size(), listed);
  EXPECT_EQ(window_.selected, mine);
  // The refused Save left the edit copy and its dirty flag alone, so correcting this one value is
  // enough to save.
  window_.edit.saturations = 2;
  window_.Save(*app_.machines);
  EXPECT_EQ(app_.machines->systemsWindow.message, "Saved. New images can use it straight away.");
  EXPECT_EQ(app_.machines->systems.size(), listed);
  EXPECT_EQ(app_.machines->systems[size_t(window_.selected)].model, ColourModel::Hsv);

  window_.edit.modes[0].width = 0;  // validation fails: red, no Save
  window_.dirty = true;
  EXPECT_EQ(Line().rfind("red: ", 0), 0u);
  // Shows that the red line comes from validation, which BottomLine checks before the name.
  EXPECT_NE(Line(), "red: Another system already has this name.");
  EXPECT_FALSE(window_.CanSave(*app_.machines));

  window_.Select(*app_.machines, 0);
  EXPECT_EQ(app_.machines->systemsWindow.message, "Unsaved changes to the previous system were dropped.");
  EXPECT_FALSE(window_.dirty);

  // The group is still Sinclair, and the zero width was never saved, so the machine is listed
  // under its last saved name.
  window_.Select(*app_.machines, IndexOf("Sinclair Spectrum Bright"));
  const fs::path file = app_.machines->paths[size_t(window_.selected)];
  window_.Delete(*app_.machines);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(window_.selected, 0);
  EXPECT_EQ(app_.machines->systemsWindow.message, "Deleted.");
  // The first of the two copies is still there.
  EXPECT_EQ(int32_t(app_.machines->systems.size()), builtIns + 1);
}

TEST_F(SystemsWindowTest, ImportAndExport) {
  // The unknown exports value stands on the third line, the number the reader's message must give.
  std::ofstream(root_ / "bad.qrlsystem") << "qrlsystem 1\nname = X\nexports = amiga\n";
  window_.Import(*app_.machines, root_ / "bad.qrlsystem");
  EXPECT_EQ(app_.machines->systemsWindow.message, "Couldn't import it. Line 3: exports must be spectrum, next or c64.");

  SystemProfile wonder = FreshSystemProfile();
  wonder.group = "Acme";
  wonder.name = "Wonder 8";
  std::string error;
  ASSERT_TRUE(SaveSystemProfile(wonder, root_ / "wonder.qrlsystem", error)) << error;
  window_.Import(*app_.machines, root_ / "wonder.qrlsystem");
  EXPECT_EQ(app_.machines->systemsWindow.message, "Imported Acme Wonder 8.");
  // The library file is named after the machine, not after the imported wonder.qrlsystem.
  EXPECT_EQ(app_.machines->paths[size_t(window_.selected)], app_.machines->folder / "Acme Wonder 8.qrlsystem");
  // The profile has been written, imported, saved again and reloaded by now, so equality shows
  // that no field is lost on the way.
  EXPECT_EQ(window_.edit, wonder);
  EXPECT_EQ(window_.ExportFileName(), "Acme Wonder 8.qrlsystem");

  window_.Export(root_ / "out.qrlsystem");
  EXPECT_EQ(app_.machines->systemsWindow.message, "Exported. Anyone can import that file with File > Systems.");
  SystemProfile back;
  ASSERT_TRUE(LoadSystemProfile(root_ / "out.qrlsystem", back, error)) << error;
  EXPECT_EQ(back, wonder);
  // Export does not create folders, and the writer's reason becomes the message as it stands.
  window_.Export(root_ / "missing" / "out.qrlsystem");
  EXPECT_EQ(app_.machines->systemsWindow.message,
            "Could not create the file. Check the folder exists and is writable.");
}

// These helpers work on plain profiles, so no App or folder is needed.
TEST(SystemEditor, EditsOfModesColoursAndChoices) {
  SystemProfile s = FreshSystemProfile();
  int32_t mode = 0;
  AddScreenMode(s, mode);
  EXPECT_EQ(s.modes[1].name, "Standard copy");
  EXPECT_EQ(mode, 1);
  DeleteScreenMode(s, mode);
  EXPECT_EQ(mode, 0);
  DeleteScreenMode(s, mode);  // the last mode stays
  EXPECT_EQ(s.modes.size(), 1u);
  // With no mode to copy, the standard one is added and keeps its name without " copy".
  s.modes.clear();
  AddScreenMode(s, mode);
  EXPECT_EQ(s.modes[0].name, "Standard");

  struct Shape {
    int32_t w, h, choice;
  };
  // 3 by 1 matches none of the three fixed shapes, so it gives choice 3.
  for (const Shape& shape : {Shape{1, 1, 0}, Shape{2, 1, 1}, Shape{1, 2, 2}, Shape{3, 1, 3}}) {
    SCOPED_TRACE(shape.choice);
    s.modes[0].pixelWidth = shape.w;
    s.modes[0].pixelHeight = shape.h;
    EXPECT_EQ(PixelShapeChoice(s.modes[0]), shape.choice);
  }
  EXPECT_EQ(ExportsChoice("amiga"), 0);
  EXPECT_EQ(ExportsChoice("c64"), 3);
  EXPECT_STREQ(ExportsOfChoice(0), "");

  const SystemProfile& table16 = BuiltInSystems()[size_t(FindSystemIndex(BuiltInSystems(), "Commodore 64"))];
  ScreenMode own;
  SetOwnColours(table16, own, true);
  EXPECT_EQ(own.colours, table16.table);
  SystemProfile bits3 = FreshSystemProfile();
  // A machine without a colour table fills the list from its start palette, here with 16 entries.
  own.maxColours = 16;
  SetOwnColours(bits3, own, true);
  EXPECT_EQ(own.colours, bits3.StartPalette(16));
  SetOwnColours(bits3, own, false);
  EXPECT_TRUE(own.colours.empty());

  SystemProfile t;
  int32_t colour = 0;
  AddTableColour(t, colour);
  EXPECT_EQ(t.table, (std::vector<Rgb>{Rgb{0, 0, 0}}));
  // A table of 256 is full, so the next add changes nothing.
  t.table.assign(256, Rgb{1, 2, 3});
  AddTableColour(t, colour);
  EXPECT_EQ(t.table.size(), 256u);
  // Removing the last of 256 colours leaves indexes 0 to 254, so the selection moves back by one.
  colour = 255;
  RemoveTableColour(t, colour);
  EXPECT_EQ(colour, 254);
}

TEST_F(SystemsWindowTest, WizardStepsAndCreate) {
  app_.machines->systemsWindow.NewDefault();
  EXPECT_TRUE(window_.wizardOpen);
  SystemProfile& s = app_.machines->systemsWindow.newSystem;
  EXPECT_EQ(window_.WizardProblem(*app_.machines), "Give it a name.");
  s.group = "Sinclair";
  s.name = "ZX Spectrum";
  // The clash is with a built-in machine, as the check covers the whole library.
  EXPECT_EQ(window_.WizardProblem(*app_.machines), "There's already a system with this name.");
  s.group = "Acme";
  s.name = "Wonder 8";
  EXPECT_EQ(window_.WizardProblem(*app_.machines), "");

  window_.wizardStep = 1;
  s.model = ColourModel::Table;
  EXPECT_EQ(window_.WizardProblem(*app_.machines), "Import the colours, or choose \"Any colour\".");
  std::ofstream(root_ / "bad.gpl") << "not a palette";
  window_.WizardImportPalette(root_ / "bad.gpl");
  EXPECT_FALSE(app_.machines->systemsWindow.message.empty());
  std::ofstream(root_ / "four.hex") << "000000\nff0000\n00ff00\n0000ff\n";
  window_.WizardImportPalette(root_ / "four.hex");
  EXPECT_EQ(s.table.size(), 4u);
  EXPECT_EQ(window_.WizardProblem(*app_.machines), "");

  window_.wizardStep = 3;
  struct Cells {
    int32_t choice;
    int32_t w, h, colours, shared;
  };
  // The order matters, since choice 3 depends on the cells already set: with none it gives 8 by 1,
  // but after choice 1 it keeps 8 by 8.
  const Cells cells[] = {{3, 8, 1, 2, -1}, {1, 8, 8, 2, -1}, {3, 8, 8, 2, -1}, {2, 4, 8, 3, 0}, {0, 0, 0, 2, -1}};
  for (const Cells& c : cells) {
    SCOPED_TRACE(c.choice);
    window_.SetWizardCells(c.choice);
    const ScreenMode& m = s.modes[0];
    EXPECT_EQ(std::vector<int32_t>({m.cellWidth, m.cellHeight, m.cellColours, m.sharedColour}),
              std::vector<int32_t>({c.w, c.h, c.colours, c.shared}));
  }
  // The last case above switched the cells off, so the text has no colour-cell ending.
  EXPECT_EQ(DescribeMode(s.modes[0]), "Standard: 320 x 200, square pixels, 16 colours");

  window_.wizardStep = 4;
  ASSERT_TRUE(window_.WizardCreate(*app_.machines));
  EXPECT_TRUE(fs::exists(app_.machines->folder / "Acme Wonder 8.qrlsystem"));
  // User machines follow the built-in ones, so an index at or past their count shows that it was
  // added as a user machine.
  EXPECT_GE(IndexOf("Acme Wonder 8"), int32_t(BuiltInSystems().size()));
  EXPECT_EQ(window_.selected, IndexOf("Acme Wonder 8"));
  EXPECT_EQ(app_.settings.last_system, "Acme Wonder 8");
  EXPECT_EQ(app_.settings.last_mode, "Standard");
  EXPECT_TRUE(app_.shell.newImage.open);
  EXPECT_EQ(app_.shell.status.text, "Created Acme Wonder 8. It's in the New image dialog, and in File > Systems.");
}

}  // namespace
}  // namespace qrl
