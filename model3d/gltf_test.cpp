/*
 * Checks glTF and GLB reading, base64 decoding and scene posing, mostly by building small files in
 * memory and comparing what comes out with values worked out by hand. The helpers make JSON text
 * whose buffers are base64 data URIs, the reader turns that text into a Scene3D, and PoseScene
 * turns the scene into the Model3D whose corners, triangles and part names are compared. The Pose
 * tests skip the reader and fill a Scene3D directly, so a failure there points at posing alone.
 * The large cases build their expected values with the same formulas that made the input. Tests
 * share no state, but the helpers' exact byte offsets matter to the JSON that names them.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "model3d/gltf.h"
#include "model3d/pose.h"
#include "model3d/read_model.h"
#include "model3d/tests/model_test_support.h"

namespace qrl {
namespace {

using testing::Bytes;

// Packs each three bytes into 24 bits and writes them as four 6-bit digits. A short last group is
// filled with zero bits and padded with '=': the single byte 0x41 gives digits 16 and 16, so
// "QQ==".
std::string Base64(const std::vector<uint8_t>& b) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < b.size(); i += 3) {
    uint32_t v = uint32_t(b[i]) << 16 | (i + 1 < b.size() ? b[i + 1] << 8 : 0) | (i + 2 < b.size() ? b[i + 2] : 0);
    out += k[v >> 18 & 63];
    out += k[v >> 12 & 63];
    out += i + 1 < b.size() ? k[v >> 6 & 63] : '=';
    out += i + 2 < b.size() ? k[v & 63] : '=';
  }
  return out;
}

// A buffer of float32 values followed by uint16 values, as bytes.
struct BufferMaker {
  // Grows only at the end, so an offset returned earlier stays valid as a byteOffset in the JSON.
  std::vector<uint8_t> bytes;
  // Appends the floats and returns the byte offset where they begin. The bytes are copied in the
  // machine's own order, so the result is valid glTF, which is little-endian, only on a
  // little-endian machine.
  size_t Floats(std::initializer_list<float> values) {
    const size_t at = bytes.size();
    for (float f : values) {
      uint8_t b[4];
      std::memcpy(b, &f, 4);
      bytes.insert(bytes.end(), b, b + 4);
    }
    return at;
  }
  // Writes the low byte first, then pads with zeros to a multiple of four so that floats added
  // next stay aligned. Three values take 6 bytes and 2 of padding.
  size_t Shorts(std::initializer_list<int> values) {
    const size_t at = bytes.size();
    for (int v : values) bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8)});
    while (bytes.size() % 4) bytes.push_back(0);
    return at;
  }
};

// One triangle at (0,0,0) (1,0,0) (0,1,0), node "Tri" animated along x.
std::string TriangleGltf(const std::string& extraNodes = "", const std::string& indices = "0, 1, 2") {
  // The extra nodes are spliced in after "Tri", inside the still open nodes array. Text passed
  // there must therefore start with a comma and leave an array open for the closing bracket that
  // follows it.
  BufferMaker b;
  // Nine floats put the times at byte 36, and three more put the moves at byte 48. These offsets
  // go into the buffer views, so the accessors need none of their own.
  const size_t pos = b.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0});
  const size_t times = b.Floats({0, 1, 2});
  // One VEC3 for each key time, so the triangle moves ten units along x per second: the corner at
  // x = 1 is at 1 + 10t between the keys.
  const size_t moves = b.Floats({0, 0, 0, 10, 0, 0, 20, 0, 0});
  const size_t idx = b.Shorts({});
  (void)idx;
  std::string text = R"({"buffers":[{"uri":"data:application/octet-stream;base64,)" + Base64(b.bytes) + R"("}],
  "bufferViews":[{"buffer":0,"byteOffset":)" + std::to_string(pos) + R"(},{"buffer":0,"byteOffset":)" +
                     std::to_string(times) + R"(},{"buffer":0,"byteOffset":)" + std::to_string(moves) + R"(}],
  "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"},
               {"bufferView":1,"componentType":5126,"count":3,"type":"SCALAR"},
               {"bufferView":2,"componentType":5126,"count":3,"type":"VEC3"}],
  "meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],
  "nodes":[{"name":"Tri","mesh":0})" + extraNodes + R"(],
  "animations":[{"channels":[{"sampler":0,"target":{"node":0,"path":"translation"}}],
                 "samplers":[{"input":1,"output":2}]}]})";
  (void)indices;
  return text;
}

TEST(Gltf, ReadsAndPosesAnAnimatedTriangle) {
  Scene3D scene;
  std::string error;
  ASSERT_TRUE(LoadGltf(Bytes(TriangleGltf()), false, {}, scene, error)) << error;
  ASSERT_EQ(scene.animations.size(), 1u);
  // The animation has no name in the file, so it gets one counted from 1.
  EXPECT_EQ(scene.animations[0].name, "Animation 1");
  EXPECT_FLOAT_EQ(scene.animations[0].duration, 2);
  EXPECT_EQ(scene.materials.back().name, "default");
  struct Case {
    int animation;
    float time, x;
  };
  // Animations -1 and 1 are both outside the list, which holds one, and leave the node at rest
  // with x = 1. Time is held to the key range: -5 gives the first key (1 + 0) and 9 the last (1 +
  // 20), while 0.5 and 1.5 blend to 1 + 5 and 1 + 15.
  for (const Case& c : {Case{-1, 1, 1}, Case{1, 1, 1}, Case{0, -5, 1}, Case{0, 0.5f, 6}, Case{0, 1.5f, 16}, Case{0, 9, 21}}) {
    SCOPED_TRACE(::testing::Message() << c.animation << " " << c.time);
    const Model3D m = PoseScene(scene, c.animation, c.time);
    ASSERT_EQ(m.vertices.size(), 3u);
    EXPECT_FLOAT_EQ(m.vertices[1].x, c.x);
    EXPECT_EQ(m.parts, (std::vector<std::string>{"Tri"}));
  }
}

TEST(Gltf, GlbChunksInEitherOrder) {
  std::string json = TriangleGltf();
  while (json.size() % 4) json += ' ';
  // Builds the 8-byte chunk header, length then type, in front of the data. The claimed length is
  // passed separately so that a test can make it disagree with the bytes that follow.
  auto chunk = [](const std::string& type, const std::vector<uint8_t>& data, uint32_t claimed) {
    std::vector<uint8_t> c(8);
    std::memcpy(&c[0], &claimed, 4);
    std::memcpy(&c[4], type.data(), 4);
    c.insert(c.end(), data.begin(), data.end());
    return c;
  };
  std::vector<uint8_t> head = Bytes("glTF");
  // Version and total length stay zero, and the read below still succeeds, so neither field
  // decides whether a file is accepted.
  head.resize(12, 0);
  std::vector<uint8_t> glb = head;
  // The explicit length 4 keeps the zero byte that ends the BIN type; without it the string would
  // stop at three characters and the copy of four type bytes would not have its full input.
  for (const auto& c : {chunk(std::string("BIN\0", 4), {1, 2, 3, 4}, 4), chunk("JSON", Bytes(json), uint32_t(json.size()))})
    glb.insert(glb.end(), c.begin(), c.end());
  Scene3D scene;
  std::string error;
  EXPECT_TRUE(LoadGltf(glb, true, {}, scene, error)) << error;
  std::vector<uint8_t> bad = head;
  // Claims one byte more than the file holds, so the chunk runs past the end and no JSON can be
  // taken from it.
  const auto c = chunk("JSON", Bytes(json), uint32_t(json.size() + 1));
  bad.insert(bad.end(), c.begin(), c.end());
  EXPECT_FALSE(LoadGltf(bad, true, {}, scene, error));
  EXPECT_EQ(error, "The glTF file's JSON couldn't be read.");
  // Four bytes are the right magic but less than the 12-byte header.
  EXPECT_FALSE(LoadGltf(Bytes("glTF"), true, {}, scene, error));
  EXPECT_EQ(error, "That isn't a GLB file.");
}

TEST(Gltf, Base64OfBothAlphabets) {
  // The first three bytes split into the digits 62, 63, 62, 63, the only two values on which the
  // alphabets differ. The last two bytes make an incomplete group, which the second text below
  // ends without padding.
  const std::vector<uint8_t> bytes = {0xfb, 0xff, 0xbf, 0x00, 0x41};
  EXPECT_EQ(DecodeBase64("+/+/AEE="), bytes);
  EXPECT_EQ(DecodeBase64("-_-_ A\nE E"), bytes);
}

// A file with one accessor over `data`; `accessor` and `primitive` are spliced in.
std::string OneAccessor(const std::vector<uint8_t>& data, const std::string& accessors, const std::string& primitive,
                        const std::string& more = "") {
  // One buffer view covers the whole buffer, so accessors reach later data through their own
  // byteOffset. The URI carries no base64 marker, yet the reader decodes it as base64. Text in the
  // last argument adds top-level keys and must start with a comma.
  return R"({"buffers":[{"uri":"data:,)" + Base64(data) + R"("}],"bufferViews":[{"buffer":0}],"accessors":[)" +
         accessors + R"(],"meshes":[{"primitives":[)" + primitive + "]}]" + more + "}";
}

std::vector<uint8_t> FloatBytes(std::vector<float> v) {
  std::vector<uint8_t> b(v.size() * 4);
  std::memcpy(b.data(), v.data(), b.size());
  return b;
}

// Starts with a comma to fit the last argument of OneAccessor. Each node costs at least two JSON
// values, an object and a number, so 800,000 nodes exceed the 1,048,576 allowed, while posing them
// at 7 corners and 2 triangles each would come to 7,200,000, under the other limit.
std::string ManyNodes(int count) {
  std::string nodes = R"(,"nodes":[)";
  for (int i = 0; i < count; ++i) nodes += i ? R"(,{"mesh":0})" : R"({"mesh":0})";
  return nodes + "]";
}

TEST(Gltf, HostileAndOddFilesGiveASentenceOrDropTheItem) {
  // 21 floats are 84 bytes, exactly seven VEC3 positions; an accessor with a count of 5 reads only
  // the first 60 bytes.
  const std::vector<uint8_t> five = FloatBytes({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 2, 2, 2, 0, 0, 0, 0, 0, 0});
  std::vector<uint8_t> withIndices = five;
  // Byte indices starting at offset 84. The 7 is past the five positions, so the file's one triple
  // is dropped and nothing is left to draw; the final 0 is padding.
  withIndices.insert(withIndices.end(), {0, 1, 7, 0});
  const std::string pos = R"({"bufferView":0,"count":5,"type":"VEC3"})";
  const std::string seven = R"({"bufferView":0,"count":7,"type":"VEC3"})";
  struct Case {
    std::string name, text;
    const char* error;  // empty when the read succeeds
    size_t triangles;
  };
  // Seven positions without indices make two triangles and the seventh corner is left over. In the
  // case with cyclic children, three nodes each draw that mesh once however often they are named,
  // hence 6.
  const Case cases[] = {
      {"no indices, 7 positions", OneAccessor(five, seven, R"({"attributes":{"POSITION":0}})"), "", 2},
      {"2^31 positions claimed", OneAccessor(five, R"({"bufferView":0,"count":2147483648,"type":"VEC3"})",
                                             R"({"attributes":{"POSITION":0}})"), "That glTF file has no triangles.", 0},
      {"accessor out of range", OneAccessor(five, pos, R"({"attributes":{"POSITION":7}})"),
       "That glTF file has no triangles.", 0},
      {"MAT3", OneAccessor(five, R"({"bufferView":0,"count":1,"type":"MAT3"})", R"({"attributes":{"POSITION":0}})"),
       "That glTF file has no triangles.", 0},
      {"strip", OneAccessor(five, seven, R"({"mode":5,"attributes":{"POSITION":0}})"),
       "That glTF file has no triangles.", 0},
      {"index past the positions",
       OneAccessor(withIndices, pos + R"(,{"bufferView":0,"componentType":5121,"count":3,"type":"SCALAR","byteOffset":84})",
                   R"({"attributes":{"POSITION":0},"indices":1})"),
       "That glTF file has no triangles.", 0},
      {"missing side file", R"({"buffers":[{"uri":"gone.bin"}]})", "The glTF file's data (gone.bin) isn't next to it.", 0},
      {"not an object", "[1,2]", "The glTF file's JSON couldn't be read.", 0},
      {"node its own child and shared children",
       OneAccessor(five, seven, R"({"attributes":{"POSITION":0}})",
                   R"(,"nodes":[{"mesh":0,"children":[0,1,2]},{"mesh":0,"children":[2,0]},{"mesh":0,"children":[1]}])"),
       "", 6},
      {"no nodes: one per mesh", OneAccessor(five, seven, R"({"attributes":{"POSITION":0}})"), "", 2},
      {"nested 190 deep in extras",
       OneAccessor(five, seven, R"({"attributes":{"POSITION":0}})",
                   R"(,"extras":)" + std::string(190, '[') + std::string(190, ']')),
       "", 2},
      {"numbers with a plus, an exponent and in hexadecimal",
       OneAccessor(five, R"({"bufferView":0x0,"componentType":5.126e3,"count":+7,"type":"VEC3"})",
                   R"({"attributes":{"POSITION":0}})"),
       "", 2},
      {"800,000 nodes", OneAccessor(five, seven, R"({"attributes":{"POSITION":0}})", ManyNodes(800000)), kGltfTooLarge,
       0},
      {"too large to pose", testing::TooLargeToPoseGltf(), kGltfTooLarge, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model3D m;
    std::string error;
    const bool ok = ReadGltfModel(Bytes(c.text), false, {}, m, error);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(ok, std::string(c.error).empty());
    // The count means something only after a successful read, so the zeros in the failing cases
    // are never compared.
    if (ok) EXPECT_EQ(m.triangles.size(), c.triangles);
  }
}

TEST(Gltf, AccessorDetailsMaterialsAndScenes) {
  // Bytes 255 as unsigned-byte uvs, normalised and not.
  std::vector<uint8_t> data = FloatBytes({0, 0, 0, 1, 0, 0, 0, 1, 0});
  // Three pairs of byte uvs at offset 36, straight after the nine position floats; the resize then
  // pads 42 bytes to 44.
  for (int i = 0; i < 6; ++i) data.push_back(255);
  data.resize(44, 0);
  // The second and third accessors read the same bytes. Normalised, 255 becomes 255 / 255 = 1;
  // otherwise it stays 255.
  const std::string accessors = R"({"bufferView":0,"count":3,"type":"VEC3"},
      {"bufferView":0,"byteOffset":36,"componentType":5121,"normalized":true,"count":3,"type":"VEC2"},
      {"bufferView":0,"byteOffset":36,"componentType":5121,"count":3,"type":"VEC2"})";
  const std::string materials = R"(,"materials":[{"name":"red","pbrMetallicRoughness":{"baseColorFactor":[1,0,0,1]}},{}])";
  // The file has two materials and the reader adds its default as number 2. An index of -2 is
  // expected to land on 0, while 99 and a missing index both land on the default.
  const std::string prims = R"({"attributes":{"POSITION":0,"TEXCOORD_0":1},"material":-2},
                               {"attributes":{"POSITION":0,"TEXCOORD_0":2},"material":99},
                               {"attributes":{"POSITION":0}})";
  Scene3D scene;
  std::string error;
  ASSERT_TRUE(LoadGltf(Bytes(OneAccessor(data, accessors, prims, materials +
                                         R"(,"nodes":[{"mesh":0},{"mesh":0}],"scenes":[{"nodes":[0]},{"nodes":[1,5]}],"scene":5)")),
                       false, {}, scene, error))
      << error;
  ASSERT_EQ(scene.materials.size(), 3u);
  EXPECT_EQ(scene.materials[0].colour, (Rgb{255, 0, 0}));
  EXPECT_EQ(scene.materials[1].name, "material");
  const auto& p = scene.meshes[0];
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].material, 0);
  EXPECT_EQ(p[1].material, 2);
  EXPECT_EQ(p[2].material, 2);
  EXPECT_FLOAT_EQ(p[0].uvs[0][0], 1.0f);
  EXPECT_FLOAT_EQ(p[1].uvs[0][0], 255.0f);
  // The file asks for scene 5 of two and gets the last one, whose list is 1 and 5. Node 5 doesn't
  // exist and is dropped, which leaves node 1.
  EXPECT_EQ(scene.roots, (std::vector<int32_t>{1}));
  const Model3D m = PoseScene(scene, -1, 0);
  // The drawn node has index 1 and no name, so the number in "Part 1" counts parts drawn and not
  // the node's place in the file.
  EXPECT_EQ(m.parts, (std::vector<std::string>{"Part 1"}));
  // Each primitive gives one triangle, so triangle 0 comes from the first primitive, with uvs, and
  // triangle 2 from the third, which has none.
  EXPECT_TRUE(m.triangles[0].hasUv);
  EXPECT_FALSE(m.triangles[2].hasUv);
}

TEST(Pose, SamplingRules) {
  Scene3D::Channel c;
  c.times = {0, 1, 1, 2};
  c.values = {0, 0, 0, 1, 0, 0, 5, 0, 0, 9, 0, 0};
  double out[4] = {0, 0, 0, 0};
  SampleChannel(c, 1, 3, out);
  EXPECT_EQ(out[0], 5);  // two keys at one time: the later
  // In this mode the value of the last key reached is held. Linear blending at 1.5 would give 7,
  // halfway from 5 to 9.
  c.interpolation = 1;
  SampleChannel(c, 1.5f, 3, out);
  EXPECT_EQ(out[0], 5);
  Scene3D::Channel r;
  r.times = {0, 1};
  // A quaternion and its negative are the same rotation. Blending them as they stand would give
  // zero at the midpoint, so one sign has to be flipped first, which keeps w at 1.
  r.values = {0, 0, 0, 1, 0, 0, 0, -1};
  SampleChannel(r, 0.5f, 4, out);
  EXPECT_EQ(out[3], 1);
  Scene3D::Channel few;
  few.times = {0, 1};
  // Two keys of three components need six values. With only three the channel is ignored and the
  // output keeps what the caller put there.
  few.values = {1, 2, 3};
  out[0] = 42;
  SampleChannel(few, 0.5f, 3, out);
  EXPECT_EQ(out[0], 42);
}

TEST(Pose, SkinsCyclesAndMatrices) {
  Scene3D scene;
  scene.materials = {Material3D{"default"}};
  Scene3D::Primitive p;
  p.positions = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  p.indices = {0, 1, 2};
  // These numbers index the skin's joint list, not the scene's nodes: joint 0 is node 1 and joint
  // 1 is node 2.
  p.joints = {{0, 1, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}};
  p.weights = {{0.5f, 0.5f, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}};
  scene.meshes = {{p}};
  scene.nodes.resize(4);
  scene.nodes[0].mesh = 0;
  scene.nodes[0].skin = 0;
  scene.nodes[0].translation = {100, 0, 0};
  scene.nodes[1].translation = {0, 10, 0};
  scene.nodes[2].hasMatrix = true;
  scene.nodes[2].matrix = IdentityMat4();
  // Matrices are stored by columns, so element 14 is the z translation.
  scene.nodes[2].matrix[14] = 7;
  // Nodes 2 and 3 are each other's parents.
  scene.nodes[2].parent = 3;
  scene.nodes[3].parent = 2;
  scene.skins = {{{1, 2}, {IdentityMat4(), IdentityMat4()}}};
  const Model3D m = PoseScene(scene, -1, 0);
  ASSERT_EQ(m.vertices.size(), 3u);
  EXPECT_EQ(m.vertices[1], (Vec3{100, 1, 0}));  // no weight: the node's own transform
  EXPECT_EQ(m.vertices[2], (Vec3{0, 0, 8}));  // node 2 under its cycle partner: one product
  // Half of node 1's result (1, 10, 0) plus half of node 2's (1, 0, 7) gives y = 5 and x = 1. The
  // mesh node's own shift of 100 doesn't reach corners that have weights.
  EXPECT_FLOAT_EQ(m.vertices[0].y, 5);
  EXPECT_FLOAT_EQ(m.vertices[0].x, 1);
}

TEST(Pose, DeepHierarchyAndManyCopiesStayBounded) {
  Scene3D scene;
  scene.materials = {Material3D{"default"}};
  Scene3D::Primitive p;
  p.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  p.indices = {0, 1, 2};
  scene.meshes = {{p}};
  const int kDepth = 200000;  // far deeper than any call stack would allow
  scene.nodes.resize(kDepth);
  for (int i = 0; i < kDepth; ++i) {
    // The first node gets parent -1, which means none.
    scene.nodes[size_t(i)].parent = i - 1;
    scene.nodes[size_t(i)].translation = {1, 0, 0};
    if (i + 1 < kDepth) scene.nodes[size_t(i)].children = {i + 1};
  }
  scene.nodes.back().mesh = 0;
  scene.roots = {0};
  Model3D m = PoseScene(scene, -1, 0);
  ASSERT_EQ(m.vertices.size(), 3u);
  // Each of the 200,000 nodes adds 1 to x, and a float holds every whole number of this size
  // exactly.
  EXPECT_FLOAT_EQ(m.vertices[0].x, float(kDepth));
  // A mesh of three corners and a million triangles drawn by many nodes is
  // refused before posing, and posed only up to the limit.
  scene.meshes[0][0].indices.resize(3 << 20, 0);
  // Each node now stands for 3 corners and 1,048,576 triangles, so the total is about 2 x 10^11,
  // more than 32 bits can count.
  for (auto& n : scene.nodes) n.mesh = 0;
  EXPECT_GT(PosedSize(scene), kMaxPosedSize);
  // PoseScene doesn't fail on such a scene; it stops adding within the limit, so a caller that
  // wants a refusal must check PosedSize first.
  m = PoseScene(scene, -1, 0);
  EXPECT_LE(m.vertices.size() + m.triangles.size(), kMaxPosedSize);
}

// Big meshes are posed in ranges on the worker pool: the result is the one a
// vertex at a time gives, in order, and a triple out of range is still dropped.
TEST(Pose, BigMeshesPoseAsSmallOnesDo) {
  Scene3D scene;
  scene.materials = {Material3D{"a"}, Material3D{"default"}};
  const size_t kVertices = 200000, kTriangles = 150000;
  for (int mesh = 0; mesh < 2; ++mesh) {
    Scene3D::Primitive p;
    for (size_t v = 0; v < kVertices; ++v) {
      // The coordinates are multiples of 0.25, which floats hold exactly, as they do the results
      // after the scale and shift. That is why the corners can be compared with == below. Only the
      // first mesh gets uvs, so both kinds of triangle are covered.
      p.positions.push_back({float(v % 1000) * 0.25f, float(v / 1000) - 3.5f, float(v % 7) * -1.5f});
      if (mesh == 0) p.uvs.push_back({float(v % 13) / 13, float(v % 17) / 17});
    }
    for (size_t t = 0; t < kTriangles; ++t)
      for (size_t k = 0; k < 3; ++k) p.indices.push_back(int32_t((t * 7 + k * 31) % kVertices));
    p.material = mesh;
    scene.meshes.push_back({p});
  }
  // Index 200,000 is the first one past the end. It sits in the middle of the second mesh, so the
  // triangles after it must close up over the gap.
  scene.meshes[1][0].indices[3 * 100000 + 2] = int32_t(kVertices);  // past the corners
  scene.nodes.resize(2);
  scene.nodes[0].mesh = 0;
  scene.nodes[0].translation = {1, 2, 3};
  scene.nodes[0].scale = {2, 2, 2};
  scene.nodes[1].mesh = 1;
  scene.nodes[1].name = "Second";
  const Model3D m = PoseScene(scene, -1, 0);
  ASSERT_EQ(m.vertices.size(), 2 * kVertices);
  // Only the bad triple disappears; every corner is kept, whether or not a triangle uses it.
  ASSERT_EQ(m.triangles.size(), 2 * kTriangles - 1);
  EXPECT_EQ(m.parts, (std::vector<std::string>{"Part 1", "Second"}));
  for (int mesh = 0; mesh < 2; ++mesh) {
    SCOPED_TRACE(mesh);
    const Scene3D::Primitive& p = scene.meshes[size_t(mesh)][0];
    for (size_t v = 0; v < kVertices; ++v) {
      const Vec3 q = p.positions[v];
      const Vec3 want = mesh == 0 ? Vec3{float(2.0 * q.x + 1), float(2.0 * q.y + 2), float(2.0 * q.z + 3)} : q;
      const Vec3 got = m.vertices[size_t(mesh) * kVertices + v];
      if (!(got == want)) {
        ADD_FAILURE() << "vertex " << v;
        break;
      }
    }
    // Nothing is dropped from the first mesh, so the second one's triangles start at exactly
    // 150,000.
    size_t at = size_t(mesh) * kTriangles;
    for (size_t t = 0; t < kTriangles; ++t) {
      const int32_t* c = &p.indices[t * 3];
      // Skips the dropped triple without advancing the output position, so from here on the output
      // runs one behind the input.
      if (c[2] >= int32_t(kVertices)) continue;
      Triangle3D want;
      // Indices are local to a primitive in the scene but count over the whole model once posed:
      // corner 5 of the second mesh becomes 200,005.
      const int32_t first = mesh * int32_t(kVertices);
      want.corners = {first + c[0], first + c[1], first + c[2]};
      want.material = mesh;
      want.part = mesh;
      if (mesh == 0) {
        want.hasUv = true;
        for (size_t k = 0; k < 3; ++k) want.uv[k] = p.uvs[size_t(c[k])];
      }
      if (!(m.triangles[at++] == want)) {
        ADD_FAILURE() << "triangle " << t;
        break;
      }
    }
  }
}

// A scene given up poses into the same model as one kept: the corners of a
// primitive that holds them all are taken over, and only then.
TEST(Pose, ASceneGivenUpPosesAsAKeptOneDoes) {
  const auto big = [](size_t vertices, float shift) {
    Scene3D::Primitive p;
    for (size_t v = 0; v < vertices; ++v)
      p.positions.push_back({float(v % 1000) * 0.25f + shift, v % 5 ? float(v / 1000) : -0.0f, float(v % 7) * -1.5f});
    // Neighbouring triangles share a corner, and the bound is written as a sum so that it can't
    // wrap for fewer than two corners. Ten corners give triples starting at 0, 2, 4 and 6.
    for (size_t t = 0; t + 2 < vertices; t += 2)
      p.indices.insert(p.indices.end(), {int32_t(t), int32_t(t + 1), int32_t(t + 2)});
    return p;
  };
  const auto base = [&](size_t vertices) {
    Scene3D scene;
    scene.materials = {Material3D{"a"}, Material3D{"default"}};
    scene.textures.resize(1);
    scene.textures[0].width = scene.textures[0].height = 1;
    scene.textures[0].rgba = {1, 2, 3, 255};
    scene.meshes = {{big(vertices, 0)}};
    scene.nodes.resize(1);
    scene.nodes[0].mesh = 0;
    scene.nodes[0].translation = {1, -2, 3};
    // A unit quaternion, since 0.36 + 0.64 = 1, turning about y. The corners therefore really
    // change, and a primitive taken over without being transformed would show.
    scene.nodes[0].rotation = {0, 0.6, 0, 0.8};
    return scene;
  };
  struct Case {
    const char* name;
    Scene3D scene;
  };
  std::vector<Case> cases;
  cases.push_back({"one big primitive", base(150000)});
  cases.push_back({"one small primitive", base(10)});
  // The second node still needs the mesh after the first has drawn it, so taking the corners at
  // the first draw would leave the second with none.
  Scene3D twice = base(150000);
  twice.nodes.push_back(twice.nodes[0]);
  twice.nodes[1].translation = {5, 5, 5};
  cases.push_back({"its mesh drawn by two nodes", twice});
  Scene3D two = base(150000);
  two.meshes[0].push_back(big(70000, 3));
  cases.push_back({"two primitives", two});
  // The first primitive adds nothing, so the second still holds all the corners although it isn't
  // first in its mesh.
  Scene3D emptyFirst = base(150000);
  emptyFirst.meshes[0].insert(emptyFirst.meshes[0].begin(), Scene3D::Primitive{});
  cases.push_back({"after a primitive without corners", emptyFirst});
  Scene3D skinned = base(150000);
  Scene3D::Primitive& s = skinned.meshes[0][0];
  // Every corner gives its full weight to joint 0, which is the mesh's own node with an identity
  // bind matrix.
  s.joints.assign(s.positions.size(), {0, 0, 0, 0});
  s.weights.assign(s.positions.size(), {1, 0, 0, 0});
  skinned.nodes[0].skin = 0;
  skinned.skins = {{{0}, {IdentityMat4()}}};
  cases.push_back({"skinned", skinned});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Has to come before the call below, which gives the scene away and may leave it without its
    // corners.
    const Model3D kept = PoseScene(c.scene, -1, 0);
    ASSERT_FALSE(kept.triangles.empty());
    EXPECT_EQ(PoseScene(std::move(c.scene), -1, 0), kept);
  }
}

// A big GLB (decoded in ranges): interleaved corners and texture places, and
// a triple past the corners dropped with the rest closed up.
TEST(Gltf, BigInterleavedGlbReadsAsWritten) {
  const uint32_t kVertices = 140000, kTriangles = 150000;
  std::vector<uint8_t> bin;
  // Appends four raw bytes in the machine's order, which serves floats and 32-bit integers alike.
  const auto put = [](std::vector<uint8_t>& to, const void* v) {
    to.insert(to.end(), static_cast<const uint8_t*>(v), static_cast<const uint8_t*>(v) + 4);
  };
  // This and the uv function both write the file and give the expected result, so the two can't
  // drift apart.
  const auto position = [](uint32_t v) { return Vec3{float(v % 1000) * 0.5f, float(v / 1000), -float(v % 9)}; };
  const auto uv = [](uint32_t v) { return std::array<float, 2>{float(v % 11) / 11, float(v % 5) / 5}; };
  for (uint32_t v = 0; v < kVertices; ++v) {
    const Vec3 p = position(v);
    const std::array<float, 2> t = uv(v);
    // Five floats per corner make the stride of 20 bytes, with the uvs 12 bytes in, as the JSON
    // below states.
    for (const float* f : {&p.x, &p.y, &p.z, &t[0], &t[1]}) put(bin, f);
  }
  const size_t indexAt = bin.size();
  std::vector<uint32_t> corners;
  for (uint32_t t = 0; t < kTriangles; ++t)
    for (uint32_t k = 0; k < 3; ++k) corners.push_back((t * 5 + k * 977) % kVertices);
  // Index 140,000 is one past the last corner, here as the middle corner of triangle 90,000.
  corners[3 * 90000 + 1] = kVertices;  // past the corners
  for (const uint32_t& c : corners) put(bin, &c);
  std::string json = R"({"buffers":[{"byteLength":)" + std::to_string(bin.size()) +
                     R"(}],"bufferViews":[{"buffer":0,"byteStride":20,"byteLength":)" + std::to_string(indexAt) +
                     R"(},{"buffer":0,"byteOffset":)" + std::to_string(indexAt) +
                     R"(}],"accessors":[{"bufferView":0,"componentType":5126,"count":)" + std::to_string(kVertices) +
                     R"(,"type":"VEC3"},{"bufferView":0,"byteOffset":12,"componentType":5126,"count":)" +
                     std::to_string(kVertices) + R"(,"type":"VEC2"},{"bufferView":1,"componentType":5125,"count":)" +
                     std::to_string(corners.size()) +
                     R"(,"type":"SCALAR"}],"meshes":[{"primitives":[{"attributes":{"POSITION":0,"TEXCOORD_0":1},)" +
                     R"("indices":2}]}],"nodes":[{"mesh":0}]})";
  while (json.size() % 4) json += ' ';
  std::vector<uint8_t> glb = Bytes("glTF");
  // Version, total length and JSON length: 12 bytes of file header, then 8 for each of the two
  // chunk headers. The binary data is made of 4-byte values, so unlike the JSON it needs no
  // padding.
  const uint32_t head[] = {2, uint32_t(12 + 8 + json.size() + 8 + bin.size()), uint32_t(json.size())};
  for (const uint32_t& h : head) put(glb, &h);
  glb.insert(glb.end(), {'J', 'S', 'O', 'N'});
  glb.insert(glb.end(), json.begin(), json.end());
  const uint32_t binLength = uint32_t(bin.size());
  put(glb, &binLength);
  glb.insert(glb.end(), {'B', 'I', 'N', '\0'});
  glb.insert(glb.end(), bin.begin(), bin.end());
  Model3D m;
  std::string error;
  ASSERT_TRUE(ReadModelFile(glb, ".glb", {}, m, error)) << error;
  ASSERT_EQ(m.vertices.size(), kVertices);
  ASSERT_EQ(m.triangles.size(), kTriangles - 1);
  for (uint32_t v = 0; v < kVertices; ++v)
    if (!(m.vertices[v] == position(v))) {
      ADD_FAILURE() << "vertex " << v;
      break;
    }
  size_t at = 0;
  for (uint32_t t = 0; t < kTriangles; ++t) {
    const uint32_t* c = &corners[t * 3];
    // The reader dropped this triple, so the output position must stay where it is.
    if (t == 90000) continue;
    Triangle3D want;
    want.corners = {int32_t(c[0]), int32_t(c[1]), int32_t(c[2])};
    want.material = 0;
    want.hasUv = true;
    for (size_t k = 0; k < 3; ++k) want.uv[k] = uv(c[k]);
    if (!(m.triangles[at++] == want)) {
      ADD_FAILURE() << "triangle " << t;
      break;
    }
  }
}

TEST(ModelFile, ChoosesTheReaderByExtension) {
  Model3D m;
  std::string error;
  // Extensions are matched by exact case, so a caller has to pass them in lower case.
  EXPECT_FALSE(ReadModelFile(Bytes("solid"), ".STL", {}, m, error));
  EXPECT_EQ(error, "Quorel reads 3D models as STL, OBJ, glTF, GLB or MagicaVoxel .vox.");
  const std::string stl = "solid\nouter loop vertex 0 0 0 vertex 1 0 0 vertex 0 1 0 endloop";
  ASSERT_TRUE(ReadModelFile(Bytes(stl), ".stl", {}, m, error));
  EXPECT_EQ(m.parts, (std::vector<std::string>{"Model"}));
  // Closes the nodes array early to add a scene, then opens "x" to take the bracket the template
  // writes next. The scene lists only a node without a mesh, so the file has a triangle but its
  // scene draws none, which earns a different sentence.
  const std::string outside = TriangleGltf(R"(,{"name":"other"}],"scenes":[{"nodes":[1]}],"x":[)");
  EXPECT_FALSE(ReadModelFile(Bytes(outside), ".gltf", {}, m, error));
  EXPECT_EQ(error, "That glTF file has no triangles in its scene.");
}

}  // namespace
}  // namespace qrl

namespace qrl {
namespace {

TEST(Gltf, ASideFileNamedManyTimesIsFetchedOnce) {
  std::string buffers;
  for (int i = 0; i < 1000; ++i) buffers += std::string(i ? "," : "") + R"({"uri":"big.bin"})";
  // The only view uses the last of the 1,000 buffers, so the bytes fetched for the first must
  // serve that one too.
  const std::string text = R"({"buffers":[)" + buffers +
                           R"(],"bufferViews":[{"buffer":999}],"accessors":[{"bufferView":0,"count":3,"type":"VEC3"}],
      "meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}]})";
  int fetches = 0;
  const ModelFileReader files = [&](const std::string& name, std::vector<uint8_t>& out) {
    ++fetches;
    // 36 zero bytes are three VEC3 positions, enough for one triangle even though its corners
    // coincide.
    out.assign(36, 0);
    return name == "big.bin";
  };
  Scene3D scene;
  std::string error;
  ASSERT_TRUE(LoadGltf(std::vector<uint8_t>(text.begin(), text.end()), false, files, scene, error)) << error;
  EXPECT_EQ(fetches, 1);
}

// A glTF whose two buffers name one side file, tri.bin: a triangle's corners.
std::string TwiceNamedSideFile(const std::string& name) {
  // The view uses the second buffer, so the triangle can be read only if the repeated name also
  // leads to the bytes.
  return R"({"buffers":[{"uri":")" + name + R"("},{"uri":")" + name + R"("}],
      "bufferViews":[{"buffer":1}],"accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"}],
      "meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],"nodes":[{"mesh":0}]})";
}

TEST(Gltf, LentSideFilesAreReadWhereTheyLieOnceEach) {
  BufferMaker b;
  b.Floats({0, 0, 0, 2, 0, 0, 0, 3, 0});
  int lends = 0;
  const ModelFileLender lend = [&](const std::string& name) -> const std::vector<uint8_t>* {
    ++lends;
    // The pointer refers to a local that outlives both reads, as the lender's contract requires;
    // null means there is no such file.
    return name == "tri.bin" ? &b.bytes : nullptr;
  };
  Scene3D scene;
  std::string error;
  ASSERT_TRUE(LoadGltfLent(Bytes(TwiceNamedSideFile("tri.bin")), false, lend, scene, error)) << error;
  // Checked before the failing read below, which calls the lender again and raises the count.
  EXPECT_EQ(lends, 1);
  const Model3D model = PoseScene(scene, -1, 0);
  ASSERT_EQ(model.vertices.size(), 3u);
  EXPECT_FLOAT_EQ(model.vertices[1].x, 2);
  EXPECT_FLOAT_EQ(model.vertices[2].y, 3);
  // A side file the lender hasn't: the sentence the reader's road gives.
  EXPECT_FALSE(LoadGltfLent(Bytes(TwiceNamedSideFile("none.bin")), false, lend, scene, error));
  EXPECT_EQ(error, "The glTF file's data (none.bin) isn't next to it.");
  const ModelFileReader none = [](const std::string&, std::vector<uint8_t>&) { return false; };
  std::string readError;
  EXPECT_FALSE(LoadGltf(Bytes(TwiceNamedSideFile("none.bin")), false, none, scene, readError));
  // Both ways of supplying side files must report a missing one in the same words.
  EXPECT_EQ(readError, error);
}

}  // namespace
}  // namespace qrl
