// Transfers between an image in any pixel layout and the finest levels of a pyramid set.
#include <algorithm>

#include "engine/skin/SkinImage.h"
#include "engine/skin/pyramid/Pyramid.h"

#if defined(__SSE2__)
#include <emmintrin.h>
// Without this macro PairsOf reports no pairs layout and every sample goes through the scalar
// loops, so both builds must move the same bytes.
#define LUMETRIX_TRANSFER_SSE2 1
#endif

namespace {

// Where the samples of one plane lie in the image: sample x of row y sits at
// base + y * pitch + (x / group) * groupBytes + offset[x % group].
struct SampleMap {
  // Stays null in a map that was never filled, which TransferAllPlanes uses to skip that plane.
  uint8_t* base = nullptr;
  int32_t pitch = 0;
  int32_t group = 1;
  int32_t groupBytes = 1;
  // Only the first `group` entries are read, so a group may hold at most eight samples.
  int32_t offset[8] = {0};
  int32_t limit = 0x7FFFFFFF;  // samples per row that belong to whole groups
  uint8_t* At(int32_t x, int32_t y) const {
    return base + static_cast<int64_t>(y) * pitch + static_cast<int64_t>(x / group) * groupBytes +
           offset[x % group];
  }
};

// The list must give one offset for each sample of a group and no more than eight, as nothing here
// checks its length.
SampleMap Map(uint8_t* base, int32_t pitch, int32_t group, int32_t groupBytes,
              std::initializer_list<int32_t> offs, int32_t planeWidth) {
  SampleMap m;
  m.base = base, m.pitch = pitch, m.group = group, m.groupBytes = groupBytes;
  int32_t i = 0;
  for (int32_t o : offs) m.offset[i++] = o;
  // The division drops a group cut off by the right edge: a width of 7 in groups of 2 gives 6, so
  // column 6 is not moved.
  m.limit = (planeWidth / group) * group;
  return m;
}

// Calls f(sample pointer, x) for the samples x0 <= x < x1 of row y; the group size and bytes are made
// constants for the layouts there are (0: as the map says), so the sample offsets need no division.
template <int32_t kGroup, int32_t kGroupBytes, typename F>
void EachSampleOf(const SampleMap& m, int32_t y, int32_t x0, int32_t x1, F&& f) {
  // The product is widened first so that large images do not overflow 32 bits.
  uint8_t* row = m.base + static_cast<int64_t>(y) * m.pitch;
  const int32_t group = kGroup > 0 ? kGroup : m.group, bytes = kGroupBytes > 0 ? kGroupBytes : m.groupBytes;
  for (int32_t x = x0; x < x1; ++x) f(row + static_cast<int64_t>(x / group) * bytes + m.offset[x % group], x);
}

// Picks the instantiation from the map once per call, which keeps the choice out of the sample
// loop.
template <typename F>
void EachSample(const SampleMap& m, int32_t y, int32_t x0, int32_t x1, F&& f) {
  if (m.group == 2 && m.groupBytes == 4) {
    EachSampleOf<2, 4>(m, y, x0, x1, f);  // the luma of the 4:2:2 pairs
  } else if (m.group == 1 && m.groupBytes == 4) {
    EachSampleOf<1, 4>(m, y, x0, x1, f);  // their chroma
  } else if (m.group == 1) {
    // Serves planar samples, interleaved chroma pairs and three-byte pixels, which differ only in
    // the step between samples.
    EachSampleOf<1, 0>(m, y, x0, x1, f);
  } else if (m.group == 4) {
    EachSampleOf<4, 0>(m, y, x0, x1, f);
  } else if (m.group == 8) {
    EachSampleOf<8, 0>(m, y, x0, x1, f);
  } else {
    // A group size not listed above still works here, at the cost of a run-time division for each
    // sample.
    EachSampleOf<0, 0>(m, y, x0, x1, f);
  }
}

#ifdef LUMETRIX_TRANSFER_SSE2
// The 4:2:2 pairs' planes sixteen samples at a time: the luma (two samples in each 4-byte group, at
// bytes 0 and 2, 1 and 3, or 2 and 0) and the chroma (one sample in each group). Each moves the samples
// x.. of row y while sixteen whole groups' worth remain before x1 and returns where it stopped; the
// bytes of the other planes are written back as they were. Luma starts at an even sample.
enum class Pairs { kNone, kEven, kOdd, kEvenSwapped, kChroma };

// Names the arrangement the vector loops can handle. Luma at bytes 0 and 1 gives kNone although
// its groups are also 4 bytes, and so takes the scalar path.
Pairs PairsOf(const SampleMap& m) {
  if (m.groupBytes != 4) return Pairs::kNone;
  // The offset must lie within the group, since the vector loops turn it into a bit shift of 0, 8,
  // 16 or 24.
  if (m.group == 1) return m.offset[0] >= 0 && m.offset[0] < 4 ? Pairs::kChroma : Pairs::kNone;
  if (m.group != 2) return Pairs::kNone;
  if (m.offset[0] == 0 && m.offset[1] == 2) return Pairs::kEven;
  if (m.offset[0] == 1 && m.offset[1] == 3) return Pairs::kOdd;
  if (m.offset[0] == 2 && m.offset[1] == 0) return Pairs::kEvenSwapped;
  return Pairs::kNone;
}

// 0xB1 exchanges words 0 and 1, and words 2 and 3, in each half. Applying it twice restores the
// input, so import and export share it.
inline __m128i SwapWordPairs(__m128i v) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1);
}

// Luma: samples 2g, 2g + 1 in group g; chroma: sample g.
int32_t ImportPairs(Pairs kind, const SampleMap& m, int32_t y, int32_t x, int32_t x1, uint8_t* row) {
  const uint8_t* src = m.base + static_cast<int64_t>(y) * m.pitch;
  const __m128i low = _mm_set1_epi16(0x00FF), byte = _mm_set1_epi32(0xFF);
  if (kind == Pairs::kChroma) {
    // Shifting each 32-bit group right by this brings the wanted byte to the bottom: offset 3
    // gives a shift of 24.
    const int32_t shift = 8 * m.offset[0];
    // Sixteen chroma samples span 64 image bytes, read as four registers. The bound keeps these
    // reads inside the groups of samples below x1, and the caller moves what is left.
    for (; x + 16 <= x1; x += 16) {
      __m128i q[4];
      for (int32_t k = 0; k < 4; ++k)
        q[k] = _mm_and_si128(
            _mm_srl_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * x + 16 * k)),
                          _mm_cvtsi32_si128(shift)),
            byte);
      // The values are already 0 to 255, so neither saturating pack changes them; they only narrow
      // 32 bits to 16 and then to 8.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x),
                       _mm_packus_epi16(_mm_packs_epi32(q[0], q[1]), _mm_packs_epi32(q[2], q[3])));
    }
    return x;
  }
  // Two samples share 4 bytes, so sample x starts at byte 2 * x, which holds only for even x.
  // MoveRow sees to that before the call.
  for (; x + 16 <= x1; x += 16) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * x));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * x + 16));
    if (kind == Pairs::kOdd) {
      // The logical shift leaves the high byte of each word as a value of 0 to 255, which the
      // unsigned pack below keeps exactly.
      a = _mm_srli_epi16(a, 8), b = _mm_srli_epi16(b, 8);
    } else {
      a = _mm_and_si128(a, low), b = _mm_and_si128(b, low);
      // Here sample 2g sits at byte 2 and sample 2g + 1 at byte 0, so after masking the words of
      // each group are in reverse order.
      if (kind == Pairs::kEvenSwapped) a = SwapWordPairs(a), b = SwapWordPairs(b);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_packus_epi16(a, b));
  }
  return x;
}

// The inverse of ImportPairs, with the same start and stop rules. It loads whole groups, replaces
// one plane's bytes and stores everything back, so two planes of the same image row must not be
// exported at the same time from different threads.
int32_t ExportPairs(Pairs kind, const SampleMap& m, int32_t y, int32_t x, int32_t x1, const uint8_t* row) {
  uint8_t* dst = m.base + static_cast<int64_t>(y) * m.pitch;
  const __m128i zero = _mm_setzero_si128();
  if (kind == Pairs::kChroma) {
    const __m128i shift = _mm_cvtsi32_si128(8 * m.offset[0]);
    // Has ones at the three bytes of the other samples: for offset 1 the mask is 0xFFFF00FF in
    // each group.
    const __m128i keep = _mm_xor_si128(_mm_sll_epi32(_mm_set1_epi32(0xFF), shift), _mm_set1_epi32(-1));
    for (; x + 16 <= x1; x += 16) {
      const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
      const __m128i w[2] = {_mm_unpacklo_epi8(s, zero), _mm_unpackhi_epi8(s, zero)};
      for (int32_t k = 0; k < 4; ++k) {
        __m128i* p = reinterpret_cast<__m128i*>(dst + 4 * x + 16 * k);
        // k = 0 to 3 yields samples x to x + 3, x + 4 to x + 7 and so on, each widened to a 32-bit
        // group of its own.
        const __m128i d = k & 1 ? _mm_unpackhi_epi16(w[k / 2], zero) : _mm_unpacklo_epi16(w[k / 2], zero);
        _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(p), keep), _mm_sll_epi32(d, shift)));
      }
    }
    return x;
  }
  const __m128i low = _mm_set1_epi16(0x00FF), high = _mm_set1_epi16(static_cast<int16_t>(0xFF00));
  for (; x + 16 <= x1; x += 16) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
    __m128i w[2] = {_mm_unpacklo_epi8(s, zero), _mm_unpackhi_epi8(s, zero)};
    for (int32_t k = 0; k < 2; ++k) {
      __m128i* p = reinterpret_cast<__m128i*>(dst + 2 * x + 16 * k);
      const __m128i old = _mm_loadu_si128(p);
      if (kind == Pairs::kOdd) {
        _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(old, low), _mm_slli_epi16(w[k], 8)));
      } else {
        // Puts the second sample of each pair first, as the image stores it, before the merge with
        // the old high bytes.
        if (kind == Pairs::kEvenSwapped) w[k] = SwapWordPairs(w[k]);
        _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(old, high), w[k]));
      }
    }
  }
  return x;
}
#else
// kChroma is kept because MoveRow names it in both builds; PairsOf never returns it here.
enum class Pairs { kNone, kChroma };
Pairs PairsOf(const SampleMap&) {
  return Pairs::kNone;
}
// Never reached at run time, as MoveRow skips `wide` for kNone, but the lambdas of Import and
// Export need it to compile.
int32_t ImportPairs(Pairs, const SampleMap&, int32_t, int32_t x, int32_t, uint8_t*) {
  return x;
}
int32_t ExportPairs(Pairs, const SampleMap&, int32_t, int32_t x, int32_t, const uint8_t*) {
  return x;
}
#endif

// Moves the samples x0..x1 of row y one by one with `move`, the 4:2:2 pairs' planes with `wide` from
// their first even sample (it returns where it stopped).
template <typename Move, typename Wide>
void MoveRow(const SampleMap& m, int32_t y, int32_t x0, int32_t x1, Move&& move, Pairs pairs, Wide&& wide) {
  if (pairs != Pairs::kNone) {
    // An odd start would split a 4-byte group, so that one sample is moved singly first. The x0 <
    // x1 test keeps an empty range from moving a sample; chroma has one sample per group and can
    // start anywhere.
    if ((x0 & 1) && pairs != Pairs::kChroma && x0 < x1) EachSample(m, y, x0, x0 + 1, move), ++x0;
    x0 = wide(x0);
  }
  // Takes the tail of fewer than sixteen samples, or the whole range when no vector loop applies.
  EachSample(m, y, x0, x1, move);
}

// Reads the image under the whole buffer, margins included, so margins inside the image get real
// neighbouring samples. With originX 64, marginLeft 16 and width 96, columns 48 to 143 are read,
// cut to the image.
void Import(KFS_Plane* level, const SampleMap& m) {
  if (!level->data || level->format != KFS_PLANE_U8) return;
  const int32_t bx = level->originX - level->marginLeft, by = level->originY - level->marginTop;
  const int32_t x0 = std::max(0, bx), y0 = std::max(0, by);
  const int32_t x1 = std::min({level->fullWidth, bx + level->width, m.limit});
  const int32_t y1 = std::min(level->fullHeight, by + level->height);
  const Pairs pairs = PairsOf(m);
  for (int32_t y = y0; y < y1; ++y) {
    // Biased by bx so that row[x] takes a full-plane column. With originX 0 and marginLeft 8, bx
    // is -8 and row[0] is buffer column 8.
    uint8_t* row = level->data + static_cast<int64_t>(y - by) * level->pitch - bx;
    MoveRow(
        m, y, x0, x1, [row](const uint8_t* p, int32_t x) { row[x] = *p; }, pairs,
        [&](int32_t from) { return ImportPairs(pairs, m, y, from, x1, row); });
  }
  // Must follow the copy, since the mirrored margins are made from the samples just imported.
  KFS_PlaneMirrorMargins(level, 0, 0);
}

// Window bounds of an export, cut to the image.
bool ExportRange(const KFS_Plane* level, int32_t limit, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
  if (!level->data || level->format != KFS_PLANE_U8) return false;
  *x0 = std::max(0, level->originX), *y0 = std::max(0, level->originY);
  *x1 = std::min(
      {level->fullWidth, limit, level->originX + level->width - level->marginLeft - level->marginRight});
  *y1 = std::min(level->fullHeight, level->originY + level->height - level->marginTop - level->marginBottom);
  return *x0 < *x1 && *y0 < *y1;
}

// Returns a pointer to be indexed with full-plane columns, the first valid one being originX -
// marginLeft.
const uint8_t* LevelRow(const KFS_Plane* level, int32_t y) {
  return level->data + static_cast<int64_t>(y - level->originY + level->marginTop) * level->pitch -
         (level->originX - level->marginLeft);
}

void Export(const KFS_Plane* level, const SampleMap& m) {
  int32_t x0, y0, x1, y1;
  if (!ExportRange(level, m.limit, &x0, &y0, &x1, &y1)) return;
  const Pairs pairs = PairsOf(m);
  for (int32_t y = y0; y < y1; ++y) {
    const uint8_t* row = LevelRow(level, y);
    MoveRow(
        m, y, x0, x1, [row](uint8_t* p, int32_t x) { *p = row[x]; }, pairs,
        [&](int32_t from) { return ExportPairs(pairs, m, y, from, x1, row); });
  }
}

// Any direction other than 1 exports, and so writes to the image.
void Move(KFS_Plane* level, const SampleMap& m, int32_t direction) {
  if (direction == 1)
    Import(level, m);
  else
    Export(level, m);
}

// RGB layouts: luma of the pixel, and the colour shift of an export.
struct RgbForm {
  int32_t bytes;    // 3, or 2 for 5-6-5
  int32_t r, g, b;  // byte indices (3-byte forms)
};

void ReadRgb(const RgbForm& f, const uint8_t* p, int32_t* r, int32_t* g, int32_t* b) {
  if (f.bytes == 2) {
    // Low byte first, whatever the processor's byte order. The fields are scaled without filling
    // the low bits, so full red reads as 31 * 8 = 248 and full green as 63 * 4 = 252.
    const int32_t v = p[0] | (p[1] << 8);
    *r = ((v >> 11) & 31) * 8, *g = ((v >> 5) & 63) * 4, *b = (v & 31) * 8;
  } else {
    *r = p[f.r], *g = p[f.g], *b = p[f.b];
  }
}

int32_t Luma(int32_t r, int32_t g, int32_t b) {
  // Fixed point with 15 fraction bits, 16384 being one half for rounding. The weights add up to
  // 32769, and white still gives (255 * 32769 + 16384) >> 15 = 255, so the result fits a byte.
  return (9798 * r + 19235 * g + 3736 * b + 16384) >> 15;
}

// The import stores a computed luma. The export has no place to put one, so it compares the level
// with the luma of the pixel as it now stands and shifts the colour by the difference; the image
// must therefore still hold the pixels that are to be changed.
void MoveRgbLuma(KFS_Plane* level, const KFS_Image& im, const RgbForm& f, int32_t direction) {
  SampleMap m = Map(im.one.data, im.one.pitch, 1, f.bytes, {0}, im.width);
  if (direction == 1) {
    if (!level->data || level->format != KFS_PLANE_U8) return;
    const int32_t bx = level->originX - level->marginLeft, by = level->originY - level->marginTop;
    const int32_t x0 = std::max(0, bx), y0 = std::max(0, by);
    const int32_t x1 = std::min(level->fullWidth, bx + level->width);
    const int32_t y1 = std::min(level->fullHeight, by + level->height);
    for (int32_t y = y0; y < y1; ++y) {
      uint8_t* row = level->data + static_cast<int64_t>(y - by) * level->pitch - bx;
      for (int32_t x = x0; x < x1; ++x) {
        int32_t r, g, b;
        ReadRgb(f, m.At(x, y), &r, &g, &b);
        // The same weights applied to the raw fields: 78384 = 9798 * 8, 76940 = 19235 * 4 and
        // 29888 = 3736 * 8. The result equals Luma of the scaled values, so an unchanged level
        // gives a difference of 0 on export.
        if (f.bytes == 2)
          row[x] = static_cast<uint8_t>(
              std::min(255, (78384 * (r >> 3) + 76940 * (g >> 2) + 29888 * (b >> 3) + 16384) >> 15));
        else
          row[x] = static_cast<uint8_t>(Luma(r, g, b));
      }
    }
    KFS_PlaneMirrorMargins(level, 0, 0);
    return;
  }
  int32_t x0, y0, x1, y1;
  if (!ExportRange(level, m.limit, &x0, &y0, &x1, &y1)) return;
  for (int32_t y = y0; y < y1; ++y) {
    const uint8_t* row = LevelRow(level, y);
    for (int32_t x = x0; x < x1; ++x) {
      uint8_t* p = m.At(x, y);
      int32_t r, g, b;
      ReadRgb(f, p, &r, &g, &b);
      const int32_t d = row[x] - Luma(r, g, b);
      // Pixels whose luma did not change keep their exact bytes.
      if (d == 0) continue;
      // Adding one amount to all three channels moves luma by about that amount and keeps their
      // differences: grey 100 with a level value of 110 becomes 110 in each. Only clamping at 0 or
      // 255 alters the differences.
      r = KFS_Clamp255(r + d), g = KFS_Clamp255(g + d), b = KFS_Clamp255(b + d);
      if (f.bytes == 2) {
        const int32_t v = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
        p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8);
      } else {
        p[f.r] = static_cast<uint8_t>(r), p[f.g] = static_cast<uint8_t>(g), p[f.b] = static_cast<uint8_t>(b);
      }
    }
  }
}

// Luma sample map of the packed Y U V layouts; false for others.
bool PackedLuma(const KFS_Image& im, SampleMap* m) {
  uint8_t* d = im.one.data;
  const int32_t p = im.one.pitch, w = im.width;
  switch (im.format) {
    case KFS_LAYOUT_YUYV:
      *m = Map(d, p, 2, 4, {0, 2}, w);
      return true;
    case KFS_LAYOUT_UYVY:
      *m = Map(d, p, 2, 4, {1, 3}, w);
      return true;
    case KFS_LAYOUT_Y1VY0U:
      *m = Map(d, p, 2, 4, {2, 0}, w);
      return true;
    case KFS_LAYOUT_YYUV:
      *m = Map(d, p, 2, 4, {0, 1}, w);
      return true;
    case KFS_LAYOUT_GROUP8:
      *m = Map(d, p, 8, 16, {0, 1, 2, 3, 4, 5, 6, 7}, w);
      return true;
    default:
      return false;
  }
}

// Builds one map per plane and then moves them all in the same way. Rows are bounded only by each
// level's fullHeight, so the levels must have been set up for this image's size and chroma
// subsampling.
void TransferAllPlanes(KFS_Plane* const* levels, int32_t count, const KFS_Image& im, int32_t direction) {
  uint8_t* d = im.one.data;
  const int32_t p = im.one.pitch, w = im.width, cw = w / 2;
  SampleMap maps[3];
  int32_t n = 0;
  switch (im.format) {
    case KFS_LAYOUT_YUYV:
      maps[0] = Map(d, p, 2, 4, {0, 2}, w), maps[1] = Map(d, p, 1, 4, {1}, cw),
      maps[2] = Map(d, p, 1, 4, {3}, cw);
      n = 3;
      break;
    case KFS_LAYOUT_UYVY:
      maps[0] = Map(d, p, 2, 4, {1, 3}, w), maps[1] = Map(d, p, 1, 4, {0}, cw),
      maps[2] = Map(d, p, 1, 4, {2}, cw);
      n = 3;
      break;
    case KFS_LAYOUT_Y1VY0U:
      maps[0] = Map(d, p, 2, 4, {2, 0}, w), maps[1] = Map(d, p, 1, 4, {3}, cw),
      maps[2] = Map(d, p, 1, 4, {1}, cw);
      n = 3;
      break;
    case KFS_LAYOUT_GROUP8:
      maps[0] = Map(d, p, 8, 16, {0, 1, 2, 3, 4, 5, 6, 7}, w);
      // Each 16-byte group holds eight luma samples, then four of each chroma plane. Chroma sample
      // 6 is in group 1 at byte 16 + 8 + 2 = 26 for the first plane and at byte 30 for the second.
      maps[1] = Map(d, p, 4, 16, {8, 9, 10, 11}, cw), maps[2] = Map(d, p, 4, 16, {12, 13, 14, 15}, cw);
      n = 3;
      break;
    default:
      if ((im.format >> 24) == 0 && KFS_LayoutChannels(im.format) == 3 && KFS_LayoutBps(im.format) == 1) {
        // The three bytes go to the three pyramids in memory order, with no colour conversion.
        for (int32_t c = 0; c < 3; ++c) maps[c] = Map(d, p, 1, 3, {c}, w);
        n = 3;
      } else if (KFS_LayoutIsPlanar(im.format)) {
        // Planes are resolved on a copy, so the caller's image is not modified. If that fails
        // nothing is moved, and the caller still gets KFS_OK.
        KFS_Image r = im;
        if (KFS_ImageResolvePlanes(&r)) return;
        maps[0] = Map(r.pl.plane[0], r.pl.pitch[0], 1, 1, {0}, w);
        const uint32_t fam = KFS_LayoutFamily(im.format);
        const int32_t chromaW = (fam == KFS_FAMILY_FULL) ? w : w / 2;
        if (fam == KFS_FAMILY_PAIRS_ROW || fam == KFS_FAMILY_PAIRS_UV || fam == KFS_FAMILY_PAIRS_VU) {
          // Both chroma planes share plane 1, two bytes apart from sample to sample, and differ
          // only in the offset.
          maps[1] = Map(r.pl.plane[1], r.pl.pitch[1], 1, 2, {0}, chromaW);
          maps[2] = Map(r.pl.plane[1], r.pl.pitch[1], 1, 2, {1}, chromaW);
          n = 3;
        } else {
          // A planar image with one channel ends with n = 1 and moves luma alone; a fourth channel
          // is ignored.
          n = std::min<int32_t>(3, KFS_LayoutChannels(im.format));
          for (int32_t c = 1; c < n; ++c) maps[c] = Map(r.pl.plane[c], r.pl.pitch[c], 1, 1, {0}, chromaW);
        }
      }
      break;
  }
  for (int32_t c = 0; c < std::min(n, count); ++c)
    if (levels[c] && maps[c].base) Move(levels[c], maps[c], direction);
}

// Used when the set does not have one pyramid per channel, and leaves the image's separate chroma
// samples alone. The RGB layouts are tested before the generic three-byte case, which would take
// byte 0 as luma unconverted. A layout that matches no branch is passed over.
void TransferLuma(KFS_Plane* level, const KFS_Image& im, int32_t direction) {
  SampleMap m;
  if (KFS_LayoutIsPlanar(im.format)) {
    KFS_Image r = im;
    if (KFS_ImageResolvePlanes(&r)) return;
    Move(level, Map(r.pl.plane[0], r.pl.pitch[0], 1, 1, {0}, im.width), direction);
  } else if (im.format == KFS_LAYOUT_BGR24) {
    MoveRgbLuma(level, im, {3, 2, 1, 0}, direction);
  } else if (im.format == KFS_LAYOUT_RGB24) {
    MoveRgbLuma(level, im, {3, 0, 1, 2}, direction);
  } else if (im.format == KFS_LAYOUT_RGB565) {
    MoveRgbLuma(level, im, {2, 0, 0, 0}, direction);
  } else if (PackedLuma(im, &m)) {
    Move(level, m, direction);
  } else if ((im.format >> 24) == 0 && KFS_LayoutChannels(im.format) == 3 && KFS_LayoutBps(im.format) == 1) {
    Move(level, Map(im.one.data, im.one.pitch, 1, 3, {0}, im.width), direction);
  }
}

}  // namespace

// Touches only gauss[0] of each pyramid. After an import the coarser and band levels still hold
// their old contents until the set is decomposed again.
int32_t KFS_PyramidSetTransfer(KFS_PyramidSet* set, const KFS_Image* image, int32_t direction) {
  if (!set->pyramids || set->planeCount < 1) return KFS_OK;
  if (set->planeCount == KFS_LayoutChannels(image->format)) {
    KFS_Plane* levels[3] = {nullptr, nullptr, nullptr};
    // The level array has three entries, so a set of four planes transfers only its first three.
    const int32_t n = std::min(3, set->planeCount);
    for (int32_t i = 0; i < n; ++i)
      if (set->pyramids[i].levelCount > 0) levels[i] = &set->pyramids[i].gauss[0];
    TransferAllPlanes(levels, n, *image, direction);
  } else if (set->pyramids[0].levelCount > 0) {
    TransferLuma(&set->pyramids[0].gauss[0], *image, direction);
  }
  return KFS_OK;
}
