// The scripting reference as a file: the answering commands run on the open
// picture for their examples, then the Markdown written from the live
// registry and engine.
#include "app/app_version.h"
#include "app/file_type.h"
#include "app/scripting/script_module.h"
#include "app/window_hooks.h"
#include "base/utf8.h"
#include "platform/safe_file.h"
#include "plugins/example_plugins.h"
#include "script/script_reference.h"

namespace qrl {

ExampleAnswers ReferenceAnswers(cmd::Registry& registry) {
  ExampleAnswers answers;
  for (const char* name : {"info.picture", "info.palette", "info.layers", "info.filters", "info.commands"}) {
    const cmd::Command* c = registry.Find(name);
    if (!c || (c->ready && !c->ready().empty())) continue;
    const cmd::Result r = registry.Run(name, {});
    if (!r.ok) continue;
    std::string message = r.message;
    if (message.size() > 600 && std::string_view(name) != "info.filters") {
      const size_t cut = message.find_last_of(" ;\n", 600);
      message = message.substr(0, cut == std::string::npos ? 600 : cut) + " ...";
    }
    answers[name] = std::move(message);
  }
  return answers;
}

bool ScriptModule::WriteScriptReference(const std::filesystem::path& path, std::string& error) {
  return WriteScriptReferenceFile(*this, path, error);
}

bool WriteScriptReferenceFile(ScriptModule& scripts, const std::filesystem::path& path, std::string& error) {
  if (!scripts.engine) scripts.BuildScriptEngine();
  cmd::Registry& registry = scripts.Context().Registry();
  const ExampleAnswers answers = ReferenceAnswers(registry);
  // The example plugins with their code, as the Plugins window adds them.
  std::vector<ReferencePluginFile> plugins;
  for (const PluginFile& file : ExamplePlugins()) plugins.push_back({file.path, file.text});
  const std::string text = WriteReferenceMarkdown(registry, scripts.engine->Names(), AppVersion(), answers, plugins);
  // Written whole or not at all: an old reference stays until the new one is complete.
  std::string why;
  if (!WriteFileSafely(path, text, why)) {
    error = "The reference couldn't be written to " + PathToUtf8(path) + ".";
    return false;
  }
  return true;
}

void SaveScriptReferenceAs(ScriptModule& scripts) {
  const ModuleContext& context = scripts.Context();
  std::error_code ec;
  std::filesystem::create_directories(ScriptsFolder(), ec);
  std::string chosen = PathToUtf8(ScriptsFolder() / DefaultReferenceFileName());
  const std::vector<FileType> types = {{"Markdown (*.md)", "*.md"}};
  const WindowHooks& hooks = context.Hooks();
  if (!hooks.saveFileDialog || !hooks.saveFileDialog("Save the scripting reference", types, "md", chosen) || chosen.empty())
    return;
  std::string error;
  if (scripts.WriteScriptReference(PathFromUtf8(chosen), error))
    context.SetStatus("Saved the scripting reference: every command, setting, helper and library.");
  else
    context.SetStatus(error);
}

}  // namespace qrl
