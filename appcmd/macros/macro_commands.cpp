// The macro, information and paint-stroke commands: recording what the user
// does with commands (and mouse strokes, as paint.stroke lines), saving it as
// a macro file or a Luau script, playing a macro file back, listing the
// commands, and painting a recorded stroke again.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/brush_actions.h"
#include "app/file_type.h"
#include "app/macro_state.h"
#include "app/module.h"
#include "app/picture_extras/animation_windows.h"
#include "app/picture_extras/picture_extras_module.h"
#include "app/session.h"
#include "app/strokes/strokes_module.h"
#include "app/window_hooks.h"
#include "base/extension.h"
#include "base/utf8.h"
#include "appcmd/command_parts.h"
#include "appcmd/macros/macro_groups.h"
#include "commands/command_line.h"
#include "paint/tool_table.h"
#include "platform/safe_file.h"

namespace qrl::appcmd {

namespace {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;

// How far from the picture's corner a stroke's point may lie: beyond where
// any pointer can reach on a zoomed-out canvas, near enough that a stroke
// across it (painting clips to the picture) is a few million steps at most.
constexpr int64_t kFarthestPoint = 1 << 20;

// The tools a recorded stroke may name, in tool-number order.
std::vector<std::string> StrokeToolNames() {
  // The tool parameter of paint.stroke takes its choices from this list, so a tool missing here
  // can't be named in a stroke. The names come from ToolInfo instead of being spelled out again.
  static constexpr Tool kTools[] = {Tool::Freehand,      Tool::DottedFreehand,  Tool::Airbrush,     Tool::Line,
                                    Tool::Rectangle,     Tool::FilledRectangle, Tool::Circle,       Tool::FilledCircle,
                                    Tool::Ellipse,       Tool::FilledEllipse,   Tool::Fill,         Tool::PickUpBrush,
                                    Tool::SelectRectangle, Tool::SelectLasso};
  std::vector<std::string> names;
  for (Tool t : kTools) names.emplace_back(ToolInfo(t).name);
  return names;
}

// ---- macro.record, macro.stop ---------------------------------------------

Result RecordMacro(cmd::Registry& registry) {
  // Recording starts from an empty list: running macro.record while a macro is already being
  // recorded drops the lines taken so far and starts over.
  registry.recorded.clear();
  registry.recording = true;
  return Result::Ok("Recording a macro: what you do with commands is written down. Edit > Stop recording when done.");
}

// A file's name without its folder, as a message shows it.
std::string MacroFileName(const std::filesystem::path& path) {
  return cmd::EchoValue(SanitiseUtf8(PathToUtf8(path.filename())));
}

// Ends the recording first and sorts out the file afterwards: the lines are taken out of the
// registry, the path comes from the argument or a Save dialog, and MacroFileText turns the lines
// into the file's text. Recording has therefore stopped whatever happens to the file, and a
// cancelled dialog drops the lines and still counts as success.
Result StopRecording(const MacroCommandParts& parts, const Args& args) {
  cmd::Registry& registry = parts.context.Registry();
  if (!registry.recording) return Result::Fail("No macro is being recorded.");
  registry.recording = false;
  // The move leaves the registry's list in an unspecified state, so the clear that follows is what
  // makes it surely empty for the next recording.
  const std::vector<std::string> lines = std::move(registry.recorded);
  registry.recorded.clear();
  if (lines.empty()) return Result::Ok("Stopped recording: nothing was recorded.");

  std::filesystem::path path;
  // A path in the line skips the dialog, so scripts can stop and save without a window.
  if (!args.Text("path").empty()) {
    path = PathFromUtf8(args.Text("path"));
  } else {
    // Goes in as the dialog's suggested name and comes back as the user's choice.
    std::string chosen = "macro.qrlmacro";
    const std::vector<FileType> types = {{"Quorel macro (*.qrlmacro)", "*.qrlmacro"},
                                         {"Luau script (*.luau)", "*.luau"}};
    const WindowHooks& hooks = parts.context.Hooks();
    // Without a dialog hook there is nobody to ask, which ends the same way as a cancelled dialog.
    if (!hooks.saveFileDialog || !hooks.saveFileDialog("Save the macro", types, "qrlmacro", chosen) || chosen.empty())
      return Result::Ok("Stopped recording (not saved).");
    path = PathFromUtf8(chosen);
  }
  std::string error;
  // The path is passed along with the lines because the text depends on the kind of file: a
  // .qrlmacro file holds the macro, a .luau file a script doing the same.
  if (!WriteFileSafely(path, MacroFileText(registry, path, lines), error))
    return Result::Fail("The macro couldn't be saved.");
  // Set after a successful write, so the Play dialog starts from the macro just saved.
  parts.macros.lastPath = path;
  return Result::Ok("Saved a macro of " + std::to_string(lines.size()) +
                    (lines.size() == 1 ? " command" : " commands") + " to " + MacroFileName(path) + ".");
}

// ---- macro.play -------------------------------------------------------------

// Where a macro file is, to tell one playing from another.
std::filesystem::path MacroFileKey(const std::filesystem::path& path) {
  // Two spellings of one file must give equal keys, or PlayMacro's check for a macro playing
  // itself would miss them: "a/../m.qrlmacro" and "m.qrlmacro" both end as the full path of
  // m.qrlmacro.
  std::error_code ec;
  std::filesystem::path key = std::filesystem::weakly_canonical(path, ec);
  // Each fallback does less than the one before: an absolute path without links resolved, then the
  // path merely tidied as text. The error_code forms keep a file system error from throwing out of
  // the command.
  if (ec) key = std::filesystem::absolute(path, ec).lexically_normal();
  if (ec) key = path.lexically_normal();
  return key;
}

// Empty when the text is UTF-8 without NUL bytes; else why it isn't played.
std::string WhyNotMacroText(std::string_view text) {
  size_t line = 1;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\n') ++line;
    // Needs its own test because a NUL byte is valid UTF-8 and would pass the length check below.
    if (c == '\0')
      return "Line " + std::to_string(line) + " of the macro holds a NUL byte: it isn't text, so nothing was played.";
    const size_t length = ValidUtf8Length(text, i);
    if (length == 0)
      return "Line " + std::to_string(line) + " of the macro isn't UTF-8 text, so nothing was played.";
    // Steps over a whole character, so the bytes inside a longer one aren't taken for the start of
    // another.
    i += length;
  }
  return {};
}

// Takes a macro off the list of those playing on every way out.
class MacroPlayingScope {
 public:
  MacroPlayingScope(std::vector<std::filesystem::path>& playing, std::filesystem::path key) : playing_(playing) {
    playing_.push_back(std::move(key));
  }
  // Removes the last entry, which is this scope's own because macros nest: one started by another
  // finishes first. The list must outlive the scope, which holds a reference to it.
  ~MacroPlayingScope() { playing_.pop_back(); }
  MacroPlayingScope(const MacroPlayingScope&) = delete;
  MacroPlayingScope& operator=(const MacroPlayingScope&) = delete;

 private:
  std::vector<std::filesystem::path>& playing_;
};

// Checks the whole file before running its first command, so a file that is too big or isn't text
// changes nothing. A macro may hold macro.play lines, which come back here while the outer macro
// is still on the playing list.
Result PlayMacro(const MacroCommandParts& parts, const Args& args) {
  std::filesystem::path path;
  if (!args.Text("path").empty()) {
    path = PathFromUtf8(args.Text("path"));
  } else {
    std::string chosen = PathToUtf8(parts.macros.lastPath);
    const std::vector<FileType> types = {{"Quorel macro (*.qrlmacro)", "*.qrlmacro"}, {"All files", "*.*"}};
    const WindowHooks& hooks = parts.context.Hooks();
    if (!hooks.openFileDialog || !hooks.openFileDialog("Play a macro", types, chosen) || chosen.empty())
      return Result::Ok();
    path = PathFromUtf8(chosen);
  }

  // Compared with every macro under way, not just the innermost, so a loop through others is
  // caught too: A plays B, B plays A, and the second A is refused. Playing one macro twice in a
  // row is allowed, since it leaves the list in between.
  std::filesystem::path key = MacroFileKey(path);
  for (const std::filesystem::path& playing : parts.macros.playing)
    if (playing == key)
      return Result::Fail("The macro " + MacroFileName(path) + " plays itself, so it was stopped there.");

  std::vector<uint8_t> bytes;
  std::string error;
  // Asking for one byte over the limit lets the next check tell a file of exactly kMaxFileBytes,
  // which is played, from a bigger one.
  if (!ReadFileBytes(path, bytes, error, MacroState::kMaxFileBytes + 1))
    return Result::Fail("The macro couldn't be read.");
  if (bytes.size() > MacroState::kMaxFileBytes)
    return Result::Fail("The macro is bigger than " + std::to_string(MacroState::kMaxFileBytes >> 20) +
                        " MB, too big to be one, so nothing was played.");
  const std::string text(bytes.begin(), bytes.end());
  bytes = {};
  if (std::string reason = WhyNotMacroText(text); !reason.empty()) return Result::Fail(reason);

  // Remembered before the run, so a macro that fails partway is still the one the Play dialog
  // suggests next.
  parts.macros.lastPath = path;
  // Must stay alive until RunText returns; the key was compared above before being added,
  // otherwise the macro would find itself on the list.
  MacroPlayingScope scope(parts.macros.playing, std::move(key));
  return parts.context.Registry().RunText(text);
}

// ---- info.commands ------------------------------------------------------------

Result ListCommands(const cmd::Registry& registry) {
  std::string list;
  for (const cmd::Command& command : registry.commands) {
    if (!list.empty()) list += "; ";
    list += command.name + " (" + command.title + ")";
  }
  return Result::Ok(std::move(list));
}

// ---- paint.stroke ---------------------------------------------------------------

// One "x,y" piece: two whole numbers with a comma between; what follows the
// second number is not read.
bool ReadStrokePoint(std::string_view piece, int64_t& x, int64_t& y) {
  // Shared by both calls of number, which moves it past what it has read: for "-12,7" the first
  // call stops at the comma with x = -12, and the second starts after it and gives y = 7.
  size_t i = 0;
  auto number = [&](int64_t& out) {
    bool negative = false;
    if (i < piece.size() && (piece[i] == '+' || piece[i] == '-')) negative = piece[i++] == '-';
    const size_t first = i;
    int64_t v = 0;
    // Capping at 2^40 on each digit keeps v * 10 far from overflowing however many digits there
    // are. A capped number is still well beyond kFarthestPoint, so ReadStrokePoints refuses it
    // instead of seeing a wrapped value.
    for (; i < piece.size() && piece[i] >= '0' && piece[i] <= '9'; ++i)
      v = std::min<int64_t>(v * 10 + (piece[i] - '0'), int64_t(1) << 40);
    out = negative ? -v : v;
    // At least one digit is needed: a lone sign or an empty half, as in "5,", fails.
    return i > first;
  };
  if (!number(x)) return false;
  if (i >= piece.size() || piece[i] != ',') return false;
  ++i;
  return number(y);
}

// Plain comparisons don't depend on the locale and accept bytes above 127, which isspace can't
// take as negative chars.
bool IsStrokeBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The points of the points text, or a sentence saying what is wrong with it.
bool ReadStrokePoints(std::string_view text, std::vector<Point>& points, std::string& error) {
  // Pieces are split at blanks before they are read, so "10,20 11,21" gives two points, while "10,
  // 20" fails on its first piece, "10,". After a failure `points` may hold the points read before
  // the bad one.
  points.clear();
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsStrokeBlank(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && !IsStrokeBlank(text[i])) ++i;
    // Reached with an empty piece when the text ends in blanks, which is no error.
    if (i == start) break;
    const std::string_view piece = text.substr(start, i - start);
    int64_t x = 0, y = 0;
    if (!ReadStrokePoint(piece, x, y)) {
      error = "points should be like \"10,20 11,21\" (\"" + cmd::EchoValue(piece) + "\" isn't).";
      return false;
    }
    // Tested on the 64-bit values, which makes the narrowing to int32_t below lossless. The limit
    // itself, 1048576, is still accepted.
    if (x < -kFarthestPoint || x > kFarthestPoint || y < -kFarthestPoint || y > kFarthestPoint) {
      error = "points should lie within " + std::to_string(kFarthestPoint) + " pixels of the picture (\"" +
              cmd::EchoValue(piece) + "\" doesn't).";
      return false;
    }
    // Tested before adding, so a stroke of exactly kMacroPointLimit points passes.
    if (points.size() >= PaintTools::kMacroPointLimit) {
      error = "points holds more than " + std::to_string(PaintTools::kMacroPointLimit) +
              " points, more than a stroke records.";
      return false;
    }
    points.push_back({int32_t(x), int32_t(y)});
  }
  // PaintStroke takes the first point without checking, so text of nothing but blanks has to fail
  // here.
  if (points.empty()) {
    error = "points is empty.";
    return false;
  }
  return true;
}

// The tool settings paint.stroke changes for its stroke, put back however the
// command ends: the tool, both colour numbers, the pixel-perfect option, the
// brush (when the command gave one), the modifier keys as the canvas saw them
// and a curve waiting for its bend.
class StrokeSettingsKept {
 public:
  // Copies the settings as they stand, so it must be made before the command changes the first of
  // them.
  StrokeSettingsKept(PaintTools& tools, AnimBrush& anim)
      : tools_(tools),
        anim_(anim),
        tool_(tools.tool),
        left_(tools.leftColour),
        right_(tools.rightColour),
        perfect_(tools.paint.pixelPerfect),
        brush_(tools.paint.brush),
        shape_(tools.paint.brushShape),
        size_(tools.paint.brushSize),
        brushVersion_(tools.brushVersion),
        shift_(tools.shiftHeld),
        alt_(tools.altHeld),
        doubleClick_(tools.doubleClick),
        curve_(tools.curve) {}
  ~StrokeSettingsKept() {
    PaintTools& tools = tools_;
    tools.replayingStroke = false;
    tools.tool = tool_;
    tools.leftColour = left_;
    tools.rightColour = right_;
    tools.paint.pixelPerfect = perfect_;
    // The brush is left alone unless the command replaced it, since setting it again could change
    // brushVersion. Shape and size are plain fields, so they are put back separately from the
    // brush itself.
    if (brushGiven_) {
      tools.paint.brushShape = shape_;
      tools.paint.brushSize = size_;
      SetCurrentBrush(tools, brush_);
      // The animated brush in force before goes on being in force.
      if (anim_.generation == brushVersion_) anim_.generation = tools.brushVersion;
    }
    tools.shiftHeld = shift_;
    tools.altHeld = alt_;
    tools.doubleClick = doubleClick_;
    tools.curve = curve_;
  }
  StrokeSettingsKept(const StrokeSettingsKept&) = delete;
  StrokeSettingsKept& operator=(const StrokeSettingsKept&) = delete;

  // Call before changing the brush, its shape or its size; without it the destructor leaves all
  // three as the command set them.
  void BrushGiven() { brushGiven_ = true; }

 private:
  PaintTools& tools_;
  AnimBrush& anim_;
  Tool tool_;
  int32_t left_, right_;
  bool perfect_;
  Brush brush_;
  int32_t shape_, size_, brushVersion_;
  bool shift_, alt_, doubleClick_;
  PaintTools::PendingCurve curve_;
  bool brushGiven_ = false;
};

// Replays the stroke through the same begin, update and end calls on StrokeModule, under settings
// borrowed for its length. The points are read before any setting is touched, and the early return
// after that point relies on `kept` to undo what was changed.
Result PaintStroke(const MacroCommandParts& parts, const Args& args) {
  std::vector<Point> points;
  std::string error;
  if (!ReadStrokePoints(args.Text("points"), points, error)) return Result::Fail(error);
  const bool right = args.Text("button") == "right";

  StrokeModule& strokes = parts.strokes;
  PaintTools& tools = strokes.tools;
  StrokeSettingsKept kept(tools, parts.extras.animation.animBrush);
  const std::optional<Tool> named = ToolByName(args.Text("tool"));
  if (args.Given("perfect")) tools.paint.pixelPerfect = args.Bool("perfect");
  tools.tool = named.value_or(tools.tool);

  const Session* session = parts.context.ActiveView()->session;
  const Document* doc = session ? session->document.get() : nullptr;
  // A colour number means something just for a picture with a palette, so it is ignored in a
  // true-colour one. The parameter's range keeps it at 0 or more; the upper end depends on the
  // palette: with 16 colours, 15 passes and 16 is refused.
  if (args.Given("colour") && doc && !doc->IsTrueColour()) {
    const int32_t colour = args.Int("colour");
    if (colour >= doc->PaletteSize())
      return Result::Fail("The palette has " + std::to_string(doc->PaletteSize()) + " colours.");
    (right ? tools.rightColour : tools.leftColour) = colour;
  }
  // Either one alone is enough to switch to a built-in brush; the one left out keeps the value in
  // the tool settings.
  if (args.Given("size") || args.Given("shape")) {
    kept.BrushGiven();
    PaintSettings& paint = tools.paint;
    if (args.Given("shape")) paint.brushShape = args.Text("shape") == "square" ? 0 : 1;
    if (args.Given("size")) paint.brushSize = std::clamp(args.Int("size"), 1, 32);
    SetCurrentBrush(tools, Brush::BuiltIn(paint.brushShape, paint.brushSize));
  }

  // The command's stroke is its own: no modifier keys, no curve waiting.
  tools.replayingStroke = true;
  tools.shiftHeld = tools.altHeld = tools.doubleClick = false;
  tools.curve = {};
  strokes.BeginStroke(parts.context.ActiveView(), points.front().x, points.front().y, right);
  // The first point went to BeginStroke, so this starts at the second. A stroke that didn't start,
  // or that ended along the way, takes no more points and skips the end and the recording below.
  for (size_t i = 1; i < points.size() && tools.strokeActive; ++i) strokes.UpdateStroke(points[i].x, points[i].y);
  if (tools.strokeActive) {
    strokes.EndStroke();
    strokes.RecordStroke();
  }
  return Result::Ok();
}

}  // namespace

// Each handler keeps its own copy of `parts`, but the registry and the context are captured by
// reference and must outlive the commands.
void AddMacroCommands(const MacroCommandParts& parts) {
  cmd::Registry& r = parts.context.Registry();
  using P = ParamType;
  Register(r, "macro.record", "Record a macro",
           "Starts writing down every command run (from the menus, keys, the command palette...) until macro.stop.", {},
           [&r](const Args&) { return RecordMacro(r); }, {}, Flags::Neither);
  Register(r, "macro.stop", "Stop recording",
           "Stops recording, and saves the macro to `path` if given (else asks where).",
           {MakeParam("path", P::FilePath, "Where to save it: a .qrlmacro file, or a .luau script doing the same.", "",
                      false, cmd::kNoMin, cmd::kNoMax, {})},
           [parts](const Args& a) { return StopRecording(parts, a); }, {}, Flags::Neither);
  Register(r, "macro.play", "Play a macro",
           "Runs the commands in a macro file, in order, stopping at the first that fails.",
           {MakeParam("path", P::FilePath, "The macro (.qrlmacro). Left out: asks.", "", false, cmd::kNoMin,
                      cmd::kNoMax, {})},
           [parts](const Args& a) { return PlayMacro(parts, a); }, {}, Flags::Neither);
  Register(r, "info.commands", "List the commands",
           "Every command's id and title (the command palette shows them with their settings).", {},
           [&r](const Args&) { return ListCommands(r); }, {}, Flags::ChangesNothing);
  // The ready check given near the end decides whether a stroke can be painted at all. The tool
  // and the points are required; what is left out of the rest falls back to the left button or the
  // current settings.
  Register(r, "paint.stroke", "Paint a stroke",
           "Does what dragging the mouse through these points with a tool does (a recorded stroke).",
           {MakeParam("tool", P::Choice,
                      "The tool, as the mouse would use it (its current settings: paint mode, brush...).", "", true,
                      cmd::kNoMin, cmd::kNoMax, StrokeToolNames()),
            MakeParam("button", P::Choice, "The mouse button (left paints with the left colour).", "left", false,
                      cmd::kNoMin, cmd::kNoMax, {"left", "right"}),
            MakeParam("points", P::Text, "The points: \"x,y x,y ...\" (the first is where the button went down).", "",
                      true, cmd::kNoMin, cmd::kNoMax, {}),
            MakeParam("colour", P::WholeNumber,
                      "The colour number to paint with (left out: the button's colour as it is).", "", false, 0, 255,
                      {}),
            MakeParam("size", P::WholeNumber, "A built-in brush's size (left out: the brush as it is).", "", false, 1,
                      64, {}),
            MakeParam("shape", P::Choice, "A built-in brush's shape (left out: the brush as it is).", "", false,
                      cmd::kNoMin, cmd::kNoMax, {"round", "square"}),
            MakeParam("perfect", P::TrueOrFalse,
                      "Freehand with the 1-pixel brush: take out the doubled corners (pixel-perfect; left out: as the "
                      "Tools panel has it).",
                      "", false, cmd::kNoMin, cmd::kNoMax, {})},
           [parts](const Args& a) { return PaintStroke(parts, a); },
           [&context = parts.context] { return context.ReadyCheck(CanvasNeed::Stroke); },
           Flags::Recorded);
}

}  // namespace qrl::appcmd
