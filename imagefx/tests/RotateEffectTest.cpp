// Rotation: the set-up's columns and extent, the per-pixel sampler on packed and planar images, the
// semi-planar kernel, and the codec framework's CodecRotateImage over them.

#include <gtest/gtest.h>

#include <cmath>

#include "codec/CodecImageApi.h"
#include "imagefx/EffectIds.h"
#include "imagefx/EffectRowStage.h"
#include "imagefx/EffectSetups.h"
#include "imagefx/tests/TestImage.h"

namespace {

using imagefx_test::ApplyWhole;
using imagefx_test::CreateOne;
using imagefx_test::TestImage;

// Creates a one-effect chain for the source's format and size, runs it over the whole image and
// destroys it. The parameter block is 8 bytes: the angle, then the sampling mode, where 0 takes
// the nearest sample and 1 blends. A failed creation returns its status with nothing to destroy.
int32_t Rotate(TestImage& dst, TestImage& src, int32_t angle, int32_t sampling) {
  ImageEffect* e = nullptr;
  const int32_t block[2] = {angle, sampling};
  const int32_t status = CreateOne(src.Format(), src.Width(), src.Height(), EffectRotate, block, 8, &e);
  if (status != ImageEffectOk) return status;
  const int32_t applied = ApplyWhole(e, dst, src);
  ImageEffectDestroy(e);
  return applied;
}

TEST(RotateSetup, ExtentAndWindowOfTheQuotedSizes) {
  struct Case {
    int32_t w, h, angle, extent;
  };
  for (const Case c : {Case{400, 300, 90, 351}, Case{100, 100, 45, 51}}) {
    ImageEffect* e = nullptr;
    const int32_t block[2] = {c.angle, 0};
    ASSERT_EQ(CreateOne(0x16000777, c.w, c.h, EffectRotate, block, 8, &e), ImageEffectOk);
    EXPECT_EQ(e->slots[0]->params[0], -c.angle);  // stored negated
    EXPECT_EQ(RotationExtent(e->slots[0]), c.extent);
    // The window holds the extent above the current row, the row itself and the extent below: 351
    // gives 703 rows, 51 gives 103.
    EXPECT_EQ(e->slots[0]->stages[0].windowRows, 2 * c.extent + 1);
    EXPECT_EQ(e->slots[0]->stages[0].rowsAbove, c.extent);
    EXPECT_EQ(e->slots[0]->stages[0].colsRight, c.extent);
    ImageEffectDestroy(e);
  }
}

TEST(RotateSetup, ColumnsFollowTheirRule) {
  ImageEffect* e = nullptr;
  const int32_t block[2] = {-45, 0};
  ASSERT_EQ(CreateOne(0x64000000, 10, 6, EffectRotate, block, 8, &e), ImageEffectOk);
  const ImageEffectObject* o = e->slots[0];
  EXPECT_EQ(o->params[0], 45);
  // One table holds two int32 columns back to back, each as long as the larger image side: 10
  // sines, then 10 cosines, 80 bytes for a 10 by 6 image.
  ASSERT_EQ(o->table.size, 10u * 8);
  const auto* sine = reinterpret_cast<const int32_t*>(o->table.data);
  // Theta comes from the stored, negated angle, so a requested -45 is checked as +45. The
  // comparison below is exact, so the shortened pi and the truncating casts are part of the rule.
  const double theta = 45 * 3.1415926 / 180, s = std::sin(theta), c = std::cos(theta);
  // Dividing by k scales the source step. Here k is about 0.7071 * 10/6 + 0.7071 = 1.886, so each
  // entry step is about 0.375 in 16.16 fixed point, near 24576.
  const double k = std::fabs(s) * (10.0 / 6.0) + std::fabs(c);
  for (int j = 0; j < 10; ++j) {
    EXPECT_EQ(sine[j], static_cast<int32_t>((j - 5) * s * 65536 / k));
    EXPECT_EQ(sine[10 + j], static_cast<int32_t>((j - 5) * c * 65536 / k));
  }
  EXPECT_EQ(sine[5], 0);
  ImageEffectDestroy(e);
}

TEST(RotateSetup, EmptyOrHugeImagesAreRefusedNotDividedByZero) {
  ImageEffect* e = nullptr;
  const int32_t block[2] = {30, 0};
  EXPECT_EQ(CreateOne(0x16000777, 0, 10, EffectRotate, block, 8, &e), ImageEffectBadArgument);
  EXPECT_EQ(CreateOne(0x16000777, 70000, 1, EffectRotate, block, 8, &e), ImageEffectBadArgument);
  // Four bytes cover the angle but not the sampling mode, so a short parameter block is refused.
  EXPECT_EQ(CreateOne(0x16000777, 10, 10, EffectRotate, block, 4, &e), ImageEffectBadArgument);
}

TEST(RotateSample, AngleZeroCopiesEveryFormat) {
  for (uint32_t format :
       {0x16000777u, 0x37000777u, 0x15000454u, 0x64000000u, 0x50000811u, 0x70000002u, 0x70000003u})
    for (int32_t sampling : {0, 1}) {
      SCOPED_TRACE(testing::Message() << std::hex << format << " sampling " << sampling);
      // Both sides are odd, so the formats with shared chroma also meet an incomplete last pair
      // and last chroma row.
      TestImage src(format, 9, 7), dst(format, 9, 7);
      src.Fill(format + sampling);
      // At angle 0 the sine is 0 and the scale is 1, so table entries are whole multiples of
      // 65536. The fractions are then zero, and blending must return the same pixel as nearest
      // sampling.
      ASSERT_EQ(Rotate(dst, src, 0, sampling), ImageEffectOk);
      if (format == 0x15000454) {
        // 5:6:5 unpacks to the top bits; packing returns the same word.
        EXPECT_EQ(dst.Block(0), src.Block(0));
      } else {
        EXPECT_TRUE(dst == src);
      }
    }
}

// Each source pixel names its own column and row, so the target tells where every sample came from.
void PaintCoordinates(TestImage& img) {
  for (int32_t y = 0; y < img.Height(); ++y)
    for (int32_t x = 0; x < img.Width(); ++x) {
      uint8_t* p = img.Block(0).data() + (size_t(y) * img.Width() + x) * 3;
      p[0] = uint8_t(y & 0xFF);
      p[1] = uint8_t(x & 0xFF);
      // The third byte carries the high bits of both coordinates, row in the low nibble and column
      // in the high one. Row 299, column 312 is stored as 43, 56, 0x11. Coordinates up to 4095
      // fit.
      p[2] = uint8_t((y >> 8) | ((x >> 8) << 4));
    }
}

TEST(RotateSample, QuarterTurnOf400x300) {
  TestImage src(0x16000777, 400, 300), dst(0x16000777, 400, 300);
  PaintCoordinates(src);
  // Nearest sampling is required here: blending neighbouring pixels would mix the coordinate bytes
  // into values that no longer name a position.
  ASSERT_EQ(Rotate(dst, src, 90, 0), ImageEffectOk);
  int32_t minColumn = 1000, maxColumn = -1;
  for (int32_t y = 0; y < 300; ++y)
    for (int32_t x = 0; x < 400; ++x) {
      const uint8_t* p = dst.Block(0).data() + (size_t(y) * 400 + x) * 3;
      const int32_t row = p[0] | ((p[2] & 0xF) << 8), column = p[1] | ((p[2] >> 4) << 8);
      minColumn = std::min(minColumn, column);
      maxColumn = std::max(maxColumn, column);
      // Clockwise: the source's top edge lies along the target's right edge; the full height spans
      // the width.
      ASSERT_NEAR(row, (399 - x) * 300 / 400, 1) << x << "," << y;
      // At 90 degrees k is 400/300, so one target row moves 0.75 source columns. The 300 rows
      // therefore span 225 columns, centred from (400 - 225) / 2 = 87.5, and row 299 expects
      // column 312.
      ASSERT_NEAR(column, 88 + y * 225 / 300, 2) << x << "," << y;
    }
  // Only the middle 225 source columns appear.
  EXPECT_NEAR(minColumn, 88, 2);
  EXPECT_NEAR(maxColumn, 312, 2);
}

// The packed rows loop of the per-pixel path gives what the pixel sampler gives through the fetch.
TEST(RotateSample, PackedRowsEqualThePixelSampler) {
  struct Size {
    int32_t w, h;
  };
  for (const Size size : {Size{23, 17}, Size{301, 9}})  // the second spans several column strips
    for (uint32_t format : {0x16000777u, 0x37001777u})
      for (int32_t angle : {30, 90, 181, -45})
        for (int32_t sampling : {0, 1}) {
          SCOPED_TRACE(testing::Message()
                       << std::hex << format << std::dec << " " << angle << " " << sampling);
          const int32_t w = size.w, h = size.h, n = format == 0x16000777 ? 3 : 4;
          TestImage src(format, w, h), dst(format, w, h);
          src.Fill(uint32_t(angle + sampling));
          ImageEffect* e = nullptr;
          const int32_t block[2] = {angle, sampling};
          // The effect is built directly instead of through Rotate because its slot object must
          // stay alive for the sampler calls below.
          ASSERT_EQ(CreateOne(format, w, h, EffectRotate, block, 8, &e), ImageEffectOk);
          ASSERT_EQ(ApplyWhole(e, dst, src), ImageEffectOk);
          // Row pointers are indexed by absolute source row and cover the whole image, so the
          // sampler can reach any row the rotation asks for.
          std::vector<uint8_t*> rows(static_cast<size_t>(h), nullptr);
          for (int32_t y = 0; y < h; ++y) rows[size_t(y)] = src.Block(0).data() + size_t(y) * w * n;
          const ImageEffectRows sourceRows{{rows.data(), nullptr, nullptr}};
          for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
              int32_t v[4] = {};
              // The sampler takes the row before the column and returns red, green, blue and the
              // fourth byte in that order, whatever the byte order of the pixel.
              RotateSamplePixel(e->slots[0], &sourceRows, y, x, v);
              const uint8_t* p = dst.Block(0).data() + (size_t(y) * w + x) * n;
              // Red is byte 0 of R, G, B pixels and byte 2 of B, G, R ones.
              const int32_t red = n == 3 ? p[2] : p[0], blue = n == 3 ? p[0] : p[2];
              ASSERT_EQ(red, v[0]) << x << "," << y;
              ASSERT_EQ(p[1], v[1]) << x << "," << y;
              ASSERT_EQ(blue, v[2]) << x << "," << y;
              if (n == 4) {
                ASSERT_EQ(p[3], v[3]) << x << "," << y;
              }
            }
          ImageEffectDestroy(e);
        }
}

TEST(RotateSample, BilinearKeepsTheTopLeftSamplesFourthByte) {
  TestImage src(0x37000777, 12, 10), dst(0x37000777, 12, 10), nearest(0x37000777, 12, 10);
  src.Fill(3);
  ASSERT_EQ(Rotate(dst, src, 30, 1), ImageEffectOk);
  ASSERT_EQ(Rotate(nearest, src, 30, 0), ImageEffectOk);
  // Nearest sampling rounds the position down, so it picks the top-left of the four samples that
  // blending uses. Comparing every fourth byte shows that this byte is copied, not blended.
  for (size_t i = 3; i < dst.Block(0).size(); i += 4) ASSERT_EQ(dst.Block(0)[i], nearest.Block(0)[i]) << i;
}

TEST(RotateSample, SemiPlanarKernelStaysInsideTheImage) {
  // Planes sized exactly: the right neighbour of the last column and the pair past an odd width would
  // be reads outside them. Bilinear at angle 0 equals the source; any angle stays inside.
  for (int32_t w : {7, 8}) {
    TestImage src(0x70000002, w, 5), dst(0x70000002, w, 5);
    src.Fill(uint32_t(w));
    ASSERT_EQ(Rotate(dst, src, 0, 1), ImageEffectOk);
    EXPECT_TRUE(dst == src);
    // The effect itself accepts negative angles and full turns or more, unlike CodecRotateImage,
    // which refuses -30 and 360.
    for (int32_t angle : {1, 30, 90, 180, 270, 359, -30, 720})
      ASSERT_EQ(Rotate(dst, src, angle, 1), ImageEffectOk) << angle;
  }
}

// The semi-planar kernel against the rule written out pixel by pixel in band order (every pixel writes
// its chroma pair; the last one decides), on images wider than one column strip.
TEST(RotateSample, SemiPlanarKernelEqualsThePixelRule) {
  for (int32_t w : {301, 520})
    for (int32_t angle : {30, 90, 200})
      for (int32_t sampling : {0, 1}) {
        SCOPED_TRACE(testing::Message() << w << " " << angle << " " << sampling);
        const int32_t h = 11;
        TestImage src(0x70000003, w, h), dst(0x70000003, w, h), expected(0x70000003, w, h);
        src.Fill(uint32_t(w + angle + sampling));
        ImageEffect* e = nullptr;
        const int32_t block[2] = {angle, sampling};
        ASSERT_EQ(CreateOne(0x70000003, w, h, EffectRotate, block, 8, &e), ImageEffectOk);
        ASSERT_EQ(ApplyWhole(e, dst, src), ImageEffectOk);
        // Both axes share one table, so each index is shifted to put the image centre on entry
        // half. For 301 by 11, half is 150 and cy is 5, so row 0 reads entry 145. Taking the
        // larger side for m keeps both ranges inside the table.
        const int32_t m = std::max(w, h), half = m / 2, cx = w >> 1, cy = h >> 1;
        const auto* sine = reinterpret_cast<const int32_t*>(e->slots[0]->table.data);
        const int32_t* cosine = sine + m;
        const uint8_t* luma = src.Block(0).data();
        // Positions outside the image repeat the nearest edge sample.
        auto at = [&](int32_t x, int32_t y) {
          return int32_t(luma[size_t(std::clamp(y, 0, h - 1)) * w + std::clamp(x, 0, w - 1)]);
        };
        const int32_t pitch = src.Pitch(1);
        for (int32_t y = 0; y < h; ++y)
          for (int32_t x = 0; x < w; ++x) {
            // The mapping runs backwards, from a target pixel's offset to the source offset it
            // shows, so every target pixel gets a value and no holes appear.
            const int32_t u = cosine[x - cx + half] - sine[y - cy + half];
            const int32_t v = sine[x - cx + half] + cosine[y - cy + half];
            const int32_t sx = cx + (u >> 16), sy = cy + (v >> 16);
            // The shift rounds down, also for negative offsets, which keeps the fraction within 0
            // to 65535. An offset of -98304, or -1.5, gives the whole part -2 and the fraction
            // 32768.
            const int32_t fx = u - ((u >> 16) << 16), fy = v - ((v >> 16) << 16);
            int32_t value = at(sx, sy);
            if (sampling != 0) {
              // The vertical blend is truncated to a whole value before the horizontal one, so the
              // order of the two affects the result: 10 and 13 at half weight give 11, not 11.5.
              const int32_t left = (at(sx, sy) * (65536 - fy) + at(sx, sy + 1) * fy) >> 16;
              const int32_t right = (at(sx + 1, sy) * (65536 - fy) + at(sx + 1, sy + 1) * fy) >> 16;
              value = int32_t((int64_t(right) * fx + int64_t(left) * (65536 - fx)) >> 16);
            }
            expected.Block(0)[size_t(y) * w + x] = uint8_t(value);
            // Chroma is taken from the nearest pair even when luma is blended. The position is
            // clamped before it is rounded to an even column and halved to a chroma row, so the
            // pair stays in the image.
            const int32_t px = std::clamp(sx, 0, w - 1) & ~1, py = std::clamp(sy, 0, h - 1) >> 1;
            // The row step is the plane's own pitch, not w: in a 301-wide image the last pair
            // occupies bytes 300 and 301, one more than the width.
            for (int b = 0; b < 2; ++b)
              expected.Block(1)[size_t(y >> 1) * pitch + (x & ~1) + b] =
                  src.Block(1)[size_t(py) * pitch + px + b];
          }
        EXPECT_TRUE(dst == expected);
        ImageEffectDestroy(e);
      }
}

TEST(RotateSample, HalfTurnOfNv21TurnsAboutTheCentrePixel) {
  TestImage src(0x70000002, 16, 12), dst(0x70000002, 16, 12);
  src.Fill(21);
  ASSERT_EQ(Rotate(dst, src, 180, 0), ImageEffectOk);
  // Right of and below the centre pixel (8, 6) the offsets are exact: (x, y) shows (16 - x, 12 - y).
  // On the other side the truncated entries shift the picture by one pixel.
  for (int32_t y = 7; y < 12; ++y)
    for (int32_t x = 9; x < 16; ++x) {
      // For x = 9 the table entry is -65535, which rounds down to -1 and gives column 7 = 16 - 9.
      // For x = 7 it is +65535, which rounds down to 0 and gives column 8 instead of 9.
      ASSERT_EQ(dst.Block(0)[size_t(y) * 16 + x], src.Block(0)[size_t(12 - y) * 16 + 16 - x])
          << x << "," << y;
      const int32_t pair = (16 - x) & ~1, row = (12 - y) >> 1;
      // Four target pixels share a chroma pair and the last one written decides it, which is the
      // one with odd x and odd y. Pixel (9, 7) shows (7, 5), so its pair comes from byte 6 of
      // chroma row 2.
      if ((x & 1) && (y & 1)) {
        ASSERT_EQ(dst.Plane(1)[size_t(y >> 1) * 16 + (x & ~1)], src.Plane(1)[size_t(row) * 16 + pair]);
      }
    }
}

// Ties a codec image description to the pixels it points at. The image borrows its planes from the
// pixels member, so it is valid only while the holder lives, and a memberwise copy would still
// refer to the first holder's planes.
struct CodecImageHolder {
  TestImage pixels;
  CodecImage image;
  explicit CodecImageHolder(uint32_t format, int32_t w, int32_t h) : pixels(format, w, h), image{} {
    image.format = format;
    image.width = w;
    image.height = h;
    for (int p = 0; p < 3; ++p) {
      image.plane[p] = pixels.Plane(p);
      image.pitch[p] = pixels.Pitch(p);
    }
  }
};

TEST(CodecRotate, TurnsThePictureThroughTheEngine) {
  for (uint32_t format : {0x16000777u, 0x70000002u}) {
    CodecImageHolder src(format, 20, 14), dst(format, 20, 14);
    src.pixels.FillGradient();
    TestImage expected(format, 20, 14);
    ASSERT_EQ(Rotate(expected, src.pixels, 30, 0), ImageEffectOk);
    // The call without a sampling argument must match the effect run with sampling 0; the sampled
    // variant below must match it with 1.
    ASSERT_EQ(CodecRotateImage(nullptr, &src.image, &dst.image, 30), CodecOk);
    EXPECT_TRUE(dst.pixels == expected);
    ASSERT_EQ(Rotate(expected, src.pixels, 30, 1), ImageEffectOk);
    ASSERT_EQ(CodecRotateImageSampled(nullptr, &src.image, &dst.image, 30, 1), CodecOk);
    EXPECT_TRUE(dst.pixels == expected);
  }
}

TEST(CodecRotate, RefusesBadCalls) {
  CodecImageHolder a(0x16000777, 8, 6), b(0x16000777, 8, 6), tall(0x16000777, 6, 8), grey(0x64000000, 8, 6);
  EXPECT_EQ(CodecRotateImage(nullptr, &a.image, &b.image, 0), CodecBadArgument);
  EXPECT_EQ(CodecRotateImage(nullptr, &a.image, &b.image, 360), CodecBadArgument);
  EXPECT_EQ(CodecRotateImage(nullptr, &a.image, &b.image, -30), CodecBadArgument);
  // The tall image has the same number of pixels but swapped sides. The target must have the
  // source's own width and height, since rotation does not change the image's dimensions.
  EXPECT_EQ(CodecRotateImage(nullptr, &a.image, &tall.image, 30), CodecBadArgument);
  EXPECT_EQ(CodecRotateImage(nullptr, &a.image, &grey.image, 30), CodecBadArgument);
  EXPECT_EQ(CodecRotateImage(nullptr, nullptr, &b.image, 30), CodecBadArgument);
  // A target row draws on source rows above and below it, so writing into the source would let
  // later rows read pixels that are already rotated.
  EXPECT_EQ(CodecRotateImage(nullptr, &a.image, &a.image, 30), CodecBadArgument);  // in place
  // The same pair of images is accepted at 359, so the refusals of 0, 360 and -30 above are due to
  // the angle alone.
  EXPECT_EQ(CodecRotateImage(nullptr, &a.image, &b.image, 359), CodecOk);
}

}  // namespace
