#pragma once
// What the encoder tests share: netpbm's readers as outside judges of the
// files written (a test skips when the tool is missing), a walk over an IFF
// file's chunks, and an unpacker of PackBits data written from the format's
// description.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace qrl::exporter::judge {

namespace fs = std::filesystem;

inline std::string FindTool(const char* name) {
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/"}) {
    const std::string path = std::string(dir) + name;
    if (fs::exists(path)) return path;
  }
  return {};
}

// A folder of its own for one test's files, removed at the end unless
// QRL_KEEP_SCRATCH is set (to look at what a failing test wrote).
struct ScratchFolder {
  fs::path path;
  explicit ScratchFolder(const std::string& name)
      : path(fs::temp_directory_path() / ("qrl_retro_" + name + "_" + std::to_string(getpid()))) {
    fs::create_directories(path);
  }
  ~ScratchFolder() {
    if (std::getenv("QRL_KEEP_SCRATCH")) return;
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

inline void WriteFile(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<uint8_t> ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A binary PPM as 8-bit RGB triples (any maxval scaled to 255, rounded).
struct Ppm {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

inline bool ReadPpm(const fs::path& p, Ppm& ppm) {
  const std::vector<uint8_t> b = ReadFile(p);
  size_t pos = 2;
  const auto next = [&](int& v) {
    while (pos < b.size() && (std::isspace(b[pos]) || b[pos] == '#')) {
      if (b[pos] == '#')
        while (pos < b.size() && b[pos] != '\n') ++pos;
      else
        ++pos;
    }
    v = 0;
    bool any = false;
    while (pos < b.size() && std::isdigit(b[pos])) {
      v = v * 10 + (b[pos++] - '0');
      any = true;
    }
    return any;
  };
  if (b.size() < 2 || b[0] != 'P' || b[1] != '6') return false;
  int maxval = 0;
  if (!next(ppm.width) || !next(ppm.height) || !next(maxval) || maxval < 1 || maxval > 65535) return false;
  ++pos;
  const size_t n = size_t(ppm.width) * size_t(ppm.height) * 3;
  const size_t sample = maxval > 255 ? 2 : 1;
  if (b.size() < pos + n * sample) return false;
  ppm.rgb.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t v = sample == 1 ? b[pos + i] : uint32_t(b[pos + 2 * i] << 8 | b[pos + 2 * i + 1]);
    ppm.rgb[i] = uint8_t((v * 255 + uint32_t(maxval) / 2) / uint32_t(maxval));
  }
  return true;
}

// Runs `tool` on `input` (a file in `folder`), its PPM output read into
// `ppm`. False with a note in `why` when the tool fails.
inline bool Decode(const std::string& tool, const fs::path& input, Ppm& ppm, std::string& why) {
  const fs::path output = input.string() + ".ppm";
  const std::string command = tool + " '" + input.string() + "' > '" + output.string() + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) {
    why = tool + " failed on " + input.filename().string();
    return false;
  }
  if (!ReadPpm(output, ppm)) {
    why = tool + " wrote no picture for " + input.filename().string();
    return false;
  }
  return true;
}

// The chunks of a FORM, by identifier (a repeated identifier: the data of
// each in order). Fails the test when the file's structure is broken.
inline std::multimap<std::string, std::vector<uint8_t>> IffChunks(const std::vector<uint8_t>& file) {
  std::multimap<std::string, std::vector<uint8_t>> chunks;
  const auto be32 = [&file](size_t at) {
    return uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 | uint32_t(file[at + 2]) << 8 | file[at + 3];
  };
  EXPECT_GE(file.size(), 12u);
  if (file.size() < 12) return chunks;
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "FORM");
  EXPECT_EQ(be32(4), file.size() - 8);
  EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 12), "ILBM");
  size_t at = 12;
  while (at + 8 <= file.size()) {
    const std::string id(file.begin() + long(at), file.begin() + long(at) + 4);
    const size_t length = be32(at + 4);
    EXPECT_LE(at + 8 + length, file.size()) << id;
    if (at + 8 + length > file.size()) break;
    chunks.emplace(id, std::vector<uint8_t>(file.begin() + long(at + 8), file.begin() + long(at + 8 + length)));
    at += 8 + length + (length % 2);
  }
  EXPECT_EQ(at, file.size());
  return chunks;
}

// Unpacks PackBits data (n >= 0: n + 1 bytes as they are; -127..-1: the next
// byte 1 - n times; -128: nothing) until `want` bytes are out; `at` moves on.
inline std::vector<uint8_t> Unpack(const std::vector<uint8_t>& packed, size_t& at, size_t want) {
  std::vector<uint8_t> out;
  while (out.size() < want && at < packed.size()) {
    const int8_t n = int8_t(packed[at++]);
    if (n >= 0) {
      for (int i = 0; i <= n && at < packed.size(); ++i) out.push_back(packed[at++]);
    } else if (n != -128 && at < packed.size()) {
      out.insert(out.end(), size_t(1 - n), packed[at++]);
    }
  }
  return out;
}

inline uint32_t Be16(const std::vector<uint8_t>& b, size_t at) { return uint32_t(b[at]) << 8 | b[at + 1]; }

}  // namespace qrl::exporter::judge
