#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qrl {

// The filter kinds. The number is what settings, texts and project files store.
enum class FilterKind : int32_t {
  BrightnessContrast = 0,
  HueSaturation = 1,
  ColourBalance = 2,
  Posterise = 3,
  Invert = 4,
  Greyscale = 5,
  FitToPalette = 6,
  Blur = 7,
  Sharpen = 8,
  Noise = 9,
  Pixelate = 10,
  Outline = 11,
  DropShadow = 12,
  CleanUpStrayPixels = 13,
  GrowOrShrink = 14,
  Levels = 15,
  Curves = 16,
  ReplaceColours = 17,
  GradientMap = 18,
  Rotate = 19,
  AutoShade = 20,
  Exposure = 21,
  WhiteBalance = 22,
  Vibrance = 23,
  ShadowsAndHighlights = 24,
  SplitToning = 25,
  Sepia = 26,
  Duotone = 27,
  SelectiveColour = 28,
  ColourLookUp = 29,
  FilmGrain = 30,
  Vignette = 31,
  SmoothKeepingEdges = 32,
  OilPaint = 33,
  Toon = 34,
  Sketch = 35,
  Halftone = 36,
  PosteriseSmoothly = 37,
  PunchForFewColours = 38,
};
constexpr int32_t kFilterKindCount = 39;

// One filter's kind and every parameter any kind reads. Adjustment layers,
// recipes, scripts and the filter window keep these; the engine reads them.
// Field names are also the keys of the text form.
struct FilterSettings {
  int32_t kind = 0;  // a FilterKind number, 0..38
  float a = 0;
  float b = 0;
  float c = 1;
  int32_t n = 2;
  int32_t colour = 1;  // colour number of Outline and Drop shadow
  int32_t dx = 2;      // Drop shadow offset, right positive
  int32_t dy = 2;      // down positive
  bool flag = false;
  bool eight = false;  // eight neighbours instead of four
  int32_t dither = 0;  // fit back to the palette: 0 none, 1 ordered, 2 Floyd-Steinberg, 3 Atkinson
  float strength = 1;  // dither strength, 0..1
  float mix = 1;       // share of the filtered result, 0..1
  bool range = false;  // limit the fit (and palette filtering) to first..last
  int32_t first = 0;
  int32_t last = 255;
  uint32_t seed = 1;
  int32_t channel = 0;  // Levels and Curves: 0 all, 1 red, 2 green, 3 blue
  float inblack = 0;
  float inwhite = 255;
  float outblack = 0;
  float outwhite = 255;
  std::vector<float> curve = {0, 0, 255, 255};  // x, y pairs on 0..255
  std::vector<uint32_t> replace;                // Replace colours: from, to pairs
  // The loaded colour look-up table: three values a step, red fastest. Kept
  // with the record but never in its text form.
  std::vector<uint16_t> lutdata;
  int32_t lutsize = 0;    // steps a side
  uint32_t lutstamp = 0;  // hash of the table, lowest bit set; 0 when none is loaded
  std::string lut;        // the ".cube" file the table came from

  // The defaults of a kind: the record's defaults with that kind's own
  // defaults on top. A kind outside 0..38 keeps the record's defaults (and
  // that kind number).
  static FilterSettings ForKind(int32_t kind);

  // Whether a look-up table is loaded: more than one step a side and exactly
  // lutsize^3 x 3 values.
  bool HasLut() const;

  bool operator==(const FilterSettings&) const = default;
};

// The display name of a kind ("Brightness and contrast"); "Filter" for a
// number outside 0..38.
const char* FilterName(int32_t kind);

// The kind whose display name equals the text byte for byte; 39 when none does.
int32_t FindFilterKind(const std::string& name);

// True for the kinds that change each colour the same wherever it stands
// (0 to 5, 15, 16, 21 to 29 and 38), so that they can run on a palette.
bool FilterIsColourOnly(int32_t kind);

// The one-line text form ("kind=7 a=1 b=0 ..."), every key in a fixed order;
// the look-up table's path is written only when set, with spaces, "%" and
// "=" escaped as %XX.
std::string FilterSettingsToText(const FilterSettings& settings);

// Reads the text form into `settings`, starting from the record's defaults
// (not the kind's); keys may come in any order and unknown keys are skipped.
// Returns false and leaves `settings` untouched when the text names no kind
// or a kind outside 0..38.
bool FilterSettingsFromText(const std::string& text, FilterSettings& settings);

}  // namespace qrl
