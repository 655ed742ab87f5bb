/*
 * Tests event registration, queueing and delivery, first with a service that the test pumps by
 * hand and then with one that delivers on its own thread. Handlers write to one static log guarded
 * by a mutex, and the tests compare that log with the expected delivery order. The threaded tests
 * use manual-reset events to hold a handler in place, which makes the queue contents predictable
 * before the thread goes on. Both fixtures empty the log in SetUp, because it outlives each test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/AppEventServBase.h"
#include "foundation/MyThread.h"
#include "platform/Debug.h"
#include "platform/Sync.h"

namespace {

using namespace MyApp;

// A service pumped by the test itself: PostEvent only queues.
class ManualService final : public CAppEventServBase {
 public:
  // Packs the arguments into a record and queues it without urgency. A full queue makes
  // EnqueueEvent return false, which becomes E_FAIL here.
  HRESULT PostEvent(int32_t id, uint32_t w, uint32_t l, CAppEventParam* p) override {
    AppEventRecord r;
    r.id = id;
    r.wparam = w;
    r.lparam = l;
    r.param = p;
    return EnqueueEvent(r, false) ? S_OK : E_FAIL;
  }
  // Queues ahead of the waiting events. The result is dropped, so a caller that cares about a full
  // queue must call EnqueueEvent itself.
  void Urgent(int32_t id, uint32_t w) {
    AppEventRecord r;
    r.id = id;
    r.wparam = w;
    EnqueueEvent(r, true);
  }
};

// Records what its handlers see, in delivery order.
class Recorder {
 public:
  // The answer is what each handler of this recorder returns, which lets a test steer how dispatch
  // goes on.
  explicit Recorder(std::string name, HRESULT answer = S_OK) : m_name(std::move(name)), m_answer(answer) {}
  HRESULT OnEvent(uint32_t w, uint32_t, CAppEventParam*) {
    Log(m_name + ":" + std::to_string(w));
    return m_answer;
  }
  HRESULT OnOther(uint32_t w, uint32_t, CAppEventParam*) {
    Log(m_name + ".other:" + std::to_string(w));
    return m_answer;
  }

  // Returns the log and leaves it empty in one locked step, so each check sees just what was
  // logged since the previous one.
  static std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(s_mutex);
    return std::exchange(s_log, {});
  }
  static void Log(std::string s) {
    std::lock_guard<std::mutex> lock(s_mutex);
    s_log.push_back(std::move(s));
  }

 private:
  std::string m_name;
  HRESULT m_answer;
  static inline std::mutex s_mutex;
  // Shared by all recorders, so the relative order of different handlers shows up in a single
  // list.
  static inline std::vector<std::string> s_log;
};

template <class C>
CAppAutoPtr<CAppEventHandler> Handler(HRESULT (C::*m)(uint32_t, uint32_t, CAppEventParam*), C* target) {
  // Tests often pass Get() of this temporary straight to RegisterObserver. The temporary is gone
  // at the end of that statement, so the service has to hold its own reference.
  return CAppAutoPtr<CAppEventHandler>(new CAppEventHandler(m, target));
}

// Pumps until a call reports that it took nothing. A handler that posts a new event on every
// delivery would keep this loop running.
void PumpAll(CAppEventServBase& s) {
  while (s.PumpEvents() != 0) {
  }
}

// Captures diagnostic lines for the lifetime of the guard.
class DebugLines {
 public:
  DebugLines() {
    // The sink captures this, so it has to be removed before the object's members go away; the
    // destructor does that. The lock is there because a line may come from a service thread while
    // the test reads.
    plat::SetDebugOutputSink([this](std::string_view l) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_lines.emplace_back(l);
    });
  }
  ~DebugLines() { plat::SetDebugOutputSink({}); }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

class EventService : public ::testing::Test {
 protected:
  void SetUp() override { Recorder::Take(); }
  CAppAutoPtr<ManualService> service{new ManualService};
};

// Equality goes by the target object. The second registration for a succeeds but adds nothing and
// does not replace the first, so the log shows "a:1" once and no "a.other:1".
TEST_F(EventService, SameTargetRegistersOnceWhateverTheMemberFunction) {
  Recorder a("a"), b("b");
  EXPECT_EQ(service->RegisterObserver(7, Handler(&Recorder::OnEvent, &a).Get()), S_OK);
  EXPECT_EQ(service->RegisterObserver(7, Handler(&Recorder::OnOther, &a).Get()), S_OK);  // equal: no change
  EXPECT_EQ(service->RegisterObserver(7, Handler(&Recorder::OnEvent, &b).Get()), S_OK);
  EXPECT_EQ(service->RegisterObserver(7, nullptr), E_FAIL);
  EXPECT_EQ(service->DispatchEvent(7, 1, 0, nullptr), S_OK);
  EXPECT_EQ(Recorder::Take(), (std::vector<std::string>{"a:1", "b:1"}));
}

TEST_F(EventService, HandlerEqualityFollowsClassAndTarget) {
  struct Other {
    HRESULT On(uint32_t, uint32_t, CAppEventParam*) { return S_OK; }
  } other;
  Recorder a("a"), b("b");
  auto ha = Handler(&Recorder::OnEvent, &a);
  bool eq = true;
  // With nothing to compare against, the call fails and is not answered with "not equal".
  EXPECT_EQ(ha->IsEqual(nullptr, &eq), E_FAIL);
  const struct {
    // Same target with another member function is equal; another target, another class or no
    // callback at all is not.
    CAppAutoPtr<CAppEventHandler> h;
    bool equal;
  } cases[] = {
      {Handler(&Recorder::OnOther, &a), true},
      {Handler(&Recorder::OnEvent, &b), false},
      {Handler(&Other::On, &other), false},
      {CAppAutoPtr<CAppEventHandler>(new CAppEventHandler(nullptr)), false},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(ha->IsEqual(c.h.Get(), &eq), S_OK);
    EXPECT_EQ(eq, c.equal);
  }
  EXPECT_EQ(cases[3].h->Invoke(0, 0, nullptr), E_FAIL);  // a handler without a callback
}

// The first handler's answer becomes the result of the dispatch, and the second handler is not
// called, so its E_FAIL does not appear.
TEST_F(EventService, StopDeliveryAnswerEndsDispatch) {
  Recorder stopper("first", MYAPP_S_STOP_DELIVERY), second("second", E_FAIL);
  service->RegisterObserver(5, Handler(&Recorder::OnEvent, &stopper).Get());
  service->RegisterObserver(5, Handler(&Recorder::OnEvent, &second).Get());
  EXPECT_EQ(service->DispatchEvent(5, 9, 0, nullptr), MYAPP_S_STOP_DELIVERY);
  EXPECT_EQ(Recorder::Take(), (std::vector<std::string>{"first:9"}));

  // Without the stop answer every handler runs and the last one's result is the result.
  Recorder plain("plain");
  service->RegisterObserver(6, Handler(&Recorder::OnEvent, &plain).Get());
  service->RegisterObserver(6, Handler(&Recorder::OnEvent, &second).Get());
  EXPECT_EQ(service->DispatchEvent(6, 1, 0, nullptr), E_FAIL);
  EXPECT_EQ(Recorder::Take(), (std::vector<std::string>{"plain:1", "second:1"}));
}

// Direct dispatch reports the missing observer, while pumping takes the event off the queue and
// counts it. The second pump returning 0 shows that it is not kept for an observer that may
// register later.
TEST_F(EventService, EventWithoutObserverIsConsumed) {
  EXPECT_EQ(service->DispatchEvent(404, 0, 0, nullptr), MYAPP_E_NO_OBSERVER);
  service->PostEvent(404, 0, 0, nullptr);
  EXPECT_EQ(service->PumpEvents(), 1);
  EXPECT_EQ(service->PumpEvents(), 0);
}

// The urgent event is posted last and delivered first; the other three keep their posting order.
TEST_F(EventService, UrgentEventGoesBeforeQueuedOnes) {
  Recorder r("r");
  service->RegisterObserver(1, Handler(&Recorder::OnEvent, &r).Get());
  for (uint32_t w : {1u, 2u, 3u}) service->PostEvent(1, w, 0, nullptr);
  service->Urgent(1, 99);
  PumpAll(*service);
  EXPECT_EQ(Recorder::Take(), (std::vector<std::string>{"r:99", "r:1", "r:2", "r:3"}));
}

TEST_F(EventService, QueueHoldsAtMost65535Events) {
  DebugLines debug;
  // Fills the queue to the brim with nothing pumping it, so the next event is the first to be
  // refused.
  for (int i = 0; i < 65535; ++i) ASSERT_EQ(service->PostEvent(1, 0, 0, nullptr), S_OK);
  AppEventRecord extra;
  extra.id = 1;
  EXPECT_FALSE(service->EnqueueEvent(extra, true));  // urgent or not, a full queue refuses
  EXPECT_EQ(service->QueuedEventCount(), 65535u);
  // One refused event gives exactly one diagnostic line.
  EXPECT_EQ(debug.Lines(), (std::vector<std::string>{"Event queue overflow, please check your logic!\n"}));
  // Pumping makes room, after which the queue accepts events again.
  service->PumpEvents();
  EXPECT_TRUE(service->EnqueueEvent(extra, false));
}

// Three events wait: 10 and 11 for id 1, and 20 for id 2. Removing a leaves all three because b
// still observes id 1; removing b purges 10 and 11, so one event is left and b receives just 20.
TEST_F(EventService, UnregisteringTheLastHandlerPurgesThatIdOnly) {
  Recorder a("a"), b("b");
  auto ha = Handler(&Recorder::OnEvent, &a);
  service->RegisterObserver(1, ha.Get());
  service->RegisterObserver(1, Handler(&Recorder::OnEvent, &b).Get());
  service->RegisterObserver(2, Handler(&Recorder::OnEvent, &b).Get());
  service->PostEvent(1, 10, 0, nullptr);
  service->PostEvent(2, 20, 0, nullptr);
  service->PostEvent(1, 11, 0, nullptr);

  EXPECT_EQ(service->UnregisterObserver(1, ha.Get()), S_OK);  // b still observes 1: nothing purged
  EXPECT_EQ(service->QueuedEventCount(), 3u);
  EXPECT_EQ(service->UnregisterObserver(1, Handler(&Recorder::OnOther, &b).Get()), S_OK);  // equal handler
  EXPECT_EQ(service->QueuedEventCount(), 1u);
  PumpAll(*service);
  EXPECT_EQ(Recorder::Take(), (std::vector<std::string>{"b:20"}));

  DebugLines debug;
  // Removing a handler that is no longer registered still succeeds, but leaves a diagnostic line.
  EXPECT_EQ(service->UnregisterObserver(1, ha.Get()), S_OK);
  EXPECT_EQ(debug.Lines(),
            (std::vector<std::string>{
                "CAppThreadEventQueue::UnregisterObserver, szType= has been unregistered before.\n"}));
  EXPECT_EQ(service->UnregisterObserver(2, nullptr), E_FAIL);
}

// Unregisters itself (and its neighbour) while being delivered to.
class SelfRemover {
 public:
  SelfRemover(CAppEventServBase* s) : m_service(s) {}
  HRESULT On(uint32_t, uint32_t, CAppEventParam*) {
    // Runs inside DispatchEvent, so the list of observers changes while the service is delivering
    // from it.
    m_service->UnregisterObserver(3, m_self.Get());
    m_self = nullptr;  // the service's private list keeps the handler alive until dispatch ends
    Recorder::Log("removed");
    return S_OK;
  }
  CAppEventServBase* m_service;
  CAppAutoPtr<CAppEventHandler> m_self;
};

// The first dispatch logs "removed" and still reaches the next handler with "after:1", so the
// removal does not make delivery skip a neighbour. The second dispatch finds just that neighbour.
TEST_F(EventService, HandlersMayUnregisterThemselvesDuringDelivery) {
  SelfRemover remover(service.Get());
  remover.m_self = Handler(&SelfRemover::On, &remover);
  Recorder after("after");
  service->RegisterObserver(3, remover.m_self.Get());
  service->RegisterObserver(3, Handler(&Recorder::OnEvent, &after).Get());
  EXPECT_EQ(service->DispatchEvent(3, 1, 0, nullptr), S_OK);
  EXPECT_EQ(service->DispatchEvent(3, 2, 0, nullptr), S_OK);
  EXPECT_EQ(Recorder::Take(), (std::vector<std::string>{"removed", "after:1", "after:2"}));
}

// Counts references to one shared int to see when queued parameters are released. The local
// pointer plus four queued payloads make 5; removing both events with id 2 leaves 3; clearing the
// queue leaves 1. Id 9 matches nothing and does not make the call fail.
TEST_F(EventService, RemoveQueuedEventsAndClearReleaseParameters) {
  struct Payload {
    std::shared_ptr<int> alive;
  };
  auto alive = std::make_shared<int>(0);
  for (int32_t id : {1, 2, 3, 2}) {
    CAppAutoPtr<CAppEventParam> p(new CAppEventParam(Payload{alive}));
    service->PostEvent(id, 0, 0, p.Get());
  }
  EXPECT_EQ(alive.use_count(), 5);
  const int32_t ids[] = {2, 9};
  // A null list and a count of zero are both refused, and neither touches the queue.
  EXPECT_EQ(service->RemoveQueuedEvents(nullptr, 1), E_FAIL);
  EXPECT_EQ(service->RemoveQueuedEvents(ids, 0), E_FAIL);
  EXPECT_EQ(service->RemoveQueuedEvents(ids, 2), S_OK);
  EXPECT_EQ(service->QueuedEventCount(), 2u);
  EXPECT_EQ(alive.use_count(), 3);
  service->ClearQueue();
  EXPECT_EQ(alive.use_count(), 1);
}

// ---- the thread that delivers its own events ----

class Listener {
 public:
  HRESULT On(uint32_t w, uint32_t, CAppEventParam* p) {
    // The text is non-null just when a parameter came along and holds a std::wstring, so "+param"
    // in the log also proves that the value is still readable.
    const std::wstring* text = p ? p->GetValueAs<std::wstring>() : nullptr;
    Recorder::Log(std::to_string(w) + (text ? "+param" : ""));
    // Stored, like the log entry, before any event is set, so a test that waited for done or
    // blocked can read both.
    threadId = plat::CurrentThreadId();
    if (w == kBlock) {
      // Tells the test that the thread is inside the handler, then holds it there. While it waits,
      // nothing else is delivered and posted events pile up in the queue.
      blocked.Set();
      release.Wait();
    }
    if (w == kLast) done.Set();
    return S_OK;
  }
  static constexpr uint32_t kBlock = 1000;
  static constexpr uint32_t kLast = 2000;
  std::atomic<uint32_t> threadId{0};
  // Manual reset keeps the event set, so it makes no difference whether the test waits before or
  // after the handler signals.
  plat::Event blocked{plat::EventReset::Manual};
  plat::Event release{plat::EventReset::Manual};
  plat::Event done{plat::EventReset::Manual};
};

class EventThread : public ::testing::Test {
 protected:
  void SetUp() override {
    Recorder::Take();
    // The handler keeps a plain pointer to listener, which is why listener is declared before
    // thread: members are destroyed in reverse order, so the listener goes last.
    thread->RegisterObserver(kId, Handler(&Listener::On, &listener).Get());
  }
  void StartThread() {
    int32_t started = -1;
    ASSERT_EQ(thread->Start(&started), S_OK);
    ASSERT_EQ(started, 1);
  }
  // Posts an event that holds the thread inside its handler until listener.release is set.
  void Block() {
    ASSERT_EQ(thread->PostEvent(kId, Listener::kBlock, 0, nullptr), S_OK);
    // Returning just after the handler has begun means that the blocking event has already left
    // the queue.
    listener.blocked.Wait();
  }
  static constexpr int32_t kId = 20000001;
  Listener listener;
  CAppAutoPtr<CMyThread> thread{new CMyThread};
};

TEST_F(EventThread, DeliversOnItsOwnThreadAndRefusesWhileStopped) {
  // A refused post is not kept for a later start either, as the count of 0 shows.
  EXPECT_EQ(thread->PostEvent(kId, 1, 0, nullptr), MYAPP_E_SERVICE_STOPPED);
  EXPECT_EQ(thread->QueuedEventCount(), 0u);
  StartThread();
  int32_t started = -1;
  // A second start reports that the thread is running and sets the flag to 0, meaning that this
  // call started nothing.
  EXPECT_EQ(thread->Start(&started), MYAPP_E_ALREADY_STARTED);
  EXPECT_EQ(started, 0);
  // The missing out pointer is reported even though the thread is already running.
  EXPECT_EQ(thread->Start(nullptr), E_FAIL);

  CAppAutoPtr<CAppEventParam> param(new CAppEventParam(std::wstring(L"x")));
  EXPECT_EQ(thread->PostEvent(kId, Listener::kLast, 0, param.Get()), S_OK);
  param = nullptr;  // the queued event holds its own reference
  listener.done.Wait();
  EXPECT_EQ(listener.threadId.load(), thread->GetThreadId());
  EXPECT_NE(listener.threadId.load(), plat::CurrentThreadId());
  EXPECT_EQ(Recorder::Take(), (std::vector<std::string>{"2000+param"}));

  EXPECT_EQ(thread->Stop(), S_OK);
  EXPECT_EQ(thread->GetThreadId(), 0u);
  // Stopping a stopped service is not an error.
  EXPECT_EQ(thread->Stop(), S_OK);
  EXPECT_EQ(thread->PostEvent(kId, 1, 0, nullptr), MYAPP_E_SERVICE_STOPPED);
}

TEST_F(EventThread, UrgentPostOvertakesEventsQueuedWhileBusy) {
  StartThread();
  // Without the block the thread could deliver 1 before the urgent post arrives, and the order
  // would depend on timing.
  Block();
  for (uint32_t w : {1u, 2u, 3u}) thread->PostEvent(kId, w, 0, nullptr);
  thread->PostEvent(kId, 9, 0, nullptr, true);
  thread->PostEvent(kId, Listener::kLast, 0, nullptr);
  listener.release.Set();
  listener.done.Wait();
  // "1000" comes first because its handler logs before it blocks.
  EXPECT_EQ(Recorder::Take(), (std::vector<std::string>{"1000", "9", "1", "2", "3", "2000"}));
}

TEST_F(EventThread, PostIntoAFullQueueReportsTheDrop) {
  DebugLines debug;
  StartThread();
  Block();
  // Id kId + 1 has no observer, so these events fill the queue without adding to the log. The
  // blocking event no longer takes up a place, hence room for all 65535.
  for (int i = 0; i < 65535; ++i) ASSERT_EQ(thread->PostEvent(kId + 1, 0, 0, nullptr), S_OK);
  EXPECT_EQ(thread->PostEvent(kId, Listener::kLast, 0, nullptr), E_FAIL);  // dropped, and said so
  EXPECT_EQ(debug.Lines().size(), 1u);
  // Stop waits for the running handler, so the handler must be let go first or the next call would
  // not return.
  listener.release.Set();
  thread->Stop();
  EXPECT_EQ(Recorder::Take(), (std::vector<std::string>{"1000"}));
}

TEST_F(EventThread, StopDropsQueuedEventsAndRestartIsFresh) {
  StartThread();
  const uint32_t firstId = thread->GetThreadId();
  Block();
  for (uint32_t w : {1u, 2u, 3u}) thread->PostEvent(kId, w, 0, nullptr);

  std::atomic<bool> stopped{false};
  plat::Thread stopper;
  // Stop has to run on a second thread here, because it waits for the handler that this thread
  // still holds back.
  ASSERT_TRUE(stopper.Start([&] {
    thread->Stop();
    stopped = true;
  }));
  // Once posts are refused the stop has begun; the handler is still held, so nothing more was delivered.
  while (thread->PostEvent(kId + 1, 0, 0, nullptr) != MYAPP_E_SERVICE_STOPPED) std::this_thread::yield();
  // The handler is still held, so Stop cannot have returned yet.
  EXPECT_FALSE(stopped.load());
  listener.release.Set();
  stopper.Join();
  EXPECT_TRUE(stopped.load());
  // Events 1, 2 and 3 were waiting when the stop began. They are discarded, not delivered on the
  // way out, so the log holds just the blocking event.
  EXPECT_EQ(thread->QueuedEventCount(), 0u);
  EXPECT_EQ(Recorder::Take(), (std::vector<std::string>{"1000"}));

  listener.release.Reset();
  StartThread();
  EXPECT_NE(thread->GetThreadId(), firstId);
  thread->PostEvent(kId, Listener::kLast, 0, nullptr);
  listener.done.Wait();
  // The observer registered in SetUp still works after the restart, and nothing queued before the
  // stop comes back.
  EXPECT_EQ(Recorder::Take(), (std::vector<std::string>{"2000"}));
}

TEST_F(EventThread, FailedStartLeavesTheServiceStopped) {
  // Makes the next thread start fail, and just that one, so StartThread below succeeds on the same
  // object.
  plat::FailThreadStartsForTesting(1);
  int32_t started = -1;
  EXPECT_EQ(thread->Start(&started), E_FAIL);
  EXPECT_EQ(started, 0);
  EXPECT_EQ(thread->PostEvent(kId, 1, 0, nullptr), MYAPP_E_SERVICE_STOPPED);
  // There is no thread to change the priority of until a start succeeds.
  EXPECT_EQ(thread->SetPriority(plat::THREAD_PRIORITY_LOWEST), E_FAIL);
  StartThread();
  EXPECT_EQ(thread->SetPriority(plat::THREAD_PRIORITY_LOWEST), S_OK);
}

// Hooks run on the thread, at its start and end.
class HookedThread final : public CMyThread {
 public:
  // The hooks are virtual, so the thread has to end while this class is still whole. Leaving that
  // to the base destructor could let the thread run after the overrides and atomics are gone.
  ~HookedThread() override { Stop(); }
  void OnRunBegin() override { begin = plat::CurrentThreadId(); }
  void OnRunEnd() override { end = plat::CurrentThreadId(); }
  std::atomic<uint32_t> begin{0}, end{0};
};

TEST(EventThreadHooks, RunOnTheThreadAtStartAndEnd) {
  CAppAutoPtr<HookedThread> t(new HookedThread);
  int32_t started = 0;
  ASSERT_EQ(t->Start(&started), S_OK);
  // Read before Stop, since the id is 0 afterwards.
  const uint32_t id = t->GetThreadId();
  t->Stop();
  // Stop returns after the thread has finished, so both hooks have run by now.
  EXPECT_EQ(t->begin.load(), id);
  EXPECT_EQ(t->end.load(), id);
}

}  // namespace
