// Filter planes with margins, Laplacian pyramids and pyramid sets: allocation, placing on an image
// window, mirror filling of margins, decomposition and collapse, and the transfers between an image and
// the finest levels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/skin/SkinTypes.h"

// Element formats of planes: bits 4-7 give the bytes per element, bit 8 marks signed samples.
enum : int32_t {
  KFS_PLANE_U8 = 0x10,
  KFS_PLANE_U16 = 0x20,
  KFS_PLANE_S8 = 0x110,
  KFS_PLANE_SIGNED_BIT = 0x100,
};

// A 2-D buffer with margins around its window. Column c of the buffer shows full-plane column
// originX - marginLeft + c (rows likewise); pitch counts elements.
struct KFS_Plane {
  uint8_t* data;
  int32_t format;
  int32_t width;   // margins included
  int32_t height;  // margins included
  int32_t pitch;
  int32_t marginLeft, marginTop, marginRight, marginBottom;
  int32_t originX, originY;  // full-plane position of the window start
  int32_t fullWidth, fullHeight;
};
static_assert(sizeof(KFS_Plane) == 56 && offsetof(KFS_Plane, format) == 8 &&
              offsetof(KFS_Plane, fullHeight) == 52);

// Margins left, top, right, bottom; also a rectangle x0, y0, x1, y1 (ends exclusive).
struct KFS_Margins {
  int32_t left, top, right, bottom;
};
static_assert(sizeof(KFS_Margins) == 16);

struct KFS_Size {
  int32_t w, h;
};

// levelCount Gaussian levels (0 finest) and levelCount - 1 band levels, one allocation.
struct KFS_Pyramid {
  int32_t levelCount;
  KFS_Plane* gauss;
  KFS_Plane* band;
};

// One pyramid per image plane (0 luma, 1 and 2 chroma). allocated is the number of pyramids of the
// array, which planeCount may be lowered below after creation.
struct KFS_PyramidSet {
  int32_t planeCount;
  KFS_Pyramid* pyramids;
  int32_t allocated;
};

inline int32_t KFS_PlaneBytes(int32_t format) {
  return (format >> 4) & 0xF;
}

// Plane helpers.
int32_t KFS_PlaneAlloc(MemMgr* mgr, KFS_Plane* plane, int32_t format, int32_t width, int32_t height);
void KFS_PlaneFree(MemMgr* mgr, KFS_Plane* plane);
int32_t KFS_PlaneAllocWithMargins(MemMgr* mgr, KFS_Plane* plane, int32_t format, const KFS_Margins* margins,
                                  KFS_Size window, int32_t fullWidth, int32_t fullHeight);
void KFS_PlaneSetOrigin(KFS_Plane* plane, int32_t x, int32_t y);
KFS_Margins* KFS_MarginsSet(KFS_Margins* margins, int32_t value);
// Reflect-101 filling of the buffer around the rectangle (8-bit elements only). Where the rectangle is
// too small for a single reflection the reflection folds again, so no element outside the rectangle's
// own data is ever read.
void KFS_MirrorBorder(uint8_t* buffer, int32_t width, int32_t height, int32_t pitch, int32_t format,
                      const KFS_Margins* rect);
void KFS_PlaneMirrorMargins(KFS_Plane* plane, int32_t extraRight, int32_t extraBottom);
// Direction 1: interleaved to single channel; 0: back. 0, or -701 for an element size other than 1 or 2.
int32_t KFS_ChannelCopy(uint8_t* interleaved, int32_t interleavedPitch, uint8_t* single, int32_t singlePitch,
                        int32_t width, int32_t rows, int32_t channels, int32_t channel, int32_t format,
                        int32_t direction);
int32_t KFS_PlaneCopyRect(const KFS_Plane* window, uint8_t* image, int32_t imagePitch, int32_t imageFormat,
                          int32_t channels, int32_t channel, int32_t x, int32_t y, int32_t direction);
int32_t KFS_PlaneCopyWindow(const KFS_Plane* plane, int32_t direction, uint8_t* image, int32_t imagePitch,
                            int32_t imageFormat, int32_t channels, int32_t channel);

// Pyramid sets. 0 or -201 (what was made stays for KFS_PyramidSetFree).
int32_t KFS_PyramidSetCreate(MemMgr* mgr, KFS_PyramidSet* set, uint32_t layout, int32_t width, int32_t height,
                             const KFS_Size* window, const KFS_Margins* gauss, const KFS_Margins* band,
                             int32_t lumaLevels, int32_t chromaLevels, int32_t inPlace);
int32_t KFS_PyramidSetReset(MemMgr* mgr, KFS_PyramidSet* set, uint32_t layout, int32_t width, int32_t height,
                            const KFS_Size* window, const KFS_Margins* gauss, const KFS_Margins* band,
                            int32_t lumaLevels, int32_t chromaLevels, int32_t inPlace);
int32_t KFS_PyramidSetAlloc(MemMgr* mgr, KFS_PyramidSet* set, int32_t planeCount, int32_t lumaLevels,
                            int32_t chromaLevels);
int32_t KFS_PyramidAllocLevels(MemMgr* mgr, KFS_Pyramid* pyramid, int32_t format, int32_t width,
                               int32_t height, const KFS_Size* window, const KFS_Margins* gauss,
                               const KFS_Margins* band, int32_t levelCount, int32_t inPlace);
KFS_Size* KFS_PyramidChromaSize(KFS_Size* size, uint32_t layout);
int32_t KFS_PyramidSetPlaceWindow(KFS_PyramidSet* set, int32_t x, int32_t y, int32_t w, int32_t h,
                                  int32_t imageWidth, int32_t imageHeight);
void KFS_PyramidFree(MemMgr* mgr, KFS_Pyramid* pyramid);
void KFS_PyramidSetFree(MemMgr* mgr, KFS_PyramidSet* set);

// Decomposition and collapse (8-bit Gaussian levels only; other formats are passed over).
int32_t KFS_PyramidDecompose(MemMgr* mgr, KFS_Pyramid* pyramid);
int32_t KFS_PyramidSetDecompose(MemMgr* mgr, KFS_PyramidSet* set);
int32_t KFS_PyramidCollapse(MemMgr* mgr, KFS_Pyramid* pyramid);
int32_t KFS_PyramidExpandAdd(MemMgr* mgr, const KFS_Plane* gauss, const KFS_Plane* band,
                             const KFS_Plane* coarse);
int32_t KFS_PyramidReduceLevel(MemMgr* mgr, KFS_Plane* destination, const KFS_Plane* source);
int32_t KFS_PyramidBandLevel(MemMgr* mgr, KFS_Plane* band, const KFS_Plane* gauss, const KFS_Plane* coarse);

// Kernels: destination pointer at relative (0, 0), region [x0, x1) x [y0, y1), source or coarse buffer.
int32_t KFS_Reduce2x(uint8_t* dst, int32_t dstPitch, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                     const uint8_t* src, int32_t srcPitch, int32_t srcWidth, int32_t srcHeight);
int32_t KFS_ExpandSubtract2x(uint8_t* dst, int32_t dstPitch, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                             const uint8_t* coarse, int32_t coarsePitch, int32_t coarseWidth,
                             int32_t coarseHeight);
int32_t KFS_ExpandAdd2x(uint8_t* dst, int32_t dstPitch, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                        const uint8_t* coarse, int32_t coarsePitch, int32_t coarseWidth,
                        int32_t coarseHeight);

// Moves pixels between the image (a layout working copy) and the finest levels: direction 1 imports,
// 0 exports. Luma only when planeCount differs from the layout's channel count. Always 0.
int32_t KFS_PyramidSetTransfer(KFS_PyramidSet* set, const KFS_Image* image, int32_t direction);
