// The exchange record as the host fills it: its size, stride and byte-count fields come from the input,
// and each pixel block is exactly as long as the record says it is (the host's own promise), filled with
// the input's remaining bytes. The edition reads the source rows and the display rows into working
// images and hands each one back into the record's result fields.
//
// The input: six little-endian 32-bit words (width, height, sourceStride, sourceBytes, displayStride,
// displayBytes), one byte of flags (bit 0: no source rows, bit 1: no display rows), then the pixels.
#include <cstdint>
#include <cstring>
#include <vector>

#include "plugin/HostImageRows.h"

using namespace MyApp;

namespace {

constexpr int64_t kMostBlockBytes = int64_t{1} << 20;

int32_t Word(const uint8_t* p) {
  uint32_t v = 0;
  std::memcpy(&v, p, 4);
  return static_cast<int32_t>(v);
}

// A block of `bytes` bytes from the shared heap, the pixels repeated to fill it; null for a count the
// fuzzer does not make (negative or too large).
uint8_t* Block(int64_t bytes, const uint8_t* pixels, size_t count) {
  if (bytes < 0 || bytes > kMostBlockBytes) return nullptr;
  uint8_t* block = PluginBlockAlloc(static_cast<size_t>(bytes ? bytes : 1));
  for (int64_t i = 0; i < bytes; ++i) block[i] = count ? pixels[static_cast<size_t>(i) % count] : 0;
  return block;
}

void HandBack(CImageData* image, PluginExchangeRecord* record) {
  if (!image) return;
  if (CopyResultToHostRecord(image, record) == S_OK) {
    // The block must hold what the record now says of it.
    volatile uint8_t sink = 0;
    if (record->resultBytes > 0) sink = sink ^ record->resultRows[record->resultBytes - 1];
    (void)sink;
  }
  image->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 25 || size > 64 * 1024) return 0;
  PluginExchangeRecord record{};
  record.size = kPluginExchangeRecordSize;
  record.width = Word(data);
  record.height = Word(data + 4);
  record.sourceStride = Word(data + 8);
  record.sourceBytes = Word(data + 12);
  record.displayStride = Word(data + 16);
  record.displayBytes = Word(data + 20);
  const uint8_t flags = data[24];
  const uint8_t* pixels = data + 25;
  const size_t count = size - 25;
  uint8_t* source = (flags & 1) ? nullptr : Block(record.sourceBytes, pixels, count);
  if (!(flags & 1) && !source) return 0;
  record.sourceRows = source;
  record.sourceRowsOwned = 1;
  record.displayRows = (flags & 2) ? nullptr : Block(record.displayBytes, pixels, count);
  if (!(flags & 2) && !record.displayRows) {
    PluginBlockFree(source);
    return 0;
  }

  CImageData* image = nullptr;
  if (LoadOrgImageDataFromPSIndata(&record, &image) == S_OK) HandBack(image, &record);
  image = nullptr;
  if (LoadOriginalImgFromPS(&record, &image) == S_OK) HandBack(image, &record);

  PluginBlockFree(record.displayRows);
  PluginBlockFree(record.resultRows);
  PluginBlockFree(source);
  return 0;
}
