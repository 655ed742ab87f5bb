/*
 * Turns a photo and its points file into a BGR picture and a skin mask of the same size. The
 * loaded photo is converted to YUYV and given to an engine context together with its face boxes
 * and outlines. The mask view the engine fills in is then resampled to the photo's size and read
 * to the end before the context is released. Both outputs are written only once detection has
 * succeeded, so a failure leaves them untouched and sets the error.
 */
#include "tools/strokereplay/EngineMask.h"

#include <algorithm>
#include <vector>

#include "engine/skin/SkinContext.h"
#include "engine/skin/SkinMaskDetect.h"
#include "tools/skinfx/SkinPhoto.h"

namespace strokereplay {

bool EngineSkinMask(const std::string& photoPath, const std::string& pointsPath, Picture* photo,
                    Picture* mask, std::string* error) {
  RgbPhoto rgb;
  std::vector<PhotoFace> faces;
  if (!LoadPhotoWithPoints(photoPath, pointsPath, &rgb, &faces, error)) return false;
  YuyvPhoto yuyv = ToYuyv(rgb);
  KFS_SkinContext* context = nullptr;
  if (KFS_Init(nullptr, KFS_FLAG_WHOLE_IMAGE, &context) != 0) {
    *error = "the skin engine could not start";
    return false;
  }
  std::vector<KFS_Rect> rects;
  std::vector<std::vector<KVX_Point>> points;
  // Boxes and outlines are gathered in the same order, so one index means the same face in both.
  // The engine input holds bare pointers into these vectors, which must stay alive and unchanged
  // until detection is done.
  for (const PhotoFace& f : faces) rects.push_back(f.box), points.push_back(f.points);
  std::vector<KVX_OutlineRef> refs;
  for (auto& p : points) refs.push_back(KVX_OutlineRef{p.data(), static_cast<int32_t>(p.size())});
  KFS_FaceInput input{rects.data(), nullptr, refs.data(), static_cast<int32_t>(faces.size()), 0};
  KFS_Image image = yuyv.Record();
  KFS_MaskView view{};
  int32_t rc = KFS_SetInputImage(context, &image, &input);
  if (rc == 0) rc = KFS_SkinMaskDetect(context, nullptr, nullptr, &view);
  // Detection runs only when the image was accepted. An empty view counts as failure even with
  // result 0, so the message can show code 0.
  if (rc != 0 || view.pixels == nullptr || view.width <= 0 || view.height <= 0) {
    KFS_Release(context);
    *error = "the skin engine found no skin mask (code " + std::to_string(rc) + ")";
    return false;
  }
  // The mask at the photo's size (the work scale divides the photo's sides), bilinear.
  const int32_t w = yuyv.width, h = yuyv.height;
  *mask = Picture{w, h, 1, std::vector<uint8_t>(static_cast<size_t>(w) * h)};
  for (int32_t y = 0; y < h; ++y) {
    // Maps pixel centre to pixel centre, hence the two halves. With a view half the photo's
    // height, row 0 gives -0.25, clamped to 0, and row 1 gives 0.25: three quarters of view row 0
    // and one quarter of row 1.
    const float fy = std::clamp((y + 0.5f) * view.height / h - 0.5f, 0.0f, view.height - 1.0f);
    const int32_t y0 = static_cast<int32_t>(fy), y1 = std::min(y0 + 1, view.height - 1);
    for (int32_t x = 0; x < w; ++x) {
      const float fx = std::clamp((x + 0.5f) * view.width / w - 0.5f, 0.0f, view.width - 1.0f);
      const int32_t x0 = static_cast<int32_t>(fx), x1 = std::min(x0 + 1, view.width - 1);
      auto at = [&](int32_t xx, int32_t yy) { return static_cast<float>(view.pixels[yy * view.pitch + xx]); };
      const float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * (fx - x0);
      const float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * (fx - x0);
      // 0 is kept for what the user erases by hand.
      const int32_t v = static_cast<int32_t>(top + (bottom - top) * (fy - y0) + 0.5f);
      mask->bytes[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(std::clamp(v, 1, 255));
    }
  }
  KFS_Release(context);
  *photo = Picture{w, h, 3, std::vector<uint8_t>(static_cast<size_t>(w) * h * 3)};
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
    // Swaps the first and third bytes, R, G, B to B, G, R. The colours come from the loaded photo
    // and not from the YUYV copy, so they do not go through that conversion.
    photo->bytes[i * 3] = rgb.rgb[i * 3 + 2];
    photo->bytes[i * 3 + 1] = rgb.rgb[i * 3 + 1];
    photo->bytes[i * 3 + 2] = rgb.rgb[i * 3];
  }
  return true;
}

}  // namespace strokereplay
