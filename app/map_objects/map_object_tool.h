#pragma once
// The object tool on a map view: the geometry it shares with the drawing of
// map objects (local boxes, handles, turning), and its small steps. The press,
// drag, release and keys are the map-object module's
// (MapObjectModule::ObjectToolPress ... ObjectShapeKeys, ChosenForKeys).
#include <cstdint>
#include <string>
#include <vector>

#include "mapobjects/map_object.h"

namespace qrl {

class MapObjectModule;
struct Session;

// An object's box in its own unturned frame, relative to its place: a tile
// from (0, -h) to (w, 0), a polygon or polyline the bounds of its points and
// the origin, every other kind (0, 0) to (w, h).
struct LocalBox {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
LocalBox ObjectLocalBox(const MapObject& object);

// A point of the object's local frame turned by its rotation and placed (layer
// pixels), and the way back.
MapPoint ObjectToLayer(const MapObject& object, double lx, double ly);
MapPoint LayerToObject(const MapObject& object, double px, double py);

// The turn handle: the top-centre of the local box, `lift` layer pixels
// higher, turned and placed. The size handle: the far corner (w, h), a tile's
// (w, -h), turned and placed.
MapPoint ObjectTurnHandle(const MapObject& object, double lift);
MapPoint ObjectSizeHandle(const MapObject& object);
// Whether the kind has a size handle (rectangle, ellipse, tile, text).
bool ObjectHasSizeCorner(const MapObject& object);

// Halves away from zero; `v` snapped to `cell`: round(v / cell) x cell.
double RoundMapCoord(double v);
double SnapToCell(double v, double cell);

// The angle for a turn drag: from the centre (cx, cy) to the pointer, in
// degrees clockwise with 0 straight up, rounded to a multiple of 15 with
// `steps` and to a whole degree otherwise, in (-180, 180].
double TurnAngle(double cx, double cy, double px, double py, bool steps);

// The object turned to `angle` about the centre of its local box, which stays
// where it was.
void TurnObjectAbout(MapObject& object, const MapObject& start, double angle);

// "Rectangle" ... "Text" list label of one object in the object list:
// "(hidden) " for a hidden one, its kind, a space, its name, " : " and the
// class when it has one; cut to 159 bytes.
std::string ObjectListLabel(const MapObject& object);

// What a template copy owns: the labels of its override bits in bit order and
// its own property names, joined by ", "; "only its place" when none.
std::string ObjectOwnedText(const MapObject& object);

// Changes the object tool's mode and drops the points of a shape being drawn.
void SetObjectToolMode(MapObjectModule& mapObjects, int32_t mode);

// The active layer of the session when it is an object layer, else -1.
int32_t ActiveObjectLayer(const Session& session);

// The object editor's edits of object `id` on object layer `layer`, each one
// step of the map-objects scope (MapObjectModule::ChangeMapObjects); each
// returns false, changing nothing, when the layer holds no object with that
// id. The editor itself runs map.object lines; these are the edits its
// commands and tests share.
// The edited copy replaces the object: "Change object", merged with the
// previous change of the same object.
bool ChangeObjectFromPanel(MapObjectModule& mapObjects, Session& session, int32_t layer, const MapObject& edited);
// Every object with the id leaves the layer; nothing is chosen.
bool DeleteMapObjectById(MapObjectModule& mapObjects, Session& session, int32_t layer, int32_t id);
// A copy of `working` with the next free id, one cell (8 pixels on a grid
// narrower than 1) to the right, appended and chosen; returns its id, 0 when
// the layer is no object layer.
int32_t DuplicateMapObject(MapObjectModule& mapObjects, Session& session, int32_t layer, const MapObject& working);
// The object moves to the end of the list (drawn last).
bool MapObjectToTop(MapObjectModule& mapObjects, Session& session, int32_t layer, int32_t id);
// A template copy drops what it changed itself and follows its template
// again (its place kept); false also when the template is gone.
bool ObjectBackToTemplate(MapObjectModule& mapObjects, Session& session, int32_t layer, int32_t id);
// A template copy becomes an ordinary object with what it has now.
bool CutObjectLoose(MapObjectModule& mapObjects, Session& session, int32_t layer, int32_t id);
// Template `number` leaves the map; its copies stay as ordinary objects
// ("Delete template", one step with the templates). False when no template
// has the number.
bool DeleteTemplateKeepCopies(MapObjectModule& mapObjects, Session& session, int32_t number);
// The number of objects on all layers that are copies of template `number`.
int32_t TemplateCopyCount(const Session& session, int32_t number);
// The template of that number in the session's document, or null.
const MapObject* FindTemplate(const Session& session, int32_t number);

// A kind chosen for a template: a polygon or polyline with fewer than 3
// points gets (0, 0), (w, 0), (0, h), with 16 for a size that is not above 0.
void ChooseObjectKind(MapObject& object, uint8_t kind);
// The fields' editor's limits: width and height 0 or more, a text size of 4
// to 512, a tile number below 0 is -1.
void KeepObjectFieldsInRange(MapObject& object);

}  // namespace qrl
