#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/int_rect.h"

namespace qrl {

class Document;

// One canvas's history. Every change becomes one step: either a function step
// (a label and a pair of functions that take the change back and make it
// again, each holding what it works on: a document, a map, a tile set) or a
// stroke step (the 64 x 64 tiles one paint stroke changed on one layer of one
// frame of the document it was begun on, with their bytes before and after).
// Steps name their own targets, so the history is moved with no argument;
// whoever keeps the history keeps those targets alive (and in place) as long
// as it holds steps for them.
//
// Main thread only. Nothing here reports an error: refusals return false or
// do nothing.
class UndoStack {
 public:
  using Action = std::function<void()>;

  // One 64 x 64 tile of a stroke, in the byte form of Document::GetPixelTile.
  struct Tile {
    uint32_t column = 0;  // pixel x / 64
    uint32_t row = 0;     // pixel y / 64
    std::vector<uint8_t> before;
    std::vector<uint8_t> after;
  };

  // One step. A record with neither function is a stroke step.
  struct Record {
    std::string label;
    Document* document = nullptr;  // stroke steps: the document painted
    int32_t layerId = 0;  // stroke steps: the layer painted
    int32_t frameId = 0;  // stroke steps: the frame painted; 0 none
    std::vector<Tile> tiles;  // stroke steps: changed tiles in first-touch order
    std::unordered_map<uint32_t, size_t> tileIndex;  // open stroke only: row << 16 | column -> tiles
    Action undo;
    Action redo;
    std::string mergeKey;   // empty: never merges
    std::string layerName;  // stroke steps: the layer's name when the stroke began
    double time = 0;        // seconds since 1970 when the step was made
    uint64_t extraBytes = 0;  // memory held besides the tiles (a combined group's children)
    // A combined group: its steps in the order they were made, undone in
    // reverse. Joining onto a group adds to this list rather than wrapping the
    // group in a new one, so a long run of joined steps stays one level deep.
    std::shared_ptr<std::vector<Record>> children;
    // Which state of the canvas the step leaves: a number no other state of
    // this history has (a combined group leaves its last child's state).
    uint64_t state = 0;

    bool IsStroke() const { return !undo && !redo && !children; }
  };

  // One row of the History list.
  struct HistoryEntry {
    std::string label;
    std::string layerName;  // stroke steps only
    double time = 0;
    uint64_t bytes = 0;  // estimate of the memory the step holds
  };

  // The history's limits: at most `MaxSteps()` done steps, and the done and
  // undone steps together within `ByteBudget()` bytes (their History
  // estimates). Past either, the oldest done steps are dropped once no group
  // is open; the newest step always stays.
  static constexpr uint64_t kDefaultMaxSteps = 1000;
  static constexpr uint64_t kDefaultByteBudget = uint64_t(1) << 30;

  const std::vector<Record>& UndoList() const { return undoList; }  // done steps, oldest first
  const std::vector<Record>& RedoList() const { return redoList; }  // undone steps; the last is redone next
  bool StrokeOpen() const { return strokeOpen; }
  // Raised by every push, merge, recorded stroke, undo, redo, combined group
  // and forgetting; whoever keeps a cache of the document compares it.
  uint64_t ChangeCounter() const { return changeCounter; }
  int32_t GroupDepth() const { return groupDepth; }
  // The open group will take the step of the group before it into its own
  // (unless that would pass the byte budget).
  bool GroupJoins() const { return groupJoins; }
  // The last outermost group closed took the step before it into its own.
  bool LastGroupJoined() const { return lastGroupJoined; }
  // The frame id of the stroke step the last move of the counter came from
  // (recorded, undone or redone); 0 when it came from anything else.
  int32_t LastChangeFrame() const { return lastChangeFrame; }
  uint64_t MaxSteps() const { return maxSteps; }
  void SetMaxSteps(uint64_t steps);
  uint64_t ByteBudget() const { return byteBudget; }
  void SetByteBudget(uint64_t bytes);
  // The History estimate of every done and undone step.
  uint64_t Bytes() const { return undoBytes + redoBytes; }
  // True once, after the byte budget first dropped old steps (so the user is
  // told once, not at every step).
  bool TakeBudgetNotice();

  // The next Push starts a step of its own even with the same merge key (the
  // end of a drag).
  void EndMerging() { lastMergeable = false; }
  // The next joinable group starts a step of its own.
  void ForgetGroupJoin() { lastGroupEnd = ~uint64_t(0); }
  // Marks the history as moved without a step (for callers that change the
  // document outside the history and want autosave to notice). No step can
  // take that change back, so the save point is forgotten.
  void NoteChange() {
    ++changeCounter;
    ForgetSavePoint();
  }

  // The save point: the place in the history whose state the canvas's file
  // holds. A new history starts there. Saving marks the place the history is
  // at now; undoing or redoing back to it makes the canvas unchanged again.
  // A place forgotten (dropped from the history, or undone and then replaced
  // by a new step) is never reached again, nor is a forgotten save point.
  void MarkSavePoint() { savedState = strokeOpen ? kNoState : CurrentState(); }
  // The canvas differs from its file in a way no step takes back.
  void ForgetSavePoint() { savedState = kNoState; }
  // The history is at its save point (and no stroke is open).
  bool AtSavePoint() const { return !strokeOpen && savedState == CurrentState(); }
  // A canvas marked changed (canvasChanged) while its history is at the save
  // point was changed by something no step holds: the save point goes, so
  // undoing never hides that change. Done before every step is put back or
  // made again; the owner calls it too once each user action has ended.
  void NoticeOutsideChanges() {
    if (canvasChanged && savedState != kNoState && AtSavePoint() && canvasChanged()) ForgetSavePoint();
  }
  // Forgets up to `count` of the oldest done steps; the number forgotten.
  // Nothing while a stroke or a group is open.
  size_t ForgetOldest(size_t count);
  // Forgets every step, as a new history, keeping the limits and onStepApplied;
  // it is at its save point when the old one was.
  void Clear();
  // Forgets the redo steps; false when there were none or a stroke is open.
  bool ClearRedo();

  // Records a change the caller has already made: `undo` must put its target
  // back as it was before, `redo` make the change again from there.
  // Neither is called now. When the key is not empty and the last step was
  // pushed with the same key (with nothing pushed, painted or undone since and
  // no redo steps), the step takes over `redo` instead of adding a step, so a
  // drag stays one step. While a stroke is open the functions are dropped.
  // `bytes` is the memory the functions hold (copies of layers, frames or
  // the whole document), counted against the byte budget.
  void Push(const std::string& label, Action undo, Action redo, const std::string& mergeKey = {},
            uint64_t bytes = 0);

  // Opens a paint stroke on the document's active layer and current frame,
  // closing any open stroke first. The stroke's step keeps the document: it
  // is undone and redone there, whatever layer or frame is current then.
  void BeginStroke(Document& document, const std::string& label);
  // Call before painting inside `rect`: keeps the current bytes of each tile
  // it overlaps that the stroke has not captured yet. The rectangle is clipped
  // to the picture. Nothing without an open stroke or when the stroke's layer
  // is gone. When another frame has become current since the stroke began,
  // the stroke is first ended and a new one (same label) begun on that frame.
  void TouchRect(const Document& document, const IntRect& rect);
  // The same for the listed 64 x 64 tiles (column, row: pixel x and y / 64);
  // tiles outside the picture are passed over. The copies of many tiles are
  // spread over the workers.
  void TouchTiles(const Document& document, const std::vector<std::pair<int32_t, int32_t>>& tiles);
  // Closes the stroke and records it as one step holding only the tiles whose
  // bytes changed, read from the stroke's own frame even when another frame
  // is shown now. A stroke that changed nothing (or whose layer or frame is
  // gone) records nothing and keeps the redo steps.
  void EndStroke(const Document& document);
  // Closes the stroke and writes every captured tile back as it was; records
  // nothing and keeps the redo steps.
  void CancelStroke();

  // Takes the last step back. False when there is none or a stroke is open.
  bool Undo();
  // Takes back the last step and forgets it, leaving no redo step: a drag
  // abandoned with Escape. Only a step pushed with `mergeKey` (not empty) and
  // none of a group; false, with nothing changed, otherwise or while a stroke
  // is open.
  bool DropLastStep(const std::string& mergeKey);
  // The History estimate of the steps the open group has made so far.
  uint64_t GroupBytes() const;
  // Takes back every step the open group has made and forgets them, leaving
  // no redo steps: a change refused after it was made. The group stays open
  // (its end then records nothing). False when it has made none or a stroke
  // is open.
  bool TakeBackGroup();
  // Makes the last undone step again. False when there is none or a stroke is open.
  bool Redo();
  // Undoes or redoes until `done` steps are done. False when a stroke is open
  // or there are not enough steps (then every step that could be redone is).
  bool GoTo(size_t done);

  // Opens a group; the steps pushed until the matching EndGroup become one
  // step labelled `label`. Nested groups only count depth. A joinable group
  // that opens right after another joinable group closed (nothing happened in
  // between, no redo steps) with the same label, or with a `joined` label
  // given, takes that group's step into its own, labelled `joined` when given.
  void BeginGroup(const std::string& label, bool joinable = false, const std::string& joined = {});
  // Closes a group; the outermost close combines its steps and trims the
  // history to maxSteps. Nothing when no group is open.
  void EndGroup();

  // The History list: done steps oldest first, then the redo steps in the
  // order Redo would bring them back. `position` is the number of done steps.
  std::vector<HistoryEntry> History(size_t& position) const;
  // One History row for a step, with an estimate of the memory it holds.
  static HistoryEntry MakeHistoryEntry(const Record& record);

  // Called after each step the history puts back or makes again (undo,
  // redo, going to a step, a group taken back, a drag dropped, a stroke
  // cancelled): the history's owner marks its canvas changed there, since
  // the steps change only what they hold.
  std::function<void()> onStepApplied;
  // Whether the history's canvas is marked changed (NoticeOutsideChanges).
  std::function<bool()> canvasChanged;

 private:
  friend struct UndoStackTestAccess;

  // Applies a step (ApplyStep) and tells onStepApplied.
  void Apply(const Record& record, bool redo);
  void Trim();
  // Appends a step to the done list, counting its bytes.
  void AddDone(Record record);
  // Takes the newest `count` done steps off the list, oldest first.
  std::vector<Record> TakeLast(size_t count);
  // Takes the oldest `count` done steps off the list; the state before the
  // list is then the last one's.
  void DropOldest(size_t count);
  // The state the canvas is in: the last done step's, else the one before them.
  uint64_t CurrentState() const { return undoList.empty() ? baseState : undoList.back().state; }
  uint64_t NewState() { return ++lastState; }
  static uint64_t StepBytes(const Record& record) { return MakeHistoryEntry(record).bytes; }
  // The open stroke's layer's index, the stroke first moved to the frame now
  // shown (TouchRect); -1 without an open stroke or when its layer is gone.
  int32_t StrokeLayerNow(const Document& document);
  // Adds the tile to the open stroke's list unless it is there already; its
  // bytes are read by CaptureFrom.
  void ListTile(int32_t tx, int32_t ty);
  // Reads the bytes of the stroke's tiles from `first` on.
  void CaptureFrom(const Document& document, int32_t layer, size_t first);

  std::vector<Record> undoList;  // done steps, oldest first
  std::vector<Record> redoList;  // undone steps; the last is redone next
  uint64_t undoBytes = 0, redoBytes = 0;  // History estimates of the two lists
  Record stroke;                 // the open stroke
  bool strokeOpen = false;
  uint64_t maxSteps = kDefaultMaxSteps;
  uint64_t byteBudget = kDefaultByteBudget;
  bool budgetDropped = false;   // the budget has dropped steps and not said so yet
  bool budgetTold = false;      // said once already
  bool lastMergeable = false;   // the last step came from Push with a key and may take merges
  uint64_t changeCounter = 0;
  static constexpr uint64_t kNoState = ~uint64_t(0);
  uint64_t lastState = 0;   // the last state number given out
  uint64_t baseState = 0;   // the state before the oldest done step
  uint64_t savedState = 0;  // the save point's state; kNoState none
  int32_t lastChangeFrame = 0;
  int32_t groupDepth = 0;
  uint64_t groupSteps = 0;  // steps added since the outermost BeginGroup, less those undone
  std::string groupLabel;
  bool groupMergeable = false;
  uint64_t lastGroupEnd = ~uint64_t(0);  // changeCounter right after the last joinable group combined
  bool groupJoins = false;
  bool lastGroupJoined = false;
  std::string joinedLabel;
};

// Applies one step to its own target: a function step calls redo or undo; a
// stroke step makes its frame current in its document and writes its tiles'
// after (redo) or before (undo) bytes into its layer. A stroke step whose
// frame or layer no longer exists changes nothing; otherwise its document is
// marked changed.
void ApplyStep(const UndoStack::Record& record, bool redo);

}  // namespace qrl
