// Copper edits as undo steps: every change of a document's copper list, from
// the Copper window or a command, goes through PaletteModule::EditCopper.
#include <functional>
#include <string>

#include "app/module.h"
#include "app/palettes/palette_module.h"
#include "app/session.h"
#include "machines/colour_model.h"
#include "app/palettes/copper_lines.h"
#include "app/palettes/copper_window.h"
#include "commands/command_line.h"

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

void CopperWindow::ShowCopper(PaletteModule& palettes, Session&, bool on) {
  palettes.RunCopperLine(cmd::FormatLine("copper.show", {{"on", on ? "true" : "false"}}));
}

void CopperWindow::AddChange(PaletteModule& palettes, Session& session) {
  CopperList added = session.Head().copper;
  added.changes.push_back(NewChange());
  palettes.EditCopper(session, "Add copper change", added);
}

void CopperWindow::MakeGradient(PaletteModule& palettes, Session& session) {
  CopperList made = session.Head().copper;
  const SystemProfile machine = session.Head().system;
  std::function<Rgb(Rgb)> snap;
  if (snapToMachine) snap = [machine](Rgb c) { return SnapToSystemColour(machine, c); };
  made.AddGradient(gradientFrom, gradientTo, colourIndex, gradientFromColour, gradientToColour, gradientEvery, snap);
  palettes.EditCopper(session, "Copper gradient", made);
}

void CopperWindow::MakeWave(PaletteModule& palettes, Session& session) {
  CopperList made = session.Head().copper;
  made.AddWave(waveFrom, waveTo, layer, waveAcross, waveAmplitude, wavePeriod, wavePhase);
  palettes.EditCopper(session, "Copper wave", made);
}

void CopperWindow::SetLimit(PaletteModule& palettes, Session&, int32_t limit) {
  palettes.RunCopperLine(CopperLimitLine(limit));
}

void CopperWindow::ClearAll(PaletteModule& palettes, Session& session) {
  if (session.Head().copper.changes.empty()) return;
  CopperList cleared = session.Head().copper;
  cleared.changes.clear();
  palettes.EditCopper(session, "Clear the copper", cleared);
}

namespace {

// The first row `edited` has otherwise than `base`, or -1.
int32_t EditedRow(const CopperList& base, const CopperList& edited) {
  for (size_t i = 0; i < base.changes.size() && i < edited.changes.size(); ++i)
    if (!(base.changes[i] == edited.changes[i])) return int32_t(i);
  return -1;
}

}  // namespace

void CopperWindow::ApplyRowEdits(PaletteModule& palettes, Session& session, const CopperRowEdits& rows) {
  CanvasHead& document = session.Head();
  // The edit is over: one copper.edit from the list as it was before the drag.
  const auto finish = [this, &palettes, &document](const CopperList& edited) {
    if (kept) {
      document.copper = *kept;
      kept.reset();
    }
    if (const int32_t row = EditedRow(document.copper, edited); row >= 0)
      palettes.RunCopperLine(CopperRowLine(row, edited.changes[size_t(row)]));
  };
  if (rows.removeAt >= 0) {
    if (size_t(rows.removeAt) < document.copper.changes.size()) palettes.RunCopperLine(CopperRemoveLine(rows.removeAt));
  } else if (rows.changed || rows.ended) {
    if (!rows.anyActive || rows.ended) {
      finish(rows.edited);
    } else {
      // While the drag lasts the canvas follows it; the list from before is kept aside.
      if (!kept) kept = document.copper;
      document.copper = rows.edited;
      document.changed = true;
    }
  } else if (kept && !rows.anyActive) {
    // A drag that ended without a last change still makes its one step.
    finish(CopperList(document.copper));
  }
}

void PaletteModule::RunCopperLine(const std::string& line) const { context_.RunCommandLine(line); }

void PaletteModule::EditCopper(Session& session, const std::string& label, const CopperList& list) {
  CanvasHead& document = session.Head();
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
