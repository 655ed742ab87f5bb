/*
 * Covers the basic mask operations and the curve fitting that turns a few points into a dense
 * point list. The masks carry a rectangle in image coordinates beside their pixels, so most checks
 * are about mapping between that rectangle and byte offsets, and about what is returned when
 * rectangles are empty or do not meet. Lists and masks made by these functions belong to the
 * caller, who gives them back to the same manager; InUse() returning to 0 proves it.
 */
#include "engine/makeup/MaskPrim.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/kit/tests/KitTestUtil.h"
#include "engine/makeup/CurveFit.h"
#include "engine/makeup/MakeupImage.h"

namespace {

bool Same(const KVX_Rect& a, const KVX_Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(MaskPrim, OperatorCallbacks) {
  const struct {
    KFM_OpFn fn;
    int32_t a, b, want;
  } ops[] = {{KFM_OpLess, 3, 4, 1},    {KFM_OpLess, 4, 4, 0},      {KFM_OpGreater, 5, 4, 1},
             {KFM_OpGreater, 4, 4, 0}, {KFM_OpIdentity, 7, 99, 7}, {KFM_OpSubSat, 9, 4, 5},
             {KFM_OpSubSat, 4, 9, 0},  {KFM_OpMax, 4, 9, 9}};
  for (auto o : ops) EXPECT_EQ(o.fn(o.a, o.b), o.want) << o.a << "," << o.b;
}

TEST(MaskPrim, AllocFillFree) {
  TestManager tm(4096);
  KVX_Mask m{};
  ASSERT_EQ(KFM_MaskAlloc(tm.mgr, &m, {10, 20, 15, 23}), KFM_OK);
  // The rectangle is 5 wide and 3 high, and its rows are rounded up to 8 bytes.
  EXPECT_EQ(m.pitch, 8);
  EXPECT_TRUE(Same(KFM_MaskRect(m), {10, 20, 15, 23}));
  KFM_MaskFill(&m, 7);
  // Byte 23 is padding in the last row, so the fill covers whole rows and not just the 5 visible
  // pixels.
  EXPECT_EQ(m.data[8 * 3 - 1], 7);
  KFM_MaskFree(tm.mgr, &m);
  EXPECT_EQ(m.data, nullptr);
  // Freeing twice is allowed, because the first call clears the pointer together with the pitch
  // and the rectangle.
  KFM_MaskFree(tm.mgr, &m);
  const KVX_Mask zero{};
  EXPECT_EQ(std::memcmp(&m, &zero, sizeof(m)), 0);
  EXPECT_EQ(tm.InUse(), 0u);

  KVX_Mask big{nullptr, 0, 1, 2, 3, 4};
  EXPECT_EQ(KFM_MaskAlloc(tm.mgr, &big, {0, 0, 200, 200}), KFM_ERR_MEMORY);
  EXPECT_EQ(big.data, nullptr);
  // After a failure the pitch is already the new one while the rectangle is still the old one, so
  // the two no longer belong together and a null data pointer has to be the test for success.
  EXPECT_EQ(big.pitch, 200);
  EXPECT_TRUE(Same(KFM_MaskRect(big), {1, 2, 3, 4})) << "the rectangle stays";
  // Sizes that would overflow 32 bits are refused before the manager is asked.
  EXPECT_EQ(KFM_MaskAlloc(nullptr, &big, {-2000000000, 0, 2000000000, 100000}), KFM_ERR_MEMORY);
  EXPECT_EQ(KFM_MaskAlloc(nullptr, &big, {5, 5, 5, 9}), KFM_ERR_MEMORY) << "empty";

  KFM_Buffer b{};
  ASSERT_EQ(KFM_MaskBufferCreate(tm.mgr, &b, 5, 3), KFM_OK);
  EXPECT_EQ(b.pitch, 8);
  KFM_BufferFill(&b, 3);
  EXPECT_EQ(b.data[2 * 8 + 4], 3);
  // Takes the address of the data pointer so that it can reset it; the call below shows that a
  // null address is accepted.
  KFM_BufferFree(tm.mgr, &b.data);
  EXPECT_EQ(b.data, nullptr);
  KFM_BufferFree(tm.mgr, nullptr);
  EXPECT_EQ(tm.InUse(), 0u);
}

TEST(MaskPrim, ContentAndMatchRectangles) {
  uint8_t px[6 * 8];
  std::memset(px, 9, sizeof(px));
  KFM_Buffer b{px, 8, 6, 6};
  KVX_Rect r;
  KFM_MaskContentRect(&r, &b, 9);
  // An empty result has left greater than right. Callers must test for that before they use the
  // rectangle as a size.
  EXPECT_TRUE(Same(r, {6, 6, 1, 6})) << "nothing differs";
  px[3 * 8 + 0] = 1;
  KFM_MaskContentRect(&r, &b, 9);
  // Right and bottom are exclusive: the one differing pixel at (0, 3) gives a width and height of
  // 1.
  EXPECT_TRUE(Same(r, {0, 3, 1, 4}));
  px[1 * 8 + 2] = 0;
  px[4 * 8 + 5] = 0;
  KFM_MaskContentRect(&r, &b, 9);
  EXPECT_TRUE(Same(r, {0, 1, 6, 5}));

  KVX_Mask m{px, 8, 100, 50, 106, 56};
  KFM_MaskMatchRect(&r, &m, nullptr, 77);
  // This function answers in image coordinates, adding the mask's 100, 50. Without a match it
  // still returns one pixel, so the result alone cannot tell "nothing found" from a match in the
  // corner.
  EXPECT_TRUE(Same(r, {100, 50, 101, 51})) << "no match: 1 x 1 at the top-left";
  KFM_MaskMatchRect(&r, &m, KFM_OpLess, 5);
  EXPECT_TRUE(Same(r, {100, 51, 106, 55}));
  KFM_MaskMatchRect(&r, &m, nullptr, 0);
  EXPECT_TRUE(Same(r, {102, 51, 106, 55}));
}

TEST(MaskPrim, RectanglesViewsAndCopies) {
  KVX_Rect r;
  KFM_RectIntersect(&r, {0, 0, 4, 4}, {6, 1, 9, 3});
  // Rectangles that do not meet give left 6 and right 4. The result is not normalised, so the
  // order of the sides is the test for an overlap.
  EXPECT_LT(r.right, r.left);
  KFM_RectUnion(&r, {0, 2, 4, 4}, {6, 1, 9, 3});
  EXPECT_TRUE(Same(r, {0, 1, 9, 4}));

  uint8_t a[4 * 4], b[8 * 3];
  for (int32_t i = 0; i < 16; ++i) a[i] = uint8_t(i + 1);
  std::memset(b, 0, sizeof(b));
  KVX_Mask src{a, 4, 10, 10, 14, 14}, dst{b, 8, 12, 12, 18, 15};
  KFM_MaskCopyIntersection(&src, &dst);
  // Overlap (12, 12)-(14, 14): source bytes at rows 2, 3 and columns 2, 3.
  EXPECT_EQ(b[0], a[2 * 4 + 2]);
  EXPECT_EQ(b[1], a[2 * 4 + 3]);
  EXPECT_EQ(b[8], a[3 * 4 + 2]);
  EXPECT_EQ(b[2], 0);
  EXPECT_EQ(b[16], 0);
  KVX_Mask far{b, 8, 40, 40, 46, 43};
  KFM_MaskCopyIntersection(&src, &far);
  EXPECT_EQ(b[2], 0);

  KVX_Mask view;
  KFM_MaskSubView(&view, &src, {11, 12, 20, 20});
  // The view borrows the bytes and pitch of the source and starts at row 2, column 1. It owns
  // nothing, so it must not be freed and must not outlive the source. The request is cut to the
  // source's rectangle, 14 instead of 20.
  EXPECT_EQ(view.data, a + 2 * 4 + 1);
  EXPECT_EQ(view.pitch, 4);
  EXPECT_TRUE(Same(KFM_MaskRect(view), {11, 12, 14, 14}));
  KFM_Buffer vb;
  KFM_MaskToBuffer(&vb, &view);
  EXPECT_EQ(vb.width, 3);
  EXPECT_EQ(vb.height, 2);

  KFM_Buffer s{a, 4, 4, 4}, d{b, 8, 4, 3};
  // Sizes must agree, 4 rows against 3 here; pitches may differ, as the successful copy from pitch
  // 4 to pitch 8 below shows.
  EXPECT_EQ(KFM_MaskCopy(&s, &d), KFM_ERR_SIZE);
  d.height = 4;
  uint8_t c[8 * 4] = {};
  d.data = c;
  EXPECT_EQ(KFM_MaskCopy(&s, &d), KFM_OK);
  EXPECT_EQ(c[3 * 8 + 3], 16);
  EXPECT_EQ(KFM_MaskCopy(&s, &s), KFM_OK);

  TestManager tm(1024);
  KFM_PointList list{static_cast<KVX_Point*>(MemAlloc(tm.mgr, 32)), 4};
  KFM_VectorFree(tm.mgr, &list);
  EXPECT_EQ(list.points, nullptr);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(tm.InUse(), 0u);
}

TEST(CurveFit, StraightLineSamples) {
  const KVX_Point pts[3] = {{0, 0}, {40, 0}, {80, 0}};
  KFM_PointList out{};
  ASSERT_EQ(KFM_FitCurve(nullptr, pts, 3, &out, 1), KFM_OK);
  // A segment 40 long is sampled every 4 units with both ends included, which makes 11 points. The
  // joint at x = 40 is therefore stored twice, at index 10 and 11.
  ASSERT_EQ(out.count, 22);
  for (int32_t i = 0; i < 22; ++i) EXPECT_EQ(out.points[i].y, 0) << i;
  for (int32_t i = 0; i <= 10; ++i) {
    EXPECT_EQ(out.points[i].x, 4 * i) << i;
    EXPECT_EQ(out.points[11 + i].x, 40 + 4 * i) << i;
  }
  KFM_VectorFree(nullptr, &out);
}

TEST(CurveFit, RepeatedPointAndScale) {
  const KVX_Point pts[4] = {{0, 0}, {20, 0}, {20, 0}, {40, 0}};
  KFM_PointList out{};
  ASSERT_EQ(KFM_FitCurve(nullptr, pts, 4, &out, 1), KFM_OK);
  // Segments of 20 give 20 / 4 + 1 = 6 points. The repeated point makes a segment of length 0,
  // which still contributes two.
  ASSERT_EQ(out.count, 6 + 2 + 6);
  EXPECT_EQ(out.points[6].x, 20);
  EXPECT_EQ(out.points[7].x, 20) << "the zero-length segment gives two identical points";
  EXPECT_EQ(out.points[13].x, 40);
  KFM_VectorFree(nullptr, &out);

  // Fixed point: the end points land exactly on the scaled input; an arc passes its middle point.
  const KVX_Point arc[3] = {{10, 50}, {50, 30}, {90, 50}};
  ASSERT_EQ(KFM_FitCurve(nullptr, arc, 3, &out, 32768), KFM_OK);
  ASSERT_EQ(out.count, 22);
  EXPECT_EQ(out.points[0].x, 10 * 32768);
  EXPECT_EQ(out.points[0].y, 50 * 32768);
  // Each half again yields 11 points, so index 10 is the end of the first half and must be the
  // middle input point.
  EXPECT_EQ(out.points[10].x, 50 * 32768);
  EXPECT_EQ(out.points[10].y, 30 * 32768);
  EXPECT_EQ(out.points[21].x, 90 * 32768);
  for (int32_t i = 1; i < 22; ++i) EXPECT_GE(out.points[i].x, out.points[i - 1].x) << i;
  // The curve may rise above its highest point, y = 30, by at most one unit.
  for (int32_t i = 0; i < 22; ++i) EXPECT_GE(out.points[i].y, 29 * 32768) << i;
  KFM_VectorFree(nullptr, &out);

  // Points beyond the fixed-point range, or a scale beyond 32768, are refused.
  const KVX_Point far[2] = {{0, 0}, {KFM_MAX_COORD + 1, 0}};
  KFM_PointList none{};
  EXPECT_EQ(KFM_FitCurve(nullptr, far, 2, &none, 1), KFM_ERR_ARGUMENT);
  EXPECT_EQ(KFM_FitCurve(nullptr, arc, 3, &none, 65536), KFM_ERR_ARGUMENT);
  EXPECT_EQ(KFM_FitCurve(nullptr, arc, 1, &none, 1), KFM_ERR_ARGUMENT);
  const KVX_Point edge[2] = {{-KFM_MAX_COORD, KFM_MAX_COORD}, {KFM_MAX_COORD, -KFM_MAX_COORD}};
  ASSERT_EQ(KFM_FitCurve(nullptr, edge, 2, &out, KFM_MAX_CURVE_SCALE), KFM_OK);
  // The largest coordinate times the largest scale must still fit the 32-bit result.
  EXPECT_EQ(out.points[out.count - 1].x, KFM_MAX_COORD * KFM_MAX_CURVE_SCALE);
  KFM_VectorFree(nullptr, &out);

  TestManager tm(256);
  EXPECT_EQ(KFM_FitCurve(tm.mgr, arc, 3, &none, 1), KFM_ERR_MEMORY);
  EXPECT_EQ(none.points, nullptr);
  EXPECT_EQ(tm.InUse(), 0u);
}

}  // namespace
