// "map.shape": gives the map in front another grid shape.
#include <string>

#include "app/maps/map_shape.h"
#include "app/maps/maps_module.h"
#include "app/module.h"
#include "app/session.h"
#include "appcmd/command_parts.h"
#include "appcmd/maps/map_groups.h"

namespace qrl::appcmd {

namespace {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;

// Turns the arguments of "map.shape" into a grid shape and gives it to the active map. The handler
// starts from the live map's present shape and tile size, so that arguments left out can fall back
// on them, then hands the result to the maps module and answers with the shape's word. It follows
// the session and map pointers without testing them, so it relies on the ready check given at
// registration, which asks for a map in front. The parameter list is built apart from the
// registration.
Result MapShapeCommand(const MapCommandParts& parts, const Args& args) {
  Session& session = *parts.context.ActiveSession();
  const TileMap& live = session.map->liveMap;
  const MapShape shape = ApplyMapShapeArgs(args, live.shape, live.tileWidth, live.tileHeight);
  parts.maps.SetMapShape(session, shape);
  return Result::Ok(MapShapeWord(shape, live.tileWidth, live.tileHeight));
}

}  // namespace

// Kept outside the unnamed namespace, so other files can use the same list. No parameter is
// required: a call may give stagger alone and leave the shape out.
std::vector<cmd::Param> MapShapeParams() {
  return {
      MakeParam("shape", ParamType::Choice,
                "square, isometric (diamonds), staggered (isometric, every other row or column shifted), hexagonal, "
                "or brick (rectangles, every other row or column shifted half: a hex map whose straight edges are "
                "the whole tile) (left out: as it is, or square).",
                "", false, cmd::kNoMin, cmd::kNoMax, {"square", "isometric", "staggered", "hexagonal", "brick"}),
      MakeParam("stagger", ParamType::Choice,
                "Staggered and hexagonal: rows shifted (pointy-topped hexes) or columns (flat-topped).", "", false,
                cmd::kNoMin, cmd::kNoMax, {"rows", "columns"}),
      MakeParam("shifted", ParamType::Choice,
                "Staggered and hexagonal: the odd rows (or columns) shifted, or the even ones.", "", false,
                cmd::kNoMin, cmd::kNoMax, {"odd", "even"}),
      MakeParam("hex_side", ParamType::WholeNumber,
                "Hexagonal: the straight edge's length in pixels (left out: as it is, or half the tile).", "", false,
                0, 256, {}),
  };
}

void AddMapShapeCommand(const MapCommandParts& parts) {
  Register(parts.context.Registry(), "map.shape", "Map shape",
           "Makes the map in front square, isometric, staggered or hexagonal (all its layers; the cells stay as "
           "they are, drawn in the new shape). As Tiled's orientations, stagger axis and index, and hex side length.",
           MapShapeParams(), [parts](const Args& a) { return MapShapeCommand(parts, a); },
           [parts] { return parts.context.ReadyCheck(CanvasNeed::Map); }, Flags::Recorded);
}

}  // namespace qrl::appcmd
