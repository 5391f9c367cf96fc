// The Palette window's paint mixer: a surface per canvas on which palette
// colours are dabbed, smudged and blended as light, as the eye sees or as
// paint; colours picked off it go into the palette, and a Shift-drag across
// it makes a ramp between the left and right colours.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/app.h"
#include "app/palettes/palette_module.h"
#include "app/widgets.h"
#include "document/palette_use.h"
#include "machines/colour_model.h"
#include "palette/colour_convert.h"
#include "palette/colour_text.h"
#include "palette/mixer_strokes.h"
#include "app/palettes/palette_panel.h"
#include "panels/action_items.h"
#include "panels/palettes/palette_sections.h"
#include "render/gl.h"
#include "render/rgba_texture.h"
#include "panels/shell/window_parts.h"

namespace qrl {
namespace {

// The mix as an RGBA texture with nearest-neighbour filtering, made again
// when the surface or the canvas changes.
void UpdateMixTexture(PalettePanel& panel, const FloatRgbCanvas& mix, int32_t sessionId) {
  const uint64_t key = mix.changeCount * 1000003ull ^ uint64_t(uint32_t(sessionId));
  if (panel.mixTexture && panel.mixTextureKey == key) return;
  std::vector<uint8_t> rgba(size_t(mix.width) * size_t(mix.height) * 4);
  for (size_t i = 0; i < size_t(mix.width) * size_t(mix.height); ++i) {
    for (int k = 0; k < 3; ++k) rgba[4 * i + size_t(k)] = LinearToSrgbByte(mix.pixels[3 * i + size_t(k)]);
    rgba[4 * i + 3] = 255;
  }
  ReleaseRgbaTexture(panel.mixTexture);
  panel.mixTexture = CreateRgbaTexture(rgba.data(), mix.width, mix.height);
  if (!panel.mixTexture) return;
  panel.mixTextureKey = key;
}

// Where the mix is drawn this frame and the mouse on it: `at` its top left,
// `width` and `height` on screen, `k` surface pixels a screen pixel, and the
// mouse at (x, y) in surface pixels.
struct MixPlace {
  ImVec2 at;
  float width = 0, height = 0;
  double k = 1, x = 0, y = 0;
  ImDrawList* draw = nullptr;
};

// A palette colour dragged onto the mix is dabbed there, a little bigger
// than the brush.
void DropColourOnMix(App& app, FloatRgbCanvas& mix, const std::vector<Rgb>& colours, const MixPlace& m,
                     double size) {
  if (!ImGui::BeginDragDropTarget()) return;
  if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload("qrlcolour")) {
    int32_t number = 0;
    std::memcpy(&number, payload->Data, sizeof number);
    const Rgb c = colours.empty() ? Rgb{} : colours[size_t(std::clamp(number, 0, int32_t(colours.size()) - 1))];
    mix.Dab(m.x, m.y, 1.5 * size, c, 1);
    app.SetStatus("Colour " + std::to_string(number) + " added to the mix.");
  }
  ImGui::EndDragDropTarget();
}

// A drag with the left or right colour: dabs along the way from the last
// place, or with Ctrl smudges what is there.
void PaintOnMix(App& app, PalettePanel& panel, const Document& doc, FloatRgbCanvas& mix,
                const std::vector<Rgb>& colours, const MixPlace& m, double size, bool first) {
  const ImGuiIO& io = ImGui::GetIO();
  const bool right = ImGui::IsMouseDown(ImGuiMouseButton_Right);
  Rgb paint{};
  bool lay = true;
  const int32_t number = right ? app.strokes->tools.rightColour : app.strokes->tools.leftColour;
  if (doc.IsTrueColour()) {
    const uint32_t rgba = right ? app.strokes->tools.rightRgba : app.strokes->tools.leftRgba;
    paint = {RedOf(rgba), GreenOf(rgba), BlueOf(rgba)};
    lay = AlphaOf(rgba) != 0;
  } else if (number >= 0 && size_t(number) < colours.size()) {
    paint = colours[size_t(number)];
  }
  const std::vector<MixPoint> points = MixStrokePoints({panel.lastX, panel.lastY}, {m.x, m.y}, size);
  MixPoint previous{panel.lastX, panel.lastY};
  for (const MixPoint& p : points) {
    if (io.KeyCtrl) {
      const LinearRgb l = mix.AverageAround(previous.x, previous.y, size);
      const Rgb smudge{LinearToSrgbByte(float(l.r)), LinearToSrgbByte(float(l.g)), LinearToSrgbByte(float(l.b))};
      mix.Dab(p.x, p.y, size, smudge, panel.wetness);
    } else if (lay) {
      mix.Dab(p.x, p.y, size, paint, panel.wetness);
    }
    previous = p;
  }
  if (first && !io.KeyCtrl && lay) mix.Dab(m.x, m.y, size, paint, panel.wetness);
  panel.lastX = float(m.x);
  panel.lastY = float(m.y);
}

// While the mix is held: a Shift-drag shows the ramp's line, Alt picks the
// colour under the mouse, anything else paints.
void HoldMix(App& app, PalettePanel& panel, const Document& doc, FloatRgbCanvas& mix,
             const std::vector<Rgb>& colours, const MixPlace& m, double size) {
  const ImGuiIO& io = ImGui::GetIO();
  const bool first = ImGui::IsItemActivated();
  if (first) {
    panel.startX = panel.lastX = float(m.x);
    panel.startY = panel.lastY = float(m.y);
    panel.rampDrag = io.KeyShift;
  }
  const float k = float(m.k);
  if (panel.rampDrag) {
    const ImVec2 s0(m.at.x + (panel.startX + 0.5f) / k, m.at.y + (panel.startY + 0.5f) / k);
    const ImVec2 s1(m.at.x + (float(std::floor(m.x)) + 0.5f) / k, m.at.y + (float(std::floor(m.y)) + 0.5f) / k);
    m.draw->AddLine(s0, s1, IM_COL32(0, 0, 0, 200), 3);
    m.draw->AddLine(s0, s1, IM_COL32(255, 255, 255, 230), 1.5f);
  } else if (io.KeyAlt) {
    panel.picked = mix.PixelSrgb(int32_t(m.x), int32_t(m.y));
    panel.hasPicked = true;
  } else {
    PaintOnMix(app, panel, doc, mix, colours, m, size, first);
  }
}

// A Shift-drag let go: the colours from the left one to the right one become
// samples along its line, as one palette edit.
void FinishRamp(App& app, PalettePanel& panel, FloatRgbCanvas& mix, int32_t paletteIndex, const MixPlace& m,
                int32_t a, int32_t b) {
  panel.rampDrag = false;
  const int32_t count = b - a + 1;
  if (count < 2) {
    app.SetStatus("A ramp needs the left and right colours to be different colours (it fills the ones between).");
    return;
  }
  const std::vector<Rgb> samples = panel.evenSteps
                                       ? mix.SampleLineEvenly(panel.startX, panel.startY, m.x, m.y, count)
                                       : mix.SampleLine(panel.startX, panel.startY, m.x, m.y, count);
  app.palettes->EditPalette("Ramp from the mix", "", [&](Document& d) {
    for (int32_t i = 0; i < count && size_t(i) < samples.size(); ++i)
      SetPaletteEntry(d, paletteIndex, a + i, SnapToSystemColour(d.system, samples[size_t(i)]));
  });
  app.SetStatus("Colours " + std::to_string(a) + " to " + std::to_string(b) + " are a ramp from the mix.");
}

// Brush size, wetness, clearing, the mixing model and even steps.
void DrawMixerOptions(PalettePanel& panel, FloatRgbCanvas& mix, float width) {
  ImGui::SetNextItemWidth(0.45f * width);
  ImGui::SliderFloat("##mixsize", &panel.mixSize, 1, 24, "Size %.0f");
  ImGui::SameLine();
  float wet = panel.wetness * 100;
  ImGui::SetNextItemWidth(0.35f * width);
  if (ImGui::SliderFloat("##mixstr", &wet, 5, 100, "Wet %.0f%%")) panel.wetness = wet / 100;
  TooltipIfHovered("How much each dab mixes in: low for soft glazes, high for solid paint.");
  ImGui::SameLine();
  // The mixing surface is the window's own scratch paper, not the picture's.
  if (ui::ViewSmallButton("Clear##mixer")) {
    std::fill(mix.pixels.begin(), mix.pixels.end(), 1.0f);
    ++mix.changeCount;
  }
  const char* models[3] = {"Mix like light", "Mix like the eye sees", "Mix like paint"};
  ImGui::SetNextItemWidth(0.6f * width);
  ImGui::Combo("##mixlike", &mix.mode, models, 3);
  TooltipIfHovered("Light: how light really adds up (physically right).\nThe eye: in OKLab, so blends keep their hue "
                   "and change brightness evenly, as the eye judges; good for shading.\nPaint: as pigments "
                   "(Kubelka-Munk, over the spectrum), so blue and yellow make green, as on a real palette.");
  ImGui::SameLine();
  ImGui::Checkbox("Even steps", &panel.evenSteps);
  TooltipIfHovered("Ramps (Shift+drag across the mix): each step looks the same distance from the next, as the eye "
                   "judges.");
}

// The picked colour beside its nearest on the machine, to drag onto the
// palette, put in the colour being edited or add as a new one.
void DrawPickedColour(App& app, PalettePanel& panel, Document& doc, int32_t paletteIndex, ImDrawList* draw) {
  const float L = ImGui::GetFrameHeight();
  const Rgb snapped = SnapToSystemColour(doc.system, panel.picked);
  const ImVec2 p0 = ImGui::GetCursorScreenPos();
  draw->AddRectFilled(p0, ImVec2(p0.x + L, p0.y + L), PackedColour(panel.picked));
  draw->AddRectFilled(ImVec2(p0.x + L + 2, p0.y), ImVec2(p0.x + 2 * L + 2, p0.y + L), PackedColour(snapped));
  ImGui::InvisibleButton("##pick", ImVec2(2 * L + 6, L));
  if (ImGui::IsItemHovered() && !ImGui::IsMouseDown(ImGuiMouseButton_Left))
    ImGui::SetTooltip("Mixed #%02X%02X%02X; on this machine #%02X%02X%02X\nDrag onto a palette colour to put it there.",
                      panel.picked.r, panel.picked.g, panel.picked.b, snapped.r, snapped.g, snapped.b);
  if (ImGui::BeginDragDropSource()) {
    const uint8_t bytes[3] = {snapped.r, snapped.g, snapped.b};
    ImGui::SetDragDropPayload("qrlrgb", bytes, 3);
    ImGui::ColorButton("##s", ImVec4(snapped.r / 255.0f, snapped.g / 255.0f, snapped.b / 255.0f, 1),
                       ImGuiColorEditFlags_NoTooltip, ImVec2(L, L));
    ImGui::SameLine();
    ImGui::TextUnformatted("Drop on a palette colour to put it there.");
    ImGui::EndDragDropSource();
  }
  ImGui::SameLine();
  const int32_t n = app.strokes->tools.editSlot;
  const std::string put = "Put in colour " + std::to_string(n);
  ui::CommandSmallButton(app, put.c_str(),
                         "palette.mixed_put colour=" + HexText(snapped) + " index=" + std::to_string(n) +
                             " set=" + std::to_string(paletteIndex));
  ImGui::SameLine();
  const int32_t held = doc.PaletteSize();
  PaletteCommandButton(app, "Add as a new colour", "palette.mixed_add colour=" + HexText(snapped),
                       !(doc.lockedColours > 0 && held >= doc.lockedColours));
  if (doc.IsTrueColour()) {
    ImGui::SameLine();
    ui::CommandSmallButton(app, "Use as the left colour", "palette.mixed_left colour=" + HexText(panel.picked));
  }
}

}  // namespace

void DrawMixer(App& app, Session& session, int32_t paletteIndex) {
  if (app.palettes->palettePanel.openSections) ImGui::SetNextItemOpen(true);
  if (!ImGui::CollapsingHeader("Mixer")) return;
  PalettePanel& panel = app.palettes->palettePanel;
  Document& doc = *session.document;
  FloatRgbCanvas& mix = session.picture->mixer;
  const std::vector<Rgb> colours = doc.PaletteColours(paletteIndex);
  MixPlace m;
  m.width = std::max(40.0f, ImGui::GetContentRegionAvail().x);
  UpdateMixTexture(panel, mix, session.id);

  // The surface, drawn as its texture under an invisible button.
  m.height = float(mix.height) * m.width / float(mix.width);
  m.at = ImGui::GetCursorScreenPos();
  ImGui::InvisibleButton("##mixer", ImVec2(m.width, m.height),
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
  const bool active = ImGui::IsItemActive(), hovered = ImGui::IsItemHovered();
  m.draw = ImGui::GetWindowDrawList();
  const ImVec2 end(m.at.x + m.width, m.at.y + m.height);
  if (panel.mixTexture) m.draw->AddImage(reinterpret_cast<ImTextureID>(intptr_t(panel.mixTexture)), m.at, end);
  m.draw->AddRect(m.at, end, ImGui::GetColorU32(ImGuiCol_Border));
  const ImVec2 mouse = ImGui::GetMousePos();
  m.k = double(mix.width) / m.width;
  m.x = (mouse.x - m.at.x) * m.k, m.y = (mouse.y - m.at.y) * m.k;
  const double size = panel.mixSize;

  DropColourOnMix(app, mix, colours, m, size);
  const int32_t a = std::min(app.strokes->tools.leftColour, app.strokes->tools.rightColour),
                b = std::max(app.strokes->tools.leftColour, app.strokes->tools.rightColour);
  if (active) {
    HoldMix(app, panel, doc, mix, colours, m, size);
  } else if (ImGui::IsItemDeactivated() && panel.rampDrag) {
    FinishRamp(app, panel, mix, paletteIndex, m, a, b);
  } else if (hovered) {
    const Rgb c = mix.PixelSrgb(int32_t(m.x), int32_t(m.y));
    double difference = 0;
    const int32_t nearest = NearestColourSeen(colours, c, difference);
    ImGui::SetTooltip("#%02X%02X%02X  (nearest in the palette: colour %d, difference %.1f%s)\nLeft: paint the left "
                      "colour. Right: the right colour. Ctrl: smudge. Alt: pick.\nShift+drag: a ramp along the line "
                      "into colours %d to %d.",
                      c.r, c.g, c.b, nearest, difference, DifferenceWords(difference), a, b);
  }

  DrawMixerOptions(panel, mix, m.width);
  if (!panel.hasPicked) {
    ImGui::TextDisabled("Alt+click the mix to pick a colour.");
    return;
  }
  DrawPickedColour(app, panel, doc, paletteIndex, m.draw);
}

}  // namespace qrl
