/*
 * Runs the main window from the saved placement at start to the ordered teardown at close, and
 * decides whether the start page or the edit screen fills it. DidCreate leads to InitMainWnd,
 * which finds the named elements and connects the photo set, menus, drops, timer and update
 * events; DidClose saves the placement and has UnInitMainWnd take these down. Changes of the
 * current photo arrive through MediaChangeProc and switch between the two pages. m_frameActive
 * records that choice, and message handling and notice forwarding depend on it.
 */
#include "app/mainwnd/MainWndMgr.h"

#include <algorithm>
#include <cwchar>

#include "app/framework/Interfaces.h"
#include "app/library/MediaFileSetMgr.h"
#include "app/library/MediaInfo.h"
#include "app/library/ModelFileSetMgr.h"
#include "app/mainwnd/AppDialogs.h"
#include "app/mainwnd/AppMenus.h"
#include "app/mainwnd/ImportDlg.h"
#include "app/mainwnd/SmallDialogs.h"
#include "app/mainwnd/StartGuidMgr.h"
#include "app/mainwnd/StartPage.h"
#include "app/mainwnd/UpdateCheck.h"
#include "foundation/AppEventHandler.h"
#include "foundation/AppEventParam.h"
#include "foundation/AppEventServBase.h"
#include "platform/Text.h"
#include "ui/controls/Button.h"
#include "ui/controls/Image.h"
#include "ui/controls/TextBlock.h"
#include "ui/input/dragdrop/SysDropTarget.h"
#include "ui/window/Application.h"
#include "ui/window/ElementIds.h"
#include "ui/window/Window.h"

namespace MyApp {

using namespace PubQuillon;

namespace {

// InitMainWnd stores the elements in m_frameElements in this order, and other methods use fixed
// indexes: 1 is the place of the edit screen and 2 that of the start page. Reordering the names
// would swap the pages.
constexpr const char* kFrameNames[6] = {"Dpn_Main", "Dpn_NormalFrame", "Pan_StartPage",
                                        "Btn_Min",  "Chk_Restore",     "Dpl_Title"};
// The same list serves for adding and removing, so an entry added at start is also withdrawn at
// close.
constexpr int32_t kMainObservedCodes[] = {MEDIA_CHANGE_CURRENTFILE_CHANGE, MEDIA_CHANGE_FILE_REMOVE,
                                          MEDIA_CHANGE_FINISH_PARSEFILE, MEDIA_CHANGE_FINISH_PARSEALL,
                                          MEDIA_CHANGE_ORGIMAGELOAD_FINISH};
// Bound as exceptions to the caption area "Dpl_Title", so that these controls get the mouse
// instead of the window being dragged.
constexpr const char* kCaptionExclusions[] = {"Btn_Help",  "Btn_Close",    "Chk_Restore",
                                              "Main_menu", "Itm_File",     "Itm_Edit",
                                              "Itm_View",  "Itm_Activate", "Itm_Help"};

// Usage actions.
constexpr int32_t kUsageOpenPhotos = 2301;

}  // namespace

CMainWndMgr::CMainWndMgr(MainWndEnvironment environment) : m_env(std::move(environment)) {}

CMainWndMgr::~CMainWndMgr() = default;

// Hands out a borrowed pointer: the reference from the framework is given back at once, so callers
// must not release it. Null without a framework, and callers check for that.
IAPPProfile* CMainWndMgr::GetProfile() const {
  IAPPProfile* p = nullptr;
  if (m_env.framework && m_env.framework->GetProfile(&p) == S_OK && p)
    p->Release();  // the framework keeps it
  return p;
}

void CMainWndMgr::ReportUsage(int32_t action, int32_t value) {
  if (m_env.framework) m_env.framework->ReportUsageAction(action, value, 0);
}

// Empty when no string resource has loaded, so callers that must not show a blank, such as the
// title in InitMainWnd, test the result.
std::wstring CMainWndMgr::LoadResString(const char* id) const {
  return m_strings ? m_strings->LoadString(id) : std::wstring();
}

int32_t CMainWndMgr::CreateMainWnd(int32_t showCommand, const std::vector<std::wstring>& startFiles) {
  IAPPProfile* profile = GetProfile();
  // Without a saved value the window starts maximised.
  const int32_t maximised = profile ? profile->GetUserInt("App", "ShowWindMax", 1) : 1;
  ScreenRect work;
  GetWorkArea(&work);
  // Only the saved size counts: the window is always centred in the work area.
  const int32_t l = profile ? profile->GetUserInt("App", "WindowL", 0) : 0;
  const int32_t r = profile ? profile->GetUserInt("App", "WindowR", kMainMinWidth) : kMainMinWidth;
  const int32_t t = profile ? profile->GetUserInt("App", "WindowT", 0) : 0;
  const int32_t b = profile ? profile->GetUserInt("App", "WindowB", kMainMinHeight) : kMainMinHeight;
  const double s = GetScale();
  // A saved rectangle that is empty or reversed still gives a size of at least 1 by 1.
  const int32_t w = std::max(1, r - l), h = std::max(1, b - t);
  // A saved size of 1000 by 700 in a work area of 1920 by 1040 gives margins of 460 and 170, so
  // the window spans 460,170 to 1460,870. At a scale of 1.25 the logical rectangle is 368,136 to
  // 1168,696.
  const int32_t d = (work.Width() - w) / 2, e = (work.Height() - h) / 2;
  const ScreenRect restored{work.left + d, work.top + e, work.right - d, work.bottom - e};
  // The placement is kept in device pixels; the window takes logical units.
  const ScreenRect logical{static_cast<int32_t>(restored.left / s), static_cast<int32_t>(restored.top / s),
                           static_cast<int32_t>(restored.right / s),
                           static_cast<int32_t>(restored.bottom / s)};
  const std::wstring skinImages = GetSkinImagePath(m_env.uiFolder, L"Normal", L"");
  // Masks for the two top corners of the window, listed before it is created.
  GetShapeList().push_back({kShapeLeft | kShapeTop, skinImages + L"LT_mask.bmp", 0});
  GetShapeList().push_back({kShapeTop | kShapeRight, skinImages + L"RT_mask.bmp", 0});
  // Kept for InitMainWnd, which opens them once the pages and the import dialog are there.
  m_startFiles = startFiles;
  std::wstring title = L"Velmora Lumetrix+";
  if (m_env.framework) m_env.framework->GetAppTitle(title);
  // Only a saved value of exactly 1 overrides the caller's show command.
  const int32_t command = maximised == 1 ? SW_SHOWMAXIMIZED : showCommand;
  const std::wstring markup = JoinPath(m_env.uiFolder, L"App_MainFrame.xml");
  if (!CreateMainWindow(m_env.application, command, markup.c_str(), title.c_str(), logical, nullptr, 1))
    return 0;
  // Gives the window its unmaximised rectangle in device pixels; DidClose reads it back, so a
  // session spent maximised still saves a usable size.
  SetRestoredRect(restored);
  return 1;
}

int32_t CMainWndMgr::Run(int32_t showCommand, const std::vector<std::wstring>& startFiles) {
  if (!CreateMainWnd(showCommand, startFiles)) return 0;
  RunMessageLoop();
  return 1;
}

void CMainWndMgr::LoadWindowResources() {
  Application* app = GetApplicationObject();
  if (!app) return;
  std::wstring skin = L"Normal", language;
  if (m_env.framework) {
    m_env.framework->GetSkinName(skin);
    if (m_env.framework->GetLanguageCode(language) != S_OK) language.clear();
  }
  // English stands in when there is no framework or it gives no language.
  if (language.empty()) language = L"en";
  m_language = language;
  // A later call keeps the dictionaries already loaded and only merges the container again.
  if (!m_skin) {
    m_skin = std::make_unique<CSkinResourceSet>(m_env.uiFolder);
    m_skin->LoadDictionary(kResourceSkin, skin);
    m_skin->LoadDictionary(kResourceAnimation, skin);
    m_skin->LoadDictionary(kResourceLanguage, language);
  }
  if (!m_strings) {
    auto strings = std::make_unique<CAppStringResource>(L"App_String.xml", m_env.uiFolder);
    // A resource whose language did not load is dropped, so m_strings stays null and the next call
    // tries again.
    if (strings->LoadLanguage(language)) m_strings = std::move(strings);
  }
  if (Resources* container = m_skin->GetContainer()) {
    Ref<Resources> appResources = Adopt(app->GetResources());
    if (!appResources) {
      appResources = Make<Resources>();
      // SetResources returns the previous dictionary with a reference, which the Ref releases.
      Ref<Resources> old = Adopt(app->SetResources(appResources.Get()));
    }
    // Removing first keeps the container from being merged twice when this method runs again.
    appResources->RemoveMerged(container, 0);
    appResources->InsertMerged(-1, container);
  }
}

// The base class goes first, and nothing is set up unless it produced both content and a native
// window. Styles and the minimum size are set before the window is centred.
void CMainWndMgr::DidCreate() {
  CMyQulMainWindow::DidCreate();
  if (!GetContent() || !GetNative()) return;
  SetWindowStyleFlags(GetStyleFlags() | kStyleResizable | kStyleFlag2 | kStyleMaximizeBox |
                      kStyleMinimizeBox);
  SetMinimumSize(kMainMinWidth, kMainMinHeight);
  InitMainWnd();
  CenterWindow(kCenterNatural, nullptr);
}

namespace {

constexpr int32_t kStartupTimerId = 1;
constexpr uint32_t kStartupCheckDelayMs = 1000;

// The context of the start-up timer: it reaches the window until the window lets it go.
class CStartupTimer final : public CUnknownObject<IUnknown> {
 public:
  explicit CStartupTimer(CMainWndMgr* manager) : m_manager(manager) {}
  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }
  static HRESULT Fire(IUnknown* context, int32_t, int32_t*) {
    CAppAutoPtr<IUnknown> keep(context);  // removing the timer releases the registry's reference
    auto* self = static_cast<CStartupTimer*>(context);
    // After Forget the pointer is null, so a late call from the timer registry does nothing.
    if (self->m_manager) self->m_manager->OnStartupTimer();
    return S_OK;
  }
  void Forget() { m_manager = nullptr; }

 private:
  ~CStartupTimer() override = default;
  CMainWndMgr* m_manager;
};

// Makes a new handler on each call, so registering and unregistering pass handlers with the same
// method and target but not the same object.
CAppAutoPtr<CAppEventHandler> UpdateStateHandler(CMainWndMgr* manager) {
  return CAppAutoPtr<CAppEventHandler>(new CAppEventHandler(&CMainWndMgr::OnUpdateStateEvent, manager));
}

}  // namespace

// Turns a repeating callback into a single check: the timer is removed on its first call, and a
// further call finds m_startupTimer null.
void CMainWndMgr::OnStartupTimer() {
  if (!m_startupTimer) return;
  const TimerCallbackInfo info{m_startupTimer.Get(), &CStartupTimer::Fire, kStartupTimerId};
  if (m_env.framework) m_env.framework->RemoveTimerCallback(&info);
  // The registry may still hold a reference, so the link to the window is cut before this one is
  // dropped.
  static_cast<CStartupTimer*>(m_startupTimer.Get())->Forget();
  m_startupTimer = nullptr;
  // The store client cannot look for updates here: the quiet check ends there, without a word (and
  // without the advice to check the network, which would not help).
  CheckForUpdate(1);
}

HRESULT CMainWndMgr::OnUpdateStateEvent(uint32_t state, uint32_t, CAppEventParam*) {
  if (state == 3) CheckForUpdate(1);
  return E_FAIL;  // the next observer of the event is served too
}

void CMainWndMgr::SetFullScreen(int32_t on) {
  if (Element* main = FindElementByName(GetContent(), "Dpn_Main")) main->SetVisible(on ? 0 : 1);
  SwitchFullScreenWindow(on);
}

// Covers the screen or goes back to the earlier rectangle; leaving without having entered does
// nothing.
void CMainWndMgr::SwitchFullScreenWindow(int32_t on) {
  if (!GetNative()) return;
  if (on) {
    // Saved on the first entry only; a repeated call would store the full-screen rectangle and
    // lose the place to return to.
    if (!m_fullScreen) m_beforeFullScreen = GetWindowRect();
    m_fullScreen = true;
    SetWindowStyleFlags(GetStyleFlags() & ~kStyleResizable);
    int32_t w = 0, h = 0;
    plat::GetWindowSystem().GetScreenSize(&w, &h);
    MoveWindow({0, 0, w, h});
    return;
  }
  if (!m_fullScreen) return;
  // Must be cleared before the GetWorkArea call below, which answers with the whole screen while
  // it is set.
  m_fullScreen = false;
  SetWindowStyleFlags(GetStyleFlags() | kStyleResizable);
  ScreenRect target = m_beforeFullScreen;
  // A maximised window goes back to the current work area rather than the saved rectangle.
  if (IsMaximized()) GetWorkArea(&target);
  MoveWindow(target);
}

// While full screen is on the work area is the whole screen, so the taskbar's strip is not left
// out.
void CMainWndMgr::GetWorkArea(ScreenRect* out) {
  if (!out) return;
  if (m_fullScreen) {
    int32_t w = 0, h = 0;
    plat::GetWindowSystem().GetScreenSize(&w, &h);
    *out = {0, 0, w, h};
    return;
  }
  CMyQulMainWindow::GetWorkArea(out);
}

// The order matters: the frame elements are found before the pages that live in them are made, and
// the start page stands before files are opened, since opening them can switch to the edit screen.
// Returns 0 when there is neither a framework nor a photo set, or no application.
int32_t CMainWndMgr::InitMainWnd() {
  if (!m_env.framework && !m_env.photoSet) return 0;
  if (!GetApplicationObject()) return 0;
  RegisterMediaSetObservers(1);
  Element* root = GetContent();
  SetRootElement(root);
  for (int i = 0; i < 6; ++i) m_frameElements[i] = FindElementByName(root, kFrameNames[i]);
  BindCaptionButton("Btn_Close", kCaptionClose);
  BindCaptionButton("Btn_Min", kCaptionMinimize);
  BindCaptionButton("Dpl_Title", kCaptionArea);
  for (const char* name : kCaptionExclusions) BindCaptionButton(name, kCaptionExclude);
  if (FindElementByName(root, "Chk_Restore")) BindCaptionButton("Chk_Restore", kCaptionMaxRestore);
  if (auto* title = dynamic_cast<TextBlock*>(FindElementByName(root, "Txt_AppTitle"))) {
    const std::wstring t = LoadResString("IDS_APPTITLE");
    if (!t.empty()) title->SetText(t.c_str());
  }
  // The caption's help button opens the shortcut list.
  BindNamed("Btn_Help", kEventClicked, &CMainWndMgr::OnCommand);
  CreateMenus();
  if (m_env.withFiles) ShowStartPage(1);
  CreateEditScreen();
  // The first-run mark is cleared and flushed at once, so it stays cleared even if the program
  // ends abnormally.
  if (IAPPProfile* profile = GetProfile())
    if (profile->GetUserInt("GeneralSetting", "FirstRun", 1) != 0) {
      profile->SetUserInt("GeneralSetting", "FirstRun", 0);
      profile->FlushUser();
    }
  if (m_env.withFiles && !m_startFiles.empty()) {
    // The dialog's constructor begins to watch the photo set, so it has to exist before OpenFiles
    // starts the parsing.
    CreateImportDialog();
    if (!m_env.photoSet) return 0;
    OpenFiles(m_startFiles, 1);
    m_startFiles.clear();
  }
  if (m_env.withFiles) m_dropHandler = Make<CDragDropHandler>(this);
  if (root && m_dropHandler)
    root->AddHandler(kEventSystemDragDropIn, m_dropHandler.Get(), &CMainWndMgr::OnDropIn);
  if (m_env.framework && !m_startupTimer) {
    m_startupTimer = new CStartupTimer(this);
    const TimerCallbackInfo info{m_startupTimer.Get(), &CStartupTimer::Fire, kStartupTimerId};
    // If the timer is refused the object is dropped, and OnStartupTimer and UnInitMainWnd then see
    // no timer to remove.
    if (m_env.framework->AddTimerCallback(&info, kStartupCheckDelayMs) != S_OK) m_startupTimer = nullptr;
  }
  if (m_env.notifications && !m_observingUpdates)
    m_observingUpdates =
        m_env.notifications->RegisterObserver(kEventUpdateState, UpdateStateHandler(this).Get()) == S_OK;
  if (GetNative()) plat::GetWindowSystem().SetFocus(GetNative());
  // Set last; UnInitMainWnd does nothing without it.
  m_initialised = 1;
  return 1;
}

// Takes down what InitMainWnd set up. The mark is cleared first, so a second call returns 0, and
// the photo set's observers go next, so its changes no longer reach a window whose parts are
// disappearing.
int32_t CMainWndMgr::UnInitMainWnd() {
  if (!m_initialised) return 0;
  m_initialised = 0;
  RegisterMediaSetObservers(0);
  if (m_dropHandler) {
    if (Element* root = GetContent())
      root->RemoveHandler(kEventSystemDragDropIn, m_dropHandler.Get(), &CMainWndMgr::OnDropIn);
    // Cuts the handler's link to the window before the reference is dropped, as something else may
    // still hold the handler.
    m_dropHandler->Forget();
    m_dropHandler = nullptr;
  }
  if (Window* w = GetWindow()) w->Show(0);
  if (m_startupTimer) {
    const TimerCallbackInfo info{m_startupTimer.Get(), &CStartupTimer::Fire, kStartupTimerId};
    if (m_env.framework) m_env.framework->RemoveTimerCallback(&info);
    static_cast<CStartupTimer*>(m_startupTimer.Get())->Forget();
    m_startupTimer = nullptr;
  }
  if (m_observingUpdates && m_env.notifications)
    m_env.notifications->UnregisterObserver(kEventUpdateState, UpdateStateHandler(this).Get());
  m_observingUpdates = false;
  // The thread is stopped after the timer and the update observer are gone, because either of them
  // could start it again through CheckForUpdate.
  StopUpdateThread();
  ReleaseMenus();
  UnbindCaptionButton("Btn_Close", kCaptionClose);
  UnbindCaptionButton("Btn_Min", kCaptionMinimize);
  UnbindCaptionButton("Chk_Restore", kCaptionMaxRestore);
  UnbindAllHandlers();
  if (m_env.photoSet) {
    CAppAutoPtr<CMediaInfo> current;
    CMediaInfo* raw = nullptr;
    // The index comes back (-1 for none); a photo handed out carries a reference either way.
    m_env.photoSet->GetCurrentMediaInfo(&raw);
    if (raw) {
      current.Attach(raw);
      // The last chance to store the current photo's face data; only photos of set kind 0 are
      // written.
      if (current->GetSetKind() == 0) current->UpdateFaceInfoInDB();
    }
  }
  if (m_editScreen) {
    // m_editScreen is a plain pointer into the object that m_editScreenObject owns, so it is used
    // and cleared before that reference goes.
    m_editScreen->Destroy();
    m_editScreen = nullptr;
    m_editScreenObject = nullptr;
  }
  if (m_startGuide) {
    m_startGuide->Destroy();
    m_startGuide = nullptr;
  }
  if (m_importDlg) {
    // The photo set's entries name the dialog as their listener, so they are withdrawn before the
    // reference is released.
    m_importDlg->WatchPhotoSet(0);
    m_importDlg = nullptr;
  }
  if (m_startPage) {
    m_startPage->Destroy();
    m_startPage = nullptr;
  }
  for (auto& e : m_frameElements) e = nullptr;
  SetRootElement(nullptr);
  return 1;
}

// Returns 1 when closing may go on. The question is asked only with a current photo and edits of
// which some are not exported; any answer but Yes gives 0.
int32_t CMainWndMgr::ConfirmExit() {
  CMediaFileSetMgr* set = m_env.photoSet;
  if (!m_env.withFiles || !set || set->GetCurrentIndex() < 0) return 1;
  if (set->IsAllExported() || set->IsNoneEdited()) return 1;
  const std::wstring title = LoadResString("IDS_APPTITLE"), text = LoadResString("IDS_EXIT_TIPS");
  // No is the default: a quick Enter keeps the edits that were not exported.
  return ShowMessageBox(text.c_str(), title.c_str(), kMsgBoxYes | kMsgBoxNo, kMsgIconWarning, kMsgBoxNo) ==
         kMsgResultYes;
}

void CMainWndMgr::DidClose() {
  if (m_env.setExiting) m_env.setExiting();
  // The placement is read before UnInitMainWnd and the base class, while the native window still
  // exists. The restored rectangle is saved along with the maximised mark, so both are known at
  // the next start.
  if (GetNative()) {
    if (IAPPProfile* profile = GetProfile()) {
      profile->SetUserInt("App", "ShowWindMax", IsMaximized() ? 1 : 0);
      const ScreenRect r = GetRestoredRect();
      profile->SetUserInt("App", "WindowL", r.left);
      profile->SetUserInt("App", "WindowR", r.right);
      profile->SetUserInt("App", "WindowT", r.top);
      profile->SetUserInt("App", "WindowB", r.bottom);
    }
  }
  UnInitMainWnd();
  CMyQulMainWindow::DidClose();
}

// The result is 0 when the window was brought forward and 1 when there was nothing to show: no
// native window, or neither a start page nor an active edit screen.
int32_t CMainWndMgr::ActivateMainWindow() {
  if (!GetNative() || (!m_startPage && !m_frameActive)) return 1;
  if (IsMinimized()) Restore();
  CMyQulWindow::ShowWindow(SW_SHOW);
  plat::GetWindowSystem().SetFocus(GetNative());
  return 0;
}

void CMainWndMgr::RegisterMediaSetObservers(int32_t on) {
  if (!m_env.photoSet) return;
  for (int32_t code : kMainObservedCodes) {
    const tagMediaObserverEntry entry{this, &CMainWndMgr::MediaChangeProc, code, kObserverMainWindow};
    if (on)
      m_env.photoSet->AddObserver(&entry);
    else
      m_env.photoSet->RemoveObserver(&entry);
  }
}

int32_t CMainWndMgr::MediaChangeProc(IUnknown* listener, int32_t code, uint32_t first, uint32_t second,
                                     CAppEventParam* param, int32_t, int32_t*) {
  auto* self = static_cast<CMainWndMgr*>(static_cast<Object*>(listener));
  // A change can lead to code that closes the window, so a reference keeps the manager until the
  // handler returns.
  Ref<Object> hold(self);
  return self->OnMediaSetChange(code, first, second, param);
}

int32_t CMainWndMgr::OnMediaSetChange(int32_t code, uint32_t first, uint32_t second, CAppEventParam* param) {
  if (!m_env.photoSet) return E_FAIL;
  // The edit screen hears of the other changes only while it is on show; a change of the current
  // photo reaches it through ShowEditScreen instead.
  if (code != MEDIA_CHANGE_CURRENTFILE_CHANGE && m_editScreen && m_frameActive)
    m_editScreen->OnMediaChange(code, first, second, param);
  if (code == MEDIA_CHANGE_CURRENTFILE_CHANGE) {
    CMediaInfo* raw = nullptr;
    // first is the new index; an unsigned -1 becomes -1 again in the cast. The photo is fetched
    // just to see whether it exists, so its reference is given back at once.
    if (m_env.photoSet->GetMediaInfoAt(static_cast<int32_t>(first), &raw) && raw) {
      raw->Release();
      // The old page is hidden before the new one is shown, here and in the other branch.
      ShowStartPage(0);
      ShowEditScreen(static_cast<int32_t>(first));
    } else {
      ShowEditScreen(-1);
      ShowStartPage(1);
    }
  }
  return 0;
}

namespace {
EditScreenFactory& GlobalEditScreenFactory() {
  // A function's static is built on first use, so the factory can be set from another file's
  // start-up code whatever the order of initialisation.
  static EditScreenFactory factory;
  return factory;
}
}  // namespace

void SetEditScreenFactory(EditScreenFactory factory) {
  GlobalEditScreenFactory() = std::move(factory);
}
const EditScreenFactory& GetEditScreenFactory() {
  return GlobalEditScreenFactory();
}

// The edit screen hangs under "Dpn_NormalFrame"; the stand-ins of the place are hidden then.
void CMainWndMgr::CreateEditScreen() {
  // A factory in the environment goes before the one set for the whole program.
  const EditScreenFactory& factory = m_env.editScreen ? m_env.editScreen : GetEditScreenFactory();
  Element* place = m_frameElements[1].Get();
  if (m_editScreen || !factory || !place) return;
  m_editScreenObject = factory(this, place);
  m_editScreen = dynamic_cast<IEditScreen*>(m_editScreenObject.Get());
  if (!m_editScreen || !m_editScreen->Create()) {
    if (m_editScreen) m_editScreen->Destroy();
    m_editScreen = nullptr;
    m_editScreenObject = nullptr;
    return;
  }
  for (const char* name : {"Txt_CurrentPhoto", "Img_CurrentPhoto"})
    if (Element* e = FindElementByName(place, name)) e->SetVisible(0);
}

// Without an edit screen the place shows the current photo on its own.
void CMainWndMgr::ShowEditScreen(int32_t index) {
  Element* frame = m_frameElements[1].Get();
  // Recorded before the check for the frame, because the key handling and notice forwarding read
  // it even when the element is missing. A negative index means no photo.
  m_frameActive = index >= 0 ? 1 : 0;
  if (!frame) return;
  frame->SetVisible(m_frameActive);
  if (m_editScreen) {
    m_editScreen->Activate(m_frameActive, 0);
    return;
  }
  if (!m_frameActive || !m_env.photoSet) return;
  CMediaInfo* raw = nullptr;
  if (!m_env.photoSet->GetMediaInfoAt(index, &raw) || !raw) return;
  CAppAutoPtr<CMediaInfo> photo;
  photo.Attach(raw);
  const std::wstring path = photo->GetPath();
  if (auto* text = dynamic_cast<TextBlock*>(FindElementByName(frame, "Txt_CurrentPhoto"))) {
    const size_t slash = path.find_last_of(L"/\\");
    text->SetText((slash == std::wstring::npos ? path : path.substr(slash + 1)).c_str());
  }
  if (auto* image = dynamic_cast<Image*>(FindElementByName(frame, "Img_CurrentPhoto")))
    image->SetFile(path.c_str());
}

void CMainWndMgr::CreateStartPage() {
  if (m_startPage) return;
  m_startPage = Make<CStartPage>(m_env.framework, this, m_frameElements[2].Get());
  m_startPage->Create();
}

void CMainWndMgr::ShowStartPage(int32_t show) {
  if (!m_env.withFiles) return;
  // The page is made on the first call, even one that hides it, and is then kept until
  // UnInitMainWnd.
  CreateStartPage();
  m_startPage->Activate(show, 0);
}

CImportDlg* CMainWndMgr::CreateImportDialog() {
  // One dialog serves the whole session: its constructor registers with the photo set, and it
  // reopens its window for each pass.
  if (!m_importDlg) m_importDlg = Make<CImportDlg>(m_env.framework, this);
  return m_importDlg.Get();
}

CStartGuidMgr* CMainWndMgr::GetStartGuide() {
  if (!m_startGuide) {
    // Over the body (an overlay panel): the guide's dimmed layer covers the start page or the edit screen.
    Element* body = FindElementByName(GetContent(), "Dpl_Body");
    m_startGuide = Make<CStartGuidMgr>(m_env.framework, this, body ? body : GetContent());
    m_startGuide->Create();
  }
  return m_startGuide.Get();
}

int32_t CMainWndMgr::ShowMessageBox(const wchar_t* text, const wchar_t* caption, uint32_t buttons,
                                    int32_t icon, uint32_t defaultButton) {
  Application* app = GetApplicationObject();
  // Without an application or a window no box is shown and the caller gets kMsgResultNone, which
  // ConfirmExit does not take for a Yes.
  if (!app || !GetWindow()) return kMsgResultNone;
  Ref<CMessageBoxEx> box = Make<CMessageBoxEx>(this, JoinPath(m_env.uiFolder, L"MessageBox.xml"));
  return box->Show(app, GetWindow(), text, caption, buttons, icon, defaultButton, 1);
}

namespace {
bool IsCtrlHeld() {
  return plat::GetWindowSystem().IsKeyDown(plat::VK_CONTROL) ||
         plat::GetWindowSystem().IsKeyHeld(plat::VK_CONTROL);
}
bool IsQuitKey(const plat::MSG& msg) {
  return msg.message == plat::WM_KEYDOWN && msg.wParam == 'Q' && IsCtrlHeld();
}
}  // namespace

void CMainWndMgr::ShowStartPageForEmptySet() {
  // Same order as in OnMediaSetChange when the current photo is gone.
  ShowEditScreen(-1);
  ShowStartPage(1);
}

void CMainWndMgr::FocusEditScreenViewer() {
  if (m_editScreen && m_frameActive) m_editScreen->FocusViewer();
}

// Keys are offered in a fixed order: to the guide, then to the active edit screen, and last to the
// window's own shortcuts. A result of 1 means consumed. Characters are swallowed while the guide
// is active, so typing does not reach the controls under it.
int32_t CMainWndMgr::OnPreviewMessage(const plat::MSG& msg) {
  // The first-run guide covers the window: while it shows, the keys are its own (but Ctrl+Q, which
  // always closes the window).
  if (m_startGuide && m_startGuide->IsActive() &&
      (msg.message == plat::WM_KEYDOWN || msg.message == plat::WM_CHAR) && !IsQuitKey(msg))
    return msg.message == plat::WM_CHAR ? 1 : m_startGuide->OnKey(static_cast<uint32_t>(msg.wParam));
  if (m_editScreen && m_frameActive && m_editScreen->IsScreenActive() &&
      m_editScreen->DispatchMessage(msg.message, msg.wParam))
    return 1;
  if (msg.message != plat::WM_KEYDOWN) return 0;
  const bool ctrl = plat::GetWindowSystem().IsKeyDown(plat::VK_CONTROL) ||
                    plat::GetWindowSystem().IsKeyHeld(plat::VK_CONTROL);
  // Ctrl+O works here only while the edit screen is not on show. Usage value 2 marks the shortcut,
  // where the menu sends 1.
  if (ctrl && msg.wParam == 'O' && !m_frameActive && m_env.withFiles) {
    ReportUsage(kUsageOpenPhotos, 2);
    OpenPhotosDialog();
    return 1;
  }
  if (ctrl && msg.wParam == 'Q') {
    CloseMainWindow(1);
    return 1;
  }
  return 0;
}

// Reads a whole number with an optional suffix. With the suffix "%" and a range of 1 to 100, "50"
// and "50%" give 50; "50x%" leaves two characters after the digits and is refused, as are "abc"
// and "150". A refusal sets *error, shows the allowed range and returns the fallback as it is,
// without checking it against the range.
int32_t CMainWndMgr::ParseNumberInRange(int32_t fallback, const wchar_t* text, int32_t minimum,
                                        int32_t maximum, const wchar_t* suffix, int32_t* error) {
  if (error) *error = 0;
  bool bad = !text || !*text;
  long value = 0;
  if (!bad) {
    const size_t length = std::wcslen(text);
    const size_t suffixLength = suffix ? std::wcslen(suffix) : 0;
    const bool endsWithSuffix =
        suffixLength && length >= suffixLength && std::wcscmp(text + length - suffixLength, suffix) == 0;
    wchar_t* end = nullptr;
    value = std::wcstol(text, &end, 10);
    const size_t rest = end ? std::wcslen(end) : length;
    // wcstol also returns 0 when it finds no digits; an unmoved end pointer tells that from a real
    // "0".
    if (value == 0 && end == text) bad = true;
    // What follows the digits must be no longer than the suffix, and the text must end with the
    // suffix.
    if (!bad && rest != 0 && !(endsWithSuffix && rest <= suffixLength)) bad = true;
    if (!bad && (value < minimum || value > maximum)) bad = true;
  }
  if (!bad) return static_cast<int32_t>(value);
  if (error) *error = 1;
  if (Application* app = GetApplicationObject()) app->SetFocusedElement(nullptr);
  const std::wstring message = FormatResourceText(LoadResString("IDS_INVALIDNUM"),
                                                  {std::to_wstring(minimum), std::to_wstring(maximum)});
  ShowMessageBox(message.c_str(), LoadResString("IDS_APPTITLE").c_str(), kMsgBoxOK, kMsgIconError, kMsgBoxOK);
  return fallback;
}

void CMainWndMgr::OnCommand(Object* listener, EventManager* sender, EventArgs*) {
  auto* self = static_cast<CMainWndMgr*>(listener);
  // The dialog below runs its own message loop, in which the window may be closed, so a reference
  // keeps the manager until it ends.
  Ref<Object> hold(self);
  auto* e = dynamic_cast<Element*>(sender);
  if (!e || !e->GetName() || !self->GetWindow()) return;
  const std::string name = e->GetName();
  if (name == "Btn_Help") {
    Ref<CShortCutDlg> dlg = Make<CShortCutDlg>(self->m_env.framework, self);
    dlg->DoModal(self->GetWindow());
    Object::Dispose(dlg.Detach());
  }
}

void CMainWndMgr::OnDropIn(Object* listener, EventManager* sender, EventArgs* args) {
  // The listener is the drop handler and not the manager, as registered in InitMainWnd. It is held
  // because UnInitMainWnd could drop the manager's reference while a drop is being handled.
  auto* handler = static_cast<CDragDropHandler*>(listener);
  Ref<Object> hold(handler);
  handler->OnSystemDragDropIn(dynamic_cast<Element*>(sender), args);
}

}  // namespace MyApp
