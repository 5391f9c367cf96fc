// text.draw: the Text dialog's Place, Use as brush and Add as editable text,
// with the dialog's choices as arguments (left out: as the dialog has them).
#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

#include "app/module.h"
#include "app/paint_tools.h"
#include "app/selection/selection_module.h"
#include "app/selection/text_brush.h"
#include "app/session.h"
#include "base/pixel_fonts.h"
#include "appcmd/command_parts.h"
#include "appcmd/edit/edit_groups.h"
#include "commands/command_line.h"
#include "platform/system_fonts.h"

namespace qrl::appcmd {

namespace {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;

// Draws text by way of the state the Text dialog works on. Draw copies the shared text settings,
// lays the given arguments over the copy and stores it back only when the font is known and there
// is some text, so a refused call changes nothing. It then settles the canvas and position and
// hands over to the selection module. Those last calls take no arguments, so the settings and the
// place must be in PaintTools before them.
const std::vector<std::string>& DrawKinds() {
  static const std::vector<std::string> kinds = {"place", "brush", "object"};
  return kinds;
}

// The font named: a built-in pixel font, else an installed family; false
// when it is neither.
bool ChooseFont(const std::string& name, TextSettings& t) {
  // Pixel fonts are searched first, so a built-in font wins over an installed family of the same
  // name. The name must match exactly, capitals included.
  const std::vector<PixelFont>& fonts = PixelFonts();
  for (size_t i = 0; i < fonts.size(); ++i)
    if (fonts[i].name == name) return t.pixelFont = int32_t(i), true;
  // Choosing a family also sets pixelFont to -1, so that an earlier pixel font is no longer the
  // one chosen. The other way round, a pixel font leaves fontFamily as it was.
  const std::vector<std::string>& families = SystemFontFamilies();
  for (size_t i = 0; i < families.size(); ++i)
    if (families[i] == name) return t.fontFamily = int32_t(i), t.pixelFont = -1, true;
  return false;
}

// Overwrites a setting only when its argument was given, so one left out keeps the dialog's value.
template <typename T>
void Take(const Args& args, const char* name, T& into) {
  if (!args.Given(name)) return;
  // Settled at compile time by the field's type, so a bool field is read as true or false and not
  // converted from a number.
  if constexpr (std::is_same_v<T, bool>) into = args.Bool(name);
  else into = args.Int(name);
}

Result Draw(const EditCommandParts& parts, const Args& args) {
  PaintTools& tools = parts.tools;
  TextSettings t = tools.textSettings;
  // Longer text is cut to its first 1023 bytes, not refused.
  if (args.Given("text")) t.text = args.Text("text").substr(0, 1023);
  if (args.Given("font") && !ChooseFont(args.Text("font"), t))
    return Result::Fail("There's no font called \"" + args.Text("font") + "\".");
  Take(args, "scale", t.scale);
  Take(args, "letters", t.letterSpacing);
  Take(args, "lines", t.lineSpacing);
  Take(args, "size", t.fontSize);
  Take(args, "bold", t.bold);
  Take(args, "italic", t.italic);
  // Checked after the merge, so words still in the dialog will do when no text is given.
  if (t.text.empty()) return Result::Fail("There's no text to draw.");
  tools.textSettings = t;
  // A place given is on the canvas in front; else where the Text tool was
  // clicked (the canvas in front when that one is gone).
  if (args.Given("x") || args.Given("y") || !parts.context.FindView(tools.textViewId)) {
    // Each coordinate stands alone: with only x=10 given, y stays where the Text tool last had it.
    if (args.Given("x")) tools.textAt.x = args.Int("x");
    if (args.Given("y")) tools.textAt.y = args.Int("y");
    tools.textViewId = parts.context.ActiveView()->id;
  }
  const std::string& as = args.Text("as");
  if (as == "brush") parts.selection.UseTextAsBrush();
  else if (as == "object") parts.selection.AddTextAsObject();
  else parts.selection.PlaceText();
  return Result::Ok();
}

}  // namespace

void AddTextCommands(const EditCommandParts& parts) {
  // The empty default means there is no value to fall back on, which lets Take leave the setting
  // alone.
  const auto whole = [](const char* name, const char* help, double min, double max) {
    return WholeParam(name, help, "", false, min, max);
  };
  Register(parts.context.Registry(), "text.draw", "Draw text",
           "Draws text in the left colour without smoothing, as the Text tool's dialog does: placed on the active "
           "layer, made the brush, or added as editable text to an object layer. Left out: as the dialog has it.",
           {MakeParam("as", ParamType::Choice,
                      "place: onto the active layer; brush: the text becomes the brush; object: editable text.",
                      "place", false, cmd::kNoMin, cmd::kNoMax, DrawKinds()),
            MakeParam("text", ParamType::Text, "The words (lines broken by line feeds).", "", false, cmd::kNoMin,
                      cmd::kNoMax, {}),
            MakeParam("font", ParamType::Text, "A built-in pixel font (Spleen 5 x 8 ...) or an installed font's name.",
                      "", false, cmd::kNoMin, cmd::kNoMax, {}),
            whole("scale", "A pixel font's pixels drawn this many times larger.", 1, 8),
            whole("letters", "Extra pixels between a pixel font's letters.", -2, 8),
            whole("lines", "Extra pixels between a pixel font's lines.", -4, 16),
            whole("size", "An installed font's height in pixels.", 6, 128),
            FlagParam("bold", "An installed font in bold.", ""), FlagParam("italic", "An installed font in italic.", ""),
            whole("x", "The text's left edge on the canvas in front.", -65536, 65536),
            whole("y", "Its top edge.", -65536, 65536)},
           [parts](const Args& a) { return Draw(parts, a); },
           [parts] { return parts.context.ReadyCheck(CanvasNeed::PixelPicture); }, Flags::Recorded);
}

}  // namespace qrl::appcmd
