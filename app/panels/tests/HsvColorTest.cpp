// The colour selector's arithmetic without a window: RGB to HSV and back, the hue strip's positions,
// and the field's picking geometry.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "app/panels/HsvColor.h"

namespace MyApp {
namespace {

TEST(HsvColor, KnownColoursConvertBothWays) {
  struct Case {
    int32_t color;  // 0x00BBGGRR
    double h, s, v;
  };
  const Case cases[] = {
      {0x0000FF, 0, 1, 1},                        // red
      {0x00FF00, 120, 1, 1},                      // green
      {0xFF0000, 240, 1, 1},                      // blue
      {0x00FFFF, 60, 1, 1},                       // yellow
      {0xFFFF00, 180, 1, 1},                      // cyan
      {0xFF00FF, 300, 1, 1},                      // magenta
      {0x7F00FF, 360 - 60.0 * 0x7F / 255, 1, 1},  // red above blue above green
      {0x000000, kNoHue, 0, 0},                   // black
      {0x808080, kNoHue, 0, 128.0 / 255},         // grey
  };
  for (const Case& c : cases) {
    const HsvColor hsv = RgbToHsv(c.color);
    EXPECT_NEAR(hsv.h, c.h, 1e-9) << std::hex << c.color;
    EXPECT_NEAR(hsv.s, c.s, 1e-9) << std::hex << c.color;
    EXPECT_NEAR(hsv.v, c.v, 1e-9) << std::hex << c.color;
    if (hsv.h != kNoHue) {
      EXPECT_EQ(HsvToRgb(hsv.h, hsv.s, hsv.v), c.color) << std::hex << c.color;
    }
  }
}

TEST(HsvColor, TiesGoToRedThenGreen) {
  // Red and green both the maximum: the red rule (G >= B) gives 60; green and blue: the green rule.
  EXPECT_DOUBLE_EQ(RgbToHsv(0x0000FFFF).h, 60);
  EXPECT_DOUBLE_EQ(RgbToHsv(0x00FFFF00).h, 180);
  // Bits 24-31 never take part.
  EXPECT_DOUBLE_EQ(RgbToHsv(static_cast<int32_t>(0xFF0000FFu)).h, 0);
}

TEST(HsvColor, RoundTripKeepsEveryByteOfAGridOfColours) {
  // The conversion truncates, so a round trip may lose one step in a component; never more.
  for (int32_t r = 0; r < 256; r += 17)
    for (int32_t g = 0; g < 256; g += 15)
      for (int32_t b = 0; b < 256; b += 51) {
        const int32_t color = r | g << 8 | b << 16;
        const HsvColor hsv = RgbToHsv(color);
        const int32_t back = HsvToRgb(hsv.h == kNoHue ? 0 : hsv.h, hsv.s, hsv.v);
        for (int shift : {0, 8, 16})
          ASSERT_LE(std::abs(((back >> shift) & 0xFF) - ((color >> shift) & 0xFF)), 1)
              << std::hex << color << " -> " << back;
      }
}

TEST(HsvColor, NegativeHueIsBlackAndSectorsFollowTheHexcone) {
  EXPECT_EQ(HsvToRgb(kNoHue, 1, 1), 0);
  EXPECT_EQ(HsvToRgb(-120, 1, 1), 0);
  // One hue per sector at full saturation and value: (v, t, p), (q, v, p), ... of the hexcone.
  EXPECT_EQ(HsvToRgb(30, 1, 1), 0x007FFF);  // t = 0.5: green 127
  EXPECT_EQ(HsvToRgb(90, 1, 1), 0x00FF7F);  // q = 0.5: red 127
  EXPECT_EQ(HsvToRgb(150, 1, 1), 0x7FFF00);
  EXPECT_EQ(HsvToRgb(210, 1, 1), 0xFF7F00);
  EXPECT_EQ(HsvToRgb(270, 1, 1), 0xFF007F);
  EXPECT_EQ(HsvToRgb(330, 1, 1), 0x7F00FF);
  // Saturation 0 is grey whatever the hue; value 0 is black.
  EXPECT_EQ(HsvToRgb(200, 0, 0.5), 0x7F7F7F);
  EXPECT_EQ(HsvToRgb(200, 1, 0), 0);
}

TEST(HsvColor, HueStripPositions) {
  struct Case {
    double position, hue;
  };
  const Case cases[] = {{0, 0}, {30, 300}, {60, 240}, {90, 180}, {120, 120}, {150, 60}, {0.5, 359}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(HueOfPosition(c.position), c.hue) << c.position;
    EXPECT_DOUBLE_EQ(PositionOfHue(c.hue), c.position) << c.hue;
  }
  // Both ends are red; coming back from hue 0 lands on position 0, never 180.
  EXPECT_DOUBLE_EQ(HueOfPosition(180), 0);
  EXPECT_DOUBLE_EQ(PositionOfHue(0), 0);
}

TEST(ColorField, PickingClampsOntoTheFieldAndPlacesTheSpot) {
  const CColorFieldModel field(200, 100, 6);
  double x = -30, y = 250;
  field.ClampPoint(&x, &y);
  EXPECT_DOUBLE_EQ(x, 0);
  EXPECT_DOUBLE_EQ(y, 100);
  x = std::nan("");
  y = 40;
  field.ClampPoint(&x, &y);
  EXPECT_DOUBLE_EQ(x, 0) << "not a number becomes 0";
  // Right border at the top: saturation 1, value 1 (pure hue); the bottom is black whatever the x.
  EXPECT_EQ(field.PickColor(0, 500, -5), 0x0000FF);
  EXPECT_EQ(field.PickColor(60, 500, -5), 0xFF0000);
  EXPECT_EQ(field.PickColor(60, 120, 300), 0);
  // The spot's corner and the saturation/value it stands for agree both ways.
  EXPECT_DOUBLE_EQ(field.SpotLeftOf(200), 194);
  EXPECT_DOUBLE_EQ(field.SaturationAt(field.SpotLeftFor(0.25)), 0.25);
  EXPECT_DOUBLE_EQ(field.ValueAt(field.SpotTopFor(0.75)), 0.75);
  EXPECT_DOUBLE_EQ(field.SpotTopFor(1), -6) << "value 1 puts the spot's centre on the top edge";
}

}  // namespace
}  // namespace MyApp
