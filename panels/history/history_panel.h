#pragma once
#include <cstdint>

namespace qrl {

// The History window's own state, kept for the life of the process and never
// saved, and the requests one drawing of the window records (carried out after
// its list, so the history never changes while it is being drawn).
struct HistoryPanel {
  int32_t view = 0;             // 0 List, 1 Timeline
  int32_t zoom = 4;             // timeline spread, -3..6
  int64_t forgetCount = 0;      // steps the open "Forget steps?" would forget
  int64_t lastPosition = -1;    // position and step count last seen, to scroll
  int64_t lastCount = 0;        // the current step into view when they change
  bool placed = false;          // put beside the Layers window once
  // Requests of this drawing: -1 none.
  int64_t goTo = -1, forget = -1;
  bool clearRedo = false;
  void ClearRequests() { goTo = forget = -1, clearRedo = false; }
};

}  // namespace qrl
