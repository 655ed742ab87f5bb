// The style-template reader: what each record type sets, models and their slots, embedded and
// scrambled image files, and malformed templates that must be refused without reading past the blob.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/frame/Handle.h"
#include "engine/frame/StyleScramble.h"
#include "engine/frame/StyleTemplate.h"
#include "engine/frame/tests/LogCapture.h"

namespace {

using frametest::Collect;
using frametest::gLog;
using frametest::LogCapture;

// The largest block the manager can still hand out (a leak makes it smaller).
uint32_t LargestBlock(MemMgr* mgr, uint32_t limit) {
  uint32_t lo = 0, hi = limit;
  while (lo < hi) {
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

const char kBanner[] = "\n=============KVX_LoadParamFromConfig============\n";

// Writes template words and bytes the way the format says.
class Template {
 public:
  Template& Word(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Template& Padded(const std::vector<uint8_t>& data) {
    bytes.insert(bytes.end(), data.begin(), data.end());
    bytes.insert(bytes.end(), (4 - data.size() % 4) % 4, 0);
    return *this;
  }
  Template& Text(const std::string& s) { return Padded(std::vector<uint8_t>(s.begin(), s.end())); }
  // A record without a model slot: status, level, the two model words, the colour list or its word.
  Template& Plain(int32_t type, uint32_t status, int32_t level, std::vector<int32_t> colours = {}) {
    Word(type).Word(status).Word(level).Word(0).Word(0).Word(static_cast<uint32_t>(colours.size()));
    for (int32_t c : colours) Word(c);
    return *this;
  }
  // A record with a model slot, one anchor point and one 8-bit plane (w x h, pitch w rounded to 4).
  Template& WithPlane(int32_t type, uint32_t status, int32_t level, int32_t w, int32_t h, uint8_t fill) {
    Word(type).Word(status).Word(level);
    Word(1).Word(3).Word(4);  // one anchor point
    const int32_t pitch = (w + 3) & ~3;
    Word(1).Word(17).Word(w).Word(h).Word(pitch).Padded(std::vector<uint8_t>(pitch * h, fill));
    return Word(0);  // no colours, or the word of a type without colours
  }
  Template& Name(const std::string& s) {
    Word(29).Word(static_cast<uint32_t>(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  std::vector<uint8_t> bytes;
};

// Test decoder: a file is 'G', width, height, bits, then the pixels (rows of Align4 bytes).
int Decode(MemMgr* mgr, const uint8_t* bytes, int length, uint8_t** pixels, int* width, int* height,
           int* bits) {
  if (length < 4 || bytes[0] != 'G') return 9;
  *width = bytes[1];
  *height = bytes[2];
  *bits = bytes[3];
  const int32_t rows = Align4(*width * (*bits / 8)) * *height;
  if (length - 4 < rows) return 8;
  *pixels = static_cast<uint8_t*>(MemAlloc(mgr, static_cast<uint32_t>(rows > 0 ? rows : 1)));
  std::memcpy(*pixels, bytes + 4, static_cast<size_t>(rows));
  return 0;
}

std::vector<uint8_t> GreyFile(uint8_t w, uint8_t h, uint8_t value, uint8_t bits = 8) {
  std::vector<uint8_t> f = {'G', w, h, bits};
  f.resize(4 + static_cast<size_t>(Align4(w * (bits / 8)) * h), value);
  return f;
}

std::vector<uint8_t> Scrambled(std::vector<uint8_t> file) {
  KVX_ScrambleStyleFile(file.data(), file.size());
  file.insert(file.begin(), {'V', 'e', 'l'});
  return file;
}

class StyleTemplateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KVX_ModelData data = {};
    data.decode = Decode;
    ASSERT_EQ(KVX_Create(nullptr, &data, &h), KVX_OK);
  }
  void TearDown() override { KVX_Release(h); }
  // Loads from an exact-size heap copy, so that a read past the end is caught by the sanitizer.
  int Load(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> exact(bytes);
    std::memset(&table, 0xCD, sizeof(table));
    return KVX_LoadParamFromConfig(h, &table, exact.data(), static_cast<int>(exact.size()));
  }
  KVX_Handle* h = nullptr;
  KVX_ParamTable table;
};

bool AllBytes(const uint8_t* status, uint8_t v) {
  for (int i = 0; i < KVX_MAX_FACES; ++i) {
    if (status[i] != v) return false;
  }
  return true;
}

TEST_F(StyleTemplateTest, EmptyTemplateLeavesTheTableAndNullArgumentsAreRefused) {
  LogCapture capture;
  std::memset(&table, 0x5A, sizeof(table));
  const uint8_t one = 0;
  EXPECT_EQ(KVX_LoadParamFromConfig(h, &table, &one, 0), KVX_OK);
  EXPECT_EQ(table.eyeBrightLevel, 0x5A5A5A5A);
  EXPECT_EQ(gLog, kBanner);
  EXPECT_EQ(KVX_LoadParamFromConfig(nullptr, &table, &one, 1), KVX_ERR_NULL_HANDLE);
  EXPECT_EQ(KVX_LoadParamFromConfig(h, nullptr, &one, 1), KVX_ERR_BAD_ARGUMENT);
}

TEST_F(StyleTemplateTest, NameRecordGivesTheConfigVersionAndAZeroTable) {
  LogCapture capture;
  ASSERT_EQ(Load(Template().Name("Soft Glow").bytes), KVX_OK);
  EXPECT_EQ(gLog, std::string(kBanner) + "Style(Template) - Soft Glow\n");
  KVX_ParamTable zeros;
  std::memset(&zeros, 0, sizeof(zeros));
  EXPECT_EQ(std::memcmp(&table, &zeros, sizeof(table)), 0);
  EXPECT_STREQ(KVX_GetConfigVersion(h)->version, "Soft Glow");
  // A name of 255 bytes is cut to the 63 the handle keeps, and the record after it is still read.
  ASSERT_EQ(Load(Template().Name(std::string(255, 'n')).Plain(3, 1, 9).bytes), KVX_OK);
  EXPECT_EQ(std::string(KVX_GetConfigVersion(h)->version), std::string(63, 'n'));
  EXPECT_EQ(table.eyeBrightLevel, 9);
}

TEST_F(StyleTemplateTest, ParameterRecordsSetTheirStatusesLevelsAndColours) {
  const std::vector<uint8_t> t = Template()
                                     .Plain(3, 1, 70)                        // eye bright
                                     .Plain(2, 2, 33)                        // depouch: no level
                                     .Plain(9, 7, 45)                        // soften, odd status
                                     .Plain(7, 1, 40, {0x112233, 0x445566})  // foundation, 2 colours
                                     .Plain(21, 1, 60, {0x6278DF})           // lipstick, 1 colour
                                     .Plain(11, 1, 80)                       // brow thickness
                                     .Plain(22, 2, 35)                       // gloss, not enabled
                                     .Word(0)                                // no payload
                                     .Word(77)                               // unknown: skipped
                                     .Plain(28, 1, 50)
                                     .bytes;
  ASSERT_EQ(Load(t), KVX_OK);
  EXPECT_TRUE(AllBytes(table.eyeBrightStatus, KVX_STATUS_ENABLED));
  EXPECT_EQ(table.eyeBrightLevel, 70);
  EXPECT_TRUE(AllBytes(table.depouchStatus, KVX_STATUS_DISABLED));
  EXPECT_TRUE(AllBytes(table.skinSoftenStatus, KVX_STATUS_UNDEFINED));
  EXPECT_EQ(table.skinSoftenLevel, 45);
  EXPECT_EQ(table.foundationLevel, 40);
  EXPECT_EQ(table.foundationColor, 0);  // two colours: the colour is not taken
  EXPECT_EQ(table.lipstickColor, 0x6278DF);
  EXPECT_EQ(table.eyeBrowThickness, 80);
  EXPECT_TRUE(AllBytes(table.eyeBrowStatus, KVX_STATUS_UNDEFINED));  // type 11 keeps no status
  EXPECT_EQ(table.lipstickGlossLevel, 0);
  EXPECT_TRUE(AllBytes(table.slenderFaceStatus, KVX_STATUS_ENABLED));
  EXPECT_EQ(table.slenderFaceLevel, 50);
  EXPECT_TRUE(AllBytes(table.teethWhiteStatus, KVX_STATUS_UNDEFINED));
}

TEST_F(StyleTemplateTest, BlushAndShadowTakeOneIntensityAndTheirColourList) {
  Template t;
  t.Word(20).Word(1).Word(65).Word(0).Word(0).Word(2).Word(0x5D3BFE).Word(0x6278DF);
  t.Word(19).Word(1).Word(30).Word(0).Word(0).Word(0);
  ASSERT_EQ(Load(t.bytes), KVX_OK);
  EXPECT_EQ(table.blushColorCount, 2);
  EXPECT_EQ(table.blushColor[0], 0x5D3BFE);
  EXPECT_EQ(table.blushColor[1], 0x6278DF);
  EXPECT_EQ(table.blushColor[2], 0);
  EXPECT_EQ(table.blushLevel[0], 65);
  EXPECT_EQ(table.blushLevel[1], 0);
  EXPECT_EQ(table.blushLevelCount, 1);
  EXPECT_EQ(table.blushModel, nullptr);
  EXPECT_EQ(table.eyeShadowLevel[0], 30);
  EXPECT_EQ(table.eyeShadowColorCount, 0);
}

TEST_F(StyleTemplateTest, RawPlanesFillTheSlotAndAnEmptyModelLinksTheEarlierOne) {
  const std::vector<uint8_t> first = Template().WithPlane(10, 1, 20, 5, 3, 0x77).bytes;
  ASSERT_EQ(Load(first), KVX_OK);
  const KVX_EffectModel& slot = h->templateModel[1];
  EXPECT_EQ(table.eyeBrowModel, &slot);
  EXPECT_EQ(slot.planeCode, 17);
  EXPECT_EQ(slot.width, 5);
  EXPECT_EQ(slot.height, 3);
  EXPECT_EQ(slot.pitch[0], 8);
  ASSERT_NE(slot.plane[0], nullptr);
  EXPECT_EQ(slot.plane[0][8 * 3 - 1], 0x77);
  ASSERT_EQ(slot.pointCount, 1);
  EXPECT_EQ(slot.points[0].x, 3);
  EXPECT_EQ(slot.points[0].y, 4);

  Template again;
  again.Word(10).Word(1).Word(20).Word(0).Word(0).Word(0);  // no points, kind 0
  ASSERT_EQ(Load(again.bytes), KVX_OK);
  EXPECT_EQ(table.eyeBrowModel, &slot);
  EXPECT_EQ(slot.pointCount, 1);

  // The skin-colour slot is filled but never linked.
  ASSERT_EQ(Load(Template().WithPlane(8, 1, 20, 4, 1, 1).bytes), KVX_OK);
  EXPECT_EQ(h->templateModel[0].planeCode, 17);
  EXPECT_EQ(table.skinColorModel, nullptr);
}

TEST_F(StyleTemplateTest, NameTagsAreTerminatedAndAFollowingType4RecordIsNotSwallowed) {
  Template t;
  t.WithPlane(13, 1, 50, 4, 1, 9).Word(4).Word(40).Text(std::string(40, 'a') + "actual");
  ASSERT_EQ(Load(t.bytes), KVX_OK);
  EXPECT_EQ(std::strlen(h->templateModel[3].name), 31u);
  EXPECT_EQ(table.contactLenModel, &h->templateModel[3]);
  EXPECT_STREQ(h->templateModel[3].name, std::string(31, 'a').c_str());

  // A record with a slot but no tag, then a teeth-whitening record; and the same after a record
  // without a slot.
  Template u;
  u.WithPlane(14, 1, 50, 4, 1, 9).Plain(4, 1, 61).Plain(3, 2, 5).Plain(4, 2, 62);
  ASSERT_EQ(Load(u.bytes), KVX_OK);
  EXPECT_EQ(table.teethWhiteLevel, 62);
  EXPECT_TRUE(AllBytes(table.teethWhiteStatus, KVX_STATUS_DISABLED));
  EXPECT_TRUE(AllBytes(table.eyeBrightStatus, KVX_STATUS_DISABLED));
  EXPECT_EQ(table.catchLightModel, &h->templateModel[4]);
  EXPECT_STREQ(h->templateModel[4].name, "");
}

TEST_F(StyleTemplateTest, EmbeddedFilesAreDecodedAndScrambledOnesUnscrambledFirst) {
  LogCapture capture;
  Template t;
  t.Word(20).Word(1).Word(50).Word(0).Word(2).Word(3);
  const std::vector<uint8_t> a = GreyFile(6, 2, 0x10);
  const std::vector<uint8_t> b = Scrambled(GreyFile(6, 2, 0x20));
  const std::vector<uint8_t> c = GreyFile(7, 2, 0x30);  // another size: left out
  for (const auto* f : {&a, &b, &c}) t.Word(static_cast<uint32_t>(f->size())).Padded(*f);
  t.Word(1).Word(0x5D3BFE);
  ASSERT_EQ(Load(t.bytes), KVX_OK);
  const KVX_EffectModel& slot = h->templateModel[12];
  EXPECT_EQ(table.blushModel, &slot);
  EXPECT_EQ(slot.planeCode, 18);
  EXPECT_EQ(slot.width, 6);
  EXPECT_EQ(slot.pitch[1], 8);
  EXPECT_EQ(slot.plane[1][15], 0x20);
  EXPECT_EQ(slot.plane[2], nullptr);
  EXPECT_EQ(gLog, std::string(kBanner) + "Error: _CreateImgFromFile=-1508!!!\n");

  // A 24-bit file gives the colour plane.
  Template colour;
  const std::vector<uint8_t> rgb = Scrambled(GreyFile(3, 2, 0x44, 24));
  colour.Word(12)
      .Word(1)
      .Word(50)
      .Word(0)
      .Word(2)
      .Word(1)
      .Word(static_cast<uint32_t>(rgb.size()))
      .Padded(rgb);
  colour.Word(1).Word(0x808080);
  ASSERT_EQ(Load(colour.bytes), KVX_OK);
  EXPECT_EQ(h->templateModel[2].planeCode, 51);
  EXPECT_EQ(h->templateModel[2].pitch[0], 12);
  EXPECT_EQ(table.eyeColorColor, 0x808080);
}

TEST_F(StyleTemplateTest, FilesWithoutADecoderAreRefused) {
  LogCapture capture;
  Template t;  // lip tattoos: its slot is read without the decoder
  const std::vector<uint8_t> f = GreyFile(4, 1, 1);
  t.Word(23).Word(1).Word(50).Word(0).Word(2).Word(1).Word(static_cast<uint32_t>(f.size())).Padded(f).Word(0);
  EXPECT_EQ(Load(Template().Plain(3, 1, 70).bytes), KVX_OK);
  EXPECT_EQ(Load(t.bytes), KVX_ERR_TEMPLATE);
  EXPECT_EQ(gLog, std::string(kBanner) + kBanner + "Error!!! No decode function set!\n");
  EXPECT_EQ(table.eyeBrightLevel, 0);  // out holds zeros after a failure
  EXPECT_EQ(h->templateModel[13].planeCode, 0);
}

TEST(StyleScramble, RoundTripsAndHidesTheBytes) {
  for (size_t n : {size_t{0}, size_t{1}, size_t{7}, size_t{1000}}) {
    std::vector<uint8_t> plain(n);
    for (size_t i = 0; i < n; ++i) plain[i] = static_cast<uint8_t>(i * 37 % 11);
    std::vector<uint8_t> s = plain;
    KVX_ScrambleStyleFile(s.data(), n);
    if (n >= 7) {
      EXPECT_NE(s, plain);
    }
    KVX_UnscrambleStyleFile(s.data(), n);
    EXPECT_EQ(s, plain);
  }
  // Fixed bytes: the scrambling is a file format shared with the template writer.
  uint8_t four[4] = {0, 0, 0, 0};
  KVX_ScrambleStyleFile(four, 4);
  uint8_t expect[4] = {0, 0, 0, 0};
  uint32_t state = KVX_SCRAMBLE_KEY ^ 4u;
  uint8_t previous = KVX_SCRAMBLE_CHAIN;
  for (uint8_t& e : expect) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    previous = static_cast<uint8_t>((state >> 24) + previous);
    e = previous;
  }
  EXPECT_EQ(std::memcmp(four, expect, 4), 0);
  const uint8_t marked[] = {'V', 'e', 'l', 1};
  EXPECT_TRUE(KVX_IsScrambledStyleFile(marked, 4));
  EXPECT_FALSE(KVX_IsScrambledStyleFile(marked, 2));
}

// A template with every kind of record; each of its prefixes is either whole records (0) or refused.
TEST_F(StyleTemplateTest, EveryTruncationIsRefusedWithoutReadingPastTheEnd) {
  Template t;
  t.Name("Evening").Plain(7, 1, 40, {0x112233});
  t.WithPlane(10, 1, 20, 5, 3, 0x77).Word(4).Word(5).Text("brow1");
  const std::vector<uint8_t> f = Scrambled(GreyFile(6, 2, 0x10));
  t.Word(17).Word(1).Word(50).Word(0).Word(2).Word(1).Word(static_cast<uint32_t>(f.size())).Padded(f);
  t.Word(1).Word(0x30394A);
  t.Word(18).Word(1).Word(0).Word(0).Word(3).Word(6).Text("blob!!").Word(0);
  t.Word(12).Word(1).Word(50).Word(0).Word(1).Word(51).Word(2).Word(2).Word(6).Padded(
      std::vector<uint8_t>(12, 5));
  t.Word(1).Word(0x808080);
  ASSERT_EQ(Load(t.bytes), KVX_OK);
  EXPECT_EQ(table.eyeLashUpperModel, &h->templateModel[7]);
  EXPECT_EQ(h->templateModel[8].blobLength, 6);
  EXPECT_EQ(table.eyeColorModel, &h->templateModel[2]);
  int accepted = 0;
  for (size_t n = 1; n < t.bytes.size(); ++n) {
    const std::vector<uint8_t> prefix(t.bytes.begin(), t.bytes.begin() + static_cast<long>(n));
    const int r = Load(prefix);
    ASSERT_TRUE(r == KVX_OK || r == KVX_ERR_TEMPLATE) << n;
    accepted += r == KVX_OK;
  }
  // Only the ends of the first records (name, foundation, brow before and after its tag, lash,
  // lower lash) make a whole template.
  EXPECT_EQ(accepted, 6);
}

TEST_F(StyleTemplateTest, ImpossibleSizesAreRefused) {
  struct Case {
    const char* what;
    std::vector<uint32_t> words;
  };
  const uint32_t neg = 0xFFFFFFFFu;
  const Case cases[] = {
      {"negative point count", {10, 1, 0, neg, 0, 0}},
      {"points past the end", {10, 1, 0, 0x10000000u, 0, 0}},
      {"one point, one word left", {10, 1, 0, 1, 3}},
      {"negative pitch", {10, 1, 0, 0, 1, 17, 2, 2, neg, 0}},
      {"pitch below width", {10, 1, 0, 0, 1, 17, 8, 1, 4, 0, 0}},
      {"plane past the end", {10, 1, 0, 0, 1, 17, 4, 0x01000000u, 4, 0}},
      {"zero width", {10, 1, 0, 0, 1, 17, 0, 1, 4, 0, 0}},
      {"colour pitch below three bytes", {12, 1, 0, 0, 1, 51, 2, 1, 4, 0, 0}},
      {"pitch times height overflows", {10, 1, 0, 0, 1, 17, 1, 0x7FFFFFFF, 0x7FFFFFFF, 0}},
      {"negative file count", {10, 1, 0, 0, 2, neg, 0}},
      {"five files", {10, 1, 0, 0, 2, 5, 0, 0, 0, 0, 0, 0}},
      {"negative file length", {10, 1, 0, 0, 2, 1, neg, 0}},
      {"file past the end", {10, 1, 0, 0, 2, 1, 64, 0}},
      {"negative blob length", {10, 1, 0, 0, 3, neg, 0}},
      {"blob past the end", {10, 1, 0, 0, 3, 9, 0, 0}},
      {"five colours", {7, 1, 0, 0, 0, 5, 1, 2, 3, 4, 5}},
      {"negative colour count", {7, 1, 0, 0, 0, neg}},
      {"record cut after its level", {3, 1, 0}},
      {"name past the end", {29, 8, 0}},
      {"tail shorter than a word", {3, 1, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Template t;
    for (uint32_t w : c.words) t.Word(w);
    if (std::string(c.what) == "tail shorter than a word") t.bytes.push_back(1);
    EXPECT_EQ(Load(t.bytes), KVX_ERR_TEMPLATE) << c.what;
  }
}

TEST(StyleTemplateMemory, ModelsGoBackToTheManagerOnReleaseAndFailure) {
  std::vector<uint8_t> buffer(1 << 20);
  MemMgr* mgr = MemMgrCreate(buffer.data(), static_cast<int32_t>(buffer.size()));
  const uint32_t before = LargestBlock(mgr, 1 << 20);
  KVX_ModelData data = {};
  data.decode = Decode;
  KVX_Handle* h = nullptr;
  ASSERT_EQ(KVX_Create(mgr, &data, &h), KVX_OK);
  KVX_ParamTable table;
  Template good;
  good.WithPlane(10, 1, 20, 5, 3, 0x77).WithPlane(10, 1, 20, 6, 3, 0x78);
  const std::vector<uint8_t> f = GreyFile(6, 2, 0x10);
  good.Word(20)
      .Word(1)
      .Word(50)
      .Word(0)
      .Word(2)
      .Word(1)
      .Word(static_cast<uint32_t>(f.size()))
      .Padded(f)
      .Word(0);
  ASSERT_EQ(KVX_LoadParamFromConfig(h, &table, good.bytes.data(), static_cast<int>(good.bytes.size())),
            KVX_OK);
  Template bad;  // points and a plane read, then the blob of its record runs out
  bad.Word(15).Word(1).Word(0).Word(1).Word(1).Word(1).Word(1).Word(17).Word(4).Word(1).Word(4).Word(0);
  bad.Word(9);
  ASSERT_EQ(KVX_LoadParamFromConfig(h, &table, bad.bytes.data(), static_cast<int>(bad.bytes.size())),
            KVX_ERR_TEMPLATE);
  EXPECT_EQ(h->templateModel[5].planeCode, 0);
  KVX_Release(h);
  EXPECT_EQ(LargestBlock(mgr, 1 << 20), before);
}

}  // namespace
