#pragma once
#include <imgui.h>

#include <functional>
#include <string>

// Small widgets that the panels use everywhere.
namespace qrl {

// Shows the text as the last item's tooltip once the pointer has rested on it
// for half a second, disabled items included. Nothing for a null or empty text;
// the text is shown as it stands (never read as a format).
void TooltipIfHovered(const char* text);

// The same, shown at once, as soon as the pointer is over the last item
// (disabled items included).
void TooltipNow(const char* text);

// A tooltip shown now (call it while the item is hovered) whose text wraps at
// 34 font heights, for long texts.
void WrappedTooltip(const char* text);

// The theme's accent colour, opaque, for drawing.
ImU32 AccentColour();

// A separator line carrying a heading at its left.
void SeparatorWithText(const char* text);
// After an item: puts the next one, `width` wide, on the same line when it fits
// in the rest of the line, else on the next line, so that a row of buttons
// wraps in a narrow window rather than running past its edge.
void SameLineIfFits(float width);
// The width of a button labelled `label` (SmallButton: no frame padding above
// and below, the same at its sides).
float ButtonWidth(const char* label);
// The width of a bordered, scrolling list (a child window) whose longest line
// is `widest` pixels of text: room for that line, the list's padding and its
// scroll bar, and never less than `least`.
float ListWidthFor(float widest, float least);
// The width of a check box or radio button with its label.
float CheckboxWidth(const char* label);
// The width of IconButton(glyph, label).
float IconButtonWidth(const char* glyph, const char* label);
// Makes the next field narrow enough for its label (the text before any "##")
// to show beside it, but no narrower than `least`.
void FieldWidthForLabel(const char* label, float least);
// A check box whose label wraps at the window's edge; a click on the label
// ticks it too.
bool CheckboxWrapped(const char* label, bool* value);
// True when the icon font was loaded and holds the glyph (UTF-8); the widgets
// below show their text labels otherwise.
bool GlyphShown(const char* glyph);
// A button's text with the icon glyph and two spaces before it when the icon
// font holds the glyph, else the text alone.
std::string IconText(const char* glyph, const char* text);

// A button showing an icon glyph when the icon font was loaded (a square of the
// frame's height), else the text label; disabled when not enabled; with a
// tooltip. True when clicked.
bool IconButton(const char* id, const char* glyph, const char* label, const char* tooltip,
                bool enabled = true);
// The same drawn by `button` (given the glyph or the label and the size):
// the panel layer's command and view items (panels/action_items.h).
bool IconButtonWith(const char* id, const char* glyph, const char* label, const char* tooltip, bool enabled,
                    const std::function<bool(const char* text, const ImVec2& size)>& button);

// A thin vertical line between toolbar groups on the current row: one and a
// half item spacings either side, from 3 pixels below the top of the button
// row to 3 pixels above its bottom, in the style's separator colour.
void ToolbarSeparator();

// A menu item with an icon glyph before its label when the icon font was
// loaded. True when chosen.
bool MenuItemWithIcon(const char* glyph, const char* label, const char* shortcut = nullptr,
                      bool selected = false, bool enabled = true);

// A sub-menu with an icon glyph before its label when the icon font was
// loaded. True while open (then EndMenu must follow).
bool BeginMenuWithIcon(const char* glyph, const char* label, bool enabled = true);

// A full-width selectable row with a shortcut text drawn dimmed at its right
// end. True when clicked.
bool SelectableWithShortcut(const char* label, const char* shortcut, bool selected);

}  // namespace qrl
