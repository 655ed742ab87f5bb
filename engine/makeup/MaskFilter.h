// Mask filters and region kernels on plain 8-bit planes: box blur on a summed-area table, grey
// dilation, edge feathering, flood fills, replace-by-predicate, hull outline with hole filling, and
// line drawing. The kernels know nothing about faces; all temporary memory comes from the manager
// passed in and goes back before they return.
#pragma once

#include <cstdint>

#include "engine/KarvexFace.h"
#include "engine/MemMgr.h"
#include "engine/makeup/MakeupImage.h"
#include "engine/makeup/MaskPrim.h"

// Match callback: non-zero when the pixel value matches the reference; absent = equality.
using KFM_MatchFn = int32_t (*)(int32_t value, int32_t reference);
// Value callback: the byte to write for a pixel of the old value (called with the constant value as
// its second argument, which the library's callbacks ignore); absent = the constant value.
using KFM_ValueFn = int32_t (*)(int32_t oldValue, int32_t constant);

// Sample code of unsigned 8-bit samples, the only one the blur handles.
constexpr int32_t KFM_SAMPLE_U8 = 16;

// Box mean over an e x e window, zero outside the plane; source and destination may be the same.
// A window of 0 or larger than the plane does nothing. 0 or -201.
int32_t KFM_BlurMask(MemMgr* mgr, const uint8_t* src, int32_t srcPitch, int32_t srcCode, uint8_t* dst,
                     int32_t dstPitch, int32_t dstCode, uint32_t width, uint32_t height, uint32_t e);
// Summed-area table of a padded plane: table row 0 and column 0 are 0, entry (y + 1, x + 1) the sum of
// the pixels (0..x, 0..y). Entries are 32-bit: window sums stay exact for every window size.
void KFM_IntegralImage(const uint8_t* padded, int32_t pitch, int32_t code, uint32_t* table, int32_t m,
                       int32_t cols, int32_t rows);

// Grey dilation with a (2r + 1) square. 0, or -201 with the plane untouched.
int32_t KFM_DilateMask(MemMgr* mgr, uint8_t* p, int32_t pitch, int32_t width, int32_t height, int32_t r);
int32_t KFM_CopyDilateMask(MemMgr* mgr, const KFM_Buffer* src, KFM_Buffer* dst, int32_t r);
// Linear fall-off of step b over n pixels inside the edges of the non-zero runs. 0 or -201.
int32_t KFM_FeatherMask(MemMgr* mgr, uint8_t* p, int32_t pitch, int32_t width, int32_t height, int32_t b,
                        int32_t n);

// Span fill from a seed over src, painting into dst; returns the pixels painted besides the seed.
// status (optional) receives 0 for a complete fill, -201 when the fill ran out of memory or of span
// stack and the region may be incomplete, -2 for a plane beyond 16-bit coordinates.
int32_t KFM_FloodFill(MemMgr* mgr, const KFM_Buffer* src, KFM_Buffer* dst, int32_t sx, int32_t sy,
                      KFM_MatchFn match, int32_t reference, KFM_ValueFn valueFn, int32_t value,
                      int32_t* status = nullptr);
// Four-neighbour fill with a point stack, optionally limited to the non-zero pixels of a constraint
// plane (its data and pitch). Returns the pixels written; status as above.
int32_t KFM_FloodFill4(MemMgr* mgr, const KFM_Buffer* src, KFM_Buffer* dst, const KFM_Buffer* constraint,
                       int32_t sx, int32_t sy, KFM_MatchFn match, int32_t reference, KFM_ValueFn valueFn,
                       int32_t value, int32_t* status = nullptr);
int32_t KFM_ReplaceMatching(KFM_Buffer* buf, KFM_MatchFn match, int32_t reference, KFM_ValueFn valueFn,
                            int32_t value);
void KFM_DrawHullOutline(KFM_Buffer* buf, KFM_MatchFn match, int32_t reference, KFM_ValueFn valueFn,
                         int32_t value);
// Sets every matching pixel that no zero border pixel reaches. 0, or -201 (plane untouched).
int32_t KFM_FillHoles(MemMgr* mgr, uint8_t* p, int32_t pitch, int32_t width, int32_t height,
                      KFM_MatchFn match, int32_t reference, int32_t value);

// Lines. Pixels outside the plane are not written.
void KFM_DrawStepLine(uint8_t* p, int32_t pitch, int32_t width, int32_t height, KVX_Point p0, KVX_Point p1,
                      int32_t value);
void KFM_DrawMaskLine(uint8_t* p, int32_t pitch, int32_t width, int32_t height, KVX_Point p0, KVX_Point p1,
                      int32_t value, int32_t halfThickness);
// Points in units of 1/s pixel.
void KFM_DrawScaledLine(uint8_t* p, int32_t pitch, int32_t width, int32_t height, KVX_Point p0, KVX_Point p1,
                        int32_t s, int32_t value);
// No plane size: the caller keeps both points inside.
void KFM_DrawLineFn(uint8_t* p, int32_t pitch, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                    KFM_ValueFn valueFn, int32_t value);
