// The parameter table: defaults, status helpers, support marks and the merge with its log.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/frame/Handle.h"
#include "engine/frame/ParamTable.h"
#include "engine/frame/tests/LogCapture.h"

namespace {

using frametest::Collect;
using frametest::gLog;
using frametest::LogCapture;

using StatusField = KVX_StatusField;

// The engine table of one face with a 95-point outline after a face installation: every status 2
// except eSkinColor's.
KVX_ParamTable InstalledTable() {
  KVX_ParamTable t;
  // Order matters: KVX_InitDefaultParams writes the status of all face slots, so running it last
  // would wipe what the other two calls set. KVX_ApplyFaceSupport in turn marks items on top of
  // the 2 that KVX_SetFaceDisabled gives slot 0.
  KVX_InitDefaultParams(&t);
  KVX_SetFaceDisabled(&t, 0);
  KVX_ApplyFaceSupport(&t, 0, KVX_OUTLINE_POINTS, false);
  return t;
}

// A caller's table that leaves every item undefined.
KVX_ParamTable UndefinedTable() {
  KVX_ParamTable t;
  KVX_InitDefaultParams(&t);
  // Status 0 tells the merge to keep what the engine has. The levels, colours and counts stay at
  // their defaults, so a test that enables an item here also offers its default values unless it
  // sets others.
  for (const KVX_StatusArrayInfo& a : kStatusArrays) std::memset(t.*a.status, 0, KVX_MAX_FACES);
  return t;
}

TEST(ParamDefaults, StatusesAndValues) {
  KVX_ParamTable t;
  // The fill pattern makes a field that KVX_InitDefaultParams forgets visible: an untouched status
  // would read 0x5A, which is neither of the two expected values.
  std::memset(&t, 0x5A, sizeof(t));
  KVX_InitDefaultParams(&t);
  for (const KVX_StatusArrayInfo& a : kStatusArrays) {
    // Three arrays start undefined (0) instead of unsupported (4): the lower liner, the lower lash
    // and the lip tattoos.
    const bool off = a.status == &KVX_ParamTable::eyeLowerLinerStatus ||
                     a.status == &KVX_ParamTable::eyeLowerLashStatus ||
                     a.status == &KVX_ParamTable::lipTattoosStatus;
    // The brackets around t.*a.status are needed because [] binds tighter than .*; without them
    // the index would apply to the member pointer itself.
    for (int f = 0; f < KVX_MAX_FACES; ++f) ASSERT_EQ((t.*a.status)[f], off ? 0 : 4) << a.name << " " << f;
  }
  // Pointers to members let one loop check many int32_t fields. The colours are words with red in
  // the low byte: 0x99C5EA is red 0xEA (234), green 0xC5 (197), blue 0x99 (153).
  const struct {
    int32_t KVX_ParamTable::*field;
    int32_t value;
  } values[] = {
      {&KVX_ParamTable::eyeBrightLevel, 50},       {&KVX_ParamTable::removeShineArea, 45},
      {&KVX_ParamTable::skinBrightLevel, 30},      {&KVX_ParamTable::foundationColor, 0x99C5EA},
      {&KVX_ParamTable::skinColorLevel, 0},        {&KVX_ParamTable::eyeBrowThickness, 60},
      {&KVX_ParamTable::eyeBrowDarken, 20},        {&KVX_ParamTable::eyeBrowColor, 0x19344A},
      {&KVX_ParamTable::eyeColorColor, 0x808080},  {&KVX_ParamTable::eyeLinerColor, 0x1E2229},
      {&KVX_ParamTable::eyeShadowLevelCount, 1},   {&KVX_ParamTable::eyeShadowColorCount, 1},
      {&KVX_ParamTable::eyeShadowGlitterLevel, 0}, {&KVX_ParamTable::eyeLashColor, 0x30394A},
      {&KVX_ParamTable::blushColorCount, 1},       {&KVX_ParamTable::lipstickGlossLevel, 0},
      {&KVX_ParamTable::lipstickColor, 0x6278DF},  {&KVX_ParamTable::lipTattoosLevel, 50},
      {&KVX_ParamTable::slenderFaceLevel, 30},     {&KVX_ParamTable::cheekLiftLevel, 50},
  };
  for (const auto& v : values) EXPECT_EQ(t.*v.field, v.value);
  EXPECT_EQ(t.eyeShadowColor[0], 0x45423E);
  EXPECT_EQ(t.eyeShadowColor[1], 0);
  // The level list is filled beyond its count: eyeShadowLevelCount is 1, yet index 3 already holds
  // 50. The colour list differs, with 0 in its second entry.
  EXPECT_EQ(t.eyeShadowLevel[3], 50);
  EXPECT_EQ(t.eyeShadowSparkleLevel[0], 0);
  EXPECT_EQ(t.blushColor[0], 0x5D3BFE);
  EXPECT_EQ(t.blushLevel[3], 50);
  EXPECT_EQ(t.eyeBrowModel, nullptr);
  EXPECT_EQ(t.reserved1, nullptr);
}

TEST(ParamStatus, SetAndGetStayInsideTheArray) {
  // Guard bytes around the array show any write past it.
  uint8_t bytes[KVX_MAX_FACES + 2] = {};
  // Starting one byte in makes slot -1 fall on bytes[0] and the slot after the last on the final
  // byte. Both belong to the buffer, so a stray write alters a byte that is checked at the end.
  uint8_t* status = bytes + 1;
  KVX_Set_Status(status, 1, 5);
  EXPECT_EQ(KVX_Get_Status(status, 5), 1);
  EXPECT_EQ(KVX_Get_Status(status, 4), 0);
  EXPECT_EQ(KVX_Get_Status(status, -1), 0);
  // For the setter, face -1 means every slot, so the 1 stored in slot 5 is replaced as well. The
  // getter has no such meaning for -1 and answers 0.
  KVX_Set_Status(status, 3, -1);
  for (int f = 0; f < KVX_MAX_FACES; ++f) EXPECT_EQ(status[f], 3);
  // 32 is the first index past the slots 0 to 31. The value 9 is stored nowhere else, so a getter
  // that read back an ignored write would be noticed.
  for (int face : {32, 33, 1000}) {
    KVX_Set_Status(status, 9, face);
    EXPECT_EQ(KVX_Get_Status(status, face), 0) << face;
  }
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[KVX_MAX_FACES + 1], 0);
  // A null array is accepted by both helpers: the setter does nothing and the getter answers 0,
  // the same as for an undefined item.
  KVX_Set_Status(nullptr, 1, 0);
  EXPECT_EQ(KVX_Get_Status(nullptr, 0), 0);
}

TEST(ParamSupport, MarksByOutlineCount) {
  const StatusField kSkinOnly[] = {&KVX_ParamTable::removeShineStatus, &KVX_ParamTable::skinSoftenStatus,
                                   &KVX_ParamTable::skinBrightStatus, &KVX_ParamTable::foundationStatus,
                                   &KVX_ParamTable::skinMendStatus};
  // The golden log below prints 27 statuses, and the counts add up to that. With no points, 22 are
  // at 4 and the five skin items at 2. With missing set, 21 are at 3, one at 4 and five at 2,
  // whether the count is 95 or 7, so the flag outweighs the count.
  const struct {
    int32_t count;
    bool missing;
    int unsupported;  // arrays at 4 (eSkinColor's included, which keeps its default)
    int invalid;
  } cases[] = {{95, false, 1, 0}, {16, false, 10, 0}, {4, false, 18, 0},
               {0, false, 22, 0}, {95, true, 1, 21},  {7, true, 1, 21}};
  for (const auto& c : cases) {
    KVX_ParamTable t;
    KVX_InitDefaultParams(&t);
    // Slot 3 is used rather than 0 so that its neighbour, slot 2, can show a write to the wrong
    // face. That slot must still hold the defaults, 0 or 4 depending on the array.
    KVX_SetFaceDisabled(&t, 3);
    KVX_ApplyFaceSupport(&t, 3, c.count, c.missing);
    int unsupported = 0, invalid = 0;
    for (const KVX_StatusArrayInfo& a : kStatusArrays) {
      // Each comparison adds 1 or 0, so the two sums count the arrays at 4 (unsupported) and at 3
      // (invalid) for this face.
      unsupported += (t.*a.status)[3] == 4;
      invalid += (t.*a.status)[3] == 3;
      EXPECT_EQ((t.*a.status)[2], a.status == &KVX_ParamTable::eyeLowerLinerStatus ||
                                          a.status == &KVX_ParamTable::eyeLowerLashStatus ||
                                          a.status == &KVX_ParamTable::lipTattoosStatus
                                      ? 0
                                      : 4);
    }
    EXPECT_EQ(unsupported, c.unsupported) << c.count << " " << c.missing;
    EXPECT_EQ(invalid, c.invalid) << c.count << " " << c.missing;
    // The skin items that need only the face rectangle stay usable on every face.
    for (StatusField f : kSkinOnly) EXPECT_EQ((t.*f)[3], 2) << c.count;
  }
  // Outside the face slots nothing is written.
  KVX_ParamTable t = InstalledTable();
  const KVX_ParamTable before = t;
  // Face -1 is refused by KVX_ApplyFaceSupport, unlike in KVX_Set_Status, where it addresses every
  // slot. Face 32 is one past the last slot.
  KVX_SetFaceDisabled(&t, 32);
  KVX_ApplyFaceSupport(&t, -1, 0, true);
  EXPECT_EQ(std::memcmp(&t, &before, sizeof(t)), 0);
}

TEST(ParamCopy, CarriesTheSkinColourFields) {
  KVX_ParamTable from = InstalledTable();
  KVX_EffectModel model{};
  // These values differ both from the defaults (status 4, level 0) and from the zero fill of the
  // target, so a copy that left out the skin colour fields could not pass. The model is carried as
  // a pointer: both tables then refer to the same object.
  from.skinColorStatus[0] = 1;
  from.skinColorLevel = 77;
  from.skinColorModel = &model;
  KVX_ParamTable to;
  std::memset(&to, 0, sizeof(to));
  KVX_CopyParamTable(&to, &from);
  EXPECT_EQ(std::memcmp(&to, &from, sizeof(to)), 0);
}

// Every decision of the status table for one array, with its log line.
TEST(ParamMerge, StatusDecisions) {
  // cur is the engine's status, next the caller's. Only 1 and 2 can change, and only to 1 or 2; 0
  // or an unknown next keeps them. An engine status of 3 or 4 sticks, with a warning just when the
  // caller asks to enable. Any other engine status is reported as an error and left as it is.
  const struct {
    uint8_t cur, next, result;
    const char* line;
  } cases[] = {
      {1, 0, 1, "---- 1 Undefined eDeblemish. Def Parameter Used!\n"},
      {2, 0, 2, "---- 1 Undefined eDeblemish. Def Parameter Used!\n"},
      {2, 1, 1, "---- 1 Enable eDeblemish!\n"},
      {1, 2, 2, "---- 1 Disable eDeblemish!\n"},
      {2, 3, 2, "---- 1 Warning: eDeblemish wrong new status will be skiped!\n"},
      {1, 9, 1, "---- 1 Warning: eDeblemish wrong new status will be skiped!\n"},
      {3, 1, 3, "---- 1 Warning: eDeblemish Invalid! Can't Enable it!\n"},
      {3, 2, 3, ""},
      {4, 1, 4, "---- 1 Warning: eDeblemish Unsupport! Can't Enable it!\n"},
      {4, 0, 4, ""},
      {0, 1, 0, "---- 1 Error: eDeblemish wrong original status!\n"},
      {5, 2, 5, "---- 1 Error: eDeblemish wrong original status!\n"},
  };
  for (const auto& c : cases) {
    // Both tables are built anew for each case because the merge writes its result into the engine
    // table.
    KVX_ParamTable engine = InstalledTable();
    KVX_ParamTable incoming = UndefinedTable();
    // Every other array is 2 versus 0: one "Undefined" line each, after the first.
    engine.deblemishStatus[0] = c.cur;
    incoming.deblemishStatus[0] = c.next;
    // A capture per case lets the comparison start at the first character of gLog, without the
    // lines of the case before.
    LogCapture capture;
    EXPECT_EQ(KVX_ParamUpdate(&engine, &incoming, 0, 1), KVX_OK);
    EXPECT_EQ(engine.deblemishStatus[0], c.result);
    const std::string head = std::string("Update Param Face(0) ...\n") + c.line;
    EXPECT_EQ(gLog.substr(0, head.size()), head) << int(c.cur) << " " << int(c.next);
    // 18 is the length of the expected text. Finding item 2 directly after the head proves that
    // item 1 logged exactly its own line, or nothing where the line is empty. The number belongs
    // to the item, so a silent item does not shift it.
    EXPECT_EQ(gLog.substr(head.size(), 18), "---- 2 Undefined e") << int(c.cur) << " " << int(c.next);
  }
}

// The whole log of one merge: the decision lines of face 0 and the final values.
TEST(ParamMerge, GoldenLogOfOneFace) {
  KVX_ParamTable engine = InstalledTable();
  KVX_ParamTable incoming = UndefinedTable();
  // 7 is no known status, so the engine's 2 survives and the final value prints as 00000002.
  incoming.deblemishStatus[0] = 7;
  incoming.eyeBrightStatus[0] = 1;
  incoming.eyeBrightLevel = -1;  // keeps the engine's level
  incoming.skinSoftenStatus[0] = 1;
  incoming.skinSoftenLevel = 65;
  incoming.skinColorStatus[0] = 1;  // unsupported: no skin-colour effect
  incoming.eyeLinerStatus[0] = 2;
  incoming.blushStatus[0] = 1;
  // The incoming count limits how many levels are read, here indices 0 and 1. It does not replace
  // the engine's own count, which the final log still gives as Levelnum=1.
  incoming.blushLevelCount = 2;
  const int32_t blush[4] = {70, -1, 10, 10};
  std::memcpy(incoming.blushLevel, blush, sizeof(blush));
  incoming.blushColor[0] = 0x102030;
  incoming.slenderFaceStatus[0] = 1;
  incoming.slenderFaceLevel = 80;
  LogCapture capture;
  ASSERT_EQ(KVX_ParamUpdate(&engine, &incoming, 0, 1), KVX_OK);
  // The text must match to the character, including the uneven spacing and the mix of "level" and
  // "Level". The lower liner and lower lash share the numbers 15 and 17 with their upper partners,
  // so 27 decisions end at number 25.
  EXPECT_EQ(
      gLog,
      "Update Param Face(0) ...\n"
      "---- 1 Warning: eDeblemish wrong new status will be skiped!\n"
      "---- 2 Enable eEyeBright!\n"
      "---- 3 Undefined eDepouch. Def Parameter Used!\n"
      "---- 4 Undefined eTeethWhite. Def Parameter Used!\n"
      "---- 5 Undefined eRemoveShine. Def Parameter Used!\n"
      "---- 6 Enable eSkinSoften!\n"
      "---- 7 Undefined eSkinBright. Def Parameter Used!\n"
      "---- 8 Undefined eFoundation. Def Parameter Used!\n"
      "---- 9 Undefined eSkinMend. Def Parameter Used!\n"
      "----10 Warning: eSkinColor Unsupport! Can't Enable it!\n"
      "----11 Undefined eEyeBrow. Def Parameter Used!\n"
      "----12 Undefined eEyeColor. Def Parameter Used!\n"
      "----13 Undefined eContactLen. Def Parameter Used!\n"
      "----14 Undefined eCatchLight. Def Parameter Used!\n"
      "----15 Disable eEyeLiner!\n"
      "----15 Undefined eEyeLowerLiner. Def Parameter Used!\n"
      "----16 Undefined eEyeShadow. Def Parameter Used!\n"
      "----17 Undefined eEyeLash. Def Parameter Used!\n"
      "----17 Undefined eEyeLowerLash. Def Parameter Used!\n"
      "----18 Enable eBlush!\n"
      "----19 Undefined eLipstick. Def Parameter Used!\n"
      "----20 Undefined eLipTattoos. Def Parameter Used!\n"
      "----21 Undefined eNoseHighlight. Def Parameter Used!\n"
      "----22 Undefined eEyeEnlargment. Def Parameter Used!\n"
      "----23 Undefined eSmileDefine. Def Parameter Used!\n"
      "----24 Undefined eCheekLift. Def Parameter Used!\n"
      "----25 Enable eSlenderFace!\n"
      "Final Param as following...!\n"
      "---- 1, Final eDeblemish=00000002\n"
      "---- 2, Final eEyeBright=00000001,level=50\n"
      "---- 3, Final eDepouch=00000002\n"
      "---- 4, Final eTeethWhite=00000002,level=50\n"
      "---- 5, Final eRemoveShine=00000002,level=50, area=45\n"
      "---- 6, Final eSkinSoften=00000001,level=65\n"
      "---- 7, Final eSkinBright=00000002,level=30\n"
      "---- 8, Final eFoundation=00000002,color=99c5ea,level=50\n"
      "---- 9, Final eSkinMend=00000002,level=50\n"
      "----10, Final eSkinColor=00000004,level=0,model=0\n"
      "----11, Final eEyeBrow=00000002,darken=20,thick=60,color=19344a,model=0\n"
      "----12, Final eEyeColor=00000002,Level=50,color=808080,model=0\n"
      "----13, Final eContactLen=00000002,Level=50,model=0\n"
      "----14, Final eCatchLight=00000002,Level=50, model=0\n"
      "----15, Final eEyeLiner=00000002,eEyeLowerLiner=00000002,Level=50,color=1e2229,upper=0,lower=0\n"
      "----16, Final eEyeShadow=00000002,Levelnum=1,colornum=1,model=0\n"
      "----17, Final eEyeLash=00000002, eEyeLowerLash=00000002, Level=50,color=30394a,upper=0, lower=0\n"
      "----18, Final eBlush=00000001,Levelnum=1,colornum=1,model=0\n"
      "----19, Final eLipstick=00000002,Level=50,Gloss Level=0,color=6278df\n"
      "----20, Final eLipTattoos=00000002,Level=50,model=0\n"
      "----21, Final eNoseHighlight=00000002,Level=50\n"
      "----22, Final eEyeEnlargment=00000002,Level=50\n"
      "----23, Final eSmileDefine=00000002,Level=50\n"
      "----24, Final eCheekLift=00000002,Level=50\n"
      "----25, Final eSlenderFace=00000001,Level=80\n");
  // Blush: index 0 taken, index 1 negative, 2 and 3 beyond the new level count.
  EXPECT_EQ(engine.blushLevel[0], 70);
  EXPECT_EQ(engine.blushLevel[1], 50);
  EXPECT_EQ(engine.blushLevel[2], 50);
  EXPECT_EQ(engine.blushColor[0], 0x102030);
}

TEST(ParamMerge, ValuesOnlyWhenEnabledOnBothSides) {
  // Only the addresses of these models matter here; they show which pointer the engine ends up
  // with.
  KVX_EffectModel upper{}, brow{}, shadow{};
  KVX_ParamTable engine = InstalledTable();
  engine.eyeLinerUpperModel = &upper;
  engine.eyeBrowModel = &brow;
  engine.eyeBrightStatus[0] = 4;
  KVX_ParamTable incoming = UndefinedTable();
  incoming.eyeBrightStatus[0] = 1;
  incoming.eyeBrightLevel = 90;  // not taken: unsupported for the face
  incoming.eyeLinerStatus[0] = 1;
  incoming.eyeLinerLevel = 10;
  incoming.eyeLinerUpperModel = nullptr;  // keeps the engine's upper model
  incoming.eyeBrowStatus[0] = 1;
  incoming.eyeBrowModel = nullptr;  // clears the engine's eyebrow model
  incoming.teethWhiteStatus[0] = 2;
  incoming.teethWhiteLevel = 5;  // disabled: not taken
  incoming.eyeShadowStatus[0] = 1;
  incoming.eyeShadowModel = &shadow;
  EXPECT_EQ(KVX_ParamUpdate(&engine, &incoming, 0, 1), KVX_OK);
  EXPECT_EQ(engine.eyeBrightStatus[0], 4);
  EXPECT_EQ(engine.eyeBrightLevel, 50);
  EXPECT_EQ(engine.eyeLinerLevel, 10);
  EXPECT_EQ(engine.eyeLinerUpperModel, &upper);
  EXPECT_EQ(engine.eyeBrowModel, nullptr);
  EXPECT_EQ(engine.teethWhiteStatus[0], 2);
  EXPECT_EQ(engine.teethWhiteLevel, 50);
  EXPECT_EQ(engine.eyeShadowModel, &shadow);

  // A table left undefined everywhere changes nothing.
  const KVX_ParamTable before = engine;
  // The undefined table still carries default values, such as an eyeliner level of 50 against the
  // engine's 10. Equal bytes afterwards show that status 0 holds back the values too, even for
  // items the engine has enabled.
  const KVX_ParamTable undefined = UndefinedTable();
  EXPECT_EQ(KVX_ParamUpdate(&engine, &undefined, 0, 1), KVX_OK);
  EXPECT_EQ(std::memcmp(&engine, &before, sizeof(engine)), 0);
  EXPECT_EQ(KVX_ParamUpdate(nullptr, &undefined, 0, 1), KVX_ERR_BAD_ARGUMENT);
  EXPECT_EQ(KVX_ParamUpdate(&engine, nullptr, 0, 1), KVX_ERR_BAD_ARGUMENT);
}

// List counts above four must not carry the merge into the fields behind the four-entry lists.
TEST(ParamMerge, ListCountsStayInsideTheLists) {
  KVX_ParamTable engine = InstalledTable();
  // The two tables hold different values here, so 1234 turning into 99 would reveal a copy that
  // ran past a list.
  engine.reserved0 = 1234;
  KVX_ParamTable incoming = UndefinedTable();
  incoming.eyeShadowStatus[0] = 1;
  incoming.blushStatus[0] = 1;
  // Entries 60, 61, 62 and 63 are all different, so a wrong index would show as well as a missing
  // entry.
  for (int i = 0; i < 4; ++i) incoming.eyeShadowLevel[i] = incoming.blushLevel[i] = 60 + i;
  // The two kinds of count are treated differently. Too large a level count, 9 here, still brings
  // over the four levels that exist, while a colour count outside the list, 7 or 0, is refused
  // with a warning and the engine keeps its 1.
  incoming.eyeShadowLevelCount = 9;
  incoming.eyeShadowColorCount = 7;
  incoming.reserved0 = 99;
  for (int i = 0; i < 4; ++i) incoming.eyeShadowSparkleLevel[i] = 20 + i;
  incoming.blushLevelCount = 5;
  incoming.blushColorCount = 0;
  LogCapture capture;
  EXPECT_EQ(KVX_ParamUpdate(&engine, &incoming, 0, 1), KVX_OK);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(engine.eyeShadowLevel[i], 60 + i);
    EXPECT_EQ(engine.blushLevel[i], 60 + i);
    EXPECT_EQ(engine.eyeShadowSparkleLevel[i], 20 + i);
  }
  EXPECT_EQ(engine.eyeShadowLevelCount, 1);
  EXPECT_EQ(engine.blushLevelCount, 1);
  EXPECT_EQ(engine.eyeShadowColorCount, 1);
  EXPECT_EQ(engine.blushColorCount, 1);
  EXPECT_EQ(engine.reserved0, 1234);
  EXPECT_NE(gLog.find("----16 Warning: eEyeShadow colour count 7 refused!\n"), std::string::npos);
  EXPECT_NE(gLog.find("----18 Warning: eBlush colour count 0 refused!\n"), std::string::npos);
}

TEST(ParamMerge, OnlyFaceSlotsOfTheRange) {
  KVX_ParamTable engine;
  KVX_InitDefaultParams(&engine);
  // The default status 4 would block enabling, so each slot is first set to 2, from which the
  // merge can move it to 1.
  for (int f = 0; f < KVX_MAX_FACES; ++f) KVX_SetFaceDisabled(&engine, f);
  KVX_ParamTable incoming = UndefinedTable();
  KVX_Set_Status(incoming.lipstickStatus, 1, -1);
  LogCapture capture;
  // The last two arguments are the first face and a count. 30 and 10 would reach face 39, so only
  // slots 30 and 31 are merged and slot 29 keeps its 2.
  EXPECT_EQ(KVX_ParamUpdate(&engine, &incoming, 30, 10), KVX_OK);
  EXPECT_EQ(engine.lipstickStatus[29], 2);
  EXPECT_EQ(engine.lipstickStatus[30], 1);
  EXPECT_EQ(engine.lipstickStatus[31], 1);
  EXPECT_EQ(gLog.find("Update Param Face(32)"), std::string::npos);
  EXPECT_NE(gLog.find("Update Param Face(31)"), std::string::npos);
  // The range -3 to 0 touches a single real slot, 0. The negative part uses up the count rather
  // than shifting the range, so slot 1 stays at 2.
  EXPECT_EQ(KVX_ParamUpdate(&engine, &incoming, -3, 4), KVX_OK);
  EXPECT_EQ(engine.lipstickStatus[0], 1);
  EXPECT_EQ(engine.lipstickStatus[1], 2);
  // 2 + INT32_MAX does not fit in an int32_t, so the end of the range cannot be formed as a plain
  // 32-bit sum; a wrapped negative end would leave slot 2 unmerged.
  EXPECT_EQ(KVX_ParamUpdate(&engine, &incoming, 2, INT32_MAX), KVX_OK);
  EXPECT_EQ(engine.lipstickStatus[2], 1);
}

}  // namespace
