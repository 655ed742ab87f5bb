#pragma once
// One photo of a photo set: what is known of the file, the images made of it (each in a slot with
// its own lock and an interlocked status word), its faces, style and manual spots. The UI thread
// and the worker tasks share one record without a record-wide lock: a slot's lock is held only
// while its pointer changes, and status words say what is ready.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/edit/StyleParam.h"
#include "app/edit/StyleResource.h"
#include "app/library/DBFaceOp.h"
#include "app/library/FaceInfo.h"
#include "foundation/AppAutoPtr.h"
#include "foundation/AppLock.h"
#include "foundation/ImageData.h"
#include "foundation/UnknownImp.h"

namespace MyApp {

class ILibraryServices;

// {79E7A676-1364-496A-A4F9-210425586E12}
constexpr plat::IID IID_IMediaInfoBase{
    0x79E7A676, 0x1364, 0x496A, {0xA4, 0xF9, 0x21, 0x04, 0x25, 0x58, 0x6E, 0x12}};

class IMediaInfoBase : public IUnknown {
 public:
  // Copies the path and its terminating zero; the buffer must hold the path.
  virtual HRESULT GetFilePath(wchar_t* buffer) = 0;
  virtual uint64_t GetFileSize() = 0;
  virtual HRESULT GetModifyTime(int64_t* out) = 0;
  // Width then height; E_FAIL until the frame information is known.
  virtual HRESULT GetFrameSize(int32_t* out) = 0;
};

// Set kinds.
constexpr int32_t kSetKindUser = 0;
constexpr int32_t kSetKindSample = 1;

// Image-slot status words.
constexpr int32_t kImageStatusNone = 0;
constexpr int32_t kImageStatusLoading = 1;
constexpr int32_t kImageStatusReady = 16;
constexpr int32_t kImageStatusDecodeFailed = 0x10000;

// Face-detection status words.
constexpr int32_t kFaceStatusNone = 0;
constexpr int32_t kFaceStatusPlanned = 1;
constexpr int32_t kFaceStatusStored = 16;
constexpr int32_t kFaceStatusDropped = 256;
constexpr int32_t kFaceStatusFailed = 4096;

// The frame as the image-file facade reports it (width and height upright).
struct PhotoFrameInfo {
  int32_t width = 0;
  int32_t height = 0;
  int32_t format = 0;
  int32_t flags = 0;
  int32_t bitsPerPixel = 0;
};

class CMediaInfo : public CUnknownObject<IMediaInfoBase> {
 public:
  CMediaInfo(std::wstring path, uint64_t fileSize, int64_t modifyTime, int32_t setKind,
             ILibraryServices* framework);
  CMediaInfo(std::wstring path, int32_t setKind, ILibraryServices* framework);
  CMediaInfo(int32_t setKind, ILibraryServices* framework);

  HRESULT InternalQueryInterface(REFIID iid, void** out) override;

  // IMediaInfoBase.
  HRESULT GetFilePath(wchar_t* buffer) override;
  uint64_t GetFileSize() override { return m_fileSize.load(); }
  HRESULT GetModifyTime(int64_t* out) override;
  HRESULT GetFrameSize(int32_t* out) override;

  const std::wstring& GetPath() const { return m_path; }
  // Size and write time of the file as a listing or the database row gives them.
  void SetFileFacts(uint64_t size, int64_t modifyTime) {
    m_fileSize.store(size);
    m_modifyTime.store(modifyTime);
  }
  ILibraryServices* GetFramework() const { return m_framework; }

  // Frame information, under the information lock.
  void SetFrameInfo(const PhotoFrameInfo& info);
  PhotoFrameInfo GetFrameInfo();
  bool IsInfoParsed() const { return m_infoParsed.load() != 0; }

  // Image slots. get: 1 with a reference when the slot holds an image; set: stores with a
  // reference (null empties, except the thumbnail); release: empties. Status words are separate.
  BOOL GetOrgImage(CImageData** out) { return m_org.Get(out); }
  void SetOrgImage(CImageData* image) { m_org.Set(image); }
  BOOL ReleaseOrgImage() { return m_org.Release(); }
  void SetOrgImageStatus(int32_t v) { m_org.status.exchange(v); }
  int32_t GetOrgImageStatus() const { return m_org.status.load(); }

  BOOL GetResultImage(CImageData** out) { return m_result.Get(out); }
  void SetResultImage(CImageData* image) { m_result.Set(image); }
  BOOL ReleaseResultImage() { return m_result.Release(); }
  void SetResultImageStatus(int32_t v) { m_result.status.exchange(v); }
  int32_t GetResultImageStatus() const { return m_result.status.load(); }

  BOOL GetThumbnail(CImageData** out) { return m_thumb.Get(out); }
  BOOL SetThumbnail(CImageData* image);
  BOOL ReleaseThumbnail() { return m_thumb.Release(); }
  void SetThumbStatus(int32_t v) { m_thumb.status.exchange(v); }
  int32_t GetThumbStatus() const { return m_thumb.status.load(); }
  // A thumbnail decode, in three steps under the slot's lock. Begin: the status becomes loading.
  // Drop (a set lets the thumbnail go): without a decode in hand the thumbnail is released and the
  // status becomes none; with one the status stays loading, so no second decode starts, and that
  // decode's thumbnail is thrown away when it ends. Want (a set lists the photo for its thumbnail):
  // takes back a drop of the decode in hand and answers the status. Finish: stores the image with
  // status ready (true), or, without an image or after a drop, leaves no thumbnail and status none.
  void BeginThumbnailDecode();
  void DropThumbnail();
  int32_t WantThumbnail();
  bool FinishThumbnailDecode(CImageData* image);

  BOOL GetSkinMask(CImageData** out) { return m_skinMask.Get(out); }
  void SetSkinMask(CImageData* image) { m_skinMask.Set(image); }
  BOOL ReleaseSkinMask() { return m_skinMask.Release(); }
  void SetSkinMaskStatus(int32_t v) { m_skinMask.status.exchange(v); }
  int32_t GetSkinMaskStatus() const { return m_skinMask.status.load(); }

  BOOL GetAutoSkinMask(CImageData** out) { return m_autoMask.Get(out); }
  void SetAutoSkinMask(CImageData* image) { m_autoMask.Set(image); }
  BOOL ReleaseAutoSkinMask() { return m_autoMask.Release(); }
  void SetAutoSkinMaskStatus(int32_t v) { m_autoMask.status.exchange(v); }
  int32_t GetAutoSkinMaskStatus() const { return m_autoMask.status.load(); }

  // The spot-fixed image with a copy of the spot list it was made from, and of the style block whose
  // effects it shows (none when it shows none).
  BOOL GetSpotImage(CImageData** outImage, tagSpotParam* outSpots);
  void SetSpotImage(CImageData* image, const tagSpotParam* spots, const tagStyleParam* style = nullptr);
  // True when the spot-fixed image shows the effects of `style`: the same block, or no effect in both.
  bool IsSpotImageOfStyle(const tagStyleParam* style);
  BOOL ReleaseSpotImage();
  void SetSpotImageStatus(int32_t v) { m_spot.status.exchange(v); }
  int32_t GetSpotImageStatus() const { return m_spot.status.load(); }

  // Faces.
  BOOL GetFaceInfoSet(CFaceInfoSet** out);
  void SetFaceInfoSet(CFaceInfoSet* set);
  void SetFaceDetectStatus(int32_t v) { m_faceStatus.exchange(v); }
  int32_t GetFaceDetectStatus() const { return m_faceStatus.load(); }
  int32_t GetFaceCount();
  int32_t GetCheckedFaceCount();
  BOOL SelectFace(int32_t index, int32_t* outPrevious, BOOL force);
  int32_t IsFaceChecked(int32_t i);
  int32_t SetFaceChecked(int32_t i, int32_t value);
  // MD5 of "%s%lld%d%d%d%d" over the UTF-8 path, the file size and the rectangle.
  std::string GetFaceKey(const FaceRect& rect) const;

  // The faces cleared from the skin mask because they were unchecked.
  int32_t WasFaceInSkinMask(int32_t i) const;
  int32_t GetExcludedFaceCount() const { return static_cast<int32_t>(m_excludedFaces.size()); }
  void ClearExcludedFaces() { m_excludedFaces.clear(); }
  void SetFaceInSkinMask(int32_t i, int32_t flag);

  // Style and spots (no lock of their own).
  BOOL GetStyleResource(CStyleResource** out);
  void SetStyleResource(CStyleResource* style) { m_style = style; }
  void ReleaseStyleResource() { m_style = nullptr; }
  int32_t HasStyleEffect();
  tagSpotParam* GetSpotParam(BOOL create);
  BOOL SetSpotParam(const tagSpotParam* spots);
  int32_t HasSpotParam() const;
  int32_t IsEdited();

  // Flags.
  int32_t GetSetKind() const { return m_setKind; }
  int32_t MarkRemoved() { return m_removed.exchange(1); }
  int32_t IsRemoved() const { return m_removed.load(); }
  void SetExported(int32_t v) { m_exported.exchange(v); }
  int32_t IsExported() const { return m_exported.load(); }
  void SetFaceDataChanged(int32_t v) { m_faceDataChanged.exchange(v); }
  int32_t IsFaceDataChanged() const { return m_faceDataChanged.load(); }
  void SetSkinMaskAuto(int32_t v) { m_skinMaskAuto.exchange(v); }
  int32_t IsSkinMaskAuto() const { return m_skinMaskAuto.load(); }

  // Drops the large images of a photo that leaves the view (thumbnail, masks and faces stay).
  void ReleaseImages();

  // Persistence of faces, thumbnails and the painted mask (user photos only).
  HRESULT SaveFaceInfoToDB(CImageData* sourceImage);
  // The same with the face thumbnails made by `thumbOf` (a photo whose decoded picture is not held).
  HRESULT SaveFaceInfoToDB(const CDBFaceOp::ThumbMaker& thumbOf);
  HRESULT UpdateFaceInfoInDB();
  HRESULT ResetFaceInfoInDB();
  BOOL GetFaceThumb(CImageData** out, int32_t faceIndex);
  // Writes the painted mask (user photos only): 0 when it is kept (or there is none), a failure
  // code when the database is missing or refused the write.
  HRESULT SaveSkinMaskToDB();
  // Writes the hand-placed spot list (or drops its row when the photo has none): user photos only;
  // a failure code when the database is missing or refused the write.
  HRESULT SaveSpotParamToDB();
  void UpdateSkinMaskForFaceSelection();

  // Faces and mask embedded in a sample photo's file; 1 when the photo got a face.
  BOOL LoadEmbeddedFaceData();

 protected:
  ~CMediaInfo() override;
  // For a record made without a path that learns it later (an export result): the caller makes sure
  // nobody reads the path meanwhile.
  void SetPathUnshared(std::wstring path) { m_path = std::move(path); }

 private:
  struct ImageSlot {
    CAppLock lock;
    CAppAutoPtr<CImageData> image;
    std::atomic<int32_t> status{0};
    BOOL Get(CImageData** out);
    void Set(CImageData* image);
    BOOL Release();
  };

  // Fills one face record per face (rectangle, roll, checked flag, outline, key); see DBFaceOp.h.
  void FillFaceRecords(CFaceInfoSet* set, std::vector<struct FaceRecord>* records);

  // What is known of the file.
  std::wstring m_path;
  std::atomic<uint64_t> m_fileSize{0};
  std::atomic<int64_t> m_modifyTime{0};
  std::atomic<int32_t> m_infoParsed{0};
  CAppLock m_infoLock;
  PhotoFrameInfo m_frame;
  // Images made of it.
  ImageSlot m_org, m_result, m_thumb, m_skinMask, m_autoMask;
  bool m_thumbDropped = false;  // under m_thumb.lock: dropped while its decode was in hand
  std::vector<int32_t> m_excludedFaces;
  ImageSlot m_spot;
  std::unique_ptr<tagSpotParam> m_spotImageSpots;   // the list the spot-fixed image was made from
  std::unique_ptr<tagStyleParam> m_spotImageStyle;  // the block whose effects it shows; none without effects
  // Faces.
  CAppLock m_faceLock;
  CAppAutoPtr<CFaceInfoSet> m_faces;
  std::atomic<int32_t> m_faceStatus{0};
  // Edits.
  CAppAutoPtr<CStyleResource> m_style;
  // Flags (interlocked).
  std::atomic<int32_t> m_removed{0};
  std::atomic<int32_t> m_faceDataChanged{0};
  std::atomic<int32_t> m_exported{0};
  const int32_t m_setKind;
  std::atomic<int32_t> m_skinMaskAuto{1};
  std::unique_ptr<tagSpotParam> m_spots;
  ILibraryServices* m_framework;  // uncounted: the framework outlives its photo sets
};

}  // namespace MyApp
