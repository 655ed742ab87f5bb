// Arbitrary bytes as a default makeup model file: parsed into a context (twice, as the facade does on
// every run), then every slot that took a record is read whole, its anchor points and every row of its
// planes, so that a slot pointing outside the bytes shows under the address sanitizer.
#include <cstring>
#include <memory>

#include "engine/makeup/MakeupEngine.h"

namespace {

volatile uint32_t g_sink;

void Touch(const KFM_ModelSlot& s) {
  uint32_t sum = 0;
  for (int32_t i = 0; i < s.pointCount; ++i) sum += static_cast<uint32_t>(s.points[i].x ^ s.points[i].y);
  const uint32_t f = s.image.format;
  const int32_t planes = f == KFM_FMT_BGR24 ? 1 : ((f & 0xFFFFFFF0u) == 0x10100010u ? KFM_LowNibble(f) : 0);
  const int32_t rowBytes = s.image.width * (f == KFM_FMT_BGR24 ? 3 : 1);
  for (int32_t p = 0; p < planes; ++p)
    for (int32_t y = 0; y < s.image.height; ++y) {
      const uint8_t* row = s.image.plane[p] + static_cast<int64_t>(y) * s.image.pitch[p];
      for (int32_t x = 0; x < rowBytes; ++x) sum += row[x];
    }
  g_sink = sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
  // The application reads the file into a heap block of its exact size; an odd first byte shifts
  // the bytes by one, which the parser must refuse where it would hand out misaligned points.
  const size_t offset = data[0] & 1, length = size - 1;
  std::unique_ptr<uint8_t[]> block(new uint8_t[length + offset]);
  std::memcpy(block.get() + offset, data + 1, length);
  const uint8_t* view = block.get() + offset;
  KFM_Engine* e = nullptr;
  if (KFM_InitialEngine(nullptr, &e) != KFM_OK) return 0;
  for (int32_t run = 0; run < 2; ++run) {
    KFM_SetModelData(e, view, static_cast<int32_t>(length));
    for (int32_t t = 0; t < KFM_MODEL_TYPES; ++t) Touch(*KFM_ModelSlotOf(e, t));
    // Colours are any 32-bit words: summed unsigned, as a sink only.
    g_sink = static_cast<uint32_t>(e->blushColor[e->blushCount > 0 ? e->blushCount - 1 : 0]) +
             static_cast<uint32_t>(e->shadowColor[e->shadowCount > 0 ? e->shadowCount - 1 : 0]);
  }
  KFM_ReleaseEngine(e);
  return 0;
}
