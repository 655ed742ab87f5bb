/*
 * Keeps a photo's detected faces, each with its points in two linked forms: a full outline and a
 * smaller set of key points copied or averaged from it. CFaceInfo holds the points as detected and
 * as used; edits change only the used copy, and SyncFeaturePoints puts the detected one back.
 * CFaceInfoSet keeps the faces in order with a current index and, unlike CFaceInfo, takes no lock.
 */
#include "app/library/FaceInfo.h"

#include <cstring>
#include <utility>

namespace MyApp {

namespace {

// Key point k copies outline point kKeyFromOutline[k]; keys 3 and 6 are midpoints of two points.
constexpr int32_t kKeyFromOutline[kKeyPointCount] = {3,  15, 19, -1, 24, 29, -1, 34, 39, 42, 45, 48,
                                                     51, 54, 57, 60, 67, 70, 75, 78, 81, 84, 89, 93};
struct Midpoint {
  int32_t key, a, b;
};
// Key 3 lies halfway between outline points 26 and 21: with x values of 100 and 105 it gets 205 /
// 2 = 102.
constexpr Midpoint kMidpoints[] = {{3, 26, 21}, {6, 37, 32}};

}  // namespace

CFaceFeaturePointsParam& CFaceFeaturePointsParam::operator=(const CFaceFeaturePointsParam& other) {
  if (this == &other) return *this;
  rect = other.rect;
  flag = other.flag;
  std::memcpy(keyPoints, other.keyPoints, sizeof(keyPoints));
  std::memcpy(outline, other.outline, sizeof(outline));
  rollCode = other.rollCode;
  return *this;
}

void CFaceFeaturePointsParam::UpdateKeyPoints() {
  for (int32_t k = 0; k < kKeyPointCount; ++k)
    if (kKeyFromOutline[k] >= 0) keyPoints[k] = outline[kKeyFromOutline[k]];
  // The sum is taken in 64 bits (points near the int32 limits, read from a database row or embedded
  // face data, would overflow); the halved value always fits, truncated toward zero as before.
  auto half = [](int32_t a, int32_t b) {
    return static_cast<int32_t>((static_cast<int64_t>(a) + static_cast<int64_t>(b)) / 2);
  };
  for (const Midpoint& m : kMidpoints)
    keyPoints[m.key] = FacePoint{half(outline[m.a].x, outline[m.b].x), half(outline[m.a].y, outline[m.b].y)};
}

// Not a full inverse of UpdateKeyPoints: both outline points of a midpoint collapse onto the key,
// and outline points outside the tables keep their values.
void CFaceFeaturePointsParam::UpdateOutlineFromKeyPoints() {
  for (int32_t k = 0; k < kKeyPointCount; ++k)
    if (kKeyFromOutline[k] >= 0) outline[kKeyFromOutline[k]] = keyPoints[k];
  for (const Midpoint& m : kMidpoints) {
    outline[m.a] = keyPoints[m.key];
    outline[m.b] = keyPoints[m.key];
  }
}

bool CFaceFeaturePointsParam::SameAs(const CFaceFeaturePointsParam& o) const {
  return std::memcmp(&rect, &o.rect, sizeof(rect)) == 0 && flag == o.flag &&
         std::memcmp(keyPoints, o.keyPoints, sizeof(keyPoints)) == 0 &&
         std::memcmp(outline, o.outline, sizeof(outline)) == 0 && rollCode == o.rollCode;
}

CFaceInfo::CFaceInfo(std::string faceKey) : m_faceKey(std::move(faceKey)) {}

void CFaceInfo::SetFeaturePoints(const CFaceFeaturePointsParam* points) {
  if (!points) return;
  CAppAutoLock guard(m_pointsLock);
  // A new detection replaces both copies, so earlier edits of the used points are lost.
  m_detected = *points;
  m_used = *points;
}

const CFaceFeaturePointsParam* CFaceInfo::GetFeaturePoints() {
  { CAppAutoLock guard(m_pointsLock); }
  // Points to the face's own copy, so later edits show through it and it is valid only while the
  // face lives.
  return &m_used;
}

void CFaceInfo::SetUsedFeaturePoints(const CFaceFeaturePointsParam* points) {
  if (!points) return;
  CAppAutoLock guard(m_pointsLock);
  m_used = *points;
}

void CFaceInfo::SetKeyPoint(int32_t index, uint64_t point) {
  if (index < 0 || index >= kKeyPointCount) return;  // no caller passes another index
  CAppAutoLock guard(m_pointsLock);
  // x is in the low 32 bits and y in the high ones: 0x0000000500000003 means x 3, y 5.
  m_used.keyPoints[index] =
      FacePoint{static_cast<int32_t>(static_cast<uint32_t>(point)), static_cast<int32_t>(point >> 32)};
  m_used.UpdateOutlineFromKeyPoints();
}

int32_t CFaceInfo::SyncFeaturePoints() {
  CAppAutoLock guard(m_pointsLock);
  // A result of 0 tells the caller that nothing had been edited.
  if (m_used.SameAs(m_detected)) return 0;
  m_used = m_detected;
  return 1;
}

BOOL CFaceInfo::GetThumbnail(CImageData** out) {
  CAppAutoLock guard(m_thumbLock);
  if (!out || !m_thumbnail) return 0;
  *out = m_thumbnail.Get();
  (*out)->AddRef();
  return 1;
}

BOOL CFaceInfo::SetThumbnail(CImageData* image) {
  if (!image) return 0;
  CAppAutoLock guard(m_thumbLock);
  m_thumbnail = image;
  return 1;
}

CFaceInfoSet::CFaceInfoSet(std::wstring path, int32_t currentIndex)
    : m_path(std::move(path)), m_current(currentIndex) {}

BOOL CFaceInfoSet::AddFace(CFaceInfo* face) {
  if (!face) return 0;
  m_faces.emplace_back(face);
  return 1;
}

CFaceInfo* CFaceInfoSet::FaceAt(int32_t index) const {
  if (index < 0 || index >= GetFaceCount()) return nullptr;
  // Borrowed, without a new reference; GetFace and GetCurrentFace add one for the caller.
  return m_faces[static_cast<size_t>(index)].Get();
}

BOOL CFaceInfoSet::GetFace(int32_t index, CFaceInfo** out) const {
  CFaceInfo* face = FaceAt(index);
  if (!out || !face) return 0;
  face->AddRef();
  *out = face;
  return 1;
}

BOOL CFaceInfoSet::GetCurrentFace(CFaceInfo** outFace, int32_t* outIndex) const {
  // The constructor takes any index, so the range check in FaceAt is what makes an empty set
  // answer 0.
  CFaceInfo* face = FaceAt(m_current);
  if (!outFace || !face) return 0;
  face->AddRef();
  *outFace = face;
  if (outIndex) *outIndex = m_current;
  return 1;
}

BOOL CFaceInfoSet::SetCurrentIndex(int32_t index, int32_t* outPrevious) {
  if (index < 0 || index >= GetFaceCount()) return 0;
  const int32_t previous = std::exchange(m_current, index);
  if (outPrevious) *outPrevious = previous;
  return 1;
}

int32_t CFaceInfoSet::GetCheckedFaceCount() const {
  int32_t n = 0;
  for (const auto& face : m_faces) n += face->m_checked != 0;
  return n;
}

}  // namespace MyApp
