// Temporary folders and the Python helpers of the PNG tests.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/json.h"

namespace qrl::testing {

// A fresh folder under the system's temporary folder, removed with the value.
class TempFolder {
 public:
  explicit TempFolder(const std::string& name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() /
            ("qrl_" + name + "_" + std::to_string(getpid()) + "_" + (info ? info->name() : "x"));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs a command; its standard output, and its exit status in `status`.
inline std::string RunCommand(const std::string& command, int* status = nullptr) {
  std::string text;
  int rc = -1;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    rc = pclose(pipe);
  }
  if (status) *status = rc;
  return text;
}

inline std::string Quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

inline std::string PythonTool(const std::string& script) {
  return std::string("/usr/bin/python3 ") + QRL_SOURCE_DIR + "/document/tests/" + script;
}

// What Pillow reads from PNG files (png_describe.py), parsed: one entry a
// file, in order. One run for many files, as Python takes a while to start.
inline std::vector<json::Value> DescribePngs(const std::vector<std::filesystem::path>& files) {
  std::string command = PythonTool("png_describe.py");
  for (const auto& f : files) command += " " + Quoted(f);
  const std::string text = RunCommand(command + " 2>&1");
  json::Value v;
  EXPECT_TRUE(json::Parse(text, v)) << text;
  EXPECT_EQ(v.items.size(), files.size()) << text;
  v.items.resize(files.size());
  return v.items;
}

inline void WriteBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace qrl::testing
