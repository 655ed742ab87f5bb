#include "engine/outline/PointFeatures.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/outline/KeySheet.h"
#include "engine/outline/OutlineModel.h"

namespace {

// A gray image and its integral images in vectors.
struct Level {
  std::vector<uint8_t> block;
  std::vector<uint8_t> sumBlock, sqBlock;
  Lineth_GrayImage* image;
  Lineth_IntegralImage* sum;
  Lineth_IntegralImage* squares;
  Level(int32_t w, int32_t h, uint8_t (*pixel)(int32_t, int32_t))
      : block(Lineth_GrayImageSize(w, h)),
        sumBlock(Lineth_IntegralImageSize(w + 1, h + 1)),
        sqBlock(Lineth_IntegralImageSize(w + 1, h + 1)),
        image(Lineth_GrayImageInit(block.data(), w, h)),
        sum(Lineth_IntegralImageInit(sumBlock.data(), w + 1, h + 1)),
        squares(Lineth_IntegralImageInit(sqBlock.data(), w + 1, h + 1)) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) image->rows[y][x] = pixel(x, y);
    Lineth_IntegralImages(image, sum, squares);
  }
  int64_t Sum(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
    int64_t s = 0;
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) s += image->rows[y][x];
    return s;
  }
};

uint8_t Texture(int32_t x, int32_t y) {
  return static_cast<uint8_t>((x * 37 + y * 91 + x * y * 7) % 251);
}
uint8_t Flat(int32_t, int32_t) {
  return 100;
}
uint8_t Full(int32_t, int32_t) {
  return 255;
}

TEST(PointFeatures, FastApproximationsGiveTheirKnownValues) {
  EXPECT_EQ(Lineth_FastReciprocal(64.0f), 0.015625f);
  EXPECT_NEAR(Lineth_FastReciprocal(100.0f), 0.0098486f, 5e-8);
  EXPECT_NEAR(Lineth_FastRsqrt(4.0f), 0.4991541f, 5e-8);
}

TEST(PointFeatures, IntegralImagesWrapButWindowDifferencesStayExact) {
  Level full(200, 200, Full);
  EXPECT_EQ(full.sum->rows[200][200], 10200000u);
  EXPECT_EQ(full.squares->rows[200][200], 2601000000u);
  EXPECT_EQ(full.sum->rows[0][57], 0u);
  EXPECT_EQ(full.sum->rows[57][0], 0u);
  Level tex(50, 40, Texture);
  for (int32_t y : {0, 1, 17, 40})
    for (int32_t x : {0, 3, 29, 50})
      ASSERT_EQ(tex.sum->rows[y][x], static_cast<uint32_t>(tex.Sum(0, 0, x, y)));
}

TEST(PointFeatures, BoxFeaturesMatchDirectSums) {
  Level tex(40, 40, Texture);
  struct Case {
    int32_t type, x, y, w, h;
  } cases[] = {{1, 2, 3, 8, 5}, {2, 1, 1, 6, 9}, {3, 4, 2, 9, 4},
               {3, 0, 0, 3, 2}, {4, 5, 6, 7, 9}, {0, 1, 1, 4, 4}};
  for (const Case& c : cases) {
    Lineth_FeatureBox box{};
    Lineth_FeatureShape(&box, c.type);
    box.x = c.x, box.y = c.y, box.width = c.w, box.height = c.h;
    const int32_t ox = 7, oy = 5, bx = ox + c.x, by = oy + c.y;
    int64_t want = 0;
    switch (c.type) {
      case 1:
        want = tex.Sum(bx, by, bx + c.w / 2, by + c.h) - tex.Sum(bx + c.w / 2, by, bx + c.w, by + c.h);
        break;
      case 2:
        want = tex.Sum(bx, by, bx + c.w, by + c.h / 2) - tex.Sum(bx, by + c.h / 2, bx + c.w, by + c.h);
        break;
      case 3: {
        // The thirds fall at bx + 2 and bx + 5 for width 9 and at bx + 0 and bx + 1 for width 3.
        const int32_t t1 = c.w == 9 ? 2 : 0, t2 = c.w == 9 ? 5 : 1;
        want = tex.Sum(bx, by, bx + t1, by + c.h) - tex.Sum(bx + t1, by, bx + t2, by + c.h) +
               tex.Sum(bx + t2, by, bx + c.w, by + c.h);
        break;
      }
      case 4: {
        const int32_t mx = bx + c.w / 2, my = by + c.h / 2;
        want = tex.Sum(bx, by, mx, my) + tex.Sum(mx, my, bx + c.w, by + c.h) - tex.Sum(mx, by, bx + c.w, my) -
               tex.Sum(bx, my, mx, by + c.h);
        break;
      }
      default:
        want = 0;
    }
    EXPECT_EQ(Lineth_BoxFeature(tex.sum, &box, ox, oy), want) << c.type << " w " << c.w;
  }
}

TEST(PointFeatures, WindowNormOfFlatWindows) {
  Level flat(20, 20, Flat);
  // 8 x 8: the reciprocal of 64 is exact and the variance is exactly 0.
  EXPECT_EQ(Lineth_WindowNorm(flat.sum, flat.squares, 2, 2, 8, 8), 0.0f);
  // 10 x 10: the reciprocal of 100 is 1.5 % low, so the "variance" of a flat window of 100 is
  // 100^2 (r 100 - (r 100)^2) > 0 and the normalisation is finite and positive, about 1/12.
  const float n = Lineth_WindowNorm(flat.sum, flat.squares, 2, 2, 10, 10);
  EXPECT_GT(n, 0.07f);
  EXPECT_LT(n, 0.09f);
}

// One classifier of a single learner over a type-1 feature, bounds +-2.
struct OneLearner {
  std::vector<uint8_t> block = std::vector<uint8_t>(Lineth_ClassifierSize(1, LINETH_BINS));
  Lineth_PointClassifier* c = Lineth_ClassifierInit(block.data(), 1, LINETH_BINS, 8, 8);
  OneLearner() {
    Lineth_WeakLearner* l = c->learners[0];
    Lineth_FeatureShape(&l->featureBox, 1);
    l->featureBox.width = 8;
    l->featureBox.height = 8;
    l->lower = -2 * 65536;
    l->upper = 2 * 65536;
    l->scale = static_cast<int32_t>(32768.0f / 4.0f);
    int16_t* t = const_cast<int16_t*>(l->scores);
    for (int32_t b = 0; b < LINETH_BINS; ++b) t[b] = static_cast<int16_t>(b * 10 - 155);
  }
};

uint8_t LeftBright(int32_t x, int32_t) {
  return x < 4 ? 200 : 50;
}
uint8_t RightBright(int32_t x, int32_t) {
  return x < 4 ? 50 : 200;
}
uint8_t Faint(int32_t x, int32_t y) {
  return static_cast<uint8_t>(100 + ((x + y) % 2));
}

TEST(PointFeatures, ClassifierBinsAtAndBetweenTheBounds) {
  OneLearner one;
  // A flat 8 x 8 window: normalisation 0, v = 0, the middle bin ((0 + 2^17) * 8192) >> 26 = 16.
  Level flat(8, 8, Flat);
  EXPECT_EQ(Lineth_ClassifierScore(one.c, flat.sum, flat.squares, 0, 0, 8, 8), 16 * 10 - 155);
  // Strong contrasts reach beyond the bounds: bin 31 and bin 0.
  Level left(8, 8, LeftBright), right(8, 8, RightBright);
  EXPECT_EQ(Lineth_ClassifierScore(one.c, left.sum, left.squares, 0, 0, 8, 8), 31 * 10 - 155);
  EXPECT_EQ(Lineth_ClassifierScore(one.c, right.sum, right.squares, 0, 0, 8, 8), -155);
  // A window that does not lie inside the image scores 0.
  EXPECT_EQ(Lineth_ClassifierScore(one.c, left.sum, left.squares, 1, 0, 8, 8), 0);
  // A checkerboard of 100/101: feature 0 in every row pair, middle bin again.
  Level faint(8, 8, Faint);
  EXPECT_EQ(Lineth_ClassifierScore(one.c, faint.sum, faint.squares, 0, 0, 8, 8), 16 * 10 - 155);
}

TEST(PointFeatures, RowOfWindowsScoresAsEachWindowAlone) {
  // Learners of every feature kind and an unknown one, with bounds narrow enough that windows of the
  // texture fall below, between and above them, one with a negative scale and one whose products run
  // past 32 bits before the shift; tables of the usual 32 bins and of 20. Rows of windows that start
  // left of the image, end beyond it, lie above or below it, and counts that leave 0 to 7 windows
  // after the groups of eight. The groups take their own (vector) path where the processor has one;
  // each window alone is the plain form.
  constexpr int32_t kLearners = 7;
  for (int32_t bins : {static_cast<int32_t>(LINETH_BINS), 20}) {
    std::vector<uint8_t> block(Lineth_ClassifierSize(kLearners, bins));
    Lineth_PointClassifier* c = Lineth_ClassifierInit(block.data(), kLearners, bins, 6, 6);
    const int32_t kinds[kLearners] = {1, 2, 3, 4, 0, 1, 3};
    for (int32_t k = 0; k < kLearners; ++k) {
      Lineth_WeakLearner* l = c->learners[k];
      Lineth_FeatureShape(&l->featureBox, kinds[k]);
      l->featureBox.x = k % 3, l->featureBox.y = k % 2, l->featureBox.width = 6,
      l->featureBox.height = 4 + k % 3;
      l->lower = -(k + 2) * 400000, l->upper = (k + 2) * 600000;
      l->scale = static_cast<int32_t>(static_cast<double>(bins) * 67108864.0 / (l->upper - l->lower));
      if (k == 5) l->scale = -l->scale;
      if (k == 6) l->scale *= 256;
      int16_t* t = const_cast<int16_t*>(l->scores);
      for (int32_t b = 0; b < bins; ++b) t[b] = static_cast<int16_t>((b * 37 + k * 11) % 97 - 40);
    }
    Level tex(30, 24, Texture);
    const int32_t w = 9, h = 9;
    int32_t varied = 0;
    for (int32_t y : {-1, 0, 5, 24 - h, 24 - h + 1})
      for (int32_t x0 : {-3, 0, 2, 30 - w - 14, 30 - w - 6, 30 - w - 1})
        for (int32_t count = 0; count <= 19; ++count) {
          int32_t row[19];
          Lineth_ClassifierScores(c, tex.sum, tex.squares, x0, count, y, w, h, row);
          for (int32_t i = 0; i < count; ++i) {
            const int32_t alone = Lineth_ClassifierScore(c, tex.sum, tex.squares, x0 + i, y, w, h);
            ASSERT_EQ(alone, row[i]) << bins << " bins, row " << y << " from " << x0 << " count " << count
                                     << " at " << i;
            if (i > 0 && row[i] != row[i - 1]) ++varied;
          }
        }
    EXPECT_GT(varied, 100) << bins << " bins";  // the windows' scores differ: not a comparison of zeros
  }
}

TEST(PointFeatures, BilinearSampleEdges) {
  Level tex(10, 10, Texture);
  tex.image->rows[0][0] = 50;
  const uint8_t p00 = 50;
  EXPECT_EQ(Lineth_BilinearSample(tex.image, 0, 0, 0, 65535), p00 - 1);
  EXPECT_EQ(Lineth_BilinearSample(tex.image, static_cast<int64_t>(9) << 16, 0, 0, 0), 0);  // last column
  EXPECT_EQ(Lineth_BilinearSample(tex.image, -1, 0, 0, 0), 0);
  EXPECT_EQ(
      Lineth_BilinearSample(tex.image, static_cast<int64_t>(8) << 16, static_cast<int64_t>(8) << 16, 0, 0),
      tex.image->rows[9][8]);  // wy = 0 weights row i + 1 fully
  // A half-way sample between two columns of row 3 (wy = 65536 weights row i fully).
  const int32_t want = (tex.image->rows[3][4] + tex.image->rows[3][5]) / 2;
  EXPECT_NEAR(Lineth_BilinearSample(tex.image, (4 << 16) + 32768, 3 << 16, 32768, 65536), want, 1);
}

TEST(PointFeatures, SheetToGrayByFormat) {
  const uint8_t yuyv[8] = {10, 1, 20, 2, 30, 3, 40, 4};
  const uint8_t bgr[6] = {10, 20, 30, 255, 0, 0};
  std::vector<uint8_t> block(Lineth_GrayImageSize(4, 1));
  Lineth_GrayImage* g = Lineth_GrayImageInit(block.data(), 4, 1);
  ASSERT_EQ(Lineth_SheetToGray(yuyv, LINETH_FMT_YUYV, 4, 1, 8, g), 0);
  EXPECT_EQ(g->rows[0][0], 10);
  EXPECT_EQ(g->rows[0][1], 20);
  EXPECT_EQ(g->rows[0][3], 40);
  ASSERT_EQ(Lineth_SheetToGray(bgr, LINETH_FMT_BGR24, 2, 1, 6, g), 0);
  EXPECT_EQ(g->rows[0][0], (117 * 10 + 601 * 20 + 306 * 30) >> 10);
  EXPECT_EQ(g->rows[0][1], (117 * 255) >> 10);
  g->rows[0][0] = 77;
  EXPECT_EQ(Lineth_SheetToGray(yuyv, KVX_FMT_I420, 4, 1, 8, g), 1);
  EXPECT_EQ(g->rows[0][0], 77);
}

TEST(PointFeatures, LevelWarpUsesTheOriginWeightsForEveryPixel) {
  // Scale 1, no turn, origin (2.5, 3): every level pixel is the half-way mean of two sheet columns.
  Level sheet(20, 20, Texture);
  std::vector<uint8_t> block(Lineth_GrayImageSize(6, 6));
  Lineth_GrayImage* level = Lineth_GrayImageInit(block.data(), 6, 6);
  const Lineth_Similarity T{1.0f, 0.0f, 2.5f, 3.0f};
  Lineth_WarpSteps steps;
  Lineth_WarpWeights weights;
  Lineth_WarpFromSimilarity(&T, &steps, &weights);
  EXPECT_EQ(steps.dx, 65536);
  EXPECT_EQ(steps.x0, 163840);
  EXPECT_EQ(weights.wx, 32768);
  EXPECT_EQ(weights.wy, 0);
  Lineth_WarpToLevel(sheet.image, level, &steps, &weights);
  for (int32_t i = 0; i < 6; ++i)
    for (int32_t j = 0; j < 6; ++j) {
      // wy = 0 takes row i + 1 of the sample position: sheet row 3 + i + 1.
      const int32_t a = sheet.image->rows[4 + i][2 + j], b = sheet.image->rows[4 + i][3 + j];
      ASSERT_NEAR(level->rows[i][j], (a + b) / 2, 1) << j << "," << i;
    }
}

}  // namespace
