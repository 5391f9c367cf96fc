#pragma once
// The colour numbers of a sprite's cels, as the sprite export and the sprite
// hardware checks read them.
#include <cstdint>
#include <map>
#include <vector>

namespace qrl {

class Document;
struct Cel;

// The cel's rectangle on its frame (a negative frame taken as 0, one past the
// last as the last), flattened with `layerMask`: max(1, w) x max(1, h) colour
// numbers, row by row; pixels outside the picture hold the see-through colour
// number. Flips, the stored turn and the outline are not applied.
std::vector<uint8_t> CelPixels(const Document& document, const Cel& cel, uint32_t layerMask);

// The same for many cels of one document: each frame is flattened once and
// kept while the reader lives. The document must outlive it and stay
// unchanged.
class CelPixelReader {
 public:
  CelPixelReader(const Document& document, uint32_t layerMask) : document_(document), layerMask_(layerMask) {}
  std::vector<uint8_t> Pixels(const Cel& cel);

 private:
  const Document& document_;
  uint32_t layerMask_;
  std::map<int32_t, std::vector<uint8_t>> frames_;
};

}  // namespace qrl
