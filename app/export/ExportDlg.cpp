/*
 * Runs the modal export dialog from window creation to teardown. DoModal creates the window;
 * DidCreate then builds the photo and result sets, asks for the sleep lock and opens the main
 * step, and DidClose takes this down again. The main and compare steps are pages made on first use
 * and kept in m_pages until the dialog closes, with ActiveStepPage switching between them. Key
 * presses meet the hint and the cover before the current page gets them. The pages reach the sets
 * through the dialog, so the sets are built before the first page and outlive the last.
 */
#include "app/export/ExportDlg.h"

#include <cstdio>

#include "app/export/ExportComparePage.h"
#include "app/export/ExportMainPage.h"
#include "app/export/ExportPageRules.h"
#include "app/framework/Framework.h"
#include "app/framework/Interfaces.h"
#include "app/framework/ShellHelpers.h"
#include "app/mainwnd/MainWndMgr.h"
#include "platform/Logind.h"
#include "ui/controls/Button.h"
#include "ui/controls/TextBlock.h"
#include "ui/window/ElementIds.h"
#include "ui/window/InputEventArgs.h"
#include "ui/window/Window.h"

namespace MyApp {

using namespace PubQuillon;

namespace {

constexpr int32_t kKeepAwakeSeconds = 60;
constexpr const char* kSleepLockReason = "Exporting photos";

}  // namespace

CExportDlg::CExportDlg(IAPPFramework* framework, CMainWndMgr* manager, ExportDlgServices services)
    : CAppQulShadowDlg(manager), m_framework(framework), m_services(std::move(services)) {}

CExportDlg::~CExportDlg() = default;

// Without an application, owner, skin or window this returns kDialogCancelled and leaves
// *resultPath untouched. After a modal run *resultPath is written whatever the result, and is
// empty if nothing set m_resultPath meanwhile.
int32_t CExportDlg::DoModal(Window* owner, std::wstring* resultPath) {
  Application* app = m_manager ? m_manager->GetApplicationObject() : nullptr;
  if (!app || !owner || !m_manager->GetSkinResources()) return kDialogCancelled;
  ScreenRect area;
  GetWorkArea(&area);
  const CentredRect r =
      CentreInWorkArea(area.left, area.top, area.right, area.bottom, kExportDlgWidth, kExportDlgHeight);
  m_resultPath.clear();
  const std::wstring markup = JoinPath(m_manager->GetUiFolder(), L"App_Export.xml");
  if (!Create(kDialogExStyle, kDialogStyle, markup.c_str(), nullptr, {r.left, r.top, r.right, r.bottom}, app,
              owner, m_manager->GetSkinResources(), 1))
    return kDialogCancelled;
  const int32_t result = CMyQulDlg::DoModal(1, 1);
  if (resultPath) *resultPath = m_resultPath;
  m_resultPath.clear();
  return result;
}

void CExportDlg::DidCreate() {
  CAppQulShadowDlg::DidCreate();
  if (!GetNative() || !GetContent()) return;
  SetMinimumSize(kExportDlgWidth, kExportDlgHeight);
  // The mask is applied after the flags are added, so kStyleFlag4 and the minimize box end up off
  // even if GetStyleFlags reported them.
  SetWindowStyleFlags((GetStyleFlags() | kStyleResizable | kStyleFlag2) & ~(kStyleFlag4 | kStyleMinimizeBox));
  SetRootElement(GetContent());
  Element* root = GetContent();
  if (Element* e = FindElementByName(root, "Dpl_CompareView")) e->SetVisible(0);
  if (Element* e = FindElementByName(root, "Grd_Export")) e->SetVisible(0);
  // DidClose unbinds these same four name and kind pairs; a pair added here needs its counterpart
  // there. Chk_Restore is bound under two kinds and so needs two unbinds.
  BindCaptionButton("Dpl_Title", kCaptionArea);
  BindCaptionButton("Chk_Restore", kCaptionMaxRestore);
  BindCaptionButton("Btn_Close", kCaptionExclude);
  BindCaptionButton("Chk_Restore", kCaptionExclude);
  // GetCompareSets and GetExportProcessor return null until this has run, so it comes before the
  // first page is made.
  InitExportSets();
  ShowCover(0, nullptr);
  // The sleep lock first, so that the page can say whether it holds.
  if (m_services.power && !m_services.power->Inhibiting()) {
    std::string why;
    // A refusal without a reason still gets a text, because a non-empty m_sleepRefusal is what
    // marks the lock as refused.
    if (!m_services.power->Inhibit("Lumetrix", kSleepLockReason, &why))
      m_sleepRefusal = why.empty() ? "refused" : why;
  } else if (!m_services.power) {
    m_sleepRefusal = "no power manager";
  }
  // The user reads only that sleep may come; the reason is for the log.
  if (!m_sleepRefusal.empty())
    std::fprintf(stderr, "LumetrixEdit: the sleep lock for the export was refused: %s\n",
                 m_sleepRefusal.c_str());
  ActiveStepPage(kExportStepMain, 0, 0, 0);
  BindElements();
  CenterWindow(kCenterOnWindow, GetOwnerWindow());
  if (!m_keepAwake) {
    m_keepAwake = std::make_unique<KeepAwakeTimer>();
    m_keepAwake->Init();
    m_keepAwake->SetPowerManager(m_services.power, "Lumetrix", kSleepLockReason);
    m_keepAwake->Start(kKeepAwakeSeconds);
  }
}

// Returns 1 when it built the sets and 0 when they already existed, in which case the filter
// setting is not read again.
int32_t CExportDlg::InitExportSets() {
  if (m_exportMgr) return 0;
  // A copy, so that switching off the console output and progress bar leaves m_services.exporting
  // as the caller gave it.
  ExportNoUIServices road = m_services.exporting;
  road.out = nullptr;  // the page shows each photo's end, not the console
  road.progressBar = false;
  m_exportMgr = std::make_unique<CExportNoUIMgr>(std::move(road));
  m_exportMgr->Init();
  int32_t onlyEdited = 0;
  if (IAPPProfile* profile = m_manager ? m_manager->GetProfile() : nullptr)
    onlyEdited = profile->GetUserInt("ExportSetting", "ExportFilterNoEdit", 0);
  m_exportMgr->BuildResultSet(onlyEdited, {});
  return 1;
}

// Asking for the current step does nothing unless `force` is set; then its page is deactivated and
// activated again. With `noActivate` the page is made and the step recorded, but neither page is
// told.
void CExportDlg::ActiveStepPage(int32_t step, int32_t arg, int32_t noActivate, int32_t force) {
  if (step == m_step && !force) return;
  Ref<CWindowPageBase> page(FindPage(step));
  if (!page) {
    page = CreatePage(step);
    if (page) page->Create();
  }
  const int32_t previous = m_step;
  // The step changes before the Activate calls, so code they run already sees the new one through
  // m_step.
  m_step = step;
  if (noActivate) return;
  if (CWindowPageBase* old = FindPage(previous)) old->Activate(0, 0);
  if (page) page->Activate(1, arg);
}

// The returned pointer is uncounted: the entry in m_pages keeps the page alive once the local Ref
// is gone. When the root element is missing nothing is stored, so the next request tries again.
CWindowPageBase* CExportDlg::CreatePage(int32_t step) {
  if (step == kExportStepCompare) {
    Element* root = FindElementByName(GetContent(), "Dpl_CompareView");
    if (!root) return nullptr;
    Ref<CExportComparePage> page = Make<CExportComparePage>(m_framework, m_manager, root, this);
    m_pages[step] = Ref<CWindowPageBase>(page.Get());
    return page.Get();
  }
  if (step != kExportStepMain) return nullptr;
  Element* root = FindElementByName(GetContent(), "Grd_Step");
  if (!root) return nullptr;
  Ref<CExportMainPage> page = Make<CExportMainPage>(m_framework, m_manager, root, this);
  m_pages[step] = Ref<CWindowPageBase>(page.Get());
  return page.Get();
}

CWindowPageBase* CExportDlg::FindPage(int32_t step) const {
  auto it = m_pages.find(step);
  return it == m_pages.end() ? nullptr : it->second.Get();
}

CExportMainPage* CExportDlg::GetMainPage() const {
  // The cast holds because CreatePage stores no other type under this step; the same goes for the
  // compare page below.
  return static_cast<CExportMainPage*>(FindPage(kExportStepMain));
}

CExportComparePage* CExportDlg::GetComparePage() const {
  return static_cast<CExportComparePage*>(FindPage(kExportStepCompare));
}

// Opens the compare step on a photo and returns 1, or 0 if it cannot. An empty path means the
// result set's current group: with 5 photos, group 3 opens photo 3, while group -1 or 7 falls back
// to photo 0.
int32_t CExportDlg::ShowReview(const std::wstring& photoPath, bool firstResult) {
  CCompareFileSetMgr* sets = GetCompareSets();
  if (!sets || !sets->ExportSet() || !sets->ResultSet()) return 0;
  const auto photos = sets->ExportSet()->Photos();
  int32_t index = -1;
  if (photoPath.empty()) {
    // The summary's review opens on the result set's current photo, the first when none.
    int32_t group = -1, item = -1;
    sets->ResultSet()->GetCurrentPosition(&group, &item);
    index = group >= 0 && group < static_cast<int32_t>(photos.size()) ? group : 0;
  }
  // Skipped when the index was settled above, and ends at the first match, so of two photos with
  // one path the earlier opens.
  for (size_t i = 0; index < 0 && i < photos.size(); ++i)
    if (photos[i] && photos[i]->GetPath() == photoPath) index = static_cast<int32_t>(i);
  if (index < 0) return 0;
  // A single photo opens only once one of its results is written.
  if (!photoPath.empty()) {
    // One exported result is enough; a photo without a group in the result set counts as not
    // written.
    ResultList results;
    bool written = false;
    if (sets->ResultSet()->FindGroupByPath(photoPath, &results))
      for (const auto& r : results) written = written || (r && r->IsExported());
    if (!written) return 0;
  }
  // The page has to exist before it can be given a photo. If the compare step already shows, this
  // call does nothing and the page just moves to the new photo.
  ActiveStepPage(kExportStepCompare, 0, 0, 0);
  CExportComparePage* page = GetComparePage();
  if (!page || m_step != kExportStepCompare) return 0;
  page->ShowPhoto(index, firstResult);
  return 1;
}

int32_t CExportDlg::CanShowResults() const {
  CExportMainPage* page = GetMainPage();
  return page ? page->CanShowResults() : 0;
}

CCompareFileSetMgr* CExportDlg::GetCompareSets() const {
  return m_exportMgr ? m_exportMgr->Sets() : nullptr;
}

CExportProcessor* CExportDlg::GetExportProcessor() const {
  return m_exportMgr ? m_exportMgr->Processor() : nullptr;
}

// In the compare step, closing only leads back to the main step; the modal loop ends from the main
// step.
void CExportDlg::OnClose() {
  if (m_step == kExportStepCompare) {
    ActiveStepPage(kExportStepMain, 0, 0, 0);
    return;
  }
  EndModal(kDialogCancelled);
}

// Asks only while an export runs. Any answer but Yes keeps the dialog open, including
// kMsgResultNone from Ask when no box could be shown.
int32_t CExportDlg::CanClose() {
  CExportProcessor* processor = GetExportProcessor();
  if (!processor || !processor->Running()) return 1;
  return Ask(Text("IDS_EXIT_EXPORTING"), kMsgBoxYes | kMsgBoxNo, kMsgIconQuestion, kMsgBoxNo) == kMsgResultYes
             ? 1
             : 0;
}

int32_t CExportDlg::Ask(const std::wstring& text, uint32_t buttons, int32_t icon, uint32_t focus) {
  // A supplied `ask` service replaces the message box entirely, so no window is needed then.
  if (m_services.ask) return m_services.ask(text, buttons, icon, focus);
  Application* app = GetApplicationObject();
  if (!app || !GetWindow() || !m_manager) return kMsgResultNone;
  std::wstring title;
  if (!m_framework || Failed(m_framework->GetAppTitle(title))) title = Text("IDS_APPTITLE");
  Ref<CMessageBoxEx> box =
      Make<CMessageBoxEx>(m_manager, JoinPath(m_manager->GetUiFolder(), L"MessageBox.xml"));
  return box->Show(app, GetWindow(), text.c_str(), title.c_str(), buttons, icon, focus, 1);
}

void CExportDlg::DidClose() {
  ShowCover(0, nullptr);
  UnbindCaptionButton("Dpl_Title", kCaptionArea);
  UnbindCaptionButton("Chk_Restore", kCaptionMaxRestore);
  UnbindCaptionButton("Btn_Close", kCaptionExclude);
  UnbindCaptionButton("Chk_Restore", kCaptionExclude);
  UnbindAllHandlers();
  // The pages go before the export manager, since they work on the sets it owns.
  DestroyAllPages();
  if (m_exportMgr) m_exportMgr->Exit();
  m_exportMgr.reset();
  SetRootElement(nullptr);
  CAppQulShadowDlg::DidClose();
  // The timer was given the same power manager, so it stops before the lock is released.
  if (m_keepAwake) m_keepAwake->Stop();
  m_keepAwake.reset();
  if (m_services.power) m_services.power->ReleaseInhibit();
  m_sleepRefusal.clear();
}

void CExportDlg::DestroyAllPages() {
  for (auto& [step, page] : m_pages) page->Destroy();
  m_pages.clear();
  // With the step reset, a later request for the main step is not mistaken for the current one and
  // makes a new page.
  m_step = kExportStepNone;
}

void CExportDlg::BindElements() {
  BindNamed("Btn_Close", kEventClicked, &CExportDlg::OnCloseClicked);
  BindNamed("Grd_Export", kEventTouchDown, &CExportDlg::OnHintPressed);
  BindNamed("Grd_Export", kEventQueryTouchStatus, &CExportDlg::OnHintQuery);
  BindNamed("Grd_Export", kEventKeyDown, &CExportDlg::OnHintKey);
}

void CExportDlg::OnCloseClicked(Object* listener, EventManager*, EventArgs*) {
  auto* self = static_cast<CExportDlg*>(listener);
  // Closing can end the dialog during this call; the extra reference keeps the object alive until
  // the handler returns.
  Ref<Object> hold(self);
  self->OnClose();
}

void CExportDlg::OnHintPressed(Object* listener, EventManager*, EventArgs* args) {
  static_cast<CExportDlg*>(listener)->ShowHint(0);
  if (args) args->SetHandled(1);
}

void CExportDlg::OnHintQuery(Object*, EventManager*, EventArgs* args) {
  if (args) args->SetHandled(1);
}

// While the hint shows every key is marked handled, but only Enter and Space hide it. The cast
// also covers null args, as it then yields null.
void CExportDlg::OnHintKey(Object* listener, EventManager*, EventArgs* args) {
  auto* self = static_cast<CExportDlg*>(listener);
  auto* key = dynamic_cast<KeyEventArgs*>(args);
  Element* hint = FindElementByName(self->GetContent(), "Grd_Export");
  if (!key || !hint || !hint->GetVisible()) return;
  if (key->GetKey() == plat::VK_RETURN || key->GetKey() == plat::VK_SPACE) self->ShowHint(0);
  args->SetHandled(1);
}

int32_t CExportDlg::OnPreviewMessage(const plat::MSG& message) {
  // The wheel goes to the page only in the compare step; elsewhere it falls through to the key
  // test and returns 0.
  if (message.message == plat::WM_MOUSEWHEEL && m_step == kExportStepCompare) {
    CWindowPageBase* page = FindPage(m_step);
    return page ? page->OnPreviewKey(message) : 0;
  }
  if (message.message != plat::WM_KEYDOWN) return 0;
  // The hint takes Enter and Space (and every key while it shows).
  if (Element* hint = FindElementByName(GetContent(), "Grd_Export"); hint && hint->GetVisible()) {
    if (message.wParam == plat::VK_RETURN || message.wParam == plat::VK_SPACE) ShowHint(0);
    return 1;
  }
  // While the cover shows, key presses stop here and do not reach the page.
  if (Element* cover = FindElementByName(GetContent(), "Pan_Cover"); cover && cover->GetVisible()) return 1;
  CWindowPageBase* page = FindPage(m_step);
  return page ? page->OnPreviewKey(message) : 0;
}

// Does nothing unless all three elements are found. A null `text` keeps the text already there,
// and the cover becomes visible last, so it never appears with the old text.
void CExportDlg::ShowCover(int32_t show, const wchar_t* text) {
  Element* root = GetContent();
  auto* cover = FindElementByName(root, "Pan_Cover");
  auto* percent = dynamic_cast<TextBlock*>(FindElementByName(root, "txt_percent"));
  auto* wait = dynamic_cast<CheckBox*>(FindElementByName(root, "Chk_wait_Delete"));
  if (!cover || !percent || !wait) return;
  if (show) {
    if (text) percent->SetText(text);
    wait->SetIsChecked(1);
    cover->SetVisible(1);
  } else {
    wait->SetIsChecked(0);
    cover->SetVisible(0);
  }
}

void CExportDlg::ShowHint(int32_t show) {
  if (Element* hint = FindElementByName(GetContent(), "Grd_Export")) hint->SetVisible(show ? 1 : 0);
}

int32_t ShowExportDialog(CAPPFramework& framework, CMainWndMgr* manager, std::wstring* resultPath) {
  if (!manager) return kDialogCancelled;
  // One power manager for the whole process, made on the first call; the dialog and its timer hold
  // it as a plain pointer, so it has to outlive them.
  static const std::unique_ptr<plat::PowerManager> power = plat::MakeLogindPowerManager();
  ExportDlgServices s;
  s.exporting = ExportRoadOf(framework);
  // The main frame plans detection of the whole photo set before it opens the dialog: each photo
  // waits for its own (Stop cancels a wait).
  s.exporting.detectionRunning = [] { return true; };
  s.power = power.get();
  Ref<CExportDlg> dlg = Make<CExportDlg>(&framework, manager, std::move(s));
  const int32_t result = dlg->DoModal(manager->GetWindow(), resultPath);
  // Detach makes the Ref give up its reference first, so its destructor does not release the
  // dialog a second time after Dispose.
  Object::Dispose(dlg.Detach());
  return result;
}

}  // namespace MyApp
