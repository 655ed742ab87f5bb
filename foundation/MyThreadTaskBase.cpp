/*
 * Manages the completion event that lets a caller wait for a task. The event exists only if the
 * constructor was asked for it; it is manual-reset, so a signal given before Wait still lets the
 * waiter through.
 */
#include "foundation/MyThreadTaskBase.h"

namespace MyApp {

CMyThreadTaskBase::CMyThreadTaskBase(uint32_t taskType, uint32_t value1, uint32_t value2,
                                     CAppEventParam* param, bool wait, int32_t priority)
    : m_taskType(taskType), m_value1(value1), m_value2(value2), m_param(param), m_priority(priority) {
  if (wait) m_done = std::make_unique<plat::Event>(plat::EventReset::Manual);
}

void CMyThreadTaskBase::Cancel(int32_t /*flag*/, int32_t /*reserved*/) {
  Signal();
}

void CMyThreadTaskBase::OnComplete() {
  Signal();
  // Released now, since others may hold the finished task for longer.
  m_param = nullptr;
}

BOOL CMyThreadTaskBase::Wait() {
  if (!m_done) return 1;
  return m_done->Wait() == plat::WAIT_OBJECT_0 ? 1 : 0;
}

void CMyThreadTaskBase::Drop() {
  SetState(kDropped);
  Signal();
}

}  // namespace MyApp
