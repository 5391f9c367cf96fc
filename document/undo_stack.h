#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/int_rect.h"

namespace qrl {

class Document;

// One canvas's history. Every change to a document becomes one step: either a
// function step (a label and a pair of functions that take the change back and
// make it again) or a stroke step (the 64 x 64 tiles one paint stroke changed
// on one layer of one frame, with their bytes before and after).
//
// Main thread only. Nothing here reports an error: refusals return false or
// do nothing.
class UndoStack {
 public:
  using Action = std::function<void(Document&)>;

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

    bool IsStroke() const { return !undo && !redo && !children; }
  };

  // One row of the History list.
  struct HistoryEntry {
    std::string label;
    std::string layerName;  // stroke steps only
    double time = 0;
    uint64_t bytes = 0;  // estimate of the memory the step holds
  };

  std::vector<Record> undoList;  // done steps, oldest first
  std::vector<Record> redoList;  // undone steps; the last is redone next
  Record stroke;                 // the open stroke
  bool strokeOpen = false;
  uint64_t maxSteps = 1000;
  bool lastMergeable = false;  // the last step came from Push with a key and may take merges
  uint64_t changeCounter = 0;  // raised by every push, merge, recorded stroke, undo, redo, combined group
  int32_t groupDepth = 0;
  uint64_t groupSteps = 0;  // steps added since the outermost BeginGroup, less those undone
  std::string groupLabel;
  bool groupMergeable = false;
  uint64_t lastGroupEnd = ~uint64_t(0);  // changeCounter right after the last joinable group combined
  bool groupJoins = false;
  std::string joinedLabel;

  // Records a change the caller has already made: `undo` must put the
  // document back as it was before, `redo` make the change again from there.
  // Neither is called now. When the key is not empty and the last step was
  // pushed with the same key (with nothing pushed, painted or undone since and
  // no redo steps), the step takes over `redo` instead of adding a step, so a
  // drag stays one step. While a stroke is open the functions are dropped.
  void Push(const std::string& label, Action undo, Action redo, const std::string& mergeKey = {});

  // Opens a paint stroke on the document's active layer and current frame,
  // closing any open stroke first.
  void BeginStroke(const Document& document, const std::string& label);
  // Call before painting inside `rect`: keeps the current bytes of each tile
  // it overlaps that the stroke has not captured yet. The rectangle is clipped
  // to the picture. Nothing without an open stroke or when the stroke's layer
  // is gone. When another frame has become current since the stroke began,
  // the stroke is first ended and a new one (same label) begun on that frame.
  void TouchRect(const Document& document, const IntRect& rect);
  // Closes the stroke and records it as one step holding only the tiles whose
  // bytes changed, read from the stroke's own frame even when another frame
  // is shown now. A stroke that changed nothing (or whose layer or frame is
  // gone) records nothing and keeps the redo steps.
  void EndStroke(const Document& document);
  // Closes the stroke and writes every captured tile back as it was; records
  // nothing and keeps the redo steps.
  void CancelStroke(Document& document);

  // Takes the last step back. False when there is none or a stroke is open.
  bool Undo(Document& document);
  // Takes back the last step and forgets it, leaving no redo step: a drag
  // abandoned with Escape. Only a step pushed with `mergeKey` (not empty) and
  // none of a group; false, with nothing changed, otherwise or while a stroke
  // is open.
  bool DropLastStep(Document& document, const std::string& mergeKey);
  // Makes the last undone step again. False when there is none or a stroke is open.
  bool Redo(Document& document);
  // Undoes or redoes until `done` steps are done. False when a stroke is open
  // or there are not enough steps (then every step that could be redone is).
  bool GoTo(Document& document, size_t done);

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

 private:
  void Trim();
};

// Applies one step to the document: a function step calls redo or undo; a
// stroke step makes its frame current and writes its tiles' after (redo) or
// before (undo) bytes into its layer. A stroke step whose frame or layer no
// longer exists changes nothing; otherwise the document is marked changed.
void ApplyStep(Document& document, const UndoStack::Record& record, bool redo);

}  // namespace qrl
