#pragma once
// The application's one door to image files: loads photos at full, fitted or reduced size into
// packed 24-bit images (JPEG photos turned upright by their Exif Orientation), resizes images and
// 8-bit masks, crops, and saves in the format the file extension names, with Exif in saved JPEGs.
//
// Results are 1 for success and 0 for failure; out pointers are written only on success. Images
// handed out carry one reference for the caller. A failed save leaves no file behind: the file is
// written next to its target under a temporary name and renamed into place once complete.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "codec/CodecImageApi.h"
#include "codec/CodecManager.h"
#include "codec/CodecMetadata.h"
#include "codec/CodecStream.h"
#include "codec/CodecTypes.h"
#include "foundation/ImageData.h"
#include "foundation/UnknownImp.h"

namespace MyApp {

// A time as 100-nanosecond intervals since 1 January 1601, split into two 32-bit halves.
struct FILETIME {
  uint32_t dwLowDateTime;
  uint32_t dwHighDateTime;
};

// The Exif fields the application shows. Texts are UTF-16 with a terminating zero.
struct ExifInfo {
  uint32_t size;  // 1700
  uint8_t reserved[8];
  char16_t exifVersion[5];
  char16_t model[256];
  char16_t make[256];
  char16_t software[256];
  int16_t isoSpeedRatings;
  uint32_t exposureTime[2];
  uint32_t fNumber[2];
  FILETIME dateTimeOriginal;
  int32_t exposureBiasValue[2];
  int16_t flash;
  uint32_t focalLength[2];
  int16_t exposureMode;
  int16_t exposureProgram;
  int16_t meteringMode;
  char gpsLatitudeRef;
  uint32_t gpsLatitude[6];
  char gpsLongitudeRef;
  uint32_t gpsLongitude[6];
  char gpsAltitudeRef;
  uint32_t gpsAltitude[2];
  int16_t colorSpace;
  uint32_t orientation;
  int16_t whiteBalance;
  int32_t brightnessValue[2];
  int16_t contrast;
  int16_t saturation;
};
static_assert(sizeof(ExifInfo) == 1700);
static_assert(offsetof(ExifInfo, exifVersion) == 12);
static_assert(offsetof(ExifInfo, isoSpeedRatings) == 1558);
static_assert(offsetof(ExifInfo, dateTimeOriginal) == 1576);
static_assert(offsetof(ExifInfo, gpsLatitude) == 1612);
static_assert(offsetof(ExifInfo, orientation) == 1680);
static_assert(offsetof(ExifInfo, saturation) == 1698);

// Flag bits of CImageIOTools::ParseExif, one per field (the GPS fields share one).
enum ExifInfoFlag : uint32_t {
  kExifInfoModel = 0x1,
  kExifInfoExposureMode = 0x2,
  kExifInfoExposureProgram = 0x4,
  kExifInfoExposureTime = 0x8,
  kExifInfoExposureBias = 0x10,
  kExifInfoIsoSpeed = 0x20,
  kExifInfoFNumber = 0x40,
  kExifInfoFlash = 0x80,
  kExifInfoFocalLength = 0x100,
  kExifInfoMeteringMode = 0x200,
  kExifInfoOrientation = 0x400,
  kExifInfoSoftware = 0x800,
  kExifInfoMake = 0x1000,
  kExifInfoDateTimeOriginal = 0x2000,
  kExifInfoColorSpace = 0x4000,
  kExifInfoGps = 0x8000,
  kExifInfoWhiteBalance = 0x10000,
  kExifInfoBrightness = 0x20000,
  kExifInfoContrast = 0x40000,
  kExifInfoSaturation = 0x80000,
};

// Zeroes the record, sets its size and the "absent" value -1 of the fields that have one.
void InitExifInfo(ExifInfo* info);

// What CImageIOTools::ReadExifInfo reports of a file.
struct ImageFileInfo {
  int32_t width;
  int32_t height;
  int32_t format;  // CodecImageFormat
  int32_t flags;
  int32_t bitsPerPixel;
};

class CImageIOTools final : public CUnknownObject<IUnknown> {
 public:
  // Makes the codec manager and registers the built-in codecs; without a manager every operation
  // that decodes, encodes or resamples fails.
  CImageIOTools();

  // At the file's own size; a nonzero even flag rounds both sides down to even numbers. Scale 1.
  BOOL LoadImage(const wchar_t* path, CImageData** outImage, int32_t evenFlag, CodecPixelFormat format);
  // Fitted into a square box of the given side, never enlarged. Scale -1.
  BOOL LoadImageFit(const wchar_t* path, CImageData** outImage, int32_t boxSide, CodecPixelFormat format);
  // At an explicit size (both sides above 0), or at the file's size divided by a scale of 1, 2, 4
  // or 8. The scale is recorded in the image.
  BOOL LoadImageScaled(const wchar_t* path, CImageData** outImage, int32_t scale, const SIZE* explicitSize,
                       int32_t evenFlag, CodecPixelFormat format);
  // Size, format, flags and bits per pixel; a JPEG's size as it appears once turned upright.
  // The record is filled before the Exif step, so it holds the stored size when that step fails.
  BOOL ReadExifInfo(const wchar_t* path, ImageFileInfo* outInfo);
  // A strip of decoded rows, rows [top, top + strip.height) of the photo; false stops the load.
  using StripTaker = std::function<bool(int32_t top, const CodecImage& strip)>;
  // The rows LoadImage (no even flag) gives, handed over `stripRows` rows at a time (even; the last
  // strip may be shorter) without a picture of the whole photo. JPEG only, and only a photo that
  // needs no turn by its Exif Orientation (LoadImage turns the whole picture): other files give 0
  // before any strip. 0 also when the decode fails (LastLoadFailure says why) or `take` says stop.
  BOOL LoadImageStrips(const wchar_t* path, int32_t stripRows, CodecPixelFormat format,
                       const StripTaker& take);
  // Why the last of the three loads above that the calling thread made through this object failed, in
  // words ("decoding the JPEG failed: data cut short or malformed"); empty after a load that
  // succeeded. One object serves the loaders of several threads at once, so each thread keeps its own.
  std::string LastLoadFailure() const;

  // A 24-bit image resampled to the target size (scale 1).
  BOOL ResizeImage(CImageData* source, CImageData** outImage, SIZE target);
  // An 8-bit mask block (header and rows) resampled to the target size; the new block is the
  // caller's, freed with free().
  BOOL ResizeMask(const void* maskBlock, void** outBlock, SIZE target);
  // The rectangle of a 24-bit image resampled to the target size; the whole image is a resize.
  BOOL CropResizeImage(CImageData* source, const CodecRect* rect, SIZE* target, CImageData** outImage);

  // Writes the image at the given size in the format of the path's extension. A JPEG gets the Exif
  // of the source file (or of the saved file itself) with Orientation 1, the saved size, the
  // Software text and a thumbnail of the saved pixels, and keeps the source's colour profile and
  // XMP. Source path and Software text may be null.
  BOOL SaveImage(CImageData* image, SIZE size, const wchar_t* path, int32_t quality, CodecPixelFormat format,
                 const wchar_t* sourcePath, const wchar_t* software);
  // Limits the image's size to the maximum (width 0: no limit), writes the resulting size to
  // *savedSize (also when the save then fails) and saves at that size.
  BOOL SaveImageFile(CImageData* image, SIZE maximum, const wchar_t* path, SIZE* savedSize, int32_t quality,
                     CodecPixelFormat format, const wchar_t* sourcePath, const wchar_t* software);

  // Writes the rows into strip's planes: rows [top, top + strip->height) of the picture to save;
  // false ends the save.
  using StripFiller = std::function<bool(int32_t top, CodecImage* strip)>;
  // True when SaveImageStrips can write what SaveImage writes for the same rows: a JPEG (or BMP,
  // PNG, TIFF) whose source carries no Exif thumbnail (the thumbnail is made from the whole
  // picture).
  BOOL CanSaveStrips(const wchar_t* path, const wchar_t* sourcePath);
  // SaveImage of a picture of `size` in `format` at its own size, whose rows `fill` writes
  // `stripRows` at a time (even; rounded up to a multiple of 16): the same file, complete or not at
  // all, without the whole picture.
  BOOL SaveImageStrips(SIZE size, const wchar_t* path, int32_t quality, CodecPixelFormat format,
                       int32_t stripRows, const StripFiller& fill, const wchar_t* sourcePath,
                       const wchar_t* software);

  // True when RecodeImageStrips can save the photo at `sourcePath` as `path`: a JPEG that needs no
  // turn by its Exif Orientation, and CanSaveStrips.
  BOOL CanRecodeStrips(const wchar_t* sourcePath, const wchar_t* path);
  // How RecodeImageStrips ended.
  enum class Recode { Written, Refused, ReadFailed, WriteFailed };
  // Saves the photo at `sourcePath` again as `path` at its own size, its rows decoded as LoadImage
  // (no even flag) decodes them, a strip at a time as the encoder asks for them, each strip handed
  // to `edit` (which may change its pixels) before it is encoded: the file SaveImage writes of the
  // edited picture, without a picture of the whole photo. Refused, before anything is written, for
  // a photo the strip roads cannot take (not a JPEG, turned by its Exif, CanSaveStrips false);
  // ReadFailed when the decode fails on the way, WriteFailed when the save (or `edit`) does: no file
  // is left then. The saved size goes to *savedSize.
  Recode RecodeImageStrips(const wchar_t* sourcePath, const wchar_t* path, int32_t quality, int32_t stripRows,
                           const StripFiller& edit, const wchar_t* software, SIZE* savedSize);

  // Exif handling.
  // Reads the fields the flags select from a loaded metadata object into a record made ready by
  // InitExifInfo; missing tags leave their fields alone. 0 only for a null argument.
  static BOOL ParseExif(CodecMetadata* metadata, uint32_t flags, ExifInfo* info);
  // The stream's Exif Orientation when it is above 1, else 0. For 2 to 8 sets the rotation and
  // mirror that turn the image upright (both 0 otherwise) and for 5 to 8 exchanges the size.
  static int32_t GetExifOrientation(CodecStream* stream, SIZE* size, int32_t* rotation, int32_t* mirror);
  // A new block (header space, then the rows) holding the decoded image turned upright, with the
  // turned size in *size; null when no turn is needed or it cannot be made (*size unchanged).
  uint8_t* ApplyExifOrientation(const CodecImage& decoded, CodecStream* stream, SIZE* size);
  // Writes the Exif block into the saved JPEG at savedPath (see SaveImage). 1 when written or when
  // no block could be built; 0 for null arguments, when no metadata can be obtained and when the
  // file cannot be rewritten (the file is then as it was).
  BOOL WriteExif(const wchar_t* savedPath, const CodecImage& saved, const wchar_t* sourcePath,
                 const wchar_t* software);

 protected:
  ~CImageIOTools() override;

 private:
  BOOL DecodeToImageData(CodecStream* stream, CImageData** outImage, int32_t scale, SIZE* target,
                         const CodecImageInfo& info, CodecPixelFormat format);
  // The common frame of the three loads: open, read the information, pick the size, decode.
  // The stream's Exif Orientation (0 when absent); false when no metadata object can be made.
  static bool ReadOrientation(CodecStream* stream, uint32_t* orientation);
  // A JPEG within the pixel limit that needs no turn by its Exif Orientation.
  bool StripRoadFits(CodecStream* stream);
  template <typename PickSize>
  BOOL LoadWith(const wchar_t* path, CImageData** outImage, int32_t scale, CodecPixelFormat format,
                PickSize pick);

  CodecManager* m_manager = nullptr;
};

// Fits an image size into a box, keeping the aspect ratio and never enlarging; 0 x 0 when any
// side is 0.
void FitSizeInBox(const SIZE* imageSize, const SIZE* boxSize, SIZE* outSize);
// The size SaveImageFile saves at: limited to the maximum with truncating division.
SIZE LimitSizeToMaximum(SIZE image, SIZE maximum);
// The size LoadImageScaled decodes at; false when no size follows from the arguments.
bool ScaledLoadSize(SIZE fileSize, int32_t scale, const SIZE* explicitSize, int32_t evenFlag, SIZE* outSize);

// The 40-byte bitmap information header of a packed bitmap block; nothing for a null header.
void InitBitmapInfoHeader(void* header, int32_t width, int32_t height, int32_t bitsPerPixel);
// 1 BMP, 2 JPEG, 4 GIF, 8 PNG, 1024 TIFF from the path's extension (any case); 0 otherwise.
CodecImageFormat GetImageFormatFromExtension(const wchar_t* path);
// 24, 32 or 8 for the pixel formats the application uses; 0 for others.
int32_t GetPixelFormatBitCount(CodecPixelFormat format);
// 0x00RRGGBB <-> 0x00BBGGRR.
uint32_t SwapRedBlue(uint32_t value);

}  // namespace MyApp
