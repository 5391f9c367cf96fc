// The script console's code editor drawn by Dear ImGui without a screen:
// suggestions typed for and chosen with the keys, help for the word the mouse
// rests on, comments, indents and replacing.
#include <gtest/gtest.h>
#include <imgui.h>

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "panels/code_editor.h"
#include "panels/headless_imgui.h"

namespace qrl {
namespace {

class EditorFrames : public ::testing::Test {
 protected:
  CodeEditor editor;
  CodeEditor::Frame frame;
  std::vector<std::string> asked;  // "line:startCol:typed" of each suggestion request
  std::vector<std::pair<int, int>> helped;

  void SetUp() override {
    ImGuiIO& io = testing::StartHeadlessImGui(800, 600);
    io.DeltaTime = 1.0f / 60;
    const std::pair<ImGuiKey_, int> keys[] = {{ImGuiKey_UpArrow, SDL_SCANCODE_UP},     {ImGuiKey_DownArrow, SDL_SCANCODE_DOWN},
                                              {ImGuiKey_LeftArrow, SDL_SCANCODE_LEFT}, {ImGuiKey_RightArrow, SDL_SCANCODE_RIGHT},
                                              {ImGuiKey_Tab, SDL_SCANCODE_TAB},        {ImGuiKey_Enter, SDL_SCANCODE_RETURN},
                                              {ImGuiKey_Escape, SDL_SCANCODE_ESCAPE},  {ImGuiKey_Backspace, SDL_SCANCODE_BACKSPACE}};
    for (const auto& [key, code] : keys) io.KeyMap[key] = code;
    frame.suggest = [this](int line, int startCol, std::string_view typed) {
      asked.push_back(std::to_string(line) + ":" + std::to_string(startCol) + ":" + std::string(typed));
      std::vector<std::string> all = {"layer", "palette", "pixel"}, out;
      for (const std::string& s : all)
        if (s.rfind(typed, 0) == 0) out.push_back(s);
      return out;
    };
    frame.help = [this](int line, int col) {
      helped.push_back({line, col});
      return std::string("help");
    };
  }
  void TearDown() override { ImGui::DestroyContext(); }

  void Frame(float seconds = 1.0f / 60) {
    ImGui::GetIO().DeltaTime = seconds;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(700, 500));
    ImGui::Begin("editor");
    bool changed = false;
    editor.Draw("##code", 400, frame, changed);
    ImGui::End();
    ImGui::Render();
  }
  void Click(float x, float y) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(x, y);
    Frame();
    io.MouseDown[0] = true;
    Frame();
    io.MouseDown[0] = false;
    Frame();
  }
  void Type(const char* text) {
    ImGui::GetIO().AddInputCharactersUTF8(text);
    Frame();
  }
  void Press(int scancode) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[scancode] = true;
    Frame();
    io.KeysDown[scancode] = false;
    Frame();
  }
};

TEST_F(EditorFrames, SuggestionsAreAskedForAfterAPauseAndChosenWithTheKeys) {
  editor.SetText("x = 1\n");
  Frame();
  Click(300, 60);  // into the text, below its last line: the cursor goes to the last line
  ASSERT_TRUE(editor.focused);
  Type("qrl.");
  EXPECT_TRUE(asked.empty());  // not at once
  Frame(0.25f);
  Frame();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], "1:4:");
  ASSERT_TRUE(editor.SuggestionsOpen());
  EXPECT_EQ(editor.Suggestions(), (std::vector<std::string>{"layer", "palette", "pixel"}));
  Type("p");
  Frame(0.25f);
  Frame();
  EXPECT_EQ(asked.back(), "1:4:p");
  EXPECT_EQ(editor.Suggestions(), (std::vector<std::string>{"palette", "pixel"}));
  Press(SDL_SCANCODE_DOWN);
  Press(SDL_SCANCODE_TAB);
  EXPECT_FALSE(editor.SuggestionsOpen());
  EXPECT_EQ(editor.Text(), "x = 1\nqrl.pixel");
  // Escape closes the list without inserting; a comment asks for nothing.
  Type(".");
  Frame(0.25f);
  Frame();
  ASSERT_TRUE(editor.SuggestionsOpen());
  Press(SDL_SCANCODE_ESCAPE);
  EXPECT_FALSE(editor.SuggestionsOpen());
  EXPECT_EQ(editor.Text(), "x = 1\nqrl.pixel.");
  const size_t before = asked.size();
  Type(" -- a comment");
  Frame(0.25f);
  Frame();
  EXPECT_EQ(asked.size(), before);
  EXPECT_FALSE(editor.SuggestionsOpen());
}

TEST_F(EditorFrames, HelpComesOnceTheMouseRests) {
  editor.SetText("qrl.layer.add()\n");
  Frame();
  const float lineH = ImGui::GetTextLineHeightWithSpacing();
  const float charW = ImGui::CalcTextSize("0").x;
  // Over "add" (column 10), in the first line: past the gutter of 1 digit + 3.
  ImGui::GetIO().MousePos = ImVec2(8 + charW * (4 + 11.5f), 8 + lineH * 0.5f + ImGui::GetFrameHeight());
  Frame();
  Frame(0.2f);
  EXPECT_TRUE(helped.empty());
  Frame(0.3f);
  ASSERT_FALSE(helped.empty());
  EXPECT_EQ(helped.back().first, 0);
  EXPECT_GE(helped.back().second, 10);
  EXPECT_LE(helped.back().second, 12);
}

TEST_F(EditorFrames, ClosingBracketsAndQuotesWhenAsked) {
  editor.SetText("");
  Frame();
  Click(300, 40);
  Type("f(");
  EXPECT_EQ(editor.Text(), "f(");  // off: nothing added
  editor.closeBrackets = true;
  Type("\"");
  Type("a");
  EXPECT_EQ(editor.Text(), "f(\"a\"");
  Type("\"");  // the closer that stands next is stepped over
  Type(")");
  EXPECT_EQ(editor.Text(), "f(\"a\")");
  Type("{");
  EXPECT_EQ(editor.Text(), "f(\"a\"){}");
  EXPECT_EQ(editor.Cursor().col, 7);  // between the braces
}

// Escape with no list open leaves the keyboard with the editor (Dear
// ImGui's navigation would hand it to the window around it, and so to the
// main window's one-key shortcuts); a click elsewhere gives it away.
TEST_F(EditorFrames, EscapeKeepsTheKeyboardUntilAClickElsewhere) {
  ImGuiIO& io = ImGui::GetIO();
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;  // as the program has it
  io.KeyMap[ImGuiKey_Space] = SDL_SCANCODE_SPACE;
  editor.SetText("x = 1\n");
  Frame();
  Click(300, 60);
  ASSERT_TRUE(editor.focused);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    Press(SDL_SCANCODE_ESCAPE);
    EXPECT_TRUE(editor.focused);
    EXPECT_TRUE(io.WantTextInput);  // the shortcuts stay away
  }
  Type("u");
  EXPECT_EQ(editor.Text(), "x = 1\nu");
  Click(300, 480);  // in the window, below the editor
  Frame();
  EXPECT_FALSE(editor.focused);
  Press(SDL_SCANCODE_ESCAPE);
  EXPECT_FALSE(editor.focused);
  EXPECT_FALSE(io.WantTextInput);
}

// A typed tab is spaces to the next multiple of 4 columns (counted in
// characters, not bytes); with "Close brackets and quotes" on, an opener
// typed over a selection wraps it and keeps it selected.
TEST_F(EditorFrames, TabsToFourColumnsAndBracketsWrapASelection) {
  const struct {
    const char* text;
    const char* expect;
  } tabs[] = {{"", "    "}, {"ab", "ab  "}, {"abcd", "abcd    "}, {"\xC3\xA9", "\xC3\xA9   "}};
  for (const auto& c : tabs) {
    SCOPED_TRACE(c.text);
    editor.SetText(c.text);
    Frame();
    Click(300, 40);  // past the end of the one line
    Press(SDL_SCANCODE_TAB);
    EXPECT_EQ(editor.Text(), c.expect);
  }
  editor.closeBrackets = true;
  const struct {
    const char* typed;
    const char* expect;
  } wraps[] = {{"(", "x = (abc)"}, {"[", "x = [abc]"}, {"\"", "x = \"abc\""}, {"'", "x = 'abc'"}};
  for (const auto& c : wraps) {
    SCOPED_TRACE(c.typed);
    editor.SetText("x = abc");
    Frame();
    Click(300, 40);
    editor.Select({0, 4}, {0, 7});
    Type(c.typed);
    EXPECT_EQ(editor.Text(), c.expect);
    Type("z");  // the wrapped text stayed selected: typing replaces it
    EXPECT_EQ(editor.Text(), std::string("x = ") + c.typed[0] + "z" + c.expect[8]);
  }
  // Over lines, the closer goes after the selection's end.
  editor.SetText("a\nb");
  Frame();
  Click(300, 40);
  editor.Select({0, 0}, {1, 1});
  Type("{");
  EXPECT_EQ(editor.Text(), "{a\nb}");
}

// Long comments and long strings run over lines: words typed inside them on
// a later line ask for no suggestions, and after their close they do again.
TEST_F(EditorFrames, LongCommentsAndStringsSpanTheirLines) {
  for (const char* open : {"--[[", "--[==[", "s = [[", "s = [=["}) {
    SCOPED_TRACE(open);
    const std::string close = std::string(open).find("==") != std::string::npos ? "]==]"
                              : std::string(open).find('=', 4) != std::string::npos ? "]=]"
                                                                                      : "]]";
    editor.SetText(std::string(open) + " start\n\n" + close + "\n");
    Frame();
    Click(300, 40);
    editor.GoToLine(2);
    Frame();
    asked.clear();
    Type("word");
    Frame(0.25f);
    Frame();
    EXPECT_TRUE(asked.empty());
    editor.GoToLine(4);
    Frame();
    Type("word");
    Frame(0.25f);
    Frame();
    EXPECT_FALSE(asked.empty());
  }
}

// Breakpoints belong to the text: lines added or removed above one move it
// with its line, a removed line takes its mark along, and undo and redo
// bring the marks back with the text.
TEST_F(EditorFrames, BreakpointsMoveWithTheirLines) {
  std::set<int> marks;
  frame.breakpoints = &marks;
  const struct {
    const char* what;
    CodeEditor::Place from, to;  // selected before the key
    int key;                     // SDL scan code: Return or Backspace
    std::set<int> expect;
  } cases[] = {
      {"a line typed at the end of line 4", {3, 1}, {3, 1}, SDL_SCANCODE_RETURN, {3, 6}},
      {"a line typed at the start of line 5", {4, 0}, {4, 0}, SDL_SCANCODE_RETURN, {3, 6}},
      {"a line typed at the end of line 5", {4, 1}, {4, 1}, SDL_SCANCODE_RETURN, {3, 5}},
      {"lines 1 and 2 removed", {0, 0}, {2, 0}, SDL_SCANCODE_BACKSPACE, {1, 3}},
      {"lines 3 and 4 joined from line 3's end", {2, 1}, {3, 1}, SDL_SCANCODE_BACKSPACE, {3, 4}},
      {"line 3 removed whole", {2, 0}, {3, 0}, SDL_SCANCODE_BACKSPACE, {4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    editor.SetText("1\n2\n3\n4\n5\n6");
    marks = {3, 5};
    Frame();
    Click(300, 40);
    editor.Select(c.from, c.to);
    Press(c.key);
    EXPECT_EQ(marks, c.expect) << editor.Text();
    editor.Undo();
    EXPECT_EQ(marks, (std::set<int>{3, 5}));
    editor.Redo();
    EXPECT_EQ(marks, c.expect);
  }
}

// With word wrap on, a long line takes several rows: Down walks its rows
// before it reaches the next line, and a click on a later row lands in the
// same line further on.
TEST_F(EditorFrames, WrappedLinesAreWalkedRowByRow) {
  std::string longLine;
  for (int i = 0; i < 60; ++i) longLine += "word ";
  editor.SetText(longLine + "\nend");
  editor.wordWrap = true;
  Frame();
  Click(60, 30);  // the first row
  ASSERT_EQ(editor.Cursor().line, 0);
  Press(SDL_SCANCODE_DOWN);
  EXPECT_EQ(editor.Cursor().line, 0);
  EXPECT_GT(editor.Cursor().col, 0);
  const int second = editor.Cursor().col;
  for (int i = 0; i < 10 && editor.Cursor().line == 0; ++i) Press(SDL_SCANCODE_DOWN);
  EXPECT_EQ(editor.Cursor().line, 1);
  Press(SDL_SCANCODE_UP);
  EXPECT_EQ(editor.Cursor().line, 0);
  EXPECT_GT(editor.Cursor().col, second);
  // Without wrap the same Down goes straight to the next line.
  editor.wordWrap = false;
  editor.GoToLine(1);
  Frame();
  Press(SDL_SCANCODE_DOWN);
  EXPECT_EQ(editor.Cursor().line, 1);
}

TEST(CodeEditorText, CommentsIndentsAndReplacing) {
  ImGui::CreateContext();
  CodeEditor editor;
  editor.SetText("a = 1\n  b = 2\n\nc = 3");
  editor.Select({0, 0}, {3, 1});
  editor.ToggleComment();
  EXPECT_EQ(editor.Text(), "-- a = 1\n--   b = 2\n\n-- c = 3");
  editor.ToggleComment();
  EXPECT_EQ(editor.Text(), "a = 1\n  b = 2\n\nc = 3");
  editor.Select({1, 0}, {2, 0});  // a selection ending at a line's start leaves that line alone
  editor.ToggleComment();
  EXPECT_EQ(editor.Text(), "a = 1\n  -- b = 2\n\nc = 3");
  editor.Undo();
  editor.Select({0, 0}, {1, 3});
  editor.Indent(true);
  EXPECT_EQ(editor.Text(), "    a = 1\n      b = 2\n\nc = 3");
  editor.Indent(false);
  editor.Indent(false);
  EXPECT_EQ(editor.Text(), "a = 1\nb = 2\n\nc = 3");
  EXPECT_EQ(editor.ReplaceAll("= ", "== "), 3);
  EXPECT_EQ(editor.Text(), "a == 1\nb == 2\n\nc == 3");
  editor.Undo();
  EXPECT_EQ(editor.Text(), "a = 1\nb = 2\n\nc = 3");
  EXPECT_EQ(editor.ReplaceAll("zz", "y"), 0);
  editor.Select({0, 0}, {0, 0});
  // Tabs become spaces up to the next multiple of four; trailing spaces go.
  CodeEditor tabs;
  tabs.SetText("\tif x then\t-- x\n\t\ty = 1   \n");
  EXPECT_EQ(tabs.Text(), "    if x then   -- x\n        y = 1   \n");
  EXPECT_EQ(tabs.RemoveTrailingSpaces(), 1);
  EXPECT_EQ(tabs.Text(), "    if x then   -- x\n        y = 1\n");
  EXPECT_EQ(tabs.RemoveTrailingSpaces(), 0);
  EXPECT_TRUE(editor.ReplaceNext("b", "B"));  // finds the first
  EXPECT_FALSE(editor.ReplaceNext("b", "B"));  // replaces it; there is no other
  EXPECT_EQ(editor.Text(), "a = 1\nB = 2\n\nc = 3");
  ImGui::DestroyContext();
}

// Indent and Unindent move lines by the editor's tab width, as a typed tab
// does, and the cursor with them; Unindent takes what is there up to that.
TEST(CodeEditorText, IndentingMovesByTheTabWidth) {
  ImGui::CreateContext();
  ASSERT_EQ(CodeEditor::kTabWidth, 4);
  const struct {
    const char* text;
    bool in;
    const char* expect;
    int cursorCol;  // the cursor starts at the end of the last line
  } cases[] = {
      {"x = 1\ny = 2", true, "    x = 1\n    y = 2", 9},
      {"  x = 1\n\ny", true, "      x = 1\n\n    y", 5},
      {"        x\n      y", false, "    x\n  y", 3},
      {"   x\n y", false, "x\ny", 1},
      {"x\n    y", false, "x\ny", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CodeEditor editor;
    editor.SetText(c.text);
    const int last = int(std::count(c.text, c.text + std::strlen(c.text), '\n'));
    editor.Select({0, 0}, {last, int(editor.Line(last).size())});
    editor.Indent(c.in);
    EXPECT_EQ(editor.Text(), c.expect);
    EXPECT_EQ(editor.Cursor().col, c.cursorCol);
  }
  // A tab at a line's start stands for the same columns as an indent.
  CodeEditor tab;
  tab.SetText("\tx");
  EXPECT_EQ(tab.Text(), "    x");
  ImGui::DestroyContext();
}

// Undo keeps what each edit changed, not the whole text: on a long text,
// every kind of edit undoes to the text exactly as it was and redoes to the
// text exactly as it became, breakpoints with it, and twice over.
TEST(CodeEditorText, UndoAndRedoOfLargeEditsGiveTheTextsBackExactly) {
  testing::StartHeadlessImGui(800, 600);
  std::string big;
  int lastLine = 0;  // the empty line after the last line feed
  for (; big.size() < (size_t(3) << 20); ++lastLine)
    big += "local v" + std::to_string(lastLine) + " = " + std::to_string(lastLine * 7) + (lastLine % 3 ? "  " : "") + "\n";
  std::string paste;
  for (int i = 0; paste.size() < (size_t(2) << 20); ++i) paste += "print(" + std::to_string(i) + ")\r\n\tx = [[\n";
  struct Case {
    const char* name;
    std::function<void(CodeEditor&)> edit;
  };
  const Case cases[] = {
      {"a 2 MB paste inside a line", [&](CodeEditor& e) {
         e.Select({5, 3}, {5, 3});
         ImGui::SetClipboardText(paste.c_str());
         e.Paste();
       }},
      {"a paste over a selection of many lines", [&](CodeEditor& e) {
         e.Select({10, 2}, {90000, 4});
         ImGui::SetClipboardText("one\ntwo");
         e.Paste();
       }},
      {"the whole text cut", [&](CodeEditor& e) {
         e.Select({0, 0}, {lastLine, 0});
         e.Cut();
       }},
      {"every match replaced", [](CodeEditor& e) { EXPECT_GT(e.ReplaceAll("local", "loc\tal"), 1000); }},
      {"many lines commented", [](CodeEditor& e) {
         e.Select({3, 4}, {60000, 2});
         e.ToggleComment();
       }},
      {"many lines indented", [](CodeEditor& e) {
         e.Select({0, 0}, {70000, 1});
         e.Indent(true);
       }},
      {"trailing spaces removed", [](CodeEditor& e) { EXPECT_GT(e.RemoveTrailingSpaces(), 1000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CodeEditor editor;
    editor.SetText(big);
    const std::string before = editor.Text();
    std::set<int> breakpoints = {1, 7, 50000, 99999};
    CodeEditor::Frame frame;
    frame.breakpoints = &breakpoints;
    ImGui::NewFrame();
    bool changed = false;
    ImGui::Begin("editor");
    editor.Draw("##code", 400, frame, changed);  // the editor keeps the frame's breakpoints
    ImGui::End();
    ImGui::EndFrame();
    const std::set<int> marksBefore = breakpoints;
    c.edit(editor);
    const std::string after = editor.Text();
    const std::set<int> marksAfter = breakpoints;
    ASSERT_NE(after, before);
    EXPECT_EQ(editor.Size(), after.size());
    for (int round = 0; round < 2; ++round) {
      ASSERT_TRUE(editor.CanUndo());
      editor.Undo();
      EXPECT_TRUE(editor.Text() == before);
      EXPECT_EQ(editor.Size(), before.size());
      EXPECT_EQ(breakpoints, marksBefore);
      ASSERT_TRUE(editor.CanRedo());
      editor.Redo();
      EXPECT_TRUE(editor.Text() == after);
      EXPECT_EQ(editor.Size(), after.size());
      EXPECT_EQ(breakpoints, marksAfter);
    }
  }
  ImGui::DestroyContext();
}

}  // namespace
}  // namespace qrl
