#pragma once
// What the photo library needs of the application framework: the database connection and the
// calling thread's image-file facade. The framework implements it; photo records and sets hold a
// plain pointer (the framework outlives them). CLibraryServices is the plain implementation the
// developer tools and the tests use.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/library/FolderWalk.h"
#include "codec/facade/ImageIOTools.h"
#include "foundation/AppAutoPtr.h"
#include "foundation/AppEventHandler.h"
#include "foundation/AppEventServBase.h"
#include "foundation/AppLock.h"
#include "foundation/SQLiteInterfaces.h"

namespace MyApp {

class CDBConnection;
class CMediaInfo;
class CMyOperationQueue;
class CMyOperationQueueMgr;

class ILibraryServices {
 public:
  // The open database connection with a reference; E_FAIL when there is none.
  virtual HRESULT GetDBConnection(IAPPSQLiteConnection** out) = 0;
  // The calling thread's facade (no reference added); null when it cannot be made.
  virtual CImageIOTools* GetImageIOTools() = 0;
  // The UI thread's event service (no reference added); null without one.
  virtual CAppEventServBase* GetNotificationCenter() { return nullptr; }
  // The shared pool queue (coalescing; no reference added); null without one.
  virtual CMyOperationQueue* GetDefaultOperationQueue() { return nullptr; }
  // The manager that makes the loaders' own queues (no reference added); null without one.
  virtual CMyOperationQueueMgr* GetOperationQueueMgr() { return nullptr; }
  virtual bool IsExiting() { return false; }
  // Counts a user action in the program's usage record; nothing without one.
  virtual void ReportUsageAction(int32_t action, int32_t value, int64_t value64) {
    (void)action;
    (void)value;
    (void)value64;
  }
  // An integer of the program configuration; `fallback` when it has none.
  virtual int32_t GetAppInt(const wchar_t* section, const wchar_t* key, int32_t fallback) {
    (void)section;
    (void)key;
    return fallback;
  }
  // True when the path names a photo type the program opens (the program's file-type service; by
  // default every type the image-file facade reads).
  virtual bool IsOpenablePhoto(const std::wstring& path) { return IsSupportedPhotoExtension(path); }
  // The sample set's own record of a path, with a reference; FALSE when it holds none.
  virtual BOOL FindSamplePhoto(const std::wstring& path, CMediaInfo** out) {
    (void)path;
    (void)out;
    return 0;
  }

 protected:
  virtual ~ILibraryServices() = default;
};

// The database is opened in `dataFolder` on the first request, under a lock; an empty folder
// means no database (photos are then not cached).
class CLibraryServices : public ILibraryServices {
 public:
  explicit CLibraryServices(std::wstring dataFolder);
  ~CLibraryServices() override;
  CLibraryServices(const CLibraryServices&) = delete;
  CLibraryServices& operator=(const CLibraryServices&) = delete;

  HRESULT GetDBConnection(IAPPSQLiteConnection** out) override;
  CImageIOTools* GetImageIOTools() override;
  void CloseDatabase();
  CAppEventServBase* GetNotificationCenter() override { return m_centre; }
  CMyOperationQueue* GetDefaultOperationQueue() override { return m_queue; }
  CMyOperationQueueMgr* GetOperationQueueMgr() override { return m_queues; }
  // Both held without a reference; the owner keeps them alive while the library runs.
  void SetNotificationCenter(CAppEventServBase* centre) { m_centre = centre; }
  void SetDefaultOperationQueue(CMyOperationQueue* queue) { m_queue = queue; }
  void SetOperationQueueMgr(CMyOperationQueueMgr* queues) { m_queues = queues; }

  // $XDG_DATA_HOME/Lumetrix (default ~/.local/share/Lumetrix).
  static std::wstring DefaultDataFolder();
  // Why the database cannot be used, or what was done to it, once it was tried; else empty.
  std::string DatabaseProblem() {
    CAppAutoLock guard(m_dbLock);
    return m_dbProblem;
  }

 protected:
  // Called once, on the first request, when the database cannot be used or had to be mended
  // (under the database lock: it must not ask for the connection). Nothing by default.
  virtual void ReportDatabaseProblem(const std::string& /*line*/) {}

 private:
  std::wstring m_dataFolder;
  CAppLock m_dbLock;
  bool m_dbTried = false;
  CAppAutoPtr<CDBConnection> m_db;
  std::string m_dbProblem;
  CAppEventServBase* m_centre = nullptr;
  CMyOperationQueue* m_queue = nullptr;
  CMyOperationQueueMgr* m_queues = nullptr;
};

// Registers (flag non-zero) or unregisters, at the centre, a handler of `target` for each event of the
// table; nothing without a centre.
template <class C, size_t N>
void RegisterEventTable(
    CAppEventServBase* centre, C* target,
    const std::pair<int32_t, HRESULT (C::*)(uint32_t, uint32_t, CAppEventParam*)> (&table)[N], int32_t flag) {
  if (!centre) return;
  for (const auto& [id, method] : table) {
    CAppAutoPtr<CAppEventHandler> handler(new CAppEventHandler(method, target));
    if (flag)
      centre->RegisterObserver(id, handler.Get());
    else
      centre->UnregisterObserver(id, handler.Get());
  }
}

// A list of listeners that holds one reference to each listener's object. Adding: E_FAIL without a
// listener; S_OK, nothing added, for one without an object or function or one listed already.
// Removing: E_FAIL for one not listed; its reference goes with it.
template <class Callback>
HRESULT AddHeldCallback(std::vector<Callback>& list, const Callback* callback) {
  if (!callback) return E_FAIL;
  if (!callback->object || !callback->function) return S_OK;
  for (const Callback& c : list)
    if (c == *callback) return S_OK;
  callback->object->AddRef();
  list.push_back(*callback);
  return S_OK;
}

template <class Callback>
HRESULT RemoveHeldCallback(std::vector<Callback>& list, const Callback* callback) {
  if (!callback) return E_FAIL;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (!(*it == *callback)) continue;
    IUnknown* object = it->object;
    list.erase(it);
    if (object) object->Release();
    return S_OK;
  }
  return E_FAIL;
}

}  // namespace MyApp
