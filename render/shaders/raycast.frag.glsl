#version 330 core
// The first-person raycast of a tile map, one fragment a view pixel, as the
// processor's raycast draws it (walls, doors and moving walls as boxes,
// floor and ceiling, fog and shade, images standing as sprites). Colours are worked in whole channels as
// the processor works them. Row 0 of the target is the view's top row.

layout(std140) uniform RaycastParams {
  vec2 Pos;          // camera, in cells
  vec2 Dir;
  vec2 Plane;
  float Focal;
  float Half;
  float Eye;
  float MaxD;
  float Fog;
  uint FogColour;    // red in bits 0-7 ... alpha in 24-31
  uint OutW;
  uint OutH;
  uint MapW;
  uint MapH;
  uint TileW;
  uint TileH;
  uint AtlasCols;
  uint TileCount;
  uint FloorColour;
  uint CeilingColour;
  int CeilingTile;
  uint Flags;        // bit 0 shade, bit 1 floor tiles
  uint BoxCount;
  uint SpriteCount;
  uint Pad1, Pad2;
  vec4 Boxes[192];   // three a box
  vec4 Sprites[192]; // three a sprite, the deepest first: left, top, width, height; depth, atlas x, y, image width; image height
};

uniform usampler2D Cells;        // per cell: tile, then flags (see PackRaycastCells)
uniform sampler2D Atlas;         // the tile set, AtlasCols tiles across
uniform sampler2D SpriteAtlas;   // the sprites' images side by side

out vec4 Colour;

uvec4 Channels(uint c) { return uvec4(c & 255u, (c >> 8) & 255u, (c >> 16) & 255u, c >> 24); }
uint Pack(uvec4 v) { return v.r | (v.g << 8) | (v.b << 16) | (v.a << 24); }

uint Over(uint below, uint above) {
  uint a = above >> 24;
  if (a == 255u) return above;
  if (a == 0u) return below;
  uvec4 b = Channels(below), t = Channels(above);
  uvec3 rgb = (b.rgb * (255u - a) + t.rgb * a + 127u) / 255u;
  return Pack(uvec4(rgb, 255u));
}

// Rounded halves away from zero, as the processor's colours are.
uint RoundChannel(float v) { return uint(clamp(floor(v + 0.5), 0.0, 255.0)); }

uint Mix(uint colour, uint toward, float t) {
  if (!(t > 0.0)) return colour;
  t = min(t, 1.0);
  uvec4 c = Channels(colour), to = Channels(toward);
  vec3 v = (vec3(to.rgb) - vec3(c.rgb)) * t + vec3(c.rgb);
  return Pack(uvec4(RoundChannel(v.r), RoundChannel(v.g), RoundChannel(v.b), c.a));
}

uint Shade(uint colour, float f) {
  uvec4 c = Channels(colour);
  return Pack(uvec4(RoundChannel(float(c.r) * f), RoundChannel(float(c.g) * f), RoundChannel(float(c.b) * f), c.a));
}

uint Texel(int tile, int x, int y, uint flips) {
  int tw = int(TileW), th = int(TileH);
  if (tile < 0 || tile >= int(TileCount)) return 0u;
  x = ((x % tw) + tw) % tw;
  y = ((y % th) + th) % th;
  if ((flips & 1u) != 0u) x = tw - 1 - x;
  if ((flips & 2u) != 0u) y = th - 1 - y;
  int cols = int(AtlasCols);
  vec4 v = texelFetch(Atlas, ivec2((tile % cols) * tw + x, (tile / cols) * th + y), 0);
  uvec4 u = uvec4(floor(v * 255.0 + 0.5));
  return Pack(u);
}

uvec2 CellAt(ivec2 c) {
  if (c.x < 0 || c.y < 0 || c.x >= int(MapW) || c.y >= int(MapH)) return uvec2(0xFFFFFFFFu, 0u);
  return texelFetch(Cells, c, 0).rg;
}

// The nearest box of `cell` the ray meets between entry and exit.
bool HitBoxes(ivec2 cell, vec2 ray, float entry, float exitD, out float dist, out int side, out float texPos,
              out int tile, out uint flips) {
  bool any = false;
  dist = 0.0; side = 0; texPos = 0.0; tile = -1; flips = 0u;
  for (uint i = 0u; i < BoxCount; ++i) {
    vec4 where = Boxes[i * 3u + 2u];
    if (int(where.x) != cell.x || int(where.y) != cell.y) continue;
    vec4 b = Boxes[i * 3u];
    vec4 o = Boxes[i * 3u + 1u];
    float txMin, txMax, tyMin, tyMax;
    if (abs(ray.x) < 1e-12) {
      if (!(b.x <= Pos.x && Pos.x <= b.z)) continue;
      txMin = -1e30; txMax = 1e30;
    } else {
      float t1 = (b.x - Pos.x) / ray.x, t2 = (b.z - Pos.x) / ray.x;
      txMin = min(t1, t2); txMax = max(t1, t2);
    }
    if (abs(ray.y) < 1e-12) {
      if (!(b.y <= Pos.y && Pos.y <= b.w)) continue;
      tyMin = -1e30; tyMax = 1e30;
    } else {
      float t1 = (b.y - Pos.y) / ray.y, t2 = (b.w - Pos.y) / ray.y;
      tyMin = min(t1, t2); tyMax = max(t1, t2);
    }
    int s = tyMin > txMin ? 1 : 0;
    float tMin = max(txMin, tyMin), tMax = min(txMax, tyMax);
    if (!(tMin <= tMax) || tMin < entry - 1e-6 || tMin > exitD + 1e-6 || !(tMin > 0.000001)) continue;
    if (any && !(tMin < dist)) continue;
    any = true;
    dist = tMin;
    side = s;
    texPos = s == 1 ? ray.x * tMin + Pos.x - o.x : ray.y * tMin + Pos.y - o.y;
    tile = int(o.z);
    flips = uint(o.w);
  }
  return any;
}

void main() {
  int c = int(gl_FragCoord.x), r = int(gl_FragCoord.y);
  int H = int(OutH);
  float camX = (float(c) + 0.5) * 2.0 / float(OutW) - 1.0;
  vec2 ray = Dir + Plane * camX;
  ivec2 cell = ivec2(floor(Pos));
  vec2 delta = vec2(ray.x == 0.0 ? 1e30 : abs(1.0 / ray.x), ray.y == 0.0 ? 1e30 : abs(1.0 / ray.y));
  ivec2 stepv = ivec2(ray.x < 0.0 ? -1 : 1, ray.y < 0.0 ? -1 : 1);
  vec2 sideD = vec2(ray.x < 0.0 ? (Pos.x - float(cell.x)) * delta.x : (float(cell.x) + 1.0 - Pos.x) * delta.x,
                    ray.y < 0.0 ? (Pos.y - float(cell.y)) * delta.y : (float(cell.y) + 1.0 - Pos.y) * delta.y);
  bool hit = false;
  float dist = MaxD, texPos = 0.0;
  int side = 0, tile = -1;
  uint flips = 0u;
  float bd, bt;
  int bs, btile;
  uint bflips;
  if (BoxCount > 0u && HitBoxes(cell, ray, 0.0, min(sideD.x, sideD.y), bd, bs, bt, btile, bflips)) {
    hit = true; dist = max(0.0001, bd); side = bs; texPos = bt; tile = btile; flips = bflips;
  }
  for (int i = 0; i < 20000 && !hit; ++i) {
    if (MaxD <= min(sideD.x, sideD.y)) break;
    float entry;
    if (sideD.y <= sideD.x) {
      entry = sideD.y; sideD.y += delta.y; cell.y += stepv.y; side = 1;
    } else {
      entry = sideD.x; sideD.x += delta.x; cell.x += stepv.x; side = 0;
    }
    if (BoxCount > 0u && HitBoxes(cell, ray, entry, min(sideD.x, sideD.y), bd, bs, bt, btile, bflips)) {
      hit = true; dist = max(0.0001, bd); side = bs; texPos = bt; tile = btile; flips = bflips;
      break;
    }
    uvec2 cv = CellAt(cell);
    if ((cv.y & 8u) != 0u) continue;
    if ((cv.y & 4u) != 0u) {
      hit = true;
      dist = max(0.0001, side == 0 ? sideD.x - delta.x : sideD.y - delta.y);
      tile = int(cv.x);
      flips = cv.y & 3u;
      texPos = side == 0 ? dist * ray.y + Pos.y : dist * ray.x + Pos.x;
      break;
    }
  }
  int tw = int(TileW), th = int(TileH);
  int first, end;
  float lineH = 0.0, top = 0.0;
  int texX = 0;
  if (hit) {
    lineH = Focal / dist;
    top = Half - (1.0 - Eye) * lineH;
    first = clamp(int(ceil(top - 0.5)), 0, H);
    end = max(first, min(H, int(ceil(lineH * Eye + Half - 0.5))));
    texX = clamp(int((texPos - floor(texPos)) * float(tw)), 0, tw - 1);
    if ((side == 0 && ray.x < 0.0) || (side == 1 && ray.y > 0.0)) texX = tw - 1 - texX;
  } else {
    first = end = min(H, int(floor(Half)));
  }
  uint colour;
  if (r >= first && r < end) {
    int texY = clamp(int((float(r) + 0.5 - top) / lineH * float(th)), 0, th - 1);
    colour = Over(FogColour | 0xFF000000u, Texel(tile, texX, texY, flips));
    if (side == 1 && (Flags & 1u) != 0u) colour = Shade(colour, 0.75);
    if (Fog > 0.0) colour = Mix(colour, FogColour, min(dist / MaxD, 1.0) * Fog);
  } else if (r < first) {
    float dc = (1.0 - Eye) * Focal / max(Half - (float(r) + 0.5), 0.000001);
    colour = CeilingColour;
    if (CeilingTile >= 0) {
      vec2 p = Pos + ray * dc;
      colour = Over(colour, Texel(CeilingTile, int(fract(p.x) * float(tw)), int(fract(p.y) * float(th)), 0u));
    }
    if (Fog > 0.0) colour = Mix(colour, FogColour, min(dc / MaxD, 1.0) * Fog);
  } else {
    float df = Eye * Focal / max(float(r) + 0.5 - Half, 0.000001);
    colour = FloorColour;
    if ((Flags & 2u) != 0u) {
      vec2 p = Pos + ray * df;
      if (p.x >= 0.0 && p.y >= 0.0 && p.x < float(MapW) && p.y < float(MapH)) {
        uvec2 cv = CellAt(ivec2(p));
        int floorTile = int(cv.y >> 8) - 1;
        if (floorTile >= 0)
          colour = Over(colour, Texel(floorTile, int(fract(p.x) * float(tw)), int(fract(p.y) * float(th)), (cv.y >> 4) & 3u));
      }
    }
    if (Fog > 0.0) colour = Mix(colour, FogColour, min(df / MaxD, 1.0) * Fog);
  }
  // Sprites over it, the deepest first, each hidden where this column's wall
  // is nearer.
  for (uint i = 0u; i < SpriteCount; ++i) {
    vec4 q = Sprites[i * 3u], m = Sprites[i * 3u + 1u];
    float image = Sprites[i * 3u + 2u].x;
    float depth = m.x;
    if (!(depth < dist)) continue;
    if (c < int(floor(q.x)) || c >= int(ceil(q.x + q.z)) || r < int(floor(q.y)) || r >= int(ceil(q.y + q.w))) continue;
    int iw = int(m.w), ih = int(image);
    int tx = clamp(int((float(c) + 0.5 - q.x) / q.z * float(iw)), 0, iw - 1);
    int ty = clamp(int((float(r) + 0.5 - q.y) / q.w * float(ih)), 0, ih - 1);
    uint texel = Pack(uvec4(floor(texelFetch(SpriteAtlas, ivec2(int(m.y) + tx, int(m.z) + ty), 0) * 255.0 + 0.5)));
    if ((texel >> 24) == 0u) continue;
    colour = Over(colour, texel);
    if (Fog > 0.0) colour = Mix(colour, FogColour, min(depth / MaxD, 1.0) * Fog);
  }
  Colour = vec4(Channels(colour)) / 255.0;
}
