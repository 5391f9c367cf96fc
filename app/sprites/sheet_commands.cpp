// The sprite-sheet commands: open a sheet by its data file, set a sprite's
// 9-patch borders, save a picture's sprites as a sheet's data, and pack a
// sheet (the bodies are in app/sprites/sheet_sets.cpp and app/sprites/sheet_pack.cpp).
#include <algorithm>
#include <cstdint>
#include <string>

#include "app/content_kind.h"
#include "app/module.h"
#include "app/session.h"
#include "app/sprites/nine_patch_cels.h"
#include "app/sprites/sheet_formats.h"
#include "app/sprites/sprite_module.h"
#include "base/utf8.h"
#include "commands/registry.h"

namespace qrl {

namespace {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;

// Registers four commands and turns their arguments into calls on SpriteModule.
// RegisterSheetCommands describes the parameters and binds the handlers; the registry refuses
// arguments outside those descriptions before a handler runs, so the handlers don't check the
// ranges again. Opening, saving and packing are left to the module, whose answer is passed on: an
// empty string is success, anything else is the failure's sentence. The 9-patch handler looks up
// its sprite itself and changes it through EditSprites, which makes the undo step.
Result SheetOpen(SpriteModule& sprites, const Args& args) {
  const std::string error = sprites.OpenSheetSet(PathFromUtf8(args.Text("path")), args.Bool("set"));
  return error.empty() ? Result::Ok() : Result::Fail(error);
}

Result SheetNine(SpriteModule& spriteModule, const Args& args) {
  // This has to come first, because the lines below read the document's sprites. A canvas of
  // another kind in front, such as a map, is refused with the same sentence as no canvas at all.
  const Session* session = FrontWith(spriteModule.Context(), ContentPart::Pixels);
  if (!session || !session->document)
    return Result::Fail("put a picture with sprites in front.");
  const std::string& name = args.Text("sprite");
  const std::vector<Sprite>& sprites = session->document->sprites.sprites;
  // The comparison is exact, so "Hero" doesn't find "hero", and when two sprites share a name the
  // first in the list is the one changed.
  const auto found = std::find_if(sprites.begin(), sprites.end(), [&](const Sprite& s) { return s.name == name; });
  if (found == sprites.end())
    return Result::Fail("the picture has no sprite called \"" + cmd::EchoValue(name) + "\".");
  // The search ran over a const view of the sprites, while the edit is handed a SpriteSet it may
  // change, so the sprite is carried across by its position.
  const size_t index = size_t(found - sprites.begin());
  const int32_t cel = args.Int("cel");
  const int32_t cels = int32_t(found->cels.size());
  // -1 is below any count and passes, even for a sprite without cels, where the edit then has
  // nothing to do. With 2 cels, 0 and 1 pass and 2 is refused.
  if (cel >= cels) return Result::Fail("\"" + cmd::EchoValue(name) + "\" has " + std::to_string(cels) + " cels.");
  const int32_t left = args.Int("left"), top = args.Int("top"), right = args.Int("right"), bottom = args.Int("bottom");
  spriteModule.EditSprites("9-patch borders", [&](SpriteSet& set) {
    std::vector<Cel>& list = set.sprites[index].cels;
    // A negative cel matches every position, otherwise just the one equal to it: for cel 1 of 3, i
    // = 0 and i = 2 are passed over. SetNineBorders fits the numbers to the cel's own size, so one
    // request can leave different borders on cels of different sizes.
    for (int32_t i = 0; i < int32_t(list.size()); ++i)
      if (cel < 0 || i == cel) SetNineBorders(list[size_t(i)], left, top, right, bottom);
  });
  return Result::Ok();
}

Result SheetSave(SpriteModule& sprites, const Args& args) {
  // Only an open picture is asked for here; a picture without sprites is refused by SaveSheetData,
  // whose sentence becomes the failure.
  Session* session = sprites.Context().ActiveSession();
  if (!session) return Result::Fail("there's no picture open.");
  const std::string error =
      sprites.SaveSheetData(*session, PathFromUtf8(args.Text("path")), args.Text("format"), args.Bool("png"));
  return error.empty() ? Result::Ok() : Result::Fail(error);
}

Result SheetPack(SpriteModule& sprites, const Args& args) {
  SheetPackSettings settings;
  settings.trim = args.Bool("trim");
  settings.aliases = args.Bool("aliases");
  settings.padding = args.Int("padding");
  settings.border = args.Int("border");
  settings.extrude = args.Int("extrude");
  settings.pot = args.Bool("pot");
  settings.square = args.Bool("square");
  settings.maxWidth = settings.maxHeight = args.Int("max");
  settings.rotate = args.Bool("rotate");
  settings.multipack = args.Bool("multipack");
  settings.polygons = args.Bool("polygons");
  // Sprites packed by their outlines are trimmed and never turned or extruded.
  if (settings.polygons) {
    // These win over what was asked: rotate = true with polygons = true still packs unturned.
    // CmdPackSheet applies the same rule through SettingsUsed, for callers that don't come through
    // this command.
    settings.rotate = false;
    settings.extrude = 0;
    settings.trim = true;
  }
  const std::string& from = args.Text("from");
  // "frames" needs no test of its own: the registry lets through just the four choices, so what is
  // left over is Frames.
  const PackSource source = from == "layers"    ? PackSource::Layers
                            : from == "sprites" ? PackSource::Sprites
                            : from == "folder"  ? PackSource::Folder
                                                : PackSource::Frames;
  const std::filesystem::path folder =
      source == PackSource::Folder ? PathFromUtf8(args.Text("folder")) : std::filesystem::path();
  // CmdPackSheet packs before it returns, so the result tells whether the sheets were made;
  // StartPackSheet may return while the packing is still to be done.
  const std::string error = sprites.CmdPackSheet(source, folder, settings);
  return error.empty() ? Result::Ok() : Result::Fail(error);
}

// A parameter with no range.
cmd::Param Plain(std::string name, ParamType type, std::string help, std::string defaultValue, bool required = false,
                 std::vector<std::string> choices = {}) {
  return MakeParam(std::move(name), type, std::move(help), std::move(defaultValue), required, cmd::kNoMin,
                   cmd::kNoMax, std::move(choices));
}

cmd::Param Whole(std::string name, std::string help, std::string defaultValue, double min, double max) {
  // These parameters are optional, so the default is what a handler reads when the argument is
  // left out. A number outside the range is refused, not cut to fit: padding, with 0 to 64,
  // refuses 65.
  return MakeParam(std::move(name), ParamType::WholeNumber, std::move(help), std::move(defaultValue), false, min, max,
                   {});
}

}  // namespace

// The handlers capture this, so the module has to outlive the commands it registers. The order of
// the Add calls is the order in the registry's list, which the tests check.
void SpriteModule::RegisterSheetCommands() {
  context_.Registry().Add(cmd::MakeCommand(
      "sheet.open", "Open a sprite sheet",
      "Opens a packed sprite sheet by its data file (Gideros .txt, TexturePacker JSON hash / array, Aseprite JSON, a "
      "libGDX .atlas, Unity .tpsheet, Godot SpriteFrames .tres, or a TexturePacker .tps project): the sheet picture, "
      "with each region as a sprite (walk_0001-style frames and Aseprite tags as animations).",
      {Plain("path", ParamType::FilePath, "The data file or .tps.", "", true),
       Plain("set", ParamType::TrueOrFalse,
             "Open every sheet of its multipack set (name0.json, name1.json ... beside it).", "false")},
      [this](const Args& args) { return SheetOpen(*this, args); }));

  // A border left out is set to its default of 0, not kept as it was: giving left = 3 alone clears
  // top, right and bottom.
  context_.Registry().Add(cmd::MakeCommand(
      "sheet.nine", "Set 9-patch borders",
      "Makes a sprite of the picture in front a 9-patch (9-slice): the borders in from each edge (of the whole "
      "sprite, before any trimming) that stay as drawn while the middle stretches. All 0 makes it an ordinary sprite "
      "again. They're saved with the sheet's data (TexturePacker JSON, Aseprite, libGDX, Unity).",
      {Plain("sprite", ParamType::Text, "The sprite's name.", "", true),
       Whole("cel", "Which of its cels (from 0); -1: every one.", "-1", -1, 65535),
       Whole("left", "Pixels in from the left.", "0", 0, 4096), Whole("top", "Pixels in from the top.", "0", 0, 4096),
       Whole("right", "Pixels in from the right.", "0", 0, 4096),
       Whole("bottom", "Pixels in from the bottom.", "0", 0, 4096)},
      [this](const Args& args) { return SheetNine(*this, args); }));

  // The choices come from SheetFormatKeys, so a format added to kSheetFormats is accepted here
  // without a change to this list.
  context_.Registry().Add(cmd::MakeCommand(
      "sheet.save", "Save a sprite sheet's data",
      "Writes the picture in front's sprites as a sheet's data file, and the sheet as a PNG beside it. A sheet of a "
      "multipack set saves the whole set (phaser and libgdx: one data file; the others: name0, name1 ...).",
      {Plain("path", ParamType::FilePath, "The data file to write.", "", true),
       Plain("format", ParamType::Choice,
             "The data format (tps: a TexturePacker project, with a JSON hash beside it).", "gideros", false,
             SheetFormatKeys()),
       Plain("png", ParamType::TrueOrFalse, "Also save the sheet picture as a PNG beside it.", "true")},
      [this](const Args& args) { return SheetSave(*this, args); }));

  context_.Registry().Add(cmd::MakeCommand(
      "sheet.pack", "Pack a sprite sheet",
      "Packs the picture in front's frames, layers or sprites, or a folder of pictures, into a new sheet picture (its "
      "regions as sprites).",
      {Plain("from", ParamType::Choice, "What to pack.", "frames", false, {"frames", "layers", "sprites", "folder"}),
       Plain("folder", ParamType::FilePath, "The folder (from = folder).", ""),
       Plain("trim", ParamType::TrueOrFalse, "Trim see-through edges.", "true"),
       Plain("aliases", ParamType::TrueOrFalse, "Identical sprites stored once.", "true"),
       Whole("padding", "Pixels between sprites.", "1", 0, 64), Whole("border", "Pixels round the sheet.", "0", 0, 64),
       Whole("extrude", "Edge pixels repeated round each sprite.", "0", 0, 8),
       Plain("pot", ParamType::TrueOrFalse, "A power-of-two size.", "true"),
       Plain("square", ParamType::TrueOrFalse, "Square.", "false"),
       Whole("max", "The largest the sheet may be, each way.", "2048", 16, 16384),
       Plain("rotate", ParamType::TrueOrFalse, "Sprites may be turned 90 degrees clockwise to fit better.", "false"),
       Plain("multipack", ParamType::TrueOrFalse, "More than one sheet when they don't fit on one.", "false"),
       Plain("polygons", ParamType::TrueOrFalse,
             "Packed by their outlines instead of their rectangles (no rotate or extrude; TexturePacker JSON only).",
             "false")},
      [this](const Args& args) { return SheetPack(*this, args); }));
}

}  // namespace qrl
