// The repaint list's block pool, bitmap resampling, the EDID parser and the capability check.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "ui/render/Capability.h"
#include "ui/render/MonitorInfo.h"
#include "ui/render/SmallBlockPool.h"

namespace {

using namespace PubQuillon;

// ---- The draw-order pool ----

std::vector<Object*>* g_rendered = nullptr;  // elements asked to render, in call order
std::vector<Object*> g_skip;                 // these answer 0

// Answers 1 unless the element is in g_skip. The call is logged first, so rendered also holds the
// elements that answered 0. The pool takes a plain function here, which is why its state lives in
// globals rather than in the fixture.
int32_t Renderer(Object* e) {
  g_rendered->push_back(e);
  return std::find(g_skip.begin(), g_skip.end(), e) == g_skip.end() ? 1 : 0;
}

// The pool under test appends its result to out, while rendered records the order in which the
// callback ran.
class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_rendered = &rendered;
    // The list is global and outlives each fixture object, so an entry left by an earlier test
    // would make the callback answer 0 for an address that is reused.
    g_skip.clear();
  }
  Object o[4];
  std::vector<Object*> out, rendered;
};

TEST_F(PoolTest, ParentsComeBeforeChildrenAndInnermostLayersRenderFirst) {
  {
    // The inner scope destroys the pool before the lists are compared, so whatever its destructor
    // delivers is already in them.
    SmallBlockPool pool(&out, &Renderer);
    pool.AddElement(&o[0]);  // root
    pool.AddElement(&o[1]);  // child
    pool.AddElement(&o[2]);  // grandchild
    pool.PopElement();
    pool.PopElement();
    pool.PopElement();
    pool.PopElement();  // on an empty stack: nothing
  }
  EXPECT_EQ(out, (std::vector<Object*>{&o[0], &o[1], &o[2]}));
  // The callback runs from the deepest element outwards, the exact reverse of the output order for
  // this single chain.
  EXPECT_EQ(rendered, (std::vector<Object*>{&o[2], &o[1], &o[0]}));
}

TEST_F(PoolTest, ElementsRecordedTwiceAreOutputOnceAndThoseWithNothingToDoLeave) {
  g_skip = {&o[1]};
  {
    SmallBlockPool pool(&out, &Renderer);
    pool.AddElement(&o[3]);
    // RecordElement adds an edge from the element on top of the stack without pushing the new one,
    // so the single PopElement below takes o[3] off and o[0] then starts as a root of its own.
    pool.RecordElement(&o[1]);
    pool.PopElement();
    pool.AddElement(&o[0]);
    pool.RecordElement(&o[1]);  // a second edge to the same element
    pool.PopElement();
  }
  // Round one: the elements nobody contains (ascending address); round two: o[1].
  std::vector<Object*> expected{std::min(&o[0], &o[3]), std::max(&o[0], &o[3])};
  // o[1] answers 0 and so is absent although two parents refer to it; both parents stay because
  // they answer 1.
  EXPECT_EQ(out, expected);
}

TEST_F(PoolTest, BlocksHoldNinetyNineEdgesEach) {
  SmallBlockPool pool(nullptr, nullptr);
  std::vector<Object> many(250);
  pool.AddElement(&o[0]);
  for (Object& e : many) pool.RecordElement(&e);
  // Two blocks hold 198 edges, too few for the 250 recorded; the third brings the room to 297.
  EXPECT_EQ(pool.GetBlockCount(), 3);
}

// ---- Resampling ----

std::vector<uint8_t> Dib(int w, int h, int bits, DibRecord* rec) {
  rec->width = w;
  rec->height = h;
  rec->bitCount = bits;
  std::vector<uint8_t> data(static_cast<size_t>(rec->Stride()) * h);
  // The pointer outlives this function because returning the vector moves or elides it, leaving
  // its heap buffer in place. The caller must keep the returned vector alive, and not resize it,
  // for as long as the record is used.
  rec->bits = data.data();
  return data;
}

TEST(ResampleTest, HalfScaleTakesEverySecondPixelAndEnlargementsRepeatTheEdges) {
  DibRecord src, half, big;
  auto s = Dib(4, 4, 32, &src);
  for (int i = 0; i < 16; ++i) {
    // Rows are bottom-up: image row y is memory row 3 - y.
    const int x = i % 4, y = i / 4;
    uint8_t* p = &s[static_cast<size_t>((3 - y) * src.Stride() + x * 4)];
    // The first channel encodes the position, so a single byte tells which source pixel was taken:
    // 20 is column 2 of row 0, 33 is column 3 of row 3.
    p[0] = static_cast<uint8_t>(10 * x + y);
    p[1] = 7;
    p[2] = 9;
    p[3] = 255;
  }
  auto h = Dib(2, 2, 32, &half);
  ResampleDib(&half, src, 0.5);
  EXPECT_EQ(h[static_cast<size_t>(1 * half.Stride())], 0);       // image (0, 0) = source (0, 0)
  EXPECT_EQ(h[static_cast<size_t>(1 * half.Stride() + 4)], 20);  // image (1, 0) = source (2, 0)
  EXPECT_EQ(h[0], 2);                                            // image (0, 1) = source (0, 2)
  auto b = Dib(8, 8, 24, &big);
  ResampleDib(&big, src, 2.0);
  // Bottom-right: past the last source column and row the samples repeat them.
  EXPECT_EQ(b[static_cast<size_t>(7 * 3)], 33);
  DibColour c;
  SampleDibBilinear(src, -0.5, 0, &c);  // a negative position blends in transparent white
  // Halfway between nothing and an alpha of 255 is 127.5, which rounds up to 128.
  EXPECT_EQ(c.alpha, 128);
}

// ---- EDID ----

std::filesystem::path ScratchFolder(const char* what) {
  // The counter keeps folders apart within one run. rand() is unseeded and repeats its sequence in
  // the next run, hence the removal of leftovers below. The folder itself is not created here.
  static int serial = 0;
  auto p =
      std::filesystem::temp_directory_path() /
      (std::string("lumetrix-") + what + "-" + std::to_string(std::rand()) + "-" + std::to_string(++serial));
  std::filesystem::remove_all(p);
  return p;
}

// Builds a 128-byte base block with the size in whole centimetres at bytes 21 and 22. The detailed
// timing is the same whatever the arguments, so a refusal of Edid(0, 0) comes from the centimetre
// size alone.
std::vector<uint8_t> Edid(uint8_t widthCm, uint8_t heightCm) {
  std::vector<uint8_t> e(128, 0);
  const uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  std::copy(header, header + 8, e.begin());
  e[21] = widthCm;
  e[22] = heightCm;
  uint8_t* d = &e[54];  // first detailed timing: 1920x1080, 527x296 mm
  // The pixel clock, low byte first; in EDID a zero here would mark the entry as a descriptor
  // instead of a timing.
  d[0] = 0x02;
  d[1] = 0x3A;
  d[2] = 1920 & 0xFF;
  // The upper four bits of a 12-bit size go in the high nibble: 1920 is 0x780, so 0x80 is stored
  // in d[2] and 0x70 here.
  d[4] = (1920 >> 8) << 4;
  d[5] = 1080 & 0xFF;
  d[7] = (1080 >> 8) << 4;
  d[12] = 527 & 0xFF;
  d[13] = 296 & 0xFF;
  // Both upper parts share one byte: 527 is 0x20F and 296 is 0x128, which gives 0x21.
  d[14] = static_cast<uint8_t>(((527 >> 8) << 4) | (296 >> 8));
  return e;
}

TEST(EdidTest, ParsesSizesAndRefusesImpossibleOnes) {
  MonitorInfo info;
  auto good = Edid(53, 30);
  ASSERT_EQ(ParseEdid(good.data(), good.size(), &info), 1);
  EXPECT_EQ(info.flags, kMonitorSizeValid | kMonitorTimingValid);
  EXPECT_EQ(info.widthMm, 530);
  EXPECT_EQ(info.nativeWidth, 1920);
  EXPECT_EQ(info.nativeHeight, 1080);
  EXPECT_EQ(info.imageWidthMm, 527);
  EXPECT_EQ(info.imageHeightMm, 296);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } refused[] = {{"a projector: 0 cm", Edid(0, 0)},
                 {"160 cm wide", Edid(160, 90)},
                 {"short block", std::vector<uint8_t>(good.begin(), good.begin() + 100)},
                 {"no header", std::vector<uint8_t>(128, 0)}};
  for (const Case& c : refused) {
    MonitorInfo m;
    EXPECT_EQ(ParseEdid(c.bytes.data(), c.bytes.size(), &m), 0) << c.what;
    // A refusal must also leave the flags clear, so that no half-parsed size looks valid.
    EXPECT_EQ(m.flags, 0u) << c.what;
  }
}

TEST(EdidTest, TheFirstConnectedDrmOutputWithAnEdidIsRead) {
  const std::filesystem::path root = ScratchFolder("edid");
  // Mimics the Linux DRM class directory: one folder per connector, holding a status text and the
  // raw EDID bytes.
  auto output = [&](const char* name, const char* status, const std::vector<uint8_t>& edid) {
    std::filesystem::create_directories(root / name);
    std::ofstream(root / name / "status") << status << "\n";
    std::ofstream(root / name / "edid", std::ios::binary)
        .write(reinterpret_cast<const char*>(edid.data()), static_cast<std::streamsize>(edid.size()));
  };
  output("card0-DP-1", "disconnected", Edid(60, 34));
  output("card0-HDMI-A-1", "connected", Edid(0, 0));  // a projector: refused, the search stops
  MonitorInfo info;
  EXPECT_EQ(MonitorEdidInfo(1280, 1024, &info, root.string()), 0);
  // The rectangle comes from the size passed in, so it is valid even when the EDID is refused.
  EXPECT_EQ(info.flags, kMonitorRectValid);
  EXPECT_EQ(info.monitorWidth, 1280);
  std::filesystem::remove_all(root / "card0-HDMI-A-1");
  output("card0-eDP-1", "connected", Edid(31, 17));
  EXPECT_EQ(MonitorEdidInfo(1280, 1024, &info, root.string()), 1);
  // 310 is the new panel's 31 cm; 600 would mean that the disconnected output had been read.
  EXPECT_EQ(info.widthMm, 310);
  EXPECT_EQ(info.flags, kMonitorRectValid | kMonitorSizeValid | kMonitorTimingValid);
  std::filesystem::remove_all(root);
}

// ---- The capability check ----

TEST(CapabilityTest, TheAnswerNeedsAccelerationAndAQuarterGigabyte) {
  struct Case {
    uint32_t ram;
    int32_t acceleration;
    int32_t expected;
  } cases[] = {{0, 1, 0}, {512, 1, 1}, {249, 1, 0}, {250, 1, 1}, {4095, 0, 0}};
  for (const Case& c : cases) {
    // The limit lies between 249 and 250 MiB, and ample memory does not make up for missing
    // acceleration. The last value is the wait in milliseconds.
    CapabilityCheck check({[&] { return c.ram; }, [&] { return c.acceleration; }, 5000});
    EXPECT_EQ(check.IsGraphicsCapable(), c.expected) << c.ram << " " << c.acceleration;
  }
}

TEST(CapabilityTest, AdapterMemoryComesFromTheDrmCards) {
  const std::filesystem::path root = ScratchFolder("vram");
  auto card = [&](const char* name, const char* bytes) {
    std::filesystem::create_directories(root / name / "device");
    std::ofstream(root / name / "device" / "mem_info_vram_total") << bytes << "\n";
  };
  // The scratch folder does not exist yet at this point, and the query must answer 0 for that too.
  EXPECT_EQ(QueryLargestAdapterRamMiB(root.string()), 0u);  // no adapter at all
  card("card0", "134217728");                               // 128 MiB
  card("card1", "536870912");                               // 512 MiB
  EXPECT_EQ(QueryLargestAdapterRamMiB(root.string()), 512u);
  card("card2", "68719476736");  // 64 GiB reported as a 32-bit count: 0xFFFFFFFF bytes
  // The count is capped, not wrapped: 64 GiB is a multiple of 2^32 and would wrap to 0, leaving
  // 512 as the largest. 0xFFFFFFFF bytes divided by 2^20 and rounded down gives 4095.
  EXPECT_EQ(QueryLargestAdapterRamMiB(root.string()), 4095u);
  std::filesystem::remove_all(root);
  EXPECT_EQ(TestVideoAcceleration("llvmpipe (LLVM 15.0.6, 256 bits)"), 0);
  EXPECT_EQ(TestVideoAcceleration("Mesa Intel(R) UHD Graphics 620"), 1);
}

TEST(CapabilityTest, AHangingWorkerGivesZeroAndWritesIntoLiveStateLater) {
  // The worker reads this flag by reference, so it has to stay alive until the worker has left its
  // loop; the pause at the end of the test gives it time for that.
  std::atomic<bool> release{false};
  auto check = std::make_unique<CapabilityCheck>(CapabilityQueries{[&] {
                                                                     while (!release)
                                                                       std::this_thread::sleep_for(
                                                                           std::chrono::milliseconds(1));
                                                                     return 1024u;
                                                                   },
                                                                   [] { return 1; }, 20});
  EXPECT_EQ(check->IsGraphicsCapable(), 0);  // both results still 0 after the wait
  check.reset();                             // the checker goes; the worker still runs
  release = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // it finishes into its shared state
}

}  // namespace
