/*
 * Converts terrain sets to JSON text and back. WriteWangSetsJson builds a value tree and writes it
 * out in one go; ReadWangSetsJson parses the text and hands each array item to ReadSet, which uses
 * ReadColour for the terrains. Only a text that doesn't parse or isn't an array fails; below that
 * level, unsuitable values become defaults or are skipped. The number helpers bring doubles into
 * range before any cast, because an out-of-range cast is undefined.
 */
#include "tileset/wang_set_json.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/json.h"

namespace qrl {
namespace {

double NumberOr0(const json::Value& v) { return v.type == json::Type::Number ? v.number : 0.0; }

// A probability as a float: numbers past the float range hold at its ends,
// so that what is read can be written and read back the same.
float ProbabilityFloat(double d) {
  constexpr double kMost = double(std::numeric_limits<float>::max());
  // clamp would hand a NaN straight through, so it is caught first.
  if (std::isnan(d)) return 0.0f;
  return float(std::clamp(d, -kMost, kMost));
}

// Truncated to a whole number and kept in its low 32 bits.
uint32_t Low32(double d) {
  if (!std::isfinite(d)) return 0;
  double m = std::fmod(std::trunc(d), 4294967296.0);
  // fmod keeps the sign of its input, so -1 stays -1 and becomes 4294967295 here.
  if (m < 0) m += 4294967296.0;
  return uint32_t(m);
}

std::string ColourText(Rgb c) {
  // Room for "#", six digits and the closing zero, exactly.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c.r, c.g, c.b);
  return buf;
}

// One leading "#" is skipped and the leading hex digits are the number; no
// digits give 0 and too many hold at the largest value.
Rgb ParseColourText(std::string_view s) {
  if (!s.empty() && s.front() == '#') s.remove_prefix(1);
  uint64_t n = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else break;
    // Once the top four bits are in use another shift would lose them, so the number sticks at the
    // maximum, which reads as white.
    n = n > (UINT64_MAX >> 4) ? UINT64_MAX : (n << 4) | uint64_t(d);
  }
  // Only the low 24 bits count: "#FF3CB43C" gives the same colour as "#3CB43C".
  return Rgb{uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
}

// The tile that stands for a set or a terrain: a whole number of 0 or more,
// -1 when the member is missing or no such number.
int32_t StandingTile(const json::Value& v) {
  const json::Value* tile = v.Find("tile");
  // Written as !(>= 0) so that a NaN is refused too. A fraction passes and is cut off below: 7.5
  // gives 7.
  if (!tile || tile->type != json::Type::Number || !(tile->number >= 0) || tile->number > double(INT32_MAX)) return -1;
  return int32_t(tile->number);
}

WangColour ReadColour(const json::Value& v) {
  WangColour c;
  c.colour = Rgb{255, 0, 0};
  // An item of the wrong type still yields a nameless red terrain. Dropping it would shift the
  // numbers of the terrains after it, which the Wang ids refer to.
  if (v.type != json::Type::Object) return c;
  c.name = v.GetString("name", "");
  c.colour = ParseColourText(v.GetString("colour", "#FF0000"));
  const json::Value* p = v.Find("probability");
  c.probability = p && p->type == json::Type::Number ? ProbabilityFloat(p->number) : 1.0f;
  c.tile = StandingTile(v);
  return c;
}

WangSet ReadSet(const json::Value& v) {
  WangSet set;
  if (v.type != json::Type::Object) return set;
  set.name = v.GetString("name", "");
  const json::Value* type = v.Find("type");
  if (type && type->type == json::Type::String) {
    if (type->text == "edge") set.kind = WangSetKind::Edge;
    else if (type->text == "mixed") set.kind = WangSetKind::Mixed;
  }
  if (const json::Value* colours = v.Find("colours"); colours && colours->type == json::Type::Array)
    for (const json::Value& c : colours->items) set.colours.push_back(ReadColour(c));
  if (const json::Value* tiles = v.Find("tiles"); tiles && tiles->type == json::Type::Array) {
    for (const json::Value& t : tiles->items) {
      // A tile needs its number and eight id bytes; shorter arrays are skipped.
      if (t.type != json::Type::Array || t.items.size() < 9) continue;
      uint32_t tile = Low32(NumberOr0(t.items[0]));
      WangId id{};
      // Just the low byte is kept: 258 becomes 2 and -1 becomes 255. Nothing here compares it with
      // the number of terrains.
      for (size_t k = 0; k < 8; ++k) id[k] = uint8_t(Low32(NumberOr0(t.items[k + 1])));
      set.wangIds[tile] = id;
      // When a tile is listed twice the later id replaces the earlier, but an earlier probability
      // stays if the later entry has none.
      if (t.items.size() >= 10) set.tileProbabilities[tile] = ProbabilityFloat(NumberOr0(t.items[9]));
    }
  }
  set.tile = StandingTile(v);
  return set;
}

}  // namespace

std::string WriteWangSetsJson(const std::vector<WangSet>& sets) {
  using json::MakeNumber;
  using json::MakeString;
  json::Value root = json::MakeArray();
  for (const WangSet& set : sets) {
    json::Value o = json::MakeObject();
    o.Add("name", MakeString(set.name));
    o.Add("type", MakeString(WangSetKindName(set.kind)));
    json::Value colours = json::MakeArray();
    for (const WangColour& c : set.colours) {
      json::Value co = json::MakeObject();
      co.Add("name", MakeString(c.name));
      co.Add("colour", MakeString(ColourText(c.colour)));
      co.Add("probability", MakeNumber(double(c.probability)));
      if (c.tile >= 0) co.Add("tile", MakeNumber(c.tile));
      colours.Push(std::move(co));
    }
    o.Add("colours", std::move(colours));
    json::Value tiles = json::MakeArray();
    // Walking the members leaves out probabilities of tiles that aren't in the set, so those don't
    // survive a round trip.
    for (const auto& [tile, id] : set.wangIds) {
      json::Value t = json::MakeArray();
      t.Push(MakeNumber(tile));
      for (uint8_t b : id) t.Push(MakeNumber(b));
      auto p = set.tileProbabilities.find(tile);
      // An explicit 1 is written as well, so that the entry exists again after reading and the
      // sets compare equal.
      if (p != set.tileProbabilities.end()) t.Push(MakeNumber(double(p->second)));
      tiles.Push(std::move(t));
    }
    o.Add("tiles", std::move(tiles));
    if (set.tile >= 0) o.Add("tile", MakeNumber(set.tile));
    root.Push(std::move(o));
  }
  return json::Write(root);
}

bool ReadWangSetsJson(std::string_view text, std::vector<WangSet>& sets, std::string* error) {
  sets.clear();
  // Answered before parsing, since an empty text is not valid JSON.
  if (text.empty()) return true;
  json::Value root;
  std::string message;
  if (!json::Parse(text, root, &message)) {
    if (error) *error = "The terrain sets couldn't be read: " + message + ".";
    return false;
  }
  if (root.type != json::Type::Array) {
    if (error) *error = "The terrain sets couldn't be read: the text isn't a list.";
    return false;
  }
  // An item that isn't an object adds a default set, so the sets after it keep their places in the
  // list.
  for (const json::Value& item : root.items) sets.push_back(ReadSet(item));
  return true;
}

}  // namespace qrl
