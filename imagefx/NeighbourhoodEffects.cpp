// Set-ups of the neighbourhood effects: the work memory their kernels keep per column.

#include <algorithm>

#include "codec/CodecMemory.h"
#include "imagefx/EffectSetups.h"

namespace {

// A zeroed private block of `bytes` bytes with a ClampTable at its start; 4 without memory.
int32_t AllocClampedBlock(ImageEffectObject* o, int64_t bytes) {
  if (bytes > INT32_MAX) return ImageEffectNoMemory;
  auto* block = static_cast<uint8_t*>(CodecMemAlloc(nullptr, static_cast<int32_t>(bytes)));
  if (block == nullptr) return ImageEffectNoMemory;
  CodecMemSet(block, 0, static_cast<int32_t>(bytes));
  FillClampTable(block);
  o->table = {static_cast<uint32_t>(bytes), EffectTablePrivate, block};
  return ImageEffectOk;
}

}  // namespace

int32_t SetupBoxBlur(ImageEffectObject* o) {
  // A ClampTable, then three sums per column.
  return AllocClampedBlock(o, 768 + int64_t{12} * o->sourceWidth);
}

namespace {

constexpr int32_t kWideClampBytes = 2304;

bool IsSharpen565(const ImageEffectObject* o) {
  return o->format == 0x15000454 || o->format == 0x15001454;
}

}  // namespace

int32_t SetupSharpen(ImageEffectObject* o) {
  const int64_t w = o->sourceWidth, h = o->sourceHeight, p = o->params[0];
  const int64_t offset = IsSharpen565(o) ? 0 : kWideClampBytes;
  const int64_t bytes = offset + 4 * h;
  if (bytes > INT32_MAX) return ImageEffectNoMemory;
  auto* block = static_cast<uint8_t*>(CodecMemAlloc(nullptr, static_cast<int32_t>(bytes)));
  if (block == nullptr) return ImageEffectNoMemory;
  CodecMemSet(block, 0, static_cast<int32_t>(bytes));
  if (offset != 0) {
    // Wide clamp: read from byte 1024 it clamps -1024..1279 to 0..255.
    FillClampTable(block + 768);
    CodecMemSet(block + 1536, 255, 768);
  }
  // Strength per row, rising away from the middle (in 128 bits: the squares of large sides do not
  // fit in 32, nor their product with the strength in 64).
  __extension__ using Wide = __int128;
  Wide d = (Wide{w} * w + Wide{h} * h) >> 2;
  if (d == 0) d = 1;
  auto* strengths = reinterpret_cast<int32_t*>(block + offset);
  for (int64_t r = 0; r < h; ++r) {
    const Wide e = r - (w >> 1);
    strengths[r] = static_cast<int32_t>(((p + (p * (e * e + ((Wide{h} * h) >> 2))) / d) * 384) >> 8);
  }
  o->table = {static_cast<uint32_t>(bytes), EffectTablePrivate, block};
  return ImageEffectOk;
}

const int32_t* SharpenRowStrengths(const ImageEffectObject* o) {
  return reinterpret_cast<const int32_t*>(o->table.data + (IsSharpen565(o) ? 0 : kWideClampBytes));
}

int32_t SetupOilPaint(ImageEffectObject* o) {
  // The window (1..50) and the kernel's work rows in the second block; no table.
  o->params[0] = std::clamp(o->params[0], 1, 50);
  const int64_t n = o->params[0];
  const int64_t bytes = (2 * n + 1) * (3 * int64_t{o->sourceWidth} + 8) + 128;
  if (bytes > INT32_MAX) return ImageEffectNoMemory;
  auto* block = static_cast<uint8_t*>(CodecMemAlloc(nullptr, static_cast<int32_t>(bytes)));
  if (block == nullptr) return ImageEffectNoMemory;
  CodecMemSet(block, 0, static_cast<int32_t>(bytes));
  o->secondBlock = block;
  o->secondBlockBytes = static_cast<uint32_t>(bytes);
  o->table.kind = EffectTablePrivate;
  return ImageEffectOk;
}
