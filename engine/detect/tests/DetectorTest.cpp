#include "engine/detect/Detector.h"
#include "engine/detect/I420Photo.h"
#include "engine/detect/Integral.h"
#include "engine/detect/ModelArea.h"
#include "engine/kit/Image.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// A caller's pool of engine memory.
struct Pool {
  std::vector<uint8_t> bytes;
  MemMgr* mgr;
  explicit Pool(size_t size = 64u << 20)
      : bytes(size), mgr(MemMgrCreate(bytes.data(), static_cast<int32_t>(size))) {}
};

// A 4:2:0 photo: a smooth skin-coloured background with darker blobs, deterministic.
struct Photo {
  int32_t w, h;
  std::vector<uint8_t> y, u, v;
  KVX_Image image{};
  Photo(int32_t width, int32_t height, uint32_t seed = 1) : w(width), h(height) {
    y.resize(static_cast<size_t>(w) * h);
    u.assign(static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2), 110);
    v.assign(u.size(), 160);
    uint32_t s = seed;
    for (int32_t r = 0; r < h; ++r) {
      for (int32_t c = 0; c < w; ++c) {
        s = s * 1664525u + 1013904223u;
        const double fx = c * 6.28 / w, fy = r * 6.28 / h;
        const double val = 128 + 50 * std::sin(3 * fx) * std::cos(2 * fy) + 30 * std::sin(11 * fx + 7 * fy) +
                           static_cast<double>(s >> 28);
        y[static_cast<size_t>(r) * w + c] = static_cast<uint8_t>(val < 0 ? 0 : val > 255 ? 255 : val);
      }
    }
    image = I420Image(y.data(), u.data(), v.data(), w, h);
  }
};

struct Faces {
  int32_t rects[32][4];
  int32_t rolls[32];
  QuorvelResult result{rects, 0, rolls};
  std::vector<int32_t> Flat() const {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < result.count; ++i) {
      out.insert(out.end(), rects[i], rects[i] + 4);
      out.push_back(rolls[i]);
    }
    return out;
  }
};

std::vector<int32_t> DetectFaces(QuorvelHandle* h, MemMgr* mgr, Photo& photo) {
  Faces f;
  EXPECT_EQ(Quorvel_Detect(mgr, h, &photo.image, 1, &f.result, nullptr, nullptr), 0);
  return f.Flat();
}

TEST(DetectorSetup, ArgumentsAndSizes) {
  Pool pool;
  QuorvelHandle* h = reinterpret_cast<QuorvelHandle*>(0x1);
  EXPECT_EQ(Quorvel_Init(pool.mgr, &h, 2, 36, 0), QUORVEL_BAD_ARGUMENT);
  EXPECT_EQ(Quorvel_Init(pool.mgr, &h, 2, -1, 32), QUORVEL_BAD_ARGUMENT);
  // Past scale 51 the rows of the integral images and the packed positions would overflow.
  EXPECT_EQ(Quorvel_Init(pool.mgr, &h, 2, 52, 32), QUORVEL_BAD_ARGUMENT);
  EXPECT_EQ(h, reinterpret_cast<QuorvelHandle*>(0x1));
  EXPECT_EQ(Quorvel_Release(pool.mgr, nullptr), 0);

  ASSERT_EQ(Quorvel_Init(pool.mgr, &h, 9, 1, 4), QUORVEL_OK);
  EXPECT_EQ(h->state->setupSide, 40);
  EXPECT_EQ(h->state->mode, 1);
  EXPECT_EQ(h->state->views[0]->stageCount, 12);
  EXPECT_EQ(h->state->views[11]->stageCount, 17);
  EXPECT_EQ(h->state->views[1]->stageCount, 13);
  const uint32_t before = pool.mgr->remaining;
  EXPECT_EQ(Quorvel_Release(pool.mgr, h), 0);
  EXPECT_GT(pool.mgr->remaining + 0u, before);

  Pool large(128u << 20);
  ASSERT_EQ(Quorvel_Init(large.mgr, &h, 2, 51, 32), QUORVEL_OK);

  EXPECT_EQ(Quorvel_Release(large.mgr, h), 0);
  ASSERT_EQ(Quorvel_Init(pool.mgr, &h, 2, 36, 32), QUORVEL_OK);

  EXPECT_EQ(Quorvel_Release(pool.mgr, h), 0);

  Pool small(1u << 20);
  EXPECT_EQ(Quorvel_Init(small.mgr, &h, 2, 36, 32), QUORVEL_NO_MEMORY);
  EXPECT_STREQ(Quorvel_GetVersion()->text, "Velmora_Quorvel_3.5.3700.14");
}

TEST(DetectorFlow, WorkSizeAndScaleStart) {
  Pool pool;
  QuorvelHandle* h = nullptr;
  ASSERT_EQ(Quorvel_Init(pool.mgr, &h, 2, 36, 32), 0);
  Photo big(3000, 2000);
  DetectFaces(h, pool.mgr, big);
  EXPECT_EQ(h->state->W, 720);
  EXPECT_EQ(h->state->H, 480);
  EXPECT_NEAR(h->state->r, 4.1667, 1e-4);
  EXPECT_NEAR(h->state->startScale, std::pow(1.2, 17), 1e-9);
  EXPECT_EQ(h->state->firstLevel, 0.0);

  // Smaller than the target on both sides: not enlarged.
  Photo small(300, 200);
  DetectFaces(h, pool.mgr, small);
  EXPECT_EQ(h->state->r, 1.0f);
  EXPECT_EQ(h->state->W, 300);

  // A ratio above 7 returns at once and leaves the result alone.
  Photo thin(1000, 140);
  Faces f;
  f.result.count = 77;
  EXPECT_EQ(Quorvel_Detect(pool.mgr, h, &thin.image, 1, &f.result, nullptr, nullptr), 0);
  EXPECT_EQ(f.result.count, 77);

  // Formats the conversion does not handle are refused, not scanned from an unwritten image.
  Photo other(400, 300);
  other.image.format = KVX_FMT_NV12;
  EXPECT_EQ(Quorvel_Detect(pool.mgr, h, &other.image, 1, &f.result, nullptr, nullptr), QUORVEL_BAD_ARGUMENT);
  EXPECT_EQ(f.result.count, 77);
  EXPECT_EQ(Quorvel_Release(pool.mgr, h), 0);

  ASSERT_EQ(Quorvel_Init(pool.mgr, &h, 2, 1, 32), 0);
  Photo tiny(400, 300);
  DetectFaces(h, pool.mgr, tiny);
  EXPECT_EQ(h->state->W, 40);  // faceScale 1 works as 2: T = 40
  EXPECT_EQ(h->state->H, 30);
  EXPECT_EQ(Quorvel_Release(pool.mgr, h), 0);
}

// The determinism across runs and core counts needs a photo with faces: see RealPhotoTest.cpp.

TEST(DetectorFlow, SavesStayInsideTheirArea) {
  Pool pool;
  QuorvelHandle* h = nullptr;
  ASSERT_EQ(Quorvel_Init(pool.mgr, &h, 1, 24, 32), 0);
  QuorvelState* st = h->state;
  // Shrink every sub-view's area to 3 entries and mark the rest of the room: the three families
  // together must never write past their area.
  const int32_t room = 26 * st->saveCapacity;
  for (int32_t i = 0; i < room; ++i) st->saveAreas[i] = PointWindow{-7, -7};
  st->saveCapacity = 3;
  Photo photo(640, 480, 9);
  DetectFaces(h, pool.mgr, photo);
  int32_t written = 0;
  for (int32_t i = 0; i < room; ++i) {
    const bool untouched = st->saveAreas[i].position == -7 && st->saveAreas[i].factor == -7;
    if (i >= 26 * 3) {
      ASSERT_TRUE(untouched) << i;
    }
    written += !untouched;
  }
  EXPECT_GT(written, 0);
  EXPECT_EQ(Quorvel_Release(pool.mgr, h), 0);
}

TEST(DetectorFlow, FailedWorkerPoolIsReported) {
  Pool pool;
  QuorvelHandle* h = nullptr;
  ASSERT_EQ(Quorvel_Init(pool.mgr, &h, 2, 24, 32), 0);
  ASSERT_EQ(pool.mgr->freeSize, 0u);
  // Leave room for the run's storage record, the job records and one storage block, not for
  // the pool.
  auto granules = [](uint32_t bytes) { return (bytes + 47) / 32; };
  const uint32_t keep = granules(sizeof(CandStorage)) + granules(sizeof(MemStorage) + 48) +
                        granules(16 * sizeof(QuorvelJob)) + granules(262016 + 80);
  ASSERT_GT(pool.mgr->remaining, keep);
  ASSERT_NE(MemAlloc(pool.mgr, 32 * (pool.mgr->remaining - keep) - 16), nullptr);
  ASSERT_EQ(pool.mgr->remaining, keep);
  Photo photo(640, 480, 5);
  Faces f;
  EXPECT_EQ(Quorvel_Detect(pool.mgr, h, &photo.image, 1, &f.result, nullptr, nullptr), QUORVEL_NO_MEMORY);
  EXPECT_EQ(f.result.count, 0);
}

// Packed 4:2:2 input of 200 x 100 pixels, as the engine's callers hand it over.
KVX_Image Packed200x100(std::vector<uint8_t>& packed) {
  KVX_Image yuyv{};
  yuyv.format = KVX_FMT_YUYV;
  yuyv.width = 200;
  yuyv.height = 100;
  yuyv.plane[0] = packed.data();
  yuyv.pitch[0] = 400;
  return yuyv;
}

// The input conversion alone on a 200 x 100 photo at its own size (work image 200 x 100, mask
// 100 x 50), without the normalised copy.
void AtWorkSize(QuorvelState* st, const KVX_Image& in) {
  st->input = in;
  st->r = 1.0f;
  st->W = 200;
  st->H = 100;
  st->mask.width = 100;
  st->mask.height = 50;
  st->normalisedPass = false;
}

TEST(DetectorInput, SkinToneAndConversion) {
  EXPECT_TRUE(Quorvel_SkinTone(128, 128));
  EXPECT_FALSE(Quorvel_SkinTone(128, 120));

  Pool pool;
  QuorvelHandle* h = nullptr;
  ASSERT_EQ(Quorvel_Init(pool.mgr, &h, 2, 36, 32), 0);
  QuorvelState* st = h->state;
  Photo photo(200, 100, 3);
  // Left half (128, 120), right half (128, 136): no cast on the whole, so the left half is not
  // skin-coloured.
  std::fill(photo.u.begin(), photo.u.end(), 128);
  for (int32_t y = 0; y < 50; ++y)
    for (int32_t x = 0; x < 100; ++x) photo.v[static_cast<size_t>(y) * 100 + x] = x < 50 ? 120 : 136;
  AtWorkSize(st, photo.image);
  ASSERT_TRUE(Quorvel_PrepareWorkImage(st));
  for (int32_t y = 0; y < 100; ++y)
    ASSERT_EQ(0, memcmp(st->work.data + y * st->work.step, photo.y.data() + y * 200, 200)) << y;
  EXPECT_EQ(st->mask.data[10 * st->mask.step + 10], 0);

  // Under a blue cast (chroma moved by +30, -30) a skin patch of (110, 160) is no longer skin-
  // coloured as it stands, but it is once the photo's cast is taken out. The background, a grey
  // wall in that light, corrects to (129, 127): out of the skin tones, but within the tolerance a
  // strong cast gets, so it is kept too (what the tolerance keeps out: SkinMaskUnderColouredLight).
  for (int32_t y = 0; y < 50; ++y)
    for (int32_t x = 0; x < 100; ++x) {
      const bool patch = x >= 40 && x < 60 && y >= 20 && y < 30;
      photo.u[static_cast<size_t>(y) * 100 + x] = patch ? 140 : 158;
      photo.v[static_cast<size_t>(y) * 100 + x] = patch ? 130 : 98;
    }
  EXPECT_FALSE(Quorvel_SkinTone(140, 130));
  ASSERT_TRUE(Quorvel_PrepareWorkImage(st));
  EXPECT_EQ(st->mask.data[25 * st->mask.step + 50], 1);
  EXPECT_FALSE(Quorvel_SkinTone(158 - 29, 98 + 29));
  EXPECT_EQ(st->mask.data[5 * st->mask.step + 10], 1);

  // Grey input leaves the mask at 1.
  st->input.format = 0x701;
  ASSERT_TRUE(Quorvel_PrepareWorkImage(st));
  for (int32_t y = 0; y < 50; ++y)
    for (int32_t x = 0; x < 100; ++x) ASSERT_EQ(st->mask.data[y * st->mask.step + x], 1);

  st->input.format = KVX_FMT_YVYU_SWAP;
  EXPECT_FALSE(Quorvel_PrepareWorkImage(st));

  // Packed 4:2:2 input, as the engine's callers hand it over, gets the same normalised copy of its
  // luma as 4:2:0 input.
  std::vector<uint8_t> packed(static_cast<size_t>(200) * 2 * 100);
  for (int32_t y = 0; y < 100; ++y)
    for (int32_t x = 0; x < 200; ++x) {
      packed[static_cast<size_t>(y) * 400 + 2 * x] = photo.y[static_cast<size_t>(y) * 200 + x];
      packed[static_cast<size_t>(y) * 400 + 2 * x + 1] = (x & 1) ? 160 : 110;
    }
  KVX_Image yuyv = Packed200x100(packed);
  for (KVX_Image* in : {&photo.image, &yuyv}) {
    st->input = *in;
    st->normalisedPass = true;
    ASSERT_TRUE(Quorvel_PrepareWorkImage(st));
    EXPECT_TRUE(st->normalisedPass) << in->format;
    std::vector<uint8_t> want(static_cast<size_t>(st->work.step) * 100), scratch(3 * want.size());
    ASSERT_TRUE(Quorvel_NormaliseLighting(st->work.data, scratch.data(), want.data(), 200, 100, st->work.step,
                                          ModelArea() + kLightingTableOffset));
    for (int32_t y = 0; y < 100; ++y)
      ASSERT_EQ(0,
                memcmp(st->normalised.data + y * st->normalised.step, want.data() + y * st->work.step, 200))
          << in->format << " row " << y;
  }
  st->normalisedPass = false;

  // A flat image normalises to 255 everywhere.
  std::vector<uint8_t> flat(64 * 40, 90), out(64 * 40, 0), scratch(3 * 64 * 40);
  std::vector<uint8_t> table(65536, 77);
  ASSERT_TRUE(Quorvel_NormaliseLighting(flat.data(), scratch.data(), out.data(), 64, 40, 64, table.data()));
  for (uint8_t v : out) ASSERT_EQ(v, 255);
  EXPECT_EQ(Quorvel_Release(pool.mgr, h), 0);
}

// Under a strong blue light the photo's grey world leaves a face a little too blue for the skin
// tones; the mask keeps its windows all the same, and still keeps out what is not skin under that
// light (a green leaf). Under a weak cast the corrected chroma alone decides, as before. Both
// input layouts (planar 4:2:0 and the engine's packed 4:2:2) carry the same chroma.
TEST(DetectorInput, SkinMaskUnderColouredLight) {
  Pool pool;
  QuorvelHandle* h = nullptr;
  ASSERT_EQ(Quorvel_Init(pool.mgr, &h, 2, 36, 32), 0);
  QuorvelState* st = h->state;
  struct Case {
    const char* what;
    int32_t u, v;            // the light: the chroma of everything but the patch
    int32_t patchU, patchV;  // chroma columns 40 to 59, rows 20 to 29
    bool kept;
  };
  // Blue light: the grey world reads a cast of (-21, 17), and the face corrected by it, (128, 125),
  // is just outside the skin tones.
  const Case kCases[] = {
      {"face under blue light", 150, 112, 149, 108, true},
      {"green leaf under blue light", 150, 112, 120, 95, false},
      {"the face's chroma under a weak cast", 136, 122, 137, 118, false},
  };
  EXPECT_FALSE(Quorvel_SkinTone(149, 108));
  EXPECT_FALSE(Quorvel_SkinTone(149 - 21, 108 + 17));
  for (const Case& c : kCases) {
    Photo photo(200, 100, 5);
    for (int32_t y = 0; y < 50; ++y)
      for (int32_t x = 0; x < 100; ++x) {
        const bool in = y >= 20 && y < 30 && x >= 40 && x < 60;
        photo.u[static_cast<size_t>(y) * 100 + x] = static_cast<uint8_t>(in ? c.patchU : c.u);
        photo.v[static_cast<size_t>(y) * 100 + x] = static_cast<uint8_t>(in ? c.patchV : c.v);
      }
    std::vector<uint8_t> packed(static_cast<size_t>(200) * 2 * 100);
    for (int32_t y = 0; y < 100; ++y)
      for (int32_t x = 0; x < 200; ++x) {
        const size_t chroma = static_cast<size_t>(y / 2) * 100 + x / 2;
        packed[static_cast<size_t>(y) * 400 + 2 * x] = photo.y[static_cast<size_t>(y) * 200 + x];
        packed[static_cast<size_t>(y) * 400 + 2 * x + 1] = (x & 1) ? photo.v[chroma] : photo.u[chroma];
      }
    KVX_Image yuyv = Packed200x100(packed);
    for (const KVX_Image* in : {&photo.image, &yuyv}) {
      AtWorkSize(st, *in);
      ASSERT_TRUE(Quorvel_PrepareWorkImage(st));
      EXPECT_EQ(st->mask.data[25 * st->mask.step + 50], c.kept ? 1 : 0)
          << c.what << ", format " << in->format;
    }
  }
  EXPECT_EQ(Quorvel_Release(pool.mgr, h), 0);
}

// The separable blur against the rule written out pixel by pixel: horizontal pass with clamped
// columns into a byte plane, then the vertical pass with clamped rows; images narrower and lower
// than the kernel included, symmetric kernels and a lopsided one.
TEST(DetectorInput, BlurMatchesTheClampedSumsOfBothPasses) {
  const int32_t k27[27] = {5,   9,   14,  22,  32, 45, 61, 80, 99, 119, 137, 151, 161, 164,
                           161, 151, 137, 119, 99, 80, 61, 45, 32, 22,  14,  9,   5};
  const int32_t k21[21] = {22,  33,  47,  63,  82,  102, 123, 141, 156, 166, 169,
                           166, 156, 141, 123, 102, 82,  63,  47,  33,  22};
  // A lopsided kernel: the symmetric kernels' pairing of taps must not be used for it.
  const int32_t k7[7] = {300, 10, 250, 700, 120, 400, 268};
  struct Size {
    int32_t w, h, pitch;
  };
  uint32_t seed = 12345;
  for (const Size sz : {Size{61, 37, 64}, Size{5, 3, 8}, Size{27, 40, 27}, Size{200, 13, 203}}) {
    for (int taps : {27, 21, 7}) {
      SCOPED_TRACE(std::to_string(sz.w) + "x" + std::to_string(sz.h) + " taps " + std::to_string(taps));
      const int32_t* k = taps == 27 ? k27 : taps == 21 ? k21 : k7;
      std::vector<uint8_t> src(static_cast<size_t>(sz.pitch) * sz.h), dst(src.size(), 0);
      for (uint8_t& v : src) {
        seed = seed * 1103515245u + 12345u;
        v = static_cast<uint8_t>(seed >> 16);
      }
      Quorvel_Blur(src.data(), dst.data(), sz.w, sz.h, sz.pitch, taps, k);
      auto at = [](int32_t v, int32_t n) { return std::clamp(v, 0, n - 1); };
      std::vector<uint8_t> mid(src.size());
      for (int32_t y = 0; y < sz.h; ++y)
        for (int32_t x = 0; x < sz.w; ++x) {
          int32_t s = 0;
          for (int t = 0; t < taps; ++t) s += k[t] * src[y * sz.pitch + at(x + t - taps / 2, sz.w)];
          mid[y * sz.pitch + x] = static_cast<uint8_t>(s >> 11);
        }
      for (int32_t y = 0; y < sz.h; ++y)
        for (int32_t x = 0; x < sz.w; ++x) {
          int32_t s = 0;
          for (int t = 0; t < taps; ++t) s += k[t] * mid[at(y + t - taps / 2, sz.h) * sz.pitch + x];
          ASSERT_EQ(dst[y * sz.pitch + x], static_cast<uint8_t>(s >> 11)) << x << "," << y;
        }
    }
  }
}

// The turned scans' planes: the eight-pixel form gives the plain form's bytes, bilinear and nearest,
// at angles that move pixels across the plane's edges, on planes narrower than eight pixels and
// with rows that end mid-group.
TEST(DetectorInput, TurnedPlanesMatchThePlainForm) {
  struct Size {
    int32_t w, h, step;
  };
  uint32_t seed = 777;
  for (const Size sz : {Size{61, 37, 64}, Size{5, 3, 8}, Size{8, 8, 8}, Size{1, 9, 4}, Size{203, 120, 208}}) {
    std::vector<uint8_t> src(static_cast<size_t>(sz.step) * sz.h);
    for (uint8_t& v : src) {
      seed = seed * 1103515245u + 12345u;
      v = static_cast<uint8_t>(seed >> 16);
    }
    for (const int degrees : {15, -15, 30, 1, 90, 180, -137}) {
      const float a = static_cast<float>(degrees) * 3.14159265f / 180.0f;
      for (const bool nearest : {false, true}) {
        SCOPED_TRACE(std::to_string(sz.w) + "x" + std::to_string(sz.h) + " by " + std::to_string(degrees) +
                     (nearest ? " nearest" : " bilinear"));
        std::vector<uint8_t> fast(src.size(), 7), plain(src.size(), 7);
        Quorvel_TurnPlane(src.data(), fast.data(), sz.w, sz.h, sz.step, cosf(a), sinf(a), nearest, 128);
        Quorvel_TurnPlanePlain(src.data(), plain.data(), sz.w, sz.h, sz.step, cosf(a), sinf(a), nearest, 128);
        for (int32_t y = 0; y < sz.h; ++y)
          for (int32_t x = 0; x < sz.step; ++x)
            ASSERT_EQ(fast[y * sz.step + x], plain[y * sz.step + x]) << x << "," << y;
      }
    }
    // No turn: every pixel is its own, but for the last row and column, which have no bilinear
    // neighbours, and the padding after each row, which stays as it was.
    std::vector<uint8_t> same(src.size(), 7);
    Quorvel_TurnPlane(src.data(), same.data(), sz.w, sz.h, sz.step, 1.0f, 0.0f, false, 128);
    for (int32_t y = 0; y < sz.h; ++y)
      for (int32_t x = 0; x < sz.step; ++x) {
        const uint8_t want = x >= sz.w ? 7 : (x < sz.w - 1 && y < sz.h - 1) ? src[y * sz.step + x] : 128;
        ASSERT_EQ(same[y * sz.step + x], want) << sz.w << "x" << sz.h << " at " << x << "," << y;
      }
  }
}

TEST(DetectorInput, UprightPatchTurnsTheFaceUpright) {
  // An image split along the vertical axis of a face rolled by r degrees counter-clockwise: bright
  // to the face's right, dark to its left. Cut upright at that roll, the patch is dark on its left
  // and bright on its right in every row; cut at the other roll it is not.
  constexpr int32_t W = 200, H = 160, n = kUprightPatchSide;
  std::vector<uint8_t> image(static_cast<size_t>(W) * H);
  auto st = std::make_unique<QuorvelState>();
  st->W = W;
  st->H = H;
  st->work = QuorvelPlane{image.data(), W, W, H};
  QuorvelFace f{};
  f.rect[0] = 80;
  f.rect[1] = 50;
  f.rect[2] = 119;
  f.rect[3] = 89;
  const float cx = 99.5f, cy = 69.5f;
  auto split = [&](int32_t degrees, int32_t roll) {
    const float a = static_cast<float>(degrees) * 3.14159265f / 180.0f;
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        const float u = (static_cast<float>(x) - cx) * cosf(a) - (static_cast<float>(y) - cy) * sinf(a);
        image[static_cast<size_t>(y) * W + x] = u > 0.0f ? 200 : 40;
      }
    std::vector<uint8_t> patch(static_cast<size_t>(n) * n);
    Quorvel_UprightPatch(st.get(), f, roll, patch.data());
    return patch;
  };
  for (const int32_t roll : {0, 15, -30, 45}) {
    SCOPED_TRACE(roll);
    const std::vector<uint8_t> patch = split(roll, roll);
    for (int32_t y = 0; y < n; ++y)
      for (int32_t x = 0; x < n; ++x) {
        if (x >= n / 2 - 2 && x < n / 2 + 2) continue;  // the blend across the line
        ASSERT_EQ(patch[y * n + x], x < n / 2 ? 40 : 200) << x << "," << y;
      }
    if (roll == 0) continue;
    const std::vector<uint8_t> wrong = split(roll, -roll);
    int32_t off = 0;
    for (int32_t y = 0; y < n; ++y)
      for (int32_t x = 0; x < n; ++x) off += wrong[y * n + x] != (x < n / 2 ? 40 : 200);
    EXPECT_GT(off, 2 * n) << "cut the wrong way round, the split is not upright in the patch";
  }
  // Outside the image the patch is grey.
  f.rect[0] = f.rect[1] = -30;
  f.rect[2] = f.rect[3] = 9;
  const std::vector<uint8_t> corner = split(0, 0);
  EXPECT_EQ(corner[0], 128);
  EXPECT_EQ(corner[n * n - 1], 40);  // inside, left of the split

  // A patch without a gradient anywhere is no face to the second look.
  std::vector<uint8_t> flat(static_cast<size_t>(n) * n, 90);
  EXPECT_LT(Quorvel_SecondLookScore(flat.data()), 0.0f);
}

QuorvelCandidate Cand(int32_t x, int32_t y, int32_t size, int32_t code = 33, int32_t score = 50,
                      int32_t hits = 1) {
  return QuorvelCandidate{score, code, x, y, size, size, hits};
}

TEST(DetectorGrouping, SimilarityAndOverlap) {
  const QuorvelCandidate a = Cand(100, 100, 24);
  EXPECT_TRUE(Quorvel_SameFace(&a, &(const QuorvelCandidate&)Cand(106, 100, 24)));
  EXPECT_FALSE(Quorvel_SameFace(&a, &(const QuorvelCandidate&)Cand(107, 100, 24)));
  const QuorvelCandidate b = Cand(100, 100, 20);
  EXPECT_FALSE(Quorvel_SameFace(&b, &(const QuorvelCandidate&)Cand(95, 95, 30)));
  EXPECT_TRUE(Quorvel_SameFace(&b, &(const QuorvelCandidate&)Cand(98, 98, 29)));
  const int32_t r1[4] = {0, 0, 9, 9}, r2[4] = {0, 0, 9, 5}, r3[4] = {5, 5, 14, 14};
  EXPECT_TRUE(Quorvel_Overlap(r1, r2));   // contained: 8 * 60 > 5 * 60
  EXPECT_FALSE(Quorvel_Overlap(r1, r3));  // 8 * 25 is not above 5 * 100
}

struct GroupFixture : testing::Test {
  Pool pool;
  QuorvelHandle* h = nullptr;
  QuorvelState* st = nullptr;
  CandStorage* storage = nullptr;
  CandList *source = nullptr, *dest = nullptr;
  void SetUp() override {
    ASSERT_EQ(Quorvel_Init(pool.mgr, &h, 2, 36, 32), 0);
    st = h->state;
    st->W = 720;
    st->H = 480;
    st->mask.width = 360;
    st->mask.height = 240;
    st->family = 1;
    storage = CandStorageCreate(pool.mgr);
    source = CandListCreate(storage);
    dest = CandListCreate(storage);
    st->otherList = CandListCreate(storage);
    st->inFamilyList = CandListCreate(storage);
    st->queue = CandListCreate(storage);
    h->faces->count = 0;
  }
  void TearDown() override {
    CandStorageRelease(storage);
    Quorvel_Release(pool.mgr, h);
  }
};

TEST_F(GroupFixture, WeakGroupsWaitStrongGroupsBecomeFaces) {
  for (int i = 0; i < 3; ++i) CandListPush(source, Cand(100 + i, 100, 24, 33, 40 + i));
  CandListPush(source, Cand(400, 300, 24, 32 + 12 + 32, 60));  // another family: kept back
  Quorvel_GroupCandidates(pool.mgr, source, dest, st, 1, h->faces);
  EXPECT_EQ(h->faces->count, 0);
  ASSERT_EQ(dest->total, 1);  // H = 3 does not exceed 3
  const QuorvelCandidate g = *CandListAt(dest, 0);
  EXPECT_EQ(g.hits, 3);
  EXPECT_EQ(g.x, 101);
  EXPECT_EQ(g.score, 42);
  ASSERT_EQ(source->total, 1);
  EXPECT_EQ(CandListAt(source, 0)->code, 76);

  // Four hits, one of them from sub-view 0: reported as sub-view -1, and waiting for verification,
  // as only one of the hits is sub-view 0's own; the mean size of 24, 24, 25, 24 is rounded:
  // (4 + 194) / 8 = 24.
  CandListClear(source);
  CandListClear(dest);
  CandListPush(source, Cand(200, 200, 24, 33, 10));
  CandListPush(source, Cand(200, 200, 24, 32, 20));
  CandListPush(source, Cand(201, 200, 25, 34, 90));
  CandListPush(source, Cand(201, 201, 24, 33, 30));
  Quorvel_GroupCandidates(pool.mgr, source, dest, st, 1, h->faces);
  EXPECT_EQ(h->faces->count, 0);
  ASSERT_EQ(dest->total, 1);
  EXPECT_EQ(CandListAt(dest, 0)->code, 31);
  EXPECT_EQ(CandListAt(dest, 0)->hits, 4);
  EXPECT_EQ(CandListAt(dest, 0)->width, 24);

  // Four hits of one view: accepted at once, enlarged and marked so (the result does not enlarge
  // it again), the mask blanked under it.
  CandListClear(dest);
  for (int i = 0; i < 4; ++i) CandListPush(source, Cand(200 + (i & 1), 200, 24, 34, 60 + i));
  Quorvel_GroupCandidates(pool.mgr, source, dest, st, 1, h->faces);
  ASSERT_EQ(h->faces->count, 1);
  EXPECT_EQ(dest->total, 0);
  const QuorvelFace& f = h->faces->faces[0];
  EXPECT_EQ(f.code, 34);
  EXPECT_EQ(f.score, 63);
  EXPECT_EQ(f.hits, 4);
  EXPECT_EQ(f.enlarged, 1);
  EXPECT_EQ(f.rect[2] - f.rect[0] + 1, 26);  // (int)(24 * 1.1)
  EXPECT_EQ(st->mask.data[(f.rect[1] / 2 + 2) * st->mask.step + f.rect[0] / 2 + 2], 0);

  // In the final phase the hits of every view count for the direct accept.
  CandListClear(source);
  st->finalPhase = true;
  for (int i = 0; i < 6; ++i) CandListPush(source, Cand(400, 100, 30, 33 + (i % 3), 50));
  Quorvel_GroupCandidates(pool.mgr, source, dest, st, 1, h->faces);
  EXPECT_EQ(h->faces->count, 2);
  st->finalPhase = false;
  h->faces->count = 1;

  // A single one-hit member goes back to the source unchanged.
  CandListPush(source, Cand(500, 50, 30, 35, 5));
  Quorvel_GroupCandidates(pool.mgr, source, dest, st, 1, h->faces);
  EXPECT_EQ(source->total, 1);
  EXPECT_EQ(dest->total, 0);
}

TEST_F(GroupFixture, EqualScoresGoToMoreHitsThenToTheBetterFit) {
  // The group is named by its best member: equal scores, so the one with more hits (sub-view 3).
  CandListPush(source, Cand(100, 100, 24, 33, 40, 1));
  CandListPush(source, Cand(101, 100, 24, 35, 40, 2));
  CandListPush(source, Cand(100, 101, 24, 33, 20, 1));
  Quorvel_GroupCandidates(pool.mgr, source, dest, st, 1, h->faces);
  ASSERT_EQ(dest->total, 1);
  EXPECT_EQ(CandListAt(dest, 0)->code, 35);
  // Equal scores and hits: the member nearest the group's mean square (sub-view 5 here).
  CandListClear(dest);
  CandListPush(source, Cand(300, 300, 24, 33, 40));
  CandListPush(source, Cand(303, 300, 24, 34, 20));
  CandListPush(source, Cand(302, 301, 24, 37, 40));
  Quorvel_GroupCandidates(pool.mgr, source, dest, st, 1, h->faces);
  ASSERT_EQ(dest->total, 1);
  EXPECT_EQ(CandListAt(dest, 0)->code, 37);

  // A face of equal score gives way to a box with more hits, in grouping and in merging alike.
  CandListClear(dest);
  h->faces->count = 1;
  h->faces->faces[0] = QuorvelFace{{500, 50, 529, 79}, 33, 60, 4, 0, 0, 0, 0, 0, 0.0f, 0, 0.0f};
  for (int i = 0; i < 5; ++i) CandListPush(source, Cand(502, 52, 30, 33, i == 0 ? 60 : 10));
  Quorvel_GroupCandidates(pool.mgr, source, dest, st, 1, h->faces);
  ASSERT_EQ(h->faces->count, 1);
  EXPECT_EQ(h->faces->faces[0].rect[0], 500);  // 502 + 15 - 17, enlarged
  EXPECT_EQ(h->faces->faces[0].hits, 5);
  h->faces->count = 2;
  h->faces->faces[1] = QuorvelFace{{501, 51, 530, 80}, 33, 60, 9, 0, 0, 0, 0, 0, 0.0f, 0, 0.0f};
  Quorvel_MergeFaces(h->faces);
  ASSERT_EQ(h->faces->count, 1);
  EXPECT_EQ(h->faces->faces[0].rect[0], 501);
}

TEST_F(GroupFixture, RescueTakesStrongCandidatesOnly) {
  CandListPush(source, Cand(10, 10, 40, 32 + 9, 105));
  CandListPush(source, Cand(300, 10, 40, 32 + 9, 111));
  CandListPush(source, Cand(10, 300, 40, 32 + 2, 101));
  CandListPush(source, Cand(300, 300, 40, 32 + 2, 90, 8));
  CandListPush(source, Cand(500, 300, 40, 32 + 2, 90, 7));
  Quorvel_Rescue(pool.mgr, source, h->faces, st);
  ASSERT_EQ(h->faces->count, 3);
  EXPECT_EQ(h->faces->faces[0].score, 111);
  EXPECT_EQ(h->faces->faces[1].score, 101);
  EXPECT_EQ(h->faces->faces[2].score, 90);
  EXPECT_EQ(h->faces->faces[2].rect[0], 300);
}

TEST_F(GroupFixture, ResultRollsAndEnlargement) {
  h->faces->count = 3;
  h->faces->faces[0] = QuorvelFace{
      {100, 100, 139, 139}, 64 + 13, 5, 0, 0, 0, 0, 0, 0, 0.0f, 0, 0.0f};  // family 2, sub-view 13
  h->faces->faces[1] =
      QuorvelFace{{-5, 10, 30, 45}, 32 + 3, 5, 0, 0, 0, 0, 0, 0, 0.0f, 0, 0.0f};  // family 1, sub-view 3
  h->faces->faces[2] = QuorvelFace{
      {600, 400, 719, 479}, 96 + 15, 5, 0, 0, 0, 0, 0, 0, 0.0f, 0, 0.0f};  // family 3, sub-view 15
  st->r = 1.0f;
  Faces f;
  Quorvel_FacesToResult(st, h->faces, &f.result);
  ASSERT_EQ(f.result.count, 3);
  EXPECT_EQ(f.rolls[0], 2);
  EXPECT_EQ((std::vector<int32_t>(f.rects[0], f.rects[0] + 4)), (std::vector<int32_t>{100, 100, 139, 139}));
  EXPECT_EQ(f.rolls[1], 5);
  // Clamped to 0..30 x 10..45: centre (15, 28), half (int)(15 * 1.1 + 0.5) = 17, so -2..32 x 11..45;
  // the left overhang moves the top down.
  EXPECT_EQ((std::vector<int32_t>(f.rects[1], f.rects[1] + 4)), (std::vector<int32_t>{0, 13, 32, 45}));
  EXPECT_EQ(f.rolls[2], 10);
  st->r = 2.0f;
  Quorvel_FacesToResult(st, h->faces, &f.result);
  EXPECT_EQ((std::vector<int32_t>(f.rects[0], f.rects[0] + 4)), (std::vector<int32_t>{200, 200, 278, 278}));
  // A face whose square grouping or verification enlarged already is handed out as it is.
  st->r = 1.0f;
  h->faces->faces[1].enlarged = 1;
  Quorvel_FacesToResult(st, h->faces, &f.result);
  EXPECT_EQ((std::vector<int32_t>(f.rects[1], f.rects[1] + 4)), (std::vector<int32_t>{0, 10, 30, 45}));
}

// A one-stage rectangle model whose three features all score value: it accepts every window with
// any contrast when value > 0 and rejects every window otherwise.
std::vector<uint8_t> ConstantVerifier(int16_t value) {
  std::vector<uint8_t> b;
  auto i32 = [&b](int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  };
  for (int32_t v : {0, 1, 20, 20, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) i32(v);
  for (int f = 0; f < 3; ++f) {
    for (int v : {2, 2, 8, 8, 2, 2, 4, 8}) b.push_back(static_cast<uint8_t>(v));
    i32(0);
    i32(1);
  }
  for (int f = 0; f < 3 * 48; ++f) {
    b.push_back(static_cast<uint8_t>(value));
    b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8));
  }
  return b;
}

TEST_F(GroupFixture, VerificationConfirmsOrRejects) {
  // Textured work image and its integral.
  uint32_t seed = 5;
  for (int32_t y = 0; y < st->H; ++y)
    for (int32_t x = 0; x < st->W; ++x) {
      seed = seed * 1664525u + 1013904223u;
      st->work.data[y * st->planeStep + x] = static_cast<uint8_t>(seed >> 24);
    }
  ImageHeader work{IMAGE_TAG, st->W, st->H, DEPTH_8U, 1, st->planeStep, st->work.data};
  MatrixHeader sum{};
  MatrixInitHeader(&sum, st->H + 1, st->W + 1, CODE_32S, st->workSum, 4096);
  IntegralImage(&work, &sum, nullptr);
  for (auto*& l : st->familyLists) l = CandListCreate(storage);
  st->rejected = CandListCreate(storage);

  const std::vector<uint8_t> reject = ConstantVerifier(-5), accept = ConstantVerifier(100);
  RectCascade* no = RectCascadeLoad(nullptr, nullptr, reject.data(), 5);
  RectCascade* yes = RectCascadeLoad(nullptr, nullptr, accept.data(), 5);
  const CascadePlane aux{st->aux16, 76, 37, 39};
  for (RectCascade* c : {no, yes}) {
    RectCascadeBuildTables(c, CascadePlane{st->patchSum, 204, 51, 51}, CascadePlane{st->patchSq, 204, 51, 51},
                           aux);
  }
  RectCascade* saved = st->verify[1];

  // Sub-view 12 uses VR1 with divisor 32: rejected, it comes back with one hit.
  st->verify[1] = no;
  CandListPush(st->queue, Cand(300, 200, 58, 32 + 12, 70, 2));
  Quorvel_VerifyQueue(pool.mgr, h->faces, st, nullptr, nullptr);
  EXPECT_EQ(h->faces->count, 0);
  ASSERT_EQ(st->rejected->total, 1);
  EXPECT_EQ(CandListAt(st->rejected, 0)->hits, 1);

  // Accepted: two neighbouring patch hits agree, the face is added and U becomes 1; sub-view 1
  // is enlarged by 1.1 first, and marked so.
  CandListClear(st->queue);
  st->verify[1] = yes;
  st->U = 0;
  CandListPush(st->queue, Cand(100, 100, 40, 32 + 1, 70, 2));
  Quorvel_VerifyQueue(pool.mgr, h->faces, st, nullptr, nullptr);
  ASSERT_EQ(h->faces->count, 1);
  EXPECT_EQ(st->U, 1);
  EXPECT_EQ(h->faces->faces[0].rect[2] - h->faces->faces[0].rect[0] + 1, 44);
  EXPECT_EQ(h->faces->faces[0].enlarged, 1);
  EXPECT_EQ(st->rejected->total, 1);

  st->verify[1] = saved;
  RectCascadeFree(nullptr, no);
  RectCascadeFree(nullptr, yes);
}

// Windows of one face that stop short of the last stage: a 5 x 5 patch of neighbours on each of two
// adjacent full-scan levels (sides 72 and 50), 9 to 14 stages passed.
std::vector<QuorvelNearMiss> FaceWindows(int32_t cx, int32_t cy, uint8_t family) {
  std::vector<QuorvelNearMiss> r;
  for (const auto& [level, side] : {std::pair<int16_t, int32_t>{8, 72}, {10, 50}}) {
    for (int32_t dy = -2; dy <= 2; ++dy) {
      for (int32_t dx = -2; dx <= 2; ++dx) {
        const auto depth = static_cast<uint8_t>(9 + (dx + dy + 4) % 6);
        r.push_back(QuorvelNearMiss{cx - side / 2 + 2 * dx, cy - side / 2 + 2 * dy, side, level, family,
                                    depth, 0, 0, 0});
      }
    }
  }
  return r;
}

// Background: lone windows 60 pixels apart over a 600 x 420 image, on alternating levels, most of
// them shallow (8 or 9 stages), every third as deep as the face's.
std::vector<QuorvelNearMiss> Scatter() {
  std::vector<QuorvelNearMiss> r;
  int32_t i = 0;
  for (int32_t y = 10; y < 420; y += 60) {
    for (int32_t x = 10; x < 600; x += 60, ++i) {
      const auto depth = static_cast<uint8_t>(i % 3 == 0 ? 11 : 8 + i % 2);
      r.push_back(
          QuorvelNearMiss{x, y, i % 2 ? 50 : 72, static_cast<int16_t>(i % 2 ? 10 : 8), 1, depth, 0, 0, 0});
    }
  }
  return r;
}

TEST(DetectorNearMisses, DenseDeepPoolsBecomeCandidatesAndScattersDoNot) {
  const QuorvelNearMissRule rule{true, 10, 12, 2};
  const auto join = [](std::vector<QuorvelNearMiss> a, const std::vector<QuorvelNearMiss>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  std::vector<QuorvelNearMiss> oneLevel = FaceWindows(300, 200, 1);
  oneLevel.resize(25);  // the 72-pixel level alone
  struct Case {
    const char* what;
    std::vector<QuorvelNearMiss> records;
    int32_t family;
    QuorvelNearMissRule rule;
    int32_t pools;
    int32_t shortSide = 0;  // the work image's shorter side, for the wide pools
  } cases[] = {
      {"a face", FaceWindows(300, 200, 1), 1, rule, 1},
      {"a face among scattered windows", join(Scatter(), FaceWindows(300, 200, 1)), 1, rule, 1},
      {"scattered windows alone", Scatter(), 1, rule, 0},
      {"a face on one level", oneLevel, 1, rule, 0},
      {"a face of another roll family", FaceWindows(300, 200, 2), 1, rule, 0},
      {"a face asked for more members than it has", FaceWindows(300, 200, 1), 1, {true, 10, 50, 2}, 0},
      {"a face asked for deeper windows", FaceWindows(300, 200, 1), 1, {true, 14, 12, 2}, 0},
      {"two faces", join(FaceWindows(300, 200, 1), FaceWindows(100, 100, 1)), 1, rule, 2},
      // A face that fills much of the photo is held to the wide pools' own count and depth; the
      // same windows in a larger photo are not.
      {"a wide face with the members a wide pool needs",
       FaceWindows(300, 200, 1),
       1,
       {true, 10, 50, 2, -1.0f, 250, 12, 10},
       1,
       240},
      {"the same face in a larger photo",
       FaceWindows(300, 200, 1),
       1,
       {true, 10, 50, 2, -1.0f, 250, 12, 10},
       0,
       600},
      {"a wide face deep enough for a wide pool",
       FaceWindows(300, 200, 1),
       1,
       {true, 14, 12, 2, -1.0f, 250, 12, 10},
       1,
       240},
      {"wide pools off", FaceWindows(300, 200, 1), 1, {true, 10, 50, 2, -1.0f, 250, 0, 10}, 0, 240},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    QuorvelCandidate out[8];
    const int32_t n = Quorvel_PoolNearMisses(c.records.data(), static_cast<int32_t>(c.records.size()),
                                             c.family, c.rule, out, 8, c.shortSide);
    ASSERT_EQ(n, c.pools);
    for (int32_t i = 0; i < n; ++i) {
      // A candidate of view 11 that the verification must accept: no score and two hits, so no
      // rescue takes it without a check; its square is the members' mean.
      EXPECT_EQ(out[i].code, 32 * c.family + 11);
      EXPECT_EQ(out[i].score, 0);
      EXPECT_EQ(out[i].hits, 2);
      EXPECT_EQ(out[i].width, 61);
      const int32_t cx = out[i].x + out[i].width / 2, cy = out[i].y + out[i].width / 2;
      const bool atFace = (std::abs(cx - 300) <= 2 && std::abs(cy - 200) <= 2) ||
                          (std::abs(cx - 100) <= 2 && std::abs(cy - 100) <= 2);
      EXPECT_TRUE(atFace) << cx << ", " << cy;
    }
  }
  // The capacity bounds what is written.
  std::vector<QuorvelNearMiss> two = join(FaceWindows(300, 200, 1), FaceWindows(100, 100, 1));
  QuorvelCandidate one[1];
  EXPECT_EQ(Quorvel_PoolNearMisses(two.data(), static_cast<int32_t>(two.size()), 1, rule, one, 1), 1);
}

TEST(DetectorLists, SubPoolHoldsOneStorageBlock) {
  std::vector<uint8_t> block(QUORVEL_SUBPOOL_BYTES);
  MemMgr* sub = MemMgrCreate(block.data(), QUORVEL_SUBPOOL_BYTES);
  CandStorage* s = CandStorageCreate(sub);
  CandList* list = CandListCreate(s);
  ASSERT_NE(list, nullptr);
  int32_t pushed = 0;
  while (CandListPush(list, Cand(pushed, 0, 20))) ++pushed;
  // 292 in the first chunk, 31 in-place extensions of 292 and 8 in the rest of the block.
  EXPECT_EQ(pushed, 9352);
  EXPECT_EQ(CandListAt(list, 9351)->x, 9351);
  CandListClear(list);
  EXPECT_TRUE(CandListPush(list, Cand(1, 2, 20)));
  EXPECT_EQ(CandListAt(list, 0)->y, 2);
  CandStorageRelease(s);
}

TEST(Detector, SmokeRun) {
  Pool pool;
  QuorvelHandle* h = nullptr;
  ASSERT_EQ(Quorvel_Init(pool.mgr, &h, 2, 36, 32), 0);
  Photo photo(900, 600);
  Faces f;
  EXPECT_EQ(Quorvel_Detect(pool.mgr, h, &photo.image, 1, &f.result, nullptr, nullptr), 0);

  EXPECT_EQ(Quorvel_Release(pool.mgr, h), 0);
}

}  // namespace
