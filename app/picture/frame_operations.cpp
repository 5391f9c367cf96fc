// The frame operations: add, delete, move and time frames, step to another
// frame, a frame's own palette, and playback started and stopped. Each change
// is one undo step whose functions find their frame by its id.
#include <algorithm>
#include <cmath>

#include "app/edit_state.h"
#include "app/module.h"
#include "app/paint_tools.h"
#include "app/session.h"
#include "app/picture/picture_module.h"
#include "app/content_kind.h"
#include "app/layer_steps.h"
#include "document/memory_needs.h"

namespace qrl {
namespace {

// CmdSetFrameDuration clamps to this range, both ends included: a typed 5 becomes 10 and 70000
// becomes 60000.
constexpr int kShortestFrameMs = 10, kLongestFrameMs = 60000;

// Listed by position, not by frame id, so two lists are equal only if the frame count and the
// times in order agree. The timing code uses that to tell whether anything changed.
std::vector<int32_t> Durations(const Document& d) {
  std::vector<int32_t> list;
  for (const Frame& f : d.frames) list.push_back(f.duration);
  return list;
}

// The returned function owns its list but holds the document by reference, so the document must
// outlive it. It writes by position and stops at the shorter of the two lists, so frames beyond
// the list keep their time.
UndoStack::Action SetDurations(Document& d, std::vector<int32_t> list) {
  return [list = std::move(list), &d]() {
    for (size_t i = 0; i < std::min(list.size(), d.frames.size()); ++i) d.frames[i].duration = list[i];
    d.changed = true;
  };
}

}  // namespace

void PictureModule::CmdAddFrame(bool copy) {
  Session* s = PictureToEdit(context_.ActiveSession(), tools_);
  if (!s) return;
  Document& d = *s->document;
  // Asked before UndoAround, so a refusal leaves neither a step nor a changed picture. An empty
  // sentence means there is room.
  if (const std::string room = FrameRoomRefusal(d); !room.empty()) {
    context_.SetStatus(room);
    return;
  }
  // Stays -1 unless AddFrame succeeds, which tells the code after the step whether a frame was
  // made. The new frame goes straight after the current one and becomes current: from index 1 it
  // lands at index 2.
  int32_t index = -1;
  context_.UndoAround(cmd::UndoScope::FramesAdded, s, copy ? "New frame (copy)" : "New frame", {}, [&] {
    index = d.AddFrame(d.currentFrame + 1, copy);
    if (index >= 0) d.SetCurrentFrame(index);
  });
  if (index < 0) {
    context_.SetStatus(Document::FrameLimitMessage());
    return;
  }
  ++s->editCounter;
}

void PictureModule::CmdDeleteFrame() {
  Session* s = PictureToEdit(context_.ActiveSession(), tools_);
  if (!s) return;
  Document& d = *s->document;
  if (d.FrameCount() < 2) {
    context_.SetStatus("An image always has at least one frame.");
    return;
  }
  bool deleted = false;
  context_.UndoAround(cmd::UndoScope::CurrentFrameTakenOut, s, "Delete frame", {},
                      [&] { deleted = d.DeleteFrame(d.currentFrame); });
  if (deleted) ++s->editCounter;
}

void PictureModule::CmdMoveFrame(int offset) {
  Session* s = PictureToEdit(context_.ActiveSession(), tools_);
  if (!s) return;
  Document& d = *s->document;
  const int32_t index = d.currentFrame;
  if (index < 0 || index >= d.FrameCount()) return;
  bool moved = false;
  // The result comes out through moved, so the edit counter stands still when MoveFrame declines,
  // as it does for the last frame moved later.
  context_.UndoAround(cmd::UndoScope::LayerFrameOrder, s, "Move frame", {},
                      [&] { moved = d.MoveFrame(index, offset); });
  if (moved) ++s->editCounter;
}

void PictureModule::GoToFrame(int step) {
  Session* s = PictureToEdit(context_.ActiveSession(), tools_);
  if (!s) return;
  Document& d = *s->document;
  const int32_t n = d.FrameCount();
  if (n < 2) return;
  // Wraps round at both ends. Reducing step first keeps a large one from overflowing the sum, and
  // the added n keeps the remainder from going negative: 4 frames, current 2, step -6 gives 4 + 2
  // - 2 = 4, so frame 0.
  d.SetCurrentFrame(((n + d.currentFrame + step % n) % n + n) % n);
}

void PictureModule::CmdSetFrameDuration(int ms, bool all) {
  Session* s = PictureToEdit(context_.ActiveSession(), tools_);
  if (!s) return;
  Document& d = *s->document;
  if (d.currentFrame < 0 || d.currentFrame >= d.FrameCount()) return;
  // Clamped before the comparison below, so typing 5 on a frame that already has 10 ms counts as
  // no change and adds no step.
  ms = std::clamp(ms, kShortestFrameMs, kLongestFrameMs);
  const std::vector<int32_t> before = Durations(d);
  std::vector<int32_t> after = before;
  if (all)
    std::fill(after.begin(), after.end(), ms);
  else
    after[size_t(d.currentFrame)] = ms;
  if (after == before) return;
  // One step of the frames' timing; a run on one frame merges into its last.
  context_.UndoAround(cmd::UndoScope::FrameTiming, s, all ? "Timing of all frames" : "Frame timing",
                      all ? std::string() : FrameTimingMergeKey(d), [&d, &after] { SetDurations(d, after)(); });
}

// Keyed by the frame's id, so the key stays with the frame when its position changes. Without a
// valid current frame the key is empty.
std::string FrameTimingMergeKey(const Document& d) {
  if (d.currentFrame < 0 || size_t(d.currentFrame) >= d.frames.size()) return {};
  return "frame-time-" + std::to_string(uint32_t(d.frames[size_t(d.currentFrame)].id));
}

// For a caller that changes durations itself: the times are noted now, and the returned function,
// called after the change, pushes the step. It returns true only if it pushed one. The session is
// held by plain pointer and must still exist then.
KeptForUndo KeepFrameTiming(Session* session) {
  if (!session || !session->document) return {};
  Document* d = session->document.get();
  std::vector<int32_t> before = Durations(*d);
  return {session, [session, d, before](const std::string& label, const std::string& mergeKey) {
            // If the session has been given another document meanwhile, the noted times belong to
            // the old one, and nothing is pushed.
            if (session->document.get() != d) return false;
            std::vector<int32_t> after = Durations(*d);
            if (after == before) return false;
            session->undo.Push(label, SetDurations(*d, before), SetDurations(*d, std::move(after)), mergeKey);
            return true;
          }};
}

void PictureModule::CmdSetOwnPalette(bool own) {
  Session* s = PictureToEdit(context_.ActiveSession(), tools_);
  if (!s || s->Head().palettes.empty()) return;
  Document& d = *s->document;
  // One step of the whole picture.
  context_.UndoAround(cmd::UndoScope::Document, s, own ? "Own palette for this frame" : "Shared palette for this frame",
                      {}, [&] {
                        qrl::Frame& frame = d.frames[size_t(d.currentFrame)];
                        if (own != frame.hasPalette) {
                          if (own) {
                            // The shared colours are put aside while palettes[0] keeps its
                            // contents, so the frame starts with the same colours and later edits
                            // there are its own.
                            d.stashedMainColours = d.palettes[0].colours;
                          } else {
                            // The frame's own colours are overwritten here; only undo brings them
                            // back.
                            d.palettes[0].colours = d.stashedMainColours;
                            d.stashedMainColours.clear();
                          }
                          frame.hasPalette = own;
                          ++d.paletteVersion;
                          ++d.framesVersion;
                          d.changed = true;
                        }
                        ++s->editCounter;
                      });
  context_.SetStatus(own ? "This frame's colours are its own now: changing them leaves the other frames alone."
                : "This frame uses the shared palette again.");
}

void PictureModule::TogglePlayback() {
  // Tested before the front picture is looked at, so playback can be stopped whatever is in front.
  if (playback.playing) {
    playback.Stop();
    context_.SetStatus("Stopped.");
    return;
  }
  Session* s = FrontWith(context_, ContentPart::Pixels);
  if (context_.ActiveView() && s && s->document && s->document->FrameCount() >= 2) {
    playback.playing = true;
    playback.session = s;
    playback.elapsed = 0;
    // A negative time means no tick has come yet, so PlaybackDueMs counts no time as passed since
    // the start.
    playback.lastTick = -1;
    context_.SetStatus("Playing. Press 4 (or Stop) to stop.");
    return;
  }
  context_.SetStatus("Add frames to play an animation (Frames panel, or the + buttons).");
}

// Gives the wait until the next frame is due: -1 when nothing plays, 0 when it is due now. With a
// 100 ms frame, 12 ms elapsed and a last tick 30 ms ago, the answer is 58.
int64_t PictureModule::PlaybackDueMs(double nowMs) const {
  if (!playback.playing || !playback.session || !playback.session->document) return -1;
  const Document& d = *playback.session->document;
  if (d.currentFrame < 0 || d.currentFrame >= d.FrameCount()) return 0;
  // A clock reading earlier than the last tick counts as no time passed, so the wait can't grow
  // past what was left.
  const double since = playback.lastTick < 0 ? 0 : std::max(0.0, nowMs - playback.lastTick);
  const double left = double(d.frames[size_t(d.currentFrame)].duration) - playback.elapsed - since;
  // Rounded up, so a caller that waits this long doesn't wake before the frame is due: 0.2 ms left
  // gives 1.
  return left <= 0 ? 0 : int64_t(std::ceil(left));
}

}  // namespace qrl
