#pragma once
// The App's side of the modules' registration (app/module.h): the modules
// added after the start, and what every module added in the places it chose.
// The App keeps one, reached only through here: the menu table reads its
// menu additions, the frame runs its frame parts, and modules reach it
// through their ModuleContext.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/content_kind.h"
#include "app/module.h"
#include "app/tools/canvas_tool.h"
#include "app/undo_scopes.h"

namespace qrl {

class ModuleHost {
 public:
  // The command places in the registry's order: the App's own groups and
  // each module's, as the program has always listed its commands.
  static const std::vector<const char*>& CommandPlaces();

  // The App's host, made on first need.
  static ModuleHost& Of(App& app);
  // The context the modules reach the program through, for the App's life.
  ModuleContext& Context() { return *context_; }

  // The start: the App's own commands (App::RegisterCommands), then every
  // module of AppModules in order; the commands go into the registry by
  // place, and only `withCommands` (a bare App has none). Once an App.
  static void Start(App& app, bool withCommands);
  // A module that comes after the start, as a plugin does: kept here for the
  // App's life and registered at once.
  void Add(App& app, std::unique_ptr<Module> module);

  // The menu entries added at `place`, appended in the order they came;
  // each MenuItemRecord made into an entry by `item`.
  void AppendMenuPlace(const std::string& place, std::vector<MenuEntry>& entries,
                       const std::function<MenuEntry(const MenuItemRecord&)>& item) const;
  // Runs the frame parts of `slot` in the order they came.
  void RunFrameParts(FrameSlot slot, double seconds) const;
  // The file steps a kind's module handed over (ModuleContext::SetKindFileSteps); null for none.
  const ContentKindFileSteps* KindFileSteps(const ContentKind& kind) const;

 private:
  friend class ModuleContext;
  struct CommandGroup {
    std::string place;
    std::function<void()> add;
  };
  struct MenuAddition {
    std::string place;
    MenuBuilder build;    // or
    MenuItemRecord item;  // when there is no builder
  };

  void AddCommands(const std::string& place, std::function<void()> add);

  std::unique_ptr<ModuleContext> context_;
  bool started_ = false;
  std::vector<CommandGroup> pending_;  // commands waiting for the start
  std::vector<MenuAddition> menus_;
  PanelsAndFilters records_;  // ModuleContext::AddPanel, AddFilter
  std::vector<std::pair<FrameSlot, FramePartFn>> frameParts_;
  std::vector<std::unique_ptr<Module>> added_;
  ToolTable tools_;  // the canvas tools, ModuleContext::CanvasTools
  std::vector<std::pair<const ContentKind*, ContentKindFileSteps>> kindSteps_;
  std::vector<std::pair<FileContent, FileOpener>> openers_;  // ModuleContext::AddFileOpener
  UndoScopes undoScopes_;  // ModuleContext::AddUndoScope, the registry's undo steps
};

// The App's modules that register, in the order they are asked
// (app/module_list.cpp).
std::vector<Module*> AppModules(App& app);
// Each module's file kinds, added through the context once the modules are
// made, in the order of formats/file_kinds.h, which is the registry's order
// for look-ups (so a look-up finds what it finds without the App, in the
// fuzz targets and the core's tests): the canvases' (the file module), the
// palettes', machine profiles', sheets', maps', models' and the export
// rows'. The first App of a run adds them; the others find them there.
void AddModuleFileKinds(App& app);
// The built-in windows and panels the View and Window menus list, in their
// order, as panel records with no owner at the place "View" or "Window"
// (ModuleContext::AddPanel, the call a plugin's panel comes by).
void AddBuiltInPanels(App& app);

}  // namespace qrl
