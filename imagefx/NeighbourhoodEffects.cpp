// Set-ups of the neighbourhood effects: the work memory their kernels keep per column.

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
