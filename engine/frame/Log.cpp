#include <cstdarg>
#include <cstdio>

#include "engine/frame/Handle.h"

namespace {

KVX_PrintfCallback gPrint = nullptr;
KVX_TimerCallback gTimer = nullptr;

}  // namespace

KVX_API void KVX_SetPrintf(KVX_PrintfCallback callback) {
  gPrint = callback;
}

KVX_API void KVX_SetTimer(KVX_TimerCallback callback) {
  gTimer = callback;
}

void KVX_PrintMessage(const char* format, ...) {
  KVX_PrintfCallback print = gPrint;
  if (!print) return;
  char line[KVX_LOG_BUFFER_BYTES];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  print(line);
}

int32_t KVX_TimeNow() {
  KVX_TimerCallback timer = gTimer;
  return timer ? timer() : 0;
}

void KVX_LogBanner(const char* name) {
  KVX_PrintMessage("\n=============%s============\n", name);
}

void KVX_LogError(const char* name, int32_t code) {
  KVX_PrintMessage("Error: %s=%d!!!\n", name, code);
}
