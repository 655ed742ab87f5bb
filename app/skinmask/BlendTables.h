#pragma once
// The shared 256 x 256 blend tables (Table[a][b] = element a * 256 + b) and the layer merge built on
// them. The tables are process-wide and reference counted: every live context holds one reference;
// the first builds them, the last frees them together with the tip cache. No locks: the library is
// used from the UI thread only.
#include <cstdint>

#include "codec/CodecMemory.h"
#include "codec/CodecTypes.h"

struct VelBrushTables {
  const uint8_t* mul;     // BlendMul[a][b] = (a*b + 127) / 255, 0 for b = 0
  const uint8_t* invMul;  // BlendInvMul[a][b] = ((255-a)*b + 127) / 255, 0 for b = 0
  const uint8_t* screen;  // BlendScreen[a][b] = a + b - BlendMul[a][b], a for b = 0
  const uint16_t* div;    // BlendDiv[a][b] = a*256 / b, 0 for b = 0
};

// Takes a reference, building the tables at the first; false (no reference taken) when they
// cannot be allocated. The tables live on the C heap whatever allocator a context uses, so that no
// context's pool has to outlive another context.
bool VelBrushInitTables(CodecAllocator allocator);
// Drops a reference; the last frees the tables and empties the tip cache. Below 0 stays 0.
void VelBrushReleaseTables();
// The live tables; only valid while a reference is held.
const VelBrushTables& VelBrushGetTables();
int32_t VelBrushTablesRefCount();

inline uint8_t BlendMul(int32_t a, int32_t b) {
  return VelBrushGetTables().mul[a * 256 + b];
}
inline uint8_t BlendInvMul(int32_t a, int32_t b) {
  return VelBrushGetTables().invMul[a * 256 + b];
}
inline uint8_t BlendScreen(int32_t a, int32_t b) {
  return VelBrushGetTables().screen[a * 256 + b];
}
inline uint16_t BlendDiv(int32_t a, int32_t b) {
  return VelBrushGetTables().div[a * 256 + b];
}

// D <- D + ((S - D) * w >> 8), the product signed, the shift arithmetic, the sum kept to 8 bits.
inline uint8_t BlendMix(uint8_t d, uint8_t s, int32_t w) {
  return static_cast<uint8_t>(d + (((static_cast<int32_t>(s) - d) * w) >> 8));
}

// Merges the source (colour with optional alpha) over the destination (colour with optional
// alpha) at an opacity of 0 to 255 over the destination rectangle's width x height; the source
// rectangle gives the source's top-left. 1 when a kernel ran (also for opacity 0, which changes
// nothing), 0 for missing colour planes or an area that does not fit both images.
int32_t VelBrushBlendLayer(CodecImage* dstColor, CodecImage* dstAlpha, const CodecImage* srcColor,
                           const CodecImage* srcAlpha, int32_t opacity, const CodecRect& dstRect,
                           const CodecRect& srcRect);
