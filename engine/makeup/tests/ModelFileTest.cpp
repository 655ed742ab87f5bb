/*
 * Checks how a model file is parsed into the engine's effect slots. FileBuilder writes records
 * word by word, KFM_SetModelData walks them in order, and the tests then read the slots. The slots
 * point into the parsed buffer instead of copying it, so that buffer has to outlive their use.
 * Much of the file concerns bad input: a broken record stops the parse with an error while the
 * records before it stay in force. The last test runs the same parser over the real data file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/makeup/MakeupEngine.h"

namespace {

// Builds model file records.
struct FileBuilder {
  std::vector<int32_t> words;  // the file as i32 words (planes are padded to whole words by the tests)
  void Word(int32_t v) { words.push_back(v); }
  // A record with points, values and a grey or colour image of planes planes filled with fill + i.
  void Record(int32_t type, std::vector<KVX_Point> points, std::vector<int32_t> values, int32_t w, int32_t h,
              int32_t code, int32_t planes, int32_t pitch, uint8_t fill = 0) {
    Word(type);
    Word(static_cast<int32_t>(points.size()));
    for (auto p : points) {
      Word(p.x);
      Word(p.y);
    }
    Word(static_cast<int32_t>(values.size()));
    for (auto v : values) Word(v);
    Word(w);
    Word(h);
    Word(code);
    for (int32_t i = 0; i < planes; ++i) {
      Word(pitch);
      const int32_t n = pitch * h / 4;
      const uint8_t b = static_cast<uint8_t>(fill + i);
      // The multiplication repeats the byte four times, so 0x40 becomes 0x40404040. Plane i holds
      // fill + i, which lets a test tell the planes apart.
      for (int32_t k = 0; k < n; ++k) Word(static_cast<int32_t>(b * 0x01010101u));
    }
  }
  // Points into the vector: adding more words can move the storage and leave the pointer, and
  // slots parsed from it, stale.
  const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(words.data()); }
  int32_t Length() const { return static_cast<int32_t>(words.size() * 4); }
};

struct EngineFixture : ::testing::Test {
  KFM_Engine* e = nullptr;
  void SetUp() override { ASSERT_EQ(KFM_InitialEngine(nullptr, &e), KFM_OK); }
  // Runs after the test body, when a builder declared there is already gone, so releasing the
  // engine must not touch the pointers into the file.
  void TearDown() override { KFM_ReleaseEngine(e); }
};

using ModelFile = EngineFixture;

TEST_F(ModelFile, RecordsFillTheirSlots) {
  FileBuilder f;
  f.Record(13, {{1, 2}, {3, 4}, {5, 6}}, {}, 8, 2, 17, 1, 8, 0x40);
  f.Record(7, {}, {}, 0, 0, 0, 0, 0);  // no image: the next record follows right after the head
  // Nothing below looks at this record. The ones after it land in the right slots only if its full
  // length is stepped over.
  f.Record(16, {{9, 9}}, {1}, 4, 1, 17, 1, 4);
  f.Record(2, {}, {}, 4, 2, 19, 3, 4, 0x10);
  f.Record(0, {{0, 0}}, {0x112233, 0x445566}, 4, 1, 51, 1, 12);
  f.Record(12, {}, {}, 4, 1, 17, 1, 4, 1);
  f.Record(12, {}, {}, 8, 1, 17, 1, 8, 2);
  // Stands last with no plane data after it, so treating the code as an image would run past the
  // end of the file.
  f.Record(3, {}, {}, 4, 4, int32_t{0x10100011}, 0, 0);
  ASSERT_EQ(KFM_SetModelData(e, f.Bytes(), f.Length()), KFM_OK);

  EXPECT_EQ(e->browModel.image.format, KFM_FMT_GREY1);
  EXPECT_EQ(e->browModel.image.width, 8);
  EXPECT_EQ(e->browModel.pointCount, 3);
  EXPECT_EQ(e->browModel.points[2].y, 6);
  EXPECT_EQ(e->browModel.image.plane[0][0], 0x40);
  // 8 bytes are the type and the point count in front of the points of the first record.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(e->browModel.points), f.Bytes() + 8)
      << "points stay in the file";

  EXPECT_EQ(e->shadowModel.image.format, 0u);
  // The count starts at 1 in a fresh engine, as the next test shows, so 0 really comes from the
  // record.
  EXPECT_EQ(e->shadowCount, 0) << "M = 0 sets the layer count to 0";
  EXPECT_EQ(e->upperLashModel.image.format, 0u) << "a layout code without planes is no image";
  EXPECT_EQ(e->upperLashModel.image.plane[0], nullptr);

  // Code 19: three planes pointing into the buffer.
  EXPECT_EQ(e->irisModel.image.format, KFM_FMT_GREY3);
  for (int32_t i = 0; i < 3; ++i) {
    ASSERT_NE(e->irisModel.image.plane[i], nullptr);
    EXPECT_GE(e->irisModel.image.plane[i], f.Bytes());
    EXPECT_LT(e->irisModel.image.plane[i], f.Bytes() + f.Length());
    // The fill differs by one from plane to plane, so this fails if the pitch word in front of a
    // plane is skipped wrongly.
    EXPECT_EQ(e->irisModel.image.plane[i][0], 0x10 + i);
  }
  EXPECT_EQ(e->irisModel.image.plane[3], nullptr);

  EXPECT_EQ(e->blushModel.image.format, KFM_FMT_BGR24);
  EXPECT_EQ(e->blushCount, 2);
  EXPECT_EQ(e->blushColor[0], 0x112233);
  EXPECT_EQ(e->blushColor[1], 0x445566);
  EXPECT_EQ(e->lightModel.image.width, 8) << "the later record wins";
  EXPECT_EQ(e->lightModel.image.plane[0][0], 2);
}

TEST_F(ModelFile, EmptyBufferChangesNothing) {
  EXPECT_EQ(KFM_SetModelData(e, nullptr, 0), KFM_OK);
  uint8_t none = 0;
  EXPECT_EQ(KFM_SetModelData(e, &none, 0), KFM_OK);
  EXPECT_EQ(e->shadowCount, 1);
  EXPECT_EQ(e->blushColor[0], KFM_DEFAULT_BLUSH_COLOR);
  // The engine is checked as well: a null one is an error even when the buffer is valid.
  EXPECT_EQ(KFM_SetModelData(nullptr, &none, 1), KFM_ERR_ARGUMENT);
}

TEST_F(ModelFile, CallerModelLastsUntilTheNextParse) {
  FileBuilder f;
  f.Record(13, {{1, 2}, {3, 4}, {5, 6}}, {}, 8, 2, 17, 1, 8);
  ASSERT_EQ(KFM_SetModelData(e, f.Bytes(), f.Length()), KFM_OK);
  uint8_t pixels[12] = {};
  KVX_Point pts[3] = {{0, 0}, {1, 1}, {2, 2}};
  KVX_EffectModel m{};
  m.planeCode = 51;
  m.width = 4;
  m.height = 1;
  m.plane[0] = pixels;
  // 4 pixels at 3 bytes each, the smallest pitch a colour plane of this width may have.
  m.pitch[0] = 12;
  m.points = pts;
  m.pointCount = 3;
  ASSERT_EQ(KFM_SetEyeBrowModel(e, &m), KFM_OK);
  EXPECT_EQ(e->browModel.image.format, KFM_FMT_BGR24);
  // The engine keeps the caller's pointer, so the points must stay alive while this model is set.
  EXPECT_EQ(e->browModel.points, pts);
  EXPECT_EQ(KFM_SetEyeBrowModel(e, nullptr), KFM_ERR_ARGUMENT);
  // Parsing again replaces the caller's model with the one from the file, without any call to
  // reset it first.
  ASSERT_EQ(KFM_SetModelData(e, f.Bytes(), f.Length()), KFM_OK);
  EXPECT_EQ(e->browModel.image.format, KFM_FMT_GREY1);
}

// Malformed records: the parse stops there with -1502, the records before it stay.
TEST_F(ModelFile, MalformedRecordsAreRefused) {
  struct Case {
    const char* what;
    FileBuilder f;
  };
  std::vector<Case> cases(8);
  cases[0] = {"five blush colours", {}};
  // Four words follow the fifth colour and complete the record, so the count itself is what must
  // be refused.
  cases[0].f.Record(0, {}, {1, 2, 3, 4, 5}, 0, 0, 0, 0, 0);
  cases[1] = {"five shadow colours", {}};
  cases[1].f.Record(7, {}, {1, 2, 3, 4, 5}, 0, 0, 0, 0, 0);
  cases[2] = {"negative point count", {}};
  cases[2].f.Word(13);
  cases[2].f.Word(-1);
  cases[2].f.Word(0);
  cases[2].f.Word(0);
  cases[3] = {"negative value count", {}};
  cases[3].f.Word(13);
  cases[3].f.Word(0);
  cases[3].f.Word(-3);
  // Enough zero words follow for the record not to end early, so the refusal has to come from the
  // negative count.
  for (int32_t i = 0; i < 8; ++i) cases[3].f.Word(0);
  cases[4] = {"negative pitch", {}};
  cases[4].f.Record(13, {}, {}, 4, 2, 17, 1, 4);
  // With no points and no values the words are type, two counts, width, height, code and pitch:
  // the pitch is word 6, and the height changed below is word 4.
  cases[4].f.words[6] = -4;
  cases[5] = {"pitch below the width", {}};
  cases[5].f.Record(13, {}, {}, 8, 2, 17, 1, 4);
  cases[6] = {"negative height", {}};
  cases[6].f.Record(13, {}, {}, 4, 2, 17, 1, 4);
  cases[6].f.words[4] = -2;
  cases[7] = {"colour pitch below three bytes a pixel", {}};
  // 4 pixels need 4 * 3 = 12 bytes; 8 would be enough only for a grey plane.
  cases[7].f.Record(11, {}, {}, 4, 1, 51, 1, 8);
  for (auto& c : cases) {
    // A new engine for each case, so the default counts and colours checked below cannot come from
    // an earlier one.
    KFM_Engine* fresh = nullptr;
    ASSERT_EQ(KFM_InitialEngine(nullptr, &fresh), KFM_OK);
    FileBuilder file;
    // A good record goes first, to show that what was parsed before the bad one survives.
    file.Record(12, {}, {}, 4, 1, 17, 1, 4, 7);
    file.words.insert(file.words.end(), c.f.words.begin(), c.f.words.end());
    EXPECT_EQ(KFM_SetModelData(fresh, file.Bytes(), file.Length()), KFM_ERR_TEMPLATE_FORMAT) << c.what;
    EXPECT_EQ(fresh->lightModel.image.format, KFM_FMT_GREY1) << c.what;
    EXPECT_EQ(fresh->blushCount, 1) << c.what;
    // The colours are refused as a whole: not even those that would fit are stored.
    EXPECT_EQ(fresh->blushColor[1], 0) << c.what;
    EXPECT_EQ(fresh->shadowCount, 1) << c.what;
    EXPECT_EQ(fresh->browModel.image.format, 0u) << c.what;
    KFM_ReleaseEngine(fresh);
  }
}

// A record that would hand out misaligned anchor points is refused.
TEST_F(ModelFile, MisalignedPointsAreRefused) {
  FileBuilder f;
  f.Record(13, {{1, 2}, {3, 4}, {5, 6}}, {}, 4, 1, 17, 1, 4);
  std::vector<int32_t> shifted(f.words.size() + 1);
  // The vector starts on a word boundary, so one byte further on the points cannot be aligned. The
  // extra word leaves room for the shift, and the content stays valid, which makes the alignment
  // the only reason to refuse it.
  auto* bytes = reinterpret_cast<uint8_t*>(shifted.data()) + 1;
  std::memcpy(bytes, f.Bytes(), static_cast<size_t>(f.Length()));
  EXPECT_EQ(KFM_SetModelData(e, bytes, f.Length()), KFM_ERR_TEMPLATE_FORMAT);
  EXPECT_EQ(e->browModel.image.format, 0u);
}

// Every cut of a valid file: the parser reads only the bytes it was given (the copy is exactly that
// long, so a read past it shows under the address sanitizer) and reports the cut.
TEST_F(ModelFile, TruncatedFilesStayInsideTheBuffer) {
  FileBuilder f;
  f.Record(14, {{8, 32}, {64, 8}, {120, 32}, {64, 56}}, {}, 8, 3, 17, 1, 8);
  f.Record(0, {{1, 1}}, {5}, 4, 2, 18, 2, 4);
  // The first record in words: type, point count, 8 for four points, value count, 3 for width,
  // height and code, the pitch, and 8 * 3 / 4 = 6 of pixels, 21 words or 84 bytes. A cut exactly
  // there leaves a complete file of one record.
  const int32_t first = 4 * (1 + 1 + 8 + 1 + 3 + 1 + 6);
  for (int32_t len = 1; len < f.Length(); ++len) {
    std::vector<uint8_t> cut(f.Bytes(), f.Bytes() + len);
    KFM_Engine* fresh = nullptr;
    ASSERT_EQ(KFM_InitialEngine(nullptr, &fresh), KFM_OK);
    const int32_t r = KFM_SetModelData(fresh, cut.data(), len);
    EXPECT_EQ(r, len == first ? KFM_OK : KFM_ERR_TEMPLATE_FORMAT) << len;
    // From 84 bytes on the first record stays set, although longer cuts still report the broken
    // second one.
    EXPECT_EQ(fresh->eyeMaskTemplate.image.format != 0, len >= first) << len;
    KFM_ReleaseEngine(fresh);
  }
}

TEST(ModelFileParse, RecordLength) {
  FileBuilder f;
  f.Record(3, {{1, 2}, {3, 4}}, {7, 8, 9}, 4, 2, 17, 1, 4);
  KFM_ModelSlot slot;
  KFM_ValueList values;
  // The parser is handed the record without its type word.
  const uint8_t* payload = f.Bytes() + 4;
  // The 20 are five words: both counts, width, height and code. Then come 2 points of 8 bytes, 3
  // values of 4, the pitch word and 4 * 2 bytes of pixels, 60 in total. One byte less gives -1.
  EXPECT_EQ(KFM_ParseModelRecord(payload, f.Length() - 4, &slot, &values), 20 + 16 + 12 + 4 + 8);
  EXPECT_EQ(values.count, 3);
  EXPECT_EQ(values.values[2], 9);
  EXPECT_EQ(slot.image.format, 17u) << "the parser keeps the file code; the context translates it";
  EXPECT_EQ(KFM_ParseModelRecord(payload, f.Length() - 5, &slot, &values), -1);
}

// The shipped file parses whole and holds every record type in the form its effect requires.
TEST_F(ModelFile, ShippedFileParses) {
  const std::string path = std::string(LUMETRIX_TESTDATA) + "/../data/makeup_basic.dat";
  FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr) << path;
  // Read into words rather than bytes so that the points are aligned. The file must stay smaller
  // than this megabyte, since a full buffer could mean that the end was cut off.
  std::vector<int32_t> words(1 << 18);
  const size_t n = std::fread(words.data(), 1, words.size() * 4, file);
  std::fclose(file);
  ASSERT_GT(n, 0u);
  ASSERT_LT(n, words.size() * 4);
  const auto* bytes = reinterpret_cast<const uint8_t*>(words.data());
  ASSERT_EQ(KFM_SetModelData(e, bytes, static_cast<int32_t>(n)), KFM_OK);
  const struct {
    int32_t type;
    uint32_t format;
    int32_t anchors;  // -1: not used by the effect
  } want[] = {
      {0, KFM_FMT_GREY1, 3},   {1, KFM_FMT_BGR24, -1}, {2, KFM_FMT_GREY1, -1}, {3, KFM_FMT_GREY1, 3},
      {4, KFM_FMT_GREY1, 3},   {5, KFM_FMT_GREY1, 3},  {6, KFM_FMT_GREY1, 3},  {7, KFM_FMT_GREY2, 4},
      {8, KFM_FMT_GREY1, 2},   {9, KFM_FMT_GREY1, -1}, {10, KFM_FMT_GREY1, 6}, {11, KFM_FMT_BGR24, 6},
      {12, KFM_FMT_GREY1, -1}, {13, KFM_FMT_GREY1, 3}, {14, KFM_FMT_GREY1, 4}, {15, KFM_FMT_GREY1, 6}};
  for (auto w : want) {
    const KFM_ModelSlot* s = KFM_ModelSlotOf(e, w.type);
    EXPECT_EQ(s->image.format, w.format) << w.type;
    if (w.anchors >= 0) {
      EXPECT_EQ(s->pointCount, w.anchors) << w.type;
    }
    // Widths divisible by 4 together with a pitch without padding keep each plane a whole number
    // of words, so the record after it stays aligned.
    EXPECT_EQ(s->image.width % 4, 0) << w.type;
    const int32_t bpp = w.format == KFM_FMT_BGR24 ? 3 : 1;
    EXPECT_EQ(s->image.pitch[0], s->image.width * bpp) << w.type;
    // Anchors have to lie inside the image, as the lip checks below use them directly to address
    // pixels.
    for (int32_t i = 0; i < s->pointCount; ++i) {
      EXPECT_GE(s->points[i].x, 0) << w.type;
      EXPECT_LT(s->points[i].x, s->image.width) << w.type;
      EXPECT_GE(s->points[i].y, 0) << w.type;
      EXPECT_LT(s->points[i].y, s->image.height) << w.type;
    }
  }
  EXPECT_EQ(e->shadowCount, 2);
  EXPECT_EQ(e->blushCount, 1);
  // The lip template's mouth opening is 0 and closed off: its centre is 0, the lips around it 255.
  const KFM_Image& lip = e->lipTemplate.image;
  const KVX_Point* t = e->lipTemplate.points;
  // Points 4 and 5 lie on the edges of the mouth opening, so the middle between them is in the
  // opening, while the middle between 1 and 4, or 3 and 5, falls on a lip.
  EXPECT_EQ(lip.plane[0][((t[4].y + t[5].y) / 2) * lip.pitch[0] + t[4].x], 0);
  EXPECT_EQ(lip.plane[0][((t[1].y + t[4].y) / 2) * lip.pitch[0] + t[4].x], 255);
  EXPECT_EQ(lip.plane[0][((t[3].y + t[5].y) / 2) * lip.pitch[0] + t[5].x], 255);
}

}  // namespace
