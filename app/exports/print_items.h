#pragma once
// The pictures the Print window prints, by its "What" choice.
#include <string>
#include <vector>

#include "export/print_layout.h"

namespace qrl {

class MapModule;
class ModuleContext;
struct ContentKind;
struct View;

// The "What" choice a canvas of `kind` prints: `what` when the kind prints
// it, else the nearest it does (a picture prints neither the map nor its
// overview; a map none of the picture's own choices).
PrintWhat PrintChoiceFor(const ContentKind& kind, PrintWhat what);

// The print items of the canvas `view` shows for `what`. When nothing can be
// printed the list is empty and `message` (cleared first) holds the sentence
// that says why. Main thread only.
std::vector<PrintItem> BuildPrintItems(const ModuleContext& context, MapModule& maps, const View& view,
                                       PrintWhat what, bool tileGrid, std::string& message);

}  // namespace qrl
