#pragma once
// The colour arithmetic of the colour selector, free of any window: style colours 0x00BBGGRR to hue,
// saturation and value and back (the hexcone model), the hue strip's position to a hue and back, and
// the saturation/value field's geometry (where a pointer picks, where the spot sits for a colour).

#include <cstdint>

namespace MyApp {

// Hue in degrees 0-360 (kNoHue for a grey), saturation and value 0-1.
struct HsvColor {
  double h = 0;
  double s = 0;
  double v = 0;
};

// The hue of a colour without one (red = green = blue).
inline constexpr double kNoHue = -1;

// The hue strip runs from position 0 to 180 in steps of 0.5; both ends are red.
inline constexpr double kHueStripMaximum = 180;
inline constexpr double kHueStripStep = 0.5;

// Red in bits 0-7, green 8-15, blue 16-23; bits 24-31 are ignored.
HsvColor RgbToHsv(int32_t color);
// The hexcone conversion; each component is 255 x its value truncated, its low 8 bits kept. A negative
// hue gives black.
int32_t HsvToRgb(double h, double s, double v);

// Position 0 is hue 0, any other position p is hue 360 - 2p.
double HueOfPosition(double position);
// (360 - h) / 2, with 180 mapped to 0.
double PositionOfHue(double hue);

// The field of saturation (left 0, right 1) and value (top 1, bottom 0) with a round spot of radius r
// whose top left corner is placed on the field.
class CColorFieldModel {
 public:
  CColorFieldModel() = default;
  CColorFieldModel(double width, double height, double spotRadius)
      : m_width(width), m_height(height), m_radius(spotRadius) {}

  double GetWidth() const { return m_width; }
  double GetHeight() const { return m_height; }
  double GetSpotRadius() const { return m_radius; }

  // A pointer at (x, y) relative to the field's top left corner, clamped onto the field (a value that is
  // not a number becomes 0).
  void ClampPoint(double* x, double* y) const;
  // The spot's top left corner for a centre on the field.
  double SpotLeftOf(double x) const { return x - m_radius; }
  double SpotTopOf(double y) const { return y - m_radius; }
  // Saturation and value under the spot whose top left corner is (left, top).
  double SaturationAt(double left) const { return (left + m_radius) / m_width; }
  double ValueAt(double top) const { return 1 - (top + m_radius) / m_height; }
  // The spot's top left corner for a saturation and value.
  double SpotLeftFor(double saturation) const { return saturation * m_width - m_radius; }
  double SpotTopFor(double value) const { return m_height - value * m_height - m_radius; }
  // The colour a pointer at (x, y) picks for a hue strip position (the point is clamped first).
  int32_t PickColor(double position, double x, double y) const;

 private:
  double m_width = 0;
  double m_height = 0;
  double m_radius = 0;
};

}  // namespace MyApp
