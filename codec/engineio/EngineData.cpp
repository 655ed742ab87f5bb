#include "codec/engineio/EngineData.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "codec/BuiltinRegistry.h"
#include "codec/CodecImageApi.h"
#include "codec/CodecManager.h"

namespace engineio {

namespace {

int32_t ClampByte(int32_t v) {
  return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// One row of pixel pairs from B, G, R to Y0 U Y1 V (width even): luma by the fixed-point weights, each
// pair's chroma the mean of its two pixels' differences from their luma.
void BgrRowToYuyv(const uint8_t* src, uint8_t* dst, int32_t width) {
  for (int32_t x = 0; x < width; x += 2, src += 6, dst += 4) {
    const int32_t b0 = src[0], g0 = src[1], r0 = src[2], b1 = src[3], g1 = src[4], r1 = src[5];
    const int32_t y0 = (4899 * r0 + 9617 * g0 + 1868 * b0 + 8192) >> 14;
    const int32_t y1 = (4899 * r1 + 9617 * g1 + 1868 * b1 + 8192) >> 14;
    const int32_t u =
        ClampByte(((((b0 - y0) * 9241 + 8192) >> 14) + (((b1 - y1) * 9241 + 8192) >> 14) + 256) >> 1);
    const int32_t v =
        ClampByte(((((r0 - y0) * 11682 + 8192) >> 14) + (((r1 - y1) * 11682 + 8192) >> 14) + 256) >> 1);
    dst[0] = static_cast<uint8_t>(y0);
    dst[1] = static_cast<uint8_t>(u);
    dst[2] = static_cast<uint8_t>(y1);
    dst[3] = static_cast<uint8_t>(v);
  }
}

#if defined(__x86_64__) || defined(__i386__)
// The same row with AVX2 (the same integer steps, so the same bytes): eight pixels a register, the
// lumas' weighted sums as two multiply-adds of 16-bit pairs (B G and R with the rounding), sixteen
// pixels a step; the chroma's clamp is the saturation of the packs. The last pixels, where a step
// would read past the row, go eight at a time and then through the plain row.
struct YuyvGroup {
  __m256i y, uv;  // per half: Y of pixels 0-3; U of pairs 0, 1, V of pairs 0, 1 (not yet clamped)
};

__attribute__((target("avx2"))) inline YuyvGroup BgrGroupToYuyv(const uint8_t* s) {
  // Pixels 0-3 in the low half, 4-7 in the high half (bytes 0-11 of each 16-byte load).
  const __m256i v =
      _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s))),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 12)), 1);
  const __m256i pickBg = _mm256_setr_epi8(0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1, 0, -1, 1,
                                          -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1);
  const __m256i pickR = _mm256_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1, 2, -1,
                                         -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1);
  const __m256i bg = _mm256_shuffle_epi8(v, pickBg), r = _mm256_shuffle_epi8(v, pickR);
  const __m256i one = _mm256_set1_epi32(0x10000), low = _mm256_set1_epi32(0xFFFF);
  const __m256i wbg = _mm256_set1_epi32((9617 << 16) | 1868), wr = _mm256_set1_epi32((8192 << 16) | 4899);
  const __m256i y = _mm256_srai_epi32(
      _mm256_add_epi32(_mm256_madd_epi16(bg, wbg), _mm256_madd_epi16(_mm256_or_si256(r, one), wr)), 14);
  const __m256i wu = _mm256_set1_epi32(9241), wv = _mm256_set1_epi32(11682), half = _mm256_set1_epi32(8192);
  const __m256i b = _mm256_and_si256(bg, low);
  const __m256i du =
      _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(b, y), wu), half), 14);
  const __m256i dv =
      _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(r, y), wv), half), 14);
  const __m256i uv =
      _mm256_srai_epi32(_mm256_add_epi32(_mm256_hadd_epi32(du, dv), _mm256_set1_epi32(256)), 1);
  return {y, uv};
}

__attribute__((target("avx2"))) void BgrRowToYuyvAvx2(const uint8_t* src, uint8_t* dst, int32_t width) {
  // Per half: Y0-3 U0 U1 V0 V1 as bytes (the packs saturate into 0-255), put in pair order.
  const __m256i order = _mm256_setr_epi8(0, 4, 1, 6, 2, 5, 3, 7, 8, 12, 9, 14, 10, 13, 11, 15, 0, 4, 1, 6, 2,
                                         5, 3, 7, 8, 12, 9, 14, 10, 13, 11, 15);
  int32_t x = 0;
  for (; x + 18 <= width; x += 16) {  // reads 52 of the 54 bytes from 3 x on
    const YuyvGroup a = BgrGroupToYuyv(src + 3 * x), b = BgrGroupToYuyv(src + 3 * x + 24);
    // Bytes per half: group a's eight, then group b's; the halves joined as a0 b0 a1 b1 -> a b.
    const __m256i bytes = _mm256_shuffle_epi8(
        _mm256_packus_epi16(_mm256_packus_epi32(a.y, a.uv), _mm256_packus_epi32(b.y, b.uv)), order);
    const __m256i pairs = _mm256_permute4x64_epi64(bytes, 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 2 * x), pairs);
  }
  for (; x + 10 <= width; x += 8) {  // reads 28 of the 30 bytes from 3 x on
    const YuyvGroup a = BgrGroupToYuyv(src + 3 * x);
    const __m256i words = _mm256_packus_epi32(a.y, a.uv);
    const __m256i bytes = _mm256_shuffle_epi8(_mm256_packus_epi16(words, words), order);
    const __m256i pairs = _mm256_permute4x64_epi64(bytes, 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * x), _mm256_castsi256_si128(pairs));
  }
  BgrRowToYuyv(src + 3 * x, dst + 2 * x, width - x);
}
#endif

using RowFn = void (*)(const uint8_t* src, uint8_t* dst, int32_t width);

RowFn PickRow(bool plain) {
#if defined(__x86_64__) || defined(__i386__)
  if (!plain && __builtin_cpu_supports("avx2")) return BgrRowToYuyvAvx2;
#endif
  return BgrRowToYuyv;
}

bool ReadAll(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad() && !out->empty();
}

CodecManager* TemplateCodecs() {
  static CodecManager* manager = [] {
    CodecManager* m = nullptr;
    if (CodecManagerCreate(nullptr, &m) != CodecOk) return static_cast<CodecManager*>(nullptr);
    CodecRegisterBuiltinComponents(m, 3);
    return m;
  }();
  return manager;
}

}  // namespace

bool ReadModelFiles(const std::string& dataDir, ModelFiles* out, std::string* error) {
  for (auto [name, bytes] :
       {std::pair{"outline.dat", &out->outline}, std::pair{"makeup_basic.dat", &out->makeup}}) {
    const std::string path = dataDir + "/" + name;
    if (!ReadAll(path, bytes)) {
      *error = "cannot read the engine data file " + path + " (build the tree, or give --data)";
      return false;
    }
    if (bytes->size() > INT32_MAX) {
      *error = path + ": too large";
      return false;
    }
  }
  return true;
}

int DecodeTemplateImage(MemMgr* mgr, const uint8_t* bytes, int length, uint8_t** pixels, int* width,
                        int* height, int* bitsPerPixel) {
  constexpr int kFailed = 1;
  CodecManager* codecs = TemplateCodecs();
  if (codecs == nullptr || bytes == nullptr || length <= 0 || pixels == nullptr) return kFailed;
  std::vector<uint8_t> copy(bytes, bytes + length);
  CodecStream* stream = CodecStreamOpenMemory(copy.data(), length);
  if (stream == nullptr) return kFailed;
  int result = kFailed;
  CodecImageInfo info{};
  if (CodecGetImageInfo(codecs, stream, &info) == CodecOk && info.width > 0 && info.height > 0 &&
      !CodecExceedsPixelLimit(info.width, info.height)) {
    const bool grey = info.bitsPerPixel == 8;
    const int64_t pitch = ((grey ? int64_t{1} : int64_t{3}) * info.width + 3) & ~int64_t{3};
    const int64_t size = pitch * info.height;
    uint8_t* rows =
        size <= INT32_MAX ? static_cast<uint8_t*>(MemAlloc(mgr, static_cast<uint32_t>(size))) : nullptr;
    if (rows != nullptr) {
      CodecImage image{};
      image.format = grey ? CodecPixelGrey8 : CodecPixelBgr24;
      image.width = info.width, image.height = info.height;
      image.pitch[0] = static_cast<int32_t>(pitch);
      image.plane[0] = rows;
      if (CodecDecodeImage(codecs, stream, info.format, &image) == CodecOk) {
        *pixels = rows;
        *width = info.width, *height = info.height;
        *bitsPerPixel = grey ? 8 : 24;
        result = 0;
      } else {
        MemFree(mgr, rows);
      }
    }
  }
  CodecStreamClose(stream);
  return result;
}

namespace {

constexpr int32_t kRun = 32;  // pixels compared as one block first: most of a photo is unchanged

bool Fits(const KVX_Image& before, const KVX_Image& after, const CodecImage& rows) {
  return before.plane[0] && after.plane[0] && rows.plane[0] && before.width == after.width &&
         before.height == after.height && after.width >= 0 && after.height >= 0 && after.width % 2 == 0 &&
         before.pitch[0] >= after.width * 2 && after.pitch[0] >= after.width * 2 &&
         rows.width >= after.width && rows.height >= after.height && rows.pitch[0] >= rows.width * 3;
}

// The first even column from `x` where the rows differ, or the width.
int32_t NextChange(const uint8_t* now, const uint8_t* was, int32_t x, int32_t width) {
  for (; x < width; x += 2) {
    if (x % kRun == 0 && x + kRun <= width && std::memcmp(now + x * 2, was + x * 2, kRun * 2) == 0) {
      x += kRun - 2;
      continue;
    }
    if (std::memcmp(now + x * 2, was + x * 2, 4) != 0) return x;
  }
  return width;
}

// The last even column before `end` and after `first` where the rows differ, else `first`.
int32_t LastChange(const uint8_t* now, const uint8_t* was, int32_t first, int32_t end) {
  int32_t last = end - 2;
  while (last > first && std::memcmp(now + last * 2, was + last * 2, 4) == 0) last -= 2;
  return last;
}

// Takes the changed pixels of the pairs in [x, stop) of one row: Y0 U Y1 V, the chroma is the
// pair's, each luma its own pixel's. Returns the pixels taken.
int64_t TakeRowPlain(const uint8_t* now, const uint8_t* was, const uint8_t* from, uint8_t* to, int32_t x,
                     int32_t stop) {
  int64_t taken = 0;
  for (; x < stop; x = NextChange(now, was, x + 2, stop)) {
    const uint8_t* a = now + x * 2;
    const uint8_t* b = was + x * 2;
    const bool chroma = a[1] != b[1] || a[3] != b[3];
    for (int32_t k = 0; k < 2; ++k) {
      if (!chroma && a[k * 2] == b[k * 2]) continue;
      const size_t at = static_cast<size_t>(x + k) * 3;
      if (chroma) {
        std::memcpy(to + at, from + at, 3);
      } else {
        // Luma alone changed: the pixel keeps its own colour, each of B, G and R moved by the change
        // (the luma's weight in every channel of the full-range conversion is one).
        const int32_t change = a[k * 2] - b[k * 2];
        for (int32_t c = 0; c < 3; ++c)
          to[at + c] = static_cast<uint8_t>(std::clamp(to[at + c] + change, 0, 255));
      }
      ++taken;
    }
  }
  return taken;
}

#if defined(__x86_64__) || defined(__i386__)
// The same steps sixteen pixels (32 bytes of pairs) a compare with AVX2; the last pixels, where a
// step would reach past the end, as the plain form does them.
__attribute__((target("avx2"))) int32_t NextChangeAvx2(const uint8_t* now, const uint8_t* was, int32_t x,
                                                       int32_t width) {
  for (; x + 16 <= width; x += 16) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(now + x * 2));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(was + x * 2));
    const uint32_t same = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, b)));
    if (same != 0xFFFFFFFFu) return x + 2 * (__builtin_ctz(~same) / 4);
  }
  return NextChange(now, was, x, width);
}

__attribute__((target("avx2"))) int32_t LastChangeAvx2(const uint8_t* now, const uint8_t* was, int32_t first,
                                                       int32_t end) {
  // Blocks of sixteen pixels ending at `end`, while a whole block lies after `first`.
  for (; end - 16 > first; end -= 16) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(now + (end - 16) * 2));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(was + (end - 16) * 2));
    const uint32_t same = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, b)));
    if (same != 0xFFFFFFFFu) return end - 16 + 2 * ((31 - __builtin_clz(~same)) / 4);
  }
  return LastChange(now, was, first, end);
}

// Eight pixels (four pairs) a step: a byte mask of the unchanged pixels' B G R bytes blends the
// converted pixels over the row's own, and only the eight pixels' 24 bytes are written.
__attribute__((target("avx2"))) int64_t TakeRowAvx2(const uint8_t* now, const uint8_t* was,
                                                    const uint8_t* from, uint8_t* to, int32_t x,
                                                    int32_t stop) {
  const __m128i u = _mm_setr_epi8(1, 1, 1, 1, 5, 5, 5, 5, 9, 9, 9, 9, 13, 13, 13, 13);
  const __m128i v = _mm_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
  // Pixel i's flag is byte 2 i; B G R byte j takes the flag of pixel j / 3.
  const __m128i low = _mm_setr_epi8(0, 0, 0, 2, 2, 2, 4, 4, 4, 6, 6, 6, 8, 8, 8, 10);
  const __m128i high = _mm_setr_epi8(10, 10, 12, 12, 12, 14, 14, 14, -1, -1, -1, -1, -1, -1, -1, -1);
  int64_t taken = 0;
  for (; x + 8 <= stop; x += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(now + x * 2));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(was + x * 2));
    const __m128i eq = _mm_cmpeq_epi8(a, b);
    // 0xFF in byte 4 p (pixel 2 p) and 4 p + 2 (pixel 2 p + 1) where the pixel is unchanged.
    const __m128i chromaSame = _mm_and_si128(_mm_shuffle_epi8(eq, u), _mm_shuffle_epi8(eq, v));
    const __m128i same = _mm_and_si128(eq, chromaSame);
    const uint32_t flags = static_cast<uint32_t>(_mm_movemask_epi8(same)) & 0x5555u;
    if (flags == 0x5555u) continue;
    taken += 8 - __builtin_popcount(flags);
    uint8_t* t = to + static_cast<size_t>(x) * 3;
    const uint8_t* f = from + static_cast<size_t>(x) * 3;
    // A pixel whose luma alone changed keeps its own colour moved by the change: the rise and the
    // fall of each luma (one of them 0) added and taken with saturation, which holds it to 0..255; an
    // unchanged pixel's are both 0. Where the pair's chroma changed the converter's colour is taken.
    const __m128i rise = _mm_subs_epu8(a, b), fall = _mm_subs_epu8(b, a);
    const __m128i chromaChanged = _mm_xor_si128(chromaSame, _mm_set1_epi8(-1));
    const __m128i own0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
    const __m128i own1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t + 16));
    const __m128i moved0 =
        _mm_subs_epu8(_mm_adds_epu8(own0, _mm_shuffle_epi8(rise, low)), _mm_shuffle_epi8(fall, low));
    const __m128i moved1 =
        _mm_subs_epu8(_mm_adds_epu8(own1, _mm_shuffle_epi8(rise, high)), _mm_shuffle_epi8(fall, high));
    const __m128i first = _mm_blendv_epi8(moved0, _mm_loadu_si128(reinterpret_cast<const __m128i*>(f)),
                                          _mm_shuffle_epi8(chromaChanged, low));
    const __m128i rest = _mm_blendv_epi8(moved1, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(f + 16)),
                                         _mm_shuffle_epi8(chromaChanged, high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t), first);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(t + 16), rest);
  }
  return taken + TakeRowPlain(now, was, from, to, x, stop);
}
#endif

struct TakeBackKernels {
  int32_t (*next)(const uint8_t*, const uint8_t*, int32_t, int32_t);
  int32_t (*last)(const uint8_t*, const uint8_t*, int32_t, int32_t);
  int64_t (*row)(const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, int32_t, int32_t);
};

TakeBackKernels PickTakeBack(bool plain) {
#if defined(__x86_64__) || defined(__i386__)
  static const bool has = __builtin_cpu_supports("avx2");
  if (has && !plain) return {NextChangeAvx2, LastChangeAvx2, TakeRowAvx2};
#endif
  return {NextChange, LastChange, TakeRowPlain};
}

}  // namespace

int64_t TakeBackChangedPixels(const KVX_Image& before, const KVX_Image& after, const CodecImage& rows,
                              const CodecImage* converted, bool plain) {
  if (!Fits(before, after, rows)) return -1;
  const TakeBackKernels kernels = PickTakeBack(plain);
  if (converted &&
      (!converted->plane[0] || converted->pitch[0] < after.width * 3 || converted->height < after.height))
    return -1;
  const int32_t width = after.width, height = after.height;
  auto rowOf = [](const KVX_Image& image, int32_t y) {
    return image.plane[0] + static_cast<size_t>(y) * static_cast<size_t>(image.pitch[0]);
  };
  // Each row's changed span [first, last + 2) of pair columns; first == width: no change.
  std::vector<std::pair<int32_t, int32_t>> spans(static_cast<size_t>(height), {width, width});
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* now = rowOf(after, y);
    const uint8_t* was = rowOf(before, y);
    const int32_t first = kernels.next(now, was, 0, width);
    if (first >= width) continue;
    spans[static_cast<size_t>(y)] = {first, kernels.last(now, was, first, width) + 2};
  }
  // Without a converted picture, bands of changed rows go through the converter one call each,
  // over the band's widest span: it converts pair by pair, so the bytes are the whole picture's.
  constexpr int32_t kBandRows = 64;
  const size_t pitch = static_cast<size_t>(rows.pitch[0]);
  // Not cleared: the converter writes each band's span, and only bytes inside it are read.
  std::unique_ptr<uint8_t[]> band;
  if (!converted) band = std::make_unique_for_overwrite<uint8_t[]>(pitch * kBandRows);
  int64_t taken = 0;
  for (int32_t y = 0; y < height;) {
    if (spans[static_cast<size_t>(y)].first >= width) {
      ++y;
      continue;
    }
    int32_t end = y, left = width, right = 0;
    while (end < height && end - y < kBandRows && spans[static_cast<size_t>(end)].first < width) {
      left = std::min(left, spans[static_cast<size_t>(end)].first);
      right = std::max(right, spans[static_cast<size_t>(end)].second);
      ++end;
    }
    const uint8_t* from = nullptr;
    size_t fromPitch = pitch;
    if (converted) {
      from = converted->plane[0] + static_cast<size_t>(y) * static_cast<size_t>(converted->pitch[0]);
      fromPitch = static_cast<size_t>(converted->pitch[0]);
    } else {
      CodecImage yuyv{};
      yuyv.format = kCodecYuyvFullRange;
      yuyv.width = width, yuyv.height = end - y;
      yuyv.pitch[0] = after.pitch[0];
      yuyv.plane[0] = const_cast<uint8_t*>(rowOf(after, y));
      CodecImage target = rows;
      target.height = end - y;
      target.plane[0] = band.get();
      const CodecRect span{left, 0, right, end - y};
      if (CodecTransformImage(nullptr, &yuyv, &target, &span, &span, 0, 0) != CodecOk) return -1;
      from = band.get();
    }
    for (int32_t r = y; r < end; ++r, from += fromPitch) {
      const uint8_t* now = rowOf(after, r);
      const uint8_t* was = rowOf(before, r);
      uint8_t* to = rows.plane[0] + static_cast<size_t>(r) * pitch;
      const auto [first, stop] = spans[static_cast<size_t>(r)];
      taken += kernels.row(now, was, from, to, first, stop);
    }
    y = end;
  }
  return taken;
}

void BgrRowsToYuyv(const uint8_t* bgr, int64_t bgrPitch, uint8_t* yuyv, int64_t yuyvPitch, int32_t width,
                   int32_t rows, bool plain) {
  static const RowFn fast = PickRow(false);
  const RowFn row = plain ? PickRow(true) : fast;
  for (int32_t y = 0; y < rows; ++y) row(bgr + y * bgrPitch, yuyv + y * yuyvPitch, width & ~1);
}

int64_t TakeBackChangedRows(const KVX_Image& after, const CodecImage& rows, int32_t top, int32_t bottom) {
  constexpr int32_t kBandRows = 64;
  if (top < 0 || bottom > after.height || top > bottom || !after.plane[0] || !rows.plane[0] ||
      rows.height < after.height)
    return -1;
  const int32_t width = after.width;
  const size_t pitch = static_cast<size_t>(width) * 2;
  // Not cleared: each band's rows are converted into it whole (an odd width is refused by the
  // take-back, so no pixel of a row is left out).
  auto handedOver = std::make_unique_for_overwrite<uint8_t[]>(pitch * kBandRows);
  int64_t taken = 0;
  for (int32_t y = top; y < bottom; y += kBandRows) {
    const int32_t count = std::min(kBandRows, bottom - y);
    CodecImage part = rows;
    part.plane[0] += static_cast<size_t>(y) * static_cast<size_t>(rows.pitch[0]);
    part.height = count;
    BgrRowsToYuyv(part.plane[0], part.pitch[0], handedOver.get(), static_cast<int64_t>(pitch), width, count);
    KVX_Image before = after, now = after;
    before.plane[0] = handedOver.get();
    before.pitch[0] = static_cast<int32_t>(pitch);
    now.plane[0] += static_cast<size_t>(y) * static_cast<size_t>(after.pitch[0]);
    before.height = now.height = count;
    const int64_t n = TakeBackChangedPixels(before, now, part);
    if (n < 0) return -1;
    taken += n;
  }
  return taken;
}

}  // namespace engineio
