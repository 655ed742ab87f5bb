// The notice window on the message queue with an injected clock, a scripted surface and a scripted
// messaging library: what each page request does, the slide-in, and every way the window closes.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "notice/NoticeWindow.h"
#include "notice/tests/NoticeFixture.h"
#include "platform/Clock.h"
#include "platform/Text.h"

namespace dravnote {
namespace {

using test::NoticeDatabase;

struct Placement {
  int32_t x, y, width, height;
  bool operator==(const Placement&) const = default;
};

// Records what the window asks of its surface, and touches no real window system.
class ScriptedSurface final : public NoticeSurface {
 public:
  // The surface's own address serves as the page window, so a test can tell that openUI was handed
  // this very surface.
  void* GetPageWindow() override { return this; }
  plat::PixelBox GetWorkArea() override { return {0, 0, 1920, 1040}; }  // a panel below
  void Place(int32_t x, int32_t y, int32_t width, int32_t height) override {
    placements.push_back({x, y, width, height});
  }
  // Reports the latest placement, so a window that reads its height back and adds to it sees its
  // own last step; all zeros before the first Place.
  void GetPlacement(int32_t* x, int32_t* y, int32_t* width, int32_t* height) override {
    const Placement p = placements.empty() ? Placement{0, 0, 0, 0} : placements.back();
    *x = p.x, *y = p.y, *width = p.width, *height = p.height;
  }
  void Show(bool v) override { visible = v, ++shows; }
  void MakeTopmost() override { ++topmost; }
  void* GetForeground() override { return foreground; }
  void SetForeground(void* w) override { foreground = w, ++foregroundSets; }

  std::vector<Placement> placements;
  // Starts as true, so a test that expects a hidden window passes only if Show(false) was really
  // called.
  bool visible = true;
  int shows = 0, topmost = 0, foregroundSets = 0;
  void* foreground = nullptr;
};

// Starts and opens nothing. StartProduct reports success for any product, while OpenLink records
// the address first and then answers by the real IsWebAddress rule, so refused links are listed
// too.
class ScriptedLauncher final : public ProductLauncher {
 public:
  bool StartProduct(int32_t productId, const std::wstring& argument) override {
    started.push_back({productId, argument});
    return true;
  }
  bool OpenLink(const std::wstring& address) override {
    links.push_back(address);
    return IsWebAddress(address);
  }
  std::vector<std::pair<int32_t, std::wstring>> started;
  std::vector<std::wstring> links;
};

// The scripted messaging library: what it was asked, and the callback it was given.
struct Page {
  DravNoticeCallback callback = nullptr;
  std::wstring url;
  void* window = nullptr;
  int creates = 0, opens = 0, closes = 0, releases = 0, places = 0;
  DravRect placed{};
  int32_t openResult = 0, gotoResult = 0;
};
// The library's lambdas capture nothing and reach the running test's Page through this pointer, so
// it must be set whenever one of them can be called.
Page* g_page = nullptr;
// Only its address is used, as a page object that is not null.
int g_object = 0;

MessagingLibrary ScriptedMessaging() {
  MessagingLibrary m;
  m.createPaymentUI = [](int32_t, int32_t, const char16_t*) -> void* {
    ++g_page->creates;
    return &g_object;
  };
  m.releasePaymentUI = [](void*) { ++g_page->releases; };
  m.openUI = [](void*, void* window, int32_t, DravNoticeCallback cb) {
    ++g_page->opens;
    g_page->window = window;
    // Kept even when openResult reports a failure; Send() later calls it in the page's place.
    g_page->callback = cb;
    return g_page->openResult;
  };
  m.gotoURL = [](void*, const DravUrlTarget* t) {
    EXPECT_EQ(t->kind, 1);
    EXPECT_EQ(std::u16string(t->name), u"pul");
    g_page->url = plat::Utf16ToWide(t->url);
    return g_page->gotoResult;
  };
  m.closeUI = [](void*) { ++g_page->closes; };
  m.placeUI = [](void*, const DravRect* r) {
    ++g_page->places;
    g_page->placed = *r;
  };
  return m;
}

class NoticeWindowTest : public ::testing::Test {
 public:
  NoticeWindowTest() : clock_(100000), scope_(clock_), store_(db_.path()) {
    g_page = &page_;
    db_.Add({"n1", 12, "notice.html", "2013-5-1", "2013-5-31"});
    db_.Add({"n2", 13, "second.html", "2013-5-1", "2013-5-31"});
  }
  ~NoticeWindowTest() override {
    // The window goes first, while the surface, store and library it points to are alive and
    // g_page is still set for calls made on the way down. Draining then keeps leftover messages
    // out of the next test.
    window_.reset();
    Drain();
    g_page = nullptr;
  }

  void Open(const MessagingLibrary& messaging) {
    // The window is given a pointer to the library, so the argument, often a temporary, is copied
    // into a member that outlives it.
    messaging_ = messaging;
    window_ = std::make_unique<NoticeWindow>(&surface_, &store_, &messaging_, &launcher_);
    // Set before the window looks for a notice. 20 May lies within the dates of both fixture rows,
    // whatever the real date is.
    window_->SetToday({2013, 5, 20});
    ASSERT_TRUE(window_->ShowNoticeWindow());
  }
  // Dispatches what is queued; true when the loop was told to end.
  bool Drain() {
    plat::MSG msg;
    bool quit = false;
    while (plat::PeekMessageW(&msg, nullptr, 0, 0, plat::PM_REMOVE)) {
      // WM_QUIT is noted but does not stop the loop, so the messages behind it are dispatched as
      // well and the next Drain() starts from an empty queue.
      if (msg.message == plat::WM_QUIT)
        quit = true;
      else
        plat::DispatchMessageW(&msg);
    }
    return quit;
  }
  // Moves the clock in a single jump before dispatching, so Tick(10 * period) is not the same as
  // ten ticks of one period.
  bool Tick(uint64_t ms) {
    clock_.Advance(ms);
    return Drain();
  }
  // Speaks as the page through the callback openUI received, so the window must have been opened
  // first. An answer of 0 is expected for every code, unknown ones included.
  void Send(int32_t code, intptr_t parameter = 0) {
    ASSERT_TRUE(page_.callback);
    EXPECT_EQ(page_.callback(nullptr, code, parameter), 0);
  }

  NoticeDatabase db_;
  plat::ManualClock clock_;
  plat::ScopedClock scope_;
  NoticeStore store_;
  Page page_;
  MessagingLibrary messaging_;
  ScriptedSurface surface_;
  ScriptedLauncher launcher_;
  std::unique_ptr<NoticeWindow> window_;
};

TEST_F(NoticeWindowTest, OpensTheFirstNoticesPageHiddenAtTheCorner) {
  Open(ScriptedMessaging());
  EXPECT_TRUE(window_->IsSetUp());
  EXPECT_FALSE(surface_.visible);
  EXPECT_EQ(page_.url, L"notice.html");
  EXPECT_EQ(page_.window, &surface_);
  EXPECT_EQ(page_.places, 1);
  EXPECT_EQ(page_.placed.right, kNoticeWidth);
  EXPECT_EQ(page_.placed.bottom, kNoticeHeight);
  ASSERT_FALSE(surface_.placements.empty());
  // The full-size place in the corner of the work area: 1920 - 260 = 1660 across and 1040 - 170 =
  // 870 down.
  EXPECT_EQ(surface_.placements[0], (Placement{1920 - 260, 1040 - 170, 260, 170}));
  EXPECT_FALSE(Drain());
}

TEST_F(NoticeWindowTest, SlidesUpFiveAPixelsEveryTickThenGivesTheForegroundBack) {
  // Its address stands for the window that had the foreground before the notice came.
  int previous = 0;
  surface_.foreground = &previous;
  Open(ScriptedMessaging());
  Send(kNoticeShown, 0);
  EXPECT_TRUE(surface_.visible);
  EXPECT_EQ(surface_.placements.back(), (Placement{1660, 1040, 260, 0}));
  surface_.foreground = nullptr;  // the notice window took it
  std::vector<int32_t> heights{surface_.placements.back().height};
  // 34 steps of 5 pixels make the full 170, so with the starting 0 there are 35 heights to
  // compare.
  for (int tick = 0; tick < 34; ++tick) {
    EXPECT_FALSE(Tick(kSlidePeriodMs));
    heights.push_back(surface_.placements.back().height);
    EXPECT_EQ(surface_.placements.back().y + heights.back(), 1040);  // grows up from the bottom edge
  }
  for (size_t i = 0; i < heights.size(); ++i) EXPECT_EQ(heights[i], static_cast<int32_t>(5 * i));
  EXPECT_EQ(surface_.foregroundSets, 0);
  // The tick that finds the full height stops the slide and returns the foreground.
  const size_t placed = surface_.placements.size();
  // The 35th tick adds no height, which is why the count of placements is taken before it and
  // still holds afterwards.
  Tick(kSlidePeriodMs);
  EXPECT_EQ(surface_.foregroundSets, 1);
  EXPECT_EQ(surface_.foreground, &previous);
  Tick(kSlidePeriodMs * 10);
  EXPECT_EQ(surface_.placements.size(), placed);
  // A page that was shown is not timed out.
  EXPECT_FALSE(Tick(kPageTimeLimitMs));
}

TEST_F(NoticeWindowTest, PageRequests) {
  struct Case {
    int32_t code;
    const char16_t* parameter;
    int displayed;  // the notice's state afterwards
    bool closes;
  } cases[] = {
      {kNoticeClose, nullptr, 1, true},
      {kNoticeLaunch, u"--open \"my file\"", 1, true},
      {kNoticeOpenLink, u"https://lumetrix.example/new", 1, true},
      {kNoticeOpenLink, u"file:///etc/passwd", 1, true},  // not opened, marked all the same
      {kNoticeShown, nullptr, 0, false},
      {99, nullptr, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    window_.reset();
    Drain();
    // Each case gets its own database with a single row, since a notice marked by one case would
    // no longer be pending in the next.
    NoticeDatabase db;
    db.Add({"only", 12, "notice.html", "2013-5-1", "2013-5-31"});
    store_ = NoticeStore(db.path());
    launcher_.started.clear();
    launcher_.links.clear();
    page_ = Page{};
    Open(ScriptedMessaging());
    Send(c.code, reinterpret_cast<intptr_t>(c.parameter));
    // Drain() is true only if WM_QUIT was queued, so this compares whether the request ended the
    // program.
    EXPECT_EQ(Drain(), c.closes);
    EXPECT_EQ(db.Displayed("only"), c.displayed);
    EXPECT_EQ(surface_.visible, c.code == kNoticeShown);
    if (c.code == kNoticeLaunch) {
      ASSERT_EQ(launcher_.started.size(), 1u);
      EXPECT_EQ(launcher_.started[0].first, 12);
      EXPECT_EQ(launcher_.started[0].second, L"--open \"my file\"");  // one argument, quotes and all
    }
    if (c.code == kNoticeOpenLink) {
      EXPECT_EQ(launcher_.links.size(), 1u);
    }
    if (c.closes) {
      EXPECT_EQ(page_.closes, 1);
      EXPECT_EQ(page_.releases, 1);
      // The callback still answers 0 after closing, but no second quit message may follow.
      Send(kNoticeClose);  // nothing more happens once closing
      EXPECT_FALSE(Drain());
    }
    // The window is destroyed before `db`, whose temporary folder goes at the end of this pass.
    window_.reset();
    Drain();
  }
}

TEST_F(NoticeWindowTest, ClosesWithoutShowingAndLeavesTheNoticePending) {
  struct Case {
    const char* what;
    // Runs just before Open() and may change the library, the scripted results or the store.
    std::function<void(NoticeWindowTest*, MessagingLibrary*)> arrange;
  } cases[] = {
      {"no library", [](NoticeWindowTest*, MessagingLibrary* m) { *m = MessagingLibrary{}; }},
      {"no page object", [](NoticeWindowTest*, MessagingLibrary* m) { m->createPaymentUI = nullptr; }},
      {"open fails", [](NoticeWindowTest* t, MessagingLibrary*) { t->page_.openResult = -1; }},
      {"goto fails", [](NoticeWindowTest* t, MessagingLibrary*) { t->page_.gotoResult = -5; }},
      {"no database", [](NoticeWindowTest* t, MessagingLibrary*) { t->store_ = NoticeStore(std::string()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    window_.reset();
    Drain();
    page_ = Page{};
    store_ = NoticeStore(db_.path());
    MessagingLibrary m = ScriptedMessaging();
    c.arrange(this, &m);
    Open(m);
    // Open() has already required ShowNoticeWindow() to return true, so a failed set-up shows only
    // here and in the quit message that Drain() finds next.
    EXPECT_FALSE(window_->IsSetUp());
    EXPECT_TRUE(Drain());
    EXPECT_FALSE(surface_.visible);
    EXPECT_EQ(db_.Displayed("n1"), 0);
    // Comparing with `creates` covers both kinds of case: 0 and 0 when no page object was made, 1
    // and 1 when opening or going to the address failed after one was.
    EXPECT_EQ(page_.closes, page_.creates);  // a page object made so far is closed and released
    EXPECT_EQ(page_.releases, page_.creates);
  }
}

TEST_F(NoticeWindowTest, DatesNotCurrentOrPageNotShownOrSilentPageLeaveItPending) {
  Open(ScriptedMessaging());
  // A parameter of -1 reports that the page could not be shown, where 0 starts the slide.
  Send(kNoticeShown, -1);
  EXPECT_TRUE(Drain());
  EXPECT_FALSE(surface_.visible);
  EXPECT_EQ(db_.Displayed("n1"), 0);

  window_.reset();
  Drain();
  page_ = Page{};
  // Repeats the steps of Open() by hand because that sets 20 May; 1 June is the first day after
  // both notices expire.
  messaging_ = ScriptedMessaging();
  window_ = std::make_unique<NoticeWindow>(&surface_, &store_, &messaging_, &launcher_);
  window_->SetToday({2013, 6, 1});
  ASSERT_TRUE(window_->ShowNoticeWindow());
  EXPECT_FALSE(window_->IsSetUp());
  EXPECT_TRUE(Drain());
  // The date is decided before the library is asked for a page object.
  EXPECT_EQ(page_.creates, 0);

  // A page that never answers ends the program after the time limit.
  window_.reset();
  Drain();
  page_ = Page{};
  Open(ScriptedMessaging());
  // Checks both sides of the limit: one millisecond short of it the program still runs, and the
  // next one ends it.
  EXPECT_FALSE(Tick(kPageTimeLimitMs - 1));
  EXPECT_TRUE(Tick(1));
  EXPECT_EQ(db_.Displayed("n1"), 0);
  EXPECT_EQ(page_.releases, 1);
}

}  // namespace
}  // namespace dravnote
