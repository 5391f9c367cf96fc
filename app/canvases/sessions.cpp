// Sessions and their windows: made, closed, titled and shown (CanvasModule).
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/app.h"
#include "app/canvases/canvas_module.h"
#include "app/content_kind.h"
#include "app/kind_edit_steps.h"
#include "app/filters/filter_module.h"
#include "app/picture/picture_module.h"
#include "app/selection/selection_module.h"
#include "app/strokes/strokes_module.h"
#include "base/utf8.h"
#include "document/project_file.h"
#include "palette/colour_cycle.h"
#include "app/palettes/palette_panel.h"
#include "app/palettes/palette_module.h"
#include "app/maps/maps_module.h"

namespace qrl {

// Makes, titles, shows and closes canvases. AddSession puts a session into the workspace's list
// and NewView gives it a window; the workspace owns both, and other code refers to them by plain
// pointer or id. CloseView asks about unsaved work when a canvas's last view goes.
// CloseViewWithoutAsking then clears what points at the view, erases it, and lets the session go
// with its last view. The mask, palette and title methods combine a view's own settings with its
// session.
Session* FindSession(const std::vector<std::unique_ptr<Session>>& sessions, int32_t id) {
  if (id == 0) return nullptr;
  for (const auto& s : sessions)
    if (s && s->id == id) return s.get();
  return nullptr;
}

Session* FindTileSetSession(const std::vector<std::unique_ptr<Session>>& sessions, TileSetHandle handle) {
  // An empty handle names no tile set, so it must not match a session whose own handle is empty.
  if (!handle) return nullptr;
  for (const auto& s : sessions)
    if (s && s->tileSetHandle == handle) return s.get();
  return nullptr;
}

// An id that finds no session gives an empty handle, which FindTileSetSession answers with null.
TileSetHandle TileSetHandleOf(const std::vector<std::unique_ptr<Session>>& sessions, int32_t sessionId) {
  const Session* session = FindSession(sessions, sessionId);
  return session ? session->tileSetHandle : TileSetHandle();
}

// Starts with both a picture side and a head of its own; AddSession drops the one the canvas has
// no use for.
Session::Session() : picture(std::make_unique<PictureSide>()), ownHead(std::make_unique<CanvasHead>()) {
  // Applied steps set the changed flag from the save point, so undoing back to the saved state
  // makes the canvas unchanged again. Both callbacks hold `this`, so a session must stay at one
  // address; the workspace's list holds it by unique_ptr for that.
  undo.onStepApplied = [this] { Head().changed = !undo.AtSavePoint(); };
  undo.canvasChanged = [this] { return Head().changed; };
}

void Session::SetKind(const ContentKind& kind) {
  // Only the address is kept, so `kind` must outlive the session.
  kind_ = &kind;
  if (!kind.Has(ContentPart::Map))
    map.reset();
  else if (!map)
    map = std::make_unique<MapData>();
  if (kind.Has(ContentPart::Pixels) || !document) return;
  // The head is moved out before the document is destroyed, so the path, the palettes and the
  // changed flag outlive the pixels.
  ownHead = std::make_unique<CanvasHead>(std::move(static_cast<CanvasHead&>(*document)));
  document.reset();
  picture.reset();
}

// A map's live cells come before the cells a picture was made with; null means the canvas has
// neither.
const TileMap* Session::TileCells() const {
  if (map) return &map->liveMap;
  if (picture && !picture->madeWith.cells.empty()) return &picture->madeWith;
  return nullptr;
}

// The flag and the save point are set together, here and in MarkChanged. The flag alone wouldn't
// last, as the next applied step sets it again from the save point.
void Session::MarkUnchanged() {
  Head().changed = false;
  undo.MarkSavePoint();
}

void Session::MarkChanged() {
  Head().changed = true;
  undo.ForgetSavePoint();
}

// Takes back the entry that AddSession made in the workspace's tile sets.
Session::~Session() {
  if (tileSetAssets) tileSetAssets->Remove(tileSetHandle);
}

std::string Session::DisplayName() const {
  if (!Head().path.empty()) return SanitiseUtf8(PathToUtf8(Head().path.filename()));
  return name;
}

std::string Session::BaseName() const {
  if (!Head().path.empty()) return PathToUtf8(Head().path.stem());
  constexpr std::string_view imported = " (imported)";
  // "walk (imported)" gives "walk", while a name that is nothing but the suffix stays whole, so
  // the result isn't empty.
  if (name.size() > imported.size() && name.compare(name.size() - imported.size(), imported.size(), imported) == 0)
    return name.substr(0, name.size() - imported.size());
  return name;
}

namespace {

// How many of the open views show the session.
int32_t ViewsOf(const std::vector<std::unique_ptr<View>>& views, const Session* session) {
  return int32_t(std::count_if(views.begin(), views.end(), [&](const auto& v) { return v->session == session; }));
}

}  // namespace

// Takes over the document, or null for a canvas without pixels. The returned pointer stays good
// until the session is closed, even when the list grows.
Session* CanvasModule::AddSession(std::unique_ptr<Document> document) {
  auto session = std::make_unique<Session>();
  session->id = NextId(app_.workspace.nextSessionId);
  session->document = std::move(document);
  // The head lives in one place: in the document if there is one, otherwise in ownHead.
  if (session->document)
    session->ownHead.reset();
  else
    session->picture.reset();
  // A document that arrives changed, such as a branch from a history step, matches no saved state,
  // so undoing to its start must not make it count as saved.
  if (session->Head().changed) session->undo.ForgetSavePoint();
  session->tileSetAssets = &app_.workspace.tileSets;
  session->tileSetHandle = app_.workspace.tileSets.Add(session->document);
  // Object layers draw their pixels from their objects when the canvas opens.
  if (Document* d = session->document.get()) {
    // The flag is put back after the drawing, so opening a canvas with object layers doesn't count
    // as a change.
    const bool changed = d->changed;
    for (int32_t i = 0; i < int32_t(d->layers.size()); ++i)
      if (d->layers[i].kind == LayerKind::Objects) d->RenderGeneratedLayer(i);
    d->changed = changed;
  }
  session->name = "Untitled " + std::to_string(app_.workspace.untitledCount + 1);
  // The number is used up even when the caller renames the canvas, as SwapSparePage does, so the
  // next "Untitled" can skip one.
  ++app_.workspace.untitledCount;
  app_.workspace.sessions.push_back(std::move(session));
  return app_.workspace.sessions.back().get();
}

View* CanvasModule::NewView(Session* session, const View* copyFrom) {
  auto view = std::make_unique<View>();
  view->id = NextId(app_.workspace.nextViewId);
  view->session = session;
  // Counts on from the highest number still open: with views 1 and 3 left, the new one is 4.
  int32_t highest = 0;
  for (const auto& v : app_.workspace.views)
    if (v->session == session) highest = std::max(highest, v->number);
  view->number = highest + 1;
  // Layer ids and the palette index mean something only within one canvas, so a view of another
  // canvas passes nothing on.
  if (copyFrom && copyFrom->session == session) {
    view->paletteSet = copyFrom->paletteSet;
    view->ownVisibility = copyFrom->ownVisibility;
    view->hiddenLayers = copyFrom->hiddenLayers;
  }
  view->focus = true;
  app_.workspace.views.push_back(std::move(view));
  View* made = app_.workspace.views.back().get();
  app_.workspace.MakeActive(made);

  // A copied view leaves the drawing colours as they are; a view made without a model picks
  // colours for its canvas.
  if (!copyFrom && session) app_.strokes->tools.ChooseColoursFor(session->Head());
  return made;
}

// `then` may run before this returns, when the canvas is unchanged or a hook answers at once, or
// later from the message box. That is why the answer's code keeps the id and looks the session up
// again.
void CanvasModule::AskSaveChanges(Session* session, std::function<void(bool mayClose)> then) {
  if (!session || !session->Head().changed) {
    then(true);
    return;
  }
  const int32_t id = session->id;
  Ask("Quorel", "Save changes to " + session->DisplayName() + " before closing it?",
      [this, id, then](MessageAnswer answer) {
        Session* asked = FindSession(app_.workspace.sessions, id);
        if (!asked) return then(true);  // closed meanwhile: nothing left to save
        // Yes allows closing only if the save succeeded; below, No allows it and Cancel doesn't.
        if (answer == MessageAnswer::Yes) return then(app_.SaveSession(asked));
        then(answer == MessageAnswer::No);
      },
      "close " + std::to_string(id));
}

void CanvasModule::CloseView(View* view) {
  auto it = std::find_if(app_.workspace.views.begin(), app_.workspace.views.end(), [&](const auto& v) { return v.get() == view; });
  if (it == app_.workspace.views.end()) return;
  Session* session = view->session;
  // Another view keeps the session alive, so only the last one has to ask.
  if (ViewsOf(app_.workspace.views, session) != 1) return CloseViewWithoutAsking(view);
  // The view can be gone by the time the answer comes, so it is found again by id, and nothing
  // happens if it isn't there.
  const int32_t viewId = view->id;
  AskSaveChanges(session, [this, viewId](bool mayClose) {
    if (!mayClose) return;
    for (const auto& v : app_.workspace.views)
      if (v->id == viewId) return CloseViewWithoutAsking(v.get());
  });
}

void CanvasModule::CloseViewWithoutAsking(View* view) {
  // A focus request still waiting for this view is dropped with it.
  if (view && view == app_.workspace.focusView) {
    app_.workspace.focusView = nullptr;
    app_.workspace.focusFrames = 0;
  }
  auto it = std::find_if(app_.workspace.views.begin(), app_.workspace.views.end(), [&](const auto& v) { return v.get() == view; });
  if (it == app_.workspace.views.end()) return;
  Session* session = view->session;
  // Counted while the view is still in the list, so 1 means that this is the last.
  const bool last = ViewsOf(app_.workspace.views, session) == 1;
  if (app_.workspace.previousView == view) app_.workspace.previousView = nullptr;
  if (app_.workspace.hoveredView == view) app_.workspace.hoveredView = nullptr;
  // Nothing may go on pointing at the view: a stroke on it is abandoned (its
  // pixels put back), and what waits for a later click on it is dropped.
  if (app_.strokes->tools.strokeView == view) app_.strokes->AbandonStroke();
  if (app_.strokes->tools.curve.viewId == view->id) app_.strokes->tools.curve = {};
  if (app_.strokes->tools.polygon.viewId == view->id) app_.strokes->tools.polygon = {};
  if (app_.strokes->tools.textViewId == view->id) app_.strokes->tools.textViewId = 0;
  if (app_.palettes->palettePanel.previewView == view) app_.palettes->palettePanel.previewView = nullptr;
  for (const auto& v : app_.workspace.views)
    if (v->dockBeside == view) v->dockBeside = nullptr;
  const bool wasActive = app_.workspace.activeView == view;
  // The title is built from the view and the number of views on its canvas, so it has to be made
  // before the erase.
  if (app_.shell.hooks.canvasWindowClosing) app_.shell.hooks.canvasWindowClosing(ViewWindowTitle(view));
  app_.workspace.views.erase(it);  // the view is gone from here on
  if (wasActive) {
    // Another view of the same canvas comes first, the latest in the list if there are several,
    // then the previously active view, then the latest of all. previousView can't be the closed
    // view, as it was cleared above.
    View* next = nullptr;
    for (const auto& v : app_.workspace.views)
      if (v->session == session) next = v.get();
    if (!next) next = app_.workspace.previousView;
    if (!next && !app_.workspace.views.empty()) next = app_.workspace.views.back().get();
    app_.workspace.activeView = next;
    if (app_.workspace.activeView) app_.workspace.activeView->focus = true;
  }
  // What still refers to the session is let go of here before the session itself is erased at the
  // end.
  if (last) {
    if (app_.workspace.overlayDocument == session->document.get()) app_.workspace.overlayDocument = nullptr;
    // A selection lifted or being transformed on the canvas goes with it.
    SelectionModule& selection = *app_.selection;
    if (selection.transform.on && selection.transform.session == session) selection.CancelSelectionTransform();
    if (selection.floating.session == session) selection.floating = {};
    session->DeleteAutosave();
    if (app_.picture->playback.session == session) app_.picture->playback.Stop();
    // Maps drawing from this canvas keep its file's name, which they are
    // saved with once the canvas is gone.
    if (session->tileSetHandle && !session->Head().path.empty()) {
      const std::string path = PathToUtf8(session->Head().path);
      for (const auto& s : app_.workspace.sessions) {
        if (s.get() == session || !s->map) continue;
        if (s->map->tileSet == session->tileSetHandle) s->map->tileSetPath = path;
        for (MapLayerInfo& layer : s->map->layers)
          if (layer.tileSet == session->tileSetHandle) layer.tileSetPath = path;
      }
    }
    std::erase_if(app_.workspace.sessions, [&](const auto& s) { return s.get() == session; });
  }
}

View* CanvasModule::FindView(int32_t id) const {
  if (id == 0) return nullptr;
  for (const auto& v : app_.workspace.views)
    if (v->id == id) return v.get();
  return nullptr;
}

void CanvasModule::NoticeOutsideChanges() {
  for (const auto& s : app_.workspace.sessions) s->undo.NoticeOutsideChanges();
}

// Gives the start canvas only while replacing it loses nothing: it is the sole canvas, has no
// file, no change and no history, and no stroke is on it. Otherwise null.
Session* CanvasModule::ReplaceableStartCanvas() const {
  if (app_.workspace.sessions.size() != 1) return nullptr;
  const Session* s = app_.workspace.sessions[0].get();
  if (!s->isStartCanvas || !s->Head().path.empty() || s->Head().changed) return nullptr;
  // An open stroke counts as something to undo.
  if (!s->undo.UndoList().empty() || !s->undo.RedoList().empty() || s->undo.StrokeOpen()) return nullptr;
  if (app_.strokes->tools.StrokeSession() == s) return nullptr;
  return app_.workspace.sessions[0].get();
}

// Bit i stands for layer i, so three layers with the middle one hidden give binary 101, or 5. The
// mask has 32 bits; layers beyond the 32nd have none.
uint32_t CanvasModule::ViewLayerMask(const View* view) const {
  if (!view || !view->session) return 0;
  // A canvas without a picture (a map) is one layer wherever it is drawn flat.
  if (!view->session->document) return 1;
  const Document& document = *view->session->document;
  uint32_t mask = 0;
  const size_t n = std::min<size_t>(document.layers.size(), 32);
  for (size_t i = 0; i < n; ++i) {
    const Layer& layer = document.layers[i];
    // With its own visibility a view goes by its list of hidden layer ids and ignores the layers'
    // flags.
    bool shown = view->ownVisibility
                     ? std::find(view->hiddenLayers.begin(), view->hiddenLayers.end(), layer.id) ==
                           view->hiddenLayers.end()
                     : layer.visible;
    if (shown) mask |= 1u << i;
  }
  return mask;
}

std::vector<Rgb> CanvasModule::ShownPalette(const View* view) const {
  if (!view || !view->session) return {};
  const CanvasHead& document = view->session->Head();
  if (document.palettes.empty()) return {};
  // The view's index may lie past the end: 5 with two palettes becomes 1. Without the check for an
  // empty list above, the upper limit would be -1.
  int32_t index = std::clamp(view->paletteSet, 0, int32_t(document.palettes.size()) - 1);
  // The Filter window previews a filter of the palette on one view.
  if (app_.filtering->state.filterOpen && view == app_.filtering->state.previewPaletteView &&
      !app_.filtering->state.previewPalette.empty())
    return app_.filtering->state.previewPalette;
  // The palette library previews its chosen colours on one view.
  if (view == app_.palettes->palettePanel.previewView && !app_.palettes->palettePanel.preview.empty()) return app_.palettes->palettePanel.preview;
  const Palette& palette = document.palettes[size_t(index)];
  // A stopped cycle keeps showing its shifted colours until its clock is back at 0.
  if (view->cycling || view->cycleClock != 0) return CyclePaletteAt(palette, view->cycleClock);
  return palette.colours;
}

// Gives four bytes a pixel with alpha 255. See-through pixels, and colour numbers past the
// palette's end, take the first colour of the shown palette.
std::vector<uint8_t> CanvasModule::ViewPictureRgba(const View* view) const {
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

std::string CanvasModule::ViewWindowTitle(const View* view) const {
  if (!view || !view->session) return {};
  std::string title = view->session->DisplayName();
  if (ViewsOf(app_.workspace.views, view->session) > 1) title += " (" + std::to_string(view->number) + ")";
  const CanvasHead* document = &view->session->Head();
  if (document->palettes.size() > 1) {
    int32_t index = std::clamp(view->paletteSet, 0, int32_t(document->palettes.size()) - 1);
    title += " - " + document->palettes[size_t(index)].name;
  }
  // The ending depends on the id alone, as in "###view7", so it stays the same when the name,
  // number or palette before it changes.
  return title + "###view" + std::to_string(view->id);
}

// True while the request for this view lasts. focusFrames isn't lowered here, so repeated calls
// give the same answer until it changes elsewhere.
bool CanvasModule::ApplyFocusRequest(View* view) {
  if (!view || view != app_.workspace.focusView || app_.workspace.focusFrames < 1) return false;
  if (app_.workspace.activeView != view) {
    // Remembering the view left behind lets SwapSparePage go back to it.
    app_.workspace.previousView = app_.workspace.activeView;
    app_.workspace.activeView = view;
  }
  return true;
}

std::string CanvasModule::MainWindowTitle() const {
  if (!app_.workspace.activeView || !app_.workspace.activeView->session) return "Quorel";
  const Session* session = app_.workspace.activeView->session;
  std::string title = session->DisplayName();
  if (session->Head().changed) title += " *";
  return title + " - Quorel";
}

void CanvasModule::UpdateWindowTitle() {
  std::string title = MainWindowTitle();
  // The hook is called only when the text differs from the last one sent.
  if (title == windowTitle_) return;
  windowTitle_ = title;
  if (app_.shell.hooks.setWindowTitle) app_.shell.hooks.setWindowTitle(title);
}

void CanvasModule::NewViewOfImage() {
  if (!app_.workspace.activeView) return;
  View* from = app_.workspace.activeView;
  View* view = NewView(from->session, from);
  view->focus = true;
  view->dockBeside = from;
  app_.SetStatus("New view of the same image. Its palette and layer visibility can differ from the other view.");
}

// Tries three things in order: a view of the canvas's pair, the previously active view, and last a
// new spare page.
void CanvasModule::SwapSparePage() {
  if (!app_.workspace.activeView) return;
  // A tile map and the tile set of its active layer are each other's pair:
  // from the map to its tile set, from a tile set to the first map painting
  // with it.
  Session* pair = nullptr;
  if (Session* in = app_.workspace.activeView->session) {
    if (const auto pairOf = EditStepsOf(in->Kind()).sparePair) {
      pair = pairOf(*app_.maps, *in);
    } else {
      for (const auto& s : app_.workspace.sessions)
        if (const auto pairOfOther = EditStepsOf(s->Kind()).sparePair;
            pairOfOther && pairOfOther(*app_.maps, *s) == in) {
          pair = s.get();
          break;
        }
    }
  }
  // Without a pair, or with one that no view shows, this loop does nothing and the steps below
  // decide.
  for (const auto& v : app_.workspace.views) {
    if (!pair || v->session != pair) continue;
    app_.workspace.previousView = app_.workspace.activeView;
    app_.workspace.activeView = v.get();
    app_.workspace.activeView->focus = true;
    return;
  }
  // A kind that has no spare page gives its reason only when there is no other view to swap to.
  if (const Session* in = app_.workspace.activeView->session;
      in && !EditStepsOf(in->Kind()).noSparePage.empty() &&
      (!app_.workspace.previousView || app_.workspace.previousView == app_.workspace.activeView)) {
    app_.SetStatus(EditStepsOf(in->Kind()).noSparePage);
    return;
  }
  if (app_.workspace.previousView && app_.workspace.previousView != app_.workspace.activeView) {
    // Swapping the two pointers makes a second call lead back to where the first began.
    std::swap(app_.workspace.previousView, app_.workspace.activeView);
    app_.workspace.activeView->focus = true;
    return;
  }
  const Document* source = app_.workspace.activeView->session ? app_.workspace.activeView->session->document.get() : nullptr;
  if (!source) return;
  // The same system, mode, palettes and see-through colour let colour numbers mean the same on
  // both pages.
  auto document = MakeDocument(source->system, source->mode);
  document->palettes = source->palettes;
  document->seeThrough = source->seeThrough;
  // NewView chooses colours for the new canvas, so the ones in hand are kept here and put back
  // after it.
  const int32_t keepLeft = app_.strokes->tools.leftColour, keepRight = app_.strokes->tools.rightColour;
  Session* spare = AddSession(std::move(document));
  spare->name = "Spare page";
  View* view = NewView(spare, nullptr);
  view->focus = true;
  app_.strokes->tools.leftColour = keepLeft;
  app_.strokes->tools.rightColour = keepRight;
}

}  // namespace qrl
