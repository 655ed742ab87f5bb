// Row reconstruction of PNG image data: feeding the inflater from consecutive IDAT chunks,
// unfiltering, Adam7 passes, 16-bit reduction and conversion to the output layouts.

#include <climits>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "codec/png/PngReadState.h"
#include "codec/png/PngUnfilter.h"

namespace {

// Turns compressed PNG image data into output rows, one PngReadRow call at a time. A call that has
// data inflates one filtered row into `row`, undoes its filter against `prevRow`, saves the result
// there for the next row, and only then converts it into the caller's buffer. Progress lives in
// PngReadState, so rows come strictly in order, and an interlaced image takes seven sweeps of
// `height` calls over the same output. PngPrepareRows must run first: it allocates the row buffers
// and sets the background and grey table that PngSetOutputMode and the conversion read. Finishing
// the last row also drains the stream and reads on to IEND.
constexpr uint8_t kPassStart[7] = {0, 4, 0, 2, 0, 1, 0};
// Start and step give the image columns of an Adam7 pass: pass 3 starts at column 2 and steps by
// 4, so it holds columns 2, 6, 10 and so on.
constexpr uint8_t kPassStep[7] = {8, 8, 4, 4, 2, 2, 1};
// The same columns as a bit mask over each group of eight, leftmost column in the high bit: 0x22
// for pass 3 marks columns 2 and 6.
constexpr uint8_t kPassMask[7] = {0x80, 0x08, 0x88, 0x22, 0xAA, 0x55, 0xFF};

uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Rounds up to whole bytes, so 10 pixels of 1 bit take 2 bytes. The product is formed in 64 bits
// because width times depth can exceed 32.
uint32_t BytesFor(uint32_t pixels, uint32_t pixelDepth) {
  return static_cast<uint32_t>((uint64_t{pixels} * pixelDepth + 7) / 8);
}

// Reads the pending checksum of the current image-data chunk. 0, 1 (status), 4 (short).
int32_t CheckIdatCrc(PngReadState* s) {
  // Makes the check idempotent: Feed calls it after a chunk's last byte, before the next chunk
  // header and at the end of the stream, yet the four bytes are read from the file once.
  if (!s->crcPending) return 0;
  uint8_t crc[4];
  if (CodecStreamRead(s->stream, crc, 4) != 4) {
    s->streamShort = true;
    return 4;
  }
  s->crcPending = false;
  // idatCrc holds the running register, started at all ones, so it needs the final inversion
  // before it can be compared with the stored value.
  if ((s->idatCrc ^ 0xFFFFFFFFu) != Be32(crc)) {
    s->status = PngStatusInflate;
    return 1;
  }
  return 0;
}

// Inflates into out[0..n) pulling compressed data from IDAT chunks. 0, 1 (status), 4 (short).
int32_t Feed(PngReadState* s, uint8_t* out, uint32_t n) {
  // Only the output side is set here. nextIn and availIn carry over between calls, since a row
  // usually ends in the middle of the buffered input.
  PngInflateState* z = s->inflate;
  z->nextOut = out;
  z->availOut = n;
  while (z->availOut > 0) {
    if (z->availIn == 0) {
      if (s->streamShort) return 4;
      // A loop rather than a single test, because an IDAT chunk may have length 0; its checksum is
      // then verified on the next turn and another header is read.
      while (s->idatRemaining == 0) {
        if (const int32_t r = CheckIdatCrc(s); r != 0) return r;
        uint8_t head[8];
        if (CodecStreamRead(s->stream, head, 8) != 8) {
          s->streamShort = true;
          return 4;
        }
        if (std::memcmp(head + 4, "IDAT", 4) != 0) {
          s->status = PngStatusChunkOrder;
          return 1;
        }
        const uint32_t length = Be32(head);
        // PNG limits a chunk length to 2^31 - 1.
        if (length > 0x7FFFFFFFu) {
          s->status = PngStatusChunkOrder;
          return 1;
        }
        s->idatRemaining = length;
        // A chunk's checksum covers its type as well as its data, so the register is seeded with
        // the four type bytes before any data arrives.
        s->idatCrc = PngCrc32(0xFFFFFFFFu, head + 4, 4);
        s->crcPending = true;
      }
      const uint32_t want = s->idatRemaining < kPngZBufSize ? s->idatRemaining : kPngZBufSize;
      const int32_t got = CodecStreamRead(s->stream, s->zbuf, static_cast<int32_t>(want));
      if (got <= 0) {
        s->streamShort = true;
        return 4;
      }
      // A short read still hands over what arrived; the next refill reports the end of the file.
      if (static_cast<uint32_t>(got) < want) s->streamShort = true;
      // The checksum runs over the compressed bytes as they are read, so it has to be updated
      // before zbuf is refilled.
      s->idatCrc = PngCrc32(s->idatCrc, s->zbuf, static_cast<uint32_t>(got));
      s->idatRemaining -= static_cast<uint32_t>(got);
      z->nextIn = s->zbuf;
      z->availIn = static_cast<uint32_t>(got);
      // The checksum is tested before the inflater sees the chunk's final buffer, so a mismatch
      // fails the row without decoding those bytes. After a short read there is nothing left to
      // compare.
      if (s->idatRemaining == 0 && !s->streamShort)
        if (const int32_t r = CheckIdatCrc(s); r != 0) return r;
    }
    const int32_t r = PngInflate(z);
    if (r == kPngInflateEnd) {
      // The stream may end here only if it filled the request exactly and used up both the buffer
      // and the chunk. Drain asks for one byte more than the rows need, so a normal end lands in
      // this branch there, and Drain discards the status.
      if (z->availOut != 0 || z->availIn != 0 || s->idatRemaining != 0) {
        s->status = PngStatusLeftOver;
        return 1;
      }
      s->rowFlags |= PngRowStreamEnd;
      return CheckIdatCrc(s);
    }
    if (r != kPngInflateOk) {
      s->status = PngStatusInflate;
      return 1;
    }
  }
  return 0;
}

// Reads the chunks after the image data up to IEND, skipping what they hold. 0, or 1 with status
// 129 when the file ends first.
int32_t ReadToEnd(PngReadState* s) {
  // Once IEND has been found, a repeated call must not read further into the stream.
  if (s->endRead) return 0;
  // The compressed stream may end before its last chunk does.
  const int64_t rest = int64_t{s->idatRemaining} + (s->crcPending ? 4 : 0);
  // Both are cleared before the seek, so that the skipped bytes and checksum are not counted again
  // later.
  s->idatRemaining = 0;
  s->crcPending = false;
  // The sum is held in 64 bits because a chunk remainder near 2^31 plus the 4 checksum bytes does
  // not fit the seek's 32-bit offset.
  if (rest > 0 &&
      (rest > INT32_MAX || CodecStreamSeek(s->stream, CodecSeekCurrent, static_cast<int32_t>(rest)) != 0)) {
    s->status = PngStatusEarlyEnd;
    return 1;
  }
  for (;;) {
    uint8_t head[8];
    if (CodecStreamRead(s->stream, head, 8) != 8) break;
    if (std::memcmp(head + 4, "IEND", 4) == 0) {
      s->endRead = true;
      return 0;
    }
    const uint32_t length = Be32(head);
    // The bound leaves room for the 4 checksum bytes, which are skipped together with the data, so
    // length + 4 still fits in int32_t.
    if (length > static_cast<uint32_t>(INT32_MAX) - 4 ||
        CodecStreamSeek(s->stream, CodecSeekCurrent, static_cast<int32_t>(length + 4)) != 0)
      break;
  }
  s->status = PngStatusEarlyEnd;
  return 1;
}

// After the last row: reads the rest of the compressed stream so that its checksums are
// verified, then resets the inflater and reads on to IEND. A damaged stream (status 132) and a
// file that ends before its compressed stream or before IEND (status 129) are reported.
int32_t Drain(PngReadState* s) {
  int32_t result = 0;
  if (!(s->rowFlags & PngRowStreamEnd)) {
    // Asking for one byte beyond the image makes the inflater run through the end-of-block code
    // and the trailer, which Feed does not reach once the last row is full. A byte that does
    // arrive is dropped.
    uint8_t spare = 0;
    // Saved because Feed may record a status that does not count here, such as PngStatusLeftOver
    // when the stream ends without producing the spare byte.
    const uint8_t status = s->status;
    const int32_t r = Feed(s, &spare, 1);
    if (r == 1 && s->status == PngStatusInflate) {
      result = 1;
    } else if (r == 4) {
      s->status = PngStatusEarlyEnd;
      result = 1;
    } else {
      s->status = status;
    }
  }
  // Set on failure too, so PngReadRow refuses to decode further rows from this stream.
  s->rowFlags |= PngRowStreamEnd;
  PngInflateReset(s->inflate);
  if (result == 0) result = ReadToEnd(s);
  return result;
}

void SetPass(PngReadState* s) {
  if (s->interlace) {
    const uint32_t start = kPassStart[s->pass], step = kPassStep[s->pass];
    // Counts the columns start, start + step, ... below width. For width 10, pass 3 gives (10 + 3
    // - 2) / 4 = 2, columns 2 and 6. A width not above `start` gives 0, and RowInPass keeps such
    // passes from being read.
    s->passWidth = (s->width + step - 1 - start) / step;
  } else {
    s->passWidth = s->width;
  }
  // The extra byte is the filter type that precedes the pixels of each row.
  s->passRowBytes = BytesFor(s->passWidth, s->pixelDepth) + 1;
}

void Unfilter(PngReadState* s) {
  const uint32_t n = s->passRowBytes - 1;
  // Filters work on the byte one whole pixel to the left, or one byte to the left when pixels are
  // smaller than a byte: depth 1 gives 1, depth 48 gives 6.
  const uint32_t bpp = (s->pixelDepth + 7u) / 8u;
  const int type = s->row[0];
  if (type >= 1 && type <= 4)
    png_unfilter::kUnfilter(type, s->row + 1, s->prevRow, n, bpp);
  else if (n > 0)
    s->row[1] = 0;
}

// Mode 4 puts blue in the top five bits, other modes put red there. For r 255, g 128, b 0 mode 4
// gives 0x041F and mode 5 gives 0xFC00.
inline uint16_t Pack565(uint8_t mode, uint32_t r, uint32_t g, uint32_t b) {
  if (mode == 4) return static_cast<uint16_t>(((b >> 3) << 11) | ((g >> 2) << 5) | (r >> 3));
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// Writes the low byte first whatever the host's byte order, and needs no alignment of dst.
inline void Put16(uint8_t* dst, uint32_t x, uint16_t v) {
  dst[2 * x] = static_cast<uint8_t>(v);
  dst[2 * x + 1] = static_cast<uint8_t>(v >> 8);
}

// Writes one colour in the layout of modes 1 to 5.
inline void PutColour(uint8_t* dst, uint8_t mode, uint32_t x, uint32_t r, uint32_t g, uint32_t b,
                      uint32_t a) {
  switch (mode) {
    case 1:
      dst[3 * x] = static_cast<uint8_t>(r);
      dst[3 * x + 1] = static_cast<uint8_t>(g);
      dst[3 * x + 2] = static_cast<uint8_t>(b);
      break;
    case 2:
      dst[3 * x] = static_cast<uint8_t>(b);
      dst[3 * x + 1] = static_cast<uint8_t>(g);
      dst[3 * x + 2] = static_cast<uint8_t>(r);
      break;
    case 3:
      dst[4 * x] = static_cast<uint8_t>(b);
      dst[4 * x + 1] = static_cast<uint8_t>(g);
      dst[4 * x + 2] = static_cast<uint8_t>(r);
      dst[4 * x + 3] = static_cast<uint8_t>(a);
      break;
    default:
      Put16(dst, x, Pack565(mode, r, g, b));
      break;
  }
}

// Packed samples start at the high bits of a byte. With depth 2, column 5 begins at bit 10, which
// is byte 1 shifted right by 8 - 2 - 2 = 4. Depths of 1, 2 and 4 divide 8, so a sample stays
// within one byte.
inline uint32_t Sample(const uint8_t* data, uint32_t col, uint32_t depth) {
  if (depth == 8) return data[col];
  const uint32_t bit = col * depth;
  return (data[bit >> 3] >> (8 - depth - (bit & 7))) & ((1u << depth) - 1);
}

// Alpha 255 returns c and alpha 0 returns bg exactly; in between the result is truncated: c 200, a
// 128, bg 255 gives 57985 / 255 = 227.
inline uint32_t Blend(uint32_t c, uint32_t a, uint32_t bg) {
  return (c * a + bg * (255 - a)) / 255;
}

// Calls f(output column, pass pixel) for every output column this pass writes.
// R, G, B rows to B, G, R.
void SwapRedBlueRange(uint8_t* dst, const uint8_t* src, uint32_t x, uint32_t n) {
  for (; x < n; ++x) {
    dst[3 * x] = src[3 * x + 2];
    dst[3 * x + 1] = src[3 * x + 1];
    dst[3 * x + 2] = src[3 * x];
  }
}

#if defined(__x86_64__)
// Four pixels a step with one byte shuffle; a 16-byte load reads one pixel and a byte past the
// four, so the last five pixels go the plain way (nothing is read past the row).
__attribute__((target("ssse3"))) void SwapRedBlueSsse3(uint8_t* dst, const uint8_t* src, uint32_t n) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, -1, -1, -1, -1);
  uint32_t x = 0;
  for (; x + 5 <= n; x += 4) {
    const __m128i v = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * x)), order);
    // Twelve bytes are written as 8 + 4; a full 16-byte store would put the shuffle's four zero
    // bytes over the next pixels or past the end of dst.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 3 * x), v);
    const uint32_t tail = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
    std::memcpy(dst + 3 * x + 8, &tail, 4);
  }
  SwapRedBlueRange(dst, src, x, n);
}
#endif

void SwapRedBluePlain(uint8_t* dst, const uint8_t* src, uint32_t n) {
  SwapRedBlueRange(dst, src, 0, n);
}

using SwapFn = void (*)(uint8_t*, const uint8_t*, uint32_t);
SwapFn PickSwap() {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("ssse3")) return SwapRedBlueSsse3;
#endif
  return SwapRedBluePlain;
}
// Chosen once during static initialisation. Until then the pointer is null, so no other global's
// initialiser may convert rows.
const SwapFn SwapRedBlue = PickSwap();

// Walks the output columns, maps each to a source column c (through colMap when the width is
// reduced) and, for interlaced images, skips those whose c is not in this pass. In pass 3, c = 6
// matches mask bit 0x02 and is pass pixel (6 - 2) / 4 = 1.
template <class F>
void ForColumns(const PngReadState* s, uint8_t mask, F f) {
  const bool inter = s->interlace != 0;
  const uint32_t start = kPassStart[s->pass], step = kPassStep[s->pass];
  if (!inter && !s->scaled) {
    for (uint32_t x = 0; x < s->outWidth; ++x) f(x, x);
    return;
  }
  for (uint32_t x = 0; x < s->outWidth; ++x) {
    const uint32_t c = s->scaled ? s->colMap[x] : x;
    if (!inter) {
      f(x, c);
      continue;
    }
    // This test must come before the subtraction below, which would wrap for a column left of the
    // pass's start.
    if (!(mask & (0x80u >> (c & 7)))) continue;
    f(x, (c - start) / step);
  }
}

// Writes one pass row to dst in the layout of outMode; mode 0 keeps the image's own samples. In an
// interlaced image only this pass's columns are touched, so dst must still hold what earlier
// passes wrote to the same row.
void Convert(PngReadState* s, uint8_t* dst, uint8_t mask) {
  const uint8_t* data = s->row + 1;
  const uint8_t mode = s->outMode;
  // 16-bit samples have already been cut to 8 bits by Strip16 when this runs.
  const uint32_t depth = s->bitDepth == 16 ? 8 : s->bitDepth;
  const uint32_t pixelBits = depth * s->channels;
  const bool transOn = (s->valid & PngValidTrns) && !s->keepAlpha;
  // W is the palette already blended with the background by PngSetOutputMode, P the original with
  // its alpha, and T the 16-bit form for modes 4 and 5. Mode 3 carries alpha itself, so it reads
  // P.
  const uint8_t(*W)[4] = s->work;
  const uint8_t(*P)[4] = s->colorTable;
  const uint16_t* T = s->table16;

  if (mode == 0) {
    if (!s->interlace && !s->scaled) {
      std::memcpy(dst, data, BytesFor(s->width, pixelBits));
      return;
    }
    if (pixelBits < 8) {
      ForColumns(s, mask, [&](uint32_t x, uint32_t sp) {
        const uint32_t v = Sample(data, sp, pixelBits);
        const uint32_t bit = x * pixelBits;
        const uint32_t shift = 8 - pixelBits - (bit & 7);
        uint8_t& b = dst[bit >> 3];
        // Replaces only this pixel's bits, because neighbours in the same byte may come from other
        // passes. For 2-bit pixels, x = 5 clears and sets bits 5 and 4 of byte 1.
        b = static_cast<uint8_t>((b & ~(((1u << pixelBits) - 1) << shift)) | (v << shift));
      });
    } else {
      const uint32_t bytes = pixelBits / 8;
      ForColumns(s, mask,
                 [&](uint32_t x, uint32_t sp) { std::memcpy(dst + x * bytes, data + sp * bytes, bytes); });
    }
    return;
  }

  switch (s->colorType) {
    case 3:
      ForColumns(s, mask, [&](uint32_t x, uint32_t sp) {
        const uint32_t i = Sample(data, sp, depth);
        if (mode == 3)
          PutColour(dst, 3, x, P[i][2], P[i][1], P[i][0], P[i][3]);
        else if (mode >= 4)
          Put16(dst, x, T[i]);
        else
          PutColour(dst, mode, x, W[i][2], W[i][1], W[i][0], 255);
      });
      break;
    case 0: {
      const bool greyTrans = transOn;
      ForColumns(s, mask, [&](uint32_t x, uint32_t sp) {
        const uint32_t g = Sample(data, sp, depth);
        // Depths 1 and 8 compute the grey level directly; depths 2 and 4 look it up in the tables,
        // whose entries spread the levels over 0 to 255.
        if (depth == 1 || depth == 8) {
          const bool isTrans = greyTrans && g == s->trGrey;
          const uint32_t level = depth == 1 ? (g ? 255 : 0) : g;
          if (mode == 3)
            PutColour(dst, 3, x, level, level, level, 255);
          else if (mode >= 4)
            Put16(dst, x, (depth == 1 && isTrans) ? Pack565(mode, s->bgGrey, s->bgGrey, s->bgGrey) : T[g]);
          else {
            const uint32_t v = isTrans ? s->bgGrey : level;
            PutColour(dst, mode, x, v, v, v, 255);
          }
        } else {
          if (mode == 3)
            PutColour(dst, 3, x, P[g][2], P[g][1], P[g][0], P[g][3]);
          else if (mode >= 4)
            Put16(dst, x, T[g]);
          else
            PutColour(dst, mode, x, W[g][2], W[g][1], W[g][0], 255);
        }
      });
      break;
    }
    case 4:
      ForColumns(s, mask, [&](uint32_t x, uint32_t sp) {
        const uint32_t g = data[2 * sp], a = data[2 * sp + 1];
        if (mode == 3) {
          PutColour(dst, 3, x, g, g, g, a);
          return;
        }
        const uint32_t v = s->keepAlpha ? g : Blend(g, a, s->bgGrey);
        if (mode >= 4)
          Put16(dst, x, T[v]);
        else
          PutColour(dst, mode, x, v, v, v, 255);
      });
      break;
    case 2: {
      // Whole-row shortcut, valid only while output column and row pixel are the same and no pixel
      // has to be compared with the transparent colour.
      if (!s->interlace && !s->scaled && (mode == 1 || mode == 2 || mode == 3) && !transOn) {
        const uint32_t n = s->outWidth;
        if (mode == 1) {
          std::memcpy(dst, data, size_t{3} * n);
        } else if (mode == 2) {
          SwapRedBlue(dst, data, n);
        } else {
          for (uint32_t x = 0; x < n; ++x) {
            dst[4 * x] = data[3 * x + 2];
            dst[4 * x + 1] = data[3 * x + 1];
            dst[4 * x + 2] = data[3 * x];
            dst[4 * x + 3] = 255;
          }
        }
        break;
      }
      ForColumns(s, mask, [&](uint32_t x, uint32_t sp) {
        uint32_t r = data[3 * sp], g = data[3 * sp + 1], b = data[3 * sp + 2];
        // The tr values were reduced to 8 bits by PngPrepareRows, so they compare directly with
        // the samples here.
        if (mode != 3 && transOn && r == s->trRed && g == s->trGreen && b == s->trBlue) {
          r = s->bgRed;
          g = s->bgGreen;
          b = s->bgBlue;
        }
        PutColour(dst, mode, x, r, g, b, 255);
      });
      break;
    }
    case 6:
      ForColumns(s, mask, [&](uint32_t x, uint32_t sp) {
        uint32_t r = data[4 * sp], g = data[4 * sp + 1], b = data[4 * sp + 2];
        const uint32_t a = data[4 * sp + 3];
        if (mode != 3 && !s->keepAlpha) {
          r = Blend(r, a, s->bgRed);
          g = Blend(g, a, s->bgGreen);
          b = Blend(b, a, s->bgBlue);
        }
        PutColour(dst, mode, x, r, g, b, a);
      });
      break;
    default:
      break;
  }
}

// 16-bit samples keep their high byte, in place.
void Strip16(PngReadState* s) {
  const uint32_t samples = s->passWidth * s->channels;
  uint8_t* data = s->row + 1;
  // Works in place because the read index 2 * i is never behind the write index i, so no sample is
  // overwritten before it is read.
  for (uint32_t i = 0; i < samples; ++i) data[i] = data[2 * i];
}

// Tells whether image row rowNumber belongs to the current pass. The width tests drop passes
// without columns: pass 1 starts at column 4 and needs a width of 5, and an empty pass has no
// bytes in the stream, not even filter bytes.
bool RowInPass(const PngReadState* s) {
  const uint32_t r = s->rowNumber;
  switch (s->pass) {
    case 0:
      return r % 8 == 0;
    case 1:
      return r % 8 == 0 && s->width >= 5;
    case 2:
      return r % 8 == 4;
    case 3:
      return r % 4 == 0 && s->width >= 3;
    case 4:
      return r % 4 == 2;
    case 5:
      return r % 2 == 0 && s->width >= 2;
    default:
      return r % 2 == 1;
  }
}

// Advances the row and, at the bottom of the image, the pass. Rows outside the pass are counted
// too, so each pass takes `height` calls.
int32_t FinishRow(PngReadState* s) {
  ++s->rowNumber;
  if (s->rowNumber < s->height) return 0;
  if (s->interlace && s->pass < 6) {
    s->rowNumber = 0;
    ++s->pass;
    // The first row of each pass is filtered against a row of zeros, not against the last row of
    // the previous pass.
    std::memset(s->prevRow, 0, s->rowBufLen);
    SetPass(s);
    return 0;
  }
  if (s->interlace) {
    s->rowNumber = 0;
    ++s->pass;  // past the last pass
  }
  return Drain(s);
}

}  // namespace

int32_t PngReadRow(PngReadState* s, uint8_t* dst, bool discard) {
  // One-time setup on the first row. It clears prevRow over rowBufLen bytes, so the buffers from
  // PngPrepareRows must already exist.
  if (!(s->rowFlags & PngRowStarted)) {
    s->inflate->availIn = 0;
    s->pass = 0;
    SetPass(s);
    std::memset(s->prevRow, 0, s->rowBufLen);
    s->rowFlags |= PngRowStarted;
  }
  // Comes before the stream-end test below, so the empty rows and passes that follow the last real
  // data still succeed. Such a call reads nothing and leaves dst untouched.
  if (s->interlace && (s->pass > 6 || !RowInPass(s))) {
    if (s->pass > 6) {
      s->status = PngStatusChunkOrder;
      return 1;
    }
    return FinishRow(s);
  }
  if (!(s->mode & PngModeData) || (s->rowFlags & PngRowStreamEnd)) {
    if (s->rowFlags & PngRowStreamEnd) s->status = PngStatusChunkOrder;
    return 1;
  }
  if (const int32_t r = Feed(s, s->row, s->passRowBytes); r != 0) {
    // A status that Feed has already recorded is kept; a plain short read becomes an early end of
    // file.
    if (r == 4 && s->status == PngStatusNone) s->status = PngStatusEarlyEnd;
    return r;
  }
  if (s->row[0] != 0) Unfilter(s);
  // The copy must precede Strip16, as the next row's filter needs the full 16-bit samples. It is
  // made for discarded rows as well, since the row after them depends on it.
  std::memcpy(s->prevRow, s->row + 1, s->passRowBytes - 1);
  if (dst != nullptr && !discard) {
    if (s->bitDepth == 16) Strip16(s);
    Convert(s, dst, s->interlace ? kPassMask[s->pass] : 0xFF);
  }
  return FinishRow(s);
}

// Picks the source column for each output column by nearest lower position: width 8 to 3 gives
// columns 0, 2 and 5. With no reduction the map is not touched, so callers may pass one only when
// it is needed.
void PngBuildColumnMap(uint32_t* map, uint32_t width, uint32_t outWidth) {
  if (outWidth == 0 || outWidth >= width) return;
  std::memset(map, 0, size_t{4} * outWidth);
  const double ratio = static_cast<double>(outWidth) / width;
  for (uint32_t i = 0; i < outWidth; ++i) {
    uint32_t c = static_cast<uint32_t>(i / ratio);
    // Guards the last column against rounding in the division.
    map[i] = c < width ? c : width - 1;
  }
}

// Marks with 1 the image rows to keep: height 6 to 3 marks rows 0, 2 and 4. Without a reduction
// the flags are left unset.
void PngBuildRowFlags(uint8_t* flags, uint32_t height, uint32_t outHeight) {
  if (outHeight == 0 || outHeight >= height) return;
  std::memset(flags, 0, height);
  const double ratio = static_cast<double>(outHeight) / height;
  for (uint32_t i = 0; i < outHeight; ++i) {
    const uint32_t r = static_cast<uint32_t>(i / ratio);
    flags[r < height ? r : height - 1] = 1;
  }
}

bool PngPrepareRows(PngDecoder* d) {
  PngReadState* s = d->state;
  // Brings a sample of the image's own depth to 8 bits. The factors map the largest value to 255:
  // 3 * 85 and 15 * 17. For 16 bits the high byte is kept, as in Strip16.
  auto reduce = [&](uint16_t v) -> uint8_t {
    switch (s->bitDepth) {
      case 1:
        return static_cast<uint8_t>(v * 255);
      case 2:
        return static_cast<uint8_t>(v * 85);
      case 4:
        return static_cast<uint8_t>(v * 17);
      case 8:
        return static_cast<uint8_t>(v);
      default:
        return static_cast<uint8_t>(v >> 8);
    }
  };
  // Without a background chunk, transparent pixels are blended against white. A palette image's
  // background is taken as 8-bit colour already, so it is not scaled.
  if (!(s->valid & PngValidBkgd)) {
    s->bgRed = s->bgGreen = s->bgBlue = s->bgGrey = 255;
  } else if (s->colorType == 3) {
    s->bgRed = static_cast<uint8_t>(s->background.red);
    s->bgGreen = static_cast<uint8_t>(s->background.green);
    s->bgBlue = static_cast<uint8_t>(s->background.blue);
  } else if (s->colorType == 0 || s->colorType == 4) {
    s->bgRed = s->bgGreen = s->bgBlue = s->bgGrey = reduce(s->background.grey);
  } else {
    s->bgRed = reduce(s->background.red);
    s->bgGreen = reduce(s->background.green);
    s->bgBlue = reduce(s->background.blue);
  }
  if (s->colorType == 2) {
    s->trRed = reduce(s->trans.red);
    s->trGreen = reduce(s->trans.green);
    s->trBlue = reduce(s->trans.blue);
  }
  if (s->paletteCount == 0 && s->clrUsed > 0) {
    const uint32_t n = s->clrUsed;
    // Spaces the grey levels evenly: 4 entries step by 85 and 16 by 17, both ending at 255.
    const uint32_t step = 255 / (n - 1);
    const bool greyTrans = s->colorType == 0 && (s->valid & PngValidTrns);
    for (uint32_t i = 0; i < n; ++i) {
      s->colorTable[i][0] = s->colorTable[i][1] = s->colorTable[i][2] = static_cast<uint8_t>(i * step);
      s->colorTable[i][3] = (greyTrans && i == s->trGrey) ? 0 : 255;
    }
  }
  // Row buffer: the width rounded up to 8 pixels, room for one more pixel and the filter byte.
  const uint32_t bufBits = (s->colorType == 4 && s->bitDepth == 16) ? 64 : s->pixelDepth;
  // For width 10 at 24 bits: 16 pixels take 48 bytes, plus 3 for the extra pixel and 1 for the
  // filter byte, 52 in all.
  const uint64_t rounded = (uint64_t{s->width} + 7) / 8 * 8;
  const uint64_t len = (rounded * bufBits + 7) / 8 + (bufBits + 7) / 8 + 1;
  // Checked in 64 bits before the casts, because alloc takes an int32_t size.
  if (len + 32 > static_cast<uint64_t>(INT32_MAX)) return false;
  s->rowBufLen = static_cast<uint32_t>(len);
  s->row = static_cast<uint8_t*>(d->alloc(static_cast<int32_t>(len + 32)));
  s->prevRow = static_cast<uint8_t*>(d->alloc(static_cast<int32_t>(len)));
  // Nothing is released on failure; a buffer that was obtained stays in the state for its owner.
  if (s->row == nullptr || s->prevRow == nullptr) return false;
  std::memset(s->row, 0, len + 32);
  std::memset(s->prevRow, 0, len);
  std::memcpy(s->work, s->colorTable, sizeof s->work);
  return true;
}

void PngSetOutputMode(PngDecoder* d, uint8_t mode) {
  PngReadState* s = d->state;
  s->outMode = mode > 5 ? 0 : mode;
  // Starts again from the unblended palette, so changing the mode repeatedly does not blend the
  // background in twice.
  std::memcpy(s->work, s->colorTable, sizeof s->work);
  if (s->transCount != 0 && !s->keepAlpha && (s->colorType == 0 || s->colorType == 2 || s->colorType == 3)) {
    for (auto& e : s->work) {
      const uint32_t a = e[3];
      // An entry with alpha 0 becomes the background colour and one with alpha 255 stays as it is.
      // The background must therefore be set by PngPrepareRows beforehand.
      e[0] = static_cast<uint8_t>(Blend(e[0], a, s->bgBlue));
      e[1] = static_cast<uint8_t>(Blend(e[1], a, s->bgGreen));
      e[2] = static_cast<uint8_t>(Blend(e[2], a, s->bgRed));
    }
  }
  if (s->outMode == 4 || s->outMode == 5) {
    const uint32_t n = s->clrUsed > 256 ? 256 : s->clrUsed;
    for (uint32_t i = 0; i < n; ++i) {
      if (s->colorType == 3) {
        // Uses the blended entries, so palette transparency is already resolved in the 16-bit
        // table.
        s->table16[i] = Pack565(s->outMode, s->work[i][2], s->work[i][1], s->work[i][0]);
      } else if (s->colorType == 0 || s->colorType == 4) {
        const uint32_t g = i * (255 / (n - 1));
        s->table16[i] = Pack565(s->outMode, g, g, g);
      }
    }
  }
}
