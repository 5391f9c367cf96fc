// picture.resize: a front to the picture module's resize of every layer and
// frame, which makes its one undo step.
#include <string>
#include <vector>

#include "app/module.h"
#include "app/picture/picture_module.h"
#include "base/pixel_scale.h"
#include "appcmd/command_parts.h"
#include "appcmd/picture/picture_groups.h"

namespace qrl::appcmd {

namespace {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;

// Lists the words in enum order for the command's choices. Resize searches the same words, so the
// two agree when a kind is added, as long as the kinds stay numbered from 0 without gaps.
std::vector<std::string> KindNames() {
  std::vector<std::string> names;
  for (int32_t i = 0; i < kResizeKinds; ++i) names.emplace_back(ResizeKindWord(ResizeKind(i)));
  return names;
}

// Turns the kind's word back into its enum value, checks that a size came with the kinds that need
// one, and leaves the resizing to the picture module.
Result Resize(const PictureCommandParts& parts, const Args& args) {
  ResizeKind resize = ResizeKind::Nearest;
  for (int32_t i = 0; i < kResizeKinds; ++i)
    if (ResizeKindWord(ResizeKind(i)) == args.Text("kind")) resize = ResizeKind(i);
  // The scale kinds fix their own factor, so only these two need a size from the caller. Another
  // kind of free size would have to be added here.
  const bool sized = resize == ResizeKind::Nearest || resize == ResizeKind::Shrink;
  // Width and height are declared optional for the sake of the scale kinds, so the need is tested
  // here. One without the other is refused as well.
  if (sized && (!args.Given("width") || !args.Given("height")))
    return Result::Fail("The " + args.Text("kind") + " resize needs a width and a height.");
  const std::string error =
      parts.picture.ResizePicture(resize, args.Int("width"), args.Int("height"), args.Int("dark_lines"));
  // An empty string from the module means success; any other text is the sentence the caller sees.
  if (!error.empty()) return Result::Fail(error);
  return Result::Ok();
}

}  // namespace

// Registers the command first, then gives its undo step a label under the same name, so the two
// names must stay alike.
void AddResizeCommands(const PictureCommandParts& parts) {
  using P = ParamType;
  Register(parts.context.Registry(), "picture.resize", "Resize the picture",
           "Resizes every layer and frame of the picture in front, as one undo step: nearest (any size, each new "
           "pixel copies one old pixel), scale2x, scale3x and scale4x (two, three or four times the size, staircase "
           "edges rounded off without new colours; palette pictures only), or shrink (any size, each new pixel "
           "takes the main colour of those it covers, keeping thin dark lines). The selection is dropped.",
           {MakeParam("kind", P::Choice, "How the pixels are worked out.", "", true, cmd::kNoMin, cmd::kNoMax,
                      KindNames()),
            MakeParam("width", P::WholeNumber, "The new width (nearest and shrink).", "", false, 1, 1000000, {}),
            MakeParam("height", P::WholeNumber, "The new height (nearest and shrink).", "", false, 1, 1000000, {}),
            MakeParam("dark_lines", P::WholeNumber,
                      "shrink: how strongly thin dark lines win, 0-100 (0: each new pixel takes the main colour).",
                      "50", false, 0, 100, {})},
           [parts](const Args& a) { return Resize(parts, a); },
           [parts] { return parts.context.ReadyCheck(CanvasNeed::PixelPicture); }, Flags::Recorded);
  // The step is called "Resize" whichever kind or size was asked for.
  WholePictureStep(parts.context.Registry(), "picture.resize", [](const Args&) { return std::string("Resize"); });
}

}  // namespace qrl::appcmd
