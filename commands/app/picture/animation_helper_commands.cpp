// anim.camera_move and anim.storyboard: the Camera move and Storyboard sheet
// windows' Make, each with the window's settings as arguments (left out: as
// the window has them), making a new canvas from the picture in front.
#include <cstdio>
#include <string>

#include "app/module.h"
#include "app/picture_extras/picture_extras_module.h"
#include "commands/app/command_parts.h"
#include "commands/app/picture/picture_groups.h"
#include "commands/command_line.h"
#include "paint/animation_helpers.h"

namespace qrl::appcmd {

namespace {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;

// Turns arguments into the settings of the Camera move and Storyboard sheet windows, then has the
// picture extras module make the new canvas from them. The settings live in the module and are
// changed in place, so values given here stay for the next command that leaves them out.
// CameraMoveLine and StoryboardLine go the other way, writing settings as a command line with the
// same argument names. A name therefore has to agree in three places: its registration, the
// handler that takes it and the line that writes it.
void TakeWhole(const Args& args, const char* name, int32_t& into) {
  // Without the Given test a left-out argument would write over the window's value, and a 0 given
  // on purpose couldn't be told from nothing given.
  if (args.Given(name)) into = args.Int(name);
}
void TakeNumber(const Args& args, const char* name, double& into) {
  if (args.Given(name)) into = args.Number(name);
}
void TakeOnText(const Args& args, const char* name, bool& into) {
  if (args.Given(name)) into = args.Bool(name);
}

// Keeps up to ten significant digits and drops trailing zeros: 2.0 becomes "2" and 0.125 stays
// "0.125", where std::to_string would give "2.000000". A long result such as -1.234567891e-308 is
// 17 characters, well inside the buffer.
std::string CameraNumberText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

const char* OnText(bool on) { return on ? "true" : "false"; }

// With frames 24 and end_zoom 2 given, those two settings change and the other eleven keep the
// window's values. The session and its document are used with no null test, so this counts on the
// ready check registered with the command.
Result CameraMoveMade(const PictureCommandParts& parts, const Args& args) {
  CameraMove& m = parts.extras.animation.camera;
  const Document& d = *parts.context.ActiveSession()->document;
  // Comes before the arguments are taken, so given values land on top of the set-up for this
  // picture's size; the other way round, the set-up could write over them.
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
  // The registered ranges hold for one argument at a time; this takes the settings together, with
  // those that came from the window, and the picture's colour kind. An empty text means no
  // refusal.
  const std::string refusal = CameraMoveRefusal(m, d.IsTrueColour(), ~uint64_t(0));
  if (!refusal.empty()) return Result::Fail(refusal);
  parts.extras.MakeCameraMoveCanvas();
  return Result::Ok();
}

// MakeStoryboardCanvas is handed no settings, so they have to be in b before it is called. It
// answers just yes or no, hence the one general sentence on failure.
Result StoryboardMade(const PictureCommandParts& parts, const Args& args) {
  StoryboardSheet& b = parts.extras.animation.storyboard;
  TakeWhole(args, "across", b.across);
  TakeWhole(args, "scale", b.scale);
  TakeWhole(args, "gap", b.gap);
  TakeOnText(args, "numbers", b.frameNumbers);
  TakeOnText(args, "times", b.times);
  if (!parts.extras.MakeStoryboardCanvas()) return Result::Fail("The storyboard sheet couldn't be made.");
  return Result::Ok();
}

}  // namespace

// Writes out all thirteen settings, not just changed ones, so running the line again doesn't
// depend on what the window holds by then.
std::string CameraMoveLine(const CameraMove& m) {
  return cmd::FormatLine("anim.camera_move",
                         {{"frame_w", std::to_string(m.frameWidth)}, {"frame_h", std::to_string(m.frameHeight)},
                          {"frames", std::to_string(m.frames)}, {"ms", std::to_string(m.milliseconds)},
                          {"start_x", CameraNumberText(m.start.x)}, {"start_y", CameraNumberText(m.start.y)},
                          {"start_zoom", CameraNumberText(m.start.zoom)}, {"end_x", CameraNumberText(m.end.x)},
                          {"end_y", CameraNumberText(m.end.y)}, {"end_zoom", CameraNumberText(m.end.zoom)},
                          {"ease_in", OnText(m.easeIn)}, {"ease_out", OnText(m.easeOut)}, {"wrap", OnText(m.wrap)}});
}

std::string StoryboardLine(const StoryboardSheet& b) {
  return cmd::FormatLine("anim.storyboard", {{"across", std::to_string(b.across)},
                                             {"scale", std::to_string(b.scale)},
                                             {"gap", std::to_string(b.gap)},
                                             {"numbers", OnText(b.frameNumbers)},
                                             {"times", OnText(b.times)}});
}

void AddAnimationHelperCommands(const PictureCommandParts& parts) {
  cmd::Registry& r = parts.context.Registry();
  // Holds parts by copy, as the handlers below do: they run later, when this function's parameter
  // may be gone. The copy's extras still refers to the module itself, which has to outlive the
  // registered commands.
  auto check = [parts] { return parts.context.PixelPictureReadyCheck(); };
  const auto whole = [](const char* name, const char* help, double min, double max) {
    return WholeParam(name, help, "", false, min, max);
  };
  // An empty fallback and false for required: a left-out number brings no value of its own, so the
  // window's stands.
  const auto number = [](const char* name, const char* help, double min, double max) {
    return MakeParam(name, ParamType::Number, help, "", false, min, max, {});
  };
  const auto flag = [](const char* name, const char* help) { return FlagParam(name, help, ""); };
  // The zoom ranges start at 0.01, which leaves out a zoom of 0, while a box's centre may be
  // negative or lie beyond the picture's edges.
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
  Register(r, "anim.storyboard", "Make a storyboard sheet",
           "Every frame of the picture in front on one new image, numbered beneath: the background in the right "
           "colour, the labels in the left (as the Storyboard sheet window's Make). Left out: as the window has it.",
           {whole("across", "Frames in each row.", 1, 999), whole("scale", "Each frame enlarged this many times.", 1, 8),
            whole("gap", "Pixels between frames.", 0, 32), flag("numbers", "Frame numbers beneath."),
            flag("times", "Frame times beneath.")},
           [parts](const Args& a) { return StoryboardMade(parts, a); }, check, Flags::Recorded);
}

}  // namespace qrl::appcmd
