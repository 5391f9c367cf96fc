// The fuzz program: every target of this folder in one, which runs the target
// it is named by. build-asan/fuzz/<target> is a link to it (made at build
// time), so each target is run, and a finding replayed, as a program of its
// own; QRL_FUZZ_TARGET=<target> picks one whatever the program's name. Called
// by its own name with no target, it lists the targets, one a line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"

namespace {

qrl::fuzz::TargetRun g_run = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const char* chosen = std::getenv("QRL_FUZZ_TARGET");
  std::string name = chosen && *chosen ? chosen : (*argc > 0 ? (*argv)[0] : "");
  name = name.substr(name.find_last_of('/') + 1);
  for (const qrl::fuzz::Target& target : qrl::fuzz::Targets()) {
    if (target.name != name) continue;
    if (target.setUp) target.setUp(name);
    g_run = target.run;
    return 0;
  }
  const bool listing = name == "qrl_fuzz";
  if (!listing) std::fprintf(stderr, "no fuzz target is named \"%s\"; the targets are:\n", name.c_str());
  for (const qrl::fuzz::Target& target : qrl::fuzz::Targets())
    std::fprintf(listing ? stdout : stderr, "%s\n", target.name.c_str());
  std::exit(listing ? 0 : 2);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return g_run(data, size); }
