// The main window manager's menu bar: building the five drop-down menus under their bar items, the
// state their items are enabled from, the actions their items run, and the update check.

#include "app/framework/Interfaces.h"
#include "app/library/MediaFileSetMgr.h"
#include "app/library/MediaInfo.h"
#include "app/mainwnd/AppMenus.h"
#include "app/mainwnd/MainWndMgr.h"
#include "app/mainwnd/SaveAsDlg.h"
#include "app/mainwnd/SettingDlg.h"
#include "app/mainwnd/SmallDialogs.h"
#include "app/mainwnd/UpdateCheck.h"
#include "platform/Text.h"
#include "ui/controls/Menu.h"

namespace MyApp {

using namespace PubQuillon;

namespace {

// Usage actions of the menus.
constexpr int32_t kUsageOpenPhotos = 2301;
constexpr int32_t kUsageSaveAs = 3601;
constexpr int32_t kUsageOnlineHelp = 3501;
constexpr int32_t kUsageFaq = 3502;

// The maker's web pages of the Help menu; the program configuration's "HelpPages" may name others.
constexpr const char* kFaqPage = "https://www.velmora.example/lumetrix/faq";
// Serves as the address when there is no profile, and goes to the profile as the default
// otherwise.
constexpr const char* kSupportPage = "https://www.velmora.example/support";
constexpr const char* kHomePage = "https://www.velmora.example/lumetrix";

// Runs one dialog from creation to disposal. Detach hands the reference to Dispose, so the Ref's
// destructor has nothing left to release.
template <class Dialog>
void RunDialog(IAPPFramework* framework, CMainWndMgr* manager) {
  Ref<Dialog> dlg = Make<Dialog>(framework, manager);
  if (!dlg->GetNative()) dlg->DoModal(manager->GetWindow());
  Object::Dispose(dlg.Detach());
}

}  // namespace

// Menus are stored by position, so m_menus[k] must belong to AppMenu k. A missing bar item or a
// menu that fails to load leaves a null in its slot: if the second menu fails, the third still
// stands at index 2. Without a menu bar the list stays empty.
void CMainWndMgr::CreateMenus() {
  m_menuBar = FindElementByName(GetContent(), "Main_menu");
  auto* bar = dynamic_cast<QulMenu*>(m_menuBar.Get());
  if (!bar) return;
  for (int32_t k = 0; k < kAppMenuCount; ++k) {
    const auto kind = static_cast<AppMenu>(k);
    Element* found = nullptr;
    bar->FindItemByName(MenuBarItemName(kind), &found);
    // The search hands over a reference; adopting it here releases it on each way out of this
    // pass, and m_menuBarItems takes one of its own.
    Ref<Element> held = Adopt(found);
    auto* item = dynamic_cast<QulMenuItem*>(found);
    if (!item) {
      m_menus.push_back(nullptr);
      continue;
    }
    Ref<CAppMenu> menu = MakeAppMenu(kind, m_env.framework, this);
    const std::wstring path = JoinPath(m_env.uiFolder, MenuMarkupFile(kind));
    if (Failed(menu->Create(path.c_str(), "Main")) || !menu->GetMenu()) {
      Object::Dispose(menu.Detach());
      m_menus.push_back(nullptr);
      continue;
    }
    item->SetSubMenu(menu->GetMenu());
    item->AddHandler(kEventMenuCommand, this, &CMainWndMgr::OnMenuBarItem);
    m_menuBarItems.push_back(Ref<Element>(item));
    m_menus.push_back(menu);
  }
}

// Undoes CreateMenus: the bar items let go of their submenus before the menus are destroyed. Null
// slots are skipped, and with both lists cleared a second call finds nothing to do.
void CMainWndMgr::ReleaseMenus() {
  for (Ref<Element>& e : m_menuBarItems) {
    if (auto* item = dynamic_cast<QulMenuItem*>(e.Get())) item->RemoveSubMenu();
    e->RemoveHandler(kEventMenuCommand, this, &CMainWndMgr::OnMenuBarItem);
  }
  m_menuBarItems.clear();
  for (Ref<CAppMenu>& menu : m_menus) {
    if (!menu) continue;
    menu->Destroy();
    Object::Dispose(menu.Detach());
  }
  m_menus.clear();
  m_menuBar = nullptr;
}

// Null covers both a menu that failed to load and an index past the list, as before CreateMenus or
// after ReleaseMenus.
CAppMenu* CMainWndMgr::GetAppMenu(AppMenu kind) const {
  const auto k = static_cast<size_t>(kind);
  return k < m_menus.size() ? m_menus[k].Get() : nullptr;
}

// Item states are worked out when a bar item raises its command, so they match the photo set at
// that moment.
void CMainWndMgr::OnMenuBarItem(Object* listener, EventManager*, EventArgs*) {
  auto* self = static_cast<CMainWndMgr*>(listener);
  Ref<Object> hold(self);
  self->UpdateMenuStates();
}

HRESULT CMainWndMgr::UpdateMenuStates() {
  HRESULT result = S_OK;
  // One failing menu does not keep the others from being updated; the failure only shows in the
  // result.
  for (Ref<CAppMenu>& menu : m_menus)
    if (menu && Failed(menu->UpdateItemStates())) result = E_FAIL;
  return result;
}

int32_t CMainWndMgr::IsSpotToolActive() const {
  if (!m_menuFrame) return 0;
  MenuStateInput in;
  m_menuFrame->FillMenuState(&in);
  return in.spotToolActive ? 1 : 0;
}

MenuStateInput CMainWndMgr::GatherMenuState() const {
  MenuStateInput in;
  if (CMediaFileSetMgr* set = m_env.photoSet) {
    in.hasPhotoSet = true;
    in.hasPhotos = set->HasMediaInfos() != 0;
    CMediaInfo* raw = nullptr;
    set->GetCurrentMediaInfo(&raw);
    if (raw) {
      CAppAutoPtr<CMediaInfo> current;
      // Attach takes over the reference that came with the photo instead of adding one.
      current.Attach(raw);
      in.hasCurrentPhoto = true;
      in.faces = current->GetFaceCount();
    }
  }
  if (m_menuFrame) m_menuFrame->FillMenuState(&in);
  // Set after FillMenuState, so the manager's own export entry has the last word.
  in.exportAvailable = HasExportEntry();
  return in;
}

void CMainWndMgr::SetExportEntry(std::function<void()> entry) {
  // An empty function has to clear the member: wrapped in the lambda below, it would count as
  // present and throw when called.
  if (!entry) {
    m_exportEntry = nullptr;
    return;
  }
  // The plain entry reports no outcome, so callers of RunExportDialog get an empty path and a
  // cancelled result even after it ran.
  m_exportEntry = [entry = std::move(entry)](std::wstring* resultPath) {
    if (resultPath) resultPath->clear();
    entry();
    return kDialogCancelled;
  };
}

int32_t CMainWndMgr::RunExportDialog(std::wstring* resultPath) {
  if (!m_exportEntry) return kDialogCancelled;
  Ref<Object> hold(this);
  return m_exportEntry(resultPath);
}

void CMainWndMgr::OpenFaqPage() {
  OpenHelpPage("FAQ", kFaqPage);
}

// The fallback stands unless the profile answers under "HelpPages". An empty address opens
// nothing, and neither does an environment without shellOpen.
void CMainWndMgr::OpenHelpPage(const char* key, const char* fallback) {
  std::string address = fallback;
  if (IAPPProfile* profile = GetProfile()) profile->GetAppString("HelpPages", key, fallback, address);
  if (address.empty()) return;
  if (m_env.shellOpen) m_env.shellOpen(plat::Utf8ToWide(address));
}

void CMainWndMgr::RunMenuAction(MenuAction action) {
  // An action may run a modal dialog or close the window, so a reference keeps the manager until
  // the action is done.
  Ref<Object> hold(this);
  switch (action) {
    case MenuAction::OpenPhotos:
      ReportUsage(kUsageOpenPhotos, 1);
      OpenPhotosDialog();
      return;
    case MenuAction::OpenFolder:
      // Same usage action as opening photos; the value 4 marks the folder command, as 2 marks
      // Ctrl+O in OnPreviewMessage.
      ReportUsage(kUsageOpenPhotos, 4);
      OpenFolderDialog();
      return;
    case MenuAction::SaveAs:
      ReportUsage(kUsageSaveAs, 1);
      ShowSaveAsDialog();
      return;
    // Falls back to the manager's own export entry when there is no menu frame or when it returns
    // zero.
    case MenuAction::Export:
      // The edit screen's export plans detection first and shows the right photo afterwards.
      if (m_menuFrame && m_menuFrame->RunMenuAction(action)) return;
      RunExportDialog(nullptr);
      return;
    case MenuAction::Quit:
      CloseMainWindow(1);
      return;
    case MenuAction::Options:
      ShowSettingsDialog(1);
      return;
    case MenuAction::CheckForUpdate:
      CheckForUpdate(0);
      return;
    case MenuAction::StartGuide:
      RunDialog<CShortCutDlg>(m_env.framework, this);
      return;
    case MenuAction::Feedback:
      RunDialog<CLXFeedbackDlg>(m_env.framework, this);
      return;
    case MenuAction::About:
      RunDialog<CAboutDlg>(m_env.framework, this);
      return;
    case MenuAction::OpenFaq:
      ReportUsage(kUsageFaq, 1);
      OpenFaqPage();
      return;
    case MenuAction::OpenSupport:
      ReportUsage(kUsageOnlineHelp, 1);
      OpenHelpPage("Support", kSupportPage);
      return;
    case MenuAction::OpenHome:
      OpenHelpPage("Home", kHomePage);
      return;
    case MenuAction::None:
      return;
    default:
      // Undo and redo, key points, skin area, removing photos, the viewer: the edit screen's own.
      if (m_menuFrame) m_menuFrame->RunMenuAction(action);
      return;
  }
}

void CMainWndMgr::ShowSettingsDialog(int32_t page) {
  Ref<CSettingDlg> dlg = Make<CSettingDlg>(m_env.framework, this, page);
  if (!dlg->GetNative()) dlg->DoModal(GetWindow());
  Object::Dispose(dlg.Detach());
}

// Does nothing without a current photo. The photo's reference is held for the whole dialog, so the
// photo stays alive even if another one becomes current meanwhile.
void CMainWndMgr::ShowSaveAsDialog() {
  if (!m_env.photoSet) return;
  CMediaInfo* raw = nullptr;
  m_env.photoSet->GetCurrentMediaInfo(&raw);
  if (!raw) return;
  CAppAutoPtr<CMediaInfo> photo;
  photo.Attach(raw);
  Ref<CSaveAsDlg> dlg = Make<CSaveAsDlg>(m_env.framework, this);
  if (!dlg->GetNative()) dlg->DoModal(GetWindow(), photo.Get());
  Object::Dispose(dlg.Detach());
}

void CMainWndMgr::CheckForUpdate(int32_t quiet) {
  // The thread is made on the first check and reused later. The member is set only after a
  // successful start, so a failed start is tried again at the next check.
  if (!m_updateThread) {
    CAppAutoPtr<CMyThreadCheckUpdate> thread(new CMyThreadCheckUpdate);
    int32_t started = 0;
    if (thread->Start(&started) == S_OK) m_updateThread = thread;
  }
  // A package waiting in the temporary folder is never offered: anyone on the machine may have put it
  // there. The check itself asks the store client, which refuses the network here.
  if (m_updateThread) m_updateThread->PostEvent(kEventRunUpdateCheck, 0, 0, nullptr);
  // A check that is not quiet does not wait for the thread: the message is chosen at once from
  // UpdateServerReachable.
  if (quiet) return;
  const std::wstring title = LoadResString("IDS_APPTITLE");
  const std::wstring text = LoadResString(UpdateServerReachable() ? "IDS_NO_UPDATE" : "IDS_UPDATE_REFUSED");
  ShowMessageBox(text.c_str(), title.c_str(), kMsgBoxOK, kMsgIconInfo, 0);
}

// SetCancel goes first, so the thread already carries the cancel mark when Stop is called. With
// the pointer cleared, a second call returns at once.
void CMainWndMgr::StopUpdateThread() {
  if (!m_updateThread) return;
  m_updateThread->SetCancel();
  m_updateThread->Stop();
  m_updateThread = CAppAutoPtr<CMyThreadCheckUpdate>();
}

}  // namespace MyApp
