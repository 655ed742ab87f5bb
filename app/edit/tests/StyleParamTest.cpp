/*
 * Checks the rules of the style and spot blocks in memory: which switches add up to an enabled
 * effect, how a colour number and its text convert into each other, and how a spot list fills up
 * and compares. Each test starts from value-initialised blocks, so a case turns on only the fields
 * it names.
 */
#include <gtest/gtest.h>

#include "app/edit/StyleParam.h"

namespace {

using namespace MyApp;

TEST(StyleEffect, SwitchesAndEnableFlagsOnly) {
  struct Case {
    const char* name;
    void (*fill)(tagStyleParam&);
    int32_t expected;
  };
  // An effect counts only with both its own flag and its group's switch: skinBrightEnable with
  // enableSkin gives 1, skinCleanEnable alone gives 0. An intensity never counts, and deblemish
  // needs two flags of its own besides the group.
  const Case cases[] = {
      {"empty", [](tagStyleParam&) {}, 0},
      {"lipstick intensity only", [](tagStyleParam& b) { b.enableMakeup = 1, b.lipstickIntensity = 80; }, 0},
      {"deblemish pair",
       [](tagStyleParam& b) { b.enableCleanup = 1, b.deBlemishEnable = 1, b.deBlemishTotalEnable = 1; }, 1},
      {"deblemish half", [](tagStyleParam& b) { b.enableCleanup = 1, b.deBlemishEnable = 1; }, 0},
      {"skin group off", [](tagStyleParam& b) { b.skinCleanEnable = 1; }, 0},
      {"skin group on", [](tagStyleParam& b) { b.enableSkin = 1, b.skinBrightEnable = 1; }, 1},
      {"lipstick", [](tagStyleParam& b) { b.enableMakeup = 1, b.lipstickEnable = 1; }, 1},
      {"unkeyed word", [](tagStyleParam& b) { b.enableMakeup = 1, b.unkeyedSwitch = 1; }, 1},
      {"makeup effect, cleanup group", [](tagStyleParam& b) { b.enableCleanup = 1, b.eyeBrowEnable = 1; }, 0},
      {"smile", [](tagStyleParam& b) { b.enableCleanup = 1, b.smileEnable = 1; }, 1},
  };
  for (const Case& c : cases) {
    tagStyleParam block{};
    c.fill(block);
    EXPECT_EQ(tagStyleParam::HasEnabledEffect(&block), c.expected) << c.name;
  }
  EXPECT_EQ(tagStyleParam::HasEnabledEffect(nullptr), 0);
  EXPECT_EQ(tagStyleParam::MakeDefault().lipstickColor, kDefaultLipstickColor);
}

TEST(StyleColor, TextFormsBothWays) {
  // The number keeps red in its lowest byte while the text puts red first, so 0xFF becomes
  // "#ff0000".
  EXPECT_EQ(ColorToText(0xFF), "#ff0000");
  EXPECT_EQ(ColorToText(kDefaultLipstickColor), "#ffa8ba");
  EXPECT_EQ(TextToColor("#FF0000"), 0xFF);
  EXPECT_EQ(TextToColor("#ff0000"), 0xFF);
  EXPECT_EQ(TextToColor("#ffa8ba"), kDefaultLipstickColor);
  // Without a leading "#" the text is read as a decimal number.
  EXPECT_EQ(TextToColor("255"), 255);
  EXPECT_EQ(TextToColor(""), 0);
  EXPECT_EQ(TextToColor("#ff"), 0);  // too short: nothing read past the text
}

TEST(SpotList, CapsAtTheLimitAndComparesEverySlot) {
  tagSpotParam a{};
  for (int32_t i = 0; i < kMaxSpots; ++i) ASSERT_TRUE(a.AddSpot(i, i, 3));
  EXPECT_EQ(a.exists, 1);
  // Copied once the list is full, to show that a refused spot changes nothing.
  const tagSpotParam full = a;
  EXPECT_FALSE(a.AddSpot(1, 1, 1));
  EXPECT_TRUE(a == full);

  tagSpotParam b{}, c{};
  b.AddSpot(5, 6, 7);
  c.AddSpot(5, 6, 7);
  EXPECT_TRUE(b == c);
  // Equality covers unused slots too, so two lists with the same single spot differ through
  // leftovers in slot 200.
  c.spots[200].x = 9;  // beyond the count
  EXPECT_FALSE(b == c);
}

}  // namespace
