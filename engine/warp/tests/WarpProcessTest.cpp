/*
 * Runs the warp interface end to end on synthetic faces: a handle is created, given a level, used
 * on one picture and destroyed, then the status, the reported regions and the pixels are compared
 * with expectations. The picture fixture is deterministic, so two pictures built with the same
 * size hold the same pixels, and one can serve as the untouched reference for the other. The
 * processing tests go through one helper that spans a handle's whole life, so no handle state
 * carries over between runs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/warp/Warp.h"
#include "engine/warp/WarpInternal.h"
#include "engine/warp/tests/WarpTestUtil.h"

namespace {

struct WarpRun {
  int32_t status;
  std::vector<JuvenaRect> regions;
};

// Without dst the picture is warped in place. outline holds the points of all faces one after
// another as x, y pairs, so two faces of 95 points take 380 values and the point count passed on
// is the total, 190.
WarpRun Warp(MemMgr* mgr, int32_t type, int32_t level, JuvenaImage* src, const std::vector<int32_t>& outline,
             JuvenaImage* dst = nullptr, int32_t faceCount = 1) {
  JuvenaWarp* w = nullptr;
  EXPECT_EQ(Juvena_Create(mgr, type, &w), JUVENA_OK);
  Juvena_SetLevel(w, level);
  // Four zeros per face: the warps succeed with these empty rectangles, so the tests steer them by
  // the outline alone.
  std::vector<int32_t> rects(4 * std::max(faceCount, 1), 0);
  const JuvenaFaces faces{reinterpret_cast<const int32_t(*)[4]>(rects.data()), faceCount, outline.data(),
                          static_cast<int32_t>(outline.size() / 2)};
  WarpRun run{Juvena_Process(w, src, &faces, dst), {}};
  // The list lives in the handle, so it has to be copied before the handle is destroyed.
  run.regions.assign(w->regions, w->regions + w->regionCount);
  Juvena_Destroy(w);
  return run;
}

// Left and top belong to a region, right and bottom do not: a region from 100 to 300 holds x = 100
// to 299. An empty list holds no pixel.
bool Inside(const std::vector<JuvenaRect>& regions, int32_t x, int32_t y) {
  for (const JuvenaRect& r : regions)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

// Changed pixels of b against a: how many, and whether all lie inside the regions.
std::pair<int32_t, bool> Changes(const Yuyv& a, const Yuyv& b, const std::vector<JuvenaRect>& regions) {
  int32_t changed = 0;
  bool inside = true;
  for (int32_t y = 0; y < a.height; ++y)
    for (int32_t x = 0; x < a.width; ++x) {
      // One offset serves both pictures, so they must have the same size and pitch. The second
      // byte is U at even x and V at odd x; a change in either counts for the pixel whose position
      // it occupies, though the pair shares it.
      const size_t o = static_cast<size_t>(y) * a.pitch + 2 * x;
      if (a.bytes[o] != b.bytes[o] || a.bytes[o + 1] != b.bytes[o + 1]) {
        ++changed;
        inside = inside && Inside(regions, x, y);
      }
    }
  return {changed, inside};
}

}  // namespace

TEST(WarpLifecycle, CreateLevelDestroyAndVersion) {
  // A non-null marker that is never dereferenced; it shows that a refused type leaves the
  // out-parameter unwritten.
  JuvenaWarp* w = reinterpret_cast<JuvenaWarp*>(&w);
  JuvenaWarp* const untouched = w;
  EXPECT_EQ(Juvena_Create(nullptr, 0, &w), JUVENA_BAD_ARGUMENT);
  EXPECT_EQ(Juvena_Create(nullptr, 7, &w), JUVENA_BAD_ARGUMENT);
  EXPECT_EQ(w, untouched);
  EXPECT_EQ(Juvena_Create(nullptr, JUVENA_SMILE, nullptr), JUVENA_BAD_ARGUMENT);
  ASSERT_EQ(Juvena_Create(nullptr, JUVENA_NOSE_NARROW, &w), JUVENA_OK);
  EXPECT_EQ(w->level, 50);
  // Levels are clamped to 0..100 rather than refused, so the call still reports success.
  const struct { int32_t in, stored; } levels[] = {{-5, 0}, {250, 100}, {37, 37}};
  for (const auto& l : levels) {
    EXPECT_EQ(Juvena_SetLevel(w, l.in), JUVENA_OK);
    EXPECT_EQ(w->level, l.stored);
  }
  EXPECT_EQ(Juvena_SetLevel(nullptr, 5), JUVENA_BAD_ARGUMENT);
  EXPECT_EQ(Juvena_Destroy(w), JUVENA_OK);
  EXPECT_EQ(Juvena_Destroy(nullptr), JUVENA_BAD_ARGUMENT);
  KVX_Version v{};
  Juvena_GetVersion(&v);
  EXPECT_EQ(v.codebase, 1);
  EXPECT_EQ(v.build, 9);
  EXPECT_STREQ(v.version, "1.2.0.9");
  EXPECT_STREQ(v.date, "07/24/2013");
  Juvena_GetVersion(nullptr);
}

TEST(WarpProcess, EveryWarpChangesOnlyItsFaceRegion) {
  const std::vector<int32_t> outline = FaceOutline(200, 160, 120);
  // The loop relies on the warp types being consecutive numbers; a new type outside these two ends
  // would go untested here.
  for (int32_t type = JUVENA_SLENDER_FACE; type <= JUVENA_NOSE_HIGHLIGHT; ++type) {
    SCOPED_TRACE(type);
    Yuyv before(400, 400), after(400, 400);
    JuvenaImage img = after.Image();
    const WarpRun run = Warp(nullptr, type, 100, &img, outline);
    ASSERT_EQ(run.status, JUVENA_OK);
    ASSERT_FALSE(run.regions.empty());
    const auto [changed, inside] = Changes(before, after, run.regions);
    // Guards against a warp that reports success and regions but moves nothing, which the inside
    // check alone would accept.
    EXPECT_GT(changed, 50);
    EXPECT_TRUE(inside);
  }
}

TEST(WarpProcess, LevelZeroAndRefusedInputsLeaveTheImage) {
  const std::vector<int32_t> outline = FaceOutline(200, 160, 120);
  Yuyv original(400, 400);
  {
    Yuyv img(400, 400);
    JuvenaImage i = img.Image();
    EXPECT_EQ(Warp(nullptr, JUVENA_SLENDER_FACE, 0, &i, outline).status, JUVENA_OK);
    EXPECT_EQ(img.bytes, original.bytes);
    // A separate destination gets a plain copy.
    Yuyv dst(400, 400, 6);
    // The fixture fills dst with the same texture as the source, so without clearing it the luma
    // comparison would pass even if nothing were copied.
    std::memset(dst.bytes.data(), 0, dst.bytes.size());
    JuvenaImage d = dst.Image();
    EXPECT_EQ(Warp(nullptr, JUVENA_SLENDER_FACE, 0, &i, outline, &d).status, JUVENA_OK);
    EXPECT_EQ(dst.Luma(123, 77), original.Luma(123, 77));
  }
  {
    // A 16-point outline, a missing one, the 0x506 byte order, an odd width.
    Yuyv img(400, 400);
    JuvenaImage i = img.Image();
    const std::vector<int32_t> sixteen(outline.begin(), outline.begin() + 32);
    EXPECT_EQ(Warp(nullptr, JUVENA_SMILE, 80, &i, sixteen).status, JUVENA_BAD_ARGUMENT);
    i.format = JUVENA_Y1VY0U;
    EXPECT_EQ(Warp(nullptr, JUVENA_SMILE, 80, &i, outline).status, JUVENA_BAD_ARGUMENT);
    i.format = JUVENA_RGB24;
    EXPECT_EQ(Warp(nullptr, JUVENA_SMILE, 80, &i, outline).status, JUVENA_BAD_ARGUMENT);
    // Restores the format changed above; otherwise the odd width would be refused for the wrong
    // reason.
    i = img.Image();
    i.width = 399;
    EXPECT_EQ(Warp(nullptr, JUVENA_SMILE, 80, &i, outline).status, JUVENA_BAD_ARGUMENT);
    EXPECT_EQ(img.bytes, original.bytes);
    // Destination of another size.
    Yuyv small(200, 200);
    JuvenaImage s = small.Image();
    i = img.Image();
    EXPECT_EQ(Warp(nullptr, JUVENA_SMILE, 80, &i, outline, &s).status, JUVENA_BAD_ARGUMENT);
  }
}

TEST(WarpProcess, SmileNeedsItsKeyPointScan) {
  std::vector<int32_t> outline = FaceOutline(200, 160, 120);
  // Point 81 is put on point 75, so the mouth corners coincide. The smile then skips the face: the
  // status stays OK, but no region is reported and no byte changes.
  outline[2 * 81] = outline[2 * 75];
  outline[2 * 81 + 1] = outline[2 * 75 + 1];
  Yuyv original(400, 400), img(400, 400);
  JuvenaImage i = img.Image();
  const WarpRun run = Warp(nullptr, JUVENA_SMILE, 100, &i, outline);
  EXPECT_EQ(run.status, JUVENA_OK);
  EXPECT_TRUE(run.regions.empty());
  EXPECT_EQ(img.bytes, original.bytes);
}

TEST(WarpProcess, SeparateDestinationLeavesTheSourceAlone) {
  const std::vector<int32_t> outline = FaceOutline(200, 160, 120);
  for (int32_t type : {JUVENA_SLENDER_FACE, JUVENA_EYE_ENLARGE, JUVENA_SMILE, JUVENA_CHEEK_LIFT}) {
    SCOPED_TRACE(type);
    Yuyv original(400, 400), src(400, 400), dst(400, 400, 12), inPlace(400, 400);
    JuvenaImage s = src.Image(), d = dst.Image(), p = inPlace.Image();
    ASSERT_EQ(Warp(nullptr, type, 90, &s, outline, &d).status, JUVENA_OK);
    ASSERT_EQ(Warp(nullptr, type, 90, &p, outline).status, JUVENA_OK);
    EXPECT_EQ(src.bytes, original.bytes);
    // The pitches differ (812 against 800 bytes), so the rows are compared one by one over their
    // 400 x 2 pixel bytes, leaving out the padding.
    for (int32_t y = 0; y < 400; ++y)
      ASSERT_EQ(0, std::memcmp(&dst.bytes[y * dst.pitch], &inPlace.bytes[y * inPlace.pitch], 800)) << y;
  }
}

TEST(WarpProcess, SecondFaceIsWarpedFromTheFirstFacesResult) {
  std::vector<int32_t> two = FaceOutline(150, 160, 90);
  const std::vector<int32_t> second = FaceOutline(450, 180, 90);
  two.insert(two.end(), second.begin(), second.end());
  Yuyv src(600, 400), dst(600, 400), stepwise(600, 400);
  JuvenaImage s = src.Image(), d = dst.Image(), w = stepwise.Image();
  ASSERT_EQ(Warp(nullptr, JUVENA_CHEEK_LIFT, 100, &s, two, &d, 2).status, JUVENA_OK);
  // The first 190 values are the 95 points of the first face. The next call warps the same picture
  // again in place, so the second face starts from the first one's result.
  ASSERT_EQ(
      Warp(nullptr, JUVENA_CHEEK_LIFT, 100, &w, std::vector<int32_t>(two.begin(), two.begin() + 190)).status,
      JUVENA_OK);
  ASSERT_EQ(Warp(nullptr, JUVENA_CHEEK_LIFT, 100, &w, second).status, JUVENA_OK);
  EXPECT_EQ(dst.bytes, stepwise.bytes);
}

TEST(WarpProcess, ExhaustedMemoryIsReportedAndEverythingIsReturned) {
  const std::vector<int32_t> outline = FaceOutline(250, 200, 200);
  // Large enough for the handle, whose creation the helper expects to succeed, but too small for
  // the working memory of any warp on this face.
  std::vector<uint8_t> buffer(4096);
  for (int32_t type = JUVENA_SLENDER_FACE; type <= JUVENA_NOSE_HIGHLIGHT; ++type) {
    SCOPED_TRACE(type);
    // The pool is set up anew for each type because the block taken at the end of the loop body is
    // never given back.
    MemMgr* mgr = MemMgrCreate(buffer.data(), static_cast<int32_t>(buffer.size()));
    ASSERT_NE(mgr, nullptr);
    // Copied before the warp runs: a lost block could lower the live count too, and a request
    // based on that count might then still succeed.
    const MemMgr fresh = *mgr;
    Yuyv img(500, 500);
    JuvenaImage i = img.Image();
    EXPECT_EQ(Warp(mgr, type, 100, &i, outline).status, JUVENA_NO_MEMORY);
    // Every block went back: one block of the whole pool can be had again.
    void* all = MemAlloc(mgr, (fresh.remaining - 1) * MEM_GRANULE);
    EXPECT_NE(all, nullptr);
  }
  // Creation itself fails cleanly in a pool too small for the handle.
  std::vector<uint8_t> tiny(256);
  MemMgr* mgr = MemMgrCreate(tiny.data(), static_cast<int32_t>(tiny.size()));
  JuvenaWarp* w = nullptr;
  EXPECT_EQ(Juvena_Create(mgr, JUVENA_SMILE, &w), JUVENA_NO_MEMORY);
  EXPECT_EQ(w, nullptr);
  EXPECT_NE(MemAlloc(mgr, (mgr->remaining - 1) * MEM_GRANULE), nullptr);
}

TEST(WarpProcess, FacesAtTheImageEdgeReadNothingOutside) {
  // Exactly sized pictures (no padding) with the face against the right and bottom edges: the
  // sanitizers see any read past the pixels.
  const std::vector<int32_t> outline = FaceOutline(150, 150, 110);
  for (int32_t type = JUVENA_SLENDER_FACE; type <= JUVENA_NOSE_HIGHLIGHT; ++type) {
    SCOPED_TRACE(type);
    Yuyv img(220, 240);
    JuvenaImage i = img.Image();
    EXPECT_EQ(Warp(nullptr, type, 100, &i, outline).status, JUVENA_OK);
  }
}

TEST(WarpProcess, SlenderFaceKeepsTheDetailOfTheEyes) {
  // Fine noise everywhere; level 60, the most the engine asks. Around the eyes the slender face only
  // shifts the picture (by up to a few pixels): the detail there, as the variance of the luma's
  // Laplacian, is kept much better than by sampling every shifted pixel bilinearly (0.29 of it on
  // this pixel-fine noise; 0.63 now, and 0.9 to 1.0 around the eyes of real faces).
  const std::vector<int32_t> outline = FaceOutline(200, 160, 120);
  Yuyv before(400, 400), after(400, 400);
  uint32_t seed = 12345;
  for (Yuyv* img : {&before, &after}) {
    // Restarting the seed gives both pictures the same noise, so later differences come from the
    // warp alone.
    seed = 12345;
    for (int32_t y = 0; y < 400; ++y)
      for (int32_t x = 0; x < 400; ++x) {
        // The unsigned product wraps modulo 2^32 by design. The top seven bits give 0..127, so
        // luma stays within 64..191, clear of both ends of the byte range.
        seed = seed * 1664525u + 1013904223u;
        img->bytes[static_cast<size_t>(y) * img->pitch + 2 * x] = static_cast<uint8_t>(64 + (seed >> 25));
      }
  }
  JuvenaImage img = after.Image();
  const WarpRun run = Warp(nullptr, JUVENA_SLENDER_FACE, 60, &img, outline);
  ASSERT_EQ(run.status, JUVENA_OK);
  // Reads one pixel beyond each side of the rectangle, so the rectangle must be non-empty and keep
  // at least that distance from the picture's edge.
  auto laplacianVariance = [](const Yuyv& p, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    double sum = 0, sq = 0;
    int32_t n = 0;
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) {
        const double l =
            4.0 * p.Luma(x, y) - p.Luma(x - 1, y) - p.Luma(x + 1, y) - p.Luma(x, y - 1) - p.Luma(x, y + 1);
        sum += l, sq += l * l, ++n;
      }
    return sq / n - (sum / n) * (sum / n);
  };
  // The eyes and brows (outer corners at x 140 and 260, brows 40 above them).
  const double eyes =
      laplacianVariance(after, 135, 115, 265, 175) / laplacianVariance(before, 135, 115, 265, 175);
  // The bound lies between the 0.29 of plain bilinear sampling and the 0.63 reached now, so
  // falling back to the former fails here.
  EXPECT_GT(eyes, 0.55);
  // Lower down the face is still made slimmer.
  const auto [changed, inside] = Changes(before, after, run.regions);
  EXPECT_GT(changed, 5000);
  EXPECT_TRUE(inside);
  int32_t jaw = 0;
  // This 40 x 40 patch follows the lower left contour, which runs from about (127, 240) to (155,
  // 280). More than half of its 1600 pixels must differ, so keeping the eyes sharp cannot be
  // achieved by not warping the jaw.
  for (int32_t y = 240; y < 280; ++y)
    for (int32_t x = 120; x < 160; ++x) jaw += after.Luma(x, y) != before.Luma(x, y);
  EXPECT_GT(jaw, 800);
}
