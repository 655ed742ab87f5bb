#pragma once
// Multimedia timers: one-shot and periodic timers served by one timer thread of the process.
//
// timeSetEvent arms a timer that, when due, either calls a procedure on the timer thread or sets an
// Event. The thread starts with the first timer and waits on plat::CurrentClock(), so a ManualClock
// drives these timers in tests. timeKillEvent from any other thread returns only once a procedure of
// that timer that is running has returned, so the caller may free what the procedure uses; from inside
// the procedure itself it just stops the timer. The timer resolution is a no-op here (the thread is as
// exact as the system's sleeps), but the period bookkeeping keeps the system's rules.

#include <cstdint>

#include "platform/Result.h"
#include "platform/Sync.h"

namespace plat {

using MMRESULT = uint32_t;
using DWORD_PTR = uint64_t;

// (timer id, message (0), user data, 0, 0), called on the timer thread.
using LPTIMECALLBACK = void (*)(uint32_t timerId, uint32_t message, DWORD_PTR user, DWORD_PTR dw1,
                                DWORD_PTR dw2);

constexpr uint32_t TIME_ONESHOT = 0x0000;
constexpr uint32_t TIME_PERIODIC = 0x0001;
constexpr uint32_t TIME_CALLBACK_FUNCTION = 0x0000;
constexpr uint32_t TIME_CALLBACK_EVENT_SET = 0x0010;
constexpr uint32_t TIME_KILL_SYNCHRONOUS = 0x0100;

constexpr MMRESULT TIMERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT TIMERR_NOCANDO = 97;

struct TIMECAPS {
  uint32_t wPeriodMin = 0;
  uint32_t wPeriodMax = 0;
};

// The shortest and longest delay and period (1 ms .. 1,000,000 ms).
MMRESULT timeGetDevCaps(TIMECAPS* caps, uint32_t size);
// Counted requests for a finer resolution; each Begin wants its End. TIMERR_NOCANDO outside the caps,
// or for an End without its Begin.
MMRESULT timeBeginPeriod(uint32_t periodMs);
MMRESULT timeEndPeriod(uint32_t periodMs);
// How many Begin calls are not matched by an End yet (all periods together), for tests.
int32_t TimerPeriodRequestsForTesting();

// Milliseconds on the current clock, wrapping at 2^32.
uint32_t timeGetTime();

// Arms a timer due `delayMs` from now (periodic: every `delayMs`). With TIME_CALLBACK_EVENT_SET
// `callback` is ignored and `event` is set; otherwise `callback` is called with `user`. Returns the
// timer's id (nonzero), or 0 for a delay outside the caps, a missing callback or event, or no thread.
uint32_t timeSetEvent(uint32_t delayMs, uint32_t resolutionMs, LPTIMECALLBACK callback, DWORD_PTR user,
                      uint32_t flags, Event* event = nullptr);
// Stops the timer: TIMERR_NOERROR, or MMSYSERR_INVALPARAM for an id that is not armed.
MMRESULT timeKillEvent(uint32_t timerId);

}  // namespace plat
