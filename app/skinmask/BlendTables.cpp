#include "app/skinmask/BlendTables.h"

#include <cstdlib>

#include "app/skinmask/BrushImage.h"
#include "app/skinmask/BrushTip.h"

namespace {

struct SharedTables {
  int32_t refCount = 0;
  uint8_t* mul = nullptr;
  uint8_t* invMul = nullptr;
  uint8_t* screen = nullptr;
  uint16_t* div = nullptr;
  VelBrushTables view{};
};

SharedTables g_tables;

void FreeTables() {
  CodecMemFree(nullptr, g_tables.mul);
  CodecMemFree(nullptr, g_tables.invMul);
  CodecMemFree(nullptr, g_tables.screen);
  CodecMemFree(nullptr, g_tables.div);
  g_tables.mul = g_tables.invMul = g_tables.screen = nullptr;
  g_tables.div = nullptr;
  g_tables.view = VelBrushTables{};
}

void FillTables() {
  for (int32_t a = 0; a < 256; ++a) {
    for (int32_t b = 0; b < 256; ++b) {
      const int32_t i = a * 256 + b;
      if (b == 0) {
        g_tables.mul[i] = 0;
        g_tables.invMul[i] = 0;
        g_tables.screen[i] = static_cast<uint8_t>(a);
        g_tables.div[i] = 0;
        continue;
      }
      g_tables.mul[i] = static_cast<uint8_t>((a * b + 127) / 255);
      g_tables.invMul[i] = static_cast<uint8_t>(((255 - a) * b + 127) / 255);
      g_tables.screen[i] = static_cast<uint8_t>(a + b - g_tables.mul[i]);
      g_tables.div[i] = static_cast<uint16_t>(a * 256 / b);
    }
  }
}

}  // namespace

bool VelBrushInitTables(CodecAllocator) {
  if (g_tables.refCount > 0) {
    ++g_tables.refCount;
    return true;
  }
  g_tables.mul = static_cast<uint8_t*>(CodecMemAlloc(nullptr, 65536));
  g_tables.invMul = static_cast<uint8_t*>(CodecMemAlloc(nullptr, 65536));
  g_tables.screen = static_cast<uint8_t*>(CodecMemAlloc(nullptr, 65536));
  g_tables.div = static_cast<uint16_t*>(CodecMemAlloc(nullptr, 131072));
  if (!g_tables.mul || !g_tables.invMul || !g_tables.screen || !g_tables.div) {
    FreeTables();
    return false;
  }
  FillTables();
  g_tables.view = VelBrushTables{g_tables.mul, g_tables.invMul, g_tables.screen, g_tables.div};
  g_tables.refCount = 1;
  return true;
}

void VelBrushReleaseTables() {
  if (g_tables.refCount <= 0) {
    g_tables.refCount = 0;
    return;
  }
  if (--g_tables.refCount > 0) return;
  FreeTables();
  TipCacheClear();
}

const VelBrushTables& VelBrushGetTables() {
  return g_tables.view;
}
int32_t VelBrushTablesRefCount() {
  return g_tables.refCount;
}

namespace {

bool FitsImage(const CodecImage* image, const CodecRect& at, int32_t w, int32_t h) {
  return image != nullptr && at.left >= 0 && at.top >= 0 && int64_t{at.left} + w <= image->width &&
         int64_t{at.top} + h <= image->height;
}

uint8_t* PixelAt(const CodecImage* image, int32_t x, int32_t y) {
  return image->plane[0] + static_cast<int64_t>(y) * image->pitch[0] +
         static_cast<int64_t>(x) * BrushPixelBytes(image);
}

}  // namespace

int32_t VelBrushBlendLayer(CodecImage* dstColor, CodecImage* dstAlpha, const CodecImage* srcColor,
                           const CodecImage* srcAlpha, int32_t opacity, const CodecRect& dstRect,
                           const CodecRect& srcRect) {
  const int32_t w = dstRect.right - dstRect.left, h = dstRect.bottom - dstRect.top;
  if (w <= 0 || h <= 0) return 0;
  if (!FitsImage(dstColor, dstRect, w, h) || !FitsImage(srcColor, srcRect, w, h)) return 0;
  if (dstAlpha != nullptr && !FitsImage(dstAlpha, dstRect, w, h)) return 0;
  if (srcAlpha != nullptr && !FitsImage(srcAlpha, srcRect, w, h)) return 0;
  if (opacity <= 0) return 1;
  const int32_t o = opacity > 255 ? 255 : opacity;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* d = PixelAt(dstColor, dstRect.left, dstRect.top + y);
    const uint8_t* s = PixelAt(srcColor, srcRect.left, srcRect.top + y);
    uint8_t* da = dstAlpha ? PixelAt(dstAlpha, dstRect.left, dstRect.top + y) : nullptr;
    const uint8_t* sa = srcAlpha ? PixelAt(srcAlpha, srcRect.left, srcRect.top + y) : nullptr;
    for (int32_t x = 0; x < w; ++x, d += 3, s += 3) {
      if (o == 255 && !da && !sa) {
        d[0] = s[0], d[1] = s[1], d[2] = s[2];
      } else if (o == 255 && da && !sa) {
        d[0] = s[0], d[1] = s[1], d[2] = s[2];
        da[x] = 255;
      } else if (da) {
        // Alpha over alpha: screen the alphas, then mix the colour by the source's share of the new alpha.
        const int32_t src = sa ? (o == 255 ? sa[x] : BlendMul(o, sa[x])) : o;
        const int32_t n = BlendScreen(da[x], src);
        const int32_t weight = BlendDiv(src, n);
        for (int32_t k = 0; k < 3; ++k) d[k] = BlendMix(d[k], s[k], weight);
        da[x] = static_cast<uint8_t>(n);
      } else {
        // Over an opaque destination: a plain weighted sum through the tables.
        const int32_t f = sa ? (o == 255 ? sa[x] : BlendMul(o, sa[x])) : o;
        for (int32_t k = 0; k < 3; ++k) d[k] = static_cast<uint8_t>(BlendInvMul(f, d[k]) + BlendMul(f, s[k]));
      }
    }
  }
  return 1;
}
