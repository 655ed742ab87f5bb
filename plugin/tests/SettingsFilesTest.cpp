/*
 * Checks IsSettingsFileName by spoiling one trait of an accepted name at a time.
 */
#include <gtest/gtest.h>

#include <string>

#include "plugin/SettingsFiles.h"

namespace MyApp {
namespace {

TEST(SettingsFiles, Names) {
  EXPECT_TRUE(IsSettingsFileName("0123456789ABCDEF0123456789ABCDEF.ini"));
  EXPECT_FALSE(IsSettingsFileName("0123456789abcdef0123456789ABCDEF.ini"));
  // Only 31 hex digits, one short of the accepted 32.
  EXPECT_FALSE(IsSettingsFileName("0123456789ABCDEF0123456789ABCDE.ini"));
  EXPECT_FALSE(IsSettingsFileName("0123456789ABCDEF0123456789ABCDEF.txt"));
}

}  // namespace
}  // namespace MyApp
