#include "platform/Sync.h"

#include "platform/Clock.h"

namespace plat {

void Event::Set() {
  // Notified while the lock is held: a waiter that wakes and destroys the event must first take the
  // lock, so it cannot do so while the signal is still being given.
  std::lock_guard<std::mutex> lock(m_mutex);
  m_signalled = true;
  ++m_generation;
  if (m_manual) {
    m_cv.notify_all();
  } else {
    m_cv.notify_one();
  }
}

void Event::Reset() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_signalled = false;
}

bool Event::IsSignalled() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_signalled;
}

uint32_t Event::Wait(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(m_mutex);
  const uint64_t start = m_generation;
  // A manual-reset event releases everyone who waited when it was set, even if it was reset since.
  auto ready = [&] { return m_signalled || (m_manual && m_generation != start); };
  if (timeoutMs == INFINITE) {
    m_cv.wait(lock, ready);
  } else if (!ready()) {
    Clock& clock = CurrentClock();
    const uint64_t deadline = clock.NowMs() + timeoutMs;
    while (!ready()) {
      if (clock.NowMs() >= deadline) return WAIT_TIMEOUT;
      clock.WaitUntil(m_cv, lock, deadline);
    }
  }
  if (!m_manual) m_signalled = false;
  return WAIT_OBJECT_0;
}

}  // namespace plat
