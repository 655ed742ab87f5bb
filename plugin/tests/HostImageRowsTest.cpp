#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "plugin/HostImageRows.h"

namespace MyApp {
namespace {

const uint8_t* Rows(const CImageData* image) {
  return static_cast<const uint8_t*>(image->GetData()) + 40;
}

// The display rows come bottom-up; the working image is top-down, each row padded to 4 bytes.
TEST(HostImageRows, DisplayRowsBecomeATopDownImage) {
  PluginExchangeRecord record{};
  record.width = 1;
  record.height = 2;
  record.displayStride = 4;
  record.displayBytes = 8;
  record.displayRows = PluginBlockAlloc(8);
  const uint8_t bottomUp[8] = {1, 2, 3, 0, 4, 5, 6, 0};  // the last image row first
  std::memcpy(record.displayRows, bottomUp, 8);
  CImageData* image = nullptr;
  ASSERT_EQ(LoadOriginalImgFromPS(&record, &image), S_OK);
  EXPECT_EQ(record.displayRows, nullptr);
  EXPECT_EQ(record.displayBytes, 8);
  EXPECT_EQ(image->GetDataSize(), 48u);  // 1-pixel rows of 4 bytes
  const uint8_t topDown[8] = {4, 5, 6, 0, 1, 2, 3, 0};
  EXPECT_EQ(std::memcmp(Rows(image), topDown, 8), 0);
  uint32_t header[2];
  std::memcpy(header, image->GetData(), 8);
  EXPECT_EQ(header[0], 40u);
  EXPECT_EQ(header[1], 1u);
  image->Release();
  EXPECT_EQ(LoadOriginalImgFromPS(&record, &image), E_FAIL);  // the rows are gone
}

TEST(HostImageRows, SourceRowsBecomeBgrAndStay) {
  PluginExchangeRecord record{};
  std::vector<uint8_t> source = {10, 20, 30, 40, 50, 60, 0, 0, 70, 80, 90, 1, 2, 3, 0, 0};
  record.width = 2;
  record.height = 2;
  record.sourceRows = source.data();
  record.sourceStride = 8;
  record.sourceBytes = 16;
  CImageData* image = nullptr;
  ASSERT_EQ(LoadOrgImageDataFromPSIndata(&record, &image), S_OK);
  const uint8_t want[16] = {30, 20, 10, 60, 50, 40, 0, 0, 90, 80, 70, 3, 2, 1, 0, 0};
  EXPECT_EQ(std::memcmp(Rows(image), want, 16), 0);
  EXPECT_EQ(source[0], 10);

  // Handed back: a block of its own with padded rows and the record's result fields.
  ASSERT_EQ(CopyResultToHostRecord(image, &record), S_OK);
  EXPECT_EQ(record.resultWidth, 2);
  EXPECT_EQ(record.resultHeight, 2);
  EXPECT_EQ(record.resultStride, 8);
  EXPECT_EQ(record.resultBytes, 16);
  EXPECT_EQ(std::memcmp(record.resultRows, want, 16), 0);
  PluginBlockFree(record.resultRows);
  image->Release();

  record.sourceStride = 5;  // rows shorter than their pixels
  EXPECT_EQ(LoadOrgImageDataFromPSIndata(&record, &image), E_FAIL);
  EXPECT_EQ(CopyResultToHostRecord(nullptr, &record), E_FAIL);
}

// The record states each block's length; rows that would run past it (a stride or byte count that
// does not match the image) are refused before a pixel is read.
TEST(HostImageRows, RowsPastTheirBlockAreRefused) {
  struct Case {
    const char* what;
    int32_t width, height, stride, bytes;
  } cases[] = {
      {"a block one row short", 2, 2, 8, 8},
      {"a block one byte short", 2, 2, 8, 15},
      {"no bytes at all", 1, 1, 4, 0},
      {"a negative stride", 1, 2, -4, 8},
      {"a zero stride", 1, 2, 0, 8},
      {"a negative byte count", 1, 1, 4, -1},
      // A wide record with a short stride: the edition made a working image (and its copy) of
      // 300 MB from a 4-byte block.
      {"a stride shorter than a row", 2, 1, 4, 4},
  };
  for (const Case& c : cases) {
    // Blocks exactly as long as stated (at least one byte), so that a read past them is caught.
    const size_t length = static_cast<size_t>(std::max(c.bytes, 1));
    std::vector<uint8_t> source(length, 9);
    PluginExchangeRecord record{};
    record.width = c.width;
    record.height = c.height;
    record.sourceRows = source.data();
    record.sourceStride = c.stride;
    record.sourceBytes = c.bytes;
    record.displayRows = PluginBlockAlloc(length);
    std::memset(record.displayRows, 9, length);
    record.displayStride = c.stride;
    record.displayBytes = c.bytes;
    CImageData* image = nullptr;
    EXPECT_EQ(LoadOrgImageDataFromPSIndata(&record, &image), E_FAIL) << c.what;
    EXPECT_EQ(LoadOriginalImgFromPS(&record, &image), E_FAIL) << c.what;
    EXPECT_EQ(image, nullptr) << c.what;
    PluginBlockFree(record.displayRows);
  }
}

}  // namespace
}  // namespace MyApp
