#include "platform/Debug.h"

#include <cstdio>
#include <mutex>

namespace plat {
namespace {

std::mutex g_mutex;
std::function<void(std::string_view)> g_sink;

}  // namespace

void OutputDebugString(std::string_view line) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_sink) {
    g_sink(line);
  } else {
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
}

void SetDebugOutputSink(std::function<void(std::string_view)> sink) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_sink = std::move(sink);
}

}  // namespace plat
