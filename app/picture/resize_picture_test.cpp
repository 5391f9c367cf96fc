// Resizing the picture on a headless App: its command is one undo step (the
// registry's), undo and redo give the bytes back, a refusal is a warning and
// changes nothing.
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/picture/picture_module.h"
#include "app/tests/headless_app.h"
#include "base/pixel_scale.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

TEST(ResizePicture, OneUndoStepAndRefusalsChangeNothing) {
  App app;
  app.InitHeadless(testing::NoSettingsNoCanvas());
  EXPECT_EQ(app.picture->ResizePicture(ResizeKind::Scale2x, 1, 1, 0), "There's no picture to resize.");

  auto d = testing::PalettePicture(3, 2, {{0, 0, 0}, {255, 0, 0}});
  d->layers[0].pixels = {1, 0, 0, 0, 1, 0};
  Session* s = app.AddSession(std::move(d));
  app.NewView(s);
  Document& doc = *s->document;
  const std::vector<uint8_t> before = doc.layers[0].pixels;

  ASSERT_TRUE(app.commands.registry.RunLine("picture.resize kind=" + std::string(ResizeKindWord(ResizeKind::Scale3x))).ok);
  EXPECT_EQ(doc.width, 9);
  const std::vector<uint8_t> after = doc.layers[0].pixels;
  ASSERT_EQ(s->undo.UndoList().size(), 1u);
  EXPECT_EQ(s->undo.UndoList().back().label, "Resize");
  const uint64_t version = doc.layersVersion;
  ASSERT_TRUE(s->undo.Undo());
  EXPECT_EQ(doc.width, 3);
  EXPECT_EQ(doc.layers[0].pixels, before);
  EXPECT_GT(doc.layersVersion, version);
  ASSERT_TRUE(s->undo.Redo());
  EXPECT_EQ(doc.layers[0].pixels, after);

  EXPECT_EQ(app.picture->ResizePicture(ResizeKind::Nearest, 5000, 10, 0),
            "The new size would be 5000 x 10: the most is 4096.");
  EXPECT_EQ(doc.layers[0].pixels, after);
  EXPECT_EQ(s->undo.UndoList().size(), 1u);
  app.Shutdown();
}

}  // namespace
}  // namespace qrl
