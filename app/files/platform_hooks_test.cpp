// What the App's start installs for the rest of the program: the reader of
// picture kinds the built-in readers do not know.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "app/app.h"
#include "document/decoded_image.h"
#include "export/platform_codecs.h"
#include "formats/open_file.h"

namespace qrl {
namespace {

TEST(PlatformHooks, StartInstallsTheLibraryPictureReader) {
  const PictureReader before = ExtraPictureReader;
  ExtraPictureReader = nullptr;
  App app;
  app.InitHeadless(App::HeadlessOptions::Bare());
  ASSERT_TRUE(ExtraPictureReader);

  // A JPEG under a name no registry entry claims still opens.
  std::vector<uint8_t> rgb(12 * 5 * 3, 77), jpeg;
  std::string error;
  ASSERT_TRUE(codec::EncodeWithPlatform(codec::PlatformFormat::Jpeg, 12, 5, rgb, 0.95f, jpeg, error)) << error;
  const auto path = std::filesystem::temp_directory_path() / ("qrl_hooks_" + std::to_string(getpid()) + ".jfif");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
  const auto doc = OpenDocumentFile(path, error, nullptr, nullptr);
  ASSERT_TRUE(doc) << error;
  EXPECT_EQ(doc->width, 12);
  EXPECT_EQ(doc->height, 5);
  std::filesystem::remove(path);
  app.Shutdown();
  ExtraPictureReader = before;
}

}  // namespace
}  // namespace qrl
