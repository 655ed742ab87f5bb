/*
 * Checks how a style block becomes the engine's parameter table. WriteEngineParams is tested on
 * the block and table alone, for switches, levels, colours and counts; ToEngineParams is also
 * given an engine and a template folder, here one that cannot be opened. Tables from the shared
 * helper carry marker values, which show whether a conversion overwrites items that the block has
 * no say in.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/edit/StyleToEngine.h"
#include "platform/Folders.h"
#include "platform/tests/TempDir.h"

namespace {

using namespace MyApp;

// make_unique value-initialises the table, so a level of 0 in a test can also mean that nothing
// was written there.
std::unique_ptr<KVX_ParamTable> Table() {
  auto t = std::make_unique<KVX_ParamTable>();
  t->skinMendStatus[0] = 7;  // items the block never sets keep their values
  t->lipTattoosLevel = 33;
  t->removeShineArea = 44;
  return t;
}

TEST(StyleToEngine, GroupsOffDisableEverythingAndTouchNothingElse) {
  tagStyleParam b{};
  b.skinCleanEnable = b.lipstickEnable = b.smileEnable = 1;  // groups off: none counts
  auto t = Table();
  WriteEngineParams(b, t.get());
  // Disabled is written out for each face, even for effects whose own flag is set, because their
  // group switch is 0.
  for (const uint8_t* status : {t->deblemishStatus, t->skinSoftenStatus, t->lipstickStatus,
                                t->smileDefineStatus, t->eyeLowerLashStatus, t->slenderFaceStatus})
    for (int i = 0; i < KVX_MAX_FACES; ++i) ASSERT_EQ(status[i], KVX_STATUS_DISABLED);
  EXPECT_EQ(t->skinMendStatus[0], 7);
  EXPECT_EQ(t->lipTattoosLevel, 33);
  EXPECT_EQ(t->lipstickLevel, 0);
}

TEST(StyleToEngine, LevelsColoursAndCounts) {
  tagStyleParam b{};
  b.enableSkin = b.enableCleanup = b.enableMakeup = 1;
  b.eyeBrowEnable = 1;
  b.eyeShadowEnable = 1, b.eyeShadowIntensity = 61, b.eyeShadowColorCount = 2;
  b.eyeShadowColors[3] = 0x123456;
  b.lipstickEnable = 1, b.lipGlossIntensity = 70, b.lipstickColor = 0xBAA8FF;  // gloss switch off
  b.eyeLinerEnable = 1, b.eyeLinerIntensity = 40;
  b.antiShineEnable = 1, b.antiShineIntensity = 20;
  b.deBlemishEnable = 1;  // without its master switch
  // Eyebrow darkness reaches the engine divided by five with the remainder dropped: 49 gives 9, 50
  // gives 10 and 4 gives 0.
  for (const auto& [darkness, expected] : {std::pair{49, 9}, {50, 10}, {4, 0}}) {
    b.eyeBrowDarknessIntensity = darkness;
    auto t = Table();
    WriteEngineParams(b, t.get());
    EXPECT_EQ(t->eyeBrowDarken, expected);
    EXPECT_EQ(t->eyeShadowLevelCount, 2);
    // The single intensity is repeated for as many slots as the colour count, here slots 0 and 1,
    // and slot 2 stays 0. Colours are copied beyond the count, as slot 3 shows.
    EXPECT_EQ(t->eyeShadowLevel[1], 61);
    EXPECT_EQ(t->eyeShadowLevel[2], 0);
    EXPECT_EQ(t->eyeShadowColor[3], 0x123456);
    // The gloss level passes through even though lipGlossEnable is 0.
    EXPECT_EQ(t->lipstickGlossLevel, 70);
    EXPECT_EQ(t->lipstickColor, 0xBAA8FF);
    EXPECT_EQ(t->eyeLinerStatus[31], KVX_STATUS_ENABLED);
    // The one eyeliner switch turns on the lower liner as well.
    EXPECT_EQ(t->eyeLowerLinerStatus[0], KVX_STATUS_ENABLED);
    EXPECT_EQ(t->removeShineLevel, 20);
    EXPECT_EQ(t->removeShineArea, 44);
    EXPECT_EQ(t->deblemishStatus[0], KVX_STATUS_DISABLED);
  }
}

TEST(StyleToEngine, TemplatePathsAndAMissingTemplate) {
  EXPECT_EQ(TemplateModelPath("/prog", kTemplateBlush, "rose"), "/prog/featuremodel/blush/rose.cng");
  // An empty template name still yields a path, while an unknown template index yields an empty
  // string.
  EXPECT_EQ(TemplateModelPath("/prog", kTemplateEyelineLower, ""), "/prog/featuremodel/eyeline_lower/.cng");
  EXPECT_EQ(TemplateModelPath("/prog", 9, "x"), "");

  plat::test::ScopedEnv program(plat::kProgramDirVariable, LUMETRIX_PROGRAM_BIN);
  CKarvexEngine::LoadEngineData(LUMETRIX_PROGRAM_BIN);
  CAppAutoPtr<CKarvexEngine> engine(new CKarvexEngine());
  ASSERT_EQ(engine->Create(1), 1);
  tagStyleParam b{};
  b.enableMakeup = 1, b.blushEnable = 1, b.blushIntensity = 55, b.blushColorCount = 1;
  auto t = Table();
  ToEngineParams(b, t.get(), engine.Get(), "/nonexistent", nullptr);  // the template does not open
  // A template that fails to open does not hold back the blush switch and level, which are written
  // all the same.
  EXPECT_EQ(t->blushStatus[0], KVX_STATUS_ENABLED);
  EXPECT_EQ(t->blushLevel[0], 55);
  // A null table has no result to compare; the call only has to return.
  ToEngineParams(b, nullptr, engine.Get(), "/nonexistent", nullptr);
}

}  // namespace

namespace {

TEST(StyleToEngine, ColourCountsAreHeldToTheFourSlots) {
  // Counts are clamped to 0 through 4, so 9 and INT32_MAX become 4, -5 becomes 0 and 3 stays. The
  // blush level count follows the clamped value, not the stated one.
  for (const auto& [stated, kept] :
       {std::pair{9, 4}, std::pair{-5, 0}, std::pair{INT32_MAX, 4}, std::pair{3, 3}}) {
    MyApp::tagStyleParam b{};
    b.enableMakeup = b.blushEnable = b.eyeShadowEnable = 1;
    b.blushColorCount = b.eyeShadowColorCount = stated;
    KVX_ParamTable t{};
    MyApp::WriteEngineParams(b, &t);
    EXPECT_EQ(t.blushColorCount, kept) << stated;
    EXPECT_EQ(t.blushLevelCount, kept);
    EXPECT_EQ(t.eyeShadowColorCount, kept);
  }
}

}  // namespace
