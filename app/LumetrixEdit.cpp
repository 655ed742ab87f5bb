// The desktop program: hands its command line to a running instance of the same user, or runs the
// framework for it. Exit codes: 0 done, 1 the job failed, 2 the command line was not understood,
// 3 a source is missing.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/edit/EditServices.h"
#include "app/export/ExportDlg.h"
#include "app/export/ExportNoUIMgr.h"
#include "app/framework/CommandLine.h"
#include "app/framework/FileExtService.h"
#include "app/framework/Framework.h"
#include "app/framework/ProfileHelp.h"
#include "app/framework/SingleInstance.h"
#include "app/library/PhotoSetService.h"
#include "app/mainwnd/MainWndMgr.h"
#include "app/mainwnd/MainWndService.h"
#include "app/panels/EditScreenSidePanel.h"
#include "app/view/MainFrame.h"
#include "engine/KarvexFace.h"
#include "foundation/AppAutoPtr.h"
#include "platform/Folders.h"
#include "platform/Module.h"
#include "platform/Text.h"
#include "platform/VersionInfo.h"

namespace {

void Error(const std::wstring& text) {
  std::fprintf(stderr, "LumetrixEdit: %s\n", plat::WideToUtf8(text).c_str());
}

// The photo types of the program configuration's file-type service (its user configuration is only
// read here).
MyApp::PhotoTypes ConfiguredPhotoTypes() {
  using namespace MyApp;
  const FrameworkPaths paths = FrameworkPaths::Default();
  CAppAutoPtr<CProfileHelp> profile(new CProfileHelp());
  profile->Init(paths.programFolder + L"AppConfig.set", paths.userConfigFile, true);
  CAppAutoPtr<CFileExtService> service(new CFileExtService(profile.Get(), nullptr));
  const auto filters = service->OpenDialogFilters();
  return PhotoTypesOf(service.Get(), filters.empty() ? L"none" : filters.front().second);
}

// The program's version and that of the face engine in the program folder, which it loads for its
// first retouch.
void PrintVersion() {
  std::printf("%s\n", plat::VersionLine("LumetrixEdit").c_str());
  const std::string library = plat::ProgramFolder() + "/libvelmora_karvexface.so";
  plat::ModuleHandle engine = plat::ModuleLoad(library);
  using VersionCall = decltype(&KVX_GetIntegrateVersion);
  auto version =
      engine ? reinterpret_cast<VersionCall>(plat::ModuleSymbol(engine, "KVX_GetIntegrateVersion")) : nullptr;
  const KVX_Version* record = version ? version() : nullptr;
  if (record && record->version)
    std::printf("face engine %s\n", record->version);
  else
    std::printf("face engine: not found at %s\n", library.c_str());
  if (engine) plat::ModuleUnload(engine);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace MyApp;
  std::vector<std::wstring> args;
  for (int i = 1; i < argc; ++i) args.push_back(plat::Utf8ToWide(argv[i]));

  CmdLineResult commandLine;
  ParseCommandLine(args, commandLine, ConfiguredPhotoTypes());
  if (commandLine.wantsHelp) {
    std::fputs(plat::WideToUtf8(CommandLineUsage()).c_str(), stdout);
    return kExitDone;
  }
  if (commandLine.wantsVersion) {
    PrintVersion();
    return kExitDone;
  }
  if (!commandLine.problems.empty()) {
    // One line a problem; the last one says where the usage is.
    int code = kExitDone;
    for (size_t i = 0; i < commandLine.problems.size(); ++i) {
      const auto& p = commandLine.problems[i];
      const bool last = i + 1 == commandLine.problems.size();
      Error(last ? p.text + L" (LumetrixEdit --help shows the usage)" : p.text);
      code = std::max(code, p.exitCode);
    }
    return code;
  }

  const bool exportMode = commandLine.mode == kStartFolderExport || commandLine.mode == kStartFileExport;
  SingleInstanceGuard guard(kAppDisplayName);
  std::wstring error;
  switch (HandOverToRunningInstance(guard, args, exportMode, error)) {
    case HandOver::HandedOver:
      return kExitDone;
    case HandOver::Failed:
      Error(error);
      return kExitFailed;
    case HandOver::StartHere:
      break;
  }

  RegisterLibraryServices();
  RegisterEditServices();
  RegisterExportServices();
  RegisterMainWindowService();
  MyApp::RegisterEditScreen();
  MyApp::RegisterSidePanel();
  // The menu's "Export photos..." opens the export dialog over the main window.
  SetMainWindowSetup([](CAPPFramework& framework, CMainWndMgr& manager) {
    CMainWndMgr* window = &manager;
    manager.SetExportEntry(CMainWndMgr::ExportEntry([&framework, window](std::wstring* resultPath) {
      return ShowExportDialog(framework, window, resultPath);
    }));
  });
  CAppAutoPtr<CAPPFramework> framework(new CAPPFramework());
  framework->SetPrimaryInstance(guard.LastResult() == 0);
  framework->InitInstance(nullptr, commandLine);
  return framework->ExitCode();
}
