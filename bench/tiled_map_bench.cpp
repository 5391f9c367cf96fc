// Loading a 1024 x 1024 Tiled map whose one tile layer is base64 and zlib
// (the form Tiled saves by default) through LoadTiledMap, from a file, beside
// the goal of 0.5 s. The cells are varied tile ids with flip bits, so the
// stream is as large as a painted map's. Also the same map as CSV, and as a
// TMJ (JSON) map whose cells are one array of numbers, with the process's
// peak memory (run that case alone to read it: a JSON tree of the array
// would take about a hundred bytes a cell, the reader keeps four).
//   goal_s  the goal a load must stay under
//   load    the machine's load average when the case ran
//
// On a machine at load 10 (RelWithDebInfo): the base64 and zlib map (1.5 MB
// file) loads in 70 ms wall, 27 ms CPU; the CSV one (7.3 MB) in 33 ms wall,
// 13 ms CPU. Both well under the goal. The TMJ map (7.3 MB) at load 1: 15 ms
// and a peak of 39 MB, where reading its array as a JSON tree took 75 ms and
// 225 MB. The CSV map peaks at 39 MB too (46 MB while the XML tree held a
// second copy of its text). Opening the base64 and zlib map in the App, as a
// user does (tile set and map made into canvases): 235 ms at load 8.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/app.h"
#include "app/content_kind.h"
#include "bench/bench_support.h"
#include "document/png_file.h"
#include "interchange/tiled_loader.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

constexpr int kSide = 1024;

uint32_t CellAt(uint32_t i) {
  uint32_t h = i * 2654435761u;
  h ^= h >> 13;
  return (h % 64 + 1) | ((h & 0x100) ? 0x80000000u : 0u);
}

std::string Base64(const std::string& bytes) {
  static const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
    for (int k = 3; k >= 0; --k) out.push_back(letters[(v >> (6 * k)) & 63]);
  }
  if (i < bytes.size()) {
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
    if (i + 1 < bytes.size()) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    out += letters[(v >> 18) & 63];
    out += letters[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? letters[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string JsonMapFile() {
  std::string data;
  for (uint32_t i = 0; i < uint32_t(kSide * kSide); ++i) {
    if (i) data += (i % kSide) ? "," : ",\n";
    data += std::to_string(CellAt(i));
  }
  const std::string side = std::to_string(kSide);
  return "{\"type\":\"map\",\"orientation\":\"orthogonal\",\"width\":" + side + ",\"height\":" + side +
         ",\"tilewidth\":16,\"tileheight\":16,\"tilesets\":[{\"firstgid\":1,\"name\":\"t\",\"tilewidth\":16,"
         "\"tileheight\":16,\"tilecount\":64,\"columns\":8,\"image\":\"t.png\",\"imagewidth\":128,"
         "\"imageheight\":128}],\"layers\":[{\"type\":\"tilelayer\",\"name\":\"Ground\",\"width\":" + side +
         ",\"height\":" + side + ",\"data\":[" + data + "]}]}";
}

std::string MapFile(bool csv) {
  std::string data;
  if (csv) {
    for (uint32_t i = 0; i < uint32_t(kSide * kSide); ++i) {
      data += std::to_string(CellAt(i));
      data += (i + 1) % kSide ? "," : ",\n";
    }
  } else {
    std::string raw(size_t(kSide) * kSide * 4, '\0');
    for (uint32_t i = 0; i < uint32_t(kSide * kSide); ++i)
      for (int k = 0; k < 4; ++k) raw[size_t(i) * 4 + size_t(k)] = char(CellAt(i) >> (8 * k));
    uLongf size = compressBound(uLong(raw.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
              uLong(raw.size()), Z_DEFAULT_COMPRESSION);
    packed.resize(size);
    data = Base64(packed);
  }
  const std::string side = std::to_string(kSide);
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.8\" orientation=\"orthogonal\" width=\"" + side +
         "\" height=\"" + side + "\" tilewidth=\"16\" tileheight=\"16\">\n"
         " <tileset firstgid=\"1\" name=\"t\" tilewidth=\"16\" tileheight=\"16\" tilecount=\"64\" columns=\"8\">"
         "<image source=\"t.png\" width=\"128\" height=\"128\"/></tileset>\n"
         " <layer id=\"1\" name=\"Ground\" width=\"" + side + "\" height=\"" + side + "\">\n  <data encoding=\"" +
         (csv ? std::string("csv\">\n") : std::string("base64\" compression=\"zlib\">\n   ")) + data +
         "\n  </data>\n </layer>\n</map>\n";
}

enum class Form { Zlib, Csv, Json };

void LoadMap(benchmark::State& state, Form form) {
  const fs::path path = fs::temp_directory_path() / (form == Form::Csv    ? "qrl_bench_1024_csv.tmx"
                                                     : form == Form::Zlib ? "qrl_bench_1024_zlib.tmx"
                                                                          : "qrl_bench_1024.tmj");
  std::ofstream(path, std::ios::binary) << (form == Form::Json ? JsonMapFile() : MapFile(form == Form::Csv));
  for (auto _ : state) {
    TiledMap map;
    std::string error;
    if (!LoadTiledMap(path.string(), map, error) || map.layers.size() != 1 ||
        map.layers[0].cells.size() != size_t(kSide) * kSide || map.layers[0].cells[5] != CellAt(5)) {
      state.SkipWithError(("the map did not load: " + error).c_str());
      break;
    }
    benchmark::DoNotOptimize(map.layers[0].cells.data());
  }
  state.counters["file_MB"] = double(fs::file_size(path)) / 1e6;
  state.counters["goal_s"] = 0.5;
  state.counters["load"] = bench::LoadAverage();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024.0;
  fs::remove(path);
}

// The whole open as a user meets it: the file read, the map and its tile
// set made into canvases (the tile-set picture read and fitted, the cells
// converted, the canvas fitted to the layers).
void BM_TiledMap1024OpenInApp(benchmark::State& state) {
  const fs::path folder = fs::temp_directory_path() / "qrl_bench_open_map";
  fs::create_directories(folder);
  const fs::path path = folder / "map.tmx";
  std::ofstream(path, std::ios::binary) << MapFile(false);
  std::vector<uint8_t> rgba, png;
  for (int32_t i = 0; i < 128 * 128; ++i)
    rgba.insert(rgba.end(), {uint8_t(i * 7), uint8_t(i / 128 * 2), uint8_t(i % 128 * 2), 255});
  std::string error;
  EncodePngRgba8(rgba, 128, 128, png, error);
  std::ofstream(folder / "t.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                          std::streamsize(png.size()));
  for (auto _ : state) {
    state.PauseTiming();
    {
      App app;
      App::HeadlessOptions options;
      options.loadSettings = false;
      options.firstCanvas = false;
      options.registerCommands = false;
      app.InitHeadless(options);
      app.shell.hooks.showMessage = [](App::MessageKind, const std::string&, const std::string&) {};
      state.ResumeTiming();
      Session* map = app.OpenFile(path.string());
      state.PauseTiming();
      if (!map || !map->Kind().Has(ContentPart::Map) || map->map.liveMap.width != kSide) {
        state.SkipWithError("the map did not open");
        break;
      }
      app.Shutdown();
    }
    state.ResumeTiming();
  }
  state.counters["goal_s"] = 0.5;
  state.counters["load"] = bench::LoadAverage();
  fs::remove_all(folder);
}

void BM_TiledMap1024Zlib(benchmark::State& state) { LoadMap(state, Form::Zlib); }
void BM_TiledMap1024Csv(benchmark::State& state) { LoadMap(state, Form::Csv); }
void BM_TiledMap1024Json(benchmark::State& state) { LoadMap(state, Form::Json); }
BENCHMARK(BM_TiledMap1024Zlib)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TiledMap1024Csv)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TiledMap1024Json)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TiledMap1024OpenInApp)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace qrl
