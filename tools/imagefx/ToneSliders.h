#pragma once
// One slider value (-100..100) turned into the parameter block of each tone, colour-adjust and curve
// effect, as a user interface would fill it: the blocks of curves, levels and tone ranges carry
// pointers to buffers held here, so a ToneSlider lives until the effect is created. Used by the
// contact sheet and the benchmark.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imagefx/EffectIds.h"

namespace tone_sliders {

class ToneSlider {
 public:
  ToneSlider(uint32_t id, int32_t v) : id_(id) {
    const int32_t a = std::abs(v);
    switch (id) {
      case EffectBlendColor: {  // toward warm orange (right) or cool blue (left), in B, G, R bytes
        Words({a});
        bytes_.resize(8);
        const uint8_t warm[3] = {40, 150, 255}, cool[3] = {255, 120, 30};
        std::memcpy(bytes_.data() + 4, v >= 0 ? warm : cool, 3);
        break;
      }
      case EffectLevels: {  // master gamma 2^(v / 50), the blue input range narrowed with |v|
        bytes_.assign(96, 0);
        for (int g = 0; g < 4; ++g) {
          const uint8_t range[4] = {0, 255, 0, 255};
          std::memcpy(bytes_.data() + 16 * g, range, 4);
          const double gamma = g == 0 ? std::pow(2.0, v / 50.0) : 1.0;
          std::memcpy(bytes_.data() + 16 * g + 8, &gamma, 8);
          Pointer(64 + 8 * g, out_[g]);
        }
        bytes_[48] = static_cast<uint8_t>(a / 4);  // blue input low
        break;
      }
      case EffectCurves: {  // an S-curve (right) or its inverse (left) on the master
        bytes_.assign(128, 0);
        x_[0] = 0, x_[1] = 64, x_[2] = 192, x_[3] = 255;
        y_[0] = 0, y_[1] = uint8_t(64 - v * 3 / 10), y_[2] = uint8_t(192 + v * 3 / 10), y_[3] = 255;
        line_[0] = 0, line_[1] = 255;
        for (int g = 0; g < 4; ++g) {
          const int32_t count = g == 0 ? 4 : 2;
          std::memcpy(bytes_.data() + 24 * g, &count, 4);
          Pointer(24 * g + 8, g == 0 ? x_ : line_);
          Pointer(24 * g + 16, g == 0 ? y_ : line_);
          Pointer(96 + 8 * g, out_[g]);
        }
        break;
      }
      case EffectBrightnessContrast:
        Words({v, v / 2});
        break;
      case EffectExposure: {
        const double amount = v / 50.0;
        bytes_.resize(8);
        std::memcpy(bytes_.data(), &amount, 8);
        break;
      }
      case EffectGamma:  // steps above -100 (gamma 1 + p / 100 stays positive)
        Words({v * 9 / 10});
        break;
      case EffectSaturation:
      case EffectLabSaturation:
        Words({v});
        break;
      case EffectMidtoneCurve:
        Words({v * 30 / 100});
        break;
      case EffectToneRanges:
        Words({v, v, v, v, 0, 0, 0, 0, 0, 0});
        break;
      case EffectAdaptiveBrighten:  // left: contrast and depth; right: shadows, saturation, skin
        Words(v < 0 ? std::vector<int32_t>{a, a, 0, 0, 0} : std::vector<int32_t>{0, 0, a, a / 2, a});
        break;
      case EffectSelectiveColor:  // the orange range (skin): hue, saturation, lightness
        Words({1, v / 2, v, v / 2});
        break;
      case EffectGradientTone: {  // a duotone of growing strength
        bytes_.resize(7);
        const uint8_t warm[7] = {60, 20, 10, 170, 230, 255, 0}, cool[7] = {40, 10, 70, 255, 240, 200, 0};
        std::memcpy(bytes_.data(), v >= 0 ? warm : cool, 7);
        bytes_[6] = static_cast<uint8_t>(a * 255 / 100);
        break;
      }
      case EffectChannelPercentGain:
        Words({v / 2, 0, -v / 2});
        break;
      case EffectColorize:  // warm highlights and cool shadows, balance with the slider
        Words({40, a, v, 220, a});
        break;
      case EffectToneAdjust: {  // saturation, gamma and sharpening
        std::vector<int32_t> w(30, 0);
        w[3] = v;
        w[4] = v / 2;
        w[8] = a / 5;
        Words(w);
        break;
      }
      case EffectSoftGlow:  // radius 8: right lifts by the local mean, left darkens toward it
        Words({8, 30, v});
        break;
      case EffectEdgePreservingSmooth:  // strengths |v|; left the flatter family, right the Gaussian
        Words({0, 0, 0, a, a, a, v == 0 ? 0 : (v < 0 ? 60 : 20)});
        break;
      case EffectNoise:
        Words({std::max(1, a * 32 / 100)});
        break;
      case EffectPatternThreshold: {  // an 8 x 8 ordered-dither pattern, the scale step v / 20
        for (int y = 0; y < 8; ++y)
          for (int x = 0; x < 8; ++x) {
            const int q = x ^ y;  // the Bayer index from the bits of x ^ y and y
            const int bayer = ((q & 1) << 5) | ((y & 1) << 4) | ((q & 2) << 2) | ((y & 2) << 1) |
                              ((q & 4) >> 1) | ((y & 4) >> 2);
            pattern_[8 * y + x] = static_cast<uint8_t>(bayer * 4 + 2);
          }
        const int32_t head[4] = {0x64000000, 8, 8, 8};
        bytes_.assign(56, 0);
        std::memcpy(bytes_.data(), head, 16);
        Pointer(24, pattern_);
        const int32_t step = v / 20;
        std::memcpy(bytes_.data() + 48, &step, 4);
        break;
      }
      default:
        break;
    }
  }
  ToneSlider(const ToneSlider&) = delete;
  ToneSlider& operator=(const ToneSlider&) = delete;

  uint32_t Id() const { return id_; }
  const void* Block() const { return bytes_.empty() ? nullptr : bytes_.data(); }
  int32_t Bytes() const { return static_cast<int32_t>(bytes_.size()); }

 private:
  void Words(const std::vector<int32_t>& w) {
    const auto* first = reinterpret_cast<const uint8_t*>(w.data());
    bytes_.assign(first, first + w.size() * sizeof(int32_t));
  }
  void Pointer(size_t at, const void* p) { std::memcpy(bytes_.data() + at, &p, sizeof p); }

  uint32_t id_;
  std::vector<uint8_t> bytes_;
  uint8_t out_[4][256] = {};
  uint8_t x_[4] = {}, y_[4] = {}, line_[2] = {};
  uint8_t pattern_[64] = {};
};

// The effects of the sheet, top to bottom, with their labels.
struct SheetRow {
  uint32_t id;
  const char* label;
};
constexpr SheetRow kSheetRows[] = {
    {EffectBlendColor, "blend colour"},
    {EffectLevels, "levels"},
    {EffectCurves, "curves"},
    {EffectBrightnessContrast, "brightness/contrast"},
    {EffectExposure, "exposure"},
    {EffectSaturation, "saturation"},
    {EffectMidtoneCurve, "mid-tone curve"},
    {EffectToneRanges, "tone ranges"},
    {EffectAdaptiveBrighten, "portrait tone"},
    {EffectSelectiveColor, "selective colour"},
    {EffectGamma, "gamma"},
    {EffectGradientTone, "gradient tone"},
    {EffectChannelPercentGain, "channel gains"},
    {EffectColorize, "split tone"},
    {EffectLabSaturation, "Lab saturation"},
    {EffectToneAdjust, "colour adjust"},
    {EffectSoftGlow, "local-mean tone"},
    {EffectEdgePreservingSmooth, "edge smoothing"},
    {EffectNoise, "noise"},
    {EffectPatternThreshold, "halftone"},
};

}  // namespace tone_sliders
