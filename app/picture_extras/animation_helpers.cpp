// The animation helpers on the active canvas: the animated move, the animated
// brush and painting along a path with it, the camera move, the storyboard
// sheet and the morph brush.
#include <algorithm>
#include <climits>
#include <cmath>

#include "app/module.h"
#include "app/paint_tools.h"
#include "app/session.h"
#include "app/picture_extras/picture_extras_module.h"
#include "app/strokes/strokes_module.h"
#include "app/content_kind.h"
#include "app/layer_steps.h"
#include "paint/animation_helpers.h"
#include "app/picture_extras/animation_windows.h"
#include "platform/memory_room.h"

namespace qrl {
namespace {

bool IsPictureSession(const Session* s) { return WithPart(s, ContentPart::Pixels) && s->document; }

// The view the session is painted through: the active one when it shows the
// session, else its first.
View* ViewOf(const ModuleContext& context, Session& session) {
  // The active view comes first because one session can have several views, and the stroke belongs
  // in the one the user is working in.
  if (context.ActiveView() && context.ActiveView()->session == &session) return context.ActiveView();
  for (const auto& v : context.Views())
    if (v->session == &session) return v.get();
  // Null when no view shows the session, so a caller has to test the result before painting
  // through it.
  return nullptr;
}

}  // namespace

// Returns an empty string when the move is done and otherwise the sentence saying why not. The
// checks all come before the document is touched, so those refusals leave it as it was.
std::string PictureExtrasModule::ApplyMove() {
  Session* s = PictureToEdit(context_.ActiveSession(), tools_);
  if (!s) return "There's no picture to move the brush on.";
  const Brush& brush = tools_.paint.brush;
  Document& d = *s->document;
  const Layer* layer = d.ActiveLayer();
  if (!layer || layer->locked) return "The active layer is locked.";
  if (!brush.ownColours) return "An animated move carries a brush picked up from the picture: pick one up first.";
  // Its undo step is the registry's (anim.move changes the whole picture).
  const std::vector<MoveStep> path = MotionPathPoints(animation.move);
  // The length is compared as size_t before it's narrowed to int32_t, so a huge path can't wrap
  // round to a small number and pass FramesFit.
  if (path.size() > size_t(Document::kMaxFrames) || !FramesFit(d.currentFrame, int32_t(path.size()))) {
    const std::string refusal =
        FramesPastLimitMessage(d.currentFrame, int32_t(std::min<size_t>(path.size(), INT32_MAX)));
    context_.SetStatus(refusal);
    return refusal;
  }
  // The edit counter and the status line come after this, so they change only when the brush was
  // really carried across.
  if (!CarryBrushAcrossFrames(d, path, brush)) return "The brush couldn't be carried across the frames.";
  ++s->editCounter;
  context_.SetStatus("Moved the brush across " + std::to_string(path.size()) + " frames. Undo puts it all back.");
  return {};
}

// Moves the brush on to the next cel. A generation that differs from brushVersion means something
// else replaced the brush since the cels were put in force, so the cels are dropped and the new
// brush stays.
void PictureExtrasModule::AdvanceAnimBrush() {
  AnimBrush& a = animation.animBrush;
  if (a.cels.empty()) return;
  if (a.generation != tools_.brushVersion) {
    a.cels.clear();
    return;
  }
  // Set before the size test, so a brush of a single cel also counts as having stamped although it
  // has no next cel.
  a.stampedThisStroke = true;
  if (a.cels.size() < 2) return;
  a.index = (a.index + 1) % a.cels.size();
  // Assigning a cel overwrites the whole brush, so the handle in use is kept aside and put back.
  const BrushHandle handle = tools_.paint.brush.handle;
  tools_.paint.brush = a.cels[a.index];
  tools_.paint.brush.handle = handle;
  // Both numbers move together: the tools see a changed brush, yet the cels still count as in
  // force. Without the assignment the next call would take this change for someone else's and
  // clear the cels.
  a.generation = ++tools_.brushVersion;
}

// Works out the spans of stamp i without painting them or moving the index, which stays with the
// caller. The cel is counted on from the current one: with 3 cels and index 1, stamps 0, 1 and 2
// use cels 1, 2 and 0.
void PictureExtrasModule::AnimStampAt(Session& session, int32_t button, size_t i, const PathPoint& at,
                                      BrushHandle handle, std::vector<ColourSpan>& out) {
  const AnimBrush& a = animation.animBrush;
  if (a.cels.empty() || !session.document) return;
  Brush cel = a.cels[(i + a.index) % a.cels.size()];
  cel.handle = handle;
  const PaintSettings settings = tools_.Settings();
  const int32_t colour = ToolColourIndex(settings, *session.document, button == 1);
  // The clamp keeps the rounded point inside int32_t, whose limit is about 2.1e9. The brush's own
  // colours are used only when both the cel has them and the settings ask for them.
  cel.Stamp(int32_t(std::lround(std::clamp(at.x, -1e9, 1e9))), int32_t(std::lround(std::clamp(at.y, -1e9, 1e9))), colour, cel.ownColours && settings.ownColours, out);
}

// True means the stroke has been dealt with, which includes the refusal for too many frames; false
// leaves it to the caller. It needs at least two cels, still in force, and an unlocked active
// layer.
bool PictureExtrasModule::AnimPaintAlong(Session& session, int32_t button, const std::vector<PathPoint>& points) {
  AnimBrush& a = animation.animBrush;
  if (!IsPictureSession(&session) || a.cels.size() < 2 || a.generation != tools_.brushVersion || points.empty())
    return false;
  Document& d = *session.document;
  const Layer* layer = d.ActiveLayer();
  if (!layer || layer->locked) return false;
  // A stamp a frame must fit the frames a picture can have: refused whole,
  // with nothing painted at all (the stroke is not painted the plain way).
  if (a.stampNextFrame &&
      (points.size() > size_t(Document::kMaxFrames) || !FramesFit(d.currentFrame, int32_t(points.size())))) {
    context_.SetStatus(FramesPastLimitMessage(d.currentFrame, int32_t(std::min<size_t>(points.size(), INT32_MAX))));
    return true;
  }
  const BrushHandle handle = tools_.paint.brush.handle;
  // Each stamp's spans, at its point rounded to the nearest pixel.
  std::vector<std::vector<ColourSpan>> stamps(points.size());
  // The spans are gathered before anything is written, so both ways of painting below start from
  // the same stamps.
  for (size_t i = 0; i < points.size(); ++i) {
    AnimStampAt(session, button, i, points[i], handle, stamps[i]);
  }
  if (!a.stampNextFrame) {
    std::vector<ColourSpan> all;
    // Joined into one list so that the whole path goes to PaintSpans in a single call, under one
    // label.
    for (const auto& st : stamps) all.insert(all.end(), st.begin(), st.end());
    const std::string label = "Anim paint";
    if (View* view = ViewOf(context_, session)) strokes_.PaintSpans(view, all, button == 1, &label);
  } else {
    // Counted from 0, while the status counts from 1: six stamps from start 0 read "frames 1 to
    // 6".
    const int32_t start = d.currentFrame;
    // One step of the whole picture, as the stamps go into several frames.
    bool written = false;
    context_.UndoAroundIf(cmd::UndoScope::Document, &session, "Anim paint", {}, [&] {
      written = WriteStampsIntoFrames(d, stamps, tools_.leftRgba, tools_.rightRgba);
      if (written) ++session.editCounter;
      return written;
    });
    // Leaves before the index moves, so a failed write doesn't use up any cels.
    if (!written) return false;
    context_.SetStatus("Anim paint: " + std::to_string(points.size()) + " stamps into frames " + std::to_string(start + 1) +
              " to " + std::to_string(start + int32_t(points.size())) + ".");
  }
  // Moves on by one cel a stamp: from index 3 of 4 cels, six stamps give 9 % 4 = 1.
  a.index = (a.index + points.size()) % a.cels.size();
  tools_.paint.brush = a.cels[a.index];
  tools_.paint.brush.handle = handle;
  a.generation = ++tools_.brushVersion;
  return true;
}

namespace {

}  // namespace

// A small move is made at once and its session returned. Null means either that nothing was made
// or that a job was started, so a caller can't read it as failure alone.
Session* PictureExtrasModule::MakeCameraMoveCanvas() {
  Session* source = context_.ActiveSession();
  if (!IsPictureSession(source)) return nullptr;
  // A copy, so that changing the window's values while a job runs doesn't alter the move being
  // made.
  const CameraMove move = animation.camera;
  const bool trueColour = source->Head().IsTrueColour();
  const std::string refusal = CameraMoveRefusal(move, trueColour, MemoryRoom(ReadMemoryFacts()));
  if (!refusal.empty()) {
    context_.SetStatus(refusal);
    return nullptr;
  }
  const uint32_t mask = context_.ViewLayerMask(context_.ActiveView());
  auto opened = [this](std::unique_ptr<Document> made, const std::string& name) {
    // Read before the document is moved into OpenCanvas, which leaves this pointer empty.
    const int32_t frames = made->FrameCount();
    Session* s = context_.OpenCanvas(std::move(made), name);
    animation.camera.open = false;
    context_.SetStatus("Made a " + std::to_string(frames) + "-frame camera move. It's a new, unsaved animation.");
    return s;
  };
  const std::string name = source->DisplayName() + " camera";
  if (CameraMoveBytes(move, trueColour) <= kCameraMoveJobBytes)
    return opened(MakeCameraMove(*source->document, mask, move), name);
  // A long one runs in the "Working" window on a copy of the picture; the
  // result opens when it is done.
  auto copy = std::make_shared<const Document>(*source->document);
  // Everything is captured by value, as this function has returned by the time the job finishes;
  // the shared copy keeps the picture alive for it.
  context_.StartJob("Making the camera move", [copy, mask, move, name, opened](Progress& progress) {
    progress.SetStage("Making the frames...", 0.0f, 1.0f);
    // The unique_ptr sits in a shared_ptr because a lambda holding it directly couldn't be copied.
    auto made = std::make_shared<std::unique_ptr<Document>>(MakeCameraMove(*copy, mask, move, &progress));
    return Finish([made, name, opened] {
      if (*made) opened(std::move(*made), name);
    });
  });
  return nullptr;
}

// The sheet's colours come from the tools: the right colour is the background and the left one the
// labels. They're set on a local copy, so the window's settings keep their own.
Session* PictureExtrasModule::MakeStoryboardCanvas() {
  Session* source = context_.ActiveSession();
  if (!IsPictureSession(source)) return nullptr;
  StoryboardSheet sheet = animation.storyboard;
  // Clamped before the cast, as 300 would otherwise wrap to 44 as a byte.
  sheet.background = uint8_t(std::clamp(tools_.rightColour, 0, 255));
  sheet.label = uint8_t(std::clamp(tools_.leftColour, 0, 255));
  std::unique_ptr<Document> made = MakeStoryboardSheet(*source->document, context_.ViewLayerMask(context_.ActiveView()), sheet);
  const std::string size = std::to_string(made->width) + " x " + std::to_string(made->height);
  Session* s = context_.OpenCanvas(std::move(made), source->DisplayName() + " storyboard");
  animation.storyboard.open = false;
  context_.SetStatus("Made the storyboard sheet (" + size + "). Save it, or File > Export PNG to print or share it.");
  return s;
}

// Fills the animated brush with the steps between the two set brushes and puts the first in hand,
// keeping the handle. Nothing happens until both ends are set.
void PictureExtrasModule::MakeMorphBrush() {
  MorphBrush& m = animation.morph;
  if (!m.startSet || !m.endSet) return;
  AnimBrush& a = animation.animBrush;
  // Steps outside 2 to 64 are pulled in, so 1 gives 2 and 100 gives 64; the status line below
  // repeats the same clamp and must stay in step with it.
  a.cels = Brush::MorphFrames(m.start, m.end, std::clamp(m.steps, 2, 64), m.scattered);
  if (a.cels.empty()) return;
  a.index = 0;
  const BrushHandle handle = tools_.paint.brush.handle;
  tools_.paint.brush = a.cels[0];
  tools_.paint.brush.handle = handle;
  a.generation = ++tools_.brushVersion;
  tools_.tool = Tool::Freehand;
  context_.SetStatus("The brush morphs over " + std::to_string(std::clamp(m.steps, 2, 64)) +
            " steps: it moves on a step with each stamp.");
  m.open = false;
}

}  // namespace qrl
