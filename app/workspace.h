#pragma once
#include <cstdint>
#include <vector>

namespace qrl {

class Document;
struct View;

// The bookkeeping of the open canvases and their windows (App::workspace,
// app/canvases/): which window was active before, which close at the next
// frame, which is kept in front, which the pointer is over, the ids and
// "Untitled" numbers handed out, and the document showing the tool preview.
// The sessions, views and the active view themselves are App::sessions,
// App::views and App::activeView.
struct Workspace {
  View* previousView = nullptr;             // the view active before the current one
  std::vector<View*> pendingCloses;         // closed at the start of the next frame
  int32_t nextSessionId = 1;
  int32_t nextViewId = 1;
  int32_t untitledCount = 0;                // "Untitled N" names handed out
  // While focusFrames is at least 1, focusView's window takes the focus
  // (CanvasModule::ApplyFocusRequest); each frame counts it down.
  View* focusView = nullptr;
  int32_t focusFrames = 0;
  View* hoveredView = nullptr;              // the canvas under the pointer this frame
  int32_t canvasFrame = 0;                  // counts the frames the canvas windows were drawn
  bool crosshairCursor = false;             // a canvas tool wants the cross pointer
  Document* overlayDocument = nullptr;      // the document showing the tool preview
};

}  // namespace qrl
