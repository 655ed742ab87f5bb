// The dravnote program as the store client starts it: one copy at a time, and without a display (or a
// page) it ends with 0 and leaves the notice pending.

#include <gtest/gtest.h>

#include <filesystem>

#include "notice/tests/NoticeFixture.h"
#include "platform/NamedLock.h"
#include "platform/Spawn.h"

namespace dravnote {
namespace {

// Has to agree with NoticeStore::DefaultDatabasePath() when XDG_DATA_HOME is `home`, as the
// program is started without a path.
std::string DataHomeDatabase(const std::string& home) {
  return home + "/Velmora/dravent/DB/AppStore.db3";
}

TEST(NoticeProgram, ASecondCopyEndsAtOnceWithoutTouchingTheDatabase) {
  plat::test::TempDir home, runtime;
  plat::test::ScopedEnv data("XDG_DATA_HOME", home.path().c_str());
  // A runtime folder of the test's own: the display test's copy holds the lock of the usual one.
  plat::test::ScopedEnv run("XDG_RUNTIME_DIR", runtime.path().c_str());
  // The test process itself plays the first copy: it holds the named lock until the end of the
  // test, so the spawned program finds it taken.
  plat::NamedLock first;
  ASSERT_EQ(first.TryAcquire("QN_EXCHANGE_POPMESSAGE_MUTEX_2012_10_25"), plat::LockResult::Acquired);
  const plat::SpawnResult r = plat::SpawnProgram({DRAVNOTE_PROGRAM}, true, false);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 0);
  // Asking for the default database path creates the Velmora folder, so its absence shows that the
  // second copy ended before it got that far.
  EXPECT_FALSE(std::filesystem::exists(home.path() + "/Velmora"));
}

TEST(NoticeProgram, WithoutADisplayTheNoticeStaysPending) {
  plat::test::TempDir home, runtime;
  plat::test::ScopedEnv data("XDG_DATA_HOME", home.path().c_str());
  plat::test::ScopedEnv run("XDG_RUNTIME_DIR", runtime.path().c_str());
  // Both variables are overridden, because either X11 or Wayland alone could give the program a
  // display.
  plat::test::ScopedEnv display("DISPLAY", nullptr);
  plat::test::ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  std::filesystem::create_directories(home.path() + "/Velmora/dravent/DB");
  const std::string db = DataHomeDatabase(home.path());
  // Dates relative to today keep the notice current on whatever day the test runs. An expired one
  // would stay pending for its date alone and prove nothing about the display.
  ASSERT_EQ(plat::SpawnProgram({NOTICEDB_PROGRAM, db, "add", "n1", "12", "notice.html", "today-1", "today+1"},
                               true, false)
                .exitCode,
            0);
  const plat::SpawnResult r = plat::SpawnProgram({DRAVNOTE_PROGRAM}, true, false);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 0);
  const plat::SpawnResult list = plat::SpawnProgram({NOTICEDB_PROGRAM, db, "list"}, true, true);
  EXPECT_NE(list.output.find("n1\t12\tnotice.html\t"), std::string::npos) << list.output;
  EXPECT_EQ(list.output.back(), '\n');
  // The flag ends the row and n1 is the only row, so the last three characters of the output are a
  // tab, the flag and the newline.
  EXPECT_EQ(list.output.substr(list.output.size() - 3), "\t0\n") << list.output;
}

TEST(NoticeProgram, FixtureToolRefusesBadInput) {
  plat::test::TempDir dir;
  const std::string db = dir / "AppStore.db3";
  EXPECT_EQ(
      plat::SpawnProgram({NOTICEDB_PROGRAM, db, "add", "n1", "twelve", "u", "today", "today"}, true, false)
          .exitCode,
      2);
  EXPECT_EQ(plat::SpawnProgram({NOTICEDB_PROGRAM, db, "frobnicate"}, true, false).exitCode, 2);
  const plat::SpawnResult help = plat::SpawnProgram({NOTICEDB_PROGRAM, "--help"}, true, true);
  EXPECT_EQ(help.exitCode, 0);
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix check.
  EXPECT_EQ(help.output.rfind("Usage: noticedb", 0), 0u) << help.output;
}

}  // namespace
}  // namespace dravnote
