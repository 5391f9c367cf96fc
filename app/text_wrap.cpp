#include "app/text_wrap.h"

#include <algorithm>
#include <cstdint>

namespace qrl {

namespace {

bool IsContinuation(char c) { return (uint8_t(c) & 0xC0) == 0x80; }

}  // namespace

std::vector<int> WrapPoints(std::string_view line, int columns) {
  std::vector<int> out;
  if (columns < 1) return out;
  int rowBegin = 0, count = 0, lastBreak = -1;  // lastBreak: the byte after a space in this row
  for (int i = 0; i < int(line.size()); ++i) {
    if (IsContinuation(line[size_t(i)])) continue;
    const bool space = line[size_t(i)] == ' ' || line[size_t(i)] == '\t';
    // Spaces at a row's end hang past its width rather than start the next.
    if (count >= columns && !space) {
      // This character doesn't fit: the row ends after its last space, or
      // here when it has none.
      const int at = lastBreak > rowBegin ? lastBreak : i;
      out.push_back(at);
      rowBegin = at;
      count = 0;
      for (int k = at; k < i; ++k) count += !IsContinuation(line[size_t(k)]);
      lastBreak = -1;
    }
    ++count;
    if (space) lastBreak = i + 1;
  }
  return out;
}

void WrapLayout::Edited(int line, int removed, int inserted) {
  if (line < 0 || line > int(breaks_.size())) return Reset();
  removed = std::clamp(removed, 0, int(breaks_.size()) - line);
  breaks_.erase(breaks_.begin() + line, breaks_.begin() + line + removed);
  dirty_.erase(dirty_.begin() + line, dirty_.begin() + line + removed);
  breaks_.insert(breaks_.begin() + line, size_t(std::max(0, inserted)), {});
  dirty_.insert(dirty_.begin() + line, size_t(std::max(0, inserted)), 1);
}

void WrapLayout::Reset() { columns_ = -1; }

void WrapLayout::Update(const std::vector<std::string>& lines, int columns) {
  wrapped_ = 0;
  columns = std::max(0, columns);
  const bool all = columns != columns_ || breaks_.size() != lines.size();
  if (all) {
    columns_ = columns;
    breaks_.assign(lines.size(), {});
    dirty_.assign(lines.size(), 1);
  }
  int first = int(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!dirty_[i]) continue;
    dirty_[i] = 0;
    breaks_[i] = WrapPoints(lines[i], columns_);
    first = std::min(first, int(i));
    ++wrapped_;
  }
  // Row numbers change from the first changed line on (also when lines went
  // away without any being marked).
  if (rowStart_.size() != lines.size() + 1 || all) first = 0, rowStart_.assign(lines.size() + 1, 0);
  for (size_t i = size_t(first); i < lines.size(); ++i)
    rowStart_[i + 1] = rowStart_[i] + 1 + int(breaks_[i].size());
}

int WrapLayout::FirstRowOf(int line) const {
  if (rowStart_.size() < 2) return 0;
  return rowStart_[size_t(std::clamp(line, 0, int(rowStart_.size()) - 2))];
}

WrapLayout::Row WrapLayout::RowAt(int row) const {
  Row r;
  if (rowStart_.size() < 2) return r;
  row = std::clamp(row, 0, RowCount() - 1);
  // The last line whose first row is at or above `row`.
  const auto it = std::upper_bound(rowStart_.begin(), rowStart_.end() - 1, row);
  r.line = int(it - rowStart_.begin()) - 1;
  const std::vector<int>& b = breaks_[size_t(r.line)];
  const int k = row - rowStart_[size_t(r.line)];
  r.begin = k == 0 ? 0 : b[size_t(k - 1)];
  r.last = k == int(b.size());
  r.end = r.last ? -1 : b[size_t(k)];
  return r;
}

int WrapLayout::RowOf(int line, int col) const {
  if (rowStart_.size() < 2) return 0;
  line = std::clamp(line, 0, int(rowStart_.size()) - 2);
  const std::vector<int>& b = breaks_[size_t(line)];
  return rowStart_[size_t(line)] + int(std::upper_bound(b.begin(), b.end(), col) - b.begin());
}

MiniMapPlace PlaceMiniMap(int totalRows, float viewRows, float scrollRow, float height, float rowHeight) {
  MiniMapPlace p;
  if (totalRows <= 0 || rowHeight <= 0) return p;
  const float mapRows = height / rowHeight;
  const float maxScroll = std::max(0.0f, float(totalRows) - viewRows);
  scrollRow = std::clamp(scrollRow, 0.0f, maxScroll);
  if (float(totalRows) > mapRows && maxScroll > 0) p.firstRow = scrollRow / maxScroll * (float(totalRows) - mapRows);
  p.boxTop = (scrollRow - p.firstRow) * rowHeight;
  p.boxHeight = std::min(viewRows, float(totalRows)) * rowHeight;
  return p;
}

float MiniMapScrollTo(float y, int totalRows, float viewRows, float height, float rowHeight) {
  const float maxScroll = std::max(0.0f, float(totalRows) - viewRows);
  if (maxScroll <= 0 || rowHeight <= 0 || height <= 0) return 0;
  const float mapRows = height / rowHeight;
  const float wanted = y / rowHeight - viewRows * 0.5f;  // the box's top, in strip rows
  float scroll = 0;
  if (float(totalRows) <= mapRows) {
    scroll = wanted;  // the strip shows the whole text and stands still
  } else {
    // The box's top is scroll - firstRow(scroll), which moves by this much a row.
    const float rate = 1.0f - (float(totalRows) - mapRows) / maxScroll;
    scroll = rate > 0.01f ? wanted / rate : (y / height) * maxScroll;
  }
  return std::clamp(scroll, 0.0f, maxScroll);
}

}  // namespace qrl
