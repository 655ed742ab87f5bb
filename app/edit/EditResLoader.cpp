/*
 * Keeps the shared lists of styles and makeup templates: it fills them on queue tasks and serves
 * lookups from other threads. Init posts the loads, each task calls back into the loader, and the
 * results are published under m_lock, with file reading done while that lock is free. The end of
 * the style load travels as an event through the event centre to OnStylesChanged, which calls the
 * registered listeners; the end of the template load is signalled through m_loaded to WaitLoaded.
 * Custom styles are written to or removed from disk first and the list follows, so a failed file
 * operation leaves the list as it was.
 */
#include "app/edit/EditResLoader.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <fstream>

#include "app/edit/StyleToEngine.h"
#include "app/library/LibraryServices.h"
#include "codec/facade/ImageIOTools.h"
#include "foundation/AppEventHandler.h"
#include "foundation/AppEventServBase.h"
#include "foundation/MyThreadTaskBase.h"
#include "foundation/StringUtils.h"
#include "platform/File.h"
#include "platform/Trash.h"

namespace MyApp {

namespace {

// Compares character by character with case folded, so "Natural" equals "natural". The size test
// must come first: std::equal gets no end for b and would read past a shorter one.
bool SameText(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
           return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
         });
}

// One class serves both loads: the task id chooses the loader method, and with any other id Run
// does nothing and still returns S_OK.
class CLoadEditResThreadTask final : public CMyThreadTaskBase {
 public:
  CLoadEditResThreadTask(CLumetrixEditResLoader* loader, uint32_t taskId)
      : CMyThreadTaskBase(taskId, 0, 0, nullptr, false), m_loader(loader) {}
  HRESULT Run() override {
    if (GetTaskId() == static_cast<uint32_t>(TASK_ID_LOAD_STYLES)) m_loader->LoadStyleRes();
    if (GetTaskId() == static_cast<uint32_t>(TASK_ID_LOAD_FEATUREMODELS)) m_loader->LoadFeatureMode();
    return S_OK;
  }

 private:
  CAppAutoPtr<CLumetrixEditResLoader> m_loader;
};

// The ".ini" files of a folder, in the order the folder lists them.
void ListStyleFiles(const std::string& folder, std::vector<std::string>* out) {
  // The error code keeps a missing or unreadable folder from throwing: the loop just does not
  // start, or stops, and what is already in out stays. Paths are made by plain joining, so folder
  // must end with '/'.
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() < 4 || !it->is_regular_file(ec)) continue;
    // The length test above keeps this subtraction from wrapping. "Look.INI" has 8 characters, the
    // part from index 4 is ".INI", and lowered it matches.
    std::string ext = name.substr(name.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if (ext == ".ini") out->push_back(folder + name);
  }
}

// Why a listed style file is no style at all: empty, or torn (its last line cut off: every style
// file ends with a line break); empty when it is whole.
std::string UnfinishedStyleFile(const std::string& path) {
  // Opened at its end, so tellg gives the size, and in binary, so line breaks are seen as the
  // bytes they are. Only the last byte is judged: for 120 bytes the read is at offset 119.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return "it cannot be read";
  const std::streamoff size = in.tellg();
  if (size <= 0) return "it is empty";
  in.seekg(size - 1);
  char last = 0;
  if (!in.get(last)) return "it cannot be read";
  return last == '\n' || last == '\r' ? std::string() : std::string("it is torn (its last line is cut off)");
}

}  // namespace

CLumetrixEditResLoader::CLumetrixEditResLoader(EditResPaths paths, CMyOperationQueue* queue)
    : m_paths(std::move(paths)), m_queue(queue) {}

// The task carries this loader and the id that Run will switch on. Without a queue the request is
// dropped silently.
void CLumetrixEditResLoader::Post(int32_t taskId) {
  if (!m_queue) return;
  m_queue->AddOperation(new CLoadEditResThreadTask(this, static_cast<uint32_t>(taskId)), false);
}

int32_t CLumetrixEditResLoader::Init(int32_t windowless) {
  // Observing starts before the loads are posted, so the event that ends the style load finds its
  // handler in place.
  RegisterEventObservers(1);
  if (!windowless) {
    Post(TASK_ID_LOAD_STYLES);
  } else {
    std::lock_guard<std::mutex> lock(m_loadedMutex);
    m_hasLoadedEvent = true;
  }
  Post(TASK_ID_LOAD_FEATUREMODELS);
  return 1;
}

int32_t CLumetrixEditResLoader::WaitLoaded() {
  std::unique_lock<std::mutex> lock(m_loadedMutex);
  if (!m_hasLoadedEvent) return 1;
  // The condition covers a load that ended before the wait, a spurious wake-up, and Exit clearing
  // m_hasLoadedEvent. The result is 1 in each case, so it does not tell a finished load from a
  // shutdown.
  m_loadedSignal.wait(lock, [&] { return m_loaded || !m_hasLoadedEvent; });
  return 1;
}

HRESULT CLumetrixEditResLoader::AddChangeCallback(const tagNotifyCallback* callback) {
  return AddHeldCallback(m_callbacks, callback);
}

HRESULT CLumetrixEditResLoader::RemoveChangeCallback(const tagNotifyCallback* callback) {
  return RemoveHeldCallback(m_callbacks, callback);
}

void CLumetrixEditResLoader::NotifyChanged(int32_t id) {
  // A copy, each object held while the calls run: a callback may add or remove callbacks.
  std::vector<tagNotifyCallback> calls = m_callbacks;
  // Every object in the copy is held, also those with another id, so the last loop can release the
  // same set. A callback removed by an earlier one is still called in this round; one added waits
  // for the next.
  for (const tagNotifyCallback& c : calls) c.object->AddRef();
  for (const tagNotifyCallback& c : calls)
    if (c.id == id) c.function(c.object, id);
  for (const tagNotifyCallback& c : calls) c.object->Release();
}

void CLumetrixEditResLoader::RegisterEventObservers(int32_t flag) {
  // Repeating the current state does nothing, so handlers are not registered twice. Without an
  // event centre m_observing stays false.
  if (!m_centre || (flag != 0) == m_observing) return;
  for (int32_t id : {MSGWND_EVENT_STYLES_CHANGED, MSGWND_EVENT_CUSTOM_STYLES_CHANGED}) {
    CAppAutoPtr<CAppEventHandler> handler(
        new CAppEventHandler(&CLumetrixEditResLoader::OnStylesChanged, this));
    if (flag)
      m_centre->RegisterObserver(id, handler.Get());
    else
      m_centre->UnregisterObserver(id, handler.Get());
  }
  m_observing = flag != 0;
}

// Also runs for the event LoadStyleRes posts. Since NotifyChanged compares ids, a listener
// registered under MSGWND_EVENT_CUSTOM_STYLES_CHANGED is not reached from here.
HRESULT CLumetrixEditResLoader::OnStylesChanged(uint32_t, uint32_t, CAppEventParam*) {
  NotifyChanged(MSGWND_EVENT_STYLES_CHANGED);
  return E_FAIL;  // the next observer of the event is served too
}

void CLumetrixEditResLoader::Exit() {
  // Observing ends first, so no change event is delivered to callbacks whose objects are released
  // next. Belongs on the UI thread, as it touches m_callbacks.
  RegisterEventObservers(0);
  for (const tagNotifyCallback& c : m_callbacks) c.object->Release();
  m_callbacks.clear();
  {
    std::lock_guard<std::mutex> lock(m_loadedMutex);
    m_hasLoadedEvent = false;  // a waiter is let go
  }
  m_loadedSignal.notify_all();
  CAppAutoLock lock(m_lock);
  m_styles.clear();
  m_templates.clear();
  m_styleFiles.clear();
}

void CLumetrixEditResLoader::LoadStyleRes() {
  // Saves of a custom style killed before their rename left their temporary files: gone now.
  if (!m_paths.customStyleFolder.empty())
    plat::RemoveAtomicWriteLeftovers(Utf8ToWide(m_paths.customStyleFolder));
  std::vector<std::string> files;
  ListStyleFiles(m_paths.programFolder + "PresetStyle/", &files);
  ListStyleFiles(m_paths.customStyleFolder, &files);
  std::vector<std::string> whole, skipped;
  for (const std::string& path : files) {
    // Checked before loading because LoadStyleRecord makes a style of whatever it is given: an
    // empty file would otherwise show up as a style with default values.
    const std::string why = UnfinishedStyleFile(path);
    if (why.empty()) {
      whole.push_back(path);
      continue;
    }
    skipped.push_back("style file " + path + " skipped: " + why);
    std::fprintf(stderr, "LumetrixEdit: %s\n", skipped.back().c_str());
  }
  {
    CAppAutoLock lock(m_lock);
    m_styleFiles = whole;
    m_skipped = skipped;
  }
  // m_lock is free here; AddStyleRecord takes it just to append. A lookup during the load can
  // therefore see part of the list, and styles already listed stay.
  for (const std::string& path : whole) LoadStyleRecord(path, nullptr, nullptr);
  // The list is whole now: whoever shows it is told on the UI thread.
  if (m_centre) m_centre->PostEvent(MSGWND_EVENT_STYLES_CHANGED, 0, 0, nullptr);
}

void CLumetrixEditResLoader::LoadFeatureMode() {
  CAppAutoPtr<CImageIOTools> tools(new CImageIOTools());
  for (int32_t kind = 0; kind < kTemplateKindCount; ++kind) {
    CAppAutoPtr<CCfgTemplateArray> array(new CCfgTemplateArray(kind, m_paths.programFolder));
    // Filled before it enters the map, so GetTemplateArray hands out either a filled array or
    // none, and readers do not wait for the file work.
    array->Fill(tools.Get());
    CAppAutoLock lock(m_lock);
    m_templates[kind] = array;
  }
  {
    std::lock_guard<std::mutex> lock(m_loadedMutex);
    m_loaded = true;
  }
  m_loadedSignal.notify_all();
}

void CLumetrixEditResLoader::LoadStyleRecord(const std::string& path, CStyleResource** out,
                                             StyleFileFindings* findings) {
  tagStyleParam block = tagStyleParam::MakeDefault();
  StyleFileHeader header;
  // A file that cannot be read still becomes a style, with the scratch values.
  ReadStyleFile(path, &block, &header, findings);
  AddStyleRecord(path, block, header, out);
}

int32_t CLumetrixEditResLoader::AddStyleRecord(const std::string& path, const tagStyleParam& block,
                                               const StyleFileHeader& header, CStyleResource** out) {
  CAppAutoPtr<CStyleResource> style(new CStyleResource(block));
  style->SetStyleType(header.styleType);
  style->SetActionId(header.actionId);
  style->SetPath(Utf8ToWide(path));
  style->SetName(header.customName.c_str());
  style->SetResId(header.resId);
  // A preset's display name comes from its RESID through the main window's string table; the
  // program without a window has none, so it stays empty.
  if (!header.resId.empty()) style->SetName(L"");
  {
    CAppAutoLock lock(m_lock);
    // No check for an equal name: two files with one name give two entries, and the lookups by
    // name take the first.
    m_styles.push_back(style);
  }
  // The list has its own reference by now, so Detach passes this one to the caller; detaching
  // before the append would list an empty entry.
  if (out) *out = style.Detach();
  return 1;
}

// An unreadable file still gives 1 and a style with default values; findings or ReadStyleFile tell
// more. A pointer already in *out is overwritten, not released.
int32_t CLumetrixEditResLoader::LoadStyleFile(const std::string& path, CStyleResource** out,
                                              StyleFileFindings* findings) {
  if (!out) return 0;
  LoadStyleRecord(path, out, findings);
  return *out ? 1 : 0;
}

// The caller must hold m_lock, and the index is good only while it does. With "Soft" and "Warm"
// listed, "warm" gives 1. Styles with a RESID have an empty name, so an empty name finds the first
// of them.
int32_t CLumetrixEditResLoader::FindIndexLocked(const std::wstring& name) {
  for (size_t i = 0; i < m_styles.size(); ++i) {
    if (!m_styles[i]) return -1;
    if (SameText(m_styles[i]->GetName(), name)) return static_cast<int32_t>(i);
  }
  return -1;
}

HRESULT CLumetrixEditResLoader::FindStyleByName(CStyleResource** out, const std::wstring& name) {
  // *out must be null on entry. A name that is not found also returns S_OK, so callers have to
  // test the pointer.
  if (!out || *out) return E_FAIL;
  CAppAutoLock lock(m_lock);
  for (const auto& style : m_styles)
    if (style && SameText(style->GetName(), name)) {
      *out = style.Get();
      // Taken while the lock is held; otherwise a deletion on another thread could free the style
      // before the caller owns it.
      style->AddRef();
      break;
    }
  return S_OK;
}

int32_t CLumetrixEditResLoader::StyleNameExists(const wchar_t* name) {
  if (!name) return 0;
  CAppAutoLock lock(m_lock);
  return FindIndexLocked(name) >= 0 ? 1 : 0;
}

void CLumetrixEditResLoader::GetStylesByType(int32_t styleType,
                                             std::vector<CAppAutoPtr<CStyleResource>>* out) {
  if (!out) return;
  out->clear();
  CAppAutoLock lock(m_lock);
  for (const auto& style : m_styles)
    if (style && style->GetStyleType() == styleType) out->push_back(style);
}

HRESULT CLumetrixEditResLoader::GetTemplateArray(int32_t kind, CCfgTemplateArray** out) {
  // Valid kinds run from 0 to kTemplateKindCount - 1. Before the background load reaches a kind
  // the answer is S_OK with *out still null.
  if (kind < 0 || kind >= kTemplateKindCount || !out || *out) return E_FAIL;
  CAppAutoLock lock(m_lock);
  const auto it = m_templates.find(kind);
  if (it != m_templates.end() && it->second) {
    *out = it->second.Get();
    (*out)->AddRef();
  }
  return S_OK;
}

HRESULT CLumetrixEditResLoader::CreateCustomStyle(const wchar_t* name, const std::string& path,
                                                  const tagStyleParam* block, CStyleResource** out,
                                                  int32_t actionId) {
  if (!name || path.empty() || !block || !out) return E_FAIL;
  StyleFileHeader header;
  header.styleType = kStyleTypeCustom;
  header.actionId = actionId;
  header.customName = name;
  // The file comes first: when it cannot be written, the list and *out are untouched.
  if (!WriteStyleFile(path, *block, header)) return E_FAIL;
  CAppAutoPtr<CStyleResource> style(new CStyleResource(*block));
  style->SetStyleType(kStyleTypeCustom);
  style->SetName(name);
  style->SetPath(Utf8ToWide(path));
  CAppAutoLock lock(m_lock);
  // The match ignores case and style type, so creating "natural" takes a listed "Natural" out,
  // preset or custom. Search, removal and append share one lock, so no reader finds the name
  // missing in between.
  const int32_t old = FindIndexLocked(name);
  if (old >= 0) m_styles.erase(m_styles.begin() + old);  // its file stays
  m_styles.push_back(style);
  *out = style.Detach();
  return S_OK;
}

// Rewrites the file only, with the type, action id and name the style has now; the style object
// and the list are not changed.
HRESULT CLumetrixEditResLoader::UpdateStyle(CStyleResource* style, const tagStyleParam* block) {
  if (!style || !block) return E_FAIL;
  StyleFileHeader header;
  header.styleType = style->GetStyleType();
  header.actionId = style->GetActionId();
  header.customName = style->GetName();
  return WriteStyleFile(WideToUtf8(style->GetPath()), *block, header) ? S_OK : E_FAIL;
}

HRESULT CLumetrixEditResLoader::DeleteStyle(const wchar_t* name, std::string* why) {
  if (!name) return E_FAIL;
  // The style of exactly this name: a preset "Natural" is not a custom "natural".
  CAppAutoPtr<CStyleResource> style;
  {
    CAppAutoLock lock(m_lock);
    for (const auto& s : m_styles)
      if (s && s->GetName() == name) {
        // Holds the style beyond the lock, so it stays alive for the other overload. A name that
        // is not listed counts as deleted: S_OK.
        style = s;
        break;
      }
  }
  return style ? DeleteStyle(style.Get(), why) : S_OK;
}

// The caller needs its own reference: the lock is released between the steps, and another thread
// may drop the list's one meanwhile.
HRESULT CLumetrixEditResLoader::DeleteStyle(CStyleResource* style, std::string* why) {
  if (!style) return E_FAIL;
  {
    CAppAutoLock lock(m_lock);
    if (std::none_of(m_styles.begin(), m_styles.end(), [&](const auto& s) { return s.Get() == style; }))
      return S_OK;  // not listed (any more)
  }
  // Its file goes to the trash, never unlinked: a style deleted by mistake can be restored. A file
  // that cannot go there keeps its style listed.
  const std::string path = WideToUtf8(style->GetPath());
  std::error_code ec;
  // symlink_status looks at a link itself, so a link whose target is gone is still moved to the
  // trash. A style without a path, or whose file is already gone, simply leaves the list.
  if (!path.empty() && std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
    std::string reason;
    if (!plat::MoveToTrash(path, &reason)) {
      if (why) *why = reason;
      return E_FAIL;
    }
  }
  CAppAutoLock lock(m_lock);
  // Searched again by pointer, because the list may have changed while the file was being moved;
  // if the style is gone already, nothing is erased.
  m_styles.erase(
      std::remove_if(m_styles.begin(), m_styles.end(), [&](const auto& s) { return s.Get() == style; }),
      m_styles.end());
  return S_OK;
}

std::vector<std::string> CLumetrixEditResLoader::SkippedStyleFiles() {
  CAppAutoLock lock(m_lock);
  return m_skipped;
}

// A momentary value: it grows while LoadStyleRes is still appending.
size_t CLumetrixEditResLoader::StyleCount() {
  CAppAutoLock lock(m_lock);
  return m_styles.size();
}

}  // namespace MyApp
