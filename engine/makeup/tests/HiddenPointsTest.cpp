// Covered lips and brows on the sample portrait with its hand-placed outline: a skin-coloured patch
// (a hand) over the left half of the lips and a hair-coloured one over brow A are found, and the
// lipstick and brow colour leave them bare, while the bare photo keeps every point seen and its
// makeup unchanged.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/frame/tests/FramePhoto.h"
#include "engine/makeup/Eyebrow.h"
#include "engine/makeup/HiddenPoints.h"
#include "engine/makeup/Lipstick.h"
#include "engine/makeup/MakeupEngine.h"
#include "engine/makeup/tests/ShippedModels.h"
#include "testdata/MissingTool.h"

namespace {

struct Rect {
  int32_t x0, y0, x1, y1;
  bool Holds(int32_t x, int32_t y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// Over the left half of the lips (corner 75 to the upper middle 78) and over brow A with the skin
// above it, in the photo's pixels.
constexpr Rect kHand{224, 263, 267, 301};
constexpr Rect kHair{172, 159, 253, 190};
// A moustache over the whole mouth or over the upper lip alone (down to the inner lip line), and the
// shade of a smile's corner over the lips' left half.
constexpr Rect kMoustache{218, 260, 312, 303};
constexpr Rect kUpperMoustache{218, 260, 312, 277};
constexpr Rect kShade = kHand;

// kUpperMoustacheInShade: the upper-lip moustache, then the shade over its left half too.
enum class Cover { kNone, kHand, kHair, kMoustache, kUpperMoustache, kShade, kUpperMoustacheInShade };

constexpr uint32_t kMakeupYuyv = 0x23;  // the makeup library's caller code of Y0 U Y1 V

// Seeded noise, so the patches have a texture of their own.
int32_t Noise(uint32_t* seed, int32_t spread) {
  *seed = *seed * 1103515245u + 12345u;
  return static_cast<int32_t>((*seed >> 16) % static_cast<uint32_t>(2 * spread + 1)) - spread;
}

// A hand: a light skin tone shading across the patch. Hair and a moustache: dark brown strands. A
// shade: the photo itself at a third of its light, so the lips keep their edges but lose their red.
void Paste(framephoto::Rgb* rgb, Cover cover) {
  uint32_t seed = 5;
  if (cover == Cover::kUpperMoustacheInShade) {
    Paste(rgb, Cover::kUpperMoustache);
    cover = Cover::kShade;
  }
  const Rect r = cover == Cover::kHand             ? kHand
                 : cover == Cover::kHair           ? kHair
                 : cover == Cover::kMoustache      ? kMoustache
                 : cover == Cover::kUpperMoustache ? kUpperMoustache
                                                   : kShade;
  for (int32_t y = r.y0; y < r.y1; ++y)
    for (int32_t x = r.x0; x < r.x1; ++x) {
      uint8_t* p = &rgb->px[(static_cast<size_t>(y) * rgb->w + x) * 3];
      if (cover == Cover::kShade) {
        for (int32_t c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(p[c] / 3);
      } else if (cover == Cover::kHand) {
        const int32_t s = (x - r.x0) * 10 / (r.x1 - r.x0) + Noise(&seed, 5);
        p[0] = static_cast<uint8_t>(214 + s), p[1] = static_cast<uint8_t>(160 + s),
        p[2] = static_cast<uint8_t>(132 + s);
      } else {
        const int32_t s = 18 * ((x * 7 + y * 3) % 11) / 11 + Noise(&seed, 6);
        p[0] = static_cast<uint8_t>(48 + s), p[1] = static_cast<uint8_t>(32 + s),
        p[2] = static_cast<uint8_t>(22 + s);
      }
    }
}

class HiddenPointsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!framephoto::ReadJpeg(framephoto::SamplePath("grace_hopper.jpg"), &rgb_, &why))
      SKIP_OR_FAIL_MISSING(why);
    outline_ = framephoto::ReadOutline(std::string(LUMETRIX_TESTDATA) + "/engine/outline/grace_hopper.txt");
    ASSERT_EQ(outline_.size(), 95u);
    models_ = makeuptest::ShippedModels();
    ASSERT_FALSE(models_.empty());
  }

  framephoto::Photo Photo(Cover cover) const {
    framephoto::Rgb rgb = rgb_;
    if (cover != Cover::kNone) Paste(&rgb, cover);
    framephoto::Photo photo = framephoto::Convert(rgb, KVX_FMT_YUYV);
    photo.image.format = kMakeupYuyv;
    photo.image.plane[0] = photo.plane[0].data();
    return photo;
  }

  std::set<int32_t> Hidden(Cover cover) const {
    framephoto::Photo photo = Photo(cover);
    KFM_Image im;
    KFM_ImportImage(&im, &photo.image);
    uint8_t seen[KVX_OUTLINE_POINTS];
    KFM_FindHiddenPoints(&im, outline_.data(), seen);
    std::set<int32_t> hidden;
    for (int32_t i = 0; i < KVX_OUTLINE_POINTS; ++i)
      if (!seen[i]) hidden.insert(i);
    return hidden;
  }

  // The photo after lipstick (lips) or brow colour (brows), with the check on or off.
  std::vector<uint8_t> Made(Cover cover, bool lips, bool check) const {
    framephoto::Photo photo = Photo(cover);
    KFM_Image im;
    KFM_ImportImage(&im, &photo.image);
    KFM_Engine* e = nullptr;
    EXPECT_EQ(KFM_InitialEngine(nullptr, &e), KFM_OK);
    EXPECT_EQ(KFM_SetInputImage(e, &im), KFM_OK);
    EXPECT_EQ(KFM_SetModelData(e, models_.data(), static_cast<int32_t>(models_.size())), KFM_OK);
    EXPECT_EQ(KFM_SetInputLineth(e, outline_.data(), KFM_OUTLINE_FULL), KFM_OK);
    KFM_SetHiddenCheck(e, check ? 1 : 0);
    if (lips) {
      KFM_SetLipStickIntensity(e, 80);
      KFM_SetLipStickColor(e, 0x4a20c0);
      KFM_SetLipGlossIntensity(e, 0);  // the gloss's brightness cut reads the whole mask
      EXPECT_EQ(KFM_LipStick(e, &photo.image), KFM_OK);
    } else {
      KFM_SetEyebrowIntensity(e, KFM_DEFAULT_LEVEL);
      KFM_SetEyeBrowColor(e, 0x18243a);
      KFM_SetEyebrowThickness(e, 60);
      EXPECT_EQ(KFM_Eyebrow(e, &photo.image), KFM_OK);
    }
    KFM_ReleaseEngine(e);
    return photo.plane[0];
  }

  // Pixels of rect r that differ between two packed photos (a pair counts for both its pixels).
  int64_t Changed(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, const Rect& r) const {
    const int32_t w = rgb_.w & ~1;
    int64_t n = 0;
    for (int32_t y = r.y0; y < r.y1; ++y)
      for (int32_t x = r.x0; x < r.x1; ++x) {
        const size_t i = (static_cast<size_t>(y) * w + x) * 2,
                     pair = (static_cast<size_t>(y) * w + (x & ~1)) * 2;
        n += a[i] != b[i] || a[pair + 1] != b[pair + 1] || a[pair + 3] != b[pair + 3];
      }
    return n;
  }

  framephoto::Rgb rgb_;
  std::vector<KVX_Point> outline_;
  std::vector<uint8_t> models_;
};

TEST_F(HiddenPointsTest, FindsTheCoveredPointsAndOnlyThem) {
  EXPECT_TRUE(Hidden(Cover::kNone).empty()) << "the bare portrait shows every point";

  const std::set<int32_t> hand = Hidden(Cover::kHand);
  for (const int32_t i : {75, 76, 77, 85, 86, 87, 88, 94}) EXPECT_TRUE(hand.count(i)) << "lip point " << i;
  for (const int32_t i : {79, 80, 81, 82, 83, 90, 91, 92}) EXPECT_FALSE(hand.count(i)) << "lip point " << i;
  for (const int32_t i : hand) EXPECT_TRUE(i >= 75 && i <= 94) << "point " << i << " is not under the hand";

  const std::set<int32_t> hair = Hidden(Cover::kHair);
  std::set<int32_t> browA;
  for (int32_t i = 19; i <= 28; ++i) browA.insert(i);
  EXPECT_EQ(hair, browA) << "brow A and nothing else";
}

// Hair over the lips is told from shade by where it lies: a moustache covers the middle of the mouth,
// a dark corner alone is a smile's shade (or a beard beside the lips) and the lips there still show;
// a moustache over the upper lip alone counts where the shade darkens the lower lip too.
TEST_F(HiddenPointsTest, HairOverTheLipsCoversTheirMiddle) {
  std::set<int32_t> lips;
  for (int32_t i = KFM_FIRST_LIP_POINT; i <= KFM_LAST_LIP_POINT; ++i) lips.insert(i);
  const struct {
    const char* what;
    Cover cover;
    std::set<int32_t> hidden;
  } kCases[] = {
      {"a moustache over the whole mouth", Cover::kMoustache, lips},
      {"shade over the left half", Cover::kShade, {}},
      {"shade over the left half of a moustache on the upper lip",
       Cover::kUpperMoustacheInShade,
       {75, 76, 77, 85, 86, 87, 88, 94}},
  };
  for (const auto& c : kCases) EXPECT_EQ(Hidden(c.cover), c.hidden) << c.what;
}

TEST_F(HiddenPointsTest, LipstickLeavesTheHandBare) {
  const std::vector<uint8_t> before = Photo(Cover::kHand).plane[0];
  const std::vector<uint8_t> checked = Made(Cover::kHand, true, true);
  const std::vector<uint8_t> unchecked = Made(Cover::kHand, true, false);
  // Past the fade (a tenth of the mouth's 72 pixels) the lips are painted as without the check.
  const Rect rightLips{kHand.x1 + 4 + 8, 268, 300, 296};
  EXPECT_GT(Changed(before, unchecked, kHand), 100) << "without the check the hand is painted";
  // The lips are left bare up to halfway between the last covered point (77) and the first seen
  // one (78), less the pixel pair whose colour the two halves share.
  const Rect covered{kHand.x0, kHand.y0, (255 + 267) / 2 - 2, kHand.y1};
  EXPECT_EQ(Changed(before, checked, covered), 0);
  EXPECT_GT(Changed(before, checked, rightLips), 200) << "the lips the photo shows are painted";
  EXPECT_EQ(Changed(unchecked, checked, rightLips), 0) << "and painted as before";
  // Between them the colour fades in rather than starting at a cut: painted, and fainter than
  // without the check.
  const Rect fade{(255 + 267) / 2 + 2, 268, (255 + 267) / 2 + 6, 296};
  EXPECT_GT(Changed(before, checked, fade), 20) << "the fade is painted";
  EXPECT_GT(Changed(unchecked, checked, fade), 20) << "fainter than the lips beyond it";
}

TEST_F(HiddenPointsTest, BrowColourLeavesTheHairBare) {
  const std::vector<uint8_t> before = Photo(Cover::kHair).plane[0];
  const std::vector<uint8_t> checked = Made(Cover::kHair, false, true);
  const std::vector<uint8_t> unchecked = Made(Cover::kHair, false, false);
  const Rect browB{280, 160, 360, 190};
  EXPECT_GT(Changed(before, unchecked, kHair), 100) << "without the check the hair is painted";
  EXPECT_EQ(Changed(before, checked, kHair), 0);
  EXPECT_GT(Changed(before, checked, browB), 100) << "brow B is still coloured";
}

TEST_F(HiddenPointsTest, BarePortraitMakeupIsUnchanged) {
  for (const bool lips : {true, false})
    EXPECT_EQ(Made(Cover::kNone, lips, true), Made(Cover::kNone, lips, false))
        << (lips ? "lipstick" : "brows");
}

}  // namespace
