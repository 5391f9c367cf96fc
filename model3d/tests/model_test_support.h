#pragma once
// Small helpers the model tests share.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "model3d/model3d.h"

namespace qrl::testing {

inline std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Side files from a table of names; every name asked for is noted in `asked`.
inline ModelFileReader Files(std::map<std::string, std::string> files, std::vector<std::string>* asked = nullptr) {
  return [files, asked](const std::string& name, std::vector<uint8_t>& out) {
    if (asked) asked->push_back(name);
    const auto f = files.find(name);
    if (f == files.end()) return false;
    out = Bytes(f->second);
    return true;
  };
}

}  // namespace qrl::testing
