#pragma once
// The processors the calling thread may run on, as a bit mask (bit n: processor n; the first 64 only).

#include <cstdint>

namespace plat {

// Restricts the calling thread to the processors of `mask` and returns the mask it had before; 0 (and
// nothing changed) when the mask is 0 or names no processor the thread may use.
uint64_t SetThreadAffinityMask(uint64_t mask);
// The calling thread's mask now; 0 when it cannot be read.
uint64_t GetThreadAffinityMask();

}  // namespace plat
