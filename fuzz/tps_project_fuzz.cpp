// The TexturePacker project reader on any text. Every input ends in the one
// sentence with the record at its defaults, or in a record whose written
// project reads back as the same record (once the writer has settled what it
// cannot keep: paddings below 0, an unusable sheet size, polygon packing
// without trim) and writes the same text again; no allocation is larger than
// four bytes an input byte plus a little.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "sprites/tps_project.h"

QRL_FUZZ_TARGET(tps_project_fuzz) {
  using namespace qrl;
  const std::string text(reinterpret_cast<const char*>(data), size);
  TpsProject project;
  project.dataFormat = "left over";
  project.fileList = {"left over"};
  std::string error;
  error.reserve(128);  // the sentence is not what the watch is for
  bool ok = fuzz::WithinAllocations(size, 4, 4096, [&] { return ReadTpsProject(text, project, error); });
  if (!ok) {
    if (error != "That isn't a TexturePacker project (.tps).") fuzz::Fail("a refusal gives the one sentence", error);
    if (!(project == TpsProject())) fuzz::Fail("a refusal leaves the defaults");
    if (size > 23 && text.find("<struct type=\"Settings\">") != std::string::npos)
      fuzz::Fail("a text with a Settings struct is a project");
    return 0;
  }
  if (size <= 23 || text.find("<struct type=\"Settings\">") == std::string::npos)
    fuzz::Fail("only a text with a Settings struct is a project");

  TpsProject settled = project;
  settled.shapePadding = std::max<int32_t>(settled.shapePadding, 0);
  settled.borderPadding = std::max<int32_t>(settled.borderPadding, 0);
  settled.extrude = std::max<int32_t>(settled.extrude, 0);
  if (settled.maxWidth < 1 || settled.maxHeight < 1) {
    settled.maxWidth = 2048;
    settled.maxHeight = 2048;
  }
  settled.trim = settled.trim || settled.polygon;
  const std::string written = WriteTpsProject(project);
  TpsProject back;
  if (!ReadTpsProject(written, back, error)) fuzz::Fail("a written project reads", error);
  if (!(back == settled)) fuzz::Fail("a written project reads back as the record", written);
  if (WriteTpsProject(back) != WriteTpsProject(settled)) fuzz::Fail("the record read back writes the same text");
  return 0;
}
