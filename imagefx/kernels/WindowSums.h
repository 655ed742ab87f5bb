#pragma once
// Running window sums: for every column of a rectangle and every summed channel, the sum of the
// n x n square of values centred on the pixel of the current row. A kernel fills them for its top
// row, writes that row, and advances them by one row after each row it writes, so the work per
// pixel does not grow with n. Columns outside the image read the image's first or last column
// (clamped to the image, never to the rectangle); rows come from the source row-pointer arrays,
// whose margin rows repeat the image's first and last rows. The window size is params[0] (odd).
//
// Layouts: records (three sums per column, the column `left` first) or arrays (one array of W sums
// per channel, indexed by the absolute column; the channel arrays follow each other).

#include <cstdint>

#include "imagefx/EffectObject.h"

// The largest window whose sums of 8-bit values stay within 32 bits (255 * n * n < 2^32).
constexpr int32_t kMaxWindowSumSize = 4103;

// Each advance moves the sums of row y to row y + 1 (the row y - d leaves, the row y + d + 1 enters)
// and returns 0. Records: 24-bit packed (bytes 0, 1, 2) and 16-bit 5:6:5 words (the three fields
// widened to 8 bits). Arrays: three-plane 4:2:0 and semi-planar (Y, Cb, Cr; chroma repeated over
// its 2 x 2 positions).
int32_t AdvanceWindowSums24(const ImageEffectObject* object, const ImageEffectRect* rect, uint32_t* sums,
                            const ImageEffectRows* source, int32_t y);
int32_t AdvanceWindowSums565(const ImageEffectObject* object, const ImageEffectRect* rect, uint32_t* sums,
                             const ImageEffectRows* source, int32_t y);
int32_t AdvanceWindowSumsYuv420(const ImageEffectObject* object, const ImageEffectRect* rect, uint32_t* sums,
                                const ImageEffectRows* source, int32_t y);
int32_t AdvanceWindowSumsNv(const ImageEffectObject* object, const ImageEffectRect* rect, uint32_t* sums,
                            const ImageEffectRows* source, int32_t y);

// One 8-bit plane (the first), one array.
int32_t AdvanceWindowSums8(const ImageEffectObject* object, const ImageEffectRect* rect, uint32_t* sums,
                           const ImageEffectRows* source, int32_t y);
// Luma (77 R + 150 G + 29 B + 128) >> 8, one array: 24-bit packed only (0x16000777, 0x16001777), or
// also the two 32-bit formats; other formats leave the sums as they are.
int32_t AdvanceLumaWindowSums24(const ImageEffectObject* object, const ImageEffectRect* rect, uint32_t* sums,
                                const ImageEffectRows* source, int32_t y);
int32_t AdvanceLumaWindowSums(const ImageEffectObject* object, const ImageEffectRect* rect, uint32_t* sums,
                              const ImageEffectRows* source, int32_t y);
// Bytes 0, 1, 2 of the four packed formats, three arrays.
int32_t AdvanceChannelWindowSums(const ImageEffectObject* object, const ImageEffectRect* rect, uint32_t* sums,
                                 const ImageEffectRows* source, int32_t y);

// The first fill for the rectangle's top row in the layout of the advance of the same name (the
// sums must be zero on entry).
void FillWindowSums24(const ImageEffectObject* object, const ImageEffectRect* rect, uint32_t* sums,
                      const ImageEffectRows* source);
void FillWindowSums565(const ImageEffectObject* object, const ImageEffectRect* rect, uint32_t* sums,
                       const ImageEffectRows* source);
void FillWindowSumsYuv420(const ImageEffectObject* object, const ImageEffectRect* rect, uint32_t* sums,
                          const ImageEffectRows* source);
void FillWindowSumsNv(const ImageEffectObject* object, const ImageEffectRect* rect, uint32_t* sums,
                      const ImageEffectRows* source);
void FillWindowSums8(const ImageEffectObject* object, const ImageEffectRect* rect, uint32_t* sums,
                     const ImageEffectRows* source);
// Luma and channel arrays of the four packed formats (24-bit luma is the same as the 24-bit
// advance's).
void FillLumaWindowSums(const ImageEffectObject* object, const ImageEffectRect* rect, uint32_t* sums,
                        const ImageEffectRows* source);
void FillChannelWindowSums(const ImageEffectObject* object, const ImageEffectRect* rect, uint32_t* sums,
                           const ImageEffectRows* source);

// The 8-bit lumas (77 R + 150 G + 29 B + 128) >> 8 of `count` 24-bit pixels, red at byte `red`
// (0 or 2), 16 pixels at a time where the processor allows.
void LumaRow24(const uint8_t* in, int32_t count, int32_t red, uint8_t* out);

// g = trunc(1024 / n + 0.5) (single-precision division, the half added in double) and the window
// mean (g * ((g * S) >> 10)) >> 10 in 32-bit unsigned arithmetic.
inline uint32_t WindowReciprocal(int32_t n) {
  return static_cast<uint32_t>(static_cast<double>(1024.0f / static_cast<float>(n)) + 0.5);
}
inline uint32_t WindowMean(uint32_t g, uint32_t sum) {
  return (g * ((g * sum) >> 10)) >> 10;
}
