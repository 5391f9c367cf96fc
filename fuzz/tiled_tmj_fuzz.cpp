// The JSON map reader with its tile sets and templates on any text (see
// tiled_fuzz_support.h for the rules checked).
#include "fuzz/tiled_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qrl::fuzz::CheckTiledRead(data, size, true);
  return 0;
}
