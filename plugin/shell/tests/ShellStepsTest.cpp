// The filter module's steps on a record the test fills itself: handles, the memory stated at prepare,
// the rectangle helpers, the display rendering in tiles, the composite over white, the write-back and
// the property list.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "plugin/shell/FilterShell.h"
#include "plugin/shell/PluginResources.h"

struct PSHandleRecord {
  std::vector<uint8_t> bytes;
};
struct PSBufferRecord {
  std::vector<uint8_t> bytes;
};

namespace LumetrixShell {
namespace {

std::vector<std::unique_ptr<PSHandleRecord>> g_handles;
PSHandle NewHandle(int32_t size) {
  g_handles.push_back(std::make_unique<PSHandleRecord>());
  g_handles.back()->bytes.assign(static_cast<size_t>(size), 0xEE);
  return g_handles.back().get();
}
uint8_t* LockHandle(PSHandle h, PSBoolean) {
  return h->bytes.data();
}
void UnlockHandle(PSHandle) {}
PSOSErr AllocateBuffer(int32_t size, PSBufferID* b) {
  *b = new PSBufferRecord{std::vector<uint8_t>(static_cast<size_t>(size))};
  return kNoErr;
}
uint8_t* LockBuffer(PSBufferID b, PSBoolean) {
  return b->bytes.data();
}
void UnlockBuffer(PSBufferID) {}
void FreeBuffer(PSBufferID b) {
  delete b;
}

// One call's context over a record of the test's own.
class ShellSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    procs_ = {NewHandle, nullptr, nullptr, nullptr, LockHandle, UnlockHandle};
    buffers_ = {AllocateBuffer, LockBuffer, UnlockBuffer, FreeBuffer, nullptr};
    filter_.handleProcs = &procs_;
    filter_.bufferProcs = &buffers_;
    ShellContext& c = Context();
    c = ShellContext{};
    c.filter = &filter_;
    c.data = &data_;
    c.result = &result_;
  }
  void TearDown() override {
    UnlockHandles();
    Context() = ShellContext{};
    g_handles.clear();
  }
  PSFilterRecord filter_{};
  PSHandleProcs procs_{};
  PSBufferProcs buffers_{};
  intptr_t data_ = 0;
  int16_t result_ = 0;
};

TEST_F(ShellSteps, PrepareStatesNineBytesAPixelIn64Bits) {
  struct Case {
    int16_t v, h;
    int32_t maxSpace, want;
  };
  const Case cases[] = {
      {800, 1000, 100000000, 7200000},
      {800, 1000, 1000000, 1000000},          // the host's smaller offer stays
      {15000, 15000, INT32_MAX, 2025000000},  // close to the 32-bit limit
      {30000, 30000, INT32_MAX, INT32_MAX},   // 8.1e9 wrapped in 32 bits; the offer stays
      {32767, 32767, -1, -1},                 // the offer read as unsigned: all memory
  };
  for (const Case& c : cases) {
    filter_.imageSize = {c.v, c.h};
    filter_.maxSpace = c.maxSpace;
    filter_.bufferSpace = 99;
    DoPrepare();
    EXPECT_EQ(filter_.maxSpace, c.want) << c.v << "x" << c.h;
    EXPECT_EQ(filter_.bufferSpace, 0);
    UnlockHandles();
  }
}

TEST_F(ShellSteps, PrepareCreatesTheHandlesOnceAndKeepsThem) {
  DoPrepare();
  ASSERT_EQ(result_, kNoErr);
  ASSERT_NE(filter_.parameters, nullptr);
  ASSERT_NE(data_, 0);
  EXPECT_EQ(filter_.parameters->bytes, std::vector<uint8_t>(kShellParametersSize, 0));
  auto* data = reinterpret_cast<PSHandle>(data_);
  EXPECT_EQ(data->bytes, std::vector<uint8_t>{1});
  UnlockHandles();
  // A prepare with the handles there (the host's repeat) changes neither.
  std::memcpy(filter_.parameters->bytes.data(), "/a/b.ini", 9);
  data->bytes[0] = 0;
  DoPrepare();
  EXPECT_STREQ(reinterpret_cast<const char*>(filter_.parameters->bytes.data()), "/a/b.ini");
  EXPECT_EQ(data->bytes[0], 0);
}

TEST_F(ShellSteps, AboutWithoutTheEdition) {
  // Linked into the test program, the module's folder is the program's, which holds no edition.
  EXPECT_EQ(AboutVersionText(), "");
}

TEST_F(ShellSteps, LockingMissingHandlesFails) {
  LockHandles();
  EXPECT_EQ(result_, kFilterBadParameters);
}

TEST_F(ShellSteps, RectanglesIn16And32Bits) {
  SetOutRect({1, 2, 70000, 4});
  EXPECT_EQ(filter_.outRect.bottom, static_cast<int16_t>(70000 & 0xFFFF));
  filter_.filterRect = {0, 0, -2, 300};
  EXPECT_EQ(GetFilterRect().bottom, -2);  // widened with its sign

  PSBigDocument big{};
  big.PluginUsing32BitCoordinates = 1;
  big.filterRect32 = {0, 0, 70000, 5};
  filter_.bigDocumentData = &big;
  filter_.outRect = {9, 9, 9, 9};
  SetOutRect({0, 0, 70000, 5});
  EXPECT_EQ(big.outRect32.bottom, 70000);
  EXPECT_EQ(filter_.outRect.bottom, 9);  // the 16-bit field untouched
  EXPECT_EQ(GetFilterRect().bottom, 70000);
  big.inRect32 = big.maskRect32 = {1, 1, 1, 1};
  DoContinue();
  EXPECT_EQ(big.inRect32.bottom, 0);
  EXPECT_EQ(big.outRect32.right, 0);
  EXPECT_EQ(big.maskRect32.top, 0);
}

TEST_F(ShellSteps, UnknownSelectorOnlyUnlocks) {
  int16_t result = 7;
  intptr_t data = 0;
  PSFilterRecord filter{};
  for (int16_t selector : {int16_t{6}, int16_t{-1}}) {
    ENTRYPOINT(selector, &filter, &data, &result);
    EXPECT_EQ(result, 7);
    EXPECT_EQ(filter.parameters, nullptr);
  }
}

// The host's rows for FilterSetup's request: 4 planes in, 3 planes out.
std::vector<uint8_t> g_in, g_out;
PSFilterRecord* g_filter = nullptr;
PSOSErr DeliverRows() {
  const int32_t rows = g_filter->bigDocumentData->inRect32.bottom;
  g_filter->inRowBytes = 8;    // 2 pixels of 4 planes
  g_filter->outRowBytes = 12;  // 2 pixels of 3 planes and 6 bytes to spare
  g_in.resize(size_t{8} * rows);
  for (size_t i = 0; i < g_in.size(); ++i) g_in[i] = static_cast<uint8_t>(i % 251);
  g_out.assign(size_t{12} * rows, 0);
  g_filter->inData = g_in.data();
  g_filter->outData = g_out.data();
  return kNoErr;
}

// The output starts as the input's colour planes, row by row with each side's row length, over the
// whole 32-bit height.
TEST_F(ShellSteps, SetupRequestsTheImageAndCopiesItOut) {
  PSBigDocument big{};
  big.PluginUsing32BitCoordinates = 1;
  big.filterRect32 = {0, 0, 40000, 2};
  filter_.bigDocumentData = &big;
  filter_.planes = 4;
  filter_.inRowBytes = 8;
  filter_.advanceState = DeliverRows;
  g_filter = &filter_;
  ASSERT_EQ(FilterSetup(), kNoErr);
  EXPECT_EQ(big.inRect32.bottom, 40000);
  EXPECT_EQ(big.outRect32.bottom, 40000);
  EXPECT_EQ(big.maskRect32.right, 2);
  EXPECT_EQ(filter_.inHiPlane, 3);
  EXPECT_EQ(filter_.outHiPlane, 2);
  EXPECT_EQ(filter_.inputRate, 65536);
  EXPECT_EQ(filter_.maskPadding, 255);
  EXPECT_EQ(filter_.wantsAbsolute, 1);
  bool same = true;
  for (size_t y = 0; y < 40000 && same; ++y)
    for (size_t x = 0; x < 2; ++x)
      for (size_t k = 0; k < 3; ++k) same = same && g_out[y * 12 + x * 3 + k] == g_in[y * 8 + x * 4 + k];
  EXPECT_TRUE(same);
  EXPECT_EQ(g_out[6], 0);  // the output row's spare bytes untouched

  filter_.inRowBytes = 6;  // rows that are not a multiple of 4, on a host without padding
  EXPECT_EQ(FilterSetup(), kFilterBadParameters);
  g_filter = nullptr;
}

TEST_F(ShellSteps, CompositeOverWhite) {
  const uint8_t in[4][4] = {{255, 0, 0, 128}, {10, 20, 30, 0}, {1, 2, 3, 255}, {100, 200, 50, 64}};
  uint8_t out[12] = {};
  CompositeOverWhite(&in[0][0], 16, 4, 1, out, 12);
  const uint8_t want[12] = {255, 126, 126, 255, 255, 255, 1, 2, 3, 216, 241, 203};
  EXPECT_EQ(std::memcmp(out, want, 12), 0);
}

TEST_F(ShellSteps, MaskBlend) {
  struct Case {
    uint8_t source, result, m, want;
  };
  const Case cases[] = {
      {0, 255, 128, 128}, {255, 0, 128, 126}, {200, 55, 64, 163}, {0, 255, 1, 1}, {0, 255, 254, 254}};
  for (const Case& c : cases) EXPECT_EQ(MaskBlend(c.source, c.result, c.m), c.want) << int{c.m};
}

// A result narrower and shorter than the image: pixels beyond it keep the fill, the row's tail from
// the last whole result pixel on and every row below it are the source's.
TEST_F(ShellSteps, WriteBackOfASmallerResult) {
  MyApp::PluginExchangeRecord rec{};
  rec.width = 4;
  rec.height = 3;
  rec.sourceStride = 16;
  std::vector<uint8_t> source(48);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i);
  rec.sourceRows = source.data();
  rec.resultWidth = 1;
  rec.resultHeight = 2;
  rec.resultBytes = 8;
  uint8_t* result = MyApp::PluginBlockAlloc(8);
  const uint8_t bgr[8] = {30, 20, 10, 0, 60, 50, 40, 0};
  std::memcpy(result, bgr, 8);
  rec.resultRows = result;
  std::vector<uint8_t> out(3 * 12, 0);
  filter_.outData = out.data();
  filter_.outRowBytes = 12;
  Context().record = &rec;
  EXPECT_EQ(SetResPicDatatoPS(rec.resultRows), kNoErr);
  EXPECT_EQ(rec.resultRows, nullptr);
  // R = 4 bytes: the tail starts at byte 3.
  const std::vector<uint8_t> want = {10, 20, 30, 3,  4,  5,  6,  7,  8,  9,  10, 11,   // row 0
                                     40, 50, 60, 19, 20, 21, 22, 23, 24, 25, 26, 27,   // row 1
                                     32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43};  // row 2: the source
  EXPECT_EQ(out, want);

  // A result block smaller than its rows is refused, and freed.
  rec.resultRows = MyApp::PluginBlockAlloc(4);
  rec.resultBytes = 4;
  EXPECT_EQ(SetResPicDatatoPS(rec.resultRows), kFilterBadParameters);
  EXPECT_EQ(rec.resultRows, nullptr);
  Context().record = nullptr;
}

// The host draws each tile into the bitmap's top-left corner; the module moves it into place.
int32_t g_draws = 0;
PSOSErr DrawTile(const PSPixelMap* map, const PSVRect* src, int32_t dstRow, int32_t dstCol, void* context) {
  ++g_draws;
  auto* bitmap = static_cast<PSDisplayBitmap*>(context);
  const auto* base = static_cast<const uint8_t*>(map->baseAddr);
  for (int32_t y = src->top; y < src->bottom; ++y) {
    uint8_t* row = bitmap->pixels + int64_t{bitmap->height - 1 - (dstRow + y - src->top)} * bitmap->stride;
    for (int32_t x = src->left; x < src->right; ++x) {
      const uint8_t* p = base + int64_t{y} * map->rowBytes + 3 * x;
      uint8_t* d = row + 3 * (dstCol + x - src->left);
      d[0] = p[2], d[1] = p[1], d[2] = p[0];
    }
  }
  return kNoErr;
}

TEST_F(ShellSteps, DisplayRenderingInScreenSizedTiles) {
  struct Case {
    int32_t width, height, tileWidth, tileHeight, tiles;
  };
  const Case cases[] = {{5000, 3000, 1920, 1080, 9}, {7, 5, 3, 2, 9}, {1, 1, 1920, 1080, 1}};
  filter_.displayPixels = DrawTile;
  filter_.imageMode = kModeRGBColor;
  for (const Case& c : cases) {
    const int32_t rowBytes = c.width * 3;
    std::vector<uint8_t> rows(static_cast<size_t>(rowBytes) * c.height);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 31 + i / 977);
    g_draws = 0;
    int32_t tiles = 0;
    uint8_t* bitmap =
        RenderForDisplay(rows.data(), rowBytes, c.width, c.height, c.tileWidth, c.tileHeight, &tiles);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(tiles, c.tiles);
    EXPECT_EQ(g_draws, c.tiles);
    // The bitmap equals the whole image drawn at once.
    const int64_t stride = MyApp::PluginRowStride(c.width);
    bool same = true;
    for (int32_t y = 0; y < c.height && same; ++y)
      for (int32_t x = 0; x < c.width && same; ++x) {
        const uint8_t* d = bitmap + (c.height - 1 - y) * stride + 3 * x;
        const uint8_t* s = rows.data() + int64_t{y} * rowBytes + 3 * x;
        same = d[0] == s[2] && d[1] == s[1] && d[2] == s[0];
      }
    EXPECT_TRUE(same) << c.width << "x" << c.height;
    MyApp::PluginBlockFree(bitmap);
  }
  uint8_t pixels[12] = {};
  EXPECT_FALSE(MoveTileInBitmap(pixels, 2, 2, {0, 0, 0, 2}, 1, 1));  // empty
  EXPECT_TRUE(MoveTileInBitmap(pixels, 2, 2, {0, 0, 1, 1}, 0, 0));   // already in place
  EXPECT_EQ(DisplayImageMode(kModeRGB48), kModeRGBColor);
  EXPECT_EQ(DisplayImageMode(kModeCMYK64), kModeCMYKColor);
  EXPECT_EQ(DisplayImageMode(kModeLabColor), kModeLabColor);
}

// The property list offers RGB only, the one mode the start accepts.
TEST(PluginResources, PropertyList) {
  const std::vector<uint8_t> list = PluginPropertyList();
  ASSERT_GE(list.size(), 10u);
  const uint8_t head[10] = {1, 0, 0, 0, 0, 0, 9, 0, 0, 0};
  EXPECT_EQ(std::memcmp(list.data(), head, 10), 0);
  // Walk the properties: vendor, key, id, length, data.
  std::vector<std::string> keys;
  std::vector<std::vector<uint8_t>> values;
  size_t at = 10;
  while (at + 16 <= list.size()) {
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&list[at]), 4), "MIB8");
    keys.push_back(std::string(reinterpret_cast<const char*>(&list[at + 4]), 4));
    uint32_t length = 0;
    std::memcpy(&length, &list[at + 12], 4);
    EXPECT_EQ(length % 4, 0u);
    values.emplace_back(list.begin() + static_cast<ptrdiff_t>(at + 16),
                        list.begin() + static_cast<ptrdiff_t>(at + 16 + length));
    at += 16 + length;
  }
  EXPECT_EQ(at, list.size());
  EXPECT_EQ(keys, (std::vector<std::string>{"dnik", "eman", "gtac", "srev", "4668", "mtsh", "edom", "lbne",
                                            "icif"}));
  EXPECT_EQ(values[0], (std::vector<uint8_t>{'M', 'F', 'B', '8'}));
  EXPECT_EQ(values[1].size(), 16u);
  EXPECT_EQ(values[1][0], 12);
  EXPECT_EQ(values[2].size(), 12u);
  EXPECT_EQ(values[3], (std::vector<uint8_t>{0, 0, 4, 0}));
  EXPECT_EQ(values[4].size(), 12u);
  EXPECT_EQ(values[5].size(), 56u);
  EXPECT_EQ(values[6], (std::vector<uint8_t>{0x10, 0x00, 0, 0}));
  EXPECT_STREQ(reinterpret_cast<const char*>(values[7].data()), "in (PSHOP_ImageMode, RGBMode)");
  const std::vector<uint8_t> cases = {4, 4, 7, 0, 4,  4, 15, 0, 4, 4, 15, 0, 4,  4,
                                      7, 0, 4, 4, 15, 0, 4,  4, 7, 0, 4,  4, 15, 0};
  EXPECT_EQ(values[8], cases);
}

TEST(PluginResources, Terminology) {
  const std::vector<uint8_t> t = PluginTerminology();
  const std::string bytes(t.begin(), t.end());
  const uint8_t head[] = {1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 7};
  ASSERT_GT(t.size(), sizeof head);
  EXPECT_EQ(std::memcmp(t.data(), head, sizeof head), 0);
  EXPECT_EQ(bytes.substr(11, 7), "Velmora");
  EXPECT_EQ(t[18], 32);  // the description's length byte
  EXPECT_EQ(bytes.substr(51, 4), "rmlv");
  // The parameter: its name, key 'Path', type stored as "RtP#", its description and flags 0.
  const std::string parameter =
      std::string("\x13parameter file namehtaPRtP#\x1d") + "Lumetrix+ parameter save name";
  const size_t at = bytes.find(parameter);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(at + parameter.size() + 2 + 6, t.size());  // then flags and the three empty counts
  EXPECT_NE(bytes.find(std::string("llun\0\0\0RmI#\0\0\xB0", 14)), std::string::npos);
}

}  // namespace
}  // namespace LumetrixShell
