#include "panels/text_fit_check.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "base/utf8.h"

namespace qrl {
namespace {

// A glyph of the font atlas by where it sits in the atlas: its top left and
// bottom right texture corners, and its character.
struct AtlasGlyphs {
  std::map<std::pair<int, int>, std::pair<int, int>> topLeftToBottomRight;
  std::map<std::pair<int, int>, std::pair<int, int>> bottomRightToTopLeft;
  std::map<std::pair<int, int>, const ImFontGlyph*> glyph;  // by top left
  float texWidth = 1, texHeight = 1;

  std::pair<int, int> Texel(float u, float v) const {
    return {int(std::lround(u * texWidth)), int(std::lround(v * texHeight))};
  }
};

AtlasGlyphs ReadAtlas() {
  AtlasGlyphs atlas;
  const ImFontAtlas* fonts = ImGui::GetIO().Fonts;
  atlas.texWidth = float(std::max(fonts->TexWidth, 1));
  atlas.texHeight = float(std::max(fonts->TexHeight, 1));
  for (const ImFont* font : fonts->Fonts)
    for (const ImFontGlyph& g : font->Glyphs) {
      if (!g.Visible) continue;
      const auto topLeft = atlas.Texel(g.U0, g.V0), bottomRight = atlas.Texel(g.U1, g.V1);
      atlas.topLeftToBottomRight[topLeft] = bottomRight;
      atlas.bottomRightToTopLeft[bottomRight] = topLeft;
      atlas.glyph[topLeft] = &g;
    }
  return atlas;
}

// One glyph as drawn: its screen box, and its character and where its pen
// went from and to when the atlas knows its top left corner (0 when the glyph
// lost its left part).
struct DrawnGlyph {
  float x0, y0, x1, y1;
  unsigned character;
  bool cut;
  float penFrom = 0, penTo = 0;
};

// The glyph quads of one draw command: four vertices, two triangles, texture
// corners inside a glyph of the atlas.
std::vector<DrawnGlyph> GlyphsOf(const ImDrawList& list, const ImDrawCmd& cmd, const AtlasGlyphs& atlas) {
  std::vector<DrawnGlyph> glyphs;
  const ImDrawIdx* idx = list.IdxBuffer.Data + cmd.IdxOffset;
  const ImDrawVert* vtx = list.VtxBuffer.Data + cmd.VtxOffset;
  // Shapes are runs of triangles; a glyph is two, in the order text draws them.
  for (unsigned i = 0, step = 3; i + 6 <= cmd.ElemCount; i += step) {
    const ImDrawIdx a = idx[i];
    step = 3;
    if (idx[i + 1] != a + 1 || idx[i + 2] != a + 2 || idx[i + 3] != a || idx[i + 4] != a + 2 || idx[i + 5] != a + 3)
      continue;  // not a quad as text draws them
    step = 6;
    const ImDrawVert& tl = vtx[a];
    const ImDrawVert& br = vtx[a + 2];
    if (tl.uv.x == br.uv.x || tl.uv.y == br.uv.y) continue;  // a shape drawn with the white texel
    const auto topLeft = atlas.Texel(tl.uv.x, tl.uv.y), bottomRight = atlas.Texel(br.uv.x, br.uv.y);
    const auto whole = atlas.topLeftToBottomRight.find(topLeft);
    const auto wholeFromRight = atlas.bottomRightToTopLeft.find(bottomRight);
    DrawnGlyph g{tl.pos.x, tl.pos.y, br.pos.x, br.pos.y, 0, false};
    if (whole != atlas.topLeftToBottomRight.end()) {
      const ImFontGlyph& known = *atlas.glyph.at(topLeft);
      g.character = known.Codepoint;
      const float scale = g.y1 > g.y0 && known.Y1 > known.Y0 ? (g.y1 - g.y0) / (known.Y1 - known.Y0) : 1.0f;
      g.penFrom = g.x0 - known.X0 * scale;
      g.penTo = g.penFrom + known.AdvanceX * scale;
      // Its right part trimmed: the text ran on past its box's right edge.
      g.cut = whole->second.first != bottomRight.first;
    } else if (wholeFromRight != atlas.bottomRightToTopLeft.end()) {
      g.cut = wholeFromRight->second.first != topLeft.first;  // its left part trimmed
      if (!g.cut) continue;
    } else {
      continue;  // not a glyph: an image or a baked line in the atlas
    }
    // A whole glyph that reaches past the command's clip: the scissor cuts it.
    if (g.x1 > cmd.ClipRect.z + 1.0f || g.x0 < cmd.ClipRect.x - 1.0f) g.cut = true;
    // Wholly above or below the clip: a row scrolled out of sight.
    if (g.y1 <= cmd.ClipRect.y || g.y0 >= cmd.ClipRect.w) continue;
    glyphs.push_back(g);
  }
  return glyphs;
}

// What shows of the line through `cut`: the glyphs whose boxes share its
// middle height, left to right.
std::string LineThrough(const std::vector<DrawnGlyph>& glyphs, const DrawnGlyph& cut) {
  const float middle = (cut.y0 + cut.y1) / 2;
  std::vector<const DrawnGlyph*> line;
  for (const DrawnGlyph& g : glyphs)
    if (g.y0 <= middle && g.y1 >= middle) line.push_back(&g);
  std::sort(line.begin(), line.end(), [](const DrawnGlyph* a, const DrawnGlyph* b) { return a->x0 < b->x0; });
  std::string text;
  float pen = line.empty() ? 0 : line.front()->penFrom;
  for (const DrawnGlyph* g : line) {
    // Spaces draw nothing: where a pen starts past where the last one ended.
    if (!text.empty() && g->character && g->penFrom > pen + 1.0f) text += ' ';
    if (g->character)
      AppendUtf8(g->character, text);
    else
      text += '?';
    pen = g->character ? g->penTo : g->x1;
  }
  return text;
}

bool HorizontallyScrolled(const ImGuiWindow* w) { return w && (w->ScrollbarX || w->Scroll.x > 0); }

}  // namespace

std::vector<CutText> FindCutTexts(const ImDrawData& data) {
  std::vector<CutText> cuts;
  std::set<std::pair<std::string, std::string>> seen;
  auto add = [&](const std::string& window, const std::string& how, const std::string& text) {
    if (seen.insert({window, how + text}).second) cuts.push_back({window, how, text});
  };
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  const AtlasGlyphs atlas = ReadAtlas();
  const ImTextureID fontTexture = ImGui::GetIO().Fonts->TexID;

  // Strips of tabs: one that scrolls cuts the tabs at its ends, as it should;
  // a tab too narrow for its label is found below.
  std::vector<ImRect> scrollingStrips;
  for (int n = 0; n < g.TabBars.GetMapSize(); ++n)
    if (const ImGuiTabBar* bar = const_cast<ImPool<ImGuiTabBar>&>(g.TabBars).TryGetMapData(n);
        bar && bar->CurrFrameVisible >= g.FrameCount - 1) {
      ImRect strip = bar->BarRect;
      strip.Expand(ImVec2(0, 4));
      scrollingStrips.push_back(strip);
    }
  auto inStrip = [&](const DrawnGlyph& glyph) {
    const float middle = (glyph.y0 + glyph.y1) / 2;
    return std::any_of(scrollingStrips.begin(), scrollingStrips.end(), [&](const ImRect& r) {
      return middle >= r.Min.y && middle <= r.Max.y && glyph.x1 >= r.Min.x && glyph.x0 <= r.Max.x;
    });
  };

  // Glyphs trimmed or reaching past their clip.
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList& list = *data.CmdLists[n];
    const std::string owner = list._OwnerName ? list._OwnerName : "";
    if (HorizontallyScrolled(ImGui::FindWindowByName(owner.c_str()))) continue;  // the user scrolls to the rest
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      if (cmd.UserCallback || cmd.TextureId != fontTexture) continue;
      const std::vector<DrawnGlyph> glyphs = GlyphsOf(list, cmd, atlas);
      for (const DrawnGlyph& glyph : glyphs) {
        if (glyph.cut && !inStrip(glyph)) add(owner, "cut", LineThrough(glyphs, glyph));
      }
    }
  }

  // Tabs narrower than their label (drawn with "..." in place of its end).
  for (int n = 0; n < g.TabBars.GetMapSize(); ++n) {
    ImGuiTabBar* bar = const_cast<ImPool<ImGuiTabBar>&>(g.TabBars).TryGetMapData(n);
    if (!bar || bar->PrevFrameVisible < g.FrameCount - 1) continue;
    for (const ImGuiTabItem& tab : bar->Tabs)
      if (tab.LastFrameVisible >= g.FrameCount - 1 && tab.NameOffset >= 0 && tab.Width + 0.5f < tab.ContentWidth) {
        const ImGuiWindow* host = nullptr;
        for (const ImGuiWindow* w : g.Windows)
          if (w->Active && w->ClipRect.Contains(bar->BarRect.GetCenter())) host = w;
        add(host ? host->Name : "", "tab", bar->GetTabName(&tab));
      }
  }

  // Windows holding items past their right edge with no way to scroll to
  // them: a label there may be hidden whole, with no glyph cut to show it.
  // A strip of tabs that scrolls and the menu bar hold more than they show
  // on purpose.
  for (const ImGuiWindow* w : g.Windows) {
    if (!w->Active || w->Hidden || w->Collapsed || HorizontallyScrolled(w) || (w->Flags & ImGuiWindowFlags_MenuBar))
      continue;
    const bool strip = std::any_of(scrollingStrips.begin(), scrollingStrips.end(), [&](const ImRect& r) {
      return w->Rect().Contains(r.GetCenter()) && w->Rect().GetHeight() <= r.GetHeight() + 2;
    });
    // Items may reach into the padding at the right: half of it still shows
    // and the rest cuts only a frame's border. A glyph cut there is found
    // above; a label hidden whole lies further out.
    const float shown = w->InnerRect.GetWidth() - 2 * w->WindowPadding.x;
    const float slack = std::max(w->WindowPadding.x, 2.0f);
    if (!strip && shown > 0 && w->ContentSize.x > shown + slack)
      add(w->Name, "wide", std::string(w->Name) + " (" + std::to_string(int(w->ContentSize.x - shown)) + " px)");
  }

  // Table columns holding items past their right edge: the table clips them,
  // often between two glyphs, so that no glyph shows the cut.
  for (int n = 0; n < g.Tables.GetMapSize(); ++n) {
    ImGuiTable* table = const_cast<ImPool<ImGuiTable>&>(g.Tables).TryGetMapData(n);
    if (!table || table->LastFrameActive < g.FrameCount - 1 || (table->Flags & ImGuiTableFlags_ScrollX) ||
        HorizontallyScrolled(table->OuterWindow))
      continue;
    for (int c = 0; c < table->ColumnsCount; ++c) {
      const ImGuiTableColumn& column = table->Columns[c];
      if (!column.IsEnabled || !column.IsVisibleX) continue;
      const float reach = std::max(column.ContentMaxXFrozen, column.ContentMaxXUnfrozen);
      if (reach <= column.ClipRect.Max.x + 1.0f) continue;
      const char* name = ImGui::TableGetColumnName(table, c);
      const std::string label = name && *name ? name : "column " + std::to_string(c + 1);
      add(table->OuterWindow ? table->OuterWindow->Name : "", "column",
          label + " (" + std::to_string(int(reach - column.ClipRect.Max.x)) + " px)");
    }
  }

  // Windows with a title bar (dialogs and floating windows, not docked
  // panels or canvases) too short for what they hold: they should size to it.
  // One that stops at the foot of the screen can grow no further, and scrolls
  // as it should (a small screen at a large scale); one hanging past it hides
  // its foot.
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const float foot = viewport->WorkPos.y + viewport->WorkSize.y;
  for (const ImGuiWindow* w : g.Windows)
    if (w->Active && !w->Hidden && !w->Collapsed && w->ScrollbarY && !(w->Flags & ImGuiWindowFlags_ChildWindow) &&
        !(w->Flags & ImGuiWindowFlags_NoTitleBar) && std::fabs(w->Pos.y + w->Size.y - foot) > 1.0f)
      add(w->Name, "below", w->Name);
  return cuts;
}

std::string CutTextLine(const CutText& cut) { return cut.window + "\t" + cut.how + "\t" + cut.text; }

}  // namespace qrl
