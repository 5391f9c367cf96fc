// The script console's code editor, drawn with Dear ImGui's draw lists.
#include "panels/code_editor.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qrl {

namespace {

constexpr size_t kMaxUndo = 200;
// What the undo snapshots may hold together: a pasted script of several
// megabytes keeps only a few steps.
constexpr size_t kMaxUndoBytes = size_t(64) << 20;

size_t Bytes(const std::vector<std::string>& lines) {
  size_t n = 0;
  for (const std::string& l : lines) n += l.size() + 1;
  return n;
}

bool IsContinuation(char c) { return (uint8_t(c) & 0xC0) == 0x80; }

bool IsKeyword(std::string_view w) {
  static const char* const kWords[] = {"and",   "break", "continue", "do",     "else", "elseif", "end",
                                       "false", "for",   "function", "if",     "in",   "local",  "nil",
                                       "not",   "or",    "repeat",   "return", "then", "true",   "until",
                                       "while", "type",  "export"};
  for (const char* k : kWords) {
    if (w == k) return true;
  }
  return false;
}

enum Colour { kText, kKeyword, kString, kNumber, kComment, kQrl };

ImU32 ColourOf(Colour c) {
  switch (c) {
    case kKeyword: return IM_COL32(200, 120, 220, 255);
    case kString: return IM_COL32(220, 170, 100, 255);
    case kNumber: return IM_COL32(150, 200, 130, 255);
    case kComment: return IM_COL32(110, 150, 110, 255);
    case kQrl: return IM_COL32(100, 180, 240, 255);
    default: return ImGui::GetColorU32(ImGuiCol_Text);
  }
}

// The line's spans and their colours (a line comment runs to the line's end;
// strings to their closing quote on the line).
void Colour(std::string_view line, std::vector<std::pair<size_t, enum Colour>>& spans) {
  spans.clear();
  size_t i = 0;
  while (i < line.size()) {
    const size_t start = i;
    const char c = line[i];
    enum Colour kind = kText;
    if (c == '-' && i + 1 < line.size() && line[i + 1] == '-') {
      i = line.size();
      kind = kComment;
    } else if (c == '"' || c == '\'' || c == '`') {
      for (++i; i < line.size() && line[i] != c; ++i) {
        if (line[i] == '\\') ++i;
      }
      i = std::min(line.size(), i + 1);
      kind = kString;
    } else if (std::isdigit(uint8_t(c))) {
      while (i < line.size() && (std::isalnum(uint8_t(line[i])) || line[i] == '.' || line[i] == '_')) ++i;
      kind = kNumber;
    } else if (std::isalpha(uint8_t(c)) || c == '_') {
      while (i < line.size() && (std::isalnum(uint8_t(line[i])) || line[i] == '_')) ++i;
      const std::string_view word = line.substr(start, i - start);
      kind = IsKeyword(word) ? kKeyword : word == "qrl" ? kQrl : kText;
    } else {
      ++i;
    }
    spans.push_back({start, kind});
  }
}

}  // namespace

void CodeEditor::SetText(std::string_view text) {
  lines_.clear();
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    std::string line(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines_.push_back(std::move(line));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  cursor_ = anchor_ = {};
  undo_.clear();
  redo_.clear();
  lastWasTyping_ = false;
  ++revision;
}

std::string CodeEditor::Text() const {
  std::string out;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i) out += '\n';
    out += lines_[i];
  }
  return out;
}

void CodeEditor::Remember(bool typing) {
  if (typing && lastWasTyping_ && !undo_.empty()) return;
  lastWasTyping_ = typing;
  undo_.push_back({lines_, cursor_});
  redo_.clear();
  size_t total = 0;
  for (const Snapshot& snapshot : undo_) total += Bytes(snapshot.lines);
  while (undo_.size() > 1 && (undo_.size() > kMaxUndo || total > kMaxUndoBytes)) {
    total -= Bytes(undo_.front().lines);
    undo_.erase(undo_.begin());
  }
}

// Takes the newest snapshot of `from` as the text, keeping the text as it
// was on `to`: an undo, or a redo with the stacks the other way round.
void CodeEditor::Restore(std::vector<Snapshot>& from, std::vector<Snapshot>& to) {
  if (from.empty()) return;
  to.push_back({lines_, cursor_});
  lines_ = std::move(from.back().lines);
  cursor_ = anchor_ = from.back().cursor;
  from.pop_back();
  lastWasTyping_ = false;
  ++revision;
  scrollToCursor_ = true;
}

void CodeEditor::Undo() { Restore(undo_, redo_); }
void CodeEditor::Redo() { Restore(redo_, undo_); }

int CodeEditor::NextChar(int line, int col) const {
  const std::string& l = lines_[size_t(line)];
  int c = col + 1;
  while (c < int(l.size()) && IsContinuation(l[size_t(c)])) ++c;
  return std::min(c, int(l.size()));
}

int CodeEditor::PrevChar(int line, int col) const {
  const std::string& l = lines_[size_t(line)];
  int c = col - 1;
  while (c > 0 && IsContinuation(l[size_t(c)])) --c;
  return std::max(c, 0);
}

std::string CodeEditor::SelectedText() const {
  Place a = std::min(anchor_, cursor_), b = std::max(anchor_, cursor_);
  if (a.line == b.line) return lines_[size_t(a.line)].substr(size_t(a.col), size_t(b.col - a.col));
  std::string out = lines_[size_t(a.line)].substr(size_t(a.col));
  for (int l = a.line + 1; l < b.line; ++l) out += "\n" + lines_[size_t(l)];
  out += "\n" + lines_[size_t(b.line)].substr(0, size_t(b.col));
  return out;
}

void CodeEditor::EraseSelection() {
  if (!HasSelection()) return;
  Place a = std::min(anchor_, cursor_), b = std::max(anchor_, cursor_);
  std::string tail = lines_[size_t(b.line)].substr(size_t(b.col));
  lines_[size_t(a.line)].resize(size_t(a.col));
  lines_[size_t(a.line)] += tail;
  lines_.erase(lines_.begin() + a.line + 1, lines_.begin() + b.line + 1);
  cursor_ = anchor_ = a;
}

void CodeEditor::Insert(std::string_view text) {
  EraseSelection();
  std::string tail = lines_[size_t(cursor_.line)].substr(size_t(cursor_.col));
  lines_[size_t(cursor_.line)].resize(size_t(cursor_.col));
  std::vector<std::string> added;
  size_t start = 0;
  while (true) {
    size_t end = text.find('\n', start);
    std::string piece(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (!piece.empty() && piece.back() == '\r') piece.pop_back();
    added.push_back(std::move(piece));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  lines_[size_t(cursor_.line)] += added[0];
  if (added.size() > 1)
    lines_.insert(lines_.begin() + cursor_.line + 1, added.begin() + 1, added.end());
  cursor_.line += int(added.size()) - 1;
  lines_[size_t(cursor_.line)] += tail;
  cursor_.col = int(lines_[size_t(cursor_.line)].size() - tail.size());
  anchor_ = cursor_;
  ++revision;
  scrollToCursor_ = true;
}

void CodeEditor::Copy() const {
  if (HasSelection()) ImGui::SetClipboardText(SelectedText().c_str());
}

void CodeEditor::Cut() {
  if (!HasSelection()) return;
  Copy();
  Remember();
  EraseSelection();
  ++revision;
}

void CodeEditor::Paste() {
  const char* text = ImGui::GetClipboardText();
  if (!text || !*text) return;
  Remember();
  Insert(text);
}

bool CodeEditor::FindNext(std::string_view needle) {
  if (needle.empty()) return false;
  const int n = int(lines_.size());
  Place from = std::max(cursor_, anchor_);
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

void CodeEditor::GoToLine(int line) {
  line = std::clamp(line - 1, 0, int(lines_.size()) - 1);
  cursor_ = anchor_ = {line, 0};
  scrollToCursor_ = true;
}

void CodeEditor::Move(Place to, bool select) {
  cursor_ = to;
  if (!select) anchor_ = to;
  lastWasTyping_ = false;
  scrollToCursor_ = true;
}

void CodeEditor::HandleKeys(bool readOnly, bool& changed) {
  ImGuiIO& io = ImGui::GetIO();
  auto pressed = [](ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), true); };
  const bool shift = io.KeyShift, ctrl = io.KeyCtrl;
  const int pageLines = std::max(1, int(ImGui::GetWindowHeight() / ImGui::GetTextLineHeightWithSpacing()) - 1);
  const uint64_t before = revision;
  Place c = cursor_;
  if (pressed(ImGuiKey_LeftArrow)) {
    if (!shift && HasSelection()) c = std::min(cursor_, anchor_);
    else if (c.col > 0) c.col = PrevChar(c.line, c.col);
    else if (c.line > 0) c = {c.line - 1, int(lines_[size_t(c.line - 1)].size())};
    Move(c, shift);
  } else if (pressed(ImGuiKey_RightArrow)) {
    if (!shift && HasSelection()) c = std::max(cursor_, anchor_);
    else if (c.col < int(lines_[size_t(c.line)].size())) c.col = NextChar(c.line, c.col);
    else if (c.line + 1 < int(lines_.size())) c = {c.line + 1, 0};
    Move(c, shift);
  } else if (pressed(ImGuiKey_UpArrow) || pressed(ImGuiKey_PageUp)) {
    c.line = std::max(0, c.line - (pressed(ImGuiKey_PageUp) ? pageLines : 1));
    c.col = std::min(c.col, int(lines_[size_t(c.line)].size()));
    while (c.col > 0 && IsContinuation(lines_[size_t(c.line)][size_t(c.col)])) --c.col;
    Move(c, shift);
  } else if (pressed(ImGuiKey_DownArrow) || pressed(ImGuiKey_PageDown)) {
    c.line = std::min(int(lines_.size()) - 1, c.line + (pressed(ImGuiKey_PageDown) ? pageLines : 1));
    c.col = std::min(c.col, int(lines_[size_t(c.line)].size()));
    while (c.col > 0 && c.col < int(lines_[size_t(c.line)].size()) && IsContinuation(lines_[size_t(c.line)][size_t(c.col)]))
      --c.col;
    Move(c, shift);
  } else if (pressed(ImGuiKey_Home)) {
    Move(ctrl ? Place{0, 0} : Place{c.line, 0}, shift);
  } else if (pressed(ImGuiKey_End)) {
    Move(ctrl ? Place{int(lines_.size()) - 1, int(lines_.back().size())}
              : Place{c.line, int(lines_[size_t(c.line)].size())},
         shift);
  } else if (ctrl && pressed(ImGuiKey_A)) {
    anchor_ = {0, 0};
    cursor_ = {int(lines_.size()) - 1, int(lines_.back().size())};
  } else if (ctrl && pressed(ImGuiKey_C)) {
    Copy();
  } else if (!readOnly && ctrl && pressed(ImGuiKey_X)) {
    Cut();
  } else if (!readOnly && ctrl && pressed(ImGuiKey_V)) {
    Paste();
  } else if (!readOnly && ctrl && pressed(ImGuiKey_Z)) {
    shift ? Redo() : Undo();
  } else if (!readOnly && ctrl && pressed(ImGuiKey_Y)) {
    Redo();
  } else if (!readOnly && (pressed(ImGuiKey_Enter) || pressed(ImGuiKey_KeyPadEnter)) && !ctrl) {
    Remember();
    const std::string& l = lines_[size_t(cursor_.line)];
    size_t indent = 0;
    while (indent < l.size() && (l[indent] == ' ' || l[indent] == '\t')) ++indent;
    Insert("\n" + l.substr(0, std::min(indent, size_t(cursor_.col))));
  } else if (!readOnly && pressed(ImGuiKey_Backspace)) {
    Remember();
    if (!HasSelection()) {
      if (cursor_.col > 0) anchor_ = {cursor_.line, PrevChar(cursor_.line, cursor_.col)};
      else if (cursor_.line > 0) anchor_ = {cursor_.line - 1, int(lines_[size_t(cursor_.line - 1)].size())};
    }
    EraseSelection();
    ++revision;
  } else if (!readOnly && pressed(ImGuiKey_Delete)) {
    Remember();
    if (!HasSelection()) {
      if (cursor_.col < int(lines_[size_t(cursor_.line)].size())) anchor_ = {cursor_.line, NextChar(cursor_.line, cursor_.col)};
      else if (cursor_.line + 1 < int(lines_.size())) anchor_ = {cursor_.line + 1, 0};
    }
    EraseSelection();
    ++revision;
  } else if (!readOnly && pressed(ImGuiKey_Tab)) {
    Remember();
    Insert("  ");
  }
  if (!readOnly && !ctrl) {
    std::string typed;
    for (ImWchar ch : io.InputQueueCharacters) {
      if (ch < 32 || ch == 127) continue;
      char utf8[5] = {};
      ImTextCharToUtf8(utf8, ch);
      typed += utf8;
    }
    if (!typed.empty()) {
      Remember(true);
      Insert(typed);
    }
  }
  if (!ImGui::GetIO().InputQueueCharacters.empty()) ImGui::GetIO().InputQueueCharacters.resize(0);
  changed |= revision != before;
}

int CodeEditor::Draw(const char* id, float height, const Frame& frame, bool& changed) {
  int clicked = 0;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::BeginChild(id, ImVec2(0, height), true, ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoNav);
  focused = ImGui::IsWindowFocused();
  if (focused) {
    GImGui->WantTextInputNextFrame = 1;
    HandleKeys(frame.readOnly, changed);
  }
  const float lineH = ImGui::GetTextLineHeightWithSpacing();
  const float charW = ImGui::CalcTextSize("0").x;
  const int digits = int(std::to_string(lines_.size()).size());
  const float gutter = charW * float(digits + 3);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  float widest = 0;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  auto xOf = [&](int line, int col) {
    const std::string& l = lines_[size_t(line)];
    return ImGui::CalcTextSize(l.data(), l.data() + std::min(size_t(col), l.size())).x;
  };
  // Mouse: the gutter toggles breakpoints, the text places the cursor.
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  if (ImGui::IsWindowHovered() && mouse.y >= origin.y) {
    const int line = std::clamp(int((mouse.y - origin.y) / lineH), 0, int(lines_.size()) - 1);
    if (ImGui::IsMouseClicked(0)) {
      if (mouse.x < origin.x + gutter) {
        clicked = line + 1;
      } else {
        const float x = mouse.x - origin.x - gutter;
        const std::string& l = lines_[size_t(line)];
        int col = 0;
        while (col < int(l.size()) && xOf(line, NextChar(line, col)) <= x + charW * 0.5f) col = NextChar(line, col);
        Move({line, col}, ImGui::GetIO().KeyShift);
        dragging_ = true;
      }
    }
  }
  if (dragging_) {
    if (!ImGui::IsMouseDown(0)) {
      dragging_ = false;
    } else if (ImGui::IsMouseDragging(0)) {
      const int line = std::clamp(int((mouse.y - origin.y) / lineH), 0, int(lines_.size()) - 1);
      const float x = mouse.x - origin.x - gutter;
      const std::string& l = lines_[size_t(line)];
      int col = 0;
      while (col < int(l.size()) && xOf(line, NextChar(line, col)) <= x + charW * 0.5f) col = NextChar(line, col);
      cursor_ = {line, col};
    }
  }

  std::vector<std::pair<size_t, enum Colour>> spans;
  const Place selA = std::min(anchor_, cursor_), selB = std::max(anchor_, cursor_);
  const int firstLine = std::max(0, int((draw->GetClipRectMin().y - origin.y) / lineH));
  const int endLine = std::min(int(lines_.size()), int((draw->GetClipRectMax().y - origin.y) / lineH) + 1);
  {
    for (int i = firstLine; i < endLine; ++i) {
      const float y = origin.y + float(i) * lineH;
      const std::string& l = lines_[size_t(i)];
      const float textX = origin.x + gutter;
      if (i + 1 == frame.pausedLine)
        draw->AddRectFilled(ImVec2(textX, y), ImVec2(textX + 4000, y + lineH), IM_COL32(250, 200, 30, 70));
      if (HasSelection() && i >= selA.line && i <= selB.line) {
        const float x0 = textX + (i == selA.line ? xOf(i, selA.col) : 0);
        const float x1 = textX + (i == selB.line ? xOf(i, selB.col) : xOf(i, int(l.size())) + charW);
        draw->AddRectFilled(ImVec2(x0, y), ImVec2(x1, y + lineH), ImGui::GetColorU32(ImGuiCol_TextSelectedBg));
      }
      if (frame.breakpoints && frame.breakpoints->count(i + 1))
        draw->AddCircleFilled(ImVec2(origin.x + charW, y + lineH * 0.5f), lineH * 0.3f, IM_COL32(230, 60, 60, 255));
      const std::string number = std::to_string(i + 1);
      draw->AddText(ImVec2(origin.x + gutter - charW * float(number.size() + 1), y),
                    ImGui::GetColorU32(ImGuiCol_TextDisabled), number.c_str());
      Colour(l, spans);
      float x = textX;
      for (size_t s = 0; s < spans.size(); ++s) {
        const size_t end = s + 1 < spans.size() ? spans[s + 1].first : l.size();
        const char* a = l.data() + spans[s].first;
        draw->AddText(ImVec2(x, y), ColourOf(spans[s].second), a, l.data() + end);
        x += ImGui::CalcTextSize(a, l.data() + end).x;
      }
      widest = std::max(widest, x - origin.x);
      if (i == cursor_.line && focused)
        draw->AddLine(ImVec2(textX + xOf(i, cursor_.col), y), ImVec2(textX + xOf(i, cursor_.col), y + lineH),
                      ImGui::GetColorU32(ImGuiCol_Text));
    }
  }
  // The checker's problems, underlined (errors red, the rest yellow).
  if (frame.problems) {
    for (const LintProblem& p : *frame.problems) {
      if (p.beginLine < 0 || p.beginLine >= int(lines_.size())) continue;
      const float y = origin.y + float(p.beginLine + 1) * lineH - 2;
      const int endCol = p.endLine == p.beginLine ? p.endColumn : int(lines_[size_t(p.beginLine)].size());
      const float x0 = origin.x + gutter + xOf(p.beginLine, p.beginColumn);
      const float x1 = std::max(x0 + charW, origin.x + gutter + xOf(p.beginLine, endCol));
      draw->AddLine(ImVec2(x0, y), ImVec2(x1, y),
                    p.syntaxError ? IM_COL32(240, 80, 80, 255) : IM_COL32(230, 200, 60, 255), 2.0f);
      if (ImGui::IsWindowHovered() && mouse.y >= y - lineH && mouse.y <= y + 2 && mouse.x >= x0 && mouse.x <= x1)
        ImGui::SetTooltip("%s", p.message.c_str());
    }
  }
  if (frame.pausedLine > 0 && ImGui::IsWindowHovered()) {
    const float y = origin.y + float(frame.pausedLine - 1) * lineH;
    if (mouse.y >= y && mouse.y < y + lineH) ImGui::SetTooltip("Paused here.");
  }
  ImGui::Dummy(ImVec2(widest + charW * 4, float(lines_.size()) * lineH));
  if (scrollToCursor_) {
    scrollToCursor_ = false;
    const float y = float(cursor_.line) * lineH;
    if (y < ImGui::GetScrollY() || y + lineH > ImGui::GetScrollY() + ImGui::GetWindowHeight() - lineH * 2)
      ImGui::SetScrollY(std::max(0.0f, y - ImGui::GetWindowHeight() * 0.4f));
  }
  ImGui::EndChild();
  ImGui::PopStyleVar();
  return clicked;
}

}  // namespace qrl
