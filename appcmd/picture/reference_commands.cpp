// The reference-image commands: a picture file added beside or over the
// picture, one image moved, sized, shown or hidden, drawn over or under its
// neighbour, one taken away. Reference
// images are not part of the picture, so none of these is an undo step: each
// only marks the document as changed.
#include <string>

#include "base/utf8.h"
#include "app/module.h"
#include "app/picture_extras/picture_extras_module.h"
#include "app/session.h"
#include "appcmd/command_parts.h"
#include "appcmd/picture/picture_groups.h"
#include "document/reference_images.h"

namespace qrl::appcmd {

namespace {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;

// The count is the list's length when the call is refused. Indexes run from 0 to count - 1, so
// with 3 images index 3 is already out of range.
Result NoSuchReference(size_t count) {
  return Result::Fail("There are " + std::to_string(count) + " reference images.");
}

// Ready: the active view has a canvas; its document is there for every canvas.
CanvasHead& ReferenceDocument(const PictureCommandParts& parts) { return parts.context.ActiveSession()->Head(); }

// The extras module reads the file and places the image. This function then finishes the entry the
// module put at the end of the list, since the opacity isn't among what the module is passed.
Result AddReference(const PictureCommandParts& parts, const Args& args) {
  Session& session = *parts.context.ActiveSession();
  // Any word but "over" counts as beside, which is also the declared default.
  const bool over = args.Text("place") == "over";
  std::string error;
  // A failure has to return here: nothing may have been added then, and back() on an empty list is
  // undefined.
  if (!parts.extras.AddReferenceFromFile(session, PathFromUtf8(args.Text("path")), over, error))
    return Result::Fail(error);
  // Read after the add, so that the last entry is the new image.
  std::vector<ReferenceImage>& list = session.Head().references;
  list.back().opacity = ReferenceOpacityByte(args.Int("opacity"));
  // The new image's index, not the count: the third image is reported as 2, the number the other
  // reference commands take.
  return Result::Ok("Reference image " + std::to_string(list.size() - 1) + " added.");
}

// Changes only what the call gives and leaves the image's other settings as they were. The index
// is checked before anything is written, so a refused call changes nothing.
Result SetReference(const PictureCommandParts& parts, const Args& args) {
  CanvasHead& document = ReferenceDocument(parts);
  const int32_t index = args.Int("index");
  // With an empty list even index 0 is refused (0 >= 0), so the element taken below exists.
  if (index < 0 || size_t(index) >= document.references.size()) return NoSuchReference(document.references.size());
  ReferenceImage& image = document.references[size_t(index)];
  // The fit first, so that x, y and size given beside it overrule what it set.
  if (args.Given("place")) FitReferenceImage(image, document.width, document.height, args.Text("place") == "over");
  // Given is asked rather than the value compared, because 0 is a real position.
  if (args.Given("x")) image.x = args.Int("x");
  if (args.Given("y")) image.y = args.Int("y");
  // Percent to factor: 250 becomes 2.5, and the declared range of 1 to 10000 comes to 0.01 to 100.
  if (args.Given("size")) image.scale = float(args.Number("size") / 100.0);
  if (args.Given("opacity")) image.opacity = ReferenceOpacityByte(args.Int("opacity"));
  // Leaving visible out keeps the image as it is; only visible=false hides it.
  if (args.Given("visible")) image.shown = args.Bool("visible");
  // Set even when the call gave nothing but an index.
  document.changed = true;
  return Result::Ok();
}

// Up: drawn over the one above it in the list (the next one); down: under
// the one before it.
Result MoveReference(const PictureCommandParts& parts, const Args& args) {
  CanvasHead& document = ReferenceDocument(parts);
  std::vector<ReferenceImage>& list = document.references;
  const int32_t index = args.Int("index");
  if (index < 0 || size_t(index) >= list.size()) return NoSuchReference(list.size());
  // Any word but "up" is taken as down.
  const bool up = args.Text("to") == "up";
  // Refuses the move that has no neighbour. Of 3 images, index 2 can't go up (2 + 1 >= 3) and
  // index 0 can't go down; without this, 0 - 1 would wrap round to a huge size_t.
  if (up ? size_t(index) + 1 >= list.size() : index == 0)
    return Result::Fail(std::string("Reference image ") + std::to_string(index) +
                        (up ? " is on top already." : " is at the bottom already."));
  const size_t other = up ? size_t(index) + 1 : size_t(index) - 1;
  // Whole entries change places, so the two images trade numbers too: after moving 1 up, the same
  // image answers to index 2.
  std::swap(list[size_t(index)], list[other]);
  document.changed = true;
  return Result::Ok();
}

// The images after the removed one move down by one: with 0 to 3 in the list, removing 1 turns 2
// and 3 into 1 and 2. A run of removals by old numbers must therefore go from the highest down.
Result RemoveReference(const PictureCommandParts& parts, const Args& args) {
  CanvasHead& document = ReferenceDocument(parts);
  const int32_t index = args.Int("index");
  if (index < 0 || size_t(index) >= document.references.size()) return NoSuchReference(document.references.size());
  // Needs the check above, as erasing at or past the end is undefined.
  document.references.erase(document.references.begin() + index);
  document.changed = true;
  return Result::Ok();
}

}  // namespace

// Each handler captures its own copy of parts, because it runs after this function has returned
// and its parameter may be gone.
void AddReferenceCommands(const PictureCommandParts& parts) {
  cmd::Registry& r = parts.context.Registry();
  // One check serves all four commands. The handlers use the active session without testing it for
  // null, so they rely on this having passed first.
  auto reference = [parts] { return parts.context.ReadyCheck(CanvasNeed::Reference); };
  using P = ParamType;
  const char* opacityHelp = "How solid it shows, 5-100%.";
  Register(r, "reference.add", "Add a reference image",
           "A picture file (PNG, JPEG, GIF, TIFF, BMP...) to look at while drawing: shown beside the picture or over "
           "it, colours picked from it with Pick colour, never part of the picture (not a layer; not exported). Kept "
           "with the .qrx.",
           {MakeParam("path", P::FilePath, "The picture file.", "", true, cmd::kNoMin, cmd::kNoMax, {}),
            MakeParam("place", P::Choice,
                      "Beside the picture (to its right, as tall as it) or over it (fitted, to trace).", "beside",
                      false, cmd::kNoMin, cmd::kNoMax, {"beside", "over"}),
            MakeParam("opacity", P::WholeNumber, opacityHelp, "100", false, 5, 100, {})},
           [parts](const Args& a) { return AddReference(parts, a); }, reference, Flags::Recorded);
  // Only index has a default here; the rest are empty, and SetReference tests each with Given. The
  // limit of 255 is just the declared range, and the handler still compares the index with the
  // real list.
  Register(r, "reference.set", "Change a reference image",
           "Moves, sizes, shows or hides a reference image (numbered from 0 in the order added; the last is on top).",
           {MakeParam("index", P::WholeNumber, "Which one.", "0", false, 0, 255, {}),
            MakeParam("x", P::WholeNumber, "Its left edge, in picture pixels.", "", false, cmd::kNoMin, cmd::kNoMax,
                      {}),
            MakeParam("y", P::WholeNumber, "Its top edge, in picture pixels.", "", false, cmd::kNoMin, cmd::kNoMax,
                      {}),
            MakeParam("size", P::Number, "How big it shows, % (100: one image pixel to one picture pixel).", "", false,
                      1, 10000, {}),
            MakeParam("opacity", P::WholeNumber, opacityHelp, "", false, 5, 100, {}),
            MakeParam("visible", P::TrueOrFalse, "Shown or hidden.", "", false, cmd::kNoMin, cmd::kNoMax, {}),
            MakeParam("place", P::Choice,
                      "Put it beside the picture or fit it over it (before x, y and size, which can adjust it).", "",
                      false, cmd::kNoMin, cmd::kNoMax, {"beside", "over"})},
           [parts](const Args& a) { return SetReference(parts, a); }, reference, Flags::Recorded);
  Register(r, "reference.move", "Reorder a reference image",
           "Draws a reference image over the one above it in the list (up: they swap places) or under the one "
           "below it (down).",
           {MakeParam("index", P::WholeNumber, "Which one (from 0).", "", true, 0, 255, {}),
            MakeParam("to", P::Choice, "Up or down the drawing order.", "", true, cmd::kNoMin, cmd::kNoMax,
                      {"up", "down"})},
           [parts](const Args& a) { return MoveReference(parts, a); }, reference, Flags::Recorded);
  // Unlike in reference.set, index is required, so a call without one can't take image 0 away.
  Register(r, "reference.remove", "Remove a reference image",
           "Takes a reference image away (the picture is untouched).",
           {MakeParam("index", P::WholeNumber, "Which one (from 0).", "", true, 0, 255, {})},
           [parts](const Args& a) { return RemoveReference(parts, a); }, reference, Flags::Recorded);
}

}  // namespace qrl::appcmd
