// Broken and unusual streams: errors are reported, decoding never crashes, hangs or writes
// outside the planes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codec/jpeg/tests/JpegTestUtil.h"

using namespace jpegtest;

namespace {

JpegStatus CreateOnly(std::vector<uint8_t> data) {
  MemStream ms(data);
  JpegDecoderCreateParams p{};
  p.stream = ms.s;
  JpegDecoder* d = nullptr;
  JpegStatus st = JpegDecoderCreate(&d, &p);
  if (d) JpegDecoderDestroy(d);
  return st;
}

// Offset of the first byte after the marker segment `code` (its header included).
size_t FindSegment(const std::vector<uint8_t>& f, int code) {
  for (size_t i = 2; i + 3 < f.size();) {
    if (f[i] != 0xFF) return 0;
    if (f[i + 1] == code) return i;
    i += 2 + (size_t(f[i + 2]) << 8 | f[i + 3]);
  }
  return 0;
}

size_t EntropyStart(const std::vector<uint8_t>& f) {
  size_t sos = FindSegment(f, 0xDA);
  return sos + 2 + (size_t(f[sos + 2]) << 8 | f[sos + 3]);
}

}  // namespace

TEST(JpegRobustness, TruncatedEntropyDataDecodesWithMidGreyAndAnError) {
  auto file = Cjpeg(MakePhoto(64, 64, 3), "-grayscale");
  Planes whole;
  ASSERT_EQ(DecodeOurs(file, 1, whole), JpegOk);
  auto cut = file;
  cut.resize(EntropyStart(file) + (file.size() - EntropyStart(file)) / 2);
  Planes part;
  EXPECT_EQ(DecodeOurs(cut, 1, part), JpegBadData);
  // The first rows survive, the last row of blocks is mid-grey.
  for (int x = 0; x < 64; ++x) EXPECT_EQ(part.p[0][x], whole.p[0][x]);
  for (int x = 0; x < 64; ++x) EXPECT_EQ(part.p[0][63 * 64 + x], 128);
}

TEST(JpegRobustness, CorruptSegmentResynchronisesAtTheNextRestart) {
  auto file = Cjpeg(MakePhoto(64, 64, 3), "-grayscale -restart 1B");
  Planes whole;
  ASSERT_EQ(DecodeOurs(file, 1, whole), JpegOk);
  // Damage the first restart interval (a restart marker after every MCU row of 8 blocks).
  // Sixteen 1-bits form no luma DC code.
  auto bad = file;
  size_t at = EntropyStart(file);
  bad[at] = 0xFF;
  bad[at + 1] = 0x00;
  bad[at + 2] = 0xFF;
  bad[at + 3] = 0x00;
  Planes got;
  EXPECT_EQ(DecodeOurs(bad, 1, got), JpegBadData);
  // The last block row, far behind the damage, decodes as before.
  for (int x = 0; x < 64; ++x) EXPECT_EQ(got.p[0][60 * 64 + x], whole.p[0][60 * 64 + x]);
}

TEST(JpegRobustness, DcCategoryAboveFifteenIsAFormatError) {
  // A hand-made 8 x 8 grey stream whose DC table gives the symbol 16 for code "0".
  std::vector<uint8_t> f = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
  for (int i = 0; i < 64; ++i) f.push_back(1);
  std::vector<uint8_t> tail = {
      0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00,
      // DC table 0: one code of length 1, symbol 16
      0xFF, 0xC4, 0x00, 0x14, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16,
      // AC table 0: one code of length 1, symbol 0 (EOB)
      0xFF, 0xC4, 0x00, 0x14, 0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xDA, 0x00, 0x08,
      0x01, 0x01, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00, 0xFF, 0xD9};
  f.insert(f.end(), tail.begin(), tail.end());
  Planes p;
  EXPECT_EQ(DecodeOurs(f, 1, p), JpegBadData);
  for (uint8_t v : p.p[0]) EXPECT_EQ(v, 128);
}

TEST(JpegRobustness, UndefinedQuantisationSlotDecodesMidGreyAndIsReported) {
  // Luma uses slot 0; the chroma components name slot 2, which no DQT defines.
  auto file = Cjpeg(MakePhoto(16, 16, 1), "-sample 1x1");
  size_t sof = FindSegment(file, 0xC0);
  ASSERT_GT(sof, 0u);
  file[sof + 10 + 3 * 1 + 2] = 2;  // second component's Tq
  file[sof + 10 + 3 * 2 + 2] = 2;
  Planes p;
  EXPECT_EQ(DecodeOurs(file, 1, p), JpegBadData);
  for (uint8_t v : p.p[1]) EXPECT_EQ(v, 128);
  for (uint8_t v : p.p[2]) EXPECT_EQ(v, 128);
}

TEST(JpegRobustness, HeaderErrorsAreReported) {
  auto good = Cjpeg(MakePhoto(16, 16, 1), "-sample 2x2");
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    JpegStatus expected;
  };
  std::vector<Case> cases;
  auto withByte = [&](size_t at, uint8_t v) {
    auto f = good;
    f[at] = v;
    return f;
  };
  size_t sof = FindSegment(good, 0xC0), dht = FindSegment(good, 0xC4), sos = FindSegment(good, 0xDA);
  cases.push_back({"12-bit precision", withByte(sof + 4, 12), JpegBadData});
  cases.push_back({"lossless", withByte(sof + 1, 0xC3), JpegUnsupported});
  cases.push_back({"arithmetic", withByte(sof + 1, 0xC9), JpegUnsupported});
  cases.push_back({"zero width",
                   [&] {
                     auto f = withByte(sof + 7, 0);
                     f[sof + 8] = 0;
                     return f;
                   }(),
                   JpegBadData});
  cases.push_back({"oversized SOF length", withByte(sof + 3, 0xFF), JpegBadData});
  cases.push_back({"oversized DHT length",
                   [&] {
                     auto f = withByte(dht + 2, 0xFF);
                     return f;
                   }(),
                   JpegBadData});
  cases.push_back({"DHT counts above the segment", withByte(dht + 5 + 15, 200), JpegBadData});
  cases.push_back({"scan component not in frame", withByte(sos + 5, 9), JpegBadData});
  cases.push_back({"no DHT",
                   [&] {
                     auto f = good;
                     f[dht + 1] = 0xFE;  // the DHT becomes a comment
                     return f;
                   }(),
                   JpegBadData});
  cases.push_back({"two SOI",
                   [&] {
                     auto f = good;
                     f.insert(f.begin() + 2, {0xFF, 0xD8});
                     return f;
                   }(),
                   JpegBadData});
  cases.push_back(
      {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + long(sof + 6)), JpegBadData});
  cases.push_back({"empty", {}, JpegBadData});
  for (auto& c : cases) EXPECT_EQ(CreateOnly(c.data), c.expected) << c.what;
  EXPECT_EQ(CreateOnly(good), JpegOk);
}

TEST(JpegRobustness, BitFlipsAndCutsNeverCrash) {
  for (const char* opt : {"-sample 2x2 -restart 1", "-progressive -sample 2x1", "-grayscale"}) {
    auto good = Cjpeg(MakePhoto(40, 24, 2), opt);
    uint32_t seed = 7;
    for (int n = 0; n < 150; ++n) {
      auto f = good;
      for (int k = 0; k < 3; ++k) {
        seed = seed * 1103515245u + 12345u;
        size_t at = (seed >> 8) % f.size();
        f[at] ^= uint8_t(1u << ((seed >> 4) & 7));
      }
      if (n % 5 == 0) f.resize((seed >> 3) % f.size());
      for (int scale : {1, 8}) {
        Planes p;
        JpegStatus st = DecodeOurs(f, scale, p, n % 2 ? 8 : 0);
        EXPECT_NE(st, -1) << "wrote outside the plane: " << opt << " " << n;
      }
    }
  }
}

TEST(JpegRobustness, ReplacedHuffmanTablesAreFreed) {
  // A stream that redefines DHT 40 times; with the allocation hook the live blocks stay few.
  auto good = Cjpeg(MakePhoto(16, 16, 1), "-grayscale");
  size_t dht = FindSegment(good, 0xC4);
  size_t len = 2 + (size_t(good[dht + 2]) << 8 | good[dht + 3]);
  std::vector<uint8_t> seg(good.begin() + long(dht), good.begin() + long(dht + len));
  auto f = good;
  for (int i = 0; i < 40; ++i) f.insert(f.begin() + long(dht), seg.begin(), seg.end());
  struct Count {
    int live = 0, peak = 0;
  } count;
  auto alloc = [](void* u, int32_t size) -> void* {
    auto* c = static_cast<Count*>(u);
    if (++c->live > c->peak) c->peak = c->live;
    return std::malloc(size_t(size));
  };
  auto release = [](void* u, void* b) {
    --static_cast<Count*>(u)->live;
    std::free(b);
  };
  MemStream ms(f);
  JpegDecoderCreateParams p{};
  p.stream = ms.s;
  p.allocUser = &count;
  p.allocHook = alloc;
  p.freeHook = release;
  JpegDecoder* d = nullptr;
  ASSERT_EQ(JpegDecoderCreate(&d, &p), JpegOk);
  EXPECT_LT(count.peak, 12);
  JpegDecoderDestroy(d);
  EXPECT_EQ(count.live, 0);
}

TEST(JpegRobustness, HiddenStampIsClippedToThePlane) {
  auto good = Cjpeg(MakePhoto(48, 40, 1), "-grayscale");
  // The signature right after a comment segment: the marker search starts on its 0x01.
  std::vector<uint8_t> stamp = {0xFF, 0xFE, 0x00, 0x03, 'x', 0x01, 'L', 'M', 'X', '-', 'S',
                                'T',  'A',  'M',  'P',  '-', '5',  'A', 'C', '3', '9', '6'};
  auto f = good;
  f.insert(f.begin() + 2, stamp.begin(), stamp.end());
  Planes plain, marked, small;
  ASSERT_EQ(DecodeOurs(good, 1, plain), JpegOk);
  ASSERT_EQ(DecodeOurs(f, 1, marked), JpegOk);
  EXPECT_NE(plain.p[0], marked.p[0]);
  // Rows far from the centre are untouched.
  for (int x = 0; x < 48; ++x) EXPECT_EQ(marked.p[0][x], plain.p[0][x]);
  // At 1/8 the plane is 6 x 5: the stamp is clipped, nothing outside the plane is written.
  EXPECT_EQ(DecodeOurs(f, 8, small), JpegOk);
}

// Inputs the fuzzer once broke on (a scan header after the image of a single-scan stream that
// named missing tables; a positioned run over several rows of a multi-scan stream).
#include <dirent.h>

#include "fuzz/jpeg/JpegDecoderExercise.h"

TEST(JpegRobustness, FuzzFindingsReplayCleanly) {
  std::string dir = std::string(LUMETRIX_TESTDATA) + "/codec/jpeg/fuzz";
  DIR* d = opendir(dir.c_str());
  ASSERT_NE(d, nullptr);
  int n = 0;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    auto bytes = ReadFile(dir + "/" + e->d_name);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(ExerciseJpegDecoder(bytes.data(), bytes.size()), 0);
    ++n;
  }
  closedir(d);
  EXPECT_GE(n, 2);
}

// More blocks than the hook's 18 slots: the rest come from the heap, and everything goes back
// to where it came from. Stream access through the stream hook reads the same bytes.
TEST(JpegRobustness, HooksServeAllocationAndStreamAccess) {
  auto file = Cjpeg(MakePhoto(48, 40, 5), "-progressive -sample 2x2");
  Planes plain;
  ASSERT_EQ(DecodeOurs(file, 1, plain), JpegOk);
  struct Ctx {
    int live = 0, total = 0;
    std::vector<uint8_t>* data;
    int64_t pos = 0;
  } ctx{0, 0, &file, 0};
  static Ctx* g = nullptr;
  g = &ctx;
  auto alloc = [](void* u, int32_t size) -> void* {
    auto* c = static_cast<Ctx*>(u);
    ++c->live;
    ++c->total;
    return std::malloc(size_t(size));
  };
  auto release = [](void* u, void* b) {
    --static_cast<Ctx*>(u)->live;
    std::free(b);
  };
  auto io = [](int32_t op, CodecStream*, void* args) -> int32_t {
    Ctx& c = *g;
    if (op == JpegStreamRead) {
      auto* a = static_cast<JpegStreamIoArgs*>(args);
      int64_t n = std::min<int64_t>(a->count, int64_t(c.data->size()) - c.pos);
      if (n <= 0) return 0;
      std::memcpy(a->buffer, c.data->data() + c.pos, size_t(n));
      c.pos += n;
      return int32_t(n);
    }
    if (op == JpegStreamSeek) {
      auto* a = static_cast<JpegStreamSeekArgs*>(args);
      c.pos = a->origin == 0 ? a->offset : int64_t(c.data->size()) + a->offset;
      return 0;
    }
    if (op == JpegStreamTell) return int32_t(c.pos);
    return 0;
  };
  JpegDecoderCreateParams p{};
  p.streamHook = io;
  p.allocUser = &ctx;
  p.allocHook = alloc;
  p.freeHook = release;
  JpegDecoder* d = nullptr;
  ASSERT_EQ(JpegDecoderCreate(&d, &p), JpegOk);
  EXPECT_EQ(ctx.live, 18);
  std::vector<uint8_t> y(48 * 48), cb(24 * 24), cr(24 * 24);
  uint8_t* planes[3] = {y.data(), cb.data(), cr.data()};
  int32_t strides[3] = {48, 24, 24}, rows = 40;
  ASSERT_EQ(JpegDecoderReadRows(d, planes, strides, nullptr, &rows), JpegOk);
  JpegDecoderDestroy(d);
  EXPECT_EQ(ctx.live, 0);
  for (int r = 0; r < 40; ++r)
    for (int x = 0; x < 48; ++x) ASSERT_EQ(y[size_t(r) * 48 + x], plain.p[0][size_t(r) * 48 + x]);
  g = nullptr;
}
