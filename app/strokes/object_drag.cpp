// Object drags on the canvas: moving an object of an object layer, its
// stretch and turn handles, and posing a model's parts, each drag one undo
// step.
#include "app/strokes/object_drag.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstdio>

#include "app/module.h"
#include "app/picture/picture_module.h"
#include "app/session.h"
#include "app/selection/selection_module.h"
#include "app/strokes/strokes_module.h"
#include "document/model_objects.h"
#include "document/object_layers.h"

namespace qrl {

namespace {


double WrapDegrees(double d) {
  while (d > 180) d -= 360;
  while (d <= -180) d += 360;
  return d;
}

}  // namespace

LayerObject ObjectAfterHandleDrag(const ObjectDrag& d, double px, double py) {
  const LayerObject& o = d.press;
  LayerObject out = o;
  const double a = o.rotation / 10.0 * std::numbers::pi / 180.0, ca = std::cos(a), sa = std::sin(a);
  if (d.handle == 8) {
    double degrees = (std::atan2(py - d.boxY, px - d.boxX) - std::atan2(d.pressY - d.boxY, d.pressX - d.boxX)) *
                         180.0 / std::numbers::pi + o.rotation / 10.0;
    if (d.shift) degrees = std::nearbyint(degrees / 15.0) * 15.0;
    degrees = WrapDegrees(degrees);
    if (o.kind == LayerObject::Model)
      out.yaw = float(WrapDegrees(o.yaw + (degrees - o.rotation / 10.0)));
    else
      out.rotation = int32_t(std::nearbyint(degrees * 10));
    return out;
  }
  if (d.handle < 0 || d.handle > 7) return out;
  const int32_t sx = kHandleSignX[d.handle], sy = kHandleSignY[d.handle];
  const double dx = px - d.pressX, dy = py - d.pressY;
  const double w = 2 * d.halfW, h = 2 * d.halfH;
  double W = w, H = h;
  HandleDragSize(d.handle, w, h, dx, dy, ca, sa, d.alt, d.shift, W, H);
  if (o.kind == LayerObject::Text) {
    out.stretchX = std::clamp(int32_t(std::nearbyint(o.stretchX * W / w)), 10, 800);
    out.stretchY = std::clamp(int32_t(std::nearbyint(o.stretchY * H / h)), 10, 800);
  } else {
    out.width = std::clamp(int32_t(std::nearbyint(o.width * W / w)), 1, 4096);
    out.height = std::clamp(int32_t(std::nearbyint(o.height * H / h)), 1, 4096);
  }
  // The centre moves by half the growth towards the dragged side (without
  // Alt), so the opposite side stays put. A text is drawn about a centre its
  // stretch leaves in place; a shape or model grows from its top-left corner,
  // so its anchor makes up for the half of the growth its centre moved.
  double mx = 0, my = 0;
  if (!d.alt) {
    const double ex = (W - w) * sx / 2, ey = (H - h) * sy / 2;
    mx = ex * ca - ey * sa;
    my = ex * sa + ey * ca;
  }
  if (o.kind != LayerObject::Text) {
    mx -= (out.width - o.width) / 2.0;
    my -= (out.height - o.height) / 2.0;
  }
  out.x = o.x + int32_t(std::nearbyint(mx));
  out.y = o.y + int32_t(std::nearbyint(my));
  return out;
}

LayerObject ObjectAfterPoseDrag(const LayerObject& press, int32_t part, double dx, double dy, bool shift, bool ctrl,
                                bool alt, const float step[3]) {
  LayerObject out = press;
  if (part < 0) return out;
  if (out.parts.size() <= size_t(part)) out.parts.resize(size_t(part) + 1);
  PosePart& p = out.parts[size_t(part)];
  const PosePart at = press.parts.size() > size_t(part) ? press.parts[size_t(part)] : PosePart{};
  if (shift) {
    p.x = at.x + step[0];
    p.y = at.y + step[1];
    p.z = at.z + step[2];
    return out;
  }
  const double m = 120.0 / std::max(16, std::min(press.width, press.height));
  if (ctrl) {
    p.roll = float(WrapDegrees(at.roll + m * dx));
  } else if (alt) {
    p.scale = float(std::clamp(at.scale * std::exp(-0.02 * dy), 0.05, 20.0));
  } else {
    p.yaw = float(WrapDegrees(at.yaw + m * dx));
    p.pitch = float(WrapDegrees(at.pitch + m * dy));
  }
  return out;
}

std::string PoseStatus(const std::string& partName, const PosePart& p) {
  char text[160];
  std::snprintf(text, sizeof text, "turn %.0f, tip %.0f, roll %.0f, scale %.2f (Shift moves, Ctrl rolls, Alt scales)",
                double(p.yaw), double(p.pitch), double(p.roll), double(p.scale));
  return partName + ": " + text;
}

bool StrokeModule::BeginPoseDrag(Session* session, int32_t object, int32_t part) {
  ObjectDrag& d = tools.objectDrag;
  Layer* active = session && session->document ? session->document->ActiveLayer() : nullptr;
  if (part < 0 || !active || active->kind != LayerKind::Objects || object < 0 ||
      size_t(object) >= active->objects.size() || active->objects[size_t(object)].kind != LayerObject::Model)
    return false;
  session->undo.EndMerging();  // a new drag starts a new step
  d.stepKey.clear();
  d.handle = -1;
  d.moving = false;
  d.pose = true;
  d.posePart = part;
  edit.selectedObject = object;
  d.press = active->objects[size_t(object)];
  d.pressX = selection_->transform.pointerX;
  d.pressY = selection_->transform.pointerY;
  return true;
}

bool StrokeModule::BeginObjectDrag(Session* session, View* view, int32_t x, int32_t y, bool anyLayer) {
  Document& doc = *session->document;
  ObjectDrag& d = tools.objectDrag;
  session->undo.EndMerging();  // a new drag starts a new step
  d.stepKey.clear();
  d.handle = -1;
  d.moving = false;
  d.pose = false;
  d.pressX = selection_->transform.pointerX;
  d.pressY = selection_->transform.pointerY;
  // The Pointer on a handle of the selected object.
  Layer* active = doc.ActiveLayer();
  if (anyLayer && d.hoveredHandle >= 0 && active && active->kind == LayerKind::Objects &&
      edit.selectedObject >= 0 && size_t(edit.selectedObject) < active->objects.size()) {
    const LayerObject& selected = active->objects[size_t(edit.selectedObject)];
    if (TextLayerRect(selected, d.boxX, d.boxY, d.halfW, d.halfH)) {
      d.press = selected;
      d.handle = d.hoveredHandle;
      return true;
    }
  }
  // The topmost visible object under the point: of any shown object layer
  // with the Pointer, else of the active layer.
  const uint32_t mask = context_.ViewLayerMask(view);
  for (int32_t li = int32_t(doc.layers.size()) - 1; li >= 0; --li) {
    const Layer& layer = doc.layers[size_t(li)];
    if (layer.kind != LayerKind::Objects) continue;
    if (anyLayer ? (li < 32 && !(mask >> li & 1)) : li != doc.currentLayer) continue;
    for (int32_t oi = int32_t(layer.objects.size()) - 1; oi >= 0; --oi) {
      const LayerObject& o = layer.objects[size_t(oi)];
      if (!o.visible || !TextLayerBounds(o).Contains(x, y)) continue;
      doc.currentLayer = li;
      edit.selectedObject = oi;
      d.moving = true;
      d.press = o;
      d.pressPixelX = x;
      d.pressPixelY = y;
      return true;
    }
  }
  edit.selectedObject = -1;
  return false;
}

void StrokeModule::UpdateObjectDrag(int32_t x, int32_t y) {
  Session* session = tools.strokeView ? tools.strokeView->session : nullptr;
  ObjectDrag& d = tools.objectDrag;
  if (!session || !session->document) return;
  Document& doc = *session->document;
  Layer* layer = doc.ActiveLayer();
  if (!layer || edit.selectedObject < 0 || size_t(edit.selectedObject) >= layer->objects.size()) return;
  const LayerObject& now = layer->objects[size_t(edit.selectedObject)];
  LayerObject next = now;
  std::string label, key = std::to_string(edit.selectedObject);
  if (d.handle >= 0) {
    const LayerObject moved = ObjectAfterHandleDrag(d, selection_->transform.pointerX, selection_->transform.pointerY);
    next.stretchX = moved.stretchX;
    next.stretchY = moved.stretchY;
    next.rotation = moved.rotation;
    next.x = moved.x;
    next.y = moved.y;
    next.width = moved.width;
    next.height = moved.height;
    next.yaw = moved.yaw;
    label = d.handle == 8 ? "Rotate text" : "Stretch text";
    key += ":handle";
  } else if (d.pose) {
    // The move a drag makes in the model's space, along the camera's right and up.
    const Vec3 along = ModelLayerDragVector(doc, d.press, float(selection_->transform.pointerX - d.pressX),
                                            float(selection_->transform.pointerY - d.pressY));
    const float step[3] = {along.x, along.y, along.z};
    next = ObjectAfterPoseDrag(d.press, d.posePart, selection_->transform.pointerX - d.pressX,
                               selection_->transform.pointerY - d.pressY, d.shift, d.ctrl, d.alt, step);
    label = "Pose part";
    key += ":pose";
    if (!(next == now))
      context_.SetStatus(PoseStatus("Part " + std::to_string(d.posePart + 1), next.parts[size_t(d.posePart)]));
  } else if (d.moving) {
    next.x = x + d.press.x - d.pressPixelX;
    next.y = y + d.press.y - d.pressPixelY;
    label = "Move text";
    key += ":drag";
  } else {
    return;
  }
  if (next == now) return;
  const int32_t index = edit.selectedObject;
  picture_->EditObjects(*session, doc.currentLayer, label, key,
                        [index, &next](std::vector<LayerObject>& list) { list[size_t(index)] = next; });
  d.stepKey = ObjectEditKey(layer->id, key);
}

bool StrokeModule::TextLayerRect(const LayerObject& object, double& cx, double& cy, double& halfW, double& halfH) {
  // The box is the object as drawn without its turn; the handles turn it by
  // the object's angle about its centre, which turning keeps in place. The
  // last answer is kept, as the canvas asks every frame.
  ObjectDrag& d = tools.objectDrag;
  if (!d.boxCached || !(d.boxOf == object)) {
    LayerObject upright = object;
    if (upright.kind != LayerObject::Model) upright.rotation = 0;
    d.boxBounds = TextLayerBounds(upright);
    d.boxOf = object;
    d.boxCached = true;
  }
  const IntRect& box = d.boxBounds;
  if (box.Empty()) return false;
  cx = (double(box.x0) + box.x1 + 1) / 2;
  cy = (double(box.y0) + box.y1 + 1) / 2;
  halfW = double(box.Width()) / 2;
  halfH = double(box.Height()) / 2;
  return true;
}

void StrokeModule::AbandonObjectDrag(Session* session) {
  ObjectDrag& d = tools.objectDrag;
  // The drag's one step (its frames merged) goes, putting the object back as
  // it was at the press.
  if (!d.stepKey.empty() && session && session->document) {
    if (session->undo.DropLastStep(d.stepKey)) ++session->editCounter;
  }
  d.stepKey.clear();
  d.handle = -1;
  d.moving = false;
  d.pose = false;
}

}  // namespace qrl
