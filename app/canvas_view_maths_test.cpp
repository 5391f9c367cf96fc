// The canvas window's arithmetic: zooming about a point, fitting, the pixel
// under the pointer, the composited region and the status text; and the
// picture a view shows. None of it needs a window.
#include "app/canvas_view_maths.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/app.h"
#include "app/canvas_window.h"
#include "app/session.h"
#include "document/tests/test_pictures.h"
#include "app/canvases/canvas_module.h"

namespace qrl {
namespace {

struct Canvas {
  Session session;
  View view;
  explicit Canvas(int w, int h, int pixelWidth = 1, int pixelHeight = 1) {
    ScreenMode mode = testing::TestMode(w, h);
    mode.pixelWidth = pixelWidth;
    mode.pixelHeight = pixelHeight;
    session.document = MakeDocument(SystemProfile{}, mode);
    view.session = &session;
  }
  Document& doc() { return *session.document; }
};

TEST(ZoomViewTo, KeepsThePictureUnderThePointAndClampsTheStep) {
  for (int pw : {1, 2}) {
    Canvas c(320, 200, pw, 1);
    c.view.zoom = 8;
    c.view.panX = 13;
    c.view.panY = -7;
    c.view.fit = true;
    const float x = 411, y = 233;
    // The picture point under (x, y) moves by less than one screen pixel
    // (the pan is floored) at every step.
    for (int step : {9, 15, 4, 0, 12, 5}) {
      const float f0 = ZoomFactor(c.view.zoom);
      const float ux = (x - c.view.panX) / (f0 * pw), uy = (y - c.view.panY) / f0;
      ZoomViewTo(c.view, step, x, y);
      EXPECT_EQ(c.view.zoom, step);
      EXPECT_FALSE(c.view.fit);
      const float f1 = ZoomFactor(step);
      const float vx = (x - c.view.panX) / (f1 * pw), vy = (y - c.view.panY) / f1;
      EXPECT_LE(std::fabs(vx - ux) * f1 * pw, 1.0f) << "pixel width " << pw << ", step " << step;
      EXPECT_LE(std::fabs(vy - uy) * f1, 1.0f) << "pixel width " << pw << ", step " << step;
      EXPECT_GE(vx - ux, 0.0f);  // floored: the picture never moves left of the point
    }
  }
  Canvas c(64, 64);
  c.view.zoom = 8;
  ZoomViewTo(c.view, -3, 10, 10);
  EXPECT_EQ(c.view.zoom, 0);
  ZoomViewTo(c.view, 99, 10, 10);
  EXPECT_EQ(c.view.zoom, 15);
  // The current step changes neither the pan nor the fit flag.
  c.view.fit = true;
  c.view.panX = 5;
  ZoomViewTo(c.view, 15, 300, 300);
  EXPECT_TRUE(c.view.fit);
  EXPECT_EQ(c.view.panX, 5);
}

TEST(ZoomViewTo, InAndOutAgainReturnsThePanWithinOnePixel) {
  Canvas c(100, 80);
  for (int step = 0; step < 15; ++step) {
    c.view.zoom = step;
    c.view.panX = 37;
    c.view.panY = 91;
    ZoomViewTo(c.view, step + 1, 250.5f, 140.25f);
    ZoomViewTo(c.view, step, 250.5f, 140.25f);
    EXPECT_NEAR(c.view.panX, 37, 1) << step;
    EXPECT_NEAR(c.view.panY, 91, 1) << step;
  }
}

TEST(FitZoomStep, HighestStepThatFitsElseTheSmallest) {
  Canvas c(320, 200);
  EXPECT_EQ(ZoomFactor(FitZoomStep(c.doc(), 1000, 700, 48)), 2.0f);
  EXPECT_EQ(ZoomFactor(FitZoomStep(c.doc(), 368, 248, 48)), 1.0f);
  Canvas wide(320, 200, 2, 1);
  EXPECT_EQ(ZoomFactor(FitZoomStep(wide.doc(), 1000, 700, 48)), 1.0f);
  Canvas huge(8192, 8192);
  EXPECT_EQ(FitZoomStep(huge.doc(), 300, 300, 48), 0);
}

TEST(LayOutView, FitsAtANewSizeOnlyAndCentresThePicture) {
  Canvas c(320, 200, 2, 1);  // 640 x 200 screen pixels at 1:1
  c.view.fit = true;
  LayOutView(c.view, 1000, 700, 48);
  EXPECT_EQ(ZoomFactor(c.view.zoom), 1.0f);
  EXPECT_EQ(c.view.panX, 180);  // (1000 - 640) / 2
  EXPECT_EQ(c.view.panY, 250);  // (700 - 200) / 2
  // The same size again keeps a pan the user made; a new size fits anew.
  c.view.panX = 3;
  LayOutView(c.view, 1000, 700, 48);
  EXPECT_EQ(c.view.panX, 3);
  LayOutView(c.view, 1401, 700, 48);
  EXPECT_EQ(ZoomFactor(c.view.zoom), 2.0f);
  EXPECT_EQ(c.view.panX, std::floor(0.5f * (1401 - 1280)));  // rounded down
  EXPECT_EQ(c.view.panY, 150);
  // "Fit to window" fits again at the size it had.
  c.view.panX = 3;
  c.view.fitRequest = true;
  LayOutView(c.view, 1401, 700, 48);
  EXPECT_FALSE(c.view.fitRequest);
  EXPECT_TRUE(c.view.fit);
  EXPECT_EQ(c.view.panX, 60);
  // Not fitting: nothing moves.
  c.view.fit = false;
  LayOutView(c.view, 500, 500, 48);
  EXPECT_EQ(c.view.panX, 60);
  EXPECT_EQ(ZoomFactor(c.view.zoom), 2.0f);
}

TEST(LayOutView, AZoomRequestCentresItsPointAndEndsFitting) {
  Canvas c(320, 200, 2, 1);
  c.view.fit = true;
  c.view.zoomRequest = true;
  c.view.requestedZoom = 99;  // clamped to the last step, 64 times
  c.view.requestX = 10.5f;
  c.view.requestY = 20;
  LayOutView(c.view, 1000, 701, 48);
  EXPECT_FALSE(c.view.zoomRequest);
  EXPECT_FALSE(c.view.fit);
  EXPECT_EQ(c.view.zoom, kZoomStepCount - 1);
  EXPECT_EQ(c.view.panX, 500 - 64 * 2 * 10.5f);
  EXPECT_EQ(c.view.panY, std::floor(350.5f - 64 * 20));
  int32_t px = 0, py = 0;
  PixelAt(c.view, 500, 350.5f, px, py);
  EXPECT_EQ(px, 10);
  EXPECT_EQ(py, 20);
}

TEST(LayOutView, AnAreaOf32PixelsOrLessWaits) {
  struct Case {
    float width, height;
  };
  for (const Case& area : {Case{32, 500}, Case{500, 32}, Case{0, 0}}) {
    SCOPED_TRACE(::testing::Message() << area.width << " x " << area.height);
    Canvas c(320, 200);
    c.view.zoom = 8;
    c.view.panX = c.view.panY = 7;
    c.view.fit = true;
    c.view.zoomRequest = true;
    c.view.requestedZoom = 2;
    LayOutView(c.view, area.width, area.height, 48);
    EXPECT_EQ(c.view.zoom, 8);
    EXPECT_EQ(c.view.panX, 7);
    EXPECT_TRUE(c.view.zoomRequest);  // kept for a frame with room
    LayOutView(c.view, 600, 400, 48);
    EXPECT_FALSE(c.view.zoomRequest);
    EXPECT_EQ(c.view.zoom, 2);
  }
}

TEST(VisibleRegion, StepOriginAndSize) {
  Canvas c(640, 480);
  c.view.zoom = 4;  // 1:1
  c.view.panX = 10;
  c.view.panY = 20;
  CanvasRegion r = VisibleRegion(c.view, 800, 600);
  EXPECT_EQ(r.step, 1);
  EXPECT_EQ(r.originX, 0);
  EXPECT_EQ(r.width, 640);
  EXPECT_EQ(r.height, 480);

  c.view.zoom = 2;  // 1/4: every fourth picture pixel, a quarter the size
  c.view.panX = c.view.panY = 0;
  r = VisibleRegion(c.view, 800, 600);
  EXPECT_EQ(r.step, 4);
  EXPECT_EQ(r.width, 160);
  EXPECT_EQ(r.height, 120);

  c.view.zoom = 9;  // 8x, panned so that the picture starts off the area
  c.view.panX = -1003;
  c.view.panY = -81;
  r = VisibleRegion(c.view, 200, 100);
  EXPECT_EQ(r.originX, 125);
  EXPECT_EQ(r.originY, 10);
  EXPECT_EQ(r.width, 26);  // pixels 125 to 150 show, in part at both ends
  EXPECT_EQ(r.height, 13);

  c.view.panX = 5000;  // wholly off the area
  r = VisibleRegion(c.view, 200, 100);
  EXPECT_EQ(r.width, 0);
}

TEST(CanvasStatusText, PointerPixelColourZoomSizeLayerAndPalette) {
  Canvas c(16, 8);
  c.doc().layers[0].pixels.assign(128, 0);
  c.doc().layers[0].pixels[3 * 16 + 5] = 7;
  c.doc().palettes[0].name = "Main";
  c.view.zoom = 9;
  c.view.inside = true;
  c.view.pointerX = 5;
  c.view.pointerY = 3;
  EXPECT_EQ(CanvasStatusText(c.view, ~0u), "5, 3    colour 7    800%    16 x 8    Background    palette Main");
  c.view.inside = false;
  c.view.cycling = true;
  c.view.zoom = 0;
  EXPECT_EQ(CanvasStatusText(c.view, ~0u), "6%    16 x 8    Background    palette Main (cycling)");
  // Wrap-around painting names the wrapped pixel.
  c.doc().wrapAround = true;
  c.view.inside = true;
  c.view.pointerX = 21;
  c.view.pointerY = -5;
  EXPECT_EQ(CanvasStatusText(c.view, ~0u).substr(0, 18), "5, 3    colour 7  ");
}

TEST(ViewPictureRgba, TheViewsLayersAndColoursWithSeeThroughAsTheFirstColour) {
  App app;
  Session* session = app.AddSession(MakeTestPicture());
  View* view = app.NewView(session);
  Document& d = *session->document;
  d.AddLayer("Top");
  d.layers[1].pixels.assign(256, 0);
  d.layers[1].pixels[17] = 200;
  d.AddPalette("Second", 0);
  d.palettes[1].colours[200] = {1, 2, 3};
  std::vector<uint8_t> rgba = app.canvases->ViewPictureRgba(view);
  ASSERT_EQ(rgba.size(), 256u * 4);
  const Rgb c0 = d.palettes[0].colours[0], c200 = d.palettes[0].colours[200], c5 = d.palettes[0].colours[5];
  EXPECT_EQ(std::vector<uint8_t>(rgba.begin(), rgba.begin() + 4), (std::vector<uint8_t>{c0.r, c0.g, c0.b, 255}));
  EXPECT_EQ(std::vector<uint8_t>(rgba.begin() + 17 * 4, rgba.begin() + 18 * 4),
            (std::vector<uint8_t>{c200.r, c200.g, c200.b, 255}));
  EXPECT_EQ(std::vector<uint8_t>(rgba.begin() + 5 * 4, rgba.begin() + 6 * 4), (std::vector<uint8_t>{c5.r, c5.g, c5.b, 255}));
  // The view's own palette set and hidden layers.
  view->paletteSet = 1;
  view->ownVisibility = true;
  rgba = app.canvases->ViewPictureRgba(view);
  EXPECT_EQ(std::vector<uint8_t>(rgba.begin() + 17 * 4, rgba.begin() + 18 * 4), (std::vector<uint8_t>{1, 2, 3, 255}));
  view->hiddenLayers = {d.layers[1].id};
  rgba = app.canvases->ViewPictureRgba(view);
  const Rgb c17 = d.palettes[1].colours[17];
  EXPECT_EQ(std::vector<uint8_t>(rgba.begin() + 17 * 4, rgba.begin() + 18 * 4),
            (std::vector<uint8_t>{c17.r, c17.g, c17.b, 255}));
  app.workspace.views.clear();
  app.workspace.sessions.clear();
}

}  // namespace
}  // namespace qrl
