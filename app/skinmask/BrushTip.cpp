/*
 * Computes round brush tips pixel by pixel and reshapes them for single dabs. GetBrushTip rounds a
 * request to two keys, looks for them in a list ordered by last use and calls MakeBrushTip on a
 * miss; the list and the caller each hold their own copy, so a caller may change or free its tip
 * without touching the cache. ShiftTip and ResizeTip build a new image, while AddTipNoise and
 * ErodeTip write into the one they are given and draw from the shared random sequence.
 */
#include "app/skinmask/BrushTip.h"

#include <algorithm>
#include <cmath>
#include <list>

#include "app/skinmask/BrushImage.h"

CodecImage* MakeBrushTip(CodecAllocator allocator, float size, int32_t hardness) {
  hardness = std::clamp(hardness, 0, 100);
  // 1-2. Hardness as a fraction; the whole diameter.
  const float h = static_cast<float>(hardness) / 100.0f;
  // Softer tips are drawn wider: size 10 at hardness 50 gives 1.32 x 10 = 13.2, a core of 5.6, an
  // edge of 7.6 and, after rounding, a side of 13.
  float diameter = (1.64f - h * 0.64f) * size;
  if (!(diameter >= 1.0f)) diameter = 1.0f;  // also NaN
  if (diameter > kTipMaxDiameter) diameter = kTipMaxDiameter;
  // 3-4. The hard core and the soft edge around it, the edge never narrower than the Gaussian needs.
  float core = diameter * h - 1.0f;
  if (!(core > 0.0f)) core = 0.0f;
  float edge = diameter - core;
  if (edge < kTipMinEdge) {
    // The diameter grows by what the edge gains, so the core keeps its size; sigma is then at
    // least 0.5.
    diameter += kTipMinEdge - edge;
    edge = kTipMinEdge;
  }
  // 5. An odd side, at least 3.
  int32_t side = BrushTrunc(diameter + 0.99999988f);
  // An odd side puts the centre on a pixel, so the tip is symmetric about it.
  if (side % 2 == 0) side -= 1;
  CodecImage* tip = BrushAllocImage(allocator, kBrushAlphaFormat, side, side, side);
  if (tip == nullptr) return nullptr;
  // 6-8. 255 over the core, a Gaussian beyond it.
  const float sigma = edge / kTipSigmaDivisor;
  // The outer rim lies edge / 2 beyond the core, about 3.53 sigma, where the Gaussian times 255
  // has fallen to 0.5.
  const float k = -1.0f / (sigma * 2.0f * sigma);
  const float centre = static_cast<float>(side - 1) * 0.5f;
  const float radius = core * 0.5f;
  for (int32_t i = 0; i < side; ++i) {
    uint8_t* row = tip->plane[0] + static_cast<int64_t>(i) * side;
    for (int32_t j = 0; j < side; ++j) {
      const float dx = static_cast<float>(j) - centre, dy = static_cast<float>(i) - centre;
      const float d2 = dx * dx + dy * dy;
      // With no core the radius is 0 and the centre pixel still passes, so every tip has a 255 at
      // its centre.
      if (radius * radius >= d2) {
        row[j] = 255;
        continue;
      }
      const float beyond = std::sqrt(d2) - radius;
      const int32_t v = BrushTrunc(std::exp(k * beyond * beyond) * 255.0f + 0.5f);
      row[j] = static_cast<uint8_t>(std::clamp(v, 0, 255));
    }
  }
  return tip;
}

namespace {

struct TipNode {
  CodecImage* tip;  // owned, on the C heap
  int32_t sizeKey;
  int32_t hardnessKey;
};

// Most recently used first.
std::list<TipNode>& Cache() {
  static std::list<TipNode> cache;
  return cache;
}

}  // namespace

CodecImage* GetBrushTip(CodecAllocator allocator, float size, int32_t hardness) {
  // Sizes are keyed in half pixels: 10.3 gives trunc(21.1) = 21, which stands for 10.5.
  const int32_t sizeKey = BrushTrunc(static_cast<double>(size * 2.0f) + 0.5);
  const int32_t hardnessKey = hardness / 5 * 5;
  auto& cache = Cache();
  for (auto it = cache.begin(); it != cache.end(); ++it) {
    if (it->sizeKey == sizeKey && it->hardnessKey == hardnessKey) {
      // The splice relinks the node without copying it, so the tip found is now the front one.
      cache.splice(cache.begin(), cache, it);
      return BrushCopyImage(allocator, cache.front().tip);
    }
  }
  // Made from the keys and not from the arguments, so that the cached tip does not depend on which
  // of several near sizes was asked for first.
  CodecImage* tip = MakeBrushTip(allocator, static_cast<float>(sizeKey) * 0.5f, hardnessKey);
  if (tip == nullptr) return nullptr;
  CodecImage* kept = BrushCopyImage(nullptr, tip);
  if (kept == nullptr) return tip;  // served uncached
  // The back node is the one unused for longest; it makes room only once the new copy exists.
  if (static_cast<int32_t>(cache.size()) >= kTipCacheCapacity) {
    BrushFreeImage(nullptr, cache.back().tip);
    cache.pop_back();
  }
  cache.push_front(TipNode{kept, sizeKey, hardnessKey});
  return tip;
}

void TipCacheClear() {
  // The nodes hold plain pointers, so clearing the list alone would not free the images.
  for (auto& node : Cache()) BrushFreeImage(nullptr, node.tip);
  Cache().clear();
}

int32_t TipCacheCount() {
  return static_cast<int32_t>(Cache().size());
}

bool TipCacheHas(int32_t sizeKey, int32_t hardnessKey) {
  for (const auto& node : Cache())
    if (node.sizeKey == sizeKey && node.hardnessKey == hardnessKey) return true;
  return false;
}

CodecImage* ShiftTip(CodecAllocator allocator, const CodecImage* tip, int32_t a, int32_t b) {
  const int32_t w = tip->width, h = tip->height;
  CodecImage* out = BrushAllocImage(allocator, kBrushAlphaFormat, w, h, w);
  if (out == nullptr) return nullptr;
  // T~: the tip without its last row and column.
  auto source = [&](int32_t y, int32_t x) -> int32_t {
    // Reading the last row and column as 0 leaves them free to take what the shift pushes over, so
    // no coverage is carried past the image.
    if (x < 0 || y < 0 || x > w - 2 || y > h - 2) return 0;
    return tip->plane[0][static_cast<int64_t>(y) * tip->pitch[0] + x];
  };
  // H: the horizontal blend of a row.
  auto across = [&](int32_t y, int32_t x) -> int32_t {
    if (y < 0) return 0;
    return source(y, x - 1) * a + source(y, x) * (256 - a);
  };
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = out->plane[0] + static_cast<int64_t>(y) * w;
    for (int32_t x = 0; x < w; ++x) {
      const int32_t here = across(y, x), above = across(y - 1, x);
      // Both blends carry a factor of 256, removed by the two shifts. A lone column of 200 with a
      // = 64 and b = 0 becomes 150 in place and 50 one pixel to the right.
      row[x] = static_cast<uint8_t>(((((here - above) * (256 - b)) >> 8) + above) >> 8);
    }
  }
  return out;
}

void AddTipNoise(CodecImage* tip, int32_t amount) {
  for (int32_t y = 0; y < tip->height; ++y) {
    uint8_t* row = tip->plane[0] + static_cast<int64_t>(y) * tip->pitch[0];
    for (int32_t x = 0; x < tip->width; ++x) {
      const int64_t v = row[x];
      const int64_t r = BrushRand();
      // The change is scaled by the distance to the nearer end, so 0 and 255 stay put and an
      // amount up to 100 cannot leave the byte range. For v = 200, amount 50 and r = 32767 it is
      // 16384 x 55 x 50 / 1638400 = 27.
      const int64_t change = (r - 16383) * std::min<int64_t>(v, 255 - v) * amount / 1638400;
      row[x] = static_cast<uint8_t>(v + change);
    }
  }
}

void ErodeTip(CodecImage* tip, int32_t dabWidth, int32_t amount, int32_t falloff, int32_t depth) {
  const float centre = static_cast<float>(tip->width - 1) * 0.5f;
  // Without falloff an amount of 30 gives 0.7, which about 30 percent of the draws exceed.
  const float threshold = 1.0f - static_cast<float>(amount) / 100.0f;
  for (int32_t i = 0; i < tip->height; ++i) {
    uint8_t* row = tip->plane[0] + static_cast<int64_t>(i) * tip->pitch[0];
    for (int32_t j = 0; j < tip->width; ++j) {
      float e = static_cast<float>(BrushRand()) / static_cast<float>(kBrushRandMax);
      if (falloff != 0) {
        const float di = static_cast<float>(i) - centre, dj = static_cast<float>(j) - centre;
        // Reach is 0 at the centre and 1 at half the dab width, so falloff lowers the draws near
        // the centre and erosion gathers towards the rim.
        const float reach = std::sqrt(di * di + dj * dj) / (static_cast<float>(dabWidth) * 0.5f);
        e = e * (static_cast<float>(100 - falloff) + reach * static_cast<float>(falloff)) / 100.0f;
      }
      if (!(e > threshold)) continue;
      // Without depth a chosen pixel is cleared; a depth of 40 takes away between 60 and 100
      // percent of it.
      float m = 1.0f;
      if (depth != 0)
        m = (static_cast<float>(BrushRand()) / static_cast<float>(kBrushRandMax) * static_cast<float>(depth) +
             static_cast<float>(100 - depth)) /
            100.0f;
      const int32_t v = row[j];
      row[j] = static_cast<uint8_t>(v - std::clamp(BrushTrunc(static_cast<float>(v) * m), 0, v));
    }
  }
}

CodecImage* ResizeTip(CodecAllocator allocator, const CodecImage* tip, int32_t dabWidth, int32_t size) {
  if (size <= 0) return BrushCopyImage(allocator, tip);
  // The dab width is kept to what a tip can be: at least a pixel, at most a large brush's side.
  const int64_t wide = std::clamp(dabWidth, 1, 4096);
  const int32_t w = tip->width, h = tip->height;
  // Division rounded up: a tip 64 wide drawn for size 50 and a dab of 25 gives 1599 / 50 + 1 = 32.
  const int32_t outW = static_cast<int32_t>(std::clamp<int64_t>((wide * w - 1) / size + 1, 1, 4096));
  const int32_t outH = static_cast<int32_t>(std::clamp<int64_t>((wide * h - 1) / size + 1, 1, 4096));
  CodecImage* out = BrushAllocImage(allocator, kBrushAlphaFormat, outW, outH, outW);
  if (out == nullptr) return nullptr;
  const int64_t stepX = (int64_t{w} - 1) * 65536 / outW, stepY = (int64_t{h} - 1) * 65536 / outH;
  auto at = [&](int32_t y, int32_t x) -> int32_t {
    // The clamp matters for a tip one pixel wide or high, where the neighbour at + 1 does not
    // exist.
    return tip->plane[0][static_cast<int64_t>(std::min(y, h - 1)) * tip->pitch[0] + std::min(x, w - 1)];
  };
  for (int32_t y = 0; y < outH; ++y) {
    const int64_t py = y * stepY;
    const int32_t sy = static_cast<int32_t>(py >> 16), g = static_cast<int32_t>((py & 0xFFFF) >> 9);
    uint8_t* row = out->plane[0] + static_cast<int64_t>(y) * outW;
    for (int32_t x = 0; x < outW; ++x) {
      const int64_t px = x * stepX;
      // The top 7 bits of the fraction are the blend weight: a step of 129024 puts x = 1 at source
      // pixel 1 with weight 124 of 128.
      const int32_t sx = static_cast<int32_t>(px >> 16), f = static_cast<int32_t>((px & 0xFFFF) >> 9);
      const int32_t A = at(sy, sx), B = at(sy, sx + 1), C = at(sy + 1, sx), D = at(sy + 1, sx + 1);
      const int32_t top = A * 128 + f * (B - A), bottom = C * 128 + f * (D - C);
      row[x] = static_cast<uint8_t>(((((bottom - top) * g) >> 7) + top) >> 7);
    }
  }
  return out;
}
