/*
 * Checks the life of a KVX_Handle from KVX_Create to KVX_Release, along with the log, the clock
 * and the version records around it. The log callback and the timer are set without a handle, so
 * tests share them and gLog, and a test that sets the timer has to clear it again. Memory tests
 * build the handle on an Arena and compare LargestBlock before and after, which shows a lost block
 * without any knowledge of the manager's bookkeeping.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/frame/Handle.h"
#include "engine/frame/tests/LogCapture.h"
#include "engine/makeup/MakeupEngine.h"
#include "engine/skin/SkinContext.h"

namespace {

using frametest::Collect;
using frametest::gLog;
using frametest::LogCapture;

// A global because the timer callback takes no argument through which a test could pass the time.
int32_t gClock = 0;
int32_t Clock() {
  return gClock;
}

// Compared as a whole, so wording, order and numbers all count. The KarvexFace, Lineth, Tessary,
// Glamyr and Juvena versions also stand in the table of GettersAnswerEachLibrarysRecord, and the
// two must change together.
const char kCreateLog[] =
    "\n=============KVX_Create============\n"
    "Karvex Face - Velmora_KarvexFace_2.2.0.4609\n"
    "Velmora_Quorvel_3.5.3700.14\n"
    "Velmora_Lineth_1.2.0.154\n"
    "Velmora_Tessary_3.1.0.6004\n"
    "Glamyr - 1.2.0.13203\n"
    "Juvena - 1.2.0.9\n";
const char kReleaseLog[] = "\n=============KVX_Release============\n";

// The largest block the manager can still hand out (a leak makes it smaller).
uint32_t LargestBlock(MemMgr* mgr, uint32_t limit) {
  // Binary search that frees each probe at once, so measuring leaves nothing allocated. With limit
  // 8 and a largest block of 5 it tries 4 (fits), 6 (fails), 5 (fits) and returns 5.
  uint32_t lo = 0, hi = limit;
  while (lo < hi) {
    // Rounds up: with lo = 4 and hi = 5, rounding down would try 4 again and again and never end.
    const uint32_t mid = lo + (hi - lo + 1) / 2;
    void* p = MemAlloc(mgr, mid);
    if (p) {
      MemFree(mgr, p);
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return lo;
}

// The manager works inside buffer, so a handle created on mgr must be released while its Arena
// still exists.
struct Arena {
  explicit Arena(size_t bytes) : buffer(bytes) {
    mgr = MemMgrCreate(buffer.data(), static_cast<int32_t>(bytes));
  }
  std::vector<uint8_t> buffer;
  MemMgr* mgr;
};

TEST(FrameLog, CreateAndReleaseWriteBannersAndVersionsInOrder) {
  LogCapture capture;
  KVX_Handle* h = nullptr;
  ASSERT_EQ(KVX_Create(nullptr, nullptr, &h), KVX_OK);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(gLog, kCreateLog);
  gLog.clear();
  EXPECT_EQ(KVX_Release(h), KVX_OK);
  EXPECT_EQ(gLog, kReleaseLog);
  gLog.clear();
  // Releasing null succeeds and still writes the banner.
  EXPECT_EQ(KVX_Release(nullptr), KVX_OK);
  EXPECT_EQ(gLog, kReleaseLog);
}

TEST(FrameLog, NothingIsWrittenWithoutCallback) {
  {
    LogCapture capture;
    // Removes the callback after the capture is set up, so create, release and a direct message
    // all have nowhere to write.
    KVX_SetPrintf(nullptr);
    KVX_Handle* h = nullptr;
    ASSERT_EQ(KVX_Create(nullptr, nullptr, &h), KVX_OK);
    KVX_Release(h);
    KVX_PrintMessage("%s", "dropped");
  }
  EXPECT_EQ(gLog, "");
}

TEST(FrameLog, ErrorLinesAndLongLinesStayInTheBuffer) {
  LogCapture capture;
  KVX_LogError("KFS_SkinMaskDetect", -201);
  EXPECT_EQ(gLog, "Error: KFS_SkinMaskDetect=-201!!!\n");
  gLog.clear();
  // Longer than the log buffer: the line is cut to KVX_LOG_BUFFER_BYTES - 1 characters, the last
  // byte being kept for the terminating zero.
  const std::string longText(3000, 'x');
  KVX_PrintMessage("%s", longText.c_str());
  EXPECT_EQ(gLog, std::string(KVX_LOG_BUFFER_BYTES - 1, 'x'));
}

TEST(FrameClock, ReadsTheTimerOrZero) {
  EXPECT_EQ(KVX_TimeNow(), 0);
  gClock = 1234;
  KVX_SetTimer(Clock);
  EXPECT_EQ(KVX_TimeNow(), 1234);
  // gClock still holds 1234 here, so the zero below proves that the timer is no longer asked.
  KVX_SetTimer(nullptr);
  EXPECT_EQ(KVX_TimeNow(), 0);
}

TEST(FrameHandle, KeepsTheModelDataAndOwnsZeroedArrays) {
  static const uint8_t outline[8] = {1, 2, 3};
  static const uint8_t makeup[4] = {9};
  // The handle keeps these same addresses, so the arrays have to outlive it; static storage sees
  // to that.
  const KVX_ModelData data = {outline, 8, makeup, 4, nullptr};
  KVX_Handle* h = nullptr;
  ASSERT_EQ(KVX_Create(nullptr, &data, &h), KVX_OK);
  EXPECT_EQ(h->model.outlineModel, outline);
  EXPECT_EQ(h->model.outlineModelSize, 8);
  EXPECT_EQ(h->model.makeupModel, makeup);
  EXPECT_EQ(h->model.makeupModelSize, 4);
  EXPECT_EQ(h->mgr, nullptr);
  EXPECT_EQ(h->faceCount, 0);
  ASSERT_NE(h->keyPoints, nullptr);
  ASSERT_NE(h->iris, nullptr);
  // faceInfo points at the handle's own arrays, so they must not be freed a second time through
  // it.
  EXPECT_EQ(h->faceInfo.keyPoints, h->keyPoints);
  EXPECT_EQ(h->faceInfo.iris, h->iris);
  for (int i = 0; i < KVX_MAX_FACES; ++i) {
    EXPECT_EQ(h->keyPoints[i].group[0].points, nullptr);
    EXPECT_EQ(h->iris[i].firstRadius, 0);
  }
  KVX_Release(h);
}

TEST(FrameHandle, ReleaseReturnsEverythingTheHandleOwned) {
  Arena arena(4 << 20);
  const uint32_t before = LargestBlock(arena.mgr, 4 << 20);
  KVX_Handle* h = nullptr;
  ASSERT_EQ(KVX_Create(arena.mgr, nullptr, &h), KVX_OK);
  EXPECT_EQ(h->mgr, arena.mgr);
  // Fill what later calls fill: template models, key-point buffers, the mask and sub-library contexts.
  KVX_EffectModel& model = h->templateModel[3];
  // Slots 3, 5 and 7 are filled rather than the first ones, so release has to walk the arrays to
  // find them.
  for (uint8_t*& plane : model.plane) plane = static_cast<uint8_t*>(MemAlloc(arena.mgr, 500));
  model.blob = static_cast<uint8_t*>(MemAlloc(arena.mgr, 300));
  model.points = static_cast<KVX_Point*>(MemAlloc(arena.mgr, 8 * sizeof(KVX_Point)));
  h->keyPoints[5].group[0].points = static_cast<KVX_Point*>(MemAlloc(arena.mgr, 95 * sizeof(KVX_Point)));
  // Points into group 0's block, so release may free that block only once, through group 0.
  h->keyPoints[5].group[1].points = h->keyPoints[5].group[0].points + 19;
  h->skinMaskBuffer = static_cast<uint8_t*>(MemAlloc(arena.mgr, 1000));
  ASSERT_EQ(KFS_Init(arena.mgr, 0, &h->skin[0]), 0);
  ASSERT_EQ(KFM_InitialEngine(arena.mgr, &h->makeup[7]), 0);
  EXPECT_EQ(KVX_Release(h), KVX_OK);
  EXPECT_EQ(LargestBlock(arena.mgr, 4 << 20), before);
}

TEST(FrameHandle, ExhaustedManagerFailsCleanly) {
  // From too small for the handle to just short of the arrays: -201, no handle, nothing kept.
  const size_t full = sizeof(KVX_Handle) + KVX_MAX_FACES * (sizeof(KVX_KeyPointSet) + sizeof(KVX_IrisInfo));
  for (size_t bytes : {size_t{256}, sizeof(KVX_Handle) + 64,
                       sizeof(KVX_Handle) + 64 + 32 * sizeof(KVX_KeyPointSet), full - 256}) {
    SCOPED_TRACE(bytes);
    Arena arena(bytes);
    ASSERT_NE(arena.mgr, nullptr);
    const uint32_t before = LargestBlock(arena.mgr, static_cast<uint32_t>(bytes));
    // Starts as a non-null pointer, so the null below can only come from KVX_Create.
    KVX_Handle* h = reinterpret_cast<KVX_Handle*>(&arena);
    EXPECT_EQ(KVX_Create(arena.mgr, nullptr, &h), KVX_ERR_OUT_OF_MEMORY);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(LargestBlock(arena.mgr, static_cast<uint32_t>(bytes)), before);
  }
}

TEST(FrameHandle, RepeatedCreateAndReleaseInOneSmallManager) {
  // A handle left behind in each round would use this up long before the 200th.
  Arena arena(2 * sizeof(KVX_Handle) + 16384);
  for (int i = 0; i < 200; ++i) {
    KVX_Handle* h = nullptr;
    ASSERT_EQ(KVX_Create(arena.mgr, nullptr, &h), KVX_OK) << i;
    KVX_Release(h);
  }
}

TEST(FrameVersion, GettersAnswerEachLibrarysRecord) {
  struct Case {
    const KVX_Version* record;
    int codebase, major, minor, build;
    const char* text;
  };
  // The Glamyr and Juvena records hold bare numbers, while the create log puts the names in front.
  // The face mask record does not appear in that log.
  const Case cases[] = {
      {KVX_GetIntegrateVersion(), 2, 2, 0, 4609, "Velmora_KarvexFace_2.2.0.4609"},
      {KVX_GetOutlineVersion(), 1, 2, 0, 154, "Velmora_Lineth_1.2.0.154"},
      {KVX_GetTessaryVersion(), 3, 1, 0, 6004, "Velmora_Tessary_3.1.0.6004"},
      {KVX_GetGlamyrVersion(), 1, 2, 0, 13203, "1.2.0.13203"},
      {KVX_GetJuvenaVersion(), 1, 2, 0, 9, "1.2.0.9"},
      {KVX_GetFaceMaskVersion(), 1, 0, 0, 29, "Velmora_Dermisk_1.0.0.29"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_NE(c.record, nullptr);
    EXPECT_EQ(c.record->codebase, c.codebase);
    EXPECT_EQ(c.record->major, c.major);
    EXPECT_EQ(c.record->minor, c.minor);
    EXPECT_EQ(c.record->build, c.build);
    EXPECT_STREQ(c.record->version, c.text);
    ASSERT_NE(c.record->date, nullptr);
    ASSERT_NE(c.record->notice, nullptr);
  }
  EXPECT_STREQ(KVX_GetIntegrateVersion()->date, "11/18/2013");
  EXPECT_STREQ(KVX_GetOutlineVersion()->date, "05/28/2013");
  EXPECT_STREQ(KVX_GetJuvenaVersion()->date, "07/24/2013");
  EXPECT_STREQ(KVX_GetFaceMaskVersion()->date, "3/29/2013");
}

TEST(FrameVersion, ConfigVersionIsEachHandlesOwnRecord) {
  EXPECT_EQ(KVX_GetConfigVersion(nullptr), nullptr);
  KVX_Handle* a = nullptr;
  KVX_Handle* b = nullptr;
  ASSERT_EQ(KVX_Create(nullptr, nullptr, &a), KVX_OK);
  ASSERT_EQ(KVX_Create(nullptr, nullptr, &b), KVX_OK);
  const KVX_Version* v = KVX_GetConfigVersion(a);
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(v->version, "");
  EXPECT_EQ(v->build, 0);
  EXPECT_STREQ(v->date, KVX_GetIntegrateVersion()->date);
  EXPECT_STREQ(v->notice, KVX_GetIntegrateVersion()->notice);
  std::strcpy(a->templateName, "natural");
  std::strcpy(b->templateName, "evening");
  EXPECT_STREQ(KVX_GetConfigVersion(a)->version, "natural");
  EXPECT_NE(KVX_GetConfigVersion(b), v);  // handles on other threads never see each other's name
  EXPECT_STREQ(KVX_GetConfigVersion(b)->version, "evening");
  // v was fetched before the name was set, and b was asked in between. It still shows a's name, so
  // the record is neither a snapshot nor shared between handles.
  EXPECT_STREQ(v->version, "natural");
  KVX_Release(a);
  KVX_Release(b);
}

}  // namespace
