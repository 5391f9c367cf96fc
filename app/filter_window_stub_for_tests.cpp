// TEMPORARY stand-ins for the filter window's opening and Apply, so that this
// branch links and its tests run before the filter window joins it. Delete
// this file when app/filter_window.cpp and app/filter_apply.cpp arrive.
#include "app/app.h"

namespace qrl {

void App::OpenFilterWindow(int32_t kind) {
  Session* session = ActiveSession();
  if (!activeView || !session || session->isTileMap) return;
  if (!FilterIsColourOnly(kind) && session->document->IsTrueColour() &&
      (kind == 11 || kind == 12 || kind == 13 || kind == 14 || kind == 17 || kind == 18 || kind == 19 || kind == 20))
    return;
  filters.filterOpen = true;
  filters.filterSession = session;
  filters.filterSettings = FilterSettings::ForKind(kind);
}

void App::ApplyCurrentFilter() {
  if (!filters.filterOpen) return;
  filters.lastFilterSettings = filters.filterSettings;
  filters.hasLastFilter = true;
  filters.filterOpen = false;
  filters.filterSession = nullptr;
}

}  // namespace qrl
