#include <algorithm>
#include <system_error>

#include "app/app.h"
#include "palette/colour_cycle.h"
#include "base/utf8.h"

namespace qrl {

std::string Session::DisplayName() const {
  if (document && !document->path.empty()) return PathToUtf8(document->path.filename());
  return name;
}

Session* App::AddSession(std::unique_ptr<Document> document) {
  auto session = std::make_unique<Session>();
  session->id = NextId(nextSessionId);
  session->document = std::move(document);
  // Object layers draw their pixels from their objects when the canvas opens.
  if (Document* d = session->document.get()) {
    const bool changed = d->changed;
    for (int32_t i = 0; i < int32_t(d->layers.size()); ++i)
      if (d->layers[i].kind == LayerKind::Objects) d->RenderGeneratedLayer(i);
    d->changed = changed;
  }
  session->name = "Untitled " + std::to_string(untitledCount + 1);
  ++untitledCount;
  sessions.push_back(std::move(session));
  return sessions.back().get();
}

View* App::NewView(Session* session, const View* copyFrom) {
  auto view = std::make_unique<View>();
  view->id = NextId(nextViewId);
  view->session = session;
  int32_t highest = 0;
  for (const auto& v : views)
    if (v->session == session) highest = std::max(highest, v->number);
  view->number = highest + 1;
  if (copyFrom && copyFrom->session == session) {
    view->paletteSet = copyFrom->paletteSet;
    view->ownVisibility = copyFrom->ownVisibility;
    view->hiddenLayers = copyFrom->hiddenLayers;
  }
  view->focus = true;
  views.push_back(std::move(view));
  View* made = views.back().get();
  if (activeView != made) previousView = activeView;
  activeView = made;

  if (!copyFrom && session && session->document) tools.ChooseColoursFor(*session->document);
  return made;
}

bool App::AskSaveChanges(Session* session) {
  if (!session || !session->document || !session->document->changed) return true;
  Answer answer = askYesNoCancel
                      ? askYesNoCancel("Quorel", "Save changes to " + session->DisplayName() +
                                                     " before closing it?")
                      : Answer::Cancel;
  if (answer == Answer::Yes) return SaveSession(session);
  return answer == Answer::No;
}

void App::CloseView(View* view) {
  if (view && view == focusView) {
    focusView = nullptr;
    focusFrames = 0;
  }
  auto it = std::find_if(views.begin(), views.end(), [&](const auto& v) { return v.get() == view; });
  if (it == views.end()) return;
  Session* session = view->session;
  int32_t viewsOfSession = 0;
  for (const auto& v : views)
    if (v->session == session) ++viewsOfSession;
  const bool last = viewsOfSession == 1;
  if (last && !AskSaveChanges(session)) return;
  if (previousView == view) previousView = nullptr;
  if (hoveredView == view) hoveredView = nullptr;
  if (tools.strokeView == view) {
    tools.strokeActive = false;
    tools.strokeView = nullptr;
  }
  const bool wasActive = activeView == view;
  dock.layout.Undock(ViewWindowTitle(view));
  views.erase(it);  // the view is gone from here on
  if (wasActive) {
    View* next = nullptr;
    for (const auto& v : views)
      if (v->session == session) next = v.get();
    if (!next) next = previousView;
    if (!next && !views.empty()) next = views.back().get();
    activeView = next;
    if (activeView) activeView->focus = true;
  }
  if (last) {
    if (overlayDocument == session->document.get()) overlayDocument = nullptr;
    if (!session->autosavePath.empty()) {
      std::error_code ec;
      std::filesystem::remove(session->autosavePath, ec);
      session->autosavePath.clear();
      session->autosaveStamp = 0;
    }
    if (playback.session == session) playback.Stop();
    std::erase_if(sessions, [&](const auto& s) { return s.get() == session; });
  }
}

uint32_t App::ViewLayerMask(const View* view) const {
  if (!view || !view->session || !view->session->document) return 0;
  const Document& document = *view->session->document;
  uint32_t mask = 0;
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
  if (document.palettes.empty()) return {};
  int32_t index = std::clamp(view->paletteSet, 0, int32_t(document.palettes.size()) - 1);
  // Dialogs that preview colours on a view join here with their preview slots.
  const Palette& palette = document.palettes[size_t(index)];
  if (view->cycling || view->cycleClock != 0) return CyclePaletteAt(palette, view->cycleClock);
  return palette.colours;
}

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
  return title + "###view" + std::to_string(view->id);
}

bool App::ApplyFocusRequest(View* view) {
  if (!view || view != focusView || focusFrames < 1) return false;
  if (activeView != view) {
    previousView = activeView;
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
  View* from = activeView;
  View* view = NewView(from->session, from);
  view->focus = true;
  view->dockBeside = from;
  SetStatus("New view of the same image. Its palette and layer visibility can differ from the other view.");
}

void App::SwapSparePage() {
  if (!activeView) return;
  // Tile maps and their tile sets pair up here once tile maps are built.
  if (activeView->session && activeView->session->isTileMap &&
      (!previousView || previousView == activeView)) {
    SetStatus("The spare page isn't available from a tile map.");
    return;
  }
  if (previousView && previousView != activeView) {
    std::swap(previousView, activeView);
    activeView->focus = true;
    return;
  }
  const Document* source = activeView->session ? activeView->session->document.get() : nullptr;
  if (!source) return;
  auto document = MakeDocument(source->system, source->mode);
  document->palettes = source->palettes;
  document->seeThrough = source->seeThrough;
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
  if (!result.ok || !result.message.empty()) SetStatus(result.message);
  return result;
}

}  // namespace qrl
