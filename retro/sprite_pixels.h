#pragma once
// The colour numbers of a sprite's cels and steps: cels cut from a grid or the
// frames, the pixels under a cel as stored and as the sprite shows them,
// mirrored blocks, a cel cut into hardware-sized pieces, and a whole step
// drawn into one block. The sprite export, the sprite hardware checks, the
// sprite windows and the scripts read them.
#include <cstdint>
#include <map>
#include <vector>

namespace qrl {

class Document;
struct AnimationStep;
struct Cel;
struct Pose;
struct Sprite;

// How SplitCelIntoPose cuts a cel: the machine's hardware sprite size (sizes
// below 1 count as 1), whether pieces that are all see-through are left out,
// and whether a piece reuses a cel of the piece size that equals it, mirrored
// or not, instead of adding a cel.
struct PieceSplitSettings {
  int32_t pieceW = 8, pieceH = 8;
  bool skipEmpty = true;
  bool reuse = true;
};

// A step drawn into colour numbers: width x height, row by row, whose
// top-left corner lies at (left, top) from the sprite's hot spot. All empty
// and zero when the step draws nothing.
struct StepPicture {
  std::vector<uint8_t> pixels;
  int32_t left = 0, top = 0, width = 0, height = 0;
};

// The cels of frame `frame` (clamped into the frames) cut into cells of
// cellW x cellH (sizes below 1 count as 1), left to right, top to bottom;
// partial cells at the right and bottom edges are not made. With `skipEmpty`
// a cell whose pixels, flattened with `layerMask`, are all the see-through
// colour number is left out. Every other field of a cel is its default.
std::vector<Cel> CelsFromGrid(const Document& document, int32_t frame, int32_t cellW, int32_t cellH, bool skipEmpty,
                              uint32_t layerMask);

// One cel a frame, in frame order: the whole picture of that frame.
std::vector<Cel> CelsFromFrames(const Document& document);

// The cel's rectangle on its frame (a negative frame taken as 0, one past the
// last as the last), flattened with `layerMask`: max(1, w) x max(1, h) colour
// numbers, row by row; pixels outside the picture hold the see-through colour
// number. Flips, the stored turn and the outline are not applied.
std::vector<uint8_t> CelPixels(const Document& document, const Cel& cel, uint32_t layerMask);

// The cel as the sprite shows it: ShownWidth x ShownHeight (each at least 1),
// a turned cel turned back upright, pixels outside the picture and outside
// the outline see-through.
std::vector<uint8_t> CelShownPixels(const Document& document, const Cel& cel, uint32_t layerMask);

// A mirrored copy of a width x height block: pixel (c, r) of the copy is the
// block's pixel (flipX ? width - 1 - c : c, flipY ? height - 1 - r : r). A
// block of any other length is copied as it is.
std::vector<uint8_t> FlipPixels(const std::vector<uint8_t>& pixels, int32_t width, int32_t height, bool flipX,
                                bool flipY);

// Cuts cel `cel` of `sprite` into pieces of the settings' size, row by row
// from the top, each row from the left; the last column and row take the full
// piece size and cover whatever the picture holds past the cel. Each piece
// kept shows the first cel of the piece size (in cel order, the cel itself
// included) whose pixels equal it unmirrored, mirrored left to right, top to
// bottom or both, when `reuse` is on; otherwise a new cel appended to the
// sprite. The pose, named "Cel K in W x H", holds the pieces at their places
// from the hot spot; it is not added to the sprite. A cel number that names no
// cel gives an empty pose named "Pose".
Pose SplitCelIntoPose(const Document& document, Sprite& sprite, int32_t cel, const PieceSplitSettings& settings,
                      uint32_t layerMask);

// Draws the pieces of one step (StepPieces) as the sprite shows their cels,
// mirrored by their flips, later pieces over earlier ones; see-through pixels
// never cover. The block is just large enough for every piece; pieces naming
// no cel are left out.
StepPicture RenderStep(const Document& document, const Sprite& sprite, const AnimationStep& step,
                       uint32_t layerMask);

// The same readings for many cels of one document: each frame is flattened
// once and kept while the reader lives. The document must outlive it and stay
// unchanged.
class CelPixelReader {
 public:
  CelPixelReader(const Document& document, uint32_t layerMask) : document_(document), layerMask_(layerMask) {}
  std::vector<uint8_t> Pixels(const Cel& cel);
  std::vector<uint8_t> ShownPixels(const Cel& cel);

 private:
  // The flattened picture of `frame`, clamped into the frames.
  const std::vector<uint8_t>& Frame(int32_t frame);

  const Document& document_;
  uint32_t layerMask_;
  std::map<int32_t, std::vector<uint8_t>> frames_;
};

}  // namespace qrl
