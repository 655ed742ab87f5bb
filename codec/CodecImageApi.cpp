/*
 * Probes, decodes, encodes and transforms images by driving codec sessions and the pixel
 * converter. A decode sniffs the format if none is given, opens a session, sets the output size
 * and row format, and moves rows into the image's planes; a picture delivered at another size goes
 * through a temporary image and CodecResizeImage. The strip variants set up their sessions in the
 * same way but hold one band of rows at a time. Planes allocated for the caller are freed again on
 * failure, while planes the caller supplied are left in place.
 */
#include "codec/CodecImageApi.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codec/CodecDecode.h"
#include "codec/CodecEncode.h"
#include "codec/CodecSniff.h"
#include "codec/CodecWrapSession.h"
#include "codec/bmp/BmpComponents.h"
#include "codec/convert/CodecConverter.h"
#include "codec/convert/RowFormat.h"
#include "codec/jpeg/CodecJpegSegments.h"
#include "codec/jpeg/JpegComponents.h"

namespace {

// Asks the plug-in decoders for the size and row layout of a stream sniffed as 256 (or not at all).
CodecStatus ProbeViaSession(CodecManager* manager, CodecStream* stream, CodecImageFormat* format,
                            int32_t* size, uint32_t* flags, int32_t* bits) {
  // The format steers the open: CodecFormatOther is passed on as it is, anything else becomes 0.
  // After a successful open, Other stays and 0 becomes 0xFFFFFFFF, so the caller can tell that a
  // component took the stream although sniffing gave no format.
  if (*format != CodecFormatOther) *format = 0;
  if (flags != nullptr) *flags = 0;
  const int32_t position = CodecStreamTell(stream);
  CodecStreamSeek(stream, CodecSeekStart, 0);
  CodecSession* session = nullptr;
  const CodecStatus status = CodecSessionOpenForFormat(
      manager, stream, nullptr, *format == CodecFormatOther ? CodecFormatOther : 0, 0, nullptr, 0, &session);
  if (status == CodecOk) {
    if (*format != CodecFormatOther) *format = 0xFFFFFFFFu;
    int32_t pair[2] = {0, 0};
    CodecSessionGetProperty(session, CodecPropImageSize, pair, 8);
    if (size != nullptr) size[0] = pair[0], size[1] = pair[1];
    if (flags != nullptr) *flags = 1;
    int32_t rowFormat = 0;
    // A decoder that does not report its row format is no failure; bits then keeps what the sniff
    // left there.
    if (CodecSessionGetProperty(session, CodecPropNativeRowFormat, &rowFormat, 4) == CodecOk &&
        bits != nullptr) {
      CodecRowFormatLayout(static_cast<uint32_t>(rowFormat), nullptr, nullptr, bits, nullptr);
    }
  }
  if (position >= 0) CodecStreamSeek(stream, CodecSeekStart, position);
  if (session != nullptr) CodecSessionClose(session);
  return status;
}

bool IsJpeg(CodecImageFormat f) {
  return f == CodecFormatJpeg;
}

}  // namespace

CodecStatus CodecProbeWithComponents(CodecManager* manager, CodecStream* stream, CodecImageFormat* outFormat,
                                     int32_t* outSize, uint32_t* outFlags, int32_t* outBitsPerPixel) {
  CodecImageFormat format = 0;
  int32_t size[2] = {0, 0};
  uint32_t flags = 0;
  int32_t bits = 0;
  CodecStatus status = CodecProbeImage(stream, &format, size, &flags, &bits);
  // Components are asked in two cases: the sniff succeeded with CodecFormatOther, or it failed
  // without naming a format. A failure that did name a format stands as it is. Once components are
  // asked, their status replaces that of the sniff, and the out values are filled even when it is
  // a failure.
  if (manager != nullptr &&
      ((format == CodecFormatOther && status == CodecOk) || (format == 0 && status != CodecOk))) {
    status = ProbeViaSession(manager, stream, &format, size, &flags, &bits);
  }
  if (outFormat != nullptr) *outFormat = format;
  if (outSize != nullptr) outSize[0] = size[0], outSize[1] = size[1];
  if (outFlags != nullptr) *outFlags = flags;
  if (outBitsPerPixel != nullptr) *outBitsPerPixel = bits;
  return status;
}

// Reads from the start of the stream and then puts the old position back, unless that position was
// reported as negative. The record is cleared first, so after a failed probe it holds no values
// from an earlier call.
CodecStatus CodecGetImageInfo(CodecManager* manager, CodecStream* stream, CodecImageInfo* outInfo) {
  if (stream == nullptr || outInfo == nullptr) return CodecBadArgument;
  const int32_t position = CodecStreamTell(stream);
  CodecStreamSeek(stream, CodecSeekStart, 0);
  *outInfo = CodecImageInfo{};

  CodecImageFormat format = 0;
  int32_t size[2] = {0, 0};
  uint32_t flags = 0;
  int32_t bits = 0;
  CodecStatus status = CodecProbeImage(stream, &format, size, &flags, &bits);
  // Only a stream sniffed as CodecFormatOther is handed to the components here; a sniff that fails
  // outright ends the call with that failure.
  if (status == CodecOk && format == CodecFormatOther) {
    status = CodecProbeWithComponents(manager, stream, &format, size, &flags, &bits);
  }
  if (status == CodecOk) {
    outInfo->format = format;
    outInfo->width = size[0];
    outInfo->height = size[1];
    outInfo->bitsPerPixel = bits;
    outInfo->flags = flags;
    if (format == CodecFormatGif) {
      // Only a decoder knows the frame count. Without one the information still stands, with the
      // count marked as not read; decoding such a file is what fails.
      outInfo->flags = 1;
      CodecSession* session = nullptr;
      CodecStatus opened =
          manager != nullptr ? CodecSessionOpenDecoder(manager, stream, 0, &session) : CodecNoComponent;
      if (opened == CodecOk) {
        int32_t frames = 0;
        // Flags for a GIF: 1 when the frame count was not read, 2 for at most one frame, 3 for
        // several. A file with 12 frames gives 3.
        if (CodecSessionGetProperty(session, CodecPropFrameCount, &frames, 4) == CodecOk)
          outInfo->flags = frames <= 1 ? 2 : 3;
      } else if (opened != CodecNoComponent && opened != CodecUnsupported) {
        // Other open failures are reported even though the record has already been filled, so
        // callers must go by the status and not by the fields.
        status = opened;
      }
      if (session != nullptr) CodecSessionClose(session);
    }
  }
  if (position >= 0) CodecStreamSeek(stream, CodecSeekStart, position);
  return CodecNarrowStatus(status, kCodecAllowedGetImageInfo);
}

CodecStatus CodecGetImageFormat(CodecManager*, CodecStream* stream, CodecImageFormat* outFormat) {
  if (outFormat == nullptr) return CodecBadArgument;
  *outFormat = 0;
  return CodecNarrowStatus(CodecProbeImage(stream, outFormat, nullptr, nullptr, nullptr),
                           kCodecAllowedGetImageFormat);
}

// Moves the decoded rows into the image in one of two ways. With no placement and no offset the
// session decodes straight into the planes, which must then hold size[0] by size[1] pixels.
// Otherwise each row goes through a buffer and is clipped to the image, and only plane 0 is
// written.
CodecStatus CodecDecodeIntoImage(CodecSession* session, int32_t passCount, int32_t placement,
                                 const int32_t size[2], CodecImage* image, const int32_t offset[2]) {
  if (image == nullptr || size == nullptr || offset == nullptr) return CodecBadArgument;
  if (passCount <= 0) return CodecNotFound;
  const int32_t w = size[0], h = size[1];
  const int32_t left = offset[0], top = offset[1];
  if (placement == 0 && left == 0 && top == 0) {
    // Each pass covers the full height again, as a decoder with several passes refines the same
    // rows.
    for (int32_t pass = 0; pass < passCount; ++pass) {
      int32_t first = 0, rows = h;
      const CodecStatus status = CodecSessionDecodeRegion(session, image->plane, image->pitch, &first, &rows);
      if (status != CodecOk) return status;
    }
    return CodecOk;
  }
  int32_t bits = 0;
  const CodecStatus layout = CodecPixelFormatLayout(image->format, nullptr, nullptr, &bits, nullptr);
  if (layout != CodecOk) return layout;
  if (w <= 0 || h <= 0 || left < 0 || top < 0) return CodecBadArgument;
  // Rounds the row up to a multiple of four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) /
  // 32 = 4 words, so 16 bytes. The 64-bit product keeps a large width from wrapping before the
  // limit check.
  const int64_t rowBytes = ((static_cast<int64_t>(w) * bits + 31) / 32) * 4;
  if (rowBytes > 0x7FFFFFFF) return CodecNoMemory;
  auto* buffer = static_cast<uint8_t*>(CodecMemAlloc(nullptr, static_cast<int32_t>(rowBytes)));
  if (buffer == nullptr) return CodecNoMemory;
  const int32_t bytes = bits / 8;
  // Clips the frame at the right and bottom edges: a frame 100 wide at left 10 in an image 80 wide
  // copies 70 pixels. The result is zero or negative when the frame lies wholly outside, and no
  // row is then copied.
  const int32_t copyWidth = std::min(w, image->width - left);
  const int32_t copyRows = std::min(h, image->height - top);
  // Only formed when something lands inside the image.
  uint8_t* origin =
      (copyWidth > 0 && copyRows > 0)
          ? image->plane[0] + static_cast<int64_t>(top) * image->pitch[0] + static_cast<int64_t>(left) * bytes
          : nullptr;
  uint8_t* planes[3] = {buffer, nullptr, nullptr};
  const int32_t pitches[3] = {static_cast<int32_t>(rowBytes), 0, 0};
  CodecStatus status = CodecOk;
  for (int32_t pass = 0; pass < passCount && status == CodecOk; ++pass) {
    for (int32_t r = 0; r < h; ++r) {
      int32_t index = 0, count = 1;
      status = CodecSessionReadRows(session, planes, pitches, &index, &count);
      if (status != CodecOk) break;
      // The session reports which row it delivered, so rows may arrive out of order and are placed
      // by index, not by r. Rows outside the image are still read, to keep the decoder moving
      // through the frame, but dropped.
      if (origin != nullptr && index >= 0 && index < copyRows) {
        std::memcpy(origin + static_cast<int64_t>(index) * image->pitch[0], buffer,
                    static_cast<size_t>(copyWidth) * static_cast<size_t>(bytes));
      }
    }
  }
  CodecMemFree(nullptr, buffer);
  return status;
}

// Opens a decoder on the stream, sets it up for the image's size and pixel format, and decodes. A
// width or height of 0 or less takes both from the file, and missing planes are allocated. Each
// failure after the open breaks out of the single-pass loop, so that stream position, session and
// planes are handled in one place.
CodecStatus CodecDecodeImageEx(CodecManager* manager, CodecStream* stream, CodecImageFormat format,
                               CodecImage* image, int32_t alphaFlag, int32_t alphaValue) {
  if (manager == nullptr || stream == nullptr || image == nullptr || image->format == 0)
    return CodecBadArgument;
  if (format == 0) {
    const CodecStatus sniffed = CodecGetImageFormat(manager, stream, &format);
    if (sniffed != CodecOk) return sniffed;
  }
  if (!CodecIsBuiltinFormat(format)) return CodecBadArgument;
  if (CodecPixelClass(image->format) == CodecPixelClassYuv && !IsJpeg(format)) return CodecUnsupported;
  // Caller planes are used as they stand, so their size cannot be replaced by the file's.
  if (image->plane[0] != nullptr && (image->width <= 0 || image->height <= 0)) return CodecBadArgument;

  const int32_t position = CodecStreamTell(stream);
  CodecStreamSeek(stream, CodecSeekStart, 0);
  CodecSession* session = nullptr;
  bool ownPlanes = false;
  CodecImage temporary{};
  CodecStatus status = CodecSessionOpenDecoder(manager, stream, 0, &session);
  // No decoder registered for the format: the format is not supported here.
  if (status == CodecNoComponent) status = CodecUnsupported;

  do {
    if (status != CodecOk) break;
    // The result is not checked: a decoder that refuses the alpha value still decodes the picture.
    if (alphaFlag != 0) CodecSessionSetProperty(session, CodecPropAlphaValue, &alphaValue, 4);
    int32_t sourceSize[2] = {0, 0};
    status = CodecSessionGetProperty(session, CodecPropImageSize, sourceSize, 8);
    if (status != CodecOk) break;
    if (image->width <= 0 || image->height <= 0) {
      image->width = sourceSize[0];
      image->height = sourceSize[1];
    }
    if (image->plane[0] == nullptr) {
      status = CodecImageAllocPlanes(image);
      if (status != CodecOk) break;
      ownPlanes = true;
    }
    int32_t outputSize[2] = {image->width, image->height};
    if (format == CodecFormatJpeg) {
      // The region spans the asked output size, not the size of the source.
      const CodecRect region{0, 0, image->width, image->height};
      status = CodecSessionSetProperty(session, CodecPropOutputRegion, &region, 16);
      if (status != CodecOk) break;
    }
    status = CodecSessionSetProperty(session, CodecPropOutputSize, outputSize, 8);
    if (status != CodecOk) break;
    // A frame may cover only part of the canvas, so the rest needs a defined value before rows are
    // placed. With an alpha flag the canvas is left as it was.
    if (format == CodecFormatGif && alphaFlag == 0) CodecImageFill(255, image);
    const int32_t interpolation = CodecInterpolationBilinear;
    CodecSessionSetProperty(session, CodecPropInterpolation, &interpolation, 4);
    const int32_t rowFormat = CodecToRowFormat(image->format);
    status = CodecSessionSetProperty(session, CodecPropOutputRowFormat, &rowFormat, 4);
    if (status != CodecOk) break;

    int32_t passes = 1;
    if (format == CodecFormatPng) {
      int32_t n = 0;
      if (CodecSessionGetProperty(session, CodecPropPassCount, &n, 4) == CodecOk) passes = n;
      const uint8_t fill = 255;
      CodecSessionSetProperty(session, CodecPropFillByte, &fill, 1);
      // The decoder may settle on another size than the one asked for. Reading it back decides
      // below between decoding directly and going through the temporary image.
      status = CodecSessionGetProperty(session, CodecPropOutputSize, outputSize, 8);
      if (status != CodecOk) break;
    } else if (format == CodecFormatBmp) {
      const uint8_t fill = 0;
      CodecSessionSetProperty(session, CodecPropFillByte, &fill, 1);
      const int32_t one = 1;
      CodecSessionSetProperty(session, CodecPropBmpFlip, &one, 4);
    } else if (format == CodecFormatTiff) {
      // The TIFF decoder keeps the picture's aspect ratio and delivers the size it settled on;
      // another asked size is resampled from that.
      status = CodecSessionGetProperty(session, CodecPropOutputSize, outputSize, 8);
      if (status != CodecOk) break;
    }

    int32_t placement = 0;
    int32_t offset[2] = {0, 0};
    if (format == CodecFormatGif) {
      uint8_t frame[32] = {};
      status = CodecSessionGetProperty(session, CodecPropFrameInfo, frame, 32);
      if (status != CodecOk) break;
      uint16_t f[4];
      // The first four 16-bit values are used as left, top, width and height of the frame; the
      // flag at byte 20 asks for row-by-row placement.
      std::memcpy(f, frame, 8);
      int32_t flag = 0;
      std::memcpy(&flag, frame + 20, 4);
      offset[0] = f[0], offset[1] = f[1];
      outputSize[0] = f[2], outputSize[1] = f[3];
      // The flag counts only when the canvas is larger than the frame in both directions;
      // otherwise placement is forced to 1, so that rows are clipped. A 100 x 100 frame on a 100 x
      // 100 canvas therefore goes row by row, while a 60 x 40 frame at (0, 0) with flag 0 on the
      // same canvas is decoded directly.
      placement = (image->width > f[2] && image->height > f[3]) ? flag : 1;
    }

    // A GIF frame is placed into the canvas at its offset, never stretched over it.
    if (format == CodecFormatGif || (outputSize[0] == image->width && outputSize[1] == image->height)) {
      status = CodecDecodeIntoImage(session, passes, placement, outputSize, image, offset);
    } else {
      // The decoder delivers another size than asked: decode at its size and resample.
      temporary.format = image->format;
      // If 200 x 200 was asked and the decoder delivers 200 x 100, the temporary image takes 200 x
      // 100 and the resize stretches it to the asked size. Placement and offset are zero on this
      // road, as a GIF never takes it.
      temporary.width = outputSize[0];
      temporary.height = outputSize[1];
      status = CodecImageAllocPlanes(&temporary);
      if (status != CodecOk) break;
      status = CodecDecodeIntoImage(session, passes, placement, outputSize, &temporary, offset);
      if (status == CodecOk) status = CodecResizeImage(manager, &temporary, image);
    }
  } while (false);

  if (position != -1) CodecStreamSeek(stream, CodecSeekStart, position);
  if (session != nullptr) CodecSessionClose(session);
  if (temporary.plane[0] != nullptr) CodecImageFreePlanes(&temporary);
  // Only planes allocated in this call are released; caller planes stay, possibly with part of the
  // picture in them.
  if (status != CodecOk && ownPlanes) CodecImageFreePlanes(image);
  return CodecNarrowStatus(status, kCodecAllowedDecode);
}

// State of a strip decode between calls. The session is owned and closed by
// CodecStripDecoderClose; the stream is borrowed and has to outlive the decoder, because closing
// seeks it back to the saved position. A position of -1 means there is nothing to restore.
struct CodecStripDecoder {
  CodecSession* session = nullptr;
  CodecStream* stream = nullptr;
  int32_t position = -1;
  int32_t size[2] = {0, 0};
};

// Opens a JPEG for decoding in bands at its own size; other formats give CodecUnsupported. On
// success the caller owns the decoder and must close it, and until then the stream stays wherever
// the session moves it.
CodecStatus CodecStripDecoderOpen(CodecManager* manager, CodecStream* stream, CodecPixelFormat pixelFormat,
                                  CodecStripDecoder** outDecoder, int32_t* width, int32_t* height) {
  if (manager == nullptr || stream == nullptr || pixelFormat == 0 || outDecoder == nullptr)
    return CodecBadArgument;
  *outDecoder = nullptr;
  CodecImageFormat format = 0;
  const CodecStatus sniffed = CodecGetImageFormat(manager, stream, &format);
  if (sniffed != CodecOk) return CodecNarrowStatus(sniffed, kCodecAllowedDecode);
  if (!IsJpeg(format)) return CodecUnsupported;
  auto* d = new (std::nothrow) CodecStripDecoder();
  if (d == nullptr) return CodecNoMemory;
  d->stream = stream;
  d->position = CodecStreamTell(stream);
  CodecStreamSeek(stream, CodecSeekStart, 0);
  CodecStatus status = CodecSessionOpenDecoder(manager, stream, 0, &d->session);
  if (status == CodecNoComponent) status = CodecUnsupported;
  do {
    if (status != CodecOk) break;
    // The session as CodecDecodeImageEx sets it for a JPEG at its own size.
    status = CodecSessionGetProperty(d->session, CodecPropImageSize, d->size, 8);
    if (status != CodecOk) break;
    if (d->size[0] <= 0 || d->size[1] <= 0) {
      status = CodecBadData;
      break;
    }
    const CodecRect whole{0, 0, d->size[0], d->size[1]};
    status = CodecSessionSetProperty(d->session, CodecPropOutputRegion, &whole, 16);
    if (status != CodecOk) break;
    status = CodecSessionSetProperty(d->session, CodecPropOutputSize, d->size, 8);
    if (status != CodecOk) break;
    const int32_t interpolation = CodecInterpolationBilinear;
    CodecSessionSetProperty(d->session, CodecPropInterpolation, &interpolation, 4);
    const int32_t rowFormat = CodecToRowFormat(pixelFormat);
    status = CodecSessionSetProperty(d->session, CodecPropOutputRowFormat, &rowFormat, 4);
  } while (false);
  if (status != CodecOk) {
    // Also works on a half-built decoder: the session may still be null, and the stream position
    // is restored either way.
    CodecStripDecoderClose(d);
    return CodecNarrowStatus(status, kCodecAllowedDecode);
  }
  if (width != nullptr) *width = d->size[0];
  if (height != nullptr) *height = d->size[1];
  *outDecoder = d;
  return CodecOk;
}

// Decodes the rows from top to top + height into a strip exactly as wide as the image. The strip
// must lie wholly inside the picture, so the last one has to be shortened by the caller: with 1000
// rows and strips of 64, the strip at 960 has height 40.
CodecStatus CodecStripDecoderRead(CodecStripDecoder* d, int32_t top, CodecImage* strip) {
  if (d == nullptr || strip == nullptr || strip->plane[0] == nullptr || strip->width != d->size[0] ||
      top < 0 || strip->height <= 0 || top + strip->height > d->size[1])
    return CodecBadArgument;
  // Each strip is a region of its own: the region road decodes a band's rows as it decodes them
  // for the whole image.
  const CodecRect region{0, top, d->size[0], top + strip->height};
  CodecStatus status = CodecSessionSetProperty(d->session, CodecPropOutputRegion, &region, 16);
  if (status == CodecOk) {
    int32_t first = 0, count = strip->height;
    status = CodecSessionDecodeRegion(d->session, strip->plane, strip->pitch, &first, &count);
  }
  return CodecNarrowStatus(status, kCodecAllowedDecode);
}

void CodecStripDecoderClose(CodecStripDecoder* d) {
  if (d == nullptr) return;
  // The session is closed before the stream is moved back, so that nothing the session does to the
  // stream can disturb the restored position.
  if (d->session != nullptr) CodecSessionClose(d->session);
  if (d->position != -1) CodecStreamSeek(d->stream, CodecSeekStart, d->position);
  delete d;
}

// Runs the strip decoder from top to bottom and hands each band to the callback. One set of planes
// serves all bands, so the callback must use or copy the rows before it returns; a false return
// stops the decode with CodecCancelled.
CodecStatus CodecDecodeImageStrips(CodecManager* manager, CodecStream* stream, CodecPixelFormat pixelFormat,
                                   int32_t stripRows, CodecStripTaker take, void* context) {
  // An even strip height keeps a chroma row shared by two picture rows from being split between
  // bands. Only the last band can be odd, when the picture height is.
  if (take == nullptr || stripRows < 2 || stripRows % 2 != 0) return CodecBadArgument;
  CodecStripDecoder* decoder = nullptr;
  int32_t width = 0, height = 0;
  CodecStatus status = CodecStripDecoderOpen(manager, stream, pixelFormat, &decoder, &width, &height);
  if (status != CodecOk) return status;
  CodecImage strip{};
  strip.format = pixelFormat;
  strip.width = width;
  strip.height = std::min(stripRows, height);
  status = CodecImageAllocPlanes(&strip);
  const int32_t capacity = strip.height;
  for (int32_t top = 0; top < height && status == CodecOk; top += capacity) {
    // A shallow copy: it shares the strip's planes and only its height is shortened for the last
    // band, so it must not be freed.
    CodecImage part = strip;
    part.height = std::min(capacity, height - top);
    status = CodecStripDecoderRead(decoder, top, &part);
    if (status == CodecOk && !take(context, top, &part)) status = CodecCancelled;
  }
  CodecStripDecoderClose(decoder);
  if (strip.plane[0] != nullptr) CodecImageFreePlanes(&strip);
  return CodecNarrowStatus(status, kCodecAllowedDecode);
}

CodecStatus CodecDecodeImage(CodecManager* manager, CodecStream* stream, CodecImageFormat format,
                             CodecImage* image) {
  return CodecDecodeImageEx(manager, stream, format, image, 0, 0);
}

// Sends built-in formats to CodecDecodeImage and the formats CodecFormatOther and CodecFormatSwf
// through a wrap session, which is asked for the whole image in one read. Other codes are refused.
CodecStatus CodecDecodeAnyImage(CodecManager* manager, CodecStream* stream, CodecImageFormat format,
                                CodecImage* image) {
  if (stream == nullptr || image == nullptr) return CodecBadArgument;
  if (format == 0) {
    const CodecStatus sniffed = CodecGetImageFormat(manager, stream, &format);
    if (sniffed != CodecOk) return sniffed;
  }
  if (CodecIsBuiltinFormat(format)) return CodecDecodeImage(manager, stream, format, image);
  if (format != CodecFormatOther && format != CodecFormatSwf) return CodecBadArgument;
  if (image->format == 0) return CodecBadArgument;
  if (image->plane[0] != nullptr && (image->width <= 0 || image->height <= 0)) return CodecBadArgument;

  CodecWrapSession* wrap = nullptr;
  bool ownPlanes = false;
  CodecStatus status = CodecWrapSessionOpen(manager, stream, nullptr, format, 0, nullptr, 0, &wrap);
  do {
    if (status != CodecOk) break;
    int32_t sourceSize[2] = {0, 0};
    status = CodecWrapSessionGetProperty(wrap, CodecPropImageSize, sourceSize, 8);
    if (status != CodecOk) break;
    if (image->width <= 0 || image->height <= 0) {
      image->width = sourceSize[0];
      image->height = sourceSize[1];
    }
    if (image->plane[0] == nullptr) {
      status = CodecImageAllocPlanes(image);
      if (status != CodecOk) break;
      ownPlanes = true;
    }
    // The wrap session takes the pixel format code itself, unlike the decoder sessions above,
    // which get it converted by CodecToRowFormat.
    const uint32_t code = image->format;
    status = CodecWrapSessionSetProperty(wrap, CodecPropOutputRowFormat, &code, 4);
    if (status != CodecOk) break;
    const int32_t size[2] = {image->width, image->height};
    status = CodecWrapSessionSetProperty(wrap, CodecPropOutputSize, size, 8);
    if (status != CodecOk) break;
    int32_t first = 0, rows = image->height;
    status = CodecWrapSessionReadRows(wrap, image->plane, image->pitch, &first, &rows);
  } while (false);
  if (status != CodecOk && ownPlanes) CodecImageFreePlanes(image);
  CodecWrapSessionClose(wrap);
  return CodecNarrowStatus(status, kCodecAllowedDecode);
}

// Tries the thumbnail embedded in the stream first and decodes the full picture when there is
// none, when it is too small or when it fails to decode. The format argument applies only to the
// full picture; the thumbnail's own format is sniffed. The last argument is not used.
CodecStatus CodecDecodeThumbnailEx(CodecManager* manager, CodecStream* stream, CodecImageFormat format,
                                   CodecImage* image, int32_t) {
  if (stream == nullptr || image == nullptr) return CodecBadArgument;
  const int32_t position = CodecStreamTell(stream);
  CodecStreamSeek(stream, CodecSeekStart, 0);
  uint8_t* copy = nullptr;
  int32_t length = 0;
  CodecStatus status = CodecNotFound;
  bool served = false;
  if (CodecJpegExtractThumbnail(stream, &copy, &length) == CodecOk && copy != nullptr && length > 0) {
    CodecStream* thumb = CodecStreamOpenMemory(copy, length);
    if (thumb != nullptr) {
      CodecImageInfo info{};
      status = CodecGetImageInfo(manager, thumb, &info);
      if (status == CodecOk) {
        // The thumbnail is used only if it need not be enlarged: a 160 x 120 thumbnail serves a
        // request for 160 x 120 or less, but 320 x 240 goes to the full picture. A size of 0 or
        // less accepts any thumbnail, and the image then takes the thumbnail's size.
        const bool wideEnough = image->width <= 0 || info.width >= image->width;
        const bool highEnough = image->height <= 0 || info.height >= image->height;
        // A failed thumbnail decode frees the planes it made and zeroes the record; the file
        // decode that follows needs the caller's description back.
        const CodecImage asked = *image;
        status =
            (wideEnough && highEnough) ? CodecDecodeImage(manager, thumb, info.format, image) : CodecNotFound;
        if (status != CodecOk) *image = asked;
      }
      served = status == CodecOk;
      CodecStreamClose(thumb);
    }
  }
  if (!served) {
    CodecStreamSeek(stream, CodecSeekStart, 0);
    status = CodecDecodeImage(manager, stream, format, image);
  }
  // The memory stream was opened over this buffer, so it is released only after that stream has
  // been closed.
  CodecJpegFreeThumbnail(copy);
  if (position >= 0) CodecStreamSeek(stream, CodecSeekStart, position);
  return CodecNarrowStatus(status, kCodecAllowedDecodeThumbnail);
}

CodecStatus CodecDecodeThumbnail(CodecManager* manager, CodecStream* stream, CodecImageFormat format,
                                 CodecImage* image) {
  return CodecDecodeThumbnailEx(manager, stream, format, image, 0);
}

namespace {

// An encoder session for a width x height image of `pixelFormat` rows, written as `outputFormat`:
// the quality set for a JPEG (above 100 gives 2), top-down rows for a BMP.
CodecStatus OpenEncoder(CodecManager* manager, CodecStream* stream, CodecImageFormat format, int32_t width,
                        int32_t height, CodecPixelFormat pixelFormat, int32_t quality,
                        CodecPixelFormat outputFormat, CodecSession** session) {
  CodecEncodeParams params{stream, width, height, static_cast<uint32_t>(CodecToRowFormat(outputFormat)),
                           1000,   1000};
  CodecStatus status = CodecSessionOpenEncoder(manager, &params, format, 0, session);
  if (status != CodecOk) return status;
  if (format == CodecFormatJpeg) {
    // The cast turns negative qualities into huge values, so -1 is refused by the same test as
    // 101. Values 0 to 2 are raised to 3.
    uint32_t q = static_cast<uint32_t>(quality);
    // The session is already open at this point and stays so. Callers therefore pass it to
    // CloseEncoder on failure too.
    if (q > 100) return CodecBadArgument;
    if (q < 3) q = 3;
    CodecSessionSetProperty(*session, CodecPropJpegQuality, &q, 4);
  } else if (format == CodecFormatBmp) {
    const int32_t one = 1;
    CodecSessionSetProperty(*session, CodecPropBmpEncTopDown, &one, 4);
  }
  // Two formats are in play: outputFormat went into the parameters for what is written, while this
  // one describes the rows the caller hands in.
  const int32_t rowFormat = CodecToRowFormat(pixelFormat);
  return CodecSessionSetProperty(*session, CodecPropEncRowFormat, &rowFormat, 4);
}

// Closing writes what the encoder still holds: its failure is the encode's.
CodecStatus CloseEncoder(CodecSession* session, CodecStatus status) {
  if (session != nullptr) {
    const CodecStatus closed = CodecSessionClose(session);
    // An earlier failure is kept; the close status counts only when everything before it
    // succeeded.
    if (status == CodecOk) status = closed;
  }
  return CodecNarrowStatus(status, kCodecAllowedEncode);
}

}  // namespace

// Writes the whole image with a single call for all its rows. GIF and WBMP cannot be written.
CodecStatus CodecEncodeImage(CodecManager* manager, CodecStream* stream, CodecImageFormat format,
                             const CodecImage* image, int32_t quality, CodecPixelFormat outputFormat) {
  if (manager == nullptr || stream == nullptr || image == nullptr || format == 0) return CodecBadArgument;
  if (format == CodecFormatGif || format == CodecFormatWbmp) return CodecUnsupported;
  CodecSession* session = nullptr;
  CodecStatus status = OpenEncoder(manager, stream, format, image->width, image->height, image->format,
                                   quality, outputFormat, &session);
  if (status == CodecOk) {
    const uint8_t* planes[3] = {image->plane[0], image->plane[1], image->plane[2]};
    int32_t rows = image->height;
    status = CodecSessionWriteRows(session, planes, image->pitch, &rows);
  }
  return CloseEncoder(session, status);
}

// Has the callback fill one band after another and passes each to the encoder. The callback gets
// the same planes every time and must fill all rows of the band it is given; a false return ends
// the encode with CodecBadArgument, after the session has been closed.
CodecStatus CodecEncodeImageStrips(CodecManager* manager, CodecStream* stream, CodecImageFormat format,
                                   int32_t width, int32_t height, CodecPixelFormat pixelFormat,
                                   int32_t stripRows, CodecStripFiller fill, void* context, int32_t quality,
                                   CodecPixelFormat outputFormat) {
  if (manager == nullptr || stream == nullptr || fill == nullptr || format == 0 || width <= 0 ||
      height <= 0 || stripRows < 2 || stripRows % 2 != 0)
    return CodecBadArgument;
  if (format == CodecFormatGif || format == CodecFormatWbmp) return CodecUnsupported;
  // A JPEG encoder codes whole rows of blocks (up to 16 rows): a strip that ends inside one would
  // be coded differently from the whole image's rows.
  stripRows = (stripRows + 15) / 16 * 16;
  CodecImage strip{};
  strip.format = pixelFormat;
  strip.width = width;
  strip.height = std::min(stripRows, height);
  // Allocated before the encoder is opened, so running out of memory here leaves no session to
  // close.
  CodecStatus status = CodecImageAllocPlanes(&strip);
  if (status != CodecOk) return CodecNarrowStatus(status, kCodecAllowedEncode);
  const int32_t capacity = strip.height;
  // The session as CodecEncodeImage opens it; the rows go to it a strip at a time.
  CodecSession* session = nullptr;
  status = OpenEncoder(manager, stream, format, width, height, pixelFormat, quality, outputFormat, &session);
  for (int32_t top = 0; top < height && status == CodecOk; top += capacity) {
    CodecImage part = strip;
    part.height = std::min(capacity, height - top);
    if (!fill(context, top, &part)) {
      status = CodecBadArgument;
      break;
    }
    const uint8_t* planes[3] = {part.plane[0], part.plane[1], part.plane[2]};
    int32_t rows = part.height;
    status = CodecSessionWriteRows(session, planes, part.pitch, &rows);
  }
  status = CloseEncoder(session, status);
  CodecImageFreePlanes(&strip);
  return status;
}

// Sets each byte of the planes to one value, row padding included. Planes that are null are
// skipped, and a height of 0 or less succeeds without writing.
CodecStatus CodecImageFill(uint8_t value, CodecImage* image) {
  if (image == nullptr) return CodecBadArgument;
  int32_t horizontal = 1, vertical = 1;
  const CodecStatus layout = CodecPixelFormatLayout(image->format, &horizontal, &vertical, nullptr, nullptr);
  if (layout != CodecOk) return layout;
  if (image->height <= 0) return CodecOk;
  // Chroma planes have fewer rows where the format shares them vertically: 480 rows with a factor
  // of 2 give 240. The products are 64-bit, and the test for a positive size below keeps a
  // negative pitch from turning into a huge length.
  const int64_t sizes[3] = {static_cast<int64_t>(image->pitch[0]) * image->height,
                            static_cast<int64_t>(image->height / vertical) * image->pitch[1],
                            static_cast<int64_t>(image->height / vertical) * image->pitch[2]};
  for (int p = 0; p < 3; ++p) {
    if (image->plane[p] != nullptr && sizes[p] > 0)
      std::memset(image->plane[p], value, static_cast<size_t>(sizes[p]));
  }
  return CodecOk;
}

// Adds to each target byte the table entry chosen by the matching index byte and clamps the sum to
// 0..255: 250 with an offset of 10 gives 255, 5 with -20 gives 0. The steps are in bytes, so a
// target step of 4 changes one channel of four-byte pixels. The pointers are not checked, and a
// count of 0 or less does nothing.
CodecStatus CodecApplyOffsetTable(uint8_t* target, const uint8_t* index, const int32_t table[256],
                                  int32_t count, int32_t targetStep, int32_t indexStep) {
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* t = target + static_cast<int64_t>(i) * targetStep;
    const int32_t v = *t + table[index[static_cast<int64_t>(i) * indexStep]];
    *t = static_cast<uint8_t>(std::clamp(v, 0, 255));
  }
  return CodecOk;
}

namespace {

// Start pointers of an image at (left, top) of its rectangle.
template <typename Byte>
CodecStatus StartPointers(CodecPixelFormat format, Byte* const planes[3], const int32_t pitches[3],
                          const CodecRect& rect, bool source, Byte* out[3]) {
  int32_t hf = 1, vf = 1, bits = 8, count = 1, group = 1;
  const CodecStatus status = CodecPixelFormatLayout(format, &hf, &vf, &bits, &count, &group);
  if (status != CodecOk) return status;
  const int64_t bytes = bits / 8;
  out[0] = planes[0] == nullptr ? nullptr
                                : planes[0] + static_cast<int64_t>(rect.top) * pitches[0] + rect.left * bytes;
  out[1] = planes[1];
  out[2] = planes[2];
  if (count == 3) {
    // Chroma rows are shared by vf picture rows, so top 5 with a factor of 2 starts at chroma row
    // 2.
    const int64_t chromaRow = rect.top / vf;
    const bool twoPlane = source && (format == 0x70000002u || format == 0x70000003u);
    // The order of the division matters for an odd left edge. With hf 2, group 2 and one-byte
    // samples, left 3 gives (3 / 2) * 2 = 2 in the two-plane case, the start of a group, whereas
    // (3 * 2) / 2 = 3 would land inside one.
    const int64_t chromaOffset =
        twoPlane ? (rect.left / hf) * bytes * group : ((rect.left * group) / hf) * bytes;
    if (planes[1] != nullptr) out[1] = planes[1] + chromaRow * pitches[1] + chromaOffset;
    if (planes[2] != nullptr) out[2] = planes[2] + chromaRow * pitches[2] + chromaOffset;
  }
  return CodecOk;
}

}  // namespace

// Converts a rectangle of the source into a rectangle of the target, with scaling, mirroring and a
// turn in quarter steps done by one converter run. Images without a size give CodecUnsupported; a
// bad angle, a rectangle outside its image or a missing first plane gives CodecBadArgument. Angles
// such as -90 or 360 are not folded into range.
CodecStatus CodecTransformImage(CodecManager*, const CodecImage* source, CodecImage* target,
                                const CodecRect* sourceRect, const CodecRect* targetRect, int32_t angle,
                                int32_t flags) {
  if (source == nullptr || target == nullptr || sourceRect == nullptr || targetRect == nullptr)
    return CodecBadArgument;
  if (angle != 0 && angle != 90 && angle != 180 && angle != 270) return CodecBadArgument;
  if (source->width <= 0 || source->height <= 0 || target->width <= 0 || target->height <= 0)
    return CodecUnsupported;
  if (!CodecRectIsValid(*sourceRect, source->width, source->height) ||
      !CodecRectIsValid(*targetRect, target->width, target->height)) {
    return CodecBadArgument;
  }
  if (source->plane[0] == nullptr || target->plane[0] == nullptr) return CodecBadArgument;

  // The converter sees each rectangle as an image of its own. The start pointers carry the offset
  // of the rectangle, which is why the pitches of the full images are passed on unchanged.
  const CodecConvertImageDesc sourceDesc{source->format, sourceRect->right - sourceRect->left,
                                         sourceRect->bottom - sourceRect->top, 0, nullptr};
  const CodecConvertImageDesc targetDesc{target->format, targetRect->right - targetRect->left,
                                         targetRect->bottom - targetRect->top, 0, nullptr};
  CodecConvertOptions options{};
  options.interpolation = 2;
  options.passMode = 256;
  // The two mirror flags set bits 2 and 4, and the angle is then combined by exclusive or, so that
  // opposite operations cancel: both flags give 6, and 6 ^ 6 for 180 degrees gives 0, no change at
  // all. One mirror (2) with 90 degrees gives 2 ^ 3 = 1.
  uint32_t orientation = ((flags & 1) != 0 ? 2u : 0u) + ((flags & 2) != 0 ? 4u : 0u);
  if (angle == 90) orientation ^= 3;
  if (angle == 180) orientation ^= 6;
  if (angle == 270) orientation ^= 5;
  options.orientation = orientation;

  const uint8_t* sourceStart[3] = {};
  uint8_t* targetStart[3] = {};
  CodecStatus status = StartPointers<const uint8_t>(source->format, source->plane, source->pitch, *sourceRect,
                                                    true, sourceStart);
  if (status == CodecOk) {
    status =
        StartPointers<uint8_t>(target->format, target->plane, target->pitch, *targetRect, false, targetStart);
  }
  CodecConverter* converter = nullptr;
  if (status == CodecOk) status = CodecConverterCreate(&targetDesc, &sourceDesc, &options, &converter);
  if (status == CodecOk) {
    status = CodecConverterRun(converter, targetStart, nullptr, target->pitch, sourceStart, source->pitch);
  }
  CodecConverterDestroy(converter);
  return CodecNarrowStatus(status, kCodecAllowedTransform);
}

// Scales by passing both whole images as rectangles; the scale follows from their different sizes.
// CodecDecodeImageEx uses it to bring a picture decoded at another size to the asked one.
CodecStatus CodecResizeImage(CodecManager* manager, const CodecImage* source, CodecImage* target) {
  if (source == nullptr || target == nullptr) return CodecBadArgument;
  const CodecRect s{0, 0, source->width, source->height};
  const CodecRect t{0, 0, target->width, target->height};
  return CodecTransformImage(manager, source, target, &s, &t, 0, 0);
}

// Uses both whole images like CodecResizeImage, so the result is also scaled to fill whatever size
// the target has.
CodecStatus CodecRotateImageRight(CodecManager* manager, const CodecImage* source, CodecImage* target,
                                  int32_t angle) {
  if (source == nullptr || target == nullptr) return CodecBadArgument;
  const CodecRect s{0, 0, source->width, source->height};
  const CodecRect t{0, 0, target->width, target->height};
  return CodecTransformImage(manager, source, target, &s, &t, angle, 0);
}
