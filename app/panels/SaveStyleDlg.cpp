/*
 * Runs the modal dialog that names and saves a custom style. ShowModal builds the window and
 * waits; DidCreate finds the name box and binds the handlers, and clicks, keys and text changes
 * then lead to Save, to EndModal or to the name filter. Save reads the box and hands the text to
 * SaveNamed, which checks the name, picks a file path, takes the edit block from the custom panel
 * and has the loader create the style. A result other than kSaved leaves the dialog open. The new
 * style travels back through m_out, so the caller's pointer must stay valid until the dialog ends.
 */
#include "app/panels/SaveStyleDlg.h"

#include <filesystem>

#include "app/edit/EditResLoader.h"
#include "app/panels/CustomPanel.h"
#include "app/panels/PanelHost.h"
#include "app/panels/SidePanelMgr.h"
#include "app/panels/StylePanel.h"
#include "app/window/QuillonMessageBox.h"
#include "platform/Text.h"
#include "ui/controls/Button.h"
#include "ui/controls/Edit2.h"
#include "ui/window/Application.h"
#include "ui/window/Window.h"

namespace MyApp {

namespace fs = std::filesystem;

// The other characters keep their order: "a/b:c" becomes "abc", and a name made up of the listed
// characters alone comes out empty.
std::wstring FilterStyleName(const std::wstring& name) {
  std::wstring out;
  for (wchar_t c : name)
    if (std::wstring_view(L"<>&{}/\\:*?|").find(c) == std::wstring_view::npos) out += c;
  return out;
}

// Numbers are tried upward and gaps are reused: with 9001.ini and 9003.ini present the result is
// 9002.ini. `number` is written on success only. The file is not created here, so nothing reserves
// the path for the caller.
std::string NextCustomStylePath(const std::string& folder, int32_t* number) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  // This test decides, not the result of create_directories; it also turns down a plain file
  // standing at the folder's path.
  if (!fs::is_directory(folder, ec)) return {};
  std::string base = folder;
  if (!base.empty() && base.back() != '/') base += '/';
  for (int32_t n = kFirstCustomStyleNumber; n < kFirstCustomStyleNumber + 100000; ++n) {
    std::string path = base + std::to_string(n) + ".ini";
    if (fs::exists(path, ec)) continue;
    // The limit counts wide characters, so the UTF-8 path is converted before it is measured: 259
    // pass, 260 do not.
    if (plat::Utf8ToWide(path).size() >= kMaxStylePath) return {};
    if (number) *number = n;
    return path;
  }
  return {};
}

CSaveStyleDlg::CSaveStyleDlg(ISidePanelHost* host, CCustomPanel* panel) : m_host(host), m_panel(panel) {}

CSaveStyleDlg::~CSaveStyleDlg() = default;

// `out` is written only when the result is 1; a cancel and a window that could not be made both
// leave it untouched.
int32_t CSaveStyleDlg::ShowModal(Window* owner, CStyleResource** out, int32_t reserved, int32_t update,
                                 const std::wstring& name) {
  Application* application = m_host ? m_host->GetUIApplication() : nullptr;
  if (!application || !owner) return 2;
  m_update = update;
  m_reserved = reserved;
  m_out = out;
  if (!name.empty()) m_name = name;
  const std::wstring markup = m_host->GetUiFile(L"LX_SaveStyle.xml");
  // The window's title is the dialog's own, for the window list and the screen reader.
  const std::wstring title = m_host->LoadString("IDS_SAVESTYLE_TITLE");
  if (!Create(kDialogExStyle, kDialogStyle, markup.c_str(), title.c_str(), {0, 0, 301, 163}, application,
              owner, nullptr, 1))
    return 2;
  return DoModal(1, 1);
}

void CSaveStyleDlg::DidCreate() {
  CMyQulDlg::DidCreate();
  Element* root = GetContent();
  if (!GetNative() || !root) return;
  BindCaptionButton("_Title", kCaptionArea);
  BindCaptionButton("Btn_Colse", kCaptionExclude);
  SetWindowStyleFlags(0);
  // FindUnderRoot below searches from this element, so it has to be set first.
  SetRootElement(root);
  m_nameBox = FindUnderRoot("Edt_SaveName");
  if (auto* edit = dynamic_cast<PubQuillon::Edit2*>(m_nameBox.Get())) {
    edit->SetText(L"");
    if (Application* application = GetApplicationObject()) application->SetFocusedElement(edit);
  }
  // Comes after the box is found and emptied, since BindElements attaches the text handler to
  // m_nameBox.
  BindElements();
  CenterWindow(kCenterOnWindow, GetOwnerWindowObject());
}

void CSaveStyleDlg::DidClose() {
  UnbindCaptionButton("_Title", kCaptionArea);
  // The handlers are taken off while the name box and the root are still held.
  UnbindAllHandlers();
  m_nameBox = nullptr;
  SetRootElement(nullptr);
  CMyQulDlg::DidClose();
}

void CSaveStyleDlg::BindElements() {
  BindNamed("Btn_Cancel", PubQuillon::kEventClicked, &CSaveStyleDlg::OnEvent);
  BindNamed("Btn_Colse", PubQuillon::kEventClicked, &CSaveStyleDlg::OnEvent);
  BindNamed("Btn_OK", PubQuillon::kEventClicked, &CSaveStyleDlg::OnEvent);
  BindElement(m_nameBox.Get(), PubQuillon::kEventEditTextChanged, &CSaveStyleDlg::OnEvent);
}

void CSaveStyleDlg::OnEvent(Object* listener, PubQuillon::EventManager* sender, EventArgs* /*args*/) {
  auto* self = dynamic_cast<CSaveStyleDlg*>(listener);
  auto* element = dynamic_cast<Element*>(sender);
  if (!self || !element) return;
  // Keeps the dialog alive to the end of the handler, whatever EndModal or Save lets go.
  Ref<CSaveStyleDlg> keep(self);
  const std::string name = element->GetName();
  if (name == "Btn_Cancel" || name == "Btn_Colse") {
    self->EndModal(2);
  } else if (name == "Btn_OK") {
    self->Save();
  } else if (element == self->m_nameBox.Get()) {
    self->OnNameChanged();
  }
}

void CSaveStyleDlg::OnNameChanged() {
  auto* edit = dynamic_cast<PubQuillon::Edit2*>(m_nameBox.Get());
  if (!edit) return;
  wchar_t text[260] = {};
  edit->GetText(text, 260);
  const std::wstring typed = text;
  const std::wstring kept = FilterStyleName(typed);
  // The text is written back only when the filter took something out. The change this causes finds
  // nothing more to filter, so the handler does not go round in a loop.
  if (kept != typed) edit->SetText(kept.c_str());
}

int32_t CSaveStyleDlg::OnPreviewMessage(const plat::MSG& message) {
  constexpr uint32_t kKeyDown = 256;
  plat::NativeWindow* native = GetNative();
  // Enter and Escape count only while the dialog's own window has the focus; other messages go to
  // the base class. Enter is used up even when the save fails.
  if (message.message == kKeyDown && native && plat::GetWindowSystem().GetFocus() == native) {
    if (message.wParam == 13) {
      Save();
      return 1;
    }
    if (message.wParam == 27) {
      EndModal(2);
      return 1;
    }
  }
  return CMyQulDlg::OnPreviewMessage(message);
}

SaveStyleResult CSaveStyleDlg::Save() {
  auto* edit = dynamic_cast<PubQuillon::Edit2*>(m_nameBox.Get());
  if (!edit || !m_host || !m_host->GetEditResLoader() || !m_host->GetUIApplication())
    return SaveStyleResult::kFailed;
  // One more than the longest name, for the terminating null: 63 characters hold a name of 62.
  wchar_t text[kStyleNameMax + 1] = {};
  edit->GetText(text, static_cast<int32_t>(kStyleNameMax + 1));
  CStyleResource* saved = nullptr;
  const SaveStyleResult result = SaveNamed(text, &saved);
  if (result == SaveStyleResult::kSameName) {
    m_host->GetUIApplication()->SetFocusedElement(edit);
    // Selects the whole name, so that typing replaces the one already taken.
    edit->SetSel(0, -1);
  }
  if (result != SaveStyleResult::kSaved) return result;
  if (m_out) *m_out = saved;
  EndModal(1);
  return result;
}

// The name, the path and the edit block are all settled before the loader is asked to create the
// style, so a refusal on the way leaves no style behind, at most the new folder. The name is cut
// to its limit again here for callers that do not come through the name box.
SaveStyleResult CSaveStyleDlg::SaveNamed(const std::wstring& typed, CStyleResource** saved) {
  CLumetrixEditResLoader* loader = m_host ? m_host->GetEditResLoader() : nullptr;
  if (!loader || !m_panel) return SaveStyleResult::kFailed;
  const std::wstring name = typed.substr(0, kStyleNameMax);
  if (name.empty()) return SaveStyleResult::kNoName;
  if (loader->StyleNameExists(name.c_str())) {
    m_host->ShowMessageBox(m_host->LoadString("IDS_STYLE_SAMENAME"), kMsgBoxOK, kMsgIconWarning);
    return SaveStyleResult::kSameName;
  }
  int32_t number = 0;
  const std::string path = NextCustomStylePath(m_host->GetCustomStyleFolder(), &number);
  if (path.empty()) return SaveStyleResult::kNoPath;
  tagStyleParam* block = nullptr;
  if (!m_panel->GetCurrentEditParam(&block, 1) || !block) return SaveStyleResult::kNoBlock;
  CStyleResource* made = nullptr;
  if (loader->CreateCustomStyle(name.c_str(), path, block, &made, number) != S_OK || !made)
    return SaveStyleResult::kFailed;
  CAppAutoPtr<CStyleResource> style;
  // Takes over the reference that CreateCustomStyle handed out, without adding one; it is released
  // when the function returns.
  style.Attach(made);
  // The grid's picture of the new style: the photo it was made on, drawn as the presets' are. A
  // picture that cannot be made leaves the style saved, shown with the plain item background.
  WriteStyleThumbnail(m_host->GetCurrentPhoto(), path);
  m_host->ReportUsage(2702, 1);
  if (CSidePanelMgr* manager = m_panel->GetSidePanelMgr()) {
    manager->ReportStyleUsage(style->GetStyleParam());
    CStylePanel* panel = manager->GetStylePanel();
    // Makes the style panel without showing it, so the new item has a grid to go into even if that
    // tab was never opened.
    if (!panel) panel = dynamic_cast<CStylePanel*>(manager->CreatePanel(0));
    if (panel) panel->AddCustomStyleItem(name, style.Get(), 1, 1);
  }
  if (saved) *saved = style.Get();  // the loader's list holds it
  return SaveStyleResult::kSaved;
}

}  // namespace MyApp
