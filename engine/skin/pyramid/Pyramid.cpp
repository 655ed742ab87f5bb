/*
 * Builds multi-level pyramids of image planes, splits them into bands and puts them together
 * again. Creating or resetting a set sizes its buffers, placing moves the window over the image,
 * and copying moves samples between window and image. Decomposition halves level after level and
 * subtracts the enlarged coarser level from the finer one; collapse adds it back from coarse to
 * fine. Steps on two planes meet in image coordinates, where origin less margin is the position of
 * a buffer's first column or row. With in-place bands a level's Gaussian buffer becomes its band,
 * so the coarser level must be reduced from it first.
 */
#include "engine/skin/pyramid/Pyramid.h"

#include <algorithm>
#include <cstring>

#include "engine/MemMgr.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Folds i into [lo, hi) by reflection without repeating the edge element.
int32_t Reflect(int32_t i, int32_t lo, int32_t hi) {
  // For [0, 5) the period is 8: -1 becomes 7 and folds to 1, and 5 folds to 3. The fold repeats,
  // so a border wider than the range still gets indices inside it.
  const int32_t n = hi - lo;
  // A range of one sample would give period 0 and a division by zero below.
  if (n <= 1) return lo;
  const int32_t period = 2 * (n - 1);
  int32_t k = (i - lo) % period;
  if (k < 0) k += period;
  return lo + (k < n ? k : period - k);
}

// The pitch counts samples, so column and row are combined before the scaling to bytes; 64-bit
// arithmetic keeps large planes from overflowing.
uint8_t* At(const KFS_Plane& p, int32_t c, int32_t r) {
  return p.data + static_cast<int64_t>(KFS_PlaneBytes(p.format)) * (static_cast<int64_t>(r) * p.pitch + c);
}

// Image column of buffer column 0; it is negative while the left margin hangs over the image edge.
int32_t Bx(const KFS_Plane& p) {
  return p.originX - p.marginLeft;
}
int32_t By(const KFS_Plane& p) {
  return p.originY - p.marginTop;
}

KFS_Margins MaxMargins(const KFS_Margins& a, const KFS_Margins& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// The format is compared whole, so a plane that carries the signed bit as bands do does not pass,
// even though its samples are bytes too.
bool IsU8(const KFS_Plane& p) {
  return p.format == KFS_PLANE_U8 && p.data != nullptr;
}

// Shared walk of the two expand kernels. Where the coarse buffer has no right (lower) neighbour for the
// last odd column (row) of the region, that column (row) is left as it was, so decomposition followed by
// collapse gives it back unchanged.
template <bool kAdd>
inline void PutExpanded(uint8_t* row, int32_t x, int32_t p) {
  // The stored byte is read as a signed band value and the result is an unsigned sample again. A
  // difference that was clamped on subtraction does not come back whole: 200 - 60 is stored as
  // 127, and 127 + 60 gives 187.
  if (kAdd) {
    const int32_t v = static_cast<int8_t>(row[x]) + p;
    row[x] = static_cast<uint8_t>(std::clamp(v, 0, 255));
  } else {
    const int32_t v = row[x] - p;
    row[x] = static_cast<uint8_t>(static_cast<int8_t>(std::clamp(v, -128, 127)));
  }
}

// One row of the prediction of the fine samples from the coarse buffer: c(i) is coarse column i of
// the row y / 2, or on odd rows the mean of it and the one below; even x take c(x / 2), odd x the mean of
// c(x / 2) and c(x / 2 + 1) (so odd columns and rows need the right and lower neighbours). The columns
// are walked in pairs, so that no sample asks for its parity.
template <bool kAdd, bool kOddRow>
void ExpandRow(uint8_t* row, int32_t x0, int32_t xe, const uint8_t* r0, const uint8_t* r1) {
  // On even rows r1 is not read, so no lower neighbour has to exist there. The vertical mean is
  // floored before the horizontal one; the vector path keeps that order because each floor can
  // change the result.
  auto c = [r0, r1](int32_t i) { return kOddRow ? (r0[i] + r1[i]) >> 1 : static_cast<int32_t>(r0[i]); };
  int32_t x = x0;
  // An odd start is done singly so that the loops below begin on an even x, where a pair shares
  // its coarse sample.
  if ((x & 1) && x < xe) {
    PutExpanded<kAdd>(row, x, (c(x >> 1) + c((x >> 1) + 1)) >> 1);
    ++x;
  }
#ifdef __SSE2__
  // Sixteen pairs at a time: the coarse samples and their right neighbours, the floor means as the
  // rounded-up means less the lost half, interleaved; the sums saturate as the clamps do.
  const __m128i one = _mm_set1_epi8(1), zero = _mm_setzero_si128();
  auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  // The byte average rounds up and the lowest bit of a ^ b is set when the sum is odd: 3 and 4
  // average to 4, less 1 gives 3, the same as (3 + 4) >> 1.
  auto mean = [one](__m128i a, __m128i b) {
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
  };
  // The load at i + 1 ends at coarse column i + 16, which output x + 31 needs as its right
  // neighbour anyway, so the vector path reads no further than the scalar one.
  for (; x + 31 < xe; x += 32) {
    const int32_t i = x >> 1;
    __m128i a = load(r0 + i), b = load(r0 + i + 1);
    if (kOddRow) a = mean(a, load(r1 + i)), b = mean(b, load(r1 + i + 1));
    const __m128i m = mean(a, b);
    const __m128i p[2] = {_mm_unpacklo_epi8(a, m), _mm_unpackhi_epi8(a, m)};
    for (int32_t h = 0; h < 2; ++h) {
      uint8_t* out = row + x + 16 * h;
      const __m128i v = load(out);
      const __m128i plo = _mm_unpacklo_epi8(p[h], zero), phi = _mm_unpackhi_epi8(p[h], zero);
      __m128i r;
      if (kAdd) {
        // Doubling each byte into a 16-bit lane and shifting right arithmetically by 8 extends its
        // sign, as the stored values are signed here. The unsigned pack then clamps to 0..255.
        const __m128i vlo = _mm_srai_epi16(_mm_unpacklo_epi8(v, v), 8),
                      vhi = _mm_srai_epi16(_mm_unpackhi_epi8(v, v), 8);
        r = _mm_packus_epi16(_mm_add_epi16(vlo, plo), _mm_add_epi16(vhi, phi));
      } else {
        // Here the stored samples are unsigned, so they are widened with zeros, and the signed
        // pack clamps the difference to -128..127.
        const __m128i vlo = _mm_unpacklo_epi8(v, zero), vhi = _mm_unpackhi_epi8(v, zero);
        r = _mm_packs_epi16(_mm_sub_epi16(vlo, plo), _mm_sub_epi16(vhi, phi));
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), r);
    }
  }
#endif
  for (; x + 1 < xe; x += 2) {
    const int32_t a = c(x >> 1), b = c((x >> 1) + 1);
    PutExpanded<kAdd>(row, x, a);
    PutExpanded<kAdd>(row, x + 1, (a + b) >> 1);
  }
  // A single column left over is even and takes its coarse sample directly, so it needs no right
  // neighbour. This is what lets Expand drop just the last odd column.
  if (x < xe) PutExpanded<kAdd>(row, x, c(x >> 1));
}

template <bool kAdd>
void Expand(uint8_t* dst, int32_t dstPitch, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
            const uint8_t* coarse, int32_t coarsePitch, int32_t coarseWidth, int32_t coarseHeight) {
  // With 4 coarse columns and x1 = 8, column 7 would need coarse column 4, past the buffer, so the
  // walk ends at 7. The comparison works because callers cap x1 at twice the coarse width; rows
  // are treated alike.
  const int32_t xe = (x1 == 2 * coarseWidth) ? x1 - 1 : x1;
  const int32_t ye = (y1 == 2 * coarseHeight) ? y1 - 1 : y1;
  for (int32_t y = y0; y < ye; ++y) {
    uint8_t* row = dst + static_cast<int64_t>(y) * dstPitch;
    const uint8_t* r0 = coarse + static_cast<int64_t>(y >> 1) * coarsePitch;
    if (y & 1)
      ExpandRow<kAdd, true>(row, x0, xe, r0, r0 + coarsePitch);
    else
      ExpandRow<kAdd, false>(row, x0, xe, r0, r0);
  }
}

// Region of an expand step onto target t from coarse c, and its run.
template <bool kAdd>
void ExpandStep(const KFS_Plane& t, const KFS_Plane& c) {
  // Coordinates from here on are fine samples counted from the first coarse sample, so even ones
  // lie exactly on coarse samples. The region is cut to the image as well as to both buffers; what
  // lies outside the image is left for the callers to mirror.
  const int32_t cbx = 2 * Bx(c), cby = 2 * By(c);
  const int32_t x0 = std::max(0, std::max(0, Bx(t)) - cbx);
  const int32_t y0 = std::max(0, std::max(0, By(t)) - cby);
  const int32_t x1 = std::min(2 * c.width, std::min(t.fullWidth, Bx(t) + t.width) - cbx);
  const int32_t y1 = std::min(2 * c.height, std::min(t.fullHeight, By(t) + t.height) - cby);
  // The target element of relative (0, 0) lies at buffer (cbx - t.bx, cby - t.by); the region keeps every
  // element inside the target buffer.
  const int32_t ox = cbx - Bx(t), oy = cby - By(t);
  const int32_t xs = std::max(x0, -ox), ys = std::max(y0, -oy);
  const int32_t xe = std::min(x1, t.width - ox), ye = std::min(y1, t.height - oy);
  if (xs < xe && ys < ye) {
    uint8_t* base = t.data + static_cast<int64_t>(oy) * t.pitch + ox;
    Expand<kAdd>(base, t.pitch, xs, ys, xe == x1 ? x1 : xe, ye == y1 ? y1 : ye, c.data, c.pitch, c.width,
                 c.height);
  }
}

}  // namespace

// A plane that already has a buffer keeps it together with its pitch, and just the format and size
// change. A later size therefore has to fit the buffer made first. This early return is also what
// lets a band be pointed into another plane's buffer before the call.
int32_t KFS_PlaneAlloc(MemMgr* mgr, KFS_Plane* plane, int32_t format, int32_t width, int32_t height) {
  plane->format = format, plane->width = width, plane->height = height;
  if (plane->data) return KFS_OK;
  plane->pitch = Align4(width);
  // The product is formed in 64 bits so that the limit check sees the true size before it is
  // narrowed for the allocator.
  const int64_t bytes = static_cast<int64_t>(plane->pitch) * KFS_PlaneBytes(format) * height;
  if (width <= 0 || height <= 0 || bytes <= 0 || bytes > 0x7FFFFFFF) return KFS_ERR_MEMORY;
  plane->data = static_cast<uint8_t*>(MemAlloc(mgr, static_cast<uint32_t>(bytes)));
  return plane->data ? KFS_OK : KFS_ERR_MEMORY;
}

void KFS_PlaneFree(MemMgr* mgr, KFS_Plane* plane) {
  if (plane->data) MemFree(mgr, plane->data);
  plane->data = nullptr;
}

// The buffer holds the window plus its margins, with the window at image position (0, 0) until it
// is placed. The full size is that of the whole image at this level and later bounds what counts
// as image content.
int32_t KFS_PlaneAllocWithMargins(MemMgr* mgr, KFS_Plane* plane, int32_t format, const KFS_Margins* margins,
                                  KFS_Size window, int32_t fullWidth, int32_t fullHeight) {
  plane->fullWidth = fullWidth, plane->fullHeight = fullHeight;
  plane->originX = plane->originY = 0;
  const KFS_Margins m = margins ? *margins : KFS_Margins{0, 0, 0, 0};
  plane->marginLeft = m.left, plane->marginTop = m.top, plane->marginRight = m.right,
  plane->marginBottom = m.bottom;
  return KFS_PlaneAlloc(mgr, plane, format, m.left + window.w + m.right, m.top + window.h + m.bottom);
}

// Origin and margin grow by the same amount, so the buffer stays where it is over the image and
// the window moves inside it: margin 8 at origin 0 becomes margin 12 at origin 4.
// KFS_PyramidSetPlaceWindow differs in that it keeps the margins and moves the buffer.
void KFS_PlaneSetOrigin(KFS_Plane* plane, int32_t x, int32_t y) {
  plane->marginLeft += x - plane->originX;
  plane->marginTop += y - plane->originY;
  plane->originX = x, plane->originY = y;
}

KFS_Margins* KFS_MarginsSet(KFS_Margins* margins, int32_t value) {
  margins->left = margins->top = margins->right = margins->bottom = value;
  return margins;
}

// Here the pitch is in bytes and rect holds coordinates, with right and bottom exclusive, not
// margin widths. An empty rectangle or one outside the buffer changes nothing, and neither does a
// format of more than one byte per sample.
void KFS_MirrorBorder(uint8_t* buffer, int32_t width, int32_t height, int32_t pitch, int32_t format,
                      const KFS_Margins* rect) {
  const int32_t x0 = rect->left, y0 = rect->top, x1 = rect->right, y1 = rect->bottom;
  if (x0 < 0 || y0 < 0 || x1 > width || y1 > height || x0 >= x1 || y0 >= y1) return;
  // Below and to the right at most one content length is filled. With content 0..4 in a width of
  // 10, w2 is 8 and columns 8 and 9 keep their values.
  const int32_t h2 = (y1 - y0 < height - y1) ? 2 * y1 - y0 : height;
  const int32_t w2 = (x1 - x0 < width - x1) ? 2 * x1 - x0 : width;
  if (KFS_PlaneBytes(format) != 1) return;
  // Columns go first: the row copies further down take whole rows, side borders included, and so
  // fill the corners as well.
  for (int32_t y = y0; y < y1; ++y) {
    uint8_t* row = buffer + static_cast<int64_t>(y) * pitch;
    for (int32_t c = 0; c < x0; ++c) row[c] = row[Reflect(c, x0, x1)];
    for (int32_t c = x1; c < w2; ++c) row[c] = row[Reflect(c, x0, x1)];
  }
  for (int32_t r = 0; r < y0; ++r)
    std::memcpy(buffer + static_cast<int64_t>(r) * pitch,
                buffer + static_cast<int64_t>(Reflect(r, y0, y1)) * pitch, static_cast<size_t>(w2));
  for (int32_t r = y1; r < h2; ++r)
    std::memcpy(buffer + static_cast<int64_t>(r) * pitch,
                buffer + static_cast<int64_t>(Reflect(r, y0, y1)) * pitch, static_cast<size_t>(w2));
}

// Turns the plane's position into the rectangle of samples that lie in the image. At origin 0 with
// margin 8 the content starts at column 8 and the margin is mirrored; at origin 16 the margin
// holds real image samples and is kept. The extra values count that many samples past the image
// edge as content.
void KFS_PlaneMirrorMargins(KFS_Plane* plane, int32_t extraRight, int32_t extraBottom) {
  KFS_Margins r;
  r.left = std::max(0, plane->marginLeft - plane->originX);
  r.top = std::max(0, plane->marginTop - plane->originY);
  r.right = std::min(plane->width, plane->fullWidth - plane->originX + plane->marginLeft + extraRight);
  r.bottom = std::min(plane->height, plane->fullHeight - plane->originY + plane->marginTop + extraBottom);
  KFS_MirrorBorder(plane->data, plane->width, plane->height, plane->pitch * KFS_PlaneBytes(plane->format),
                   plane->format & 0xFF0, &r);
}

// Direction 1 takes one channel out of the interleaved rows, another value puts it back and leaves
// the other channels alone. Both pitches count samples, so an interleaved row of n pixels spans at
// least n * channels.
int32_t KFS_ChannelCopy(uint8_t* interleaved, int32_t interleavedPitch, uint8_t* single, int32_t singlePitch,
                        int32_t width, int32_t rows, int32_t channels, int32_t channel, int32_t format,
                        int32_t direction) {
  const int32_t bytes = KFS_PlaneBytes(format);
  if (bytes != 1 && bytes != 2) return KFS_ERR_KERNEL;
  for (int32_t y = 0; y < rows; ++y) {
    uint8_t* a = interleaved + static_cast<int64_t>(y) * interleavedPitch * bytes;
    uint8_t* s = single + static_cast<int64_t>(y) * singlePitch * bytes;
    for (int32_t k = 0; k < width; ++k) {
      uint8_t* e = a + (static_cast<int64_t>(k) * channels + channel) * bytes;
      uint8_t* f = s + static_cast<int64_t>(k) * bytes;
      if (direction == 1)
        std::memcpy(f, e, static_cast<size_t>(bytes));
      else
        std::memcpy(e, f, static_cast<size_t>(bytes));
    }
  }
  return KFS_OK;
}

int32_t KFS_PlaneCopyRect(const KFS_Plane* window, uint8_t* image, int32_t imagePitch, int32_t imageFormat,
                          int32_t channels, int32_t channel, int32_t x, int32_t y, int32_t direction) {
  const int32_t bytes = KFS_PlaneBytes(window->format);
  if (channels == 1) {
    uint8_t* at = image + static_cast<int64_t>(bytes) * (static_cast<int64_t>(imagePitch) * y + x);
    if (direction == 1)
      MemCopyRect(window->data, window->pitch * bytes, at, imagePitch * bytes, window->width * bytes,
                  window->height);
    else
      MemCopyRect(at, imagePitch * bytes, window->data, window->pitch * bytes, window->width * bytes,
                  window->height);
    return KFS_OK;
  }
  // The offset leads to the first channel of pixel (x, y), since the image pitch counts samples of
  // all channels; KFS_ChannelCopy adds the channel itself.
  uint8_t* at = image + static_cast<int64_t>(KFS_PlaneBytes(imageFormat)) *
                            (static_cast<int64_t>(imagePitch) * y + static_cast<int64_t>(channels) * x);
  return KFS_ChannelCopy(at, imagePitch, window->data, window->pitch, window->width, window->height, channels,
                         channel, window->format & 0xFF0, direction);
}

// Copies the window without its margins to or from its own place in the image. The size comes from
// the plane as placed, so a window cut at the image edge transfers just the part inside. A window
// wholly outside is no error and copies nothing.
int32_t KFS_PlaneCopyWindow(const KFS_Plane* plane, int32_t direction, uint8_t* image, int32_t imagePitch,
                            int32_t imageFormat, int32_t channels, int32_t channel) {
  if (plane->originX >= plane->fullWidth || plane->originY >= plane->fullHeight) return KFS_OK;
  // A copy of the record narrowed to the window; it keeps the pitch and points into the same
  // buffer, so nothing has to be freed for it.
  KFS_Plane w = *plane;
  w.data = At(*plane, plane->marginLeft, plane->marginTop);
  w.width = plane->width - plane->marginLeft - plane->marginRight;
  w.height = plane->height - plane->marginTop - plane->marginBottom;
  if (w.width <= 0 || w.height <= 0) return KFS_OK;
  return KFS_PlaneCopyRect(&w, image, imagePitch, imageFormat, channels, channel, plane->originX,
                           plane->originY, direction);
}

// ---------------------------------------------------------------------------------------------------
// Pyramid sets

int32_t KFS_PyramidSetAlloc(MemMgr* mgr, KFS_PyramidSet* set, int32_t planeCount, int32_t lumaLevels,
                            int32_t chromaLevels) {
  if (set->pyramids) return KFS_OK;
  const uint32_t bytes = static_cast<uint32_t>(sizeof(KFS_Pyramid)) * static_cast<uint32_t>(planeCount);
  set->pyramids = static_cast<KFS_Pyramid*>(MemAlloc(mgr, bytes));
  if (!set->pyramids) return KFS_ERR_MEMORY;
  // Zeroed records matter: a null data pointer makes KFS_PlaneAlloc allocate, and after a failure
  // halfway KFS_PyramidSetFree can tell what was obtained.
  std::memset(set->pyramids, 0, bytes);
  set->planeCount = planeCount;
  set->allocated = planeCount;
  for (int32_t i = 0; i < planeCount; ++i) {
    KFS_Pyramid& p = set->pyramids[i];
    const int32_t l = i == 0 ? lumaLevels : chromaLevels;
    p.levelCount = l;
    if (l <= 0) continue;
    // One block holds l Gaussian levels followed by l - 1 bands, as the coarsest level has no
    // band. For 3 levels that is 5 records, with bands at 3 and 4. The distance from gauss to band
    // keeps the original level count for later resets and for freeing.
    const uint32_t rb = static_cast<uint32_t>(sizeof(KFS_Plane)) * static_cast<uint32_t>(2 * l - 1);
    p.gauss = static_cast<KFS_Plane*>(MemAlloc(mgr, rb));
    if (!p.gauss) return KFS_ERR_MEMORY;
    std::memset(p.gauss, 0, rb);
    p.band = p.gauss + l;
  }
  return KFS_OK;
}

int32_t KFS_PyramidAllocLevels(MemMgr* mgr, KFS_Pyramid* pyramid, int32_t format, int32_t width,
                               int32_t height, const KFS_Size* window, const KFS_Margins* gauss,
                               const KFS_Margins* band, int32_t levelCount, int32_t inPlace) {
  if (levelCount <= 0) return KFS_OK;
  KFS_Size w = window ? *window : KFS_Size{width, height};
  int32_t fw = width, fh = height;
  KFS_Margins g = gauss ? *gauss : KFS_Margins{0, 0, 0, 0};
  const KFS_Margins b = band ? *band : KFS_Margins{0, 0, 0, 0};
  for (int32_t j = 0; j < levelCount - 1; ++j) {
    // The Gaussian margins are at least the band's, so an in-place band fits inside the Gaussian
    // buffer.
    const KFS_Margins m = MaxMargins(g, b);
    KFS_Plane& gp = pyramid->gauss[j];
    int32_t rc = KFS_PlaneAllocWithMargins(mgr, &gp, format, &m, w, fw, fh);
    if (rc) return rc;
    KFS_Plane& bp = pyramid->band[j];
    // The view is shifted by the difference of the margins so that both windows start on the same
    // sample: with margins 16 and 8 it begins at column 8, and 8 more lead to column 16. Pitch and
    // data must be set before the call below, which then allocates nothing.
    if (inPlace) {
      bp.pitch = gp.pitch;
      bp.data = gp.data + KFS_PlaneBytes(format) *
                              ((static_cast<int64_t>(m.top) - b.top) * gp.pitch + (m.left - b.left));
    }
    rc = KFS_PlaneAllocWithMargins(mgr, &bp, format | KFS_PLANE_SIGNED_BIT, &b, w, fw, fh);
    if (rc) return rc;
    // Sizes round up, so 5 samples become 3 and the last even one is kept.
    w = {(w.w + 1) >> 1, (w.h + 1) >> 1};
    fw = (fw + 1) >> 1, fh = (fh + 1) >> 1;
    // The next margins come from the merged ones but do not fall below the band's: 16 with a band
    // margin of 8 gives 16, 8, 8 and so on.
    g = {m.left / 2, m.top / 2, (m.right + 1) / 2, (m.bottom + 1) / 2};
  }
  const KFS_Margins m = MaxMargins(g, b);
  return KFS_PlaneAllocWithMargins(mgr, &pyramid->gauss[levelCount - 1], format, &m, w, fw, fh);
}

// Layouts in the first range halve the width, those in the second halve both sides, and others
// leave the size as it is. Odd sizes round down, unlike the level sizes of a pyramid.
KFS_Size* KFS_PyramidChromaSize(KFS_Size* size, uint32_t layout) {
  if (!size) return nullptr;
  if (layout >= 0x20000000u && layout <= 0x3FFFFFFFu)
    size->w /= 2;
  else if (layout >= 0x40000000u && layout <= 0x5FFFFFFFu)
    size->w /= 2, size->h /= 2;
  return size;
}

namespace {

int32_t SetLevels(MemMgr* mgr, KFS_PyramidSet* set, uint32_t layout, int32_t width, int32_t height,
                  const KFS_Size* window, const KFS_Margins* gauss, const KFS_Margins* band,
                  int32_t lumaLevels, int32_t chromaLevels, int32_t inPlace) {
  const int32_t format = static_cast<int32_t>(layout & 0xFFF0);
  int32_t rc = KFS_PyramidAllocLevels(mgr, &set->pyramids[0], format, width, height, window, gauss, band,
                                      lumaLevels, inPlace);
  if (rc) return rc;
  KFS_Size cw = window ? *window : KFS_Size{width, height};
  KFS_Margins cg = gauss ? *gauss : KFS_Margins{0, 0, 0, 0};
  int32_t cwFull = width, chFull = height;
  if (layout >= 0x20000000u && layout <= 0x3FFFFFFFu) {
    cw.w /= 2, cg.left /= 2, cg.right /= 2, cwFull = width / 2;
  } else if (layout >= 0x40000000u && layout <= 0x5FFFFFFFu) {
    cw.w /= 2, cw.h /= 2, cg.left /= 2, cg.top /= 2, cg.right /= 2, cg.bottom /= 2;
    cwFull = width / 2, chFull = height / 2;
  }
  // The remaining planes share the reduced size and Gaussian margins, while the band margins are
  // passed on unhalved. A null gauss stays null so that the band margins alone decide.
  for (int32_t i = 1; i < set->planeCount; ++i) {
    rc = KFS_PyramidAllocLevels(mgr, &set->pyramids[i], format, cwFull, chFull, &cw, gauss ? &cg : nullptr,
                                band, chromaLevels, inPlace);
    if (rc) return rc;
  }
  return KFS_OK;
}

// Without chroma levels just the first plane gets a pyramid; channels beyond the third get none.
int32_t PlaneCountOf(uint32_t layout, int32_t chromaLevels) {
  return chromaLevels <= 0 ? 1 : std::min<int32_t>(3, KFS_LayoutChannels(layout));
}

}  // namespace

// After a failure the set keeps what was allocated so far, and KFS_PyramidSetFree releases it.
int32_t KFS_PyramidSetCreate(MemMgr* mgr, KFS_PyramidSet* set, uint32_t layout, int32_t width, int32_t height,
                             const KFS_Size* window, const KFS_Margins* gauss, const KFS_Margins* band,
                             int32_t lumaLevels, int32_t chromaLevels, int32_t inPlace) {
  const int32_t n = PlaneCountOf(layout, chromaLevels);
  const int32_t rc = KFS_PyramidSetAlloc(mgr, set, n, lumaLevels, chromaLevels);
  if (rc) return rc;
  return SetLevels(mgr, set, layout, width, height, window, gauss, band, lumaLevels, chromaLevels, inPlace);
}

int32_t KFS_PyramidSetReset(MemMgr* mgr, KFS_PyramidSet* set, uint32_t layout, int32_t width, int32_t height,
                            const KFS_Size* window, const KFS_Margins* gauss, const KFS_Margins* band,
                            int32_t lumaLevels, int32_t chromaLevels, int32_t inPlace) {
  if (!set->pyramids)
    return KFS_PyramidSetCreate(mgr, set, layout, width, height, window, gauss, band, lumaLevels,
                                chromaLevels, inPlace);
  // A kept set serves only plane and level counts up to those it was made with.
  const int32_t n = std::min(PlaneCountOf(layout, chromaLevels), set->allocated);
  set->planeCount = n;
  for (int32_t i = 0; i < n; ++i) {
    KFS_Pyramid& p = set->pyramids[i];
    const int32_t want = i == 0 ? lumaLevels : chromaLevels;
    // The level count made at first is read from the record layout, since levelCount may have been
    // lowered by an earlier reset. A set made with 5 levels can thus go to 3 and back to 5.
    const int32_t made = p.gauss ? static_cast<int32_t>(p.band - p.gauss) : 0;
    if (want > made) return KFS_ERR_KERNEL;
    p.levelCount = want;
  }
  return SetLevels(mgr, set, layout, width, height, window, gauss, band, lumaLevels, chromaLevels, inPlace);
}

// Moves all levels to a new window without touching samples. The margins stay, so each buffer
// shifts over the image with its window, and its contents have to be filled anew for the new
// place. The result is 1 in every case.
int32_t KFS_PyramidSetPlaceWindow(KFS_PyramidSet* set, int32_t x, int32_t y, int32_t w, int32_t h,
                                  int32_t imageWidth, int32_t imageHeight) {
  if (!set->pyramids || set->planeCount < 1 || set->pyramids[0].levelCount < 1) return 1;
  const KFS_Plane& ref = set->pyramids[0].gauss[0];
  for (int32_t i = 0; i < set->planeCount; ++i) {
    KFS_Pyramid& p = set->pyramids[i];
    if (p.levelCount <= 0) continue;
    // The subsampling of a plane is found by comparing full sizes: 640 against 320 gives 2, and
    // 101 against 50 gives 2 as well. The lower bounds of 1 avoid division by zero.
    const int32_t mx = std::max(1, ref.fullWidth / std::max(1, p.gauss[0].fullWidth));
    const int32_t my = std::max(1, ref.fullHeight / std::max(1, p.gauss[0].fullHeight));
    const int32_t xp = x / mx, yp = y / my;
    int32_t wj = w / mx, hj = h / my, fw = imageWidth / mx, fh = imageHeight / my;
    for (int32_t j = 0; j < p.levelCount; ++j) {
      auto place = [&](KFS_Plane& q) {
        q.originX = xp >> j, q.originY = yp >> j;
        // The part past the image edge is taken off: a window of 128 at origin 600 in an image of
        // 640 overhangs by 88, leaving 40 samples plus the margins.
        q.width = q.marginLeft + q.marginRight + wj - std::max(0, q.originX + wj - fw);
        q.height = q.marginTop + q.marginBottom + hj - std::max(0, q.originY + hj - fh);
      };
      place(p.gauss[j]);
      if (j < p.levelCount - 1) place(p.band[j]);
      // The window rounds down where allocation rounds up, so one no larger than that allocated
      // stays within its buffers at the coarser levels.
      wj >>= 1, hj >>= 1, fw = (fw + 1) >> 1, fh = (fh + 1) >> 1;
    }
  }
  return 1;
}

void KFS_PyramidFree(MemMgr* mgr, KFS_Pyramid* pyramid) {
  if (!pyramid->gauss) return;
  // The level records of the array are walked by the count the array was made with: records past a
  // lowered levelCount still own their buffers.
  const int32_t n = static_cast<int32_t>(pyramid->band - pyramid->gauss);
  for (int32_t j = 0; j < n; ++j) {
    KFS_Plane& g = pyramid->gauss[j];
    if (j < n - 1) {
      KFS_Plane& b = pyramid->band[j];
      // An in-place band points into its level's Gaussian buffer, which must be freed once and
      // through its owner. The test needs g.data, so the band is handled before the Gaussian plane
      // is released.
      const bool shared =
          b.data && g.data && b.data >= g.data &&
          b.data < g.data + static_cast<int64_t>(g.pitch) * g.height * KFS_PlaneBytes(g.format);
      if (!shared) KFS_PlaneFree(mgr, &b);
      b.data = nullptr;
    }
    KFS_PlaneFree(mgr, &g);
  }
  MemFree(mgr, pyramid->gauss);
  pyramid->gauss = pyramid->band = nullptr;
  pyramid->levelCount = 0;
}

void KFS_PyramidSetFree(MemMgr* mgr, KFS_PyramidSet* set) {
  if (set->pyramids) {
    // The walk goes by the number of pyramids made, because a reset may have lowered planeCount
    // while the others still own memory.
    for (int32_t i = 0; i < set->allocated; ++i) KFS_PyramidFree(mgr, &set->pyramids[i]);
    MemFree(mgr, set->pyramids);
  }
  set->pyramids = nullptr;
  set->planeCount = 0;
  set->allocated = 0;
}

// ---------------------------------------------------------------------------------------------------
// Kernels

#ifdef __SSE2__
namespace {
// Outputs x0.. of one inner row of KFS_Reduce2x, eight at a time while eight whole ones remain before
// x1 (x0 >= 1 and 2 * x1 <= the source width, so every read lies in the three rows): the 1 2 1 sums of
// the three source rows from `top`, then of the columns 2x - 1, 2x, 2x + 1 (16-bit sums, at most
// 16 * 255). Returns the first output not written.
int32_t Reduce2xInner(uint8_t* out, const uint8_t* top, int32_t pitch, int32_t x0, int32_t x1) {
  const __m128i low = _mm_set1_epi16(0x00FF), round = _mm_set1_epi16(8);
  int32_t x = x0;
  for (; x + 8 <= x1; x += 8) {
    __m128i even = _mm_setzero_si128(), odd = _mm_setzero_si128(), before = _mm_setzero_si128();
    for (int32_t j = 0; j < 3; ++j) {
      const uint8_t* row = top + static_cast<int64_t>(j) * pitch + 2 * x;
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
      const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row - 1));
      // The mask yields columns 2x for eight outputs, the shift columns 2x + 1, and the load one
      // byte earlier columns 2x - 1. The middle row counts double, and the column weights are
      // applied to the finished sums after the loop.
      __m128i e = _mm_and_si128(v, low), o = _mm_srli_epi16(v, 8), b = _mm_and_si128(w, low);
      if (j == 1) e = _mm_add_epi16(e, e), o = _mm_add_epi16(o, o), b = _mm_add_epi16(b, b);
      even = _mm_add_epi16(even, e), odd = _mm_add_epi16(odd, o), before = _mm_add_epi16(before, b);
    }
    const __m128i sum =
        _mm_add_epi16(_mm_add_epi16(before, odd), _mm_add_epi16(_mm_add_epi16(even, even), round));
    const __m128i q = _mm_srli_epi16(sum, 4);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(q, q));
  }
  return x;
}
}  // namespace
#endif

// Output (x, y) is centred on source sample (2x, 2y). A missing neighbour drops out of the weights
// instead of being mirrored, so the reduction needs no border around the source.
int32_t KFS_Reduce2x(uint8_t* dst, int32_t dstPitch, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                     const uint8_t* src, int32_t srcPitch, int32_t srcWidth, int32_t srcHeight) {
  for (int32_t y = y0; y < y1; ++y) {
    const int32_t cy = 2 * y;
    const bool up = cy - 1 >= 0, down = cy + 1 < srcHeight;
    // With one neighbour missing the other two samples weigh 1 each, with both missing the centre
    // weighs 2. Either way the axis sums to 2 instead of 4, which keeps the total a power of two.
    int32_t wy[3] = {up ? 1 : 0, (up && down) ? 2 : 1, down ? 1 : 0};
    if (!up && !down) wy[1] = 2;
    uint8_t* out = dst + static_cast<int64_t>(y) * dstPitch;
    // Columns with both neighbours on rows with both neighbours: the 1 2 1 weights in both directions.
    const int32_t inner0 = std::max(x0, 1), inner1 = std::min(x1, srcWidth / 2);
    const bool innerRows = up && down;
    // The inner columns eight at a time (vs..ve), the rest one by one.
    int32_t vs = inner0, ve = inner0;
#ifdef __SSE2__
    if (innerRows)
      ve = Reduce2xInner(out, src + static_cast<int64_t>(cy - 1) * srcPitch, srcPitch, inner0, inner1);
#endif
    for (int32_t x = x0; x < x1; ++x) {
      // Jumps over the outputs already written and goes on with ve in the same pass; ve can equal
      // x1, hence the check that follows.
      if (x == vs && ve > vs) x = ve;
      if (x >= x1) break;
      const int32_t cx = 2 * x;
      if (innerRows && x >= inner0 && x < inner1) {
        const uint8_t* a = src + static_cast<int64_t>(cy - 1) * srcPitch + cx;
        const uint8_t* b = a + srcPitch;
        const uint8_t* d = b + srcPitch;
        const int32_t sum = a[-1] + 2 * a[0] + a[1] + 2 * (b[-1] + 2 * b[0] + b[1]) + d[-1] + 2 * d[0] + d[1];
        out[x] = static_cast<uint8_t>((sum + 8) >> 4);
        continue;
      }
      const bool left = cx - 1 >= 0, right = cx + 1 < srcWidth;
      int32_t wx[3] = {left ? 1 : 0, (left && right) ? 2 : 1, right ? 1 : 0};
      if (!left && !right) wx[1] = 2;
      int32_t sum = 0, total = 0;
      for (int32_t j = 0; j < 3; ++j) {
        if (!wy[j]) continue;
        const uint8_t* row = src + static_cast<int64_t>(cy - 1 + j) * srcPitch;
        for (int32_t i = 0; i < 3; ++i) {
          if (!wx[i]) continue;
          sum += wx[i] * wy[j] * row[cx - 1 + i];
          total += wx[i] * wy[j];
        }
      }
      // The possible totals are 16, 8 and 4, for no, one or both axes at an edge. A corner with
      // samples 10, 20, 30 and 41 sums to 101, and (101 + 2) >> 2 gives 25.
      const int32_t shift = total == 16 ? 4 : (total == 8 ? 3 : 2);
      out[x] = static_cast<uint8_t>((sum + (total >> 1)) >> shift);
    }
  }
  return KFS_OK;
}

// Sample (0, 0) of dst has to lie on sample (0, 0) of the coarse buffer. Subtracting and adding
// skip the same last odd column and row, so those hold plain samples in between.
int32_t KFS_ExpandSubtract2x(uint8_t* dst, int32_t dstPitch, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                             const uint8_t* coarse, int32_t coarsePitch, int32_t coarseWidth,
                             int32_t coarseHeight) {
  Expand<false>(dst, dstPitch, x0, y0, x1, y1, coarse, coarsePitch, coarseWidth, coarseHeight);
  return KFS_OK;
}

int32_t KFS_ExpandAdd2x(uint8_t* dst, int32_t dstPitch, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                        const uint8_t* coarse, int32_t coarsePitch, int32_t coarseWidth,
                        int32_t coarseHeight) {
  Expand<true>(dst, dstPitch, x0, y0, x1, y1, coarse, coarsePitch, coarseWidth, coarseHeight);
  return KFS_OK;
}

// Planes that are not unsigned 8-bit or have no buffer are passed over with success.
int32_t KFS_PyramidReduceLevel(MemMgr*, KFS_Plane* d, const KFS_Plane* s) {
  if (!IsU8(*s) || !IsU8(*d)) return KFS_OK;
  // The first source sample must lie at an even image position for the two grids to match; a start
  // of -16 becomes -8 in the coarser level.
  const int32_t v = Bx(*s) / 2, u = By(*s) / 2;
  const int32_t a = std::min(d->fullWidth, Bx(*d) + d->width) - v;
  const int32_t b = std::min(d->fullHeight, By(*d) + d->height) - u;
  int32_t x0 = std::max(0, std::max(0, Bx(*d)) - v);
  int32_t y0 = std::max(0, std::max(0, By(*d)) - u);
  // A source that ends early limits the outputs, rounding up: 9 columns give 5, the last centred
  // on column 8.
  int32_t x1 = s->width < 2 * a ? (s->width + 1) / 2 : a;
  int32_t y1 = s->height < 2 * b ? (s->height + 1) / 2 : b;
  // Keep the writes inside the destination buffer.
  const int32_t ox = v - Bx(*d), oy = u - By(*d);
  x0 = std::max(x0, -ox), y0 = std::max(y0, -oy);
  x1 = std::min(x1, d->width - ox), y1 = std::min(y1, d->height - oy);
  if (x0 < x1 && y0 < y1)
    KFS_Reduce2x(d->data + static_cast<int64_t>(oy) * d->pitch + ox, d->pitch, x0, y0, x1, y1, s->data,
                 s->pitch, s->width, s->height);
  // The margins outside the image have to be filled before the band step, whose last odd columns
  // and rows may take their neighbour from there.
  KFS_PlaneMirrorMargins(d, 0, 0);
  return KFS_OK;
}

// The band buffer must already hold the finer level's samples, as it does when it shares the
// Gaussian buffer; the prediction is subtracted from them where they are. The gauss argument is
// checked but not read for samples.
int32_t KFS_PyramidBandLevel(MemMgr*, KFS_Plane* band, const KFS_Plane* gauss, const KFS_Plane* coarse) {
  if (!IsU8(*gauss) || !IsU8(*coarse) || !band->data) return KFS_OK;
  ExpandStep<false>(*band, *coarse);
  KFS_PlaneMirrorMargins(band, 0, 0);
  return KFS_OK;
}

int32_t KFS_PyramidDecompose(MemMgr* mgr, KFS_Pyramid* pyramid) {
  for (int32_t j = 0; j + 1 < pyramid->levelCount; ++j) {
    // Reduction comes first because the band step overwrites gauss[j] when the band is in place.
    // The new gauss[j + 1] is still intact when the next round reduces it, and the coarsest level
    // stays as the remainder.
    int32_t rc = KFS_PyramidReduceLevel(mgr, &pyramid->gauss[j + 1], &pyramid->gauss[j]);
    if (!rc) rc = KFS_PyramidBandLevel(mgr, &pyramid->band[j], &pyramid->gauss[j], &pyramid->gauss[j + 1]);
    if (rc) return rc;
  }
  return KFS_OK;
}

int32_t KFS_PyramidSetDecompose(MemMgr* mgr, KFS_PyramidSet* set) {
  for (int32_t i = 0; i < set->planeCount; ++i) {
    const int32_t rc = KFS_PyramidDecompose(mgr, &set->pyramids[i]);
    if (rc) return rc;
  }
  return KFS_OK;
}

// Expects each finer gauss buffer to hold its band values, as in-place decomposition leaves them.
// Going from coarse to fine makes each restored level the prediction for the next.
int32_t KFS_PyramidCollapse(MemMgr*, KFS_Pyramid* pyramid) {
  for (int32_t i = pyramid->levelCount - 1; i >= 1; --i) {
    KFS_Plane& t = pyramid->gauss[i - 1];
    const KFS_Plane& c = pyramid->gauss[i];
    if (!IsU8(t) || !IsU8(c)) continue;
    ExpandStep<true>(t, c);
    // Decomposition predicted from mirrored margins, so the restored level needs the same margins
    // before it serves as the coarser level in the next round.
    KFS_PlaneMirrorMargins(&t, 0, 0);
  }
  return KFS_OK;
}

// Does one collapse step over the area the band covers. The result goes into the Gaussian buffer,
// which must hold the band values beforehand; the band record lends just its position and size.
int32_t KFS_PyramidExpandAdd(MemMgr*, const KFS_Plane* gauss, const KFS_Plane* band,
                             const KFS_Plane* coarse) {
  if (!IsU8(*gauss) || !IsU8(*coarse) || !band->data) return KFS_OK;
  KFS_Plane t = *band;
  t.format = gauss->format;
  t.pitch = gauss->pitch;
  // The margin difference leads to the sample where an in-place band would start, so the view
  // lines up with the band's coordinates. Wider Gaussian margins outside this view are left as
  // they were.
  t.data = At(*gauss, gauss->marginLeft - band->marginLeft, gauss->marginTop - band->marginTop);
  ExpandStep<true>(t, *coarse);
  KFS_PlaneMirrorMargins(&t, 0, 0);
  return KFS_OK;
}
