#pragma once
// The export dialog over the main window: for the time it is open it owns one export manager (the
// export's photo sets and its processor), holds the computer awake, shows its step pages in one place
// (page 0 the settings, progress and summary; page 1 the review of each result beside its photo),
// asks before it closes while an export runs, shows a first-use hint once and covers itself while the
// originals go to the trash.
//
// The main window opens it with CExportDlg::DoModal; everything the dialog reaches of the program is
// given in ExportDlgServices, so that tests bring their own photo sets, clock, questions and pickers.

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/export/ExportNoUIMgr.h"
#include "app/mainwnd/AppDialogs.h"
#include "app/mainwnd/StyleViewWindow.h"
#include "app/window/UIComponentBase.h"

namespace plat {
class PowerManager;
}

namespace MyApp {

class IAPPFramework;
class KeepAwakeTimer;
class CExportDlg;
class CExportMainPage;
class CExportComparePage;

// Steps of the dialog.
constexpr int32_t kExportStepMain = 0;
constexpr int32_t kExportStepCompare = 1;
constexpr int32_t kExportStepNone = 2;

// The dialog's size, also its smallest.
constexpr int32_t kExportDlgWidth = 1088;
constexpr int32_t kExportDlgHeight = 690;

struct ExportDlgServices {
  // The export's road: photo set, detector, edit pipeline, styles, centre and queue.
  ExportNoUIServices exporting;
  // Sleep lock while the dialog is open and the after-export action (null: neither is offered).
  plat::PowerManager* power = nullptr;  // uncounted
  // A question or note over the dialog (buttons kMsgBox*, icon kMsgIcon*, focus a button): the answer
  // kMsgResult*. Null: the dialog's own message box.
  std::function<int32_t(const std::wstring& text, uint32_t buttons, int32_t icon, uint32_t focus)> ask;
  // Opens a folder in the file manager (null: xdg-open).
  std::function<void(const std::wstring& folder)> openFolder;
  // The local time now (null: the system clock).
  std::function<std::tm()> localTime;
  // The locale the summary's date is written in (none: the user's, from the environment).
  std::optional<std::string> dateLocale;
  // Takes exported photos out of the main window's bin before the originals go (null: nothing more
  // than the photo set's own removal).
  std::function<void(const MediaInfoList& photos)> removeFromBin;
};

// A step page of the dialog.
class CWindowPageBase : public CUIComponentBase {
 public:
  using CUIComponentBase::CUIComponentBase;
  // The keys of the dialog while the page is current; non-zero when the page took the key.
  virtual int32_t OnPreviewKey(const plat::MSG& /*message*/) { return 0; }
};

class CExportDlg : public CAppQulShadowDlg, public IStylePreviewHost {
 public:
  CExportDlg(IAPPFramework* framework, CMainWndMgr* manager, ExportDlgServices services);
  ~CExportDlg() override;

  // Opens the dialog over `owner` and runs it; the end code (always 2), `resultPath` emptied.
  int32_t DoModal(Window* owner, std::wstring* resultPath);

  void ActiveStepPage(int32_t step, int32_t arg, int32_t noActivate, int32_t force);
  CWindowPageBase* FindPage(int32_t step) const;
  CExportMainPage* GetMainPage() const;
  CExportComparePage* GetComparePage() const;
  // Opens the review page on that photo (empty: the result set's current photo, or the first) with its
  // remembered result or, with `firstResult`, its first; 0 when the photo has no written result yet
  // or is not listed.
  int32_t ShowReview(const std::wstring& photoPath, bool firstResult = false);
  int32_t GetCurrentStep() const { return m_step; }
  int32_t CanShowResults() const;
  // The photo grid's result popup: the photo's planned results, and a written one opened in the
  // review (only while the dialog can show results).
  bool GetResults(const std::wstring& photoPath, std::vector<StylePreviewEntry>* out) override;
  bool ShowCompare(const std::wstring& photoPath, int32_t index) override;
  CCompareFileSetMgr* GetCompareSets() const;
  CExportProcessor* GetExportProcessor() const;
  CExportNoUIMgr* GetExportManager() const { return m_exportMgr.get(); }
  void OnClose();
  void ShowCover(int32_t show, const wchar_t* text);
  void ShowHint(int32_t show);

  IAPPFramework* GetAppFramework() const { return m_framework; }
  const ExportDlgServices& Services() const { return m_services; }
  // The question or note of the services (or the dialog's message box).
  int32_t Ask(const std::wstring& text, uint32_t buttons, int32_t icon, uint32_t focus);
  std::wstring LoadText(const char* id) const { return Text(id); }
  // Why the computer may still sleep while the dialog is open; empty while the sleep lock holds.
  const std::string& SleepLockRefusal() const { return m_sleepRefusal; }

  void BindElements() override;
  int32_t OnPreviewMessage(const plat::MSG& message) override;
  void DidCreate() override;
  int32_t CanClose() override;
  void DidClose() override;

 private:
  int32_t InitExportSets();
  CWindowPageBase* CreatePage(int32_t step);
  void DestroyAllPages();
  static void OnCloseClicked(Object* listener, EventManager* sender, EventArgs* args);
  static void OnHintPressed(Object* listener, EventManager* sender, EventArgs* args);
  static void OnHintQuery(Object* listener, EventManager* sender, EventArgs* args);
  static void OnHintKey(Object* listener, EventManager* sender, EventArgs* args);

  IAPPFramework* m_framework;  // uncounted
  ExportDlgServices m_services;
  int32_t m_step = kExportStepNone;
  std::map<int32_t, Ref<CWindowPageBase>> m_pages;
  std::unique_ptr<KeepAwakeTimer> m_keepAwake;
  std::wstring m_resultPath;
  std::unique_ptr<CExportNoUIMgr> m_exportMgr;
  std::string m_sleepRefusal;
};

class CAPPFramework;

// What the main window's export command calls: the dialog over the main window with the running
// program's services, logind's power manager and the photo set's detection; the dialog's end code.
int32_t ShowExportDialog(CAPPFramework& framework, CMainWndMgr* manager, std::wstring* resultPath);

}  // namespace MyApp
