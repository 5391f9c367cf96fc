#pragma once
// What a canvas holds. Every session's content is of one kind: a picture, a
// tile map (and, in time, others such as models and voxels). A kind is one
// record its module registers at start, the way file kinds and commands are
// added: the parts it has (which panels' sections show and which commands
// take it), the refusal a command gives when it is not in front, the
// Document its shared commands and their undo steps act on, the tool
// objects its canvas runs, and how the project file saves and restores it.
// Code does not test which kind a canvas is: what a kind does differently is
// one of its record's functions, which general code calls (a null one: the
// picture's way), and a command that needs a part asks whether the canvas has
// it through the shared checks (`FrontWith(context, ContentPart::Pixels)`,
// `WithPart`, `NeedsInFront`), so that a new kind is one more record.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qrl {

class App;
class Document;
class ModuleContext;
struct CanvasTool;
struct KindEditSteps;
struct KindCommandSteps;
struct KindSpriteSteps;
class ToolTable;
struct SavedSessionState;
struct Session;
enum class Tool : int32_t;
struct KindCanvasLinks;
struct KindExportSteps;
struct KindGameSteps;
struct KindMachineSteps;

// The parts a kind's content has. A panel shows a section when the canvas in
// front has its part; a command that needs a part refuses a canvas without it.
enum class ContentPart : uint32_t {
  // Layers of pixels painted colour by colour: the picture sections (layers,
  // frames, the painting tools, filters and the machines' checks).
  Pixels = 1u << 0,
  // Tile, object and image layers painted with tiles (`Session::map`): the
  // map sections (map layers, objects, tile sets, terrains, automapping).
  Map = 1u << 1,
};

struct ContentKind {
  // "picture", "map": the kind's name in look-ups and saved lists.
  std::string key;
  uint32_t parts = 0;
  bool Has(ContentPart part) const { return (parts & uint32_t(part)) != 0; }

  // ---- Ready checks ----------------------------------------------------------
  // The refusal of a command that needs this kind in front when it is not:
  // "there's no picture in front."
  std::string notInFront;
  // What a selection on the canvas counts: "pixel" and "pixels".
  std::string unit, units;

  // ---- Undo target -----------------------------------------------------------
  // The Document the shared document commands act on and their undo steps
  // restore; null when the kind's own steps name their target (a map's cell
  // and layer steps act on its MapData).
  Document* (*commandDocument)(Session& session) = nullptr;

  // ---- Tools -----------------------------------------------------------------
  // The tool object in the program's table (ModuleContext::CanvasTools) a
  // press on the kind's canvas runs for a tool number; null when its canvas
  // hands presses to strokes of its own (a map's).
  const CanvasTool* (*toolFor)(const ToolTable& tools, Tool tool) = nullptr;

  // ---- Saving and loading ----------------------------------------------------
  // True when a saved canvas is of this kind. The picture, registered first,
  // takes every state no other kind claims. The steps of its project file
  // that need the program are its module's (ContentKindFileSteps).
  bool (*claims)(const SavedSessionState& state) = nullptr;

  // ---- Editing: layers, selection, strokes, input ----
  // The kind's own part of the editing commands: its tools, the picture edits
  // it refuses, its selection, clipboard, brush and spare-page steps
  // (app/kind_edit_steps.h); null: the picture's.
  const KindEditSteps* edit = nullptr;

  // ---- Games, machines, exports and files ----
  // What the kind does in a game script's images, the machine steps, the
  // Export and Print windows and the file module's links between canvases
  // (app/content_kind_outputs.h); null: what a picture does.
  const KindGameSteps* games = nullptr;
  const KindMachineSteps* machines = nullptr;
  const KindExportSteps* exports = nullptr;
  const KindCanvasLinks* links = nullptr;
  // ---- Commands, sprites, scripts, plugins and models ----
  // The kind's own steps of the shared commands and of the sprite windows
  // (app/kind_command_steps.h); null: the picture's.
  const KindCommandSteps* commands = nullptr;
  const KindSpriteSteps* sprites = nullptr;
};

// The file module's capture of a canvas's state, handed to a kind's steps
// that save other canvases with their own (a map's tile sets), so that a save
// goes one way down and never calls back up.
using CaptureCanvasState = std::function<SavedSessionState(Session* canvas)>;
// The file module's File > Open of a file, handed the same way to a kind's
// restore for the canvases it opens with its own (a map's tile sets): the
// canvas opened, null when it couldn't be.
using OpenCanvasFile = std::function<Session*(const std::string& path)>;

// A kind's own steps of a project file, which reach its module: the module
// hands them over as it is made (ModuleContext::SetKindFileSteps). A kind
// without them (the picture) is saved as its document with the state the
// program captures, and has nothing more to capture or restore.
struct ContentKindFileSteps {
  // Adds what the project file keeps of the content beyond the picture to a
  // state the program captured (`captureOther` captures a canvas it keeps
  // inside); empty: nothing more.
  std::function<void(const Session& session, SavedSessionState& state, const CaptureCanvasState& captureOther)>
      capture;
  // Makes a session just read from a project file this kind's canvas again
  // from the state it was saved with (`openOther` opens a file it names);
  // empty: the canvas stays a picture.
  std::function<void(Session& session, const SavedSessionState& state, const std::filesystem::path& projectPath,
                     bool ownFile, const OpenCanvasFile& openOther)>
      restore;
  // Before a save to `path` (never an autosave's) captures the state: what
  // the kind writes beside its project file first, so that the state names it
  // (a map's unsaved tile sets), each captured with `captureOther`, with what
  // the status line says after the save added to `note`; empty: nothing.
  std::function<void(Session& session, const std::filesystem::path& path, const CaptureCanvasState& captureOther,
                     std::string& note)>
      beforeSave;
  // Writes the session, with the state the file module captured, to `path`
  // as a project file (`autosave`: an autosave's copy); false with a sentence
  // in `error`; empty: saved as a picture is.
  std::function<bool(Session& session, const SavedSessionState& state, const std::filesystem::path& path,
                     bool autosave, std::string& error)>
      save;
  // For a kind that holds no picture: the picture its project file keeps
  // (a map's blank one of one tile, in its machine, mode and colours), made
  // from the canvas's head when the file is written; an autosave's copy
  // writes it with the captured state on a thread of its own.
  std::function<std::unique_ptr<Document>(const Session& session)> picture;
  // After a project file of this kind was opened from `path` and its state
  // restored: what the module keeps of it (a map's file is known to the
  // map module); empty: nothing.
  std::function<void(Session& session, const std::filesystem::path& path)> opened;
};

// The built-in kinds, each defined by its module: pictures
// (app/picture_content.cpp) and tile maps (app/maps/map_content.cpp).
const ContentKind& PictureContent();
const ContentKind& MapContent();

// Adds a kind, or replaces the one with its key. The built-in kinds are
// registered before the first look-up; a plugin's kind is added the same way.
void RegisterContentKind(const ContentKind& kind);
// The kinds registered, the picture first.
const std::vector<const ContentKind*>& ContentKinds();
// The kind with this key; null for none.
const ContentKind* FindContentKind(std::string_view key);
// The kind a saved canvas is of: the first registered after the picture that
// claims it, else the picture.
const ContentKind& ContentKindOfSaved(const SavedSessionState& state);

// Writes a canvas's project file: `document` with the canvas's `state`;
// false with a sentence in `error`. Every kind's save ends here.
bool WriteCanvasProject(const Document& document, const SavedSessionState& state, const std::filesystem::path& path,
                        std::string& error);

// ---- The shared ready checks ------------------------------------------------
// The canvas in front when its kind has `part`, else null (asked of the App
// or of a module's context).
Session* FrontWith(const App& app, ContentPart part);
Session* FrontWith(const ModuleContext& context, ContentPart part);
// `session` when its kind has `part`, else null (null stays null).
Session* WithPart(Session* session, ContentPart part);
const Session* WithPart(const Session* session, ContentPart part);
// "" when the canvas in front has `part`, else the refusal of the first kind
// that has it ("there's no map in front.").
std::string NeedsInFront(const App& app, ContentPart part);
// The Document the shared document commands act on for a canvas (its kind's
// commandDocument): the picture whose own pixels a step changes or reads;
// null for a kind whose steps name their own target (a tile map).
Document* CommandDocumentOf(Session& session);
const Document* CommandDocumentOf(const Session& session);
// The picture a writer or check that takes a Document reads of a canvas:
// its own, or for a canvas without one (a map) a picture of its head
// without pixels, made into `standIn` (kept by the caller for as long as it
// reads it) unless it already holds one.
Document& WrittenPicture(Session& session, std::shared_ptr<Document>& standIn);

}  // namespace qrl
