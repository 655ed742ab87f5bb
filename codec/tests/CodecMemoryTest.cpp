/*
 * Checks the memory calls in both of their modes: with a null pool they work on the heap, with a
 * MemMgr they carve blocks out of a caller's buffer. The pool tests cannot see the bookkeeping, so
 * they infer it from the distance between neighbouring blocks.
 */
#include "codec/CodecMemory.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "codec/CodecMemoryPool.h"

namespace {

TEST(CodecHeapMemory, AllocReallocFree) {
  EXPECT_EQ(CodecMemAlloc(nullptr, -1), nullptr);
  auto* p = static_cast<uint8_t*>(CodecMemAlloc(nullptr, 10));
  ASSERT_NE(p, nullptr);
  CodecMemSet(p, 0xAB, 10);
  p = static_cast<uint8_t*>(CodecMemRealloc(nullptr, p, 1000));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[9], 0xAB);
  CodecMemFree(nullptr, p);
  CodecMemFree(nullptr, nullptr);
}

TEST(CodecHeapMemory, ByteHelpersIgnoreNonPositiveLengths) {
  uint8_t a[4] = {1, 2, 3, 4};
  uint8_t b[4] = {1, 2, 9, 4};
  EXPECT_LT(CodecMemCompare(a, b, 4), 0);
  EXPECT_EQ(CodecMemCompare(a, b, 2), 0);
  EXPECT_EQ(CodecMemSet(a, 0, -5), a);
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(CodecMemCopy(a, b, 0), a);
  // The ranges overlap: {1, 2, 3, 4} must become {1, 1, 2, 3}. A naive forward copy would smear
  // the 1 over the rest.
  CodecMemMove(a + 1, a, 3);
  EXPECT_EQ(a[1], 1);
  EXPECT_EQ(a[3], 3);
}

// A heap that gives at most 0x30000 bytes.
void* SmallHeap(size_t size) {
  return size <= 0x30000 ? std::malloc(size) : nullptr;
}
void* NoHeap(size_t) {
  return nullptr;
}

TEST(CodecHeapMemory, AllocUpToHalvesUntilItFits) {
  int32_t size = 0x100000;
  void* p = codec_detail::AllocUpTo(&size, SmallHeap);
  ASSERT_NE(p, nullptr);
  // 0x100000, 0x80000 and 0x40000 exceed the heap's limit of 0x30000; 0x20000 is the first half
  // that fits.
  EXPECT_EQ(size, 0x20000);
  CodecMemRelease(p);

  size = 0x1000;
  EXPECT_EQ(codec_detail::AllocUpTo(&size, NoHeap), nullptr);
  EXPECT_EQ(size, 0);

  size = 64;
  p = CodecMemAllocUpTo(&size);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(size, 64);
  CodecMemRelease(p);
  CodecMemRelease(nullptr);
}

}  // namespace

#include "engine/MemMgr.h"

namespace {

class CodecPoolMemory : public testing::Test {
 protected:
  void SetUp() override {
    pool_ = MemMgrCreate(buffer_, sizeof(buffer_));
    ASSERT_NE(pool_, nullptr);
  }
  // Distance in 32-byte units between two blocks of the pool.
  static int64_t Units(void* from, void* to) {
    return (static_cast<uint8_t*>(to) - static_cast<uint8_t*>(from)) / 32;
  }
  alignas(16) uint8_t buffer_[16 + 32 * 64];
  MemMgr* pool_ = nullptr;
};

TEST_F(CodecPoolMemory, BlocksTakeWholeUnits) {
  // Size -> units taken, seen as the distance to the next block.
  const std::pair<int32_t, int64_t> cases[] = {{1, 1}, {16, 1}, {17, 2}, {48, 2}, {49, 3}};
  // The cases match 16 bytes of overhead per block, rounded up to 32: 48 + 16 = 64 gives 2 units,
  // 49 + 16 = 65 gives 3.
  for (const auto& [size, units] : cases) {
    void* a = CodecMemAlloc(pool_, size);
    void* b = CodecMemAlloc(pool_, 1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Units(a, b), units) << size;
    CodecMemFree(pool_, b);
    CodecMemFree(pool_, a);
  }
  EXPECT_EQ(CodecMemAlloc(pool_, 0), nullptr);
  EXPECT_EQ(CodecMemAlloc(pool_, -5), nullptr);
  EXPECT_EQ(CodecMemAlloc(pool_, 32 * 64), nullptr);  // more than the pool holds
  CodecMemFree(pool_, nullptr);
}

TEST_F(CodecPoolMemory, ReallocGrowsByMovingAndShrinksInPlace) {
  auto* a = static_cast<uint8_t*>(CodecMemAlloc(pool_, 10));
  // Fills 16 bytes although 10 were requested, since one unit has room for 16.
  for (int i = 0; i < 16; ++i) a[i] = static_cast<uint8_t>(i + 1);
  // Occupies the unit right behind a, so growing has to move the block.
  void* fence = CodecMemAlloc(pool_, 1);
  auto* grown = static_cast<uint8_t*>(CodecMemRealloc(pool_, a, 100));
  ASSERT_NE(grown, nullptr);
  EXPECT_NE(grown, a);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(grown[i], i + 1);

  // Same unit count: same pointer, nothing copied.
  void* same = CodecMemAlloc(pool_, 20);
  // 20 and 40 bytes both need 2 units.
  EXPECT_EQ(CodecMemRealloc(pool_, same, 40), same);

  // Shrinking the most recent block gives its cut-off units back to the tail.
  void* last = CodecMemAlloc(pool_, 100);  // 4 units
  EXPECT_EQ(CodecMemRealloc(pool_, last, 10), last);
  void* next = CodecMemAlloc(pool_, 40);
  // After the cut to 10 bytes only 1 of the 4 units is held, so the next block starts one unit on.
  EXPECT_EQ(Units(last, next), 1);

  // Unlike the standard realloc, a null block is not treated as a new allocation.
  EXPECT_EQ(CodecMemRealloc(pool_, nullptr, 10), nullptr);
  EXPECT_EQ(CodecMemRealloc(pool_, next, 0), nullptr);
  CodecMemFree(pool_, fence);
}

TEST_F(CodecPoolMemory, FailedGrowthKeepsTheOldBlock) {
  auto* a = static_cast<uint8_t*>(CodecMemAlloc(pool_, 16));
  a[0] = 42;
  EXPECT_EQ(CodecMemRealloc(pool_, a, 32 * 64), nullptr);
  EXPECT_EQ(a[0], 42);
  // Its unit is still in use: the next block comes after it.
  void* b = CodecMemAlloc(pool_, 1);
  EXPECT_EQ(Units(a, b), 1);
}

}  // namespace
