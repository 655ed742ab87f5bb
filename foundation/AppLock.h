#pragma once
// The critical section an object owns to guard itself, and its scoped guard.

#include "platform/Sync.h"

namespace MyApp {

// Recursive for the owning thread.
class CAppLock {
 public:
  CAppLock() = default;
  CAppLock(const CAppLock&) = delete;
  CAppLock& operator=(const CAppLock&) = delete;

  void Lock() { m_cs.Enter(); }
  void Unlock() { m_cs.Leave(); }

 private:
  plat::CriticalSection m_cs;
};

// Enters the lock when made and leaves it when destroyed.
template <class Lock = CAppLock>
class CAppAutoLock_ {
 public:
  explicit CAppAutoLock_(Lock& lock) : m_lock(&lock) { m_lock->Lock(); }
  virtual ~CAppAutoLock_() { m_lock->Unlock(); }
  CAppAutoLock_(const CAppAutoLock_&) = delete;
  CAppAutoLock_& operator=(const CAppAutoLock_&) = delete;

 private:
  Lock* m_lock;
};

using CAppAutoLock = CAppAutoLock_<CAppLock>;

}  // namespace MyApp
