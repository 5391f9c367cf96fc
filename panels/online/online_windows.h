#pragma once
// The windows of the updater, the MCP server and the AI assistant (`online`,
// app/online/online_module.h): the update window, the AI access window with
// its copyable lines, and the small "AI" button panels carry.
#include <string>

namespace qrl {

class App;

// "Quorel update": the offered version, its notes, the download and restart
// (panels/online/update_window.cpp).
void DrawUpdateWindow(App& app);
// Edit > AI access, and one copyable line of it (panels/online/ai_access_window.cpp).
void DrawAiAccessWindow(App& app);
void DrawCopyLine(App& app, const char* id, const std::string& text);
// A panel's "AI" button and its popup of the panel's presets, on the line of
// the item before it unless told otherwise; nothing while the settings hold
// no ai_account line (panels/online/ai_button.cpp).
void DrawAiButton(App& app, const std::string& key, const std::string& context, bool sameLine = true);

}  // namespace qrl
