#pragma once
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/text_wrap.h"
#include "script/script_checker.h"

namespace qrl {

// The script console's code editor: Luau text as lines of UTF-8, coloured as
// it is typed, with line numbers, a gutter for breakpoints, the paused line,
// the checker's problems underlined, a selection with the clipboard, its own
// undo and redo, and find. Only the lines in view are drawn, so long scripts
// stay quick.
class CodeEditor {
 public:
  struct Place {
    int line = 0;  // from 0
    int col = 0;   // byte in the line
    bool operator==(const Place&) const = default;
    bool operator<(const Place& o) const { return line != o.line ? line < o.line : col < o.col; }
  };
  // What the window around it hands in for one frame.
  struct Frame {
    bool readOnly = false;
    // Lines from 1 that carry a breakpoint. They belong to the text: an edit
    // that adds or removes lines moves them with their lines, and undo and
    // redo bring them back with the text.
    std::set<int>* breakpoints = nullptr;
    int pausedLine = 0;                                // from 1; 0 none
    std::string pauseReason;                           // "breakpoint", "step" or "paused"
    int errorLine = 0;                                 // the last run's error, from 1; 0 none
    std::string errorMessage;
    const std::vector<LintProblem>* problems = nullptr;
    // Words coloured as the script interface's own (the globals), sorted.
    const std::vector<std::string>* knownWords = nullptr;
    // Hover help for the word at a line and byte column (both from 0); empty
    // text shows none.
    std::function<std::string(int line, int col)> help;
    // Autocomplete: the suggestions for `typed`, which starts at byte
    // `startCol` of `line` and runs to the cursor.
    std::function<std::vector<std::string>(int line, int startCol, std::string_view typed)> suggest;
  };

  // A long comment or long string ("--[[", "[==[") open at a line's start.
  struct LongOpen {
    uint8_t kind = 0;  // 0 none, 1 a comment, 2 a string
    int level = 0;     // the number of "=" in its brackets
  };

  void SetText(std::string_view text);
  std::string Text() const;
  // The text's length in bytes (line feeds included), kept as it is edited.
  size_t Size() const { return bytes_; }
  // Draws the editor filling `height` pixels; the line (from 1) whose gutter
  // was clicked, else 0. `changed` is set when the text changed this frame.
  int Draw(const char* id, float height, const Frame& frame, bool& changed);

  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  void Undo();
  void Redo();
  void Copy() const;
  void Cut();
  void Paste();
  // Selects the next match of `needle` after the cursor (round to the top);
  // false when there is none.
  bool FindNext(std::string_view needle);
  // Replaces the selection when it is `needle` and finds the next one;
  // false when there is no match.
  bool ReplaceNext(std::string_view needle, std::string_view with);
  // Replaces every match as one undo step; how many.
  int ReplaceAll(std::string_view needle, std::string_view with);
  // Comments the selected lines out with "-- ", or back in when every line
  // that holds text is already; one undo step.
  void ToggleComment();
  // The columns a tab stands for: a tab typed, pasted or set becomes spaces
  // up to the next multiple of it, and indenting moves lines by as many.
  static constexpr int kTabWidth = 4;
  // Indents the selected lines by kTabWidth spaces, or takes up to that many
  // (or one tab) away.
  void Indent(bool in);
  // Takes the spaces and tabs off every line's end, as one undo step; how
  // many lines had some.
  int RemoveTrailingSpaces();
  void GoToLine(int line);  // from 1; also scrolls there
  void Select(Place from, Place to) {
    anchor_ = from;
    cursor_ = to;
  }
  bool SuggestionsOpen() const { return popup_.open; }
  const std::vector<std::string>& Suggestions() const { return popup_.items; }

  Place Cursor() const { return cursor_; }
  // Line `line` (from 0), or empty text past the end.
  const std::string& Line(int line) const {
    static const std::string none;
    return line >= 0 && line < int(lines_.size()) ? lines_[size_t(line)] : none;
  }
  bool focused = false;
  // The editor keeps the keyboard from a click in it until a click
  // elsewhere: Escape, which Dear ImGui's navigation takes as leaving the
  // child window, doesn't hand the keys to the main window's shortcuts.
  bool keepsKeys = false;
  // Options: dots for spaces and arrows for tabs; typing an opening bracket
  // or quote adds its closer.
  bool showSpaces = false;
  bool closeBrackets = false;
  // Long lines wrap at the editor's width (line numbers, breakpoints and
  // marks stay on a line's first row); a mini map of the whole text stands at
  // the right, and a click or drag on it scrolls there.
  bool wordWrap = false;
  bool miniMap = false;
  // Counts every change, undo and redo included: the console's saved mark
  // compares it.
  uint64_t revision = 0;

 private:
  // One change of the text: at `at`, `removed` gave way to `inserted`
  // (lines joined by line feeds). An undo step keeps only its changes, so a
  // long text costs what was typed, pasted or removed, not its whole size.
  struct Change {
    Place at;
    std::string removed, inserted;
  };
  struct Step {
    std::vector<Change> changes;  // in the order they were made
    Place cursorBefore, cursorAfter;
    std::set<int> breakpointsBefore, breakpointsAfter;
    size_t bytes = 0;  // of the changes' texts
  };
  // The breakpoints of the last frame drawn (see Frame), moved by edits.
  std::set<int>* breakpoints_ = nullptr;
  // Lines [first, first + oldCount) (from 0) became `newCount` lines; the
  // first line's text moved to the last of them when `textMoved` (an insert
  // at its start, a removal that keeps only the last line's tail).
  void MoveBreakpoints(int first, int oldCount, int newCount, bool textMoved);
  // Opens an undo step for the edit that follows (typing goes on in the
  // step it started).
  void Remember(bool typing = false);
  // Every edit of the text comes here: [a, b) becomes `text` (no tabs or
  // carriage returns in it). Recorded in the open undo step when `record`.
  // The place just after the text put in.
  Place ReplaceRange(Place a, Place b, std::string_view text, bool record = true);
  // Where a text put in at `at` ends.
  static Place EndOf(Place at, std::string_view text);
  std::string TextBetween(Place a, Place b) const;
  // Takes back the newest step of `from`, or does it again, and moves it to `to`.
  void Restore(std::vector<Step>& from, std::vector<Step>& to, bool undo);
  void TrimUndo();
  void Insert(std::string_view text);
  void EraseSelection();
  bool HasSelection() const { return !(anchor_ == cursor_); }
  std::string SelectedText() const;
  void Move(Place to, bool select);
  void HandleKeys(bool readOnly, bool& changed);
  // The keys of one frame, in the order they are tried: each true when it
  // took a key. The popup's keys come first while it is open; typed
  // characters come last.
  bool PopupKeys(bool readOnly);
  bool ShortcutKeys(bool readOnly, bool ctrl);
  bool MoveKeys(bool shift, bool ctrl);
  bool ClipboardKeys(bool readOnly, bool shift, bool ctrl);
  bool EditKeys(bool readOnly, bool shift, bool ctrl);
  void TypeCharacters(bool& changed);
  void Suggest(const Frame& frame);
  // The steps of drawing one frame, in order: the keys, then the mini map's
  // box and the mouse, the rows in view, the problems' underlines, the hover
  // help, the suggestions and the mini map.
  struct DrawPass;
  void TakeKeys(const Frame& frame, bool& changed);
  void PlaceMiniMapAndMouse(DrawPass& p) const;
  int HandleMouse(const DrawPass& p);  // the line whose gutter was clicked, else 0
  float DrawRows(const DrawPass& p, const Frame& frame);  // the widest row's width
  void DrawProblems(const DrawPass& p, const Frame& frame) const;
  bool DrawHoverHelp(const DrawPass& p, const Frame& frame);  // true when it showed help
  // The tooltips of the line under the mouse: a breakpoint's in the gutter,
  // a problem's or the error's over the line number, the error's and the
  // paused line's over the text (where no help shows).
  void DrawLineTooltips(const DrawPass& p, const Frame& frame, bool helpShown) const;
  void DrawSuggestions(const DrawPass& p, bool& changed);
  void DrawMiniMap(const DrawPass& p, const Frame& frame);
  void AcceptSuggestion();
  bool InCommentOrString(Place at);
  // The long comment or long string open at a line's start. Found lazily
  // from the last line still known, so an edit costs the lines from it to
  // the lines asked for (those in view), not the whole text.
  LongOpen LongStateAt(int line);
  void LongStatesUpTo(int line);  // makes lines [0, line] known
  std::vector<LongOpen> longStates_;
  size_t longStatesKnown_ = 0;  // lines [0, known) are right
  // The character column (not the byte) of a place, for tabs.
  int CharColumn(Place at) const;
  std::string TypedWord() const;  // the word chars just before the cursor
  int NextChar(int line, int col) const;
  int PrevChar(int line, int col) const;

  std::vector<std::string> lines_{""};
  size_t bytes_ = 0;  // of the text, line feeds included
  Place cursor_, anchor_;
  std::vector<Step> undo_, redo_;
  size_t undoBytes_ = 0;
  // Set while an edit of many lines runs: the wrapped rows are found again
  // once at its end, not line by line.
  bool holdWrap_ = false;
  bool lastWasTyping_ = false;
  bool scrollToCursor_ = false;
  bool dragging_ = false;
  // The autocomplete popup: its items, the chosen one, where the typed word
  // starts, and a pending request (when it is due, in ImGui's seconds; 0 none).
  struct Popup {
    bool open = false;
    bool explicitAsk = false;
    std::vector<std::string> items;
    int selected = 0;
    Place start;
    double due = 0;
  } popup_;
  Place hover_{-1, 0};
  double hoverSince_ = 0;
  WrapLayout wrap_;
  bool mapDragging_ = false;

  // The screen rows of this frame's drawing: with wrap off, one a line.
  int RowCount() const { return wordWrap ? wrap_.RowCount() : int(lines_.size()); }
  WrapLayout::Row RowAt(int row) const;
  int RowOf(Place p) const { return wordWrap ? wrap_.RowOf(p.line, p.col) : p.line; }
  // The byte of a row nearest to `x` pixels from the row's left (never past
  // the row's end, so that a place stays on its row).
  int ColumnAt(const WrapLayout::Row& row, float x) const;
  // Pixels from a row's left to byte `col` of its line.
  float XIn(const WrapLayout::Row& row, int col) const;
};

}  // namespace qrl
