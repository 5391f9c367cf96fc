// The machine-profile reader on any text. Every input ends either in a
// sentence with the caller's machine untouched, or in a machine that passes
// validation, keeps its tables and modes within their limits, and writes out
// to a text that reads back as itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "machines/system_profile_file.h"

QRL_FUZZ_TARGET(system_profile_fuzz) {
  using namespace qrl;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  SystemProfile system;
  system.name = "Untouched";
  const SystemProfile before = system;
  std::string error;
  if (!ReadSystemProfile(text, system, error)) {
    if (error.empty()) fuzz::Fail("a refused profile gets a sentence");
    if (!(system == before)) fuzz::Fail("a refused profile leaves the machine as it was", error);
    return 0;
  }
  if (const std::string problem = ValidateSystemProfile(system); !problem.empty())
    fuzz::Fail("a profile that was read passes validation", problem);
  if (system.table.size() > kMaxTableColours || system.modes.size() > kMaxScreenModes)
    fuzz::Fail("a profile that was read keeps within its limits");
  for (const ScreenMode& mode : system.modes)
    if (mode.colours.size() > kMaxTableColours) fuzz::Fail("a mode's colours keep within 256");
  SystemProfile back;
  if (!ReadSystemProfile(WriteSystemProfile(system), back, error))
    fuzz::Fail("the text of a machine that was read reads back", error);
  // Names are written as they are and read back trimmed, and a value with a
  // line feed in it cannot come from a line, so the text written once is
  // stable from then on.
  if (WriteSystemProfile(back) != WriteSystemProfile(system))
    fuzz::Fail("a machine that was read writes the same text twice", WriteSystemProfile(system));
  return 0;
}
