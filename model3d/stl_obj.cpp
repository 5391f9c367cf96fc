/*
 * Turns STL and OBJ bytes into a triangle model and writes a model back as binary STL or as OBJ
 * text with its material library. Both readers start from an empty model, gather vertices and
 * triangles in one pass, and fail with a sentence when no triangle is left. STL polygons go
 * through one fan builder, while OBJ lines drive a small state machine whose current material and
 * part are stamped on each face. OBJ corners are checked against the vertex list after the whole
 * text is read, since a face may name a vertex that comes later.
 */
#include "model3d/stl_obj.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string_view>

#include "base/text.h"
#include "model3d/little_endian.h"
#include "palette/colour_convert.h"

namespace qrl {

namespace {

// A whole word read as a number by the C library (it must be consumed in
// part at least).
bool WordNumber(std::string_view word, double& value) {
  // The copy gives strtod the closing zero that a view lacks, and the cut at 64 characters bounds
  // the work on an endless word. "3abc" reads as 3; "abc" consumes nothing and fails.
  const std::string text(word.substr(0, 64));
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end != text.c_str();
}

// True when the triangle count at byte 80 accounts for the file's exact size: 84 bytes of header
// and count, then 50 a triangle, so 2 triangles make 184 bytes. The 64-bit sum keeps a huge count
// from wrapping round to a matching size.
bool BinaryStlSize(const std::vector<uint8_t>& bytes) {
  return bytes.size() >= 84 && 84 + 50 * uint64_t(le::U32(&bytes[80])) == bytes.size();
}

// Appends the corners as new vertices and joins them in a fan round the first: four corners give
// triangles 0 1 2 and 0 2 3, offset by `first`. Nothing is shared between calls, and fewer than
// three corners add no triangle.
void AddFan(Model3D& model, const std::vector<Vec3>& corners, int32_t material, int32_t part) {
  const int32_t first = int32_t(model.vertices.size());
  model.vertices.insert(model.vertices.end(), corners.begin(), corners.end());
  for (size_t i = 2; i < corners.size(); ++i) {
    Triangle3D t;
    t.corners = {first, first + int32_t(i) - 1, first + int32_t(i)};
    t.material = material;
    t.part = part;
    model.triangles.push_back(t);
  }
}

}  // namespace

bool ReadStl(const std::vector<uint8_t>& bytes, Model3D& model, std::string& error) {
  model = Model3D{};
  model.EnsureDefaultMaterial();
  // The size test comes first because a binary file's free-form header may also begin with
  // "solid"; the word decides only when the size does not fit a binary file.
  const bool ascii = !BinaryStlSize(bytes) && bytes.size() >= 5 && std::memcmp(bytes.data(), "solid", 5) == 0;
  if (!ascii) {
    if (bytes.size() < 84) {
      error = "That STL file is too short.";
      return false;
    }
    const uint64_t count = le::U32(&bytes[80]);
    // Checked before the reserves below, so a count that the file cannot back up never asks for
    // memory. Bytes after the last triangle are allowed.
    if (bytes.size() < 84 + 50 * count) {
      error = "That STL file is incomplete.";
      return false;
    }
    model.vertices.reserve(size_t(count) * 3);
    model.triangles.reserve(size_t(count));
    for (uint64_t i = 0; i < count; ++i) {
      // A record is a 12-byte normal, three corners of 12 bytes each and 2 more bytes, 50 in all.
      // The stored normal is skipped.
      const uint8_t* r = &bytes[84 + 50 * i + 12];
      std::vector<Vec3> corners(3);
      for (int c = 0; c < 3; ++c) corners[c] = {le::F32(r + 12 * c), le::F32(r + 12 * c + 4), le::F32(r + 12 * c + 8)};
      AddFan(model, corners, 0, 0);
    }
  } else {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::vector<std::string_view> words = SplitWords(text);
    std::vector<Vec3> pending;
    for (size_t i = 0; i < words.size(); ++i) {
      if (words[i] == "vertex") {
        double p[3];
        bool ok = true;
        for (int c = 0; c < 3 && ok; ++c) ok = i + 1 + c < words.size() && WordNumber(words[i + 1 + c], p[c]);
        // A vertex without three readable numbers ends the reading: loops already closed stay in
        // the model, and the open one is dropped.
        if (!ok) break;
        pending.push_back({float(p[0]), float(p[1]), float(p[2])});
        // Steps over the three numbers; the loop's own increment then passes the word "vertex"
        // itself.
        i += 3;
      } else if (words[i] == "endloop") {
        // Corners are joined when their loop closes, so a loop of more than three becomes a fan
        // and a shorter one vanishes.
        if (pending.size() >= 3) AddFan(model, pending, 0, 0);
        pending.clear();
      }
    }
  }
  if (model.triangles.empty()) {
    error = "That STL file has no triangles.";
    return false;
  }
  return true;
}

// Writes 84 + 50 bytes a triangle, exactly the size BinaryStlSize looks for, so ReadStl takes the
// result as binary. Corners index the vertices unchecked: each must be in range. Materials and
// parts are not stored.
std::vector<uint8_t> WriteStl(const Model3D& model) {
  std::vector<uint8_t> out(80, 0);
  const char kHeader[] = "Quorel STL";
  std::memcpy(out.data(), kHeader, sizeof kHeader - 1);
  le::PutU32(out, uint32_t(model.triangles.size()));
  out.reserve(84 + 50 * model.triangles.size());
  for (const Triangle3D& t : model.triangles) {
    const Vec3& a = model.vertices[size_t(t.corners[0])];
    const Vec3& b = model.vertices[size_t(t.corners[1])];
    const Vec3& c = model.vertices[size_t(t.corners[2])];
    const double ux = double(b.x) - a.x, uy = double(b.y) - a.y, uz = double(b.z) - a.z;
    const double vx = double(c.x) - a.x, vy = double(c.y) - a.y, vz = double(c.z) - a.z;
    // The cross product of the edges a to b and a to c, worked in doubles. Corners (0,0,0),
    // (1,0,0), (0,1,0) give (0,0,1), so the order of the corners decides which way the face looks.
    double n[3] = {uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A face with next to no area has no direction to scale and would divide by zero; it gets
    // (0,0,1) instead. A length that is not a number fails this test too and ends the same way.
    if (length > 1e-12) {
      for (double& x : n) x /= length;
    } else {
      n[0] = n[1] = 0;
      n[2] = 1;
    }
    for (double x : n) le::PutF32(out, float(x));
    for (const Vec3* v : {&a, &b, &c}) {
      le::PutF32(out, v->x);
      le::PutF32(out, v->y);
      le::PutF32(out, v->z);
    }
    // The two closing bytes of each record, left at zero; without them every later record would be
    // read from the wrong place.
    out.push_back(0);
    out.push_back(0);
  }
  return out;
}

namespace {

// The first word of a line and the rest after the white space following it.
std::string_view FirstWord(std::string_view line, std::string_view& rest) {
  size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  const size_t start = i;
  while (i < line.size() && !IsBlank(line[i])) ++i;
  const std::string_view word = line.substr(start, i - start);
  while (i < line.size() && IsBlank(line[i])) ++i;
  rest = line.substr(i);
  return word;
}

std::string_view TrimEnd(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ')) s.remove_suffix(1);
  return s;
}

// The fallback serves both a missing word and one that does not begin with a number.
double NumberOr(const std::vector<std::string_view>& words, size_t i, double fallback) {
  double v;
  return i < words.size() && WordNumber(words[i], v) ? v : fallback;
}

// Reads the digits a word begins with, so "7/3/2" gives 7. A word without any gives 0, which
// callers can treat as no index because OBJ counts from 1.
long LeadingLong(std::string_view word) {
  const std::string text(word.substr(0, 64));
  return std::strtol(text.c_str(), nullptr, 10);
}

// The state of one pass over an OBJ text. Positions go straight into `model`, but texture
// coordinates wait in `uvs` because triangles hold copies of them, not indices. `material` and
// `part` are -1 until a line or the first face picks one. The maps turn names into indices already
// given out, so a name that returns continues its old entry.
struct ObjReader {
  const ModelFileReader& files;
  Model3D& model;
  std::vector<std::array<float, 2>> uvs;
  std::map<std::string, int32_t> materialIndex, partIndex, textureIndex;
  std::map<std::string, Rgb> mtlColour;
  std::map<std::string, std::string> mtlTexture;
  std::set<std::string> mtlRead;
  int32_t material = -1, part = -1;

  void ReadMtl(std::string_view text) {
    std::string current;
    // Values that come before the first newmtl belong to no material and are ignored.
    bool named = false;
    LineReader lines(text);
    for (std::string_view line; lines.Next(line);) {
      std::string_view rest;
      const std::string_view word = FirstWord(line, rest);
      if (word == "newmtl") {
        current = std::string(TrimEnd(rest));
        named = true;
      } else if (word == "Kd" && named) {
        const std::vector<std::string_view> w = SplitWords(rest);
        Rgb c;
        uint8_t* guns[3] = {&c.r, &c.g, &c.b};
        // Kd is linear light while the model's colours are sRGB bytes, hence the conversion. A
        // missing number counts as 0.8, and the clamp keeps values outside 0..1 from leaving the
        // byte range.
        for (int i = 0; i < 3; ++i) *guns[i] = LinearToSrgb(std::clamp(NumberOr(w, size_t(i), 0.8), 0.0, 1.0));
        mtlColour[current] = c;
      } else if (word == "map_Kd" && named) {
        std::string name(TrimEnd(rest));
        const size_t space = name.rfind(' ');
        // Options may stand before the file name, so the last word is taken: "-s 2 2 1 wood.png"
        // gives "wood.png".
        if (space != std::string::npos) name = name.substr(space + 1);
        for (char& ch : name)
          if (ch == '\\') ch = '/';
        if (!name.empty()) mtlTexture[current] = name;
      }
    }
  }

  int32_t Texture(const std::string& file) {
    const auto found = textureIndex.find(file);
    if (found != textureIndex.end()) return found->second;
    int32_t index = -1;
    std::vector<uint8_t> bytes;
    Texture3D texture;
    if (files && files(file, bytes) && DecodeTexture(bytes, texture)) {
      index = int32_t(model.textures.size());
      model.textures.push_back(std::move(texture));
    }
    // A failure is remembered as -1 as well, so a texture that cannot be fetched or decoded is
    // tried once, however many materials name it.
    textureIndex[file] = index;
    return index;
  }

  // Makes `name` the current material, building it on first use from what the libraries have said
  // so far. A library read after that no longer changes it, so mtllib has to come before the
  // usemtl lines that rely on it.
  void UseMaterial(const std::string& name) {
    const auto found = materialIndex.find(name);
    if (found != materialIndex.end()) {
      material = found->second;
      return;
    }
    Material3D m;
    m.name = name;
    const auto colour = mtlColour.find(name);
    if (colour != mtlColour.end()) m.colour = colour->second;
    const auto file = mtlTexture.find(name);
    if (file != mtlTexture.end()) {
      const int32_t t = Texture(file->second);
      if (t >= 0) {
        m.texture = t;
        const Rgb avg = model.textures[size_t(t)].average;
        // A textured material's colour is what the texture's average should come out as. Kd above
        // 240 in all three channels counts as white and leaves the average untinted; otherwise the
        // two are multiplied, so 128 over an average of 200 gives 128 * 200 / 255 = 100.
        if (colour != mtlColour.end() && (colour->second.r <= 240 || colour->second.g <= 240 || colour->second.b <= 240)) {
          const Rgb k = colour->second;
          m.colour = {uint8_t(k.r * avg.r / 255), uint8_t(k.g * avg.g / 255), uint8_t(k.b * avg.b / 255)};
        } else {
          m.colour = avg;
        }
      }
    }
    material = int32_t(model.materials.size());
    materialIndex[name] = material;
    model.materials.push_back(std::move(m));
  }

  void UsePart(const std::string& name) {
    // An empty name or "default" leaves the current part as it is instead of opening a new one.
    if (name.empty() || name == "default") return;
    const auto found = partIndex.find(name);
    if (found != partIndex.end()) {
      part = found->second;
      return;
    }
    part = int32_t(model.parts.size());
    partIndex[name] = part;
    model.parts.push_back(name);
  }

  // A corner's texture number: after the first slash unless that slash ends
  // the word or another follows it.
  int64_t UvOf(std::string_view word) const {
    const size_t slash = word.find('/');
    if (slash == std::string_view::npos || slash + 1 >= word.size() || word[slash + 1] == '/') return -1;
    const long t = LeadingLong(word.substr(slash + 1));
    const int64_t count = int64_t(uvs.size());
    // Positive numbers count from 1 and negative ones back from the latest coordinate: with 5 read
    // so far, 3 is index 2 and -1 is index 4. Anything outside the list gives -1, so Face can
    // index `uvs` without a further check.
    if (t > 0) return t - 1 < count ? t - 1 : -1;
    if (t < 0) return count + t >= 0 ? count + t : -1;
    return -1;
  }

  void Face(const std::vector<std::string_view>& words) {
    std::vector<int64_t> corners, uvIndex;
    const int64_t vertexCount = int64_t(model.vertices.size());
    for (size_t i = 1; i < words.size(); ++i) {
      const long n = LeadingLong(words[i]);
      // Skips words without an index; `corners` and `uvIndex` grow together, so they stay in step.
      if (n == 0) continue;
      // Negative numbers count back from the vertices read so far, so they must be settled now:
      // with 4 vertices, -1 is index 3. The result may still be out of range, which ReadObj sorts
      // out at the end.
      corners.push_back(n > 0 ? int64_t(n) - 1 : vertexCount + n);
      uvIndex.push_back(UvOf(words[i]));
    }
    if (material < 0) UseMaterial("default");
    if (part < 0) UsePart("Model");
    for (size_t i = 2; i < corners.size(); ++i) {
      const size_t c[3] = {0, i - 1, i};
      Triangle3D t;
      for (int k = 0; k < 3; ++k) {
        const int64_t v = corners[c[k]];
        // An index beyond int32 can never be a vertex: keep it out of range.
        t.corners[k] = v < 0 || v > INT32_MAX ? -1 : int32_t(v);
      }
      t.material = material;
      t.part = part;
      // One corner without a texture coordinate leaves the whole triangle without, as there would
      // be nothing to blend at that corner.
      if (uvIndex[c[0]] >= 0 && uvIndex[c[1]] >= 0 && uvIndex[c[2]] >= 0) {
        t.hasUv = true;
        for (int k = 0; k < 3; ++k) t.uv[k] = uvs[size_t(uvIndex[c[k]])];
      }
      model.triangles.push_back(t);
    }
  }

  void Read(std::string_view text) {
    LineReader lines(text);
    for (std::string_view line; lines.Next(line);) {
      std::string_view rest;
      const std::string_view word = FirstWord(line, rest);
      if (word == "v") {
        const std::vector<std::string_view> w = SplitWords(rest);
        // Missing coordinates become 0 instead of dropping the line, because each v line must add
        // a vertex or all later indices would shift.
        model.vertices.push_back({float(NumberOr(w, 0, 0)), float(NumberOr(w, 1, 0)), float(NumberOr(w, 2, 0))});
      } else if (word == "vt") {
        const std::vector<std::string_view> w = SplitWords(rest);
        // OBJ measures v up from the bottom and the model down from the top, so 0.25 is stored as
        // 0.75.
        uvs.push_back({float(NumberOr(w, 0, 0)), float(1.0 - NumberOr(w, 1, 0))});
      } else if (word == "mtllib") {
        // Each library is read once: naming it again would only set the
        // same colours again, and a file naming one library on every line
        // must not read it once a line.
        std::vector<uint8_t> bytes;
        if (mtlRead.insert(std::string(rest)).second && files && files(std::string(rest), bytes))
          ReadMtl(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      } else if (word == "usemtl") {
        UseMaterial(std::string(rest));
      } else if (word == "o" || word == "g") {
        UsePart(std::string(rest));
      } else if (word == "f") {
        Face(SplitWords(line));
      }
    }
  }
};

}  // namespace

bool ReadObj(const std::vector<uint8_t>& bytes, const ModelFileReader& files, Model3D& model, std::string& error) {
  model = Model3D{};
  ObjReader reader{files, model, {}, {}, {}, {}, {}, {}, {}};
  reader.Read(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  model.EnsureDefaultMaterial();
  const int64_t count = int64_t(model.vertices.size());
  // Runs once every vertex is known, so faces that name later vertices survive. Afterwards each
  // corner left is a valid index, which WriteStl depends on.
  std::erase_if(model.triangles, [&](const Triangle3D& t) {
    for (int32_t c : t.corners)
      if (c < 0 || c >= count) return true;
    return false;
  });
  if (model.triangles.empty()) {
    error = "That OBJ file has no faces.";
    return false;
  }
  return true;
}

// Writes positions, parts and plain material colours; texture coordinates and images are left out.
// `mtlName` is the name the OBJ text gives for its library, and the caller stores both texts.
void WriteObj(const Model3D& model, const std::string& mtlName, std::string& obj, std::string& mtl) {
  std::ostringstream o;
  o << "# Quorel\nmtllib " << mtlName << "\n";
  for (const Vec3& v : model.vertices) o << "v " << v.x << ' ' << v.y << ' ' << v.z << '\n';
  int32_t part = -1, material = -1;
  for (const Triangle3D& t : model.triangles) {
    // A part line is written when the part changes, as it holds for all faces after it. A part
    // outside the list writes nothing, so its faces stay under the last name given; materials
    // below work alike.
    if (t.part != part && t.part >= 0 && size_t(t.part) < model.parts.size()) {
      part = t.part;
      o << "o " << model.parts[size_t(part)] << '\n';
    }
    if (t.material != material && t.material >= 0 && size_t(t.material) < model.materials.size()) {
      material = t.material;
      o << "usemtl " << model.materials[size_t(material)].name << '\n';
    }
    // OBJ counts vertices from 1. Widening before the addition keeps the largest int32 index from
    // overflowing.
    o << "f " << int64_t(t.corners[0]) + 1 << ' ' << int64_t(t.corners[1]) + 1 << ' ' << int64_t(t.corners[2]) + 1
      << '\n';
  }
  obj = o.str();
  std::ostringstream m;
  // Colours go back to linear light, the reverse of what ReadMtl does with Kd.
  for (const Material3D& mat : model.materials)
    m << "newmtl " << mat.name << "\nKd " << SrgbToLinear(mat.colour.r) << ' ' << SrgbToLinear(mat.colour.g) << ' '
      << SrgbToLinear(mat.colour.b) << "\n\n";
  mtl = m.str();
}

}  // namespace qrl
