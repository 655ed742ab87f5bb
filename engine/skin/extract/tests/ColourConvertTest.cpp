/*
 * Checks KFS_ImageConvert between BGR24 and a dozen YUV layouts, RGB24 and 5-6-5, through
 * hand-worked values, a floating-point reference and round trips. Most tests fill an Owned image
 * pixel by pixel or with one byte value, convert it into a second Owned image, then read raw bytes
 * back. Round trips show that the two directions agree with each other, so separate tests fix the
 * absolute byte positions. Others mark a target beforehand to prove which bytes a conversion
 * leaves alone, and the last one converts within a single buffer. Random input comes from
 * generators with fixed seeds, so a failure repeats.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/skin/SkinImage.h"
#include "engine/skin/extract/ColourConvert.h"

namespace {

constexpr uint32_t kYuvLayouts[] = {
    KFS_LAYOUT_YUV24, KFS_LAYOUT_I444, KFS_LAYOUT_YUYV,   KFS_LAYOUT_UYVY, KFS_LAYOUT_YYUV, KFS_LAYOUT_Y1VY0U,
    KFS_LAYOUT_I422,  KFS_LAYOUT_NV16, KFS_LAYOUT_GROUP8, KFS_LAYOUT_I420, KFS_LAYOUT_NV12, KFS_LAYOUT_NV21,
};

// Ties an image's pixels to a scope: allocated in the constructor, freed in the destructor. Copy
// only the inner im, as a view of the same pixels; copying an Owned would free them twice. A
// failed allocation is recorded as a test failure but does not stop the test.
struct Owned {
  KFS_Image im{};
  explicit Owned(uint32_t layout, int32_t w, int32_t h) {
    EXPECT_EQ(KFS_ImageAlloc(nullptr, &im, layout, w, h), 0) << std::hex << layout;
  }
  ~Owned() { KFS_ImageFree(nullptr, &im); }
  // Addresses through the single-plane record, so it suits packed layouts only. For two-byte pair
  // layouts pass bpp 2 and an even x to land on the start of a pair: x = 4 gives byte 8, the third
  // pair.
  uint8_t* Pixel(int32_t x, int32_t y, int32_t bpp) { return im.one.data + y * im.one.pitch + x * bpp; }
};

void Bgr(Owned& o, int32_t x, int32_t y, uint8_t b, uint8_t g, uint8_t r) {
  uint8_t* p = o.Pixel(x, y, 3);
  p[0] = b, p[1] = g, p[2] = r;
}

// Each row holds the input, the expected Y, U, V and the expected way back. Saturation makes the
// return inexact: for pure red, V = 0.713 * (255 - 76.245) + 128 = 255.45 is held at 255, and red
// comes back as 254. Blue loses one the same way through U.
TEST(ColourConvert, WorkedColours) {
  struct {
    uint8_t b, g, r, y, u, v, b2, g2, r2;
  } cases[] = {
      {255, 255, 255, 255, 128, 128, 255, 255, 255}, {0, 0, 0, 0, 128, 128, 0, 0, 0},
      {0, 0, 255, 76, 85, 255, 0, 0, 254},           {255, 0, 0, 29, 255, 107, 254, 0, 0},
      {128, 128, 128, 128, 128, 128, 128, 128, 128},
  };
  for (auto c : cases) {
    Owned src(KFS_LAYOUT_BGR24, 1, 1), yuv(KFS_LAYOUT_YUV24, 1, 1), back(KFS_LAYOUT_BGR24, 1, 1);
    Bgr(src, 0, 0, c.b, c.g, c.r);
    ASSERT_EQ(KFS_ImageConvert(&src.im, &yuv.im), 0);
    const uint8_t* p = yuv.Pixel(0, 0, 3);
    EXPECT_EQ(p[0], c.y) << int(c.b) << "," << int(c.g) << "," << int(c.r);
    EXPECT_EQ(p[1], c.u);
    EXPECT_EQ(p[2], c.v);
    ASSERT_EQ(KFS_ImageConvert(&yuv.im, &back.im), 0);
    const uint8_t* q = back.Pixel(0, 0, 3);
    EXPECT_EQ(q[0], c.b2);
    EXPECT_EQ(q[1], c.g2);
    EXPECT_EQ(q[2], c.r2);
  }
}

TEST(ColourConvert, ForwardAgreesWithDoublePrecisionBt601) {
  std::mt19937 rng(5);
  Owned src(KFS_LAYOUT_BGR24, 64, 16), yuv(KFS_LAYOUT_YUV24, 64, 16);
  // The order in which the three rng() arguments are evaluated is up to the compiler, so the
  // picture may differ between builds. The check holds for any picture, as the reference is
  // computed from the stored bytes.
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 64; ++x)
      Bgr(src, x, y, static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()));
  ASSERT_EQ(KFS_ImageConvert(&src.im, &yuv.im), 0);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      const uint8_t* s = src.Pixel(x, y, 3);
      const uint8_t* d = yuv.Pixel(x, y, 3);
      const double Y = 0.299 * s[2] + 0.587 * s[1] + 0.114 * s[0];
      const double U = std::clamp(0.564 * (s[0] - Y) + 128, 0.0, 255.0);
      const double V = std::clamp(0.713 * (s[2] - Y) + 128, 0.0, 255.0);
      // A tolerance of one level leaves room for either rounding or truncation in the converter.
      ASSERT_NEAR(d[0], Y, 1.0);
      ASSERT_NEAR(d[1], U, 1.0);
      ASSERT_NEAR(d[2], V, 1.0);
    }
}

// On an image whose colour is constant over each 2 x 2 block, every subsampled chroma (pair and block
// means and sums) equals the per-pixel chroma, so each layout's round trip must match the 4:4:4 one
// exactly.
TEST(ColourConvert, EveryLayoutRoundTripsLikeYuv444OnBlockConstantImages) {
  // The width is a multiple of 8 and the height is even, so no layout has a partial pair, block or
  // group. Other sizes would leave edge pixels unconverted and break the whole-row comparisons.
  const int32_t w = 16, h = 6;
  std::mt19937 rng(9);
  Owned src(KFS_LAYOUT_BGR24, w, h);
  for (int32_t y = 0; y < h; y += 2)
    for (int32_t x = 0; x < w; x += 2) {
      const auto b = static_cast<uint8_t>(rng()), g = static_cast<uint8_t>(rng()),
                 r = static_cast<uint8_t>(rng());
      for (int32_t k = 0; k < 4; ++k) Bgr(src, x + (k & 1), y + (k >> 1), b, g, r);
    }
  // The reference is the 4:4:4 round trip and not the source, because rounding and clamping
  // already change some colours there.
  Owned ref(KFS_LAYOUT_BGR24, w, h);
  {
    Owned yuv(KFS_LAYOUT_YUV24, w, h);
    ASSERT_EQ(KFS_ImageConvert(&src.im, &yuv.im), 0);
    ASSERT_EQ(KFS_ImageConvert(&yuv.im, &ref.im), 0);
  }
  for (uint32_t layout : kYuvLayouts) {
    Owned mid(layout, w, h), back(KFS_LAYOUT_BGR24, w, h);
    ASSERT_EQ(KFS_ImageConvert(&src.im, &mid.im), 0) << std::hex << layout;
    ASSERT_EQ(KFS_ImageConvert(&mid.im, &back.im), 0) << std::hex << layout;
    for (int32_t y = 0; y < h; ++y)
      ASSERT_EQ(std::memcmp(back.Pixel(0, y, 3), ref.Pixel(0, y, 3), 3 * w), 0)
          << std::hex << layout << " row " << y;
  }
  // The RGB layouts: byte order and 5-6-5 with the low bits dropped.
  Owned rgb(KFS_LAYOUT_RGB24, w, h), rgbBack(KFS_LAYOUT_BGR24, w, h), r565(KFS_LAYOUT_RGB565, w, h),
      from565(KFS_LAYOUT_BGR24, w, h), r565b(KFS_LAYOUT_RGB565, w, h);
  ASSERT_EQ(KFS_ImageConvert(&src.im, &rgb.im), 0);
  EXPECT_EQ(rgb.Pixel(3, 1, 3)[0], src.Pixel(3, 1, 3)[2]);
  ASSERT_EQ(KFS_ImageConvert(&rgb.im, &rgbBack.im), 0);
  ASSERT_EQ(KFS_ImageConvert(&src.im, &r565.im), 0);
  // 5-6-5 made from BGR and from RGB must be identical, which catches a red and blue swap in
  // either converter.
  ASSERT_EQ(KFS_ImageConvert(&rgb.im, &r565b.im), 0);
  ASSERT_EQ(KFS_ImageConvert(&r565.im, &from565.im), 0);
  for (int32_t y = 0; y < h; ++y) {
    EXPECT_EQ(std::memcmp(rgbBack.Pixel(0, y, 3), src.Pixel(0, y, 3), 3 * w), 0);
    EXPECT_EQ(std::memcmp(r565.Pixel(0, y, 2), r565b.Pixel(0, y, 2), 2 * w), 0);
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* s = src.Pixel(x, y, 3);
      const uint8_t* d = from565.Pixel(x, y, 3);
      // Widening fills the dropped bits with zeros and does not repeat the high bits: 255 comes
      // back as 248 in blue and red, 252 in green.
      ASSERT_EQ(d[0], s[0] & 0xF8);
      ASSERT_EQ(d[1], s[1] & 0xFC);
      ASSERT_EQ(d[2], s[2] & 0xF8);
    }
  }
  // One pixel of 5-6-5 by hand: R 255, G 0, B 8 -> 0xF801, little-endian.
  Owned one(KFS_LAYOUT_BGR24, 1, 1), one565(KFS_LAYOUT_RGB565, 1, 1);
  Bgr(one, 0, 0, 8, 0, 255);
  ASSERT_EQ(KFS_ImageConvert(&one.im, &one565.im), 0);
  EXPECT_EQ(one565.Pixel(0, 0, 2)[0], 0x01);
  EXPECT_EQ(one565.Pixel(0, 0, 2)[1], 0xF8);
}

TEST(ColourConvert, PairChromaIsTheMeanOfThePair) {
  Owned src(KFS_LAYOUT_BGR24, 2, 1), yuyv(KFS_LAYOUT_YUYV, 2, 1);
  Bgr(src, 0, 0, 0, 0, 255);  // red: U 85, V 255
  Bgr(src, 1, 0, 255, 0, 0);  // blue: U 255, V 107
  ASSERT_EQ(KFS_ImageConvert(&src.im, &yuyv.im), 0);
  // The means are U 170 and V 181. Each pixel keeps its own luma.
  const uint8_t expected[4] = {76, (85 + 255 + 1) / 2, 29, (255 + 107 + 1) / 2};
  EXPECT_EQ(std::memcmp(yuyv.Pixel(0, 0, 2), expected, 4), 0);
}

// Round trips cannot see a chroma order swapped both ways: check where each byte lands.
TEST(ColourConvert, ChromaBytePositions) {
  // Both rows are alike, so a 2 x 2 block mean equals the pair mean. The means are u = 214 >> 1 =
  // 107 and v = 384 >> 1 = 192; with the lumas 76 and 128 that makes four distinct bytes, so any
  // swap shows. Both chroma sums are odd, so dropping the rounding term would also fail.
  Owned src(KFS_LAYOUT_BGR24, 2, 2);
  for (int32_t y = 0; y < 2; ++y) {
    Bgr(src, 0, y, 0, 0, 255);      // red: Y 76, U 85, V 255
    Bgr(src, 1, y, 128, 128, 128);  // grey: Y 128, U 128, V 128
  }
  const uint8_t u = (85 + 128 + 1) >> 1, v = (255 + 128 + 1) >> 1;
  struct {
    uint32_t layout;
    uint8_t bytes[4];
  } packed[] = {
      {KFS_LAYOUT_YUYV, {76, u, 128, v}},
      {KFS_LAYOUT_UYVY, {u, 76, v, 128}},
      {KFS_LAYOUT_YYUV, {76, 128, u, v}},
      {KFS_LAYOUT_Y1VY0U, {128, v, 76, u}},
  };
  for (auto c : packed) {
    Owned d(c.layout, 2, 2);
    ASSERT_EQ(KFS_ImageConvert(&src.im, &d.im), 0);
    // Looks at the second row, so that stepping by the pitch is covered too.
    EXPECT_EQ(std::memcmp(d.Pixel(0, 1, 2), c.bytes, 4), 0) << std::hex << c.layout;
  }
  // Planar: plane 1 first chroma byte(s), plane 2 (when there is one).
  struct {
    uint32_t layout;
    // First and second byte of plane 1, then first byte of plane 2; -1 means there is nothing to
    // check at that place.
    int32_t c1a, c1b, c2;
  } planar[] = {
      {KFS_LAYOUT_I422, u, -1, v},
      {KFS_LAYOUT_NV16, u, v, -1},
      {KFS_LAYOUT_I420, (2 * 85 + 2 * 128 + 2) >> 2, -1, (2 * 255 + 2 * 128 + 2) >> 2},
  };
  for (auto c : planar) {
    Owned d(c.layout, 2, 2);
    ASSERT_EQ(KFS_ImageConvert(&src.im, &d.im), 0);
    // The plane pointers are resolved in a copy, which still refers to the pixels d owns.
    KFS_Image r = d.im;
    ASSERT_EQ(KFS_ImageResolvePlanes(&r), 0);
    EXPECT_EQ(r.pl.plane[0][1], 128) << std::hex << c.layout;
    EXPECT_EQ(r.pl.plane[1][0], c.c1a) << std::hex << c.layout;
    if (c.c1b >= 0) {
      EXPECT_EQ(r.pl.plane[1][1], c.c1b) << std::hex << c.layout;
    }
    if (c.c2 >= 0) {
      EXPECT_EQ(r.pl.plane[2][0], c.c2) << std::hex << c.layout;
    }
  }
  // The two-plane block layouts differ only in the order of the pair.
  Owned nv12(KFS_LAYOUT_NV12, 2, 2), nv21(KFS_LAYOUT_NV21, 2, 2);
  ASSERT_EQ(KFS_ImageConvert(&src.im, &nv12.im), 0);
  ASSERT_EQ(KFS_ImageConvert(&src.im, &nv21.im), 0);
  KFS_Image a = nv12.im, b = nv21.im;
  KFS_ImageResolvePlanes(&a);
  KFS_ImageResolvePlanes(&b);
  // Fixes the order for NV12 in absolute terms (107 before 192); the two mirrored checks below
  // then settle NV21.
  EXPECT_LT(a.pl.plane[1][0], a.pl.plane[1][1]);  // U below V for this red-grey block
  EXPECT_EQ(a.pl.plane[1][0], b.pl.plane[1][1]);
  EXPECT_EQ(a.pl.plane[1][1], b.pl.plane[1][0]);
}

TEST(ColourConvert, OddEdgesStayUntouched) {
  // Odd both ways: two full pairs and one spare column, one full block row and one spare row.
  const int32_t w = 5, h = 3;
  Owned src(KFS_LAYOUT_BGR24, w, h);
  std::memset(src.im.one.data, 90, static_cast<size_t>(src.im.one.pitch) * h);
  {
    Owned pairs(KFS_LAYOUT_YUYV, w, h);
    // Grey 90 converts to luma 90 and chroma 128, so a surviving 0xAB can only be a byte that was
    // not written.
    std::memset(pairs.im.one.data, 0xAB, static_cast<size_t>(pairs.im.one.pitch) * h);
    ASSERT_EQ(KFS_ImageConvert(&src.im, &pairs.im), 0);
    for (int32_t y = 0; y < h; ++y) {
      EXPECT_EQ(pairs.Pixel(4, y, 2)[0], 0xAB) << y;  // the fifth pixel of each row
      // The last chroma byte of the second pair, proving that conversion runs right up to the
      // spare pixel.
      EXPECT_EQ(pairs.Pixel(3, y, 2)[1], 128) << y;
    }
  }
  {
    Owned blocks(KFS_LAYOUT_NV12, w, h);
    // Resolved before converting so that the luma plane can be marked first; r shares its pixels
    // with blocks and sees the result.
    KFS_Image r = blocks.im;
    ASSERT_EQ(KFS_ImageResolvePlanes(&r), 0);
    std::memset(r.pl.plane[0], 0xAB, static_cast<size_t>(r.pl.pitch[0]) * h);
    ASSERT_EQ(KFS_ImageConvert(&src.im, &blocks.im), 0);
    for (int32_t x = 0; x < w; ++x)
      EXPECT_EQ(r.pl.plane[0][2 * r.pl.pitch[0] + x], 0xAB) << x;  // the last row
    EXPECT_EQ(r.pl.plane[0][4], 0xAB);                             // the last column
    EXPECT_EQ(r.pl.plane[0][3], 90);
  }
  {
    Owned group(KFS_LAYOUT_GROUP8, 10, 1), src10(KFS_LAYOUT_BGR24, 10, 1);
    std::memset(group.im.one.data, 0xAB, static_cast<size_t>(group.im.one.pitch));
    std::memset(src10.im.one.data, 90, static_cast<size_t>(src10.im.one.pitch));
    ASSERT_EQ(KFS_ImageConvert(&src10.im, &group.im), 0);
    // A full group is 8 pixels in 16 bytes, so byte 15 is its last.
    EXPECT_EQ(group.im.one.data[15], 128);
    EXPECT_EQ(group.im.one.data[16], 0xAB);  // pixels 8 and 9 are no full group
  }
}

TEST(ColourConvert, SameLayoutCopiesAndUnknownPairsAreRefused) {
  Owned a(KFS_LAYOUT_YUV24, 3, 2), b(KFS_LAYOUT_YUV24, 3, 2), c(KFS_LAYOUT_YUYV, 4, 2);
  for (int32_t k = 0; k < a.im.one.pitch * 2; ++k) a.im.one.data[k] = static_cast<uint8_t>(k + 1);
  ASSERT_EQ(KFS_ImageConvert(&a.im, &b.im), 0);
  EXPECT_EQ(std::memcmp(b.Pixel(0, 1, 3), a.Pixel(0, 1, 3), 9), 0);
  std::memset(c.im.one.data, 0x5A, static_cast<size_t>(c.im.one.pitch) * 2);
  // The widths differ as well (3 and 4), yet the layout error is the one expected. The marker
  // check below requires a refusal to write nothing, row padding included.
  EXPECT_EQ(KFS_ImageConvert(&a.im, &c.im), KFS_ERR_LAYOUT);  // packed 4:4:4 to pairs: no converter
  for (int32_t k = 0; k < c.im.one.pitch * 2; ++k) ASSERT_EQ(c.im.one.data[k], 0x5A);
}

// Source and target start at the same address, but a pixel grows from 2 to 3 bytes. Writing the
// first pair fills bytes 0 to 5 and would destroy the second pair, stored at 4 to 7, if the
// converter went front to back without buffering.
TEST(ColourConvert, PackedPairsConvertInPlace) {
  const int32_t w = 6, h = 4;
  std::mt19937 rng(2);
  for (uint32_t layout : {KFS_LAYOUT_YUYV, KFS_LAYOUT_UYVY, KFS_LAYOUT_YYUV, KFS_LAYOUT_Y1VY0U}) {
    Owned pairs(layout, w, h), expected(KFS_LAYOUT_BGR24, w, h);
    for (int32_t k = 0; k < pairs.im.one.pitch * h; ++k) pairs.im.one.data[k] = static_cast<uint8_t>(rng());
    // The expected picture is made with separate buffers, before the shared one is set up.
    ASSERT_EQ(KFS_ImageConvert(&pairs.im, &expected.im), 0);
    // A B G R record over a buffer that starts with the packed pixels, at a pitch of its own.
    const int32_t pitch = 3 * w;
    // Sized for the target, 18 * 4 = 72 bytes. The packed rows keep their own pitch and must fit
    // as well, which for this size holds up to a pitch of 20.
    std::vector<uint8_t> buffer(static_cast<size_t>(pitch) * h, 0);
    for (int32_t y = 0; y < h; ++y)
      std::memcpy(buffer.data() + y * pairs.im.one.pitch, pairs.Pixel(0, y, 2), static_cast<size_t>(2 * w));
    // Both records only borrow the vector's memory, so neither may be passed to KFS_ImageFree;
    // pairs still frees its own pixels.
    KFS_Image src = pairs.im, dst{};
    src.one.data = buffer.data();
    dst.width = w, dst.height = h, dst.format = KFS_LAYOUT_BGR24;
    dst.one.pitch = pitch;
    dst.one.data = buffer.data();
    ASSERT_EQ(KFS_ImageConvert(&src, &dst), 0);
    for (int32_t y = 0; y < h; ++y)
      ASSERT_EQ(std::memcmp(buffer.data() + y * pitch, expected.Pixel(0, y, 3), 3 * w), 0)
          << std::hex << layout << " row " << y;
  }
}

}  // namespace
