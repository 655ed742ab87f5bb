// Fixed-block pools: page filling, the page search order, decommit of empty pages, regions.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "ui/core/DependencyProperty.h"
#include "ui/core/MarkupExtension.h"
#include "ui/core/MemoryAllocator.h"
#include "ui/core/QulValue.h"

namespace {

using namespace PubQuillon;

// A pool of 512-byte blocks: 7 blocks a page, 16 pages a region on 4 KiB pages.
constexpr size_t kBlock = 512;

class Pools : public ::testing::Test {
 protected:
  void SetUp() override {
    if (SystemPageMemory().pageSize != 4096) GTEST_SKIP() << "pages are not 4096 bytes";
  }
  FixedBlockPool pool{kBlock, "test"};
};

TEST_F(Pools, OnePageCapacityThenTheSecondPageOfTheRegion) {
  const uint32_t cap = pool.GetPageCapacity();
  ASSERT_EQ(cap, (4096 - sizeof(FixedBlockPool::Page)) / kBlock);
  std::vector<void*> blocks;
  for (uint32_t i = 0; i < cap; ++i) blocks.push_back(pool.Allocate());
  const FixedBlockPool::Page* first = pool.PageOf(blocks[0]);
  // The block nearest the page's end comes first.
  EXPECT_GT(blocks[0], blocks[1]);
  for (void* b : blocks) EXPECT_EQ(pool.PageOf(b), first);
  EXPECT_EQ(pool.GetCurrentPage(), nullptr);  // full
  const FixedBlockPool::Region* region = pool.GetRegion(0);
  ASSERT_NE(region, nullptr);
  EXPECT_EQ(region->uncommitted.size(), 15u);
  void* next = pool.Allocate();
  EXPECT_EQ(reinterpret_cast<const char*>(pool.PageOf(next)), region->base + 4096);
  EXPECT_EQ(pool.GetRegionCount(), 1u);
  for (void* b : blocks) pool.Free(b);
  pool.Free(next);
  EXPECT_EQ(pool.GetLiveCount(), 0);
}

TEST_F(Pools, FreedFullPagesAreReusedFirstInFirstOut) {
  const uint32_t cap = pool.GetPageCapacity();
  std::vector<std::vector<void*>> pages(3);
  for (auto& page : pages)
    for (uint32_t i = 0; i < cap; ++i) page.push_back(pool.Allocate());
  const FixedBlockPool::Region* region = pool.GetRegion(0);
  // Free one block of page 1, then of page 0: both join the list in that order.
  pool.Free(pages[1][0]);
  pool.Free(pages[0][0]);
  ASSERT_EQ(region->withFree.size(), 2u);
  EXPECT_EQ(region->withFree[0], pool.PageOf(pages[1][1]));
  void* a = pool.Allocate();
  EXPECT_EQ(a, pages[1][0]);  // the freed block of the first page in the list
  void* b = pool.Allocate();
  EXPECT_EQ(b, pages[0][0]);
  pages[1][0] = a;
  pages[0][0] = b;
  for (auto& page : pages)
    for (void* p : page) pool.Free(p);
}

TEST_F(Pools, EmptyPagesAreDecommittedExceptTheCurrentOne) {
  const uint32_t cap = pool.GetPageCapacity();
  std::vector<void*> full, current;
  for (uint32_t i = 0; i < cap; ++i) full.push_back(pool.Allocate());
  current.push_back(pool.Allocate());
  current.push_back(pool.Allocate());
  const FixedBlockPool::Region* region = pool.GetRegion(0);
  char* fullPage = reinterpret_cast<char*>(pool.PageOf(full[0]));
  for (void* p : full) pool.Free(p);
  EXPECT_TRUE(region->withFree.empty());
  ASSERT_FALSE(region->uncommitted.empty());
  EXPECT_EQ(region->uncommitted.back(), fullPage);  // appended at the end
  const FixedBlockPool::Page* cur = pool.GetCurrentPage();
  for (void* p : current) pool.Free(p);
  EXPECT_EQ(pool.GetCurrentPage(), cur);  // still committed and current
  EXPECT_EQ(cur->used, 0u);
  void* again = pool.Allocate();
  EXPECT_EQ(pool.PageOf(again), cur);
  pool.Free(again);
}

TEST_F(Pools, ANewRegionWhenEveryPageIsInUse) {
  const uint32_t perRegion = pool.GetPageCapacity() * 16;
  std::vector<void*> blocks;
  for (uint32_t i = 0; i < perRegion; ++i) blocks.push_back(pool.Allocate());
  EXPECT_EQ(pool.GetRegionCount(), 1u);
  blocks.push_back(pool.Allocate());
  EXPECT_EQ(pool.GetRegionCount(), 2u);
  EXPECT_EQ(reinterpret_cast<const char*>(pool.PageOf(blocks.back())), pool.GetRegion(1)->base);
  std::set<void*> unique(blocks.begin(), blocks.end());
  EXPECT_EQ(unique.size(), blocks.size());
  for (void* b : blocks) pool.Free(b);
  EXPECT_EQ(pool.GetLiveCount(), 0);
}

// A commit that fails answers null, and the attempt still counts.
bool FailCommit(void*, size_t) {
  return false;
}

TEST(PoolFailures, CommitFailureGivesNull) {
  PageMemory memory = SystemPageMemory();
  memory.commit = FailCommit;
  FixedBlockPool failing(64, "failing", memory);
  EXPECT_EQ(failing.Allocate(), nullptr);
  EXPECT_EQ(failing.GetLiveCount(), 1);
}

TEST(PoolValues, ValuesComeFromTheirPoolAndGoBack) {
  auto* pool = MemoryAllocator<QulValue>::Get();
  ASSERT_NE(pool, nullptr);
  const int32_t before = pool->GetLiveCount();
  {
    std::vector<Ref<QulValue>> values;
    for (int i = 0; i < 500; ++i) values.push_back(Adopt(QulValue::MakeLong(i)));
    EXPECT_EQ(pool->GetLiveCount(), before + 500);
  }
  EXPECT_EQ(pool->GetLiveCount(), before);
  EXPECT_STRNE(pool->GetTypeName(), "");
}

}  // namespace

namespace {

struct Pooled : PubQuillon::MemAlloBase<Pooled> {
  double payload[4] = {};
};

// Shutdown releases every registered pool; a later allocation makes a fresh pool.
TEST(PoolShutdown, ClearGlobalRegistryReleasesThePoolsAndTheyComeBackOnUse) {
  using namespace PubQuillon;
  auto* first = new Pooled;
  ASSERT_NE(first, nullptr);
  auto* pool = MemoryAllocator<Pooled>::Get(false);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->GetLiveCount(), 1);
  delete first;
  // Only when nothing pooled is alive may the test release the shared pools.
  for (Allocator* a : std::initializer_list<Allocator*>{MemoryAllocator<QulValue>::Get(false),
                                                        MemoryAllocator<DependencyProperty>::Get(false),
                                                        MemoryAllocator<MarkupExtension>::Get(false)})
    if (a && a->GetLiveCount() != 0) GTEST_SKIP() << "pooled objects still alive";
  ClearGlobalRegistry();
  EXPECT_EQ(MemoryAllocator<Pooled>::Get(false), nullptr);
  EXPECT_EQ(MemoryAllocator<QulValue>::Get(false), nullptr);
  auto* again = new Pooled;
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(MemoryAllocator<Pooled>::Get(false)->GetLiveCount(), 1);
  delete again;
  EXPECT_NE(GetQulValuePool(), nullptr);
  EXPECT_NE(GetDependencyPropertyPool(), nullptr);
  EXPECT_NE(GetMarkupExtensionPool(), nullptr);
}

}  // namespace
