// The property, property-type, map-object and terrain-set readers on any text
// (the first byte picks the reader). A refused text gets a sentence and leaves
// nothing read; what was read writes to a text that reads back equal, and that
// text is the one written again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "mapobjects/map_object_json.h"
#include "mapobjects/property_json.h"
#include "tileset/wang_set_json.h"

namespace {

using namespace qrl;

// Reads with `read` into a value of type T, then checks the refusal or the
// round trip through `write`.
template <typename T, typename Read, typename Write, typename Empty>
void Check(const char* what, std::string_view text, Read read, Write write, Empty empty) {
  T value;
  std::string error;
  if (!read(text, value, &error)) {
    if (error.empty()) fuzz::Fail(std::string("a refused ") + what + " text gets a sentence");
    if (!empty(value)) fuzz::Fail(std::string("a refused ") + what + " text leaves nothing read");
    return;
  }
  const std::string written = write(value);
  T back;
  if (!read(written, back, &error)) fuzz::Fail(std::string("written ") + what + " read back", written + "\n" + error);
  if (!(back == value)) fuzz::Fail(std::string("written ") + what + " read back equal", written);
  if (write(back) != written) fuzz::Fail(std::string("written ") + what + " write the same text again", written);
}

}  // namespace

QRL_FUZZ_TARGET(property_json_fuzz) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      Check<std::vector<Property>>(
          "properties", text,
          [](std::string_view t, std::vector<Property>& v, std::string* e) { return PropertiesFromJson(t, v, e); },
          PropertiesToJson, [](const std::vector<Property>& v) { return v.empty(); });
      break;
    case 1:
      Check<PropertyTypes>(
          "property types", text,
          [](std::string_view t, PropertyTypes& v, std::string* e) { return PropertyTypesFromJson(t, v, e); },
          PropertyTypesToJson, [](const PropertyTypes& v) { return v == PropertyTypes{}; });
      break;
    case 2:
      Check<std::vector<MapObject>>(
          "map objects", text,
          [](std::string_view t, std::vector<MapObject>& v, std::string* e) { return MapObjectsFromJson(t, v, e); },
          MapObjectsToJson, [](const std::vector<MapObject>& v) { return v.empty(); });
      break;
    default:
      Check<std::vector<WangSet>>(
          "terrain sets", text,
          [](std::string_view t, std::vector<WangSet>& v, std::string* e) { return ReadWangSetsJson(t, v, e); },
          WriteWangSetsJson, [](const std::vector<WangSet>& v) { return v.empty(); });
      break;
  }
  return 0;
}
