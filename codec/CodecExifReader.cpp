/*
 * Fills a CodecExifRecord from a TIFF-style Exif block, which is either passed in directly or
 * first cut out of a JPEG stream. The parser walks IFD0 first, because it holds the offsets of the
 * Exif, GPS and thumbnail directories; the Exif directory in turn holds the offset of the
 * interoperability one. Every entry of a known type is dispatched by directory and tag to a
 * handler that checks the value's range and writes it to a record slot. An offset or count that
 * leaves the block ends the walk but keeps the slots already filled, so damaged data still parses
 * with status 0. Only a null record or a lack of memory makes the parse fail.
 */
#include "codec/CodecExifReader.h"
#include <algorithm>
#include <cstring>

#include "codec/CodecMemory.h"
#include "codec/CodecText.h"

namespace {

using F = CodecExifForm;

// Reads numbers in the block's byte order. U16 and U32 do not check their position, so callers
// must have covered it with Inside. Positions are 64-bit, so a 32-bit offset near its maximum plus
// a length cannot wrap around and pass the test.
struct Walker {
  const uint8_t* b;
  int64_t end;
  bool le;

  // A range is read only when it lies wholly inside the block.
  bool Inside(int64_t p, int64_t n) const { return p >= 0 && n >= 0 && p + n <= end; }
  uint16_t U16(int64_t p) const {
    return le ? static_cast<uint16_t>(b[p] | (b[p + 1] << 8)) : static_cast<uint16_t>((b[p] << 8) | b[p + 1]);
  }
  uint32_t U32(int64_t p) const {
    // Widened to unsigned before shifting, because a byte of 0x80 or more shifted left by 24 does
    // not fit a signed int.
    const uint32_t b0 = b[p], b1 = b[p + 1], b2 = b[p + 2], b3 = b[p + 3];
    return le ? (b0 | (b1 << 8) | (b2 << 16) | (b3 << 24)) : ((b0 << 24) | (b1 << 16) | (b2 << 8) | b3);
  }
};

enum class Dir { Ifd0, Exif, Interop, Gps, Ifd1 };

// Stop ends the whole walk on damaged data and still counts as success; NoMemory makes
// CodecExifParse return -1.
enum class Step { Go, Stop, NoMemory };

struct Entry {
  int64_t pos;  // of the entry; the value field is at pos + 8
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  int64_t valueSize;
  int64_t valuePos;  // value field when valueSize <= 4, else the offset it holds
};

// Bytes per element of a TIFF type, or 0 for a type not handled here, whose entries Directory
// passes over.
int32_t TypeWidth(uint16_t type) {
  switch (type) {
    case 1:
    case 2:
    case 7:
      return 1;
    case 3:
      return 2;
    case 4:
    case 9:
      return 4;
    case 5:
    case 10:
      return 8;
    default:
      return 0;
  }
}

// Offsets collected during the walk and followed afterwards. ifd1 needs no flag, since a link of 0
// means there is no further directory.
struct Offsets {
  uint32_t exif = 0, gps = 0, interop = 0, ifd1 = 0;
  bool hasExif = false, hasGps = false, hasInterop = false;
};

class Parser {
 public:
  Parser(const Walker& w, CodecExifRecord* r) : w_(w), r_(r) {}

  // Reads a 2-byte entry count, then entries of 12 bytes each. CodecExifParse calls this at most
  // once per directory kind, so offsets that point back at an earlier directory cannot cause an
  // endless loop.
  Step Directory(int64_t d, Dir dir, Offsets* offs) {
    if (!w_.Inside(d, 2)) return Step::Stop;
    const int64_t n = w_.U16(d);
    for (int64_t k = 0; k < n; ++k) {
      const int64_t pos = d + 2 + 12 * k;
      // Covers the whole entry, which is why handlers may read the four bytes at pos + 8 without a
      // check of their own.
      if (!w_.Inside(pos, 12)) return Step::Stop;
      Entry e;
      e.pos = pos;
      e.tag = w_.U16(pos);
      e.type = w_.U16(pos + 2);
      e.count = w_.U32(pos + 4);
      const int32_t width = TypeWidth(e.type);
      if (width == 0) continue;
      // Multiplied in 64 bits: the largest count times 8 bytes would overflow 32.
      e.valueSize = static_cast<int64_t>(e.count) * width;
      // Two SHORTs take 4 bytes and sit in the entry itself; three take 6, so the field holds
      // their offset from the block's start. That offset is not checked here but by the handler
      // that reads it.
      e.valuePos = e.valueSize <= 4 ? pos + 8 : static_cast<int64_t>(w_.U32(pos + 8));
      const Step s = Take(e, dir, offs);
      if (s != Step::Go) return s;
    }
    // Only IFD0's link to the next directory is followed; it lies right after the last entry and
    // leads to the thumbnail's directory.
    if (dir == Dir::Ifd0) {
      const int64_t next = d + 2 + 12 * n;
      if (!w_.Inside(next, 4)) return Step::Stop;
      offs->ifd1 = w_.U32(next);
    }
    return Step::Go;
  }

 private:
  CodecExifSlot& Slot(int32_t i) { return r_->slots[i]; }

  // Copies into the slot's fixed value array, so the caller must limit n to what it holds. The
  // slot is marked present only once the range has proved good.
  Step Bytes(int64_t p, int64_t n, CodecExifSlot* slot) {
    if (!w_.Inside(p, n)) return Step::Stop;
    std::memcpy(slot->value, w_.b + p, static_cast<size_t>(n));
    slot->present = 1;
    return Step::Go;
  }

  // Up to `parts` rationals, as many as the entry holds (the rest 0/1): RATIONAL and SRATIONAL
  // values as stored, whole numbers (BYTE, SHORT, LONG, SLONG) over 1. Values of other types are
  // passed over.
  Step Rationals(const Entry& e, int32_t i, int32_t parts) {
    const int64_t n = std::min<int64_t>(e.count, parts);
    if (n == 0) return Step::Go;
    const bool rational = e.type == 5 || e.type == 10;
    if (!rational && e.type != 1 && e.type != 3 && e.type != 4 && e.type != 9) return Step::Go;
    const int32_t width = TypeWidth(e.type);
    // Only the parts the entry really holds are checked and read. A latitude with two rationals
    // gets 0/1 as its third part.
    if (!w_.Inside(e.valuePos, n * width)) return Step::Stop;
    for (int32_t k = 0; k < parts; ++k) {
      const int64_t at = e.valuePos + int64_t{k} * width;
      if (k >= n) {
        CodecExifPutRational(&Slot(i), k, 0, 1);
      } else if (rational) {
        CodecExifPutRational(&Slot(i), k, w_.U32(at), w_.U32(at + 4));
      } else {
        const uint32_t v = width == 1 ? w_.b[at] : width == 2 ? w_.U16(at) : w_.U32(at);
        CodecExifPutRational(&Slot(i), k, v, 1);
      }
    }
    Slot(i).present = 1;
    return Step::Go;
  }

  // A GPS latitude or longitude written as text ("48 30 15.5", "48,30.25N"): its first three
  // numbers are the degrees, minutes and seconds, each kept as a decimal fraction.
  Step DegreesText(const Entry& e, int32_t i) {
    if (e.count == 0) return Step::Go;
    if (!w_.Inside(e.valuePos, e.valueSize)) return Step::Stop;
    const uint8_t* p = w_.b + e.valuePos;
    const uint8_t* end = p + e.valueSize;
    int32_t found = 0;
    uint32_t num[3] = {0, 0, 0}, den[3] = {1, 1, 1};
    // Ends at a NUL, at the end of the value or after three numbers. "48,30.25N" gives 48/1 and
    // 3025/100, and the seconds stay 0/1.
    while (p < end && *p != 0 && found < 3) {
      // A point starts a number only when a digit follows it; everything else between numbers is
      // skipped.
      if (!(*p >= '0' && *p <= '9') && !(*p == '.' && p + 1 < end && p[1] >= '0' && p[1] <= '9')) {
        ++p;
        continue;
      }
      uint64_t n = 0, d = 1;
      bool point = false, saturated = false;
      for (; p < end && ((*p >= '0' && *p <= '9') || (*p == '.' && !point)); ++p) {
        if (*p == '.') {
          point = true;
          continue;
        }
        if (saturated) continue;  // digits past 32 bits are dropped
        const uint64_t next = n * 10 + static_cast<uint32_t>(*p - '0');
        // Keeps numerator and denominator within 32 bits. A whole part that is too large is pinned
        // at 0xFFFFFFFF, while a long fraction keeps the digits read so far: 15.123456789 stops at
        // 1512345678/100000000.
        if (next > 0xFFFFFFFFu || (point && d * 10 > 0xFFFFFFFFu)) {
          saturated = true;
          if (!point) n = 0xFFFFFFFFu;
          continue;
        }
        n = next;
        if (point) d *= 10;
      }
      num[found] = static_cast<uint32_t>(n);
      den[found] = static_cast<uint32_t>(d);
      ++found;
    }
    if (found == 0) return Step::Go;
    for (int32_t k = 0; k < 3; ++k) CodecExifPutRational(&Slot(i), k, num[k], den[k]);
    Slot(i).present = 1;
    return Step::Go;
  }

  // The four bytes of a value such as GPSVersionID or ExifVersion: as many as the entry holds,
  // the rest zero; the count is kept when it is short of four.
  Step Bytes4(const Entry& e, CodecExifSlot* slot) {
    if (e.count == 0) return Step::Go;
    const int64_t n = std::min<int64_t>(e.valueSize, 4);
    if (!w_.Inside(e.valuePos, n)) return Step::Stop;
    std::memset(slot->value, 0, 4);
    std::memcpy(slot->value, w_.b + e.valuePos, static_cast<size_t>(n));
    // A value of two bytes leaves a count of 2; a full one leaves 0.
    slot->count = n < 4 ? static_cast<uint32_t>(n) : 0;
    slot->present = 1;
    return Step::Go;
  }

  // Comment-like values: an 8-byte character code, then the text.
  Step Comment(const Entry& e, int32_t i) {
    CodecExifSlot& slot = Slot(i);
    if (!w_.Inside(e.valuePos, e.valueSize)) return Step::Stop;
    // A value too short for its character code, or one marked Unicode, is not kept. The slot is
    // emptied as well, so the text of an earlier entry with the same tag does not survive.
    bool keep = e.valueSize >= 8;
    if (keep) {
      // The ninth byte stays zero and ends the string for the comparison, since the code in the
      // block need not have a NUL.
      char code[9] = {};
      std::memcpy(code, w_.b + e.valuePos, 8);
      keep = CodecStrICompare(code, "Unicode") != 0;
    }
    if (!keep) {
      CodecMemFree(nullptr, slot.buffer);
      slot.buffer = nullptr;
      slot.count = 0;
      slot.present = 0;
      return Step::Go;
    }
    const uint8_t* code = w_.b + e.valuePos;
    const uint8_t* text = code + 8;
    int64_t length = e.valueSize - 8;
    // "ASCII" and an undefined code (NULs or spaces) give a text that ends at its first NUL; any
    // other code (JIS, or one this reader does not know) keeps every byte but the trailing NULs.
    bool known = std::memcmp(code, "ASCII", 5) == 0 && (code[5] == 0 || code[5] == ' ');
    if (!known) {
      known = true;
      // All eight bytes must be NUL or space for the code to count as undefined.
      for (int k = 0; k < 8; ++k) known = known && (code[k] == 0 || code[k] == ' ');
    }
    if (known) {
      length =
          static_cast<int64_t>(strnlen(reinterpret_cast<const char*>(text), static_cast<size_t>(length)));
    } else {
      while (length > 0 && text[length - 1] == 0) --length;
    }
    if (!CodecExifStoreText(&slot, text, static_cast<int32_t>(length))) return Step::NoMemory;
    if (!known) {
      // Such text may contain NULs, so the slot is marked as counted and its character code is
      // kept in the value bytes.
      slot.counted = true;
      std::memcpy(slot.value, code, 8);
    }
    // Holds the full size of the value, code included, rather than 1: eight code bytes and ten of
    // text give 18.
    slot.present = static_cast<uint32_t>(e.valueSize);
    return Step::Go;
  }

  Step Text(const Entry& e, int32_t i) {
    // An oversized count is treated as damage and ends the walk. A count of 0 is stored but leaves
    // present at 0.
    if (e.count > 65535 || !w_.Inside(e.valuePos, e.valueSize)) return Step::Stop;
    if (!CodecExifStoreText(&Slot(i), w_.b + e.valuePos, static_cast<int32_t>(e.valueSize)))
      return Step::NoMemory;
    Slot(i).present = static_cast<uint32_t>(e.valueSize);
    return Step::Go;
  }

  // Takes three cases by size: from 8 bytes on, the text follows an 8-byte code; up to 4 bytes, it
  // is the value field itself; 5 to 7 bytes are ignored.
  Step InteropIndex(const Entry& e) {
    CodecExifSlot& slot = Slot(kExifInteropIndex);
    const int64_t n = e.valueSize;
    // The first 8 bytes of the value: the value field and what follows it when it is short.
    const int64_t head = n <= 4 ? e.pos + 8 : e.valuePos;
    if (n >= 8 || n <= 4) {
      if (w_.Inside(head, 8)) {
        char code[9] = {};
        std::memcpy(code, w_.b + head, 8);
        if (CodecStrICompare(code, "Unicode") == 0) return Step::Go;
      } else if (n >= 8) {
        return Step::Stop;
      }
    }
    if (n >= 8) {
      if (!w_.Inside(e.valuePos, n)) return Step::Stop;
      if (!CodecExifStoreText(&slot, w_.b + e.valuePos + 8, static_cast<int32_t>(n - 8)))
        return Step::NoMemory;
    } else if (n <= 4) {
      if (!CodecExifStoreText(&slot, w_.b + e.pos + 8, static_cast<int32_t>(n))) return Step::NoMemory;
    } else {
      return Step::Go;
    }
    slot.present = static_cast<uint32_t>(n);
    return Step::Go;
  }

  // A SHORT fills only the first two bytes of the value field. In a big-endian block, 100 read as
  // a LONG would come out as 6553600.
  uint32_t Number(const Entry& e) const { return e.type == 3 ? w_.U16(e.pos + 8) : w_.U32(e.pos + 8); }

  Step Take(const Entry& e, Dir dir, Offsets* offs) {
    uint32_t tag = e.tag;
    switch (dir) {
      case Dir::Ifd0:
        if (tag == 34665) {
          offs->exif = w_.U32(e.pos + 8);
          offs->hasExif = true;
          CodecExifPutWord(&Slot(kExifExifPointer), offs->exif);
          Slot(kExifExifPointer).present = 1;
          return Step::Go;
        }
        // Unlike the Exif pointer, this offset is only followed and not stored in a slot.
        if (tag == 34853) {
          offs->gps = w_.U32(e.pos + 8);
          offs->hasGps = true;
          return Step::Go;
        }
        return Value(e, tag, kExifImageWidth, kExifCopyright);
      case Dir::Exif:
        // Accepts four tags with their two bytes swapped: 0x03A0 becomes 40960 + 3 = 40963, which
        // is 0xA003.
        if (tag == 0x00A0 || tag == 0x01A0 || tag == 0x02A0 || tag == 0x03A0) tag = 40960 + (tag >> 8);
        if (tag == 40965) {
          offs->interop = w_.U32(e.pos + 8);
          offs->hasInterop = true;
          CodecExifPutWord(&Slot(kExifInteropPointer), offs->interop);
          Slot(kExifInteropPointer).present = 1;
          return Step::Go;
        }
        return Value(e, tag, kExifExposureTime, kExifImageUniqueId);
      case Dir::Interop:
        if (tag == 2) return Bytes4(e, &Slot(kExifInteropVersion));
        if (tag == 1) return InteropIndex(e);
        return Step::Go;
      case Dir::Gps:
        switch (tag) {
          case 0:
            return Bytes4(e, &Slot(kExifGpsVersion));
          case 1:
            // The reference is a single letter, so the first byte of the value field is enough.
            return Bytes(e.pos + 8, 1, &Slot(kExifGpsLatitudeRef));
          case 3:
            return Bytes(e.pos + 8, 1, &Slot(kExifGpsLongitudeRef));
          case 5:
            return Bytes(e.pos + 8, 1, &Slot(kExifGpsAltitudeRef));
          case 2:
          case 4: {
            const int32_t slot = tag == 2 ? kExifGpsLatitude : kExifGpsLongitude;
            return e.type == 2 ? DegreesText(e, slot) : Rationals(e, slot, 3);
          }
          case 6:
            return Rationals(e, kExifGpsAltitude, 1);
          case 28:
            return Comment(e, kExifGpsAreaInformation);
          default:
            return Step::Go;
        }
      case Dir::Ifd1:
        switch (tag) {
          case 256:
            // The thumbnail's dimensions go to plain fields of the record rather than to slots.
            r_->thumbnailWidth = Number(e);
            return Step::Go;
          case 257:
            r_->thumbnailHeight = Number(e);
            return Step::Go;
          case 274:
            CodecExifPutShort(&Slot(kExifThumbOrientation), w_.U16(e.pos + 8));
            return Step::Go;
          case 513:
          case 514: {
            // Only the thumbnail's offset and length are recorded; its bytes are not read here.
            CodecExifSlot& s = Slot(tag == 513 ? kExifThumbOffset : kExifThumbLength);
            CodecExifPutWord(&s, w_.U32(e.pos + 8));
            s.present = 1;
            return Step::Go;
          }
          default:
            return Step::Go;
        }
    }
    return Step::Go;
  }

  // A tag of IFD0 or the Exif directory, taken in the form of its slot when its slot lies in
  // [first, last].
  Step Value(const Entry& e, uint32_t tag, int32_t first, int32_t last) {
    const int32_t i = CodecExifSlotIndexOf(tag);
    // Tests the slot index, not the tag, so a tag that belongs to another directory is ignored
    // when it turns up in this one.
    if (i < first || i > last) return Step::Go;
    if (i == kExifOecf || i == kExifRelatedSoundFile || i == kExifSpatialFrequency) return Step::Go;
    CodecExifSlot& slot = Slot(i);
    switch (CodecExifSlotOf(i)->form) {
      // A LONG above 65535 is capped rather than cut to its low half: 70000 becomes 65535, not
      // 4464.
      case F::Short:
        // A SHORT slot may be stored as LONG (ExifImageWidth and ExifImageHeight often are): the
        // value is read in its own type, so big-endian files do not read its high half.
        CodecExifPutShort(&slot, e.type == 4 ? static_cast<uint16_t>(std::min<uint32_t>(Number(e), 0xFFFF))
                                             : w_.U16(e.pos + 8));
        slot.present = 1;
        return Step::Go;
      case F::Word:
        // The metering mode is read as two bytes whatever type the entry gives, although its slot
        // holds a word.
        CodecExifPutWord(&slot, i == kExifMeteringMode ? w_.U16(e.pos + 8) : Number(e));
        slot.present = 1;
        return Step::Go;
      case F::Rational:
      case F::SRational:
        return Rationals(e, i, 1);
      case F::Date:
      case F::Id33: {
        // What the value holds, up to the slot's size: a date written without its NUL, a blank
        // value or a shorter one reads as it stands; a longer one keeps its start and a NUL.
        const int64_t n = CodecExifSlotOf(i)->form == F::Date ? 20 : 33;
        slot.present = 1;
        std::memset(slot.value, 0, static_cast<size_t>(n));
        // For a date of 20 bytes, a count of exactly 20 is copied whole. A count of 19 copies 19
        // and one of 25 is cut to 19, and the cleared last byte ends the string in both cases.
        const int64_t take = e.count == n ? n : std::min<int64_t>(e.count, n - 1);
        if (take == 0) return Step::Go;
        return Bytes(e.valuePos, take, &slot);
      }
      case F::Text:
        if (i == kExifUserComment) return Comment(e, i);
        return Text(e, i);
      case F::Bytes4:
        return Bytes4(e, &slot);
      case F::TwoShorts: {
        // Both numbers are read in the block's byte order and stored in the machine's own.
        const uint16_t xy[2] = {w_.U16(e.pos + 8), w_.U16(e.pos + 10)};
        std::memcpy(slot.value, xy, 4);
        slot.present = 1;
        return Step::Go;
      }
      case F::Byte:
        return Bytes(e.pos + 8, 1, &slot);
      case F::Shorts: {
        if (e.count == 0) return Step::Go;
        // Sized at two bytes per element whatever the entry's type, so the position is worked out
        // again here instead of using e.valuePos.
        const int64_t bytes = static_cast<int64_t>(e.count) * 2;
        const int64_t at = bytes <= 4 ? e.pos + 8 : static_cast<int64_t>(w_.U32(e.pos + 8));
        if (e.count > 65535 || !w_.Inside(at, bytes)) return Step::Stop;
        auto* buf = static_cast<uint16_t*>(CodecMemAlloc(nullptr, static_cast<int32_t>(bytes)));
        if (buf == nullptr) return Step::NoMemory;
        for (uint32_t k = 0; k < e.count; ++k) buf[k] = w_.U16(at + 2 * k);
        // The old buffer is freed only after the new one is filled, so a failed allocation leaves
        // the earlier value in place. The slot owns the new buffer from here on.
        CodecMemFree(nullptr, slot.buffer);
        slot.buffer = reinterpret_cast<uint8_t*>(buf);
        slot.count = e.count;
        slot.present = 1;
        return Step::Go;
      }
      case F::Blob: {
        if (e.valueSize > 65535 || !w_.Inside(e.valuePos, e.valueSize)) return Step::Stop;
        const int32_t n = static_cast<int32_t>(e.valueSize);
        // An empty value still gets a one-byte buffer, but is marked as not present.
        auto* buf = static_cast<uint8_t*>(CodecMemAlloc(nullptr, n > 0 ? n : 1));
        if (buf == nullptr) return Step::NoMemory;
        if (n > 0) std::memcpy(buf, w_.b + e.valuePos, static_cast<size_t>(n));
        CodecMemFree(nullptr, slot.buffer);
        slot.buffer = buf;
        slot.count = static_cast<uint32_t>(n);
        slot.present = n > 0 ? 1 : 0;
        return Step::Go;
      }
      default:
        return Step::Go;
    }
  }

  Walker w_;
  CodecExifRecord* r_;
};

}  // namespace

int32_t CodecExifParse(const uint8_t* block, int32_t size, CodecExifRecord* record) {
  if (record == nullptr) return -1;
  CodecExifRecordReset(record);
  // The TIFF header takes 8 bytes, the last four being IFD0's offset. A shorter block leaves a
  // reset record and counts as success.
  if (block == nullptr || size < 8) return 0;
  Walker w{block, size, block[0] == 'I' && block[1] == 'I'};
  const int64_t ifd0 = w.U32(4);
  Parser p(w, record);
  Offsets offs;
  Step s = p.Directory(ifd0, Dir::Ifd0, &offs);
  // Must come before the interoperability directory, whose offset is found only in this one. Each
  // step also needs the one before to have ended in Go, so damage in one directory skips those
  // after it.
  if (s == Step::Go && offs.hasExif && offs.exif != 0) s = p.Directory(offs.exif, Dir::Exif, &offs);
  if (s == Step::Go && offs.hasInterop && offs.interop != 0)
    s = p.Directory(offs.interop, Dir::Interop, &offs);
  if (s == Step::Go && offs.hasGps && offs.gps != 0) s = p.Directory(offs.gps, Dir::Gps, &offs);
  if (s == Step::Go && offs.ifd1 != 0) s = p.Directory(offs.ifd1, Dir::Ifd1, &offs);
  return s == Step::NoMemory ? -1 : 0;
}

namespace {

// Scans for the Exif APP1 segment and hands back its TIFF payload.
int32_t FindExifPayload(CodecStream* stream, uint8_t** outPayload, int32_t* outSize) {
  if (CodecStreamSeek(stream, CodecSeekStart, 0) != 0) return CodecStreamError;
  uint8_t soi[2];
  if (CodecStreamRead(stream, soi, 2) != 2) return CodecBadData;
  // From here on, -1 stands for a stream without a usable Exif segment, apart from the stream's
  // own error codes.
  if (soi[0] != 0xFF || soi[1] != 0xD8) return -1;
  uint8_t byte = 0;
  bool afterFF = false;
  while (true) {
    if (CodecStreamRead(stream, &byte, 1) != 1) return CodecBadData;
    if (!afterFF) {
      afterFF = byte == 0xFF;
      continue;
    }
    if (byte == 0xFF) continue;  // fill byte before a marker
    afterFF = false;
    // Quantization tables, the start of scan and the end of image all end the search.
    if (byte == 0xDB || byte == 0xDA || byte == 0xD9) return -1;  // no Exif before the image data
    const bool app = (byte >= 0xE0 && byte <= 0xEF) || byte == 0xFE;
    // Other markers are not skipped by length; the scan simply looks for the next 0xFF.
    if (!app) continue;
    // Taken before the length is read, because the length counts its own two bytes: position 4
    // with length 16 ends the segment at 20.
    const int32_t lengthPos = CodecStreamTell(stream);
    uint16_t length = 0;
    const CodecStatus st = CodecStreamReadBE16(stream, &length);
    if (st != CodecOk) return st;
    if (length < 2 || lengthPos < 0) return -1;  // a length must count its own two bytes
    const int64_t segmentEnd = static_cast<int64_t>(lengthPos) + length;
    if (byte == 0xE1 && length >= 8) {
      uint8_t id[6];
      if (CodecStreamRead(stream, id, 6) != 6) return CodecBadData;
      if (std::memcmp(id, "Exif\0\0", 6) == 0) {
        // Takes off the two length bytes and the six of the identifier: a length of 100 leaves a
        // payload of 92.
        const int32_t n = length - 8;
        if (n <= 0) return -1;
        auto* payload = static_cast<uint8_t*>(CodecMemAlloc(nullptr, n));
        if (payload == nullptr) return -1;
        if (CodecStreamRead(stream, payload, n) != n) {
          CodecMemFree(nullptr, payload);
          return -1;
        }
        *outPayload = payload;
        *outSize = n;
        return CodecOk;
      }
      // Another APP1 (XMP, for one) may come before the Exif segment: pass it over.
    }
    if (segmentEnd > INT32_MAX) return -1;
    // Seeks to an absolute position, so it does not matter whether the identifier bytes were read.
    if (CodecStreamSeek(stream, CodecSeekStart, static_cast<int32_t>(segmentEnd)) != 0)
      return CodecStreamError;
  }
}

}  // namespace

// Mode 1 parses the payload into the record; any other mode only sets kind to 1 to say that Exif
// data was found. The caller receives a record only on success, and otherwise a null pointer.
int32_t CodecExifReadFromJpeg(CodecStream* stream, CodecExifRecord** outRecord, int32_t mode) {
  if (outRecord == nullptr) return CodecBadArgument;
  *outRecord = nullptr;
  if (stream == nullptr) return CodecBadArgument;
  auto* record =
      static_cast<CodecExifRecord*>(CodecMemAlloc(nullptr, static_cast<int32_t>(sizeof(CodecExifRecord))));
  if (record == nullptr) return CodecNoMemory;
  // Cleared first, since CodecExifParse resets the record and a failure destroys it, and both
  // would otherwise meet unset pointers.
  std::memset(record, 0, sizeof(*record));
  uint8_t* payload = nullptr;
  int32_t size = 0;
  int32_t status = FindExifPayload(stream, &payload, &size);
  if (status == CodecOk) {
    if (mode == 1) {
      status = CodecExifParse(payload, size, record);
    } else {
      record->kind = 1;
    }
    // The payload ends here, before the record is handed out, so no slot may point into it.
    CodecMemFree(nullptr, payload);
  }
  if (status != CodecOk) {
    CodecExifRecordDestroy(record);
    return status;
  }
  *outRecord = record;
  return CodecOk;
}
