// Reserved address space with pages committed on demand (VirtualAlloc's reserve / commit / decommit).
#pragma once

#include <cstddef>

namespace plat {

// Reserves bytes of inaccessible address space; null when none is left.
void* ReservePages(size_t bytes);
// Gives a whole reservation back.
void ReleasePages(void* base, size_t bytes);
// Makes pages of a reservation readable and writable; false when the system has no memory for them.
bool CommitPages(void* address, size_t bytes);
// Makes pages inaccessible again and returns their memory to the system.
void DecommitPages(void* address, size_t bytes);
// Size of one page.
size_t PageSize();
// Asks for large pages under a fresh block of at least a few megabytes (a whole photo's pixels)
// before its first touch: one fault per large page instead of one per page. A hint: the block
// works the same when the system has none.
void PreferLargePages(void* block, size_t bytes);
// Makes the whole pages inside [block, block + bytes) present and writable without reading or
// writing a byte of them, so that later writes take no page faults: the faults (and the system's
// clearing of fresh pages) happen on the calling thread instead. False when the system cannot; the
// block works the same either way.
bool PrefaultPages(void* block, size_t bytes);
// Lets the allocator keep at most `count` heaps for all threads together. Each thread that meets a
// busy heap otherwise gets one of its own, which keeps the freed blocks of its size for itself:
// a run of many photo-sized jobs on a few threads then holds more memory than any one job needs.
// Call it before the threads start; a hint that changes nothing where the allocator has no such limit.
void LimitHeaps(int count);

// Blocks of at least `bytes` get pages of their own, given back to the system as soon as they are
// freed. The allocator otherwise raises that bound to the size of large blocks freed earlier, and
// keeps the later ones of that size in its heaps, where freed pages stay with the process. A hint
// that changes nothing where the allocator has no such bound.
void ReturnLargeBlocks(size_t bytes);

}  // namespace plat
