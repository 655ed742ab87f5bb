/*
 * Follows a skin context through its life: creation with default settings, taking over an image
 * with its faces, installing and returning a mask, and release. The context keeps its own copies
 * of the face data, and its mask belongs to the current image, so setting the next image drops it.
 * Memory comes from a test manager whose count of bytes in use must be back at zero after release,
 * also when a copy failed halfway. The last test covers the ring search for a mask seed, which
 * needs no context.
 */
#include "engine/skin/SkinContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/skin/SkinMaskDetect.h"
#include "engine/skin/tests/SkinTestUtil.h"

namespace {

TEST(SkinContext, VersionAndDefaults) {
  const KVX_Version* v = KFS_GetVersion();
  EXPECT_EQ(v->codebase, 3);
  EXPECT_EQ(v->major, 1);
  EXPECT_EQ(v->minor, 0);
  EXPECT_EQ(v->build, 6004);
  EXPECT_STREQ(v->version, "Velmora_Tessary_3.1.0.6004");
  EXPECT_STREQ(v->date, "11/13/2013");
  ASSERT_NE(v->notice, nullptr);

  TestManager mm(1 << 16);
  KFS_SkinContext* c = nullptr;
  ASSERT_EQ(KFS_Init(mm.mgr, 0x10, &c), 0);
  EXPECT_EQ(c->mgr, mm.mgr);
  EXPECT_EQ(c->flags, 0x10u);
  // The effects start from these values when no setter is called; the shine tests tone down their
  // spot with the default level and area of 50.
  EXPECT_EQ(c->depouchLevel, 100);
  EXPECT_EQ(c->teethLevel, 50);
  EXPECT_EQ(c->brightLevel, 30);
  EXPECT_EQ(c->eyeBrightLevel, 50);
  EXPECT_EQ(c->softenMode, 0x103);
  EXPECT_EQ(c->softenLevel, 50);
  EXPECT_EQ(c->mendLevel, 0);
  EXPECT_EQ(c->foundationLevel, 50);
  EXPECT_EQ(c->foundationColour, 0xABD7EF);
  EXPECT_EQ(c->shineLevel, 50);
  EXPECT_EQ(c->shineArea, 50);
  EXPECT_EQ(c->mask.pixels, nullptr);
  KFS_Release(c);
  // Releasing a null context is allowed and does nothing.
  KFS_Release(nullptr);
  EXPECT_EQ(mm.InUse(), 0u);

  // A manager without room: -201 and a null context.
  TestManager tiny(64);
  // A non-null junk value, so the check below proves that a failed call writes null itself.
  c = reinterpret_cast<KFS_SkinContext*>(1);
  EXPECT_EQ(KFS_Init(tiny.mgr, 0, &c), KFS_ERR_MEMORY);
  EXPECT_EQ(c, nullptr);
}

TEST(SkinContext, SetInputImageCopiesFacesAndForgetsTheMask) {
  TestManager mm(1 << 20);
  KFS_SkinContext* c = nullptr;
  ASSERT_EQ(KFS_Init(mm.mgr, 0, &c), 0);
  OwnedImage img(KFS_LAYOUT_YUYV, 64, 48);
  KFS_Image rec = img.im;
  // The caller's format code goes in and the context stores the matching layout constant, which is
  // what the check on the stored format compares.
  rec.format = KFS_FMT_YUYV;

  KFS_Rect rects[2] = {{1, 2, 30, 40}, {5, 6, 20, 21}};
  int32_t rolls[2] = {0, 90};
  KVX_Point pts[4] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}};
  KVX_OutlineRef outlines[2] = {{pts, 4}, {nullptr, 0}};
  KFS_FaceInput faces{rects, rolls, outlines, 2, 0};
  ASSERT_EQ(KFS_SetInputImage(c, &rec, &faces), 0);
  EXPECT_EQ(c->image.format, KFS_LAYOUT_YUYV);
  EXPECT_EQ(c->faceCount, 2);
  EXPECT_NE(c->rects, rects);
  EXPECT_EQ(c->rects[1].right, 20);
  EXPECT_EQ(c->rolls[1], 90);
  // The copy is deep: the point arrays behind the outlines are duplicated too, while an empty
  // outline stays null.
  EXPECT_NE(c->outlines[0].points, pts);
  EXPECT_EQ(c->outlines[0].points[3].y, 4);
  EXPECT_EQ(c->outlines[1].points, nullptr);

  // A caller's mask of half the image width: work scale 2; the context's own plane: only the size.
  uint8_t own[32 * 24];
  std::memset(own, 200, sizeof(own));
  KFS_MaskView view{32, 24, 0, 32, own};
  ASSERT_EQ(KFS_SkinMaskSet(c, &view), 0);
  // The work scale is image width over mask width, rounded down: 64 / 32 = 2, later 64 / 16 = 4
  // and 64 / 21 = 3.
  EXPECT_EQ(c->scale, 2);
  EXPECT_NE(c->mask.pixels, own);
  EXPECT_EQ(c->mask.rect.right, 32);
  // This view points at the context's own plane, so the pixels stay where they are and only the
  // dimensions and the scale change.
  KFS_MaskView self{16, 12, 0, c->mask.pitch, c->mask.pixels};
  uint8_t* before = c->mask.pixels;
  ASSERT_EQ(KFS_SkinMaskSet(c, &self), 0);
  EXPECT_EQ(c->mask.pixels, before);
  EXPECT_EQ(c->mask.width, 16);
  EXPECT_EQ(c->scale, 4);
  KFS_MaskView third{21, 24, 0, 32, own};
  ASSERT_EQ(KFS_SkinMaskSet(c, &third), 0);
  EXPECT_EQ(c->scale, 3);
  EXPECT_EQ(KFS_SkinMaskSet(c, nullptr), 0);
  // Wider than the image would make a work scale of 0.
  uint8_t wide[80];
  KFS_MaskView tooWide{80, 1, 0, 80, wide};
  EXPECT_EQ(KFS_SkinMaskSet(c, &tooWide), KFS_ERR_ARGUMENT);
  // Neither the null view, which is accepted, nor the refused one (64 / 80 = 0) disturbs the scale
  // set before.
  EXPECT_EQ(c->scale, 3);

  // The installed mask is returned as it stands until the next image.
  KFS_MaskView out{};
  ASSERT_EQ(KFS_SkinMaskDetect(c, nullptr, nullptr, &out), 0);
  // The caller gets the context's plane itself and not a copy, so the view must not be used after
  // the next image is set.
  EXPECT_EQ(out.pixels, c->mask.pixels);
  EXPECT_EQ(out.width, 21);

  KFS_FaceInput none{nullptr, nullptr, nullptr, 0, 0};
  ASSERT_EQ(KFS_SetInputImage(c, &rec, &none), 0);
  EXPECT_EQ(c->mask.pixels, nullptr);
  EXPECT_EQ(c->rects, nullptr);
  EXPECT_EQ(c->outlines, nullptr);
  // Filled with recognisable values, to show that the failing call leaves the caller's view alone.
  out = KFS_MaskView{1, 1, 1, 1, own};
  EXPECT_EQ(KFS_SkinMaskDetect(c, nullptr, nullptr, &out), KFS_ERR_NO_FACE);
  EXPECT_EQ(out.pixels, own);  // untouched
  EXPECT_EQ(KFS_SetInputImage(c, nullptr, &none), KFS_ERR_ARGUMENT);
  EXPECT_EQ(KFS_SetInputImage(nullptr, &rec, &none), KFS_ERR_ARGUMENT);
  EXPECT_EQ(KFS_SkinMaskDetect(nullptr, nullptr, nullptr, nullptr), KFS_ERR_ARGUMENT);
  KFS_Release(c);
  EXPECT_EQ(mm.InUse(), 0u);
}

TEST(SkinContext, FailedCopyLeavesWhatWasCopied) {
  // Room for the context and the rectangles, not for large outline copies.
  TestManager mm(6000);
  KFS_SkinContext* c = nullptr;
  ASSERT_EQ(KFS_Init(mm.mgr, 0, &c), 0);
  OwnedImage img(KFS_LAYOUT_YUYV, 8, 8);
  KFS_Rect rect{0, 0, 4, 4};
  // Even at two bytes a point, 4000 points would need 8000 bytes, more than the 6000 of the
  // manager.
  static KVX_Point many[4000];
  KVX_OutlineRef ref{many, 4000};
  KFS_FaceInput faces{&rect, nullptr, &ref, 1, 0};
  EXPECT_EQ(KFS_SetInputImage(c, &img.im, &faces), KFS_ERR_MEMORY);
  // The rectangles copied before the failure stay in the context, and the release has to free
  // them.
  EXPECT_NE(c->rects, nullptr);
  KFS_Release(c);
  EXPECT_EQ(mm.InUse(), 0u);
}

TEST(SkinContext, FindMaskSeedSearchesRings) {
  uint8_t m[6 * 6] = {};
  int32_t x = -1, y = -1;
  // With no sample set, the search falls back to a position right of the centre: min(2 + 3, 6) =
  // 5, on the centre's row.
  KFS_FindMaskSeed(m, 6, 6, 6, 2, 2, &x, &y);
  EXPECT_EQ(x, 5);  // min(cx + width / 2, width)
  EXPECT_EQ(y, 2);
  m[4 * 6 + 3] = 1;  // (3, 4): ring 2 below
  m[0 * 6 + 1] = 1;  // (1, 0): ring 2 above, met first on its column
  KFS_FindMaskSeed(m, 6, 6, 6, 2, 2, &x, &y);
  // Both samples lie two rows from the centre, so distance does not decide; column 1 is visited
  // before column 3.
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 0);
  // At a size of 1 by 1 there is no ring to search and the centre comes back unchanged, even
  // though (7, 8) lies outside the array.
  KFS_FindMaskSeed(m, 1, 1, 6, 7, 8, &x, &y);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 8);
}

}  // namespace
