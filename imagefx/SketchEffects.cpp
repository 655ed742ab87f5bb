// Set-ups of the sketch effects: pencil sketch's clamp, luma-sum row, reciprocal gains and output
// table.

#include "codec/CodecMemory.h"
#include "imagefx/EffectSetups.h"

int32_t SetupPencilSketch(ImageEffectObject* o) {
  const int64_t w = o->sourceWidth;
  const int64_t bytes = 4 * w + kPencilFixedBytes;
  if (bytes > INT32_MAX) return ImageEffectNoMemory;
  auto* block = static_cast<uint8_t*>(CodecMemAlloc(nullptr, static_cast<int32_t>(bytes)));
  if (block == nullptr) return ImageEffectNoMemory;
  CodecMemSet(block, 0, static_cast<int32_t>(bytes));
  // Wide clamp for -256..1535.
  for (int32_t k = 0; k < kPencilSumsOffset; ++k)
    block[k] = static_cast<uint8_t>(k < 256 ? 0 : (k > 511 ? 255 : k - 256));
  auto* gains = reinterpret_cast<uint32_t*>(block + kPencilSumsOffset + 4 * w);
  gains[0] = 261120;  // 255 * 1024
  for (uint32_t i = 1; i < 256; ++i) gains[i] = 261120u / i;
  uint8_t* tail = block + kPencilSumsOffset + 4 * w + 1024;
  FillClampTable(tail);
  for (int32_t i = 0; i < 256; ++i) tail[768 + i] = static_cast<uint8_t>(i);
  o->table = {static_cast<uint32_t>(bytes), EffectTablePrivate, block};
  return ImageEffectOk;
}

PencilSketchTables PencilSketchLayout(const ImageEffectObject* o) {
  uint8_t* block = o->table.data;
  const int64_t w = o->sourceWidth;
  return {block, reinterpret_cast<uint32_t*>(block + kPencilSumsOffset),
          reinterpret_cast<const uint32_t*>(block + kPencilSumsOffset + 4 * w),
          block + kPencilSumsOffset + 4 * w + 1024 + 768};
}
