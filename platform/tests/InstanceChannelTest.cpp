#include "platform/InstanceChannel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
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
  while (!TakeHandedOverText().empty()) {
  }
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
    EXPECT_EQ(TakeHandedOverText(), u"/tmp/a.jpg");
    EXPECT_EQ(TakeHandedOverText(), std::u16string(2047, u'y'));
    EXPECT_EQ(TakeHandedOverText(), u"");
    listener.Stop();
    InstanceConnection none;
    EXPECT_FALSE(none.Connect("60998BB1-63DD-44fc-A1E4-E0CB19D999ED"));
    DestroyWindow(w);
  });
  ui.join();
}

// A raw connection to the listener of `className`, for frames no InstanceConnection would send.
int RawConnection(const std::string& className) {
  const std::string path = RuntimeFolder() + "/" + RuntimeFileName(className) + ".sock";
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Sends the frames and waits until the listener has closed the connection.
void SendRaw(const std::string& className, const std::vector<uint32_t>& words) {
  const int fd = RawConnection(className);
  ASSERT_GE(fd, 0);
  // The listener may drop the connection half-way: what it did not read is lost, without a signal.
  const char* p = reinterpret_cast<const char*>(words.data());
  size_t left = words.size() * sizeof(uint32_t);
  while (left > 0) {
    const ssize_t n = send(fd, p, left, MSG_NOSIGNAL);
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
  shutdown(fd, SHUT_WR);
  char c;
  while (read(fd, &c, 1) > 0) {
  }
  close(fd);
}

// A text longer than one frame (a second start with many photos) goes in pieces and arrives whole; the
// listener still checks every frame: a piece over the frame size, a text over the whole limit or one
// left unfinished hands nothing over.
TEST(InstanceChannel, ALongTextGoesInPiecesAndEveryFrameIsChecked) {
  test::TempDir dir;
  test::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().c_str());
  while (!TakeHandedOverText().empty()) {
  }
  const std::string name = "60998BB1-63DD-44fc-A1E4-E0CB19D999ED";
  std::thread ui([&] {
    HWND w = CreateWindowExW(0, L"_TestHidden", nullptr, 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    InstanceListener listener;
    ASSERT_TRUE(listener.Start(name, w, {0x8484}));
    std::u16string longText;
    for (int i = 0; longText.size() < 200000; ++i)
      longText += u"/home/anna/Pictures/IMG_" + std::u16string(1, u'0' + i % 10) + u".jpg\n";
    {
      InstanceConnection c;
      ASSERT_TRUE(c.Connect(name));
      EXPECT_TRUE(c.WriteText(longText));
      EXPECT_TRUE(c.PostMessage(0x8484));
      c.Close();
    }
    EXPECT_EQ(TakeHandedOverText(), longText);
    // A piece of 4098 bytes; pieces that never end in a last frame; a text over the limit.
    std::vector<uint32_t> tooBig = {3, 4098};
    tooBig.resize(2 + 4098 / 4 + 1, 0x00410041u);
    SendRaw(name, tooBig);
    std::vector<uint32_t> unfinished = {3, 8, 0x00410041u, 0x00410041u};
    SendRaw(name, unfinished);
    std::vector<uint32_t> overLimit;
    for (size_t sent = 0; sent <= kMaxHandOverBytes; sent += 4096) {
      overLimit.push_back(3);
      overLimit.push_back(4096);
      overLimit.resize(overLimit.size() + 1024, 0x00410041u);
    }
    overLimit.insert(overLimit.end(), {2, 4, 0x00000041u});
    SendRaw(name, overLimit);
    EXPECT_EQ(TakeHandedOverText(), u"");
    // The connection still serves afterwards.
    {
      InstanceConnection c;
      ASSERT_TRUE(c.Connect(name));
      EXPECT_TRUE(c.WriteText(u"/tmp/b.jpg"));
      c.Close();
    }
    EXPECT_EQ(TakeHandedOverText(), u"/tmp/b.jpg");
    listener.Stop();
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
