/*
 * Reads and rewrites the application and comment segments at the front of a JPEG stream. One pass
 * gathers chosen segments into a single buffer, and the thumbnail and FlashPix readers pick their
 * parts out of that buffer by walking it segment by segment. The writing side finds the region
 * that holds the metadata, fits a new block to it and moves the image data when the block is
 * larger. The file variant does this on a temporary copy and renames it over the original only
 * after the copy has been written, flushed and closed. Helpers share the stream's position, so
 * many steps depend on where the previous one left it.
 */
#include "codec/jpeg/CodecJpegSegments.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "codec/CodecMemory.h"
#include "codec/CodecSniff.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "platform/Thread.h"

namespace {

// APP0, APP1, APP2, APP12, APP13, APP14 and COM are gathered; other segments are skipped by their
// length.
bool IsCollected(uint8_t m) {
  return m == 0xE0 || m == 0xE1 || m == 0xE2 || m == 0xEC || m == 0xED || m == 0xEE || m == 0xFE;
}
bool IsAppOrComment(uint8_t m) {
  return (m >= 0xE0 && m <= 0xEF) || m == 0xFE;
}

uint16_t Be16(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// Reads a marker: 0xFF, optional fill bytes, the marker byte.
CodecStatus ReadMarker(CodecStream* s, uint8_t* marker) {
  uint8_t b = 0;
  if (CodecStreamRead(s, &b, 1) != 1) return CodecBadData;
  if (b != 0xFF) return CodecBadData;
  // Any number of 0xFF bytes may precede the marker byte, so FF FF FF E1 yields E1. The stream is
  // left just behind the marker byte, which callers rely on when they work out offsets from
  // CodecStreamTell.
  do {
    if (CodecStreamRead(s, &b, 1) != 1) return CodecBadData;
  } while (b == 0xFF);
  *marker = b;
  return CodecOk;
}

// Where a gathered segment lies in the stream. The length field counts its own two bytes but not
// the marker's two, hence the extra 2 in the size.
struct Segment {
  int32_t pos;   // of the 0xFF
  int32_t size;  // length + 2
};

// Rewinds to the start and leaves the stream at offset 2, ready for ReadMarker. A stream shorter
// than two bytes is CodecBadData; two wrong bytes give whatever status the caller chose.
CodecStatus CheckSoi(CodecStream* s, CodecStatus notJpeg) {
  if (CodecStreamSeek(s, CodecSeekStart, 0) != 0) return CodecStreamError;
  uint8_t soi[2];
  if (CodecStreamRead(s, soi, 2) != 2) return CodecBadData;
  return soi[0] == 0xFF && soi[1] == 0xD8 ? CodecOk : notJpeg;
}

// A TIFF view over [tiff, end) of a buffer.
struct Tiff {
  // Borrowed pointer: the view is valid only while the underlying buffer lives. Offsets passed to
  // the methods count from here, as TIFF offsets do.
  const uint8_t* base;
  int64_t size;  // bytes from base to the end of the buffer
  bool le;
  // Must be asked before U16 or U32, which read without checking. The sum is taken in 64 bits, so
  // a 32-bit offset from the file cannot wrap round.
  bool Inside(int64_t p, int64_t n) const { return p >= 0 && n >= 0 && p + n <= size; }
  uint16_t U16(int64_t p) const {
    return le ? static_cast<uint16_t>(base[p] | (base[p + 1] << 8)) : Be16(base + p);
  }
  uint32_t U32(int64_t p) const {
    // The bytes are widened to unsigned first, because shifting a promoted int left by 24 could
    // reach its sign bit.
    const uint32_t b0 = base[p], b1 = base[p + 1], b2 = base[p + 2], b3 = base[p + 3];
    return le ? (b0 | (b1 << 8) | (b2 << 16) | (b3 << 24)) : ((b0 << 24) | (b1 << 16) | (b2 << 8) | b3);
  }
};

// Walks the segments of a buffer that holds whole segments back to back.
template <typename Fn>
void ForEachSegment(const uint8_t* buf, int32_t size, Fn fn) {
  // Calls fn with the offset of the 0xFF, the marker and the length field, and stops when fn
  // returns false. A segment that is malformed or runs past the buffer ends the walk silently, so
  // callers see only the whole segments before it. With length 16 at offset 0, the next segment is
  // expected at 18.
  int64_t p = 0;
  while (p + 4 <= size) {
    const int64_t len = Be16(buf + p + 2);
    if (buf[p] != 0xFF || len < 2 || p + len + 2 > size) return;
    if (!fn(p, buf[p + 1], static_cast<int32_t>(len))) return;
    p += len + 2;
  }
}

}  // namespace

// Two passes: the first notes position and size of each wanted segment up to SOS or EOI, the
// second copies them back to back, markers included. CodecOk with a null buffer and size 0 means
// there was nothing to gather. Otherwise the caller owns the buffer and releases it with
// CodecMemFree.
CodecStatus CodecJpegCollectAppSegments(CodecStream* stream, uint8_t** outBuffer, int32_t* outSize) {
  if (stream == nullptr || outBuffer == nullptr || outSize == nullptr) return CodecBadArgument;
  *outBuffer = nullptr;
  *outSize = 0;
  CodecStatus st = CheckSoi(stream, CodecUnsupported);
  if (st != CodecOk) return st;
  std::vector<Segment> segments;
  int64_t total = 0;
  while (true) {
    const int32_t pos = CodecStreamTell(stream);
    uint8_t marker = 0;
    st = ReadMarker(stream, &marker);
    if (st != CodecOk) return st;
    if (marker == 0xD9 || marker == 0xDA) break;
    // A quantisation table directly behind SOI is taken to mean that there are no application
    // segments, and the scan ends early.
    if (marker == 0xDB && segments.empty() && total == 0 && pos == 2) return CodecOk;
    uint16_t len = 0;
    st = CodecStreamReadBE16(stream, &len);
    if (st != CodecOk) return st;
    if (len < 2) return CodecBadData;
    const int32_t after = CodecStreamTell(stream);
    if (pos < 0 || after < 0) return CodecStreamError;
    if (IsCollected(marker)) {
      // The segment starts at its marker's last 0xFF (fill bytes before it are not kept).
      const int32_t start = after - 4;
      // For a segment at offset 2 with length 16, the stream stands at 6 after the length field,
      // so the start is 2, the stored size 18 and the next marker at 6 + 16 - 2 = 20.
      segments.push_back({start, len + 2});
      total += len + 2;
    }
    // The two length bytes are already consumed but are counted in len, so they are taken off
    // again.
    const int64_t next = static_cast<int64_t>(after) + len - 2;
    if (next > INT32_MAX) return CodecBadData;
    if (CodecStreamSeek(stream, CodecSeekStart, static_cast<int32_t>(next)) != 0) return CodecStreamError;
  }
  if (total == 0) return CodecOk;
  // Sizes leave this function as int32_t, so the sum is kept in 64 bits and checked before it is
  // narrowed.
  if (total > INT32_MAX) return CodecNoMemory;
  auto* buf = static_cast<uint8_t*>(CodecMemAlloc(nullptr, static_cast<int32_t>(total)));
  if (buf == nullptr) return CodecNoMemory;
  int64_t at = 0;
  for (const Segment& seg : segments) {
    if (CodecStreamSeek(stream, CodecSeekStart, seg.pos) != 0) {
      CodecMemFree(nullptr, buf);
      return CodecStreamError;
    }
    if (CodecStreamRead(stream, buf + at, seg.size) != seg.size) {
      CodecMemFree(nullptr, buf);
      return CodecBadData;
    }
    at += seg.size;
  }
  *outBuffer = buf;
  *outSize = static_cast<int32_t>(total);
  return CodecOk;
}

// Finds the thumbnail through the second TIFF directory (IFD1) of the Exif segment and returns a
// copy, to be released with CodecJpegFreeThumbnail. A null stream is caught by the collector, and
// its other failures are all reported as CodecUnsupported.
CodecStatus CodecJpegExtractThumbnail(CodecStream* stream, uint8_t** outCopy, int32_t* outLength) {
  if (outCopy == nullptr || outLength == nullptr) return CodecBadArgument;
  *outCopy = nullptr;
  *outLength = 0;
  uint8_t* buf = nullptr;
  int32_t size = 0;
  CodecStatus st = CodecJpegCollectAppSegments(stream, &buf, &size);
  if (st != CodecOk) return st == CodecBadArgument ? st : CodecUnsupported;
  int64_t app1 = -1;
  int32_t app1Length = 0;
  // The first APP1 that carries "Exif": an XMP APP1 before it does not hide it.
  ForEachSegment(buf, size, [&](int64_t p, uint8_t marker, int32_t len) {
    if (marker == 0xE1 && len >= 8 && std::memcmp(buf + p + 4, "Exif", 4) == 0) {
      app1 = p;
      app1Length = len;
      return false;
    }
    return true;
  });
  st = CodecUnsupported;
  // From the segment start come 2 marker bytes, 2 length bytes and 6 identifier bytes, so TIFF
  // data begins at +10. The test for 12 bytes covers the two byte-order letters read on the next
  // line.
  if (app1 >= 0 && app1 + 12 <= size) {
    Tiff t{buf + app1 + 10, size - (app1 + 10), buf[app1 + 10] == 'I' && buf[app1 + 11] == 'I'};
    int64_t start = -1;
    int64_t length = 0;
    // Runs once; each break leads to the shared release of buf below, with st still
    // CodecUnsupported unless it was set on the way.
    do {
      if (!t.Inside(4, 4)) break;
      const int64_t ifd0 = t.U32(4);
      if (!t.Inside(ifd0, 2)) break;
      const int64_t n0 = t.U16(ifd0);
      // A directory is a 2-byte count, 12 bytes for each entry and the 4-byte offset of the next
      // directory. With IFD0 at 8 and 2 entries, that offset is read at 8 + 2 + 24 = 34.
      const int64_t nextAt = ifd0 + 2 + 12 * n0;
      if (!t.Inside(nextAt, 4)) break;
      const int64_t ifd1 = t.U32(nextAt);
      // An offset of 0 ends the chain of directories, so there is no IFD1 and no thumbnail.
      if (ifd1 == 0 || ifd1 > app1Length) break;
      if (!t.Inside(ifd1, 2)) break;
      const int64_t n1 = t.U16(ifd1);
      bool bad = false;
      for (int64_t k = 0; k < n1; ++k) {
        const int64_t pos = ifd1 + 2 + 12 * k;
        if (!t.Inside(pos, 12)) {
          bad = true;
          break;
        }
        const uint16_t tag = t.U16(pos);
        const int64_t value = t.U32(pos + 8);
        // Tag 513 holds the thumbnail's offset and 514 its byte length. An offset outside the
        // buffer is ignored, which leaves start at -1 and ends in CodecUnsupported.
        if (tag == 513 && value < t.size) start = value;
        if (tag == 514) length = static_cast<int32_t>(t.U32(pos + 8));
      }
      if (bad || start < 0) break;
      const int64_t left = t.size - start;
      // A length that is absent, zero, negative after the cast or too long becomes everything up
      // to the end of the buffer. With size 2000 and start 500, a stated length of 4000 is cut to
      // 1500.
      if (length <= 0 || length > left) length = left;
      if (length <= 0) {
        st = 12;
        break;
      }
      auto* copy = static_cast<uint8_t*>(CodecMemAlloc(nullptr, static_cast<int32_t>(length)));
      if (copy == nullptr) {
        st = CodecNoMemory;
        break;
      }
      std::memcpy(copy, t.base + start, static_cast<size_t>(length));
      *outCopy = copy;
      *outLength = static_cast<int32_t>(length);
      st = CodecOk;
    } while (false);
  }
  CodecMemFree(nullptr, buf);
  return st;
}

void CodecJpegFreeThumbnail(uint8_t* copy) {
  CodecMemFree(nullptr, copy);
}

// Joins the payloads of all FPXR APP2 segments in stream order. The first walk sums their sizes,
// the second copies; both use the same test, so the copy fills the allocation exactly. The caller
// owns the result.
CodecStatus CodecJpegCollectFlashPix(CodecStream* stream, uint8_t** outData, int32_t* outSize) {
  if (outData == nullptr || outSize == nullptr) return CodecBadArgument;
  *outData = nullptr;
  *outSize = 0;
  uint8_t* buf = nullptr;
  int32_t size = 0;
  CodecStatus st = CodecJpegCollectAppSegments(stream, &buf, &size);
  if (st != CodecOk) return st == CodecBadArgument ? st : CodecUnsupported;
  // APP2 segments of other kinds (ICC profiles) and APP1 segments other than Exif are passed over.
  auto isFpxr = [&](int64_t p, uint8_t marker, int32_t len) {
    // The payload starts 17 bytes into the segment, of which 15 are counted by the length field. A
    // length of 100 therefore gives 85 payload bytes, and the minimum of 15 keeps the difference
    // from going negative.
    return marker == 0xE2 && len >= 15 && std::memcmp(buf + p + 4, "FPXR", 4) == 0;
  };
  int64_t total = 0;
  ForEachSegment(buf, size, [&](int64_t p, uint8_t marker, int32_t len) {
    if (isFpxr(p, marker, len)) total += len - 15;
    return true;
  });
  // Also reached when FPXR segments exist but carry no payload.
  if (total <= 0) {
    CodecMemFree(nullptr, buf);
    return CodecUnsupported;
  }
  auto* data = static_cast<uint8_t*>(CodecMemAlloc(nullptr, static_cast<int32_t>(total)));
  if (data == nullptr) {
    CodecMemFree(nullptr, buf);
    return CodecNoMemory;
  }
  std::memset(data, 0, static_cast<size_t>(total));
  int64_t at = 0;
  ForEachSegment(buf, size, [&](int64_t p, uint8_t marker, int32_t len) {
    if (isFpxr(p, marker, len)) {
      std::memcpy(data + at, buf + p + 17, static_cast<size_t>(len - 15));
      at += len - 15;
    }
    return true;
  });
  CodecMemFree(nullptr, buf);
  *outData = data;
  *outSize = static_cast<int32_t>(total);
  return CodecOk;
}

// Reports the byte range that new metadata replaces. With an Exif segment the range starts there
// and runs to the end of the segment run, leaving earlier segments out; without one it starts at
// offset 2 and spans the whole run. For an APP0 of length 16 at offset 2 and an Exif APP1 of
// length 1000 at 20, followed by another marker, start is 20 and count 1002.
CodecStatus CodecJpegFindExifRegion(CodecStream* stream, int32_t* outFound, int32_t* outCount,
                                    int32_t* outStart) {
  if (stream == nullptr || outFound == nullptr || outCount == nullptr || outStart == nullptr)
    return CodecBadArgument;
  CodecStatus st = CheckSoi(stream, -1);
  if (st != CodecOk) return st;
  int32_t found = 0;
  int64_t c = 0, e = 2;
  // The run of application and comment segments after SOI. Every segment of the run is counted,
  // so the region always ends on a segment boundary; the run ends at the first other marker.
  while (true) {
    uint8_t marker = 0;
    st = ReadMarker(stream, &marker);
    if (st != CodecOk) return st;
    if (!IsAppOrComment(marker)) break;
    const int32_t after = CodecStreamTell(stream);
    uint16_t len = 0;
    st = CodecStreamReadBE16(stream, &len);
    if (st != CodecOk) return st;
    if (len < 2 || after < 0) return CodecBadData;
    const int64_t pos = static_cast<int64_t>(after) - 2;
    bool exif = false;
    // Length 8 is the two length bytes plus the six identifier bytes, so the read stays inside the
    // segment.
    if (marker == 0xE1 && len >= 8) {
      uint8_t id[6];
      if (CodecStreamRead(stream, id, 6) != 6) return CodecBadData;
      exif = std::memcmp(id, "Exif\0\0", 6) == 0;
    }
    if (exif) {
      // Starting the count anew drops the segments before this one from the region. A later Exif
      // segment does the same again, so the last one in the run decides the start.
      found = 1;
      e = pos;
      c = len + 2;
    } else {
      c += len + 2;
    }
    // Here the position was taken before the length field was read, so the full length is added,
    // unlike in the collector.
    const int64_t next = static_cast<int64_t>(after) + len;
    if (next > INT32_MAX || c > INT32_MAX) return CodecBadData;
    if (CodecStreamSeek(stream, CodecSeekStart, static_cast<int32_t>(next)) != 0) return CodecStreamError;
  }
  *outFound = found;
  *outCount = static_cast<int32_t>(c);
  *outStart = static_cast<int32_t>(e);
  return CodecOk;
}

// Looks for an APP0 before the first quantisation table, scan or end marker. Read errors count as
// "no APP0", and the stream position is put back at the end so that callers can ask at any point.
bool CodecJpegHasApp0(CodecStream* stream) {
  if (stream == nullptr) return false;
  const int32_t pos = CodecStreamTell(stream);
  bool result = false;
  if (CheckSoi(stream, -1) == CodecOk) {
    while (true) {
      uint8_t marker = 0;
      if (ReadMarker(stream, &marker) != CodecOk || marker == 0xD9 || marker == 0xDB || marker == 0xDA) break;
      if (marker == 0xE0) {
        result = true;
        break;
      }
      uint16_t len = 0;
      if (CodecStreamReadBE16(stream, &len) != CodecOk || len < 2) break;
      if (CodecStreamSeek(stream, CodecSeekCurrent, len - 2) != 0) break;
    }
  }
  if (pos >= 0) CodecStreamSeek(stream, CodecSeekStart, pos);
  return result;
}

// Cuts the first APP0 out of the block in place and returns the new size; the bytes beyond that
// size are stale. A 500-byte block with an 18-byte APP0 returns 482. The walk must stop after the
// cut because the segments have shifted under it.
int32_t CodecJpegDropApp0(uint8_t* block, int32_t size) {
  if (block == nullptr || size <= 0) return size;
  int32_t result = size;
  ForEachSegment(block, size, [&](int64_t p, uint8_t marker, int32_t len) {
    if (marker != 0xE0) return true;
    const int64_t cut = len + 2;
    std::memmove(block + p, block + p + cut, static_cast<size_t>(size - p - cut));
    result = static_cast<int32_t>(size - cut);
    return false;
  });
  return result;
}

// Here total is the size of the whole segment with its marker, so 1002 stores 1000 as 03 E8.
// Returns 1 when the first APP1 was changed, 0 when the block has none or the length does not fit
// 16 bits. Only the field is written; the caller provides the bytes it covers.
int32_t CodecJpegSetApp1Length(uint8_t* block, int32_t size, int32_t total) {
  if (block == nullptr || total < 2 || total - 2 > 65535) return 0;
  int32_t result = 0;
  ForEachSegment(block, size, [&](int64_t p, uint8_t marker, int32_t) {
    if (marker != 0xE1) return true;
    block[p + 2] = static_cast<uint8_t>((total - 2) >> 8);
    block[p + 3] = static_cast<uint8_t>(total - 2);
    result = 1;
    return false;
  });
  return result;
}

// Overwrites the pixel dimensions inside the first APP1 so that they match the real image. It goes
// from IFD0 through the pointer in tag 34665 to the Exif directory. Values are changed in place
// and nothing moves; missing tags are not added.
void CodecExifPatchPixelSize(uint8_t* block, int32_t size, int32_t width, int32_t height) {
  if (block == nullptr || size < 4 || block[0] != 0xFF) return;
  int64_t app1 = -1;
  ForEachSegment(block, size, [&](int64_t p, uint8_t marker, int32_t) {
    if (marker != 0xE1) return true;
    app1 = p;
    return false;
  });
  if (app1 < 0 || app1 + 12 > size) return;
  uint8_t* tiff = block + app1 + 10;
  Tiff t{tiff, size - (app1 + 10), tiff[0] == 'I' && tiff[1] == 'I'};
  auto put16 = [&](int64_t p, uint32_t v) {
    if (t.le) {
      tiff[p] = static_cast<uint8_t>(v);
      tiff[p + 1] = static_cast<uint8_t>(v >> 8);
    } else {
      tiff[p] = static_cast<uint8_t>(v >> 8);
      tiff[p + 1] = static_cast<uint8_t>(v);
    }
  };
  auto put32 = [&](int64_t p, uint32_t v) {
    // Little-endian puts the low byte first (shifts 0, 8, 16, 24), big-endian the high byte (24,
    // 16, 8, 0).
    for (int k = 0; k < 4; ++k) tiff[p + k] = static_cast<uint8_t>(t.le ? v >> (8 * k) : v >> (8 * (3 - k)));
  };
  if (!t.Inside(4, 4)) return;
  const int64_t ifd0 = t.U32(4);
  if (!t.Inside(ifd0, 2)) return;
  const int64_t n0 = t.U16(ifd0);
  int64_t exif = -1;
  for (int64_t k = 0; k < n0; ++k) {
    const int64_t pos = ifd0 + 2 + 12 * k;
    if (!t.Inside(pos, 12)) return;
    if (t.U16(pos) == 34665) exif = t.U32(pos + 8);
  }
  if (exif < 0 || !t.Inside(exif, 2)) return;
  const int64_t ne = t.U16(exif);
  for (int64_t k = 0; k < ne; ++k) {
    const int64_t pos = exif + 2 + 12 * k;
    // An entry outside the buffer ends the work; a dimension already patched keeps its new value.
    if (!t.Inside(pos, 12)) return;
    const uint16_t tag = t.U16(pos);
    if (tag != 40962 && tag != 40963) continue;
    const uint32_t v = static_cast<uint32_t>(tag == 40962 ? width : height);
    // Type 3 is a 16-bit value and type 4 a 32-bit one. A 16-bit value occupies the first two
    // bytes of the 4-byte value field in either byte order, so both writes start at the same
    // offset. Entries of other types are left alone.
    if (t.U16(pos + 2) == 3)
      put16(pos + 8, v);
    else if (t.U16(pos + 2) == 4)
      put32(pos + 8, v);
  }
}

// Copies towards higher offsets within one stream, last chunk first, because the ranges may
// overlap. Moving 70 bytes from 100 to 130 with a 32-byte scratch copies 138 to 168, 106 to 136
// and then 6 bytes from 100 to 130. Front to back, the first write at 130 would destroy source
// bytes not yet read.
CodecStatus CodecStreamMoveRange(CodecStream* stream, int32_t from, int32_t count, int32_t to,
                                 uint8_t* scratch, int32_t scratchSize) {
  if (stream == nullptr || scratch == nullptr || scratchSize <= 0 || count < 0 || from < 0 || to < from) {
    return CodecBadArgument;
  }
  int64_t remaining = count;
  while (remaining > 0) {
    const int32_t n = static_cast<int32_t>(remaining < scratchSize ? remaining : scratchSize);
    const int64_t src = static_cast<int64_t>(from) + remaining - n;
    const int64_t dst = static_cast<int64_t>(to) + remaining - n;
    if (dst > INT32_MAX) return CodecStreamError;
    if (CodecStreamSeek(stream, CodecSeekStart, static_cast<int32_t>(src)) != 0) return CodecStreamError;
    if (CodecStreamRead(stream, scratch, n) != n) return CodecBadData;
    if (CodecStreamSeek(stream, CodecSeekStart, static_cast<int32_t>(dst)) != 0) return CodecStreamError;
    if (CodecStreamWrite(stream, scratch, n) != n) return CodecWriteError;
    remaining -= n;
  }
  return CodecOk;
}

// Passes on success, bad arguments and lack of memory, and folds every other status into
// CodecBadData.
CodecStatus CodecJpegReadFrameSize(CodecStream* stream, int32_t* outWidth, int32_t* outHeight) {
  if (stream == nullptr) return CodecBadArgument;
  int32_t bpp = 0;
  uint32_t flags = 0;
  const CodecStatus st = CodecReadJpegInfo(stream, outWidth, outHeight, &bpp, &flags);
  return st == CodecOk || st == CodecBadArgument || st == CodecNoMemory ? st : CodecBadData;
}

// Replaces the region found by CodecJpegFindExifRegion with the block, in place. A smaller block
// is padded to the region's size, so the file keeps its length; a larger one pushes the image data
// back first. With start 20, count 1002, block size 1500 and file size 50000, the 48978 bytes at
// 1022 move to 1520 and the file grows by 498. A failure halfway can leave the stream partly
// rewritten, which is why the file variant works on a copy.
CodecStatus CodecJpegWriteMetadata(CodecStream* stream, const uint8_t* blockIn, int32_t sizeIn) {
  if (stream == nullptr || blockIn == nullptr || sizeIn <= 0) return CodecBadArgument;
  const int32_t remembered = CodecStreamTell(stream);
  int32_t found = 0, c = 0, e = 0;
  CodecStatus st = CodecJpegFindExifRegion(stream, &found, &c, &e);
  if (st != CodecOk) return st;
  // The block is changed on the way (APP0 cut, APP1 length, pixel size): work on a copy.
  std::vector<uint8_t> block(blockIn, blockIn + sizeIn);
  int32_t s = sizeIn;
  if (CodecJpegHasApp0(stream)) {
    s = CodecJpegDropApp0(block.data(), s);
    // The block held nothing but an APP0, so there is nothing left to write.
    if (s <= 0) return CodecOk;
  }
  // The size is passed by address; the loops below use the value left in it, not the 32768 asked
  // for.
  int32_t scratchSize = 32768;
  auto* scratch = static_cast<uint8_t*>(CodecMemAllocUpTo(&scratchSize));
  if (scratch == nullptr) return CodecNoMemory;
  // From here on, returns go through this so that the scratch buffer is released and the caller's
  // stream position restored.
  auto finish = [&](CodecStatus status) {
    CodecMemRelease(scratch);
    if (remembered >= 0) CodecStreamSeek(stream, CodecSeekStart, remembered);
    return status;
  };
  if (CodecStreamSeek(stream, CodecSeekStart, 0) != 0) return finish(CodecStreamError);
  int32_t width = 0, height = 0;
  st = CodecJpegReadFrameSize(stream, &width, &height);
  if (st != CodecOk) return finish(st);
  // Must come after the APP0 cut, since it works on the first s bytes, and before the padding
  // below.
  CodecExifPatchPixelSize(block.data(), s, width, height);
  if (CodecStreamSeek(stream, CodecSeekEnd, 0) != 0) return finish(CodecStreamError);
  const int64_t fileSize = CodecStreamTell(stream);
  if (fileSize < 0) return finish(CodecStreamError);
  if (static_cast<int64_t>(e) + c > fileSize) return finish(CodecBadData);
  // Growth of the file: negative when the block is smaller than the region, zero when it fits
  // exactly.
  const int64_t g = static_cast<int64_t>(s) - c;
  if (fileSize + g > INT32_MAX) return finish(CodecStreamError);
  // Drops the stale tail left by the APP0 cut, so that inserts at the end land directly behind the
  // last real segment.
  block.resize(static_cast<size_t>(s));
  if (g < 0) {
    // The block is smaller than the region. The first APP1 segment grows to take up the slack
    // (its FlashPix segments follow it unchanged); when that does not fit its length field, the
    // slack becomes 0xFF fill bytes before the next marker.
    const int64_t slack = -g;
    int64_t app1 = -1, app1Size = 0;
    ForEachSegment(block.data(), s, [&](int64_t p, uint8_t marker, int32_t len) {
      if (marker != 0xE1) return true;
      app1 = p;
      app1Size = len + 2;
      return false;
    });
    if (app1 < 0) return finish(CodecOk);  // nothing to write the region with
    // An APP1 of 1002 bytes with a slack of 300 gets the length field 1300. The padding goes
    // directly behind that segment's data, and the length is then raised to cover it; otherwise
    // readers would meet the 0xFF bytes where the next segment should start.
    if (app1Size + slack - 2 <= 65535) {
      block.insert(block.begin() + app1 + app1Size, static_cast<size_t>(slack), 0xFF);
      CodecJpegSetApp1Length(block.data() + app1, static_cast<int32_t>(app1Size + slack),
                             static_cast<int32_t>(app1Size + slack));
    } else {
      block.insert(block.end(), static_cast<size_t>(slack), 0xFF);
    }
  }
  if (g > 0) {
    // Extend the file by g bytes, then move the image data behind the region out of the way.
    std::memset(scratch, 0, static_cast<size_t>(scratchSize));
    // These writes append, relying on the position still being the end of the file from the seek
    // above. If one fails, the original bytes have not been touched yet.
    for (int64_t left = g; left > 0;) {
      const int32_t n = static_cast<int32_t>(left < scratchSize ? left : scratchSize);
      if (CodecStreamWrite(stream, scratch, n) != n) return finish(CodecWriteError);
      left -= n;
    }
    st = CodecStreamMoveRange(stream, e + c, static_cast<int32_t>(fileSize - e - c), e + s, scratch,
                              scratchSize);
    if (st != CodecOk) return finish(st);
  }
  // Only now may the block go in: written earlier, a larger block would overwrite image data not
  // yet moved.
  if (CodecStreamSeek(stream, CodecSeekStart, e) != 0) return finish(CodecStreamError);
  const int32_t n = static_cast<int32_t>(block.size());
  if (CodecStreamWrite(stream, block.data(), n) != n) return finish(CodecWriteError);
  return finish(CodecOk);
}

// Rewrites the metadata of a file by way of a temporary copy in the same folder. Until the rename,
// the original is only read, so any earlier failure leaves it as it was and removes the copy.
CodecStatus CodecJpegWriteMetadataFile(const wchar_t* path, const uint8_t* block, int32_t size) {
  if (path == nullptr || block == nullptr || size <= 0) return CodecBadArgument;
  CodecStream* src = CodecStreamOpenFile(path, CodecStreamModeRead);
  if (src == nullptr) return CodecNotFound;
  const int32_t sourceSize = CodecStreamGetSize(src);
  // A hidden name in the file's folder that the next save there removes if this process dies
  // before its rename, made new under random letters (nothing planted there is ever opened).
  const std::wstring whole(path);
  const size_t slash = whole.rfind(L'/');
  const std::wstring folder = slash == std::wstring::npos ? std::wstring() : whole.substr(0, slash + 1);
  std::wstring temp;
  const plat::FileHandle fd = plat::CreateUniqueFile(
      folder, L".save-" + std::to_wstring(static_cast<long long>(plat::CurrentProcessId())) + L"-meta",
      L".tmp", &temp);
  // The rewritten file keeps the original's permission bits.
  if (fd != plat::kInvalidFile) plat::FileCopyModeOf(fd, whole);
  CodecStream* dst = fd != plat::kInvalidFile ? CodecStreamOpenHandle(fd) : nullptr;
  // Covers both a temporary file that could not be created and a handle that could not be opened
  // as a stream; temp is empty when there is no file to remove.
  if (dst == nullptr) {
    CodecStreamClose(src);
    if (!temp.empty()) plat::RemoveFile(temp);
    return CodecWriteError;
  }
  CodecStatus st = sourceSize >= 0 ? CodecOk : CodecStreamError;
  std::vector<uint8_t> buf(65536);
  int64_t copied = 0;
  while (st == CodecOk) {
    const int32_t n = CodecStreamRead(src, buf.data(), static_cast<int32_t>(buf.size()));
    if (n <= 0) break;
    if (CodecStreamWrite(dst, buf.data(), n) != n) {
      st = CodecWriteError;
      break;
    }
    copied += n;
  }
  // A read that stops before the end of the file is a read error, never the end of the copy.
  if (st == CodecOk && copied != sourceSize) st = CodecStreamError;
  CodecStreamClose(src);
  if (st == CodecOk) st = CodecJpegWriteMetadata(dst, block, size);
  // Flush and close come before the rename, and a zero result from either counts as a write error,
  // so that a copy with unwritten data never replaces the original.
  if (st == CodecOk && CodecStreamFlush(dst) == 0) st = CodecWriteError;
  // The close stands first in the condition so that it runs even after an earlier error, and that
  // earlier status is kept.
  if (CodecStreamClose(dst) == 0 && st == CodecOk) st = CodecWriteError;
  if (st == CodecOk && !plat::RenameFile(temp, whole)) st = CodecWriteError;
  // The result is not examined: the rename has already taken effect by now.
  if (st == CodecOk) plat::FolderFlush(slash == std::wstring::npos ? std::wstring() : whole.substr(0, slash));
  if (st != CodecOk) plat::RemoveFile(temp);
  return st;
}
