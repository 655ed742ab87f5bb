// The skin span shared by complexion and skin mend: the image area under the non-zero mask, the
// bilinear mask weights of image pixels, and the pixel-pair access of every paired layout.
#pragma once

#include <cstdint>

#include "engine/skin/SkinTypes.h"

// Image rows [y0, y1) and columns [x0, x1) (x0 even, x1 cut to the image width) under the mask.
struct KFS_Span {
  int32_t x0, x1, y0, y1;
};

// False when the mask's non-zero part is empty (nothing to do).
bool KFS_SkinSpan(const KFS_SkinMask& mask, int32_t d, int32_t imageWidth, int32_t imageHeight,
                  KFS_Span* span);

// Bilinear weights of the d x d sub-positions: four i32 per entry (w00, w01, w10, w11).
class KFS_MaskWeights {
 public:
  KFS_MaskWeights(MemMgr* mgr, const KFS_SkinMask& mask, int32_t d);
  ~KFS_MaskWeights();
  bool ok() const { return table_ != nullptr; }
  // Weight 0-255 of image pixel (x, y) from the table (columns and rows held inside the rectangle).
  int32_t At(int32_t x, int32_t y) const;
  // The 8-bit fraction form of the generic kernel.
  int32_t AtGeneric(int32_t x, int32_t y) const;

 private:
  MemMgr* mgr_;
  const KFS_SkinMask& mask_;
  int32_t d_, norm_;
  int32_t* table_ = nullptr;
};

// Pointers to the two lumas and the chroma of the pixel pair at (x, y), x even, for the paired layouts;
// chromaRow tells whether this image row owns the chroma (odd rows of the half-height layouts).
struct KFS_PairRef {
  uint8_t *y0, *y1, *u, *v;
  bool chromaRow;
};
bool KFS_PairAt(const KFS_Image& im, int32_t x, int32_t y, KFS_PairRef* ref);
bool KFS_IsPairLayout(uint32_t layout);
