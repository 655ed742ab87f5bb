#pragma once
// Brush tips: square 8-bit images, 255 over a hard core and falling off as a Gaussian, made from a
// size and a hardness; a process-wide cache of recently made tips; and the changes a brush makes
// to a tip per dab (sub-pixel shift, noise, erosion, resizing of a caller's tip). Tips have a pitch
// equal to their width. Every function returning an image hands the caller a new one (null when out
// of room).
#include <cstdint>

#include "codec/CodecMemory.h"
#include "codec/CodecTypes.h"

// The edge width at which the Gaussian has fallen to 0.5/255 (the square root of 2 ln 510), and
// twice it.
inline constexpr float kTipMinEdge = 3.5311217f;
inline constexpr float kTipSigmaDivisor = 7.0622435f;
// The largest tip diameter before the edge is added, and the most tips the cache keeps.
inline constexpr float kTipMaxDiameter = 1000.0f;
inline constexpr int32_t kTipCacheCapacity = 50;

// hardness 0 (softest) to 100 (hard); out-of-range values are taken at the nearer end.
CodecImage* MakeBrushTip(CodecAllocator allocator, float size, int32_t hardness);
// Through the cache keyed by trunc(size * 2 + 0.5) and hardness rounded down to a multiple of 5.
// The cache keeps its own copies on the C heap.
CodecImage* GetBrushTip(CodecAllocator allocator, float size, int32_t hardness);
// Empties the cache (done when the shared tables are released).
void TipCacheClear();
int32_t TipCacheCount();
// Whether the cache holds a tip for these keys (for tests).
bool TipCacheHas(int32_t sizeKey, int32_t hardnessKey);

// Moves the tip right by x/256 and down by y/256 of a pixel (0 to 255 each), same size.
CodecImage* ShiftTip(CodecAllocator allocator, const CodecImage* tip, int32_t x, int32_t y);
// In place: random noise of `amount` on every pixel, or erosion of `amount` percent of its pixels.
void AddTipNoise(CodecImage* tip, int32_t amount);
void ErodeTip(CodecImage* tip, int32_t dabWidth, int32_t amount, int32_t falloff, int32_t depth);
// Resamples a tip drawn for `size` pixels to a dab of `dabWidth` pixels (bilinear, 16.16 fixed).
CodecImage* ResizeTip(CodecAllocator allocator, const CodecImage* tip, int32_t dabWidth, int32_t size);
