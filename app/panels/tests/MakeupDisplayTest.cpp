// The makeup sub-panels in a real SDL window on both rendering devices, driven through the X server
// with xdotool as a user drives them: the makeup group opened, the blush panel expanded, switched on,
// a thumbnail and a colour picked, a strength typed and the wheel turned over the strip; then every
// other makeup panel opened in turn, and the window resized. The shipped templates of data/featuremodel
// are used. With LUMETRIX_CAPTURE_DIR set each step's picture is written there (docs/makeup-panels-
// contact-sheet.sh makes the contact sheet). Skips without a display or without xdotool.

#include <gtest/gtest.h>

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
#include "app/panels/CustomPanel.h"
#include "app/panels/MakeupSubPanel.h"
#include "app/panels/StyleCopy.h"
#include "app/panels/tests/PanelFixture.h"
#include "platform/Graphics.h"
#include "platform/MessageQueue.h"
#include "platform/Text.h"
#include "ui/controls/Button.h"
#include "ui/controls/Edit2.h"
#include "ui/controls/Image.h"
#include "ui/controls/ScrollPanel.h"
#include "ui/display/ImageDsp.h"
#include "ui/items/TemplateGrid.h"
#include "ui/markup/ElementFactories.h"
#include "ui/markup/MarkupFile.h"
#include "ui/window/tests/RenderScene.h"
#include "ui/window/tests/XDrive.h"

namespace paneltest {
namespace {

namespace fs = std::filesystem;
using uiwin::Capture;
using uiwin::DrawFrames;
using uiwin::Xdo;
using uiwin::XWindowOf;

// Built on the first call and kept until the process ends, so both device runs and every Pump
// share one window system. When it is null the test skips.
plat::WindowSystem* SharedSdl() {
  static std::unique_ptr<plat::WindowSystem> sdl = plat::CreateSdlWindowSystem();
  return sdl.get();
}

// The folder above the UI folder. It serves as LUMETRIX_PROGRAM_DIR and, with a slash added, as
// the root the loader reads templates from.
const fs::path kData = fs::path(LUMETRIX_UI_DIR).parent_path();

// The side panel with its custom panel in one window of one device.
class PanelWindow {
 public:
  // Any step that fails records a test failure or returns early and leaves a member empty, which
  // Ok() then reports. The edit screen is filled in before the panel is made, because the panel
  // receives a pointer to it, and it needs a photo so that there is a current style to write.
  PanelWindow(Application* app, const std::string& title, MyApp::CLumetrixEditResLoader* loader) : app_(app) {
    MarkupFileLoader markup;
    Element* root = nullptr;
    if (!markup.LoadElementFile(UiFile("LX_SidePanel.xml"), &root)) {
      ADD_FAILURE() << markup.GetError();
      return;
    }
    Window* w = nullptr;
    app->CreateWindow(plat::WS_VISIBLE, 0, plat::Utf8ToWide(title).c_str(), 40, 20, 320, 960, nullptr, &w);
    if (!w) {
      // No window has taken the tree yet, so it has to be disposed of here.
      Object::Dispose(root);
      return;
    }
    window_ = Adopt(w);
    // The walk resizes it, as a user resizes the program's window: a window manager keeps a window
    // of fixed size at its size.
    if (w->GetHwnd()) w->GetHwnd()->SetResizable(true);
    root_ = root;
    w->SetContent(root, 1);
    // The window and root_ hold the tree from here on, so the reference that came from the markup
    // loader is given up.
    root->Release();
    edit.application = app;
    edit.mainWindow = w;
    edit.loader = loader;
    edit.AddPhotos(1);
    panel = PubQuillon::Make<MyApp::CCustomPanel>(nullptr, nullptr, Named("Dpl_Edit"), nullptr, &edit);
    if (panel->Create() != 1) ADD_FAILURE() << "the custom panel";
    panel->Activate(1, nullptr, 0);
    // The X window is found by its title, which is why Drive puts the device's name into it. Every
    // xdotool command below addresses this id.
    xid_ = XWindowOf(w->GetHwnd(), title);
    if (xid_.empty()) ADD_FAILURE() << "no X window named " << title;
    Pump(300);
  }
  // The panel goes first, while the elements it works on still exist. Then the reference to the
  // tree is dropped, and last the window is disposed of, with Detach handing over its reference so
  // that window_ does not release it again.
  ~PanelWindow() {
    if (panel) panel->Destroy();
    panel = nullptr;
    root_ = nullptr;
    if (window_) Object::Dispose(window_.Detach());
  }
  bool Ok() const { return window_ && panel && !xid_.empty(); }
  Window* GetWindow() const { return window_.Get(); }
  // Searches the side panel's tree first and then the content item of the Spn_Edit scroll panel,
  // where the first search does not reach. The result may be null; PointOf turns that into a
  // failed click.
  Element* Named(const char* name) const {
    if (Element* found = MyApp::FindElementByName(root_.Get(), name)) return found;
    auto* scroll = dynamic_cast<PubQuillon::ScrollPanel*>(MyApp::FindElementByName(root_.Get(), "Spn_Edit"));
    Ref<Element> content = Adopt(scroll ? scroll->FindItemByName("Dpl_EditContent") : nullptr);
    return content ? MyApp::FindElementByName(content.Get(), name) : nullptr;
  }
  // Each round moves SDL events into the message queue, dispatches them, advances the clocks and
  // draws one frame, so input, animation and layout all progress. The test runs once even for 0
  // ms, because the time is checked at the end.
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
  // Checks before pumping, so a condition that already holds costs no time. Otherwise it gives up
  // after 100 rounds of 20 ms, about two seconds or more when drawing is slow.
  bool PumpUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 100 && !done(); ++i) Pump(20);
    return done();
  }
  // The point of an element (fractions of its box) in the window's client pixels.
  bool PointOf(Element* e, double fx, double fy, int* x, int* y) const {
    // A missing, hidden or not yet laid out element has no point to click.
    if (!e || !e->IsVisible() || e->GetActualWidth() <= 0) return false;
    // For example, an element at x 20 with width 40 and fx 0.25 gives x 30 before the conversion
    // to window coordinates.
    const DPOINT at = e->LocalToWindow(
        {e->GetActualX() + e->GetActualWidth() * fx, e->GetActualY() + e->GetActualHeight() * fy});
    *x = static_cast<int>(at.x);
    *y = static_cast<int>(at.y);
    // 960 is the height the window is created with, so a point scrolled above or below it is
    // refused instead of clicking something else.
    return *y >= 0 && *y < 960;
  }
  // True means that the click was sent, not that it had an effect; callers wait for the effect
  // with PumpUntil.
  bool Click(Element* e, double fx = 0.5, double fy = 0.5) {
    int x = 0, y = 0;
    if (!PointOf(e, fx, fy, &x, &y)) return false;
    // X gives the pointer's events to the topmost window under it, so this window has to be in
    // front.
    Xdo("windowraise " + xid_);
    Xdo("mousemove --window " + xid_ + " " + std::to_string(x) + " " + std::to_string(y));
    // Lets the program handle the pointer's arrival before the button goes down.
    Pump(60);
    Xdo("click 1");
    Pump(120);
    return true;
  }
  // The keys are xdotool key names separated by spaces, pressed before the text; an empty string
  // presses none. The text is put between single quotes and so must not contain one.
  void Type(const char* keys, const char* text) {
    Xdo("windowfocus --sync " + xid_);
    if (*keys) Xdo(std::string("key ") + keys);
    Xdo("type --delay 30 '" + std::string(text) + "'");
    Pump(150);
  }
  // Wheel input goes to whatever lies under the pointer, hence the move first. Button 5 is one
  // notch downwards in X.
  void Wheel(Element* e, int notches) {
    int x = 0, y = 0;
    if (!PointOf(e, 0.5, 0.5, &x, &y)) return;
    Xdo("mousemove --window " + xid_ + " " + std::to_string(x) + " " + std::to_string(y));
    for (int i = 0; i < notches; ++i) Xdo("click 5");
    Pump(150);
  }
  void Resize(int w, int h) {
    Xdo("windowsize --sync " + xid_ + " " + std::to_string(w) + " " + std::to_string(h));
    Pump(200);
  }
  // Null while the current photo has no style, so the conditions in Drive test it before they read
  // a field.
  const tagStyleParam* Block() {
    auto style = MyApp::PhotoStyleOf(edit.GetCurrentPhoto());
    return style ? style->GetStyleParam() : nullptr;
  }

  // Declared before the panel, so it is destroyed after the panel that points to it.
  FakeEditScreen edit;
  Ref<MyApp::CCustomPanel> panel;

 private:
  Application* app_;
  Ref<Window> window_;
  Ref<Element> root_;
  std::string xid_;
};

// One step's picture.
struct Shot {
  // Becomes part of the PNG's file name and labels the comparison's failures.
  std::string name;
  int32_t width = 0, height = 0;
  // Four bytes a pixel in rows without padding; the comparison uses the first three.
  std::vector<uint8_t> pixels;
};

Shot Take(const std::string& name, Window* w) {
  Shot s{name, 0, 0, Capture(w)};
  int32_t l = 0, t = 0, r = 0, b = 0;
  w->GetClientRect(&l, &t, &r, &b);
  s.width = r - l;
  s.height = b - t;
  return s;
}

// The panels opened one after another for the contact sheet: expander, body.
struct Opened {
  const char* name;
  const char* expand;
  const char* body;
};
// How many images under `root` show an image source through a texture; -1 when one has none.
int32_t ShownSourcesHaveTextures(Element* root) {
  // A missing element counts as a failure, not as zero pictures.
  if (!root) return -1;
  int32_t count = 0;
  if (auto* picture = dynamic_cast<PubQuillon::Image*>(root); picture && picture->GetImageThumb()) {
    PubQuillon::ImageDsp* shown = picture->GetDisplayChild();
    if (!shown || !shown->GetTexture()) return -1;
    ++count;
  }
  for (int32_t i = 0; i < root->GetChildCount(); ++i) {
    const int32_t below = ShownSourcesHaveTextures(root->GetChildAt(i));
    // The failure is passed up at once. Added to the sum it would be hidden: two good pictures and
    // a -1 would give 1.
    if (below < 0) return -1;
    count += below;
  }
  return count;
}

const Opened kOpened[] = {
    {"lipstick", "Chk_Lipstick", "Pan_LPShowhide"}, {"eyeshadow", "Chk_ES", "Pan_ESShowhide"},
    {"liner", "Chk_EyeLiners", "Pan_ELiShowhide"},  {"lashes", "Chk_EyeLashes", "Pan_ELShowhide"},
    {"brows", "Chk_SE", "Pan_SEShowhide"},          {"contacts", "Chk_ColoredContacts", "Pan_ShowhideCC"},
    {"iris", "Chk_EyeColor", "Pan_ECShowhide"}};

// Walks through the whole scene on one device and returns its pictures in a fixed order: two of
// blush, one for each entry of kOpened, then the re-opened and the resized panel, eleven in all.
// The caller pairs the two devices' pictures by index, so a step added here must take its picture
// on both.
std::vector<Shot> Drive(RenderThread::DeviceFactory factory, const char* device,
                        MyApp::CLumetrixEditResLoader* loader, std::vector<std::string>* facts) {
  std::vector<Shot> shots;
  // Set before the application is created and cleared on both ways out, so that the next run
  // starts without this device.
  RenderThread::SetDeviceFactory(factory);
  Application* app = CreateApplication();
  if (!app) {
    RenderThread::SetDeviceFactory(nullptr);
    ADD_FAILURE() << "no application";
    return shots;
  }
  // At scale 1 a layout unit is one client pixel, which PointOf relies on when it passes element
  // positions to xdotool.
  app->SetOption(kOptionUnitScale, 1);
  // Notes a failed step and lets the walk go on, so later steps are still tried and the pictures
  // are still taken.
  auto fact = [&](bool ok, const std::string& what) {
    if (!ok) facts->push_back(std::string(device) + ": " + what);
  };
  {
    // The inner block destroys the window and its panel before the application is disposed of
    // below.
    PanelWindow w(app, std::string("Lumetrix makeup ") + device, loader);
    if (w.Ok()) {
      fact(w.Click(w.Named("Chk_SCOpen")), "the skin group's expander on the screen");
      fact(w.PumpUntil([&] { return !w.Named("Dpl_SkinClear")->GetVisible(); }), "the skin group folded");
      fact(w.Click(w.Named("Chk_MakeupOpen")), "the makeup group's expander on the screen");
      fact(w.PumpUntil([&] { return w.Named("Dpl_Makeup")->GetVisible() != 0; }), "the makeup group open");
      fact(w.Click(w.Named("Chk_Blush"), 0.3), "the blush expander on the screen");
      fact(w.PumpUntil([&] { return w.Named("Dpl_Blush")->GetVisible() != 0; }), "the blush panel open");
      w.Pump(200);
      shots.push_back(Take("blush-open", w.GetWindow()));
      fact(w.Click(w.Named("Chk_Blushtri")), "the blush switch on the screen");
      fact(w.PumpUntil([&] { return w.Block() && w.Block()->blushEnable == 1; }),
           "blush switched on by a click");
      // The second thumbnail of the strip.
      auto* strip = dynamic_cast<PubQuillon::TemplateGrid*>(w.Named("tgd_BlushFacebin"));
      // Items count from 0. Without a presenter this stays null and the click below is reported as
      // failed.
      Element* second = strip && strip->GetPresenter() ? strip->GetPresenter()->GetItemElement(1) : nullptr;
      fact(w.Click(second), "the second blush thumbnail on the screen");
      std::string secondName;
      if (auto* p = dynamic_cast<MyApp::CMakeupSubPanel*>(w.panel->FindSubPanel(MyApp::kSubBlush)))
        if (const auto* s = p->Strip(0); s && s->grid)
          if (auto* item = dynamic_cast<MyApp::CFeatureGridItem*>(s->grid->GetItem(1)))
            secondName = item->GetTemplateName();
      fact(w.PumpUntil([&] { return w.Block() && std::string(w.Block()->blushTemplate) == secondName; }),
           "the clicked thumbnail's template written");
      // A colour from the middle of the field.
      auto* blush = dynamic_cast<MyApp::CMakeupSubPanel*>(w.panel->FindSubPanel(MyApp::kSubBlush));
      Element* fieldImage = blush && blush->GetColorSelector()
                                ? blush->GetColorSelector()->GetControl(MyApp::kSelField)
                                : nullptr;
      // Read after the template is written, because a template brings its own colours and that
      // change would pass for the click's.
      const int32_t before = w.Block() ? w.Block()->blushColors[0] : 0;
      // Saturation grows to the right and value falls towards the bottom, so this point stands for
      // a saturation near 0.25 and a value near 0.7.
      fact(w.Click(fieldImage, 0.25, 0.3), "the colour field on the screen");
      fact(w.PumpUntil([&] { return w.Block() && w.Block()->blushColors[0] != before; }),
           "a click in the colour field changes the first blush colour");
      // A strength typed into the number box, taken when the focus leaves it.
      fact(w.Click(w.Named("Edt_BlushName")), "the strength box on the screen");
      w.Type("End BackSpace BackSpace", "40");  // the shown "30" replaced
      Element* red = blush && blush->GetColorSelector()
                         ? blush->GetColorSelector()->GetControl(MyApp::kSelRed)
                         : nullptr;
      // Clicking another box takes the focus from the strength box, and that is what commits the
      // typed number.
      w.Click(red);
      fact(w.PumpUntil([&] { return w.Block() && w.Block()->blushIntensity == 40; }),
           "a typed strength of 40");
      // The wheel over the strip scrolls the strip, not the panel.
      auto* scroll = dynamic_cast<PubQuillon::ScrollPanel*>(w.Named("Spn_Edit"));
      const double offset = scroll ? scroll->GetOffset() : 0;
      w.Wheel(strip, 2);
      fact(scroll && scroll->GetOffset() == offset, "the wheel over a strip leaves the panel where it was");
      w.Pump(150);
      shots.push_back(Take("blush-on", w.GetWindow()));
      // Folds blush again, so each panel of the loop is opened by itself.
      w.Click(w.Named("Chk_Blush"), 0.3);
      for (const Opened& o : kOpened) {
        fact(w.Click(w.Named(o.expand), 0.3), std::string(o.name) + ": the expander on the screen");
        fact(w.PumpUntil([&] { return w.Named(o.body)->GetVisible() != 0; }), std::string(o.name) + " open");
        w.Pump(150);
        shots.push_back(Take(o.name, w.GetWindow()));
        w.Click(w.Named(o.expand), 0.3);
        // Only waits for the fold to finish before the next expander is looked up; a timeout here
        // is not recorded.
        w.PumpUntil([&] { return w.Named(o.body)->GetVisible() == 0; });
      }
      // Iris is the last entry of kOpened and has just been folded, so this opens it for the
      // second time.
      w.Click(w.Named("Chk_EyeColor"), 0.3);
      w.Pump(300);
      // Shown again after being hidden, the strip and the colour field still have their pictures.
      fact(ShownSourcesHaveTextures(w.Named("Pan_ECShowhide")) == 3,
           "the re-opened iris panel's three pictures drawn");
      shots.push_back(Take("reopened", w.GetWindow()));
      w.Resize(320, 640);
      // The new size arrives through the window system's events, so the client area is polled
      // until it has the requested height.
      fact(w.PumpUntil([&] {
        int32_t l = 0, t = 0, r = 0, b = 0;
        w.GetWindow()->GetClientRect(&l, &t, &r, &b);
        return b - t == 640;
      }),
           "the window resized");
      w.Pump(150);
      shots.push_back(Take("resized", w.GetWindow()));
    }
  }
  Object::Dispose(app);
  RenderThread::SetDeviceFactory(nullptr);
  return shots;
}

TEST(MakeupDisplayTest, MakeupPanelsDrivenAsAUserDrivesThemOnBothDevices) {
  // Both skips come before any global state is set, so there is nothing to restore.
  if (!SharedSdl()) GTEST_SKIP() << "no display";
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xdotool";
  plat::SetWindowSystem(SharedSdl());
  PubQuillon::InitMarkupFramework();
  ::setenv("LUMETRIX_PROGRAM_DIR", kData.c_str(), 1);
  MyApp::CAppAutoPtr<MyApp::CLumetrixEditResLoader> loader(
      new MyApp::CLumetrixEditResLoader({kData.string() + "/", ""}, nullptr));
  // The templates are loaded before a panel is built, as the strips take their items from the
  // loader. Both runs share it.
  loader->LoadFeatureMode();
  std::vector<std::string> facts;
  const std::vector<Shot> software = Drive(&uiwin::MakeSoftwareDevice, "software", loader.Get(), &facts);
  const std::vector<Shot> gles = Drive(&uiwin::MakeSharedHardwareDevice, "gles", loader.Get(), &facts);
  // Reported after both walks, so a failure on one device does not keep the other from running.
  for (const std::string& f : facts) ADD_FAILURE() << f;
  ASSERT_EQ(software.size(), gles.size());
  const char* out = std::getenv("LUMETRIX_CAPTURE_DIR");
  for (size_t i = 0; i < software.size(); ++i) {
    const Shot& a = software[i];
    const Shot& b = gles[i];
    ASSERT_FALSE(a.pixels.empty()) << a.name;
    ASSERT_FALSE(b.pixels.empty()) << b.name;
    // Written before the comparison, so a disagreement leaves both pictures to look at.
    if (out) {
      plat::WritePng(std::string(out) + "/makeup-" + a.name + "-software.png", a.width, a.height,
                     a.pixels.data(), a.width * 4);
      plat::WritePng(std::string(out) + "/makeup-" + b.name + "-gles.png", b.width, b.height, b.pixels.data(),
                     b.width * 4);
    }
    // The two devices draw the same panel: only antialiased edges and text may differ.
    ASSERT_EQ(a.width, b.width) << a.name;
    ASSERT_EQ(a.height, b.height) << a.name;
    // Counts pixels, not channels: the loop leaves a pixel at its first channel that is more than
    // 64 apart. 100 against 170 counts, 100 against 160 does not.
    size_t differing = 0;
    for (size_t p = 0; p + 3 < a.pixels.size(); p += 4)
      for (int c = 0; c < 3; ++c)
        if (std::abs(a.pixels[p + c] - b.pixels[p + c]) > 64) {
          ++differing;
          break;
        }
    // The limit is one pixel in fifty. At 320 x 960 there are 307200 pixels, so fewer than 6144
    // may differ; at 320 x 640 fewer than 4096.
    EXPECT_LT(differing, a.pixels.size() / 4 / 50) << a.name << ": the devices disagree";
  }
  ::unsetenv("LUMETRIX_PROGRAM_DIR");
  plat::SetWindowSystem(nullptr);
}

}  // namespace
}  // namespace paneltest
