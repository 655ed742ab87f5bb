#pragma once
// The main window of the desktop program and the owner of what hangs off it: the title bar, the start
// page while no photo is open, the stand-in of the edit screen once one is, the import-progress
// dialog, opening photos and folders (the open dialogs, files dropped on the window, paths from the
// command line and from a second start), the keyboard filter of the main loop, and on close the
// window placement written to the user configuration and everything taken down in a fixed order.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/mainwnd/AppResources.h"
#include "app/mainwnd/EditScreen.h"
#include "app/mainwnd/MenuStateRules.h"
#include "app/window/MyQulDlg.h"
#include "foundation/AppAutoPtr.h"

namespace MyApp {

class CAppEventServBase;
class CAppEventParam;

class IAPPFramework;
class IAPPProfile;
class IAPPFileExtServ;
class CMediaFileSetMgr;
class CModelFileSetMgr;
class CStartPage;
class CImportDlg;
class CStartGuidMgr;
class CAppEventParam;
class CDragDropHandler;
class CFaceDetetor;
class CEditProcessorMgr;
class CAppMenu;
class IMenuFrame;
class CMyThreadCheckUpdate;
struct PickerProblem;
class CMediaInfo;

// The edit view's switch to a photo: nothing when it is shown already (`skip`); else the path the view
// remembers as the one it shows, and whether the wait message goes up, with the text of `waitTextId`
// (null: no text).
struct ViewPhotoSwitch {
  bool skip = false;
  std::wstring shownPath;
  bool showWait = false;
  const char* waitTextId = nullptr;
};
// The switch for `photo`, given the path shown now and the force flag.
using ViewPhotoSwitchRule =
    std::function<ViewPhotoSwitch(CMediaInfo* photo, const std::wstring& shownPath, bool force)>;

// What the main window works with; the framework service fills it, tests bring their own.
struct MainWndEnvironment {
  IAPPFramework* framework = nullptr;  // uncounted: profile, file types, usage reports, title
  CMediaFileSetMgr* photoSet = nullptr;
  CModelFileSetMgr* sampleSet = nullptr;
  CFaceDetetor* faceDetector = nullptr;        // uncounted; null: no detection
  CEditProcessorMgr* editProcessor = nullptr;  // uncounted; null: no retouching
  // Makes the edit screen; empty: the global one of SetEditScreenFactory, and without it the window
  // shows the current photo on its own.
  EditScreenFactory editScreen;
  std::wstring uiFolder;                           // the program folder's "UI/"
  PubQuillon::Application* application = nullptr;  // null: the window makes the UI application
  // Sets the framework's exiting flag (workers read it) when the window closes.
  std::function<void()> setExiting;
  // Opens a web page in the desktop's browser (the framework's shell open); tests bring their own.
  std::function<bool(const std::wstring&)> shellOpen;
  // The UI thread's event service (uncounted): the update state events arrive there. Null: none.
  CAppEventServBase* notifications = nullptr;
  // The window's own file handling: the start page, dropped files, Ctrl+O and the start files, and the
  // question before closing with unsaved edits. Off for a window that works on one photo it was given
  // (the plug-in edition): it opens nothing and closes without asking.
  bool withFiles = true;
  // The edit view's switch to a photo for a window whose photo is not a file (the plug-in edition);
  // empty: the program's own.
  ViewPhotoSwitchRule viewPhotoSwitch;
};

// The minimum size of the main window and its default restored size (logical units).
inline constexpr int32_t kMainMinWidth = 1088;
inline constexpr int32_t kMainMinHeight = 690;

// Observer source id of the main window manager.
inline constexpr int32_t kObserverMainWindow = 9;

class CMainWndMgr : public CMyQulMainWindow {
 public:
  explicit CMainWndMgr(MainWndEnvironment environment);
  ~CMainWndMgr() override;

  // Creates the window (saved placement, the start files kept for InitMainWnd); 1 or 0.
  int32_t CreateMainWnd(int32_t showCommand, const std::vector<std::wstring>& startFiles);
  // Creates and runs until the window closes; non-zero when it was created.
  int32_t Run(int32_t showCommand, const std::vector<std::wstring>& startFiles);
  int32_t InitMainWnd();
  int32_t UnInitMainWnd();
  int32_t ConfirmExit();
  int32_t ActivateMainWindow();
  // Full screen on (1): "Dpn_Main" hidden and the window over the whole screen; off (0): back to the
  // work area (maximised) or to where it was.
  void SetFullScreen(int32_t on);
  void SwitchFullScreenWindow(int32_t on);
  int32_t IsFullScreen() const { return m_fullScreen ? 1 : 0; }
  // The whole screen while full screen, else the desktop's work area.
  void GetWorkArea(ScreenRect* out) override;

  // Opening photos.
  void OpenPhotosDialog();
  void OpenFolderDialog();
  // Files and (the first) folder of `paths`.
  HRESULT OpenFiles(const std::vector<std::wstring>& paths, int32_t flag);
  HRESULT OpenFolderPath(const std::wstring& folder, int32_t recursive, int32_t flag);
  // A second start's paths: opened now, or, while a dialog is up, kept (with any others that come)
  // until it has closed; S_OK when kept, else what OpenFiles answers.
  HRESULT OpenHandedOverFiles(const std::vector<std::wstring>& paths);
  int32_t IsReadyForFiles() const { return m_openDialog ? 0 : 1; }
  // Clears the open-dialog flag, focuses the viewer and opens what a second start handed over
  // meanwhile.
  void RestoreViewFocus();
  void SetOpenDialogFlag(int32_t on) { m_openDialog = on; }
  int32_t GetOpenDialogFlag() const { return m_openDialog; }

  // Components.
  void CreateStartPage();
  void ShowStartPage(int32_t show);
  CImportDlg* CreateImportDialog();
  CStartGuidMgr* GetStartGuide();
  // The guide when it was made, without making it.
  CStartGuidMgr* PeekStartGuide() const { return m_startGuide.Get(); }
  // The keyboard focus to the edit screen's viewer while the edit screen shows.
  void FocusEditScreenViewer();
  // The edit screen put away and the start page shown (the photo set lost its last photo).
  void ShowStartPageForEmptySet();
  // The product's FAQ page (the program configuration's "HelpPages"/"FAQ" or the maker's), as F1 and
  // Help > FAQ open it.
  void OpenFaqPage();
  CStartPage* GetStartPage() const { return m_startPage.Get(); }
  CImportDlg* GetImportDialog() const { return m_importDlg.Get(); }
  int32_t IsMainFrameActive() const { return m_frameActive; }
  IEditScreen* GetEditScreen() const { return m_editScreen; }

  // The menu bar.
  void CreateMenus();
  void ReleaseMenus();
  // Enables the items of all five menus for the current state; E_FAIL when a menu had nothing to
  // base its states on.
  HRESULT UpdateMenuStates();
  MenuStateInput GatherMenuState() const;
  void RunMenuAction(MenuAction action);
  CAppMenu* GetAppMenu(AppMenu kind) const;
  // The edit screen's share of the menus (null while there is none); uncounted.
  void SetMenuFrame(IMenuFrame* frame) { m_menuFrame = frame; }
  int32_t IsSpotToolActive() const;
  // The export dialog's entry point: runs the dialog modally over the main window, fills in the photo
  // to show afterwards and answers the dialog's end code. Empty leaves "Export photos..." disabled.
  using ExportEntry = std::function<int32_t(std::wstring* resultPath)>;
  void SetExportEntry(ExportEntry entry) { m_exportEntry = std::move(entry); }
  // An entry that reports no photo to show.
  void SetExportEntry(std::function<void()> entry);
  bool HasExportEntry() const { return static_cast<bool>(m_exportEntry); }
  // The export dialog through the entry; 2 (cancelled) without one.
  int32_t RunExportDialog(std::wstring* resultPath);

  // The dialogs of the menus: Save as for the current photo, the settings on a page (1 General).
  void ShowSaveAsDialog();
  void ShowSettingsDialog(int32_t page);

  // The update check: quiet from the start-up timer, not from the menu (then the user gets an answer).
  void CheckForUpdate(int32_t quiet);
  CMyThreadCheckUpdate* GetUpdateThread() const { return m_updateThread.Get(); }
  // Once, a second after the window is set up: the quiet check.
  void OnStartupTimer();
  // The store client's state (event 10000001): a package just downloaded is offered.
  HRESULT OnUpdateStateEvent(uint32_t state, uint32_t value, CAppEventParam* param);

  // Services of the other windows.
  std::wstring LoadResString(const char* id) const;
  // A message box over the main window (the framework's service).
  int32_t ShowMessageBox(const wchar_t* text, const wchar_t* caption, uint32_t buttons, int32_t icon,
                         uint32_t defaultButton);
  int32_t ParseNumberInRange(int32_t fallback, const wchar_t* text, int32_t minimum, int32_t maximum,
                             const wchar_t* suffix, int32_t* error);
  Resources* GetSkinResources() const { return m_skin ? m_skin->GetContainer() : nullptr; }
  const MainWndEnvironment& Environment() const { return m_env; }
  IAPPFramework* GetFramework() const { return m_env.framework; }
  IAPPProfile* GetProfile() const;
  const std::wstring& GetUiFolder() const { return m_env.uiFolder; }
  void ReportUsage(int32_t action, int32_t value);
  // A dialog that runs out of memory: the program's skip what they could not allocate and go on
  // (false); an edition that must not go on answers true, and the dialog ends and then tells it.
  virtual bool EndsDialogOnOutOfMemory() const { return false; }
  virtual void OnDialogOutOfMemory() {}

  // Window base hooks.
  int32_t CanClose() override { return ConfirmExit(); }
  void OnBeforeLoadMarkup() override { LoadWindowResources(); }
  void DidCreate() override;
  void DidClose() override;
  void OnSetFocus() override;
  int32_t OnPreviewMessage(const plat::MSG& message) override;

  // The photo set's changes (codes 1, 3, 7, 11, 12).
  int32_t OnMediaSetChange(int32_t code, uint32_t first, uint32_t second, CAppEventParam* param);

 private:
  void LoadWindowResources();
  void RegisterMediaSetObservers(int32_t on);
  void ShowEditScreen(int32_t index);
  void CreateEditScreen();
  static int32_t MediaChangeProc(IUnknown* listener, int32_t code, uint32_t first, uint32_t second,
                                 CAppEventParam* param, int32_t setKind, int32_t* stop);
  static void OnDropIn(Object* listener, EventManager* sender, EventArgs* args);
  static void OnCommand(Object* listener, EventManager* sender, EventArgs* args);
  static void OnMenuBarItem(Object* listener, EventManager* sender, EventArgs* args);
  std::wstring InitialFolder() const;
  // True while a dialog is up: the open-dialog flag, or a modal loop running over the main loop.
  bool DialogUp() const;
  void OpenWaitingHandOvers();
  // Says why the file chooser did not show (nothing when it did).
  void SayPickerProblem(const PickerProblem& problem);
  void OpenHelpPage(const char* key, const char* fallback);
  void StopUpdateThread();

  MainWndEnvironment m_env;
  Ref<Element> m_frameElements[6];  // "Dpn_Main", "Dpn_NormalFrame", "Pan_StartPage", "Btn_Min",
                                    // "Chk_Restore", "Dpl_Title"
  std::unique_ptr<CSkinResourceSet> m_skin;
  std::unique_ptr<CAppStringResource> m_strings;
  int32_t m_openDialog = 0;
  int32_t m_frameActive = 0;
  int32_t m_initialised = 0;
  Ref<CStartPage> m_startPage;
  Ref<CImportDlg> m_importDlg;
  Ref<CStartGuidMgr> m_startGuide;
  Ref<CDragDropHandler> m_dropHandler;
  Ref<Object> m_editScreenObject;
  IEditScreen* m_editScreen = nullptr;  // the object above as its screen
  std::vector<std::wstring> m_startFiles;
  std::vector<std::vector<std::wstring>> m_handedOver;  // second starts' paths waiting for a dialog
  std::wstring m_language;
  Ref<Element> m_menuBar;                    // "Main_menu"
  std::vector<Ref<Element>> m_menuBarItems;  // the bar items given a drop-down
  std::vector<Ref<CAppMenu>> m_menus;        // in the bar's order; null where an item is missing
  IMenuFrame* m_menuFrame = nullptr;         // uncounted: the edit screen unregisters before it goes
  ExportEntry m_exportEntry;
  CAppAutoPtr<CMyThreadCheckUpdate> m_updateThread;
  CAppAutoPtr<IUnknown> m_startupTimer;  // the context of the one-second timer while it is registered
  bool m_observingUpdates = false;
  bool m_fullScreen = false;
  ScreenRect m_beforeFullScreen{};
};

// Files dropped on the main window: accepted while the drag carries a file of a type the file-type
// service opens; the drop opens them.
class CDragDropHandler : public PubQuillon::Object {
 public:
  explicit CDragDropHandler(CMainWndMgr* manager) : m_manager(manager) {}
  void OnSystemDragDropIn(Element* element, EventArgs* args);
  static bool HasSupportedFile(IAPPFileExtServ* types, const std::vector<std::wstring>& files);
  static void CollectSupportedFiles(IAPPFileExtServ* types, const std::vector<std::wstring>& files,
                                    std::vector<std::wstring>* out);
  void Forget() { m_manager = nullptr; }
  int32_t IsAccepting() const { return m_accept; }

 private:
  CMainWndMgr* m_manager;  // uncounted: the manager forgets the handler before it goes
  int32_t m_accept = 0;
};

}  // namespace MyApp
