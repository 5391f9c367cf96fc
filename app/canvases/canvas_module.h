#pragma once
// The open canvases: sessions made and their windows (views) opened, titled,
// brought to the front and closed, with the question to save first; what a
// view shows (its layers, its colours, its picture); the spare page; going
// through a canvas's history. The sessions, the views, the active view and
// their bookkeeping themselves are the App's (App::workspace,
// app/workspace.h); this module holds the code that keeps them and the state
// only it needs.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/message_boxes.h"
#include "base/rgb.h"

namespace qrl {

class App;
class Document;
struct Session;
struct View;

class CanvasModule {
 public:
  explicit CanvasModule(App& app) : app_(app) {}
  CanvasModule(const CanvasModule&) = delete;
  CanvasModule& operator=(const CanvasModule&) = delete;

  // ---- Sessions and views -------------------------------------------------

  // Takes the document over as a new canvas named "Untitled N" (N counts every
  // session made) and returns it.
  Session* AddSession(std::unique_ptr<Document> document);
  // Opens a canvas window on the session and makes it active. With a view to
  // copy from (of the same session) its palette set and layer visibility are
  // copied; without one the drawing colours are chosen for the picture.
  View* NewView(Session* session, const View* copyFrom = nullptr);
  // Closes a canvas window, and its session with its last window (asking to
  // save first: the window then closes once the answer comes). A view no
  // longer open is ignored. Call only between frames: windows ask for it
  // through `workspace.pendingCloses`.
  void CloseView(View* view);
  // The same without asking.
  void CloseViewWithoutAsking(View* view);
  // The open view with this id, or null (0 is never an id).
  View* FindView(int32_t id) const;
  // Once a user action has ended: a canvas marked changed by something its
  // history holds no step for keeps that mark through undo (UndoStack::
  // NoticeOutsideChanges for every canvas).
  void NoticeOutsideChanges();
  // The untouched start (or fresh) canvas when it is the only canvas, else null.
  Session* ReplaceableStartCanvas() const;
  // Opens a second window on the active canvas, docked beside it.
  void NewViewOfImage();
  // Switches to the previous canvas, or makes and shows the spare page.
  void SwapSparePage();

  // ---- What a view shows ----------------------------------------------------

  // Bit i set when the view shows layer i (of the first 32).
  uint32_t ViewLayerMask(const View* view) const;
  // The colours the view shows now (its palette set, clamped).
  std::vector<Rgb> ShownPalette(const View* view) const;
  // The picture as the view shows it: the current frame through the view's
  // layer mask and colours, RGBA bytes with alpha 255; see-through pixels and
  // colour numbers past the colours take the first colour. Empty without a
  // picture.
  std::vector<uint8_t> ViewPictureRgba(const View* view) const;
  // The view's window title: the canvas name, " (n)" with several views,
  // " - " and the palette set's name with several sets, then "###view" + id.
  std::string ViewWindowTitle(const View* view) const;
  // While the App asks to keep a view in front (`workspace.focusView`,
  // `workspace.focusFrames` at least 1) its window makes it the active view
  // (the one active before is remembered) and answers true: the window then
  // takes the focus.
  bool ApplyFocusRequest(View* view);
  // The title UpdateWindowTitle gives now ("name * - Quorel").
  std::string MainWindowTitle() const;
  // Sets the main window's title from the active canvas, when it changed.
  void UpdateWindowTitle();

  // ---- Questions before closing ---------------------------------------------

  // For a changed canvas asks whether to save it first (Yes, No, Cancel) and
  // calls `then` with the outcome once the user answers: false when the user
  // cancels or saving fails, true otherwise (at once for an unchanged canvas
  // or none, or one closed meanwhile). The question is asked once a canvas
  // however often a close asks for it.
  void AskSaveChanges(Session* session, std::function<void(bool mayClose)> then);
  // Asks about every canvas with unsaved changes before the program closes,
  // in opening order, one question after the other's answer; `then(false)` as
  // soon as one answer stops the close (Cancel, or a save that failed), and
  // then nothing is closed; `then(true)` once every canvas is answered.
  void AskSaveAll(std::function<void(bool mayClose)> then);
  // Asks a Yes / No / Cancel question: through the App's `askYesNoCancel` at
  // once when that is set (tests, the headless App), else in the window's own
  // message box, `then` running with the answer between frames. A question
  // whose non-empty key is already waiting is not asked again.
  void Ask(const std::string& caption, const std::string& text, std::function<void(MessageAnswer)> then,
           const std::string& key = {});

  // ---- History (app/canvases/history_steps.cpp) ---------------------------

  // Moves the session's history to `position` done steps and says where it
  // stands in the status line; true when exactly that many steps are done.
  bool GoToHistoryStep(Session& session, int64_t position);
  // Opens the picture as it was at `position` as a new, changed picture
  // (the source's history goes back where it was); true when it opened.
  bool BranchFromHistoryStep(Session& session, int64_t position);

  // 0 normal vision, 1 to 4 a simulated colour vision the canvases are seen
  // with (`ColourVision`, palette/colour_convert.h).
  int32_t colourVision = 0;

 private:
  App& app_;
  std::string windowTitle_;  // the title last given to the main window
};

}  // namespace qrl
