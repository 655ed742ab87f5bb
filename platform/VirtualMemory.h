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

}  // namespace plat
