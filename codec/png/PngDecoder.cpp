/*
 * Opens a PNG stream by parsing its chunks up to the first IDAT, then answers properties and
 * delivers rows from the state gathered on the way. The handlers of known chunks check the chunk
 * order through the mode bits and record usable content in the valid bits, and their Verdict tells
 * ReadHeader whether to go on. PngDecoderOpen turns the result into a bitmap header and prepares
 * the row buffers. Output size and mode are set after that, and the row flags built for a reduced
 * height decide which source rows PngDecoderReadRows discards.
 */
#include "codec/png/PngDecoder.h"

#include <climits>
#include <cstring>

#include "codec/png/PngReadState.h"

namespace {

constexpr uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// CRC-32 of the chunks, eight bytes a step ("slicing by eight"): t[0] is the classic byte table,
// t[k][n] the CRC of byte n followed by k zero bytes.
constexpr uint32_t kCrcPolynomial = 0xEDB88320u;
struct CrcTable {
  uint32_t t[8][256];
  CrcTable() {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      // The polynomial is in its bit-reversed form, so bits leave at the low end and the shift
      // goes right.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? kCrcPolynomial ^ (c >> 1) : c >> 1;
      t[0][n] = c;
    }
    // Each further table feeds one more zero byte through t[0], which therefore has to be complete
    // before this loop.
    for (uint32_t n = 0; n < 256; ++n)
      for (int k = 1; k < 8; ++k) t[k][n] = t[0][t[k - 1][n] & 0xFF] ^ (t[k - 1][n] >> 8);
  }
};

uint32_t Be32(const uint8_t* p) {
  // The widening comes before the shift because a byte of 0x80 or more shifted by 24 would
  // overflow a signed int.
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint16_t Be16(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

bool TypeIs(const uint8_t* type, const char* name) {
  return std::memcmp(type, name, 4) == 0;
}

bool IsLetter(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// After Done the stream stands at the next chunk's length field; Failure ends the header parse.
enum class Verdict { Done, Failure, ImageData };

// A short read counts as failure, and a length of 0 succeeds without touching the stream.
bool ReadExact(PngReadState* s, void* buffer, uint32_t n) {
  return n == 0 || CodecStreamRead(s->stream, buffer, static_cast<int32_t>(n)) == static_cast<int32_t>(n);
}

// Moves past the chunk's data and checksum without reading them.
Verdict Skip(PngReadState* s, uint32_t length) {
  // Keeps length + 4 within the signed offset that the seek takes.
  if (length > static_cast<uint32_t>(INT32_MAX) - 4) return Verdict::Failure;
  return CodecStreamSeek(s->stream, CodecSeekCurrent, static_cast<int32_t>(length + 4)) == 0
             ? Verdict::Done
             : Verdict::Failure;
}

// Reads a chunk's data and its checksum; false for a short read or a checksum mismatch.
bool ReadChunkData(PngReadState* s, uint8_t* data, uint32_t length) {
  uint8_t crc[4];
  if (!ReadExact(s, data, length) || !ReadExact(s, crc, 4)) return false;
  // The checksum covers the chunk type and the data but not the length. PngCrc32 does no inversion
  // of its own, so two calls can be chained between the all-ones start and the final XOR.
  uint32_t c = PngCrc32(0xFFFFFFFFu, s->chunkType, 4);
  c = PngCrc32(c, data, length) ^ 0xFFFFFFFFu;
  return c == Be32(crc);
}

// Stores the reason along with the verdict. PngDecoderFailureStatus later maps a stored reason to
// a codec status, while a failure without one passes the raw result on.
Verdict Fail(PngReadState* s, uint8_t status) {
  s->status = status;
  return Verdict::Failure;
}

Verdict HandleIhdr(PngReadState* s, uint32_t length) {
  if ((s->mode & PngModeIhdr) || length != 13) return Fail(s, PngStatusIhdr);
  s->mode |= PngModeIhdr;
  uint8_t d[13];
  if (!ReadChunkData(s, d, 13)) return Verdict::Failure;
  const uint32_t width = Be32(d);
  const uint32_t height = Be32(d + 4);
  const uint8_t depth = d[8], type = d[9], compression = d[10], filter = d[11], interlace = d[12];
  uint8_t channels = 0;
  switch (type) {
    case 0:
      channels = 1;
      break;
    case 2:
      channels = 3;
      break;
    case 3:
      channels = 1;
      break;
    case 4:
      channels = 2;
      break;
    case 6:
      channels = 4;
      break;
    // An unknown colour type keeps 0 channels, which the header check below refuses.
    default:
      break;
  }
  const bool depthOk = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
  if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu || width > 0x1FFFFF7Eu ||
      !depthOk || channels == 0 || (type == 3 && depth > 8) ||
      ((type == 2 || type == 4 || type == 6) && depth < 8) || interlace > 1 || compression != 0 ||
      filter != 0)
    return Fail(s, PngStatusBadHeader);
  const uint32_t pixelDepth = uint32_t{depth} * channels;
  // Packed pixels round up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2. The 64-bit
  // arithmetic keeps large widths from wrapping before the limit check.
  const uint64_t rowBytes =
      pixelDepth < 8 ? (uint64_t{width} * pixelDepth + 7) / 8 : uint64_t{width} * (pixelDepth / 8);
  // Rows that do not fit the buffers' 31-bit sizes are refused before anything is allocated.
  if (rowBytes > static_cast<uint64_t>(INT32_MAX) / 2) return Fail(s, PngStatusBadHeader);
  if (CodecExceedsPixelLimit(width, height)) return Fail(s, PngStatusTooLarge);
  // The state receives the header fields only after all checks have passed.
  s->width = width;
  s->height = height;
  s->bitDepth = depth;
  s->colorType = type;
  s->filterMethod = filter;
  s->interlace = interlace;
  s->channels = channels;
  s->pixelDepth = static_cast<uint8_t>(pixelDepth);
  // Covers a real alpha channel only; transparency from a tRNS chunk shows in transCount.
  s->hasAlpha = (type == 4 || type == 6) ? 1 : 0;
  s->fullRowBytes = static_cast<uint32_t>(rowBytes);
  return Verdict::Done;
}

Verdict HandlePlte(PngReadState* s, uint32_t length) {
  if (!(s->mode & PngModeIhdr)) return Fail(s, PngStatusPlteBeforeIhdr);
  if (s->mode & PngModeData) return Fail(s, PngStatusPlteAfterData);
  if (s->mode & PngModePlte) return Fail(s, PngStatusSecondPlte);
  s->mode |= PngModePlte;
  // Grey images make no use of a palette, so its content is passed over, though the mode bit above
  // still counts it for the order checks.
  if (s->colorType == 0 || s->colorType == 4) return Skip(s, length);
  // At most 256 entries of 3 bytes. A bad length is fatal only for colour type 3, whose pixels are
  // indices into this table.
  if (length > 768 || length % 3 != 0) {
    if (s->colorType == 3) return Fail(s, PngStatusPlteLength);
    return Skip(s, length);
  }
  uint8_t d[768];
  if (!ReadChunkData(s, d, length)) return Verdict::Failure;
  s->paletteCount = static_cast<uint16_t>(length / 3);
  if ((s->valid & PngValidTrns) && s->transCount > s->paletteCount) s->transCount = s->paletteCount;
  for (uint32_t i = 0; i < s->paletteCount; ++i) {
    // File triples are R, G, B and the table holds B, G, R, so 10 20 30 is stored as 30 20 10. The
    // fourth byte, alpha, is left alone and stays 255 unless tRNS changes it.
    s->colorTable[i][0] = d[3 * i + 2];
    s->colorTable[i][1] = d[3 * i + 1];
    s->colorTable[i][2] = d[3 * i];
  }
  s->valid |= PngValidPlte;
  return Verdict::Done;
}

Verdict HandleTrns(PngReadState* s, uint32_t length) {
  if (!(s->mode & PngModeIhdr)) return Fail(s, PngStatusTrnsBeforeIhdr);
  if ((s->mode & PngModeData) || (s->valid & PngValidTrns)) return Skip(s, length);
  uint8_t d[256];
  if (s->colorType == 0) {
    if (length != 2) return Skip(s, length);
    if (!ReadChunkData(s, d, 2)) return Verdict::Failure;
    uint32_t grey = Be16(d);
    // Samples of 16 bits count as 8 in the output, so the key keeps its high byte: 0x1234 becomes
    // 0x12.
    if (s->bitDepth == 16) grey >>= 8;
    s->transCount = 1;
    // At lower depths the two-byte key can exceed 255, which is no index into the colour table; it
    // is then left without the valid bit.
    if (grey > 255) return Verdict::Done;
    s->trans.grey = static_cast<uint16_t>(grey);
    s->trGrey = static_cast<uint8_t>(grey);
    s->colorTable[grey][3] = 0;
    s->valid |= PngValidTrns;
  } else if (s->colorType == 2) {
    if (length != 6) return Skip(s, length);
    if (!ReadChunkData(s, d, 6)) return Verdict::Failure;
    s->trans.red = Be16(d);
    s->trans.green = Be16(d + 2);
    s->trans.blue = Be16(d + 4);
    s->transCount = 1;
    s->valid |= PngValidTrns;
  } else if (s->colorType == 3) {
    // paletteCount is 0 until PLTE has been read, so a tRNS chunk that precedes the palette is
    // skipped here. Fewer alphas than colours are fine: the remaining entries stay opaque.
    if (length < 1 || length > 256 || length > s->paletteCount) return Skip(s, length);
    if (!ReadChunkData(s, d, length)) return Verdict::Failure;
    s->transCount = static_cast<uint16_t>(length);
    for (uint32_t i = 0; i < length; ++i) s->colorTable[i][3] = d[i];
    s->valid |= PngValidTrns;
  } else {
    return Skip(s, length);
  }
  return Verdict::Done;
}

Verdict HandleBkgd(PngReadState* s, uint32_t length) {
  if (!(s->mode & PngModeIhdr)) return Fail(s, PngStatusBkgdBeforeIhdr);
  // A palette background is an index that is resolved to a colour below, so PLTE has to come
  // first.
  if ((s->mode & PngModeData) || (s->colorType == 3 && !(s->mode & PngModePlte))) return Skip(s, length);
  const uint32_t expected = s->colorType == 3 ? 1 : (s->colorType == 0 || s->colorType == 4) ? 2 : 6;
  if (length != expected) return Skip(s, length);
  uint8_t d[6];
  if (!ReadChunkData(s, d, length)) return Verdict::Failure;
  PngBackground& bg = s->background;
  if (s->colorType == 3) {
    bg.index = d[0];
    // Without the valid bit FinishHeader replaces the background with its default, so an index
    // outside the palette has no effect.
    if (s->paletteCount != 0 && bg.index >= s->paletteCount) return Verdict::Done;
    if (s->paletteCount == 0) {
      bg.red = bg.green = bg.blue = 0;
    } else {
      // The table is in B, G, R order, so red is byte 2.
      bg.red = s->colorTable[bg.index][2];
      bg.green = s->colorTable[bg.index][1];
      bg.blue = s->colorTable[bg.index][0];
    }
  } else if (s->colorType == 0 || s->colorType == 4) {
    bg.grey = bg.red = bg.green = bg.blue = Be16(d);
  } else {
    bg.red = Be16(d);
    bg.green = Be16(d + 2);
    bg.blue = Be16(d + 4);
  }
  s->valid |= PngValidBkgd;
  return Verdict::Done;
}

Verdict HandleGama(PngReadState* s, uint32_t length) {
  if (!(s->mode & PngModeIhdr)) return Fail(s, PngStatusGamaBeforeIhdr);
  if ((s->mode & (PngModeData | PngModePlte)) || (s->valid & PngValidGama) || length != 4)
    return Skip(s, length);
  uint8_t d[4];
  if (!ReadChunkData(s, d, 4)) return Verdict::Failure;
  uint32_t g = Be32(d);
  // A gamma of 0 is ignored as if the chunk were absent, and the chunk's checksum still has to
  // match.
  if (g == 0) return Verdict::Done;
  if (g > 0x7FFFFFFFu) g = 0x7FFFFFFFu;
  s->gamma = g;
  s->valid |= PngValidGama;
  return Verdict::Done;
}

Verdict HandlePhys(PngReadState* s, uint32_t length) {
  if (!(s->mode & PngModeIhdr)) return Fail(s, PngStatusPhysBeforeIhdr);
  if ((s->mode & PngModeData) || (s->valid & PngValidPhys) || length != 9) return Skip(s, length);
  uint8_t d[9];
  if (!ReadChunkData(s, d, 9)) return Verdict::Failure;
  s->physX = Be32(d);
  s->physY = Be32(d + 4);
  s->physUnit = d[8];
  s->valid |= PngValidPhys;
  return Verdict::Done;
}

Verdict HandleSbit(PngReadState* s, uint32_t length) {
  if (!(s->mode & PngModeIhdr)) return Fail(s, PngStatusSbitBeforeIhdr);
  if ((s->mode & (PngModeData | PngModePlte)) || (s->valid & PngValidSbit)) return Skip(s, length);
  // For palette images the chunk describes the three colours of the entries, not the single index
  // channel; otherwise it has one byte for each channel.
  const uint32_t expected = s->colorType == 3 ? 3 : s->channels;
  if (length != expected) return Skip(s, length);
  uint8_t d[4];
  if (!ReadChunkData(s, d, length)) return Verdict::Failure;
  s->sigRed = s->sigGreen = s->sigBlue = s->sigGrey = s->sigAlpha = 0;
  // One or two bytes mean grey, with alpha second, and the grey depth is repeated for the three
  // colours.
  if (length <= 2) {
    s->sigRed = s->sigGreen = s->sigBlue = s->sigGrey = d[0];
    if (length == 2) s->sigAlpha = d[1];
  } else {
    s->sigRed = d[0];
    s->sigGreen = d[1];
    s->sigBlue = d[2];
    if (length == 4) s->sigAlpha = d[3];
  }
  s->valid |= PngValidSbit;
  return Verdict::Done;
}

Verdict HandleOther(PngReadState* s, uint32_t length) {
  const uint8_t* t = s->chunkType;
  if (!IsLetter(t[0]) || !IsLetter(t[1]) || !IsLetter(t[2]) || !IsLetter(t[3])) return Fail(s, PngStatusNone);
  // A critical chunk we do not understand may change how the image must be read: refuse it.
  if (t[0] >= 'A' && t[0] <= 'Z') return Fail(s, PngStatusNone);
  return Skip(s, length);
}

// Walks the chunks until the first IDAT and leaves the stream at the start of that chunk's data.
// The handlers consume their chunk's data and checksum, so each round begins at a length field.
bool ReadHeader(PngReadState* s) {
  uint8_t sig[8];
  if (!ReadExact(s, sig, 8)) return false;
  if (std::memcmp(sig, kSignature, 8) != 0) {
    s->status = PngStatusSignature;
    return false;
  }
  for (;;) {
    uint8_t len[4];
    if (!ReadExact(s, len, 4) || !ReadExact(s, s->chunkType, 4)) {
      s->status = PngStatusEarlyEnd;  // the file ends before its image data
      return false;
    }
    const uint32_t length = Be32(len);
    if (length > 0x7FFFFFFFu) return false;
    const uint8_t* t = s->chunkType;
    Verdict v;
    if (TypeIs(t, "IDAT")) {
      if (!(s->mode & PngModeIhdr)) {
        // An image without a header has no size to decode into.
        s->status = PngStatusDataBeforeIhdr;
        return false;
      }
      // Recorded without ending the parse, so the open can still go on and the status can be
      // queried.
      if (s->colorType == 3 && !(s->mode & PngModePlte)) s->status = PngStatusNoPalette;
      s->idatRemaining = length;
      // The running checksum starts with the type bytes and stays uninverted, ready to be
      // continued over the image data, which has not been read yet.
      s->idatCrc = PngCrc32(0xFFFFFFFFu, t, 4);
      s->crcPending = true;
      s->mode |= PngModeData;
      return true;
    } else if (TypeIs(t, "IHDR")) {
      v = HandleIhdr(s, length);
    } else if (TypeIs(t, "PLTE")) {
      v = HandlePlte(s, length);
    } else if (TypeIs(t, "tRNS")) {
      v = HandleTrns(s, length);
    } else if (TypeIs(t, "bKGD")) {
      v = HandleBkgd(s, length);
    } else if (TypeIs(t, "gAMA")) {
      v = HandleGama(s, length);
    } else if (TypeIs(t, "pHYs")) {
      v = HandlePhys(s, length);
    } else if (TypeIs(t, "sBIT")) {
      v = HandleSbit(s, length);
    } else if (TypeIs(t, "IEND")) {
      // IEND before any IDAT means there is no image to decode.
      s->status = PngStatusEarlyEnd;
      return false;
    } else {
      v = HandleOther(s, length);
    }
    if (v == Verdict::Failure) return false;
  }
}

int32_t ToInt(uint64_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

void FinishHeader(PngDecoder* d) {
  PngReadState* s = d->state;
  s->outWidth = s->width;
  s->outHeight = s->height;
  s->colScale = s->rowScale = 1.0;
  // Output has 8 bits a channel at most, so 16-bit RGBA counts as 4 * 8 = 32 bits; other depths
  // keep their size.
  const uint32_t bits = s->bitDepth == 16 ? uint32_t{s->channels} * 8 : s->pixelDepth;
  // 4 bits give 16 colours, 16 bits (grey with alpha) give 256, and 24 or 32 bits give 0 for no
  // table.
  s->clrUsed = bits <= 8 ? (1u << bits) : bits == 16 ? 256 : 0;
  BitmapInfoHeader& h = d->header;
  h.biSize = 40;
  h.biWidth = ToInt(s->outWidth);
  h.biHeight = ToInt(s->outHeight);
  h.biPlanes = 1;
  h.biBitCount = static_cast<uint16_t>(bits);
  h.biCompression = 0;
  h.biSizeImage = static_cast<uint32_t>(uint64_t{s->outWidth} * s->outHeight);
  if (!(s->valid & PngValidBkgd)) {
    // Without a usable bKGD chunk the background is white.
    s->background.index = 0;
    s->background.red = s->background.green = s->background.blue = s->background.grey = 255;
  }
  // Unit 1 is already pixels per metre and is kept. Otherwise the value is taken as dots per inch,
  // with 0 standing for 96: 96 * 10000 / 254 = 3779.
  auto perMetre = [&](uint32_t v) -> int32_t {
    if (s->physUnit == 1 || ((s->valid & PngValidPhys) && s->physUnit > 1)) return ToInt(v);
    const uint64_t dpi = v == 0 ? 96 : v;
    return ToInt(dpi * 10000 / 254);
  };
  h.biXPelsPerMeter = perMetre(s->physX);
  h.biYPelsPerMeter = perMetre(s->physY);
  h.biClrUsed = s->clrUsed;
  h.biClrImportant = 0;
}

// The 64-bit size lets callers multiply without wrapping; a size that is not positive or does not
// fit the allocator's 32-bit argument gives null, like a failed allocation.
void* Zeroed(PngDecoder* d, int64_t size) {
  if (size <= 0 || size > INT32_MAX) return nullptr;
  void* p = d->alloc(static_cast<int32_t>(size));
  if (p != nullptr) std::memset(p, 0, static_cast<size_t>(size));
  return p;
}

}  // namespace

uint32_t PngCrc32(uint32_t crc, const uint8_t* data, uint32_t n) {
  // Built on the first call and shared by all later ones; the language makes that initialisation
  // safe across threads.
  static const CrcTable table;
  const auto& t = table.t;
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    // Assembling the word byte by byte makes the result independent of the machine's byte order.
    const uint32_t lo = crc ^ (uint32_t{data[i]} | uint32_t{data[i + 1]} << 8 | uint32_t{data[i + 2]} << 16 |
                               uint32_t{data[i + 3]} << 24);
    // The first byte still has seven bytes behind it and so uses t[7], while the last uses t[0].
    crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
          t[3][data[i + 4]] ^ t[2][data[i + 5]] ^ t[1][data[i + 6]] ^ t[0][data[i + 7]];
  }
  // Handles the 0 to 7 bytes left over, one at a time.
  for (; i < n; ++i) crc = t[0][(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

// Once the decoder block is allocated, *out stays set even if a later step fails, so the caller
// can read the status and has to call PngDecoderClose.
int32_t PngDecoderOpen(PngDecoder** out, const PngDecoderOpenRecord* record) {
  if (out == nullptr) return kPngDecoderFailure;
  *out = nullptr;
  if (record == nullptr || record->alloc == nullptr || record->release == nullptr) return kPngDecoderFailure;
  auto* d = static_cast<PngDecoder*>(record->alloc(sizeof(PngDecoder)));
  if (d == nullptr) return kPngDecoderFailure;
  // Zeroed pointers let PngDecoderClose tell which blocks were allocated.
  std::memset(d, 0, sizeof *d);
  *out = d;
  d->stream = record->stream;
  d->alloc = record->alloc;
  d->release = record->release;
  d->state = static_cast<PngReadState*>(Zeroed(d, sizeof(PngReadState)));
  if (d->state == nullptr) return kPngDecoderFailure;
  PngReadState* s = d->state;
  s->stream = d->stream;
  s->zbuf = static_cast<uint8_t*>(Zeroed(d, kPngZBufSize));
  s->inflate = static_cast<PngInflateState*>(Zeroed(d, sizeof(PngInflateState)));
  s->window = static_cast<uint8_t*>(Zeroed(d, 32768));
  if (s->zbuf == nullptr || s->inflate == nullptr || s->window == nullptr) return kPngDecoderFailure;
  // Makes each entry opaque white, so alpha is 255 wherever no tRNS chunk sets it. This must come
  // before ReadHeader, whose handlers write into the table.
  std::memset(s->colorTable, 0xFF, sizeof s->colorTable);
  // Matches the window allocated above: 2 to the power 15 is 32768 bytes.
  s->inflate->wbits = 15;
  s->inflate->window = s->window;
  PngInflateReset(s->inflate);
  if (d->stream == nullptr || !ReadHeader(s)) return kPngDecoderFailure;
  // PNG interlacing (Adam7) spreads the image over seven passes.
  d->passes = s->interlace ? 7 : 1;
  FinishHeader(d);
  if (!PngPrepareRows(d)) return kPngDecoderFailure;
  return 0;
}

CodecStatus PngDecoderFailureStatus(const PngDecoder* d, int32_t result) {
  if (result == 0) return CodecOk;
  const uint8_t status = d != nullptr && d->state != nullptr ? d->state->status : 0;
  // Tested before the general case because an image over the pixel limit is reported as lack of
  // memory, not as bad data.
  if (status == PngStatusTooLarge) return CodecNoMemory;
  return status != PngStatusNone ? CodecBadData : result;
}

int32_t PngDecoderClose(PngDecoder** pd) {
  if (pd == nullptr || *pd == nullptr) return 0;
  PngDecoder* d = *pd;
  if (PngReadState* s = d->state) {
    // Any of these may be null after a failed open, and colMap and rowSel also when no reduced
    // size was set. The state goes last because it holds the pointers.
    void* blocks[] = {s->window, s->inflate, s->row, s->prevRow, s->zbuf, s->colMap, s->rowSel};
    for (void* b : blocks)
      if (b != nullptr) d->release(b);
    d->release(s);
  }
  d->release(d);
  *pd = nullptr;
  return 0;
}

int32_t PngDecoderGetProperty(PngDecoder* d, uint32_t id, void* out, void*) {
  if (d == nullptr || out == nullptr || d->state == nullptr) return kPngDecoderFailure;
  const PngReadState* s = d->state;
  auto put = [&](uint32_t v) { std::memcpy(out, &v, 4); };
  switch (id) {
    case PngPropBackground:
      std::memcpy(out, &s->background, sizeof s->background);
      break;
    case PngPropTransparency:
      put(s->transCount != 0 ? 1 : s->hasAlpha);
      break;
    case PngPropGamma:
      put(s->gamma);
      break;
    case PngPropWidth:
      put(s->width);
      break;
    case PngPropHeight:
      put(s->height);
      break;
    case PngPropOutputWidth:
      put(s->outWidth);
      break;
    case PngPropOutputHeight:
      put(s->outHeight);
      break;
    case PngPropBitCount:
      put(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(d->header.biBitCount))));
      break;
    case PngPropBitDepth:
      put(s->bitDepth);
      break;
    case PngPropStatus:
      put(s->status);
      break;
    case PngPropXPelsPerMeter:
      put(static_cast<uint32_t>(d->header.biXPelsPerMeter));
      break;
    case PngPropYPelsPerMeter:
      put(static_cast<uint32_t>(d->header.biYPelsPerMeter));
      break;
    case PngPropPasses:
      put(d->passes);
      break;
    case PngPropColorsUsed:
      put(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(d->header.biClrUsed))));
      break;
    case PngPropColorTable:
      // The caller's buffer must hold 4 bytes for each colour used, at most 1024.
      std::memcpy(out, s->colorTable, size_t{4} * (d->header.biClrUsed > 256 ? 256 : d->header.biClrUsed));
      break;
    case PngPropBitmapHeader:
      std::memcpy(out, &d->header, sizeof d->header);
      break;
    case PngPropTransparentColor: {
      PngTransparentColor t{};
      // A single key colour is reported only for a count of 1; otherwise the answer is all zeros.
      if (s->transCount == 1) t = s->trans;
      std::memcpy(out, &t, sizeof t);
      break;
    }
    case PngPropOutputMode:
      put(s->outMode);
      break;
    case PngPropHasBackground:
      put((s->valid & PngValidBkgd) ? 1 : 0);
      break;
    default:
      return kPngDecoderFailure;
  }
  return 0;
}

int32_t PngDecoderSetProperty(PngDecoder* d, uint32_t id, void* in, void*) {
  if (d == nullptr || in == nullptr || d->state == nullptr) return kPngDecoderFailure;
  PngReadState* s = d->state;
  uint32_t v;
  // Four bytes are read for every property, so the argument must be at least that long. The output
  // size cases also write the value they settled on back into it.
  std::memcpy(&v, in, 4);
  switch (id) {
    case PngPropBackground:
      std::memcpy(&s->background, in, sizeof s->background);
      break;
    case PngPropGamma:
      s->gamma = v;
      break;
    case PngPropOutputWidth: {
      // Enlarging is not supported: 0 or a width beyond the source selects the full width.
      if (v == 0 || v > s->width) v = s->width;
      std::memcpy(in, &v, 4);
      if (v != s->width) {
        if (s->colMap != nullptr && v > s->outWidth) {
          d->release(s->colMap);
          s->colMap = nullptr;
        }
        if (s->colMap == nullptr) s->colMap = static_cast<uint32_t*>(Zeroed(d, int64_t{4} * v));
        if (s->colMap == nullptr) return kPngDecoderFailure;
        s->colScale = static_cast<double>(v) / s->width;
        PngBuildColumnMap(s->colMap, s->width, v);
        s->scaled = true;
      } else {
        s->scaled = false;
        s->colScale = 1.0;
      }
      s->outWidth = v;
      d->header.biWidth = ToInt(v);
      d->header.biSizeImage = static_cast<uint32_t>(uint64_t{s->outWidth} * s->outHeight);
      break;
    }
    case PngPropOutputHeight: {
      if (v == 0 || v > s->height) v = s->height;
      std::memcpy(in, &v, 4);
      if (v != s->height) {
        // One flag for each source row, so the block fits whatever height is chosen and is reused
        // when the height changes again.
        if (s->rowSel == nullptr) s->rowSel = static_cast<uint8_t*>(Zeroed(d, s->height));
        if (s->rowSel == nullptr) return kPngDecoderFailure;
        PngBuildRowFlags(s->rowSel, s->height, v);
      }
      s->outHeight = v;
      s->rowScale = static_cast<double>(v) / s->height;
      d->header.biHeight = ToInt(v);
      d->header.biSizeImage = static_cast<uint32_t>(uint64_t{s->outWidth} * s->outHeight);
      break;
    }
    case PngPropOutputMode:
      PngSetOutputMode(d, static_cast<uint8_t>(v & 0xFF));
      break;
    case PngPropKeepAlpha:
      s->keepAlpha = v == 1 ? 1 : 0;
      std::memcpy(s->work, s->colorTable, sizeof s->work);
      break;
    default:
      return kPngDecoderFailure;
  }
  return 0;
}

// Delivers one row into *row, then reads ahead past unwanted source rows so that the next call
// starts at a row to be kept.
int32_t PngDecoderReadRows(PngDecoder* d, uint8_t** row, void*, const int32_t* index) {
  if (d == nullptr || row == nullptr || index == nullptr || d->state == nullptr) return kPngDecoderFailure;
  PngReadState* s = d->state;
  // Prefers the recorded reason and falls back to the general failure code when there is none.
  auto failed = [&]() -> int32_t { return s->status != 0 ? s->status : kPngDecoderFailure; };
  const uint32_t before = s->rowNumber;
  if (PngReadRow(s, *row, false) != 0) return failed();
  // At full height no row is dropped, and the row flags may not even exist.
  if (s->outHeight == s->height) return 0;
  // After the last output row the rest of the source rows are read and discarded, so the pass is
  // consumed completely. With 100 source rows and the last kept row being 97, rest is 100 - 97 - 1
  // = 2.
  if (*index >= static_cast<int32_t>(s->outHeight) - 1) {
    const uint32_t rest = s->height > before + 1 ? s->height - before - 1 : 0;
    for (uint32_t i = 0; i < rest; ++i)
      if (PngReadRow(s, nullptr, true) != 0) return failed();
    return 0;
  }
  // The bound is tested first because rowSel has exactly height entries.
  while (s->rowNumber < s->height && s->rowSel[s->rowNumber] == 0)
    if (PngReadRow(s, nullptr, true) != 0) return failed();
  return 0;
}
