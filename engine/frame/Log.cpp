/*
 * Sends log text and clock reads through two replaceable callbacks; without them, messages are
 * dropped and the time is 0.
 */
#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "engine/frame/Handle.h"

namespace {

// Process-wide; set and read from any thread.
std::atomic<KVX_PrintfCallback> gPrint{nullptr};
std::atomic<KVX_TimerCallback> gTimer{nullptr};

}  // namespace

KVX_API void KVX_SetPrintf(KVX_PrintfCallback callback) {
  gPrint.store(callback);
}

bool KVX_LogOn() {
  return gPrint.load() != nullptr;
}

KVX_API void KVX_SetTimer(KVX_TimerCallback callback) {
  gTimer.store(callback);
}

void KVX_PrintMessage(const char* format, ...) {
  // Loaded once, so a callback cleared by another thread after the test cannot turn the call into
  // a null one.
  const KVX_PrintfCallback print = gPrint.load();
  if (!print) return;
  char line[KVX_LOG_BUFFER_BYTES];
  va_list args;
  va_start(args, format);
  // Longer messages are cut to KVX_LOG_BUFFER_BYTES - 1 characters, still null-terminated.
  std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  print(line);
}

int32_t KVX_TimeNow() {
  const KVX_TimerCallback timer = gTimer.load();
  return timer ? timer() : 0;
}

void KVX_LogBanner(const char* name) {
  KVX_PrintMessage("\n=============%s============\n", name);
}

void KVX_LogError(const char* name, int32_t code) {
  KVX_PrintMessage("Error: %s=%d!!!\n", name, code);
}
