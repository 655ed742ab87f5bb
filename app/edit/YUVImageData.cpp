/*
 * Holds one photo as packed YUYV, two bytes a pixel, and converts it from and to 24-bit BGR. The
 * pixels come in from a whole bitmap, strip by strip from a file, or as a buffer shaped like
 * another engine image. Each way first empties the object, then allocates without clearing and
 * describes the buffer in m_image, whose plane points into m_pixels. A helper thread may still be
 * touching that buffer, so it has to be joined before the memory goes.
 */
#include "app/edit/YUVImageData.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

#include "app/edit/RowHalves.h"
#include "codec/engineio/EngineData.h"
#include "codec/facade/ImageIOTools.h"
#include "foundation/AppAutoPtr.h"
#include "platform/VirtualMemory.h"

namespace MyApp {

namespace {

// A result smaller than this (a few megapixels) faults in too little to be worth a thread.
constexpr size_t kPrefaultWorthIt = size_t{16} << 20;
// Rows a strip when a photo's working image is made from its file.
constexpr int32_t kStripRows = 64;

int32_t Clamp(int32_t v) {
  return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// Reads byte by byte, so the address needs no alignment. The casts to unsigned keep the shift by
// 24 out of the sign bit of an int.
int32_t ReadLE32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

CYUVImageData::~CYUVImageData() {
  Clear();
}

void CYUVImageData::Clear() {
  // The join comes before the release: the thread holds a bare pointer into m_pixels and would
  // otherwise go on working in freed memory.
  if (m_prefault.joinable()) m_prefault.join();
  m_image = KVX_Image{};
  m_sourceHeight = 0;
  m_pixels.reset();
}

// Takes a 40-byte bitmap header followed directly by 24-bit rows. A missing or too short block
// leaves the old image in place; any later failure leaves the object empty.
HRESULT CYUVImageData::FromImageData(CImageData* image) {
  if (!image || !image->GetData() || image->GetDataSize() < 40) return E_FAIL;
  Clear();
  const auto* block = static_cast<const uint8_t*>(image->GetData());
  const int32_t w = ReadLE32(block + 4);
  // A negative height marks rows stored top to bottom. Only the magnitude is used, and rows are
  // taken in stored order whichever sign it had.
  const int32_t h = ReadLE32(block + 8) < 0 ? -ReadLE32(block + 8) : ReadLE32(block + 8);
  const int32_t bits = block[14] | block[15] << 8;
  if (w <= 0 || h <= 0 || bits != 24) return E_FAIL;
  const uint64_t stride = CImageData::RowBytes(24, static_cast<uint32_t>(w));
  if (40 + stride * static_cast<uint64_t>(h) > image->GetDataSize()) return E_FAIL;  // rows must all be there
  // Two neighbouring pixels share one pair of chroma samples, so the width must be even; the
  // height is rounded down too. A 1001 x 667 picture becomes 1000 x 666, and a side of 1 becomes 0
  // and is refused.
  const int32_t width = w & ~1, height = h & ~1;
  if (width == 0 || height == 0) return E_FAIL;
  // Every byte is written by the conversion: no clearing pass first.
  const size_t bytes = static_cast<size_t>(width) * 2 * static_cast<size_t>(height);
  m_pixels.reset(new (std::nothrow) uint8_t[bytes]);
  if (!m_pixels) return E_OUTOFMEMORY;
  plat::PreferLargePages(m_pixels.get(), bytes);
  uint8_t* const pixels = m_pixels.get();
  // The rule every program that drives the engine converts by, so that all hand it the same samples.
  ForRowHalves(width, height, [&](int32_t first, int32_t end) {
    engineio::BgrRowsToYuyv(block + 40 + stride * static_cast<uint64_t>(first), static_cast<int64_t>(stride),
                            pixels + static_cast<size_t>(first) * static_cast<size_t>(width) * 2,
                            static_cast<int64_t>(width) * 2, width, end - first);
    return true;
  });
  m_image.format = KVX_FMT_YUYV;
  m_image.width = width;
  m_image.height = height;
  m_image.pitch[0] = width * 2;
  m_image.plane[0] = pixels;
  return S_OK;
}

// Allocates the image that PutBgrRows then fills; until that is done the samples are undefined.
// The height is remembered before rounding, so that the last row of an odd picture is still
// accepted.
HRESULT CYUVImageData::Shape(int32_t width, int32_t height) {
  Clear();
  if (width <= 1 || height <= 1) return E_FAIL;
  m_sourceHeight = height;
  width &= ~1;
  height &= ~1;
  const size_t bytes = static_cast<size_t>(width) * 2 * static_cast<size_t>(height);
  m_pixels.reset(new (std::nothrow) uint8_t[bytes]);
  if (!m_pixels) return E_OUTOFMEMORY;
  plat::PreferLargePages(m_pixels.get(), bytes);
  m_image.format = KVX_FMT_YUYV;
  m_image.width = width;
  m_image.height = height;
  m_image.pitch[0] = width * 2;
  m_image.plane[0] = m_pixels.get();
  return S_OK;
}

// Rows beyond the rounded height are accepted and dropped. With 101 source rows and an image of
// 100, a strip of 37 rows at 64 passes the check and 36 are converted; a strip holding only row
// 100 writes nothing and still succeeds.
bool CYUVImageData::PutBgrRows(int32_t top, const uint8_t* bgr, int64_t bgrPitch, int32_t rows) {
  if (!m_pixels || !bgr || top < 0 || rows < 0 || int64_t{top} + rows > m_sourceHeight) return false;
  const int32_t end = std::min(top + rows, m_image.height);
  if (end <= top) return true;
  engineio::BgrRowsToYuyv(bgr, bgrPitch, m_pixels.get() + static_cast<size_t>(top) * m_image.pitch[0],
                          m_image.pitch[0], m_image.width, end - top);
  return true;
}

HRESULT CYUVImageData::FromFileStrips(CImageIOTools* tools, const wchar_t* path, int32_t width,
                                      int32_t height) {
  if (!tools || !path) return E_FAIL;
  if (const HRESULT shaped = Shape(width, height); shaped < 0) return shaped;
  int32_t rows = 0;
  // Strips must arrive from the top without gaps or overlaps: each has to start at the number of
  // rows already taken, and at the full source width.
  const BOOL decoded =
      tools->LoadImageStrips(path, kStripRows, CodecPixelBgr24, [&](int32_t top, const CodecImage& strip) {
        if (strip.width != width || top != rows || !strip.plane[0] ||
            !PutBgrRows(top, strip.plane[0], strip.pitch[0], strip.height))
          return false;
        rows += strip.height;
        return true;
      });
  // The row count is checked as well, since a decode that ends early would leave the lower part of
  // the buffer undefined.
  if (decoded && rows == height) return S_OK;
  Clear();
  return E_FAIL;
}

// The source must not be this object's own image, because Clear empties that first. Only plane 0
// is sized and copied, with the source's pitch kept.
HRESULT CYUVImageData::SetOffScreenYUV(const KVX_Image* source, bool copyPixels) {
  Clear();
  if (!source || !source->plane[0] || source->height <= 0 || source->pitch[0] <= 0) return E_FAIL;
  const size_t bytes = static_cast<size_t>(source->height) * static_cast<size_t>(source->pitch[0]);
  m_pixels.reset(new (std::nothrow) uint8_t[bytes]);
  if (!m_pixels) return E_OUTOFMEMORY;
  // The engine's result is written whole by the run that follows, on the retouch's own thread: a
  // photo's worth of fresh pages faults in a large page at a time, and the system's clearing of them
  // runs on a second thread while the engine prepares its run (the bytes are neither read nor
  // written there).
  plat::PreferLargePages(m_pixels.get(), bytes);
  if (copyPixels) {
    std::memcpy(m_pixels.get(), source->plane[0], bytes);
  } else if (bytes >= kPrefaultWorthIt && std::thread::hardware_concurrency() >= 2) {
    try {
      // Clear has already joined an earlier thread; assigning over a running one would end the
      // program. If no thread can be started, the pages are simply faulted in on first use.
      m_prefault = std::thread([pixels = m_pixels.get(), bytes] { plat::PrefaultPages(pixels, bytes); });
    } catch (const std::system_error&) {
    }
  }
  m_image.format = source->format;
  m_image.width = source->width;
  m_image.height = source->height;
  m_image.pitch[0] = source->pitch[0];
  m_image.plane[0] = m_pixels.get();
  return S_OK;
}

// Fixed-point conversion with 14 fraction bits: 16384 stands for 1.0 and 8192 rounds to nearest.
// The large constants take out the chroma offset of 128, as in 29049 * 128 = 3718272. With both
// chroma samples at 128, a luma of 100 gives 100 in blue, green and red. Strong chroma leaves
// 0-255, hence the clamp.
void CYUVImageData::PairToBgr(const uint8_t* src, uint8_t* dst) {
  const int32_t u = src[1], v = src[3];
  for (int32_t luma : {static_cast<int32_t>(src[0]), static_cast<int32_t>(src[2])}) {
    *dst++ = static_cast<uint8_t>(Clamp((16384 * luma + 29049 * u - 3718272 + 8192) >> 14));
    *dst++ = static_cast<uint8_t>(Clamp((16384 * luma - 5636 * u - 11698 * v + 2218752 + 8192) >> 14));
    *dst++ = static_cast<uint8_t>(Clamp((16384 * luma + 22987 * v - 2942336 + 8192) >> 14));
  }
}

HRESULT CYUVImageData::YUVToRGB(CImageData** out) const {
  if (!out || !m_image.plane[0]) return E_FAIL;
  const int32_t w = m_image.width & ~1, h = m_image.height & ~1;
  const uint64_t r = CImageData::RowBytes(24, static_cast<uint32_t>(w));
  const uint64_t size = r * static_cast<uint64_t>(h) + 40;
  // The size is computed in 64 bits and checked here because Attach is given it as 32 bits.
  if (size > UINT32_MAX) return E_OUTOFMEMORY;
  auto* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
  if (!block) return E_OUTOFMEMORY;
  // Clears the bytes that nothing else writes, such as any padding at the end of a row.
  std::memset(block, 0, static_cast<size_t>(size));
  InitBitmapInfoHeader(block, w, h, 24);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* src = m_image.plane[0] + static_cast<size_t>(y) * static_cast<size_t>(m_image.pitch[0]);
    uint8_t* dst = block + 40 + r * static_cast<uint64_t>(y);
    for (int32_t x = 0; x < w; x += 2, src += 4, dst += 6) PairToBgr(src, dst);
  }
  CAppAutoPtr<CImageData> image(new CImageData());
  image->Attach(block, static_cast<uint32_t>(size), w, h, 1, 0);
  *out = image.Detach();
  // The caller receives the reference and must release it. On failure the out pointer is left
  // untouched.
  return S_OK;
}

}  // namespace MyApp
