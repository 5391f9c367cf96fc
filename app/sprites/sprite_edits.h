#pragma once
// What the sprite windows share: the chosen sprite, animation, step, cel and
// pose, the settings of the grid, the split into hardware pieces and the
// 9-patch preview, the scene the sprite plays over, the cached pictures and
// check results, and the snapshot that a widget editing sprites in place is
// measured against. It lives as long as the App and is kept across documents:
// the chosen indices are clamped where they are used, never reset. The App
// holds one (SpriteModule::edits); the edits themselves are SpriteModule::EditSprites and
// App::TrackSpriteEdit (app/sprites/sprite_edits.cpp).
#include <cstdint>
#include <functional>
#include <vector>

#include "retro/sprite_rules.h"
#include "sprites/sprite_set.h"

namespace qrl {

// What the widget drawn last did in this frame, as the interface library
// reports it.
struct TrackedWidget {
  bool activated = false;          // it became the active widget in this frame
  bool releasedAfterEdit = false;  // it stopped being active in this frame and its value changed meanwhile
};

// The cel thumbnails of the chosen sprite, one picture with a box per cel.
struct CelAtlas {
  struct Box {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // atlas pixels; x0 >= x1: the cel has no place
  };
  uint32_t texture = 0;  // OpenGL texture, 0 none
  int32_t width = 0, height = 0;
  uint64_t hash = 0;       // of what it was made from
  std::vector<Box> boxes;  // one per cel, in cel order
  uint64_t rebuilds = 0;   // how often its pixels were made
};

// What App::PrepareScenePreview asks of the window side: keep the scene
// texture, make it again from the pixels given, or let it go.
enum class ScenePreviewStep { Keep, Remake, Release };

struct SpriteEditState {
  // The chosen indices: into the active document's sprites, the chosen
  // sprite's animations, the chosen animation's steps, the chosen sprite's
  // cels and poses.
  int32_t chosenSprite = 0;
  int32_t chosenAnimation = 0;
  int32_t chosenStep = 0;
  int32_t chosenCel = 0;
  int32_t chosenPose = 0;

  // Splitting a cel into hardware pieces: the piece size (1 to 256 each way)
  // and the two flags.
  int32_t pieceWidth = 8, pieceHeight = 8;
  bool skipEmptyPieces = true;
  bool reuseMirrored = true;  // reuse identical and mirrored pieces

  // "Add from grid": the cel size (1 to 1024 each way) and "Skip empty".
  int32_t gridCelWidth = 16, gridCelHeight = 16;
  bool skipEmptyGridCells = true;

  // The 9-patch preview's size; 0 x 0 until first used (then twice the
  // sprite's size).
  int32_t ninePreviewWidth = 0, ninePreviewHeight = 0;

  // The canvas the sprite plays over (its id, 0 none) and where the sprite's
  // origin sits on it, in scene pixels.
  int32_t scene = 0;
  int32_t sceneX = 160, sceneY = 120;

  // The sprite export dialog: the row of the sprite format table it starts
  // with, and a request to open it on the next frame.
  int32_t exportFormat = 0;
  bool openExportDialog = false;

  // The timeline's playing: whether it plays and its time in seconds. A
  // click on a hardware finding pauses it at the finding's step.
  bool playing = true;
  double playTime = 0;

  // The sprite set as it was when the last tracked widget became active, and
  // the id of the canvas it came from (a release on another canvas makes no
  // step). Replaced at each activation, never cleared.
  SpriteSet snapshot;
  int32_t snapshotCanvas = 0;

  // Cached pictures and results, remade when their hash changes.
  CelAtlas celAtlas;
  uint32_t sceneTexture = 0;  // OpenGL texture, 0 none
  uint64_t sceneHash = 0;
  // A tile-map scene whose layers blend (partly clear colours, tints,
  // opacities): the whole map flattened in colour (PackRgba, the map's
  // width), kept while its hash (the scene's hash without the rectangle)
  // holds.
  std::vector<uint32_t> sceneColours;
  int32_t sceneColoursWidth = 0;
  uint64_t sceneColoursHash = 0;
  std::vector<SpriteIssue> issues;  // the hardware check's findings
  uint64_t issuesHash = 0;

  // Asked by SpriteModule::TrackSpriteEdit for the status of the widget drawn last; the
  // window side sets it. Unset (without a window), no widget is ever active.
  std::function<TrackedWidget()> lastWidget;

  // The active document's sprite set as it stood when its canvas's history
  // last moved, with what tells that moment apart (canvas id, document serial,
  // the history's change counter). A widget that changes its value in the
  // very frame it becomes active (a slider jumps to the click) has already
  // written the set when SpriteModule::TrackSpriteEdit first sees it; the snapshot then
  // comes from here.
  struct Settled {
    SpriteSet set;
    int32_t session = 0;
    uint64_t serial = 0;
    uint64_t changeCounter = 0;
    bool valid = false;
  } settled;
};

}  // namespace qrl
