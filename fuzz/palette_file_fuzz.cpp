// The palette-file reader on any bytes. The first byte picks the extension the
// rest is read as, so one corpus covers every kind. Every input ends in a
// refusal with a sentence and no colours, or in 1 to 256 colours.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "machines/palette_file.h"

QRL_FUZZ_TARGET(palette_file_fuzz) {
  using namespace qrl;
  if (size == 0) return 0;
  static const char* const kExtensions[] = {".png", ".pal", ".act", ".gpl", ".hex", ".txt", ".PAL"};
  const std::string extension = kExtensions[data[0] % std::size(kExtensions)];
  const std::vector<uint8_t> bytes(data + 1, data + size);
  std::vector<Rgb> colours;
  std::string error;
  if (!ReadPaletteBytes(bytes, extension, colours, error)) {
    if (error.empty() || !colours.empty()) fuzz::Fail("a refused palette has a sentence and no colours");
    return 0;
  }
  if (colours.empty() || colours.size() > 256)
    fuzz::Fail("a palette that was read has 1 to 256 colours", std::to_string(colours.size()));
  return 0;
}
