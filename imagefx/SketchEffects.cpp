// Set-ups of the sketch effects: pencil sketch's clamp, luma-sum row, reciprocal gains and output
// table; emboss, edge sketch and line drawing tables; the hatch lines and tones.

#include <algorithm>

#include "codec/CodecMemory.h"
#include "imagefx/EffectSetups.h"

// Builds the lookup blocks that the sketch effects read per pixel, from the caller's params and
// the source size. Each set-up allocates one zeroed block and fills it; tables hang on o->table,
// while the hatch lines go to secondBlock because they hold counters that change during drawing.
// The layout functions recompute their offsets from sourceWidth or secondBlockBytes, so these must
// still hold the values the set-up used. When an allocation fails, the set-up returns
// ImageEffectNoMemory and sets neither block.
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
  // Index 0 shares the gain of 1, which avoids dividing by zero. The gains are 255 / i in 1/1024
  // units: i = 2 gives 130560, or 127.5.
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
  // The last pointer skips the 1024 bytes of gains and the tail's 768-byte clamp, landing on the
  // output map that the set-up fills as an identity.
  return {block, reinterpret_cast<uint32_t*>(block + kPencilSumsOffset),
          reinterpret_cast<const uint32_t*>(block + kPencilSumsOffset + 4 * w),
          block + kPencilSumsOffset + 4 * w + 1024 + 768};
}

namespace {

uint8_t* NewTable(ImageEffectObject* o, int32_t bytes, int32_t kind = EffectTablePrivate) {
  auto* block = static_cast<uint8_t*>(CodecMemAlloc(nullptr, bytes));
  if (block == nullptr) return nullptr;
  CodecMemSet(block, 0, bytes);
  o->table = {static_cast<uint32_t>(bytes), kind, block};
  return block;
}

// The hatch lines' own generator: a fixed seed, so that the same image gives the same picture.
constexpr uint32_t kHatchSeed = 0x4F00u;
uint32_t NextHatchDraw(uint32_t* state) {
  *state = *state * 1103515245u + 12345u;
  return (*state >> 16) & 0x7FFF;
}

}  // namespace

int32_t SetupEmboss(ImageEffectObject* o) {
  // EmbossPixel uses this as its diagonal offset; 0 would compare each pixel with itself.
  o->params[0] = o->params[0] <= 0 ? 1 : std::min(o->params[0], 255);
  uint8_t* t = NewTable(o, 768);
  if (t == nullptr) return ImageEffectNoMemory;
  FillClampTable(t);
  return ImageEffectOk;
}

int32_t SetupEdgeSketch(ImageEffectObject* o) {
  const int32_t a = o->params[0];
  const int32_t upper = o->params[1] != 0 ? 255 : a + 128;
  uint8_t* t = NewTable(o, 256);
  if (t == nullptr) return ImageEffectNoMemory;
  double x = 0.807;
  for (int32_t i = 0; i < 256; ++i) {
    int32_t c = o->formatClass == EffectClassPackedRgb ? i : static_cast<int32_t>(i / (x * x));
    // Weak edges stay white and strong ones turn black. Packed RGB with a = 40 and params[1] = 0
    // has upper = 168: i = 39 gives 255, 100 gives 155, 169 gives 0.
    if (c < a) c = 0;
    if (c > upper) c = 255;
    t[i] = static_cast<uint8_t>(255 - c);
    if (i <= 100) x += 0.00293;
  }
  return ImageEffectOk;
}

int32_t SetupLineDrawing(ImageEffectObject* o) {
  uint8_t* t = NewTable(o, 768, 4);
  if (t == nullptr) return ImageEffectNoMemory;
  FillClampTable(t);
  return ImageEffectOk;
}

int32_t SetupHatchLines(ImageEffectObject* o) {
  const int64_t a = o->sourceWidth / 3 + o->sourceHeight / 3;
  if (3 * a > INT32_MAX) return ImageEffectNoMemory;
  // An image under 3 by 3 has a = 0 and still needs a valid block. 640 by 480 gives a = 373 and
  // 1119 bytes.
  const auto bytes = static_cast<int32_t>(std::max<int64_t>(3 * a, 1));
  auto* lines = static_cast<uint8_t*>(CodecMemAlloc(nullptr, bytes));
  if (lines == nullptr) return ImageEffectNoMemory;
  CodecMemSet(lines, 0, bytes);
  uint32_t state = kHatchSeed;
  for (int64_t k = 0; k < a; ++k) {
    lines[k] = static_cast<uint8_t>(NextHatchDraw(&state) % 3);
    // Dash lengths run from 10 to 29; the last third of the block stays zero as the counters.
    lines[a + k] = static_cast<uint8_t>(NextHatchDraw(&state) % 20 + 10);
  }
  o->secondBlock = lines;
  o->secondBlockBytes = static_cast<uint32_t>(3 * a);
  return ImageEffectOk;
}

int32_t SetupHatchTones(ImageEffectObject* o) {
  uint8_t* t = NewTable(o, 768);
  if (t == nullptr) return ImageEffectNoMemory;
  for (int32_t i = 0; i < 256; ++i) {
    t[i] = static_cast<uint8_t>(i <= 35 ? 0 : (i >= 220 ? 255 : (255 * i - 9180) / 183));
    // A parabola that is zero at 30 and 125 and peaks at 49 near 77; the next one spans 125 to 215
    // and reaches 50 at 170.
    t[256 + i] = static_cast<uint8_t>(((i - 30) * (125 - i) * 200) / 9025);
    t[512 + i] = static_cast<uint8_t>(((i - 125) * (215 - i) * 200) / 8100);
  }
  return ImageEffectOk;
}

HatchLines HatchLineBlock(const ImageEffectObject* o) {
  auto* block = static_cast<uint8_t*>(o->secondBlock);
  const int32_t a = static_cast<int32_t>(o->secondBlockBytes / 3);
  return {a, block, block + a, block + 2 * a};
}
