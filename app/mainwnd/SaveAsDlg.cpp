/*
 * Asks for a name, a folder and a format for one photo's result and writes that result under a
 * path no file has yet. DoModal keeps the photo and runs the window; DidCreate fills the controls
 * and only then binds them; OnEvent and OnPreviewMessage turn clicks, edits and keys into Save or
 * EndModal. Save cleans the name, picks the path, waits for the result and hands it to the image
 * tools. The modal result tells how the dialog ended, while m_saved tells whether a file was
 * written.
 */
#include "app/mainwnd/SaveAsDlg.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/framework/Interfaces.h"
#include "app/framework/ShellHelpers.h"
#include "app/library/LibraryServices.h"
#include "app/library/MediaInfo.h"
#include "app/mainwnd/MainWndMgr.h"
#include "codec/facade/ImageIOTools.h"
#include "foundation/FileSystem.h"
#include "foundation/ImageData.h"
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

constexpr const char* kSection = "ExportSetting";
// One less than kPathLimit: EditText's buffer holds 259 characters and the terminator.
constexpr int32_t kNameLimit = 259;
constexpr int32_t kPathLimit = 260;
constexpr int32_t kSaveQuality = 90;
constexpr int32_t kResultReady = 16;
constexpr int32_t kResultBusy = 1;

// A sender that is no element, or has no name, gives an empty string; a std::string must not be
// built from a null pointer.
std::string NameOf(EventManager* sender) {
  auto* e = dynamic_cast<Element*>(sender);
  return e && e->GetName() ? e->GetName() : "";
}

std::wstring EditText(Element* e) {
  auto* edit = dynamic_cast<Edit2*>(e);
  if (!edit) return std::wstring();
  std::wstring text(kNameLimit + 1, L'\0');
  const int32_t n = edit->GetText(text.data(), static_cast<int32_t>(text.size()));
  // The clamp keeps a negative or too large count from reaching resize; returning c_str() then
  // also cuts the text at its first null character.
  text.resize(static_cast<size_t>(std::clamp(n, 0, kNameLimit)));
  return text.c_str();
}

}  // namespace

const wchar_t* SaveAsExtension(int32_t formatIndex) {
  return formatIndex == kSaveAsTiff ? L".tiff" : L".jpg";
}

std::wstring CleanSaveAsName(const std::wstring& name) {
  std::wstring out;
  for (wchar_t c : name)
    if (std::wstring_view(L"&*/:<>?\\{|}").find(c) == std::wstring_view::npos) out.push_back(c);
  return out;
}

// Tries the plain name first, then counts up: with a.jpg and a_1.jpg in the folder, "a" becomes
// a_2.jpg. An empty folder gets no slash, so the path stays relative.
int32_t MakeUniquePath(const std::wstring& folder, const std::wstring& name, const std::wstring& extension,
                       std::wstring* path) {
  const std::wstring base =
      folder.empty() || folder.back() == L'/' || folder.back() == L'\\' ? folder : folder + L"/";
  std::wstring candidate = base + name + extension;
  for (int32_t n = 1; FileExists(candidate.c_str()); ++n)
    candidate = base + name + L"_" + std::to_wstring(n) + extension;
  // The length is checked on the numbered candidate, as the suffix may be what makes it too long:
  // 259 characters pass, 260 do not. *path is left untouched on 0.
  if (name.empty() || candidate.size() >= static_cast<size_t>(kPathLimit)) return 0;
  *path = candidate;
  return 1;
}

CSaveAsDlg::CSaveAsDlg(IAPPFramework* framework, CMainWndMgr* manager)
    : CAppQulDlg(manager), m_framework(framework) {}

// Defined here because the header only declares CMediaInfo, while this file has the full type that
// the m_photo member refers to.
CSaveAsDlg::~CSaveAsDlg() = default;

// m_showing refuses a second call while the dialog is up, before m_photo could be replaced under
// the running one. The photo is set before ShowDialog because DidCreate builds the proposed name
// from its path.
int32_t CSaveAsDlg::DoModal(Window* owner, CMediaInfo* photo) {
  if (m_showing || !photo) return kDialogCancelled;
  m_showing = 1;
  m_photo = photo;
  const int32_t result = ShowDialog(owner, L"LX_SaveAs.xml", 384, 200);
  m_showing = 0;
  return result;
}

void CSaveAsDlg::SetPhotoForTesting(CMediaInfo* photo) {
  m_photo = photo;
}

void CSaveAsDlg::DidCreate() {
  CAppQulDlg::DidCreate();
  if (!SetUpWindow("_Title", "Btn_Colse")) return;
  IAPPProfile* profile = m_manager ? m_manager->GetProfile() : nullptr;
  std::string folder = plat::WideToUtf8(GetMyPicturesFolder());
  // The pictures folder is the fallback until the user has chosen a folder.
  if (profile) profile->GetUserString(kSection, "SaveAsFolder", folder.c_str(), folder);
  m_folder = plat::Utf8ToWide(folder.substr(0, kPathLimit - 1));
  m_format = profile ? profile->GetUserInt(kSection, "SaveAsFormatIndex", 0) : 0;
  m_proposed = GetFileBaseName(m_photo ? m_photo->GetPath().c_str() : L"") + L"_Lumetrix+";
  if (auto* combo = dynamic_cast<ComboBox*>(FindElementByName(GetContent(), "Comb_Format"))) {
    // The order of the items is the format index: JPEG must stay at 0 and TIFF at 1, since the
    // selection is stored as it is and passed to SaveAsExtension.
    combo->ClearItems();
    combo->AddItem(Text("IDS_NAME_JPG").c_str());
    combo->AddItem(Text("IDS_NAME_TIF").c_str());
    combo->SetCurSel(m_format);
  }
  ShowFolder();
  if (auto* edit = dynamic_cast<Edit2*>(FindElementByName(GetContent(), "Edt_RenameName"))) {
    edit->SetText(m_proposed.c_str());
    Focus("Edt_RenameName");
    edit->SetSel(0, -1);
  }
  // Bound only after the controls are filled, so that setting the first selection and name does
  // not run OnEvent.
  BindElements();
  CenterWindow(kCenterOnWindow, GetOwnerWindow());
}

void CSaveAsDlg::ShowFolder() {
  Element* e = FindElementByName(GetContent(), "Txt_ExportPath");
  if (auto* t = dynamic_cast<TextBlock*>(e)) t->SetText(m_folder.c_str());
  if (e) e->SetTips(m_folder.c_str());
}

void CSaveAsDlg::BindElements() {
  // Cancel and the close button have no branch of their own in OnEvent and end in its last one,
  // which cancels. A control added here needs its own branch, or using it closes the dialog.
  for (const char* name : {"Btn_Cancel", "Btn_Colse", "Btn_OK", "Btn_ChooseFolder"})
    BindNamed(name, kEventClicked, &CSaveAsDlg::OnEvent);
  BindNamed("Comb_Format", kEventComboSelectionChanged, &CSaveAsDlg::OnEvent);
  BindNamed("Edt_RenameName", kEventEditTextChanged, &CSaveAsDlg::OnEvent);
}

void CSaveAsDlg::OnEvent(Object* listener, EventManager* sender, EventArgs*) {
  auto* self = static_cast<CSaveAsDlg*>(listener);
  // Holds a reference so that the dialog outlives the handler, even when a branch ends the modal
  // loop.
  Ref<Object> hold(self);
  const std::string name = NameOf(sender);
  IAPPProfile* profile = self->m_manager ? self->m_manager->GetProfile() : nullptr;
  if (name == "Btn_OK") {
    self->Save();
  } else if (name == "Comb_Format") {
    auto* combo = dynamic_cast<ComboBox*>(sender);
    self->m_format = combo ? combo->GetCurSel() : 0;
    // Format and folder go to the profile as soon as they are chosen, so they are remembered even
    // when the dialog is then cancelled.
    if (profile) profile->SetUserInt(kSection, "SaveAsFormatIndex", self->m_format);
  } else if (name == "Btn_ChooseFolder") {
    std::wstring chosen;
    if (BrowseForFolder(self->m_folder, chosen, L"") && !chosen.empty()) {
      if (chosen.back() != L'/') chosen.push_back(L'/');
      self->m_folder = chosen;
      if (profile) profile->SetUserString(kSection, "SaveAsFolder", plat::WideToUtf8(chosen).c_str());
    }
    self->ShowFolder();
  } else if (name == "Edt_RenameName") {
    Element* edit = dynamic_cast<Element*>(sender);
    const std::wstring text = EditText(edit);
    const std::wstring clean = CleanSaveAsName(text);
    // The text is set only when something was removed. Should SetText raise the change event
    // again, that second pass finds clean text and stops.
    if (clean != text)
      if (auto* e = dynamic_cast<Edit2*>(edit)) e->SetText(clean.c_str());
  } else {
    self->EndModal(kDialogCancelled);
  }
}

void CSaveAsDlg::Save() {
  // Without a usable photo the dialog simply stays open.
  if (!m_photo || m_photo->IsRemoved()) return;
  const std::wstring name = CleanSaveAsName(EditText(FindElementByName(GetContent(), "Edt_RenameName")));
  std::wstring path;
  // The format index reaches SaveImage only through this extension, as no other argument carries
  // it.
  const bool havePath = !name.empty() && MakeUniquePath(m_folder, name, SaveAsExtension(m_format), &path);
  // The result may still be in the making: wait for it, but not forever.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_waitMs);
  // Polls every 10 ms on the calling thread, for at most m_waitMs. Any status but busy ends the
  // wait at once; one still busy at the deadline fails the check below and leads to the message.
  while (m_photo->GetResultImageStatus() == kResultBusy && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Cleared before the attempt, so that SavedPath cannot return the file of an earlier save.
  m_saved.clear();
  CImageData* raw = nullptr;
  if (havePath && m_photo->GetResultImageStatus() == kResultReady && m_photo->GetResultImage(&raw) && raw) {
    CAppAutoPtr<CImageData> result;
    result.Attach(raw);
    std::wstring title;
    if (m_framework) m_framework->GetAppTitle(title);
    ILibraryServices* services = m_photo->GetFramework();
    CImageIOTools* io = services ? services->GetImageIOTools() : nullptr;
    SIZE size{0, 0};
    result->GetSize(&size);
    if (io && io->SaveImage(result.Get(), size, path.c_str(), kSaveQuality, CodecPixelBgr24,
                            m_photo->GetPath().c_str(), title.c_str()))
      m_saved = path;
  }
  if (m_saved.empty() && m_manager) {
    // Nothing written (no result yet, a name too long, the encoder refused): say so instead of
    // closing as if the photo had been saved.
    const std::wstring text = Text("IDS_SAVEAS_FAILED"), caption = Text("IDS_APPTITLE");
    m_manager->ShowMessageBox(text.c_str(), caption.c_str(), kMsgBoxOK, kMsgIconWarning, 0);
  }
  // Confirmed even when nothing was written; callers that need the file must look at SavedPath.
  EndModal(kDialogConfirmed);
}

// Returns 1 for a key used up here; all else goes to the base class.
int32_t CSaveAsDlg::OnPreviewMessage(const plat::MSG& m) {
  if (m.message == plat::WM_KEYDOWN) {
    const auto key = static_cast<uint32_t>(m.wParam);
    // The arrow keys stay with the name box while it has the focus: they move its caret.
    const bool arrow =
        key == plat::VK_LEFT || key == plat::VK_UP || key == plat::VK_RIGHT || key == plat::VK_DOWN;
    if (key == plat::VK_TAB || (arrow && !IsFocused("Edt_RenameName"))) {
      // Two stops only: Cancel leads to OK, and any other focus, the name box included, leads to
      // Cancel.
      Focus(IsFocused("Btn_Cancel") ? "Btn_OK" : "Btn_Cancel");
      return 1;
    }
    if (key == plat::VK_RETURN) {
      // Enter saves from everywhere except Cancel, so it also works straight from the name box.
      if (IsFocused("Btn_Cancel"))
        EndModal(kDialogCancelled);
      else
        Save();
      return 1;
    }
    if (key == plat::VK_ESCAPE) {
      EndModal(kDialogCancelled);
      return 1;
    }
  }
  return CAppQulDlg::OnPreviewMessage(m);
}

void CSaveAsDlg::DidClose() {
  TearDownWindow("_Title");
  // Drops the reference that DoModal took, so a closed dialog does not keep the photo.
  m_photo = CAppAutoPtr<CMediaInfo>();
  CAppQulDlg::DidClose();
}

}  // namespace MyApp
