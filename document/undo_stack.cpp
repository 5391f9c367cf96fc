/*
 * Keeps the history of edits as two lists of steps, done and undone, and moves steps between them
 * by applying them backwards or forwards. A step is a pair of functions, a stroke holding the
 * pixel tiles it changed, or a group of other steps. A stroke must announce the tiles it will
 * paint before painting them, and EndStroke then reads the new pixels. Byte counts and a step
 * limit decide when the oldest steps go, and trimming waits while a group is open. A change
 * counter tells whether anything happened between two groups.
 */
#include "document/undo_stack.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

#include "base/worker_pool.h"
#include "document/document.h"

namespace qrl {
namespace {

// Wall clock time in seconds since the epoch, with fractions.
double Now() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Steps remember a frame by id, so they still find it after its position in the list has changed.
int32_t FindFrame(const Document& document, int32_t id) {
  for (size_t i = 0; i < document.frames.size(); ++i)
    if (document.frames[i].id == id) return int32_t(i);
  return -1;
}

// Tiles a worker copies at a time: fewer than this run on the caller alone.
constexpr int kTilesAShare = 16;

// The id of the current frame; 0 when the index is out of range.
int32_t CurrentFrameId(const Document& document) {
  const int32_t i = document.currentFrame;
  return i >= 0 && size_t(i) < document.frames.size() ? document.frames[size_t(i)].id : 0;
}

// A step standing for several: the children are shared, so copying the step
// between the undo and redo lists never copies them.
UndoStack::Record Combine(std::vector<UndoStack::Record> children, const std::string& label) {
  // The children are consumed. The combined step takes the time and the state of the last one,
  // since that is where the document stands once all are done.
  UndoStack::Record combined;
  combined.label = label;
  combined.time = children.empty() ? Now() : children.back().time;
  auto flat = std::make_shared<std::vector<UndoStack::Record>>();
  flat->reserve(children.size());
  for (UndoStack::Record& child : children) {
    // Measured before the child is moved from below, as its label and tiles would be gone
    // afterwards.
    combined.extraBytes += UndoStack::MakeHistoryEntry(child).bytes;
    if (child.children) {
      // A group joined onto: its steps become ours, one level deep.
      if (child.children.use_count() == 1) {
        // Moving is allowed only when no other record shares this list; otherwise the other record
        // would be left with emptied steps, so they are copied.
        for (UndoStack::Record& grandchild : *child.children) flat->push_back(std::move(grandchild));
      } else {
        flat->insert(flat->end(), child.children->begin(), child.children->end());
      }
    } else {
      flat->push_back(std::move(child));
    }
  }
  if (!flat->empty()) combined.state = flat->back().state;
  combined.children = std::move(flat);
  return combined;
}

}  // namespace

// Applies a step to the document without touching the lists or telling the owner. A group is
// redone from first to last and undone from last to first, because each child expects the document
// as its neighbour left it.
void ApplyStep(const UndoStack::Record& record, bool redo) {
  if (record.children) {
    if (redo) {
      for (const UndoStack::Record& child : *record.children) ApplyStep(child, true);
    } else {
      for (auto it = record.children->rbegin(); it != record.children->rend(); ++it) ApplyStep(*it, false);
    }
    return;
  }
  if (!record.IsStroke()) {
    const UndoStack::Action& action = redo ? record.redo : record.undo;
    if (action) action();
    return;
  }
  if (!record.document) return;
  Document& document = *record.document;
  // Both targets are looked up before anything moves, so a step whose layer
  // has gone does not switch frames either.
  int32_t frame = -1;
  // A frame id of 0 means the stroke had no valid frame, so the current one is left as it is.
  if (record.frameId != 0) {
    frame = FindFrame(document, record.frameId);
    if (frame < 0) return;
  }
  const int32_t layer = document.FindLayer(record.layerId);
  if (layer < 0) return;
  if (frame >= 0) document.SetCurrentFrame(frame);  // swaps buffers; the layer list stays as it is
  for (const UndoStack::Tile& tile : record.tiles)
    document.PutPixelTile(document.layers[layer], int32_t(tile.column), int32_t(tile.row),
                          redo ? tile.after : tile.before);
  document.changed = true;
}

// Swaps in a fresh stack that keeps only the limits and the callbacks. The save point is asked
// about while the old lists are still there, and a stack that was away from it stays away.
void UndoStack::Clear() {
  UndoStack fresh;
  fresh.maxSteps = maxSteps;
  fresh.byteBudget = byteBudget;
  fresh.onStepApplied = std::move(onStepApplied);
  fresh.canvasChanged = std::move(canvasChanged);
  if (!AtSavePoint()) fresh.ForgetSavePoint();
  *this = std::move(fresh);
}

void UndoStack::Apply(const Record& record, bool redo) {
  ApplyStep(record, redo);
  if (onStepApplied) onStepApplied();
}

// Drops the oldest done steps until both limits hold. The bytes of undone steps count too, though
// only done steps are dropped. With done steps of 40, 30 and 50 bytes, nothing undone and a budget
// of 90, the first goes (120 to 80) and the loop stops.
void UndoStack::Trim() {
  size_t drop = 0;
  uint64_t bytes = undoBytes + redoBytes;
  const size_t count = undoList.size();
  bool overBudget = false;
  // The newest step always stays, however big: it is the edit just made.
  while (drop < count) {
    const bool tooMany = count - drop > maxSteps;
    const bool tooBig = bytes > byteBudget && count - drop > 1;
    if (!tooMany && !tooBig) break;
    // A step that the count limit would drop anyway is not blamed on the byte budget.
    if (!tooMany) overBudget = true;
    bytes -= std::min(bytes, StepBytes(undoList[drop]));
    ++drop;
  }
  if (drop == 0) return;
  DropOldest(drop);
  if (overBudget && !budgetTold) budgetDropped = true;
}

// Needs a count from 1 to the size of the list. The state of the newest dropped step becomes the
// base state, which is where undoing everything left now leads.
void UndoStack::DropOldest(size_t count) {
  for (size_t i = 0; i < count; ++i) undoBytes -= std::min(undoBytes, StepBytes(undoList[i]));
  baseState = undoList[count - 1].state;
  undoList.erase(undoList.begin(), undoList.begin() + std::ptrdiff_t(count));
}

// Does not trim; callers do that when no group is open, so that a group's steps are still there
// when it ends.
void UndoStack::AddDone(Record record) {
  undoBytes += StepBytes(record);
  undoList.push_back(std::move(record));
}

void UndoStack::SetMaxSteps(uint64_t steps) {
  // A limit of 0 counts as 1.
  maxSteps = std::max<uint64_t>(steps, 1);
  // An open group counts its steps from the end of the list, so the new limit waits for a later
  // trim.
  if (groupDepth == 0 && !strokeOpen) Trim();
}

void UndoStack::SetByteBudget(uint64_t bytes) {
  byteBudget = bytes;
  if (groupDepth == 0 && !strokeOpen) Trim();
}

// True at most once in the life of the stack's flags: taking the notice sets `budgetTold`, and
// Trim then raises no other.
bool UndoStack::TakeBudgetNotice() {
  if (!budgetDropped) return false;
  budgetDropped = false;
  budgetTold = true;
  return true;
}

size_t UndoStack::ForgetOldest(size_t count) {
  if (strokeOpen || groupDepth > 0) return 0;
  const size_t removed = std::min(count, undoList.size());
  if (removed == 0) return 0;
  DropOldest(removed);
  lastMergeable = false;
  lastChangeFrame = 0;
  // Moving the counter on also stops the next group from joining the last one, since it no longer
  // matches `lastGroupEnd`.
  ++changeCounter;
  return removed;
}

bool UndoStack::ClearRedo() {
  if (redoList.empty() || strokeOpen) return false;
  redoList.clear();
  redoBytes = 0;
  lastChangeFrame = 0;
  ++changeCounter;
  return true;
}

// Adds a step already carried out, or folds it into the last one when the merge key matches. A
// push during a stroke is ignored. Undo, redo and strokes clear `lastMergeable`, so equal keys
// merge only when nothing of that kind came between them.
void UndoStack::Push(const std::string& label, Action undo, Action redo, const std::string& mergeKey,
                     uint64_t bytes) {
  if (strokeOpen) return;
  lastChangeFrame = 0;
  if (!mergeKey.empty() && lastMergeable && !undoList.empty() && undoList.back().mergeKey == mergeKey &&
      redoList.empty()) {
    Record& last = undoList.back();
    // The first undo stays and the newest redo replaces the old one. Changes from 1 to 2 and from
    // 2 to 3 become one step that undoes to 1 and redoes to 3.
    last.redo = std::move(redo);
    last.state = NewState();
    // A merged step is charged its largest size: 100 bytes followed by 160 adds 60, and a later
    // 120 adds nothing.
    if (bytes > last.extraBytes) {
      undoBytes += bytes - last.extraBytes;
      last.extraBytes = bytes;
    }
    ++changeCounter;
    if (groupDepth == 0) Trim();
    return;
  }
  Record record;
  record.label = label;
  record.undo = std::move(undo);
  record.redo = std::move(redo);
  record.mergeKey = mergeKey;
  record.time = Now();
  record.extraBytes = bytes;
  record.state = NewState();
  // A step needs at least one function to be told apart from a stroke; a
  // caller that gave neither still gets a step that does nothing.
  if (!record.undo && !record.redo) record.undo = [] {};
  AddDone(std::move(record));
  // The undone steps started from a state that this edit has replaced, so they can't be redone any
  // more.
  redoList.clear();
  redoBytes = 0;
  if (groupDepth == 0) Trim();
  lastMergeable = !mergeKey.empty();
  if (groupDepth > 0) ++groupSteps;
  ++changeCounter;
}

// An open stroke is ended first and keeps its own step. The stroke holds a pointer to the
// document, which therefore has to outlive the step.
void UndoStack::BeginStroke(Document& document, const std::string& label) {
  if (strokeOpen) EndStroke(document);
  stroke = Record{};
  stroke.label = label;
  stroke.document = &document;
  stroke.time = Now();
  if (const Layer* layer = document.ActiveLayer()) {
    stroke.layerId = layer->id;
    stroke.layerName = layer->name;
  }
  stroke.frameId = CurrentFrameId(document);
  strokeOpen = true;
}

int32_t UndoStack::StrokeLayerNow(const Document& document) {
  if (!strokeOpen) return -1;
  // The frame changed under the open stroke: what it painted on its own frame
  // becomes its step, and the painting goes on as a stroke of the frame now
  // shown, so no step ever holds the pixels of two frames.
  if (stroke.frameId != 0 && stroke.frameId != CurrentFrameId(document)) {
    // Label and document are copied out first because EndStroke empties `stroke`.
    const std::string label = stroke.label;
    Document* painted = stroke.document;
    EndStroke(document);
    BeginStroke(*painted, label);
  }
  return document.FindLayer(stroke.layerId);
}

void UndoStack::ListTile(int32_t tx, int32_t ty) {
  // The row goes in the upper 16 bits and the column in the lower: column 3, row 2 gives 2 * 65536
  // + 3 = 131075. Both must stay below 65536 for keys to be unique.
  const uint32_t key = (uint32_t(ty) << 16) | uint32_t(tx);
  // A tile already listed is left alone, so its "before" pixels stay those from the start of the
  // stroke, however often it is painted over.
  if (!stroke.tileIndex.emplace(key, stroke.tiles.size()).second) return;
  Tile tile;
  tile.column = uint32_t(tx);
  tile.row = uint32_t(ty);
  stroke.tiles.push_back(std::move(tile));
}

// Reads the "before" pixels of the tiles listed from `first` on, so it has to run before they are
// painted. Each worker writes only its own tiles, and the list does not grow meanwhile.
void UndoStack::CaptureFrom(const Document& document, int32_t layer, size_t first) {
  const int count = int(stroke.tiles.size() - first);
  // A brush's few tiles are read at once; a whole layer's over the workers.
  ParallelFor(count, kTilesAShare, [&](int a, int b) {
    for (int i = a; i < b; ++i) {
      Tile& tile = stroke.tiles[first + size_t(i)];
      document.GetPixelTile(document.layers[layer], int32_t(tile.column), int32_t(tile.row), tile.before);
    }
  });
}

void UndoStack::TouchRect(const Document& document, const IntRect& rect) {
  const int32_t layer = StrokeLayerNow(document);
  if (layer < 0) return;
  // The rectangle includes its last column and row, hence the - 1 here and the <= in the loops.
  // With a tile size of 16, x from 10 to 35 would cover columns 0 to 2.
  const IntRect r = rect.Intersect(IntRect{0, 0, document.width - 1, document.height - 1});
  if (r.Empty()) return;
  const size_t first = stroke.tiles.size();
  const int32_t size = Document::kTileSize;
  for (int32_t ty = r.y0 / size; ty <= r.y1 / size; ++ty)
    for (int32_t tx = r.x0 / size; tx <= r.x1 / size; ++tx) ListTile(tx, ty);
  CaptureFrom(document, layer, first);
}

void UndoStack::TouchTiles(const Document& document, const std::vector<std::pair<int32_t, int32_t>>& tiles) {
  const int32_t layer = StrokeLayerNow(document);
  if (layer < 0) return;
  const size_t first = stroke.tiles.size();
  const int32_t size = Document::kTileSize;
  for (const auto& [tx, ty] : tiles)
    if (tx >= 0 && ty >= 0 && tx < (document.width + size - 1) / size && ty < (document.height + size - 1) / size)
      ListTile(tx, ty);
  CaptureFrom(document, layer, first);
}

// Reads the "after" pixels and stores the stroke as a step. When its layer or frame is gone, or no
// tile really changed, nothing is stored and the undone steps survive.
void UndoStack::EndStroke(const Document& document) {
  if (!strokeOpen) return;
  Record done = std::move(stroke);
  stroke = Record{};
  strokeOpen = false;
  const int32_t layer = document.FindLayer(done.layerId);
  if (layer < 0) return;
  // The "after" bytes come from the stroke's own frame, which need not be the
  // one shown now; a stroke whose frame is gone is dropped.
  const int32_t frame = done.frameId != 0 ? FindFrame(document, done.frameId) : document.currentFrame;
  if (frame < 0) return;
  // One char for each tile, not a vector of bool, whose packed bits would have several workers
  // writing to the same byte.
  std::vector<char> same(done.tiles.size(), 0);
  ParallelFor(int(done.tiles.size()), kTilesAShare, [&](int a, int b) {
    for (int i = a; i < b; ++i) {
      Tile& tile = done.tiles[size_t(i)];
      document.GetFrameTile(frame, document.layers[layer], int32_t(tile.column), int32_t(tile.row), tile.after);
      same[size_t(i)] = tile.after == tile.before;
    }
  });
  std::vector<Tile> kept;
  for (size_t i = 0; i < done.tiles.size(); ++i)
    if (!same[i]) kept.push_back(std::move(done.tiles[i]));
  if (kept.empty()) return;
  done.tiles = std::move(kept);
  // The index only serves to find repeats while painting, so a finished step doesn't carry it.
  done.tileIndex.clear();
  done.state = NewState();
  // Copied now because the record is moved away on the next line.
  const int32_t frameId = done.frameId;
  AddDone(std::move(done));
  redoList.clear();
  redoBytes = 0;
  if (groupDepth == 0) Trim();
  lastChangeFrame = frameId;
  lastMergeable = false;
  if (groupDepth > 0) ++groupSteps;
  ++changeCounter;
}

// Puts the old pixels back and forgets the stroke. Neither list changes, so steps undone earlier
// can still be redone.
void UndoStack::CancelStroke() {
  if (!strokeOpen) return;
  Record cancelled = std::move(stroke);
  stroke = Record{};
  strokeOpen = false;
  Apply(cancelled, false);
}

// Moves the newest done step to the end of the undone list, so the back of that list is the next
// step to redo. Refused while a stroke is open.
bool UndoStack::Undo() {
  if (undoList.empty() || strokeOpen) return false;
  NoticeOutsideChanges();
  Record step = std::move(undoList.back());
  undoList.pop_back();
  const uint64_t bytes = StepBytes(step);
  undoBytes -= std::min(undoBytes, bytes);
  Apply(step, false);
  lastChangeFrame = step.IsStroke() ? step.frameId : 0;
  redoBytes += bytes;
  redoList.push_back(std::move(step));
  lastMergeable = false;
  if (groupDepth > 0) {
    if (groupSteps > 0) {
      // Inside a group, the count follows the steps at the end of the list that belong to it, and
      // EndGroup relies on it to know how many to combine.
      --groupSteps;
    } else {
      // The group has undone past its own start: the step it meant to join
      // is no longer the one before it.
      groupJoins = false;
    }
  }
  ++changeCounter;
  return true;
}

// Sums the steps the open group has added so far, which are the last `groupSteps` in the list; the
// minimum keeps the start index from going below zero.
uint64_t UndoStack::GroupBytes() const {
  if (groupDepth == 0) return 0;
  uint64_t bytes = 0;
  const size_t a = size_t(std::min<uint64_t>(groupSteps, undoList.size()));
  for (size_t i = undoList.size() - a; i < undoList.size(); ++i) bytes += StepBytes(undoList[i]);
  return bytes;
}

// Undoes what the open group has done and throws each step away instead of leaving it to be
// redone. The group stays open. Undo itself lowers `groupSteps`, which ends the loop.
bool UndoStack::TakeBackGroup() {
  if (groupDepth == 0 || strokeOpen || groupSteps == 0) return false;
  while (groupSteps > 0 && Undo()) {
    redoBytes -= std::min(redoBytes, StepBytes(redoList.back()));
    redoList.pop_back();
  }
  return true;
}

bool UndoStack::DropLastStep(const std::string& mergeKey) {
  if (mergeKey.empty() || strokeOpen || groupDepth > 0 || undoList.empty() || undoList.back().mergeKey != mergeKey)
    return false;
  NoticeOutsideChanges();
  Record step = std::move(undoList.back());
  undoList.pop_back();
  Apply(step, false);
  lastMergeable = false;
  ++changeCounter;
  return true;
}

// There is no trim here: the step's bytes only pass from the undone count to the done count, and
// Trim measures their sum.
bool UndoStack::Redo() {
  if (redoList.empty() || strokeOpen) return false;
  NoticeOutsideChanges();
  Record step = std::move(redoList.back());
  redoList.pop_back();
  redoBytes -= std::min(redoBytes, StepBytes(step));
  ApplyStep(step, true);
  lastChangeFrame = step.IsStroke() ? step.frameId : 0;
  AddDone(std::move(step));
  // Told once the step is done, so the owner sees the state it leaves.
  if (onStepApplied) onStepApplied();
  lastMergeable = false;
  if (groupDepth > 0) ++groupSteps;
  ++changeCounter;
  return true;
}

// `done` is the number of steps that should be done afterwards. With 5 done and 2 undone, 7 redoes
// both; 8 redoes both as well and then returns false, staying at 7.
bool UndoStack::GoTo(size_t done) {
  if (strokeOpen) return false;
  while (undoList.size() > done)
    if (!Undo()) return false;
  while (undoList.size() < done)
    if (!Redo()) return false;
  return true;
}

// Removes the last steps and hands them over, oldest first. `count` must not exceed the size of
// the list. The bytes are measured on the moved records, as the originals are empty by then.
std::vector<UndoStack::Record> UndoStack::TakeLast(size_t count) {
  std::vector<Record> taken(std::make_move_iterator(undoList.end() - std::ptrdiff_t(count)),
                            std::make_move_iterator(undoList.end()));
  undoList.erase(undoList.end() - std::ptrdiff_t(count), undoList.end());
  for (const Record& r : taken) undoBytes -= std::min(undoBytes, StepBytes(r));
  return taken;
}

void UndoStack::BeginGroup(const std::string& label, bool joinable, const std::string& joined) {
  // Only the outermost group sets the label and the rules for joining; inner ones just deepen the
  // count.
  if (groupDepth++ > 0) return;
  groupSteps = 0;
  groupLabel = label;
  groupMergeable = joinable;
  joinedLabel = joined;
  // Joining needs an unchanged counter since the last joinable group ended, nothing to redo, and
  // either the same label or a label given for the joined step.
  groupJoins = joinable && lastGroupEnd == changeCounter && !undoList.empty() && redoList.empty() &&
               (undoList.back().label == label || !joined.empty());
}

// Closes one level; the outermost turns the group's steps into one. A joinable group is wrapped
// even when it holds a single step, and it notes the counter so that the next group can join it.
void UndoStack::EndGroup() {
  if (groupDepth == 0) return;
  if (--groupDepth > 0) return;
  lastGroupJoined = false;
  const size_t a = size_t(std::min<uint64_t>(groupSteps, undoList.size()));
  groupSteps = 0;
  if (groupMergeable) {
    groupMergeable = false;
    if (a > 0) {
      // A joined step is measured as it grows: one that would pass the byte
      // budget starts a step of its own, which the budget may then let the
      // older one go for.
      bool joins = groupJoins && a < undoList.size();
      if (joins) {
        uint64_t bytes = 0;
        // Starts one step before the group's own, to include the step to be joined: with 5 steps
        // and 2 of them the group's, it sums indexes 2, 3 and 4.
        for (size_t i = undoList.size() - a - 1; i < undoList.size(); ++i) bytes += StepBytes(undoList[i]);
        joins = bytes <= byteBudget;
      }
      lastGroupJoined = joins;
      const size_t c = a + (joins ? 1 : 0);
      std::vector<Record> children = TakeLast(c);
      const std::string& label = joins && !joinedLabel.empty() ? joinedLabel : groupLabel;
      AddDone(Combine(std::move(children), label));
      lastChangeFrame = 0;
      Trim();
      lastMergeable = false;
      ++changeCounter;
      lastGroupEnd = changeCounter;
    }
    groupJoins = false;
    return;
  }
  if (a > 1) {
    std::vector<Record> children = TakeLast(a);
    AddDone(Combine(std::move(children), groupLabel));
    lastChangeFrame = 0;
    Trim();
    lastMergeable = false;
    ++changeCounter;
  } else if (a == 1) {
    // A lone step is only renamed, not wrapped. It is taken out of the byte count and measured
    // again because a label counts towards a step's size.
    undoBytes -= std::min(undoBytes, StepBytes(undoList.back()));
    undoList.back().label = groupLabel;
    undoBytes += StepBytes(undoList.back());
    Trim();
  } else {
    // A group that added nothing still trims, since a limit changed while it was open has not been
    // applied yet.
    Trim();
  }
}

std::vector<UndoStack::HistoryEntry> UndoStack::History(size_t& position) const {
  std::vector<HistoryEntry> entries;
  entries.reserve(undoList.size() + redoList.size());
  for (const Record& r : undoList) entries.push_back(MakeHistoryEntry(r));
  // The undone list is read backwards, because its last entry is the next to redo. The entries
  // thus run from oldest to newest, and `position` is the number done, as GoTo takes it.
  for (auto it = redoList.rbegin(); it != redoList.rend(); ++it) entries.push_back(MakeHistoryEntry(*it));
  position = undoList.size();
  return entries;
}

UndoStack::HistoryEntry UndoStack::MakeHistoryEntry(const Record& record) {
  HistoryEntry entry;
  entry.label = record.label;
  if (record.IsStroke()) entry.layerName = record.layerName;
  entry.time = record.time;
  // For a group, `extraBytes` already holds the sizes of its children and the group has no tiles
  // of its own, so nothing is counted twice.
  entry.bytes = record.label.size() + record.extraBytes + sizeof(Record);
  for (const Tile& tile : record.tiles) entry.bytes += tile.before.size() + tile.after.size() + sizeof(Tile);
  return entry;
}

}  // namespace qrl
