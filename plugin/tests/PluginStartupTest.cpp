// The edition's start-up on a record: the replay without a window, and what the record says after it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/edit/StyleParam.h"
#include "foundation/StringUtils.h"
#include "platform/Text.h"
#include "platform/tests/TempDir.h"
#include "plugin/PluginStartup.h"
#include "plugin/ResultHandBack.h"
#include "plugin/tests/HostRecordFixture.h"

namespace {

using namespace MyApp;
using plat::test::TempDir;

using plugintest::HostImage;

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(tmp_.path() + "/program");
    std::filesystem::create_directories(tmp_.path() + "/user");
    ::setenv("XDG_DATA_HOME", (tmp_.path() + "/data").c_str(), 1);
    paths_.programFolder = Utf8ToWide(tmp_.path() + "/program/");
    paths_.userDataFolder = Utf8ToWide(tmp_.path() + "/user/");
    paths_.userConfigFile = Utf8ToWide(tmp_.path() + "/UserConfig.set");
    paths_.appDataHome = Utf8ToWide(tmp_.path() + "/");
  }
  void TearDown() override { ::unsetenv("XDG_DATA_HOME"); }
  TempDir tmp_;
  FrameworkPaths paths_;
};

// Only a result written into the record says there is one: a replay that ends early leaves the flag
// as the filter module set it.
TEST_F(StartupTest, AReplaySetsTheResultFlagOnlyWithTheRowsItHandsBack) {
  const std::string settings = tmp_.path() + "/user/0123456789ABCDEF0123456789ABCDEF.ini";
  const tagStyleParam plain = tagStyleParam::MakeDefault();
  ASSERT_EQ(SaveLastPSDIY(settings, &plain), S_OK);
  struct Case {
    const char* what;
    std::string settings;
    bool rows;
  } cases[] = {{"no settings file named", "", false},
               {"the settings file is gone", tmp_.path() + "/user/gone.ini", false},
               {"settings without effects", settings, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostImage doc(4, 3, 0);
    plugintest::SetSettingsPath(&doc.record, c.settings);
    EXPECT_EQ(RunPluginEdition(nullptr, &doc.record, paths_), E_FAIL);  // the outcome is in the record
    EXPECT_EQ(doc.record.resultPresent, c.rows ? 1 : 0);
    EXPECT_EQ(doc.record.resultRows != nullptr, c.rows);
    if (!c.rows) continue;
    // Without effects: the document's own pixels, as top-down B, G, R rows padded to 4 bytes.
    ASSERT_EQ(doc.record.resultStride, 12);
    const uint8_t* px = doc.record.resultRows + 2 * 12 + 3 * 3;  // (3, 2)
    EXPECT_EQ(px[0], 7);
    EXPECT_EQ(px[1], 40);
    EXPECT_EQ(px[2], 30);
    EXPECT_NE(doc.record.displayRows, nullptr);  // a replay works on the source rows only
  }
}

// Without a display the window cannot be made: the run ends as a cancel.
TEST_F(StartupTest, ANullRecordDoesNothingAndAFailedWindowedStartLeavesACancel) {
  EXPECT_EQ(RunPluginEdition(nullptr, nullptr, paths_), E_FAIL);
  HostImage doc(4, 3, 1);
  const char* display = std::getenv("DISPLAY");
  const std::string kept = display ? display : "";
  ::unsetenv("DISPLAY");
  EXPECT_EQ(RunPluginEdition(nullptr, &doc.record, paths_), E_FAIL);
  if (display) ::setenv("DISPLAY", kept.c_str(), 1);
  EXPECT_EQ(doc.record.resultPresent, 0);
  EXPECT_EQ(doc.record.resultRows, nullptr);
}

}  // namespace
