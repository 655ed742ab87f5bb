/*
 * Allocates, replaces and clears the colour and alpha planes of a picture; target, width and
 * height change together, and only once both new planes exist.
 */
#include "app/skinmask/Pict.h"

CPlanePict::~CPlanePict() {
  BrushFreeImage(m_allocator, m_target.color);
  BrushFreeImage(m_allocator, m_target.alpha);
}

int32_t CPlanePict::SetSize(int32_t width, int32_t height) {
  // Both new planes first: a failure leaves the picture as it was.
  CodecImage* color = BrushAllocImage(m_allocator, kBrushColorFormat, width, height);
  CodecImage* alpha = color ? BrushAllocImage(m_allocator, kBrushAlphaFormat, width, height) : nullptr;
  if (alpha == nullptr) {
    // Also reached with color null, when the first allocation already failed.
    BrushFreeImage(m_allocator, color);
    return 0;
  }
  CodecMemSet(alpha->plane[0], 0, alpha->pitch[0] * height);
  BrushFreeImage(m_allocator, m_target.color);
  BrushFreeImage(m_allocator, m_target.alpha);
  m_width = width;
  m_height = height;
  m_target = VelBrushTarget{CodecRect{0, 0, width, height}, color, alpha};
  return 1;
}

int32_t CPlanePict::ClearAlpha() {
  // Gives 0 until a first SetSize has succeeded.
  if (m_target.alpha == nullptr) return 0;
  CodecMemSet(m_target.alpha->plane[0], 0, m_target.alpha->pitch[0] * m_target.alpha->height);
  return 1;
}
