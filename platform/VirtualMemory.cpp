#include "platform/VirtualMemory.h"

#include <cstdint>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace plat {

void* ReservePages(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void ReleasePages(void* base, size_t bytes) {
  if (base) munmap(base, bytes);
}

bool CommitPages(void* address, size_t bytes) {
  return mprotect(address, bytes, PROT_READ | PROT_WRITE) == 0;
}

void DecommitPages(void* address, size_t bytes) {
  // Fresh inaccessible pages mapped over the old ones give their memory back.
  mmap(address, bytes, PROT_NONE, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
}

size_t PageSize() {
  const long page = sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<size_t>(page) : 4096;
}

void PreferLargePages(void* block, size_t bytes) {
#if defined(MADV_HUGEPAGE)
  constexpr size_t kWorthIt = size_t{4} << 20;
  if (block == nullptr || bytes < kWorthIt) return;
  const size_t page = PageSize();
  const uintptr_t first = (reinterpret_cast<uintptr_t>(block) + page - 1) / page * page;
  const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) / page * page;
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

bool PrefaultPages(void* block, size_t bytes) {
  // Linux 5.14 and later; older systems refuse the advice and the pages fault on first touch.
  constexpr int kPopulateWrite = 23;  // MADV_POPULATE_WRITE
  if (block == nullptr || bytes == 0) return false;
  const size_t page = PageSize();
  const uintptr_t first = (reinterpret_cast<uintptr_t>(block) + page - 1) / page * page;
  const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) / page * page;
  if (end <= first) return false;
  return madvise(reinterpret_cast<void*>(first), end - first, kPopulateWrite) == 0;
}

void LimitHeaps(int count) {
#if defined(M_ARENA_MAX)
  if (count > 0) ::mallopt(M_ARENA_MAX, count);
#else
  (void)count;
#endif
}

void ReturnLargeBlocks(size_t bytes) {
#if defined(M_MMAP_THRESHOLD)
  if (bytes > 0 && bytes <= static_cast<size_t>(INT32_MAX))
    ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(bytes));
#else
  (void)bytes;
#endif
}

}  // namespace plat
