// The application over the platform's message queue: a modal loop blocked in the queue is woken by a
// call posted from another thread and returns the code the call gave it; frames come from the
// multimedia timer; headless input reaches elements through the queue; an idle loop sleeps.

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "ui/window/Modal.h"
#include "ui/window/PlatformHost.h"
#include "ui/window/PostedCalls.h"
#include "ui/window/tests/UiWindowFixture.h"

namespace uiwin {
namespace {

class PlatformHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetWindowSystem(&screen);
    app = CreateApplication();
    ASSERT_NE(app, nullptr);
    app->SetOption(kOptionUnitScale, 1);
    host = dynamic_cast<PlatformMessageHost*>(app->GetMessageWindowHost());
    ASSERT_NE(host, nullptr);
    ASSERT_NE(host->GetWindow(), nullptr);
    app->CreateWindow(plat::WS_VISIBLE, 0, L"test", 100, 100, 400, 300, nullptr, &window);
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    if (poster.joinable()) poster.join();
    if (window) Object::Dispose(window);
    if (app) Object::Dispose(app);
    plat::SetWindowSystem(nullptr);
  }
  // From another thread after `ms` of real time: a posted call that ends the innermost loop with `code`.
  void EndLoopLater(int ms, int32_t code) {
    Object* target = app;
    poster = std::thread([this, target, ms, code] {
      plat::Sleep(static_cast<uint32_t>(ms));
      while (!app->GetImageLoaderThread().PostCall(
          target,
          [](Object*, int32_t, const void* payload) {
            GetApplication()->GetInnermostModal()->EndModal(*static_cast<const int32_t*>(payload));
          },
          &code, sizeof code)) {
      }
    });
  }

  plat::HeadlessWindowSystem screen{1280, 1024};
  Application* app = nullptr;
  PlatformMessageHost* host = nullptr;
  Window* window = nullptr;
  std::thread poster;
};

int g_messages = 0;
void CountMessage(Object*, EventManager*, EventArgs*) {
  ++g_messages;
}

TEST_F(PlatformHostTest, AModalLoopWokenByAPostedCallReturnsItsCode) {
  std::vector<std::string> log;
  auto root = Own<LogElement>(&log, "root");
  window->SetContent(root.Get(), 1);
  Modal* dialog = nullptr;
  ASSERT_EQ(app->CreateModal(&dialog), 1);
  EndLoopLater(50, 7);
  EXPECT_EQ(dialog->Run(), 7);
  // The frames the multimedia timer armed laid the window out meanwhile.
  EXPECT_EQ(root->GetActualWidth(), 400);
  EXPECT_EQ(root->GetActualHeight(), 300);
  Object::Dispose(dialog);
}

TEST_F(PlatformHostTest, HeadlessInputReachesElementsThroughTheQueue) {
  std::vector<std::string> log;
  auto root = Own<LogElement>(&log, "root", kTouchAnyContacts);
  window->SetContent(root.Get(), 1);
  Modal* loop = nullptr;
  ASSERT_EQ(app->CreateModal(&loop), 1);
  for (int i = 0; i < 200 && root->GetActualWidth() != 400; ++i) {
    loop->RunOnce();
    plat::Sleep(2);
  }
  ASSERT_EQ(root->GetActualWidth(), 400);
  screen.MoveMouse(150, 130);  // client (50, 30)
  screen.PressButton(0);
  screen.ReleaseButton(0);
  for (int i = 0; i < 200 && log.size() < 3; ++i) loop->RunOnce();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], "root:MouseEnter");
  EXPECT_EQ(log[1], "root:TouchDown");
  EXPECT_EQ(log[2], "root:TouchUp");
  EXPECT_EQ(root->positions.at(0).x, 50);
  EXPECT_EQ(root->positions.at(0).y, 30);
  EXPECT_GE(host->GetNativePumps(), 1);
  Object::Dispose(loop);
}

TEST_F(PlatformHostTest, AnIdleLoopSleeps) {
  auto root = Own<Element>();
  window->SetContent(root.Get(), 1);
  Modal* dialog = nullptr;
  ASSERT_EQ(app->CreateModal(&dialog), 1);
  g_messages = 0;
  CallbackEntry counter{dialog, CountMessage};
  dialog->AddMessageFilter(&counter);
  // Layout frames, then 600 ms of nothing, then the call that ends the loop and its ten frames.
  EndLoopLater(600, 3);
  EXPECT_EQ(dialog->Run(), 3);
  // Each frame is three messages: two layout frames, the wake-up, the frame that runs the call (the
  // loop ends inside it). A loop that polled would take a message every few milliseconds.
  EXPECT_GE(g_messages, 4);
  EXPECT_LE(g_messages, 15) << "messages taken by the loop in 600 ms";
  EXPECT_EQ(host->GetNativePumps(), 0) << "no native input, no native pumps";
  dialog->RemoveMessageFilter(&counter);
  Object::Dispose(dialog);
}

// A test's manual clock that nobody moves on: no frame timer comes due, yet every posted call runs,
// the second one too (the pump still counts its frames down from the first).
TEST_F(PlatformHostTest, PostedCallsRunWhileTheManualClockStandsStill) {
  plat::ManualClock clock{5000};
  plat::ScopedClock scope(clock);
  Modal* loop = nullptr;
  ASSERT_EQ(app->CreateModal(&loop), 1);
  static int runs;
  runs = 0;
  auto runFor = [&](int wanted) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (runs < wanted && std::chrono::steady_clock::now() < until) {
      loop->RunOnce();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  for (int wanted = 1; wanted <= 2; ++wanted) {
    ASSERT_EQ(app->GetImageLoaderThread().PostCall(
                  app, [](Object*, int32_t, const void*) { ++runs; }, nullptr, 0),
              1);
    runFor(wanted);
    EXPECT_EQ(runs, wanted);
  }
  EXPECT_EQ(clock.NowMs(), 5000u);
  Object::Dispose(loop);
}

}  // namespace
}  // namespace uiwin
