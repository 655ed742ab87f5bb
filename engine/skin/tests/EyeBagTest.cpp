/*
 * Checks eye-bag lightening from its lookup data up to whole images: the template, the lift curves
 * and the clipped rectangle first, then KDP_DePouch on a drawn portrait. BagScene paints the
 * portrait, opens a context on its own block manager and hands over image, face rectangle and
 * outline; KDP_DePouch has to follow that step, as its result depends on the faces set last. The
 * last test swaps those face inputs on one scene to reach the skip and the error results.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/skin/EyeBagRemove.h"
#include "engine/skin/SkinContext.h"
#include "engine/skin/tests/SkinTestUtil.h"

namespace {

TEST(EyeBag, TemplateCurvesAndRectangle) {
  const uint8_t* t = KDP_PouchTemplate();
  struct {
    int32_t x, y, v;
  } px[] = {{102, 20, 255}, {101, 20, 0},  {14, 29, 255}, {111, 29, 255}, {112, 29, 0}, {50, 69, 0},
            {48, 69, 255},  {57, 75, 255}, {62, 75, 0},   {60, 19, 0},    {60, 76, 0}};
  for (const auto& p : px) EXPECT_EQ(p.v, t[p.y * KDP_TEMPLATE_W + p.x]) << p.x << "," << p.y;
  // Steps of 17 land on both 0 and 255 (15 * 17). Together with the end values checked below, the
  // chain x <= curve 0 <= curve 1 <= curve 2 pins all three curves at both ends.
  for (int32_t x = 0; x < 256; x += 17) {
    EXPECT_GE(KDP_LiftCurve(0, x), x);
    EXPECT_GE(KDP_LiftCurve(2, x), KDP_LiftCurve(1, x));
    EXPECT_GE(KDP_LiftCurve(1, x), KDP_LiftCurve(0, x));
  }
  EXPECT_EQ(0, KDP_LiftCurve(2, 0));
  EXPECT_EQ(255, KDP_LiftCurve(2, 255));
  // An eye near the top-left corner: clipped to the image, aligned to 16 on the left and top.
  const KVX_Point q[4] = {{5, 30}, {30, 40}, {60, 28}, {31, 70}};
  const KFS_Rect r = KDP_PouchRect(q, 100, 80, 3);
  EXPECT_EQ(0, r.left);
  EXPECT_EQ(0, r.top % 16);
  EXPECT_LE(r.right, 100);
  EXPECT_EQ(80, r.bottom);
}

// A portrait with a darker band of skin below each eye, where the pouch template lands (0.3 to 0.9 eye
// widths below the eye line).
struct BagScene {
  TestManager mm{1 << 25};
  Portrait p;
  OwnedImage img;
  KFS_SkinContext* c = nullptr;
  KVX_OutlineRef ref{};
  explicit BagScene(uint32_t layout) : p(MakePortrait(320, 320, 160, 160, 80, 110)), img(layout, 320, 320) {
    img.Fill([&](int32_t x, int32_t y) {
      const int32_t col = PortraitColour(p, x, y);
      // Only plain skin is darkened, so anything else drawn inside the boxes keeps its colour. The
      // strict bounds give rows 146 to 161 and columns 96 to 149 and 171 to 224, mirrored about x
      // = 160.
      const bool bag = col == kSkinYuv && y > 145 && y < 162 && ((x > 95 && x < 150) || (x > 170 && x < 225));
      return bag ? ((135 + (x % 5)) << 16) | (col & 0xFFFF) : col;
    });
    KFS_Init(mm.mgr, 0, &c);
    ref = KVX_OutlineRef{p.outline.data(), 95};
    KFS_FaceInput faces{&p.face, nullptr, &ref, 1, 0};
    KFS_SetInputImage(c, &img.im, &faces);
  }
  // The body runs before the members are destroyed, so mm still exists when the context is
  // released.
  ~BagScene() { KFS_Release(c); }
};

TEST(EyeBag, LightensTheBagsBelowBothEyes) {
  for (uint32_t layout : {KFS_LAYOUT_YUYV, KFS_LAYOUT_NV12, KFS_LAYOUT_I444}) {
    BagScene s(layout);
    const int32_t left = KFS_ImageGetPixel(&s.img.im, 124, 152) >> 16,
                  right = KFS_ImageGetPixel(&s.img.im, 196, 152) >> 16;
    const int32_t far = KFS_ImageGetPixel(&s.img.im, 160, 260), corner = KFS_ImageGetPixel(&s.img.im, 4, 4);
    ASSERT_EQ(0, KDP_DePouch(s.c, &s.img.im, &s.img.im, nullptr, 0)) << std::hex << layout;
    // A rise above 4 levels is more than the band's own x % 5 ripple (luma 135 to 139).
    EXPECT_GT(KFS_ImageGetPixel(&s.img.im, 124, 152) >> 16, left + 4) << std::hex << layout;
    EXPECT_GT(KFS_ImageGetPixel(&s.img.im, 196, 152) >> 16, right + 4) << std::hex << layout;
    EXPECT_EQ(far, KFS_ImageGetPixel(&s.img.im, 160, 260));
    EXPECT_EQ(corner, KFS_ImageGetPixel(&s.img.im, 4, 4));
  }
}

TEST(EyeBag, OutlineChecksAndFacesSkipped) {
  BagScene s(KFS_LAYOUT_YUYV);
  // A separate destination is needed here: in place, a skipped face and a copied image would look
  // the same.
  OwnedImage copy(KFS_LAYOUT_YUYV, 320, 320);
  std::vector<uint8_t> before(s.img.im.one.data, s.img.im.one.data + 640 * 320);
  // Corners outside the face rectangle: skipped, but the destination still gets the source.
  KFS_Rect small{0, 0, 60, 60};
  KFS_FaceInput off{&small, nullptr, &s.ref, 1, 0};
  KFS_SetInputImage(s.c, &s.img.im, &off);
  EXPECT_EQ(0, KDP_DePouch(s.c, &s.img.im, &copy.im, nullptr, 0));
  EXPECT_EQ(0, std::memcmp(before.data(), copy.im.one.data, before.size()));
  s.ref.count = 4;
  KFS_FaceInput four{&s.p.face, nullptr, &s.ref, 1, 0};
  KFS_SetInputImage(s.c, &s.img.im, &four);
  EXPECT_EQ(-1302, KDP_DePouch(s.c, &s.img.im, &s.img.im, nullptr, 0));
  KFS_FaceInput bare{&s.p.face, nullptr, nullptr, 1, 0};
  KFS_SetInputImage(s.c, &s.img.im, &bare);
  EXPECT_EQ(-1301, KDP_DePouch(s.c, &s.img.im, &s.img.im, nullptr, 0));
  EXPECT_EQ(-2, KDP_DePouch(nullptr, &s.img.im, &s.img.im, nullptr, 0));
}

}  // namespace
