#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "app/session.h"
#include "document/tile_set_assets.h"

namespace qrl {

class Document;

// The open canvases and their windows (App::workspace; their code is the
// canvases' module, app/canvases/): the sessions and the views in opening
// order and the active view, with their bookkeeping: which window was active
// before, which close at the next frame, which is kept in front, which the
// pointer is over, the ids and "Untitled" numbers handed out, and the
// document showing the tool preview.
struct Workspace {
  // The canvases' documents by tile-set handle, as the maps find them
  // (declared first: the sessions give their handles back as they go).
  TileSetAssets tileSets;
  std::vector<std::unique_ptr<Session>> sessions;  // in opening order
  std::vector<std::unique_ptr<View>> views;        // in opening order
  View* activeView = nullptr;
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

  // Every window of `session` closed at the start of the next frame.
  void CloseViewsOf(const Session* session) {
    for (const auto& v : views)
      if (v->session == session) pendingCloses.push_back(v.get());
  }
  // `view` made the active one, the one before remembered when it is another.
  void MakeActive(View* view) {
    if (activeView != view) previousView = activeView;
    activeView = view;
  }
  // MakeActive, and the view's window given the focus for the next frames.
  void BringToFront(View* view) {
    MakeActive(view);
    focusView = view;
    focusFrames = 4;
  }
};

}  // namespace qrl
