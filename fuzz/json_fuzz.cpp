// The JSON reader on any text. A refused text gets a sentence with its place;
// a text that was read writes out, compact and indented, to texts that read
// back as the same value, and ParseFrom reads the same value from it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.h"
#include "fuzz/fuzz_support.h"

QRL_FUZZ_TARGET(json_fuzz) {
  using namespace qrl;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  json::Value value;
  std::string error;
  if (!json::Parse(text, value, &error)) {
    if (error.empty()) fuzz::Fail("a refused JSON text gets a sentence");
    return 0;
  }
  size_t position = 0;
  json::Value again;
  if (!json::ParseFrom(text, position, again) || !(again == value))
    fuzz::Fail("ParseFrom reads what Parse reads");
  const std::string compact = json::Write(value);
  json::Value back;
  if (!json::Parse(compact, back, &error)) fuzz::Fail("the written text of a value reads back", compact + "\n" + error);
  if (!(back == value)) fuzz::Fail("the written text of a value reads back as the same value", compact);
  std::string pretty;
  json::WritePretty(value, 0, pretty);
  back = json::Value();
  if (!json::Parse(pretty, back, &error) || !(back == value))
    fuzz::Fail("the indented text of a value reads back as the same value", pretty);
  return 0;
}
