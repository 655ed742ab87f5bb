// The device-lost manager's state machine, the software drawing device and render layers.

#include <gtest/gtest.h>

#include <vector>

#include "platform/Clock.h"
#include "platform/Graphics.h"
#include "platform/Result.h"
#include "ui/render/DeviceLost.h"
#include "ui/render/RenderLayer.h"
#include "ui/render/Textures.h"

namespace {

using namespace PubQuillon;

struct Listener {
  DeviceLostManager* manager = nullptr;
  std::vector<int32_t> seen;  // IsLost at each call
  int64_t token = 0;
  static void Call(void* self) {
    auto* l = static_cast<Listener*>(self);
    int32_t lost = 0;
    l->manager->IsLost(&lost);
    l->seen.push_back(lost);
    // The protocol: give the device up when lost, take it again when restored.
    if (lost)
      l->manager->EndUse(&l->token);
    else
      l->manager->BeginUse(&l->token);
  }
};

class DeviceLostTest : public ::testing::Test {
 protected:
  plat::ManualClock clock{1000};
  plat::ScopedClock scope{clock};
  int resets = 0;
  int32_t resetResult = 0;
  DeviceLostManager manager{[this] {
    ++resets;
    return resetResult;
  }};
};

TEST_F(DeviceLostTest, ALossGivesOneLostAndOneRestoredNoticeOnceTheLastUseEnds) {
  Listener a, b;
  a.manager = b.manager = &manager;
  manager.BeginUse(&a.token);
  manager.BeginUse(&b.token);
  manager.AddListener(&a, &Listener::Call);
  manager.AddListener(&a, &Listener::Call);  // the same pair is kept once
  manager.AddListener(&b, &Listener::Call);

  manager.NotifyLost();
  manager.NotifyLost();         // already lost: nothing more is posted
  EXPECT_TRUE(a.seen.empty());  // notices are delivered later, on the UI thread
  EXPECT_EQ(manager.DeliverNotices(), 2);
  EXPECT_EQ(manager.DeliverNotices(), 0);
  EXPECT_TRUE(manager.IsTimerRunning());
  EXPECT_EQ(manager.GetUseCount(), 0);  // both listeners gave the device up

  clock.Advance(199);
  manager.Tick();
  EXPECT_EQ(resets, 0);  // the timer's period has not passed
  clock.Advance(1);
  EXPECT_EQ(manager.Tick(), 0);
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(manager.DeliverNotices(), 2);
  EXPECT_FALSE(manager.IsTimerRunning());
  EXPECT_EQ(a.seen, (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(b.seen, (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(manager.GetUseCount(), 2);
}

TEST_F(DeviceLostTest, NoResetWhileAUseIsOutstandingOrTheResetFails) {
  int64_t held = 0;
  manager.BeginUse(&held);
  manager.NotifyLost();
  manager.DeliverNotices();
  for (int i = 0; i < 5; ++i) {
    clock.Advance(200);
    EXPECT_EQ(manager.Tick(), static_cast<int32_t>(0x88760868u));
  }
  EXPECT_EQ(resets, 0);
  manager.EndUse(&held);
  resetResult = 1;  // the device cannot be reset yet: the next tick tries again
  clock.Advance(200);
  manager.Tick();
  int32_t lost = 0;
  manager.IsLost(&lost);
  EXPECT_EQ(lost, 1);
  resetResult = 0;
  clock.Advance(200);
  EXPECT_EQ(manager.Tick(), 0);
  EXPECT_EQ(resets, 2);
}

TEST_F(DeviceLostTest, TokensEndOnceAndARemovedListenerIsNotCalled) {
  int64_t token = 0;
  EXPECT_EQ(manager.BeginUse(nullptr), plat::E_FAIL);
  EXPECT_EQ(manager.EndUse(&token), plat::E_FAIL);  // holds 0
  manager.BeginUse(&token);
  EXPECT_EQ(token, 1);
  EXPECT_EQ(manager.EndUse(&token), 0);
  EXPECT_EQ(manager.EndUse(&token), plat::E_FAIL);
  EXPECT_EQ(manager.GetUseCount(), 0);

  Listener a;
  a.manager = &manager;
  manager.AddListener(&a, &Listener::Call);
  manager.NotifyLost();
  manager.RemoveListener(&a, &Listener::Call);
  EXPECT_EQ(manager.DeliverNotices(), 0);
  EXPECT_TRUE(a.seen.empty());
}

// ---- The software drawing device ----

TEST(SoftwareGraphicsTest, PremultipliedPixelsStayAsGivenAndSizesFollowTheSurfaceLimits) {
  auto g = plat::CreateSoftwareGraphics();
  // Already premultiplied (alpha 0x80, channels at most 0x80): kept byte for byte.
  const uint32_t px[4] = {0x80402010u, 0x00000000u, 0xFF112233u, 0x40404040u};
  auto s = g->CreateSurfaceFromPixels(2, 2, reinterpret_cast<const uint8_t*>(px), 8);
  ASSERT_NE(s, nullptr);
  uint32_t back[4] = {};
  ASSERT_TRUE(g->ReadPixels(s.get(), {0, 0, 2, 2}, reinterpret_cast<uint8_t*>(back), 8));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(back[i], px[i]) << i;

  // Texture limits are the surface limits, not 256x256; a size outside them fails outright.
  EXPECT_EQ(g->GetInfo().maxSurfaceSize, 32767);
  EXPECT_NE(g->CreateSurface(4000, 3), nullptr);
  EXPECT_EQ(g->CreateSurface(0, 10), nullptr);
  EXPECT_EQ(g->CreateSurface(40000, 1), nullptr);
  EXPECT_EQ(g->CreateSurfaceFromPixels(2, 2, nullptr, 8), nullptr);
  EXPECT_EQ(g->CreateSurfaceFromPixels(2, 2, reinterpret_cast<const uint8_t*>(px), 4),
            nullptr);  // short rows
  EXPECT_FALSE(g->ReadPixels(s.get(), {1, 1, 3, 3}, reinterpret_cast<uint8_t*>(back), 8));
}

TEST(SoftwareGraphicsTest, FillsAreNotAntialiasedAndBlendSourceOver) {
  auto g = plat::CreateSoftwareGraphics();
  auto s = g->CreateSurface(8, 4);
  ASSERT_TRUE(g->BeginDraw(s.get()));
  // x 0.6-2.6 and y 0.4-2.4: the pixels whose centres lie inside are columns 1-2 of rows 0-1.
  g->FillRect(plat::Affine::Translation(0.6, 0.4), 2.0, 2.0, 0xFF0000FFu);
  g->FillRect(plat::Affine::Translation(0, 0), 8, 4, 0x80800000u);  // half red over everything
  g->SetClip({6, 0, 8, 4});
  g->Clear({0, 0, 8, 4}, 0xFF00FF00u);  // only the clip is replaced
  g->EndDraw();
  std::vector<uint32_t> p(32);
  ASSERT_TRUE(g->ReadPixels(s.get(), {0, 0, 8, 4}, reinterpret_cast<uint8_t*>(p.data()), 32));
  EXPECT_EQ(p[0], 0x80800000u);
  EXPECT_EQ(p[1 * 8 + 1], 0xFF80007Fu);  // blue under half red: 0x80 + 0 / 0 + 255 * 127 / 255
  EXPECT_EQ(p[0 * 8 + 2], 0xFF80007Fu);
  EXPECT_EQ(p[2 * 8 + 2], 0x80800000u);  // outside the square
  EXPECT_EQ(p[1 * 8 + 3], 0x80800000u);
  EXPECT_EQ(p[0 * 8 + 6], 0xFF00FF00u);
}

// ---- Surfaces from bitmaps ----

TEST(TextureTest, TheMulDivTableRoundsAndItsNegativeRowsTruncateTowardZero) {
  const uint8_t* t = GetMulDiv255Table();
  EXPECT_EQ(t[(255 << 8) | 255], 255);
  EXPECT_EQ(t[(128 << 8) | 255], 128);
  EXPECT_EQ(t[(127 << 8) | 1], 0);  // (127 + 127) / 255
  EXPECT_EQ(t[(128 << 8) | 2], 1);
  EXPECT_EQ(t[-255 * 256 + 255], static_cast<uint8_t>(-254));  // (-65025 + 127) / 255 truncated
  EXPECT_EQ(t[-1 * 256 + 0], 0);
}

std::vector<uint32_t> Read(plat::GraphicsDevice* g, plat::GraphicsSurface* s) {
  std::vector<uint32_t> p(static_cast<size_t>(s->Width()) * s->Height());
  g->ReadPixels(s, {0, 0, s->Width(), s->Height()}, reinterpret_cast<uint8_t*>(p.data()), s->Width() * 4);
  return p;
}

TEST(TextureTest, BitmapsBecomeSurfacesWithATransparentBorder) {
  auto g = plat::CreateSoftwareGraphics();
  // Two rows of two pixels; row 0 in memory is the bottom row unless flag 2.
  const uint32_t straight[4] = {0x80FF0000u, 0xFF00FF00u, 0x400000FFu, 0x00FFFFFFu};
  DibDescriptor d{2, 2, reinterpret_cast<const uint8_t*>(straight), 8, 32};
  auto bottomUp = CreateTextureFromDib(g.get(), d, 0);
  ASSERT_NE(bottomUp, nullptr);
  ASSERT_EQ(bottomUp->Width(), 4);
  std::vector<uint32_t> p = Read(g.get(), bottomUp.get());
  EXPECT_EQ(p[0], 0u);                   // the border
  EXPECT_EQ(p[1 * 4 + 1], 0x40000040u);  // image top-left = memory row 1, premultiplied
  EXPECT_EQ(p[1 * 4 + 2], 0u);           // alpha 0 premultiplies to nothing
  EXPECT_EQ(p[2 * 4 + 1], 0x80800000u);
  EXPECT_EQ(p[2 * 4 + 2], 0xFF00FF00u);
  EXPECT_EQ(p[3 * 4 + 3], 0u);

  // Already premultiplied and top-down, no border: copied byte for byte, never premultiplied twice.
  const uint32_t premultiplied[4] = {0x80800000u, 0xFF00FF00u, 0x40000040u, 0u};
  DibDescriptor q{2, 2, reinterpret_cast<const uint8_t*>(premultiplied), 8, 32};
  auto same = CreateTextureFromDib(g.get(), q, kTexturePremultiplied | kTextureTopDown | kTextureNoBorder);
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(Read(g.get(), same.get()), std::vector<uint32_t>(premultiplied, premultiplied + 4));

  // 24 bits: opaque.
  const uint8_t rgb[8] = {1, 2, 3, 4, 5, 6, 0, 0};  // one row of two pixels, padded to 8
  DibDescriptor c{2, 1, rgb, 8, 24};
  auto opaque = CreateTextureFromDib(g.get(), c, kTextureNoBorder);
  ASSERT_NE(opaque, nullptr);
  EXPECT_EQ(Read(g.get(), opaque.get()), (std::vector<uint32_t>{0xFF030201u, 0xFF060504u}));

  // Depths other than 24 and 32, short strides and empty images fail instead of giving an unfilled surface.
  DibDescriptor bad = d;
  bad.bitCount = 16;
  EXPECT_EQ(CreateTextureFromDib(g.get(), bad, 0), nullptr);
  bad = d;
  bad.stride = 4;
  EXPECT_EQ(CreateTextureFromDib(g.get(), bad, 0), nullptr);
  bad = d;
  bad.width = 0;
  EXPECT_EQ(CreateTextureFromDib(g.get(), bad, 0), nullptr);
  EXPECT_EQ(CreateTextureFromDib(nullptr, d, 0), nullptr);
}

// ---- Render layers ----

class LayerTest : public ::testing::Test {
 protected:
  std::unique_ptr<plat::GraphicsDevice> g = plat::CreateSoftwareGraphics();
  Object a, b;
};

TEST_F(LayerTest, ElementsRegisterOnceAndHoldTheLayer) {
  auto* layer = new RenderLayer;
  EXPECT_EQ(layer->AddElement(nullptr), 0);
  EXPECT_EQ(layer->AddElement(&a), 1);
  EXPECT_EQ(layer->AddElement(&a), -1);
  EXPECT_EQ(layer->GetRefCount(), 2);
  EXPECT_EQ(layer->AddElement(&b), 1);
  EXPECT_EQ(layer->GetElementAt(0), std::min(&a, &b));  // ascending address
  EXPECT_EQ(layer->GetElementAt(2), nullptr);
  EXPECT_EQ(layer->GetElementAt(-1), nullptr);
  layer->Release();  // the creation reference: the elements keep it alive
  layer->RemoveElement(&a);
  EXPECT_EQ(layer->GetRefCount(), 1);
  layer->RemoveElement(&b);  // frees it
}

TEST_F(LayerTest, RectsSurfacesAndTheClearedDrawingArea) {
  RenderLayer layer;
  const DRect empty{5, 5, 5, 9};
  EXPECT_EQ(layer.SetRects(&empty, nullptr), 0);
  EXPECT_EQ(layer.SetRects(nullptr, nullptr), 0);
  EXPECT_TRUE(layer.IsEmpty());
  EXPECT_EQ(layer.CreateSurface(g.get()), 0);
  const DRect r{10, 20, 18, 24};
  EXPECT_EQ(layer.SetRects(&r, &empty), 1);  // an empty clip means the layer rectangle
  EXPECT_EQ(layer.GetDirtyRect()->left, 10);
  EXPECT_EQ(layer.GetDirtyRect()->bottom, 24);
  ASSERT_EQ(layer.CreateSurface(g.get()), 1);
  plat::GraphicsSurface* first = layer.GetSurface();
  EXPECT_EQ(layer.CreateSurface(g.get()), 1);
  EXPECT_EQ(layer.GetSurface(), first);  // same size: kept

  // Fill the surface, then begin drawing with an area partly outside: only the inside is cleared.
  ASSERT_TRUE(g->BeginDraw(first));
  g->FillRect({}, 8, 4, 0xFFFFFFFFu);
  g->EndDraw();
  ASSERT_EQ(layer.BeginDraw(g.get(), {14, 0, 40, 22}), 1);
  EXPECT_EQ(layer.BeginDraw(g.get(), {0, 0, 1, 1}), 1);  // already the target: nothing again
  layer.EndDraw(g.get());
  std::vector<uint32_t> p(32);
  ASSERT_TRUE(g->ReadPixels(first, {0, 0, 8, 4}, reinterpret_cast<uint8_t*>(p.data()), 32));
  EXPECT_EQ(p[0 * 8 + 3], 0xFFFFFFFFu);
  EXPECT_EQ(p[0 * 8 + 4], 0u);
  EXPECT_EQ(p[1 * 8 + 7], 0u);
  EXPECT_EQ(p[2 * 8 + 7], 0xFFFFFFFFu);
  layer.Reset(g.get());
  EXPECT_TRUE(layer.IsEmpty());
  EXPECT_EQ(layer.GetSurface(), nullptr);
}

}  // namespace
