// The JSON texts of map objects, property lists and property types judged by
// Python's json module: they must parse (the property lists inside objects
// too), and what Python writes back of them - its own number forms, every
// letter beyond ASCII escaped - must read back into the same records, whose
// text is then the program's first text again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "mapobjects/map_object_json.h"
#include "mapobjects/property_json.h"

namespace qrl {
namespace {

std::vector<MapObject> EveryKindOfObject() {
  std::vector<MapObject> list;
  std::mt19937 rng(203);
  std::uniform_real_distribution<double> any(-1e6, 1e6);
  for (uint8_t kind = 0; kind <= MapObject::kText; ++kind) {
    MapObject o;
    o.id = kind + 1;
    o.kind = kind;
    o.name = "n\xC3\xA4me \"" + std::to_string(kind) + "\"\t\\/";
    o.className = kind % 2 ? "Door" : "";
    o.x = any(rng);
    o.y = 0.1 * kind;
    o.w = 1e300;
    o.h = 5e-324;
    o.rotation = kind * 7.25 - 20;
    o.visible = kind % 3 != 0;
    for (int i = 0; i < 4; ++i) o.points.push_back({any(rng), -any(rng) / 3});
    o.tile = kind == MapObject::kTile ? int32_t(0xE0000011u) : -1;
    o.flipX = kind % 2 == 0;
    if (kind == MapObject::kText) {  // only text objects keep text settings
      o.text = "line one\nline two \xE2\x9C\x93 \x01";
      o.textSize = 9;
      o.colourR = 255;
      o.colourG = 1;
      o.alignH = 2;
      o.alignV = 1;
      o.bold = true;
    }
    Property door{"door", PropertyKind::Class, "Door", "", {}};
    door.members = {{"open", PropertyKind::Bool, "", "true", {}}, {"label", PropertyKind::String, "", " \"x\" ", {}}};
    o.properties = {{"hp", PropertyKind::Int, "", "-9223372036854775808", {}},
                    {"speed", PropertyKind::Float, "", "0.10000000000000001", {}},
                    {"tint", PropertyKind::Color, "", "#80FF0000", {}},
                    door};
    if (kind % 2) {
      o.templateId = int32_t(4000000000u);
      o.overrides = 0xFFFFFFFFu;
      o.ownProps = {"hp", "\xC3\xA4"};
    }
    list.push_back(o);
  }
  MapObject big;
  big.id = 99;
  big.kind = MapObject::kPolygon;
  for (int i = 0; i < 100000; ++i) big.points.push_back({i * 0.5, -i * 1.25});
  list.push_back(big);
  list.push_back(MapObject());
  return list;
}

// Python reads each text and writes it back; the texts it wrote, or nothing
// when it refused any.
std::vector<std::string> ThroughPython(const std::vector<std::string>& texts) {
  // A folder of this process's own: the tests of this file run side by side.
  static int calls = 0;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("quorel_json_" + std::to_string(::getpid()) + "_" + std::to_string(++calls));
  std::filesystem::create_directories(dir);
  std::string args;
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::filesystem::path in = dir / ("quorel_json_in_" + std::to_string(i) + ".json");
    std::ofstream(in, std::ios::binary) << texts[i];
    args += " '" + in.string() + "' '" + (dir / ("quorel_json_out_" + std::to_string(i) + ".json")).string() + "'";
  }
  const std::string script = std::string(QRL_SOURCE_DIR) + "/mapobjects/tests/json_round_trip.py";
  if (std::system(("/usr/bin/python3 '" + script + "'" + args).c_str()) != 0) return {};
  std::vector<std::string> out;
  for (size_t i = 0; i < texts.size(); ++i) {
    std::ifstream file(dir / ("quorel_json_out_" + std::to_string(i) + ".json"), std::ios::binary);
    out.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    std::filesystem::remove(dir / ("quorel_json_in_" + std::to_string(i) + ".json"));
    std::filesystem::remove(dir / ("quorel_json_out_" + std::to_string(i) + ".json"));
  }
  std::filesystem::remove_all(dir);
  return out;
}

TEST(MapObjectJsonPython, PythonReadsEveryTextAndWhatItWritesReadsBackTheSame) {
  const std::vector<MapObject> objects = EveryKindOfObject();
  const std::vector<Property> properties = objects[0].properties;
  PropertyTypes types;
  types.enums = {{"Dir", {"n", "e", "s", "w"}, false}, {"Flags \xC3\xA4", {"a", "b"}, true}};
  types.classes = {{"Door", properties}};
  const std::vector<std::string> texts = {MapObjectsToJson(objects), PropertiesToJson(properties),
                                          PropertyTypesToJson(types), MapObjectsToJson({})};
  const std::vector<std::string> back = ThroughPython(texts);
  ASSERT_EQ(back.size(), texts.size()) << "Python couldn't read a text: see the lines above";
  EXPECT_NE(back[0], texts[0]);  // Python's own forms, so the reading is tested

  std::vector<MapObject> objectsBack;
  ASSERT_TRUE(MapObjectsFromJson(back[0], objectsBack));
  EXPECT_EQ(objectsBack, objects);
  EXPECT_EQ(MapObjectsToJson(objectsBack), texts[0]);
  std::vector<Property> propertiesBack;
  ASSERT_TRUE(PropertiesFromJson(back[1], propertiesBack));
  EXPECT_EQ(propertiesBack, properties);
  PropertyTypes typesBack;
  ASSERT_TRUE(PropertyTypesFromJson(back[2], typesBack));
  EXPECT_EQ(typesBack, types);
  std::vector<MapObject> none = {MapObject()};
  ASSERT_TRUE(MapObjectsFromJson(back[3], none));
  EXPECT_TRUE(none.empty());
}

// A rotation that is no number is written as null, which Python reads; it
// comes back as 0, and nothing else of the object is lost.
TEST(MapObjectJsonPython, ANanRotationIsValidJsonAndOnlyItIsLost) {
  MapObject o = EveryKindOfObject()[MapObject::kText];
  o.rotation = std::nan("");
  const std::vector<std::string> back = ThroughPython({MapObjectsToJson({o})});
  ASSERT_EQ(back.size(), 1u);
  std::vector<MapObject> read;
  ASSERT_TRUE(MapObjectsFromJson(back[0], read));
  ASSERT_EQ(read.size(), 1u);
  o.rotation = 0;
  EXPECT_EQ(read[0], o);
}

}  // namespace
}  // namespace qrl
