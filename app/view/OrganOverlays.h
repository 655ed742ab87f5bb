#pragma once
// The organ outlines shown while key points are corrected: the two brow curves drawn with a soft
// brush in view units, and the eye and lip masks of the engine coloured into translucent images in
// photo pixels. Each overlay is one 32-bit bitmap block (blue, green, red, alpha; the source's first
// row first) with its placement: by a view position (kind 1) or by a photo rectangle (kind 0).

#include <cstdint>
#include <vector>

#include "app/view/FaceSelectRules.h"
#include "app/view/KeyPointRules.h"
#include "engine/KarvexFace.h"
#include "foundation/AppAutoPtr.h"
#include "foundation/ImageData.h"

namespace MyApp {

// Light blue at about a quarter of full opacity (ARGB).
constexpr uint32_t kOrganOverlayColour = 0x3F007EFF;
constexpr int32_t kOverlayKindPhotoRect = 0;
constexpr int32_t kOverlayKindViewPosition = 1;
// UpdateOverlays' flags: brows, eyes, and the lips with either.
constexpr int32_t kOverlayBrows = 1;
constexpr int32_t kOverlayEyes = 2;
constexpr int32_t kOverlayLips = 4;
constexpr int32_t kOverlayAll = kOverlayBrows | kOverlayEyes | kOverlayLips;
// The five overlay images: two brows, two eyes, the lips.
constexpr int32_t kOrganImageCount = 5;

struct tagOrganOverlay {
  int32_t kind = kOverlayKindViewPosition;
  double x = 0, y = 0;  // kind 1: Canvas.Left and Canvas.Top
  tagRectI photoRect;   // kind 0: the area in photo pixels
  CAppAutoPtr<CImageData> image;
};

// A W x H block of the mask's rectangle: every non-zero mask byte m becomes the colour with alpha
// (colour alpha x m / 255, truncated), a zero byte stays fully transparent. One reference for the
// caller; null for an empty mask or when memory runs out.
CImageData* MakeMaskOverlayImage(const KVX_Mask& mask, uint32_t colour);

struct tagCurvePointF {
  float x = 0, y = 0;
};
// The curve's view points moved to its own box (minimum at 0, 0), a point equal to the previous kept
// one (both coordinates within 1e-7) dropped; the box's corner and size (rounded up) returned.
std::vector<tagCurvePointF> CurveInBox(const std::vector<tagPointD>& viewPoints, double* minX, double* minY,
                                       int32_t* width, int32_t* height);
// One soft stroke through the points on a W x H brush layer, as a white block whose alpha is the
// brush's coverage; null when the stroke left the layer untouched or memory runs out. `time` is the
// tick count the brush is given.
CImageData* DrawBrowImage(const std::vector<tagCurvePointF>& points, int32_t width, int32_t height,
                          int32_t time);

}  // namespace MyApp
