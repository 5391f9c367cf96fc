/*
 * Turns the text of a ".cube" file into a cubic table of 16-bit colours, samples such tables, and
 * decides which paths settings text may open. ParseCubeText gathers the data lines as floats,
 * checks them, resamples 1D tables and tables with another domain onto a lattice over 0..1, then
 * rounds and stamps the result. LoadCubeFile reads the file for it, and LoadRequestedCubeFile runs
 * CheckLutPath before that. The chosen paths live in one set for the whole process, guarded by a
 * mutex.
 */
#include "filters/cube_lut.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/extension.h"
#include "platform/folders.h"
#include "platform/safe_file.h"

namespace qrl {

namespace {

constexpr uint64_t kMaxCubeBytes = 67108864;  // 64 MiB
constexpr uint64_t kMostCubeEntries = 129ull * 129 * 129;  // the largest table read

bool IsBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r'; }

// Reads one decimal float at `pos` after white space (an optional sign,
// digits with an optional point, an optional exponent); false when none is
// there. Hexadecimal, "inf" and "nan" are not numbers here.
bool ReadNumber(std::string_view line, size_t& pos, double& out) {
  while (pos < line.size() && (IsBlank(line[pos]) || line[pos] == '\f' || line[pos] == '\v')) ++pos;
  // from_chars takes no leading plus, so one is stepped over by hand. Words that begin with i or n
  // are turned away before it could read them as infinity or not-a-number; "-inf" falls to the
  // isfinite test.
  size_t at = pos;
  if (at < line.size() && line[at] == '+') ++at;
  if (at >= line.size() || line[at] == '+' || line[at] == 'i' || line[at] == 'I' || line[at] == 'n' || line[at] == 'N')
    return false;
  const auto r = std::from_chars(line.data() + at, line.data() + line.size(), out, std::chars_format::general);
  if (r.ec != std::errc() || !std::isfinite(out)) return false;
  // The position moves on success alone and stops right behind the number: from "0x1 0 0" the
  // first call takes 0, and the next one fails at the x.
  pos = size_t(r.ptr - line.data());
  return true;
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (IsBlank(line[i]) || line[i] == '\f' || line[i] == '\v')) ++i;
    size_t j = i;
    while (j < line.size() && !(IsBlank(line[j]) || line[j] == '\f' || line[j] == '\v')) ++j;
    if (j > i) out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

double WordNumber(const std::vector<std::string_view>& w, size_t i, double fallback) {
  if (i >= w.size()) return fallback;
  const std::string s(w[i]);
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  return end == s.c_str() || !std::isfinite(v) ? fallback : v;
}

// Whole number of a word, saturated; `ok` false when none is readable.
int64_t WordInt(const std::vector<std::string_view>& w, size_t i, bool& ok) {
  ok = false;
  if (i >= w.size()) return 0;
  const std::string s(w[i]);
  char* end = nullptr;
  // strtoll gives 0 for a word without digits and the nearest limit for one too large; the size
  // checks in ParseCubeText refuse both.
  const long long v = std::strtoll(s.c_str(), &end, 10);
  ok = end != s.c_str();
  return v;
}

// Trilinear interpolation in an n x n x n lattice of colour triples (red
// fastest), at whole cell (ir, ig, ib) plus fractions, each channel times
// `unit`.
template <class T>
Rgbf Trilinear(const T* lattice, int32_t n, int32_t ir, int32_t ig, int32_t ib, float fr, float fg, float fb,
               float unit) {
  const size_t nn = size_t(n);
  auto at = [&](int32_t x, int32_t y, int32_t z) {
    // For n = 3, entry (1, 2, 0) is number (0 * 3 + 2) * 3 + 1 = 7, so its red is value 21.
    return lattice + ((size_t(z) * nn + size_t(y)) * nn + size_t(x)) * 3;
  };
  auto lerp = [](float a, float c, float t) { return a + (c - a) * t; };
  float out[3];
  for (int k = 0; k < 3; ++k) {
    // Four edges are blended along red, then pairs along green, then the two results along blue.
    // Each step reads the neighbour at + 1, so callers must keep the cell index at n - 2 or lower.
    const float c00 = lerp(at(ir, ig, ib)[k], at(ir + 1, ig, ib)[k], fr);
    const float c10 = lerp(at(ir, ig + 1, ib)[k], at(ir + 1, ig + 1, ib)[k], fr);
    const float c01 = lerp(at(ir, ig, ib + 1)[k], at(ir + 1, ig, ib + 1)[k], fr);
    const float c11 = lerp(at(ir, ig + 1, ib + 1)[k], at(ir + 1, ig + 1, ib + 1)[k], fr);
    out[k] = lerp(lerp(c00, c10, fg), lerp(c01, c11, fg), fb) * unit;
  }
  return {out[0], out[1], out[2]};
}

}  // namespace

Rgbf SampleLutTrilinear(const float* lat, int32_t n, float r, float g, float b) {
  if (n < 2 || lat == nullptr) return {};
  auto split = [n](float p, int32_t& i, float& f) {
    p = std::clamp(std::isnan(p) ? 0.0f : p, 0.0f, float(n - 1));
    // The last point belongs to the cell before it: for n = 3 and p = 2 this gives i = 1 and f =
    // 1, so i + 1 stays inside the lattice.
    i = std::min(n - 2, int32_t(p));
    f = p - float(i);
  };
  int32_t ir, ig, ib;
  float fr, fg, fb;
  split(r, ir, fr);
  split(g, ig, fg);
  split(b, ib, fb);
  return Trilinear(lat, n, ir, ig, ib, fr, fg, fb, 1.0f);
}

bool ParseCubeText(const std::string& text, FilterSettings& settings, std::string& error) {
  const std::string notCube = "This isn't a .cube look-up table (no LUT_3D_SIZE or LUT_1D_SIZE).";
  if (text.empty()) {
    error = notCube;
    return false;
  }
  int64_t size3 = 0, size1 = 0;
  bool has3 = false, has1 = false;
  double dmin[3] = {0, 0, 0}, dmax[3] = {1, 1, 1};
  std::vector<float> data;
  uint64_t extra = 0;  // data lines past the most the table can have
  size_t lineNo = 0, pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    pos = end + 1;
    ++lineNo;
    line = line.substr(0, line.find('#'));
    size_t first = 0;
    while (first < line.size() && IsBlank(line[first])) ++first;
    if (first >= line.size()) continue;
    const char ch = line[first];
    if ((ch >= '0' && ch <= '9') || ch == '+' || ch == '-' || ch == '.') {
      // Past the most entries the table can have (the size given so far,
      // else the largest table there is) the file cannot load: later data
      // lines are only counted for the sentence, not read or kept.
      const uint64_t most = has3 && size3 >= 2 && size3 <= 129 ? uint64_t(size3 * size3 * size3) : kMostCubeEntries;
      if (extra > 0 || data.size() / 3 >= most) {
        ++extra;
        continue;
      }
      double v[3];
      size_t p = first;
      for (double& x : v) {
        if (!ReadNumber(line, p, x)) {
          error = "Line " + std::to_string(lineNo) + " should have three numbers.";
          return false;
        }
      }
      data.insert(data.end(), {float(v[0]), float(v[1]), float(v[2])});
      continue;
    }
    const std::vector<std::string_view> w = Words(line);
    // A line of form feeds or vertical tabs gets past the IsBlank test above yet holds no words,
    // so w[0] needs this guard.
    if (w.empty()) continue;
    bool ok = false;
    if (w[0] == "LUT_3D_SIZE") {
      size3 = WordInt(w, 1, ok);
      has3 = true;
    } else if (w[0] == "LUT_1D_SIZE") {
      size1 = WordInt(w, 1, ok);
      has1 = true;
    } else if (w[0] == "DOMAIN_MIN" || w[0] == "DOMAIN_MAX") {
      double* d = w[0] == "DOMAIN_MIN" ? dmin : dmax;
      // A bound that is missing or unreadable keeps the value it had, since d[k] is its own
      // fallback.
      for (size_t k = 0; k < 3; ++k) d[k] = WordNumber(w, k + 1, d[k]);
    } else if (w[0] == "LUT_3D_INPUT_RANGE" || w[0] == "LUT_1D_INPUT_RANGE") {
      const double lo = WordNumber(w, 1, 0), hi = WordNumber(w, 2, 1);
      for (int k = 0; k < 3; ++k) { dmin[k] = lo; dmax[k] = hi; }
    }
  }
  if (has3) {
    if (size3 < 2 || size3 > 129) {
      error = "Tables of " + std::to_string(size3) + " steps aren't supported (2 to 129).";
      return false;
    }
  } else if (has1) {
    if (size1 < 2 || size1 > 65536) {
      error = "A 1D table needs 2 to 65536 steps.";
      return false;
    }
  } else {
    error = notCube;
    return false;
  }
  const uint64_t expected = has3 ? uint64_t(size3) * uint64_t(size3) * uint64_t(size3) : uint64_t(size1);
  const uint64_t found = data.size() / 3 + extra;
  if (found != expected) {
    error = "The table should have " + std::to_string(expected) + " entries but has " + std::to_string(found) + ".";
    return false;
  }
  for (int k = 0; k < 3; ++k) {
    // Equal bounds are refused because the resampling divides by their difference.
    if (!(dmax[k] > dmin[k])) {
      error = "The table's DOMAIN_MIN and DOMAIN_MAX don't make sense.";
      return false;
    }
  }
  const int32_t L = has3 ? int32_t(size3) : 33;
  const size_t count = size_t(L) * size_t(L) * size_t(L);
  std::vector<float> kept;
  // No domain is stored with the table, and SampleLut3D spreads 0..255 over the whole lattice, so
  // any other domain has to be worked into the entries here.
  const bool unitDomain = dmin[0] == 0 && dmin[1] == 0 && dmin[2] == 0 && dmax[0] == 1 && dmax[1] == 1 && dmax[2] == 1;
  if (has3 && unitDomain) {
    kept = std::move(data);
  } else {
    kept.resize(count * 3);
    const int32_t S = has3 ? int32_t(size3) : int32_t(size1);
    for (int32_t b = 0; b < L; ++b)
      for (int32_t g = 0; g < L; ++g)
        for (int32_t r = 0; r < L; ++r) {
          const double x[3] = {double(r) / (L - 1), double(g) / (L - 1), double(b) / (L - 1)};
          double p[3];
          // Each lattice colour becomes a position in the source table. With a domain of 0..0.5
          // and S = 3, x = 0.5 gives 0.5 / 0.5 * 2 = 2, the last entry. Positions beyond the table
          // are clamped to its ends.
          for (int k = 0; k < 3; ++k) p[k] = (x[k] - dmin[k]) / (dmax[k] - dmin[k]) * (S - 1);
          float* out = &kept[((size_t(b) * size_t(L) + size_t(g)) * size_t(L) + size_t(r)) * 3];
          if (has3) {
            const Rgbf v = SampleLutTrilinear(data.data(), S, float(p[0]), float(p[1]), float(p[2]));
            out[0] = v.r;
            out[1] = v.g;
            out[2] = v.b;
          } else {
            for (int k = 0; k < 3; ++k) {
              // In a 1D table each channel looks up its own column by its own position, so the
              // channels don't affect each other.
              const double q = std::clamp(p[k], 0.0, double(S - 1));
              const int32_t i = std::min(S - 2, int32_t(q));
              const double f = q - i;
              const double lo = data[size_t(i) * 3 + size_t(k)], hi = data[size_t(i + 1) * 3 + size_t(k)];
              out[k] = float(lo + (hi - lo) * f);
            }
          }
        }
  }
  std::vector<uint16_t> stored(kept.size());
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < kept.size(); ++i) {
    // Entries outside 0..1 are cut off here: 2 is stored as 65535, -1 as 0. 0.5 becomes 32768,
    // since lround takes halves away from zero.
    const float v = std::isnan(kept[i]) ? 0.0f : std::clamp(kept[i], 0.0f, 1.0f);
    stored[i] = uint16_t(std::lround(double(v) * 65535.0));
    // Hashing the rounded values rather than the floats gives tables that end up alike the same
    // stamp.
    h = (h ^ stored[i]) * 16777619u;
  }
  settings.lutsize = L;
  settings.lutdata = std::move(stored);
  // The lowest bit is forced on, so the stamp of a loaded table can't be 0.
  settings.lutstamp = ((h ^ uint32_t(L)) * 16777619u) | 1u;
  return true;
}

bool LoadCubeFile(const std::string& path, FilterSettings& settings, std::string& error) {
  // The safe reader refuses a pipe or a device at once and stops at the
  // limit, so a file that grows while it is read cannot get past it either.
  std::vector<uint8_t> bytes;
  std::string why;
  // The limit is one byte above the allowance, so a file that is too long still arrives with more
  // than kMaxCubeBytes bytes and gets its own sentence below.
  if (!ReadFileBytes(path, bytes, why, kMaxCubeBytes + 1)) {
    error = why.find("pipe") != std::string::npos ? "Couldn't open the file. It is a pipe or a device, not a file."
                                                  : "Couldn't open the file.";
    return false;
  }
  if (bytes.size() > kMaxCubeBytes) {
    error = "The file is too big for a look-up table.";
    return false;
  }
  const std::string text(bytes.begin(), bytes.end());
  bytes = {};
  // Table and path are set in a copy and moved over together, so a new table can't end up beside
  // the old path.
  FilterSettings copy = settings;
  if (!ParseCubeText(text, copy, error)) return false;
  copy.lut = path;
  settings = std::move(copy);
  return true;
}

Rgbf SampleLut3D(const FilterSettings& s, const Rgbf& colour) {
  if (!s.HasLut()) return colour;
  const int32_t L = s.lutsize;
  auto pos = [L](float v, int32_t& i, float& f) {
    // For L = 33, 127.5 gives position 127.5 * 32 / 255 = 16, exactly on a lattice point; 255
    // gives 32, which becomes cell 31 with fraction 1.
    const float p = std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 255.0f) * float(L - 1) / 255.0f;
    i = std::min(L - 2, int32_t(p));
    f = p - float(i);
  };
  int32_t ir, ig, ib;
  float fr, fg, fb;
  pos(colour.r, ir, fr);
  pos(colour.g, ig, fg);
  pos(colour.b, ib, fb);
  // The table holds 16-bit values; 255 / 65535 brings them to 0..255.
  return Trilinear(s.lutdata.data(), L, ir, ig, ib, fr, fg, fb, 0.0038910506f);
}

namespace {
std::mutex gChosenLock;
// The set is made on the first call. Callers must hold gChosenLock while they use the reference.
std::set<std::filesystem::path>& Chosen() {
  static std::set<std::filesystem::path> chosen;
  return chosen;
}

std::filesystem::path Resolved(const std::filesystem::path& p) {
  std::error_code ec;
  // weakly_canonical follows links in the part of the path that exists and tidies the rest, so a
  // file need not exist. An error becomes an empty path, which callers take as "don't accept".
  std::filesystem::path r = std::filesystem::weakly_canonical(p, ec);
  return ec ? std::filesystem::path() : r;
}
}  // namespace

std::filesystem::path LutFolder() { return UserDataDir() / "luts"; }

void RememberChosenLut(const std::string& path) {
  const std::filesystem::path r = Resolved(std::filesystem::u8path(path));
  if (r.empty()) return;
  std::lock_guard<std::mutex> lock(gChosenLock);
  Chosen().insert(r);
}

std::string CheckLutPath(const std::string& path, const std::filesystem::path& folder) {
  const std::string refused =
      "The look-up table \"" + path +
      "\" wasn't read: settings may only name a .cube file you chose or one in the look-up-table folder.";
  const std::filesystem::path p = std::filesystem::u8path(path);
  const std::string ext = LowerExtension(p);
  if (path.empty() || ext != ".cube" || !p.is_absolute()) return refused;
  // Links and ".." are resolved first, so neither can lead out of the folder.
  const std::filesystem::path r = Resolved(p);
  if (r.empty()) return refused;
  {
    std::lock_guard<std::mutex> lock(gChosenLock);
    if (Chosen().count(r)) return {};
  }
  const std::filesystem::path base = Resolved(folder);
  if (base.empty()) return refused;
  auto b = base.begin();
  auto i = r.begin();
  // Whole components are compared, not characters, so "/d/luts2/x.cube" doesn't pass for
  // "/d/luts". A trailing separator on the folder shows up as an empty last component and ends the
  // loop. A path that runs out here or just after is the folder itself or lies above it.
  for (; b != base.end() && !b->empty(); ++b, ++i)
    if (i == r.end() || *i != *b) return refused;
  if (i == r.end()) return refused;
  return {};
}

bool LoadRequestedCubeFile(const std::string& path, FilterSettings& settings, std::string& error) {
  const std::string refused = CheckLutPath(path, LutFolder());
  if (!refused.empty()) {
    error = refused;
    return false;
  }
  return LoadCubeFile(path, settings, error);
}

}  // namespace qrl
