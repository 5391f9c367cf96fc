// Godot 4's SpriteFrames text resource: one AtlasTexture sub-resource a
// frame (a region of the sheet, a margin restoring the trimmed border) and
// the animations as a list of dictionaries. The reader is a line and text
// scanner for what Godot writes, not a parser of the resource grammar.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sprites/sheet_data.h"

namespace qrl {

namespace godot_detail {

std::string GodotQuoted(const std::string& name) { return "\"" + name + "\""; }

struct GodotAnimation {
  std::string name;
  std::vector<size_t> frames;
};

struct GodotNumberedGroup {
  std::string base;
  std::vector<std::pair<int32_t, size_t>> members;  // number, sprite index
};

// "Rect2(" and then "%d , %d , %d , %d": true when all four were read.
bool ScanGodotRect2(std::string_view line, int64_t (&r)[4]) {
  const size_t open = line.find("Rect2(");
  if (open == std::string_view::npos) return false;
  size_t at = open + 6;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      while (at < line.size() && (line[at] == ' ' || (line[at] >= '\t' && line[at] <= '\r'))) ++at;
      if (at >= line.size() || line[at] != ',') return false;
      ++at;
    }
    if (!ScanSheetInteger(line, at, r[i], true)) return false;
  }
  return true;
}

// The decimal fraction after blanks at `at`, 0 when there is none; too large
// a number gives infinity.
double GodotFraction(std::string_view text, size_t at) {
  while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
  return SheetFraction(text.substr(std::min(at, text.size())));
}

// The number after the first colon at or after `from` (within `chunk`).
double GodotNumberAfterColon(std::string_view chunk, size_t from) {
  const size_t colon = chunk.find(':', from);
  if (colon == std::string_view::npos) return 0.0;
  return GodotFraction(chunk, colon + 1);
}

struct GodotAtlasRegion {
  bool hasRegion = false;
  int64_t region[4] = {0, 0, 0, 0};
  bool hasMargin = false;
  int64_t margin[4] = {0, 0, 0, 0};
};

// Where the next search for "}" may start and what it found, so that text
// with no closing brace is searched once, not once an animation.
struct GodotBraceFinder {
  size_t searchedFrom = std::string_view::npos;
  size_t found = std::string_view::npos;
  size_t Find(std::string_view text, size_t from) {
    if (searchedFrom != std::string_view::npos && from >= searchedFrom &&
        (found == std::string_view::npos || from <= found))
      return found;
    searchedFrom = from;
    found = text.find('}', from);
    return found;
  }
};

}  // namespace godot_detail

std::string TresAttribute(const std::string& line, const std::string& name) {
  const size_t at = line.find(name + "=\"");
  if (at == std::string::npos) return {};
  const size_t begin = at + name.size() + 2;
  const size_t close = line.find('"', begin);
  if (close == std::string::npos) return {};
  return line.substr(begin, close - begin);
}

bool WriteGodotSpriteFrames(const SheetData& sheet, const std::string& texturePath, std::string& out,
                            std::string& error) {
  using namespace godot_detail;
  std::string first, second;
  if (sheet.FindOverlap(first, second)) {
    error = GodotQuoted(first) + " and " + GodotQuoted(second) +
            " overlap (packed by their outlines): Godot's SpriteFrames only holds rectangles. Save as TexturePacker "
            "JSON, or pack again without polygons.";
    return false;
  }
  for (const SheetSprite& s : sheet.sprites) {
    if (s.rotated) {
      error = "Godot's atlas regions can't be rotated (" + GodotQuoted(s.name) + "): pack without rotation.";
      return false;
    }
  }

  const size_t n = sheet.sprites.size();
  std::vector<GodotAnimation> animations;
  std::vector<bool> taken(n, false);
  if (n > 0) {
    for (const SheetTag& tag : sheet.tags) {
      const int64_t last = int64_t(n) - 1;
      const int64_t from = std::clamp<int64_t>(tag.from, 0, last);
      const int64_t to = std::clamp<int64_t>(tag.to, 0, last);
      if (from > to) continue;
      GodotAnimation animation;
      animation.name = tag.name;
      for (int64_t i = from; i <= to; ++i) {
        animation.frames.push_back(size_t(i));
        taken[size_t(i)] = true;
      }
      if (tag.direction == "reverse") {
        std::reverse(animation.frames.begin(), animation.frames.end());
      } else if (tag.direction == "pingpong") {
        for (int64_t i = to - 1; i >= from + 1; --i) animation.frames.push_back(size_t(i));
      }
      animations.push_back(std::move(animation));
    }
  }
  std::vector<GodotNumberedGroup> groups;
  std::map<std::string, size_t> groupOf;
  for (size_t i = 0; i < n; ++i) {
    if (taken[i]) continue;
    std::string base;
    int32_t number = 0;
    if (SplitTrailingNumber(sheet.sprites[i].name, base, number)) {
      auto found = groupOf.find(base);
      if (found == groupOf.end()) {
        found = groupOf.emplace(base, groups.size()).first;
        groups.push_back({base, {}});
      }
      groups[found->second].members.push_back({number, i});
    } else {
      animations.push_back({NameWithoutExtension(sheet.sprites[i]), {i}});
    }
  }
  for (GodotNumberedGroup& group : groups) {
    std::sort(group.members.begin(), group.members.end());
    GodotAnimation animation;
    animation.name = group.base;
    for (const auto& member : group.members) animation.frames.push_back(member.second);
    animations.push_back(std::move(animation));
  }
  if (animations.empty()) {
    error = "There are no frames to write.";
    return false;
  }
  // Godot keeps animations by name: a second one of the same name would
  // replace the first on loading.
  std::set<std::string> names;
  for (GodotAnimation& animation : animations) {
    for (char& c : animation.name)
      if (c == '"' || c == '\\') c = '_';
    if (!names.insert(animation.name).second) {
      error = "Two animations would be called " + GodotQuoted(animation.name) +
              ", and Godot keeps only one animation of a name: rename a tag or the sprites.";
      return false;
    }
  }

  std::vector<bool> used(n, false);
  for (const GodotAnimation& animation : animations)
    for (size_t i : animation.frames) used[i] = true;
  const size_t u = size_t(std::count(used.begin(), used.end(), true));

  std::string text = "[gd_resource type=\"SpriteFrames\" load_steps=" + std::to_string(u + 2) + " format=3]\n\n";
  text += "[ext_resource type=\"Texture2D\" path=\"" + texturePath + "\" id=\"1_sheet\"]\n\n";
  for (size_t k = 0; k < n; ++k) {
    if (!used[k]) continue;
    const SheetSprite& s = sheet.sprites[k];
    text += "[sub_resource type=\"AtlasTexture\" id=\"AtlasTexture_" + std::to_string(k) + "\"]\n";
    text += "atlas = ExtResource(\"1_sheet\")\n";
    text += "region = Rect2(" + std::to_string(s.x) + ", " + std::to_string(s.y) + ", " + std::to_string(s.w) + ", " +
            std::to_string(s.h) + ")\n";
    if (s.sourceW > 0 || s.sourceH > 0) {
      const int64_t tx = s.sourceW > 0 ? s.trimX : 0;
      const int64_t ty = s.sourceH > 0 ? s.trimY : 0;
      const int64_t sw = s.sourceW > 0 ? s.sourceW : s.w;
      const int64_t sh = s.sourceH > 0 ? s.sourceH : s.h;
      text += "margin = Rect2(" + std::to_string(tx) + ", " + std::to_string(ty) + ", " + std::to_string(sw - s.w) +
              ", " + std::to_string(sh - s.h) + ")\n";
    }
    text += "\n";
  }
  text += "[resource]\nanimations = [";
  for (size_t a = 0; a < animations.size(); ++a) {
    const GodotAnimation& animation = animations[a];
    std::vector<int32_t> durations;
    for (size_t i : animation.frames)
      durations.push_back(sheet.sprites[i].duration >= 1 ? sheet.sprites[i].duration : 100);
    // The most frequent duration, the first reached among equals.
    int32_t base = durations.front();
    size_t baseCount = 0;
    std::map<int32_t, size_t> counts;
    for (int32_t d : durations) ++counts[d];
    for (int32_t d : durations) {
      if (counts[d] > baseCount) {
        base = d;
        baseCount = counts[d];
      }
    }
    if (a > 0) text += ", ";
    text += "{\n\"frames\": [";
    for (size_t f = 0; f < animation.frames.size(); ++f) {
      if (f > 0) text += ", ";
      text += "{\n\"duration\": " + SheetNumberText(double(durations[f]) / double(base)) +
              ",\n\"texture\": SubResource(\"AtlasTexture_" + std::to_string(animation.frames[f]) + "\")\n}";
    }
    text += "],\n\"loop\": true,\n\"name\": &\"" + animation.name + "\",\n\"speed\": " +
            SheetNumberText(1000.0 / double(base)) + "\n}";
  }
  text += "]\n";
  out = std::move(text);
  return true;
}

namespace godot_detail {

// What the line scan of a .tres finds: the atlas textures' regions by their
// ids, and the text of the animations list (from its "animations" line on).
struct GodotTresLines {
  std::map<std::string, GodotAtlasRegion> regions;
  std::string animationsText;
};

// Reads the .tres line by line; the sheet picture's path goes to `sheet`.
GodotTresLines ScanGodotTresLines(const std::string& text, SheetData& sheet) {
  GodotTresLines found;
  std::map<std::string, GodotAtlasRegion>& regions = found.regions;
  std::string& animationsText = found.animationsText;
  std::string current;
  bool inAnimations = false;

  const std::string_view all(text);
  size_t start = 0;
  while (start <= all.size()) {
    const size_t end = all.find('\n', start);
    std::string_view line = all.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    start = end == std::string_view::npos ? all.size() + 1 : end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (inAnimations) {
      animationsText.append(line);
      animationsText += '\n';
      continue;
    }
    const auto startsWith = [&line](std::string_view word) { return line.substr(0, word.size()) == word; };
    if (startsWith("[ext_resource") && sheet.picture.empty() &&
        TresAttribute(std::string(line), "type").find("Texture") != std::string::npos) {
      // The sheet picture's path as the resource gives it (res://art/hero.png:
      // the opener finds the project it is relative to); the AtlasTexture
      // being read stays current.
      sheet.picture = TresAttribute(std::string(line), "path");
    } else if (startsWith("[sub_resource")) {
      const std::string whole(line);
      current = TresAttribute(whole, "type") == "AtlasTexture" ? TresAttribute(whole, "id") : std::string();
    } else if (startsWith("[")) {
      current.clear();
    } else if (startsWith("region")) {
      int64_t r[4];
      if (!current.empty() && ScanGodotRect2(line, r)) {
        GodotAtlasRegion& region = regions[current];
        region.hasRegion = true;
        std::copy(r, r + 4, region.region);
      }
    } else if (startsWith("margin")) {
      int64_t r[4];
      if (!current.empty() && ScanGodotRect2(line, r)) {
        GodotAtlasRegion& region = regions[current];
        region.hasMargin = true;
        std::copy(r, r + 4, region.margin);
      }
    } else if (startsWith("animations")) {
      animationsText.assign(line);
      animationsText += '\n';
      inAnimations = true;
    }
  }
  return found;
}

constexpr std::string_view kGodotFramesKey = "\"frames\"", kGodotSpeedKey = "\"speed\"";

// One animation of the list: its name, its speed and its frames' atlas ids
// with their relative durations.
struct GodotAnimationText {
  std::string name = "anim";
  double speed = 5.0;
  std::vector<std::pair<std::string, double>> frames;
};

GodotAnimationText ReadGodotAnimationChunk(std::string_view chunk) {
  const std::string_view nameKey = "\"name\"", durationKey = "\"duration\"", subKey = "SubResource(\"";
  GodotAnimationText animation;
  const size_t nameAt = chunk.find(nameKey);
  if (nameAt != std::string_view::npos) {
    const size_t colon = chunk.find(':', nameAt + nameKey.size());
    const size_t open = colon == std::string_view::npos ? colon : chunk.find('"', colon);
    const size_t close = open == std::string_view::npos ? open : chunk.find('"', open + 1);
    if (close != std::string_view::npos) animation.name = std::string(chunk.substr(open + 1, close - open - 1));
  }
  const size_t speedInChunk = chunk.find(kGodotSpeedKey);
  if (speedInChunk != std::string_view::npos)
    animation.speed = std::max(0.01, GodotNumberAfterColon(chunk, speedInChunk + kGodotSpeedKey.size()));

  size_t search = 0, previous = 0;
  for (;;) {
    const size_t sub = chunk.find(subKey, search);
    if (sub == std::string_view::npos) break;
    const size_t idStart = sub + subKey.size();
    const size_t idEnd = chunk.find('"', idStart);
    if (idEnd == std::string_view::npos) break;
    double relative = 1.0;
    const size_t durationAt = chunk.substr(previous, sub - previous).find(durationKey);
    if (durationAt != std::string_view::npos)
      relative = GodotNumberAfterColon(chunk.substr(0, sub), previous + durationAt + durationKey.size());
    animation.frames.push_back({std::string(chunk.substr(idStart, idEnd - idStart)), relative});
    previous = idEnd;
    search = idEnd;
  }
  return animation;
}

// The sprites of one animation, one a frame with an atlas region ("name_0001"
// and on when it has two or more), added to `sheet`; false with a sentence
// in `error` for a region or duration that can't be right.
bool AddGodotAnimationSprites(const GodotAnimationText& animation,
                              const std::map<std::string, GodotAtlasRegion>& regions, SheetData& sheet,
                              std::string& error) {
  const std::vector<std::pair<std::string, double>>& frames = animation.frames;
  for (size_t i = 0; i < frames.size(); ++i) {
    const auto found = regions.find(frames[i].first);
    if (found == regions.end() || !found->second.hasRegion) continue;
    const GodotAtlasRegion& r = found->second;
    SheetSprite sprite;
    sprite.name = animation.name;
    if (frames.size() >= 2) {
      char number[24];
      std::snprintf(number, sizeof number, "_%04zu", i + 1);
      sprite.name += number;
    }
    const int64_t limit = std::numeric_limits<int32_t>::max();
    const int64_t* g = r.region;
    const int64_t* m = r.margin;
    bool sound = g[0] >= 0 && g[1] >= 0 && g[2] >= 1 && g[3] >= 1 && g[0] + g[2] <= limit && g[1] + g[3] <= limit;
    if (r.hasMargin)
      sound = sound && m[0] >= 0 && m[1] >= 0 && m[0] <= m[2] && m[1] <= m[3] && g[2] + m[2] <= limit &&
              g[3] + m[3] <= limit;
    if (!sound) {
      error = "The .tres gives the frame " + GodotQuoted(sprite.name) +
              " a region that can't lie on a picture (negative or too large).";
      return false;
    }
    const double ms = std::round(frames[i].second * 1000.0 / animation.speed);
    if (!(ms >= 0.0 && ms <= double(limit))) {
      error = "The .tres gives the frame " + GodotQuoted(sprite.name) + " a duration that can't be right.";
      return false;
    }
    sprite.x = int32_t(g[0]);
    sprite.y = int32_t(g[1]);
    sprite.w = int32_t(g[2]);
    sprite.h = int32_t(g[3]);
    if (r.hasMargin) {
      sprite.trimX = int32_t(m[0]);
      sprite.trimY = int32_t(m[1]);
      sprite.sourceW = int32_t(g[2] + m[2]);
      sprite.sourceH = int32_t(g[3] + m[3]);
    }
    sprite.duration = int32_t(ms);
    sheet.sprites.push_back(std::move(sprite));
  }
  return true;
}

}  // namespace godot_detail

bool ReadGodotSpriteFrames(const std::string& text, SheetData& sheet, std::string& error) {
  using namespace godot_detail;
  sheet.format = "godot";
  const GodotTresLines lines = ScanGodotTresLines(text, sheet);

  // Each animation is the text from its "frames" to the brace closing the
  // dictionary after its "speed".
  const std::string_view anims(lines.animationsText);
  std::set<std::string> names;
  GodotBraceFinder braces;
  size_t at = 0;
  for (;;) {
    const size_t framesAt = anims.find(kGodotFramesKey, at);
    if (framesAt == std::string_view::npos) break;
    const size_t speedAt = anims.find(kGodotSpeedKey, framesAt + kGodotFramesKey.size());
    if (speedAt == std::string_view::npos) break;
    size_t chunkEnd = braces.Find(anims, speedAt + kGodotSpeedKey.size());
    chunkEnd = chunkEnd == std::string_view::npos ? anims.size() : chunkEnd;
    at = speedAt + 1;
    // A chunk never reaches into the next animation's frames, even when
    // no closing brace follows its speed.
    const size_t nextFrames = anims.find(kGodotFramesKey, at);
    if (nextFrames != std::string_view::npos) chunkEnd = std::min(chunkEnd, nextFrames);
    const GodotAnimationText animation = ReadGodotAnimationChunk(anims.substr(framesAt, chunkEnd - framesAt));
    if (!names.insert(animation.name).second) {
      error = "The .tres has two animations called " + GodotQuoted(animation.name) +
              ", and Godot keeps only one of them.";
      return false;
    }
    if (!AddGodotAnimationSprites(animation, lines.regions, sheet, error)) return false;
  }
  if (sheet.sprites.empty()) {
    error = "The .tres has no SpriteFrames animations with atlas frames in it.";
    return false;
  }
  // Generated names can still meet: an animation "walk_0001" beside a
  // two-frame "walk".
  std::set<std::string> spriteNames;
  for (const SheetSprite& s : sheet.sprites) {
    if (!spriteNames.insert(s.name).second) {
      error = "The .tres has two frames that come out as " + GodotQuoted(s.name) + ".";
      return false;
    }
  }
  return true;
}

}  // namespace qrl
