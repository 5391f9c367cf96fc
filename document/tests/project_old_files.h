// Hand-made project files of older versions, field by field, for the
// reader's version rules. Only versions before 32 are made (the later blocks
// begin there).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "document/byte_io.h"

namespace qrl::testing {

inline std::vector<Rgb> ThreeColours() {
  std::vector<Rgb> c(3);
  c[1] = Rgb{255, 255, 255};
  c[2].r = 255;
  return c;
}

struct OldFile {
  uint32_t version = 2;
  int32_t width = 4;
  int32_t height = 3;
  std::vector<Rgb> colours = ThreeColours();
  uint8_t seeThrough = 2;
  uint16_t layers = 1;
  uint16_t currentLayer = 0;
  uint8_t layerFlags = 1;
  // Bytes appended after each layer's colour-number plane (objects, filter).
  std::vector<uint8_t> afterPlane;
  bool flagsByte = true;  // from version 3

  std::vector<uint8_t> Header() const {
    std::vector<uint8_t> out = {'Q', 'O', 'R', 'L'};
    PutU32(out, version);
    return out;
  }

  // Blocks 1 to 4.
  std::vector<uint8_t> UpToPalettes() const {
    std::vector<uint8_t> out = Header();
    PutString(out, "Maker");
    PutString(out, "Old machine");
    out.push_back(0);  // colour model
    out.push_back(4);  // bits a gun
    PutU16(out, 0);    // colour table
    if (version >= 5) PutString(out, "");
    if (version >= 9) {
      out.insert(out.end(), {0, 0, 0});
      PutU16(out, 16);
      out.insert(out.end(), {2, 8});
      PutU16(out, 600);
    }
    PutString(out, "Old mode");
    PutU32(out, uint32_t(width));
    PutU32(out, uint32_t(height));
    out.insert(out.end(), {1, 1});
    PutU16(out, 16);
    if (version >= 4) {
      out.insert(out.end(), {0, 0, 2});
      PutPlusOneU16(out, -1);
      PutU16(out, 0);
      PutPlusOneU16(out, -1);
    }
    PutU16(out, uint16_t(colours.size()));
    if (version == 1) {
      for (Rgb c : colours) PutRgb(out, c);
      out.push_back(seeThrough);
    } else {
      out.push_back(seeThrough);
      PutU16(out, 1);
      PutString(out, "Main");
      for (Rgb c : colours) PutRgb(out, c);
      PutU16(out, 0);  // cycle ranges
    }
    if (version >= 14) PutU16(out, 0);
    return out;
  }

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out = UpToPalettes();
    PutU16(out, layers);
    PutU16(out, currentLayer);
    for (uint16_t i = 0; i < layers; ++i) {
      PutString(out, "Layer " + std::to_string(i));
      out.push_back(layerFlags);
      for (int32_t p = 0; p < width * height; ++p) out.push_back(uint8_t(p % 3));
      out.insert(out.end(), afterPlane.begin(), afterPlane.end());
    }
    if (version >= 3 && flagsByte) out.push_back(0);
    return out;
  }
};

}  // namespace qrl::testing
