// The side panel in a real SDL window (Xvfb and llvmpipe in CI) on both drawing devices, driven through
// the X server with xdotool as a user drives it: the pointer rests on a style's info button until the
// popup shows, a click on a style's name gives the photo that style, the Custom tab is clicked, a slider
// dragged by its thumb, the skin-tone colour picked on its field, a number typed into a box, the
// clean-up and makeup groups opened, the window made shorter and turned with the wheel, and a style
// saved through the save dialog by keyboard. Every state is captured and the two devices' pictures are
// compared. With $LUMETRIX_CAPTURE_DIR set the captures go there, with the sample portrait redone with
// each state's block (docs/sidepanel-contact-sheet.sh makes the contact sheet from them). Skips without
// a display or without xdotool.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/edit/EditResLoader.h"
#include "app/mainwnd/AppResources.h"
#include "app/panels/ColorSelector.h"
#include "app/panels/CustomPanel.h"
#include "app/panels/SidePanelMgr.h"
#include "app/panels/SkinToneSubPanel.h"
#include "app/panels/StyleCopy.h"
#include "app/panels/StyleInfoWnd.h"
#include "app/panels/StylePanel.h"
#include "app/panels/tests/PanelFixture.h"
#include "app/panels/tests/SamplePortrait.h"
#include "platform/Graphics.h"
#include "platform/MessageQueue.h"
#include "platform/Text.h"
#include "ui/controls/ScrollBar.h"
#include "ui/controls/ScrollPanel.h"
#include "ui/markup/ElementFactories.h"
#include "ui/markup/MarkupFile.h"
#include "ui/window/tests/RenderScene.h"
#include "ui/window/tests/XDrive.h"

namespace paneltest {
namespace {

using MyApp::CAppAutoPtr;
using MyApp::CLumetrixEditResLoader;
using MyApp::CSidePanelMgr;
using MyApp::CStyleResource;
using uiwin::Xdo;

// The program's one SDL window system (the shared GL ES context lives in its video subsystem).
plat::WindowSystem* Sdl() {
  static std::unique_ptr<plat::WindowSystem> system = plat::CreateSdlWindowSystem();
  return system.get();
}

// One window state's picture.
struct Capture {
  std::string name;
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
  tagStyleParam block = tagStyleParam::MakeDefault();  // the current photo's then (all off without one)
};

Capture CaptureOf(const std::string& name, Window* window) {
  Capture c{name, 0, 0, uiwin::Capture(window)};
  int32_t l = 0, t = 0, r = 0, b = 0;
  window->GetClientRect(&l, &t, &r, &b);
  c.width = r - l;
  c.height = b - t;
  return c;
}

// The side panel's markup in its own window over the test's edit screen, with the side panel manager.
class SideColumnOnScreen {
 public:
  SideColumnOnScreen(Application* app, const std::string& title, const std::string& styleFolder)
      : app_(app), texts_(L"App_String.xml", plat::Utf8ToWide(LUMETRIX_UI_DIR)) {
    texts_.LoadLanguage(L"en");
    edit.resourceText = [this](const char* id) { return texts_.LoadString(id); };
    edit.application = app;
    edit.customFolder = styleFolder;
    loader_ = new CLumetrixEditResLoader(MyApp::EditResPaths{"", styleFolder}, nullptr);
    for (const char* name : {"natural", "soft-glow", "evening", "slim"}) {
      CStyleResource* style = nullptr;
      if (loader_->LoadStyleFile(std::string(LUMETRIX_PRESETS) + "/" + name + ".ini", &style) != 1) {
        ADD_FAILURE() << name;
        return;
      }
      style->Release();
    }
    edit.loader = loader_.Get();
    edit.AddPhotos(1);
    MarkupFileLoader markup;
    Element* root = nullptr;
    if (!markup.LoadElementFile(apptest::UiFile("LX_SidePanel.xml"), &root)) {
      ADD_FAILURE() << markup.GetError();
      return;
    }
    Window* w = nullptr;
    app->CreateWindow(plat::WS_VISIBLE, 0, plat::Utf8ToWide(title).c_str(), 40, 40, 320, 900, nullptr, &w);
    if (!w) {
      Object::Dispose(root);
      ADD_FAILURE() << "no window";
      return;
    }
    window_ = Adopt(w);
    // The walk resizes it, as a user resizes the program's window: a window manager keeps a window
    // of fixed size at its size.
    if (w->GetHwnd()) w->GetHwnd()->SetResizable(true);
    edit.mainWindow = w;
    w->SetContent(root, 1);
    root_ = root;
    root->Release();
    xid_ = uiwin::XWindowOf(w->GetHwnd(), title);
    if (xid_.empty()) ADD_FAILURE() << "no X window named " << title;
    manager = PubQuillon::Make<CSidePanelMgr>(nullptr, nullptr, root_.Get(), &edit);
    if (manager->Create() != 1) ADD_FAILURE() << "the side panel manager";
    manager->Activate(1, 0);
    Pump(300);
  }
  ~SideColumnOnScreen() {
    if (manager) manager->Destroy();
    manager = nullptr;
    root_ = nullptr;
    if (window_) Object::Dispose(window_.Detach());
  }
  bool Ready() const { return window_ && manager && !xid_.empty(); }
  Window* GetWindow() const { return window_.Get(); }
  Element* Find(const char* name) const {
    if (Element* found = MyApp::FindElementByName(root_.Get(), name)) return found;
    auto* scroll = dynamic_cast<PubQuillon::ScrollPanel*>(MyApp::FindElementByName(root_.Get(), "Spn_Edit"));
    Ref<Element> content = scroll ? Adopt(scroll->FindItemByName("Dpl_EditContent")) : nullptr;
    return content ? MyApp::FindElementByName(content.Get(), name) : nullptr;
  }
  // The X server's events, the UI thread's messages and frames for about `ms`.
  void Pump(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
      Sdl()->PumpEvents();
      plat::MSG m;
      while (plat::PeekMessageW(&m, nullptr, 0, 0, plat::PM_REMOVE)) plat::DispatchMessageW(&m);
      app_->TickClocks();
      uiwin::DrawFrames(app_, 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
  }
  // Window pixels of a point of an element, `fx` and `fy` its fractions of the element's size.
  bool PointOf(Element* e, double fx, double fy, int* x, int* y) const {
    if (!e || !e->GetVisible()) return false;
    const DPOINT tl = e->LocalToWindow({e->GetActualX(), e->GetActualY()});
    const DPOINT size = e->LocalToWindowSize(e->GetActualWidth(), e->GetActualHeight());
    *x = static_cast<int>(tl.x + size.x * fx);
    *y = static_cast<int>(tl.y + size.y * fy);
    return size.x > 0 && size.y > 0;
  }
  void PointerTo(int x, int y) {
    Xdo("windowraise " + xid_);
    Xdo("mousemove --window " + xid_ + " " + std::to_string(x) + " " + std::to_string(y));
    Pump(80);
  }
  bool ClickOn(Element* e, double fx = 0.5, double fy = 0.5) {
    int x = 0, y = 0;
    if (!PointOf(e, fx, fy, &x, &y)) return false;
    PointerTo(x, y);
    Xdo("click 1");
    Pump(120);
    return true;
  }
  // Presses on the element's point, moves by (dx, dy) in steps and lets go there.
  bool DragOn(Element* e, double fx, double fy, int dx, int dy) {
    int x = 0, y = 0;
    if (!PointOf(e, fx, fy, &x, &y)) return false;
    PointerTo(x, y);
    Xdo("mousedown 1");
    Pump(60);
    for (int step = 1; step <= 4; ++step) PointerTo(x + dx * step / 4, y + dy * step / 4);
    Xdo("mouseup 1");
    Pump(150);
    return true;
  }
  void Keys(const std::string& keys) {
    Xdo("windowfocus --sync " + xid_);
    Xdo("key --delay 30 " + keys);
    Pump(120);
  }
  void TypeText(const std::string& text) {
    Xdo("windowfocus --sync " + xid_);
    Xdo("type --delay 30 '" + text + "'");
    Pump(120);
  }
  void WheelDown(int notches) {
    for (int i = 0; i < notches; ++i) Xdo("click 5");
    Pump(200);
  }
  void ResizeTo(int width, int height) {
    Xdo("windowsize --sync " + xid_ + " " + std::to_string(width) + " " + std::to_string(height));
    Pump(300);
  }
  const tagStyleParam* Block() {
    auto style = MyApp::PhotoStyleOf(edit.GetCurrentPhoto());
    return style ? style->GetStyleParam() : nullptr;
  }

  FakeEditScreen edit;
  Ref<CSidePanelMgr> manager;

 private:
  Application* app_;
  MyApp::CAppStringResource texts_;
  CAppAutoPtr<CLumetrixEditResLoader> loader_;
  Ref<Window> window_;
  Ref<Element> root_;
  std::string xid_;
};

// ImageMagick's capture of an X window as the X server shows it, into the capture folder when set.
void ImportWindow(const std::string& xid, const std::string& name) {
  if (const char* folder = std::getenv("LUMETRIX_CAPTURE_DIR"))
    std::system(
        ("import -window " + xid + " '" + folder + "/sidepanel-" + name + ".png' 2>/dev/null").c_str());
}

// "Save as style..." clicked: while its dialog's loop runs, a second thread acts as the user on the
// keyboard (the name typed, Enter); the style is then written to the custom folder.
template <class Expect>
void SaveAsStyleByKeyboard(SideColumnOnScreen& side, const std::string& device, Expect&& expect) {
  std::atomic<bool> found{false};
  std::thread user([&] {
    std::string id;
    for (int i = 0; i < 500 && id.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      id = uiwin::XSearchOwnWindow("^Save as style$");
    }
    if (id.empty()) return;
    found = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(600));  // its first frames
    Xdo("windowfocus --sync " + id);
    Xdo("type --delay 40 'Warm look'");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ImportWindow(id, "save-dialog-" + device);
    Xdo("key Return");
  });
  side.ClickOn(side.Find("Btn_BSaveAsStyle"));
  user.join();
  side.Pump(300);
  expect(found.load(), "the save dialog's window");
  expect(std::filesystem::exists(side.edit.customFolder + "9001.ini"), "the style saved from the dialog");
}

// An application drawing on one device, for as long as it lives.
struct ApplicationOn {
  explicit ApplicationOn(RenderThread::DeviceFactory factory) {
    RenderThread::SetDeviceFactory(factory);
    app = CreateApplication();
    if (app) app->SetOption(kOptionUnitScale, 1);
  }
  ~ApplicationOn() {
    if (app) Object::Dispose(app);
    RenderThread::SetDeviceFactory(nullptr);
  }
  Application* app = nullptr;
};

// Every step on one device; `missed` gets what a step did not do.
std::vector<Capture> DriveSideColumn(RenderThread::DeviceFactory factory, const std::string& device,
                                     const std::string& styleFolder, bool* hardware,
                                     std::vector<std::string>* missed) {
  std::vector<Capture> shots;
  ApplicationOn on(factory);
  Application* app = on.app;
  if (!app) {
    ADD_FAILURE() << "no application on " << device;
    return shots;
  }
  auto expect = [&](bool seen, const std::string& what) {
    if (!seen) missed->push_back(device + ": " + what);
  };
  {
    SideColumnOnScreen side(app, "Lumetrix side panel " + device, styleFolder);
    auto take = [&](const char* name, Window* window) {
      shots.push_back(CaptureOf(name, window));
      if (const tagStyleParam* block = side.Block()) shots.back().block = *block;
    };
    if (side.Ready()) {
      *hardware = side.GetWindow()->GetRenderDevice() && side.GetWindow()->GetRenderDevice()->IsHardware();
      MyApp::CStylePanel* styles = side.manager->GetStylePanel();
      expect(styles != nullptr, "the style panel first");
      MyApp::CStyleMTGDataItem* natural = nullptr;
      for (int32_t g = 0; styles && !natural && g < 2; ++g)
        for (int32_t i = 0; !natural && i < 8; ++i)
          if (auto* item = styles->ItemAt(g, i); item && item->GetStyleName() == L"Natural") natural = item;
      expect(natural != nullptr, "the Natural item");
      if (natural) {
        // The pointer on the item shows its info button; resting there shows the popup.
        side.PointerTo(1, 1);
        side.ClickOn(natural->FindPart("Chk_Style"), 0.5, 0.5);
        expect(MyApp::PhotoStyleOf(side.edit.GetCurrentPhoto()) &&
                   MyApp::PhotoStyleOf(side.edit.GetCurrentPhoto())->GetName() == L"Natural",
               "a click on the item gives the photo its style");
        take("1-style-grid", side.GetWindow());
        Element* info = natural->FindPart("Btn_StyleInfo");
        int x = 0, y = 0;
        if (side.PointOf(info, 0.5, 0.5, &x, &y)) {
          side.PointerTo(x, y);
          side.edit.AdvanceTimers(MyApp::kStyleHoverDelayMs);
          side.Pump(200);
          MyApp::CStyleInfoWnd* popup = styles->GetInfoWindow();
          expect(popup && popup->IsShown(), "the info popup after the rest");
          if (popup && popup->GetWindow()) take("2-style-info", popup->GetWindow());
        } else {
          expect(false, "the info button under the pointer");
        }
        side.PointerTo(1, 1);
        side.edit.AdvanceTimers(1000);
        side.Pump(100);
      }
      // The Custom tab, the clean-up group opened, and a slider of the skin group.
      expect(side.ClickOn(side.Find("Chk_Beautify")) && side.manager->GetCustomPanel() &&
                 side.manager->GetCurrentPanelId() == MyApp::kCustomPanelId,
             "the Custom tab");
      take("3-custom", side.GetWindow());
      const int32_t before = side.Block() ? side.Block()->skinCleanIntensity : -1;
      expect(side.ClickOn(side.Find("Chk_SSOpen"), 0.3, 0.5) && side.Find("Dpl_SS")->GetVisible(),
             "the soft-skin panel opened");
      Element* bar = side.Find("Scr_SS");
      expect(side.DragOn(bar ? MyApp::FindElementByName(bar, "thumb") : nullptr, 0.5, 0.5, 60, 0) &&
                 side.Block() && side.Block()->skinCleanEnable == 1 &&
                 side.Block()->skinCleanIntensity > before,
             "the slider dragged to the right switches soft skin on higher");
      expect(!side.edit.Lines("edit").empty(), "the drag asks for an edit");
      take("4-slider", side.GetWindow());
      expect(side.ClickOn(side.Find("Chk_ChangeSTOpen"), 0.3, 0.5) && side.Find("Dpl_ChangeST") &&
                 side.Find("Dpl_ChangeST")->GetVisible(),
             "the skin-tone panel opened");
      auto* tone = dynamic_cast<MyApp::CSkinToneSubPanel*>(
          side.manager->GetCustomPanel()->FindSubPanel(MyApp::kSubSkinTone));
      MyApp::CColorSelector* selector = tone ? tone->GetColorSelector() : nullptr;
      expect(selector && side.ClickOn(selector->GetControl(MyApp::kSelField), 0.9, 0.2) && side.Block() &&
                 side.Block()->skinToneEnable == 1 &&
                 side.Block()->skinToneColor != MyApp::kDefaultSkinToneColor,
             "a colour picked on the field");
      if (side.ClickOn(side.Find("Edt_SSNum"))) {
        side.Keys("End BackSpace BackSpace BackSpace");
        side.TypeText("60");
        side.ClickOn(side.Find("Edt_STNum"));  // the focus moves on
      }
      expect(
          side.Block() && side.Block()->skinCleanIntensity == 60,
          "the typed number (" + std::to_string(side.Block() ? side.Block()->skinCleanIntensity : -1) + ")");
      take("5-skin-tone", side.GetWindow());
      expect(side.ClickOn(side.Find("Chk_CleanupOpen"), 0.3, 0.5) && side.Find("Dpl_CleanUp")->GetVisible(),
             "the clean-up group opened");
      take("6-cleanup-open", side.GetWindow());
      side.ClickOn(side.Find("Chk_CleanupOpen"), 0.3, 0.5);
      expect(side.ClickOn(side.Find("Chk_MakeupOpen"), 0.3, 0.5) && side.Find("Dpl_Makeup")->GetVisible(),
             "the makeup group opened");
      take("7-makeup-open", side.GetWindow());
      side.ResizeTo(320, 640);
      auto* scroll = dynamic_cast<PubQuillon::ScrollPanel*>(side.Find("Spn_Edit"));
      const double offset = scroll ? scroll->GetOffset() : 0;
      int x = 0, y = 0;
      if (side.PointOf(scroll, 0.5, 0.5, &x, &y)) {
        side.PointerTo(x, y);
        side.WheelDown(6);
        side.Pump(600);  // the glide to the new offset
        // A loaded machine can stretch the glide past that: the capture waits until the offset rests,
        // so that both devices are drawn at the same place.
        double last = scroll->GetOffset();
        for (int i = 0; i < 40; ++i) {
          side.Pump(100);
          if (scroll->GetOffset() == last) break;
          last = scroll->GetOffset();
        }
      }
      expect(scroll && scroll->GetOffset() > offset, "the wheel turns the effects");
      take("8-shorter-turned", side.GetWindow());
      expect(shots.back().height == 640, "the window made shorter");
      SaveAsStyleByKeyboard(side, device, expect);
      take("9-saved", side.GetWindow());
    }
  }
  return shots;
}

bool HaveXdo() {
  return std::system("command -v xdotool >/dev/null 2>&1") == 0;
}

class SidePanelDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Sdl()) GTEST_SKIP() << "no display (DISPLAY unset or no X server)";
    if (!HaveXdo()) GTEST_SKIP() << "no xdotool";
    plat::SetWindowSystem(Sdl());
    InitMarkupFramework();
    ::setenv("LUMETRIX_PROGRAM_DIR", std::filesystem::path(LUMETRIX_UI_DIR).parent_path().c_str(), 1);
    folder = std::filesystem::temp_directory_path() / ("sidepanel-display-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
  }
  void TearDown() override {
    plat::SetWindowSystem(nullptr);
    ::unsetenv("LUMETRIX_PROGRAM_DIR");
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  std::filesystem::path folder;
};

// For the contact sheet: the sample portrait as the edit service redoes it with each state's block
// (the software run's), written beside the captures.
void RenderStatePhotos(const std::vector<Capture>& shots, const std::string& folder) {
  SamplePortrait portrait;
  std::string why;
  ASSERT_TRUE(portrait.Load(&why)) << why;
  MyApp::SIZE size{};
  portrait.Image()->GetSize(&size);
  for (const Capture& shot : shots) {
    const std::wstring file = plat::Utf8ToWide(folder + "/sidepanel-" + shot.name + "-photo.png");
    EXPECT_TRUE(portrait.Io()->SaveImage(portrait.Edit(shot.block).Get(), size, file.c_str(), 90,
                                         CodecPixelBgr24, nullptr, nullptr));
  }
}

// The mean difference of the channels of two pictures of one size (-1 for two sizes).
double MeanDifference(const Capture& a, const Capture& b) {
  if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return -1;
  double sum = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
  return sum / static_cast<double>(a.pixels.size());
}

TEST_F(SidePanelDisplayTest, DrivenThroughTheXServerOnBothDevicesItEditsAndDrawsAlike) {
  bool hardware = false, unused = false;
  std::vector<std::string> missed;
  const auto software =
      DriveSideColumn(&MakeSoftwareDevice, "software", (folder / "sw/").string(), &unused, &missed);
  const auto gl =
      DriveSideColumn(&MakeSharedHardwareDevice, "gles", (folder / "gl/").string(), &hardware, &missed);
  std::string all;
  for (const std::string& m : missed) all += "\n  not seen: " + m;
  EXPECT_TRUE(missed.empty()) << all;
  ASSERT_EQ(software.size(), 9u);
  const char* out = std::getenv("LUMETRIX_CAPTURE_DIR");
  if (out) RenderStatePhotos(software, out);
  for (size_t i = 0; i < software.size(); ++i) {
    const Capture& s = software[i];
    if (out)
      plat::WritePng(std::string(out) + "/sidepanel-" + s.name + "-software.png", s.width, s.height,
                     s.pixels.data(), s.width * 4);
    if (!hardware) continue;
    ASSERT_EQ(gl.size(), software.size());
    if (out)
      plat::WritePng(std::string(out) + "/sidepanel-" + s.name + "-gles.png", gl[i].width, gl[i].height,
                     gl[i].pixels.data(), gl[i].width * 4);
    // The devices filter the thumbnails and antialias text each in its own way; the layout is one.
    const double mean = MeanDifference(s, gl[i]);
    EXPECT_GE(mean, 0) << s.name << ": the two devices' windows differ in size";
    EXPECT_LT(mean, 3.0) << s.name;
  }
}

}  // namespace
}  // namespace paneltest
