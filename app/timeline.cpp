// The Timeline window's clock, counts and edits (see app/timeline.h).
#include "app/picture/picture_module.h"
#include "app/timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>

#include "app/app.h"
#include "app/sprites/sprite_module.h"
#include "base/hash.h"
#include "retro/sprite_rules.h"
#include "app/canvases/canvas_module.h"

namespace qrl {

namespace {

// Turns a playback clock into a frame, a step and screen positions, and turns clicks and drags
// back into edits of the chosen sprite's animations. Ordinary edits check the chosen indices, then
// run a lambda through EditSprites, which looks its animation up again by index in the set it is
// given. The two drags work differently: the start copies the whole sprite set, each mouse move
// writes straight into the document, and the end folds the difference into one undo step. They
// share the snapshot, so a start has to come before its moves and its end.
int32_t TimelineRate(int32_t frameRate) { return std::max(frameRate, 1); }

int32_t ListSize(const auto& list) { return int32_t(list.size()); }

// The chosen sprite's chosen animation in `set`, by the chosen indices
// (clamped already by ChosenSprite and TimelineAnimation); null when they name
// nothing.
Animation* TimelineAnimationIn(App& app, SpriteSet& set) {
  // The chosen indices are read again here, so the caller must have run TimelineAnimation first to
  // bring them into range. The result points into `set`, not into the document the caller may have
  // looked at before.
  const SpriteEditState& e = app.sprites->edits;
  if (e.chosenSprite < 0 || e.chosenSprite >= ListSize(set.sprites)) return nullptr;
  Sprite& sprite = set.sprites[size_t(e.chosenSprite)];
  if (e.chosenAnimation < 0 || e.chosenAnimation >= ListSize(sprite.animations)) return nullptr;
  return &sprite.animations[size_t(e.chosenAnimation)];
}

// Runs `edit` on the chosen sprite as one undo step `label`.
void EditTimelineSprite(App& app, const std::string& label, const std::function<void(Sprite&)>& edit) {
  // Asking for the sprite also brings chosenSprite into range, which is why the index is copied
  // only afterwards and can be used in the lambda without a check.
  if (!app.sprites->ChosenSprite()) return;
  const int32_t chosen = app.sprites->edits.chosenSprite;
  app.sprites->EditSprites(label, [&](SpriteSet& set) { edit(set.sprites[size_t(chosen)]); });
}

// Runs `edit` on the chosen step as one undo step `label`, when a step is
// chosen.
void EditTimelineStep(App& app, const std::string& label, const std::function<void(AnimationStep&)>& edit) {
  Animation* animation = TimelineAnimation(app);
  const int32_t step = app.sprites->edits.chosenStep;
  // Testing the step before EditSprites means a stale chosenStep makes no edit at all, and the
  // lambda can index the steps directly.
  if (!animation || step < 0 || step >= ListSize(animation->steps)) return;
  app.sprites->EditSprites(label, [&](SpriteSet& set) {
    if (Animation* a = TimelineAnimationIn(app, set)) edit(a->steps[size_t(step)]);
  });
}

// Makes the change from the drag's snapshot to the set as it stands one undo
// step `label`, when there is a change and the canvas is still the drag's.
void FinishTimelineDrag(App& app, const std::string& label) {
  TimelineState& t = app.picture->timeline;
  Session* session = app.ActiveSession();
  if (!session || !session->document || session->id != t.dragCanvas) return;
  // This has to be a full copy, because the next statement overwrites the document's set with the
  // snapshot.
  SpriteSet now = session->document->sprites;
  // EditSprites measures the edit against the set as it finds it: hand it the
  // snapshot and let the edit put the dragged set back.
  session->document->sprites = std::move(t.dragSnapshot);
  app.sprites->EditSprites(label, [&now](SpriteSet& set) { set = std::move(now); });
  // The snapshot has been moved from, so it is set back to a known empty set.
  t.dragSnapshot = SpriteSet{};
}

void SnapshotForTimelineDrag(App& app) {
  Session* session = app.ActiveSession();
  TimelineState& t = app.picture->timeline;
  // Canvas 0 stands for no document. The id kept here is compared on later moves and on release,
  // so a drag does not write into a canvas that became active in the meantime.
  t.dragCanvas = session && session->document ? session->id : 0;
  t.dragSnapshot = t.dragCanvas ? session->document->sprites : SpriteSet{};
}

// The last move of `step` that names `piece`, or null.
PieceMove* LastMoveOfPiece(AnimationStep& step, int32_t piece) {
  // Searches from the back, so when several moves name the same piece the drag reads and changes
  // the last of them.
  for (auto it = step.moves.rbegin(); it != step.moves.rend(); ++it)
    if (it->piece == piece) return &*it;
  return nullptr;
}

// The pose piece that step `stepIndex` of the chosen animation moves, with
// its step; nulls when the step shows no pose or the piece is not in it.
struct PieceDragTarget {
  AnimationStep* step = nullptr;
  PosePiece* piece = nullptr;
};
// Goes from animation to step to pose to piece and checks each index on the way. Both pointers are
// set together at the end, so callers need to test only `piece`. They point into `set` and hold
// only until its lists change.
PieceDragTarget FindPieceDragTarget(App& app, SpriteSet& set, int32_t stepIndex, int32_t piece) {
  PieceDragTarget target;
  Animation* animation = TimelineAnimationIn(app, set);
  if (!animation || stepIndex < 0 || stepIndex >= ListSize(animation->steps)) return target;
  AnimationStep& step = animation->steps[size_t(stepIndex)];
  Sprite& sprite = set.sprites[size_t(app.sprites->edits.chosenSprite)];
  if (step.pose < 0 || step.pose >= ListSize(sprite.poses)) return target;
  Pose& pose = sprite.poses[size_t(step.pose)];
  if (piece < 0 || piece >= ListSize(pose.pieces)) return target;
  target.step = &step;
  target.piece = &pose.pieces[size_t(piece)];
  return target;
}

}  // namespace

TimelinePlayback TimelinePlaybackAt(const Animation& animation, int32_t frameRate, double clock) {
  TimelinePlayback p;
  p.length = animation.Length();
  // Rounding down keeps a frame on show for its whole duration: 0.51 seconds at 50 frames a second
  // is 25.5, so frame 25.
  p.frame = int64_t(std::floor(double(TimelineRate(frameRate)) * clock));
  // The second modulo keeps the result from 0 to length - 1 even for a negative frame: with length
  // 12, frame 25 gives 1 and frame -1 gives 11. A zero length skips the division. With Once the
  // frame runs on past the length, and the callers cap it.
  if (animation.loop != LoopMode::Once && p.length > 0) p.frame = ((p.frame % p.length) + p.length) % p.length;
  p.shown = animation.StepAt(p.frame);
  return p;
}

bool TimelineMovesOn(const Animation& animation, int32_t frameRate, double clock) {
  const TimelinePlayback p = TimelinePlaybackAt(animation, frameRate, clock);
  if (p.length < 2) return false;
  // With Once and length 12, frame 10 still has frame 11 to come, while from frame 11 on nothing
  // changes.
  return animation.loop != LoopMode::Once || p.frame < p.length - 1;
}

std::string TimelineCounter(const TimelinePlayback& playback) {
  if (playback.length < 1) return "0 / 0";
  char text[64];
  // The cap matters for Once, whose frame keeps growing: frame 30 of 12 reads "12 / 12".
  std::snprintf(text, sizeof text, "%lld / %lld",
                static_cast<long long>(std::min(playback.length - 1, playback.frame) + 1),
                static_cast<long long>(playback.length));
  return text;
}

// Sweeps down the rows with a running count of open pieces, so the cost depends on the number of
// pieces and not on their height.
int32_t PiecesOnALine(const Sprite& sprite, const std::vector<PosePiece>& pieces) {
  // Each piece opens at its first row and closes after its last; at equal
  // rows the closings come first.
  std::vector<std::pair<int64_t, int32_t>> edges;
  for (const PosePiece& piece : pieces) {
    if (piece.cel < 0 || piece.cel >= ListSize(sprite.cels)) continue;
    const Cel& cel = sprite.cels[size_t(piece.cel)];
    // A turned cel covers as many rows as its stored width.
    const int64_t rows = cel.rotated ? cel.w : cel.h;
    if (rows < 1) continue;
    edges.push_back({piece.y, +1});
    // Widened to 64 bits before adding, so a piece with a very large y does not overflow.
    edges.push_back({int64_t(piece.y) + rows, -1});
  }
  // Pairs sort by row, then by the second value, and -1 comes before +1. Two 16-row pieces at y 0
  // and y 16 therefore count as 1, while at y 0 and y 8 they count as 2.
  std::sort(edges.begin(), edges.end());
  int32_t now = 0, most = 0;
  for (const auto& edge : edges) {
    now += edge.second;
    most = std::max(most, now);
  }
  return most;
}

int32_t OnionSkinStep(int32_t shown, int32_t count) {
  if (shown < 0 || count < 2) return -1;
  // Adding `count` before the modulo keeps step 0 from going negative: of 4 steps, 0 gives 3 and 2
  // gives 1.
  return (shown - 1 + count) % count;
}

double StepClickClock(const Animation& animation, int32_t step, int32_t frameRate) {
  int64_t frames = 0;
  for (int32_t i = 0; i < step && i < ListSize(animation.steps); ++i) frames += animation.steps[size_t(i)].frames;
  return double(frames) / double(TimelineRate(frameRate));
}

bool MoveAnimationStep(std::vector<AnimationStep>& steps, int32_t from, int32_t to) {
  const int32_t n = ListSize(steps);
  if (from < 0 || to < 0 || from >= n || to >= n || from == to) return false;
  AnimationStep moved = std::move(steps[size_t(from)]);
  steps.erase(steps.begin() + from);
  // `to` is used as it stands although the erase has shifted the later steps. From A B C D, moving
  // 0 to 2 gives B C A D, and moving 3 to 1 gives A D B C. `to` is below the old size, so it is at
  // most the end of the shortened list.
  steps.insert(steps.begin() + to, std::move(moved));
  return true;
}

float StepBlockWidth(const AnimationStep& step, float pixelsPerFrame) {
  // The floor of 6 keeps very short steps wide enough to see and grab: 2 frames at 2 pixels each
  // would be only 4 wide.
  return std::max(float(std::max(step.frames, 1)) * pixelsPerFrame, 6.0f);
}

int32_t DurationFromEdge(float mouseX, float blockX, float pixelsPerFrame) {
  if (pixelsPerFrame <= 0) return 1;
  const double frames = std::round(double(mouseX - blockX) / double(pixelsPerFrame));  // halves away from zero
  // Clamped while still a double, so a far-off mouse cannot overflow the conversion to an integer.
  // With the block at 100, the mouse at 130 and 4 pixels a frame, 7.5 rounds to 8.
  return int32_t(std::clamp(frames, 1.0, 9999.0));
}

int32_t PieceDragPixels(float mouseMoved, int32_t zoom) {
  // Rounding away from zero makes both directions feel alike: at zoom 4, 6 screen pixels give 2
  // and -6 give -2.
  return int32_t(std::round(double(mouseMoved) / double(std::max(zoom, 1))));
}

float PlayheadX(const Animation& animation, const TimelinePlayback& playback, float trackX, float pixelsPerFrame) {
  float x = trackX;
  int64_t f = playback.frame;
  for (int32_t i = 0; i < playback.shown && i < ListSize(animation.steps); ++i) {
    f -= std::max(animation.steps[size_t(i)].frames, 1);
    // Adds the drawn width and not frames times pixels, because blocks at the minimum width are
    // wider than their duration. The playhead would otherwise drift away from the blocks.
    x += StepBlockWidth(animation.steps[size_t(i)], pixelsPerFrame);
  }
  if (playback.shown >= 0 && playback.shown < ListSize(animation.steps)) {
    const int64_t d = std::max(animation.steps[size_t(playback.shown)].frames, 1);
    // The clamp holds the playhead at the block's right edge when the frame has run past the shown
    // step. With steps of 6 and 4 frames at 4 pixels each, frame 8 in step 1 gives 24 + 8 = 32
    // from the track's start.
    x += float(std::clamp<int64_t>(f, 0, d)) * pixelsPerFrame;
  }
  return x;
}

std::string StepTooltip(const AnimationStep& step, int32_t frameRate) {
  char text[256];
  std::snprintf(text, sizeof text,
                "Cel %d, %d frames (%.0f ms)%s\nDrag to move it; drag its right edge to change how long.", step.cel,
                step.frames, double(step.frames) * 1000.0 / double(TimelineRate(frameRate)),
                step.offsetX != 0 || step.offsetY != 0 ? ", offset" : "");
  return text;
}

int32_t PieceAt(const Sprite& sprite, const std::vector<PosePiece>& pieces, float originX, float originY,
                int32_t zoom, float mouseX, float mouseY) {
  int32_t found = -1;
  for (int32_t i = 0; i < ListSize(pieces); ++i) {
    const PosePiece& piece = pieces[size_t(i)];
    if (piece.cel < 0 || piece.cel >= ListSize(sprite.cels)) continue;
    const Cel& cel = sprite.cels[size_t(piece.cel)];
    const float x0 = originX + float(piece.x) * float(zoom), y0 = originY + float(piece.y) * float(zoom);
    const float x1 = x0 + float(cel.w) * float(zoom), y1 = y0 + float(cel.h) * float(zoom);
    // The right and bottom edges are left out, so pieces side by side do not both claim the shared
    // edge. The search goes on after a hit because a later piece in the list wins where they
    // overlap.
    if (mouseX >= x0 && mouseX < x1 && mouseY >= y0 && mouseY < y1) found = i;
  }
  return found;
}

Animation* TimelineAnimation(App& app) {
  Sprite* sprite = app.sprites->ChosenSprite();
  if (!sprite || sprite->animations.empty()) return nullptr;
  // Taken by reference, so the clamped index is written back to the edit state. The edits below
  // rely on this when they read chosenAnimation afterwards.
  int32_t& chosen = app.sprites->edits.chosenAnimation;
  chosen = std::clamp(chosen, 0, ListSize(sprite->animations) - 1);
  return &sprite->animations[size_t(chosen)];
}

bool GiveSpriteAnAnimation(Sprite& sprite) {
  if (!sprite.animations.empty()) return false;
  sprite.animations.emplace_back();  // "Idle", no steps, looping
  return true;
}

void ChooseTimelineAnimation(App& app, int32_t animation) {
  app.sprites->edits.chosenAnimation = animation;
  app.sprites->edits.chosenStep = 0;
  app.sprites->edits.playTime = 0;
}

void ClickTimelineStep(App& app, int32_t animation, int32_t step) {
  SpriteEditState& e = app.sprites->edits;
  e.chosenAnimation = animation;
  e.chosenStep = step;
  e.playing = false;
  Animation* a = TimelineAnimation(app);
  Session* session = app.ActiveSession();
  // The choice is stored before TimelineAnimation is called, since that call looks up and clamps
  // the animation by it.
  e.playTime = a && session ? StepClickClock(*a, step, session->document->sprites.frameRate) : 0;
}

void SetTimelineLoopMode(App& app, int32_t animation, LoopMode mode) {
  EditTimelineSprite(app, "Loop mode", [&](Sprite& sprite) {
    if (animation >= 0 && animation < ListSize(sprite.animations)) sprite.animations[size_t(animation)].loop = mode;
  });
}

void DropTimelineStep(App& app, int32_t from, int32_t to) {
  Animation* animation = TimelineAnimation(app);
  // MoveAnimationStep makes the same checks, but making them here first also keeps chosenStep as
  // it was when nothing moves.
  if (!animation || from == to || from < 0 || to < 0 || from >= ListSize(animation->steps) ||
      to >= ListSize(animation->steps))
    return;
  app.sprites->EditSprites("Move step", [&](SpriteSet& set) {
    if (Animation* a = TimelineAnimationIn(app, set)) MoveAnimationStep(a->steps, from, to);
  });
  app.sprites->edits.chosenStep = to;
}

void NewTimelineAnimation(App& app) {
  if (!app.sprites->ChosenSprite()) return;
  EditTimelineSprite(app, "New animation", [](Sprite& sprite) { sprite.AddAnimation(); });
  // The sprite is fetched again because the edit may have replaced the set that an earlier pointer
  // led into.
  app.sprites->edits.chosenAnimation = ListSize(app.sprites->ChosenSprite()->animations) - 1;
  app.sprites->edits.chosenStep = 0;
}

void DeleteTimelineAnimation(App& app) {
  Sprite* sprite = app.sprites->ChosenSprite();
  // TimelineAnimation is called for its clamp as well as its result: `chosen`, read next, is then
  // a valid index to erase.
  if (!sprite || sprite->animations.size() < 2 || !TimelineAnimation(app)) return;
  const int32_t chosen = app.sprites->edits.chosenAnimation;
  EditTimelineSprite(app, "Delete animation",
                   [chosen](Sprite& s) { s.animations.erase(s.animations.begin() + chosen); });
  // Chooses the animation before the deleted one, or the new first one when index 0 was deleted.
  app.sprites->edits.chosenAnimation = std::max(chosen - 1, 0);
}

void SetTimelineFrameRate(App& app, int32_t rate) {
  app.sprites->EditSprites("Frame rate", [rate](SpriteSet& set) { set.frameRate = rate == 60 ? 60 : 50; });
}

void AddTimelineStep(App& app) {
  Sprite* sprite = app.sprites->ChosenSprite();
  if (!sprite || sprite->cels.empty() || !TimelineAnimation(app)) return;
  AnimationStep step;
  // The chosen cel may be out of range, so it is clamped. The check for an empty list above keeps
  // the upper bound from falling below 0.
  step.cel = std::clamp(app.sprites->edits.chosenCel, 0, ListSize(sprite->cels) - 1);
  step.frames = 6;
  app.sprites->EditSprites("Add step", [&](SpriteSet& set) {
    if (Animation* a = TimelineAnimationIn(app, set)) a->steps.push_back(step);
  });
  app.sprites->edits.chosenStep = ListSize(TimelineAnimation(app)->steps) - 1;
}

void DuplicateTimelineStep(App& app) {
  Animation* animation = TimelineAnimation(app);
  const int32_t step = app.sprites->edits.chosenStep;
  if (!animation || step < 0 || step >= ListSize(animation->steps)) return;
  app.sprites->EditSprites("Duplicate step", [&](SpriteSet& set) {
    if (Animation* a = TimelineAnimationIn(app, set)) {
      // Copied out first, because the insert moves elements of the same vector. The copy goes in
      // right after its source and becomes the chosen step.
      AnimationStep copy = a->steps[size_t(step)];
      a->steps.insert(a->steps.begin() + step + 1, std::move(copy));
    }
  });
  app.sprites->edits.chosenStep = step + 1;
}

void DeleteTimelineStep(App& app) {
  Animation* animation = TimelineAnimation(app);
  const int32_t step = app.sprites->edits.chosenStep;
  if (!animation || step < 0 || step >= ListSize(animation->steps)) return;
  app.sprites->EditSprites("Delete step", [&](SpriteSet& set) {
    if (Animation* a = TimelineAnimationIn(app, set)) a->steps.erase(a->steps.begin() + step);
  });
  app.sprites->edits.chosenStep = std::max(step - 1, 0);
}

void ShowCelInTimelineStep(App& app) {
  EditTimelineStep(app, "Show cel", [](AnimationStep& step) {
    step.pose = -1;
    // Moves name pieces by their index in the pose, so they mean nothing once the step shows a cel
    // or another pose.
    step.moves.clear();
  });
}

void ShowPoseInTimelineStep(App& app, int32_t pose) {
  EditTimelineStep(app, "Show pose", [pose](AnimationStep& step) {
    step.pose = pose;
    step.moves.clear();
  });
}

void ClearTimelineStepMoves(App& app) {
  EditTimelineStep(app, "Clear piece moves", [](AnimationStep& step) { step.moves.clear(); });
}

bool StartPieceDrag(App& app, int32_t shownStep, int32_t piece, float mouseX, float mouseY) {
  TimelineState& t = app.picture->timeline;
  Session* session = app.ActiveSession();
  if (app.sprites->edits.playing || piece < 0 || !session || !session->document || !TimelineAnimation(app)) return false;
  PieceDragTarget target = FindPieceDragTarget(app, session->document->sprites, shownStep, piece);
  if (!target.piece) return false;
  if (t.dragThisStepOnly) {
    const PieceMove* move = LastMoveOfPiece(*target.step, piece);
    // In this mode the drag changes an offset from the pose, which starts at 0 when the step has
    // no move of the piece. In the other mode it changes the piece's own place in the pose, and so
    // every step that shows that pose.
    t.dragStartX = move ? move->dx : 0;
    t.dragStartY = move ? move->dy : 0;
  } else {
    t.dragStartX = target.piece->x;
    t.dragStartY = target.piece->y;
  }
  t.draggedPiece = piece;
  t.dragStep = shownStep;
  t.dragMouseX = mouseX;
  t.dragMouseY = mouseY;
  // Must run before the first MovePieceDrag writes to the document, or the undo step would miss
  // part of the drag.
  SnapshotForTimelineDrag(app);
  return true;
}

void MovePieceDrag(App& app, float mouseX, float mouseY, int32_t zoom) {
  TimelineState& t = app.picture->timeline;
  Session* session = app.ActiveSession();
  if (t.draggedPiece < 0 || !session || !session->document || session->id != t.dragCanvas) return;
  if (!TimelineAnimation(app)) return;
  PieceDragTarget target = FindPieceDragTarget(app, session->document->sprites, t.dragStep, t.draggedPiece);
  if (!target.piece) return;
  // Measured from the start of the drag and not from the last move, so rounding does not add up.
  // From x 10, 17 screen pixels at zoom 4 give 10 + 4 = 14.
  const int32_t x = t.dragStartX + PieceDragPixels(mouseX - t.dragMouseX, zoom);
  const int32_t y = t.dragStartY + PieceDragPixels(mouseY - t.dragMouseY, zoom);
  if (t.dragThisStepOnly) {
    if (PieceMove* move = LastMoveOfPiece(*target.step, t.draggedPiece)) {
      move->dx = x;
      move->dy = y;
    } else {
      // The first move of a piece without an entry adds one, and later calls find it and change it
      // in place.
      target.step->moves.push_back(PieceMove{t.draggedPiece, x, y});
    }
  } else {
    target.piece->x = x;
    target.piece->y = y;
  }
}

void EndPieceDrag(App& app) {
  TimelineState& t = app.picture->timeline;
  if (t.draggedPiece < 0) return;
  // Cleared before finishing, so the drag is over even when the canvas has changed and no undo
  // step is made.
  t.draggedPiece = -1;
  FinishTimelineDrag(app, t.dragThisStepOnly ? "Move piece in this step" : "Move piece");
}

void StartEdgeDrag(App& app) {
  app.picture->timeline.edgeDragging = true;
  SnapshotForTimelineDrag(app);
}

void MoveEdgeDrag(App& app, int32_t animation, int32_t step, float mouseX, float blockX, float pixelsPerFrame) {
  Session* session = app.ActiveSession();
  Sprite* sprite = app.sprites->ChosenSprite();
  if (!app.picture->timeline.edgeDragging || !sprite || !session || session->id != app.picture->timeline.dragCanvas) return;
  if (animation < 0 || animation >= ListSize(sprite->animations)) return;
  Animation& a = sprite->animations[size_t(animation)];
  if (step < 0 || step >= ListSize(a.steps)) return;
  // Written without an undo step. EndEdgeDrag later compares the whole set with the snapshot taken
  // by StartEdgeDrag.
  a.steps[size_t(step)].frames = DurationFromEdge(mouseX, blockX, pixelsPerFrame);
}

void EndEdgeDrag(App& app) {
  if (!app.picture->timeline.edgeDragging) return;
  app.picture->timeline.edgeDragging = false;
  FinishTimelineDrag(app, "Change duration");
}

const std::vector<int32_t>& TimelineLineRows(App& app, int32_t shownStep) {
  TimelineState& t = app.picture->timeline;
  Session* session = app.ActiveSession();
  Animation* animation = TimelineAnimation(app);
  const SpriteRules* rules =
      session && session->document ? FindSpriteRules(session->document->sprites.hardware) : nullptr;
  // A null animation also covers a missing sprite, so the sprite can be dereferenced further down.
  if (!rules || !animation || shownStep < 0 || shownStep >= ListSize(animation->steps)) {
    t.lineCheckKey = 0;
    t.lineCheckRows.clear();
    return t.lineCheckRows;
  }
  uint64_t key = MixKey(kKeyStart, std::hash<std::string>{}(rules->name));
  key = MixKey(key, session->undo.ChangeCounter());
  key = MixKey(key, uint64_t(session->id));
  // The cast through uint32_t keeps a negative index from filling the upper half of the key with
  // sign bits.
  for (int32_t v : {app.sprites->edits.chosenSprite, app.sprites->edits.chosenAnimation, shownStep})
    key = MixKey(key, uint64_t(uint32_t(v)));
  // Drag moves write to the document without going through EditSprites, so the key cannot be
  // relied on to show them and the kept rows are passed over until release.
  if (key == t.lineCheckKey && t.draggedPiece < 0) return t.lineCheckRows;
  t.lineCheckKey = key;
  t.lineCheckRows.clear();
  CheckSpriteCel(*session->document, *app.sprites->ChosenSprite(), animation->steps[size_t(shownStep)], *rules,
                 app.canvases->ViewLayerMask(app.workspace.activeView), &t.lineCheckRows);
  // The reference leads to the list kept in the window's state, so the next call may change what
  // the caller sees.
  return t.lineCheckRows;
}

}  // namespace qrl
