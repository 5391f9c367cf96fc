#version 330 core
// Scalars only (and one array of uvec4): std140 would give an array of uint a
// 16-byte stride, and the CPU side packs these words one after another.
layout(std140) uniform CompositeParams {
  uint LayerCount;
  uint VisibleMask;
  uint TransparentIndex;
  uint ShowChecker;
  uint ActiveLayer;
  uint OverlayOn;
  uint OnionOn;
  uint Step;
  int OriginX;
  int OriginY;
  uint OnionStrength;
  uint TrueColour;
  uint AdjustOn;
  uint AdjustLayer;
  uint AdjustSize;
  uint AdjustSerial;
  uint AdjustRange;
  uint AdjustDither;
  float AdjustSpread;
  uint AdjustMasked;
  uint AdjLayers;
  uint AdjSlots0;
  uint AdjSlots1;
  uint AdjSlots2;
  uint AdjSlots3;
  uint CopperOn;
  uint LineFxOn;
  uint ImageSize;
  uint BlendLayers;
  uint BlendSlots0;
  uint BlendSlots1;
  uint BlendSlots2;
  uint BlendSlots3;
  uvec4 LayerBlend[4];
};

uniform usampler2DArray Layers;
uniform sampler2D Palette;
uniform usampler2D Overlay;
uniform usampler2D Onion;
uniform usampler2D OnionNext;
uniform sampler2DArray LayersRgba;
uniform sampler2D OverlayRgba;
uniform sampler3D AdjustLut;
uniform sampler2D AdjustMask;
uniform sampler2D FilterOut;
uniform usampler2DArray AdjMap;
uniform sampler3D AdjLut;
uniform sampler2D CopperPal;
uniform usampler2D CopperRow;
uniform isampler2D LineFx;

out vec4 FragColour;

const int kBayer[16] = int[16](0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5);

ivec2 PictureSize() { return ivec2(int(ImageSize & 0xFFFFu), int(ImageSize >> 16)); }

bool Inside(ivec2 p) {
  ivec2 size = PictureSize();
  return p.x >= 0 && p.y >= 0 && p.x < size.x && p.y < size.y;
}

bool Bit(uint mask, int i) { return ((mask >> uint(i)) & 1u) != 0u; }

uint SlotOf(uint w0, uint w1, uint w2, uint w3, int i) {
  uint w = i < 8 ? w0 : (i < 16 ? w1 : (i < 24 ? w2 : w3));
  return (w >> uint(4 * (i % 8))) & 15u;
}
uint AdjSlot(int i) { return SlotOf(AdjSlots0, AdjSlots1, AdjSlots2, AdjSlots3, i); }
uint BlendSlot(int i) { return SlotOf(BlendSlots0, BlendSlots1, BlendSlots2, BlendSlots3, i); }

// Opacity in the low byte, blend mode in the high byte.
uint LayerBlendBits(int i) {
  uint word = LayerBlend[i / 8][(i / 2) % 4];
  return (word >> uint(16 * (i % 2))) & 0xFFFFu;
}

// Where layer i is read for picture pixel p: moved by the line's scroll; false
// where the line hides the layer or the place lies outside the picture.
bool LayerPoint(int i, ivec2 p, out ivec2 q) {
  q = p;
  if (LineFxOn != 0u) {
    if (!Inside(p)) return false;
    ivec4 fx = texelFetch(LineFx, ivec2(i, p.y), 0);
    if (fx.z != 0) return false;
    q = p + fx.xy;
  }
  return Inside(q);
}

vec3 PlainPaletteColour(uint n) { return texelFetch(Palette, ivec2(int(n % 256u), int(n / 256u)), 0).rgb; }
// How opaque colour n is (1 unless the palette has alphas).
float PaletteAlpha(uint n) { return texelFetch(Palette, ivec2(int(n % 256u), int(n / 256u)), 0).a; }

vec3 PaletteColour(uint n, int y) {
  if (CopperOn != 0u && n < 256u && y >= 0) {
    uint row = texelFetch(CopperRow, ivec2(y % 256, y / 256), 0).r;
    if (row != 0u) return texelFetch(CopperPal, ivec2(int(n), int(row)), 0).rgb;
  }
  return PlainPaletteColour(n);
}

bool FilterApplies(ivec2 p) {
  return AdjustMasked == 0u || texelFetch(AdjustMask, p, 0).r != 0.0;
}

// Halves round up, as the compositing on the processor rounds.
vec3 Byte3(vec3 c) { return floor(clamp(c, 0.0, 1.0) * 255.0 + 0.5) / 255.0; }
float Byte(float a) { return floor(clamp(a, 0.0, 1.0) * 255.0 + 0.5) / 255.0; }

// The filter preview on a palette picture: the number of the nearest allowed
// colour to the filtered colour, or the number itself when nothing changes.
uint FilteredNumber(uint n, ivec2 p) {
  vec3 own = PlainPaletteColour(n) * 255.0;
  vec3 f;
  if (AdjustOn == 1u) {
    float size = float(AdjustSize);
    f = texture(AdjustLut, (own / 255.0 * (size - 1.0) + 0.5) / size).rgb * 255.0;
  } else {
    vec4 o = texelFetch(FilterOut, p, 0);
    if (o.a <= 0.5) return n;
    f = o.rgb;
  }
  uint first = AdjustRange & 255u, last = (AdjustRange >> 8) & 255u;
  if (AdjustDither == 0u) {
    if (all(equal(floor(clamp(f, 0.0, 255.0) + 0.5), floor(own + 0.5))) && n >= first && n <= last) return n;
  } else {
    float b = (float(kBayer[(p.y & 3) * 4 + (p.x & 3)]) + 0.5) / 16.0 - 0.5;
    f += vec3(b * AdjustSpread);
  }
  f = floor(clamp(f, 0.0, 255.0) + 0.5);
  uint best = n;
  float bestDistance = 1e30;
  for (uint k = first; k <= last; ++k) {
    if (k == TransparentIndex) continue;
    vec3 d = floor(PlainPaletteColour(k) * 255.0 + 0.5) - f;
    float distance = 3.0 * d.r * d.r + 4.0 * d.g * d.g + 2.0 * d.b * d.b;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = k;
    }
  }
  return best;
}

// The colour number layer i gives at p in a palette picture, before its
// visibility is looked at; the tool preview replaces the active layer's.
uint LayerNumber(int i, ivec2 p, out bool previewed) {
  previewed = false;
  if (OverlayOn != 0u && uint(i) == ActiveLayer && Inside(p)) {
    uint o = texelFetch(Overlay, p, 0).r;
    if (o != 0u) {
      previewed = true;
      return o - 1u;
    }
  }
  ivec2 q;
  if (!LayerPoint(i, p, q)) return TransparentIndex;
  return texelFetch(Layers, ivec3(q, i), 0).r;
}

uint WithFilterPreview(int i, uint n, ivec2 p) {
  if (AdjustOn != 0u && uint(i) == AdjustLayer && n != TransparentIndex && Inside(p) && FilterApplies(p))
    return FilteredNumber(n, p);
  return n;
}

uint MapThrough(uint row, uint n) { return texelFetch(AdjMap, ivec3(int(n), int(row), 0), 0).r; }

// Palette picture: the number shown at p, or false when nothing is drawn.
bool PaletteNumber(ivec2 p, out uint shown) {
  int count = int(LayerCount);
  uint T = TransparentIndex;
  if (BlendLayers != 0u) {
    uint current = T;
    bool drawn = false;
    for (int i = 0; i < count; ++i) {
      if (!Bit(VisibleMask, i)) continue;
      if (Bit(AdjLayers, i)) {
        if (drawn) current = MapThrough(AdjSlot(i), current);
        continue;
      }
      bool previewed;
      uint n = WithFilterPreview(i, LayerNumber(i, p, previewed), p);
      if (n == T) continue;
      if (Bit(BlendLayers, i) && drawn)
        current = texelFetch(AdjMap, ivec3(int(n), int(current), 1 + int(BlendSlot(i))), 0).r;
      else
        current = n;
      drawn = true;
    }
    shown = current;
    return drawn;
  }
  int winner = -1;
  uint n = T;
  if (OverlayOn == 0u && LineFxOn == 0u && AdjustOn == 0u) {
    // The common case, kept lean: no preview and no line effects to look at.
    if (Inside(p)) {
      uint shownMask = VisibleMask & ~AdjLayers;
      for (int i = count - 1; i >= 0; --i) {
        if (!Bit(shownMask, i)) continue;
        uint v = texelFetch(Layers, ivec3(p, i), 0).r;
        if (v != T) {
          winner = i;
          n = v;
          break;
        }
      }
    }
  } else {
    for (int i = count - 1; i >= 0; --i) {
      bool previewed;
      uint v = LayerNumber(i, p, previewed);
      if (!previewed && (!Bit(VisibleMask, i) || Bit(AdjLayers, i))) continue;
      v = WithFilterPreview(i, v, p);
      if (v == T) continue;
      winner = i;
      n = v;
      break;
    }
  }
  if (winner < 0) return false;
  for (int j = winner + 1; j < count; ++j)
    if (Bit(VisibleMask, j) && Bit(AdjLayers, j)) n = MapThrough(AdjSlot(j), n);
  shown = n;
  return true;
}

// True colour: layer i's colour at p, with the filter and tool previews.
vec4 LayerColour(int i, ivec2 p) {
  vec4 s = vec4(0.0);
  ivec2 q;
  if (LayerPoint(i, p, q)) s = texelFetch(LayersRgba, ivec3(q, i), 0);
  if (AdjustOn != 0u && uint(i) == AdjustLayer && Inside(p) && FilterApplies(p)) {
    if (AdjustOn == 1u) {
      if (s.a > 0.0) {
        float size = float(AdjustSize);
        s.rgb = texture(AdjustLut, (s.rgb * (size - 1.0) + 0.5) / size).rgb;
      }
    } else {
      vec4 o = texelFetch(FilterOut, p, 0);
      if (o.a > 0.5) s = vec4(floor(clamp(o.rgb, 0.0, 255.0) + 0.5) / 255.0, max(s.a, 1.0));
    }
  }
  if (OverlayOn != 0u && uint(i) == ActiveLayer && Inside(p)) {
    vec4 o = texelFetch(OverlayRgba, p, 0);
    if (o != vec4(0.0)) s = o;
  }
  return s;
}

vec3 BlendOf(uint mode, vec3 d, vec3 s) {
  if (mode == 1u) return d * s;
  if (mode == 2u) return 1.0 - (1.0 - d) * (1.0 - s);
  if (mode == 3u) {
    vec3 low = 2.0 * d * s, high = 1.0 - 2.0 * (1.0 - d) * (1.0 - s);
    return mix(high, low, vec3(lessThan(d, vec3(0.5))));
  }
  if (mode == 4u) return min(d + s, 1.0);
  if (mode == 5u) return max(d - s, 0.0);
  if (mode == 6u) return min(d, s);
  if (mode == 7u) return max(d, s);
  if (mode == 8u) return abs(d - s);
  return s;
}

// True colour: straight colour and alpha, each kept to bytes the way the
// processor's compositing keeps them.
vec4 TrueColourAt(ivec2 p) {
  int count = int(LayerCount);
  if (AdjLayers != 0u || BlendLayers != 0u) {
    vec3 c = vec3(0.0);
    float a = 0.0;
    float depth = float(textureSize(AdjLut, 0).z);
    for (int i = 0; i < count; ++i) {
      if (!Bit(VisibleMask, i)) continue;
      if (Bit(AdjLayers, i)) {
        if (a >= 0.5) {
          float s = float(AdjSlot(i));
          vec3 at = vec3((32.0 * c.r + 0.5) / 33.0, (32.0 * c.g + 0.5) / 33.0, (33.0 * s + 32.0 * c.b + 0.5) / depth);
          c = Byte3(texture(AdjLut, at).rgb);
        }
        continue;
      }
      vec4 src = LayerColour(i, p);
      float as = src.a;
      uint mode = 0u;
      if (Bit(BlendLayers, i)) {
        uint bits = LayerBlendBits(i);
        as *= float(bits & 255u) / 255.0;
        mode = bits >> 8;
      }
      if (as <= 0.0) continue;
      vec3 b = BlendOf(mode, c, src.rgb);
      float ar = as + a * (1.0 - as);
      c = Byte3((as * ((1.0 - a) * src.rgb + a * b) + (1.0 - as) * a * c) / ar);
      a = Byte(ar);
    }
    return vec4(c, a);
  }
  vec3 sum = vec3(0.0);
  float a = 0.0;
  // No preview and no line effects: read the layers straight.
  bool plain = OverlayOn == 0u && LineFxOn == 0u && AdjustOn == 0u;
  if (plain && !Inside(p)) return vec4(0.0);
  for (int i = count - 1; i >= 0; --i) {
    if (!Bit(VisibleMask, i)) continue;
    vec4 src = plain ? texelFetch(LayersRgba, ivec3(p, i), 0) : LayerColour(i, p);
    sum += (1.0 - a) * src.a * src.rgb;
    a += (1.0 - a) * src.a;
    if (a >= 0.999) break;
  }
  if (a <= 0.0) return vec4(0.0);
  return vec4(Byte3(sum / a), Byte(a));
}

vec3 OnionOver(vec3 colour, uint texel, uvec4 rgba, bool colours, bool after, float strength, int y) {
  uint distance;
  vec3 onion;
  if (colours) {
    distance = rgba.a;
    onion = vec3(rgba.rgb) / 255.0;
  } else {
    distance = texel >> 8;
    onion = PaletteColour(texel & 255u, y);
  }
  if (distance == 0u) return colour;
  if ((OnionOn & 4u) != 0u) onion = mix(onion, after ? vec3(0.25, 0.45, 1.0) : vec3(1.0, 0.3, 0.25), 0.6);
  return colour + (strength / float(distance)) * (onion - colour);
}

void main() {
  ivec2 target = ivec2(gl_FragCoord.xy);
  ivec2 p = target * int(Step) + ivec2(OriginX, OriginY);
  vec3 background;
  if (ShowChecker != 0u)
    background = vec3((((p.x ^ p.y) >> 3) & 1) != 0 ? 0.8 : 0.62);
  else
    background = PaletteColour(TransparentIndex, p.y);

  vec3 colour;
  bool solid;
  if (TrueColour != 0u) {
    vec4 c = TrueColourAt(p);
    solid = c.a >= 0.999;
    colour = solid ? c.rgb : c.rgb * c.a + (1.0 - c.a) * background;
  } else {
    uint n;
    solid = PaletteNumber(p, n);
    colour = solid ? mix(background, PaletteColour(n, p.y), PaletteAlpha(n)) : background;
  }

  if ((OnionOn & 3u) != 0u && Inside(p)) {
    float strength = float(OnionStrength) / 1000.0 * (solid ? 0.45 : 1.0);
    if ((OnionOn & 2u) != 0u) {
      uvec4 t = texelFetch(OnionNext, p, 0);
      colour = OnionOver(colour, t.r, t, (OnionOn & 16u) != 0u, true, strength, p.y);
    }
    if ((OnionOn & 1u) != 0u) {
      uvec4 t = texelFetch(Onion, p, 0);
      colour = OnionOver(colour, t.r, t, (OnionOn & 8u) != 0u, false, strength, p.y);
    }
  }
  FragColour = vec4(colour, 1.0);
}
