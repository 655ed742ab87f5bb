/*
 * Pins down the numeric results of the event, lock, thread and text helpers. A wait answers 0 when
 * the event is signalled, 1 when the time runs out and 2 for a null handle. The thread test passes
 * an event to Count as its argument, so g_runs and that event together show whether the routine
 * ran.
 */
#include "codec/CodecSync.h"

#include <gtest/gtest.h>

#include <atomic>

#include "codec/CodecText.h"

namespace {

TEST(CodecEvents, AutoResetWaitConsumesTheSignal) {
  CodecEvent e = CodecEventCreate(CodecEventAutoReset);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(CodecEventWait(e, 0), 1);
  CodecEventSet(e);
  EXPECT_EQ(CodecEventWait(e, 0), 0);
  EXPECT_EQ(CodecEventWait(e, 0), 1);  // no longer signalled
  EXPECT_EQ(CodecEventDestroy(e), 0);

  CodecEvent m = CodecEventCreate(CodecEventManualReset);
  CodecEventSet(m);
  EXPECT_EQ(CodecEventWait(m, 0), 0);
  EXPECT_EQ(CodecEventWait(m, 0), 0);  // stays signalled
  CodecEventReset(m);
  EXPECT_EQ(CodecEventWait(m, 0), 1);
  CodecEventDestroy(m);
  EXPECT_EQ(CodecEventWait(nullptr, 0), 2);
  EXPECT_EQ(CodecLockEnter(nullptr), 2);
}

std::atomic<int> g_runs{0};
// Counts before it signals, so a waiter released by the event already sees the new value of
// g_runs.
uint32_t Count(void* p) {
  ++g_runs;
  CodecEventSet(static_cast<CodecEvent>(p));
  return 0;
}

TEST(CodecThreads, StartSuspendedAndRunOnResume) {
  g_runs = 0;
  CodecEvent done = CodecEventCreate(CodecEventManualReset);
  CodecThread t = CodecThreadCreate(Count, done);
  ASSERT_NE(t, nullptr);
  // The non-zero timeout gives a thread that wrongly started at once the chance to show itself.
  EXPECT_EQ(CodecEventWait(done, 20), 1);  // suspended: nothing ran
  EXPECT_EQ(g_runs, 0);
  EXPECT_EQ(CodecThreadResume(t), 0);
  EXPECT_EQ(CodecThreadWait(t, CodecInfinite), 0);
  EXPECT_EQ(g_runs, 1);
  EXPECT_EQ(CodecThreadClose(t), 0);

  // A thread closed before it was resumed never runs its routine.
  CodecThread never = CodecThreadCreate(Count, done);
  EXPECT_EQ(CodecThreadClose(never), 0);
  EXPECT_EQ(CodecThreadCreate(nullptr, nullptr), nullptr);
  CodecEventDestroy(done);
}

TEST(CodecVersionText, FormatsNumbersAndText) {
  char buffer[32];
  EXPECT_EQ(CodecFormatVersion(2, 0, 2, "01252007", buffer, 32), 0);
  EXPECT_STREQ(buffer, "2.0.2.01252007");
  EXPECT_EQ(CodecFormatVersion(2, 0, 2, "", buffer, 32), 0);
  EXPECT_STREQ(buffer, "2.0.2");
  // "1.0.0" takes five characters and a terminator, so five bytes are one short.
  EXPECT_EQ(CodecFormatVersion(1, 0, 0, "x", buffer, 5), 9);
  EXPECT_EQ(CodecFormatVersion(1, 0, 0, "x", buffer, 0), 2);
  EXPECT_EQ(CodecFormatVersion(1, 0, 0, nullptr, buffer, 8), 2);
  // The numbers and dots take 16 characters; with the terminator, 20 bytes leave room for three of
  // text.
  EXPECT_EQ(CodecFormatVersion(4294967295u, 10, 7, "abcdef", buffer, 20), 0);
  EXPECT_STREQ(buffer, "4294967295.10.7.abc");  // text cut to the space left
  char digits[4];
  EXPECT_EQ(CodecFormatUInt(0, digits, 4), 1);
  EXPECT_EQ(digits[0], '0');
  // The leading digits are kept and no terminator is written, hence the explicit length below.
  EXPECT_EQ(CodecFormatUInt(123456, digits, 4), 4);
  EXPECT_EQ(std::string(digits, 4), "1234");
}

TEST(CodecTextHelpers, CaseInsensitiveWideCompare) {
  EXPECT_EQ(CodecWcsICompare(L"photo.WBMP", L"PHOTO.wbmp"), 0);
  EXPECT_LT(CodecWcsICompare(L"a", L"B"), 0);
  EXPECT_STREQ(CodecWcsRChr(L"a.b.c", L'.'), L".c");
  EXPECT_EQ(CodecStrICompare("Unicode", "UNICODE"), 0);
  EXPECT_LT(CodecStrICompare("a", "B"), 0);
  EXPECT_GT(CodecStrICompare("b", "A"), 0);
  EXPECT_LT(CodecStrICompare("ab", "ABC"), 0);
  EXPECT_EQ(CodecStrToUL("81001202", nullptr, 16), 0x81001202u);
}

}  // namespace
