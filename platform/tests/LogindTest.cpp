#include "platform/Logind.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Without logind (here: a bus address where nothing listens) every request is refused with a reason,
// at once, and nothing is held.
TEST(Logind, EveryRequestIsRefusedWithAReasonWhenThereIsNoBus) {
  auto power = plat::MakeLogindPowerManager("unix:path=/nonexistent/lumetrix-test-bus");
  std::string why;
  EXPECT_FALSE(power->Inhibit("Lumetrix", "Exporting photos", &why));
  EXPECT_NE(why.find("system bus"), std::string::npos) << why;
  EXPECT_FALSE(power->Inhibiting());
  why.clear();
  EXPECT_FALSE(power->Suspend(&why));
  EXPECT_FALSE(why.empty());
  why.clear();
  EXPECT_FALSE(power->PowerOff(&why));
  EXPECT_FALSE(why.empty());
  power->ReleaseInhibit();  // nothing held: nothing happens
  EXPECT_FALSE(power->Inhibiting());
}

}  // namespace
