// Thread affinity over sched_getaffinity / sched_setaffinity on the calling thread (pid 0).

#include "platform/ThreadAffinity.h"

#include <sched.h>

namespace plat {
namespace {

uint64_t MaskOf(const cpu_set_t& set) {
  uint64_t mask = 0;
  for (int cpu = 0; cpu < 64 && cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set)) mask |= uint64_t{1} << cpu;
  return mask;
}

}  // namespace

uint64_t GetThreadAffinityMask() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return 0;
  return MaskOf(set);
}

uint64_t SetThreadAffinityMask(uint64_t mask) {
  if (mask == 0) return 0;
  cpu_set_t before;
  CPU_ZERO(&before);
  if (sched_getaffinity(0, sizeof(before), &before) != 0) return 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu = 0; cpu < 64 && cpu < CPU_SETSIZE; ++cpu)
    if (mask & (uint64_t{1} << cpu)) CPU_SET(cpu, &set);
  if (sched_setaffinity(0, sizeof(set), &set) != 0) return 0;
  const uint64_t previous = MaskOf(before);
  return previous;
}

}  // namespace plat
