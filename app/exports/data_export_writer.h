#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qrl {

// Makes a data export's file contents for `path`; false with a sentence in
// `error` when it can't.
using DataExportWriter =
    std::function<bool(const std::filesystem::path& path, std::vector<uint8_t>& bytes, std::string& error)>;

}  // namespace qrl
