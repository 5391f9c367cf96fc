// The object-layer commands: the Layers window's edits of the active object
// layer's list (delete, raise, lower, move, show or hide, change an object's
// fields), each a front to one of the object edits of app/object_edits.h and
// one undo step.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/module.h"
#include "app/object_edits.h"
#include "app/session.h"
#include "base/pixel_fonts.h"
#include "appcmd/command_parts.h"
#include "appcmd/picture/picture_groups.h"
#include "app/picture/picture_module.h"

namespace qrl::appcmd {

namespace {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;
using P = ParamType;

// Follows the session, document and active layer without a null test, so it may be called just
// from commands that ObjectLayerReadyCheck has let through. The reference is into the live list:
// an edit that adds or removes objects can leave references to its elements dangling, so look the
// object up again afterwards.
const std::vector<LayerObject>& Objects(const PictureCommandParts& parts) {
  return parts.context.ActiveSession()->document->ActiveLayer()->objects;
}

// The object at `name`'s position, or the sentence that says there is none.
std::string IndexFault(const PictureCommandParts& parts, const Args& args, std::string_view name = "index") {
  const size_t count = Objects(parts).size();
  // The cast makes one comparison cover both ends, as a negative number becomes a huge unsigned
  // one. An empty result means the position exists; with 3 objects, 0 to 2 pass.
  if (size_t(args.Int(name)) < count) return {};
  // An empty layer refuses whatever the index, and gets a sentence of its own instead of a count
  // of 0.
  if (count == 0) return "The layer has no objects.";
  return "The layer has " + std::to_string(count) + (count == 1 ? " object." : " objects.");
}

// The pattern of the edits below: the position is checked first and turned into a failure, and the
// edit function is called once the index is known to exist.
Result DeleteOne(const PictureCommandParts& parts, const Args& args) {
  if (std::string fault = IndexFault(parts, args); !fault.empty()) return Result::Fail(fault);
  DeleteObject(parts.picture, parts.edit, *parts.context.ActiveSession(), args.Int("index"));
  return Result::Ok();
}

Result Raise(const PictureCommandParts& parts, const Args& args) {
  if (std::string fault = IndexFault(parts, args); !fault.empty()) return Result::Fail(fault);
  // Position 0 is the bottom, so the last one in the list is the top. The check of the index
  // before this line guarantees that the list isn't empty.
  if (size_t(args.Int("index")) + 1 == Objects(parts).size()) return Result::Fail("It's already the top object.");
  RaiseObject(parts.picture, parts.edit, *parts.context.ActiveSession(), args.Int("index"));
  return Result::Ok();
}

Result Lower(const PictureCommandParts& parts, const Args& args) {
  if (std::string fault = IndexFault(parts, args); !fault.empty()) return Result::Fail(fault);
  // The mirror of the test in Raise: the object at 0 has nothing beneath it to change places with.
  if (args.Int("index") == 0) return Result::Fail("It's already the bottom object.");
  LowerObject(parts.picture, parts.edit, *parts.context.ActiveSession(), args.Int("index"));
  return Result::Ok();
}

Result Move(const PictureCommandParts& parts, const Args& args) {
  // Both positions go through the same check, `index` first, so when both are out of range one
  // answer is given. Since the object stays in the same list, `to` must be an existing place and
  // can't be one past the end.
  for (const char* name : {"index", "to"})
    if (std::string fault = IndexFault(parts, args, name); !fault.empty()) return Result::Fail(fault);
  // Refused before the edit, so a move to the same place never reaches ReorderObject.
  if (args.Int("index") == args.Int("to")) return Result::Fail("It's already there.");
  ReorderObject(parts.picture, parts.edit, *parts.context.ActiveSession(), args.Int("index"), args.Int("to"));
  return Result::Ok();
}

// The wanted state is set, not toggled, so repeating the command gives the same result.
Result Show(const PictureCommandParts& parts, const Args& args) {
  if (std::string fault = IndexFault(parts, args); !fault.empty()) return Result::Fail(fault);
  SetObjectVisible(parts.picture, *parts.context.ActiveSession(), args.Int("index"), args.Bool("visible"));
  return Result::Ok();
}

// The kinds an object is added as: text, then the shapes in ShapeNames' order.
std::vector<std::string> AddKindNames();

Result AddOne(const PictureCommandParts& parts, const Args& args) {
  // Tested before the object is made, so a full layer is refused with the limit's own message and
  // nothing is changed.
  if (Objects(parts).size() >= Document::kMaxLayerObjects)
    return Result::Fail(Document::ObjectLimitMessage());
  const std::vector<std::string> kinds = AddKindNames();
  // Turns the name into NewObject's number by its place in the list, less one: "text" gives -1,
  // "rectangle" 0, "ellipse" 1 and "line" 2. The shapes therefore get the same numbers as in
  // ShapeNames. A name not in the list would give 3, which the Choice parameter built from the
  // same list keeps out.
  const int32_t kind = int32_t(std::find(kinds.begin(), kinds.end(), args.Text("kind")) - kinds.begin()) - 1;
  // Shapes go through AddTextObject as well as texts; the object already carries its kind when it
  // is passed in.
  parts.picture.AddTextObject(*parts.context.ActiveSession(),
                              parts.picture.NewObject(kind, args.Int("x"), args.Int("y")));
  return Result::Ok();
}

// Doesn't test the layer's kind itself: the ready check has already made sure that the active
// layer holds objects.
Result Flatten(const PictureCommandParts& parts, const Args&) {
  parts.picture.FlattenObjectLayer(*parts.context.ActiveSession());
  return Result::Ok("The layer is pixels now: its text is no longer editable (Undo brings it back).");
}

// A name's position is the number stored in an object's `shape`, and AddOne's numbering is built
// on it too. Changing the order would change which shape a name stands for in both places.
const std::vector<std::string>& ShapeNames() {
  static const std::vector<std::string> names = {"rectangle", "ellipse", "line"};
  return names;
}

// As with the shapes, the position is what gets stored: "left" is 0, "centre" 1 and "right" 2.
const std::vector<std::string>& AlignNames() {
  static const std::vector<std::string> names = {"left", "centre", "right"};
  return names;
}

// An unknown value falls back to 0, the first name. Callers that must tell an unknown name from
// the first one can't use this; here the Choice parameters are made from the same lists.
int32_t ChoiceIndex(const std::vector<std::string>& names, const std::string& value) {
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == value) return int32_t(i);
  return 0;
}

// The fields layer.object_set changes, in the order they are listed; the
// index comes first.
std::vector<cmd::Param> SetParams() {
  // These fields are optional and have no default, so that Given can tell a field left out from
  // one set to 0. WriteFields depends on that to leave the others as they are.
  auto whole = [](const char* name, const char* help, double min, double max) {
    return MakeParam(name, P::WholeNumber, help, "", false, min, max, {});
  };
  auto flag = [](const char* name, const char* help) {
    return MakeParam(name, P::TrueOrFalse, help, "", false, cmd::kNoMin, cmd::kNoMax, {});
  };
  std::vector<cmd::Param> p;
  // The one required parameter. Set counts on this when it asks for at least two given arguments.
  p.push_back(MakeParam("index", P::WholeNumber, "Which object from the bottom (0 first).", "", true, 0, 65535, {}));
  p.push_back(whole("x", "Left edge, in picture pixels.", -4096, 8192));
  p.push_back(whole("y", "Top edge, in picture pixels.", -4096, 8192));
  p.push_back(MakeParam("text", P::Text, "A text object's words (\\n starts a line).", "", false, cmd::kNoMin,
                        cmd::kNoMax, {}));
  p.push_back(MakeParam("shape", P::Choice, "A shape object's shape.", "", false, cmd::kNoMin, cmd::kNoMax,
                        ShapeNames()));
  p.push_back(whole("width", "A shape's width in pixels.", 1, 4096));
  p.push_back(whole("height", "A shape's height in pixels.", 1, 4096));
  p.push_back(flag("filled", "A rectangle or ellipse filled (or an outline)."));
  p.push_back(whole("thickness", "The line of a line or outline, in pixels.", 1, 32));
  p.push_back(flag("smooth", "Smoothed edges (shapes and system-font texts)."));
  // The limit of 255 is just an outer bound; Set compares the number with the fonts that really
  // exist. The colour number further down is likewise compared with the palette.
  p.push_back(whole("pixel_font", "A built-in pixel font by number (0 first).", 0, 255));
  p.push_back(MakeParam("font", P::Text, "A system font family, used instead of a pixel font.", "", false,
                        cmd::kNoMin, cmd::kNoMax, {}));
  p.push_back(whole("font_size", "A system font's size in pixels.", 6, 128));
  p.push_back(flag("bold", "Bold (system fonts)."));
  p.push_back(flag("italic", "Italic (system fonts)."));
  p.push_back(MakeParam("align", P::Choice, "How lines line up.", "", false, cmd::kNoMin, cmd::kNoMax, AlignNames()));
  p.push_back(whole("scale", "A pixel font's enlargement.", 1, 8));
  p.push_back(whole("letter_spacing", "Pixels between letters.", -4, 16));
  p.push_back(whole("line_spacing", "Pixels between lines.", -4, 16));
  p.push_back(whole("stretch_x", "Stretch across, percent (100 is as drawn).", 10, 800));
  p.push_back(whole("stretch_y", "Stretch down, percent (100 is as drawn).", 10, 800));
  p.push_back(flag("flip_x", "Mirrored left to right."));
  p.push_back(flag("flip_y", "Upside down."));
  // A Number and not a WholeNumber like its neighbours, because the object keeps tenths of a
  // degree and fractions would otherwise be lost.
  p.push_back(MakeParam("rotation", P::Number, "Clockwise about the centre, degrees.", "", false, -180, 180, {}));
  p.push_back(flag("clean_rotation", "Rotated the pixel-art way: lines stay joined, no new colours."));
  p.push_back(whole("shear", "Shear, percent.", -200, 200));
  p.push_back(whole("bend", "Pixels the middle moves.", -64, 64));
  p.push_back(flag("bend_down", "Bend along the columns (the text arches) instead of the rows."));
  p.push_back(whole("tilt", "Perspective: degrees away at the top.", -60, 60));
  p.push_back(whole("turn", "Perspective: degrees away on the right.", -60, 60));
  p.push_back(whole("colour", "The colour number (palette pictures).", 0, 255));
  p.push_back(MakeParam("rgb", P::Colour, "The colour in a true-colour picture, like #FF8800.", "", false,
                        cmd::kNoMin, cmd::kNoMax, {}));
  return p;
}

// Writes the given fields into an object; the caller has checked them.
void WriteFields(const Args& a, LayerObject& o) {
  // The two helpers write a field just when its argument was given. A parameter added to SetParams
  // needs a matching line below, or it would be accepted and have no effect.
  auto whole = [&a](const char* name, int32_t& field) {
    if (a.Given(name)) field = a.Int(name);
  };
  auto flag = [&a](const char* name, bool& field) {
    if (a.Given(name)) field = a.Bool(name);
  };
  whole("x", o.x);
  whole("y", o.y);
  if (a.Given("text")) o.text = a.Text("text");
  // Stored as the position in ShapeNames, so "ellipse" is written as 1.
  if (a.Given("shape")) o.shape = ChoiceIndex(ShapeNames(), a.Text("shape"));
  whole("width", o.width);
  whole("height", o.height);
  flag("filled", o.filled);
  whole("thickness", o.thickness);
  flag("smooth", o.smooth);
  whole("pixel_font", o.pixelFont);
  // Naming a system font also sets the pixel font to -1, so no pixel font stays chosen beside it.
  // This comes after the pixel_font line and would override it, which is one reason Set refuses
  // the two together.
  if (a.Given("font")) {
    o.pixelFont = -1;
    o.fontName = a.Text("font");
  }
  whole("font_size", o.fontSize);
  flag("bold", o.bold);
  flag("italic", o.italic);
  if (a.Given("align")) o.align = ChoiceIndex(AlignNames(), a.Text("align"));
  whole("scale", o.scale);
  whole("letter_spacing", o.letterSpacing);
  whole("line_spacing", o.lineSpacing);
  whole("stretch_x", o.stretchX);
  whole("stretch_y", o.stretchY);
  flag("flip_x", o.flipX);
  flag("flip_y", o.flipY);
  // Degrees become whole tenths, rounded to the nearest with halves away from zero: 12.34 is
  // stored as 123 and -45 as -450.
  if (a.Given("rotation")) o.rotation = int32_t(std::lround(a.Number("rotation") * 10));
  flag("clean_rotation", o.cleanRotation);
  whole("shear", o.shear);
  whole("bend", o.bend);
  flag("bend_down", o.bendDown);
  whole("tilt", o.tilt);
  whole("turn", o.turn);
  whole("colour", o.colourIndex);
  if (a.Given("rgb")) {
    uint8_t rgb[3] = {};
    cmd::ParseColour(a.Text("rgb"), rgb);
    // Red goes in the lowest byte, then green, then blue, with the top byte set to full. #FF8800
    // becomes 0xFF0088FF, so the digits read in the other order from the way the colour is
    // written.
    o.colourRgba = uint32_t(rgb[0]) | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]) << 16 | 0xFF000000u;
  }
}

// All the refusals come before ChangeObject, so a call with one bad field changes nothing, even if
// its other fields were fine. It doesn't ask whether a field suits the object's kind: a width
// given for a text is simply stored.
Result Set(const PictureCommandParts& parts, const Args& args) {
  if (std::string fault = IndexFault(parts, args); !fault.empty()) return Result::Fail(fault);
  // The index is required and counts as given, so fewer than two means that no field to change was
  // named.
  if (args.given.size() < 2) return Result::Fail("Give at least one field to change.");
  if (args.Given("pixel_font") && args.Given("font"))
    return Result::Fail("Give a pixel font or a system font, not both.");
  const size_t fonts = PixelFonts().size();
  // Pixel fonts are numbered from 0, so the count itself is already out of range.
  if (args.Given("pixel_font") && size_t(args.Int("pixel_font")) >= fonts)
    return Result::Fail("There are " + std::to_string(fonts) + " pixel fonts.");
  const Document& document = *parts.context.ActiveSession()->document;
  if (args.Given("colour") && args.Int("colour") >= document.PaletteSize())
    return Result::Fail("The palette has " + std::to_string(document.PaletteSize()) + " colours.");
  // The fields are written in one pass inside one ChangeObject call, which is what makes several
  // fields a single undo step. The function refers to `args`, so it may be used during the call
  // but not kept.
  ChangeObject(parts.picture, *parts.context.ActiveSession(), args.Int("index"), "Change object", {},
               [&args](LayerObject& o) { WriteFields(args, o); });
  return Result::Ok();
}

// The Layers window's "Reset transforms" of a text: as drawn again, its own
// size, no flips, shear, bend, perspective or rotation.
Result ResetTransforms(const PictureCommandParts& parts, const Args& args) {
  if (std::string fault = IndexFault(parts, args); !fault.empty()) return Result::Fail(fault);
  ChangeObject(parts.picture, *parts.context.ActiveSession(), args.Int("index"), "Reset text transforms", {},
               [](LayerObject& x) {
                 // 100 percent is the neutral stretch, while the other transforms are neutral at 0
                 // or false. Setting the stretch to 0 with them would not restore the text's own
                 // size. Fields not listed here, such as `scale` and `cleanRotation`, keep their
                 // values.
                 x.stretchX = x.stretchY = 100;
                 x.flipX = x.flipY = x.bendDown = false;
                 x.shear = x.bend = x.tilt = x.turn = x.rotation = 0;
               });
  return Result::Ok();
}

// The Layers window's "Left colour" of a text: a colour number, and in a
// true-colour picture the colour itself.
Result TextColour(const PictureCommandParts& parts, const Args& args) {
  if (std::string fault = IndexFault(parts, args); !fault.empty()) return Result::Fail(fault);
  const Document& document = *parts.context.ActiveSession()->document;
  const int32_t number = args.Int("colour");
  uint8_t rgb[3] = {0, 0, 0};
  // True when a colour was given and could be parsed. Text that can't be parsed counts as no
  // colour, and the command goes on with the number alone.
  const bool own = args.Given("rgb") && cmd::ParseColour(args.Text("rgb"), rgb);
  // The number is held to the palette when it is all there is to go by. With a colour of its own
  // the object may carry a number beyond the palette's end.
  if (!own && number >= document.PaletteSize())
    return Result::Fail("The palette has " + std::to_string(document.PaletteSize()) + " colours.");
  // A real colour has 255 in its top byte, so 0 can stand for "none given" without clashing with
  // black, which is 0xFF000000.
  const uint32_t rgba = own ? uint32_t(rgb[0]) | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]) << 16 | 0xFF000000u : 0u;
  ChangeObject(parts.picture, *parts.context.ActiveSession(), args.Int("index"), "Text colour", {},
               [number, rgba](LayerObject& x) {
                 x.colourIndex = number;
                 // Shifting by 24 leaves the top byte: 255 for a given colour, 0 for none. Without
                 // one the object's earlier true colour is left alone while its number changes.
                 if (rgba >> 24) x.colourRgba = rgba;
               });
  return Result::Ok();
}

// The Layers window's "Unpose this part" (its pivot kept) and "Unpose all"
// of a live 3D object.
Result Unpose(const PictureCommandParts& parts, const Args& args) {
  if (std::string fault = IndexFault(parts, args); !fault.empty()) return Result::Fail(fault);
  // The reference is used for the test of the kind and not after the edits below, which work on
  // the object handed to them.
  const LayerObject& object = Objects(parts)[size_t(args.Int("index"))];
  if (object.kind != LayerObject::Model) return Result::Fail("That object isn't a 3D model.");
  Session& session = *parts.context.ActiveSession();
  // Leaving the part out means all parts: the whole list of poses is emptied, and with it the
  // pivots that the single-part branch takes care to keep.
  if (!args.Given("part")) {
    ChangeObject(parts.picture, session, args.Int("index"), "Unpose 3D", {}, [](LayerObject& x) { x.parts.clear(); });
    return Result::Ok();
  }
  const int32_t part = args.Int("part") - 1;  // numbered from 1, as model.object_pose numbers them
  // The string after the label carries the part's number counted from 0, so part 3 gives "pp2" and
  // two different parts never share one.
  ChangeObject(parts.picture, session, args.Int("index"), "Unpose part", "pp" + std::to_string(part),
               [part](LayerObject& x) {
                 PosePart& q = x.PartPose(part);
                 // The pivot has to be copied out before the pose is replaced by a fresh one,
                 // because `q` refers to the stored pose and the assignment wipes it.
                 const int32_t pivot = q.pivot;
                 q = PosePart{};
                 q.pivot = pivot;
               });
  return Result::Ok();
}

// The Layers window's drop of an object on another object layer.
Result ToLayer(const PictureCommandParts& parts, const Args& args) {
  // Works on two layers given by number and never looks at the active one, which is why its ready
  // check asks for a pixel picture and not for an active object layer.
  Session& session = *parts.context.ActiveSession();
  const Document& d = *session.document;
  const int32_t from = args.Int("from"), to = args.Int("to"), index = args.Int("index");
  const int32_t layers = int32_t(d.layers.size());
  // This must come first, as the tests below index the list of layers with both numbers. Negative
  // values are kept out by the parameters, which start at 0.
  if (from >= layers || to >= layers) return Result::Fail("The picture has " + std::to_string(layers) + " layers.");
  for (const int32_t layer : {from, to})
    if (d.layers[size_t(layer)].kind != LayerKind::Objects)
      return Result::Fail("Layer " + std::to_string(layer) + " isn't an object layer.");
  if (from == to) return Result::Fail("The object is on that layer already.");
  // The index is measured against the source layer's objects, so IndexFault, which reads the
  // active layer, can't be used here.
  const size_t objects = d.layers[size_t(from)].objects.size();
  if (size_t(index) >= objects)
    return Result::Fail("Layer " + std::to_string(from) + " has " + std::to_string(objects) +
                        (objects == 1 ? " object." : " objects."));
  // Both layers are tested because both change: one loses the object and the other gains it.
  if (d.layers[size_t(from)].locked || d.layers[size_t(to)].locked)
    return Result::Fail("One of those layers is locked.");
  parts.picture.MoveObjectToLayer(session, from, index, to);
  return Result::Ok();
}

// "text" must stay first and the shapes must follow in their own order, since AddOne gets its
// number by subtracting one from the position. A shape added to ShapeNames appears here by itself.
std::vector<std::string> AddKindNames() {
  std::vector<std::string> kinds = {"text"};
  kinds.insert(kinds.end(), ShapeNames().begin(), ShapeNames().end());
  return kinds;
}

}  // namespace

// Returns an empty string when the command may run, otherwise the reason why not. The general
// check goes first, and its success is what allows the session and document to be dereferenced for
// the layer test. It stands outside the unnamed namespace, so code in other files can call it too.
std::string ObjectLayerReadyCheck(const ModuleContext& context) {
  std::string reason = context.ReadyCheck(CanvasNeed::PixelPicture);
  if (!reason.empty()) return reason;
  const Layer* layer = context.ActiveSession()->document->ActiveLayer();
  if (!layer || layer->kind != LayerKind::Objects) return "the active layer isn't an object layer.";
  return {};
}

void AddObjectCommands(const PictureCommandParts& parts) {
  cmd::Registry& r = parts.context.Registry();
  // The commands that act on the active layer's objects take this check; Objects and IndexFault
  // rely on it having passed. layer.object_to_layer is the exception, as it names its layers
  // itself.
  auto check = [parts] { return ObjectLayerReadyCheck(parts.context); };
  // Makes a fresh parameter for each command that needs one, so the name that IndexFault reads by
  // default, and its range, are written once.
  auto index = [] {
    return MakeParam("index", P::WholeNumber, "Which object from the bottom (0 first).", "", true, 0, 65535, {});
  };
  Register(r, "layer.object_delete", "Delete object", "Removes an object of the active object layer.", {index()},
           [parts](const Args& a) { return DeleteOne(parts, a); }, check, Flags::Recorded);
  Register(r, "layer.object_raise", "Move object up",
           "Moves an object of the active object layer one place up (drawn over the one above it).", {index()},
           [parts](const Args& a) { return Raise(parts, a); }, check, Flags::Recorded);
  Register(r, "layer.object_lower", "Move object down",
           "Moves an object of the active object layer one place down (drawn under the one below it).", {index()},
           [parts](const Args& a) { return Lower(parts, a); }, check, Flags::Recorded);
  Register(r, "layer.object_move", "Move object",
           "Moves an object of the active object layer to another place in its list; the ones between close up.",
           {index(), MakeParam("to", P::WholeNumber, "Its new place from the bottom (0 first).", "", true, 0, 65535, {})},
           [parts](const Args& a) { return Move(parts, a); }, check, Flags::Recorded);
  Register(r, "layer.object_show", "Show or hide an object", "Turns an object of the active object layer on or off.",
           {index(), MakeParam("visible", P::TrueOrFalse, "Shown or hidden.", "true", false, cmd::kNoMin,
                               cmd::kNoMax, {})},
           [parts](const Args& a) { return Show(parts, a); }, check, Flags::Recorded);
  // The choices come from AddKindNames, the list in which AddOne looks up the name, so an accepted
  // kind always has a number. No index is taken: the new object goes on top.
  Register(r, "layer.object_add", "Add an object",
           "Adds text or a shape in the left drawing colour on top of the active object layer's objects, and "
           "chooses it.",
           {MakeParam("kind", P::Choice, "What to add.", "text", false, cmd::kNoMin, cmd::kNoMax, AddKindNames()),
            MakeParam("x", P::WholeNumber, "Its left edge.", "4", false, -65536, 65536, {}),
            MakeParam("y", P::WholeNumber, "Its top edge.", "4", false, -65536, 65536, {})},
           [parts](const Args& a) { return AddOne(parts, a); }, check, Flags::Recorded);
  Register(r, "layer.object_to_layer", "Move object to layer",
           "Moves an object of one object layer onto the top of another's (the Layers window's drop), which "
           "becomes the active layer.",
           {MakeParam("from", P::WholeNumber, "The object's layer (from 0, the bottom).", "", true, 0, 255, {}),
            index(), MakeParam("to", P::WholeNumber, "The layer it goes to.", "", true, 0, 255, {})},
           [parts](const Args& a) { return ToLayer(parts, a); },
           [parts] { return parts.context.ReadyCheck(CanvasNeed::PixelPicture); }, Flags::Recorded);
  Register(r, "layer.object_flatten", "Flatten to pixels",
           "Turns the active object layer's objects into ordinary pixels, no longer editable (one undo step).", {},
           [parts](const Args& a) { return Flatten(parts, a); }, check, Flags::Recorded);
  // Flattening calls the picture module directly and not one of the object edits, and gets its
  // undo step as one of the whole picture.
  WholePictureStep(r, "layer.object_flatten");
  Register(r, "layer.object_reset_transforms", "Reset text transforms",
           "An object of the active object layer drawn as it is again: its own size, no flips, shear, bend, "
           "perspective or rotation (one undo step).",
           {index()}, [parts](const Args& a) { return ResetTransforms(parts, a); }, check, Flags::Recorded);
  Register(r, "layer.object_colour", "Text colour",
           "An object of the active object layer in a colour number, and in a true-colour picture in the colour "
           "given (as the Layers window's \"Left colour\" does with the left drawing colour).",
           {index(), MakeParam("colour", P::WholeNumber, "The colour number.", "", true, 0, 255, {}),
            MakeParam("rgb", P::Colour, "The colour itself, like #FF8800 (true-colour pictures).", "", false,
                      cmd::kNoMin, cmd::kNoMax, {})},
           [parts](const Args& a) { return TextColour(parts, a); }, check, Flags::Recorded);
  // `part` counts from 1 for the caller and is lowered by one in the handler. It has no default,
  // because leaving it out is what asks for all parts.
  Register(r, "layer.object_unpose", "Unpose a 3D object",
           "A live 3D object of the active object layer (model.layer) back as its model has it: one part (its "
           "pivot kept), or left out, every part.",
           {index(), MakeParam("part", P::WholeNumber, "The part's number, 1 the first (left out: every part).", "",
                               false, 1, 65536, {})},
           [parts](const Args& a) { return Unpose(parts, a); }, check, Flags::Recorded);
  // The parameters come from SetParams, whose names must match those read in WriteFields. Limits
  // that depend on the open picture or the installed pixel fonts can't be stated there and are
  // tested in Set at each call.
  Register(r, "layer.object_set", "Change an object",
           "Changes the fields given of an object of the active object layer (its place, text, font, shape, "
           "transform or colour), as one undo step; the others stay as they are.",
           SetParams(), [parts](const Args& a) { return Set(parts, a); }, check, Flags::Recorded);
}

}  // namespace qrl::appcmd
