// The canvas render pass: once a frame, after the interface has been laid out
// and before it is drawn, every picture's textures are brought up to date and
// every canvas window's picture is composited into its own target, which the
// window shows as an image. Each step compares a stamp or a key first, so an
// unchanged frame uploads nothing and draws no composite.
#include <algorithm>
#include <memory>
#include <string>

#include "app/app.h"
#include "app/content_kind.h"
#include "app/filters/filter_module.h"
#include "app/picture/picture_module.h"
#include "base/hash.h"
#include "app/palettes/copper_canvas.h"
#include "render/canvas_textures.h"
#include "render/composite_pass.h"
#include "render/composite_tables.h"
#include "panels/content_kind_panels.h"
#include "panels/gpu_filter_hooks.h"
#include "panels/canvas/canvas_windows.h"
#include "panels/shell/window_parts.h"
#include "app/canvases/canvas_module.h"

namespace qrl {

namespace {

// One onion-skin slot of a picture: the frames before (slot 0, direction -1)
// or after (slot 1, +1), built again only when what it shows changed.
void UpdateOnionSkins(const GpuPipeline& pipeline, Session& session, bool wanted, uint32_t mask, int32_t slot,
                      int32_t count, int32_t direction, bool wrap) {
  GpuCanvas& gpu = *session.gpu;
  const Document& d = *session.document;
  if (!wanted || count <= 0) {
    if (d.IsTrueColour())
      gpu.SetOnionRgba(pipeline, slot, nullptr, 0, 0, 0);
    else
      gpu.SetOnionIndexed(pipeline, slot, nullptr, 0, 0, 0);
    return;
  }
  uint64_t h = kKeyStart;
  for (uint64_t v : {d.serial, d.framesVersion, uint64_t(uint32_t(d.currentFrame)), uint64_t(mask),
                     uint64_t(uint32_t(count)), uint64_t(uint32_t(direction)), uint64_t(wrap),
                     session.undo.ChangeCounter(), d.layersVersion, uint64_t(d.colourMode)})
    h = MixKey(h, v);
  h |= 1u;
  const OnionSlot& s = gpu.onion[slot];
  if (s.Present() && s.stamp == h) return;
  if (d.IsTrueColour()) {
    const std::vector<uint32_t> plane = OnionCaptureRgba(d, d.currentFrame, count, direction, wrap, mask);
    gpu.SetOnionRgba(pipeline, slot, &plane, d.width, d.height, h);
  } else {
    const std::vector<uint16_t> plane = OnionCaptureIndexed(d, d.currentFrame, count, direction, wrap, mask);
    gpu.SetOnionIndexed(pipeline, slot, &plane, d.width, d.height, h);
  }
}

}  // namespace

bool UpdateCopperPalettes(const GpuPipeline& pipeline, View& view, const std::vector<Rgb>& colours, int32_t lines,
                          int32_t colourVision) {
  const CanvasHead& d = view.session->Head();
  const uint64_t key = CopperPaletteKey(d, colours, lines, colourVision);
  if (!key) return false;
  CanvasTarget& target = *view.target;
  if (key != target.copperVersion || !target.HasCopper()) {
    const CopperPalettes palettes = CopperPalettes::Build(d.copper, colours, lines);
    target.SetCopper(pipeline, palettes.palettes, palettes.lineIndex, key);
  }
  return true;
}

bool UpdateCopperLayerTable(const GpuPipeline& pipeline, View& view) {
  if (!view.session->document) return false;
  const Document& d = *view.session->document;
  const uint64_t key = CopperLayerKey(d);
  if (!key) return false;
  CanvasTarget& target = *view.target;
  if (key != target.lineFxVersion || !target.HasLineFx()) {
    int32_t layers = 0, lines = 0;
    const std::vector<int32_t> table = CopperLayerTable(d, layers, lines);
    target.SetLineFx(pipeline, table, layers, lines, key);
  }
  return true;
}

void canvas_windows::RenderCanvases(App& app) {
  if (!Window(app).pipeline.fullScreenVertex) return;
  if (!Window(app).pipeline.cpuCanvas) {
    std::string error;
    if (!Window(app).pipeline.MakeGpuPasses(error)) return;
  }

  for (auto& v : app.workspace.views)
    if (v->target) v->target->changeKnown = false;
  // The kinds with passes of their own (tile maps): their copies on the
  // graphics card, then every view of one.
  for (auto& s : app.workspace.sessions)
    if (const auto upload = PanelsOf(s->Kind()).pass.upload) upload(app, *s);
  for (auto& v : app.workspace.views)
    if (const auto render = v->session ? PanelsOf(v->session->Kind()).pass.render : nullptr; render && v->target)
      render(app, *v);

  // Every picture's layers, preview planes and onion skins.
  for (auto& s : app.workspace.sessions) {
    if (PanelsOf(s->Kind()).pass.upload || !s->document) continue;
    if (!s->gpu) s->gpu = std::make_shared<GpuCanvas>();
    Document& d = *s->document;
    s->gpu->UploadLayers(Window(app).pipeline, d);
    const bool wanted = d.FrameCount() >= 2 && !app.picture->playback.Plays(s.get());
    const uint32_t mask = d.VisibleLayerMask();
    const bool wrap = app.picture->onionSkins.wrap;
    UpdateOnionSkins(Window(app).pipeline, *s, wanted, mask, 0, app.picture->onionSkins.FramesBefore(), -1, wrap);
    UpdateOnionSkins(Window(app).pipeline, *s, wanted, mask, 1, app.picture->onionSkins.FramesAfter(d.FrameCount()), 1, wrap);
  }

  // Every view of a picture, into the target its window reserved.
  for (auto& v : app.workspace.views) {
    Session* s = v->session;
    if (!s || PanelsOf(s->Kind()).pass.render || !s->document || !s->gpu || !v->target) continue;
    Document& d = *s->document;
    GpuCanvas& gpu = *s->gpu;
    CompositeParams p;
    const uint64_t key = FillLayerParams(d, app.canvases->ViewLayerMask(v.get()), AdjustmentCubeSlots(), p);
    if (key && key != gpu.adjustmentHash) {
      const LayerTables tables = BuildLayerTables(d, p);
      gpu.UploadAdjustments(Window(app).pipeline, tables.maps, tables.cubes, key, tables.blends);
    }
    p.ShowChecker = app.settings.transparency ? 1u : 0u;
    p.OverlayOn = app.workspace.overlayDocument == &d ? 1u : 0u;
    for (int slot = 0; slot < 2; ++slot) {
      const OnionSlot& o = gpu.onion[slot];
      if (!o.Present()) continue;
      p.OnionOn |= 1u << slot;
      if (o.colours) p.OnionOn |= 8u << slot;
    }
    if (app.picture->onionSkins.tint) p.OnionOn |= 4u;
    p.OnionStrength = app.picture->onionSkins.StrengthTenths();
    p.Step = uint32_t(std::max(1, int32_t(v->region.step)));
    p.OriginX = int32_t(v->region.x);
    p.OriginY = int32_t(v->region.y);

    const std::vector<Rgb> colours = app.canvases->ShownPalette(v.get());
    CanvasTarget& target = *v->target;
    p.CopperOn = UpdateCopperPalettes(Window(app).pipeline, *v, colours, d.height, app.canvases->colourVision) && target.HasCopper() ? 1u : 0u;
    p.LineFxOn = UpdateCopperLayerTable(Window(app).pipeline, *v) && target.HasLineFx() ? 1u : 0u;
    const FilterPreviewTextures preview = FilterPreviewOf(app.filtering->state, Window(app).pipeline, *s, d, p);
    // A palette picture's partly clear colours (a tile set's) show so.
    const Palette* shown =
        d.IsTrueColour() || d.palettes.empty()
            ? nullptr
            : &d.palettes[size_t(std::clamp(v->paletteSet, 0, int32_t(d.palettes.size()) - 1))];
    Composite(target, Window(app).pipeline, Window(app).pipeline.compositeProgram, gpu, int32_t(v->region.w), int32_t(v->region.h), p,
              colours, preview, shown && shown->HasAlpha() ? &shown->alpha : nullptr);
  }
}

}  // namespace qrl
