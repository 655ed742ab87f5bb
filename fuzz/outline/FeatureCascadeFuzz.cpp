// Feeds arbitrary bytes to the feature cascade loader; a cascade that loads scans a small image.
#include <cstdint>
#include <vector>

#include "engine/MemMgr.h"
#include "engine/kit/Storage.h"
#include "engine/outline/FeatureCascade.h"

// The cascade, the scan's storage and the manager share one static 8 MiB buffer that outlives the
// call, and the 64x48 noise image is seeded from the input's length.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  static std::vector<uint64_t> buffer((8 << 20) / 8);
  MemMgr* mgr = MemMgrCreate(buffer.data(), 8 << 20);
  FeatureCascade* c = FeatureCascadeLoad(mgr, data, size);
  if (!c) return 0;
  std::vector<uint8_t> pixels(64 * 48);
  uint32_t seed = static_cast<uint32_t>(size);
  for (uint8_t& p : pixels) {
    seed = seed * 1664525u + 1013904223u;
    p = static_cast<uint8_t>(seed >> 24);
  }
  ImageHeader img{IMAGE_TAG, 64, 48, DEPTH_8U, 1, 64, pixels.data()};
  MemStorage* st = StorageCreate(0, mgr, KitSetting::Outline);
  int32_t found = 0;
  // The length's low bit picks the scan, so one more trailing byte switches it: 100 bytes give
  // FEATURE_SCAN_MOUTH, 101 give FEATURE_SCAN_NOSE.
  FeatureCascadeScan(mgr, &img, c, st, 1.3, (size & 1) ? FEATURE_SCAN_NOSE : FEATURE_SCAN_MOUTH, &found);
  StorageRelease(&st, mgr);
  FeatureCascadeRelease(&c, mgr);
  return 0;
}
