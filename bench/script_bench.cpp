// The script engine against the plain luajit program on the same kernels, and
// how soon a runaway script stops after its deadline.
//
// BM_Kernel/<kernel>/<jit> (goal: ratio <= 1.3):
//   ratio    our engine's time / `luajit` (jit on) or `luajit -joff` (jit off)
//            running the same text: the median of the rounds' ratios. Each
//            round runs both sides once, on one processor (this thread and
//            the engine's watchdog pinned to it, luajit under `taskset`),
//            in turns (ours first in even rounds, luajit first in odd ones).
//            Each side times only the kernel, by os.clock in the text, so a
//            loaded machine moves both alike.
//   spread   (largest - smallest round ratio) / ratio: above 0.2, the figure
//            says less than it seems
//   ours_ms, luajit_ms  medians of the rounds; run_ms our whole Run (parse,
//            translation and the collection after it included)
//   QRL_SCRIPT_BENCH_ROUNDS sets the rounds (5).
// With QRL_SCRIPT_BENCH_COUNT=1 each kernel instead runs once on each side at
//   a twentieth of its size under valgrind's callgrind, and
//   ir_ratio    our instructions / luajit's, the start-up of each (the fib
//               kernel at size 0) taken off: repeatable whatever the load for
//               the interpreter (jit off; compiled runs vary with LuaJIT's
//               trace choices), and a guide rather than the time itself (a
//               count hook's instructions cost less than most).
// BM_SetPixels: one qrl.pixels / qrl.set_pixels pass over 1024 x 1024
//   (time only: there is no peer).
// BM_RunawayStops/<loop>/<jit> (goal: late_ms <= 100):
//   late_ms  how long after its 1 s deadline the script was stopped
// Every case reports the load average it ran under.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "document/tests/test_pictures.h"
#include "document/undo_stack.h"
#include "script/script_engine.h"

namespace qrl {
namespace {

struct Kernel {
  const char* name;
  // Plain Lua 5.1, valid Luau too; prints nothing. `@` stands for the size.
  const char* body;
  int size;  // full size; the instruction counts run a twentieth of it (fib: size - 6)
};

const Kernel kKernels[] = {
    {"fib", "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
            "local r = fib(@)\n", 32},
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
     "for i = 1, @ do advance(0.01) end\n", 2000000},
    {"spectral",
     "local function A(i, j) local ij = i + j - 1 return 1.0 / (ij * (ij - 1) * 0.5 + i) end\n"
     "local function Av(x, y, N) for i = 1, N do local a = 0 for j = 1, N do a = a + x[j] * A(i, j) end y[i] = a end end\n"
     "local function Atv(x, y, N) for i = 1, N do local a = 0 for j = 1, N do a = a + x[j] * A(j, i) end y[i] = a end end\n"
     "local function AtAv(x, y, t, N) Av(x, t, N) Atv(t, y, N) end\n"
     "local N = math.floor(math.sqrt(@)) local u, v, t = {}, {}, {}\n"
     "for i = 1, N do u[i] = 1 end\n"
     "for i = 1, 10 do AtAv(u, v, t, N) AtAv(v, u, t, N) end\n", 250000},
    {"strings",
     "local parts = {}\n"
     "for i = 1, @ do parts[i] = string.format('%d:%s', i, string.rep('x', i % 7)) end\n"
     "local s = table.concat(parts, ',')\n"
     "local n = 0 for w in string.gmatch(s, '[^,]+') do n = n + 1 end\n", 300000},
    {"tables",
     "local t = {}\n"
     "local seed = 42\n"
     "for i = 1, @ do seed = (seed * 1103515245 + 12345) % 2147483648 table.insert(t, seed) end\n"
     "table.sort(t)\n"
     "local m = {} for i = 1, @ / 5 do m['k' .. i] = i end\n", 1000000},
};

// The kernel's text at a size, timing itself and writing its seconds.
std::string KernelText(const Kernel& k, int size) {
  std::string body = k.body, n = std::to_string(size);
  for (size_t at = body.find('@'); at != std::string::npos; at = body.find('@', at + n.size())) body.replace(at, 1, n);
  return "local start__ = os.clock()\n" + body + "io.write(os.clock() - start__)\n";
}

int SmallSize(const Kernel& k) { return std::string(k.name) == "fib" ? k.size - 6 : k.size / 20; }

double Seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Our side of one kernel: the engine's print stands in for io.write.
struct OurSide {
  std::string out;
  cmd::Registry registry;
  ScriptEngine engine;
  explicit OurSide(bool jit) : engine(MakeHost()) { engine.useNativeCode = jit; }
  ScriptEngine::Host MakeHost() {
    ScriptEngine::Host host{&registry};
    host.print = [this](const std::string& text) { out += text; };
    return host;
  }
  // The kernel's own seconds, or a negative number when it failed.
  double Run(const Kernel& k, int size, std::string* error = nullptr) {
    std::string text = KernelText(k, size);
    size_t at = text.rfind("io.write(");
    text.replace(at, 8, "print");
    out.clear();
    auto r = engine.Run(text, "bench", 0);
    if (!r.ok && error) *error = r.message;
    return r.ok ? std::atof(out.c_str()) : -1;
  }
};

std::string LuaFile(const Kernel& k, int size) {
  std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("qrl_bench_" + std::to_string(getpid()) + "_" + k.name + ".lua");
  std::ofstream(file) << KernelText(k, size);
  return file.string();
}

// Instructions callgrind counts for a command (0 when it can't).
double Instructions(const std::string& command, const std::string& environment = "") {
  std::string out = bench::CommandOutput(environment + " valgrind --tool=callgrind --smc-check=all-non-file "
                                         "--callgrind-out-file=/dev/null " + command + " 2>&1 >/dev/null");
  size_t at = out.find("Collected : ");
  return at == std::string::npos ? 0 : std::atof(out.c_str() + at + 12);
}

// Our side runs in a program of its own, this one with
// QRL_SCRIPT_BENCH_RUN=<size> and the one case selected; the start-up of
// each side is a run of the fib kernel at size 0.
void CountInstructions(benchmark::State& state, int index, bool jit) {
  const Kernel& k = kKernels[index];
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  auto ours = [&](int kernel, int size) {
    return Instructions(self + " --benchmark_filter='^BM_Kernel/" + std::to_string(kernel) + "/" + (jit ? "1" : "0") + "/'",
                        "QRL_SCRIPT_BENCH_COUNT= QRL_SCRIPT_BENCH_RUN=" + std::to_string(size));
  };
  auto theirs = [&](const Kernel& kernel, int size) {
    return Instructions(std::string("luajit ") + (jit ? "" : "-joff ") + LuaFile(kernel, size));
  };
  const double o = ours(index, SmallSize(k)) - ours(0, 0);
  const double t = theirs(k, SmallSize(k)) - theirs(kKernels[0], 0);
  state.counters["ours_Mir"] = o / 1e6;
  state.counters["luajit_Mir"] = t / 1e6;
  state.counters["ir_ratio"] = t > 0 ? o / t : 0;
}

void BM_Kernel(benchmark::State& state) {
  const int index = int(state.range(0));
  const Kernel& k = kKernels[index];
  bool jit = state.range(1) != 0;
  state.SetLabel(std::string(k.name) + (jit ? " jit" : " nojit"));
  if (const char* size = std::getenv("QRL_SCRIPT_BENCH_RUN")) {
    OurSide side(jit);
    for (auto _ : state) {
      if (side.Run(k, std::atoi(size)) < 0) state.SkipWithError("the kernel failed");
    }
    return;
  }
  const char* count = std::getenv("QRL_SCRIPT_BENCH_COUNT");
  if (count && std::string(count) == "1") {
    for (auto _ : state) CountInstructions(state, index, jit);
    state.counters["load"] = bench::LoadAverage();
    return;
  }
  // Both sides on the processor this thread is on now; the engine made
  // below starts its watchdog there too.
  cpu_set_t saved, one;
  sched_getaffinity(0, sizeof saved, &saved);
  const int cpu = std::max(0, sched_getcpu());
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  sched_setaffinity(0, sizeof one, &one);
  const char* roundsText = std::getenv("QRL_SCRIPT_BENCH_ROUNDS");
  const int rounds = std::max(1, roundsText ? std::atoi(roundsText) : 5);
  const std::string file = LuaFile(k, k.size);
  const std::string peer = "taskset -c " + std::to_string(cpu) + " luajit " + (jit ? "" : "-joff ") + file;
  std::vector<double> ours, theirs, ratios;
  double run = 0;
  {
    OurSide side(jit);
    for (auto _ : state) {
      for (int round = 0; round < rounds; ++round) {
        double o = 0, t = 0;
        for (int turn = 0; turn < 2; ++turn) {
          if ((turn == 0) == (round % 2 == 0)) {
            std::string error;
            double start = Seconds();
            o = side.Run(k, k.size, &error);
            run = Seconds() - start;
            if (o < 0) state.SkipWithError(error.c_str());
          } else {
            t = std::atof(bench::CommandOutput(peer).c_str());
          }
        }
        ours.push_back(o);
        theirs.push_back(t);
        ratios.push_back(t > 0 ? o / t : 0);
      }
      state.SetIterationTime(Median(ours));
    }
  }
  sched_setaffinity(0, sizeof saved, &saved);
  std::filesystem::remove(file);
  const double ratio = Median(ratios);
  state.counters["ours_ms"] = Median(ours) * 1e3;
  state.counters["luajit_ms"] = Median(theirs) * 1e3;
  state.counters["run_ms"] = run * 1e3;
  state.counters["ratio"] = ratio;
  state.counters["spread"] = ratio > 0 ? (*std::max_element(ratios.begin(), ratios.end()) -
                                          *std::min_element(ratios.begin(), ratios.end())) / ratio : 0;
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
