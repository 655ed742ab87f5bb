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
  CodecMemMove(a + 1, a, 3);
  EXPECT_EQ(a[1], 1);
  EXPECT_EQ(a[3], 3);
}

// A heap that gives at most 0x30000 bytes.
void* SmallHeap(size_t size) { return size <= 0x30000 ? std::malloc(size) : nullptr; }
void* NoHeap(size_t) { return nullptr; }

TEST(CodecHeapMemory, AllocUpToHalvesUntilItFits) {
  int32_t size = 0x100000;
  void* p = codec_detail::AllocUpTo(&size, SmallHeap);
  ASSERT_NE(p, nullptr);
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
