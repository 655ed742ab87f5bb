/*
 * Loads, resizes, crops and saves images through one codec manager per object, moving pixels about
 * as packed blocks, a bitmap header followed by rows. A load probes the file, checks the pixel
 * limit, chooses a size, decodes at that size, turns a JPEG upright and hands the block to a new
 * CImageData. A save encodes into a temporary file, adds the Exif to a JPEG there and commits
 * last, so a failed step leaves the target unreplaced. The strip methods work a few rows at a
 * time, and those that read accept only JPEGs that need no turning. The reason for a failed load
 * is kept per thread, tied to the object that ran it.
 */
#include "codec/facade/ImageIOTools.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "codec/BuiltinRegistry.h"
#include "codec/CodecText.h"
#include "codec/facade/PackedBlock.h"
#include "codec/facade/SaveSupport.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"

namespace MyApp {

namespace {

using packed::BlockSize;
using packed::Describe;
using packed::kHeaderBytes;
using packed::NewBlock;
using packed::RowSize;

// Why the calling thread's last load through an object failed. The owner is a plain pointer, never
// destroyed, so an object that a thread keeps in its own storage can still let go of it as the
// thread ends, after the text is gone.
thread_local const CImageIOTools* t_failureOwner = nullptr;
// Means something only together with t_failureOwner: a load through another object on the same
// thread replaces both.
thread_local std::string t_failureText;

void SetLoadFailure(const CImageIOTools* owner, std::string text) {
  t_failureOwner = owner;
  t_failureText = std::move(text);
}

// The rows of an image holding a complete packed block of the given format; false when the image
// has no block or its block is smaller than its size needs.
bool ImageRows(CImageData* image, CodecPixelFormat format, CodecImage* out) {
  if (image == nullptr || image->GetData() == nullptr) return false;
  SIZE size{};
  image->GetSize(&size);
  const uint32_t need = BlockSize(GetPixelFormatBitCount(format), size.cx, size.cy);
  // A need of 0 is a size or format that BlockSize gives no block for, and must not pass as "large
  // enough". The rows described below point into the image's own block, so they last only as long
  // as the image keeps it.
  if (need == 0 || image->GetDataSize() < need) return false;
  *out = Describe(format, size.cx, size.cy, static_cast<uint8_t*>(image->GetData()) + kHeaderBytes);
  return true;
}

// Hands a finished block to a new image with one reference for the caller.
BOOL Hand(uint8_t* block, uint32_t size, int32_t width, int32_t height, int32_t bits, int32_t scale,
          CImageData** outImage) {
  // The header is written here, at the end, which is why the decoding and resizing methods fill in
  // pixels only.
  InitBitmapInfoHeader(block, width, height, bits);
  auto* image = new (std::nothrow) CImageData();
  if (image == nullptr) {
    // Hand takes over the block whatever happens, so its callers must not free it after a failure.
    std::free(block);
    return 0;
  }
  image->AddRef();
  image->Attach(block, size, width, height, scale, 0);
  *outImage = image;
  return 1;
}

// Written byte by byte, low byte first, so neither the alignment of p nor the byte order of the
// machine matters.
void PutU16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
  // PutU16 keeps just the low 16 bits, so v needs no mask: 0x01020304 is stored as 04 03 02 01.
  PutU16(p, v);
  PutU16(p + 2, v >> 16);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Helpers

void InitBitmapInfoHeader(void* header, int32_t width, int32_t height, int32_t bitsPerPixel) {
  if (header == nullptr) return;
  auto* h = static_cast<uint8_t*>(header);
  // Clears the fields that are not set below; a compression of 0 means uncompressed rows.
  std::memset(h, 0, kHeaderBytes);
  const uint64_t image =
      CImageData::RowBytes(static_cast<uint32_t>(bitsPerPixel), static_cast<uint32_t>(width)) *
      static_cast<uint64_t>(static_cast<uint32_t>(height));
  // The offsets are those of BITMAPINFOHEADER: own size, width, height, planes, bits per pixel,
  // image size. ResizeMask reads width and height back from offsets 4 and 8.
  PutU32(h, kHeaderBytes);
  PutU32(h + 4, static_cast<uint32_t>(width));
  PutU32(h + 8, static_cast<uint32_t>(height));
  PutU16(h + 12, 1);
  PutU16(h + 14, static_cast<uint32_t>(bitsPerPixel));
  PutU32(h + 20, static_cast<uint32_t>(image));
}

// Goes by the name alone, whatever the file contains: "a.JPG" and "a.jpeg" both give 2. The result
// is 0 for a null path or an extension outside the table.
CodecImageFormat GetImageFormatFromExtension(const wchar_t* path) {
  if (path == nullptr) return 0;
  const std::wstring ext = GetFileExtension(path);
  struct Entry {
    const wchar_t* ext;
    CodecImageFormat code;
  };
  static constexpr Entry kTable[] = {{L".bmp", 1}, {L".jpg", 2},    {L".jpeg", 2},   {L".gif", 4},
                                     {L".png", 8}, {L".tif", 1024}, {L".tiff", 1024}};
  for (const Entry& e : kTable) {
    if (CompareNoCase(ext, e.ext) == 0) return e.code;
  }
  return 0;
}

// A format that is not listed gives 0 bits, and callers pass that on to the block functions
// instead of testing it here.
int32_t GetPixelFormatBitCount(CodecPixelFormat format) {
  switch (format) {
    case 0x16000777:
    case 0x16001777:
      return 24;
    case 0x17000777:
    case 0x17001777:
    case 0x37000777:
    case 0x37001777:
    case 0x37004777:
    case 0x37005777:
      return 32;
    case 0x44000000:
    case 0x64000000:
      return 8;
    default:
      return 0;
  }
}

uint32_t SwapRedBlue(uint32_t value) {
  // Exchanges the lowest byte with the third and keeps the other two: 0x11223344 becomes
  // 0x11443322. The four parts share no bits, so adding them equals joining them.
  return ((value & 0xFF) << 16) + (value & 0xFF00) + ((value >> 16) & 0xFF) + ((value >> 24) << 8);
}

void FitSizeInBox(const SIZE* imageSize, const SIZE* boxSize, SIZE* outSize) {
  if (imageSize == nullptr || boxSize == nullptr || outSize == nullptr) return;
  const int32_t iw = imageSize->cx, ih = imageSize->cy, bw = boxSize->cx, bh = boxSize->cy;
  // An empty image or box gives 0x0, which also keeps the divisions below from dividing by zero.
  if (iw == 0 || ih == 0 || bw == 0 || bh == 0) {
    *outSize = SIZE{0, 0};
    return;
  }
  // An image that fits is never enlarged: 100x80 stays 100x80 in a box of 160x120.
  if (iw <= bw && ih <= bh) {
    *outSize = *imageSize;
    return;
  }
  SIZE out = *boxSize;
  // Compared in 64 bits: the products of photo sizes overflow 32.
  if (static_cast<int64_t>(iw) * bh > static_cast<int64_t>(ih) * bw) {
    // The image is wider in proportion than the box, so the width fills it and the height follows,
    // rounded to nearest: 4000x3000 in 1024x1024 gives 1024x768. A very thin image can round to
    // nothing, as 5000x1 in 100x100 gives 100x0, a size DecodeToImageData refuses.
    out.cy = static_cast<int32_t>(std::floor(static_cast<double>(ih) * static_cast<double>(bw) / iw + 0.5));
  } else {
    out.cx = static_cast<int32_t>(std::floor(static_cast<double>(iw) * static_cast<double>(bh) / ih + 0.5));
  }
  *outSize = out;
}

SIZE LimitSizeToMaximum(SIZE image, SIZE maximum) {
  // A maximum width of 0 means no limit, whatever the maximum height is.
  if (maximum.cx == 0) return image;
  SIZE out = image;
  // True when the image is taller in proportion than the maximum, so the height decides: 3000x4000
  // limited to 1000x1000 becomes 750x1000. The products are taken in 64 bits, as in FitSizeInBox.
  if (static_cast<int64_t>(maximum.cx) * image.cy > static_cast<int64_t>(maximum.cy) * image.cx) {
    if (image.cy > maximum.cy) {
      out.cy = maximum.cy;
      out.cx = static_cast<int32_t>(static_cast<int64_t>(image.cx) * maximum.cy / image.cy);
    }
  } else if (image.cx > maximum.cx) {
    out.cx = maximum.cx;
    // This division rounds down where FitSizeInBox rounds to nearest: 1000x667 limited to 100x100
    // gives 100x66 here and 100x67 there.
    out.cy = static_cast<int32_t>(static_cast<int64_t>(image.cy) * maximum.cx / image.cx);
  }
  return out;
}

bool ScaledLoadSize(SIZE fileSize, int32_t scale, const SIZE* explicitSize, int32_t evenFlag, SIZE* outSize) {
  SIZE size{};
  // An explicit size counts only when both sides are positive, and then scale is not looked at.
  // Otherwise scale has to be 1, 2, 4 or 8; any other value makes the load fail with "no size to
  // decode it at".
  if (explicitSize != nullptr && explicitSize->cx > 0 && explicitSize->cy > 0) {
    size = *explicitSize;
  } else if (scale == 1 || scale == 2 || scale == 4 || scale == 8) {
    size = SIZE{fileSize.cx / scale, fileSize.cy / scale};
  } else {
    return false;
  }
  // Clearing the lowest bit rounds an odd side down: a 4000x3000 file at scale 8 is 500x375, and
  // 500x374 with the flag. A side of 1 becomes 0, which DecodeToImageData refuses.
  if (evenFlag != 0) size = SIZE{size.cx & ~1, size.cy & ~1};
  *outSize = size;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Life

CImageIOTools::CImageIOTools() {
  // A constructor has no result to return, so a null m_manager is the sign of failure; the
  // loading, resizing and saving steps that test it then return 0.
  if (CodecManagerCreate(nullptr, &m_manager) != CodecOk) {
    m_manager = nullptr;
    return;
  }
  CodecRegisterBuiltinComponents(m_manager, 3);
}

CImageIOTools::~CImageIOTools() {
  // Without this, a later object at the same address on this thread would report the failure of
  // the one destroyed here.
  if (t_failureOwner == this) t_failureOwner = nullptr;
  if (m_manager != nullptr) CodecManagerDestroy(m_manager);
}

std::string CImageIOTools::LastLoadFailure() const {
  // Empty as well after a successful load, after a failure on another thread, or once another
  // object has loaded on this thread.
  return t_failureOwner == this ? t_failureText : std::string();
}

// ---------------------------------------------------------------------------------------------
// Loading

namespace {

std::string StatusWords(CodecStatus status) {
  const char* words = CodecStatusText(status);
  // A status for which the codec has no words is given by its number.
  return words != nullptr ? std::string(words) : "status " + std::to_string(status);
}

const char* FormatWord(CodecImageFormat format) {
  switch (format) {
    case CodecFormatJpeg:
      return "JPEG";
    case CodecFormatPng:
      return "PNG";
    case CodecFormatBmp:
      return "BMP";
    case CodecFormatTiff:
      return "TIFF";
    case CodecFormatGif:
      return "GIF";
    default:
      return "image";
  }
}

}  // namespace

// Decodes at *target, which afterwards holds the size of the finished image, with its sides
// exchanged after a quarter turn. It records a reason only when the decoder fails; after its other
// refusals the text set by LoadWith stands.
BOOL CImageIOTools::DecodeToImageData(CodecStream* stream, CImageData** outImage, int32_t scale, SIZE* target,
                                      const CodecImageInfo& info, CodecPixelFormat format) {
  if (target->cx < 1 || target->cy < 1 || m_manager == nullptr) return 0;
  // LoadWith has tested the size of the file, but an explicit size may be larger than the file, so
  // the size to be decoded is tested as well.
  if (CodecExceedsPixelLimit(target->cx, target->cy)) return 0;
  const int32_t bits = GetPixelFormatBitCount(format);
  uint32_t size = 0;
  uint8_t* block = NewBlock(bits, target->cx, target->cy, &size);
  if (block == nullptr) return 0;
  CodecImage image = Describe(format, target->cx, target->cy, block + kHeaderBytes);
  // The wanted size reaches the decoder in image itself; no separate resize follows a scaled load.
  if (const CodecStatus status = CodecDecodeImage(m_manager, stream, info.format, &image);
      status != CodecOk) {
    SetLoadFailure(
        this, std::string("decoding the ") + FormatWord(info.format) + " failed: " + StatusWords(status));
    std::free(block);
    return 0;
  }
  if (info.format == CodecFormatJpeg) {
    // A copy, so that *target still matches the decoded block when no turned one comes back.
    SIZE turned = *target;
    if (uint8_t* upright = ApplyExifOrientation(image, stream, &turned)) {
      std::free(block);
      block = upright;
      *target = turned;
      // size still belongs to the block just freed, so it is taken anew for the turned sides.
      size = BlockSize(bits, target->cx, target->cy);
    }
  }
  return Hand(block, size, target->cx, target->cy, bits, scale, outImage);
}

template <typename PickSize>
BOOL CImageIOTools::LoadWith(const wchar_t* path, CImageData** outImage, int32_t scale,
                             CodecPixelFormat format, PickSize pick) {
  // Each reason is recorded before the step it belongs to, so an early return needs no text of its
  // own. The same pattern runs through LoadImageStrips.
  SetLoadFailure(this, "no file named");
  if (path == nullptr || outImage == nullptr) return 0;
  CodecStream* stream = CodecStreamOpenFile(path, CodecStreamModeRead);
  SetLoadFailure(this, "the file cannot be opened");
  if (stream == nullptr) return 0;
  BOOL result = 0;
  CodecImageInfo info{};
  SIZE target{};
  // A file past the pixel limit is refused before anything is made for its pixels.
  if (const CodecStatus status = CodecGetImageInfo(m_manager, stream, &info); status != CodecOk) {
    SetLoadFailure(this, "not an image the codecs read (" + StatusWords(status) + ")");
  } else if (CodecExceedsPixelLimit(info.width, info.height)) {
    SetLoadFailure(
        this, std::to_string(info.width) + "x" + std::to_string(info.height) + " is past the pixel limit");
  } else if (!pick(SIZE{info.width, info.height}, &target)) {
    SetLoadFailure(this, "no size to decode it at");
  } else {
    SetLoadFailure(this, "out of memory");  // what DecodeToImageData does not say otherwise
    result = DecodeToImageData(stream, outImage, scale, &target, info, format);
    if (result) SetLoadFailure(this, {});
  }
  // From the opening on, no branch returns early, so the stream is closed once, here, for success
  // and failure alike.
  CodecStreamClose(stream);
  return result;
}

BOOL CImageIOTools::LoadImage(const wchar_t* path, CImageData** outImage, int32_t evenFlag,
                              CodecPixelFormat format) {
  // With evenFlag a 4001x3001 file is decoded at 4000x3000. The 1 is handed on to the new image as
  // its scale and plays no part in choosing the size.
  return LoadWith(path, outImage, 1, format, [&](SIZE file, SIZE* target) {
    *target = evenFlag != 0 ? SIZE{file.cx & ~1, file.cy & ~1} : file;
    return true;
  });
}

BOOL CImageIOTools::LoadImageFit(const wchar_t* path, CImageData** outImage, int32_t boxSide,
                                 CodecPixelFormat format) {
  return LoadWith(path, outImage, -1, format, [&](SIZE file, SIZE* target) {
    // The box is square, so a photo fitted before its quarter turn still fits after it: 4000x3000
    // with Orientation 6 and a side of 1024 is decoded at 1024x768 and handed out as 768x1024.
    const SIZE box{boxSide, boxSide};
    FitSizeInBox(&file, &box, target);
    return true;
  });
}

BOOL CImageIOTools::LoadImageScaled(const wchar_t* path, CImageData** outImage, int32_t scale,
                                    const SIZE* explicitSize, int32_t evenFlag, CodecPixelFormat format) {
  // The chosen size applies to the picture as stored, before it is turned. An explicit 800x600 for
  // a photo with Orientation 6 therefore yields an image of 600x800.
  return LoadWith(path, outImage, scale, format, [&](SIZE file, SIZE* target) {
    return ScaledLoadSize(file, scale, explicitSize, evenFlag, target);
  });
}

// Gives the rows to take strip by strip, without an image of the whole picture. When take returns
// false the load ends with 0 and the reason "stopped"; strips already delivered are not called
// back.
BOOL CImageIOTools::LoadImageStrips(const wchar_t* path, int32_t stripRows, CodecPixelFormat format,
                                    const StripTaker& take) {
  SetLoadFailure(this, "no file named");
  if (path == nullptr || !take || m_manager == nullptr) return 0;
  CodecStream* stream = CodecStreamOpenFile(path, CodecStreamModeRead);
  SetLoadFailure(this, "the file cannot be opened");
  if (stream == nullptr) return 0;
  BOOL result = 0;
  CodecImageInfo info{};
  uint32_t orientation = 0;
  if (const CodecStatus status = CodecGetImageInfo(m_manager, stream, &info); status != CodecOk) {
    SetLoadFailure(this, "not an image the codecs read (" + StatusWords(status) + ")");
  } else if (CodecExceedsPixelLimit(info.width, info.height)) {
    SetLoadFailure(
        this, std::to_string(info.width) + "x" + std::to_string(info.height) + " is past the pixel limit");
  } else if (info.format != CodecFormatJpeg || !ReadOrientation(stream, &orientation) || orientation > 1) {
    // A photo that has to be turned is refused, because its upright first row can come from a
    // whole column or from the last row of the file. An Orientation of 0, no tag, passes like 1.
    SetLoadFailure(this, "no strip road for this file");
  } else {
    struct Context {
      const StripTaker* take;
      // The decoder reports a stop asked for by the taker and a real decoding error both as a
      // status other than CodecOk; this flag tells them apart.
      bool stopped;
    } context{&take, false};
    // The codec calls a plain function with a context pointer. A lambda without captures converts
    // to one, so the taker and the flag travel in Context, which outlives the call below.
    CodecStripTaker taker = [](void* c, int32_t top, const CodecImage* strip) {
      auto* self = static_cast<Context*>(c);
      if ((*self->take)(top, *strip)) return true;
      self->stopped = true;
      return false;
    };
    const CodecStatus status = CodecDecodeImageStrips(m_manager, stream, format, stripRows, taker, &context);
    if (status == CodecOk) {
      SetLoadFailure(this, {});
      result = 1;
    } else if (context.stopped) {
      SetLoadFailure(this, "stopped");
    } else {
      SetLoadFailure(this, std::string("decoding the JPEG failed: ") + StatusWords(status));
    }
  }
  CodecStreamClose(stream);
  return result;
}

BOOL CImageIOTools::ReadExifInfo(const wchar_t* path, ImageFileInfo* outInfo) {
  if (path == nullptr || outInfo == nullptr) return 0;
  CodecStream* stream = CodecStreamOpenFile(path, CodecStreamModeRead);
  if (stream == nullptr) return 0;
  CodecImageInfo info{};
  BOOL result = 0;
  if (CodecGetImageInfo(m_manager, stream, &info) == CodecOk) {
    *outInfo = ImageFileInfo{info.width, info.height, static_cast<int32_t>(info.format),
                             static_cast<int32_t>(info.flags), info.bitsPerPixel};
    result = 1;
    if (info.format == CodecFormatJpeg) {
      // The size is exchanged exactly when a load turns the photo by a quarter turn, so that the
      // reported size is the size the photo loads at.
      uint32_t orientation = 0;
      if (!ReadOrientation(stream, &orientation)) {
        // outInfo has been filled by this point, so the caller has to go by the result and not by
        // the fields.
        result = 0;
      } else if (orientation >= 5 && orientation <= 8) {
        outInfo->width = info.height;
        outInfo->height = info.width;
      }
    }
  }
  CodecStreamClose(stream);
  return result;
}

// ---------------------------------------------------------------------------------------------
// Resampling

BOOL CImageIOTools::ResizeImage(CImageData* source, CImageData** outImage, SIZE target) {
  // The source block is read as 24-bit BGR; ImageRows refuses one too small for that. The source
  // image is left as it is and the result is a new image with scale 1.
  CodecImage from{};
  if (outImage == nullptr || m_manager == nullptr || !ImageRows(source, CodecPixelBgr24, &from)) return 0;
  uint32_t size = 0;
  uint8_t* block = NewBlock(24, target.cx, target.cy, &size);
  if (block == nullptr) return 0;
  CodecImage to = Describe(CodecPixelBgr24, target.cx, target.cy, block + kHeaderBytes);
  if (CodecResizeImage(m_manager, &from, &to) != CodecOk) {
    std::free(block);
    return 0;
  }
  return Hand(block, size, target.cx, target.cy, 24, 1, outImage);
}

// Takes a bare block, header and 8-bit grey rows. No byte count comes with it, so the caller must
// make sure that the rows the header promises are really there.
BOOL CImageIOTools::ResizeMask(const void* maskBlock, void** outBlock, SIZE target) {
  if (maskBlock == nullptr || outBlock == nullptr || m_manager == nullptr) return 0;
  const auto* header = static_cast<const uint8_t*>(maskBlock);
  int32_t width = 0, height = 0;
  // Copied out byte by byte, since the block comes as an untyped pointer and nothing is assumed
  // about its alignment.
  std::memcpy(&width, header + 4, 4);
  std::memcpy(&height, header + 8, 4);
  // A negative height, which bitmap headers allow for rows stored top down, is refused along with
  // 0.
  if (width <= 0 || height <= 0 || RowSize(8, width) == 0) return 0;
  CodecImage from = Describe(CodecPixelGrey8, width, height, const_cast<uint8_t*>(header) + kHeaderBytes);
  uint32_t size = 0;
  uint8_t* block = NewBlock(8, target.cx, target.cy, &size);
  if (block == nullptr) return 0;
  CodecImage to = Describe(CodecPixelGrey8, target.cx, target.cy, block + kHeaderBytes);
  if (CodecResizeImage(m_manager, &from, &to) != CodecOk) {
    std::free(block);
    return 0;
  }
  // The mask does not pass through Hand, so its header is written here. The caller then owns the
  // block, which is released with std::free.
  InitBitmapInfoHeader(block, target.cx, target.cy, 8);
  *outBlock = block;
  return 1;
}

BOOL CImageIOTools::CropResizeImage(CImageData* source, const CodecRect* rect, SIZE* target,
                                    CImageData** outImage) {
  CodecImage from{};
  if (rect == nullptr || target == nullptr || outImage == nullptr || m_manager == nullptr ||
      !ImageRows(source, CodecPixelBgr24, &from)) {
    return 0;
  }
  // A rectangle with both sides as long as the image's leaves nothing to crop, so the plain resize
  // does the work. The differences are taken in 64 bits, where edges far apart cannot overflow.
  if (static_cast<int64_t>(rect->right) - rect->left == from.width &&
      static_cast<int64_t>(rect->bottom) - rect->top == from.height) {
    return ResizeImage(source, outImage, *target);
  }
  uint32_t size = 0;
  uint8_t* block = NewBlock(24, target->cx, target->cy, &size);
  if (block == nullptr) return 0;
  CodecImage to = Describe(CodecPixelBgr24, target->cx, target->cy, block + kHeaderBytes);
  const CodecRect whole{0, 0, target->cx, target->cy};
  // The two zeros stand for no rotation and no mirror: only the cropping and scaling of this call
  // are used.
  if (CodecTransformImage(m_manager, &from, &to, rect, &whole, 0, 0) != CodecOk) {
    std::free(block);
    return 0;
  }
  return Hand(block, size, target->cx, target->cy, 24, 1, outImage);
}

// ---------------------------------------------------------------------------------------------
// Saving

BOOL CImageIOTools::SaveImage(CImageData* image, SIZE size, const wchar_t* path, int32_t quality,
                              CodecPixelFormat format, const wchar_t* sourcePath, const wchar_t* software) {
  if (image == nullptr || path == nullptr || m_manager == nullptr) return 0;
  const CodecImageFormat fileFormat = GetImageFormatFromExtension(path);
  CodecImage own{};
  if (!ImageRows(image, format, &own)) return 0;
  // rows is what gets encoded: the image's own pixels when the size already matches, otherwise the
  // resized buffer below.
  CodecImage rows = own;
  uint8_t* resized = nullptr;
  if (size.cx != own.width || size.cy != own.height) {
    const uint32_t bytes = BlockSize(GetPixelFormatBitCount(format), size.cx, size.cy);
    if (bytes == 0) return 0;
    // Bare rows without a header, since this buffer is never handed out as an image; hence the
    // header's bytes are taken off.
    resized = static_cast<uint8_t*>(std::calloc(1, bytes - kHeaderBytes));
    if (resized == nullptr) return 0;
    rows = Describe(format, size.cx, size.cy, resized);
    if (CodecResizeImage(m_manager, &own, &rows) != CodecOk) {
      std::free(resized);
      return 0;
    }
  }

  // The encoder writes straight into the save's temporary file, which is renamed into place only
  // when every write and the flush to the disk succeeded.
  BOOL result = 0;
  // Made only after the resize has succeeded, so a failure above never gets as far as the file.
  SafeFileWrite file(path);
  if (EncodeToFile(m_manager, fileFormat, rows, quality, format, &file)) {
    result = 1;
    // The Exif goes into the temporary file by its path, so this comes after the encoder has
    // finished and before the commit. rows has the final size and is also what a new thumbnail is
    // made from.
    if (fileFormat == CodecFormatJpeg) result = WriteExif(file.TempPath(), rows, sourcePath, software);
    if (result != 0) result = file.Commit() ? 1 : 0;
  }
  // rows may point into this buffer, so it is freed only after WriteExif; without a resize it is
  // null and std::free does nothing.
  std::free(resized);
  return result;
}

BOOL CImageIOTools::CanSaveStrips(const wchar_t* path, const wchar_t* sourcePath) {
  if (path == nullptr || m_manager == nullptr) return 0;
  const CodecImageFormat fileFormat = GetImageFormatFromExtension(path);
  // Of the formats known by extension, BMP, PNG and TIFF can be written in strips as they are. GIF
  // and unknown extensions cannot.
  if (fileFormat != CodecFormatJpeg) return fileFormat != 0 && fileFormat != CodecFormatGif;
  // A JPEG's Exif comes from its source (or from the saved file, which has no thumbnail).
  if (sourcePath == nullptr) return 1;
  CodecStream* source = CodecStreamOpenFile(sourcePath, CodecStreamModeRead);
  // WriteExif falls back in the same way: a source that cannot be opened leaves it with the saved
  // file's own metadata.
  if (source == nullptr) return 1;
  CodecMetadata* metadata = nullptr;
  int32_t thumbnailSize = 0;
  if (CodecMetadataCreate(nullptr, &metadata) == CodecOk) {
    CodecMetadataLoad(metadata, source);
    if (CodecMetadataGetTag(metadata, CodecMetaThumbnail, nullptr, &thumbnailSize) != CodecOk)
      thumbnailSize = 0;
    CodecMetadataDestroy(metadata);
  }
  CodecStreamClose(source);
  // WriteExif renews an existing thumbnail from the saved pixels, and a save in strips never has
  // them all at once. A source with a thumbnail therefore needs SaveImage.
  return thumbnailSize > 0 ? 0 : 1;
}

// Does not ask CanSaveStrips itself, so for a JPEG the caller has to do so first, as
// RecodeImageStrips does. fill supplies the rows and ends the save by returning false.
BOOL CImageIOTools::SaveImageStrips(SIZE size, const wchar_t* path, int32_t quality, CodecPixelFormat format,
                                    int32_t stripRows, const StripFiller& fill, const wchar_t* sourcePath,
                                    const wchar_t* software) {
  if (path == nullptr || !fill || m_manager == nullptr || size.cx <= 0 || size.cy <= 0) return 0;
  const CodecImageFormat fileFormat = GetImageFormatFromExtension(path);
  CodecStripFiller filler = [](void* c, int32_t top, CodecImage* strip) {
    return (*static_cast<const StripFiller*>(c))(top, strip);
  };
  SafeFileWrite file(path);
  const bool encoded = EncodeToFileWith(
      fileFormat,
      [&](CodecStream* stream) {
        // The context parameter is a plain void*, so const is cast away here, and the filler puts
        // it back before calling.
        return CodecEncodeImageStrips(m_manager, stream, fileFormat, size.cx, size.cy, format, stripRows,
                                      filler, const_cast<StripFiller*>(&fill), quality, format);
      },
      &file);
  // Returning before Commit leaves the target file unreplaced.
  if (!encoded) return 0;
  BOOL result = 1;
  if (fileFormat == CodecFormatJpeg) {
    // The Exif needs the saved size only (no thumbnail: CanSaveStrips).
    CodecImage saved{};
    saved.format = format;
    saved.width = size.cx;
    saved.height = size.cy;
    result = WriteExif(file.TempPath(), saved, sourcePath, software);
  }
  if (result != 0) result = file.Commit() ? 1 : 0;
  return result;
}

// The same conditions LoadImageStrips applies: a JPEG within the pixel limit with Orientation 0 or
// 1. The stream must be open, and reading the Orientation moves its position.
bool CImageIOTools::StripRoadFits(CodecStream* stream) {
  CodecImageInfo info{};
  uint32_t orientation = 0;
  return CodecGetImageInfo(m_manager, stream, &info) == CodecOk && info.format == CodecFormatJpeg &&
         !CodecExceedsPixelLimit(info.width, info.height) && ReadOrientation(stream, &orientation) &&
         orientation <= 1;
}

// Answers for both ends: CanSaveStrips for the target and its Exif, StripRoadFits for the source.
// The files can change after the answer, so RecodeImageStrips asks both again.
BOOL CImageIOTools::CanRecodeStrips(const wchar_t* sourcePath, const wchar_t* path) {
  if (sourcePath == nullptr || m_manager == nullptr || !CanSaveStrips(path, sourcePath)) return 0;
  CodecStream* stream = CodecStreamOpenFile(sourcePath, CodecStreamModeRead);
  if (stream == nullptr) return 0;
  const bool fits = StripRoadFits(stream);
  CodecStreamClose(stream);
  return fits ? 1 : 0;
}

// Reads, edits and writes a JPEG one strip at a time. The encoder sets the pace: whenever
// SaveImageStrips needs rows, the filler below reads them from the decoder and passes them to
// edit. Refused means that the strip method does not suit these files, the other failures that the
// work was begun.
CImageIOTools::Recode CImageIOTools::RecodeImageStrips(const wchar_t* sourcePath, const wchar_t* path,
                                                       int32_t quality, int32_t stripRows,
                                                       const StripFiller& edit, const wchar_t* software,
                                                       SIZE* savedSize) {
  if (sourcePath == nullptr || path == nullptr || !edit || m_manager == nullptr ||
      !CanSaveStrips(path, sourcePath))
    return Recode::Refused;
  CodecStream* stream = CodecStreamOpenFile(sourcePath, CodecStreamModeRead);
  if (stream == nullptr) return Recode::ReadFailed;
  Recode outcome = Recode::Refused;
  CodecStripDecoder* decoder = nullptr;
  int32_t width = 0, height = 0;
  if (StripRoadFits(stream)) {
    // Written is only provisional here and means that the decoder is open; the result of the save
    // replaces it.
    outcome = CodecStripDecoderOpen(m_manager, stream, CodecPixelBgr24, &decoder, &width, &height) == CodecOk
                  ? Recode::Written
                  : Recode::ReadFailed;
  }
  if (outcome == Recode::Written) {
    if (savedSize != nullptr) *savedSize = SIZE{width, height};
    // SaveImageStrips returns 0 for a failure on either side, so this flag records that the
    // decoder was the cause. An edit that returns false is counted as WriteFailed.
    bool readFailed = false;
    const BOOL saved = SaveImageStrips(
        SIZE{width, height}, path, quality, CodecPixelBgr24, stripRows,
        [&](int32_t top, CodecImage* strip) {
          if (CodecStripDecoderRead(decoder, top, strip) != CodecOk) {
            readFailed = true;
            return false;
          }
          return edit(top, strip);
        },
        sourcePath, software);
    outcome = saved ? Recode::Written : readFailed ? Recode::ReadFailed : Recode::WriteFailed;
  }
  // The decoder reads from the stream, so it is closed first.
  CodecStripDecoderClose(decoder);
  CodecStreamClose(stream);
  return outcome;
}

BOOL CImageIOTools::SaveImageFile(CImageData* image, SIZE maximum, const wchar_t* path, SIZE* savedSize,
                                  int32_t quality, CodecPixelFormat format, const wchar_t* sourcePath,
                                  const wchar_t* software) {
  if (image == nullptr || path == nullptr) return 0;
  SIZE own{};
  image->GetSize(&own);
  // A maximum with cx 0 saves at full size. Otherwise 4000x3000 limited to 1600x1200 is saved at
  // 1600x1200, and a smaller image is never enlarged.
  const SIZE size = LimitSizeToMaximum(own, maximum);
  // Filled in before the save, so it holds the intended size even when the result is 0.
  if (savedSize != nullptr) *savedSize = size;
  return SaveImage(image, size, path, quality, format, sourcePath, software);
}

}  // namespace MyApp
