#pragma once
// The headless bench of the side panel tests: the side panel's markup in a headless window, a photo
// set of a few photo records (no files: the panels only read and write their styles and spots), and
// an edit screen of the test's own that records every request the panels make of it.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/framework/Interfaces.h"
#include "app/library/LibraryServices.h"
#include "app/library/MediaFileSetMgr.h"
#include "app/library/MediaInfo.h"
#include "app/panels/CustomPanel.h"
#include "app/panels/PanelHost.h"
#include "app/window/tests/WindowFixture.h"
#include "platform/Text.h"
#include "platform/tests/TempDir.h"

namespace paneltest {

using namespace apptest;
using MyApp::CMediaFileSetMgr;
using MyApp::CMediaInfo;
using MyApp::tagStyleParam;

// User settings in memory.
class MemoryProfile final : public MyApp::CUnknownObject<MyApp::IAPPProfile> {
 public:
  HRESULT InternalQueryInterface(MyApp::REFIID iid, void** out) override { return AnswerUnknown(iid, out); }
  int32_t GetAppInt(const char*, const char*, int32_t d) override { return d; }
  int32_t GetAppString(const char*, const char*, const char* d, std::string& v) override {
    v = d ? d : "";
    return 0;
  }
  int32_t GetUserInt(const char* section, const char* key, int32_t d) override;
  int32_t GetUserString(const char*, const char*, const char* d, std::string& v) override {
    v = d ? d : "";
    return 0;
  }
  int32_t SetUserInt(const char* section, const char* key, int32_t value) override;
  int32_t SetUserString(const char*, const char*, const char*) override { return 1; }
  bool FlushUser() override {
    flushed = ints;
    return true;
  }
  std::map<std::string, int32_t> ints;     // "section/key"
  std::map<std::string, int32_t> flushed;  // `ints` at the last FlushUser: what the file holds
};

// The edit screen as the panels see it: every request is written to `log` as a short line.
class FakeEditScreen : public MyApp::ISidePanelHost {
 public:
  FakeEditScreen();
  ~FakeEditScreen() override;

  CMediaInfo* GetCurrentPhoto() override;
  CMediaFileSetMgr* GetPhotoSet() override { return set.Get(); }
  MyApp::CLumetrixEditResLoader* GetEditResLoader() override { return loader; }
  bool HasMainFrame() override { return mainFrame; }
  bool HasEditProcessor() override { return processor; }
  int32_t EditCurrentPhoto(int32_t kind, const tagStyleParam* block, int32_t synchronous,
                           int32_t force) override;
  int32_t EditCurrentPhotoSpotsOnly(int32_t synchronous) override;
  void UpdateBinItem(const std::wstring&) override { ++binUpdates; }
  void RefreshVisibleBinItems() override { log.push_back("bin refresh"); }
  void UpdateCommandStates() override { ++commandUpdates; }
  void ShowWaitMessage(int32_t show, const std::wstring& text) override;
  void AddWheelElement(PubQuillon::Element* e) override { wheel.push_back(e); }
  void RemoveWheelElement(PubQuillon::Element* e) override;
  int32_t ShowDeleteWarning(int32_t kind) override;
  void ShowStartGuideSteps(int32_t first, int32_t last) override;
  void ShowSkinSelectDlg() override { log.push_back("skin area"); }
  int32_t ShowMessageBox(const std::wstring& text, uint32_t buttons, int32_t icon) override;
  MyApp::IAPPProfile* GetProfile() override { return hasProfile ? profile.Get() : nullptr; }
  std::wstring LoadString(const char* id) override;
  void ReportUsage(int32_t action, int32_t value) override;
  int32_t ParseNumberInRange(int32_t fallback, const wchar_t* text, int32_t minimum, int32_t maximum,
                             const wchar_t* suffix, int32_t* error) override;
  std::string GetCustomStyleFolder() override { return customFolder; }
  std::wstring GetUiFile(const wchar_t* name) override { return UiFile("") + name; }
  HRESULT AddTimerCallback(const MyApp::TimerCallbackInfo* info, uint32_t ms) override;
  HRESULT RemoveTimerCallback(const MyApp::TimerCallbackInfo* info) override;
  // Runs the callbacks of the timers whose interval is up after `ms` more milliseconds; a callback
  // that removes its own timer is not run again.
  void AdvanceTimers(uint32_t ms);
  PubQuillon::Application* GetUIApplication() override { return application; }
  PubQuillon::Window* GetMainWindow() override { return mainWindow; }

  // Adds `count` photo records (faces ready) and makes the first one current.
  void AddPhotos(int count);
  CMediaInfo* Photo(int index);
  void SetCurrent(int index);
  // The log's lines that start with `prefix`.
  std::vector<std::string> Lines(const std::string& prefix) const;

  // A library of its own, so that what the panels store (spot lists) is kept as in the program.
  plat::test::TempDir libraryFolder;
  MyApp::CLibraryServices services{plat::Utf8ToWide(libraryFolder.path())};
  MyApp::CAppAutoPtr<CMediaFileSetMgr> set;
  MyApp::CAppAutoPtr<MemoryProfile> profile;
  MyApp::CLumetrixEditResLoader* loader = nullptr;  // uncounted: the test owns it
  PubQuillon::Application* application = nullptr;
  PubQuillon::Window* mainWindow = nullptr;
  bool mainFrame = true;
  bool processor = true;
  bool hasProfile = true;
  int32_t warningAnswer = 1;
  int32_t messageAnswer = 1;
  int binUpdates = 0;
  int commandUpdates = 0;
  std::vector<PubQuillon::Element*> wheel;
  struct Timer {
    MyApp::TimerCallbackInfo info;
    uint32_t interval;
    uint32_t elapsed;
  };
  std::vector<Timer> timers;
  std::string customFolder;
  // Resource texts by id, then those of `resourceText` (when set); any other id's text is the id itself.
  std::map<std::string, std::wstring> strings;
  std::function<std::wstring(const char*)> resourceText;
  std::vector<std::string> log;
  // Called with every effect edit's request when set (its answer is the request's).
  std::function<int32_t(int32_t kind, const tagStyleParam* block, int32_t synchronous, int32_t force)> onEdit;
  // The blocks of the effect edits, in order.
  std::vector<tagStyleParam> edited;
};

// The side panel's markup in a 320 x 1000 window beside the owner window.
class SidePanelTest : public AppWindowTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The element of that name in the side panel (no reference added).
  PubQuillon::Element* Named(const char* name) const;
  template <class T>
  T* Named(const char* name) const {
    return dynamic_cast<T*>(Named(name));
  }
  // A click on a check box as the user makes it: it toggles and raises Clicked.
  void ClickCheck(const char* name);
  // A finished drag of a slider to `value` (the thumb was released there).
  void DragSlider(const char* name, int value);

  FakeEditScreen edit;
  Window* panelWindow = nullptr;
  Element* root = nullptr;  // the side panel's root (the window holds it)
};

// The side panel with its custom panel created over the edit screen.
class EffectPanelTest : public SidePanelTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The current photo's block (null without a style).
  const tagStyleParam* Block();

  Ref<MyApp::CCustomPanel> panel;
};

}  // namespace paneltest
