/*
 * Finds and removes block formats kept as text entries in the settings; lookup stops at the first
 * entry of a name, while removal takes out every match.
 */
#include <algorithm>

#include "app/app.h"
#include "mapobjects/block_format.h"

namespace qrl {

bool App::FindSavedBlockFormat(const std::string& name, BlockFormat& format) const {
  for (const std::string& text : settings.block_format) {
    BlockFormat f;
    std::string saved;
    // Parsed into a local, so a failed search leaves the caller's format untouched.
    if (BlockFormat::FromText(text, f, saved) && saved == name) {
      format = f;
      return true;
    }
  }
  return false;
}

bool App::RemoveSavedBlockFormats(const std::string& name) {
  auto& list = settings.block_format;
  const size_t before = list.size();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const std::string& text) { return IsSavedFormatNamed(text, name); }),
             list.end());
  return list.size() < before;
}

}  // namespace qrl
