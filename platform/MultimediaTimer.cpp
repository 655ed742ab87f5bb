#include "platform/MultimediaTimer.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <queue>
#include <vector>

#include "platform/Clock.h"
#include "platform/Thread.h"

namespace plat {
namespace {

constexpr uint32_t kPeriodMin = 1;
constexpr uint32_t kPeriodMax = 1000000;

struct MmTimer {
  uint32_t delayMs = 0;
  bool periodic = false;
  LPTIMECALLBACK callback = nullptr;
  DWORD_PTR user = 0;
  Event* event = nullptr;  // not owned; set instead of calling back when not null
  uint64_t deadlineMs = 0;
};

struct Due {
  uint64_t deadlineMs;
  uint32_t id;
  uint64_t serial;  // must match the timer's, else the entry is stale
  bool operator>(const Due& o) const {
    return deadlineMs != o.deadlineMs ? deadlineMs > o.deadlineMs : serial > o.serial;
  }
};

class TimerThread {
 public:
  ~TimerThread() {
    {
      std::lock_guard<std::mutex> g(m_mutex);
      m_stop = true;
      m_changed.notify_all();
    }
    if (m_thread.HasThread()) m_thread.Join();
  }

  uint32_t Arm(const MmTimer& timer) {
    std::lock_guard<std::mutex> g(m_mutex);
    if (!m_thread.HasThread() && !m_thread.Start([this] { Run(); })) return 0;
    uint32_t id = m_nextId++;
    while (id == 0 || m_timers.count(id)) id = m_nextId++;
    auto& t = m_timers[id];
    t = timer;
    t.deadlineMs = CurrentClock().NowMs() + timer.delayMs;
    Schedule(id, t);
    m_changed.notify_all();
    return id;
  }

  MMRESULT Kill(uint32_t id) {
    if (id == 0) return MMSYSERR_INVALPARAM;
    std::unique_lock<std::mutex> lock(m_mutex);
    const bool armed = m_timers.erase(id) > 0;
    m_serials.erase(id);
    // A procedure of this timer that is running finishes before the caller goes on to free its data;
    // on the timer thread itself (a procedure killing a timer) there is nothing to wait for.
    if (CurrentThreadId() != m_thread.Id()) {
      m_changed.wait(lock, [&] { return m_running != id; });
    }
    return armed ? TIMERR_NOERROR : MMSYSERR_INVALPARAM;
  }

 private:
  void Schedule(uint32_t id, const MmTimer& t) {
    const uint64_t serial = m_nextSerial++;
    m_serials[id] = serial;
    m_due.push(Due{t.deadlineMs, id, serial});
  }

  void Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
      while (!m_due.empty()) {
        auto s = m_serials.find(m_due.top().id);
        if (s != m_serials.end() && s->second == m_due.top().serial) break;
        m_due.pop();
      }
      if (m_due.empty()) {
        m_changed.wait(lock);
        continue;
      }
      const Due next = m_due.top();
      const uint64_t now = CurrentClock().NowMs();
      if (next.deadlineMs > now) {
        CurrentClock().WaitUntil(m_changed, lock, next.deadlineMs);
        continue;
      }
      m_due.pop();
      MmTimer t = m_timers[next.id];
      if (t.periodic) {
        // Fixed rate; a thread that fell behind catches up with one call, not with a burst.
        auto& live = m_timers[next.id];
        live.deadlineMs = std::max(next.deadlineMs + t.delayMs, now);
        Schedule(next.id, live);
      } else {
        m_timers.erase(next.id);
        m_serials.erase(next.id);
      }
      if (t.event) {
        t.event->Set();
        continue;
      }
      m_running = next.id;
      lock.unlock();
      t.callback(next.id, 0, t.user, 0, 0);
      lock.lock();
      m_running = 0;
      m_changed.notify_all();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::map<uint32_t, MmTimer> m_timers;
  std::map<uint32_t, uint64_t> m_serials;
  std::priority_queue<Due, std::vector<Due>, std::greater<Due>> m_due;
  uint32_t m_nextId = 1;
  uint64_t m_nextSerial = 1;
  uint32_t m_running = 0;  // the timer whose procedure runs now
  bool m_stop = false;
  Thread m_thread;
};

TimerThread& Timers() {
  static TimerThread timers;
  return timers;
}

std::mutex g_periodMutex;
std::map<uint32_t, int32_t> g_periods;

}  // namespace

MMRESULT timeGetDevCaps(TIMECAPS* caps, uint32_t size) {
  if (!caps || size < sizeof(TIMECAPS)) return MMSYSERR_INVALPARAM;
  caps->wPeriodMin = kPeriodMin;
  caps->wPeriodMax = kPeriodMax;
  return TIMERR_NOERROR;
}

MMRESULT timeBeginPeriod(uint32_t periodMs) {
  if (periodMs < kPeriodMin || periodMs > kPeriodMax) return TIMERR_NOCANDO;
  std::lock_guard<std::mutex> g(g_periodMutex);
  ++g_periods[periodMs];
  return TIMERR_NOERROR;
}

MMRESULT timeEndPeriod(uint32_t periodMs) {
  std::lock_guard<std::mutex> g(g_periodMutex);
  auto it = g_periods.find(periodMs);
  if (it == g_periods.end()) return TIMERR_NOCANDO;
  if (--it->second == 0) g_periods.erase(it);
  return TIMERR_NOERROR;
}

int32_t TimerPeriodRequestsForTesting() {
  std::lock_guard<std::mutex> g(g_periodMutex);
  int32_t n = 0;
  for (const auto& p : g_periods) n += p.second;
  return n;
}

uint32_t timeGetTime() {
  return static_cast<uint32_t>(CurrentClock().NowMs());
}

uint32_t timeSetEvent(uint32_t delayMs, uint32_t /*resolutionMs*/, LPTIMECALLBACK callback, DWORD_PTR user,
                      uint32_t flags, Event* event) {
  if (delayMs < kPeriodMin || delayMs > kPeriodMax) return 0;
  MmTimer t;
  t.delayMs = delayMs;
  t.periodic = (flags & TIME_PERIODIC) != 0;
  t.user = user;
  if (flags & TIME_CALLBACK_EVENT_SET) {
    if (!event) return 0;
    t.event = event;
  } else {
    if (!callback) return 0;
    t.callback = callback;
  }
  return Timers().Arm(t);
}

MMRESULT timeKillEvent(uint32_t timerId) {
  return Timers().Kill(timerId);
}

}  // namespace plat
