// A drawn test face for the skin extraction: a skin-coloured ellipse with eyes, a mouth and a neck on
// a blue-grey background, with a little deterministic noise, its face rectangle and its 16-point form.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/skin/extract/ColourConvert.h"
#include "engine/skin/extract/Toolkit.h"

// The constructor paints the picture pixel by pixel and, in the same loop, records in truth which
// pixels were painted as skin, so picture and reference cannot drift apart. The face rectangle and
// the landmark points come from the same ellipse numbers. As() converts the finished BGR picture,
// and MaskAgreement scores a mask against truth. The object owns the memory of bgr and frees it in
// its destructor, which is why it cannot be copied.
struct SyntheticFace {
  int32_t width, height;
  float cx, cy, ax, ay;  // face ellipse
  Dermisk_Image bgr{};
  std::vector<uint8_t> truth;  // 255 on the drawn skin
  int32_t rect[4];
  std::vector<int32_t> points16;

  SyntheticFace(int32_t w, int32_t h, float centreX, float centreY, float radiusX, float radiusY)
      : width(w),
        height(h),
        cx(centreX),
        cy(centreY),
        ax(radiusX),
        ay(radiusY),
        truth(static_cast<size_t>(w) * h) {
    Dermisk_AllocImage(nullptr, &bgr, DERMISK_FMT_BGR24, w, h);
    // The eye line lies a fifth of the vertical radius above the centre and the mouth half a
    // radius below; the drawing and the landmark points both use these two values.
    const float ey = cy - 0.2f * ay, my = cy + 0.5f * ay;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const float fx = (static_cast<float>(x) - cx) / ax, fy = (static_cast<float>(y) - cy) / ay;
        const bool face = fx * fx + fy * fy <= 1.0f;
        // The neck is a strip 0.9 radii wide that runs from the face centre to the bottom edge of
        // the picture, so it overlaps the lower face without a gap at the chin.
        const bool neck = std::abs(static_cast<float>(x) - cx)<0.45f * ax&& static_cast<float>(y)> cy;
        const auto inBlob = [&](float bx, float by, float rx, float ry) {
          const float u = (static_cast<float>(x) - bx) / rx, v = (static_cast<float>(y) - by) / ry;
          return u * u + v * v <= 1.0f;
        };
        const bool eye = inBlob(cx - 0.4f * ax, ey, 0.17f * ax, 0.07f * ay) ||
                         inBlob(cx + 0.4f * ax, ey, 0.17f * ax, 0.07f * ay);
        const bool mouth = inBlob(cx, my, 0.3f * ax, 0.07f * ay);
        // The noise is a hash of the coordinates, so the same size and ellipse give the same
        // picture on every run. The remainder of 9 is 0 to 8, which the subtraction shifts to -4
        // to 4.
        const uint32_t n = (static_cast<uint32_t>(x) * 2654435761u) ^ (static_cast<uint32_t>(y) * 40503u);
        const int32_t noise = static_cast<int32_t>((n >> 7) % 9) - 4;
        int32_t b, g, r;
        // Eyes and mouth are tested before skin because they lie inside the ellipse; in this order
        // they keep their own colour and stay 0 in truth.
        if (face && eye) {
          b = 40, g = 35, r = 35;
        } else if (face && mouth) {
          b = 70, g = 60, r = 160;
        } else if (face || neck) {
          b = 105, g = 135, r = 195;
          truth[static_cast<size_t>(y) * w + x] = 255;
        } else {
          // Blue alternates between 170 and 182 in stripes 9 pixels wide, so the background is not
          // flat.
          b = 170 + ((x / 9) % 2) * 12, g = 125, r = 80;
        }
        uint8_t* p = bgr.plane[0] + static_cast<int64_t>(y) * bgr.pitch[0] + 3 * x;
        // The base colours run from 35 to 195, so with the noise the bytes stay within 31 to 199
        // and the casts cannot wrap.
        p[0] = static_cast<uint8_t>(b + noise), p[1] = static_cast<uint8_t>(g + noise),
        p[2] = static_cast<uint8_t>(r + noise);
      }
    // The rectangle starts at 0.8 of the vertical radius above the centre, so the top of the
    // ellipse lies outside it.
    rect[0] = static_cast<int32_t>(cx - ax), rect[1] = static_cast<int32_t>(cy - 0.8f * ay);
    rect[2] = static_cast<int32_t>(cx + ax), rect[3] = static_cast<int32_t>(cy + ay);
    const auto I = [](float v) { return static_cast<int32_t>(v); };
    // Order of the x, y pairs: left eye (outer corner, top, bottom, inner corner), right eye
    // (inner, top, bottom, outer), mouth (left, top, right, bottom), then the face's left side,
    // right side, chin and a point just below the centre. The eye corners at 0.57 and 0.23 are 0.4
    // plus and minus the eye radius 0.17.
    points16 = {I(cx - 0.57f * ax),
                I(ey),
                I(cx - 0.4f * ax),
                I(ey - 0.07f * ay),
                I(cx - 0.4f * ax),
                I(ey + 0.07f * ay),
                I(cx - 0.23f * ax),
                I(ey),
                I(cx + 0.23f * ax),
                I(ey),
                I(cx + 0.4f * ax),
                I(ey - 0.07f * ay),
                I(cx + 0.4f * ax),
                I(ey + 0.07f * ay),
                I(cx + 0.57f * ax),
                I(ey),
                I(cx - 0.3f * ax),
                I(my),
                I(cx),
                I(my - 0.07f * ay),
                I(cx + 0.3f * ax),
                I(my),
                I(cx),
                I(my + 0.07f * ay),
                I(cx - ax),
                I(cy),
                I(cx + ax),
                I(cy),
                I(cx),
                I(cy + ay),
                I(cx),
                I(cy + 0.15f * ay)};
  }
  ~SyntheticFace() { Dermisk_FreeImage(nullptr, &bgr); }
  SyntheticFace(const SyntheticFace&) = delete;
  SyntheticFace& operator=(const SyntheticFace&) = delete;

  // The same picture in another layout (the caller frees it).
  Dermisk_Image As(int32_t format) const {
    Dermisk_Image out{};
    Dermisk_AllocImage(nullptr, &out, format, width, height);
    const auto sp = static_cast<uint32_t>(bgr.pitch[0]);
    if (format == DERMISK_FMT_YUYV) {
      KFS_Bgr24ToYuyv(bgr.plane[0], sp, out.plane[0], static_cast<uint32_t>(out.pitch[0]), width, height);
    } else if (format == DERMISK_FMT_YUV24) {
      KFS_Bgr24ToYuv24(bgr.plane[0], sp, out.plane[0], static_cast<uint32_t>(out.pitch[0]), width, height);
    } else if (format == DERMISK_FMT_NV12 || format == DERMISK_FMT_NV21) {
      uint8_t* planes[2] = {out.plane[0], out.plane[1]};
      const uint32_t pitches[2] = {static_cast<uint32_t>(out.pitch[0]), static_cast<uint32_t>(out.pitch[1])};
      if (format == DERMISK_FMT_NV12)
        KFS_Bgr24ToNv12(bgr.plane[0], sp, planes, pitches, width, height);
      else
        KFS_Bgr24ToNv21(bgr.plane[0], sp, planes, pitches, width, height);
    } else {
      // Rows are copied one at a time, 3 bytes per pixel, because a pitch can include padding.
      for (int32_t y = 0; y < height; ++y)
        std::memcpy(out.plane[0] + static_cast<int64_t>(y) * out.pitch[0],
                    bgr.plane[0] + static_cast<int64_t>(y) * bgr.pitch[0], static_cast<size_t>(3 * width));
    }
    return out;
  }
};

// Agreement of a 0 / 255 mask (any size, sampled at the truth's scale) with the drawn skin: the
// intersection over the union of the skin pixels.
inline double MaskAgreement(const SyntheticFace& f, const uint8_t* mask, int32_t pitch, int32_t mw,
                            int32_t mh) {
  int64_t both = 0, either = 0;
  for (int32_t y = 0; y < mh; ++y)
    for (int32_t x = 0; x < mw; ++x) {
      // Maps a mask pixel to the truth pixel at the same relative place, rounding down: with a
      // mask 100 wide and a truth 200 wide, x = 50 reads column 100.
      const int32_t tx = x * f.width / mw, ty = y * f.height / mh;
      const bool t = f.truth[static_cast<size_t>(ty) * f.width + tx] != 0;
      const bool m = mask[static_cast<int64_t>(y) * pitch + x] > 127;
      both += t && m;
      either += t || m;
    }
  // An empty union scores 0, not 1, so an empty mask cannot pass as a perfect match.
  return either == 0 ? 0.0 : static_cast<double>(both) / static_cast<double>(either);
}
