#pragma once
// A generated photo layer for the photo viewer's tests: every pixel's colour follows from its
// position, made block by block as the viewer locks them, so a 6000 x 4000 layer costs only the blocks
// shown. The test owns the layer and its provider (their counts never free them).

#include <algorithm>
#include <cstring>
#include <vector>

#include "ui/display/PhotoViewer.h"

namespace uiwin {

using namespace PubQuillon;

class PatternLayer final : public IVILayer {
 public:
  PatternLayer(int32_t w, int32_t h, uint32_t scale = 1) : w_(w), h_(h), scale_(scale) {}
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override { return --refs_; }  // owned by the test
  uint32_t GetScale() override { return scale_; }
  void GetSize(int32_t* w, int32_t* h) override {
    *w = w_;
    *h = h_;
  }
  int32_t LockRect(BitmapRegion* r) override {
    ++locks;
    const int32_t w = r->rect.Width(), h = r->rect.Height();
    buffer_.assign(static_cast<size_t>(w) * h * 4, 0);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const int32_t s = scale_ > 1 && scale_ != 0xFFFFFFFFu ? static_cast<int32_t>(scale_) : 1;
        const uint32_t p = Pixel((r->rect.left + x) * s, (r->rect.top + y) * s);
        std::memcpy(&buffer_[(static_cast<size_t>(y) * w + x) * 4], &p, 4);
      }
    r->pixels = buffer_.data();
    r->stride = w * 4;
    r->bitsPerPixel = 32;
    return 0;
  }
  int32_t UnlockRect(BitmapRegion*) override { return 0; }
  uint16_t GetRotation() override { return 1; }
  static uint32_t Pixel(int32_t x, int32_t y) {
    return 0xFF000000u | (uint32_t((x / 7 + y / 5) & 0xFF) << 16) | (uint32_t(y & 0xFF) << 8) |
           uint32_t(x & 0xFF);
  }
  int locks = 0;
  uint32_t refs_ = 1;

 private:
  int32_t w_, h_;
  uint32_t scale_;
  std::vector<uint8_t> buffer_;
};

// Serves the full layer, or, when given one, a reduced layer while the viewer shows the photo at or
// below the reduced layer's own size (as a program does with a preview).
class PatternProvider final : public IVIProvider {
 public:
  explicit PatternProvider(PatternLayer* layer, int32_t w, int32_t h, PatternLayer* reduced = nullptr,
                           uint32_t reducedScale = 1)
      : layer_(layer), reduced_(reduced), reducedScale_(reducedScale), w_(w), h_(h) {}
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override { return --refs_; }
  void GetImageSize(int32_t* w, int32_t* h) override {
    *w = w_;
    *h = h_;
  }
  IVILayer* GetLayer(IVIViewer* viewer) override {
    if (!viewer || !layer_) return nullptr;
    PatternLayer* pick = reduced_ && viewer->GetScale() * reducedScale_ <= 1.0 ? reduced_ : layer_;
    pick->AddRef();
    return pick;
  }
  uint32_t refs_ = 1;

 private:
  PatternLayer* layer_;
  PatternLayer* reduced_;
  uint32_t reducedScale_;
  int32_t w_, h_;
};

// The blocks of a layer (image pixels per layer pixel s) that a block-aligned rectangle covers.
inline std::vector<int32_t> BlocksOf(const IntRect& r, uint32_t s, int32_t layerW, int32_t layerH) {
  std::vector<int32_t> out;
  const int32_t x0 = r.left / static_cast<int32_t>(s), y0 = r.top / static_cast<int32_t>(s);
  const int32_t x1 = (r.right + static_cast<int32_t>(s) - 1) / static_cast<int32_t>(s);
  const int32_t y1 = (r.bottom + static_cast<int32_t>(s) - 1) / static_cast<int32_t>(s);
  for (int32_t x = x0 / kBlockSize * kBlockSize; x < x1; x += kBlockSize)
    for (int32_t y = y0 / kBlockSize * kBlockSize; y < y1; y += kBlockSize)
      out.push_back(GetBlockIndex(layerW, layerH, x, y));
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace uiwin
