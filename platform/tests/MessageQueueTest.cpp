/*
 * Drives the window message queue through posting, filtering, dispatch, window creation and
 * destruction, sends between threads, timers and an outside event source. Window work runs on
 * threads started for each test, because queues and the t_seen log belong to a thread. The
 * recording procedures append to the vector t_seen points to, so a test sets the pointer before
 * the messages it wants and clears it while the vector is still alive. Timer tests that check due
 * times install a ManualClock before starting their thread and move it by hand. Where two threads
 * work together, an Event announces that handles and ids are stored, and WM_QUIT ends the loop
 * before the join.
 */
#include "platform/MessageQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/Sync.h"
#include "platform/Thread.h"

namespace {

using namespace plat;

// Each test runs on a thread of its own, so that it starts with an empty queue.
template <typename F>
void OnFreshThread(F body) {
  // Joining before the return lets a body capture the caller's locals by reference. A failed
  // ASSERT inside the body leaves only the body, and the test goes on after this call.
  std::thread(body).join();
}

struct Seen {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
// Null means that nothing is recorded. A procedure running on another thread sees that thread's
// own pointer, not the one set by the test.
thread_local std::vector<Seen>* t_seen = nullptr;

LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (t_seen) t_seen->push_back({message, wParam, lParam});
  if (message == WM_USER + 7) return static_cast<LRESULT>(wParam * 2);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND MessageWindow(WNDPROC proc = &RecordingProc) {
  HWND hwnd = CreateWindowExW(0, L"_TestMessageWindow", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              nullptr, nullptr);
  // The procedure is put in only after creation has returned, so messages sent while the window is
  // being created do not reach it. Tests about those messages register a class instead.
  if (hwnd) SetWindowLongPtrW(hwnd, GWLP_WNDPROC, static_cast<LONG_PTR>(reinterpret_cast<uintptr_t>(proc)));
  return hwnd;
}

// wParam numbers the messages in the order of posting. The filters take out 2, 4 and 3, and the
// last unfiltered read gets 1, so a filtered removal must leave the other messages in place.
TEST(MessageQueue, PostedMessagesComeOutInOrderThroughTheFilters) {
  OnFreshThread([] {
    HWND a = MessageWindow();
    HWND b = MessageWindow();
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(PostMessageW(a, WM_USER + 1, 1, 0));
    EXPECT_TRUE(PostMessageW(b, WM_USER + 2, 2, 0));
    EXPECT_TRUE(PostMessageW(nullptr, WM_USER + 3, 3, 0));  // a thread message
    EXPECT_TRUE(PostMessageW(a, WM_APP, 4, 0));

    MSG m;
    // Peek without removing sees the first message and leaves it.
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.wParam, 1u);
    // Handle filter, range filter, thread-only filter.
    ASSERT_TRUE(PeekMessageW(&m, b, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.wParam, 2u);
    ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_APP, WM_APP, PM_REMOVE));
    EXPECT_EQ(m.wParam, 4u);
    ASSERT_TRUE(PeekMessageW(&m, HWND_THREAD_ONLY, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_EQ(m.hwnd, nullptr);
    EXPECT_FALSE(PeekMessageW(&m, b, 0, 0, PM_REMOVE));
    ASSERT_EQ(GetMessageW(&m, nullptr, 0, 0), 1);
    EXPECT_EQ(m.hwnd, a);
    EXPECT_EQ(m.wParam, 1u);
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));

    MSG bad;
    HWND gone = MessageWindow();
    DestroyWindow(gone);
    // The answer for a window that is gone is -1, which counts as true. That is why the message
    // loops here test for a result above 0.
    EXPECT_EQ(GetMessageW(&bad, gone, 0, 0), -1);
    EXPECT_FALSE(PostMessageW(gone, WM_USER, 0, 0));
    DestroyWindow(a);
    DestroyWindow(b);
  });
}

TEST(MessageQueue, DispatchRunsTheWindowProcedureAndQuitComesAfterPostedMessages) {
  OnFreshThread([] {
    std::vector<Seen> seen;
    t_seen = &seen;
    HWND w = MessageWindow();
    seen.clear();
    PostMessageW(w, WM_USER + 5, 5, 55);
    // The quit is requested between two posts, yet it must come out after both: the loop
    // dispatches 5 and 6, then ends with the exit code 3 in wParam.
    PostQuitMessage(3);
    PostMessageW(w, WM_USER + 6, 6, 66);
    MSG m;
    int dispatched = 0;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
      DispatchMessageW(&m);
      ++dispatched;
    }
    EXPECT_EQ(dispatched, 2);
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 3u);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].message, WM_USER + 5);
    EXPECT_EQ(seen[0].lParam, 55);
    EXPECT_EQ(seen[1].message, WM_USER + 6);
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));  // the quit was taken
    DestroyWindow(w);
    // DestroyWindow still logs through t_seen, so the pointer is cleared after it and before the
    // vector goes.
    t_seen = nullptr;
  });
}

TEST(MessageQueue, GetMessageTimeIsThePostTimeOfTheLastMessageTaken) {
  ManualClock clock(5000);
  // Declared after the clock, so it is destroyed first and the clock outlives its use.
  ScopedClock use(clock);
  OnFreshThread([&] {
    PostMessageW(nullptr, WM_USER, 0, 0);
    clock.Advance(40);
    PostMessageW(nullptr, WM_USER, 1, 0);
    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    // The clock already reads 5040 here, so 5000 can only be the time kept with the message when
    // it was posted.
    EXPECT_EQ(GetMessageTime(), 5000u);
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(GetMessageTime(), 5040u);
  });
}

LRESULT CreateProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* log = t_seen;
  // Logged before it is handled, so a message comes ahead of those its handling sends: WM_CLOSE
  // stands before the WM_DESTROY it leads to.
  if (log) log->push_back({message, wParam, lParam});
  if (message == WM_NCCREATE || message == WM_CREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(static_cast<uintptr_t>(lParam));
    // Only the two creation messages carry a CREATESTRUCTW in lParam. The creation parameter must
    // point to an int, as it is read without a null check: 1 refuses at WM_NCCREATE by answering
    // 0, 2 refuses at WM_CREATE by answering -1, and 0 lets the window be made.
    const int refuse = *static_cast<int*>(cs->lpCreateParams);
    if (message == WM_NCCREATE && refuse == 1) return 0;
    if (message == WM_CREATE && refuse == 2) return -1;
    if (message == WM_CREATE) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 42);
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST(MessageQueue, CreateAndDestroySendTheirMessagesAndCreationCanBeRefused) {
  ASSERT_TRUE(RegisterClassW(L"_TestCreateClass", &CreateProc));
  EXPECT_FALSE(RegisterClassW(L"_TestCreateClass", &CreateProc));
  OnFreshThread([] {
    for (int refuse : {0, 1, 2}) {
      std::vector<Seen> seen;
      // Set before the window is made, because its first messages are sent inside CreateWindowExW.
      t_seen = &seen;
      HWND w = CreateWindowExW(0, L"_TestCreateClass", L"title", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                               &refuse);
      std::vector<UINT> order;
      for (const auto& s : seen) order.push_back(s.message);
      if (refuse == 0) {
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(order, (std::vector<UINT>{WM_NCCREATE, WM_CREATE}));
        EXPECT_EQ(GetWindowLongPtrW(w, GWLP_USERDATA), 42);
        EXPECT_EQ(GetClassNameW(w), L"_TestCreateClass");
        EXPECT_EQ(FindWindowW(L"_TestCreateClass", L"title"), w);
        EXPECT_EQ(GetWindowThreadProcessId(w), CurrentThreadId());
        seen.clear();
        EXPECT_TRUE(SendMessageW(w, WM_CLOSE, 0, 0) == 0);  // the default procedure destroys it
        order.clear();
        for (const auto& s : seen) order.push_back(s.message);
        EXPECT_EQ(order, (std::vector<UINT>{WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
        EXPECT_FALSE(IsWindow(w));
      } else if (refuse == 1) {
        EXPECT_EQ(w, nullptr);
        // Refused at the first message, the window gets WM_NCDESTROY but no WM_DESTROY. Refused at
        // WM_CREATE, it gets both.
        EXPECT_EQ(order, (std::vector<UINT>{WM_NCCREATE, WM_NCDESTROY}));
      } else {
        EXPECT_EQ(w, nullptr);
        EXPECT_EQ(order, (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
      }
      t_seen = nullptr;
    }
  });
  // Every window of the class is gone by now: one was closed and two were refused.
  EXPECT_TRUE(UnregisterClassW(L"_TestCreateClass"));
}

TEST(MessageQueue, DestroyDropsQueuedMessagesTimersAndChildrenAndBelongsToTheOwner) {
  OnFreshThread([] {
    HWND parent = MessageWindow();
    HWND child = CreateWindowExW(0, L"_TestChild", nullptr, 0, 0, 0, 0, 0, parent, nullptr, nullptr, nullptr);
    ASSERT_TRUE(parent && child);
    EXPECT_EQ(GetParent(child), parent);
    EXPECT_EQ(GetParent(parent), nullptr);
    PostMessageW(parent, WM_USER, 0, 0);
    PostMessageW(child, WM_USER, 0, 0);
    SetTimer(parent, 5, 10, nullptr);
    // Starts as true, so the check below passes only if the other thread's call really answered
    // false.
    bool destroyedElsewhere = true;
    std::thread([&] { destroyedElsewhere = DestroyWindow(parent); }).join();
    EXPECT_FALSE(destroyedElsewhere);
    EXPECT_TRUE(DestroyWindow(parent));
    EXPECT_FALSE(IsWindow(child));
    // False means the timer is no longer there: it went with its window.
    EXPECT_FALSE(KillTimer(parent, 5));
    MSG m;
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(DestroyWindow(parent));
  });
}

TEST(MessageQueue, SendFromAnotherThreadRunsOnTheOwnerAndWaitsForTheResult) {
  std::atomic<HWND> window{nullptr};
  std::atomic<uint32_t> ranOn{0};
  std::atomic<bool> sawInSend{false};
  // A lambda turned into a plain WNDPROC cannot capture anything, so static pointers lead it to
  // the test's local variables.
  static std::atomic<uint32_t>* s_ranOn;
  static std::atomic<bool>* s_sawInSend;
  s_ranOn = &ranOn;
  s_sawInSend = &sawInSend;
  Event ready(EventReset::Manual);
  uint32_t ownerId = 0;
  std::thread owner([&] {
    ownerId = CurrentThreadId();
    window = MessageWindow(+[](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
      if (msg == WM_USER + 7) {
        s_ranOn->store(CurrentThreadId());
        s_sawInSend->store(InSendMessage());
        return static_cast<LRESULT>(w) + 100;
      }
      return DefWindowProcW(h, msg, w, l);
    });
    // Set only after the thread id and the window are stored, so the waiting thread can use both.
    ready.Set();
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    DestroyWindow(window);
  });
  ready.Wait();
  EXPECT_EQ(SendMessageW(window, WM_USER + 7, 5, 0), 105);
  EXPECT_EQ(ranOn.load(), ownerId);
  EXPECT_TRUE(sawInSend.load());
  EXPECT_FALSE(InSendMessage());
  // Ends the owner's loop, which then destroys the window on the thread it belongs to.
  PostThreadMessageW(ownerId, WM_QUIT, 0, 0);
  owner.join();
  // The owner has ended: its window is gone and a send answers 0 at once.
  EXPECT_EQ(SendMessageW(window, WM_USER + 7, 5, 0), 0);
  EXPECT_FALSE(PostThreadMessageW(ownerId, WM_USER, 0, 0));
}

// A sends to B, whose procedure sends back to A: A handles that while it waits.
TEST(MessageQueue, ThreadsSendingToEachOtherDoNotDeadlock) {
  static std::atomic<HWND> s_a{nullptr}, s_b{nullptr};
  Event ready(EventReset::Manual);
  uint32_t bThread = 0;
  std::thread b([&] {
    bThread = CurrentThreadId();
    s_b = MessageWindow(+[](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
      // While this send waits, thread A is itself waiting inside its send to B. With w = 4, A's
      // procedure answers 40 and this one returns 41.
      if (msg == WM_USER + 1) return SendMessageW(s_a, WM_USER + 2, w, 0) + 1;
      return DefWindowProcW(h, msg, w, l);
    });
    ready.Set();
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    DestroyWindow(s_b);
  });
  ready.Wait();
  OnFreshThread([] {
    s_a = MessageWindow(+[](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
      if (msg == WM_USER + 2) return static_cast<LRESULT>(w) * 10;
      return DefWindowProcW(h, msg, w, l);
    });
    EXPECT_EQ(SendMessageW(s_b, WM_USER + 1, 4, 0), 41);
    DestroyWindow(s_a);
  });
  PostThreadMessageW(bThread, WM_QUIT, 0, 0);
  b.join();
}

std::atomic<int> g_timerProcCalls{0};
// Counts only WM_TIMER calls. The counter is global because a timer procedure gets no pointer to
// test data, so the test that uses it sets it to 0 first.
void CountingTimerProc(HWND, UINT message, UINT_PTR, uint32_t) {
  if (message == WM_TIMER) ++g_timerProcCalls;
}

TEST(MessageQueue, WindowTimersFireOnceWhenDueAndRestartFromRetrieval) {
  ManualClock clock(1000);
  ScopedClock use(clock);
  OnFreshThread([&] {
    HWND w = MessageWindow();
    MSG m;
    EXPECT_EQ(SetTimer(w, 121, 30, nullptr), 121u);
    // The period of 3 acts as 10: set at 1000, the timer is silent at 1009 and due at 1010.
    EXPECT_EQ(SetTimer(w, 7, 3, nullptr), 7u);  // raised to the minimum
    clock.Advance(9);
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    clock.Advance(1);
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_TIMER);
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_TRUE(KillTimer(w, 7));
    EXPECT_FALSE(KillTimer(w, 7));

    clock.Advance(19);  // t = 29
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    clock.Advance(100);  // many periods pass: still one WM_TIMER
    PostMessageW(w, WM_USER, 0, 0);
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER);  // posted messages come before timers
    // Looking without removing must not use up the due timer, as the next call still has to find
    // it.
    ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_TIMER);
    EXPECT_EQ(m.wParam, 121u);
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    // The timer was taken at 1129, so with a period of 30 it is due again at 1159, which is now.
    clock.Advance(30);
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.wParam, 121u);
    // Restarting moves the deadline.
    clock.Advance(20);
    // Now 1179. The old deadline was 1189 and the new one is 1209, so the check at 1199 tells them
    // apart.
    SetTimer(w, 121, 30, nullptr);
    clock.Advance(20);
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    DestroyWindow(w);
  });
}

TEST(MessageQueue, ThreadTimersAndTimerProceduresGoThroughDispatch) {
  ManualClock clock(1000);
  ScopedClock use(clock);
  g_timerProcCalls = 0;
  OnFreshThread([&] {
    const UINT_PTR id = SetTimer(nullptr, 0, 50, &CountingTimerProc);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(SetTimer(nullptr, id, 50, &CountingTimerProc), id);  // an existing thread timer restarts
    const UINT_PTR other = SetTimer(nullptr, 0, 50, nullptr);
    EXPECT_NE(other, id);
    // Removed before the clock moves, so that only the first timer is due at 1050.
    EXPECT_TRUE(KillTimer(nullptr, other));
    clock.Advance(50);
    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, HWND_THREAD_ONLY, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_TIMER);
    EXPECT_EQ(m.wParam, id);
    DispatchMessageW(&m);
    EXPECT_EQ(g_timerProcCalls.load(), 1);
    // A WM_TIMER naming a procedure of no live timer runs nothing.
    KillTimer(nullptr, id);
    // m still holds the message taken earlier, with its timer now killed. The count must stay at
    // 1.
    DispatchMessageW(&m);
    EXPECT_EQ(g_timerProcCalls.load(), 1);
  });
}

TEST(MessageQueue, GetMessageSleepsUntilTheNextTimerOnTheInstalledClock) {
  ManualClock clock(1000);
  ScopedClock use(clock);
  std::atomic<bool> got{false};
  std::thread loop([&] {
    HWND w = MessageWindow();
    SetTimer(w, 1, 200, nullptr);
    MSG m;
    GetMessageW(&m, nullptr, 0, 0);
    got = m.message == WM_TIMER && m.wParam == 1;
    DestroyWindow(w);
  });
  // Without this wait the clock could move before the timer is set. The deadline would then be
  // 1400 with the clock resting at 1200, and the join would never return.
  clock.AwaitWaiters(1);
  EXPECT_FALSE(got.load());
  clock.Advance(200);
  loop.join();
  EXPECT_TRUE(got.load());
}

// Stands in for an outside event system. Each pending event becomes one posted message and Pump
// returns at once; with none pending, a nonzero wait blocks until Wake, whatever its length, and a
// zero wait returns directly.
class ScriptedSource final : public MessageSource {
 public:
  void Pump(uint32_t waitMs) override {
    ++pumps;
    lastWait = waitMs;
    if (pending > 0) {
      --pending;
      PostMessageW(nullptr, WM_USER + 9, 0, 0);
      return;
    }
    if (waitMs != 0) woken.Wait();
  }
  void Wake() override {
    ++wakes;
    woken.Set();
  }
  std::atomic<int> pumps{0}, wakes{0};
  std::atomic<uint32_t> lastWait{0};
  // A plain int, as only the loop thread touches it while the loop runs. The counters are atomic
  // because other threads wake the source and the test reads them.
  int pending = 0;
  Event woken{EventReset::Auto};
};

TEST(MessageQueue, AnOutsideSourceFeedsTheQueueAndIsWokenByOtherThreadsPosts) {
  ScriptedSource source;
  std::atomic<uint32_t> loopThread{0};
  Event installed(EventReset::Manual);
  std::vector<UINT> got;
  std::thread loop([&] {
    loopThread = CurrentThreadId();
    SetMessageSource(&source);
    source.pending = 1;
    MSG m;
    // Peek pumps once without waiting; the event it moved in comes out.
    EXPECT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 9u);
    EXPECT_EQ(source.lastWait.load(), 0u);
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    // The owning thread is not waiting in its source while it posts or sets a timer: no wake-up for
    // that (one would end the next wait at once).
    PostMessageW(nullptr, WM_USER + 2, 0, 0);
    // Far enough off that it does not come due during the test and add a message.
    SetTimer(nullptr, 0, 100000, nullptr);
    EXPECT_EQ(source.wakes.load(), 0);
    EXPECT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 2u);
    installed.Set();
    // Now GetMessage blocks inside the source until another thread posts.
    while (GetMessageW(&m, nullptr, 0, 0) > 0) got.push_back(m.message);
    // Detached on the thread that installed it, before that thread ends.
    SetMessageSource(nullptr);
  });
  installed.Wait();
  PostThreadMessageW(loopThread, WM_USER + 1, 0, 0);
  PostThreadMessageW(loopThread, WM_QUIT, 0, 0);
  loop.join();
  EXPECT_EQ(got, (std::vector<UINT>{WM_USER + 1}));
  // Not an exact count: how many posts find the loop waiting depends on how the threads are
  // scheduled.
  EXPECT_GE(source.wakes.load(), 1);
}

}  // namespace
