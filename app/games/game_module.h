#pragma once
// Games over a tile map, the application's side: what the script engine's
// game helpers read of the App (map snapshots, cells, images cut from
// pictures, the camera, palette colours, colour cycling, the controllers),
// and "Play this level": running a game script over the map in front and
// putting the view back when it ends.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "games/view_common.h"
#include "script/pad_state.h"
#include "script/script_engine.h"

#include "app/module.h"

namespace qrl {

class ScriptModule;
struct Session;
struct View;

// What scripts call a canvas: its file's name with the extension when the
// document has a path, else the session's name.
std::string CanvasDisplayName(const Session& s);

class GameModule : public Module {
 public:
  // Its commands, menu entries and frame parts (app/module.h).
  void Register(ModuleContext& context) override;

  // Reaches the canvases, the registry and the status line through the
  // context, and runs its levels with the scripts module, to which it adds
  // its engine callbacks and its work of each frame.
  GameModule(ModuleContext& context, ScriptModule& scripts);

  // Registers "script.play_level" and "script.play_again".
  void RegisterCommands();
  // Fills the engine's game-view callbacks and the controllers.
  void FillHost(ScriptEngine::Host& host);

  // The map-needing examples of the "Events and games" group, in order.
  static std::vector<std::string> OfferedExamples();
  // name: "example:" + a title, or a script file's path (UTF-8).
  void PlayLevel(const std::string& name);
  void PlayLevelAgain();
  void EndPlay();
  // The start of a frame's script work: the overlay list is emptied, the
  // canvas in front becomes the one it is drawn over, and the play ends when
  // no script runs any more.
  void BeginFrame();
  // "pad" events for this frame's connection changes and buttons.
  void FirePadEvents();
  // The canvas the scripts' overlay is drawn over (its session id; 0 none).
  int32_t OverlaySession() const { return overlaySession_; }
  bool Playing() const { return play_.view != nullptr; }
  const std::string& LastPlayed() const { return lastPlayed_; }

  bool controllersOpen = false;  // the Game controllers window is shown
  bool gpuViews = false;         // the graphics card draws raycast views (set by the window side at start)

  // The controllers, polled once a frame by the window side.
  pad::Pads& Pads() { return pads_; }

  // The read-only copy of a map layer of the canvas in front, shared and
  // cached while the layer and its tile set don't change; empty without a
  // map in front or for a layer past the last.
  SharedMapSnapshot MapSnapshotFor(int layer);

 private:
  struct PlaySnapshot {
    View* view = nullptr;  // none while no play goes on
    float panX = 0, panY = 0;
    int32_t zoom = 0;
    bool fit = false;
    bool cycling = false;
  };
  struct CachedSnapshot {
    uint64_t stamp = 0;
    SharedMapSnapshot snapshot;
  };

  bool CutImage(const std::string& picture, int x, int y, int w, int h, int tile, std::vector<uint8_t>& out,
                int& width, int& height, std::string& reason);
  std::vector<Session*> PictureSearch(const std::string& name) const;
  // The model callbacks (game_models.cpp): a 3D model of the open pictures
  // described, and drawn in a pose.
  bool DescribeModel(const std::string& name, const std::string& picture, ScriptEngine::Host::ModelInfo& out,
                     std::string& reason);
  bool DrawModel(const ScriptEngine::Host::ModelPose& pose, std::vector<uint8_t>& rgba, int& width, int& height,
                 std::string& reason);
  bool SpriteFrames(const std::string& sprite, const std::string& anim, const std::string& picture,
                    ScriptEngine::Host::SpriteFrames& out, std::string& reason);

  ModuleContext& context_;
  ScriptModule& scripts_;
  std::string lastPlayed_;
  PlaySnapshot play_;
  std::map<uint64_t, CachedSnapshot> snapshots_;
  pad::Pads pads_;
  int32_t overlaySession_ = 0;
};

}  // namespace qrl
