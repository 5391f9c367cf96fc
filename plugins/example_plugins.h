#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qrl {

// One file of a plugin to write: a path relative to the plugins folder
// ("star-tools/main.luau") and its whole UTF-8 text with "\n" line ends.
struct PluginFile {
  std::string path;
  std::string text;
};

// The three example plugins, Star tools, Retro filters and Layer tools: six
// files, each plugin's manifest before its main file. Made once, kept.
const std::vector<PluginFile>& ExamplePlugins();
// A new plugin's manifest and main file (a menu item, a panel and a filter to
// start from), in the folder PluginFolderName(name).
std::vector<PluginFile> NewPluginTemplate(const std::string& name, const std::string& author);
// The folder name for a new plugin: ASCII letters and digits in lower case,
// any run of other bytes one "-" (none leading or trailing); "my-plugin" when
// nothing is left.
std::string PluginFolderName(std::string_view name);
// Writes the files into `folder`, making their folders. Without overwrite,
// anything already at a file's place is left as it is. A file that can't be
// written is passed over without a message: the plugin then fails to load.
void WritePluginFilesTo(const std::filesystem::path& folder, const std::vector<PluginFile>& files, bool overwrite);
// The same into the plugins folder.
void WritePluginFiles(const std::vector<PluginFile>& files, bool overwrite);

}  // namespace qrl
