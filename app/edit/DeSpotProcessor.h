#pragma once
// Applies a photo's hand-placed spots to a copy of its 24-bit bitmap: one working area covering
// all spots with a margin is cut out, each spot from the start index on is filled in list order
// (each fill sees the ones before it), and the area goes back into the copy.

#include <array>
#include <cstdint>
#include <vector>

#include "app/edit/EditOperation.h"
#include "app/edit/StyleParam.h"
#include "app/library/FaceInfo.h"
#include "foundation/ImageData.h"
#include "foundation/UnknownImp.h"

namespace MyApp {

class CMediaInfo;

struct SpotArea {
  int32_t left, top, right, bottom;
};

// A face's 95 outline points in photo pixels: contour 0-18, brows 19-38, eyes 39-62, nose 63-74,
// lips 75-94.
using FaceOutline = std::array<FacePoint, kOutlinePointCount>;

// The features of the faces drawn into a map of the area (one SpotRegion a pixel, width x height,
// rows from the area's top): lips, eyes and brows, each widened by a margin that grows with the face.
std::vector<uint8_t> SpotRegionMap(const std::vector<FaceOutline>& faces, const SpotArea& area, int32_t width,
                                   int32_t height);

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
  // Fills spots start..count-1 in the 24-bit bitmap in place. The faces' outlines, when given, keep
  // every spot's source out of their lips, eyes and brows (but for the feature the spot lies on).
  static HRESULT FillSpots(CImageData* image, const tagSpotParam* spots, int32_t start,
                           const std::vector<FaceOutline>* faces = nullptr);

 private:
  ~CDeSpotProcessor() override = default;
};

// A new bitmap holding a copy of the image's pixel block (one reference); null without memory.
CImageData* CopyImageData(CImageData* image);

}  // namespace MyApp
