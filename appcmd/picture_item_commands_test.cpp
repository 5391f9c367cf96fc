// The commands the picture windows' last direct items run, on the App without
// a window: the Tools window's brush buttons and colour range, the Transform
// brush dialog's Apply and the transform's rotation centre, the Layers
// window's lock, look-up tables and text objects' buttons, the Properties and
// Property types windows' lists, the Palette window's rename, stencil, files
// and library, the Colour cycling window's range buttons, export and "x", the
// colour editor's ramps, the Save recipe popup, the Morph brush window, the
// rule tiles and the Convert window's Keep and Discard. Each does what its
// item did, refuses bad calls with a sentence and changes nothing then, and a
// macro recorded around them plays back to the same result.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/filters/filter_module.h"
#include "app/machines/machine_module.h"
#include "app/module_host.h"
#include "app/models/model_module.h"
#include "app/palettes/palette_module.h"
#include "app/picture_extras/animation_windows.h"
#include "app/picture_extras/picture_extras_module.h"
#include "app/strokes/strokes_module.h"
#include "app/selection/selection_module.h"
#include "app/tests/headless_app.h"
#include "app/tests/own_settings_folder.h"
#include "base/tests/outside_tools.h"
#include "commands/command_line.h"
#include "document/palette_use.h"
#include "document/tests/test_pictures.h"
#include "filters/cube_lut.h"
#include "filters/filter_settings.h"
#include "mapobjects/property.h"
#include "paint/brush.h"
#include "palette/colour_text.h"
#include "palette/colour_cycle.h"
#include "palette/palette_file.h"
#include "tileset/automap.h"

namespace qrl {
namespace {

// An 8 x 4 picture of 16 greys, its pixel (x, y) colour (x + y) % 16, with
// a 4 x 4 square custom brush. The settings and the library go to a folder
// of the test's own.
struct PictureItems : testing::OwnSettingsFolder, testing::HeadlessApp {
  PictureItems() : OwnSettingsFolder("quorel_picture_items"), HeadlessApp(testing::NoSettingsNoCanvas()) {
    auto d = testing::PalettePicture(8, 4, testing::SixteenGreys());
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) d->layers[0].pixels[size_t(y) * 8 + x] = uint8_t((x + y) % 16);
    Open(std::move(d));
    app.strokes->tools.paint.brush = Brush::BuiltIn(0, 4);
  }
  cmd::Result Run(const std::string& line) { return app.RunCommandLine(line); }
  Brush& brush() { return app.strokes->tools.paint.brush; }
};

// A .cube look-up table of two steps a channel, red and blue swapped when
// `swapped`; chosen in this run, as the file dialog would choose it.
std::string WriteCube(const std::filesystem::path& path, bool swapped) {
  std::string text = "LUT_3D_SIZE 2\n";
  for (int b = 0; b < 2; ++b)
    for (int g = 0; g < 2; ++g)
      for (int r = 0; r < 2; ++r)
        text += std::to_string(swapped ? b : r) + " " + std::to_string(g) + " " + std::to_string(swapped ? r : b) + "\n";
  std::ofstream(path) << text;
  RememberChosenLut(path.string());
  return path.string();
}

// A GIMP palette of red, green and blue.
std::string WriteGimpPalette(const std::filesystem::path& path) {
  std::ofstream(path) << "GIMP Palette\nName: Lights\n#\n255 0 0 Red\n0 255 0 Green\n0 0 255 Blue\n";
  return path.string();
}

// A line run, and what it should come to: one step named `label` (none when
// empty), or as a refusal no step and `label` as its sentence (any sentence
// when empty), nothing of what `state` reads changed then.
struct ItemCase {
  std::string line;
  std::string label;
  bool ok;
};
void RunItemCases(PictureItems& f, const std::vector<ItemCase>& cases, const std::function<std::string()>& state) {
  for (const ItemCase& c : cases) {
    SCOPED_TRACE(c.line);
    const std::vector<std::string> steps = f.UndoLabels();
    const std::string before = state();
    const cmd::Result r = f.Run(c.line);
    EXPECT_EQ(r.ok, c.ok) << r.message;
    if (c.ok) {
      std::vector<std::string> now = steps;
      if (!c.label.empty()) now.push_back(c.label);
      EXPECT_EQ(f.UndoLabels(), now);
    } else {
      if (!c.label.empty()) {
        EXPECT_EQ(r.message, c.label);
      }
      EXPECT_FALSE(r.message.empty());
      EXPECT_EQ(state(), before);
      EXPECT_EQ(f.UndoLabels(), steps);
    }
  }
}

std::string BrushText(PictureItems& f) {
  return std::to_string(f.brush().width) + "x" + std::to_string(f.brush().height);
}

// The Tools window's brush buttons, the Transform brush dialog's Apply and
// the colour range's "Use left and right colours": the brush or the tool's
// settings changed, never a step of the picture's.
TEST(PictureItemCommands, TheBrushAndRangeLinesChangeTheBrushAndTheRange) {
  PictureItems f;
  RunItemCases(f,
           {
               {"brush.transform width=8 height=2", "", true},
               {"brush.turn how=quarter_turn", "", true},
               {"brush.transform width=6", "", true},  // the height in proportion: 2 x 8 to 6 x 24
               {"brush.transform width=0", "", false},
               {"brush.transform rotate=400", "", false},
           },
           [&f] { return BrushText(f); });
  EXPECT_EQ(BrushText(f), "6x24");
  f.brush().ownColours = true;
  ASSERT_TRUE(f.Run("brush.set").ok);  // "Back to built-in brush": the shape and size it had
  EXPECT_FALSE(f.brush().ownColours);
  EXPECT_EQ(f.brush().width, f.app.strokes->tools.paint.brushSize);

  PaintTools& tools = f.app.strokes->tools;
  tools.leftColour = 9;
  tools.rightColour = 3;
  ASSERT_TRUE(f.Run("tool.colour_range").ok);
  EXPECT_EQ(tools.paint.rangeFrom, 9);
  EXPECT_EQ(tools.paint.rangeTo, 3);
  ASSERT_TRUE(f.Run("tool.colour_range from=2 to=40").ok);  // held to the 16 colours
  EXPECT_EQ(tools.paint.rangeFrom, 2);
  EXPECT_EQ(tools.paint.rangeTo, 15);
  EXPECT_TRUE(f.UndoLabels().empty());

  // The transform's "Rotation centre to the middle".
  EXPECT_FALSE(f.Run("select.transform_centre").ok);
  ASSERT_TRUE(f.Run("select.rect x=1 y=1 w=3 h=2").ok);
  ASSERT_TRUE(f.Run("select.transform_turn degrees=90").ok);
  f.app.selection->transform.centreDx = 2;
  f.app.selection->transform.centreDy = -1;
  ASSERT_TRUE(f.Run("select.transform_centre").ok);
  EXPECT_EQ(f.app.selection->transform.centreDx, 0);
  EXPECT_EQ(f.app.selection->transform.centreDy, 0);
}

// The Layers window's lock (no step, as before) and a colour look-up layer's
// "Choose another .cube file..." (one step).
TEST(PictureItemCommands, TheLayersLockAndLookUpTableLines) {
  PictureItems f;
  testing::TempFolder folder("picture_items_luts");
  const std::string first = WriteCube(folder / "plain.cube", false), second = WriteCube(folder / "swapped.cube", true);
  const auto lock = [&f] { return std::string(f.doc().layers[0].locked ? "locked" : "open"); };
  RunItemCases(f,
           {
               {"layer.lock index=0 locked=true", "", true},
               {"layer.lock index=0", "", true},
               {"layer.lock index=3", "The picture has 1 layers.", false},
           },
           lock);
  EXPECT_EQ(lock(), "open");
  EXPECT_EQ(f.Run(cmd::FormatLine("layer.adjustment_lut", {{"lut", second}})).message,
            "\"" + f.doc().layers[0].name + "\" isn't a colour look-up layer.");
  ASSERT_TRUE(f.Run(cmd::FormatLine("layer.adjustment", {{"kind", std::to_string(int32_t(FilterKind::ColourLookUp))},
                                                         {"lut", first}}))
                  .ok);
  const auto table = [&f] { return f.doc().layers[size_t(f.doc().currentLayer)].adjustment.lut; };
  ASSERT_EQ(table(), first);
  RunItemCases(f,
           {
               {cmd::FormatLine("layer.adjustment_lut", {{"lut", second}}), "Change look-up table", true},
               {cmd::FormatLine("layer.adjustment_lut", {{"lut", (folder / "none.cube").string()}}), "", false},
               {cmd::FormatLine("layer.adjustment_lut", {{"index", "4"}, {"lut", first}}), "The picture has 2 layers.",
                false},
           },
           table);
  EXPECT_EQ(table(), second);
  ASSERT_TRUE(f.Run("edit.undo").ok);
  EXPECT_EQ(table(), first);
}

// The Layers window's text object buttons: "Reset transforms" and "Left
// colour", one step each under their old names.
TEST(PictureItemCommands, TheTextObjectsButtonsResetItsTransformsAndColourIt) {
  PictureItems f;
  for (const char* line : {"layer.object_layer", "layer.object_add kind=text",
                           "layer.object_set index=0 stretch_x=200 flip_x=true rotation=45 shear=20"})
    ASSERT_TRUE(f.Run(line).ok) << line;
  const auto object = [&f] {
    const LayerObject& o = f.doc().layers[size_t(f.doc().currentLayer)].objects.at(0);
    return std::to_string(o.stretchX) + " " + std::to_string(o.flipX) + " " + std::to_string(o.rotation) + " " +
           std::to_string(o.shear) + " colour " + std::to_string(o.colourIndex);
  };
  RunItemCases(f,
               {
                   {"layer.object_reset_transforms index=0", "Reset text transforms", true},
                   {"layer.object_reset_transforms index=2", "The layer has 1 object.", false},
                   {"layer.object_colour index=0 colour=5", "Text colour", true},
                   {"layer.object_colour index=0 colour=40", "The palette has 16 colours.", false},
               },
               object);
  EXPECT_EQ(object(), "100 0 0 0 colour 5");
}

// The Layers window's "Unpose this part" (its pivot kept) and "Unpose all"
// of a live 3D object: one step each under their old names.
TEST(PictureItemCommands, TheLive3DObjectsUnposeButtons) {
  PictureItems f;
  const char pair[] = "v 0 0 0\nv 1 0 0\nv 1 1 0\no Left\nf 1 2 3\no Right\nf 1 3 2\n";
  std::string error;
  ASSERT_TRUE(f.app.models->LoadModel3DData({pair, pair + sizeof pair - 1}, ".obj", "pair", {}, error)) << error;
  for (const char* line : {"model.layer", "model.object_pose part=Left yaw=30 pivot=top", "model.object_pose part=Right roll=10"})
    ASSERT_TRUE(f.Run(line).ok) << line;
  const auto pose = [&f] {
    const LayerObject& o = f.doc().layers[size_t(f.doc().currentLayer)].objects.at(0);
    std::string text;
    for (const PosePart& p : o.parts) text += std::to_string(int(p.yaw)) + "/" + std::to_string(int(p.roll)) + "/" +
                                              std::to_string(p.pivot) + " ";
    return text;
  };
  ASSERT_EQ(pose(), "30/0/1 0/10/0 ");
  f.session->undo.EndMerging();
  RunItemCases(f,
               {
                   {"layer.object_unpose index=0 part=1", "Unpose part", true},
                   {"layer.object_unpose index=4", "The layer has 1 object.", false},
               },
               pose);
  EXPECT_EQ(pose(), "0/0/1 0/10/0 ");  // the pivot kept
  f.session->undo.EndMerging();
  ASSERT_TRUE(f.Run("layer.object_unpose index=0").ok);
  EXPECT_EQ(f.LastLabel(), "Unpose 3D");
  EXPECT_EQ(pose(), "");
  ASSERT_TRUE(f.Run("layer.object_add kind=text").ok);
  EXPECT_EQ(f.Run("layer.object_unpose index=1").message, "That object isn't a 3D model.");
}

std::string PropertiesText(PictureItems& f) {
  std::string text;
  for (const Property& p : f.head().properties) text += FormatProperty(p) + "\n";
  for (const PropertyClass& c : f.head().propertyTypes.classes) {
    text += c.name + ":";
    for (const Property& m : c.members) text += " " + FormatProperty(m);
    text += "\n";
  }
  return text;
}

// The Properties window's own list (prop.edit) and the Property types
// window's class members (types.member): a property or member added, set
// and taken out, each a step, a run of changes of the same one a single
// step until the window ends it.
TEST(PictureItemCommands, ThePropertyListsAreLines) {
  PictureItems f;
  ASSERT_TRUE(f.Run("types.class name=Spawn members=\"count:int=3\"").ok);
  const auto text = [&f] { return PropertiesText(f); };
  RunItemCases(f,
           {
               {"prop.edit name=speed type=int", "Properties", true},
               {"prop.edit name=title", "Properties", true},  // text when no type is given
               {"prop.edit name=speed value=fast", "\"fast\" isn't a int.", false},
               {"prop.edit name=gone remove=true", "There's no property called \"gone\".", false},
               {"types.member class=Spawn name=count value=5", "Property types", true},
               {"types.member class=Spawn name=kind type=string", "Property types", true},
               {"types.member class=Spawn name=next type=Spawn", "", false},  // not a member of itself
               {"types.member class=Wave name=count value=1", "There's no class called \"Wave\".", false},
               {"prop.edit name=title value=Hello", "Properties", true},
               {"types.member class=Spawn name=kind remove=true", "Property types", true},
               {"types.add what=class", "Property types", true},  // "+ Add class": "Class", no members yet
               {"types.add what=enum", "Property types", true},   // "+ Add enum": "Enum", First and Second
               {"types.add what=both", "", false},
           },
           text);
  EXPECT_EQ(text(), "speed (int) = 0\ntitle (string) = \"Hello\"\nSpawn: count (int) = 5\nClass:\n");
  ASSERT_EQ(f.head().propertyTypes.enums.size(), 1u);
  EXPECT_EQ(f.head().propertyTypes.enums[0].name, "Enum");
  EXPECT_EQ(f.head().propertyTypes.enums[0].values, (std::vector<std::string>{"First", "Second"}));
  EXPECT_EQ(f.Run("types.add what=class").message, "Class2");
  // Typed in: each change of the same property joins the step it began.
  const size_t steps = f.UndoLabels().size();
  for (const char* value : {"1", "12", "120"}) ASSERT_TRUE(f.Run(std::string("prop.edit name=speed value=") + value).ok);
  EXPECT_EQ(f.UndoLabels().size(), steps + 1);
  f.session->undo.EndMerging();  // the field let go
  ASSERT_TRUE(f.Run("prop.edit name=speed value=7").ok);
  EXPECT_EQ(f.UndoLabels().size(), steps + 2);
  ASSERT_TRUE(f.Run("edit.undo").ok);
  EXPECT_EQ(FormatProperty(f.head().properties[0]), "speed (int) = 120");
  ASSERT_TRUE(f.Run("edit.undo").ok);
  EXPECT_EQ(FormatProperty(f.head().properties[0]), "speed (int) = 0");
  ASSERT_TRUE(f.Run("prop.edit name=speed remove=true").ok);
  EXPECT_EQ(f.head().properties.size(), 1u);
}

std::string PaletteText(PictureItems& f) {
  std::string text;
  for (const Palette& p : f.doc().palettes) {
    text += p.name + ":";
    for (size_t i = 0; i < 4 && i < p.colours.size(); ++i) text += " " + HexText(p.colours[i]);
    text += "\n";
  }
  return text;
}

// The Palette window's Rename, the stencil's Clear and Invert, Load... and
// Save..., and the library's Use, "As a new palette set" and "Add this
// canvas's palette".
TEST(PictureItemCommands, ThePaletteLinesRenameLockLoadSaveAndUse) {
  PictureItems f;
  testing::TempFolder folder("picture_items_palettes");
  const std::string lights = WriteGimpPalette(folder / "lights.gpl");
  const auto text = [&f] { return PaletteText(f); };
  RunItemCases(f,
           {
               {"palette.rename name=Dusk", "Rename palette", true},
               {"palette.rename set=2 name=Dawn", "The picture has 1 palette.", false},
               {cmd::FormatLine("palette.load", {{"path", lights}}), "Load palette", true},
               {cmd::FormatLine("palette.load", {{"path", (folder / "none.gpl").string()}}), "", false},
               {"palette.use name=\"Game Boy (green)\"", "Use Game Boy (green)", true},
               {"palette.use name=Nowhere", "There's no palette called \"Nowhere\" in the library.", false},
           },
           text);
  EXPECT_EQ(f.doc().palettes[0].name, "Dusk");
  EXPECT_NE(f.doc().palettes[0].colours[0], (Rgb{255, 0, 0}));  // the Game Boy's colours over the lights'
  const size_t steps = f.UndoLabels().size();
  ASSERT_TRUE(f.Run("palette.use name=PICO-8 as_set=true").ok);
  ASSERT_EQ(f.doc().palettes.size(), 2u);
  EXPECT_EQ(f.app.workspace.activeView->paletteSet, 1);
  EXPECT_EQ(f.UndoLabels().size(), steps + 2);  // "New palette", then "Use PICO-8", as the button made them
  EXPECT_EQ(f.LastLabel(), "Use PICO-8");
  EXPECT_NE(f.doc().palettes[1].colours[1], f.doc().palettes[0].colours[1]);

  const std::string saved = (folder / "dusk.gpl").string();
  const cmd::Result save = f.Run(cmd::FormatLine("palette.save", {{"path", saved}}));
  ASSERT_TRUE(save.ok) << save.message;
  EXPECT_EQ(save.message, "Saved the palette.");
  EXPECT_TRUE(std::filesystem::exists(saved));
  EXPECT_FALSE(f.Run(cmd::FormatLine("palette.save", {{"path", (folder / "no" / "a.gpl").string()}})).ok);
  EXPECT_EQ(f.Run(cmd::FormatLine("palette.save", {{"path", saved}, {"set", "3"}})).message,
            "The picture has 2 palettes.");
  ASSERT_TRUE(f.Run("palette.rename set=1 name=Mine").ok);
  const cmd::Result added = f.Run("palette.to_library");
  ASSERT_TRUE(added.ok) << added.message;
  EXPECT_EQ(f.app.shell.status.text, "Added to your palettes in the library.");
  std::vector<PalettePreset> yours = ReadPaletteLibrary(f.app.palettes->PaletteLibraryFolder());
  ASSERT_EQ(yours.size(), 1u);
  EXPECT_EQ(yours[0].name, "Mine");
  EXPECT_TRUE(f.Run(cmd::FormatLine("palette.use", {{"name", yours[0].name}})).ok);  // one of yours by name

  // The colour editor's ramps: snapped, straight or round the hue, as the
  // editor made them.
  ASSERT_TRUE(f.Run("palette.set index=8 colour=#FF0000").ok);
  ASSERT_TRUE(f.Run("palette.set index=13 colour=#0000FF").ok);
  for (const char* hue : {"round", "straight"}) {
    SCOPED_TRACE(hue);
    Document expected = f.doc();
    ASSERT_TRUE(RampPaletteColours(expected, 0, 8, 13, std::string(hue) == "round"));
    ASSERT_TRUE(f.Run(std::string("palette.ramp from=13 to=8 snap=true hue=") + hue).ok);
    EXPECT_EQ(f.doc().palettes[0].colours, expected.palettes[0].colours);
    EXPECT_EQ(f.LastLabel(), "Colour ramp");
  }

  // The stencil: not a step of the picture's.
  const size_t before = f.UndoLabels().size();
  ASSERT_TRUE(f.Run("palette.stencil what=invert").ok);
  EXPECT_TRUE(f.session->picture->stencilOn);
  EXPECT_TRUE(f.session->picture->stencil[0] && f.session->picture->stencil[15]);
  EXPECT_FALSE(f.session->picture->stencil[16]);
  ASSERT_TRUE(f.Run("palette.stencil what=clear").ok);
  EXPECT_FALSE(f.session->picture->stencil[0]);
  EXPECT_EQ(f.UndoLabels().size(), before);
  EXPECT_FALSE(f.Run("palette.stencil what=flip").ok);
}

// The Colour cycling window's range buttons, "Cycle definitions..." and a
// cycle's "x".
TEST(PictureItemCommands, TheCyclingLinesExportAndRemoveACycle) {
  PictureItems f;
  testing::TempFolder folder("picture_items_cycles");
  f.app.strokes->tools.leftColour = 2;
  f.app.strokes->tools.rightColour = 6;
  ASSERT_TRUE(f.Run("palette.cycle_add kind=range").ok);
  const std::string path = (folder / "cycles.asm").string();
  const cmd::Result exported = f.Run(cmd::FormatLine("palette.cycle_export", {{"path", path}, {"rate", "60"}}));
  ASSERT_TRUE(exported.ok) << exported.message;
  EXPECT_EQ(exported.message.rfind("Exported the cycle definitions.", 0), 0u) << exported.message;
  EXPECT_GT(std::filesystem::file_size(path), 0u);
  EXPECT_FALSE(f.Run(cmd::FormatLine("palette.cycle_export", {{"path", (folder / "no" / "c.asm").string()}})).ok);
  // "Make frames from cycling": a new picture of the loop's frames, made as a job.
  const size_t sessions = f.app.workspace.sessions.size();
  ASSERT_TRUE(f.Run("palette.cycle_frames rate=50").ok);
  ModuleHost::Of(f.app).Context().FinishJobNow();
  ASSERT_EQ(f.app.workspace.sessions.size(), sessions + 1);
  const Session& cycled = *f.app.workspace.sessions.back();
  EXPECT_EQ(cycled.name.substr(cycled.name.size() - 9), " (cycled)");
  EXPECT_GT(cycled.document->FrameCount(), 1);
  EXPECT_EQ(f.app.shell.status.text.rfind("Made ", 0), 0u) << f.app.shell.status.text;
  f.app.workspace.activeView = f.view;

  // The range's buttons: palette.cycle_edit, one step for a run of edits of
  // one range (as its fields' edits are).
  ASSERT_TRUE(f.Run("palette.cycle_add kind=slots").ok);
  ASSERT_TRUE(f.Run("palette.cycle_add kind=colours").ok);
  const auto cycle = [&f](size_t i) -> const CycleRange& { return f.doc().palettes[0].cycles.at(i); };
  const size_t steps = f.UndoLabels().size();
  for (const char* line : {"palette.cycle_edit range=0 what=ends first=9 last=4", "palette.cycle_edit range=1 what=add_slot slot=3",
                           "palette.cycle_edit range=1 what=add_slot slot=5", "palette.cycle_edit range=1 what=remove_last_slot",
                           "palette.cycle_edit range=2 what=slot slot=7",
                           "palette.cycle_edit range=2 what=add_colour colour=#102030"})
    ASSERT_TRUE(f.Run(line).ok) << line;
  EXPECT_EQ(cycle(0).firstSlot, 4);
  EXPECT_EQ(cycle(0).lastSlot, 9);
  EXPECT_EQ(cycle(1).slots.back(), 3);
  EXPECT_EQ(cycle(2).firstSlot, 7);
  EXPECT_EQ(cycle(2).colours.back(), (Rgb{0x10, 0x20, 0x30}));
  EXPECT_EQ(f.UndoLabels().size(), steps + 3);  // a step a range
  EXPECT_EQ(f.LastLabel(), "Edit colour cycle");
  const size_t colours = cycle(2).colours.size();
  ASSERT_TRUE(f.Run("palette.cycle_edit range=2 what=remove_colour step=0").ok);
  EXPECT_EQ(cycle(2).colours.size(), colours - 1);
  ASSERT_TRUE(f.Run("palette.cycle_edit range=1 what=clear_slots").ok);
  EXPECT_TRUE(cycle(1).slots.empty());
  const auto all = [&f] {
    std::string text;
    for (const CycleRange& r : f.doc().palettes[0].cycles)
      text += std::to_string(r.firstSlot) + "-" + std::to_string(r.lastSlot) + " " + std::to_string(r.slots.size()) +
              " " + std::to_string(r.colours.size()) + ";";
    return text;
  };
  RunItemCases(f,
               {
                   {"palette.cycle_edit range=0 what=ends", "Give first and last, the range's ends.", false},
                   {"palette.cycle_edit range=1 what=remove_last_slot", "The range has no chosen slots.", false},
                   {"palette.cycle_edit range=2 what=remove_colour step=40", "", false},
                   {"palette.cycle_edit range=2 what=add_colour", "Give colour, like #FF8800.", false},
                   {"palette.cycle_edit range=5 what=slot slot=1", "The palette has 3 cycle ranges.", false},
               },
               all);
  ASSERT_TRUE(f.Run("palette.cycle_remove range=2").ok);
  ASSERT_TRUE(f.Run("palette.cycle_remove range=1").ok);

  const auto cycles = [&f] { return std::to_string(f.doc().palettes[0].cycles.size()); };
  RunItemCases(f,
           {
               {"palette.cycle_remove range=3", "The palette has 1 cycle range.", false},
               {"palette.cycle_remove range=0", "Remove colour cycle", true},
               {"palette.cycle_remove range=0", "The palette has 0 cycle ranges.", false},
           },
           cycles);
}

// The Save recipe popup's Save (the filter window's settings), the
// Morph brush window's Make animated brush, the rule tiles and the Palette
// window's "Colour cycling...".
TEST(PictureItemCommands, TheRecipeMorphRuleTileAndPanelLines) {
  PictureItems f;
  ASSERT_TRUE(f.Run("filter.open kind=0").ok);
  ASSERT_TRUE(f.Run("filter.recipe_save name=Mine").ok);
  ASSERT_EQ(f.app.filtering->state.recipes.size(), 1u);
  EXPECT_EQ(f.app.filtering->state.recipes[0].name, "Mine");
  EXPECT_EQ(f.app.filtering->state.recipes[0].settings.kind, 0);
  ASSERT_TRUE(f.Run("filter.recipe_save name=Mine").ok);  // the same name replaced
  EXPECT_EQ(f.app.filtering->state.recipes.size(), 1u);
  EXPECT_EQ(f.Run("filter.recipe_save name=\"\"").message, "filter.recipe_save: name can't be empty.");

  MorphBrush& morph = f.app.pictureExtras->animation.morph;
  EXPECT_EQ(f.Run("anim.morph").message,
            "The Morph brush window has no start and end brushes yet: take each from the brush.");
  morph.start = Brush::BuiltIn(0, 3);
  morph.end = Brush::BuiltIn(1, 3);
  morph.startSet = morph.endSet = true;
  ASSERT_TRUE(f.Run("anim.morph steps=5").ok);
  EXPECT_EQ(f.app.pictureExtras->animation.animBrush.cels.size(), 5u);
  EXPECT_EQ(morph.steps, 5);
  EXPECT_FALSE(f.Run("anim.morph steps=1").ok);

  ASSERT_TRUE(f.Run("map.rule_tile name=Negate").ok);
  EXPECT_EQ(f.app.strokes->edit.tileBrush.cells[0].tile, kLastRuleTile);
  EXPECT_FALSE(f.Run("map.rule_tile name=Maybe").ok);

  // The Convert window's Keep and Discard end it.
  EXPECT_EQ(f.Run("picture.convert_end what=keep").message,
            "Keep or discard the conversion: the Convert window isn't open.");
  for (const char* what : {"keep", "discard"}) {
    f.app.machines->dialogs.convert.open = true;
    ASSERT_TRUE(f.Run(std::string("picture.convert_end what=") + what).ok) << what;
    EXPECT_FALSE(f.app.machines->dialogs.convert.open) << what;
  }

  ASSERT_TRUE(f.Run("window.show what=colour_cycling").ok);
  EXPECT_EQ(f.app.shell.menuRequests.panelToFront, "Colour cycling");
  EXPECT_TRUE(f.UndoLabels().empty());
}

// A macro recorded around each group of the lines writes each down; the
// steps they made undo back to the picture as it was, and played on
// another copy the lines come to the same result.
TEST(PictureItemCommands, AMacroRecordsTheLinesUndoesAndPlaysThemBack) {
  testing::TempFolder folder("picture_items_macro");
  const std::string cube = WriteCube(folder / "look.cube", false), other = WriteCube(folder / "other.cube", true);
  const std::string lights = WriteGimpPalette(folder / "lights.gpl");
  struct Group {
    const char* name;
    std::function<void(PictureItems&)> setUp;
    std::vector<std::string> lines;
    std::function<std::string(PictureItems&)> state;
    size_t steps;  // of the picture's, undone again
    bool allSteps;  // every change is one of those steps (a layer's lock and the stencil are none)
  };
  const std::string lut = cmd::FormatLine(
      "layer.adjustment", {{"kind", std::to_string(int32_t(FilterKind::ColourLookUp))}, {"lut", cube}});
  const Group groups[] = {
      {"brush and range", [](PictureItems&) {},
       {"brush.transform height=2 rotate=90 width=8", "tool.colour_range from=3 to=12"},
       [](PictureItems& f) {
         return BrushText(f) + " " + std::to_string(f.app.strokes->tools.paint.rangeFrom) + "-" +
                std::to_string(f.app.strokes->tools.paint.rangeTo);
       },
       0, true},
      {"transform centre",
       [](PictureItems& f) {
         ASSERT_TRUE(f.Run("select.rect x=1 y=1 w=3 h=2").ok);
         ASSERT_TRUE(f.Run("select.transform_turn degrees=90").ok);
         f.app.selection->transform.centreDx = 2;
       },
       {"select.transform_centre"},
       [](PictureItems& f) { return std::to_string(f.app.selection->transform.centreDx); }, 0, true},
      {"layers", [&lut](PictureItems& f) { ASSERT_TRUE(f.Run(lut).ok); },
       {"layer.lock index=0 locked=true", cmd::FormatLine("layer.adjustment_lut", {{"index", "1"}, {"lut", other}})},
       [](PictureItems& f) {
         return std::string(f.doc().layers[0].locked ? "locked " : "open ") + f.doc().layers[1].adjustment.lut;
       },
       1, false},
      {"text object",
       [](PictureItems& f) {
         for (const char* line : {"layer.object_layer", "layer.object_add kind=text", "layer.object_set index=0 flip_y=true"})
           ASSERT_TRUE(f.Run(line).ok) << line;
       },
       {"layer.object_reset_transforms index=0", "layer.object_colour colour=7 index=0"},
       [](PictureItems& f) {
         const LayerObject& o = f.doc().layers[size_t(f.doc().currentLayer)].objects.at(0);
         return std::to_string(o.flipY) + " " + std::to_string(o.colourIndex);
       },
       2, true},
      {"3D unpose",
       [](PictureItems& f) {
         const char pair[] = "v 0 0 0\nv 1 0 0\nv 1 1 0\no Left\nf 1 2 3\no Right\nf 1 3 2\n";
         std::string error;
         ASSERT_TRUE(f.app.models->LoadModel3DData({pair, pair + sizeof pair - 1}, ".obj", "pair", {}, error));
         for (const char* line : {"model.layer", "model.object_pose part=Left yaw=30", "model.object_pose part=Right roll=5"})
           ASSERT_TRUE(f.Run(line).ok) << line;
       },
       {"layer.object_unpose index=0 part=2", "layer.object_unpose index=0"},
       [](PictureItems& f) {
         return std::to_string(f.doc().layers[size_t(f.doc().currentLayer)].objects.at(0).parts.size());
       },
       2, true},
      {"properties", [](PictureItems& f) { ASSERT_TRUE(f.Run("types.class name=Spawn members=\"count:int=3\"").ok); },
       {"prop.edit name=speed type=int", "prop.edit name=speed value=4", "types.member class=Spawn name=count value=9",
        "types.member class=Spawn name=kind type=bool", "types.add what=class"},
       [](PictureItems& f) { return PropertiesText(f); }, 4, true},  // the speed's two changes are one step
      {"palette", [](PictureItems&) {},
       {"palette.rename name=Dusk set=0", cmd::FormatLine("palette.load", {{"path", lights}}),
        "palette.use as_set=true name=PICO-8", "palette.stencil what=invert"},
       [](PictureItems& f) { return PaletteText(f) + std::to_string(f.session->picture->stencil[3]); }, 4, false},
      {"cycles and ramp",
       [](PictureItems& f) {
         f.app.strokes->tools.leftColour = 2;
         f.app.strokes->tools.rightColour = 6;
         ASSERT_TRUE(f.Run("palette.cycle_add kind=range").ok);
         ASSERT_TRUE(f.Run("palette.set index=6 colour=#FF0000").ok);
       },
       {"palette.cycle_edit first=3 last=5 range=0 set=0 what=ends", "palette.cycle_remove range=0 set=0",
        "palette.ramp from=1 hue=round snap=true to=6"},
       [](PictureItems& f) { return PaletteText(f) + std::to_string(f.doc().palettes[0].cycles.size()); }, 3, true},
      {"morph and rule tile",
       [](PictureItems& f) {
         MorphBrush& morph = f.app.pictureExtras->animation.morph;
         morph.start = Brush::BuiltIn(0, 3);
         morph.end = Brush::BuiltIn(1, 3);
         morph.startSet = morph.endSet = true;
       },
       {"anim.morph steps=3", "map.rule_tile name=Other"},
       [](PictureItems& f) {
         return std::to_string(f.app.pictureExtras->animation.animBrush.cels.size()) + " " +
                std::to_string(f.app.strokes->edit.tileBrush.cells[0].tile);
       },
       0, true},
  };
  for (const Group& g : groups) {
    SCOPED_TRACE(g.name);
    PictureItems recorded;
    g.setUp(recorded);
    const std::string before = g.state(recorded);
    const size_t steps = recorded.UndoLabels().size();
    ASSERT_TRUE(recorded.Run("macro.record").ok);
    for (const std::string& line : g.lines) ASSERT_TRUE(recorded.Run(line).ok) << line;
    EXPECT_EQ(recorded.app.commands.registry.recorded, g.lines);
    std::string text;
    for (const std::string& line : recorded.app.commands.registry.recorded) text += line + "\n";
    ASSERT_TRUE(recorded.Run("macro.stop").ok);
    const std::string after = g.state(recorded);
    EXPECT_NE(after, before);
    EXPECT_EQ(recorded.UndoLabels().size(), steps + g.steps);
    for (size_t i = 0; i < g.steps; ++i) ASSERT_TRUE(recorded.Run("edit.undo").ok);
    if (g.steps > 0 && g.allSteps) {
      EXPECT_EQ(g.state(recorded), before);
    }

    PictureItems played;
    g.setUp(played);
    const cmd::Result r = played.app.commands.registry.RunText(text);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(g.state(played), after);
  }
}

}  // namespace
}  // namespace qrl
