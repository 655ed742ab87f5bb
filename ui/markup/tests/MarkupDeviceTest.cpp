// The photo viewer screen, the compositing screen and the rotation key-frame screen on both rendering
// devices in a real SDL window (Xvfb and Mesa's llvmpipe in CI): at fit, at 100 % and after a pan, only
// the visible blocks are held, and the GL ES picture agrees with the software one; the compositing
// screen at each fade progress against its goldens; the alpha multiply's formula on exact GL ES
// pixels. A storyboard from markup ticked on the manual clock draws the golden frames on both devices,
// and so do the rotation key-frame screen and the animated compositing screen. At a desktop scale of 2
// the display-scale screen draws at twice the pixels on both. Skips without a display.

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/Clock.h"
#include "platform/Graphics.h"
#include "platform/Text.h"
#include "ui/controls/Edit2.h"
#include "ui/controls/ScrollPanel.h"
#include "ui/display/tests/PatternLayer.h"
#include "ui/items/ComboBox.h"
#include "ui/items/TemplateGrid.h"
#include "ui/markup/ElementFactories.h"
#include "ui/markup/MarkupFile.h"
#include "ui/markup/Storyboard.h"
#include "ui/markup/tests/CompositingScene.h"
#include "ui/markup/tests/ScaleScreen.h"
#include "ui/markup/tests/SpinScene.h"
#include "ui/render/RenderDevices.h"
#include "ui/render/tests/MaskedDrawCases.h"
#include "ui/window/RenderDevice.h"
#include "ui/window/ToolTips.h"
#include "ui/window/tests/RenderScene.h"
#include "ui/window/tests/UiWindowFixture.h"

namespace uiwin {
namespace {

constexpr int32_t kControlsWidth = 360;
constexpr int32_t kControlsHeight = 220;

// One SDL window system for the program: the shared GL ES context lives in its video subsystem.
plat::WindowSystem* SharedSdl() {
  static std::unique_ptr<plat::WindowSystem> sdl = plat::CreateSdlWindowSystem();
  return sdl.get();
}

struct Step {
  std::vector<uint8_t> pixels;
  bool heldOnlyVisible = false;
};

// Loads a markup file of testdata/ui as the content of a window on one device and hands the window and
// the loaded root to `show` (which releases the root once it is the content).
template <class Show>
void OnDevice(RenderThread::DeviceFactory factory, const char* file, int32_t width, int32_t height,
              bool* hardware, Show show) {
  RenderThread::SetDeviceFactory(factory);
  Application* app = CreateApplication();
  if (!app) {
    ADD_FAILURE() << "no application";
    RenderThread::SetDeviceFactory(nullptr);
    return;
  }
  app->SetOption(kOptionUnitScale, 1);
  Window* w = nullptr;
  app->CreateWindow(plat::WS_VISIBLE, 0, L"Lumetrix screen", 60, 60, width, height, nullptr, &w);
  MarkupFileLoader loader;
  Element* root = nullptr;
  if (w && loader.LoadElementFile(plat::Utf8ToWide(TestDataPath(file)), &root)) {
    *hardware = w->GetRenderDevice() && w->GetRenderDevice()->IsHardware();
    show(app, w, root);
  } else {
    ADD_FAILURE() << file << ": " << loader.GetError();
    if (root) Object::Dispose(root);
  }
  if (w) Object::Dispose(w);
  Object::Dispose(app);
  RenderThread::SetDeviceFactory(nullptr);
}

// Fit, 100 % and a pan of the screen on one device.
std::vector<Step> ShowScreen(RenderThread::DeviceFactory factory, bool* hardware) {
  std::vector<Step> steps;
  PatternLayer layer(6000, 4000), preview(750, 500, 8);
  PatternProvider provider(&layer, 6000, 4000, &preview, 8);
  OnDevice(factory, "photo-viewer.xml", 640, 496, hardware, [&](Application* app, Window* w, Element* root) {
    auto* viewer = dynamic_cast<PhotoViewer*>(root);
    if (!viewer) {
      Object::Dispose(root);
      return;
    }
    w->SetContent(viewer, 1);
    viewer->Release();
    viewer->SetProvider(&provider);
    const DPOINT pan{-400, 300};
    for (int step = 0; step < 3; ++step) {
      if (step == 1) viewer->SetScale(1.0);
      if (step == 2) viewer->SetOffset(&pan);
      DrawFrames(app);
      const bool reduced = viewer->GetBlockManager()->GetLayer() == &preview;
      steps.push_back(
          {Capture(w), BlocksOf(viewer->GetBlockRect(), reduced ? 8 : 1, reduced ? 750 : 6000,
                                reduced ? 500 : 4000) == viewer->GetBlockManager()->GetHeldIndices()});
    }
  });
  return steps;
}

// Both screens run twice, once per device, in real windows of the one SDL window system.
class MarkupDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::WindowSystem* sdl = SharedSdl();
    if (!sdl) GTEST_SKIP() << "no display (DISPLAY unset or no X server)";
    plat::SetWindowSystem(sdl);
    InitMarkupFramework();
  }
  void TearDown() override { plat::SetWindowSystem(nullptr); }
  plat::ManualClock clock{5000};
  plat::ScopedClock clockScope{clock};
  bool hardware = false;
};

// The compositing screen's frames on one device; the masked-draw cases on its drawing device too.
// On the GL ES device a device loss follows, and the frame drawn after the restore is added last.
std::vector<std::vector<uint8_t>> ShowCompositing(RenderThread::DeviceFactory factory, bool* hardware,
                                                  std::vector<uint32_t>* maskCases,
                                                  plat::ManualClock* clock) {
  std::vector<std::vector<uint8_t>> frames;
  RenderThread::SetDeviceFactory(factory);
  Application* app = CreateApplication();
  if (!app) return frames;
  app->SetOption(kOptionUnitScale, 1);
  Window* w = nullptr;
  app->CreateWindow(plat::WS_VISIBLE, 0, L"Lumetrix compositing", 60, 60, kCompositingWidth,
                    kCompositingHeight, nullptr, &w);
  if (w) {
    std::string error;
    frames = CaptureCompositingScene(app, w, &error);
    EXPECT_EQ(frames.size(), std::size(kFadeProgress)) << error;
    IRenderDevice* device = w->GetRenderDevice();
    *hardware = device && device->IsHardware();
    if (device && device->GetGraphics()) *maskCases = masked::DrawCases(device->GetGraphics());
    if (auto* gl = dynamic_cast<HardwareRenderDevice*>(device);
        gl && frames.size() == std::size(kFadeProgress)) {
      gl->TriggerLoss();  // every texture, layer and window surface dies with the context
      for (int i = 0; i < 6; ++i) {
        clock->Advance(250);
        DrawFrames(app);
      }
      frames.push_back(Capture(w));
    }
    Object::Dispose(w);
  }
  Object::Dispose(app);
  RenderThread::SetDeviceFactory(nullptr);
  return frames;
}

TEST_F(MarkupDeviceTest, CompositingScreenMatchesItsGoldensOnBothDevices) {
  std::vector<uint32_t> softwareCases, glCases;
  const auto software = ShowCompositing(&MakeSoftwareDevice, &hardware, &softwareCases, &clock);
  const auto gl = ShowCompositing(&MakeSharedHardwareDevice, &hardware, &glCases, &clock);
  ASSERT_EQ(software.size(), std::size(kFadeProgress));
  for (size_t i = 0; i < software.size(); ++i) {
    const std::string name = CompositingGoldenName(kFadeProgress[i]);
    const std::vector<uint8_t> golden = ReadGolden(name.c_str(), kCompositingWidth, kCompositingHeight);
    ASSERT_FALSE(golden.empty()) << name;
    EXPECT_EQ(MaxChannelDifference(software[i], golden), 0) << "software " << name;
  }
  ASSERT_EQ(softwareCases.size(), size_t(masked::kCaseCount));
  if (!hardware) GTEST_SKIP() << "no GL ES device";
  ASSERT_EQ(gl.size(), std::size(kFadeProgress) + 1);
  for (size_t i = 0; i < gl.size(); ++i) {
    // The last frame: after a device loss and the restore, the layers, textures and grids made anew.
    const std::string name = CompositingGoldenName(kFadeProgress[std::min(i, std::size(kFadeProgress) - 1)]);
    const std::vector<uint8_t> golden = ReadGolden(name.c_str(), kCompositingWidth, kCompositingHeight);
    // The GL ES device samples and blends in floating point: its pixels stay within 1 of the software's.
    EXPECT_LE(MaxChannelDifference(gl[i], golden), 1)
        << "GL ES " << name << (i == std::size(kFadeProgress) ? " after a device loss" : "");
  }
  // One formula on both devices: GL ES rounds its float product once, within 1 of the exact table.
  ASSERT_EQ(glCases.size(), size_t(masked::kCaseCount));
  for (int32_t i = 0; i < masked::kCaseCount; ++i) {
    EXPECT_EQ(softwareCases[size_t(i)], masked::kCases[i].expected) << masked::kCases[i].what;
    EXPECT_PRED3(Near, glCases[size_t(i)], masked::kCases[i].expected, 1) << masked::kCases[i].what;
  }
}

TEST_F(MarkupDeviceTest, PhotoViewerScreenAgreesOnBothDevices) {
  const std::vector<Step> software = ShowScreen(&MakeSoftwareDevice, &hardware);
  const std::vector<Step> gl = ShowScreen(&MakeSharedHardwareDevice, &hardware);
  ASSERT_EQ(software.size(), 3u);
  ASSERT_EQ(gl.size(), 3u);
  if (!hardware) GTEST_SKIP() << "no GL ES device";
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(software[i].heldOnlyVisible) << "step " << i;
    EXPECT_TRUE(gl[i].heldOnlyVisible) << "step " << i;
    ASSERT_EQ(software[i].pixels.size(), gl[i].pixels.size());
    // At fit the preview is reduced on the fly by bilinear sampling; at 100 % the pixels are copies.
    EXPECT_LE(MaxChannelDifference(software[i].pixels, gl[i].pixels), i == 0 ? 4 : 1) << "step " << i;
  }
}

// The controls screen (text blocks, buttons, a check box, scroll bars) on one device.
std::vector<uint8_t> ShowControls(RenderThread::DeviceFactory factory, bool* hardware) {
  std::vector<uint8_t> pixels;
  OnDevice(factory, "controls.xml", kControlsWidth, kControlsHeight, hardware,
           [&](Application* app, Window* w, Element* root) {
             w->SetContent(root, 1);
             root->Release();
             DrawFrames(app, 8);
             pixels = Capture(w);
           });
  return pixels;
}

TEST_F(MarkupDeviceTest, ControlsScreenMatchesItsGoldenOnBothDevices) {
  // The GL ES device first: the program shares one context, and the previous test left it current.
  const std::vector<uint8_t> gl = ShowControls(&MakeSharedHardwareDevice, &hardware);
  const bool glDevice = hardware;
  const std::vector<uint8_t> software = ShowControls(&MakeSoftwareDevice, &hardware);
  ASSERT_EQ(software.size(), size_t{kControlsWidth} * kControlsHeight * 4);
  const std::vector<uint8_t> golden = ReadGolden("controls.png", kControlsWidth, kControlsHeight, &software);
  ASSERT_EQ(golden.size(), software.size()) << "testdata/ui/controls.png";
  EXPECT_LE(MaxChannelDifference(software, golden), 1);
  if (!glDevice) GTEST_SKIP() << "no GL ES device";
  ASSERT_EQ(gl.size(), software.size());
  EXPECT_LE(MaxChannelDifference(gl, golden), 1);
}

// The scroll-panel screen on one device: at the top, scrolled by code (the side pane to 150, the strip
// to 90), then 150 ms into an animated scroll of the side pane by 200 more; the three frames side by
// side.
constexpr int32_t kPanelsWidth = 360, kPanelsHeight = 240, kPanelFrames = 3;

std::vector<uint8_t> ShowScrollPanels(RenderThread::DeviceFactory factory, bool* hardware,
                                      plat::ManualClock* clock) {
  std::vector<std::vector<uint8_t>> frames;
  OnDevice(factory, "scroll-panel.xml", kPanelsWidth, kPanelsHeight, hardware,
           [&](Application* app, Window* w, Element* root) {
             w->SetContent(root, 1);
             root->Release();
             DrawFrames(app, 8);
             frames.push_back(Capture(w));
             Element* side = nullptr;
             Element* strip = nullptr;
             root->FindName("side", &side);
             root->FindName("strip", &strip);
             Ref<Element> holdSide = Adopt(side), holdStrip = Adopt(strip);
             auto* sidePanel = dynamic_cast<ScrollPanel*>(side);
             auto* stripPanel = dynamic_cast<ScrollPanel*>(strip);
             if (!sidePanel || !stripPanel) return;
             sidePanel->ScrollTo(150, 0);
             stripPanel->ScrollTo(90, 0);
             DrawFrames(app, 8);
             frames.push_back(Capture(w));
             sidePanel->ScrollBy(200, 1);
             clock->Advance(150);
             app->TickClocks();
             DrawFrames(app, 8);
             frames.push_back(Capture(w));
             sidePanel->ScrollTo(sidePanel->GetOffset(), 0);  // ends the motion before the window goes
           });
  if (frames.size() != size_t{kPanelFrames}) return {};
  std::vector<uint8_t> sheet(size_t{kPanelsWidth} * kPanelFrames * kPanelsHeight * 4);
  const size_t row = size_t{kPanelsWidth} * 4;
  for (size_t f = 0; f < frames.size(); ++f) {
    if (frames[f].size() != row * kPanelsHeight) return {};
    for (int32_t y = 0; y < kPanelsHeight; ++y)
      std::copy_n(frames[f].data() + row * size_t(y), row,
                  sheet.data() + row * (kPanelFrames * size_t(y) + f));
  }
  return sheet;
}

TEST_F(MarkupDeviceTest, ScrollPanelScreenMatchesItsGoldenOnBothDevices) {
  const std::vector<uint8_t> gl = ShowScrollPanels(&MakeSharedHardwareDevice, &hardware, &clock);
  const bool glDevice = hardware;
  const std::vector<uint8_t> software = ShowScrollPanels(&MakeSoftwareDevice, &hardware, &clock);
  ASSERT_EQ(software.size(), size_t{kPanelsWidth} * kPanelFrames * kPanelsHeight * 4);
  const std::vector<uint8_t> golden =
      ReadGolden("scroll-panel.png", kPanelsWidth * kPanelFrames, kPanelsHeight, &software);
  ASSERT_EQ(golden.size(), software.size()) << "testdata/ui/scroll-panel.png";
  EXPECT_LE(MaxChannelDifference(software, golden), 1);
  if (!glDevice) GTEST_SKIP() << "no GL ES device";
  ASSERT_EQ(gl.size(), software.size());
  EXPECT_LE(MaxChannelDifference(gl, golden), 1);
  if (const char* out = std::getenv("LUMETRIX_CAPTURE_DIR")) {
    const int32_t width = kPanelsWidth * kPanelFrames;
    plat::WritePng(std::string(out) + "/scroll-panel-software.png", width, kPanelsHeight, software.data(),
                   width * 4);
    plat::WritePng(std::string(out) + "/scroll-panel-gles.png", width, kPanelsHeight, gl.data(), width * 4);
  }
}

// The combo-box screen on one device: closed with the second item chosen, then open with the chosen row
// marked and the third row lit as the list's focused row, its drop-down window drawn into the picture
// where it stands on the screen; the two side by side.
constexpr int32_t kComboWidth = 240, kComboHeight = 160;

std::vector<uint8_t> ShowComboBox(RenderThread::DeviceFactory factory, bool* hardware, ComboRect* rect) {
  std::vector<uint8_t> sheet;
  OnDevice(factory, "combo-box.xml", kComboWidth, kComboHeight, hardware,
           [&](Application* app, Window* w, Element* root) {
             w->SetContent(root, 1);
             root->Release();
             Element* found = nullptr;
             root->FindName("combo", &found);
             Ref<Element> hold = Adopt(found);
             auto* combo = dynamic_cast<ComboBox*>(found);
             if (!combo) return;
             for (const wchar_t* t : {L"Natural", L"Soft", L"Glamour"}) combo->AddItem(t);
             combo->SetCurSel(1);
             DrawFrames(app, 8);
             const std::vector<uint8_t> closed = Capture(w);
             combo->ShowDropDown(1);
             Window* drop = combo->GetLogic()->GetDropDownWindow();
             // The list's focused row lit, as the pointer over it leaves it.
             if (TemplateGrid* grid = combo->GetListGrid()) grid->SetFocusedItem(2);
             DrawFrames(app, 8);
             if (!drop || closed.size() != size_t{kComboWidth} * kComboHeight * 4) return;
             combo->GetDropDownRect(rect);
             const std::vector<uint8_t> open = Capture(w);
             BitmapInfoHeader h;
             drop->CaptureImage(&h, nullptr);
             std::vector<uint8_t> list = Capture(drop);
             DPOINT origin{0, 0};
             const DPOINT zero{0, 0};
             w->ClientToScreen(&zero, &origin);
             sheet.assign(size_t{kComboWidth} * 2 * kComboHeight * 4, 0);
             const size_t row = size_t{kComboWidth} * 4;
             for (int32_t y = 0; y < kComboHeight; ++y) {
               std::copy_n(closed.data() + row * size_t(y), row, sheet.data() + row * (2 * size_t(y)));
               std::copy_n(open.data() + row * size_t(y), row, sheet.data() + row * (2 * size_t(y) + 1));
             }
             const int32_t lw = h.biWidth, lh = std::abs(h.biHeight);
             const int32_t dx = rect->left - int32_t(origin.x), dy = rect->top - int32_t(origin.y);
             if (list.size() != size_t(lw) * size_t(lh) * 4) return;
             for (int32_t y = 0; y < lh; ++y)
               for (int32_t x = 0; x < lw; ++x) {
                 const int32_t sx = dx + x, sy = dy + y;
                 if (sx < 0 || sx >= kComboWidth || sy < 0 || sy >= kComboHeight) continue;
                 std::copy_n(list.data() + (size_t(y) * size_t(lw) + size_t(x)) * 4, 4,
                             sheet.data() + (size_t(sy) * 2 * kComboWidth + kComboWidth + size_t(sx)) * 4);
               }
             combo->ShowDropDown(0);
           });
  return sheet;
}

TEST_F(MarkupDeviceTest, ComboBoxOpensBelowAndMatchesItsGoldenOnBothDevices) {
  ComboRect glRect, rect;
  const std::vector<uint8_t> gl = ShowComboBox(&MakeSharedHardwareDevice, &hardware, &glRect);
  const bool glDevice = hardware;
  const std::vector<uint8_t> software = ShowComboBox(&MakeSoftwareDevice, &hardware, &rect);
  ASSERT_EQ(software.size(), size_t{kComboWidth} * 2 * kComboHeight * 4);
  // The window's client at (60, 60) on the screen: the box at (120, 70), its three rows of 22 below it.
  EXPECT_EQ(rect, (ComboRect{120, 94, 270, 160}));
  const std::vector<uint8_t> golden = ReadGolden("combo-box.png", kComboWidth * 2, kComboHeight, &software);
  ASSERT_EQ(golden.size(), software.size()) << "testdata/ui/combo-box.png";
  EXPECT_LE(MaxChannelDifference(software, golden), 1);
  if (!glDevice) GTEST_SKIP() << "no GL ES device";
  ASSERT_EQ(gl.size(), software.size());
  EXPECT_EQ(glRect, rect);
  EXPECT_LE(MaxChannelDifference(gl, golden), 1);
  if (const char* out = std::getenv("LUMETRIX_CAPTURE_DIR")) {
    plat::WritePng(std::string(out) + "/combo-box-software.png", kComboWidth * 2, kComboHeight,
                   software.data(), kComboWidth * 2 * 4);
    plat::WritePng(std::string(out) + "/combo-box-gles.png", kComboWidth * 2, kComboHeight, gl.data(),
                   kComboWidth * 2 * 4);
  }
}

// How many pixels of frame `frame` of two strips of `frames` frames of width x height differ by more
// than 1 in a channel.
int FramePixelsApart(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int frames, int32_t width,
                     int32_t height, int frame) {
  int differing = 0;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = frame * width; x < (frame + 1) * width; ++x) {
      const uint32_t p = PixelAt(a, frames * width, x, y), q = PixelAt(b, frames * width, x, y);
      for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)) > 1) {
          ++differing;
          break;
        }
    }
  return differing;
}

// A colour and a width animation of one panel over 0.25 s, begun from the element file's resources;
// the frames whose clock times are 0, 1/60 and 2/60 s, then the end.
constexpr int32_t kFadeWidth = 200, kFadeHeight = 120;
const char* const kFadeFrames[] = {"storyboard-fade-0.png", "storyboard-fade-1.png", "storyboard-fade-2.png",
                                   "storyboard-fade-end.png"};

// A GL ES device of its own: the program's shared one draws nothing in a second application.
IRenderDevice* MakeOwnHardware() {
  return CreateRenderDevice(false);
}

DependencyObject* MakeBox() {
  return new OverlayPanel<>;
}

std::vector<std::vector<uint8_t>> FadeFrames(RenderThread::DeviceFactory factory, plat::ManualClock* clock,
                                             bool* hardware) {
  std::vector<std::vector<uint8_t>> frames;
  RenderThread::SetDeviceFactory(factory);
  Application* app = CreateApplication();
  if (!app) return frames;
  app->SetOption(kOptionUnitScale, 1);
  Window* w = nullptr;
  app->CreateWindow(plat::WS_VISIBLE, 0, L"Lumetrix storyboard", 60, 60, kFadeWidth, kFadeHeight, nullptr,
                    &w);
  MarkupFileLoader loader;
  Element* root = nullptr;
  if (w && loader.LoadElementFile(plat::Utf8ToWide(TestDataPath("storyboard-fade.xml")), &root) && root) {
    *hardware = w->GetRenderDevice() && w->GetRenderDevice()->IsHardware();
    w->SetContent(root, 1);
    root->Release();
    DrawFrames(app);
    Ref<Object> found = Adopt(root->FindResourceObject("fade"));
    if (auto* fade = dynamic_cast<StoryboardTemplate*>(found.Get())) {
      fade->Begin(root);
      // The first three ticks report 0, 1/60 and 2/60 s however late they come; the fourth is past the end.
      for (uint32_t ms : {40u, 40u, 40u, 1000u}) {
        clock->Advance(ms);
        app->TickClocks();
        DrawFrames(app);
        frames.push_back(Capture(w));
      }
      fade->ReleaseTarget(root);
    }
  }
  if (w) Object::Dispose(w);
  Object::Dispose(app);
  RenderThread::SetDeviceFactory(nullptr);
  return frames;
}

// The text box screen on one device: typed-in texts (a selection in the plain and Hebrew boxes, the
// caret in the focused plain box), a password, a hint and wrapped notes with their scroll bar.
constexpr int32_t kTextBoxWidth = 410;
constexpr int32_t kTextBoxHeight = 176;

std::vector<uint8_t> ShowTextBoxes(RenderThread::DeviceFactory factory, bool* hardware) {
  std::vector<uint8_t> pixels;
  OnDevice(factory, "textbox.xml", kTextBoxWidth, kTextBoxHeight, hardware,
           [&](Application* app, Window* w, Element* root) {
             w->SetContent(root, 1);
             root->Release();
             auto box = [&](const char* name) {
               Element* found = nullptr;
               if (!root->FindName(name, &found) || !found) return static_cast<Edit2*>(nullptr);
               found->Release();
               return dynamic_cast<Edit2*>(found);
             };
             Edit2* plain = box("plain");
             Edit2* hebrew = box("hebrew");
             Edit2* arabic = box("arabic");
             Edit2* password = box("password");
             Edit2* notes = box("notes");
             if (!plain || !hebrew || !arabic || !password || !notes) {
               ADD_FAILURE() << "textbox.xml lacks a box";
               return;
             }
             plain->SetText(L"Retouch every face");
             plain->SetSel(8, 13);
             hebrew->SetText(L"\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd");
             hebrew->SetSel(0, 4);
             arabic->SetText(L"\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645");
             password->SetText(L"secret");
             notes->SetText(
                 L"Every face in the folder is softened, brightened and reshaped by the chosen "
                 L"style.\nThe originals stay untouched.\nExports go to the folder you chose, one file per "
                 L"photo.");
             DrawFrames(app, 8);
             app->SetFocusedElement(arabic);  // the caret at the end of the Arabic text, at its left
             DrawFrames(app, 8);
             pixels = Capture(w);
             app->SetFocusedElement(nullptr);
           });
  return pixels;
}

TEST_F(MarkupDeviceTest, TextBoxScreenMatchesItsGoldenOnBothDevices) {
  bool hardware = false;
  const std::vector<uint8_t> software = ShowTextBoxes(&MakeSoftwareDevice, &hardware);
  const std::vector<uint8_t> gl = ShowTextBoxes(&MakeOwnHardware, &hardware);
  const bool glDevice = hardware;
  ASSERT_EQ(software.size(), size_t{kTextBoxWidth} * kTextBoxHeight * 4);
  if (const char* dir = std::getenv("LUMETRIX_CAPTURE_DIR"); dir && glDevice)
    plat::WritePng(std::string(dir) + "/textbox-gl.png", kTextBoxWidth, kTextBoxHeight, gl.data(),
                   kTextBoxWidth * 4);
  const std::vector<uint8_t> golden = ReadGolden("textbox.png", kTextBoxWidth, kTextBoxHeight, &software);
  ASSERT_EQ(golden.size(), software.size()) << "testdata/ui/textbox.png";
  EXPECT_LE(MaxChannelDifference(software, golden), 1);
  if (!glDevice) GTEST_SKIP() << "no GL ES device";
  ASSERT_EQ(gl.size(), software.size());
  EXPECT_LE(MaxChannelDifference(gl, golden), 1);
}

TEST_F(MarkupDeviceTest, StoryboardFramesMatchTheGoldensOnBothDevices) {
  RegisterElementFactory(L"Box", &MakeBox);
  const auto software = FadeFrames(&MakeSoftwareDevice, &clock, &hardware);
  const auto gl = FadeFrames(&MakeOwnHardware, &clock, &hardware);
  UnregisterElementFactory(L"Box");
  ASSERT_EQ(software.size(), 4u);
  const char* out = std::getenv("LUMETRIX_CAPTURE_DIR");
  for (size_t i = 0; i < 4; ++i) {
    // The goldens are the software device's frames (regenerated with LUMETRIX_UPDATE_GOLDENS=1, then
    // looked at on docs/storyboard-contact-sheet.png).
    const std::vector<uint8_t> golden = ReadGolden(kFadeFrames[i], kFadeWidth, kFadeHeight, &software[i]);
    ASSERT_FALSE(golden.empty()) << kFadeFrames[i];
    EXPECT_EQ(MaxChannelDifference(software[i], golden), 0) << kFadeFrames[i];
    if (out)
      plat::WritePng(std::string(out) + "/software-" + kFadeFrames[i], kFadeWidth, kFadeHeight,
                     software[i].data(), kFadeWidth * 4);
  }
  // Each frame differs from the one before.
  for (size_t i = 1; i < 4; ++i) EXPECT_GT(MaxChannelDifference(software[i - 1], software[i]), 0) << i;
  if (!hardware) GTEST_SKIP() << "no GL ES device";
  ASSERT_EQ(gl.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_LE(MaxChannelDifference(gl[i], software[i]), 1) << kFadeFrames[i];
    if (out)
      plat::WritePng(std::string(out) + "/gles-" + kFadeFrames[i], kFadeWidth, kFadeHeight, gl[i].data(),
                     kFadeWidth * 4);
  }
}

// The screen's four frames on one device, in its own application.
SpinCapture SpinOn(RenderThread::DeviceFactory factory, plat::ManualClock* clock) {
  RenderThread::SetDeviceFactory(factory);
  SpinCapture c;
  if (Application* app = CreateApplication()) {
    app->SetOption(kOptionUnitScale, 1);
    c = CaptureSpin(app, clock);
    Object::Dispose(app);
  }
  RenderThread::SetDeviceFactory(nullptr);
  return c;
}

TEST_F(MarkupDeviceTest, RotationKeyFrameFramesMatchTheGoldenOnBothDevices) {
  RegisterElementFactory(L"Box", &MakeBox);
  const SpinCapture software = SpinOn(&MakeSoftwareDevice, &clock);
  const SpinCapture gl = SpinOn(&MakeOwnHardware, &clock);
  UnregisterElementFactory(L"Box");
  const std::vector<uint8_t> golden = ReadGolden("keyframe-spin.png", kSpinFrames * kSpinWidth, kSpinHeight);
  ASSERT_FALSE(golden.empty());
  ASSERT_FALSE(software.strip.empty());
  EXPECT_EQ(MaxChannelDifference(software.strip, golden), 0);
  if (const char* out = std::getenv("LUMETRIX_CAPTURE_DIR")) {
    plat::WritePng(std::string(out) + "/keyframe-spin-software.png", kSpinFrames * kSpinWidth, kSpinHeight,
                   software.strip.data(), kSpinFrames * kSpinWidth * 4);
    if (!gl.strip.empty())
      plat::WritePng(std::string(out) + "/keyframe-spin-gles.png", kSpinFrames * kSpinWidth, kSpinHeight,
                     gl.strip.data(), kSpinFrames * kSpinWidth * 4);
  }
  if (!gl.hardware) GTEST_SKIP() << "no GL ES device";
  ASSERT_FALSE(gl.strip.empty());
  for (int i = 0; i < kSpinFrames; ++i) EXPECT_EQ(gl.angles[i], software.angles[i]) << "frame " << i;
  // Both devices draw the turned bar hard-edged; only a pixel whose centre lies on a corner of the
  // bar may fall to the other side under the other rasteriser's rule. Everything else agrees within 1.
  for (int i = 0; i < kSpinFrames; ++i)
    EXPECT_LE(FramePixelsApart(gl.strip, golden, kSpinFrames, kSpinWidth, kSpinHeight, i), 2)
        << "frame " << i;
}

// The animated compositing screen's frames on one device, in its own application.
AnimatedCapture AnimatedOn(RenderThread::DeviceFactory factory, plat::ManualClock* clock, bool* hardware) {
  RenderThread::SetDeviceFactory(factory);
  AnimatedCapture c;
  if (Application* app = CreateApplication()) {
    app->SetOption(kOptionUnitScale, 1);
    Window* w = nullptr;
    app->CreateWindow(plat::WS_VISIBLE, 0, L"Lumetrix compositing animated", 60, 60, kCompositingWidth,
                      kCompositingHeight, nullptr, &w);
    if (w) {
      *hardware = w->GetRenderDevice() && w->GetRenderDevice()->IsHardware();
      std::string error;
      c = CaptureAnimatedCompositing(app, w, clock, &error);
      EXPECT_FALSE(c.strip.empty()) << error;
      Object::Dispose(w);
    }
    Object::Dispose(app);
  }
  RenderThread::SetDeviceFactory(nullptr);
  return c;
}

TEST_F(MarkupDeviceTest, AnimatedCompositingFramesMatchTheGoldenOnBothDevices) {
  bool softwareHardware = false;
  const AnimatedCapture software = AnimatedOn(&MakeSoftwareDevice, &clock, &softwareHardware);
  const AnimatedCapture gl = AnimatedOn(&MakeOwnHardware, &clock, &hardware);
  const int32_t width = kAnimatedFrames * kCompositingWidth;
  const std::vector<uint8_t> golden = ReadGolden("compositing-animated.png", width, kCompositingHeight);
  ASSERT_FALSE(golden.empty());
  ASSERT_FALSE(software.strip.empty());
  EXPECT_EQ(MaxChannelDifference(software.strip, golden), 0);
  if (const char* out = std::getenv("LUMETRIX_CAPTURE_DIR")) {
    plat::WritePng(std::string(out) + "/compositing-animated-software.png", width, kCompositingHeight,
                   software.strip.data(), width * 4);
    if (!gl.strip.empty())
      plat::WritePng(std::string(out) + "/compositing-animated-gles.png", width, kCompositingHeight,
                     gl.strip.data(), width * 4);
  }
  if (!hardware) GTEST_SKIP() << "no GL ES device";
  ASSERT_FALSE(gl.strip.empty());
  for (int i = 0; i < kAnimatedFrames; ++i) {
    EXPECT_EQ(gl.transparence[i], software.transparence[i]) << "frame " << i;
    EXPECT_EQ(gl.opacity[i], software.opacity[i]) << "frame " << i;
    EXPECT_EQ(gl.angle[i], software.angle[i]) << "frame " << i;
  }
  // Both devices agree within 1, as on the still screen, but for a few pixels of the turned frame where
  // a cell edge runs through a pixel centre and the two rasterisers' rules give it to different cells
  // (measured on llvmpipe: two pixels by 2 at 1/60 and 2/60 s, one by 84 at the end).
  for (int i = 0; i < kAnimatedFrames; ++i) {
    const int apart =
        FramePixelsApart(gl.strip, golden, kAnimatedFrames, kCompositingWidth, kCompositingHeight, i);
    EXPECT_LE(apart, 4) << "frame " << i;
  }
}

// The tool tip of the screen's button, after its delay and until its auto-hide, on one device: the
// picture of its popup window, and whether it was hidden after 5 s.
struct TipCapture {
  std::vector<uint8_t> pixels;
  int32_t width = 0, height = 0;
  bool hiddenAfterFiveSeconds = false;
};

TipCapture ShowToolTip(RenderThread::DeviceFactory factory, plat::ManualClock* clock, bool* hardware) {
  TipCapture out;
  OnDevice(factory, "tooltip.xml", 200, 80, hardware, [&](Application* app, Window* w, Element* root) {
    w->SetContent(root, 1);
    root->Release();
    DrawFrames(app);
    Element* save = FindNamed(root, "save");
    if (!save) return;
    save->SetMouseOverState(true, true);
    app->GetElementUpdateQueues()->RunPropertyPasses();
    ToolTips* tip = save->GetToolTip();
    if (!tip) return;
    clock->Advance(400);
    RunDueThreadTimers();
    if (!tip->IsTipShown() || !tip->GetPopupWindow()) return;
    DrawFrames(app, 4);
    Window* popup = tip->GetPopupWindow();
    int32_t l = 0, t = 0, r = 0, b = 0;
    popup->GetClientRect(&l, &t, &r, &b);
    out.width = r - l;
    out.height = b - t;
    out.pixels = Capture(popup);
    clock->Advance(5000);
    RunDueThreadTimers();
    out.hiddenAfterFiveSeconds = !tip->IsTipShown() && !tip->GetPopupWindow();
    save->SetMouseOverState(false, false);
    app->GetElementUpdateQueues()->RunPropertyPasses();
  });
  return out;
}

TEST_F(MarkupDeviceTest, ToolTipMatchesItsGoldenOnBothDevices) {
  bool hardware = false;
  const TipCapture gl = ShowToolTip(&MakeOwnHardware, &clock, &hardware);
  const bool glDevice = hardware;
  const TipCapture software = ShowToolTip(&MakeSoftwareDevice, &clock, &hardware);
  ASSERT_GT(software.width, 0);
  EXPECT_TRUE(software.hiddenAfterFiveSeconds);
  const std::vector<uint8_t> golden = ReadGolden("tooltip.png", software.width, software.height);
  ASSERT_EQ(golden.size(), software.pixels.size()) << "testdata/ui/tooltip.png";
  EXPECT_LE(MaxChannelDifference(software.pixels, golden), 1);
  if (const char* dir = std::getenv("LUMETRIX_CAPTURE_DIR")) {
    plat::WritePng(std::string(dir) + "/tooltip-software.png", software.width, software.height,
                   software.pixels.data(), software.width * 4);
    if (glDevice && gl.width == software.width && gl.height == software.height)
      plat::WritePng(std::string(dir) + "/tooltip-gles.png", gl.width, gl.height, gl.pixels.data(),
                     gl.width * 4);
  }
  if (!glDevice) GTEST_SKIP() << "no GL ES device";
  EXPECT_TRUE(gl.hiddenAfterFiveSeconds);
  ASSERT_EQ(gl.width, software.width);
  ASSERT_EQ(gl.height, software.height);
  EXPECT_LE(MaxChannelDifference(gl.pixels, golden), 1);
}

}  // namespace
}  // namespace uiwin

namespace uiwin {
namespace {

// The display-scale screen drawn by an application of its own whose window's monitor reports the
// desktop scale GDK_SCALE=2 (Xvfb's screen gives SDL no dots per inch of its own).
std::vector<uint8_t> DrawAtDesktopScale2(RenderThread::DeviceFactory factory, const std::string& folder,
                                         int32_t* width, int32_t* height, bool* hardware, double* scale) {
  std::vector<uint8_t> pixels;
  RenderThread::SetDeviceFactory(factory);
  if (Application* app = CreateApplication()) {
    pixels = DrawScaleScreen(app, folder, width, height, hardware);
    *scale = app->GetRenderThread().GetScaleX();
    Object::Dispose(app);
  }
  RenderThread::SetDeviceFactory(nullptr);
  return pixels;
}

TEST_F(MarkupDeviceTest, AtDesktopScale2TextAndSkinsDrawAtTwiceThePixelsOnBothDevices) {
  const char* before = std::getenv("GDK_SCALE");
  const std::string saved = before ? before : "";
  setenv("GDK_SCALE", "2", 1);
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("lumetrix-scale-device-" + std::to_string(::getpid())))
          .string();
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(WriteScaleSkins(folder));
  int32_t w = 0, h = 0, gw = 0, gh = 0;
  double scale = 0, glScale = 0;
  bool glDevice = false;
  const std::vector<uint8_t> software =
      DrawAtDesktopScale2(&MakeSoftwareDevice, folder, &w, &h, &hardware, &scale);
  const std::vector<uint8_t> gl =
      DrawAtDesktopScale2(&MakeOwnHardware, folder, &gw, &gh, &glDevice, &glScale);
  if (before)
    setenv("GDK_SCALE", saved.c_str(), 1);
  else
    unsetenv("GDK_SCALE");
  std::filesystem::remove_all(folder);
  EXPECT_EQ(scale, 2.0);
  ASSERT_EQ(w, 2 * kScaleScreenWidth);
  ASSERT_EQ(h, 2 * kScaleScreenHeight);
  const std::vector<uint8_t> golden = ReadGolden("scale-2x.png", w, h);
  ASSERT_EQ(golden.size(), software.size()) << "testdata/ui/scale-2x.png";
  EXPECT_LE(MaxChannelDifference(software, golden), 1);
  if (const char* dir = std::getenv("LUMETRIX_CAPTURE_DIR")) {
    plat::WritePng(std::string(dir) + "/scale-2x-software.png", w, h, software.data(), w * 4);
    if (glDevice && gl.size() == software.size())
      plat::WritePng(std::string(dir) + "/scale-2x-gles.png", w, h, gl.data(), w * 4);
  }
  if (!glDevice) GTEST_SKIP() << "no GL ES device";
  EXPECT_EQ(glScale, 2.0);
  ASSERT_EQ(gw, w);
  ASSERT_EQ(gh, h);
  EXPECT_LE(MaxChannelDifference(gl, golden), 1);
}

}  // namespace
}  // namespace uiwin
