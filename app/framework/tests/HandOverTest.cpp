// Single instance between two real processes: this test is the running instance (a framework whose main
// window is a message loop), the program LumetrixEdit is started beside it as the second instance.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/framework/Framework.h"
#include "app/framework/SingleInstance.h"
#include "platform/MessageQueue.h"
#include "platform/Spawn.h"
#include "platform/Text.h"
#include "platform/Thread.h"
#include "platform/tests/TempDir.h"

namespace {

using namespace MyApp;
namespace fs = std::filesystem;

struct Seen {
  int activations = 0;
  std::vector<std::vector<std::wstring>> opened;
  std::vector<plat::SpawnResult> seconds;  // the second starts' results
};

class LoopMainWindow final : public IMainWindowService {
 public:
  LoopMainWindow(Seen& seen, std::function<void()> secondStarts)
      : m_seen(seen), m_secondStarts(secondStarts) {}
  bool Start(CAPPFramework&, bool) override { return true; }
  void Stop() override {}
  bool Run(const CmdLineFileList&) override {
    const uint32_t ui = plat::CurrentThreadId();
    std::thread starts([&] {
      m_secondStarts();
      plat::PostThreadMessageW(ui, plat::WM_QUIT, 0, 0);
    });
    plat::MSG m;
    while (plat::GetMessageW(&m, nullptr, 0, 0) > 0) plat::DispatchMessageW(&m);
    starts.join();
    return true;
  }
  HRESULT OpenFiles(const CmdLineFileList& files) override {
    m_seen.opened.push_back(files.paths);
    return S_OK;
  }
  HRESULT ActivateMainWindow() override {
    ++m_seen.activations;
    return S_OK;
  }
  HRESULT CloseMainWindow() override { return S_OK; }

 private:
  Seen& m_seen;
  std::function<void()> m_secondStarts;
};

TEST(HandOver, ASecondStartActivatesTheFirstAndHandsOverItsPhotos) {
  plat::test::TempDir dir;
  fs::create_directories(dir / "rt");
  fs::permissions(dir / "rt", fs::perms::owner_all);
  plat::test::ScopedEnv runtime("XDG_RUNTIME_DIR", (dir / "rt").c_str());
  plat::test::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").c_str());
  plat::test::ScopedEnv data("XDG_DATA_HOME", (dir / "data").c_str());
  plat::test::ScopedEnv program("LUMETRIX_PROGRAM_DIR", (dir / "bin").c_str());
  fs::create_directories(dir / "bin");
  fs::create_directories(dir / "in");
  std::ofstream(dir / "a.jpg") << "x";
  std::ofstream(dir / "s.ini") << "[x]\n";

  Seen seen;
  const std::string exe = LUMETRIX_EDIT_PATH;
  auto secondStarts = [&] {
    seen.seconds.push_back(plat::SpawnProgram({exe, dir / "a.jpg"}, true, false));  // hands over a photo
    seen.seconds.push_back(plat::SpawnProgram({exe}, true, false));                 // only activates
    // An export start does its export itself (here without an exporter: it fails, saying so).
    seen.seconds.push_back(plat::SpawnProgram({exe, "--FolderExport", "--src=" + (dir / "in"),
                                               "--dest=" + (dir / "out"), "--param=" + (dir / "s.ini")},
                                              true, false));
  };
  RegisterServiceFactory(ServiceSlot::MainWndMgr,
                         [&] { return std::make_unique<LoopMainWindow>(seen, secondStarts); });

  std::thread ui([&] {
    SingleInstanceGuard guard(kAppDisplayName);
    std::wstring error;
    ASSERT_EQ(HandOverToRunningInstance(guard, {}, false, error), HandOver::StartHere);
    ASSERT_EQ(guard.LastResult(), 0);
    FrameworkPaths paths = FrameworkPaths::Default();
    CAppAutoPtr<CAPPFramework> fw(new CAPPFramework(paths));
    fw->SetPrimaryInstance(true);
    fw->InitInstance(nullptr, CmdLineResult{});
  });
  ui.join();
  RegisterServiceFactory(ServiceSlot::MainWndMgr, {});

  ASSERT_EQ(seen.seconds.size(), 3u);
  for (const auto& r : seen.seconds) EXPECT_TRUE(r.started);
  EXPECT_EQ(seen.seconds[0].exitCode, kExitDone);
  EXPECT_EQ(seen.seconds[1].exitCode, kExitDone);
  EXPECT_EQ(seen.seconds[2].exitCode, kExitFailed);
  EXPECT_EQ(seen.activations, 2);  // not by the export start
  // Only the start with a photo handed a command line over.
  ASSERT_EQ(seen.opened.size(), 1u);
  EXPECT_EQ(seen.opened[0], std::vector<std::wstring>{plat::Utf8ToWide(dir / "a.jpg")});
}

// The lock's runtime folder made first by another user, or open to others, is refused: a windowed
// start says why it cannot start, an export says that it runs without the lock.
TEST(HandOver, SquattedRuntimeFolderIsSaid) {
  plat::test::TempDir dir;
  const std::string squatted = dir / "rt/lumetrix";
  fs::create_directories(squatted);
  fs::permissions(squatted, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  plat::test::ScopedEnv runtime("XDG_RUNTIME_DIR", (dir / "rt").c_str());
  plat::test::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").c_str());
  plat::test::ScopedEnv data("XDG_DATA_HOME", (dir / "data").c_str());
  std::wstring error;
  {
    SingleInstanceGuard guard(kAppDisplayName);
    EXPECT_EQ(HandOverToRunningInstance(guard, {}, false, error), HandOver::Failed);
    EXPECT_NE(error.find(plat::Utf8ToWide(squatted) + L" is open to other users"), std::wstring::npos);
    EXPECT_NE(error.find(L"cannot start"), std::wstring::npos);
  }
  {
    SingleInstanceGuard guard(kAppDisplayName);
    EXPECT_EQ(HandOverToRunningInstance(guard, {}, true, error), HandOver::StartAlone);
    EXPECT_NE(error.find(L"exporting without it"), std::wstring::npos);
  }
  // The program itself: a windowed start ends at once, saying why.
  std::string said;
  if (FILE* pipe =
          ::popen(("'" LUMETRIX_EDIT_PATH "' 2>&1; echo \"exit $?\""), "r")) {  // NOLINT: own command
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) said += buffer;
    ::pclose(pipe);
  }
  EXPECT_NE(said.find("is open to other users; the program cannot start"), std::string::npos) << said;
  EXPECT_NE(said.find("exit 1"), std::string::npos) << said;
  // Another user's folder (only root may hand it over to one here).
  fs::permissions(squatted, fs::perms::owner_all);
  if (::chown(squatted.c_str(), 4242, 4242) == 0) {
    SingleInstanceGuard guard(kAppDisplayName);
    EXPECT_EQ(HandOverToRunningInstance(guard, {}, false, error), HandOver::Failed);
    EXPECT_NE(error.find(L"belongs to another user (4242)"), std::wstring::npos) << plat::WideToUtf8(error);
  }
}

TEST(HandOver, GuardNamesComeFromTheDisplayName) {
  SingleInstanceGuard guard(kAppDisplayName);
  EXPECT_EQ(guard.GlobalName(), L"Global\\velmora lumetrix+ 64");
  EXPECT_EQ(guard.LocalName(), L"velmora lumetrix+ 64local");
  SingleInstanceGuard odd(L"C:\\Dir\\X");
  EXPECT_EQ(odd.LocalName(), L"c__dir_xlocal");
}

TEST(HandOver, TooLongACommandLineIsNotHandedOver) {
  EXPECT_EQ(CCmdlineMapping::Write(L"no-such-class", std::wstring(2048, L'x')), 0);
  EXPECT_EQ(CCmdlineMapping::Write(L"no-such-class", L""), 0);
}

}  // namespace
