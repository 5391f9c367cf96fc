// The window side's entries of the canvas kinds, found by the kind's key.
#include "panels/content_kind_panels.h"

#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "app/content_kind.h"
#include "panels/maps/map_windows.h"

namespace qrl {
namespace {

std::map<std::string, KindPanels, std::less<>>& Entries() {
  static std::map<std::string, KindPanels, std::less<>> entries;
  return entries;
}

// The built-in kinds' entries go in before the first look-up or setting,
// each from its module (the picture needs none).
void SetBuiltInEntries() {
  static const bool set = [] {
    Entries().emplace(MapContent().key, map_windows::MapKindPanels());
    return true;
  }();
  (void)set;
}

}  // namespace

const KindPanels& PanelsOf(const ContentKind& kind) {
  SetBuiltInEntries();
  static const KindPanels picture;
  const auto it = Entries().find(kind.key);
  return it != Entries().end() ? it->second : picture;
}

void SetKindPanels(std::string_view kindKey, KindPanels panels) {
  SetBuiltInEntries();
  Entries().insert_or_assign(std::string(kindKey), std::move(panels));
}

}  // namespace qrl
