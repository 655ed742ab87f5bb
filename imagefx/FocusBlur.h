#pragma once
// Focus blur: a band or disc of the image stays sharp, the rest is blurred (box mean or weighted
// mean), a transition zone fades between the two, and every value goes through a colour step that
// keeps its luma and takes its chroma from a colour curve. What the set-up (FocusBlurEffect.cpp)
// and the kernels (kernels/FocusBlurKernels.cpp) share: the parameter words, the block layout and
// the geometry of the sharp zone.

#include <cstdint>

#include "imagefx/EffectObject.h"

// Parameter words.
constexpr int32_t kFocusAngle = 0, kFocusShape = 1, kFocusMethod = 2, kFocusSaturation = 3, kFocusCurve = 4,
                  kFocusHalfWidth = 5, kFocusTransition = 6, kFocusWindow = 7, kFocusCentreX = 8,
                  kFocusCentreY = 9;
constexpr int32_t kFocusShapeBand = 0, kFocusShapeDisc = 1;
constexpr int32_t kFocusMethodBox = 0, kFocusMethodWeighted = 1;

// Block: ClampTable, the colour curve (256 int32) at 768, the method's area at 1792 (box: three
// arrays of W window sums; weighted: the intermediate image), then for the disc dx² (W int32), dy²
// (H int32) and the ramp.
constexpr int32_t kFocusCurveOffset = 768;
constexpr int32_t kFocusMethodOffset = 1792;

// The largest radius of the weighted method whose products stay within 32 bits.
constexpr int32_t kFocusMaxWeightedRadius = 124;

// The weighted method's weight at offset k (-g..g) of radius g: 1 << ((g - |k|) / div), div 2 up to
// g = 4, 3 up to 12, 4 up to 16, else 5.
inline uint32_t FocusBlurWeight(int32_t g, int32_t k) {
  const int32_t div = g <= 4 ? 2 : g <= 12 ? 3 : g <= 16 ? 4 : 5;
  return 1u << ((g - (k < 0 ? -k : k)) / div);
}

// One edge of the band: the signed distance D(x, y) = base + y * stepY + x * stepX in 1/1024 pixel,
// positive on the centre's side.
struct FocusBandEdge {
  int32_t base, stepX, stepY;
};
// The edges at angle - 90 and angle + 90 degrees; false when the band's normal has no length.
bool FocusBandEdges(const ImageEffectObject* object, FocusBandEdge* minus, FocusBandEdge* plus);

// Whether the object's format takes the packed (24-bit) or a planar layout, and the bytes of the
// weighted method's intermediate image.
bool FocusBlurIsPacked(const ImageEffectObject* object);
int64_t FocusIntermediateBytes(const ImageEffectObject* object);
// Bytes of the method area and the disc's ramp entry count.
int64_t FocusMethodBytes(const ImageEffectObject* object);
int64_t FocusRampCount(const ImageEffectObject* object);

// The table row: format gate (24-bit packed, class 48, three-plane 4:2:0), the radius turned into
// the window 2r + 1, checks of the shape, method, transition, radius and band normal, then the
// set-up of the format's class.
int32_t SetupFocusBlur(ImageEffectObject* object);
int32_t SetupFocusBlurYuv(ImageEffectObject* object);
int32_t RowFocusBlur(ImageEffectObject* object, ImageEffectStage* stage);
