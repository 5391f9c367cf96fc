/*
 * Finds an installed font through fontconfig and draws text with FreeType into a mask cut to its
 * ink. Both renderers start with Prepare, which opens the face and lays the glyphs out; Draw then
 * paints them on a canvas and Cut trims it. The transformed renderer draws twice: upright, to find
 * the centre of the inked box, and then through the matrix about that centre. The family list, the
 * fontconfig configuration and the FreeType library are made on first use and shared by later
 * calls.
 */
#include "platform/system_fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <set>

#include "base/utf8.h"

namespace qrl {
namespace {

std::string Lower(std::string s) {
  // tolower is undefined for negative values other than EOF, hence the cast: bytes of UTF-8
  // letters past ASCII are negative where char is signed.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

FcConfig* Config() {
  // If loading fails the null is kept; fontconfig takes a null configuration to mean its current
  // one.
  static FcConfig* config = FcInitLoadConfigAndFonts();
  return config;
}

FT_Library Library() {
  // A failed start is kept as null and not tried again; OpenFace tests for it.
  static FT_Library library = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return library;
}

// The text's lines as code points, carriage returns dropped.
std::vector<std::vector<uint32_t>> Lines(const std::string& text) {
  // There is at least one line, even for empty text, and "a\n" gives two, the second empty.
  std::vector<std::vector<uint32_t>> lines(1);
  for (size_t i = 0; i < text.size();) {
    const size_t n = ValidUtf8Length(text, i);
    // Stands for bytes that give no length from 1 to 4. Otherwise the payload bits are joined: C3
    // A9 gives 3 << 6 | 0x29 = 0xE9.
    uint32_t cp = 0xFFFD;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data() + i);
    if (n == 1) cp = p[0];
    else if (n == 2) cp = (p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu);
    else if (n == 3) cp = (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
    else if (n == 4) cp = (p[0] & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
    // Moves on by at least one byte, or an invalid byte would hold the loop for ever.
    i += std::max<size_t>(n, 1);
    if (cp == '\r') continue;
    if (cp == '\n') lines.emplace_back();
    else lines.back().push_back(cp);
  }
  return lines;
}

// An open face at a size, closed with the object.
struct Face {
  FT_Face face = nullptr;
  bool fakeBold = false, fakeItalic = false;
  ~Face() {
    if (face) FT_Done_Face(face);
  }
};

bool OpenFace(const SystemTextRequest& r, int32_t size, Face& f, std::string& error) {
  std::string path;
  int32_t index = 0;
  if (!FindSystemFont(r.face, r.bold, r.italic, path, index, f.fakeBold, f.fakeItalic, error)) return false;
  // A width of 0 means the same as the height. If the size is refused the face is already open,
  // and the caller's Face closes it.
  if (!Library() || FT_New_Face(Library(), path.c_str(), index, &f.face) != 0 ||
      FT_Set_Pixel_Sizes(f.face, 0, FT_UInt(size)) != 0) {
    error = "The font \"" + r.face + "\" could not be read.";
    return false;
  }
  return true;
}

// Where every glyph of the upright text sits: pen positions on the baselines
// of canvas A, and the measured size.
struct Layout {
  struct Glyph {
    FT_UInt index;
    double x, y;  // origin on the baseline, pixels, y down
  };
  std::vector<Glyph> glyphs;
  // Width and height leave the margins out: the renderers add `margin` on the left and right and 2
  // rows above and below.
  int32_t width = 0, height = 0, margin = 2;
};

// FreeType gives advances in 64ths of a pixel. Made-up bold adds a 24th of the em, the same amount
// Draw thickens the outline by: 2 pixels at size 48. A glyph that cannot be loaded takes no room.
double Advance(FT_Face face, FT_UInt glyph, bool fakeBold) {
  if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return 0;
  double a = face->glyph->advance.x / 64.0;
  if (fakeBold) a += face->size->metrics.y_ppem / 24.0;
  return a;
}

// Goes over the lines twice, because centring and right alignment need the widest line before any
// glyph can be placed. It must run while the face has no transform set, since FreeType applies
// that to the advances too.
Layout LayOut(const Face& f, const SystemTextRequest& r, int32_t size) {
  Layout l;
  const auto lines = Lines(r.text);
  const double lineHeight = f.face->size->metrics.height / 64.0, ascender = f.face->size->metrics.ascender / 64.0;
  std::vector<double> widths;
  for (const auto& line : lines) {
    double w = 0;
    for (uint32_t cp : line) w += Advance(f.face, FT_Get_Char_Index(f.face, cp), f.fakeBold);
    widths.push_back(w);
  }
  const double measured = widths.empty() ? 0 : *std::max_element(widths.begin(), widths.end());
  l.width = int32_t(std::ceil(measured));
  l.height = int32_t(std::ceil(lineHeight * double(lines.size())));
  // Slanted glyphs lean out past their advances, so italics get wider margins: 10 pixels at size
  // 16.
  l.margin = r.italic ? size / 2 + 2 : 2;
  for (size_t i = 0; i < lines.size(); ++i) {
    double x = l.margin + (r.align == 1 ? (l.width - widths[i]) / 2 : r.align == 2 ? l.width - widths[i] : 0);
    const double y = 2 + lineHeight * double(i) + ascender;
    for (uint32_t cp : lines[i]) {
      const FT_UInt g = FT_Get_Char_Index(f.face, cp);
      l.glyphs.push_back({g, x, y});
      x += Advance(f.face, g, f.fakeBold);
    }
  }
  return l;
}

// Draws the glyphs into a canvas of w x h through `m` (null: upright) about
// centre (cx, cy) of canvas A, which lands at (ox, oy) of this canvas.
std::vector<uint8_t> Draw(const Face& f, const Layout& l, bool smooth, int32_t w, int32_t h, const double* m,
                          double cx, double cy, double ox, double oy) {
  std::vector<uint8_t> canvas(size_t(w) * size_t(h));
  // The entries are 16.16 fixed point, so 0x10000 is 1.
  FT_Matrix matrix{0x10000, 0, 0, 0x10000};
  // With y up, a point 10 pixels above the baseline moves 2 to the right.
  if (f.fakeItalic) matrix.xy = FT_Fixed(0.2 * 0x10000);
  if (m) {
    // y down -> y up: the off-diagonal terms change sign.
    FT_Matrix t{FT_Fixed(m[0] * 0x10000), FT_Fixed(-m[1] * 0x10000), FT_Fixed(-m[2] * 0x10000),
                FT_Fixed(m[3] * 0x10000)};
    FT_Matrix_Multiply(&t, &matrix);  // matrix = t x matrix: the slant first, then the transform
  }
  FT_Set_Transform(f.face, &matrix, nullptr);
  const FT_Int32 load = FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP | (smooth ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
  for (const Layout::Glyph& g : l.glyphs) {
    // A glyph that fails to load or render is left out and the rest of the text is still drawn.
    if (FT_Load_Glyph(f.face, g.index, load) != 0) continue;
    if (f.fakeBold) FT_Outline_Embolden(&f.face->glyph->outline, f.face->size->metrics.y_ppem * 64 / 24);
    if (FT_Render_Glyph(f.face->glyph, smooth ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0) continue;
    double px = g.x, py = g.y;
    // The matrix set on the face turns each glyph about its own origin only, so the origins have
    // to be moved by the same transform here. For a quarter turn, m = {0, -1, 1, 0}, an origin 10
    // to the right of the centre lands 10 below (ox, oy).
    if (m) {
      const double dx = g.x - cx, dy = g.y - cy;
      px = ox + m[0] * dx + m[1] * dy;
      py = oy + m[2] * dx + m[3] * dy;
    }
    const FT_Bitmap& b = f.face->glyph->bitmap;
    const int32_t left = int32_t(std::lround(px)) + f.face->glyph->bitmap_left;
    // bitmap_top counts upwards from the baseline while rows count down: a baseline at 20 and a
    // top of 12 start at row 8.
    const int32_t top = int32_t(std::lround(py)) - f.face->glyph->bitmap_top;
    for (uint32_t y = 0; y < b.rows; ++y) {
      const int32_t cyy = top + int32_t(y);
      if (cyy < 0 || cyy >= h) continue;
      // Rows are `pitch` bytes apart, which can be more than the width and is signed.
      const unsigned char* row = b.buffer + int64_t(y) * b.pitch;
      for (uint32_t x = 0; x < b.width; ++x) {
        const int32_t cxx = left + int32_t(x);
        if (cxx < 0 || cxx >= w) continue;
        // Hard-edged bitmaps pack eight pixels in a byte, the leftmost in the top bit: x = 10 is
        // byte 1, shifted right by 5.
        const uint8_t v = b.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0) : row[x];
        uint8_t& o = canvas[size_t(cyy) * w + cxx];
        // Boxes of neighbouring glyphs can overlap; keeping the larger value stops the blank edge
        // of one from erasing the ink of another.
        o = std::max(o, v);
      }
    }
  }
  // The face keeps its transform until it is replaced, so it goes back to upright for whoever uses
  // the face next.
  FT_Set_Transform(f.face, nullptr, nullptr);
  return canvas;
}

// Cuts a canvas to its inked pixels (above 0 smoothed, above 127 hard); the
// mask holds the values, or 0 and 1 when hard. False when nothing was inked.
bool Cut(const std::vector<uint8_t>& canvas, int32_t w, int32_t h, bool smooth, SystemTextMask& out, int32_t& x0,
         int32_t& y0) {
  const uint8_t threshold = smooth ? 0 : 127;
  int32_t x1 = -1, y1 = -1;
  // The box starts inside out, so the first inked pixel sets all four sides, and an x1 still at -1
  // means there was no ink.
  x0 = w;
  y0 = h;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (canvas[size_t(y) * w + x] > threshold) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
  if (x1 < 0) return false;
  // Both ends are inked, so columns 3 to 7 make a width of 5.
  out.width = x1 - x0 + 1;
  out.height = y1 - y0 + 1;
  out.mask.assign(size_t(out.width) * out.height, 0);
  for (int32_t y = 0; y < out.height; ++y)
    for (int32_t x = 0; x < out.width; ++x) {
      const uint8_t v = canvas[size_t(y + y0) * w + x + x0];
      out.mask[size_t(y) * out.width + x] = smooth ? v : (v >= 128 ? 1 : 0);
    }
  return true;
}

// The weighted centre of a mask's ink, from pixel centres.
bool InkCentre(const SystemTextMask& m, bool smooth, double& cx, double& cy) {
  double total = 0, sx = 0, sy = 0;
  for (int32_t y = 0; y < m.height; ++y)
    for (int32_t x = 0; x < m.width; ++x) {
      // Smoothed values are scaled to 0..1; hard ones are 0 or 1 already. The 0.5 below puts a
      // lone pixel in column 0 at 0.5.
      const double wgt = smooth ? m.mask[size_t(y) * m.width + x] / 255.0 : m.mask[size_t(y) * m.width + x];
      total += wgt, sx += wgt * (x + 0.5), sy += wgt * (y + 0.5);
    }
  if (total == 0) return false;
  cx = sx / total;
  cy = sy / total;
  return true;
}

// Only a text that is empty or all carriage returns is refused here. Spaces or bare line breaks
// pass, and fail later when Cut finds no ink. `size` comes back clamped, so 1000 becomes 512.
bool Prepare(const SystemTextRequest& r, Face& f, Layout& l, int32_t& size, std::string& error) {
  bool any = false;
  for (char c : r.text) any |= c != '\r';
  if (!any) {
    error = "There is no text to draw.";
    return false;
  }
  size = std::clamp(r.size, 4, 512);
  if (!OpenFace(r, size, f, error)) return false;
  l = LayOut(f, r, size);
  return true;
}

}  // namespace

const std::vector<std::string>& SystemFontFamilies() {
  static std::once_flag once;
  static std::vector<std::string> families;
  std::call_once(once, [] {
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* set = FcFontList(Config(), pattern, objects);
    std::set<std::string> names;
    for (int i = 0; set && i < set->nfont; ++i) {
      FcChar8* name = nullptr;
      // A font can carry several family names, so k runs until there are no more. The strings
      // belong to the set and are copied before it is destroyed.
      for (int k = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, k, &name) == FcResultMatch; ++k)
        if (name && name[0] && name[0] != '@') names.insert(reinterpret_cast<const char*>(name));
    }
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    families.assign(names.begin(), names.end());
    // The set gave byte order and dropped duplicates; the stable sort keeps that order among names
    // that differ only in case.
    std::stable_sort(families.begin(), families.end(),
                     [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); });
  });
  return families;
}

bool FindSystemFont(const std::string& face, bool bold, bool italic, std::string& path, int32_t& index,
                    bool& fakeBold, bool& fakeItalic, std::string& error) {
  const auto& families = SystemFontFamilies();
  const std::string wanted = Lower(face);
  // FcFontMatch answers with its nearest font whatever the name, so without this check a misspelt
  // family would be drawn in some other font.
  if (face.empty() || std::none_of(families.begin(), families.end(),
                                   [&](const std::string& f) { return Lower(f) == wanted; })) {
    error = "There's no font called \"" + face + "\" on this computer.";
    return false;
  }
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Both substitutions have to come before FcFontMatch, which expects a completed pattern.
  FcConfigSubstitute(Config(), pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(Config(), pattern, &result);
  FcPatternDestroy(pattern);
  FcChar8* file = nullptr;
  int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, at = 0;
  const bool found = match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
  if (found) {
    // The string belongs to `match`, so it is copied before that is destroyed.
    path = reinterpret_cast<const char*>(file);
    FcPatternGetInteger(match, FC_INDEX, 0, &at);
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(match, FC_SLANT, 0, &slant);
  }
  if (match) FcPatternDestroy(match);
  if (!found) {
    error = "There's no font called \"" + face + "\" on this computer.";
    return false;
  }
  index = at;
  // The match may lack the style asked for. A demibold face counts as bold enough, and an oblique
  // one as italic.
  fakeBold = bold && weight < FC_WEIGHT_DEMIBOLD;
  fakeItalic = italic && slant == FC_SLANT_ROMAN;
  return true;
}

bool RenderSystemText(const SystemTextRequest& r, SystemTextMask& out, std::string& error) {
  Face f;
  Layout l;
  int32_t size = 0;
  if (!Prepare(r, f, l, size, error)) return false;
  // Draw drops pixels outside the canvas, so text past 4096 is cut off.
  const int32_t w = std::min(l.width + 2 * l.margin, 4096), h = std::min(l.height + 4, 4096);
  const std::vector<uint8_t> canvas = Draw(f, l, r.smooth, w, h, nullptr, 0, 0, 0, 0);
  int32_t x0 = 0, y0 = 0;
  // Cleared only once the font is open, so an earlier failure leaves the caller's mask as it was.
  out = SystemTextMask{};
  if (!Cut(canvas, w, h, r.smooth, out, x0, y0)) {
    error = "Nothing of the text could be drawn in this font.";
    return false;
  }
  out.uprightWidth = out.width;
  out.uprightHeight = out.height;
  out.anchorX = out.width / 2.0;
  out.anchorY = out.height / 2.0;
  return true;
}

bool RenderSystemTextTransformed(const SystemTextRequest& r, const double m[4], SystemTextMask& out,
                                 std::string& error) {
  Face f;
  Layout l;
  int32_t size = 0;
  if (!Prepare(r, f, l, size, error)) return false;
  const int32_t aw = std::min(l.width + 2 * l.margin, 4096), ah = std::min(l.height + 4, 4096);
  SystemTextMask upright;
  int32_t ux0 = 0, uy0 = 0;
  if (!Cut(Draw(f, l, r.smooth, aw, ah, nullptr, 0, 0, 0, 0), aw, ah, r.smooth, upright, ux0, uy0)) {
    error = "Nothing of the text could be drawn in this font.";
    return false;
  }
  // The middle between the outer edges of the inked box: columns 3 to 7 give (3 + 7 + 1) / 2 =
  // 5.5.
  const double cx = (ux0 + (ux0 + upright.width - 1) + 1) / 2.0, cy = (uy0 + (uy0 + upright.height - 1) + 1) / 2.0;
  // The transform is linear, so the corners of the upright canvas are its farthest points from the
  // centre on each axis. Twice that reach, with 8 to spare, makes a canvas that has the centre in
  // its middle.
  double sx = 0, sy = 0;
  for (double x : {0.0, double(aw)})
    for (double y : {0.0, double(ah)}) {
      sx = std::max(sx, std::fabs(m[0] * (x - cx) + m[1] * (y - cy)));
      sy = std::max(sy, std::fabs(m[2] * (x - cx) + m[3] * (y - cy)));
    }
  const double bw = std::ceil(2 * sx) + 8, bh = std::ceil(2 * sy) + 8;
  // Tested while still a double, because casting a value too large for int32_t is undefined.
  if (!(bw <= 8192 && bh <= 8192)) {
    error = "The turned text would be too large to draw.";
    return false;
  }
  const int32_t w = int32_t(bw), h = int32_t(bh);
  int32_t x0 = 0, y0 = 0;
  out = SystemTextMask{};
  if (!Cut(Draw(f, l, r.smooth, w, h, m, cx, cy, w / 2.0, h / 2.0), w, h, r.smooth, out, x0, y0)) {
    error = "Nothing of the text could be drawn in this font.";
    return false;
  }
  out.uprightWidth = upright.width;
  out.uprightHeight = upright.height;
  double ux = 0, uy = 0, tx = 0, ty = 0;
  if (InkCentre(upright, r.smooth, ux, uy) && InkCentre(out, r.smooth, tx, ty)) {
    // Draw rounds each glyph to whole pixels, so the anchor is measured from the ink really drawn.
    // The offset from box centre to ink centre is sent through m and taken off the new ink centre:
    // an offset of (2, 0) under a quarter turn gives anchorY = ty - 2.
    const double ox = ux - upright.width / 2.0, oy = uy - upright.height / 2.0;
    out.anchorX = tx - (m[0] * ox + m[1] * oy);
    out.anchorY = ty - (m[2] * ox + m[3] * oy);
  } else {
    out.anchorX = w / 2.0 - x0;
    out.anchorY = h / 2.0 - y0;
  }
  return true;
}

}  // namespace qrl
