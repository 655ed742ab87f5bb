/*
 * Turns bitmap rows into a PNG by driving libpng, whose output reaches a CodecStream through
 * WriteFn and FlushFn. Calls run in the order open, optional palette, rows, close; the first row
 * sends the header chunks, and after that a palette is refused. An error inside libpng comes back
 * as a long jump, so the entry points set their own jump point, and writeFailed tells a refused
 * write from other failures. Closing frees the encoder but leaves the stream to the caller.
 */
#include "codec/png/PngEncoder.h"

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

struct PngEncoder {
  png_structp png = nullptr;
  png_infop info = nullptr;
  int32_t passes = 1;
  CodecStream* stream = nullptr;
  uint32_t bitCount = 0;
  uint32_t clrUsed = 0;
  bool headerWritten = false;
  bool writeFailed = false;  // the stream refused bytes or a flush
  // Comes from png_malloc on this png, so it goes back through png_free before the write struct is
  // destroyed.
  png_colorp palette = nullptr;
};

namespace {

// Must not return. The jump lands at the latest setjmp on this png, which has to belong to a
// function that is still running.
[[noreturn]] void ErrorFn(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void WarningFn(png_structp, png_const_charp) {}

void WriteFn(png_structp png, png_bytep data, png_size_t n) {
  auto* e = static_cast<PngEncoder*>(png_get_io_ptr(png));
  // The stream takes a signed 32-bit count, so a larger block fails without a call, and a short
  // write is a failure too. The flag is set first because png_error does not come back.
  if (n > INT32_MAX ||
      CodecStreamWrite(e->stream, data, static_cast<int32_t>(n)) != static_cast<int32_t>(n)) {
    e->writeFailed = true;
    png_error(png, "Write Error");
  }
}

void FlushFn(png_structp png) {
  auto* e = static_cast<PngEncoder*>(png_get_io_ptr(png));
  if (CodecStreamFlush(e->stream) == 0) {
    e->writeFailed = true;
    png_error(png, "Write Error");
  }
}

// The status of a libpng failure: a refused write is a write error.
CodecStatus Failure(const PngEncoder* e) {
  return e->writeFailed ? CodecWriteError : CodecStatus{1};
}

char kTitle[] = "Title", kAuthor[] = "Author", kDescription[] = "Description";
char kNone[] = "None", kUnknown[] = "Unknown", kEmpty[] = "";

}  // namespace

CodecStatus PngEncoderOpen(CodecStream* stream, const BitmapInfoHeader* h, PngEncoder** out) {
  if (stream == nullptr || h == nullptr || out == nullptr) return CodecBadArgument;
  *out = nullptr;
  auto* e = static_cast<PngEncoder*>(std::calloc(1, sizeof(PngEncoder)));
  if (e == nullptr) return CodecNoMemory;
  // calloc runs no constructor, so the 1 has to be stored by hand.
  e->passes = 1;
  e->stream = stream;
  e->bitCount = h->biBitCount;
  e->clrUsed = h->biClrUsed;
  e->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorFn, WarningFn);
  if (e->png != nullptr) e->info = png_create_info_struct(e->png);
  if (e->png == nullptr || e->info == nullptr) {
    png_destroy_write_struct(&e->png, nullptr);
    std::free(e);
    return CodecNoMemory;
  }
  // Errors from here on land in this branch, while *out is still null.
  if (setjmp(png_jmpbuf(e->png))) {
    const CodecStatus failure = Failure(e);
    png_destroy_write_struct(&e->png, &e->info);
    std::free(e);
    return failure;
  }
  png_set_write_fn(e->png, e, WriteFn, FlushFn);
  // 24 and 32 bits become RGB or RGBA with 8-bit samples. Smaller counts become grey of that
  // depth: 16 gives one 16-bit sample, 4 gives sixteen levels until a palette replaces them.
  const bool colour = h->biBitCount >= 24;
  const int depth = colour ? 8 : h->biBitCount;
  const int type =
      colour ? (h->biBitCount == 32 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB) : PNG_COLOR_TYPE_GRAY;
  const int32_t height = h->biHeight < 0 ? -h->biHeight : h->biHeight;
  png_set_IHDR(e->png, e->info, static_cast<png_uint_32>(h->biWidth), static_cast<png_uint_32>(height), depth,
               type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_text text[3] = {};
  text[0].compression = text[1].compression = text[2].compression = PNG_TEXT_COMPRESSION_NONE;
  text[0].key = kTitle;
  text[0].text = kNone;
  text[1].key = kAuthor;
  text[1].text = kUnknown;
  text[2].key = kDescription;
  text[2].text = kEmpty;
  png_set_text(e->png, e->info, text, 3);
  png_set_pHYs(e->png, e->info, static_cast<png_uint_32>(h->biXPelsPerMeter),
               static_cast<png_uint_32>(h->biYPelsPerMeter), PNG_RESOLUTION_METER);
  png_set_filter(e->png, 0, PNG_ALL_FILTERS);
  if (colour) png_set_bgr(e->png);
  *out = e;
  return CodecOk;
}

CodecStatus PngEncoderSetProperty(PngEncoder* e, const uint8_t* entries) {
  if (e == nullptr || entries == nullptr) return CodecBadArgument;
  if (e->headerWritten || e->bitCount > 8) return CodecBadArgument;
  if (setjmp(png_jmpbuf(e->png))) return 1;
  // For 4 bits, clrUsed 0 gives 16 entries, 10 gives 10 and 300 is cut to 16.
  const uint32_t full = 1u << e->bitCount;
  uint32_t count = e->clrUsed ? e->clrUsed : full;
  if (count > full) count = full;
  if (e->palette != nullptr) png_free(e->png, e->palette);
  e->palette = static_cast<png_colorp>(png_malloc(e->png, sizeof(png_color) * count));
  for (uint32_t i = 0; i < count; ++i) {
    e->palette[i].red = entries[4 * i + 2];
    e->palette[i].green = entries[4 * i + 1];
    e->palette[i].blue = entries[4 * i];
  }
  // Replaces the grey type chosen at open; the size is read back from info because the encoder
  // holds no copy.
  png_set_IHDR(e->png, e->info, png_get_image_width(e->png, e->info), png_get_image_height(e->png, e->info),
               static_cast<int>(e->bitCount), PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(e->png, e->info, e->palette, static_cast<int>(count));
  return CodecOk;
}

CodecStatus PngEncoderWriteRows(PngEncoder* e, int32_t reserved, int32_t count, const uint8_t* row,
                                int32_t* written) {
  if (e == nullptr || row == nullptr || reserved < 0 || count <= 0 || written == nullptr)
    return CodecBadArgument;
  *written = 0;
  // *written is already 0, so a failed row reports nothing written. Whatever count says, a call
  // consumes one row.
  if (setjmp(png_jmpbuf(e->png))) return Failure(e);
  if (!e->headerWritten) {
    png_write_info(e->png, e->info);
    // Only now does libpng know the depth; 16-bit samples arrive little-endian.
    if (e->bitCount == 16) png_set_swap(e->png);
    e->headerWritten = true;
  }
  png_write_row(e->png, row);
  *written = 1;
  return CodecOk;
}

CodecStatus PngEncoderClose(PngEncoder* e) {
  if (e == nullptr) return CodecBadArgument;
  volatile CodecStatus result = CodecOk;
  // Both branches continue to the release below, so the encoder is gone even when the file could
  // not be completed.
  if (setjmp(png_jmpbuf(e->png))) {
    result = Failure(e);
  } else {
    png_write_end(e->png, e->info);
  }
  if (e->palette != nullptr) png_free(e->png, e->palette);
  e->palette = nullptr;
  png_destroy_write_struct(&e->png, &e->info);
  std::free(e);
  return result;
}
