#pragma once
// The App without a window, as the tests of app/ and appcmd/ build it:
// started bare (no settings read, no first canvas, no commands) unless given
// other options, shut down at the end. Open adds a picture as a canvas with a
// view. A test's fixture derives from it and adds what it needs.
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"

namespace qrl::testing {

// Settings and the first canvas off, every command group registered.
inline App::HeadlessOptions NoSettingsNoCanvas() {
  App::HeadlessOptions options;
  options.loadSettings = false;
  options.firstCanvas = false;
  return options;
}

struct HeadlessApp {
  App app;
  Session* session = nullptr;  // the canvas Open added last
  View* view = nullptr;        // its view
  bool started = false;        // what InitHeadless answered

  explicit HeadlessApp(const App::HeadlessOptions& options = App::HeadlessOptions::Bare()) {
    started = app.InitHeadless(options);
  }
  ~HeadlessApp() { app.Shutdown(); }
  HeadlessApp(const HeadlessApp&) = delete;
  HeadlessApp& operator=(const HeadlessApp&) = delete;

  // Adds the picture as a canvas with a view: they become `session` and `view`.
  Session* Open(std::unique_ptr<Document> picture) {
    session = app.AddSession(std::move(picture));
    view = app.NewView(session);
    return session;
  }
  Document& doc() { return *session->document; }
  // What any canvas's file keeps (a map has no Document).
  CanvasHead& head() { return session->Head(); }
  UndoStack& undo() { return session->undo; }
  // The labels of the canvas's undo steps, oldest first, and the last one
  // ("" for none).
  std::vector<std::string> UndoLabels() const {
    std::vector<std::string> labels;
    for (const auto& r : session->undo.UndoList()) labels.push_back(r.label);
    return labels;
  }
  std::string LastLabel() const {
    return session->undo.UndoList().empty() ? "" : session->undo.UndoList().back().label;
  }
};

}  // namespace qrl::testing
