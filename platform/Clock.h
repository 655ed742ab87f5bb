#pragma once
// Time: tick counts, the performance counter, Sleep, and the clock behind every timed wait.
//
// Timed waits (events, joins, Sleep) measure their time-out on the current clock. The system clock is the
// steady clock; tests install a ManualClock so that a time-out passes when the test says so, not after a
// real delay. Install a clock before the threads that wait on it start, and remove it after they end.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace plat {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary start; never goes backwards.
  virtual uint64_t NowMs() = 0;
  // Blocks on `cv` (whose mutex `lock` holds) until it is notified or the clock reaches `deadlineMs`.
  // May return early; callers re-test their condition and the deadline.
  virtual void WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                         uint64_t deadlineMs) = 0;
};

// The clock timed waits use now: the installed one, else the system clock.
Clock& CurrentClock();
// Installs `clock` (null restores the system clock).
void SetClock(Clock* clock);

// A clock that moves only when told to. Waiters poll it in short real-time slices, so Advance needs no
// cooperation from them.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(uint64_t startMs = 1000) : m_now(startMs) {}
  // Waits for threads still inside a timed wait on this clock (a long-lived thread, such as the
  // multimedia timer thread, may be there when a test ends); each leaves within a slice.
  ~ManualClock() override;
  uint64_t NowMs() override { return m_now.load(); }
  void WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                 uint64_t deadlineMs) override;

  void Advance(uint64_t ms) { m_now.fetch_add(ms); }
  // Blocks until at least `count` threads are inside a timed wait on this clock.
  void AwaitWaiters(int count);
  int Waiters();

 private:
  std::atomic<uint64_t> m_now;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_waiters = 0;
};

// Installs a clock for the lifetime of the guard.
class ScopedClock {
 public:
  explicit ScopedClock(Clock& clock) { SetClock(&clock); }
  ~ScopedClock() { SetClock(nullptr); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
};

// Milliseconds on the current clock; the 32-bit form wraps as the system's tick count does.
uint64_t GetTickCount64();
uint32_t GetTickCount();

// High-resolution counter of the system clock (never the injected one), for measurements.
bool QueryPerformanceCounter(int64_t* count);
bool QueryPerformanceFrequency(int64_t* frequency);

// Sleeps `ms` milliseconds on the current clock; 0 yields the processor.
void Sleep(uint32_t ms);

}  // namespace plat
