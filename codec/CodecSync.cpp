#include "codec/CodecSync.h"

#include <chrono>
#include <memory>
#include <new>
#include <thread>

#include "platform/Clock.h"
#include "platform/Sync.h"
#include "platform/Thread.h"

// Locks, events, threads, sleeping and the tick count are the platform layer's; this file only
// gives them the framework's handles and status numbers.

struct CodecLockObject {
  plat::CriticalSection section;
};

CodecLock CodecLockCreate() {
  return new (std::nothrow) CodecLockObject;
}

CodecStatus CodecLockDestroy(CodecLock lock) {
  delete lock;
  return CodecOk;
}

CodecStatus CodecLockEnter(CodecLock lock) {
  if (lock == nullptr) return CodecBadArgument;
  lock->section.Enter();
  return CodecOk;
}

CodecStatus CodecLockLeave(CodecLock lock) {
  if (lock == nullptr) return CodecBadArgument;
  lock->section.Leave();
  return CodecOk;
}

namespace {

static_assert(CodecInfinite == plat::INFINITE);

// The framework's waits answer 0 when signalled and 1 on time-out.
constexpr CodecStatus kWaitTimedOut = 1;

CodecStatus WaitStatus(uint32_t platformResult) {
  return platformResult == plat::WAIT_OBJECT_0 ? CodecOk : kWaitTimedOut;
}

}  // namespace

struct CodecEventObject {
  explicit CodecEventObject(plat::EventReset reset) : event(reset) {}
  plat::Event event;
};

CodecEvent CodecEventCreate(int32_t kind) {
  return new (std::nothrow)
      CodecEventObject(kind == CodecEventAutoReset ? plat::EventReset::Auto : plat::EventReset::Manual);
}

CodecStatus CodecEventDestroy(CodecEvent event) {
  if (event == nullptr) return CodecBadArgument;
  delete event;
  return CodecOk;
}

CodecStatus CodecEventWait(CodecEvent event, uint32_t milliseconds) {
  if (event == nullptr) return CodecBadArgument;
  return WaitStatus(event->event.Wait(milliseconds));
}

CodecStatus CodecEventSet(CodecEvent event) {
  if (event == nullptr) return CodecBadArgument;
  event->event.Set();
  return CodecOk;
}

CodecStatus CodecEventReset(CodecEvent event) {
  if (event == nullptr) return CodecBadArgument;
  event->event.Reset();
  return CodecOk;
}

namespace {

// Shared by a thread and its handle: the thread waits at `gate` until it is resumed (and runs the
// routine) or its handle is closed first (and ends without running it).
struct ThreadState {
  plat::CriticalSection section;  // guards resumed and cancelled
  bool resumed = false;
  bool cancelled = false;
  plat::Event gate{plat::EventReset::Manual};
  plat::Event done{plat::EventReset::Manual};
};

}  // namespace

struct CodecThreadObject {
  std::shared_ptr<ThreadState> state;
  plat::Thread thread;  // closing a handle lets a running thread run on, and joins one that ended
};

CodecThread CodecThreadCreate(CodecThreadRoutine routine, void* parameter) {
  if (routine == nullptr) return nullptr;
  auto* handle = new (std::nothrow) CodecThreadObject;
  if (handle == nullptr) return nullptr;
  try {
    handle->state = std::make_shared<ThreadState>();
  } catch (...) {
    delete handle;
    return nullptr;
  }
  const bool started = handle->thread.Start([state = handle->state, routine, parameter] {
    state->gate.Wait();
    bool run;
    {
      plat::ScopedLock guard(state->section);
      run = state->resumed;
    }
    if (run) routine(parameter);
    state->done.Set();
  });
  if (!started) {
    delete handle;
    return nullptr;
  }
  return handle;
}

CodecStatus CodecThreadResume(CodecThread thread) {
  if (thread == nullptr) return CodecBadArgument;
  ThreadState& state = *thread->state;
  {
    plat::ScopedLock guard(state.section);
    if (state.resumed || state.cancelled) return kWaitTimedOut;
    state.resumed = true;
  }
  state.gate.Set();
  return CodecOk;
}

CodecStatus CodecThreadWait(CodecThread thread, uint32_t milliseconds) {
  if (thread == nullptr) return CodecBadArgument;
  ThreadState& state = *thread->state;
  {
    plat::ScopedLock guard(state.section);
    if (!state.resumed) return kWaitTimedOut;
  }
  return WaitStatus(state.done.Wait(milliseconds));
}

CodecStatus CodecThreadClose(CodecThread thread) {
  if (thread == nullptr) return CodecOk;
  ThreadState& state = *thread->state;
  {
    plat::ScopedLock guard(state.section);
    if (!state.resumed) state.cancelled = true;
  }
  state.gate.Set();
  delete thread;
  return CodecOk;
}

// The codec's waits are for another thread's real work (the write-behind writer, a drain), so they
// run in real time whatever clock the program's timers follow: on a test's hand-moved clock a wait
// that only the waiting thread could end would never end.
CodecStatus CodecSleep(int32_t, uint32_t milliseconds) {
  if (milliseconds == 0) {
    std::this_thread::yield();
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
  return CodecOk;
}

uint32_t CodecTickCount() {
  return plat::GetTickCount();
}
