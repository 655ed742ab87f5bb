#pragma once
// Applies a photo's hand-placed spots to a copy of its 24-bit bitmap: one working area covering
// all spots with a margin is cut out, each spot from the start index on is filled in list order
// (each fill sees the ones before it), and the area goes back into the copy.

#include <cstdint>

#include "app/edit/EditOperation.h"
#include "app/edit/StyleParam.h"
#include "foundation/ImageData.h"
#include "foundation/UnknownImp.h"

namespace MyApp {

class CMediaInfo;

struct SpotArea {
  int32_t left, top, right, bottom;
};

// The rectangle of all spots widened by twice the largest radius plus 50, cut to the image.
SpotArea GetSpotBoundingArea(const tagSpotParam& spots, int32_t width, int32_t height);

class CDeSpotProcessor final : public CUnknownObject<IUnknown> {
 public:
  CDeSpotProcessor() = default;
  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }
  int32_t Initialize() { return 1; }
  void Uninitialize() {}

  // A new bitmap (one reference) with the operation's spots from applied->count on filled; the given
  // image is never changed.
  HRESULT Process(CMediaInfo* photo, CImageData* image, const tagSpotParam* applied,
                  CEditOperation* operation, CImageData** result);
  // Fills spots start..count-1 in the 24-bit bitmap in place.
  static HRESULT FillSpots(CImageData* image, const tagSpotParam* spots, int32_t start);

 private:
  ~CDeSpotProcessor() override = default;
};

// A new bitmap holding a copy of the image's pixel block (one reference); null without memory.
CImageData* CopyImageData(CImageData* image);

}  // namespace MyApp
