// The file dialogs: answers queued for tests first, else our own dialog drawn
// with Dear ImGui in a loop of its own.
//
// How a dialog blocks: the caller is in the middle of the App's frame, inside
// the main Dear ImGui context's frame. The dialog takes the window's last
// shown picture (the renderer keeps a copy of each frame it presents), makes
// a second Dear ImGui context that shares the main one's font atlas and
// borrows its SDL and OpenGL backends, and runs a small loop: wait for SDL events, hand them to
// the dialog's context, draw the frozen picture dimmed as the background and
// the dialog over it, swap. Nothing else of the program runs meanwhile (the
// main loop is the caller's caller). On the way out the main context is made
// current again with its keys released, so the caller's frame goes on as if
// no time had passed; a request to quit met in the dialog cancels it and is
// put back for the main loop.
#include "panels/file_dialog.h"
#include "panels/sdl_events.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <optional>

#include "app/files/file_browser.h"
#include "app/files/file_types.h"
#include "base/text.h"
#include "panels/test_boxes.h"
#include "platform/folders.h"
#include "platform/safe_file.h"
#include "render/gl.h"
#include "render/renderer.h"
#include "panels/action_items.h"

namespace qrl {

namespace {

std::deque<std::string>& Queued() {
  static std::deque<std::string> answers;
  return answers;
}

// The first line of the answers file, removed from it. The file is read and
// written through the platform's safe reader and writer: a pipe or a device
// named there is refused at once, with a message, instead of stopping the
// window while it waits on it.
bool TakeAnswerFromFile(std::string& answer) {
  const char* file = std::getenv("QUOREL_TEST_DIALOG_ANSWERS");
  if (!file || !*file) return false;
  std::string text, error;
  if (!ReadTextFile(file, text, error)) {
    std::fprintf(stderr, "Quorel: the dialog answers in %s weren't read. %s\n", file, error.c_str());
    return false;
  }
  std::vector<std::string> lines;
  LineReader reader(text);
  for (std::string_view line; reader.Next(line);) lines.emplace_back(line);
  if (lines.empty()) return false;
  answer = lines.front();
  std::string rest;
  for (size_t i = 1; i < lines.size(); ++i) rest += lines[i] + '\n';
  if (!WriteFileSafely(file, rest, error))
    std::fprintf(stderr, "Quorel: the dialog answers in %s weren't written. %s\n", file, error.c_str());
  return true;
}

// The next answer given by a test: nothing when none is queued, an empty
// text for a cancel, else the path.
std::optional<std::string> TakeAnswer() {
  std::string answer;
  if (!Queued().empty()) {
    answer = Queued().front();
    Queued().pop_front();
  } else if (!TakeAnswerFromFile(answer)) {
    return std::nullopt;
  }
  return answer;
}

}  // namespace

void QueueFileDialogAnswer(const std::string& answer) { Queued().push_back(answer); }
void ClearFileDialogAnswers() { Queued().clear(); }

namespace {

namespace fs = std::filesystem;

// Folders chosen in any dialog this run, newest first; the hidden-files tick.
std::vector<std::string> g_recentFolders;
bool g_showHidden = false;

std::string LocalDate(int64_t seconds) {
  const time_t t = time_t(seconds);
  struct tm local {};
  if (!localtime_r(&t, &local)) return {};
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

class FileDialog {
 public:
  FileDialog(DialogKind kind, std::string title, const std::vector<FileType>& types, std::string defaultExtension)
      : kind_(kind), title_(std::move(title)), types_(types), defaultExtension_(std::move(defaultExtension)) {
    home_ = HomeFolder();
    folder_ = !g_recentFolders.empty() ? fs::path(g_recentFolders.front()) : fs::path(home_.empty() ? "/" : home_);
    for (const UserFolder& f : XdgUserFolders()) places_.push_back({f.label, f.path.string()});
  }

  // A suggested path: its folder (when it has one that exists) and name.
  void Suggest(const std::string& path) {
    if (path.empty()) return;
    const fs::path p(path);
    std::error_code ec;
    if (p.has_parent_path() && fs::is_directory(p.parent_path(), ec)) folder_ = p.parent_path();
    typed_ = p.filename().string();
  }

  // The row of the type list chosen.
  size_t TypeRow() const { return typeIndex_; }

  bool done = false, accepted = false;
  bool confirmReplace = true;  // a Save dialog asks before an existing file is chosen
  fs::path result;

  void Draw(TestBoxes& boxes);

 private:
  std::string Masks() const {
    if (!customMask_.empty()) return customMask_;
    return typeIndex_ < types_.size() ? types_[typeIndex_].patterns : std::string();
  }
  void Enter(const fs::path& folder) {
    folder_ = folder;
    relist_ = true;
    selected_.clear();
    message_.clear();
  }
  void Relist() {
    relist_ = false;
    std::vector<FileEntry> all;
    listError_.clear();
    if (!ListFolder(folder_, g_showHidden, all, listError_)) all.clear();
    shown_ = FilterEntries(all, Masks(), kind_ == DialogKind::Folder);
    SortEntries(shown_, column_, ascending_);
  }
  void Finish(const fs::path& path) {
    result = path;
    accepted = done = true;
    RememberRecentFolder(g_recentFolders, kind_ == DialogKind::Folder ? path.string() : path.parent_path().string());
  }
  void Confirm();
  void DrawPlaces(float height);
  void DrawList(float height, TestBoxes& boxes);
  void DrawReplaceQuestion(TestBoxes& boxes);
  static int Complete(ImGuiInputTextCallbackData* data);

  DialogKind kind_;
  std::string title_;
  std::vector<FileType> types_;
  std::string defaultExtension_;
  std::string home_;
  std::vector<std::pair<std::string, std::string>> places_;
  fs::path folder_;
  std::string typed_, customMask_, selected_, message_, listError_;
  std::vector<std::string> candidates_;
  size_t typeIndex_ = 0;
  FileSortColumn column_ = FileSortColumn::Name;
  bool ascending_ = true;
  std::vector<FileEntry> shown_;
  bool relist_ = true, focusPath_ = true;
  bool askReplace_ = false;
  fs::path pending_;
  std::string question_;
};

void FileDialog::Confirm() {
  message_.clear();
  candidates_.clear();
  std::string text = typed_;
  if (text.empty()) text = selected_;
  if (text.empty()) {
    if (kind_ == DialogKind::Folder) Finish(folder_);
    return;
  }
  if (HasWildcard(text)) {  // a typed mask filters the list
    customMask_ = text;
    typed_.clear();
    relist_ = true;
    return;
  }
  fs::path path = ResolveTypedPath(text, folder_, home_);
  ChoiceCheck check = CheckChoice(kind_, path, confirmReplace);
  if (check.what == ChoiceCheck::EnterFolder) {
    Enter(path);
    typed_.clear();
    return;
  }
  if (kind_ == DialogKind::Save) {
    path = SaveName(path.string(), Masks(), defaultExtension_);
    check = CheckChoice(kind_, path, confirmReplace);
    if (check.what == ChoiceCheck::EnterFolder) {
      Enter(path);
      typed_.clear();
      return;
    }
  }
  switch (check.what) {
    case ChoiceCheck::Accept:
      Finish(path);
      break;
    case ChoiceCheck::AskReplace:
      pending_ = path;
      question_ = check.message;
      askReplace_ = true;
      break;
    default:
      message_ = check.message;
      break;
  }
}

int FileDialog::Complete(ImGuiInputTextCallbackData* data) {
  auto* self = static_cast<FileDialog*>(data->UserData);
  const std::string typed(data->Buf, size_t(data->BufTextLen));
  const std::string done = CompleteTypedPath(typed, self->folder_, self->home_, g_showHidden,
                                             self->kind_ == DialogKind::Folder, &self->candidates_);
  if (done != typed) {
    data->DeleteChars(0, data->BufTextLen);
    data->InsertChars(0, done.c_str());
  }
  return 0;
}

void FileDialog::DrawPlaces(float height) {
  ImGui::BeginChild("places", ImVec2(ImGui::GetFontSize() * 11, height), true);
  auto place = [&](const std::string& label, const std::string& path, const std::string& id) {
    if (ImGui::Selectable((label + "##" + id).c_str(), folder_ == fs::path(path))) Enter(path);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", path.c_str());
  };
  ImGui::TextDisabled("Places");
  if (!home_.empty()) place("Home", home_, "home");
  for (const auto& [label, path] : places_) place(label, path, label);
  place("Computer", "/", "root");
  if (!g_recentFolders.empty()) {
    ImGui::Spacing();
    ImGui::TextDisabled("Recent folders");
    for (const std::string& path : g_recentFolders) {
      const std::string name = fs::path(path).filename().string();
      place(name.empty() ? path : name, path, "recent" + path);
    }
  }
  ImGui::EndChild();
}

void FileDialog::DrawList(float height, TestBoxes& boxes) {
  if (relist_) Relist();
  if (!listError_.empty()) {
    ImGui::TextColored(ImVec4(0.95f, 0.35f, 0.3f, 1), "%s", listError_.c_str());
    height -= ImGui::GetFrameHeightWithSpacing();
  }
  const ImGuiTableFlags flags = ImGuiTableFlags_Sortable | ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg |
                                ImGuiTableFlags_BordersOuter | ImGuiTableFlags_Resizable;
  if (!ImGui::BeginTable("files", 3, flags, ImVec2(0, height))) return;
  const float em = ImGui::GetFontSize();
  ImGui::TableSetupScrollFreeze(0, 1);
  ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthStretch | ImGuiTableColumnFlags_DefaultSort);
  ImGui::TableSetupColumn("Size", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_PreferSortDescending, em * 6);
  ImGui::TableSetupColumn("Modified", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_PreferSortDescending, em * 8);
  ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
  const char* headers[] = {"Name", "Size", "Modified"};
  for (int i = 0; i < 3; ++i) {
    ImGui::TableSetColumnIndex(i);
    ImGui::TableHeader(headers[i]);
    boxes.Item(std::string("header ") + headers[i]);
  }
  if (ImGuiTableSortSpecs* specs = ImGui::TableGetSortSpecs(); specs && specs->SpecsDirty) {
    if (specs->SpecsCount > 0) {
      const ImGuiTableColumnSortSpecs& spec = specs->Specs[0];
      column_ = spec.ColumnIndex == 1 ? FileSortColumn::Size
                : spec.ColumnIndex == 2 ? FileSortColumn::Date
                                        : FileSortColumn::Name;
      ascending_ = spec.SortDirection != ImGuiSortDirection_Descending;
      SortEntries(shown_, column_, ascending_);
    }
    specs->SpecsDirty = false;
  }
  fs::path enter;
  for (const FileEntry& e : shown_) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    const std::string label = EntryLabel(e);
    if (ImGui::Selectable(label.c_str(), selected_ == e.name,
                          ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick)) {
      selected_ = e.name;
      message_.clear();
      if (!e.folder || kind_ == DialogKind::Folder) typed_ = e.name;
      if (ImGui::IsMouseDoubleClicked(0)) {
        if (e.folder) {
          enter = folder_ / e.name;
        } else {
          typed_ = e.name;
          Confirm();
        }
      }
    }
    boxes.Item("row " + e.name);
    ImGui::TableSetColumnIndex(1);
    if (!e.folder) ImGui::TextUnformatted(FormatFileSize(e.size).c_str());
    ImGui::TableSetColumnIndex(2);
    ImGui::TextUnformatted(LocalDate(e.modified).c_str());
  }
  ImGui::EndTable();
  if (!enter.empty()) {
    Enter(enter);
    if (kind_ == DialogKind::Folder) typed_.clear();
  }
}

void FileDialog::DrawReplaceQuestion(TestBoxes& boxes) {
  if (askReplace_) {
    ImGui::OpenPopup("Confirm Save As");
    askReplace_ = false;
  }
  if (!ImGui::BeginPopupModal("Confirm Save As", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  boxes.out << "ask 1\n";
  ImGui::TextUnformatted(question_.c_str());
  const float width = ImGui::GetFontSize() * 6;
  if (ui::ViewButton("Yes", ImVec2(width, 0))) {
    ImGui::CloseCurrentPopup();
    Finish(pending_);
  }
  boxes.Item("Yes");
  ImGui::SameLine();
  if (ui::ViewButton("No", ImVec2(width, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) {
    ImGui::CloseCurrentPopup();
    focusPath_ = true;  // back to the dialog; the old file stays as it was
  }
  boxes.Item("No");
  ImGui::EndPopup();
}

void FileDialog::Draw(TestBoxes& boxes) {
  const ImGuiIO& io = ImGui::GetIO();
  const float em = ImGui::GetFontSize();
  const ImVec2 size(std::min(io.DisplaySize.x - 2 * em, em * 62), std::min(io.DisplaySize.y - 2 * em, em * 36));
  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(size, ImGuiCond_Always);
  bool open = true;
  ImGui::Begin((title_ + "###file dialog").c_str(), &open,
               ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoResize);
  boxes.out << "title " << title_ << "\nfolder " << folder_.string() << "\n";

  if (ui::ViewButton("Up") && folder_.has_relative_path()) Enter(folder_.parent_path());
  boxes.Item("Up");
  ImGui::SameLine();
  ImGui::TextUnformatted(folder_.string().c_str());

  const float bottom = ImGui::GetFrameHeightWithSpacing() * 3 + ImGui::GetTextLineHeightWithSpacing();
  const float listHeight = std::max(em * 4, ImGui::GetContentRegionAvail().y - bottom);
  DrawPlaces(listHeight);
  ImGui::SameLine();
  ImGui::BeginGroup();
  DrawList(listHeight, boxes);
  ImGui::EndGroup();

  // The typed path, with Tab completing it.
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(kind_ == DialogKind::Folder ? "Folder:" : "File name:");
  ImGui::SameLine(em * 6);
  ImGui::SetNextItemWidth(-em * 16);
  if (focusPath_ && !ImGui::IsPopupOpen("Confirm Save As")) {
    ImGui::SetKeyboardFocusHere();
    focusPath_ = false;
  }
  const bool entered = ImGui::InputText("##path", &typed_,
                                        ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackCompletion,
                                        &FileDialog::Complete, this);
  boxes.Item("path");
  if (entered) {
    Confirm();
    focusPath_ = !done;
  }
  ImGui::SameLine();
  const char* okLabel = kind_ == DialogKind::Save ? "Save" : kind_ == DialogKind::Folder ? "Select folder" : "Open";
  // The answer to the question of the command that asked (its line is what a
  // macro records, with the path): the dialog itself changes nothing.
  if (ui::ViewButton(okLabel, ImVec2(em * 7, 0))) Confirm();
  boxes.Item("ok");
  ImGui::SameLine();
  if (ui::ViewButton("Cancel", ImVec2(em * 7, 0))) done = true;
  boxes.Item("cancel");

  // The type filter and the hidden files.
  if (kind_ != DialogKind::Folder && !types_.empty()) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Type:");
    ImGui::SameLine(em * 6);
    ImGui::SetNextItemWidth(-em * 16);
    const std::string preview = customMask_.empty() ? types_[typeIndex_].label : customMask_;
    if (ImGui::BeginCombo("##type", preview.c_str())) {
      for (size_t i = 0; i < types_.size(); ++i) {
        if (ImGui::Selectable((types_[i].label + "##" + std::to_string(i)).c_str(), customMask_.empty() && i == typeIndex_)) {
          // A Save dialog's name follows the type: its old type's extension becomes the new one's.
          if (kind_ == DialogKind::Save)
            typed_ = WithTypeExtension(typed_, Masks(), types_[i].patterns);
          typeIndex_ = i;
          customMask_.clear();
          relist_ = true;
        }
        boxes.Item("type " + std::to_string(i));
      }
      ImGui::EndCombo();
    }
    boxes.Item("type");
    ImGui::SameLine();
  }
  if (ImGui::Checkbox("Show hidden files", &g_showHidden)) relist_ = true;
  boxes.Item("hidden");

  if (!message_.empty())
    ImGui::TextColored(ImVec4(0.95f, 0.35f, 0.3f, 1), "%s", message_.c_str());
  else if (!candidates_.empty()) {
    std::string list;
    for (size_t i = 0; i < candidates_.size() && i < 12; ++i) list += (i ? "   " : "") + candidates_[i];
    if (candidates_.size() > 12) list += "   ...";
    ImGui::TextDisabled("%s", list.c_str());
  }
  for (const FileEntry& e : shown_) boxes.out << "entry " << e.name << "\n";
  boxes.out << "message " << message_ << "\ntyped " << typed_ << "\n";

  DrawReplaceQuestion(boxes);
  if (!open || (!ImGui::IsPopupOpen("Confirm Save As") && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))))
    done = true;
  ImGui::End();
}

// A Dear ImGui context for the dialog: the main context's fonts, style, key
// map, clipboard and backends.
ImGuiContext* MakeDialogContext(ImGuiContext* main) {
  ImGui::SetCurrentContext(main);
  ImGuiIO& from = ImGui::GetIO();
  const ImGuiStyle style = ImGui::GetStyle();
  ImGuiContext* context = ImGui::CreateContext(from.Fonts);
  ImGui::SetCurrentContext(context);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.ConfigFlags = from.ConfigFlags;
  io.BackendFlags = from.BackendFlags;
  io.BackendPlatformName = from.BackendPlatformName;
  io.BackendRendererName = from.BackendRendererName;
  io.BackendPlatformUserData = from.BackendPlatformUserData;
  io.BackendRendererUserData = from.BackendRendererUserData;
  std::memcpy(io.KeyMap, from.KeyMap, sizeof io.KeyMap);
  io.SetClipboardTextFn = from.SetClipboardTextFn;
  io.GetClipboardTextFn = from.GetClipboardTextFn;
  io.ClipboardUserData = from.ClipboardUserData;
  io.FontDefault = from.FontDefault;
  io.FontGlobalScale = from.FontGlobalScale;
  ImGui::GetStyle() = style;
  return context;
}

void EndDialogContext(ImGuiContext* context, ImGuiContext* main) {
  ImGui::SetCurrentContext(context);
  ImGuiIO& io = ImGui::GetIO();
  io.BackendPlatformUserData = nullptr;
  io.BackendRendererUserData = nullptr;
  ImGui::DestroyContext(context);
  ImGui::SetCurrentContext(main);
  // The keys held when the dialog opened were let go inside it.
  ImGuiIO& mainIo = ImGui::GetIO();
  std::fill(std::begin(mainIo.KeysDown), std::end(mainIo.KeysDown), false);
  mainIo.KeyCtrl = mainIo.KeyShift = mainIo.KeyAlt = mainIo.KeySuper = false;
}

bool IsButtonEvent(const SDL_Event& e) {
  return e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP || e.type == SDL_KEYDOWN || e.type == SDL_KEYUP;
}

// Shows the dialog until it is answered. False (nothing chosen) without a
// window or an interface to draw it in.
bool RunDialog(SDL_Window* owner, FileDialog& dialog, std::string& path) {
  ImGuiContext* main = ImGui::GetCurrentContext();
  SDL_Window* window = owner ? owner : SDL_GL_GetCurrentWindow();
  if (!main || !window || !SDL_GL_GetCurrentContext()) return false;
  int width = 0, height = 0;
  Renderer* shown = PresentingRenderer();
  const GLuint frozen = shown ? GLuint(shown->FreezeShownPicture()) : 0;  // the window's last picture
  ImGuiContext* context = MakeDialogContext(main);
  TestBoxes boxes;
  bool putBackQuit = false;
  bool pointerKnown = false;  // where the last mouse event put the pointer, as the main loop keeps it
  ImVec2 pointer;
  SDL_Event e;
  while (!dialog.done) {
    if (SDL_WaitEventTimeout(&e, 500)) {
      do {
        if (e.type == SDL_QUIT ||
            (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE &&
             e.window.windowID == SDL_GetWindowID(window))) {
          putBackQuit = true;
          dialog.done = true;
          break;
        }
        if (e.type == SDL_MOUSEMOTION) {
          pointer = ImVec2(float(e.motion.x), float(e.motion.y));
          pointerKnown = true;
        } else if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
          pointer = ImVec2(float(e.button.x), float(e.button.y));
          pointerKnown = true;
        }
        PassEventToImGui(e);
        // A press or release ends the turn so the frame sees it where it happened.
      } while (!IsButtonEvent(e) && SDL_PollEvent(&e));
    }
    if (dialog.done) break;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    if (pointerKnown && ImGui::GetIO().MousePos.x > -FLT_MAX) ImGui::GetIO().MousePos = pointer;
    ImGui::NewFrame();
    const ImVec2 screen = ImGui::GetIO().DisplaySize;
    ImDrawList* back = ImGui::GetBackgroundDrawList();
    if (frozen)
      back->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(frozen)), ImVec2(0, 0), screen,
                     ImVec2(0, 1), ImVec2(1, 0));
    back->AddRectFilled(ImVec2(0, 0), screen, IM_COL32(0, 0, 0, 110));
    boxes.Clear();
    dialog.Draw(boxes);
    ImGui::Render();
    boxes.Write("dialog.txt");
    SDL_GL_GetDrawableSize(window, &width, &height);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    SDL_GL_SwapWindow(window);
  }
  if (boxes.on) {
    boxes.Clear();
    boxes.out << "closed\n";
    boxes.Write("dialog.txt");
  }
  EndDialogContext(context, main);
  if (shown) shown->ForgetShownFrame();  // the dialog drew over the window's picture
  if (putBackQuit) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  }
  if (!dialog.accepted) return false;
  path = dialog.result.string();
  return true;
}

// True when a test answered the dialog; `chosen` then says whether it gave a
// path (now in `path`) or cancelled (`path` left as it was).
bool Answered(std::string& path, bool& chosen) {
  std::optional<std::string> answer = TakeAnswer();
  if (!answer) return false;
  chosen = !answer->empty();
  if (chosen) path = *answer;
  return true;
}

}  // namespace

bool OpenDocumentDialog(SDL_Window* owner, std::string& path) {
  return OpenFileDialog(owner, "Open", OpenDocumentTypes(), path);
}

bool OpenFileDialog(SDL_Window* owner, const std::string& title, const std::vector<FileType>& types,
                    std::string& path) {
  bool chosen = false;
  if (Answered(path, chosen)) return chosen;
  FileDialog dialog(DialogKind::Open, title, types, "");
  dialog.Suggest(path);
  return RunDialog(owner, dialog, path);
}

bool SaveFileDialog(SDL_Window* owner, const std::string& title, const std::vector<FileType>& types,
                    const std::string& defaultExtension, std::string& path, size_t* type) {
  const std::string suggested = path;
  bool chosen = false;
  if (Answered(path, chosen)) {
    // "N|name": the name typed with the N-th type chosen, named as the dialog names it.
    const size_t bar = path.find('|');
    if (chosen && bar > 0 && bar < 4 && path.find_first_not_of("0123456789") == bar) {
      size_t row = 0;
      for (size_t i = 0; i < bar; ++i) row = row * 10 + size_t(path[i] - '0');
      const std::string masks = row >= 1 && row <= types.size() ? types[row - 1].patterns : std::string();
      path = SaveName(path.substr(bar + 1), masks, defaultExtension);
      if (type && row >= 1 && row <= types.size()) *type = row - 1;
    }
    return chosen;
  }
  FileDialog dialog(DialogKind::Save, title, types, defaultExtension);
  dialog.Suggest(suggested);
  if (!RunDialog(owner, dialog, path)) return false;
  if (type) *type = dialog.TypeRow();
  return true;
}

bool ChooseFileDialog(SDL_Window* owner, const std::string& title, const std::vector<FileType>& types,
                      std::string& path) {
  const std::string suggested = path;
  bool chosen = false;
  if (Answered(path, chosen)) return chosen;
  FileDialog dialog(DialogKind::Save, title, types, "");
  dialog.confirmReplace = false;
  dialog.Suggest(suggested);
  return RunDialog(owner, dialog, path);
}

bool PickFolderDialog(SDL_Window* owner, std::string& folder) {
  bool chosen = false;
  if (Answered(folder, chosen)) return chosen;
  FileDialog dialog(DialogKind::Folder, "Pictures to pack", {}, "");
  return RunDialog(owner, dialog, folder);
}

}  // namespace qrl
