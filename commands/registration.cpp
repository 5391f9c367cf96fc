// The registration of a program without the App. See commands/registration.h.
#include "commands/registration.h"

#include <string>
#include <utility>
#include <vector>

namespace qrl {

void RegistryRegistration::AddCommand(cmd::Command command) { registry_.Add(std::move(command)); }
bool RegistryRegistration::RemoveCommand(const std::string& name) { return registry_.Remove(name); }
const cmd::Command* RegistryRegistration::FindCommand(const std::string& name) const { return registry_.Find(name); }
void RegistryRegistration::AddMenuItem(MenuItemRecord item) { menuItems_.push_back(std::move(item)); }
void RegistryRegistration::AddPanel(PanelRecord panel) { panels_.push_back(std::move(panel)); }
void RegistryRegistration::AddFilter(FilterRecord filter) { filters_.push_back(std::move(filter)); }
void RegistryRegistration::RemoveOwned(const std::string& owner) {
  if (owner.empty()) return;
  std::erase_if(menuItems_, [&](const MenuItemRecord& m) { return m.owner == owner; });
  std::erase_if(panels_, [&](const PanelRecord& p) { return p.owner == owner; });
  std::erase_if(filters_, [&](const FilterRecord& f) { return f.owner == owner; });
}
std::vector<MenuItemRecord> RegistryRegistration::MenuItemsAt(const std::string& place) const {
  std::vector<MenuItemRecord> items;
  for (const MenuItemRecord& m : menuItems_)
    if (m.place == place) items.push_back(m);
  return items;
}

}  // namespace qrl
