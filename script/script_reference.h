#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "commands/registry.h"
#include "script/script_checker.h"

namespace qrl {

// The file name the console proposes for the scripting reference, and the
// reference's name in the folder QUOREL_SCRIPT_REFERENCE names.
const char* DefaultReferenceFileName();

// What the answering commands ("info.picture", "info.palette"...) said when
// they were run on the open picture, by full command name.
using ExampleAnswers = std::map<std::string, std::string>;

// One file of an example plugin: its path under the plugins folder and its
// contents.
struct ReferencePluginFile {
  std::string path;
  std::string contents;
};

// The globals scripts are kept from on purpose.
const std::vector<std::string>& LeftOutGlobals();

// The command groups in reference order, each with one line about it.
struct CommandGroupDoc {
  const char* group;
  const char* description;
};
const std::vector<CommandGroupDoc>& CommandGroupDocs();

// The scripting reference as Markdown, from the live command registry, the
// engine's names, the helpers, events and examples: what every part of it
// says is read from the program itself. Builds text only.
std::string WriteReferenceMarkdown(const cmd::Registry& registry, const ScriptNameIndex& names,
                                   const std::string& version, const ExampleAnswers& answers,
                                   const std::vector<ReferencePluginFile>& examplePlugins = {});

// A table cell's free text: "|" behind a backslash, line feeds as "<br>".
std::string MarkdownCell(std::string_view text);
// Whole numbers below 1e15 in magnitude with thousands commas; others "%g".
std::string ReferenceNumber(double value);
// True when the name index lists `name` under `path`.
bool HasMember(const ScriptNameIndex& names, const std::string& path, const std::string& name);
// A command's name as AI assistants see it: "layer.add" gives "layer_add".
std::string AiToolName(std::string_view name);

}  // namespace qrl
