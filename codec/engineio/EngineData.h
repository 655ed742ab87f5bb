// What every program that drives the face engine needs around it: its model files, the decoder of
// the image files that style templates embed, and the taking back of the pixels a run changed.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "codec/CodecImageApi.h"
#include "engine/KarvexFace.h"

namespace engineio {

// The engine's data files: "outline.dat" and "makeup_basic.dat" of the data folder.
struct ModelFiles {
  std::vector<uint8_t> outline;
  std::vector<uint8_t> makeup;
};
bool ReadModelFiles(const std::string& dataDir, ModelFiles* out, std::string* error);

// Decodes an image file embedded in a style template (8-bit grey or 24-bit BGR rows padded to 4
// bytes, allocated from the manager). The engine's decode callback.
int DecodeTemplateImage(MemMgr* mgr, const uint8_t* bytes, int length, uint8_t** pixels, int* width,
                        int* height, int* bitsPerPixel);

// Converts rows of 24-bit B G R pixels to the engine's Y0 U Y1 V (full-range BT.601 by fixed-point
// weights, each pair's chroma the mean of its two pixels' differences from their luma), the first
// `width` pixels (rounded down to even) of each row. Every program that hands the engine a photo
// converts by this rule, so that all of them detect and retouch on the same samples. The widest kernel
// the processor has, or with `plain` pixel pair by pair (the two give the same bytes).
void BgrRowsToYuyv(const uint8_t* bgr, int64_t bgrPitch, uint8_t* yuyv, int64_t yuyvPitch, int32_t width,
                   int32_t rows, bool plain = false);

// The codec pixel code of the engine's working format with full-range BT.601 samples.
constexpr CodecPixelFormat kCodecYuyvFullRange = 0x50001010;

// Takes into `rows` (24-bit BGR, at least `after`'s size) the pixels a run changed: where a pair's
// chroma in `after` differs from `before`, its pixels become the codec converter's BGR of `after`;
// where only a pixel's luma sample does, the pixel keeps its own colour with each of B, G and R
// moved by the luma's change (held to 0..255), so an effect that changes luma alone keeps each
// pixel's own hue and chroma; every other pixel keeps its own value (it does not go through 4:2:2
// and back). `converted`, when given, holds `after` already converted (same layout as `rows`);
// otherwise only the rows that hold a change are converted, one at a time. Both give the same bytes.
// Returns the number of pixels taken, or -1 when the images do not fit together. The rows are
// compared and taken by the widest kernels the processor has, or with `plain` pair by pair (the
// two give the same bytes).
int64_t TakeBackChangedPixels(const KVX_Image& before, const KVX_Image& after, const CodecImage& rows,
                              const CodecImage* converted = nullptr, bool plain = false);

// The same take-back for rows [top, bottom) when `rows` still hold the photo as it was handed to the
// engine and the handed image is not kept: a band of rows at a time is converted again by
// BgrRowsToYuyv (which gives the handed samples) before its changes are written. Returns the
// number of pixels taken, or -1 when the images do not fit together.
int64_t TakeBackChangedRows(const KVX_Image& after, const CodecImage& rows, int32_t top, int32_t bottom);

}  // namespace engineio
