// The locator's cascade trainer: the engine's loaders read what it writes, the engine scores every
// window exactly as the trainer did, and its eye positives sit where the finder reports the eye.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/outline/EyeCascade.h"
#include "engine/outline/EyePair.h"
#include "engine/outline/FeatureCascade.h"
#include "engine/outline/LocatorCrops.h"
#include "engine/outline/LocatorModels.h"
#include "engine/outline/NoseMouth.h"
#include "tools/detect/Photo.h"
#include "tools/locatortrain/LocatorTrain.h"

using namespace loctrain;

namespace {

// Noise with dark blobs at known spots (the "features" the small cascades learn).
Plane BlobImage(int32_t w, int32_t h, uint32_t seed, const std::vector<std::pair<int32_t, int32_t>>& blobs,
                int32_t radius) {
  // The seed fixes the noise sequence, so an image is the same on each run with a given standard
  // library, and a failing window can be reproduced.
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int32_t> noise(90, 200);
  Plane p;
  p.width = w, p.height = h;
  p.px.resize(static_cast<size_t>(w) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      int32_t v = noise(rng);
      // The test is an ellipse half as tall as it is wide: with radius 9 a blob reaches 8 pixels
      // to each side but only 4 up and down, since 4 * 16 < 81 while 4 * 25 is not. Dividing by 4
      // takes noise of 90 to 200 down to 22 to 50, so a single blob never overlaps the background
      // range. Where two blobs overlap, the division applies twice.
      for (const auto& [bx, by] : blobs)
        if ((x - bx) * (x - bx) + 4 * (y - by) * (y - by) < radius * radius) v = v / 4;
      p.px[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(v);
    }
  // Must follow the last pixel write, because the trainer and the engine score from tables derived
  // from px.
  p.Integrate();
  return p;
}

// Wraps one of the plane's tables for the engine. The tables have one more row and column than the
// image, and the step is in bytes: a 60 x 44 plane gives 45 rows of 61 four-byte entries, a step
// of 244.
MatrixHeader SumView(Plane& p, bool squares) {
  MatrixHeader m{};
  MatrixInitHeader(&m, p.height + 1, p.width + 1, CODE_32S,
                   squares ? static_cast<void*>(p.sq.data()) : static_cast<void*>(p.sum.data()),
                   4 * (p.width + 1));
  return m;
}

}  // namespace

// Trains a small cascade on synthetic blobs, writes it out, loads it into the engine, then slides
// a window over each image and demands the same result code from FClassify and FeatureCascadeRun.
// Equal codes mean the same rejecting stage, not just the same verdict.
TEST(LocatorTrain, FeatureCascadeScoresAsTheEngineDoes) {
  std::vector<Plane> images;
  std::vector<FWindow> pos, neg;
  for (uint32_t i = 0; i < 12; ++i) {
    images.push_back(BlobImage(60, 44, i + 1, {{30, 22}}, 9));
    const int32_t img = static_cast<int32_t>(images.size() - 1);
    // At scale 1.0 the window is 18 x 13, so the positives start at x 20, 21 and 22 and y 16,
    // centred on the blob with one pixel of play. Negatives come from a 3-pixel grid and need a
    // centre more than 8 pixels off across or 6 off down, so near misses go in neither set.
    for (double s : {1.0, 1.3}) {
      const int32_t ws = ScaledSize(18, s), hs = ScaledSize(13, s);
      for (int32_t d = -1; d <= 1; ++d) pos.push_back({img, 30 - ws / 2 + d, 22 - hs / 2, s});
      for (int32_t y = 0; y + hs + 1 < 44; y += 3)
        for (int32_t x = 0; x + ws + 1 < 60; x += 3)
          if (std::abs(x + ws / 2 - 30) > 8 || std::abs(y + hs / 2 - 22) > 6) neg.push_back({img, x, y, s});
    }
  }
  BoostParams p;
  p.stageCounts = {2, 3, 4};
  p.threeRects = 3;
  p.pool = 30;
  p.negatives = 400;
  p.threads = 1;
  const FCascade trained = TrainFeatureCascade(images, pos, neg, p, nullptr);
  // The trained cascade, and the same with its second stage made strict enough to reject every
  // window that reaches it.
  FCascade strict = trained;
  // Stages count from 0, so index 1 is the second. Only the copy changes, which keeps the trained
  // cascade available for accepted windows.
  FStricter(&strict, 1, 40.0);
  // Slots 0 to 2 count rejections by stage and slot 3 counts acceptances. This relies on a cascade
  // of three stages: a rejection at a fourth would share slot 3, and one at a fifth would index
  // past the array.
  int32_t passed = 0, depths[4] = {};
  for (const FCascade& c : {trained, strict}) {
    const std::vector<uint8_t> blob = WriteFeatureBlob(c);
    FeatureCascade* e = FeatureCascadeLoad(nullptr, blob.data(), blob.size());
    ASSERT_NE(e, nullptr);
    for (Plane& img : images) {
      const MatrixHeader sum = SumView(img, false), sq = SumView(img, true);
      // 1.69 is 1.3 squared and has no training windows, so agreement is also checked at a scale
      // the cascade never saw.
      for (double s : {1.0, 1.3, 1.69}) {
        FeatureCascadeSetScale(e, &sum, &sq, s, 0);
        const int32_t ws = ScaledSize(18, s), hs = ScaledSize(13, s);
        for (int32_t y = 0; y + hs + 1 < img.height; ++y)
          for (int32_t x = 0; x + ws + 1 < img.width; ++x) {
            // The image index comes from pointer arithmetic, which works only because img is a
            // reference into the vector; a by-value loop variable would break it.
            const FWindow w{static_cast<int32_t>(&img - images.data()), x, y, s};
            const int32_t want = FClassify(c, img, w);
            ASSERT_EQ(FeatureCascadeRun(e, x, y, 0), want) << "window " << x << "," << y << " scale " << s;
            passed += want == 1;
            // A result of 1 means accepted; otherwise it is the negated index of the rejecting
            // stage, so 0 goes to slot 0 and -2 to slot 2.
            ++depths[want == 1 ? 3 : -want];
          }
      }
    }
    FeatureCascadeRelease(&e, nullptr);
  }
  // The comparison covers windows accepted and windows rejected at the first and a later stage.
  EXPECT_GT(passed, 0);
  EXPECT_GT(depths[0], 0);
  EXPECT_GT(depths[1], 0);
}

// The same round trip for the eye cascade, whose windows are square and name a scale column
// instead of a scale. Both the return code and the value written through the last argument must
// match.
TEST(LocatorTrain, EyeCascadeScoresAsTheEngineDoes) {
  std::vector<Plane> images;
  std::vector<EWindow> pos, neg;
  for (uint32_t i = 0; i < 10; ++i) {
    images.push_back(BlobImage(68, 68, 100 + i, {{30, 34}}, 10));
    const int32_t img = static_cast<int32_t>(images.size() - 1);
    for (int32_t col = 0; col < 3; ++col) {
      // The 3 here is the column count, and it has to agree with the 3 passed to the loader and to
      // the scan plan; otherwise one column index would mean different window sizes in training
      // and scoring.
      const int32_t ww = ScaledSize(20, EyeColumnScale(col, 3));
      pos.push_back({img, 30 - ww / 2, 34 - ww / 2, col});
      for (int32_t y = 0; y + ww < 68; y += 4)
        for (int32_t x = 0; x + ww < 68; x += 4)
          if (std::abs(x + ww / 2 - 30) > 8 || std::abs(y + ww / 2 - 34) > 8) neg.push_back({img, x, y, col});
    }
  }
  BoostParams p;
  p.stageCounts = {2, 3, 3};
  p.pool = 30;
  p.negatives = 300;
  p.hitRate = 1.0;
  p.threads = 1;
  const ECascade c = TrainEyeCascade(images, pos, neg, p, nullptr);
  const std::vector<uint8_t> blob = WriteEyeBlob(c);
  Lineth_EyeCascade* e = Lineth_EyeCascadeLoad(nullptr, blob.data(), blob.size(), 3, EYE_SIZE_KIND_BUILTIN);
  ASSERT_NE(e, nullptr);
  int32_t accepted = 0, rejected = 0;
  for (Plane& img : images) {
    // The stride here is in table entries, not in bytes as in SumView: 69 for a 68-pixel image.
    Lineth_EyeCascadeBuildTables(e, img.sum.data(), img.sq.data(), img.width + 1);
    EyeScanScale plan[EYE_CASCADE_MAX_SCALES];
    const int32_t cols = Lineth_EyeScanPlan(img.width, img.height, 20, 20, 3, plan);
    ASSERT_EQ(cols, 3);
    for (int32_t col = 0; col < cols; ++col) {
      Lineth_EyeCascadeSetScale(e, plan[col].scale);
      const int32_t ww = plan[col].windowWidth;
      for (int32_t y = 0; y + ww < img.height; ++y)
        for (int32_t x = 0; x + ww < img.width; ++x) {
          const EWindow w{static_cast<int32_t>(&img - images.data()), x, y, col};
          // Both start at the same odd value, so if just one side writes its output, the
          // comparison below will normally show it.
          int32_t want = -7, got = -7;
          const int32_t r = EClassify(c, img, w, &want);
          // The position is packed with y in the upper 32 bits and x in the lower: x 5, y 2
          // becomes 2 * 2^32 + 5. This call also fills got, so it has to come before the check on
          // got.
          ASSERT_EQ(Lineth_EyeCascadeClassify(e, (static_cast<uint64_t>(y) << 32) | static_cast<uint32_t>(x),
                                              col, &got),
                    r);
          ASSERT_EQ(got, want) << "window " << x << "," << y << " column " << col;
          accepted += r == 1;
          rejected += r != 1;
        }
    }
  }
  // Without both outcomes the equality checks could pass on a cascade that gives one answer
  // everywhere.
  EXPECT_GT(accepted, 0);
  EXPECT_GT(rejected, 0);
  Lineth_EyeCascadeRelease(&e, nullptr);
}

TEST(LocatorTrain, BlobsHaveTheLocatorsLayouts) {
  // The nose and mouth layouts (stage counts, stumps with three rectangles spread evenly) and the
  // eye layout (one 2 x 2 feature in every stage after the first) give the stored sizes.
  struct Layout {
    std::vector<int32_t> counts;
    int32_t three;
    size_t bytes;
  };
  for (const Layout& l :
       {Layout{{7, 10, 16, 22, 28, 38, 54, 74}, 50, 8819}, Layout{{6, 15, 32, 51, 68, 54, 78}, 34, 10597}}) {
    FCascade c;
    // g numbers the stumps across the whole cascade and is not reset per stage. ThreeRectSlot also
    // takes the total, so the counts are summed first: 249 stumps for the first layout, 304 for
    // the second.
    int32_t total = 0, g = 0;
    for (int32_t n : l.counts) total += n;
    for (int32_t n : l.counts) {
      FStage st;
      for (int32_t i = 0; i < n; ++i, ++g) {
        Stump s;
        s.rects = ThreeRectSlot(g, total, l.three) ? 3 : 2;
        // The geometry is the same throughout; only the number of rectangles differs between
        // stumps. The first rectangle gets -1 and the later ones 2.
        for (int32_t r = 0; r < s.rects; ++r) s.r[r] = {static_cast<int8_t>(r ? 2 : -1), 0, 0, 2, 2};
        st.stumps.push_back(s);
      }
      c.stages.push_back(st);
    }
    const std::vector<uint8_t> blob = WriteFeatureBlob(c);
    EXPECT_EQ(blob.size(), l.bytes);
    FeatureCascade* e = FeatureCascadeLoad(nullptr, blob.data(), blob.size());
    EXPECT_NE(e, nullptr);
    FeatureCascadeRelease(&e, nullptr);
  }
  ECascade c;
  // These add up to 285 features over eight stages.
  const int32_t counts[8] = {5, 10, 20, 30, 40, 50, 60, 70};
  for (int32_t k = 0; k < 8; ++k) {
    EStage st;
    for (int32_t i = 0; i < counts[k]; ++i) {
      EyeFeature f;
      f.category = EyeFifthCategorySlot(k, i) ? 5 : 1;
      for (auto& r : f.rects) r[2] = r[3] = 2;
      st.features.push_back(f);
    }
    c.stages.push_back(st);
  }
  const std::vector<uint8_t> blob = WriteEyeBlob(c);
  EXPECT_EQ(blob.size(), 59740u);
  Lineth_EyeCascade* e = Lineth_EyeCascadeLoad(nullptr, blob.data(), blob.size(), 3, EYE_SIZE_KIND_BUILTIN);
  EXPECT_NE(e, nullptr);
  Lineth_EyeCascadeRelease(&e, nullptr);
}

TEST(LocatorTrain, EyePositivesMapBackOntoTheEye) {
  // A positive window is placed so that the finder, mapping the box back as it does, reports the
  // teacher's eye centre: checked against the finder's own mapping, both searches.
  const int32_t region[4] = {40, 10, 150, 150};  // 2.2 gray-crop pixels a crop pixel
  // That is about 3.2 gray pixels. Rounding to a whole crop pixel costs at most half of one, about
  // 1.1 gray pixels, and the rest leaves room for integer rounding in the mapped box.
  const double tolerance = 1.0 + 150.0 / 68;     // the box sits on whole crop pixels
  for (bool mirrored : {false, true})
    for (const auto& [ex, ey] : {std::pair{80.0, 60.0}, std::pair{121.5, 77.25}, std::pair{150.0, 90.0}})
      for (int32_t side : {30, 35, 40}) {
        double cx, cy, ox, oy;
        EyeCropPoint(ex, ey, region, mirrored, &cx, &cy);
        // Asking for the centre of a box at the origin yields the offset from a box's corner to
        // the point reported as the eye. Subtracting it from the eye's crop position gives the
        // corner to place the box at.
        EyeBoxCentre(0, 0, side, side, mirrored, &ox, &oy);
        const int32_t found[4] = {static_cast<int32_t>(std::lround(cx - ox)),
                                  static_cast<int32_t>(std::lround(cy - oy)), side, side};
        int32_t box[4];
        Lineth_EyeMapBack(region, 1, mirrored, found, box);
        EXPECT_NEAR(box[0] + box[2] / 2, ex, tolerance) << "mirrored " << mirrored << " side " << side;
        EXPECT_NEAR(box[1] + box[3] / 2, ey, tolerance) << "mirrored " << mirrored << " side " << side;
      }
}

TEST(LocatorTrain, ShippedCascadesFindEyesNoseAndMouthOnRealFaces) {
  // The built-in (trained) cascades on the two sample faces: eyes, nose and mouth inside boxes
  // checked by eye on the photo (the outline teacher's points of the feature widened by a tenth to
  // a fifth of the eye distance), nose and mouth from their scans. The astronaut's eyes come from
  // the eye cascade; Grace Hopper's, behind thick-rimmed glasses the training faces do not wear,
  // from the band estimate.
  struct Case {
    const char* name;
    std::string path;
    // These are left, top, right, bottom in photo pixels, unlike the finder's eye boxes, which
    // hold x, y, width, height.
    int32_t face[4], eyes[4], nose[4], mouth[4];
    bool cascadeEyes;
  };
  const std::string data = LUMETRIX_TESTDATA;
  const Case cases[2] = {{"grace_hopper",
                          data + "/../data/samples/grace_hopper.jpg",
                          {155, 116, 368, 329},
                          {190, 172, 335, 206},
                          {226, 197, 307, 262},
                          {213, 251, 322, 308},
                          false},
                         {"astronaut",
                          data + "/engine/detect/astronaut.jpg",
                          {132, 55, 203, 126},
                          {142, 69, 195, 82},
                          {152, 79, 183, 103},
                          {145, 97, 190, 121},
                          true}};
  const LocatorModels& models = LocatorBuiltinModels();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RgbPhoto photo;
    std::string why;
    ASSERT_TRUE(LoadPhoto(c.path, &photo, &why)) << why;
    const Lineth_LocatorImage img{photo.width, photo.height, LOC_FMT_RGB24, photo.width * 3,
                                  photo.rgb.data()};
    int32_t side = 0;
    float f = 1;
    ImageHeader* g = Lineth_GrayCropUpright(nullptr, img, c.face, &side, &f);
    ASSERT_NE(g, nullptr);
    // Scales a gray-crop point by f and adds the face's corner to get photo coordinates. If f were
    // 0.5, crop x 40 on the astronaut would land at 132 + 20 = 152. Box edges count as inside.
    auto inside = [&](const int32_t b[4], double x, double y) {
      const double ix = c.face[0] + x * f, iy = c.face[1] + y * f;
      return ix >= b[0] && ix <= b[2] && iy >= b[1] && iy <= b[3];
    };
    Lineth_EyePairFinder* finder = nullptr;
    ASSERT_EQ(Lineth_EyePairCreate(nullptr, &finder), 0);
    KVX_Image gray{};
    gray.format = LOC_FMT_GRAY;
    gray.width = g->width;
    gray.height = g->height;
    // gray points at g's pixels, so g has to stay allocated through the eye search; the nose and
    // mouth scans read it too, hence its release at the end.
    gray.plane[0] = g->data;
    gray.pitch[0] = g->step;
    // Spans the full width but no more rows than the crop is wide, so the bottom rows of a crop
    // taller than wide stay out of the box.
    const int32_t box[4] = {0, 0, g->width - 1, std::min(g->width, g->height) - 1};
    Lineth_FaceEyes eyes{};
    ASSERT_EQ(Lineth_FaceEyePair(finder, &gray, box, 1, &eyes), 0);
    Lineth_EyePairRelease(finder);
    Lineth_LocatorPoints pts{};
    for (int32_t k = 0; k < 2; ++k) {
      // A box width above 1 is the sign that the cascade, not the band estimate, supplied the eye.
      if (c.cascadeEyes) {
        EXPECT_GT(eyes.box[k][2], 1) << "eye " << k << " from the band estimate";
      }
      const int32_t x = eyes.box[k][0] + eyes.box[k][2] / 2, y = eyes.box[k][1] + eyes.box[k][3] / 2;
      EXPECT_TRUE(inside(c.eyes, x, y)) << "eye " << k << " at " << x << "," << y;
      pts.p[k == 0 ? 0 : 7] = {x, y};
    }
    // Slots 0 and 7 hold the eyes, and the swap puts the one further left in the image in slot 0
    // whatever order the finder used. It has to happen before pts goes to the nose and mouth
    // scans.
    if (pts.p[0].x > pts.p[7].x) std::swap(pts.p[0], pts.p[7]);
    FeatureCascade* nose = FeatureCascadeLoad(nullptr, models.nose, models.noseSize);
    FeatureCascade* mouth = FeatureCascadeLoad(nullptr, models.mouth, models.mouthSize);
    ASSERT_TRUE(nose && mouth);
    int32_t rc = 0;
    EXPECT_GT(Lineth_FindNose(nullptr, nose, g, &pts, &rc), 0);
    EXPECT_TRUE(inside(c.nose, pts.p[LP_NOSE].x, pts.p[LP_NOSE].y))
        << "nose at " << pts.p[LP_NOSE].x << "," << pts.p[LP_NOSE].y;
    MouthBox mb{};
    // Works on the same pts, which by now carries the eyes and the nose result, so the order of
    // the two scans matters to what it is given.
    EXPECT_GT(Lineth_FindMouth(nullptr, mouth, g, &pts, side, &mb, &rc), 0);
    EXPECT_TRUE(inside(c.mouth, pts.p[LP_MOUTH_CENTRE].x, pts.p[LP_MOUTH_CENTRE].y))
        << "mouth at " << pts.p[LP_MOUTH_CENTRE].x << "," << pts.p[LP_MOUTH_CENTRE].y;
    FeatureCascadeRelease(&nose, nullptr);
    FeatureCascadeRelease(&mouth, nullptr);
    AlignedFree(&g, nullptr);
  }
}
