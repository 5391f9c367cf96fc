// The built-in assistant's two windows. They only draw the state of
// App::assistant and call its steps (app/online/ai_assistant.h).
#include "panels/ai/ai_windows.h"

#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/online/online_module.h"
#include "app/content_kind.h"
#include "app/widgets.h"
#include "commands/command_line.h"
#include "online/ai/key_store.h"
#include "panels/action_items.h"

namespace qrl {

namespace {

const ImVec4 kAiRed(0.9f, 0.35f, 0.3f, 1);
const ImVec4 kAiGreen(0.3f, 0.75f, 0.4f, 1);
const ImVec4 kAiOrange(0.9f, 0.5f, 0.2f, 1);

// One wrapped row of a log text: byte offsets into it.
struct AiRow {
  // Offsets and not pointers, because cached rows outlive the string they were made from:
  // DrawAiLog builds some of its texts as temporaries. `end` is one past the last byte, and an
  // empty row has both the same.
  size_t begin = 0, end = 0;
};

// Past this a row is cut (a run of glyphs without width): every row's
// vertices fit a draw list of 16-bit indices many times over.
constexpr size_t kMostRowBytes = 2048;

// The rows `text` wraps into at `width`, as Dear ImGui wraps a text: lines at
// their line feeds, each broken at the last blank that fits (inside a word
// when none does), the blanks at a break dropped.
std::vector<AiRow> WrapRows(std::string_view text, float width) {
  // The wrap call wants a scale relative to the size the font was loaded at, not a size in pixels.
  const ImFont* font = ImGui::GetFont();
  const float scale = ImGui::GetFontSize() / font->FontSize;
  std::vector<AiRow> rows;
  const char* base = text.data();
  const char* s = base;
  const char* const end = base + text.size();
  // Each turn takes one line of the text and the inner loop breaks it into rows. "ab", an empty
  // line and "cd" give 0..2, 3..3 and 4..6.
  for (;;) {
    const char* lineEnd = static_cast<const char*>(std::memchr(s, '\n', size_t(end - s)));
    if (!lineEnd) lineEnd = end;
    // An empty line still takes a row, or blank lines would vanish; an empty text gets one row as
    // well.
    if (s == lineEnd) rows.push_back({size_t(s - base), size_t(s - base)});
    while (s < lineEnd) {
      const char* eol = font->CalcWordWrapPositionA(scale, s, lineEnd, width);
      // Without this step `s` would stand still and the loop would not end.
      if (eol <= s) {  // not even one character fits: it has the row alone
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so the row grows until the next
        // one starts: a two-byte character gives eol = s + 2.
        eol = s + 1;
        while (eol < lineEnd && (uint8_t(*eol) & 0xC0) == 0x80) ++eol;
      }
      if (size_t(eol - s) > kMostRowBytes) {
        // The cut moves back to the start of a character, but stays at least one byte past `s` so
        // that the row is never empty.
        eol = s + kMostRowBytes;
        while (eol > s + 1 && (uint8_t(*eol) & 0xC0) == 0x80) --eol;
      }
      rows.push_back({size_t(s - base), size_t(eol - base)});
      // The blanks at a break belong to no row. This comes after a row was made, so blanks that
      // open a line are kept, such as the indent of a command in the log.
      s = eol;
      while (s < lineEnd && (*s == ' ' || *s == '\t')) ++s;
    }
    // A line feed that ends the text adds no empty row after it: one word and a line feed make one
    // row, a word and two line feeds make two.
    if (lineEnd == end || lineEnd + 1 == end) break;
    s = lineEnd + 1;
  }
  return rows;
}

// The rows of long texts, kept between frames while they are drawn: a long
// answer is wrapped once, not every frame.
struct AiWrapCache {
  // The hash and the length stand in for the text, which isn't kept. Width and font size belong to
  // the key because a change of either breaks the lines elsewhere.
  size_t hash = 0, size = 0;
  float width = 0, fontSize = 0;
  // The last frame these rows were asked for; DrawAiLog drops entries whose number is not the
  // current one.
  int32_t frame = 0;
  std::vector<AiRow> rows;
};
std::vector<AiWrapCache> g_aiWrapCache;

// The result refers either to `scratch` or into the cache, where adding another entry may move it.
// Use it up before the next call, as AiWrapped does.
const std::vector<AiRow>& RowsOf(std::string_view text, float width, std::vector<AiRow>& scratch) {
  // Short texts are wrapped afresh each time and leave no entry behind. The assignment yields
  // `scratch` itself, so the reference returned stays good as long as the caller's vector.
  if (text.size() < 4096) return scratch = WrapRows(text, width);
  const size_t hash = std::hash<std::string_view>{}(text);
  const float fontSize = ImGui::GetFontSize();
  for (AiWrapCache& entry : g_aiWrapCache)
    if (entry.hash == hash && entry.size == text.size() && entry.width == width && entry.fontSize == fontSize) {
      // Marks the entry as in use, which keeps it through the clean-up at the end of this frame's
      // log.
      entry.frame = ImGui::GetFrameCount();
      return entry.rows;
    }
  // A text that grows while it streams in gets a new entry with each change; the former one is no
  // longer marked and goes at the end of the log.
  g_aiWrapCache.push_back({hash, text.size(), width, fontSize, ImGui::GetFrameCount(), WrapRows(text, width)});
  return g_aiWrapCache.back().rows;
}

// A wrapped text of any length: only the rows in view are drawn, so that a
// long answer never outgrows the window's draw list.
void AiWrapped(const std::string& text, const ImVec4* colour = nullptr) {
  if (colour) ImGui::PushStyleColor(ImGuiCol_Text, *colour);
  // Declared out here since `rows` may refer to it until the last row is drawn.
  std::vector<AiRow> scratch;
  // At least one pixel, for a window squeezed until no width is left.
  const std::vector<AiRow>& rows = RowsOf(text, std::max(1.0f, ImGui::GetContentRegionAvail().x), scratch);
  const ImVec2 spacing = ImGui::GetStyle().ItemSpacing;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(spacing.x, 0));  // rows as close as a wrapped text's lines
  ImGuiListClipper clipper;
  // The clipper works out which rows are in view from this one height, so the rows must have no
  // spacing between them and none may wrap again.
  clipper.Begin(int(rows.size()), ImGui::GetTextLineHeight());
  while (clipper.Step())
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
      ImGui::TextUnformatted(text.data() + rows[size_t(i)].begin, text.data() + rows[size_t(i)].end);
  ImGui::PopStyleVar();
  ImGui::Dummy(ImVec2(0, 0));  // the spacing after the text
  if (colour) ImGui::PopStyleColor();
}

void AiSaveSettings(App& app) { app.SaveSettingsNow(); }

// In the order of the access levels: the setting counts from 1, this list from 0.
constexpr const char* kAiLevels[] = {"Answer questions only (changes nothing)",
                                   "Change pictures (each request one undo step)",
                                   "Also open, save and export files, run macros and scripts"};

void DrawAiLog(App& app, AiAssistant& a, const std::optional<ai::Account>& account) {
  const ImGuiStyle& style = ImGui::GetStyle();
  // Room for what DrawAiAssistantWindow draws under the log: the input box, four lines high by the
  // same sum, and two rows more. Change the two together.
  const float reserve = 4 * (ImGui::GetFontSize() + style.ItemSpacing.y) + 2 * ImGui::GetFrameHeightWithSpacing();
  // A negative height means all the space there is but that much.
  ImGui::BeginChild("##ailog", ImVec2(0, -reserve), false);
  const ImVec4 disabled = style.Colors[ImGuiCol_TextDisabled];
  for (const AiLogEntry& entry : a.log) {
    switch (entry.kind) {
      case AiLogEntry::Kind::You: {
        const ImVec4 accent = ImGui::ColorConvertU32ToFloat4(AccentColour());
        AiWrapped("You: " + entry.text, &accent);
        break;
      }
      case AiLogEntry::Kind::Reply: AiWrapped(entry.text); break;
      // A command that ran is dimmed, one that failed is red.
      case AiLogEntry::Kind::Command: AiWrapped("  > " + entry.text, entry.ok ? &disabled : &kAiRed); break;
      case AiLogEntry::Kind::Problem: AiWrapped(entry.text, &kAiRed); break;
      // The text goes through "%s" so that a percent sign in it isn't read as a format.
      case AiLogEntry::Kind::Note: ImGui::TextDisabled("%s", entry.text.c_str()); break;
    }
    ImGui::Dummy(ImVec2(0, style.ItemSpacing.y * 0.5f));
  }
  // Examples are offered while the log is empty and an account is there to answer. They suit the
  // kind of document in front, or a picture when no session is open.
  if (a.log.empty() && account) {
    ImGui::TextDisabled("For example:");
    const Session* session = app.ActiveSession();
    for (const AiPreset& preset : AiPresets(session ? session->Kind().key : PictureContent().key))
      if (ImGui::Selectable(preset.label.c_str())) app.online->AiAsk(preset.prompt, preset.groups, preset.withPicture);
    ImGui::TextDisabled("Or ask anything below.");
  }
  if (a.busy) {
    const std::string streamed = a.StreamedText();
    if (!streamed.empty()) {
      AiWrapped(streamed);
      // Set again each frame while words arrive, so the view follows the answer down.
      a.scrollToEnd = true;
    } else if (a.rounds < 2) {
      // The first round has no number; the count shows from round 2 on.
      ImGui::TextDisabled("Thinking...");
    } else {
      ImGui::TextDisabled("Thinking (round %d)...", a.rounds);
    }
  }
  if (a.scrollToEnd) {
    // Scrolls so that the current position, just under the last entry, sits at the bottom edge. It
    // therefore has to follow the whole log and come before EndChild.
    ImGui::SetScrollHereY(1.0f);
    // Cleared at once, or the user couldn't scroll back up.
    a.scrollToEnd = false;
  }
  ImGui::EndChild();
  // Rows of texts no longer drawn are let go.
  const int32_t frame = ImGui::GetFrameCount();
  // Must come after the entries are drawn, as drawing is what gives their rows this frame's
  // number.
  std::erase_if(g_aiWrapCache, [frame](const AiWrapCache& entry) { return entry.frame != frame; });
}

}  // namespace

void DrawAiAssistantWindow(App& app) {
  // The state belongs to app.online, which has to exist by the time this window is drawn.
  AiAssistant& a = app.online->assistant;
  const float s = app.shell.dpiScale;
  ImGui::SetNextWindowSize(ImVec2(440 * s, 520 * s), ImGuiCond_FirstUseEver);
  // ImGui wants End even when Begin returns false, as it does for a collapsed window. The close
  // button clears windowShown.
  if (!ImGui::Begin("AI assistant", &a.windowShown)) {
    ImGui::End();
    return;
  }
  // Looked up once and kept for the whole frame, so a choice made in the list below shows from the
  // next frame on, and the disabled block further down opens and closes on the same answer.
  const std::optional<ai::Account> account = a.CurrentAccount(app.settings);
  if (account) {
    ImGui::SetNextItemWidth(160 * s);
    if (ImGui::BeginCombo("##aiacc", account->name.c_str())) {
      for (const ai::Account& other : AiAssistant::Accounts(app.settings))
        if (ImGui::Selectable(other.name.c_str(), other.name == account->name)) a.accountChoice = other.name;
      ImGui::EndCombo();
    }
    ImGui::SameLine();
    ImGui::TextDisabled("%s, %s", ai::ProviderLabel(account->provider).c_str(), account->model.c_str());
    // The line appears once something has been counted, and names a cost when that is above zero.
    if (a.tokensSent != 0 || a.tokensReceived != 0) {
      if (a.cost > 0)
        ImGui::TextDisabled("This session: %d tokens sent, %d received (about %.4f).", a.tokensSent, a.tokensReceived,
                            a.cost);
      else
        ImGui::TextDisabled("This session: %d tokens sent, %d received.", a.tokensSent, a.tokensReceived);
      if (account->priceIn <= 0 && account->priceOut <= 0)
        TooltipIfHovered("Give the account its prices (Accounts...) to see what it costs.");
    }
    // The checkbox flips a copy; the setting is written and saved when it changes, not each frame.
    bool picture = app.settings.ai_picture;
    if (ImGui::Checkbox("Show it the picture", &picture)) {
      app.settings.ai_picture = picture;
      AiSaveSettings(app);
    }
    TooltipIfHovered("Also send the picture in front (as a PNG, up to 1024 pixels across) with each request, so it "
                     "can see what\nit's working on. Off: it's told only the picture's size, colours and layers.");
    ImGui::SameLine();
    ui::CommandSmallButton(app, "New conversation", "ai.new_conversation");
    ImGui::SameLine();
    ui::CommandSmallButton(app, "Accounts...", "window.show on=true what=assistant_setup");
  } else {
    AiWrapped("No assistant is set up yet. Use your own account with Anthropic (Claude), OpenAI or Google (Gemini), or "
            "a model running on this computer.");
    ui::CommandButton(app, "Set one up...", "window.show on=true what=assistant_setup");
  }
  ImGui::Separator();
  // Drawn without an account too, so an earlier conversation stays readable; the examples alone
  // depend on it.
  DrawAiLog(app, a, account);

  // Greys out the input box and the buttons. The matching EndDisabled tests the same constant,
  // which keeps the pair balanced.
  if (!account) ImGui::BeginDisabled();
  const float lines = 4 * (ImGui::GetFontSize() + ImGui::GetStyle().ItemSpacing.y);
  const bool entered = ImGui::InputTextMultiline(
      "##aiinput", a.input.data(), a.input.size(), ImVec2(-1, lines),
      ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CtrlEnterForNewLine);
  TooltipIfHovered("Enter sends; Ctrl+Enter starts a new line.");
  // Left, top, right and bottom on the screen. The text box is still the last item here; another
  // item drawn before this would record the wrong rectangle.
  a.inputBox = {ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x,
                ImGui::GetItemRectMax().y};
  // Stop takes the place of Ask while a request runs. Enter is looked at in the other branch, so
  // it sends nothing meanwhile and the typed words stay.
  if (a.busy) {
    ui::CommandButton(app, "Stop", "ai.stop", ImVec2(90 * s, 0));
  } else {
    // Nothing to send, nothing to run; what was sent leaves the box.
    const std::string ask = a.input[0] != '\0' ? cmd::FormatLine("ai.ask", {{"text", a.input.data()}}) : "";
    // The `||` stops once the button ran the line, so a press and Enter in one frame send it once.
    // The box is emptied when the line ran; a refused request keeps its words for another try.
    if (ui::CommandButton(app, "Ask", ask, ImVec2(90 * s, 0)) || (entered && !ask.empty() && app.RunCommandLine(ask).ok))
      a.input.fill('\0');
  }
  ImGui::SameLine();
  if (a.input[0] != '\0') {
    // Prices are per million tokens, so 2000 tokens at 3.0 come to 2000 * 3.0 / 1e6 = 0.0060.
    // Without a price the count stands alone.
    const int32_t tokens = a.EstimateTokens();
    if (account && account->priceIn > 0)
      ImGui::TextDisabled("About %d tokens (%.4f), plus the conversation so far.", tokens,
                          double(tokens) * account->priceIn / 1e6);
    else
      ImGui::TextDisabled("About %d tokens, plus the conversation so far.", tokens);
  } else {
    ImGui::TextDisabled("Its changes: one undo step a request.");
  }
  if (!account) ImGui::EndDisabled();
  ImGui::End();
}

void DrawAiSetupWindow(App& app) {
  AiAssistant& a = app.online->assistant;
  const float s = app.shell.dpiScale;
  // A height of 0 leaves it to the contents.
  ImGui::SetNextWindowSize(ImVec2(500 * s, 0), ImGuiCond_Appearing);
  if (!ImGui::Begin("AI assistants", &a.setupShown,
                    ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings)) {
    ImGui::End();
    return;
  }
  // The window sizes itself to its contents, so wrapping at its own edge would give no firm width;
  // the long texts get a fixed one.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 480 * s);
  ImGui::TextUnformatted("Use your own account with an AI provider, or a model on this computer, to work in Quorel "
                         "for you: it uses Quorel's commands, and each request's changes are one undo step.");
  // Asked anew each frame, so the promise follows whether a key store answers now.
  const std::string kept =
      aihttp::KeysKept()
          ? "Keys are kept in your desktop's key store (the Secret Service, for your login only), never in Quorel's "
            "settings or pictures, and are only ever sent to their own provider."
          : "No key store (Secret Service) answers on this desktop, so keys can't be kept: a key you type lives in "
            "memory until Quorel closes, never in its settings or pictures, and is only ever sent to its own "
            "provider.";
  ImGui::TextDisabled("%s What's sent with a request: your words, a short description of the picture (its size, "
                      "colours and layers), the commands it may use, and the picture itself only if you tick \"Show "
                      "it the picture\". The provider charges your account for what you use.",
                      kept.c_str());
  ImGui::PopTextWrapPos();

  SeparatorWithText("Accounts");
  const std::vector<ai::Account> accounts = AiAssistant::Accounts(app.settings);
  if (accounts.empty()) ImGui::TextDisabled("None yet.");
  for (size_t i = 0; i < accounts.size(); ++i) {
    const ai::Account& account = accounts[i];
    // The radio buttons share one label, so the index has to tell their ids apart.
    ImGui::PushID(int(i));
    // With no default chosen, the first account counts as the default.
    const bool isDefault = account.name == app.settings.ai_default || (app.settings.ai_default.empty() && i == 0);
    if (ImGui::RadioButton("##def", isDefault)) a.SetDefault(account.name);
    TooltipIfHovered("The one used unless you choose another in the assistant panel.");
    ImGui::SameLine();
    // A local model works without a key, so its row doesn't complain of a missing one.
    const bool noKey = account.provider != ai::Provider::Local && !aihttp::HasKey(account.name);
    char line[512];
    // A very long name or model is cut to fit; snprintf still ends the text with a zero.
    std::snprintf(line, sizeof line, "%s  -  %s, %s%s", account.name.c_str(), ai::ProviderLabel(account.provider).c_str(),
                  account.model.c_str(), noKey ? "  (no key yet)" : "");
    if (ImGui::Selectable(line, a.edited == int32_t(i))) a.LoadEditor(app.settings, int32_t(i));
    ImGui::PopID();
  }
  if (ui::ViewSmallButton("Add an account")) {
    a.LoadEditor(app.settings, -1);
    // Set after LoadEditor, so that -2 is what remains. It marks a new account and opens the form
    // below; -1 would leave it closed.
    a.edited = -2;
  }
  // An index may outlast its account, say after a deletion, so it is checked against this frame's
  // list before anything is read through it.
  const bool saved = a.edited >= 0 && size_t(a.edited) < accounts.size();
  if (a.edited == -2 || saved) {
    SeparatorWithText(a.edited == -2 ? "New account" : "This account");
    const float w = 300 * s;
    ImGui::SetNextItemWidth(w);
    ImGui::InputText("Name", a.nameField.data(), a.nameField.size());
    ImGui::SetNextItemWidth(w);
    // The place in the list is cast straight to ai::Provider, so the labels must keep the order of
    // its values.
    int provider = int(a.providerField);
    const char* labels[] = {"Anthropic (Claude)", "OpenAI", "Google (Gemini)", "A local model (OpenAI-style server)"};
    if (ImGui::Combo("Provider", &provider, labels, 4)) a.ChangeProvider(ai::Provider(provider));
    ImGui::SetNextItemWidth(w);
    ImGui::InputText("Model", a.modelField.data(), a.modelField.size());
    TooltipIfHovered("The provider's name for the model (as in its documentation), e.g. claude-sonnet-5-5, gpt-5.5, "
                     "gemini-3.6-flash,\nor the model your local server has loaded. Refresh models lists the ones the "
                     "account can use.");
    if (saved && !accounts[size_t(a.edited)].models.empty()) {
      ImGui::SameLine();
      // Without a preview the list is just its arrow, and one frame height makes it square.
      ImGui::SetNextItemWidth(ImGui::GetFrameHeight());
      if (ImGui::BeginCombo("##models", nullptr, ImGuiComboFlags_NoPreview | ImGuiComboFlags_HeightLarge)) {
        for (const std::string& model : accounts[size_t(a.edited)].models)
          if (ImGui::Selectable(model.c_str(), model == a.modelField.data())) {
            // Clearing the whole field first and copying at most its size less one leaves a zero
            // at the end, even after a longer name stood there.
            a.modelField.fill('\0');
            std::memcpy(a.modelField.data(), model.data(), std::min(model.size(), a.modelField.size() - 1));
          }
        ImGui::EndCombo();
      }
      TooltipIfHovered("The models this account can use (as last listed).");
      ImGui::SameLine();
    }
    // The request needs a saved account, and one at a time is enough.
    ImGui::BeginDisabled(!saved || a.ModelsAsked());
    ui::CommandSmallButton(app, "Refresh models", "ai.account what=models");
    ImGui::EndDisabled();
    // ImGui reports no hover for a disabled item unless asked to, and that is just when the user
    // needs the reason.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      ImGui::SetTooltip("%s", saved ? "Ask the provider which models this account can use."
                                    : "Add the account (and its key) first.");
    if (!a.modelsMessage.empty()) AiWrapped(a.modelsMessage, a.modelsOk ? &kAiGreen : &kAiRed);
    ImGui::SetNextItemWidth(w);
    ImGui::InputTextWithHint("Address", ai::DefaultBaseUrl(a.providerField).c_str(), a.addressField.data(),
                             a.addressField.size());
    TooltipIfHovered("Leave empty for the provider's own. For a local model: its server's OpenAI-style address\n"
                     "(Ollama: http://localhost:11434/v1, LM Studio: http://localhost:1234/v1)");
    ImGui::SetNextItemWidth(w * 0.45f);
    ImGui::InputDouble("##pricein", &a.priceInField, 0, 0, "%.3f");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(w * 0.45f);
    ImGui::InputDouble("##priceout", &a.priceOutField, 0, 0, "%.3f");
    ImGui::SameLine();
    ImGui::TextUnformatted("Prices");
    TooltipIfHovered("Optional: what the provider charges for a million tokens sent, and received (from its pricing "
                     "page), so\nthe assistant panel can show what requests cost. Leave at 0 if you don't need it.");
    // The inputs set no limits of their own, so a typed -1 becomes 0 here, before anything below
    // can save it.
    a.priceInField = std::clamp(a.priceInField, 0.0, 100000.0);
    a.priceOutField = std::clamp(a.priceOutField, 0.0, 100000.0);
    // Looked up under the name as it stands in the field, so typing a different name changes the
    // answer at once. An empty name isn't looked up.
    const bool hasKey = a.nameField[0] != '\0' && aihttp::HasKey(a.nameField.data());
    ImGui::SetNextItemWidth(w);
    ImGui::InputTextWithHint("API key", hasKey ? "(saved: type a new one to replace it)" : "(paste your key)",
                             a.keyField.data(), a.keyField.size(), ImGuiInputTextFlags_Password);
    TooltipIfHovered(aihttp::KeysKept()
                         ? "From your account on the provider's site. Kept in your desktop's key store, not in "
                           "Quorel's files."
                         : "From your account on the provider's site. With no key store on this desktop it is kept "
                           "in memory only, until Quorel closes.");
    if (hasKey) {
      ImGui::SameLine();
      ui::CommandSmallButton(app, "Forget the key", "ai.account what=forget_key");
    }
    // Empty when the name will do; any other answer disables the button below.
    const std::string problem = a.NameProblem(app.settings);
    // The one problem spelled out, since an untouched form would otherwise open with a complaint.
    // It is compared by its whole sentence, so the wording must match NameProblem's.
    if (problem == "There's already an account called that.") ImGui::TextColored(kAiOrange, "%s", problem.c_str());
    ImGui::BeginDisabled(!problem.empty());
    // Adding and saving run the same line, which carries none of the form's values.
    ui::CommandButton(app, a.edited == -2 ? "Add" : "Save changes", "ai.account what=save", ImVec2(120 * s, 0));
    ImGui::EndDisabled();
    if (saved) {
      ImGui::SameLine();
      ui::CommandButton(app, "Delete", "ai.account what=delete", ImVec2(90 * s, 0));
      ImGui::SameLine();
      // A test is a request too, so it waits until the running one is done.
      ImGui::BeginDisabled(a.busy);
      ui::CommandButton(app, "Test", "ai.account what=test", ImVec2(90 * s, 0));
      ImGui::EndDisabled();
      if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("Sends a two-word request (no picture, no commands) to check the key, model and address.");
      if (!a.testMessage.empty()) AiWrapped(a.testMessage, a.testOk ? &kAiGreen : &kAiRed);
    }
  }
  SeparatorWithText("What the assistant may do");
  ImGui::SetNextItemWidth(380 * s);
  // Levels 1..3 become places 0..2, and a setting outside that range shows as the nearest one.
  // Choosing the third place runs level=3.
  int level = std::clamp<int>(int(app.settings.ai_access), 1, 3) - 1;
  if (ImGui::Combo("##ailevel", &level, kAiLevels, 3)) app.RunCommandLine("ai.access level=" + std::to_string(level + 1));
  bool stream = app.settings.ai_stream;
  // Like the picture box above, this flips a copy, and SetStream takes the new value.
  if (ImGui::Checkbox("Show answers as they come", &stream)) a.SetStream(stream);
  TooltipIfHovered("The assistant's words appear as it writes them. Turn off for a local server that doesn't stream.");
  ImGui::End();
}

}  // namespace qrl
