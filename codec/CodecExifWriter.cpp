/*
 * Lays an Exif record out as one flat memory block: an APP1 segment holding a little-endian TIFF
 * structure, then FlashPix data in APP2 segments. The work has two phases. The Build functions
 * first turn record slots into in-memory directories, whose entry counts and data sizes fix the
 * position of each part; Write then stores each directory at its position and fills in the
 * pointers between them. The offsets in CodecExifBuild, the sizes Dir reports and the bytes Write
 * stores must agree exactly, or directories overwrite each other.
 */
#include "codec/CodecExifWriter.h"

#include <cstring>
#include <vector>

#include "codec/CodecMemory.h"
#include "codec/CodecSniff.h"
#include "codec/CodecStream.h"

namespace {

enum : uint16_t {
  kByte = 1,
  kAscii = 2,
  kShort = 3,
  kLong = 4,
  kRational = 5,
  kUndefined = 7,
  kSRational = 10
};

// One directory entry: either up to 4 bytes for the value field, or bytes for the data area.
struct Entry {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  uint8_t field[4];
  std::vector<uint8_t> data;  // written at the data cursor; the field then holds its position
  // Only entries with this set count in DataSize and move the cursor in Write; pointer entries
  // leave it false and take no room in the data area.
  bool inData;
  int32_t pointer;  // >= 0: the field receives a directory position (0 E, 1 G, 2 I)
};

void Le16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Le32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Collects one directory's entries before any position is known. Count and DataSize feed the
// layout, and Write later walks the same entries, so nothing may be added between measuring and
// writing.
class Dir {
 public:
  void Short(uint16_t tag, uint32_t v) { Inline(tag, kShort, 1, v, 2); }
  void Long(uint16_t tag, uint32_t v) { Inline(tag, kLong, 1, v, 4); }
  // The upper half lands in the two field bytes a single SHORT leaves unused, so a reader that
  // takes the SHORT sees the low half.
  void Word(uint16_t tag, uint32_t v) { Inline(tag, kShort, 1, v, 4); }  // a SHORT given its 32 bits
  void Pointer(uint16_t tag, int32_t which) {
    Entry e{tag, kLong, 1, {}, {}, false, which};
    entries.push_back(std::move(e));
  }
  // TIFF keeps values of up to four bytes inside the entry, so n picks the place: 4 version bytes
  // stay in the field, 5 bytes go to the data area.
  void Bytes(uint16_t tag, uint16_t type, const uint8_t* bytes, uint32_t n) {
    Entry e{tag, type, n, {}, {}, false, -1};
    if (n <= 4) {
      std::memcpy(e.field, bytes, n);
    } else {
      e.inData = true;
      e.data.assign(bytes, bytes + n);
    }
    entries.push_back(std::move(e));
  }
  // The count is in elements of the type while n is in bytes: three rationals are count 3 and 24
  // bytes. The extra zeros take room in the data area but are not counted.
  void Data(uint16_t tag, uint16_t type, uint32_t count, const uint8_t* bytes, uint32_t n,
            uint32_t zeros = 0) {
    Entry e{tag, type, count, {}, {}, true, -1};
    e.data.assign(bytes, bytes + n);
    e.data.resize(n + zeros, 0);
    entries.push_back(std::move(e));
  }
  void Rationals(uint16_t tag, uint16_t type, const CodecExifSlot& slot, int32_t parts) {
    // Room for three rationals, so parts must not exceed 3.
    uint8_t b[24];
    for (int32_t k = 0; k < parts; ++k) {
      Le32(b + 8 * k, CodecExifRationalPart(slot, k, 0));
      Le32(b + 8 * k + 4, CodecExifRationalPart(slot, k, 1));
    }
    Data(tag, type, static_cast<uint32_t>(parts), b, static_cast<uint32_t>(8 * parts));
  }
  void Text(uint16_t tag, const CodecExifSlot& slot) {
    const uint32_t len = CodecExifTextLength(slot);
    // The NUL is stored and counted: "abc" gives count 4 and stays in the field, "abcd" gives 5
    // and moves to the data area.
    std::vector<uint8_t> b(len + 1, 0);
    if (len > 0) std::memcpy(b.data(), slot.buffer, len);
    Bytes(tag, kAscii, b.data(), len + 1);
  }
  void Comment(uint16_t tag, const CodecExifSlot& slot) {
    const uint32_t len = CodecExifTextLength(slot);
    // The zero fill completes the eight-byte character code, so "ASCII" is followed by three NULs.
    std::vector<uint8_t> b(8 + len, 0);
    if (slot.counted)
      std::memcpy(b.data(), slot.value, 8);  // the character code the text came with
    else
      std::memcpy(b.data(), "ASCII", 5);
    if (len > 0) std::memcpy(b.data() + 8, slot.buffer, len);
    Data(tag, kUndefined, len + 8, b.data(), len + 8);
  }

  int64_t Count() const { return static_cast<int64_t>(entries.size()); }
  int64_t DataSize() const {
    int64_t n = 0;
    for (const auto& e : entries) n += e.inData ? static_cast<int64_t>(e.data.size()) : 0;
    return n;
  }

  // Writes count, entries and the next offset at `at` (TIFF position) and the data from `cursor`.
  void Write(uint8_t* tiff, int64_t at, int64_t cursor, uint32_t next, const uint32_t pointers[3]) const {
    Le16(tiff + at, static_cast<uint32_t>(entries.size()));
    // Two count bytes come before the 12-byte entries and four next-offset bytes after them, so a
    // directory takes 6 + 12 * entries bytes ahead of its data. The constants 14, 20, 26 and 32 in
    // CodecExifBuild add up these sixes on top of the 8-byte TIFF header.
    int64_t p = at + 2;
    for (const auto& e : entries) {
      Le16(tiff + p, e.tag);
      Le16(tiff + p + 2, e.type);
      Le32(tiff + p + 4, e.count);
      if (e.pointer >= 0) {
        Le32(tiff + p + 8, pointers[e.pointer]);
      } else if (e.inData) {
        Le32(tiff + p + 8, static_cast<uint32_t>(cursor));
        if (!e.data.empty()) std::memcpy(tiff + cursor, e.data.data(), e.data.size());
        cursor += static_cast<int64_t>(e.data.size());
      } else {
        std::memcpy(tiff + p + 8, e.field, 4);
      }
      p += 12;
    }
    Le32(tiff + p, next);
  }

  std::vector<Entry> entries;

 private:
  void Inline(uint16_t tag, uint16_t type, uint32_t count, uint32_t v, int32_t width) {
    Entry e{tag, type, count, {}, {}, false, -1};
    if (width == 2)
      Le16(e.field, v);
    else
      Le32(e.field, v);
    entries.push_back(std::move(e));
  }
};

// A zero denominator stands for an unset rational, so 0/1 is still written while a zeroed slot is
// not.
bool DenominatorSet(const CodecExifSlot& s) {
  return CodecExifRationalPart(s, 0, 1) != 0;
}
// A buffer counts even when its text is empty: Text then writes a lone NUL with count 1. Slots
// tested by text length instead are left out when empty.
bool Holds(const CodecExifSlot& s) {
  return s.buffer != nullptr;
}

void BuildIfd0(const CodecExifRecord& r, bool gps, Dir* d) {
  const auto& s = r.slots;
  if (CodecExifShortOf(s[kExifImageWidth]) != 0) d->Short(256, CodecExifShortOf(s[kExifImageWidth]));
  if (CodecExifShortOf(s[kExifImageLength]) != 0) d->Short(257, CodecExifShortOf(s[kExifImageLength]));
  if (CodecExifTextLength(s[kExifMake]) != 0) d->Text(271, s[kExifMake]);
  if (CodecExifTextLength(s[kExifModel]) != 0) d->Text(272, s[kExifModel]);
  if (CodecExifShortOf(s[kExifOrientation]) != 0) d->Short(274, CodecExifShortOf(s[kExifOrientation]));
  if (DenominatorSet(s[kExifXResolution])) d->Rationals(282, kRational, s[kExifXResolution], 1);
  if (DenominatorSet(s[kExifYResolution])) d->Rationals(283, kRational, s[kExifYResolution], 1);
  if (CodecExifWordOf(s[kExifResolutionUnit]) != 0) d->Word(296, CodecExifWordOf(s[kExifResolutionUnit]));
  if (CodecExifTextLength(s[kExifSoftware]) != 0) d->Text(305, s[kExifSoftware]);
  if (Holds(s[kExifImageDescription])) d->Text(270, s[kExifImageDescription]);
  if (s[kExifDateTime].value[0] != 0) d->Data(306, kAscii, 20, s[kExifDateTime].value, 20);
  if (CodecExifShortOf(s[kExifYCbCrPositioning]) != 0)
    d->Short(531, CodecExifShortOf(s[kExifYCbCrPositioning]));
  if (Holds(s[kExifCopyright])) d->Text(33432, s[kExifCopyright]);
  // Needs no condition, because BuildExif always adds ComponentsConfiguration and the directory
  // pointed to is therefore never empty.
  d->Pointer(34665, 0);
  if (gps) d->Pointer(34853, 1);
}

void BuildExif(const CodecExifRecord& r, bool interop, Dir* d) {
  const auto& s = r.slots;
  auto rational = [&](uint16_t tag, int32_t i, bool orPresent = false) {
    if (DenominatorSet(s[i]) || (orPresent && s[i].present != 0)) d->Rationals(tag, kRational, s[i], 1);
  };
  auto srational = [&](uint16_t tag, int32_t i) {
    if (DenominatorSet(s[i])) d->Rationals(tag, kSRational, s[i], 1);
  };
  // Where 0 is a real setting, orPresent lets the present flag carry it through: a flash value of
  // 0 is written with the flag set and dropped without it. A nonzero value goes out without the
  // flag, which is how a default such as ColorSpace 1 reaches the file.
  auto shortIf = [&](uint16_t tag, int32_t i, bool orPresent) {
    const uint16_t v = CodecExifShortOf(s[i]);
    if (v != 0 || (orPresent && s[i].present != 0)) d->Short(tag, v);
  };
  rational(33434, kExifExposureTime);
  rational(33437, kExifFNumber);
  if (s[kExifIsoSpeed].count > 0 && s[kExifIsoSpeed].buffer != nullptr) {
    const uint32_t n = s[kExifIsoSpeed].count;
    std::vector<uint8_t> b(n * 2);
    for (uint32_t k = 0; k < n; ++k) {
      uint16_t v;
      std::memcpy(&v, s[kExifIsoSpeed].buffer + 2 * k, 2);
      Le16(b.data() + 2 * k, v);
    }
    // Two values fill the four-byte field exactly; from three on (6 bytes) they go to the data
    // area.
    Entry e{34855, kShort, n, {}, {}, n > 2, -1};
    if (n <= 2)
      std::memcpy(e.field, b.data(), n * 2);
    else
      e.data = std::move(b);
    d->entries.push_back(std::move(e));
  }
  if (s[kExifExifVersion].value[0] != 0) d->Bytes(36864, kUndefined, s[kExifExifVersion].value, 4);
  if (s[kExifDateTimeOriginal].value[0] != 0) d->Data(36867, kAscii, 20, s[kExifDateTimeOriginal].value, 20);
  if (s[kExifDateTimeDigitized].value[0] != 0)
    d->Data(36868, kAscii, 20, s[kExifDateTimeDigitized].value, 20);
  if (s[kExifImageUniqueId].value[0] != 0) d->Data(42016, kAscii, 33, s[kExifImageUniqueId].value, 33);
  d->Bytes(37121, kUndefined, s[kExifComponentsConfiguration].value, 4);
  rational(37122, kExifCompressedBitsPerPixel);
  srational(37377, kExifShutterSpeed);
  rational(37378, kExifAperture);
  srational(37379, kExifBrightness);
  srational(37380, kExifExposureBias);
  rational(37381, kExifMaxAperture);
  rational(37382, kExifSubjectDistance);
  {
    uint16_t xy[2];
    std::memcpy(xy, s[kExifSubjectLocation].value, 4);
    if (xy[1] != 0) {
      uint8_t f[4];
      Le16(f, xy[0]);
      Le16(f + 2, xy[1]);
      Entry e{41492, kShort, 2, {f[0], f[1], f[2], f[3]}, {}, false, -1};
      d->entries.push_back(std::move(e));
    }
  }
  rational(41483, kExifFlashEnergy);
  if (CodecExifWordOf(s[kExifMeteringMode]) != 0) d->Word(37383, CodecExifWordOf(s[kExifMeteringMode]));
  shortIf(37384, kExifLightSource, true);
  if (s[kExifFileSource].value[0] != 0) d->Bytes(41728, kUndefined, s[kExifFileSource].value, 1);
  if (s[kExifSceneType].value[0] != 0) d->Bytes(41729, kUndefined, s[kExifSceneType].value, 1);
  shortIf(37385, kExifFlash, true);
  rational(41493, kExifExposureIndex);
  rational(37386, kExifFocalLength);
  if (Holds(s[kExifMakerNote]) && s[kExifMakerNote].count > 0) {
    // Eight zero bytes follow the note without being counted: a note of 100 bytes takes 108 in the
    // data area and is declared as 100.
    d->Data(37500, kUndefined, s[kExifMakerNote].count, s[kExifMakerNote].buffer, s[kExifMakerNote].count, 8);
  }
  if (Holds(s[kExifUserComment])) d->Comment(37510, s[kExifUserComment]);
  if (s[kExifFlashpixVersion].value[0] != 0 || s[kExifFlashpixVersion].value[1] != 0) {
    d->Bytes(40960, kUndefined, s[kExifFlashpixVersion].value, 4);
  }
  shortIf(34850, kExifExposureProgram, false);
  shortIf(40961, kExifColorSpace, false);
  shortIf(41495, kExifSensingMethod, false);
  shortIf(40962, kExifPixelX, false);
  shortIf(40963, kExifPixelY, false);
  shortIf(41987, kExifWhiteBalance, true);
  rational(41988, kExifDigitalZoom, true);
  shortIf(41992, kExifContrast, true);
  shortIf(41993, kExifSaturation, true);
  shortIf(41994, kExifSharpness, true);
  shortIf(41990, kExifSceneCaptureType, true);
  shortIf(41986, kExifExposureMode, true);
  shortIf(41985, kExifCustomRendered, true);
  shortIf(41989, kExifFocalLength35, true);
  shortIf(41991, kExifGainControl, true);
  if (interop) d->Pointer(40965, 2);
}

void BuildInterop(const CodecExifRecord& r, Dir* d) {
  if (Holds(r.slots[kExifInteropIndex])) d->Text(1, r.slots[kExifInteropIndex]);
  d->Bytes(2, kUndefined, r.slots[kExifInteropVersion].value, 4);
}

// Apart from the area text, the present flags decide here and not the values, because zero is a
// real coordinate: a latitude on the equator must still be written. Each reference is one
// character plus its NUL, hence count 2.
void BuildGps(const CodecExifRecord& r, Dir* d) {
  const auto& s = r.slots;
  if (s[kExifGpsVersion].present) d->Bytes(0, kByte, s[kExifGpsVersion].value, 4);
  const uint8_t latRef[2] = {s[kExifGpsLatitudeRef].value[0], 0};
  if (s[kExifGpsLatitudeRef].present) d->Bytes(1, kAscii, latRef, 2);
  if (s[kExifGpsLatitude].present) d->Rationals(2, kRational, s[kExifGpsLatitude], 3);
  const uint8_t lonRef[2] = {s[kExifGpsLongitudeRef].value[0], 0};
  if (s[kExifGpsLongitudeRef].present) d->Bytes(3, kAscii, lonRef, 2);
  if (s[kExifGpsLongitude].present) d->Rationals(4, kRational, s[kExifGpsLongitude], 3);
  if (s[kExifGpsAltitudeRef].present) d->Bytes(5, kByte, s[kExifGpsAltitudeRef].value, 1);
  if (s[kExifGpsAltitude].present) d->Rationals(6, kRational, s[kExifGpsAltitude], 1);
  if (Holds(s[kExifGpsAreaInformation])) d->Comment(28, s[kExifGpsAreaInformation]);
}

}  // namespace

CodecStatus CodecExifBuild(CodecExifRecord* record, const uint8_t* thumbnail, int32_t thumbnailSize,
                           const uint8_t* flashPix, int32_t flashPixSize, CodecMetadataBlock** outBlock,
                           int32_t* outSize) {
  if (record == nullptr || outBlock == nullptr || outSize == nullptr) return CodecBadArgument;
  *outBlock = nullptr;
  *outSize = 0;
  if (thumbnail != nullptr && thumbnailSize < 0) return CodecBadArgument;
  const bool gps = CodecExifHasGps(record);
  const bool interop = CodecExifHasInterop(record);
  Dir ifd0, exif, iop, gpsDir;
  BuildIfd0(*record, gps, &ifd0);
  BuildExif(*record, interop, &exif);
  // Built even when there is no interoperability data. Its size still enters the offsets below,
  // and as its Write is then skipped, the reserved space stays zero.
  BuildInterop(*record, &iop);
  if (gps) BuildGps(*record, &gpsDir);

  const int64_t n0 = ifd0.Count(), ne = exif.Count(), ni = iop.Count(), ng = gpsDir.Count();
  const int64_t d0 = ifd0.DataSize(), de = exif.DataSize(), di = iop.DataSize(), dg = gpsDir.DataSize();
  const int64_t s = 12 * (n0 + ne + ni + ng) + d0 + de + di + dg;
  const int64_t thumb = thumbnail != nullptr ? thumbnailSize : 0;
  // The 42 bytes are 10 ahead of the TIFF header, the 8-byte header and 6 for each of four
  // directories, written or not. A thumbnail adds IFD1 with nine entries (114 bytes), two
  // rationals (16) and the image itself; the remaining 20 of the 192 stay zero at the segment's
  // end.
  const int64_t app1 = thumbnail != nullptr ? s + 192 + thumb : s + 42;
  // The segment's length field is 16 bits: a larger APP1 cannot be written.
  if (app1 - 2 > 65535) return CodecBadArgument;
  const int64_t fpx = flashPix != nullptr && flashPixSize > 0 ? flashPixSize : 0;
  // Rounds up: 100000 bytes make two pieces of 65518 and 34482, each with 17 header bytes, so 34
  // are added to the total.
  const int64_t pieces = (fpx + kCodecFlashPixChunk - 1) / kCodecFlashPixChunk;
  const int64_t total = app1 + fpx + 17 * pieces;
  if (total > INT32_MAX) return CodecBadArgument;

  auto* block = static_cast<uint8_t*>(CodecMemAlloc(nullptr, static_cast<int32_t>(total)));
  if (block == nullptr) return CodecNoMemory;
  // The layout relies on this fill: the two NULs after "Exif", directories reserved but not
  // written, the tail of APP1 and the unset header bytes of APP2 are not stored later.
  std::memset(block, 0, static_cast<size_t>(total));

  // With a thumbnail, IFD1 carries its frame size when it can be read.
  if (thumbnail != nullptr) {
    CodecStream* ms = CodecStreamOpenMemory(const_cast<uint8_t*>(thumbnail), thumbnailSize);
    if (ms != nullptr) {
      int32_t w = 0, h = 0, bpp = 0;
      uint32_t flags = 0;
      // When the frame cannot be read, IFD1 gets the sizes the record already held. The record is
      // changed only after the size checks and the allocation have passed.
      if (CodecReadJpegInfo(ms, &w, &h, &bpp, &flags) == CodecOk) {
        record->thumbnailWidth = static_cast<uint32_t>(w);
        record->thumbnailHeight = static_cast<uint32_t>(h);
      }
      CodecStreamClose(ms);
    }
  }

  block[0] = 0xFF;
  block[1] = 0xE1;
  // The segment length is big-endian, unlike the TIFF data, and counts itself but not the two
  // marker bytes.
  block[2] = static_cast<uint8_t>((app1 - 2) >> 8);
  block[3] = static_cast<uint8_t>(app1 - 2);
  std::memcpy(block + 4, "Exif", 4);
  // Offsets stored in the directories are relative to this point, not to the start of the block.
  uint8_t* tiff = block + 10;
  tiff[0] = 'I';
  tiff[1] = 'I';
  Le16(tiff + 2, 42);
  Le32(tiff + 4, 8);

  const int64_t e = 14 + 12 * n0 + d0;
  const int64_t i = 20 + 12 * (n0 + ne) + d0 + de;
  const int64_t g = 26 + 12 * (n0 + ne + ni) + d0 + de + di;
  // The order is that of Entry::pointer (Exif, GPS, interoperability), although the
  // interoperability directory lies before GPS in the block.
  const uint32_t pointers[3] = {static_cast<uint32_t>(e), static_cast<uint32_t>(g), static_cast<uint32_t>(i)};
  ifd0.Write(tiff, 8, 14 + 12 * n0, thumbnail != nullptr ? static_cast<uint32_t>(s + 32) : 0, pointers);
  exif.Write(tiff, e, 20 + 12 * (n0 + ne) + d0, 0, pointers);
  if (interop) iop.Write(tiff, i, i + 6 + 12 * ni, 0, pointers);
  if (gps) gpsDir.Write(tiff, g, g + 6 + 12 * ng, 0, pointers);

  if (thumbnail != nullptr) {
    Dir ifd1;
    ifd1.Long(256, record->thumbnailWidth);
    ifd1.Long(257, record->thumbnailHeight);
    ifd1.Short(259, 6);
    ifd1.Short(274, CodecExifShortOf(record->slots[kExifThumbOrientation]));
    // The position goes into the field by hand and inData stays false, so Write copies it as a
    // plain value. The rationals themselves, 72/1 each, are stored below at these same positions.
    ifd1.entries.push_back(Entry{282, kRational, 1, {}, {}, false, -1});
    Le32(ifd1.entries.back().field, static_cast<uint32_t>(s + 146));
    ifd1.entries.push_back(Entry{283, kRational, 1, {}, {}, false, -1});
    Le32(ifd1.entries.back().field, static_cast<uint32_t>(s + 154));
    ifd1.Short(296, 2);
    ifd1.Long(513, static_cast<uint32_t>(s + 162));
    ifd1.Long(514, static_cast<uint32_t>(thumbnailSize));
    ifd1.Write(tiff, s + 32, s + 146, 0, pointers);
    Le32(tiff + s + 146, 72);
    Le32(tiff + s + 150, 1);
    Le32(tiff + s + 154, 72);
    Le32(tiff + s + 158, 1);
    if (thumbnailSize > 0) std::memcpy(tiff + s + 162, thumbnail, static_cast<size_t>(thumbnailSize));
  }

  uint8_t* p = block + app1;
  for (int64_t k = 0; k < pieces; ++k) {
    const int64_t n = k + 1 < pieces ? kCodecFlashPixChunk : fpx - k * kCodecFlashPixChunk;
    p[0] = 0xFF;
    p[1] = 0xE2;
    // The 17 header bytes less the 2 marker bytes give the 15. A full piece yields 65533, which
    // still fits the 16-bit length.
    p[2] = static_cast<uint8_t>((n + 15) >> 8);
    p[3] = static_cast<uint8_t>(n + 15);
    std::memcpy(p + 4, "FPXR", 4);
    p[10] = 2;
    Le16(p + 11, static_cast<uint32_t>(k));
    std::memcpy(p + 17, flashPix + k * kCodecFlashPixChunk, static_cast<size_t>(n));
    p += 17 + n;
  }
  *outBlock = block;
  *outSize = static_cast<int32_t>(total);
  return CodecOk;
}

CodecStatus CodecExifBuild(CodecExifRecord* record, const uint8_t* thumbnail, int32_t thumbnailSize,
                           CodecMetadataBlock** outBlock, int32_t* outSize) {
  return CodecExifBuild(record, thumbnail, thumbnailSize, nullptr, 0, outBlock, outSize);
}

CodecStatus CodecExifBuild(CodecExifRecord* record, CodecMetadataBlock** outBlock, int32_t* outSize) {
  return CodecExifBuild(record, nullptr, 0, nullptr, 0, outBlock, outSize);
}
