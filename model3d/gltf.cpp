/*
 * Turns the bytes of a .gltf or .glb into a Scene3D. LoadGltfLent finds the JSON and the binary
 * chunk, parses the JSON into a tree, and has one GltfReader fill the scene from it. The order of
 * its calls matters: accessors and images read from the buffers, meshes check their material
 * numbers, nodes their mesh numbers, and skins and animations their node numbers against what has
 * been read before. Budgets for accessor values and texture pixels are shared by the whole load.
 * Faulty optional parts are mostly dropped or given defaults, while unreadable JSON, a missing
 * buffer file, no triangles or too large a scene fails the load.
 */
#include "model3d/gltf.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <type_traits>

#include "base/plane_memory.h"
#include "base/text.h"
#include "base/worker_pool.h"
#include "model3d/json_node.h"
#include "model3d/little_endian.h"
#include "model3d/pose.h"
#include "palette/colour_convert.h"

namespace qrl {

namespace {

using Value = JsonNode;

// The most accessor values one file may make (each a double), on top of a
// budget of 16 values a byte of buffer data read.
constexpr uint64_t kValueAllowance = uint64_t(1) << 22;
// Accessors of more elements than this are decoded in ranges of this many.
constexpr uint64_t kParallelElements = uint64_t(1) << 16;
// Decoded texture pixels one file may hold: 64 textures of 1024 x 1024.
constexpr uint64_t kTexturePixelBudget = uint64_t(1) << 26;

// Gives a missing array (null) as an empty one, so callers can loop without a check. The empty
// list is static because a reference to it is returned.
const std::vector<Value>& Items(const Value* array) {
  static const std::vector<Value> kNone;
  return array ? array->items : kNone;
}

// Every item as a number (an item that is not a number reads as 0).
std::vector<double> Numbers(const Value& object, std::string_view name) {
  std::vector<double> out;
  for (const Value& v : Items(object.Array(name))) out.push_back(v.kind == JsonNode::kNumber ? v.number : 0.0);
  return out;
}

// A missing member and one that isn't a string both give an empty text; callers that must tell a
// missing one apart call Find first.
std::string Text(const Value& object, std::string_view name) {
  const Value* v = object.Find(name);
  return v && v->kind == JsonNode::kString ? v->text : std::string();
}

// The bytes of a "data:" URI: the base64 text after its first comma (the
// media type before it is not looked at); nothing without a comma.
std::vector<uint8_t> DataUriBytes(const std::string& uri) {
  const size_t comma = uri.find(',');
  return comma == std::string::npos ? std::vector<uint8_t>() : DecodeBase64(std::string_view(uri).substr(comma + 1));
}

// Refuses -1, the value used throughout for a missing index, so callers can pass it in unchecked.
bool InRange(int64_t i, size_t count) { return i >= 0 && uint64_t(i) < count; }

// An accessor's values, as doubles or in the type a caller keeps them in
// (positions as floats, corner indices as int32, -1 for one out of range).
template <typename T>
struct AccessorOf {
  std::vector<T> values;
  int components = 0;
  // A fresh or failed accessor has 0 components, which must not be divided by. Twelve values of
  // three components count as 4.
  size_t Count() const { return components ? values.size() / size_t(components) : 0; }
};
using Accessor = AccessorOf<double>;

// For int32, negative numbers, NaN and anything from 2^31 up become -1, because casting a double
// that doesn't fit is undefined. A fraction is cut off, so 2.9 gives 2.
template <typename T>
T FromDouble(double v) {
  if constexpr (std::is_same_v<T, int32_t>)
    return v >= 0 && v < 2147483648.0 ? int32_t(v) : -1;
  else
    return T(v);
}

// A component as read to the type it is kept in: as it stands where the two
// agree (a float position, an unsigned index below 2^31), else through a
// double.
template <typename T, typename V>
T Convert(V v) {
  if constexpr (std::is_same_v<T, V>)
    return v;
  else if constexpr (std::is_same_v<T, int32_t> && std::is_same_v<V, uint32_t>)
    return v < 2147483648u ? int32_t(v) : -1;
  else
    return FromDouble<T>(double(v));
}

// Every value of an accessor through `read` (a component's bytes to its
// number), the component type's switch made once, not once a value.
// A big accessor is decoded in ranges of elements on the worker pool, so
// that its fresh room is faulted in on every core.
template <typename T, typename Read>
void DecodeValues(const uint8_t* base, uint64_t count, uint64_t stride, uint64_t size, int comps, T* out, Read read) {
  // Decodes elements first to end - 1 and writes just their own part of `out`, so ranges can run
  // at the same time without a lock.
  const auto decode = [&](uint64_t first, uint64_t end) {
    if (stride == size * uint64_t(comps)) {
      // Values one after another (most files): one plain run.
      for (uint64_t i = first * uint64_t(comps); i < end * uint64_t(comps); ++i)
        out[i] = Convert<T>(read(base + i * size));
      return;
    }
    // Output is packed even where the input has gaps. For three floats at a stride of 32, element
    // 2 is read from byte 64 and written from value 6 on.
    T* to = out + first * uint64_t(comps);
    for (uint64_t e = first; e < end; ++e) {
      const uint8_t* element = base + e * stride;
      for (int c = 0; c < comps; ++c) *to++ = Convert<T>(read(element + uint64_t(c) * size));
    }
  };
  // Fewer than two full ranges (131072 elements) are decoded on the calling thread.
  if (count < 2 * kParallelElements) {
    decode(0, count);
    return;
  }
  // Rounds the number of ranges up: 150000 elements make 3, and the last one ends at 150000, not
  // at 196608.
  ParallelFor(int((count + kParallelElements - 1) / kParallelElements), 1, [&](int from, int end) {
    decode(uint64_t(from) * kParallelElements, std::min(count, uint64_t(end) * kParallelElements));
  });
}

class GltfReader {
 public:
  // Keeps references, not copies, so the JSON tree, the lender and the scene must all outlive the
  // reader.
  GltfReader(const Value& root, const ModelFileLender& files, Scene3D& scene)
      : root_(root), files_(files), scene_(scene) {}

  // `bin` is the GLB's binary chunk, read where it lies in the file's bytes
  // (which outlive the reader); an empty one for a .gltf.
  bool ReadBuffers(std::string_view bin, std::string& error) {
    // Pushes exactly one entry for each buffer in the JSON, or fails, because buffer views name
    // buffers by position. The branches that continue have pushed their own; a URI that isn't a
    // string ends up as an empty buffer.
    for (const Value& b : Items(root_.Array("buffers"))) {
      std::vector<uint8_t> bytes;
      const Value* uri = b.Find("uri");
      if (uri && uri->kind == JsonNode::kString) {
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        if (uri->text.rfind("data:", 0) == 0) {
          bytes = DataUriBytes(uri->text);
        } else if (const auto known = fetched_.find(uri->text); known != fetched_.end()) {
          // A side file named again is shared, not fetched again.
          buffers_.push_back(buffers_[known->second]);
          continue;
        } else if (const std::vector<uint8_t>* lent = files_ ? files_(uri->text) : nullptr) {
          // Read where it lies, not copied.
          fetched_[uri->text] = buffers_.size();
          valueBudget_ += 16 * uint64_t(lent->size());
          // No owner is set: the bytes belong to the lender and have to stay put until the load is
          // over.
          buffers_.push_back(Buffer{nullptr, lent->data(), lent->size()});
          continue;
        } else {
          error = "The glTF file's data (" + uri->text + ") isn't next to it.";
          return false;
        }
      } else if (!uri) {
        // Every buffer without a URI is the one binary chunk, shared.
        if (!binCounted_) {
          // The chunk adds to the budget once, however many buffers refer to it.
          binCounted_ = true;
          valueBudget_ += 16 * uint64_t(bin.size());
        }
        buffers_.push_back(Buffer{nullptr, reinterpret_cast<const uint8_t*>(bin.data()), bin.size()});
        continue;
      }
      valueBudget_ += 16 * uint64_t(bytes.size());
      // The vector is moved into shared ownership before its data pointer is taken, and it stays
      // at that address however often the Buffer is copied or moved.
      auto owner = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
      buffers_.push_back(Buffer{owner, owner->data(), owner->size()});
    }
    // The budget is 0 until this method has run, so accessors can't be read before it.
    valueBudget_ += kValueAllowance;
    return true;
  }

  template <typename T>
  bool ReadAccessor(int64_t index, AccessorOf<T>& out) {
    // Cleared first, so a refused accessor leaves no values and 0 components behind.
    out = AccessorOf<T>{};
    return ReadAccessorInto<T>(index, [&out](uint64_t values, int comps) {
      out.components = comps;
      SizeForOverwrite(out.values, size_t(values));
      return out.values.data();
    });
  }

  // The accessor's values into the room `room(values, components)` gives
  // (every value written), or null to refuse that shape.
  template <typename T, typename Room>
  bool ReadAccessorInto(int64_t index, Room room) {
    const std::vector<Value>& accessors = Items(root_.Array("accessors"));
    if (!InRange(index, accessors.size())) return false;
    const Value& a = accessors[size_t(index)];
    const std::string type = Text(a, "type");
    const int comps = type == "SCALAR" ? 1 : type == "VEC2" ? 2 : type == "VEC3" ? 3 : type == "VEC4" ? 4
                      : type == "MAT4"   ? 16 : 0;
    // The component type decides how bytes are read in the switch below; a missing one is read as
    // 32-bit floats.
    const int32_t componentType = a.Int("componentType", 5126);
    const double countNumber = std::trunc(a.Number("count", 0));
    const uint64_t size = componentType == 5126 || componentType == 5125 ? 4
                          : componentType == 5122 || componentType == 5123 ? 2 : 1;
    const Value* norm = a.Find("normalized");
    const bool normalized = norm && norm->kind == JsonNode::kBool && norm->flag;
    const Value* views = root_.Array("bufferViews");
    // Written as "not at least 1" so that NaN is refused along with 0 and negative counts. An
    // accessor without a buffer view is refused too.
    if (comps == 0 || !(countNumber >= 1) || !views) return false;
    const int64_t viewIndex = a.Int("bufferView", -1);
    if (!InRange(viewIndex, views->items.size())) return false;
    const Value& view = views->items[size_t(viewIndex)];
    const int64_t bufferIndex = view.Int("buffer", 0);
    if (!InRange(bufferIndex, buffers_.size())) return false;
    const Buffer& buffer = buffers_[size_t(bufferIndex)];
    // Everything below is checked against the buffer's size before any
    // allocation, so a count of 2^31 asks for nothing.
    const double viewOffset = view.Number("byteOffset", 0), ownOffset = a.Number("byteOffset", 0);
    const double strideNumber = view.Number("byteStride", 0);
    const double limit = double(buffer.size());
    // Compared as doubles before any cast, since casting a double too big for uint64 is undefined.
    // The negated tests also turn away NaN.
    if (!(viewOffset >= 0 && ownOffset >= 0 && viewOffset <= limit && ownOffset <= limit && countNumber <= limit) ||
        !(strideNumber <= limit))
      return false;
    const uint64_t offset = uint64_t(viewOffset) + uint64_t(ownOffset);
    const uint64_t count = uint64_t(countNumber);
    // A missing, zero or negative stride means the elements lie one after another.
    const uint64_t stride = strideNumber >= 1 ? uint64_t(strideNumber) : size * uint64_t(comps);
    // The last element needs only its own bytes, not a full stride. Three elements of three floats
    // at a stride of 16 need 16 * 2 + 12 = 44 bytes, not 48.
    if (stride * (count - 1) + size * uint64_t(comps) + offset > buffer.size()) return false;
    const uint64_t values = count * uint64_t(comps);
    // Many accessors may cover the same bytes, so the buffer check alone doesn't limit the total
    // decoded. This is tested before any room is made, and the budget is charged once the caller
    // has accepted the shape.
    if (values > valueBudget_) return false;
    T* to = room(values, comps);
    if (!to) return false;
    valueBudget_ -= values;
    const uint8_t* base = buffer.data() + offset;
    switch (componentType) {
      case 5120:
        DecodeValues(base, count, stride, size, comps, to, [normalized](const uint8_t* p) {
          const double v = int8_t(p[0]);
          // Signed bytes run from -128 to 127, so -128 / 127 falls just below -1 and is raised to
          // it.
          return normalized ? std::max(v / 127.0, -1.0) : v;
        });
        break;
      case 5121:
        DecodeValues(base, count, stride, size, comps, to,
                     [normalized](const uint8_t* p) { return normalized ? p[0] / 255.0 : double(p[0]); });
        break;
      case 5122:
        DecodeValues(base, count, stride, size, comps, to, [normalized](const uint8_t* p) {
          // The low byte comes first. Bytes FF FF make 65535, which as a signed 16-bit number is
          // -1.
          const double v = int16_t(uint16_t(p[0] | p[1] << 8));
          return normalized ? std::max(v / 32767.0, -1.0) : v;
        });
        break;
      case 5123:
        DecodeValues(base, count, stride, size, comps, to, [normalized](const uint8_t* p) {
          const double v = uint16_t(p[0] | p[1] << 8);
          return normalized ? v / 65535.0 : v;
        });
        break;
      case 5125:
        // Stays an unsigned integer, so corner indices are converted without a detour through
        // double. The normalized flag has no effect here or on floats.
        DecodeValues(base, count, stride, size, comps, to, [](const uint8_t* p) { return le::U32(p); });
        break;
      case 5126:
        DecodeValues(base, count, stride, size, comps, to, [](const uint8_t* p) { return le::F32(p); });
        break;
      default:
        // An unknown component type reads as zeros instead of failing. The room still has to be
        // filled, as it may have been made without clearing.
        std::fill(to, to + values, FromDouble<T>(0));
        break;
    }
    return true;
  }

  // Gives the position in scene_.textures of a glTF texture, decoding it on first use, or -1 when
  // it can't be had. Both outcomes are remembered, so a bad image shared by several materials is
  // tried once.
  int32_t LoadTexture(int64_t index) {
    if (!InRange(index, Items(root_.Array("textures")).size())) return -1;
    const auto known = textureIndex_.find(index);
    if (known != textureIndex_.end()) return known->second;
    int32_t result = -1;
    const Value& t = root_.Array("textures")->items[size_t(index)];
    const int64_t source = t.Int("source", -1);
    const std::vector<Value>& images = Items(root_.Array("images"));
    if (InRange(source, images.size())) {
      const Value& image = images[size_t(source)];
      std::vector<uint8_t> bytes;
      // Points at `bytes` for embedded images or at the lender's copy of a side file, which saves
      // copying it. If the side file is missing it still points at the empty vector, and the
      // result is -1.
      const std::vector<uint8_t>* encoded = &bytes;
      const Value* uri = image.Find("uri");
      if (uri && uri->kind == JsonNode::kString) {
        if (uri->text.rfind("data:", 0) == 0) {
          bytes = DataUriBytes(uri->text);
        } else if (const std::vector<uint8_t>* lent = files_ ? files_(uri->text) : nullptr) {
          encoded = lent;
        }
      } else if (const Value* views = root_.Array("bufferViews")) {
        const int64_t v = image.Int("bufferView", -1);
        if (InRange(v, views->items.size())) {
          const Value& view = views->items[size_t(v)];
          const int64_t b = view.Int("buffer", 0);
          const double offset = view.Number("byteOffset", 0), length = view.Number("byteLength", 0);
          // Checked before the pointers are formed. The sum is made in doubles, where large
          // numbers don't wrap round.
          if (InRange(b, buffers_.size()) && offset >= 0 && length >= 0 &&
              offset + length <= double(buffers_[size_t(b)].size()))
            bytes.assign(buffers_[size_t(b)].data() + ptrdiff_t(offset),
                         buffers_[size_t(b)].data() + ptrdiff_t(offset + length));
        }
      }
      Texture3D texture;
      if (!encoded->empty() && DecodeTexture(*encoded, texture)) {
        const uint64_t pixels = uint64_t(texture.width) * uint64_t(texture.height);
        // An image over the remaining budget is dropped without using any of it, so a smaller one
        // later can still fit.
        if (pixels <= pixelBudget_) {
          pixelBudget_ -= pixels;
          result = int32_t(scene_.textures.size());
          scene_.textures.push_back(std::move(texture));
        }
      }
    }
    textureIndex_[index] = result;
    return result;
  }

  void ReadMaterials() {
    for (const Value& m : Items(root_.Array("materials"))) {
      Material3D material;
      const Value* name = m.Find("name");
      material.name = name ? Text(m, "name") : "material";
      if (const Value* pbr = m.Find("pbrMetallicRoughness")) {
        const std::vector<double> factor = Numbers(*pbr, "baseColorFactor");
        // Needs at least three numbers; with fewer, the colour stays at the material's default.
        // The factor is linear light, hence the conversion to sRGB.
        if (factor.size() >= 3)
          material.colour = {LinearToSrgb(std::clamp(factor[0], 0.0, 1.0)), LinearToSrgb(std::clamp(factor[1], 0.0, 1.0)),
                             LinearToSrgb(std::clamp(factor[2], 0.0, 1.0))};
        if (const Value* texture = pbr->Find("baseColorTexture")) {
          material.texture = LoadTexture(texture->Int("index", -1));
          // With a texture, the plain colour becomes the texture's average tinted by the factor,
          // replacing the one set above.
          if (material.texture >= 0) {
            const Rgb avg = scene_.textures[size_t(material.texture)].average;
            const uint8_t guns[3] = {avg.r, avg.g, avg.b};
            uint8_t shaded[3];
            for (int c = 0; c < 3; ++c) {
              const double f = factor.size() >= 3 ? std::clamp(factor[size_t(c)], 0.0, 1.0) : 1.0;
              // The average is already gamma coded, so the linear factor is brought to a like
              // scale first. A factor of 0.5 becomes about 0.73, and a channel of 200 gives 146.
              shaded[c] = uint8_t(std::clamp(std::round(guns[c] * std::pow(f, 1.0 / 2.2)), 0.0, 255.0));
            }
            material.colour = {shaded[0], shaded[1], shaded[2]};
          }
        }
      }
      scene_.materials.push_back(std::move(material));
    }
    // Must be added last: ReadMeshes takes the final material as the one for primitives that name
    // none.
    scene_.materials.push_back(Material3D{"default", kDefaultModelColour, -1, false});
  }

  bool ReadMeshes() {
    const int32_t defaultMaterial = int32_t(scene_.materials.size()) - 1;
    bool anyTriangle = false;
    for (const Value& mesh : Items(root_.Array("meshes"))) {
      std::vector<Scene3D::Primitive> primitives;
      for (const Value& p : Items(mesh.Array("primitives"))) {
        const Value* attributes = p.Find("attributes");
        Scene3D::Primitive prim;
        // Positions are read straight into their vectors, three floats each.
        static_assert(sizeof(Vec3) == 3 * sizeof(float) && std::is_trivially_copyable_v<Vec3>);
        // Called once the accessor has passed its checks. Any shape but three components is
        // refused, which drops the primitive; otherwise 36 values make room for 12 positions.
        const auto positionRoom = [&prim](uint64_t values, int comps) -> float* {
          if (comps != 3) return nullptr;
          SizeForOverwrite(prim.positions, size_t(values / 3));
          return reinterpret_cast<float*>(prim.positions.data());
        };
        // Mode 4 is glTF's plain triangle list, and also the default. Other modes are skipped, as
        // are primitives without readable positions.
        if (p.Int("mode", 4) != 4 || !attributes ||
            !ReadAccessorInto<float>(attributes->Int("POSITION", -1), positionRoom))
          continue;
        const size_t n = prim.positions.size();
        Accessor joints, weights;
        // Skinning is taken only when both accessors have four components for each position;
        // otherwise the primitive is kept without it.
        if (attributes->Find("JOINTS_0") && attributes->Find("WEIGHTS_0") &&
            ReadAccessor(attributes->Int("JOINTS_0", -1), joints) && joints.components == 4 &&
            ReadAccessor(attributes->Int("WEIGHTS_0", -1), weights) && weights.components == 4 &&
            joints.values.size() == 4 * n && weights.values.size() == 4 * n) {
          prim.joints.resize(n);
          prim.weights.resize(n);
          for (size_t i = 0; i < n; ++i)
            for (int k = 0; k < 4; ++k) {
              // Clamped before the cast, because a double outside the range of uint16 has no
              // defined result.
              prim.joints[i][size_t(k)] = uint16_t(std::clamp(joints.values[i * 4 + size_t(k)], 0.0, 65535.0));
              prim.weights[i][size_t(k)] = float(weights.values[i * 4 + size_t(k)]);
            }
        }
        Accessor uvs;
        if (ReadAccessor(attributes->Int("TEXCOORD_0", -1), uvs) && uvs.components == 2 &&
            uvs.values.size() == 2 * n) {
          prim.uvs.resize(n);
          for (size_t i = 0; i < n; ++i) prim.uvs[i] = {float(uvs.values[i * 2]), float(uvs.values[i * 2 + 1])};
        }
        // With two materials and the default at 2, a number of 9 is clamped to 2 and so gets the
        // default, while -1 gets material 0.
        prim.material = p.Find("material") ? std::clamp(p.Int("material", 0), 0, defaultMaterial) : defaultMaterial;
        // A material that isn't a number has no index to clamp, so it gets the default as well.
        if (p.Find("material") && p.Find("material")->kind != JsonNode::kNumber) prim.material = defaultMaterial;
        AccessorOf<int32_t> indices;
        if (p.Find("indices") && ReadAccessor(p.Int("indices", -1), indices) && indices.components == 1) {
          // Corner triples past the positions are dropped, the rest closed up in place.
          std::vector<int32_t>& v = indices.values;
          const auto fits = [n](int32_t c) { return c >= 0 && size_t(c) < n; };
          // Nothing moves before the first triple dropped, if any.
          size_t kept = 0;
          // The usual case, where every triple fits, is settled by one check, and only leftover
          // indices past the last full triple are cut: 10 become 9.
          if (TriplesFit(v.data(), v.size() / 3, n))
            kept = v.size() / 3 * 3;
          else
            while (kept + 3 <= v.size() && fits(v[kept]) && fits(v[kept + 1]) && fits(v[kept + 2])) kept += 3;
          // With 4 positions, the triples 0 1 2, 0 9 1 and 1 2 3 start with kept at 3; the second
          // is dropped and the third moves down to 3. The triple at the starting point is one that
          // doesn't fit, so each copy goes to a place wholly before its source, as std::copy
          // requires.
          for (size_t i = kept; i + 3 <= v.size(); i += 3) {
            const int32_t* t = &v[i];
            if (t[0] >= 0 && t[1] >= 0 && t[2] >= 0 && size_t(t[0]) < n && size_t(t[1]) < n && size_t(t[2]) < n) {
              std::copy(t, t + 3, v.begin() + ptrdiff_t(kept));
              kept += 3;
            }
          }
          v.resize(kept);
          prim.indices = std::move(v);
        } else {
          // Without usable indices, each three positions in a row make a triangle. Ten positions
          // give 9 indices and the last one is unused.
          prim.indices.resize(n / 3 * 3);
          for (size_t i = 0; i < n / 3 * 3; ++i) prim.indices[i] = int32_t(i);
        }
        anyTriangle = anyTriangle || !prim.indices.empty();
        primitives.push_back(std::move(prim));
      }
      // Added even when no primitive was kept, because nodes name meshes by their position in the
      // file.
      scene_.meshes.push_back(std::move(primitives));
    }
    return anyTriangle;
  }

  // Works in two passes, since a node may list children that come later in the file: first every
  // node is read, then the links are checked and the parents set.
  void ReadNodes() {
    for (const Value& n : Items(root_.Array("nodes"))) {
      Scene3D::Node node;
      node.name = Text(n, "name");
      node.mesh = n.Int("mesh", -1);
      node.skin = n.Int("skin", -1);
      for (double c : Numbers(n, "children")) node.children.push_back(TruncateToInt(c));
      const std::vector<double> matrix = Numbers(n, "matrix"), t = Numbers(n, "translation"),
                                r = Numbers(n, "rotation"), s = Numbers(n, "scale");
      if (matrix.size() == 16) {
        node.hasMatrix = true;
        std::copy(matrix.begin(), matrix.end(), node.matrix.begin());
      }
      if (t.size() == 3) std::copy(t.begin(), t.end(), node.translation.begin());
      if (r.size() == 4) std::copy(r.begin(), r.end(), node.rotation.begin());
      if (s.size() == 3) std::copy(s.begin(), s.end(), node.scale.begin());
      // The skin number can't be checked yet; ReadSkins does that once the skins are known.
      if (!InRange(node.mesh, scene_.meshes.size())) node.mesh = -1;
      scene_.nodes.push_back(std::move(node));
    }
    const size_t count = scene_.nodes.size();
    for (size_t j = 0; j < count; ++j) {
      std::vector<int32_t> kept;
      for (int32_t c : scene_.nodes[j].children) {
        // Drops children that don't exist, a node listed as its own child, and any that already
        // have a parent. If nodes 0 and 1 both list node 2, node 0 keeps it, so no node has two
        // parents.
        if (!InRange(c, count) || size_t(c) == j || scene_.nodes[size_t(c)].parent >= 0) continue;
        scene_.nodes[size_t(c)].parent = int32_t(j);
        kept.push_back(c);
      }
      scene_.nodes[j].children = std::move(kept);
    }
  }

  void ReadSkins() {
    const int32_t last = std::max(int32_t(scene_.nodes.size()) - 1, 0);
    for (const Value& s : Items(root_.Array("skins"))) {
      Scene3D::Skin skin;
      // A bad joint number is clamped, not dropped, because vertices and inverse bind matrices
      // refer to joints by position in this list.
      for (double j : Numbers(s, "joints")) skin.joints.push_back(std::clamp(TruncateToInt(j), 0, last));
      Accessor matrices;
      if (s.Find("inverseBindMatrices") && ReadAccessor(s.Int("inverseBindMatrices", -1), matrices) &&
          matrices.components == 16)
        for (size_t m = 0; m < matrices.Count() && m < skin.joints.size(); ++m) {
          Mat4d mat;
          std::copy_n(matrices.values.begin() + ptrdiff_t(m * 16), 16, mat.begin());
          skin.inverseBind.push_back(mat);
        }
      // Joints without a matrix get the identity, so both lists have the same length.
      skin.inverseBind.resize(skin.joints.size(), IdentityMat4());
      scene_.skins.push_back(std::move(skin));
    }
    // Nodes were read before the skins, so their skin numbers are checked here.
    for (Scene3D::Node& n : scene_.nodes)
      if (!InRange(n.skin, scene_.skins.size())) n.skin = -1;
  }

  void ReadAnimations() {
    for (const Value& a : Items(root_.Array("animations"))) {
      Scene3D::Animation animation;
      animation.name = Text(a, "name");
      // Counts the animations kept so far: after one kept animation an unnamed one becomes
      // "Animation 2", even if others in between were dropped.
      if (animation.name.empty()) animation.name = "Animation " + std::to_string(scene_.animations.size() + 1);
      const std::vector<Value>& samplers = Items(a.Array("samplers"));
      for (const Value& c : Items(a.Array("channels"))) {
        const Value* target = c.Find("target");
        const int64_t samplerIndex = c.Int("sampler", -1);
        if (!target || !InRange(samplerIndex, samplers.size())) continue;
        Scene3D::Channel channel;
        channel.node = target->Int("node", -1);
        const std::string path = Text(*target, "path");
        // Other paths, such as morph weights, give -1, and the channel is skipped just below.
        channel.path = path == "translation" ? 0 : path == "rotation" ? 1 : path == "scale" ? 2 : -1;
        if (!InRange(channel.node, scene_.nodes.size()) || channel.path < 0) continue;
        const Value& sampler = samplers[size_t(samplerIndex)];
        const std::string interpolation = sampler.Find("interpolation") ? Text(sampler, "interpolation") : "LINEAR";
        channel.interpolation = interpolation == "STEP" ? 1 : interpolation == "CUBICSPLINE" ? 2 : 0;
        const size_t comps = channel.path == 1 ? 4 : 3;
        Accessor input, output;
        if (!ReadAccessor(sampler.Int("input", -1), input) || input.components != 1 ||
            !ReadAccessor(sampler.Int("output", -1), output) || size_t(output.components) != comps)
          continue;
        const size_t keys = input.values.size();
        // Cubic splines store three entries a key. Two rotation keys then need 2 * 4 * 3 = 24
        // values, against 8 for the other kinds.
        const size_t need = keys * comps * (channel.interpolation == 2 ? 3 : 1);
        if (output.values.size() < need) continue;
        for (double t : input.values) channel.times.push_back(float(t));
        // Of a spline key's three entries (tangent in, value, tangent out) only the middle one is
        // kept. For key 1 of a translation it starts at (1 * 3 + 1) * 3 = 12.
        for (size_t k = 0; k < keys; ++k)
          for (size_t c2 = 0; c2 < comps; ++c2)
            channel.values.push_back(
                float(channel.interpolation == 2 ? output.values[(k * 3 + 1) * comps + c2] : output.values[k * comps + c2]));
        // The channel whose last key is latest sets the length of the animation.
        if (!channel.times.empty()) animation.duration = std::max(animation.duration, channel.times.back());
        animation.channels.push_back(std::move(channel));
      }
      // An animation with no usable channel is left out, so positions in the scene can differ from
      // those in the file.
      if (!animation.channels.empty()) scene_.animations.push_back(std::move(animation));
    }
  }

  // Decides which nodes posing starts from: those of the chosen scene or, when the file lists no
  // scenes, every node without a parent. It needs the parents that ReadNodes sets.
  void ChooseRoots() {
    const std::vector<Value>& scenes = Items(root_.Array("scenes"));
    if (!scenes.empty()) {
      // A scene number out of range is clamped to the nearest scene that exists.
      const int32_t chosen = std::clamp(root_.Int("scene", 0), 0, int32_t(scenes.size()) - 1);
      for (double n : Numbers(scenes[size_t(chosen)], "nodes"))
        if (n >= 0 && n < double(scene_.nodes.size())) scene_.roots.push_back(int32_t(n));
    } else {
      for (size_t i = 0; i < scene_.nodes.size(); ++i)
        if (scene_.nodes[i].parent < 0) scene_.roots.push_back(int32_t(i));
    }
    // A file with meshes but no nodes would show nothing, so each mesh gets a root node of its
    // own. The node list is empty here, so node i is mesh i.
    if (scene_.nodes.empty())
      for (size_t i = 0; i < scene_.meshes.size(); ++i) {
        Scene3D::Node node;
        node.name = "Mesh " + std::to_string(i + 1);
        node.mesh = int32_t(i);
        scene_.nodes.push_back(node);
        scene_.roots.push_back(int32_t(i));
      }
  }

 private:
  const Value& root_;
  const ModelFileLender& files_;
  Scene3D& scene_;
  // A buffer's bytes: a data URI it owns, or a side file lent, or the GLB's chunk.
  struct Buffer {
    // Set only for data URIs; it keeps the decoded bytes alive for as long as any copy of the
    // Buffer exists.
    std::shared_ptr<const std::vector<uint8_t>> owner;
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    const uint8_t* data() const { return bytes; }
    size_t size() const { return length; }
  };
  std::vector<Buffer> buffers_;
  std::map<std::string, size_t> fetched_;  // side file name to its first buffer
  bool binCounted_ = false;
  // glTF texture number to position in scene_.textures, with -1 for one that couldn't be loaded.
  std::map<int64_t, int32_t> textureIndex_;
  uint64_t valueBudget_ = 0;
  uint64_t pixelBudget_ = kTexturePixelBudget;
};

}  // namespace

std::vector<uint8_t> DecodeBase64(std::string_view text) {
  const std::string bytes = DecodeBase64Text(text, false);
  return {bytes.begin(), bytes.end()};
}

// Adapts a reader that fills a vector to the lending form, by keeping each file it reads until the
// load is done.
bool LoadGltf(const std::vector<uint8_t>& bytes, bool glb, const ModelFileReader& files, Scene3D& scene,
              std::string& error) {
  // A deque, because adding at its end leaves references to earlier elements valid. In a vector,
  // the pointers already lent could dangle once it grew.
  std::deque<std::vector<uint8_t>> read;  // the side files read, lent to the reader
  ModelFileLender lend;
  // Without a reader, `lend` stays empty, which GltfReader tests for before each call.
  if (files)
    lend = [&files, &read](const std::string& name) -> const std::vector<uint8_t>* {
      std::vector<uint8_t> bytes;
      if (!files(name, bytes)) return nullptr;
      read.push_back(std::move(bytes));
      return &read.back();
    };
  return LoadGltfLent(bytes, glb, lend, scene, error);
}

bool LoadGltfLent(const std::vector<uint8_t>& bytes, bool glb, const ModelFileLender& files, Scene3D& scene,
                  std::string& error) {
  // Emptied before anything can fail, so a scene loaded earlier doesn't outlast a failed load.
  scene = Scene3D{};
  std::string_view jsonText;
  std::string_view binChunk;
  bool haveJson = !glb;
  if (glb) {
    // The smallest file with a chunk has a 12-byte header and an 8-byte chunk header, 20 in all.
    if (bytes.size() < 20 || std::memcmp(bytes.data(), "glTF", 4) != 0) {
      error = "That isn't a GLB file.";
      return false;
    }
    size_t at = 12;
    // A chunk is passed only when it lies wholly within the file, so `at` never exceeds the size
    // and the unsigned subtraction can't wrap.
    while (bytes.size() - at >= 8) {
      const uint64_t length = le::U32(&bytes[at]);
      const uint8_t* type = &bytes[at + 4];
      // A chunk said to be longer than what is left ends the search; chunks found before it are
      // still used.
      if (length > bytes.size() - at - 8) break;
      const uint8_t* data = &bytes[at + 8];
      // Chunks of other types are stepped over, and if a type is repeated the last one counts. The
      // views point into `bytes` without copying.
      if (std::memcmp(type, "JSON", 4) == 0) {
        jsonText = std::string_view(reinterpret_cast<const char*>(data), size_t(length));
        haveJson = true;
      } else if (std::memcmp(type, "BIN\0", 4) == 0) {
        binChunk = std::string_view(reinterpret_cast<const char*>(data), size_t(length));
      }
      at += 8 + size_t(length);
    }
  } else {
    jsonText = std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  // Counted on the raw text, so a huge document is refused before a tree is built for it.
  if (haveJson && CountJsonValues(jsonText) > kMaxGltfJsonValues) {
    error = kGltfTooLarge;
    return false;
  }
  JsonNodeReader json(jsonText);
  const JsonNode root = haveJson ? json.Read(0) : JsonNode();
  if (!haveJson || !json.ok || root.kind != JsonNode::kObject) {
    error = "The glTF file's JSON couldn't be read.";
    return false;
  }
  GltfReader reader(root, files, scene);
  if (!reader.ReadBuffers(binChunk, error)) return false;
  reader.ReadMaterials();
  const bool triangles = reader.ReadMeshes();
  reader.ReadNodes();
  reader.ReadSkins();
  reader.ReadAnimations();
  reader.ChooseRoots();
  if (!triangles) {
    error = "That glTF file has no triangles.";
    return false;
  }
  // Measured once nodes and roots are in place, because several nodes may use the same mesh and a
  // small file can pose to a large one.
  if (PosedSize(scene) > kMaxPosedSize) {
    scene = Scene3D{};
    error = kGltfTooLarge;
    return false;
  }
  return true;
}

}  // namespace qrl
