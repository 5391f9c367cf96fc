// TEMPORARY: stand-ins for the sheet-set operations so that this branch links
// before app/sheet_sets.cpp exists. Delete this file when that one arrives.
// SheetSetCanvases does what the real one is to do, so the menu's count of a
// set's sheets can be tested here.
#include <algorithm>

#include "app/app.h"

namespace qrl {

std::string App::OpenSheetSet(const std::filesystem::path&, bool) { return "Opening sheets isn't in this build yet."; }

std::string App::SaveSheetData(Session&, const std::filesystem::path&, const std::string&, bool) {
  return "Saving sheet data isn't in this build yet.";
}

std::vector<Session*> App::SheetSetCanvases(Session& canvas) {
  std::vector<Session*> set;
  if (canvas.setId != 0)
    for (const auto& session : sessions)
      if (session->setId == canvas.setId && !session->isTileMap) set.push_back(session.get());
  std::stable_sort(set.begin(), set.end(), [](const Session* a, const Session* b) { return a->setIndex < b->setIndex; });
  if (set.size() < 2) return {&canvas};
  return set;
}

}  // namespace qrl
