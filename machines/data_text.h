#pragma once
// The data files of the exports for games: the bytes themselves, or the same
// bytes as C source or assembler text, chosen by the file's extension.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qrl {

// How a data file holds its bytes, by the file's extension (any case): ".h"
// and ".c" C source, ".asm", ".s" and ".inc" assembler, anything else the
// bytes themselves.
enum class DataForm : int32_t { Binary = 0, C = 1, Assembler = 2 };
DataForm DataFormFromPath(const std::filesystem::path& path);

// The symbol of a data file: its name without folder and extension, every
// character other than an ASCII letter or digit made "_"; `fallback` when
// that leaves nothing.
std::string DataSymbolFromPath(const std::filesystem::path& path, const std::string& fallback);

// A data file's contents: the bytes themselves; C source ("// " comment, a
// const unsigned char array named by the symbol, sixteen "0x%02X," a line);
// or assembler ("; " comment, the symbol as a label, sixteen "$%02X" a line
// after "db").
std::string DataFileText(const std::vector<uint8_t>& bytes, DataForm form, const std::string& symbol,
                         const std::string& comment);

}  // namespace qrl
