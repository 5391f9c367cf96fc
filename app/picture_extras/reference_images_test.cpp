// Reference images on a headless App: added from a file or the clipboard,
// placed by the picture's size, picked from and moved with the pointer.
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/picture_extras/picture_extras_module.h"
#include "app/tests/headless_app.h"
#include "document/reference_images.h"
#include "document/tests/test_pictures.h"
#include "app/picture_extras/references_panel.h"

namespace qrl {
namespace {

// Tries reference images on a 320 x 200 picture with black, red and blue in its palette. The first
// test replaces the clipboard hook, pastes, and checks the image's place, the status line and the
// empty undo list. The second picks a colour from a small red image and then plays a move through
// Drag one frame at a time.
struct RefApp : testing::HeadlessApp {
  RefApp() { Open(testing::PalettePicture(320, 200, {{0, 0, 0}, {200, 0, 0}, {0, 0, 200}}, 1, 0)); }
};

TEST(ReferenceImagesApp, PastedPicturesStandBesideAndAreNoUndoStep) {
  RefApp t;
  App& app = t.app;
  // Fails without filling in an error, which brings up the general sentence.
  app.strokes->edit.getImage = [](std::vector<uint8_t>&, uint32_t&, uint32_t&, std::string&) { return false; };
  app.pictureExtras->PasteReferenceImage();
  EXPECT_EQ(app.shell.status.text, "The clipboard doesn't hold an image.");
  EXPECT_TRUE(t.head().references.empty());

  app.strokes->edit.getImage = [](std::vector<uint8_t>& rgba, uint32_t& w, uint32_t& h, std::string&) {
    w = 64, h = 32;
    rgba.assign(size_t(w) * h * 4, 255);
    return true;
  };
  app.pictureExtras->PasteReferenceImage();
  ASSERT_EQ(t.head().references.size(), 1u);
  const ReferenceImage& r = t.head().references[0];
  EXPECT_EQ(r.name, "Pasted");
  // 200 / 32 = 6.25 makes the image as tall as the picture. Its x of 330 is the picture's width of
  // 320 and a gap of 10.
  EXPECT_FLOAT_EQ(r.scale, 6.25f);
  EXPECT_EQ(r.x, 330);
  EXPECT_EQ(r.y, 0);
  EXPECT_TRUE(t.head().changed);
  EXPECT_TRUE(t.session->undo.UndoList().empty());
  EXPECT_EQ(app.shell.status.text,
            "Reference image \"Pasted\" (64 x 32) added. It isn't part of the picture: pick colours from it, move "
            "and size it in the References panel.");

  std::string error;
  EXPECT_FALSE(app.pictureExtras->AddReferenceFromFile(*t.session, "/nonexistent/ref.png", false, error));
  // The message names the file without its folder.
  EXPECT_EQ(error, "Couldn't open ref.png.");
}

TEST(ReferenceImagesApp, PickingAndMovingOnTheCanvas) {
  RefApp t;
  App& app = t.app;
  std::vector<uint8_t> red(4 * 4 * 4, 0);
  // Opaque red of 190, closest to the palette's (200, 0, 0), so the pick must give number 1.
  for (size_t i = 0; i < red.size(); i += 4) red[i] = 190, red[i + 3] = 255;
  ReferenceImage r = MakeReferenceImage("r", red, 4, 4, 320, 200, false);
  // Four pixels at scale 2 cover 10 up to 18 each way: 12 lies inside, 30 outside.
  r.x = 10, r.y = 10, r.scale = 2;
  app.pictureExtras->AddReferenceImage(*t.session, r);
  app.strokes->tools.leftColour = 0;
  EXPECT_TRUE(app.pictureExtras->PickFromReferences(*t.session, 12, 12, false));
  EXPECT_EQ(app.strokes->tools.leftColour, 1);
  EXPECT_FALSE(app.pictureExtras->PickFromReferences(*t.session, 30, 30, true));

  ReferencesPanel& p = app.pictureExtras->references;
  Document& d = t.doc();
  EXPECT_FALSE(p.Drag(d, 12, 12, true, true, true, false));  // the mode is off
  p.moveMode = true;
  // Cleared because adding the image set it; the later check must see the mark from the move.
  d.changed = false;
  EXPECT_TRUE(p.Drag(d, 50, 50, true, true, true, false));  // a click beside every image moves nothing
  EXPECT_FALSE(p.moving);
  // Starts the move at 12.5. The next frame gives x = 10 + (15 - 12) = 13 and y = 10 + (11 - 12) =
  // 9.
  EXPECT_TRUE(p.Drag(d, 12.5, 12.5, true, true, true, false));
  EXPECT_TRUE(p.Drag(d, 15.5, 11.5, true, true, false, false));
  EXPECT_EQ(d.references[0].x, 13);
  EXPECT_EQ(d.references[0].y, 9);
  EXPECT_TRUE(d.changed);
  EXPECT_TRUE(p.Drag(d, 15.5, 11.5, true, false, false, false));  // released
  EXPECT_FALSE(p.moving);
  // The same spot would hit the image's old place, but with Space held the pointer isn't taken.
  EXPECT_FALSE(p.Drag(d, 12, 12, true, true, true, true));  // Space pans
}

}  // namespace
}  // namespace qrl
