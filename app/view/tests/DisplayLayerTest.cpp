// The display adapters over CImageData: sizes of plain and placeholder providers, the lock rectangle's
// bounds and addresses with its reference pairing, and the Image element source.

#include <gtest/gtest.h>

#include "app/view/DisplayLayer.h"
#include "app/view/tests/TestImages.h"

namespace apptest {
namespace {

using namespace MyApp;
using PubQuillon::BitmapRegion;

// A 24-bit packed bitmap whose pixel (x, y) holds bytes (x, y, 7).
CAppAutoPtr<CImageData> MakeImage(int32_t width, int32_t height) {
  return MakePackedImage(width, height, [](int32_t x, int32_t y, uint8_t* p) {
    p[0] = static_cast<uint8_t>(x);
    p[1] = static_cast<uint8_t>(y);
    p[2] = 7;
  });
}

class NullViewer : public PubQuillon::IVIViewer {
 public:
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  double GetScale() override { return 1; }
  void Reload() override {}
  void SetProvider(PubQuillon::IVIProvider*) override {}
};

TEST(DisplayLayer, PlaceholderReportsTheFullSize) {
  CAppAutoPtr<CImageData> thumb = MakeImage(256, 171);
  CAppAutoPtr<CImgDataProvider> provider(new CImgDataProvider);
  const SIZE full{4000, 2667};
  ASSERT_EQ(provider->SetImage(thumb.Get(), true, &full), 1);
  int32_t w = 0, h = 0;
  provider->GetImageSize(&w, &h);
  EXPECT_EQ(w, 4000);
  EXPECT_EQ(h, 2667);
  NullViewer viewer;
  EXPECT_EQ(provider->GetLayer(nullptr), nullptr);
  PubQuillon::IVILayer* layer = provider->GetLayer(&viewer);
  ASSERT_NE(layer, nullptr);
  layer->GetSize(&w, &h);
  EXPECT_EQ(w, 256);
  EXPECT_EQ(h, 171);
  EXPECT_EQ(layer->GetRotation(), 1);
  EXPECT_EQ(layer->GetScale(), kLayerScaleFromSizes);  // the thumbnail covers the whole photo
  layer->Release();

  // The decoded source replaces it: its own size.
  CAppAutoPtr<CImageData> source = MakeImage(40, 30);
  ASSERT_EQ(provider->SetImage(source.Get(), false, nullptr), 1);
  provider->GetImageSize(&w, &h);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 30);
  layer = provider->GetLayer(&viewer);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->GetScale(), 1u);  // the decode scale of a full-size image
  layer->Release();
  // A null image changes nothing; a placeholder without a full size leaves no layer.
  EXPECT_EQ(provider->SetImage(nullptr, false, nullptr), 0);
  layer = provider->GetLayer(&viewer);
  ASSERT_NE(layer, nullptr);
  layer->Release();
  EXPECT_EQ(provider->SetImage(source.Get(), true, nullptr), 0);
  EXPECT_EQ(provider->GetLayer(&viewer), nullptr);
}

TEST(DisplayLayer, LockRectBoundsAndAddresses) {
  CAppAutoPtr<CImageData> image = MakeImage(20, 10);
  CAppAutoPtr<CDispLayer> layer(new CDispLayer(image.Get()));
  struct Case {
    PubQuillon::IntRect rect;
    int32_t result;
  };
  const Case cases[] = {
      {{0, 0, 20, 10}, 0},  {{5, 3, 9, 7}, 0},   {{0, 0, 21, 10}, -1},
      {{0, 0, 20, 11}, -1}, {{-1, 0, 4, 4}, -1}, {{0, -1, 4, 4}, -1},
  };
  for (const Case& c : cases) {
    BitmapRegion region;
    region.rect = c.rect;
    EXPECT_EQ(layer->LockRect(&region), c.result) << c.rect.right << "," << c.rect.bottom;
    if (c.result == 0) {
      EXPECT_EQ(region.stride, 60);
      EXPECT_EQ(region.bitsPerPixel, 24);
      EXPECT_EQ(region.pixels[0], c.rect.left);
      EXPECT_EQ(region.pixels[1], c.rect.top);
      EXPECT_EQ(region.pixels[2], 7);
    }
    layer->UnlockRect(&region);
  }
  // Every lock's reference came back: the smart pointer's is the only one left.
  EXPECT_EQ(layer->AddRef(), 2u);
  layer->Release();
  BitmapRegion region;
  EXPECT_EQ(layer->LockRect(nullptr), -1);
  CAppAutoPtr<CDispLayer> empty(new CDispLayer(nullptr));
  EXPECT_EQ(empty->LockRect(&region), -1);
  EXPECT_EQ(empty->GetScale(), 0u);
}

TEST(DisplayLayer, LockNeedsAnotherHolder) {
  CAppAutoPtr<CImageData> image = MakeImage(4, 4);
  auto* layer = new CDispLayer(image.Get());
  BitmapRegion region;
  region.rect = {0, 0, 4, 4};
  EXPECT_EQ(layer->LockRect(&region), -1);  // nobody holds the layer
  layer->AddRef();                          // the lock's own reference stays until the unlock
  layer->UnlockRect(&region);
  EXPECT_EQ(layer->Release(), 0u);
}

TEST(DisplayLayer, ImageSource) {
  CAppAutoPtr<CQuillonImageData> source(new CQuillonImageData);
  int32_t w = -5, h = -6;
  source->GetImageSize(&w, &h);
  EXPECT_EQ(w, -5);
  EXPECT_EQ(h, -6);
  EXPECT_EQ(source->GetBitmap(), nullptr);
  EXPECT_EQ(source->GetParam(), 0u);
  EXPECT_EQ(source->GetKind(), 1);
  CAppAutoPtr<CImageData> image = MakeImage(8, 6);
  source->SetImageData(image.Get());
  source->SetImageData(nullptr);
  source->GetImageSize(&w, &h);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 6);
  ASSERT_NE(source->GetBitmap(), nullptr);
  EXPECT_EQ(source->GetBitmap()->width, 8);
  EXPECT_EQ(source->GetParam(), image->GetDataSize());
}

}  // namespace
}  // namespace apptest
