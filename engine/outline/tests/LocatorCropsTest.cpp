// Gray crops and the contour resampler.
#include <gtest/gtest.h>

#include "engine/kit/Storage.h"
#include "engine/outline/LocatorCrops.h"
#include "engine/outline/tests/OutlineTestUtil.h"

namespace {

// A picture whose gray value tells where it was read: (x + 3 y) mod 251.
struct Marked {
  Marked(int32_t w, int32_t h) : px(static_cast<size_t>(w) * h) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        px[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>((x + 3 * y) % 251);
    img = Lineth_LocatorImage{w, h, LOC_FMT_GRAY, w, px.data()};
  }
  static uint8_t At(int32_t x, int32_t y) { return static_cast<uint8_t>((x + 3 * y) % 251); }
  std::vector<uint8_t> px;
  Lineth_LocatorImage img;
};

uint8_t CropAt(const ImageHeader* c, int32_t x, int32_t y) {
  return c->data[static_cast<int64_t>(y) * c->step + x];
}

}  // namespace

TEST(GrayCrop, SizesFactorsAndBorderCut) {
  OutlineManager m(16 << 20);
  Marked pic(1200, 1000);
  struct Case {
    int32_t box[4];
    int32_t orientation;
    int32_t width, height;
    float f;
  } cases[] = {
      {{100, 100, 130, 130}, 1, 30, 36, 1.0f},
      {{100, 100, 600, 600}, 1, 333, 400, 1.5f},
      {{100, 100, 130, 130}, 2, 30, 36, 1.0f},
      {{100, 100, 130, 130}, 3, 30, 36, 1.0f},
      {{100, 100, 130, 130}, 4, 30, 36, 1.0f},
      {{100, 950, 130, 994}, 1, 30, 49, 1.0f},  // cut at the second-to-last row: n = 1000 - 950 - 1
  };
  for (const Case& c : cases) {
    int32_t side = 0;
    float f = 0;
    ImageHeader* g = Lineth_GrayCrop(m.mgr, pic.img, c.box, c.orientation, &side, &f);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->width, c.width);
    EXPECT_EQ(g->height, c.height);
    EXPECT_EQ(f, c.f);
    EXPECT_EQ(side, c.height - c.width);
    AlignedFree(&g, m.mgr);
  }
  EXPECT_EQ(m.InUse(), 0u);
}

TEST(GrayCrop, PixelsReadPerOrientation) {
  OutlineManager m(16 << 20);
  Marked pic(300, 300);
  const int32_t box[4] = {100, 110, 140, 160};  // L, T, R, B
  struct Case {
    int32_t orientation;
    int32_t x, y;    // crop pixel
    int32_t sx, sy;  // source pixel it reads
  } cases[] = {
      {1, 5, 7, 105, 117}, {2, 5, 7, 107, 155}, {3, 5, 7, 133, 115}, {4, 5, 7, 135, 153}, {9, 5, 7, 105, 117},
  };
  for (const Case& c : cases) {
    int32_t side;
    float f;
    ImageHeader* g = Lineth_GrayCrop(m.mgr, pic.img, box, c.orientation, &side, &f);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(CropAt(g, c.x, c.y), Marked::At(c.sx, c.sy)) << c.orientation;
    AlignedFree(&g, m.mgr);
  }
  // Scaled crops step 1536 / 1024 source pixels per crop pixel.
  Marked big(800, 800);
  const int32_t large[4] = {100, 100, 600, 600};
  int32_t side;
  float f;
  ImageHeader* g = Lineth_GrayCrop(m.mgr, big.img, large, 1, &side, &f);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(CropAt(g, 1, 3), Marked::At(100 + ((1 * 1536 + 512) >> 10), 100 + ((3 * 1536 + 512) >> 10)));
  AlignedFree(&g, m.mgr);
}

TEST(GrayCrop, GrayValueOfEveryFormat) {
  uint8_t px[1024] = {};
  struct Case {
    uint32_t format;
    std::vector<uint8_t> bytes;  // pixel (1, 0)
    int32_t expected;
  } cases[] = {
      {LOC_FMT_RGB565, {0x00, 0x00, 0x34, 0x12}, (2 * 592 + 0x44 * 732 + 0x14 * 1744 + 512) >> 10},
      {LOC_FMT_BGR565, {0x00, 0x00, 0x34, 0x12}, (2 * 1744 + 0x44 * 732 + 0x14 * 592 + 512) >> 10},
      {LOC_FMT_RGB24, {0, 0, 0, 10, 100, 200}, (10 * 74 + 100 * 732 + 200 * 218 + 512) >> 10},
      {LOC_FMT_BGR24, {0, 0, 0, 10, 100, 200}, (10 * 218 + 100 * 732 + 200 * 74 + 512) >> 10},
      {LOC_FMT_YUYV, {0, 0, 77, 99}, 77},
      {LOC_FMT_UYVY, {0, 0, 77, 99}, 99},
      {LOC_FMT_PLANAR_420, {0, 55}, 55},
      {LOC_FMT_GRAY, {0, 66}, 66},
  };
  for (const Case& c : cases) {
    std::fill(std::begin(px), std::end(px), 0);
    std::copy(c.bytes.begin(), c.bytes.end(), px);
    const Lineth_LocatorImage img{4, 4, c.format, 16, px};
    EXPECT_EQ(LocatorGrayAt(img, 1, 0), c.expected) << std::hex << c.format;
  }
  // Tiled: pixel (17, 18) of a 32-pixel-wide image is in macroblock 3, row 2, column 1.
  std::vector<uint8_t> tiles(2 * 2 * 512, 0);
  tiles[3 * 512 + 2 * 16 + 1] = 123;
  const Lineth_LocatorImage tiled{32, 32, LOC_FMT_TILED, 32, tiles.data()};
  EXPECT_EQ(LocatorGrayAt(tiled, 17, 18), 123);
}

TEST(ResampleCrop, UnscaledCopyAndPackedByteOrder) {
  Marked pic(64, 48);
  const int32_t box[4] = {10, 5, 29, 24};  // 20 x 20
  std::vector<uint8_t> dst(20 * 20);
  Lineth_ResampleCrop(pic.img, dst.data(), 20, 20, 20, box, 65536, 1);
  for (int32_t y = 0; y < 20; y += 7) {
    EXPECT_EQ(dst[static_cast<size_t>(y) * 20], Marked::At(10, 5 + y));
    EXPECT_EQ(dst[static_cast<size_t>(y) * 20 + 19],
              Marked::At(29, 5 + y));  // last column copies the box's last
  }
  // Half turn: destination row 0 comes from the box's bottom row read from its right end, so that the
  // face stays unmirrored, as in the gray crop.
  Lineth_ResampleCrop(pic.img, dst.data(), 20, 20, 20, box, 65536, 4);
  EXPECT_EQ(dst[0], Marked::At(29, 24));
  EXPECT_EQ(dst[19 * 20 + 19], Marked::At(10, 5));
  // A packed 4:2:2 source keeps Y U Y V in the crop.
  std::vector<uint8_t> yuyv(64 * 2 * 48);
  for (size_t i = 0; i < yuyv.size(); i += 4)
    yuyv[i] = 100, yuyv[i + 1] = 20, yuyv[i + 2] = 101, yuyv[i + 3] = 230;
  const Lineth_LocatorImage packed{64, 48, LOC_FMT_YUYV, 128, yuyv.data()};
  std::vector<uint8_t> out(20 * 2 * 20);
  Lineth_ResampleCrop(packed, out.data(), 20, 40, 20, box, 65536, 1);
  EXPECT_EQ(out[1], 20);
  EXPECT_EQ(out[3], 230);
  EXPECT_EQ(out[0], 100);
  EXPECT_EQ(out[2], 101);
}
