// Opening any bytes as a file of one kind, the way the editor opens a file the
// user chose: OpenDocumentFile, which picks the reader by the extension. One
// target a kind of kOpenKinds, open_<kind>_fuzz. Every input ends in a
// sentence or in a sound picture (Problem).
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "formats/file_kinds.h"
#include "formats/open_file.h"
#include "document/picture_import.h"
#include "fuzz/fuzz_support.h"

namespace {

// The kinds of picture opened by their extension, each a target of its own.
constexpr const char* kOpenKinds[] = {"png", "jpg", "tif", "gif"};

std::filesystem::path g_folder;
std::filesystem::path g_file;
int g_fd = -1;

void RemoveFolder() {
  if (g_fd >= 0) close(g_fd);
  std::error_code ignored;
  std::filesystem::remove_all(g_folder, ignored);
}

// The first broken rule of an opened picture, or empty: a sound document
// within the opening limit whose colour numbers and see-through colour lie
// within the palette.
std::string Problem(const qrl::Document& d) {
  if (std::string problem = qrl::fuzz::DocumentProblem(d, qrl::kOpenedPictureLimit); !problem.empty())
    return problem;
  if (d.IsTrueColour()) return {};
  const size_t colours = d.palettes[0].colours.size();
  for (const qrl::Layer& l : d.layers)
    for (uint8_t n : l.pixels)
      if (n >= colours) return "colour number " + std::to_string(n) + " of " + std::to_string(colours);
  if (d.seeThrough >= colours) return "see-through colour past the palette";
  return {};
}

// Made ready for the target `name`, open_<kind>_fuzz: the file that every
// input is written to takes the kind's extension.
void SetUpOpenFile(const std::string& name) {
  // A few bytes of fax-coded TIFF or lossless WebP can be a whole page of
  // 16384 x 16384; decoding that is honest work, but more than one input may
  // take here. Pictures up to 4096 a side still cover every reader's paths.
  qrl::SetLargestDecodedSide(4096);
  qrl::RegisterCanvasFileKinds();
  // The file is written again for every input: in memory when we can.
  namespace fs = std::filesystem;
  for (const fs::path& base : {fs::path("/dev/shm"), fs::temp_directory_path()}) {
    std::string folder = (base / "qrl_fuzz_XXXXXX").string();
    if (mkdtemp(folder.data())) {
      g_folder = folder;
      break;
    }
  }
  if (g_folder.empty()) qrl::fuzz::Fail("a temporary folder can be made");
  const std::string kind = name.substr(5, name.size() - 5 - 5);
  g_file = g_folder / ("input." + kind);
  g_fd = open(g_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (g_fd < 0) qrl::fuzz::Fail("the input file can be made", g_file.string());
  std::atexit(RemoveFolder);
}

int OpenFile(const uint8_t* data, size_t size) {
  if (ftruncate(g_fd, 0) != 0 || pwrite(g_fd, data, size, 0) != ssize_t(size))
    qrl::fuzz::Fail("the input file can be written", g_file.string());
  std::string error, note;
  qrl::SavedSessionState state;
  const auto doc = qrl::OpenDocumentFile(g_file, error, &state, &note);
  if (!doc) {
    if (error.empty()) qrl::fuzz::Fail("a file that does not open gets a sentence");
    return 0;
  }
  if (const std::string problem = Problem(*doc); !problem.empty())
    qrl::fuzz::Fail("an opened picture is sound", problem);
  return 0;
}

[[maybe_unused]] const bool g_added = [] {
  for (const char* kind : kOpenKinds)
    qrl::fuzz::AddTarget(std::string("open_") + kind + "_fuzz", OpenFile, SetUpOpenFile);
  return true;
}();

}  // namespace
