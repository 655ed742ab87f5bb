// The main window and its dialogs in a real SDL window (Xvfb and Mesa's llvmpipe in CI), on both
// rendering devices: the start page with the sample grid at the minimum size matches its golden picture
// on each device, and so do the delete warning, About, the shortcuts and the start page grown after its
// device resources went; the menu bar and the settings are driven through the X server with xdotool and
// their drop-downs and pages match their goldens; the window's top corners are cut out of its shape and
// the software device's picture reaches the screen. With
// LUMETRIX_CONTACT_SHEET set to a folder, every screen of the main window (start page, edit-screen
// stand-in, first-run guide, and the dialogs) is written there at the minimum size and at 1920x1080
// (tools/mainwnd-sheet.sh makes the contact sheet of docs/), and so is every menu and settings page
// (tools/menus-sheet.sh). Skips without a display.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/library/MediaInfo.h"
#include "app/mainwnd/AppMenus.h"
#include "app/mainwnd/ImportDlg.h"
#include "app/mainwnd/PopMenuBase.h"
#include "app/mainwnd/SaveAsDlg.h"
#include "app/mainwnd/SettingDlg.h"
#include "app/mainwnd/SmallDialogs.h"
#include "app/mainwnd/StartGuidMgr.h"
#include "app/mainwnd/StartPage.h"
#include "app/mainwnd/StyleViewWindow.h"
#include "app/mainwnd/tests/MainWndFixture.h"
#include "app/mainwnd/tests/XProbe.h"
#include "platform/Graphics.h"
#include "platform/Text.h"
#include "ui/controls/Button.h"
#include "ui/controls/Edit2.h"
#include "ui/controls/Menu.h"
#include "ui/input/dragdrop/DragDropSession.h"
#include "ui/markup/ElementFactories.h"
#include "ui/window/tests/RenderScene.h"
#include "ui/window/tests/XDrive.h"

namespace apptest {
namespace {

using namespace MyApp;

class MainWndDisplayTest : public ::testing::Test, public MainWndWorld {
 protected:
  void SetUp() override {
    sdl = plat::CreateSdlWindowSystem();
    if (!sdl) GTEST_SKIP() << "no display (DISPLAY unset or no X server)";
    plat::SetWindowSystem(sdl.get());
    InitMarkupFramework();
    StartWorld();
  }
  void TearDown() override {
    Close();
    StopWorld();
    plat::SetWindowSystem(nullptr);
    sdl.reset();
    RenderThread::SetDeviceFactory(nullptr);
  }
  // The main window at `width` x `height` on the device, the sample grid filled.
  bool Open(RenderThread::DeviceFactory factory, int32_t width, int32_t height) {
    app = StartDisplayApp(*this, factory, width, height);
    if (!app) return false;
    MakeManager(app);
    if (manager->CreateMainWnd(SW_SHOWNORMAL, {}) != 1) return false;
    manager->ShowWindow(SW_SHOWNORMAL);
    const bool filled = Until([&] {
      CStartPage* page = manager->GetStartPage();
      return page && page->GetSampleGrid() && page->GetSampleGrid()->GetItemCount() == 2;
    });
    // The thumbnails' own loads.
    for (int i = 0; i < 20; ++i) {
      PumpNotifications();
      DrawFrames(app, 2);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return filled;
  }
  void Close() {
    CloseManager();
    if (app) Object::Dispose(app);
    app = nullptr;
    RenderThread::SetDeviceFactory(nullptr);
  }
  bool Until(const std::function<bool()>& done) {
    for (int i = 0; i < 2000; ++i) {
      PumpNotifications();
      DrawFrames(app, 1);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // The capture of a window, written to the contact-sheet folder when one is asked for.
  std::vector<uint8_t> Shot(CMyQulWindow* w, const std::string& name, int32_t* width = nullptr,
                            int32_t* height = nullptr) {
    DrawFrames(app, 4);
    return CaptureForSheet(w->GetWindow(), name, width, height);
  }
  // A dialog made without its loop (it shows, draws and is captured, then closes).
  template <class D>
  std::vector<uint8_t> DialogShot(D* dlg, const wchar_t* markup, int32_t w, int32_t h,
                                  const std::string& name, uint32_t style = kDialogStyle) {
    const std::wstring path = plat::Utf8ToWide(std::string(LUMETRIX_UI_DIR) + "/") + markup;
    if (!dlg->Create(kDialogExStyle, style, path.c_str(), nullptr, {0, 0, w, h}, app, manager->GetWindow(),
                     manager->GetSkinResources(), 1))
      return {};
    dlg->ShowWindow(SW_SHOW);
    auto pixels = Shot(dlg, name);
    dlg->Close();
    return pixels;
  }
  // Every screen at one size (the contact sheet's row).
  void AllScreens(const std::string& size) {
    Shot(manager.Get(), size + "-1-start-page");
    auto dlg = Make<CDeleteWaringDlg>(framework.Get(), manager.Get());
    DialogShot(dlg.Get(), L"LX_DeleteWarning.xml", 350, 180, size + "-4-delete-warning");
    auto about = Make<CAboutDlg>(framework.Get(), manager.Get());
    about->SetVersionSource([](uint32_t* hi, uint32_t* lo) {
      *hi = 1u << 16;
      *lo = 0;
      return true;
    });
    DialogShot(about.Get(), L"APP_About.xml", 476, 313, size + "-5-about");
    auto feedback = Make<CLXFeedbackDlg>(framework.Get(), manager.Get());
    DialogShot(feedback.Get(), L"App_FeedBack.xml", 412, 300, size + "-6-feedback", 0x80000000u);
    auto warning = Make<CPhotoWarningDlg>(framework.Get(), manager.Get());
    DialogShot(warning.Get(), L"LX_WaringDlg.xml", 622, 487, size + "-7-photo-warning");
    auto shortcuts = Make<CShortCutDlg>(framework.Get(), manager.Get());
    DialogShot(shortcuts.Get(), L"LX_ShortCut.xml", 660, 510, size + "-8-shortcuts");
    for (auto* d : {static_cast<Object*>(dlg.Detach()), static_cast<Object*>(about.Detach()),
                    static_cast<Object*>(feedback.Detach()), static_cast<Object*>(warning.Detach()),
                    static_cast<Object*>(shortcuts.Detach())})
      Object::Dispose(d);
    // The first-run guide over the start page, then the edit-screen stand-in with a sample.
    if (CStartGuidMgr* guide = manager->GetStartGuide()) {
      guide->ShowSteps(0, 4);
      Shot(manager.Get(), size + "-2-first-run-guide");
      guide->HideAll();
    }
    manager->OpenFiles({plat::Utf8ToWide(std::string(LUMETRIX_DATA) + "/SampleFolder/grace_hopper.jpg")}, 0);
    Until([&] { return manager->IsMainFrameActive() != 0; });
    for (int i = 0; i < 10; ++i) {
      PumpNotifications();
      DrawFrames(app, 2);
    }
    Shot(manager.Get(), size + "-3-photo-open");
  }

  // The X server's events and the UI thread's messages, with frames drawn, until `done` or about 4 s.
  bool Pumped(const std::function<bool()>& done) {
    for (int i = 0; i < 400; ++i) {
      sdl->PumpEvents();
      plat::MSG m;
      while (plat::PeekMessageW(&m, nullptr, 0, 0, plat::PM_REMOVE)) plat::DispatchMessageW(&m);
      PumpNotifications();
      DrawFrames(app, 1);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // A click on the named element of a window, through the X server.
  void XClick(CMyQulWindow* w, const char* name) {
    Element* e = FindElementByName(w->GetContent(), name);
    ASSERT_NE(e, nullptr) << name;
    const DPOINT tl = e->LocalToWindow({e->GetActualX(), e->GetActualY()});
    const DPOINT size = e->LocalToWindowSize(e->GetActualWidth(), e->GetActualHeight());
    int32_t x = 0, y = 0;
    w->GetWindow()->GetHwnd()->GetClientOrigin(&x, &y);
    uiwin::XClickAt(x + static_cast<int32_t>(tl.x + size.x / 2), y + static_cast<int32_t>(tl.y + size.y / 2));
  }
  // The drop-down of a bar menu while it is shown.
  static Window* DropDown(CAppMenu* menu) {
    Window* w = menu && menu->GetMenu() ? menu->GetMenu()->GetWindow() : nullptr;
    return w && w->GetHwnd() && w->GetHwnd()->IsVisible() ? w : nullptr;
  }
  // A click on an item of a shown drop-down, through the X server.
  void XClickItem(CAppMenu* menu, const char* name) {
    Window* w = DropDown(menu);
    Element* item = menu->GetItem(name);
    ASSERT_TRUE(w && item) << name;
    int32_t x = 0, y = 0;
    w->GetHwnd()->GetClientOrigin(&x, &y);
    const DPOINT tl = item->LocalToWindow({item->GetActualX(), item->GetActualY()});
    const DPOINT size = item->LocalToWindowSize(item->GetActualWidth(), item->GetActualHeight());
    uiwin::XClickAt(x + static_cast<int32_t>(tl.x + size.x / 2), y + static_cast<int32_t>(tl.y + size.y / 2));
  }

  // The sample thumbnails: photos scaled down, which each device filters in its own way.
  void FindThumbs() {
    thumbs.clear();
    std::function<void(Element*)> walk = [&](Element* e) {
      if (!e) return;
      if (e->GetName() && std::string(e->GetName()) == "img_display") {
        const DPOINT tl = e->LocalToWindow({e->GetActualX(), e->GetActualY()});
        const DPOINT size = e->LocalToWindowSize(e->GetActualWidth(), e->GetActualHeight());
        thumbs.push_back({static_cast<int32_t>(tl.x), static_cast<int32_t>(tl.y),
                          static_cast<int32_t>(tl.x + size.x) + 1, static_cast<int32_t>(tl.y + size.y) + 1});
      }
      for (int32_t i = 0; i < e->GetChildCount(); ++i) walk(e->GetChildAt(i));
    };
    walk(manager->GetContent());
  }

  plat::ManualClock clock{5000};
  plat::ScopedClock clockScope{clock};
  std::unique_ptr<plat::WindowSystem> sdl;
  Application* app = nullptr;
  std::vector<MyApp::ScreenRect> thumbs;
};

// The largest channel difference outside the rectangles (window pixels) and the mean one inside.
void CompareAround(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int32_t width,
                   const std::vector<MyApp::ScreenRect>& skip, int* outside, double* insideMean) {
  *outside = 0;
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
    const int32_t x = static_cast<int32_t>((i / 4) % static_cast<size_t>(width)),
                  y = static_cast<int32_t>((i / 4) / static_cast<size_t>(width));
    bool in = false;
    for (const auto& r : skip) in = in || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
    for (int c = 0; c < 4; ++c) {
      const int d = std::abs(static_cast<int>(a[i + c]) - static_cast<int>(b[i + c]));
      if (in) {
        sum += d;
        ++n;
      } else {
        *outside = std::max(*outside, d);
      }
    }
  }
  *insideMean = n ? sum / static_cast<double>(n) : 0;
}

TEST_F(MainWndDisplayTest, StartPageAndDeleteWarningMatchTheirGoldensOnBothDevices) {
  struct Run {
    std::vector<uint8_t> start, warning;
    int32_t w = 0, h = 0, ww = 0, wh = 0;
  } runs[2];
  const RenderThread::DeviceFactory factories[2] = {&MakeSoftwareDevice, &MakeSharedHardwareDevice};
  for (int d = 0; d < 2; ++d) {
    ASSERT_TRUE(Open(factories[d], kMainMinWidth, kMainMinHeight));
    runs[d].start = Shot(manager.Get(), d ? "gl-start" : "sw-start", &runs[d].w, &runs[d].h);
    FindThumbs();
    auto dlg = Make<CDeleteWaringDlg>(framework.Get(), manager.Get());
    const std::wstring path = plat::Utf8ToWide(std::string(LUMETRIX_UI_DIR) + "/LX_DeleteWarning.xml");
    ASSERT_TRUE(dlg->Create(kDialogExStyle, kDialogStyle, path.c_str(), nullptr, {0, 0, 350, 180}, app,
                            manager->GetWindow(), manager->GetSkinResources(), 1));
    dlg->ShowWindow(SW_SHOW);
    runs[d].warning = Shot(dlg.Get(), d ? "gl-warning" : "sw-warning", &runs[d].ww, &runs[d].wh);
    dlg->Close();
    Object::Dispose(dlg.Detach());
    Close();
  }
  EXPECT_EQ(runs[0].w, kMainMinWidth);
  EXPECT_EQ(runs[0].h, kMainMinHeight);
  const auto start = ReadGolden("app/mainwnd-start.png", runs[0].w, runs[0].h, &runs[0].start);
  const auto warning = ReadGolden("app/mainwnd-delete-warning.png", runs[0].ww, runs[0].wh, &runs[0].warning);
  ASSERT_FALSE(start.empty());
  ASSERT_FALSE(warning.empty());
  EXPECT_LE(MaxChannelDifference(runs[0].start, start), 2);
  EXPECT_LE(MaxChannelDifference(runs[0].warning, warning), 2);
  // The GL ES device: the same picture within the rounding of its blending and text sampling.
  ASSERT_EQ(runs[1].start.size(), start.size());
  ASSERT_EQ(runs[1].warning.size(), warning.size());
  int outside = 0;
  double inside = 0;
  EXPECT_EQ(thumbs.size(), 2u);
  CompareAround(runs[1].start, start, runs[0].w, thumbs, &outside, &inside);
  EXPECT_LE(outside, 8);
  EXPECT_LE(inside, 12.0);
  EXPECT_LE(MaxChannelDifference(runs[1].warning, warning), 8);
}

// The program opens at its saved size and is then maximised; on the way the frame pump may let every
// element's device resources go (it does when its cache runs short) before the start page is laid out
// at the new size. The drop area's frame is drawn at once on both devices, as in its golden.
TEST_F(MainWndDisplayTest, TheStartPageDrawsItsDropAreaWhenTheWindowGrowsAfterItsResourcesWent) {
  constexpr int32_t kWide = 1280, kHigh = 800;
  std::vector<uint8_t> shots[2];
  std::vector<MyApp::ScreenRect> thumbRects[2];
  int32_t w = 0, h = 0;
  const RenderThread::DeviceFactory factories[2] = {&MakeSoftwareDevice, &MakeSharedHardwareDevice};
  for (int d = 0; d < 2; ++d) {
    ASSERT_TRUE(Open(factories[d], kMainMinWidth, kMainMinHeight));
    manager->GetContent()->OnDeviceLost();
    manager->MoveWindow({0, 0, kWide, kHigh});
    for (int i = 0; i < 10; ++i) {
      sdl->PumpEvents();
      PumpNotifications();
      DrawFrames(app, 2);
    }
    shots[d] = Shot(manager.Get(), d ? "gl-start-grown" : "sw-start-grown", &w, &h);
    FindThumbs();
    thumbRects[d] = thumbs;
    Close();
  }
  ASSERT_EQ(w, kWide);
  ASSERT_EQ(h, kHigh);
  const auto golden = ReadGolden("app/mainwnd-start-grown.png", w, h, &shots[0]);
  ASSERT_FALSE(golden.empty());
  EXPECT_LE(MaxChannelDifference(shots[0], golden), 2);
  ASSERT_EQ(shots[1].size(), golden.size());
  int outside = 0;
  double inside = 0;
  EXPECT_EQ(thumbRects[1].size(), 2u);
  CompareAround(shots[1], golden, w, thumbRects[1], &outside, &inside);
  EXPECT_LE(outside, 8);
  EXPECT_LE(inside, 12.0);
}

// About and the keyboard shortcuts reach over the side column and the photo bin, whose ground is
// theirs: a line of the separators' colour round each sets it apart. Both match their goldens on
// both devices.
TEST_F(MainWndDisplayTest, AboutAndTheShortcutsMatchTheirGoldensOnBothDevices) {
  struct Run {
    std::vector<uint8_t> about, shortcuts;
  } runs[2];
  const RenderThread::DeviceFactory factories[2] = {&MakeSoftwareDevice, &MakeSharedHardwareDevice};
  for (int d = 0; d < 2; ++d) {
    ASSERT_TRUE(Open(factories[d], kMainMinWidth, kMainMinHeight));
    auto about = Make<CAboutDlg>(framework.Get(), manager.Get());
    runs[d].about = DialogShot(about.Get(), L"APP_About.xml", 476, 313, d ? "gl-about" : "sw-about");
    Object::Dispose(about.Detach());
    auto shortcuts = Make<CShortCutDlg>(framework.Get(), manager.Get());
    runs[d].shortcuts =
        DialogShot(shortcuts.Get(), L"LX_ShortCut.xml", 660, 510, d ? "gl-shortcuts" : "sw-shortcuts");
    Object::Dispose(shortcuts.Detach());
    Close();
  }
  const std::pair<const char*, std::vector<uint8_t> Run::*> shots[] = {
      {"app/about.png", &Run::about}, {"app/shortcuts.png", &Run::shortcuts}};
  const int32_t sizes[2][2] = {{476, 313}, {660, 510}};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(shots[i].first);
    const auto& software = runs[0].*shots[i].second;
    const auto golden = ReadGolden(shots[i].first, sizes[i][0], sizes[i][1], &software);
    ASSERT_FALSE(golden.empty());
    EXPECT_LE(MaxChannelDifference(software, golden), 2);
    EXPECT_LE(MaxChannelDifference(runs[1].*shots[i].second, golden), 8);
  }
}

// The menu bar and the settings driven as a user drives them, on both devices: a photo open and the
// export dialog's entry point there, the File bar item clicked opens its drop-down with Save as and
// Export on, a click on Export reaches the entry point and closes it; the Edit drop-down shows its
// items off without an edit screen and Escape closes it; the settings' Export tab and its sub-folder
// box clicked. The drop-downs and the dialog match their goldens.
TEST_F(MainWndDisplayTest, MenusAndSettingsDrivenThroughTheXServerMatchTheirGoldensOnBothDevices) {
  if (!uiwin::HaveXdotool()) GTEST_SKIP() << "no xdotool";
  struct Shot {
    std::vector<uint8_t> pixels;
    int32_t w = 0, h = 0;
  };
  Shot shots[2][3];
  auto take = [&](Window* w, Shot* s) {
    DrawFrames(app, 4);
    s->pixels = uiwin::Capture(w);
    int32_t l = 0, t = 0, r = 0, b = 0;
    w->GetClientRect(&l, &t, &r, &b);
    s->w = r - l;
    s->h = b - t;
  };
  const RenderThread::DeviceFactory factories[2] = {&MakeSoftwareDevice, &MakeSharedHardwareDevice};
  for (int d = 0; d < 2; ++d) {
    SCOPED_TRACE(d ? "GL ES" : "software");
    ASSERT_TRUE(Open(factories[d], kMainMinWidth, kMainMinHeight));
    // A destination of its own, so that the picture does not depend on the home folder.
    framework->profile->SetUserString("ExportSetting", "ExportPath", "/photos/exports/");
    int exports = 0;
    manager->SetExportEntry([&] { ++exports; });
    manager->OpenFiles({plat::Utf8ToWide(std::string(LUMETRIX_DATA) + "/SampleFolder/grace_hopper.jpg")}, 0);
    ASSERT_TRUE(Until([&] { return manager->IsMainFrameActive() != 0; }));
    CAppMenu* file = manager->GetAppMenu(AppMenu::File);
    CAppMenu* edit = manager->GetAppMenu(AppMenu::Edit);
    ASSERT_TRUE(file && edit);

    XClick(manager.Get(), "Itm_File");
    ASSERT_TRUE(Pumped([&] { return DropDown(file) != nullptr; }));
    EXPECT_EQ(file->GetItem("Itm_SaveAs")->GetEnable(), 1);
    EXPECT_EQ(file->GetItem("Itm_Export")->GetEnable(), 1);
    take(DropDown(file), &shots[d][0]);
    XClickItem(file, "Itm_Export");
    EXPECT_TRUE(Pumped([&] { return exports == 1 && DropDown(file) == nullptr; }));

    XClick(manager.Get(), "Itm_Edit");
    ASSERT_TRUE(Pumped([&] { return DropDown(edit) != nullptr; }));
    EXPECT_EQ(edit->GetItem("Itm_Undo")->GetEnable(), 0);
    EXPECT_EQ(edit->GetItem("Itm_Options")->GetEnable(), 1);
    take(DropDown(edit), &shots[d][1]);
    uiwin::Xdo("key Escape");
    EXPECT_TRUE(Pumped([&] { return DropDown(edit) == nullptr; }));

    auto dlg = Make<CSettingDlg>(framework.Get(), manager.Get(), kSettingPageGeneral);
    const std::wstring path = plat::Utf8ToWide(std::string(LUMETRIX_UI_DIR) + "/App_Option.xml");
    ASSERT_TRUE(dlg->Create(kDialogExStyle, kDialogStyle, path.c_str(), nullptr, {0, 0, 430, 300}, app,
                            manager->GetWindow(), manager->GetSkinResources(), 1));
    dlg->ShowWindow(SW_SHOW);
    int settle = 0;
    Pumped([&] { return ++settle == 30; });  // shown and settled
    XClick(dlg.Get(), "Chk_Export");
    EXPECT_TRUE(Pumped([&] { return dlg->GetCurrentPage() == kSettingPageExport; }));
    XClick(dlg.Get(), "Chk_FolderName");
    auto* box = dynamic_cast<CheckBox*>(FindElementByName(dlg->GetContent(), "Chk_FolderName"));
    EXPECT_TRUE(Pumped([&] { return box && box->GetIsChecked(); }));
    EXPECT_EQ(FindElementByName(dlg->GetContent(), "Edt_FolderName")->GetEnable(), 1);
    // The sub-folder name box holds today's default name, which changes with the date: a fixed name
    // stands in for it.
    dynamic_cast<Edit2*>(FindElementByName(dlg->GetContent(), "Edt_FolderName"))->SetText(L"Summer");
    int typed = 0;
    Pumped([&] { return ++typed == 10; });
    take(dlg->GetWindow(), &shots[d][2]);
    dlg->Close();
    Object::Dispose(dlg.Detach());
    Close();
  }
  const char* goldens[3] = {"app/menus-file.png", "app/menus-edit.png", "app/settings-export.png"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(goldens[i]);
    const auto golden = ReadGolden(goldens[i], shots[0][i].w, shots[0][i].h, &shots[0][i].pixels);
    ASSERT_FALSE(golden.empty());
    EXPECT_LE(MaxChannelDifference(shots[0][i].pixels, golden), 2);
    // The GL ES device: the same picture within the rounding of its blending and text sampling.
    ASSERT_EQ(shots[1][i].pixels.size(), golden.size());
    EXPECT_LE(MaxChannelDifference(shots[1][i].pixels, golden), 8);
  }
}

// A menu of the pop-up menu base shown as a context popup over the main window: the popup opens at
// the point asked for, a click through the X server on its second item reaches the menu's handler
// and closes the popup; the popup matches its golden on both devices.
class ContextMenu : public CPopMenuBase {
 public:
  ContextMenu() : CPopMenuBase(nullptr, nullptr) {}
  HRESULT BindItems() override {
    if (Failed(CPopMenuBase::BindItems())) return E_FAIL;
    for (const char* name : {"Itm_Open", "Itm_Reveal", "Itm_Remove"}) BindItem(name);
    return S_OK;
  }
  void OnItemClicked(Element* item, EventArgs*) override { clicked.push_back(item->GetName()); }
  std::vector<std::string> clicked;
};

TEST_F(MainWndDisplayTest, APopMenuShownAtAPointTakesAClickThroughTheXServerOnBothDevices) {
  if (!uiwin::HaveXdotool()) GTEST_SKIP() << "no xdotool";
  const std::string path = tmp / "App_Menu_Photo.xml";
  std::ofstream(path)
      << R"(<Grid><Grid.Resources><ControlTemplate Key="popup"><ItemContentPresenter BkColor="#FF2A2C31"/>)"
         R"(</ControlTemplate><ControlTemplate Key="item"><ControlTemplate.Triggers>)"
         R"(<Trigger Property="IsItemSelect" Value="true"><Setter Property="BkColor" Value="#FF3A3D44"/></Trigger>)"
         R"(</ControlTemplate.Triggers><ContentPresenter><TextBlock id="Header" FontFamily="Liberation Sans")"
         R"( FontSize="13" HorizontalAlignment="Head" VerticalAlignment="Center" Margin="16,0,40,0")"
         R"( Foreground="#FFE8E8EA"/></ContentPresenter></ControlTemplate></Grid.Resources>)"
         R"(<Menu id="Menu_Photo" Visible="false" Template="{StaticResource popup}" BkColor="#FF2A2C31")"
         R"( LayoutMethod="Vertical")"
         R"( TemplateKeyItem="item" ContentCtrl="Header" TemplateItemHeight="28">)"
         R"(<MenuItem id="Itm_Open" Header="Open"/><MenuItem id="Itm_Reveal" Header="Show in folder"/>)"
         R"(<Separator id="Sep" Height="1" Margin="8,4,8,4" BkColor="#FF3F424A"/>)"
         R"(<MenuItem id="Itm_Remove" Header="Remove from the list"/></Menu></Grid>)";
  struct Shot {
    std::vector<uint8_t> pixels;
    int32_t w = 0, h = 0;
  } shots[2];
  const RenderThread::DeviceFactory factories[2] = {&MakeSoftwareDevice, &MakeSharedHardwareDevice};
  for (int d = 0; d < 2; ++d) {
    SCOPED_TRACE(d ? "GL ES" : "software");
    ASSERT_TRUE(Open(factories[d], kMainMinWidth, kMainMinHeight));
    Ref<ContextMenu> menu = Adopt(new ContextMenu);
    ASSERT_EQ(menu->Create(plat::Utf8ToWide(path).c_str(), "Menu_Photo"), S_OK);
    int32_t ox = 0, oy = 0;
    manager->GetWindow()->GetHwnd()->GetClientOrigin(&ox, &oy);
    ASSERT_EQ(menu->GetMenu()->ShowAt(manager->GetContent(), 300, 200, 0, 1), 1);
    auto popup = [&]() -> Window* {
      Window* w = menu->GetMenu() ? menu->GetMenu()->GetWindow() : nullptr;
      return w && w->GetHwnd() && w->GetHwnd()->IsVisible() ? w : nullptr;
    };
    ASSERT_TRUE(Pumped([&] { return popup() != nullptr; }));
    int32_t px = 0, py = 0;
    popup()->GetHwnd()->GetClientOrigin(&px, &py);
    EXPECT_EQ(px, ox + 300);
    EXPECT_EQ(py, oy + 200);
    int settle = 0;
    Pumped([&] { return ++settle == 20; });
    DrawFrames(app, 4);
    shots[d].pixels = uiwin::Capture(popup());
    int32_t l = 0, t = 0, r = 0, b = 0;
    popup()->GetClientRect(&l, &t, &r, &b);
    shots[d].w = r - l;
    shots[d].h = b - t;
    // The second item: 28 units down from the popup's top, under its text.
    uiwin::XClickAt(px + 40, py + 28 + 14);
    EXPECT_TRUE(Pumped([&] { return !menu->clicked.empty() && popup() == nullptr; }));
    EXPECT_EQ(menu->clicked, std::vector<std::string>{"Itm_Reveal"});
    menu->Destroy();
    Object::Dispose(menu.Detach());
    Close();
  }
  const auto golden = ReadGolden("app/popmenu-context.png", shots[0].w, shots[0].h, &shots[0].pixels);
  ASSERT_FALSE(golden.empty());
  EXPECT_LE(MaxChannelDifference(shots[0].pixels, golden), 2);
  ASSERT_EQ(shots[1].pixels.size(), golden.size());
  EXPECT_LE(MaxChannelDifference(shots[1].pixels, golden), 8);
}

// The main window's rounded top corners: the corner masks cut the window's bounding shape through the
// X shape extension (the desktop shows through there and the pointer passes), the rest of the window
// is whole; maximised, the whole rectangle comes back. The masks are at 1x here (a scale of 1).
TEST_F(MainWndDisplayTest, TheTopCornersAreCutOutOfTheWindowsShape) {
  if (!uiwin::HaveXdotool()) GTEST_SKIP() << "no xdotool";
  ASSERT_TRUE(Open(&MakeSoftwareDevice, kMainMinWidth, kMainMinHeight));
  const std::string xid = uiwin::XWindowOf(manager->GetWindow()->GetHwnd(), "Velmora Lumetrix+");
  ASSERT_FALSE(xid.empty());
  const int32_t w = kMainMinWidth;
  DrawFrames(app, 4);
  struct Probe {
    int x, y;
    int held;
  } probes[] = {{0, 0, 0}, {w - 1, 0, 0}, {1, 1, 0}, {7, 7, 1}, {w / 2, 10, 1}, {0, kMainMinHeight - 1, 1}};
  for (const Probe& p : probes) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    EXPECT_EQ(ShapeHolds(xid, p.x, p.y), p.held);
  }
  // The software device's picture reaches the screen: the title bar there has the colour the
  // window's own capture has.
  int32_t width = 0;
  const std::vector<uint8_t> own = Shot(manager.Get(), "corner-title", &width);
  ASSERT_FALSE(own.empty());
  const size_t at = (static_cast<size_t>(10) * static_cast<size_t>(width) + static_cast<size_t>(w / 2)) * 4;
  const long expected = (long{own[at + 2]} << 16) | (long{own[at + 1]} << 8) | long{own[at]};
  int32_t ox = 0, oy = 0;
  manager->GetWindow()->GetHwnd()->GetClientOrigin(&ox, &oy);
  EXPECT_EQ(ScreenPixel(ox + w / 2, oy + 10), expected);
  manager->Maximize();
  Pumped([&] { return manager->IsMaximized() != 0; });
  EXPECT_EQ(ShapeHolds(xid, 0, 0), 1);
}

// For the contact sheet of the menus and the settings: each drop-down as the bar shows it (File before
// and after a photo is open), every settings page, the save-as dialog and the style strip, written to the folder that
// LUMETRIX_CONTACT_SHEET names (tools/menus-sheet.sh makes docs/menus-contact-sheet.png).
TEST_F(MainWndDisplayTest, EveryMenuAndSettingsPageForTheContactSheet) {
  if (!std::getenv("LUMETRIX_CONTACT_SHEET")) GTEST_SKIP() << "LUMETRIX_CONTACT_SHEET names no folder";
  if (!uiwin::HaveXdotool()) GTEST_SKIP() << "no xdotool";
  ASSERT_TRUE(Open(&MakeSoftwareDevice, kMainMinWidth, kMainMinHeight));
  framework->profile->SetUserString("ExportSetting", "ExportPath", "/home/ana/Pictures/Retouched/");
  framework->profile->SetUserString("ExportSetting", "SaveAsFolder", "/home/ana/Pictures/");
  framework->profile->SetUserInt("ExportSetting", "ResizeIndex", 6);
  manager->SetExportEntry([] {});
  auto dropDown = [&](AppMenu kind, const std::string& name) {
    CAppMenu* menu = manager->GetAppMenu(kind);
    XClick(manager.Get(), MenuBarItemName(kind));
    ASSERT_TRUE(Pumped([&] { return DropDown(menu) != nullptr; }));
    // The pointer over the first item lights it, as a user sees it while choosing.
    Window* w = DropDown(menu);
    int32_t x = 0, y = 0;
    w->GetHwnd()->GetClientOrigin(&x, &y);
    uiwin::Xdo("mousemove " + std::to_string(x + 30) + " " + std::to_string(y + 14));
    int settle = 0;
    Pumped([&] { return ++settle == 20; });
    DrawFrames(app, 4);
    const std::vector<uint8_t> pixels = uiwin::Capture(w);
    int32_t l = 0, t = 0, r = 0, b = 0;
    w->GetClientRect(&l, &t, &r, &b);
    plat::WritePng(std::string(std::getenv("LUMETRIX_CONTACT_SHEET")) + "/" + name + ".png", r - l, b - t,
                   pixels.data(), (r - l) * 4);
    uiwin::Xdo("key Escape");
    Pumped([&] { return DropDown(menu) == nullptr; });
  };
  dropDown(AppMenu::File, "menus-01-file-no-photo");
  manager->OpenFiles({plat::Utf8ToWide(std::string(LUMETRIX_DATA) + "/SampleFolder/grace_hopper.jpg")}, 0);
  ASSERT_TRUE(Until([&] { return manager->IsMainFrameActive() != 0; }));
  dropDown(AppMenu::File, "menus-02-file");
  dropDown(AppMenu::Edit, "menus-03-edit");
  dropDown(AppMenu::View, "menus-04-view");
  dropDown(AppMenu::Activate, "menus-05-activate");
  dropDown(AppMenu::Help, "menus-06-help");
  auto dlg = Make<CSettingDlg>(framework.Get(), manager.Get(), kSettingPageGeneral);
  const std::wstring option = plat::Utf8ToWide(std::string(LUMETRIX_UI_DIR) + "/App_Option.xml");
  ASSERT_TRUE(dlg->Create(kDialogExStyle, kDialogStyle, option.c_str(), nullptr, {0, 0, 430, 300}, app,
                          manager->GetWindow(), manager->GetSkinResources(), 1));
  dlg->ShowWindow(SW_SHOW);
  const std::pair<int32_t, const char*> pages[] = {{kSettingPageGeneral, "menus-07-settings-general"},
                                                   {kSettingPageExport, "menus-08-settings-export"},
                                                   {kSettingPageEmail, "menus-09-settings-email"}};
  for (const auto& [page, name] : pages) {
    dlg->SelectPage(page);
    Shot(dlg.Get(), name);
  }
  dlg->Close();
  Object::Dispose(dlg.Detach());
  CMediaInfo* raw = nullptr;
  photos->GetCurrentMediaInfo(&raw);
  CAppAutoPtr<CMediaInfo> current;
  current.Attach(raw);
  auto saveAs = Make<CSaveAsDlg>(framework.Get(), manager.Get());
  const std::wstring saveMarkup = plat::Utf8ToWide(std::string(LUMETRIX_UI_DIR) + "/LX_SaveAs.xml");
  // The dialog as DoModal shows it for the photo, without its loop.
  saveAs->SetPhotoForTesting(current.Get());
  ASSERT_TRUE(saveAs->Create(kDialogExStyle, kDialogStyle, saveMarkup.c_str(), nullptr, {0, 0, 384, 200}, app,
                             manager->GetWindow(), manager->GetSkinResources(), 1));
  saveAs->ShowWindow(SW_SHOW);
  Shot(saveAs.Get(), "menus-11-save-as");
  saveAs->Close();
  Object::Dispose(saveAs.Detach());

  // The style strip of an export thumbnail: two written results and one still to come.
  struct Host : IStylePreviewHost {
    bool GetResults(const std::wstring&, std::vector<StylePreviewEntry>* out) override {
      const std::string samples = std::string(LUMETRIX_DATA) + "/SampleFolder/";
      *out = {{plat::Utf8ToWide(samples + "grace_hopper.jpg"), 1},
              {plat::Utf8ToWide(samples + "eileen_collins.png"), 1},
              {L"/nowhere/grace_hopper_Warm.jpg", 0}};
      return true;
    }
    bool ShowCompare(const std::wstring&, int32_t) override { return false; }
  } host;
  auto strip = Make<CStyleViewWindow>(framework.Get(), manager.Get(), &host);
  ASSERT_EQ(strip->CreatePopup(manager->GetWindow()), 1);
  strip->ShowFor(1, 400, 300, L"/photos/grace_hopper.jpg", nullptr);
  int settle = 0;
  Pumped([&] { return ++settle == 30; });  // the X server's resize reaches the window
  Shot(strip.Get(), "menus-12-style-preview");
  strip->Close();
  Object::Dispose(strip.Detach());
}

TEST_F(MainWndDisplayTest, EveryScreenAtTheMinimumSizeAndAt1920x1080) {
  if (!std::getenv("LUMETRIX_CONTACT_SHEET")) GTEST_SKIP() << "LUMETRIX_CONTACT_SHEET names no folder";
  ASSERT_TRUE(Open(&MakeSoftwareDevice, kMainMinWidth, kMainMinHeight));
  AllScreens("min");
  Close();
  ASSERT_TRUE(Open(&MakeSoftwareDevice, 1920, 1080));
  AllScreens("full");
  Close();
}

}  // namespace
}  // namespace apptest
