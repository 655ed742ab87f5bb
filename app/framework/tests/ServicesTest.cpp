// The framework's smaller services: file types, language, plug-ins, usage reports, the diagnostic
// log, the machine id and the shell helpers.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <tuple>
#include <vector>

#include "app/framework/DebugLog.h"
#include "app/framework/FileExtService.h"
#include "app/framework/Framework.h"
#include "app/framework/IPMMgr.h"
#include "app/framework/LanguageParser.h"
#include "app/framework/PluginsMgr.h"
#include "app/framework/ProfileHelp.h"
#include "app/framework/ShellHelpers.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Logind.h"
#include "platform/Module.h"
#include "platform/Text.h"
#include "platform/tests/TempDir.h"

namespace {

using namespace MyApp;
namespace fs = std::filesystem;

// Writes the given text as the program configuration and opens a profile over it. The stream is a
// temporary, closed at the end of its statement, so the text is on disk before Init reads it. An
// older AppConfig.set in the folder is replaced, which lets one test call this repeatedly with the
// same folder.
CAppAutoPtr<CProfileHelp> ProfileWith(const plat::test::TempDir& dir, const std::string& appConfig) {
  std::ofstream(dir / "AppConfig.set") << appConfig;
  CAppAutoPtr<CProfileHelp> p(new CProfileHelp());
  p->Init(plat::Utf8ToWide(dir / "AppConfig.set"), plat::Utf8ToWide(dir / "UserConfig.set"));
  return p;
}

TEST(FileExtService, OpenTypesFollowTheConfiguration) {
  plat::test::TempDir dir;
  struct Case {
    const char* config;
    std::vector<const wchar_t*> supported, unsupported;
    const wchar_t* firstPattern;  // of the "All Pictures" entry; null: empty filter
  } cases[] = {
      {"",
       {L".jpg", L".JPEG", L".Tif", L".tiff", L".bmp", L".png"},
       {L".gif", L".nef", L".psd", L""},
       L"*.jpg;*.jpeg;*.bmp;*.tif;*.tiff;*.png"},
      {"[PhotoSupport]\nOpenType=11\n", {L".nef", L".RW2", L".dng"}, {L".jpg"}, nullptr},
      {"[PhotoSupport]\nOpenType=4;1\n", {L".png", L".jpg"}, {L".bmp"}, L"*.png;*.jpg;*.jpeg"},
      {"[PhotoSupport]\nOpenType=99\n", {}, {L".jpg", L".png"}, nullptr},
  };
  for (const auto& c : cases) {
    auto profile = ProfileWith(dir, c.config);
    CAppAutoPtr<CFileExtService> s(new CFileExtService(profile.Get(), nullptr));
    for (const wchar_t* e : c.supported) EXPECT_TRUE(s->IsSupportedExt(e)) << c.config;
    for (const wchar_t* e : c.unsupported) EXPECT_FALSE(s->IsSupportedExt(e)) << c.config;
    std::wstring filter;
    // Building the filter succeeds even when no type is left; the caller has to look at the text
    // itself to notice an empty one.
    EXPECT_EQ(s->BuildOpenDialogFilter(filter), S_OK);
    const auto pairs = s->OpenDialogFilters();
    if (c.firstPattern) {
      ASSERT_FALSE(pairs.empty());
      EXPECT_EQ(pairs[0].first, L"All Pictures");
      EXPECT_EQ(pairs[0].second, c.firstPattern);
    }
    // Only the case with the unknown type number demands an empty filter. The raw type case also
    // has a null pattern, but its filter is left unchecked.
    if (std::string(c.config).find("99") != std::string::npos) {
      EXPECT_TRUE(filter.empty());
    }
    profile->Save();
  }
  // The default filter in full: label/pattern texts, each zero-ended, and a closing empty text.
  auto profile = ProfileWith(dir, "");
  CAppAutoPtr<CFileExtService> s(new CFileExtService(profile.Get(), nullptr));
  std::wstring filter;
  s->BuildOpenDialogFilter(filter);
  std::wstring expected;
  for (const wchar_t* part :
       {L"All Pictures", L"*.jpg;*.jpeg;*.bmp;*.tif;*.tiff;*.png", L"JPEG (*.jpg;*.jpeg)", L"*.jpg;*.jpeg",
        L"Windows Bitmap (*.bmp)", L"*.bmp", L"Tagged Image Files (*.tif;*.tiff)", L"*.tif;*.tiff",
        L"Portable Network Graphics (*.png)", L"*.png", L""}) {
    expected += part;
    // The zero is appended by hand because adding a wide literal stops at its end. The last, empty
    // part adds just its zero, so the whole text closes with two zeros in a row.
    expected += L'\0';
  }
  EXPECT_EQ(filter, expected);
  EXPECT_EQ(s->GetFileTypeOfExt(L".jpg"), 0);
  EXPECT_EQ(s->GetFileTypeOfExt(L".gif"), -1);
  IAPPFileExtServ* asked = nullptr;
  // A successful query hands out a reference of its own, which the Release below gives back.
  EXPECT_EQ(s->QueryInterface(IID_IAPPFileExtServ, reinterpret_cast<void**>(&asked)), S_OK);
  EXPECT_EQ(asked, static_cast<IAPPFileExtServ*>(s.Get()));
  asked->Release();
  // Without a profile nothing is supported.
  CAppAutoPtr<CFileExtService> none(new CFileExtService(nullptr, nullptr));
  // A null profile differs from an empty configuration, which would still support the four default
  // types.
  EXPECT_FALSE(none->IsSupportedExt(L".jpg"));
}

// The wanted code is matched without regard to case (JA finds ja). With no code given the result
// is en. A code that is not installed gives de, the first of the three alphabetically, and not en.
// Without App.set, Load returns 0 and the current language stays empty.
TEST(LanguageParser, PicksTheWantedInstalledLanguage) {
  plat::test::TempDir dir;
  for (const char* code : {"de", "en", "ja"}) {
    fs::create_directories(dir / "UI/language/" + std::string(code));
    std::ofstream(dir / "UI/language/" + std::string(code) + "/Lang-Resource.xml") << "<x/>";
  }
  fs::create_directories(dir / "UI/language/fr");  // no resource file: not a language
  const std::wstring folder = plat::Utf8ToWide(dir.path() + "/");
  struct Case {
    const char* appSet;  // null: no App.set
    int32_t loaded;
    const wchar_t* current;
  } cases[] = {
      {"[USER]\nLangCode=JA\n", 1, L"ja"},
      {"[USER]\n", 1, L"en"},
      {"[USER]\nLangCode=fr\n", 1, L"de"},
      {nullptr, 0, L""},
  };
  for (const auto& c : cases) {
    // Removes the previous case's file so that the null case really finds none; removing a file
    // that does not exist is no error here.
    fs::remove(dir / "App.set");
    if (c.appSet) std::ofstream(dir / "App.set") << c.appSet;
    CAppLanguageParser parser(folder);
    EXPECT_EQ(parser.Load(), c.loaded);
    EXPECT_EQ(parser.GetCurrentLanguage(), c.current);
  }
}

// Gives the plug-in manager a framework to pass around without building a real one. Each HRESULT
// method answers E_FAIL and leaves its out parameters untouched, so a caller must not read them
// afterwards.
struct FakeFramework : CUnknownObject<IAPPFramework> {
  void* GetInstanceHandle() override { return nullptr; }
  HRESULT GetUIApplication(IUnknown**) override { return E_FAIL; }
  HRESULT GetMainWindow(IUnknown**) override { return E_FAIL; }
  HRESULT GetUIResources(IUnknown**) override { return E_FAIL; }
  HRESULT GetStringResource(IUnknown**) override { return E_FAIL; }
  HRESULT GetAppTitle(std::wstring&) override { return E_FAIL; }
  HRESULT GetSkinName(std::wstring&) override { return E_FAIL; }
  HRESULT GetLanguageCode(std::wstring&) override { return E_FAIL; }
  HRESULT GetProfile(IAPPProfile**) override { return E_FAIL; }
  HRESULT GetFileExtService(IAPPFileExtServ**) override { return E_FAIL; }
  void SetFullScreen(int32_t) override {}
  int32_t ShowMessageBox(IUnknown*, const wchar_t*, const wchar_t*, uint32_t, int32_t, uint32_t) override {
    return -1;
  }
  HRESULT AddTimerCallback(const TimerCallbackInfo*, uint32_t) override { return E_FAIL; }
  HRESULT RemoveTimerCallback(const TimerCallbackInfo*) override { return E_FAIL; }
  HRESULT GetUserDataFolder(std::wstring&) override { return E_FAIL; }
  HRESULT OpenHelp(const wchar_t*) override { return E_FAIL; }
  std::string GetMachineId() override { return {}; }
  HRESULT SetCursor(int32_t, int32_t) override { return E_FAIL; }
  HRESULT RestoreCursor() override { return E_FAIL; }
  HRESULT ReportUsageAction(int32_t, int32_t, int64_t) override { return E_FAIL; }
  HRESULT GetPlugin(int32_t, IUnknown**) override { return E_FAIL; }
  HRESULT LoadPlugin(int32_t) override { return E_FAIL; }
  HRESULT UnloadPlugin(int32_t) override { return E_FAIL; }
  int32_t IsExiting() override { return 0; }
};

// Number 1 has a path and a file, number 2 has no file, and numbers 0 and 3 cannot be loaded. The
// copied module must therefore sit at exactly the path the manager builds for number 1.
TEST(PluginsMgr, LoadsTheModuleByAbsolutePathAndUnloadsEverything) {
  plat::test::TempDir dir;
  fs::create_directories(dir / "Plugins/Nocturo");
  fs::copy_file(APP_TEST_PLUGIN_PATH, dir / "Plugins/Nocturo/Nocturo.so");
  CAppAutoPtr<FakeFramework> fw(new FakeFramework());
  const std::string module = dir / "Plugins/Nocturo/Nocturo.so";
  // Loading a module that is already loaded yields the same one, so the counters read here are
  // those the manager's calls changed. The load is paired with an unload to leave the manager's
  // own hold as it was, and the call has to come before UnloadAll.
  auto counters = [&](int* c) {
    plat::ModuleHandle m = plat::ModuleLoad(module);  // the same module the manager loaded
    auto f = reinterpret_cast<void (*)(int*, int*, int*, int*)>(plat::ModuleSymbol(m, "TestPluginCounters"));
    f(&c[0], &c[1], &c[2], &c[3]);
    plat::ModuleUnload(m);
  };
  {
    CPluginsMgr mgr(fw.Get(), plat::Utf8ToWide(dir.path() + "/"));
    EXPECT_EQ(mgr.GetPluginPath(1), plat::Utf8ToWide(dir / "Plugins/Nocturo/Nocturo.so"));
    EXPECT_EQ(mgr.GetPluginPath(3), L"");
    EXPECT_EQ(mgr.LoadPlugin(0), E_FAIL);
    EXPECT_EQ(mgr.LoadPlugin(3), E_FAIL);
    EXPECT_EQ(mgr.LoadPlugin(2), E_FAIL);  // no file
    EXPECT_EQ(mgr.LoadPlugin(1), S_OK);
    IAPPPlugin* first = mgr.GetLoadedPlugin(1);
    ASSERT_NE(first, nullptr);
    // A second load of the same number is refused, and the plug-in from the first load stays in
    // place with its pointer unchanged.
    EXPECT_EQ(mgr.LoadPlugin(1), E_FAIL);
    EXPECT_EQ(mgr.GetLoadedPlugin(1), first);
    EXPECT_EQ(mgr.UnloadPlugin(1), 7);  // the module's Uninitialize result; it stays loaded
    EXPECT_EQ(mgr.GetLoadedPlugin(1), first);
    EXPECT_EQ(mgr.UnloadPlugin(2), E_FAIL);
    int c[4];
    counters(c);
    // These counts are 1 although LoadPlugin(1) was called twice: the refused call did not get as
    // far as raising them.
    EXPECT_EQ(c[0], 1);
    EXPECT_EQ(c[1], 1);
    EXPECT_EQ(c[2], 1);
    EXPECT_EQ(mgr.UnloadAll(), S_OK);
    EXPECT_EQ(mgr.GetLoadedPlugin(1), nullptr);
  }
  // A module whose Initialize fails is released and not kept.
  plat::test::ScopedEnv mode("APP_TEST_PLUGIN_MODE", "1");
  // The mode variable is set only after the first manager's block has ended, so just this load
  // meets the failing Initialize.
  CPluginsMgr mgr(fw.Get(), plat::Utf8ToWide(dir.path() + "/"));
  EXPECT_EQ(mgr.LoadPlugin(1), E_FAIL);
  EXPECT_EQ(mgr.GetLoadedPlugin(1), nullptr);
}

// Counts the rows that match a condition, or returns -1 when the database cannot be opened or the
// query fails, so a failure is never taken for zero rows. The condition is pasted into the
// statement as text and must be valid SQL. Opening read-only keeps the check from creating a
// missing database.
int CountRows(const std::string& db, const char* where) {
  sqlite3* h = nullptr;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // A failed open can still hand back a handle that needs closing; closing a null one does
    // nothing.
    sqlite3_close(h);
    return -1;
  }
  int n = -1;
  sqlite3_stmt* st = nullptr;
  const std::string sql = std::string("SELECT COUNT(*) FROM Messages WHERE ") + where;
  if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
    n = sqlite3_column_int(st, 0);
  }
  // The statement has to go before the connection, since sqlite3_close refuses to close while one
  // is open. Finalizing null, as after a failed prepare, is harmless.
  sqlite3_finalize(st);
  sqlite3_close(h);
  return n;
}

TEST(UsageReports, KeptInTheLocalStoreAndNetworkRefusedOnce) {
  plat::test::TempDir dir;
  const std::string db = dir / "AppStore.db3";
  std::vector<std::string> lines;
  plat::SetDebugOutputSink([&](std::string_view l) { lines.emplace_back(l); });
  {
    CIPMMgr quiet(kStoreProductId, db, 0x00030001, 0);
    quiet.Exit();  // a run without reports sends no exit notice and makes no database
    EXPECT_FALSE(quiet.HasMessageClient());
    EXPECT_FALSE(fs::exists(db));
  }
  CIPMMgr ipm(kStoreProductId, db, 0x00030001, 0x00020000);
  const uint8_t one = 1;
  EXPECT_EQ(ipm.ReportAction(2301, 1, &one), 1);
  EXPECT_EQ(ipm.ReportAction(2903, 1, &one), 1);
  ipm.Exit();
  plat::SetDebugOutputSink({});
  // One query covers both reports: each row must carry its action number and the single byte 1
  // that was passed, or the count falls below 2.
  EXPECT_EQ(CountRows(db, "Kind=2 AND Code=103 AND Value IN (2301,2903) AND Data=x'01' AND Product=233015"),
            2);
  EXPECT_EQ(CountRows(db, "Kind=1 AND Code=52 AND Value=1"), 1);
  int refusals = 0;
  for (const auto& l : lines) refusals += l.find("refused") != std::string::npos;
  EXPECT_LE(refusals, 1);  // once per process; an earlier test may have used it up
  // The request is refused whether or not the message about it has already been printed.
  EXPECT_FALSE(plat::StoreNetworkRequest("check for updates"));
}

TEST(DebugLog, SwitchesAndCutLines) {
  plat::test::TempDir dir;
  auto profile = ProfileWith(dir, "[LOG]\nNormalLog=2\nDetailLog=0\n");
  // The switches are state shared by the whole process, hence the reset further down. Any number
  // but 0 seems not to matter here beyond this: 2 reads as on, 0 as off, and the missing
  // performance key as off.
  ReadLogSwitches(profile.Get());
  EXPECT_TRUE(Log().normal);
  EXPECT_FALSE(Log().detail);
  EXPECT_FALSE(Log().performance);
  SetLogSwitches({});
  std::vector<std::string> lines;
  plat::SetDebugOutputSink([&](std::string_view l) { lines.emplace_back(l); });
  DebugPrint(L"---->%ls : %d ms\n", L"scope", 12);
  const std::wstring longText(3000, L'x');
  DebugPrint(L"---->%ls\n", longText.c_str());
  plat::SetDebugOutputSink({});
  // The long text makes 3,006 characters with its arrow and line end. It arrives as one line cut
  // to 1,023, not split over several.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "---->scope : 12 ms\n");
  EXPECT_EQ(lines[1].size(), 1023u);
}

TEST(MachineId, HashedFromTheMachineIdFile) {
  plat::test::TempDir dir;
  std::ofstream(dir / "machine-id") << "0123456789abcdef0123456789abcdef\n";
  const std::string id = MachineIdFromFile((dir / "machine-id").c_str());
  EXPECT_EQ(id.size(), 17u);
  EXPECT_EQ(id, MachineIdFromFile((dir / "machine-id").c_str()));
  // The text searched for is the start of the file's id, 012345, written in dashed pairs.
  EXPECT_EQ(id.find("01-23-45"), std::string::npos);  // not the id itself
  // Without a readable file the result is four digits, so its length tells it apart from the 17
  // characters of a hashed id.
  const std::string fallback = MachineIdFromFile((dir / "none").c_str());
  EXPECT_EQ(fallback.size(), 4u);
  EXPECT_TRUE(std::all_of(fallback.begin(), fallback.end(), ::isdigit));
}

TEST(ShellHelpers, PickersFoldersAndKeepAwake) {
  plat::test::TempDir dir;
  PickerRequest seen;
  // The picker takes the place of a real dialog. It copies the request, so the test can still look
  // at it after the call has returned.
  SetPicker([&](const PickerRequest& r, std::vector<std::wstring>& chosen) {
    seen = r;
    if (r.kind == PickerRequest::Kind::Folder) {
      chosen = {plat::Utf8ToWide(dir.path())};
    } else {
      chosen = {L"/p/a.jpg", L"/p/b.jpg", L"/p/c.jpg"};
    }
    return true;
  });
  std::vector<std::wstring> files;
  int32_t index = 2;
  EXPECT_EQ(ShowOpenFileDialog({{L"All Pictures", L"*.jpg"}}, L"/p", &index, files), 1);
  EXPECT_EQ(files, (std::vector<std::wstring>{L"/p/a.jpg", L"/p/b.jpg", L"/p/c.jpg"}));
  EXPECT_EQ(seen.filterIndex, 2);
  std::wstring folder;
  EXPECT_EQ(BrowseForFolder(L"/start", folder, L"Export to"), 1);
  // The picker chose the folder without a closing slash; the helper adds it.
  EXPECT_EQ(folder, plat::Utf8ToWide(dir.path() + "/"));
  SetPicker([](const PickerRequest&, std::vector<std::wstring>&) { return false; });
  // Cancelling returns 0 and puts the start folder into `folder`, replacing the choice left there
  // by the call before.
  EXPECT_EQ(BrowseForFolder(L"/start/", folder, L""), 0);
  EXPECT_EQ(folder, L"/start/");
  // A folder that may be read but not written (/proc, not even by root): Open folder takes it (its
  // photos are only read), a destination does not; a path that is no folder is taken by neither.
  ASSERT_EQ(IsFolderWritable(L"/proc"), 0);
  // Each entry holds the picked path, then the result expected from SelectFolderWithHelper, then
  // the one from BrowseForFolder. /proc gives 1 and 0, the temporary folder 1 and 1, the missing
  // path 0 and 0.
  for (const auto& [picked, opened, destination] :
       std::vector<std::tuple<std::wstring, int32_t, int32_t>>{{L"/proc", 1, 0},
                                                               {plat::Utf8ToWide(dir.path()), 1, 1},
                                                               {plat::Utf8ToWide(dir / "missing"), 0, 0}}) {
    SCOPED_TRACE(plat::WideToUtf8(picked));
    // The picker refers to this pass's `picked`, so each pass installs its own, and the last one
    // is cleared after the loop.
    SetPicker([&](const PickerRequest&, std::vector<std::wstring>& chosen) {
      chosen = {picked};
      return true;
    });
    int32_t subFolders = 1;
    EXPECT_EQ(SelectFolderWithHelper(L"/start/", folder, &subFolders, L"Include subfolders"), opened);
    EXPECT_EQ(folder, opened ? picked + L"/" : L"/start/");
    EXPECT_EQ(BrowseForFolder(L"/start/", folder, L""), destination);
    EXPECT_EQ(folder, destination ? picked + L"/" : L"/start/");
  }
  SetPicker({});

  EXPECT_EQ(IsFolderWritable(plat::Utf8ToWide(dir.path())), 1);
  EXPECT_TRUE(fs::is_empty(dir.path()));  // nothing left behind
  EXPECT_EQ(IsFolderWritable(plat::Utf8ToWide(dir / "missing")), 0);
  fs::create_directories(dir / "ro");
  fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  // Permission bits do not stop root from writing, so the check makes sense only for other users.
  if (geteuid() != 0) {
    EXPECT_EQ(IsFolderWritable(plat::Utf8ToWide(dir / "ro")), 0);
  }
  fs::permissions(dir / "ro", fs::perms::owner_all);

  plat::ManualClock clock;
  plat::ScopedClock use(clock);
  // A thread of its own gives the timer an empty message queue; the timer is started, pumped and
  // stopped on that same thread.
  std::thread([&] {
    KeepAwakeTimer keep;
    keep.Init();
    keep.Start(1);
    keep.Start(1);  // restarted: still one timer
    // The tick count is shared by all timers of the process, so only the difference counts. A
    // second timer left over from the double Start would make it 2.
    const int before = KeepAwakeTimer::TicksForTesting();
    clock.Advance(54000);
    plat::MSG m;
    while (plat::PeekMessageW(&m, nullptr, 0, 0, plat::PM_REMOVE)) plat::DispatchMessageW(&m);
    EXPECT_EQ(KeepAwakeTimer::TicksForTesting(), before + 1);
    keep.Stop();
    EXPECT_EQ(keep.TimerId(), 0u);
  }).join();
}

// The keep-awake tick keeps the desktop's sleep lock: a lock refused when the timer started (or
// let go since) is asked for again at the next tick; stopping the timer lets the system sleep.
TEST(ShellHelpers, KeepAwakeTickTakesTheSleepLockAgainAndStopReleasesIt) {
  // Stands in for the desktop's power service. The test sets `grant` to decide how the next
  // request ends, `asked` counts refused requests too, and `held` is the lock's present state,
  // which the timer reads through Inhibiting.
  class Power final : public plat::PowerManager {
   public:
    bool Inhibit(const std::string& who, const std::string& why, std::string* error) override {
      ++asked;
      asker = who + ": " + why;
      if (!grant) *error = "refused";
      held = grant;
      return grant;
    }
    void ReleaseInhibit() override { held = false; }
    bool Inhibiting() const override { return held; }
    bool Suspend(std::string*) override { return false; }
    bool PowerOff(std::string*) override { return false; }
    bool grant = false, held = false;
    int asked = 0;
    std::string asker;
  } power;
  plat::ManualClock clock;
  plat::ScopedClock use(clock);
  std::thread([&] {
    // Advancing the clock makes the timer due, and draining the queue is what runs it; neither is
    // enough alone.
    auto tick = [&] {
      clock.Advance(54000);
      plat::MSG m;
      while (plat::PeekMessageW(&m, nullptr, 0, 0, plat::PM_REMOVE)) plat::DispatchMessageW(&m);
    };
    KeepAwakeTimer keep;
    keep.Init();
    keep.SetPowerManager(&power, "Lumetrix", "Exporting photos");
    keep.Start(1);
    tick();  // still refused
    // Start and the first tick together make a single request.
    EXPECT_EQ(power.asked, 1);
    EXPECT_FALSE(power.held);
    power.grant = true;
    tick();
    EXPECT_EQ(power.asked, 2);
    EXPECT_TRUE(power.held);
    EXPECT_EQ(power.asker, "Lumetrix: Exporting photos");
    tick();  // held: not asked again
    EXPECT_EQ(power.asked, 2);
    keep.Stop();
    // With `grant` still true, `held` can only have become false through ReleaseInhibit, so this
    // shows that Stop calls it.
    EXPECT_FALSE(power.held);
  }).join();
}

}  // namespace
