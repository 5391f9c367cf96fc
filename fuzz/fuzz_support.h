// What the fuzz targets share: how a target joins the fuzz program, how a
// broken rule is reported, the rules every document a reader makes keeps, and
// a watch on the largest allocation made while a reader runs.
#pragma once
#include <sanitizer/allocator_interface.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "base/worker_pool.h"
#include "document/document.h"

namespace qrl::fuzz {

// The targets are one program (fuzz_main.cpp), which runs the one it is
// named by. A target is a function of the input's bytes, and may have one
// that sets it up before the first input, given the target's name.
using TargetRun = int (*)(const uint8_t* data, size_t size);
using TargetSetUp = void (*)(const std::string& name);
struct Target {
  std::string name;
  TargetRun run = nullptr;
  TargetSetUp setUp = nullptr;
};
inline std::vector<Target>& Targets() {
  static std::vector<Target> targets;
  return targets;
}
inline bool AddTarget(std::string name, TargetRun run, TargetSetUp setUp = nullptr) {
  Targets().push_back({std::move(name), run, setUp});
  return true;
}


inline bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }
inline bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Reports a broken rule and aborts, which libFuzzer takes as a finding and
// keeps the input that caused it.
[[noreturn]] inline void Fail(const std::string& rule, const std::string& detail = {}) {
  std::fprintf(stderr, "\n==== broken rule: %s\n%s\n", rule.c_str(), detail.c_str());
  std::abort();
}

// The first rule a document made by a reader breaks, or empty: a size of 1
// to `maxSide` each way, palette sets of equal length (1 to 256 colours), a
// colour number (and a colour, in true colour) for every pixel of every layer
// and cel (a true-colour picture's colour numbers may not be made yet), and a current layer and frame that exist.
inline std::string DocumentProblem(const Document& d, int32_t maxSide) {
  if (d.width < 1 || d.height < 1 || d.width > maxSide || d.height > maxSide)
    return "size " + std::to_string(d.width) + " x " + std::to_string(d.height);
  if (d.palettes.empty()) return "no palette";
  for (const Palette& p : d.palettes) {
    if (p.colours.size() != d.palettes[0].colours.size()) return "palette sets of unequal length";
    if (p.colours.empty() || p.colours.size() > 256) return "palette of " + std::to_string(p.colours.size());
  }
  if (d.layers.empty()) return "no layer";
  const size_t rgbaCount = d.IsTrueColour() ? d.PixelCount() : 0;
  for (const Layer& l : d.layers) {
    // A true-colour layer makes its colour numbers only when first needed.
    const bool absent = d.IsTrueColour() && l.pixels.empty();
    if (l.pixels.size() != d.PixelCount() && !absent) return "colour numbers of a layer";
    if (l.rgba.size() != rgbaCount) return "colours of a layer";
  }
  if (d.currentLayer < 0 || d.currentLayer >= int32_t(d.layers.size())) return "current layer";
  if (d.frames.empty()) return "no frame";
  if (d.currentFrame < 0 || d.currentFrame >= int32_t(d.frames.size())) return "current frame";
  for (const Frame& f : d.frames) {
    for (const auto& [id, cel] : f.cels)
      if (cel.size() != d.PixelCount() && !(d.IsTrueColour() && cel.empty())) return "colour numbers of a cel";
    for (const auto& [id, cel] : f.rgbaCels)
      if (cel.size() != d.PixelCount()) return "colours of a cel";
  }
  return {};
}

// The largest single allocation made during its lifetime by the thread that
// made the watch or by the worker pool's threads (which readers may hand
// their work to), seen through the sanitizer allocator's hook (installed
// once, on first use). Allocations of other threads (the fuzzer's own) are
// not the reader's and are left out.
class AllocationWatch {
 public:
  AllocationWatch() {
    static const bool hooked = Install();
    (void)hooked;
    Largest().store(0);
    OnThisThread() = true;
    Watching().store(true);
  }
  ~AllocationWatch() {
    Watching().store(false);
    OnThisThread() = false;
  }
  AllocationWatch(const AllocationWatch&) = delete;
  AllocationWatch& operator=(const AllocationWatch&) = delete;

  size_t largest() const { return Largest().load(); }

 private:
  static std::atomic<bool>& Watching() {
    static std::atomic<bool> on{false};
    return on;
  }
  static bool& OnThisThread() {
    static thread_local bool watcher = false;
    return watcher;
  }
  static std::atomic<size_t>& Largest() {
    static std::atomic<size_t> n{0};
    return n;
  }
  static void Note(const volatile void*, size_t n) {
    if (!Watching().load(std::memory_order_relaxed)) return;
    if (!OnThisThread() && !WorkerPool::OnWorkerThread()) return;
    size_t seen = Largest().load(std::memory_order_relaxed);
    while (n > seen && !Largest().compare_exchange_weak(seen, n)) {
    }
  }
  static bool Install() {
    __sanitizer_install_malloc_and_free_hooks(Note, [](const volatile void*) {});
    return true;
  }
};

// Runs `read` under an AllocationWatch and fails the run when one of its
// allocations was above `perByte` bytes an input byte of `size` plus `slack`;
// returns what `read` returned.
template <class Read>
bool WithinAllocations(size_t size, size_t perByte, size_t slack, Read&& read) {
  bool result = false;
  size_t largest = 0;
  {
    AllocationWatch watch;
    result = read();
    largest = watch.largest();
  }
  if (largest > perByte * size + slack)
    Fail("no allocation beyond " + std::to_string(perByte) + " bytes an input byte",
         std::to_string(largest) + " for " + std::to_string(size));
  return result;
}

}  // namespace qrl::fuzz

// Declares the target `name` (the name it is run by, as its file is named):
//   QRL_FUZZ_TARGET(json_fuzz) { ...read data and size...; return 0; }
#define QRL_FUZZ_TARGET(name)                                                                   \
  static int QrlFuzzRun_##name(const uint8_t* data, size_t size);                              \
  [[maybe_unused]] static const bool qrl_fuzz_added_##name = ::qrl::fuzz::AddTarget(#name, QrlFuzzRun_##name); \
  static int QrlFuzzRun_##name(const uint8_t* data, size_t size)
