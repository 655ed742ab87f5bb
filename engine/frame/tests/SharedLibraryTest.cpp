// Links the shared library alone: only the exported interface is reachable.
#include <gtest/gtest.h>

#include <string>

#include "engine/KarvexFace.h"

namespace {

std::string gLog;
void Collect(const char* text) {
  gLog += text;
}

TEST(SharedLibrary, CreateVersionsAndRelease) {
  gLog.clear();
  KVX_SetPrintf(Collect);
  KVX_Handle* h = nullptr;
  ASSERT_EQ(KVX_Create(nullptr, nullptr, &h), KVX_OK);
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(KVX_GetIntegrateVersion()->version, "Velmora_KarvexFace_2.2.0.4609");
  EXPECT_STREQ(KVX_GetOutlineVersion()->version, "Velmora_Lineth_1.2.0.154");
  EXPECT_STREQ(KVX_GetTessaryVersion()->version, "Velmora_Tessary_3.1.0.6004");
  EXPECT_STREQ(KVX_GetGlamyrVersion()->version, "1.2.0.13203");
  EXPECT_STREQ(KVX_GetJuvenaVersion()->version, "1.2.0.9");
  EXPECT_NE(KVX_GetFaceMaskVersion(), nullptr);
  EXPECT_STREQ(KVX_GetConfigVersion(h)->version, "");
  EXPECT_EQ(KVX_Release(h), KVX_OK);
  KVX_SetPrintf(nullptr);
  EXPECT_EQ(
      gLog.rfind("\n=============KVX_Create============\nKarvex Face - Velmora_KarvexFace_2.2.0.4609\n", 0),
      0u);
  EXPECT_NE(gLog.find("Juvena - 1.2.0.9\n\n=============KVX_Release============\n"), std::string::npos);
}

TEST(SharedLibrary, LoadsAStyleTemplate) {
  KVX_Handle* h = nullptr;
  ASSERT_EQ(KVX_Create(nullptr, nullptr, &h), KVX_OK);
  // A style name and an enabled eye brightening at level 70.
  const uint8_t style[] = {29, 0, 0,  0, 4, 0, 0, 0, 'S', 'o', 'f', 't', 3, 0, 0, 0, 1, 0,
                           0,  0, 70, 0, 0, 0, 0, 0, 0,   0,   0,   0,   0, 0, 0, 0, 0, 0};
  KVX_ParamTable table;
  ASSERT_EQ(KVX_LoadParamFromConfig(h, &table, style, sizeof(style)), KVX_OK);
  EXPECT_EQ(table.eyeBrightStatus[31], KVX_STATUS_ENABLED);
  EXPECT_EQ(table.eyeBrightLevel, 70);
  EXPECT_STREQ(KVX_GetConfigVersion(h)->version, "Soft");
  EXPECT_EQ(KVX_LoadParamFromConfig(h, &table, style, sizeof(style) - 1), KVX_ERR_TEMPLATE);
  KVX_Release(h);
}

TEST(SharedLibrary, OutlineCallsRefuseAMissingHandle) {
  EXPECT_EQ(KVX_KeySheetToServer(nullptr, 0), nullptr);
  EXPECT_EQ(KVX_OutlineByKeySheet(nullptr, nullptr), KVX_ERR_BAD_ARGUMENT);
}

TEST(SharedLibrary, StatusHelpers) {
  KVX_ParamTable table{};
  KVX_Set_Status(table.blushStatus, KVX_STATUS_ENABLED, 5);
  EXPECT_EQ(KVX_Get_Status(table.blushStatus, 5), KVX_STATUS_ENABLED);
  EXPECT_EQ(KVX_Get_Status(table.blushStatus, 4), KVX_STATUS_UNDEFINED);
  EXPECT_EQ(KVX_Get_Status(table.blushStatus, -1), 0);
  EXPECT_EQ(table.eyeBrightStatus[5], 0);
}

}  // namespace
