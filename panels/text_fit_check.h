#pragma once
// Finds text that a frame drew wider than its space: a label, caption or line
// cut off at the edge of its button, field, column, tab or window. It reads
// what Dear ImGui drew (its draw data, tab bars and windows) after Render(),
// so it sees every window and panel without their code taking part. The
// window tests and the program's test folder use it; the program never runs
// it otherwise.
#include <string>
#include <vector>

struct ImDrawData;

namespace qrl {

struct CutText {
  std::string window;  // the window (or child window) that drew it
  std::string how;     // "cut", "tab", "wide", "column", "below"
  std::string text;    // what shows of the line, or the tab's or window's name
};

// The cut texts of the frame just rendered (ImGui::Render() done; `data` is
// ImGui::GetDrawData()). Horizontal cuts only: a list scrolled up or down cuts
// rows at its top and bottom, as it should, and so does a strip of tabs that
// scrolls. "wide": a window holds items past its right edge (labels there
// may be hidden whole). "column": a table's column holds items past its right
// edge (the table hides their ends). "below": a window with a title bar holds
// more than it shows and could grow to show it.
std::vector<CutText> FindCutTexts(const ImDrawData& data);

// The line the program's text-fit record keeps for a cut text.
std::string CutTextLine(const CutText& cut);

}  // namespace qrl
