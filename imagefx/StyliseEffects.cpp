// Set-ups of the diffuse, the highlight lift, the level stretch and the rainbow overlay.

#include "imagefx/StyliseEffects.h"

#include <algorithm>
#include <cmath>

#include "codec/CodecMemory.h"
#include "imagefx/EffectSetups.h"

namespace {

// Prepares the tables of the diffuse, highlight lift, level stretch and rainbow overlay. A row
// function checks the format or sets the plane flags, then calls its set-up, which gets a zeroed
// block through Block and fills it. Block leaves o->table alone when the size is out of range or
// the allocation fails, and the set-ups report both as ImageEffectNoMemory. The offsets inside
// each block are fixed by the set-up, so code that reads a table must use the same ones.
uint8_t* Block(ImageEffectObject* o, int64_t bytes, bool clamp) {
  if (bytes <= 0 || bytes > INT32_MAX) return nullptr;
  auto* block = static_cast<uint8_t*>(CodecMemAlloc(nullptr, static_cast<int32_t>(bytes)));
  if (block == nullptr) return nullptr;
  CodecMemSet(block, 0, static_cast<int32_t>(bytes));
  if (clamp) FillClampTable(block);
  o->table = {static_cast<uint32_t>(bytes), EffectTablePrivate, block};
  return block;
}

// Assigns planeFlags outright, replacing earlier flags; outside the YUV classes they stay
// untouched.
void SetCopyChroma(const ImageEffectObject* o, ImageEffectStage* stage) {
  if (!EffectIsYuvClass(o->formatClass)) return;
  stage->planeFlags =
      o->formatClass == EffectClassSemiPlanarCrCb ? EffectCopyPlane2 : EffectCopyPlane1 | EffectCopyPlane2;
}

// A ramp from `low` (0 below) to `high` (255 above), 255 (i - low) / (high - low) between.
void Ramp(uint8_t* t, int32_t low, int32_t high) {
  // The order of the tests keeps the division valid: when high equals low, or lies below it, the
  // ramp becomes a step at low. With low 20 and high 207, i = 100 gives 109.
  for (int32_t i = 0; i < 256; ++i)
    t[i] = static_cast<uint8_t>(i < low       ? 0
                                : i > high    ? 255
                                : high == low ? 255
                                              : 255 * (i - low) / (high - low));
}

}  // namespace

int32_t SetupDiffuse(ImageEffectObject* o) {
  // The lower bound of 1 keeps the modulo below from dividing by zero; an amount of 1 fills the
  // table with zeros.
  o->params[0] = std::clamp(o->params[0], 1, 20);
  uint8_t* d = Block(o, 64, false);
  if (d == nullptr) return ImageEffectNoMemory;
  for (int32_t i = 0; i < 64; ++i) d[i] = static_cast<uint8_t>(i % o->params[0]);
  return ImageEffectOk;
}

int32_t SetupHighlightLift(ImageEffectObject* o) {
  uint8_t* t = Block(o, 896, true);
  if (t == nullptr) return ImageEffectNoMemory;
  // Entries start at byte 768, just past the clamp table, and end at 895. The root is truncated
  // before scaling: 144 becomes 196, 160 becomes 225, and 200 saturates at 255.
  for (int32_t y = 128; y < 256; ++y)
    t[640 + y] =
        static_cast<uint8_t>(std::min(255, y + 13 * static_cast<int32_t>(std::sqrt(double(y - 128)))));
  return ImageEffectOk;
}

// A negative amount would make the ramps' divisors reach zero; it is taken as 0 (the identity).
int32_t SetupLevelStretch(ImageEffectObject* o) {
  const bool planar = o->formatClass != EffectClassPackedRgb;
  const int32_t a = std::clamp(o->params[0], 0, 80);
  uint8_t* t = Block(o, planar ? 768 : 512, false);
  if (t == nullptr) return ImageEffectNoMemory;
  const double x = 1.2 * a;
  const int32_t b = (a / 2) & 255, xb = static_cast<int32_t>(x) & 255, w = (255 - a) & 255;
  const int32_t e = static_cast<int32_t>(255 - x) & 255;
  // For a = 40 the ramps run 20..207, 48..215 and, for planar, 40..215. The limit of 80 keeps
  // every low end below its high end (96 against 175 at the closest).
  Ramp(t, b, e);
  Ramp(t + 256, xb, w);
  if (planar) Ramp(t + 512, a, w);
  return ImageEffectOk;
}

// The direction points from the far corner back to the origin, so the index falls from count - 1
// at (0, 0) toward 0. A 4 by 5 image gives count 6, o 5120, sx -614 and sy -819; its far corner
// lands at position 2, index 0.
RainbowGeometry RainbowGeometryOf(int32_t width, int32_t height) {
  const float hm = static_cast<float>(height - 1), wm = static_cast<float>(width - 1);
  const auto ld = static_cast<float>(static_cast<int32_t>(std::sqrt(static_cast<double>(hm * hm + wm * wm))));
  if (ld <= 0.0f) return {1, 0, 0, 0};
  const float ux = -wm / ld, uy = -hm / ld;
  const float d = -(hm * uy + wm * ux);
  return {std::abs(static_cast<int32_t>(d)) + 1, static_cast<int32_t>(d * 1024.0f),
          static_cast<int32_t>(ux * 1024.0f), static_cast<int32_t>(uy * 1024.0f)};
}

int32_t SetupRainbowOverlay(ImageEffectObject* o) {
  const RainbowGeometry g = RainbowGeometryOf(o->targetWidth, o->targetHeight);
  // 2104 is the 768-byte clamp, three 360-byte colour planes and the 256-byte lift; the hue row
  // adds 4 bytes per index.
  uint8_t* t = Block(o, 2104 + 4 * int64_t{g.count}, true);
  if (t == nullptr) return ImageEffectNoMemory;
  auto* hue = reinterpret_cast<int32_t*>(t + 768);
  for (int32_t k = 0; k < g.count; ++k) hue[k] = static_cast<int32_t>((360 * int64_t{k}) / g.count);
  uint8_t* wheel = t + 768 + 4 * g.count;
  for (int32_t j = 0; j < 360; ++j) {
    int32_t m = static_cast<int32_t>((int64_t{o->params[0]} + j) % 360);
    if (m < 0) m += 360;
    // Approximates m / 60 and leaves exact multiples in the sector before: m = 60 gives q = 0,
    // where rise has climbed from 54 to 253. Since m is at most 359, q stays within 0..5.
    const int32_t q = (m * 546) >> 15;
    const int32_t s = (m - 60 * q) * 109200;
    const int32_t rise = std::clamp(((s + 0x1b8000) * 255) >> 23, 0, 255);
    const int32_t fall = std::clamp(((0x7f8000 - s) * 255) >> 23, 0, 255);
    const int32_t rgb[6][3] = {{255, rise, 54}, {fall, 255, 54}, {54, 255, rise},
                               {54, fall, 255}, {rise, 54, 255}, {255, 54, fall}};
    for (int c = 0; c < 3; ++c) wheel[360 * c + j] = static_cast<uint8_t>(rgb[q][c]);
  }
  uint8_t* lift = wheel + 1080;
  // The lift peaks at 30 for mid grey and fades to nothing at both ends: 64 becomes 79, 128
  // becomes 158, 200 becomes 212.
  for (int32_t i = 0; i < 256; ++i)
    lift[i] =
        static_cast<uint8_t>(std::min(255, i <= 128 ? i + ((30 * i) >> 7) : i + ((30 * (255 - i)) >> 7)));
  return ImageEffectOk;
}

int32_t RowDiffuse(ImageEffectObject* o, ImageEffectStage* stage) {
  SetCopyChroma(o, stage);
  return SetupDiffuse(o);
}

// The glow's kernel takes 24-bit RGB; the per-pixel path copies every other packed format.
int32_t RowHighlightLift(ImageEffectObject* o, ImageEffectStage*) {
  if (o->formatClass != EffectClassPackedRgb) return ImageEffectUnsupported;
  return SetupHighlightLift(o);
}

int32_t RowLevelStretch(ImageEffectObject* o, ImageEffectStage*) {
  const bool served = o->format == 0x16000777 || o->format == 0x16001777 ||
                      o->formatClass == EffectClassSemiPlanarCrCb || o->format == 0x50000811;
  // Refusing before the set-up means no table is allocated for a format that is not served.
  if (!served) return ImageEffectUnsupported;
  return SetupLevelStretch(o);
}

// The rainbow's kernels serve 24-bit RGB, class 48 and both planar codes, and it has no per-pixel
// rule: other formats are refused.
int32_t RowRainbowOverlay(ImageEffectObject* o, ImageEffectStage*) {
  const bool served = o->format == 0x16000777 || o->format == 0x16001777 ||
                      o->formatClass == EffectClassSemiPlanarCrCb || o->format == 0x50000811 ||
                      o->format == 0x50001811;
  if (!served) return ImageEffectUnsupported;
  return SetupRainbowOverlay(o);
}
