#pragma once
// The calls that add to the program: commands, menu items (a label and the
// command line it runs), panels, filters and file kinds. A module of the App makes them
// on its ModuleContext (app/module.h), which is a Registration; a plugin
// makes the same calls on the same object, handed to its manager
// (plugins/plugin_manager.h), so whatever a plugin adds arrives where a
// module's does and goes the same way. What a caller added under an owner
// name it takes away again with RemoveOwned.
#include <functional>
#include <string>
#include <vector>

#include "commands/registry.h"

namespace qrl {

struct FileFormat;

// A menu item: its label and the command line it runs, at a place in the
// menu table (a menu's name puts it at that menu's end).
struct MenuItemRecord {
  std::string place;
  std::string label;
  std::string line;
  std::string shortcut{};
  std::string tooltip{};
  std::string owner{};      // who added it ("" for a built-in module); RemoveOwned takes it away
  std::string ownerName{};  // the owner's name as shown, for items gathered under it
};

// A panel: a window shown or hidden by a command line (its `line` turns it
// the other way), listed where panels are listed: a plugin's in the Plugins
// menu's "Panels", a built-in's (owner "") in the menu `place` names.
struct PanelRecord {
  std::string owner;
  std::string title;
  std::string id;    // unique among the panels
  std::string line;  // shows or hides it
  std::function<bool()> shown;  // empty: a panel `line` brings to the front, never ticked
  std::string place{};
  std::string tooltip{};
  std::string hideLine{};  // the line while it shows, when `line` only shows it
};

// A filter: an entry that runs its command line on the picture in front
// (opening the filter's dialog), listed where filters are listed. A
// built-in's (owner "") stands in the Image menu's submenu `place`; a
// plugin's in the Plugins menu's "Filters" and the Image menu's "Plugin
// filters".
struct FilterRecord {
  std::string owner;
  std::string label;
  std::string tooltip;
  std::string id;  // unique among the filters
  std::string line;
  std::string place{};
  bool needsPalette = false;         // only for a picture with a palette
  std::function<bool()> open{};      // ticked while its dialog is open; empty: never
};

// The panels and filters a registration keeps, in the order they came.
struct PanelsAndFilters {
  std::vector<PanelRecord> panels;
  std::vector<FilterRecord> filters;
  // Those added under `owner` taken away (none for an empty owner).
  void RemoveOwned(const std::string& owner);
};

class Registration {
 public:
  virtual ~Registration() = default;
  // A command added at once, after those there (or in place of one of the
  // same name); a command taken out (false when there is none); one found.
  virtual void AddCommand(cmd::Command command) = 0;
  virtual bool RemoveCommand(const std::string& name) = 0;
  virtual const cmd::Command* FindCommand(const std::string& name) const = 0;
  virtual void AddMenuItem(MenuItemRecord item) = 0;
  virtual void AddPanel(PanelRecord panel) = 0;
  virtual void AddFilter(FilterRecord filter) = 0;
  // A file kind added after those there in the process's one registry
  // (formats/registry.h, which every registration of a run shares): empty,
  // or the sentence why it was refused (RegisterFileFormat). A kind there
  // already, of its name and content, is that one and adds nothing.
  virtual std::string AddFileKind(FileFormat kind) = 0;
  // A module's kinds (formats/file_kinds.h) in their order; a refusal is
  // kept for BuiltInKindRefusals.
  void AddFileKinds(std::vector<FileFormat> kinds);
  // The menu items, panels and filters added under `owner` taken away.
  virtual void RemoveOwned(const std::string& owner) = 0;
  // What is there, in the order it came: the menu items at `place`, the
  // panels, the filters.
  virtual std::vector<MenuItemRecord> MenuItemsAt(const std::string& place) const = 0;
  virtual const std::vector<PanelRecord>& Panels() const = 0;
  virtual const std::vector<FilterRecord>& Filters() const = 0;
};

// The registration of a program without the App (the core's tests, a tool
// of its own): commands into `registry`, the other records kept here.
class RegistryRegistration : public Registration {
 public:
  explicit RegistryRegistration(cmd::Registry& registry) : registry_(registry) {}
  void AddCommand(cmd::Command command) override;
  bool RemoveCommand(const std::string& name) override;
  const cmd::Command* FindCommand(const std::string& name) const override;
  void AddMenuItem(MenuItemRecord item) override;
  void AddPanel(PanelRecord panel) override;
  void AddFilter(FilterRecord filter) override;
  std::string AddFileKind(FileFormat kind) override;
  void RemoveOwned(const std::string& owner) override;
  std::vector<MenuItemRecord> MenuItemsAt(const std::string& place) const override;
  const std::vector<PanelRecord>& Panels() const override { return records_.panels; }
  const std::vector<FilterRecord>& Filters() const override { return records_.filters; }

 private:
  cmd::Registry& registry_;
  std::vector<MenuItemRecord> menuItems_;
  PanelsAndFilters records_;
};

}  // namespace qrl
