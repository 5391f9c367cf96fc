// settings.ini on any text. Every value read lies within its range and every
// list within its length, and the record's text reads back to a record whose
// text is the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/settings.h"

namespace {

void CheckRanges(const qrl::Settings& s) {
  using qrl::fuzz::Fail;
  if (s.theme < 0 || s.theme > 2) Fail("theme within 0..2", std::to_string(s.theme));
  if (s.open_colours < 2 || s.open_colours > 256) Fail("open_colours within 2..256");
  if (s.open_dither > 3) Fail("open_dither within 0..3");
  if (s.depth_method > 2) Fail("depth_method within 0..2");
  if (s.open_kind > 4) Fail("open_kind within 0..4");
  if (s.mcp_port < 1024 || s.mcp_port > 65535) Fail("mcp_port within 1024..65535");
  if (s.mcp_access < 1 || s.mcp_access > 3) Fail("mcp_access within 1..3");
  if (s.ai_access < 1 || s.ai_access > 3) Fail("ai_access within 1..3");
  if (s.map_empty > 1) Fail("map_empty 0 or 1");
  if (s.recent.size() > 10) Fail("at most 10 recent files");
  if (s.block_format.size() > 64) Fail("at most 64 block formats");
  if (s.ai_account.size() > 32) Fail("at most 32 assistant accounts");
  for (const auto* list : {&s.recent, &s.block_format})
    for (const std::string& entry : *list)
      if (entry.size() > 4096) Fail("no list entry longer than 4096 bytes");
}

}  // namespace

QRL_FUZZ_TARGET(settings_ini_fuzz) {
  using namespace qrl;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Settings settings;
  settings.Parse(text);
  CheckRanges(settings);
  const std::string written = settings.ToText();
  Settings back;
  back.Parse(written);
  CheckRanges(back);
  if (back.ToText() != written) fuzz::Fail("the settings text reads back to the same record", written);
  // A value goes into the file escaped and comes back whole.
  if (UnescapeSettingValue(EscapeSettingValue(text)) != text) fuzz::Fail("an escaped value unescapes to itself");
  return 0;
}
