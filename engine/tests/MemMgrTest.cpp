/*
 * Tests a pool allocator that keeps its bookkeeping inside the caller's buffer: a 16-byte manager
 * header, then granules of 32 bytes, with a 16-byte header at the front of each block. A granule
 * is in a used block, in a free block on a linked list, or in the untouched tail that starts at
 * top. Helpers turn pointers into headers and indices and walk the free list, so that a test can
 * compare the complete state after a step. Small fixed layouts pin down splitting and merging, and
 * a long random run checks the same rules against a model.
 */
#include "engine/MemMgr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace {

// A 16-aligned buffer so that the manager header sits at its very start.
struct Pool {
  // Dividing by 16 rounds down, so the two extra chunks cover the remainder and leave some room:
  // 48 bytes become 5 chunks, or 80 bytes.
  explicit Pool(int32_t bytes) : storage(static_cast<size_t>(bytes) / 16 + 2) {}
  uint8_t* data() { return reinterpret_cast<uint8_t*>(storage.data()); }
  struct alignas(16) Chunk {
    uint8_t b[16];
  };
  std::vector<Chunk> storage;
};

// 16 header bytes + n granules.
MemMgr* Make(Pool& pool, uint32_t granules) {
  // For 64 granules this is 16 + 2048 = 2064 bytes, which leaves no remainder when the manager
  // divides the space.
  return MemMgrCreate(pool.data(), static_cast<int32_t>(16 + 32 * granules));
}

MemBlockHeader* HeaderOf(void* p) {
  // The block header lies directly in front of the pointer handed out.
  return reinterpret_cast<MemBlockHeader*>(static_cast<uint8_t*>(p) - 16);
}

uint32_t IndexOf(MemMgr* m, void* p) {
  // The 32 bytes taken off are the manager header and the block's own header, 16 each. A pointer
  // 128 bytes past the manager gives (128 - 32) / 32 = 3.
  return static_cast<uint32_t>((static_cast<uint8_t*>(p) - reinterpret_cast<uint8_t*>(m) - 32) / 32);
}

struct FreeBlock {
  uint32_t index, size;
  // Lets whole lists be compared with one EXPECT_EQ.
  bool operator==(const FreeBlock&) const = default;
};

std::vector<FreeBlock> FreeList(MemMgr* m) {
  std::vector<FreeBlock> out;
  // The manager holds index and size of the first free block, and each free block holds those of
  // the next one.
  uint32_t idx = m->freeIndex, size = m->freeSize;
  // A size of 0 ends the list; an index of 0 cannot, since granule 0 may be free itself. The cap
  // stops the walk if the links ever form a loop.
  while (size != 0 && out.size() < 100000) {
    out.push_back({idx, size});
    auto* b = reinterpret_cast<MemBlockHeader*>(reinterpret_cast<uint8_t*>(m) + 16 + 32 * idx);
    EXPECT_EQ(b->index, idx);
    // The size is stored twice, in the block and in the link leading to it, so a merge or split
    // has to update both.
    EXPECT_EQ(b->size, size) << "link size copy out of date at " << idx;
    idx = b->nextIndex;
    size = b->nextSize;
  }
  return out;
}

// The list is compared in order too, so a correct set of blocks in the wrong sequence fails.
void ExpectState(MemMgr* m, uint32_t top, uint32_t remaining, std::vector<FreeBlock> list) {
  EXPECT_EQ(m->top, top);
  EXPECT_EQ(m->remaining, remaining);
  EXPECT_EQ(FreeList(m), list);
}

TEST(MemMgrCreate, UsableSizeAndNullCases) {
  Pool pool(256);
  uint8_t* b = pool.data();
  // The header moves up to the next address divisible by 4, and the granules are what remains
  // after padding and header, divided by 32. Offset 1 with 51 bytes loses 3 to padding, and (48 -
  // 16) / 32 gives 1; with 50 bytes it gives 0. At offset 0, creation needs at least 20 bytes,
  // although a pool that small has no granule to hand out.
  struct Case {
    int offset;
    int32_t size;
    bool made;
    uint32_t granules;
    int headerOffset;
  } cases[] = {
      {0, 48, true, 1, 0},  {0, 47, true, 0, 0}, {0, 20, true, 0, 0},  {0, 19, false, 0, 0},
      {0, 16, false, 0, 0}, {0, 0, false, 0, 0}, {0, -5, false, 0, 0}, {1, 51, true, 1, 3},
      {1, 50, true, 0, 3},  {3, 2, false, 0, 1}, {0, 208, true, 6, 0}, {2, 210, true, 6, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << " size " << c.size);
    MemMgr* m = MemMgrCreate(b + c.offset, c.size);
    ASSERT_EQ(m != nullptr, c.made);
    // A refused case has no manager to inspect.
    if (!m) continue;
    EXPECT_EQ(reinterpret_cast<uint8_t*>(m), b + c.offset + c.headerOffset);
    ExpectState(m, 0, c.granules, {});
  }
  EXPECT_EQ(MemMgrCreate(nullptr, 4096), nullptr);
}

TEST(MemMgrAlloc, SingleGranuleManagerHoldsSixteenBytes) {
  Pool pool(48);
  MemMgr* m = MemMgrCreate(pool.data(), 48);
  ASSERT_NE(m, nullptr);
  // One granule is 32 bytes and its header takes 16, so 17 bytes would need a second granule.
  EXPECT_EQ(MemAlloc(m, 17), nullptr);
  void* p = MemAlloc(m, 16);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(static_cast<uint8_t*>(p), pool.data() + 32);
  EXPECT_EQ(MemAlloc(m, 1), nullptr);

  Pool empty(48);
  // 40 bytes are enough for a manager but leave only 24 after its header, less than one granule.
  MemMgr* none = MemMgrCreate(empty.data(), 40);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(MemAlloc(none, 1), nullptr);
}

TEST(MemMgrAlloc, GranulesPerRequestAndBlockHeader) {
  Pool pool(16 + 32 * 64);
  MemMgr* m = Make(pool, 64);
  // A request takes (size + 47) / 32 granules: its bytes plus the 16-byte header, rounded up. 16
  // gives 63 / 32 = 1, while 17 gives 64 / 32 = 2.
  struct {
    uint32_t size, granules;
  } cases[] = {{1, 1}, {16, 1}, {17, 2}, {48, 2}, {49, 3}, {80, 3}, {81, 4}};
  uint32_t top = 0;
  for (auto c : cases) {
    void* p = MemAlloc(m, c.size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    MemBlockHeader* h = HeaderOf(p);
    // Nothing has been freed, so blocks follow one another from the tail and each starts where the
    // last ended.
    EXPECT_EQ(h->index, top) << c.size;
    EXPECT_EQ(h->size, c.granules) << c.size;
    // The link fields mean something only in a free block; in a used one they are 0.
    EXPECT_EQ(h->nextIndex, 0u);
    EXPECT_EQ(h->nextSize, 0u);
    top += c.granules;
    EXPECT_EQ(m->top, top);
    EXPECT_EQ(m->remaining, 64 - top);
  }
}

TEST(MemMgrAlloc, SizeZeroAndOverflowingRequestsFail) {
  Pool pool(16 + 32 * 8);
  MemMgr* m = Make(pool, 8);
  EXPECT_EQ(MemAlloc(m, 0), nullptr);
  // (size + 47) would wrap around 2^32 and ask for zero or one granule.
  for (uint32_t size : {0xFFFFFFFFu, 0xFFFFFFD1u, 0xFFFFFFE0u, 0x80000000u}) {
    // 0xFFFFFFD1 + 47 is exactly 2^32 and would wrap to 0 granules; 0xFFFFFFFF would wrap to 46
    // and pass for one. 0x80000000 does not wrap and is simply larger than the pool.
    EXPECT_EQ(MemAlloc(m, size), nullptr) << std::hex << size;
    ExpectState(m, 0, 8, {});
  }
  // The same holds when the request would have to come from the free list.
  void* a = MemAlloc(m, 100);
  // b sits above a's 4 granules, (100 + 47) / 32, so that freeing a puts it on the free list
  // instead of returning it to the tail.
  void* b = MemAlloc(m, 16);
  MemFree(m, a);
  EXPECT_EQ(MemAlloc(m, 0xFFFFFFF0u), nullptr);
  ExpectState(m, 5, 3, {{0, 4}});
  MemFree(m, b);
}

TEST(MemMgrAlloc, NullManagerUsesHeap) {
  void* p = MemAlloc(nullptr, 100);
  ASSERT_NE(p, nullptr);
  std::memset(p, 0xAB, 100);
  // Heap memory must be freed with a null manager as well, since there is no pool it could go back
  // to.
  MemFree(nullptr, p);
  MemFree(nullptr, nullptr);
  void* z = MemAlloc(nullptr, 0);  // whatever malloc(0) gives; must be freeable
  MemFree(nullptr, z);
}

TEST(MemMgrFree, ThreeBlocksCoalesceBackIntoTheTail) {
  Pool pool(16 + 32 * 16);
  MemMgr* m = Make(pool, 16);
  void* a = MemAlloc(m, 40);  // 2 granules at 0
  void* b = MemAlloc(m, 60);  // 3 at 2
  void* c = MemAlloc(m, 10);  // 1 at 5
  ExpectState(m, 6, 10, {});

  MemFree(m, b);
  ExpectState(m, 6, 10, {{2, 3}});
  // a ends at granule 2, where the free block b begins, so the two become one block of 5 starting
  // at 0.
  MemFree(m, a);
  ExpectState(m, 6, 10, {{0, 5}});
  EXPECT_EQ(HeaderOf(b)->size, 0u) << "a merged header is cleared";
  // c ends at the tail, so top first drops to 5. The free block 0 to 4 then touches the tail and
  // is absorbed too, which empties the list.
  MemFree(m, c);
  ExpectState(m, 0, 16, {});
}

TEST(MemMgrFree, TailIsTriedBeforeAFittingFreeBlock) {
  Pool pool(16 + 32 * 16);
  MemMgr* m = Make(pool, 16);
  MemAlloc(m, 16);
  void* b = MemAlloc(m, 16);
  MemAlloc(m, 16);
  MemFree(m, b);
  // The hole at index 1 would fit exactly, yet the block comes from the tail at index 3. The free
  // list is searched only when the tail cannot serve the request.
  void* d = MemAlloc(m, 16);
  EXPECT_EQ(IndexOf(m, d), 3u);
  ExpectState(m, 4, 12, {{1, 1}});
}

TEST(MemMgrAlloc, FirstFitSplitsOrUnlinks) {
  Pool pool(16 + 32 * 12);
  MemMgr* m = Make(pool, 12);
  void* p[6];
  const uint32_t sizes[6] = {2, 1, 3, 1, 4, 1};  // granules; together the whole pool
  // 32n - 16 bytes fill n granules exactly once the header is added. Blocks 1, 3 and 5 stay in
  // use, which keeps the freed ones from merging.
  for (int i = 0; i < 6; ++i) p[i] = MemAlloc(m, sizes[i] * 32 - 16);
  ExpectState(m, 12, 0, {});
  MemFree(m, p[0]);  // 0..1
  MemFree(m, p[2]);  // 3..5
  MemFree(m, p[4]);  // 7..10
  // The list runs from the highest index down. The remaining count covers the tail alone, so it is
  // 0 although 9 granules are free.
  ExpectState(m, 12, 0, {{7, 4}, {3, 3}, {0, 2}});

  // 3 granules: first fit is the head block of 4; its front is handed out and the rest stays first.
  void* q = MemAlloc(m, 3 * 32 - 16);
  EXPECT_EQ(IndexOf(m, q), 7u);
  EXPECT_EQ(HeaderOf(q)->size, 3u);
  ExpectState(m, 12, 0, {{10, 1}, {3, 3}, {0, 2}});

  // 2 granules: skips the single one, splits the 3 at index 3.
  void* r = MemAlloc(m, 40);
  EXPECT_EQ(IndexOf(m, r), 3u);
  ExpectState(m, 12, 0, {{10, 1}, {5, 1}, {0, 2}});

  // An exact fit in the middle of the list is unlinked.
  void* s = MemAlloc(m, 16);
  EXPECT_EQ(IndexOf(m, s), 10u);
  ExpectState(m, 12, 0, {{5, 1}, {0, 2}});
  void* t = MemAlloc(m, 40);
  EXPECT_EQ(IndexOf(m, t), 0u);
  // The block was last in the list, so the one before it now has to end the list with a size of 0.
  EXPECT_EQ(HeaderOf(t)->nextSize, 0u);
  ExpectState(m, 12, 0, {{5, 1}});
  // One granule is free but two are needed; a failed request must leave the list as it was.
  EXPECT_EQ(MemAlloc(m, 40), nullptr);
  ExpectState(m, 12, 0, {{5, 1}});
}

// Lays out single-granule blocks over the whole pool and frees a chosen order of them.
struct Layout {
  // The pool is filled completely, so top equals n and the tail is empty. The manager and block
  // pointers refer to this object's own storage, so a copy would still point into the original.
  explicit Layout(uint32_t n) : pool(16 + 32 * n), blocks(n) {
    m = Make(pool, n);
    for (auto& b : blocks) b = MemAlloc(m, 16);
  }
  Pool pool;
  MemMgr* m;
  std::vector<void*> blocks;
};

TEST(MemMgrFree, MergesWithTheNeighboursItTouches) {
  // Block 9 stays in use in these cases, so no free reaches the tail and top remains 10. Freeing a
  // block that is already free leaves the list unchanged.
  struct Case {
    const char* name;
    std::vector<uint32_t> frees;  // block indices (single granules) in order
    std::vector<FreeBlock> list;
  } cases[] = {
      {"above the head, apart", {2, 6}, {{6, 1}, {2, 1}}},
      {"above the head, touching", {2, 3}, {{2, 2}}},
      {"between, touching neither", {7, 2, 5}, {{7, 1}, {5, 1}, {2, 1}}},
      {"between, touching both", {7, 5, 3, 4}, {{7, 1}, {3, 3}}},
      {"between, touching the lower", {7, 3, 4}, {{7, 1}, {3, 2}}},
      {"between, touching the upper", {7, 3, 6}, {{6, 2}, {3, 1}}},
      {"below the last, touching it", {7, 4, 3}, {{7, 1}, {3, 2}}},
      {"below the last, apart", {7, 4, 1}, {{7, 1}, {4, 1}, {1, 1}}},
      {"index 0 appended", {7, 4, 0}, {{7, 1}, {4, 1}, {0, 1}}},
      {"index 0 merged with the last", {7, 4, 1, 0}, {{7, 1}, {4, 1}, {0, 2}}},
      {"index 0 alone", {0}, {{0, 1}}},
      {"freed twice at the head", {5, 5}, {{5, 1}}},
      {"freed twice further down", {7, 4, 2, 4, 2}, {{7, 1}, {4, 1}, {2, 1}}},
      {"freed twice at index 0", {5, 0, 0}, {{5, 1}, {0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layout l(10);
    for (uint32_t i : c.frees) MemFree(l.m, l.blocks[i]);
    ExpectState(l.m, 10, 0, c.list);
  }
}

TEST(MemMgrFree, TailAbsorbsTheHeadBlockBelowIt) {
  Layout l(10);
  MemFree(l.m, l.blocks[9]);
  ExpectState(l.m, 9, 1, {});
  MemFree(l.m, l.blocks[7]);
  MemFree(l.m, l.blocks[6]);
  MemFree(l.m, l.blocks[3]);
  ExpectState(l.m, 9, 1, {{6, 2}, {3, 1}});
  // Block 8 reaches the tail, so top falls to 8 and then to 6 as the free pair 6 and 7 joins.
  // Block 3 stays listed because 4 and 5 are still in use.
  MemFree(l.m, l.blocks[8]);
  ExpectState(l.m, 6, 4, {{3, 1}});
  // Together with block 3, freed earlier, these form one block of 5 just below the used block 5.
  for (uint32_t i : {0u, 1u, 2u, 4u}) MemFree(l.m, l.blocks[i]);
  ExpectState(l.m, 6, 4, {{0, 5}});
  MemFree(l.m, l.blocks[5]);
  ExpectState(l.m, 0, 10, {});
  // A null pointer or a null manager is ignored, so the state checked next is the same as before.
  MemFree(l.m, nullptr);
  MemMgrFreeBlock(nullptr, l.blocks[0]);
  ExpectState(l.m, 0, 10, {});
}

// Random allocations and frees against a model of which granules are in use; after every step the
// free list must descend, hold no two adjacent blocks, none touching the tail, and with the used
// blocks and the tail cover the pool exactly.
TEST(MemMgrFree, RandomSequencesKeepTheInvariants) {
  const uint32_t total = 200;
  Pool pool(16 + 32 * total);
  MemMgr* m = Make(pool, total);
  // The fixed seed makes a failing step repeatable.
  std::mt19937 rng(12345);
  std::map<uint32_t, std::pair<void*, uint32_t>> used;  // index -> (pointer, granules)
  for (int step = 0; step < 4000; ++step) {
    // Allocating slightly more often than freeing keeps the pool filling up, so the free list gets
    // used and some requests fail.
    if (used.empty() || rng() % 100 < 55) {
      uint32_t size = 1 + rng() % 200;
      void* p = MemAlloc(m, size);
      if (p) {
        // Writing the full requested size would damage the next header if the block were too
        // short, and the checks below would notice.
        std::memset(p, 0x5A, size);
        used[IndexOf(m, p)] = {p, HeaderOf(p)->size};
        EXPECT_EQ(HeaderOf(p)->size, (size + 47) / 32);
      }
    } else {
      auto it = used.begin();
      std::advance(it, rng() % used.size());
      MemFree(m, it->second.first);
      used.erase(it);
    }
    ASSERT_EQ(m->top + m->remaining, total);
    std::vector<FreeBlock> list = FreeList(m);
    std::vector<int> owner(total, 0);
    for (size_t i = 0; i < list.size(); ++i) {
      if (i > 0) {
        // The comparison is strict because two free blocks must have at least one used granule
        // between them; otherwise they should have merged.
        ASSERT_LT(list[i].index + list[i].size, list[i - 1].index) << "adjacent or unordered free blocks";
      }
      // Only the first block, the highest, has to stay clear of the tail; the ones after it lie
      // lower by the order checked above.
      ASSERT_LT(list[i].index + list[i].size, m->top + (i == 0 ? 0u : 1u)) << "free block touches the tail";
      for (uint32_t g = list[i].index; g < list[i].index + list[i].size; ++g) ++owner[g];
    }
    for (auto& [idx, entry] : used)
      for (uint32_t g = idx; g < idx + entry.second; ++g) ++owner[g];
    // Below top each granule must have exactly one owner: 0 would be a lost granule and 2 an
    // overlap. From top upwards there must be none.
    for (uint32_t g = 0; g < total; ++g)
      ASSERT_EQ(owner[g], g < m->top ? 1 : 0) << "granule " << g << " at step " << step;
  }
}

TEST(MemMgrHelpers, FillCopyAlign) {
  uint8_t buf[8] = {};
  // The value is cut to its low byte, so 0x1FF writes 0xFF.
  EXPECT_EQ(MemSet(buf, 0x1FF, 5), buf);
  EXPECT_EQ(buf[4], 0xFF);
  EXPECT_EQ(buf[5], 0);
  // A negative or zero count writes nothing, which the check of buf[0] confirms.
  MemSet(buf, 7, -1);
  MemSet(buf, 7, 0);
  EXPECT_EQ(buf[0], 0xFF);

  uint8_t src[4] = {1, 2, 3, 4};
  EXPECT_EQ(MemCpy(buf, src, 4), buf);
  EXPECT_EQ(std::memcmp(buf, src, 4), 0);

  struct {
    int32_t x, aligned;
  } cases[] = {{0, 0}, {1, 4}, {3, 4}, {4, 4}, {5, 8}, {641, 644}, {-1, 0}, {-4, -4}};
  // Rounds up to a multiple of 4 towards positive infinity: 641 becomes 644 and -1 becomes 0.
  for (auto c : cases) EXPECT_EQ(Align4(c.x), c.aligned) << c.x;
}

TEST(MemMgrHelpers, CopyRect) {
  uint8_t src[3 * 5];
  for (int i = 0; i < 15; ++i) src[i] = static_cast<uint8_t>(i + 1);
  uint8_t dst[3 * 4];
  std::memset(dst, 0, sizeof dst);
  // Source rows are 5 bytes apart and target rows 4, with 3 bytes copied from each. The second row
  // therefore starts at source value 6, and the fourth target column stays 0.
  MemCopyRect(dst, 4, src, 5, 3, 3);
  const uint8_t expect[12] = {1, 2, 3, 0, 6, 7, 8, 0, 11, 12, 13, 0};
  EXPECT_EQ(std::memcmp(dst, expect, 12), 0);

  std::memset(dst, 0, sizeof dst);
  MemCopyRect(dst, 4, src, 5, 3, 0);
  EXPECT_EQ(dst[0], 0);
  uint8_t same[4] = {9, 9, 9, 9};
  // Copying a row onto itself must leave it unchanged.
  MemCopyRect(same, 4, same, 4, 4, 1);
  EXPECT_EQ(same[0], 9);
}

}  // namespace
