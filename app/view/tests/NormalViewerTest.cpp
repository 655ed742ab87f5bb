// The edit view's viewer rules: the zoom onto a face and the manual spot tool's click, radius and
// size steps.

#include <gtest/gtest.h>

#include "app/view/NormalViewerRules.h"

namespace apptest {
namespace {

using namespace MyApp;

// Runs table and single-value checks on free functions that decide zoom and spot behaviour from
// plain numbers, so no window or photo is needed. PlanFaceZoom gets a face rectangle, the photo
// size, the fit scale and the view size, and answers with a kind, a scale and an offset. The spot
// checks cover the drag allowance of a click, the radius in photo pixels and the ladder of sizes.
// The tests share no state.
TEST(NormalViewer, FaceZoomPlans) {
  struct Case {
    const char* name;
    tagFaceRect face;
    int32_t w, h;
    double fit, vw, vh;
    FaceZoom kind;
    double scale, ox, oy;
  };
  // The expected scale lets the face fill 90 % of the tighter view side: 0.9 * 600 / 300 = 1.8 by
  // height, 0.9 * 400 / 500 = 0.72 by width. The result is then held between the fit scale and the
  // cap: 0.9 * 600 / 120 = 4.5 becomes 4, and 0.36 becomes the fit 0.5. The offset is photo centre
  // minus face centre in photo pixels, 1000 - 200 = 800. RetryLater still carries the offset,
  // while Refused and None leave it zero.
  const Case cases[] = {
      {"tall face capped at 4", {450, 240, 550, 360}, 1000, 600, 0.2, 1000, 600, FaceZoom::Zoom, 4.0, 0, 0},
      {"wide view, face by height",
       {100, 100, 300, 400},
       2000,
       1500,
       0.3,
       1000,
       600,
       FaceZoom::Zoom,
       1.8,
       800,
       500},
      {"narrow view, face by width",
       {0, 0, 500, 500},
       1000,
       1000,
       0.3,
       400,
       800,
       FaceZoom::Zoom,
       0.72,
       250,
       250},
      {"never below fit", {0, 0, 1000, 1000}, 1000, 1000, 0.5, 400, 400, FaceZoom::Zoom, 0.5, 0, 0},
      {"fit unknown", {10, 10, 50, 50}, 100, 100, 0.0, 100, 100, FaceZoom::RetryLater, 0, 20, 20},
      {"past the photo", {10, 10, 120, 50}, 100, 100, 0.5, 100, 100, FaceZoom::Refused, 0, 0, 0},
      {"negative left", {-1, 10, 50, 50}, 100, 100, 0.5, 100, 100, FaceZoom::Refused, 0, 0, 0},
      {"no photo size", {10, 10, 50, 50}, 0, 100, 0.5, 100, 100, FaceZoom::Refused, 0, 0, 0},
      {"empty face", {10, 10, 10, 50}, 100, 100, 0.5, 100, 100, FaceZoom::None, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The last argument is the upper limit of the scale, which the first case runs into.
    const tagFaceZoomPlan p = PlanFaceZoom(c.face, c.w, c.h, c.fit, c.vw, c.vh, 4.0);
    EXPECT_EQ(p.kind, c.kind) << c.name;
    EXPECT_NEAR(p.scale, c.scale, 1e-12) << c.name;
    EXPECT_DOUBLE_EQ(p.offsetX, c.ox) << c.name;
    EXPECT_DOUBLE_EQ(p.offsetY, c.oy) << c.name;
  }
}

TEST(NormalViewer, SpotClickAndRadius) {
  // Four units of movement on both axes still count as a click; five on one axis make it a drag.
  EXPECT_TRUE(IsSpotClick(104, 96, 100, 100));
  EXPECT_FALSE(IsSpotClick(105, 100, 100, 100));
  EXPECT_FALSE(IsSpotClick(100, 94.5, 100, 100));
  // The radius is the size on screen divided by the scale: 20 / 0.5 = 40, and 10 / 3 comes out as
  // the whole number 3. A scale of zero yields 0 instead of a division.
  EXPECT_EQ(SpotRadiusForScale(20, 0.5), 40);
  EXPECT_EQ(SpotRadiusForScale(10, 3.0), 3);
  EXPECT_EQ(SpotRadiusForScale(60, 1.0), 60);
  EXPECT_EQ(SpotRadiusForScale(10, 0.0), 0);
}

TEST(NormalViewer, SpotSizeSteps) {
  struct Case {
    int32_t size;
    bool up;
    int32_t next;
  };
  // The ladder is 10, 20, 40, 60, 80 and both ends hold. A size between two rungs, such as 30,
  // goes up to the next larger rung.
  const Case cases[] = {{10, true, 20},  {20, true, 40},  {60, true, 80},  {80, true, 80},
                        {80, false, 60}, {20, false, 10}, {10, false, 10}, {30, true, 40}};
  for (const Case& c : cases) EXPECT_EQ(StepSpotSize(c.size, c.up), c.next) << c.size << c.up;
  EXPECT_EQ(SpotPictureIndex(10), 0);
  EXPECT_EQ(SpotPictureIndex(80), 4);
  // A size that is not on the ladder has no picture and gives -1, so a caller must check before
  // using the index.
  EXPECT_EQ(SpotPictureIndex(30), -1);
}

}  // namespace
}  // namespace apptest
