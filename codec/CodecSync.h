#pragma once
// Locks, events, threads, sleeping and the tick count of the codec framework.

#include <cstdint>

#include "codec/CodecTypes.h"

constexpr uint32_t CodecInfinite = 0xFFFFFFFFu;

// A recursive critical section.
struct CodecLockObject;
using CodecLock = CodecLockObject*;

CodecLock CodecLockCreate();
CodecStatus CodecLockDestroy(CodecLock lock);  // null is ignored; 0
CodecStatus CodecLockEnter(CodecLock lock);    // 2 for null, else 0
CodecStatus CodecLockLeave(CodecLock lock);    // 2 for null, else 0

// Events: auto-reset for kind 1, manual-reset otherwise; created not signalled.
constexpr int32_t CodecEventAutoReset = 1;
constexpr int32_t CodecEventManualReset = 0;

struct CodecEventObject;
using CodecEvent = CodecEventObject*;

CodecEvent CodecEventCreate(int32_t kind);
CodecStatus CodecEventDestroy(CodecEvent event);  // 2 for null, else 0
// 0 when the event was signalled within `milliseconds` (CodecInfinite waits for ever; an
// auto-reset event is reset by the wait), 1 on time-out, 2 for null.
CodecStatus CodecEventWait(CodecEvent event, uint32_t milliseconds);
CodecStatus CodecEventSet(CodecEvent event);
CodecStatus CodecEventReset(CodecEvent event);

// Threads are created suspended and start running the routine when resumed.
using CodecThreadRoutine = uint32_t (*)(void* parameter);

struct CodecThreadObject;
using CodecThread = CodecThreadObject*;

CodecThread CodecThreadCreate(CodecThreadRoutine routine, void* parameter);  // null for a null routine
CodecStatus CodecThreadResume(CodecThread thread);  // 2 for null, 1 when already resumed, else 0
// 0 once the routine has returned, 1 on time-out or for a thread never resumed, 2 for null.
CodecStatus CodecThreadWait(CodecThread thread, uint32_t milliseconds);
// Releases the handle; the thread itself runs on (a thread never resumed ends without running).
CodecStatus CodecThreadClose(CodecThread thread);

CodecStatus CodecSleep(int32_t ignored, uint32_t milliseconds);
// Milliseconds since an arbitrary fixed start (wraps modulo 2^32).
uint32_t CodecTickCount();
