// What the effect switches do to a photo: each effect the custom panel switches on (at its high preset
// where it has one) changes the sample portrait when the edit service redoes it with the panel's
// block, and switching it off again gives the untouched portrait back.

#include <gtest/gtest.h>

#include "app/panels/tests/PanelFixture.h"
#include "app/panels/tests/SamplePortrait.h"

namespace paneltest {
namespace {

// An effect's on/off box, its high preset (none for the one-step effects), and whether it shows on the
// portrait (her mouth is closed: teeth whitening finds no teeth to whiten).
struct EffectSwitch {
  const char* onOff;
  const char* high;
  bool shows = true;
};

const EffectSwitch kEffects[] = {
    {"Chk_SSOnOff", "Chk_SSH"},           {"Chk_RSOnOff", "Chk_RSH"},     {"Chk_SFOnOff", "Chk_SFH"},
    {"Chk_BEOnOff", "Chk_BEH"},           {"Chk_EEOnOff", "Chk_EEH"},     {"Chk_RCOnOff", nullptr},
    {"Chk_ENOnOff", "Chk_ENH"},           {"Chk_DSOnOff", "Chk_DSH"},     {"Chk_WTOnOff", "Chk_WTH", false},
    {"Chk_BrightenSkinOnOff", "Chk_BSH"}, {"Chk_ChangeSTOnOff", nullptr}, {"Chk_LifeCheektRI", "Chk_LCH"},
};

class EffectResultTest : public EffectPanelTest {
 protected:
  static void SetUpTestSuite() {
    portrait = new SamplePortrait();
    std::string why;
    if (!portrait->Load(&why)) {
      delete portrait;
      portrait = nullptr;
      loadError = why;
    }
  }
  static void TearDownTestSuite() {
    delete portrait;
    portrait = nullptr;
  }
  static SamplePortrait* portrait;
  static std::string loadError;
};

SamplePortrait* EffectResultTest::portrait = nullptr;
std::string EffectResultTest::loadError;

TEST_F(EffectResultTest, EveryEffectSwitchedOnChangesThePortraitAndOffRestoresIt) {
  ASSERT_NE(portrait, nullptr) << loadError;
  edit.AddPhotos(1);
  for (const EffectSwitch& e : kEffects) {
    SCOPED_TRACE(e.onOff);
    ClickCheck(e.onOff);
    if (e.high) ClickCheck(e.high);
    ASSERT_FALSE(edit.edited.empty());
    const int64_t changed =
        SamplePortrait::ChangedPixels(portrait->Image(), portrait->Edit(edit.edited.back()).Get());
    if (e.shows) {
      EXPECT_GT(changed, 200);
    } else {
      EXPECT_EQ(changed, 0);
    }
    ClickCheck(e.onOff);  // off: no effect is left on
    ASSERT_NE(Block(), nullptr);
    EXPECT_EQ(SamplePortrait::ChangedPixels(portrait->Image(), portrait->Edit(*Block()).Get()), 0);
  }
}

}  // namespace
}  // namespace paneltest
