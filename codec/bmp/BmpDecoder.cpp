/*
 * Reads BMP files row by row, with optional shrinking and reversed row order. Opening parses the
 * header, masks and palette out of one buffer fill and refuses sizes the file cannot back up. Size
 * and order may be changed until the first read, which builds tables giving each output row its
 * file offset and each output column its source column. Later reads continue from the count of
 * rows already delivered, load or run-length decode one source row at a time, and pick the wanted
 * columns into the caller's buffer.
 */
#include "codec/bmp/BmpDecoder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "codec/CodecMemory.h"

namespace {

// Also a limit on what can be opened: headers, masks and palette must all lie within this many
// bytes from the start of the file, since BmpDecoderOpen parses them from the first fill.
constexpr int32_t kBufSize = 10240;

uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

}  // namespace

struct BmpDecoder {
  // Borrowed: BmpDecoderClose deletes the decoder and leaves the stream open. Its position is
  // moved by every read.
  CodecStream* stream = nullptr;
  // Buffered forward reader.
  std::vector<uint8_t> buf = std::vector<uint8_t>(kBufSize);
  // Valid bytes in buf, and the next one to hand out. Equal values mean that the buffer is used
  // up.
  int32_t fill = 0, pos = 0;
  int64_t bufStart = 0;  // file offset of buf[0]

  uint32_t fileSize = 0, dataOffset = 0;
  BitmapInfoHeader info{};
  // The file has the 12-byte header, with 16-bit sizes and 3-byte palette entries. The header in
  // info is converted to the 40-byte form all the same.
  bool core = false;
  uint32_t masks[3] = {};
  uint32_t alphaMask = 0;
  bool hasAlphaMask = false;     // the header has room for an alpha mask
  std::vector<uint8_t> palette;  // 4-byte entries
  // Reverses the file's row order on delivery. A top-down file starts with it set, so both kinds
  // of file come out bottom row first unless the caller toggles it.
  bool flip = false;
  bool topDown = false;
  // Output rows handed out so far, and so the index of the next one.
  int32_t delivered = 0;
  uint32_t dataStart = 0;
  int32_t width = 0, height = 0, outWidth = 0, outHeight = 0;
  // Source pixels per output pixel, the same in both directions and 1.0 when nothing is shrunk.
  double scale = 1.0;
  // Bytes of one unpacked source row, padded to a multiple of 4.
  uint32_t rowSize = 0;
  bool tablesBuilt = false;
  std::vector<uint32_t> colMap;
  // One entry per output row. For run-length files an offset of 0 marks a row the data does not
  // describe, and the start column can be above 0 after a delta.
  std::vector<uint32_t> rowOffset, rowStartCol;
  std::vector<uint8_t> srcRow;
  std::vector<uint8_t> pixels;  // RLE decode: one byte per pixel

  // Drops the buffered bytes, so the next Byte call reads from the new place and Offset stays
  // correct.
  bool Seek(uint32_t offset) {
    fill = pos = 0;
    bufStart = offset;
    return CodecStreamSeek(stream, CodecSeekStart, static_cast<int32_t>(offset)) == 0;
  }
  // -1 at the end of the data.
  int32_t Byte() {
    if (pos == fill) {
      // The used-up bytes are added before the refill, which keeps bufStart the file offset of
      // buf[0].
      bufStart += fill;
      fill = CodecStreamRead(stream, buf.data(), kBufSize);
      pos = 0;
      if (fill <= 0) {
        // A failed read can return a negative count. Setting it to 0 keeps pos equal to fill, so
        // further calls try again and return -1 instead of reading buf.
        fill = 0;
        return -1;
      }
    }
    return buf[pos++];
  }
  // File position of the next unread byte, not of the stream, which is usually further on because
  // of the buffering.
  uint32_t Offset() const { return static_cast<uint32_t>(bufStart + pos); }
};

CodecStatus BmpReadHeaderInfo(CodecStream* stream, int32_t* width, int32_t* height, int32_t* bitCount) {
  if (stream == nullptr || width == nullptr || height == nullptr || bitCount == nullptr)
    return CodecBadArgument;
  // The bitmap header follows the 14-byte file header.
  if (CodecStreamSeek(stream, CodecSeekStart, 14) != 0) return CodecStreamError;
  uint8_t h[40];
  if (CodecStreamReadU32(stream, h) != 4) return CodecBadArgument;
  const uint32_t size = Le32(h);
  if (size == 40 || size == 56 || size == 108 || size == 124) {
    if (CodecStreamRead(stream, h + 4, 36) != 36) return CodecBadData;
    // A negative height means rows stored top first, and callers get its magnitude. The smallest
    // int32_t has no positive counterpart, so it is reported as INT32_MAX.
    const int32_t ht = static_cast<int32_t>(Le32(h + 8));
    *width = static_cast<int32_t>(Le32(h + 4));
    *height = ht < 0 ? (ht == INT32_MIN ? INT32_MAX : -ht) : ht;
    *bitCount = Le16(h + 14);
  } else {
    // Other sizes are read in the layout of the 12-byte header without further checks here.
    // BmpDecoderOpen is the one that refuses unknown header sizes.
    if (CodecStreamRead(stream, h + 4, 8) != 8) return CodecBadData;
    *width = Le16(h + 4);
    *height = Le16(h + 6);
    *bitCount = Le16(h + 10);
  }
  return CodecOk;
}

// Expects the stream at the start of the file. Everything is checked in order before the decoder
// is handed over; on failure the output stays null and the unique_ptr frees what was built.
CodecStatus BmpDecoderOpen(CodecStream* stream, BmpDecoder** out) {
  if (stream == nullptr || out == nullptr) return CodecBadArgument;
  *out = nullptr;
  auto d = std::make_unique<BmpDecoder>();
  d->stream = stream;
  d->fill = CodecStreamRead(stream, d->buf.data(), kBufSize);
  if (d->fill < 0) d->fill = 0;
  const uint8_t* b = d->buf.data();
  if (d->fill < 14) return CodecBadData;
  if (Le16(b) != 0x4D42) return CodecUnsupported;
  d->fileSize = Le32(b + 2);
  d->dataOffset = Le32(b + 10);
  if (d->fill < 18) return CodecBadData;
  const uint32_t size = Le32(b + 14);
  if (size != 12 && size != 40 && size != 56 && size != 108 && size != 124) return CodecUnsupported;
  // From here on, fields inside the header can be read without further length checks. A 40-byte
  // header needs 54 bytes in the buffer.
  if (static_cast<uint32_t>(d->fill) < 14 + size) return CodecBadData;
  BitmapInfoHeader& h = d->info;
  // Offset just past the header. It moves on as the parts that follow the header are taken, first
  // the masks and then the palette.
  uint32_t at = 14 + size;
  if (size == 12) {
    d->core = true;
    // The small header is widened to the common form so that later code handles one layout. Fields
    // it lacks stay 0, which means no compression and a full palette.
    h.biSize = 40;
    h.biWidth = Le16(b + 18);
    h.biHeight = Le16(b + 20);
    h.biPlanes = Le16(b + 22);
    h.biBitCount = Le16(b + 24);
  } else {
    std::memcpy(&h, b + 14, 40);
    h.biSize = 40;
    // Every longer header (56 bytes included) is followed by the colour table: its bit masks lie
    // inside it, after the common 40 bytes.
  }
  if (h.biHeight < 0) {
    // This value cannot be negated within int32_t.
    if (h.biHeight == INT32_MIN) return CodecUnsupported;
    h.biHeight = -h.biHeight;
    d->flip = true;
    d->topDown = true;
  }
  const uint32_t bits = h.biBitCount;
  if (h.biWidth <= 0 || h.biHeight == 0) return CodecUnsupported;
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 12 && bits != 16 && bits != 24 &&
      bits != 32)
    return CodecUnsupported;
  if (bits >= 24 && h.biClrUsed != 0) return CodecUnsupported;
  // A palette cannot have more entries than the pixel can number: at most 16 for 4-bit pixels.
  if (bits < 24 && h.biClrUsed > (1u << bits)) return CodecUnsupported;
  // Zero means a full palette in the file format, so an 8-bit file gets 256 entries here.
  if (h.biClrUsed == 0 && bits <= 8) h.biClrUsed = 1u << bits;
  if (h.biCompression == kBitmapCompressionBitFields) {
    if (size > 40) {
      // The longer headers carry their masks inside, right after the common 40 bytes.
      for (int i = 0; i < 3; ++i) d->masks[i] = Le32(b + 54 + 4 * i);
      // Sits right after the three colour masks, at 54 + 12. Even the 56-byte header, which ends
      // at offset 70, holds it completely.
      d->alphaMask = Le32(b + 66);
      d->hasAlphaMask = true;
    } else {
      // With the short header the masks follow it as 12 extra bytes, so the palette begins at 66
      // instead of 54.
      if (static_cast<uint32_t>(d->fill) < at + 12) return CodecBadData;
      for (int i = 0; i < 3; ++i) d->masks[i] = Le32(b + at + 4 * i);
      at += 12;
    }
  }
  const uint32_t colours = h.biClrUsed;
  const uint32_t entry = d->core ? 3 : 4;
  if (colours != 0) {
    // The sum is 64-bit so that a large entry count cannot wrap round and pass the test.
    if (static_cast<uint64_t>(at) + uint64_t{colours} * entry > static_cast<uint64_t>(d->fill))
      return CodecBadData;
    d->palette.assign(size_t{colours} * 4, 0);
    // Three bytes are copied from either entry size, so the fourth byte of each stored entry stays
    // 0 whatever the file holds there.
    for (uint32_t i = 0; i < colours; ++i) std::memcpy(&d->palette[4 * i], b + at + entry * i, 3);
  }
  const uint32_t comp = h.biCompression;
  if (!(comp == kBitmapCompressionNone || comp == kBitmapCompressionBitFields ||
        (comp == kBitmapCompressionRle8 && bits == 8) || (comp == kBitmapCompressionRle4 && bits == 4)))
    return CodecUnsupported;
  // Rows that cannot be addressed with 32-bit offsets are refused before any row buffer is made.
  const uint64_t rowSize =
      (uint64_t{bits == 12 ? 16u : bits} * static_cast<uint32_t>(h.biWidth) + 31) / 32 * 4;
  // The first limit lets row sizes travel as int32_t. The second keeps row number times row size
  // within the 32-bit arithmetic of BuildRowIndex.
  if (rowSize > static_cast<uint64_t>(INT32_MAX) / 2 ||
      rowSize * static_cast<uint32_t>(h.biHeight) > 0xFFFFFFFFull)
    return CodecUnsupported;
  // Rows larger than anything the file could hold are refused before a row buffer is made.
  const int32_t streamSize = CodecStreamGetSize(stream);
  // Plain data must hold at least one full row. A 2-byte run can stand for up to 255 pixels, so
  // run-length rows may be larger than the file: a 1000-byte file allows rows up to 256000 bytes.
  // An unknown stream size gives a limit of 0 and refuses the file.
  const uint64_t limit = streamSize < 0             ? 0
                         : (comp == 1 || comp == 2) ? uint64_t{256} * static_cast<uint32_t>(streamSize)
                                                    : static_cast<uint32_t>(streamSize);
  if (rowSize > limit) return CodecUnsupported;
  // Run-length data reaches at most 255 rows further with every 4-byte delta: rows past what the
  // file can address are refused instead of expanded into blank rows.
  if ((comp == 1 || comp == 2) && static_cast<uint64_t>(static_cast<uint32_t>(h.biHeight)) >
                                      uint64_t{64} * static_cast<uint32_t>(std::max(streamSize, 0)) + 1)
    return CodecBadData;
  // Pictures past the pixel limit are refused before anything is made for their rows.
  if (CodecExceedsPixelLimit(h.biWidth, h.biHeight)) return CodecNoMemory;
  d->rowSize = static_cast<uint32_t>(rowSize);
  d->width = d->outWidth = h.biWidth;
  d->height = d->outHeight = h.biHeight;
  // Files with the small header are read from just behind header and palette: 14 + 12 = 26, or 26
  // + 768 = 794 with 256 colours. Others use the offset stored in the file.
  if (d->core)
    d->dataStart = (bits == 12 || bits == 16 || bits == 24 || bits == 32) ? 26 : 26 + 3 * colours;
  else
    d->dataStart = d->dataOffset;
  if (!d->Seek(d->dataStart)) return CodecStreamError;
  *out = d.release();
  return CodecOk;
}

CodecStatus BmpDecoderClose(BmpDecoder* d) {
  if (d == nullptr) return CodecBadArgument;
  delete d;
  return CodecOk;
}

// Fits the picture into the box in w and h, keeping its proportions, and writes the settled size
// back. It never enlarges. It has to be called before the first BmpDecoderReadRows, which fixes
// the tables.
CodecStatus BmpDecoderSetProperty(BmpDecoder* d, int32_t* w, int32_t* h) {
  if (d == nullptr || w == nullptr || h == nullptr) return CodecBadArgument;
  const int32_t iw = d->width, ih = d->height;
  if (*w <= 0 || *h <= 0 || (*w >= iw && *h >= ih)) {
    d->outWidth = iw;
    d->outHeight = ih;
    d->scale = 1.0;
  } else {
    const double rw = static_cast<double>(iw) / *w, rh = static_cast<double>(ih) / *h;
    // The larger ratio decides, so that both sides fit. For 1000 by 500 into 200 by 200 the ratios
    // are 5 and 2.5, which gives 200 by 100 with a scale of 5.
    if (rw > rh) {
      d->outWidth = *w;
      d->outHeight = static_cast<int32_t>(static_cast<double>(ih) * *w / iw + 0.5);
      d->scale = rw;
    } else {
      d->outHeight = *h;
      d->outWidth = static_cast<int32_t>(static_cast<double>(*h) * iw / ih + 0.5);
      d->scale = rh;
    }
    // Rounding can bring the shorter side to 0: a 1000 by 1 picture made 10 wide would have height
    // 0, and is kept at 1.
    if (d->outWidth < 1) d->outWidth = 1;
    if (d->outHeight < 1) d->outHeight = 1;
    if (d->outWidth > iw) d->outWidth = iw;
    if (d->outHeight > ih) d->outHeight = ih;
  }
  *w = d->outWidth;
  *h = d->outHeight;
  return CodecOk;
}

// Works on top of the order chosen by the header, so a top-down file toggled once is delivered top
// row first.
CodecStatus BmpDecoderToggleFlip(BmpDecoder* d, int32_t flag) {
  if (d != nullptr && flag != 0) d->flip = !d->flip;
  return CodecOk;
}

CodecStatus BmpDecoderGetInfo(BmpDecoder* d, BitmapInfoHeader* out) {
  if (d == nullptr || out == nullptr) return CodecBadArgument;
  *out = d->info;
  out->biWidth = d->outWidth;
  out->biHeight = d->outHeight;
  return CodecOk;
}

// Reports the size in bytes, 4 per entry. The buffer's capacity is not checked, so callers ask
// with a null buffer first and then provide that much room.
CodecStatus BmpDecoderGetPalette(BmpDecoder* d, void* buffer, int32_t* size) {
  if (d == nullptr || size == nullptr) return CodecBadArgument;
  *size = static_cast<int32_t>(d->palette.size());
  if (buffer != nullptr && !d->palette.empty()) std::memcpy(buffer, d->palette.data(), d->palette.size());
  return CodecOk;
}

CodecStatus BmpDecoderIsCoreHeader(BmpDecoder* d, int32_t* value) {
  if (d == nullptr || value == nullptr) return CodecBadArgument;
  *value = d->core ? 1 : 0;
  return CodecOk;
}

// Tells how the file is stored. Toggling the delivery order does not change the answer.
CodecStatus BmpDecoderIsTopDown(BmpDecoder* d, int32_t* value) {
  if (d == nullptr || value == nullptr) return CodecBadArgument;
  *value = d->topDown ? 1 : 0;
  return CodecOk;
}

CodecStatus BmpDecoderGetMasks(BmpDecoder* d, uint32_t masks[3]) {
  if (d == nullptr || masks == nullptr) return CodecBadArgument;
  // Without bit fields the stored masks are just zeros, so the call is refused and the caller
  // falls back on the depth.
  if (d->info.biCompression != kBitmapCompressionBitFields) return CodecRefused;
  std::memcpy(masks, d->masks, sizeof d->masks);
  return CodecOk;
}

CodecStatus BmpDecoderGetAlphaMask(BmpDecoder* d, uint32_t* mask) {
  if (d == nullptr || mask == nullptr) return CodecBadArgument;
  if (d->info.biCompression != kBitmapCompressionBitFields || !d->hasAlphaMask) return CodecRefused;
  *mask = d->alphaMask;
  return CodecOk;
}

namespace {

bool IsRle(const BmpDecoder* d) {
  return d->info.biCompression == kBitmapCompressionRle8 || d->info.biCompression == kBitmapCompressionRle4;
}

// File offset and start column of every source row, in file order.
void BuildRowIndex(BmpDecoder* d, std::vector<uint32_t>* offs, std::vector<uint32_t>* cols) {
  const uint32_t h = static_cast<uint32_t>(d->height);
  // Zero remains for rows that the run-length data ends before or skips, and BmpDecoderReadRows
  // leaves those blank.
  offs->assign(h, 0);
  cols->assign(h, 0);
  if (!IsRle(d)) {
    for (uint32_t r = 0; r < h; ++r) (*offs)[r] = d->dataStart + r * d->rowSize;
    return;
  }
  const bool rle4 = d->info.biCompression == kBitmapCompressionRle4;
  const uint32_t w = static_cast<uint32_t>(d->width);
  d->Seek(d->dataStart);
  (*offs)[0] = d->dataStart;
  uint32_t row = 0, col = 0;
  // Walks through the codes without storing pixels. Row positions cannot be computed for
  // run-length data, and with shrinking or reversed order the rows are needed out of sequence.
  for (;;) {
    const int32_t a = d->Byte();
    const int32_t b = d->Byte();
    if (a < 0 || b < 0) break;
    if (a > 0) {
      col = col + a > w ? w : col + a;
    } else if (b == 0) {
      // End of line. The offset is taken after both code bytes, so it points at the first code of
      // the new row.
      if (++row >= h) break;
      (*offs)[row] = d->Offset();
      col = 0;
    } else if (b == 1) {
      break;
    } else if (b == 2) {
      const int32_t dx = d->Byte(), dy = d->Byte();
      if (dx < 0 || dy < 0) break;
      // A delta moves right by dx and ahead by dy rows. From column 10 of row 2, a delta of 5 and
      // 3 makes row 5 start at column 15, while rows 3 and 4 keep offset 0.
      col = col + dx > w ? w : col + dx;
      if (dy > 0) {
        row += dy;
        if (row >= h) break;
        (*offs)[row] = d->Offset();
        (*cols)[row] = col;
      }
    } else {
      col = col + b > w ? w : col + b;
      // Literal pixels, padded to an even number of bytes. Five 4-bit pixels fill 3 bytes, so 4
      // are skipped.
      uint32_t bytes = rle4 ? (b + 1) / 2 : b;
      if (bytes & 1) ++bytes;
      bool eof = false;
      for (uint32_t i = 0; i < bytes && !eof; ++i) eof = d->Byte() < 0;
      if (eof) break;
    }
  }
  d->Seek(d->dataStart);
}

void BuildTables(BmpDecoder* d) {
  std::vector<uint32_t> offs, cols;
  BuildRowIndex(d, &offs, &cols);
  const uint32_t ow = static_cast<uint32_t>(d->outWidth), oh = static_cast<uint32_t>(d->outHeight);
  d->colMap.resize(ow);
  for (uint32_t i = 0; i < ow; ++i) {
    // Takes the source column at or just before the scaled position: a scale of 2.5 picks columns
    // 0, 2, 5, 7.
    uint32_t c = static_cast<uint32_t>(i * d->scale);
    d->colMap[i] = c < static_cast<uint32_t>(d->width) ? c : static_cast<uint32_t>(d->width) - 1;
  }
  d->rowOffset.resize(oh);
  d->rowStartCol.resize(oh);
  for (uint32_t j = 0; j < oh; ++j) {
    uint32_t r = static_cast<uint32_t>(j * d->scale);
    if (r >= static_cast<uint32_t>(d->height)) r = static_cast<uint32_t>(d->height) - 1;
    d->rowOffset[j] = offs[r];
    d->rowStartCol[j] = cols[r];
  }
  // Offsets and start columns describe the same rows, so they must be reversed together.
  if (d->flip) {
    std::reverse(d->rowOffset.begin(), d->rowOffset.end());
    std::reverse(d->rowStartCol.begin(), d->rowStartCol.end());
  }
  d->tablesBuilt = true;
}

// Decodes one RLE row into d->pixels (one byte per pixel). 0, or 3 when the data runs out.
CodecStatus DecodeRleRow(BmpDecoder* d, uint32_t startCol) {
  const bool rle4 = d->info.biCompression == kBitmapCompressionRle4;
  const uint32_t w = static_cast<uint32_t>(d->width);
  // Pixels that the codes jump over or leave out keep the value 0.
  std::fill(d->pixels.begin(), d->pixels.end(), 0);
  uint32_t col = startCol;
  auto put = [&](uint32_t v) {
    // Pixels past the right edge are dropped but still counted, so the input is read to the end of
    // its run.
    if (col < w) d->pixels[col] = static_cast<uint8_t>(v);
    ++col;
  };
  for (;;) {
    const int32_t a = d->Byte(), b = d->Byte();
    if (a < 0 || b < 0) return CodecUnsupported;
    if (a > 0) {
      // In 4-bit files a run alternates between the two halves of its byte, high half first: count
      // 3 with 0x12 gives 1, 2, 1.
      for (int32_t i = 0; i < a && col < w; ++i) put(rle4 ? ((i & 1) ? (b & 15) : (b >> 4)) : b);
      // An earlier literal run may have carried col beyond the width.
      if (col > w) col = w;
    } else if (b == 0 || b == 1) {
      return CodecOk;
    } else if (b == 2) {
      const int32_t dx = d->Byte(), dy = d->Byte();
      if (dx < 0 || dy < 0) return CodecUnsupported;
      col = col + dx > w ? w : col + dx;
      // The delta leaves this row. Its landing place was recorded by BuildRowIndex as the start of
      // the lower row.
      if (dy > 0) return CodecOk;
    } else {
      const uint32_t bytes = rle4 ? (b + 1) / 2 : b;
      for (uint32_t i = 0; i < bytes; ++i) {
        const int32_t v = d->Byte();
        if (v < 0) return CodecUnsupported;
        if (rle4) {
          put(v >> 4);
          // With an odd count the last low half is filler. For 3 pixels in 2 bytes, the second
          // byte gives only its high half.
          if (2 * i + 1 < static_cast<uint32_t>(b)) put(v & 15);
        } else {
          put(v);
        }
      }
      if (bytes & 1)
        if (d->Byte() < 0) return CodecUnsupported;
    }
  }
}

// Copies the chosen columns of one unpacked row. The 1- and 4-bit cases set bits with OR, so dst
// must be zeroed beforehand.
void PickColumns(const BmpDecoder* d, const uint8_t* src, uint8_t* dst) {
  const uint32_t bits = d->info.biBitCount;
  // At full width both rows have the same padded size, so the row is copied whole.
  if (d->outWidth == d->width) {
    std::memcpy(dst, src, d->rowSize);
    return;
  }
  for (uint32_t i = 0; i < static_cast<uint32_t>(d->outWidth); ++i) {
    const uint32_t c = d->colMap[i];
    switch (bits) {
      case 1:
        // The leftmost pixel is the highest bit: column 10 is bit 0x20 of byte 1.
        if (src[c >> 3] & (0x80 >> (c & 7))) dst[i >> 3] |= static_cast<uint8_t>(0x80 >> (i & 7));
        break;
      case 4: {
        const uint8_t v = (c & 1) ? (src[c >> 1] & 15) : (src[c >> 1] >> 4);
        dst[i >> 1] |= static_cast<uint8_t>((i & 1) ? v : v << 4);
        break;
      }
      case 8:
        dst[i] = src[c];
        break;
      case 16:
        std::memcpy(dst + 2 * i, src + 2 * c, 2);
        break;
      case 24:
        std::memcpy(dst + 3 * i, src + 3 * c, 3);
        break;
      case 32:
        std::memcpy(dst + 4 * i, src + 4 * c, 4);
        break;
      default:
        break;
    }
  }
}

}  // namespace

// Delivers up to count rows from where the last call stopped. The caller's buffer must hold them
// at the output row size, padded to 4 bytes. firstIndex gets the index of the first row and
// delivered the number of complete ones.
CodecStatus BmpDecoderReadRows(BmpDecoder* d, uint8_t* rows, int32_t count, int32_t* firstIndex,
                               int32_t* delivered) {
  if (d == nullptr || rows == nullptr || firstIndex == nullptr || delivered == nullptr)
    return CodecBadArgument;
  *delivered = 0;
  *firstIndex = d->delivered;
  const int32_t left = d->outHeight - d->delivered;
  const int32_t n = count < left ? count : left;
  // A request for no rows is an error, whereas asking again after the last row succeeds with 0
  // rows.
  if (n <= 0) return count <= 0 ? CodecBadArgument : CodecOk;
  const uint32_t bits = d->info.biBitCount == 12 ? 16 : d->info.biBitCount;
  const size_t outRow = (size_t{bits} * static_cast<uint32_t>(d->outWidth) + 31) / 32 * 4;
  // The zeros are needed: they serve as the padding, as the blank rows of run-length files, and as
  // the base for the bits that PickColumns sets.
  std::memset(rows, 0, outRow * static_cast<size_t>(n));
  if (!d->tablesBuilt) {
    BuildTables(d);
    d->srcRow.assign(d->rowSize, 0);
  }
  if (IsRle(d) && d->pixels.empty()) d->pixels.assign(static_cast<size_t>(d->width), 0);
  for (int32_t k = 0; k < n; ++k) {
    const uint32_t j = static_cast<uint32_t>(d->delivered + k);
    uint8_t* dst = rows + outRow * static_cast<size_t>(k);
    const uint32_t off = d->rowOffset[j];
    if (!IsRle(d)) {
      CodecStatus st = CodecOk;
      // Every row is sought separately, since neighbouring output rows may be far apart or in
      // reverse order in the file. This goes to the stream directly, past the Byte buffer.
      if (CodecStreamSeek(d->stream, CodecSeekStart, static_cast<int32_t>(off)) != 0)
        st = CodecStreamError;
      else if (CodecStreamRead(d->stream, d->srcRow.data(), static_cast<int32_t>(d->rowSize)) !=
               static_cast<int32_t>(d->rowSize))
        st = CodecBadData;
      if (st != CodecOk) {
        // Counts the rows finished before the failure, so a further call starts again at the row
        // that failed.
        d->delivered += k;
        *delivered = k;
        return st;
      }
    } else {
      *delivered = k;
      // The data has nothing for this row. It counts as delivered and stays zero from the clearing
      // above.
      if (off == 0) {
        *delivered = k + 1;
        continue;
      }
      if (!d->Seek(off)) return CodecStreamError;
      if (const CodecStatus st = DecodeRleRow(d, d->rowStartCol[j]); st != CodecOk) {
        d->delivered += k;
        *delivered = k;
        return st;
      }
      // The decoded pixels are packed back into the file's own depth, so PickColumns treats them
      // like uncompressed rows. Two 4-bit pixels, 1 and 2, become the byte 0x12.
      std::fill(d->srcRow.begin(), d->srcRow.end(), 0);
      const bool rle4 = d->info.biCompression == kBitmapCompressionRle4;
      for (uint32_t x = 0; x < static_cast<uint32_t>(d->width); ++x) {
        if (rle4)
          d->srcRow[x >> 1] |= static_cast<uint8_t>((x & 1) ? d->pixels[x] : d->pixels[x] << 4);
        else
          d->srcRow[x] = d->pixels[x];
      }
    }
    PickColumns(d, d->srcRow.data(), dst);
  }
  d->delivered += n;
  *delivered = n;
  return CodecOk;
}
