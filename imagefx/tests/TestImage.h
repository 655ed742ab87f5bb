#pragma once
// Small images for the engine's tests: each plane in its own exactly sized block (pitch = row bytes),
// so that a read or write one byte past the last row is an address-sanitizer error, filled from a
// fixed linear congruential sequence.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imagefx/EffectObject.h"
#include "imagefx/ImageEffect.h"
#include "imagefx/kernels/KernelDispatch.h"

namespace imagefx_test {

struct PlaneShape {
  int32_t planes;
  int32_t rowBytes[3];
  int32_t rows[3];
  int32_t pairOffset;  // semi-planar: second chroma pointer's offset (1), planes 1 and 2 share a block
};

inline bool IsSemiPlanarCode(uint32_t f) {
  return f == 0x70000002 || f == 0x70001002 || f == 0x70000003 || f == 0x70001003;
}

inline PlaneShape ShapeOf(uint32_t format, int32_t w, int32_t h) {
  if (IsSemiPlanarCode(format)) return {3, {w, (w + 1) & ~1, 0}, {h, (h + 1) / 2, 0}, 1};
  if ((format >> 28) == 5 && ((format >> 8) & 0xF) == 8) {
    const int32_t xf = int32_t((format >> 4) & 0xF) + 1, yf = int32_t(format & 0xF) + 1;
    const int32_t cw = (w + xf - 1) / xf, ch = (h + yf - 1) / yf;
    return {3, {w, cw, cw}, {h, ch, ch}, 0};
  }
  if (format == 0x50000410) return {1, {2 * ((w + 1) & ~1), 0, 0}, {h, 0, 0}, 0};  // Y0 U Y1 V pairs
  const uint32_t size = (format >> 24) & 0xF;
  const int32_t bytes = (format >> 28) == 6 ? 1 : int32_t(size - 3);
  return {1, {w * bytes, 0, 0}, {h, 0, 0}, 0};
}

class TestImage {
 public:
  TestImage(uint32_t format, int32_t w, int32_t h) : format_(format), width_(w), height_(h) {
    shape_ = ShapeOf(format, w, h);
    for (int p = 0; p < (shape_.pairOffset ? 2 : shape_.planes); ++p)
      blocks_[p].assign(size_t(shape_.rowBytes[p]) * size_t(shape_.rows[p]), 0);
  }

  void Fill(uint32_t seed) {
    for (auto& b : blocks_)
      for (auto& v : b) v = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  }

  // A smooth picture (gradients), so that rotation and filters show something readable.
  void FillGradient() {
    for (int p = 0; p < 3; ++p)
      for (int32_t y = 0; y < shape_.rows[p]; ++y)
        for (int32_t x = 0; x < shape_.rowBytes[p]; ++x)
          if (!blocks_[p].empty())
            blocks_[p][size_t(y) * shape_.rowBytes[p] + x] = uint8_t((x * 7 + y * 3 + p * 50) & 0xFF);
  }

  ImageEffectGeometry Geometry() const { return {format_, width_, height_}; }

  uint8_t* Plane(int p) {
    if (shape_.pairOffset) {
      if (p == 0) return blocks_[0].data();
      // 0x70000002 and 0x70001002: plane 2 starts the interleaved row, plane 1 one byte after it.
      const bool crFirst = format_ == 0x70000002 || format_ == 0x70001002;
      const bool later = crFirst ? p == 1 : p == 2;
      return blocks_[1].data() + (later ? 1 : 0);
    }
    return p < shape_.planes ? blocks_[p].data() : nullptr;
  }
  int32_t Pitch(int p) const {
    if (shape_.pairOffset) return shape_.rowBytes[p == 0 ? 0 : 1];
    return p < shape_.planes ? shape_.rowBytes[p] : 0;
  }
  int32_t ChromaYFactor() const { return shape_.planes == 3 && shape_.rows[1] < height_ ? 2 : 1; }

  // Planes addressed at image row `row` (chroma rows row / yFactor).
  ImageEffectPlanes PlanesAt(int32_t row) {
    ImageEffectPlanes planes{};
    for (int p = 0; p < 3; ++p) {
      uint8_t* base = Plane(p);
      planes.pitch[p] = Pitch(p);
      if (base == nullptr) continue;
      const int32_t r = p == 0 ? row : row / ChromaYFactor();
      planes.plane[p] = base + size_t(r) * Pitch(p);
    }
    return planes;
  }

  const std::vector<uint8_t>& Block(int b) const { return blocks_[b]; }
  std::vector<uint8_t>& Block(int b) { return blocks_[b]; }
  bool operator==(const TestImage& o) const {
    return blocks_[0] == o.blocks_[0] && blocks_[1] == o.blocks_[1] && blocks_[2] == o.blocks_[2];
  }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  uint32_t Format() const { return format_; }

 private:
  uint32_t format_;
  int32_t width_, height_;
  PlaneShape shape_{};
  std::vector<uint8_t> blocks_[3];
};

// One effect of the given id and parameter block on `format` (null effect and the status on failure).
inline int32_t CreateOne(uint32_t format, int32_t w, int32_t h, uint32_t id, const void* params,
                         int32_t bytes, ImageEffect** out) {
  const ImageEffectGeometry g{format, w, h};
  const ImageEffectDesc desc{id, params, bytes};
  const ImageEffectDescList list{&desc, 1, 0};
  *out = nullptr;
  return ImageEffectCreate(&g, &g, &list, out);
}

// Whole apply (rect {0, 0, W, H}); the status.
inline int32_t ApplyWhole(ImageEffect* effect, TestImage& target, TestImage& source) {
  ImageEffectPlanes t = target.PlanesAt(0), s = source.PlanesAt(0);
  ImageEffectRect r{0, 0, target.Width(), target.Height()};
  return ImageEffectApply(effect, &t, &s, &r);
}

// `target` = effect `id` with the one-word block {word} applied whole to `source`: the status of create
// or apply, 0 when both succeed.
inline int32_t ApplyOneWord(uint32_t id, int32_t word, TestImage& target, TestImage& source) {
  ImageEffect* e = nullptr;
  int32_t status = CreateOne(source.Format(), source.Width(), source.Height(), id, &word, 4, &e);
  if (status != ImageEffectOk) return status;
  status = ApplyWhole(e, target, source);
  ImageEffectDestroy(e);
  return status;
}

// Apply in bands of `rows` rows. A call writes the rows it produces from its target pointer on, and
// each call's rows follow the previous call's, so each call gets the target at the first row not yet
// produced. The status of the first failing call (or 99 when the rows do not follow on), else 0.
// `produced`, when given, receives the rows each call produced.
inline int32_t ApplyInBands(ImageEffect* effect, TestImage& target, TestImage& source, int32_t rows,
                            std::vector<ImageEffectRect>* produced = nullptr) {
  int32_t next = 0;
  for (int32_t top = 0; top < source.Height(); top += rows) {
    const int32_t bottom = std::min(top + rows, source.Height());
    ImageEffectPlanes t = target.PlanesAt(next), s = source.PlanesAt(top);
    ImageEffectRect r{0, top, source.Width(), bottom};
    const int32_t status = ImageEffectApply(effect, &t, &s, &r);
    if (status != ImageEffectOk) return status;
    if (r.bottom > r.top) {
      if (r.top != next) return 99;
      next = r.bottom;
      if (produced) produced->push_back(r);
    }
  }
  return next == source.Height() ? ImageEffectOk : 98;
}

// The one-stage effect's kernel run straight on each rectangle in turn, over row tables of the whole
// images with the edge rows repeated as far as any margin reaches: what a banded apply that produced
// those rectangles must give. The dispatcher's answer for the first rectangle it refuses, else 0.
inline int32_t DispatchRects(ImageEffect* e, TestImage& dst, TestImage& src,
                             const std::vector<ImageEffectRect>& rects) {
  const int32_t margin = src.Height() + 1;
  std::vector<uint8_t*> rows[2][3];
  ImageEffectRows tables[2] = {};
  TestImage* images[2] = {&dst, &src};
  for (int k = 0; k < 2; ++k)
    for (int p = 0; p < 3; ++p) {
      uint8_t* base = images[k]->Plane(p);
      if (base == nullptr) continue;
      const int32_t f = p == 0 ? 1 : src.ChromaYFactor();
      const int32_t n = (src.Height() + f - 1) / f;
      for (int32_t r = -margin; r < n + margin; ++r)
        rows[k][p].push_back(base + size_t(std::clamp(r, 0, n - 1)) * size_t(images[k]->Pitch(p)));
      tables[k].plane[p] = rows[k][p].data() + margin;
    }
  for (const ImageEffectRect& rect : rects) {
    const int32_t status = ImageEffectDispatch(e->slots[0], &rect, &tables[0], &tables[1], nullptr, nullptr);
    if (status != ImageEffectOk) return status;
  }
  return ImageEffectOk;
}

}  // namespace imagefx_test
