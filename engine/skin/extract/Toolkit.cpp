/*
 * Creates and frees the buffers that skin extraction works on and runs small integer routines over
 * them: thresholding, box means, colour counting, a square root and a logarithm. Block sizes pass
 * through Alloc as 64-bit values, so one beyond INT32_MAX is refused instead of wrapping. Rows are
 * padded to a multiple of 4 bytes, so code walking a buffer must step by pitch or use the row
 * table, not the width. Dermisk_MeanThreshold is built on Dermisk_BoxMean, and the two histogram
 * readers share one bin formula and one counting rule. Failures come back as status codes, or as
 * null from the plane constructor.
 */
#include "engine/skin/extract/Toolkit.h"

#include <cmath>
#include <cstring>

namespace {

// One entry more than 4096, because a power of two scales to index 4096 in Dermisk_LogInt and
// needs ln 2 there.
constexpr int32_t kLogTableSize = 4097;
// Rounded to 6 decimals like the table, so it equals entry 4096 and the logarithm of 2^i comes out
// as i times this value.
constexpr double kLn2 = 0.693147;

// ln(1 + k / 4096) rounded to 6 decimals.
const double* LogTable() {
  // A function-local static is initialised once, on first use, with concurrent first callers made
  // to wait. The array is static as well, so the pointer stays valid after the lambda returns.
  static const double* table = [] {
    static double t[kLogTableSize];
    for (int32_t k = 0; k < kLogTableSize; ++k) t[k] = std::round(std::log(1.0 + k / 4096.0) * 1e6) / 1e6;
    return t;
  }();
  return table;
}

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8.
int32_t Pitch4(int64_t bytes) {
  return static_cast<int32_t>((bytes + 3) / 4 * 4);
}

// One zero-filled (or not) block of a 64-bit size; null when it does not fit the manager's counts.
uint8_t* Alloc(MemMgr* mgr, int64_t bytes, bool zero) {
  // A size of 0 also gives null, so callers that accept empty buffers check the size before they
  // read null as a failure.
  if (bytes <= 0 || bytes > INT32_MAX) return nullptr;
  auto* p = static_cast<uint8_t*>(MemAlloc(mgr, static_cast<uint32_t>(bytes)));
  if (p != nullptr && zero) std::memset(p, 0, static_cast<size_t>(bytes));
  return p;
}

// Scales each channel from 0..255 to 0..n-1 and packs the three as digits in base n, the first one
// most significant. With n = 16, the values 255, 128, 0 become 15, 8, 0 and the bin is 15 * 256 +
// 8 * 16 + 0 = 3968. The result stays below n^3, the histogram length.
int32_t Bin(int32_t n, int32_t c0, int32_t c1, int32_t c2) {
  return n * n * ((n * c0) >> 8) + n * ((n * c1) >> 8) + ((n * c2) >> 8);
}

// The plane may be larger than the image, since the readers index it with image coordinates. It
// must have 8-bit elements because the keys are read as bytes.
bool ModelArgsOk(const Dermisk_Image* image, const Dermisk_Plane* plane, const Dermisk_ColourModel* model) {
  if (image == nullptr || plane == nullptr || model == nullptr || plane->rows == nullptr) return false;
  if (model->bins != 16 && model->bins != 32) return false;
  return plane->width >= image->width && plane->height >= image->height && plane->bits == 8;
}

int32_t AllocHistograms(MemMgr* mgr, Dermisk_ColourModel* model) {
  const int64_t bytes = static_cast<int64_t>(model->bins) * model->bins * model->bins * 4;
  auto* skin = reinterpret_cast<int32_t*>(Alloc(mgr, bytes, true));
  auto* background = reinterpret_cast<int32_t*>(Alloc(mgr, bytes, true));
  // Either both histograms exist or neither does: one failed allocation releases the other, and
  // the model keeps its former pointers and counts.
  if (skin == nullptr || background == nullptr) {
    MemFree(mgr, skin);
    MemFree(mgr, background);
    return DERMISK_ERR_MEMORY;
  }
  model->skin = skin;
  model->background = background;
  model->skinCount = model->backgroundCount = 0;
  return DERMISK_OK;
}

// A pixel whose key matches neither value is left out of both histograms. If the two keys are
// equal, it counts as skin.
void Count(Dermisk_ColourModel* model, int32_t key, int32_t skinKey, int32_t backgroundKey, int32_t bin) {
  if (key == skinKey) {
    ++model->skin[bin];
    ++model->skinCount;
  } else if (key == backgroundKey) {
    ++model->background[bin];
    ++model->backgroundCount;
  }
}

}  // namespace

Dermisk_Plane* Dermisk_CreatePlane(MemMgr* mgr, int32_t width, int32_t height, int32_t bits,
                                   int32_t channels) {
  // Zero width or height is accepted and gives a plane with null data; with zero height the row
  // table is null too.
  if (width < 0 || height < 0 || channels <= 0 || (bits != 8 && bits != 32 && bits != 128)) return nullptr;
  // Bits become bytes before the rounding: 5 one-channel elements of 8 bits take 5 bytes and a
  // pitch of 8, while 5 of 32 bits take exactly 20.
  const int64_t pitch = (static_cast<int64_t>(width) * bits * channels / 8 + 3) / 4 * 4;
  const int64_t size = pitch * height;
  if (size > INT32_MAX) return nullptr;
  auto* plane = reinterpret_cast<Dermisk_Plane*>(Alloc(mgr, sizeof(Dermisk_Plane), true));
  if (plane == nullptr) return nullptr;
  uint8_t* data = size > 0 ? Alloc(mgr, size, true) : nullptr;
  // The row table takes 8 bytes per row, the size of a 64-bit pointer. It is not cleared because
  // the loop below fills each entry.
  auto* rows =
      height > 0 ? reinterpret_cast<uint8_t**>(Alloc(mgr, static_cast<int64_t>(height) * 8, false)) : nullptr;
  // Null counts as a failure here just where a non-empty block was requested.
  if ((size > 0 && data == nullptr) || (height > 0 && rows == nullptr)) {
    MemFree(mgr, data);
    MemFree(mgr, rows);
    MemFree(mgr, plane);
    return nullptr;
  }
  plane->width = width;
  plane->height = height;
  plane->pitch = static_cast<int32_t>(pitch);
  plane->size = static_cast<int32_t>(size);
  plane->channels = channels;
  plane->bits = bits;
  plane->data = data;
  plane->rows = rows;
  for (int32_t y = 0; y < height; ++y) rows[y] = data + static_cast<int64_t>(y) * pitch;
  return plane;
}

// Data, row table and record are three separate blocks, so the record goes last, after its
// pointers have been read. The caller's pointer is cleared, which makes a second call return at
// once.
void Dermisk_FreePlane(MemMgr* mgr, Dermisk_Plane** plane) {
  if (plane == nullptr || *plane == nullptr) return;
  MemFree(mgr, (*plane)->data);
  MemFree(mgr, (*plane)->rows);
  MemFree(mgr, *plane);
  *plane = nullptr;
}

// Copies the low byte without saturating: 255 stays 255, but 256 becomes 0 and -1 becomes 255. A
// mismatch in size or element width returns silently with the destination unchanged.
void Dermisk_Int32ToBytePlane(const Dermisk_Plane* source, Dermisk_Plane* destination) {
  if (source == nullptr || destination == nullptr || source->width != destination->width ||
      source->height != destination->height || source->bits != 32 || destination->bits != 8)
    return;
  for (int32_t y = 0; y < source->height; ++y) {
    const auto* s = reinterpret_cast<const int32_t*>(source->rows[y]);
    uint8_t* d = destination->rows[y];
    for (int32_t x = 0; x < source->width; ++x) d[x] = static_cast<uint8_t>(s[x] & 0xFF);
  }
}

// Widens bytes to 0..255, never negative, because the source is unsigned. A mismatch leaves the
// destination as it was.
void Dermisk_ByteToInt32Plane(const Dermisk_Plane* source, Dermisk_Plane* destination) {
  if (source == nullptr || destination == nullptr || source->width != destination->width ||
      source->height != destination->height || source->bits != 8 || destination->bits != 32)
    return;
  for (int32_t y = 0; y < source->height; ++y) {
    const uint8_t* s = source->rows[y];
    auto* d = reinterpret_cast<int32_t*>(destination->rows[y]);
    for (int32_t x = 0; x < source->width; ++x) d[x] = s[x];
  }
}

int32_t Dermisk_AllocImage(MemMgr* mgr, Dermisk_Image* image, int32_t format, int32_t width, int32_t height) {
  if (image == nullptr) return DERMISK_ERR_NULL;
  image->format = format;
  image->width = width;
  image->height = height;
  // Cleared before the first error return that follows, so Dermisk_FreeImage can be called on the
  // record even after a failure.
  for (int k = 0; k < 4; ++k) {
    image->plane[k] = nullptr;
    image->pitch[k] = 0;
  }
  if (format != DERMISK_FMT_BGR24 && format != DERMISK_FMT_YUV24 && format != DERMISK_FMT_YUYV &&
      format != DERMISK_FMT_NV21 && format != DERMISK_FMT_NV12)
    return DERMISK_ERR_FORMAT;
  if (width <= 0 || height <= 0) return DERMISK_ERR_MEMORY;
  // The chroma plane has half the rows and width / 2 byte pairs, both rounded down. A 5 x 5 image
  // gets 5 luma rows with pitch 8 and 2 chroma rows with pitch 4. An image one pixel wide or high
  // has no chroma plane and still succeeds. Neither plane is cleared, unlike the packed formats
  // below.
  if (format == DERMISK_FMT_NV21 || format == DERMISK_FMT_NV12) {
    const int32_t pitch0 = Pitch4(width);
    const int32_t pitch1 = Pitch4(static_cast<int64_t>(width / 2) * 2);
    uint8_t* y = Alloc(mgr, static_cast<int64_t>(pitch0) * height, false);
    uint8_t* uv = height / 2 > 0 && width / 2 > 0
                      ? Alloc(mgr, static_cast<int64_t>(pitch1) * (height / 2), false)
                      : nullptr;
    if (y == nullptr || (uv == nullptr && height / 2 > 0 && width / 2 > 0)) {
      MemFree(mgr, y);
      MemFree(mgr, uv);
      return DERMISK_ERR_MEMORY;
    }
    image->plane[0] = y;
    image->plane[1] = uv;
    image->pitch[0] = pitch0;
    image->pitch[1] = pitch1;
    return DERMISK_OK;
  }
  // YUYV stores two pixels in 4 bytes, hence 2 per pixel; the other packed formats use 3.
  const int64_t bytesPerPixel = format == DERMISK_FMT_YUYV ? 2 : 3;
  const int32_t pitch = Pitch4(bytesPerPixel * width);
  uint8_t* p = Alloc(mgr, static_cast<int64_t>(pitch) * height, true);
  if (p == nullptr) return DERMISK_ERR_MEMORY;
  image->plane[0] = p;
  image->pitch[0] = pitch;
  return DERMISK_OK;
}

// Clears the pointers but keeps format, size and pitches, so plane[0] tells whether pixels are
// present, not the dimensions.
void Dermisk_FreeImage(MemMgr* mgr, Dermisk_Image* image) {
  if (image == nullptr) return;
  for (int k = 0; k < 4; ++k) {
    MemFree(mgr, image->plane[k]);
    image->plane[k] = nullptr;
  }
}

// The fields are filled in before the size check, so pixels is null on failure. A mask of zero
// area returns DERMISK_OK with null pixels, which is why callers test the pointer as well as the
// result.
int32_t Dermisk_AllocMask(MemMgr* mgr, Dermisk_Mask* mask, int32_t width, int32_t height) {
  if (mask == nullptr) return DERMISK_ERR_NULL;
  mask->pixels = nullptr;
  mask->width = width;
  mask->height = height;
  mask->pitch = Pitch4(width < 0 ? 0 : width);
  const int64_t bytes = static_cast<int64_t>(mask->pitch) * (height < 0 ? 0 : height);
  if (width < 0 || height < 0) return DERMISK_ERR_MEMORY;
  if (bytes > 0) {
    mask->pixels = Alloc(mgr, bytes, true);
    if (mask->pixels == nullptr) return DERMISK_ERR_MEMORY;
  }
  return DERMISK_OK;
}

void Dermisk_FreeMask(MemMgr* mgr, Dermisk_Mask* mask) {
  if (mask == nullptr) return;
  MemFree(mgr, mask->pixels);
  mask->pixels = nullptr;
}

int32_t Dermisk_ThresholdMask(Dermisk_Mask* mask, int32_t threshold) {
  if (mask == nullptr) return DERMISK_ERR_NULL;
  if (mask->pixels == nullptr) return DERMISK_OK;
  for (int32_t y = 0; y < mask->height; ++y) {
    uint8_t* row = mask->pixels + static_cast<int64_t>(y) * mask->pitch;
    // The comparison is strict: with a threshold of 128, the value 128 becomes 0 and 129 becomes
    // 255.
    for (int32_t x = 0; x < mask->width; ++x) row[x] = row[x] > threshold ? 255 : 0;
  }
  return DERMISK_OK;
}

// Finds the root rounded down, one binary digit per step, without division. For v = 10 the first
// usable bit is 4: v drops to 6 and result is 4. At bit 1, 6 >= 5 holds, so result becomes 2 + 1 =
// 3. For 0 the bit runs out at once and 0 is returned.
int32_t Dermisk_ISqrt(uint32_t v) {
  uint32_t result = 0;
  uint32_t bit = 1u << 30;
  while (bit > v) bit >>= 2;
  while (bit != 0) {
    if (v >= result + bit) {
      v -= result + bit;
      result = (result >> 1) + bit;
    } else {
      result >>= 1;
    }
    bit >>= 2;
  }
  return static_cast<int32_t>(result);
}

// Natural logarithm from the table; values of 1 or less give 0. The loop finds the smallest i with
// 2^i >= a, then a is scaled to j in 4096..8192, so the result is (i - 1) ln 2 + ln(j / 4096). For
// a = 3, i is 2, j is 6144 and the index 2048, giving 0.693147 + 0.405465 = 1.098612. Above 8192
// the low bits of a are dropped.
float Dermisk_LogInt(int32_t a) {
  if (a <= 1) return 0.0f;
  int32_t i = 0;
  while (i < 31 && (int64_t{1} << i) < a) ++i;
  const int32_t j = i > 13 ? (a >> (i - 13)) : (a << (13 - i));
  return static_cast<float>((i - 1) * kLn2 + LogTable()[j - 4096]);
}

int32_t Dermisk_BoxMean(MemMgr* mgr, Dermisk_Plane* plane, int32_t radius) {
  if (plane == nullptr || plane->data == nullptr || plane->rows == nullptr) return DERMISK_ERR_NO_DATA;
  const int32_t w = plane->width, h = plane->height, r = radius;
  // A window that does not fit inside the plane is no error: the plane stays unchanged.
  if (r < 0 || w <= 2 * r || h <= 2 * r) return DERMISK_OK;
  auto* integral = reinterpret_cast<int32_t*>(Alloc(mgr, static_cast<int64_t>(w) * h * 4, false));
  if (integral == nullptr) return DERMISK_ERR_MEMORY;
  // Each entry holds the sum of all pixels above and to the left, its own included. Because the
  // table is complete before any pixel is overwritten, the mean can be written back in place.
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = plane->rows[y];
    int32_t* out = integral + static_cast<int64_t>(y) * w;
    const int32_t* above = y > 0 ? out - w : nullptr;
    int32_t sum = 0;
    for (int32_t x = 0; x < w; ++x) {
      sum += row[x];
      out[x] = sum + (above != nullptr ? above[x] : 0);
    }
  }
  const int32_t side = 2 * r + 1;
  // Reciprocal in 16.16 fixed point, rounded down, and the product below is rounded down again.
  // With r = 1, k is 7281 and nine pixels of 255 give 7281 * 2295 >> 16 = 254, not 255.
  const int32_t k = 65536 / (side * side);
  // Coordinates of -1 occur for the first row and column of windows and stand for an empty sum.
  const auto at = [&](int32_t x, int32_t y) {
    return x < 0 || y < 0 ? 0 : integral[static_cast<int64_t>(y) * w + x];
  };
  // Pixels closer than r to an edge keep their own values instead of a mean.
  for (int32_t y = r; y < h - r; ++y) {
    uint8_t* row = plane->rows[y];
    for (int32_t x = r; x < w - r; ++x) {
      const int32_t s =
          at(x + r, y + r) - at(x - r - 1, y + r) - at(x + r, y - r - 1) + at(x - r - 1, y - r - 1);
      row[x] = static_cast<uint8_t>((k * s) >> 16);
    }
  }
  MemFree(mgr, integral);
  return DERMISK_OK;
}

int32_t Dermisk_MeanThreshold(MemMgr* mgr, Dermisk_Plane* plane, int32_t radius, int32_t repetitions,
                              int32_t low, int32_t high) {
  if (plane == nullptr || plane->rows == nullptr) return DERMISK_ERR_NULL;
  Dermisk_Plane* mean = Dermisk_CreatePlane(mgr, plane->width, plane->height, 8, 1);
  if (mean == nullptr) return DERMISK_ERR_MEMORY;
  int32_t result = DERMISK_OK;
  for (int32_t n = 0; n < repetitions && result == DERMISK_OK; ++n) {
    // Each round starts from the output of the one before. The copy keeps the pixels apart from
    // their means, so a pixel whose mean lies in low..high retains its present value.
    for (int32_t y = 0; y < plane->height; ++y)
      std::memcpy(mean->rows[y], plane->rows[y], static_cast<size_t>(plane->width));
    result = Dermisk_BoxMean(mgr, mean, radius);
    if (result != DERMISK_OK) break;
    for (int32_t y = 0; y < plane->height; ++y) {
      uint8_t* row = plane->rows[y];
      const uint8_t* m = mean->rows[y];
      for (int32_t x = 0; x < plane->width; ++x) {
        // Both limits are exclusive, and high is tested first, so it wins if low is above it.
        if (m[x] > high)
          row[x] = 255;
        else if (m[x] < low)
          row[x] = 0;
      }
    }
  }
  Dermisk_FreePlane(mgr, &mean);
  return result;
}

// Reads one key and three colour bytes per pixel, in stored order. Bin positions therefore depend
// on the format, and histograms of BGR and YUV images cannot be mixed.
int32_t Dermisk_ColourHistograms24(MemMgr* mgr, const Dermisk_Image* image, const Dermisk_Plane* plane,
                                   int32_t skinKey, int32_t backgroundKey, Dermisk_ColourModel* model) {
  if (!ModelArgsOk(image, plane, model)) return DERMISK_ERR_NULL;
  const int32_t result = AllocHistograms(mgr, model);
  if (result != DERMISK_OK) return result;
  const int32_t n = model->bins;
  for (int32_t y = 0; y < image->height; ++y) {
    const uint8_t* p = image->plane[0] + static_cast<int64_t>(y) * image->pitch[0];
    const uint8_t* keys = plane->rows[y];
    for (int32_t x = 0; x < image->width; ++x, p += 3)
      Count(model, keys[x], skinKey, backgroundKey, Bin(n, p[0], p[1], p[2]));
  }
  return DERMISK_OK;
}

int32_t Dermisk_ColourHistogramsYuyv(MemMgr* mgr, const Dermisk_Image* image, const Dermisk_Plane* plane,
                                     int32_t skinKey, int32_t backgroundKey, Dermisk_ColourModel* model) {
  if (!ModelArgsOk(image, plane, model)) return DERMISK_ERR_NULL;
  const int32_t result = AllocHistograms(mgr, model);
  if (result != DERMISK_OK) return result;
  const int32_t n = model->bins;
  for (int32_t y = 0; y < image->height; ++y) {
    const uint8_t* p = image->plane[0] + static_cast<int64_t>(y) * image->pitch[0];
    const uint8_t* keys = plane->rows[y];
    // Each 4-byte group gives two pixels with their own luma, p[0] and p[2], and shared chroma,
    // p[1] and p[3]. With an odd width the last pixel has no complete pair and is not counted.
    for (int32_t x = 0; x + 1 < image->width; x += 2, p += 4) {
      Count(model, keys[x], skinKey, backgroundKey, Bin(n, p[0], p[1], p[3]));
      Count(model, keys[x + 1], skinKey, backgroundKey, Bin(n, p[2], p[1], p[3]));
    }
  }
  return DERMISK_OK;
}

// Formats other than the packed ones return DERMISK_OK without touching the model, so a caller
// should start from a zeroed record and not take success as proof of histograms.
int32_t Dermisk_ColourHistograms(MemMgr* mgr, const Dermisk_Image* image, const Dermisk_Plane* plane,
                                 int32_t skinKey, int32_t backgroundKey, Dermisk_ColourModel* model) {
  if (image == nullptr || plane == nullptr || model == nullptr) return DERMISK_ERR_NULL;
  if (image->format == DERMISK_FMT_BGR24 || image->format == DERMISK_FMT_YUV24)
    return Dermisk_ColourHistograms24(mgr, image, plane, skinKey, backgroundKey, model);
  if (image->format == DERMISK_FMT_YUYV)
    return Dermisk_ColourHistogramsYuyv(mgr, image, plane, skinKey, backgroundKey, model);
  return DERMISK_OK;
}

int32_t Dermisk_OutlineTo16Points(const int32_t* outline95, int32_t* out16, int32_t width, int32_t height) {
  if (outline95 == nullptr || out16 == nullptr) return DERMISK_ERR_NULL;
  // Indices of outline points, not of integers: each selects an x, y pair, hence the doubling
  // below.
  static constexpr int32_t kPick[15] = {39, 19, 24, 45, 51, 29, 34, 57, 75, 78, 81, 84, 3, 15, 9};
  for (int32_t k = 0; k < 15; ++k) {
    out16[2 * k] = outline95[2 * kPick[k]];
    out16[2 * k + 1] = outline95[2 * kPick[k] + 1];
  }
  // The sixteenth point is the midpoint of two outline points, with fractions dropped: 10 and 13
  // give 11.
  out16[30] = (outline95[2 * 66] + outline95[2 * 71]) / 2;
  out16[31] = (outline95[2 * 66 + 1] + outline95[2 * 71 + 1]) / 2;
  for (int32_t k = 0; k < 16; ++k) {
    int32_t& x = out16[2 * k];
    int32_t& y = out16[2 * k + 1];
    // The upper limit comes first, so a width or height of 0 ends at 0 and not at -1.
    x = x > width - 1 ? width - 1 : x;
    x = x < 0 ? 0 : x;
    y = y > height - 1 ? height - 1 : y;
    y = y < 0 ? 0 : y;
  }
  return DERMISK_OK;
}
