#pragma once
// Enlarging and turning planes of colour numbers without inventing a colour:
// the Scale2x and Scale3x pixel-art enlargers, nearest-neighbour resampling
// and nearest-pixel rotation (plain, or "clean" sampled from an eight-times
// Scale2x enlargement). Pure functions on width x height bytes, row by row;
// a plane whose length does not match its size comes back as it is.
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace qrl {

// How a whole picture is resized. The number is what dialogs and settings keep.
enum class ResizeKind : int32_t {
  Nearest = 0,  // any size
  Scale2x = 1,  // twice the old size
  Scale3x = 2,  // three times
  Scale4x = 3,  // four times (Scale2x twice)
  Shrink = 4,   // any size, keeping edges and thin dark outlines
};

inline constexpr int32_t kResizeKinds = 5;
// A kind's word in command lines: nearest, scale2x, scale3x, scale4x, shrink
// (the empty text outside the enumeration).
std::string_view ResizeKindWord(ResizeKind kind);

// The size a kind makes: the multiple for the enlargers, else the size asked.
void ResizedSize(ResizeKind kind, int32_t width, int32_t height, int32_t& newWidth, int32_t& newHeight);

// 2 width x 2 height colour numbers. Neighbours outside the picture are the
// nearest edge pixel.
std::vector<uint8_t> Scale2x(const std::vector<uint8_t>& pixels, int32_t width, int32_t height);
// 3 width x 3 height colour numbers.
std::vector<uint8_t> Scale3x(const std::vector<uint8_t>& pixels, int32_t width, int32_t height);
// 4 width x 4 height colour numbers: Scale2x of Scale2x, made in one pass.
std::vector<uint8_t> Scale4x(const std::vector<uint8_t>& pixels, int32_t width, int32_t height);

// Scale2x, Scale3x or Scale4x by kind (setting the new size to the multiple);
// any other kind resamples by nearest neighbour to the new size passed in
// (source column x * width / newWidth, integer division, clamped).
std::vector<uint8_t> ScaleColourNumbers(const std::vector<uint8_t>& pixels, int32_t width, int32_t height,
                                        ResizeKind kind, int32_t& newWidth, int32_t& newHeight);

// The nearest-neighbour pick list: for each new pixel in row order, the
// index (row * width + column) of the source pixel it copies.
std::vector<int32_t> NearestPicks(int32_t width, int32_t height, int32_t newWidth, int32_t newHeight);

// The plane turned by `degrees` (clockwise on screen) about (centreX,
// centreY), the same size; pixels whose source lies outside take `fill`.
// Clean turning samples an eight-times Scale2x enlargement so lines stay
// tidy. A plane that does not match its size comes back as it is.
// `report`, when given, hears the part done (0..1) every few rows; when it
// returns false the turn stops there and the rows not reached keep `fill`.
std::vector<uint8_t> RotatePixels(const std::vector<uint8_t>& pixels, int32_t width, int32_t height, float degrees,
                                  double centreX, double centreY, bool clean, uint8_t fill,
                                  const std::function<bool(double)>& report = nullptr);

// The largest square (in pixels) a clean turn works on where it must stay
// quick: turned objects drawn at every edit and the live transform preview.
constexpr int64_t kCleanTurnMaxPixels = int64_t(2048) * 2048;
// Whether a w x h block can be turned clean within kCleanTurnMaxPixels: its
// padded square (the diagonal plus 4 on a side) fits.
bool CleanTurnFits(int64_t width, int64_t height);

}  // namespace qrl
