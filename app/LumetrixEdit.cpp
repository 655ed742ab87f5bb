// The desktop program: hands its command line to a running instance of the same user, or runs the
// framework for it. Exit codes: 0 done, 1 the job failed, 2 the command line was not understood,
// 3 a source is missing.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/edit/EditServices.h"
#include "app/export/ExportNoUIMgr.h"
#include "app/framework/CommandLine.h"
#include "app/framework/Framework.h"
#include "app/framework/SingleInstance.h"
#include "app/library/PhotoSetService.h"
#include "app/mainwnd/MainWndService.h"
#include "foundation/AppAutoPtr.h"
#include "platform/Text.h"

namespace {

void Error(const std::wstring& text) {
  std::fprintf(stderr, "LumetrixEdit: %s\n", plat::WideToUtf8(text).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  using namespace MyApp;
  std::vector<std::wstring> args;
  for (int i = 1; i < argc; ++i) args.push_back(plat::Utf8ToWide(argv[i]));

  CmdLineResult commandLine;
  ParseCommandLine(args, commandLine);
  if (commandLine.wantsHelp) {
    std::fputs(plat::WideToUtf8(CommandLineUsage()).c_str(), stdout);
    return kExitDone;
  }
  if (!commandLine.problems.empty()) {
    int code = kExitDone;
    for (const auto& p : commandLine.problems) {
      Error(p.text);
      code = std::max(code, p.exitCode);
    }
    Error(L"see LumetrixEdit --help");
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
  CAppAutoPtr<CAPPFramework> framework(new CAPPFramework());
  framework->SetPrimaryInstance(guard.LastResult() == 0);
  framework->InitInstance(nullptr, commandLine);
  return framework->ExitCode();
}
