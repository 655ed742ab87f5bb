/*
 * Passes each line to one destination, chosen per call: the installed sink, else standard error if
 * switched on, else none.
 */
#include "platform/Debug.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace plat {
namespace {

std::mutex g_mutex;
std::function<void(std::string_view)> g_sink;
std::atomic<bool> g_enabled{false};

}  // namespace

void OutputDebugString(std::string_view line) {
  // Still held while the sink runs, so a sink must not call OutputDebugString or
  // SetDebugOutputSink itself.
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_sink) {
    g_sink(line);
  } else if (g_enabled.load()) {
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
}

void SetDebugOutputEnabled(bool enabled) {
  g_enabled.store(enabled);
}

bool DebugOutputEnabled() {
  return g_enabled.load();
}

void SetDebugOutputSink(std::function<void(std::string_view)> sink) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_sink = std::move(sink);
}

}  // namespace plat
