#version 330 core
// The filter runner's passes (render/filter_runner.cpp): one mode a pass over
// picture-sized float targets. Colours stay on 0..255; alpha is 1 for a drawn
// pixel and 0 for a see-through one. `Src` is the pass's source, `Orig` the
// untouched picture; both are read with point loads.
//
// Each mode gives what the filter engine (filters/pixel_kinds.cpp) works out
// on the processor. Where the engine sums in doubles, so does the shader when
// the driver has them; where a result hangs on a threshold (tones, outlines,
// posterise levels), the float steps are taken one by one through doubles so
// that they round as the processor's floats do. (QRL_FLOATS_ONLY, defined
// by a test, takes the float road a driver without doubles takes.)
#if defined(GL_ARB_gpu_shader_fp64) && !defined(QRL_FLOATS_ONLY)
#extension GL_ARB_gpu_shader_fp64 : enable
#define HAVE_DOUBLES 1
#define real double
#define real3 dvec3
float FMul(float a, float b) { return float(double(a) * double(b)); }
float FAdd(float a, float b) { return float(double(a) + double(b)); }
float FDiv(float a, float b) { return float(double(a) / double(b)); }
float FSqrt(float a) { return float(sqrt(double(a))); }
#else
#define real float
#define real3 vec3
float FMul(float a, float b) { return a * b; }
float FAdd(float a, float b) { return a + b; }
float FDiv(float a, float b) { return a / b; }
float FSqrt(float a) { return sqrt(a); }
#endif

layout(std140) uniform FilterPass {
  uint Mode;
  uint Radius;
  float Amount;
  uint Width;
  uint Height;
  uint Seed;
  uint Flag;
  uint Pad0;
  uvec4 Area;
  float Size;
  float Soft;
  float Cos2;
  float Sin2;
  vec4 Trig;
};

uniform sampler2D Src;
uniform sampler2D Orig;

out vec4 Colour;

ivec2 P;

vec4 S(ivec2 at) { return texelFetch(Src, at, 0); }
vec4 O(ivec2 at) { return texelFetch(Orig, at, 0); }
bool Inside(ivec2 at) { return at.x >= 0 && at.y >= 0 && at.x < int(Width) && at.y < int(Height); }

float Luma(vec3 c) { return FAdd(FAdd(FMul(0.299, c.r), FMul(0.587, c.g)), FMul(0.114, c.b)); }

// 0, 1: the box blur across or down, over the drawn pixels only.
vec4 BoxBlur(bool across) {
  vec4 own = S(P);
  int r = int(Radius);
  int pos = across ? P.x : P.y, last = across ? int(Width) - 1 : int(Height) - 1;
  real3 sum = real3(0);
  int n = 0;
  for (int k = max(0, pos - r); k <= min(last, pos + r); ++k) {
    vec4 t = S(across ? ivec2(k, P.y) : ivec2(P.x, k));
    if (t.a >= 0.5) {
      sum += real3(t.rgb);
      ++n;
    }
  }
  if (n > 0 && (across || own.a > 0.5)) return vec4(vec3(sum / real(n)), own.a);
  return own;
}

// 3: blocks of Radius pixels, the mean of their drawn pixels.
vec4 Pixelate() {
  int size = max(1, int(Radius));
  ivec2 from = (P / size) * size;
  ivec2 to = min(from + size, ivec2(int(Width), int(Height)));
  real3 sum = real3(0);
  int total = 0, drawn = 0;
  for (int y = from.y; y < to.y; ++y)
    for (int x = from.x; x < to.x; ++x) {
      vec4 t = O(ivec2(x, y));
      ++total;
      if (t.a < 0.5) continue;
      ++drawn;
      sum += real3(t.rgb);
    }
  vec3 c = drawn > 0 ? vec3(sum / real(drawn)) : O(P).rgb;
  return vec4(c, 2 * drawn >= total ? 1.0 : 0.0);
}

uint MixBits(uint h) {
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

float GrainHash(uint k, uint ix, uint iy) {
  uint v = MixBits(k ^ (ix * 0x8DA6B343u) ^ (iy * 0xD8163841u));
  return float(real(v >> 8u) / real(8388607.5) - real(1.0));
}

float GrainNoise(uint x, uint y, float size, uint channel) {
  uint k = Seed * 0x2C6ACC7Cu - channel * 0x34E54CE1u;
  if (!(size > 1.0)) return GrainHash(k, x, y);
  float fx = (float(x) + 0.5) / size, fy = (float(y) + 0.5) / size;
  float flx = floor(fx), fly = floor(fy);
  uint ix = uint(flx), iy = uint(fly);
  float tx = fx - flx, ty = fy - fly;
  float sx = (3.0 - 2.0 * tx) * tx * tx, sy = (3.0 - 2.0 * ty) * ty * ty;
  float top = GrainHash(k, ix, iy) + (GrainHash(k, ix + 1u, iy) - GrainHash(k, ix, iy)) * sx;
  float bottom = GrainHash(k, ix, iy + 1u) + (GrainHash(k, ix + 1u, iy + 1u) - GrainHash(k, ix, iy + 1u)) * sx;
  return (top + (bottom - top) * sy) * 1.6;
}

// 5: film grain, stronger in the middle tones.
vec4 FilmGrain() {
  vec4 p = S(P);
  float l = clamp(Luma(p.rgb) / 255.0, 0.0, 1.0);
  float amp = (2.6 * l * (1.0 - l) + 0.35) * Amount;
  float size = clamp(Size, 1.0, 8.0);
  uint x = uint(P.x), y = uint(P.y);
  if (Flag != 0u)
    return vec4(p.r + GrainNoise(x, y, size, 1u) * amp, p.g + GrainNoise(x, y, size, 2u) * amp,
                p.b + GrainNoise(x, y, size, 3u) * amp, p.a);
  float v = GrainNoise(x, y, size, 0u) * amp;
  return vec4(p.rgb + v, p.a);
}

float ToLinear(float v) {
  float c = clamp(v, 0.0, 255.0) / 255.0;
  return c <= 0.04045 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4);
}

float FromLinear(float linear) {
  float x = max(linear, 0.0);
  float e = x <= 0.0031308 ? 12.92 * x : 1.055 * pow(x, 1.0 / 2.4) - 0.055;
  return e * 255.0;
}

// 6: the vignette over Area; Size is how much stays clear, Soft its edge.
vec4 Vignette() {
  vec4 p = S(P);
  if (P.x < int(Area.x) || P.y < int(Area.y) || P.x > int(Area.z) || P.y > int(Area.w)) return p;
  float clearPart = clamp(Size, 0.0, 100.0) / 100.0, soft = clamp(Soft, 0.0, 100.0) / 100.0;
  float width = max(soft * (1.0 - clearPart) + 0.02, 0.02);
  float hx = max(float(int(Area.z) - int(Area.x) + 1) * 0.5, 0.5);
  float hy = max(float(int(Area.w) - int(Area.y) + 1) * 0.5, 0.5);
  float u = (float(P.x) + 0.5 - float(Area.x) - hx) / hx, v = (float(P.y) + 0.5 - float(Area.y) - hy) / hy;
  float d = sqrt((u * u + v * v) * 0.5);
  float t = clamp((d - clearPart) / width, 0.0, 1.0);
  float e = (3.0 - 2.0 * t) * t * t * abs(Amount);
  if (!(e > 0.0)) return p;
  vec3 c = p.rgb;
  for (int i = 0; i < 3; ++i) {
    float lin = ToLinear(c[i]);
    c[i] = FromLinear(Amount > 0.0 ? (1.0 - e) * lin : lin + (1.0 - lin) * e);
  }
  return vec4(c, p.a);
}

// 7: smoothing that keeps edges, radius Radius, colour spread Amount.
vec4 Bilateral() {
  vec4 own = S(P);
  if (own.a < 0.5) return own;
  int r = min(int(Radius), 16);
  float spread = Amount > 0.0 ? Amount : 1.0;
  float s = float(r) * 0.5 + 0.5;
  float colourScale = 1.0 / (2.0 * spread * spread);
  real3 sum = real3(0);
  real total = real(0);
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      ivec2 at = P + ivec2(dx, dy);
      if (!Inside(at)) continue;
      vec4 c = S(at);
      if (c.a < 0.5) continue;
      vec3 d = c.rgb - own.rgb;
      float d2 = dot(d, d);
      real w = real(exp(-float(dx * dx + dy * dy) / (2.0 * s * s))) * real(exp(-d2 * colourScale));
      sum += w * real3(c.rgb);
      total += w;
    }
  if (total > real(0)) return vec4(vec3(sum / total), own.a);
  return own;
}

// 8: oil paint: the mean of whichever of the four corner boxes varies least
// (the first of equals). The engine sums in doubles; without them the sums
// of the picture's whole-number colours are kept as integers and the
// variances compared exactly, n^2 variance over n^2, in 64 bits.
#ifndef HAVE_DOUBLES
uvec2 Product64(uint a, uint b) {
  uint al = a & 0xFFFFu, ah = a >> 16, bl = b & 0xFFFFu, bh = b >> 16;
  uint ll = al * bl, lh = al * bh, hl = ah * bl;
  uint mid = (ll >> 16) + (lh & 0xFFFFu) + (hl & 0xFFFFu);
  return uvec2(ah * bh + (lh >> 16) + (hl >> 16) + (mid >> 16), (ll & 0xFFFFu) | (mid << 16));
}
bool Less64(uvec2 a, uvec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }
#endif

vec4 OilPaint() {
  vec4 own = S(P);
  if (own.a < 0.5) return own;
  int r = int(Radius);
  vec3 best = own.rgb;
  bool have = false;
#ifdef HAVE_DOUBLES
  double bestVariance = 0.0;
#else
  uint bestSpread = 0u, bestSquare = 1u;
#endif
  for (int b = 0; b < 4; ++b) {
    ivec2 from = P - ivec2((b & 1) == 0 ? r : 0, b < 2 ? r : 0);
#ifdef HAVE_DOUBLES
    double n = 0.0, sq = 0.0;
    dvec3 sum = dvec3(0);
#else
    uint n = 0u, sq = 0u;
    uvec3 sum = uvec3(0);
#endif
    for (int y = from.y; y <= from.y + r; ++y)
      for (int x = from.x; x <= from.x + r; ++x) {
        ivec2 at = ivec2(x, y);
        if (!Inside(at)) continue;
        vec4 c = S(at);
        if (c.a < 0.5) continue;
#ifdef HAVE_DOUBLES
        dvec3 v = dvec3(c.rgb);
        n += 1.0;
#else
        uvec3 v = uvec3(clamp(c.rgb, 0.0, 255.0) + 0.5);
        n += 1u;
#endif
        sum += v;
        sq += v.r * v.r + v.g * v.g + v.b * v.b;
      }
#ifdef HAVE_DOUBLES
    if (n < 1.0) continue;
    dvec3 mean = sum / n;
    double variance = sq / n - (mean.r * mean.r + mean.g * mean.g + mean.b * mean.b);
    if (!have || variance < bestVariance) {
      bestVariance = variance;
      have = true;
      best = vec3(mean);
    }
#else
    if (n < 1u) continue;
    uint spread = n * sq - (sum.r * sum.r + sum.g * sum.g + sum.b * sum.b), square = n * n;
    if (!have || Less64(Product64(spread, bestSquare), Product64(bestSpread, square))) {
      bestSpread = spread;
      bestSquare = square;
      have = true;
      best = vec3(sum) / float(n);
    }
#endif
  }
  return vec4(best, own.a);
}

// The Sobel magnitude of the luma of Src (or, with `red`, of its red gun)
// over the 3 x 3 window; a neighbour outside or not drawn counts as the centre.
float SobelValue(ivec2 at, float centre, bool red) {
  if (!Inside(at)) return centre;
  vec4 c = S(at);
  if (c.a < 0.5) return centre;
  return red ? c.r : Luma(c.rgb);
}

float Sobel(bool red) {
  vec4 own = S(P);
  float c = red ? own.r : Luma(own.rgb);
  float v[9];
  for (int k = 0; k < 9; ++k) v[k] = SobelValue(P + ivec2(k % 3 - 1, k / 3 - 1), c, red);
  // v[(dy + 1) * 3 + dx + 1]
  float gx = FAdd(FAdd(2.0 * v[5], v[2]), v[8]);
  float gxl = FAdd(FAdd(2.0 * v[3], v[0]), v[6]);
  gx = FAdd(gx, -gxl);
  float gy = FAdd(FAdd(2.0 * v[7], v[6]), v[8]);
  float gyl = FAdd(FAdd(2.0 * v[1], v[0]), v[2]);
  gy = FAdd(gy, -gyl);
  return FSqrt(FAdd(FMul(gx, gx), FMul(gy, gy)));
}

// 9: toon: Radius tones, outlines of strength Amount darkened by Size per cent.
vec4 Toon() {
  vec4 p = S(P);
  if (p.a < 0.5) return p;
  float tones = float(Radius), outlines = Amount;
  float lineFactor = 1.0 - clamp(Size, 0.0, 100.0) / 100.0;
  float threshold = FAdd(FMul(FAdd(100.0, -outlines), 1.2), 8.0);
  float l = Luma(p.rgb);
  float q = (min(floor(FMul(FDiv(clamp(l, 0.0, 255.0), 255.0), tones)), tones - 1.0) + 0.5) / tones * 255.0;
  vec3 o = l > 0.5 ? min(vec3(255.0), p.rgb * q / l) : vec3(q);
  if (outlines > 0.0 && Sobel(false) * 0.25 > threshold) o *= lineFactor;
  return vec4(o, p.a);
}

// 10: the grey of the picture, for the sketch.
vec4 Grey() {
  vec4 p = O(P);
  float y = Luma(p.rgb);
  return vec4(y, y, y, p.a);
}

// 11: the sketch from the blurred grey in Src: ink lines (Radius 1) or the
// colour dodge of the grey over its blur; Amount is the detail, Flag keeps
// the colours.
vec4 Sketch() {
  vec4 p = O(P);
  if (p.a < 0.5) return p;
  float detail = Amount, value;
  if (Radius == 1u) {
    value = Sobel(true) * 0.25 > FAdd(FMul(FAdd(100.0, -detail), 0.6), 4.0) ? 0.0 : 255.0;
  } else {
    value = min(255.0, Luma(p.rgb) * 255.0 / max(1.0, S(P).r));
    value = 255.0 * pow(value / 255.0, detail / 20.0 + 1.0);
  }
  if (Flag != 0u) return vec4(value * p.rgb / 255.0, p.a);
  return vec4(vec3(value), p.a);
}

bool HalftoneDot(float cosine, float sine, bool lines, float coverage) {
  float px = float(P.x) + 0.5, py = float(P.y) + 0.5;
  float u = FDiv(FAdd(FMul(py, sine), FMul(px, cosine)), Size);
  float v = FDiv(FAdd(FMul(py, cosine), -FMul(px, sine)), Size);
  float m = v - floor(v) - 0.5;
  const float kPi = 3.14159265;
  if (lines) return coverage >= 1.0 || abs(m) < coverage / 2.0;
  if (coverage <= 0.5) {
    float n = u - floor(u) - 0.5;
    return FAdd(FMul(m, m), FMul(n, n)) < FDiv(coverage, kPi);
  }
  float uu = fract(u + 0.5) - 0.5, vv = fract(v + 0.5) - 0.5;
  return !(FAdd(FMul(uu, uu), FMul(vv, vv)) < FDiv(FAdd(1.0, -coverage), kPi));
}

float Coverage(float v) { return FAdd(1.0, -FDiv(clamp(v, 0.0, 255.0), 255.0)); }

// 12: halftone screens of Size-pixel cells at the angles of Trig and
// Cos2/Sin2: one screen of the grey, or (Flag) one a gun; lines with Radius 1.
vec4 Halftone() {
  vec4 p = S(P);
  if (p.a < 0.5) return p;
  bool lines = Radius == 1u;
  if (Flag != 0u) {
    return vec4(HalftoneDot(Trig.x, Trig.y, lines, Coverage(p.r)) ? 0.0 : 255.0,
                HalftoneDot(Trig.z, Trig.w, lines, Coverage(p.g)) ? 0.0 : 255.0,
                HalftoneDot(Cos2, Sin2, lines, Coverage(p.b)) ? 0.0 : 255.0, p.a);
  }
  float v = HalftoneDot(Trig.x, Trig.y, lines, Coverage(Luma(p.rgb))) ? 0.0 : 255.0;
  return vec4(v, v, v, p.a);
}

vec3 Posterised(vec3 c) {
  float steps = float(Radius) - 1.0;
  vec3 o;
  for (int i = 0; i < 3; ++i)
    o[i] = FMul(FDiv(floor(FAdd(FMul(FDiv(clamp(c[i], 0.0, 255.0), 255.0), steps), 0.5)), steps), 255.0);
  return o;
}

// 13: posterise to Radius levels; with Flag, a pixel none of whose drawn
// neighbours shares its level takes the commonest of theirs.
vec4 Posterise() {
  vec4 p = S(P);
  if (p.a < 0.5) return p;
  vec3 own = Posterised(p.rgb);
  if (Flag == 0u) return vec4(own, p.a);
  vec3 got[8];
  int n = 0;
  bool same = false;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      ivec2 at = P + ivec2(dx, dy);
      if ((dx == 0 && dy == 0) || !Inside(at)) continue;
      vec4 c = S(at);
      if (c.a < 0.5) continue;
      vec3 q = Posterised(c.rgb);
      same = same || q == own;
      got[n++] = q;
    }
  if (same || n == 0) return vec4(own, p.a);
  int bestCount = 0;
  vec3 best = own;
  for (int a = 0; a < n; ++a) {
    int count = 0;
    for (int b = 0; b < n; ++b)
      if (got[b] == got[a]) ++count;
    if (count > bestCount) {
      bestCount = count;
      best = got[a];
    }
  }
  return vec4(best, p.a);
}

void main() {
  P = ivec2(gl_FragCoord.xy);
  switch (Mode) {
    case 0u: Colour = BoxBlur(true); break;
    case 1u: Colour = BoxBlur(false); break;
    case 2u: {
      vec4 o = O(P), s = S(P);
      Colour = vec4(o.rgb + (o.rgb - s.rgb) * Amount, o.a);
      break;
    }
    case 3u: Colour = Pixelate(); break;
    case 4u: {
      vec4 o = O(P), s = S(P);
      Colour = vec4((s.rgb - o.rgb) * Amount + o.rgb, s.a);
      break;
    }
    case 5u: Colour = FilmGrain(); break;
    case 6u: Colour = Vignette(); break;
    case 7u: Colour = Bilateral(); break;
    case 8u: Colour = OilPaint(); break;
    case 9u: Colour = Toon(); break;
    case 10u: Colour = Grey(); break;
    case 11u: Colour = Sketch(); break;
    case 12u: Colour = Halftone(); break;
    case 13u: Colour = Posterise(); break;
    default: Colour = S(P); break;
  }
}
