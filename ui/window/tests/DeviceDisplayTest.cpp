// Both rendering devices on a real SDL window (Xvfb and Mesa's llvmpipe in CI): the scene matches its
// golden picture on each, the two agree within 1 per channel, a device loss on the GL ES device gives
// one lost and one restored notice and a full redraw. Skips without a display or without GL ES.

#include <cstdlib>

#include "platform/Clock.h"
#include "platform/Graphics.h"
#include "ui/render/RenderDevices.h"
#include "ui/window/RenderDevice.h"
#include "ui/window/tests/RenderScene.h"

namespace uiwin {
namespace {

class DeviceDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sdl = plat::CreateSdlWindowSystem();
    if (!sdl) GTEST_SKIP() << "no display (DISPLAY unset or no X server)";
    plat::SetWindowSystem(sdl.get());
  }
  void TearDown() override {
    Close();
    plat::SetWindowSystem(nullptr);
    sdl.reset();
    RenderThread::SetDeviceFactory(nullptr);
  }
  // An application on the given device and the scene in a real window, drawn.
  bool Open(RenderThread::DeviceFactory factory) {
    RenderThread::SetDeviceFactory(factory);
    app = CreateApplication();
    if (!app) return false;
    app->SetOption(kOptionUnitScale, 1);
    Window* w = nullptr;
    app->CreateWindow(plat::WS_VISIBLE, 0, L"Lumetrix device test", 80, 80, kSceneWidth, kSceneHeight,
                      nullptr, &w);
    if (!w) return false;
    window = Adopt(w);
    scene = BuildRenderScene(w);
    DrawFrames(app);
    return true;
  }
  void Close() {
    if (window) Object::Dispose(window.Detach());
    if (app) Object::Dispose(app);
    app = nullptr;
  }

  plat::ManualClock clock{5000};
  plat::ScopedClock clockScope{clock};
  std::unique_ptr<plat::WindowSystem> sdl;
  Application* app = nullptr;
  Ref<Window> window;
  RenderScene scene;
};

std::vector<uint8_t> Golden() {
  return ReadGolden("render-scene.png", kSceneWidth, kSceneHeight);
}

TEST_F(DeviceDisplayTest, BothDevicesDrawTheGoldenSceneAndAgree) {
  const std::vector<uint8_t> golden = Golden();
  ASSERT_FALSE(golden.empty());
  ASSERT_TRUE(Open(&MakeSoftwareDevice));
  const std::vector<uint8_t> software = Capture(window.Get());
  EXPECT_EQ(MaxChannelDifference(software, golden), 0);
  EXPECT_GT(window->GetPresentCount(), 0);
  Close();

  ASSERT_TRUE(Open(&MakeSharedHardwareDevice));
  if (!window->GetRenderDevice()->IsHardware()) GTEST_SKIP() << "no GL ES context";
  const std::vector<uint8_t> hardware = Capture(window.Get());
  ASSERT_FALSE(hardware.empty());
  EXPECT_LE(MaxChannelDifference(hardware, golden), 1);
  EXPECT_LE(MaxChannelDifference(hardware, software), 1);
  if (const char* out = std::getenv("LUMETRIX_CAPTURE_DIR")) {
    plat::WritePng(std::string(out) + "/render-scene-software.png", kSceneWidth, kSceneHeight,
                   software.data(), kSceneWidth * 4);
    plat::WritePng(std::string(out) + "/render-scene-gles.png", kSceneWidth, kSceneHeight, hardware.data(),
                   kSceneWidth * 4);
  }
}

TEST_F(DeviceDisplayTest, NineBlocksTilesAndImageQuadsAgreeOnBothDevices) {
  ASSERT_TRUE(Open(&MakeSharedHardwareDevice));
  if (!window->GetRenderDevice()->IsHardware()) GTEST_SKIP() << "no GL ES context";
  const std::vector<uint8_t> hardware = DrawTextureScene(window->GetRenderDevice()->GetGraphics());
  auto software = DrawTextureScene(plat::CreateSoftwareGraphics().get());
  ASSERT_FALSE(hardware.empty());
  const std::vector<uint8_t> golden =
      ReadGolden("render-textures.png", kTextureSceneWidth, kTextureSceneHeight);
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(MaxChannelDifference(software, golden), 0);
  EXPECT_LE(MaxChannelDifference(hardware, golden), 1);
  EXPECT_LE(MaxChannelDifference(hardware, software), 1);
  if (const char* out = std::getenv("LUMETRIX_CAPTURE_DIR")) {
    plat::WritePng(std::string(out) + "/render-textures-software.png", kTextureSceneWidth,
                   kTextureSceneHeight, software.data(), kTextureSceneWidth * 4);
    plat::WritePng(std::string(out) + "/render-textures-gles.png", kTextureSceneWidth, kTextureSceneHeight,
                   hardware.data(), kTextureSceneWidth * 4);
  }
}

// Only the opaque colour of a picture (a window's buffer keeps no alpha).
std::vector<uint8_t> Opaque(std::vector<uint8_t> pixels) {
  for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
  return pixels;
}

// On the GL ES device the window is drawn straight into its own buffer, and a change draws only its
// dirty area there: what the window shows is the frame a capture draws afresh, before and after.
TEST_F(DeviceDisplayTest, TheGlesDeviceDrawsOnlyTheDirtyAreaStraightIntoTheWindow) {
  ASSERT_TRUE(Open(&MakeSharedHardwareDevice));
  if (!window->GetRenderDevice()->IsHardware()) GTEST_SKIP() << "no GL ES context";
  plat::GraphicsDevice* g = window->GetRenderDevice()->GetGraphics();
  plat::GraphicsSurface* s = window->GetSurface();
  ASSERT_NE(s, nullptr);
  const auto shown = [&] {
    std::vector<uint8_t> pixels(static_cast<size_t>(kSceneWidth) * kSceneHeight * 4);
    EXPECT_TRUE(g->ReadPixels(s, {0, 0, kSceneWidth, kSceneHeight}, pixels.data(), kSceneWidth * 4));
    return pixels;
  };
  // The window's buffer is no surface to draw from or to write into.
  const uint8_t pixel[4] = {1, 2, 3, 255};
  EXPECT_FALSE(g->WritePixels(s, {0, 0, 1, 1}, pixel, 4));
  EXPECT_EQ(MaxChannelDifference(shown(), Opaque(Capture(window.Get()))), 0);

  const int presents = window->GetPresentCount();
  scene.tiny->SetBkColor(0xFF10A0F0);
  DrawFrames(app);
  EXPECT_EQ(window->GetSurface(), s);  // the same buffer, not a new one drawn whole
  EXPECT_EQ(window->GetPresentCount(), presents + 1);
  EXPECT_EQ(window->GetRenderRect().Width(), 10);
  EXPECT_EQ(window->GetRenderRect().Height(), 10);
  const std::vector<uint8_t> after = shown();
  EXPECT_EQ(MaxChannelDifference(after, Opaque(Capture(window.Get()))), 0);
  EXPECT_EQ(PixelAt(after, kSceneWidth, 9, 139), 0xFF10A0F0u);
}

// WritePixels replaces the area and nothing else, on both devices, and refuses an area outside.
TEST_F(DeviceDisplayTest, WrittenPixelsReplaceOnlyTheirAreaOnBothDevices) {
  ASSERT_TRUE(Open(&MakeSharedHardwareDevice));
  std::vector<std::pair<const char*, plat::GraphicsDevice*>> devices;
  auto software = plat::CreateSoftwareGraphics();
  devices.emplace_back("software", software.get());
  if (window->GetRenderDevice()->IsHardware())
    devices.emplace_back("GL ES", window->GetRenderDevice()->GetGraphics());
  constexpr int32_t kW = 8, kH = 6;
  std::vector<uint8_t> base(kW * kH * 4), patch(4 * 3 * 4);
  for (size_t i = 0; i < base.size(); ++i) base[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : i * 7);
  for (size_t i = 0; i < patch.size(); ++i) patch[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : 200 - i);
  for (const auto& [name, g] : devices) {
    SCOPED_TRACE(name);
    auto surface = g->CreateSurfaceFromPixels(kW, kH, base.data(), kW * 4);
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(g->WritePixels(surface.get(), {6, 4, 10, 7}, patch.data(), 16));  // reaches outside
    ASSERT_TRUE(g->WritePixels(surface.get(), {2, 1, 6, 4}, patch.data(), 16));
    std::vector<uint8_t> read(base.size());
    ASSERT_TRUE(g->ReadPixels(surface.get(), {0, 0, kW, kH}, read.data(), kW * 4));
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        const bool inside = x >= 2 && x < 6 && y >= 1 && y < 4;
        const uint32_t want = inside ? PixelAt(patch, 4, x - 2, y - 1) : PixelAt(base, kW, x, y);
        EXPECT_EQ(PixelAt(read, kW, x, y), want) << x << "," << y;
      }
  }
}

// Counts the content's device notices.
struct NoticeCounter {
  int lost = 0, restored = 0;
};

class CountingPanel : public OverlayPanel<> {
 public:
  explicit CountingPanel(NoticeCounter* c) : counter_(c) {}
  void OnDeviceLost() override {
    ++counter_->lost;
    OverlayPanel<>::OnDeviceLost();
  }
  void OnDeviceRestored() override {
    ++counter_->restored;
    OverlayPanel<>::OnDeviceRestored();
  }

 private:
  NoticeCounter* counter_;
};

TEST_F(DeviceDisplayTest, ADeviceLossGivesOneLostAndOneRestoredNoticeAndAFullRedraw) {
  ASSERT_TRUE(Open(&MakeSharedHardwareDevice));
  auto* device = dynamic_cast<HardwareRenderDevice*>(window->GetRenderDevice());
  if (!device) GTEST_SKIP() << "no GL ES context";
  // Put the scene under a root that counts the notices it gets.
  NoticeCounter counter;
  auto* root = new CountingPanel(&counter);
  root->SetBkColor(0xFF202830);
  Element* old = scene.root;
  old->AddRef();
  window->SetContent(root, 0);
  root->Release();
  root->InsertChild(-1, old);
  old->Release();
  DrawFrames(app);
  const std::vector<uint8_t> before = Capture(window.Get());
  ASSERT_LE(MaxChannelDifference(before, Golden()), 1);

  device->TriggerLoss();
  EXPECT_TRUE(Capture(window.Get()).empty());  // every surface died with the context
  for (int i = 0; i < 6; ++i) {
    clock.Advance(250);
    DrawFrames(app);
  }
  EXPECT_EQ(device->IsLost(), 0);
  EXPECT_EQ(counter.lost, 1);
  EXPECT_EQ(counter.restored, 1);
  // The whole window was drawn again: the same picture, and the last render covered the client area.
  EXPECT_LE(MaxChannelDifference(Capture(window.Get()), before), 0);
  EXPECT_EQ(window->GetPresentRect().Width(), kSceneWidth);
  EXPECT_EQ(window->GetPresentRect().Height(), kSceneHeight);
}

}  // namespace
}  // namespace uiwin
