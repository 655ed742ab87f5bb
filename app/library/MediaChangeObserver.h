#pragma once
// The observers of a media set: entries registered per change code, told of changes on the UI
// thread. A change raised with a source is not delivered to the entries of that source; source 0
// delivers nothing. Delivery walks a snapshot, so callbacks may add or remove entries.

#include <cstdint>
#include <string>
#include <vector>

#include "app/framework/AppEvents.h"
#include "foundation/AppEventParam.h"
#include "foundation/UnknownImp.h"

namespace MyApp {

// Change codes.
constexpr int32_t MEDIA_CHANGE_CURRENTFILE_CHANGE = 1;
constexpr int32_t MEDIA_CHANGE_FILE_REMOVE = 3;
constexpr int32_t MEDIA_CHANGE_THUMBLOAD_FINISH = 6;
constexpr int32_t MEDIA_CHANGE_ORGIMAGELOAD_FINISH = 7;
constexpr int32_t MEDIA_CHANGE_ADD_FIRSTFILE = 8;
constexpr int32_t MEDIA_CHANGE_BEGIN_PARSEFILE = 9;
constexpr int32_t MEDIA_CHANGE_PROGRESS_ENUMDIR = 10;
constexpr int32_t MEDIA_CHANGE_FINISH_PARSEFILE = 11;
constexpr int32_t MEDIA_CHANGE_FINISH_PARSEALL = 12;

// Source ids of the components that observe sets.
constexpr int32_t kSourceSet = 1;
constexpr int32_t kSourcePhotoBin = 3;
constexpr int32_t kSourceEditView = 4;
constexpr int32_t kSourceFaceDetector = 6;
constexpr int32_t kSourceMainWindow = 9;

// The notification record of the photo-set events and of change codes 6 to 12.
struct tagMEDIASET_NOTIFY_INFO {
  std::wstring path;       // the file (or folder) the event is about
  std::wstring firstPath;  // the photo to show first, when there is one
  int32_t position = 0;    // 1-based position in the parse pass
  int32_t queued = 0;
  int32_t added = 0;
  int32_t tooSmall = 0;
  int32_t tooLarge = 0;
  int32_t unsupported = 0;
  int32_t origin = 0;
  int32_t walk = 0;
  int32_t recursive = 0;
  int32_t reserved = 0;
};

// The record carried by a parameter; throws L"Invalid cast!" for a parameter without one.
const tagMEDIASET_NOTIFY_INFO& NotifyInfoOf(CAppEventParam* param);

// (listener, code, first, second, parameter, set kind, stop word) -> ignored.
using MediaChangeProc = int32_t (*)(IUnknown* listener, int32_t code, uint32_t first, uint32_t second,
                                    CAppEventParam* param, int32_t setKind, int32_t* stop);

struct tagMediaObserverEntry {
  IUnknown* listener;  // one reference held by the list
  MediaChangeProc callback;
  int32_t code;
  int32_t source;
  bool operator==(const tagMediaObserverEntry& o) const {
    return listener == o.listener && callback == o.callback && code == o.code && source == o.source;
  }
};

class CMediaChangeObserver {
 public:
  explicit CMediaChangeObserver(int32_t setKind) : m_setKind(setKind) {}
  virtual ~CMediaChangeObserver() { RemoveAllObservers(); }
  CMediaChangeObserver(const CMediaChangeObserver&) = delete;
  CMediaChangeObserver& operator=(const CMediaChangeObserver&) = delete;

  virtual HRESULT AddObserver(const tagMediaObserverEntry* entry);
  virtual HRESULT RemoveObserver(const tagMediaObserverEntry* entry);
  virtual HRESULT NotifyChange(int32_t code, int32_t source, uint32_t first, uint32_t second,
                               CAppEventParam* param);
  void RemoveAllObservers();
  size_t ObserverCount() const { return m_entries.size(); }

 private:
  std::vector<tagMediaObserverEntry> m_entries;
  int32_t m_setKind;
};

}  // namespace MyApp
