#version 330 core
// One map layer into a view's target. Every read is a texel fetch: the cells
// (word words, 4096 a row), the tile sheet's colour numbers, the palette
// (256 x 16), and for shapes that are not square a table of which cell each
// pixel of one period of the grid falls in.
layout(std140) uniform MapParams {
  int OriginX;
  int OriginY;
  uint TileW;
  uint TileH;
  uint MapW;
  uint MapH;
  uint TilesPerRow;
  uint TileCount;
  uint TransparentIndex;
  uint ShowChecker;
  uint BankSize;
  uint Step;
  int ScrollX;
  int ScrollY;
  uint Wrap;
  uint Layered;
  uint ColumnWidth;
  uint ColumnCount;
  uint ColumnShift;
  int ColumnOrigin;
  uint CopperOn;
  uint LineFxOn;
  uint EmptyColour;
  uint ShapeBits;
  int BrushX;
  int BrushY;
  uint BrushW;
  uint BrushH;
  float BrushMix;
  uint HexSide;
  uint ArtW;
  uint ArtH;
  uint AnimOn;
  uint AlphaOn;  // the palette's alphas lay its colours over what lies below
  float Opacity; // with AlphaOn: the layer's opacity, taken into the alpha
  uint Tint;     // the layer's tint, red in the low byte; 0xFFFFFFFF none
};

uniform usampler2D Cells;
uniform sampler2D Palette;
uniform usampler2D Sheet;
uniform isampler2D Columns;
uniform sampler2D CopperPal;
uniform usampler2D CopperRow;
uniform isampler2D LineFx;
uniform usampler2D BrushCells;
uniform usampler2D TileAnim;
uniform isampler2D CellShape;

out vec4 FragColour;

const uint kEmpty = 0xFFFFFu;

// Divisions round towards minus infinity; b is always positive. (A
// remainder of a negative number is not defined in GLSL, so none is taken.)
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int Mod(int a, int n) { return a - n * FloorDiv(a, n); }
int CeilDiv(int a, int b) { return -FloorDiv(-a, b); }

int Kind() { return int(ShapeBits & 15u); }
bool AxisX() { return (ShapeBits & 16u) != 0u; }
int StaggerIndex() { return (ShapeBits & 32u) != 0u ? 1 : 0; }
// A step below 2 acts as 1.
int StepOf(uint v) { return v < 2u ? 1 : int(v); }
int CellW() { return StepOf(TileW); }
int CellH() { return StepOf(TileH); }
int Side() { return Kind() == 3 ? int(HexSide) : 0; }
int Pitch(int step) { return max((step + Side()) / 2, 1); }
bool Shifted(int x) { return 1 - (x & 1) == StaggerIndex(); }
int ArtWidth() { return ArtW > 0u ? int(ArtW) : int(TileW); }
int ArtHeight() { return ArtH > 0u ? int(ArtH) : int(TileH); }
bool Ordinary() { return ArtWidth() == int(TileW) && ArtHeight() == int(TileH); }

// The top-left corner of cell c's box on a map mapH cells high.
ivec2 Origin(ivec2 c, int mapH) {
  int w = CellW(), h = CellH();
  int k = Kind();
  if (k == 1) return ivec2(w / 2 * (c.x - c.y + mapH - 1), h / 2 * (c.x + c.y));
  if (k == 2 || k == 3) {
    if (AxisX()) return ivec2(c.x * Pitch(w), c.y * h + (Shifted(c.x) ? h / 2 : 0));
    return ivec2(c.x * w + (Shifted(c.y) ? w / 2 : 0), c.y * Pitch(h));
  }
  return ivec2(c.x * w, c.y * h);
}

// The bounding box of a map of cols x rows cells.
ivec2 PixelSize(int cols, int rows) {
  int w = CellW(), h = CellH();
  cols = max(cols, 1);
  rows = max(rows, 1);
  int k = Kind();
  if (k == 1) {
    int n = cols + rows - 2;
    return ivec2(w + w / 2 * n, h + h / 2 * n);
  }
  if (k == 2 || k == 3) {
    bool someShifted = StaggerIndex() == 1;
    if (AxisX()) return ivec2(w + (cols < 2 ? 0 : Pitch(w) * (cols - 1)), h * rows + (cols > 1 || someShifted ? h / 2 : 0));
    return ivec2(w * cols + (rows > 1 || someShifted ? w / 2 : 0), h + (rows < 2 ? 0 : (rows - 1) * Pitch(h)));
  }
  return ivec2(w * cols, h * rows);
}

// The cell pixel p falls in on a map mapH cells high (not clipped to the map).
ivec2 CellAt(ivec2 p, int mapH) {
  int w = CellW(), h = CellH();
  int k = Kind();
  if (k == 0) return ivec2(FloorDiv(p.x, w), FloorDiv(p.y, h));
  ivec2 period = textureSize(CellShape, 0);
  if (k == 1) {
    ivec2 q = ivec2(p.x - (mapH - 1) * (w / 2), p.y);
    int a = FloorDiv(q.x, period.x), b = FloorDiv(q.y, period.y);
    ivec2 t = texelFetch(CellShape, q - ivec2(a * period.x, b * period.y), 0).xy;
    return t + ivec2(a + b, b - a);
  }
  int a = FloorDiv(p.x, period.x), b = FloorDiv(p.y, period.y);
  ivec2 t = texelFetch(CellShape, p - ivec2(a * period.x, b * period.y), 0).xy;
  if (AxisX()) return t + ivec2(2 * a, b);
  return t + ivec2(a, 2 * b);
}

uint PackedCell(ivec2 c) {
  int i = c.y * int(MapW) + c.x;
  return texelFetch(Cells, ivec2(i % 4096, i / 4096), 0).r;
}

// The tile a word cell shows, or -1 when it draws nothing.
int TileOf(uint word) {
  uint tile = word & 0xFFFFFu;
  if (tile == kEmpty || tile >= TileCount) return -1;
  if (AnimOn != 0u) tile = texelFetch(TileAnim, ivec2(int(tile % 4096u), int(tile / 4096u)), 0).r;
  if (tile >= TileCount) return -1;
  return int(tile);
}

// The sheet's colour number at (x, y) of the tile's art, through the cell's
// flips and (square art only) its turn.
uint SheetAt(uint word, int tile, int x, int y) {
  int w = ArtWidth(), h = ArtHeight();
  int tx = (word & (1u << 20)) != 0u ? w - 1 - x : x;
  int ty = (word & (1u << 21)) != 0u ? h - 1 - y : y;
  if ((word & (1u << 22)) != 0u && w == h) {
    int turned = ty;
    ty = w - 1 - tx;
    tx = turned;
  }
  int perRow = int(max(TilesPerRow, 1u));
  return texelFetch(Sheet, ivec2(tile % perRow * w + tx, tile / perRow * h + ty), 0).r;
}

// A cell turned on a hexagonal map (bit 22 the 60-degree turn, bit 23 the
// 120-degree one).
bool HexTurned(uint word) { return Kind() == 3 && (word & ((1u << 22) | (1u << 23))) != 0u; }

// How far a turned tile reaches past its rectangle on each side.
int HexReach(int w, int h) {
  return int(ceil(sqrt(float(w * w + h * h)) / 2.0 - float(min(w, h)) / 2.0)) + 2;
}

// Where the turned tile's drawn pixel (x, y), from its unturned top-left
// corner, takes its colour in the art (before the flips): the flips first,
// then the turn about the tile's centre, in fixed point of 1/4096 as the
// core's map picture sums it. False where the turned tile shows nothing.
bool HexTurnSource(uint word, int w, int h, int x, int y, out ivec2 source) {
  int sixths = ((word & (1u << 22)) != 0u ? 1 : 0) + ((word & (1u << 23)) != 0u ? 2 : 0);
  int c = sixths == 0 ? 4096 : sixths == 1 ? 2048 : sixths == 2 ? -2048 : -4096;
  int s = sixths == 1 || sixths == 2 ? 3547 : 0;
  int dx = 2 * x + 1 - w, dy = 2 * y + 1 - h;
  int ux = dx * c + dy * s, uy = dy * c - dx * s;
  if ((word & (1u << 20)) != 0u) ux = -ux;
  if ((word & (1u << 21)) != 0u) uy = -uy;
  source = ivec2(FloorDiv(ux + w * 4096, 8192), FloorDiv(uy + h * 4096, 8192));
  return source.x >= 0 && source.y >= 0 && source.x < w && source.y < h;
}

// The colour number a pixel of tile art gives, with the cell's bank; false
// when it is see-through.
bool Shade(uint word, int tile, int x, int y, out uint number) {
  uint v = SheetAt(word, tile, x, y);
  if (v == TransparentIndex) return false;
  number = min(v + (word >> 24) * max(BankSize, 1u), 4095u);
  return true;
}

// The canvas row being drawn (for the copper's colours of the cells laid
// over one another).
int gCanvasY = 0;

vec3 PlainPaletteColour(uint n) { return texelFetch(Palette, ivec2(int(n % 256u), int(n / 256u)), 0).rgb; }
float PaletteAlpha(uint n) { return texelFetch(Palette, ivec2(int(n % 256u), int(n / 256u)), 0).a; }

vec3 PaletteColour(uint n, int y) {
  if (CopperOn != 0u && n < 256u && y >= 0) {
    uint row = texelFetch(CopperRow, ivec2(y % 256, y / 256), 0).r;
    if (row != 0u) return texelFetch(CopperPal, ivec2(int(n), int(row)), 0).rgb;
  }
  return PlainPaletteColour(n);
}

// With AlphaOn, the cells whose art covers a pixel of a layer whose art
// overlaps: the latest drawn kMost of them (key: drawing order; number:
// colour number), in drawing order, the first drawn first.
const int kMost = 16;
ivec3 gKeys[kMost];
uint gNumbers[kMost];
int gCount = 0;

bool Later(ivec3 a, ivec3 b) {
  return a.x > b.x || (a.x == b.x && (a.y > b.y || (a.y == b.y && a.z > b.z)));
}

// Adds a covering cell's pixel in its place in drawing order; when the list
// is full the earliest drawn falls out.
void AddCandidate(ivec3 key, uint number) {
  int at = gCount;
  if (gCount == kMost) {
    if (!Later(key, gKeys[0])) return;
    for (int i = 1; i < kMost; ++i) {
      gKeys[i - 1] = gKeys[i];
      gNumbers[i - 1] = gNumbers[i];
    }
    at = kMost - 1;
  } else {
    ++gCount;
  }
  while (at > 0 && Later(gKeys[at - 1], key)) {
    gKeys[at] = gKeys[at - 1];
    gNumbers[at] = gNumbers[at - 1];
    --at;
  }
  gKeys[at] = key;
  gNumbers[at] = number;
}

// x / 255 rounded, as the core's 8-bit premultiplied blending divides.
uint Div255(uint x) { return (x + (x >> 8) + 0x80u) >> 8; }

// Colour s laid over d (straight red, green, blue and alpha of 0-255), in
// 8-bit premultiplied steps exactly as the core's SourceOver works them.
uvec4 SourceOver(uvec4 s, uvec4 d) {
  if (s.a == 255u || d.a == 0u) return s;
  if (s.a == 0u) return d;
  uint a = s.a + Div255(d.a * (255u - s.a));
  uvec4 o = uvec4(0u, 0u, 0u, a);
  for (int c = 0; c < 3; ++c) {
    uint p = Div255(s[c] * s.a) + Div255(Div255(d[c] * d.a) * (255u - s.a));
    o[c] = a == 255u ? min(p, 255u) : min((p * 255u + a / 2u) / a, 255u);
  }
  return o;
}

// A colour with the layer's tint multiplied in, over white where the colour
// is partly clear, and the tint's alpha taken into the colour's.
vec4 Tinted(vec3 colour, float alpha) {
  if (Tint == 0xFFFFFFFFu) return vec4(colour, alpha);
  vec4 t = vec4(float(Tint & 255u), float((Tint >> 8) & 255u), float((Tint >> 16) & 255u), float(Tint >> 24)) / 255.0;
  return vec4(t.rgb * (colour * alpha + 1.0 - alpha), alpha * t.a);
}

// The covering cells' pixels laid over one another (source over), from the
// topmost opaque one up, as the core lays them: straight colour and alpha.
vec4 Composite() {
  int start = 0;
  for (int i = gCount - 1; i >= 0; --i)
    if (Tinted(vec3(0.0), PaletteAlpha(gNumbers[i])).a >= 1.0) {
      start = i;
      break;
    }
  uvec4 c = uvec4(0u);
  for (int i = start; i < gCount; ++i) {
    uvec4 s = uvec4(round(Tinted(PaletteColour(gNumbers[i], gCanvasY), PaletteAlpha(gNumbers[i])) * 255.0));
    c = SourceOver(s, c);
  }
  return vec4(c) / 255.0;
}

// The grid being read: g cells across and down; with a margin m, cell (a, b)
// of it is the map's cell (a - m, b - m) repeated.
ivec2 GridCell(ivec2 c, int m) {
  if (m == 0) return c;
  return ivec2(Mod(c.x - m, int(MapW)), Mod(c.y - m, int(MapH)));
}

// Pixel p of the layer picture of a grid gw x gh cells: the colour number
// drawn there, and whether the cell under it holds a tile.
bool LayerPixel(ivec2 p, int gw, int gh, int m, out uint number, out bool holds) {
  holds = false;
  if (Ordinary() && Kind() == 0) {
    ivec2 c = CellAt(p, gh);
    if (c.x < 0 || c.y < 0 || c.x >= gw || c.y >= gh) return false;
    uint word = PackedCell(GridCell(c, m));
    int tile = TileOf(word);
    if (tile < 0) return false;
    holds = true;
    ivec2 o = Origin(c, gh);
    ivec2 d = clamp(p - o, ivec2(0), ivec2(int(TileW) - 1, int(TileH) - 1));
    return Shade(word, tile, d.x, d.y, number);
  }
  // Art of other shapes and tall (or small) art is drawn whole, past the
  // cell's outline, as Tiled draws it: it stands on its cell's bottom-left
  // corner; of the cells whose art covers p, the one drawn last (lowest, then
  // rightmost, then latest in the grid) with a pixel that is not see-through
  // shows. With AlphaOn every covering cell's pixel is gathered instead
  // (AddCandidate), to be laid over one another.
  bool gather = AlphaOn != 0u;
  gCount = 0;
  int w = CellW(), h = CellH();
  int aw = ArtWidth(), ah = ArtHeight(), th = int(TileH);
  ivec2 under = CellAt(p, gh);
  if (under.x >= 0 && under.y >= 0 && under.x < gw && under.y < gh) holds = TileOf(PackedCell(GridCell(under, m))) >= 0;
  // Origins o with o.x in [p.x - aw + 1, p.x] and o.y in [p.y - th + 1, p.y - th + ah].
  int oy0 = p.y - th + 1, oy1 = p.y - th + ah;
  int ox0 = p.x - aw + 1, ox1 = p.x;
  // Turned tiles reach further, but not past the layer picture: its cells'
  // pixel size, with tall art's overhang above and wide art's on the right
  // (a repeating layer's padded grid is cut by its caller).
  bool outside = false;
  if (Kind() == 3) {
    if (m == 0) {
      ivec2 size = PixelSize(gw, gh);
      outside = p.x < 0 || p.y < -max(ah - th, 0) || p.x >= size.x + max(aw - int(TileW), 0) || p.y >= size.y;
    }
    int reach = HexReach(aw, ah);
    oy0 -= reach;
    oy1 += reach;
    ox0 -= reach;
    ox1 += reach;
  }
  bool found = false;
  ivec3 best = ivec3(0);
  int bestIndex = -1;
  int k = Kind();
  int r0, r1;
  if (k == 0) {
    r0 = CeilDiv(oy0, h);
    r1 = FloorDiv(oy1, h);
  } else if (k == 1) {
    // b = x + y from the height, a = x - y from the width.
    int hh = max(h / 2, 1);
    r0 = CeilDiv(oy0, hh);
    r1 = FloorDiv(oy1, hh);
  } else if (AxisX()) {
    r0 = CeilDiv(ox0, Pitch(w));
    r1 = FloorDiv(ox1, Pitch(w));
  } else {
    r0 = CeilDiv(oy0, Pitch(h));
    r1 = FloorDiv(oy1, Pitch(h));
  }
  r1 = min(r1, r0 + 63);
  for (int r = r0; r <= r1; ++r) {
    int c0, c1;
    if (k == 0) {
      c0 = CeilDiv(ox0, w);
      c1 = FloorDiv(ox1, w);
    } else if (k == 1) {
      int hw = max(w / 2, 1);
      int lift = (gh - 1);
      c0 = CeilDiv(ox0, hw) - lift;
      c1 = FloorDiv(ox1, hw) - lift;
    } else if (AxisX()) {
      int shift = Shifted(r) ? h / 2 : 0;
      c0 = CeilDiv(oy0 - shift, h);
      c1 = FloorDiv(oy1 - shift, h);
    } else {
      int shift = Shifted(r) ? w / 2 : 0;
      c0 = CeilDiv(ox0 - shift, w);
      c1 = FloorDiv(ox1 - shift, w);
    }
    c1 = min(c1, c0 + 15);
    for (int q = c0; q <= c1; ++q) {
      ivec2 c;
      if (k == 0) c = ivec2(q, r);
      else if (k == 1) {
        // r = x + y, q = x - y: both of one parity.
        if (((r + q) & 1) != 0) continue;
        c = ivec2((r + q) / 2, (r - q) / 2);
      } else if (AxisX()) c = ivec2(r, q);
      else c = ivec2(q, r);
      if (c.x < 0 || c.y < 0 || c.x >= gw || c.y >= gh) continue;
      ivec2 o = Origin(c, gh);
      int u = p.x - o.x, v = p.y - (o.y + th - ah);
      bool inside = u >= 0 && v >= 0 && u < aw && v < ah;
      if (!inside && Kind() != 3) continue;
      int index = c.y * gw + c.x;
      ivec3 key = ivec3(o.y, o.x, index);
      if (!gather && found &&
          (key.x < best.x || (key.x == best.x && (key.y < best.y || (key.y == best.y && key.z < best.z)))))
        continue;
      uint word = PackedCell(GridCell(c, m));
      int tile = TileOf(word);
      if (tile < 0) continue;
      uint n;
      if (HexTurned(word)) {
        ivec2 source;
        if (outside || !HexTurnSource(word, aw, ah, u, v, source)) continue;
        // The source is read as it lies: the flips are in the turn.
        if (!Shade(word & ~((1u << 20) | (1u << 21) | (1u << 22)), tile, source.x, source.y, n)) continue;
      } else {
        if (!inside) continue;
        if (!Shade(word, tile, u, v, n)) continue;
      }
      found = true;
      best = key;
      number = n;
      if (gather) AddCandidate(key, n);
    }
  }
  return found;
}

// Layer pixel p, with the layer's repetition.
bool MapPixel(ivec2 p, out uint number, out bool holds) {
  number = 0u;
  holds = false;
  int gw = int(MapW), gh = int(MapH);
  if (gw < 1 || gh < 1) return false;
  if (Kind() == 0 && Ordinary()) {
    if ((Wrap & 1u) != 0u) p.x = Mod(p.x, int(TileW) * gw);
    if ((Wrap & 2u) != 0u) p.y = Mod(p.y, int(TileH) * gh);
    return LayerPixel(p, gw, gh, 0, number, holds);
  }
  if (Wrap == 0u) return LayerPixel(p, gw, gh, 0, number, holds);
  // A repeating layer is read from the grid padded with a margin of whole
  // cells, so that the art of neighbouring cells overlaps across the seams.
  int m = 0;
  if (!Ordinary() || Kind() != 0) m = 2 * (CeilDiv(ArtWidth(), max(int(TileW), 1)) + CeilDiv(ArtHeight(), max(int(TileH), 1))) + 2;
  ivec2 c = CellAt(p, gh);
  ivec2 o1 = Origin(c, gh);
  ivec2 o2 = Origin(ivec2(Mod(c.x, gw) + m, Mod(c.y, gh) + m), gh + 2 * m);
  ivec2 q = p + o2 - o1;
  ivec2 size = PixelSize(gw + 2 * m, gh + 2 * m);
  if (q.x < 0 || q.y < 0 || q.x >= size.x || q.y >= size.y) return false;
  bool drawn = LayerPixel(q, gw + 2 * m, gh + 2 * m, m, number, holds);
  return drawn;
}

// What the empty map space shows at canvas pixel c: the empty colour where
// no cell holds a tile (when asked), the checker board, or the see-through
// colour.
vec3 EmptySpace(ivec2 c, bool holds) {
  if (!holds && (ShowChecker & 4u) != 0u)
    return vec3(float(EmptyColour & 255u), float((EmptyColour >> 8) & 255u), float((EmptyColour >> 16) & 255u)) / 255.0;
  if ((ShowChecker & 1u) != 0u || (!holds && (ShowChecker & 2u) != 0u))
    return vec3((((c.x ^ c.y) >> 3) & 1) != 0 ? 0.8 : 0.62);
  return PaletteColour(TransparentIndex, c.y);
}

// The brush preview's colour number at layer pixel p, for a square grid.
bool BrushPixel(ivec2 p, out uint number) {
  if (BrushW == 0u || !Ordinary()) return false;
  ivec2 c = CellAt(p, int(MapH));
  ivec2 b = c - ivec2(BrushX, BrushY);
  if (b.x < 0 || b.y < 0 || b.x >= int(BrushW) || b.y >= int(BrushH)) return false;
  int i = b.y * int(BrushW) + b.x;
  uint word = texelFetch(BrushCells, ivec2(i % 4096, i / 4096), 0).r;
  int tile = TileOf(word);
  if (tile < 0) return false;
  ivec2 o = Origin(c, int(MapH));
  ivec2 d = clamp(p - o, ivec2(0), ivec2(int(TileW) - 1, int(TileH) - 1));
  return Shade(word, tile, d.x, d.y, number);
}

void main() {
  ivec2 t = ivec2(gl_FragCoord.xy);
  int s = int(max(Step, 1u));
  ivec2 canvas = ivec2(t.x * s + OriginX, t.y * s + OriginY);
  ivec2 p = canvas;
  if (LineFxOn != 0u && p.y >= 0 && p.y / 256 < textureSize(LineFx, 0).y) {
    ivec4 fx = texelFetch(LineFx, ivec2(p.y % 256, p.y / 256), 0);
    if (fx.z != 0) {
      if (Layered != 0u) discard;
      p = ivec2(-1 << 30);
    } else {
      p += fx.xy;
    }
  }
  p += ivec2(ScrollX, ScrollY);
  if (ColumnCount != 0u) {
    int strip = FloorDiv(canvas.x + ColumnOrigin, int(max(ColumnWidth, 1u))) + int(ColumnShift);
    p.y += texelFetch(Columns, ivec2(Mod(strip, int(ColumnCount)), 0), 0).r;
  }
  uint n;
  bool holds;
  gCanvasY = canvas.y;
  gCount = 0;
  bool drawn = MapPixel(p, n, holds);
  // A layer whose art overlaps, with partly clear colours: the covering
  // cells' pixels laid over one another.
  bool composite = AlphaOn != 0u && !(Kind() == 0 && Ordinary());
  vec4 laid = vec4(0.0);
  if (composite && drawn) {
    laid = Composite();
    drawn = laid.a > 0.0;
  }
  uint brush;
  if (BrushPixel(p, brush)) {
    vec3 b = PaletteColour(brush, canvas.y);
    vec3 under = composite ? laid.rgb : PaletteColour(n, canvas.y);
    vec3 colour = drawn ? mix(under, b, BrushMix) : b;
    FragColour = vec4(colour, AlphaOn != 0u ? Opacity : 1.0);
    return;
  }
  if (drawn) {
    vec4 shade = composite ? laid : Tinted(PaletteColour(n, canvas.y), PaletteAlpha(n));
    vec3 colour = shade.rgb;
    float alpha = shade.a;
    if (AlphaOn == 0u) {
      FragColour = vec4(colour, 1.0);
    } else if (Layered != 0u) {
      FragColour = vec4(colour, alpha * Opacity);
    } else {
      FragColour = vec4(mix(EmptySpace(canvas, holds), colour, alpha), 1.0);
    }
    return;
  }
  if (Layered != 0u) discard;
  FragColour = vec4(EmptySpace(canvas, holds), 1.0);
}
