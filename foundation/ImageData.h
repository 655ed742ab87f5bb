#pragma once
// Reference-counted packed bitmap passed between subsystems: a 40-byte bitmap information header followed by
// rows padded to 4 bytes, in one malloc'ed block that the object owns. Kind and flag are stored for the
// callers; nothing here interprets them.

#include <cstddef>
#include <cstdint>

#include "foundation/UnknownImp.h"

namespace MyApp {

struct SIZE {
  int32_t cx;
  int32_t cy;
};

class CImageData final : public CUnknownObject<IUnknown> {
 public:
  CImageData() = default;

  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }

  // Takes ownership of `block` (from malloc); FALSE, keeping the current block, for a null block or size 0.
  BOOL Attach(void* block, uint32_t size, int32_t width, int32_t height, int32_t kind = 1, int32_t flag = 0);
  // Like Attach with a private copy of `bytes`; the caller keeps its bytes. FALSE also when out of memory.
  BOOL SetData(const void* bytes, uint32_t size, int32_t width, int32_t height, int32_t kind = 1,
               int32_t flag = 0);

  void* GetData() const { return m_block; }
  uint32_t GetDataSize() const { return m_size; }
  void GetSize(SIZE* out) const {
    if (out) *out = SIZE{m_width, m_height};
  }
  int32_t GetKind() const { return m_kind; }
  int32_t GetFlag() const { return m_flag; }

  // Row bytes of a packed bitmap row: (bits per pixel x width + 31) / 32 x 4.
  static uint64_t RowBytes(uint32_t bitsPerPixel, uint32_t width) {
    return (static_cast<uint64_t>(bitsPerPixel) * width + 31) / 32 * 4;
  }

 private:
  ~CImageData() override;

  void* m_block = nullptr;
  uint32_t m_size = 0;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_kind = 1;
  int32_t m_flag = 0;
};

}  // namespace MyApp
