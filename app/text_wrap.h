#pragma once
#include <string>
#include <string_view>
#include <vector>

// The arithmetic of the code editor's word wrap and mini map, without a
// window: where lines break, which screen row shows which part of which
// line, and where the mini map's view box stands and scrolls to. The editor
// (panels/code_editor.cpp) draws with it.
namespace qrl {

// Where a line breaks when rows are `columns` characters wide: the byte offset
// at which each row after the first starts (empty when the line fits or
// columns < 1). A row breaks after the last space or tab that fits (spaces
// at its end may hang past the width); a word longer than a row is cut at
// the row's width. Characters are counted, not
// bytes: a UTF-8 character is never split.
std::vector<int> WrapPoints(std::string_view line, int columns);

// The rows of a whole text. Lines are wrapped again only when they were
// reported changed (Edited) or the width changed, so that typing in a long
// text costs the changed lines, not the whole.
class WrapLayout {
 public:
  struct Row {
    int line = 0;   // from 0
    int begin = 0;  // first byte of the line in this row
    int end = 0;    // the byte after the row's last (the next row's begin)
    bool last = true;  // the line's last row
  };

  // Follows `lines` at `columns` wide (0: no wrapping, one row a line).
  // Lines reported changed since the last call are wrapped again, all of
  // them when the width or the number of lines isn't what was reported.
  void Update(const std::vector<std::string>& lines, int columns);
  // `removed` lines from `line` on were replaced by `inserted` lines.
  void Edited(int line, int removed, int inserted);
  // Every line counts as changed.
  void Reset();

  int RowCount() const { return rowStart_.empty() ? 0 : rowStart_.back(); }
  // Row `row` (held within the rows).
  Row RowAt(int row) const;
  // The row that shows byte `col` of `line`: a position at a break belongs
  // to the row that starts there.
  int RowOf(int line, int col) const;
  int FirstRowOf(int line) const;
  // How many lines the last Update wrapped.
  int Wrapped() const { return wrapped_; }

 private:
  int columns_ = -1;
  std::vector<std::vector<int>> breaks_;  // WrapPoints of each line
  std::vector<char> dirty_;
  std::vector<int> rowStart_;  // first row of each line, and the row count at the end
  int wrapped_ = 0;
};

// The mini map: a narrow picture of the text, `rowHeight` pixels a row, in a
// strip `height` pixels high. A text taller than the strip scrolls in it in
// step with the editor.
struct MiniMapPlace {
  float firstRow = 0;  // the text row at the strip's top
  float boxTop = 0;    // the view box, in pixels from the strip's top
  float boxHeight = 0;
};
// Where the strip stands when the editor shows `viewRows` rows from row
// `scrollRow` of `totalRows`.
MiniMapPlace PlaceMiniMap(int totalRows, float viewRows, float scrollRow, float height, float rowHeight);
// The editor's first row that puts the view box's middle at `y` pixels down
// the strip (a click or a drag there), held within the text.
float MiniMapScrollTo(float y, int totalRows, float viewRows, float height, float rowHeight);

}  // namespace qrl
