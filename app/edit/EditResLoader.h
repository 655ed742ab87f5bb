#pragma once
// The edit resources of the program: the list of preset and custom styles and the nine makeup
// template arrays, read in the background. The program without a window loads only the templates
// and reads the one style file it was given (LoadStyleFile) after WaitLoaded.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/edit/MakeupTemplates.h"
#include "app/edit/StyleFile.h"
#include "app/edit/StyleResource.h"
#include "app/framework/AppEvents.h"
#include "foundation/AppAutoPtr.h"
#include "foundation/AppLock.h"
#include "foundation/MyOperationQueue.h"
#include "foundation/UnknownImp.h"

namespace MyApp {

constexpr int32_t MSGWND_EVENT_STYLES_CHANGED = 20000107;
constexpr int32_t MSGWND_EVENT_CUSTOM_STYLES_CHANGED = 20000108;

// Where the loader finds its files and runs its loads.
struct EditResPaths {
  std::string programFolder;      // ends with '/': "PresetStyle/", "featuremodel/"
  std::string customStyleFolder;  // ends with '/': the user's "Customstyle3/"
};

class CAppEventServBase;
class CAppEventParam;

class CLumetrixEditResLoader final : public CUnknownObject<IUnknown> {
 public:
  // A listener of changes of the style list, called on the UI thread as function(object, id); the
  // object is held while registered.
  struct tagNotifyCallback {
    IUnknown* object = nullptr;
    void (*function)(IUnknown* object, int32_t id) = nullptr;
    int32_t id = 0;
    bool operator==(const tagNotifyCallback& o) const {
      return object == o.object && function == o.function && id == o.id;
    }
  };

  // The queue (no reference added) runs the loads; without one nothing is loaded in the background.
  CLumetrixEditResLoader(EditResPaths paths, CMyOperationQueue* queue);
  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }

  // The UI thread's event service (uncounted): the style list's change events arrive there, and
  // the background style load announces its end through it. Set before Init.
  void SetEventCentre(CAppEventServBase* centre) { m_centre = centre; }
  // Posts the style load (windowed) and the template load; windowless makes the loaded event.
  int32_t Init(int32_t windowless);
  // E_FAIL for null; a record equal to a listed one, or without object or function, is not added.
  HRESULT AddChangeCallback(const tagNotifyCallback* callback);
  // E_FAIL when no listed record is equal.
  HRESULT RemoveChangeCallback(const tagNotifyCallback* callback);
  // Calls, on a copy of the list, every callback registered with this id.
  void NotifyChanged(int32_t id);
  // Observes (1) or stops observing (0) the two change events at the event service; either one
  // tells the listeners of MSGWND_EVENT_STYLES_CHANGED.
  void RegisterEventObservers(int32_t flag);
  // 1 once the templates are loaded (at once with a window).
  int32_t WaitLoaded();
  void Exit();

  HRESULT FindStyleByName(CStyleResource** out, const std::wstring& name);
  int32_t StyleNameExists(const wchar_t* name);
  void GetStylesByType(int32_t styleType, std::vector<CAppAutoPtr<CStyleResource>>* out);
  HRESULT GetTemplateArray(int32_t kind, CCfgTemplateArray** out);
  // Builds a style from one file and appends it to the list; 1 with `out` set. What the file held
  // that was capped or ignored is added to `findings`.
  int32_t LoadStyleFile(const std::string& path, CStyleResource** out, StyleFileFindings* findings = nullptr);
  // The same for a file the caller has read already (ReadStyleFile): its block and header.
  int32_t AddStyleRecord(const std::string& path, const tagStyleParam& block, const StyleFileHeader& header,
                         CStyleResource** out);
  HRESULT CreateCustomStyle(const wchar_t* name, const std::string& path, const tagStyleParam* block,
                            CStyleResource** out, int32_t actionId);
  HRESULT UpdateStyle(CStyleResource* style, const tagStyleParam* block);
  // Deletes the style of exactly this name (letter case counts), as DeleteStyle of the object.
  HRESULT DeleteStyle(const wchar_t* name, std::string* why = nullptr);
  // Deletes exactly this style: its file goes to the trash (never unlinked), then it leaves the
  // list. E_FAIL, the style kept and `why` saying why, when the file cannot go to the trash.
  HRESULT DeleteStyle(CStyleResource* style, std::string* why = nullptr);

  // The background loads (tasks 20000050 and 20000051). Empty and torn style files are skipped,
  // each with a line on standard error, and kept for SkippedStyleFiles.
  void LoadStyleRes();
  // One line per style file the last LoadStyleRes skipped, and why.
  std::vector<std::string> SkippedStyleFiles();
  void LoadFeatureMode();

  size_t StyleCount();

 private:
  ~CLumetrixEditResLoader() override = default;
  void LoadStyleRecord(const std::string& path, CStyleResource** out, StyleFileFindings* findings);
  // Index of the first style named `name` (ignoring case) before the first empty entry; -1 if none.
  int32_t FindIndexLocked(const std::wstring& name);
  void Post(int32_t taskId);
  HRESULT OnStylesChanged(uint32_t wparam, uint32_t lparam, CAppEventParam* param);

  EditResPaths m_paths;
  CAppAutoPtr<CMyOperationQueue> m_queue;  // held: the queues shut down before the loader stops
  CAppLock m_lock;                         // the style list and the template map
  std::vector<CAppAutoPtr<CStyleResource>> m_styles;
  std::vector<std::string> m_styleFiles;
  std::vector<std::string> m_skipped;  // lines for the style files the last load skipped
  std::map<int32_t, CAppAutoPtr<CCfgTemplateArray>> m_templates;
  // The loaded event of the program without a window (manual reset).
  std::mutex m_loadedMutex;
  std::condition_variable m_loadedSignal;
  bool m_hasLoadedEvent = false;
  bool m_loaded = false;
  CAppEventServBase* m_centre = nullptr;  // uncounted
  bool m_observing = false;
  std::vector<tagNotifyCallback> m_callbacks;  // UI thread only
};

// A change listener for an owner that is not a COM-style object: it calls `changed` until Drop.
class CStyleListListener final : public CUnknownObject<IUnknown> {
 public:
  explicit CStyleListListener(std::function<void()> changed) : m_changed(std::move(changed)) {}
  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }
  CLumetrixEditResLoader::tagNotifyCallback Record(int32_t id) {
    return {this, &CStyleListListener::Call, id};
  }
  void Drop() { m_changed = nullptr; }

 private:
  ~CStyleListListener() override = default;
  static void Call(IUnknown* object, int32_t) {
    auto* self = static_cast<CStyleListListener*>(object);
    if (self->m_changed) self->m_changed();
  }
  std::function<void()> m_changed;
};

}  // namespace MyApp
