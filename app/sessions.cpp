#include <algorithm>
#include <system_error>

#include "app/app.h"
#include "base/utf8.h"
#include "document/project_file.h"
#include "palette/colour_cycle.h"
#include "panels/dock_space.h"
#include "panels/palette_panel.h"

namespace qrl {

Session* FindSession(const std::vector<std::unique_ptr<Session>>& sessions, int32_t id) {
  if (id == 0) return nullptr;
  for (const auto& s : sessions)
    if (s && s->id == id) return s.get();
  return nullptr;
}

std::string Session::DisplayName() const {
  if (document && !document->path.empty()) return SanitiseUtf8(PathToUtf8(document->path.filename()));
  return name;
}

std::string Session::BaseName() const {
  if (document && !document->path.empty()) return PathToUtf8(document->path.stem());
  constexpr std::string_view imported = " (imported)";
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
    const bool changed = d->changed;
    for (int32_t i = 0; i < int32_t(d->layers.size()); ++i)
      if (d->layers[i].kind == LayerKind::Objects) d->RenderGeneratedLayer(i);
    d->changed = changed;
  }
  session->name = "Untitled " + std::to_string(workspace.untitledCount + 1);
  ++workspace.untitledCount;
  sessions.push_back(std::move(session));
  return sessions.back().get();
}

View* App::NewView(Session* session, const View* copyFrom) {
  auto view = std::make_unique<View>();
  view->id = NextId(workspace.nextViewId);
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
  if (activeView != made) workspace.previousView = activeView;
  activeView = made;

  if (!copyFrom && session && session->document) tools.ChooseColoursFor(*session->document);
  return made;
}

void App::AskSaveChanges(Session* session, std::function<void(bool mayClose)> then) {
  if (!session || !session->document || !session->document->changed) {
    then(true);
    return;
  }
  const int32_t id = session->id;
  Ask("Quorel", "Save changes to " + session->DisplayName() + " before closing it?",
      [this, id, then](Answer answer) {
        Session* asked = FindSession(sessions, id);
        if (!asked) return then(true);  // closed meanwhile: nothing left to save
        if (answer == Answer::Yes) return then(SaveSession(asked));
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
  if (viewsOfSession != 1) return CloseViewWithoutAsking(view);
  const int32_t viewId = view->id;
  AskSaveChanges(session, [this, viewId](bool mayClose) {
    if (!mayClose) return;
    for (const auto& v : views)
      if (v->id == viewId) return CloseViewWithoutAsking(v.get());
  });
}

void App::CloseViewWithoutAsking(View* view) {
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
  if (workspace.previousView == view) workspace.previousView = nullptr;
  if (workspace.hoveredView == view) workspace.hoveredView = nullptr;
  // Nothing may go on pointing at the view: a stroke on it is abandoned (its
  // pixels put back), and what waits for a later click on it is dropped.
  if (tools.strokeView == view) AbandonStroke();
  if (tools.curve.viewId == view->id) tools.curve = {};
  if (tools.polygon.viewId == view->id) tools.polygon = {};
  if (tools.textViewId == view->id) tools.textViewId = 0;
  if (palettePanel.previewView == view) palettePanel.previewView = nullptr;
  for (const auto& v : views)
    if (v->dockBeside == view) v->dockBeside = nullptr;
  const bool wasActive = activeView == view;
  dock.layout.Undock(ViewWindowTitle(view));
  views.erase(it);  // the view is gone from here on
  if (wasActive) {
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
      std::error_code ec;
      std::filesystem::remove(session->autosavePath, ec);
      session->autosavePath.clear();
      session->autosaveStamp = 0;
    }
    if (playback.session == session) playback.Stop();
    std::erase_if(sessions, [&](const auto& s) { return s.get() == session; });
  }
}

View* App::FindView(int32_t id) const {
  if (id == 0) return nullptr;
  for (const auto& v : views)
    if (v->id == id) return v.get();
  return nullptr;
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
  // The Filter window previews a filter of the palette on one view.
  if (filters.filterOpen && view == filters.previewPaletteView && !filters.previewPalette.empty())
    return filters.previewPalette;
  // The palette library previews its chosen colours on one view.
  if (view == palettePanel.previewView && !palettePanel.preview.empty()) return palettePanel.preview;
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
  // A tile map and the tile set of its active layer are each other's pair:
  // from the map to its tile set, from a tile set to the first map painting
  // with it.
  Session* pair = nullptr;
  if (Session* in = activeView->session) {
    if (in->isTileMap) {
      pair = LayerTileSet(*in, in->map.activeLayer);
    } else {
      for (const auto& s : sessions)
        if (s->isTileMap && LayerTileSet(*s, s->map.activeLayer) == in) {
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
  if (activeView->session && activeView->session->isTileMap &&
      (!workspace.previousView || workspace.previousView == activeView)) {
    SetStatus("The spare page isn't available from a tile map.");
    return;
  }
  if (workspace.previousView && workspace.previousView != activeView) {
    std::swap(workspace.previousView, activeView);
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

// ---- Saved canvas state --------------------------------------------------

namespace {

constexpr char kEmbedded[] = "embedded:";

std::string DocumentPathText(const Session* session) {
  return session && session->document && !session->document->path.empty()
             ? PathToUtf8(session->document->path)
             : std::string();
}

// The stored path when that file exists, else the file of that name in the
// project's folder when that exists, else the stored path.
std::filesystem::path FindBesideProject(const std::filesystem::path& stored,
                                        const std::filesystem::path& project) {
  std::error_code ec;
  if (std::filesystem::exists(stored, ec)) return stored;
  if (!project.empty()) {
    std::filesystem::path beside = project.parent_path() / stored.filename();
    if (std::filesystem::exists(beside, ec)) return beside;
  }
  return stored;
}

// A project names its tile sets, and opening one reads that file: only files
// in the project's folder or below it are read, so a project from elsewhere
// cannot make the program open any file it names. Links are followed before
// the comparison, so a link inside cannot lead outside either.
bool LiesBesideOrBelow(const std::filesystem::path& file, const std::filesystem::path& project) {
  if (project.empty()) return false;
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::weakly_canonical(project.parent_path(), ec);
  if (ec) return false;
  const std::filesystem::path target = std::filesystem::weakly_canonical(file, ec);
  if (ec) return false;
  auto f = folder.begin();
  auto t = target.begin();
  for (; f != folder.end(); ++f, ++t)
    if (t == target.end() || *f != *t) return false;
  return t != target.end();
}

}  // namespace

SavedSessionState App::CaptureSessionState(Session* session) {
  SavedSessionState state;
  if (!session) return state;
  // The mixing surface, once painted on or loaded, as sRGB bytes.
  const FloatRgbCanvas& mix = session->mixer;
  if (mix.changeCount >= 2 && mix.width > 0 && mix.height > 0 &&
      mix.pixels.size() == size_t(mix.width) * size_t(mix.height) * 3) {
    state.mixerWidth = mix.width;
    state.mixerHeight = mix.height;
    state.mixerSetting = uint8_t(std::clamp(mix.mode, 0, 2));
    state.mixerColours.reserve(size_t(mix.width) * size_t(mix.height));
    for (int32_t y = 0; y < mix.height; ++y)
      for (int32_t x = 0; x < mix.width; ++x) state.mixerColours.push_back(mix.PixelSrgb(x, y));
  }
  if (settings.save_layouts)
    for (const auto& v : views) {
      if (v->session != session) continue;
      ViewLayout layout;
      layout.zoom = v->zoom;
      layout.panX = v->panX;
      layout.panY = v->panY;
      layout.fit = v->fit;
      layout.paletteSet = v->paletteSet;
      layout.ownVisibility = v->ownVisibility;
      layout.hiddenLayers = v->hiddenLayers;
      state.viewLayouts.push_back(std::move(layout));
    }
  state.stencilOn = session->stencilOn;
  state.stencil = session->stencil;
  state.selection = session->selection;
  if (!session->isTileMap) return state;

  // The map goes into the file as the session holds it, with its tile-set
  // links named by file instead of by session.
  const MapData& map = session->map;
  state.map = map;
  state.map.tileSetId = 0;
  state.map.embedTileSets = false;
  state.map.pixelWidth = state.map.pixelHeight = 0;
  if (map.layers.empty()) {
    state.map.activeLayer = 0;
  } else {
    // An active index out of range is taken as the nearest layer.
    const int32_t active = std::clamp(map.activeLayer, 0, int32_t(map.layers.size()) - 1);
    if (active != map.activeLayer) {
      state.map.layers[size_t(active)].map = map.liveMap;
      state.map.activeLayer = active;
    }
    if (session->document) {
      state.map.pixelWidth = session->document->width;
      state.map.pixelHeight = session->document->height;
    }
  }
  Session* tileSet = FindSession(sessions, map.tileSetId);
  state.map.tileSetPath = DocumentPathText(tileSet);
  for (size_t i = 0; i < state.map.layers.size(); ++i) {
    MapLayerInfo& layer = state.map.layers[i];
    const std::string held = map.layers[i].tileSetPath;
    layer.tileSetPath.clear();
    if (map.layers[i].tileSetId == 0) continue;
    const std::string path = DocumentPathText(FindSession(sessions, map.layers[i].tileSetId));
    layer.tileSetPath = path.empty() ? held : path;
  }
  if (map.embedTileSets) {
    std::string reference = EmbedTileSet(state, tileSet);
    if (!reference.empty()) state.map.tileSetPath = reference;
    for (size_t i = 0; i < state.map.layers.size(); ++i) {
      if (map.layers[i].tileSetId == 0) continue;
      reference = EmbedTileSet(state, FindSession(sessions, map.layers[i].tileSetId));
      if (!reference.empty()) state.map.layers[i].tileSetPath = reference;
    }
  }
  return state;
}

std::string App::EmbedTileSet(SavedSessionState& state, Session* tileSet) {
  if (!tileSet || !tileSet->document) return {};
  const std::string name = std::to_string(tileSet->id) + "tiles";
  for (const EmbeddedTileSet& e : state.embeddedProjects)
    if (e.name == name) return kEmbedded + name;
  const SavedSessionState own = CaptureSessionState(tileSet);
  EmbeddedTileSet embedded;
  embedded.name = name;
  std::string error;
  if (!WriteProject(*tileSet->document, embedded.bytes, error, &own)) return {};
  state.embeddedProjects.push_back(std::move(embedded));
  return kEmbedded + name;
}

Session* App::OpenEmbeddedTileSet(OpeningContext& context, const std::string& reference) {
  if (reference.rfind(kEmbedded, 0) != 0 || !context.state || !context.map) return nullptr;
  const std::string name = reference.substr(sizeof kEmbedded - 1);
  for (const auto& [opened, session] : context.opened)
    if (opened == name) return session;
  const EmbeddedTileSet* found = nullptr;
  for (const EmbeddedTileSet& e : context.state->embeddedProjects)
    if (e.name == name) found = &e;
  if (!found) return nullptr;
  SavedSessionState own;
  std::string error;
  std::unique_ptr<Document> document = ReadProject(found->bytes, error, &own);
  if (!document) return nullptr;
  document->path.clear();
  document->changed = false;
  Session* session = AddSession(std::move(document));
  session->name = context.map->DisplayName() + " tile set";
  session->ownerSessionId = context.map->id;
  session->map.liveMap = own.map.liveMap;
  View* view = NewView(session, nullptr);
  view->focus = false;
  context.opened.emplace_back(name, session);
  context.map->map.embedTileSets = true;
  return session;
}

void App::RestoreViewLayouts(Session* session, const std::vector<ViewLayout>& layouts) {
  if (!session || layouts.empty()) return;
  std::vector<View*> existing;
  for (const auto& v : views)
    if (v->session == session) existing.push_back(v.get());
  View* first = existing.empty() ? NewView(session, nullptr) : existing[0];
  if (existing.empty()) existing.push_back(first);
  const int32_t sets = session->document ? int32_t(session->document->palettes.size()) : 1;
  for (size_t i = 0; i < layouts.size(); ++i) {
    const ViewLayout& layout = layouts[i];
    View* view = i < existing.size() ? existing[i] : NewView(session, first);
    // A zoom index past the last level is taken as the last.
    view->zoom = std::clamp(layout.zoom, 0, ViewLayout::kZoomLevels - 1);
    view->panX = layout.panX;
    view->panY = layout.panY;
    view->fit = view->firstShow = layout.fit;
    view->paletteSet = std::clamp(layout.paletteSet, 0, std::max(sets, 1) - 1);
    view->ownVisibility = layout.ownVisibility;
    view->hiddenLayers = layout.hiddenLayers;
    view->focus = i == 0;
  }
  if (activeView != first) workspace.previousView = activeView;
  activeView = first;
  workspace.focusView = first;
  workspace.focusFrames = 4;
}

void App::RestoreSessionState(Session* session, const SavedSessionState& state,
                              const std::filesystem::path& projectPath, bool ownFile) {
  if (!session) return;
  session->selection = state.selection;
  session->stencil = state.stencil;
  session->stencilOn = state.stencilOn;
  if (state.mixerWidth > 0 && session->mixer.Load(state.mixerWidth, state.mixerHeight, state.mixerColours))
    session->mixer.mode = std::clamp<int32_t>(state.mixerSetting, 0, 2);

  if (state.HasMap()) {
    View* mapView = activeView;
    session->isTileMap = true;
    const bool embedded = session->map.embedTileSets;
    session->map = state.map;
    session->map.embedTileSets = embedded;
    // The blank document the file keeps gives way to the map's own.
    if (session->document) {
      const Document& read = *session->document;
      std::unique_ptr<Document> rebuilt = NewMapDocument(read, session->map.liveMap);
      const int64_t tw = std::max(1, session->map.liveMap.tileWidth), th = std::max(1, session->map.liveMap.tileHeight);
      if (state.map.pixelWidth > 0 && state.map.pixelHeight > 0) {
        rebuilt->width = rebuilt->mode.width = int32_t(std::min<int64_t>(state.map.pixelWidth, 65535 * tw));
        rebuilt->height = rebuilt->mode.height = int32_t(std::min<int64_t>(state.map.pixelHeight, 65535 * th));
      }
      CarryMapDocumentData(read, *rebuilt);
      rebuilt->path = read.path;
      rebuilt->changed = false;
      session->document = std::move(rebuilt);
    }
    session->map.tileSetId = 0;
    for (MapLayerInfo& layer : session->map.layers) layer.tileSetId = 0;
    session->gridWidth = session->map.liveMap.tileWidth;
    session->gridHeight = session->map.liveMap.tileHeight;
    session->gridShown = true;
    if (session->document && !session->document->layers.empty()) session->document->layers[0].locked = true;

    OpeningContext context;
    context.state = &state;
    context.map = session;
    context.projectPath = projectPath;
    // Finds a tile set by reference: an embedded project, an open canvas of
    // that file, or the file opened; null when not found. `refused` is set
    // for a path outside the project's folder, which is not read.
    auto resolve = [&](const std::string& reference, bool& refused) -> Session* {
      refused = false;
      if (Session* embedded = OpenEmbeddedTileSet(context, reference)) return embedded;
      // An unsaved tile set an autosave names is linked by the recovery.
      if (reference.empty() || reference.rfind(kEmbedded, 0) == 0 || reference.rfind(kAutosaveTileSet, 0) == 0)
        return nullptr;
      const std::filesystem::path path = FindBesideProject(PathFromUtf8(reference), projectPath);
      if (!ownFile && !LiesBesideOrBelow(path, projectPath)) {
        refused = true;
        return nullptr;
      }
      for (const auto& s : sessions)
        if (s.get() != session && s->document && s->document->path == path) return s.get();
      std::error_code ec;
      if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
      const size_t before = views.size();
      Session* opened = OpenFile(PathToUtf8(path));
      for (size_t i = before; i < views.size(); ++i) views[i]->focus = false;
      return opened;
    };
    auto refusal = [](const std::string& reference) {
      return "The tile set " + reference +
             " lies outside the map's folder, so it was not opened. Keep tile sets beside the map or "
             "in a folder below it.";
    };

    bool refused = false;
    const std::string& tileSetPath = state.map.tileSetPath;
    Session* tileSet = resolve(tileSetPath, refused);
    session->map.tileSetId = tileSet ? tileSet->id : 0;
    // An unsaved tile set an autosave names: the recovery links it, or says
    // that it had never been saved.
    const bool unsaved = tileSetPath.empty() || tileSetPath.rfind(kAutosaveTileSet, 0) == 0;
    if (refused)
      SetStatus(refusal(tileSetPath));
    else if (!tileSet && unsaved && !(ownFile && !tileSetPath.empty()))
      SetStatus(kUnsavedTileSetNote);
    else if (!tileSet && !unsaved)
      SetStatus("This map's tile set wasn't found (" + tileSetPath + "). The map shows its last saved look.");
    for (MapLayerInfo& layer : session->map.layers) {
      if (layer.tileSetPath.empty()) continue;
      Session* found = resolve(layer.tileSetPath, refused);
      if (found) {
        layer.tileSetId = found->id;
      } else if (refused) {
        SetStatus(refusal(layer.tileSetPath));
      } else if (layer.tileSetPath.rfind(kEmbedded, 0) != 0 && layer.tileSetPath.rfind(kAutosaveTileSet, 0) != 0) {
        SetStatus("A layer's tile set wasn't found (" + layer.tileSetPath + ").");
      }
    }
    if (mapView && mapView->session == session) {
      activeView = mapView;
      mapView->focus = true;
      workspace.focusView = mapView;
      workspace.focusFrames = 4;
    }
  }
  RestoreViewLayouts(session, state.viewLayouts);
}

}  // namespace qrl
