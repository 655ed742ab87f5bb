/*
 * Keeps one process-wide atomic count; relaxed ordering is enough because the number publishes no
 * other data.
 */
#include "platform/GlContext.h"

#include <atomic>

namespace plat {
namespace {
std::atomic<uint64_t> g_foreignContexts{0};
}  // namespace

void NoteForeignGlContext() {
  g_foreignContexts.fetch_add(1, std::memory_order_relaxed);
}

uint64_t ForeignGlContextCount() {
  return g_foreignContexts.load(std::memory_order_relaxed);
}

}  // namespace plat
