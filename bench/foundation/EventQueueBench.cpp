// Event post-to-delivery latency and queue task throughput, each against a plain std::thread worker with a
// condition-variable queue, run side by side; the ratios are printed at the end.

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/MyOperationQueueMgr.h"
#include "foundation/MyThread.h"
#include "foundation/MyThreadTaskBase.h"
#include "platform/Sync.h"

namespace {

using namespace MyApp;

// The peer: one std::thread draining a deque of callables under a mutex and condition variable.
class PlainWorker {
 public:
  PlainWorker() : m_thread([this] { Loop(); }) {}
  // Stopping does not discard work: Loop returns only once the queue is empty, so the join waits
  // for every callable already posted.
  ~PlainWorker() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stop = true;
    }
    m_cv.notify_one();
    m_thread.join();
  }
  void Post(std::function<void()> f) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_queue.push_back(std::move(f));
    }
    m_cv.notify_one();
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      // The predicate is tested before sleeping and after each wake-up, so a post made while the
      // worker was busy is not lost.
      m_cv.wait(lock, [&] { return m_stop || !m_queue.empty(); });
      // An empty queue here means m_stop is set; with callables left, the loop goes on draining.
      if (m_queue.empty()) return;
      auto f = std::move(m_queue.front());
      m_queue.pop_front();
      // Run the callable unlocked, so that Post never has to wait for it to finish.
      lock.unlock();
      f();
      lock.lock();
    }
  }
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<std::function<void()>> m_queue;
  bool m_stop = false;
  // Declared last because members are constructed in this order: Loop starts at once and uses all
  // the others.
  std::thread m_thread;
};

// Both sides answer through the same event, so the difference is the delivery path.
struct Reply {
  // Auto reset lets one Wait consume one Set, so the next iteration starts unsignalled without an
  // explicit reset.
  plat::Event delivered{plat::EventReset::Auto};
  HRESULT On(uint32_t, uint32_t, CAppEventParam*) {
    delivered.Set();
    return S_OK;
  }
};

// Only one event is in flight at a time, so an iteration covers the post, the handler call and the
// wake-up of this thread.
void BM_EventLatency_EventThread(benchmark::State& state) {
  Reply reply;
  CAppAutoPtr<CMyThread> thread(new CMyThread);
  CAppAutoPtr<CAppEventHandler> handler(new CAppEventHandler(&Reply::On, &reply));
  thread->RegisterObserver(1, handler.Get());
  int32_t started = 0;
  thread->Start(&started);
  for (auto _ : state) {
    thread->PostEvent(1, 0, 0, nullptr);
    reply.delivered.Wait();
  }
  thread->Stop();
}
// The work happens on another thread, so wall-clock time is measured rather than this thread's CPU
// time.
BENCHMARK(BM_EventLatency_EventThread)->UseRealTime();

void BM_EventLatency_Plain(benchmark::State& state) {
  Reply reply;
  PlainWorker worker;
  for (auto _ : state) {
    worker.Post([&] { reply.On(0, 0, nullptr); });
    reply.delivered.Wait();
  }
}
BENCHMARK(BM_EventLatency_Plain)->UseRealTime();

// The label printed in main repeats this number as text; change both together.
constexpr int kBatch = 1000;

struct Counter {
  std::atomic<int> done{0};
  plat::Event all{plat::EventReset::Auto};
  void Hit() {
    // The atomic increment gives each value to one caller, so just one hit per batch sees 1000 and
    // signals.
    if (++done == kBatch) all.Set();
  }
};

class CountTask final : public CMyThreadTaskBase {
 public:
  explicit CountTask(Counter* c) : CMyThreadTaskBase(1, 0, 0, nullptr, false), m_counter(c) {}
  HRESULT Run() override {
    m_counter->Hit();
    return S_OK;
  }

 private:
  // Borrowed: the counter must outlive every queued task.
  Counter* m_counter;
};

void BM_QueueThroughput_OperationQueue(benchmark::State& state) {
  CMyOperationQueueMgr manager;
  CMyOperationQueue* queue = manager.CreateOperationQueue(nullptr, 1, false);
  Counter counter;
  for (auto _ : state) {
    // Wait returned only after the 1000th hit, so no earlier task can still increment. Without the
    // reset the count would run on to 2000 and never signal again.
    counter.done = 0;
    for (int i = 0; i < kBatch; ++i) queue->AddOperation(new CountTask(&counter), false);
    counter.all.Wait();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  // The counter is destroyed before the manager, being declared later, so close the manager while
  // the counter still exists.
  manager.Close();
}
BENCHMARK(BM_QueueThroughput_OperationQueue)->UseRealTime();

void BM_QueueThroughput_Plain(benchmark::State& state) {
  PlainWorker worker;
  Counter counter;
  for (auto _ : state) {
    counter.done = 0;
    for (int i = 0; i < kBatch; ++i) worker.Post([&] { counter.Hit(); });
    counter.all.Wait();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_QueueThroughput_Plain)->UseRealTime();

// Console output as usual, keeping each run's real time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      // Aggregate rows such as means are skipped. The key is the bare function name, without the
      // suffix UseRealTime adds, so main can look it up; with repetitions the last run wins.
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        times[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

void PrintRatio(const RatioReporter& r, const char* what, const std::string& ours, const std::string& peer) {
  auto a = r.times.find(ours), b = r.times.find(peer);
  // A benchmark left out by a command-line filter has no entry, and then no ratio is printed.
  // Times of 3000 and 2000 would give 1.50.
  if (a == r.times.end() || b == r.times.end() || b->second <= 0) return;
  std::printf(
      "%s: ours / plain std::thread+condition_variable = %.2f (time per iteration; below 1 is faster)\n",
      what, a->second / b->second);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  PrintRatio(reporter, "event post-to-delivery latency", "BM_EventLatency_EventThread",
             "BM_EventLatency_Plain");
  PrintRatio(reporter, "queue task throughput (1000 tasks)", "BM_QueueThroughput_OperationQueue",
             "BM_QueueThroughput_Plain");
  return 0;
}
