#pragma once
// Sprites and sprite sheets: what the sprite windows share and every change
// they make to a document's sprite set (one undo step each), the joined
// hardware sprites' poses and pieces, the cel atlas, 9-patch cels, the
// hardware findings and the scene under the sprite, the sprite files, and the
// sprite sheets (packing, sets with their data files, the sheet.* commands).
// The App holds one (App::sprites); the windows drawing it are in panels/.
// It reaches the program through the modules' context (app/module.h), not
// app/app.h.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/module.h"
#include "app/sprites/sheet_state.h"
#include "app/sprites/sprite_edits.h"
#include "commands/arg_map.h"
#include "sprites/sprite_set.h"

namespace qrl {

class Document;
class ExportModule;
class FileModule;
class MapModule;
class ModuleContext;
class PictureModule;
struct FileFormat;
struct Session;
struct PieceSplitSettings;
struct SpriteRules;

class SpriteModule : public Module {
 public:
  // Its commands, menu entries and frame parts (app/module.h).
  void Register(ModuleContext& context) override;
  // Its file kinds (formats/file_kinds.h), added through the context as the
  // App is made, in the registry's order (AddModuleFileKinds).
  void AddFileKinds();

  // Reaches the canvases, the status line, warnings, dialogs and jobs through
  // the context; opens the timeline (the picture module's), asks the export
  // module's hardware check before writing sprite files, opens a sheet's
  // pictures as files, and reads a map scene's layers.
  SpriteModule(ModuleContext& context, PictureModule& picture, ExportModule& exports, FileModule& files,
               const MapModule& maps)
      : context_(context), picture_(picture), exports_(exports), files_(files), maps_(maps) {}
  SpriteModule(const SpriteModule&) = delete;
  SpriteModule& operator=(const SpriteModule&) = delete;

  // The context, for the folder's helpers that take the module
  // (app/sprites/sprite_window_edits.h, nine_patch_cels.h).
  ModuleContext& Context() const { return context_; }
  // Shows the Sprite timeline window.
  void OpenTimeline();

  SpriteEditState edits;  // what the sprite windows share (app/sprites/sprite_edits.h)
  SheetWork sheets;       // the Pack window, sets and sheet opens (app/sprites/sheet_state.h)

  // Sprite edits (app/sprites/sprite_edits.cpp, which says what each does).
  void EditSprites(const std::string& label, const std::function<void(SpriteSet&)>& edit);
  // The sprites undo scope (cmd::UndoScope::Sprites) of a picture: its
  // sprite set kept, and one step of it (the set then settled) when it
  // changed. EditSprites makes its step through it, or leaves it to a
  // flagged command's.
  KeptForUndo KeepSprites(Session* session);
  // A widget that edits the sprites in place over several frames, tracked
  // after it is drawn: one step `label` from before its first change once it
  // is let go; with `line` (the command that sets what the widget shows now),
  // the set from before goes back and the line makes that step, so a macro
  // records it.
  void TrackSpriteEdit(const std::string& label, const std::string& line = {});
  Sprite* ChosenSprite();

  // Joined hardware sprites (app/sprites/joined_sprites.cpp): each is one undo
  // step on the chosen sprite, or nothing when what it names does not exist.
  // SplitCelsIntoPoses is SpriteModule::SplitCelsIntoPoses. NewPose, DeleteChosenPose,
  // FlipPiece, RemovePiece and AddChosenCelAsPiece edit the chosen pose;
  // ShowChosenPose makes the chosen step of the chosen animation show it.
  void SplitCelsIntoPoses(const std::vector<int32_t>& cels, const PieceSplitSettings& options,
                          const Document& document, uint32_t layerMask);
  void NewPose();
  void DeleteChosenPose();
  void FlipPiece(int32_t piece, bool flipX, bool on);
  void RemovePiece(int32_t piece);
  void AddChosenCelAsPiece();
  void ShowChosenPose();

  // The sheet.* commands (app/sprites/sheet_commands.cpp).
  void RegisterSheetCommands();
  // The pose buttons' commands (sprite.pose_*: app/sprites/pose_commands.cpp).
  void RegisterPoseCommands();

  // Packing (app/sprites/sheet_pack.cpp): CmdPackSheet is SpriteModule::CmdPackSheet.
  // StartPackSheet is the same for the Pack window: a large pack runs in the
  // "Working" window and its sheets open when it ends (a refusal then shows
  // in a warning).
  std::string CmdPackSheet(PackSource source, const std::filesystem::path& folder,
                           const SheetPackSettings& settings);
  std::string StartPackSheet(PackSource source, const std::filesystem::path& folder,
                             const SheetPackSettings& settings);

  // Sheets with their data files (app/sprites/sheet_sets.cpp), the App's
  // methods of the same names.
  std::string OpenSheetSet(const std::filesystem::path& path, bool wholeSet);
  std::string SaveSheetData(Session& canvas, const std::filesystem::path& path, const std::string& key, bool png);
  std::string SaveSheetSet(const std::vector<Session*>& canvases, const std::filesystem::path& path,
                           const std::string& key, bool png);
  std::vector<Session*> SheetSetCanvases(Session& canvas);
  // A sprite packer's project (.tps) opened from File > Open: its sheet or
  // whole set, a refusal in a warning; the canvas in front afterwards.
  Session* OpenSheetProject(const std::filesystem::path& path);

  // 9-patch cels (app/sprites/nine_patch_cels.cpp): SpriteModule::SaveCelAsNinePatch.
  std::string SaveCelAsNinePatch(const Cel& cel, const std::filesystem::path& path);

  // The cel atlas (app/sprites/cel_atlas.cpp): one picture of the chosen
  // sprite's cels, remade only when what it shows changes. PrepareCelAtlas
  // lays it out and fills `rgba` when it must be made again (true); the
  // window side makes the texture from that (sprite_panels::RefreshCelAtlas).
  uint64_t CelAtlasKey();
  bool PrepareCelAtlas(std::vector<uint8_t>& rgba);

  // The "Hardware and scene" section at the foot of the timeline
  // (app/sprites/sprite_checks.cpp). The findings of the set's machine for
  // the chosen sprite are made again only when the canvas, the sprite or the
  // machine changes (null: no machine's rules).
  const SpriteRules* RefreshSpriteIssues();
  void ChooseSpriteMachine(const std::string& machine);
  void ChooseSpriteIssue(size_t index);
  void RequestSpriteExport();
  std::vector<Session*> SceneCandidates() const;
  void ChooseScene(int32_t canvas);
  // The scene under the sprite for the rectangle x0, y0, w x h of scene
  // pixels: PrepareScenePreview says what the texture needs;
  // sprite_panels::RenderScenePreview does it.
  // A canvas of a kind with its own scene (a tile map) is drawn by its kind
  // (KindSpriteSteps::scenePreview).
  ScenePreviewStep PrepareScenePreview(int32_t x0, int32_t y0, int32_t w, int32_t h, std::vector<uint8_t>& rgba);

  // The sprite files (app/sprites/sprite_export_files.cpp). StartSpriteExport
  // checks every sprite against the row's machine and writes at once, or
  // after "Export anyway"; ExportSpriteFiles is SpriteModule::ExportSpriteFiles.
  // AskSpriteExportPath is "Export..." pressed: the Save dialog, then
  // StartSpriteExport with the chosen row; false when the dialog was
  // cancelled.
  bool AskSpriteExportPath();
  void StartSpriteExport(int32_t row, const std::filesystem::path& path);
  void ExportSpriteFiles(int32_t row, const std::filesystem::path& path);

 private:
  // Opens the data file `dataPath` with its pictures (`picture` when given,
  // else the one the data names or, failing that, the data file's name with
  // ".png"); with `wholeSet`, every numbered data file of its multipack set
  // instead. Edge notes are added to `notes` (app/sprites/sheet_sets.cpp).
  std::string OpenSheetData(const std::filesystem::path& dataPath, const std::filesystem::path& picture,
                            bool wholeSet, std::vector<std::string>& notes);

  ModuleContext& context_;
  PictureModule& picture_;
  ExportModule& exports_;
  FileModule& files_;
  const MapModule& maps_;
};

// The command line `name` (a sprite.pose_* command) on the chosen sprite,
// with `more` arguments: what the Sprites window's pose buttons run.
std::string PoseLine(const std::string& name, const SpriteEditState& state, const cmd::ArgMap& more = {});
// Takes the whole number `name` of a sprite command's call into `chosen`
// when given; the refusal ("<owner> has 3 cels.") when it lies past the
// `count` there are (`one`, `many`: what they are called), else empty.
std::string ChooseIndex(const cmd::Args& args, const char* name, size_t count, const char* one, const char* many,
                        const std::string& owner, int32_t& chosen);

}  // namespace qrl
