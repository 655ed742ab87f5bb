#pragma once
// Critical sections and events.
//
// A CriticalSection is recursive for the thread that holds it. An Event is auto-reset (Set releases one
// waiter, and the wait that returns consumes the signal) or manual-reset (signalled until Reset; a Set
// releases every thread waiting at that moment even when a Reset follows at once). Finite waits run on
// plat::CurrentClock().

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/Result.h"

namespace plat {

class CriticalSection {
 public:
  CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter() { m_mutex.lock(); }
  bool TryEnter() { return m_mutex.try_lock(); }
  void Leave() { m_mutex.unlock(); }

  // BasicLockable, so std::lock_guard and std::condition_variable_any accept it.
  void lock() { Enter(); }
  void unlock() { Leave(); }

 private:
  std::recursive_mutex m_mutex;
};

class ScopedLock {
 public:
  explicit ScopedLock(CriticalSection& cs) : m_cs(cs) { m_cs.Enter(); }
  ~ScopedLock() { m_cs.Leave(); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  CriticalSection& m_cs;
};

enum class EventReset { Auto, Manual };

class Event {
 public:
  explicit Event(EventReset reset, bool initiallySignalled = false)
      : m_manual(reset == EventReset::Manual), m_signalled(initiallySignalled) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  // WAIT_OBJECT_0 when signalled within `timeoutMs` (INFINITE: no limit), else WAIT_TIMEOUT.
  uint32_t Wait(uint32_t timeoutMs = INFINITE);
  // The state without waiting or consuming an auto-reset signal.
  bool IsSignalled();

 private:
  const bool m_manual;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_signalled;
  uint64_t m_generation = 0;  // counts Set calls on a manual-reset event
};

}  // namespace plat
