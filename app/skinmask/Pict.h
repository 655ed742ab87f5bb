#pragma once
// Picture layers: what a brush paints into. A picture owns a 24-bit colour plane and an 8-bit
// alpha plane of its size and hands them to brushes as a VelBrushTarget. CDrtPict paints directly;
// CBkgPict would composite its layer over a background, but nothing in this system gives it one,
// so it behaves like CDrtPict (the background, composite, export and opacity operations are left
// out).
#include <cstdint>

#include "app/skinmask/BrushImage.h"

class CPict {
 public:
  explicit CPict(CodecAllocator allocator) : m_allocator(allocator) {}
  virtual ~CPict() = default;
  CPict(const CPict&) = delete;
  CPict& operator=(const CPict&) = delete;

  // New planes of that size (colour uninitialised, alpha 0). 0, keeping the old planes and size,
  // for a side <= 0 or when the planes cannot be allocated.
  virtual int32_t SetSize(int32_t width, int32_t height) = 0;
  virtual const VelBrushTarget* GetTarget() const { return nullptr; }
  virtual int32_t Recomposite(const CodecRect*) { return 1; }
  virtual int32_t ClearAlpha() { return 0; }
  virtual CodecImage* GetColorPlane() const { return nullptr; }
  virtual CodecImage* GetAlphaPlane() const { return nullptr; }
  int32_t GetWidth() const { return m_width; }
  int32_t GetHeight() const { return m_height; }
  void GetFullRect(CodecRect* rect) const {
    if (rect) *rect = CodecRect{0, 0, m_width, m_height};
  }

 protected:
  int32_t m_width = 0;
  int32_t m_height = 0;
  CodecAllocator m_allocator;
};

// The planes and target shared by both picture classes.
class CPlanePict : public CPict {
 public:
  using CPict::CPict;
  ~CPlanePict() override;

  int32_t SetSize(int32_t width, int32_t height) override;
  const VelBrushTarget* GetTarget() const override { return &m_target; }
  int32_t ClearAlpha() override;
  CodecImage* GetColorPlane() const override { return m_target.color; }
  CodecImage* GetAlphaPlane() const override { return m_target.alpha; }

 protected:
  VelBrushTarget m_target{};
};

class CDrtPict final : public CPlanePict {
 public:
  using CPlanePict::CPlanePict;
};

class CBkgPict final : public CPlanePict {
 public:
  using CPlanePict::CPlanePict;
  // Without a background there is nothing to composite.
  int32_t Recomposite(const CodecRect*) override { return 1; }
};
