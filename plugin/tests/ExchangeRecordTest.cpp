#include <gtest/gtest.h>

#include <cstddef>

#include "plugin/PluginExchangeRecord.h"
#include "plugin/PluginInterface.h"

namespace MyApp {
namespace {

// The record's byte layout is shared with another module: size and the offsets of every field.
TEST(ExchangeRecord, Layout) {
  EXPECT_EQ(sizeof(PluginExchangeRecord), 1136u);
  struct Field {
    size_t offset, expected;
  };
  const Field fields[] = {
      {offsetof(PluginExchangeRecord, hostWindow), 8},
      {offsetof(PluginExchangeRecord, sourcePath), 16},
      {offsetof(PluginExchangeRecord, width), 536},
      {offsetof(PluginExchangeRecord, sourceRows), 544},
      {offsetof(PluginExchangeRecord, sourceRowsOwned), 560},
      {offsetof(PluginExchangeRecord, displayRows), 568},
      {offsetof(PluginExchangeRecord, resultRows), 592},
      {offsetof(PluginExchangeRecord, interactive), 608},
      {offsetof(PluginExchangeRecord, paramFilePath), 612},
      {offsetof(PluginExchangeRecord, resultPresent), 1132},
  };
  for (const Field& f : fields) EXPECT_EQ(f.offset, f.expected);
  EXPECT_EQ(sizeof(PluginExchangeRecord::sourcePath), 520u);
}

TEST(ExchangeRecord, RowStride) {
  EXPECT_EQ(PluginRowStride(1), 4);  // 3 pixel bytes and 1 padding byte
  EXPECT_EQ(PluginRowStride(4), 12);
  EXPECT_EQ(PluginRowStride(5), 16);
  EXPECT_EQ(PluginBlockBytes(16, 3), 48);
  EXPECT_EQ(PluginBlockBytes(PluginRowStride(40000), 40000), -1);  // above what a 32-bit field holds
  // The largest sizes a record can state: their product does not even fit 64 bits.
  volatile int32_t most = INT32_MAX;
  EXPECT_EQ(PluginBlockBytes(PluginRowStride(most), most), -1);
}

int g_runs = 0;
void CountingStartup(void*, PluginExchangeRecord* record) {
  ++g_runs;
  record->resultPresent = 1;
}

// IUnknown and the plug-in interface give the same object; other ids are refused with E_FAIL.
TEST(EntryObject, ClassFactory) {
  void* a = nullptr;
  void* b = nullptr;
  ASSERT_EQ(
      PluginGetClassObject(&CLSID_AppInstanceDllMgr, &IID_IAppInstanceDllMgr, &a, nullptr, CountingStartup),
      S_OK);
  auto* object = static_cast<IAppInstanceDllMgr*>(a);
  ASSERT_EQ(object->QueryInterface(IID_IUnknown, &b), S_OK);
  EXPECT_EQ(a, b);
  EXPECT_EQ(object->QueryInterface(CLSID_AppInstanceDllMgr, &b), E_FAIL);
  EXPECT_EQ(object->QueryInterface(IID_IUnknown, nullptr), E_FAIL);

  PluginExchangeRecord record{};
  EXPECT_EQ(object->Run(nullptr), E_FAIL);
  EXPECT_EQ(g_runs, 0);
  EXPECT_EQ(object->Run(&record), E_FAIL);  // the outcome is in the record, not in the code
  EXPECT_EQ(g_runs, 1);
  EXPECT_EQ(record.resultPresent, 1);
  EXPECT_EQ(object->Release(), 1u);
  EXPECT_EQ(object->Release(), 0u);

  void* untouched = &record;
  EXPECT_EQ(PluginGetClassObject(&IID_IUnknown, &IID_IAppInstanceDllMgr, &untouched, nullptr, nullptr),
            E_FAIL);
  EXPECT_EQ(untouched, &record);
  EXPECT_EQ(
      PluginGetClassObject(&CLSID_AppInstanceDllMgr, &CLSID_AppInstanceDllMgr, &untouched, nullptr, nullptr),
      E_FAIL);
}

}  // namespace
}  // namespace MyApp
