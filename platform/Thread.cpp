#include "platform/Thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <system_error>

#include "platform/Sync.h"

namespace plat {
namespace {

std::atomic<uint32_t> g_nextId{1};
std::atomic<int> g_failStarts{0};
thread_local uint32_t t_id = 0;

uint32_t NewId() {
  uint32_t id = g_nextId.fetch_add(1);
  if (id == 0) id = g_nextId.fetch_add(1);  // after a wrap, 0 stays "no thread"
  return id;
}

int NiceFor(int32_t priority) {
  if (priority <= THREAD_PRIORITY_IDLE) return 19;
  if (priority >= THREAD_PRIORITY_TIME_CRITICAL) return -20;
  return std::clamp(-5 * priority, -20, 19);
}

}  // namespace

struct Thread::State {
  Event started{EventReset::Manual};
  Event finished{EventReset::Manual};
  std::atomic<pid_t> tid{0};
};

uint32_t CurrentThreadId() {
  if (t_id == 0) t_id = NewId();
  return t_id;
}

uint32_t CurrentProcessId() {
  return static_cast<uint32_t>(getpid());
}

uint32_t ProcessorCount() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<uint32_t>(n) : 1u;
}

void FailThreadStartsForTesting(int count) {
  g_failStarts.store(count);
}

Thread::~Thread() {
  if (!m_thread.joinable()) return;
  if (m_state->finished.IsSignalled() && m_thread.get_id() != std::this_thread::get_id()) {
    m_thread.join();
  } else {
    m_thread.detach();
  }
}

bool Thread::Start(std::function<void()> body) {
  if (m_thread.joinable() || !body) return false;
  int fail = g_failStarts.load();
  while (fail > 0 && !g_failStarts.compare_exchange_weak(fail, fail - 1)) {
  }
  if (fail > 0) return false;

  auto state = std::make_shared<State>();
  const uint32_t id = NewId();
  try {
    m_thread = std::thread([state, id, body = std::move(body)] {
      t_id = id;
      state->tid.store(static_cast<pid_t>(syscall(SYS_gettid)));
      state->started.Set();
      body();
      state->finished.Set();
    });
  } catch (const std::system_error&) {
    return false;
  }
  m_state = std::move(state);
  m_id = id;
  return true;
}

uint32_t Thread::Join(uint32_t timeoutMs) {
  if (!m_thread.joinable() || m_thread.get_id() == std::this_thread::get_id()) return WAIT_FAILED;
  if (m_state->finished.Wait(timeoutMs) != WAIT_OBJECT_0) return WAIT_TIMEOUT;
  m_thread.join();
  m_state.reset();
  m_id = 0;
  return WAIT_OBJECT_0;
}

void Thread::Detach() {
  if (m_thread.joinable()) m_thread.detach();
  m_state.reset();
  m_id = 0;
}

bool Thread::SetPriority(int32_t priority) {
  if (!m_thread.joinable()) return false;
  m_state->started.Wait();
  return setpriority(PRIO_PROCESS, static_cast<id_t>(m_state->tid.load()), NiceFor(priority)) == 0;
}

}  // namespace plat
