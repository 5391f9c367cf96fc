/*
 * Turns the settings of the animated move, the camera move and the storyboard sheet into the
 * command lines that stand for them. Each function gathers its settings as pairs of name and text,
 * and cmd::FormatLine joins them to the command's name. Numbers and switches go through two shared
 * helpers, so the three lines write them alike. Nothing here runs a command or changes the
 * settings it's given.
 */
#include "app/picture_extras/animation_lines.h"

#include <cstdio>
#include <string>

#include "commands/command_line.h"

namespace qrl {

namespace {

// Ten significant digits without trailing zeros: 2.0 gives "2" and a third gives "0.3333333333".
// Text of this form is well within the 32 bytes.
std::string CameraNumberText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

const char* OnText(bool on) { return on ? "true" : "false"; }

}  // namespace

// The path's keys go into a single value: commas inside a key, semicolons between keys. Two keys
// could read "0,1.5,2,0,1;5,8,2,90,1". With no keys the value is empty.
std::string MoveLine(const AnimatedMove& m) {
  std::string keys;
  for (const MoveKey& k : m.keys) {
    // Added before each key but the first, so the list has no semicolon at its end.
    if (!keys.empty()) keys += ";";
    keys += std::to_string(k.frame) + "," + CameraNumberText(k.x) + "," + CameraNumberText(k.y) + "," +
            CameraNumberText(k.turn) + "," + CameraNumberText(k.size);
  }
  return cmd::FormatLine("anim.move", {{"frames", std::to_string(m.frames)},
                                       {"start_x", CameraNumberText(m.startX)},
                                       {"start_y", CameraNumberText(m.startY)},
                                       {"move_x", CameraNumberText(m.moveX)},
                                       {"move_y", CameraNumberText(m.moveY)},
                                       {"turn", CameraNumberText(m.degrees)},
                                       {"size_from", CameraNumberText(m.sizeFrom)},
                                       {"size_to", CameraNumberText(m.sizeTo)},
                                       {"fade_from", CameraNumberText(m.fadeFrom)},
                                       {"fade_to", CameraNumberText(m.fadeTo)},
                                       {"ease_in", OnText(m.easeIn)},
                                       {"ease_out", OnText(m.easeOut)},
                                       {"reach_end", OnText(m.reachEnd)},
                                       {"smooth", OnText(m.smoothPath)},
                                       {"keys", keys}});
}

// The start and end positions are flattened into separate x, y and zoom values, as a line holds
// only names with text.
std::string CameraMoveLine(const CameraMove& m) {
  return cmd::FormatLine("anim.camera_move",
                         {{"frame_w", std::to_string(m.frameWidth)}, {"frame_h", std::to_string(m.frameHeight)},
                          {"frames", std::to_string(m.frames)}, {"ms", std::to_string(m.milliseconds)},
                          {"start_x", CameraNumberText(m.start.x)}, {"start_y", CameraNumberText(m.start.y)},
                          {"start_zoom", CameraNumberText(m.start.zoom)}, {"end_x", CameraNumberText(m.end.x)},
                          {"end_y", CameraNumberText(m.end.y)}, {"end_zoom", CameraNumberText(m.end.zoom)},
                          {"ease_in", OnText(m.easeIn)}, {"ease_out", OnText(m.easeOut)}, {"wrap", OnText(m.wrap)}});
}

// The sheet's background and label colours aren't written; MakeStoryboardCanvas takes them from
// the tools when the sheet is made.
std::string StoryboardLine(const StoryboardSheet& b) {
  return cmd::FormatLine("anim.storyboard", {{"across", std::to_string(b.across)},
                                             {"scale", std::to_string(b.scale)},
                                             {"gap", std::to_string(b.gap)},
                                             {"numbers", OnText(b.frameNumbers)},
                                             {"times", OnText(b.times)}});
}

}  // namespace qrl
