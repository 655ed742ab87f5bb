/*
 * Fills the sample set in the background and passes its progress on to the set's observers. Init
 * registers the event handlers and queues one task, whose thread runs LoadModelThumbProc: it lists
 * the folder, makes the thumbnails and then calls LoadModelImageProc for the full-size images,
 * faces and demonstration portrait. The loader does not call observers itself; it posts events,
 * and OnThumbsLoaded and OnImageLoaded turn them into change notifications. The photo list is
 * guarded by the base class lock and the portrait by m_demoLock.
 */
#include "app/library/ModelFileSetMgr.h"

#include <algorithm>
#include <vector>

#include "app/framework/AppEvents.h"
#include "app/library/EmbeddedFaceData.h"
#include "app/library/FaceDetector.h"
#include "app/library/FolderWalk.h"
#include "app/library/LibraryServices.h"
#include "app/library/PhotoInfo.h"
#include "foundation/AppEventHandler.h"
#include "foundation/MyOperationQueue.h"
#include "foundation/MyThreadTaskBase.h"
#include "foundation/StringUtils.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/FileTree.h"
#include "platform/Thread.h"

namespace MyApp {

namespace {

// The sample set's one loader run, on the shared pool queue.
class CModelDataLoaderThreadTask final : public CMyThreadTaskBase {
 public:
  CModelDataLoaderThreadTask(CModelFileSetMgr* set, CAppEventParam* param)
      : CMyThreadTaskBase(static_cast<uint32_t>(TASK_ID_MODEL_LOADER), 0, 0, param, false), m_set(set) {}
  HRESULT Run() override { return m_set ? m_set->LoadModelThumbProc(0, 0, GetParam()) : E_FAIL; }

 private:
  // Private, so code outside the class can neither put a task on the stack nor delete one through
  // this type; its life ends through its reference count.
  ~CModelDataLoaderThreadTask() override = default;
  // A counted reference: the set stays alive as long as the task does, even if its owner has let
  // go of it meanwhile.
  CAppAutoPtr<CModelFileSetMgr> m_set;
};

void LogTime(const char* what, uint64_t start) {
  plat::OutputDebugString("---->(TID:" + std::to_string(plat::CurrentThreadId()) + ")CModelFileSetMgr::" +
                          what + " time = " + std::to_string(plat::GetTickCount64() - start) + "\n");
}

// Adds a slash only where one is missing: "a" and "b" give "a/b", and so do "a/" and "b". An empty
// folder leaves the name relative, without a leading slash.
std::wstring Join(const std::wstring& folder, const std::wstring& name) {
  if (folder.empty() || folder.back() == L'/') return folder + name;
  return folder + L"/" + name;
}

}  // namespace

CModelFileSetMgr::CModelFileSetMgr(int32_t setKind, ILibraryServices* framework, std::wstring programFolder)
    : CMediaSetSingleGroup(setKind), m_framework(framework), m_programFolder(std::move(programFolder)) {}

CModelFileSetMgr::~CModelFileSetMgr() = default;

int32_t CModelFileSetMgr::Init() {
  // Must come before StartLoader, or a quick loader could post its first event before a handler is
  // there to receive it.
  RegisterEventHandlers(1);
  StartLoader(Join(m_programFolder, L"SampleFolder"));
  return 1;
}

void CModelFileSetMgr::Uninit() {
  RegisterEventHandlers(0);  // events a late loader still posts are dropped
  {
    // GetDemoImage can be called from another thread, so the portrait is dropped under its lock.
    // Callers that already fetched it hold their own reference.
    CAppAutoLock guard(m_demoLock);
    m_demoImage = nullptr;
  }
  RemoveAllObservers();
  CMediaSetSingleGroup::Clear();
}

void CModelFileSetMgr::RegisterEventHandlers(int32_t flag) {
  CAppEventServBase* centre = m_framework ? m_framework->GetNotificationCenter() : nullptr;
  using Handler = HRESULT (CModelFileSetMgr::*)(uint32_t, uint32_t, CAppEventParam*);
  // Init and Uninit go through the same table with flag 1 and 0, so a handler added here is both
  // registered and removed.
  const std::pair<int32_t, Handler> table[] = {
      {MSGWND_EVENT_FINISH_LOADMODELTHUMB, &CModelFileSetMgr::OnThumbsLoaded},
      {MSGWND_EVENT_FINISH_LOADMODELIMAGE, &CModelFileSetMgr::OnImageLoaded},
  };
  RegisterEventTable(centre, this, table, flag);
}

// Without a queue no photo is ever loaded, yet Init still returns 1.
void CModelFileSetMgr::StartLoader(const std::wstring& folder) {
  CMyOperationQueue* queue = m_framework ? m_framework->GetDefaultOperationQueue() : nullptr;
  if (!queue) return;
  // The folder is copied into the parameter because the task runs later, when the caller's string
  // may be gone. LoadModelThumbProc reads it back as a std::wstring, so the two types must stay
  // the same.
  CAppAutoPtr<CAppEventParam> param(new CAppEventParam(std::wstring(folder)));
  CAppAutoPtr<CModelDataLoaderThreadTask> task(new CModelDataLoaderThreadTask(this, param.Get()));
  queue->AddOperation(task.Get(), false);
}

HRESULT CModelFileSetMgr::OnThumbsLoaded(uint32_t /*wparam*/, uint32_t /*lparam*/, CAppEventParam* param) {
  if (param) NotifyChange(MEDIA_CHANGE_THUMBLOAD_FINISH, kSourceSet, 0, 0, param);
  return E_FAIL;  // the next observer of the event is told too
}

HRESULT CModelFileSetMgr::OnImageLoaded(uint32_t /*wparam*/, uint32_t /*lparam*/, CAppEventParam* param) {
  if (param) NotifyChange(MEDIA_CHANGE_ORGIMAGELOAD_FINISH, kSourceSet, 0, 0, param);
  return E_FAIL;
}

// Called on the loader's thread. The thumbnail event carries an empty path because it stands for
// the whole set; an image event carries the path of its photo.
void CModelFileSetMgr::Post(int32_t event, const std::wstring& path) {
  CAppEventServBase* centre = m_framework ? m_framework->GetNotificationCenter() : nullptr;
  if (!centre) return;
  tagMEDIASET_NOTIFY_INFO info;
  info.path = path;
  info.origin = 1;
  CAppAutoPtr<CAppEventParam> param(new CAppEventParam(std::move(info)));
  centre->PostEvent(event, 0, 0, param.Get());
}

// Runs the loader's phases in order on the pool thread. Thumbnails for the whole set come before
// any full-size image, so the set can be shown early. No event is posted if the image tools, the
// parameter or the notification centre is missing.
HRESULT CModelFileSetMgr::LoadModelThumbProc(uint32_t /*wparam*/, uint32_t /*lparam*/,
                                             CAppEventParam* param) {
  const uint64_t start = plat::GetTickCount64();
  CImageIOTools* tools = m_framework ? m_framework->GetImageIOTools() : nullptr;
  if (!tools || !param) return E_FAIL;
  const std::wstring* folder = param->GetValueAs<std::wstring>();
  if (!folder) throw std::wstring(L"Invalid cast!");
  EnumModelFolder(*folder);
  if (!m_framework->GetNotificationCenter()) return E_FAIL;
  // The folder has been listed by now, but the thumbnails and their event are skipped;
  // LoadModelImageProc then goes straight to the portrait.
  if (m_demonstrationOnly) {
    LogTime("LoadModelThumbProc", start);
    LoadModelImageProc();
    return E_FAIL;
  }
  MediaInfoList photos;
  // Works on a copy of the list, so the set's lock is not held during the decoding and other
  // threads can use the set meanwhile.
  GetAllMediaInfos(&photos);
  for (const auto& photo : photos) {
    if (m_framework->IsExiting()) break;
    if (!photo) return E_FAIL;
    if (photo->GetThumbStatus() == kImageStatusReady) continue;
    CImageData* raw = nullptr;
    if (tools->LoadImageFit(photo->GetPath().c_str(), &raw, kThumbBox, CodecPixelBgr24) && raw) {
      CAppAutoPtr<CImageData> thumb;
      // Takes over the reference that came with the decoded image, so it is released at the end of
      // the block.
      thumb.Attach(raw);
      photo->SetThumbnail(thumb.Get());
      // Set after the thumbnail itself, so that the status does not say ready before there is an
      // image to show.
      photo->SetThumbStatus(kImageStatusReady);
    } else {
      photo->SetThumbStatus(kImageStatusNone);
    }
  }
  Post(MSGWND_EVENT_FINISH_LOADMODELTHUMB, L"");
  LogTime("LoadModelThumbProc", start);
  LoadModelImageProc();
  return E_FAIL;  // the queue ignores the result
}

// Photos are added one by one, each under the set's lock, so other threads may see the list grow.
// A folder that cannot be opened gives no names, and the result is still 0 with nothing added.
HRESULT CModelFileSetMgr::EnumModelFolder(const std::wstring& folder) {
  const uint64_t start = plat::GetTickCount64();
  CImageIOTools* tools = m_framework ? m_framework->GetImageIOTools() : nullptr;
  if (!tools) return E_FAIL;
  if (folder.empty() || !m_framework->GetNotificationCenter()) return E_FAIL;
  const plat::FolderHandle dir = plat::OpenFolderNoFollow(WideToUtf8(folder));
  std::vector<std::string> names;
  if (dir != plat::kInvalidFolder) plat::ListFolder(dir, &names);
  // Name order, so the samples keep their places from run to run.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (m_framework->IsExiting()) break;
    plat::FileFacts facts;
    // Passes over hidden names and anything that is not a regular file, such as a subfolder. The
    // facts are looked up through the open folder handle, so the handle must stay open until the
    // loop ends.
    if (name.empty() || name[0] == '.' || !plat::GetFileFactsAt(dir, name, &facts) || !facts.regular)
      continue;
    const std::wstring path = Join(folder, Utf8ToWide(name));
    if (!IsSupportedPhotoExtension(path)) continue;
    CAppAutoPtr<CMediaInfo> photo(
        new CMediaInfo(path, facts.size, facts.modifyTime, GetSetKind(), m_framework));
    // The result is ignored, so a file whose frame cannot be read still joins the set.
    ParseFrameInfo(photo.Get(), tools, UINT32_MAX, 0);  // frame only: samples are not filtered
    // AddMediaInfo ignores a path it already has, so loading the same folder again adds no
    // duplicates.
    AddMediaInfo(path.c_str(), photo.Get());
  }
  if (dir != plat::kInvalidFolder) plat::CloseFolder(dir);
  LogTime("EnumModelFolder", start);
  return 0;
}

HRESULT CModelFileSetMgr::LoadModelImageProc() {
  const uint64_t start = plat::GetTickCount64();
  CImageIOTools* tools = m_framework ? m_framework->GetImageIOTools() : nullptr;
  if (!tools || !m_framework->GetNotificationCenter()) return E_FAIL;
  MediaInfoList photos;
  // For the demonstration-only set the list stays empty, the loop below does not run and only the
  // portrait is loaded.
  if (!m_demonstrationOnly) GetAllMediaInfos(&photos);
  for (const auto& photo : photos) {
    if (m_framework->IsExiting()) break;
    if (!photo) return E_FAIL;
    // A photo that already has its image is passed over completely and no event is posted for it.
    if (photo->GetOrgImageStatus() == kImageStatusReady) continue;
    CImageData* raw = nullptr;
    if (tools->LoadImage(photo->GetPath().c_str(), &raw, 1, CodecPixelBgr24) && raw) {
      CAppAutoPtr<CImageData> image;
      image.Attach(raw);
      photo->SetOrgImage(image.Get());
      photo->SetOrgImageStatus(kImageStatusReady);
      photo->SetResultImage(image.Get());  // a sample's result starts as its source
      photo->SetResultImageStatus(kImageStatusReady);
      // A sample without usable face data is marked failed, which settles its face status without
      // a detection.
      if (!photo->LoadEmbeddedFaceData()) photo->SetFaceDetectStatus(kFaceStatusFailed);
      CFaceInfoSet* rawFaces = nullptr;
      if (photo->GetFaceInfoSet(&rawFaces)) {
        CAppAutoPtr<CFaceInfoSet> faces;
        faces.Attach(rawFaces);
        // Face thumbnails for the face picker; a single face needs none.
        for (int32_t i = 0; faces->GetFaceCount() > 1 && i < faces->GetFaceCount(); ++i) {
          CFaceInfo* rawFace = nullptr;
          if (!faces->GetFace(i, &rawFace)) continue;
          CAppAutoPtr<CFaceInfo> face;
          face.Attach(rawFace);
          const FaceRect r = face->GetFeaturePoints()->rect;
          CImageData* thumb = nullptr;
          // A rectangle without width or height has nothing to cut out, so that face stays without
          // a thumbnail.
          if (r.right - r.left != 0 && r.bottom - r.top != 0 &&
              CFaceDetetor::CreateFaceThumb(tools, image.Get(), r, &thumb)) {
            face->SetThumbnail(thumb);
            face->SetThumbStatus(kImageStatusReady);
            // Gives up the loader's own reference from CreateFaceThumb once the face has been
            // given the thumbnail.
            thumb->Release();
          }
        }
      }
    }
    // Posted after the images, faces and status are set, so a handler finds them in place. It is
    // also posted when the decode failed; the image status tells the two cases apart.
    Post(MSGWND_EVENT_FINISH_LOADMODELIMAGE, photo->GetPath());
  }
  // The demonstration portrait of the key-point correction demo.
  const std::wstring demo = Join(m_programFolder, L"Flash/mm.jpg");
  // The key points are read before the portrait is published. GetDemoKeyPoints takes no lock, so a
  // reader should fetch the portrait first: once GetDemoImage succeeds, the points are complete.
  ReadSampleKeyPoints(demo, &m_demoPoints);
  CImageData* raw = nullptr;
  CAppAutoPtr<CImageData> image;
  if (tools->LoadImage(demo.c_str(), &raw, 1, CodecPixelBgr24)) image.Attach(raw);
  {
    // The decode ran outside the lock, which covers just the pointer assignment, so GetDemoImage
    // does not wait for it. If the decode failed, the pointer is null and GetDemoImage returns 0.
    CAppAutoLock guard(m_demoLock);
    m_demoImage = image;
  }
  LogTime("LoadModelImageProc", start);
  return E_FAIL;
}

BOOL CModelFileSetMgr::GetDemoImage(CImageData** out) {
  // The reference is added under the lock, so Uninit or the loader cannot free the image in
  // between.
  CAppAutoLock guard(m_demoLock);
  if (!out || !m_demoImage) return 0;
  *out = m_demoImage.Get();
  (*out)->AddRef();
  return 1;
}

// Rebuilds the key points from the stored outline of the first face. On failure out is left as it
// was.
bool ReadSampleKeyPoints(const std::wstring& path, std::array<FacePoint, kKeyPointCount>* out) {
  if (path.empty() || !out) return false;
  EmbeddedFaceRecord record = EmbeddedFaceRecord::Empty();
  if (!ReadFaceSegment(WideToUtf8(path), &record, nullptr)) return false;
  CFaceFeaturePointsParam points;
  // The record stores the outline as x, y pairs in one flat row: point 3 is at entries 6 and 7.
  for (int32_t p = 0; p < kOutlinePointCount; ++p)
    points.outline[p] = FacePoint{record.outlines[0][2 * p], record.outlines[0][2 * p + 1]};
  // Derives the key points from the outline, so it has to follow the loop that fills it.
  points.UpdateKeyPoints();
  std::copy(std::begin(points.keyPoints), std::end(points.keyPoints), out->begin());
  return true;
}

}  // namespace MyApp
