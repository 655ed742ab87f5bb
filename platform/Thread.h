#pragma once
// Threads with 32-bit ids, timed joins and priorities.
//
// Ids are given by this layer: nonzero, unique for the process's lifetime and increasing in creation
// order. A thread that this layer did not start gets its id on its first CurrentThreadId call.

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "platform/Result.h"

namespace plat {

uint32_t CurrentThreadId();

// The system's id of this process (the same number other processes see for it).
uint32_t CurrentProcessId();

// The number of processors the system reports (at least 1).
uint32_t ProcessorCount();

// Windows-numbered thread priorities, as SetPriority takes them.
constexpr int32_t THREAD_PRIORITY_IDLE = -15;
constexpr int32_t THREAD_PRIORITY_LOWEST = -2;
constexpr int32_t THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int32_t THREAD_PRIORITY_NORMAL = 0;
constexpr int32_t THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int32_t THREAD_PRIORITY_HIGHEST = 2;
constexpr int32_t THREAD_PRIORITY_TIME_CRITICAL = 15;

class Thread {
 public:
  Thread() = default;
  // A thread still running is left to run on (as closing its handle would); one that ended is joined.
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts `body` on a new thread. False when the system cannot make one (nothing then runs).
  bool Start(std::function<void()> body);
  // True from a successful Start until Join succeeds or Detach.
  bool HasThread() const { return m_thread.joinable(); }
  uint32_t Id() const { return m_id; }

  // WAIT_OBJECT_0 once the thread has ended (then it is joined and the id is 0); WAIT_TIMEOUT when it is
  // still running after `timeoutMs`; WAIT_FAILED without a thread or when called on the thread itself.
  uint32_t Join(uint32_t timeoutMs = INFINITE);
  // Lets the thread run on without this object.
  void Detach();
  // Maps the Windows priority onto the thread's nice value; false when the system refuses.
  bool SetPriority(int32_t priority);

 private:
  struct State;
  std::thread m_thread;
  std::shared_ptr<State> m_state;
  uint32_t m_id = 0;
};

// Makes the next `count` Thread::Start calls fail, for testing what callers do then.
void FailThreadStartsForTesting(int count);

}  // namespace plat
