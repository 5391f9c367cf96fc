// The three Mega Drive compressions on a 64 KB level beside zlib at level 9
// (compress2), each compressing a plane map of 256 x 128 tile words and 64 KB
// of tile art, and each decompressor reading its own stream back.
//   bytes_out  the compressed size
//   ratio      the compressed size / the input's
//   MB/s       input bytes a second
// Moduled Kosinski keeps 65,535 bytes at most, so it is given the input less
// its last byte. The Sizes cases give the compressed sizes of the tests'
// corpus beside zlib's.
//
// On a machine at load 4 to 5, compressed bytes and time for the level map
// (65,536 bytes): Kosinski 1,112 in 37 ms, moduled Kosinski 1,574 in 26 ms,
// Enigma 12,260 in 1 ms, Nemesis 11,903 in 4 ms, zlib 554 in 1 ms. For the
// tile art: Kosinski 7,995 in 49 ms, moduled 12,772 in 16 ms, Enigma 42,022
// in 1 ms, Nemesis 22,499 in 25 ms, zlib 6,351 in 10 ms. Kosinski's time goes
// to the match search (up to 4,096 earlier places a position). The
// decompressors run at 70 to 460 MB/s.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "retro/enigma.h"
#include "retro/kosinski.h"
#include "retro/nemesis.h"
#include "retro/tests/compression_corpus.h"

namespace qrl {
namespace {

using Bytes = std::vector<uint8_t>;

const Bytes& LevelMap() {
  static const Bytes map = testing::CorpusLevelMap(256, 128, 7);
  static_assert(256 * 128 * 2 == 65536);
  return map;
}

const Bytes& TileArt() {
  static const Bytes art = testing::CorpusTileArt(2048, 8);
  return art;
}

using Compressor = std::function<Bytes(const Bytes&)>;
using Decompressor = std::function<bool(const Bytes&, Bytes&)>;

Bytes KosinskiWhole(const Bytes& in) {
  Bytes out;
  codec::KosinskiCompress(in.data(), in.size(), out);
  return out;
}

Bytes KosinskiModuled(const Bytes& in) { return codec::KosinskiModuledCompress(in.data(), in.size() - 1); }

Bytes Zlib9(const Bytes& in) {
  uLongf size = compressBound(uLong(in.size()));
  Bytes out(size);
  if (compress2(out.data(), &size, in.data(), uLong(in.size()), 9) != Z_OK) return {};
  out.resize(size);
  return out;
}

void Report(benchmark::State& state, size_t in, size_t out) {
  state.counters["bytes_out"] = double(out);
  state.counters["ratio"] = double(out) / double(in);
  state.counters["MB/s"] = benchmark::Counter(double(in), benchmark::Counter::kIsIterationInvariantRate,
                                              benchmark::Counter::kIs1000);
  state.counters["load"] = bench::LoadAverage();
}

void Compress(benchmark::State& state, const Bytes& (*input)(), Compressor compress) {
  const Bytes& in = input();
  Bytes out;
  for (auto _ : state) {
    out = compress(in);
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, in.size(), out.size());
}

void Decompress(benchmark::State& state, const Bytes& (*input)(), Compressor compress, Decompressor decompress) {
  const Bytes& in = input();
  const Bytes stream = compress(in);
  Bytes out;
  for (auto _ : state) {
    if (!decompress(stream, out)) {
      state.SkipWithError("the stream did not decode");
      return;
    }
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, out.size(), stream.size());
}

void RegisterAll() {
  struct Codec {
    const char* name;
    Compressor compress;
    Decompressor decompress;
  };
  const std::vector<Codec> codecs = {
      {"Kosinski", KosinskiWhole,
       [](const Bytes& s, Bytes& o) { return codec::KosinskiDecompress(s.data(), s.size(), o); }},
      {"KosinskiModuled", KosinskiModuled,
       [](const Bytes& s, Bytes& o) { return codec::KosinskiModuledDecompress(s.data(), s.size(), o); }},
      {"Enigma", [](const Bytes& in) { return codec::EnigmaCompress(in.data(), in.size()); },
       [](const Bytes& s, Bytes& o) { return codec::EnigmaDecompress(s.data(), s.size(), o); }},
      {"Nemesis", [](const Bytes& in) { return codec::NemesisCompress(in.data(), in.size()); },
       [](const Bytes& s, Bytes& o) { return codec::NemesisDecompress(s.data(), s.size(), o); }},
      {"Zlib9", Zlib9,
       [](const Bytes& s, Bytes& o) {
         uLongf size = 65536;
         o.resize(size);
         const bool ok = uncompress(o.data(), &size, s.data(), uLong(s.size())) == Z_OK;
         o.resize(size);
         return ok;
       }},
  };
  const std::vector<std::pair<const char*, const Bytes& (*)()>> inputs = {{"LevelMap64K", LevelMap},
                                                                          {"TileArt64K", TileArt}};
  for (const auto& [inputName, input] : inputs)
    for (const Codec& c : codecs) {
      benchmark::RegisterBenchmark((std::string("Compress/") + c.name + "/" + inputName).c_str(), Compress, input,
                                   c.compress)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark((std::string("Decompress/") + c.name + "/" + inputName).c_str(), Decompress,
                                   input, c.compress, c.decompress)
          ->Unit(benchmark::kMicrosecond);
    }
}

// The compressed sizes of the tests' corpus beside zlib's, as counters (one
// case an input; its time is all four compressions together).
void CorpusSizes(benchmark::State& state, const Bytes& in) {
  Bytes kosinski, enigma, nemesis, zlib;
  for (auto _ : state) {
    kosinski = KosinskiWhole(in);
    enigma = codec::EnigmaCompress(in.data(), in.size());
    nemesis = codec::NemesisCompress(in.data(), in.size());
    zlib = Zlib9(in);
  }
  state.counters["in"] = double(in.size());
  state.counters["kosinski"] = double(kosinski.size());
  if (in.size() <= 65535) state.counters["moduled"] = double(codec::KosinskiModuledCompress(in.data(), in.size()).size());
  state.counters["enigma"] = double(enigma.size());
  state.counters["nemesis"] = double(nemesis.size());
  state.counters["zlib9"] = double(zlib.size());
}

void RegisterCorpus() {
  for (const testing::CorpusInput& c : testing::CompressionCorpus())
    benchmark::RegisterBenchmark(("Sizes/" + c.name).c_str(), CorpusSizes, c.bytes)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
}

const bool kRegistered = (RegisterAll(), RegisterCorpus(), true);

}  // namespace
}  // namespace qrl
