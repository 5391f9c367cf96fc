// The modules' registration. See app/module.h and app/module_host.h.
#include "app/module.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/content_kind.h"
#include "app/kind_command_steps.h"
#include "app/layer_steps.h"
#include "app/files/files_module.h"
#include "app/machines/ham_look.h"
#include "app/menu_entries.h"
#include "app/module_host.h"
#include "app/picture/picture_module.h"
#include "app/picture_extras/picture_extras_module.h"
#include "app/selection/selection_module.h"
#include "document/session_state.h"
#include "formats/registry.h"
#include "app/tools/canvas_tool.h"
#include "app/canvases/canvas_module.h"
#include "app/map_objects/map_objects_module.h"
#include "app/maps/maps_module.h"

namespace qrl {

// Gives each module one object through which it reaches the App and registers what it adds. Most
// calls forward straight to the App's parts; the registering ones fill lists in the ModuleHost,
// which menus, file opening, tools and the frame read later. Start sets up the undo scopes first,
// then lets the modules register, and last runs their queued command groups in a fixed order of
// places. The undo keepers share one pattern: they copy a part of the canvas before a change and
// return a function that compares it afterwards and pushes a step if it moved.
ModuleContext::ModuleContext(App& app) : app_(app), host_(ModuleHost::Of(app)) {}

cmd::Registry& ModuleContext::Registry() const { return app_.commands.registry; }
const std::vector<std::unique_ptr<Session>>& ModuleContext::Sessions() const { return app_.workspace.sessions; }
const std::vector<std::unique_ptr<View>>& ModuleContext::Views() const { return app_.workspace.views; }
View* ModuleContext::ActiveView() const { return app_.workspace.activeView; }
Session* ModuleContext::ActiveSession() const { return app_.ActiveSession(); }
Session* ModuleContext::LayerTileSet(const Session& map, int32_t layer) const { return app_.maps->LayerTileSet(map, layer); }
uint32_t ModuleContext::ViewLayerMask(const View* view) const { return app_.canvases->ViewLayerMask(view); }
std::vector<Rgb> ModuleContext::ShownPalette(const View* view) const { return app_.canvases->ShownPalette(view); }
// The document moves into the new session, so the caller keeps no hold on it. An empty name leaves
// the one AddSession gave.
Session* ModuleContext::OpenCanvas(std::unique_ptr<Document> document, const std::string& name, bool focus) const {
  Session* session = app_.canvases->AddSession(std::move(document));
  if (!name.empty()) session->name = name;
  app_.canvases->NewView(session, nullptr);
  // This has to follow NewView, because it reaches the new window through activeView. The window
  // stays the active one; just its request for the focus is dropped.
  if (!focus) app_.workspace.activeView->focus = false;  // the new window is the active one
  return session;
}
Document* ModuleContext::OverlayDocument() const { return app_.workspace.overlayDocument; }
void ModuleContext::SetOverlayDocument(Document* document) const { app_.workspace.overlayDocument = document; }
UndoStack* ModuleContext::Undo() const {
  Session* session = app_.ActiveSession();
  return session ? &session->undo : nullptr;
}
void ModuleContext::SetStatus(const std::string& text) const { app_.SetStatus(text); }
const std::string& ModuleContext::StatusText() const { return app_.shell.status.text; }
cmd::Result ModuleContext::RunCommandLine(const std::string& line) const { return app_.RunCommandLine(line); }
void ModuleContext::ShowWarning(const std::string& caption, const std::string& text) const {
  app_.ShowWarning(caption, text);
}
BackgroundJobs& ModuleContext::Jobs() const { return app_.lifeCycle->jobs; }
void ModuleContext::StartJob(const std::string& title, Work work) const {
  app_.lifeCycle->jobs.StartJob(app_, title, std::move(work), UiTime());
}
// Blocks the calling thread until the work ends, then runs the finishing step here instead of
// waiting for a later frame to do it.
void ModuleContext::FinishJobNow() const {
  BackgroundJobs& jobs = app_.lifeCycle->jobs;
  if (!jobs.job) return;
  // Waiting on a future without a shared state is undefined, so a result that isn't valid is
  // skipped and the job goes straight to its finish.
  if (jobs.job->result.valid()) jobs.job->result.wait();
  jobs.FinishJob(app_);
}
std::unique_ptr<BgTask> ModuleContext::StartBackground(Work work, uint64_t tag) const {
  return app_.lifeCycle->jobs.StartBackground(app_, std::move(work), tag);
}
void ModuleContext::RequestFrame() const { app_.shell.frameState.frameRequested = true; }
Settings& ModuleContext::UserSettings() const { return app_.settings; }
void ModuleContext::SaveSettings() const { app_.lifeCycle->SaveSettings(); }
WindowHooks& ModuleContext::Hooks() const { return app_.shell.hooks; }

// Works in two stages: the switch checks what the need names, and a case that ends in break goes
// on to the shared refusals for a held tool and an open transform. A case that returns skips
// those, so changing a break to a return changes which commands may run in the middle of a stroke.
std::string ModuleContext::ReadyCheck(CanvasNeed need) const {
  constexpr const char* kNoPicture = "there's no picture open.";
  const Session* session = app_.ActiveSession();
  switch (need) {
    case CanvasNeed::Idle:
      break;
    case CanvasNeed::Picture:
      if (!session) return kNoPicture;
      break;
    case CanvasNeed::PixelPicture:
      if (!session) return kNoPicture;
      // The shared refusals are asked for first here, so a held tool is reported ahead of a canvas
      // of the wrong kind. Idle goes straight to the shared checks, so the call nests one level
      // deep.
      if (std::string why = ReadyCheck(CanvasNeed::Idle); !why.empty()) return why;
      if (!FrontWith(app_, ContentPart::Pixels)) {
        // A kind may have its own wording for why it can't be painted on; the general reason is
        // used when that text is empty.
        const std::string& refusal = CommandStepsOf(session->Kind()).paintRefusal;
        return refusal.empty() ? NeedsInFront(app_, ContentPart::Pixels) : refusal;
      }
      // The shared refusals were already passed by the Idle call above, so there is no need to run
      // them again.
      return {};
    case CanvasNeed::Canvas:
      if (!session) return "there's no picture or map open.";
      break;
    case CanvasNeed::PictureInFront:
      if (std::string why = NeedsInFront(app_, ContentPart::Pixels); !why.empty()) return why;
      break;
    case CanvasNeed::MapInFront:
      if (std::string why = NeedsInFront(app_, ContentPart::Map); !why.empty()) return why;
      break;
    case CanvasNeed::Stroke:
      // This asks for a window rather than a session, since a stroke is made in a view.
      if (!app_.workspace.activeView) return kNoPicture;
      break;
    case CanvasNeed::Reference:
      // Returns directly, so neither a held tool nor an open transform refuses it.
      return session ? std::string() : kNoPicture;
    case CanvasNeed::Wrap:
      if (!FrontWith(app_, ContentPart::Pixels)) return "there's no picture in front (map layers have their own wrap).";
      break;
    case CanvasNeed::Map:
      if (!session) return kNoPicture;
      if (!FrontWith(app_, ContentPart::Map)) return "this isn't a tile map.";
      break;
  }
  if (std::string why = app_.strokes->tools.DrawingRefusal(); !why.empty()) return why;
  // A transform on another canvas doesn't refuse. The test of transform.session for null matters
  // when no canvas is open: Idle gets this far with a null session, and two nulls would otherwise
  // count as a match.
  const SelectionTransform& transform = app_.selection->transform;
  if (transform.on && transform.session && transform.session == session) return "apply or cancel the transform first.";
  return {};
}

// The group may run now or later, as the host decides, so whatever `add` captures must live at
// least until the start has run it.
void ModuleContext::AddCommands(const std::string& place, std::function<void()> add) {
  host_.AddCommands(place, std::move(add));
}
void ModuleContext::AddCommand(cmd::Command command) { app_.commands.registry.Add(std::move(command)); }
bool ModuleContext::RemoveCommand(const std::string& name) { return app_.commands.registry.Remove(name); }
const cmd::Command* ModuleContext::FindCommand(const std::string& name) const {
  return app_.commands.registry.Find(name);
}
void ModuleContext::AddMenuItem(MenuItemRecord item) {
  // The place is copied out before the record is moved; a braced list is evaluated left to right,
  // so this order is guaranteed. The null builder marks the addition as a plain item, which
  // RemoveOwned, MenuItemsAt and AppendMenuPlace all test for.
  host_.menus_.push_back({item.place, nullptr, std::move(item)});
}
void ModuleContext::AddMenuEntries(const std::string& place, MenuBuilder build) {
  host_.menus_.push_back({place, std::move(build), {}});
}
void ModuleContext::AddPanel(PanelRecord panel) { host_.records_.panels.push_back(std::move(panel)); }
void ModuleContext::AddFilter(FilterRecord filter) { host_.records_.filters.push_back(std::move(filter)); }
std::string ModuleContext::AddFileKind(FileFormat kind) { return RegisterFileFormat(std::move(kind)); }
void ModuleContext::RemoveOwned(const std::string& owner) {
  // Records without an owner have an empty name, so an empty argument would otherwise take out
  // every plain menu item that nobody owns.
  if (owner.empty()) return;
  // Entries made by a builder carry no owner and stay, whatever name is given.
  std::erase_if(host_.menus_, [&](const ModuleHost::MenuAddition& m) { return !m.build && m.item.owner == owner; });
  host_.records_.RemoveOwned(owner);
}
// Returns copies of the plain items in the order they were added. Builders at the same place are
// left out, so this can be shorter than what AppendMenuPlace shows.
std::vector<MenuItemRecord> ModuleContext::MenuItemsAt(const std::string& place) const {
  std::vector<MenuItemRecord> items;
  for (const ModuleHost::MenuAddition& m : host_.menus_)
    if (!m.build && m.place == place) items.push_back(m.item);
  return items;
}
const std::vector<PanelRecord>& ModuleContext::Panels() const { return host_.records_.panels; }
const std::vector<FilterRecord>& ModuleContext::Filters() const { return host_.records_.filters; }
void ModuleContext::AddFramePart(FrameSlot slot, FramePartFn part) { host_.frameParts_.emplace_back(slot, std::move(part)); }

StatusLine& ModuleContext::Status() const { return app_.shell.status; }
TileSetAssets& ModuleContext::TileSets() const { return app_.workspace.tileSets; }
std::vector<uint8_t> ModuleContext::ViewHamLookRgba(const View& view) const {
  const int32_t depth = HamLookInputsOf(*app_.machines, view).depth;
  // Any depth but 6 or 8 means the view shows no such look, and the empty vector tells the caller
  // so.
  if (depth != 6 && depth != 8) return {};
  return HamLookRgba(*app_.machines, view, depth);
}

const ContentKindFileSteps* ModuleContext::KindFileSteps(const ContentKind& kind) const {
  return host_.KindFileSteps(kind);
}
double ModuleContext::UiTime() const { return app_.UiTime(); }
int32_t ModuleContext::CanvasFrame() const { return app_.workspace.canvasFrame; }
void ModuleContext::SetActiveView(View* view) const { app_.workspace.activeView = view; }
void ModuleContext::BringViewToFront(View* view) const { app_.workspace.BringToFront(view); }
void ModuleContext::CloseViewsOf(const Session* session) const { app_.workspace.CloseViewsOf(session); }
std::vector<uint8_t> ModuleContext::ViewPictureRgba(const View* view) const { return app_.canvases->ViewPictureRgba(view); }
void ModuleContext::CloseView(View* view) const { app_.canvases->CloseView(view); }
void ModuleContext::OpenNewImageDialog() const { app_.shell.newImage.open = true; }

View* ModuleContext::FindView(int32_t id) const { return app_.canvases->FindView(id); }

// Leaves a request by window name; nothing moves during this call, and a second request before it
// is taken up replaces the first.
void ModuleContext::BringPanelToFront(const std::string& window) const {
  app_.shell.menuRequests.panelToFront = window;
}

int32_t ModuleContext::UntitledCount() const { return app_.workspace.untitledCount; }

View* ModuleContext::HoveredView() const { return app_.workspace.hoveredView; }
float ModuleContext::DpiScale() const { return app_.shell.dpiScale; }
Session* ModuleContext::ReplaceableStartCanvas() const { return app_.canvases->ReplaceableStartCanvas(); }
Session* ModuleContext::OpenFile(const std::string& path) const { return app_.files->OpenFile(path); }
// Takes the canvas's first window in opening order, so a canvas with several windows may bring up
// another than the one last used. A window is made when there is none.
View* ModuleContext::FocusCanvasView(Session& session) const {
  View* shown = nullptr;
  for (const auto& v : app_.workspace.views)
    if (v->session == &session) {
      shown = v.get();
      break;
    }
  if (!shown) shown = app_.canvases->NewView(&session, nullptr);
  if (!shown) return nullptr;
  shown->focus = true;
  app_.workspace.focusView = shown;
  app_.workspace.focusFrames = 4;
  // Set whether the window was found or made, so both ways end with the same window active and
  // focused.
  app_.workspace.activeView = shown;
  return shown;
}
void ModuleContext::AppendMenuPlace(const std::string& place, std::vector<MenuEntry>& entries) const {
  const cmd::Registry& registry = Registry();
  // The host keeps no registry, so it is handed this function to turn a plain item into an entry.
  // It is used during the call alone, which is why capturing the local reference is enough.
  host_.AppendMenuPlace(place, entries, [&registry](const MenuItemRecord& item) {
    return menu::CommandItem(registry, item.label, item.shortcut, true, item.line);
  });
}


const ToolTable& ModuleContext::CanvasTools() const { return host_.tools_; }
void ModuleContext::AddCanvasTool(ToolSurface surface, const CanvasTool& tool) { host_.tools_.Add(surface, tool); }
void ModuleContext::SetToolSurfaceSteps(ToolSurface surface, const ToolSurfaceSteps& steps) {
  host_.tools_.SetSteps(surface, steps);
}
void ModuleContext::SetKindFileSteps(const ContentKind& kind, ContentKindFileSteps steps) {
  // Kinds are told apart by address, not by content: a kind must be one lasting object, and an
  // equal copy of it would count as another kind.
  for (auto& [known, held] : host_.kindSteps_)
    if (known == &kind) {
      held = std::move(steps);
      return;
    }
  host_.kindSteps_.emplace_back(&kind, std::move(steps));
}
void ModuleContext::AddFileOpener(FileContent content, FileOpener opener) {
  // One opener is held for each content. Registering Model twice leaves one entry, with the second
  // opener in it.
  for (auto& [known, held] : host_.openers_)
    if (known == content) {
      held = std::move(opener);
      return;
    }
  host_.openers_.emplace_back(content, std::move(opener));
}
// The pointer leads to the held opener itself, not a copy, so a later AddFileOpener for the same
// content changes what it calls.
const FileOpener* ModuleContext::FindFileOpener(FileContent content) const {
  for (const auto& [known, opener] : host_.openers_)
    if (known == content) return &opener;
  return nullptr;
}
FileContents ModuleContext::OpenedFileContents() const {
  // Starts from the contents that open as canvases and adds one for each opener, so a module that
  // registers an opener for Model needs no second list to make Model count as openable.
  FileContents contents = kDocumentContents;
  for (const auto& entry : host_.openers_) contents.Add(entry.first);
  return contents;
}
void ModuleContext::ShowOpenFailure(const std::string& caption, const std::string& text) const {
  app_.files->ShowOpenFailure(caption, text);
}
// The menus' own commands' (appcmd/shell/).
void ModuleContext::ActivateView(View* view, int32_t focusFrames) const {
  // The view must not be null, as it is written to below.
  Workspace& workspace = app_.workspace;
  workspace.MakeActive(view);
  view->focus = true;
  // With 0 frames an earlier focus request in the workspace is left standing, and the view's own
  // flag alone asks for the focus.
  if (focusFrames > 0) {
    workspace.focusView = view;
    workspace.focusFrames = focusFrames;
  }
}
void ModuleContext::CloseViewNextFrame(View* view) const { app_.workspace.pendingCloses.push_back(view); }

// Compares addresses, as SetKindFileSteps does when it stores them. Null means the kind has no
// steps of its own.
const ContentKindFileSteps* ModuleHost::KindFileSteps(const ContentKind& kind) const {
  for (const auto& [known, steps] : kindSteps_)
    if (known == &kind) return &steps;
  return nullptr;
}

const std::vector<const char*>& ModuleHost::CommandPlaces() {
  // Start goes through this list from first to last, so moving a name changes the order of the
  // registry. The text must match the place given to AddCommands exactly; a group whose place
  // isn't found here still runs, but after all the named ones.
  static const std::vector<const char*> places = {
      "document",    "file_edit",   "layers",         "properties",     "history",    "select",
      "frames",      "macros",      "references",     "paint",          "brush_copper", "edit_brush", "palettes",
      "menu",        "shell_menu",  "map_cells",      "map_files",      "map_layers", "map_godot",
      "map_making",  "terrain",     "objects",        "tile_set_making", "blocks",    "block_files",
      "map_shape",   "new_map",     "scripts",        "games",          "models",     "voxels",
      "sheets",      "map_objects", "tile_animation", "random_tiles",   "tile_collision", "automap",
      "stamps",      "picture_size", "picture_kind", "printing",      "invoke_steps"};
  return places;
}

// Makes the host on first use, so it can be called before Start.
ModuleHost& ModuleHost::Of(App& app) {
  if (!app.modules_) {
    // The host must be stored before its context is made: the context's constructor calls Of
    // again, and finding modules_ still empty it would start over without end.
    app.modules_ = std::make_unique<ModuleHost>();
    app.modules_->context_ = std::make_unique<ModuleContext>(app);
  }
  return *app.modules_;
}

namespace {

// The document's marks of a change: the canvas's edit count, the layers' and
// the palette's version stamps and the size.
struct ChangeMarks {
  uint64_t edits, layers, palette;
  int32_t width, height;
  // Compares every field, so a move in one mark is enough: with edits going from 12 to 13 and the
  // rest equal, the canvas counts as changed.
  bool operator==(const ChangeMarks&) const = default;
};
// Needs a session with a document; KeepDocument sends one without to KeepHead before it gets here.
ChangeMarks MarksOf(const Session& session) {
  const Document& d = *session.document;
  return {session.editCounter, d.layersVersion, d.paletteVersion, d.width, d.height};
}

// The head of a canvas without a picture (a map's), kept the same way: one
// step of the head before and after when it changed (the changed mark
// alone is no change: the history keeps it).
KeptForUndo KeepHead(Session* session) {
  auto before = std::make_shared<const CanvasHead>(session->Head());
  // The address is kept to notice that the session has come to hold another head, in which case
  // the copy no longer belongs to it and no step is made.
  const CanvasHead* head = &session->Head();
  return {session, [session, head, before](const std::string& label, const std::string& mergeKey) {
            if (&session->Head() != head) return false;
            CanvasHead now = *head;
            // Sets the mark equal on both sides before comparing, on a copy, so the live head
            // isn't touched.
            now.changed = before->changed;
            if (now == *before) return false;
            // Builds both directions of the step from one function: given the old head it makes
            // the undo, given the new one the redo.
            auto put = [session](std::shared_ptr<const CanvasHead> kept) {
              return [session, kept]() {
                // The mark is read before the head is overwritten and written back after, so
                // undoing doesn't bring back an old "unchanged" state.
                const bool changed = session->Head().changed;
                session->Head() = *kept;
                session->Head().changed = changed;
                ++session->Head().paletteVersion;
                // Undo and redo count as edits too, so the counter goes up in both directions.
                ++session->editCounter;
              };
            };
            session->undo.Push(label, put(before), put(std::make_shared<const CanvasHead>(*head)), mergeKey);
            return true;
          }};
}

// The whole Document of the canvas (cmd::UndoScope::Document): a copy kept
// before, and one step of the copy and the document as it became, pushed
// when the canvas changed (its edit count, version stamps or size moved)
// and still holds that document; after a failure the copy is put back when
// the canvas changed. A canvas without a picture keeps its head.
KeptForUndo KeepDocument(App& app, Session* target) {
  Session* session = target ? target : app.ActiveSession();
  if (!session) return {};
  if (!session->document) return KeepHead(session);
  // Copies the whole document before each change, even one that turns out to alter nothing, so
  // this is the costly scope for large pictures.
  auto before = std::make_shared<const Document>(*session->document);
  const ChangeMarks marks = MarksOf(*session);
  Document* document = session->document.get();
  auto changed = [session, document, marks] {
    // The pointer test comes first and stops the rest: if the session has lost its document,
    // MarksOf would otherwise read through null.
    return session->document.get() == document && !(MarksOf(*session) == marks);
  };
  // The merge key is ignored here, so whole-document steps aren't joined to the one before, unlike
  // those of the other keepers below.
  KeptForUndo kept{session, [session, document, before, changed](const std::string& label, const std::string&) {
                     if (!changed()) return false;
                     PushWholeDocumentStep(*session, label, before, std::make_shared<const Document>(*document));
                     return true;
                   }};
  kept.putBack = [document, before, changed] {
    // The same test as for the step: an untouched document, or one the session no longer holds, is
    // left alone.
    if (changed()) PutWholeDocument(*document, *before);
  };
  return kept;
}

// The selection of the canvas (cmd::UndoScope::Selection): kept before, and
// one step of the selection before and after when it changed.
KeptForUndo KeepSelection(App& app, Session* target) {
  Session* session = target ? target : app.ActiveSession();
  if (!session) return {};
  auto before = std::make_shared<const Selection>(session->selection);
  return {session, [session, before](const std::string& label, const std::string& mergeKey) {
            // Compares by value, so a selection that was changed and set back to what it was gives
            // no step.
            if (session->selection == *before) return false;
            auto after = std::make_shared<const Selection>(session->selection);
            // The step holds a bare session pointer. It lies in that session's own history, which
            // is a member of the session.
            session->undo.Push(
                label, [session, before]() { session->selection = *before; },
                [session, after]() { session->selection = *after; }, mergeKey);
            return true;
          }};
}

// The picture's copper list (cmd::UndoScope::Copper): kept before, and one
// step of the list before and after when it changed.
KeptForUndo KeepCopper(App& app, Session* target) {
  Session* session = target ? target : app.ActiveSession();
  if (!session) return {};
  CanvasHead* document = &session->Head();
  auto before = std::make_shared<const CopperList>(document->copper);
  return {session, [session, document, before](const std::string& label, const std::string& mergeKey) {
            // The head's address is checked before its copper is read, as the pointer may no
            // longer lead to a live head once the session holds another.
            if (&session->Head() != document || document->copper == *before) return false;
            auto put = [document](std::shared_ptr<const CopperList> list) {
              return [document, list]() {
                document->copper = *list;
                // Set in both directions, so undoing back to the first list still leaves the
                // canvas marked as changed.
                document->changed = true;
              };
            };
            session->undo.Push(label, put(before), put(std::make_shared<const CopperList>(document->copper)),
                               mergeKey);
            return true;
          }};
}

}  // namespace

void ModuleContext::AddUndoScope(cmd::UndoScope scope, UndoKeeper keep) const {
  host_.undoScopes_.Add(scope, std::move(keep));
}

bool ModuleContext::UndoAround(cmd::UndoScope scope, Session* target, const std::string& label,
                               const std::string& mergeKey, const std::function<void()>& change) const {
  return host_.undoScopes_.Around(app_.workspace.sessions, scope, target, label, mergeKey, change);
}

bool ModuleContext::UndoAroundIf(cmd::UndoScope scope, Session* target, const std::string& label,
                                 const std::string& mergeKey, const std::function<bool()>& change) const {
  return host_.undoScopes_.AroundIf(app_.workspace.sessions, scope, target, label, mergeKey, change);
}

// The order matters: undo scopes and the registry's hook first, then the App's own commands, then
// the modules, then their queued groups. A second call does nothing.
void ModuleHost::Start(App& app, bool withCommands) {
  ModuleHost& host = Of(app);
  if (host.started_) return;
  host.undoScopes_.Add(cmd::UndoScope::Document, [&app](Session* target) { return KeepDocument(app, target); });
  host.undoScopes_.Add(cmd::UndoScope::Selection, [&app](Session* target) { return KeepSelection(app, target); });
  // The picture's parts whose keepers take the canvas alone (what is in
  // front when there is no target).
  using CanvasKeeper = KeptForUndo (*)(Session*);
  const std::pair<cmd::UndoScope, CanvasKeeper> canvasScopes[] = {
      {cmd::UndoScope::FrameTiming, KeepFrameTiming},
      {cmd::UndoScope::LayerSettings, KeepLayerSettings},
      {cmd::UndoScope::LayerFrameOrder, KeepLayerFrameOrder},
      {cmd::UndoScope::LayersAdded, KeepLayersAdded},
      {cmd::UndoScope::FramesAdded, KeepFramesAdded},
      {cmd::UndoScope::ActiveLayerTakenOut, KeepActiveLayerTakenOut},
      {cmd::UndoScope::CurrentFrameTakenOut, KeepCurrentFrameTakenOut},
      {cmd::UndoScope::DocProperties, KeepDocProperties},
      {cmd::UndoScope::Adjustments, KeepAdjustments},
      {cmd::UndoScope::LayerObjects, KeepLayerObjects},
  };
  // Each keeper is copied into its own function, since the table is a local that is gone when
  // Start returns. The active session is looked up when a change is made, not now.
  for (const auto& [scope, keep] : canvasScopes)
    host.undoScopes_.Add(scope, [&app, keep = keep](Session* target) {
      return keep(target ? target : app.ActiveSession());
    });
  host.undoScopes_.Add(cmd::UndoScope::Copper, [&app](Session* target) { return KeepCopper(app, target); });
  host.undoScopes_.Add(cmd::UndoScope::MapObjects, [&app](Session* target) {
    return app.mapObjects->KeepMapObjects(target ? target : app.ActiveSession());
  });
  // Hands the registry the way to open steps for what a command says it changes, in place before
  // the first command is registered.
  app.commands.registry.undo_steps = [&app, &host](const cmd::Command& command, const std::string& label,
                                                   const std::string& mergeKey) {
    return host.undoScopes_.Begin(app.workspace.sessions, command.changes, label, mergeKey);
  };
  app.RegisterCommands();
  // started_ is still false here, so the modules' AddCommands calls queue in pending_, while their
  // menu entries, openers and frame parts take effect at once.
  for (Module* module : AppModules(app)) module->Register(host.Context());
  std::vector<CommandGroup> groups;
  // Taking the groups out before they run means that pending_ isn't walked while a group could be
  // calling the host.
  groups.swap(host.pending_);
  // Set before the groups run, so a group that itself calls AddCommands has its addition run at
  // once instead of queued where nothing would pick it up.
  host.started_ = true;
  // Without commands the groups are dropped with the local list, and as started_ is now true a
  // later Start won't bring them back.
  if (!withCommands) return;
  std::vector<bool> done(groups.size(), false);
  // Groups run by place, and within a place in the order they were registered. If "voxels" was
  // queued at index 0 and "models" at index 1, index 1 runs first, because "models" comes earlier
  // in the list of places.
  for (const char* place : CommandPlaces())
    for (size_t i = 0; i < groups.size(); ++i)
      if (!done[i] && groups[i].place == place) {
        groups[i].add();
        done[i] = true;
      }
  // What no named place took runs last, in the order it was registered.
  for (size_t i = 0; i < groups.size(); ++i)
    if (!done[i]) groups[i].add();
}

void ModuleHost::Add(App& /*app*/, std::unique_ptr<Module> module) {
  // The host takes ownership before the module registers, because what it registers may capture
  // the module itself, as ModelModule's functions do.
  Module& added = *added_.emplace_back(std::move(module));
  added.Register(Context());
}

void ModuleHost::AddCommands(const std::string& place, std::function<void()> add) {
  // Before the start the group waits for its turn by place; afterwards it runs now, so its
  // commands come after those there and the place has no effect.
  if (started_)
    add();
  else
    pending_.push_back({place, std::move(add)});
}

void ModuleHost::AppendMenuPlace(const std::string& place, std::vector<MenuEntry>& entries,
                                 const std::function<MenuEntry(const MenuItemRecord&)>& item) const {
  // Builders and plain items share one list, so they appear in the order they were added. A
  // builder gets the whole entries list, with what earlier additions put there, and should append
  // to it; it runs while menus_ is being walked, so it shouldn't register menu additions itself.
  for (const MenuAddition& addition : menus_) {
    if (addition.place != place) continue;
    if (addition.build)
      addition.build(entries);
    else
      entries.push_back(item(addition.item));
  }
}

// Parts of the same slot run in the order they were registered, and each gets the same time step.
void ModuleHost::RunFrameParts(FrameSlot slot, double seconds) const {
  for (const auto& [at, part] : frameParts_)
    if (at == slot) part(seconds);
}

}  // namespace qrl
