/*
 * Shows how an import of photos goes and then what was left out, in one modal window that the
 * photo set's notices open, feed and finish. Notices enter through ChangeProc and reach
 * OnPhotoSetChange, which opens the window or refreshes the one on show. ShowProgress does not
 * return until the window closes, so later notices arrive inside its modal loop, and m_showing
 * tells them apart from the first. m_progressMode chooses between the progress and report panels.
 * The report's height depends on laid-out text, so FitWindow runs again from layout events until
 * m_autoFit is cleared.
 */
#include "app/mainwnd/ImportDlg.h"

#include <algorithm>

#include "app/framework/Interfaces.h"
#include "app/library/MediaFileSetMgr.h"
#include "app/library/PhotoInfo.h"
#include "app/mainwnd/MainWndMgr.h"
#include "foundation/AppEventParam.h"
#include "ui/controls/Button.h"
#include "ui/controls/ScrollBar.h"
#include "ui/controls/TextBlock.h"
#include "ui/window/Application.h"
#include "ui/window/ElementIds.h"
#include "ui/window/Window.h"

namespace MyApp {

using namespace PubQuillon;

namespace {

// WatchPhotoSet adds and removes exactly these codes, and OnPhotoSetChange has a case for each; a
// new code needs both.
constexpr int32_t kObservedCodes[] = {MEDIA_CHANGE_FINISH_PARSEALL, MEDIA_CHANGE_BEGIN_PARSEFILE,
                                      MEDIA_CHANGE_PROGRESS_ENUMDIR};
// Usage actions sent when a pass finishes, with a photo count as the value; the two size actions
// are skipped when their count is zero.
constexpr int32_t kUsageImported = 2303;
constexpr int32_t kUsageTooSmall = 2304;
constexpr int32_t kUsageTooLarge = 2305;
// Logical units: FitWindow multiplies by the window's scale, so at 1.5 the client width becomes
// 720.
constexpr int32_t kDialogWidth = 480;

// Accepts both separators, so "D:/a\b.jpg" gives "b.jpg". A path without one comes back whole, and
// one ending in a separator gives an empty string.
std::wstring LastComponent(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"/\\");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// A missing element counts as zero, so FitWindow can add up the parts without checking each one.
double HeightWithMargins(Element* e) {
  if (!e) return 0;
  DRect m{0, 0, 0, 0};
  e->GetMargin(&m);
  return e->GetActualHeight() + m.top + m.bottom;
}

double ActualHeightOf(Element* e) {
  return e ? e->GetActualHeight() : 0;
}

double MarginsY(Element* e) {
  if (!e) return 0;
  DRect m{0, 0, 0, 0};
  e->GetMargin(&m);
  return m.top + m.bottom;
}

void SetText(Element* root, const char* name, const std::wstring& text) {
  if (auto* t = dynamic_cast<TextBlock*>(FindElementByName(root, name))) t->SetText(text.c_str());
}

void SetVisible(Element* root, const char* name, int32_t on) {
  if (Element* e = FindElementByName(root, name)) e->SetVisible(on);
}

}  // namespace

CImportDlg::CImportDlg(IAPPFramework* framework, CMainWndMgr* manager)
    : CAppQulDlg(manager), m_framework(framework) {
  WatchPhotoSet(1);
}

CImportDlg::~CImportDlg() = default;

// m_observing keeps a repeated call from adding or removing the same entries twice. The result is
// 0 only when there is no photo set, not when nothing had to change.
int32_t CImportDlg::WatchPhotoSet(int32_t on) {
  CMediaFileSetMgr* set = m_manager ? m_manager->Environment().photoSet : nullptr;
  if (!set) return 0;
  if (on && !m_observing) {
    for (int32_t code : kObservedCodes) {
      const tagMediaObserverEntry entry{this, &CImportDlg::ChangeProc, code, kObserverImportDialog};
      set->AddObserver(&entry);
    }
    m_observing = 1;
  } else if (!on && m_observing) {
    for (int32_t code : kObservedCodes) {
      const tagMediaObserverEntry entry{this, &CImportDlg::ChangeProc, code, kObserverImportDialog};
      set->RemoveObserver(&entry);
    }
    m_observing = 0;
  }
  return 1;
}

int32_t CImportDlg::ChangeProc(IUnknown* listener, int32_t code, uint32_t, uint32_t, CAppEventParam* param,
                               int32_t, int32_t*) {
  auto* self = static_cast<CImportDlg*>(static_cast<Object*>(listener));
  // The handler may run a whole modal window before it returns, so a reference keeps the dialog
  // alive until then.
  Ref<Object> hold(self);
  return self->OnPhotoSetChange(code, param);
}

HRESULT CImportDlg::OnPhotoSetChange(int32_t code, CAppEventParam* param) {
  if (!m_manager || !m_manager->Environment().photoSet) return E_FAIL;
  const tagMEDIASET_NOTIFY_INFO* record = param ? param->GetValueAs<tagMEDIASET_NOTIFY_INFO>() : nullptr;
  if (!record) return 0;
  // A zero origin holds back the window when a file begins and also the closing report, but folder
  // enumeration opens the window all the same.
  const bool showProgress = record->origin != 0;
  switch (code) {
    case MEDIA_CHANGE_BEGIN_PARSEFILE:
    case MEDIA_CHANGE_PROGRESS_ENUMDIR:
      if (code == MEDIA_CHANGE_BEGIN_PARSEFILE && !showProgress) break;
      // ShowProgress blocks in its modal loop; notices sent meanwhile find m_showing set and go to
      // UpdateProgress instead of opening a second window.
      if (m_showing)
        UpdateProgress(*record);
      else
        ShowProgress(m_manager->GetWindow(), *record);
      break;
    case MEDIA_CHANGE_FINISH_PARSEALL:
      // With 10 queued and 10 added there is nothing to report and the window just closes; 10
      // queued and 7 added leads to a report on 3. An empty queue also goes to the report, which
      // then uses a text of its own.
      if (record->queued == record->added && record->queued != 0) {
        if (m_showing) EndModal(kDialogCancelled);
      } else if (showProgress) {
        if (m_showing)
          ShowReport(*record);
        else if (m_manager->GetWindow()) {
          // A pass that ended before its window opened (a fast one): the report opens by itself.
          m_progressMode = 0;
          // Finds m_progressMode at 0 and opens straight on the report, then sets the mode back to
          // 1 for the next pass.
          ShowProgress(m_manager->GetWindow(), *record);
        }
      }
      // When a report was opened just above, this runs after the user has closed it, since that
      // call is modal.
      m_manager->ReportUsage(kUsageImported, record->added);
      if (record->tooSmall) m_manager->ReportUsage(kUsageTooSmall, record->tooSmall);
      if (record->tooLarge) m_manager->ReportUsage(kUsageTooLarge, record->tooLarge);
      break;
    default:
      break;
  }
  return 0;
}

int32_t CImportDlg::ShowProgress(Window* owner, const tagMEDIASET_NOTIFY_INFO& record) {
  Application* app = m_manager ? m_manager->GetApplicationObject() : nullptr;
  if (!app || !owner || !m_manager->GetSkinResources()) return kDialogCancelled;
  const bool report = m_progressMode == 0;
  m_autoFit = 1;
  const std::wstring path = JoinPath(m_manager->GetUiFolder(), L"LX_ImportProcess.xml");
  if (!Create(kDialogExStyle, kDialogStyle, path.c_str(), nullptr, {0, 0, kDialogWidth, 185}, app, owner,
              m_manager->GetSkinResources(), 1)) {
    // A failed creation must restore the mode too, or the next pass would open on the report.
    m_progressMode = 1;
    return kDialogCancelled;
  }
  // Set before DoModal so that notices handled in the modal loop update this window.
  m_showing = 1;
  if (report)
    ShowReport(record);
  else
    UpdateProgress(record);
  const int32_t result = DoModal(1, 1);
  m_showing = 0;
  m_progressMode = 1;
  return result;
}

void CImportDlg::UpdateProgress(const tagMEDIASET_NOTIFY_INFO& record) {
  Element* root = GetContent();
  if (!root) return;
  SetText(root, "Txt_FileName", LastComponent(record.path));
  // An empty queue leaves only the file name updated and avoids dividing by zero.
  if (record.queued == 0) return;
  // Position 3 of 12 gives 25, and a track 400 units wide then gets a fill of 100. A value outside
  // 0 to 100 leaves the bar where it was.
  const double value = record.position * 100.0 / record.queued;
  if (value < 0 || value > 100) return;
  if (auto* bar = dynamic_cast<ScrollBar*>(FindElementByName(root, "Scr_Process"))) bar->SetValue(value);
  if (Element* fill = FindElementByName(root, "Bar_Fill"))
    if (Element* track = FindElementByName(root, "pl_process"))
      fill->SetWidth(std::max(0.0, track->GetActualWidth() * value / 100.0));
}

// Puts the fresh window into the state m_progressMode asks for. The OK button starts hidden even
// for a report; ShowReport then shows it and hides Cancel.
void CImportDlg::DidCreate() {
  CAppQulDlg::DidCreate();
  if (!SetUpWindow("Dpl_Title", "Btn_Colse")) return;
  Element* root = GetContent();
  SetVisible(root, "Dpl_ScrlPanel", m_progressMode);
  SetVisible(root, "Dpl_Report", m_progressMode ? 0 : 1);
  SetText(root, "Txt_FileName", L"");
  SetText(root, "Txt_Total", L"");
  if (auto* bar = dynamic_cast<ScrollBar*>(FindElementByName(root, "Scr_Process"))) {
    bar->SetMinimum(0);
    bar->SetMaximum(100);
    bar->SetValue(0);
  }
  SetVisible(root, "Btn_OK", 0);
  SetVisible(root, "Btn_Cancel", 1);
  BindElementsIfRooted();
  root->AddHandler(kEventIntegrateStage, this, &CImportDlg::OnLayout);
  CenterWindow(kCenterOnWindow, GetOwnerWindow());
}

void CImportDlg::BindElements() {
  for (const char* name : {"Btn_Cancel", "Btn_Colse", "Btn_OK"})
    BindNamed(name, kEventClicked, &CImportDlg::OnClick);
}

void CImportDlg::OnClick(Object* listener, EventManager* sender, EventArgs*) {
  auto* self = static_cast<CImportDlg*>(listener);
  Ref<Object> hold(self);
  auto* e = dynamic_cast<Element*>(sender);
  if (!e) return;
  // Btn_Cancel and Btn_Colse both stop the parsing; OK just confirms the report.
  if (std::string(e->GetName()) == "Btn_OK")
    self->EndModal(kDialogConfirmed);
  else
    self->StopAndClose();
}

// Asks the photo set to stop before ending the modal loop, because closing the window by itself
// sends no such request.
void CImportDlg::StopAndClose() {
  if (m_manager && m_manager->Environment().photoSet) m_manager->Environment().photoSet->StopParsing();
  EndModal(kDialogCancelled);
}

void CImportDlg::OnLayout(Object* listener, EventManager*, EventArgs*) {
  auto* self = static_cast<CImportDlg*>(listener);
  if (self->m_autoFit && self->m_progressMode == 0) self->FitWindow();
}

void CImportDlg::ShowReport(const tagMEDIASET_NOTIFY_INFO& record) {
  Element* root = GetContent();
  if (!root) return;
  // Set first, because FitWindow and OnLayout choose what to do by it.
  m_progressMode = 0;
  SetVisible(root, "Dpl_ScrlPanel", 0);
  SetVisible(root, "Dpl_Report", 1);
  SetVisible(root, "Btn_OK", 1);
  SetVisible(root, "Btn_Cancel", 0);
  SetVisible(root, "Txt_Report", 1);
  const std::wstring format = Text(record.queued != 0 ? "IDS_IMPORTRESULT" : "IDS_EXPORT_NOFILE");
  SetText(root, "Txt_Report", FormatResourceText(format, {std::to_wstring(record.queued - record.added)}));
  // These arrays share one index, which is also the filter kind passed to GetFilteredFiles, so the
  // order of one cannot change on its own.
  const int32_t counts[3] = {record.tooSmall, record.tooLarge, record.unsupported};
  const char* const headings[3] = {"Txt_Reason1", "Txt_Reason2", "Txt_Reason3"};
  const char* const lists[3] = {"Txt_File1", "Txt_File2", "Txt_File3"};
  const char* const boxes[3] = {"Dpl_File1", "Dpl_File2", "Dpl_File3"};
  CMediaFileSetMgr* set = m_manager ? m_manager->Environment().photoSet : nullptr;
  // Each heading says why its files were left out and what to do about it; the size rule names the
  // photo set's limits (an unreadable file has no size and falls under the lower one).
  const std::wstring low = std::to_wstring(set ? set->GetMinFrameSize() : kDefaultMinFrameSide);
  const std::wstring high = std::to_wstring(set ? set->GetMaxFrameSize() : kDefaultMaxFrameSide);
  const std::wstring reasons[3] = {FormatResourceText(Text("IDS_IMPORT_TOOSMALL"), {low, low}),
                                   FormatResourceText(Text("IDS_IMPORT_TOOLARGE"), {high, high}),
                                   Text("IDS_IMPORT_UNSUPPORTED")};
  for (int i = 0; i < 3; ++i) {
    SetVisible(root, headings[i], counts[i] ? 1 : 0);
    SetText(root, headings[i], reasons[i]);
    SetVisible(root, boxes[i], counts[i] ? 1 : 0);
    if (!counts[i] || !set) continue;
    std::vector<std::wstring> files;
    set->GetFilteredFiles(i, &files);
    std::wstring joined;
    for (const auto& f : files) joined += (joined.empty() ? L"" : L";") + LastComponent(f);
    SetText(root, lists[i], joined);
  }
  FitWindow();
  // With nothing queued there may be no reason text whose height would clear m_autoFit in
  // FitWindow, so the refitting is stopped here.
  if (record.queued == 0) m_autoFit = 0;
  Focus("Btn_OK");
}

void CImportDlg::FitWindow() {
  Element* root = GetContent();
  if (!GetNative() || !root) return;
  double height = HeightWithMargins(FindElementByName(root, "Dpl_Title")) +
                  HeightWithMargins(FindElementByName(root, "Pan_Bottom"));
  if (m_progressMode) {
    height += MarginsY(FindElementByName(root, "Dpl_ScrlPanel")) +
              ActualHeightOf(FindElementByName(root, "Dpl_ScrText")) +
              ActualHeightOf(FindElementByName(root, "pl_process"));
  } else {
    height += MarginsY(FindElementByName(root, "Dpl_Report")) + MarginsY(FindElementByName(root, "Dpl_Text"));
    for (const char* name :
         {"Txt_Reason1", "Txt_File1", "Txt_Reason2", "Txt_File2", "Txt_Reason3", "Txt_File3"}) {
      Element* e = FindElementByName(root, name);
      if (!e || !e->GetVisible()) continue;
      height += e->GetActualHeight();
      // A measured height means that layout has run, so this size counts as final; otherwise each
      // later layout would resize and centre the window again.
      if (e->GetActualHeight() > 0) m_autoFit = 0;
    }
    if (Element* report = FindElementByName(root, "Txt_Report")) height += report->GetActualHeight();
  }
  const double s = GetScale();
  // 185 is the height given to Create and serves as the floor: at scale 1.5 a content height of
  // 300 gives 450 pixels, while 120 gives 277.
  const int32_t w = static_cast<int32_t>(kDialogWidth * s),
                h = static_cast<int32_t>(std::max(185.0, height) * s);
  GetNative()->SetClientPlacement(nullptr, nullptr, &w, &h);
  CenterWindow(kCenterOnWindow, GetOwnerWindow());
}

// Enter works only with the focus on one of the two buttons and is otherwise passed on; Escape
// stops the import wherever the focus is.
int32_t CImportDlg::OnPreviewMessage(const plat::MSG& msg) {
  if (msg.message != plat::WM_KEYDOWN) return 0;
  if (msg.wParam == plat::VK_ESCAPE) {
    StopAndClose();
    return 1;
  }
  if (msg.wParam == plat::VK_RETURN) {
    if (IsFocused("Btn_OK")) {
      EndModal(kDialogConfirmed);
      return 1;
    }
    if (IsFocused("Btn_Cancel")) {
      StopAndClose();
      return 1;
    }
  }
  return 0;
}

void CImportDlg::DidClose() {
  // Undoes the AddHandler of DidCreate before the base class closes the window.
  if (Element* root = GetContent()) root->RemoveHandler(kEventIntegrateStage, this, &CImportDlg::OnLayout);
  TearDownWindow("Dpl_Title");
  CAppQulDlg::DidClose();
}

}  // namespace MyApp
