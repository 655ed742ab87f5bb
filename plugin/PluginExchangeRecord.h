#pragma once
// The one block of memory that passes between the image editor's filter module (plugin/shell) and the
// plug-in edition library during one filter run. The filter module allocates it, fills it with the
// editor's image, and hands it to the edition's Run; the edition writes the result image, the
// result-present flag and the path of the settings file it saved back into it.
//
// Both sides are 64-bit code in one process and share one heap: every pixel block in the record is
// taken with PluginBlockAlloc (malloc) and given back with PluginBlockFree (free), whichever side made
// it. The byte layout is fixed (little-endian, offsets below).

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace MyApp {

inline constexpr int32_t kPluginExchangeRecordSize = 1136;  // 0x470
inline constexpr int32_t kPluginPathCapacity = 260;         // UTF-16 units, terminator included

struct PluginExchangeRecord {
  // Header, written by the filter module: the record's own size and the editor's main window.
  int32_t size;  // kPluginExchangeRecordSize; not checked by the edition
  int32_t reserved0;
  void* hostWindow;
  // Path of the editor document's file (UTF-16, terminated; all zero when it has no file).
  char16_t sourcePath[kPluginPathCapacity];

  // Source image, written by the filter module. Rows are top-down R, G, B.
  int32_t width;
  int32_t height;
  uint8_t* sourceRows;
  int32_t sourceStride;
  int32_t sourceBytes;      // sourceStride * height
  int32_t sourceRowsOwned;  // 1: a copy the filter module frees; 0: the editor's own buffer
  int32_t reserved1;

  // The editor's screen rendering of the source: a 24-bit bottom-up bitmap pixel array (B, G, R).
  // The edition frees it as soon as it has copied it and sets displayRows to null.
  uint8_t* displayRows;
  int32_t displayStride;  // PluginRowStride(width)
  int32_t displayBytes;   // displayStride * height

  // Result image, written by the edition: rows top-down B, G, R, each padded to 4 bytes.
  int32_t resultWidth;
  int32_t resultHeight;
  uint8_t* resultRows;
  int32_t resultStride;  // PluginRowStride(resultWidth)
  int32_t resultBytes;

  // Mode of the run and the settings travelling with it.
  int32_t interactive;                          // 1: the edition's window; 0: replay without one
  char16_t paramFilePath[kPluginPathCapacity];  // in: last confirmed run's file; out: this run's
  int32_t resultPresent;                        // 1: the edition finished with a result; 0: cancelled
};

static_assert(sizeof(PluginExchangeRecord) == kPluginExchangeRecordSize);
static_assert(offsetof(PluginExchangeRecord, size) == 0);
static_assert(offsetof(PluginExchangeRecord, hostWindow) == 8);
static_assert(offsetof(PluginExchangeRecord, sourcePath) == 16);
static_assert(offsetof(PluginExchangeRecord, width) == 536);
static_assert(offsetof(PluginExchangeRecord, height) == 540);
static_assert(offsetof(PluginExchangeRecord, sourceRows) == 544);
static_assert(offsetof(PluginExchangeRecord, sourceStride) == 552);
static_assert(offsetof(PluginExchangeRecord, sourceBytes) == 556);
static_assert(offsetof(PluginExchangeRecord, sourceRowsOwned) == 560);
static_assert(offsetof(PluginExchangeRecord, displayRows) == 568);
static_assert(offsetof(PluginExchangeRecord, displayStride) == 576);
static_assert(offsetof(PluginExchangeRecord, displayBytes) == 580);
static_assert(offsetof(PluginExchangeRecord, resultWidth) == 584);
static_assert(offsetof(PluginExchangeRecord, resultHeight) == 588);
static_assert(offsetof(PluginExchangeRecord, resultRows) == 592);
static_assert(offsetof(PluginExchangeRecord, resultStride) == 600);
static_assert(offsetof(PluginExchangeRecord, resultBytes) == 604);
static_assert(offsetof(PluginExchangeRecord, interactive) == 608);
static_assert(offsetof(PluginExchangeRecord, paramFilePath) == 612);
static_assert(offsetof(PluginExchangeRecord, resultPresent) == 1132);

// Bytes of one 24-bit row padded to 4 bytes: ((width * 24 + 31) / 32) * 4. Computed in 64 bits; the
// caller checks that the result fits the record's 32-bit fields (PluginBlockBytes).
constexpr int64_t PluginRowStride(int64_t width) {
  return ((width * 24 + 31) / 32) * 4;
}

// stride * height when both are positive and the product fits a 32-bit field; -1 otherwise.
constexpr int64_t PluginBlockBytes(int64_t stride, int64_t height) {
  // Tested before multiplying: the sizes a record states can make a product past 64 bits.
  if (stride <= 0 || height <= 0 || stride > INT32_MAX / height) return -1;
  return stride * height;
}

// The shared heap for the record's pixel blocks (both sides free what the other allocated).
inline uint8_t* PluginBlockAlloc(size_t bytes) {
  return static_cast<uint8_t*>(std::malloc(bytes));
}
inline void PluginBlockFree(void* block) {
  std::free(block);
}

}  // namespace MyApp
