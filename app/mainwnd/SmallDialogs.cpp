/*
 * Runs five small modal dialogs and the text helpers behind them. A dialog's entry method calls
 * ShowDialog with a markup file and a size; DidCreate then finds the named elements, fills in
 * texts, binds events and sets the focus. Button handlers and OnPreviewMessage both finish through
 * EndModal, and its code becomes the answer. Handlers are static or captureless, so they get the
 * dialog back from the listener argument and hold a reference while they work. Element references
 * fetched in DidCreate are valid only while the window is up.
 */
#include "app/mainwnd/SmallDialogs.h"

#include <algorithm>
#include <cwctype>

#include "app/framework/Framework.h"
#include "app/framework/Interfaces.h"
#include "app/mainwnd/MainWndMgr.h"
#include "platform/NativeWindow.h"
#include "ui/controls/Button.h"
#include "ui/controls/Edit2.h"
#include "ui/controls/TextBlock.h"
#include "ui/window/Application.h"

namespace MyApp {

using namespace PubQuillon;

namespace {

// The order matters: DidCreate stores the element found for entry i in m_elements[i], and the code
// then reads slots by number, with 0 the check box, 1 the message and 2 the title.
constexpr const char* kWarningNames[5] = {"Chk_NotShowAgain", "Txt_Str", "Txt_Title", "Btn_SaveAs",
                                          "Btn_NotSave"};
// Slot numbers are used directly here too: 0 and 1 are the fields Send reads, 2 is the button
// UpdateSendButton switches.
constexpr const char* kFeedbackNames[3] = {"Edt_Info", "Edt_AddressInfo", "Btn_Save"};
constexpr int32_t kFeedbackLimit = 2047;

// A sender that is null, is no Element or has no name gives an empty string, which in the click
// handlers below falls through to the cancelling branch.
std::string NameOf(EventManager* sender) {
  auto* e = dynamic_cast<Element*>(sender);
  return e && e->GetName() ? e->GetName() : "";
}

void SetTextOf(Element* e, const std::wstring& text) {
  if (auto* t = dynamic_cast<TextBlock*>(e)) t->SetText(text.c_str());
}

// Reads at most kFeedbackLimit characters through a buffer one larger, which leaves room for the
// terminator. An element that is missing or is no Edit2 reads as empty.
std::wstring EditText(Element* e) {
  auto* edit = dynamic_cast<Edit2*>(e);
  if (!edit) return std::wstring();
  std::wstring text(kFeedbackLimit + 1, L'\0');
  const int32_t n = edit->GetText(text.data(), static_cast<int32_t>(text.size()));
  // The returned count is not used raw: a negative one becomes 0 and a larger one 2047, so resize
  // can only shrink the buffer.
  text.resize(static_cast<size_t>(std::clamp(n, 0, kFeedbackLimit)));
  // Building the result from c_str() also ends the text at its first null character.
  return text.c_str();
}

// Only key presses match; a WM_KEYUP or WM_CHAR with the same wParam gives false.
bool IsKey(const plat::MSG& m, std::initializer_list<uint32_t> keys) {
  if (m.message != plat::WM_KEYDOWN) return false;
  return std::find(keys.begin(), keys.end(), static_cast<uint32_t>(m.wParam)) != keys.end();
}

// Writes the lowest byte first whatever the machine's own byte order: 300 (0x12C) becomes 2C 01 00
// 00.
void PutLength(std::vector<uint8_t>* out, uint32_t n) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(n >> (8 * i)));
}

// The text goes into a separate buffer first because its byte length has to precede it, and that
// is known only once surrogate pairs have been expanded.
void PutUtf16(std::vector<uint8_t>* out, const std::wstring& text) {
  std::vector<uint8_t> bytes;
  for (wchar_t c : text) {
    auto unit = [&](uint32_t u) {
      bytes.push_back(static_cast<uint8_t>(u & 0xFF));
      bytes.push_back(static_cast<uint8_t>(u >> 8));
    };
    const uint32_t cp = static_cast<uint32_t>(c);
    // Applies where wchar_t holds a whole code point. U+1F600 less 0x10000 is 0xF600, which gives
    // the units D83D and DE00, stored as 3D D8 00 DE. With a 16-bit wchar_t the pair is already
    // two characters and each takes the other branch.
    if (cp >= 0x10000) {
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
  }
  PutLength(out, static_cast<uint32_t>(bytes.size()));
  out->insert(out->end(), bytes.begin(), bytes.end());
}

}  // namespace

// ---- Delete warning -------------------------------------------------------------------------------

const char* DeleteWarningKey(int32_t kind) {
  // Indexed by the kWarn constants, so this table, the one in DeleteWarningTextId and the
  // constants must keep the same order. Kind 2 gives "DeletePreviewStyleDlg"; kinds -1 and 4 give
  // null.
  static constexpr const char* keys[4] = {"DeletePicDlg", "DeleteFaceDlg", "DeletePreviewStyleDlg",
                                          "ApplyToAllWarning"};
  return kind >= 0 && kind < 4 ? keys[kind] : nullptr;
}

const char* DeleteWarningTextId(int32_t kind) {
  static constexpr const char* ids[4] = {"IDS_DELFILE_WARNING", "IDS_UNSELECT_FACE",
                                         "IDS_PRESTYLE_DELWARNING", "IDS_ApplyAllTip"};
  return kind >= 0 && kind < 4 ? ids[kind] : nullptr;
}

CDeleteWaringDlg::CDeleteWaringDlg(IAPPFramework* framework, CMainWndMgr* manager)
    : CAppQulDlg(manager), m_framework(framework) {}

// m_kind has to be set before ShowDialog, because DidCreate picks the message by it and OnClick
// the setting. A call made while the dialog is up returns as cancelled before it can overwrite the
// kind of the one showing.
int32_t CDeleteWaringDlg::DoModal(Window* owner, int32_t kind) {
  if (m_showing) return kDialogCancelled;
  m_showing = 1;
  m_kind = kind;
  const int32_t result = ShowDialog(owner, L"LX_DeleteWarning.xml", 350, 180);
  m_showing = 0;
  return result;
}

void CDeleteWaringDlg::DidCreate() {
  CAppQulDlg::DidCreate();
  if (!SetUpWindow("Dpl_Title", "Btn_Colse")) return;
  for (int i = 0; i < 5; ++i) m_elements[i] = FindElementByName(GetContent(), kWarningNames[i]);
  if (auto* box = dynamic_cast<CheckBox*>(m_elements[0].Get())) box->SetIsChecked(0);
  if (m_elements[1]) {
    std::wstring title;
    if (m_framework && m_framework->GetAppTitle(title) == S_OK) {
      SetTextOf(m_elements[2].Get(), title);
      // An unknown kind has no text id, so the message element keeps what it had.
      if (const char* id = DeleteWarningTextId(m_kind)) SetTextOf(m_elements[1].Get(), Text(id));
    }
  }
  // The focus starts on the refusing button, so that Enter pressed straight away cancels.
  Focus("Btn_NotSave");
  BindElements();
  CenterWindow(kCenterOnWindow, GetOwnerWindow());
}

void CDeleteWaringDlg::BindElements() {
  for (const char* name : {"Btn_NotSave", "Btn_Colse", "Btn_SaveAs", "Chk_NotShowAgain"})
    BindNamed(name, kEventClicked, &CDeleteWaringDlg::OnClick);
}

void CDeleteWaringDlg::OnClick(Object* listener, EventManager* sender, EventArgs*) {
  auto* self = static_cast<CDeleteWaringDlg*>(listener);
  // EndModal may lead to other references being dropped; this one keeps the dialog alive until the
  // handler returns.
  Ref<Object> hold(self);
  const std::string name = NameOf(sender);
  if (name == "Btn_SaveAs") {
    self->EndModal(kDialogConfirmed);
  } else if (name == "Chk_NotShowAgain") {
    auto* box = dynamic_cast<CheckBox*>(self->m_elements[0].Get());
    IAPPProfile* profile = self->m_manager ? self->m_manager->GetProfile() : nullptr;
    if (box && profile && DeleteWarningKey(self->m_kind)) {
      // The stored value is the reverse of the tick: ticked writes 0, cleared writes 1. It is
      // written at the click itself, so it stands even if the dialog is cancelled afterwards.
      profile->SetUserInt("GeneralSetting", DeleteWarningKey(self->m_kind), box->GetIsChecked() ? 0 : 1);
      profile->FlushUser();  // kept also when the program does not end by its own close
    }
  } else {
    self->EndModal(kDialogCancelled);
  }
}

int32_t CDeleteWaringDlg::OnPreviewMessage(const plat::MSG& m) {
  if (IsKey(m, {plat::VK_TAB, plat::VK_LEFT, plat::VK_UP, plat::VK_RIGHT, plat::VK_DOWN})) {
    // With two buttons the direction of the key makes no difference: each press moves to the other
    // one. Focus that is on neither goes to Btn_NotSave first.
    Focus(IsFocused("Btn_NotSave") ? "Btn_SaveAs" : "Btn_NotSave");
    return 1;
  }
  if (IsKey(m, {plat::VK_RETURN})) {
    EndModal(IsFocused("Btn_NotSave") ? kDialogCancelled : kDialogConfirmed);
    return 1;
  }
  if (IsKey(m, {plat::VK_ESCAPE})) {
    EndModal(kDialogCancelled);
    return 1;
  }
  return CAppQulDlg::OnPreviewMessage(m);
}

void CDeleteWaringDlg::DidClose() {
  TearDownWindow("Dpl_Title");
  // Lets go of the window's elements before the base finishes closing; the next DidCreate looks
  // them up afresh.
  for (auto& e : m_elements) e = nullptr;
  CAppQulDlg::DidClose();
}

// ---- About ----------------------------------------------------------------------------------------

std::wstring FormatVersion(uint32_t high, uint32_t low) {
  return std::to_wstring(high >> 16) + L"." + std::to_wstring(high & 0xFFFF) + L"." +
         std::to_wstring(low >> 16) + L"." + std::to_wstring(low & 0xFFFF);
}

CAboutDlg::CAboutDlg(IAPPFramework* framework, CMainWndMgr* manager)
    : CAppQulDlg(manager), m_framework(framework) {
  // The default source keeps the plain framework pointer, so the framework must outlive this
  // function object. A framework that is null or of another class makes the cast null, and the
  // source reports false.
  m_version = [framework](uint32_t* high, uint32_t* low) {
    auto* app = dynamic_cast<CAPPFramework*>(framework);
    return app && app->GetAppVersion(high, low) == S_OK;
  };
}

int32_t CAboutDlg::DoModal(Window* owner) {
  return ShowDialog(owner, L"APP_About.xml", 476, 313, kDialogStyle);
}

void CAboutDlg::DidCreate() {
  CAppQulDlg::DidCreate();
  if (!SetUpWindow("Dpl_Title", nullptr)) return;
  m_versionText = FindElementByName(GetContent(), "Txt_VersionNum");
  uint32_t high = 0, low = 0;
  if (m_versionText && m_version && m_version(&high, &low))
    SetTextOf(m_versionText.Get(), FormatVersion(high, low));
  CenterWindow(kCenterOnWindow, GetOwnerWindow());
}

int32_t CAboutDlg::OnPreviewMessage(const plat::MSG& m) {
  // The mouse test stands apart because IsKey accepts only key messages. A left press reaching
  // this method closes the box wherever it lands.
  if (IsKey(m, {plat::VK_RETURN, plat::VK_ESCAPE, plat::VK_SPACE}) || m.message == plat::WM_LBUTTONDOWN) {
    EndModal(kDialogCancelled);
    return 1;
  }
  return CAppQulDlg::OnPreviewMessage(m);
}

void CAboutDlg::DidClose() {
  TearDownWindow("Dpl_Title");
  m_versionText = nullptr;
  CAppQulDlg::DidClose();
}

// ---- Feedback -------------------------------------------------------------------------------------

std::wstring TrimSpaces(const std::wstring& text) {
  // b and e bound a half-open range. For "  a b " they move from 0 and 6 to 2 and 5, giving "a b"
  // with the inner space kept. Text of spaces alone stops at b == e and yields an empty string,
  // without reading past either end.
  size_t b = 0, e = text.size();
  while (b < e && std::iswspace(static_cast<wint_t>(text[b]))) ++b;
  while (e > b && std::iswspace(static_cast<wint_t>(text[e - 1]))) --e;
  return text.substr(b, e - b);
}

// Each part is cut first and trimmed second, so leading spaces count towards the limit. An empty
// part still writes its zero length, which keeps the second part findable: " Hi " with no address
// gives 04 00 00 00, 48 00 69 00, 00 00 00 00, twelve bytes.
std::vector<uint8_t> BuildFeedbackRecord(const std::wstring& message, const std::wstring& address) {
  std::vector<uint8_t> out;
  PutUtf16(&out, TrimSpaces(message.substr(0, kFeedbackLimit)));
  PutUtf16(&out, TrimSpaces(address.substr(0, kFeedbackLimit)));
  return out;
}

CLXFeedbackDlg::CLXFeedbackDlg(IAPPFramework* framework, CMainWndMgr* manager)
    : CAppQulDlg(manager), m_framework(framework) {}

int32_t CLXFeedbackDlg::DoModal(Window* owner) {
  const int32_t result = ShowDialog(owner, L"App_FeedBack.xml", 412, 300, 0x80000000u);
  // In this class only Send ends the dialog as confirmed, so m_sent belongs to this showing when
  // it is read here. The message box comes up after ShowDialog has returned, and is skipped
  // without a manager.
  if (result == kDialogConfirmed && m_manager) {
    const std::wstring text = Text(m_sent ? "IDS_FEEDBACK_SENT" : "IDS_FEEDBACK_NOT_SENT");
    const std::wstring title = Text("IDS_APPTITLE");
    m_manager->ShowMessageBox(text.c_str(), title.c_str(), kMsgBoxOK, m_sent ? kMsgIconInfo : kMsgIconWarning,
                              0);
  }
  return result;
}

void CLXFeedbackDlg::DidCreate() {
  CAppQulDlg::DidCreate();
  if (!SetUpWindow("dp_top", "Btn_Colse")) return;
  CenterWindow(kCenterOnWindow, GetOwnerWindow());
  for (int i = 0; i < 3; ++i) m_elements[i] = FindElementByName(GetContent(), kFeedbackNames[i]);
  BindElements();
  // Must follow the element lookup. It sets the button's first state, since no text change event
  // has arrived yet.
  UpdateSendButton();
  Focus("Edt_Info");
}

void CLXFeedbackDlg::BindElements() {
  for (const char* name : {"Btn_Save", "Btn_Colse", "Btn_Cancel"})
    BindNamed(name, kEventClicked, &CLXFeedbackDlg::OnEvent);
  BindNamed("Edt_Info", kEventEditTextChanged, &CLXFeedbackDlg::OnEvent);
}

// The button is enabled only if something remains after trimming, so a message of spaces or line
// breaks cannot be sent. The address is not required.
void CLXFeedbackDlg::UpdateSendButton() {
  if (m_elements[2]) m_elements[2]->SetEnable(TrimSpaces(EditText(m_elements[0].Get())).empty() ? 0 : 1);
}

void CLXFeedbackDlg::OnEvent(Object* listener, EventManager* sender, EventArgs* args) {
  auto* self = static_cast<CLXFeedbackDlg*>(listener);
  Ref<Object> hold(self);
  const std::string name = NameOf(sender);
  // The event id has to be tested before the name: a change in Edt_Info matches no button name and
  // would otherwise reach the last branch and close the form while the user types.
  if (args->GetEventId() == kEventEditTextChanged)
    self->UpdateSendButton();
  else if (name == "Btn_Save")
    self->Send();
  else
    self->EndModal(kDialogCancelled);
}

void CLXFeedbackDlg::Send() {
  // Cleared first, so that a success from an earlier showing cannot be reported for this one.
  m_sent = 0;
  if (m_framework && m_elements[0] && m_elements[1]) {
    m_record = BuildFeedbackRecord(EditText(m_elements[0].Get()), EditText(m_elements[1].Get()));
    // The store client of this copy refuses the network: the report comes back refused and the user
    // is told that nothing left the machine.
    m_sent = m_framework->ReportUsageAction(kUsageFeedback, static_cast<int32_t>(m_record.size()), 0) == S_OK;
  }
  // Confirmed means that sending was tried, not that it succeeded; DoModal reads m_sent to tell
  // the two apart.
  EndModal(kDialogConfirmed);
}

int32_t CLXFeedbackDlg::OnPreviewMessage(const plat::MSG& m) {
  if (IsKey(m, {plat::VK_ESCAPE})) {
    EndModal(kDialogCancelled);
    return 1;
  }
  return CAppQulDlg::OnPreviewMessage(m);
}

void CLXFeedbackDlg::DidClose() {
  TearDownWindow("dp_top");
  for (auto& e : m_elements) e = nullptr;
  CAppQulDlg::DidClose();
}

// ---- Photo warning --------------------------------------------------------------------------------

CPhotoWarningDlg::CPhotoWarningDlg(IAPPFramework* framework, CMainWndMgr* manager)
    : CAppQulDlg(manager), m_framework(framework) {}

// The result of ShowDialog is dropped, as the warning asks nothing: its buttons and keys all end
// with the same code.
int32_t CPhotoWarningDlg::ShowWarning(Window* owner) {
  ShowDialog(owner, L"LX_WaringDlg.xml", 622, 487, kDialogStyle);
  return kDialogCancelled;
}

void CPhotoWarningDlg::DidCreate() {
  CAppQulDlg::DidCreate();
  if (!SetUpWindow("Grid_Function", "Btn_Close")) return;
  BindElements();
  Focus("Btn_OK");
  CenterWindow(kCenterOnWindow, GetOwnerWindow());
}

void CPhotoWarningDlg::BindElements() {
  // The lambda captures nothing and takes the dialog from its listener argument, holding a
  // reference across EndModal as the named handlers do.
  for (const char* name : {"Btn_Close", "Btn_OK"})
    BindNamed(name, kEventClicked, [](Object* l, EventManager*, EventArgs*) {
      Ref<Object> hold(l);
      static_cast<CPhotoWarningDlg*>(l)->EndModal(kDialogCancelled);
    });
}

int32_t CPhotoWarningDlg::OnPreviewMessage(const plat::MSG& m) {
  // Closes on these keys wherever the focus is, so Enter and Space need not reach Btn_OK.
  if (IsKey(m, {plat::VK_RETURN, plat::VK_ESCAPE, plat::VK_SPACE})) {
    EndModal(kDialogCancelled);
    return 1;
  }
  return CAppQulDlg::OnPreviewMessage(m);
}

void CPhotoWarningDlg::DidClose() {
  TearDownWindow("Grid_Function");
  CAppQulDlg::DidClose();
}

// ---- Shortcuts ------------------------------------------------------------------------------------

CShortCutDlg::CShortCutDlg(IAPPFramework* framework, CMainWndMgr* manager)
    : CAppQulDlg(manager), m_framework(framework) {}

int32_t CShortCutDlg::DoModal(Window* owner) {
  return ShowDialog(owner, L"LX_ShortCut.xml", 660, 510, kDialogStyle);
}

void CShortCutDlg::DidCreate() {
  CAppQulDlg::DidCreate();
  if (!SetUpWindow("Dpl_Title", "Btn_Colse")) return;
  m_text = FindElementByName(GetContent(), "Txt_TDDO");
  BindElements();
  Focus("Btn_OK");
  CenterWindow(kCenterOnWindow, GetOwnerWindow());
}

int32_t CShortCutDlg::OnPreviewMessage(const plat::MSG& m) {
  // Space is not taken here, unlike in the about box and the photo warning; it goes on to the
  // base.
  if (IsKey(m, {plat::VK_RETURN, plat::VK_ESCAPE})) {
    EndModal(kDialogCancelled);
    return 1;
  }
  return CAppQulDlg::OnPreviewMessage(m);
}

void CShortCutDlg::BindElements() {
  for (const char* name : {"Btn_OK", "Btn_Colse"})
    BindNamed(name, kEventClicked, [](Object* l, EventManager*, EventArgs*) {
      Ref<Object> hold(l);
      static_cast<CShortCutDlg*>(l)->EndModal(kDialogCancelled);
    });
}

}  // namespace MyApp
