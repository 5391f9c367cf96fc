#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/registry.h"

// The parts a command group is built from that need no App: the usual
// parameter shapes, registering a command built by cmd::MakeCommand, and the
// refusal while a tool press is held. A module reached through its context
// builds its commands with these (app/module.h).

namespace qrl {
struct PaintTools;
}

namespace qrl::appcmd {

// A whole-number parameter held to min..max (left out: `fallback`), and an
// optional true-or-false one: the shapes most command parameters take.
inline cmd::Param WholeParam(const char* name, const char* help, const char* fallback, bool required, double min,
                             double max) {
  return cmd::MakeParam(name, cmd::ParamType::WholeNumber, help, fallback, required, min, max, {});
}
inline cmd::Param FlagParam(const char* name, const char* help, const char* fallback = "false") {
  return cmd::MakeParam(name, cmd::ParamType::TrueOrFalse, help, fallback, false, cmd::kNoMin, cmd::kNoMax, {});
}

using cmd::Flags;
using cmd::MakeCommand;

// Builds the record with cmd::MakeCommand and hands it to the registry.
void Register(cmd::Registry& registry, std::string name, std::string title, std::string help,
              std::vector<cmd::Param> params, cmd::Handler handler, cmd::ReadyCheck ready, Flags flags);

// Marks the registered command `name` as one whose undo step the registry
// makes (cmd::UndoScope::Document): the whole picture in front, kept before
// its body, one step named by `label` for the arguments (empty: the title).
void WholePictureStep(cmd::Registry& registry, std::string_view name,
                      std::function<std::string(const cmd::Args&)> label = {});

// The one refusal of every command that must not run while a tool press on a
// canvas is held (the layer, selection, map and conversion commands): empty
// when none is held.
std::string DrawingRefusal(const PaintTools& tools);

// The export row a format's name picks: the name itself (any case, or with
// its group before it, "Acorn - ..." or "Acorn ..."), else the one row whose
// name begins with the text, else the one row whose name holds it. -1 with
// the reason in `error` when none does, or more than one.
int32_t FindExportRowByName(const std::string& wanted, std::string& error);
// The name a command line gives row `row` by: "group - name", which picks
// that row alone; empty past the table.
std::string ExportRowLineName(int32_t row);

}  // namespace qrl::appcmd
