/*
 * Converts between packed colours, with red in the low byte, and hue, saturation and value, and
 * maps a colour picker's hue strip and field to them. Hue is in degrees, saturation and value run
 * from 0 to 1. PickColor joins the parts: it clamps the point, turns the strip position into a hue
 * and passes both to HsvToRgb.
 */
#include "app/panels/HsvColor.h"

#include <algorithm>
#include <cmath>

namespace MyApp {
namespace {

// 255 x a component truncated toward zero, its low 8 bits kept (out-of-range input never traps).
uint32_t ComponentByte(double unit) {
  const double scaled = unit * 255;
  // Converting a double beyond the int64_t range is undefined, so huge and non-finite values
  // become 0 first. In range, 0.5 gives 127.5 and then 127.
  if (!std::isfinite(scaled) || std::fabs(scaled) > 1e15) return 0;
  return static_cast<uint32_t>(static_cast<int64_t>(scaled)) & 0xFFu;
}

}  // namespace

HsvColor RgbToHsv(int32_t color) {
  const auto bits = static_cast<uint32_t>(color);
  const double r = bits & 0xFF, g = (bits >> 8) & 0xFF, b = (bits >> 16) & 0xFF;
  const double max = std::max({r, g, b});
  const double min = std::min({r, g, b});
  HsvColor out;
  out.v = max / 255;
  out.s = max == 0 ? 0 : (max - min) / max;
  const double d = max - min;
  if (d == 0) {
    out.h = kNoHue;
  } else if (max == r && g >= b) {
    out.h = 60 * (g - b) / d;
  } else if (max == r) {
    // With blue above green the quotient is negative, and 360 brings it back into range: red 255,
    // green 0, blue 255 gives -60, then 300.
    out.h = 60 * (g - b) / d + 360;
  } else if (max == g) {
    out.h = 60 * (b - r) / d + 120;
  } else {
    out.h = 60 * (r - g) / d + 240;
  }
  return out;
}

int32_t HsvToRgb(double h, double s, double v) {
  // Any negative hue (the grey's kNoHue too) is black; truncating -1 / 60 to sector 0 would wrap green.
  const double sector = h / 60;
  // Written as a negation so that NaN fails it too.
  if (!(h >= 0) || !std::isfinite(sector)) return 0;
  const int32_t i = static_cast<int32_t>(std::fmod(std::trunc(sector), 6.0));
  const double f = sector - i;
  const double p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
  double r = 0, g = 0, b = 0;
  switch (i) {
    case 0:
      r = v, g = t, b = p;
      break;
    case 1:
      r = q, g = v, b = p;
      break;
    case 2:
      r = p, g = v, b = t;
      break;
    case 3:
      r = p, g = q, b = v;
      break;
    case 4:
      r = t, g = p, b = v;
      break;
    case 5:
      r = v, g = p, b = q;
      break;
    default:
      return 0;
  }
  return static_cast<int32_t>(ComponentByte(r) | ComponentByte(g) << 8 | ComponentByte(b) << 16);
}

double HueOfPosition(double position) {
  // Position 0 gives 0 rather than 360: HsvToRgb wraps the sector to 0 but computes f from the
  // unwrapped value, so it needs hues below 360.
  return position == 0 ? 0 : 360 - 2 * position;
}

double PositionOfHue(double hue) {
  const double p = (360 - hue) / 2;
  // Both ends of the strip are the same red, so hue 0 is placed at the start, matching
  // HueOfPosition.
  return p == kHueStripMaximum ? 0 : p;
}

// std::clamp would pass NaN through, and it needs an upper bound no lower than 0, hence the guard
// on negative sizes.
void CColorFieldModel::ClampPoint(double* x, double* y) const {
  *x = std::isnan(*x) ? 0 : std::clamp(*x, 0.0, std::max(m_width, 0.0));
  *y = std::isnan(*y) ? 0 : std::clamp(*y, 0.0, std::max(m_height, 0.0));
}

int32_t CColorFieldModel::PickColor(double position, double x, double y) const {
  ClampPoint(&x, &y);
  // Saturation grows to the right and value upwards. In a 200 by 100 field, position 120 with the
  // point (200, 0) gives hue 120, s = 1, v = 1: pure green, 0x00FF00.
  return HsvToRgb(HueOfPosition(position), x / m_width, 1 - y / m_height);
}

}  // namespace MyApp
