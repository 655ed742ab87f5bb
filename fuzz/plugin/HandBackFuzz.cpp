// The filter module's side of the hand-back: the result the edition library wrote into the exchange
// record (its size, stride-free row count and byte count, and a block exactly as long as the record
// says) written back into the editor's output rows, with and without the editor's selection mask.
//
// The input: one byte each for the image's width and height (1 to 64) and the padding of the editor's
// rows (0 to 7 bytes), one byte of flags (bit 0: a selection mask), three little-endian 32-bit words
// (resultWidth, resultHeight, resultBytes), then the pixels that fill the source rows, the mask and
// the result block in turn.
#include <cstdint>
#include <cstring>
#include <vector>

#include "plugin/shell/FilterShell.h"

struct PSBufferRecord {
  std::vector<uint8_t> bytes;
};

using namespace LumetrixShell;

namespace {

constexpr int64_t kMostResultBytes = int64_t{1} << 20;

PSOSErr AllocateBuffer(int32_t size, PSBufferID* buffer) {
  if (size < 0) return kMemFullErr;
  *buffer = new PSBufferRecord{std::vector<uint8_t>(static_cast<size_t>(size))};
  return kNoErr;
}
uint8_t* LockBuffer(PSBufferID buffer, PSBoolean) {
  return buffer->bytes.data();
}
void UnlockBuffer(PSBufferID) {}
void FreeBuffer(PSBufferID buffer) {
  delete buffer;
}

int32_t Word(const uint8_t* p) {
  uint32_t v = 0;
  std::memcpy(&v, p, 4);
  return static_cast<int32_t>(v);
}

// `bytes` bytes, the pixels repeated to fill them.
std::vector<uint8_t> Filled(size_t bytes, const uint8_t* pixels, size_t count) {
  std::vector<uint8_t> block(bytes);
  for (size_t i = 0; i < bytes; ++i) block[i] = count ? pixels[i % count] : 0;
  return block;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 16 || size > 64 * 1024) return 0;
  const int32_t width = 1 + data[0] % 64, height = 1 + data[1] % 64, pad = data[2] % 8;
  const bool masked = data[3] & 1;
  MyApp::PluginExchangeRecord record{};
  record.size = MyApp::kPluginExchangeRecordSize;
  record.width = width;
  record.height = height;
  record.sourceStride = 3 * width + pad;
  record.sourceBytes = record.sourceStride * height;
  record.resultWidth = Word(data + 4);
  record.resultHeight = Word(data + 8);
  record.resultBytes = Word(data + 12);
  if (record.resultBytes < 0 || record.resultBytes > kMostResultBytes) return 0;
  const uint8_t* pixels = data + 16;
  const size_t count = size - 16;

  std::vector<uint8_t> source = Filled(static_cast<size_t>(record.sourceBytes), pixels, count);
  std::vector<uint8_t> mask =
      masked ? Filled(static_cast<size_t>(width * height), pixels, count) : std::vector<uint8_t>();
  std::vector<uint8_t> out(static_cast<size_t>(record.sourceBytes));
  record.sourceRows = source.data();
  uint8_t* result = MyApp::PluginBlockAlloc(static_cast<size_t>(record.resultBytes ? record.resultBytes : 1));
  for (int32_t i = 0; i < record.resultBytes; ++i)
    result[i] = count ? pixels[(static_cast<size_t>(i) + 7) % count] : 0;
  record.resultRows = result;

  PSBufferProcs buffers{AllocateBuffer, LockBuffer, UnlockBuffer, FreeBuffer, nullptr};
  PSFilterRecord filter{};
  filter.planes = 3;
  filter.bufferProcs = &buffers;
  filter.outData = out.data();
  filter.outRowBytes = record.sourceStride;
  filter.maskData = masked ? mask.data() : nullptr;
  filter.maskRowBytes = masked ? width : 0;
  ShellContext& c = Context();
  c = ShellContext{};
  c.filter = &filter;
  c.record = &record;
  SetResPicDatatoPS(record.resultRows);
  // The result block is always given back.
  if (record.resultRows) __builtin_trap();
  c = ShellContext{};
  return 0;
}
