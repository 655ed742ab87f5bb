/*
 * Recognises an image format by the first bytes of a stream and takes width, height and bit depth
 * straight out of the raw header bytes. CodecProbeImage is the full path: it remembers the
 * position, rewinds, lets CodecSniffFormat choose a code, rewinds again and hands the stream to
 * the reader for that code. The functions share nothing but the stream and its position, so the
 * second rewind matters: the JPEG, WBMP and icon readers parse from wherever the stream stands.
 * Multi-byte fields are put together byte by byte, which keeps the results independent of the
 * host's byte order and alignment.
 */
#include "codec/CodecSniff.h"

#include <climits>
#include <cstring>

#include "codec/CodecMemory.h"

namespace {

// Lets callers pass null for a value they do not want. T is deduced from both arguments, so call
// sites spell it out, as in Put<int32_t>(outWidth, Le16(...)), when the value has another type
// than the target.
template <typename T>
void Put(T* out, T value) {
  if (out != nullptr) *out = value;
}

// The bytes 34 12 give 0x1234.
uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
// Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or more
// shifted by 24 would run into the sign bit.
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Be16(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
uint32_t Be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

// A short read counts as failure, but the stream has still moved by the bytes it did deliver.
bool ReadExact(CodecStream* s, void* buffer, int32_t count) {
  return CodecStreamRead(s, buffer, count) == count;
}

// Takes 64 bits so that an unsigned 32-bit offset from a file arrives unchanged: 0x80000000 is
// refused here, where a direct cast to int32_t would turn it into a negative seek.
bool SeekTo(CodecStream* s, int64_t position) {
  if (position < 0 || position > INT32_MAX) return false;
  return CodecStreamSeek(s, CodecSeekStart, static_cast<int32_t>(position)) == 0;
}

// Restores a remembered position when it goes out of scope.
class PositionKeeper {
 public:
  explicit PositionKeeper(CodecStream* s) : s_(s), pos_(CodecStreamTell(s)) {}
  ~PositionKeeper() {
    // CodecStreamTell gives -1 when it has no position, and then there is nothing to go back to. A
    // destructor has no way to report a failed seek, so the result is dropped.
    if (pos_ >= 0) CodecStreamSeek(s_, CodecSeekStart, pos_);
  }
  // A copy would seek the same stream a second time when it is destroyed.
  PositionKeeper(const PositionKeeper&) = delete;
  PositionKeeper& operator=(const PositionKeeper&) = delete;

 private:
  // Borrowed: the stream has to outlive the keeper.
  CodecStream* s_;
  int32_t pos_;
};

// C4, C8 and CC are left out because JPEG uses them for Huffman tables, an extension and
// arithmetic conditioning; taking one for a frame header would read table bytes as dimensions.
bool IsSof(uint8_t m) {
  return (m >= 0xC0 && m <= 0xC3) || (m >= 0xC5 && m <= 0xC7) || (m >= 0xC9 && m <= 0xCB) ||
         (m >= 0xCD && m <= 0xCF);
}

}  // namespace

// Status 0 means found, so a caller compares with 0. The keeper puts the position back on each
// return, which lets CodecSniffFormat call this in the middle of its own work.
CodecStatus CodecSniffSvg(CodecStream* stream) {
  if (stream == nullptr) return CodecBadArgument;
  PositionKeeper keep(stream);
  if (CodecStreamSeek(stream, CodecSeekStart, 0) != 0) return 1;
  const int32_t size = CodecStreamGetSize(stream);
  auto* chunk = static_cast<uint8_t*>(CodecMemAlloc(nullptr, 256));
  if (chunk == nullptr) return CodecNoMemory;
  CodecStatus result = size <= 0 ? 0 : 1;
  // The test on result ends the outer loop after a match, since the break below only leaves the
  // inner one.
  for (int32_t left = size; left > 0 && result != 0;) {
    const int32_t want = left < 256 ? left : 256;
    const int32_t got = CodecStreamRead(stream, chunk, want);
    if (got <= 0) break;
    // The bound keeps the four-byte compare inside what was really read; a chunk of 3 bytes gets
    // no compare at all.
    for (int32_t i = 0; i + 4 <= got; ++i) {
      if (std::memcmp(chunk + i, "<svg", 4) == 0) {
        result = 0;
        break;
      }
    }
    left -= got;
  }
  CodecMemFree(nullptr, chunk);
  return result;
}

// Tests a signature of at most ten bytes and leaves the stream behind them, so a caller that wants
// to parse the header has to seek back first. The out code is cleared before anything can fail.
CodecStatus CodecSniffFormat(CodecStream* stream, CodecImageFormat* outFormat) {
  Put<CodecImageFormat>(outFormat, 0);
  if (stream == nullptr) return CodecBadArgument;
  const int32_t size = CodecStreamGetSize(stream);
  if (size < 4) return CodecUnsupported;
  // Zero-filled because a stream of 4 to 9 bytes fills only part of it, while the cases below may
  // look as far as b[5].
  uint8_t b[10] = {};
  // The size is that of the whole stream, not of what is left, so a call made too near the end
  // gets a short read and CodecBadData.
  const int32_t want = size < 10 ? size : 10;
  if (CodecStreamRead(stream, b, want) != want) return CodecBadData;

  CodecImageFormat code = 0;
  switch (b[0]) {
    case 0xFF:
      if (b[1] == 0xD8) code = CodecFormatJpeg;
      break;
    case 'G':
      if (b[1] == 'I' && b[2] == 'F') code = CodecFormatGif;
      break;
    case 'B':
      if (b[1] == 'M') code = CodecFormatBmp;
      break;
    case 0x89:
      if (b[1] == 'P' && b[2] == 'N' && b[3] == 'G') code = CodecFormatPng;
      break;
    case 'I':
      if (b[1] == 'I') code = CodecFormatTiff;
      break;
    case 'M':
      if (b[1] == 'M') code = CodecFormatTiff;
      break;
    case 0x00:
      if (b[1] != 0x00) break;
      // 00 00 01 00 opens an icon and 00 00 02 00 a cursor; both have the same directory layout
      // and share one code.
      if ((b[2] == 1 || b[2] == 2) && b[3] == 0) {
        code = CodecFormatIcon;
      } else if (b[2] == 0 && b[4] == 'f' && b[5] == 't') {
        code = 0;  // a box-structured media file
      } else {
        // A weak match, two zero bytes being the whole signature; CodecReadWbmpInfo later turns
        // down a zero width or height.
        code = CodecFormatWbmp;
      }
      break;
    case 'F':
      if (b[1] == 'W' && b[2] == 'S') code = CodecFormatSwf;
      break;
    case '<':
      // The scan of the whole stream stands last in the condition, so it runs only after "<?xml"
      // has matched.
      if (b[1] == '?' && b[2] == 'x' && b[3] == 'm' && b[4] == 'l' && CodecSniffSvg(stream) == 0)
        code = CodecFormatOther;
      break;
    case 0x1F:
      // The gzip signature followed by method 8, deflate.
      if (b[1] == 0x8B && b[2] == 0x08) code = CodecFormatOther;
      break;
    default:
      break;
  }
  if (code == 0) return CodecUnsupported;
  Put(outFormat, code);
  return CodecOk;
}

// Only the format and the flags are cleared up front. Size and bits are left to the reader, so
// they mean nothing unless the status is CodecOk.
CodecStatus CodecProbeImage(CodecStream* stream, CodecImageFormat* outFormat, int32_t* outSize,
                            uint32_t* outFlags, int32_t* outBitsPerPixel) {
  Put<CodecImageFormat>(outFormat, 0);
  Put<uint32_t>(outFlags, 0);
  if (stream == nullptr) return CodecBadArgument;
  // The readers stop at different places; the keeper undoes that on each return below.
  PositionKeeper keep(stream);
  if (CodecStreamSeek(stream, CodecSeekStart, 0) != 0) return CodecStreamError;
  CodecImageFormat code = 0;
  const CodecStatus sniffed = CodecSniffFormat(stream, &code);
  if (sniffed != CodecOk) return sniffed;
  // Stored before the reader runs, so a damaged header still leaves the caller with the recognised
  // format.
  Put(outFormat, code);
  if (outSize == nullptr && outFlags == nullptr && outBitsPerPixel == nullptr) return CodecOk;
  // The sniff has consumed up to ten bytes.
  if (CodecStreamSeek(stream, CodecSeekStart, 0) != 0) return CodecStreamError;
  int32_t* w = outSize != nullptr ? &outSize[0] : nullptr;
  int32_t* h = outSize != nullptr ? &outSize[1] : nullptr;
  switch (code) {
    case CodecFormatBmp:
      return CodecReadBmpInfo(stream, w, h, outBitsPerPixel);
    case CodecFormatJpeg:
      // The one reader that sets flags; for the other formats they stay 0.
      return CodecReadJpegInfo(stream, w, h, outBitsPerPixel, outFlags);
    case CodecFormatGif:
      return CodecReadGifInfo(stream, w, h, outBitsPerPixel);
    case CodecFormatPng:
      return CodecReadPngInfo(stream, w, h, outBitsPerPixel);
    case CodecFormatWbmp:
      return CodecReadWbmpInfo(stream, w, h, outBitsPerPixel);
    case CodecFormatTiff:
      return CodecReadTiffInfo(stream, w, h, outBitsPerPixel);
    case CodecFormatIcon:
      return CodecReadIconInfo(stream, w, h, outBitsPerPixel);
    case CodecFormatOther:
      return CodecOk;
    // CodecFormatSwf has no reader and ends here once size, flags or bits are asked for, with
    // outFormat already set.
    default:
      return CodecUnsupported;
  }
}

// The three nulls make CodecProbeImage return right after the signature, so no format reader runs.
CodecStatus CodecProbeFormat(CodecStream* stream, CodecImageFormat* outFormat) {
  return CodecProbeImage(stream, outFormat, nullptr, nullptr, nullptr);
}

CodecStatus CodecReadBmpInfo(CodecStream* stream, int32_t* outWidth, int32_t* outHeight,
                             int32_t* outBitsPerPixel) {
  if (stream == nullptr) return CodecBadArgument;
  // The information header follows the 14-byte file header and begins with its own size. That size
  // is read first, then the stream goes back to 14 so that the offsets into h count from the start
  // of the header.
  if (CodecStreamSeek(stream, CodecSeekStart, 14) != 0) return CodecStreamError;
  uint8_t size[4];
  if (!ReadExact(stream, size, 4)) return CodecBadArgument;
  if (CodecStreamSeek(stream, CodecSeekStart, 14) != 0) return CodecStreamError;
  const uint32_t headerSize = Le32(size);
  // These header versions agree in their first 40 bytes: width at 4, height at 8, bits at 14.
  // Longer ones only append fields.
  if (headerSize == 40 || headerSize == 56 || headerSize == 108 || headerSize == 124) {
    uint8_t h[40];
    if (!ReadExact(stream, h, 40)) return CodecBadData;
    const auto height = static_cast<int32_t>(Le32(h + 8));
    if (height == INT32_MIN) return CodecBadData;  // has no positive counterpart
    Put(outWidth, static_cast<int32_t>(Le32(h + 4)));
    // A negative height marks rows stored top down; -480 is reported as 480.
    Put(outHeight, height < 0 ? -height : height);
    Put<int32_t>(outBitsPerPixel, Le16(h + 14));
  } else {
    // Any other size is read as the 12-byte core header, whose width and height are 16-bit.
    uint8_t h[12];
    if (!ReadExact(stream, h, 12)) return CodecBadData;
    Put<int32_t>(outWidth, Le16(h + 4));
    Put<int32_t>(outHeight, Le16(h + 6));
    Put<int32_t>(outBitsPerPixel, Le16(h + 10));
  }
  return CodecOk;
}

CodecStatus CodecReadGifInfo(CodecStream* stream, int32_t* outWidth, int32_t* outHeight,
                             int32_t* outBitsPerPixel) {
  if (stream == nullptr) return CodecBadArgument;
  const int32_t pos = CodecStreamTell(stream);
  if (CodecStreamSeek(stream, CodecSeekStart, 0) != 0) return CodecStreamError;
  // Thirteen bytes are the 6-byte signature and version plus the 7-byte logical screen descriptor.
  if (CodecStreamGetSize(stream) < 13) {
    CodecStreamSeek(stream, CodecSeekStart, pos);
    return CodecUnsupported;
  }
  uint8_t h[13];
  const bool read = ReadExact(stream, h, 13);
  // The position goes back before the read is judged, so a short read also leaves the stream where
  // the caller had it.
  if (CodecStreamSeek(stream, CodecSeekStart, pos) != 0) return CodecStreamError;
  if (!read) return CodecUnsupported;
  Put<int32_t>(outWidth, Le16(h + 6));
  Put<int32_t>(outHeight, Le16(h + 8));
  // The low three bits hold the colour table depth less one: 0xF7 gives 7 + 1 = 8.
  Put<int32_t>(outBitsPerPixel, (h[10] & 7) + 1);
  return CodecOk;
}

CodecStatus CodecReadPngInfo(CodecStream* stream, int32_t* outWidth, int32_t* outHeight,
                             int32_t* outBitsPerPixel) {
  if (stream == nullptr) return CodecBadArgument;
  // 26 bytes reach just past the colour type: 8 of signature, 8 of chunk length and name, 8 of
  // dimensions, then depth and colour type.
  if (CodecStreamGetSize(stream) < 26) return CodecUnsupported;
  if (CodecStreamSeek(stream, CodecSeekStart, 0) != 0) return CodecStreamError;
  uint8_t sig[4];
  if (!ReadExact(stream, sig, 4) || std::memcmp(sig, "\x89PNG", 4) != 0) return CodecUnsupported;
  if (CodecStreamSeek(stream, CodecSeekStart, 16) != 0) return CodecStreamError;
  uint8_t h[10];
  if (!ReadExact(stream, h, 10)) return CodecBadData;
  if (CodecStreamSeek(stream, CodecSeekStart, 0) != 0) return CodecStreamError;
  const int32_t depth = h[8];
  int32_t channels;
  // Depth is given per channel, so it is multiplied by the channels of the colour type. Grey and
  // palette have one, grey with alpha two, RGBA four: depth 8 with type 6 gives 32, depth 16 with
  // type 2 gives 48.
  switch (h[9]) {
    case 0:
    case 3:
      channels = 1;
      break;
    case 4:
      channels = 2;
      break;
    case 6:
      channels = 4;
      break;
    default:
      channels = 3;
      break;
  }
  Put(outWidth, static_cast<int32_t>(Be32(h)));
  Put(outHeight, static_cast<int32_t>(Be32(h + 4)));
  Put(outBitsPerPixel, depth * channels);
  return CodecOk;
}

// Walks the marker segments from the current position, which must be at the start-of-image marker,
// and stops at the first frame header. Other segments are skipped by their length.
CodecStatus CodecReadJpegInfo(CodecStream* stream, int32_t* outWidth, int32_t* outHeight,
                              int32_t* outBitsPerPixel, uint32_t* outFlags) {
  if (stream == nullptr) return CodecBadArgument;
  uint16_t soi = 0;
  if (const CodecStatus s = CodecStreamReadBE16(stream, &soi); s != CodecOk) return s;
  if (soi != 0xFFD8) return CodecUnsupported;
  for (;;) {
    uint8_t byte = 0;
    do {
      if (CodecStreamRead(stream, &byte, 1) != 1) return CodecBadData;
    } while (byte != 0xFF);
    // A marker may be preceded by several FF fill bytes; the first byte that differs is the marker
    // code.
    do {
      if (CodecStreamRead(stream, &byte, 1) != 1) return CodecBadData;
    } while (byte == 0xFF);
    const uint8_t marker = byte;
    if (IsSof(marker)) {
      uint32_t flags = 1;
      if (marker == 0xC0) flags = 4;
      if (marker == 0xC2 || marker == 0xC6 || marker == 0xCA) flags = 5;
      // Passes over the segment length (2 bytes) and the sample precision (1 byte). Height comes
      // before width in the frame header.
      if (CodecStreamSeek(stream, CodecSeekCurrent, 3) != 0) return CodecStreamError;
      uint16_t height = 0;
      uint16_t width = 0;
      uint8_t components = 0;
      if (CodecStreamReadBE16(stream, &height) != CodecOk || CodecStreamReadBE16(stream, &width) != CodecOk ||
          CodecStreamRead(stream, &components, 1) != 1) {
        return CodecBadData;
      }
      Put<int32_t>(outWidth, width);
      Put<int32_t>(outHeight, height);
      // Four components are reported as 24 bits, not 32; one gives 8 and three give 24.
      Put<int32_t>(outBitsPerPixel, components == 4 ? 24 : 8 * components);
      Put(outFlags, flags);
      return CodecOk;
    }
    // End of image or start of scan: compressed data follows, so no frame header is looked for
    // beyond this point.
    if (marker == 0xD9 || marker == 0xDA) return CodecUnsupported;
    uint16_t length = 0;
    if (CodecStreamReadBE16(stream, &length) != CodecOk) return CodecBadData;
    // A segment length counts its own two bytes; anything shorter is malformed (and would make
    // the skip wrap to almost 64 KB).
    if (length < 2) return CodecBadData;
    // A length of 16 skips 14 bytes, as the two length bytes are already read.
    if (CodecStreamSeek(stream, CodecSeekCurrent, length - 2) != 0) return CodecStreamError;
  }
}

// The high bit of a byte says that another follows: 81 48 gives (1 << 7) | 0x48 = 200. A stream
// that ends early yields the bits gathered so far, 0 if there were none, and no error of its own.
uint16_t CodecReadWbmpInt(CodecStream* stream) {
  uint16_t value = 0;
  for (int i = 0; i < 3; ++i) {
    uint8_t byte = 0;
    if (CodecStreamRead(stream, &byte, 1) != 1) break;
    value = static_cast<uint16_t>((value << 7) | (byte & 0x7F));
    if ((byte & 0x80) == 0) break;
  }
  return value;
}

CodecStatus CodecReadWbmpInfo(CodecStream* stream, int32_t* outWidth, int32_t* outHeight,
                              int32_t* outBitsPerPixel) {
  if (stream == nullptr) return CodecBadArgument;
  uint8_t head[2] = {0xFF, 0xFF};
  if (!ReadExact(stream, head, 2) || head[0] != 0 || head[1] != 0) return CodecUnsupported;
  // The two calls must stay in this order, since each consumes its bytes from the stream.
  const uint16_t width = CodecReadWbmpInt(stream);
  const uint16_t height = CodecReadWbmpInt(stream);
  if (width == 0 || height == 0) return CodecUnsupported;
  Put<int32_t>(outWidth, width);
  Put<int32_t>(outHeight, height);
  Put<int32_t>(outBitsPerPixel, 1);
  return CodecOk;
}

// Describes the first directory entry only. The entry's offset is absolute, so the icon has to
// begin at byte 0 of the stream.
CodecStatus CodecReadIconInfo(CodecStream* stream, int32_t* outWidth, int32_t* outHeight,
                              int32_t* outBitsPerPixel) {
  if (stream == nullptr) return CodecBadArgument;
  // Short reads are reported rather than leaving fields unread.
  uint8_t dir[6];
  if (!ReadExact(stream, dir, 6)) return CodecBadData;
  if (Le16(dir + 4) == 0) return CodecUnsupported;
  uint8_t entry[16];
  if (!ReadExact(stream, entry, 16)) return CodecBadData;
  if (!SeekTo(stream, Le32(entry + 12))) return CodecStreamError;
  uint8_t h[40];
  if (!ReadExact(stream, h, 40)) return CodecBadData;
  Put(outWidth, static_cast<int32_t>(Le32(h + 4)));
  // The stored height covers the colour rows and the mask rows below them, so a 32-pixel icon
  // stores 64.
  Put(outHeight, static_cast<int32_t>(Le32(h + 8)) / 2);
  Put<int32_t>(outBitsPerPixel, Le16(h + 14));
  return CodecOk;
}

CodecStatus CodecReadTiffInfo(CodecStream* stream, int32_t* outWidth, int32_t* outHeight,
                              int32_t* outBitsPerPixel) {
  if (stream == nullptr) return CodecBadArgument;
  if (CodecStreamSeek(stream, CodecSeekStart, 0) != 0) return CodecStreamError;
  uint8_t head[8];
  if (!ReadExact(stream, head, 8)) return CodecBadData;
  bool big;
  if (head[0] == 'M' && head[1] == 'M') {
    big = true;
  } else if (head[0] == 'I' && head[1] == 'I') {
    big = false;
  } else {
    return CodecUnsupported;
  }
  // Both lambdas capture the byte order found in the first two bytes, and the fields below go
  // through them.
  auto u16 = [big](const uint8_t* p) { return big ? Be16(p) : Le16(p); };
  auto u32 = [big](const uint8_t* p) { return big ? Be32(p) : Le32(p); };
  if (u16(head + 2) != 42) return CodecUnsupported;
  if (!SeekTo(stream, u32(head + 4))) return CodecStreamError;
  uint8_t countBytes[2];
  if (!ReadExact(stream, countBytes, 2)) return CodecBadData;
  // At most 65535, so the products for the two allocations stay well inside int32_t.
  const int32_t count = u16(countBytes);

  struct Entry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    uint32_t value;
    uint32_t field;  // the whole 4-byte field in the file's order: an offset when the values do not fit
  };
  Entry* entries = nullptr;
  if (count > 0) {
    entries = static_cast<Entry*>(CodecMemAlloc(nullptr, count * static_cast<int32_t>(sizeof(Entry))));
    auto* raw = static_cast<uint8_t*>(CodecMemAlloc(nullptr, count * 12));
    if (entries == nullptr || raw == nullptr) {
      CodecMemFree(nullptr, entries);
      CodecMemFree(nullptr, raw);
      return CodecNoMemory;
    }
    const bool read = ReadExact(stream, raw, count * 12);
    // The test on read keeps a buffer that was only partly filled from being decoded.
    for (int32_t i = 0; read && i < count; ++i) {
      const uint8_t* e = raw + i * 12;
      entries[i].tag = u16(e);
      entries[i].type = u16(e + 2);
      entries[i].count = u32(e + 4);
      // A SHORT value sits in the first two bytes of the field.
      entries[i].value = entries[i].type == 3 ? u16(e + 8) : u32(e + 8);
      // Kept apart from value because the two differ in a big-endian file: the bytes 00 08 00 00
      // with type 3 give value 8 but field 0x00080000.
      entries[i].field = u32(e + 8);
    }
    CodecMemFree(nullptr, raw);
    if (!read) {
      CodecMemFree(nullptr, entries);
      return CodecBadData;
    }
  }

  auto valueOf = [](const Entry& e) { return e.type == 3 ? (e.value & 0xFFFF) : e.value; };
  uint32_t samples = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  // A pass of its own, so that samples is known before the check on tag 258 whatever the order of
  // the entries. If a tag occurs twice the later entry wins.
  for (int32_t i = 0; i < count; ++i) {
    if (entries[i].tag == 277) samples = valueOf(entries[i]);
    if (entries[i].tag == 256) width = valueOf(entries[i]);
    if (entries[i].tag == 257) height = valueOf(entries[i]);
  }
  // Failures below are kept in status instead of returned, because entries still has to be freed.
  CodecStatus status = CodecOk;
  if (outBitsPerPixel != nullptr) {
    for (int32_t i = 0; i < count && status == CodecOk; ++i) {
      const Entry& e = entries[i];
      if (e.tag != 258) continue;
      if (e.count < samples) {
        status = CodecUnsupported;
      } else if (e.count == 1) {
        *outBitsPerPixel = static_cast<int32_t>(valueOf(e) & 0xFFFF);
      } else {
        const int32_t bytes = e.type == 4 ? 4 : 2;
        // Widened first because the count comes from the file and can be close to 2^32. Two SHORT
        // values take 4 bytes and sit in the field; three take 6, so the field is then an offset.
        if (int64_t{e.count} * bytes <= 4) {
          // Values that fit the field are stored in it, not behind an offset.
          *outBitsPerPixel = static_cast<int32_t>(valueOf(e) & 0xFFFF);
        } else if (!SeekTo(stream, e.field)) {
          status = CodecStreamError;
        } else {
          uint8_t v[4];
          if (!ReadExact(stream, v, bytes)) {
            status = CodecBadData;
          } else {
            *outBitsPerPixel = static_cast<int32_t>((bytes == 4 ? u32(v) : u16(v)) & 0xFFFF);
          }
        }
      }
    }
  }
  CodecMemFree(nullptr, entries);
  if (status != CodecOk) return status;
  Put(outWidth, static_cast<int32_t>(width));
  Put(outHeight, static_cast<int32_t>(height));
  return CodecOk;
}
