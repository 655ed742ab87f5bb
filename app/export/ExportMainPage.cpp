/*
 * Runs the settings, the progress and the summary of an export as three states of one page, with
 * SetPageState choosing the panels that show. Handlers copy what the user sets into members, and
 * StartExport turns those members into one request for the processor. The processor's events come
 * back through a relay object to OnExportEvent, which updates the progress and finally brings up
 * the summary. Code that writes to controls sets m_filling, so that the change handlers don't take
 * it for user input. Deleting the originals runs as a queued task whose progress returns through
 * the event centre.
 */
#include "app/export/ExportMainPage.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>

#include "app/export/ExportComparePage.h"
#include "app/export/ExportOriginals.h"
#include "app/export/ExportPageRules.h"
#include "app/export/ExportPhotoGrid.h"
#include "app/export/ExportStyleGrid.h"
#include "app/framework/Interfaces.h"
#include "app/framework/ShellHelpers.h"
#include "app/mainwnd/AppResources.h"
#include "app/mainwnd/MainWndMgr.h"
#include "foundation/AppEventParam.h"
#include "foundation/FileSystem.h"
#include "foundation/MyThreadTaskBase.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "platform/Logind.h"
#include "platform/Spawn.h"
#include "platform/Text.h"
#include "ui/controls/Button.h"
#include "ui/controls/Edit2.h"
#include "ui/controls/ScrollBar.h"
#include "ui/controls/TextBlock.h"
#include "ui/items/ComboBox.h"
#include "ui/items/TemplateGrid.h"
#include "ui/window/InputEventArgs.h"
#include "ui/window/Window.h"

namespace MyApp {

using namespace PubQuillon;

namespace {

constexpr const char* kSection = "ExportSetting";
// A stored path or rename rule longer than this is ignored as a whole rather than cut, since a cut
// path would name another folder.
constexpr size_t kMaxSettingBytes = 259;
// Limits the lines of both the failure list and the note on originals that stayed.
constexpr size_t kMaxFailuresShown = 12;
constexpr const char* kHelpAddress = "https://www.velmora.example/support/lumetrixplus/export.html";

std::string Narrow(const std::wstring& w) {
  return plat::WideToUtf8(w);
}

std::wstring FileNameOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'/');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring Number(int64_t n) {
  return std::to_wstring(n);
}

// The deletion of the originals on a pool thread: it keeps its own copy of the list, so the page may
// close meanwhile; each file handled is told to the centre (index, count).
class CDeleteExportOrgThreadTask final : public CMyThreadTaskBase {
 public:
  // The kept list is shared with the page: the task fills it, the page reads it after the last
  // progress event, and whichever lets go last frees it.
  CDeleteExportOrgThreadTask(std::vector<std::wstring> paths, CAppEventServBase* centre,
                             std::shared_ptr<std::vector<KeptOriginal>> kept)
      : CMyThreadTaskBase(static_cast<uint32_t>(TASK_ID_DELETE_EXPORT_ORG), 0, 0, nullptr, false),
        m_paths(std::move(paths)),
        m_centre(centre),
        m_kept(std::move(kept)) {}
  HRESULT Run() override {
    // Without a centre nobody could be told of the progress, so no file is touched.
    if (!m_centre) return E_FAIL;
    // The files that stay are listed before the last progress event, which the page reads them on.
    TrashOriginals(
        m_paths,
        [this](int32_t i, int32_t n) {
          m_centre->PostEvent(MSGWND_EVENT_PROGRESS_DELETEORG, static_cast<uint32_t>(i),
                              static_cast<uint32_t>(n), nullptr);
        },
        m_kept.get());
    return S_OK;
  }

 private:
  std::vector<std::wstring> m_paths;
  CAppEventServBase* m_centre;  // uncounted: the centre outlives the operation queue
  std::shared_ptr<std::vector<KeptOriginal>> m_kept;
};

}  // namespace

// The page's listener at the processor and the centre: a counted object the page forgets when it goes,
// so that a late event finds nobody instead of a freed page.
class CExportPageRelay final : public CUnknownObject<IUnknown> {
 public:
  // The page holds the relay by count, so the relay holds the page by a plain pointer; a counted
  // one would keep both alive for good.
  explicit CExportPageRelay(CExportMainPage* page) : m_page(page) {}
  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }
  void Forget() { m_page = nullptr; }
  // Static because the processor calls a plain function pointer with the registered object. The
  // cast holds as long as RegisterObservers passes nothing but the relay with this function.
  static void OnExport(IUnknown* self, int32_t event, uint32_t, uint32_t, CAppEventParam* param) {
    auto* relay = static_cast<CExportPageRelay*>(self);
    if (relay->m_page) relay->m_page->OnExportEvent(event, param);
  }
  HRESULT OnDeleteProgress(uint32_t index, uint32_t count, CAppEventParam*) {
    if (m_page) m_page->OnDeleteProgress(static_cast<int32_t>(index), static_cast<int32_t>(count));
    return E_FAIL;  // other observers are told too
  }

 private:
  CExportMainPage* m_page;  // uncounted: cleared by the page's Destroy
};

namespace {

// RegisterObservers walks this one list both to add and to remove, so the two can't drift apart.
// An event added here also needs a case in OnExportEvent, whose default drops it.
constexpr int32_t kPageEvents[] = {MSGWND_EVENT_BEGIN_EXPORT_ONEFILE, MSGWND_EVENT_FINISH_EXPORT_ONEFILE,
                                   MSGWND_EVENT_FINISH_EXPORT, MSGWND_EVENT_FINISH_EXPORT_ONESTYLE,
                                   MSGWND_EVENT_FAIL_EXPORT_ONEFILE};

}  // namespace

// The relay is made here but registered only in Create, so no event reaches a page that has not
// been set up.
CExportMainPage::CExportMainPage(IAPPFramework* framework, CMainWndMgr* manager, Element* root,
                                 CExportDlg* dialog)
    : CWindowPageBase(framework, manager, root), m_dialog(dialog), m_relay(new CExportPageRelay(this)) {}

// Covers a page that goes without Destroy. After Destroy the second Forget changes nothing.
CExportMainPage::~CExportMainPage() {
  if (m_relay) m_relay->Forget();
}

IAPPProfile* CExportMainPage::Profile() const {
  return m_manager ? m_manager->GetProfile() : nullptr;
}

// Sends the value twice, cut to 32 bits and in full. The per-style figures of ReportUsage fill 64
// bits and survive only in the second.
void CExportMainPage::Report(int32_t action, int64_t value) {
  if (m_framework) m_framework->ReportUsageAction(action, static_cast<int32_t>(value), value);
}

// ---- element helpers: a missing element is skipped ----

void CExportMainPage::SetText(const char* name, const std::wstring& text) {
  // Text blocks take the text directly and buttons take it as content; an element of another type
  // is left as it is.
  Element* e = FindUnderRoot(name);
  if (auto* t = dynamic_cast<TextBlock*>(e))
    t->SetText(text.c_str());
  else if (auto* b = dynamic_cast<Button*>(e))
    b->SetContent(text.c_str());
}

void CExportMainPage::SetShown(const char* name, int32_t on) {
  if (Element* e = FindUnderRoot(name)) e->SetVisible(on ? 1 : 0);
}

void CExportMainPage::SetEnabled(const char* name, int32_t on) {
  if (Element* e = FindUnderRoot(name)) e->SetEnable(on ? 1 : 0);
}

void CExportMainPage::SetChecked(const char* name, int32_t on) {
  if (auto* c = dynamic_cast<CheckBox*>(FindUnderRoot(name))) c->SetIsChecked(on);
}

// A missing check box reads as unchecked.
int32_t CExportMainPage::IsChecked(const char* name) const {
  auto* c = dynamic_cast<CheckBox*>(FindUnderRoot(name));
  return c ? c->GetIsChecked() : 0;
}

// The buffer is cut to the length GetText returns, with a negative answer taken as 0. Returning
// through c_str() ends the text at its first null, so a terminator included in that length does
// not become part of a name.
std::wstring CExportMainPage::EditText(const char* name) const {
  auto* e = dynamic_cast<Edit2*>(FindUnderRoot(name));
  if (!e) return std::wstring();
  std::wstring text(kMaxNameChars + 2, L'\0');
  const int32_t n = e->GetText(text.data(), static_cast<int32_t>(text.size()));
  text.resize(static_cast<size_t>(std::max(0, n)));
  return text.c_str();
}

void CExportMainPage::SetEditText(const char* name, const std::wstring& text) {
  if (auto* e = dynamic_cast<Edit2*>(FindUnderRoot(name))) e->SetText(text.c_str());
}

// ---- life ----

int32_t CExportMainPage::Create() {
  // The order matters. The settings are loaded first because the panels are filled from the
  // members, and the handlers are bound after that filling, so they see only later changes.
  // Observers come last, when the grids and controls they update exist.
  if (!GetRootElement()) return 0;
  LoadSettings();
  SetShown("Dpl_Grid", 1);
  if (auto* grid = dynamic_cast<TemplateGrid*>(FindUnderRoot("MTG_ExportPic"))) {
    m_photoGrid = Make<CExportGridMgr>(m_dialog, grid);
    // A grid that can't be customized is dropped, and FillPhotoGrid then writes the plain text
    // list instead.
    if (!m_photoGrid->AttachItemCustomizer()) m_photoGrid = nullptr;
  }
  FillPhotoGrid();
  BuildStyleGrid();
  SetPageState(kPageSettings);
  BindElements();
  RegisterObservers(1);
  return 1;
}

// Takes the page apart from the outside in: the run is cancelled, the settings are saved and the
// observers go while the dialog's processor and the relay can still be reached. The root goes last
// because the steps before it may still look for elements under it.
void CExportMainPage::Destroy() {
  if (m_state == kPageExporting)
    if (CExportProcessor* p = m_dialog->GetExportProcessor()) p->Cancel();
  SaveSettings();
  RegisterObservers(0);
  UnbindAllHandlers();
  if (m_photoGrid) m_photoGrid->DetachGrid();
  m_photoGrid = nullptr;
  if (m_styleGrid) {
    // The style items were created with a pointer to this page, so they are detached one by one
    // before the grid is let go.
    for (int32_t i = 0; i < m_styleGrid->GetItemCount(); ++i)
      if (CGridItemBase* item = m_styleGrid->GetItem(i)) item->Detach();
    m_styleGrid->DetachGrid();
  }
  m_styleGrid = nullptr;
  m_chosenStyles.clear();
  if (m_relay) m_relay->Forget();
  SetRootElement(nullptr);
}

// Adds or removes the relay at the processor and at the centre. The callback record and the
// handler are built anew on each call, so what is removed is described by the same function, relay
// and event as what was added. Changing one of these for a single direction would leave a
// registration behind. A missing processor or centre is skipped.
void CExportMainPage::RegisterObservers(int32_t on) {
  if (CExportProcessor* p = m_dialog->GetExportProcessor()) {
    for (int32_t event : kPageEvents) {
      const CExportProcessor::tagNotifyCallback c{m_relay.Get(), &CExportPageRelay::OnExport, event};
      if (on)
        p->AddNotifyCallback(&c);
      else
        p->RemoveNotifyCallback(&c);
    }
  }
  CAppEventServBase* centre = m_dialog->Services().exporting.centre;
  if (!centre) return;
  CAppAutoPtr<CAppEventHandler> handler(
      new CAppEventHandler(&CExportPageRelay::OnDeleteProgress, m_relay.Get()));
  if (on)
    centre->RegisterObserver(MSGWND_EVENT_PROGRESS_DELETEORG, handler.Get());
  else
    centre->UnregisterObserver(MSGWND_EVENT_PROGRESS_DELETEORG, handler.Get());
}

void CExportMainPage::Activate(int32_t active, int32_t arg) {
  if (!StoreActivation(active, arg)) return;
  if (active) {
    // Applying the same state again redraws it from the members. In the settings state this also
    // gives the sub-folder name a new time stamp; in the finished state it writes the summary
    // again.
    SetPageState(m_state);
    UpdateInfo();
    if (IAPPProfile* profile = Profile();
        profile && profile->GetUserInt("GeneralSetting", "ExportGrid_FIRSTLOAD", 1)) {
      // The flag is cleared before the hint shows. Without a profile there is nowhere to remember
      // it, and the hint stays away.
      profile->SetUserInt("GeneralSetting", "ExportGrid_FIRSTLOAD", 0);
      profile->FlushUser();  // shown once, even when the program does not end by its own close
      m_dialog->ShowHint(1);
    }
  } else {
    SaveSettings();
  }
}

// Starts from defaults and lays the profile's values over them, forcing them into range because
// they later serve as list positions and numbers. Without a profile only the export folder, the
// size list, the size index and the after-export action are settled here; the other members keep
// what they have.
void CExportMainPage::LoadSettings() {
  IAPPProfile* profile = Profile();
  std::string text;
  std::wstring pictures = GetMyPicturesFolder();
  while (pictures.size() > 1 && pictures.back() == L'/') pictures.pop_back();
  m_exportPath = pictures;
  if (profile) {
    if (profile->GetUserString(kSection, "ExportPath", "", text) > 0 && text.size() <= kMaxSettingBytes)
      m_exportPath = plat::Utf8ToWide(text);
    // Flags are brought to exactly 0 or 1. m_toSourceFolder needs this, since it also serves as
    // the selected position of Comb_ExportTo.
    m_createSubFolder = profile->GetUserInt(kSection, "CreateSubFolder", 1) ? 1 : 0;
    m_sizeIndex = profile->GetUserInt(kSection, "ResizeIndex", 0);
    m_formatIndex = std::clamp(profile->GetUserInt(kSection, "FormatIndex", 0), 0, 1);
    text.clear();
    // The stored rule passes the same cleaning as typed text, because it becomes part of file
    // names.
    if (profile->GetUserString(kSection, "FileNameRule", "", text) > 0 && text.size() <= kMaxSettingBytes)
      m_renameRule = CleanNameText(plat::Utf8ToWide(text), nullptr);
    m_qualityIndex = std::clamp(profile->GetUserInt(kSection, "QualityIndex", 0), 0, kQualityCustomIndex);
    m_quality = std::clamp(profile->GetUserInt(kSection, "CustomQuality", 85), 0, 100);
    m_toSourceFolder = profile->GetUserInt(kSection, "ExportToSameFolder", 0) ? 1 : 0;
    m_onlyEdited = profile->GetUserInt(kSection, "ExportFilterNoEdit", 0) ? 1 : 0;
    text.clear();
    profile->GetAppString("ExportFormat", "Resolution", "", text);
    // A list of 1024 bytes or more is ignored, which leaves m_sizes as it was and normally brings
    // in the built-in list below.
    if (text.size() < 1024) m_sizes = SplitSizeList(plat::Utf8ToWide(text));
  }
  // Without a configured list: the photo's own size, the screen's and three boxes.
  if (m_sizes.empty()) m_sizes = {L"1", L"2", L"1024", L"2048", L"4096"};
  // Checked only once the list is final. With the five built-in sizes a stored index of 5 is out
  // of range and becomes 0.
  if (m_sizeIndex < 0 || static_cast<size_t>(m_sizeIndex) >= m_sizes.size()) m_sizeIndex = 0;
  // The after-export action is neither loaded nor saved, so a shutdown chosen for one export can't
  // surprise the user in the next dialog.
  m_afterAction = kAfterNothing;
}

// CustomQuality is not written here because SetQuality stores it with each change. The sub-folder
// name is left out too, as it is a time stamp made anew for each dialog.
void CExportMainPage::SaveSettings() {
  IAPPProfile* profile = Profile();
  if (!profile) return;
  profile->SetUserString(kSection, "ExportPath", Narrow(m_exportPath).c_str());
  profile->SetUserInt(kSection, "CreateSubFolder", m_createSubFolder);
  profile->SetUserInt(kSection, "ResizeIndex", m_sizeIndex);
  profile->SetUserInt(kSection, "FormatIndex", m_formatIndex);
  profile->SetUserString(kSection, "FileNameRule", Narrow(m_renameRule).c_str());
  profile->SetUserInt(kSection, "QualityIndex", m_qualityIndex);
  profile->SetUserInt(kSection, "ExportToSameFolder", m_toSourceFolder);
  profile->SetUserInt(kSection, "ExportFilterNoEdit", m_onlyEdited);
}

// The photos to export, one line each with what became of them (a plain list; the thumbnail grid is
// not part of this build).
void CExportMainPage::FillPhotoGrid() {
  // With the photo grid the grid fills itself. Otherwise the first 40 photos become text lines,
  // and a 41st turns into a closing "...". An empty entry ends the list.
  CCompareFileSetMgr* sets = m_dialog->GetCompareSets();
  if (!sets || !sets->ExportSet()) return;
  if (m_photoGrid) {
    m_photoGrid->Fill();
    return;
  }
  std::wstring list;
  size_t shown = 0;
  const auto photos = sets->ExportSet()->Photos();
  for (const auto& p : photos) {
    if (!p) break;
    if (++shown > 40) {
      list += L"...\n";
      break;
    }
    list += FileNameOf(p->GetPath());
    if (p->IsExported()) list += L"  \u2713";
    list += L"\n";
  }
  SetText("Txt_PhotoList", list);
}

void CExportMainPage::BuildStyleGrid() {
  CLumetrixEditResLoader* loader = m_dialog->Services().exporting.loader;
  auto* grid = dynamic_cast<TemplateGrid*>(FindUnderRoot("tgd_ExportStyle"));
  if (!loader || !grid) return;
  m_styleGrid = Make<CStyleExportGrid>(grid, 32u, 0, nullptr);
  // On failure the grid object is kept without items, so Destroy still detaches it.
  if (!m_styleGrid->AttachItemCustomizer()) return;
  CAppAutoPtr<CMyGridItemArray> items(new CMyGridItemArray());
  for (int32_t type : {0, 1}) {  // the custom styles, then the presets
    std::vector<CAppAutoPtr<CStyleResource>> styles;
    loader->GetStylesByType(type, &styles);
    for (const auto& style : styles) {
      if (!style) break;
      items->AddItem(Make<CStyleExportGridItem>(style->GetName(), this).Get());
    }
  }
  m_styleGrid->SetItemArray(items.Get(), -1);
}

// Names are compared without regard to case, as in ToggleStyle; the two must agree, or a style
// could show as unchosen while it is exported.
int32_t CExportMainPage::IsStyleChosen(const std::wstring& name) const {
  for (const auto& chosen : m_chosenStyles)
    if (CompareNoCase(chosen, name) == 0) return 1;
  return 0;
}

// Adding a chosen style or removing an unchosen one leaves the list alone. The result set is
// rebuilt before the photos and the counts are refreshed, since both are drawn from it.
void CExportMainPage::ToggleStyle(int32_t checked, const std::wstring& name) {
  if (name.empty()) return;
  auto it = std::find_if(m_chosenStyles.begin(), m_chosenStyles.end(),
                         [&](const std::wstring& c) { return CompareNoCase(c, name) == 0; });
  if (checked && it == m_chosenStyles.end()) m_chosenStyles.push_back(name);
  if (!checked && it != m_chosenStyles.end()) m_chosenStyles.erase(it);
  if (CExportNoUIMgr* mgr = m_dialog->GetExportManager()) mgr->BuildResultSet(m_onlyEdited, m_chosenStyles);
  if (m_photoGrid)
    m_photoGrid->RefreshVisibleItems();
  else
    FillPhotoGrid();
  UpdateInfo();
}

// Shows exactly one of the three panel groups and then fills it. An unknown state is stored but
// leaves the panels as they are. The state is set first because the filling may run code that
// looks at it.
void CExportMainPage::SetPageState(int32_t state) {
  m_state = state;
  const bool settings = state == kPageSettings, exporting = state == kPageExporting,
             done = state == kPageFinished;
  if (!settings && !exporting && !done) return;
  for (const char* n : {"Dpn_Setting", "Pan_Setting", "Dpl_StyleR", "Chk_ExportOnly", "Txt_ExportOnly"})
    SetShown(n, settings);
  for (const char* n : {"Dpn_Exporting", "Pan_Exporting"}) SetShown(n, exporting);
  for (const char* n : {"Dpn_Finish", "Pan_Result"}) SetShown(n, done);
  if (settings) {
    // FillControls comes to this only through ApplyExportTo when a chosen folder is the target, so
    // this call covers the export beside the originals.
    ResetSubFolderName();
    FillControls();
  } else if (exporting) {
    // No event has named a file yet, so a null path makes UpdateProgress ask the processor for the
    // current result.
    UpdateProgress(nullptr, -1);
    ShowFailures();
  } else {
    ShowSummary();
  }
}

// Puts the members into the controls with m_filling set from the first line to the last. The
// return inside the fill helper leaves only the helper; a return added to the method itself would
// leave m_filling set, and the handlers would go on ignoring the user.
void CExportMainPage::FillControls() {
  m_filling = true;
  ApplyExportTo(m_toSourceFolder);
  SetText("Txt_ExportPath", m_exportPath);
  if (Element* e = FindUnderRoot("Txt_ExportPath")) e->SetTips(m_exportPath.c_str());
  auto fill = [&](const char* name, const std::vector<std::wstring>& items, int32_t selected) {
    auto* box = dynamic_cast<ComboBox*>(FindUnderRoot(name));
    if (!box) return;
    box->ClearItems();
    for (const auto& item : items) box->AddItem(item.c_str());
    box->SetEnable(1);
    box->SetCurSel(selected);
  };
  std::vector<std::wstring> sizes;
  // The entries "1" and "2" are keywords for the original and the screen size. Others are shown
  // with the unit, so "1024" becomes "1024" followed by the IDS_PX text.
  for (const auto& s : m_sizes)
    sizes.push_back(s == L"1"   ? m_dialog->LoadText("IDS_ORIGINAL")
                    : s == L"2" ? m_dialog->LoadText("IDS_SCREENSIZE")
                                : s + L" " + m_dialog->LoadText("IDS_PX"));
  fill("Comb_Resize", sizes, m_sizeIndex);
  // OnSelection stores the position of an entry as it is, so the order here has to follow the
  // kAfter values. The format, quality and target lists below depend on their order in the same
  // way.
  fill("Comb_Action",
       {m_dialog->LoadText("IDS_Donothing"), m_dialog->LoadText("IDS_Hibernate"),
        m_dialog->LoadText("IDS_Shutdown")},
       m_afterAction);
  fill("Comb_Format", {m_dialog->LoadText("IDS_NAME_JPG"), m_dialog->LoadText("IDS_NAME_TIF")},
       m_formatIndex);
  fill("Comb_Quality",
       {m_dialog->LoadText("IDS_QUALITY_HIGH"), m_dialog->LoadText("IDS_QUALITY_MID"),
        m_dialog->LoadText("IDS_QUALITY_LOW"), m_dialog->LoadText("IDS_QUALITY_CUSTOM")},
       m_qualityIndex);
  // The range is set before SetQuality moves the bar to its value.
  if (auto* bar = dynamic_cast<ScrollBar*>(FindUnderRoot("Scr_Quality"))) {
    bar->SetMinimum(0);
    bar->SetMaximum(100);
  }
  SetShown("Dpl_srolQuality", 1);
  SetShown("Pan_Process", 1);
  // The preset is turned into a number at once, and SetQuality keeps that number in m_quality,
  // which StartExport sends without looking at the preset again.
  const int32_t quality = QualityForIndex(m_qualityIndex, m_quality);
  SetQualityText(quality);
  SetQuality(quality);
  // The quality controls are open for JPEG alone; OnSelection repeats this when the format
  // changes.
  SetEnabled("Comb_Quality", m_formatIndex == kFormatJpeg);
  SetEnabled("Dpl_srolQuality", m_formatIndex == kFormatJpeg);
  fill("Comb_ExportTo",
       {m_dialog->LoadText("IDS_EXPORT_CUSTOMFOLDER"), m_dialog->LoadText("IDS_EXPORT_ORGFOLDER")},
       m_toSourceFolder);
  SetChecked("Chk_ExportOnly", m_onlyEdited);
  if (!m_renameRule.empty()) SetEditText("Edt_ReNameFile", m_renameRule);
  UpdateRenamePreview();
  m_filling = false;
}

// Keeps the two check boxes opposite to each other, like a pair of radio buttons, and greys out
// the folder controls when files go beside their originals. The profile is not written here, so
// FillControls can call this freely.
void CExportMainPage::ApplyExportTo(int32_t value) {
  m_toSourceFolder = value ? 1 : 0;
  SetChecked("Chk_SameFolder", m_toSourceFolder);
  SetChecked("Chk_Export", !m_toSourceFolder);
  for (const char* n : {"Btn_ChooseFolder", "Txt_ExportPath", "Chk_FolderName"})
    SetEnabled(n, !m_toSourceFolder);
  if (m_toSourceFolder) {
    SetEnabled("Edt_FolderName", 0);
    SetShown("PathEnable", 0);
    SetShown("FolderEnable", 0);
    SetShown("PathDisable", 1);
    SetShown("FolderDisable", 1);
  } else {
    SetShown("PathEnable", 1);
    SetShown("PathDisable", 0);
    // Whether the sub-folder box opens also depends on m_createSubFolder, which this call takes
    // into account.
    ResetSubFolderName();
  }
}

// A clock given by the services comes first, so a test gets a fixed stamp and date. localtime_r
// writes into the local struct, where localtime would use a buffer shared by the whole process.
std::tm LocalNow(const ExportDlgServices& services) {
  if (services.localTime) return services.localTime();
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return t;
}

void CExportMainPage::ResetSubFolderName() {
  if (!FindUnderRoot("Edt_FolderName")) return;
  m_subFolderName = SubFolderStamp(LocalNow(m_dialog->Services()));
  // The old value is put back rather than false. FillControls calls this with m_filling already
  // set, and clearing it would let the rest of the filling reach the handlers.
  const bool filling = m_filling;
  m_filling = true;
  SetEditText("Edt_FolderName", m_subFolderName);
  m_filling = filling;
  // The tick shows the stored choice even while the name can't be edited, so it is still there
  // when the user returns to a chosen folder.
  const int32_t on = m_toSourceFolder ? 0 : m_createSubFolder;
  SetChecked("Chk_FolderName", m_createSubFolder);
  SetEnabled("Edt_FolderName", on);
  SetShown("FolderEnable", on);
  SetShown("FolderDisable", !on);
}

void CExportMainPage::UpdateRenamePreview() {
  if (!FindUnderRoot("Txt_TipFileNamePrefix")) return;
  SetText("Txt_TipFileNamePrefix", FormatResourceText(m_dialog->LoadText("IDS_RENAME_TIP1"),
                                                      {ExampleFileName(m_renameRule, m_formatIndex)}));
}

// Only a count of exactly 1 tries the singular text, found under the id with kSingularSuffix
// added. When that text is missing, the general one serves, as it does for 0 and 2.
std::wstring CExportMainPage::CountText(const char* id, int64_t count) const {
  std::wstring format;
  if (count == 1) format = m_dialog->LoadText((std::string(id) + kSingularSuffix).c_str());
  if (format.empty()) format = m_dialog->LoadText(id);
  return FormatResourceText(format, {Number(count)});
}

void CExportMainPage::UpdateInfo() {
  CCompareFileSetMgr* sets = m_dialog->GetCompareSets();
  if (!sets || !sets->ExportSet() || !sets->ResultSet()) return;
  const int32_t photos = sets->ExportSet()->GetCount();
  // Once the photos have left the export (their originals moved to the trash) nothing is left to export,
  // though the results written stay for the summary.
  const int32_t total = photos > 0 ? sets->ResultSet()->GetTotalCount() : 0;
  SetText("Txt_InfoSelect", CountText("IDS_REXPORT_SEL", photos));
  SetText("Txt_InfoExport", CountText("IDS_REXPORT_EXPORT", total));
  // The button's state is also the gate for the Enter key, since OnPreviewKey starts nothing while
  // it is disabled.
  SetEnabled("Btn_Start", total > 0);
}

// Callers write the text before SetQuality updates m_quality. Without m_filling, OnTextChanged
// would see a number that differs from the old quality and switch a freshly chosen preset to the
// custom entry. Values above 100 are ignored.
void CExportMainPage::SetQualityText(int32_t value) {
  if (value > 100) return;
  const bool filling = m_filling;
  m_filling = true;
  SetEditText("Edt_SrcollQuality", Number(value));
  m_filling = filling;
}

// The one place where a new quality reaches the bar, the member and the profile together, so the
// three stay equal.
void CExportMainPage::SetQuality(int32_t value) {
  if (value > 100) return;
  if (auto* bar = dynamic_cast<ScrollBar*>(FindUnderRoot("Scr_Quality"))) bar->SetValue(value);
  m_quality = value;
  if (IAPPProfile* profile = Profile()) profile->SetUserInt(kSection, "CustomQuality", value);
}

// ---- the run ----

void CExportMainPage::StartExport() {
  CExportProcessor* processor = m_dialog->GetExportProcessor();
  // One run at a time: a second start while one runs changes nothing.
  if (m_state == kPageExporting || (processor && processor->Running())) return;
  Report(kUsageExportStart, 1);
  // The target is fixed for the whole run. The summary and OpenFolder use this stored path, not
  // the settings as they may read later.
  m_destination = DestinationFolder(m_exportPath, m_createSubFolder, m_subFolderName, m_toSourceFolder);
  if (!m_toSourceFolder && !m_destination.empty()) CreateDirectoryTree(m_destination.c_str());
  uint32_t screenW = 0, screenH = 0;
  {
    int32_t w = 0, h = 0;
    plat::GetWindowSystem().GetScreenSize(&w, &h);
    // A negative size is raised to 0 before the cast, since -1 would become 4294967295.
    screenW = static_cast<uint32_t>(std::max(0, w));
    screenH = static_cast<uint32_t>(std::max(0, h));
  }
  const auto [width, height] = ComputeResize(m_sizeIndex, m_sizes, screenW, screenH);
  // Builds the results from the current filter and styles right before the run, so the processor
  // works on what the page shows.
  if (CExportNoUIMgr* mgr = m_dialog->GetExportManager()) mgr->BuildResultSet(m_onlyEdited, m_chosenStyles);
  if (!processor) return;
  // Cleared before the state changes, because entering the exporting state draws the failure list.
  m_failures.clear();
  ExportRequest request;
  request.destination = m_destination;
  request.resizeWidth = width;
  request.resizeHeight = height;
  request.quality = m_quality;
  request.extension = ExtensionForFormat(m_formatIndex);
  request.renameRule = m_renameRule;
  request.toSourceFolder = m_toSourceFolder;
  request.onlyEdited = m_onlyEdited;
  // The page is in the exporting state before the processor starts, so an event raised during the
  // start finds the progress panel ready.
  SetPageState(kPageExporting);
  if (processor->StartExport(request) != 0 || !processor->Running()) {
    // Nothing was queued (no queue, or nothing to export): back to the settings.
    SetPageState(kPageSettings);
  }
}

// Cancels first, then returns to the settings, where the sub-folder gets a new stamp. The exported
// marks are reset before the photos are redrawn, or the old ticks would stay visible. Files
// already written are not removed here.
void CExportMainPage::StopExport() {
  if (CExportProcessor* p = m_dialog->GetExportProcessor()) p->Cancel();
  SetPageState(kPageSettings);
  if (CCompareFileSetMgr* sets = m_dialog->GetCompareSets(); sets && sets->ResultSet())
    sets->ResultSet()->ResetAllExported();
  if (m_photoGrid)
    m_photoGrid->RefreshVisibleItems();
  else
    FillPhotoGrid();
}

// The details may be missing, so the cases that use them test info first. The end of the run needs
// none and is handled in any case.
void CExportMainPage::OnExportEvent(int32_t event, CAppEventParam* param) {
  const auto* info = param ? param->GetValueAs<tagEXPORT_NOTIFY_INFO>() : nullptr;
  switch (event) {
    case MSGWND_EVENT_BEGIN_EXPORT_ONEFILE:
      if (info) UpdateProgress(&info->outputPath, info->resultIndex);
      break;
    case MSGWND_EVENT_FINISH_EXPORT_ONESTYLE:
      if (info) UpdateProgress(&info->outputPath, info->resultIndex);
      // The review, when it shows during the run, follows what is written.
      if (CExportComparePage* review = m_dialog->GetComparePage(); review && info)
        review->OnResultWritten(info->sourcePath);
      break;
    case MSGWND_EVENT_FINISH_EXPORT_ONEFILE:
      // With the grid only the one photo is redrawn; the text list has no single lines to update
      // and is written anew.
      if (m_photoGrid && info)
        m_photoGrid->RefreshItemByPath(info->sourcePath);
      else if (!m_photoGrid)
        FillPhotoGrid();
      break;
    case MSGWND_EVENT_FAIL_EXPORT_ONEFILE:
      // The run goes on: the file and the reason are listed on the page and in the summary.
      if (info) {
        // The line reads "IMG_1.jpg: reason", or just the file name when no reason came.
        std::wstring line = FileNameOf(info->sourcePath);
        if (!info->reason.empty()) line += L": " + plat::Utf8ToWide(info->reason);
        m_failures.push_back(line);
        ShowFailures();
      }
      break;
    case MSGWND_EVENT_FINISH_EXPORT:
      // The after-export action comes last: it may put the computer to sleep, switch it off or
      // open a note, and by then the summary is drawn and the usage is reported.
      UpdateInfo();
      SetPageState(kPageFinished);
      ReportUsage();
      RunAfterAction();
      break;
    default:
      break;
  }
}

// Takes the file and its index from the event or, with a null path, from the processor. The
// counter shows results written while the bar follows the result index, so after a failure the bar
// may be further on than the counter.
void CExportMainPage::UpdateProgress(const std::wstring* outputPath, int32_t resultIndex) {
  CExportProcessor* processor = m_dialog->GetExportProcessor();
  if (!processor) return;
  std::wstring path;
  int32_t index = resultIndex;
  if (outputPath) {
    path = *outputPath;
  } else {
    index = processor->GetCurrentResult(&path);
  }
  std::wstring name = m_dialog->LoadText("IDS_EXPORTFILE");
  if (!path.empty()) name += L" " + FileNameOf(path);
  SetText("Txt_FileName", name);
  const ExportStatistics& stats = processor->Statistics();
  SetText("Txt_Total", CountText("IDS_EXPORTNUMBER", stats.resultsWritten));
  SetEnabled("Btn_ExOpen", !m_toSourceFolder);
  const std::string& refusal = m_dialog->SleepLockRefusal();
  SetText("Txt_Awake", m_dialog->LoadText(refusal.empty() ? "IDS_EXPORT_AWAKE" : "IDS_EXPORT_MAYSLEEP"));
  // Nothing planned means no percentage; this also keeps the division below from dividing by 0.
  if (stats.plannedResults <= 0) return;
  // Result 3 of 12 planned gives 25, and a track 400 wide then gets a fill of 100. A negative
  // index or one past the plan leaves the bar where it was.
  const double p = index * 100.0 / stats.plannedResults;
  if (p < 0 || p > 100) return;
  if (auto* bar = dynamic_cast<ScrollBar*>(FindUnderRoot("Scr_Process"))) bar->SetValue(p);
  if (Element* fill = FindUnderRoot("Bar_Fill"))
    if (Element* track = FindUnderRoot("pl_process"))
      fill->SetWidth(std::max(0.0, track->GetActualWidth() * p / 100.0));
}

// Writes the same text to the progress panel and to the summary. With 15 failures the heading says
// 15, twelve lines follow and "..." closes the list; with none, both blocks are hidden.
void CExportMainPage::ShowFailures() {
  std::wstring text;
  if (!m_failures.empty()) {
    text = CountText("IDS_EXPORT_FAILED", static_cast<int64_t>(m_failures.size()));
    for (size_t i = 0; i < m_failures.size() && i < kMaxFailuresShown; ++i) text += L"\n" + m_failures[i];
    if (m_failures.size() > kMaxFailuresShown) text += L"\n...";
  }
  SetText("Txt_Failures", text);
  SetText("Txt_Failures2", text);
  SetShown("Txt_Failures", !text.empty());
  SetShown("Txt_Failures2", !text.empty());
}

void CExportMainPage::ShowSummary() {
  CExportProcessor* processor = m_dialog->GetExportProcessor();
  if (!processor) return;
  const ExportStatistics stats = processor->Statistics();
  const std::tm t = LocalNow(m_dialog->Services());
  const std::optional<std::string>& locale = m_dialog->Services().dateLocale;
  SetText("Txt_Date", m_dialog->LoadText("IDS_EXPORTRESDATE") + L" " +
                          LocalDateText(t, locale ? *locale : UserTimeLocale()));
  // The face counts are lines of their own: one that would say nought is left out.
  auto faceLine = [&](const char* name, const char* id, int64_t n) {
    SetText(name, CountText(id, n));
    SetShown(name, n > 0);
  };
  // The three lines divide the photos without overlap. Of 10 photos, 7 with faces and 2 of those
  // with several, they say 5, 2 and 3.
  faceLine("Txt_FaceNum", "IDS_EXPORTRESDETECTPHOTO", stats.photosWithFaces - stats.photosWithSeveralFaces);
  faceLine("Txt_MultiFaceNum", "IDS_EXPORTRESMULTIPHOTO", stats.photosWithSeveralFaces);
  faceLine("Txt_NoFaceNum", "IDS_NOFACE_DETECTEDNUM", stats.photos - stats.photosWithFaces);
  SetText("Txt_ExportNumber", CountText("IDS_EXPORTNUMBER", stats.resultsWritten));
  SetText("Txt_ExportTime", CountText("IDS_EXPORTRESUSEDTIME", stats.elapsedSeconds));
  SetText("Txt_SpaceUsed",
          CountText("IDS_EXPORTRESUSEDSPACE", static_cast<int64_t>(SpaceUsedMegabytes(stats.bytesWritten))));
  SetText("Txt_ExportFolder", m_dialog->LoadText("IDS_EXPORTPATH"));
  // Files beside their originals may lie in many folders, so there is no single one to open and
  // both buttons are disabled.
  if (m_toSourceFolder) {
    SetText("Btn_DestFolder", m_dialog->LoadText("IDS_SameOrgFolder"));
    SetEnabled("Btn_DestFolder", 0);
    SetEnabled("Btn_DoneOpen", 0);
  } else {
    SetText("Btn_DestFolder", m_destination);
    SetEnabled("Btn_DestFolder", 1);
    SetEnabled("Btn_DoneOpen", 1);
  }
  // The review needs something written to show.
  SetEnabled("Btn_DoneShow", stats.resultsWritten > 0);
  SetShown("Btn_DoneShow", 1);
  ShowFailures();
}

void CExportMainPage::RunAfterAction() {
  plat::PowerManager* power = m_dialog->Services().power;
  if (m_afterAction == kAfterNothing) return;
  // Set in advance so that the note still has a reason when there is no power manager to give one.
  std::string why = "no power manager";
  bool done = false;
  if (power) done = m_afterAction == kAfterSleep ? power->Suspend(&why) : power->PowerOff(&why);
  // A refusal is said on the summary and in a note; the export itself stays as it is.
  const std::wstring text =
      done ? std::wstring()
           : FormatResourceText(m_dialog->LoadText(m_afterAction == kAfterSleep ? "IDS_EXPORT_NOSLEEP"
                                                                                : "IDS_EXPORT_NOSHUTDOWN"),
                                {plat::Utf8ToWide(why)});
  SetText("Txt_AfterAction", text);
  SetShown("Txt_AfterAction", !text.empty());
  if (!done) m_dialog->Ask(text, kMsgBoxOK, kMsgIconWarning, kMsgBoxOK);
}

void CExportMainPage::ReportUsage() {
  CExportProcessor* processor = m_dialog->GetExportProcessor();
  if (!processor || !m_framework) return;
  const ExportStatistics& stats = processor->Statistics();
  Report(3203, static_cast<int64_t>(m_chosenStyles.size()));
  Report(3204, m_renameRule.empty() ? 0 : 1);
  Report(3205, m_sizeIndex);
  Report(3206, m_formatIndex);
  Report(3207, m_qualityIndex);
  Report(3208, m_toSourceFolder);
  Report(3210, m_onlyEdited);
  Report(3301, stats.resultsWritten);
  Report(8000, stats.originalsExported);
  Report(9000, stats.customStyleResults);
  // Packs two counts into one number: the second in the upper 32 bits, the first in the lower.
  // Counts of 5 and 2 give 2 * 4294967296 + 5 = 8589934597. The unsigned cast keeps a negative
  // first count from spreading its sign over the upper half.
  for (const auto& [action, counts] : stats.perStyle)
    Report(action, (static_cast<int64_t>(counts.second) << 32) | static_cast<uint32_t>(counts.first));
}

// The button holds the answer: ShowSummary enables it once something is written, and
// DeleteOriginals disables it. A page without the button answers 0.
int32_t CExportMainPage::CanShowResults() const {
  Element* e = FindUnderRoot("Btn_DoneShow");
  return e ? e->GetEnable() : 0;
}

// ---- deleting the originals ----

void CExportMainPage::DeleteOriginals() {
  // The focus lies on No, so a stray Enter deletes nothing, and an answer other than Yes leaves
  // everything as it was.
  if (m_dialog->Ask(m_dialog->LoadText("IDS_REMOVEEXPORTORG"), kMsgBoxYes | kMsgBoxNo, kMsgIconWarning,
                    kMsgBoxNo) != kMsgResultYes)
    return;
  Report(kUsageExportDeleteOriginals, 1);
  // Disabled before the work begins, so a second click can't start another deletion, and the
  // review is not offered for originals that are about to go.
  SetEnabled("Btn_DeleteOriginal", 0);
  SetEnabled("Btn_DoneShow", 0);
  CCompareFileSetMgr* sets = m_dialog->GetCompareSets();
  const ExportNoUIServices& road = m_dialog->Services().exporting;
  if (!sets || !sets->ExportSet() || !sets->ResultSet() || !m_dialog->GetExportProcessor() || !road.photoSet)
    return;
  // A copy, not a reference: the export set is cleared below, while the bin and the photo set
  // still need the list.
  const MediaInfoList photos = sets->ExportSet()->Photos();
  // Only photos whose every result went to another file: a failed or in-place one keeps its file.
  m_originals = CollectOriginalsToDelete(photos, sets->ResultSet());
  // The originals have been collected by now, which needs both sets filled. From here the photos
  // leave the export, the bin and the photo set, and pending detection and edit work is dropped,
  // before the task that trashes the files is queued.
  sets->ExportSet()->Clear();
  if (m_dialog->Services().removeFromBin) m_dialog->Services().removeFromBin(photos);
  if (road.detector) road.detector->CancelAllTasks();
  if (road.edit) road.edit->ClearPendingTasks();
  road.photoSet->RemoveMediaInfos(photos);
  UpdateInfo();
  // The cover comes down only through OnDeleteProgress, so it is not raised when there is no file
  // to report progress on.
  if (!m_originals.empty()) {
    m_dialog->ShowCover(1, L"0%");
    if (road.queue) {
      // Each deletion gets a list of its own, so what an earlier one kept is not mixed in.
      m_keptOriginals = std::make_shared<std::vector<KeptOriginal>>();
      CAppAutoPtr<CDeleteExportOrgThreadTask> task(
          new CDeleteExportOrgThreadTask(m_originals, road.centre, m_keptOriginals));
      road.queue->AddOperation(task.Get(), false);
    }
  }
  FillPhotoGrid();
}

// Keeps the cover up while there is progress text and takes it down when the text is empty. The
// index counts from 0: of 3 files the last is 2, and 2 + 1 < 3 is false, so the note on kept files
// may follow.
void CExportMainPage::OnDeleteProgress(int32_t index, int32_t count) {
  const std::wstring text = DeleteProgressText(index, count);
  if (!text.empty()) {
    m_dialog->ShowCover(1, text.c_str());
    return;
  }
  m_dialog->ShowCover(0, nullptr);
  // The last file is done: the originals that stayed are said, each with its reason.
  if (index + 1 < count || !m_keptOriginals) return;
  // Moving the pointer empties the member, so a repeated last event brings no second note, and the
  // local copy keeps the list alive while the question is open.
  const std::shared_ptr<std::vector<KeptOriginal>> kept = std::move(m_keptOriginals);
  const std::wstring said =
      KeptOriginalsText(m_dialog->LoadText("IDS_REMOVEEXPORTORG_KEPT"), *kept, kMaxFailuresShown);
  if (!said.empty()) m_dialog->Ask(said, kMsgBoxOK, kMsgIconWarning, kMsgBoxOK);
}

// ---- handlers ----

void CExportMainPage::BindElements() {
  // The elements share one handler per kind of event, and the handler picks its branch by element
  // name. A name added here does nothing until the handler has a branch for it.
  for (const char* name :
       {"Btn_ChooseFolder", "Chk_FolderName", "Btn_Start", "Btn_StartCancel", "Btn_FinishClose", "Btn_ExStop",
        "Btn_ExOpen", "Btn_DoneOpen", "Btn_DestFolder", "Btn_ExShow", "Btn_DoneShow", "Btn_DeleteOriginal",
        "Chk_SameFolder", "Chk_Export", "Chk_ExportOnly"})
    BindNamed(name, kEventClicked, &CExportMainPage::OnClicked);
  for (const char* name : {"Comb_Resize", "Comb_Action", "Comb_Format", "Comb_ExportTo", "Comb_Quality"})
    BindNamed(name, kEventComboSelectionChanged, &CExportMainPage::OnSelection);
  for (const char* name : {"Edt_FolderName", "Edt_Resize", "Edt_ReNameFile", "Edt_SrcollQuality"})
    BindNamed(name, kEventEditTextChanged, &CExportMainPage::OnTextChanged);
  BindNamed("Scr_Quality", kEventScroll, &CExportMainPage::OnQualityScroll);
}

void CExportMainPage::OnClicked(Object* listener, EventManager* sender, EventArgs*) {
  auto* self = static_cast<CExportMainPage*>(listener);
  auto* e = dynamic_cast<Element*>(sender);
  if (!e || !self->GetRootElement()) return;
  // Closing the dialog from one of the branches may drop the page, so this reference keeps it
  // alive until the handler returns. The element's name is copied for the same reason.
  Ref<Object> hold(self);
  const std::string name = e->GetName();
  if (name == "Btn_ChooseFolder") {
    self->ChooseFolder();
  } else if (name == "Chk_FolderName") {
    self->m_createSubFolder = self->IsChecked("Chk_FolderName");
    // Ticking the option with an empty name would leave no folder to create, so a new time stamp
    // is filled in.
    if (self->m_createSubFolder && self->EditText("Edt_FolderName").empty()) self->ResetSubFolderName();
    self->SetEnabled("Edt_FolderName", self->m_createSubFolder);
    self->SetShown("FolderEnable", self->m_createSubFolder);
    self->SetShown("FolderDisable", !self->m_createSubFolder);
    if (IAPPProfile* p = self->Profile()) p->SetUserInt(kSection, "CreateSubFolder", self->m_createSubFolder);
  } else if (name == "Btn_Start") {
    self->StartExport();
  } else if (name == "Btn_StartCancel" || name == "Btn_FinishClose") {
    self->m_dialog->OnClose();
  } else if (name == "Btn_ExStop") {
    self->StopExport();
  } else if (name == "Btn_ExOpen" || name == "Btn_DoneOpen" || name == "Btn_DestFolder") {
    self->OpenFolder();
  } else if (name == "Btn_ExShow" || name == "Btn_DoneShow") {
    self->ShowResults();
  } else if (name == "Btn_DeleteOriginal") {
    self->DeleteOriginals();
  } else if (name == "Chk_SameFolder") {
    self->ApplyExportTo(1);
    // The combo box offers the same choice as the two check boxes and is moved along to match.
    // m_filling is not set, so if the box raises its change event, OnSelection applies the same
    // value again and stores it.
    if (auto* box = dynamic_cast<ComboBox*>(self->FindUnderRoot("Comb_ExportTo"))) box->SetCurSel(1);
  } else if (name == "Chk_Export") {
    self->ApplyExportTo(0);
    if (auto* box = dynamic_cast<ComboBox*>(self->FindUnderRoot("Comb_ExportTo"))) box->SetCurSel(0);
  } else if (name == "Chk_ExportOnly") {
    self->OnOnlyEdited();
  }
}

void CExportMainPage::OnSelection(Object* listener, EventManager* sender, EventArgs*) {
  auto* self = static_cast<CExportMainPage*>(listener);
  auto* box = dynamic_cast<ComboBox*>(sender);
  if (!box || self->m_filling) return;
  const std::string name = box->GetName();
  const int32_t index = box->GetCurSel();
  // A negative index means no entry is selected, and it must not reach the members, which serve as
  // list positions.
  if (index < 0) return;
  IAPPProfile* profile = self->Profile();
  if (name == "Comb_Resize") {
    self->m_sizeIndex = index;
    if (profile) profile->SetUserInt(kSection, "ResizeIndex", index);
  } else if (name == "Comb_Action") {
    self->m_afterAction = index;
  } else if (name == "Comb_Format") {
    self->m_formatIndex = index;
    if (profile) profile->SetUserInt(kSection, "FormatIndex", index);
    self->SetEnabled("Comb_Quality", index == kFormatJpeg);
    self->SetEnabled("Dpl_srolQuality", index == kFormatJpeg);
    // The example name ends in the extension of the format, so it changes with it.
    self->UpdateRenamePreview();
  } else if (name == "Comb_ExportTo") {
    if (profile) profile->SetUserInt(kSection, "ExportToSameFolder", index);
    self->ApplyExportTo(index);
  } else if (name == "Comb_Quality") {
    self->m_qualityIndex = index;
    if (profile) profile->SetUserInt(kSection, "QualityIndex", index);
    // Worked out before SetQuality, because it takes the old m_quality as input.
    const int32_t q = QualityForIndex(index, self->m_quality);
    self->SetQualityText(q);
    self->SetQuality(q);
  }
}

// Runs on each edit of a text box, so the text may be half typed. Corrections are written back
// under m_filling; otherwise the write would call this handler again.
void CExportMainPage::OnTextChanged(Object* listener, EventManager* sender, EventArgs*) {
  auto* self = static_cast<CExportMainPage*>(listener);
  auto* e = dynamic_cast<Element*>(sender);
  if (!e || self->m_filling) return;
  const std::string name = e->GetName();
  const std::wstring typed = self->EditText(name.c_str());
  if (name == "Edt_FolderName" || name == "Edt_ReNameFile") {
    bool changed = false;
    const std::wstring clean = CleanNameText(typed, &changed);
    if (changed) {
      self->m_filling = true;
      self->SetEditText(name.c_str(), clean);
      self->m_filling = false;
    }
    if (name == "Edt_FolderName") {
      self->m_subFolderName = clean;
    } else {
      self->m_renameRule = clean;
      self->UpdateRenamePreview();
    }
  } else if (name == "Edt_Resize") {
    self->m_customSize = ParseQualityText(typed, nullptr);
    if (IAPPProfile* p = self->Profile()) p->SetUserInt(kSection, "Resize", self->m_customSize);
  } else if (name == "Edt_SrcollQuality") {
    bool clamped = false;
    const int32_t q = ParseQualityText(typed, &clamped);
    if (clamped) self->SetQualityText(q);
    // An unchanged number keeps the preset selected. With a quality of 85, typing 85 changes
    // nothing, while 70 moves the combo box to the custom entry. That index reaches the profile
    // with the next SaveSettings, while the number itself is stored at once.
    if (q == self->m_quality) return;
    self->SetQuality(q);
    self->m_qualityIndex = kQualityCustomIndex;
    self->m_filling = true;
    if (auto* box = dynamic_cast<ComboBox*>(self->FindUnderRoot("Comb_Quality")))
      box->SetCurSel(kQualityCustomIndex);
    self->m_filling = false;
  }
}

void CExportMainPage::OnQualityScroll(Object* listener, EventManager*, EventArgs* args) {
  auto* self = static_cast<CExportMainPage*>(listener);
  auto* scroll = dynamic_cast<ScrollEventArgs*>(args);
  if (!scroll || self->m_filling) return;
  // Only dragging counts as a choice of quality; other kinds of scroll event leave the preset
  // alone.
  if (scroll->GetScrollKind() != kScrollDrag && scroll->GetScrollKind() != kScrollDragEnd) return;
  auto* bar = dynamic_cast<ScrollBar*>(self->FindUnderRoot("Scr_Quality"));
  if (!bar) return;
  // The cast drops the fraction, so 84.9 gives 84.
  const int32_t q = std::clamp(static_cast<int32_t>(bar->GetValue()), 0, 100);
  self->SetQualityText(q);
  self->SetQuality(q);
  self->m_qualityIndex = kQualityCustomIndex;
  self->m_filling = true;
  if (auto* box = dynamic_cast<ComboBox*>(self->FindUnderRoot("Comb_Quality")))
    box->SetCurSel(kQualityCustomIndex);
  self->m_filling = false;
}

void CExportMainPage::ChooseFolder() {
  std::wstring folder;
  if (!BrowseForFolder(m_exportPath, folder, m_dialog->LoadText("IDS_EXPORTPATH_CHOOSE"))) return;
  while (folder.size() > 1 && folder.back() == L'/') folder.pop_back();
  // Trailing slashes are gone by now, as in LoadSettings, but a bare "/" keeps its one. A
  // cancelled choice has already returned with the old folder in place.
  m_exportPath = folder;
  SetText("Txt_ExportPath", m_exportPath);
  if (Element* e = FindUnderRoot("Txt_ExportPath")) e->SetTips(m_exportPath.c_str());
  if (IAPPProfile* p = Profile()) p->SetUserString(kSection, "ExportPath", Narrow(m_exportPath).c_str());
}

void CExportMainPage::OpenFolder() {
  Report(kUsageExportOpenFolder, 1);
  // Before the first run there is no stored target, so the path is worked out from the current
  // settings.
  const std::wstring folder = m_destination.empty()
                                  ? DestinationFolder(m_exportPath, m_createSubFolder, m_subFolderName, 0)
                                  : m_destination;
  if (folder.empty() || m_toSourceFolder) return;
  // The folder may not exist yet when nothing has been exported, so it is created for the file
  // manager to open.
  CreateDirectoryTree(folder.c_str());
  if (m_dialog->Services().openFolder)
    m_dialog->Services().openFolder(folder);
  else
    plat::ShellOpen(Narrow(folder));
}

void CExportMainPage::ShowResults() {
  Report(kUsageExportShowResults, 1);
  m_dialog->ShowReview(std::wstring());
}

void CExportMainPage::OnOnlyEdited() {
  m_onlyEdited = IsChecked("Chk_ExportOnly");
  if (IAPPProfile* p = Profile()) p->SetUserInt(kSection, "ExportFilterNoEdit", m_onlyEdited);
  const int32_t changed = m_dialog->GetExportManager()
                              ? m_dialog->GetExportManager()->BuildResultSet(m_onlyEdited, m_chosenStyles)
                              : 0;
  // A changed result set may list other photos and needs a full fill; otherwise redrawing the
  // visible items is enough. The text list has no partial update and is always written anew.
  if (changed || !m_photoGrid)
    FillPhotoGrid();
  else
    m_photoGrid->RefreshVisibleItems();
  UpdateInfo();
}

int32_t CExportMainPage::OnPreviewKey(const plat::MSG& message) {
  if (!IsActive() || message.message != plat::WM_KEYDOWN) return 0;
  switch (message.wParam) {
    case plat::VK_RETURN:
      // Outside the settings Enter is passed on, so a focused button can still use it. In the
      // settings it is taken even when the start button is disabled.
      if (m_state != kPageSettings) return 0;
      if (Element* start = FindUnderRoot("Btn_Start"); start && start->GetEnable()) StartExport();
      return 1;
    case plat::VK_ESCAPE:
      // During a run Escape only stops the export and returns to the settings; a second Escape
      // then asks the dialog to close.
      if (m_state == kPageExporting)
        StopExport();
      else
        m_dialog->OnClose();
      return 1;
    case plat::VK_F1:
      plat::ShellOpen(kHelpAddress);
      return 1;
    default:
      return 0;
  }
}

}  // namespace MyApp
