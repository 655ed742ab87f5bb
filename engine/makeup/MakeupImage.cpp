/*
 * Translates caller image codes to internal ones and allocates, copies, fills and draws into
 * images whose layout follows from that code. The format's variant bits and low nibble decide
 * plane count, chroma extents and row bytes, and the copy and fill routines take their chroma
 * extents from one shared helper. Single-pixel reads and writes go through a locator that turns a
 * format and a position into component addresses, so drawing works on packed and planar layouts
 * alike. An imported record still points at its source's planes, while a created one holds all its
 * planes in a single block owned through the first plane pointer. Pixel access does no bounds
 * checks, so callers must keep coordinates inside the image.
 */
#include "engine/makeup/MakeupImage.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int64_t kMaxBlock = 0x7FFFFFF0;  // MemAlloc takes a u32; keep well inside it

// Rounds up to a multiple of four: 15 becomes 16 and 16 stays 16.
int32_t Align4i(int32_t v) {
  return (v + 3) & ~3;
}

struct CallerCode {
  uint32_t caller, internal;
};
constexpr CallerCode kCallerCodes[] = {
    {17, KFM_FMT_GREY1},      {18, KFM_FMT_GREY2},      {19, KFM_FMT_GREY3},      {20, KFM_FMT_GREY4},
    {0x23, KFM_FMT_YUYV},     {0x33, KFM_FMT_BGR24},    {0x123, KFM_FMT_Y1VY0U},  {0x133, KFM_FMT_COLOR3_6},
    {0x223, KFM_FMT_NV12},    {0x233, KFM_FMT_PACKED2}, {0x323, KFM_FMT_NV21},    {0x423, KFM_FMT_YUV420P},
    {0x523, KFM_FMT_YUV422P}, {0x623, KFM_FMT_YYUV},    {0x723, KFM_FMT_UYVY},    {0x823, KFM_FMT_YUV_PACKED},
    {0x923, KFM_FMT_Y8UV},    {0xA23, KFM_FMT_NV16},    {0xB23, KFM_FMT_YUV444P},
};

bool PackedVariantHandled(uint32_t variant) {
  return variant == KFM_VARIANT_PACKED3 || variant == KFM_VARIANT_PACKED2 ||
         (variant >= KFM_VARIANT_422_FIRST && variant <= KFM_VARIANT_422_LAST);
}

// Chroma extents of a planar code as the copies see them (halves rounded down).
struct ChromaExtent {
  int32_t planes;  // planes beyond plane 0
  int32_t width;   // samples (bytes before the bytes-per-sample factor) per row
  int32_t rows;
};

// For interleaved chroma the width stays w, because w / 2 pairs of two bytes fill a row as long as
// the luma row. Separate half-width planes hold w / 2 samples each. A 640x480 image halved both
// ways thus gives 320x240 per separate plane, or one interleaved plane of 640x240.
ChromaExtent CopyChroma(uint32_t f, int32_t w, int32_t h) {
  const uint32_t v = KFM_Variant(f);
  ChromaExtent c{KFM_LowNibble(f) - 1, w, h};
  if (v == KFM_VARIANT_PLANES_HALF_WIDTH) {
    c.width = w / 2;
  } else if (v == KFM_VARIANT_UV_HALF_WIDTH) {
    c.planes = 1;
  } else if (v == KFM_VARIANT_PLANES_HALF_BOTH) {
    c.width = w / 2;
    c.rows = h / 2;
  } else if (v == KFM_VARIANT_UV_HALF_BOTH || v == KFM_VARIANT_VU_HALF_BOTH) {
    c.planes = 1;
    c.rows = h / 2;
  }
  // A low nibble of 0 would give -1 planes. The clamp to 0..3 also keeps the callers' loops, which
  // index plane[1] to plane[planes], within four planes.
  if (c.planes < 0) c.planes = 0;
  if (c.planes > 3) c.planes = 3;
  return c;
}

// Bytes per pixel row of a packed code for the copies; 0 for a code that is not handled.
int32_t PackedRowFactor(uint32_t f) {
  const uint32_t v = KFM_Variant(f);
  if (v == KFM_VARIANT_PACKED3) return KFM_LowNibble(f) == 3 ? 3 : 1;
  // The 4:2:2 layouts spend four bytes on two pixels, hence two bytes per pixel.
  if (v == KFM_VARIANT_PACKED2 || (v >= KFM_VARIANT_422_FIRST && v < KFM_VARIANT_422_LAST)) return 2;
  return 0;
}

}  // namespace

// Sizes arrive as 64-bit values and are checked before the cast; otherwise 0x100000010 would
// shrink to a 16-byte block. Zero, negative and oversized requests give null, just as a failed
// allocation may.
void* KFM_Alloc(MemMgr* mgr, int64_t bytes) {
  if (bytes <= 0 || bytes > kMaxBlock) return nullptr;
  return MemAlloc(mgr, static_cast<uint32_t>(bytes));
}

uint32_t KFM_TranslateFormat(uint32_t callerCode) {
  for (const auto& c : kCallerCodes)
    if (c.caller == callerCode) return c.internal;
  // An unknown code is passed on rather than refused, so it only fails where a later function does
  // not handle that format.
  return callerCode;
}

KFM_Image* KFM_ImportImage(KFM_Image* out, const KFM_Image* in) {
  // Importing in place is allowed; the test avoids a memcpy onto itself. Only the record is
  // copied, so both records refer to the same pixels.
  if (out != in) std::memcpy(out, in, sizeof(KFM_Image));
  out->format = KFM_TranslateFormat(out->format);
  return out;
}

KFM_Image* KFM_ImportImage(KFM_Image* out, const KVX_Image* in) {
  // Relies on KVX_Image starting with the same layout as KFM_Image and being at least as large.
  // The two records must not overlap.
  std::memcpy(out, in, sizeof(KFM_Image));
  out->format = KFM_TranslateFormat(out->format);
  return out;
}

// Pitches are in bytes and may differ, and padding beyond rowBytes is left alone. Source and
// destination rows must not overlap unless the planes start at the same address, which is taken as
// nothing to do. The rowBytes test keeps a negative length from turning into a huge size_t; rows
// is unsigned, so callers must not cast a negative height into it.
void KFM_CopyPlane(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, int32_t rowBytes,
                   uint32_t rows) {
  if (dst == src || rowBytes <= 0) return;
  for (uint32_t r = 0; r < rows; ++r) {
    std::memcpy(dst, src, static_cast<size_t>(rowBytes));
    dst += dstPitch;
    src += srcPitch;
  }
}

// The record is cleared first, so after any failure its plane pointers are null and KFM_FreeImage
// does nothing with it. Format, width and height stay as requested even then. Width and height are
// never rounded in the record; only the allocated extents are.
int32_t KFM_CreateImage(MemMgr* mgr, KFM_Image* img, uint32_t format, int32_t width, int32_t height) {
  std::memset(img, 0, sizeof(*img));
  img->format = format;
  img->width = width;
  img->height = height;
  const int32_t bps = KFM_BytesPerSample(format);
  if (!KFM_IsPlanar(format)) {
    const uint32_t v = KFM_Variant(format);
    if (!PackedVariantHandled(v)) return KFM_ERR_FORMAT;
    if (width <= 0 || height <= 0 || width > KFM_MAX_IMAGE_SIDE || height > KFM_MAX_IMAGE_SIDE)
      return KFM_ERR_ARGUMENT;
    int64_t bytes;
    if (v == KFM_VARIANT_PACKED3) {
      img->pitch[0] = Align4i(width * KFM_LowNibble(format));
      bytes = int64_t{img->pitch[0]} * height * bps;
    } else {
      // The alignment also completes the last four-byte group of an odd width: five pixels need 10
      // bytes and get 12, and the chroma of pixel 4 lies at bytes 9 and 11 in the YUYV layout.
      img->pitch[0] = Align4i(2 * width);
      bytes = int64_t{img->pitch[0]} * height * (v == KFM_VARIANT_PACKED2 ? 1 : bps);
    }
    img->plane[0] = static_cast<uint8_t*>(KFM_Alloc(mgr, bytes));
    return img->plane[0] ? KFM_OK : KFM_ERR_MEMORY;
  }
  if (width <= 0 || height <= 0 || width > KFM_MAX_IMAGE_SIDE || height > KFM_MAX_IMAGE_SIDE)
    return KFM_ERR_ARGUMENT;
  int32_t lw = width, lh = height, cw = width, ch = height, n = KFM_LowNibble(format);
  const uint32_t fam = KFM_Family(format), v = KFM_Variant(format);
  if (fam == KFM_FAMILY_HALF_BOTH && v == KFM_VARIANT_PLANES_HALF_BOTH) {
    // Rounding up to even gives the last odd column and row a chroma sample. A 5x3 image with
    // three planes becomes 6x4 luma and 3x2 chroma; the pitches are 8, 4 and 4, so the block takes
    // 32 + 8 + 8 = 48 bytes.
    lw = (lw + 1) & ~1;
    lh = (lh + 1) & ~1;
    cw = lw / 2;
    ch = lh / 2;
  } else if (fam == KFM_FAMILY_HALF_BOTH &&
             (v == KFM_VARIANT_UV_HALF_BOTH || v == KFM_VARIANT_VU_HALF_BOTH)) {
    lw = (lw + 1) & ~1;
    lh = (lh + 1) & ~1;
    cw = lw;
    ch = lh / 2;
    // Both chroma components share one plane, so the plane count no longer follows the low nibble.
    n = 2;
  } else if (fam == KFM_FAMILY_HALF_WIDTH && v == KFM_VARIANT_PLANES_HALF_WIDTH) {
    lw = (lw + 1) & ~1;
    cw = lw / 2;
  } else if (fam == KFM_FAMILY_HALF_WIDTH && v == KFM_VARIANT_UV_HALF_WIDTH) {
    lw = (lw + 1) & ~1;
    cw = lw;
    n = 2;
  }
  if (n < 1 || n > 4) return KFM_ERR_FORMAT;
  img->pitch[0] = Align4i(lw);
  int64_t bytes = int64_t{img->pitch[0]} * lh;
  for (int32_t i = 1; i < n; ++i) {
    img->pitch[i] = Align4i(cw);
    bytes += int64_t{img->pitch[i]} * ch;
  }
  uint8_t* block = static_cast<uint8_t*>(KFM_Alloc(mgr, bytes));
  if (!block) {
    // Clears the pitches so that the failed record describes no planes.
    std::memset(img->pitch, 0, sizeof(img->pitch));
    return KFM_ERR_MEMORY;
  }
  img->plane[0] = block;
  if (n > 1) img->plane[1] = block + int64_t{img->pitch[0]} * lh;
  // Each further plane starts where the one before it ends; in the 5x3 example above, plane 1 is
  // at byte 32 and plane 2 at byte 40.
  for (int32_t i = 2; i < n; ++i) img->plane[i] = img->plane[i - 1] + int64_t{img->pitch[i - 1]} * ch;
  return KFM_OK;
}

// Freeing plane 0 releases all planes of a created image, since the others point into the same
// block. Only plane 0 is reset, which makes a second call harmless, but the other plane pointers
// must not be used afterwards. Never pass a record whose planes belong to someone else.
int32_t KFM_FreeImage(MemMgr* mgr, KFM_Image* img) {
  if (img->plane[0]) {
    MemFree(mgr, img->plane[0]);
    img->plane[0] = nullptr;
  }
  return KFM_OK;
}

// All extents come from src, and dst's size is not compared, so dst must have room for at least as
// much.
int32_t KFM_CopyImage(const KFM_Image* src, KFM_Image* dst) {
  if (src->format != dst->format) return KFM_ERR_FORMAT;
  if (src == dst) return KFM_OK;
  const uint32_t f = src->format;
  const int32_t w = src->width, h = src->height, bps = KFM_BytesPerSample(f);
  if (!KFM_IsPlanar(f)) {
    const int32_t factor = PackedRowFactor(f);
    if (!factor) return KFM_ERR_FORMAT;
    if (!src->plane[0] || !dst->plane[0]) return KFM_ERR_SIZE;
    KFM_CopyPlane(dst->plane[0], dst->pitch[0], src->plane[0], src->pitch[0], w * factor * bps,
                  static_cast<uint32_t>(h));
    return KFM_OK;
  }
  if (!src->plane[0] || !dst->plane[0]) return KFM_ERR_SIZE;
  KFM_CopyPlane(dst->plane[0], dst->pitch[0], src->plane[0], src->pitch[0], w * bps,
                static_cast<uint32_t>(h));
  const ChromaExtent c = CopyChroma(f, w, h);
  for (int32_t i = 1; i <= c.planes; ++i) {
    // Luma has already been written by now, so an error here leaves dst partly updated.
    if (!src->plane[i] || !dst->plane[i]) return KFM_ERR_SIZE;
    KFM_CopyPlane(dst->plane[i], dst->pitch[i], src->plane[i], src->pitch[i], c.width * bps,
                  static_cast<uint32_t>(c.rows));
  }
  return KFM_OK;
}

// The rectangle is not clipped: it must lie inside both images. When both are the same image,
// source and destination rows must not overlap.
int32_t KFM_CopyImageRect(const KFM_Image* src, int32_t sx, int32_t sy, KFM_Image* dst, int32_t dx,
                          int32_t dy, int32_t width, int32_t height) {
  if (src->format != dst->format) return KFM_ERR_FORMAT;
  if (src == dst && sx == dx && sy == dy) return KFM_OK;
  const uint32_t f = src->format;
  const int32_t bps = KFM_BytesPerSample(f);
  if (width <= 0 || height <= 0) return KFM_OK;
  if (!KFM_IsPlanar(f)) {
    const int32_t factor = PackedRowFactor(f) * bps;
    if (!factor) return KFM_ERR_FORMAT;
    // For two-byte 4:2:2 layouts sx and dx need the same parity, or chroma bytes land in the other
    // component's place.
    KFM_CopyPlane(dst->plane[0] + int64_t{dy} * dst->pitch[0] + int64_t{dx} * factor, dst->pitch[0],
                  src->plane[0] + int64_t{sy} * src->pitch[0] + int64_t{sx} * factor, src->pitch[0],
                  width * factor, static_cast<uint32_t>(height));
    return KFM_OK;
  }
  if (!src->plane[0] || !dst->plane[0]) return KFM_ERR_SIZE;
  KFM_CopyPlane(dst->plane[0] + int64_t{dy} * dst->pitch[0] + int64_t{dx} * bps, dst->pitch[0],
                src->plane[0] + int64_t{sy} * src->pitch[0] + int64_t{sx} * bps, src->pitch[0], width * bps,
                static_cast<uint32_t>(height));
  const ChromaExtent c = CopyChroma(f, src->width, src->height);
  if (c.planes == 0) return KFM_OK;
  // A subsampled image of width or height 1 has no chroma extent to scale by.
  if (c.width <= 0 || c.rows <= 0) return KFM_ERR_FORMAT;
  // The ratios turn luma coordinates into chroma ones. With 640x480 and separate planes halved
  // both ways, both are 2, so column 10 and width 20 become column 5 and 10 samples. For
  // interleaved chroma fx is 1, and column 10 is byte 10, the start of pair 5; odd columns would
  // begin inside a pair.
  const int32_t fx = src->width / c.width, fy = src->height / c.rows;
  if (fx <= 0 || fy <= 0) return KFM_ERR_FORMAT;
  for (int32_t i = 1; i <= c.planes; ++i) {
    if (!src->plane[i] || !dst->plane[i]) return KFM_ERR_SIZE;
    KFM_CopyPlane(dst->plane[i] + int64_t{dy / fy} * dst->pitch[i] + int64_t{dx / fx} * bps, dst->pitch[i],
                  src->plane[i] + int64_t{sy / fy} * src->pitch[i] + int64_t{sx / fx} * bps, src->pitch[i],
                  width / fx * bps, static_cast<uint32_t>(height / fy));
  }
  return KFM_OK;
}

// Every plane gets the same byte, the low eight bits of value, so 300 writes 44. Whole pitches are
// filled, padding included; on a view into a wider picture this would overwrite its neighbours'
// pixels.
int32_t KFM_FillImage(KFM_Image* img, int32_t value) {
  const uint32_t f = img->format;
  const int32_t h = img->height;
  if (!KFM_IsPlanar(f)) {
    if (img->plane[0])
      std::memset(img->plane[0], value & 0xFF, static_cast<size_t>(int64_t{img->pitch[0]} * h));
    return KFM_OK;
  }
  if (img->plane[0])
    std::memset(img->plane[0], value & 0xFF, static_cast<size_t>(int64_t{img->pitch[0]} * h));
  const ChromaExtent c = CopyChroma(f, img->width, h);
  for (int32_t i = 1; i <= c.planes; ++i)
    if (img->plane[i])
      std::memset(img->plane[i], value & 0xFF, static_cast<size_t>(int64_t{img->pitch[i]} * c.rows));
  return KFM_OK;
}

// Accepts the same formats as the switch in Locate; keep the two lists in step.
bool KFM_HasPixelAccess(uint32_t f) {
  switch (f) {
    case KFM_FMT_YUV_PACKED:
    case KFM_FMT_PACKED3_4:
    case KFM_FMT_COLOR3_6:
    case KFM_FMT_BGR24:
    case KFM_FMT_PACKED3_8:
    case KFM_FMT_GREY1:
    case KFM_FMT_YUV444P:
    case KFM_FMT_PLANAR3_4:
    case KFM_FMT_YUV422P:
    case KFM_FMT_YUV420P:
    case KFM_FMT_YUYV:
    case KFM_FMT_UYVY:
    case KFM_FMT_Y8UV:
    case KFM_FMT_YYUV:
    case KFM_FMT_Y1VY0U:
    case KFM_FMT_NV16:
    case KFM_FMT_NV12:
    case KFM_FMT_NV21:
      return true;
    default:
      return false;
  }
}

namespace {

// Byte positions of the three components of pixel (x, y): plane index and offset for each.
struct PixelAt {
  uint8_t* p[3];  // null: not stored (grey chroma)
};

bool Locate(const KFM_Image* img, int32_t x, int32_t y, PixelAt* at) {
  uint8_t* q = img->plane[0] + int64_t{y} * img->pitch[0];
  // c numbers the horizontal pixel pair that shares chroma, and b tells the left pixel (0) from
  // the right one (1).
  const int32_t c = x / 2, b = x % 2;
  auto plane = [&](int32_t i, int32_t col, int32_t row) {
    return img->plane[i] + int64_t{row} * img->pitch[i] + col;
  };
  switch (img->format) {
    case KFM_FMT_YUV_PACKED:
    case KFM_FMT_PACKED3_4:
    case KFM_FMT_COLOR3_6:
    case KFM_FMT_BGR24:
    case KFM_FMT_PACKED3_8:
      *at = {{q + 3 * x, q + 3 * x + 1, q + 3 * x + 2}};
      return true;
    case KFM_FMT_GREY1:
      *at = {{q + x, nullptr, nullptr}};
      return true;
    case KFM_FMT_YUV444P:
    case KFM_FMT_PLANAR3_4:
      *at = {{q + x, plane(1, x, y), plane(2, x, y)}};
      return true;
    case KFM_FMT_YUV422P:
      *at = {{q + x, plane(1, c, y), plane(2, c, y)}};
      return true;
    case KFM_FMT_YUV420P:
      *at = {{q + x, plane(1, c, y / 2), plane(2, c, y / 2)}};
      return true;
    case KFM_FMT_YUYV:
      *at = {{q + 2 * x, q + 4 * c + 1, q + 4 * c + 3}};
      return true;
    case KFM_FMT_UYVY:
      *at = {{q + 2 * x + 1, q + 4 * c, q + 4 * c + 2}};
      return true;
    // Eight pixels take a 16-byte block: eight first components, then four second and four third
    // ones, each shared by two pixels. For x = 13 the block starts at 16 and m is 5, giving bytes
    // 21, 26 and 30.
    case KFM_FMT_Y8UV: {
      const int32_t blk = 16 * (x / 8), m = x % 8;
      *at = {{q + blk + m, q + blk + 8 + m / 2, q + blk + 12 + m / 2}};
      return true;
    }
    case KFM_FMT_YYUV:
      *at = {{q + 4 * c + b, q + 4 * c + 2, q + 4 * c + 3}};
      return true;
    // The right pixel's luma comes first in the group: x = 4 reads byte 10 and x = 5 reads byte 8,
    // both with chroma at 11 and 9.
    case KFM_FMT_Y1VY0U:
      *at = {{q + 4 * c + 2 - 2 * b, q + 4 * c + 3, q + 4 * c + 1}};
      return true;
    case KFM_FMT_NV16:
      *at = {{q + x, plane(1, 2 * c, y), plane(1, 2 * c + 1, y)}};
      return true;
    case KFM_FMT_NV12:
      *at = {{q + x, plane(1, 2 * c, y / 2), plane(1, 2 * c + 1, y / 2)}};
      return true;
    // The chroma offsets are swapped against NV12, so callers see the same component order for
    // both.
    case KFM_FMT_NV21:
      *at = {{q + x, plane(1, 2 * c + 1, y / 2), plane(1, 2 * c, y / 2)}};
      return true;
    default:
      return false;
  }
}

}  // namespace

// Packs the components as first, second, third from the high byte down. Grey has no chroma and
// gets the neutral 128, so a grey value of 200 reads as 0xC88080. A format without pixel access
// gives 0, which a real pixel can also hold; KFM_HasPixelAccess tells them apart.
uint32_t KFM_GetPixel(const KFM_Image* img, int32_t x, int32_t y) {
  PixelAt at;
  if (!Locate(img, x, y, &at)) return 0;
  const uint32_t c1 = *at.p[0];
  const uint32_t c2 = at.p[1] ? *at.p[1] : 128u, c3 = at.p[2] ? *at.p[2] : 128u;
  return c1 << 16 | c2 << 8 | c3;
}

// In subsampled formats the chroma written here also belongs to the neighbouring pixels of the
// pair or 2x2 block. Grey keeps only the high byte.
void KFM_SetPixel(KFM_Image* img, int32_t x, int32_t y, uint32_t triplet) {
  PixelAt at;
  if (!Locate(img, x, y, &at)) return;
  *at.p[0] = static_cast<uint8_t>(triplet >> 16);
  if (at.p[1]) *at.p[1] = static_cast<uint8_t>(triplet >> 8);
  if (at.p[2]) *at.p[2] = static_cast<uint8_t>(triplet);
}

int32_t KFM_GetLuma(const KFM_Image* img, int32_t x, int32_t y) {
  switch (img->format) {
    case KFM_FMT_YUV_PACKED:
    case KFM_FMT_GREY1:
    case KFM_FMT_YUV444P:
    case KFM_FMT_YUV422P:
    case KFM_FMT_YUV420P:
    case KFM_FMT_NV16:
    case KFM_FMT_NV12:
    case KFM_FMT_NV21:
    case KFM_FMT_YUYV:
    case KFM_FMT_UYVY:
    case KFM_FMT_YYUV:
    case KFM_FMT_Y1VY0U: {
      PixelAt at;
      // The result can be ignored because Locate handles each format listed above. A format added
      // here must be added there too, or the pointer read next would be uninitialised.
      Locate(img, x, y, &at);
      return *at.p[0];
    }
    default:
      return 0;
  }
}

namespace {

bool Inside(const KFM_Image* img, KVX_Point p) {
  return p.x >= 0 && p.x < img->width && p.y >= 0 && p.y < img->height;
}

}  // namespace

// Both end points must lie inside the image; the line is refused, not clipped. Identical end
// points draw nothing and still count as success.
int32_t KFM_DrawLine(KFM_Image* img, KVX_Point a, KVX_Point b, uint32_t triplet, int32_t r) {
  if (!Inside(img, a) || !Inside(img, b)) return KFM_ERR_POINTS;
  if (img->format == KFM_FMT_GREY1 && r == 0) {
    KFM_DrawThinLine(img->plane[0], img->pitch[0], a, b, static_cast<uint8_t>(triplet >> 16));
    return KFM_OK;
  }
  if (a.x == b.x && a.y == b.y) return KFM_OK;
  // Stepping along the longer axis leaves no gaps and keeps the divisor nonzero: here the y
  // difference is strictly larger, and in the other branch x must differ because the points do.
  if (std::abs(a.x - b.x) < std::abs(a.y - b.y)) {
    const int32_t y0 = a.y < b.y ? a.y : b.y, y1 = a.y < b.y ? b.y : a.y;
    for (int32_t y = y0; y <= y1; ++y) {
      // From (2,0) to (4,8), row 4 gives (4 * 2 + 8 * 2) / 8 = 3.
      const int32_t x = ((y - a.y) * (b.x - a.x) + (b.y - a.y) * a.x) / (b.y - a.y);
      // The line covers 2r + 1 pixels along the row, cut at the image edges: x = 1 with r = 2
      // fills columns 0 to 3.
      const int32_t from = x - r > 0 ? x - r : 0, to = x + r + 1 < img->width ? x + r + 1 : img->width;
      for (int32_t i = from; i < to; ++i) KFM_SetPixel(img, i, y, triplet);
    }
  } else {
    const int32_t x0 = a.x < b.x ? a.x : b.x, x1 = a.x < b.x ? b.x : a.x;
    for (int32_t x = x0; x <= x1; ++x) {
      const int32_t y = ((x - a.x) * (b.y - a.y) + (b.x - a.x) * a.y) / (b.x - a.x);
      const int32_t from = y - r > 0 ? y - r : 0, to = y + r + 1 < img->height ? y + r + 1 : img->height;
      for (int32_t i = from; i < to; ++i) KFM_SetPixel(img, x, i, triplet);
    }
  }
  return KFM_OK;
}

// Writes one byte per step with no bounds check, so the caller must ensure that both end points
// lie inside the plane, as KFM_DrawLine does.
void KFM_DrawThinLine(uint8_t* plane, int32_t pitch, KVX_Point a, KVX_Point b, uint8_t value) {
  if (a.x == b.x && a.y == b.y) return;
  if (std::abs(a.x - b.x) < std::abs(a.y - b.y)) {
    const int32_t y0 = a.y < b.y ? a.y : b.y, y1 = a.y < b.y ? b.y : a.y;
    for (int32_t y = y0; y <= y1; ++y) {
      const int32_t x = ((y - a.y) * (b.x - a.x) + (b.y - a.y) * a.x) / (b.y - a.y);
      plane[int64_t{y} * pitch + x] = value;
    }
  } else {
    const int32_t x0 = a.x < b.x ? a.x : b.x, x1 = a.x < b.x ? b.x : a.x;
    for (int32_t x = x0; x <= x1; ++x) {
      const int32_t y = ((x - a.x) * (b.y - a.y) + (b.x - a.x) * a.y) / (b.x - a.x);
      plane[int64_t{y} * pitch + x] = value;
    }
  }
}
