/*
 * Keeps one owned heap block per bitmap: SetData hands a private copy to Attach, which frees the
 * block it replaces.
 */
#include "foundation/ImageData.h"

#include <cstdlib>
#include <cstring>

namespace MyApp {

CImageData::~CImageData() {
  std::free(m_block);
}

BOOL CImageData::Attach(void* block, uint32_t size, int32_t width, int32_t height, int32_t kind,
                        int32_t flag) {
  if (!block || size == 0) return 0;
  // Attaching the block already held only updates the size and the other fields; freeing it here
  // would leave m_block dangling.
  if (block != m_block) std::free(m_block);
  m_block = block;
  m_size = size;
  m_width = width;
  m_height = height;
  m_kind = kind;
  m_flag = flag;
  return 1;
}

BOOL CImageData::SetData(const void* bytes, uint32_t size, int32_t width, int32_t height, int32_t kind,
                         int32_t flag) {
  if (!bytes || size == 0) return 0;
  void* copy = std::malloc(size);
  if (!copy) return 0;
  std::memcpy(copy, bytes, size);
  return Attach(copy, size, width, height, kind, flag);
}

}  // namespace MyApp
