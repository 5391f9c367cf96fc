/*
 * Opens, shows and closes images, and moves the user between them. A session owns one document,
 * and one or more views point at it with plain pointers, so a session has to outlive its views and
 * goes when the last of them closes. Adding a session comes first and making a view on it second;
 * making a view also makes it active and remembers the one before. Closing runs through the save
 * question, then clears the pointers held to the view, then erases it. The palette, layer mask and
 * title are worked out afresh from the view and its document on each call.
 */
#include <algorithm>
#include <system_error>

#include "app/app.h"
#include "app/content_kind.h"
#include "app/filters/filter_module.h"
#include "base/utf8.h"
#include "document/project_file.h"
#include "palette/colour_cycle.h"
#include "panels/dock_space.h"
#include "panels/palettes/palette_panel.h"
#include "panels/shell/window_parts.h"

namespace qrl {

Session* FindSession(const std::vector<std::unique_ptr<Session>>& sessions, int32_t id) {
  // Zero stands for "no session", so an unset id finds nothing.
  if (id == 0) return nullptr;
  for (const auto& s : sessions)
    if (s && s->id == id) return s.get();
  return nullptr;
}

std::string Session::DisplayName() const {
  // The file name wins over the given name once the document has a path, and it is sanitised here
  // because it is meant for display. BaseName leaves its text as it is and drops the extension:
  // "cat.png" shows as "cat.png" but has the base name "cat".
  if (document && !document->path.empty()) return SanitiseUtf8(PathToUtf8(document->path.filename()));
  return name;
}

std::string Session::BaseName() const {
  if (document && !document->path.empty()) return PathToUtf8(document->path.stem());
  constexpr std::string_view imported = " (imported)";
  // The suffix is 11 characters, so "Cat (imported)" with 14 gives "Cat". The strict comparison
  // keeps a name that is nothing but the suffix from becoming empty.
  if (name.size() > imported.size() && name.compare(name.size() - imported.size(), imported.size(), imported) == 0)
    return name.substr(0, name.size() - imported.size());
  return name;
}

Session* App::AddSession(std::unique_ptr<Document> document) {
  auto session = std::make_unique<Session>();
  session->id = NextId(workspace.nextSessionId);
  session->document = std::move(document);
  // Object layers draw their pixels from their objects when the canvas opens.
  if (Document* d = session->document.get()) {
    // The flag is kept across the rendering and put back, so that drawing the object layers on
    // opening doesn't count as an edit and bring up the save question.
    const bool changed = d->changed;
    for (int32_t i = 0; i < int32_t(d->layers.size()); ++i)
      if (d->layers[i].kind == LayerKind::Objects) d->RenderGeneratedLayer(i);
    d->changed = changed;
  }
  session->name = "Untitled " + std::to_string(workspace.untitledCount + 1);
  // The count goes up for each added session, including those whose document has a path, so the
  // numbers seen in "Untitled" names can skip.
  ++workspace.untitledCount;
  sessions.push_back(std::move(session));
  // The pointer stays good when the list grows, since the list moves only the owning pointers and
  // not the sessions.
  return sessions.back().get();
}

View* App::NewView(Session* session, const View* copyFrom) {
  auto view = std::make_unique<View>();
  view->id = NextId(workspace.nextViewId);
  view->session = session;
  int32_t highest = 0;
  for (const auto& v : views)
    if (v->session == session) highest = std::max(highest, v->number);
  // One above the highest number still open in this session, so gaps aren't filled: with views 1
  // and 3 open the new one is 4.
  view->number = highest + 1;
  // Settings carry over only within the same session, because hidden layer ids and the palette
  // index refer to that session's document.
  if (copyFrom && copyFrom->session == session) {
    view->paletteSet = copyFrom->paletteSet;
    view->ownVisibility = copyFrom->ownVisibility;
    view->hiddenLayers = copyFrom->hiddenLayers;
  }
  view->focus = true;
  views.push_back(std::move(view));
  View* made = views.back().get();
  if (activeView != made) workspace.previousView = activeView;
  activeView = made;

  // A view made from another keeps the drawing colours in use; only one opened from nothing picks
  // colours to suit its document.
  if (!copyFrom && session && session->document) tools.ChooseColoursFor(*session->document);
  return made;
}

// Calls `then` with whether closing may go on. It runs at once when there are no changes to save,
// otherwise from the answer, so callers can't count on it having run when this returns.
void App::AskSaveChanges(Session* session, std::function<void(bool mayClose)> then) {
  if (!session || !session->document || !session->document->changed) {
    then(true);
    return;
  }
  // The question keeps the id and not the pointer, because the session may be gone by the time the
  // answer comes.
  const int32_t id = session->id;
  Ask("Quorel", "Save changes to " + session->DisplayName() + " before closing it?",
      [this, id, then](Answer answer) {
        Session* asked = FindSession(sessions, id);
        if (!asked) return then(true);  // closed meanwhile: nothing left to save
        // A save that doesn't succeed gives false, so the view stays open and the changes are
        // kept.
        if (answer == Answer::Yes) return then(SaveSession(asked));
        // No closes without saving; an answer that is neither Yes nor No keeps the view open.
        then(answer == Answer::No);
      },
      "close " + std::to_string(id));
}

void App::CloseView(View* view) {
  auto it = std::find_if(views.begin(), views.end(), [&](const auto& v) { return v.get() == view; });
  if (it == views.end()) return;
  Session* session = view->session;
  int32_t viewsOfSession = 0;
  for (const auto& v : views)
    if (v->session == session) ++viewsOfSession;
  // Other views still show the document, so nothing would be lost and there is no need to ask.
  if (viewsOfSession != 1) return CloseViewWithoutAsking(view);
  const int32_t viewId = view->id;
  // The view is looked up again by id when the answer comes, as it may have been closed in the
  // meantime.
  AskSaveChanges(session, [this, viewId](bool mayClose) {
    if (!mayClose) return;
    for (const auto& v : views)
      if (v->id == viewId) return CloseViewWithoutAsking(v.get());
  });
}

void App::CloseViewWithoutAsking(View* view) {
  // Done before the lookup, so a pending focus request is dropped even if the view is no longer in
  // the list.
  if (view && view == workspace.focusView) {
    workspace.focusView = nullptr;
    workspace.focusFrames = 0;
  }
  auto it = std::find_if(views.begin(), views.end(), [&](const auto& v) { return v.get() == view; });
  if (it == views.end()) return;
  Session* session = view->session;
  int32_t viewsOfSession = 0;
  for (const auto& v : views)
    if (v->session == session) ++viewsOfSession;
  const bool last = viewsOfSession == 1;
  // Cleared before the next active view is chosen below, where this pointer is the second choice;
  // otherwise the closed view could become active again.
  if (workspace.previousView == view) workspace.previousView = nullptr;
  if (workspace.hoveredView == view) workspace.hoveredView = nullptr;
  // Nothing may go on pointing at the view: a stroke on it is abandoned (its
  // pixels put back), and what waits for a later click on it is dropped.
  if (tools.strokeView == view) AbandonStroke();
  if (tools.curve.viewId == view->id) tools.curve = {};
  if (tools.polygon.viewId == view->id) tools.polygon = {};
  if (tools.textViewId == view->id) tools.textViewId = 0;
  if (window.palettePanel.previewView == view) window.palettePanel.previewView = nullptr;
  for (const auto& v : views)
    if (v->dockBeside == view) v->dockBeside = nullptr;
  const bool wasActive = activeView == view;
  // Must come before the erase: the title is built from the view itself and from the count of its
  // session's views.
  window.dock.layout.Undock(ViewWindowTitle(view));
  views.erase(it);  // the view is gone from here on
  if (wasActive) {
    // Another view of the same image is preferred, the latest in the list if there are several;
    // then the previously active view, then the last one open, or none.
    View* next = nullptr;
    for (const auto& v : views)
      if (v->session == session) next = v.get();
    if (!next) next = workspace.previousView;
    if (!next && !views.empty()) next = views.back().get();
    activeView = next;
    if (activeView) activeView->focus = true;
  }
  if (last) {
    if (workspace.overlayDocument == session->document.get()) workspace.overlayDocument = nullptr;
    if (!session->autosavePath.empty()) {
      // The error code form doesn't throw on a file error, so an autosave that can't be deleted
      // doesn't stop the close.
      std::error_code ec;
      std::filesystem::remove(session->autosavePath, ec);
      session->autosavePath.clear();
      session->autosaveStamp = 0;
    }
    if (playback.session == session) playback.Stop();
    // Comes last, because the steps above still read the session's document and autosave path.
    std::erase_if(sessions, [&](const auto& s) { return s.get() == session; });
  }
}

View* App::FindView(int32_t id) const {
  if (id == 0) return nullptr;
  for (const auto& v : views)
    if (v->id == id) return v.get();
  return nullptr;
}

// Bit i stands for layer i, so three layers with the middle one hidden give binary 101, which is
// 5. Without a document the mask is 0.
uint32_t App::ViewLayerMask(const View* view) const {
  if (!view || !view->session || !view->session->document) return 0;
  const Document& document = *view->session->document;
  uint32_t mask = 0;
  // The mask has 32 bits and shifting by 32 or more is undefined, so layers past the 32nd get no
  // bit.
  const size_t n = std::min<size_t>(document.layers.size(), 32);
  for (size_t i = 0; i < n; ++i) {
    const Layer& layer = document.layers[i];
    bool shown = view->ownVisibility
                     ? std::find(view->hiddenLayers.begin(), view->hiddenLayers.end(), layer.id) ==
                           view->hiddenLayers.end()
                     : layer.visible;
    if (shown) mask |= 1u << i;
  }
  return mask;
}

std::vector<Rgb> App::ShownPalette(const View* view) const {
  if (!view || !view->session || !view->session->document) return {};
  const Document& document = *view->session->document;
  // Also guards the clamp below, whose upper bound would be -1 without palettes.
  if (document.palettes.empty()) return {};
  // The view's index may lie outside this document's palettes: 5 with three palettes becomes 2.
  int32_t index = std::clamp(view->paletteSet, 0, int32_t(document.palettes.size()) - 1);
  // The Filter window previews a filter of the palette on one view.
  if (filtering->state.filterOpen && view == filtering->state.previewPaletteView &&
      !filtering->state.previewPalette.empty())
    return filtering->state.previewPalette;
  // The palette library previews its chosen colours on one view.
  if (view == window.palettePanel.previewView && !window.palettePanel.preview.empty()) return window.palettePanel.preview;
  const Palette& palette = document.palettes[size_t(index)];
  // A nonzero clock counts even when cycling is off, so a halted cycle keeps the colours it had
  // reached.
  if (view->cycling || view->cycleClock != 0) return CyclePaletteAt(palette, view->cycleClock);
  return palette.colours;
}

// Gives four bytes a pixel, all opaque where written: see-through pixels take the palette's first
// colour. A pixel with partial alpha keeps its own colour and isn't blended.
std::vector<uint8_t> App::ViewPictureRgba(const View* view) const {
  if (!view || !view->session || !view->session->document) return {};
  const Document& d = *view->session->document;
  const uint32_t mask = ViewLayerMask(view);
  const std::vector<Rgb> colours = ShownPalette(view);
  const Rgb first = colours.empty() ? Rgb{} : colours[0];
  std::vector<uint8_t> out(d.PixelCount() * 4);
  auto put = [&](size_t i, Rgb c) {
    out[i * 4] = c.r;
    out[i * 4 + 1] = c.g;
    out[i * 4 + 2] = c.b;
    out[i * 4 + 3] = 255;
  };
  if (d.IsTrueColour()) {
    const std::vector<uint32_t> flat = d.FlattenCurrentFrameRgba(mask);
    for (size_t i = 0; i < flat.size() && i < d.PixelCount(); ++i)
      put(i, AlphaOf(flat[i]) ? Rgb{RedOf(flat[i]), GreenOf(flat[i]), BlueOf(flat[i])} : first);
  } else {
    const std::vector<uint8_t> flat = d.FlattenCurrentFrame(mask);
    // An index beyond the palette also falls back to the first colour, which keeps the lookup in
    // range when the shown palette is short.
    for (size_t i = 0; i < flat.size() && i < d.PixelCount(); ++i)
      put(i, flat[i] == d.seeThrough || flat[i] >= colours.size() ? first : colours[flat[i]]);
  }
  return out;
}

std::string App::ViewWindowTitle(const View* view) const {
  if (!view || !view->session) return {};
  std::string title = view->session->DisplayName();
  int32_t count = 0;
  for (const auto& v : views)
    if (v->session == view->session) ++count;
  if (count > 1) title += " (" + std::to_string(view->number) + ")";
  const Document* document = view->session->document.get();
  if (document && document->palettes.size() > 1) {
    int32_t index = std::clamp(view->paletteSet, 0, int32_t(document->palettes.size()) - 1);
    title += " - " + document->palettes[size_t(index)].name;
  }
  // The text before ### changes with the name, the number of views and the palette, while the part
  // after it depends on the id alone. View 7 might read "cat.png (2) - Night###view7".
  return title + "###view" + std::to_string(view->id);
}

bool App::ApplyFocusRequest(View* view) {
  // The request is only read here, not used up, so this returns true on each call while frames
  // remain, even if the view is already active.
  if (!view || view != workspace.focusView || workspace.focusFrames < 1) return false;
  if (activeView != view) {
    workspace.previousView = activeView;
    activeView = view;
  }
  return true;
}

Session* App::ActiveSession() const { return activeView ? activeView->session : nullptr; }

std::string App::MainWindowTitle() const {
  if (!activeView || !activeView->session) return "Quorel";
  const Session* session = activeView->session;
  std::string title = session->DisplayName();
  if (session->document && session->document->changed) title += " *";
  return title + " - Quorel";
}

void App::UpdateWindowTitle() {
  std::string title = MainWindowTitle();
  // The hook is called only when the text differs from the last one, so this can be called often
  // at little cost.
  if (title == windowTitle_) return;
  windowTitle_ = title;
  if (setWindowTitle) setWindowTitle(title);
}

void App::SetStatus(const std::string& text) {
  statusText = text;
  statusUntil = UiTime() + 5.0;
}

void App::ShowWarning(const std::string& caption, const std::string& text) {
  if (showMessage) showMessage(MessageKind::Warning, caption, text);
}

void App::NewViewOfImage() {
  if (!activeView) return;
  // Kept first, because NewView changes the active view.
  View* from = activeView;
  View* view = NewView(from->session, from);
  view->focus = true;
  view->dockBeside = from;
  SetStatus("New view of the same image. Its palette and layer visibility can differ from the other view.");
}

// Tries in turn the tile map or tile set that goes with this session, then the previously active
// view, and at last a new blank page. A pair without an open view is passed over.
void App::SwapSparePage() {
  if (!activeView) return;
  // A tile map and the tile set of its active layer are each other's pair:
  // from the map to its tile set, from a tile set to the first map painting
  // with it.
  Session* pair = nullptr;
  if (Session* in = activeView->session) {
    if (in->Kind().Has(ContentPart::Map)) {
      pair = LayerTileSet(*in, in->map.activeLayer);
    } else {
      for (const auto& s : sessions)
        if (s->Kind().Has(ContentPart::Map) && LayerTileSet(*s, s->map.activeLayer) == in) {
          pair = s.get();
          break;
        }
    }
  }
  for (const auto& v : views) {
    if (!pair || v->session != pair) continue;
    workspace.previousView = activeView;
    activeView = v.get();
    activeView->focus = true;
    return;
  }
  if (activeView->session && activeView->session->Kind().Has(ContentPart::Map) &&
      (!workspace.previousView || workspace.previousView == activeView)) {
    SetStatus("The spare page isn't available from a tile map.");
    return;
  }
  if (workspace.previousView && workspace.previousView != activeView) {
    // Swapping the two pointers makes a second call return to where the first began.
    std::swap(workspace.previousView, activeView);
    activeView->focus = true;
    return;
  }
  const Document* source = activeView->session ? activeView->session->document.get() : nullptr;
  if (!source) return;
  auto document = MakeDocument(source->system, source->mode);
  document->palettes = source->palettes;
  document->seeThrough = source->seeThrough;
  // NewView picks colours for the new document when it has no view to copy, so the user's own are
  // kept here and put back afterwards.
  const int32_t keepLeft = tools.leftColour, keepRight = tools.rightColour;
  Session* spare = AddSession(std::move(document));
  spare->name = "Spare page";
  View* view = NewView(spare, nullptr);
  view->focus = true;
  tools.leftColour = keepLeft;
  tools.rightColour = keepRight;
}

void App::SwapColours() { tools.SwapColours(); }

cmd::Result App::RunCommandLine(const std::string& line) {
  cmd::Result result = registry.RunLine(line);
  // A command that succeeds without a message leaves the current status text standing; a failed
  // one replaces it even when its message is empty.
  if (!result.ok || !result.message.empty()) SetStatus(result.message);
  return result;
}

}  // namespace qrl
