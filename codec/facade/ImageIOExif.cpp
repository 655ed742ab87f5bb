// Exif handling of the image file facade: reading the fields the application shows, turning JPEG
// photos upright by their Orientation, and writing the Exif block of a saved JPEG.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codec/CodecMemory.h"
#include "codec/facade/ImageIOTools.h"
#include "codec/facade/PackedBlock.h"
#include "codec/facade/SaveSupport.h"
#include "codec/jpeg/CodecJpegSegments.h"
#include "foundation/StringUtils.h"
#include "platform/Text.h"

namespace MyApp {

namespace {

// Exif tag numbers the facade reads and writes.
constexpr uint32_t kTagMake = 271;
constexpr uint32_t kTagModel = 272;
constexpr uint32_t kTagOrientation = 274;
constexpr uint32_t kTagSoftware = 305;
constexpr uint32_t kTagExposureTime = 33434;
constexpr uint32_t kTagFNumber = 33437;
constexpr uint32_t kTagExposureProgram = 34850;
constexpr uint32_t kTagIsoSpeed = 34855;
constexpr uint32_t kTagExifVersion = 36864;
constexpr uint32_t kTagDateTimeOriginal = 36867;
constexpr uint32_t kTagBrightness = 37379;
constexpr uint32_t kTagExposureBias = 37380;
constexpr uint32_t kTagMeteringMode = 37383;
constexpr uint32_t kTagFlash = 37385;
constexpr uint32_t kTagFocalLength = 37386;
constexpr uint32_t kTagColorSpace = 40961;
constexpr uint32_t kTagPixelX = 40962;
constexpr uint32_t kTagPixelY = 40963;
constexpr uint32_t kTagExposureMode = 41986;
constexpr uint32_t kTagWhiteBalance = 41987;
constexpr uint32_t kTagContrast = 41992;
constexpr uint32_t kTagSaturation = 41993;

// The Exif thumbnail of a saved JPEG is made to fit this box.
constexpr int32_t kThumbnailWidth = 160;
constexpr int32_t kThumbnailHeight = 120;
constexpr int32_t kThumbnailQuality = 75;

// rotation is in degrees, mirror is the code CodecTransformImage takes (1 left to right, 2 top to
// bottom), and swap says that width and height change places, which is so in the rows with 90 or
// 270. Orientation 6 gives {90, 0, true}: a stored 4000x3000 comes out as 3000x4000.
struct Turn {
  int32_t rotation;
  int32_t mirror;
  bool swap;
};

// Orientation 2 to 8 -> the clockwise turn and the mirror of the turned image that make it upright.
constexpr Turn kTurns[9] = {{0, 0, false},  {0, 0, false}, {0, 1, false}, {180, 0, false}, {0, 2, false},
                            {270, 2, true}, {90, 0, true}, {90, 2, true}, {270, 0, true}};

// The size goes to the call by address, in a local copy, and whatever the call leaves there is
// dropped. A caller learns success or failure, not how many bytes were filled.
bool GetBytes(CodecMetadata* metadata, uint32_t tag, void* dst, int32_t size) {
  int32_t n = size;
  return CodecMetadataGetTag(metadata, tag, dst, &n) == CodecOk;
}

// Reads a text tag (at most 254 bytes and its terminating zero) into a UTF-16 field of 256.
void GetText(CodecMetadata* metadata, uint32_t tag, char16_t* field) {
  // One byte more than GetBytes may fill, and zeroed: buffer[255] stays zero, so AnsiToWide finds
  // an end even when the tag fills all 255 bytes without one.
  char buffer[256] = {};
  if (!GetBytes(metadata, tag, buffer, 255)) return;
  std::u16string text = plat::WideToUtf16(AnsiToWide(buffer));
  // Cutting at 255 units keeps the last of the 256 for the terminating zero, which the size() + 1
  // below copies too.
  if (text.size() > 255) text.resize(255);
  std::memcpy(field, text.c_str(), (text.size() + 1) * sizeof(char16_t));
}

// Days from 1 January 1601 to the given day of the Gregorian calendar (years from 1601 on).
int64_t DaysSince1601(int64_t year, int64_t month, int64_t day) {
  // Years are counted from March, so January and February belong to the year before. The leap day
  // then ends the counted year and the month formula below needs no case for it.
  year -= month <= 2 ? 1 : 0;
  const int64_t era = year / 400;
  const int64_t yoe = year - era * 400;
  // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 31 for April (m
  // = 1), 61 for May (m = 2).
  const int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  // For 1 January 1970 the year is 1969, so era is 4, yoe 369 and doy 306. That makes doe 135080,
  // and 4 * 146097 + 135080 is the 719468 used below.
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // era * 146097 + doe counts from 1 March of year 0; 1 January 1970 is day 719468 of that count
  // and 1 January 1601 lies 134774 days before it.
  return era * 146097 + doe - 719468 + 134774;
}

bool IsLeapYear(int32_t y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// A calendar time as a FILETIME; false for fields outside their ranges (years 1601 to 30827).
bool CalendarToFileTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                        int32_t second, FILETIME* out) {
  static constexpr int32_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The lower year bound keeps the seconds from going negative before their cast to unsigned; the
  // upper one keeps the ticks within 63 bits. The month has to pass here before it indexes
  // kMonthDays.
  if (year < 1601 || year > 30827 || month < 1 || month > 12 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59) {
    return false;
  }
  // February gets its 29th day in leap years: 2024 and 2000 have it, 1900 does not.
  const int32_t days = kMonthDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
  if (day < 1 || day > days) return false;
  const int64_t seconds = DaysSince1601(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  // A FILETIME counts steps of 100 nanoseconds, ten million to the second. 1 January 1970,
  // 00:00:00, is 11644473600 seconds and so 116444736000000000 ticks.
  const uint64_t ticks = static_cast<uint64_t>(seconds) * 10000000u;
  out->dwLowDateTime = static_cast<uint32_t>(ticks);
  out->dwHighDateTime = static_cast<uint32_t>(ticks >> 32);
  return true;
}

// Marker and payload of every segment in a run of whole segments.
template <typename Visit>
void ForEachSegment(const uint8_t* bytes, int32_t size, Visit visit) {
  int64_t p = 0;
  // Four bytes must remain, two of marker and two of length, before any of them is read. A byte
  // other than 0xFF where a marker should start ends the walk.
  while (p + 4 <= size && bytes[p] == 0xFF) {
    // The length is big-endian and counts its own two bytes but not the two of the marker. Bytes
    // 00 10 mean 16, so the segment takes 18 bytes and the next one starts at p + 18.
    const int64_t length = (static_cast<int64_t>(bytes[p + 2]) << 8) | bytes[p + 3];
    // A length below 2 cannot cover its own field, and one past the end would let the visitor read
    // outside the buffer. The walk ends there; segments already visited stand. It also means p
    // grows by at least 4 each round.
    if (length < 2 || p + 2 + length > size) return;
    // The visitor gets the second marker byte, a pointer to the 0xFF that opens the segment, and
    // the size with the marker included, so it can copy the segment whole.
    visit(bytes[p + 1], bytes + p, static_cast<int32_t>(length + 2));
    p += 2 + length;
  }
}

// The payload starts after four bytes of marker and length. The size test comes first, so a short
// segment is never compared past its end.
bool PayloadStartsWith(const uint8_t* segment, int32_t segmentSize, const char* id, size_t idSize) {
  return static_cast<size_t>(segmentSize) >= 4 + idSize && std::memcmp(segment + 4, id, idSize) == 0;
}

// The source's colour profile (APP2 "ICC_PROFILE") and XMP (APP1, standard and extended) segments,
// whole and in file order; empty when the stream is not a JPEG or has none.
std::vector<uint8_t> KeptSegments(CodecStream* source) {
  static constexpr char kIcc[] = "ICC_PROFILE";
  static constexpr char kXmp[] = "http://ns.adobe.com/xap/1.0/";
  static constexpr char kXmpExtension[] = "http://ns.adobe.com/xmp/extension/";
  std::vector<uint8_t> kept;
  uint8_t* segments = nullptr;
  int32_t size = 0;
  // WriteExif may already have read its metadata from this stream, so the position is put back to
  // the start before the segments are collected.
  if (CodecStreamSeek(source, CodecSeekStart, 0) != 0 ||
      CodecJpegCollectAppSegments(source, &segments, &size) != CodecOk || segments == nullptr) {
    return kept;
  }
  ForEachSegment(segments, size, [&](uint8_t marker, const uint8_t* segment, int32_t length) {
    // sizeof counts the terminating zero of the array, and that zero is part of the identifier in
    // the file. The source's Exif, also an APP1 segment, matches neither XMP name and stays out,
    // because WriteExif puts its rebuilt block in its place.
    const bool icc = marker == 0xE2 && PayloadStartsWith(segment, length, kIcc, sizeof kIcc);
    const bool xmp =
        marker == 0xE1 && (PayloadStartsWith(segment, length, kXmp, sizeof kXmp) ||
                           PayloadStartsWith(segment, length, kXmpExtension, sizeof kXmpExtension));
    if (icc || xmp) kept.insert(kept.end(), segment, segment + length);
  });
  // The run of segments came from the codec's allocator and goes back to it; kept holds copies by
  // now.
  CodecMemFree(nullptr, segments);
  return kept;
}

// A JPEG thumbnail of the saved pixels, fitted into the thumbnail box; empty when it cannot be made.
std::vector<uint8_t> MakeThumbnail(CodecManager* manager, const CodecImage& saved) {
  std::vector<uint8_t> jpeg;
  const SIZE size{saved.width, saved.height}, box{kThumbnailWidth, kThumbnailHeight};
  SIZE fitted{};
  // A 6000x4000 image becomes 160x107, and one that already fits the box keeps its size.
  FitSizeInBox(&size, &box, &fitted);
  uint32_t bytes = 0;
  uint8_t* block = packed::NewBlock(24, fitted.cx, fitted.cy, &bytes);
  if (block == nullptr) return jpeg;
  // The header bytes in front of the rows are left unfilled: the encoder is given the described
  // rows, not the block.
  CodecImage small = packed::Describe(CodecPixelBgr24, fitted.cx, fitted.cy, block + packed::kHeaderBytes);
  if (CodecResizeImage(manager, &saved, &small) == CodecOk) {
    EncodeToMemory(manager, CodecFormatJpeg, small, kThumbnailQuality, CodecPixelBgr24, &jpeg);
  }
  std::free(block);
  // Exif sits in a single APP1 segment whose two-byte length ends at 65535, so a larger thumbnail
  // could never go in. One just below the limit may still be too large together with the other
  // tags, which WriteExif handles by building again without it.
  if (jpeg.size() > 65535) jpeg.clear();
  return jpeg;
}

}  // namespace

// To be called before ParseExif, which leaves a field alone when its tag is not there. The fields
// set to -1 belong to tags for which 0 is a real value, so 0 could not tell "not in the file" from
// "read as 0".
void InitExifInfo(ExifInfo* info) {
  if (info == nullptr) return;
  std::memset(info, 0, sizeof *info);
  info->size = sizeof(ExifInfo);
  info->flash = info->exposureMode = info->exposureProgram = info->meteringMode = -1;
  info->whiteBalance = info->contrast = info->saturation = -1;
}

// The result is 1 whenever both pointers are given, even if no tag was found, so only the preset
// values of InitExifInfo show what was read. The Exif version is read whatever the flags say.
BOOL CImageIOTools::ParseExif(CodecMetadata* metadata, uint32_t flags, ExifInfo* info) {
  if (metadata == nullptr || info == nullptr) return 0;
  uint8_t version[4];
  if (GetBytes(metadata, kTagExifVersion, version, 4)) {
    // The tag is four characters with no terminating zero, so the fifth element is set to end the
    // text.
    for (int i = 0; i < 4; ++i) info->exifVersion[i] = version[i];
    info->exifVersion[4] = 0;
  }
  if (flags & kExifInfoModel) GetText(metadata, kTagModel, info->model);
  if (flags & kExifInfoMake) GetText(metadata, kTagMake, info->make);
  if (flags & kExifInfoSoftware) GetText(metadata, kTagSoftware, info->software);
  if (flags & kExifInfoIsoSpeed) GetBytes(metadata, kTagIsoSpeed, &info->isoSpeedRatings, 2);
  // Eight bytes are one Exif rational, a 32-bit numerator and then a 32-bit denominator: 1/125 s
  // arrives as 1 and 125. The other 8-byte reads here work the same way.
  if (flags & kExifInfoExposureTime) GetBytes(metadata, kTagExposureTime, info->exposureTime, 8);
  if (flags & kExifInfoFNumber) GetBytes(metadata, kTagFNumber, info->fNumber, 8);
  if (flags & kExifInfoDateTimeOriginal) {
    // The Exif form "YYYY:MM:DD HH:MM:SS" has 19 characters and a terminating zero.
    char text[20] = {};
    if (GetBytes(metadata, kTagDateTimeOriginal, text, 20)) {
      text[19] = 0;
      int v[6] = {};
      // Parts that cannot be parsed stay 0. A text that breaks off before the day is then refused
      // by CalendarToFileTime, since day 0 is out of range, while a date without a time is taken
      // as midnight.
      std::sscanf(text, "%d:%d:%d %d:%d:%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
      FILETIME time{};
      if (CalendarToFileTime(v[0], v[1], v[2], v[3], v[4], v[5], &time)) info->dateTimeOriginal = time;
    }
  }
  if (flags & kExifInfoExposureBias) GetBytes(metadata, kTagExposureBias, info->exposureBiasValue, 8);
  if (flags & kExifInfoFlash) GetBytes(metadata, kTagFlash, &info->flash, 2);
  if (flags & kExifInfoFocalLength) GetBytes(metadata, kTagFocalLength, info->focalLength, 8);
  if (flags & kExifInfoExposureMode) GetBytes(metadata, kTagExposureMode, &info->exposureMode, 2);
  if (flags & kExifInfoExposureProgram) GetBytes(metadata, kTagExposureProgram, &info->exposureProgram, 2);
  if (flags & kExifInfoMeteringMode) {
    // The metadata object keeps MeteringMode as a 32-bit number: asked for 2 bytes it would refuse.
    uint32_t mode = 0;
    if (GetBytes(metadata, kTagMeteringMode, &mode, 4)) info->meteringMode = static_cast<int16_t>(mode);
  }
  if (flags & kExifInfoGps) {
    // The GPS tags are given by their plain numbers, 1 to 6. A latitude or longitude is three
    // rationals (degrees, minutes, seconds), hence 24 bytes; its reference is read as the single
    // letter without the terminating zero.
    GetBytes(metadata, 1, &info->gpsLatitudeRef, 1);
    GetBytes(metadata, 2, info->gpsLatitude, 24);
    GetBytes(metadata, 3, &info->gpsLongitudeRef, 1);
    GetBytes(metadata, 4, info->gpsLongitude, 24);
    GetBytes(metadata, 5, &info->gpsAltitudeRef, 1);
    GetBytes(metadata, 6, info->gpsAltitude, 8);
  }
  if (flags & kExifInfoColorSpace) GetBytes(metadata, kTagColorSpace, &info->colorSpace, 2);
  if (flags & kExifInfoOrientation) {
    // Read through a local of the tag's own 16 bits and copied on success only. Without the tag
    // the field keeps the 0 of InitExifInfo, which GetExifOrientation treats like 1, upright.
    uint16_t orientation = 0;
    if (GetBytes(metadata, kTagOrientation, &orientation, 2)) info->orientation = orientation;
  }
  if (flags & kExifInfoWhiteBalance) GetBytes(metadata, kTagWhiteBalance, &info->whiteBalance, 2);
  if (flags & kExifInfoBrightness) GetBytes(metadata, kTagBrightness, info->brightnessValue, 8);
  if (flags & kExifInfoContrast) GetBytes(metadata, kTagContrast, &info->contrast, 2);
  if (flags & kExifInfoSaturation) GetBytes(metadata, kTagSaturation, &info->saturation, 2);
  return 1;
}

// False means that there was no stream or no metadata object. A stream without Exif still gives
// true, with orientation 0. The stream is left wherever the metadata reader stopped.
bool CImageIOTools::ReadOrientation(CodecStream* stream, uint32_t* orientation) {
  *orientation = 0;
  CodecMetadata* metadata = nullptr;
  if (stream == nullptr || CodecMetadataCreate(nullptr, &metadata) != CodecOk) return false;
  CodecStreamSeek(stream, CodecSeekStart, 0);
  CodecMetadataLoad(metadata, stream);
  ExifInfo info;
  InitExifInfo(&info);
  ParseExif(metadata, kExifInfoOrientation, &info);
  CodecMetadataDestroy(metadata);
  *orientation = info.orientation;
  return true;
}

// Returns the Orientation value, or 0 when there is nothing to turn. *size is read and written:
// with Orientation 6 a 4000x3000 becomes 3000x4000 and *rotation is 90. A value above 8 is
// returned as it is, with no turn and the size unchanged.
int32_t CImageIOTools::GetExifOrientation(CodecStream* stream, SIZE* size, int32_t* rotation,
                                          int32_t* mirror) {
  if (rotation != nullptr) *rotation = 0;
  if (mirror != nullptr) *mirror = 0;
  uint32_t orientation = 0;
  if (!ReadOrientation(stream, &orientation) || orientation <= 1) return 0;
  if (orientation <= 8) {
    const Turn& turn = kTurns[orientation];
    if (rotation != nullptr) *rotation = turn.rotation;
    if (mirror != nullptr) *mirror = turn.mirror;
    if (turn.swap && size != nullptr) *size = SIZE{size->cy, size->cx};
  }
  return static_cast<int32_t>(orientation);
}

// Null means either that no turn is needed or that it could not be made; in both cases the caller
// goes on with its decoded pixels and *size is untouched. A returned block belongs to the caller,
// who releases it with std::free, and its header is still to be filled in, which Hand does.
uint8_t* CImageIOTools::ApplyExifOrientation(const CodecImage& decoded, CodecStream* stream, SIZE* size) {
  if (size == nullptr || m_manager == nullptr) return nullptr;
  SIZE turned = *size;
  int32_t rotation = 0, mirror = 0;
  if (GetExifOrientation(stream, &turned, &rotation, &mirror) <= 1) return nullptr;
  uint32_t bytes = 0;
  uint8_t* block = packed::NewBlock(GetPixelFormatBitCount(decoded.format), turned.cx, turned.cy, &bytes);
  if (block == nullptr) return nullptr;
  CodecImage target = packed::Describe(decoded.format, turned.cx, turned.cy, block + packed::kHeaderBytes);
  const CodecRect from{0, 0, decoded.width, decoded.height};
  // The target rectangle has the sides after the turn, so for a quarter turn its width is the
  // source's height.
  const CodecRect to{0, 0, turned.cx, turned.cy};
  if (CodecTransformImage(m_manager, &decoded, &target, &from, &to, rotation, mirror) != CodecOk) {
    std::free(block);
    return nullptr;
  }
  *size = turned;
  return block;
}

// Called on the temporary file of a save, after encoding and before the commit, so a 0 from here
// keeps the target from being replaced. When no Exif block can be built the file stays as encoded
// and the result is still 1.
BOOL CImageIOTools::WriteExif(const wchar_t* savedPath, const CodecImage& saved, const wchar_t* sourcePath,
                              const wchar_t* software) {
  if (savedPath == nullptr) return 0;
  CodecStream* source =
      sourcePath != nullptr ? CodecStreamOpenFile(sourcePath, CodecStreamModeRead) : nullptr;
  CodecMetadata* metadata = nullptr;
  if (source != nullptr && CodecMetadataCreate(nullptr, &metadata) == CodecOk) {
    // The load result does not decide anything here: once the source is open and the object made,
    // the saved file's own metadata is not consulted, and the tags set below go into whatever was
    // loaded.
    CodecMetadataLoad(metadata, source);
  }
  // Reached when no source was named, it could not be opened, or the first metadata object could
  // not be made.
  if (metadata == nullptr) {
    CodecStream* own = CodecStreamOpenFile(savedPath, CodecStreamModeRead);
    const bool loaded = own != nullptr && CodecMetadataCreate(nullptr, &metadata) == CodecOk &&
                        CodecMetadataLoad(metadata, own) == CodecOk;
    // Closed at once, because CodecMetadataWriteFile later changes the same file through its path.
    if (own != nullptr) CodecStreamClose(own);
    if (!loaded) {
      CodecMetadataDestroy(metadata);
      if (source != nullptr) CodecStreamClose(source);
      return 0;
    }
  }

  // The saved pixels are already upright. Carrying over a source value such as 6 would make a
  // viewer turn them a second time.
  const uint16_t one = 1;
  // JPEG itself stores its sides in 16 bits, so the sides of a successfully encoded file fit these
  // casts.
  const uint16_t width = static_cast<uint16_t>(saved.width), height = static_cast<uint16_t>(saved.height);
  CodecMetadataSetTag(metadata, kTagOrientation, &one, 2);
  CodecMetadataSetTag(metadata, kTagPixelX, &width, 2);
  CodecMetadataSetTag(metadata, kTagPixelY, &height, 2);
  if (software != nullptr) {
    const std::string text = WideToAnsi(software);
    // Exif text counts its terminating zero in the length, hence the + 1.
    CodecMetadataSetTag(metadata, kTagSoftware, text.c_str(), static_cast<int32_t>(text.size() + 1));
  }

  // A thumbnail carried over would show the unedited source: it is made anew from the saved pixels
  // (upright, as the saved image), or dropped when that cannot be done.
  int32_t thumbnailSize = 0;
  bool newThumbnail = false;
  // With no destination the call reports only the size, enough to know whether the metadata
  // brought a thumbnail. Metadata without one does not gain one here.
  if (CodecMetadataGetTag(metadata, CodecMetaThumbnail, nullptr, &thumbnailSize) == CodecOk &&
      thumbnailSize > 0) {
    const std::vector<uint8_t> thumbnail = MakeThumbnail(m_manager, saved);
    newThumbnail =
        !thumbnail.empty() && CodecMetadataSetTag(metadata, CodecMetaThumbnail, thumbnail.data(),
                                                  static_cast<int32_t>(thumbnail.size())) == CodecOk;
    if (!newThumbnail) CodecMetadataSetTag(metadata, CodecMetaThumbnail, nullptr, 0);
    // The thumbnail has an orientation tag of its own, which has to agree with the upright pixels
    // it was made from.
    CodecMetadataSetTag(metadata, CodecMetaThumbnailOrientation, &one, 2);
  }

  CodecMetadataBlock* block = nullptr;
  int32_t size = 0;
  CodecStatus status = CodecMetadataBuild(metadata, &block, &size);
  if (status != CodecOk && newThumbnail) {
    // Too large with the thumbnail: the Exif goes without it.
    CodecMetadataSetTag(metadata, CodecMetaThumbnail, nullptr, 0);
    status = CodecMetadataBuild(metadata, &block, &size);
  }
  BOOL result = 1;
  if (status == CodecOk && block != nullptr && size > 0) {
    // The built block stays with the metadata object until CodecMetadataFreeBuilt, so it is copied
    // here, where the kept segments can be appended to it.
    std::vector<uint8_t> whole(block, block + size);
    if (source != nullptr) {
      const std::vector<uint8_t> kept = KeptSegments(source);
      whole.insert(whole.end(), kept.begin(), kept.end());
    }
    // The size is compared before the cast to the 32-bit length that the writer takes.
    if (whole.size() > INT32_MAX ||
        CodecMetadataWriteFile(savedPath, whole.data(), static_cast<int32_t>(whole.size())) != CodecOk) {
      result = 0;
    }
  }
  // The built block is released through the object it was built from, so this has to come before
  // the object is destroyed.
  CodecMetadataFreeBuilt(metadata);
  CodecMetadataDestroy(metadata);
  if (source != nullptr) CodecStreamClose(source);
  return result;
}

}  // namespace MyApp
