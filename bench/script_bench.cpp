// The script engine against the plain luajit program on the same kernels, and
// how soon a runaway script stops after its deadline.
//
// BM_Kernel/<kernel>/<jit> (goal: ratio <= 1.3):
//   ratio   our engine's time / `luajit` (jit on) or `luajit -joff` (jit off)
//           running the same text; each side times only the kernel itself, in
//           processor time of the thread that runs it (os.clock on luajit's
//           side), best of three, so a loaded machine moves both alike
// BM_SetPixels: one qrl.pixels / qrl.set_pixels pass over 1024 x 1024
//   (time only: there is no peer).
// BM_RunawayStops/<loop>/<jit> (goal: late_ms <= 100):
//   late_ms  how long after its 1 s deadline the script was stopped
// Every case reports the load average it ran under.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_support.h"
#include "document/tests/test_pictures.h"
#include "document/undo_stack.h"
#include "script/script_engine.h"

namespace qrl {
namespace {

struct Kernel {
  const char* name;
  const char* body;  // plain Lua 5.1, valid Luau too; prints nothing
};

const Kernel kKernels[] = {
    {"fib", "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
            "local r = fib(32)\n"},
    {"nbody",
     "local sqrt = math.sqrt\n"
     "local bodies = {}\n"
     "for i = 1, 5 do bodies[i] = {x = i, y = i * 0.5, z = -i, vx = 0.01 * i, vy = 0, vz = 0.02, mass = 1 + i} end\n"
     "local function advance(dt)\n"
     "  local n = 5\n"
     "  for i = 1, n do\n"
     "    local bi = bodies[i]\n"
     "    for j = i + 1, n do\n"
     "      local bj = bodies[j]\n"
     "      local dx, dy, dz = bi.x - bj.x, bi.y - bj.y, bi.z - bj.z\n"
     "      local d2 = dx * dx + dy * dy + dz * dz\n"
     "      local mag = dt / (d2 * sqrt(d2))\n"
     "      bi.vx = bi.vx - dx * bj.mass * mag; bj.vx = bj.vx + dx * bi.mass * mag\n"
     "      bi.vy = bi.vy - dy * bj.mass * mag; bj.vy = bj.vy + dy * bi.mass * mag\n"
     "      bi.vz = bi.vz - dz * bj.mass * mag; bj.vz = bj.vz + dz * bi.mass * mag\n"
     "    end\n"
     "  end\n"
     "  for i = 1, n do local b = bodies[i] b.x = b.x + dt * b.vx b.y = b.y + dt * b.vy b.z = b.z + dt * b.vz end\n"
     "end\n"
     "for i = 1, 2000000 do advance(0.01) end\n"},
    {"spectral",
     "local function A(i, j) local ij = i + j - 1 return 1.0 / (ij * (ij - 1) * 0.5 + i) end\n"
     "local function Av(x, y, N) for i = 1, N do local a = 0 for j = 1, N do a = a + x[j] * A(i, j) end y[i] = a end end\n"
     "local function Atv(x, y, N) for i = 1, N do local a = 0 for j = 1, N do a = a + x[j] * A(j, i) end y[i] = a end end\n"
     "local function AtAv(x, y, t, N) Av(x, t, N) Atv(t, y, N) end\n"
     "local N = 500 local u, v, t = {}, {}, {}\n"
     "for i = 1, N do u[i] = 1 end\n"
     "for i = 1, 10 do AtAv(u, v, t, N) AtAv(v, u, t, N) end\n"},
    {"strings",
     "local parts = {}\n"
     "for i = 1, 300000 do parts[i] = string.format('%d:%s', i, string.rep('x', i % 7)) end\n"
     "local s = table.concat(parts, ',')\n"
     "local n = 0 for w in string.gmatch(s, '[^,]+') do n = n + 1 end\n"},
    {"tables",
     "local t = {}\n"
     "local seed = 42\n"
     "for i = 1, 1000000 do seed = (seed * 1103515245 + 12345) % 2147483648 table.insert(t, seed) end\n"
     "table.sort(t)\n"
     "local m = {} for i = 1, 200000 do m['k' .. i] = i end\n"},
};

double Seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The kernel's own time as the luajit program measures it.
double LuajitSeconds(const Kernel& k, bool jit) {
  std::filesystem::path file = std::filesystem::temp_directory_path() / (std::string("qrl_bench_") + k.name + ".lua");
  std::ofstream(file) << "local __start = os.clock()\n" << k.body << "io.write(os.clock() - __start)\n";
  double best = 0;
  for (int i = 0; i < 3; ++i) {
    std::string out = bench::CommandOutput(std::string("luajit ") + (jit ? "" : "-joff ") + file.string());
    double t = std::atof(out.c_str());
    if (i == 0 || t < best) best = t;
  }
  return best;
}

void BM_Kernel(benchmark::State& state) {
  const Kernel& k = kKernels[state.range(0)];
  bool jit = state.range(1) != 0;
  state.SetLabel(std::string(k.name) + (jit ? " jit" : " nojit"));
  cmd::Registry registry;
  ScriptEngine engine(ScriptEngine::Host{&registry});
  engine.useNativeCode = jit;
  double ours = 0;
  for (auto _ : state) {
    for (int i = 0; i < 3; ++i) {
      double start = ThreadSeconds();
      auto r = engine.Run(k.body, "bench", 0);
      double t = ThreadSeconds() - start;
      if (!r.ok) state.SkipWithError(r.message.c_str());
      if (i == 0 || t < ours) ours = t;
    }
    state.SetIterationTime(ours);
  }
  double theirs = LuajitSeconds(k, jit);
  state.counters["ours_ms"] = ours * 1e3;
  state.counters["luajit_ms"] = theirs * 1e3;
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
  state.counters["load"] = bench::LoadAverage();
}
BENCHMARK(BM_Kernel)->ArgsProduct({{0, 1, 2, 3, 4}, {1, 0}})->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SetPixels(benchmark::State& state) {
  auto doc = testing::PalettePicture(1024, 1024, {{0, 0, 0}, {255, 255, 255}});
  UndoStack undo;
  cmd::Registry registry;
  ScriptEngine::Host host;
  host.registry = &registry;
  host.activeDocument = [&] { return doc.get(); };
  host.undoStack = [&] { return &undo; };
  ScriptEngine engine(host);
  const char* source =
      "local b, w, h = qrl.pixels()\n"
      "for i = 0, w * h - 1 do buffer.writeu8(b, i, (i + 1) % 2) end\n"
      "qrl.set_pixels(b)\n";
  for (auto _ : state) {
    auto r = engine.Run(source, "pixels", 0);
    if (!r.ok) state.SkipWithError(r.message.c_str());
  }
  state.counters["load"] = bench::LoadAverage();
}
BENCHMARK(BM_SetPixels)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_RunawayStops(benchmark::State& state) {
  const char* loops[] = {"while true do end", "for i = 1, 1e10 do end"};
  bool jit = state.range(1) != 0;
  state.SetLabel(std::string(loops[state.range(0)]) + (jit ? " jit" : " nojit"));
  ScriptEngine engine(ScriptEngine::Host{});
  engine.useNativeCode = jit;
  double late = 0;
  for (auto _ : state) {
    double start = Seconds();
    auto r = engine.Run(loops[state.range(0)], "runaway", 1.0);
    late = Seconds() - start - 1.0;
    if (r.ok) state.SkipWithError("the runaway was not stopped");
  }
  state.counters["late_ms"] = late * 1e3;
  state.counters["load"] = bench::LoadAverage();
}
BENCHMARK(BM_RunawayStops)->ArgsProduct({{0, 1}, {1, 0}})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qrl
