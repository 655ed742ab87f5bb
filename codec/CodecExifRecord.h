#pragma once
// The Exif record: one fixed slot per supported Exif tag (a value and a present flag), filled by the
// Exif reader, read and changed by tag number through the metadata object, and turned back into an
// Exif block by the writer. Tags without a slot are not kept.
//
// Numeric slots hold their values in host order; get and set copy them as they are held (a short
// is 2 bytes, a word 4, a rational two 32-bit values, numerator first).

#include <cstdint>

#include "codec/CodecTypes.h"

// Pseudo tags of the metadata interface (0xFFFF00F2 and above).
constexpr uint32_t CodecMetaHasExif = 0xFFFF00F2;
constexpr uint32_t CodecMetaThumbnailSize = 0xFFFF00F3;
constexpr uint32_t CodecMetaThumbnail = 0xFFFF00F4;
constexpr uint32_t CodecMetaFlashPixCopy = 0xFFFF00F6;
constexpr uint32_t CodecMetaFlashPix = 0xFFFF00F7;
constexpr uint32_t CodecMetaInteropIndex = 0xFFFF00F8;
constexpr uint32_t CodecMetaApp10Data = 0xFFFF00F9;
constexpr uint32_t CodecMetaApp10Length = 0xFFFF00FA;
constexpr uint32_t CodecMetaInteropVersion = 0xFFFF00FC;
constexpr uint32_t CodecMetaThumbnailOrientation = 0xFFFF00FD;

// Value forms of the slots.
enum class CodecExifForm : uint8_t {
  Short,         // u16, 2 bytes
  Word,          // u32, 4 bytes
  Rational,      // u32 numerator, u32 denominator
  SRational,     // i32 numerator, i32 denominator
  Bytes4,        // four bytes in file order
  Byte,          // one byte
  Char,          // one character
  Date,          // 20 bytes "YYYY:MM:DD HH:MM:SS" and a NUL
  Id33,          // 33 bytes
  Text,          // NUL-terminated text in its own buffer
  Rational3,     // three rationals, 24 bytes
  Shorts,        // count and that many u16 values in their own buffer
  Blob,          // count and that many bytes in their own buffer
  Offset,        // u32 offset as read; read only
  TwoShorts,     // two u16 (SubjectLocation X, Y), 4 bytes
  ReadOnlyWord,  // u32 as read (thumbnail offset and length); read only
  SetOnlyShort,  // u16 without a present flag (thumbnail orientation); get gives 3
};

struct CodecExifSlot {
  uint32_t present;   // texts: their length; others: 0 or 1 (blob: 1, count below)
  uint32_t count;     // shorts and blob: element count; text: its length; four bytes: 1 to 3 when
                      // the file gave fewer (0: all four)
  uint8_t* buffer;    // text, shorts and blob (own heap buffer)
  uint8_t value[36];  // a counted text keeps its 8-byte character code here
  bool counted;       // text: all `count` bytes are the text, NULs included (a comment whose
                      // character code is not one of the known ones)
};

// Index of every slot in CodecExifRecord::slots.
enum CodecExifSlotIndex : int32_t {
  kExifImageWidth,
  kExifImageLength,
  kExifImageDescription,
  kExifMake,
  kExifModel,
  kExifOrientation,
  kExifXResolution,
  kExifYResolution,
  kExifResolutionUnit,
  kExifSoftware,
  kExifDateTime,
  kExifYCbCrPositioning,
  kExifCopyright,
  kExifExifPointer,
  kExifExposureTime,
  kExifFNumber,
  kExifExposureProgram,
  kExifIsoSpeed,
  kExifOecf,
  kExifExifVersion,
  kExifDateTimeOriginal,
  kExifDateTimeDigitized,
  kExifComponentsConfiguration,
  kExifCompressedBitsPerPixel,
  kExifShutterSpeed,
  kExifAperture,
  kExifBrightness,
  kExifExposureBias,
  kExifMaxAperture,
  kExifSubjectDistance,
  kExifMeteringMode,
  kExifLightSource,
  kExifFlash,
  kExifFocalLength,
  kExifMakerNote,
  kExifUserComment,
  kExifFlashpixVersion,
  kExifColorSpace,
  kExifPixelX,
  kExifPixelY,
  kExifRelatedSoundFile,
  kExifInteropPointer,
  kExifFlashEnergy,
  kExifSpatialFrequency,
  kExifSubjectLocation,
  kExifExposureIndex,
  kExifSensingMethod,
  kExifFileSource,
  kExifSceneType,
  kExifCustomRendered,
  kExifExposureMode,
  kExifWhiteBalance,
  kExifDigitalZoom,
  kExifFocalLength35,
  kExifSceneCaptureType,
  kExifGainControl,
  kExifContrast,
  kExifSaturation,
  kExifSharpness,
  kExifImageUniqueId,
  kExifGpsVersion,
  kExifGpsLatitudeRef,
  kExifGpsLatitude,
  kExifGpsLongitudeRef,
  kExifGpsLongitude,
  kExifGpsAltitudeRef,
  kExifGpsAltitude,
  kExifGpsAreaInformation,
  kExifInteropIndex,
  kExifInteropVersion,
  kExifThumbOffset,
  kExifThumbLength,
  kExifThumbOrientation,
  kExifSlotCount
};

struct CodecExifRecord {
  int32_t kind;  // 1: Exif record; 0: resolution-only record
  CodecExifSlot slots[kExifSlotCount];
  uint32_t thumbnailWidth;   // IFD1 256 as read, or the frame size of the embedded thumbnail
  uint32_t thumbnailHeight;  // IFD1 257
};

struct CodecExifSlotInfo {
  uint32_t tag;
  CodecExifForm form;
};
// Tag and form of a slot index; null for an index out of range.
const CodecExifSlotInfo* CodecExifSlotOf(int32_t index);
// Slot index of a tag number (GPS tags 0 to 28 included, pseudo tags 0xFFFF00F8, FC, FD); -1 when
// the tag has no slot.
int32_t CodecExifSlotIndexOf(uint32_t tag);

// Kind 1: defaults (ExifVersion "0210", ColorSpace 1, ComponentsConfiguration "0021",
// FlashpixVersion "0100", PixelX/YDimension 1, no present flag). Kind 0: resolution only
// (300/1, 300/1, unit 2). 2 for null, 4 for any other kind or when memory runs out.
CodecStatus CodecExifRecordCreate(CodecExifRecord** outRecord, int32_t kind);
void CodecExifRecordDestroy(CodecExifRecord* record);
// Frees every buffer and zeroes the record, leaving the kind at 1 and no defaults.
void CodecExifRecordReset(CodecExifRecord* record);

bool CodecExifHasTag(const CodecExifRecord* record, uint32_t tag);
CodecStatus CodecExifGetTag(const CodecExifRecord* record, uint32_t tag, void* dst, int32_t* size);
CodecStatus CodecExifSetTag(CodecExifRecord* record, uint32_t tag, const void* src, int32_t size);
CodecStatus CodecExifMarkTag(CodecExifRecord* record, uint32_t tag);
bool CodecExifHasGps(const CodecExifRecord* record);
bool CodecExifHasInterop(const CodecExifRecord* record);

// Helpers for the reader and the writer.
// Replaces a text slot's buffer by `length` bytes and a NUL; false when memory runs out (old kept).
bool CodecExifStoreText(CodecExifSlot* slot, const uint8_t* bytes, int32_t length);
// Length of a text slot's text (0 when it holds none).
uint32_t CodecExifTextLength(const CodecExifSlot& slot);
uint16_t CodecExifShortOf(const CodecExifSlot& slot);
uint32_t CodecExifWordOf(const CodecExifSlot& slot);
void CodecExifPutShort(CodecExifSlot* slot, uint16_t v);
void CodecExifPutWord(CodecExifSlot* slot, uint32_t v);
void CodecExifPutRational(CodecExifSlot* slot, int32_t index, uint32_t num, uint32_t den);
uint32_t CodecExifRationalPart(const CodecExifSlot& slot, int32_t index, int32_t part);
