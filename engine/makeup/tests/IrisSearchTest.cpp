#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/makeup/IrisSearch.h"
#include "engine/makeup/MakeupMath.h"

namespace {

constexpr KFM_AlignTransform kIdentity = {0, 65536, 65536, 65536};

// A 4:2:0 planar photo of two eyes: bright sclera with a dark, slightly blue disc per iris.
struct EyePhoto {
  int32_t w, h;
  std::vector<uint8_t> y, u, v;
  KFM_Image img{};
  EyePhoto(int32_t width, int32_t height, uint8_t luma = 220)
      : w(width),
        h(height),
        y(size_t(w) * h, luma),
        u(size_t(w / 2) * (h / 2), 128),
        v(size_t(w / 2) * (h / 2), 128) {
    img.format = KFM_FMT_YUV420P;
    img.width = w;
    img.height = h;
    img.plane[0] = y.data();
    img.plane[1] = u.data();
    img.plane[2] = v.data();
    img.pitch[0] = w;
    img.pitch[1] = img.pitch[2] = w / 2;
  }
  void Disc(int32_t cx, int32_t cy, int32_t r) {
    for (int32_t yy = 0; yy < h; ++yy)
      for (int32_t xx = 0; xx < w; ++xx)
        if ((xx - cx) * (xx - cx) + (yy - cy) * (yy - cy) <= r * r) {
          y[size_t(yy) * w + xx] = 60;
          u[size_t(yy / 2) * (w / 2) + xx / 2] = 150;
        }
  }
};

KFM_IrisCircle Found(const KFM_IrisCircle& c) {
  return c;
}

TEST(IrisSearchBoxes, WorkedExamples) {
  const struct {
    KVX_Point a, b;
    KVX_Rect boxA, boxB;
  } cases[] = {
      // D = 200, hw = 31, hh = 25; widths 31 grow by 3 towards the other eye.
      {{100, 100}, {200, 100}, {84, 87, 118, 112}, {181, 87, 215, 112}},
      // D = isqrt(80^2 + 60^2) = 100, hw = 15, hh = 12.
      {{10, 20}, {50, 50}, {2, 14, 18, 26}, {41, 44, 57, 56}},
  };
  for (const auto& c : cases) {
    KVX_Rect a, b;
    KFM_EyeSearchBoxes(c.a, c.b, &a, &b);
    EXPECT_EQ(a.left, c.boxA.left);
    EXPECT_EQ(a.top, c.boxA.top);
    EXPECT_EQ(a.right, c.boxA.right);
    EXPECT_EQ(a.bottom, c.boxA.bottom);
    EXPECT_EQ(b.left, c.boxB.left);
    EXPECT_EQ(b.top, c.boxB.top);
    EXPECT_EQ(b.right, c.boxB.right);
    EXPECT_EQ(b.bottom, c.boxB.bottom);
  }
}

TEST(IrisVoteLine, StepsRoundAndSaturate) {
  constexpr int32_t kPitch = 8;
  const struct {
    KVX_Point p0, p1;
    int32_t weight;
    const char* rows;  // 8 x 4, digits = value
  } cases[] = {
      {{0, 0},
       {7, 2},
       5,
       "55000000"
       "00555500"
       "00000055"
       "00000000"},
      {{7, 2},
       {0, 0},
       5,  // the same segment given backwards
       "55000000"
       "00555500"
       "00000055"
       "00000000"},
      {{1, 0},
       {2, 3},
       3,  // steep: one pixel per row
       "03000000"
       "03000000"
       "00300000"
       "00300000"},
      {{4, 1},
       {4, 1},
       2,
       "00000000"
       "00002000"
       "00000000"
       "00000000"},
      {{0, 0},
       {7, 3},
       0,
       "00000000"
       "00000000"
       "00000000"
       "00000000"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> plane(kPitch * 4, 0);
    KFM_AddVoteLine(plane.data(), kPitch, c.p0, c.p1, c.weight);
    std::string got;
    for (uint8_t b : plane) got += char('0' + b);
    EXPECT_EQ(got, c.rows) << c.p0.x << "," << c.p0.y << " - " << c.p1.x << "," << c.p1.y;
  }
  std::vector<uint8_t> plane(kPitch, 250);
  KFM_AddVoteLine(plane.data(), kPitch, {0, 0}, {3, 0}, 9);
  EXPECT_EQ(plane[0], 255);
  EXPECT_EQ(plane[3], 255);
  EXPECT_EQ(plane[4], 250);
}

TEST(IrisVoteBlobs, ThresholdAndTableOrder) {
  constexpr int32_t w = 12, h = 6, pitch = 12;
  std::vector<uint8_t> vote(pitch * h, 0);
  auto put = [&](int32_t x, int32_t y, uint8_t v) { vote[size_t(y) * pitch + x] = v; };
  // Levels 1 (x6), 4 (x6), 6 (x1), 9 (x2): N = 15 and 10 x count < 8N holds up to level 3.
  for (int32_t i = 0; i < 6; ++i) put(i, 5, 1);
  put(1, 2, 4), put(2, 2, 9), put(3, 2, 4);   // first blob in scan order
  put(8, 2, 4), put(9, 2, 9), put(10, 2, 4);  // second blob, same strength
  put(7, 4, 4), put(8, 4, 6), put(9, 4, 4);   // weaker blob
  EXPECT_EQ(KFM_BlobThreshold(nullptr, vote.data(), w, h, pitch), 3);
  KFM_VoteCandidate table[KFM_VOTE_CANDIDATES] = {};
  ASSERT_EQ(KFM_FindVoteBlobs(nullptr, vote.data(), w, h, pitch, 4, table), KFM_OK);
  EXPECT_EQ(table[0].strength, 17 * 1024 / 3);
  EXPECT_EQ(table[0].x, 2);
  EXPECT_EQ(table[0].y, 2);
  EXPECT_EQ(table[1].strength, 17 * 1024 / 3);
  EXPECT_EQ(table[1].x, 9);
  EXPECT_EQ(table[2].strength, 14 * 1024 / 3);
  EXPECT_EQ(table[2].x, 8);
  EXPECT_EQ(table[2].y, 4);
  EXPECT_EQ(table[3].strength, 0);
  EXPECT_EQ(table[3].score, 0);
  // u = isqrt(16 + 16) = 5 for each. Blob (2, 2): fx = (48 - 20) / 4 = 7, fy = (24 - 5) / 4 = 4,
  // score = 7 * 4 * 5 / 72 = 1; blob (9, 2): fx = 33 / 4 = 8, score 2; blob (8, 4): fx = 9, score 2.
  EXPECT_EQ(table[0].score, 1);
  EXPECT_EQ(table[1].score, 2);
  EXPECT_EQ(table[2].score, 2);
  // A blob of one level has no pixel above its mean and is dropped.
  std::vector<uint8_t> flat(pitch * h, 0);
  flat[size_t(2) * pitch + 2] = flat[size_t(2) * pitch + 3] = 9;
  KFM_VoteCandidate none[KFM_VOTE_CANDIDATES] = {};
  ASSERT_EQ(KFM_FindVoteBlobs(nullptr, flat.data(), w, h, pitch, 4, none), KFM_OK);
  EXPECT_EQ(none[0].strength, 0);
}

TEST(IrisRing, WeightsByKindAndDistance) {
  constexpr int32_t w = 20, h = 20, pitch = 20;
  std::vector<uint8_t> edge(pitch * h, 0);
  edge[size_t(10) * pitch + 15] = 41;  // voting pixel at distance 5
  edge[size_t(4) * pitch + 10] = 40;   // non-voting pixel at distance 6
  edge[size_t(10) * pitch + 12] = 41;  // distance 2: inside rmin, ignored
  int64_t bins[8];
  KFM_RingHistogram(bins, 3, 11, edge.data(), w, h, pitch, 10, 10, 3);
  // 41 * 3 * 8 * (11 + 35 / 8) / 11 = 41 * 3 * 8 * 15 / 11 = 1341; 40 * 3 * 4 * (11 + 5) / 11 = 698.
  EXPECT_EQ(bins[5 - 3], 1341);
  EXPECT_EQ(bins[6 - 3], 698);
  for (int32_t l : {0, 1, 4, 5, 6, 7}) EXPECT_EQ(bins[l], 0) << l;
}

TEST(IrisVotes, OperatorByRadiusAndVotesTowardsTheDarkSide) {
  // A vertical step of 30 levels, bright on the left: H' = 30 with both operators, which passes the
  // 5 x 5 threshold (18) but not the 3 x 3 one (40).
  constexpr int32_t w = 40, h = 16, pitch = 40;
  std::vector<uint32_t> samples(size_t(pitch) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) samples[size_t(y) * pitch + x] = x < 10 ? 0x969696 : 0x787878;
  const struct {
    int32_t rmin;
    int32_t flag;
  } cases[] = {{6, 0}, {7, 1}};
  for (const auto& c : cases) {
    std::vector<uint8_t> vote(size_t(pitch) * h, 0), edge(size_t(pitch) * h, 0);
    KFM_VoteIrisCentres(samples.data(), nullptr, vote.data(), edge.data(), w, h, c.rmin, 20);
    const size_t at = size_t(8) * pitch + 10;
    EXPECT_EQ(edge[at] & 1, c.flag) << c.rmin;
    EXPECT_EQ(edge[at] & ~1, 30) << c.rmin;
    int32_t left = 0, right = 0;
    for (int32_t x = 0; x < w; ++x) (x < 10 ? left : right) += vote[size_t(8) * pitch + x];
    EXPECT_EQ(left, 0) << c.rmin;
    if (c.flag) {
      EXPECT_GT(right, 0);
      // The step is seen from columns 8 to 11: the first vote lies rmin right of column 8.
      EXPECT_EQ(vote[size_t(8) * pitch + 8 + c.rmin - 1], 0);
      EXPECT_GT(vote[size_t(8) * pitch + 8 + c.rmin], 0);
    } else {
      EXPECT_EQ(right, 0);
    }
  }
  // An eye-shape mask of zeros keeps every pixel from voting.
  std::vector<uint8_t> shape(size_t(pitch) * h, 0), vote(size_t(pitch) * h, 0), edge(size_t(pitch) * h, 0);
  KFM_VoteIrisCentres(samples.data(), shape.data(), vote.data(), edge.data(), w, h, 7, 20);
  EXPECT_EQ(std::count(edge.begin(), edge.end(), 0), pitch * h);
  EXPECT_EQ(std::count(vote.begin(), vote.end(), 0), pitch * h);
}

// Builds both regions of the photo around the two aligned centres.
int32_t Build(const EyePhoto& photo, KFM_EyeRegion* pair, KVX_Point a, KVX_Point b) {
  const KVX_Mask none{};
  std::memset(pair, 0, 2 * sizeof(KFM_EyeRegion));
  return KFM_BuildEyeRegions(nullptr, pair, &photo.img, &none, &none, a, b, kIdentity);
}

TEST(IrisSearch, FindsBothIrisesOfASyntheticPair) {
  EyePhoto photo(200, 100);
  photo.Disc(52, 50, 10);
  photo.Disc(147, 49, 9);
  KFM_EyeRegion pair[2];
  ASSERT_EQ(Build(photo, pair, {50, 50}, {150, 50}), KFM_OK);
  EXPECT_EQ(pair[0].left, 34);
  EXPECT_EQ(pair[0].right, 68);
  KFM_IrisCircle circles[2];
  EXPECT_EQ(KFM_SearchIrisCircles(nullptr, pair, circles), KFM_OK);
  const KFM_IrisCircle want[2] = {{52, 50, 10}, {147, 49, 9}};
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_LE(std::abs(circles[i].x - want[i].x), 1) << i;
    EXPECT_LE(std::abs(circles[i].y - want[i].y), 1) << i;
    EXPECT_LE(std::abs(circles[i].radius - want[i].radius), 1) << i;
  }
  KFM_FreeEyeRegions(nullptr, pair);
}

TEST(IrisSearch, FailedSideReportsItsOwnCodeAndNoCircle) {
  // Eye B's region holds only sclera and a soft ramp: contrast enough to build, no iris rim to vote.
  EyePhoto photo(200, 100);
  photo.Disc(50, 50, 10);
  for (int32_t yy = 0; yy < 100; ++yy)
    for (int32_t xx = 100; xx < 200; ++xx)
      photo.y[size_t(yy) * 200 + xx] = uint8_t(std::min(60 + 3 * yy, 255));
  KFM_EyeRegion pair[2];
  ASSERT_EQ(Build(photo, pair, {50, 50}, {150, 50}), KFM_OK);
  KFM_IrisCircle circles[2];
  EXPECT_EQ(KFM_SearchIrisCircles(nullptr, pair, circles), KFM_ERR_NO_IRIS_VOTES);
  EXPECT_GT(circles[0].radius, 0);
  EXPECT_EQ(circles[1].radius, 0);
  // Swapped: eye A fails, eye B is still searched and found; the code is A's alone.
  std::swap(pair[0], pair[1]);
  EXPECT_EQ(KFM_SearchIrisCircles(nullptr, pair, circles), KFM_ERR_NO_IRIS_VOTES);
  EXPECT_EQ(circles[0].radius, 0);
  EXPECT_GT(circles[1].radius, 0);
  KFM_FreeEyeRegions(nullptr, pair);
}

TEST(IrisSearch, EmptyVotesGiveAnErrorNotACircle) {
  // A region of uniform samples casts no vote: an error, never a radius-0 success.
  constexpr int32_t w = 30, h = 20;
  std::vector<uint32_t> samples(size_t(KFM_RegionPitch(w)) * h, 0x808080);
  KFM_EyeRegion region = {10, 10, 10 + w, 10 + h, samples.data(), nullptr};
  KFM_IrisCircle c = {7, 7, 7};
  EXPECT_EQ(KFM_SearchIrisCircle(nullptr, region, 5, 12, &c), KFM_ERR_NO_IRIS_VOTES);
  EXPECT_EQ(Found(c).radius, 0);
}

TEST(IrisRegion, Refusals) {
  KFM_EyeRegion pair[2];
  {
    EyePhoto flat(200, 100);  // no contrast anywhere
    EXPECT_EQ(Build(flat, pair, {50, 50}, {150, 50}), KFM_ERR_LOW_CONTRAST);
    EXPECT_EQ(pair[0].samples, nullptr);
  }
  {
    EyePhoto photo(200, 100);
    photo.Disc(50, 50, 10);
    photo.img.format = KFM_FMT_BGR24;  // outside the YUV family: nothing sampled
    photo.img.pitch[0] = 200;
    EXPECT_EQ(Build(photo, pair, {50, 50}, {150, 50}), KFM_ERR_LOW_CONTRAST);
  }
  {
    EyePhoto photo(200, 100);
    photo.Disc(50, 10, 10);
    EXPECT_EQ(Build(photo, pair, {50, 5}, {150, 5}), KFM_ERR_EYE_REGION);  // box above the image
  }
  {
    EyePhoto photo(200, 100);
    KVX_Mask far{};
    uint8_t byte = 255;
    far = {&byte, 1, 500, 500, 501, 501};  // eye mask that misses the box
    std::memset(pair, 0, sizeof(pair));
    EXPECT_EQ(KFM_BuildEyeRegions(nullptr, pair, &photo.img, &far, &far, {50, 50}, {150, 50}, kIdentity),
              KFM_ERR_EYE_REGION);
  }
  KFM_EyeRegion empty[2] = {};
  KFM_IrisCircle circles[2];
  EXPECT_EQ(KFM_SearchIrisCircles(nullptr, empty, circles), KFM_ERR_EYE_REGION);
}

TEST(IrisRegion, EyeMaskLimitsTheVotes) {
  // The eye mask covers only the left half of eye A's box: the region is cut to it and carries the
  // resampled mask.
  EyePhoto photo(200, 100);
  photo.Disc(50, 50, 10);
  photo.Disc(150, 50, 10);
  std::vector<uint8_t> bytes(20 * 30, 255);
  const KVX_Mask maskA = {bytes.data(), 20, 30, 35, 50, 65};
  const KVX_Mask none{};
  KFM_EyeRegion pair[2] = {};
  ASSERT_EQ(KFM_BuildEyeRegions(nullptr, pair, &photo.img, &maskA, &none, {50, 50}, {150, 50}, kIdentity),
            KFM_OK);
  EXPECT_EQ(pair[0].left, 34);
  EXPECT_EQ(pair[0].right, 50);
  EXPECT_EQ(pair[0].top, 37);
  EXPECT_EQ(pair[0].bottom, 62);
  ASSERT_NE(pair[0].eyeMask, nullptr);
  EXPECT_EQ(pair[0].eyeMask[0], 255);
  EXPECT_EQ(pair[1].eyeMask, nullptr);
  KFM_FreeEyeRegions(nullptr, pair);
}

TEST(IrisRegion, LayoutsSampleAlike) {
  // The same picture in 4:2:0 planar and in two-plane 4:2:0 gives the same samples; a scaled frame
  // shares one chroma between the two pixels of a pair.
  EyePhoto photo(64, 32);
  for (int32_t i = 0; i < 64 * 32; ++i) photo.y[size_t(i)] = uint8_t((i * 7) & 0xFF);
  for (size_t i = 0; i < photo.u.size(); ++i) {
    photo.u[i] = uint8_t(100 + (i * 3) % 50);
    photo.v[i] = uint8_t(140 - (i * 5) % 40);
  }
  std::vector<uint8_t> uv(photo.u.size() * 2);
  for (size_t i = 0; i < photo.u.size(); ++i) {
    uv[2 * i] = photo.u[i];
    uv[2 * i + 1] = photo.v[i];
  }
  KFM_Image nv = photo.img;
  nv.format = KFM_FMT_NV12;
  nv.plane[1] = uv.data();
  nv.plane[2] = nullptr;
  nv.pitch[1] = 64;
  const KFM_AlignTransform half = {0, 65536, 32768, int32_t(131072)};  // aligned = image / 2
  const KVX_Rect r = {1, 1, 30, 15};
  for (const KFM_AlignTransform& f : {kIdentity, half}) {
    std::vector<uint32_t> a(32 * 14), b(32 * 14);
    ASSERT_EQ(KFM_SampleEyeRegion(&photo.img, a.data(), 32, nullptr, r, f), KFM_OK);
    ASSERT_EQ(KFM_SampleEyeRegion(&nv, b.data(), 32, nullptr, r, f), KFM_OK);
    EXPECT_EQ(a, b);
  }
  // Pair (x = 1, 2) at scale 1: luma of each pixel, chroma the mean of the two positions' chroma.
  std::vector<uint32_t> s(32 * 14);
  ASSERT_EQ(KFM_SampleEyeRegion(&photo.img, s.data(), 32, nullptr, r, kIdentity), KFM_OK);
  const int32_t u = (photo.u[0] + photo.u[1]) >> 1, v = (photo.v[0] + photo.v[1]) >> 1;
  EXPECT_EQ(s[0], KFM_YuvToRgb((uint32_t(photo.y[64 + 1]) << 16) | (uint32_t(u) << 8) | uint32_t(v)));
  EXPECT_EQ(s[1], KFM_YuvToRgb((uint32_t(photo.y[64 + 2]) << 16) | (uint32_t(u) << 8) | uint32_t(v)));
  // The two packed 4:2:2 layouts: Y0 U Y1 V and Y1 V Y0 U of the same pixels sample alike.
  std::vector<uint8_t> yuyv(size_t(64) * 2 * 32), y1vy0u(yuyv.size());
  for (int32_t yy = 0; yy < 32; ++yy)
    for (int32_t c = 0; c < 32; ++c) {
      const uint8_t y0 = photo.y[size_t(yy) * 64 + 2 * c], y1 = photo.y[size_t(yy) * 64 + 2 * c + 1];
      const uint8_t cu = uint8_t(90 + c), cv = uint8_t(170 - yy);
      uint8_t* a = &yuyv[size_t(yy) * 128 + 4 * c];
      uint8_t* b = &y1vy0u[size_t(yy) * 128 + 4 * c];
      a[0] = y0, a[1] = cu, a[2] = y1, a[3] = cv;
      b[0] = y1, b[1] = cv, b[2] = y0, b[3] = cu;
    }
  KFM_Image packedA{}, packedB{};
  packedA.format = KFM_FMT_YUYV;
  packedB.format = KFM_FMT_Y1VY0U;
  for (KFM_Image* im : {&packedA, &packedB}) {
    im->width = 64;
    im->height = 32;
    im->pitch[0] = 128;
  }
  packedA.plane[0] = yuyv.data();
  packedB.plane[0] = y1vy0u.data();
  std::vector<uint32_t> pa(32 * 14), pb(32 * 14);
  ASSERT_EQ(KFM_SampleEyeRegion(&packedA, pa.data(), 32, nullptr, r, kIdentity), KFM_OK);
  ASSERT_EQ(KFM_SampleEyeRegion(&packedB, pb.data(), 32, nullptr, r, kIdentity), KFM_OK);
  EXPECT_EQ(pa, pb);
  // Pixel x = 2 of row 1: its own luma, U the mean of pairs 0 and 1 ((90 + 91) >> 1), V of row 1.
  EXPECT_EQ(pa[1], KFM_YuvToRgb((uint32_t(photo.y[64 + 2]) << 16) | (uint32_t(90) << 8) | 169));
  KFM_Image grey = photo.img;
  grey.format = KFM_FMT_GREY1;
  EXPECT_EQ(KFM_SampleEyeRegion(&grey, s.data(), 32, nullptr, r, kIdentity), KFM_ERR_FORMAT);
}

}  // namespace
