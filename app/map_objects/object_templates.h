#pragma once
// The edits of a map's objects and object templates that the commands, the
// object tool and the panels share: each checks what it is given, changes
// the map and records one undo step, or changes nothing and answers with a
// sentence for the user. Results that name an object or a template carry its
// id as plain decimal text. Ids are compared as 32-bit values: an id above
// 2147483647 is held in an int32_t with the same bits.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/rgb.h"
#include "commands/arg_map.h"
#include "commands/registry.h"
#include "mapobjects/map_layer.h"
#include "mapobjects/map_object.h"

namespace qrl {

class MapObjectModule;
struct Session;

// What a change of an object (or a template) sets; what is left out stays.
struct MapObjectChange {
  std::optional<uint8_t> kind;
  std::optional<std::string> name, className;
  std::optional<double> x, y, w, h, rotation;
  std::optional<bool> visible;
  std::optional<std::vector<MapPoint>> points;
  std::optional<int32_t> tile;
  std::optional<bool> flipX, flipY;
  std::optional<std::string> text;
  std::optional<int32_t> textSize;
  std::optional<Rgb> textColour;
  std::optional<bool> wrap, bold;
  std::optional<int32_t> alignH, alignV;
  std::optional<int32_t> templateNumber;  // a new object: a copy of this template
};

// The arguments of a map.object line that make `before` into `after` (the
// same object, edited): its id, then each field that differs, as the
// command's parameters write them.
cmd::ArgMap MapObjectChangeArgs(const MapObject& before, const MapObject& after);
// The words of map.object's shape, by kind, and of its align_x and
// align_y, by number.
inline constexpr const char* kObjectShapeWords[] = {"rectangle", "ellipse", "point", "polygon",
                                                    "polyline",  "tile",    "text"};
inline constexpr const char* kObjectAlignAcross[] = {"left", "centre", "right"};
inline constexpr const char* kObjectAlignDown[] = {"top", "middle", "bottom"};

// Reads "x,y x,y ...": blanks between pairs, a comma right after each first
// number. False with a sentence for a text that can't be read, or a
// coordinate that is not a number from -1e9 to 1e9 (NaN and 1e300 included).
bool ParseObjectPoints(std::string_view text, std::vector<MapPoint>& points, std::string& error);

// A new object (id 0) on `layer` (-1: the active layer), a rectangle one cell
// big at 0, 0 unless the change says otherwise (a tile number makes a tile
// object of one tile's picture size, a text a text object), or a change of
// object `id` on its own layer. A template number makes the new object a copy
// of that template (what else is given its own). It becomes the chosen object; one step "New
// object" or "Change object" (none when nothing changed), with what a
// template's copy changed made its own. Answers the id.
cmd::Result PlaceOrChangeMapObject(MapObjectModule& mapObjects, Session& session, int32_t id, int32_t layer,
                                   const MapObjectChange& change);
// Removes object `id` as one step "Delete object"; the choice is cleared when
// it was the chosen object.
cmd::Result DeleteMapObject(MapObjectModule& mapObjects, Session& session, int32_t id);

// Keeps object `id` as a new template (at 0, 0; named `name` when given) of
// which it becomes the first copy, and makes it the object tool's current
// template: one step "Make a template". Answers the template's id.
cmd::Result MakeTemplate(MapObjectModule& mapObjects, Session& session, int32_t id, const std::optional<std::string>& name);
// A copy of template `number` at x, y on object layer `layer` (-1: the
// active one), chosen: one step "Place a template's copy". Answers its id.
cmd::Result PlaceTemplateCopy(MapObjectModule& mapObjects, Session& session, int32_t number, double x, double y, int32_t layer);
// Changes template `number` and with it every copy (except what a copy made
// its own): one step "Change template". Answers "n copies brought up to date.".
cmd::Result ChangeTemplateFields(MapObjectModule& mapObjects, Session& session, int32_t number, const MapObjectChange& change);
// A copy made its template again (its place kept): one step "Back to the
// template". A copy whose template is gone stays as it is.
cmd::Result ResetToTemplate(MapObjectModule& mapObjects, Session& session, int32_t id);
// A copy made an ordinary object with what it has now: one step "Cut loose
// from the template".
cmd::Result DetachFromTemplate(MapObjectModule& mapObjects, Session& session, int32_t id);
// Removes template `number`; its copies stay as ordinary objects with what
// they have now, and it stops being the current template: one step "Delete
// template". Nothing when no template has the number.
void DeleteTemplate(MapObjectModule& mapObjects, Session& session, int32_t number);

// The template of this number (the last when several have it), or null.
const MapObject* FindTemplate(const std::vector<MapObject>& templates, int32_t number);
// How many objects on the layers are copies of template `number`.
int32_t CountTemplateCopies(const std::vector<MapLayerInfo>& layers, int32_t number);
// A row of the Templates list: the display name, " (", the kind's label,
// ", " and the class when it has one, "), " and the copy count with " copy"
// or " copies".
std::string TemplateRowLabel(const MapObject& templ, int32_t copies);

// "id shape "name" class at x,y size w x h ..." a line each, of the objects
// of every object layer or only of layer `layer`; "No objects." when none.
std::string ListMapObjects(const std::vector<MapLayerInfo>& layers, std::optional<int32_t> layer);
// "id shape "name" class size w x h, n copies" a line each; "No templates."
// when none.
std::string ListTemplates(const std::vector<MapObject>& templates, const std::vector<MapLayerInfo>& layers);

}  // namespace qrl
