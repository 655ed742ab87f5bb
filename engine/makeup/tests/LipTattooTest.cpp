#include "engine/makeup/LipTattoo.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Photo {
  std::vector<uint8_t> bytes;
  KVX_Image rec{};
  Photo(int32_t w, int32_t h, uint8_t y = 150) : bytes(static_cast<size_t>(w) * h * 2) {
    for (size_t i = 0; i < bytes.size(); i += 2) bytes[i] = y, bytes[i + 1] = 128;
    rec.format = 0x23;
    rec.width = w;
    rec.height = h;
    rec.plane[0] = bytes.data();
    rec.pitch[0] = 2 * w;
  }
  KFM_Image Internal() const {
    KFM_Image im;
    KFM_ImportImage(&im, &rec);
    return im;
  }
};

// A colour model 60 x 30: a red band over a blue ground; anchors in lip order.
struct Model {
  std::vector<uint8_t> px = std::vector<uint8_t>(60 * 30 * 3);
  KVX_Point anchors[6] = {{0, 15}, {30, 2}, {59, 15}, {30, 28}, {30, 13}, {30, 17}};
  KFM_ModelSlot slot{};
  explicit Model(bool neutral) {
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 60; ++x) {
        uint8_t* p = &px[static_cast<size_t>((y * 60 + x) * 3)];
        const bool band = y >= 8 && y < 22 && x >= 10 && x < 50;
        if (neutral)
          p[0] = p[1] = p[2] = band ? 60 : 128;
        else
          p[0] = band ? 40 : 200, p[1] = 40, p[2] = band ? 220 : 40;
      }
    slot = {{KFM_FMT_BGR24, 60, 30, {px.data(), nullptr, nullptr, nullptr}, {180, 0, 0, 0}}, anchors, 6};
  }
};

KFM_LipAnchorSet Lips() {
  return {{{100, 100}, {130, 88}, {160, 100}, {130, 114}, {130, 98}, {130, 103}}};
}

TEST(LipTattoo, EffectChecks) {
  KFM_Engine* e = nullptr;
  ASSERT_EQ(KFM_InitialEngine(nullptr, &e), KFM_OK);
  Photo photo(320, 240);
  EXPECT_EQ(KFM_LipTattoos(nullptr, &photo.rec), KFM_ERR_ARGUMENT);
  EXPECT_EQ(KFM_LipTattoos(e, &photo.rec), KFM_ERR_NO_GEOMETRY);
  std::vector<KVX_Point> p(95, KVX_Point{130, 100});
  p[75] = {100, 100}, p[78] = {130, 88}, p[81] = {160, 100}, p[84] = {130, 114}, p[89] = {130, 98},
  p[93] = {130, 103};
  ASSERT_EQ(KFM_SetInputLineth(e, p.data(), 95), KFM_OK);
  const std::vector<uint8_t> before = photo.bytes;
  EXPECT_EQ(KFM_LipTattoos(e, &photo.rec), KFM_OK) << "level 0";
  EXPECT_EQ(photo.bytes, before);
  KFM_ReleaseEngine(e);
  // Missing model and wrong anchor count, before anything changes.
  KFM_Image im = photo.Internal();
  const KFM_LipAnchorSet a = Lips();
  std::vector<uint8_t> mp(80 * 40, 255);
  const KVX_Mask lip{mp.data(), 80, 90, 80, 170, 120};
  EXPECT_EQ(KFM_ApplyLipTattoo(nullptr, &im, &a, nullptr, &lip, 100), KFM_ERR_NO_MODEL);
  Model m(false);
  m.slot.pointCount = 5;
  EXPECT_EQ(KFM_ApplyLipTattoo(nullptr, &im, &a, &m.slot, &lip, 100), KFM_ERR_POINTS);
  EXPECT_EQ(photo.bytes, before);
}

TEST(LipTattoo, ColourModelOnTheLipsOnly) {
  Photo photo(320, 240);
  KFM_Image im = photo.Internal();
  const KFM_LipAnchorSet a = Lips();
  // Lip mask: 255 on the left half of the mouth, 0 on the right half.
  std::vector<uint8_t> mp(80 * 40, 0);
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 40; ++x) mp[static_cast<size_t>(y * 80 + x)] = 255;
  const KVX_Mask lip{mp.data(), 80, 90, 80, 170, 120};
  Model m(false);
  ASSERT_EQ(KFM_ApplyLipTattoo(nullptr, &im, &a, &m.slot, &lip, 100), KFM_OK);
  auto luma = [&](int32_t x, int32_t y) { return photo.bytes[(static_cast<size_t>(y) * 320 + x) * 2]; };
  EXPECT_NE(luma(120, 100), 150) << "on the lips";
  EXPECT_EQ(luma(145, 100), 150) << "lip mask 0: neutral";
  EXPECT_EQ(luma(130, 60), 150) << "outside the lip mask";
}

TEST(LipTattoo, CoincidingAnchorsAndSeedOutside) {
  // Model anchors 3 and 5 together and face anchors 3 and 5 together: the thickness fit must not
  // divide by the model's zero lower-lip thickness.
  Photo photo(320, 240);
  KFM_Image im = photo.Internal();
  KFM_LipAnchorSet a = Lips();
  a.p[3] = a.p[5];
  std::vector<uint8_t> mp(80 * 40, 255);
  const KVX_Mask lip{mp.data(), 80, 90, 80, 170, 120};
  Model m(false);
  m.anchors[3] = m.anchors[5];
  EXPECT_EQ(KFM_ApplyLipTattoo(nullptr, &im, &a, &m.slot, &lip, 100), KFM_OK);
  // The mouth-opening fade with a seed outside the overlap fills and fades nothing.
  Model n(true);
  KFM_Image layer = n.slot.image;
  const std::vector<uint8_t> before = n.px;
  const KVX_Rect r{100, 85, 160, 115};
  EXPECT_EQ(KFM_TattooFadeMouthOpening(nullptr, &im, &lip, &layer, r, {10, 10}, KFM_TATTOO_NEUTRAL), KFM_OK);
  EXPECT_EQ(n.px, before);
}

TEST(LipTattoo, NeutralLayerAndNonYuvImages) {
  // A neutral layer gives every pixel back (grey converts exactly), at the full strength too.
  Photo photo(64, 16, 150);
  KFM_Image im = photo.Internal();
  std::vector<uint8_t> grey(64 * 16 * 3, 128);
  const KFM_Image layer{KFM_FMT_BGR24, 64, 16, {grey.data(), nullptr, nullptr, nullptr}, {192, 0, 0, 0}};
  const std::vector<uint8_t> before = photo.bytes;
  KFM_TattooBlend(&im, &layer, {0, 0, 64, 16}, KFM_TATTOO_NEUTRAL, 204);
  EXPECT_EQ(photo.bytes, before);
  // A strong layer on a three-byte colour image changes nothing.
  std::vector<uint8_t> rgb(64 * 16 * 3, 90), dark(64 * 16 * 3, 10);
  KFM_Image bgr{KFM_FMT_BGR24, 64, 16, {rgb.data(), nullptr, nullptr, nullptr}, {192, 0, 0, 0}};
  const KFM_Image strong{KFM_FMT_BGR24, 64, 16, {dark.data(), nullptr, nullptr, nullptr}, {192, 0, 0, 0}};
  KFM_TattooBlend(&bgr, &strong, {0, 0, 64, 16}, KFM_TATTOO_NEUTRAL, 204);
  EXPECT_EQ(rgb, std::vector<uint8_t>(64 * 16 * 3, 90));
  // An odd left edge skips the first column.
  KFM_TattooBlend(&im, &strong, {1, 0, 65, 16}, KFM_TATTOO_NEUTRAL, 204);
  EXPECT_EQ(photo.bytes[0], 150);
  EXPECT_EQ(photo.bytes[2], 150);
  EXPECT_LT(photo.bytes[4], 150);
}

}  // namespace
