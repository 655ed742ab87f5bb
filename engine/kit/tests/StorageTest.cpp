/*
 * Checks the three allocators: 32-byte aligned blocks, the flat bump storage that falls back on
 * them, and the block-list storage with rewinding and child storages. All draw on a TestManager,
 * and InUse reveals blocks that were leaked or taken without need. Several tests compare returned
 * addresses, because which block serves a request, and in what order, is part of what they fix.
 */
#include "engine/kit/Storage.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/kit/tests/KitTestUtil.h"

namespace {

TEST(AlignedAlloc, AlignsStoresRawPointerAndFrees) {
  TestManager m(1 << 16);
  for (size_t size : {size_t{1}, size_t{100}, size_t{4095}, size_t{4096}, size_t{10000}}) {
    void* p = AlignedAlloc(size, m.mgr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
    // Fills the whole requested size; a block that was too small would spoil the manager's
    // records, which InUse walks after the free.
    std::memset(p, 0xEE, size);
    // AlignedFree clears the pointer it is given, so a copy is handed over.
    void* q = p;
    AlignedFree(&q, m.mgr);
    EXPECT_EQ(q, nullptr);
    EXPECT_EQ(m.InUse(), 0u);
  }
  EXPECT_EQ(AlignedAlloc(0x40000001u, nullptr), nullptr);

  auto* z = static_cast<uint8_t*>(AlignedCalloc(200, m.mgr));
  ASSERT_NE(z, nullptr);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(z[i], 0);
  uint8_t* odd = z + 4;
  AlignedFree(&odd, m.mgr);
  EXPECT_EQ(odd, z + 4) << "a pointer that is not 32-byte aligned is left alone";
  AlignedFree(&z, m.mgr);
  EXPECT_EQ(m.InUse(), 0u);

  // Two granules are 64 bytes: enough for 40 alone, but not with the extra room an aligned block
  // takes.
  TestManager tiny(16 + 32 * 2);
  EXPECT_EQ(AlignedAlloc(40, tiny.mgr), nullptr);
}

TEST(FlatStorage, BumpsAndFallsBackToAlignedBlocks) {
  TestManager m(1 << 16);
  EXPECT_EQ(FlatStorageCreate(0, m.mgr, false), nullptr);
  EXPECT_EQ(FlatStorageCreate(-4, m.mgr, false), nullptr);
  FlatStorage* flat = FlatStorageCreate(64, m.mgr, true);
  ASSERT_NE(flat, nullptr);
  EXPECT_EQ(flat->base, reinterpret_cast<uint8_t*>(flat) + 24);
  EXPECT_EQ(flat->capacity, 64);

  auto* a = static_cast<uint8_t*>(StorageAlloc(10, flat));
  auto* b = static_cast<uint8_t*>(StorageAlloc(20, flat));
  // Sizes are rounded up to 8: 10 takes 16, so b starts at 16, and 20 takes 24, which brings used
  // to 40 of 64.
  EXPECT_EQ(a, flat->base);
  EXPECT_EQ(b, flat->base + 16);
  EXPECT_EQ(flat->used, 40);
  // A request larger than the rest comes from the manager as an aligned block. It is not part of
  // the flat storage, so the test frees it itself.
  void* big = StorageAlloc(32, flat);  // 24 left
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(big) % 32, 0u);
  EXPECT_EQ(flat->used, 40) << "a fall-back block does not count";
  AlignedFree(&big, m.mgr);
  // Exactly the 24 bytes left, so the last byte can be used.
  EXPECT_EQ(StorageAlloc(24, flat), flat->base + 40);
  EXPECT_EQ(StorageAlloc(-1, flat), nullptr);
  EXPECT_EQ(StorageAlloc(4, nullptr), nullptr);

  FlatStorageReset(flat);
  EXPECT_EQ(StorageAlloc(8, flat), flat->base);
  StorageFree(&flat);
  EXPECT_EQ(flat, nullptr);
  EXPECT_EQ(m.InUse(), 0u);
}

TEST(MemStorage, AllocSpaceLimitsAndAlignment) {
  TestManager m(1 << 18);
  MemStorage* s = StorageCreate(0, m.mgr, KitSetting::Outline);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->signature, MEM_STORAGE_SIGNATURE);
  EXPECT_EQ(s->blockSize, 8064);
  EXPECT_EQ(s->top, nullptr);
  EXPECT_EQ(StorageCreate(0, m.mgr, KitSetting::Detector)->blockSize, 262016);
  // An explicit size is rounded up, 1001 to 1008.
  EXPECT_EQ(StorageCreate(1001, m.mgr, KitSetting::Detector)->blockSize, 1008);

  // A block's 16-byte header comes off its size, leaving 8048. One byte more is refused before any
  // block is taken, so top stays null.
  const int32_t room = (8064 - 16) & ~7;
  EXPECT_EQ(StorageAllocSpace(s, room + 1, m.mgr), nullptr);
  EXPECT_EQ(s->top, nullptr);
  uint8_t* p = static_cast<uint8_t*>(StorageAllocSpace(s, room, m.mgr));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p, reinterpret_cast<uint8_t*>(s->top) + 16);
  EXPECT_EQ(s->freeSpace, 0);

  // Each allocation starts 8-aligned; a request that does not fit starts a new block.
  auto* a = static_cast<uint8_t*>(StorageAllocSpace(s, 5, m.mgr));
  auto* b = static_cast<uint8_t*>(StorageAllocSpace(s, 3, m.mgr));
  // The first block had no space left, so a opened another; b then follows 8 bytes later although
  // a asked for 5.
  EXPECT_NE(reinterpret_cast<uint8_t*>(s->top), p - 16);
  EXPECT_EQ(b - a, 8);
  EXPECT_EQ(s->bottom->next, s->top);
  EXPECT_EQ(StorageAllocSpace(nullptr, 8, m.mgr), nullptr);
}

TEST(MemStorage, RewindReusesBlocksInOrder) {
  TestManager m(1 << 18);
  MemStorage* s = StorageCreate(256, m.mgr, KitSetting::Outline);
  std::vector<void*> first;
  // 200 of the 240 usable bytes leave 40, so the next request needs another block.
  for (int i = 0; i < 6; ++i) first.push_back(StorageAllocSpace(s, 200, m.mgr));  // one block each
  const uint32_t used = m.InUse();
  // Rewinding keeps the list and goes back to its bottom, so the same requests get the same
  // addresses in the same order.
  StorageRewind(s, m.mgr);
  EXPECT_EQ(s->top, s->bottom);
  EXPECT_EQ(s->freeSpace, 240);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(StorageAllocSpace(s, 200, m.mgr), first[i]) << i;
  EXPECT_EQ(m.InUse(), used) << "no new blocks";
  StorageRelease(&s, m.mgr);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(m.InUse(), 0u);
}

TEST(MemStorage, ChildLendsBlocksFromItsParent) {
  TestManager m(1 << 18);
  MemStorage* parent = StorageCreate(256, m.mgr, KitSetting::Outline);
  EXPECT_EQ(StorageCreateChild(nullptr, m.mgr), nullptr);
  void* kept = StorageAllocSpace(parent, 16, m.mgr);
  StorageBlock* parentTop = parent->top;
  const int32_t parentFree = parent->freeSpace;

  MemStorage* child = StorageCreateChild(parent, m.mgr);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->blockSize, 256);
  std::vector<StorageBlock*> lent;
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(StorageAllocSpace(child, 200, m.mgr), nullptr);
    lent.push_back(child->top);
  }
  // A block obtained for the child is not left in the parent's list; the parent must look
  // untouched while the child lives.
  EXPECT_EQ(parent->top, parentTop) << "the parent keeps its position";
  EXPECT_EQ(parent->freeSpace, parentFree);
  EXPECT_EQ(parent->bottom->next, nullptr);
  const uint32_t used = m.InUse();

  StorageRelease(&child, m.mgr);
  // The blocks follow the parent's current block and serve its next allocations.
  EXPECT_EQ(parent->top->next, lent[0]);
  // The parent has 240 - 16 = 224 bytes left, too few for 230, so it moves to the next block. The
  // returned blocks come in the order the child used them.
  EXPECT_EQ(StorageAllocSpace(parent, 230, m.mgr), reinterpret_cast<uint8_t*>(lent[0]) + 16);
  EXPECT_EQ(StorageAllocSpace(parent, 230, m.mgr), reinterpret_cast<uint8_t*>(lent[1]) + 16);
  EXPECT_EQ(StorageAllocSpace(parent, 230, m.mgr), reinterpret_cast<uint8_t*>(lent[2]) + 16);
  EXPECT_LE(m.InUse(), used);
  (void)kept;

  // A child of an empty parent: the parent ends up holding the returned blocks.
  MemStorage* empty = StorageCreate(256, m.mgr, KitSetting::Outline);
  MemStorage* c2 = StorageCreateChild(empty, m.mgr);
  ASSERT_NE(StorageAllocSpace(c2, 100, m.mgr), nullptr);
  StorageBlock* b = c2->top;
  EXPECT_EQ(empty->bottom, nullptr);
  // The child must be released before its parent, since its blocks go back into the parent's list.
  StorageRelease(&c2, m.mgr);
  EXPECT_EQ(StorageAllocSpace(empty, 100, m.mgr), reinterpret_cast<uint8_t*>(b) + 16);

  StorageRelease(&empty, m.mgr);
  StorageRelease(&parent, m.mgr);
  EXPECT_EQ(m.InUse(), 0u);
}

TEST(MemStorage, ExhaustedManagerKeepsState) {
  TestManager m(16 + 32 * 20);  // the record and one 256-byte block
  MemStorage* parent = StorageCreate(256, m.mgr, KitSetting::Pyramid);
  ASSERT_NE(parent, nullptr);
  ASSERT_NE(StorageAllocSpace(parent, 200, m.mgr), nullptr);
  StorageBlock* top = parent->top;
  const int32_t freeSpace = parent->freeSpace;
  // A second 256-byte block cannot be had. The failure must leave top, freeSpace and the list as
  // they were, so that smaller requests can still use the current block.
  EXPECT_EQ(StorageAllocSpace(parent, 200, m.mgr), nullptr);
  EXPECT_EQ(parent->top, top);
  EXPECT_EQ(parent->freeSpace, freeSpace);
  EXPECT_EQ(parent->bottom->next, nullptr);

  // Pyramid blocks are zero-filled.
  StorageRelease(&parent, m.mgr);
  TestManager m2(1 << 14);
  // Filling the buffer also wipes the manager inside it, so it is created again on the next line.
  // The 0xFF bytes make sure that zeros found later were written by the storage.
  std::memset(m2.buffer.data(), 0xFF, m2.buffer.size() * 16);
  m2.mgr = MemMgrCreate(m2.buffer.data(), 1 << 14);
  MemStorage* z = StorageCreate(256, m2.mgr, KitSetting::Pyramid);
  auto* bytes = static_cast<uint8_t*>(StorageAllocSpace(z, 240, m2.mgr));
  for (int i = 0; i < 240; ++i) ASSERT_EQ(bytes[i], 0);
}

}  // namespace
