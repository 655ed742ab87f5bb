// Fuzzes the loaders of the detector's model area: a built-in view (point) or verification
// (rectangle) block is copied into a buffer of its exact length, damaged, and loaded with that
// length; whatever loads is read whole (codes, parameters, every score table it points at), so that
// a count or offset the loader let through shows under the address sanitizer.
//
// Input: byte 0 picks the block (b % 27: 0-15 view models, 16-26 verification models); byte 1 the
// damage (b % 3: 0 overwrite at the offset, 1 cut the block at the offset, 2 both); bytes 2-5 the
// offset (little-endian); the rest is written at the offset.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "engine/detect/Cascade.h"
#include "engine/detect/ModelArea.h"

namespace {

volatile int32_t g_sink;

size_t BlockLength(const ModelBlockInfo& b) {
  const size_t end = b.limit ? b.limit : ModelAreaSize();
  return end - b.offset;
}

// The first models of the pairs, loaded once from the intact area.
struct Firsts {
  PointCascade* views[kViewModelCount] = {};
  RectCascade* verify[kVerifyModelCount] = {};
  Firsts() {
    for (int m = 0; m < kViewModelCount; ++m) {
      const ModelBlockInfo& b = kViewModels[m];
      if (b.pairFirst < 0)
        views[m] = PointCascadeLoad(nullptr, nullptr, ModelArea() + b.offset, BlockLength(b), 5);
    }
    for (int m = 0; m < kVerifyModelCount; ++m) {
      const ModelBlockInfo& b = kVerifyModels[m];
      if (b.pairFirst < 0)
        verify[m] = RectCascadeLoad(nullptr, nullptr, ModelArea() + b.offset, BlockLength(b), 5);
    }
  }
};

void TouchPoint(const PointCascade* c) {
  int32_t sum = 0;
  for (int32_t i = 0; i < c->stageCount; ++i) {
    const PointStage& st = c->stages[i];
    for (int32_t k = 0; k < st.codeCount; ++k) sum ^= st.codes[k];
    for (int32_t j = 0; j < 2 * st.count; ++j) sum ^= st.params[j];
    for (int32_t j = 0; j < st.count * kCascadeBins; ++j) sum ^= st.tables[j];
  }
  g_sink = sum;
}

void TouchRect(const RectCascade* c) {
  int32_t sum = 0;
  for (int32_t i = 0; i < c->stageCount; ++i) {
    const RectStage& st = c->stages[i];
    const int32_t setA = st.catCount[0] + st.catCount[4];
    for (int32_t j = 0; j < st.count; ++j) sum ^= st.features[j].r[0].w ^ st.params[2 * j];
    for (int32_t j = 0; j < setA * kCascadeBins; ++j) sum ^= st.setA[j];
    for (int32_t j = 0; j < (st.count - setA) * kCascadeBins; ++j) sum ^= st.setB[j];
  }
  g_sink = sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Firsts firsts;
  if (size < 6) return 0;
  const int model = data[0] % (kViewModelCount + kVerifyModelCount);
  const int damage = data[1] % 3;
  uint32_t offset;
  memcpy(&offset, data + 2, 4);
  const bool view = model < kViewModelCount;
  const ModelBlockInfo& b = view ? kViewModels[model] : kVerifyModels[model - kViewModelCount];
  size_t length = BlockLength(b);
  const size_t at = offset % length;
  if (damage != 0) length = at;
  std::vector<uint8_t> block(ModelArea() + b.offset, ModelArea() + b.offset + length);
  if (damage != 1 && at < length) memcpy(block.data() + at, data + 6, std::min(size - 6, length - at));
  if (view) {
    PointCascade* first = b.pairFirst >= 0 ? firsts.views[b.pairFirst] : nullptr;
    PointCascade* c = PointCascadeLoad(nullptr, first, block.data(), block.size(), 5);
    if (c) {
      TouchPoint(c);
      PointCascadeFree(nullptr, c);
    }
  } else {
    RectCascade* first = b.pairFirst >= 0 ? firsts.verify[b.pairFirst] : nullptr;
    RectCascade* c = RectCascadeLoad(nullptr, first, block.data(), block.size(), 5);
    if (c) {
      TouchRect(c);
      RectCascadeFree(nullptr, c);
    }
  }
  return 0;
}
