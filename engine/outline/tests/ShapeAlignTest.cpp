#include "engine/outline/ShapeAlign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Set {
  std::vector<Lineth_Point2f> pts;
  Lineth_PointSet set;
  explicit Set(std::vector<Lineth_Point2f> p)
      : pts(std::move(p)), set{static_cast<int32_t>(pts.size()), pts.data()} {}
};

TEST(ShapeAlign, FitRecoversASimilarityAndTruncatesUnweightedPoints) {
  const Lineth_Similarity T{0.8f, 0.6f, 12, -7};
  Set src({{0, 0}, {10, 0}, {0, 20}, {30, 40}, {-5, 8}});
  Set dst(src.pts);
  Lineth_ApplySimilarity(&src.set, &dst.set, &T);
  const float w[5] = {1, 1, 1, 1, 1};
  Lineth_Similarity fit;
  Lineth_FitSimilarity(&dst.set, &src.set, w, nullptr, &fit, 0, 4);
  EXPECT_NEAR(fit.a, 0.8f, 1e-5);
  EXPECT_NEAR(fit.b, 0.6f, 1e-5);
  EXPECT_NEAR(fit.tx, 12, 1e-3);
  EXPECT_NEAR(fit.ty, -7, 1e-3);
  // Without weights, (10.9, 5.2) and (10.1, 5.9) both enter as (10, 5).
  Set a({{10.9f, 5.2f}, {3.7f, 1.2f}, {-2.5f, 7.9f}}), b({{10.1f, 5.9f}, {3.2f, 1.8f}, {-2.1f, 7.1f}});
  Set target({{1, 2}, {5, 6}, {-3, 9}});
  Lineth_Similarity ta, tb;
  Lineth_FitSimilarity(&target.set, &a.set, nullptr, nullptr, &ta, 0, 2);
  Lineth_FitSimilarity(&target.set, &b.set, nullptr, nullptr, &tb, 0, 2);
  EXPECT_EQ(ta.a, tb.a);
  EXPECT_EQ(ta.b, tb.b);
  EXPECT_EQ(ta.tx, tb.tx);
  EXPECT_EQ(ta.ty, tb.ty);
  // A mask leaves a point out of the fit.
  Set moved(dst.pts);
  moved.pts[4] = {500, 500};
  const int32_t mask[5] = {1, 1, 1, 1, 0};
  Lineth_FitSimilarity(&moved.set, &src.set, w, mask, &fit, 0, 4);
  EXPECT_NEAR(fit.a, 0.8f, 1e-5);
}

TEST(ShapeAlign, UnweightedFitSaturatesCoordinatesBeyondInt32) {
  // Points far outside any image (a diverged fit) are truncated to the int32 range, not overflowed.
  Set far({{1e30f, 5}, {-1e30f, 7}, {std::nanf(""), 1}});
  Set mean({{0, 0}, {10, 0}, {0, 10}});
  Lineth_Similarity T;
  Lineth_FitSimilarity(&far.set, &mean.set, nullptr, nullptr, &T, 0, 2);
  EXPECT_TRUE(std::isfinite(T.a));
  EXPECT_TRUE(std::isfinite(T.tx));
}

// A model of 3 points and 2 modes in one block, modes along x of point 0 and y of point 1.
struct Model {
  std::vector<uint8_t> block = std::vector<uint8_t>(Lineth_ShapeModelSize(3, 2));
  Lineth_ShapeModel* m = Lineth_ShapeModelInit(block.data(), 3, 2, 0.95f);
  Model() {
    const Lineth_Point2f mean[3] = {{0, 0}, {10, 0}, {5, 8}};
    for (int32_t j = 0; j < 3; ++j) m->mean->points[j] = mean[j];
    m->modeRows[0][0] = 1;  // x of point 0, mode 0
    m->modeRows[4][1] = 1;  // y of point 1, mode 1
    m->upper[0] = m->upper[1] = 1;
    m->lower[0] = m->lower[1] = -1;
  }
};

TEST(ShapeAlign, ProjectionClampsUnlessTheScaleIsZero) {
  Model model;
  Set s({{3, 0}, {10, -0.5f}, {5, 9}});
  Lineth_ProjectShape(&s.set, model.m, nullptr, -1, 1.0f);
  EXPECT_EQ(model.m->params[0], 1);  // clamped
  EXPECT_EQ(model.m->params[1], -0.5f);
  EXPECT_EQ(s.pts[0].x, 1);
  EXPECT_EQ(s.pts[1].y, -0.5f);
  EXPECT_EQ(s.pts[2].y, 8);  // not in any mode: back to the mean
  Set t({{3, 0}, {10, 0}, {5, 8}});
  Lineth_ProjectShape(&t.set, model.m, nullptr, 99, 0.0f);  // scale 0: no clamping; 99 modes: all
  EXPECT_EQ(t.pts[0].x, 3);
  Set u({{3, 0}, {10, 0.5f}, {5, 8}});
  Lineth_ProjectShape(&u.set, model.m, nullptr, 1, 0.0f);  // only the first mode
  EXPECT_EQ(u.pts[1].y, 0);
  // Masked-out points do not count but are rebuilt.
  Set v({{3, 0}, {10, 0.5f}, {5, 8}});
  const int32_t mask[3] = {0, 1, 1};
  Lineth_ProjectShape(&v.set, model.m, mask, -1, 0.0f);
  EXPECT_EQ(v.pts[0].x, 0);
  EXPECT_EQ(v.pts[1].y, 0.5f);
}

TEST(ShapeAlign, ZeroDeterminantFollowsTheFormulas) {
  // D depends on the source (mean) points only. Current points that coincide after truncation give a
  // pure shift onto them, not the zero similarity.
  Model model;
  Set s({{4.2f, 7.9f}, {4.7f, 7.1f}, {4.0f, 7.5f}});
  Lineth_Similarity T;
  Set out({{9, 9}, {9, 9}, {9, 9}});
  Lineth_ToModelFrame(&s.set, model.m->mean, nullptr, nullptr, &out.set, &T);
  EXPECT_EQ(T.a, 0);
  EXPECT_EQ(T.b, 0);
  EXPECT_EQ(T.tx, 4);
  EXPECT_EQ(T.ty, 7);
  // A mean whose points coincide has D = 0: T = (0, 0, 0, 0), the model-frame points are (0, 0)
  // (c = 1) and the constraint step leaves every point at (0, 0).
  for (int32_t j = 0; j < 3; ++j) model.m->mean->points[j] = {2, 3};
  Set c({{10, 20}, {30, 5}, {-4, 8}});
  Lineth_ToModelFrame(&c.set, model.m->mean, nullptr, nullptr, &out.set, &T);
  EXPECT_EQ(T.a, 0);
  EXPECT_EQ(T.tx, 0);
  EXPECT_EQ(T.ty, 0);
  for (const auto& p : out.pts) {
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
  }
  Lineth_ConstrainShape(model.m, &c.set, nullptr, nullptr, -1, 1.0f);
  for (const auto& p : c.pts) {
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
  }
}

TEST(ShapeAlign, ConstraintBringsTheShapeInsideTheModelLimits) {
  // The mean turned by 90 degrees, scaled by 2 and moved, with point 0 pushed far along its mode: after
  // the constraint the shape, seen in the model frame again, lies within the limit of that mode and
  // the points outside the modes sit on the mean.
  Model model;
  const Lineth_Similarity T{0, 2, 100, 50};
  Set shape({{6, 0}, {10, 0}, {5, 8}});
  Set image(shape.pts);
  Lineth_ApplySimilarity(&shape.set, &image.set, &T);
  Lineth_ConstrainShape(model.m, &image.set, nullptr, nullptr, -1, 1.0f);
  EXPECT_EQ(model.m->params[0], 1.0f);
  Set frame(shape.pts);
  Lineth_Similarity back;
  Lineth_ToModelFrame(&image.set, model.m->mean, nullptr, nullptr, &frame.set, &back);
  const float scale = std::sqrt(back.a * back.a + back.b * back.b);
  // Coordinates are truncated by the unweighted fit: allow a pixel of the image frame.
  const float tol = 1.0f / scale + 0.05f;
  EXPECT_LT(std::fabs(frame.pts[0].y - 0), tol);
  EXPECT_LT(std::fabs(frame.pts[2].x - 5), tol);
  EXPECT_LT(std::fabs(frame.pts[2].y - 8), tol);
  EXPECT_LT(frame.pts[0].x - 0, 1.0f + tol);
}

}  // namespace
