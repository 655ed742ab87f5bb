// Feeds arbitrary bytes to the eye cascade loader; a cascade that loads runs a detection on a crop.
#include <cstdint>
#include <vector>

#include "engine/MemMgr.h"
#include "engine/kit/Storage.h"
#include "engine/outline/EyeCascade.h"

// Each input creates a memory manager anew over the same static 16 MiB buffer, loads the cascade
// through it and detects on a 68x68 noise image that depends only on the input's length, so a
// replayed input sees the same pixels.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  static std::vector<uint64_t> buffer((16 << 20) / 8);
  MemMgr* mgr = MemMgrCreate(buffer.data(), 16 << 20);
  Lineth_EyeCascade* c = Lineth_EyeCascadeLoad(mgr, data, size, 3, EYE_SIZE_KIND_BUILTIN);
  if (!c) return 0;
  std::vector<uint8_t> pixels(68 * 68);
  uint32_t seed = static_cast<uint32_t>(size);
  for (uint8_t& p : pixels) {
    seed = seed * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of a generator modulo 2^32 repeat after short
    // periods.
    p = static_cast<uint8_t>(seed >> 24);
  }
  ImageHeader img{IMAGE_TAG, 68, 68, DEPTH_8U, 1, 68, pixels.data()};
  MemStorage* st = StorageCreate(0, mgr, KitSetting::Outline);
  Lineth_EyeCascadeDetect(&img, c, st, mgr, 2);
  StorageRelease(&st, mgr);
  Lineth_EyeCascadeRelease(&c, mgr);
  return 0;
}
