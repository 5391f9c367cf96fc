#pragma once
// The hooks the window side sets on the App: how a message is shown, a
// question asked, a file or folder chosen, the window titled, woken or
// closed, and what time the interface's clock says. Each has a default that
// works without a window (tests, the MCP bridge): a message goes to standard
// error, a question answers Cancel so that nothing is lost, a dialog is
// cancelled. The App holds one of these as `shell.hooks` (app/shell.h).
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "app/file_type.h"
#include "app/files/save_dialog_hook.h"
#include "app/message_boxes.h"

namespace qrl {

class App;

struct WindowHooks {
  // Shows a message box (default: standard error; with a window: queued in
  // `messageBoxes`).
  std::function<void(MessageKind, const std::string& caption, const std::string& text)> showMessage;
  // Asks a Yes / No / Cancel question and answers at once (default: Cancel,
  // so nothing is lost). Left empty with a window: questions then go to the
  // window's own message box (Ask).
  std::function<MessageAnswer(const std::string& caption, const std::string& text)> askYesNoCancel;
  // The main Open dialog and a Save dialog (panels/file_dialog.h): true with
  // the chosen path (default: cancelled); the Save dialog also gives back the
  // type row chosen when asked (app/files/save_dialog_hook.h).
  std::function<bool(std::string& path)> openDocumentDialog;
  SaveDialogHook saveFileDialog;
  // A general Open dialog (panels/file_dialog.h): true with the chosen path;
  // `path` given in is where it starts (default: cancelled).
  std::function<bool(const std::string& title, const std::vector<FileType>& types, std::string& path)>
      openFileDialog;
  // The folder picker titled "Pictures to pack" (panels/file_dialog.h): true
  // with the chosen folder (default: cancelled).
  std::function<bool(std::string& folder)> pickFolderDialog;
  // Gives the main window a new title (default: nothing).
  std::function<void(const std::string& title)> setWindowTitle;
  // Seconds on the interface clock (default: 0 before the interface exists).
  std::function<double()> uiClock;
  // Releases the window side at shutdown, after the sessions are gone.
  std::function<void()> releaseWindowSide;
  // Wakes the main loop from its wait for input; safe from any thread.
  std::function<void()> wakeMainLoop;
  // Asks the main window to close as its close button does.
  std::function<void()> requestClose;
  // Opens a web address or a folder outside the program (default:
  // OpenWithDesktop); false when that could not be started.
  std::function<bool(const std::string& target)> openExternal;
  // True while mouse button 0 (left) or 1 (right) is held (default: unset,
  // strokes then end only where the canvas sees the release).
  std::function<bool(int32_t button)> mouseButtonHeld;
  // A canvas window (by its title) is closing: the window side forgets its
  // place in the panel layout (default: nothing).
  std::function<void(const std::string& title)> canvasWindowClosing;
  // True while the window side has work of its own for the next frame, a
  // panel layout to build (default: unset, none).
  std::function<bool()> windowWantsFrame;
  // For a test that drives the program (InstallTestHooks): the next frame
  // written to a PNG file, and lines of words saying where the window side's
  // own panels drew (colour cycling, frames, layers). Default: nothing.
  std::function<void(const std::string& path)> captureScreenshot;
  std::function<void(std::ostream& out)> writeWindowTestState;
  // Runs once a frame, before the canvas windows, only in a test run that
  // switched it on (InstallTestHooks, app/canvas_window.h); empty otherwise.
  std::function<void(App&)> frameTestHook;
  // In its place in a frame that does not build the interface (only playback
  // moved on): the state only. False, with nothing done, when commands wait,
  // which need a whole frame.
  std::function<bool(App&)> keptFrameTestHook;
};

}  // namespace qrl
