/*
 * Replaces pixels by the minimum over a kw x kh window, done as a horizontal minimum per row
 * followed by a vertical minimum over kh such rows. One FilterState carries the ring of rows
 * through every iteration, and FilterRun supplies the border extension and row order. Element
 * cells are not consulted, since the rectangle is fully described by its size and anchor.
 */
#include "engine/kit/Erode.h"

#include <algorithm>

#include "engine/kit/Filter.h"

StructElem* StructElemCreate(MemMgr* mgr, int32_t cols, int32_t rows, int32_t anchorX, int32_t anchorY,
                             int32_t shape, const int32_t*) {
  if (cols <= 0 || rows <= 0 || anchorX < 0 || anchorX >= cols || anchorY < 0 || anchorY >= rows ||
      shape != ELEMENT_RECT)
    return nullptr;
  const int64_t cells = static_cast<int64_t>(cols) * rows;
  if (cells > 0x1000000) return nullptr;
  // Room for the 32-byte record plus 4 bytes a cell, rounded up to 32: 3 x 3 needs 68 and gets 96.
  const int64_t bytes = (cells * 4 + 63) & ~31ll;
  auto* e = static_cast<StructElem*>(AlignedAlloc(static_cast<size_t>(bytes), mgr));
  if (!e) return nullptr;
  *e = StructElem{cols, rows, anchorX, anchorY, reinterpret_cast<int32_t*>(e + 1), shape, 0};
  std::fill(e->values, e->values + cells, -1);
  return e;
}

void Erode(MemMgr* mgr, const void* src, void* dst, const StructElem* element, int32_t iterations) {
  MatrixHeader ms, md;
  const MatrixHeader* s = ImageToMatrix(src, &ms, nullptr);
  const MatrixHeader* d = ImageToMatrix(dst, &md, nullptr);
  if (!s || !d || MatrixTypeCode(*s) != TypeCode(CODE_8U, 1) || MatrixTypeCode(*d) != TypeCode(CODE_8U, 1) ||
      s->rows != d->rows || s->cols != d->cols)
    return;
  const StructElem rect3{3, 3, 1, 1, nullptr, ELEMENT_RECT, 0};
  const StructElem& e = element ? *element : rect3;
  // Masking the shape to 8 bits keeps FILTER_SEPARABLE clear, so no kernel space is reserved.
  FilterState* st = FilterStateCreate(mgr, s->cols, FILTER_KIND_8U, 1, e.cols, e.rows, e.anchorX, e.anchorY,
                                      nullptr, nullptr, static_cast<uint32_t>(e.shape) & 0xFFu);
  if (!st) return;
  const int32_t kw = e.cols, kh = e.rows;
  for (int32_t it = 0; it < iterations; ++it) {
    FilterRun<uint8_t, uint8_t, uint8_t>(
        st, it == 0 ? *s : *d, *d,
        [kw](const uint8_t* ext, uint8_t* out, int32_t n) {
          // The extended row holds n + kw - 1 samples, so the window at x = n - 1 still ends
          // inside it.
          for (int32_t x = 0; x < n; ++x) out[x] = *std::min_element(ext + x, ext + x + kw);
        },
        [kh](const uint8_t* const* rows, uint8_t* out, int32_t n) {
          for (int32_t x = 0; x < n; ++x) {
            uint8_t m = rows[0][x];
            for (int32_t j = 1; j < kh; ++j) m = std::min(m, rows[j][x]);
            out[x] = m;
          }
        });
  }
  AlignedFree(&st, mgr);
}
