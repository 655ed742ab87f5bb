#pragma once
// The engine's working image: a packed 4:2:2 (Y0 U Y1 V) picture made from a 24-bit bitmap and
// turned back into one, with its own pixel buffer. Rows keep the bitmap's stored order.

#include <memory>
#include <thread>

#include "engine/KarvexFace.h"
#include "foundation/ImageData.h"
#include "foundation/UnknownImp.h"

namespace MyApp {

class CImageIOTools;

class CYUVImageData final : public CUnknownObject<IUnknown> {
 public:
  CYUVImageData() = default;

  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }

  // From a 24-bit bitmap, cut to even width and height. E_FAIL without pixels.
  HRESULT FromImageData(CImageData* image);
  // The image FromImageData makes of a width x height bitmap, made a band of rows at a time: Shape
  // gives it its (even) size with the pixels not yet written, PutBgrRows converts rows [top, top +
  // rows) of the bitmap (those past the even height are left out). Every row written once gives
  // the same bytes as FromImageData. Shape is E_FAIL for an empty image; PutBgrRows false for rows
  // outside the bitmap.
  HRESULT Shape(int32_t width, int32_t height);
  bool PutBgrRows(int32_t top, const uint8_t* bgr, int64_t bgrPitch, int32_t rows);
  // The image FromImageData makes of the photo at `path` as LoadImage decodes it (no even flag),
  // its rows decoded strip by strip and converted as they come, without a picture of the whole
  // photo. E_FAIL when the strip road cannot take the file (see LoadImageStrips) or its rows are not
  // width x height.
  HRESULT FromFileStrips(CImageIOTools* tools, const wchar_t* path, int32_t width, int32_t height);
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
  int32_t m_sourceHeight = 0;  // the bitmap's rows, for PutBgrRows
  // Makes a result's fresh pages present beside the caller (joined before the pixels go).
  std::thread m_prefault;
};

}  // namespace MyApp
