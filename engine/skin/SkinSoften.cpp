/*
 * Softens skin by splitting the image into pyramid levels, smoothing them under a weight map and
 * adding them up again. KSS_SkinSoften has the mask detected, then KSS_SoftenComponents takes one
 * connected region after another out of it, picks the level count and cuts the region into bands
 * that fit a memory budget. KSS_SoftenBand decomposes a band, Reconstruct smooths it from the
 * coarsest level to the finest, and the result goes to the destination. The lowest bit of the mask
 * values serves as a visited mark during this walk, so the marks are cleared before and after it.
 */
#include "engine/skin/SkinSoften.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/MemMgr.h"
#include "engine/skin/SkinImage.h"
#include "engine/skin/SkinMask.h"
#include "engine/skin/SkinMaskDetect.h"
#include "engine/skin/SoftenKeep.h"
#include "engine/skin/pyramid/Pyramid.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

enum : int32_t {
  kMapMargin = 4,   // margins of the weight map, in mask pixels
  kBandMargin = 8,  // band level margins, in samples
  kGroupLayout = static_cast<int32_t>(KFS_LAYOUT_GROUP8),
};

// Selector words of the softening modes (byte t: level t, byte 3: levels 3 and above).
constexpr uint32_t Word(uint32_t b0, uint32_t b1, uint32_t b2, uint32_t b3) {
  return b0 | (b1 << 8) | (b2 << 16) | (b3 << 24);
}

uint32_t Selector(uint32_t word, int32_t level) {
  return (word >> (8 * std::min(level, 3))) & 0xFF;
}

// index must be 0 to 3 and value must fit in one byte, since it is not masked and would spill into
// the next selector.
uint32_t ReplaceByte(uint32_t word, int32_t index, uint32_t value) {
  const int32_t s = 8 * index;
  return (word & ~(0xFFu << s)) | (value << s);
}

int32_t RoundUp(int32_t v, int32_t m) {
  return (v + m - 1) / m * m;
}

int32_t WindowWidth(const KFS_Plane& p) {
  return p.width - p.marginLeft - p.marginRight;
}
int32_t WindowHeight(const KFS_Plane& p) {
  return p.height - p.marginTop - p.marginBottom;
}

// Subsampling of the layout's chroma: 0 none, 1 horizontal only, 2 both.
int32_t ChromaSubsampling(uint32_t layout) {
  const uint32_t top = layout >> 29;
  return top == 0 ? 0 : (top == 1 ? 1 : 2);
}

// Works plane by plane, coarsest level first, because level t is rebuilt from the finished level t
// + 1. Plane 0 has to come first: the weights of all planes are read from the coarsest luma level,
// which is smoothed in place along the way. One map buffer is reused for every level and plane.
int32_t Reconstruct(MemMgr* mgr, KFS_PyramidSet* set, const KFS_SkinMask* band, int32_t d,
                    const KSS_LevelParams* params) {
  KFS_SmoothWeights map{};
  const int32_t bw = band->rect.right - band->rect.left, bh = band->rect.bottom - band->rect.top;
  map.width = bw + 2 * kMapMargin, map.height = bh + 2 * kMapMargin, map.pitch = Align4(map.width);
  map.left = map.top = map.right = map.bottom = kMapMargin;
  const int64_t mapBytes = static_cast<int64_t>(map.pitch) * map.height;
  map.pixels = mapBytes > 0 && mapBytes < 0x7FFFFFFF
                   ? static_cast<uint8_t*>(MemAlloc(mgr, static_cast<uint32_t>(mapBytes)))
                   : nullptr;
  if (!map.pixels) return KFS_ERR_MEMORY;
  // KSS_BuildWeights may fill less than the full margin, so the cells it skips must already hold
  // weight 0.
  std::memset(map.pixels, 0, static_cast<size_t>(mapBytes));
  KFS_SkinContext smoothContext{};
  smoothContext.mgr = mgr;
  const KFS_Pyramid& luma = set->pyramids[0];
  const int32_t lumaTop = luma.levelCount - 1;
  // Samples of the coarsest luma level per mask pixel: d = 16 with 3 levels gives 16 >> 2 = 4.
  const int32_t step = std::max(1, d >> (params->levels - 1));
  const int32_t lumaW = std::max(1, WindowWidth(luma.gauss[0])),
                lumaH = std::max(1, WindowHeight(luma.gauss[0]));
  int32_t rc = KFS_OK;
  for (int32_t p = 0; p < set->planeCount && rc == KFS_OK; ++p) {
    KFS_Pyramid& py = set->pyramids[p];
    if (py.levelCount <= 0) continue;
    const int32_t k = py.levelCount - 1;
    const int32_t* gain = p == 0 ? params->lumaGain : params->chromaGain;
    const int32_t* amount = p == 0 ? params->lumaAmount : params->chromaAmount;
    const int32_t* bandGain = p == 0 ? params->lumaBand : params->chromaBand;
    const uint32_t word = p == 0 ? params->lumaSelectors : params->chromaSelectors;
    for (int32_t t = k; t >= 0 && rc == KFS_OK; --t) {
      // With selector 0 the map is not rebuilt and keeps the weights of an earlier step, while the
      // smoothing call still runs with flags 0.
      const uint32_t sel = Selector(word, t);
      if (sel) KSS_BuildWeights(&luma.gauss[lumaTop], step, band, gain[t], &map);
      // Size of a mask pixel in samples of this plane and level. For a chroma plane of half the
      // luma width, d = 8 and t = 1 give (8 / 2) >> 1 = 2.
      map.scaleX = std::max(1, (d * WindowWidth(py.gauss[0]) / lumaW) >> t);
      map.scaleY = std::max(1, (d * WindowHeight(py.gauss[0]) / lumaH) >> t);
      if (t < k) {
        KFS_Plane& b = py.band[t];
        rc = KFS_PlaneScale(b.data, b.pitch, b.format, b.data, b.pitch, b.format, b.width, b.height,
                            bandGain[t]);
        if (rc) break;
      }
      KFS_SmoothParams sp{};
      // The kept share is what the amount leaves of 256, so an amount of 64 keeps 192 and amounts
      // from 256 up keep nothing.
      sp.keep = amount[t] >= 256 ? 0 : 256 - amount[t];
      sp.planeKind = p, sp.level = t, sp.flags = static_cast<int32_t>(sel);
      // Luma adds the detail band first and smooths the sum, with the coarser level at hand as a
      // guide. Chroma smooths the band by itself and adds it afterwards, so swapping the two calls
      // in either branch changes the result.
      if (p == 0) {
        if (t < k) rc = KFS_PyramidExpandAdd(mgr, &py.gauss[t], &py.band[t], &py.gauss[t + 1]);
        sp.coarse = t < k ? &py.gauss[t + 1] : nullptr;
        if (!rc) rc = KFS_EdgeSmooth(&smoothContext, &py.gauss[t], &map, &sp, &py.gauss[t]);
      } else if (t == k) {
        rc = KFS_EdgeSmooth(&smoothContext, &py.gauss[k], &map, &sp, &py.gauss[k]);
      } else {
        rc = KFS_EdgeSmooth(&smoothContext, &py.band[t], &map, &sp, &py.band[t]);
        if (!rc) rc = KFS_PyramidExpandAdd(mgr, &py.gauss[t], &py.band[t], &py.gauss[t + 1]);
      }
    }
  }
  MemFree(mgr, map.pixels);
  return rc;
}

// Starts from an empty band at the top of the component, and each pass moves top to the previous
// bottom so that KSS_NextBand continues below it. The bands share the component's pixels and
// differ only in rect. An error stops the loop, with earlier bands already written to the
// destination.
int32_t SoftenComponentBands(MemMgr* mgr, const KFS_Image* source, const KFS_SkinMask* component, int32_t d,
                             const KSS_LevelParams* params, const KFS_Image* destination) {
  KFS_Rect band{component->rect.left, component->rect.top, component->rect.right, component->rect.top};
  while (KSS_NextBand(component, &band, params, d, d, source->format)) {
    KFS_SkinMask part = *component;
    part.rect = band;
    const int32_t rc = KSS_SoftenBand(mgr, destination, source, &part, d, params);
    if (rc) return rc;
    band.top = band.bottom;
  }
  return KFS_OK;
}

}  // namespace

// Returns the previous level, which lets a caller restore it later. The value is stored unchecked;
// KSS_SoftenComponents treats 0 and below as no softening.
int32_t KSS_SetLevel(KFS_SkinContext* context, int32_t level) {
  if (!context) return KFS_ERR_ARGUMENT;
  const int32_t old = context->softenLevel;
  context->softenLevel = level;
  return old;
}

int32_t KSS_SetMode(KFS_SkinContext* context, int32_t mode) {
  if (!context) return KFS_ERR_ARGUMENT;
  const int32_t old = context->softenMode;
  context->softenMode = mode;
  return old;
}

// Rises in ever steeper pieces that join without a jump: 63 gives 4, 64 gives 5, 79 gives 8, 80
// gives 9, 95 gives 16, 96 gives 17, and from 143 on it stays at 64. Dark skin samples therefore
// get much smaller smoothing weights than bright ones.
int32_t KSS_BrightnessWeight(int32_t y) {
  if (y < 64) return y / 16 + 1;
  if (y < 80) return 5 + (y - 64) / 4;
  if (y < 96) return 9 + (y - 80) / 2;
  if (y < 144) return y - 79;
  return 64;
}

// Multiplies samples by gain / 256 with rounding and clamping, and can run in place because
// samples are read before they are overwritten. With gain 281 a sample of 100 becomes (28100 +
// 128) >> 8 = 110. Both formats must agree in the bits under 0xFF0.
int32_t KFS_PlaneScale(const uint8_t* source, int32_t sourcePitch, int32_t sourceFormat, uint8_t* destination,
                       int32_t destinationPitch, int32_t destinationFormat, int32_t width, int32_t height,
                       int32_t gain) {
  if ((sourceFormat & 0xFF0) != (destinationFormat & 0xFF0)) return KFS_ERR_KERNEL;
  const int32_t format = sourceFormat & 0xFF0;
  if (format != KFS_PLANE_U8 && format != KFS_PLANE_S8) return KFS_ERR_KERNEL;
  // A gain of 256 returns without copying, so a destination other than the source is not written
  // in that case.
  if (gain == 256) return KFS_OK;
#if defined(__SSE2__)
  // Sixteen samples at a time where the gain fits a 16-bit factor: the 32-bit products from their low
  // and high halves, the saturating packs clamping as the per-sample rule does.
  const bool wide = gain >= INT16_MIN && gain <= INT16_MAX;
  const __m128i factor = _mm_set1_epi16(static_cast<int16_t>(gain)), round = _mm_set1_epi32(128);
  auto scale = [&](__m128i v) {
    const __m128i lo = _mm_mullo_epi16(v, factor), hi = _mm_mulhi_epi16(v, factor);
    const __m128i a = _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(lo, hi), round), 8);
    const __m128i b = _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(lo, hi), round), 8);
    return _mm_packs_epi32(a, b);
  };
#endif
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* s = source + static_cast<int64_t>(y) * sourcePitch;
    uint8_t* o = destination + static_cast<int64_t>(y) * destinationPitch;
    int32_t x = 0;
#if defined(__SSE2__)
    for (; wide && x + 16 <= width; x += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
      __m128i r;
      if (format == KFS_PLANE_U8) {
        const __m128i zero = _mm_setzero_si128();
        r = _mm_packus_epi16(scale(_mm_unpacklo_epi8(v, zero)), scale(_mm_unpackhi_epi8(v, zero)));
      } else {
        // Interleaving v with itself puts each sample in the high byte of a 16-bit lane, and the
        // arithmetic shift brings it down with its sign.
        r = _mm_packs_epi16(scale(_mm_srai_epi16(_mm_unpacklo_epi8(v, v), 8)),
                            scale(_mm_srai_epi16(_mm_unpackhi_epi8(v, v), 8)));
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + x), r);
    }
#endif
    // Handles the last width % 16 samples, or the whole row without SSE2 or when the gain does not
    // fit 16 bits.
    for (; x < width; ++x) {
      if (format == KFS_PLANE_U8)
        o[x] = static_cast<uint8_t>(std::clamp((gain * s[x] + 128) >> 8, 0, 255));
      else
        o[x] = static_cast<uint8_t>(
            static_cast<int8_t>(std::clamp((gain * static_cast<int8_t>(s[x]) + 128) >> 8, -128, 127)));
    }
  }
  return KFS_OK;
}

// Up to level 50 the amounts grow while the weight gain g stays at 256; above 50 the amounts are
// full and g grows with the square, reaching 1024 at level 100. Level 25 gives e = 128 and luma
// amounts of 64, 89 and then 128. chromaLevels is not set here, so the caller has to fill it in.
void KSS_FillLevelParams(KSS_LevelParams* p, int32_t levels, int32_t lev, int32_t mode) {
  const int32_t e = lev <= 50 ? lev * 256 / 50 : 256;
  const int32_t g = lev < 50 ? 256 : lev * lev * 256 / 2500;
  const int32_t b = (lev / 8 + 100) * 256 / 100;
  for (int32_t t = 0; t < KSS_MAX_LEVELS; ++t) {
    p->lumaGain[t] = p->chromaGain[t] = g;
    p->lumaAmount[t] = t == 0 ? e * 50 / 100 : (t == 1 ? e * 70 / 100 : e);
    p->chromaAmount[t] = t == 0 ? e * 70 / 100 : (t == 1 ? e * 80 / 100 : e);
    if (t < KSS_MAX_LEVELS - 1) p->lumaBand[t] = b, p->chromaBand[t] = 256;
  }
  uint32_t luma, chroma;
  switch (mode & 0xF) {
    case 3:
      luma = chroma = Word(0x14, 0x10, 0x10, 0x10);
      break;
    case 2:
      luma = chroma = Word(0x14, 0x14, 0x10, 0x10);
      break;
    case 1:
      luma = chroma = Word(0x00, 0x14, 0x14, 0x14);
      break;
    default:
      luma = Word(0x00, 0x19, 0x14, 0x14);
      chroma = Word(0x00, 0x00, 0x14, 0x14);
      break;
  }
  // Short pyramids have no level 3, so their coarsest level takes over the selector of byte 3, and
  // for chroma the next finer level does too. In the default mode with 2 levels, luma becomes
  // 0x00, 0x14 and chroma 0x14, 0x14 for levels 0 and 1.
  if (levels == 2 || levels == 3) {
    luma = ReplaceByte(luma, levels - 1, Selector(luma, 3));
    chroma = ReplaceByte(chroma, levels - 1, Selector(chroma, 3));
    chroma = ReplaceByte(chroma, levels - 2, Selector(chroma, 3));
  }
  p->lumaSelectors = luma, p->chromaSelectors = chroma;
  p->levels = levels;
}

// Copies the 4-connected region around the seed from m into comp and returns its pixel count. Bit
// 0 of a value in m marks it as visited, so the values must be even beforehand and the marks stay
// set afterwards. comp receives the values without the mark.
int32_t KFS_MaskFloodComponent(KFS_SkinMask* m, KFS_SkinMask* comp, int32_t seedX, int32_t seedY,
                               int32_t* sum, int16_t* stack, int32_t stackBytes) {
  for (int32_t y = 0; y < comp->height; ++y)
    std::memset(KFS_MaskRow(comp, y), 0, static_cast<size_t>(comp->width));
  // An entry is two int16 coordinates, hence 4 bytes, with four entries held back. Neighbours that
  // find the stack full are dropped.
  const int32_t capacity = stackBytes / 4 - 4;
  // The fill may run up to 4 pixels outside the rectangle, so parts that touch only there still
  // count as one region; the resulting rect is clipped back to m->rect.
  const int32_t lx = std::max(0, m->rect.left - 4), rx = std::min(m->width, m->rect.right + 4);
  const int32_t ty = std::max(0, m->rect.top - 4), by = std::min(m->height, m->rect.bottom + 4);
  int32_t n = 0, count = 0, total = 0;
  int32_t x0 = seedX, y0 = seedY, x1 = seedX, y1 = seedY;
  stack[0] = static_cast<int16_t>(seedX), stack[1] = static_cast<int16_t>(seedY), n = 1;
  auto open = [&](int32_t x, int32_t y) {
    if (x < lx || x >= rx || y < ty || y >= by) return false;
    const uint8_t v = KFS_MaskRow(m, y)[x];
    return v != 0 && !(v & 1);
  };
  while (n > 0) {
    --n;
    const int32_t x = stack[2 * n], y = stack[2 * n + 1];
    uint8_t& v = KFS_MaskRow(m, y)[x];
    // A pixel can be pushed by several neighbours before it is popped, and this test keeps it from
    // being counted twice.
    if (v == 0 || (v & 1)) continue;
    KFS_MaskRow(comp, y)[x] = v;
    total += v, ++count;
    v |= 1;
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    const int32_t next[4][2] = {{x, y + 1}, {x - 1, y}, {x + 1, y}, {x, y - 1}};
    for (const auto& q : next) {
      if (n >= capacity) break;
      if (!open(q[0], q[1])) continue;
      stack[2 * n] = static_cast<int16_t>(q[0]), stack[2 * n + 1] = static_cast<int16_t>(q[1]);
      ++n;
    }
  }
  comp->rect = {x0, y0, x1 + 1, y1 + 1};
  KFS_RectClip(&comp->rect, m->rect.left, m->rect.top, m->rect.right, m->rect.bottom);
  if (sum) *sum = total;
  return count;
}

// Finds the next unmarked region in row order, relying on the marks earlier calls left in m. A
// return of 0 means that nothing is left, but also that the mask is too large for int16
// coordinates or that the stack could not be allocated. startRow is set to the seed's row and not
// the one after it, since that row may hold further regions.
int32_t KFS_MaskNextComponent(MemMgr* mgr, KFS_SkinMask* m, KFS_SkinMask* comp, int32_t* startRow,
                              int32_t* sum) {
  const int64_t bytes = (static_cast<int64_t>(m->height) + 8) * (m->width + 8) * 4;
  if (bytes > 0x7FFFFFFF || m->width > 32767 || m->height > 32767) return 0;
  int16_t* stack = static_cast<int16_t*>(MemAlloc(mgr, static_cast<uint32_t>(bytes)));
  if (!stack) return 0;
  int32_t count = 0;
  for (int32_t y = std::max(*startRow, m->rect.top); y < m->rect.bottom && count == 0; ++y) {
    const uint8_t* row = KFS_MaskRow(m, y);
    for (int32_t x = m->rect.left; x < m->rect.right; ++x) {
      if (row[x] == 0 || (row[x] & 1)) continue;
      count = KFS_MaskFloodComponent(m, comp, x, y, sum, stack, static_cast<int32_t>(bytes));
      *startRow = y;
      break;
    }
  }
  MemFree(mgr, stack);
  return count;
}

int32_t KSS_EstimateBandMemory(int32_t w, int32_t h, int32_t levels, int32_t chromaLevels, int32_t dx,
                               int32_t dy, uint32_t lumaSelectors, uint32_t chromaSelectors,
                               uint32_t layout) {
  // The margin is added to both sides of the window before halving: 100 x 50 with 2 levels has f =
  // 32 and counts 132 * 82 + 66 * 41 samples.
  const int64_t f = int64_t{8} << std::max({levels, chromaLevels, 0});
  const int32_t sub = ChromaSubsampling(layout);
  // Covers both chroma planes together: twice the luma size without subsampling, the same size
  // when halved horizontally, half of it when halved both ways.
  auto chromaShare = [&](int64_t v) { return sub == 0 ? 2 * v : (sub == 1 ? v : v / 2); };
  int64_t total = 0;
  for (int32_t i = 0; i < levels; ++i) total += ((w + f) >> i) * ((h + f) >> i);
  for (int32_t i = 0; i < chromaLevels; ++i) total += chromaShare(((w + f) >> i) * ((h + f) >> i));
  const int64_t map = static_cast<int64_t>(Align4(w / std::max(1, dx) + 8)) * (h / std::max(1, dy) + 8);
  for (int32_t i = 0; i < levels; ++i)
    if (Selector(lumaSelectors, i)) total += map;
  for (int32_t i = 0; i < chromaLevels; ++i)
    if (Selector(chromaSelectors, i)) total += chromaShare(map);
  total += 16384;
  // Capped so that KSS_NextBand can add KSS_BAND_SLACK without overflowing.
  return static_cast<int32_t>(std::min<int64_t>(total, 0x7FFFFFFF - KSS_BAND_SLACK));
}

// Skips empty rows from band->top, then adds rows until the estimate exceeds the budget. The first
// row with pixels is accepted even when it is over budget, so every successful call makes
// progress. Empty rows between filled ones count toward the height, trailing ones are left out,
// and 0 means that no filled row remains.
int32_t KSS_NextBand(const KFS_SkinMask* c, KFS_Rect* band, const KSS_LevelParams* p, int32_t dx, int32_t dy,
                     uint32_t layout) {
  bool open = false;
  int32_t left = 0, right = 0, first = 0, last = 0;
  for (int32_t y = band->top; y < c->rect.bottom; ++y) {
    const uint8_t* row = KFS_MaskRow(c, y);
    int32_t l = -1, r = -1;
    for (int32_t x = c->rect.left; x < c->rect.right; ++x)
      if (row[x]) {
        if (l < 0) l = x;
        r = x;
      }
    if (l < 0) continue;
    const int32_t nl = open ? std::min(left, l) : l, nr = open ? std::max(right, r) : r;
    const int32_t rows = open ? y - first + 1 : 1;
    const int32_t estimate = KSS_EstimateBandMemory((nr - nl + 1) * dx, rows * dy, p->levels, p->chromaLevels,
                                                    dx, dy, p->lumaSelectors, p->chromaSelectors, layout);
    const bool over = estimate + KSS_BAND_SLACK > KSS_BAND_BUDGET;
    if (!open) {
      open = true, left = l, right = r, first = last = y;
      if (over) break;
      continue;
    }
    if (over) break;
    left = nl, right = nr, last = y;
  }
  if (!open) return 0;
  *band = {left, first, right + 1, last + 1};
  return 1;
}

// Turns mask, luma brightness and gain a into one weight per mask pixel, where s is the number of
// samples of c per mask pixel. A full mask value of 255 on bright skin gives 256 * 64 * 255 >> 16
// = 63, and 255 with a = 1024.
void KSS_BuildWeights(const KFS_Plane* c, int32_t s, const KFS_SkinMask* m, int32_t a, KFS_SmoothWeights* w) {
  s = std::max(1, s);
  // The border reaches only as far as the plane margin, the map margin and the mask itself all
  // allow, which keeps the mask reads and map writes below in range.
  const int32_t dl = std::min({c->marginLeft / s, w->left, m->rect.left});
  const int32_t dr = std::min({c->marginRight / s, w->right, m->width - m->rect.right});
  const int32_t dt = std::min({c->marginTop / s, w->top, m->rect.top});
  const int32_t db = std::min({c->marginBottom / s, w->bottom, m->height - m->rect.bottom});
  for (int32_t y = m->rect.top - dt; y < m->rect.bottom + db; ++y) {
    // Reads stay inside the coarse level's buffer, which placing may have trimmed at the image edge.
    const int32_t row = std::clamp(c->marginTop + (y - m->rect.top) * s, 0, c->height - 1);
    const uint8_t* luma = c->data + static_cast<int64_t>(row) * c->pitch;
    const uint8_t* mask = KFS_MaskRow(m, y);
    uint8_t* out =
        w->pixels + static_cast<int64_t>(w->top + y - m->rect.top) * w->pitch + w->left - m->rect.left;
    for (int32_t x = m->rect.left - dl; x < m->rect.right + dr; ++x) {
      const int32_t col = std::clamp(c->marginLeft + (x - m->rect.left) * s, 0, c->width - 1);
      const int32_t v = (a * KSS_BrightnessWeight(luma[col]) * mask[x]) >> 16;
      out[x] = static_cast<uint8_t>(std::min(255, v));
    }
  }
}

int32_t KSS_SoftenBand(MemMgr* mgr, const KFS_Image* destination, const KFS_Image* source,
                       const KFS_SkinMask* band, int32_t d, const KSS_LevelParams* params) {
  const int32_t L = params->levels, lc = params->chromaLevels;
  const int32_t n = std::max(L, lc);
  const int32_t planes = lc > 0 ? KFS_LayoutChannels(source->format) : 1;
  const int32_t align = (static_cast<int32_t>(source->format) == kGroupLayout || planes != 1) ? 8 : 4;
  // The left edge is rounded up and the right edge down, so the window stays inside the band. With
  // align 8 and d = 5, mask columns 3 to 10 give 16 to 48 instead of 15 to 50. Whatever is empty
  // after that is left unsoftened and reported as success.
  const int32_t x0 = RoundUp(band->rect.left * d, align);
  const int32_t x1 = std::min(band->rect.right * d / align * align, source->width);
  const int32_t y0 = band->rect.top * d, y1 = std::min(band->rect.bottom * d, source->height);
  if (x0 >= x1 || y0 >= y1) return KFS_OK;
  KFS_PyramidSet set{};
  KFS_Margins gm, bm;
  // The finest level gets 8 << (n - 1) samples of margin, 64 for 4 levels, so that 8 remain after
  // halving down to the coarsest.
  KFS_MarginsSet(&gm, kBandMargin << (n - 1));
  KFS_MarginsSet(&bm, kBandMargin);
  const KFS_Size window{x1 - x0, y1 - y0};
  int32_t rc = KFS_PyramidSetReset(mgr, &set, source->format & ~0xF000u, source->width, source->height,
                                   &window, &gm, &bm, L, lc, 1);
  if (rc == KFS_OK) {
    set.planeCount = std::min(planes, set.allocated);
    KFS_PyramidSetPlaceWindow(&set, x0, y0, x1 - x0, y1 - y0, source->width, source->height);
    KFS_PyramidSetTransfer(&set, source, 1);
    rc = KFS_PyramidSetDecompose(mgr, &set);
  }
  if (rc == KFS_OK) rc = Reconstruct(mgr, &set, band, d, params);
  // The destination is written only after all earlier steps succeeded, whereas the set is freed on
  // every path.
  if (rc == KFS_OK) KFS_PyramidSetTransfer(&set, destination, 0);
  KFS_PyramidSetFree(mgr, &set);
  return rc;
}

int32_t KSS_SoftenComponents(KFS_SkinContext* c, const KFS_Image* source, const KFS_Image* destination) {
  KFS_SkinMask& m = c->mask;
  const int32_t d = c->scale, lev = c->softenLevel, mode = c->softenMode;
  MemMgr* mgr = c->mgr;
  if (!m.pixels || d < 1) return KFS_OK;
  KFS_SkinMask comp{};
  // One spare column and row are allocated and then hidden from the size, as room for the edge
  // extension below.
  if (KFS_MaskAlloc(mgr, &comp, m.width + 1, m.height + 1)) return KFS_ERR_MEMORY;
  comp.width = m.width, comp.height = m.height;
  KFS_MaskClearMarks(&m);
  auto* params = static_cast<KSS_LevelParams*>(MemAlloc(mgr, sizeof(KSS_LevelParams)));
  if (!params) {
    KFS_FreeBuffer(mgr, &comp.pixels);
    return KFS_ERR_MEMORY;
  }
  int32_t rc = KFS_OK;
  int32_t start = m.rect.top;
  while (KFS_MaskNextComponent(mgr, &m, &comp, &start, nullptr) > 0) {
    std::memset(params, 0, sizeof(*params));
    KFS_SkinMask work = comp;
    // A region at the right or bottom edge is extended by a copy of its last column or row, so
    // that it can cover image pixels beyond m.width * d; KSS_SoftenBand cuts it at the image size.
    // The column must come first, because the row copy then carries the corner along.
    if (work.rect.right == m.width) {
      work.rect.right += 1, work.width += 1;
      for (int32_t y = 0; y < m.height; ++y)
        KFS_MaskRow(&work, y)[m.width] = KFS_MaskRow(&work, y)[m.width - 1];
    }
    if (work.rect.bottom == m.height) {
      work.rect.bottom += 1, work.height += 1;
      std::memcpy(KFS_MaskRow(&work, m.height), KFS_MaskRow(&work, m.height - 1),
                  static_cast<size_t>(work.pitch));
    }
    const int32_t cw = work.rect.right - work.rect.left, ch = work.rect.bottom - work.rect.top;
    // Levels of 0 and below leave the image alone.
    if (lev <= 0 || cw <= 0 || ch <= 0) continue;
    const int64_t dd = static_cast<int64_t>(d) * d;
    const int64_t pixels = std::min(dd * ch * cw, dd * m.height * m.width);
    // Doubles k until the region shrunk by k both ways fits KSS_COARSE_PIXELS; k = 2, 4, 8 give 2,
    // 3, 4 levels before the caps.
    int64_t k = 2;
    while (pixels / (k * k) > KSS_COARSE_PIXELS) k *= 2;
    int32_t levels = std::min<int32_t>(KSS_MAX_LEVELS, std::bit_width(static_cast<uint64_t>(k)));
    // The map step d >> (L - 1) must stay at least 1 (masks installed by a caller may have a small scale).
    levels = std::max(1, std::min(levels, static_cast<int32_t>(std::bit_width(static_cast<uint32_t>(d)))));
    KSS_FillLevelParams(params, levels, lev, mode);
    params->chromaLevels = levels;
    // Must follow KSS_FillLevelParams, which writes the chroma selectors. With chroma off, a
    // subsampled layout ends up with chromaLevels at -1, so the count has to be tested with > 0
    // and not against 0.
    if ((mode & 0xF00) == 0) params->chromaSelectors = 0, params->chromaLevels = 0;
    if ((source->format >> 29) != 0) params->chromaLevels -= 1;
    rc = SoftenComponentBands(mgr, source, &work, d, params, destination);
    if (rc) break;
  }
  // Removes the marks the flood fill left, also after an error, so that later readers of the
  // context's mask see even values again.
  KFS_MaskClearMarks(&m);
  MemFree(mgr, params);
  KFS_FreeBuffer(mgr, &comp.pixels);
  return rc;
}

int32_t KSS_SkinSoften(KFS_SkinContext* c, const KFS_Image* source, KFS_Image* destination) {
  if (!c) return KFS_ERR_ARGUMENT;
  if (!source || !destination) return KFS_ERR_NULL_TARGET;
  KFS_Image src, dst;
  KFS_ImageToLayout(&src, source);
  KFS_ImageToLayout(&dst, destination);
  if (src.width != dst.width || src.height != dst.height) return KFS_ERR_SIZE;
  if (src.format != dst.format) return KFS_ERR_LAYOUT;
  // Sizes are cut to even numbers, so a width of 641 is processed as 640 and its last column is
  // not softened.
  src.width &= ~1, src.height &= ~1, dst.width &= ~1, dst.height &= ~1;
  int32_t rc = KFS_SkinMaskDetect(c, nullptr, nullptr, nullptr);
  if (rc) return rc == KFS_ERR_NOTHING ? KFS_OK : rc;
  // The region as it was, for what the softening must leave (without the memory for it, all is softened).
  KFS_Rect region{};
  int32_t* before = nullptr;
  if (c->softenLevel > 0 && KSS_KeepRegion(c, src.width, src.height, &region))
    (void)KSS_SnapshotRegion(c->mgr, &src, region, &before);
  // The snapshot has to be taken before this call, because source and destination may share their
  // pixels.
  rc = KSS_SoftenComponents(c, &src, &dst);
  if (rc == KFS_OK && before) KSS_KeepAfterSoften(c, &dst, region, before, c->softenLevel);
  if (before) MemFree(c->mgr, before);
  return rc == KFS_ERR_NOTHING ? KFS_OK : rc;
}
