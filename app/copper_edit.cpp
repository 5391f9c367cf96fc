// Copper edits as undo steps: every change of a document's copper list, from
// the Copper window or a command, goes through App::EditCopper.
#include "app/app.h"

namespace qrl {

CopperChange CopperWindow::NewChange() const {
  switch (kind) {
    case 0: return CopperChange::ColourChange(line, colourIndex, newColour);
    case 1: return CopperChange::LayerChange(line, CopperKind::ScrollAcross, layer, scroll);
    case 2: return CopperChange::LayerChange(line, CopperKind::ScrollDown, layer, scroll);
    case 3: return CopperChange::LayerChange(line, CopperKind::Hide, layer, 1);
    default: return CopperChange::LayerChange(line, CopperKind::Hide, layer, 0);
  }
}

void App::EditCopper(Session& session, const std::string& label, const CopperList& list) {
  Document& document = *session.document;
  CopperList after = list;
  after.Sort();
  if (after == document.copper) return;
  CopperList before = std::move(document.copper);
  document.copper = after;
  document.changed = true;
  session.undo.Push(
      label,
      [b = std::move(before)](Document& d) {
        d.copper = b;
        d.changed = true;
      },
      [a = std::move(after)](Document& d) {
        d.copper = a;
        d.changed = true;
      },
      "copper:" + label);
}

}  // namespace qrl
