/*
 * Runs the one-shot and the tracked skin extraction on drawn faces whose true skin is known, and
 * checks return codes, mask sizes, agreement with that truth and the memory given back. The tests
 * go through a context that holds state between tracked calls, so the order of calls on one
 * context is part of what they check. Several tests read that state straight from the context's
 * fields. Log text from the extraction gathers in one global string shared by the tests, so a test
 * that counts lines has to clear it first.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/skin/extract/Extract.h"
#include "engine/skin/extract/tests/SyntheticFace.h"

// Stands in for the engine frame's log hook, which the extraction calls when the frame is linked.
static std::string gLog;
// Needs external linkage, so it stays outside the anonymous namespaces; inside one, the
// extraction's call could not resolve to it. Text beyond 255 characters is cut by vsnprintf, and
// nothing is put between two messages.
void KVX_PrintMessage(const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  gLog += line;
}

namespace {

// Owns one context made without a memory manager. The code returned by Dermisk_Create is not kept,
// so a failure shows up only in the calls that use c. Do not copy a Context: both copies would
// release the same pointer.
struct Context {
  Dermisk_Context* c = nullptr;
  Context() { Dermisk_Create(nullptr, &c); }
  ~Context() { Dermisk_Release(c); }
};

// Builds a face list from parallel arrays: entry i of rolls and outlines belongs to the four
// numbers from rects[4 * i]. The outline points are borrowed, so the array passed to add must
// outlive the list. A copied Faces would still have its list pointing into the source's vectors.
struct Faces {
  std::vector<int32_t> rects, rolls;
  std::vector<Dermisk_Outline> outlines;
  Dermisk_FaceList list{};
  void add(const int32_t* r, int32_t roll, int32_t* points = nullptr, int32_t count = 0) {
    rects.insert(rects.end(), r, r + 4);
    rolls.push_back(roll);
    outlines.push_back({points, count});
    // Rebuilt after each add, because a push may move a vector's storage and leave the earlier
    // pointers dangling.
    list = {rects.data(), rolls.data(), outlines.data(), static_cast<int32_t>(rolls.size())};
  }
};

// The mask is often smaller than the image, so its own size and pitch go along with the pixels.
double Agreement(const SyntheticFace& f, const Dermisk_Mask& m) {
  return MaskAgreement(f, m.pixels, m.pitch, m.width, m.height);
}

TEST(DermiskFrame, EntryChecks) {
  Context ctx;
  SyntheticFace f(120, 150, 60, 62, 36, 44);
  Dermisk_Mask mask{};
  Faces none;
  none.list = {none.rects.data(), nullptr, nullptr, 0};
  int32_t r[4] = {10, 10, 50, 50};
  // data() of an empty vector may be null. With a real rectangle here, the count of 0 is what the
  // first two calls report, not a null rects.
  none.list.rects = r;
  EXPECT_EQ(Dermisk_Extract(ctx.c, &f.bgr, &none.list, &mask), DERMISK_ERR_NO_FACES);
  EXPECT_EQ(Dermisk_ExtractTracked(ctx.c, &f.bgr, &none.list, &mask), DERMISK_ERR_NO_FACES);
  EXPECT_EQ(Dermisk_Extract(ctx.c, &f.bgr, nullptr, &mask), DERMISK_ERR_NULL);
  // The list is empty as well, so this also fixes the precedence: a null mask is reported before a
  // missing face.
  EXPECT_EQ(Dermisk_ExtractTracked(ctx.c, &f.bgr, &none.list, nullptr), DERMISK_ERR_NULL);
  // 21 faces: refused before anything is written.
  Faces many;
  for (int32_t i = 0; i < 21; ++i) many.add(f.rect, 0);
  std::vector<uint8_t> pixels(120 * 150, 7);
  // A mask of the image's own size and with matching pitch, so the face count is the reason for
  // the refusal. The 7s show whether a pixel was written.
  Dermisk_Mask given{pixels.data(), 120, 120, 150};
  EXPECT_EQ(Dermisk_ExtractTracked(ctx.c, &f.bgr, &many.list, &given), DERMISK_ERR_TOO_MANY);
  EXPECT_EQ(pixels[500], 7);
  // A shallow copy that shares the planes of f.bgr; only the format differs, and it must not be
  // freed on its own.
  Dermisk_Image odd = f.bgr;
  odd.format = 17;
  Faces one;
  one.add(f.rect, 0);
  EXPECT_EQ(Dermisk_ExtractTracked(ctx.c, &odd, &one.list, &given), DERMISK_ERR_FORMAT);
  EXPECT_EQ(Dermisk_Create(nullptr, nullptr), DERMISK_ERR_NULL);
  // Has no expectation: the test passes here if releasing null simply returns.
  Dermisk_Release(nullptr);
  EXPECT_EQ(Dermisk_GetVersion()->build, 29);
}

TEST(DermiskFrame, MaskSizesAndChecks) {
  // The image has no planes; the size checks below need only its format, width and height.
  Dermisk_Image im{DERMISK_FMT_BGR24, 640, 480, 0, {}, {}};
  struct {
    int32_t pitch, width, height, expected;
  } checks[] = {
      {160, 160, 120, 0}, {162, 160, 120, -11}, {160, 160, 90, -11}, {0, 0, 120, -11}, {164, 161, 160, 0},
  };
  // The accepted rows have equal whole-number quotients in both directions: 640 / 160 = 480 / 120
  // = 4, and 640 / 161 and 480 / 160 both give 3 after truncation. Height 90 gives 5 against 4.
  // Pitch 164 is width 161 rounded up to a multiple of 4, whereas 162 does not fit width 160.
  for (const auto& c : checks) {
    Dermisk_Mask m{nullptr, c.pitch, c.width, c.height};
    EXPECT_EQ(Dermisk_CheckMask(&im, &m), c.expected) << c.pitch << " " << c.width << " " << c.height;
  }
  Dermisk_Image big{DERMISK_FMT_BGR24, 1400, 1000, 0, {}, {}};
  int32_t rects[8] = {0, 0, 350, 300, 500, 100, 600, 200};
  Dermisk_FaceList list{rects, nullptr, nullptr, 2};
  int32_t w = 0, h = 0;
  Dermisk_OutputMaskSize(&big, &list, &w, &h);
  // The face 350 wide sets the scale, not the one 100 wide: 350 / 70 = 5, so 1400 x 1000 becomes
  // 280 x 200.
  EXPECT_EQ(w, 280);
  EXPECT_EQ(h, 200);
  // The first face is now 60 wide, below 70. The mask then keeps the image's size instead of
  // growing beyond it.
  rects[2] = 60;
  list.count = 1;
  Dermisk_OutputMaskSize(&big, &list, &w, &h);
  EXPECT_EQ(w, 1400);
  EXPECT_EQ(h, 1000);
}

TEST(DermiskFrame, PreparedFaceListTakesTheEyeLineRoll) {
  std::vector<int32_t> p(32, 150);
  p[0] = 100, p[1] = 200, p[6] = 120, p[7] = 200;    // points 0 and 3: P = (110, 200)
  p[8] = 160, p[9] = 180, p[14] = 180, p[15] = 180;  // points 4 and 7: Q = (170, 180)
  p[20] = 700;                                       // a point beyond the image
  int32_t rect[4] = {120, 120, 170, 190};
  Faces faces;
  faces.add(rect, 0, p.data(), 16);
  Dermisk_FaceList copy{};
  // Preparing writes into the list it is given, so the copy has to own its points as well; the
  // check of p[20] below shows that it does.
  ASSERT_EQ(Dermisk_CopyFaceList(nullptr, &faces.list, &copy), DERMISK_OK);
  Dermisk_PrepareFaceList(&copy, 640, 480);
  EXPECT_EQ(copy.rolls[0], 18);  // u = 60, A = 20: atan(1 / 3)
  // Points are clamped to the image, here to width - 1, before the rectangle is widened. That is
  // why its right edge is 639 too and not 700.
  EXPECT_EQ(copy.outlines[0].points[20], 639);
  EXPECT_EQ(copy.rects[0], 100);  // widened to the points
  EXPECT_EQ(copy.rects[2], 639);
  EXPECT_EQ(copy.rects[3], 200);
  EXPECT_EQ(p[20], 700);  // the caller's points are not touched
  Dermisk_FreeFaceList(nullptr, &copy);
  struct {
    int32_t px, py, qx, qy, roll;
  } lines[] = {{0, 0, 0, 10, 270},  {0, 10, 0, 0, 90},   {10, 0, 0, 0, 180}, {0, 0, 10, 0, 0},
               {0, 0, 10, 10, 315}, {10, 10, 0, 0, 135}, {0, 10, 10, 0, 45}};
  // The expected roll is the angle from P to Q, counter-clockwise as seen with y pointing down, in
  // 0 to 359. From (0, 10) to (10, 0) the line rises to the right, which gives 45. The two
  // vertical lines have a horizontal step of 0, where a plain quotient would have no value.
  for (const auto& l : lines) {
    std::vector<int32_t> q(32, 0);
    // Both points of a pair get the same position, so their midpoint is exactly P or Q.
    q[0] = q[6] = l.px, q[1] = q[7] = l.py, q[8] = q[14] = l.qx, q[9] = q[15] = l.qy;
    int32_t r[4] = {0, 0, 20, 20};
    Faces fl;
    fl.add(r, 0, q.data(), 16);
    // Here the list is prepared in place, so the test's own rolls and points change.
    Dermisk_PrepareFaceList(&fl.list, 640, 480);
    EXPECT_NEAR(fl.rolls[0], l.roll, 1) << l.qx << "," << l.qy;
  }
}

TEST(DermiskFrame, OneShotExtractsTheSkinOfEachFace) {
  SyntheticFace f(240, 300, 120, 120, 50, 60);
  for (bool outline : {false, true}) {
    // A new context for each pass, so the pass with an outline cannot profit from anything left by
    // the pass without one.
    Context ctx;
    Faces faces;
    faces.add(f.rect, 0, outline ? const_cast<int32_t*>(f.points16.data()) : nullptr, outline ? 16 : 0);
    // A mask without pixels receives the context's buffer. It has to be read while ctx is alive
    // and is not freed by the caller.
    Dermisk_Mask mask{};
    ASSERT_EQ(Dermisk_Extract(ctx.c, &f.bgr, &faces.list, &mask), DERMISK_OK);
    ASSERT_NE(mask.pixels, nullptr);
    EXPECT_EQ(mask.width, 168);  // face 100 wide: scale 100 / 70
    EXPECT_EQ(mask.height, 210);
    EXPECT_GT(Agreement(f, mask), 0.75) << outline;
  }
  // A face of width 0 records -6 and the next face is still extracted; the last face's result counts.
  Context ctx;
  // Left and right are both 30, so the width is 0 while the height is 50.
  const int32_t zero[4] = {30, 30, 30, 80};
  Faces faces;
  faces.add(zero, 0);
  faces.add(f.rect, 0);
  Dermisk_Mask mask{};
  EXPECT_EQ(Dermisk_Extract(ctx.c, &f.bgr, &faces.list, &mask), DERMISK_OK);
  EXPECT_GT(Agreement(f, mask), 0.75);
  Faces reversed;
  reversed.add(f.rect, 0);
  reversed.add(zero, 0);
  // The face order alone changes the returned code. The mask must still show the skin of the good
  // face, so an error from this call does not mean that the mask is empty.
  EXPECT_EQ(Dermisk_Extract(ctx.c, &f.bgr, &reversed.list, &mask), DERMISK_ERR_FACE_SIZE);
  EXPECT_GT(Agreement(f, mask), 0.75);
}

TEST(DermiskFrame, TrackedExtractionOverMovingFrames) {
  for (int32_t format : {DERMISK_FMT_BGR24, DERMISK_FMT_YUYV, DERMISK_FMT_NV12, DERMISK_FMT_NV21}) {
    Context ctx;
    Dermisk_Mask mask{};
    gLog.clear();
    for (int32_t frame = 0; frame < 4; ++frame) {
      // The centre moves 2 pixels a frame, from x = 118 to 124, so the stored masks never line up
      // exactly with the current face.
      SyntheticFace f(240, 300, 118.0f + 2.0f * frame, 120, 50, 60);
      Dermisk_Image im = f.As(format);
      Faces faces;
      faces.add(f.rect, 0);
      ASSERT_EQ(Dermisk_ExtractTracked(ctx.c, &im, &faces.list, &mask), DERMISK_OK) << format << " " << frame;
      EXPECT_EQ(ctx.c->tracking, 1) << format << " " << frame;
      // Without outlines the tracked masks follow the rectangle's narrower parabola, and the blend
      // with the stored masks trails a moving face by about a frame.
      EXPECT_GT(Agreement(f, mask), 0.5) << format << " " << frame;
      Dermisk_FreeImage(nullptr, &im);
    }
    // After four calls three masks are stored, while the face's own call counter has reached 4;
    // the two must not be taken for the same count.
    EXPECT_EQ(ctx.c->maskCount, 3);
    EXPECT_EQ(ctx.c->storedCalls[0], 4);
    // Two-plane inputs work on Y0 U Y1 V, and their colour models have that layout's bins.
    EXPECT_EQ(ctx.c->modelBins[0], format == DERMISK_FMT_BGR24 ? 16 : 32);
    // Each face's time goes to the engine's log, one line per face.
    EXPECT_EQ(gLog.rfind("_DealOneFace time : ", 0), 0u) << gLog;
    size_t lines = 0;
    // Searching on from at + 1 keeps the same match from being counted twice. The log was cleared
    // for this format, so four frames with one face give four lines.
    for (size_t at = gLog.find("_DealOneFace"); at != std::string::npos;
         at = gLog.find("_DealOneFace", at + 1))
      ++lines;
    EXPECT_EQ(lines, 4u);
    // Another face count drops what was stored before the call.
    SyntheticFace f(240, 300, 124, 120, 50, 60);
    Faces two;
    two.add(f.rect, 0);
    two.add(f.rect, 0);
    // This call passes the B G R image whatever the format of the pass, so in three of the four
    // passes the layout changes together with the face count. The counters stood at 3 and 4; at
    // most 1 is left if the history was dropped.
    Dermisk_ExtractTracked(ctx.c, &f.bgr, &two.list, &mask);
    EXPECT_LE(ctx.c->maskCount, 1);
    EXPECT_LE(ctx.c->storedCalls[0], 1);
  }
}

TEST(DermiskFrame, TrackedCallsMayChangeTheInputLayout) {
  // B G R models have 16 bins a channel, Y0 U Y1 V ones 32: a model kept from one layout must not be
  // read with the other's bins.
  Context ctx;
  Dermisk_Mask mask{};
  // The order matters: the repeated first format lets a 16-bin model be stored and met again, YUYV
  // then switches to 32 bins, NV12 keeps 32 with another input layout, and the last entry switches
  // back to 16.
  const int32_t formats[] = {DERMISK_FMT_BGR24, DERMISK_FMT_BGR24, DERMISK_FMT_YUYV, DERMISK_FMT_NV12,
                             DERMISK_FMT_BGR24};
  for (int32_t format : formats) {
    SyntheticFace f(240, 300, 120, 120, 50, 60);
    Dermisk_Image im = f.As(format);
    Faces faces;
    faces.add(f.rect, 0);
    EXPECT_EQ(Dermisk_ExtractTracked(ctx.c, &im, &faces.list, &mask), DERMISK_OK) << format;
    EXPECT_GT(Agreement(f, mask), 0.5) << format;
    EXPECT_EQ(ctx.c->modelBins[0], format == DERMISK_FMT_BGR24 ? 16 : 32);
    Dermisk_FreeImage(nullptr, &im);
  }
}

TEST(DermiskFrame, TrackedFaceWithoutWidthStopsTheCall) {
  Context ctx;
  SyntheticFace f(240, 300, 120, 120, 50, 60);
  const int32_t zero[4] = {30, 30, 30, 80};
  Faces faces;
  faces.add(zero, 0);
  Dermisk_Mask mask{};
  // The one-shot extraction returns this code only if the face without width comes last in the
  // list.
  EXPECT_EQ(Dermisk_ExtractTracked(ctx.c, &f.bgr, &faces.list, &mask), DERMISK_ERR_FACE_SIZE);
}

TEST(DermiskFrame, CallerMaskIsCheckedOnEveryTrackedCallAndNeverReplaced) {
  Context ctx;
  SyntheticFace f(240, 300, 120, 120, 50, 60);
  Faces faces;
  faces.add(f.rect, 0);
  // The buffer is large enough for the pitch it declares, so the refusal comes from the pitch rule
  // and not from a lack of memory.
  std::vector<uint8_t> bad(124 * 150, 9);
  Dermisk_Mask mask{bad.data(), 124, 120, 150};  // pitch 124 for width 120
  EXPECT_EQ(Dermisk_ExtractTracked(ctx.c, &f.bgr, &faces.list, &mask), DERMISK_ERR_MASK_SIZE);
  // Repeated on the same context, because a failed first call must not leave state behind that
  // lets the second one through.
  EXPECT_EQ(Dermisk_ExtractTracked(ctx.c, &f.bgr, &faces.list, &mask), DERMISK_ERR_MASK_SIZE);
  EXPECT_EQ(mask.pixels, bad.data());
  EXPECT_EQ(bad[100], 9);
  // A fitting buffer of the caller's is used as it is.
  std::vector<uint8_t> good(120 * 150, 9);
  mask = {good.data(), 120, 120, 150};
  ASSERT_EQ(Dermisk_ExtractTracked(ctx.c, &f.bgr, &faces.list, &mask), DERMISK_OK);
  EXPECT_EQ(mask.pixels, good.data());
  EXPECT_GT(Agreement(f, mask), 0.5);
  // And a record without pixels gets the context's own again.
  Dermisk_Mask empty{};
  ASSERT_EQ(Dermisk_ExtractTracked(ctx.c, &f.bgr, &faces.list, &empty), DERMISK_OK);
  // The pixels belong to the context again, and the width is the 168 derived from the face, not
  // the 120 of the caller's mask before it.
  EXPECT_EQ(empty.pixels, ctx.c->ownMask->pixels);
  EXPECT_EQ(empty.width, 168);
}

}  // namespace

namespace {

// Every path, failing or not, gives all of its memory back to the manager.
TEST(DermiskFrame, ManagersOfAnySizeEndWhole) {
  SyntheticFace f(240, 300, 120, 120, 50, 60);
  std::vector<int32_t> pts = f.points16;
  Faces faces;
  faces.add(f.rect, 0, pts.data(), 16);
  Faces plain;
  plain.add(f.rect, 0);
  std::vector<uint8_t> buffer(3 << 20);
  bool succeeded = false;
  // Tries 32 sizes, from 16 KiB to 2992 KiB in steps of 96 KiB, so that memory runs out at
  // different points of the calls.
  for (int32_t size = 16 << 10; size <= static_cast<int32_t>(buffer.size()); size += 96 << 10) {
    MemMgr* mgr = MemMgrCreate(buffer.data(), size);
    ASSERT_NE(mgr, nullptr);
    // The baseline is taken before the first allocation; the context itself also comes out of this
    // manager.
    const uint32_t remaining = mgr->remaining;
    Dermisk_Context* ctx = nullptr;
    if (Dermisk_Create(mgr, &ctx) == DERMISK_OK) {
      Dermisk_Mask mask{};
      const int32_t one = Dermisk_Extract(ctx, &f.bgr, &faces.list, &mask);
      EXPECT_TRUE(one == DERMISK_OK || one == DERMISK_ERR_MEMORY) << size << " " << one;
      Dermisk_Mask tracked{};
      int32_t rc = 0;
      // Goes on after a failure on purpose: a call that ran out of memory must leave the context
      // usable for the next. rc keeps the last call's code.
      for (int32_t call = 0; call < 3; ++call) {
        rc = Dermisk_ExtractTracked(ctx, &f.bgr, &plain.list, &tracked);
        EXPECT_TRUE(rc == DERMISK_OK || rc == DERMISK_ERR_MEMORY) << size << " " << rc;
      }
      // Without this the loop would also pass if every size ran out of memory.
      succeeded = succeeded || (one == DERMISK_OK && rc == DERMISK_OK);
      Dermisk_Release(ctx);
    }
    // Checked after the release, and also when Dermisk_Create failed, so a context built only in
    // part must have been given back too.
    EXPECT_EQ(mgr->remaining, remaining) << size;
    EXPECT_EQ(mgr->freeSize, 0u) << size;
  }
  EXPECT_TRUE(succeeded);
}

}  // namespace

namespace {

// Random faces, rolls, outlines and image sizes (faces off the image, upside down, one pixel wide):
// every call ends with one of the frame's codes and stays inside its buffers.
TEST(DermiskFrame, RandomFacesOnRandomImages) {
  // The fixed seed gives the same trials on every run, so a reported trial number can be
  // reproduced.
  std::mt19937 rng(31);
  const int32_t formats[] = {DERMISK_FMT_BGR24, DERMISK_FMT_YUYV, DERMISK_FMT_NV12, DERMISK_FMT_NV21,
                             DERMISK_FMT_YUV24};
  // Both ends are included, and hi must not be below lo. lo is added after the modulo, so negative
  // lower ends work.
  const auto any = [&](int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(rng() % (hi - lo + 1)); };
  for (int32_t trial = 0; trial < 120; ++trial) {
    // Clearing the lowest bit keeps both sizes even, as the formats with chroma shared between
    // neighbouring pixels need.
    const int32_t w = any(8, 160) & ~1, h = any(8, 160) & ~1;
    SyntheticFace f(w, h, static_cast<float>(any(0, w)), static_cast<float>(any(0, h)),
                    static_cast<float>(any(3, w)), static_cast<float>(any(3, h)));
    // Formats repeat every 5 trials and outline kinds every 3, so the 120 trials meet each of the
    // 15 pairs 8 times.
    Dermisk_Image im = f.As(formats[trial % 5]);
    Faces faces;
    // The face list points into the inner vectors. When pts grows, these are moved and keep their
    // storage, so the pointers stay valid; pts has to outlive the calls below.
    std::vector<std::vector<int32_t>> pts;
    const int32_t n = any(1, 3);
    for (int32_t i = 0; i < n; ++i) {
      const int32_t x0 = any(-20, w + 20), y0 = any(-20, h + 20);
      // Right and bottom may lie up to 5 before left and top, which gives empty and inverted
      // rectangles.
      const int32_t r[4] = {x0, y0, x0 + any(-5, w), y0 + any(-5, h)};
      const int32_t count = trial % 3 == 0 ? 16 : (trial % 3 == 1 ? 0 : 4);
      pts.emplace_back(2 * count);
      for (int32_t& v : pts.back()) v = any(-10, std::max(w, h) + 10);
      faces.add(r, any(-30, 400), count ? pts.back().data() : nullptr, count);
    }
    Context ctx;
    Dermisk_Mask mask{};
    const int32_t one = Dermisk_Extract(ctx.c, &im, &faces.list, &mask);
    EXPECT_TRUE(one == 0 || one == -3 || one == -5 || one == -6 || one == -9) << trial << " " << one;
    // The second call meets whatever the first one stored in the context.
    for (int32_t call = 0; call < 2; ++call) {
      Dermisk_Mask tracked{};
      const int32_t rc = Dermisk_ExtractTracked(ctx.c, &im, &faces.list, &tracked);
      EXPECT_TRUE(rc == 0 || rc == -3 || rc == -5 || rc == -6 || rc == -9) << trial << " " << rc;
    }
    Dermisk_FreeImage(nullptr, &im);
  }
}

}  // namespace
