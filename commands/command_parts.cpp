// The parts every command group shares (commands/command_parts.h): registering
// a command, and export rows named on a command line (a format's name as the
// user gives it, and the name a command line gives a row by).
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "commands/command_parts.h"
#include "commands/registry.h"
#include "export/export_formats.h"

namespace qrl::cmd {

void Register(Registry& registry, std::string name, std::string title, std::string help, std::vector<Param> params,
              Handler handler, ReadyCheck ready, Flags flags) {
  registry.Add(cmd::MakeCommand(std::move(name), std::move(title), std::move(help), std::move(params),
                                std::move(handler), std::move(ready), flags));
}

// Leaves out the merge text, so these steps stay separate.
void WholePictureStep(cmd::Registry& registry, std::string_view name,
                      std::function<std::string(const cmd::Args&)> label) {
  ScopeStep(registry, name, UndoScope::Document, std::move(label));
}

// The closure owns its copy of the text, so a caller's string may go away once the step is set up.
StepText FixedText(std::string text) {
  return [text = std::move(text)](const Args&) { return text; };
}

void ScopeStep(Registry& registry, std::string_view name, UndoScope scope, StepText label, StepText merge) {
  Command* command = registry.Find(name);
  // An unknown name is passed over silently, so the command has to be registered before it is
  // marked. Marking it again replaces the scope, label and merge key together.
  if (!command) return;
  command->changes = scope;
  command->undo_label = std::move(label);
  command->undo_merge = std::move(merge);
}

void ScopeSteps(Registry& registry, UndoScope scope, std::initializer_list<NamedStep> steps) {
  for (const NamedStep& step : steps) ScopeStep(registry, step.name, scope, FixedText(step.label));
}

namespace {

// Changes A to Z alone; bytes of UTF-8 characters pass through untouched, whatever the locale.
std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

}  // namespace

// Sorts the matching rows into four lists in one pass, then lets the first non-empty list decide.
// The numbers kept are positions in ExportFormatNames() used to index ExportFormats(), so both
// must list the rows in the same order. An empty text begins every name, so it lands in the prefix
// list.
const ExportFormat* FindExportRowByName(const std::string& wanted, std::string& error) {
  const std::vector<std::pair<std::string, std::string>> names = ExportFormatNames();
  const std::string text = LowerAscii(wanted);
  std::vector<int32_t> exact, grouped, prefix, inside;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string group = LowerAscii(names[i].first), name = LowerAscii(names[i].second);
    if (name == text) exact.push_back(int32_t(i));
    if (text == group + " - " + name || text == group + " " + name) grouped.push_back(int32_t(i));
    if (name.compare(0, text.size(), text) == 0) prefix.push_back(int32_t(i));
    if (name.find(text) != std::string::npos) inside.push_back(int32_t(i));
  }
  // Several matches in a stricter list are an error and don't fall through to a looser one. Eight
  // matches show six names and "and 2 more".
  for (const std::vector<int32_t>* found : {&grouped, &exact, &prefix, &inside}) {
    if (found->empty()) continue;
    if (found->size() == 1) return &ExportFormats()[size_t(found->front())];
    std::string list;
    for (size_t k = 0; k < found->size() && k < 6; ++k) {
      const auto& pair = names[size_t((*found)[k])];
      list += (k ? ", \"" : "\"") + pair.first + " - " + pair.second + "\"";
    }
    if (found->size() > 6) list += " and " + std::to_string(found->size() - 6) + " more";
    // Several exact matches mean the same name in different groups, so there the group is what
    // tells them apart.
    error = "\"" + cmd::EchoValue(wanted) + "\" fits several formats (" + list + "): give more of the name" +
            (found == &exact ? ", with its group before it." : ".");
    return nullptr;
  }
  error = "No export format is called \"" + cmd::EchoValue(wanted) + "\": the Export window (File > Export...) lists them.";
  return nullptr;
}

std::string ExportRowLineName(const ExportFormat& row) { return std::string(row.group) + " - " + row.name; }

}  // namespace qrl::cmd
