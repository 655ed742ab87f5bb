/*
 * Copies the grey photo into a dlib image, doubles it, runs the detector there and maps each hit
 * back to the photo's own scale. Keeping Impl in this file spares users of the header from
 * including dlib.
 */
#include "tools/detecteval/HogDetector.h"

#include <dlib/image_processing/frontal_face_detector.h>

struct HogDetector::Impl {
  dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
};

HogDetector::HogDetector() : impl_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr can delete Impl only where the type is complete.
HogDetector::~HogDetector() = default;

std::vector<Box> HogDetector::Detect(const uint8_t* grey, int32_t width, int32_t height, double adjust) {
  dlib::array2d<unsigned char> img(height, width);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) img[y][x] = grey[static_cast<size_t>(y) * width + x];
  dlib::pyramid_up(img);
  const dlib::pyramid_down<2> down;
  std::vector<Box> out;
  for (const dlib::rectangle& up : impl_->detector(img, adjust)) {
    const dlib::rectangle r = down.rect_down(up);  // back to photo pixels
    // dlib's right and bottom are inclusive; adding 1 makes them Box's exclusive edges.
    out.push_back(Box{static_cast<int32_t>(r.left()), static_cast<int32_t>(r.top()),
                      static_cast<int32_t>(r.right() + 1), static_cast<int32_t>(r.bottom() + 1)});
  }
  return out;
}
