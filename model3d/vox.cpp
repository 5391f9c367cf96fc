/*
 * Turns the chunks of a .vox file into voxel grids, a palette and scene positions, writes one grid
 * back, and meshes grids into coloured quads. Loading gathers grids and scene nodes in file order,
 * and the scene walk starts after the last chunk because nodes refer to each other and to models
 * by number. That walk fills in the translation and name of models already stored. Meshing then
 * looks each cell's colour number up in the palette, so a palette chunk may follow the voxels it
 * colours. Number 0 means an empty cell throughout.
 */
#include "model3d/vox.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "model3d/little_endian.h"

namespace qrl {

namespace {

// 2^26 cells at one byte each, so a single grid takes at most 64 MiB; 2048 x 2048 x 16 just fits.
constexpr int64_t kMaxVoxCells = 0x4000000;
// Bounds the recursion of the scene walk, which also ends walks through nodes that loop back to
// themselves.
constexpr int kMaxSceneDepth = 64;
// All models of one file together: two of the largest size. Models past it
// are left out, as a refused size is.
constexpr int64_t kMaxVoxFileCells = 2 * kMaxVoxCells;

// A read past the end gives 0 instead of failing, so a caller that must tell a real 0 from a
// missing one has to check the length itself.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  return at + 4 > b.size() ? 0 : le::U32(&b[at]);
}

void PutId(std::vector<uint8_t>& out, const char* id) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(id[i]));
}

struct SceneNode {
  int kind = 0;  // 1 transform, 2 group, 3 shape
  std::string name;
  std::array<int32_t, 3> translation{};
  std::vector<int32_t> children;
  std::vector<int32_t> models;
};

// Reads a node chunk's content; any read past its end fails the node.
struct ContentReader {
  // `at` stays at or below `size`, which keeps the unsigned `size - at` from wrapping. Once `ok`
  // is false it stays false and later reads give 0 or empty values, so callers may read several
  // fields and test `ok` once at the end.
  const uint8_t* data;
  size_t size, at = 0;
  bool ok = true;
  int32_t Int() {
    if (!ok || size - at < 4) {
      ok = false;
      return 0;
    }
    const uint8_t* p = data + at;
    at += 4;
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
  }
  std::string String() {
    // The length comes from the file: a negative one is refused before the cast to size_t would
    // turn it into a huge number.
    const int32_t n = Int();
    if (!ok || n < 0 || size - at < size_t(n)) {
      ok = false;
      return {};
    }
    std::string s(reinterpret_cast<const char*>(data + at), size_t(n));
    at += size_t(n);
    return s;
  }
  std::map<std::string, std::string> Dictionary() {
    std::map<std::string, std::string> d;
    const int32_t pairs = Int();
    // Stops at the first failed read, so a huge pair count costs no more than the bytes present. A
    // repeated key keeps its last value, and a negative count gives an empty dictionary.
    for (int32_t i = 0; ok && i < pairs && i < 4096; ++i) {
      std::string key = String();
      std::string value = String();
      if (ok) d[std::move(key)] = std::move(value);
    }
    return d;
  }
};

void ReadNode(const uint8_t* data, size_t size, char kindLetter, std::map<int32_t, SceneNode>& nodes) {
  ContentReader r{data, size};
  SceneNode node;
  const int32_t id = r.Int();
  std::map<std::string, std::string> attributes = r.Dictionary();
  if (const auto name = attributes.find("_name"); name != attributes.end()) node.name = name->second;
  if (kindLetter == 'T') {
    node.kind = 1;
    node.children.push_back(r.Int());
    // Two fields are read and dropped to bring the reader to the frame count.
    r.Int();
    r.Int();
    const int32_t frames = r.Int();
    // Later frames are still parsed, so that damage in them rejects the node, but the first one
    // alone sets the translation. Text with fewer than three numbers leaves the remaining axes at
    // 0.
    for (int32_t f = 0; r.ok && f < frames; ++f) {
      std::map<std::string, std::string> frame = r.Dictionary();
      if (f == 0 && r.ok)
        if (const auto t = frame.find("_t"); t != frame.end())
          std::sscanf(t->second.c_str(), "%d %d %d", &node.translation[0], &node.translation[1], &node.translation[2]);
    }
  } else if (kindLetter == 'G') {
    node.kind = 2;
    const int32_t n = r.Int();
    for (int32_t i = 0; r.ok && i < n && i < 65536; ++i) node.children.push_back(r.Int());
  } else {
    node.kind = 3;
    const int32_t n = r.Int();
    for (int32_t i = 0; r.ok && i < n && i < 65536; ++i) {
      node.models.push_back(r.Int());
      r.Dictionary();
    }
  }
  // A node is stored whole or not at all; a later node with the same id replaces the earlier one.
  if (r.ok) nodes[id] = std::move(node);
}

// Depth-first placement of the models. A node whose walk has finished at a
// depth no deeper than this visit's cannot place anything new, so it is not
// walked again; the walk also ends once every model is placed.
struct SceneWalk {
  // Holds references to the caller's nodes and models, so both must outlive the walk, and `placed`
  // needs one entry per model.
  const std::map<int32_t, SceneNode>& nodes;
  std::vector<VoxModel>& models;
  std::vector<bool> placed;
  size_t placedCount = 0;
  std::map<int32_t, int> finishedAt;

  void Visit(int32_t id, std::array<int32_t, 3> t, const std::string& name, int depth) {
    if (depth > kMaxSceneDepth || placedCount == models.size()) return;
    const auto found = nodes.find(id);
    if (found == nodes.end()) return;
    // A shallower visit must walk the node again, since the depth limit may have cut the earlier
    // one short: a node first reached at depth 60 had 4 levels left below it, while at depth 3 it
    // has 61.
    if (const auto done = finishedAt.find(id); done != finishedAt.end() && done->second <= depth) return;
    const SceneNode& node = found->second;
    if (node.kind == 1) {
      std::array<int32_t, 3> sum;
      // Added as unsigned so that extreme translations from a file wrap around instead of
      // overflowing a signed integer, which is undefined.
      for (int a = 0; a < 3; ++a) sum[a] = int32_t(uint32_t(t[a]) + uint32_t(node.translation[a]));
      Visit(node.children.empty() ? -1 : node.children[0], sum, node.name.empty() ? name : node.name, depth + 1);
    } else if (node.kind == 2) {
      for (int32_t child : node.children) Visit(child, t, name, depth + 1);
    } else {
      for (int32_t m : node.models) {
        // The first placement wins: a model that several shapes name keeps the position and name
        // of the first one reached.
        if (m < 0 || size_t(m) >= models.size() || placed[size_t(m)]) continue;
        models[size_t(m)].translation = t;
        if (!name.empty()) models[size_t(m)].name = name;
        placed[size_t(m)] = true;
        ++placedCount;
      }
    }
    // Recorded after the children, so a node met again inside its own subtree isn't taken as
    // finished. That inner visit may already have left a deeper value here, hence the minimum.
    int& at = finishedAt.try_emplace(id, depth).first->second;
    at = std::min(at, depth);
  }
};

}  // namespace

std::array<Rgb, 256> VoxDefaultPalette() {
  std::array<Rgb, 256> p{};
  const uint8_t six[6] = {255, 204, 153, 102, 51, 0};
  // Entry 0 is skipped because it stands for an empty cell. The 6 x 6 x 6 colours without black
  // fill 1 to 215, blue changing fastest: entry 1 is 255, 255, 255 and entry 2 is 255, 255, 204.
  // The four ramps of ten below fill 216 to 255.
  size_t i = 1;
  for (uint8_t r : six)
    for (uint8_t g : six)
      for (uint8_t b : six)
        if (r || g || b) p[i++] = {r, g, b};
  const uint8_t ten[10] = {238, 221, 187, 170, 136, 119, 85, 68, 34, 17};
  for (int k = 0; k < 10; ++k) {
    p[size_t(216 + k)] = {ten[k], 0, 0};
    p[size_t(226 + k)] = {0, ten[k], 0};
    p[size_t(236 + k)] = {0, 0, ten[k]};
    p[size_t(246 + k)] = {ten[k], ten[k], ten[k]};
  }
  return p;
}

bool LoadVox(const std::vector<uint8_t>& bytes, VoxFile& file, std::string& error) {
  file = VoxFile{};
  if (bytes.size() < 20 || std::memcmp(bytes.data(), "VOX ", 4) != 0) {
    error = "That isn't a MagicaVoxel (.vox) file.";
    return false;
  }
  if (std::memcmp(&bytes[8], "MAIN", 4) != 0) {
    error = "The .vox file has no MAIN chunk.";
    return false;
  }
  // The sums are 64-bit so that sizes near 2^32 can't wrap. The end is cut to the bytes present,
  // so a truncated file still yields the chunks that are complete.
  const uint64_t first = 20 + uint64_t(U32At(bytes, 12));
  const uint64_t end = std::min<uint64_t>(first + U32At(bytes, 16), bytes.size());
  std::map<int32_t, SceneNode> nodes;
  VoxModel waiting;
  bool isWaiting = false;
  int64_t cellsKept = 0;
  uint64_t at = first;
  while (at + 12 <= end) {
    const uint64_t content = U32At(bytes, size_t(at) + 4);
    const uint64_t children = U32At(bytes, size_t(at) + 8);
    if (at + 12 + content > end) break;
    const char* id = reinterpret_cast<const char*>(&bytes[size_t(at)]);
    const size_t data = size_t(at + 12);
    if (std::memcmp(id, "SIZE", 4) == 0 && content >= 12) {
      // Each SIZE replaces the one waiting, and a refused size leaves nothing waiting, so the XYZI
      // after it is ignored rather than stored in the wrong grid.
      waiting = VoxModel{};
      isWaiting = false;
      const int32_t x = int32_t(U32At(bytes, data)), y = int32_t(U32At(bytes, data + 4)), z = int32_t(U32At(bytes, data + 8));
      // Sides of 2^31 and up turn negative in the cast and fail the lower bound. Limiting each
      // side to 2048 first keeps the product at 2^33 or less, well within 64 bits.
      if (x >= 1 && y >= 1 && z >= 1 && x <= 2048 && y <= 2048 && z <= 2048 && int64_t(x) * y * z <= kMaxVoxCells &&
          cellsKept + int64_t(x) * y * z <= kMaxVoxFileCells) {
        cellsKept += int64_t(x) * y * z;
        waiting.size = {x, y, z};
        waiting.voxels.assign(size_t(int64_t(x) * y * z), 0);
        isWaiting = true;
      }
    } else if (std::memcmp(id, "XYZI", 4) == 0 && content >= 4 && isWaiting) {
      // The stated count is cut to what the chunk holds: 12 bytes of content have room for (12 -
      // 4) / 4 = 2 voxels, whatever the count says.
      const uint64_t count = std::min<uint64_t>(U32At(bytes, data), (content - 4) / 4);
      for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* v = &bytes[data + 4 + size_t(i) * 4];
        // Voxels outside the grid are dropped, and a cell given twice keeps the last colour. In a
        // 3 x 4 x 5 grid, cell (1, 2, 3) lands at 1 + 3 * (2 + 4 * 3) = 43.
        if (v[0] < waiting.size[0] && v[1] < waiting.size[1] && v[2] < waiting.size[2])
          waiting.voxels[size_t(v[0]) + size_t(waiting.size[0]) * (size_t(v[1]) + size_t(waiting.size[1]) * v[2])] = v[3];
      }
      waiting.name = "Model " + std::to_string(file.models.size() + 1);
      file.models.push_back(std::move(waiting));
      waiting = VoxModel{};
      isWaiting = false;
    } else if (std::memcmp(id, "RGBA", 4) == 0 && content >= 1024) {
      // The file's entry 0 is colour number 1, so entries shift up by one and the 256th is left
      // unread; WriteVox shifts them back.
      for (size_t i = 0; i < 255; ++i)
        file.palette[i + 1] = {bytes[data + i * 4], bytes[data + i * 4 + 1], bytes[data + i * 4 + 2]};
    } else if (id[0] == 'n' && (std::memcmp(id, "nTRN", 4) == 0 || std::memcmp(id, "nGRP", 4) == 0 ||
                                std::memcmp(id, "nSHP", 4) == 0)) {
      ReadNode(&bytes[data], size_t(content), id[1], nodes);
    }
    // Moves on by at least the 12 header bytes, so the loop ends. Chunks nested inside this one
    // are stepped over.
    at += 12 + content + children;
  }
  if (file.models.empty()) {
    error = "The .vox file has no models in it.";
    return false;
  }
  // The walk starts at node 0. Without it, models keep a zero translation and their "Model n"
  // names.
  if (nodes.count(0)) {
    SceneWalk walk{nodes, file.models, std::vector<bool>(file.models.size(), false), 0, {}};
    walk.Visit(0, {0, 0, 0}, "", 0);
  }
  return true;
}

std::vector<uint8_t> WriteVox(const VoxFile& file) {
  std::vector<uint8_t> children;
  if (!file.models.empty()) {
    const VoxModel& m = file.models[0];
    int32_t s[3];
    // Coordinates are stored in one byte each, so sides stop at 256 and the largest coordinate is
    // 255.
    for (int a = 0; a < 3; ++a) s[a] = std::min(std::max(m.size[size_t(a)], 0), 256);
    PutId(children, "SIZE");
    le::PutU32(children, 12);
    le::PutU32(children, 0);
    for (int32_t v : s) le::PutU32(children, uint32_t(v));
    std::vector<uint8_t> voxels;
    const size_t cells = m.voxels.size();
    for (int32_t z = 0; z < s[2]; ++z)
      for (int32_t y = 0; y < s[1]; ++y)
        for (int32_t x = 0; x < s[0]; ++x) {
          // Strides come from the model's own size, not the cut one; otherwise every row after the
          // first would be read from the wrong place in a model wider than 256.
          const size_t i = size_t(x) + size_t(m.size[0]) * (size_t(y) + size_t(m.size[1]) * size_t(z));
          if (i >= cells || m.voxels[i] == 0) continue;
          voxels.insert(voxels.end(), {uint8_t(x), uint8_t(y), uint8_t(z), m.voxels[i]});
        }
    PutId(children, "XYZI");
    le::PutU32(children, uint32_t(4 + voxels.size()));
    le::PutU32(children, 0);
    le::PutU32(children, uint32_t(voxels.size() / 4));
    children.insert(children.end(), voxels.begin(), voxels.end());
  }
  PutId(children, "RGBA");
  le::PutU32(children, 1024);
  le::PutU32(children, 0);
  for (size_t i = 1; i < 256; ++i) children.insert(children.end(), {file.palette[i].r, file.palette[i].g, file.palette[i].b, 255});
  // Numbers 1 to 255 fill 1020 bytes; this last entry brings the chunk to the 1024 stated in its
  // header.
  children.insert(children.end(), {0, 0, 0, 0});
  std::vector<uint8_t> out;
  PutId(out, "VOX ");
  le::PutU32(out, 150);
  PutId(out, "MAIN");
  le::PutU32(out, 0);
  le::PutU32(out, uint32_t(children.size()));
  out.insert(out.end(), children.begin(), children.end());
  return out;
}

Model3D VoxToModel(const VoxFile& file) {
  // The two tables run in parallel: row f of the corners belongs to direction f. Corners go
  // counter-clockwise seen from outside, so both triangles of a face point outwards; reordering a
  // row can flip its face.
  static const int kFaces[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  static const int kCorners[6][4][3] = {
      {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}, {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}},
      {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}},
      {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}};
  Model3D model;
  // Material index per colour number, -1 until first used. It is shared by all models, so a colour
  // appearing in two of them gets one material.
  std::array<int32_t, 256> material;
  material.fill(-1);
  for (size_t b = 0; b < file.models.size(); ++b) {
    const VoxModel& m = file.models[b];
    const int32_t part = int32_t(model.parts.size());
    // Added before the size check, so part numbers match model numbers even when a model is
    // skipped.
    model.parts.push_back(m.name.empty() ? "Model " + std::to_string(b + 1) : m.name);
    const int64_t sx = m.size[0], sy = m.size[1], sz = m.size[2];
    if (sx <= 0 || sy <= 0 || sz <= 0 || uint64_t(sx * sy * sz) > m.voxels.size()) continue;
    auto at = [&](int64_t x, int64_t y, int64_t z) -> uint8_t {
      // Cells beyond the border count as empty, which gives the outermost cubes their outer faces.
      if (x < 0 || y < 0 || z < 0 || x >= sx || y >= sy || z >= sz) return 0;
      return m.voxels[size_t(x + sx * (y + sy * z))];
    };
    // Puts the model's centre at its translation. Halves round down: a side of 5 at translation 0
    // spans -2 to 3.
    const int64_t offset[3] = {m.translation[0] - sx / 2, m.translation[1] - sy / 2, m.translation[2] - sz / 2};
    for (int64_t z = 0; z < sz; ++z)
      for (int64_t y = 0; y < sy; ++y)
        for (int64_t x = 0; x < sx; ++x) {
          const uint8_t c = at(x, y, z);
          if (c == 0) continue;
          if (material[c] < 0) {
            material[c] = int32_t(model.materials.size());
            model.materials.push_back({"Colour " + std::to_string(c), file.palette[c], -1, false});
          }
          for (int f = 0; f < 6; ++f) {
            // A face is left out when its neighbour is filled, whatever the colour. A lone cube
            // gives 6 faces and 12 triangles, two touching cubes 10 faces and 20 triangles.
            if (at(x + kFaces[f][0], y + kFaces[f][1], z + kFaces[f][2]) != 0) continue;
            const int32_t v = int32_t(model.vertices.size());
            for (const auto& corner : kCorners[f])
              model.vertices.push_back({float(x + offset[0] + corner[0]), float(y + offset[1] + corner[1]),
                                        float(z + offset[2] + corner[2])});
            Triangle3D t;
            t.material = material[c];
            t.part = part;
            t.corners = {v, v + 1, v + 2};
            model.triangles.push_back(t);
            t.corners = {v, v + 2, v + 3};
            model.triangles.push_back(t);
          }
        }
  }
  model.EnsureDefaultMaterial();
  return model;
}

}  // namespace qrl
