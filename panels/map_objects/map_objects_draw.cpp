// The map objects over a map view: each visible object layer's objects as
// interface shapes (outlines, pins, tile pictures, texts), their names, the
// chosen object's handles, the arrows of object properties and the shape the
// object tool is drawing.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "app/app.h"
#include "app/map_objects/map_objects_module.h"
#include "panels/map_objects/map_object_windows.h"
#include "app/content_kind.h"
#include "app/map_objects/map_object_tool.h"
#include "app/theme.h"
#include "document/layer_placement.h"
#include "render/rgba_texture.h"
#include "app/maps/maps_module.h"

namespace qrl {

namespace {

// A tile set's picture as a texture, kept while its picture stays the same.
struct ObjectTileTexture {
  // Id of the tile set's session, the key by which an entry is found again.
  int32_t session = 0;
  // Marks the state the picture was in when the texture was made; a different stamp means the
  // picture must be flattened again.
  uint64_t stamp = 0;
  // Zero as long as no texture has been made, so a fresh entry can't pass for a usable one.
  uint32_t texture = 0;
  int32_t width = 0, height = 0;
  // ImGui frame number of the last request, which the clean-up of idle entries counts from.
  int32_t frameSeen = 0;
};

// One list shared by every map view and layer. It grows and shrinks in TileSetTextureFor, so a
// pointer to an entry holds only until the next call of that function.
std::vector<ObjectTileTexture>& ObjectTileTextures() {
  static std::vector<ObjectTileTexture> textures;
  return textures;
}

// Finds or makes the entry for the tile set, rebuilding its texture only when the stamp has
// changed. Returns null when no texture could be made, on which the caller draws a crossed box.
const ObjectTileTexture* TileSetTextureFor(const Session& tiles) {
  const Document& d = *tiles.document;
  // Mixes the document's serial, the undo and edit counters, the palette version and the current
  // frame into one number, so telling whether the picture changed takes one comparison and not a
  // look at its pixels.
  const uint64_t stamp = (d.serial * 1000003u) ^ (tiles.undo.ChangeCounter() << 20) ^ (uint64_t(tiles.editCounter) << 40) ^
                         (d.paletteVersion * 7919u) ^ (uint64_t(d.currentFrame) << 52);
  const int32_t frame = ImGui::GetFrameCount();
  std::vector<ObjectTileTexture>& all = ObjectTileTextures();
  // Textures of tile sets no map drew for a while are let go.
  for (auto it = all.begin(); it != all.end();) {
    // The requested tile set is spared however long it was idle, since it is about to be used. The
    // others go once more than 120 frames have passed without a request.
    if (it->session != tiles.id && frame - it->frameSeen > 120) {
      ReleaseRgbaTexture(it->texture);
      it = all.erase(it);
    } else {
      ++it;
    }
  }
  // Looked up only after the clean-up, because erasing moves the entries behind the erased one and
  // would leave an earlier pointer on the wrong element.
  ObjectTileTexture* entry = nullptr;
  for (ObjectTileTexture& t : all)
    if (t.session == tiles.id) entry = &t;
  if (!entry) {
    all.push_back({tiles.id, 0, 0, 0, 0, frame});
    entry = &all.back();
  }
  entry->frameSeen = frame;
  // Testing the texture as well as the stamp means that an entry whose texture could not be made
  // is tried again at the next request.
  if (entry->texture && entry->stamp == stamp) return entry;
  const std::vector<uint32_t> rgba = d.FlattenCurrentFrameRgba(d.VisibleLayerMask());
  ReleaseRgbaTexture(entry->texture);
  entry->texture = CreateRgbaTexture(reinterpret_cast<const uint8_t*>(rgba.data()), d.width, d.height);
  entry->stamp = stamp;
  entry->width = d.width;
  entry->height = d.height;
  return entry->texture ? entry : nullptr;
}

ImU32 Rgba(Rgb c, int alpha) { return IM_COL32(c.r, c.g, c.b, std::clamp(alpha, 0, 255)); }
// Keeps the accent's three colour bytes and puts the given alpha in the top byte, where Dear
// ImGui's default packing has it.
ImU32 Accent(int alpha = 255) { return (g_accentColour & 0x00FFFFFFu) | (uint32_t(std::clamp(alpha, 0, 255)) << 24); }

// The object ids that the object's properties point at, classes' members
// included at any depth.
void LinkedIds(const std::vector<Property>& properties, std::vector<int32_t>& out) {
  for (const Property& p : properties) {
    if (p.kind == PropertyKind::Object) {
      char* end = nullptr;
      const long long v = std::strtoll(p.value.c_str(), &end, 10);
      // Takes only a whole decimal number: "12a" fails because parsing stops before the end. Zero
      // is no object, and strtoll returns its extreme value on overflow, which the 32-bit range
      // test then turns away. Duplicates are kept.
      if (!p.value.empty() && end && *end == 0 && v != 0 && v >= INT32_MIN && v <= INT32_MAX)
        out.push_back(int32_t(v));
    } else if (p.kind == PropertyKind::Class) {
      LinkedIds(p.members, out);
    }
  }
}

// The centre of the bounding box of an object's outline, in layer pixels.
MapPoint OutlineCentre(const MapObject& o) {
  const std::vector<MapPoint> outline = MapObjectOutline(o, 16);
  // An object without an outline still gets a usable centre, its own place.
  if (outline.empty()) return {o.x, o.y};
  double x0 = outline[0].x, y0 = outline[0].y, x1 = x0, y1 = y0;
  for (const MapPoint& p : outline) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  return {(x0 + x1) / 2, (y0 + y1) / 2};
}

// A possibly concave polygon filled by ear clipping (either winding); a
// polygon that no ear can be cut from (it crosses itself) is filled as a fan
// of what is left. Very long outlines are left unfilled.
void FillConcave(ImDrawList* draw, const std::vector<ImVec2>& pts, ImU32 colour) {
  const size_t n = pts.size();
  // Each ear may need every corner tested against every other, so the work climbs steeply with the
  // number of points; the limit bounds it. A fully transparent fill is not worth any of it.
  if (n < 3 || n > 4096 || ((colour >> 24) & 0xFF) == 0) return;
  // Twice the signed area by the shoelace sum, of which only the sign is used: multiplied into
  // each cross product, it makes a convex corner positive whichever way the outline runs. The L
  // (0,0) (16,0) (16,32) (48,32) (48,48) (0,48) sums to 2560, so its sign is 1.
  double area = 0;
  for (size_t i = 0, j = n - 1; i < n; j = i++) area += double(pts[j].x) * pts[i].y - double(pts[i].x) * pts[j].y;
  const double sign = area < 0 ? -1 : 1;
  auto cross = [](ImVec2 a, ImVec2 b, ImVec2 c) {
    return double(b.x - a.x) * (c.y - a.y) - double(b.y - a.y) * (c.x - a.x);
  };
  std::vector<size_t> left(n);
  for (size_t i = 0; i < n; ++i) left[i] = i;
  // Untextured shapes sample the white pixel of ImGui's own texture, so the vertex colour comes
  // out unchanged.
  const ImVec2 uv = draw->_Data->TexUvWhitePixel;
  auto triangle = [&](ImVec2 a, ImVec2 b, ImVec2 c) {
    // Space is reserved before the base index is read, because PrimReserve may start a new vertex
    // offset and set the current index back to zero. PrimWriteVtx then advances that index, so the
    // base must also be read before the vertices are written.
    draw->PrimReserve(3, 3);
    const ImDrawIdx base = ImDrawIdx(draw->_VtxCurrentIdx);
    draw->PrimWriteVtx(a, uv, colour);
    draw->PrimWriteVtx(b, uv, colour);
    draw->PrimWriteVtx(c, uv, colour);
    draw->PrimWriteIdx(base);
    draw->PrimWriteIdx(ImDrawIdx(base + 1));
    draw->PrimWriteIdx(ImDrawIdx(base + 2));
  };
  size_t guard = 0;
  // Each round cuts one ear and starts over on the shortened outline, until a triangle is left or
  // no corner qualifies.
  while (left.size() > 3 && guard < left.size()) {
    const size_t m = left.size();
    bool cut = false;
    for (size_t k = 0; k < m; ++k) {
      const ImVec2 a = pts[left[(k + m - 1) % m]], b = pts[left[k]], c = pts[left[(k + 1) % m]];
      // Inward and straight corners are no ears. In the L above, the corner (16,32) gives -1024
      // and is passed over, which keeps the notch empty.
      if (cross(a, b, c) * sign <= 0) continue;
      bool inside = false;
      for (size_t q = 0; q < m && !inside; ++q) {
        const size_t idx = left[q];
        if (idx == left[(k + m - 1) % m] || idx == left[k] || idx == left[(k + 1) % m]) continue;
        const ImVec2 p = pts[idx];
        // Strict tests: a point that only touches the triangle's border doesn't stop the cut.
        inside = cross(a, b, p) * sign > 0 && cross(b, c, p) * sign > 0 && cross(c, a, p) * sign > 0;
      }
      if (inside) continue;
      triangle(a, b, c);
      left.erase(left.begin() + std::ptrdiff_t(k));
      cut = true;
      break;
    }
    guard = cut ? 0 : guard + 1;
    if (!cut) break;
  }
  // After a full run three corners are left and this draws the one last triangle; if cutting
  // stopped early with m corners, it draws m - 2.
  for (size_t k = 1; k + 1 < left.size(); ++k) triangle(pts[left[0]], pts[left[k]], pts[left[k + 1]]);
}

// A square of 8 screen pixels centred on the point, the same size at every zoom.
void Handle(ImDrawList* draw, ImVec2 p) {
  draw->AddRectFilled(ImVec2(p.x - 4, p.y - 4), ImVec2(p.x + 4, p.y + 4), IM_COL32(255, 255, 255, 255));
  draw->AddRect(ImVec2(p.x - 4, p.y - 4), ImVec2(p.x + 4, p.y + 4), Accent(), 0, 0, 1.5f);
}

// Where the view puts a map pixel on the screen, and the map's font.
struct ObjectsScreen {
  ImDrawList* draw;
  float originX, originY, scaleX, scaleY;
  ImFont* font;
  float fontSize;
};

// One visible object layer drawn over the map view: its objects, their
// names, the chosen object's handles, the arrows of their properties and
// the shape the object tool is drawing on it.
class ObjectLayerPainter {
 public:
  ObjectLayerPainter(App& app, const View& view, const Session& s, int32_t li, const ObjectsScreen& screen)
      : view_(view),
        s_(s),
        map_(*s.map),
        layer_(s.map->layers[size_t(li)]),
        li_(li),
        active_(li == s.map->activeLayer),
        on_(screen),
        draw_(screen.draw) {
    MapLayerOffset(map_.layers, li_, ox_, oy_);
    // The floor of 5 keeps a layer at zero opacity faintly visible. At 50 the layer's alpha is
    // 127, an inactive layer's lines get 84 and fills 31.
    const int32_t opacity = std::clamp(layer_.opacity, 5, 100);
    layerAlpha_ = std::clamp(opacity * 255 / 100, 0, 255);
    const int lineAlpha = std::clamp(active_ ? layerAlpha_ : layerAlpha_ * 2 / 3, 0, 255);
    const int fillAlpha = std::clamp(opacity * 255 / 400, 0, 255);
    colour_ = layer_.ObjectColour();
    line_ = Rgba(colour_, lineAlpha);
    fill_ = Rgba(colour_, fillAlpha);

    // The tile set of tile objects.
    tiles_ = app.maps->LayerTileSet(s, li);
    // The active layer's grid is read from the map's live copy, the other layers' from their own.
    const TileMap& grid = active_ ? map_.liveMap : layer_.map;
    tw_ = std::max(grid.artWidth >= 1 ? grid.artWidth : grid.tileWidth, 1);
    th_ = std::max(grid.artHeight >= 1 ? grid.artHeight : grid.tileHeight, 1);
    if (tiles_ && tiles_->document) {
      // At least 1 so that the column and row division can't divide by zero. A tile set narrower
      // than one tile still has a count of 0, which rules out every tile number. Partial columns
      // and rows don't count: 70 x 32 pixels with 16 x 16 tiles give 4 per row and 8 in all.
      perRow_ = std::max<int64_t>(tiles_->Head().width / tw_, 1);
      tileCount_ = int64_t(tiles_->Head().width / tw_) * (tiles_->Head().height / th_);
    }
  }

  void Draw(const ObjectTool& tool) {
    const std::vector<MapObject>& objects = MapLayerObjects(layer_);
    for (const MapObject& o : objects) {
      // An object whose place or turn is no number (a damaged file) is not
      // drawn; the panel still lists it, to be mended there.
      if (!o.visible || !std::isfinite(o.x) || !std::isfinite(o.y) || !std::isfinite(o.rotation)) continue;
      Object(o);
    }
    // A second pass, so that the arrows lie over all of the layer's objects and not just those
    // drawn before their owner.
    for (const MapObject& o : objects)
      if (o.visible) Links(o);
    if (active_ && tool.pendingLayer == li_ && !tool.pending.empty()) Pending(tool);
  }

 private:
  // From layer pixels to the screen, taking off the layer's offset before scaling. With origin 20,
  // scale 2 and offset 4, x = 8 lands at 20 + 4 * 2 = 28.
  ImVec2 Screen(double x, double y) const {
    return ImVec2(on_.originX + float(x - ox_) * on_.scaleX, on_.originY + float(y - oy_) * on_.scaleY);
  }

  void Object(const MapObject& o) {
    const std::vector<MapPoint> outline = MapObjectOutline(o, 40);
    std::vector<ImVec2> pts;
    pts.reserve(outline.size());
    for (const MapPoint& p : outline) pts.push_back(Screen(p.x, p.y));
    // The test for zero keeps objects without an id from lighting up when the chosen id is zero
    // too.
    const bool chosen = o.id != 0 && o.id == s_.chosenObject;
    Shape(o, pts, chosen);
    if (!o.name.empty()) Name(o, pts);
    if (chosen && active_) Handles(o, pts);
  }

  void Shape(const MapObject& o, const std::vector<ImVec2>& pts, bool chosen) {
    const ImU32 edge = chosen ? Accent() : line_;
    const float thick = chosen ? 2.5f : 1.5f;
    const int n = int(pts.size());
    switch (o.kind) {
      case MapObject::kPoint: {
        const ImVec2 p = n > 0 ? pts[0] : Screen(o.x, o.y);
        const ImU32 pin = Rgba(colour_, layerAlpha_);
        // The pin's sizes are screen pixels, so it doesn't grow with the zoom; its tip stands on
        // the object's place and its head is centred 9 pixels above.
        draw_->AddCircleFilled(ImVec2(p.x, p.y - 9), 6, pin);
        draw_->AddTriangleFilled(p, ImVec2(p.x - 5, p.y - 7), ImVec2(p.x + 5, p.y - 7), pin);
        draw_->AddCircleFilled(ImVec2(p.x, p.y - 9), 2.5f, IM_COL32(255, 255, 255, layerAlpha_));
        if (chosen) draw_->AddCircle(ImVec2(p.x, p.y - 9), 7.5f, Accent(), 0, 2);
        break;
      }
      case MapObject::kPolyline:
        if (n >= 2) draw_->AddPolyline(pts.data(), n, edge, ImDrawFlags_None, thick);
        break;
      case MapObject::kPolygon:
        if (n >= 3) {
          FillConcave(draw_, pts, fill_);
          draw_->AddPolyline(pts.data(), n, edge, ImDrawFlags_Closed, thick);
        }
        break;
      case MapObject::kTile:
        TileObject(o, pts, chosen, edge, thick);
        break;
      case MapObject::kText:
        TextObject(o, pts, chosen);
        break;
      default:  // rectangles, ellipses
        if (n >= 3) {
          // Rectangles and ellipses are convex even when turned, so ImGui's own fill serves and
          // ear clipping isn't needed.
          draw_->AddConvexPolyFilled(pts.data(), n, fill_);
          draw_->AddPolyline(pts.data(), n, edge, ImDrawFlags_Closed, thick);
        }
        break;
    }
  }

  // A tile object: its tile's picture over its four corners (flipped as it
  // is), or a crossed box when the tile can't be drawn.
  void TileObject(const MapObject& o, const std::vector<ImVec2>& pts, bool chosen, ImU32 edge, float thick) {
    const int n = int(pts.size());
    const bool drawable = tiles_ && o.tile >= 0 && o.tile < tileCount_ && n == 4;
    // Fetched once and kept for the layer's other tile objects; a null result is asked for again
    // by the next one.
    if (drawable && !texture_) texture_ = TileSetTextureFor(*tiles_);
    if (drawable && texture_ && texture_->width > 0 && texture_->height > 0) {
      const float W = float(texture_->width), H = float(texture_->height);
      // With 4 tiles per row, tile 5 is column 1, row 1; in a 64 x 32 picture of 16 x 16 tiles
      // that is u 0.25 to 0.5 and v 0.5 to 1.
      const int64_t column = o.tile % perRow_, row = o.tile / perRow_;
      float u0 = float(column * tw_) / W, u1 = u0 + float(tw_) / W;
      float v0 = float(row * th_) / H, v1 = v0 + float(th_) / H;
      // Flipping swaps texture coordinates and leaves the corners alone, so the outline and the
      // picture's place stay as they are.
      if (o.flipX) std::swap(u0, u1);
      if (o.flipY) std::swap(v0, v1);
      draw_->AddImageQuad(reinterpret_cast<ImTextureID>(intptr_t(texture_->texture)), pts[0], pts[1], pts[2], pts[3],
                          ImVec2(u0, v0), ImVec2(u1, v0), ImVec2(u1, v1), ImVec2(u0, v1),
                          IM_COL32(255, 255, 255, layerAlpha_));
      if (chosen)
        draw_->AddPolyline(pts.data(), n, Accent(), ImDrawFlags_Closed, 2);
      else if (active_)
        draw_->AddPolyline(pts.data(), n, Rgba(colour_, layerAlpha_ / 2), ImDrawFlags_Closed, 1);
    } else if (n >= 2) {
      draw_->AddPolyline(pts.data(), n, edge, ImDrawFlags_Closed, thick);
      if (n == 4) {
        draw_->AddLine(pts[0], pts[2], edge, 1);
        draw_->AddLine(pts[1], pts[3], edge, 1);
      }
    }
  }

  // A text object: its text aligned and clipped in its box.
  void TextObject(const MapObject& o, const std::vector<ImVec2>& pts, bool chosen) {
    const int n = int(pts.size());
    const float size = std::max(float(o.textSize) * on_.scaleY, 4.0f);
    // Brings a side that is not finite, or too small or large, into a range that the layout and
    // the clip rectangle can work with.
    auto side = [](float v) { return std::isfinite(v) ? std::clamp(v, 1.0f, 1e6f) : 1.0f; };
    const float boxW = side(float(o.w) * on_.scaleX), boxH = side(float(o.h) * on_.scaleY);
    const ImVec2 at = Screen(o.x, o.y);
    if (!o.text.empty()) {
      // Zero tells ImGui not to wrap.
      const float wrap = o.wrap ? boxW : 0.0f;
      const ImVec2 extent = on_.font->CalcTextSizeA(size, FLT_MAX, wrap, o.text.c_str());
      float tx = at.x, ty = at.y;
      // Text larger than its box gives a negative shift, so centred text sticks out evenly on both
      // sides and the clip below cuts it.
      if (o.alignH == 1) tx += (boxW - extent.x) / 2;
      if (o.alignH == 2) tx += boxW - extent.x;
      if (o.alignV == 1) ty += (boxH - extent.y) / 2;
      if (o.alignV == 2) ty += boxH - extent.y;
      draw_->PushClipRect(at, ImVec2(at.x + boxW, at.y + boxH), true);
      draw_->AddText(on_.font, size, ImVec2(tx, ty), IM_COL32(o.colourR, o.colourG, o.colourB, layerAlpha_),
                     o.text.c_str(), nullptr, wrap);
      draw_->PopClipRect();
    }
    if (n >= 2) {
      if (chosen)
        draw_->AddPolyline(pts.data(), n, Accent(), ImDrawFlags_Closed, 2);
      else if (active_)
        draw_->AddPolyline(pts.data(), n, Rgba(colour_, layerAlpha_ / 3), ImDrawFlags_Closed, 1);
    }
  }

  // Its name above it.
  void Name(const MapObject& o, const std::vector<ImVec2>& pts) {
    const float fontSize = on_.fontSize;
    ImVec2 corner = !pts.empty() ? pts[0] : Screen(o.x, o.y);
    for (const ImVec2& p : pts) {
      corner.x = std::min(corner.x, p.x);
      corner.y = std::min(corner.y, p.y);
    }
    // The pin's head reaches 9 + 6 = 15 pixels above its point, so a point's name is lifted by 16
    // to clear it.
    corner.y -= fontSize + (o.kind == MapObject::kPoint ? 16.0f : 1.0f);
    const float width = std::ceil(on_.font->CalcTextSizeA(fontSize, FLT_MAX, 0, o.name.c_str()).x);
    draw_->AddRectFilled(ImVec2(corner.x - 2, corner.y), ImVec2(corner.x + width + 2, corner.y + fontSize),
                         IM_COL32(0, 0, 0, 140), 2);
    draw_->AddText(on_.font, fontSize, corner, IM_COL32(255, 255, 255, 230), o.name.c_str());
  }

  // The chosen object's handles: its turn knob, and its points or its size
  // corner.
  void Handles(const MapObject& o, const std::vector<ImVec2>& pts) {
    if (o.kind != MapObject::kPoint) {
      const LocalBox box = ObjectLocalBox(o);
      // Turns 18 screen pixels into layer pixels, so the knob keeps its distance on screen: at
      // scale 2 the lift is 9. The lower bound prevents a division by zero.
      const double lift = 18.0 / std::max(double(std::fabs(on_.scaleY)), 0.01);
      const MapPoint top = ObjectToLayer(o, (box.x0 + box.x1) / 2, box.y0);
      const MapPoint knob = ObjectTurnHandle(o, lift);
      const ImVec2 a = Screen(top.x, top.y), b = Screen(knob.x, knob.y);
      draw_->AddLine(a, b, Accent(), 1);
      draw_->AddCircleFilled(b, 5, IM_COL32(255, 255, 255, 255));
      draw_->AddCircle(b, 4.5f, Accent(), 0, 1.5f);
    }
    if (o.kind == MapObject::kPolygon || o.kind == MapObject::kPolyline) {
      for (const ImVec2& p : pts) Handle(draw_, p);
    } else if (ObjectHasSizeCorner(o)) {
      const MapPoint c = ObjectSizeHandle(o);
      Handle(draw_, Screen(c.x, c.y));
    }
  }

  // Arrows to the objects the object's properties point at.
  void Links(const MapObject& o) {
    std::vector<int32_t> ids;
    LinkedIds(o.properties, ids);
    for (int32_t id : ids) {
      const std::optional<MapObjectPlace> place = FindMapObject(map_.layers, id);
      if (!place || !map_.layers[size_t(place->layer)].visible) continue;
      const MapObject& target = MapLayerObjects(map_.layers[size_t(place->layer)])[place->index];
      // An object that points at itself gets no arrow.
      if (&target == &o) continue;
      int32_t tx = 0, ty = 0;
      MapLayerOffset(map_.layers, place->layer, tx, ty);
      const MapPoint a = OutlineCentre(o), b = OutlineCentre(target);
      const ImVec2 from = Screen(a.x, a.y);
      // Worked out by hand because the target may be on another layer, whose offset differs from
      // the one Screen takes off.
      const ImVec2 to(on_.originX + float(b.x - tx) * on_.scaleX, on_.originY + float(b.y - ty) * on_.scaleY);
      const float dx = to.x - from.x, dy = to.y - from.y, length = std::sqrt(dx * dx + dy * dy);
      // Too short for an arrowhead; this also keeps a zero length out of the division below.
      if (length < 4) continue;
      const bool lit = o.id == s_.chosenObject || target.id == s_.chosenObject;
      const ImU32 c = lit ? Accent() : Rgba(colour_, layerAlpha_ * 3 / 4);
      const float ux = dx / length, uy = dy / length;
      // The line stops 6 pixels short, inside the 10 pixel long head, so its thick end doesn't
      // blunt the tip.
      draw_->AddLine(from, ImVec2(to.x - ux * 6, to.y - uy * 6), c, lit ? 2.0f : 1.5f);
      const ImVec2 base(to.x - ux * 10, to.y - uy * 10);
      // The head's back corners lie 5 pixels to either side of the base, at right angles to the
      // arrow. Pointing straight down, (ux, uy) is (0, 1) and they are at (-5, -10) and (5, -10)
      // from the tip.
      draw_->AddTriangleFilled(to, ImVec2(base.x - uy * 5, base.y + ux * 5), ImVec2(base.x + uy * 5, base.y - ux * 5),
                               c);
    }
  }

  // The polygon or polyline being drawn, to the pointer.
  void Pending(const ObjectTool& tool) {
    std::vector<ImVec2> pts;
    for (const MapPoint& p : tool.pending) pts.push_back(Screen(p.x, p.y));
    // The pointer is in map pixels, so the layer's offset is added here for Screen to take off
    // again.
    if (view_.hovered) pts.push_back(Screen(double(view_.pointerX) + ox_, double(view_.pointerY) + oy_));
    draw_->AddPolyline(pts.data(), int(pts.size()), Accent(),
                       tool.mode == ObjectTool::kPolygon ? ImDrawFlags_Closed : ImDrawFlags_None, 2);
    for (const MapPoint& p : tool.pending) draw_->AddCircleFilled(Screen(p.x, p.y), 3, Accent());
  }

  const View& view_;
  const Session& s_;
  const MapData& map_;
  const MapLayerInfo& layer_;
  const int32_t li_;
  const bool active_;
  // Held by reference, like the view and session, so the caller's object must outlive the painter.
  const ObjectsScreen& on_;
  ImDrawList* const draw_;
  int32_t ox_ = 0, oy_ = 0;  // the layer's offset in map pixels
  int layerAlpha_ = 255;
  Rgb colour_;
  ImU32 line_ = 0, fill_ = 0;
  const Session* tiles_ = nullptr;
  int32_t tw_ = 1, th_ = 1;  // a tile object's picture in the tile set
  int64_t perRow_ = 1, tileCount_ = 0;
  const ObjectTileTexture* texture_ = nullptr;  // fetched at the first tile object
};

}  // namespace

void DrawMapObjects(App& app, const View& view, ImDrawList* draw, float originX, float originY, float scaleX,
                    float scaleY) {
  const Session* sp = view.session;
  // A view without a session, or whose content has no map part, draws nothing; the map is
  // dereferenced only after this test.
  if (!draw || !sp || !sp->Kind().Has(ContentPart::Map)) return;
  const Session& s = *sp;
  const MapData& map = *s.map;
  const ObjectsScreen screen{draw, originX, originY, scaleX, scaleY, ImGui::GetFont(), ImGui::GetFontSize()};
  const ObjectTool& tool = app.mapObjects->objectTool;
  for (int32_t li = 0; li < int32_t(map.layers.size()); ++li) {
    const MapLayerInfo& layer = map.layers[size_t(li)];
    if (!layer.IsObjectLayer() || !layer.visible) continue;
    // Each layer gets a painter that is gone before the next begins, so no texture pointer is held
    // while another layer's request changes the shared list. Later layers are drawn over earlier
    // ones.
    ObjectLayerPainter(app, view, s, li, screen).Draw(tool);
  }
}

}  // namespace qrl
