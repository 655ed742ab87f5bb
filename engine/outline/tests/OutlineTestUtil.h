// Shared helpers of the outline tests: a bounded memory manager and gray test images.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/MemMgr.h"
#include "engine/detect/Integral.h"
#include "engine/kit/Image.h"
#include "engine/kit/Storage.h"

struct OutlineManager {
  explicit OutlineManager(int32_t bytes) : buffer(static_cast<size_t>(bytes) / 16 + 1) {
    mgr = MemMgrCreate(buffer.data(), bytes);
  }
  uint32_t InUse() const {
    uint32_t freeGranules = 0;
    uint32_t idx = mgr->freeIndex, size = mgr->freeSize;
    while (size) {
      freeGranules += size;
      auto* b =
          reinterpret_cast<const MemBlockHeader*>(reinterpret_cast<const uint8_t*>(mgr) + 16 + 32 * idx);
      idx = b->nextIndex;
      size = b->nextSize;
    }
    return mgr->top - freeGranules;
  }
  struct alignas(16) Chunk {
    uint8_t b[16];
  };
  std::vector<Chunk> buffer;
  MemMgr* mgr;
};

// An 8-bit gray image over its own pixels.
struct GrayImage {
  GrayImage(int32_t w, int32_t h, uint8_t fill = 0) : pixels(static_cast<size_t>((w + 3) & ~3) * h, fill) {
    header = ImageHeader{IMAGE_TAG, w, h, DEPTH_8U, 1, (w + 3) & ~3, pixels.data()};
  }
  uint8_t& At(int32_t x, int32_t y) { return pixels[static_cast<size_t>(y) * header.step + x]; }
  void Noise(uint32_t seed) {
    for (auto& p : pixels) {
      seed = seed * 1664525u + 1013904223u;
      p = static_cast<uint8_t>(seed >> 24);
    }
  }
  std::vector<uint8_t> pixels;
  ImageHeader header;
};

// 32-bit integral images of a gray image, as the cascades read them.
struct Integrals {
  explicit Integrals(const GrayImage& img)
      : sum(static_cast<size_t>(img.header.width + 1) * (img.header.height + 1)), sq(sum.size()) {
    const int32_t w = img.header.width + 1, h = img.header.height + 1;
    MatrixInitHeader(&sumH, h, w, CODE_32S, sum.data(), 4 * w);
    MatrixInitHeader(&sqH, h, w, CODE_32S, sq.data(), 4 * w);
    IntegralImage(&img.header, &sumH, &sqH);
  }
  std::vector<int32_t> sum, sq;
  MatrixHeader sumH{}, sqH{};
};
