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
