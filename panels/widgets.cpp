/*
 * Helpers around Dear ImGui for windows and toolbars: icons that fall back to text, tooltips,
 * widths worked out before an item is drawn, and buttons, checkboxes and menu rows with extras.
 * GlyphShown chooses between icon and text for both drawing and measuring, so a width from
 * IconButtonWidth agrees with what IconButton draws. They work on ImGui's current window, style
 * and last item, so the hover tooltips must come straight after their item. The resting time
 * behind TooltipIfHovered is kept between frames and shared by its callers.
 */
#include "app/widgets.h"

#include <imgui_internal.h>

#include <algorithm>
#include <functional>
#include <string>

#include "app/theme.h"
#include "app/ui_fonts.h"

namespace qrl {

namespace {

constexpr double kTooltipDelay = 0.5;  // seconds the pointer rests before a tooltip shows

// The glyph joins the text ImGui hashes for the item's id, so unless the label carries "###" the
// id differs with and without icons.
std::string WithGlyph(const char* glyph, const char* label) {
  if (!GlyphShown(glyph)) return label;
  return std::string(glyph) + " " + label;
}

}  // namespace

// The answer depends on the font in use at the call. Just the glyph's first character is looked
// up, and a null or empty glyph gives false, so callers fall back to text.
bool GlyphShown(const char* glyph) {
  if (!g_iconsLoaded || !glyph || !*glyph) return false;
  unsigned int code = 0;
  ImTextCharFromUtf8(&code, glyph, nullptr);
  const ImFont* font = ImGui::GetFont();
  // The plain FindGlyph would return the font's replacement character for a missing icon, which
  // would pass for a hit.
  return font && code != 0 && font->FindGlyphNoFallback(ImWchar(code)) != nullptr;
}

std::string IconText(const char* glyph, const char* text) {
  return GlyphShown(glyph) ? std::string(glyph) + "  " + text : std::string(text);
}

void TooltipIfHovered(const char* text) {
  static ImGuiID restingOn = 0;
  static double since = 0;
  if (!text || !*text) return;
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiID id = g.LastItemData.ID;
  if (id == 0) id = ImHashData(&g.LastItemData.Rect, sizeof(ImRect));  // items without an id: by place
  if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
    // Items that aren't hovered come through here too; only the one that holds the timer may clear
    // it, or the others would keep restarting the wait.
    if (restingOn == id) restingOn = 0;
    return;
  }
  if (restingOn != id) {
    restingOn = id;
    since = ImGui::GetTime();
  }
  // A pressed button puts the tooltip away until the pointer rests again:
  // the frame of the press is the window's last picture when the click opens
  // a file dialog, which keeps that picture behind it.
  if (ImGui::IsAnyMouseDown()) since = ImGui::GetTime();
  if (ImGui::GetTime() - since < kTooltipDelay) return;
  ImGui::BeginTooltip();
  ImGui::TextUnformatted(text);
  ImGui::EndTooltip();
}

void TooltipNow(const char* text) {
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

void WrappedTooltip(const char* text) {
  ImGui::BeginTooltip();
  ImGui::PushTextWrapPos(ImGui::GetFontSize() * 34.0f);
  ImGui::TextUnformatted(text);
  ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
}

ImU32 AccentColour() { return g_accentColour | 0xFF000000u; }

void SeparatorWithText(const char* text) {
  ImGui::Spacing();
  ImGui::TextDisabled("%s", text);
  ImGui::SameLine();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float y = at.y + ImGui::GetTextLineHeight() * 0.5f;
  ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x, y), ImVec2(at.x + ImGui::GetContentRegionAvail().x, y),
                                      ImGui::GetColorU32(ImGuiCol_Separator));
  ImGui::NewLine();
}

void SameLineIfFits(float width) {
  // Where SameLine() would put the next item.
  const float next = ImGui::GetCurrentWindow()->DC.CursorPosPrevLine.x + ImGui::GetStyle().ItemSpacing.x;
  // When it doesn't fit nothing is called, and the next item starts a new line as ImGui does by
  // default.
  if (next + width <= ImGui::GetContentRegionMaxAbs().x) ImGui::SameLine();
}

float ButtonWidth(const char* label) {
  return ImGui::CalcTextSize(label, nullptr, true).x + ImGui::GetStyle().FramePadding.x * 2;
}

float CheckboxWidth(const char* label) {
  return ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x + ImGui::CalcTextSize(label, nullptr, true).x;
}

float IconButtonWidth(const char* glyph, const char* label) {
  return GlyphShown(glyph) ? ImGui::GetFrameHeight() : ButtonWidth(label);
}

float ListWidthFor(float widest, float least) {
  const ImGuiStyle& style = ImGui::GetStyle();
  return std::max(least, widest + 2 * style.WindowPadding.x + style.ScrollbarSize + style.ItemSpacing.x);
}

void FieldWidthForLabel(const char* label, float least) {
  const float labelWidth = ImGui::CalcTextSize(label, nullptr, true).x;
  const float room = ImGui::GetContentRegionAvail().x - labelWidth - ImGui::GetStyle().ItemInnerSpacing.x;
  // The label takes its share first: with 300 pixels left, an 80-pixel label and spacing 4, a
  // usual width of 250 shrinks to 216. The least width wins even when the label then runs out of
  // room.
  ImGui::SetNextItemWidth(std::max(least, std::min(room, ImGui::CalcItemWidth())));
}

bool CheckboxWrapped(const char* label, bool* value) {
  ImGui::PushID(label);
  bool changed = ImGui::Checkbox("##box", value);
  ImGui::PopID();
  const char* end = ImGui::FindRenderedTextEnd(label);
  ImGui::SameLine(0, ImGui::GetStyle().ItemInnerSpacing.x);
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(label, end);
  ImGui::PopTextWrapPos();
  // The wrapped text is an item of its own that ImGui doesn't tie to the box, so a press on it
  // flips the value here.
  if (ImGui::IsItemClicked() && !(GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled)) {
    *value = !*value;
    changed = true;
  }
  return changed;
}

bool IconButton(const char* id, const char* glyph, const char* label, const char* tooltip,
                bool enabled) {
  return IconButtonWith(id, glyph, label, tooltip, enabled,
                        [](const char* text, const ImVec2& size) { return ImGui::Button(text, size); });
}

bool IconButtonWith(const char* id, const char* glyph, const char* label, const char* tooltip, bool enabled,
                    const std::function<bool(const char* text, const ImVec2& size)>& button) {
  ImGui::PushID(id);
  ImGui::BeginDisabled(!enabled);
  const ImGuiStyle& style = ImGui::GetStyle();
  float height = style.FramePadding.y * 2 + ImGui::GetFontSize();
  const bool clicked = GlyphShown(glyph) ? button(glyph, ImVec2(height, height)) : button(label, ImVec2(0, height));
  ImGui::EndDisabled();
  // This comes after EndDisabled so the tooltip isn't dimmed with the button. The button callback
  // must leave its button as the last item, since the hover test reads that.
  TooltipIfHovered(tooltip);
  ImGui::PopID();
  return clicked && enabled;
}

void ToolbarSeparator() {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float gap = style.ItemSpacing.x * 1.5f;
  const float height = style.FramePadding.y * 2 + ImGui::GetFontSize();
  ImGui::SameLine(0, 0);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float x = at.x + gap;
  ImGui::GetWindowDrawList()->AddLine(ImVec2(x, at.y + 3), ImVec2(x, at.y + height - 3),
                                      ImGui::GetColorU32(ImGuiCol_Separator));
  // Reserves the room around the line: with item spacing 8 the gap is 12, so the line stands 12 in
  // and the dummy is 25 wide.
  ImGui::Dummy(ImVec2(gap * 2 + 1, height));
}

bool MenuItemWithIcon(const char* glyph, const char* label, const char* shortcut, bool selected,
                      bool enabled) {
  return ImGui::MenuItem(WithGlyph(glyph, label).c_str(), shortcut, selected, enabled);
}

bool BeginMenuWithIcon(const char* glyph, const char* label, bool enabled) {
  return ImGui::BeginMenu(WithGlyph(glyph, label).c_str(), enabled);
}

bool SelectableWithShortcut(const char* label, const char* shortcut, bool selected) {
  bool clicked = ImGui::Selectable(label, selected, ImGuiSelectableFlags_SpanAvailWidth);
  if (shortcut && *shortcut) {
    ImVec4 colour = ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled);
    colour.w *= ImGui::GetStyle().Alpha;
    if (colour.w > 0) {
      ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
      ImVec2 size = ImGui::CalcTextSize(shortcut);
      float x = max.x - ImGui::GetStyle().FramePadding.x * 0.5f - size.x;
      // Centres the shortcut in the row's height: a row from 100 to 120 with 14-pixel text puts it
      // at 103.
      float y = min.y + (max.y - min.y - size.y) * 0.5f;
      ImGui::GetWindowDrawList()->AddText(ImVec2(x, y), ImGui::GetColorU32(colour), shortcut);
    }
  }
  return clicked;
}

}  // namespace qrl
