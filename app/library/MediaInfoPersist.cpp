// The photo record's faces, face thumbnails and painted skin mask in the application database, and
// the skin mask kept in step with the faces that take part in edits.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "app/library/DBFaceOp.h"
#include "app/library/LibraryServices.h"
#include "app/library/MediaInfo.h"
#include "foundation/StringUtils.h"

namespace MyApp {

namespace {

CAppAutoPtr<IAPPSQLiteConnection> Connection(ILibraryServices* framework) {
  CAppAutoPtr<IAPPSQLiteConnection> db;
  IAPPSQLiteConnection* raw = nullptr;
  if (framework && framework->GetDBConnection(&raw) == S_OK && raw) db.Attach(raw);
  return db;
}

CAppAutoPtr<CFaceInfoSet> TakeFaces(CMediaInfo* photo) {
  CAppAutoPtr<CFaceInfoSet> set;
  CFaceInfoSet* raw = nullptr;
  if (photo->GetFaceInfoSet(&raw)) set.Attach(raw);
  return set;
}

}  // namespace

void CMediaInfo::FillFaceRecords(CFaceInfoSet* set, std::vector<FaceRecord>* records) {
  const int32_t count = set->GetFaceCount();
  records->assign(static_cast<size_t>(count), FaceRecord::Prepared());
  for (int32_t i = 0; i < count; ++i) {
    CFaceInfo* face = set->FaceAt(i);
    const CFaceFeaturePointsParam* points = face ? face->GetFeaturePoints() : nullptr;
    if (!points) break;
    FaceRecord& r = (*records)[static_cast<size_t>(i)];
    r.left = points->rect.left;
    r.top = points->rect.top;
    r.right = points->rect.right;
    r.bottom = points->rect.bottom;
    r.rollCode = points->rollCode;
    for (int32_t p = 0; p < kOutlinePointCount; ++p) {
      r.outline[2 * p] = points->outline[p].x;
      r.outline[2 * p + 1] = points->outline[p].y;
    }
    r.checked = face->m_checked;
    const std::string key = GetFaceKey(points->rect);
    std::memcpy(r.faceKey, key.c_str(), std::min(key.size(), sizeof(r.faceKey) - 1));
  }
}

HRESULT CMediaInfo::SaveFaceInfoToDB(CImageData* sourceImage) {
  return SaveFaceInfoToDB(
      CDBFaceOp::CropsOf(m_framework ? m_framework->GetImageIOTools() : nullptr, sourceImage));
}

HRESULT CMediaInfo::SaveFaceInfoToDB(const CDBFaceOp::ThumbMaker& thumbOf) {
  if (m_setKind == kSetKindSample) return E_FAIL;
  CAppAutoPtr<CFaceInfoSet> set = TakeFaces(this);
  if (!set || set->GetFaceCount() == 0) return E_FAIL;
  CAppAutoPtr<IAPPSQLiteConnection> db = Connection(m_framework);
  if (!db) return E_FAIL;
  const PhotoFrameInfo frame = GetFrameInfo();
  FileInfoRecord record;
  record.path = WideToUtf8(m_path);
  record.fileSize = static_cast<int64_t>(m_fileSize.load());
  record.frameWidth = static_cast<uint32_t>(frame.width);
  record.frameHeight = static_cast<uint32_t>(frame.height);
  record.modifyTime = m_modifyTime.load();
  record.faceCount = static_cast<uint32_t>(set->GetFaceCount());
  FillFaceRecords(set.Get(), &record.faces);
  CDBFaceOp op(m_framework);
  op.DeleteFileInfo(db.Get(), m_path.c_str());
  return op.InsertFileInfo(db.Get(), record, thumbOf);
}

HRESULT CMediaInfo::UpdateFaceInfoInDB() {
  if (m_setKind == kSetKindSample || !IsFaceDataChanged()) return E_FAIL;
  CAppAutoPtr<CFaceInfoSet> set = TakeFaces(this);
  if (!set || set->GetFaceCount() == 0) return E_FAIL;
  CAppAutoPtr<IAPPSQLiteConnection> db = Connection(m_framework);
  if (!db) return E_FAIL;
  std::vector<FaceRecord> records;
  FillFaceRecords(set.Get(), &records);
  CDBFaceOp op(m_framework);
  const HRESULT hr =
      op.UpdateFaceInfo(db.Get(), m_path.c_str(), static_cast<uint32_t>(records.size()), records.data());
  SetFaceDataChanged(0);
  return hr;
}

HRESULT CMediaInfo::ResetFaceInfoInDB() {
  HRESULT result = E_FAIL;
  if (m_setKind == kSetKindUser) {
    SetFaceDetectStatus(kFaceStatusDropped);
    CAppAutoPtr<CFaceInfoSet> set = TakeFaces(this);
    CAppAutoPtr<IAPPSQLiteConnection> db = Connection(m_framework);
    if (set && set->GetFaceCount() > 0 && db) {
      CDBFaceOp op(m_framework);
      for (int32_t i = 0; i < set->GetFaceCount(); ++i) {
        CFaceInfo* face = set->FaceAt(i);
        if (!face) break;
        op.DeleteFaceThumb(db.Get(), GetFaceKey(face->GetDetectedFeaturePoints()->rect).c_str());
      }
      result = op.UpdateFaceInfo(db.Get(), m_path.c_str(), 0, nullptr);
    }
  }
  SetFaceInfoSet(nullptr);
  return result;
}

BOOL CMediaInfo::GetFaceThumb(CImageData** out, int32_t faceIndex) {
  if (!out) return 0;
  CAppAutoPtr<CFaceInfoSet> set = TakeFaces(this);
  if (!set) return 0;
  if (m_setKind == kSetKindSample && set->GetFaceCount() <= 1) return GetThumbnail(out);
  CFaceInfo* face = set->FaceAt(faceIndex);
  if (!face) return 0;
  if (face->GetThumbStatus() == kImageStatusReady) return face->GetThumbnail(out);
  if (m_setKind == kSetKindSample) return 0;
  CAppAutoPtr<IAPPSQLiteConnection> db = Connection(m_framework);
  if (!db) return 0;
  CDBFaceOp op(m_framework);
  CImageData* image = nullptr;
  if (op.GetFaceThumb(db.Get(), face->GetFaceKey().c_str(), &image) != S_OK || !image) return 0;
  *out = image;
  return 1;
}

HRESULT CMediaInfo::SaveSkinMaskToDB() {
  if (m_setKind != kSetKindUser) return S_OK;
  CAppAutoPtr<CImageData> mask;
  CImageData* raw = nullptr;
  if (!GetSkinMask(&raw)) return S_OK;  // nothing painted: nothing to keep
  mask.Attach(raw);
  // Without a database the painted mask is not kept: the caller says so.
  CAppAutoPtr<IAPPSQLiteConnection> db = Connection(m_framework);
  if (!db) return E_FAIL;
  CDBFaceOp op(m_framework);
  const HRESULT result = op.InsertManualSkinMask(db.Get(), m_path.c_str(), mask.Get());
  return result == S_OK ? S_OK : (Failed(result) ? result : E_FAIL);
}

HRESULT CMediaInfo::SaveSpotParamToDB() {
  if (m_setKind != kSetKindUser) return S_OK;
  CAppAutoPtr<IAPPSQLiteConnection> db = Connection(m_framework);
  if (!db) return E_FAIL;
  CDBFaceOp op(m_framework);
  const tagSpotParam* spots = GetSpotParam(0);
  return spots ? op.InsertSpotParam(db.Get(), m_path.c_str(), *spots)
               : op.DeleteSpotParam(db.Get(), m_path.c_str());
}

namespace {

// A face edge inside the frame [0, extent].
int32_t ClipToFrame(int32_t edge, int32_t extent) {
  return std::clamp(edge, 0, extent);
}

// A scaled edge inside the mask [0, extent], clamped before it becomes an integer.
int32_t ToMask(double edge, int32_t extent) {
  return static_cast<int32_t>(std::clamp(edge, 0.0, static_cast<double>(extent)));
}

}  // namespace

void CMediaInfo::UpdateSkinMaskForFaceSelection() {
  struct Change {
    int32_t face;
    FaceRect rect;
    int32_t checked;
  };
  const int32_t count = GetFaceCount();
  CAppAutoPtr<CFaceInfoSet> set = TakeFaces(this);
  if (!set) return;
  std::vector<Change> changes;
  bool needAuto = false;
  for (int32_t i = 0; i < count; ++i) {
    CFaceInfo* face = set->FaceAt(i);
    if (!face) return;  // the loop stopped early: nothing happens
    const CFaceFeaturePointsParam* points = face->GetFeaturePoints();
    const int32_t c = IsFaceChecked(i);
    const int32_t m = WasFaceInSkinMask(i);
    if ((c != 0) != (m != 0)) changes.push_back(Change{i, points->rect, c});
    if ((c != 0) != (m != 0) && c) needAuto = true;
  }
  if (changes.empty() || GetResultImageStatus() != kImageStatusReady) return;
  CAppAutoPtr<CImageData> mask;
  CImageData* raw = nullptr;
  if (!GetSkinMask(&raw)) return;
  mask.Attach(raw);
  SIZE size{};
  mask->GetSize(&size);
  const int32_t frameWidth = GetFrameInfo().width;
  // A frame without a height (not yet read) clips rows by the mask alone.
  const int32_t frameHeight = GetFrameInfo().height > 0 ? GetFrameInfo().height : INT32_MAX;
  if (frameWidth <= 0 || size.cx <= 0 || size.cy <= 0) return;  // nothing may be written
  CAppAutoPtr<CImageData> autoMask;
  if (needAuto) {
    raw = nullptr;
    if (GetAutoSkinMaskStatus() != kImageStatusReady || !GetAutoSkinMask(&raw)) return;
    autoMask.Attach(raw);
    SIZE autoSize{};
    autoMask->GetSize(&autoSize);
    if (autoSize.cx != size.cx || autoSize.cy != size.cy) return;
  }
  const uint64_t stride = CImageData::RowBytes(8, static_cast<uint32_t>(size.cx));
  const uint64_t need = 40 + stride * static_cast<uint64_t>(size.cy);
  if (mask->GetDataSize() < need || (autoMask && autoMask->GetDataSize() < need)) return;
  auto* dst = static_cast<uint8_t*>(mask->GetData()) + 40;
  const uint8_t* src = autoMask ? static_cast<const uint8_t*>(autoMask->GetData()) + 40 : nullptr;
  const double scale = static_cast<double>(size.cx) / frameWidth;
  SetSkinMaskStatus(kImageStatusNone);
  for (const Change& ch : changes) {
    // Clipped to the frame, then scaled and clipped to the mask: a face reaching past the border
    // (or lying far outside the frame, as a damaged row may say) writes only inside it.
    const int32_t left = ToMask(ClipToFrame(ch.rect.left, frameWidth) * scale, size.cx);
    const int32_t top = ToMask(ClipToFrame(ch.rect.top, frameHeight) * scale, size.cy);
    const int32_t right = ToMask(ClipToFrame(ch.rect.right, frameWidth) * scale, size.cx);
    const int32_t bottom = ToMask(ClipToFrame(ch.rect.bottom, frameHeight) * scale, size.cy);
    for (int32_t y = top; y < bottom && left < right; ++y) {
      uint8_t* row = dst + static_cast<uint64_t>(y) * stride;
      if (ch.checked)
        std::memcpy(row + left, src + static_cast<uint64_t>(y) * stride + left,
                    static_cast<size_t>(right - left));
      else
        std::memset(row + left, 1, static_cast<size_t>(right - left));
    }
    SetFaceInSkinMask(ch.face, ch.checked ? 1 : 0);
  }
  SetSkinMaskStatus(kImageStatusReady);
}

}  // namespace MyApp
