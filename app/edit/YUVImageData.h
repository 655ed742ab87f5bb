#pragma once
// The engine's working image: a packed 4:2:2 (Y0 U Y1 V) picture made from a 24-bit bitmap and
// turned back into one, with its own pixel buffer. Rows keep the bitmap's stored order.

#include <memory>
#include <thread>

#include "engine/KarvexFace.h"
#include "foundation/ImageData.h"
#include "foundation/UnknownImp.h"

namespace MyApp {

class CYUVImageData final : public CUnknownObject<IUnknown> {
 public:
  CYUVImageData() = default;

  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }

  // From a 24-bit bitmap, cut to even width and height. E_FAIL without pixels.
  HRESULT FromImageData(CImageData* image);
  // A copy of another engine image's plane 0; without `copyPixels` only its shape (the pixels are
  // left for the caller to write).
  HRESULT SetOffScreenYUV(const KVX_Image* source, bool copyPixels = true);
  // A new 24-bit bitmap of this image (one reference for the caller).
  HRESULT YUVToRGB(CImageData** out) const;
  // One Y0 U Y1 V pair as two B, G, R pixels, by the rule YUVToRGB uses.
  static void PairToBgr(const uint8_t* yuyv, uint8_t* bgr);

  KVX_Image* Image() { return &m_image; }
  const KVX_Image* Image() const { return &m_image; }

 private:
  ~CYUVImageData() override;
  void Clear();

  KVX_Image m_image{};
  std::unique_ptr<uint8_t[]> m_pixels;
  // Makes a result's fresh pages present beside the caller (joined before the pixels go).
  std::thread m_prefault;
};

}  // namespace MyApp
