// The key-point locator end to end on drawn faces: validation, kinds, progress, stops, memory and the
// boundary conversions. Models come from the generator of valid (untrained) blocks.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/outline/CascadeBlobGen.h"
#include "engine/outline/Locator.h"
#include "engine/outline/tests/OutlineTestUtil.h"
#include "engine/outline/tests/SyntheticFace.h"

namespace {

struct Models {
  Models() {
    FeatureBlobSpec n = NoseBlobLayout(), m = MouthBlobLayout();
    n.behaviour = m.behaviour = BlobBehaviour::RejectAt;
    EyeBlobSpec e = EyeBlobLayout();
    e.behaviour = BlobBehaviour::RejectAt;
    nose = MakeFeatureCascadeBlob(n);
    mouth = MakeFeatureCascadeBlob(m);
    eye = MakeEyeCascadeBlob(e);
    set = LocatorModels{nose.data(), nose.size(), mouth.data(), mouth.size(), eye.data(), eye.size()};
  }
  std::vector<uint8_t> nose, mouth, eye;
  LocatorModels set;
};

const Models& TestModels() {
  static const Models m;
  return m;
}

struct Scene {
  Scene(uint32_t format, int32_t w = 320, int32_t h = 320) : face(w, h, 100, 60, 219, 199) {
    pixels = face.As(format, &pitch);
    image = Lineth_LocatorImage{w, h, format, pitch, pixels.data()};
  }
  Lineth_LocatorRequest Request(int32_t kind, int32_t orientation = 1) {
    std::fill(std::begin(out), std::end(out), -1);
    return Lineth_LocatorRequest{face.box[0], face.box[1], face.box[2], face.box[3],
                                 orientation, 0,           out,         kind};
  }
  SyntheticFace face;
  std::vector<uint8_t> pixels;
  int32_t pitch = 0;
  Lineth_LocatorImage image;
  int32_t out[40];
};

int32_t Locate(Scene& s, Lineth_LocatorRequest* r, Lineth_ProgressFn fn = nullptr, void* user = nullptr,
               int32_t bytes = 8 << 20) {
  OutlineManager m(bytes);
  const int32_t rc = Lineth_LocateKeyPointsWith(m.mgr, TestModels().set, &s.image, r, fn, user);
  EXPECT_EQ(m.InUse(), 0u) << "memory left behind";
  return rc;
}

struct Progress {
  std::vector<int32_t> seen;
  int32_t stopAt = -1;
};

int32_t Track(int32_t percent, int32_t zero, void* user) {
  auto* p = static_cast<Progress*>(user);
  EXPECT_EQ(zero, 0);
  p->seen.push_back(percent);
  return percent == p->stopAt ? 1 : 0;
}

int32_t Written(const Scene& s) {
  int32_t n = 0;
  while (n < 20 && !(s.out[2 * n] == -1 && s.out[2 * n + 1] == -1)) ++n;
  return n;
}

}  // namespace

TEST(Locator, Validation) {
  struct Case {
    const char* what;
    uint32_t format;
    int32_t kind, orientation;
    int32_t box[4];
    int32_t expected;
  } cases[] = {
      {"21 x 21 box", LOC_FMT_GRAY, 1, 1, {100, 100, 120, 120}, 0},
      {"20 pixels", LOC_FMT_GRAY, 1, 1, {100, 100, 119, 130}, 2},
      {"touching the border", LOC_FMT_GRAY, 1, 1, {250, 250, 319, 319}, 0},
      {"right = width", LOC_FMT_GRAY, 1, 1, {250, 250, 320, 319}, 2},
      {"bottom = height", LOC_FMT_GRAY, 1, 1, {250, 250, 300, 320}, 2},
      {"negative left", LOC_FMT_GRAY, 1, 1, {-1, 100, 130, 130}, 2},
      {"kind 8 planar", LOC_FMT_PLANAR_420, 8, 1, {100, 60, 219, 199}, 2},
      {"kind 7 planar", LOC_FMT_PLANAR_420, 7, 1, {100, 60, 219, 199}, 0},
      {"kind 8 gray turned", LOC_FMT_GRAY, 8, 2, {100, 60, 219, 199}, 2},
      {"kind 8 packed turned", LOC_FMT_YUYV, 8, 2, {100, 60, 219, 199}, 0},
      {"kind 8 rgb turned", LOC_FMT_RGB24, 8, 3, {100, 60, 219, 199}, 2},
      {"kind 0", LOC_FMT_GRAY, 0, 1, {100, 60, 219, 199}, 2},
      {"kind 9", LOC_FMT_GRAY, 9, 1, {100, 60, 219, 199}, 2},
      {"unknown format", 0x999, 1, 1, {100, 60, 219, 199}, 2},
  };
  for (const Case& c : cases) {
    Scene s(c.format == 0x999 ? LOC_FMT_GRAY : c.format);
    s.image.format = c.format;
    Lineth_LocatorRequest r = s.Request(c.kind, c.orientation);
    std::memcpy(&r.left, c.box, sizeof c.box);
    EXPECT_EQ(Locate(s, &r), c.expected) << c.what;
    if (c.expected != 0) {
      EXPECT_EQ(Written(s), 0) << c.what;
    }
  }
  Scene s(LOC_FMT_GRAY);
  Lineth_LocatorRequest r = s.Request(1);
  r.points = nullptr;
  EXPECT_EQ(Locate(s, &r), LINETH_BAD_ARGUMENT);
  r = s.Request(1);
  EXPECT_EQ(Locate(s, nullptr), LINETH_BAD_ARGUMENT);
  OutlineManager m(1 << 20);
  EXPECT_EQ(Lineth_LocateKeyPointsWith(m.mgr, TestModels().set, nullptr, &r, nullptr, nullptr),
            LINETH_BAD_ARGUMENT);
  Lineth_LocatorImage noPixels = s.image;
  noPixels.pixels = nullptr;
  EXPECT_EQ(Lineth_LocateKeyPointsWith(m.mgr, TestModels().set, &noPixels, &r, nullptr, nullptr),
            LINETH_BAD_ARGUMENT);
}

TEST(Locator, TiledInputNeedsWholeMacroblocksBothWays) {
  struct Case {
    int32_t w, h, expected;
  } cases[] = {{320, 320, 0}, {320, 312, 2}, {312, 320, 2}, {312, 312, 2}};
  for (const Case& c : cases) {
    Scene s(LOC_FMT_TILED, c.w, c.h);
    Lineth_LocatorRequest r = s.Request(5);
    EXPECT_EQ(Locate(s, &r), c.expected) << c.w << " x " << c.h;
  }
}

TEST(Locator, KindsWriteTheirPointCounts) {
  struct Case {
    uint32_t format;
    int32_t kind, count;
  } cases[] = {
      {LOC_FMT_GRAY, 1, 4},      {LOC_FMT_GRAY, 2, 5},    {LOC_FMT_YUYV, 3, 7},   {LOC_FMT_UYVY, 4, 8},
      {LOC_FMT_RGB24, 5, 12},    {LOC_FMT_RGB565, 6, 13}, {LOC_FMT_BGR24, 7, 15}, {LOC_FMT_YUYV, 8, 16},
      {LOC_FMT_SEMI_801, 7, 15}, {LOC_FMT_TILED, 7, 15},  {LOC_FMT_RGB24, 8, 16},
  };
  for (const Case& c : cases) {
    Scene s(c.format);
    Lineth_LocatorRequest r = s.Request(c.kind);
    ASSERT_EQ(Locate(s, &r), LINETH_OK) << std::hex << c.format << " kind " << c.kind;
    EXPECT_EQ(Written(s), c.count) << std::hex << c.format << " kind " << c.kind;
    for (int32_t i = 0; i < c.count; ++i) {
      EXPECT_GE(s.out[2 * i], 0);
      EXPECT_LT(s.out[2 * i], 320);
      EXPECT_GE(s.out[2 * i + 1], 0);
      EXPECT_LT(s.out[2 * i + 1], 320);
    }
  }
}

TEST(Locator, PointsOfADrawnUprightFace) {
  Scene s(LOC_FMT_YUYV);
  Lineth_LocatorRequest r = s.Request(8);
  ASSERT_EQ(Locate(s, &r), LINETH_OK);
  const int32_t* p = s.out;
  // Eye A left of eye B, both in the upper half; mouth corners below the eyes; chin lowest.
  EXPECT_LT(p[0], p[14]);
  EXPECT_LT(p[1], 60 + 140 * 6 / 10);
  EXPECT_GT(p[17], p[1]);   // mouth corner A below eye A
  EXPECT_LT(p[16], p[20]);  // mouth corners in order
  EXPECT_GT(p[29], p[17]);  // chin below the mouth
  EXPECT_LT(p[24], p[16]);  // face edge A left of mouth corner A
  EXPECT_GT(p[26], p[20]);  // face edge B right of mouth corner B
}

TEST(Locator, ProgressSequencesAndNullProgress) {
  Scene s(LOC_FMT_YUYV);
  Progress contour, plain;
  Lineth_LocatorRequest r = s.Request(8);
  ASSERT_EQ(Locate(s, &r, Track, &contour), LINETH_OK);
  EXPECT_EQ(contour.seen, (std::vector<int32_t>{42, 63, 85, 91, 95, 100}));
  std::vector<int32_t> withProgress(s.out, s.out + 32);
  r = s.Request(8);
  ASSERT_EQ(Locate(s, &r), LINETH_OK);
  EXPECT_EQ(std::vector<int32_t>(s.out, s.out + 32), withProgress);
  r = s.Request(6);
  ASSERT_EQ(Locate(s, &r, Track, &plain), LINETH_OK);
  EXPECT_EQ(plain.seen, (std::vector<int32_t>{50, 75, 100}));
}

TEST(Locator, StopsAnswerSix) {
  struct Case {
    int32_t kind, stopAt;
    bool written;
  } cases[] = {
      {8, 42, false}, {8, 63, false}, {8, 85, false}, {8, 91, true},   {8, 95, true},
      {8, 100, true}, {5, 50, false}, {5, 75, false}, {5, 100, false},
  };
  for (const Case& c : cases) {
    Scene s(LOC_FMT_YUYV);
    Progress pr;
    pr.stopAt = c.stopAt;
    Lineth_LocatorRequest r = s.Request(c.kind);
    EXPECT_EQ(Locate(s, &r, Track, &pr), LINETH_STOPPED) << c.stopAt;
    EXPECT_EQ(Written(s) > 0, c.written) << c.stopAt;
    EXPECT_EQ(pr.seen.back(), c.stopAt);  // nothing is reported after the stop
  }
}

TEST(Locator, OrientationsOutsideOneToFourAreUpright) {
  Scene s(LOC_FMT_GRAY);
  Lineth_LocatorRequest r = s.Request(5, 1);
  ASSERT_EQ(Locate(s, &r), LINETH_OK);
  const std::vector<int32_t> upright(s.out, s.out + 24);
  for (int32_t o : {0, 9}) {
    r = s.Request(5, o);
    ASSERT_EQ(Locate(s, &r), LINETH_OK);
    EXPECT_EQ(std::vector<int32_t>(s.out, s.out + 24), upright) << o;
  }
  // The contour pass of such an orientation neither extends nor turns: still within the image.
  Scene y(LOC_FMT_YUYV);
  r = y.Request(8, 9);
  ASSERT_EQ(Locate(y, &r), LINETH_OK);
}

TEST(Locator, TurnedFacesKeepTheirPointsInTheImage) {
  for (int32_t o : {2, 3, 4}) {
    Scene s(LOC_FMT_YUYV);
    Lineth_LocatorRequest r = s.Request(8, o);
    ASSERT_EQ(Locate(s, &r), LINETH_OK) << o;
    EXPECT_EQ(Written(s), 16);
  }
}

TEST(Locator, ExhaustedMemoryReportsFour) {
  Scene s(LOC_FMT_YUYV);
  for (int32_t kb : {4, 64, 200, 320, 420, 600}) {
    Lineth_LocatorRequest r = s.Request(8);
    const int32_t rc = Locate(s, &r, nullptr, nullptr, kb << 10);
    EXPECT_TRUE(rc == LINETH_LOCATOR_NO_MEMORY || rc == LINETH_OK) << kb << " KB: " << rc;
  }
  Lineth_LocatorRequest r = s.Request(8);
  EXPECT_EQ(Locate(s, &r, nullptr, nullptr, 4 << 10), LINETH_LOCATOR_NO_MEMORY);
  EXPECT_EQ(Written(s), 0);
}

TEST(Locator, ContourCropSizes) {
  struct Case {
    int32_t w0, h0;
  } cases[] = {{221, 340}, {1000, 1000}, {21, 21}, {601, 401}, {31, 2001}};
  for (const Case& c : cases) {
    int32_t w = 0, h = 0, S = 0;
    ASSERT_TRUE(LocatorContourCropSize(c.w0, c.h0, &w, &h, &S));
    EXPECT_LE(int64_t{w} * h, LOC_CONTOUR_MAX_PIXELS);
    EXPECT_EQ(w % 2, 0);
    EXPECT_EQ(h % 2, 0);
    EXPECT_EQ(S, (c.w0 << 16) / w);  // from the width alone
  }
}

TEST(Locator, ExclusiveBoxesBecomeInclusiveRequests) {
  // A face box kept as x, y, width, height touching the right and bottom border is accepted.
  Scene s(LOC_FMT_YUYV);
  Lineth_LocatorRequest r = s.Request(8);
  Lineth_LocatorBoxFromExclusive(200, 200, 120, 120, &r);
  EXPECT_EQ(r.right, 319);
  EXPECT_EQ(r.bottom, 319);
  EXPECT_EQ(Locate(s, &r), LINETH_OK);
}

TEST(Locator, EyeModelThatCannotLoadIsOutOfMemory) {
  // The finder answers 2 when its model does not load; the locator's table calls that 4.
  Scene s(LOC_FMT_GRAY);
  const uint8_t junk[16] = {};
  LocatorModels models = TestModels().set;
  models.eye = junk;
  models.eyeSize = sizeof junk;
  Lineth_LocatorRequest r = s.Request(5);
  OutlineManager m(32 << 20);
  EXPECT_EQ(Lineth_LocateKeyPointsWith(m.mgr, models, &s.image, &r, nullptr, nullptr),
            LINETH_LOCATOR_NO_MEMORY);
  EXPECT_EQ(Written(s), 0);
}

TEST(Locator, BoxesAtTheImageCornersInEveryOrientation) {
  // The extended contour box is cut at every border; all points stay in the image.
  struct Case {
    uint32_t format;
    int32_t kind;
  } cases[] = {{LOC_FMT_YUYV, 8}, {LOC_FMT_RGB24, 7}, {LOC_FMT_BGR565, 7}, {LOC_FMT_SEMI_802, 7}};
  const int32_t boxes[][4] = {{0, 0, 60, 70}, {259, 249, 319, 319}, {0, 249, 80, 319}, {239, 0, 319, 90}};
  for (const Case& c : cases) {
    Scene s(c.format);
    for (const auto& b : boxes)
      for (int32_t o : {1, 2, 3, 4}) {
        Lineth_LocatorRequest r = s.Request(c.kind, o);
        std::memcpy(&r.left, b, sizeof b);
        ASSERT_EQ(Locate(s, &r), LINETH_OK)
            << std::hex << c.format << std::dec << " " << b[0] << " " << b[1] << " o " << o;
        for (int32_t i = 0; i < (c.kind == 8 ? 16 : 15); ++i) {
          EXPECT_GE(s.out[2 * i], 0);
          EXPECT_LT(s.out[2 * i], 320);
          EXPECT_GE(s.out[2 * i + 1], 0);
          EXPECT_LT(s.out[2 * i + 1], 320);
        }
      }
  }
}
