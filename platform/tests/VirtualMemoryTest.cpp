#include "platform/VirtualMemory.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(VirtualMemory, ReserveCommitDecommitRelease) {
  const size_t page = plat::PageSize();
  ASSERT_GE(page, 4096u);
  auto* base = static_cast<unsigned char*>(plat::ReservePages(16 * page));
  ASSERT_NE(base, nullptr);
  ASSERT_TRUE(plat::CommitPages(base + page, 2 * page));
  std::memset(base + page, 0x5A, 2 * page);
  EXPECT_EQ(base[page + 2 * page - 1], 0x5A);
  // Decommitted pages come back zeroed once committed again.
  plat::DecommitPages(base + page, 2 * page);
  ASSERT_TRUE(plat::CommitPages(base + page, page));
  EXPECT_EQ(base[page], 0);
  plat::ReleasePages(base, 16 * page);
}

// Making pages present keeps every byte, written or not, including those of the partial pages at
// either end; null and empty ranges are refused.
TEST(VirtualMemory, PrefaultKeepsTheBytes) {
  const size_t page = plat::PageSize();
  auto* base = static_cast<unsigned char*>(plat::ReservePages(8 * page));
  ASSERT_NE(base, nullptr);
  ASSERT_TRUE(plat::CommitPages(base, 8 * page));
  for (size_t i = 0; i < 3 * page; ++i) base[i] = static_cast<unsigned char>(i * 7 + 1);
  plat::PrefaultPages(base + 100, 6 * page);  // written pages, then fresh ones
  for (size_t i = 0; i < 3 * page; ++i) ASSERT_EQ(base[i], static_cast<unsigned char>(i * 7 + 1)) << i;
  for (size_t i = 3 * page; i < 8 * page; ++i) ASSERT_EQ(base[i], 0) << i;
  EXPECT_FALSE(plat::PrefaultPages(nullptr, page));
  EXPECT_FALSE(plat::PrefaultPages(base, 0));
  EXPECT_FALSE(plat::PrefaultPages(base + 1, page - 2));  // no whole page inside
  plat::ReleasePages(base, 8 * page);
}
