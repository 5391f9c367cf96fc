#pragma once
// Stamps: named map brushes kept for every map, each with one or more
// variations, and their JSON text (the user's "stamps.json").
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "tileset/tile_brush.h"

namespace qrl {

// A named brush with its variations: plain brushes (TileBrush::PlainCopy),
// the first the one shown and listed. Names compare byte for byte.
struct Stamp {
  std::string name;
  std::vector<TileBrush> variations;
};

// The most variations a stamp takes when one is added (a file may hold more).
constexpr size_t kMostStampVariations = 64;
// The widest and tallest variation a stamps file gives.
constexpr int32_t kMostStampSide = 4096;

// One variation's one-line JSON text:
// { "w": 3, "h": 1, "parity": 0, "cells": [ -1, [7, 9, 0, 0], ... ] }
// with ", "holes": [ 1, 0, ... ]" before the closing brace when the brush has
// a skip mask. Flags: 1 flip x, 2 flip y, 4 turned, 8 priority.
std::string StampVariationToJson(const TileBrush& brush);

// Reads one variation into `brush`. False, the brush untouched, unless the
// value is an object with numbers "w" and "h" and an array "cells"; false,
// the brush reset, when w x h (each cut to a whole number and held to
// 1..kMostStampSide) is not the number of cells. Unreadable cells are empty;
// a "holes" array of the wrong length is left out.
bool StampVariationFromJson(const json::Value& value, TileBrush& brush);

// The whole text of the stamps file, ending in a line feed.
std::string StampsToJson(const std::vector<Stamp>& stamps);

// Empties `stamps` and fills it from the file text. False, the list empty,
// when the text is not a JSON object with a "stamps" array. Stamps that are
// not objects, variations that don't read and stamps left with none are
// skipped; `skipped`, when given, receives how many stamps and variations
// were.
bool StampsFromJson(std::string_view text, std::vector<Stamp>& stamps, size_t* skipped = nullptr);

// The brush to paint with: the first variation with the stamp's name, and a
// shared list of all variations when there are two or more. A stamp without
// variations gives a 1 x 1 brush of one empty cell, without a name.
TileBrush BrushFromStamp(const Stamp& stamp);

// Which of `count` variations a placement at cell (x, y) takes with this
// seed (count at least 1).
size_t StampVariationIndex(uint32_t seed, uint32_t x, uint32_t y, size_t count);

// The brush to paint at cell (x, y): a copy of `brush` when it carries no
// variations, else the chosen variation with `brush`'s two switches.
TileBrush BrushVariationFor(const TileBrush& brush, uint32_t seed, uint32_t x, uint32_t y);

// The highest tile number any variation of the stamp paints; -1 when all
// its cells are empty.
int32_t StampHighestTile(const Stamp& stamp);

}  // namespace qrl
