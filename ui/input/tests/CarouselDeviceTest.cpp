// The carousel screen on both rendering devices in real SDL windows (Xvfb and Mesa's llvmpipe in CI):
// twelve plates with their reflections, each device against its golden picture. The GL ES device also
// draws the edge mask that fades the outermost plates (the software device, standing in for the
// platform's GDI+ path, draws none). A short rotation is drawn frame by frame on the frame clock for the
// contact sheet. Skips without a display or without GL ES.

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/AppAutoPtr.h"
#include "platform/Clock.h"
#include "platform/Graphics.h"
#include "platform/Text.h"
#include "ui/input/carousel/Turner.h"
#include "ui/input/carousel/TurnerPresenter.h"
#include "ui/input/tests/CarouselPlates.h"
#include "ui/markup/ElementFactories.h"
#include "ui/markup/MarkupFile.h"
#include "ui/render/RenderDevices.h"
#include "ui/window/Application.h"
#include "ui/window/InputEventArgs.h"
#include "ui/window/RenderDevice.h"
#include "ui/window/tests/RenderScene.h"

namespace uiwin {
namespace {

constexpr int32_t kWidth = 560;
constexpr int32_t kHeight = 300;
// The rotation's frames: the clock's 1/30 s ticks after two presses of the right arrow key, from plate 5
// towards plate 7.
constexpr int kFrameTicks[] = {2, 4, 7, 11, 18, 60};

struct CarouselRun {
  bool hardware = false;
  bool edgeMask = false;
  std::vector<uint8_t> screen;                 // the resting screen
  std::vector<uint8_t> afterLoss;              // the same after a loss of the GL ES device
  std::vector<std::vector<uint8_t>> rotation;  // frames of the rotation
  std::vector<uint8_t> perspective;            // the resting screen with the plates turned
  double endPosition = -1;
  int perspectiveEvents = 0;    // with perspective on, for one layout
  double rightAngle = 0;        // the turn of the plate one place right of the centre
  bool maskWhenRefused = true;  // an edge mask after a handler cleared the request for one
};

CarouselRun* g_run = nullptr;

void OnPerspective(Object*, EventManager*, EventArgs* args) {
  auto* p = dynamic_cast<TurnerPerspectiveCustomArgs*>(args);
  if (!p || !g_run) return;
  ++g_run->perspectiveEvents;
  if (std::fabs(p->GetOffset() - 1.0) < 1e-9 && p->GetTransform())
    g_run->rightAngle = p->GetTransform()->angle;
}

CarouselRun DrawCarousel(RenderThread::DeviceFactory factory, plat::ManualClock* clock) {
  CarouselRun run;
  RenderThread::SetDeviceFactory(factory);
  Application* app = CreateApplication();
  if (!app) {
    RenderThread::SetDeviceFactory(nullptr);
    return run;
  }
  app->SetOption(kOptionUnitScale, 1);
  Window* w = nullptr;
  app->CreateWindow(plat::WS_VISIBLE, 0, L"Lumetrix carousel", 60, 60, kWidth, kHeight, nullptr, &w);
  MarkupFileLoader loader;
  Element* root = nullptr;
  if (w && loader.LoadElementFile(plat::Utf8ToWide(TestDataPath("carousel.xml")), &root)) {
    run.hardware = w->GetRenderDevice() && w->GetRenderDevice()->IsHardware();
    w->SetContent(root, 1);
    root->Release();
    auto* turner = dynamic_cast<Turner*>(FindNamed(root, "turner"));
    MyApp::CAppAutoPtr<Items> items(new Items(12));
    MyApp::CAppAutoPtr<Plates> plates(new Plates);
    DrawFrames(app);
    if (turner && turner->GetPresenter()) {
      run.edgeMask = turner->GetPresenter()->GetEdgeMask() != nullptr;
      turner->SetItemCustomizer(plates.Get());
      turner->SetDataSource(items.Get());
      turner->SetPosition(5);
      DrawFrames(app);
      run.screen = Capture(w);
      // A lost device takes the layers and the effects' ramps with it; everything is made again.
      if (auto* device = dynamic_cast<HardwareRenderDevice*>(w->GetRenderDevice())) {
        device->TriggerLoss();
        for (int i = 0; i < 6; ++i) {
          clock->Advance(250);
          DrawFrames(app);
        }
        run.afterLoss = Capture(w);
      }
      KeyEventArgs right(kEventKeyDown, turner, 0x27, 1);
      turner->OnKeyDown(&right);
      turner->OnKeyDown(&right);
      int ticks = 0;
      for (int frame : kFrameTicks) {
        for (; ticks < frame; ++ticks) {
          clock->Advance(33);
          app->TickClocks();
        }
        DrawFrames(app);
        run.rotation.push_back(Capture(w));
      }
      run.endPosition = turner->GetPosition();
      // Perspective: each placed plate of each layer is offered to the handler and drawn turned, on both
      // devices.
      g_run = &run;
      turner->AddHandler(kEventTurnerPerspectiveCustom, turner, &OnPerspective);
      turner->SetPosition(5);
      turner->SetPerspectiveTransform(true);
      DrawFrames(app);
      run.perspective = Capture(w);
      turner->RemoveHandler(kEventTurnerPerspectiveCustom, turner, &OnPerspective);
      turner->SetPerspectiveTransform(false);
      g_run = nullptr;
      // A handler of the effect configuration may refuse the edge mask for the next presenter.
      auto refuse = [](Object*, EventManager*, EventArgs* args) {
        if (auto* config = dynamic_cast<TurnerEffectConfigArgs*>(args)) config->RemoveFlags(kTurnerEdgeMask);
      };
      turner->AddHandler(kEventTurnerEffectConfig, turner, refuse);
      turner->ApplyTemplate(nullptr);
      turner->RemoveHandler(kEventTurnerEffectConfig, turner, refuse);
      run.maskWhenRefused = turner->GetPresenter() && turner->GetPresenter()->GetEdgeMask();
      turner->SetDataSource(nullptr);
      turner->SetItemCustomizer(nullptr);
    }
  }
  if (w) Object::Dispose(w);
  Object::Dispose(app);
  RenderThread::SetDeviceFactory(nullptr);
  return run;
}

// Screens in rows of two on a black sheet.
void WriteSheet(const std::string& path, const std::vector<const std::vector<uint8_t>*>& tiles) {
  const int32_t rows = static_cast<int32_t>((tiles.size() + 1) / 2);
  const int32_t sheetW = kWidth * 2 + 8, sheetH = rows * (kHeight + 8) - 8;
  std::vector<uint8_t> sheet(static_cast<size_t>(sheetW) * sheetH * 4, 0);
  for (size_t i = 0; i < sheet.size(); i += 4) sheet[i + 3] = 0xFF;
  for (size_t t = 0; t < tiles.size(); ++t) {
    const std::vector<uint8_t>& px = *tiles[t];
    if (px.size() != static_cast<size_t>(kWidth) * kHeight * 4) continue;
    const int32_t x0 = static_cast<int32_t>(t % 2) * (kWidth + 8),
                  y0 = static_cast<int32_t>(t / 2) * (kHeight + 8);
    for (int32_t y = 0; y < kHeight; ++y)
      std::copy(px.begin() + static_cast<ptrdiff_t>(y) * kWidth * 4,
                px.begin() + static_cast<ptrdiff_t>(y + 1) * kWidth * 4,
                sheet.begin() + (static_cast<ptrdiff_t>(y0 + y) * sheetW + x0) * 4);
  }
  plat::WritePng(path, sheetW, sheetH, sheet.data(), sheetW * 4);
}

// The sheet: the two devices' resting screens side by side, then the software device's rotation in
// rows of two.
void WriteContactSheet(const std::string& path, const CarouselRun& soft, const CarouselRun& gl) {
  std::vector<const std::vector<uint8_t>*> tiles{&soft.screen, &gl.screen};
  for (const auto& f : soft.rotation) tiles.push_back(&f);
  WriteSheet(path, tiles);
}

// The rows between the first and the last bright pixel of a column (the plate and its reflection).
int32_t BrightSpan(const std::vector<uint8_t>& px, int32_t x) {
  int32_t first = -1, last = -1;
  for (int32_t y = 0; y < kHeight; ++y) {
    const uint32_t v = PixelAt(px, kWidth, x, y);
    if ((v & 0xFF) + ((v >> 8) & 0xFF) + ((v >> 16) & 0xFF) > 200) {
      if (first < 0) first = y;
      last = y;
    }
  }
  return first < 0 ? 0 : last - first + 1;
}

// The plate one place right of the centre is turned: its two visible edge columns differ in height
// (flat, they are alike).
void ExpectTurnedPlate(const CarouselRun& run) {
  ASSERT_EQ(run.perspective.size(), size_t{kWidth} * kHeight * 4);
  EXPECT_GT(BrightSpan(run.perspective, 388), BrightSpan(run.perspective, 345) + 5);
  EXPECT_LE(std::abs(BrightSpan(run.screen, 345) - BrightSpan(run.screen, 400)), 1);
}

// The perspective sheet: the flat screens of both devices over their turned screens (software left).
void WritePerspectiveSheet(const std::string& path, const CarouselRun& soft, const CarouselRun& gl) {
  WriteSheet(path, {&soft.screen, &gl.screen, &soft.perspective, &gl.perspective});
}

TEST(CarouselDeviceTest, CarouselScreenMatchesItsGoldensOnBothDevicesAndRotatesOnTheClock) {
  plat::ManualClock clock{5000};
  plat::ScopedClock clockScope{clock};
  std::unique_ptr<plat::WindowSystem> sdl = plat::CreateSdlWindowSystem();
  if (!sdl) GTEST_SKIP() << "no display (DISPLAY unset or no X server)";
  plat::SetWindowSystem(sdl.get());
  InitMarkupFramework();
  const CarouselRun soft = DrawCarousel(&MakeSoftwareDevice, &clock);
  const CarouselRun gl = DrawCarousel(&MakeSharedHardwareDevice, &clock);
  plat::SetWindowSystem(nullptr);
  ASSERT_EQ(soft.screen.size(), size_t{kWidth} * kHeight * 4);
  EXPECT_FALSE(soft.edgeMask);
  EXPECT_DOUBLE_EQ(soft.endPosition, 7.0);
  EXPECT_GE(soft.perspectiveEvents, 33);
  EXPECT_NEAR(soft.rightAngle, 0.76 * 45, 1e-9);
  ExpectTurnedPlate(soft);
  ASSERT_EQ(soft.rotation.size(), std::size(kFrameTicks));
  // The rotation moves: each frame differs from the one before until the plates rest.
  for (size_t i = 1; i + 1 < soft.rotation.size(); ++i)
    EXPECT_GT(MaxChannelDifference(soft.rotation[i - 1], soft.rotation[i]), 8);
  const std::vector<uint8_t> golden = ReadGolden("carousel.png", kWidth, kHeight, &soft.screen);
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(MaxChannelDifference(soft.screen, golden), 0);
  if (const char* out = std::getenv("LUMETRIX_CAPTURE_DIR")) {
    plat::WritePng(std::string(out) + "/carousel-software.png", kWidth, kHeight, soft.screen.data(),
                   kWidth * 4);
    if (!gl.screen.empty())
      plat::WritePng(std::string(out) + "/carousel-gles.png", kWidth, kHeight, gl.screen.data(), kWidth * 4);
    WriteContactSheet(std::string(out) + "/ui-carousel-contact-sheet.png", soft, gl);
    WritePerspectiveSheet(std::string(out) + "/carousel-perspective-contact-sheet.png", soft, gl);
  }
  if (!gl.hardware) GTEST_SKIP() << "no GL ES device";
  ASSERT_EQ(gl.screen.size(), soft.screen.size());
  EXPECT_TRUE(gl.edgeMask);
  EXPECT_FALSE(gl.maskWhenRefused);
  EXPECT_DOUBLE_EQ(gl.endPosition, 7.0);
  // Eleven plates in each of the three layers; one place out turns by P(1) x 45 degrees.
  EXPECT_GE(gl.perspectiveEvents, 33);
  EXPECT_NEAR(gl.rightAngle, 0.76 * 45, 1e-9);
  ExpectTurnedPlate(gl);
  // Both devices turn the plates alike: only pixels on the plates' slanted edges part.
  ASSERT_EQ(gl.perspective.size(), soft.perspective.size());
  int32_t parted = 0;
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x)
      parted += !Near(PixelAt(gl.perspective, kWidth, x, y), PixelAt(soft.perspective, kWidth, x, y), 24);
  EXPECT_LT(parted, kWidth * kHeight / 50);
  const std::vector<uint8_t> glGolden = ReadGolden("carousel-gles.png", kWidth, kHeight, &gl.screen);
  ASSERT_FALSE(glGolden.empty());
  EXPECT_LE(MaxChannelDifference(gl.screen, glGolden), 1);
  ASSERT_EQ(gl.afterLoss.size(), gl.screen.size());
  EXPECT_LE(MaxChannelDifference(gl.afterLoss, gl.screen), 0);
  // The centre plate alike on both; the outermost plate faded out by the edge mask on GL ES only.
  EXPECT_TRUE(Near(PixelAt(gl.screen, kWidth, 280, 160), PixelAt(soft.screen, kWidth, 280, 160), 2));
  const uint32_t outerSoft = PixelAt(soft.screen, kWidth, 6, 150),
                 outerGl = PixelAt(gl.screen, kWidth, 6, 150);
  EXPECT_LT((outerGl >> 16) & 0xFF, (outerSoft >> 16) & 0xFF) << std::hex << outerGl << " " << outerSoft;
}

}  // namespace
}  // namespace uiwin
