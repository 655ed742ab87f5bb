/*
 * Writes a bitmap into a seekable stream in two passes: headers with sizes of 0 go out ahead of
 * the first mask, table or pixel byte, and closing seeks back to fill in the real ones. Pixel data
 * takes one of three paths: plain and bit-field rows are gathered in a buffer or appended
 * directly, RLE rows are encoded byte by byte into that buffer, and top-row-first rows go into a
 * zero-filled area reserved for the whole image. The paths share one data offset, which masks and
 * tables push forward, so these and the mode settings belong before the first row.
 */
#include "codec/bmp/BmpEncoder.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {
constexpr int32_t kBufSize = 10240;

void Le16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
}  // namespace

struct BmpEncoder {
  CodecStream* stream = nullptr;
  BitmapInfoHeader header{};
  // Goes into the compression field of the 40-byte header as it is: 0 uncompressed, 1 RLE8, 2
  // RLE4, 3 bit fields.
  uint32_t mode = 0;
  // Pixel bytes accepted so far, those still in buf included; after Reserve, the size of the whole
  // area.
  uint32_t pixelBytes = 0;
  uint32_t dataOffset = 0;
  bool core = false;
  int32_t held = 0;
  uint32_t written = 0;  // pixel bytes already written from the buffer
  std::vector<uint8_t> buf = std::vector<uint8_t>(kBufSize);
  int32_t rowsPlaced = 0;
  bool topDown = false;
  bool reserved = false;
  bool headersWritten = false;
  uint32_t masks[3] = {};
  bool hasPalette = false;
  int32_t rleRows = 0;
  CodecStatus failure = CodecOk;

  // Rows are padded to groups of 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 gives 3
  // groups, so 12 bytes.
  uint32_t RowSize() const {
    return (uint32_t{header.biBitCount} * static_cast<uint32_t>(header.biWidth) + 31) / 32 * 4;
  }
  uint32_t Height() const {
    return static_cast<uint32_t>(header.biHeight < 0 ? -header.biHeight : header.biHeight);
  }

  CodecStatus Write(const void* p, uint32_t n) {
    if (n == 0) return CodecOk;
    return CodecStreamWrite(stream, p, static_cast<int32_t>(n)) == static_cast<int32_t>(n) ? CodecOk
                                                                                           : CodecWriteError;
  }
  CodecStatus WriteFileHeader(uint32_t fileSize, uint32_t offset) {
    uint8_t h[14] = {'B', 'M'};
    Le32(h + 2, fileSize);
    Le32(h + 10, offset);
    if (CodecStreamSeek(stream, CodecSeekStart, 0) != 0) return CodecStreamError;
    return Write(h, 14);
  }
  CodecStatus WriteInfoHeader() {
    if (CodecStreamSeek(stream, CodecSeekStart, 14) != 0) return CodecStreamError;
    if (core) {
      uint8_t h[12];
      Le32(h, 12);
      Le16(h + 4, static_cast<uint32_t>(header.biWidth));
      Le16(h + 6, static_cast<uint32_t>(header.biHeight));
      Le16(h + 8, header.biPlanes);
      Le16(h + 10, header.biBitCount);
      return Write(h, 12);
    }
    BitmapInfoHeader h = header;
    h.biSize = 40;
    h.biCompression = mode;
    h.biSizeImage = pixelBytes;
    return Write(&h, 40);
  }
  CodecStatus WriteHeaders() {
    if (headersWritten) return CodecOk;
    headersWritten = true;
    CodecStatus st = WriteFileHeader(0, 0);
    if (st == CodecOk) st = WriteInfoHeader();
    if (st == CodecOk && header.biBitCount == 8 && !hasPalette) {
      // Grey table, replaced later if a colour table is given.
      uint8_t grey[1024];
      const uint32_t entry = core ? 3 : 4;
      for (uint32_t i = 0; i < 256; ++i) {
        grey[entry * i] = grey[entry * i + 1] = grey[entry * i + 2] = static_cast<uint8_t>(i);
        if (entry == 4) grey[4 * i + 3] = 0;
      }
      st = Write(grey, 256 * entry);
    }
    // The position is asked for rather than added up, as it depends on header and table: 54 after
    // a bare 40-byte header, 1078 with the grey table behind it.
    const int32_t at = CodecStreamTell(stream);
    dataOffset = at > 0 ? static_cast<uint32_t>(at) : 0;
    return st;
  }
  // Writes zeros from the current position, which therefore has to be dataOffset. Rows can
  // afterwards be placed in any part of the area by seeking. Chunks of at most 0xE000 bytes spare
  // a buffer as large as the image.
  CodecStatus Reserve() {
    if (reserved) return CodecOk;
    reserved = true;
    const uint64_t total = uint64_t{RowSize()} * Height();
    std::vector<uint8_t> zeros(total < 0xE000 ? static_cast<size_t>(total) : 0xE000, 0);
    for (uint64_t done = 0; done < total;) {
      const uint32_t n = static_cast<uint32_t>(total - done < 0xE000 ? total - done : 0xE000);
      if (CodecStatus st = Write(zeros.data(), n); st != CodecOk) return st;
      done += n;
    }
    pixelBytes = static_cast<uint32_t>(total);
    return CodecOk;
  }
  // Buffered bytes belong at dataOffset + written. A failed write still empties the buffer, but
  // written advances only on success.
  CodecStatus Flush() {
    if (held == 0) return CodecOk;
    if (CodecStreamSeek(stream, CodecSeekStart, static_cast<int32_t>(dataOffset + written)) != 0)
      return CodecStreamError;
    const CodecStatus st = Write(buf.data(), static_cast<uint32_t>(held));
    if (st == CodecOk) written += static_cast<uint32_t>(held);
    held = 0;
    return st;
  }
  // RLE output goes through the buffer used as a ring.
  CodecStatus Emit(uint8_t v) {
    buf[static_cast<size_t>(held++)] = v;
    ++pixelBytes;
    // Flushing as soon as the buffer is full keeps held below kBufSize between calls, so the next
    // byte has room.
    if (held == kBufSize) return Flush();
    return CodecOk;
  }
};

namespace {

// Writes pending literals: more than 3 as an absolute run, otherwise as runs of 1.
CodecStatus Literals(BmpEncoder* e, const uint8_t* p, uint32_t n, bool rle4) {
  CodecStatus st = CodecOk;
  // An absolute run is a 0 followed by its count, but after a 0 the values 0, 1 and 2 mean end of
  // row, end of bitmap and delta. Short stretches therefore become runs of 1.
  if (n > 3) {
    st = e->Emit(0);
    // RLE4 counts pixels, two to a value; at most 127 values arrive here, so the doubled count of
    // 254 still fits a byte.
    if (st == CodecOk) st = e->Emit(static_cast<uint8_t>(rle4 ? 2 * n : n));
    for (uint32_t i = 0; i < n && st == CodecOk; ++i) st = e->Emit(p[i]);
    if (st == CodecOk && (n & 1)) st = e->Emit(0);
  } else {
    for (uint32_t i = 0; i < n && st == CodecOk; ++i) {
      st = e->Emit(rle4 ? 2 : 1);
      if (st == CodecOk) st = e->Emit(p[i]);
    }
  }
  return st;
}

// One row of values (RLE8 pixels or RLE4 pixel pairs); the pair count doubles for RLE4.
CodecStatus EncodeRleRow(BmpEncoder* e, const uint8_t* v, uint32_t n, bool rle4) {
  const uint32_t maxRun = rle4 ? 127 : 255;
  CodecStatus st = CodecOk;
  uint32_t litStart = 0;
  uint32_t i = 0;
  while (i < n && st == CodecOk) {
    // Find a run starting at i.
    uint32_t j = i + 1;
    while (j < n && v[j] == v[i] && j - i < maxRun) ++j;
    const uint32_t len = j - i;
    if (len >= 2) {
      if (i > litStart) {
        for (uint32_t s = litStart; s < i && st == CodecOk; s += maxRun)
          st = Literals(e, v + s, (i - s) < maxRun ? i - s : maxRun, rle4);
      }
      const bool trailing = j == n;
      // A run of zeros that reaches the end of the row is left out, which relies on readers
      // leaving skipped pixels at 0. Of 300 zeros in RLE8 the first 255 are still written, because
      // that run stops short of the end; the other 45 are dropped.
      if (!(trailing && v[i] == 0)) {
        if (st == CodecOk) st = e->Emit(static_cast<uint8_t>(rle4 ? 2 * len : len));
        if (st == CodecOk) st = e->Emit(v[i]);
      }
      i = j;
      litStart = i;
    } else {
      ++i;
      if (i - litStart == maxRun) {
        st = Literals(e, v + litStart, maxRun, rle4);
        litStart = i;
      }
    }
  }
  if (st == CodecOk && n > litStart) {
    const uint32_t end = n;
    st = Literals(e, v + litStart, end - litStart, rle4);
  }
  return st;
}

}  // namespace

CodecStatus BmpEncoderOpen(CodecStream* stream, const BitmapInfoHeader* header, BmpEncoder** out) {
  if (stream == nullptr || header == nullptr || out == nullptr) return CodecBadArgument;
  *out = nullptr;
  const uint32_t bits = header->biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return CodecUnsupported;
  if (header->biWidth <= 0 || header->biHeight <= 0) return CodecBadArgument;
  // Stream positions are signed 32-bit numbers, so more pixel data than they can reach is refused.
  // The 64-bit product cannot wrap for a positive int32_t width and height.
  if ((uint64_t{bits} * static_cast<uint32_t>(header->biWidth) + 31) / 32 * 4 *
          static_cast<uint32_t>(header->biHeight) >
      0x7FFFFFFFull)
    return CodecUnsupported;
  auto e = std::make_unique<BmpEncoder>();
  e->stream = stream;
  e->header = *header;
  e->header.biPlanes = 1;
  e->header.biCompression = kBitmapCompressionNone;
  *out = e.release();
  return CodecOk;
}

// Belongs before the first call that writes headers, since the header length decides where table
// and pixels start.
CodecStatus BmpEncoderSetFlag(BmpEncoder* e, int32_t flag) {
  if (e == nullptr) return CodecBadArgument;
  e->core = flag != 0;
  return CodecOk;
}

CodecStatus BmpEncoderCheckPixelFormat(int32_t* format) {
  if (format == nullptr) return CodecBadArgument;
  const int32_t f = *format;
  if (!(f == 2 || (f >= 22 && f <= 25) || f == 29 || f == 37)) *format = 2;
  return CodecOk;
}

CodecStatus BmpEncoderCheckPixelFormat(BmpEncoder*, int32_t* format) {
  return BmpEncoderCheckPixelFormat(format);
}

// Despite the name nothing ends here: rows can still follow, and BmpEncoderClose is still needed.
CodecStatus BmpEncoderFinish(BmpEncoder* e) {
  return BmpEncoderSetTopDownInput(e);
}

CodecStatus BmpEncoderSetMode(BmpEncoder* e, int32_t mode) {
  // RLE rows vary in length, so they have no fixed place in an area reserved for top-row-first
  // input.
  if (e == nullptr || e->topDown) return CodecBadArgument;
  if (mode == 1 || mode == 2) e->mode = static_cast<uint32_t>(mode);
  return CodecOk;
}

CodecStatus BmpEncoderWriteMasks(BmpEncoder* e, const uint32_t masks[3]) {
  if (e == nullptr || masks == nullptr || e->topDown ||
      (e->header.biBitCount != 16 && e->header.biBitCount != 32))
    return CodecBadArgument;
  // Set ahead of the headers so that their compression field already announces the masks that
  // follow them.
  e->mode = 3;
  std::memcpy(e->masks, masks, 12);
  if (CodecStatus st = e->WriteHeaders(); st != CodecOk) return st;
  uint8_t m[12];
  for (int i = 0; i < 3; ++i) Le32(m + 4 * i, masks[i]);
  const CodecStatus st = e->Write(m, 12);
  if (st == CodecOk) e->dataOffset += 12;
  return st;
}

CodecStatus BmpEncoderSetPalette(BmpEncoder* e, const uint8_t* entries) {
  if (e == nullptr || entries == nullptr || e->header.biBitCount >= 16) return CodecBadArgument;
  const uint32_t bits = e->header.biBitCount;
  // Given before the headers, the table takes the grey table's place.
  const bool before = !e->headersWritten;
  e->hasPalette = true;
  if (CodecStatus st = e->WriteHeaders(); st != CodecOk) return st;
  if (!before && bits == 8) {
    // The grey table is already out; the given one overwrites it in place.
    e->dataOffset -= 256 * (e->core ? 3u : 4u);
    if (CodecStreamSeek(e->stream, CodecSeekStart, static_cast<int32_t>(e->dataOffset)) != 0)
      return CodecStreamError;
  }
  // A core header has no colour count, so its table has 2 to the power of bits entries, 16 for 4
  // bits. Otherwise a biClrUsed other than 0 decides.
  uint32_t count = e->core ? (1u << bits) : (e->header.biClrUsed ? e->header.biClrUsed : 1u << bits);
  if (count > 256) count = 256;
  std::vector<uint8_t> out;
  for (uint32_t i = 0; i < count; ++i)
    out.insert(out.end(), entries + 4 * i, entries + 4 * i + (e->core ? 3 : 4));
  CodecStatus st = e->Write(out.data(), static_cast<uint32_t>(out.size()));
  if (st == CodecOk) e->dataOffset += static_cast<uint32_t>(out.size());
  if (st == CodecOk && e->topDown) st = e->Reserve();
  return st;
}

CodecStatus BmpEncoderSetTopDownInput(BmpEncoder* e) {
  if (e == nullptr || e->mode != 0) return CodecBadArgument;
  e->topDown = true;
  // Until the headers are out the data offset is unknown; reserving is then left to the palette
  // call or the first rows.
  if (e->headersWritten) return e->Reserve();
  return CodecOk;
}

CodecStatus BmpEncoderWriteRows(BmpEncoder* e, int32_t, int32_t count, const uint8_t* rows, int32_t* taken) {
  if (e == nullptr || rows == nullptr || count <= 0 || taken == nullptr) return CodecBadArgument;
  *taken = 0;
  if (CodecStatus st = e->WriteHeaders(); st != CodecOk) return st;
  const uint32_t rowSize = e->RowSize();
  if (e->topDown) {
    if (CodecStatus st = e->Reserve(); st != CodecOk) return st;
    // Lowest file row this block covers. With height 10, 4 rows placed and count 2, it is 4: input
    // row 5 goes to file row 4 and input row 4 to file row 5, which is why the loop below runs
    // backwards. A negative result means more rows than the image has.
    const int64_t first = static_cast<int64_t>(e->Height()) - e->rowsPlaced - count;
    if (first < 0) return CodecBadArgument;
    if (CodecStreamSeek(e->stream, CodecSeekStart, static_cast<int32_t>(e->dataOffset + first * rowSize)) !=
        0)
      return CodecStreamError;
    for (int32_t k = count - 1; k >= 0; --k)
      if (CodecStatus st = e->Write(rows + size_t{rowSize} * static_cast<uint32_t>(k), rowSize);
          st != CodecOk)
        return st;
    e->rowsPlaced += count;
    *taken = count;
    return CodecOk;
  }
  if (e->mode == 1 || e->mode == 2) {
    const bool rle4 = e->mode == 2;
    if (e->header.biBitCount != (rle4 ? 4 : 8)) return CodecUnsupported;
    const uint32_t w = static_cast<uint32_t>(e->header.biWidth);
    // An odd width rounds up to a whole pair: 9 pixels are 5 values, the last one including the
    // filler half.
    const uint32_t n = rle4 ? (w + 1) / 2 : w;
    for (int32_t k = 0; k < count; ++k) {
      CodecStatus st = EncodeRleRow(e, rows + size_t{rowSize} * static_cast<uint32_t>(k), n, rle4);
      ++e->rleRows;
      const bool last = e->rleRows >= static_cast<int32_t>(e->Height());
      if (st == CodecOk) st = e->Emit(0);
      if (st == CodecOk) st = e->Emit(last ? 1 : 0);
      if (st != CodecOk) return st;
      *taken = k + 1;
    }
    return CodecOk;
  }
  const uint32_t block = rowSize * static_cast<uint32_t>(count);
  // A block larger than the buffer is written directly, after a flush so that earlier rows stay in
  // front of it.
  if (block > static_cast<uint32_t>(kBufSize)) {
    if (CodecStatus st = e->Flush(); st != CodecOk) return st;
    if (CodecStreamSeek(e->stream, CodecSeekStart, static_cast<int32_t>(e->dataOffset + e->written)) != 0)
      return CodecStreamError;
    if (CodecStatus st = e->Write(rows, block); st != CodecOk) return st;
    e->written += block;
  } else {
    if (e->held + static_cast<int32_t>(block) > kBufSize - 1)
      if (CodecStatus st = e->Flush(); st != CodecOk) return st;
    std::memcpy(e->buf.data() + e->held, rows, block);
    e->held += static_cast<int32_t>(block);
  }
  e->pixelBytes += block;
  *taken = count;
  return CodecOk;
}

CodecStatus BmpEncoderClose(BmpEncoder* e) {
  if (e == nullptr) return CodecBadArgument;
  // Frees the encoder on each way out, failures included; the stream stays open and remains the
  // caller's.
  std::unique_ptr<BmpEncoder> owned(e);
  CodecStatus st = e->WriteHeaders();
  if (st == CodecOk) st = e->Flush();
  // A file that received fewer rows than its header promises is not complete: its sizes stay 0
  // so that no reader takes it for a whole image.
  const bool complete = e->topDown ? e->rowsPlaced >= static_cast<int32_t>(e->Height())
                        : (e->mode == 1 || e->mode == 2)
                            ? e->rleRows >= static_cast<int32_t>(e->Height())
                            : e->pixelBytes >= uint64_t{e->RowSize()} * e->Height();
  if (st == CodecOk && !complete) st = CodecBadArgument;
  if (st == CodecOk) st = e->WriteFileHeader(e->dataOffset + e->pixelBytes, e->dataOffset);
  if (st == CodecOk) st = e->WriteInfoHeader();
  return st;
}
