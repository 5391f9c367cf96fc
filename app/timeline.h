#pragma once
// The Timeline window's headless steps: the playback clock and the step it
// shows, the preview's counts and geometry, and every edit the window makes
// (each through SpriteModule::EditSprites, one undo step with its label), including
// the two drags that write into the document while the mouse is held and
// make their one step on release. The window itself is drawn by
// App::DrawTimelineWindow (panels/animation/timeline_window.cpp).
#include <cstdint>
#include <string>
#include <vector>

#include "sprites/sprite_set.h"

namespace qrl {

class App;
struct SpriteEditState;

// Where playback stands: the animation's length in frames, the playback
// frame (wrapped into the length unless the loop mode is Once) and the step
// it shows (-1: none).
struct TimelinePlayback {
  int64_t length = 0;
  int64_t frame = 0;
  int32_t shown = -1;
};

// The playback at `clock` seconds and `frameRate` frames a second (a rate
// below 1 counts as 1).
TimelinePlayback TimelinePlaybackAt(const Animation& animation, int32_t frameRate, double clock);

// Whether playing on from `clock` shows anything new (another frame of the
// counter or another step): an animation over one frame long, unless it
// plays once and has reached its last frame. While it does, the frame loop
// keeps drawing with no input to wake it.
bool TimelineMovesOn(const Animation& animation, int32_t frameRate, double clock);

// The preview's counter: the frame from 1, capped at the length, over the
// length ("7 / 12"); "0 / 0" for an animation of length 0.
std::string TimelineCounter(const TimelinePlayback& playback);

// The most pieces that cover any one pixel row: a piece covers its cel's
// height in rows from its y (the cel's width when the cel is stored turned).
// Pieces naming no cel of the sprite cover nothing. 0 without pieces.
int32_t PiecesOnALine(const Sprite& sprite, const std::vector<PosePiece>& pieces);

// The step drawn faintly behind step `shown` of `count` steps: the one
// before, the last before the first; -1 with no step shown or fewer than two.
int32_t OnionSkinStep(int32_t shown, int32_t count);

// The clock that a click on step `step` seeks to: the stored durations of the
// steps before it over the frame rate (at least 1).
double StepClickClock(const Animation& animation, int32_t step, int32_t frameRate);

// Takes step `from` out and puts it in at index `to`: dropped forward it ends
// just after the step it was dropped on, dropped back just before it. False
// (nothing moved) when either index names no step or they are equal.
bool MoveAnimationStep(std::vector<AnimationStep>& steps, int32_t from, int32_t to);

// A step block's width in pixels: its duration (at least 1) in frames of
// `pixelsPerFrame`, at least 6.
float StepBlockWidth(const AnimationStep& step, float pixelsPerFrame);

// The duration that dragging a block's right edge to `mouseX` gives, for a
// block starting at `blockX`: the frames to the mouse rounded (halves away
// from zero), 1 to 9999.
int32_t DurationFromEdge(float mouseX, float blockX, float pixelsPerFrame);

// The whole pixels a piece drag has moved along one axis: the mouse's
// movement over the zoom, rounded with halves away from zero.
int32_t PieceDragPixels(float mouseMoved, int32_t zoom);

// The playhead's x on a track starting at `trackX`: the blocks before the
// shown step, then the frames into it (0 to its duration).
float PlayheadX(const Animation& animation, const TimelinePlayback& playback, float trackX, float pixelsPerFrame);

// A step block's tooltip: its cel, its stored duration in frames and in
// milliseconds at the frame rate, ", offset" when it has one.
std::string StepTooltip(const AnimationStep& step, int32_t frameRate);

// The piece under the mouse: the last one, in list order, whose rectangle
// (its cel's stored size, `zoom` screen pixels each, from origin + its x, y
// times zoom) holds (mouseX, mouseY), left and top inclusive; -1 for none.
int32_t PieceAt(const Sprite& sprite, const std::vector<PosePiece>& pieces, float originX, float originY,
                int32_t zoom, float mouseX, float mouseY);

// --- The window's state and edits on the App ---

// The chosen animation of the chosen sprite, its index clamped into the
// animations; null without a sprite or animations.
Animation* TimelineAnimation(App& app);

// Gives a sprite without animations the empty looping "Idle", written
// straight into the document with no undo step. True when it added one.
bool GiveSpriteAnAnimation(Sprite& sprite);

// A click on a track's name: that animation chosen, its step 0, the clock at 0.
void ChooseTimelineAnimation(App& app, int32_t animation);

// A click on a step block: that animation and step chosen, playback paused
// and the clock at the step's start.
void ClickTimelineStep(App& app, int32_t animation, int32_t step);

// The edits of the tracks pane, each one undo step with its label when it
// changed anything. They work on the chosen sprite, animation and step.
void SetTimelineLoopMode(App& app, int32_t animation, LoopMode mode);  // "Loop mode"
void DropTimelineStep(App& app, int32_t from, int32_t to);             // "Move step"; the moved step chosen
void NewTimelineAnimation(App& app);                                   // "New animation", chosen, step 0
void DeleteTimelineAnimation(App& app);                                // "Delete animation"; never the last
void SetTimelineFrameRate(App& app, int32_t rate);                     // "Frame rate": 60, or else 50
void AddTimelineStep(App& app);                                        // "Add step" of the chosen cel
void DuplicateTimelineStep(App& app);                                  // "Duplicate step"
void DeleteTimelineStep(App& app);                                     // "Delete step"
void ShowCelInTimelineStep(App& app);                                  // "Show cel"
void ShowPoseInTimelineStep(App& app, int32_t pose);                   // "Show pose"
void ClearTimelineStepMoves(App& app);                                 // "Clear piece moves"

// The window's buttons as commands, which the App's command table adds
// (sprite.animation_add, .animation_delete, .step_add, .step_duplicate,
// .step_delete, .step_clear_moves): each names the sprite, animation, step or
// cel (left out: the chosen one), makes it the chosen one and runs the edit
// above. TimelineLine: the line of `name` for the window's choices, the
// chosen sprite and animation, with `step` the chosen step too.
void AddTimelineCommands(App& app);
std::string TimelineLine(const std::string& name, const SpriteEditState& chosen, bool step);

// Dragging a piece of the pose that step `shownStep` of the chosen
// animation shows, in a preview at `zoom`. StartPieceDrag starts only while
// paused and for a piece of the pose (false otherwise); MovePieceDrag writes
// the piece's new place straight into the document (the step's move of it
// with "Drag in this step only", else the pose's piece); EndPieceDrag makes
// the one undo step, "Move piece in this step" or "Move piece", when the
// set differs from the one at the start.
bool StartPieceDrag(App& app, int32_t shownStep, int32_t piece, float mouseX, float mouseY);
void MovePieceDrag(App& app, float mouseX, float mouseY, int32_t zoom);
void EndPieceDrag(App& app);

// Dragging step `step`'s right edge in animation `animation`: the set is
// kept at the start, the duration follows the mouse in the document, and the
// release makes one "Change duration" step when the set changed.
void StartEdgeDrag(App& app);
void MoveEdgeDrag(App& app, int32_t animation, int32_t step, float mouseX, float blockX, float pixelsPerFrame);
void EndEdgeDrag(App& app);

// The rows, from the sprite's origin, where step `shownStep` of the chosen
// animation breaks the per-line limits of the set's machine; empty without
// a machine with rules. Kept until the machine, the canvas's history, the
// chosen sprite or animation or the step changes, and made again every call
// while a piece is dragged.
const std::vector<int32_t>& TimelineLineRows(App& app, int32_t shownStep);

}  // namespace qrl
