// The Convert window's job on its largest picture without a window, checked
// against the core's conversion. It runs only in the plain build (app_plain_tests):
// under the sanitizers this one picture holds a core for minutes, while the
// same job's code runs there in the smaller cases of machine_dialogs_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/app.h"
#include "app/machines/machine_dialogs.h"
#include "app/machines/machine_module.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"
#include "machines/builtin_systems.h"

namespace qrl {
namespace {

// The largest picture the window converts, as its background job: the
// stages it shows come in the order of the conversion with a bar that never
// runs back, and the finished result equals the conversion called directly
// with the same settings, pixel for pixel and palette for palette.
TEST(ConvertWindow, LargestPictureJobShowsItsStagesAndEqualsTheCoreConversion) {
  testing::HeadlessApp f;
  f.Open(testing::PhotoPicture(4096, 4096));
  f.app.machines->systems = {BuiltInSystems()[1]};  // colour cells: every stage runs
  const std::vector<uint32_t> source = f.doc().layers[0].rgba;
  OpenConvert(*f.app.machines);
  ConvertWindow& c = f.app.machines->dialogs.convert;
  UpdateConvert(*f.app.machines, ConvertKey(*f.app.machines), true);
  ASSERT_NE(c.job, nullptr);
  const std::vector<std::string> order = {"Starting...", "Converting...", "Choosing the colours...",
                                          "Fitting the pixels...", "Fixing colour cells..."};
  size_t stage = 0;
  float fraction = 0;
  std::vector<float> seen;
  const auto start = std::chrono::steady_clock::now();
  // Only a guard against a job that never ends.
  while (c.job && std::chrono::steady_clock::now() - start < std::chrono::seconds(900)) {
    const JobWindowContent shown = ConvertJobContent(*f.app.machines, 0.0);
    const auto at = std::find(order.begin(), order.end(), shown.text);
    ASSERT_NE(at, order.end()) << shown.text;
    ASSERT_GE(size_t(at - order.begin()), stage) << shown.text << " after " << order[stage];
    stage = size_t(at - order.begin());
    ASSERT_GE(shown.fraction, fraction) << shown.text;
    fraction = shown.fraction;
    if (seen.empty() || seen.back() != fraction) seen.push_back(fraction);
    EXPECT_EQ(shown.percent, std::to_string(ProgressPercent(fraction)) + "%");
    EXPECT_EQ(shown.button, "Cancel");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    UpdateConvert(*f.app.machines, ConvertKey(*f.app.machines), true);
  }
  ASSERT_NE(c.result, nullptr) << c.note;
  EXPECT_GE(seen.size(), 3u) << "the bar moved while the job ran";

  std::unique_ptr<Document> direct;
  std::string message;
  ConvertToSystem(direct, f.doc(), f.doc().VisibleLayerMask(), 0, f.app.machines->systems[0],
                  f.app.machines->systems[0].modes[0], c.options, message);
  ASSERT_NE(direct, nullptr) << message;
  const Document& shown = *c.result->document;
  EXPECT_EQ(shown.width, 4096);
  EXPECT_EQ(shown.height, 4096);
  EXPECT_TRUE(shown.layers[0].pixels == direct->layers[0].pixels) << "pixel for pixel";
  EXPECT_EQ(shown.PaletteColours(0), direct->PaletteColours(0));
  EXPECT_EQ(shown.seeThrough, direct->seeThrough);
  EXPECT_TRUE(f.doc().layers[0].rgba == source) << "the source never changes";
  EXPECT_TRUE(f.session->undo.UndoList().empty());
}

}  // namespace
}  // namespace qrl
