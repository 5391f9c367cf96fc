// The copper on a tile map: each map layer's per-line scroll and visibility
// as a texture the map pass reads, built again only when its key changes.
#include <memory>

#include "app/content_kind.h"
#include "app/palettes/copper_canvas.h"
#include "app/session.h"
#include "render/canvas_textures.h"
#include "render/composite_tables.h"
#include "render/copper_map_tables.h"
#include "render/gl.h"
#include "render/gpu_pipeline.h"

namespace qrl {

uint32_t CopperLayerTexture(const GpuPipeline& pipeline, Session& session, int32_t position, int32_t lines) {
  if (!session.Kind().Has(ContentPart::Map) || pipeline.cpuCanvas) return 0;
  const uint64_t key = CopperMapLayerKey(session.Head().copper, position, lines);
  if (!key) return 0;
  if (!session.mapCopper) session.mapCopper = std::make_shared<MapCopperTables>();
  MapCopperTables& tables = *session.mapCopper;
  tables.Reach(position);
  uint32_t& texture = tables.textures[size_t(position)];
  uint64_t& hash = tables.hashes[size_t(position)];
  if (key != hash || !texture) {
    hash = key;
    ReleaseTexture(texture);
    int32_t rows = 0;
    const std::vector<int32_t> table = CopperMapLayerTable(session.Head().copper, position, lines, rows);
    if (rows > 0) texture = MakeFilledTexture(GL_RGBA32I, GL_RGBA_INTEGER, GL_INT, 256, rows, table.data());
  }
  return texture;
}

}  // namespace qrl
