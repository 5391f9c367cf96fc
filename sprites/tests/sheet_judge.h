// Running the outside readers of sprites/tests/ (Python scripts written from
// the formats' published descriptions) on texts our writers made.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/json.h"

namespace qrl::sheet_judge {

inline const char* const kPython = "/usr/bin/python3";

inline bool HavePython() { return std::filesystem::exists(kPython); }

// Writes each text to a file of a fresh temporary folder, runs the script on
// all of them at once (Python takes a while to start) and returns its parsed
// JSON output; false with the script's output in `failure` otherwise.
inline bool RunJudge(const std::string& script, const std::vector<std::string>& texts, json::Value& result,
                     std::string& failure) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() /
                          ("qrl_sheet_judge_" + std::to_string(::getpid()) + "_" + script);
  fs::create_directories(folder);
  std::string command = std::string(kPython) + " '" + QRL_SOURCE_DIR + "/sprites/tests/" + script + "'";
  for (size_t i = 0; i < texts.size(); ++i) {
    const fs::path file = folder / ("sheet" + std::to_string(i));
    std::ofstream(file, std::ios::binary) << texts[i];
    command += " '" + file.string() + "'";
  }
  std::string output;
  int status = -1;
  if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    status = pclose(pipe);
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  if (status != 0 || !json::Parse(output, result) || result.items.size() != texts.size()) {
    failure = output;
    return false;
  }
  return true;
}

// "a, b, c" of a JSON list of numbers or strings; "-" for null.
inline std::string JoinedList(const json::Value* list) {
  if (!list || list->type != json::Type::Array) return "-";
  std::string text;
  for (const json::Value& item : list->items) {
    if (!text.empty()) text += ", ";
    text += item.type == json::Type::Number ? std::to_string(int64_t(item.number)) : item.text;
  }
  return text;
}

}  // namespace qrl::sheet_judge
