/*
 * Turns the host's exchange record into the one photo of a media set, with its pixels serving as
 * original, result and thumbnail alike. InitFromHostRecord has to come first, because it stores
 * the record that the load reads. An interactive run with a queue then loads in a pool task and
 * reaches the set through a posted event; otherwise the caller starts LoadHostMediaItem itself.
 * Uninit takes the event handler back and also runs from the destructor.
 */
#include "plugin/HostMediaSet.h"

#include <utility>

#include "app/framework/AppEvents.h"
#include "app/library/LibraryServices.h"
#include "app/library/MediaChangeObserver.h"
#include "app/library/PhotoInfo.h"
#include "foundation/AppEventHandler.h"
#include "foundation/AppEventParam.h"
#include "foundation/MD5.h"
#include "foundation/MyOperationQueue.h"
#include "foundation/MyThreadTaskBase.h"
#include "foundation/StringUtils.h"
#include "platform/Text.h"
#include "plugin/HostImageRows.h"

namespace MyApp {

namespace {

// What the load task hands to the UI thread: the loaded photo (null when the load failed).
struct HostImageReady {
  CAppAutoPtr<CMediaInfo> photo;
};

class CLoadHostImageTask final : public CMyThreadTaskBase {
 public:
  explicit CLoadHostImageTask(CHostImageSet* set)
      : CMyThreadTaskBase(TASK_ID_LOAD_HOSTIMAGE, 0, 0, nullptr, false), m_set(set) {}
  HRESULT Run() override { return m_set->LoadHostMediaItem(true); }

 private:
  ~CLoadHostImageTask() override = default;
  // The task's own reference keeps the set alive until the task is gone, even if the other holders
  // let go first.
  CAppAutoPtr<CHostImageSet> m_set;
};

std::wstring SourcePathOf(const PluginExchangeRecord& record) {
  // The length is capped at the field's 260 units, so a path that fills the field without a
  // terminator is not read past its end.
  const size_t n = plat::Utf16Length(record.sourcePath, kPluginPathCapacity);
  return plat::Utf16ToWide(std::u16string_view(record.sourcePath, n));
}

}  // namespace

std::wstring HostImageKey(const PluginExchangeRecord& record) {
  if (!record.displayRows || record.displayBytes <= 0) return {};
  CMyMD5 md5;
  return Utf8ToWide(md5.HashBuffer(record.displayRows, static_cast<size_t>(record.displayBytes)));
}

CHostImageSet::CHostImageSet(CMediaFileSetMgr* set, ILibraryServices* services)
    : m_set(set), m_services(services) {}

CHostImageSet::~CHostImageSet() {
  Uninit();
}

int32_t CHostImageSet::InitFromHostRecord(PluginExchangeRecord* record) {
  if (!record || !m_set) return 0;
  // The size limits are read as for any photo set, but never applied to the host image.
  m_set->LoadFilterSettings(record->interactive ? 0 : 1);
  // Stored before the task is queued below, since the task reads m_record on another thread.
  m_record = record;
  CAppEventServBase* centre = m_services ? m_services->GetNotificationCenter() : nullptr;
  // The flag keeps a second call from registering another handler while the first is still in
  // place.
  if (centre && !m_registered) {
    m_readyHandler = new CAppEventHandler(&CHostImageSet::OnHostImageReady, this);
    centre->RegisterObserver(MSGWND_EVENT_HOSTIMAGE_READY, m_readyHandler.Get());
    m_registered = true;
  }
  CMyOperationQueue* queue = m_services ? m_services->GetDefaultOperationQueue() : nullptr;
  if (record->interactive && queue) {
    CAppAutoPtr<CLoadHostImageTask> task(new CLoadHostImageTask(this));
    queue->AddOperation(task.Get(), false);
  }
  return 1;
}

void CHostImageSet::Uninit() {
  if (m_registered) {
    if (CAppEventServBase* centre = m_services ? m_services->GetNotificationCenter() : nullptr)
      centre->UnregisterObserver(MSGWND_EVENT_HOSTIMAGE_READY, m_readyHandler.Get());
    m_registered = false;
  }
  // Cleared only after the unregistration above, which needs the same handler pointer that was
  // registered.
  m_readyHandler = nullptr;
  m_record = nullptr;
}

HRESULT CHostImageSet::LoadSourceImage(CImageData** out) const {
  return LoadOrgImageDataFromPSIndata(m_record, out);
}

HRESULT CHostImageSet::LoadHostMediaItem(bool deferAdd) {
  tagMEDIASET_NOTIFY_INFO info;
  info.origin = 1;
  HRESULT result = E_FAIL;
  CAppAutoPtr<CMediaInfo> loaded;
  IAPPSQLiteConnection* db = nullptr;
  PluginExchangeRecord* record = m_record;
  if (record && record->width > 0 && record->height > 0 && record->displayBytes != 0 && m_services &&
      m_services->GetDBConnection(&db) == S_OK && db) {
    // The connection is wanted only as proof that a database can be had, so its reference goes
    // back at once.
    db->Release();
    // Must precede the pixel load: in an interactive run that load frees the display rows and
    // nulls their pointer, and the key would come out empty.
    m_key = HostImageKey(*record);
    info.path = m_key;
    info.queued = 1;
    CAppAutoPtr<CMediaInfo> photo(new CMediaInfo(m_key, kSetKindUser, m_services));
    const std::wstring source = SourcePathOf(*record);
    uint64_t size = 0;
    int64_t modifyTime = 0;
    if (!source.empty()) FileFactsOf(source, &size, &modifyTime);
    // Size and time both 0 count as no file on disk. The host path and its flag then stay as they
    // were, and the photo gets no file facts.
    if (!source.empty() && (size != 0 || modifyTime != 0)) {
      m_hostFilePath = source;
      m_hostFileFlag = 1;
      photo->SetFileFacts(size, modifyTime);
    }
    photo->SetFrameInfo(PhotoFrameInfo{record->width, record->height, 0, 0, 0});
    // Faces found for this image in an earlier run (the row is keyed by the photo's key).
    GetFileInfoFromDB(photo.Get(), m_services);
    CImageData* image = nullptr;
    // The interactive path consumes the display rows, so it works once per record; the replay path
    // reads the source rows and leaves them in place.
    result = record->interactive ? LoadOriginalImgFromPS(record, &image)
                                 : LoadOrgImageDataFromPSIndata(record, &image);
    if (result == S_OK && image) {
      photo->SetOrgImage(image);
      photo->SetOrgImageStatus(kImageStatusReady);
      photo->SetResultImage(image);
      photo->SetResultImageStatus(kImageStatusReady);
      // The photo bin shows the picture itself: there is no file to make a thumbnail from.
      photo->SetThumbnail(image);
      photo->SetThumbStatus(kImageStatusReady);
      image->Release();
      loaded = photo;
    } else if (result == S_OK) {
      result = E_FAIL;
    }
  }
  // This field carries the load's result to the observers; the plug-in window reads it to decide
  // whether the run must end.
  info.reserved = result;
  CAppEventServBase* centre = m_services ? m_services->GetNotificationCenter() : nullptr;
  if (deferAdd && centre) {
    // The set's observers (the window, the view) are told of the new current photo on their thread.
    CAppAutoPtr<CAppEventParam> ready(new CAppEventParam(HostImageReady{loaded}));
    // Posted ahead of the end of the load, so that the photo is in the set when observers of that
    // end look for it. After a failed load the event carries a null photo, which OnHostImageReady
    // passes over.
    centre->PostEvent(MSGWND_EVENT_HOSTIMAGE_READY, 0, 0, ready.Get());
  } else if (loaded) {
    AddAndMakeCurrent(loaded.Get());
  }
  // Without a centre the end of the load cannot be posted, and E_FAIL is returned even if the
  // photo was added just above.
  if (!centre) return E_FAIL;
  CAppAutoPtr<CAppEventParam> param(new CAppEventParam(std::move(info)));
  centre->PostEvent(MSGWND_EVENT_FINISH_PARSEALL, 0, 0, param.Get());
  return result;
}

void CHostImageSet::AddAndMakeCurrent(CMediaInfo* photo) {
  if (!m_set || !photo) return;
  m_set->AddMediaInfo(photo->GetPath().c_str(), photo);
  m_set->SetCurrentIndex(0, kSourceSet, 0);
}

HRESULT CHostImageSet::OnHostImageReady(uint32_t, uint32_t, CAppEventParam* param) {
  HostImageReady* ready = param ? param->GetValueAs<HostImageReady>() : nullptr;
  if (ready && ready->photo) AddAndMakeCurrent(ready->photo.Get());
  return E_FAIL;
}

}  // namespace MyApp
