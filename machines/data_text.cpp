/*
 * Turns bytes into the contents of a data file. The path yields both the form and the array or
 * label name, which are then passed to DataFileText along with the bytes.
 */
#include "machines/data_text.h"

#include <cstdio>

#include "base/extension.h"

namespace qrl {

DataForm DataFormFromPath(const std::filesystem::path& path) {
  const std::string ext = LowerExtension(path);
  if (ext == ".h" || ext == ".c") return DataForm::C;
  if (ext == ".asm" || ext == ".s" || ext == ".inc") return DataForm::Assembler;
  return DataForm::Binary;
}

std::string DataSymbolFromPath(const std::filesystem::path& path, const std::string& fallback) {
  std::string symbol = path.stem().string();
  for (char& ch : symbol) {
    const bool ascii = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    // Works byte by byte, so a two-byte UTF-8 letter becomes two underscores.
    if (!ascii) ch = '_';
  }
  return symbol.empty() ? fallback : symbol;
}

std::string DataFileText(const std::vector<uint8_t>& bytes, DataForm form, const std::string& symbol,
                         const std::string& comment) {
  if (form == DataForm::Binary) return std::string(bytes.begin(), bytes.end());
  std::string text;
  char item[16];
  if (form == DataForm::C) {
    text = "// " + comment + "\nconst unsigned char " + symbol + "[" + std::to_string(bytes.size()) + "] = {\n";
    for (size_t i = 0; i < bytes.size(); ++i) {
      text += i % 16 == 0 ? "    " : " ";
      std::snprintf(item, sizeof item, "0x%02X,", bytes[i]);
      text += item;
      // A full last line of 16 gets one newline, not two, because both conditions share this test.
      if (i % 16 == 15 || i + 1 == bytes.size()) text += "\n";
    }
    return text + "};\n";
  }
  text = "; " + comment + "\n" + symbol + ":\n";
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The comma goes before an item here, so no line ends with one; the C list may end with one.
    text += i % 16 == 0 ? "    db " : ",";
    std::snprintf(item, sizeof item, "$%02X", bytes[i]);
    text += item;
    if (i % 16 == 15 || i + 1 == bytes.size()) text += "\n";
  }
  return text;
}

}  // namespace qrl
