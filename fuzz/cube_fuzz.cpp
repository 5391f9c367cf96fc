// The ".cube" parser (what LoadCubeFile reads a file with) on any text. A
// refused text gets a sentence and leaves the settings as they were; a table
// that was read has 2 to 129 steps a side, three values an entry and a stamp
// with its lowest bit set, and grades every colour to one within 0..255.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "filters/cube_lut.h"
#include "fuzz/fuzz_support.h"

QRL_FUZZ_TARGET(cube_fuzz) {
  using namespace qrl;
  const std::string text(reinterpret_cast<const char*>(data), size);
  FilterSettings settings;
  settings.kind = int32_t(FilterKind::ColourLookUp);
  settings.lut = "/kept.cube";
  const FilterSettings before = settings;
  std::string error;
  if (!ParseCubeText(text, settings, error)) {
    if (error.empty()) fuzz::Fail("a refused table gets a sentence");
    if (!(settings == before)) fuzz::Fail("a refused table leaves the settings as they were", error);
    return 0;
  }
  const size_t n = size_t(settings.lutsize);
  if (n < 2 || n > 129) fuzz::Fail("a table that was read has 2 to 129 steps", std::to_string(n));
  if (settings.lutdata.size() != n * n * n * 3) fuzz::Fail("a table that was read has three values an entry");
  if ((settings.lutstamp & 1) == 0) fuzz::Fail("a table that was read has a stamp");
  if (settings.lut != before.lut) fuzz::Fail("parsing leaves the table's path alone");
  for (const float v : {0.0f, 1.0f, 77.5f, 128.0f, 254.9f, 255.0f}) {
    const Rgbf graded = SampleLut3D(settings, Rgbf{v, 255.0f - v, v * 0.5f});
    for (const float c : {graded.r, graded.g, graded.b})
      if (!(c >= 0.0f && c <= 255.0f)) fuzz::Fail("a graded colour lies within 0..255", std::to_string(c));
  }
  return 0;
}
