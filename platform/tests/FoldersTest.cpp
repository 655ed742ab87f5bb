/*
 * Sets environment variables for one scope at a time and compares the folders that the platform
 * code then reports. Each lookup is made while its ScopedEnv objects are alive, so the nested
 * blocks decide which values a check sees. The expected paths have no slash at the end, even where
 * the variable has one.
 */
#include "platform/Folders.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/tests/TempDir.h"

namespace {

using plat::test::ScopedEnv;

TEST(Folders, FollowXdgBaseDirectories) {
  ScopedEnv home("HOME", "/home/someone/");
  {
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(plat::HomeFolder(), "/home/someone");
    EXPECT_EQ(plat::UserDataHome(), "/home/someone/.local/share");
    EXPECT_EQ(plat::UserConfigHome(), "/home/someone/.config");
    EXPECT_EQ(plat::UserDataFolder("Velmora/Lumetrix"), "/home/someone/.local/share/Velmora/Lumetrix");
  }
  {
    ScopedEnv data("XDG_DATA_HOME", "/srv/data/");
    ScopedEnv config("XDG_CONFIG_HOME", "/srv/conf");
    EXPECT_EQ(plat::UserDataFolder("App"), "/srv/data/App");
    // Slashes around the application's name are dropped too, so the join gives neither a double
    // slash nor one at the end.
    EXPECT_EQ(plat::UserConfigFolder("/App/"), "/srv/conf/App");
  }
  {
    // A relative value is not a valid base directory and is ignored.
    ScopedEnv data("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(plat::UserDataHome(), "/home/someone/.local/share");
  }
}

TEST(Folders, ProgramFolderIsTheExecutablesUnlessOverridden) {
  const std::string exe = plat::ExecutablePath();
  ASSERT_FALSE(exe.empty());
  {
    ScopedEnv unset(plat::kProgramDirVariable, nullptr);
    // The expected folder is the executable's path cut before its last slash: "/a/b/prog" gives
    // "/a/b".
    EXPECT_EQ(plat::ProgramFolder(), exe.substr(0, exe.rfind('/')));
    // The main program's own dlopen handle names the executable.
    void* self = dlopen(nullptr, RTLD_NOW);
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(plat::ModulePath(self), exe);
    dlclose(self);
  }
  ScopedEnv over(plat::kProgramDirVariable, "/opt/lumetrix/bin/");
  EXPECT_EQ(plat::ProgramFolder(), "/opt/lumetrix/bin");
  // The override also decides the folder reported for a null module.
  EXPECT_EQ(plat::ModuleFolder(nullptr), "/opt/lumetrix/bin");
}

TEST(Folders, SpecialFoldersAreNeverEmpty) {
  for (auto f : {plat::UserFolder::Desktop, plat::UserFolder::Pictures, plat::UserFolder::Videos,
                 plat::UserFolder::Music}) {
    const std::string p = plat::UserSpecialFolder(f);
    EXPECT_FALSE(p.empty());
    // Whatever the machine's own settings are, the result must be an absolute path.
    EXPECT_EQ(p.front(), '/');
  }
}

}  // namespace
