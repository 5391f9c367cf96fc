// anim.move, anim.camera_move and anim.storyboard: the Animated move window's
// Apply and the Camera move and Storyboard sheet windows' Make, each with the window's settings as arguments (left out: as
// the window has them), making a new canvas from the picture in front.
#include <sstream>
#include <string>
#include <vector>

#include "app/module.h"
#include "app/picture_extras/animation_windows.h"
#include "app/picture_extras/picture_extras_module.h"
#include "app/session.h"
#include "appcmd/command_parts.h"
#include "appcmd/picture/picture_groups.h"
#include "commands/command_line.h"
#include "paint/animation_helpers.h"
#include "paint/motion_paths.h"

namespace qrl::appcmd {

namespace {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;

// Runs the animation windows' actions from a command line, on the same settings the windows keep.
// A handler copies the given arguments into its window's part of parts.extras.animation and then
// calls the action, which takes its settings from there. So an argument must be stored before the
// call, a left-out one means the window's present value, and a given one stays for the window and
// later commands. The Take functions do this copying by writing through a reference, and don't
// touch the setting when the argument isn't given.
void TakeWhole(const Args& args, const char* name, int32_t& into) {
  if (args.Given(name)) into = args.Int(name);
}
// Asks Given and doesn't test for zero, because 0 is a real setting: move_x = 0 stops the travel
// across, while leaving it out keeps the window's.
void TakeNumber(const Args& args, const char* name, double& into) {
  if (args.Given(name)) into = args.Number(name);
}
// A flag has three cases here: given true, given false and left out. Given tells the last two
// apart, so ease_in = false can switch off what the window has on.
void TakeOnText(const Args& args, const char* name, bool& into) {
  if (args.Given(name)) into = args.Bool(name);
}

// The keys as "frame,x,y,turn,size" joined by ";"; false for any other text.
bool ReadKeys(const std::string& text, std::vector<MoveKey>& keys) {
  // Emptied first, so an empty text gives no keys and still succeeds: that's how a command takes
  // the path away.
  keys.clear();
  std::istringstream all(text);
  std::string one;
  while (std::getline(all, one, ';')) {
    // A leading or doubled ";" gives an empty piece, which is passed over. A piece of blanks isn't
    // empty and is refused below, as no frame number can be read from it.
    if (one.empty()) continue;
    MoveKey key;
    char c1 = 0, c2 = 0, c3 = 0, c4 = 0;
    std::istringstream in(one);
    // "0,100,80,0,100" reads as frame 0, x 100, y 80, turn 0 and size 100. Blanks around the
    // numbers are skipped by >>, but each separator must be a comma: in "0 100,80,0,100" the first
    // separator read is the "1", so the key is refused. The frame is the one field with a range
    // here, 0 to 9999.
    if (!(in >> key.frame >> c1 >> key.x >> c2 >> key.y >> c3 >> key.turn >> c4 >> key.size) || c1 != ',' ||
        c2 != ',' || c3 != ',' || c4 != ',' || key.frame < 0 || key.frame > 9999)
      return false;
    in >> std::ws;
    // With trailing blanks eaten, anything left means the piece held more than five fields, as in
    // "0,1,2,3,100,5".
    if (!in.eof()) return false;
    keys.push_back(key);
  }
  // 256 keys pass and 257 don't. None or one passes too, though it takes two to make a path.
  return keys.size() <= 256;
}

Result MoveApplied(const PictureCommandParts& parts, const Args& args) {
  AnimatedMove& m = parts.extras.animation.move;
  // Read before the other settings are taken, so a malformed text is refused while those are still
  // as the window had them. Left out, the window's keys stay; given as empty, they're cleared.
  if (args.Given("keys") && !ReadKeys(args.Text("keys"), m.keys))
    return Result::Fail("keys takes \"frame,x,y,turn,size\" for each key, joined by \";\".");
  TakeWhole(args, "frames", m.frames);
  TakeNumber(args, "start_x", m.startX);
  TakeNumber(args, "start_y", m.startY);
  TakeNumber(args, "move_x", m.moveX);
  TakeNumber(args, "move_y", m.moveY);
  TakeNumber(args, "turn", m.degrees);
  TakeNumber(args, "size_from", m.sizeFrom);
  TakeNumber(args, "size_to", m.sizeTo);
  TakeNumber(args, "fade_from", m.fadeFrom);
  TakeNumber(args, "fade_to", m.fadeTo);
  TakeOnText(args, "ease_in", m.easeIn);
  TakeOnText(args, "ease_out", m.easeOut);
  TakeOnText(args, "reach_end", m.reachEnd);
  TakeOnText(args, "smooth", m.smoothPath);
  // ApplyMove answers with its reason for refusing, and an empty string means the move was made.
  if (const std::string refusal = parts.extras.ApplyMove(); !refusal.empty()) return Result::Fail(refusal);
  return Result::Ok();
}

Result CameraMoveMade(const PictureCommandParts& parts, const Args& args) {
  CameraMove& m = parts.extras.animation.camera;
  // Both the session and its document are dereferenced untested, which relies on the pixel-picture
  // check this command is registered with.
  const Document& d = *parts.context.ActiveSession()->document;
  // Needed when the settings haven't been set up from a picture yet. It has to come before the
  // arguments are taken, or the setting up could write over what the command gave.
  if (!m.setUp) SetUpCameraMove(m, d.width, d.height);
  TakeWhole(args, "frame_w", m.frameWidth);
  TakeWhole(args, "frame_h", m.frameHeight);
  TakeWhole(args, "frames", m.frames);
  TakeWhole(args, "ms", m.milliseconds);
  TakeNumber(args, "start_x", m.start.x);
  TakeNumber(args, "start_y", m.start.y);
  TakeNumber(args, "start_zoom", m.start.zoom);
  TakeNumber(args, "end_x", m.end.x);
  TakeNumber(args, "end_y", m.end.y);
  TakeNumber(args, "end_zoom", m.end.zoom);
  TakeOnText(args, "ease_in", m.easeIn);
  TakeOnText(args, "ease_out", m.easeOut);
  TakeOnText(args, "wrap", m.wrap);
  // Asked once all the arguments are in, so it judges the given values together with those kept
  // from the window. It comes before the canvas is made, as no result is read from
  // MakeCameraMoveCanvas.
  const std::string refusal = CameraMoveRefusal(m, d.IsTrueColour(), ~uint64_t(0));
  if (!refusal.empty()) return Result::Fail(refusal);
  parts.extras.MakeCameraMoveCanvas();
  return Result::Ok();
}

Result StoryboardMade(const PictureCommandParts& parts, const Args& args) {
  StoryboardSheet& b = parts.extras.animation.storyboard;
  TakeWhole(args, "across", b.across);
  TakeWhole(args, "scale", b.scale);
  TakeWhole(args, "gap", b.gap);
  TakeOnText(args, "numbers", b.frameNumbers);
  TakeOnText(args, "times", b.times);
  // The call reports just success or failure, so one general message stands for whatever stopped
  // it.
  if (!parts.extras.MakeStoryboardCanvas()) return Result::Fail("The storyboard sheet couldn't be made.");
  return Result::Ok();
}

// The Morph brush window's Make animated brush: the animated brush that
// morphs from its start brush to its end brush.
Result MorphMade(const PictureCommandParts& parts, const Args& args) {
  MorphBrush& m = parts.extras.animation.morph;
  // The brushes can't be given as arguments, so both must have been taken in the window
  // beforehand; one alone isn't enough. Testing this first leaves steps and scattered unchanged on
  // a refusal.
  if (!m.startSet || !m.endSet)
    return Result::Fail("The Morph brush window has no start and end brushes yet: take each from the brush.");
  TakeWhole(args, "steps", m.steps);
  TakeOnText(args, "scattered", m.scattered);
  parts.extras.MakeMorphBrush();
  // Success is judged by the animated brush after the call: one without cels counts as a failure.
  if (parts.extras.animation.animBrush.cels.empty()) return Result::Fail("The morph couldn't be made.");
  return Result::Ok();
}

}  // namespace

void AddAnimationHelperCommands(const PictureCommandParts& parts) {
  cmd::Registry& r = parts.context.Registry();
  // A function and not a finished answer: it asks about the picture in front each time it's
  // called, not once at registration.
  auto check = [parts] { return parts.context.ReadyCheck(CanvasNeed::PixelPicture); };
  // whole, number and flag make optional parameters with an empty fallback. A fixed default here
  // would go against "left out: as the window has it", which the handlers carry out by asking
  // Given.
  const auto whole = [](const char* name, const char* help, double min, double max) {
    return WholeParam(name, help, "", false, min, max);
  };
  const auto number = [](const char* name, const char* help, double min, double max) {
    return MakeParam(name, ParamType::Number, help, "", false, min, max, {});
  };
  const auto flag = [](const char* name, const char* help) { return FlagParam(name, help, ""); };
  // MoveApplied has no range tests of its own apart from those on the keys, so a limit widened
  // here lets the new values through to the window's settings and ApplyMove.
  Register(r, "anim.move", "Animated move",
           "Carries the brush (picked up from the picture) across frames from the one shown, moving, turning, "
           "sizing and fading it along a line or through keys, as the Animated move window's Apply (one undo "
           "step). Left out: as the window has it.",
           {whole("frames", "How many frames.", 1, 999),
            number("start_x", "The start (the brush's centre), across.", -4096, 8192),
            number("start_y", "The start, down.", -4096, 8192),
            number("move_x", "How far it travels across over all the frames.", -8192, 8192),
            number("move_y", "How far down.", -8192, 8192),
            number("turn", "Degrees turned over all the frames (clockwise).", -3600, 3600),
            number("size_from", "Its size at the start, per cent.", 1, 1000),
            number("size_to", "Its size at the end, per cent.", 1, 1000),
            number("fade_from", "How much shows at the start, per cent.", 0, 100),
            number("fade_to", "How much shows at the end, per cent.", 0, 100),
            flag("ease_in", "Start from rest, speeding up."), flag("ease_out", "Slow down, coming to rest."),
            flag("reach_end", "The last frame is at the end (off: one step short, for a loop)."),
            flag("smooth", "A smooth path through the keys."),
            MakeParam("keys", ParamType::Text,
                      "Two or more keys make the path: \"frame,x,y,turn,size\" each (frames from 0), joined by "
                      "\";\"; empty: none.",
                      "", false, cmd::kNoMin, cmd::kNoMax, {})},
           [parts](const Args& a) { return MoveApplied(parts, a); }, check, Flags::Recorded);
  // Just this command gets a whole-picture step, as it draws into the picture in front. The camera
  // move and storyboard make new canvases, and the morph makes a brush.
  WholePictureStep(r, "anim.move");
  // Each limit holds for one setting alone. How the settings fit together and suit the picture is
  // put to CameraMoveRefusal when the command runs.
  Register(r, "anim.camera_move", "Make a camera move",
           "A new animation of what a camera sees as it pans and zooms over the picture in front, from a start box "
           "to an end box (as the Camera move window's Make). Left out: as the window has it.",
           {whole("frame_w", "A frame's width in pixels.", 1, 4096),
            whole("frame_h", "A frame's height in pixels.", 1, 4096), whole("frames", "How many frames.", 1, 999),
            whole("ms", "Each frame's time in milliseconds.", 1, 10000),
            number("start_x", "The start box's centre, across, in picture pixels.", -65536, 65536),
            number("start_y", "The start box's centre, down.", -65536, 65536),
            number("start_zoom", "The start's zoom (2 doubles the picture's pixels).", 0.01, 64),
            number("end_x", "The end box's centre, across.", -65536, 65536),
            number("end_y", "The end box's centre, down.", -65536, 65536),
            number("end_zoom", "The end's zoom.", 0.01, 64), flag("ease_in", "Start from rest, speeding up."),
            flag("ease_out", "Slow down, coming to rest."),
            flag("wrap", "The picture repeats beyond its edges.")},
           [parts](const Args& a) { return CameraMoveMade(parts, a); }, check, Flags::Recorded);
  // across and scale start at 1, so a row has at least one frame and a frame is never scaled to
  // nothing; gap may be 0, which sets the frames edge to edge.
  Register(r, "anim.storyboard", "Make a storyboard sheet",
           "Every frame of the picture in front on one new image, numbered beneath: the background in the right "
           "colour, the labels in the left (as the Storyboard sheet window's Make). Left out: as the window has it.",
           {whole("across", "Frames in each row.", 1, 999), whole("scale", "Each frame enlarged this many times.", 1, 8),
            whole("gap", "Pixels between frames.", 0, 32), flag("numbers", "Frame numbers beneath."),
            flag("times", "Frame times beneath.")},
           [parts](const Args& a) { return StoryboardMade(parts, a); }, check, Flags::Recorded);
  // Registered with an empty ready check, since MorphMade works from the stored brushes and never
  // looks at the active session: it can run without a picture in front.
  Register(r, "anim.morph", "Make a morph brush",
           "An animated brush that morphs from the Morph brush window's start brush to its end brush, a step with "
           "each stamp (as the window's Make animated brush). Left out: as the window has it.",
           {whole("steps", "How many steps the morph takes.", 2, 64),
            flag("scattered", "The pixels change in a stable random scatter (else in an even order).")},
           [parts](const Args& a) { return MorphMade(parts, a); }, {}, Flags::Recorded);
}

}  // namespace qrl::appcmd
