#pragma once
// The parts a command group is built from, whoever registers it (the App's
// command table, a module in its own folder): the usual parameter shapes,
// registering a command built by MakeCommand, marking one whose undo step
// the registry makes, and export rows named on a command line. They need no
// App, so the modules' own command files (app/<module>/) build with them.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "commands/registry.h"

namespace qrl {
struct ExportFormat;
}

namespace qrl::cmd {

// A whole-number parameter held to min..max (left out: `fallback`), and an
// optional true-or-false one: the shapes most command parameters take.
inline Param WholeParam(const char* name, const char* help, const char* fallback, bool required, double min,
                        double max) {
  return MakeParam(name, ParamType::WholeNumber, help, fallback, required, min, max, {});
}
inline Param FlagParam(const char* name, const char* help, const char* fallback = "false") {
  return MakeParam(name, ParamType::TrueOrFalse, help, fallback, false, kNoMin, kNoMax, {});
}

// Builds the record with MakeCommand and hands it to the registry.
void Register(Registry& registry, std::string name, std::string title, std::string help, std::vector<Param> params,
              Handler handler, ReadyCheck ready, Flags flags);

// Marks the registered command `name` as one whose undo step the registry
// makes (UndoScope::Document): the whole picture in front, kept before its
// body, one step named by `label` for the arguments (empty: the title).
void WholePictureStep(Registry& registry, std::string_view name, std::function<std::string(const Args&)> label = {});

// A step's name or merge key for the checked arguments.
using StepText = std::function<std::string(const Args&)>;
// The same text whatever the arguments.
StepText FixedText(std::string text);
// Marks the registered command `name` as one whose undo step the registry
// makes of `scope` (UndoScope), named by `label` (empty: the title) and
// merged by `merge` (empty: never merges). The body then pushes no step of
// its own.
void ScopeStep(Registry& registry, std::string_view name, UndoScope scope, StepText label = {}, StepText merge = {});
// A command and the fixed name of its step.
struct NamedStep {
  const char* name;
  const char* label;
};
// ScopeStep for each command listed, each step with its fixed name.
void ScopeSteps(Registry& registry, UndoScope scope, std::initializer_list<NamedStep> steps);

// The export row a format's name picks: the name itself (any case, or with
// its group before it, "Acorn - ..." or "Acorn ..."), else the one row whose
// name begins with the text, else the one row whose name holds it. Null with
// the reason in `error` when none does, or more than one.
const ExportFormat* FindExportRowByName(const std::string& wanted, std::string& error);
// The name a command line gives a row by: "group - name", which picks that
// row alone.
std::string ExportRowLineName(const ExportFormat& row);

}  // namespace qrl::cmd
