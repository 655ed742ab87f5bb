#include "engine/kit/Image.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/kit/Storage.h"
#include "engine/kit/tests/KitTestUtil.h"

namespace {

TEST(ImageHeaders, DepthCodesAndElementSizes) {
  struct {
    uint32_t depth;
    int32_t code;
  } depths[] = {{DEPTH_8U, CODE_8U},
                {DEPTH_8S, CODE_8S},
                {DEPTH_16S, CODE_16S},
                {DEPTH_32S, CODE_32S},
                {DEPTH_32F, CODE_32F},
                {DEPTH_64F, CODE_64F},
                {DEPTH_SIGN | 64, CODE_64S},
                {16, -1},
                {1, -1},
                {24, -1}};
  for (auto d : depths) EXPECT_EQ(DepthCode(d.depth), d.code) << std::hex << d.depth;
  struct {
    int32_t type, bytes;
  } sizes[] = {{0, 1}, {2, 2}, {4, 4}, {5, 8}, {7, 0}, {8, 2}, {16, 3}, {20, 12}, {29, 32}, {31, 0}, {32, 0}};
  for (auto s : sizes) EXPECT_EQ(TypeElemSize(s.type), s.bytes) << s.type;
  EXPECT_EQ(ImageStep(DEPTH_8U, 7, 1), 8);
  EXPECT_EQ(ImageStep(DEPTH_8U, 5, 3), 16);
  EXPECT_EQ(ImageStep(DEPTH_32F, 3, 1), 12);
}

TEST(ImageHeaders, MatrixInitHeaderRules) {
  uint8_t data[64];
  MatrixHeader m;
  EXPECT_EQ(MatrixInitHeader(nullptr, 2, 2, 0, data, 0), nullptr);
  EXPECT_EQ(MatrixInitHeader(&m, 0, 2, 0, data, 0), nullptr);
  EXPECT_EQ(MatrixInitHeader(&m, 2, -1, 0, data, 0), nullptr);
  EXPECT_EQ(MatrixInitHeader(&m, 2, 2, 7, data, 0), nullptr);
  EXPECT_EQ(MatrixInitHeader(&m, 2, 4, CODE_32S, data, 15), nullptr) << "step below 4 x 4";

  ASSERT_EQ(MatrixInitHeader(&m, 2, 4, CODE_32S, data, 0), &m);
  EXPECT_EQ(m.type, 0x42420000u | 0x200u | CODE_32S);
  EXPECT_EQ(m.step, 16);
  ASSERT_EQ(MatrixInitHeader(&m, 2, 4, CODE_32S, data, 0x7FFFFFFF), &m);
  EXPECT_EQ(m.step, 16);
  ASSERT_EQ(MatrixInitHeader(&m, 2, 4, CODE_32S, data, 20), &m);
  EXPECT_EQ(m.step, 20);
  EXPECT_EQ(m.type & 0x200u, 0u);
  ASSERT_EQ(MatrixInitHeader(&m, 1, 4, TypeCode(CODE_8U, 3), data, 40), &m);
  EXPECT_EQ(m.step, 0) << "a single row has no step";
  EXPECT_EQ(m.type & 0x200u, 0x200u);
  EXPECT_EQ(m.reference, 0);
}

TEST(ImageHeaders, ImageToMatrixAndSizes) {
  uint8_t data[64] = {};
  ImageHeader im{IMAGE_TAG, 5, 3, DEPTH_8U, 3, ImageStep(DEPTH_8U, 5, 3), data};
  MatrixHeader m;
  int32_t status = 9;
  ASSERT_EQ(ImageToMatrix(&im, &m, &status), &m);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(m.rows, 3);
  EXPECT_EQ(m.cols, 5);
  EXPECT_EQ(MatrixTypeCode(m), TypeCode(CODE_8U, 3));
  EXPECT_EQ(m.step, 16);
  EXPECT_EQ(m.type & 0x200u, 0u) << "padded rows";
  EXPECT_EQ(ImageToMatrix(&m, nullptr, nullptr), &m) << "a matrix is its own view";
  EXPECT_EQ(ImageGetSize(&im), 5u | 3ull << 32);
  EXPECT_EQ(ImageGetSize(&m), 5u | 3ull << 32);
  EXPECT_EQ(ImageGetSize(nullptr), 0u);

  ImageHeader noPixels = im;
  noPixels.data = nullptr;
  ImageHeader badDepth = im;
  badDepth.depth = 24;
  MatrixHeader empty = m;
  empty.data = nullptr;
  int32_t junk[8] = {1, 2, 3};
  for (const void* arr : {static_cast<const void*>(&noPixels), static_cast<const void*>(&badDepth),
                          static_cast<const void*>(&empty), static_cast<const void*>(junk)})
    EXPECT_EQ(ImageToMatrix(arr, &m, nullptr), nullptr);
  EXPECT_EQ(ImageGetSize(junk), 0u);
}

TEST(ImageHeaders, CreateInFlatAndAlignedStorage) {
  TestManager m(1 << 16);
  FlatStorage* flat = FlatStorageCreate(1024, m.mgr, false);
  std::memset(flat->base, 0xCC, 1024);
  const uint64_t size = 6u | 4ull << 32;
  ImageHeader* cleared = ImageCreate(size, DEPTH_8U, 1, flat, true);
  ASSERT_NE(cleared, nullptr);
  EXPECT_EQ(cleared->tag, IMAGE_TAG);
  EXPECT_EQ(cleared->step, 8);
  EXPECT_EQ(cleared->data, reinterpret_cast<uint8_t*>(cleared) + 32);
  EXPECT_EQ(flat->used, 32 + 32);
  EXPECT_EQ(cleared->data[31], 0);
  ImageHeader* raw = ImageCreate(size, DEPTH_8U, 1, flat, false);
  EXPECT_EQ(raw->data[0], 0xCC) << "the detector's images are not cleared";
  EXPECT_EQ(reinterpret_cast<uintptr_t>(raw) % 8, 0u);

  uint8_t rows[4 * 8];
  ImageHeader* view = ImageCreateHeader(size, DEPTH_8U, 1, rows, flat, true);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->data, rows);
  EXPECT_EQ(view->height, 4);

  ImageHeader* aligned = ImageCreateAligned(10u | 10ull << 32, DEPTH_32F, 1, m.mgr);
  ASSERT_NE(aligned, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 32, 0u);
  EXPECT_EQ(aligned->step, 40);
  EXPECT_EQ(aligned->data[399], 0);
  AlignedFree(&aligned, m.mgr);
  EXPECT_EQ(ImageCreate(static_cast<uint64_t>(0x7FFFFFFFu) | 0x7FFFull << 32, DEPTH_8U, 1, flat, false),
            nullptr);
  StorageFree(&flat);
  EXPECT_EQ(m.InUse(), 0u);
}

}  // namespace
