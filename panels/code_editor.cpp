// The script console's code editor, drawn with Dear ImGui's draw lists.
#include "panels/code_editor.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "app/widgets.h"
#include "script/script_editor_help.h"

namespace qrl {

namespace {

// The limit counts steps, not keystrokes: a burst of typing shares one step, and so does a command
// such as ReplaceAll however many lines it changes.
constexpr size_t kMaxUndo = 200;
// What the undo snapshots may hold together: a pasted script of several
// megabytes keeps only a few steps.
constexpr size_t kMaxUndoBytes = size_t(64) << 20;

// Columns in this editor are byte offsets, so the cursor must not come to rest on such a byte. The
// two bytes of "é" are C3 and A9: A9 & C0 is 80, a continuation, while C3 & C0 is C0, a
// character's start.
bool IsContinuation(char c) { return (uint8_t(c) & 0xC0) == 0x80; }

bool IsKeyword(std::string_view w) {
  static const char* const kWords[] = {"and",   "break", "continue", "do",     "else", "elseif", "end",
                                       "false", "for",   "function", "if",     "in",   "local",  "nil",
                                       "not",   "or",    "repeat",   "return", "then", "true",   "until",
                                       "while"};
  for (const char* k : kWords) {
    if (w == k) return true;
  }
  return false;
}

// The cast matters: a plain char above 127 may be negative, and std::isalnum is undefined for
// negative values other than EOF.
bool IsWordByte(char c) { return std::isalnum(uint8_t(c)) || c == '_'; }

// The function Colour below has the same name and hides this type, which is why later uses have to
// spell out "enum Colour".
enum Colour { kText, kKeyword, kString, kNumber, kComment, kQrl, kDeclaration };

ImU32 ColourOf(Colour c) {
  switch (c) {
    case kKeyword: return IM_COL32(200, 120, 220, 255);
    case kString: return IM_COL32(220, 170, 100, 255);
    case kNumber: return IM_COL32(150, 200, 130, 255);
    case kComment: return IM_COL32(110, 150, 110, 255);
    case kQrl: return IM_COL32(100, 180, 240, 255);
    case kDeclaration: return IM_COL32(90, 200, 200, 255);
    default: return ImGui::GetColorU32(ImGuiCol_Text);
  }
}

// Where a long bracket ("[[", "[==[") starts at `at`: its level (the number
// of "="), or -1 when there is none.
int LongBracketLevel(std::string_view line, size_t at) {
  // Colour passes the place two bytes after a "--", which may be the line's very end, so a
  // position past the text has to be allowed here.
  if (at >= line.size() || line[at] != '[') return -1;
  size_t j = at + 1;
  while (j < line.size() && line[j] == '=') ++j;
  // For "[==[" at 0 the loop stops with j at 3, giving level 3 - 0 - 1 = 2. A lone "[" or "[="
  // without the second bracket gives -1, so indexing such as "t[1]" is not taken for a string.
  return j < line.size() && line[j] == '[' ? int(j - at - 1) : -1;
}

// Where the long bracket of `level` closes at or after `from`: the byte after
// it, or npos.
size_t LongBracketEnd(std::string_view line, size_t from, int level) {
  // The level has to match: level 2 looks for "]==]", and a "]]" or "]=]" inside the text does not
  // close it.
  const std::string close = "]" + std::string(size_t(level), '=') + "]";
  const size_t at = line.find(close, from);
  return at == std::string_view::npos ? at : at + close.size();
}

// The line's spans and their colours (a line comment runs to the line's end;
// strings to their closing quote on the line; long comments and long strings
// over lines, `open` saying which is open at the line's start and, after,
// at its end). `known` are the globals, coloured as the script interface's
// own.
void Colour(std::string_view line, std::vector<std::pair<size_t, enum Colour>>& spans,
            const std::vector<std::string>* known, CodeEditor::LongOpen& open) {
  spans.clear();
  size_t i = 0;
  // The line starts inside a long comment or string. If that does not close here, `open` is left
  // as it came and the next line starts inside it too; if it does, `open` is cleared and the rest
  // of the line is walked as ordinary code.
  if (open.kind != 0) {
    spans.push_back({0, open.kind == 1 ? kComment : kString});
    const size_t end = LongBracketEnd(line, 0, open.level);
    if (end == std::string_view::npos) return;
    i = end;
    open = {};
  }
  while (i < line.size()) {
    const size_t start = i;
    const char c = line[i];
    enum Colour kind = kText;
    size_t number = 0;
    int level = -1;
    if (c == '-' && i + 1 < line.size() && line[i + 1] == '-') {
      kind = kComment;
      level = LongBracketLevel(line, i + 2);
      // A comment takes the whole line unless it proves to be a long one that closes here, in
      // which case i is pulled back to the byte after the closing bracket.
      i = line.size();
      if (level >= 0) {
        // The search starts after "--", "[", the "=" signs and "[", which is 4 + level bytes. In
        // "--[=[x]=] y" the level is 1, the search starts at 5, finds "]=]" at 6 and ends at 9, so
        // " y" is code again.
        const size_t end = LongBracketEnd(line, start + 4 + size_t(level), level);
        if (end == std::string_view::npos) open = {1, level};
        else i = end;
      }
    } else if ((level = LongBracketLevel(line, i)) >= 0) {
      kind = kString;
      const size_t end = LongBracketEnd(line, start + 2 + size_t(level), level);
      if (end == std::string_view::npos) open = {2, level};
      i = end == std::string_view::npos ? line.size() : end;
    } else if (c == '"' || c == '\'' || c == '`') {
      for (++i; i < line.size() && line[i] != c; ++i) {
        // A backslash skips the byte after it, so an escaped quote does not end the string. A
        // backslash as the line's last byte takes i past the end, which the std::min below brings
        // back.
        if (line[i] == '\\') ++i;
      }
      i = std::min(line.size(), i + 1);
      kind = kString;
    } else if ((number = LuauNumberLength(line.substr(i))) > 0 && (i == 0 || !IsWordByte(line[i - 1]))) {
      i += number;
      kind = kNumber;
    } else if (std::isalpha(uint8_t(c)) || c == '_') {
      while (i < line.size() && IsWordByte(line[i])) ++i;
      const std::string_view word = line.substr(start, i - start);
      // A name after "." or ":" is a field of something else, so it must not get the colour of a
      // global that happens to be spelled the same.
      const bool member = start > 0 && (line[start - 1] == '.' || line[start - 1] == ':');
      // The order decides: keywords win over the declaration words, and those over the globals.
      // The globals are looked up by binary search, so `known` has to be sorted or names will be
      // missed.
      if (IsKeyword(word))
        kind = kKeyword;
      else if (word == "type" || word == "export" || word == "typeof")
        kind = kDeclaration;
      else if (!member && (word == "self" || (known && std::binary_search(known->begin(), known->end(), word))))
        kind = kQrl;
    } else {
      ++i;
    }
    // Spans hold a start but no end. They are pushed in rising order and leave no gap: one ends
    // where the next begins, and the last at the line's end. InCommentOrString, DrawRows and
    // DrawMiniMap all work out the ends that way.
    spans.push_back({start, kind});
  }
}

// The last problem on a line (from 0), the one its number shows; null when
// there is none.
const LintProblem* ProblemOn(const CodeEditor::Frame& frame, int line) {
  if (!frame.problems) return nullptr;
  const LintProblem* found = nullptr;
  for (const LintProblem& problem : *frame.problems)
    if (problem.beginLine == line) found = &problem;
  return found;
}

// A line with its tabs turned into spaces up to the next multiple of the tab
// width, counting characters from `column` (where the line's text starts).
std::string ExpandTabs(std::string line, int column = 0) {
  if (line.find('\t') == std::string::npos) return line;
  std::string out;
  int col = column;
  for (char c : line) {
    if (c == '\t') {
      // The space is added before the test, so a tab gives at least one. With a width of 4, a tab
      // at column 3 gives one space and a tab at column 4 gives four, up to column 8.
      do {
        out += ' ';
        ++col;
      } while (col % CodeEditor::kTabWidth != 0);
    } else {
      out += c;
      // Continuation bytes do not count, so text with accents before a tab still lines up by
      // characters, not by bytes.
      if (!IsContinuation(c)) ++col;
    }
  }
  return out;
}

}  // namespace

// Replaces the whole text and forgets the undo history with it, so a load cannot be undone. Even
// an empty text leaves one empty line: the other methods index lines_ at the cursor and call
// lines_.back() without asking whether there is a line. The breakpoints are left alone.
void CodeEditor::SetText(std::string_view text) {
  lines_.clear();
  bytes_ = 0;
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    std::string line(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    // A carriage return before the line feed is dropped, so Text gives back plain line feeds
    // whatever came in.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines_.push_back(ExpandTabs(std::move(line)));
    // Each line is counted with a line feed, and the last one's is taken off after the loop.
    // "ab\ncd" counts 3 + 3 - 1 = 5. ReplaceRange keeps the count up afterwards, and Text reserves
    // its memory by it.
    bytes_ += lines_.back().size() + 1;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  --bytes_;  // no line feed after the last line
  cursor_ = anchor_ = {};
  wrap_.Reset();
  undo_.clear();
  redo_.clear();
  undoBytes_ = 0;
  lastWasTyping_ = false;
  longStatesKnown_ = 0;
  ++revision;
}

std::string CodeEditor::Text() const {
  std::string out;
  out.reserve(bytes_);
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i) out += '\n';
    out += lines_[i];
  }
  return out;
}

// Opens an undo step. It must run before the edit, because it stores the cursor and the
// breakpoints as they stand; ReplaceRange then adds its changes to the newest step. Insert and
// EraseSelection do not open one themselves, so their callers do it first.
void CodeEditor::Remember(bool typing) {
  // Typing joins the step before it while nothing has come between. Move and Restore clear
  // lastWasTyping_, and so does a Remember for another kind of edit, so text typed after a cursor
  // move is undone separately.
  const bool goesOn = typing && lastWasTyping_ && !undo_.empty();
  lastWasTyping_ = typing;
  redo_.clear();
  if (goesOn) return;
  Step step;
  step.cursorBefore = cursor_;
  if (breakpoints_) step.breakpointsBefore = *breakpoints_;
  undo_.push_back(std::move(step));
  TrimUndo();
}

void CodeEditor::TrimUndo() {
  // The newest step stays even when it alone is over the byte limit, since ReplaceRange writes
  // into undo_.back(). Bytes are added after the step was opened, so a large edit pushes older
  // steps out only when the next step comes.
  while (undo_.size() > 1 && (undo_.size() > kMaxUndo || undoBytes_ > kMaxUndoBytes)) {
    undoBytes_ -= undo_.front().bytes;
    undo_.erase(undo_.begin());
  }
}

// Gives the place where `text` would end if it were put in at `at`. "ab\ncd e" at {2, 5} ends at
// {3, 4}: one line feed, and 7 - 2 - 1 = 4 bytes after it. Without a line feed, "ab" ends at {2,
// 7}. Thanks to this a change need only store its start and its text.
CodeEditor::Place CodeEditor::EndOf(Place at, std::string_view text) {
  size_t lastFeed = std::string_view::npos;
  for (size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1)) {
    ++at.line;
    lastFeed = i;
  }
  if (lastFeed == std::string_view::npos) return {at.line, at.col + int(text.size())};
  return {at.line, int(text.size() - lastFeed - 1)};
}

// Needs a at or before b. Callers with a selection sort its two ends first, as the anchor may
// stand on either side of the cursor.
std::string CodeEditor::TextBetween(Place a, Place b) const {
  if (a.line == b.line) return lines_[size_t(a.line)].substr(size_t(a.col), size_t(b.col - a.col));
  size_t size = lines_[size_t(a.line)].size() - size_t(a.col) + size_t(b.col);
  for (int l = a.line + 1; l < b.line; ++l) size += lines_[size_t(l)].size() + 1;
  std::string out;
  out.reserve(size + 1);
  out.append(lines_[size_t(a.line)], size_t(a.col));
  for (int l = a.line + 1; l < b.line; ++l) (out += '\n') += lines_[size_t(l)];
  out += '\n';
  out.append(lines_[size_t(b.line)], 0, size_t(b.col));
  return out;
}

// After SetText has loaded the lines, every change to them goes through here: the text from a to
// b, with a not after b, gives way to `text`, and the place after the new text is returned. The
// byte count, the wrapped rows, the long bracket states and `revision` are kept in step here.
// Restore passes `record` as false, so that undoing does not record itself.
CodeEditor::Place CodeEditor::ReplaceRange(Place a, Place b, std::string_view text, bool record) {
  if (record) {
    // An edit made without a step still gets one, so undo_.back() below exists.
    if (undo_.empty()) Remember();
    redo_.clear();
    Step& step = undo_.back();
    std::string removed = a == b ? std::string() : TextBetween(a, b);
    // Typing goes on where it stopped: one change for the burst.
    Change* last = step.changes.empty() ? nullptr : &step.changes.back();
    // The change before is extended only if both are pure insertions and the new one starts
    // exactly where the last one ended. "a" typed at {0, 0} and then "b" at {0, 1} become one
    // change "ab"; anything else in the same step is stored as a change of its own.
    if (last && removed.empty() && last->removed.empty() && EndOf(last->at, last->inserted) == a) {
      last->inserted += text;
    } else {
      step.changes.push_back({a, std::move(removed), std::string(text)});
      step.bytes += step.changes.back().removed.size();
      undoBytes_ += step.changes.back().removed.size();
    }
    step.bytes += text.size();
    undoBytes_ += text.size();
  }
  bytes_ -= a.line == b.line ? size_t(b.col - a.col) : 0;
  if (a.line != b.line) {
    // Counts what goes while the old lines are still there to measure. From {0, 2} to {1, 3} with
    // a first line of 5 bytes, 3 bytes of its tail, one line feed and 3 bytes of the next line go:
    // 7 in all.
    bytes_ -= lines_[size_t(a.line)].size() - size_t(a.col) + 1 + size_t(b.col);
    for (int l = a.line + 1; l < b.line; ++l) bytes_ -= lines_[size_t(l)].size() + 1;
  }
  bytes_ += text.size();
  // The tail is copied first: when a and b are on the same line, the resize below would cut it
  // off.
  std::string tail = lines_[size_t(b.line)].substr(size_t(b.col));
  lines_[size_t(a.line)].resize(size_t(a.col));
  // When a and b share a line this range is empty and nothing is erased.
  lines_.erase(lines_.begin() + a.line + 1, lines_.begin() + b.line + 1);
  // The new lines go in at once, so a long paste moves the lines after it
  // only once.
  std::vector<std::string> added;
  size_t start = text.find('\n');
  // Without a line feed in `text`, start is npos and substr gives the whole text, so the loop
  // below does not run and no line is added.
  lines_[size_t(a.line)].append(text.substr(0, start));
  while (start != std::string_view::npos) {
    const size_t end = text.find('\n', start + 1);
    added.emplace_back(text.substr(start + 1, end == std::string_view::npos ? std::string_view::npos : end - start - 1));
    start = end;
  }
  if (!added.empty()) {
    lines_.insert(lines_.begin() + a.line + 1, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
  }
  // The end is measured before the tail goes back on; at this moment the last line's size is
  // exactly the column after the new text.
  const Place end{a.line + int(added.size()), int(lines_[size_t(a.line + int(added.size()))].size())};
  lines_[size_t(end.line)] += tail;
  // Without wrap, or inside an edit of many lines, the rows are found again
  // when next needed.
  if (wordWrap && !holdWrap_)
    wrap_.Edited(a.line, b.line - a.line + 1, int(added.size()) + 1);
  else
    wrap_.Reset();
  // A bracket opened or closed here may change the state of the lines below, so what is known from
  // this line on is dropped. LongStatesUpTo finds it again when it is asked for.
  longStatesKnown_ = std::min(longStatesKnown_, size_t(a.line));
  ++revision;
  return end;
}

// Takes the newest step of `from` back (an undo) or does it again (a redo),
// and keeps it on `to` for the other way.
void CodeEditor::Restore(std::vector<Step>& from, std::vector<Step>& to, bool undo) {
  if (from.empty()) return;
  // Moving the step out before working on it keeps it in one place at a time. undoBytes_ counts
  // the steps on undo_ and not those on redo_, hence the subtraction on undo and the addition on
  // redo.
  Step step = std::move(from.back());
  from.pop_back();
  // With several changes the rows are reset rather than patched after each one.
  holdWrap_ = step.changes.size() > 1;
  if (undo) {
    // The state after the edit is stored at the moment it is undone, since Remember knew only the
    // state before it. A redo goes back to this cursor and these breakpoints.
    step.cursorAfter = cursor_;
    if (breakpoints_) step.breakpointsAfter = *breakpoints_;
    // Changes are undone last to first. The place stored in a change assumes that the ones before
    // it have been made, so in any other order it could point at the wrong text. A redo goes first
    // to last for the same reason.
    for (auto c = step.changes.rbegin(); c != step.changes.rend(); ++c)
      ReplaceRange(c->at, EndOf(c->at, c->inserted), c->removed, false);
    undoBytes_ -= step.bytes;
  } else {
    for (const Change& c : step.changes) ReplaceRange(c.at, EndOf(c.at, c.removed), c.inserted, false);
    undoBytes_ += step.bytes;
  }
  holdWrap_ = false;
  if (breakpoints_) *breakpoints_ = undo ? step.breakpointsBefore : step.breakpointsAfter;
  cursor_ = anchor_ = undo ? step.cursorBefore : step.cursorAfter;
  to.push_back(std::move(step));
  if (!undo) TrimUndo();
  // What is typed next must open a step of its own and not be joined to the one brought back.
  lastWasTyping_ = false;
  scrollToCursor_ = true;
}

void CodeEditor::Undo() { Restore(undo_, redo_, true); }
void CodeEditor::Redo() { Restore(redo_, undo_, false); }

// Steps over a whole UTF-8 character. With "é" at the line's start, column 0 goes to 2, because
// byte 1 is a continuation. At the line's end it stays there.
int CodeEditor::NextChar(int line, int col) const {
  const std::string& l = lines_[size_t(line)];
  int c = col + 1;
  while (c < int(l.size()) && IsContinuation(l[size_t(c)])) ++c;
  return std::min(c, int(l.size()));
}

// The counterpart of NextChar: for the same "é", column 2 goes back past byte 1 to 0. Column 0
// stays 0, so going to the line before is left to the caller.
int CodeEditor::PrevChar(int line, int col) const {
  const std::string& l = lines_[size_t(line)];
  int c = col - 1;
  while (c > 0 && IsContinuation(l[size_t(c)])) --c;
  return std::max(c, 0);
}

std::string CodeEditor::SelectedText() const { return TextBetween(std::min(anchor_, cursor_), std::max(anchor_, cursor_)); }

void CodeEditor::MoveBreakpoints(int first, int oldCount, int newCount, bool textMoved) {
  if (!breakpoints_ || breakpoints_->empty() || (oldCount == newCount && !textMoved)) return;
  // The marks go into a new set, as changing them in the set being walked would disturb the walk.
  std::set<int> moved;
  const int last = first + oldCount - 1;  // from 0
  for (const int line : *breakpoints_) {
    const int i = line - 1;
    if (i < first) {
      moved.insert(line);
    } else if (i > last) {
      moved.insert(line + newCount - oldCount);
    } else if (i == first) {
      // The first line's mark goes where its text went; marks of the lines
      // merged into it go.
      moved.insert(textMoved ? first + newCount : first + 1);
    }
  }
  *breakpoints_ = std::move(moved);
}

// Removes the selected text and leaves the cursor where it began. It does not open an undo step,
// so Remember has to be called first.
void CodeEditor::EraseSelection() {
  if (!HasSelection()) return;
  Place a = std::min(anchor_, cursor_), b = std::max(anchor_, cursor_);
  // Removing whole lines from a line's start keeps the last line's tail,
  // and with it that line's mark.
  if (b.line > a.line && breakpoints_) {
    // Asked before MoveBreakpoints drops the marks of the merged lines. For a selection from {2,
    // 0} to {4, 0} the text of line index 4 ends up at index 2, so mark 5 becomes mark 3, and a
    // mark that stood on 3 goes with its line.
    const bool lastKept = a.col == 0 && breakpoints_->count(b.line + 1);
    MoveBreakpoints(a.line, b.line - a.line + 1, 1, false);
    if (a.col == 0) {
      breakpoints_->erase(a.line + 1);
      if (lastKept) breakpoints_->insert(a.line + 1);
    }
  }
  ReplaceRange(a, b, "");
  cursor_ = anchor_ = a;
}

void CodeEditor::Insert(std::string_view text) {
  // The selection goes first, so that the tab column and the breakpoints below are worked out from
  // the place where the text really goes in. For the same reason `text` must not point into
  // lines_, which this call changes.
  EraseSelection();
  // Carriage returns go and tabs become spaces; the first piece's tabs
  // count from the cursor's column.
  std::string clean;
  clean.reserve(text.size());
  // Counts the lines the cursor's line will become: 1 for text without a line feed.
  // MoveBreakpoints takes it as the new count, and only the first piece gets the cursor's column
  // for its tabs.
  int lines = 1;
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    std::string_view piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    if (piece.find('\t') == std::string_view::npos)
      clean += piece;
    else
      clean += ExpandTabs(std::string(piece), lines == 1 ? CharColumn(cursor_) : 0);
    if (end == std::string_view::npos) break;
    clean += '\n';
    ++lines;
    start = end + 1;
  }
  // Lines typed or pasted at a line's start push its text, and its mark, down.
  MoveBreakpoints(cursor_.line, 1, lines, cursor_.col == 0);
  cursor_ = anchor_ = ReplaceRange(cursor_, cursor_, clean);
  scrollToCursor_ = true;
}

void CodeEditor::Copy() const {
  if (HasSelection()) ImGui::SetClipboardText(SelectedText().c_str());
}

void CodeEditor::Cut() {
  if (!HasSelection()) return;
  Copy();
  // Comes after Copy and before EraseSelection, so the step holds the cursor as it was with the
  // text still in place.
  Remember();
  EraseSelection();
}

void CodeEditor::Paste() {
  const char* text = ImGui::GetClipboardText();
  // Dear ImGui may return null when the clipboard holds no text. Leaving here, before Remember,
  // keeps the redo steps.
  if (!text || !*text) return;
  Remember();
  Insert(text);
}

bool CodeEditor::FindNext(std::string_view needle) {
  if (needle.empty()) return false;
  const int n = int(lines_.size());
  // Starting at the selection's later end makes a repeated search move on to the next match
  // instead of finding the selected one again.
  Place from = std::max(cursor_, anchor_);
  // The first line is visited twice, hence n + 1 rounds: first from the cursor's column to its
  // end, and last from column 0, where a match counts only if it begins before that column. With a
  // single line, k = 0 searches the right part and k = 1 the left.
  for (int k = 0; k <= n; ++k) {
    const int line = (from.line + k) % n;
    const size_t start = k == 0 ? size_t(from.col) : 0;
    const size_t at = lines_[size_t(line)].find(needle, start);
    if (at != std::string::npos && !(k == n && int(at) >= from.col)) {
      anchor_ = {line, int(at)};
      cursor_ = {line, int(at + needle.size())};
      scrollToCursor_ = true;
      return true;
    }
  }
  return false;
}

bool CodeEditor::ReplaceNext(std::string_view needle, std::string_view with) {
  if (needle.empty()) return false;
  // The first call normally just selects a match, and the next one replaces it and goes on. The
  // result tells whether another match was found, not whether something was replaced.
  if (HasSelection() && SelectedText() == needle) {
    Remember();
    Insert(with);
  }
  return FindNext(needle);
}

int CodeEditor::ReplaceAll(std::string_view needle, std::string_view with) {
  if (needle.empty()) return 0;
  int count = 0;
  bool opened = false;
  holdWrap_ = true;
  // A needle across lines (a line feed in it) is not looked for. Each line
  // that changes is one change of the step.
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].find(needle) == std::string::npos) continue;
    // Works on a copy, because ReplaceRange has to find the old line still in lines_ to record it
    // for undo.
    std::string l = lines_[i];
    // The search goes on after the replacement, so a replacement that contains the needle cannot
    // loop. Replacing "a" by "aa" in "aa" goes on at 2 and then at 4, and gives "aaaa" with a
    // count of 2.
    for (size_t at = l.find(needle); at != std::string::npos; at = l.find(needle, at + with.size())) {
      l.replace(at, needle.size(), with);
      ++count;
    }
    // Opened at the first match, so a search without one leaves the undo and redo steps untouched.
    if (!opened) Remember();
    opened = true;
    ReplaceRange({int(i), 0}, {int(i), int(lines_[i].size())}, l);
  }
  holdWrap_ = false;
  if (count == 0) return 0;
  // The cursor's line may have become shorter; a column past its end would break the methods that
  // index the line with it.
  cursor_.col = std::min(cursor_.col, int(lines_[size_t(cursor_.line)].size()));
  anchor_ = cursor_;
  return count;
}

void CodeEditor::ToggleComment() {
  const Place a = std::min(anchor_, cursor_), b = std::max(anchor_, cursor_);
  const int last = (b.col == 0 && b.line > a.line) ? b.line - 1 : b.line;
  bool all = true;
  // The smallest indentation among the lines with text, so the marks stand in one column: "  a"
  // and "    b" become "  -- a" and "  --   b". It stays npos if all the lines are blank, and then
  // nothing is done.
  size_t indent = std::string::npos;
  for (int i = a.line; i <= last; ++i) {
    const std::string& l = lines_[size_t(i)];
    const size_t text = l.find_first_not_of(" \t");
    if (text == std::string::npos) continue;
    indent = std::min(indent, text);
    // One line without the mark is enough to comment them all; marks are taken away only when each
    // line with text has one. Already commented lines then get a second mark, which the next
    // toggle takes off again.
    if (l.compare(text, 2, "--") != 0) all = false;
  }
  if (indent == std::string::npos) return;
  Remember();
  holdWrap_ = true;
  for (int i = a.line; i <= last; ++i) {
    const std::string& l = lines_[size_t(i)];
    const size_t text = l.find_first_not_of(" \t");
    if (text == std::string::npos) continue;
    if (all) {
      // Takes the space after the mark with it when there is one, so toggling twice gives back the
      // same text.
      const int marks = l.compare(text, 3, "-- ") == 0 ? 3 : 2;
      ReplaceRange({i, int(text)}, {i, int(text) + marks}, "");
    } else {
      ReplaceRange({i, int(indent)}, {i, int(indent)}, "-- ");
    }
  }
  holdWrap_ = false;
  if (wordWrap) wrap_.Edited(a.line, last - a.line + 1, last - a.line + 1);
  cursor_.col = std::min(cursor_.col, int(lines_[size_t(cursor_.line)].size()));
  anchor_.col = std::min(anchor_.col, int(lines_[size_t(anchor_.line)].size()));
}

void CodeEditor::Indent(bool in) {
  const Place a = std::min(anchor_, cursor_), b = std::max(anchor_, cursor_);
  const int last = (b.col == 0 && b.line > a.line) ? b.line - 1 : b.line;
  Remember();
  holdWrap_ = true;
  for (int i = a.line; i <= last; ++i) {
    const std::string& l = lines_[size_t(i)];
    int moved = 0;
    if (in) {
      // Empty lines are left empty rather than given trailing spaces.
      if (!l.empty()) ReplaceRange({i, 0}, {i, 0}, std::string(size_t(kTabWidth), ' ')), moved = kTabWidth;
    } else {
      while (moved < kTabWidth && moved < int(l.size()) && l[size_t(moved)] == ' ') ++moved;
      if (moved == 0 && !l.empty() && l[0] == '\t') moved = 1;
      if (moved > 0) ReplaceRange({i, 0}, {i, moved}, "");
      moved = -moved;
    }
    // Both ends of the selection move with their line's text, so the same text stays selected. The
    // clamp holds a column that stood inside the removed spaces at 0.
    for (Place* p : {&cursor_, &anchor_})
      if (p->line == i) p->col = std::clamp(p->col + moved, 0, int(lines_[size_t(i)].size()));
  }
  holdWrap_ = false;
  if (wordWrap) wrap_.Edited(a.line, last - a.line + 1, last - a.line + 1);
  ++revision;  // a step, even when no line had text
}

int CodeEditor::RemoveTrailingSpaces() {
  int lines = 0;
  // The lines are counted before anything is touched, so a text with nothing to trim opens no step
  // and keeps its redo steps.
  for (const std::string& l : lines_) lines += !l.empty() && (l.back() == ' ' || l.back() == '\t');
  if (lines == 0) return 0;
  Remember();
  holdWrap_ = true;
  for (size_t i = 0; i < lines_.size(); ++i) {
    const std::string& l = lines_[i];
    const size_t end = l.find_last_not_of(" \t");
    // "ab  " has its last other character at 1, so 2 bytes are kept. A line of nothing but spaces
    // has none and keeps 0.
    const int keep = end == std::string::npos ? 0 : int(end + 1);
    if (keep < int(l.size())) ReplaceRange({int(i), keep}, {int(i), int(l.size())}, "");
  }
  holdWrap_ = false;
  wrap_.Reset();
  cursor_.col = std::min(cursor_.col, int(lines_[size_t(cursor_.line)].size()));
  anchor_.col = std::min(anchor_.col, int(lines_[size_t(anchor_.line)].size()));
  return lines;
}

// Makes longStates_ valid up to `line`: each entry says which long bracket is open at that line's
// start, and the first longStatesKnown_ entries can be relied on. An edit lowers that number, and
// the work goes on from there, so drawing the top of a long text does not walk all of it.
void CodeEditor::LongStatesUpTo(int line) {
  const size_t want = std::min(lines_.size(), size_t(std::max(0, line)) + 1);
  longStates_.resize(lines_.size());
  longStatesKnown_ = std::min(longStatesKnown_, lines_.size());
  if (longStatesKnown_ >= want) return;
  std::vector<std::pair<size_t, enum Colour>> spans;
  size_t i = longStatesKnown_;
  LongOpen open = i == 0 ? LongOpen{} : longStates_[i - 1];
  // The line before the first unknown one is walked again for what it
  // leaves open at its end.
  if (i > 0) {
    const std::string& l = lines_[i - 1];
    if (open.kind == 0 ? l.find('[') != std::string::npos : l.find(']') != std::string::npos) Colour(l, spans, nullptr, open);
  }
  for (; i < want; ++i) {
    longStates_[i] = open;
    const std::string& l = lines_[i];
    // Only a line that may open or close a long bracket is walked.
    if (open.kind == 0 ? l.find('[') == std::string::npos : l.find(']') == std::string::npos) continue;
    // Afterwards `open` holds the state at this line's end, which the next round stores as the
    // next line's start. The globals are not passed, as the colours are not used here.
    Colour(l, spans, nullptr, open);
  }
  longStatesKnown_ = want;
}

CodeEditor::LongOpen CodeEditor::LongStateAt(int line) {
  LongStatesUpTo(line);
  // A line outside the text counts as having nothing open.
  return line >= 0 && line < int(longStates_.size()) ? longStates_[size_t(line)] : LongOpen{};
}

// Turns a byte column into a count of characters: in "é=" the byte column 2 is character column 1.
// Tabs are filled up by this count.
int CodeEditor::CharColumn(Place at) const {
  const std::string& l = lines_[size_t(at.line)];
  int column = 0;
  for (int i = 0; i < at.col && i < int(l.size()); ++i) column += !IsContinuation(l[size_t(i)]);
  return column;
}

bool CodeEditor::InCommentOrString(Place at) {
  std::vector<std::pair<size_t, enum Colour>> spans;
  const std::string& l = lines_[size_t(at.line)];
  LongOpen open = LongStateAt(at.line);
  // The call changes `open` from the state at the line's start to the state at its end, which the
  // test for a long string still open relies on.
  Colour(l, spans, nullptr, open);
  for (size_t s = 0; s < spans.size(); ++s) {
    const size_t end = s + 1 < spans.size() ? spans[s + 1].first : l.size();
    // A string's end is outside it, but for a long string still open at
    // the line's end.
    const bool stillOpen = s + 1 == spans.size() && open.kind == 2;
    // The span is chosen by the byte before the cursor, hence "greater than" at the start and "up
    // to" at the end. For the string "ab" with its quotes, bytes 0 to 4, column 3 is inside and
    // column 4, after the closing quote, is not.
    if (size_t(at.col) > spans[s].first && size_t(at.col) <= end)
      return spans[s].second == kComment || (spans[s].second == kString && (size_t(at.col) < end || stillOpen));
  }
  return false;
}

// Looks left of the cursor only; the part of a word after the cursor is not included, and
// AcceptSuggestion leaves that part in place.
std::string CodeEditor::TypedWord() const {
  const std::string& l = lines_[size_t(cursor_.line)];
  int b = cursor_.col;
  while (b > 0 && IsWordByte(l[size_t(b - 1)])) --b;
  return l.substr(size_t(b), size_t(cursor_.col - b));
}

void CodeEditor::AcceptSuggestion() {
  if (popup_.items.empty()) {
    popup_.open = false;
    return;
  }
  const std::string& pick = popup_.items[size_t(std::clamp(popup_.selected, 0, int(popup_.items.size()) - 1))];
  const std::string typed = TypedWord();
  Remember();
  // Selecting the typed part lets Insert replace it: with "pri" typed and "print" picked, "pri" is
  // erased and the whole of "print" goes in, as one undo step.
  anchor_ = {cursor_.line, cursor_.col - int(typed.size())};
  Insert(pick);
  // Has to come after Insert, since `pick` refers to a string inside popup_.items.
  popup_ = {};
}

// Asks for suggestions when a request is due, and draws the popup under the
// cursor while it is open.
void CodeEditor::Suggest(const Frame& frame) {
  const double now = ImGui::GetTime();
  // A due time of 0 means that no request is waiting. TypeCharacters sets it a little ahead, and
  // typing on pushes it further, so the list is not looked up at each key.
  if (popup_.due > 0 && now >= popup_.due && frame.suggest) {
    popup_.due = 0;
    const std::string typed = TypedWord();
    const std::string& l = lines_[size_t(cursor_.line)];
    const int start = cursor_.col - int(typed.size());
    const char before = start > 0 ? l[size_t(start - 1)] : '\0';
    // Typed on its own, a number or a word nothing matches opens no list;
    // asked for, or after "." or ":", an empty list says so.
    const bool asked = popup_.explicitAsk || before == '.' || before == ':';
    if (!asked && (typed.empty() || std::isdigit(uint8_t(typed[0])))) {
      popup_ = {};
    } else {
      // Gets the start of the typed word, not the cursor's column, together with what has been
      // typed of it so far.
      popup_.items = frame.suggest(cursor_.line, start, typed);
      popup_.start = {cursor_.line, start};
      popup_.selected = 0;
      popup_.open = asked || !popup_.items.empty();
      if (!popup_.open) popup_ = {};
    }
  }
}

void CodeEditor::GoToLine(int line) {
  // Callers count lines from 1. A number outside the text goes to the first or the last line.
  line = std::clamp(line - 1, 0, int(lines_.size()) - 1);
  cursor_ = anchor_ = {line, 0};
  scrollToCursor_ = true;
}

// Leaving the anchor where it is makes the text between it and the cursor the selection. `to` must
// be a valid place, as it is not checked here.
void CodeEditor::Move(Place to, bool select) {
  cursor_ = to;
  if (!select) anchor_ = to;
  lastWasTyping_ = false;
  scrollToCursor_ = true;
}

namespace {

// A key held down this frame, with the key's repeat; by ImGui's name for it,
// or by its SDL scan code for the keys ImGui has no name for.
bool KeyPressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), true); }
bool ScancodePressed(int code) { return ImGui::IsKeyPressed(code, true); }

}  // namespace

// Returns true when the key was used up, and HandleKeys then does nothing more in that frame.
// Other keys fall through to the editor, so typing goes on while the list is open.
bool CodeEditor::PopupKeys(bool readOnly) {
  const int n = int(popup_.items.size());
  if (KeyPressed(ImGuiKey_Escape)) {
    popup_ = {};
    return true;
  }
  if (KeyPressed(ImGuiKey_UpArrow) || KeyPressed(ImGuiKey_DownArrow)) {
    // Goes round at both ends. Up adds n - 1 instead of subtracting 1, so with 5 items 0 becomes 4
    // and the value never goes below 0. An empty list is left out, as the remainder by 0 is
    // undefined.
    if (n > 0) popup_.selected = (popup_.selected + (KeyPressed(ImGuiKey_UpArrow) ? n - 1 : 1)) % n;
    return true;
  }
  if (!readOnly && (KeyPressed(ImGuiKey_Tab) || KeyPressed(ImGuiKey_Enter) || KeyPressed(ImGuiKey_KeyPadEnter))) {
    AcceptSuggestion();
    return true;
  }
  return false;
}

bool CodeEditor::ShortcutKeys(bool readOnly, bool ctrl) {
  // SDL scan codes: / 56, ] 48, [ 47, D 7, Space 44.
  const Place c = cursor_;
  if (!readOnly && ctrl && ScancodePressed(56)) {
    ToggleComment();
  } else if (!readOnly && ctrl && (ScancodePressed(48) || ScancodePressed(47))) {
    Indent(ScancodePressed(48));
  } else if (ctrl && ScancodePressed(7)) {
    // Ctrl+D: the word at the cursor, then its next match.
    if (HasSelection() && anchor_.line == cursor_.line) {
      // With a selection within one line, this looks for its next match, so pressing the keys
      // again walks through the matches. A selection over several lines is replaced by the word at
      // the cursor.
      FindNext(SelectedText());
    } else {
      const std::string& l = lines_[size_t(c.line)];
      int a = c.col, b = c.col;
      while (a > 0 && IsWordByte(l[size_t(a - 1)])) --a;
      while (b < int(l.size()) && IsWordByte(l[size_t(b)])) ++b;
      anchor_ = {c.line, a};
      cursor_ = {c.line, b};
    }
  } else if (ctrl && ScancodePressed(44)) {
    popup_.explicitAsk = true;
    // Due at once: Suggest runs after HandleKeys in the same frame, and ImGui's time does not move
    // within a frame, so the list is asked for right away.
    popup_.due = ImGui::GetTime();
  } else {
    return false;
  }
  return true;
}

bool CodeEditor::MoveKeys(bool shift, bool ctrl) {
  // A page is one line less than the window shows, so a line of the old view stays visible, and at
  // least one line in a very low window.
  const int pageLines = std::max(1, int(ImGui::GetWindowHeight() / ImGui::GetTextLineHeightWithSpacing()) - 1);
  Place c = cursor_;
  if (KeyPressed(ImGuiKey_LeftArrow)) {
    // Without Shift, an arrow key only collapses the selection to the end it points at and does
    // not move further. The right arrow does the same with the later end.
    if (!shift && HasSelection()) c = std::min(cursor_, anchor_);
    else if (c.col > 0) c.col = PrevChar(c.line, c.col);
    else if (c.line > 0) c = {c.line - 1, int(lines_[size_t(c.line - 1)].size())};
    Move(c, shift);
  } else if (KeyPressed(ImGuiKey_RightArrow)) {
    if (!shift && HasSelection()) c = std::max(cursor_, anchor_);
    else if (c.col < int(lines_[size_t(c.line)].size())) c.col = NextChar(c.line, c.col);
    else if (c.line + 1 < int(lines_.size())) c = {c.line + 1, 0};
    Move(c, shift);
  } else if (wordWrap && (KeyPressed(ImGuiKey_UpArrow) || KeyPressed(ImGuiKey_PageUp) ||
                          KeyPressed(ImGuiKey_DownArrow) || KeyPressed(ImGuiKey_PageDown))) {
    // Up and down go by the rows on screen, keeping the cursor's x.
    const int step = KeyPressed(ImGuiKey_PageUp) || KeyPressed(ImGuiKey_PageDown) ? pageLines : 1;
    const int delta = KeyPressed(ImGuiKey_UpArrow) || KeyPressed(ImGuiKey_PageUp) ? -step : step;
    const int r = RowOf(cursor_);
    // The x is measured within the row and turned back into a column of the target row, so the
    // cursor goes straight up or down even where the characters differ in width.
    const float x = XIn(RowAt(r), cursor_.col);
    const WrapLayout::Row to = RowAt(std::clamp(r + delta, 0, RowCount() - 1));
    Move({to.line, ColumnAt(to, x)}, shift);
  } else if (KeyPressed(ImGuiKey_UpArrow) || KeyPressed(ImGuiKey_PageUp)) {
    c.line = std::max(0, c.line - (KeyPressed(ImGuiKey_PageUp) ? pageLines : 1));
    // Without wrap the byte column is kept as far as the line is long. It may then fall inside a
    // character of the new line, so the loop below steps back to that character's start.
    c.col = std::min(c.col, int(lines_[size_t(c.line)].size()));
    while (c.col > 0 && IsContinuation(lines_[size_t(c.line)][size_t(c.col)])) --c.col;
    Move(c, shift);
  } else if (KeyPressed(ImGuiKey_DownArrow) || KeyPressed(ImGuiKey_PageDown)) {
    c.line = std::min(int(lines_.size()) - 1, c.line + (KeyPressed(ImGuiKey_PageDown) ? pageLines : 1));
    c.col = std::min(c.col, int(lines_[size_t(c.line)].size()));
    while (c.col > 0 && c.col < int(lines_[size_t(c.line)].size()) && IsContinuation(lines_[size_t(c.line)][size_t(c.col)]))
      --c.col;
    Move(c, shift);
  } else if (KeyPressed(ImGuiKey_Home)) {
    // Home goes to the start of the whole line, also when the line is wrapped over several rows
    // and the cursor is on a later one; End likewise goes to the line's end.
    Move(ctrl ? Place{0, 0} : Place{c.line, 0}, shift);
  } else if (KeyPressed(ImGuiKey_End)) {
    Move(ctrl ? Place{int(lines_.size()) - 1, int(lines_.back().size())}
              : Place{c.line, int(lines_[size_t(c.line)].size())},
         shift);
  } else {
    return false;
  }
  return true;
}

bool CodeEditor::ClipboardKeys(bool readOnly, bool shift, bool ctrl) {
  // Selecting and copying also work in a read-only editor; the keys that change the text do not.
  if (ctrl && KeyPressed(ImGuiKey_A)) {
    anchor_ = {0, 0};
    cursor_ = {int(lines_.size()) - 1, int(lines_.back().size())};
  } else if (ctrl && KeyPressed(ImGuiKey_C)) {
    Copy();
  } else if (!readOnly && ctrl && KeyPressed(ImGuiKey_X)) {
    Cut();
  } else if (!readOnly && ctrl && KeyPressed(ImGuiKey_V)) {
    Paste();
  } else if (!readOnly && ctrl && KeyPressed(ImGuiKey_Z)) {
    shift ? Redo() : Undo();
  } else if (!readOnly && ctrl && KeyPressed(ImGuiKey_Y)) {
    Redo();
  } else {
    return false;
  }
  return true;
}

bool CodeEditor::EditKeys(bool readOnly, bool shift, bool ctrl) {
  if (!readOnly && (KeyPressed(ImGuiKey_Enter) || KeyPressed(ImGuiKey_KeyPadEnter)) && !ctrl) {
    Remember();
    const std::string& l = lines_[size_t(cursor_.line)];
    size_t indent = 0;
    while (indent < l.size() && (l[indent] == ' ' || l[indent] == '\t')) ++indent;
    // The new line takes over the indentation, but not more of it than stands left of the cursor.
    // With "    x" and the cursor at 2, two spaces are copied and the other two move down with the
    // x, which again makes four.
    Insert("\n" + l.substr(0, std::min(indent, size_t(cursor_.col))));
  } else if (!readOnly && KeyPressed(ImGuiKey_Backspace)) {
    Remember();
    // Without a selection, the character before the cursor, or the line feed at a line's start, is
    // selected and then erased the same way. Delete does this with the character after the cursor.
    if (!HasSelection()) {
      if (cursor_.col > 0) anchor_ = {cursor_.line, PrevChar(cursor_.line, cursor_.col)};
      else if (cursor_.line > 0) anchor_ = {cursor_.line - 1, int(lines_[size_t(cursor_.line - 1)].size())};
    }
    EraseSelection();
    ++revision;
  } else if (!readOnly && KeyPressed(ImGuiKey_Delete)) {
    Remember();
    if (!HasSelection()) {
      if (cursor_.col < int(lines_[size_t(cursor_.line)].size())) anchor_ = {cursor_.line, NextChar(cursor_.line, cursor_.col)};
      else if (cursor_.line + 1 < int(lines_.size())) anchor_ = {cursor_.line + 1, 0};
    }
    EraseSelection();
    ++revision;
  } else if (!readOnly && KeyPressed(ImGuiKey_Tab)) {
    // Shift+Tab takes indentation away even without a selection. Plain Tab indents only when the
    // selection spans lines; within one line it replaces the selected text.
    if (shift || (HasSelection() && anchor_.line != cursor_.line)) {
      Indent(!shift);
    } else {
      Remember();
      Insert("\t");  // spaces to the next multiple of the tab width
    }
  } else {
    return false;
  }
  return true;
}

void CodeEditor::TypeCharacters(bool& changed) {
  std::string typed;
  for (ImWchar ch : ImGui::GetIO().InputQueueCharacters) {
    // Control characters are dropped here, because Enter, Tab and Backspace are handled as keys in
    // EditKeys and would otherwise act twice.
    if (ch < 32 || ch == 127) continue;
    // Room for the four bytes of the longest UTF-8 character and the closing zero.
    char utf8[5] = {};
    ImTextCharToUtf8(utf8, ch);
    typed += utf8;
  }
  const std::string& here = lines_[size_t(cursor_.line)];
  const char next = cursor_.col < int(here.size()) ? here[size_t(cursor_.col)] : '\0';
  static const char* const kPairs[] = {"()", "[]", "{}", "\"\"", "''", "``"};
  // The size test comes first for a reason: std::strchr also finds the closing zero, so an empty
  // `typed` would count as an opener.
  if (closeBrackets && typed.size() == 1 && HasSelection() && std::strchr("([{\"'`", typed[0])) {
    // With text selected, an opener wraps it; the text stays selected.
    for (const char* pair : kPairs) {
      if (pair[0] != typed[0]) continue;
      const Place a = std::min(anchor_, cursor_), b = std::max(anchor_, cursor_);
      Remember();
      // The closer goes in first. The other way round, the opener would move b by one when both
      // are on the same line.
      ReplaceRange(b, b, std::string_view(pair + 1, 1));
      ReplaceRange(a, a, std::string_view(pair, 1));
      anchor_ = {a.line, a.col + 1};
      // The opener moves the selection's end only on its own line. With "ab" selected from 0 to 2,
      // the text becomes "(ab)" with 1 to 3 selected.
      cursor_ = {b.line, b.col + (a.line == b.line ? 1 : 0)};
      ++revision;
      typed.clear();
      changed = true;
    }
  } else if (closeBrackets && typed.size() == 1 && !HasSelection() && std::strchr(")]}\"'`", typed[0]) &&
             next == typed[0]) {
    // Typing the closer that stands next: step over it.
    cursor_.col += 1;
    anchor_ = cursor_;
    typed.clear();
  } else if (closeBrackets && typed.size() == 1 && !HasSelection() && std::strchr("([{\"'`", typed[0]) &&
             !IsWordByte(next)) {
    for (const char* pair : kPairs) {
      if (pair[0] != typed[0]) continue;
      // No closer is added right before a word, where the opener usually goes around text that is
      // already there. At the line's end `next` is 0, which is no word byte, so a pair is put in.
      Remember(true);
      Insert(pair);
      // Back between the two, so the next text goes inside. It no longer follows the pair's end,
      // so ReplaceRange stores it as a second change, but within the same typing step.
      cursor_.col -= 1;
      anchor_ = cursor_;
      typed.clear();
      changed = true;
    }
  }
  if (!typed.empty()) {
    Remember(true);
    Insert(typed);
    // Typing a word, or "." or ":" after one, asks for suggestions a
    // moment later; anything else closes them.
    const char last = typed.back();
    if ((IsWordByte(last) || last == '.' || last == ':') && !InCommentOrString(cursor_)) {
      popup_.due = ImGui::GetTime() + 0.2;
    } else {
      popup_ = {};
    }
  }
}

void CodeEditor::HandleKeys(bool readOnly, bool& changed) {
  const ImGuiIO& io = ImGui::GetIO();
  const bool shift = io.KeyShift, ctrl = io.KeyCtrl;
  const uint64_t before = revision;
  const Place cursorBefore = cursor_;
  // The suggestion popup has the keys that choose and insert.
  if (popup_.open && PopupKeys(readOnly)) {
    changed |= revision != before;
    return;
  }
  // The groups are tried in turn and the first that takes a key ends the chain, so at most one of
  // these actions happens in a frame. Typed characters are handled separately after it.
  ShortcutKeys(readOnly, ctrl) || MoveKeys(shift, ctrl) || ClipboardKeys(readOnly, shift, ctrl) ||
      EditKeys(readOnly, shift, ctrl);
  if (!readOnly && !ctrl) TypeCharacters(changed);
  // The cursor moved without typing: the popup goes.
  if (popup_.open && revision == before && !(cursor_ == cursorBefore)) popup_ = {};
  // The text changed with the list open and no request waiting, for instance by Backspace, so the
  // list is asked for again to fit the shorter word.
  if (popup_.open && revision != before && popup_.due == 0) popup_.due = ImGui::GetTime();
  // Emptied so that a text field drawn later in the same frame does not take the same characters
  // as well.
  if (!ImGui::GetIO().InputQueueCharacters.empty()) ImGui::GetIO().InputQueueCharacters.resize(0);
  // Edits are recognised by `revision` alone; an action that changes the text without raising it
  // would not be reported to the caller.
  changed |= revision != before;
}

WrapLayout::Row CodeEditor::RowAt(int row) const {
  WrapLayout::Row r;
  if (wordWrap) {
    r = wrap_.RowAt(row);
  } else {
    r.line = std::clamp(row, 0, int(lines_.size()) - 1);
  }
  // A row stays within its line whatever the layout last saw.
  const int size = int(lines_[size_t(r.line)].size());
  // The layout may be behind the text for part of a frame: picking a suggestion with the mouse
  // edits the text after the rows were laid out. The clamps keep the methods that index the line
  // by begin and end within it.
  r.begin = std::min(r.begin, size);
  if (r.last || r.end > size) r.end = size, r.last = true;
  return r;
}

// Measures from the row's start, so a column outside the row gives its left or right edge.
float CodeEditor::XIn(const WrapLayout::Row& row, int col) const {
  const std::string& l = lines_[size_t(row.line)];
  col = std::clamp(col, row.begin, row.end);
  return ImGui::CalcTextSize(l.data() + row.begin, l.data() + col).x;
}

// Rounds to the nearer gap between characters by allowing half a character. With characters 8 wide
// and x at 13, the edges 8 and 16 are within 13 + 4 and 24 is not, so the result is column 2.
int CodeEditor::ColumnAt(const WrapLayout::Row& row, float x) const {
  const float half = ImGui::CalcTextSize("0").x * 0.5f;
  // A row that wraps ends before its break: that place is the next row's.
  const int stop = row.last ? row.end : PrevChar(row.line, row.end);
  int col = row.begin;
  while (col < stop && XIn(row, NextChar(row.line, col)) <= x + half) col = NextChar(row.line, col);
  return std::max(row.begin, std::min(col, std::max(row.begin, stop)));
}

// What one frame's drawing measures once: the text's metrics, where the rows
// stand on screen, the mini map's box, the mouse, and the rows in view.
struct CodeEditor::DrawPass {
  const CodeEditor& editor;
  float lineH = 0, charW = 0, gutter = 0, mapW = 0;
  int wrapColumns = 0;
  int rowCount = 0;
  ImVec2 origin;
  ImDrawList* draw = nullptr;
  ImVec2 mapMin;
  float mapH = 0, mapRowH = 2.0f, viewRows = 1;
  ImVec2 mouse;
  bool overMap = false;
  // The rows in view run from firstRow up to, but not including, endRow.
  int firstRow = 0, endRow = 0, cursorRow = 0;

  explicit DrawPass(const CodeEditor& e) : editor(e) {}

  // The place under a screen point, and the screen point of a place.
  Place PlaceAt(ImVec2 at) const {
    // The clamp gives a point above or below the text the first or last row, so a drag may leave
    // the text without losing its place.
    const WrapLayout::Row row = editor.RowAt(std::clamp(int((at.y - origin.y) / lineH), 0, rowCount - 1));
    return Place{row.line, editor.ColumnAt(row, at.x - origin.x - gutter)};
  }
  ImVec2 PointOf(Place p) const {
    const int r = editor.RowOf(p);
    return ImVec2(origin.x + gutter + editor.XIn(editor.RowAt(r), p.col), origin.y + float(r) * lineH);
  }
};

void CodeEditor::TakeKeys(const Frame& frame, bool& changed) {
  // Escape: Dear ImGui's keyboard navigation has by then moved the focus to
  // the window around the editor. The editor takes it back (closing the
  // suggestions when they are open), so the keys typed next still come here
  // and never reach the main window's one-key shortcuts. Only a click
  // elsewhere (or another window taking the focus) gives the keyboard away.
  if (!focused && keepsKeys && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
    ImGui::SetWindowFocus();
    popup_ = {};
    focused = true;
    // Makes Dear ImGui report in the next frame that text input is wanted, as its own text fields
    // do. It lasts one frame, so it is set again in each one with the focus.
    GImGui->WantTextInputNextFrame = 1;
  } else if (focused) {
    keepsKeys = true;
    GImGui->WantTextInputNextFrame = 1;
    HandleKeys(frame.readOnly, changed);
    Suggest(frame);
  } else {
    keepsKeys = false;
    popup_ = {};
  }
}

void CodeEditor::PlaceMiniMapAndMouse(DrawPass& p) const {
  // The mini map, fixed at the right of the editor's view.
  const ImVec2 viewMin = ImGui::GetWindowPos(), viewSize = ImGui::GetWindowSize();
  // The scroll bar's width is left out, so the map stands beside the bar and not under it.
  const float scrollbar = ImGui::GetCurrentWindow()->ScrollbarY ? ImGui::GetStyle().ScrollbarSize : 0.0f;
  p.mapMin = ImVec2(viewMin.x + viewSize.x - scrollbar - p.mapW - 1, viewMin.y + 1);
  p.mapH = viewSize.y - 2;
  p.viewRows = std::max(1.0f, (viewSize.y - 2) / p.lineH);
  p.mouse = ImGui::GetIO().MousePos;
  p.overMap = miniMap && ImGui::IsWindowHovered() && p.mouse.x >= p.mapMin.x && p.mouse.x < p.mapMin.x + p.mapW;
}

int CodeEditor::HandleMouse(const DrawPass& p) {
  int clicked = 0;
  const ImVec2 mouse = p.mouse, origin = p.origin;
  // The drag is remembered, so it goes on when the pointer slips off the map, and it ends with the
  // button's release. Meanwhile a click is not taken by the text.
  if (p.overMap && ImGui::IsMouseClicked(0)) mapDragging_ = true;
  if (mapDragging_) {
    if (!ImGui::IsMouseDown(0))
      mapDragging_ = false;
    else
      ImGui::SetScrollY(MiniMapScrollTo(mouse.y - p.mapMin.y, p.rowCount, p.viewRows, p.mapH, p.mapRowH) * p.lineH);
  }
  // Mouse: the gutter toggles breakpoints, the text places the cursor.
  if (ImGui::IsWindowHovered() && mouse.y >= origin.y && !p.overMap && !mapDragging_ && ImGui::IsMouseClicked(0)) {
    if (mouse.x < origin.x + p.gutter) {
      // Lines count from 1 here, so 0 can mean that no number was clicked. The mark itself is not
      // changed; Draw hands the line to its caller.
      clicked = RowAt(std::clamp(int((mouse.y - origin.y) / p.lineH), 0, p.rowCount - 1)).line + 1;
    } else {
      Move(p.PlaceAt(mouse), ImGui::GetIO().KeyShift);
      dragging_ = true;
    }
  }
  if (dragging_) {
    if (!ImGui::IsMouseDown(0))
      dragging_ = false;
    else if (ImGui::IsMouseDragging(0))
      cursor_ = p.PlaceAt(mouse);
  }
  return clicked;
}

float CodeEditor::DrawRows(const DrawPass& p, const Frame& frame) {
  const float lineH = p.lineH, charW = p.charW;
  const ImVec2 origin = p.origin;
  ImDrawList* draw = p.draw;
  float widest = 0;
  std::vector<std::pair<size_t, enum Colour>> spans;
  const Place selA = std::min(anchor_, cursor_), selB = std::max(anchor_, cursor_);
  // The spans belong to a whole line, so further rows of a wrapped line use them again instead of
  // walking the line once more.
  int colouredLine = -1;
  for (int r = p.firstRow; r < p.endRow; ++r) {
    const WrapLayout::Row row = RowAt(r);
    const int i = row.line;
    const float y = origin.y + float(r) * lineH;
    const std::string& l = lines_[size_t(i)];
    const float textX = origin.x + p.gutter;
    // The line's marks: the error line's red background, the paused line's
    // yellow one over it.
    if (i + 1 == frame.pausedLine)
      draw->AddRectFilled(ImVec2(textX, y), ImVec2(textX + 4000, y + lineH), IM_COL32(250, 200, 30, 70));
    else if (i + 1 == frame.errorLine)
      draw->AddRectFilled(ImVec2(textX, y), ImVec2(textX + 4000, y + lineH), IM_COL32(230, 60, 50, 60));
    if (HasSelection() && !(selB < Place{i, row.begin}) && !(Place{i, row.end} < selA)) {
      const float x0 = textX + (selA.line == i && selA.col > row.begin ? XIn(row, selA.col) : 0);
      const bool toEnd = selB.line > i || (selB.line == i && selB.col > row.end);
      // A selection that goes on past a line's last row is drawn one character wider, for the line
      // feed. That also makes an empty line inside the selection visible, whose own width is 0.
      const float x1 = textX + (toEnd ? XIn(row, row.end) + (row.last ? charW : 0) : XIn(row, selB.col));
      if (x1 > x0)
        draw->AddRectFilled(ImVec2(x0, y), ImVec2(x1, y + lineH), ImGui::GetColorU32(ImGuiCol_TextSelectedBg));
    }
    if (row.begin == 0) {
      // The line's number and breakpoint stand on its first row only: a
      // breakpoint's circle (a faint one under the mouse where there is
      // none), the paused line's arrow, and the number red for the error
      // line and for a problem's line (yellow for a warning).
      const ImVec2 centre(origin.x + charW, y + lineH * 0.5f);
      const float radius = lineH * 0.32f;
      const bool breakpoint = frame.breakpoints && frame.breakpoints->count(i + 1);
      const bool overGutter = ImGui::IsWindowHovered() && p.mouse.x >= origin.x && p.mouse.x < origin.x + p.gutter &&
                              p.mouse.y >= y && p.mouse.y < y + lineH;
      if (radius >= 0.5f && (breakpoint || overGutter))
        draw->AddCircleFilled(centre, radius, breakpoint ? IM_COL32(220, 50, 50, 255) : IM_COL32(220, 50, 50, 90));
      if (i + 1 == frame.pausedLine) {
        const float a = lineH * 0.3f;
        draw->AddTriangleFilled(ImVec2(centre.x - a, centre.y - a), ImVec2(centre.x + a, centre.y),
                                ImVec2(centre.x - a, centre.y + a), IM_COL32(250, 200, 30, 255));
      }
      ImU32 numberColour = ImGui::GetColorU32(ImGuiCol_TextDisabled);
      if (i + 1 == frame.pausedLine) {
      } else if (i + 1 == frame.errorLine) {
        numberColour = IM_COL32(230, 60, 50, 255);
      } else if (const LintProblem* problem = ProblemOn(frame, i)) {
        numberColour = problem->syntaxError ? IM_COL32(230, 60, 50, 255) : IM_COL32(230, 170, 40, 255);
      }
      const std::string number = std::to_string(i + 1);
      // Set against the right with one character free before the text. In a text of 100 lines the
      // gutter is 6 characters wide, so "42" starts at 3 and ends at 5. The first two characters'
      // width is left for the breakpoint.
      draw->AddText(ImVec2(origin.x + p.gutter - charW * float(number.size() + 1), y), numberColour, number.c_str());
    }
    if (colouredLine != i) {
      LongOpen open = LongStateAt(i);
      Colour(l, spans, frame.knownWords, open);
      colouredLine = i;
    }
    float x = textX;
    for (size_t k = 0; k < spans.size(); ++k) {
      // Each span is cut to the part on this row; those that lie on other rows come out empty and
      // are skipped.
      const size_t from = std::max(spans[k].first, size_t(row.begin));
      const size_t to = std::min(k + 1 < spans.size() ? spans[k + 1].first : l.size(), size_t(row.end));
      if (from >= to) continue;
      draw->AddText(ImVec2(x, y), ColourOf(spans[k].second), l.data() + from, l.data() + to);
      x += ImGui::CalcTextSize(l.data() + from, l.data() + to).x;
    }
    if (showSpaces) {
      for (int k = row.begin; k < row.end; ++k) {
        if (l[size_t(k)] != ' ' && l[size_t(k)] != '\t') continue;
        const float x0 = textX + XIn(row, k), x1 = textX + XIn(row, k + 1);
        const ImU32 faint = ImGui::GetColorU32(ImGuiCol_TextDisabled);
        if (l[size_t(k)] == ' ')
          draw->AddCircleFilled(ImVec2((x0 + x1) * 0.5f, y + lineH * 0.5f), 1.2f, faint);
        else
          draw->AddLine(ImVec2(x0 + 1, y + lineH * 0.5f), ImVec2(x1 - 1, y + lineH * 0.5f), faint);
      }
    }
    // Includes the gutter, as it is measured from the origin. Draw makes the scrollable width from
    // it, so that width follows the rows in view.
    widest = std::max(widest, x - origin.x);
    if (r == p.cursorRow && focused) {
      const float cx = textX + XIn(row, cursor_.col);
      draw->AddLine(ImVec2(cx, y), ImVec2(cx, y + lineH), ImGui::GetColorU32(ImGuiCol_Text));
    }
  }
  return widest;
}

void CodeEditor::DrawProblems(const DrawPass& p, const Frame& frame) const {
  // The checker's problems, underlined (errors red, the rest yellow), on
  // each row they cover.
  if (!frame.problems) return;
  const ImVec2 origin = p.origin, mouse = p.mouse;
  const float lineH = p.lineH;
  for (const LintProblem& problem : *frame.problems) {
    // The problems may belong to an earlier state of the text, so a line that is gone is skipped
    // and the columns are clamped to the line's present length.
    if (problem.beginLine < 0 || problem.beginLine >= int(lines_.size())) continue;
    const int size = int(lines_[size_t(problem.beginLine)].size());
    const int begin = std::clamp(problem.beginColumn, 0, size);
    // A problem that runs over several lines is underlined on its first line only, up to that
    // line's end.
    const int end = std::clamp(problem.endLine == problem.beginLine ? problem.endColumn : size, begin, size);
    const int r0 = RowOf({problem.beginLine, begin}), r1 = std::max(r0, RowOf({problem.beginLine, end}));
    for (int r = r0; r <= r1; ++r) {
      if (r < p.firstRow || r >= p.endRow) continue;
      const WrapLayout::Row row = RowAt(r);
      const float y = origin.y + float(r + 1) * lineH - 2;
      const float x0 = origin.x + p.gutter + XIn(row, std::max(begin, row.begin));
      // On its first row the underline is at least one character wide, so a problem without any
      // length can still be seen and pointed at.
      const float x1 = std::max(x0 + (r == r0 ? p.charW : 0), origin.x + p.gutter + XIn(row, std::min(end, row.end)));
      p.draw->AddLine(ImVec2(x0, y), ImVec2(x1, y),
                      problem.syntaxError ? IM_COL32(240, 80, 80, 255) : IM_COL32(230, 200, 60, 255), 2.0f);
      if (ImGui::IsWindowHovered() && mouse.y >= y - lineH && mouse.y <= y + 2 && mouse.x >= x0 && mouse.x <= x1)
        ImGui::SetTooltip("%s", problem.message.c_str());
    }
  }
}

bool CodeEditor::DrawHoverHelp(const DrawPass& p, const Frame& frame) {
  // Help for the word under the mouse once it has rested there a moment.
  const ImVec2 origin = p.origin, mouse = p.mouse;
  if (ImGui::IsWindowHovered() && !ImGui::IsAnyMouseDown() && !p.overMap && mouse.y >= origin.y &&
      mouse.x >= origin.x + p.gutter && frame.help && int((mouse.y - origin.y) / p.lineH) < p.rowCount) {
    const WrapLayout::Row row = RowAt(int((mouse.y - origin.y) / p.lineH));
    const float x = mouse.x - origin.x - p.gutter;
    // Unlike ColumnAt this does not round: it finds the character the mouse is on, not the nearest
    // gap between two.
    int col = row.begin;
    while (col < row.end && XIn(row, NextChar(row.line, col)) <= x) col = NextChar(row.line, col);
    const Place at{row.line, col};
    if (!(at == hover_)) {
      hover_ = at;
      hoverSince_ = ImGui::GetTime();
    } else if (ImGui::GetTime() - hoverSince_ >= 0.45 && col < row.end) {
      const std::string help = frame.help(row.line, col);
      if (!help.empty()) {
        WrappedTooltip(help.c_str());
        return true;
      }
    }
  } else {
    // No real place has line -1, so coming back to the same word starts the wait from the
    // beginning.
    hover_ = {-1, 0};
  }
  return false;
}

void CodeEditor::DrawLineTooltips(const DrawPass& p, const Frame& frame, bool helpShown) const {
  const ImVec2 origin = p.origin, mouse = p.mouse;
  if (helpShown || !ImGui::IsWindowHovered() || p.overMap || mouse.y < origin.y || mouse.x < origin.x) return;
  const int r = int((mouse.y - origin.y) / p.lineH);
  if (r >= p.rowCount) return;
  const int line = RowAt(r).line;  // from 0
  if (mouse.x < origin.x + p.gutter) {
    // The same two characters' width that DrawRows leaves for the circle: left of it the tip is
    // about the breakpoint, right of it about the line's number.
    const bool number = mouse.x >= origin.x + p.charW * 2;
    const LintProblem* problem = ProblemOn(frame, line);
    if (!number) {
      if (!(frame.breakpoints && frame.breakpoints->count(line + 1)))
        ImGui::SetTooltip("Breakpoint (F9): Debug stops before this line runs.");
    } else if (line + 1 == frame.pausedLine) {
      // The paused line's mark says nothing over its number.
    } else if (line + 1 == frame.errorLine) {
      WrappedTooltip(frame.errorMessage.c_str());
    } else if (problem) {
      WrappedTooltip(problem->message.c_str());
    }
    return;
  }
  // Over the text: the paused line says why it stopped, the error line its
  // error; a word's help (a variable's value) goes first.
  if (line + 1 == frame.pausedLine)
    ImGui::SetTooltip("Paused here (%s).", frame.pauseReason.c_str());
  else if (line + 1 == frame.errorLine)
    WrappedTooltip(frame.errorMessage.c_str());
}

void CodeEditor::DrawSuggestions(const DrawPass& p, bool& changed) {
  // The suggestions, under the cursor, at most ten rows.
  const Place start{popup_.start.line, std::min(popup_.start.col, int(lines_[size_t(popup_.start.line)].size()))};
  const ImVec2 at = p.PointOf(start);
  // The list hangs below the cursor's row but lines up with the start of the word, so it does not
  // move sideways while the word grows.
  ImGui::SetNextWindowPos(ImVec2(at.x, p.origin.y + float(p.cursorRow + 1) * p.lineH));
  ImGui::SetNextWindowSize(ImVec2(p.charW * 34, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 2));
  if (ImGui::Begin("##suggestions", nullptr,
                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoFocusOnAppearing |
                       ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove)) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    if (popup_.items.empty()) ImGui::TextDisabled("No suggestions");
    const int n = int(popup_.items.size());
    // Shows ten items with the selected one near the middle. Of 30 items with 12 selected, 8 to 17
    // are shown; with 29 selected, 25 is brought down to 20, so the last ten stay filled.
    const int first = std::clamp(popup_.selected - 4, 0, std::max(0, n - 10));
    for (int k = first; k < std::min(n, first + 10); ++k) {
      if (ImGui::Selectable(popup_.items[size_t(k)].c_str(), k == popup_.selected)) {
        popup_.selected = k;
        AcceptSuggestion();
        changed = true;
        // AcceptSuggestion has emptied popup_.items, so the loop must not go on with its old
        // count.
        break;
      }
    }
  }
  // Dear ImGui needs the End even when Begin returned false.
  ImGui::End();
  ImGui::PopStyleVar();
}

void CodeEditor::DrawMiniMap(const DrawPass& p, const Frame& frame) {
  // A row of the text is a strip of its coloured words, one pixel a
  // character; the box shows the part in view.
  const ImVec2 mapMin = p.mapMin;
  const float mapW = p.mapW, mapH = p.mapH, mapRowH = p.mapRowH;
  ImDrawList* draw = p.draw;
  std::vector<std::pair<size_t, enum Colour>> spans;
  draw->PushClipRect(mapMin, ImVec2(mapMin.x + mapW, mapMin.y + mapH), false);
  draw->AddRectFilled(mapMin, ImVec2(mapMin.x + mapW, mapMin.y + mapH), ImGui::GetColorU32(ImGuiCol_FrameBg));
  const MiniMapPlace place = PlaceMiniMap(p.rowCount, p.viewRows, ImGui::GetScrollY() / p.lineH, mapH, mapRowH);
  const int mapFirst = int(place.firstRow);
  const int mapEnd = std::min(p.rowCount, mapFirst + int(mapH / mapRowH) + 1);
  // At least one pixel for each character. A map 70 wide gives 1.75 at 40 wrapped columns, but
  // with 120 columns 70 / 120 is raised to 1 and the end of long lines is cut off.
  const float px = std::max(1.0f, mapW / float(std::max(8, wordWrap ? p.wrapColumns : 120)));
  int mapColoured = -1;
  for (int r = mapFirst; r < mapEnd; ++r) {
    const WrapLayout::Row row = RowAt(r);
    const std::string& l = lines_[size_t(row.line)];
    if (mapColoured != row.line) {
      LongOpen open = LongStateAt(row.line);
      Colour(l, spans, frame.knownWords, open);
      mapColoured = row.line;
    }
    // place.firstRow may have a fraction, which is kept here, so the map glides while scrolling
    // instead of jumping by whole rows.
    const float y = mapMin.y + (float(r) - place.firstRow) * mapRowH;
    for (size_t k = 0; k < spans.size(); ++k) {
      const int from = std::max(int(spans[k].first), row.begin);
      const int to = std::min(k + 1 < spans.size() ? int(spans[k + 1].first) : int(l.size()), row.end);
      if (from >= to || l[size_t(from)] == ' ') continue;
      const float x0 = mapMin.x + 2 + float(from - row.begin) * px;
      if (x0 >= mapMin.x + mapW) break;
      ImU32 c = ColourOf(spans[k].second);
      // Keeps the colour and puts in a lower opacity, so the strips look fainter than the text.
      c = (c & 0x00FFFFFF) | (IM_COL32(0, 0, 0, 150) & 0xFF000000);
      draw->AddRectFilled(ImVec2(x0, y), ImVec2(std::min(mapMin.x + mapW, x0 + float(to - from) * px), y + mapRowH - 0.5f), c);
    }
  }
  const ImU32 box = ImGui::GetColorU32(p.overMap || mapDragging_ ? ImGuiCol_ScrollbarGrabHovered : ImGuiCol_ScrollbarGrab);
  draw->AddRectFilled(ImVec2(mapMin.x, mapMin.y + place.boxTop),
                      ImVec2(mapMin.x + mapW, mapMin.y + place.boxTop + place.boxHeight), (box & 0x00FFFFFF) | 0x50000000);
  draw->PopClipRect();
}

// Draws the editor and handles its input, once per frame. Returns the line, from 1, whose gutter
// was clicked, or 0. `changed` is set when the text was edited but never cleared, so the caller
// has to start it as false.
int CodeEditor::Draw(const char* id, float height, const Frame& frame, bool& changed) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::BeginChild(id, ImVec2(0, height), true,
                    (wordWrap ? 0 : ImGuiWindowFlags_HorizontalScrollbar) | ImGuiWindowFlags_NoNav);
  focused = ImGui::IsWindowFocused();
  // Points at the caller's own set: edits move the marks in it directly, so it has to outlive the
  // use of the editor's edit methods.
  breakpoints_ = frame.breakpoints;
  DrawPass p(*this);
  p.lineH = ImGui::GetTextLineHeightWithSpacing();
  p.charW = ImGui::CalcTextSize("0").x;
  const int digits = int(std::to_string(lines_.size()).size());
  p.gutter = p.charW * float(digits + 3);
  p.mapW = miniMap ? std::round(p.charW * 10) : 0.0f;
  // Wrapped at the room the text has; the rows follow the text before keys
  // act on them, and again after an edit.
  const float textRoom = ImGui::GetWindowContentRegionMax().x - ImGui::GetWindowContentRegionMin().x - p.gutter - p.mapW;
  p.wrapColumns = wordWrap ? std::max(8, int(textRoom / p.charW) - 1) : 0;
  if (wordWrap) wrap_.Update(lines_, p.wrapColumns);
  TakeKeys(frame, changed);
  if (wordWrap) wrap_.Update(lines_, p.wrapColumns);
  p.rowCount = RowCount();
  p.origin = ImGui::GetCursorScreenPos();
  p.draw = ImGui::GetWindowDrawList();
  PlaceMiniMapAndMouse(p);
  const int clicked = HandleMouse(p);

  const float lineH = p.lineH;
  // The origin moves up as the window scrolls. With the clip's top at 0, the origin at -200 and
  // rows 20 high, drawing starts at row 10, so the cost depends on the view and not on the text's
  // length.
  p.firstRow = std::max(0, int((p.draw->GetClipRectMin().y - p.origin.y) / lineH));
  p.endRow = std::min(p.rowCount, int((p.draw->GetClipRectMax().y - p.origin.y) / lineH) + 1);
  p.cursorRow = RowOf(cursor_);
  const float widest = DrawRows(p, frame);
  DrawProblems(p, frame);
  const bool helpShown = DrawHoverHelp(p, frame);
  if (popup_.open && focused) DrawSuggestions(p, changed);
  DrawLineTooltips(p, frame, helpShown);
  if (miniMap && p.rowCount > 0) DrawMiniMap(p, frame);
  // The rows are drawn straight into the draw list, which Dear ImGui does not count as content.
  // This empty item gives the window its size to scroll over; with wrap its width is 1, so nothing
  // scrolls sideways.
  ImGui::Dummy(ImVec2(wordWrap ? 1.0f : widest + p.charW * 4 + p.mapW, float(p.rowCount) * lineH));
  if (scrollToCursor_) {
    scrollToCursor_ = false;
    const float y = float(RowOf(cursor_)) * lineH;
    // Scrolls only if the cursor's row is out of view or within the last two rows' height, and
    // then puts it at 40% of the window. In a window 400 high, a row at 1000 gives a scroll of
    // 840.
    if (y < ImGui::GetScrollY() || y + lineH > ImGui::GetScrollY() + ImGui::GetWindowHeight() - lineH * 2)
      ImGui::SetScrollY(std::max(0.0f, y - ImGui::GetWindowHeight() * 0.4f));
  }
  ImGui::EndChild();
  ImGui::PopStyleVar();
  return clicked;
}

}  // namespace qrl
