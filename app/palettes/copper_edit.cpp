// Copper edits as undo steps: every change of a document's copper list, from
// the Copper window or a command, goes through PaletteModule::EditCopper.
#include <functional>
#include <string>

#include "app/module.h"
#include "app/palettes/palette_module.h"
#include "app/session.h"
#include "machines/colour_model.h"
#include "app/palettes/copper_window.h"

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

void CopperWindow::ShowCopper(PaletteModule& palettes, Session& session, bool on) {
  CopperList list = session.document->copper;
  list.on = on;
  palettes.EditCopper(session, on ? "Copper on" : "Copper off", list);
}

void CopperWindow::AddChange(PaletteModule& palettes, Session& session) {
  CopperList added = session.document->copper;
  added.changes.push_back(NewChange());
  palettes.EditCopper(session, "Add copper change", added);
}

void CopperWindow::MakeGradient(PaletteModule& palettes, Session& session) {
  CopperList made = session.document->copper;
  const SystemProfile machine = session.document->system;
  std::function<Rgb(Rgb)> snap;
  if (snapToMachine) snap = [machine](Rgb c) { return SnapToSystemColour(machine, c); };
  made.AddGradient(gradientFrom, gradientTo, colourIndex, gradientFromColour, gradientToColour, gradientEvery, snap);
  palettes.EditCopper(session, "Copper gradient", made);
}

void CopperWindow::MakeWave(PaletteModule& palettes, Session& session) {
  CopperList made = session.document->copper;
  made.AddWave(waveFrom, waveTo, layer, waveAcross, waveAmplitude, wavePeriod, wavePhase);
  palettes.EditCopper(session, "Copper wave", made);
}

void CopperWindow::SetLimit(PaletteModule& palettes, Session& session, int32_t limit) {
  CopperList limited = session.document->copper;
  limited.maxPerLine = limit;
  palettes.EditCopper(session, "Copper limit", limited);
}

void CopperWindow::ClearAll(PaletteModule& palettes, Session& session) {
  if (session.document->copper.changes.empty()) return;
  CopperList cleared = session.document->copper;
  cleared.changes.clear();
  palettes.EditCopper(session, "Clear the copper", cleared);
}

void CopperWindow::ApplyRowEdits(PaletteModule& palettes, Session& session, const CopperRowEdits& rows) {
  Document& document = *session.document;
  if (rows.removeAt >= 0) {
    CopperList removed = document.copper;
    if (size_t(rows.removeAt) < removed.changes.size()) {
      removed.changes.erase(removed.changes.begin() + rows.removeAt);
      palettes.EditCopper(session, "Remove copper change", removed);
    }
  } else if (rows.changed || rows.ended) {
    if (!rows.anyActive || rows.ended) {
      // The edit is over: one step from the list as it was before the drag.
      if (kept) {
        document.copper = *kept;
        kept.reset();
      }
      palettes.EditCopper(session, "Edit copper change", rows.edited);
    } else {
      // While the drag lasts the canvas follows it; the list from before is kept aside.
      if (!kept) kept = document.copper;
      document.copper = rows.edited;
      document.changed = true;
    }
  } else if (kept && !rows.anyActive) {
    // A drag that ended without a last change still makes its one step.
    CopperList last = document.copper;
    document.copper = *kept;
    kept.reset();
    palettes.EditCopper(session, "Edit copper change", last);
  }
}

void PaletteModule::EditCopper(Session& session, const std::string& label, const CopperList& list) {
  Document& document = *session.document;
  CopperList after = list;
  after.Sort();
  if (after == document.copper) return;
  // One step of the copper list; the same edit again merges into it.
  context_.UndoAround(cmd::UndoScope::Copper, &session, label, CopperMergeKey(label), [&document, &after] {
    document.copper = std::move(after);
    document.changed = true;
  });
}

std::string CopperMergeKey(const std::string& label) { return "copper:" + label; }

}  // namespace qrl
