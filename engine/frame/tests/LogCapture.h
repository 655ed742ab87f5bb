// The engine's log, collected for the frame tests: a LogCapture installs the collecting print
// callback for one test and removes it afterwards; the lines gather in gLog.
#pragma once

#include <string>

#include "engine/KarvexFace.h"

namespace frametest {

inline std::string gLog;

inline void Collect(const char* text) {
  gLog += text;
}

class LogCapture {
 public:
  LogCapture() {
    gLog.clear();
    KVX_SetPrintf(Collect);
  }
  ~LogCapture() { KVX_SetPrintf(nullptr); }
};

}  // namespace frametest
