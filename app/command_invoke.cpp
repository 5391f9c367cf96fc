// Commands run as a user's choice, with their invoke steps. See
// app/command_invoke.h.
#include "app/command_invoke.h"

#include <filesystem>
#include <utility>

#include "app/app.h"
#include "app/module.h"
#include "app/window_hooks.h"
#include "base/utf8.h"
#include "commands/command_line.h"

namespace qrl {

// Runs command lines as a user's choice: before the command runs, its invoke step may ask for what
// the line left out. InvokeLine parses the line, lets the step fill in the arguments and hands
// them to the registry; InvokeCommandLine also puts the message in the status line. AskForPath
// builds such a step around a file dialog, and SetPathStep sets it on a registered command.
cmd::Result InvokeLine(App& app, std::string_view line) {
  std::string name, error;
  cmd::ArgMap args;
  if (!cmd::ParseLine(line, name, args, error)) return app.commands.registry.RunLine(line);
  const cmd::Command* command = app.commands.registry.Find(name);
  // Nothing is asked for a command that would refuse anyway: the registry
  // says why.
  if (command && command->invoke && (!command->ready || command->ready().empty())) {
    // The step may reach the registry (a dialog's frame), so it is copied.
    const std::function<bool(cmd::ArgMap&)> step = command->invoke;
    // A step that answers false ends the command as a success, so a cancelled dialog isn't
    // reported as an error.
    if (!step(args)) return cmd::Result::Ok();
  }
  return app.commands.registry.Run(name, args);
}

cmd::Result InvokeCommandLine(App& app, std::string_view line) {
  cmd::Result result = InvokeLine(app, line);
  if (!result.ok || !result.message.empty()) app.SetStatus(result.message);
  return result;
}

// The returned step keeps a reference to `context`, which must outlive it.
std::function<bool(cmd::ArgMap&)> AskForPath(const ModuleContext& context, PathQuestion question) {
  return [&context, q = std::move(question)](cmd::ArgMap& args) {
    // A path given in the line is used without a dialog.
    if (args.count(q.param)) return true;
    std::string chosen = q.start ? q.start(args) : std::string();
    size_t type = 0;
    const WindowHooks& hooks = context.Hooks();
    const bool answered =
        q.save ? hooks.saveFileDialog && hooks.saveFileDialog(q.title, q.types, q.extension, chosen, &type)
               : hooks.openFileDialog && hooks.openFileDialog(q.title, q.types, chosen);
    if (!answered || chosen.empty()) return false;
    if (q.fill)
      q.fill(args, chosen, type);
    else
      args[q.param] = chosen;
    return true;
  };
}

bool SetPathStep(const ModuleContext& context, std::string_view command, PathQuestion question) {
  cmd::Command* found = context.Registry().Find(command);
  if (!found) return false;
  found->invoke = AskForPath(context, std::move(question));
  return true;
}

std::string CanvasFileWith(const Session* session, const char* extension) {
  if (!session) return {};
  std::filesystem::path start = !session->Head().path.empty()
                                    ? session->Head().path
                                    : PathFromUtf8(session->name);
  // A canvas at "walk.qrl" asked for ".png" gives "walk.png"; one without a file starts from its
  // name.
  return PathToUtf8(start.replace_extension(extension));
}

}  // namespace qrl
