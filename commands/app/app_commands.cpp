// The application's command set: the frame every group shares (the shared
// ready checks, the document access, the order of registration) and the
// groups, each in its own file of this folder.
#include "app/app.h"
#include "app/content_kind.h"
#include "commands/app/app_command_frame.h"
#include "commands/document_commands.h"

namespace qrl {

namespace appcmd {

// Every argument is taken by value and moved on, so a group can hand over temporaries and lambdas
// directly.
void Register(cmd::Registry& registry, std::string name, std::string title, std::string help,
              std::vector<cmd::Param> params, cmd::Handler handler, cmd::ReadyCheck ready, Flags flags) {
  registry.Add(cmd::MakeCommand(std::move(name), std::move(title), std::move(help), std::move(params),
                                std::move(handler), std::move(ready), flags));
}

// The returned check asks `shared` first and lets its reason win, so a user with no picture open
// hears that before `missing`. Once `shared` is satisfied, `missing` itself is the refusal, so a
// non-empty text keeps the command from ever being ready. `shared` may be empty, hence the test
// before calling it.
cmd::ReadyCheck NotBuiltYet(cmd::ReadyCheck shared, std::string missing) {
  return [shared = std::move(shared), missing = std::move(missing)]() -> std::string {
    std::string reason = shared ? shared() : std::string();
    return reason.empty() ? missing : reason;
  };
}

// Empty text means ready, the convention all the checks below follow.
std::string DrawingRefusal(const App& app) {
  return app.tools.strokeActive ? std::string("finish what's being drawn first.") : std::string();
}

}  // namespace appcmd

namespace {
constexpr const char* kNoPicture = "there's no picture open.";
}  // namespace

// A session without a document counts as no picture here, and that reason comes before the one
// about a held stroke.
std::string App::PictureReadyCheck() const {
  const Session* session = ActiveSession();
  if (!session || !session->document) return kNoPicture;
  return appcmd::DrawingRefusal(*this);
}

// The early return does more than pass the reason on: past it the active session is known to
// exist, which the unguarded Kind() call relies on.
std::string App::PixelPictureReadyCheck() const {
  std::string reason = PictureReadyCheck();
  if (!reason.empty()) return reason;
  if (ActiveSession()->Kind().Has(ContentPart::Map))
    return "this is a tile map: paint it with tiles (Tiles > Map to picture makes a picture of it).";
  return {};
}

// Weaker than PictureReadyCheck: a session with no document passes, so a command behind this check
// can't assume there is one.
std::string App::CanvasReadyCheck() const {
  if (!ActiveSession()) return "there's no picture or map open.";
  return appcmd::DrawingRefusal(*this);
}

std::string App::PictureInFrontReadyCheck() const {
  if (std::string why = NeedsInFront(*this, ContentPart::Pixels); !why.empty()) return why;
  return appcmd::DrawingRefusal(*this);
}

std::string App::MapInFrontReadyCheck() const {
  if (std::string why = NeedsInFront(*this, ContentPart::Map); !why.empty()) return why;
  return appcmd::DrawingRefusal(*this);
}

// Asks for an active view rather than an active session, unlike its neighbours.
std::string App::StrokeReadyCheck() const {
  if (!activeView) return kNoPicture;
  return appcmd::DrawingRefusal(*this);
}

// Leaves out DrawingRefusal, so an open stroke doesn't hold these commands back.
std::string App::ReferenceReadyCheck() const { return ActiveSession() ? std::string() : kNoPicture; }

std::string App::WrapReadyCheck() const {
  if (!FrontWith(*this, ContentPart::Pixels)) return "there's no picture in front (map layers have their own wrap).";
  return appcmd::DrawingRefusal(*this);
}

std::string App::MapReadyCheck() const {
  const Session* session = ActiveSession();
  if (!session) return kNoPicture;
  if (!session->Kind().Has(ContentPart::Map)) return "this isn't a tile map.";
  return appcmd::DrawingRefusal(*this);
}

// The lambdas keep `this` and look the active session up at each call, so they follow the user
// between canvases. The App must stay at the same address for as long as they can be called.
void App::RegisterCommands() {
  cmd::DocAccess access;
  access.document = [this]() -> Document* {
    Session* session = ActiveSession();
    // A stroke under way owns the canvas until it ends; a kind whose steps
    // name their own target (a tile map) takes its own commands.
    if (!session || tools.strokeActive) return nullptr;
    const ContentKind& kind = session->Kind();
    return kind.commandDocument ? kind.commandDocument(*session) : nullptr;
  };
  // Undo and selection stay reachable during a stroke; only the document is withheld.
  access.undo = [this]() -> UndoStack* {
    Session* session = ActiveSession();
    return session ? &session->undo : nullptr;
  };
  access.selection = [this]() -> const Selection* {
    Session* session = ActiveSession();
    return session ? &session->selection : nullptr;
  };
  access.changed = [this] {
    Session* session = ActiveSession();
    if (session && session->document) {
      session->document->changed = true;
      ++session->editCounter;
    }
  };
  // frame.duration is handed in here because AddFrameCommands doesn't register it.
  cmd::AddDocumentCommands(registry, access, appcmd::FrameDurationCommand(*this));

  appcmd::AddFileEditCommands(*this);
  appcmd::AddLayerCommands(*this);
  appcmd::AddPropertyCommands(*this);
  appcmd::AddHistoryCommands(*this);
  appcmd::AddSelectCommands(*this);
  appcmd::AddFrameCommands(*this);
  appcmd::AddMacroCommands(*this);
  appcmd::AddReferenceCommands(*this);
  appcmd::AddPaintCommands(*this);
  appcmd::AddBrushCopperCommands(*this);
  appcmd::AddEditBrushCommands(*this);
  appcmd::AddMenuCommands(*this);
  appcmd::AddShellMenuCommands(*this);
  appcmd::AddMapCellCommands(*this);
  appcmd::AddMapFileCommands(*this);
  appcmd::AddMapLayerCommands(*this);
  appcmd::AddMapGodotCommands(*this);
  appcmd::AddMapMakingCommands(*this);
  appcmd::AddTerrainCommands(*this);
  appcmd::AddObjectCommands(*this);
  appcmd::AddTileSetMakingCommands(*this);
  appcmd::AddBlockCommands(*this);
  appcmd::AddBlockFileCommands(*this);
  appcmd::AddMapShapeCommand(*this);
  appcmd::AddNewMapCommand(*this);
}

}  // namespace qrl
