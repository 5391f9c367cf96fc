#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/picture_document.h"
#include "formats/open_file.h"
#include "document/project_file.h"
#include "platform/tests/file_race.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

// Opening a project or a picture never waits on a pipe or a device: each is
// refused at once with the reader's sentence.
TEST(OpenNotAFile, PipesAndDevicesAreRefusedWithoutWaiting) {
  const char* const kNotAFile = "Could not open the file. It is a pipe or a device, not a file.";
  test::HangGuard guard(20);
  fs::path dir = fs::temp_directory_path() / ("qrl_open_pipe_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  ASSERT_EQ(::mkfifo((dir / "pipe.qrx").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
  for (const fs::path& path : {dir / "pipe.qrx", fs::path("/dev/zero"), fs::path("/dev/null")}) {
    SCOPED_TRACE(path.string());
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(ReadWholeFile(path, bytes, error));
    EXPECT_EQ(error, kNotAFile);
  }
  for (const char* name : {"pipe.qrx", "pipe.png"}) {
    SCOPED_TRACE(name);
    std::string error;
    EXPECT_EQ(OpenDocumentFile(dir / name, error, nullptr, nullptr), nullptr);
    EXPECT_EQ(error, kNotAFile);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace qrl
