// Every way photos enter the photo set from the main window: the open-photos dialog, the folder
// picker, files dropped on the window and the paths a second start hands over.

#include <filesystem>

#include "app/framework/FileExtService.h"
#include "app/framework/Interfaces.h"
#include "app/framework/ShellHelpers.h"
#include "app/library/MediaFileSetMgr.h"
#include "app/library/MediaInfo.h"
#include "app/mainwnd/ImportDlg.h"
#include "app/mainwnd/MainWndMgr.h"
#include "foundation/PathUtils.h"
#include "platform/Folders.h"
#include "platform/Text.h"
#include "ui/input/dragdrop/SysDropTarget.h"
#include "ui/window/Application.h"
#include "ui/window/Element.h"
#include "ui/window/Modal.h"

namespace MyApp {

using namespace PubQuillon;

namespace {

// The folder of a path (its last component removed).
std::wstring FolderOf(const std::wstring& path) {
  // Either kind of slash separates, and the last one counts: "photos/a.jpg" gives "photos", and a
  // bare "a.jpg" gives an empty string.
  const size_t slash = path.find_last_of(L"/\\");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// Returns a plain pointer that is valid only as long as the caller's hold, which owns the
// reference. The result is null when there is no framework or service, or when the service is of
// another class; in that last case hold still releases it.
CFileExtService* FileTypesOf(IAPPFramework* framework, CAppAutoPtr<IAPPFileExtServ>* hold) {
  IAPPFileExtServ* types = nullptr;
  if (!framework || framework->GetFileExtService(&types) != S_OK || !types) return nullptr;
  hold->Attach(types);
  return dynamic_cast<CFileExtService*>(types);
}

}  // namespace

// The folder last opened from wins; with no profile or nothing stored, the user's Pictures folder
// is used. The profile keeps the path as UTF-8, hence the conversion at the end.
std::wstring CMainWndMgr::InitialFolder() const {
  std::string folder;
  if (IAPPProfile* profile = GetProfile()) profile->GetUserString("HistoryFolders", "OpenFolder", "", folder);
  if (folder.empty()) folder = plat::UserSpecialFolder(plat::UserFolder::Pictures);
  return plat::Utf8ToWide(folder);
}

void CMainWndMgr::OpenPhotosDialog() {
  IAPPProfile* profile = GetProfile();
  CAppAutoPtr<IAPPFileExtServ> hold;
  CFileExtService* types = FileTypesOf(m_env.framework, &hold);
  // Everything that can be missing is checked before m_openDialog is raised, so these early
  // returns have nothing to undo.
  if (!m_env.photoSet || !profile || !types || !GetNative()) return;
  const auto filters = types->OpenDialogFilters();
  if (filters.empty()) return;
  const std::wstring initial = InitialFolder();
  // From here on each path must reach RestoreViewFocus, which lowers this mark again.
  m_openDialog = 1;
  int32_t filterIndex = 1;
  std::vector<std::wstring> files;
  PickerProblem problem;
  if (ShowOpenFileDialog(filters, initial, &filterIndex, files, &problem) && !files.empty()) {
    // The picked files share the remembered folder of the first one, which the next picker starts
    // in.
    profile->SetUserString("HistoryFolders", "OpenFolder", plat::WideToUtf8(FolderOf(files.front())).c_str());
    OpenFiles(files, 1);
  }
  // Called after a cancel too; it returns at once when no problem was recorded.
  SayPickerProblem(problem);
  RestoreViewFocus();
}

// Follows the same course as OpenPhotosDialog, with the sub-folder choice added. That choice is
// read from the profile, and written back only when a folder was picked, so a cancel leaves the
// setting alone.
void CMainWndMgr::OpenFolderDialog() {
  IAPPProfile* profile = GetProfile();
  CAppAutoPtr<IAPPFileExtServ> hold;
  CFileExtService* types = FileTypesOf(m_env.framework, &hold);
  if (!m_env.photoSet || !profile || !types || !GetNative()) return;
  if (types->OpenDialogFilters().empty()) return;
  const std::wstring initial = InitialFolder();
  m_openDialog = 1;
  int32_t recursive = profile->GetUserInt("GeneralSetting", "LoadFolderRecursion", 1);
  // The picker has no room for the sub-folders option, so its title says what the open will do.
  std::wstring label = LoadResString(recursive ? "IDS_INCLUDE_SUBFOLDER" : "IDS_NOT_SUBFOLDERS");
  std::wstring folder;
  PickerProblem problem;
  // The choice is passed by address, so the helper can change it; what is stored and used below is
  // the value after the call.
  if (SelectFolderWithHelper(initial, folder, &recursive, label, &problem)) {
    profile->SetUserInt("GeneralSetting", "LoadFolderRecursion", recursive);
    profile->SetUserString("HistoryFolders", "OpenFolder", plat::WideToUtf8(folder).c_str());
    OpenFolderPath(folder, recursive, 1);
  }
  SayPickerProblem(problem);
  RestoreViewFocus();
}

// The enumeration is asynchronous, so S_OK means that it was requested, not that photos were
// found.
HRESULT CMainWndMgr::OpenFolderPath(const std::wstring& folder, int32_t recursive, int32_t flag) {
  if (!m_env.photoSet) return E_FAIL;
  CreateImportDialog();
  m_env.photoSet->EnumFolderAsync(folder.c_str(), recursive, flag);
  return S_OK;
}

// Splits the paths into a folder and files and starts an import for each part that is present. The
// files' part returns S_OK when at least one of them was queued for parsing.
HRESULT CMainWndMgr::OpenFiles(const std::vector<std::wstring>& paths, int32_t flag) {
  if (!m_env.photoSet) return E_FAIL;
  // A folder among the paths (the command line's, a second start's) opens as Open folder does, with
  // its sub-folders as the user last chose; the files open together.
  std::vector<std::wstring> files;
  // Holds the first folder met; with the paths A, x.jpg, B, where A and B are folders, A is opened
  // and x.jpg goes to the files.
  std::wstring folder;
  for (const auto& p : paths) {
    std::error_code ec;
    // The error code overload does not throw: a path that is missing or cannot be read counts as
    // no folder and goes on as a file.
    if (std::filesystem::is_directory(std::filesystem::path(plat::WideToUtf8(p)), ec)) {
      if (folder.empty()) folder = p;
    } else {
      files.push_back(p);
    }
  }
  if (!folder.empty()) {
    IAPPProfile* profile = GetProfile();
    // Without a profile sub-folders are included, the same default the profile lookup uses.
    const int32_t recursive = profile ? profile->GetUserInt("GeneralSetting", "LoadFolderRecursion", 1) : 1;
    OpenFolderPath(folder, recursive, flag);
    if (files.empty()) return S_OK;
  }
  CreateImportDialog();
  MediaInfoList created;
  m_env.photoSet->CreateMediaInfosForPaths(files, &created);
  if (!created.empty()) {
    // The path of the first created entry is passed along with the whole list, so created must not
    // be empty here.
    m_env.photoSet->QueueParseFiles(created, flag, created.front()->GetPath().c_str(), 0, 0);
    return S_OK;
  }
  // No entry was created for the paths. If the first file does exist, the photo set is asked to
  // make it the current one; the result stays E_FAIL because nothing was queued.
  std::error_code ec;
  if (!files.empty() && std::filesystem::exists(std::filesystem::path(plat::WideToUtf8(files.front())), ec)) {
    int32_t index = -1;
    m_env.photoSet->SetCurrentByPath(files.front().c_str(), 2, 0, &index);
  }
  return E_FAIL;
}

// Tells the user why a picker did not open: its program is not installed, or it ended with an exit
// code. Does nothing when there was no problem.
void CMainWndMgr::SayPickerProblem(const PickerProblem& problem) {
  if (problem.kind == PickerProblem::Kind::None) return;
  const std::wstring program = plat::Utf8ToWide(problem.program);
  std::wstring text;
  if (problem.kind == PickerProblem::Kind::NotInstalled) {
    text = FormatResourceText(LoadResString("IDS_NO_FILE_CHOOSER"), {program, program, program});
    // An empty text means that the resource gave nothing usable, so a built-in English sentence
    // takes its place and the message box is not blank.
    if (text.empty()) {
      text = L"The file chooser cannot open: the program " + program +
             L" is not installed. Install the package " + program + L" (sudo apt install " + program +
             L") and try again.";
    }
  } else {
    text = FormatResourceText(LoadResString("IDS_FILE_CHOOSER_FAILED"),
                              {program, std::to_wstring(problem.exitCode)});
    if (text.empty()) {
      text = L"The file chooser (" + program + L") could not open: it ended with code " +
             std::to_wstring(problem.exitCode) + L".";
    }
  }
  // The title string is a temporary that lives until the end of this statement, long enough for
  // the call to read it.
  ShowMessageBox(text.c_str(), LoadResString("IDS_APPTITLE").c_str(), kMsgBoxOK, kMsgIconError, kMsgBoxOK);
}

// The common end of both picker methods. The mark is lowered first, and hand-overs that arrived
// while the picker was open are tried last.
void CMainWndMgr::RestoreViewFocus() {
  m_openDialog = 0;
  if (m_editScreen && m_frameActive) m_editScreen->FocusViewer();
  OpenWaitingHandOvers();
}

void CMainWndMgr::OnSetFocus() {
  CMyQulMainWindow::OnSetFocus();
  // A dialog that ended gives the focus back here; what came while it was up opens now.
  OpenWaitingHandOvers();
}

// A window that is not ready for files counts as a dialog being up, so early hand-overs wait too.
// Otherwise the chain of nested modal loops is walked, and one that is alive and running is
// enough; loops already ending are passed over.
bool CMainWndMgr::DialogUp() const {
  if (!IsReadyForFiles()) return true;
  Application* app = GetApplicationObject();
  for (Modal* loop = app ? app->GetChildModal() : nullptr; loop; loop = loop->GetChildModal()) {
    if (loop->IsAlive() && loop->IsRunning()) return true;
  }
  return false;
}

// S_OK means opened or queued. Each queued call stays a list of its own, so it is later opened as
// one group, and a failure at that time is not reported back.
HRESULT CMainWndMgr::OpenHandedOverFiles(const std::vector<std::wstring>& paths) {
  if (paths.empty()) return E_FAIL;
  if (DialogUp()) {
    m_handedOver.push_back(paths);
    return S_OK;
  }
  return OpenFiles(paths, 0);
}

void CMainWndMgr::OpenWaitingHandOvers() {
  // Called from several places, so it has to be harmless when nothing waits or a dialog is still
  // up; the list then stays for the next call.
  if (m_handedOver.empty() || DialogUp()) return;
  // The list is taken out before anything opens: opening can move the focus and lead back here,
  // and that inner call must find the list empty. The clear puts the moved-from vector into a
  // known state.
  const std::vector<std::vector<std::wstring>> waiting = std::move(m_handedOver);
  m_handedOver.clear();
  for (const auto& paths : waiting) OpenFiles(paths, 0);
}

// ---- Drops ---------------------------------------------------------------------------------------

bool CDragDropHandler::HasSupportedFile(IAPPFileExtServ* types, const std::vector<std::wstring>& files) {
  // One supported file is enough to accept a whole drag; the others are sorted out when it is
  // dropped.
  if (!types) return false;
  for (const auto& f : files)
    if (types->IsSupportedExt(GetFileExtension(f.c_str()).c_str())) return true;
  return false;
}

void CDragDropHandler::CollectSupportedFiles(IAPPFileExtServ* types, const std::vector<std::wstring>& files,
                                             std::vector<std::wstring>* out) {
  // Appends in the order of the drag and does not empty out first.
  if (!types || !out) return;
  for (const auto& f : files)
    if (types->IsSupportedExt(GetFileExtension(f.c_str()).c_str())) out->push_back(f);
}

// Handles one drag across its phases, with m_accept carrying the answer from enter to the later
// ones, so the file list is not checked again on each move.
void CDragDropHandler::OnSystemDragDropIn(Element* element, EventArgs* a) {
  auto* args = dynamic_cast<SystemDragDropInEventArgs*>(a);
  if (!m_manager || !m_manager->IsReadyForFiles() || !args || !element) return;
  // The reference received goes to the smart pointer, which releases it on each way out. Without
  // the service types stays empty and no file counts as supported.
  IAPPFileExtServ* raw = nullptr;
  CAppAutoPtr<IAPPFileExtServ> types;
  if (m_manager->GetFramework() && m_manager->GetFramework()->GetFileExtService(&raw) == S_OK)
    types.Attach(raw);
  switch (args->GetPhase()) {
    case kSystemDropEnter:
      // The answer of an earlier drag must not carry over, so it is reset before the files are
      // looked at.
      m_accept = 0;
      if (HasSupportedFile(types.Get(), args->GetFiles())) {
        m_accept = 1;
        args->SetHandled(1);
      }
      break;
    case kSystemDropOver:
      if (m_accept) {
        args->SetEffect(1);
        args->SetHandled(1);
      }
      break;
    case kSystemDropLeave: {
      Element* to = args->GetRelatedElement();
      // Moving onto a child of the element also reports a leave; the drag is still inside, so the
      // acceptance stays.
      if (to && (to == element || Element::IsAncestorOf(element, to))) break;
      args->SetEffect(0);
      args->SetHandled(1);
      m_accept = 0;
      break;
    }
    case kSystemDropDrop: {
      if (m_accept) {
        std::vector<std::wstring> files;
        // A mixed drag was accepted for its supported part: if jpg is supported and txt is not,
        // dropping a.jpg and b.txt opens a.jpg alone.
        CollectSupportedFiles(types.Get(), args->GetFiles(), &files);
        if (!files.empty()) m_manager->OpenFiles(files, 1);
      }
      // Ends the drag whether or not anything opened, so the next one needs an enter of its own.
      m_accept = 0;
      break;
    }
    default:
      break;
  }
}

}  // namespace MyApp
