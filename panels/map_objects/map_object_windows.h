#pragma once
// The map objects module's windows and overlays: each draws from the App and
// runs what the user does through its commands or the module. The App's
// Draw... methods of these call them.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "commands/arg_map.h"
#include "mapobjects/map_object.h"
#include "tilemap/tile_map.h"

struct ImDrawList;

namespace qrl {

class App;
struct PropertyChange;
struct Session;
struct View;

void DrawBlockLabels(App& app, View* view, ImDrawList* draw, float originX, float originY, float cellW, float cellH,
                          float pitchX, float pitchY);
void DrawTileCells(App& app, ImDrawList* draw, float x, float y, float cellSize, const std::vector<TileCell>& cells,
                        int32_t width, int32_t height, const Session& session);
void DrawBlockPalette(App& app, const char* id, int32_t count, int32_t width, int32_t height,
                           const std::function<std::vector<TileCell>(int32_t)>& cellsOf, bool chunks);
void DrawBlockMapWindow(App& app);
void DrawMapObjects(App& app, const View& view, ImDrawList* draw, float originX, float originY, float scaleX,
                         float scaleY);
bool DrawMapObjectFields(App& app, MapObject& o, bool placeEditable, const std::string& prefix);
// The Properties window's section of the chosen template, whose changes are
// map.template_property lines (TemplatePropertyLine: template `id`).
void DrawTemplateProperties(App& app, Session& session);
std::string TemplatePropertyLine(const std::string& id, const PropertyChange& change);
// The line of a property list's change for `command`, whose owner `owner`
// names (template=, layer=, id=): name, and type, value or remove.
std::string OwnerPropertyLine(const char* command, cmd::ArgMap owner, const PropertyChange& change);
void DrawObjectLayerSection(App& app, Session& session);
void DrawTemplatesList(App& app, Session& session);
void DrawOpenLevelDialog(App& app);
void DrawStampsPanel(App& app);

}  // namespace qrl
