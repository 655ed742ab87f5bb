#include "platform/InstanceChannel.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "platform/NamedLock.h"
#include "platform/Spawn.h"
#include "platform/tests/TempDir.h"

namespace {

using namespace plat;

TEST(NamedLock, OneHolderPerNameAndReleasedWithTheProcess) {
  test::TempDir dir;
  test::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().c_str());
  NamedLock a;
  ASSERT_EQ(a.TryAcquire("velmora lumetrix+ 64local"), LockResult::Acquired);
  // Another process of this user sees it held; after this one releases it, the other gets it.
  auto childSees = [] {
    const pid_t pid = fork();
    if (pid == 0) {
      NamedLock b;
      _exit(static_cast<int>(b.TryAcquire("velmora lumetrix+ 64local")));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return static_cast<LockResult>(WEXITSTATUS(status));
  };
  EXPECT_EQ(childSees(), LockResult::HeldByOther);
  a.Release();
  EXPECT_EQ(childSees(), LockResult::Acquired);
  struct stat st {};
  ASSERT_EQ(stat(RuntimeFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(NamedLock, NamesBecomeOneSafeFileName) {
  EXPECT_EQ(RuntimeFileName("Global\\a:b/c"), "Global_a_b_c");
  EXPECT_EQ(RuntimeFileName(".."), "_");
  EXPECT_EQ(RuntimeFileName(std::string(300, 'x')).size(), 200u);
}

TEST(NamedLock, AFolderOpenToOthersIsRefused) {
  test::TempDir dir;
  test::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().c_str());
  ASSERT_EQ(mkdir((dir / "lumetrix").c_str(), 0777), 0);
  chmod((dir / "lumetrix").c_str(), 0777);
  NamedLock a;
  EXPECT_EQ(a.TryAcquire("x"), LockResult::Failed);
}

TEST(InstanceChannel, FramesArriveInOrderAsMessagesAndText) {
  test::TempDir dir;
  test::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().c_str());
  SetHandedOverText(u"");
  std::thread ui([&] {
    HWND w = CreateWindowExW(0, L"_TestHidden", nullptr, 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    InstanceListener listener;
    ASSERT_TRUE(listener.Start("60998BB1-63DD-44fc-A1E4-E0CB19D999ED", w, {0x8484, 0x8485}));
    {
      InstanceConnection c;
      ASSERT_TRUE(c.Connect("60998BB1-63DD-44fc-A1E4-E0CB19D999ED"));
      EXPECT_TRUE(c.PostMessage(0x8485));
      EXPECT_TRUE(c.WriteText(u"/tmp/a.jpg"));
      EXPECT_TRUE(c.PostMessage(0x8484));
      EXPECT_FALSE(c.WriteText(std::u16string(2048, u'x')));  // 4098 bytes with the terminator
      EXPECT_TRUE(c.WriteText(std::u16string(2047, u'y')));
      c.Close();  // returns once the listener handled every frame
    }
    {
      InstanceConnection c;
      ASSERT_TRUE(c.Connect("60998BB1-63DD-44fc-A1E4-E0CB19D999ED"));
      c.PostMessage(0x8486);  // not allowed: dropped with the connection
      c.Close();
    }
    MSG m;
    std::vector<UINT> got;
    while (PeekMessageW(&m, w, 0, 0, PM_REMOVE)) got.push_back(m.message);
    EXPECT_EQ(got, (std::vector<UINT>{0x8485, 0x8484}));
    EXPECT_EQ(HandedOverText(), std::u16string(2047, u'y'));
    listener.Stop();
    InstanceConnection none;
    EXPECT_FALSE(none.Connect("60998BB1-63DD-44fc-A1E4-E0CB19D999ED"));
    DestroyWindow(w);
  });
  ui.join();
}

TEST(Spawn, RunsWithAnArgumentVectorAndNoShell) {
  // A shell would expand these; the program must see them as written.
  const SpawnResult r = SpawnProgram({"printf", "%s|", "$HOME", "a b", "*;true"}, true, true);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, "$HOME|a b|*;true|");
  EXPECT_EQ(SpawnProgram({"false"}, true, false).exitCode, 1);
  EXPECT_FALSE(SpawnProgram({"/nonexistent/program"}, true, false).started);
  EXPECT_FALSE(SpawnProgram({}, true, false).started);
}

}  // namespace
