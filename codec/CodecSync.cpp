#include "codec/CodecSync.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

struct CodecLockObject {
  std::recursive_mutex mutex;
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
  lock->mutex.lock();
  return CodecOk;
}

CodecStatus CodecLockLeave(CodecLock lock) {
  if (lock == nullptr) return CodecBadArgument;
  lock->mutex.unlock();
  return CodecOk;
}

struct CodecEventObject {
  std::mutex mutex;
  std::condition_variable cv;
  bool signalled = false;
  bool manual = false;
};

CodecEvent CodecEventCreate(int32_t kind) {
  auto* event = new (std::nothrow) CodecEventObject;
  if (event != nullptr) event->manual = kind != CodecEventAutoReset;
  return event;
}

CodecStatus CodecEventDestroy(CodecEvent event) {
  if (event == nullptr) return CodecBadArgument;
  delete event;
  return CodecOk;
}

CodecStatus CodecEventWait(CodecEvent event, uint32_t milliseconds) {
  if (event == nullptr) return CodecBadArgument;
  std::unique_lock<std::mutex> guard(event->mutex);
  auto ready = [event] { return event->signalled; };
  if (milliseconds == CodecInfinite) {
    event->cv.wait(guard, ready);
  } else if (!event->cv.wait_for(guard, std::chrono::milliseconds(milliseconds), ready)) {
    return 1;
  }
  if (!event->manual) event->signalled = false;
  return CodecOk;
}

CodecStatus CodecEventSet(CodecEvent event) {
  if (event == nullptr) return CodecBadArgument;
  {
    std::lock_guard<std::mutex> guard(event->mutex);
    event->signalled = true;
  }
  if (event->manual) {
    event->cv.notify_all();
  } else {
    event->cv.notify_one();
  }
  return CodecOk;
}

CodecStatus CodecEventReset(CodecEvent event) {
  if (event == nullptr) return CodecBadArgument;
  std::lock_guard<std::mutex> guard(event->mutex);
  event->signalled = false;
  return CodecOk;
}

namespace {

struct ThreadState {
  std::mutex mutex;
  std::condition_variable cv;
  bool resumed = false;
  bool cancelled = false;
  bool done = false;
};

}  // namespace

struct CodecThreadObject {
  std::shared_ptr<ThreadState> state;
  std::thread thread;
};

CodecThread CodecThreadCreate(CodecThreadRoutine routine, void* parameter) {
  if (routine == nullptr) return nullptr;
  auto* handle = new (std::nothrow) CodecThreadObject;
  if (handle == nullptr) return nullptr;
  try {
    handle->state = std::make_shared<ThreadState>();
    handle->thread = std::thread([state = handle->state, routine, parameter] {
      bool run;
      {
        std::unique_lock<std::mutex> guard(state->mutex);
        state->cv.wait(guard, [&] { return state->resumed || state->cancelled; });
        run = state->resumed;
      }
      if (run) routine(parameter);
      {
        std::lock_guard<std::mutex> guard(state->mutex);
        state->done = true;
      }
      state->cv.notify_all();
    });
  } catch (...) {
    delete handle;
    return nullptr;
  }
  return handle;
}

CodecStatus CodecThreadResume(CodecThread thread) {
  if (thread == nullptr) return CodecBadArgument;
  {
    std::lock_guard<std::mutex> guard(thread->state->mutex);
    if (thread->state->resumed || thread->state->cancelled) return 1;
    thread->state->resumed = true;
  }
  thread->state->cv.notify_all();
  return CodecOk;
}

CodecStatus CodecThreadWait(CodecThread thread, uint32_t milliseconds) {
  if (thread == nullptr) return CodecBadArgument;
  ThreadState& state = *thread->state;
  std::unique_lock<std::mutex> guard(state.mutex);
  if (!state.resumed) return 1;
  auto done = [&] { return state.done; };
  if (milliseconds == CodecInfinite) {
    state.cv.wait(guard, done);
  } else if (!state.cv.wait_for(guard, std::chrono::milliseconds(milliseconds), done)) {
    return 1;
  }
  return CodecOk;
}

CodecStatus CodecThreadClose(CodecThread thread) {
  if (thread == nullptr) return CodecOk;
  bool finished;
  {
    std::lock_guard<std::mutex> guard(thread->state->mutex);
    if (!thread->state->resumed) thread->state->cancelled = true;
    finished = thread->state->done;
  }
  thread->state->cv.notify_all();
  if (thread->thread.joinable()) {
    if (finished) {
      thread->thread.join();
    } else {
      thread->thread.detach();
    }
  }
  delete thread;
  return CodecOk;
}

CodecStatus CodecSleep(int32_t, uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  return CodecOk;
}

uint32_t CodecTickCount() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}
