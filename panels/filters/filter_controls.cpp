// The kinds' controls in the Filter window: the custom controls of Levels,
// Curves, Replace colours, Gradient map, Rotate and Auto-shade (also drawn by
// the adjustment section of the Layers window for Levels and Curves), and the
// plain controls of every other kind. Each writes straight into the settings
// it is given.
#include "panels/filters/filter_controls.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/app.h"
#include "app/filters/filter_controls.h"
#include "app/filters/filter_module.h"
#include "app/widgets.h"
#include "filters/filter_maths.h"
#include "filters/histogram.h"
#include "panels/action_items.h"
#include "panels/layers/layers_window.h"

namespace qrl {
namespace {

// Each control here is redrawn from the settings every frame and writes an edit back in that same
// frame, so there is no separate apply step. DrawLevelsCurves takes the kinds with custom editors
// and answers false for the rest, which DrawFilterKindControls then covers through four switches.
// The settings' general fields (a, b, c, n, flag) mean something different for each kind, so a
// range belongs to its case and not to the field. Two things outlive a frame besides the settings:
// the curve point being dragged, kept in the filtering state, and the id of the curve box it was
// grabbed in.
constexpr ImGuiSliderFlags kKindClamp = ImGuiSliderFlags_AlwaysClamp;

// Taken from the space left at the cursor, so the answer shrinks after a SameLine; the remaining
// 38 percent is for the label, which Dear ImGui puts to the right of a field.
float KindControlWidth() { return 0.62f * ImGui::GetContentRegionAvail().x; }

// The next control that wide, narrowed where its label would not fit beside it.
void KindControlWidthFor(const char* label) {
  ImGui::SetNextItemWidth(KindControlWidth());
  FieldWidthForLabel(label, 1.0f);
}

// Returns true only in a frame where the value changed. The default flag matters for typed input:
// a Dear ImGui slider accepts a typed number outside its range unless AlwaysClamp is set. The
// tooltip call has to follow its widget directly, because hovering is asked of the last item
// drawn.
bool KindSlider(const char* label, float* value, float min, float max, const char* format,
            const char* tooltip = nullptr, ImGuiSliderFlags flags = kKindClamp) {
  KindControlWidthFor(label);
  const bool changed = ImGui::SliderFloat(label, value, min, max, format, flags);
  TooltipIfHovered(tooltip);
  return changed;
}

// A positive width is used exactly as given, without the narrowing for a label, which suits fields
// whose label is hidden behind "##". Passing 0 as the flags lets typed values go past the range.
bool KindSliderWhole(const char* label, int32_t* value, int32_t min, int32_t max, const char* format,
                 const char* tooltip = nullptr, ImGuiSliderFlags flags = kKindClamp, float width = 0) {
  if (width > 0)
    ImGui::SetNextItemWidth(width);
  else
    KindControlWidthFor(label);
  const bool changed = ImGui::SliderInt(label, value, min, max, format, flags);
  TooltipIfHovered(tooltip);
  return changed;
}

void KindCheckbox(const char* label, bool* value, const char* tooltip = nullptr) {
  ImGui::Checkbox(label, value);
  TooltipIfHovered(tooltip);
}

// A radio button for one value of a whole-number field: chosen while the
// field holds it, and choosing it sets the field to it.
bool KindRadio(const char* label, int32_t* field, int32_t value, const char* tooltip = nullptr) {
  // RadioButton returns true only in the frame it is pressed, so `chosen` means "just pressed" and
  // not "is the current value". If the field holds a value that none of its buttons has, they are
  // all drawn empty and the field is left as it is.
  const bool chosen = ImGui::RadioButton(label, *field == value);
  if (chosen) *field = value;
  TooltipIfHovered(tooltip);
  return chosen;
}

// The palette set is the active view's, and set 0 when no view is active. A reference is passed on
// and no copy is made here, so fetch it again each frame instead of keeping it.
const std::vector<Rgb>& KindPaletteColours(const App& app, const Document& document) {
  return document.PaletteColours(app.workspace.activeView ? app.workspace.activeView->paletteSet : 0);
}

void LevelsChannelCombo(FilterSettings& s) {
  ImGui::SetNextItemWidth(KindControlWidth());
  // The entries are separated by null characters, and the literal's own terminator after the last
  // one ends the list. The chosen index is stored as it is: 0 for all three channels, then 1, 2
  // and 3 for red, green and blue, the numbers DrawFilterHistogram tests when it picks the colour
  // of its bars.
  ImGui::Combo("Channel", &s.channel, "Red, green and blue\0Red\0Green\0Blue\0");
}

void DrawLevelsControls(App& app, FilterSettings& s, Document& document) {
  LevelsChannelCombo(s);
  const float width = ImGui::GetContentRegionAvail().x;
  const float height = 80 * app.shell.dpiScale;
  DrawFilterHistogram(app, s, document, width, height, false);
  // The histogram leaves the cursor where it was, so this reserves its space; without it the Input
  // fields would be drawn over the bars.
  ImGui::Dummy(ImVec2(width, height));
  ImGui::SetNextItemWidth(KindControlWidth());
  // The value moves by 0.5 for each pixel dragged, so 10 pixels is about 5 levels. The pair widget
  // also limits each half by the other, which keeps black from being dragged past white.
  ImGui::DragFloatRange2("Input", &s.inblack, &s.inwhite, 0.5f, 0, 255, "Black %.0f", "White %.0f", kKindClamp);
  // On a logarithmic scale from 0.2 to 5 the neutral gamma of 1 sits exactly in the middle, since
  // 0.2 is 1/5; on a linear one it would be crowded into the first sixth of the slider.
  KindSlider("Gamma", &s.c, 0.2f, 5, "%.2f", nullptr, kKindClamp | ImGuiSliderFlags_Logarithmic);
  ImGui::SetNextItemWidth(KindControlWidth());
  ImGui::DragFloatRange2("Output", &s.outblack, &s.outwhite, 0.5f, 0, 255, "Black %.0f", "White %.0f", kKindClamp);
  TooltipIfHovered("Squeeze the result between these (e.g. raise black to fade shadows).");
  if (ui::ViewSmallButton("Auto")) {
    // The picture is built and counted only in the frame of the press. The counts are those of the
    // channel chosen above, and AutoLevels then turns them into new values in the settings.
    HistogramPicture picture;
    MakeAutoLevelsPicture(*app.filtering, document, picture);
    std::array<uint32_t, 256> counts{};
    Histogram(picture.image, s.channel, counts);
    AutoLevels(counts, s);
  }
  TooltipIfHovered("Set the input black and white to the darkest and lightest colours used.");
}

// Histogram, mouse area and points share one square, and the order matters. The histogram goes
// first because it doesn't move the cursor, the invisible button then claims the same square for
// the mouse, and the points are drawn last, after this frame's edits, so they show the curve as it
// now stands.
void DrawCurvesControls(App& app, FilterSettings& s, Document& document) {
  LevelsChannelCombo(s);
  const float scale = app.shell.dpiScale;
  const float side = std::min(ImGui::GetContentRegionAvail().x, 240 * scale);
  // Dear ImGui asserts on an invisible button of zero size, so a window with no room left gets
  // only the channel list.
  if (side <= 0) return;
  DrawFilterHistogram(app, s, document, side, side, true);
  const ImVec2 corner = ImGui::GetCursorScreenPos();
  ImGui::InvisibleButton("curve", ImVec2(side, side), ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
  const CurveBox box{corner.x, corner.y, side, scale};
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  // A point's index counts x, y pairs and not single floats; -1 means the pointer is on no point.
  // It is worked out before any edit of this frame.
  const int32_t under = ImGui::IsItemHovered() ? CurvePointAt(s.curve, box, mouse.x, mouse.y) : -1;
  int32_t& dragged = app.filtering->state.curveDragPoint;
  // The Filter window and the Layers window may both show a curve box: the
  // drag belongs to the one it began in.
  static ImGuiID dragBox = 0;
  // The id is hashed together with the enclosing window and pushed ids, so the same "curve" label
  // gives a different number in each place the editor is shown.
  const ImGuiID thisBox = ImGui::GetID("curve");
  // True only in the frame of the press. A press on empty space adds a point and grabs it at once,
  // while a press on a point grabs that one; either way the code below already moves it in this
  // same frame.
  if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) {
    dragBox = thisBox;
    if (under < 0) {
      const auto at = CurveUnitsAt(box, mouse.x, mouse.y);
      dragged = AddCurvePoint(s.curve, at[0], at[1]);
    } else {
      dragged = under;
    }
  }
  // `dragged` is shared by every curve box, so without this test a second box would move its own
  // point of the same index, or see the button up and end the drag itself.
  if (dragBox != thisBox) {
    // another box's drag: leave this curve alone
  } else if (dragged >= 0 && ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
    const auto at = CurveUnitsAt(box, mouse.x, mouse.y);
    // The points are deliberately not sorted while the button is down: sorting could give the
    // dragged point another index, and the next frame would then move a different one.
    MoveCurvePoint(s.curve, dragged, at[0], at[1]);
  } else if (dragged >= 0) {
    // On release the order by x is restored. A new point dragged to (255, 0) on the straight curve
    // ends up between the two old ones, as 0,0, 255,0, 255,255. Only after that is the drag marked
    // as over with -1.
    SortCurvePoints(s.curve);
    dragged = -1;
  }
  if (ImGui::IsItemClicked(ImGuiMouseButton_Right) && under >= 0) RemoveCurvePoint(s.curve, under);

  const float radius = 4 * scale;
  if (radius >= 0.5f) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
    // The curve is a flat list of x, y pairs from 0 to 255; testing i + 1 stops a lone last value
    // from being read as a point.
    for (size_t i = 0; i + 1 < s.curve.size(); i += 2) {
      // Screen y grows downwards, so the output value is subtracted from the bottom edge. With a
      // side of 240, the point (51, 204) is drawn 48 pixels from the left and 240 - 192 = 48 from
      // the top.
      const ImVec2 at(corner.x + side * s.curve[i] / 255, corner.y + side - side * s.curve[i + 1] / 255);
      draw->AddCircleFilled(at, radius, int32_t(i / 2) == under ? AccentColour() : text);
    }
  }
  ImGui::TextWrapped("Click to add a point, drag to move, right-click to remove.");
  if (ui::ViewSmallButton("Straight line")) s.curve = StraightCurve();
  ImGui::SameLine();
  if (ui::ViewSmallButton("Gentle S (more contrast)")) s.curve = GentleSCurve();
}

void DrawReplaceColoursControls(App& app, FilterSettings& s, Document& document) {
  const std::vector<Rgb>& palette = KindPaletteColours(app, document);
  const float side = ImGui::GetFrameHeight();
  // The pair to remove is only noted inside the loop and taken out after it, so the list doesn't
  // shift under the rows still to be drawn.
  int32_t removed = -1;
  for (size_t i = 0; i + 1 < s.replace.size(); i += 2) {
    // Every row has a button labelled "x"; the row number pushed here is what gives each of them
    // its own id.
    ImGui::PushID(int(i / 2));
    // The numbers are stored unsigned. Capping them at the largest int32 keeps a huge one from
    // turning negative in the cast, and the swatch then clamps it to the palette. The text beside
    // it shows the stored number itself.
    DrawColourSwatch(palette, int32_t(std::min<uint32_t>(s.replace[i], 0x7fffffff)), side);
    ImGui::SameLine();
    ImGui::Text("%d  ->", int32_t(s.replace[i]));
    ImGui::SameLine();
    DrawColourSwatch(palette, int32_t(std::min<uint32_t>(s.replace[i + 1], 0x7fffffff)), side);
    ImGui::SameLine();
    ImGui::Text("%d", int32_t(s.replace[i + 1]));
    ImGui::SameLine();
    if (ui::ViewSmallButton("x")) removed = int32_t(i / 2);
    ImGui::PopID();
  }
  if (removed >= 0) RemoveReplacePair(s, removed);
  if (s.replace.size() < 2) ImGui::TextUnformatted("No colours to replace yet.");
  const int32_t left = app.strokes->tools.leftColour, right = app.strokes->tools.rightColour;
  // The label is also the button's id, so the id changes with the drawing colours. Pressing it
  // again with the same two colours adds the same pair again as a further row.
  if (ui::ViewButton(("Add: colour " + std::to_string(left) + " -> colour " + std::to_string(right)).c_str()))
    AddReplacePair(s, uint32_t(left), uint32_t(right));
  TooltipIfHovered("Replaces the left colour with the right colour. Pick them in the palette, then add.");
  KindSlider("Similar colours too", &s.a, 0, 50, "%.0f%%",
         "0%: only the exact colour. Higher: colours close to it are replaced as well.");
}

void DrawGradientMapControls(App& app, FilterSettings& s, Document& document) {
  DrawColourRange(app, "Map onto", s, KindPaletteColours(app, document));
  ImGui::Checkbox("Reversed (light onto the start)", &s.flag);
  // The field is a number but the checkbox needs a bool, hence the local copy. Any non-zero value
  // shows as ticked, and the field is written only when the box is pressed, so just showing it
  // changes nothing.
  bool ordered = s.dither != 0;
  if (ImGui::Checkbox("Ordered dithering between steps", &ordered)) s.dither = ordered ? 1 : 0;
  ImGui::TextWrapped("Each pixel's brightness picks a colour along the range.");
}

void DrawRotateControls(FilterSettings& s) {
  KindSlider("Angle", &s.a, -180, 180, "%.1f degrees");
  for (size_t i = 0; i < kRotatePresets.size(); ++i) {
    if (i > 0) ImGui::SameLine();
    char label[16];
    // The sign flag gives "+45" and "-90", and the text also serves as the button's id, so the
    // presets must stay distinct once rounded to whole degrees.
    std::snprintf(label, sizeof label, "%+.0f", double(kRotatePresets[i]));
    if (ui::ViewSmallButton(label)) s.a = kRotatePresets[i];
  }
  KindCheckbox("Clean (pixel art)", &s.flag,
           "Enlarges 8 times with Scale2x, turns, and samples back down (RotSprite style):\nlines and edges stay "
           "clean and no new colours appear. Off: plain nearest-neighbour turning.");
  ImGui::TextUnformatted("Turns the selection (or the layer) about its middle.");
}

void DrawAutoShadeControls(App& app, FilterSettings& s, Document& document) {
  KindSlider("Light from", &s.a, 0, 360, "%.0f degrees");
  ImGui::SameLine();
  // Puts the angle into words beside the slider: 180 degrees reads "left" and 350 reads "right".
  ImGui::Text("(%s)", LightDirection(s.a));
  KindSliderWhole("Edge width", &s.n, 1, 16, "%d px",
              "How far in from the edge the shapes curve: small for flat-topped, large for round.");
  // Two radio buttons stand for one bool, so exactly one is always marked. The flag is tested
  // again below them, so a press swaps the controls underneath in the same frame. Both modes keep
  // their strength in the same field, under different ranges and units.
  if (ImGui::RadioButton("Move along a colour ramp", !s.flag)) s.flag = false;
  TooltipIfHovered("The classic way: the palette has ramps (dark to light), and each pixel moves along its ramp.");
  if (ImGui::RadioButton("Lighten and darken, then fit to the palette", s.flag)) s.flag = true;
  if (s.flag) {
    KindSlider("Strength", &s.b, 0, 4, "%.1f");
  } else {
    KindSlider("Strength", &s.b, 0, 8, "%.1f steps");
    DrawColourRange(app, "Ramp, dark to light", s, KindPaletteColours(app, document));
  }
}

}  // namespace

void DrawFilterHistogram(const App& app, const FilterSettings& settings, const Document& document, float width,
                         float height, bool withCurve) {
  // Nothing is drawn without an area, which also keeps the sizes below positive.
  if (width <= 0 || height <= 0) return;
  const std::array<uint32_t, 256>& counts = HistogramCounts(*app.filtering, document, settings.channel);
  // At least 1, so that with nothing counted the division below is not by zero.
  const uint32_t tallest = std::max<uint32_t>(1, *std::max_element(counts.begin(), counts.end()));

  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 topLeft = ImGui::GetCursorScreenPos();
  const float left = topLeft.x, top = topLeft.y, bottom = top + height;
  draw->AddRectFilled(topLeft, ImVec2(left + width, bottom), ImGui::GetColorU32(ImGuiCol_FrameBg));
  // The theme's grey serves for all channels together; one of the three lines below replaces it
  // when a single channel is shown.
  ImU32 bar = ImGui::GetColorU32(ImGuiCol_TextDisabled);
  if (settings.channel == 1) bar = IM_COL32(220, 70, 70, 160);
  if (settings.channel == 2) bar = IM_COL32(70, 190, 70, 160);
  if (settings.channel == 3) bar = IM_COL32(80, 120, 230, 160);
  for (int32_t i = 0; i < 256; ++i) {
    if (counts[size_t(i)] == 0) continue;
    const float x0 = left + float(i) * width / 256;
    // Each bar is at least one pixel wide. In a box 128 pixels wide a level has only half a pixel,
    // so neighbouring bars overlap instead of fading away.
    const float x1 = std::max(x0 + 1, left + float(i + 1) * width / 256);
    // The square root keeps rare levels visible beside a dominant one: in a box 80 pixels high, a
    // level with a quarter of the tallest count rises 40 pixels, not 20.
    const float rise = height * std::sqrt(float(counts[size_t(i)]) / float(tallest));
    draw->AddRectFilled(ImVec2(x0, bottom - rise), ImVec2(x1, bottom), bar);
  }
  if (withCurve) {
    const std::array<uint8_t, 256> table = CurveTable(settings.curve);
    const ImU32 accent = AccentColour();
    // A fully transparent accent would leave nothing to see, so the 255 line segments are skipped.
    if ((accent & IM_COL32_A_MASK) != 0) {
      auto at = [&](int32_t i) {
        // Divided by 255 where the bars use 256: bars fill 256 slots, while the curve joins 256
        // points, the first on the left edge and the last on the right. Output 255 is at the top.
        return ImVec2(left + float(i) * width / 255 + 0.5f, bottom - float(table[size_t(i)]) * height / 255 + 0.5f);
      };
      for (int32_t i = 1; i < 256; ++i) draw->AddLine(at(i - 1), at(i), accent, 2);
    }
  }
  // The border is drawn last so that bars and curve don't cover it.
  draw->AddRect(topLeft, ImVec2(left + width, bottom), ImGui::GetColorU32(ImGuiCol_Border), 0, 0, 1);
}

void DrawColourSwatch(const std::vector<Rgb>& palette, int32_t colour, float side) {
  // The position is read before the Dummy, which moves the cursor on. The square is then painted
  // into the space just reserved, and with an empty palette only its outline appears.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(side, side));
  ImDrawList* draw = ImGui::GetWindowDrawList();
  if (!palette.empty()) {
    const Rgb c = palette[size_t(ClampColourNumber(colour, int32_t(palette.size())))];
    draw->AddRectFilled(at, ImVec2(at.x + side, at.y + side), IM_COL32(c.r, c.g, c.b, 255));
  }
  draw->AddRect(at, ImVec2(at.x + side, at.y + side), ImGui::GetColorU32(ImGuiCol_Border), 0, 0, 1);
}

// The two ends may be stored in either order, and that order is kept; only the text and the
// swatches use the sorted pair. First 7 and last 3 read "colours 3 to 7". The sorted pair is taken
// before the button, so the new range shows from the next frame. The label is pushed as an id to
// keep this row's button apart from one in another row.
void DrawColourRange(App& app, const char* label, FilterSettings& settings, const std::vector<Rgb>& palette) {
  ImGui::PushID(label);
  const int32_t low = std::min(settings.first, settings.last), high = std::max(settings.first, settings.last);
  ImGui::Text("%s: colours %d to %d", label, low, high);
  SameLineIfFits(ButtonWidth("Left to right colour"));
  if (ui::ViewSmallButton("Left to right colour")) {
    settings.first = app.strokes->tools.leftColour;
    settings.last = app.strokes->tools.rightColour;
  }
  const ImGuiStyle& style = ImGui::GetStyle();
  const int32_t count = RangeSwatchCount(low, high);
  // The swatches share the line, smaller when there are too many for it.
  const float side = std::min(0.7f * (style.FramePadding.y * 2 + ImGui::GetFontSize()),
                              (ImGui::GetContentRegionAvail().x - float(count - 1)) / float(count));
  // The gap of one pixel matches the count - 1 pixels taken off the line above. With 320 pixels
  // for 32 swatches each is (320 - 31) / 32, about 9 pixels. The style must be popped after the
  // loop, or the narrow gap would spread to later controls.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(1, style.ItemSpacing.y));
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) ImGui::SameLine();
    DrawColourSwatch(palette, low + i, side);
  }
  ImGui::PopStyleVar();
  ImGui::PopID();
}

bool DrawLevelsCurves(App& app, FilterSettings& settings, Document& document) {
  // The return value tells the caller whether the kind was handled, so a custom editor added here
  // needs its own case that returns true. A stored number matching no case ends in the default.
  switch (FilterKind(settings.kind)) {
    case FilterKind::Levels: DrawLevelsControls(app, settings, document); return true;
    case FilterKind::Curves: DrawCurvesControls(app, settings, document); return true;
    case FilterKind::ReplaceColours: DrawReplaceColoursControls(app, settings, document); return true;
    case FilterKind::GradientMap: DrawGradientMapControls(app, settings, document); return true;
    case FilterKind::Rotate: DrawRotateControls(settings); return true;
    case FilterKind::AutoShade: DrawAutoShadeControls(app, settings, document); return true;
    default: return false;
  }
}

void DrawFilterColourField(App& app, FilterSettings& settings, Document& document, const char* label) {
  ImGui::PushID(label);
  const std::vector<Rgb>& palette = KindPaletteColours(app, document);
  const int32_t count = document.palettes.empty() ? 0 : document.PaletteSize();
  if (!palette.empty()) {
    // Clamped twice: first to the size the document gives, then to the list actually indexed, so
    // the index fits that list even if the two differ. With three colours, number 40 shows the
    // last one, index 2.
    const Rgb c = palette[size_t(ClampColourNumber(ClampColourNumber(settings.colour, count), int32_t(palette.size())))];
    const float side = ImGui::GetFontSize() + 2 * ImGui::GetStyle().FramePadding.y;
    ImGui::ColorButton("##swatch", ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1),
                       ImGuiColorEditFlags_NoTooltip, ImVec2(side, side));
    ImGui::SameLine();
  }
  // This shows the number as stored, so a colour beyond the palette still reads "colour 40" beside
  // a swatch of the last colour. Drawing the row never alters the setting.
  ImGui::Text("%s: colour %d", label, settings.colour);
  ImGui::SameLine();
  // Here the clamped number is what gets stored: a left colour of 9 with a palette of three
  // becomes 2.
  if (ui::ViewSmallButton("Use left colour")) settings.colour = ClampColourNumber(app.strokes->tools.leftColour, count);
  ImGui::PopID();
}

namespace {

// The colour kinds: brightness, hue, balance, levels of colour, and fitting to
// the palette.
void DrawColourKindControls(FilterKind kind, FilterSettings& s) {
  // Kinds that belong to another group fall through to the default and draw nothing, which is what
  // lets DrawFilterKindControls call all four groups in turn.
  switch (kind) {
    case FilterKind::BrightnessContrast:
      KindSlider("Brightness", &s.a, -100, 100, "%.0f");
      KindSlider("Contrast", &s.b, -100, 100, "%.0f");
      KindSlider("Gamma", &s.c, 0.2f, 5, "%.2f", nullptr, kKindClamp | ImGuiSliderFlags_Logarithmic);
      break;
    case FilterKind::HueSaturation:
      KindSlider("Hue", &s.a, -180, 180, "%.0f degrees");
      KindSlider("Saturation", &s.b, -100, 100, "%.0f");
      KindSlider("Lightness", &s.c, -100, 100, "%.0f");
      break;
    case FilterKind::ColourBalance:
      KindSlider("Red", &s.a, -100, 100, "%.0f");
      KindSlider("Green", &s.b, -100, 100, "%.0f");
      KindSlider("Blue", &s.c, -100, 100, "%.0f");
      break;
    case FilterKind::Posterise: KindSliderWhole("Levels", &s.n, 2, 16, "%d"); break;
    case FilterKind::Invert: ImGui::TextUnformatted("Each colour becomes its opposite."); break;
    case FilterKind::Greyscale: ImGui::TextUnformatted("Each colour becomes its brightness, as a grey."); break;
    case FilterKind::FitToPalette:
      // The text is passed as an argument and not as the format, so a percent sign added to it
      // later would print as typed.
      ImGui::TextWrapped("%s",
                         "Fits the colours to the palette, or to a range of it, with the dithering below. Useful "
                         "after changing the palette, or to bring art into a few colours.");
      break;
    default: break;
  }
}

// The kinds that work on pixels and shapes: blur, sharpen, noise, pixelate,
// outlines, shadows, clean-up and growing.
void DrawPixelKindControls(FilterKind kind, App& app, FilterSettings& s, Document& document) {
  switch (kind) {
    case FilterKind::Blur:
      // The logarithmic scale gives small radii more of the slider: halfway along is about 2.8 px,
      // where a linear one would be at 8.25.
      KindSlider("Radius", &s.a, 0.5f, 16, "%.1f px", nullptr, kKindClamp | ImGuiSliderFlags_Logarithmic);
      break;
    case FilterKind::Sharpen:
      KindSlider("Amount", &s.a, 0, 300, "%.0f%%");
      KindSlider("Radius", &s.b, 0.5f, 8, "%.1f px");
      break;
    case FilterKind::Noise:
      KindSlider("Amount", &s.a, 0, 100, "%.0f");
      CheckboxWrapped("Same on every channel (no colour speckles)", &s.flag);
      // The seed changes only on a press, so the pattern keeps its seed while the amount is
      // adjusted.
      if (ui::ViewSmallButton("New noise")) s.seed = NextNoiseSeed(s.seed);
      break;
    case FilterKind::Pixelate: KindSliderWhole("Pixel size", &s.n, 2, 64, "%d px"); break;
    case FilterKind::Outline:
      DrawFilterColourField(app, s, document, "Outline");
      KindSliderWhole("Thickness", &s.n, 1, 8, "%d px");
      KindCheckbox("Inside the shapes", &s.flag, "Off: around the outside of the shapes. On: their edge pixels.");
      ImGui::Checkbox("Round corners too (8-way)", &s.eight);
      break;
    case FilterKind::DropShadow: {
      DrawFilterColourField(app, s, document, "Shadow");
      // Measured once, before the first field: after the SameLine less space is left, and the
      // second half would come out narrower than the first.
      const float half = KindControlWidth() / 2;
      // The flags are 0 here, unlike most sliders in this code: dragging stays within 16 pixels
      // either way, but a typed 40 is kept. The label is hidden, and the format carries the name
      // instead.
      KindSliderWhole("##dx", &s.dx, -16, 16, "Right %d", nullptr, 0, half);
      ImGui::SameLine();
      KindSliderWhole("##dy", &s.dy, -16, 16, "Down %d", nullptr, 0, half);
      break;
    }
    case FilterKind::CleanUpStrayPixels:
      KindRadio("Lone pixels only", &s.n, 0);
      KindRadio("Also thin spurs", &s.n, 1, "Pixels that touch at most one of their own colour, as well as lone ones.");
      ImGui::TextDisabled("Each stray pixel takes its neighbours' most common colour.");
      break;
    case FilterKind::GrowOrShrink:
      KindSliderWhole("Amount", &s.n, -8, 8, "%+d px");
      ImGui::Checkbox("Round corners too (8-way)", &s.eight);
      ImGui::TextDisabled("Growing copies each shape's own edge colours.");
      break;
    default: break;
  }
}

// The photographic adjustments: exposure, white balance, toning, selective
// colour and colour look-up tables.
void DrawPhotoKindControls(FilterKind kind, App& app, FilterSettings& s) {
  switch (kind) {
    case FilterKind::Exposure:
      KindSlider("Exposure", &s.a, -4, 4, "%+.2f stops");
      // TextDisabled doesn't wrap by itself; a wrap position of 0 makes it break at the window's
      // edge. Each push needs its pop, or later text would wrap as well.
      ImGui::PushTextWrapPos(0.0f);
      ImGui::TextDisabled("Like opening up or stopping down a camera: +1 doubles the light.");
      ImGui::PopTextWrapPos();
      break;
    case FilterKind::WhiteBalance:
      KindSlider("Temperature", &s.a, -100, 100, "%.0f", "Cooler (blue) to warmer (orange).");
      KindSlider("Tint", &s.b, -100, 100, "%.0f", "Green to magenta.");
      break;
    case FilterKind::Vibrance:
      KindSlider("Vibrance", &s.a, -100, 100, "%.0f",
             "Strengthens muted colours most, leaving already strong ones (and skin tones) gentler.");
      KindSlider("Saturation", &s.b, -100, 100, "%.0f");
      break;
    case FilterKind::ShadowsAndHighlights:
      KindSlider("Shadows", &s.a, 0, 100, "%.0f", "Lift the dark areas.");
      KindSlider("Highlights", &s.b, 0, 100, "%.0f", "Bring down the bright areas.");
      break;
    case FilterKind::SplitToning:
      KindSlider("Shadow hue", &s.a, 0, 360, "%.0f degrees");
      KindSlider("Highlight hue", &s.b, 0, 360, "%.0f degrees");
      KindSlider("Balance", &s.c, -100, 100, "%.0f", "Towards the shadows' tint, or the highlights'.");
      // The strength is the whole-number field because the two hues and the balance already take
      // a, b and c.
      KindSliderWhole("Strength", &s.n, 0, 100, "%d");
      break;
    case FilterKind::Sepia: KindSlider("Strength", &s.a, 0, 100, "%.0f%%"); break;
    case FilterKind::Duotone:
      KindSlider("Dark hue", &s.a, 0, 360, "%.0f degrees");
      KindSlider("Light hue", &s.b, 0, 360, "%.0f degrees");
      KindSlider("Saturation", &s.c, 0, 100, "%.0f%%",
             "Brightness maps from the dark tone to the light one: 0% is plain grey.");
      break;
    case FilterKind::SelectiveColour:
      ImGui::SetNextItemWidth(KindControlWidth());
      // The list index is stored in n, from 0 for reds to 5 for magentas, so reordering the names
      // would change what saved numbers stand for.
      ImGui::Combo("Colours", &s.n, "Reds\0Yellows\0Greens\0Cyans\0Blues\0Magentas\0");
      KindSlider("Hue", &s.a, -60, 60, "%.0f degrees");
      KindSlider("Saturation", &s.b, -100, 100, "%.0f");
      KindSlider("Lightness", &s.c, -100, 100, "%.0f",
             "Only that range of colours changes (its neighbours blend in); greys are untouched.");
      break;
    case FilterKind::ColourLookUp:
      ImGui::TextUnformatted(LutLabel(s).c_str());
      if (s.lutsize > 0) {
        ImGui::SameLine();
        ImGui::TextDisabled("(%d steps)", s.lutsize);
      }
      if (ui::ViewButton("Choose a .cube file...")) {
        // The file is loaded into a copy, which replaces the settings only on success. If the
        // choice answers false, the table in use and its strength stay as they were.
        FilterSettings copy = s;
        if (ChooseLutFile(*app.filtering, copy)) s = std::move(copy);
      }
      KindSlider("Strength", &s.a, 0, 100, "%.0f%%", "How much of the look to use: 100% is the table exactly.");
      break;
    default: break;
  }
}

// The looks: film grain, vignette, painterly and drawn styles, halftone and
// posterising for few colours.
void DrawArtisticKindControls(FilterKind kind, App& app, FilterSettings& s, Document& document) {
  switch (kind) {
    case FilterKind::FilmGrain:
      KindSlider("Amount", &s.a, 0, 100, "%.0f");
      KindSlider("Size", &s.b, 1, 8, "%.1f pixels", "1: single-pixel grain; bigger: soft clumps, like faster film.");
      KindCheckbox("Colour grain", &s.flag,
               "Off: the same in red, green and blue (greys stay grey). On: each its own, like colour film.");
      ImGui::SameLine();
      // The next seed is derived from the current one, so the same starting seed leads to the same
      // series of patterns.
      if (ui::ViewSmallButton("New grain")) s.seed = NextGrainSeed(s.seed);
      TooltipIfHovered("Another random pattern.");
      break;
    case FilterKind::Vignette: {
      KindSlider("Amount", &s.a, -100, 100, "%.0f", "Above 0 darkens the edges; below 0 lightens them.");
      KindSlider("Size", &s.b, 0, 100, "%.0f", "How much of the middle stays clear.");
      KindSlider("Softness", &s.c, 0, 100, "%.0f");
      bool selected = false;
      // Finds the open session that holds this very document, compared by address, and asks
      // whether it has a selection. This decides only the wording of the note; with no matching
      // session it says the picture.
      for (const auto& session : app.workspace.sessions)
        if (session && session->document.get() == &document) selected = !session->selection.Empty();
      ImGui::TextDisabled(selected ? "Centred on the selection." : "Centred on the picture.");
      break;
    }
    case FilterKind::SmoothKeepingEdges:
      KindSliderWhole("Radius", &s.n, 1, 6, "%d px");
      KindSlider("Edges", &s.a, 5, 100, "%.0f",
             "How different two colours must be to count as an edge (kept sharp). Higher smooths more.\nGood "
             "before reducing colours: flat areas, clean edges.");
      break;
    case FilterKind::OilPaint:
      KindSliderWhole("Brush size", &s.n, 1, 8, "%d px",
                  "Each pixel takes the average of the calmest square around it: flat strokes, edges kept.");
      break;
    case FilterKind::Toon:
      KindSliderWhole("Tones", &s.n, 2, 8, "%d", "How many brightness steps each colour falls into (its hue is kept).");
      KindSlider("Outlines", &s.a, 0, 100, "%.0f", "0: none. Higher finds fainter edges, for more lines.");
      KindSlider("Line darkness", &s.b, 0, 100, "%.0f%%");
      KindSlider("Smoothing", &s.c, 0, 4, "%.0f",
             "Smooths first (keeping edges), so noise doesn't become speckles and stray lines.");
      break;
    case FilterKind::Sketch: {
      // Choosing a style sets more than n: Ink also puts a to 1 and b to 50, and Pencil puts them
      // to 4 and 40, so values tuned for the other style are replaced.
      if (ImGui::RadioButton("Pencil", s.n == 0)) ChooseSketchStyle(s, 0);
      TooltipIfHovered("Soft shading along the edges, like a pencil drawing.");
      ImGui::SameLine();
      if (ImGui::RadioButton("Ink", s.n == 1)) ChooseSketchStyle(s, 1);
      TooltipIfHovered("Clean black lines where the picture has edges.");
      // Read after the buttons, so the labels and tooltips below already fit a style pressed in
      // this frame.
      const bool ink = s.n == 1;
      // Only the part from "###" on makes the id, so the slider remains the same item when its
      // visible name switches between Smoothing and Width.
      KindSlider(ink ? "Smoothing###width" : "Width###width", &s.a, 1, 16, "%.0f px",
             ink ? "Blurs first, so only bigger edges make lines." : "How far the shading reaches from each edge.");
      KindSlider(ink ? "Detail###darkness" : "Darkness###darkness", &s.b, 0, 100, "%.0f");
      KindCheckbox("Keep the colours", &s.flag, "The picture's own colours under the lines, instead of white paper.");
      break;
    }
    case FilterKind::Halftone:
      KindRadio("Dots", &s.n, 0);
      ImGui::SameLine();
      KindRadio("Lines", &s.n, 1);
      KindSlider("Cell size", &s.a, 3, 32, "%.0f px");
      KindSlider("Angle", &s.b, 0, 90, "%.0f degrees");
      KindCheckbox("Colour", &s.flag,
               "Off: black ink on white. On: a screen each for red, green and blue at its own angle\n(as printing's "
               "cyan, magenta and yellow), giving the eight pure colours.");
      break;
    case FilterKind::PosteriseSmoothly:
      KindSliderWhole("Levels", &s.n, 2, 16, "%d", "Steps per channel (2 gives the eight pure colours).");
      KindSlider("Smoothing", &s.c, 0, 6, "%.0f px",
             "Smooths first, keeping edges, so the bands come out clean rather than noisy.");
      KindSlider("Edges", &s.a, 5, 100, "%.0f",
             "How different colours must be to count as an edge (kept sharp while smoothing).");
      KindCheckbox("Remove specks", &s.flag, "A pixel unlike all its neighbours takes their most common colour.");
      break;
    case FilterKind::PunchForFewColours:
      KindSlider("Contrast", &s.a, 0, 100, "%.0f", "An S-curve on brightness: darks darker, lights lighter, the hue kept.");
      KindSlider("Saturation", &s.b, 0, 100, "%.0f");
      KindSlider("De-mud", &s.c, 0, 100, "%.0f",
             "Near-greys become clean greys and dull colours clearer: fewer in-between shades\ncompeting for the "
             "few colours.");
      break;
    default: break;
  }
}

}  // namespace

void DrawFilterKindControls(App& app, FilterSettings& settings, Document& document) {
  // Each draws the controls of its own kinds only, for the kind the settings
  // had as the frame began; kinds 15 to 20 are DrawLevelsCurves's.
  const FilterKind kind = FilterKind(settings.kind);
  // The order of these calls doesn't matter, since no kind has a case in more than one group. The
  // kind is read once above because a control may replace the whole settings, as choosing a
  // look-up table does.
  DrawColourKindControls(kind, settings);
  DrawPixelKindControls(kind, app, settings, document);
  DrawPhotoKindControls(kind, app, settings);
  DrawArtisticKindControls(kind, app, settings, document);
}

}  // namespace qrl
