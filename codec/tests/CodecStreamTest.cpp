/*
 * Checks the stream functions over memory, plain files and write-behind files: byte counts,
 * positions, sizes, open modes and what happens on failure. The file tests work in a TempDir that
 * is deleted afterwards, write repeatable bytes from Pattern, and read the result back with
 * ReadAll, independently of the stream code. A write-behind file is compared only after
 * CodecStreamClose, which has to bring the last buffered bytes to disk. Return values differ by
 * call: CodecStreamSeek gives 0 on success, while CodecStreamFlush and CodecStreamClose give 1.
 */
#include "codec/CodecStream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Text.h"
#include "platform/Thread.h"
#include "testdata/MissingTool.h"

namespace {

namespace fs = std::filesystem;

// Owns a folder for one test and deletes it with its contents at the end of the scope. The process
// id keeps parallel runs apart, and the counter separates several folders within one run.
class TempDir {
 public:
  TempDir() {
    path_ = fs::temp_directory_path() /
            ("codec-stream-" + std::to_string(plat::CurrentProcessId()) + "-" + std::to_string(counter_++));
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  // Gives the wide form that CodecStreamOpenFile takes, while Native gives the same path for the
  // standard library. An empty name yields the folder itself with a trailing separator.
  std::wstring File(const std::string& name) const { return plat::Utf8ToWide((path_ / name).string()); }
  std::string Native(const std::string& name) const { return (path_ / name).string(); }

 private:
  static inline int counter_ = 0;
  fs::path path_;
};

// Equal arguments give equal bytes, so a test can rebuild what it expects. The byte comes from
// bits 16 to 23 because the low bits of such a generator repeat quickly; this way the sequence
// repeats only after 2^24 bytes, and a chunk written at the wrong place shows up.
std::vector<uint8_t> Pattern(size_t n, uint32_t seed = 1) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    v[i] = static_cast<uint8_t>(seed >> 16);
  }
  return v;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::string& text) {
  // The temporary file object is destroyed at the end of the statement, which flushes and closes
  // the file before the next line opens it. Earlier content is replaced.
  std::ofstream(path, std::ios::binary) << text;
}

TEST(CodecMemoryStream, OwnStreamGrowsInChunksAndClampsSeeks) {
  CodecStream* s = CodecStreamOpenMemory(nullptr, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(CodecStreamGetKind(s), CodecStreamKindMemory);
  EXPECT_EQ(CodecStreamGetCapacity(s), 16384);
  const auto data = Pattern(20000);
  EXPECT_EQ(CodecStreamWrite(s, data.data(), 20000), 20000);
  EXPECT_EQ(CodecStreamGetSize(s), 20000);
  // Storage grows by whole chunks: 20000 bytes do not fit the first 16384, so a second chunk makes
  // 32768 while the data size stays 20000.
  EXPECT_EQ(CodecStreamGetCapacity(s), 32768);
  // A memory stream clamps a target outside the data and reports success, so callers learn the
  // real position only from CodecStreamTell. A file stream refuses a target before its start
  // instead.
  EXPECT_EQ(CodecStreamSeek(s, CodecSeekStart, 100000), 0);
  EXPECT_EQ(CodecStreamTell(s), 20000);
  uint8_t buf[64];
  EXPECT_EQ(CodecStreamRead(s, buf, 50), 0);

  // Reads cross the chunk boundary; a seek onto a chunk's end stays in that chunk.
  ASSERT_EQ(CodecStreamSeek(s, CodecSeekStart, 16384), 0);
  EXPECT_EQ(CodecStreamTell(s), 16384);
  ASSERT_EQ(CodecStreamSeek(s, CodecSeekCurrent, -4), 0);
  // From 16384 - 4 = 16380, the ten bytes are four from the first chunk and six from the second.
  EXPECT_EQ(CodecStreamRead(s, buf, 10), 10);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 10),
            std::vector<uint8_t>(data.begin() + 16380, data.begin() + 16390));
  EXPECT_EQ(CodecStreamTell(s), 16390);
  ASSERT_EQ(CodecStreamSeek(s, CodecSeekEnd, 0), 0);
  EXPECT_EQ(CodecStreamTell(s), 20000);
  ASSERT_EQ(CodecStreamSeek(s, CodecSeekEnd, -30000), 0);
  EXPECT_EQ(CodecStreamTell(s), 0);
  ASSERT_EQ(CodecStreamSeek(s, CodecSeekStart, 19990), 0);
  EXPECT_EQ(CodecStreamRead(s, buf, 64), 10);  // cut at the data size

  // An overwrite in the middle keeps the data size; one past the end extends it.
  ASSERT_EQ(CodecStreamSeek(s, CodecSeekStart, 100), 0);
  EXPECT_EQ(CodecStreamWrite(s, "abcd", 4), 4);
  EXPECT_EQ(CodecStreamGetSize(s), 20000);
  ASSERT_EQ(CodecStreamSeek(s, CodecSeekEnd, 0), 0);
  EXPECT_EQ(CodecStreamWrite(s, "xyz", 3), 3);
  EXPECT_EQ(CodecStreamGetSize(s), 20003);

  // Result 1 means refused here, although 1 is success for CodecStreamFlush. A file stream treats
  // an unknown origin as the start instead.
  EXPECT_EQ(CodecStreamSeek(s, 3, 0), 1);  // unknown origin: refused, position kept
  EXPECT_EQ(CodecStreamTell(s), 20003);
  EXPECT_EQ(CodecStreamFlush(s), 1);
  EXPECT_EQ(CodecStreamClose(s), 1);
}

TEST(CodecMemoryStream, FirstChunkLength) {
  CodecStream* s = CodecStreamOpenMemory(nullptr, 100);
  EXPECT_EQ(CodecStreamGetCapacity(s), 100);
  const auto data = Pattern(150);
  EXPECT_EQ(CodecStreamWrite(s, data.data(), 150), 150);
  // The requested length applies to the first chunk alone; the next one has the standard size,
  // which gives 16484 and not 200.
  EXPECT_EQ(CodecStreamGetCapacity(s), 100 + 16384);
  ASSERT_EQ(CodecStreamSeek(s, CodecSeekStart, 0), 0);
  std::vector<uint8_t> back(150);
  EXPECT_EQ(CodecStreamRead(s, back.data(), 150), 150);
  EXPECT_EQ(back, data);
  CodecStreamClose(s);

  s = CodecStreamOpenMemory(nullptr, 50000);
  // A first chunk longer than the standard size is cut to it, so 50000 gives 16384.
  EXPECT_EQ(CodecStreamGetCapacity(s), 16384);
  CodecStreamClose(s);
}

TEST(CodecMemoryStream, CallerBufferNeverGrows) {
  uint8_t buffer[10] = {};
  CodecStream* s = CodecStreamOpenMemory(buffer, 10);
  // All of a caller's buffer counts as data from the beginning, so it can be read without a write
  // before it.
  EXPECT_EQ(CodecStreamGetSize(s), 10);
  const auto data = Pattern(20);
  // The write is cut to the room left and returns 10 of 20, so a caller has to compare the count
  // with what it asked for.
  EXPECT_EQ(CodecStreamWrite(s, data.data(), 20), 10);
  EXPECT_EQ(CodecStreamGetSize(s), 10);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 10), std::vector<uint8_t>(data.begin(), data.begin() + 10));
  ASSERT_EQ(CodecStreamSeek(s, CodecSeekEnd, -4), 0);
  uint8_t out[8];
  EXPECT_EQ(CodecStreamRead(s, out, 8), 4);
  EXPECT_EQ(CodecStreamClose(s), 1);
  EXPECT_EQ(buffer[0], data[0]);  // the caller's buffer is left alone
}

TEST(CodecStreamHeaders, BigEndianReadReportsFailureApartFromTheValue) {
  // The bytes 10 06 are a valid value, not a failure.
  uint8_t bytes[3] = {0x10, 0x06, 0xFF};
  CodecStream* s = CodecStreamOpenMemory(bytes, 3);
  uint16_t value = 0;
  EXPECT_EQ(CodecStreamReadBE16(s, &value), CodecOk);
  EXPECT_EQ(value, 0x1006);
  value = 0x1234;
  // The value travels apart from the status, and a short read leaves it untouched, so 0x1234 must
  // survive.
  EXPECT_EQ(CodecStreamReadBE16(s, &value), CodecBadData);  // one byte left
  EXPECT_EQ(value, 0x1234);
  EXPECT_EQ(CodecStreamReadBE16(nullptr, &value), CodecBadArgument);
  ASSERT_EQ(CodecStreamSeek(s, CodecSeekStart, 0), 0);
  uint8_t le[4] = {};
  // These two return the number of bytes read and keep them in stream order. With one byte left,
  // the 32-bit read returns 1.
  EXPECT_EQ(CodecStreamReadU16(s, le), 2);
  EXPECT_EQ(le[0], 0x10);
  EXPECT_EQ(CodecStreamReadU32(s, le), 1);
  CodecStreamClose(s);
}

TEST(CodecFileStream, OpenModes) {
  TempDir dir;
  const std::wstring path = dir.File("m.bin");
  EXPECT_EQ(CodecStreamOpenFile(path.c_str(), CodecStreamModeRead), nullptr);       // missing
  EXPECT_EQ(CodecStreamOpenFile(path.c_str(), CodecStreamModeReadWrite), nullptr);  // missing
  // An unknown mode acts as a plain read, so it does not create the missing file.
  EXPECT_EQ(CodecStreamOpenFile(path.c_str(), 9), nullptr);                         // other: read
  EXPECT_EQ(CodecStreamOpenFile(nullptr, 1), nullptr);
  EXPECT_EQ(CodecStreamOpenFile(dir.File("").c_str(), 1), nullptr);  // a folder is no file

  WriteAll(dir.Native("m.bin"), "0123456789");
  struct Case {
    uint16_t mode;
    int32_t start;      // position after opening
    int32_t sizeAfter;  // size after writing "ab"
  };
  // Modes 3 and 6 keep the content and start at its end, 2 and 5 empty the file, and 4 keeps it
  // but starts at 0. Mode 4 has to stay last, since the checks after the loop expect the
  // "ab23456789" it leaves behind.
  const Case cases[] = {{3, 10, 12}, {6, 10, 12}, {2, 0, 2}, {5, 0, 2}, {4, 0, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    WriteAll(dir.Native("m.bin"), "0123456789");
    CodecStream* s = CodecStreamOpenFile(path.c_str(), c.mode);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(CodecStreamGetKind(s), CodecStreamKindFile);
    EXPECT_EQ(CodecStreamTell(s), c.start);
    EXPECT_EQ(CodecStreamWrite(s, "ab", 2), 2);
    EXPECT_EQ(CodecStreamGetSize(s), c.sizeAfter);
    EXPECT_EQ(CodecStreamFlush(s), 1);
    EXPECT_EQ(CodecStreamClose(s), 1);
  }
  EXPECT_EQ(ReadAll(dir.Native("m.bin")),
            (std::vector<uint8_t>{'a', 'b', '2', '3', '4', '5', '6', '7', '8', '9'}));

  // Mode 1 reads and refuses writes.
  CodecStream* r = CodecStreamOpenFile(path.c_str(), CodecStreamModeRead);
  ASSERT_NE(r, nullptr);
  // The refused write must not move the position either, or the read below would not begin with
  // "ab23".
  EXPECT_EQ(CodecStreamWrite(r, "zz", 2), 0);
  char buf[4] = {};
  EXPECT_EQ(CodecStreamRead(r, buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "ab23");
  CodecStreamClose(r);
}

TEST(CodecFileStream, SeekOriginsAndFailures) {
  TempDir dir;
  WriteAll(dir.Native("s.bin"), "0123456789");
  const std::wstring path = dir.File("s.bin");
  CodecStream* s = CodecStreamOpenFile(path.c_str(), CodecStreamModeRead);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(CodecStreamSeek(s, CodecSeekEnd, 0), 0);
  EXPECT_EQ(CodecStreamTell(s), 10);
  EXPECT_EQ(CodecStreamSeek(s, CodecSeekCurrent, -4), 0);
  EXPECT_EQ(CodecStreamTell(s), 6);
  EXPECT_EQ(CodecStreamSeek(s, CodecSeekStart, -1), -1);
  EXPECT_EQ(CodecStreamTell(s), 6);
  // 6 - 7 would be -1, before the start of the file; the seek fails and the position stays at 6.
  EXPECT_EQ(CodecStreamSeek(s, CodecSeekCurrent, -7), -1);
  EXPECT_EQ(CodecStreamTell(s), 6);
  EXPECT_EQ(CodecStreamSeek(s, 7, 2), 0);  // any other origin counts from the start
  EXPECT_EQ(CodecStreamTell(s), 2);
  char c = 0;
  EXPECT_EQ(CodecStreamRead(s, &c, 1), 1);
  EXPECT_EQ(c, '2');
  EXPECT_EQ(CodecStreamClose(s), 1);
}

TEST(CodecFileStream, FilesBeyondSignedThirtyTwoBitsAreNotMisreported) {
  TempDir dir;
  const std::string native = dir.Native("huge.bin");
  WriteAll(native, "BM");
  fs::resize_file(native, (uint64_t{1} << 32) + 100);  // sparse: low 32 bits would say 100
  const std::wstring path = dir.File("huge.bin");
  CodecStream* s = CodecStreamOpenFile(path.c_str(), CodecStreamModeRead);
  ASSERT_NE(s, nullptr);
  // The size does not fit a signed 32-bit result, so -1 is returned instead of the low half, 100.
  EXPECT_EQ(CodecStreamGetSize(s), -1);
  EXPECT_EQ(CodecStreamSeek(s, CodecSeekEnd, 0), -1);
  // The failed seek to the end must leave the position at 0, because the read after it expects the
  // first bytes.
  EXPECT_EQ(CodecStreamTell(s), 0);
  char b[2] = {};
  EXPECT_EQ(CodecStreamRead(s, b, 2), 2);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(CodecStreamClose(s), 1);
}

TEST(CodecFileStream, WidePathsReachTheFileSystemAsUtf8) {
  TempDir dir;
  // The last character lies above U+FFFF, so it takes two units where wchar_t has 16 bits and one
  // where it has 32; both must end up as the same four UTF-8 bytes.
  const std::wstring path = dir.File("") + L"/Caf\u00E9 \u4EBA\u50CF \U0001F600.jpg";
  CodecStream* s = CodecStreamOpenFile(path.c_str(), CodecStreamModeCreate);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(CodecStreamWrite(s, "x", 1), 1);
  EXPECT_EQ(CodecStreamClose(s), 1);
  EXPECT_TRUE(
      fs::exists(fs::path(dir.Native("")) / "Caf\xC3\xA9 \xE4\xBA\xBA\xE5\x83\x8F \xF0\x9F\x98\x80.jpg"));
}

TEST(CodecWriteBehindStream, ManySmallWritesReachTheFile) {
  TempDir dir;
  const std::wstring path = dir.File("wb.bin");
  CodecStream* s = CodecStreamOpenFile(path.c_str(), CodecStreamModeWriteBehind);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(CodecStreamGetKind(s), CodecStreamKindWriteBehind);
  const auto data = Pattern(300000);
  for (size_t at = 0; at < data.size(); at += 1000) {
    ASSERT_EQ(CodecStreamWrite(s, data.data() + at, 1000), 1000);
  }
  // The position includes bytes that are still in a buffer, so it does not depend on how far the
  // writer has got.
  EXPECT_EQ(CodecStreamTell(s), 300000);
  uint8_t b;
  EXPECT_EQ(CodecStreamRead(s, &b, 1), 0);  // write only
  EXPECT_EQ(CodecStreamClose(s), 1);
  EXPECT_EQ(ReadAll(dir.Native("wb.bin")), data);
}

TEST(CodecWriteBehindStream, ASaveEndsOnAClockThatOnlyTheTestMoves) {
  // Headless tests run the program's timers on a hand-moved clock; a save made on such a test's
  // thread hands buffers to the writer and waits for it, which must not wait on that clock.
  TempDir dir;
  const std::wstring path = dir.File("clocked.bin");
  const auto data = Pattern(600000, 3);
  plat::ManualClock clock;
  // Declared after the clock it refers to, so it is destroyed first.
  plat::ScopedClock installed(clock);
  // The save runs on its own thread so that this one can time it. The future from std::async waits
  // for its task when destroyed, so a stuck save would hang the test unless the loop below
  // releases it.
  std::future<int32_t> save = std::async(std::launch::async, [&] {
    CodecStream* s = CodecStreamOpenFile(path.c_str(), CodecStreamModeWriteBehind);
    if (s == nullptr) return -1;
    for (size_t at = 0; at < data.size(); at += 1000) {
      // A short write ends the loop but still reaches the close, whose result goes back to the
      // test.
      if (CodecStreamWrite(s, data.data() + at, 1000) != 1000) break;
    }
    return CodecStreamClose(s);
  });
  // The future waits on a standard clock, so these ten seconds pass even though the installed
  // clock stands still.
  const bool done = save.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  // A save stuck on the clock is let go, so that the test ends.
  while (save.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) clock.Advance(3600000);
  EXPECT_TRUE(done) << "the save waited on the timers' clock";
  EXPECT_EQ(save.get(), 1);
  EXPECT_EQ(ReadAll(dir.Native("clocked.bin")), data);
}

TEST(CodecWriteBehindStream, LargeWritesBypassAndSeeksDrain) {
  TempDir dir;
  const std::wstring path = dir.File("big.bin");
  CodecStream* s = CodecStreamOpenFile(path.c_str(), CodecStreamModeWriteBehind);
  ASSERT_NE(s, nullptr);
  // Different seeds make the two blocks differ, so a large write that overtook the buffered head
  // would show in the final comparison.
  const auto head = Pattern(5000, 7);
  const auto big = Pattern(200000, 9);
  EXPECT_EQ(CodecStreamWrite(s, head.data(), 5000), 5000);
  EXPECT_EQ(CodecStreamWrite(s, big.data(), 200000), 200000);
  EXPECT_EQ(CodecStreamGetSize(s), 205000);
  EXPECT_EQ(CodecStreamTell(s), 205000);
  // Seek back and patch the first bytes, as an encoder fixing up its header.
  EXPECT_EQ(CodecStreamSeek(s, CodecSeekStart, 0), 0);
  EXPECT_EQ(CodecStreamTell(s), 0);
  // The patch replaces bytes in place. Data still buffered has to be written at its old offset
  // before the position moves, or it would land on the header.
  EXPECT_EQ(CodecStreamWrite(s, "HDR!", 4), 4);
  EXPECT_EQ(CodecStreamSeek(s, CodecSeekEnd, 0), 0);
  EXPECT_EQ(CodecStreamTell(s), 205000);
  EXPECT_EQ(CodecStreamFlush(s), 1);
  EXPECT_EQ(CodecStreamClose(s), 1);
  auto expected = head;
  expected.insert(expected.end(), big.begin(), big.end());
  std::copy_n("HDR!", 4, expected.begin());
  EXPECT_EQ(ReadAll(dir.Native("big.bin")), expected);
}

TEST(CodecWriteBehindStream, AFailedWriteStopsTheStream) {
  // Every write to this device fails as if the disk were full.
  if (!fs::exists("/dev/full")) SKIP_OR_FAIL_MISSING("no /dev/full");
  CodecStream* s = CodecStreamOpenFile(L"/dev/full", CodecStreamModeWriteBehind);
  ASSERT_NE(s, nullptr);
  const auto data = Pattern(1000);
  // Starts above 0 so that the loop is entered. The writer works behind the caller, so early
  // writes can still return 1000 although their bytes are lost.
  int32_t last = 1000;
  // Fill more than three buffers: the writer fails on the first and the stream stops.
  for (int i = 0; i < 600 && last != 0; ++i) last = CodecStreamWrite(s, data.data(), 1000);
  EXPECT_EQ(last, 0);
  // The failure is permanent: even a write small enough to fit a buffer is refused, and flush,
  // size and close report it as well.
  EXPECT_EQ(CodecStreamWrite(s, data.data(), 10), 0);
  EXPECT_EQ(CodecStreamFlush(s), 0);
  EXPECT_EQ(CodecStreamGetSize(s), -1);
  EXPECT_EQ(CodecStreamClose(s), 0);  // lost data is never reported as success
}

}  // namespace
