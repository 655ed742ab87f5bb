/*
 * Checks the growable block sequence: creation limits, index folding, growth in place, reuse after
 * clearing, failed growth and direct writing. A sequence takes its blocks from a MemStorage, which
 * takes its own from the manager, so the tests watch both levels through BlockCount and
 * StorageBlocks. The manager goes into calls that may grow, while reads and SeqClear do without
 * it.
 */
#include "engine/kit/Seq.h"

#include <gtest/gtest.h>

#include "engine/kit/tests/KitTestUtil.h"

namespace {

// Sequence blocks form a ring, so the walk ends on coming back to first; do/while is needed
// because it also starts there.
int32_t BlockCount(const Seq* seq) {
  if (!seq->first) return 0;
  int32_t n = 0;
  const SeqBlock* b = seq->first;
  do {
    ++n;
    b = b->next;
  } while (b != seq->first);
  return n;
}

// Storage blocks form a null-ended list. Counting from bottom includes blocks beyond the current
// top.
int32_t StorageBlocks(const MemStorage* s) {
  int32_t n = 0;
  for (const StorageBlock* b = s->bottom; b; b = b->next) ++n;
  return n;
}

TEST(Seq, CreateChecksAndElementsPerBlock) {
  TestManager m(1 << 20);
  MemStorage* outline = StorageCreate(0, m.mgr, KitSetting::Outline);
  MemStorage* detector = StorageCreate(0, m.mgr, KitSetting::Detector);
  EXPECT_EQ(SeqCreate(0, 95, 4, outline, m.mgr), nullptr);
  EXPECT_EQ(SeqCreate(0, 96, 0, outline, m.mgr), nullptr);
  EXPECT_EQ(SeqCreate(0, 96, 4, nullptr, m.mgr), nullptr);

  Seq* s = SeqCreate(0x12345678, 128, 32, outline, m.mgr);
  ASSERT_NE(s, nullptr);
  // The upper half of the flags is replaced by 0x4299 and the caller's lower half, 0x5678, is
  // kept.
  EXPECT_EQ(s->flags, 0x42995678u);
  EXPECT_EQ(s->headerSize, 128);
  EXPECT_EQ(s->elemsPerBlock, 32);
  // The default depends on the storage's setting: 8192 / 28 = 292 elements here, against 1024 / 32
  // = 32 and 1024 / 4 = 256 for the outline storage.
  EXPECT_EQ(SeqCreate(0, 96, 28, detector, m.mgr)->elemsPerBlock, 292);
  EXPECT_EQ(SeqCreate(0, 96, 4, outline, m.mgr)->elemsPerBlock, 256);

  // A small storage block clamps the count.
  MemStorage* small = StorageCreate(256, m.mgr, KitSetting::Outline);
  EXPECT_EQ(SeqCreate(0, 96, 32, small, m.mgr)->elemsPerBlock, 6);  // (256 - 48) / 32

  SeqSetBlockSize(s, 10);
  EXPECT_EQ(s->elemsPerBlock, 10);
  // A negative count is ignored, 0 brings back the default of 32, and a count too large is cut to
  // what a storage block holds: 8016 / 32 = 250.
  SeqSetBlockSize(s, -1);
  EXPECT_EQ(s->elemsPerBlock, 10);
  SeqSetBlockSize(s, 0);
  EXPECT_EQ(s->elemsPerBlock, 32);
  SeqSetBlockSize(s, 100000);
  EXPECT_EQ(s->elemsPerBlock, (8064 - 48) / 32);
}

TEST(Seq, GetElemIndexRange) {
  TestManager m(1 << 16);
  MemStorage* st = StorageCreate(0, m.mgr, KitSetting::Outline);
  Seq* s = SeqCreate(0, 96, 4, st, m.mgr);
  for (int32_t index : {0, -1, 1}) EXPECT_EQ(SeqGetElem(s, index, nullptr), nullptr);
  const int32_t total = 600;  // several blocks
  for (int32_t i = 0; i < total; ++i) ASSERT_NE(SeqPush(s, &i, m.mgr), nullptr);
  EXPECT_EQ(s->total, total);
  // An index is folded by one total at most, so the valid range is -total to 2 * total - 1: 1199
  // gives 599 and -300 gives 300.
  struct {
    int32_t index, value;
  } cases[] = {{0, 0},     {-1, total - 1}, {total, 0}, {-total, 0}, {2 * total - 1, total - 1},
               {257, 257}, {-300, 300}};
  for (auto c : cases) {
    // The block handed back must be the one that holds the folded index.
    SeqBlock* b = nullptr;
    auto* p = static_cast<int32_t*>(SeqGetElem(s, c.index, &b));
    ASSERT_NE(p, nullptr) << c.index;
    EXPECT_EQ(*p, c.value) << c.index;
    EXPECT_GE(c.value, b->startIndex);
    EXPECT_LT(c.value, b->startIndex + b->count);
  }
  EXPECT_EQ(SeqGetElem(s, -total - 1, nullptr), nullptr);
  EXPECT_EQ(SeqGetElem(s, 2 * total, nullptr), nullptr);
  EXPECT_EQ(SeqGetElem(nullptr, 0, nullptr), nullptr);
}

TEST(Seq, SoleUserExtendsOneBlockUntilTheStorageBlockIsFull) {
  TestManager m(1 << 18);
  MemStorage* st = StorageCreate(0, m.mgr, KitSetting::Outline);
  Seq* s = SeqCreate(0, 96, 32, st, m.mgr);
  // 8064 - 16 - 96 bytes after the header; the first block takes 32 + 32 * 32 of them and then
  // grows in place 32 elements at a time: 7952 - 32 = 7920 bytes hold 247 elements.
  int32_t pushed = 0;
  while (StorageBlocks(st) == 1) {
    int32_t v[8] = {pushed};
    ASSERT_NE(SeqPush(s, v, m.mgr), nullptr);
    ++pushed;
    // Not checked after the push that opened the second storage block, as that push also adds a
    // sequence block.
    if (StorageBlocks(st) == 1) {
      ASSERT_EQ(BlockCount(s), 1) << pushed;
    }
  }
  // 247 elements fill the first block; the 248th opens the next and ends the loop.
  EXPECT_EQ(pushed, 248);
  EXPECT_EQ(BlockCount(s), 2);
  EXPECT_EQ(s->first->count, 247);
  EXPECT_EQ(s->first->next->startIndex, 247);
  for (int32_t i = 0; i < pushed; ++i) ASSERT_EQ(*SeqAt<int32_t>(s, i), i);
}

TEST(Seq, ClearKeepsBlocksForReuse) {
  TestManager m(1 << 18);
  MemStorage* st = StorageCreate(512, m.mgr, KitSetting::Outline);
  Seq* s = SeqCreate(0, 96, 24, st, m.mgr);
  // A null source still takes a slot, so these pushes claim as many blocks as the real ones below.
  for (int32_t i = 0; i < 100; ++i) SeqPush(s, nullptr, m.mgr);
  const int32_t blocks = BlockCount(s);
  ASSERT_GT(blocks, 3);
  // The storage position is noted before the clear; if SeqClear dropped its blocks, the second
  // round would move it on.
  uint8_t* freePtr = StorageFreePtr(st);
  const int32_t storageBlocks = StorageBlocks(st);

  SeqClear(s);
  EXPECT_EQ(s->total, 0);
  EXPECT_EQ(s->first, nullptr);
  EXPECT_EQ(SeqGetElem(s, 0, nullptr), nullptr);
  for (int32_t i = 0; i < 100; ++i) {
    int32_t v[6] = {i, -i};
    ASSERT_NE(SeqPush(s, v, m.mgr), nullptr);
  }
  EXPECT_EQ(BlockCount(s), blocks);
  EXPECT_EQ(StorageFreePtr(st), freePtr) << "the emptied blocks were reused";
  EXPECT_EQ(StorageBlocks(st), storageBlocks);
  for (int32_t i = 0; i < 100; ++i) ASSERT_EQ(SeqAt<int32_t>(s, i)[1], -i);
  SeqClear(nullptr);
}

TEST(Seq, FailedGrowthLeavesTheSequence) {
  TestManager m(16 + 32 * 24);  // the storage record and one 512-byte block
  MemStorage* st = StorageCreate(512, m.mgr, KitSetting::Outline);
  Seq* s = SeqCreate(0, 96, 4, st, m.mgr);
  ASSERT_NE(s, nullptr);
  // n is both the counter and the value pushed, so the last element must be n - 1.
  int32_t n = 0;
  while (SeqPush(s, &n, m.mgr)) ++n;
  EXPECT_GT(n, 50);
  EXPECT_EQ(s->total, n);
  // Failing a second time must not change the count either.
  EXPECT_EQ(SeqPush(s, &n, m.mgr), nullptr);
  EXPECT_EQ(s->total, n);
  EXPECT_EQ(*SeqAt<int32_t>(s, -1), n - 1);
  EXPECT_EQ(SeqPush(nullptr, &n, m.mgr), nullptr);
}

TEST(Seq, FlushRecountsDirectWrites) {
  TestManager m(1 << 16);
  MemStorage* st = StorageCreate(0, m.mgr, KitSetting::Outline);
  Seq* s = SeqCreate(0, 96, 4, st, m.mgr);
  // SeqGrow makes room and sets writePtr without adding elements. The caller writes there and
  // passes the new end to SeqFlush, which brings total up to date; the push that follows relies on
  // that to land after the fifth element.
  ASSERT_EQ(SeqGrow(s, m.mgr), 1);
  auto* w = reinterpret_cast<int32_t*>(s->writePtr);
  for (int32_t i = 0; i < 5; ++i) *w++ = i * 10;
  SeqFlush(s, reinterpret_cast<uint8_t*>(w));
  EXPECT_EQ(s->total, 5);
  EXPECT_EQ(*SeqAt<int32_t>(s, 4), 40);
  int32_t v = 50;
  SeqPush(s, &v, m.mgr);
  EXPECT_EQ(*SeqAt<int32_t>(s, -1), 50);
}

}  // namespace
