#include "app/playback.h"

#include <algorithm>

#include "app/app.h"

namespace qrl {

void Playback::Stop() {
  playing = false;
  session = nullptr;
  lastTick = -1;
}

void Playback::Tick(App& app, double nowMs) {
  if (!playing) {
    lastTick = -1;
    return;
  }
  const double step = lastTick < 0 ? 0 : std::max(0.0, nowMs - lastTick);
  lastTick = nowMs;
  Advance(app, step);
}

void Playback::Advance(App& app, double milliseconds) {
  if (!playing) return;
  bool open = false;
  for (const auto& s : app.workspace.sessions)
    if (s.get() == session) open = true;
  Document* document = open ? session->document.get() : nullptr;
  if (!open || app.strokes->tools.strokeActive || !document || document->FrameCount() < 2) {
    Stop();
    return;
  }
  elapsed += milliseconds;
  const int32_t count = document->FrameCount();
  for (int32_t steps = 0; steps < count; ++steps) {
    int32_t current = std::clamp(document->currentFrame, 0, count - 1);
    double duration = double(document->frames[size_t(current)].duration);
    if (elapsed < duration) break;
    elapsed -= duration;
    document->SetCurrentFrame((current + 1) % count);
  }
}

}  // namespace qrl
