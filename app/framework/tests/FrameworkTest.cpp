/*
 * Takes CAPPFramework through whole runs with fake services and checks the order of its start and
 * shutdown steps, its exit codes and what it leaves on disk. The fakes enter through
 * RegisterServiceFactory and note calls made on them in g_events, while the framework's own step
 * names come from Trace(). Comparing the two shows both that a step was reached and that a service
 * was really called. The framework is built, used and released on a thread of its own, and a run's
 * events are read after that thread is joined.
 */
#include "app/framework/Framework.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/framework/DebugLog.h"
#include "platform/Debug.h"
#include "platform/Text.h"
#include "platform/tests/TempDir.h"

namespace {

using namespace MyApp;
namespace fs = std::filesystem;

// Has no lock: the tests read it after joining the framework's thread. It is cleared per test, not
// per run, so a second Run in the same test adds to the events of the first.
std::vector<std::string> g_events;

// One class plays all the plain services; the slot it is given supplies the name in its events.
// With startOk false it plays a service that cannot start.
class FakeService : public IFrameworkService {
 public:
  explicit FakeService(ServiceSlot slot, bool startOk = true) : m_slot(slot), m_ok(startOk) {}
  bool Start(CAPPFramework&, bool headless) override {
    // The suffix appears only in a headless start, so an event shows which flag the framework
    // passed.
    g_events.push_back(std::string("start ") + ServiceName(m_slot) + (headless ? " headless" : ""));
    return m_ok;
  }
  void Stop() override { g_events.push_back(std::string("stop ") + ServiceName(m_slot)); }

 private:
  ServiceSlot m_slot;
  bool m_ok;
};

// Plays a whole user session inside Run and returns at once, where a real window would wait for
// input.
class FakeMainWindow final : public IMainWindowService {
 public:
  bool Start(CAPPFramework& fw, bool) override {
    // A borrowed pointer, without a reference of its own; Run uses it while the framework is
    // making the call.
    m_fw = &fw;
    return true;
  }
  void Stop() override { g_events.push_back("stop main window"); }
  bool Run(const CmdLineFileList& files) override {
    g_events.push_back("run with " + std::to_string(files.paths.size()) + " files");
    // The user changes a setting, then closes the window.
    IAPPProfile* profile = nullptr;
    // GetProfile hands out a reference, which Release gives back. The changed value reaches the
    // disk later, in the "save profile" step of the shutdown.
    if (Succeeded(m_fw->GetProfile(&profile))) {
      profile->SetUserInt("App", "ShowWindMax", 0);
      profile->Release();
    }
    m_fw->SetExiting();
    return true;
  }
  HRESULT OpenFiles(const CmdLineFileList&) override { return S_OK; }
  HRESULT ActivateMainWindow() override { return S_OK; }
  HRESULT CloseMainWindow() override { return S_OK; }

 private:
  CAPPFramework* m_fw = nullptr;
};

// A main window that asks one question and opens the FAQ while it runs.
class AskingMainWindow final : public IMainWindowService {
 public:
  bool Start(CAPPFramework& fw, bool) override {
    m_fw = &fw;
    return true;
  }
  void Stop() override {}
  bool Run(const CmdLineFileList&) override {
    // The three numbers differ, so the recorded event would show it if the framework swapped or
    // dropped one. The answer comes from this class's own ShowMessageBox, by way of the framework.
    const int32_t answer = m_fw->ShowMessageBox(nullptr, L"Quit anyway?", L"Lumetrix", 12, 2, 8);
    g_events.push_back("answer " + std::to_string(answer));
    // The address holds a semicolon, a space and a command substitution. If a shell read it, touch
    // would run and leave a file named "pwned".
    const HRESULT web = m_fw->OpenHelp(L"https://help.example/faq?q=a;touch pwned $(id)");
    g_events.push_back(web == S_OK ? "faq opened" : "faq failed");
    // This name leads out of the help folder and the next one names a file that is not there; each
    // must give something other than S_OK.
    g_events.push_back(m_fw->OpenHelp(L"../AppConfig.set") == S_OK ? "escape opened" : "escape refused");
    g_events.push_back(m_fw->OpenHelp(L"missing.html") == S_OK ? "missing opened" : "missing refused");
    m_fw->SetExiting();
    return true;
  }
  HRESULT OpenFiles(const CmdLineFileList&) override { return S_OK; }
  HRESULT ActivateMainWindow() override { return S_OK; }
  HRESULT CloseMainWindow() override { return S_OK; }
  int32_t ShowMessageBox(const wchar_t* text, const wchar_t* caption, uint32_t buttons, int32_t icon,
                         uint32_t defaultButton) override {
    g_events.push_back("box " + plat::WideToUtf8(text) + " | " + plat::WideToUtf8(caption) + " " +
                       std::to_string(buttons) + " " + std::to_string(icon) + " " +
                       std::to_string(defaultButton));
    return 3;
  }

 private:
  CAPPFramework* m_fw = nullptr;
};

// The flag decides what the export reports, and through it the exit code of the run.
class FakeExport final : public IExportService {
 public:
  explicit FakeExport(bool ok) : m_ok(ok) {}
  bool Start(CAPPFramework&, bool) override { return true; }
  void Stop() override { g_events.push_back("stop export"); }
  bool ExportFolder(const CmdLineExportRequest& r) override {
    // Noting the source shows that the request from the command line arrives at the service.
    g_events.push_back("export folder " + plat::WideToUtf8(r.source));
    return m_ok;
  }
  bool ExportFile(const CmdLineExportRequest&) override { return m_ok; }

 private:
  bool m_ok;
};

// All four framework paths lie inside the temporary folder, so the configuration, data and
// temporary files of a run belong to the test.
class Framework : public ::testing::Test {
 protected:
  void SetUp() override {
    g_events.clear();
    paths.programFolder = plat::Utf8ToWide(dir / "bin/");
    paths.userDataFolder = plat::Utf8ToWide(dir / "data/Velmora/Velmora Lumetrix+/3.1.0/");
    paths.userConfigFile = plat::Utf8ToWide(dir / "config/Lumetrix/UserConfig.set");
    paths.appDataHome = plat::Utf8ToWide(dir / "data/");
    fs::create_directories(dir / "bin");
    // A leftover file in a nested folder: the shutdown has to remove the whole tree, which
    // removing an empty folder would not prove.
    fs::create_directories(dir / "data/LumetrixTemp/sub");
    std::ofstream(dir / "data/LumetrixTemp/sub/left.tmp") << "x";
    // Keeps the normal log off. The text is compared again after a run to show that the program's
    // own settings are not rewritten.
    std::ofstream(dir / "bin/AppConfig.set") << "[LOG]\nNormalLog=0\n";
    for (auto s : {ServiceSlot::SampleSet, ServiceSlot::PhotoSet, ServiceSlot::FaceDetector,
                   ServiceSlot::EditProcessor, ServiceSlot::EditResLoader}) {
      // Captures the slot by value, because the factory is called long after the loop variable is
      // gone.
      RegisterServiceFactory(s, [s] { return std::make_unique<FakeService>(s); });
    }
    RegisterServiceFactory(ServiceSlot::MainWndMgr, [] { return std::make_unique<FakeMainWindow>(); });
    RegisterServiceFactory(ServiceSlot::ExportNoUI, [] { return std::make_unique<FakeExport>(true); });
  }
  // The registered factories outlive the fixture, so every slot is emptied here; otherwise the
  // next test program step would start with these fakes.
  void TearDown() override {
    for (size_t s = 0; s < static_cast<size_t>(ServiceSlot::kCount); ++s) {
      RegisterServiceFactory(static_cast<ServiceSlot>(s), {});
    }
  }
  // Runs the framework on a thread of its own (its UI thread) and hands back its trace and exit code.
  std::pair<std::vector<std::string>, int> Run(const CmdLineResult& cl) {
    std::vector<std::string> trace;
    int code = -1;
    std::thread([&] {
      CAppAutoPtr<CAPPFramework> fw(new CAPPFramework(paths));
      fw->SetConsolePauseMs(0);
      fw->InitInstance(nullptr, cl);
      // Trace and exit code are copied out here because the framework is released when this lambda
      // ends.
      trace = fw->Trace();
      code = fw->ExitCode();
    }).join();
    return {trace, code};
  }
  plat::test::TempDir dir;
  FrameworkPaths paths;
};

// The same list closes windowed and export runs. It names the steps, not what there was to stop:
// "stop sample set" and "release language" appear in an export run that started neither. Whether a
// service was really stopped shows in g_events.
const std::vector<std::string> kShutdown = {"shutdown: operation queues",
                                            "release plug-ins",
                                            "stop main window",
                                            "stop export without a window",
                                            "stop edit processor",
                                            "stop face detector",
                                            "stop sample set",
                                            "stop photo set",
                                            "stop edit resources",
                                            "release database connection",
                                            "release language",
                                            "release operation queues",
                                            "release notification centre",
                                            "release image io",
                                            "release file types",
                                            "save profile",
                                            "remove temporary folder",
                                            "stop store client"};

// Takes the first list by value and appends to that copy; the shared shutdown list is not changed.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Stopping does not mirror starting: the sample set starts before the photo set and is also
// stopped before it, and the edit resources are both last to start and last to stop.
TEST_F(Framework, WindowedStartAndShutdownRunInTheirOrder) {
  CmdLineResult cl;
  auto [trace, code] = Run(cl);
  EXPECT_EQ(trace,
            Concat({"profile", "log switches", "notification centre", "operation queues", "store client",
                    "file types", "sample set", "photo set", "face detector", "edit processor", "language",
                    "edit resources", "plug-ins", "main window", "run main window"},
                   kShutdown));
  EXPECT_EQ(code, kExitDone);
  EXPECT_EQ(g_events,
            (std::vector<std::string>{"start sample set", "start photo set", "start face detector",
                                      "start edit processor", "start edit resources", "run with 0 files",
                                      "stop main window", "stop edit processor", "stop face detector",
                                      "stop sample set", "stop photo set", "stop edit resources"}));
  // The setting changed while running is in the user configuration; the program's is untouched.
  std::ifstream user(dir / "config/Lumetrix/UserConfig.set");
  std::stringstream content;
  content << user.rdbuf();
  // Only the changed key is saved; NormalLog from the program's settings is not copied into the
  // user's file.
  EXPECT_EQ(content.str(), "[App]\r\nShowWindMax=0\r\n");
  std::ifstream app(dir / "bin/AppConfig.set");
  std::stringstream appContent;
  appContent << app.rdbuf();
  EXPECT_EQ(appContent.str(), "[LOG]\nNormalLog=0\n");
  EXPECT_FALSE(fs::exists(dir / "data/LumetrixTemp"));
  // SetUp does not create this folder, so the run made it, and the shutdown leaves it in place.
  EXPECT_TRUE(fs::is_directory(dir / "data/Velmora/Velmora Lumetrix+/3.1.0"));
}

TEST_F(Framework, ExportModesSkipTheSampleSetAndLanguageAndEarnTheirExitCode) {
  CmdLineResult cl;
  cl.mode = kStartFolderExport;
  cl.exportRequest.source = L"/in/";
  auto [trace, code] = Run(cl);
  EXPECT_EQ(trace, Concat({"profile", "log switches", "notification centre", "operation queues",
                           "store client", "file types", "photo set", "face detector", "edit processor",
                           "edit resources", "plug-ins", "export", "export without a window"},
                          kShutdown));
  EXPECT_EQ(code, kExitDone);
  EXPECT_NE(std::find(g_events.begin(), g_events.end(), "export folder /in/"), g_events.end());
  EXPECT_NE(std::find(g_events.begin(), g_events.end(), "start photo set headless"), g_events.end());

  // Registering again replaces the factory from SetUp. The second run differs only in the export's
  // result, which must turn the exit code into kExitFailed.
  RegisterServiceFactory(ServiceSlot::ExportNoUI, [] { return std::make_unique<FakeExport>(false); });
  EXPECT_EQ(Run(cl).second, kExitFailed);
}

TEST_F(Framework, AbsentServicesAreNamedAndAFailingStartEndsTheRun) {
  // Removes the fakes SetUp registered, so that the first run finds no service at all.
  for (size_t s = 0; s < static_cast<size_t>(ServiceSlot::kCount); ++s) {
    RegisterServiceFactory(static_cast<ServiceSlot>(s), {});
  }
  CmdLineResult cl;
  ::testing::internal::CaptureStderr();
  const int code = Run(cl).second;
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, kExitFailed);  // nothing could be shown
  int absent = 0;
  // Counts the occurrences by searching on from one character past the last match.
  for (size_t at = said.find("not part of this build yet"); at != std::string::npos;
       at = said.find("not part of this build yet", at + 1))
    ++absent;
  EXPECT_EQ(absent, 7);  // six services and the windowed road's own line

  // An absent service is reported and the start goes on, but one that is present and fails ends
  // it. The face detector is the only service registered here, so the ones before it are passed
  // over and the start stops at it.
  RegisterServiceFactory(ServiceSlot::FaceDetector,
                         [] { return std::make_unique<FakeService>(ServiceSlot::FaceDetector, false); });
  auto [trace, failed] = Run(cl);
  EXPECT_EQ(failed, kExitFailed);
  EXPECT_EQ(std::find(trace.begin(), trace.end(), "edit processor"), trace.end());  // stopped there
  // The last step of the shutdown list: even a broken-off start is wound up to the end.
  EXPECT_EQ(trace.back(), "stop store client");
}

// Diagnostic lines show only when the log settings ask, and then as written (the framework's steps
// are wide texts).
TEST_F(Framework, DiagnosticsOnlyWhenTheLogAsksAndReadable) {
  CmdLineResult cl;
  cl.mode = kStartFolderExport;
  ::testing::internal::CaptureStderr();
  Run(cl);
  // Written after the framework is gone, and still governed by the log settings of that run.
  plat::OutputDebugString("---->a library's line\n");
  std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said.find("---->"), std::string::npos) << said;

  // Rewritten between the runs, so the second framework starts with the log on.
  std::ofstream(dir / "bin/AppConfig.set") << "[LOG]\nNormalLog=1\n";
  ::testing::internal::CaptureStderr();
  Run(cl);
  plat::OutputDebugString("---->a library's line\n");
  said = ::testing::internal::GetCapturedStderr();
  // The switches outlast the run, so they are reset here to keep later tests quiet.
  SetLogSwitches({});
  EXPECT_NE(said.find("---->CAPPFramework notification centre\n"), std::string::npos) << said;
  EXPECT_NE(said.find("---->CAPPFramework export without a window\n"), std::string::npos) << said;
  EXPECT_NE(said.find("---->CAPPFramework::ExitInstance  Begin\n"), std::string::npos) << said;
  EXPECT_NE(said.find("---->a library's line\n"), std::string::npos) << said;
}

// The framework's message box is the main window's, and its help opens a web address through the
// desktop's opener as one argument: no shell sees it. A help file name stays inside the help folder.
TEST_F(Framework, TheMessageBoxIsTheMainWindowsAndHelpGoesToTheOpenerAsOneArgument) {
  RegisterServiceFactory(ServiceSlot::MainWndMgr, [] { return std::make_unique<AskingMainWindow>(); });
  fs::create_directories(dir / "tools");
  const std::string said = dir / "opener-args";
  {
    std::ofstream opener(dir / "tools/xdg-open");
    opener << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" << said << ".part\"\nmv \"" << said
           << ".part\" \"" << said << "\"\n";
  }
  // A file made by an ofstream is not executable, and the opener could not be started without
  // this.
  fs::permissions(dir / "tools/xdg-open", fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  // The test's folder comes first, so its opener is found before an installed one. The old search
  // path stays behind it because the script needs mv.
  const std::string searched = std::string(dir / "tools") + ":" + (path ? path : "");
  plat::test::ScopedEnv onPath("PATH", searched.c_str());
  Run(CmdLineResult{});
  auto has = [&](const std::string& event) {
    return std::find(g_events.begin(), g_events.end(), event) != g_events.end();
  };
  EXPECT_TRUE(has("box Quit anyway? | Lumetrix 12 2 8"));
  EXPECT_TRUE(has("answer 3"));
  EXPECT_TRUE(has("faq opened"));
  EXPECT_TRUE(has("escape refused"));
  EXPECT_TRUE(has("missing refused"));
  std::string args;
  // The opener is a process of its own and may finish after Run returns. This waits up to 500
  // times 10 ms, 5 seconds, and goes on as soon as the result is there.
  for (int i = 0; i < 500 && !fs::exists(said); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(said);
  std::stringstream all;
  all << in.rdbuf();
  // The "1" is the argument count: the address arrived whole, although it contains a space.
  EXPECT_EQ(all.str(), "1\nhttps://help.example/faq?q=a;touch pwned $(id)\n");
  // A relative name, looked up in the working folder, where a touch started from here would have
  // left the file.
  EXPECT_FALSE(fs::exists("pwned"));
}

// InitInstance is never called, so no service is started although SetUp registered factories.
// Operations that need one must fail with E_FAIL or -1, while those with a default still answer.
TEST_F(Framework, ServiceOperationsWithoutTheirServices) {
  std::thread([&] {
    CAppAutoPtr<CAPPFramework> fw(new CAPPFramework(paths));
    std::wstring text;
    EXPECT_EQ(fw->GetSkinName(text), S_OK);
    EXPECT_EQ(text, L"Normal");
    EXPECT_EQ(fw->GetLanguageCode(text), E_FAIL);
    EXPECT_EQ(fw->OpenHelp(L"index.html"), E_FAIL);
    EXPECT_EQ(fw->ShowMessageBox(nullptr, L"t", L"c", 0, 0, 0), -1);
    EXPECT_EQ(fw->GetAppName(), kAppDefaultName);
    EXPECT_EQ(fw->LoadPlugin(2), E_FAIL);
    EXPECT_EQ(fw->ReportUsageAction(2201, 1, 0), E_FAIL);
    EXPECT_EQ(fw->GetMachineId(), fw->GetMachineId());
    IAPPFramework* asked = nullptr;
    EXPECT_EQ(fw->QueryInterface(IID_IAPPFramework, reinterpret_cast<void**>(&asked)), S_OK);
    // A successful QueryInterface hands out a reference, which has to be given back.
    asked->Release();
    EXPECT_EQ(fw->GetDataFolder(text), S_OK);
    EXPECT_FALSE(fs::exists(plat::WideToUtf8(text)));  // not created by this one
    // Unlike GetDataFolder above, this call creates the folder it names.
    EXPECT_EQ(fw->GetUserDataFolder(text), S_OK);
    EXPECT_TRUE(fs::is_directory(plat::WideToUtf8(text)));
    // Image-IO objects: one per thread.
    CImageIOTools* mine = fw->GetImageIOTools();
    EXPECT_EQ(fw->GetImageIOTools(), mine);
    CImageIOTools* other = nullptr;
    std::thread([&] { other = fw->GetImageIOTools(); }).join();
    // The pointers are only compared; the other one is not used once its thread has ended.
    EXPECT_NE(other, mine);
  }).join();
}

}  // namespace
