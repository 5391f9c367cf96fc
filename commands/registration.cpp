// The registration of a program without the App, and the panels and filters
// a registration keeps. See commands/registration.h.
#include "commands/registration.h"

#include <string>
#include <utility>
#include <vector>

#include "formats/file_kinds.h"
#include "formats/registry.h"

namespace qrl {

// Each kind goes through the virtual AddFileKind, so a derived registration decides how it is
// added, and the refusal sentence it returns goes back to AddBuiltInKinds.
void Registration::AddFileKinds(std::vector<FileFormat> kinds) {
  AddBuiltInKinds(std::move(kinds), [this](FileFormat kind) { return AddFileKind(std::move(kind)); });
}

void RegistryRegistration::AddCommand(cmd::Command command) { registry_.Add(std::move(command)); }
bool RegistryRegistration::RemoveCommand(const std::string& name) { return registry_.Remove(name); }
// The pointer leads into the registry's own list, so look the command up again after one is added
// or removed.
const cmd::Command* RegistryRegistration::FindCommand(const std::string& name) const { return registry_.Find(name); }
void RegistryRegistration::AddMenuItem(MenuItemRecord item) { menuItems_.push_back(std::move(item)); }
void PanelsAndFilters::RemoveOwned(const std::string& owner) {
  // Built-in records carry an empty owner; without this return an empty name would match and
  // remove them all.
  if (owner.empty()) return;
  std::erase_if(panels, [&](const PanelRecord& p) { return p.owner == owner; });
  std::erase_if(filters, [&](const FilterRecord& f) { return f.owner == owner; });
}

void RegistryRegistration::AddPanel(PanelRecord panel) { records_.panels.push_back(std::move(panel)); }
void RegistryRegistration::AddFilter(FilterRecord filter) { records_.filters.push_back(std::move(filter)); }
std::string RegistryRegistration::AddFileKind(FileFormat kind) { return RegisterFileFormat(std::move(kind)); }
// Takes menu items out here and leaves panels and filters to records_. Commands and file kinds
// aren't touched, so they outlast this call.
void RegistryRegistration::RemoveOwned(const std::string& owner) {
  if (owner.empty()) return;
  std::erase_if(menuItems_, [&](const MenuItemRecord& m) { return m.owner == owner; });
  records_.RemoveOwned(owner);
}
// Returns copies, so later additions or removals don't disturb the caller's list.
std::vector<MenuItemRecord> RegistryRegistration::MenuItemsAt(const std::string& place) const {
  std::vector<MenuItemRecord> items;
  for (const MenuItemRecord& m : menuItems_)
    if (m.place == place) items.push_back(m);
  return items;
}

}  // namespace qrl
