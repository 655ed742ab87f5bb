#pragma once
// The plug-in edition's photo set: exactly one photo, the image the host handed over in the exchange
// record. The photo's key is the MD5 of the host's display rows (not a file path), so that the same
// image handed over again finds the faces of the earlier run in the database.
//
// In an interactive run a pool task builds the photo and loads its pixels; the photo is added to the
// set and made current on the UI thread (the notification centre's), where the window and its
// observers live, and only then is the end of the load posted. A replay without a window loads the
// photo on its own thread and adds it at once.

#include <cstdint>
#include <string>

#include "app/library/MediaFileSetMgr.h"
#include "app/library/MediaInfo.h"
#include "foundation/AppAutoPtr.h"
#include "foundation/AppEventHandler.h"
#include "foundation/UnknownImp.h"
#include "plugin/PluginExchangeRecord.h"

namespace MyApp {

class ILibraryServices;

// The type of the pool task that loads the host photo of an interactive run.
inline constexpr uint32_t TASK_ID_LOAD_HOSTIMAGE = 20000070;
// Posted by that task with the loaded photo; the set adds it and makes it current on the UI thread.
inline constexpr int32_t MSGWND_EVENT_HOSTIMAGE_READY = 20000071;

// 32 lower-case hexadecimal digits of the MD5 of the record's display rows; empty without rows.
std::wstring HostImageKey(const PluginExchangeRecord& record);

class CHostImageSet final : public CUnknownObject<IUnknown> {
 public:
  // `set` gets the photo (a reference is held); `services` outlives this object.
  CHostImageSet(CMediaFileSetMgr* set, ILibraryServices* services);
  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }

  // Keeps the record (not owned), registers the set's and its own event handlers and, for an
  // interactive run with a pool queue, queues the load. 0 for a null record, else 1.
  int32_t InitFromHostRecord(PluginExchangeRecord* record);
  // Unregisters the handlers; the record is forgotten.
  void Uninit();

  // Builds the photo, loads its pixels and adds it to the set, then posts the end of the load
  // (MSGWND_EVENT_FINISH_PARSEALL, its last integer the result). `deferAdd`: the photo is handed to the
  // UI thread to be added there (the pool task's way). E_FAIL without a record, a size, display rows or
  // a database; the load's failure (E_OUTOFMEMORY) when the pixels cannot be had.
  HRESULT LoadHostMediaItem(bool deferAdd = false);

  // The document's own pixels (the record's source rows) as a new working image.
  HRESULT LoadSourceImage(CImageData** out) const;

  PluginExchangeRecord* GetRecord() const { return m_record; }
  CMediaFileSetMgr* GetSet() const { return m_set.Get(); }
  // The host document's file, or null when it has none on disk.
  const wchar_t* GetHostFilePath() const { return m_hostFilePath.empty() ? nullptr : m_hostFilePath.c_str(); }
  int32_t HasHostFile() const { return m_hostFileFlag; }
  const std::wstring& GetKey() const { return m_key; }

 private:
  ~CHostImageSet() override;
  HRESULT OnHostImageReady(uint32_t wparam, uint32_t lparam, CAppEventParam* param);
  void AddAndMakeCurrent(CMediaInfo* photo);

  CAppAutoPtr<CMediaFileSetMgr> m_set;
  ILibraryServices* m_services;
  PluginExchangeRecord* m_record = nullptr;
  std::wstring m_key;
  std::wstring m_hostFilePath;
  int32_t m_hostFileFlag = 0;
  bool m_registered = false;
  CAppAutoPtr<CAppEventHandler> m_readyHandler;
};

}  // namespace MyApp
