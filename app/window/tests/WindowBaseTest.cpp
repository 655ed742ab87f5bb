// The window base's frame (resize bands, caption and exclusion hit test, minimum size at a display
// scale, maximise by a caption double click, corner masks), the dialog's modal loop and its results,
// and the component bases' attach rule.

#include <cstdio>
#include <fstream>

#include "app/window/MyQulDlg.h"
#include "app/window/UIComponentBase.h"
#include "app/window/tests/WindowFixture.h"
#include "platform/Text.h"
#include "platform/tests/TempDir.h"
#include "ui/controls/Button.h"
#include "ui/controls/Image.h"
#include "ui/window/Application.h"
#include "ui/window/Modal.h"
#include "ui/window/Window.h"
#include "ui/window/tests/RenderScene.h"

namespace apptest {
namespace {

using namespace MyApp;

const char* const kFrameMarkup = R"(<DockPanel id="root" BkColor="#FF1F2024" Width="400" Height="300">
  <DockPanel id="Dpl_Title" DockPanel.Dock="Top" Height="32" BkColor="#FF2A2C31">
    <Button id="Btn_Close" DockPanel.Dock="Right" Width="32" Height="32"/>
    <CheckBox id="Chk_Restore" DockPanel.Dock="Right" Width="32" Height="32"/>
    <Button id="Btn_Help" DockPanel.Dock="Right" Width="32" Height="32"/>
  </DockPanel>
  <Button id="Btn_OK" Width="80" Height="28"/>
</DockPanel>)";

class TestDialog : public CMyQulDlg {
 public:
  int32_t CanClose() override { return allowClose; }
  void DidCreate() override {
    CMyQulDlg::DidCreate();
    BindCaptionButton("Dpl_Title", kCaptionArea);
    BindCaptionButton("Btn_Help", kCaptionExclude);
    BindCaptionButton("Btn_Close", kCaptionClose);
  }
  int32_t OnPreviewMessage(const plat::MSG& m) override {
    if (m.message == plat::WM_KEYDOWN && m.wParam == plat::VK_RETURN) return EndModal(kDialogConfirmed);
    return 0;
  }
  int32_t allowClose = 1;
};

class WindowBaseTest : public AppWindowTest {
 protected:
  // Writes a markup file into the test's own scratch folder; its full path.
  std::wstring WriteMarkup(const char* name, const char* text) {
    const std::string path = scratch / name;
    std::ofstream(path) << text;
    return plat::Utf8ToWide(path);
  }

  plat::test::TempDir scratch;  // removed with what the test wrote into it
};

TEST_F(WindowBaseTest, ResizeBandsFollowTheirOrder) {
  const ScreenRect r{100, 100, 500, 400};
  struct Case {
    int32_t x, y, code;
  } cases[] = {
      {97, 97, HTTOPLEFT},       {300, 98, HTTOP},        {503, 97, HTTOPRIGHT}, {502, 200, HTRIGHT},
      {493, 397, HTBOTTOMRIGHT},  // R-7, B-3: the bottom edge ends at R-10, so the grip answers
      {300, 402, HTBOTTOM},      {98, 402, HTBOTTOMLEFT}, {97, 200, HTLEFT},     {300, 200, HTNOWHERE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FrameEdgeHitTest(r, c.x, c.y, 5, 10, 10), c.code) << c.x << "," << c.y;
}

TEST_F(WindowBaseTest, CaptionHitSkipsExclusionsAndBandsScaleWithTheDisplay) {
  Ref<TestDialog> dlg = Make<TestDialog>();
  ASSERT_EQ(dlg->Create(kDialogExStyle, kDialogStyle, WriteMarkup("frame.xml", kFrameMarkup).c_str(), nullptr,
                        {100, 100, 500, 400}, app, owner, nullptr, 1),
            1);
  Frames();
  const ScreenRect r = dlg->GetWindowRect();
  int32_t handled = 0;
  EXPECT_EQ(dlg->OnWindowMessage(dlg->GetWindow(), WM_NCHITTEST, 0,
                                 plat::MakePointLParam(r.left + 100, r.top + 16), &handled),
            HTCAPTION);
  EXPECT_EQ(handled, 1);
  int32_t hx = 0, hy = 0;
  CentreOf(dlg.Get(), "Btn_Help", &hx, &hy);
  handled = 0;
  EXPECT_EQ(dlg->OnWindowMessage(dlg->GetWindow(), WM_NCHITTEST, 0, plat::MakePointLParam(hx, hy), &handled),
            0);
  EXPECT_EQ(handled, 0);
  // The desktop may size the window exactly while its frame is resizable.
  dlg->SetWindowStyleFlags(dlg->GetStyleFlags() & ~kStyleResizable);
  EXPECT_FALSE(dlg->GetNative()->IsResizable());
  // Resizable: a point 7 pixels inside the right edge is client area at scale 1 but the border at 2.
  dlg->SetWindowStyleFlags(dlg->GetStyleFlags() | kStyleResizable);
  EXPECT_TRUE(dlg->GetNative()->IsResizable());
  handled = 0;
  dlg->OnWindowMessage(dlg->GetWindow(), WM_NCHITTEST, 0, plat::MakePointLParam(r.right - 7, r.top + 150),
                       &handled);
  EXPECT_EQ(handled, 0);
  app->GetRenderThread().SetScale(2.0, 2.0);
  EXPECT_EQ(dlg->OnWindowMessage(dlg->GetWindow(), WM_NCHITTEST, 0,
                                 plat::MakePointLParam(r.right - 7, r.top + 150), &handled),
            HTRIGHT);
  app->GetRenderThread().SetScale(1.0, 1.0);
  dlg->Close();
}

TEST_F(WindowBaseTest, MinimumSizeAndMaximiseFollowTheScaleAndTheCaption) {
  Ref<CMyQulMainWindow> main = Make<CMyQulMainWindow>();
  ASSERT_EQ(main->CreateMainWindow(app, SW_SHOW, WriteMarkup("main.xml", kFrameMarkup).c_str(), L"main",
                                   {0, 0, 400, 300}, nullptr, 1),
            1);
  main->SetMinimumSize(544, 345);
  app->GetRenderThread().SetScale(2.0, 2.0);
  MinMaxInfo mm;
  main->OnWindowMessage(main->GetWindow(), WM_GETMINMAXINFO, 0, reinterpret_cast<int64_t>(&mm), nullptr);
  EXPECT_EQ(mm.minWidth, 1088);
  EXPECT_EQ(mm.minHeight, 690);
  EXPECT_EQ(mm.maxWidth, 1280);
  // A size below the minimum is put back to it.
  main->MoveWindow({10, 10, 300, 200});
  int32_t handled = 0;
  main->OnWindowMessage(main->GetWindow(), plat::WM_SIZE, 0, 0, &handled);
  EXPECT_EQ(main->GetWindowRect(), (ScreenRect{10, 10, 1098, 700}));
  app->GetRenderThread().SetScale(1.0, 1.0);
  // Double click on the caption maximises to the work area and back.
  main->BindCaptionButton("Chk_Restore", kCaptionMaxRestore);
  const ScreenRect before = main->GetWindowRect();
  main->OnWindowMessage(main->GetWindow(), WM_NCLBUTTONDBLCLK, HTCAPTION, 0, &handled);
  EXPECT_EQ(main->IsMaximized(), 1);
  EXPECT_EQ(main->GetWindowRect(), (ScreenRect{0, 0, 1280, 1024}));
  auto* restore = dynamic_cast<PubQuillon::CheckBox*>(FindElementByName(main->GetContent(), "Chk_Restore"));
  ASSERT_NE(restore, nullptr);
  EXPECT_EQ(restore->GetIsChecked(), 1);
  main->OnWindowMessage(main->GetWindow(), WM_NCLBUTTONDBLCLK, HTCAPTION, 0, &handled);
  EXPECT_EQ(main->IsMaximized(), 0);
  EXPECT_EQ(main->GetWindowRect(), before);
  // WM_CLOSE ends the main loop through the close path.
  Script({[&] { main->GetWindow()->GetHwnd()->Send(plat::WM_CLOSE, 0, 0); }});
  EXPECT_EQ(main->RunMessageLoop(), 1);
  EXPECT_EQ(main->GetWindow(), nullptr);
}

// At twice the scale on a 1920x1080 monitor whose bottom 40 pixels are a panel, a main window whose
// markup and minimum (1088x690 units: 2176x1380 pixels) are larger than the work area opens inside it,
// shrunk to it, keeps a minimum it can reach, and maximises to the work area, not the whole screen.
TEST_F(WindowBaseTest, AWindowOpensAndMaximisesInsideTheWorkArea) {
  plat::MonitorDesc monitor;
  monitor.bounds = {0, 0, 1920, 1080};
  monitor.work = {0, 0, 1920, 1040};
  monitor.dpiX = monitor.dpiY = 192;
  screen.SetMonitors({monitor});
  app->GetRenderThread().SetScale(2.0, 2.0);
  const char* const kLarge = R"(<DockPanel id="root" BkColor="#FF1F2024" Width="1088" Height="690">
  <DockPanel id="Dpl_Title" DockPanel.Dock="Top" Height="32"/></DockPanel>)";
  Ref<CMyQulMainWindow> main = Make<CMyQulMainWindow>();
  ASSERT_EQ(main->CreateMainWindow(app, SW_SHOW, WriteMarkup("large.xml", kLarge).c_str(), L"main",
                                   {100, 80, 1188, 770}, nullptr, 1),
            1);
  main->SetMinimumSize(1088, 690);
  const ScreenRect work{0, 0, 1920, 1040};
  auto inside = [&](const ScreenRect& r) {
    return r.left >= work.left && r.top >= work.top && r.right <= work.right && r.bottom <= work.bottom;
  };
  EXPECT_TRUE(inside(main->GetWindowRect()))
      << main->GetWindowRect().right << "x" << main->GetWindowRect().bottom;
  int32_t minW = 0, minH = 0;
  main->GetNative()->GetMinimumClientSize(&minW, &minH);
  EXPECT_LE(minW, 1920);
  EXPECT_LE(minH, 1040);
  // A placement the program asks for (a saved one from a larger screen) is kept inside too.
  main->MoveWindow({1500, 900, 2700, 1700});
  EXPECT_TRUE(inside(main->GetWindowRect()));
  int32_t handled = 0;
  main->OnWindowMessage(main->GetWindow(), plat::WM_SIZE, 0, 0, &handled);
  EXPECT_TRUE(inside(main->GetWindowRect()));
  main->Maximize();
  EXPECT_EQ(main->GetWindowRect(), work);
  main->Restore();
  EXPECT_TRUE(inside(main->GetWindowRect()));
  app->GetRenderThread().SetScale(1.0, 1.0);
  main->CloseMainWindow(1);
}

// A still copy of the window covers it while its content changes: the last frame drawn (all of it or
// a part) shows in the named image and the overlay shows too; the window drawn under the copy still
// looks as before; removing the copy (or stopping the show) hides both, and the new content shows. A
// name that is not an image takes no copy.
class ScreenCopyTest : public OnSoftwareDevice<WindowBaseTest> {};

TEST_F(ScreenCopyTest, AScreenCopyCoversTheWindowWhileItChanges) {
  const char* const kCover = R"(<OverlayPanel id="root" Width="200" Height="100">
  <DockPanel id="ground" BkColor="#FFC03020"/>
  <Image id="Img_Copy" Stretch="None" HorizontalAlignment="Head" VerticalAlignment="Head" Visible="false"/>
  <Grid id="Pan_Cover" Visible="false"/>
</OverlayPanel>)";
  Ref<CMyQulMainWindow> main = Make<CMyQulMainWindow>();
  ASSERT_EQ(main->CreateMainWindow(app, SW_SHOW, WriteMarkup("cover.xml", kCover).c_str(), L"cover",
                                   {100, 100, 300, 200}, nullptr, 1),
            1);
  auto drawn = [&] { DrawFrames(app); };
  // The pixel at (x, y) of the last frame, as 0xRRGGBB.
  auto pixel = [&](int32_t x, int32_t y) -> uint32_t {
    BitmapInfoHeader h;
    main->GetWindow()->CaptureImage(&h, nullptr);
    std::vector<uint8_t> p(h.biSizeImage);
    if (!main->GetWindow()->CaptureImage(&h, p.data()) || x >= h.biWidth || y >= h.biHeight)
      return 0xFFFFFFFF;
    const uint8_t* at = p.data() + (static_cast<size_t>(y) * h.biWidth + x) * 4;
    return (uint32_t{at[2]} << 16) | (uint32_t{at[1]} << 8) | at[0];
  };
  drawn();
  ASSERT_EQ(pixel(50, 50), 0xC03020u);
  Element* content = main->GetContent();
  auto* image = dynamic_cast<PubQuillon::Image*>(FindElementByName(content, "Img_Copy"));
  Element* cover = FindElementByName(content, "Pan_Cover");
  ASSERT_TRUE(image && cover);

  EXPECT_EQ(main->CoverWithScreenCopy(nullptr, "ground", "Pan_Cover"), 0) << "not an image";
  EXPECT_TRUE(cover->GetVisible()) << "the overlay shows all the same";
  main->RemoveScreenCopy();
  EXPECT_FALSE(cover->GetVisible());

  ASSERT_EQ(main->CoverWithScreenCopy(nullptr, "Img_Copy", "Pan_Cover"), 1);
  EXPECT_TRUE(image->GetVisible());
  EXPECT_TRUE(cover->GetVisible());
  int32_t w = 0, h = 0;
  ASSERT_NE(image->GetImageThumb(), nullptr);
  image->GetImageThumb()->GetImageSize(&w, &h);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 100);
  FindElementByName(content, "ground")->SetBkColor(0xFF2060C0u);
  drawn();
  EXPECT_EQ(pixel(50, 50), 0xC03020u) << "the copy covers the change";
  main->RemoveScreenCopy();
  EXPECT_FALSE(image->GetVisible());
  EXPECT_FALSE(cover->GetVisible());
  drawn();
  EXPECT_EQ(pixel(50, 50), 0x2060C0u);

  // A part of the window, taken again; stopping the show lets it go too.
  const ScreenRect part{10, 20, 60, 50};
  ASSERT_EQ(main->CoverWithScreenCopy(&part, "Img_Copy", nullptr), 1);
  image->GetImageThumb()->GetImageSize(&w, &h);
  EXPECT_EQ(w, 50);
  EXPECT_EQ(h, 30);
  main->StopAnimation();
  EXPECT_FALSE(image->GetVisible());
  main->CloseMainWindow(1);
}

// The animated show: the window starts centred on the start point and moves linearly to the end
// over the storyboard's duration, the storyboard plays on its element, and once both are done the
// window lets the show go. A show whose storyboard is missing is stopped at once.
TEST_F(WindowBaseTest, AnAnimatedShowMovesTheWindowOverItsStoryboardsDuration) {
  const char* const kShow = R"(<DockPanel id="root" BkColor="#FF1F2024" Width="200" Height="100">
  <DockPanel.Resources>
    <Storyboard Key="slide">
      <DoubleAnimation TargetProperty="Width" From="20" To="80" Duration="0:0:0.4"/>
    </Storyboard>
  </DockPanel.Resources>
  <Grid id="panel" Width="10" Height="10"/>
</DockPanel>)";
  Ref<CMyQulMainWindow> main = Make<CMyQulMainWindow>();
  ASSERT_EQ(main->CreateMainWindow(app, SW_SHOW, WriteMarkup("show.xml", kShow).c_str(), L"show",
                                   {100, 100, 300, 200}, nullptr, 1),
            1);
  const AnimationPoint start{400, 300}, end{600, 500};
  main->ShowAnimated(&start, &end, "missing", "panel");
  EXPECT_EQ(main->GetAnimation(), nullptr);
  main->ShowAnimated(&start, &end, "slide", "panel");
  ASSERT_NE(main->GetAnimation(), nullptr);
  EXPECT_EQ(main->GetAnimation()->DurationMs(), 400u);
  EXPECT_EQ(main->GetWindowRect().left, 300) << "centred on the start point";
  EXPECT_EQ(main->GetWindowRect().top, 250);
  EXPECT_EQ(main->Close(), 0) << "a show under way keeps the window";
  auto run = [&](int ms) {
    for (int t = 0; t < ms; t += 50) {
      clock.Advance(50);
      plat::MSG m;  // the move's timer is the thread's own (the program's loop delivers it)
      while (plat::PeekMessageW(&m, nullptr, 0, 0, plat::PM_REMOVE)) plat::DispatchMessageW(&m);
      host.FireFrameTimer();
      host.RunUntilIdle();
    }
  };
  run(200);
  ASSERT_NE(main->GetAnimation(), nullptr);
  EXPECT_EQ(main->GetWindowRect().left, 500) << "half way, the corner from the start point";
  EXPECT_EQ(main->GetWindowRect().top, 400);
  run(1000);
  EXPECT_EQ(main->GetWindowRect().left, 600);
  EXPECT_EQ(main->GetWindowRect().top, 500);
  EXPECT_EQ(main->GetWindowRect().Width(), 200);
  EXPECT_EQ(main->GetAnimation(), nullptr) << "both parts done: the show is let go";
  main->CloseMainWindow(1);
}

TEST_F(WindowBaseTest, DialogResultsAndTheOwnersState) {
  // Not created: 2 and the owner stays enabled.
  Ref<TestDialog> none = Make<TestDialog>();
  EXPECT_EQ(none->DoModal(1, 1), kDialogCancelled);
  EXPECT_EQ(owner->IsEnabled(), 1);
  // A markup file that does not exist: no window, and the object can be created again.
  Ref<TestDialog> dlg = Make<TestDialog>();
  EXPECT_EQ(dlg->Create(kDialogExStyle, kDialogStyle, L"/nonexistent/x.xml", nullptr, {0, 0, 100, 100}, app,
                        owner, nullptr, 1),
            0);
  EXPECT_EQ(dlg->GetWindow(), nullptr);
  const std::wstring markup = WriteMarkup("dialog.xml", kFrameMarkup);
  // Enter (the dialog's own hook) confirms; the owner is disabled while the loop runs.
  ASSERT_EQ(dlg->Create(kDialogExStyle, kDialogStyle, markup.c_str(), nullptr, {0, 0, 400, 300}, app, owner,
                        nullptr, 1),
            1);
  int32_t ownerEnabled = -1;
  Script({[&] {
    ownerEnabled = owner->IsEnabled();
    Key(plat::VK_RETURN);
  }});
  EXPECT_EQ(dlg->DoModal(1, 1), kDialogConfirmed);
  EXPECT_EQ(ownerEnabled, 0);
  EXPECT_EQ(owner->IsEnabled(), 1);
  EXPECT_EQ(dlg->GetWindow(), nullptr);
  // WM_CLOSE and the close button end with 2; a dialog that refuses to close stays on both.
  for (int viaButton = 0; viaButton < 2; ++viaButton) {
    Ref<TestDialog> d = Make<TestDialog>();
    ASSERT_EQ(d->Create(kDialogExStyle, kDialogStyle, markup.c_str(), nullptr, {0, 0, 400, 300}, app, owner,
                        nullptr, 1),
              1);
    d->allowClose = 0;
    int32_t stillOpen = 0;
    auto close = [&] {
      if (viaButton) {
        int32_t x = 0, y = 0;
        CentreOf(d.Get(), "Btn_Close", &x, &y);
        ClickAt(x, y);
      } else {
        d->GetWindow()->GetHwnd()->Send(plat::WM_CLOSE, 0, 0);
      }
    };
    Script({close,
            [&] {
              stillOpen = d->GetWindow() != nullptr && d->GetModal() && d->GetModal()->IsRunning();
              d->allowClose = 1;
            },
            close});
    EXPECT_EQ(d->DoModal(1, 1), kDialogCancelled) << viaButton;
    EXPECT_EQ(stillOpen, 1) << viaButton;
    EXPECT_EQ(stepsRun, 3u) << viaButton;
  }
}

TEST_F(WindowBaseTest, NestedDialogDisablesTheFirstAndTheMainLoopEndsBoth) {
  const std::wstring markup = WriteMarkup("nested.xml", kFrameMarkup);
  Ref<CMyQulMainWindow> main = Make<CMyQulMainWindow>();
  ASSERT_EQ(main->CreateMainWindow(app, SW_SHOW, markup.c_str(), L"main", {0, 0, 400, 300}, nullptr, 1), 1);
  Ref<TestDialog> first = Make<TestDialog>();
  Ref<TestDialog> second = Make<TestDialog>();
  int32_t firstEnabledDuringSecond = -1, innerResult = -1, outerResult = -1;
  Script({[&] {
            ASSERT_EQ(first->Create(kDialogExStyle, kDialogStyle, markup.c_str(), nullptr, {0, 0, 300, 200},
                                    app, main->GetWindow(), nullptr, 1),
                      1);
            outerResult = first->DoModal(1, 1);
          },
          [&] {
            ASSERT_EQ(second->Create(kDialogExStyle, kDialogStyle, markup.c_str(), nullptr, {0, 0, 200, 100},
                                     app, first->GetWindow(), nullptr, 1),
                      1);
            innerResult = second->DoModal(1, 1);
          },
          [&] {
            firstEnabledDuringSecond = first->GetWindow()->IsEnabled();
            main->CloseMainWindow(1);  // ends the main loop: the dialogs' loops end first, with 1
          }});
  EXPECT_EQ(main->RunMessageLoop(), 1);
  EXPECT_EQ(firstEnabledDuringSecond, 0);
  EXPECT_EQ(innerResult, 1);
  EXPECT_EQ(outerResult, 1);
}

TEST_F(WindowBaseTest, CornerMaskCutsItsKeyPixelsAtEitherScale) {
  // A 4x4 mask whose top-left pixel is black (the key colour): one pixel cut at 1x, 2x2 at scale 2.
  const std::string bmp = scratch / "LT_mask.bmp";
  {
    std::vector<uint8_t> f(54 + 4 * 12, 0xFF);
    auto put32 = [&](size_t o, uint32_t v) {
      for (int i = 0; i < 4; ++i) f[o + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    f[0] = 'B', f[1] = 'M';
    put32(2, static_cast<uint32_t>(f.size()));
    put32(6, 0);
    put32(10, 54);
    put32(14, 40);
    put32(18, 4);
    put32(22, static_cast<uint32_t>(-4));  // top-down
    f[26] = 1, f[27] = 0, f[28] = 24, f[29] = 0;
    put32(30, 0);
    for (size_t i = 34; i < 54; ++i) f[i] = 0;
    f[54] = f[55] = f[56] = 0;  // pixel (0, 0) black
    std::ofstream(bmp, std::ios::binary)
        .write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
  }
  Ref<CMyQulMainWindow> main = Make<CMyQulMainWindow>();
  ASSERT_EQ(main->CreateMainWindow(app, SW_SHOW, WriteMarkup("mask.xml", kFrameMarkup).c_str(), L"m",
                                   {0, 0, 400, 300}, nullptr, 1),
            1);
  main->GetShapeList().push_back({kShapeLeft | kShapeTop, plat::Utf8ToWide(bmp), 0});
  main->GetShapeList().push_back({kShapeLeft | kShapeRight, plat::Utf8ToWide(bmp), 0});  // ignored
  ASSERT_EQ(main->UpdateWindowRegion(), 1);
  auto cut = [&] {
    int n = 0;
    for (uint8_t b : main->GetRegionMask()) n += b;
    return n;
  };
  EXPECT_EQ(cut(), 1);
  app->GetRenderThread().SetScale(2.0, 2.0);
  main->UpdateWindowRegion();
  EXPECT_EQ(cut(), 4);
  app->GetRenderThread().SetScale(1.0, 1.0);
  main->Maximize();
  EXPECT_TRUE(main->GetRegionMask().empty());  // maximised: the plain rectangle
  main->Close();
}

TEST_F(WindowBaseTest, PluginAttachesOnceAndOnlyWithARoot) {
  Ref<Element> host = Make<Element>();
  Ref<CUIPluginBase> plugin = Make<CUIPluginBase>(nullptr, nullptr, host.Get());
  EXPECT_EQ(plugin->AttachToParent(), 0);
  EXPECT_EQ(plugin->IsAttached(), 0);
  Ref<Element> tree = Make<Element>();
  plugin->SetRootElement(tree.Get());
  EXPECT_EQ(plugin->AttachToParent(), 1);
  EXPECT_EQ(plugin->AttachToParent(), 0);
  EXPECT_EQ(host->GetChildCount(), 1);
  Object::Dispose(plugin.Detach());
  EXPECT_EQ(host->GetChildCount(), 0);
  Object::Dispose(host.Detach());
}

}  // namespace
}  // namespace apptest
