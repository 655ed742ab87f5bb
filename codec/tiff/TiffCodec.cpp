/*
 * Reads and writes TIFF images through libtiff, with a CodecStream in place of a file. Encoding
 * goes from open, through an optional colour table, to one row per call and a close that flushes.
 * Decoding checks the file and allocates one band at open, may then be given a smaller output
 * size, and delivers 32-bit rows from top to bottom. Each row is copied out of a cached band, a
 * strip or a row of tiles, that libtiff decodes when a row outside it is wanted. The stream stays
 * the caller's and must outlive the encoder or decoder.
 */
#include "codec/tiff/TiffCodec.h"

#include <tiffio.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

CodecStream* Stream(thandle_t h) {
  return static_cast<CodecStream*>(h);
}

tmsize_t ReadProc(thandle_t h, void* buf, tmsize_t size) {
  // libtiff's sizes are wider than the stream's 32-bit counts, so a size that does not fit is
  // refused with -1 instead of being cut short.
  if (size < 0 || size > INT32_MAX) return -1;
  return CodecStreamRead(Stream(h), buf, static_cast<int32_t>(size));
}

tmsize_t WriteProc(thandle_t h, void* buf, tmsize_t size) {
  if (size < 0 || size > INT32_MAX) return -1;
  return CodecStreamWrite(Stream(h), buf, static_cast<int32_t>(size));
}

toff_t SeekProc(thandle_t h, toff_t off, int whence) {
  CodecStream* st = Stream(h);
  // toff_t is unsigned, so the cast brings back negative offsets for moves relative to the current
  // position or the end.
  const int64_t offset = static_cast<int64_t>(off);
  int64_t target = offset;
  if (whence == SEEK_CUR) target = int64_t{CodecStreamTell(st)} + offset;
  if (whence == SEEK_END) target = int64_t{CodecStreamGetSize(st)} + offset;
  // Stream positions are 32-bit, so anything from 2 GB up is reported as a failed seek.
  if (target < 0 || target > INT32_MAX) return static_cast<toff_t>(-1);
  const int32_t size = CodecStreamGetSize(st);
  // With a size of 101 and a target of 104, three zeros are written and the position ends up at
  // 104. A stream that reports a negative size skips this and takes the plain seek.
  if (size >= 0 && target > size) {
    // libtiff places blocks past the end (word alignment); the gap is filled with zeros.
    if (CodecStreamSeek(st, CodecSeekEnd, 0) != 0) return static_cast<toff_t>(-1);
    static const uint8_t zeros[256] = {};
    for (int64_t gap = target - size; gap > 0;) {
      const int32_t n = static_cast<int32_t>(gap < 256 ? gap : 256);
      if (CodecStreamWrite(st, zeros, n) != n) return static_cast<toff_t>(-1);
      gap -= n;
    }
  } else if (CodecStreamSeek(st, CodecSeekStart, static_cast<int32_t>(target)) != 0) {
    return static_cast<toff_t>(-1);
  }
  const int32_t pos = CodecStreamTell(st);
  return pos < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(pos);
}

// TIFFClose calls this, and doing nothing leaves the stream open for its owner.
int CloseProc(thandle_t) {
  return 0;
}

// A stream that cannot tell its size counts as empty.
toff_t SizeProc(thandle_t h) {
  if (h == nullptr) return 0;
  const int32_t n = CodecStreamGetSize(Stream(h));
  return n < 0 ? 0 : static_cast<toff_t>(n);
}

// Returning 0 tells libtiff that the stream cannot be mapped, so it reads through ReadProc.
int MapProc(thandle_t, void**, toff_t*) {
  return 0;
}
void UnmapProc(thandle_t, void*, toff_t) {}

void ErrorHandler(const char*, const char* fmt, va_list ap) {
  char msg[512];
  vsnprintf(msg, sizeof msg, fmt, ap);
  std::printf("%s\n", msg);
}

// These libtiff handlers are global to the process, so they also affect other users of the library
// in it. call_once keeps simultaneous opens from installing them twice. Warnings are silenced and
// errors are printed.
void InstallHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(ErrorHandler);
    TIFFSetWarningHandler(nullptr);
  });
}

// The name is just a label for libtiff's messages; no file of that name is opened.
TIFF* Open(CodecStream* stream, const char* name, const char* mode) {
  InstallHandlers();
  return TIFFClientOpen(name, mode, static_cast<thandle_t>(stream), ReadProc, WriteProc, SeekProc, CloseProc,
                        SizeProc, MapProc, UnmapProc);
}

// Largest band (a strip or a row of tiles as 32-bit pixels) the decoder holds in memory.
constexpr uint64_t kMaxBandBytes = uint64_t{512} << 20;

}  // namespace

int32_t TiffFormatMessage(char* buffer, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  const int n = std::vsprintf(buffer, format, ap);
  va_end(ap);
  return n;
}

// ---------------------------------------------------------------------------------------------
// Encoder

struct TiffEncoder {
  // Has no destructor of its own, so the handle must be closed explicitly, as TiffEncoderClose
  // does.
  TIFF* tif = nullptr;
  uint32_t width = 0;
  uint32_t bitCount = 0;
  // 0 means that the colour table is full, with 2^bitCount entries.
  uint32_t clrUsed = 0;
  std::vector<uint16_t> red, green, blue;
  uint32_t row = 0;
  // One row of 3-byte pixels, used for 32-bit input.
  std::vector<uint8_t> packed;
};

CodecStatus TiffEncoderOpen(CodecStream* stream, const BitmapInfoHeader* h, TiffEncoder** out) {
  if (stream == nullptr || h == nullptr || out == nullptr) return CodecBadArgument;
  *out = nullptr;
  // A negative height, which marks a top-down bitmap, is accepted and its magnitude goes into the
  // tag. The sign changes nothing else: rows are stored in the order they arrive, with the first
  // one as the top.
  if (h->biWidth <= 0 || h->biHeight == 0) return CodecBadArgument;
  const uint32_t bits = h->biBitCount;
  // 16-bit pixels have no faithful RGB layout of 8-bit samples here.
  if (bits == 16) return CodecUnsupported;
  auto e = std::unique_ptr<TiffEncoder>(new (std::nothrow) TiffEncoder);
  if (!e) return CodecNoMemory;
  e->tif = Open(stream, "Encode.tif", "w+");
  if (e->tif == nullptr) return CodecNoMemory;
  e->width = static_cast<uint32_t>(h->biWidth);
  e->bitCount = bits;
  e->clrUsed = h->biClrUsed;
  uint16_t bps = 1, spp = 1, photometric = PHOTOMETRIC_RGB;
  if (bits == 1 || bits == 4 || bits == 8) {
    bps = static_cast<uint16_t>(bits);
    // Grey until a colour table arrives, which makes the image paletted.
    photometric = PHOTOMETRIC_MINISBLACK;
  } else if (bits == 24 || bits == 32) {
    bps = 8;
    spp = 3;
  }
  TIFF* t = e->tif;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, e->width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(h->biHeight < 0 ? -h->biHeight : h->biHeight));
  TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bps);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 3));
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
  // Both axes must be known, otherwise no resolution is written. 2835 pixels per metre become
  // 28.35 per centimetre.
  if (h->biXPelsPerMeter > 0 && h->biYPelsPerMeter > 0) {
    // Pixels per metre go out as pixels per centimetre, with the unit that says so.
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, static_cast<float>(h->biXPelsPerMeter / 100.0));
    TIFFSetField(t, TIFFTAG_YRESOLUTION, static_cast<float>(h->biYPelsPerMeter / 100.0));
  }
  // Allocated once here, so writing a row needs no memory of its own: a width of 100 takes 300
  // bytes.
  if (bits == 32) e->packed.resize(size_t{3} * e->width);
  *out = e.release();
  return CodecOk;
}

// Must come before the first row, because libtiff refuses to change the photometric tag once
// writing has begun. Images above 8 bits have no colour table and are rejected.
CodecStatus TiffEncoderSetProperty(TiffEncoder* e, const uint8_t* entries) {
  if (e == nullptr || entries == nullptr) return CodecBadArgument;
  if (e->bitCount > 8) return CodecBadArgument;
  const uint32_t full = 1u << e->bitCount;
  uint32_t count = e->clrUsed ? e->clrUsed : full;
  // Keeps the loop inside the arrays: for 4 bits, a clrUsed of 20 is cut to 16, while 10 fills ten
  // entries and leaves six at 0.
  if (count > full) count = full;
  // libtiff reads a map of 2^bits entries; unused entries stay 0.
  e->red.assign(full, 0);
  e->green.assign(full, 0);
  e->blue.assign(full, 0);
  for (uint32_t i = 0; i < count; ++i) {
    // Entries are four bytes in the order blue, green, red and one that is ignored.
    e->red[i] = entries[4 * i + 2];
    e->green[i] = entries[4 * i + 1];
    e->blue[i] = entries[4 * i];
  }
  TIFFSetField(e->tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
  TIFFSetField(e->tif, TIFFTAG_COLORMAP, e->red.data(), e->green.data(), e->blue.data());
  return CodecOk;
}

// Writes one scanline per call whatever `count` asks for and says so in `written`, so a caller
// with more rows has to call again with the next row pointer.
CodecStatus TiffEncoderWriteRows(TiffEncoder* e, int32_t reserved, int32_t count, const uint8_t* row,
                                 int32_t* written) {
  if (e == nullptr || row == nullptr || reserved < 0 || count <= 0 || written == nullptr)
    return CodecBadArgument;
  *written = 0;
  const uint8_t* src = row;
  if (e->bitCount == 32) {
    // Drops the fourth byte of each pixel and keeps the order of the other three.
    for (uint32_t x = 0; x < e->width; ++x) std::memcpy(&e->packed[3 * x], row + 4 * x, 3);
    src = e->packed.data();
  }
  // The row number advances just on success, so a failed write leaves it where it was.
  if (TIFFWriteScanline(e->tif, const_cast<uint8_t*>(src), e->row, 0) != 1) return CodecWriteError;
  ++e->row;
  *written = 1;
  return CodecOk;
}

CodecStatus TiffEncoderClose(TiffEncoder* e) {
  if (e == nullptr) return CodecBadArgument;
  // Takes ownership first, so the encoder is freed even when the flush fails.
  std::unique_ptr<TiffEncoder> owned(e);
  // TIFFClose returns nothing, so flushing separately is the way to learn that the last data could
  // not be written.
  const int flushed = TIFFFlush(e->tif);
  TIFFClose(e->tif);
  return flushed == 1 ? CodecOk : CodecWriteError;
}

// ---------------------------------------------------------------------------------------------
// Decoder

struct TiffDecoder {
  TIFF* tif = nullptr;
  CodecStream* stream = nullptr;
  float xres = 0, yres = 0;
  uint16_t resUnit = RESUNIT_INCH;
  // One factor for both axes, at most 1.0. Exactly 1.0 makes TiffDecoderReadRows skip the maps.
  double scale = 1.0;
  int32_t outWidth = 0, outHeight = 0;
  uint32_t width = 0, height = 0;
  // The next output row, counted in scaled rows, not source rows.
  uint32_t next = 0;
  tmsize_t scanline = 0;
  uint16_t bps = 0, spp = 0, photometric = 0, compression = 0;
  bool ready = false, tiled = false;
  // Half-open range of source rows held in `band`, with -1 for none. For the last band the end may
  // lie beyond the image height.
  int64_t bandFirst = -1, bandEnd = -1;
  uint32_t tileWidth = 0, tileLength = 0, rowsPerStrip = 0;
  // `band` holds whole rows of 32-bit pixels with the bottom row first, and srcRow holds one row
  // taken from it.
  std::vector<uint32_t> band, srcRow;
  // For each output column or row, the source column or row it is taken from. They are filled when
  // a size is requested.
  std::vector<uint32_t> colMap, rowMap;
  // libtiff's RGBA reader, begun at the first band; Begin failing is remembered.
  TIFFRGBAImage rgba{};
  bool rgbaBegun = false, rgbaFailed = false;
};

CodecStatus TiffDecoderOpen(CodecStream* stream, TiffDecoder** out) {
  if (stream == nullptr || out == nullptr) return CodecBadArgument;
  *out = nullptr;
  auto d = std::unique_ptr<TiffDecoder>(new (std::nothrow) TiffDecoder);
  if (!d) return CodecNoMemory;
  d->stream = stream;
  d->tif = Open(stream, "Decode.tif", "r");
  if (d->tif == nullptr) return CodecUnsupported;
  // TiffDecoder does not close its handle when destroyed, so this does it on every early return.
  // It is declared after `d` and therefore runs while the decoder still exists.
  struct Closer {
    TiffDecoder* d;
    ~Closer() {
      if (d && d->tif) TIFFClose(d->tif);
    }
  } closer{d.get()};
  TIFF* t = d->tif;
  if (!TIFFGetField(t, TIFFTAG_COMPRESSION, &d->compression) || TIFFFindCODEC(d->compression) == nullptr)
    return CodecUnsupported;
  d->tiled = TIFFIsTiled(t) != 0;
  // Sizes are handed out as int32_t later, so larger ones are refused here, and a zero would break
  // the divisions by width and height.
  if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &d->width) || !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &d->height) ||
      d->width == 0 || d->height == 0 || d->width > INT32_MAX || d->height > INT32_MAX)
    return CodecUnsupported;
  if (CodecExceedsPixelLimit(d->width, d->height)) return CodecNoMemory;
  // The results are not checked because the tags are optional: a missing resolution stays 0, which
  // PerMetre passes on as 0.
  TIFFGetField(t, TIFFTAG_XRESOLUTION, &d->xres);
  TIFFGetField(t, TIFFTAG_YRESOLUTION, &d->yres);
  TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &d->resUnit);
  TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &d->photometric);
  if (!TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &d->bps) ||
      !TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &d->spp))
    return CodecUnsupported;
  d->scanline = TIFFScanlineSize(t);
  d->outWidth = static_cast<int32_t>(d->width);
  d->outHeight = static_cast<int32_t>(d->height);
  uint32_t bandRows = 0;
  if (d->tiled) {
    if (!TIFFGetField(t, TIFFTAG_TILEWIDTH, &d->tileWidth) ||
        !TIFFGetField(t, TIFFTAG_TILELENGTH, &d->tileLength) || d->tileWidth == 0 || d->tileLength == 0)
      return CodecUnsupported;
    bandRows = d->tileLength;
  } else {
    if (!TIFFGetField(t, TIFFTAG_ROWSPERSTRIP, &d->rowsPerStrip) || d->rowsPerStrip == 0)
      return CodecUnsupported;
    // A file stored as one strip may carry a huge value here, up to 2^32 - 1. Cutting it to the
    // height keeps the band no larger than the image.
    if (static_cast<int32_t>(d->rowsPerStrip) < 0 || d->rowsPerStrip > d->height) d->rowsPerStrip = d->height;
    bandRows = d->rowsPerStrip;
  }
  // Worked out in 64 bits so that the limit is tested on the true size. 256 rows of 10000 pixels
  // need 10,240,000 bytes, well below the 536,870,912 allowed.
  const uint64_t bandBytes = uint64_t{bandRows} * d->width * 4;
  if (bandBytes > kMaxBandBytes) return CodecNoMemory;
  try {
    // Allocated at open, so a lack of memory shows up here and not in the middle of reading.
    d->band.assign(static_cast<size_t>(bandBytes / 4), 0);
  } catch (const std::bad_alloc&) {
    return CodecNoMemory;
  }
  d->ready = true;
  // Nothing can fail from here on, so the handle is left open and passes to the caller with the
  // decoder.
  closer.d = nullptr;
  *out = d.release();
  return CodecOk;
}

CodecStatus TiffDecoderGetImageInfo(TiffDecoder* d, TiffImageInfo* out) {
  if (d == nullptr || out == nullptr) return CodecBadArgument;
  out->height = static_cast<int32_t>(d->height);
  out->width = static_cast<int32_t>(d->width);
  out->outputHeight = static_cast<int32_t>(d->height * d->scale + 0.5);
  out->outputWidth = static_cast<int32_t>(d->width * d->scale + 0.5);
  // Describes the delivered rows, which are 32-bit whatever depth the file has.
  out->bitsPerPixel = 32;
  out->bitsPerChannel = 8;
  out->xResolution = d->xres;
  out->yResolution = d->yres;
  return CodecOk;
}

namespace {
int32_t PerMetre(float res, uint16_t unit) {
  // Written as a negation so that NaN is caught too. Zero, negative and infinite values also give
  // 0, meaning unknown.
  if (!(res > 0) || !std::isfinite(res)) return 0;
  double v = res;
  // 300 per inch becomes 300 / 0.0254, rounded to 11811. With any unit other than inch or
  // centimetre the number passes through unconverted.
  if (unit == RESUNIT_INCH)
    v = res / 0.0254;
  else if (unit == RESUNIT_CENTIMETER)
    v = res * 100.0;
  if (v > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(v + 0.5);
}
}  // namespace

CodecStatus TiffDecoderGetProperty(TiffDecoder* d, BitmapInfoHeader* h) {
  if (d == nullptr || h == nullptr) return CodecBadArgument;
  *h = BitmapInfoHeader{};
  h->biSize = 40;
  // This is the output size, so call TiffDecoderSetProperty first if the header should describe
  // scaled rows.
  h->biWidth = d->outWidth < 1 ? 1 : d->outWidth;
  h->biHeight = d->outHeight < 1 ? 1 : d->outHeight;
  h->biPlanes = 1;
  h->biBitCount = 32;
  h->biSizeImage = static_cast<uint32_t>(uint64_t{4} * static_cast<uint32_t>(h->biWidth) *
                                         static_cast<uint32_t>(h->biHeight));
  h->biXPelsPerMeter = PerMetre(d->xres, d->resUnit);
  h->biYPelsPerMeter = PerMetre(d->yres, d->resUnit);
  return CodecOk;
}

// Call with a null buffer to learn the count, then again with 4 bytes per entry. An image without
// a colour map is no error: it gives CodecOk and a count of 0.
CodecStatus TiffDecoderGetPalette(TiffDecoder* d, uint8_t* buffer, int32_t* count) {
  if (d == nullptr || count == nullptr) return CodecBadArgument;
  uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
  *count = 0;
  if (d->bps > 16 || !TIFFGetField(d->tif, TIFFTAG_COLORMAP, &r, &g, &b)) return CodecOk;
  *count = 1 << d->bps;
  if (buffer != nullptr)
    for (int32_t i = 0; i < *count; ++i) {
      // The map has 16-bit entries and the high byte is kept, so 0xFFFF becomes 255. The order is
      // blue, green, red, then an opaque alpha.
      buffer[4 * i] = static_cast<uint8_t>(b[i] >> 8);
      buffer[4 * i + 1] = static_cast<uint8_t>(g[i] >> 8);
      buffer[4 * i + 2] = static_cast<uint8_t>(r[i] >> 8);
      buffer[4 * i + 3] = 255;
    }
  return CodecOk;
}

CodecStatus TiffDecoderGetInfo(TiffDecoder* d, TiffImageInfo* out) {
  return TiffDecoderGetImageInfo(d, out);
}

CodecStatus TiffDecoderGetColorMap(TiffDecoder* d, uint8_t* buffer, int32_t* count) {
  return TiffDecoderGetPalette(d, buffer, count);
}

// Fits the image into the requested box, keeping its proportions and not enlarging it, and writes
// the resulting size back. A 1000 x 500 image asked for 300 x 300 has ratios 0.3 and 0.6, takes
// 0.3 and becomes 300 x 150. A zero or negative side restores full size. Call it before reading,
// because the row counter is not reset.
CodecStatus TiffDecoderSetProperty(TiffDecoder* d, int32_t* w, int32_t* h) {
  if (d == nullptr || w == nullptr || h == nullptr) return CodecBadArgument;
  if (!d->ready) return CodecUnsupported;
  if (*w <= 0 || *h <= 0) {
    d->scale = 1.0;
    d->outWidth = static_cast<int32_t>(d->width);
    d->outHeight = static_cast<int32_t>(d->height);
  } else {
    const uint32_t cw = static_cast<uint32_t>(*w) > d->width ? d->width : static_cast<uint32_t>(*w);
    const uint32_t ch = static_cast<uint32_t>(*h) > d->height ? d->height : static_cast<uint32_t>(*h);
    const double sw = static_cast<double>(cw) / d->width, sh = static_cast<double>(ch) / d->height;
    d->scale = sw < sh ? sw : sh;
    d->outWidth = static_cast<int32_t>(d->width * d->scale + 0.5);
    d->outHeight = static_cast<int32_t>(d->height * d->scale + 0.5);
    // A very flat image could round down to nothing: a height of 1 at scale 0.1 gives 0, which is
    // raised to 1.
    if (d->outWidth < 1) d->outWidth = 1;
    if (d->outHeight < 1) d->outHeight = 1;
    try {
      d->colMap.resize(static_cast<size_t>(d->outWidth));
      d->rowMap.resize(static_cast<size_t>(d->outHeight));
      // The scaled path in TiffDecoderReadRows uses this row without checking its size, so it must
      // be allocated here.
      d->srcRow.assign(d->width, 0);
    } catch (const std::bad_alloc&) {
      return CodecNoMemory;
    }
    for (int32_t i = 0; i < d->outWidth; ++i) {
      // Picks the source pixel by rounding down: at scale 0.3, output column 10 takes column 33.
      // The limit on the next line guards against a quotient that reaches the width.
      const uint32_t c = static_cast<uint32_t>(i / d->scale);
      d->colMap[static_cast<size_t>(i)] = c < d->width ? c : d->width - 1;
    }
    for (int32_t j = 0; j < d->outHeight; ++j) {
      const uint32_t r = static_cast<uint32_t>(j / d->scale);
      d->rowMap[static_cast<size_t>(j)] = r < d->height ? r : d->height - 1;
    }
  }
  *w = d->outWidth;
  *h = d->outHeight;
  return CodecOk;
}

namespace {

// libtiff's RGBA reader premultiplies unassociated (straight) alpha. For such RGB files the
// samples are packed as they stand instead, through put routines of our own; files whose alpha is
// associated (premultiplied) already go through libtiff's own routines unchanged.
uint32_t Pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  // The same layout as libtiff's own raster words, red in the lowest byte, so rows look alike
  // whichever put routine filled them.
  return r | (g << 8) | (b << 16) | (a << 24);
}
// Maps the full range onto 0 to 255: 65535 gives 255 and 32768 gives 128.
uint32_t To8(uint16_t v) {
  return (uint32_t{v} + 128) / 257;  // libtiff's own 16-to-8-bit rounding
}

// Stands in for libtiff's routine for interleaved samples and so must keep its signature. After
// each row both pointers skip the part outside the wanted area; fromskew counts pixels, hence the
// factor spp. Samples beyond the fourth are stepped over.
void PutStraightContig8(TIFFRGBAImage* img, uint32_t* cp, uint32_t, uint32_t, uint32_t w, uint32_t h,
                        int32_t fromskew, int32_t toskew, unsigned char* pp) {
  const int32_t spp = img->samplesperpixel;
  for (; h > 0; --h, cp += toskew, pp += fromskew * spp)
    for (uint32_t x = 0; x < w; ++x, pp += spp) *cp++ = Pack(pp[0], pp[1], pp[2], pp[3]);
}

void PutStraightContig16(TIFFRGBAImage* img, uint32_t* cp, uint32_t, uint32_t, uint32_t w, uint32_t h,
                         int32_t fromskew, int32_t toskew, unsigned char* pp) {
  const int32_t spp = img->samplesperpixel;
  // pp is a byte pointer, so steps over 16-bit samples count double.
  for (; h > 0; --h, cp += toskew, pp += 2 * fromskew * spp)
    for (uint32_t x = 0; x < w; ++x, pp += 2 * spp) {
      uint16_t v[4];
      // Copied because pp need not be aligned for 16-bit access.
      std::memcpy(v, pp, sizeof v);
      *cp++ = Pack(To8(v[0]), To8(v[1]), To8(v[2]), To8(v[3]));
    }
}

// For files with one plane per channel. Each plane has its own pointer and holds one sample per
// pixel, so the skew applies without a factor.
void PutStraightSeparate8(TIFFRGBAImage*, uint32_t* cp, uint32_t, uint32_t, uint32_t w, uint32_t h,
                          int32_t fromskew, int32_t toskew, unsigned char* r, unsigned char* g,
                          unsigned char* b, unsigned char* a) {
  for (; h > 0; --h, cp += toskew, r += fromskew, g += fromskew, b += fromskew, a += fromskew)
    for (uint32_t x = 0; x < w; ++x) *cp++ = Pack(*r++, *g++, *b++, *a++);
}

void PutStraightSeparate16(TIFFRGBAImage*, uint32_t* cp, uint32_t, uint32_t, uint32_t w, uint32_t h,
                           int32_t fromskew, int32_t toskew, unsigned char* r, unsigned char* g,
                           unsigned char* b, unsigned char* a) {
  // As in the 8-bit version, but each sample is two bytes, so every skew is doubled.
  for (; h > 0; --h, cp += toskew, r += 2 * fromskew, g += 2 * fromskew, b += 2 * fromskew, a += 2 * fromskew)
    for (uint32_t x = 0; x < w; ++x, r += 2, g += 2, b += 2, a += 2) {
      uint16_t v[4];
      std::memcpy(&v[0], r, 2);
      std::memcpy(&v[1], g, 2);
      std::memcpy(&v[2], b, 2);
      std::memcpy(&v[3], a, 2);
      *cp++ = Pack(To8(v[0]), To8(v[1]), To8(v[2]), To8(v[3]));
    }
}

// Sets up libtiff's reader once and remembers either outcome, so a file it cannot handle is not
// tried again for every row.
bool BeginRgba(TiffDecoder* d) {
  if (d->rgbaBegun) return true;
  if (d->rgbaFailed) return false;
  char message[1024];
  // The 0 asks libtiff to carry on after read errors within the image instead of stopping.
  if (!TIFFRGBAImageOK(d->tif, message) || !TIFFRGBAImageBegin(&d->rgba, d->tif, 0, message)) {
    d->rgbaFailed = true;
    return false;
  }
  d->rgbaBegun = true;
  TIFFRGBAImage& img = d->rgba;
  // TIFFRGBAImageBegin chooses the put routine, so ours can be installed just after it. Four
  // samples are required because ours read a fourth as alpha.
  if (img.alpha == EXTRASAMPLE_UNASSALPHA && img.photometric == PHOTOMETRIC_RGB && img.samplesperpixel >= 4 &&
      img.put.any != nullptr) {
    // The routines share a union, so the member set must match isContig. Depths other than 8 and
    // 16 bits keep libtiff's routine.
    if (img.isContig && img.bitspersample == 8) img.put.contig = PutStraightContig8;
    if (img.isContig && img.bitspersample == 16) img.put.contig = PutStraightContig16;
    if (!img.isContig && img.bitspersample == 8) img.put.separate = PutStraightSeparate8;
    if (!img.isContig && img.bitspersample == 16) img.put.separate = PutStraightSeparate16;
  }
  return true;
}

// Copies source row r, which must be below the height, out of the cached band and decodes another
// band first if needed. Reading downwards therefore decodes each band once.
CodecStatus SourceRow(TiffDecoder* d, uint32_t r, uint32_t* out) {
  const uint32_t bandH = d->tiled ? d->tileLength : d->rowsPerStrip;
  if (static_cast<int64_t>(r) < d->bandFirst || static_cast<int64_t>(r) >= d->bandEnd) {
    // Rounds down to the start of the band: with 16 rows per band, row 37 gives 32.
    const uint32_t start = r / bandH * bandH;
    // Marked empty before decoding, so a failure cannot leave a half-filled band that passes for a
    // good one.
    d->bandFirst = d->bandEnd = -1;
    if (!BeginRgba(d)) return CodecUnsupported;
    // One band of whole rows, across every tile it touches.
    d->rgba.row_offset = static_cast<int>(start);
    d->rgba.col_offset = 0;
    // The last band may be shorter: with a height of 40 and a start of 32, 8 rows are left.
    const uint32_t rows = d->height - start < bandH ? d->height - start : bandH;
    if (!TIFFRGBAImageGet(&d->rgba, d->band.data(), d->width, rows)) return CodecUnsupported;
    d->bandFirst = start;
    d->bandEnd = int64_t{start} + bandH;
  }
  // The rasters come bottom row first.
  const uint32_t k =
      d->height - d->bandFirst < bandH ? d->height - static_cast<uint32_t>(d->bandFirst) : bandH;
  // In that 8-row band starting at 32, row 33 is raster row 8 - 1 - 1 = 6. k must equal the number
  // of rows decoded, or the flip picks the wrong line.
  const uint32_t rasterRow = k - 1 - (r - static_cast<uint32_t>(d->bandFirst));
  std::memcpy(out, &d->band[size_t{rasterRow} * d->width], size_t{d->width} * 4);
  return CodecOk;
}

}  // namespace

// Delivers one row per call, from top to bottom, and ignores the requested count. The buffer must
// hold 4 bytes per output pixel.
CodecStatus TiffDecoderReadRows(TiffDecoder* d, uint8_t* row, int32_t, int32_t* index, int32_t* delivered) {
  if (d == nullptr || row == nullptr || index == nullptr || delivered == nullptr) return CodecBadArgument;
  *delivered = 0;
  // The end of the image is reported with the same status as a decoder that is not ready.
  if (!d->ready || d->next >= static_cast<uint32_t>(d->outHeight)) return CodecUnsupported;
  const uint32_t n = d->next;
  *index = static_cast<int32_t>(n);
  CodecStatus st;
  // An exact comparison works here, since full size gives 1.0 either by assignment or by dividing
  // equal numbers.
  if (d->scale == 1.0) {
    std::vector<uint32_t>& tmp = d->srcRow;
    if (tmp.size() != d->width) tmp.assign(d->width, 0);
    st = SourceRow(d, n, tmp.data());
    if (st == CodecOk) std::memcpy(row, tmp.data(), size_t{d->width} * 4);
  } else {
    st = SourceRow(d, d->rowMap[n], d->srcRow.data());
    if (st == CodecOk)
      for (int32_t i = 0; i < d->outWidth; ++i)
        std::memcpy(row + 4 * static_cast<size_t>(i), &d->srcRow[d->colMap[static_cast<size_t>(i)]], 4);
  }
  // Moves on and reports a row even if decoding failed, so the status has to be checked along with
  // the count. The next call tries the following row.
  ++d->next;
  *delivered = 1;
  return st;
}

CodecStatus TiffDecoderClose(TiffDecoder* d) {
  if (d == nullptr) return CodecBadArgument;
  // The reader's state refers to the open TIFF, so it is released before the handle is closed.
  if (d->rgbaBegun) TIFFRGBAImageEnd(&d->rgba);
  TIFFClose(d->tif);
  delete d;
  return CodecOk;
}
