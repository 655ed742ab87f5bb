// Menus on the headless bench: the main window's menu bar of testdata/ui/menus.xml with its sub-menus
// opening as popup windows, driven by injected keys and presses; the popup input hook; placement near
// the monitor's edges.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "ui/controls/Menu.h"
#include "ui/input/panels/SmallContainers.h"
#include "ui/input/state/TrackerHook.h"
#include "ui/markup/tests/MarkupFixture.h"
#include "ui/render/RenderDevices.h"
#include "ui/window/InputEventArgs.h"
#include "ui/window/Tracker.h"
#include "ui/window/tests/RenderScene.h"

namespace uiwin {
namespace {

class MenuTest : public MarkupBenchTest {
 protected:
  void SetUp() override {
    MarkupBenchTest::SetUp();
    MarkupFileLoader loader;
    Element* root = nullptr;
    ASSERT_EQ(loader.LoadElementFile(plat::Utf8ToWide(TestDataPath("menus.xml")), &root), 1)
        << loader.GetError();
    window = NewWindow(400, 300);
    window->SetContent(root, 1);
    this->root = root;
    root->Release();
    Settle();
    bar = dynamic_cast<QulMenu*>(Named(root, "Main_menu"));
    ASSERT_NE(bar, nullptr);
    screen.SetFocus(window->GetHwnd());
    app->SetFocusedElement(bar);
  }
  QulMenuItem* Item(const char* name) { return dynamic_cast<QulMenuItem*>(Named(root, name)); }
  QulMenu* Sub(const char* item) { return Item(item)->PeekSubMenu(); }
  // Keys as the keyboard sends them; the modifier state is the one handlers read.
  void Key(uint32_t vk, bool alt = false) {
    screen.KeyDown(vk, alt);
    Pump();
  }
  void Chord(uint32_t modifier, uint32_t vk) {
    screen.SetKeyState(modifier, true);
    Key(vk, modifier == plat::VK_MENU);
    screen.SetKeyState(modifier, false);
  }
  void Pump() {
    for (int i = 0; i < 4; ++i) {
      screen.PumpEvents();
      host.RunUntilIdle();
      Settle();
    }
  }
  // Which items are highlighted and which sub-menus are open, as one line.
  std::string State() {
    std::string s;
    for (const char* n :
         {"file", "edit", "help", "open", "save", "export", "quit", "undo", "styles", "soft"}) {
      QulMenuItem* i = Item(n);
      if (i->GetIsItemSelect()) s += std::string(s.empty() ? "" : " ") + n;
      if (i->IsSubMenuOpen()) s += "+";
    }
    return s + " popups=" + std::to_string(app->GetOpenPopupCount());
  }
  void Commands(const char* name, std::vector<std::string>* log) {
    Item(name)->AddHandler(kEventMenuCommand, Item(name), [](Object* l, EventManager*, EventArgs*) {
      auto* item = static_cast<QulMenuItem*>(l);
      static_cast<std::vector<std::string>*>(item->GetUserData())->push_back(item->GetName());
    });
    Item(name)->SetUserData(log);
  }

  // The screen rectangle of a menu's popup window (all -1 without one) and whether it is shown.
  static plat::PixelBox PopupBox(QulMenu* menu, bool* shown = nullptr) {
    plat::PixelBox box{-1, -1, -1, -1};
    Window* popup = menu ? menu->GetWindow() : nullptr;
    if (shown) *shown = popup && popup->GetHwnd()->IsVisible();
    if (!popup) return box;
    int32_t l = 0, t = 0, r = 0, b = 0;
    popup->GetHwnd()->GetClientOrigin(&box.left, &box.top);
    popup->GetClientRect(&l, &t, &r, &b);
    box.right = box.left + (r - l);
    box.bottom = box.top + (b - t);
    return box;
  }

  Window* window = nullptr;
  Element* root = nullptr;
  QulMenu* bar = nullptr;
};

TEST_F(MenuTest, MarkupBuildsItemsSubMenusAndAccessLetters) {
  EXPECT_EQ(bar->GetItemCount(), 3);
  EXPECT_EQ(Sub("file")->GetItemCount(), 5);
  // Found by name through closed sub-menus, two levels down.
  ASSERT_NE(Item("soft"), nullptr);
  EXPECT_EQ(Item("soft")->PeekMenu(), Sub("styles"));
  EXPECT_EQ(Item("file")->GetDisplayedHeader(), L"&File");
  EXPECT_EQ(Item("file")->GetAccessLetter(), "F");
  EXPECT_EQ(Item("save")->GetAccessLetter(), "S");
  EXPECT_EQ(Item("styles")->GetAccessLetter(), "t");
  EXPECT_EQ(Item("help")->GetAccessLetter(), "h");
  EXPECT_EQ(Item("open")->GetCachedGesture(), L"Ctrl+O");
  // The separator shares the item's type id and is no item.
  Element* line = Named(root, "line");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->GetTypeId(), kTypeMenuItem);
  EXPECT_TRUE(IsMenuSeparator(line));
  EXPECT_FALSE(IsMenuItemElement(line));
  EXPECT_TRUE(IsMenuItemElement(Item("open")));
  EXPECT_FALSE(IsMenuSeparator(Item("open")));
  // Bar items sit side by side at the item height.
  EXPECT_DOUBLE_EQ(Item("file")->GetActualHeight(), 24);
  EXPECT_GT(Item("edit")->GetActualX(), Item("file")->GetActualX());
}

TEST_F(MenuTest, AltF10ArrowsAndAccessLettersDriveTheBar) {
  Key(plat::VK_MENU, true);
  EXPECT_EQ(State(), "file popups=0");  // highlighted, nothing opens
  Key(plat::VK_MENU, true);
  EXPECT_EQ(State(), " popups=0");
  Key(plat::VK_F10, true);
  EXPECT_EQ(State(), "file popups=0");
  Key(plat::VK_DOWN);
  EXPECT_EQ(State(), "file+ open popups=1");
  EXPECT_EQ(app->GetFocusedElement(), Sub("file"));
  Key(plat::VK_DOWN);
  Key(plat::VK_DOWN);  // over the separator
  EXPECT_EQ(State(), "file+ export popups=1");
  Key(plat::VK_RIGHT);  // no sub-menu here: on to the next bar item, opened
  EXPECT_EQ(State(), "edit+ undo popups=1");
  Key(plat::VK_DOWN);
  Key(plat::VK_RIGHT);  // opens the cascade
  EXPECT_EQ(State(), "edit+ styles+ soft popups=2");
  Key(plat::VK_ESCAPE);  // one level
  EXPECT_EQ(State(), "edit+ styles popups=1");
  Key(plat::VK_LEFT);  // back along the bar, wrapping past nothing
  EXPECT_EQ(State(), "file+ open popups=1");
  Key(plat::VK_LEFT);  // wraps to the last bar item, which has no sub-menu
  EXPECT_EQ(State(), "help popups=0");
  Key(plat::VK_MENU, true);
  EXPECT_EQ(State(), " popups=0");
  EXPECT_EQ(bar->GetKeyboardActive(), 0);
  // Alt+E opens Edit; a lower-case access letter is never matched.
  Chord(plat::VK_MENU, 'E');
  EXPECT_EQ(State(), "edit+ popups=1");  // opened, its entries not yet highlighted
  Key(plat::VK_ESCAPE);
  Key(plat::VK_ESCAPE);
  EXPECT_EQ(app->GetOpenPopupCount(), 0u);
  Key(plat::VK_MENU, true);
  Key(plat::VK_MENU, true);
  Chord(plat::VK_MENU, 'H');
  EXPECT_EQ(State(), " popups=0");
}

TEST_F(MenuTest, EnterAndShortcutsRunCommandsButNeverADisabledOne) {
  std::vector<std::string> log;
  for (const char* n : {"open", "export", "quit", "undo"}) Commands(n, &log);
  Key(plat::VK_MENU, true);
  Key(plat::VK_DOWN);
  for (int i = 0; i < 2; ++i) Key(plat::VK_DOWN);
  ASSERT_EQ(State(), "file+ export popups=1");
  Key(plat::VK_RETURN);  // disabled: highlighted, never run, nothing closes
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(app->GetOpenPopupCount(), 1u);
  Key(plat::VK_DOWN);
  Key(plat::VK_RETURN);
  EXPECT_EQ(log, std::vector<std::string>{"quit"});
  EXPECT_EQ(app->GetOpenPopupCount(), 0u);
  EXPECT_EQ(app->GetFocusedElement(), bar);
  // Ctrl shortcuts from the bar reach items of closed sub-menus; a disabled item's does nothing.
  Chord(plat::VK_CONTROL, 'O');
  Chord(plat::VK_CONTROL, 'E');
  Chord(plat::VK_CONTROL, 'Z');
  EXPECT_EQ(log, (std::vector<std::string>{"quit", "open", "undo"}));
  Key('O');  // without Ctrl
  EXPECT_EQ(log.size(), 3u);
  // Not from a sub-menu that is no context popup. (The first Alt ends the bar's last highlight.)
  Key(plat::VK_MENU, true);
  Key(plat::VK_MENU, true);
  Key(plat::VK_DOWN);
  ASSERT_EQ(State(), "file+ open popups=1");
  Chord(plat::VK_CONTROL, 'O');
  EXPECT_EQ(log.size(), 3u);
}

TEST_F(MenuTest, APressOutsideOrLosingActivationClosesThePopups) {
  Click(Item("file")->GetActualX() + 5, 12);  // the bar item opens its sub-menu
  Pump();
  ASSERT_EQ(State(), "file+ popups=1");
  EXPECT_EQ(bar->GetOpenOnMove(), 1);
  // The popup window lies below the item, on the screen.
  Window* popup = Sub("file")->GetWindow();
  ASSERT_NE(popup, nullptr);
  int32_t px = 0, py = 0;
  popup->GetHwnd()->GetClientOrigin(&px, &py);
  EXPECT_EQ(py, 100 + 24);
  EXPECT_EQ(px, 100);
  // Moving to the next bar item switches the open sub-menu.
  MoveTo(Item("edit")->GetActualX() + 5, 12);
  Pump();
  EXPECT_EQ(State(), "edit+ popups=1");
  // A press in the window's empty part closes every popup and is swallowed.
  Click(200, 200);
  Pump();
  EXPECT_EQ(app->GetOpenPopupCount(), 0u);
  EXPECT_FALSE(Item("edit")->IsSubMenuOpen());
  // Losing the application's activation closes them too.
  Click(Item("file")->GetActualX() + 5, 12);
  Pump();
  ASSERT_EQ(app->GetOpenPopupCount(), 1u);
  screen.Post(window->GetHwnd(), plat::WM_ACTIVATEAPP, 0, 0);
  Pump();
  ASSERT_EQ(host.timers.count(kTimerPopupSwitch), 1u);  // closing at once, from the message window
  app->HandleMessageWindowMessage(0x0113 /* the timer message */, kTimerPopupSwitch, 0);
  EXPECT_EQ(app->GetOpenPopupCount(), 0u);
  EXPECT_EQ(State(), " popups=0");
}

TEST_F(MenuTest, TheHookDropsStrayPointerInputAndOutlivesAQuickPopupSwitch) {
  std::vector<std::string> log;
  auto* probe = new LogElement(&log, "probe");
  PlaceAt(probe, 20, 200, 80, 40);
  root->InsertChild(-1, probe);
  probe->Release();
  Settle();
  Key(plat::VK_MENU, true);
  Key(plat::VK_DOWN);
  ASSERT_EQ(app->GetOpenPopupCount(), 1u);
  ASSERT_TRUE(QulTrackerHook::IsInstalled());
  MoveTo(40, 220);  // outside the popups: dropped
  Pump();
  EXPECT_TRUE(log.empty());
  Key(plat::VK_ESCAPE);
  Pump();
  ASSERT_EQ(app->GetOpenPopupCount(), 0u);
  // Released 10 ms after its last user; a popup opened in between keeps it.
  EXPECT_TRUE(QulTrackerHook::IsInstalled());
  EXPECT_EQ(host.timers.count(kTimerHookRelease), 1u);
  Chord(plat::VK_MENU, 'F');  // opens again
  ASSERT_EQ(app->GetOpenPopupCount(), 1u);
  EXPECT_EQ(host.timers.count(kTimerHookRelease), 0u);
  Key(plat::VK_ESCAPE);
  app->HandleMessageWindowMessage(0x0113 /* the timer message */, kTimerHookRelease, 0);
  EXPECT_FALSE(QulTrackerHook::IsInstalled());
  EXPECT_EQ(app->GetPopupHook(), nullptr);
  MoveTo(40, 220);
  Pump();
  EXPECT_FALSE(log.empty());  // pointer input flows again
}

TEST_F(MenuTest, AContextPopupNearTheCornerEndsAtTheMonitorEdges) {
  auto* context = dynamic_cast<QulMenu*>(Named(root, "context"));
  ASSERT_NE(context, nullptr);
  std::vector<std::string> log;
  Commands("paste", &log);
  QulMenuItem* copy = Item("copy");
  int opened = 0, closed = 0;
  context->SetUserObject(&opened);
  context->AddHandler(kEventMenuPopupOpened, context, [](Object* l, EventManager*, EventArgs*) {
    ++*static_cast<int*>(static_cast<QulMenu*>(l)->GetUserObject());
  });
  copy->SetUserObject(&closed);
  context->AddHandler(kEventMenuPopupClosed, copy, [](Object* l, EventManager*, EventArgs*) {
    ++*static_cast<int*>(static_cast<QulMenuItem*>(l)->GetUserObject());
  });
  // Window (100, 100): the point (1150, 880) is (1250, 980) on the 1280x1024 screen.
  ASSERT_EQ(context->ShowAt(root, 1150, 880, 0, 1), 1);
  Pump();
  ASSERT_EQ(app->GetOpenPopupCount(), 1u);
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(context->IsContextPopup());
  Window* popup = context->GetWindow();
  ASSERT_NE(popup, nullptr);
  int32_t x = 0, y = 0, l = 0, t = 0, r = 0, b = 0;
  popup->GetHwnd()->GetClientOrigin(&x, &y);
  popup->GetClientRect(&l, &t, &r, &b);
  EXPECT_GT(r - l, 0);
  EXPECT_EQ(x + (r - l), 1280);  // shifted left to end at the right edge
  EXPECT_EQ(y + (b - t), 1024);  // and up to end at the bottom
  EXPECT_EQ(app->GetFocusedElement(), context);
  Key(plat::VK_DOWN);
  Key(plat::VK_RIGHT);  // nothing to open, nothing to pass on
  EXPECT_EQ(app->GetOpenPopupCount(), 1u);
  EXPECT_TRUE(copy->GetIsItemSelect());
  Chord(plat::VK_CONTROL, 'V');  // shortcuts work in a context popup
  EXPECT_EQ(log, std::vector<std::string>{"paste"});
  EXPECT_EQ(app->GetOpenPopupCount(), 0u);
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(context->GetVisible());
  EXPECT_EQ(Named(root, "copy"), copy);  // back in the tree it was written in
  // Escape closes it as well.
  context->ShowAt(root, 20, 40, 0, 0);
  Pump();
  ASSERT_EQ(app->GetOpenPopupCount(), 1u);
  Key(plat::VK_ESCAPE);
  EXPECT_EQ(app->GetOpenPopupCount(), 0u);
  EXPECT_EQ(closed, 2);
}

// On a desktop of two monitors the bounds are those of the monitor nearest the pointer: a context popup
// near the right edge of the second monitor ends at that monitor's edge, not at the primary's.
TEST_F(MenuTest, PopupsStayOnTheMonitorNearestThePointer) {
  auto* context = dynamic_cast<QulMenu*>(Named(root, "context"));
  ASSERT_NE(context, nullptr);
  plat::MonitorDesc primary, second;
  primary.bounds = primary.work = {0, 0, 1280, 1024};
  second.bounds = {1280, 0, 3200, 1080};
  second.work = {1280, 0, 3200, 1040};
  screen.SetMonitors({primary, second});
  // Window (100, 100): the point (3050, 100) is (3150, 200) on the second monitor, under the pointer.
  screen.MoveMouse(3150, 200);
  ASSERT_EQ(context->ShowAt(root, 3050, 100, 0, 1), 1);
  Pump();
  plat::PixelBox box = PopupBox(context);
  EXPECT_GT(box.right - box.left, 0);
  EXPECT_EQ(box.right, 3200);  // shifted left to end at the second monitor's right edge
  EXPECT_EQ(box.top, 200);
  Key(plat::VK_ESCAPE);
  // Back on the primary monitor its own edge counts again.
  screen.MoveMouse(1250, 980);
  ASSERT_EQ(context->ShowAt(root, 1150, 880, 0, 1), 1);
  Pump();
  box = PopupBox(context);
  EXPECT_EQ(box.right, 1280);
  EXPECT_EQ(box.bottom, 1024);
  Key(plat::VK_ESCAPE);
  screen.SetMonitors({});
}

// Every opening places and shows the popup under its bar item, also when the menu keeps the size it had
// the time before (placement otherwise follows size changes only), and the context popup likewise.
TEST_F(MenuTest, APopupOpenedAgainIsPlacedAndShownAgain) {
  QulMenuItem* file = Item("file");
  const DPOINT corner = file->GetSubMenuAnchor(1);  // bottom-left, screen pixels
  for (int round = 0; round < 3; ++round) {
    Key(plat::VK_MENU, true);
    Key(plat::VK_DOWN);
    bool shown = false;
    const plat::PixelBox box = PopupBox(Sub("file"), &shown);
    EXPECT_TRUE(shown) << round;
    EXPECT_EQ(box.left, static_cast<int32_t>(corner.x)) << round;
    EXPECT_EQ(box.top, static_cast<int32_t>(corner.y)) << round;
    Key(plat::VK_ESCAPE);
    Key(plat::VK_ESCAPE);
    EXPECT_EQ(app->GetOpenPopupCount(), 0u);
  }
  auto* context = dynamic_cast<QulMenu*>(Named(root, "context"));
  ASSERT_NE(context, nullptr);
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(context->ShowAt(root, 20, 40, 0, 0), 1);
    Pump();
    bool shown = false;
    const plat::PixelBox box = PopupBox(context, &shown);
    EXPECT_TRUE(shown) << round;
    EXPECT_EQ(box.left, 120) << round;
    EXPECT_EQ(box.top, 140) << round;
    Key(plat::VK_ESCAPE);
  }
}

// With a popup template that draws a 6-unit frame around the items, the presenter's corner (not the
// frame's) lies at the anchor point of a context popup and at the bar item's bottom-left corner of a
// sub-menu; placements made while a new popup window still has its starting size move nothing.
TEST_F(MenuTest, AFramedPopupPutsItsItemsAtTheReferencePoint) {
  std::ifstream in(TestDataPath("menus.xml"));
  std::stringstream text;
  text << in.rdbuf();
  std::string markup = text.str();
  const std::string plain = R"(<ControlTemplate Key="popupTemplate">
      <ItemContentPresenter BkColor="#FF3A404A"/>
    </ControlTemplate>)";
  const size_t at = markup.find(plain);
  ASSERT_NE(at, std::string::npos);
  markup.replace(at, plain.size(), R"(<ControlTemplate Key="popupTemplate">
      <ContentPresenter Margin="6,6,6,6"><ItemContentPresenter BkColor="#FF3A404A"/></ContentPresenter>
    </ControlTemplate>)");
  MarkupFileLoader loader;
  Element* framed = nullptr;
  ASSERT_EQ(loader.LoadElementFile(plat::Utf8ToWide(TestDataPath("menus.xml")), &framed, markup.c_str()), 1)
      << loader.GetError();
  Window* second = NewWindow(400, 300, 100, 100);
  second->SetContent(framed, 1);
  framed->Release();
  Settle();
  auto* framedBar = dynamic_cast<QulMenu*>(Named(framed, "Main_menu"));
  auto* context = dynamic_cast<QulMenu*>(Named(framed, "context"));
  auto* file = dynamic_cast<QulMenuItem*>(Named(framed, "file"));
  ASSERT_TRUE(framedBar && context && file);
  screen.SetFocus(second->GetHwnd());
  auto origin = [](QulMenu* m) {
    const plat::PixelBox box = PopupBox(m);
    return std::make_pair(box.left, box.top);
  };
  ASSERT_EQ(context->ShowAt(framed, 20, 40, 0, 0), 1);
  Pump();
  EXPECT_TRUE(context->GetWindow() && context->GetWindow()->GetHwnd()->IsVisible());
  EXPECT_EQ(origin(context), std::make_pair(114, 134));  // (120, 140) less the frame
  app->ReplacePopups(nullptr, nullptr, -1);
  Pump();
  const DPOINT corner = file->GetSubMenuAnchor(1);
  app->SetFocusedElement(framedBar);
  file->OpenSubMenu();
  Pump();
  QulMenu* sub = file->PeekSubMenu();
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(origin(sub),
            std::make_pair(static_cast<int32_t>(corner.x) - 6, static_cast<int32_t>(corner.y) - 6));
  app->ReplacePopups(nullptr, nullptr, -1);
  Pump();
}

// A scroll step moves the displayed offset linearly over 0.4 s of the clock, then commits it and stops.
TEST_F(MenuTest, AScrollStepRunsOnTheFrameClock) {
  Key(plat::VK_MENU, true);
  Key(plat::VK_DOWN);
  ItemContentPresenter* p = Sub("file")->GetPresenter();
  ASSERT_NE(p, nullptr);
  const double top = Item("open")->GetActualY();
  p->StartScroll(1, 22);
  EXPECT_TRUE(p->IsAnimating());
  clock.Advance(100);
  app->TickClocks();
  EXPECT_DOUBLE_EQ(p->GetDisplayedOffset(), 5.5);
  EXPECT_DOUBLE_EQ(p->GetCommittedOffset(), 0);
  clock.Advance(400);  // past the end: clamped to the step
  app->TickClocks();
  EXPECT_FALSE(p->IsAnimating());
  EXPECT_DOUBLE_EQ(p->GetDisplayedOffset(), 22);
  EXPECT_DOUBLE_EQ(p->GetCommittedOffset(), 22);
  Settle();
  EXPECT_DOUBLE_EQ(Item("open")->GetActualY(), top - 22);  // the items moved up by the offset
  Key(plat::VK_ESCAPE);                                    // closing returns both offsets to 0
  EXPECT_DOUBLE_EQ(p->GetDisplayedOffset(), 0);
  EXPECT_DOUBLE_EQ(p->GetCommittedOffset(), 0);
}

// Placement of context popups and sub-menus on a 1280x1024 monitor (screen pixels).
TEST(MenuPlacement, PopupsStayOnTheMonitor) {
  struct Case {
    const char* what;
    double ax, ay, w, h;
    int32_t upward, shift;
    double x, y, width, height, overflow;
    int32_t trimmed;
  };
  const Case cases[] = {
      {"room everywhere", 100, 100, 200, 300, 0, 0, 100, 100, 200, 300, -1, 0},
      {"near the right edge", 1200, 100, 200, 300, 0, 0, 1080, 100, 200, 300, -1, 0},
      {"wider than the monitor", 300, 100, 1500, 300, 0, 0, 0, 100, 1280, 300, -1, 1},
      {"near the bottom, shifted up", 100, 900, 200, 300, 0, 1, 100, 724, 200, 300, -1, 0},
      {"near the bottom, cut", 100, 900, 200, 300, 0, 0, 100, 900, 200, 124, 176, 0},
      {"taller than the monitor, shifted", 100, 500, 200, 1500, 0, 1, 100, 0, 200, 1024, 476, 0},
      {"upward with room", 100, 500, 200, 300, 1, 0, 100, 200, 200, 300, -1, 0},
      {"upward without room, cut", 100, 200, 200, 300, 1, 0, 100, 0, 200, 200, 100, 0},
      {"upward without room, shifted", 100, 200, 200, 300, 1, 1, 100, 0, 200, 300, -1, 0},
  };
  for (const Case& c : cases) {
    MenuPlacementInput in;
    in.anchorX = c.ax;
    in.anchorY = c.ay;
    in.width = c.w;
    in.height = c.h;
    in.right = 1280;
    in.bottom = 1024;
    in.upward = c.upward;
    in.shiftToFit = c.shift;
    const MenuPlacement p = PlaceContextPopup(in);
    EXPECT_DOUBLE_EQ(p.x, c.x) << c.what;
    EXPECT_DOUBLE_EQ(p.y, c.y) << c.what;
    EXPECT_DOUBLE_EQ(p.width, c.width) << c.what;
    EXPECT_DOUBLE_EQ(p.height, c.height) << c.what;
    EXPECT_DOUBLE_EQ(p.overflow, c.overflow) << c.what;
    EXPECT_EQ(p.trimmed, c.trimmed) << c.what;
    EXPECT_DOUBLE_EQ(p.refX, c.ax) << c.what;  // the presenter goes to the anchor point
    EXPECT_DOUBLE_EQ(p.refY, c.ay) << c.what;
  }
  struct SubCase {
    const char* what;
    int32_t horizontal, openedLeft;
    double l, t, r, b, w, h;
    double x, y, height, overflow;
    int32_t left;
    // The item's corner the presenter is aligned to: where the sub-menu starts, before any shift.
    double refX, refY;
  };
  const SubCase subs[] = {
      {"bar item, below", 1, 0, 100, 0, 160, 24, 200, 300, 100, 24, 300, -1, 0, 100, 24},
      {"bar item in the lower half opens upward", 1, 0, 100, 700, 160, 724, 200, 300, 100, 400, 300, -1, 0,
       100, 700},
      {"bar item near the right edge ends at its left edge", 1, 0, 1200, 0, 1260, 24, 200, 300, 1000, 24, 300,
       -1, 1, 1200, 24},
      {"bar item, cut at the bottom", 1, 0, 100, 0, 160, 24, 200, 1100, 100, 24, 1000, 100, 0, 100, 24},
      {"cascade to the right", 0, 0, 100, 50, 300, 72, 200, 100, 300, 50, 100, -1, 0, 300, 50},
      {"cascade without room on the right opens left", 0, 0, 900, 50, 1100, 72, 200, 100, 700, 50, 100, -1, 1,
       900, 50},
      {"a leftward cascade keeps going left", 0, 1, 500, 50, 700, 72, 200, 100, 300, 50, 100, -1, 1, 500, 50},
      {"a leftward cascade without room turns right", 0, 1, 100, 50, 300, 72, 200, 100, 300, 50, 100, -1, 0,
       300, 50},
      {"cascade near the bottom moves up", 0, 0, 100, 1000, 300, 1022, 200, 100, 300, 924, 100, -1, 0, 300,
       1000},
  };
  for (const SubCase& c : subs) {
    MenuPlacementInput in;
    in.parentHorizontal = c.horizontal;
    in.parentOpenedLeft = c.openedLeft;
    in.itemLeft = c.l;
    in.itemTop = c.t;
    in.itemRight = c.r;
    in.itemBottom = c.b;
    in.width = c.w;
    in.height = c.h;
    in.right = 1280;
    in.bottom = 1024;
    const MenuPlacement p = PlaceSubMenu(in);
    EXPECT_DOUBLE_EQ(p.x, c.x) << c.what;
    EXPECT_DOUBLE_EQ(p.y, c.y) << c.what;
    EXPECT_DOUBLE_EQ(p.height, c.height) << c.what;
    EXPECT_DOUBLE_EQ(p.overflow, c.overflow) << c.what;
    EXPECT_EQ(p.openedLeft, c.left) << c.what;
    EXPECT_DOUBLE_EQ(p.refX, c.refX) << c.what;
    EXPECT_DOUBLE_EQ(p.refY, c.refY) << c.what;
  }
}

}  // namespace
}  // namespace uiwin
