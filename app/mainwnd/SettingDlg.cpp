/*
 * Edits the user's settings on pages that are built only when their tab is first opened. DidCreate
 * collects tabs and panels under the page ids, and SelectPage makes a page over its panel, where
 * Create binds the controls, reads the profile and shows the values. The static handlers then
 * change only the page's members. OnOK has the pages made so far write those members to the
 * profile, flushes it and ends the dialog. DidClose unbinds the pages before it lets go of them
 * and their panels.
 */
#include "app/mainwnd/SettingDlg.h"

#include <algorithm>
#include <ctime>
#include <cwctype>

#include "app/framework/Interfaces.h"
#include "app/framework/ShellHelpers.h"
#include "app/mainwnd/MainWndMgr.h"
#include "foundation/PathUtils.h"
#include "platform/Text.h"
#include "ui/controls/Button.h"
#include "ui/controls/Edit2.h"
#include "ui/controls/TextBlock.h"
#include "ui/items/ComboBox.h"
#include "ui/window/Application.h"

namespace MyApp {

using namespace PubQuillon;

namespace {

constexpr const char* kGeneral = "GeneralSetting";
constexpr const char* kExport = "ExportSetting";
constexpr const char* kEmail = "EmailSetting";

// The General page's keys and check boxes; the first four are do-not-warn switches (checked stores 0).
struct GeneralRow {
  const char* key;
  const char* box;
  bool inverted;
};
// The row number is also the index into m_values, so the order here, that array's size and the
// loops up to 5 belong together. For example, a checked Chk_OpenDlg stores 0, while a checked
// Chk_FolderRecursion stores 1.
constexpr GeneralRow kGeneralRows[5] = {{"ShowWaringOpenDlg", "Chk_OpenDlg", true},
                                        {"DeleteFaceDlg", "Chk_DeleteFace", true},
                                        {"DeletePicDlg", "Chk_DeleteFile", true},
                                        {"ApplyToAllWarning", "Chk_DeleteStyle", true},
                                        {"LoadFolderRecursion", "Chk_FolderRecursion", false}};

// The size lists: the export page takes all seven, the e-mail page the first six.
constexpr const char* kSizeIds[7] = {"IDS_ORIGINAL", "IDS_1920", "IDS_1600",  "IDS_1024",
                                     "IDS_800",      "IDS_640",  "IDS_Custom"};
// The last entry of kSizeIds. The e-mail list stops at six entries and therefore never offers it.
constexpr int32_t kCustomSizeIndex = 6;
// The position is the stored PicQuality: 0 for Chk_High, 1 for Chk_Medium, 2 for Chk_Low.
constexpr const char* kQualityBoxes[3] = {"Chk_High", "Chk_Medium", "Chk_Low"};

// Empty for a sender that is no element or has no name, so the handlers can compare without a null
// check.
std::string NameOf(EventManager* sender) {
  auto* e = dynamic_cast<Element*>(sender);
  return e && e->GetName() ? e->GetName() : "";
}

bool IsChecked(Element* e) {
  auto* box = dynamic_cast<CheckBox*>(e);
  return box && box->GetIsChecked();
}

void SetChecked(Element* e, bool on) {
  if (auto* box = dynamic_cast<CheckBox*>(e)) box->SetIsChecked(on ? 1 : 0);
}

// At most 259 characters: the clamp keeps an odd count from reaching resize, and c_str() cuts at
// the first null character. Anything but an edit box reads as empty.
std::wstring EditText(Element* e) {
  auto* edit = dynamic_cast<Edit2*>(e);
  if (!edit) return std::wstring();
  std::wstring text(260, L'\0');
  const int32_t n = edit->GetText(text.data(), static_cast<int32_t>(text.size()));
  text.resize(static_cast<size_t>(std::clamp(n, 0, 259)));
  return text.c_str();
}

void SetEditText(Element* e, const std::wstring& text) {
  if (auto* edit = dynamic_cast<Edit2*>(e)) edit->SetText(text.c_str());
}

void SetTextAndTip(Element* e, const std::wstring& text) {
  if (auto* t = dynamic_cast<TextBlock*>(e)) t->SetText(text.c_str());
  if (e) e->SetTips(text.c_str());
}

// Replaces the whole list with the first count sizes. Without a manager the entries are blank but
// still added, so that the indices keep their meaning.
void FillSizes(Element* e, CMainWndMgr* manager, int32_t count, int32_t index) {
  auto* combo = dynamic_cast<ComboBox*>(e);
  if (!combo) return;
  combo->ClearItems();
  for (int32_t i = 0; i < count; ++i)
    combo->AddItem(manager ? manager->LoadResString(kSizeIds[i]).c_str() : L"");
  // An index outside the list selects nothing.
  combo->SetCurSel(index >= 0 && index < count ? index : -1);
}

// -1 stands for no selection as well as for an element that is no combo box.
int32_t ComboSelection(Element* e) {
  auto* combo = dynamic_cast<ComboBox*>(e);
  return combo ? combo->GetCurSel() : -1;
}

std::string ReadUserString(IAPPProfile* profile, const char* section, const char* key,
                           const std::string& fallback) {
  // Starts as the fallback, so that a call which leaves it alone still yields a usable value. The
  // result is cut to 259 bytes.
  std::string value = fallback;
  profile->GetUserString(section, key, fallback.c_str(), value);
  return value.size() < 260 ? value : value.substr(0, 259);
}

}  // namespace

// Uses local time. tm_year counts from 1900 and tm_mon from 0, hence the additions: 5 March 2024
// gives "5-2024-3".
std::wstring DefaultSubFolderName(int64_t time) {
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm parts{};
  localtime_r(&t, &parts);
  return std::to_wstring(parts.tm_mday) + L"-" + std::to_wstring(parts.tm_year + 1900) + L"-" +
         std::to_wstring(parts.tm_mon + 1);
}

// Stops at the first character that is no digit: "1024px" gives 1024, "px" gives 0. The value is
// capped after each digit, so the 64-bit product cannot overflow, and "99999999999" gives
// 2147483647.
int32_t LeadingNumber(const std::wstring& text) {
  int64_t value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') break;
    value = std::min<int64_t>(value * 10 + (c - L'0'), INT32_MAX);
  }
  return static_cast<int32_t>(value);
}

// ---- Page base ------------------------------------------------------------------------------------

CSettingPageBase::CSettingPageBase(IAPPFramework* framework, CMainWndMgr* manager, Element* root,
                                   CSettingDlg* dialog)
    : CUIComponentBase(framework, manager, root), m_dialog(dialog) {}

// The order matters: values are read before Refresh shows them, and m_created is set last. A page
// that fails for want of a profile has its controls bound already but stays not created, which
// makes the Save overrides write nothing.
int32_t CSettingPageBase::Create() {
  if (!m_dialog || !GetRootElement()) return 0;
  BindElements();
  if (NeedsManager() && !m_manager) return 0;
  m_profile = m_manager ? m_manager->GetProfile() : nullptr;
  if (!m_profile) return 0;
  ReadValues(m_profile);
  Refresh();
  m_created = 1;
  return 1;
}

// The flag is kept even when there is no root element to show or hide.
void CSettingPageBase::Show(int32_t flag) {
  if (Element* root = GetRootElement()) root->SetVisible(flag ? 1 : 0);
  m_active = flag;
}

// ---- General --------------------------------------------------------------------------------------

void CSettingGeneralPage::ReadValues(IAPPProfile* profile) {
  // A key not stored yet reads as 1: the four warnings are on, so their boxes are unchecked, and
  // folder recursion is on, so its box is checked.
  for (int i = 0; i < 5; ++i) m_values[i] = profile->GetUserInt(kGeneral, kGeneralRows[i].key, 1);
}

void CSettingGeneralPage::BindElements() {
  for (const GeneralRow& row : kGeneralRows) BindNamed(row.box, kEventClicked, &CSettingGeneralPage::OnClick);
}

void CSettingGeneralPage::Refresh() {
  // Only exact values check a box: 0 for an inverted row, 1 for the other. A stored 2 shows as
  // unchecked in either kind and stays 2 until the box is clicked.
  for (int i = 0; i < 5; ++i)
    SetChecked(FindUnderRoot(kGeneralRows[i].box),
               kGeneralRows[i].inverted ? m_values[i] == 0 : m_values[i] == 1);
}

void CSettingGeneralPage::OnClick(Object* listener, EventManager* sender, EventArgs*) {
  auto* self = static_cast<CSettingGeneralPage*>(listener);
  const std::string name = NameOf(sender);
  for (int i = 0; i < 5; ++i) {
    if (name != kGeneralRows[i].box) continue;
    const bool checked = IsChecked(dynamic_cast<Element*>(sender));
    // Undoes the mapping used by Refresh, so a click always leaves 0 or 1.
    self->m_values[i] = (kGeneralRows[i].inverted ? !checked : checked) ? 1 : 0;
  }
}

int32_t CSettingGeneralPage::Save() {
  // Still 1 for a page that was not created, so that it does not hold up OK; its built-in defaults
  // must not overwrite what is stored.
  if (!m_profile || !m_created) return 1;
  for (int i = 0; i < 5; ++i) m_profile->SetUserInt(kGeneral, kGeneralRows[i].key, m_values[i]);
  return 1;
}

// ---- Export ---------------------------------------------------------------------------------------

void CSettingExportPage::ReadValues(IAPPProfile* profile) {
  m_exportPath = plat::Utf8ToWide(
      ReadUserString(profile, kExport, "ExportPath", plat::WideToUtf8(GetMyPicturesFolder())));
  m_createSubFolder = profile->GetUserInt(kExport, "CreateSubFolder", 0);
  // The date serves as the name only while none is stored. Save writes the name whatever its
  // source, so after the first OK with this page made the same name comes back.
  m_subFolder = plat::Utf8ToWide(ReadUserString(profile, kExport, "SubFolder",
                                                plat::WideToUtf8(DefaultSubFolderName(std::time(nullptr)))));
  m_quality = profile->GetUserInt(kExport, "PicQuality", 0);
  // One of the three boxes is always chosen: a stored value none of them stands for is the default.
  if (m_quality < 0 || m_quality > 2) m_quality = 0;
  // Index 0 is the original size. The number read next matters to the page only with the custom
  // entry, but is loaded regardless.
  m_resizeIndex = profile->GetUserInt(kExport, "ResizeIndex", 0);
  m_resize = profile->GetUserInt(kExport, "Resize", 1024);
}

void CSettingExportPage::BindElements() {
  for (const char* name : {"Btn_path", "Chk_FolderName", "Chk_High", "Chk_Medium", "Chk_Low"})
    BindNamed(name, kEventClicked, &CSettingExportPage::OnEvent);
  BindNamed("Edt_FolderName", kEventEditTextChanged, &CSettingExportPage::OnEvent);
  BindNamed("Edt_Resize", kEventEditTextChanged, &CSettingExportPage::OnEvent);
  BindNamed("Comb_Resize", kEventComboSelectionChanged, &CSettingExportPage::OnEvent);
}

void CSettingExportPage::ShowPath() {
  SetTextAndTip(FindUnderRoot("Txt_ExportPath"), m_exportPath);
}

void CSettingExportPage::CheckQuality(int32_t quality) {
  // Sets all three boxes, so that exactly one is checked for a quality of 0 to 2.
  for (int32_t q = 0; q < 3; ++q) SetChecked(FindUnderRoot(kQualityBoxes[q]), q == quality);
}

// Keeps the custom size box in step with the list. The number is written into it only when it is
// shown, and m_resize keeps its value while another size is selected.
void CSettingExportPage::ShowCustomSize() {
  Element* box = FindUnderRoot("Dpl_Resize");
  const bool custom = m_resizeIndex == kCustomSizeIndex;
  if (box) box->SetVisible(custom ? 1 : 0);
  if (custom) SetEditText(FindUnderRoot("Edt_Resize"), std::to_wstring(m_resize));
}

void CSettingExportPage::Refresh() {
  ShowPath();
  SetChecked(FindUnderRoot("Chk_FolderName"), m_createSubFolder == 1);
  if (Element* edit = FindUnderRoot("Edt_FolderName")) {
    // With sub-folders off the box is disabled and its text left alone; m_subFolder still holds
    // the name, and OnEvent fills it in when the check box is turned on.
    edit->SetEnable(m_createSubFolder == 1 ? 1 : 0);
    if (m_createSubFolder == 1) SetEditText(edit, m_subFolder);
  }
  CheckQuality(m_quality);
  FillSizes(FindUnderRoot("Comb_Resize"), m_manager, 7, m_resizeIndex);
  ShowCustomSize();
}

void CSettingExportPage::OnEvent(Object* listener, EventManager* sender, EventArgs* args) {
  auto* self = static_cast<CSettingExportPage*>(listener);
  // Keeps the page alive until the handler returns, also across the folder dialog opened below.
  Ref<Object> hold(self);
  const std::string name = NameOf(sender);
  auto* element = dynamic_cast<Element*>(sender);
  if (name == "Btn_path") {
    std::wstring chosen;
    if (BrowseForFolder(self->m_exportPath, chosen, L"") && !chosen.empty()) {
      // A chosen folder is kept with a closing slash: "/a/b" becomes "/a/b/".
      if (chosen.back() != L'/') chosen.push_back(L'/');
      self->m_exportPath = chosen;
    }
    self->ShowPath();
  } else if (name == "Chk_FolderName") {
    self->m_createSubFolder = IsChecked(element) ? 1 : 0;
    if (Element* edit = self->FindUnderRoot("Edt_FolderName")) {
      edit->SetEnable(self->m_createSubFolder);
      // Only an empty box is filled, so text already in it survives turning the option off and on.
      if (self->m_createSubFolder && EditText(edit).empty()) SetEditText(edit, self->m_subFolder);
    }
  } else if (name == "Edt_FolderName" && args->GetEventId() == kEventEditTextChanged) {
    self->m_subFolder = EditText(element);
  } else if (name == "Edt_Resize" && args->GetEventId() == kEventEditTextChanged) {
    // Follows every change of the text, so m_resize always matches what the box holds; an emptied
    // box gives 0.
    self->m_resize = LeadingNumber(EditText(element));
  } else if (name == "Comb_Resize") {
    self->m_resizeIndex = ComboSelection(element);
    self->ShowCustomSize();
  } else {
    for (int32_t q = 0; q < 3; ++q)
      if (name == kQualityBoxes[q]) {
        // A radio group: the box clicked stays checked.
        self->m_quality = q;
        // Needed even when the quality did not change: clicking the box that is already checked
        // may have unchecked it.
        self->CheckQuality(q);
      }
  }
}

int32_t CSettingExportPage::Save() {
  // Writing needs the profile and the values Create read from it. The sub-folder name and the
  // custom size are stored even when their options are off, so they are there when turned on
  // again.
  if (!m_profile || !m_created) return 1;
  m_profile->SetUserString(kExport, "ExportPath", plat::WideToUtf8(m_exportPath).c_str());
  m_profile->SetUserInt(kExport, "CreateSubFolder", m_createSubFolder);
  m_profile->SetUserString(kExport, "SubFolder", plat::WideToUtf8(m_subFolder).c_str());
  m_profile->SetUserInt(kExport, "PicQuality", m_quality);
  m_profile->SetUserInt(kExport, "ResizeIndex", m_resizeIndex);
  m_profile->SetUserInt(kExport, "Resize", m_resize);
  return 1;
}

// ---- E-mail ---------------------------------------------------------------------------------------

void CSettingEmailPage::ReadValues(IAPPProfile* profile) {
  m_needResize = profile->GetUserInt(kEmail, "NeedResize", 0);
  m_resizeIndex = profile->GetUserInt(kEmail, "ResizeIndex", 0);
}

void CSettingEmailPage::BindElements() {
  BindNamed("Chk_Resize", kEventClicked, &CSettingEmailPage::OnEvent);
  BindNamed("Comb_EmailResize", kEventComboSelectionChanged, &CSettingEmailPage::OnEvent);
}

void CSettingEmailPage::Refresh() {
  SetChecked(FindUnderRoot("Chk_Resize"), m_needResize == 1);
  Element* combo = FindUnderRoot("Comb_EmailResize");
  // Six entries leave out the custom size, for which this page keeps no number.
  FillSizes(combo, m_manager, 6, m_resizeIndex);
  if (combo) combo->SetEnable(m_needResize == 1 ? 1 : 0);
}

void CSettingEmailPage::OnEvent(Object* listener, EventManager* sender, EventArgs*) {
  auto* self = static_cast<CSettingEmailPage*>(listener);
  const std::string name = NameOf(sender);
  if (name == "Chk_Resize") {
    self->m_needResize = IsChecked(dynamic_cast<Element*>(sender)) ? 1 : 0;
    // The list can be used only while resizing is on; its index is kept either way.
    if (Element* combo = self->FindUnderRoot("Comb_EmailResize")) combo->SetEnable(self->m_needResize);
  } else {
    // Everything but the check box is taken for the size list, so another control bound to this
    // handler needs its own branch.
    self->m_resizeIndex = ComboSelection(dynamic_cast<Element*>(sender));
  }
}

int32_t CSettingEmailPage::Save() {
  if (!m_profile || !m_created) return 1;
  m_profile->SetUserInt(kEmail, "NeedResize", m_needResize);
  m_profile->SetUserInt(kEmail, "ResizeIndex", m_resizeIndex);
  return 1;
}

// ---- Dialog ---------------------------------------------------------------------------------------

CSettingDlg::CSettingDlg(IAPPFramework* framework, CMainWndMgr* manager, int32_t initialPage)
    : CAppQulDlg(manager), m_framework(framework), m_initial(initialPage) {}

int32_t CSettingDlg::DoModal(Window* owner) {
  // Without a manager the pages could reach no profile, so the window is not opened at all.
  if (!m_manager) return kDialogCancelled;
  return ShowDialog(owner, L"App_Option.xml", 430, 300);
}

// Null for a page that was not opened yet, and for 0, the value of m_current while no page is
// shown.
CSettingPageBase* CSettingDlg::GetPage(int32_t id) const {
  const auto it = m_pages.find(id);
  return it == m_pages.end() ? nullptr : it->second.Get();
}

void CSettingDlg::DidCreate() {
  CAppQulDlg::DidCreate();
  if (!SetUpWindow("_Title", "Btn_Colse")) return;
  CenterWindow(kCenterOnWindow, GetOwnerWindow());
  static constexpr const char* tabs[3] = {"Chk_General", "Chk_Export", "Chk_Email"};
  static constexpr const char* panels[3] = {"Dpl_General", "Dpl_Export", "Dpl_Email"};
  for (int32_t i = 0; i < 3; ++i) {
    // The keys are the page ids, one more than the array position: Chk_Export at 1 belongs to page
    // 2. A tab or panel missing from the markup gets no entry.
    if (Element* tab = FindElementByName(GetContent(), tabs[i])) m_tabs[i + 1] = tab;
    if (Element* panel = FindElementByName(GetContent(), panels[i])) {
      // All panels start hidden; SelectPage shows just the one it picks.
      panel->SetVisible(0);
      m_panels[i + 1] = panel;
    }
  }
  // Other has nothing to show: its tab stays out of the row, and a dialog asked to open there opens on
  // the first page instead of on an empty one.
  if (Element* other = FindElementByName(GetContent(), "Chk_Others")) other->SetVisible(0);
  SelectPage(m_panels.count(m_initial) ? m_initial : kSettingPageGeneral);
  Focus("Btn_OK");
  // Bound last, so that checking the first tab above does not come back through OnClick.
  BindElements();
}

void CSettingDlg::BindElements() {
  for (const char* name :
       {"Chk_General", "Chk_Export", "Chk_Email", "Chk_Others", "Btn_OK", "Btn_Cancel", "Btn_Colse"})
    BindNamed(name, kEventClicked, &CSettingDlg::OnClick);
}

// Makes the page if needed, swaps it with the one shown and sets the tabs to match. It relies on
// the panels collected in DidCreate: without one the page gets a null root and its Create fails.
int32_t CSettingDlg::SelectPage(int32_t id) {
  // A page stays in the map until the dialog closes, so unsaved changes survive switching tabs.
  if (!m_pages.count(id)) {
    const auto panel = m_panels.find(id);
    Element* root = panel == m_panels.end() ? nullptr : panel->second.Get();
    Ref<CSettingPageBase> page;
    switch (id) {
      case kSettingPageGeneral:
        page = Ref<CSettingPageBase>(Make<CSettingGeneralPage>(m_framework, m_manager, root, this).Get());
        break;
      case kSettingPageExport:
        page = Ref<CSettingPageBase>(Make<CSettingExportPage>(m_framework, m_manager, root, this).Get());
        break;
      case kSettingPageEmail:
        page = Ref<CSettingPageBase>(Make<CSettingEmailPage>(m_framework, m_manager, root, this).Get());
        break;
      default:
        page = Ref<CSettingPageBase>(Make<CSettingOtherPage>(m_framework, m_manager, root, this).Get());
        break;
    }
    // Stored before Create and whatever that returns, so a page that failed is not built again on
    // the next click.
    m_pages[id] = page;
    page->Create();
  }
  if (id != m_current) {
    if (CSettingPageBase* old = GetPage(m_current)) old->Show(0);
    // Between hiding the old page and showing the new one, no page counts as current.
    m_current = 0;
    for (auto& [tabId, tab] : m_tabs) SetChecked(tab.Get(), false);
    m_current = id;
    if (CSettingPageBase* page = GetPage(id)) page->Show(1);
  }
  // Done even when the page did not change, because a click on the current tab may have unchecked
  // its box. The Other page has no entry in m_tabs, so no tab is checked for it.
  for (auto& [tabId, tab] : m_tabs) SetChecked(tab.Get(), tabId == m_current);
  return m_current;
}

// A page never opened is not in the map, and its stored settings stay as they are. A 0 from the
// General or the Other page keeps the dialog open; the results of the Export and E-mail pages are
// ignored.
void CSettingDlg::OnOK() {
  if (CSettingPageBase* page = GetPage(kSettingPageGeneral); page && !page->Save()) return;
  if (CSettingPageBase* page = GetPage(kSettingPageExport)) page->Save();
  if (CSettingPageBase* page = GetPage(kSettingPageEmail)) page->Save();
  if (CSettingPageBase* page = GetPage(kSettingPageOther); page && !page->Save()) return;
  // Kept at once: a program that is killed later, or crashes, does not lose them.
  if (IAPPProfile* profile = m_manager ? m_manager->GetProfile() : nullptr) profile->FlushUser();
  EndModal(kDialogConfirmed);
}

void CSettingDlg::OnClick(Object* listener, EventManager* sender, EventArgs*) {
  auto* self = static_cast<CSettingDlg*>(listener);
  // Holds a reference so that the dialog outlives the handler when OnOK or EndModal ends it.
  Ref<Object> hold(self);
  const std::string name = NameOf(sender);
  if (name == "Chk_General")
    self->SelectPage(kSettingPageGeneral);
  else if (name == "Chk_Export")
    self->SelectPage(kSettingPageExport);
  else if (name == "Chk_Email")
    self->SelectPage(kSettingPageEmail);
  else if (name == "Chk_Others")
    self->SelectPage(kSettingPageOther);
  else if (name == "Btn_OK")
    self->OnOK();
  else
    self->EndModal(kDialogCancelled);
}

// Returns 1 for a key used up here. Tab, arrows and Enter are handled only if both buttons exist,
// while Escape closes the dialog in any case.
int32_t CSettingDlg::OnPreviewMessage(const plat::MSG& m) {
  if (m.message == plat::WM_KEYDOWN) {
    const auto key = static_cast<uint32_t>(m.wParam);
    const bool buttons =
        FindElementByName(GetContent(), "Btn_OK") && FindElementByName(GetContent(), "Btn_Cancel");
    // The arrow keys stay with a text box that has the focus (the sub-folder name, the custom size):
    // they move its caret.
    const bool arrow =
        key == plat::VK_LEFT || key == plat::VK_UP || key == plat::VK_RIGHT || key == plat::VK_DOWN;
    const bool typing = IsFocused("Edt_FolderName") || IsFocused("Edt_Resize");
    if (buttons && (key == plat::VK_TAB || (arrow && !typing))) {
      // OK leads to Cancel, and every other focus leads to OK.
      Focus(IsFocused("Btn_OK") ? "Btn_Cancel" : "Btn_OK");
      return 1;
    }
    if (buttons && key == plat::VK_RETURN) {
      // Enter confirms from everywhere except Cancel, the text boxes included.
      if (IsFocused("Btn_Cancel"))
        EndModal(kDialogCancelled);
      else
        OnOK();
      return 1;
    }
    if (key == plat::VK_ESCAPE) {
      EndModal(kDialogCancelled);
      return 1;
    }
  }
  return CAppQulDlg::OnPreviewMessage(m);
}

void CSettingDlg::DidClose() {
  TearDownWindow("_Title");
  // Destroy takes the handlers off the controls while page and panel are both still held, so no
  // control is left calling a page that is gone. Only then are the maps emptied, and the base
  // class closes last.
  for (auto& [id, page] : m_pages) {
    page->Show(0);
    page->Destroy();
  }
  m_pages.clear();
  m_panels.clear();
  m_tabs.clear();
  m_current = 0;
  CAppQulDlg::DidClose();
}

}  // namespace MyApp
