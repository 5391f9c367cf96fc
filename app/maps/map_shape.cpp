// Map shapes: the brick shape, the shape controls' rules, the shape arguments
// and MapModule::SetMapShape. See app/maps/map_shape.h.
#include "app/maps/map_shape.h"

#include <algorithm>
#include <string>

#include "app/content_kind.h"
#include "app/session.h"
#include "app/maps/maps_module.h"

namespace qrl {

// Keeps the fields of a map's shape in step with the shape controls and the command arguments.
// Brick is not a kind of its own: it is a hexagonal shape whose straight edge is at least the
// tile's side along the stagger, so whatever changes the kind or axis must also look after
// hexSide. The functions here that change a shape work on the value they are given. SetMapShape is
// the step that puts a finished shape on a map and all its layers.
int32_t StaggerSide(const MapShape& shape, int32_t tileWidth, int32_t tileHeight) {
  return shape.staggerAxis ? tileWidth : tileHeight;
}

// For 16 x 8 tiles staggered by rows the side is 8: a straight edge of 8 makes a brick, 7 a
// hexagon. A side of 0 never does.
bool IsBrickShape(const MapShape& shape, int32_t tileWidth, int32_t tileHeight) {
  const int32_t e = StaggerSide(shape, tileWidth, tileHeight);
  return shape.kind == MapShape::kHexagonal && e > 0 && shape.hexSide >= e;
}

// Half the side, rounded down to an even number: 16 gives 8, 14 gives 7 and then 6, 2 gives 0. It
// stays below the full side, so the default is not a brick.
int32_t DefaultHexSide(const MapShape& shape, int32_t tileWidth, int32_t tileHeight) {
  const int32_t half = StaggerSide(shape, tileWidth, tileHeight) / 2;
  const int32_t even = half - half % 2;
  return even > 0 ? even : 0;
}

const char* MapShapeWord(const MapShape& shape, int32_t tileWidth, int32_t tileHeight) {
  return IsBrickShape(shape, tileWidth, tileHeight) ? "brick" : MapShapeName(shape.kind);
}

int32_t ShapeItemOf(const MapShape& shape, int32_t tileWidth, int32_t tileHeight) {
  if (IsBrickShape(shape, tileWidth, tileHeight)) return kShapeItemBrick;
  return std::clamp<int32_t>(shape.kind, 0, 3);
}

void ChooseShapeItem(MapShape& shape, int32_t item, int32_t tileWidth, int32_t tileHeight) {
  // Read before the kind changes, since the answer depends on it.
  const bool wasBrick = IsBrickShape(shape, tileWidth, tileHeight);
  if (item == kShapeItemBrick) {
    shape.kind = MapShape::kHexagonal;
    shape.hexSide = StaggerSide(shape, tileWidth, tileHeight);
    return;
  }
  shape.kind = uint8_t(std::clamp(item, 0, 3));
  // A brick's edge is the full side, so keeping it would leave the shape a brick. A hexagon's edge
  // of 6 is kept.
  if (shape.kind == MapShape::kHexagonal && (shape.hexSide <= 0 || wasBrick))
    shape.hexSide = DefaultHexSide(shape, tileWidth, tileHeight);
}

void ChooseStaggerAxis(MapShape& shape, int32_t axis, int32_t tileWidth, int32_t tileHeight) {
  const bool wasBrick = IsBrickShape(shape, tileWidth, tileHeight);
  shape.staggerAxis = axis ? 1 : 0;
  // The side differs between the axes: a 16 x 8 brick has edge 8 by rows and needs 16 by columns,
  // or it would turn into a hexagon.
  if (wasBrick) shape.hexSide = StaggerSide(shape, tileWidth, tileHeight);
}

void SetStraightEdge(MapShape& shape, int32_t value, int32_t tileWidth, int32_t tileHeight) {
  const int32_t e = std::max(0, StaggerSide(shape, tileWidth, tileHeight));
  // A value at the full side turns a hexagonal shape into a brick.
  shape.hexSide = std::clamp(value, 0, e);
}

// Arguments that aren't given leave their fields alone, except that a hexagonal shape without an
// edge gets the default one.
MapShape ApplyMapShapeArgs(const cmd::Args& args, MapShape shape, int32_t tileWidth, int32_t tileHeight) {
  const bool brick = args.Given("shape") && args.Text("shape") == "brick";
  if (brick)
    shape.kind = MapShape::kHexagonal;
  else if (args.Given("shape"))
    ParseMapShapeKind(args.Text("shape"), shape.kind);
  // The axis has to be set before the edge, because StaggerSide reads it. For a brick the edge
  // follows from the tile size and hex_side is ignored.
  if (args.Given("stagger")) shape.staggerAxis = args.Text("stagger") == "columns" ? 1 : 0;
  if (args.Given("shifted")) shape.staggerIndex = args.Text("shifted") == "even" ? 1 : 0;
  if (brick)
    shape.hexSide = StaggerSide(shape, tileWidth, tileHeight);
  else if (args.Given("hex_side"))
    shape.hexSide = args.Int("hex_side");
  else if (shape.kind == MapShape::kHexagonal && shape.hexSide < 1)
    shape.hexSide = DefaultHexSide(shape, tileWidth, tileHeight);
  return shape;
}

// A brick goes out under its kind's name; its full edge in hex_side, at most 256, is what marks it
// as one.
cmd::ArgMap MapShapeArgs(const MapShape& shape) {
  return {{"shape", MapShapeName(shape.kind)},
          {"stagger", shape.staggerAxis ? "columns" : "rows"},
          {"shifted", shape.staggerIndex ? "even" : "odd"},
          {"hex_side", std::to_string(std::clamp<int32_t>(shape.hexSide, 0, 256))}};
}

bool MapModule::SetMapShape(Session& session, const MapShape& shape) {
  if (!session.Kind().Has(ContentPart::Map)) return false;
  const MapShape& now = session.map->liveMap.shape;
  // An unchanged shape returns here, so no edit is started for it.
  if (now.kind == shape.kind && now.staggerAxis == shape.staggerAxis && now.staggerIndex == shape.staggerIndex &&
      now.hexSide == shape.hexSide)
    return false;
  EditMapLayers(session, "Map shape", [&] {
    session.map->liveMap.shape = shape;
    // The live map and the layer records must all hold the same shape.
    for (MapLayerInfo& layer : session.map->layers) layer.map.shape = shape;
    // Runs once the new shape is in place, so the canvas is fitted to that shape and not the old
    // one.
    FitMapCanvas(&session);
    // A new shape can move every cell, so each layer is marked as a whole.
    for (int32_t i = 0; i < session.map->LayerCount(); ++i)
      MarkMapLayerChanged(*session.map, i, WholeMapLayer(*session.map, i));
  });
  return true;
}

}  // namespace qrl
