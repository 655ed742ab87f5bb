#pragma once
// Plain records and number spaces shared by the whole codec framework and its callers:
// status codes, file-format codes, pixel-format codes and their row-format numbers, rectangles,
// image descriptors and image information.

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Status codes. Every framework call returns one; plug-in components may return others.
using CodecStatus = int32_t;

constexpr CodecStatus CodecOk = 0;
constexpr CodecStatus CodecNotFound = 1;
constexpr CodecStatus CodecBadArgument = 2;
constexpr CodecStatus CodecUnsupported = 3;
constexpr CodecStatus CodecNoMemory = 4;
constexpr CodecStatus CodecRefused = 5;
constexpr CodecStatus CodecBufferTooSmall = 9;
constexpr CodecStatus CodecStatus1001 = 0x1001;  // allowed-list entries only; never produced here
constexpr CodecStatus CodecStatus1004 = 0x1004;
constexpr CodecStatus CodecStreamError = 0x1005;
constexpr CodecStatus CodecBadData = 0x1006;
constexpr CodecStatus CodecWriteError = 0x1007;
constexpr CodecStatus CodecStatus1008 = 0x1008;
constexpr CodecStatus CodecNoComponent = 0x80000;
constexpr CodecStatus CodecTagNotPresent = 0x80008;

// ---------------------------------------------------------------------------------------------
// File-format codes, one bit each, as the sniffer reports them.
using CodecImageFormat = uint32_t;

constexpr CodecImageFormat CodecFormatBmp = 1;
constexpr CodecImageFormat CodecFormatJpeg = 2;
constexpr CodecImageFormat CodecFormatGif = 4;
constexpr CodecImageFormat CodecFormatPng = 8;
constexpr CodecImageFormat CodecFormatWbmp = 32;
constexpr CodecImageFormat CodecFormatSwf = 128;
constexpr CodecImageFormat CodecFormatOther = 256;  // read by plug-in components (gzip, svg)
constexpr CodecImageFormat CodecFormatTiff = 1024;
constexpr CodecImageFormat CodecFormatIcon = 2048;      // icon or cursor
constexpr CodecImageFormat CodecFormatRawImage = 4096;  // an image already in memory (raw image source)
constexpr CodecImageFormat CodecFormatWbmpMisnamed = 0xFFFFFFFFu;  // sniffed WBMP without a ".WBMP" name

// True for the formats the framework reads itself: 1, 2, 4, 8, 32, 1024 and 2048.
bool CodecIsBuiltinFormat(CodecImageFormat code);

// ---------------------------------------------------------------------------------------------
// Pixel-format codes (32 bits):
//   bits 28-31 class: 1 packed RGB, 3 packed RGB + alpha, 4 palette index, 5 YUV, 6 grey,
//                     7 two-plane YUV (luma plane + one interleaved chroma plane);
//   bits 24-27 pixel size (classes 1, 3: 4 = 8 bits .. 7 = 32 bits) or sample depth (classes 4, 6);
//   bit 12     channel order (RGB) or variant flag (YUV); bit 14 second alpha variant;
//   bits 0-11  channel depths minus 1 (RGB), or packing and subsampling (YUV).
using CodecPixelFormat = uint32_t;

constexpr CodecPixelFormat CodecPixelBgr24 = 0x16000777;   // bytes B, G, R
constexpr CodecPixelFormat CodecPixelRgb24 = 0x16001777;   // bytes R, G, B
constexpr CodecPixelFormat CodecPixelBgra32 = 0x37000777;  // bytes B, G, R, A
constexpr CodecPixelFormat CodecPixelRgba32 = 0x37001777;  // bytes R, G, B, A
constexpr CodecPixelFormat CodecPixelRgb565 = 0x15000454;  // red in bits 11-15
constexpr CodecPixelFormat CodecPixelBgr565 = 0x15001454;  // blue in bits 11-15
constexpr CodecPixelFormat CodecPixelGrey8 = 0x64000000;
constexpr CodecPixelFormat CodecPixelIndex8 = 0x44000000;

constexpr uint32_t CodecPixelClass(CodecPixelFormat code) {
  return code >> 28;
}
constexpr uint32_t CodecPixelClassRgb = 1;
constexpr uint32_t CodecPixelClassRgbAlpha = 3;
constexpr uint32_t CodecPixelClassIndex = 4;
constexpr uint32_t CodecPixelClassYuv = 5;
constexpr uint32_t CodecPixelClassGrey = 6;
constexpr uint32_t CodecPixelClassYuvTwoPlane = 7;
// Bits 12-13 of a YUV code: variant flags that leave the memory layout alone.
constexpr uint32_t CodecPixelYuvVariantBits = 0x3000;

// ---------------------------------------------------------------------------------------------
// Row formats: the small numbers (1-43) by which components, sessions and converters name a row
// layout. The table maps them to pixel-format codes; an alias row (flag 1) is a second code with
// the same row format. Row order matters: the first row holding a code decides its row format.
using CodecRowFormat = int32_t;

struct CodecRowFormatEntry {
  CodecRowFormat rowFormat;
  CodecPixelFormat code;
  int32_t alias;
};

constexpr int32_t kCodecRowFormatTableSize = 57;
extern const CodecRowFormatEntry kCodecRowFormatTable[kCodecRowFormatTableSize];

// Code -> row format: the first row (alias rows included) holding the code; the code itself when
// no row holds it.
CodecRowFormat CodecToRowFormat(CodecPixelFormat code);
// Row format -> code: the first non-alias row with that row format; the row format itself when
// there is none.
CodecPixelFormat CodecFromRowFormat(CodecRowFormat rowFormat);

// ---------------------------------------------------------------------------------------------
// Rectangle with exclusive right and bottom.
struct CodecRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// True when the rectangle is non-empty and lies inside a width x height image.
bool CodecRectIsValid(const CodecRect& rect, int32_t width, int32_t height);

// ---------------------------------------------------------------------------------------------
// Image descriptor. The caller owns the record; the plane block belongs to it only when
// CodecImageAllocPlanes made it. Packed formats use plane 0; three-plane YUV uses all three;
// two-plane YUV points planes 1 and 2 into one interleaved chroma plane.
struct CodecImage {
  CodecPixelFormat format;
  int32_t width;
  int32_t height;
  int32_t pitch[3];
  uint8_t* plane[3];
};

// Fills the default pitches and allocates one zero-filled heap block for all planes.
// 3 for a size <= 0 or a format that cannot be allocated, 4 when memory runs out or the block
// would not fit a signed 32-bit size (the record is then unchanged), 0 otherwise.
CodecStatus CodecImageAllocPlanes(CodecImage* image);
// Frees the plane block (when present) and zeroes the whole record; 2 for null, else 0.
CodecStatus CodecImageFreePlanes(CodecImage* image);

// ---------------------------------------------------------------------------------------------
// The pixel limit: the largest picture, as width x height, that a decoder opens, an encoder
// writes or an image block is made for. A file past it is refused before anything is allocated
// for its pixels, with 4 (out of memory) from the calls; a caller tells that from a real shortage
// with CodecExceedsPixelLimit on the file's information. One setting for the whole process,
// 2^28 pixels (16384 x 16384, past the largest camera photos) unless set otherwise.
constexpr int64_t kCodecDefaultPixelLimit = int64_t{1} << 28;
// A limit of 0 or less restores the default.
void CodecSetPixelLimit(int64_t pixels);
int64_t CodecGetPixelLimit();
// True when a width x height picture (sides taken as they are, in 64 bits) is past the limit.
bool CodecExceedsPixelLimit(int64_t width, int64_t height);

// Image information as the sniffer and the readers report it.
struct CodecImageInfo {
  CodecImageFormat format;
  uint32_t flags;  // format-specific; GIF: 1 frame count not read, 2 one frame, 3 several
  int32_t width;
  int32_t height;
  int32_t bitsPerPixel;
};

// ---------------------------------------------------------------------------------------------
// Status narrowing of the public calls: 0 stays 0; a status among the first `count` entries of
// `list` stays; anything else becomes the list's first entry.
CodecStatus CodecNarrowStatus(CodecStatus status, const CodecStatus* list, int32_t count);

template <size_t N>
CodecStatus CodecNarrowStatus(CodecStatus status, const CodecStatus (&list)[N]) {
  return CodecNarrowStatus(status, list, static_cast<int32_t>(N));
}

// Allowed lists of the public calls, in their order (the first entry is the replacement).
inline constexpr CodecStatus kCodecAllowedGetImageInfo[] = {CodecBadArgument, CodecNoMemory, CodecUnsupported,
                                                            CodecStreamError, CodecBadData};
inline constexpr CodecStatus kCodecAllowedGetImageFormat[] = {CodecBadArgument, CodecNoMemory,
                                                              CodecStreamError, CodecBadData};
inline constexpr CodecStatus kCodecAllowedDecode[] = {CodecBadArgument, CodecNoMemory, CodecUnsupported,
                                                      CodecStreamError, CodecBadData,  CodecStatus1008};
inline constexpr CodecStatus kCodecAllowedDecodeThumbnail[] = {
    CodecBadArgument, CodecNoMemory, CodecUnsupported, CodecStreamError, CodecBadData, CodecStatus1008};
inline constexpr CodecStatus kCodecAllowedEncode[] = {CodecBadArgument, CodecNoMemory, CodecUnsupported,
                                                      CodecWriteError, CodecStatus1004};
inline constexpr CodecStatus kCodecAllowedTransform[] = {CodecBadArgument, CodecNoMemory, CodecUnsupported};
