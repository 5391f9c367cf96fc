// The filter settings text on any text. A text naming no kind (or one outside
// 0..38) leaves the settings untouched; one that was read keeps its kind in
// 0..38 and writes to a text that reads back to settings that write the same
// text again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "filters/filter_settings.h"
#include "fuzz/fuzz_support.h"

QRL_FUZZ_TARGET(filter_settings_fuzz) {
  using namespace qrl;
  const std::string text(reinterpret_cast<const char*>(data), size);
  FilterSettings settings;
  settings.kind = 7;
  settings.a = 0.25f;
  settings.lut = "kept";
  const FilterSettings before = settings;
  if (!FilterSettingsFromText(text, settings)) {
    if (!(settings == before)) fuzz::Fail("a refused settings text leaves the settings untouched");
    return 0;
  }
  if (settings.kind < 0 || settings.kind >= kFilterKindCount)
    fuzz::Fail("settings that were read have a kind of 0..38", std::to_string(settings.kind));
  const std::string written = FilterSettingsToText(settings);
  FilterSettings back;
  if (!FilterSettingsFromText(written, back)) fuzz::Fail("the text of settings that were read reads back", written);
  if (FilterSettingsToText(back) != written)
    fuzz::Fail("settings that were read write the same text twice", written + "\n" + FilterSettingsToText(back));
  return 0;
}
