#pragma once
// The faces of a photo: each face's feature points (rectangle, 24 key points derived from the
// 95-point outline, roll code) as detected and as in use, its checked flag and, for sample photos,
// its own thumbnail. A face set is filled by one thread and never changed after it is stored in
// its photo; a photo whose faces are replaced gets a new set.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/AppAutoPtr.h"
#include "foundation/AppLock.h"
#include "foundation/ImageData.h"
#include "foundation/UnknownImp.h"

namespace MyApp {

constexpr int32_t kKeyPointCount = 24;
constexpr int32_t kOutlinePointCount = 95;

// Face-rectangle and point coordinates are pixels of the photo's frame.
struct FacePoint {
  int32_t x;
  int32_t y;
};

struct FaceRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

class CFaceFeaturePointsParam {
 public:
  CFaceFeaturePointsParam() = default;
  CFaceFeaturePointsParam(const CFaceFeaturePointsParam&) = default;
  CFaceFeaturePointsParam& operator=(const CFaceFeaturePointsParam& other);
  virtual ~CFaceFeaturePointsParam() = default;

  // Key points from the outline (copies, and midpoints for keys 3 and 6).
  void UpdateKeyPoints();
  // Each key point written back over its outline point(s).
  void UpdateOutlineFromKeyPoints();
  // The fields compared value by value (the record's bytes in order).
  bool SameAs(const CFaceFeaturePointsParam& other) const;

  FaceRect rect{0, 0, 0, 0};
  int32_t flag = 1;  // 1 only in a record built here; 0 once filled from a source
  FacePoint keyPoints[kKeyPointCount]{};
  FacePoint outline[kOutlinePointCount]{};
  int32_t rollCode = 0;  // the detector's per-face roll
};

class CFaceInfo final : public CUnknownObject<IUnknown> {
 public:
  explicit CFaceInfo(std::string faceKey);

  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }

  const std::string& GetFaceKey() const { return m_faceKey; }

  // Both records from one; null ignored.
  void SetFeaturePoints(const CFaceFeaturePointsParam* points);
  // The points in use; waits for a writer holding the points lock, then hands out the pointer.
  const CFaceFeaturePointsParam* GetFeaturePoints();
  const CFaceFeaturePointsParam* GetDetectedFeaturePoints() const { return &m_detected; }
  void SetUsedFeaturePoints(const CFaceFeaturePointsParam* points);
  // Key point 0-23 of the points in use (x low, y high 32 bits), then the outline follows it.
  void SetKeyPoint(int32_t index, uint64_t point);
  // 1 when the points in use differed from the detected ones and were restored.
  int32_t SyncFeaturePoints();

  BOOL GetThumbnail(CImageData** out);
  BOOL SetThumbnail(CImageData* image);
  void SetThumbStatus(int32_t value) { m_thumbStatus.exchange(value); }
  int32_t GetThumbStatus() const { return m_thumbStatus.load(); }

  // 1: the face takes part in edits and in the skin mask. Written on the UI thread only.
  int32_t m_checked = 1;

 private:
  ~CFaceInfo() override = default;

  std::string m_faceKey;
  CFaceFeaturePointsParam m_detected;
  CAppLock m_pointsLock;
  CFaceFeaturePointsParam m_used;
  CAppLock m_thumbLock;
  CAppAutoPtr<CImageData> m_thumbnail;
  std::atomic<int32_t> m_thumbStatus{0};
};

class CFaceInfoSet final : public CUnknownObject<IUnknown> {
 public:
  CFaceInfoSet(std::wstring path, int32_t currentIndex);

  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }

  const std::wstring& GetPath() const { return m_path; }
  int32_t GetFaceCount() const { return static_cast<int32_t>(m_faces.size()); }
  BOOL AddFace(CFaceInfo* face);
  BOOL GetFace(int32_t index, CFaceInfo** out) const;
  // The face itself without a reference; null out of range.
  CFaceInfo* FaceAt(int32_t index) const;
  BOOL GetCurrentFace(CFaceInfo** outFace, int32_t* outIndex) const;
  int32_t GetCurrentIndex() const { return m_current; }
  BOOL SetCurrentIndex(int32_t index, int32_t* outPrevious);
  int32_t GetCheckedFaceCount() const;

 private:
  ~CFaceInfoSet() override = default;

  std::wstring m_path;
  std::vector<CAppAutoPtr<CFaceInfo>> m_faces;
  int32_t m_current;
};

}  // namespace MyApp
