// Grey-level erosion (minimum filter) of 8-bit single-channel images with a rectangular element.
#pragma once

#include <cstdint>

#include "engine/MemMgr.h"

enum : int32_t { ELEMENT_RECT = 0 };

struct StructElem {
  int32_t cols, rows;
  int32_t anchorX, anchorY;
  int32_t* values;  // cols * rows cells after the record, -1 inside the element
  int32_t shape;
  int32_t reserved;
};
static_assert(sizeof(StructElem) == 32);

// Null for a non-positive size, an anchor outside the element or a shape other than the rectangle.
// Released with AlignedFree.
StructElem* StructElemCreate(MemMgr* mgr, int32_t cols, int32_t rows, int32_t anchorX, int32_t anchorY,
                             int32_t shape, const int32_t* values);

// Runs the minimum filter iterations times (the first run reads src, later ones dst); src and dst may
// be the same image. A null element is a 3 x 3 rectangle anchored at its centre. Other image types
// leave dst unchanged.
void Erode(MemMgr* mgr, const void* src, void* dst, const StructElem* element, int32_t iterations);
