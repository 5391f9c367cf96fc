// The JSON map reader with its tile sets and templates on any text (see
// tiled_fuzz_support.h for the rules checked).
#include "fuzz/tiled_fuzz_support.h"

QRL_FUZZ_TARGET(tiled_tmj_fuzz) {
  qrl::fuzz::CheckTiledRead(data, size, true);
  return 0;
}
