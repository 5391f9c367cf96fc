#pragma once
#include <cstdint>
#include <vector>

#include "mapobjects/map_object.h"

namespace qrl {

// What the map object tool keeps for every map view alike (the press, drag,
// release and keys are in app/map_objects/map_object_tool.cpp).
struct ObjectTool {
  // What a click on an object layer does: the Choose mode and the kinds of
  // object it places.
  enum Mode : int32_t {
    kChoose = 0,
    kRectangle,
    kEllipse,
    kPoint,
    kPolygon,
    kPolyline,
    kTile,
    kText,
    kTemplate,
  };
  // What the drag under way does.
  enum Drag : int32_t { kNoDrag = 0, kMove, kSize, kSizeNew, kMovePoint, kTurn };

  // The template that placing copies uses and the template editors show: a
  // template number, 0 none. Application state: undo leaves it alone, and a
  // number no template has any more shows nothing.
  int32_t currentTemplate = 0;

  int32_t mode = kChoose;  // change it with SetObjectToolMode (drops pending points)
  bool snap = false;       // line up with the cells; Ctrl held does the opposite
  int32_t drag = kNoDrag;
  int32_t dragPoint = -1;  // the polygon point being moved
  double pressX = 0, pressY = 0;     // the last left press, in the active layer's pixels
  MapObject start;                   // the dragged object as the drag began
  std::vector<MapObject> before;     // the active layer's objects at the last left press
  std::vector<MapPoint> pending;     // the polygon or polyline being drawn, layer pixels
  int32_t pendingLayer = -1;         // the layer `pending` belongs to
};

}  // namespace qrl
