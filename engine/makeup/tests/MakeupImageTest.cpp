/*
 * Checks the image helpers: translating caller format codes, laying out planes, reading and
 * writing pixels in each layout, copying, resizing and drawing lines. The images are tiny and
 * filled with values that reveal their position, so expected bytes can be worked out by hand from
 * the pitch. Rows are padded to a multiple of four bytes, and the written offsets rely on that. A
 * counting manager is used where memory use or an allocation failure matters; elsewhere the
 * manager is null.
 */
#include "engine/makeup/MakeupImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/kit/tests/KitTestUtil.h"

namespace {

// Holds an image for the length of a scope and frees its planes at the end. Use it in place, since
// a copy would be a second owner of the same planes.
struct Owned {
  KFM_Image img{};
  MemMgr* mgr = nullptr;
  // A constructor cannot use ASSERT_EQ, which returns from the enclosing function, so a failed
  // creation is reported and the test runs on.
  Owned(uint32_t f, int32_t w, int32_t h) { EXPECT_EQ(KFM_CreateImage(mgr, &img, f, w, h), KFM_OK); }
  ~Owned() { KFM_FreeImage(mgr, &img); }
};

TEST(MakeupImage, CallerCodesTranslate) {
  // The last two rows are codes without a translation. They pass through unchanged, so an image
  // that already carries the internal code 0x21200013 can be imported again.
  const struct {
    uint32_t caller, internal;
  } codes[] = {{17, 0x10100011},    {20, 0x10100014},    {0x23, 0x21200013},      {0x33, 0x00700013},
               {0x123, 0x25200013}, {0x223, 0x51200013}, {0x323, 0x52200013},     {0x423, 0x50200013},
               {0x523, 0x30200013}, {0x823, 0x00200013}, {0x923, 0x23200013},     {0xA23, 0x36200013},
               {0xB23, 0x10200013}, {0x501, 0x501},      {0x21200013, 0x21200013}};
  for (auto c : codes) {
    KFM_Image in{}, out{};
    in.format = c.caller;
    in.width = 7;
    // Width and one pitch are set to see that the rest of the record travels along with the
    // translated format.
    in.pitch[2] = 9;
    KFM_ImportImage(&out, &in);
    EXPECT_EQ(out.format, c.internal) << std::hex << c.caller;
    EXPECT_EQ(out.width, 7);
    EXPECT_EQ(out.pitch[2], 9);
  }
}

TEST(MakeupImage, CreateLaysOutPlanes) {
  TestManager tm(1 << 16);
  KFM_Image img;
  // 4:2:0 of 5 x 3 is laid out as 6 x 4: 8 x 4 luma bytes and two 4 x 2 chroma planes, 48 bytes.
  ASSERT_EQ(KFM_CreateImage(tm.mgr, &img, KFM_FMT_YUV420P, 5, 3), KFM_OK);
  // The record keeps the requested 5 x 3; only the memory layout is rounded up to even sides.
  EXPECT_EQ(img.width, 5);
  EXPECT_EQ(img.height, 3);
  EXPECT_EQ(img.pitch[0], 8);
  EXPECT_EQ(img.pitch[1], 4);
  EXPECT_EQ(img.pitch[2], 4);
  EXPECT_EQ(img.plane[1], img.plane[0] + 32);
  EXPECT_EQ(img.plane[2], img.plane[1] + 8);
  EXPECT_EQ(img.plane[3], nullptr);
  // (48 + 47) >> 5 is 2, as the manager counts in units of 32 bytes.
  EXPECT_EQ(tm.InUse(), (48u + 47u) >> 5);
  KFM_FreeImage(tm.mgr, &img);
  EXPECT_EQ(img.plane[0], nullptr);
  EXPECT_EQ(tm.InUse(), 0u);

  // Pitches are the row bytes rounded up to four: five BGR24 pixels take 15 bytes and get 16, five
  // YUYV pixels are laid out as six and take 12, three two-byte pixels take 6 and get 8. The
  // offset of plane 1 is pitch times rows: 8 x 4 = 32 for NV12, whose height is made even, and 8 x
  // 3 = 24 for the formats that keep all three rows.
  const struct {
    uint32_t format;
    int32_t w, h, pitch0, pitch1, planes;
    int32_t plane1Offset;
  } layouts[] = {
      {KFM_FMT_NV12, 5, 3, 8, 8, 2, 32},  {KFM_FMT_YUV422P, 5, 3, 8, 4, 3, 24},
      {KFM_FMT_NV16, 5, 3, 8, 8, 2, 24},  {KFM_FMT_YUV444P, 5, 3, 8, 8, 3, 24},
      {KFM_FMT_GREY2, 5, 3, 8, 8, 2, 24}, {KFM_FMT_YUYV, 5, 3, 12, 0, 1, 0},
      {KFM_FMT_BGR24, 5, 3, 16, 0, 1, 0}, {KFM_FMT_PACKED2, 3, 2, 8, 0, 1, 0},
  };
  for (auto l : layouts) {
    ASSERT_EQ(KFM_CreateImage(nullptr, &img, l.format, l.w, l.h), KFM_OK) << std::hex << l.format;
    EXPECT_EQ(img.pitch[0], l.pitch0) << std::hex << l.format;
    EXPECT_EQ(img.pitch[1], l.pitch1) << std::hex << l.format;
    // Planes must be set exactly up to the format's plane count and null beyond it.
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(img.plane[i] != nullptr, i < l.planes) << std::hex << l.format;
    if (l.planes > 1) {
      EXPECT_EQ(img.plane[1] - img.plane[0], l.plane1Offset) << std::hex << l.format;
    }
    KFM_FreeImage(nullptr, &img);
  }
  EXPECT_EQ(KFM_CreateImage(nullptr, &img, 0x02200013u, 4, 4), KFM_ERR_FORMAT);
  EXPECT_EQ(img.plane[0], nullptr);
  EXPECT_EQ(KFM_CreateImage(nullptr, &img, KFM_FMT_GREY1, -4, 4), KFM_ERR_ARGUMENT);
  EXPECT_EQ(KFM_CreateImage(nullptr, &img, KFM_FMT_GREY1, 4, KFM_MAX_IMAGE_SIDE + 1), KFM_ERR_ARGUMENT);
  TestManager small(256);
  // 64 rows of 192 bytes need 12288 bytes, far more than the pool of 256.
  EXPECT_EQ(KFM_CreateImage(small.mgr, &img, KFM_FMT_BGR24, 64, 64), KFM_ERR_MEMORY);
  EXPECT_EQ(img.plane[0], nullptr);
}

// Where each component of pixel (3, 1) of a 10 x 4 image lands: plane and byte offset in that plane.
TEST(MakeupImage, PixelPositionsPerLayout) {
  // Offsets in the table are written as row start plus position in the row.
  struct Pos {
    int32_t plane, offset;
  };
  // For width 10 the pitch is 32 with three bytes per pixel, 20 with two and 12 for a plane of
  // single bytes; halved chroma planes have 8. Pixel 3 is the second of its pair, so in YUYV its
  // macro-pixel starts at byte 4, with luma at 6 and chroma at 5 and 7. In 4:2:0 its chroma lies
  // in row 1 / 2 = 0.
  const struct {
    uint32_t format;
    Pos c[3];
  } cases[] = {
      {KFM_FMT_YUV_PACKED, {{0, 32 + 9}, {0, 32 + 10}, {0, 32 + 11}}},
      {KFM_FMT_BGR24, {{0, 32 + 9}, {0, 32 + 10}, {0, 32 + 11}}},
      {KFM_FMT_YUV444P, {{0, 12 + 3}, {1, 12 + 3}, {2, 12 + 3}}},
      {KFM_FMT_YUV422P, {{0, 12 + 3}, {1, 8 + 1}, {2, 8 + 1}}},
      {KFM_FMT_YUV420P, {{0, 12 + 3}, {1, 1}, {2, 1}}},
      {KFM_FMT_YUYV, {{0, 20 + 6}, {0, 20 + 5}, {0, 20 + 7}}},
      {KFM_FMT_UYVY, {{0, 20 + 7}, {0, 20 + 4}, {0, 20 + 6}}},
      {KFM_FMT_Y8UV, {{0, 20 + 3}, {0, 20 + 9}, {0, 20 + 13}}},
      {KFM_FMT_YYUV, {{0, 20 + 5}, {0, 20 + 6}, {0, 20 + 7}}},
      {KFM_FMT_Y1VY0U, {{0, 20 + 4}, {0, 20 + 7}, {0, 20 + 5}}},
      {KFM_FMT_NV16, {{0, 12 + 3}, {1, 12 + 2}, {1, 12 + 3}}},
      {KFM_FMT_NV12, {{0, 12 + 3}, {1, 2}, {1, 3}}},
      {KFM_FMT_NV21, {{0, 12 + 3}, {1, 3}, {1, 2}}},
  };
  for (const auto& c : cases) {
    Owned o(c.format, 10, 4);
    KFM_FillImage(&o.img, 0);
    // A pixel value packs the first component in the high byte, so 0x11 is the luma of the YUV
    // formats.
    KFM_SetPixel(&o.img, 3, 1, 0x112233);
    const uint8_t want[3] = {0x11, 0x22, 0x33};
    for (int32_t k = 0; k < 3; ++k)
      EXPECT_EQ(o.img.plane[c.c[k].plane][c.c[k].offset], want[k])
          << std::hex << c.format << " component " << k;
    EXPECT_EQ(KFM_GetPixel(&o.img, 3, 1), 0x112233u) << std::hex << c.format;
    // KFM_GetLuma answers 0 for these two formats, although KFM_GetPixel reads both.
    const bool hasLuma = c.format != KFM_FMT_BGR24 && c.format != KFM_FMT_Y8UV;
    EXPECT_EQ(KFM_GetLuma(&o.img, 3, 1), hasLuma ? 0x11 : 0) << std::hex << c.format;
  }
}

TEST(MakeupImage, GreyAndSemiPlanarExamples) {
  Owned g(KFM_FMT_GREY1, 4, 4);
  KFM_FillImage(&g.img, 0);
  KFM_SetPixel(&g.img, 1, 2, 0x405060);
  EXPECT_EQ(g.img.plane[0][2 * 4 + 1], 0x40);
  // Grey keeps only the first component. The written 0x50 and 0x60 are lost, and reading gives the
  // neutral chroma 0x80 instead.
  EXPECT_EQ(KFM_GetPixel(&g.img, 1, 2), (0x40u << 16) + 0x8080u);

  Owned nv(KFM_FMT_NV12, 8, 8);
  KFM_FillImage(&nv.img, 0);
  KFM_SetPixel(&nv.img, 3, 5, 0x010203);
  // Pixel (3, 5) shares the chroma pair of row 5 / 2 = 2 that starts at byte 3 / 2 * 2 = 2.
  const uint8_t* row2 = nv.img.plane[1] + 2 * nv.img.pitch[1];
  EXPECT_EQ(row2[2], 2);
  EXPECT_EQ(row2[3], 3);

  Owned packed2(KFM_FMT_PACKED2, 4, 2);
  // A fill of 9 makes a stray write visible.
  KFM_FillImage(&packed2.img, 9);
  KFM_SetPixel(&packed2.img, 0, 0, 0x123456);
  EXPECT_EQ(packed2.img.plane[0][0], 9) << "no pixel access for two-byte pixels";
  EXPECT_EQ(KFM_GetPixel(&packed2.img, 0, 0), 0u);
}

TEST(MakeupImage, CopiesCheckFormatsAndPlanes) {
  // Both formats are 4:2:0 with the same size, yet the copy does not convert between planar and
  // semi-planar chroma.
  Owned a(KFM_FMT_YUV420P, 6, 4), b(KFM_FMT_NV12, 6, 4);
  KFM_FillImage(&a.img, 7);
  KFM_FillImage(&b.img, 1);
  EXPECT_EQ(KFM_CopyImage(&a.img, &b.img), KFM_ERR_FORMAT);
  EXPECT_EQ(b.img.plane[0][0], 1);

  Owned c(KFM_FMT_YUV420P, 6, 4);
  KFM_FillImage(&c.img, 0);
  // The luma x * 16 + y is different for each pixel. The chroma is constant because four pixels
  // share one sample, and the last write would otherwise win.
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 6; ++x)
      KFM_SetPixel(&a.img, x, y, static_cast<uint32_t>(x * 16 + y) << 16 | 0x4050);
  EXPECT_EQ(KFM_CopyImage(&a.img, &c.img), KFM_OK);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(KFM_GetPixel(&c.img, x, y), KFM_GetPixel(&a.img, x, y));

  // This record shares the planes of c and owns nothing, so it must not be freed.
  KFM_Image broken = c.img;
  broken.plane[2] = nullptr;
  KFM_FillImage(&c.img, 0);
  EXPECT_EQ(KFM_CopyImage(&a.img, &broken), KFM_ERR_SIZE);
  EXPECT_EQ(c.img.plane[0][0], a.img.plane[0][0]) << "planes before the missing one are copied";
  EXPECT_EQ(KFM_CopyImage(&a.img, &a.img), KFM_OK);

  // A rectangle of a 4:2:0 image: luma in pixels, chroma halved both ways.
  KFM_FillImage(&c.img, 0);
  // Offsets and size are even, so the chroma part is exact: 2 x 1 samples from (1, 1) to (0, 0).
  EXPECT_EQ(KFM_CopyImageRect(&a.img, 2, 2, &c.img, 0, 0, 4, 2), KFM_OK);
  EXPECT_EQ(KFM_GetPixel(&c.img, 0, 0), KFM_GetPixel(&a.img, 2, 2));
  EXPECT_EQ(KFM_GetPixel(&c.img, 3, 1), KFM_GetPixel(&a.img, 5, 3));
  EXPECT_EQ(c.img.plane[0][2 * c.img.pitch[0]], 0) << "rows beyond the rectangle stay";

  Owned p(KFM_FMT_BGR24, 4, 3), q(KFM_FMT_BGR24, 4, 3);
  KFM_FillImage(&q.img, 0);
  // Three rows of 12 bytes are numbered 0 to 35, so each byte names its own source.
  for (int32_t i = 0; i < p.img.pitch[0] * 3; ++i) p.img.plane[0][i] = static_cast<uint8_t>(i);
  EXPECT_EQ(KFM_CopyImageRect(&p.img, 1, 1, &q.img, 2, 0, 2, 2), KFM_OK);
  EXPECT_EQ(KFM_GetPixel(&q.img, 2, 0), KFM_GetPixel(&p.img, 1, 1));
  EXPECT_EQ(KFM_GetPixel(&q.img, 3, 1), KFM_GetPixel(&p.img, 2, 2));
  // The pixel just left of the target rectangle must stay untouched.
  EXPECT_EQ(KFM_GetPixel(&q.img, 1, 0), 0u);
}

TEST(MakeupImage, ShrinkYuyvTakesChromaOfSecondSample) {
  Owned s(KFM_FMT_YUYV, 8, 2), d(KFM_FMT_YUYV, 4, 1);
  // Each byte holds its own offset, so the expected values below read as source positions.
  for (int32_t i = 0; i < s.img.pitch[0] * 2; ++i) s.img.plane[0][i] = static_cast<uint8_t>(i);
  KFM_ResizeImage(&s.img, &d.img, KFM_RESIZE_NEAREST);
  // Pairs take source pixels (0, 2) and (4, 6); chroma from the macro-pixels of pixels 2 and 6.
  const uint8_t want[8] = {0, 5, 4, 7, 8, 13, 12, 15};
  // Luma comes from bytes 0, 4, 8 and 12. The chroma of the first pair, 5 and 7, belongs to pixel
  // 2, not to pixel 0, whose chroma would be 1 and 3.
  EXPECT_EQ(std::memcmp(d.img.plane[0], want, 8), 0);

  // An odd destination width gets its last column written too.
  Owned odd(KFM_FMT_YUYV, 3, 1);
  // The marker value shows up in any byte of the last column that the shrink fails to write.
  std::memset(odd.img.plane[0], 0xCD, static_cast<size_t>(odd.img.pitch[0]));
  KFM_ShrinkYuyv(&s.img, &odd.img);
  const uint8_t* q = odd.img.plane[0];
  // x step 8/3 in 16.16: the last pixel samples source column 5 (macro-pixel 2).
  EXPECT_EQ(q[4], s.img.plane[0][10]);
  // Source column 5 comes from 2 * 8 / 3, cut to a whole number. Its macro-pixel starts at byte 8,
  // so chroma is at 9 and 11. Byte 6 belongs to a fourth pixel beyond the width and is not
  // checked.
  EXPECT_EQ(q[5], s.img.plane[0][9]);
  EXPECT_EQ(q[7], s.img.plane[0][11]);
  EXPECT_EQ(KFM_GetPixel(&odd.img, 2, 0), KFM_GetPixel(&s.img, 5, 0));
}

TEST(MakeupImage, ResizePlaneModes) {
  std::vector<uint8_t> src(10 * 10, 0);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 10; ++x)
      src[y * 10 + x] = (x == 9 || y == 9) ? 255 : static_cast<uint8_t>(x * 10 + y);
  uint8_t dst[3 * 4];
  KFM_ResizePlane(src.data(), 10, 10, 10, dst, 4, 3, 3, KFM_RESIZE_BOX);
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t j = 0; j < 3; ++j) {
      // The box is 10 / 3 = 3 source pixels wide and high, so three boxes cover 0 to 8 and the 255
      // border must not leak into a mean. The mean is cut, not rounded.
      int32_t sum = 0;
      for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 3; ++c) sum += src[(3 * i + r) * 10 + 3 * j + c];
      EXPECT_EQ(dst[i * 4 + j], sum / 9) << i << "," << j << " (column and row 9 never read)";
    }
  KFM_ResizePlane(src.data(), 10, 10, 10, dst, 4, 3, 3, KFM_RESIZE_NEAREST);
  // The step is 10 / 3, so row 1 samples source row 3 and column 2 samples column 6.
  EXPECT_EQ(dst[1 * 4 + 2], src[3 * 10 + 6]);
  // Maximum-and-centre: the cell of (1, 1) is rows and columns 3..5, its middle (4, 4).
  KFM_ResizePlane(src.data(), 10, 10, 10, dst, 4, 3, 3, KFM_RESIZE_MAX_CENTRE);
  // The largest value of the cell is 55 and its middle 44, which gives 99 / 2 = 49.
  EXPECT_EQ(dst[1 * 4 + 1], (src[5 * 10 + 5] + src[4 * 10 + 4]) / 2);
  // The last cell runs to the plane's end and so takes in column 9.
  EXPECT_EQ(dst[1 * 4 + 2], (255 + src[4 * 10 + 8]) / 2);
  uint8_t big[8 * 8];
  std::memset(big, 1, sizeof(big));
  KFM_ResizePlane(src.data(), 10, 10, 10, big, 8, 8, 8, 7);
  EXPECT_EQ(big[0], 1) << "an unknown mode writes nothing";
}

TEST(MakeupImage, EnlargeInterpolatesCells) {
  Owned s(KFM_FMT_BGR24, 2, 1), d(KFM_FMT_BGR24, 4, 1);
  KFM_SetPixel(&s.img, 0, 0, 0x000000);
  KFM_SetPixel(&s.img, 1, 0, 0x643200);
  // Enlarging interpolates even though the nearest mode is passed. The step is half a source
  // pixel: pixel 1 lies midway, so 0x64 and 0x32 become 0x32 and 0x19, and pixel 3 has no right
  // neighbour and repeats the edge.
  KFM_ResizeImage(&s.img, &d.img, KFM_RESIZE_NEAREST);
  EXPECT_EQ(KFM_GetPixel(&d.img, 0, 0), 0x000000u);
  EXPECT_EQ(KFM_GetPixel(&d.img, 1, 0), 0x321900u);
  EXPECT_EQ(KFM_GetPixel(&d.img, 2, 0), 0x643200u);
  EXPECT_EQ(KFM_GetPixel(&d.img, 3, 0), 0x643200u);
}

TEST(MakeupImage, Lines) {
  Owned g(KFM_FMT_GREY1, 8, 6);
  KFM_FillImage(&g.img, 0);
  // x = 8 is one past the last column. An end outside the image refuses the line as a whole; it is
  // not clipped, and nothing is drawn.
  EXPECT_EQ(KFM_DrawLine(&g.img, {0, 0}, {8, 2}, 0xFF0000, 0), KFM_ERR_POINTS);
  EXPECT_EQ(KFM_DrawLine(&g.img, {0, -1}, {3, 2}, 0xFF0000, 0), KFM_ERR_POINTS);
  EXPECT_EQ(g.img.plane[0][0], 0);
  EXPECT_EQ(KFM_DrawLine(&g.img, {0, 0}, {6, 3}, 0xFF0000, 0), KFM_OK);
  // The line drops one row every two columns, with the row cut downwards: x = 5 lies in row 2.
  for (int32_t x = 0; x <= 6; ++x) EXPECT_EQ(g.img.plane[0][(x / 2) * g.img.pitch[0] + x], 0xFF) << x;

  Owned c(KFM_FMT_BGR24, 8, 6);
  KFM_FillImage(&c.img, 0);
  // The last argument adds pixels on both sides of the line: 1 covers columns 1 to 3 around x = 2,
  // where 0 draws a single pixel.
  EXPECT_EQ(KFM_DrawLine(&c.img, {2, 0}, {2, 5}, 0x010203, 1), KFM_OK);
  for (int32_t y = 0; y < 6; ++y) {
    EXPECT_EQ(KFM_GetPixel(&c.img, 0, y), 0u);
    for (int32_t x = 1; x <= 3; ++x) EXPECT_EQ(KFM_GetPixel(&c.img, x, y), 0x010203u);
    EXPECT_EQ(KFM_GetPixel(&c.img, 4, y), 0u);
  }
}

}  // namespace
