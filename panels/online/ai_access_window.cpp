// The "AI access" window: access on and off, what assistants may do, how to
// connect an AI app, the token and the port, and what they have done.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/app.h"
#include "app/online/online_module.h"
#include "panels/online/online_windows.h"
#include "app/ui_fonts.h"
#include "online/mcp/bridge.h"
#include "online/mcp/client_setup.h"
#include "online/mcp/http_listener.h"
#include "panels/action_items.h"

namespace qrl {

namespace {

// Shows how AI assistants reach the program over HTTP on this computer, and changes it. Access,
// level, token and port are changed by command lines and read back from the settings, so the
// window shows what took hold and not merely what was pressed. What it writes directly is only its
// own: the port being typed and the record of calls. The parts are drawn from top to bottom, with
// the switch first, so those below it see its effect in the same frame.
const ImVec4 kGreen(0.30f, 0.75f, 0.35f, 1.0f);
const ImVec4 kRed(0.95f, 0.35f, 0.30f, 1.0f);
const ImVec4 kAmber(0.95f, 0.70f, 0.20f, 1.0f);

// Passes the text as data, so a percent sign in a log entry or a path isn't read as a format.
void Wrapped(const char* text) { ImGui::TextWrapped("%s", text); }

// A separator with a heading under it (this Dear ImGui has no titled one).
void RuleThenHeading(const char* text) {
  ImGui::Spacing();
  ImGui::Separator();
  ImGui::TextDisabled("%s", text);
}

}  // namespace

// Each line's button has the same label, so the caller must give an id of its own for each line in
// the window.
void DrawCopyLine(App& app, const char* id, const std::string& text) {
  ImGui::PushID(id);
  // The lines hold the access token, so the button says so.
  if (ui::ViewSmallButton("Copy")) {
    ImGui::SetClipboardText(text.c_str());
    app.SetStatus("Copied (it holds the access token: paste it only into your AI app).");
  }
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Copies the line, access token included.");
  ImGui::SameLine();
  // Falls back to the font in use when there is no monospaced one. Something is pushed either way,
  // so the PopFont below always has its match.
  ImGui::PushFont(g_monoFont ? g_monoFont : ImGui::GetFont());
  // A position of 0 wraps at the window's edge, so a long line stays readable in a narrow window.
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopTextWrapPos();
  ImGui::PopFont();
  ImGui::PopID();
}

namespace {

// What access means, its switch, and whether it listens.
void DrawAccessSwitch(App& app) {
  Wrapped("Let AI assistants - Claude, and others that speak MCP (the Model Context Protocol) - use Quorel. They "
          "get the commands of the command palette as tools, and can look at the picture. You watch every change "
          "happen, and each is one undo step labelled AI.");
  ImGui::Spacing();
  // A copy, since the box only asks for the change and the command makes it. If the setting stays
  // as it was, the box shows that again on the next frame.
  bool enabled = app.settings.mcp_enabled;
  if (ImGui::Checkbox("Let AI assistants use Quorel", &enabled))
    app.RunCommandLine(enabled ? "mcp.enable on=true" : "mcp.enable on=false");
  // Read after the switch: turning access off drops the listener.
  const std::shared_ptr<mcphttp::Listener> listener = app.online->ai.listener;
  // Three cases: listening, with its port; not listening but with a reason to show, in red; or
  // plainly off. The shared pointer taken above keeps the listener alive while its fields are
  // read.
  if (listener && listener->running)
    ImGui::TextColored(kGreen, "On: listening at http://127.0.0.1:%d/mcp (this computer only).", listener->port);
  else if (!app.online->ai.status.empty())
    ImGui::TextColored(kRed, "%s", app.online->ai.status.c_str());
  else
    ImGui::TextUnformatted("Off.");
}

void DrawAccessLevel(App& app) {
  RuleThenHeading("What they may do");
  // A stored level outside 1 to 3 is shown as the nearest one, so 0 marks the first choice and 7
  // the last. The setting itself isn't changed by this.
  const int32_t level = std::clamp<int32_t>(int32_t(app.settings.mcp_access), 1, 3);
  const char* levels[] = {"Look only: see the picture, ask about it",
                          "Edit pictures: draw, layers, palettes, filters, maps (no files)",
                          "Edit, and open, save and export files (also macros and scripts)"};
  // Levels count from 1 and the array from 0, hence the i - 1. The command gets the level, not the
  // place in the array.
  for (int32_t i = 1; i <= 3; ++i)
    if (ImGui::RadioButton(levels[i - 1], level == i)) app.RunCommandLine("mcp.level level=" + std::to_string(i));
}

// Claude Desktop: the button that adds this program to its settings, and the
// entry to paste by hand, with and without the "mcpServers" around it.
void DrawDesktopAppSetup(App& app) {
  Wrapped("Quit Claude first (its tray icon > Quit), then:");
  ui::CommandSmallButton(app, "Add Quorel to Claude Desktop", "mcp.add_to_claude_desktop");
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("Adds this program to Claude Desktop's settings file (claude_desktop_config.json), "
                      "keeping everything else in it, after a backup copy. Then start Claude again.");
  // Stays on show after the button was pressed, for as long as the text is kept, coloured by
  // whether the setup worked.
  if (!app.online->ai.setupResult.empty()) {
    ImGui::PushStyleColor(ImGuiCol_Text, app.online->ai.setupOk ? ImVec4(0.35f, 0.75f, 0.40f, 1) : ImVec4(0.95f, 0.45f, 0.30f, 1));
    Wrapped(app.online->ai.setupResult.c_str());
    ImGui::PopStyleColor();
  }
  ImGui::Spacing();
  Wrapped("Or by hand: in Claude, Settings > Developer > Edit config. The file is one { ... } already: don't "
          "paste a second { } block under it. If it has \"mcpServers\": { ... }, add this inside those braces "
          "(with a comma after the server before it):");
  const std::string snippet = mcp::ServerEntrySnippet("quorel", mcp::ExePathUtf8(), {"--mcp"});
  DrawCopyLine(app, "cde", snippet);
  Wrapped("If it has no \"mcpServers\", add a comma after the last setting, then this before the final }:");
  std::string wrapped = "\"mcpServers\": {\n";
  size_t at = 0;
  // Indents each line by two spaces, as the entry now sits inside outer braces. At the last line
  // find gives npos, and min turns that into the end of the text. For "a\nb", of size 3, the lines
  // start at 0 and 2, then at becomes 4 and the loop ends. The <= gives a text that ends in a line
  // break one more, blank line.
  while (at <= snippet.size()) {
    size_t end = std::min(snippet.find('\n', at), snippet.size());
    wrapped += "  " + snippet.substr(at, end - at) + "\n";
    at = end + 1;
  }
  wrapped += "}";
  DrawCopyLine(app, "cdm", wrapped);
  Wrapped("Then restart Claude. It starts Quorel if it isn't running (AI access must be on).");
}

// The lines that connect each kind of AI app, then the token and its
// renewal; nothing but a word until access has made a token.
void DrawConnecting(App& app) {
  RuleThenHeading("Connecting an AI app");
  // Built from the saved port and not from the one being typed below, so the lines to copy change
  // only once a new port is in the settings.
  const std::string address = "http://127.0.0.1:" + std::to_string(app.settings.mcp_port) + "/mcp";
  const std::string& token = app.settings.mcp_token;
  // Without a token the lines would hold an empty one, so none are offered. Only this part stops
  // here; the port and the log are still drawn.
  if (token.empty()) {
    ImGui::TextUnformatted("Turn it on first: that makes the token the apps need.");
    return;
  }
  if (ImGui::CollapsingHeader("Claude Code", ImGuiTreeNodeFlags_DefaultOpen)) {
    ImGui::TextUnformatted("Run once in a terminal:");
    // The header has a space in it, so it is put in quotes to stay one argument in the terminal.
    DrawCopyLine(app, "cc", "claude mcp add --transport http quorel " + address +
                           " --header \"Authorization: Bearer " + token + "\"");
  }
  ui::WalkSection("Claude Desktop (and apps that start a program)");
  if (ImGui::CollapsingHeader("Claude Desktop (and apps that start a program)")) DrawDesktopAppSetup(app);
  ui::WalkSection("Other MCP apps");
  if (ImGui::CollapsingHeader("Other MCP apps")) {
    DrawCopyLine(app, "url", address);
    DrawCopyLine(app, "hdr", "Authorization: Bearer " + token);
    ImGui::Text("(Streamable HTTP; or the program: \"%s\" --mcp, over stdio.)", mcp::ExePathUtf8().c_str());
  }
  ImGui::Spacing();
  // Shows only the two ends, so "abcdefghijkl" reads "abcd...ijkl". The min keeps the subtraction
  // below from going under zero for a token shorter than four.
  const size_t shown = std::min<size_t>(4, token.size());
  ImGui::Text("Token: %s...%s", token.substr(0, shown).c_str(), token.substr(token.size() - shown).c_str());
  ImGui::SameLine();
  ui::CommandSmallButton(app, "New token", "mcp.new_token");
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("Makes a new token: apps set up with the old one can no longer get in (set them up again "
                      "with the lines above).");
}

void DrawPortField(App& app) {
  // 0 means the field hasn't been filled yet, so it starts from the saved port. After that it
  // keeps what is typed.
  if (app.online->ai.editedPort == 0) app.online->ai.editedPort = int32_t(app.settings.mcp_port);
  ImGui::SetNextItemWidth(110 * app.shell.dpiScale);
  // Steps of 0 leave out the plus and minus buttons. The number is held to 1024 to 65535, so 80
  // becomes 1024, and it does nothing until the button beside it sends the command.
  if (ImGui::InputInt("Port", &app.online->ai.editedPort, 0, 0)) app.online->ai.editedPort = std::clamp(app.online->ai.editedPort, 1024, 65535);
  ImGui::SameLine();
  // Greyed out while the field equals the saved port, as there is nothing to change.
  ImGui::BeginDisabled(app.online->ai.editedPort == int32_t(app.settings.mcp_port));
  ui::CommandSmallButton(app, "Use this port", "mcp.port port=" + std::to_string(app.online->ai.editedPort));
  ImGui::EndDisabled();
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("Only if another program uses 8655. Apps already set up need the new address (and the new "
                      "token this makes).");
}

// The requests turned away, and the calls made, newest first.
void DrawAccessLog(App& app) {
  RuleThenHeading("What they've done");
  // The count belongs to the listener, so it can be shown only while there is one.
  if (app.online->ai.listener && app.online->ai.listener->turnedAway > 0)
    ImGui::TextColored(kAmber, "%d requests turned away (no token, or not from this computer).",
                       int(app.online->ai.listener->turnedAway.load()));
  if (app.online->ai.log.empty()) {
    ImGui::TextUnformatted("Nothing yet.");
    return;
  }
  // Only the window's record: no command, so no assistant can wipe what it did.
  if (ui::ViewSmallButton("Clear")) app.online->ai.log.clear();
  const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY;
  // EndTable may be called only after a BeginTable that returned true, so this returns without it.
  // The size of 0, 0 gives the table the room that is left, which is why the log is drawn last.
  if (!ImGui::BeginTable("##mcplog", 3, flags, ImVec2(0, 0))) return;
  ImGui::TableSetupColumn("Time", ImGuiTableColumnFlags_WidthFixed, 60 * app.shell.dpiScale);
  ImGui::TableSetupColumn("Call", ImGuiTableColumnFlags_WidthStretch);
  ImGui::TableSetupColumn("Result", ImGuiTableColumnFlags_WidthStretch);
  ImGui::TableHeadersRow();
  // Walks the record from its end, which puts the latest call in the top row.
  for (auto it = app.online->ai.log.rbegin(); it != app.online->ai.log.rend(); ++it) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(it->time.c_str());
    ImGui::TableNextColumn();
    Wrapped(it->call.c_str());
    // The row has no column for the assistant's name, so the tip gives it along with the call.
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s: %s", it->client.c_str(), it->call.c_str());
    ImGui::TableNextColumn();
    // The push and the pop hang on the same test, which keeps the colour stack even.
    if (!it->ok) ImGui::PushStyleColor(ImGuiCol_Text, kRed);
    Wrapped(it->result.c_str());
    if (!it->ok) ImGui::PopStyleColor();
    // A result of 40 characters or fewer gets no tip. The size test comes first, and the hover
    // test asks about the result text just drawn.
    if (it->result.size() > 40 && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", it->result.c_str());
  }
  ImGui::EndTable();
}

}  // namespace

// Doesn't look at windowOpen itself but hands it to Begin, whose close button clears it; whether
// to draw at all is up to the caller. ImGui takes the id only from what follows ###, so the title
// could change without the window losing its saved place.
void DrawAiAccessWindow(App& app) {
  ImGui::SetNextWindowSize(ImVec2(640 * app.shell.dpiScale, 600 * app.shell.dpiScale), ImGuiCond_FirstUseEver);
  if (!ImGui::Begin("AI access###mcpaccess", &app.online->ai.windowOpen, ImGuiWindowFlags_NoCollapse)) {
    ImGui::End();
    return;
  }
  DrawAccessSwitch(app);
  DrawAccessLevel(app);
  DrawConnecting(app);
  DrawPortField(app);
  DrawAccessLog(app);
  ImGui::End();
}

}  // namespace qrl
