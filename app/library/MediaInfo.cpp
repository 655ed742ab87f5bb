/*
 * Holds one photo's images, faces, style and spots, and hands them out to callers on several
 * threads. Image and face getters take the owning lock, copy the pointer and add a reference, so a
 * caller keeps its object even if the record is given another one meanwhile. Status words are
 * mostly set apart from the images; the thumbnail decode steps instead change both under the
 * slot's lock. The face helpers all go through GetFaceInfoSet, and IsEdited combines the face
 * status with the style and spot tests.
 */
#include "app/library/MediaInfo.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "foundation/MD5.h"
#include "foundation/StringUtils.h"

namespace MyApp {

// The reference is added before the lock is released; otherwise a Set on another thread could drop
// the last one between the copy and the AddRef. On 0, the out pointer is left as it was.
BOOL CMediaInfo::ImageSlot::Get(CImageData** out) {
  CAppAutoLock guard(lock);
  if (!out || !image) return 0;
  *out = image.Get();
  (*out)->AddRef();
  return 1;
}

void CMediaInfo::ImageSlot::Set(CImageData* newImage) {
  CAppAutoLock guard(lock);
  image = newImage;
}

BOOL CMediaInfo::ImageSlot::Release() {
  CAppAutoLock guard(lock);
  image = nullptr;
  return 1;
}

CMediaInfo::CMediaInfo(std::wstring path, uint64_t fileSize, int64_t modifyTime, int32_t setKind,
                       ILibraryServices* framework)
    : m_path(std::move(path)),
      m_fileSize(fileSize),
      m_modifyTime(modifyTime),
      m_setKind(setKind),
      m_framework(framework) {}

CMediaInfo::CMediaInfo(std::wstring path, int32_t setKind, ILibraryServices* framework)
    : CMediaInfo(std::move(path), 0, 0, setKind, framework) {}

CMediaInfo::CMediaInfo(int32_t setKind, ILibraryServices* framework)
    : CMediaInfo(std::wstring(), 0, 0, setKind, framework) {}

CMediaInfo::~CMediaInfo() {
  m_spots.reset();
  m_spotImageSpots.reset();
  m_autoMask.Release();
  m_skinMask.Release();
  m_excludedFaces.clear();
  m_style = nullptr;
  m_faces = nullptr;
}

HRESULT CMediaInfo::InternalQueryInterface(REFIID iid, void** out) {
  if (!out || (iid != IID_IMediaInfoBase && iid != IID_IUnknown)) return E_FAIL;
  // The conversion comes before the store through void**, so the caller receives the address of
  // the interface part of the object.
  IMediaInfoBase* self = this;
  *out = self;
  AddRef();
  return S_OK;
}

HRESULT CMediaInfo::GetFilePath(wchar_t* buffer) {
  if (!buffer) return E_FAIL;
  // The extra element is the terminating zero: a path of 10 characters needs a buffer of 11.
  std::copy(m_path.c_str(), m_path.c_str() + m_path.size() + 1, buffer);
  return S_OK;
}

HRESULT CMediaInfo::GetModifyTime(int64_t* out) {
  if (!out) return E_FAIL;
  *out = m_modifyTime.load();
  return S_OK;
}

HRESULT CMediaInfo::GetFrameSize(int32_t* out) {
  if (!out || !m_infoParsed.load()) return E_FAIL;
  CAppAutoLock guard(m_infoLock);
  out[0] = m_frame.width;
  out[1] = m_frame.height;
  return S_OK;
}

void CMediaInfo::SetFrameInfo(const PhotoFrameInfo& info) {
  {
    CAppAutoLock guard(m_infoLock);
    m_frame = info;
  }
  // Raised only after the frame is stored, since GetFrameSize tests this flag before it takes the
  // lock and would otherwise hand out zeros.
  m_infoParsed.exchange(1);
}

PhotoFrameInfo CMediaInfo::GetFrameInfo() {
  CAppAutoLock guard(m_infoLock);
  return m_frame;
}

BOOL CMediaInfo::SetThumbnail(CImageData* image) {
  if (!image) return 0;
  m_thumb.Set(image);
  return 1;
}

void CMediaInfo::BeginThumbnailDecode() {
  CAppAutoLock guard(m_thumb.lock);
  m_thumbDropped = false;
  m_thumb.status.store(kImageStatusLoading);
}

void CMediaInfo::DropThumbnail() {
  CAppAutoLock guard(m_thumb.lock);
  if (m_thumb.status.load() == kImageStatusLoading) {
    // The decode in hand still owns the slot, so only a mark is left for FinishThumbnailDecode to
    // act on.
    m_thumbDropped = true;
    return;
  }
  m_thumb.status.store(kImageStatusNone);
  m_thumb.image = nullptr;
}

int32_t CMediaInfo::WantThumbnail() {
  CAppAutoLock guard(m_thumb.lock);
  const int32_t status = m_thumb.status.load();
  if (status == kImageStatusLoading) m_thumbDropped = false;
  return status;
}

// Example: Begin (status 1), Drop (still 1), Finish with an image gives false and status 0. With a
// WantThumbnail call after the Drop, the same Finish gives true and status 16.
bool CMediaInfo::FinishThumbnailDecode(CImageData* image) {
  CAppAutoLock guard(m_thumb.lock);
  const bool dropped = m_thumbDropped;
  // Cleared here so that the drop counts for this decode alone.
  m_thumbDropped = false;
  if (dropped) m_thumb.image = nullptr;
  if (dropped || !image) {
    m_thumb.status.store(kImageStatusNone);
    return false;
  }
  m_thumb.image = image;
  m_thumb.status.store(kImageStatusReady);
  return true;
}

BOOL CMediaInfo::GetSpotImage(CImageData** outImage, tagSpotParam* outSpots) {
  if (!outImage || !outSpots) return 0;
  CAppAutoLock guard(m_spot.lock);
  if (!m_spot.image) return 0;
  *outImage = m_spot.image.Get();
  (*outImage)->AddRef();
  // An image stored without a spot list still gives 1, and the caller's block then keeps its
  // earlier contents.
  if (m_spotImageSpots) *outSpots = *m_spotImageSpots;
  return 1;
}

// Image, spot list and style block change under one lock, so GetSpotImage never pairs an image
// with another image's list. A null image leaves all three empty.
void CMediaInfo::SetSpotImage(CImageData* image, const tagSpotParam* spots, const tagStyleParam* style) {
  CAppAutoLock guard(m_spot.lock);
  m_spotImageSpots.reset();
  m_spotImageStyle.reset();
  m_spot.image = nullptr;
  if (!image) return;
  m_spot.image = image;
  if (spots) m_spotImageSpots = std::make_unique<tagSpotParam>(*spots);
  if (tagStyleParam::HasEnabledEffect(style)) m_spotImageStyle = std::make_unique<tagStyleParam>(*style);
}

bool CMediaInfo::IsSpotImageOfStyle(const tagStyleParam* style) {
  CAppAutoLock guard(m_spot.lock);
  const bool effects = tagStyleParam::HasEnabledEffect(style) != 0;
  // A block is kept only when it has an enabled effect, so having none matches a style without
  // effects.
  if (!m_spotImageStyle) return !effects;
  // The whole block is compared byte by byte, so a difference in any field counts as another
  // style.
  return effects && std::memcmp(m_spotImageStyle.get(), style, sizeof(tagStyleParam)) == 0;
}

BOOL CMediaInfo::ReleaseSpotImage() {
  CAppAutoLock guard(m_spot.lock);
  m_spot.image = nullptr;
  m_spotImageSpots.reset();
  m_spotImageStyle.reset();
  return 1;
}

BOOL CMediaInfo::GetFaceInfoSet(CFaceInfoSet** out) {
  CAppAutoLock guard(m_faceLock);
  if (!out || !m_faces) return 0;
  *out = m_faces.Get();
  (*out)->AddRef();
  return 1;
}

void CMediaInfo::SetFaceInfoSet(CFaceInfoSet* set) {
  CAppAutoLock guard(m_faceLock);
  m_faces = set;
}

int32_t CMediaInfo::GetFaceCount() {
  CAppAutoPtr<CFaceInfoSet> set;
  CFaceInfoSet* raw = nullptr;
  // Attach takes over the reference GetFaceInfoSet added, and the smart pointer gives it back on
  // return.
  if (GetFaceInfoSet(&raw)) set.Attach(raw);
  return set ? set->GetFaceCount() : 0;
}

int32_t CMediaInfo::GetCheckedFaceCount() {
  CAppAutoPtr<CFaceInfoSet> set;
  CFaceInfoSet* raw = nullptr;
  if (GetFaceInfoSet(&raw)) set.Attach(raw);
  return set ? set->GetCheckedFaceCount() : 0;
}

// Gives 1 when the selection moved or force is set: with face 2 current, choosing 2 gives 0, or 1
// with force. A missing set or an index out of range gives 0 and leaves outPrevious unwritten.
BOOL CMediaInfo::SelectFace(int32_t index, int32_t* outPrevious, BOOL force) {
  CAppAutoPtr<CFaceInfoSet> set;
  CFaceInfoSet* raw = nullptr;
  if (GetFaceInfoSet(&raw)) set.Attach(raw);
  if (!set || index < 0 || index >= set->GetFaceCount()) return 0;
  int32_t previous = -1;
  set->SetCurrentIndex(index, &previous);
  if (outPrevious) *outPrevious = previous;
  return (previous != index || force) ? 1 : 0;
}

int32_t CMediaInfo::IsFaceChecked(int32_t i) {
  CAppAutoPtr<CFaceInfoSet> set;
  CFaceInfoSet* raw = nullptr;
  if (GetFaceInfoSet(&raw)) set.Attach(raw);
  CFaceInfo* face = set ? set->FaceAt(i) : nullptr;
  return face ? face->m_checked : 0;
}

// The result tells whether the changed face is the current one, not whether the value was stored:
// 0 also comes back after a successful change to another face.
int32_t CMediaInfo::SetFaceChecked(int32_t i, int32_t value) {
  CAppAutoPtr<CFaceInfoSet> set;
  CFaceInfoSet* raw = nullptr;
  if (GetFaceInfoSet(&raw)) set.Attach(raw);
  CFaceInfo* face = set ? set->FaceAt(i) : nullptr;
  if (!face) return 0;
  face->m_checked = value;
  return set->GetCurrentIndex() == i ? 1 : 0;
}

std::string CMediaInfo::GetFaceKey(const FaceRect& rect) const {
  const std::string path = WideToUtf8(m_path);
  // The longest output is 20 characters for the size and 11 for each of four coordinates, 64 plus
  // the zero.
  char numbers[96];
  std::snprintf(numbers, sizeof(numbers), "%" PRId64 "%d%d%d%d", static_cast<int64_t>(m_fileSize.load()),
                rect.left, rect.top, rect.right, rect.bottom);
  // Size 1000 and rectangle 1, 2, 30, 40 append "1000123040" to the path, so a changed size or a
  // moved face gives another key.
  const std::string text = path + numbers;  // paths of any length
  CMyMD5 md5;
  return md5.HashString(text.c_str());
}

// The list holds the exceptions: with 2 in it, face 2 gives 0 and other indexes give 1.
int32_t CMediaInfo::WasFaceInSkinMask(int32_t i) const {
  return std::find(m_excludedFaces.begin(), m_excludedFaces.end(), i) == m_excludedFaces.end() ? 1 : 0;
}

void CMediaInfo::SetFaceInSkinMask(int32_t i, int32_t flag) {
  if (flag == 0) {
    m_excludedFaces.push_back(i);
    return;
  }
  auto it = std::find(m_excludedFaces.begin(), m_excludedFaces.end(), i);
  if (it != m_excludedFaces.end()) m_excludedFaces.erase(it);
}

BOOL CMediaInfo::GetStyleResource(CStyleResource** out) {
  if (!out || !m_style) return 0;
  *out = m_style.Get();
  (*out)->AddRef();
  return 1;
}

int32_t CMediaInfo::HasStyleEffect() {
  if (!m_style) return 0;
  return tagStyleParam::HasEnabledEffect(m_style->GetStyleParam());
}

// The record keeps ownership; the pointer is valid only until SetSpotParam replaces the list.
tagSpotParam* CMediaInfo::GetSpotParam(BOOL create) {
  if (!m_spots && create) m_spots = std::make_unique<tagSpotParam>();
  return m_spots.get();
}

BOOL CMediaInfo::SetSpotParam(const tagSpotParam* spots) {
  // The old list is freed before the copy, so the argument must not point into this photo's own
  // list.
  m_spots.reset();
  if (!spots) return 0;
  m_spots = std::make_unique<tagSpotParam>(*spots);
  return 1;
}

int32_t CMediaInfo::HasSpotParam() const {
  return (m_spots && m_spots->exists && m_spots->count > 0) ? 1 : 0;
}

int32_t CMediaInfo::IsEdited() {
  // A photo whose face detection failed counts as unedited, even when it carries a style or spots.
  if (GetFaceDetectStatus() == kFaceStatusFailed) return 0;
  return (HasStyleEffect() || HasSpotParam()) ? 1 : 0;
}

void CMediaInfo::ReleaseImages() {
  // Each status goes to none before its image is released, so the word does not still say ready
  // once the slot is empty.
  SetOrgImageStatus(kImageStatusNone);
  ReleaseOrgImage();
  SetResultImageStatus(kImageStatusNone);
  ReleaseResultImage();
  SetSpotImageStatus(kImageStatusNone);
  ReleaseSpotImage();
  SetAutoSkinMaskStatus(kImageStatusNone);
  ReleaseAutoSkinMask();
}

}  // namespace MyApp
