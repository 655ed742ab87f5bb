/*
 * Checks the makeup context: its defaults, the setters for outline, lip key points, photo and
 * lists, and the mapping between image and aligned frame. Most cache tests store an outline, let
 * FillCaches put a block in the empty cached slots, change one input and then see which slots went
 * null. The outline has to be set before the fill, since a changed outline drops caches. The
 * fixture's context runs on a counting memory manager, so a slot that is cleared without being
 * freed fails the test in TearDown.
 */
#include "engine/makeup/MakeupEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/kit/tests/KitTestUtil.h"

namespace {

// A 95-point outline with distinct points: point i at (100 + 3i, 400 - 2i).
std::vector<KVX_Point> Outline() {
  // Distinct points make a wrong index visible: point 42 is (226, 316), and its neighbours differ
  // from it in both x and y.
  std::vector<KVX_Point> p(95);
  for (int32_t i = 0; i < 95; ++i) p[i] = {100 + 3 * i, 400 - 2 * i};
  return p;
}

// Fixture with a fresh context per test on its own 1 MiB pool. Blocks that a test puts into the
// context must come from tm.mgr, because the context frees them through that manager and the count
// is taken there.
struct Context : ::testing::Test {
  TestManager tm{1 << 20};
  KFM_Engine* e = nullptr;
  void SetUp() override { ASSERT_EQ(KFM_InitialEngine(tm.mgr, &e), KFM_OK); }
  void TearDown() override {
    // The release has to come before the count, which still includes the context and its caches
    // until then.
    KFM_ReleaseEngine(e);
    EXPECT_EQ(tm.InUse(), 0u) << "the context frees everything it holds";
  }
  // Stands in for the builders of the caches: one small block in every cached slot.
  void FillCaches() {
    // An ASSERT inside a lambda leaves only the lambda, so after a failed allocation the filling
    // goes on with the next slot.
    auto mask = [&](KVX_Mask* m) { ASSERT_EQ(KFM_MaskAlloc(tm.mgr, m, {0, 0, 4, 4}), KFM_OK); };
    auto list = [&](KFM_PointList* l) {
      // The points are left unset, as the tests look only at whether the pointer is still there.
      l->points = static_cast<KVX_Point*>(MemAlloc(tm.mgr, 16));
      l->count = 2;
    };
    // Slots that still hold a block are skipped. A test may call this again after a partial drop,
    // and overwriting a surviving pointer would lose its block and upset the count in TearDown.
    if (!e->eyeMaskA.data) mask(&e->eyeMaskA);
    if (!e->eyeMaskB.data) mask(&e->eyeMaskB);
    e->eyeMaskBuiltA = e->eyeMaskBuiltB = 1;
    if (!e->eyeCurveA.points) list(&e->eyeCurveA);
    if (!e->lipMask.data) mask(&e->lipMask);
    if (!e->lipOuter.points) list(&e->lipOuter);
    if (!e->contourCurve.points) list(&e->contourCurve);
    if (!e->irisCircles)
      e->irisCircles = static_cast<KFM_IrisCircle*>(MemAlloc(tm.mgr, 2 * sizeof(KFM_IrisCircle)));
    if (!e->eyeRegions) {
      e->eyeRegions = static_cast<KFM_EyeRegion*>(MemAlloc(tm.mgr, 2 * sizeof(KFM_EyeRegion)));
      // Zeroing comes before the nested block is attached, so the other pointers in both entries
      // are null when the regions are released.
      std::memset(e->eyeRegions, 0, 2 * sizeof(KFM_EyeRegion));
      // This block hangs off an entry, so dropping the regions has to free it as well as the
      // array.
      e->eyeRegions[0].samples = static_cast<uint32_t*>(MemAlloc(tm.mgr, 64));
    }
    if (!e->irisMasks) {
      e->irisMasks = static_cast<KFM_IrisMask*>(MemAlloc(tm.mgr, 2 * sizeof(KFM_IrisMask)));
      std::memset(e->irisMasks, 0, 2 * sizeof(KFM_IrisMask));
      // The nested mask sits in entry 1, not 0, so a release that handled just the first entry
      // would leave it counted.
      e->irisMasks[1].mask = static_cast<uint8_t*>(MemAlloc(tm.mgr, 64));
    }
  }
};

TEST(MakeupContext, DefaultsAndCreationFailure) {
  KFM_Engine* e = nullptr;
  ASSERT_EQ(KFM_InitialEngine(nullptr, &e), KFM_OK);
  EXPECT_EQ(e->lipColor, 0x7d6eed);
  EXPECT_EQ(e->blushCount, 1);
  EXPECT_EQ(e->blushColor[0], 0x6d80e1);
  EXPECT_EQ(e->shadowColor[0], 0x45423e);
  EXPECT_EQ(e->shadowCount, 1);
  const int32_t* fifties[] = {&e->shadowLevel[0], &e->sparkleLevel[0], &e->glitterLevel, &e->lineLevel,
                              &e->lashLevel,      &e->blushLevel[0],   &e->irisLevel,    &e->lensLevel,
                              &e->lightLevel,     &e->lipLevel,        &e->glossLevel,   &e->browLevel,
                              &e->browThickness};
  for (const int32_t* v : fifties) EXPECT_EQ(*v, 50);
  // With a shadow count of 1 only the first entry starts at 50; the second starts at 0.
  EXPECT_EQ(e->shadowLevel[1], 0);
  EXPECT_EQ(e->smoothLevel, 0);
  EXPECT_EQ(e->tattooLevel, 0);
  EXPECT_EQ(e->lipForm, KFM_LIP_NONE);
  KFM_ReleaseEngine(e);
  KFM_ReleaseEngine(nullptr);

  // 128 bytes are too few for a context, which forces the allocation failure.
  TestManager tiny(128);
  // The pointer starts out non-null and is never followed. Only then does the null check below
  // prove that a failed creation overwrites the caller's pointer.
  e = reinterpret_cast<KFM_Engine*>(&tiny);
  EXPECT_EQ(KFM_InitialEngine(tiny.mgr, &e), KFM_ERR_MEMORY);
  EXPECT_EQ(e, nullptr);

  const KVX_Version* v = KFM_GetVersion();
  EXPECT_EQ(v->codebase, 1);
  EXPECT_EQ(v->major, 2);
  EXPECT_EQ(v->minor, 0);
  EXPECT_EQ(v->build, 13203);
  // The string joins the four numbers above with dots, so a new build number has to be changed in
  // both.
  EXPECT_STREQ(v->version, "1.2.0.13203");
  EXPECT_STREQ(v->date, "10/31/2013");
}

TEST_F(Context, FullOutlineGeometry) {
  const auto p = Outline();
  ASSERT_EQ(KFM_SetInputLineth(e, p.data(), 95), KFM_OK);
  auto at = [&](int32_t i) { return p[i]; };
  auto same = [](KVX_Point a, KVX_Point b) { return a.x == b.x && a.y == b.y; };
  EXPECT_TRUE(same(e->browA[0], at(19)));
  // This corner is the midpoint of two outline points: (163, 358) and (178, 348) give 341 / 2 =
  // 170 and 706 / 2 = 353, the odd sum losing its half.
  EXPECT_TRUE(same(e->browA[1], KVX_Point{(at(21).x + at(26).x) / 2, (at(21).y + at(26).y) / 2}));
  EXPECT_TRUE(same(e->browB[2], at(34)));
  EXPECT_TRUE(same(e->eyeA[1], at(42)));
  EXPECT_TRUE(same(e->eyeB[3], at(60)));
  EXPECT_TRUE(same(e->cheekA[2], at(75)));
  EXPECT_TRUE(same(e->cheekB[1], at(57)));
  EXPECT_TRUE(same(e->contour[6], at(15)));
  EXPECT_TRUE(same(e->lipAnchors[5], at(93)));
  EXPECT_TRUE(same(e->lipPoints[6], at(85)));
  EXPECT_TRUE(same(e->lipPoints[13], at(94)));
  EXPECT_EQ(e->browsValid, 1);
  EXPECT_EQ(e->eyesValid, 1);
  EXPECT_EQ(e->cheekValid, 1);
  // The full outline fills both lip arrays but selects the 4+2 form, so the anchors are what the
  // lip mask depends on afterwards.
  EXPECT_EQ(e->lipForm, KFM_LIP_4_2);
  // Eye box A: points 39..48 run right and up.
  EXPECT_EQ(e->eyeBoxA.left, at(39).x);
  EXPECT_EQ(e->eyeBoxA.right, at(48).x + 1);
  EXPECT_EQ(e->eyeBoxA.top, at(48).y);
  EXPECT_EQ(e->eyeBoxA.bottom, at(39).y + 1);

  // Negative midpoints truncate toward zero.
  auto q = p;
  q[21] = {-3, -5};
  q[26] = {0, 0};
  ASSERT_EQ(KFM_SetInputLineth(e, q.data(), 95), KFM_OK);
  // -3 / 2 gives -1 and -5 / 2 gives -2; an arithmetic shift would give -2 and -3.
  EXPECT_EQ(e->browA[1].x, -1);
  EXPECT_EQ(e->browA[1].y, -2);
}

TEST_F(Context, OutlineArgumentsAreChecked) {
  auto p = Outline();
  EXPECT_EQ(KFM_SetInputLineth(e, p.data(), 94), KFM_ERR_POINTS);
  EXPECT_EQ(KFM_SetInputLineth(e, p.data(), 4), KFM_ERR_POINTS);
  EXPECT_EQ(KFM_SetInputLineth(e, nullptr, 95), KFM_ERR_ARGUMENT);
  EXPECT_EQ(KFM_SetInputLineth(nullptr, p.data(), 95), KFM_ERR_ARGUMENT);
  EXPECT_EQ(e->eyesValid, 0);
  // Coordinates beyond the fixed-point range are refused and change nothing.
  p[50] = {KFM_MAX_COORD + 1, 0};
  EXPECT_EQ(KFM_SetInputLineth(e, p.data(), 95), KFM_ERR_POINTS);
  // The first bad point broke the limit in x on the positive side; this one breaks it in y on the
  // negative side, so both axes and both signs matter.
  p[50] = {0, -KFM_MAX_COORD - 1};
  EXPECT_EQ(KFM_SetInputLineth(e, p.data(), 95), KFM_ERR_POINTS);
  EXPECT_EQ(e->eyesValid, 0);
  EXPECT_EQ(e->lipForm, KFM_LIP_NONE);
}

TEST_F(Context, SameOutlineKeepsCaches) {
  const auto p = Outline();
  ASSERT_EQ(KFM_SetInputLineth(e, p.data(), 95), KFM_OK);
  FillCaches();
  // Comparing with the remembered address shows that the very same block is still in place, which
  // a plain non-null check would not.
  const uint8_t* eyeMask = e->eyeMaskA.data;
  ASSERT_EQ(KFM_SetInputLineth(e, p.data(), 95), KFM_OK);
  EXPECT_EQ(e->eyeMaskA.data, eyeMask);
  EXPECT_NE(e->lipMask.data, nullptr);
  EXPECT_NE(e->contourCurve.points, nullptr);
  EXPECT_NE(e->irisCircles, nullptr);
  EXPECT_NE(e->eyeRegions, nullptr);
  EXPECT_NE(e->irisMasks, nullptr);
}

// Moving a corner inside the eye box drops that eye's mask and curve, the circles, and the eye
// regions and iris masks that were cut with the mask; the other eye and the lips keep theirs.
TEST_F(Context, MovedEyeCornerDropsWhatDependsOnIt) {
  auto p = Outline();
  ASSERT_EQ(KFM_SetInputLineth(e, p.data(), 95), KFM_OK);
  FillCaches();
  // Point 42 moves from y 316 to 317, well between the box's 304 and 322. As the box cannot
  // change, the drop has to come from comparing the corners themselves.
  const KVX_Rect box = e->eyeBoxA;
  p[42].y += 1;  // inside the box: the box stays the same
  ASSERT_EQ(KFM_SetInputLineth(e, p.data(), 95), KFM_OK);
  EXPECT_EQ(e->eyeBoxA.top, box.top);
  EXPECT_EQ(e->eyeBoxA.bottom, box.bottom);
  EXPECT_EQ(e->eyeMaskA.data, nullptr);
  EXPECT_EQ(e->eyeMaskBuiltA, 0);
  EXPECT_EQ(e->eyeCurveA.points, nullptr);
  EXPECT_EQ(e->irisCircles, nullptr);
  EXPECT_EQ(e->eyeRegions, nullptr);
  EXPECT_EQ(e->irisMasks, nullptr);
  // No point of the other eye moved, so its mask and built flag must outlive the release of the
  // first eye's data.
  EXPECT_NE(e->eyeMaskB.data, nullptr);
  EXPECT_EQ(e->eyeMaskBuiltB, 1);
  EXPECT_NE(e->lipMask.data, nullptr);
}

TEST_F(Context, MovedLipsAndContourDropTheirCaches) {
  auto p = Outline();
  ASSERT_EQ(KFM_SetInputLineth(e, p.data(), 95), KFM_OK);
  FillCaches();
  p[78].x += 2;  // a 4+2 anchor
  ASSERT_EQ(KFM_SetInputLineth(e, p.data(), 95), KFM_OK);
  EXPECT_EQ(e->lipMask.data, nullptr);
  EXPECT_EQ(e->lipOuter.points, nullptr);
  EXPECT_NE(e->contourCurve.points, nullptr);
  EXPECT_NE(e->eyeMaskA.data, nullptr);
  // Only the slots just emptied get new blocks; the contour and eye blocks are still the first
  // ones.
  FillCaches();
  p[77].x += 2;  // a 7+7 point only: form 2 keeps its mask
  ASSERT_EQ(KFM_SetInputLineth(e, p.data(), 95), KFM_OK);
  EXPECT_NE(e->lipMask.data, nullptr);
  p[9].y += 1;  // a contour point
  ASSERT_EQ(KFM_SetInputLineth(e, p.data(), 95), KFM_OK);
  EXPECT_EQ(e->contourCurve.points, nullptr);
}

TEST_F(Context, KeyOutlineKeepsPointsAndDropsIrisDataOfChangedBoxes) {
  const auto p = Outline();
  ASSERT_EQ(KFM_SetInputLineth(e, p.data(), 95), KFM_OK);
  FillCaches();
  std::vector<KVX_Point> k(16);
  // The y values cycle through 50, 51, 52, so a box shows which of its points were used.
  for (int32_t i = 0; i < 16; ++i) k[i] = {10 * i, 50 + (i % 3)};
  ASSERT_EQ(KFM_SetInputLineth(e, k.data(), 16), KFM_OK);
  EXPECT_EQ(e->browsValid, 0);
  EXPECT_EQ(e->eyesValid, 0);
  EXPECT_EQ(e->lipForm, KFM_LIP_NONE);
  // The old corners remain readable after a key outline, so eyesValid, not the content of eyeA,
  // tells whether they belong to the current outline.
  EXPECT_EQ(e->eyeA[1].x, p[42].x) << "the 95-point corners stay";
  EXPECT_EQ(e->cheekA[0].x, k[12].x);
  EXPECT_EQ(e->cheekB[2].x, k[10].x);
  // The expected box is that of points 0 and 3 alone, (0, 50) and (30, 50); points 1 and 2 at y 51
  // and 52 do not widen it. In the same way box B comes from points 4 and 7, (40, 51) and (70,
  // 51), and ignores y 52 and 50 in between.
  EXPECT_EQ(e->eyeBoxA.left, 0);
  EXPECT_EQ(e->eyeBoxA.top, 50);
  EXPECT_EQ(e->eyeBoxA.right, 31);
  EXPECT_EQ(e->eyeBoxA.bottom, 51);
  EXPECT_EQ(e->eyeBoxB.left, 40);
  EXPECT_EQ(e->eyeBoxB.top, 51);
  EXPECT_EQ(e->eyeBoxB.right, 71);
  EXPECT_EQ(e->eyeBoxB.bottom, 52);
  // The boxes changed: the iris work cut from them goes; the eye masks follow the corners and stay.
  EXPECT_EQ(e->irisCircles, nullptr);
  EXPECT_EQ(e->eyeRegions, nullptr);
  EXPECT_EQ(e->irisMasks, nullptr);
  EXPECT_NE(e->eyeMaskA.data, nullptr);

  // Circles that came from the caller survive a change of the boxes alone.
  FillCaches();
  // FillCaches does not set this flag, so the test marks the circles as the caller's by hand.
  e->irisFromCaller = 1;
  // Moves the left edge of eye box A from 0 to 2 and nothing else that is checked here.
  k[0].x = 2;
  ASSERT_EQ(KFM_SetInputLineth(e, k.data(), 16), KFM_OK);
  EXPECT_NE(e->irisCircles, nullptr);
  // The iris masks are cut from the box, so they go even when the circles they belong to stay.
  EXPECT_EQ(e->irisMasks, nullptr);

  // Back to the full outline: the lips were unknown meanwhile, so their caches go.
  FillCaches();
  // These are the same lip points as before the key outline, so the drop follows from the form
  // having been KFM_LIP_NONE, not from a difference in coordinates.
  ASSERT_EQ(KFM_SetInputLineth(e, p.data(), 95), KFM_OK);
  EXPECT_EQ(e->lipForm, KFM_LIP_4_2);
  EXPECT_EQ(e->lipMask.data, nullptr);
}

TEST_F(Context, LipKeyPoints) {
  const auto p = Outline();
  ASSERT_EQ(KFM_SetInputLineth(e, p.data(), 95), KFM_OK);
  KVX_Point mouth[7], inner[7];
  for (int32_t i = 0; i < 7; ++i) {
    // x tells the points of a group apart, and y tells the mouth (300) from the inner group (305).
    mouth[i] = {200 + i, 300};
    inner[i] = {200 + i, 305};
  }
  KVX_KeyPointGroup m7{mouth, 7}, i7{inner, 7}, m4{mouth, 4}, i2{inner, 2};
  // Each refusal has one cause: seven mouth points for a 4+2 form, a form value of 1 with valid
  // 4+2 counts, and four mouth points for a 7+7 form.
  EXPECT_EQ(KFM_SetLipKeyPts(e, &m7, &i2, KFM_LIP_4_2), KFM_ERR_LIP_FORM);
  EXPECT_EQ(KFM_SetLipKeyPts(e, &m4, &i2, 1), KFM_ERR_LIP_FORM);
  EXPECT_EQ(KFM_SetLipKeyPts(e, &m4, &i7, KFM_LIP_7_7), KFM_ERR_LIP_FORM);
  EXPECT_EQ(KFM_SetLipKeyPts(e, nullptr, &i7, KFM_LIP_7_7), KFM_ERR_ARGUMENT);
  FillCaches();
  ASSERT_EQ(KFM_SetLipKeyPts(e, &m7, &i7, KFM_LIP_7_7), KFM_OK);
  EXPECT_EQ(e->lipForm, KFM_LIP_7_7);
  // The 7+7 array holds the mouth group in entries 0 to 6 and the inner group from entry 7 on, so
  // entry 7 is inner[0].
  EXPECT_EQ(e->lipPoints[6].x, 206);
  EXPECT_EQ(e->lipPoints[7].y, 305);
  EXPECT_EQ(e->lipMask.data, nullptr);
  FillCaches();
  ASSERT_EQ(KFM_SetLipKeyPts(e, &m7, &i7, KFM_LIP_7_7), KFM_OK);
  EXPECT_NE(e->lipMask.data, nullptr) << "unchanged points keep the mask";
  // The coordinates come from the same arrays as before; the change of form alone must drop the
  // mask.
  ASSERT_EQ(KFM_SetLipKeyPts(e, &m4, &i2, KFM_LIP_4_2), KFM_OK);
  EXPECT_EQ(e->lipForm, KFM_LIP_4_2);
  // The anchors hold four mouth points and then two inner ones, so anchor 3 is mouth[3] and anchor
  // 5 is inner[1].
  EXPECT_EQ(e->lipAnchors[3].x, 203);
  EXPECT_EQ(e->lipAnchors[5].y, 305);
  EXPECT_EQ(e->lipMask.data, nullptr);
}

TEST_F(Context, InputImage) {
  // Two bytes per pixel for 8 x 8 pixels. The content stays unset because only the address is
  // compared.
  uint8_t pixels[16 * 8];
  KFM_Image img{};
  img.format = 0x23;
  img.width = 8;
  img.height = 8;
  img.plane[0] = pixels;
  img.pitch[0] = 16;
  EXPECT_EQ(KFM_SetInputImage(nullptr, &img), KFM_ERR_ARGUMENT);
  EXPECT_EQ(KFM_SetInputImage(e, nullptr), KFM_ERR_ARGUMENT);
  const auto p = Outline();
  ASSERT_EQ(KFM_SetInputLineth(e, p.data(), 95), KFM_OK);
  FillCaches();
  ASSERT_EQ(KFM_SetInputImage(e, &img), KFM_OK);
  ASSERT_NE(e->input, nullptr);
  EXPECT_EQ(e->input->format, KFM_FMT_YUYV);
  // The context refers to the caller's pixels and does not copy them, so the buffer has to live as
  // long as the input is used.
  EXPECT_EQ(e->input->plane[0], pixels);
  EXPECT_EQ(e->irisCircles, nullptr);
  EXPECT_EQ(e->irisMasks, nullptr);
  EXPECT_EQ(e->eyeRegions, nullptr);
  EXPECT_NE(e->eyeMaskA.data, nullptr) << "outline caches stay";
  EXPECT_NE(e->lipMask.data, nullptr) << "without the adaptive switch the lip mask does not see the photo";
  ASSERT_EQ(KFM_EnableAdaptiveLipMask(e, 128), KFM_OK);
  EXPECT_EQ(e->lipMask.data, nullptr) << "a new switch drops the lip mask";
  FillCaches();
  ASSERT_EQ(KFM_SetInputImage(e, &img), KFM_OK);
  EXPECT_EQ(e->lipMask.data, nullptr) << "the adaptive lip mask follows the photo";
  img.width = KFM_MAX_IMAGE_SIDE + 1;
  EXPECT_EQ(KFM_SetInputImage(e, &img), KFM_ERR_FORMAT);
  // A refused image leaves the earlier input in place. Since img.width itself now holds the
  // oversized value, reading 8 also shows that the context keeps its own copy of the record.
  EXPECT_EQ(e->input->width, 8);
}

TEST(MakeupContextFrame, MapsBetweenFrames) {
  // The fields behave as sine, cosine, scale and inverse scale in 16.16, where 65536 stands for 1.
  const KFM_AlignTransform identity{0, 65536, 65536, 65536};
  const KVX_Point a = KFM_ToAligned(123, -45, identity), b = KFM_ToImage(123, -45, identity);
  EXPECT_EQ(a.x, 123);
  EXPECT_EQ(a.y, -45);
  EXPECT_EQ(b.x, 123);
  EXPECT_EQ(b.y, -45);
  // A quarter turn at half scale: (x, y) -> (y, -x) / 2, and back at twice the size.
  const KFM_AlignTransform turn{65536, 0, 32768, 131072};
  const KVX_Point c = KFM_ToAligned(10, 20, turn);
  EXPECT_EQ(c.x, 10);
  EXPECT_EQ(c.y, -5);
  const KVX_Point d = KFM_ToImage(c.x, c.y, turn);
  EXPECT_EQ(d.x, 10);
  EXPECT_EQ(d.y, 20);
  // The rectangle's last pixel is (30, 40), not (31, 41). The corners (10, 20) and (30, 40) map to
  // (10, -5) and (20, -15); sorting them and adding 1 to the far edges gives 10, -15, 21, -4.
  const KVX_Rect r = KFM_RectToAligned({10, 20, 31, 41}, turn);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.right, 21);
  EXPECT_EQ(r.top, -15);
  EXPECT_EQ(r.bottom, -4);
  // The largest coordinates at 45 degrees stay inside 32 bits.
  const KFM_AlignTransform diag{46340, 46340, 65536, 65536};
  const KVX_Point big = KFM_ToAligned(KFM_MAX_COORD, KFM_MAX_COORD, diag);
  EXPECT_EQ(big.x, static_cast<int32_t>((int64_t{KFM_MAX_COORD} * 2 * 46340 + 0x8000) >> 16));
  // This bound caps KFM_MAX_COORD: 23170 would still pass, 23171 would overflow a 32-bit sum.
  // Raising the constant past that needs wider arithmetic in the mapping.
  EXPECT_LT(int64_t{KFM_MAX_COORD} * 2 * 46340 + 0x8000, int64_t{INT32_MAX});
}

TEST(MakeupContextHelpers, BoundsAndEquality) {
  const KVX_Point pts[3] = {{5, 9}, {-2, 4}, {7, 1}};
  KVX_Rect r;
  // The extremes lie on different points: x runs from -2 to 7 and y from 1 to 9, and the exclusive
  // edges become 8 and 10.
  KFM_PointsBoundingRect(&r, pts, 3);
  EXPECT_EQ(r.left, -2);
  EXPECT_EQ(r.top, 1);
  EXPECT_EQ(r.right, 8);
  EXPECT_EQ(r.bottom, 10);
  // Only the last y differs, so comparing two points succeeds and comparing three fails.
  KVX_Point other[3] = {{5, 9}, {-2, 4}, {7, 2}};
  EXPECT_EQ(KFM_PointsEqual(pts, other, 2), 1);
  EXPECT_EQ(KFM_PointsEqual(pts, other, 3), 0);
}

TEST(MakeupSetters, ListsTakeOneToFourEntries) {
  KFM_Engine* e = nullptr;
  ASSERT_EQ(KFM_InitialEngine(nullptr, &e), KFM_OK);
  // Five real entries, so that the refused count of 5 still describes a valid array.
  const int32_t five[5] = {1, 2, 3, 4, 5};
  using ListSetter = int32_t (*)(KFM_Engine*, const int32_t*, int32_t);
  // The three shadow and sparkle setters share one count and the two blush setters another, so
  // later rows of a group start from the count 2 left by the row before.
  const struct {
    ListSetter set;
    int32_t* list;
    int32_t* count;
  } lists[] = {{KFM_SetEyeShadowMultiIntensity, e->shadowLevel, &e->shadowCount},
               {KFM_SetEyeShadowMultiColor, e->shadowColor, &e->shadowCount},
               {KFM_SetEyeSparkleMultiIntensity, e->sparkleLevel, &e->shadowCount},
               {KFM_SetBlushMultiIntensity, e->blushLevel, &e->blushCount},
               {KFM_SetBlushMultiColor, e->blushColor, &e->blushCount}};
  for (const auto& l : lists) {
    const int32_t before = l.list[3], count = *l.count;
    EXPECT_EQ(l.set(e, five, 0), KFM_ERR_LIST_COUNT);
    EXPECT_EQ(l.set(e, five, -1), KFM_ERR_LIST_COUNT);
    EXPECT_EQ(l.set(e, five, 5), KFM_ERR_LIST_COUNT);
    EXPECT_EQ(l.list[3], before);
    EXPECT_EQ(*l.count, count);
    EXPECT_EQ(l.set(nullptr, five, 2), KFM_ERR_ARGUMENT);
    EXPECT_EQ(l.set(e, five, 2), KFM_OK);
    EXPECT_EQ(l.list[1], 2);
    EXPECT_EQ(l.list[2], 0) << "later entries keep their values";
    EXPECT_EQ(*l.count, 2);
  }
  EXPECT_EQ(KFM_SetEyeShadowIntensity(e, 70), KFM_OK);
  // The single-value setter writes all entries of the list, including those beyond the current
  // count.
  for (int32_t v : e->shadowLevel) EXPECT_EQ(v, 70);
  EXPECT_EQ(KFM_SetLipStickColor(e, 0x123456), KFM_OK);
  EXPECT_EQ(e->lipColor, 0x123456);
  EXPECT_EQ(KFM_SetLipStickColor(nullptr, 1), KFM_ERR_ARGUMENT);
  KVX_EffectModel m{};
  m.planeCode = 51;
  // The tattoo setter refuses the same model that the lens setter accepts on the next line.
  EXPECT_EQ(KFM_SetLipTattoosModel(e, &m), KFM_ERR_NO_GEOMETRY);
  EXPECT_EQ(KFM_SetLenModel(e, &m, 1), KFM_OK);
  EXPECT_EQ(e->lensPlain, 1);
  EXPECT_EQ(e->lensModel.image.format, KFM_FMT_BGR24);
  KFM_ReleaseEngine(e);
}

}  // namespace
