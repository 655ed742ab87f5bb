#include "app/framework/IniParser.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "app/framework/ProfileHelp.h"
#include "foundation/AppAutoPtr.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "platform/tests/TempDir.h"

namespace {

using namespace MyApp;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(IniParser, ReadsSectionsKeysAndValuesByTheFileRules) {
  CMyIniParser ini(true);
  EXPECT_EQ(ini.Parse("; comment\n# also\n[LOG]\r\n NormalLog = 2 \nEmpty=\nabc = b = c\n[ log ]\nx=1\n"
                      "[Quoted]\nq=\"v\"\n[]\nk=1\n"),
            1);
  struct Case {
    const char* section;
    const char* key;
    const char* value;  // null: absent
  } cases[] = {
      {"LOG", "NormalLog", "2"}, {"LOG", "normallog", "2"},  // keys ignore case
      {"LOG", "Empty", ""},      {"LOG", "abc", "b = c"},    // the first '=' splits
      {"log", "x", "1"},                                     // the header is trimmed, sections keep case
      {"Log", "x", nullptr},     {"Quoted", "q", "\"v\""},  {"", "k", "1"},
  };
  for (const auto& c : cases) {
    std::string v;
    EXPECT_EQ(ini.GetString(c.section, c.key, "dflt", v), c.value != nullptr) << c.section << "/" << c.key;
    EXPECT_EQ(v, c.value ? c.value : "dflt");
  }
  EXPECT_EQ(ini.GetInt("LOG", "NormalLog", 9), 2);
  EXPECT_EQ(ini.GetInt("LOG", "Empty", 9), 0);  // present but no digits: 0, not the default
  EXPECT_EQ(ini.GetInt("LOG", "Missing", 9), 9);
  EXPECT_EQ(LeadingInt("  -42abc"), -42);
  EXPECT_EQ(LeadingInt("99999999999"), 2147483647);
}

TEST(IniParser, LinesThatDoNotParseAreKeptAndTheRestIsRead) {
  CMyIniParser ini(true);
  EXPECT_EQ(ini.Parse("stray=1\n[A]\nno equals sign\nk=v\nK=dup\n[B\n=x\n[A]\nlater=2\n[C]\nc=3\n"), 0);
  EXPECT_EQ(ini.BadLineCount(), 5u);
  std::string v;
  EXPECT_TRUE(ini.GetString("A", "k", nullptr, v));
  EXPECT_EQ(v, "v");  // the duplicate did not replace it
  EXPECT_TRUE(ini.GetString("A", "later", nullptr, v));
  EXPECT_TRUE(ini.GetString("C", "c", nullptr, v));
  EXPECT_EQ(ini.Serialize(),
            "stray=1\r\n[A]\r\nk=v\r\nlater=2\r\nno equals sign\r\nK=dup\r\n[B\r\n=x\r\n[C]\r\nc=3\r\n");
}

TEST(IniParser, WritesBackSortedWithoutCommentsOrEmptySections) {
  plat::test::TempDir dir;
  const std::string path = dir / "UserConfig.set";
  WriteAll(path, "; note\n[b]\nz=1\n[Empty]\n[a]\nk=old\n");
  CMyIniParser ini(false);
  ASSERT_EQ(ini.Load(plat::Utf8ToWide(path)), 1);
  ini.SetString("a", "K", "new");  // replaces, keeping the stored key's case
  ini.SetInt("New", "n", -5);
  EXPECT_EQ(ini.SetString("a", nullptr, "x"), 0);
  EXPECT_TRUE(ini.Close());
  EXPECT_EQ(ReadAll(path), "[New]\r\nn=-5\r\n[a]\r\nk=new\r\n[b]\r\nz=1\r\n");
}

// What is written back reads back the same: a value with a line end (a path may hold one) would add
// lines of its own, and white space around a value is not read back.
TEST(IniParser, ValuesThatWouldNotReadBackAreRefusedOrTrimmed) {
  CMyIniParser ini(true);
  EXPECT_EQ(ini.SetString("a", "k", "/tmp/x\n[b]\nz=1"), 0);
  EXPECT_EQ(ini.SetString("a", "k", "x\ry"), 0);
  EXPECT_EQ(ini.SetString("a", "t", " spaced\t"), 1);
  const std::string written = ini.Serialize();
  EXPECT_EQ(written, "[a]\r\nt=spaced\r\n");
  CMyIniParser back(true);
  back.Parse(written);
  EXPECT_EQ(back.Serialize(), written);
}

TEST(Profile, MissingUserConfigIsCreatedEmptyAndTheProgramConfigIsNeverWritten) {
  plat::test::TempDir dir;
  const std::string app = dir / "AppConfig.set", user = dir / "UserConfig.set";
  WriteAll(app, "[LOG]\nNormalLog=1\n");
  {
    CAppAutoPtr<CProfileHelp> profile(new CProfileHelp());
    ASSERT_EQ(profile->Init(plat::Utf8ToWide(app), plat::Utf8ToWide(user)), 1);
    EXPECT_EQ(profile->GetAppInt("LOG", "NormalLog", 0), 1);
    std::string v;
    EXPECT_EQ(profile->GetUserString("App", "ShowWindMax", "1", v), 0);
    EXPECT_EQ(v, "1");
    EXPECT_TRUE(profile->Save());
  }
  EXPECT_EQ(ReadAll(user), "");
  {
    CAppAutoPtr<CProfileHelp> profile(new CProfileHelp());
    profile->Init(plat::Utf8ToWide(app), plat::Utf8ToWide(user));
    EXPECT_EQ(profile->SetUserInt("GeneralSetting", "FirstRun", 0), 1);
    EXPECT_EQ(profile->GetUserInt("GeneralSetting", "FirstRun", 1), 0);  // seen at once
  }                                                                      // the last release saves
  EXPECT_EQ(ReadAll(user), "[GeneralSetting]\r\nFirstRun=0\r\n");
  EXPECT_EQ(ReadAll(app), "[LOG]\nNormalLog=1\n");
}

// A process killed while it writes the file leaves the old content whole (or the new one, never a part).
TEST(Profile, AKillDuringTheWriteLeavesTheOldFileWhole) {
  plat::test::TempDir dir;
  const std::string path = dir / "UserConfig.set";
  const std::string old = "[App]\r\nShowWindMax=1\r\n";
  WriteAll(path, old);
  const std::string big = "[Big]\r\n" + std::string(4 << 20, 'x') + "\r\n";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    (void)!write(ready[1], "go", 2);
    for (;;) plat::WriteFileAtomically(plat::Utf8ToWide(path), big);
  }
  char buf[2];
  ASSERT_EQ(read(ready[0], buf, 2), 2);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  const std::string now = ReadAll(path);
  EXPECT_TRUE(now == old || now == big) << "size " << now.size();
  close(ready[0]);
  close(ready[1]);
  // The killed writer's temporary file goes at the next start; another program's file stays.
  const std::string leftover = dir / (".UserConfig.set.tmp-" + std::to_string(child) + "-a1b2c3");
  const std::string other = dir / ".UserConfig.set.keep";
  WriteAll(leftover, big);
  WriteAll(other, "x");
  CAppAutoPtr<CProfileHelp> profile(new CProfileHelp());
  ASSERT_EQ(profile->Init(plat::Utf8ToWide(dir / "AppConfig.set"), plat::Utf8ToWide(path)), 1);
  EXPECT_FALSE(std::ifstream(leftover).good());
  EXPECT_TRUE(std::ifstream(other).good());
}

}  // namespace
