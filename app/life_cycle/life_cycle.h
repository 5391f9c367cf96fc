#pragma once
// The App's life cycle: the parts made when it is constructed, the start
// without a window (and the part of the windowed start that it shares), what
// waits until the first frame is shown, whether the main loop must keep
// drawing frames, and the shutdown. App::Init (the windowed start, in
// panels/app_window.cpp), App::InitHeadless and App::Shutdown call into it.
#include <filesystem>
#include <memory>
#include <string>

#include "app/background_jobs.h"

namespace qrl {

class App;
class SettingsWriter;

// What a start without a window does (App::InitHeadless).
struct HeadlessOptions {
  bool loadSettings = true;      // read "settings.ini" from the user-data folder
  bool firstCanvas = true;       // open the "Untitled" canvas a windowed start opens
  bool registerCommands = true;  // register every command group
  // Nothing but the App itself: no settings read, no canvas, no commands.
  static HeadlessOptions Bare() { return {false, false, false}; }
};

class LifeCycle {
 public:
  explicit LifeCycle(App& app);
  ~LifeCycle();
  LifeCycle(const LifeCycle&) = delete;
  LifeCycle& operator=(const LifeCycle&) = delete;

  // Gives the App's hooks the defaults that work without a window and makes
  // its modules (from the App's constructor).
  void MakeParts();
  // Starts without a window: settings, machines, the first canvas and the
  // commands. Returns true.
  bool InitHeadless(const HeadlessOptions& options);
  // What both starts do once the settings are read: the process-wide hooks,
  // the grids, the user's machines, the first canvas, the commands, the
  // script engine and its start switches, the plugins.
  void StartShared(bool registerCommands, bool firstCanvas);
  // What a windowed start leaves until its first frame is shown: the
  // recovery scan of autosaves left by earlier runs, the update note and
  // check, and the MCP listener.
  void StartAfterFirstFrame();
  // Stops everything a start started, saves the settings, frees every view
  // and session and releases the window side. Does nothing unless the App is
  // ready; leaves every member destructible.
  void Shutdown();
  // Hands the settings to the settings writer, which writes "settings.ini"
  // shortly on a thread of its own (nothing while keepSettings is false).
  // With `wait`, returns once it is written. A write that failed puts its
  // sentence on the status line: at once with `wait`, otherwise here or at the
  // next ReportSettingsFailure.
  void SaveSettings(bool wait = false);
  // Waits for the settings handed over to be written; false with the
  // failure's sentence in error (also put on the status line).
  bool FlushSettings(std::string& error);
  // Puts the sentence of a settings write that failed on the status line
  // (each frame).
  void ReportSettingsFailure();

  // True while something moves on screen by itself (cycling, a pending
  // request for the next frame, scripts with "frame" handlers or tasks), so
  // the loop should not wait for input.
  // Playback asks for its frames through PictureModule::PlaybackDueMs instead.
  bool NeedsFrames() const;

  // InitHeadless or the windowed start succeeded and Shutdown has not run.
  bool ready = false;
  // The settings came from the user's file and go back there.
  bool keepSettings = false;
  // The panel layout's file (empty: the layout is neither read nor written).
  std::filesystem::path layoutIniPath;

  // The foreground job and the background tasks given up (app/background_jobs.h).
  BackgroundJobs jobs;

 private:
  // The "Untitled" canvas of the last machine and mode used.
  void MakeFirstCanvas();

  App& app_;
  std::unique_ptr<SettingsWriter> settingsWriter_;
};

}  // namespace qrl
