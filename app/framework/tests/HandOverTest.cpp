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

// The running instance of these tests: a framework on a thread of its own whose main window is the loop
// above, with the user's folders inside a temporary folder of the test's own; `secondStarts` runs
// beside it.
class HandOverWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "rt");
    fs::permissions(dir / "rt", fs::perms::owner_all);
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "in");
    std::ofstream(dir / "a.jpg") << "x";
    std::ofstream(dir / "s.ini") << "[x]\n";
  }
  void RunFirstInstance(const std::function<void()>& secondStarts) {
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
  }
  plat::SpawnResult Second(std::vector<std::string> args) {
    args.insert(args.begin(), exe);
    return plat::SpawnProgram(args, true, false);
  }

  plat::test::TempDir dir;
  plat::test::ScopedEnv runtime{"XDG_RUNTIME_DIR", (dir / "rt").c_str()};
  plat::test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").c_str()};
  plat::test::ScopedEnv data{"XDG_DATA_HOME", (dir / "data").c_str()};
  plat::test::ScopedEnv program{"LUMETRIX_PROGRAM_DIR", (dir / "bin").c_str()};
  const std::string exe = LUMETRIX_EDIT_PATH;
  Seen seen;
};

TEST_F(HandOverWorld, ASecondStartActivatesTheFirstAndHandsOverItsPhotos) {
  RunFirstInstance([&] {
    seen.seconds.push_back(Second({dir / "a.jpg"}));  // hands over a photo
    seen.seconds.push_back(Second({}));               // only activates
    // An export start does its export itself (here without an exporter: it fails, saying so).
    seen.seconds.push_back(Second({"--FolderExport", "--src=" + (dir / "in"), "--dest=" + (dir / "out"),
                                   "--param=" + (dir / "s.ini")}));
  });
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

// What a file manager hands the program for 52 chosen photos (about 4,000 characters) reaches the
// running instance whole, in order, and so does a folder (relative to the second start's folder).
TEST_F(HandOverWorld, ManyPhotosAndAFolderAreHandedOverWhole) {
  const std::string album = dir / "Pictures/2026-06-14 Wedding of Anna and Tomasz/selected for print";
  fs::create_directories(album);
  std::vector<std::string> photos;
  std::vector<std::wstring> expected;
  for (int i = 0; i < 52; ++i) {
    photos.push_back(album + "/IMG_" + std::to_string(4100 + i) + " (retouch).jpg");
    std::ofstream(photos.back()) << "x";
    expected.push_back(plat::Utf8ToWide(photos.back()));
  }
  size_t characters = 0;
  for (const auto& p : photos) characters += p.size() + 1;
  ASSERT_GT(characters, 2047u * 2);
  const auto cwd = fs::current_path();
  RunFirstInstance([&] {
    seen.seconds.push_back(Second(photos));
    fs::current_path(dir / "Pictures");
    seen.seconds.push_back(Second({"2026-06-14 Wedding of Anna and Tomasz"}));
    fs::current_path(cwd);
  });
  ASSERT_EQ(seen.seconds.size(), 2u);
  EXPECT_EQ(seen.seconds[0].exitCode, kExitDone);
  EXPECT_EQ(seen.seconds[1].exitCode, kExitDone);
  ASSERT_EQ(seen.opened.size(), 2u);
  EXPECT_EQ(seen.opened[0], expected);
  EXPECT_EQ(seen.opened[1], std::vector<std::wstring>{
                                plat::Utf8ToWide(dir / "Pictures/2026-06-14 Wedding of Anna and Tomasz")});
}

std::string Quoted(const std::string& s) {
  return "'" + s + "'";
}

// Runs a shell command of the test's own; its output with its error output.
std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {  // NOLINT: the test's own command
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  return out;
}

// A windowed start while an export without a window runs does not hand its photos to the export (which
// has no window to show them in): it opens a window of its own (here, without a display, it gets as
// far as saying so), and the export goes on to its end.
TEST(HandOver, AWindowedStartDuringAnExportOpensItsOwnWindow) {
  plat::test::TempDir dir;
  const std::string home = dir / "home", src = dir / "src", rt = dir / "rt", log = dir / "export.log";
  fs::create_directories(home);
  fs::create_directories(src);
  fs::create_directories(rt);
  fs::permissions(rt, fs::perms::owner_all);
  constexpr int kPhotos = 32;
  for (int i = 0; i < kPhotos; ++i)
    fs::copy_file(LUMETRIX_SAMPLES "/grace_hopper.jpg", src + "/p" + std::to_string(i) + ".jpg");
  const std::string env = "ASAN_OPTIONS=detect_leaks=0 HOME=" + Quoted(home) +
                          " XDG_CONFIG_HOME=" + Quoted(home + "/config") +
                          " XDG_DATA_HOME=" + Quoted(home + "/data") + " XDG_RUNTIME_DIR=" + Quoted(rt) + " ";
  const std::string said = Shell(
      env + Quoted(LUMETRIX_EDIT_PATH) + " --FolderExport --src=" + Quoted(src) + " --dest=" +
      Quoted(dir / "out") + " --param=" + Quoted(LUMETRIX_DATA "/PresetStyle/natural.ini") + " >" +
      Quoted(log) + " 2>&1 & pid=$!; for i in $(seq 1 1200); do grep -q '^Start to export' " + Quoted(log) +
      " && break; sleep 0.05; done; env -u DISPLAY -u WAYLAND_DISPLAY " + env + Quoted(LUMETRIX_EDIT_PATH) +
      " " + Quoted(src + "/p0.jpg") + " 2>&1; echo \"window exit $?\"; kill -0 $pid 2>/dev/null && echo " +
      "'export still running'; wait $pid; echo \"export exit $?\"; cat " + Quoted(log));
  ASSERT_NE(said.find("export still running"), std::string::npos) << said;  // the two overlapped
  EXPECT_NE(said.find("no display to show the main window on"), std::string::npos) << said;
  EXPECT_NE(said.find("window exit 1"), std::string::npos) << said;
  EXPECT_NE(said.find("export exit 0"), std::string::npos) << said;
  EXPECT_NE(said.find("exported " + std::to_string(kPhotos) + " of " + std::to_string(kPhotos)),
            std::string::npos)
      << said;
}

// A folder on the first command line opens in the window as Open folder does (here, without a
// display, the start gets as far as the window), not refused as a photo of an unknown type.
TEST(HandOver, AFolderOnTheFirstCommandLineGoesToTheWindow) {
  plat::test::TempDir dir;
  fs::create_directories(dir / "rt");
  fs::permissions(dir / "rt", fs::perms::owner_all);
  fs::create_directories(dir / "Pictures");
  const std::string said =
      Shell("env -u DISPLAY -u WAYLAND_DISPLAY ASAN_OPTIONS=detect_leaks=0 HOME=" + Quoted(dir.path()) +
            " XDG_RUNTIME_DIR=" + Quoted(dir / "rt") + " " + Quoted(LUMETRIX_EDIT_PATH) + " " +
            Quoted(dir / "Pictures") + " 2>&1; echo \"exit $?\"");
  EXPECT_EQ(said.find("not a photo"), std::string::npos) << said;
  EXPECT_NE(said.find("no display to show the main window on"), std::string::npos) << said;
}

// The lock's runtime folder made first by another user, or open to others, is refused: a windowed
// start says why it cannot start; an export takes no lock and goes on.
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
    error.clear();
    EXPECT_EQ(HandOverToRunningInstance(guard, {}, true, error), HandOver::StartHere);
    EXPECT_EQ(error, L"");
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

TEST(HandOver, NothingIsHandedOverWithoutARunningInstanceOrText) {
  EXPECT_EQ(CCmdlineMapping::Write(L"no-such-class", std::wstring(5000, L'x')), 0);
  EXPECT_EQ(CCmdlineMapping::Write(L"no-such-class", L""), 0);
}

}  // namespace
