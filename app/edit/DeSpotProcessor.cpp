/*
 * Turns an operation's spot list into retouched pixels. Process collects the outlines of the
 * photo's faces, copies the bitmap and hands both to FillSpots, which works on the copy in place.
 * FillSpots gets its working rectangle from GetSpotBoundingArea and, when there are outlines, a
 * label map of that same rectangle from SpotRegionMap, then runs SpotFill on the spots one after
 * another. Nothing is kept between calls, so the caller tells through applied how many spots the
 * given image already holds.
 */
#include "app/edit/DeSpotProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/edit/SpotFill.h"
#include "app/library/MediaInfo.h"
#include "codec/facade/ImageIOTools.h"

namespace MyApp {

namespace {

constexpr size_t kHeaderBytes = 40;
constexpr int32_t kMarginBase = 50;

}  // namespace

SpotArea GetSpotBoundingArea(const tagSpotParam& spots, int32_t width, int32_t height) {
  const int32_t count = std::clamp(spots.count, 0, kMaxSpots);
  if (count == 0) return SpotArea{0, 0, 0, 0};
  // 64-bit: spot values come from outside and may sit at the int limits.
  int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN, largest = 0;
  for (int32_t i = 0; i < count; ++i) {
    const tagSpot& s = spots.spots[i];
    const int64_t r = std::max<int64_t>(0, s.radius);
    left = std::min(left, s.x - r), right = std::max(right, s.x + r);
    top = std::min(top, s.y - r), bottom = std::max(bottom, s.y + r);
    largest = std::max(largest, r);
  }
  // One spot at (100, 80) with radius 10 in a 1000 x 800 image gives m = 70 and the area left 20,
  // top 0, right 180, bottom 160: the top would be 0 anyway and nothing else meets an edge.
  const int64_t m = 2 * largest + kMarginBase;
  SpotArea a{};
  // The sides are brought to even columns, so 21 becomes 20. The clamp that follows can still give
  // an odd right side when the image width is odd, which is why FillSpots evens the width again.
  const int64_t l = ((left - m) / 2) * 2;
  a.left = static_cast<int32_t>(std::clamp<int64_t>(l, 0, width));
  a.right = static_cast<int32_t>(std::clamp<int64_t>(((right + m) / 2) * 2, 0, width));
  a.top = static_cast<int32_t>(std::clamp<int64_t>(top - m, 0, height));
  a.bottom = static_cast<int32_t>(std::clamp<int64_t>(bottom + m, 0, height));
  return a;
}

namespace {

struct Feature {
  int32_t first, last;  // outline points, a closed line
  uint8_t kind;
};
constexpr Feature kFeatures[] = {{75, 86, kSpotRegionLips},
                                 {39, 50, kSpotRegionEyes},
                                 {51, 62, kSpotRegionEyes},
                                 {19, 28, kSpotRegionBrows},
                                 {29, 38, kSpotRegionBrows}};
// The margin around a feature, in fractions of the face's width (the contour's ends), and at least.
constexpr double kFeatureMargin = 1.0 / 30.0;
constexpr double kFeatureMarginLeast = 2.0;

// Squared distance from a point to the segment a-b. The projection t is held to 0..1, so beyond an
// end the distance to that end counts; for (5, 3) against (0, 0)-(4, 0), t is 1 and the result 1 +
// 9 = 10. A segment of no length is treated as the point a.
double SegmentDistance2(double px, double py, const FacePoint& a, const FacePoint& b) {
  const double vx = b.x - a.x, vy = b.y - a.y, wx = px - a.x, wy = py - a.y;
  const double length2 = vx * vx + vy * vy;
  const double t = length2 > 0 ? std::clamp((wx * vx + wy * vy) / length2, 0.0, 1.0) : 0.0;
  const double dx = wx - t * vx, dy = wy - t * vy;
  return dx * dx + dy * dy;
}

}  // namespace

std::vector<uint8_t> SpotRegionMap(const std::vector<FaceOutline>& faces, const SpotArea& area, int32_t w,
                                   int32_t h) {
  std::vector<uint8_t> map(static_cast<size_t>(std::max(0, w)) * static_cast<size_t>(std::max(0, h)),
                           kSpotRegionSkin);
  for (const FaceOutline& face : faces) {
    const double across = std::hypot(face[18].x - face[0].x, face[18].y - face[0].y);
    if (across < 4) continue;  // no outline fitted
    // A face 300 pixels across gets a margin of 10, one 45 across the least margin of 2.
    const double margin = std::max(kFeatureMarginLeast, across * kFeatureMargin);
    // Where widened features overlap, the later table entry overwrites the earlier one, so brows
    // win over eyes.
    for (const Feature& f : kFeatures) {
      int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
      for (int32_t i = f.first; i <= f.last; ++i) {
        left = std::min(left, face[i].x), right = std::max(right, face[i].x);
        top = std::min(top, face[i].y), bottom = std::max(bottom, face[i].y);
      }
      const int32_t pad = static_cast<int32_t>(std::ceil(margin));
      // The box is moved from photo to area coordinates and cut to the map. A feature wholly
      // outside leaves the first index above the last, and the loops do not run.
      const int32_t c0 = std::max(0, left - pad - area.left), c1 = std::min(w - 1, right + pad - area.left);
      const int32_t r0 = std::max(0, top - pad - area.top), r1 = std::min(h - 1, bottom + pad - area.top);
      for (int32_t row = r0; row <= r1; ++row)
        for (int32_t col = c0; col <= c1; ++col) {
          // The pixel's centre in photo pixels: inside the closed line, or within the margin of it.
          const double x = col + area.left + 0.5, y = row + area.top + 0.5;
          bool inside = false;
          // Starts just above the limit, so only a segment really within the margin can pass the
          // test below.
          double nearest = margin * margin + 1;
          // j begins at the last point, which closes the line. Each edge crossed to the right of
          // the pixel flips inside, and the test on both y values also rules out a division by
          // zero.
          for (int32_t i = f.first, j = f.last; i <= f.last; j = i++) {
            const FacePoint& a = face[i];
            const FacePoint& b = face[j];
            if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / static_cast<double>(b.y - a.y) + a.x)
              inside = !inside;
            nearest = std::min(nearest, SegmentDistance2(x, y, a, b));
          }
          if (inside || nearest <= margin * margin)
            map[static_cast<size_t>(row) * static_cast<size_t>(w) + static_cast<size_t>(col)] = f.kind;
        }
    }
  }
  return map;
}

CImageData* CopyImageData(CImageData* image) {
  if (!image) return nullptr;
  SIZE size{};
  image->GetSize(&size);
  auto* copy = new CImageData();
  copy->AddRef();
  // An image without pixels gives an empty copy, not a failure.
  if (image->GetData() && image->GetDataSize() > 0 &&
      !copy->SetData(image->GetData(), image->GetDataSize(), size.cx, size.cy, 1, 0)) {
    copy->Release();
    return nullptr;
  }
  return copy;
}

HRESULT CDeSpotProcessor::FillSpots(CImageData* image, const tagSpotParam* spots, int32_t start,
                                    const std::vector<FaceOutline>* faces) {
  if (!image || !spots) return E_FAIL;
  SIZE size{};
  image->GetSize(&size);
  auto* block = static_cast<uint8_t*>(image->GetData());
  if (!block || size.cx <= 0 || size.cy <= 0) return E_FAIL;
  const uint64_t imageRow = CImageData::RowBytes(24, static_cast<uint32_t>(size.cx));
  // The block must hold the header and every padded row, since the row copies below do no checks
  // of their own.
  if (image->GetDataSize() < kHeaderBytes + imageRow * static_cast<uint64_t>(size.cy)) return E_FAIL;
  const SpotArea area = GetSpotBoundingArea(*spots, size.cx, size.cy);
  // The last column is dropped when the width is odd. An area without pixels has nothing to fill
  // and counts as success.
  const int32_t w = (area.right - area.left) & ~1, h = area.bottom - area.top;
  if (w <= 0 || h <= 0) return S_OK;
  const uint64_t row = CImageData::RowBytes(24, static_cast<uint32_t>(w));
  auto* buffer = static_cast<uint8_t*>(std::calloc(1, kHeaderBytes + row * static_cast<uint64_t>(h)));
  if (!buffer) return E_OUTOFMEMORY;
  InitBitmapInfoHeader(buffer, w, h, 24);
  uint8_t* rows = buffer + kHeaderBytes;
  auto imageAt = [&](int32_t k) {
    return block + kHeaderBytes + imageRow * static_cast<uint64_t>(area.top + k) +
           3 * static_cast<uint64_t>(area.left);
  };
  // Only the 3 * w pixel bytes of a row are moved in either direction, because buffer and image
  // rows differ in length and padding.
  for (int32_t k = 0; k < h; ++k)
    std::memcpy(rows + row * static_cast<uint64_t>(k), imageAt(k), 3 * static_cast<size_t>(w));
  std::vector<uint8_t> regions;
  if (faces && !faces->empty()) regions = SpotRegionMap(*faces, area, w, h);
  const int32_t count = std::clamp(spots->count, 0, kMaxSpots);
  // Starting at or beyond the count fills nothing, and a negative start begins at the first spot.
  for (int32_t i = std::max(0, start); i < count; ++i) {
    const tagSpot& s = spots->spots[i];
    // The fill counts its centre row from the buffer's last row; rows here run from the top.
    const int64_t x = static_cast<int64_t>(s.x) - area.left, y = static_cast<int64_t>(s.y) - area.top;
    if (x < INT32_MIN / 2 || x > INT32_MAX / 2 || y < INT32_MIN / 2 || y > INT32_MAX / 2) continue;
    // With h = 160, a spot at row 80 from the top is passed as 160 - 1 - 80 = 79.
    SpotFill(rows, w, h, static_cast<int32_t>(row), static_cast<int32_t>(x), static_cast<int32_t>(h - 1 - y),
             std::clamp(s.radius, 0, std::max(w, h)), regions.empty() ? nullptr : regions.data());
  }
  for (int32_t k = 0; k < h; ++k)
    std::memcpy(imageAt(k), rows + row * static_cast<uint64_t>(k), 3 * static_cast<size_t>(w));
  std::free(buffer);
  return S_OK;
}

HRESULT CDeSpotProcessor::Process(CMediaInfo* photo, CImageData* image, const tagSpotParam* applied,
                                  CEditOperation* operation, CImageData** result) {
  if (!photo || !image || !operation || !result) return E_FAIL;
  const tagSpotParam* spots = operation->SpotParam();
  if (!spots || !spots->exists || spots->count <= 0) return E_FAIL;
  // The first applied->count spots are taken to be in the image already; with null every spot is
  // filled.
  const int32_t start = applied ? applied->count : 0;
  // The outlines of every face of the photo, checked for edits or not.
  std::vector<FaceOutline> faces;
  CFaceInfoSet* rawFaces = nullptr;
  CAppAutoPtr<CFaceInfoSet> set;
  if (photo->GetFaceInfoSet(&rawFaces) && rawFaces) set.Attach(rawFaces);
  for (int32_t i = 0; set && i < set->GetFaceCount(); ++i)
    if (CFaceInfo* face = set->FaceAt(i))
      if (const CFaceFeaturePointsParam* points = face->GetFeaturePoints()) {
        FaceOutline outline;
        std::copy(std::begin(points->outline), std::end(points->outline), outline.begin());
        faces.push_back(outline);
      }
  // The fill works on this copy, so a failure leaves the caller's image untouched and result
  // unset.
  CImageData* copy = CopyImageData(image);
  if (!copy) return E_OUTOFMEMORY;
  const HRESULT rc = FillSpots(copy, spots, start, &faces);
  if (Failed(rc)) {
    copy->Release();
    return rc;
  }
  *result = copy;
  return S_OK;
}

}  // namespace MyApp
