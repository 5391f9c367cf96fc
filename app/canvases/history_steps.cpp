// Moving through a canvas's history: going to a step, and opening the picture
// as it was at a step as a new picture; the History window's texts.
#include "app/canvases/history_steps.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "app/app.h"
#include "app/canvases/canvas_module.h"
#include "app/content_kind.h"
#include "app/kind_edit_steps.h"
#include "app/layer_steps.h"
#include "document/project_file.h"

namespace qrl {

// Turns history times and sizes into short texts, and moves a canvas along its undo stack. Both
// moves go through the stack's GoTo and are refused while CanvasToEdit says no. Going to a step
// leaves the canvas there. Branching stays only long enough to copy the document through the
// project format, then returns and hands the copy to AddSession and NewView.
std::string DescribeAge(double time, double now) {
  double d = std::floor(now) - time;
  // A step stamped later than `now`, as after the clock was set back, counts as age 0.
  if (d < 0) d = 0;
  char text[64];
  if (d < 10) return "just now";
  // Units are cut, not rounded: 3599 s gives 59 min, and 3660 s gives 1 h with 60 / 60 = 01 min.
  if (d < 60)
    std::snprintf(text, sizeof text, "%d s ago", int(d));
  else if (d < 3600)
    std::snprintf(text, sizeof text, "%d min ago", int(d / 60));
  else if (d < 86400)
    std::snprintf(text, sizeof text, "%d h %02d min ago", int(d / 3600), int(std::fmod(d, 3600) / 60));
  else
    std::snprintf(text, sizeof text, "%d days ago", int(d / 86400));
  return text;
}

std::string DescribeAge(double time) { return DescribeAge(time, double(std::time(nullptr))); }

std::string DescribeClock(double time) {
  const std::time_t t = std::time_t(time);
  std::tm local{};
  localtime_r(&t, &local);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

std::string DescribeBytes(uint64_t count) {
  char text[48];
  if (count < 1024)
    std::snprintf(text, sizeof text, "%zu bytes", size_t(count));
  else if (count < 1048576)
    std::snprintf(text, sizeof text, "%.1f KB", double(count) / 1024.0);
  else
    std::snprintf(text, sizeof text, "%.1f MB", double(count) / 1048576.0);
  return text;
}

bool CanvasModule::GoToHistoryStep(Session& session, int64_t position) {
  if (!CanvasToEdit(&session, app_.strokes->tools)) return false;
  // A position past the end still moves the canvas; `reached` is then false, and the status tells
  // where it really stands.
  const bool reached = position >= 0 && session.undo.GoTo(size_t(position));
  if (position >= 0) ++session.editCounter;
  size_t at = 0;
  const std::vector<UndoStack::HistoryEntry> steps = session.undo.History(at);
  if (at == 0)
    app_.SetStatus("Back to the start of the history (undo again with Ctrl+Y).");
  else
    app_.SetStatus("At step " + std::to_string(at) + " of " + std::to_string(steps.size()) + ": " +
                   steps[at - 1].label + ".");
  return reached;
}

bool CanvasModule::BranchFromHistoryStep(Session& session, int64_t position) {
  if (const std::string& no = EditStepsOf(session.Kind()).noBranch; !no.empty()) {
    app_.SetStatus(no);
    return false;
  }
  if (!CanvasToEdit(&session, app_.strokes->tools) || !session.document || position < 0) return false;
  // The number of steps now applied is also the position to come back to.
  const size_t back = session.undo.UndoList().size();
  if (!session.undo.GoTo(size_t(position))) {
    session.undo.GoTo(back);
    return false;
  }
  std::string error;
  std::vector<uint8_t> bytes;
  std::unique_ptr<Document> copy;
  if (WriteProject(*session.document, bytes, error)) copy = ReadProject(bytes, error);
  // Goes back before the copy is looked at, so the source is restored when writing or reading
  // failed too.
  session.undo.GoTo(back);
  ++session.editCounter;
  if (!copy) {
    app_.SetStatus("Couldn't copy the picture: " + error);
    return false;
  }
  // Without a path the copy isn't tied to the source's file, and as changed it is asked about
  // before it closes.
  copy->changed = true;
  copy->path.clear();
  const std::string name = session.DisplayName() + " at step " + std::to_string(position);
  Session* branch = AddSession(std::move(copy));
  branch->name = name;
  NewView(branch, nullptr);
  app_.workspace.focusView = app_.workspace.activeView;
  app_.workspace.focusFrames = 2;
  app_.SetStatus("Opened \"" + name +
                 "\": the picture as it was then, as a new picture. The original and its history are as they were.");
  return true;
}

}  // namespace qrl
