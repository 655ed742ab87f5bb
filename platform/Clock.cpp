/*
 * Runs tick counts and sleeps off one process-wide clock, the steady system clock unless SetClock
 * puts another in its place. ManualClock counts the threads waiting on it, so that a controlling
 * thread can hold until they have arrived. The performance counter reads the steady clock directly
 * and ignores a replacement.
 */
#include "platform/Clock.h"

#include <chrono>
#include <thread>

namespace plat {
namespace {

class SystemClock final : public Clock {
 public:
  uint64_t NowMs() override {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
  }
  void WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                 uint64_t deadlineMs) override {
    const std::chrono::steady_clock::time_point deadline{std::chrono::milliseconds(deadlineMs)};
    cv.wait_until(lock, deadline);
  }
};

SystemClock g_systemClock;
std::atomic<Clock*> g_clock{nullptr};

}  // namespace

Clock& CurrentClock() {
  // Null stands for the system clock, so SetClock(nullptr) brings it back. The pointer isn't
  // owned: a replacement must outlive its use.
  Clock* c = g_clock.load();
  return c ? *c : g_systemClock;
}

void SetClock(Clock* clock) {
  g_clock.store(clock);
}

void ManualClock::WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                            uint64_t deadlineMs) {
  if (NowMs() >= deadlineMs) return;
  // The count changes and is announced under the clock's lock: the destructor, which waits for the
  // count to reach zero, cannot end the clock while the last waiter is still announcing it.
  {
    std::lock_guard<std::mutex> g(m_mutex);
    ++m_waiters;
    m_changed.notify_all();
  }
  // Returns after about a millisecond even if the deadline is still ahead, so callers must check
  // the time again in a loop, as Sleep does.
  cv.wait_for(lock, std::chrono::milliseconds(1));
  {
    std::lock_guard<std::mutex> g(m_mutex);
    --m_waiters;
    m_changed.notify_all();
  }
}

ManualClock::~ManualClock() {
  std::unique_lock<std::mutex> g(m_mutex);
  m_changed.wait(g, [&] { return m_waiters == 0; });
}

void ManualClock::AwaitWaiters(int count) {
  std::unique_lock<std::mutex> g(m_mutex);
  m_changed.wait(g, [&] { return m_waiters >= count; });
}

int ManualClock::Waiters() {
  std::lock_guard<std::mutex> g(m_mutex);
  return m_waiters;
}

uint64_t GetTickCount64() {
  return CurrentClock().NowMs();
}
uint32_t GetTickCount() {
  // Keeps the low 32 bits, so the count wraps to 0 after about 49.7 days.
  return static_cast<uint32_t>(CurrentClock().NowMs());
}

bool QueryPerformanceCounter(int64_t* count) {
  if (!count) return false;
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  *count = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  return true;
}

bool QueryPerformanceFrequency(int64_t* frequency) {
  if (!frequency) return false;
  *frequency = 1000000000;
  return true;
}

void Sleep(uint32_t ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  // Fetched once, so the deadline and the checks use the same clock even if SetClock runs
  // meanwhile.
  Clock& clock = CurrentClock();
  std::mutex m;
  std::condition_variable cv;
  std::unique_lock<std::mutex> lock(m);
  const uint64_t deadline = clock.NowMs() + ms;
  while (clock.NowMs() < deadline) clock.WaitUntil(cv, lock, deadline);
}

}  // namespace plat
