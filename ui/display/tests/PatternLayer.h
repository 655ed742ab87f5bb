#pragma once
// A generated photo layer for the photo viewer's tests: every pixel's colour follows from its
// position, made block by block as the viewer locks them, so a 6000 x 4000 layer costs only the blocks
// shown. The test owns the layer and its provider (their counts never free them).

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
        const uint32_t p = Pixel(r->rect.left + x, r->rect.top + y);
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

class PatternProvider final : public IVIProvider {
 public:
  explicit PatternProvider(PatternLayer* layer, int32_t w, int32_t h) : layer_(layer), w_(w), h_(h) {}
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override { return --refs_; }
  void GetImageSize(int32_t* w, int32_t* h) override {
    *w = w_;
    *h = h_;
  }
  IVILayer* GetLayer(IVIViewer* viewer) override {
    if (!viewer || !layer_) return nullptr;
    layer_->AddRef();
    return layer_;
  }
  uint32_t refs_ = 1;

 private:
  PatternLayer* layer_;
  int32_t w_, h_;
};

}  // namespace uiwin
