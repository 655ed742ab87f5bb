/*
 * Checks shine removal from the bottom up: first the plane helpers on small hand-made arrays, then
 * the whole effect on a synthetic portrait with one bright disc on the skin. The scene owns the
 * image, the outline and the context, and the effect runs in place, with one image as both source
 * and target. Reference pixels or bytes therefore have to be taken before the call. Refusals come
 * back as negative return codes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/skin/ShineRemove.h"
#include "engine/skin/SkinContext.h"
#include "engine/skin/tests/SkinTestUtil.h"

namespace {

TEST(ShineTools, LumaOfEveryPackedLayoutIsTheRightPixel) {
  for (uint32_t layout : {KFS_LAYOUT_YUYV, KFS_LAYOUT_UYVY, KFS_LAYOUT_Y1VY0U}) {
    OwnedImage im(layout, 8, 2);
    // Each position gets its own luma, from 10 to 151, and none equals the constant chroma 128, so
    // a byte taken from the wrong place cannot pass.
    im.Fill([](int32_t x, int32_t y) { return ((10 + 20 * x + y) << 16) | 0x8080; });
    uint8_t luma[16];
    ASSERT_EQ(0, KAS_ExtractLuma(&im.im, luma, 8, 8, 2));
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 8; ++x)
        EXPECT_EQ(10 + 20 * x + y, luma[y * 8 + x]) << std::hex << layout << " " << x;
  }
  OwnedImage nv(KFS_LAYOUT_NV12, 8, 2);
  uint8_t luma[16];
  EXPECT_EQ(-101, KAS_ExtractLuma(&nv.im, luma, 8, 8, 2));
}

TEST(ShineTools, ResampleStaysInsideTheSource) {
  // Nearest neighbour from 2 to 4 columns: column 3 maps to (128 + 3 * 128) >> 8 = 2, one past the
  // source; it takes the last source column instead.
  const uint8_t src[2][3] = {{10, 20, 99}, {30, 40, 99}};  // column 2 lies past the 2-column source
  // The 99s are markers: one of them in the output would mean that a column past the source width
  // was read.
  uint8_t dst[2][4] = {};
  KFS_PlaneResample(&src[0][0], 3, 2, 2, &dst[0][0], 4, 4, 2, 0);
  EXPECT_EQ((std::vector<uint8_t>{10, 20, 20, 20}), std::vector<uint8_t>(dst[0], dst[0] + 4));
  EXPECT_EQ(40, dst[1][3]);
  // Bilinear up: positions X = c * 128; from the last source column on, no interpolation.
  const uint8_t two[2][2] = {{0, 200}, {100, 100}};
  uint8_t up[4][4] = {};
  KFS_PlaneResample(&two[0][0], 2, 2, 2, &up[0][0], 4, 4, 4, 1);
  EXPECT_EQ(0, up[0][0]);
  EXPECT_EQ(100, up[1][1]);  // mean of the four
  // Column 2 maps to X = 256, exactly source column 1, so 200 arrives unblended.
  EXPECT_EQ(200, up[0][2]);
  EXPECT_EQ(100, up[2][0]);
  // Bilinear down keeps a constant plane constant.
  std::vector<uint8_t> flat(10 * 10, 77), small(3 * 3);
  KFS_PlaneResample(flat.data(), 10, 10, 10, small.data(), 3, 3, 3, 1);
  for (uint8_t v : small) EXPECT_EQ(77, v);
}

TEST(ShineTools, FillRegionIsEightConnected) {
  uint8_t px[5][6] = {{200, 0, 0, 0, 0, 0},
                      {0, 200, 0, 0, 200, 0},
                      {0, 0, 200, 200, 0, 0},
                      {0, 0, 0, 0, 0, 0},
                      {0, 0, 0, 0, 0, 200}};
  KFS_SkinMask m{&px[0][0], 6, 6, 5, {0, 0, 6, 5}};
  int32_t stack[64];
  // The five samples run (0, 0), (1, 1), (2, 2), (3, 2), (4, 1); three of the four steps are
  // diagonal, so a 4-connected fill would stop at 1.
  EXPECT_EQ(5, KFS_MaskFillRegion(&m, 0, 0, 200, 201, stack, 32));
  // The rectangle went in as the whole plane and comes back as the box of the filled samples, with
  // right and bottom exclusive: columns 0 to 4 give 5.
  EXPECT_EQ(0, m.rect.left);
  EXPECT_EQ(5, m.rect.right);
  EXPECT_EQ(3, m.rect.bottom);
  EXPECT_EQ(201, px[1][4]);
  EXPECT_EQ(200, px[4][5]);
  // The start sample holds 0 instead of the wanted 200, so nothing is filled.
  EXPECT_EQ(0, KFS_MaskFillRegion(&m, 1, 0, 200, 201, stack, 32));
}

// A portrait with a bright, slightly bluish spot on the left cheek.
struct ShineScene {
  TestManager mm{1 << 24};
  Portrait p;
  OwnedImage img;
  KFS_SkinContext* c = nullptr;
  KVX_OutlineRef ref{};
  static constexpr int32_t kSpotX = 122, kSpotY = 185, kSpotR = 7;
  explicit ShineScene(uint32_t layout) : p(MakePortrait(320, 320, 160, 160, 80, 110)), img(layout, 320, 320) {
    img.Fill([&](int32_t x, int32_t y) {
      const int32_t dx = x - kSpotX, dy = y - kSpotY;
      // Tested before the portrait colour, so the disc replaces whatever lies under it.
      if (dx * dx + dy * dy <= kSpotR * kSpotR) return (235 << 16) | (120 << 8) | 140;
      const int32_t col = PortraitColour(p, x, y);
      return col == kSkinYuv ? ((170 + (x + y) % 7) << 16) | (col & 0xFFFF) : col;
    });
    KFS_Init(mm.mgr, KFS_FLAG_WHOLE_IMAGE, &c);
    ref = KVX_OutlineRef{p.outline.data(), 95};
    // A local is enough here, because the context copies the face data.
    KFS_FaceInput faces{&p.face, nullptr, &ref, 1, 0};
    KFS_SetInputImage(c, &img.im, &faces);
  }
  // The destructor body runs before the members are destroyed, so the manager still exists when
  // the context gives its memory back.
  ~ShineScene() { KFS_Release(c); }
};

TEST(ShineRemoval, TonesDownTheSpotAndLeavesTheRest) {
  for (uint32_t layout : {KFS_LAYOUT_YUYV, KFS_LAYOUT_Y1VY0U, KFS_LAYOUT_UYVY}) {
    ShineScene s(layout);
    const int32_t far = KFS_ImageGetPixel(&s.img.im, 200, 150), back = KFS_ImageGetPixel(&s.img.im, 10, 10);
    ASSERT_EQ(0, KAS_Antishine(s.c, &s.img.im, &s.img.im)) << std::hex << layout;
    const int32_t spot = KFS_ImageGetPixel(&s.img.im, ShineScene::kSpotX, ShineScene::kSpotY);
    EXPECT_LT(spot >> 16, 225) << std::hex << layout;  // luma pulled down from 235
    EXPECT_EQ(far, KFS_ImageGetPixel(&s.img.im, 200, 150)) << std::hex << layout;
    EXPECT_EQ(back, KFS_ImageGetPixel(&s.img.im, 10, 10));
  }
}

TEST(ShineRemoval, OffSwitchesAndChecks) {
  for (int32_t which : {0, 1}) {
    ShineScene s(KFS_LAYOUT_YUYV);
    std::vector<uint8_t> before(s.img.im.one.data, s.img.im.one.data + 640 * 320);
    // Every pass builds a new scene, so one setting alone has to switch the effect off while the
    // other keeps its default of 50.
    which ? KAS_SetArea(s.c, 0) : KAS_SetLevel(s.c, -5);
    ASSERT_EQ(0, KAS_Antishine(s.c, &s.img.im, &s.img.im));
    EXPECT_EQ(0, std::memcmp(before.data(), s.img.im.one.data, before.size()));
  }
  ShineScene s(KFS_LAYOUT_NV12);
  EXPECT_EQ(-101, KAS_Antishine(s.c, &s.img.im, &s.img.im));
  EXPECT_EQ(-2, KAS_Antishine(nullptr, &s.img.im, &s.img.im));
  EXPECT_EQ(-2, KAS_SetLevel(nullptr, 3));
}

}  // namespace
