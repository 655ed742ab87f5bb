// Small image helpers shared by the locator's components.
#pragma once

#include "engine/kit/Image.h"

// Copies the matrix view of an image or matrix header into out; false when it has none.
inline bool MatrixViewOf(const void* arr, MatrixHeader* out) {
  MatrixHeader tmp{};
  const MatrixHeader* m = ImageToMatrix(arr, &tmp, nullptr);
  if (!m) return false;
  *out = *m;
  return true;
}
