#include "engine/detect/ModelArea.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/detect/Cascade.h"

namespace {

int32_t I32(const uint8_t* p) {
  int32_t v;
  memcpy(&v, p, 4);
  return v;
}

size_t BlockSize(const ModelBlockInfo& b, bool rect) {
  const uint8_t* p = ModelArea() + b.offset;
  return rect ? RectCascadeBlockSize(p, b.pairFirst >= 0) : PointCascadeBlockSize(p, b.pairFirst >= 0);
}

void CheckBlocks(const ModelBlockInfo* blocks, int count, bool rect) {
  for (int m = 0; m < count; ++m) {
    const ModelBlockInfo& b = blocks[m];
    SCOPED_TRACE(testing::Message() << (rect ? "VR" : "view ") << m);
    const uint8_t* p = ModelArea() + b.offset;
    EXPECT_EQ(I32(p + 4), b.stages);
    EXPECT_EQ(I32(p + 8), 20);
    EXPECT_EQ(I32(p + 12), 20);
    const size_t size = BlockSize(b, rect);
    const size_t limit = b.limit ? b.limit : ModelAreaSize();
    ASSERT_LE(b.offset + size, limit);
    if (b.pairFirst >= 0) {
      EXPECT_EQ(I32(p), I32(ModelArea() + blocks[b.pairFirst].offset)) << "size tag of the pair";
      EXPECT_GT(BlockSize(blocks[b.pairFirst], rect), 2 * size);
    }
    // Per stage: the category counts add up, the first stage has three features.
    size_t pos = 16;
    for (int32_t s = 0; s < b.stages; ++s) {
      const uint8_t* st = p + pos;
      int32_t sum = 0;
      if (rect) {
        for (int c = 1; c <= 11; ++c) sum += I32(st + 4 * c);
      } else {
        for (int c = 0; c < 4; ++c) sum += I32(st + 8 + 4 * c);
      }
      EXPECT_EQ(sum, I32(st));
      if (s == 0) {
        EXPECT_EQ(I32(st), 3);
      }
      // Advance by parsing a one-stage view of the block.
      std::vector<uint8_t> one(p, p + 16);
      one[4] = 1;
      one[5] = one[6] = one[7] = 0;
      size_t stageBytes = 0;
      std::vector<uint8_t> buf(one);
      buf.insert(buf.end(), st, p + size);
      stageBytes = (rect ? RectCascadeBlockSize(buf.data(), b.pairFirst >= 0)
                         : PointCascadeBlockSize(buf.data(), b.pairFirst >= 0)) -
                   16;
      pos += stageBytes;
    }
    EXPECT_EQ(pos, size);
  }
}

TEST(ModelArea, EveryBlockParsesToItsEndWithItsStageCount) {
  ASSERT_NE(ModelArea(), nullptr);
  EXPECT_GT(ModelAreaSize(), 2394112u);
  EXPECT_LT(ModelAreaSize(), 2600000u);
  CheckBlocks(kVerifyModels, kVerifyModelCount, true);
  CheckBlocks(kViewModels, kViewModelCount, false);
}

TEST(ModelArea, BytesBetweenBlocksAreZero) {
  // Trained blocks end before their room does; what lies between a block's end and the next
  // block (and after the last one) is zero, so nothing stale is carried in the area.
  std::vector<std::pair<size_t, size_t>> used = {{0, kLightingTableSize}};
  for (int m = 0; m < kVerifyModelCount; ++m)
    used.push_back({kVerifyModels[m].offset, BlockSize(kVerifyModels[m], true)});
  for (int m = 0; m < kViewModelCount; ++m)
    used.push_back({kViewModels[m].offset, BlockSize(kViewModels[m], false)});
  std::sort(used.begin(), used.end());
  const uint8_t* a = ModelArea();
  for (size_t i = 0; i < used.size(); ++i) {
    const size_t from = used[i].first + used[i].second;
    const size_t to = i + 1 < used.size() ? used[i + 1].first : ModelAreaSize();
    ASSERT_LE(from, to) << i;
    for (size_t k = from; k < to; ++k) ASSERT_EQ(a[k], 0) << k;
  }
}

TEST(ModelArea, SecondPointModelMirrorsTheFirstsSampleCodes) {
  const uint8_t* first = ModelArea() + kViewModels[3].offset;
  const uint8_t* second = ModelArea() + kViewModels[4].offset;
  const int32_t codes = 2 * I32(first + 16 + 8) + 4 * I32(first + 16 + 12) + 6 * I32(first + 16 + 16) +
                        8 * I32(first + 16 + 20);
  for (int32_t k = 0; k < codes; ++k) {
    uint16_t a, b;
    memcpy(&a, first + 16 + 24 + 2 * k, 2);
    memcpy(&b, second + 16 + 24 + 2 * k, 2);
    const int side = 1 << (a >> 10);
    EXPECT_EQ(b >> 5, a >> 5);
    EXPECT_EQ(b & 31, 20 - side - (a & 31));
    EXPECT_LE((a & 31) + side, 20);
    EXPECT_LE(((a >> 5) & 31) + side, 20);
  }
}

TEST(ModelArea, LightingTableComesFirst) {
  // Every row (one blurred value) keeps the order of the pixel values, starts dark and ends at
  // least at mid-grey: a pixel darker than everything around it stays dark, the brightest one is
  // never pushed below the middle.
  const uint8_t* t = ModelArea();
  for (int b = 0; b < 256; ++b) {
    const uint8_t* row = t + b * 256;
    for (int p = 1; p < 256; ++p) ASSERT_LE(row[p - 1], row[p]) << b << " " << p;
    EXPECT_LT(row[0], 64) << b;
    EXPECT_GE(row[255], 128) << b;
  }
}

}  // namespace
