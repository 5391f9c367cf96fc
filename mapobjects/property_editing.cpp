/*
 * Supplies what property editing controls show and change: the types to choose from, new enum and
 * class types under unused names, and conversions between stored texts and editable forms.
 * AddEnumType and AddClassType both get their names from FreeTypeName, which looks through enums
 * and classes together, so the two share one set of names. Nothing is kept between calls; the only
 * data changed is the PropertyTypes passed in.
 */
#include "mapobjects/property_editing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/text.h"

namespace qrl {

std::vector<PropertyTypeChoice> PropertyTypeNames(const PropertyTypes& types) {
  std::vector<PropertyTypeChoice> out = {
      {uint8_t(PropertyKind::Bool), {}, "true / false (bool)"},
      {uint8_t(PropertyKind::Int), {}, "whole number (int)"},
      {uint8_t(PropertyKind::Float), {}, "number (float)"},
      {uint8_t(PropertyKind::String), {}, "text (string)"},
      {uint8_t(PropertyKind::Color), {}, "colour"},
      {uint8_t(PropertyKind::File), {}, "file"},
      {uint8_t(PropertyKind::Object), {}, "a map object (object)"},
  };
  for (const PropertyEnum& e : types.enums)
    out.push_back({uint8_t(PropertyKind::Enum), e.name, e.name + (e.flags ? " (flags)" : " (enum)")});
  for (const PropertyClass& c : types.classes)
    out.push_back({uint8_t(PropertyKind::Class), c.name, c.name + " (class)"});
  return out;
}

std::string FreeTypeName(const PropertyTypes& types, const std::string& base) {
  auto taken = [&](const std::string& name) { return types.FindEnum(name) || types.FindClass(name); };
  if (!taken(base)) return base;
  // Counting starts at 2 because base itself stands for the first.
  for (uint64_t n = 2;; ++n) {
    std::string name = base + std::to_string(n);
    if (!taken(name)) return name;
  }
}

void AddEnumType(PropertyTypes& types) {
  PropertyEnum e;
  e.name = FreeTypeName(types, "Enum");
  e.values = {"First", "Second"};
  types.enums.push_back(std::move(e));
}

void AddClassType(PropertyTypes& types) {
  PropertyClass c;
  c.name = FreeTypeName(types, "Class");
  types.classes.push_back(std::move(c));
}

std::vector<std::string> EnumValuesFromText(std::string_view text) {
  std::vector<std::string> out;
  LineReader lines(text);
  for (std::string_view line; lines.Next(line);)
    if (!line.empty()) out.emplace_back(line);
  return out;
}

std::string EnumValuesToText(const std::vector<std::string>& values) {
  std::string out;
  for (size_t i = 0; i < values.size(); ++i) out += (i ? "\n" : "") + values[i];
  return out;
}

std::array<float, 4> ColourValueChannels(std::string_view value) {
  // The six zeros then take the opaque alpha from the line below, like any six-digit value.
  std::string digits = value.size() < 2 ? std::string("000000") : std::string(value.substr(1));
  if (digits.size() == 6) digits = "FF" + digits;
  uint32_t argb = 0;
  // Digits past the eighth are ignored, and a character that isn't hexadecimal ends the reading
  // with what was gathered so far. "#FF8000" is read as FFFF8000 and gives 1, 1, 128 / 255 and 0.
  for (char c : digits.substr(0, 8)) {
    int v = 0;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else break;
    argb = argb << 4 | uint32_t(v);
  }
  return {float((argb >> 24) & 0xFF) / 255.0f, float((argb >> 16) & 0xFF) / 255.0f,
          float((argb >> 8) & 0xFF) / 255.0f, float(argb & 0xFF) / 255.0f};
}

std::string ColourValueText(const std::array<float, 4>& argb) {
  // Adding 0.5 before the cut rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128, written as
  // 80. The clamp holds each channel to two digits.
  auto byte = [](float f) { return unsigned(int(std::clamp(f, 0.0f, 1.0f) * 255 + 0.5f)); };
  char text[16];
  // The alpha is written even when it is FF, unlike the form ParseColor stores.
  std::snprintf(text, sizeof text, "#%02X%02X%02X%02X", byte(argb[0]), byte(argb[1]), byte(argb[2]), byte(argb[3]));
  return text;
}

const char* ObjectShapeName(int32_t shape) {
  static const char* const kNames[] = {"rectangle", "ellipse", "point", "polygon", "polyline", "tile", "text"};
  // The test guards the array index, so negative numbers give "rectangle" too.
  return shape >= 0 && shape <= 6 ? kNames[shape] : "rectangle";
}

std::string PropertyTypeWord(const Property& property) {
  return property.typeName.empty() ? PropertyKindName(property.kind) : property.typeName;
}

}  // namespace qrl
