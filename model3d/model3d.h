#pragma once
// The in-memory 3D model every reader returns and the rasteriser draws, the
// decoded textures of models, and a glTF scene before it is posed.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/rgb.h"

namespace qrl {

struct Vec3 {
  float x = 0, y = 0, z = 0;
  bool operator==(const Vec3&) const = default;
};

// 4 x 4 matrix kept column after column (elements 12, 13, 14 are the
// translation); it multiplies column vectors.
using Mat4d = std::array<double, 16>;
Mat4d IdentityMat4();
// A x B: applies B first.
Mat4d MultiplyMat4(const Mat4d& a, const Mat4d& b);

struct Triangle3D {
  std::array<int32_t, 3> corners{};  // vertex indices in the file's winding order
  int32_t material = 0;
  int32_t part = 0;
  bool hasUv = false;
  // (u, v) of each corner; u to the right, v downward, (0, 0) the texture's
  // top-left corner. All zero when hasUv is false.
  std::array<std::array<float, 2>, 3> uv{};
  bool operator==(const Triangle3D&) const = default;
};

inline constexpr Rgb kDefaultModelColour{200, 200, 200};

struct Material3D {
  std::string name;
  Rgb colour = kDefaultModelColour;  // sRGB
  int32_t texture = -1;              // index into the model's textures
  bool unlit = false;                // drawn at its colour with no light or dither
  bool operator==(const Material3D&) const = default;
};

struct Texture3D {
  int32_t width = 0, height = 0;  // 1 to 4096 each once decoded
  std::vector<uint8_t> rgba;      // R, G, B, A a pixel, rows from the top
  std::vector<uint8_t> indices;   // colour numbers of a palette texture, or empty
  int32_t transparentIndex = -1;
  Rgb average = kDefaultModelColour;
  // Sets `average` to the rounded mean of the pixels whose alpha is at least
  // 128; (200, 200, 200) when there is none.
  void UpdateAverageColour();
  bool operator==(const Texture3D&) const = default;
};

// The pose of one part of a model. An unposed part is all zero with scale 1
// and pivot 0.
struct PosePart {
  float x = 0, y = 0, z = 0;           // move across, up and towards the front, in model units
  float yaw = 0, pitch = 0, roll = 0;  // degrees
  float scale = 1;
  int32_t pivot = 0;  // the point the part turns round: 0 middle, 1 top, 2 bottom

  // True when the part is not moved, turned or scaled; the pivot is not looked at.
  bool IsIdentity() const;

  bool operator==(const PosePart&) const = default;
};

struct MaterialTexture;

// Positions keep the file's units and axes; no normals are kept.
struct Model3D {
  std::vector<Vec3> vertices;
  std::vector<Triangle3D> triangles;
  std::vector<Material3D> materials;
  std::vector<std::string> parts;
  std::vector<Texture3D> textures;
  // Appends the material "default" when there is none, so that index 0 exists.
  void EnsureDefaultMaterial();
  // Moves, turns and scales each part by its pose (pose i for part i) about
  // its middle, top or bottom; vertices shared with other parts stay.
  void ApplyPartPoses(const std::vector<PosePart>& poses);
  // Gives each listed material its texture, drawn untinted; triangles of a
  // material without texture coordinates get the box projection.
  void AttachTextures(const std::vector<MaterialTexture>& textures, bool zUp);
  // Texture coordinates for the material's triangles that have none, by the
  // axis each face faces most, the whole model mapping into the unit square.
  void BoxProjectUVs(int32_t material, bool zUp);
  // Takes over the materials, textures and texture coordinates of `other`
  // where the two match in shape (after a fresh pose of the same scene).
  void CopyLooksFrom(const Model3D& other);
  // A part by name (any case) or by number; -1 when there is none.
  int32_t FindPart(const std::string& text) const;
  bool operator==(const Model3D&) const = default;
};

// A glTF file as read, before posing.
struct Scene3D {
  struct Node {
    std::string name;
    int32_t parent = -1, mesh = -1, skin = -1;
    std::vector<int32_t> children;  // only children whose parent this node is
    bool hasMatrix = false;
    Mat4d matrix{};
    std::array<double, 3> translation{0, 0, 0};
    std::array<double, 4> rotation{0, 0, 0, 1};  // x, y, z, w
    std::array<double, 3> scale{1, 1, 1};
  };
  struct Primitive {
    std::vector<Vec3> positions;
    std::vector<std::array<float, 2>> uvs;         // one per position, or empty
    std::vector<std::array<uint16_t, 4>> joints;   // one per position, or empty
    std::vector<std::array<float, 4>> weights;     // present exactly when joints is
    std::vector<int32_t> indices;                  // corner triples, each below the position count
    int32_t material = 0;
  };
  struct Skin {
    std::vector<int32_t> joints;    // node indices
    std::vector<Mat4d> inverseBind; // one per joint
  };
  struct Channel {
    int32_t node = 0;
    int32_t path = 0;           // 0 translation, 1 rotation, 2 scale
    int32_t interpolation = 0;  // 0 linear, 1 step, 2 cubic spline
    std::vector<float> times;
    std::vector<float> values;  // 3 a key, or 4 for rotation
  };
  struct Animation {
    std::string name;
    std::vector<Channel> channels;
    float duration = 0;
  };
  std::vector<Node> nodes;
  std::vector<std::vector<Primitive>> meshes;
  std::vector<Skin> skins;
  std::vector<Animation> animations;
  std::vector<Material3D> materials;  // the file's, then "default"
  std::vector<Texture3D> textures;
  std::vector<int32_t> roots;
};

// Fetches a file a model names (material library, texture, buffer) into
// `bytes`; true when it did. The reader passes the name as the file wrote it.
using ModelFileReader = std::function<bool(const std::string& name, std::vector<uint8_t>& bytes)>;

// The vector over its length, or (0, 0, 1) when the length is 1e-12 or less.
Vec3 Normalise(Vec3 v);

// The centre of the box around every vertex of every model, and the largest
// distance from it to a vertex (at least 1e-6). No vertex: (0, 0, 0), 1e-6.
void ModelBounds(const std::vector<Model3D>& models, Vec3& centre, float& radius);
// The same for one model, without copying it.
void ModelBoundsOf(const Model3D& model, Vec3& centre, float& radius);

// Decodes texture bytes: PNG through LodePNG (palette PNGs keep their colour
// numbers), anything else through the texture decoder hook when one is
// installed. Pictures larger than 4096 either way are refused. False with an
// empty texture when the bytes cannot be used; never a message.
bool DecodeTexture(const std::vector<uint8_t>& bytes, Texture3D& texture);

// The decoder of texture kinds other than PNG, installed once at start (before
// any model is read) and never changed afterwards; empty until then.
// A texture from a decoded picture, `width` x `height` (each 1 to 4096): its
// colour numbers with `palette` (a number past it black, `seeThrough` at
// alpha 0; -1 for none), or its `rgba` (PackRgba) pixels. False, with the
// texture empty, when the size is out of range or the pixels don't match it.
bool TextureFromPicture(int32_t width, int32_t height, bool isPalette, const std::vector<uint8_t>& indices,
                        const std::vector<Rgb>& palette, int32_t seeThrough, const std::vector<uint32_t>& rgba,
                        Texture3D& texture);

using TextureDecoder = std::function<bool(const std::vector<uint8_t>& bytes, Texture3D& texture)>;
TextureDecoder& TextureDecoderHook();

}  // namespace qrl
