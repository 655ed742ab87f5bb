#pragma once
// The photo markupview shows in every photo viewer of a screen: a generated 6000 x 4000 picture (a
// colour wash with a grid every 250 pixels and a circle in the middle), made block by block as the
// viewer locks them.

#include <cstdint>
#include <vector>

#include "ui/display/PhotoViewer.h"

namespace markupview {

class SampleLayer final : public PubQuillon::IVILayer {
 public:
  SampleLayer(int32_t width, int32_t height) : width_(width), height_(height) {}
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override { return --refs_; }
  uint32_t GetScale() override { return 1; }
  void GetSize(int32_t* w, int32_t* h) override {
    *w = width_;
    *h = height_;
  }
  int32_t LockRect(PubQuillon::BitmapRegion* region) override;
  int32_t UnlockRect(PubQuillon::BitmapRegion*) override { return 0; }
  uint16_t GetRotation() override { return 1; }
  uint32_t PixelAt(int32_t x, int32_t y) const;

 private:
  int32_t width_, height_;
  uint32_t refs_ = 1;
  std::vector<uint8_t> buffer_;
};

class SampleProvider final : public PubQuillon::IVIProvider {
 public:
  explicit SampleProvider(SampleLayer* layer, int32_t width, int32_t height)
      : layer_(layer), width_(width), height_(height) {}
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override { return --refs_; }
  void GetImageSize(int32_t* w, int32_t* h) override {
    *w = width_;
    *h = height_;
  }
  PubQuillon::IVILayer* GetLayer(PubQuillon::IVIViewer* viewer) override {
    if (!viewer) return nullptr;
    layer_->AddRef();
    return layer_;
  }

 private:
  SampleLayer* layer_;
  int32_t width_, height_;
  uint32_t refs_ = 1;
};

}  // namespace markupview
