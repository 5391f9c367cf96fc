// A streamed answer of 40 MB padded with blanks (one event, one line), read as
// it arrives in 16 KB chunks against the same bytes fed in one piece. Each line is searched for its end once, however many chunks bring
// it, so the two take about as long; the ratio printed is the chunked read's
// time over the whole one's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "online/ai/stream.h"

namespace qrl {
namespace {

// One local-server event whose text is "Hello" and 40 MB of blanks: a single
// line that arrives in 2,560 chunks.
const std::string& PaddedStream() {
  static const std::string stream = "data: {\"choices\":[{\"delta\":{\"content\":\"Hello" +
                                    std::string(size_t(40) << 20, ' ') + "\"}}]}\n\ndata: [DONE]\n\n";
  return stream;
}

void Read(size_t chunk) {
  ai::StreamParser parser(ai::Provider::Local);
  const std::string_view stream = PaddedStream();
  for (size_t at = 0; at < stream.size(); at += chunk) parser.Feed(stream.substr(at, chunk));
  std::string body, error;
  benchmark::DoNotOptimize(parser.Finish(body, error));
}

void BM_StreamedIn16KbChunks(benchmark::State& state) {
  for (auto _ : state) Read(16384);
}
BENCHMARK(BM_StreamedIn16KbChunks)->Unit(benchmark::kMillisecond);

void BM_StreamedWhole(benchmark::State& state) {
  for (auto _ : state) Read(PaddedStream().size());
}
BENCHMARK(BM_StreamedWhole)->Unit(benchmark::kMillisecond);

double Seconds(size_t chunk) {
  const auto start = std::chrono::steady_clock::now();
  Read(chunk);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Ratio {
  Ratio() {
    const double whole = Seconds(PaddedStream().size()), chunked = Seconds(16384);
    std::printf("40 MB stream: in 16 KB chunks %.2f s, whole %.2f s, ratio %.2f\n", chunked, whole, chunked / whole);
  }
} g_ratio;

}  // namespace
}  // namespace qrl
