#pragma once
// The 3 x 3 matrix of nine doubles for row vectors (x, y, 1): translation in the third row, points divided
// by w. Matrices come from their own fixed-block pool; the transform operations live with the transforms.

#include "ui/core/MemoryAllocator.h"

namespace PubQuillon {

struct QulMatrix : MemAlloBase<QulMatrix> {
  double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

inline MemoryAllocator<QulMatrix>* GetQulMatrixPool() {
  return MemoryAllocator<QulMatrix>::Get();
}

}  // namespace PubQuillon
