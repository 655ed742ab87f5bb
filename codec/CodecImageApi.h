#pragma once
// The public image calls: image information, decoding into a caller-described CodecImage (any
// supported pixel format and size), encoding a CodecImage into a file format, and copying a
// rectangle of one image into a rectangle of another with format conversion, resampling,
// turning and mirroring. Each call leaves through its allowed status list.

#include <cstdint>

#include "codec/CodecManager.h"
#include "codec/CodecSession.h"
#include "codec/CodecStream.h"
#include "codec/CodecTypes.h"

// The probe of CodecProbeImage; a stream sniffed as 256 (or not recognised at all) is asked of the
// plug-in decoders through a session, which may replace every value. Without a manager the probe's
// results stand.
CodecStatus CodecProbeWithComponents(CodecManager* manager, CodecStream* stream, CodecImageFormat* outFormat,
                                     int32_t* outSize, uint32_t* outFlags, int32_t* outBitsPerPixel);

// Fills format, flags, width, height and bits per pixel. A GIF gets flags 2 (one frame) or 3
// (several) from its decoder, or 1 when no decoder can tell; the record counts as found either
// way. The stream position is kept.
CodecStatus CodecGetImageInfo(CodecManager* manager, CodecStream* stream, CodecImageInfo* outInfo);
CodecStatus CodecGetImageFormat(CodecManager* manager, CodecStream* stream, CodecImageFormat* outFormat);

// Decodes into image->format at image's size. A width or height <= 0 takes the file's size, but
// only when plane 0 is null: the call then allocates the planes (CodecImageFreePlanes frees them)
// and frees them again on failure. Caller planes with a side <= 0 give 2. Format 0 sniffs.
// The stream position is kept.
CodecStatus CodecDecodeImageEx(CodecManager* manager, CodecStream* stream, CodecImageFormat format,
                               CodecImage* image, int32_t alphaFlag, int32_t alphaValue);
CodecStatus CodecDecodeImage(CodecManager* manager, CodecStream* stream, CodecImageFormat format,
                             CodecImage* image);

// Also reads the plug-in formats (256 and SWF), whose components receive the public pixel-format
// code; their stream position is not restored.
CodecStatus CodecDecodeAnyImage(CodecManager* manager, CodecStream* stream, CodecImageFormat format,
                                CodecImage* image);

// Serves the decode from the JPEG's Exif thumbnail when that is at least as large as the image
// asks (a side <= 0 asks nothing), else from the file. The band flag selects a band-wise 16-bit
// decoder this framework does not have; it is accepted and ignored.
CodecStatus CodecDecodeThumbnailEx(CodecManager* manager, CodecStream* stream, CodecImageFormat format,
                                   CodecImage* image, int32_t bandFlag);
CodecStatus CodecDecodeThumbnail(CodecManager* manager, CodecStream* stream, CodecImageFormat format,
                                 CodecImage* image);

// Moves h rows of a w-wide decode into image, at (left, top) and clipped to the image when a
// placement is asked; all passes are read.
CodecStatus CodecDecodeIntoImage(CodecSession* session, int32_t passCount, int32_t placement,
                                 const int32_t size[2], CodecImage* image, const int32_t offset[2]);

// Quality matters to JPEG only: unsigned, above 100 gives 2, below 3 becomes 3. GIF and WBMP
// cannot be written (3).
CodecStatus CodecEncodeImage(CodecManager* manager, CodecStream* stream, CodecImageFormat format,
                             const CodecImage* image, int32_t quality, CodecPixelFormat outputFormat);

// Hands a strip of decoded rows to the caller: rows [top, top + strip->height) of the image. A
// false answer ends the decode (CodecCancelled).
using CodecStripTaker = bool (*)(void* context, int32_t top, const CodecImage* strip);
// A JPEG decoded a strip of rows at a time, as its reader asks for them.
struct CodecStripDecoder;
// Opens the decode of a JPEG at its own size in `pixelFormat` (CodecDecodeImage's rows); the size
// goes to width and height. Other formats give 3. The stream must outlive the decoder.
CodecStatus CodecStripDecoderOpen(CodecManager* manager, CodecStream* stream, CodecPixelFormat pixelFormat,
                                  CodecStripDecoder** outDecoder, int32_t* width, int32_t* height);
// Decodes rows [top, top + strip->height) into strip's planes (strip as wide as the image).
CodecStatus CodecStripDecoderRead(CodecStripDecoder* decoder, int32_t top, CodecImage* strip);
void CodecStripDecoderClose(CodecStripDecoder* decoder);
// Decodes a JPEG at its own size into strips of `stripRows` rows (even; the last strip may be
// shorter) in `pixelFormat`, each handed to `take` as soon as it is decoded: the rows
// CodecDecodeImage gives for the whole image, without a buffer of the whole image. Other formats
// give 3. The stream position is kept.
CodecStatus CodecDecodeImageStrips(CodecManager* manager, CodecStream* stream, CodecPixelFormat pixelFormat,
                                   int32_t stripRows, CodecStripTaker take, void* context);

// Fills a strip of rows to encode: rows [top, top + strip->height) of the image, written into
// strip's planes. False ends the encode (CodecBadArgument; the caller knows its own reason).
using CodecStripFiller = bool (*)(void* context, int32_t top, CodecImage* strip);
// CodecEncodeImage of a width x height image in `pixelFormat` whose rows `fill` writes, strip after
// strip of `stripRows` rows (even; rounded up to a multiple of 16, a JPEG's tallest row of blocks;
// the last strip may be shorter): the file CodecEncodeImage writes for the same rows, without a
// buffer of the whole image.
CodecStatus CodecEncodeImageStrips(CodecManager* manager, CodecStream* stream, CodecImageFormat format,
                                   int32_t width, int32_t height, CodecPixelFormat pixelFormat,
                                   int32_t stripRows, CodecStripFiller fill, void* context, int32_t quality,
                                   CodecPixelFormat outputFormat);

// Every plane present gets its bytes set to value.
CodecStatus CodecImageFill(uint8_t value, CodecImage* image);
// target[i * targetStep] += table[index[i * indexStep]], clamped to 0..255.
CodecStatus CodecApplyOffsetTable(uint8_t* target, const uint8_t* index, const int32_t table[256],
                                  int32_t count, int32_t targetStep, int32_t indexStep);

// Copies the source rectangle into the target rectangle, bilinear, turned clockwise by angle
// (0, 90, 180, 270) and then mirrored (flags: 1 left-right, 2 top-bottom). The target rectangle
// has the turned size. 2 for null arguments, other angles or invalid rectangles; 3 for images of a
// side <= 0 or formats that cannot be converted; 4 out of memory.
CodecStatus CodecTransformImage(CodecManager* manager, const CodecImage* source, CodecImage* target,
                                const CodecRect* sourceRect, const CodecRect* targetRect, int32_t angle,
                                int32_t flags);
CodecStatus CodecResizeImage(CodecManager* manager, const CodecImage* source, CodecImage* target);
CodecStatus CodecRotateImageRight(CodecManager* manager, const CodecImage* source, CodecImage* target,
                                  int32_t angle);
// Free-angle rotation about the centre by 1..359 degrees clockwise, enlarged so that the turned
// picture covers the whole frame; source and target of equal size and format, not the same pixels.
// 2 for missing or differing images or another angle; 3 for a format the effect engine cannot turn;
// 4 out of memory. The image effect engine does the work: these two calls are defined by the
// codec_rotate target above both libraries (imagefx/codecrotate), which a program that rotates links.
// CodecRotateImage samples the nearest pixel; sampling 1 blends the four nearest (bilinear).
CodecStatus CodecRotateImage(CodecManager* manager, const CodecImage* source, CodecImage* target,
                             int32_t angle);
CodecStatus CodecRotateImageSampled(CodecManager* manager, const CodecImage* source, CodecImage* target,
                                    int32_t angle, int32_t sampling);
