// The App's own names for the scripts' actions, each handing over to the
// script module: the module's folder doesn't include app/app.h, so the App's
// side of it is here.
#include "app/scripting/script_module.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app.h"

namespace qrl {

// Passes the App's script calls to the script module through `scripts`, with the same arguments,
// and hands back what the module returns. No state is kept here, so a change in behaviour belongs
// in the module. `scripts` is used without a check, so the module must exist before the first of
// these calls.
void App::RegisterScriptCommands() { scripts->RegisterScriptCommands(); }
void App::BuildScriptEngine() { scripts->BuildScriptEngine(); }
void App::ScriptLog(const std::string& text, int kind) { scripts->ScriptLog(text, kind); }
cmd::Result App::RunScript(const std::string& text, const std::string& name) { return scripts->RunScript(text, name); }
cmd::Result App::RunScriptFile(const std::filesystem::path& path) { return scripts->RunScriptFile(path); }
// The session may be null: a debugged run started with no active session is reported that way.
std::string App::ScriptRunReport(const std::string& name, const ScriptEngine::RunResult& result, Session* session) {
  return scripts->ScriptRunReport(name, result, session);
}
void App::OpenScriptInConsole(const std::filesystem::path& path) { scripts->OpenScriptInConsole(path); }
void App::StopScripts() { scripts->StopScripts(); }
bool App::FireScriptEvent(std::string_view event, const ScriptEngine::ArgPusher& pusher) {
  return scripts->FireScriptEvent(event, pusher);
}
void App::ReportEventErrors(const std::vector<ScriptEngine::EventError>& errors) { scripts->ReportEventErrors(errors); }
void App::ScriptFileEvent(std::string_view event, const std::filesystem::path& path) {
  scripts->ScriptFileEvent(event, path);
}
void App::RunConsoleScript() { scripts->RunConsoleScript(); }
void App::StopDebuggedScript() { scripts->StopDebuggedScript(); }
// False means that the file dialog gave no path or the write failed; the text then still counts as
// unsaved.
bool App::SaveConsoleScript(bool as) { return scripts->SaveConsoleScript(as); }
// Both strings are taken by value and moved on, so the text isn't copied again on its way to the
// module.
void App::SetConsoleText(std::string text, std::string path) { scripts->SetConsoleText(std::move(text), std::move(path)); }
bool App::WriteScriptReference(const std::filesystem::path& path, std::string& error) {
  return scripts->WriteScriptReference(path, error);
}

}  // namespace qrl
