/*
 * Plain arithmetic and flag setting on values the caller owns, with no state kept between calls:
 * two functions return a rectangle, two fill in a look and one answers whether selectors show.
 */
#include "app/view/FaceSelectRules.h"

namespace MyApp {

tagRectI KeepFaceRectInPhoto(tagRectI rect, const tagRectI& bounds) {
  auto shiftY = [&](int32_t dy) {
    rect.top += dy;
    rect.bottom += dy;
  };
  auto shiftX = [&](int32_t dx) {
    rect.left += dx;
    rect.right += dx;
  };
  if (bounds.top > rect.top) shiftY(bounds.top - rect.top);
  if (bounds.left > rect.left) shiftX(bounds.left - rect.left);
  // These two shifts run last, so they win when rect is larger than bounds: -10 to 130 within 0 to
  // 100 becomes 0 to 140, then -40 to 100.
  if (rect.bottom > bounds.bottom) shiftY(bounds.bottom - rect.bottom);
  if (rect.right > bounds.right) shiftX(bounds.right - rect.right);
  return rect;
}

tagRectI DefaultFaceRect(const tagRectI& bounds) {
  const double w = bounds.Width();
  const double h = bounds.Height();
  double width = kDefaultFaceRectWidth;
  double height = kDefaultFaceRectHeight;
  if (!(w >= kDefaultFaceRectWidth && h >= kDefaultFaceRectHeight)) {
    // Both branches keep width to height at 4:5: a photo of 200 by 100 gives 64 by 80, one of 100
    // by 200 gives 80 by 100.
    if (w >= h) {
      height = kDefaultFaceRectShare * h;
      width = kDefaultFaceRectShare * height;
    } else {
      width = kDefaultFaceRectShare * w;
      height = w;
    }
  }
  tagRectI r;
  r.left = static_cast<int32_t>(bounds.left + (w - width) * 0.5);
  r.top = static_cast<int32_t>(bounds.top + (h - height) * 0.5);
  r.right = static_cast<int32_t>(r.left + width);
  r.bottom = static_cast<int32_t>(r.top + height);
  return r;
}

void RefreshFaceRectState(tagFaceRectLook* look, bool isCurrentFace, bool faceChecked) {
  look->hitTestVisible = !isCurrentFace;
  look->sampleChecked = faceChecked;
  look->noFace = !faceChecked;
}

void ShowFaceSelector(tagFaceRectLook* look, bool show, bool faceChecked) {
  look->sample = show;
  look->faceSel = show;
  look->faceNor = !show;
  look->lockFaceNor = !show && !faceChecked;
  // Overrides the noFace that RefreshFaceRectState set; in the other cases its value stands.
  if (!show && !faceChecked) look->noFace = false;
}

bool SelectorShownOnLayout(int32_t rectCount, int32_t mode) {
  return rectCount != 1 && mode == kFaceRectModeSelect;
}

}  // namespace MyApp
