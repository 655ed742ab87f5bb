// Three screens of our own (testdata/ui/drive-form.xml, drive-list.xml and drive-menu.xml) in a real
// SDL window on both rendering devices, driven as a user drives them, through the X server with
// xdotool: the pointer over a button and off it, a check box clicked as the first thing after start
// (during a stall), text typed into the text box, the style picker opened on its current item, the
// photo list scrolled with the wheel and the window resized, and a menu bar item clicked, its
// drop-down found right under it and closed again with Escape; on a fourth screen (drive-states.xml)
// the controls' states: a button under the pointer, the focus ring after a key, a text box typed into and
// a tool tip under its button. Each step's picture is compared with its golden (LUMETRIX_UPDATE_GOLDENS writes them anew).
// Skips without a display or without xdotool.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Graphics.h"
#include "platform/MessageQueue.h"
#include "platform/Text.h"
#include "ui/controls/Button.h"
#include "ui/controls/Edit2.h"
#include "ui/controls/Menu.h"
#include "ui/controls/ScrollPanel.h"
#include "ui/items/ComboBox.h"
#include "ui/items/TemplateGrid.h"
#include "ui/markup/ElementFactories.h"
#include "ui/markup/MarkupFile.h"
#include "ui/render/RenderDevices.h"
#include "ui/window/ControlLook.h"
#include "ui/window/RenderDevice.h"
#include "ui/window/ToolTips.h"
#include "ui/window/tests/RenderScene.h"
#include "ui/window/tests/UiWindowFixture.h"
#include "ui/window/tests/XDrive.h"

namespace uiwin {
namespace {

// One SDL window system for the program: the shared GL ES context lives in its video subsystem.
plat::WindowSystem* SharedSdl() {
  static std::unique_ptr<plat::WindowSystem> sdl = plat::CreateSdlWindowSystem();
  return sdl.get();
}

// One screen in its own window on one device, driven through the X server.
class Driven {
 public:
  Driven(Application* app, const char* file, const std::wstring& title) : app_(app) {
    MarkupFileLoader loader;
    Element* root = nullptr;
    if (!loader.LoadElementFile(plat::Utf8ToWide(TestDataPath(file)), &root)) {
      ADD_FAILURE() << file << ": " << loader.GetError();
      return;
    }
    width_ = static_cast<int32_t>(root->GetWidth());
    height_ = static_cast<int32_t>(root->GetHeight());
    Window* w = nullptr;
    app->CreateWindow(plat::WS_VISIBLE, 0, title.c_str(), 40, 40, width_, height_, nullptr, &w);
    if (!w) {
      Object::Dispose(root);
      ADD_FAILURE() << "no window";
      return;
    }
    window_ = Adopt(w);
    root_ = root;
    // The root's size is the window's first size; from then on the root follows the window.
    root->ClearValue(kPropWidth);
    root->ClearValue(kPropHeight);
    w->SetContent(root, 1);
    root->Release();
    // The window's X window; SDL names it when the window is made. Nothing is pumped yet: the first
    // step comes while the window has not drawn its first frame, as after a stall.
    const std::string name = plat::WideToUtf8(title);
    xid_ = XWindowOf(w->GetHwnd(), name);
    if (xid_.empty()) ADD_FAILURE() << "no X window named " << name;
  }
  ~Driven() {
    root_ = nullptr;
    if (window_) Object::Dispose(window_.Detach());
  }
  bool Ok() const { return window_ && !xid_.empty(); }
  Window* GetWindow() const { return window_.Get(); }
  template <class T>
  T* Named(const char* name) const {
    Element* found = nullptr;
    if (!root_ || !root_->FindName(name, &found) || !found) return nullptr;
    found->Release();
    return dynamic_cast<T*>(found);
  }
  // The X server's events and the UI thread's messages, with frames drawn, for about `ms`.
  void Pump(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
      SharedSdl()->PumpEvents();
      plat::MSG m;
      while (plat::PeekMessageW(&m, nullptr, 0, 0, plat::PM_REMOVE)) plat::DispatchMessageW(&m);
      app_->TickClocks();
      DrawFrames(app_, 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
  }
  // Pumps until `done` or two seconds pass.
  bool PumpUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 100 && !done(); ++i) Pump(20);
    return done();
  }
  void Move(int x, int y) {
    Xdo("windowraise " + xid_);  // above any other window, so the pointer's events come to this one
    Xdo("mousemove --window " + xid_ + " " + std::to_string(x) + " " + std::to_string(y));
    Pump(80);
  }
  void Click(int x, int y) {
    Move(x, y);
    Xdo("click 1");
    Pump(80);
  }
  void Type(const char* text) {
    Xdo("windowfocus --sync " + xid_);  // the keys go to the window with the X server's focus
    Xdo("type --delay 30 '" + std::string(text) + "'");
    Pump(120);
  }
  void Wheel(int x, int y, int notches) {
    Move(x, y);
    for (int i = 0; i < notches; ++i) Xdo("click 5");
    Pump(80);
  }
  void Resize(int w, int h) {
    Xdo("windowsize --sync " + xid_ + " " + std::to_string(w) + " " + std::to_string(h));
    Pump(150);
  }
  const std::string& Xid() const { return xid_; }

 private:
  Application* app_;
  Ref<Window> window_;
  Ref<Element> root_;
  std::string xid_;
  int32_t width_ = 0, height_ = 0;
};

// A step's picture: the window's pixels with its size.
struct Shot {
  std::string name;
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

Shot Take(const char* name, Window* w) {
  Shot s{name, 0, 0, Capture(w)};
  int32_t l = 0, t = 0, r = 0, b = 0;
  w->GetClientRect(&l, &t, &r, &b);
  s.width = r - l;
  s.height = b - t;
  return s;
}

// Every step of both screens on one device; `facts` collects what each step must have done.
std::vector<Shot> DriveScreens(RenderThread::DeviceFactory factory, const char* device, bool* hardware,
                               std::vector<std::string>* facts) {
  std::vector<Shot> shots;
  RenderThread::SetDeviceFactory(factory);
  Application* app = CreateApplication();
  if (!app) {
    RenderThread::SetDeviceFactory(nullptr);
    ADD_FAILURE() << "no application";
    return shots;
  }
  app->SetOption(kOptionUnitScale, 1);
  auto fact = [&](bool ok, const std::string& what) {
    if (!ok) facts->push_back(std::string(device) + ": " + what);
  };
  {
    Driven form(app, "drive-form.xml", plat::Utf8ToWide(std::string("Lumetrix form ") + device));
    if (form.Ok()) {
      *hardware = form.GetWindow()->GetRenderDevice() && form.GetWindow()->GetRenderDevice()->IsHardware();
      auto* apply = form.Named<Button>("apply");
      auto* soften = form.Named<CheckBox>("soften");
      auto* name = form.Named<Edit2>("name");
      auto* style = form.Named<ComboBox>("style");
      fact(apply && soften && name && style, "the form's controls");
      if (apply && soften && name && style) {
        for (const wchar_t* t : {L"Natural", L"Soft", L"Glamour", L"Studio", L"Warm", L"Cool"})
          style->AddItem(t);
        style->SetCurSel(4);
        // The first click after start ticks the box, even when it comes before the first frame and
        // the UI thread then stalls for a second (the pointer's motion, press and release wait).
        Xdo("windowraise " + form.Xid() + " mousemove --window " + form.Xid() + " 20 66 click 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        form.Pump(80);
        fact(form.PumpUntil([&] { return soften->GetIsChecked() == 1; }), "the first click ticks the box");
        shots.push_back(Take("drive-form-ticked", form.GetWindow()));
        form.Move(60, 26);
        fact(form.PumpUntil([&] { return apply->IsMouseOver() == 1; }), "the pointer over the button");
        shots.push_back(Take("drive-form-hover", form.GetWindow()));
        form.Move(300, 180);
        fact(form.PumpUntil([&] { return apply->IsMouseOver() == 0; }), "the pointer off the button");
        shots.push_back(Take("drive-form-unhovered", form.GetWindow()));
        form.Click(120, 104);
        fact(form.PumpUntil([&] { return name->IsFocused() == 1; }), "the text box focused by a click");
        form.Type("Anna");
        wchar_t typed[16] = {};
        name->GetText(typed, 16);
        fact(std::wstring(typed) == L"Anna", "typed text in the text box");
        form.Click(60, 26);  // the button takes the focus: the caret goes
        fact(form.PumpUntil([&] { return name->IsFocused() == 0; }), "the text box left for the button");
        form.Move(300, 180);
        fact(form.PumpUntil([&] { return apply->IsMouseOver() == 0; }), "the pointer off the button again");
        shots.push_back(Take("drive-form-typed", form.GetWindow()));
        form.Click(100, 144);
        fact(form.PumpUntil([&] { return style->IsDropDownOpen() == 1; }), "the style picker open");
        TemplateGrid* grid = style->GetListGrid();
        Window* list = grid ? grid->GetWindow() : nullptr;
        fact(list != nullptr, "the drop-down's window");
        if (list) {
          form.Pump(200);
          int32_t first = -1, last = -1;
          grid->GetVisibleRange(&first, &last);
          fact(first <= 4 && last >= 4, "the current item in view when the list opens");
          shots.push_back(Take("drive-form-dropdown", list));
        }
        style->ShowDropDown(0);
        form.Pump(50);
      }
    }
  }
  {
    Driven browser(app, "drive-list.xml", plat::Utf8ToWide(std::string("Lumetrix list ") + device));
    if (browser.Ok()) {
      auto* photos = browser.Named<ScrollPanel>("photos");
      fact(photos != nullptr, "the photo list");
      if (photos) {
        browser.Pump(100);
        shots.push_back(Take("drive-list", browser.GetWindow()));
        browser.Wheel(160, 120, 2);
        double last = -1;
        fact(browser.PumpUntil([&] {
          const double now = photos->GetOffset();
          const bool still = now == last && now > 0;
          last = now;
          return still;
        }),
             "the list scrolled by the wheel");
        browser.Pump(200);
        shots.push_back(Take("drive-list-wheel", browser.GetWindow()));
        browser.Resize(320, 320);
        fact(browser.PumpUntil([&] {
          int32_t l = 0, t = 0, r = 0, b = 0;
          browser.GetWindow()->GetClientRect(&l, &t, &r, &b);
          return b - t == 320 && photos->GetActualHeight() == 300;
        }),
             "the list follows the resized window");
        browser.Pump(100);
        shots.push_back(Take("drive-list-resized", browser.GetWindow()));
      }
    }
  }
  {
    Driven bar(app, "drive-menu.xml", plat::Utf8ToWide(std::string("Lumetrix menu ") + device));
    if (bar.Ok()) {
      auto* photo = bar.Named<QulMenuItem>("photo");
      QulMenu* sub = photo ? photo->PeekSubMenu() : nullptr;
      Element* found = nullptr;
      Ref<Element> first = Adopt(sub && sub->FindItemByName("retouch", &found) ? found : nullptr);
      auto* retouch = dynamic_cast<QulMenuItem*>(first.Get());
      fact(photo && sub && retouch, "the bar item and its drop-down's items");
      if (photo && sub && retouch) {
        bar.Pump(100);
        // The bar item's box in the window, and the window's place on the screen as the X server has it.
        const DRect box = photo->GetArrangedRect();
        const auto left = static_cast<int32_t>(box.left), top = static_cast<int32_t>(box.top);
        const auto bottom = static_cast<int32_t>(box.bottom),
                   width = static_cast<int32_t>(box.right - box.left);
        int32_t screenX = 0, screenY = 0;
        fact(std::sscanf(Xdo("getwindowgeometry --shell " + bar.Xid()).c_str(), "WINDOW=%*d\nX=%d\nY=%d",
                         &screenX, &screenY) == 2,
             "the window's place on the screen");
        bar.Click(left + width / 2, (top + bottom) / 2);
        auto popup = [&]() -> Window* {
          Window* w = sub->GetWindow();
          return w && w->GetHwnd() && w->GetHwnd()->IsVisible() ? w : nullptr;
        };
        fact(bar.PumpUntil([&] { return popup() != nullptr && photo->GetIsItemSelect() == 1; }),
             "the drop-down open and its bar item lit after the click");
        if (Window* list = popup()) {
          int32_t x = 0, y = 0;
          list->GetHwnd()->GetClientOrigin(&x, &y);
          fact(x == screenX + left && y == screenY + bottom,
               "the drop-down right under its bar item (at " + std::to_string(x) + "," + std::to_string(y) +
                   ", the item's bottom left corner at " + std::to_string(screenX + left) + "," +
                   std::to_string(screenY + bottom) + ")");
          shots.push_back(Take("drive-menu-open", bar.GetWindow()));
          // The pointer just under the bar item, by the screen's coordinates: the X server gives the
          // motion to the drop-down only when its window is there, and its first item lights.
          Xdo("mousemove " + std::to_string(screenX + left + 12) + " " +
              std::to_string(screenY + bottom + 8));
          bar.Pump(80);
          fact(bar.PumpUntil([&] { return retouch->GetIsItemSelect() == 1; }),
               "the pointer just under the bar item over the drop-down's first item");
          bar.Pump(100);
          shots.push_back(Take("drive-menu-dropdown", list));
          // For the contact sheet: the screen as the X server shows it there, the window and its
          // drop-down together.
          if (const char* out = std::getenv("LUMETRIX_CAPTURE_DIR");
              out && std::system("command -v import >/dev/null") == 0) {
            int32_t l = 0, t = 0, r = 0, b = 0;
            bar.GetWindow()->GetClientRect(&l, &t, &r, &b);
            const std::string crop = std::to_string(r - l) + "x" + std::to_string(b - t) + "+" +
                                     std::to_string(screenX) + "+" + std::to_string(screenY);
            const std::string file = std::string(out) + "/drive-menu-screen-" + device + ".png";
            fact(std::system(("import -window root -crop " + crop + " +repage '" + file + "'").c_str()) == 0,
                 "the screen captured for the contact sheet");
          }
          Xdo("key Escape");
          bar.Pump(80);
          fact(bar.PumpUntil([&] { return popup() == nullptr && photo->GetIsItemSelect() == 0; }),
               "the drop-down closed by Escape");
          bar.Move(200, 120);
          bar.Pump(100);
          shots.push_back(Take("drive-menu-closed", bar.GetWindow()));
        }
        app->ReplacePopups(nullptr, nullptr, -1);
        bar.Pump(50);
      }
    }
  }
  {
    Driven states(app, "drive-states.xml", plat::Utf8ToWide(std::string("Lumetrix states ") + device));
    if (states.Ok()) {
      auto* cancel = states.Named<Button>("cancel");
      auto* open = states.Named<Button>("open");
      auto* rename = states.Named<Edit2>("rename");
      fact(cancel && open && rename, "the states screen's controls");
      if (cancel && open && rename) {
        states.Pump(100);
        states.Move(40, 30);
        fact(states.PumpUntil([&] { return cancel->IsMouseOver() == 1; }), "the pointer over Cancel");
        fact(cancel->GetStateGround() == kLookControlHover, "Cancel lit under the pointer");
        shots.push_back(Take("drive-states-hover", states.GetWindow()));
        // A click focuses the button without its ring; the next key shows the ring.
        states.Click(40, 30);
        states.Move(200, 140);
        fact(states.PumpUntil([&] { return cancel->IsFocused() == 1 && cancel->IsMouseOver() == 0; }),
             "Cancel focused by the click, the pointer gone");
        fact(!cancel->ShowsFocusRingNow(), "no ring after the click");
        Xdo("windowfocus --sync " + states.Xid());
        Xdo("key Tab");
        fact(states.PumpUntil([&] { return cancel->ShowsFocusRingNow(); }), "the ring after a key");
        states.Pump(100);
        shots.push_back(Take("drive-states-focus", states.GetWindow()));
        // The text box: typed into, its line in the middle of the box, its ring while focused.
        states.Click(200, 114);
        fact(states.PumpUntil([&] { return rename->IsFocused() == 1; }), "the text box focused by a click");
        states.Type("Portraits");
        const int32_t room = static_cast<int32_t>(rename->GetActualHeight()) - 4;
        fact(rename->GetTextOriginY() == 2 + (room - rename->GetLineHeight()) / 2,
             "the text box's line in its middle");
        states.Move(200, 140);
        states.Pump(600);  // the caret blinks in 500 ms steps: the shot is taken with the caret shown
        fact(states.PumpUntil([&] { return rename->GetCaretVisible() == 1; }), "the caret shown");
        shots.push_back(Take("drive-states-textbox", states.GetWindow()));
        // The tool tip: under its button, clear of it and of the pointer, on the screen.
        states.Move(290, 30);
        ToolTips* tip = nullptr;
        fact(states.PumpUntil([&] {
          tip = open->GetToolTip();
          return tip && tip->IsTipShown() && tip->GetPopupWindow() && tip->GetPopupWindow()->GetHwnd() &&
                 tip->GetPopupWindow()->GetHwnd()->IsVisible();
        }),
             "the tool tip shown");
        if (tip && tip->GetPopupWindow()) {
          states.Pump(150);
          Window* popup = tip->GetPopupWindow();
          int32_t tipX = 0, tipY = 0, ownX = 0, ownY = 0, l = 0, t = 0, r = 0, b = 0;
          popup->GetHwnd()->GetClientOrigin(&tipX, &tipY);
          states.GetWindow()->GetHwnd()->GetClientOrigin(&ownX, &ownY);
          popup->GetClientRect(&l, &t, &r, &b);
          int32_t screenW = 0, screenH = 0;
          plat::GetWindowSystem().GetScreenSize(&screenW, &screenH);
          fact(tipY >= ownY + 16 + 28 && tipY >= ownY + 30 + 20,
               "the tip under its button and the pointer (at y " + std::to_string(tipY - ownY) + ")");
          fact(tipX >= 0 && tipX + (r - l) <= screenW && tipY + (b - t) <= screenH, "the tip on the screen");
          shots.push_back(Take("drive-states-tooltip", popup));
          if (const char* out = std::getenv("LUMETRIX_CAPTURE_DIR");
              out && std::system("command -v import >/dev/null") == 0) {
            const std::string crop = "600x200+" + std::to_string(ownX - 10) + "+" + std::to_string(ownY - 10);
            const std::string file = std::string(out) + "/drive-states-screen-" + device + ".png";
            fact(std::system(("import -window root -crop " + crop + " +repage '" + file + "'").c_str()) == 0,
                 "the screen captured for the contact sheet");
          }
        }
        states.Move(200, 140);
        fact(states.PumpUntil([&] { return !tip || !tip->IsTipShown(); }), "the tip gone with the pointer");
        app->SetFocusedElement(nullptr);
        states.Pump(50);
      }
    }
  }
  Object::Dispose(app);
  RenderThread::SetDeviceFactory(nullptr);
  return shots;
}

class DriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::WindowSystem* sdl = SharedSdl();
    if (!sdl) GTEST_SKIP() << "no display (DISPLAY unset or no X server)";
    if (!HaveXdotool()) GTEST_SKIP() << "no xdotool";
    plat::SetWindowSystem(sdl);
    InitMarkupFramework();
  }
  void TearDown() override { plat::SetWindowSystem(nullptr); }
};

TEST_F(DriveTest, FormListAndMenuDrivenThroughTheXServerMatchTheirGoldensOnBothDevices) {
  bool hardware = false, unused = false;
  std::vector<std::string> facts;
  const std::vector<Shot> software = DriveScreens(&MakeSoftwareDevice, "software", &unused, &facts);
  const std::vector<Shot> gl = DriveScreens(&MakeSharedHardwareDevice, "gles", &hardware, &facts);
  EXPECT_TRUE(facts.empty()) << [&] {
    std::string all;
    for (const std::string& f : facts) all += "\n  not seen: " + f;
    return all;
  }();
  ASSERT_EQ(software.size(), 15u);
  const char* out = std::getenv("LUMETRIX_CAPTURE_DIR");
  for (size_t i = 0; i < software.size(); ++i) {
    const Shot& s = software[i];
    const std::vector<uint8_t> golden = ReadGolden((s.name + ".png").c_str(), s.width, s.height, &s.pixels);
    ASSERT_FALSE(golden.empty()) << s.name;
    EXPECT_LE(MaxChannelDifference(s.pixels, golden), 1) << s.name;
    if (out)
      plat::WritePng(std::string(out) + "/" + s.name + "-software.png", s.width, s.height, s.pixels.data(),
                     s.width * 4);
    if (!hardware) continue;
    ASSERT_EQ(gl.size(), software.size());
    ASSERT_EQ(gl[i].pixels.size(), golden.size()) << s.name;
    EXPECT_LE(MaxChannelDifference(gl[i].pixels, golden), 1) << s.name << " on GL ES";
    if (out)
      plat::WritePng(std::string(out) + "/" + s.name + "-gles.png", s.width, s.height, gl[i].pixels.data(),
                     s.width * 4);
  }
}

}  // namespace
}  // namespace uiwin
