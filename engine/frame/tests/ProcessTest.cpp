// The processing pipeline: argument and face-range checks, the copy into a destination with its own
// pitches, the whole log and progress of a short run, a failed step that is reported while the other
// steps run, and a style applied to the sample portrait.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/frame/FaceInstall.h"
#include "engine/frame/Handle.h"
#include "engine/frame/ParamTable.h"
#include "engine/frame/Process.h"
#include "engine/frame/tests/FramePhoto.h"
#include "engine/frame/tests/LogCapture.h"
#include "testdata/MissingTool.h"

namespace {

using frametest::Collect;
using frametest::gLog;
using frametest::LogCapture;

std::vector<int> gProgress;
int gStopAt = 0;  // the progress value at which the callback answers 7; 0 = never
int Progress(int percent, int reserved, void*) {
  EXPECT_EQ(reserved, 0);
  gProgress.push_back(percent);
  return percent == gStopAt ? 7 : 0;
}

// The sample portrait in one layout and its hand-placed outline.
struct Sample {
  framephoto::Rgb rgb;
  std::vector<KVX_Point> outline;
  KVX_Rect face{};
  std::string why;
  bool ok = false;
};

const Sample& GetSample() {
  static Sample s = [] {
    Sample r;
    r.ok = framephoto::ReadJpeg(framephoto::SamplePath("grace_hopper.jpg"), &r.rgb, &r.why);
    r.outline = framephoto::ReadOutline(std::string(LUMETRIX_TESTDATA) + "/engine/outline/grace_hopper.txt");
    if (r.outline.size() != KVX_OUTLINE_POINTS) r.ok = false;
    r.face = {150, 120, 375, 345};
    return r;
  }();
  return s;
}

// Installs the faces (the sample's outline moved with each face) as the application does; every item
// is then disabled (2) for each face.
void Install(KVX_Handle* h, const KVX_Image& image, const std::vector<KVX_Rect>& rects,
             const std::vector<KVX_Point>& outline, uint32_t flags = 0) {
  KVX_FaceRects faces{};
  faces.count = static_cast<int32_t>(rects.size());
  std::vector<std::vector<KVX_Point>> moved(rects.size());
  std::vector<KVX_OutlineRef> refs(rects.size());
  for (size_t f = 0; f < rects.size(); ++f) {
    faces.rect[f] = rects[f];
    const int32_t dx = rects[f].left - rects[0].left, dy = rects[f].top - rects[0].top;
    for (const KVX_Point& p : outline) moved[f].push_back({p.x + dx, p.y + dy});
    refs[f] = {moved[f].data(), static_cast<int32_t>(outline.size())};
  }
  ASSERT_EQ(KVX_ResetFaceInImage(h, &image, &faces, refs.data(), nullptr, nullptr, static_cast<int>(flags)),
            KVX_OK);
}

const std::vector<uint8_t>& MakeupModels() {
  static const std::vector<uint8_t> bytes = framephoto::MakeupModels();
  return bytes;
}

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(MakeupModels().empty());
    KVX_ModelData data = {};
    data.makeupModel = MakeupModels().data();
    data.makeupModelSize = static_cast<int32_t>(MakeupModels().size());
    ASSERT_EQ(KVX_Create(nullptr, &data, &h), KVX_OK);
    gProgress.clear();
    gStopAt = 0;
  }
  void TearDown() override { KVX_Release(h); }
  KVX_Handle* h = nullptr;
};

// A style of a few effects, read from a template as the application does.
std::vector<uint8_t> FewEffectsStyle() {
  std::vector<uint8_t> t;
  auto word = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) t.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto record = [&](uint32_t type, int32_t level, std::vector<uint32_t> colours) {
    word(type), word(1), word(static_cast<uint32_t>(level)), word(0), word(0);
    word(static_cast<uint32_t>(colours.size()));
    for (uint32_t c : colours) word(c);
  };
  record(9, 90, {});           // skin soften
  record(3, 70, {});           // eye brightening
  record(21, 80, {0x3040C0});  // lipstick
  record(20, 70, {0x5D3BFE});  // blush
  record(28, 60, {});          // slender face
  return t;
}

// Every parameter record of a template (types 1-28) enabled at one level, with no model and no colour.
std::vector<uint8_t> EveryRecordAt(int32_t level) {
  std::vector<uint8_t> t;
  auto word = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) t.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  for (uint32_t type = 1; type <= 28; ++type)
    word(type), word(1), word(static_cast<uint32_t>(level)), word(0), word(0), word(0);
  return t;
}

// Every level-like field of a table, for checks and for filling.
std::vector<int32_t*> LevelFields(KVX_ParamTable& t) {
  std::vector<int32_t*> f = {
      &t.eyeBrightLevel,       &t.teethWhiteLevel,    &t.removeShineLevel, &t.removeShineArea,
      &t.skinSoftenLevel,      &t.skinBrightLevel,    &t.foundationLevel,  &t.skinMendLevel,
      &t.skinColorLevel,       &t.eyeBrowThickness,   &t.eyeBrowDarken,    &t.eyeColorLevel,
      &t.contactLenLevel,      &t.catchLightLevel,    &t.eyeLinerLevel,    &t.eyeLashLevel,
      &t.lipstickLevel,        &t.lipstickGlossLevel, &t.lipTattoosLevel,  &t.noseHighlightLevel,
      &t.eyeEnlargmentLevel,   &t.smileDefineLevel,   &t.cheekLiftLevel,   &t.slenderFaceLevel,
      &t.eyeShadowGlitterLevel};
  for (int i = 0; i < 4; ++i) {
    f.push_back(&t.eyeShadowLevel[i]);
    f.push_back(&t.eyeShadowSparkleLevel[i]);
    f.push_back(&t.blushLevel[i]);
  }
  return f;
}

void EnableEverything(KVX_ParamTable* t) {
  for (const KVX_StatusArrayInfo& a : kStatusArrays) KVX_Set_Status(t->*a.status, KVX_STATUS_ENABLED, -1);
}

// Levels far outside 0-100, from a template and from a caller's own table, run through every effect
// (the sanitizers stop the test on an overflow); the engine's table only ever holds 0-100.
TEST_F(ProcessTest, ExtremeLevelsReachNoEffectOutsideTheirRange) {
  const Sample& s = GetSample();
  if (!s.ok) SKIP_OR_FAIL_MISSING(s.why);
  framephoto::Photo photo = framephoto::Convert(s.rgb, KVX_FMT_YUYV);
  std::vector<uint8_t> pixels(photo.plane[0].size());
  KVX_Image dst = photo.image;
  dst.plane[0] = pixels.data();
  struct Case {
    const char* what;
    int32_t level;
    bool fromTemplate;
    int32_t count;  // level and colour counts of a caller's table
  };
  const Case cases[] = {
      {"template at INT_MAX", INT32_MAX, true, 0},
      {"template at INT_MIN", INT32_MIN, true, 0},
      {"table at INT_MAX, counts at INT_MAX", INT32_MAX, false, INT32_MAX},
      {"table at INT_MIN, counts at INT_MIN", INT32_MIN, false, INT32_MIN},
      {"table at -1, counts at -1", -1, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Install(h, photo.image, {s.face}, s.outline);
    KVX_ParamTable table{};
    LogCapture capture;
    if (c.fromTemplate) {
      const std::vector<uint8_t> t = EveryRecordAt(c.level);
      ASSERT_EQ(KVX_LoadParamFromConfig(h, &table, t.data(), static_cast<int>(t.size())), KVX_OK);
      for (int32_t* level : LevelFields(table)) EXPECT_LE(*level, KVX_MAX_LEVEL);
      if (c.level > KVX_MAX_LEVEL) {
        EXPECT_NE(gLog.find("Style(Template) record 3: level 2147483647 cut to 100\n"), std::string::npos);
      }
    } else {
      EnableEverything(&table);
      for (int32_t* level : LevelFields(table)) *level = c.level;
      table.eyeShadowLevelCount = table.eyeShadowColorCount = c.count;
      table.blushLevelCount = table.blushColorCount = c.count;
    }
    EnableEverything(&table);
    const int rc = KVX_Process(h, &photo.image, &table, nullptr, &dst, nullptr, nullptr);
    EXPECT_TRUE(rc == KVX_OK || (rc <= KVX_ERR_STEP_FAILED && rc >= KVX_ERR_STEP_FAILED_LAST)) << rc;
    KVX_ParamTable engine{};
    ASSERT_EQ(KVX_UpdateFaceInfo(h, nullptr, nullptr, nullptr, nullptr, &engine, nullptr), KVX_OK);
    for (int32_t* level : LevelFields(engine)) {
      EXPECT_GE(*level, 0);
      EXPECT_LE(*level, KVX_MAX_LEVEL);
    }
    EXPECT_GE(engine.eyeShadowColorCount, 1);
    EXPECT_LE(engine.eyeShadowColorCount, KVX_MAX_LAYERS);
    EXPECT_GE(engine.blushLevelCount, 1);
    EXPECT_LE(engine.blushLevelCount, KVX_MAX_LAYERS);
    if (c.level == INT32_MAX) {
      EXPECT_EQ(engine.lipstickLevel, KVX_MAX_LEVEL);
      if (!c.fromTemplate) {
        EXPECT_NE(gLog.find("----19 Warning: eLipstick level 2147483647 cut to 100!\n"), std::string::npos);
      }
    } else {
      EXPECT_EQ(engine.lipstickLevel, KVX_DEFAULT_LEVEL);  // a negative level keeps the engine's
    }
  }
}

TEST(ProcessCopy, EachImageKeepsItsOwnPitchAndOddHeightsKeepTheirLastChromaRow) {
  struct Case {
    uint32_t format;
    int planes;
    int64_t rowBytes[3];  // for width 5
    int rows[3];          // for height 5
  };
  const Case cases[] = {
      {KVX_FMT_YUYV, 1, {12}, {5}},
      {KVX_FMT_YVYU_SWAP, 1, {12}, {5}},
      {KVX_FMT_I420, 3, {5, 3, 3}, {5, 3, 3}},
      {KVX_FMT_I422, 3, {5, 3, 3}, {5, 5, 5}},
      {KVX_FMT_I444, 3, {5, 5, 5}, {5, 5, 5}},
      {KVX_FMT_NV12, 2, {5, 6}, {5, 3}},
      {KVX_FMT_NV21, 2, {5, 6}, {5, 3}},
      {KVX_FMT_NV16, 2, {5, 6}, {5, 5}},
  };
  for (const Case& c : cases) {
    KVX_Image src = {c.format, 5, 5, {}, {}}, dst = src;
    std::vector<uint8_t> s[3], d[3];
    for (int i = 0; i < c.planes; ++i) {
      src.pitch[i] = static_cast<int32_t>(c.rowBytes[i]) + 1;
      dst.pitch[i] = static_cast<int32_t>(c.rowBytes[i]) + 7;
      s[i].resize(static_cast<size_t>(src.pitch[i]) * c.rows[i]);
      for (size_t k = 0; k < s[i].size(); ++k) s[i][k] = static_cast<uint8_t>(k * 7 + i);
      d[i].assign(static_cast<size_t>(dst.pitch[i]) * c.rows[i], 0xEE);
      src.plane[i] = s[i].data();
      dst.plane[i] = d[i].data();
    }
    ASSERT_EQ(KVX_CopyImagePlanes(&src, &dst), KVX_OK) << std::hex << c.format;
    for (int i = 0; i < c.planes; ++i) {
      for (int y = 0; y < c.rows[i]; ++y) {
        for (int x = 0; x < dst.pitch[i]; ++x) {
          const uint8_t want = x < c.rowBytes[i] ? s[i][static_cast<size_t>(y) * src.pitch[i] + x] : 0xEE;
          ASSERT_EQ(d[i][static_cast<size_t>(y) * dst.pitch[i] + x], want)
              << std::hex << c.format << " plane " << i << " row " << y << " byte " << x;
        }
      }
    }
    // A destination pitch shorter than a row is refused.
    dst.pitch[c.planes - 1] = static_cast<int32_t>(c.rowBytes[c.planes - 1]) - 1;
    EXPECT_EQ(KVX_CopyImagePlanes(&src, &dst), KVX_ERR_BAD_ARGUMENT);
  }
  KVX_Image other = {0x999, 4, 4, {}, {}};
  EXPECT_EQ(KVX_CopyImagePlanes(&other, &other), KVX_ERR_PIXEL_FORMAT);
}

TEST_F(ProcessTest, BadArgumentsAndFaceRangesAreRefusedBeforeAnyEffect) {
  std::vector<uint8_t> a(16 * 8 * 2, 1), b(16 * 8 * 2, 2);
  KVX_Image src = {KVX_FMT_YUYV, 16, 8, {a.data()}, {32}}, dst = src;
  dst.plane[0] = b.data();
  h->faceCount = 1;  // one installed face (no contexts: nothing may run)
  KVX_KeyPointSet sets[KVX_MAX_FACES] = {};
  struct Case {
    const char* what;
    int32_t first, count;
    int expect;
  };
  const Case ranges[] = {
      {"past the faces", 1, 1, KVX_ERR_BAD_ARGUMENT},      {"negative first", -1, 1, KVX_ERR_BAD_ARGUMENT},
      {"negative count", 0, -1, KVX_ERR_BAD_ARGUMENT},     {"count too big", 0, 2, KVX_ERR_BAD_ARGUMENT},
      {"huge count", 1, 0x7FFFFFFF, KVX_ERR_BAD_ARGUMENT},
  };
  for (const Case& c : ranges) {
    const KVX_FaceInfo info = {sets, nullptr, c.first, c.count};
    EXPECT_EQ(KVX_Process(h, &src, nullptr, &info, &dst, nullptr, nullptr), c.expect) << c.what;
  }
  EXPECT_EQ(b[0], 2);  // nothing copied
  EXPECT_EQ(KVX_Process(nullptr, &src, nullptr, nullptr, &dst, nullptr, nullptr), KVX_ERR_BAD_ARGUMENT);
  EXPECT_EQ(KVX_Process(h, nullptr, nullptr, nullptr, &dst, nullptr, nullptr), KVX_ERR_BAD_ARGUMENT);
  KVX_Image taller = dst;
  taller.height = 9;
  EXPECT_EQ(KVX_Process(h, &src, nullptr, nullptr, &taller, nullptr, nullptr), KVX_ERR_IMAGE_MISMATCH);
  KVX_Image unknown = src, unknownDst = dst;
  unknown.format = unknownDst.format = 0x777;
  EXPECT_EQ(KVX_Process(h, &unknown, nullptr, nullptr, &unknownDst, nullptr, nullptr), KVX_ERR_PIXEL_FORMAT);
  h->resetFlags = KVX_RESET_WHOLE_IMAGE;
  const KVX_FaceInfo second = {sets, nullptr, 1, 0};
  EXPECT_EQ(KVX_Process(h, &src, nullptr, &second, &dst, nullptr, nullptr), KVX_ERR_SKIN_MODE);
  EXPECT_EQ(b[0], 2);
}

// The whole log of a run with every item disabled, and the progress it reports.
TEST_F(ProcessTest, ARunWithEveryItemDisabledCopiesLogsEachSkipAndReports27Times) {
  const Sample& s = GetSample();
  if (!s.ok) SKIP_OR_FAIL_MISSING(s.why);
  framephoto::Photo photo = framephoto::Convert(s.rgb, KVX_FMT_YUYV);
  Install(h, photo.image, {s.face}, s.outline);
  // A destination with a wider pitch than the source.
  KVX_Image dst = photo.image;
  dst.pitch[0] = photo.image.pitch[0] + 24;
  std::vector<uint8_t> pixels(static_cast<size_t>(dst.pitch[0]) * dst.height, 0xEE);
  dst.plane[0] = pixels.data();
  LogCapture capture;
  ASSERT_EQ(KVX_Process(h, &photo.image, nullptr, nullptr, &dst, Progress, nullptr), KVX_OK) << gLog;

  std::string want = "\n=============KVX_Process============\nFace(0) Feature Points Updated!";
  char buf[64];
  for (int i = 0; i < KVX_OUTLINE_POINTS; ++i) {
    if (i % 4 == 0) want += "\n----";
    std::snprintf(buf, sizeof(buf), "%2d=(%4d,%4d)\t", i, s.outline[i].x, s.outline[i].y);
    want += buf;
  }
  want += "\nProcess all features...\n**----Face(0) Skin Mask Detect OK!\ttime= 0     ms\n";
  const char* names[] = {"Deblemish",     "Depouch",       "EyeBright",   "TeethWhite", "RemoveShine",
                         "SkinSoften",    "SkinBright",    "Foundation",  "SkinMend",   "SkinColor",
                         "EyeBrow",       "IrisColor",     "ContactLen",  "CatchLight", "EyeLine",
                         "EyeShadow",     "EyeLash",       "Blush",       "Lipstick",   "LipTattoos",
                         "NoseHighlight", "EyeEnlargment", "SmileDefine", "CheekLift",  "SlenderFace"};
  for (int n = 1; n <= KVX_PIPELINE_STEPS; ++n) {
    std::snprintf(buf, sizeof(buf), "%2d----Face(0) %s Skip! \n", n, names[n - 1]);
    want += buf;
  }
  EXPECT_EQ(gLog, want);

  std::vector<int> progress = {4};
  for (int i = 1; i <= 26; ++i) progress.push_back(4 + 4 * i > 100 ? 100 : 4 + 4 * i);
  EXPECT_EQ(gProgress, progress);
  for (int32_t y = 0; y < dst.height; ++y) {
    const uint8_t* from = photo.image.plane[0] + static_cast<size_t>(y) * photo.image.pitch[0];
    const uint8_t* to = pixels.data() + static_cast<size_t>(y) * dst.pitch[0];
    ASSERT_EQ(std::memcmp(from, to, static_cast<size_t>(photo.image.pitch[0])), 0) << y;
    ASSERT_EQ(to[dst.pitch[0] - 1], 0xEE) << y;  // the destination's row padding is its own
  }
}

TEST_F(ProcessTest, AProgressCallbackThatStopsEndsTheRunWithItsValue) {
  const Sample& s = GetSample();
  if (!s.ok) SKIP_OR_FAIL_MISSING(s.why);
  framephoto::Photo photo = framephoto::Convert(s.rgb, KVX_FMT_YUYV);
  Install(h, photo.image, {s.face}, s.outline);
  KVX_ParamTable style;
  const std::vector<uint8_t> t = FewEffectsStyle();
  ASSERT_EQ(KVX_LoadParamFromConfig(h, &style, t.data(), static_cast<int>(t.size())), KVX_OK);
  std::vector<uint8_t> pixels(photo.plane[0].size());
  KVX_Image dst = photo.image;
  dst.plane[0] = pixels.data();
  gStopAt = 4;
  LogCapture capture;
  EXPECT_EQ(KVX_Process(h, &photo.image, &style, nullptr, &dst, Progress, nullptr), 7);
  EXPECT_EQ(pixels, photo.plane[0]);  // copied, no effect
  EXPECT_EQ(gLog.find("OK!"), std::string::npos);
  EXPECT_NE(gLog.find("Error: KVX_Process=7!!!\n"), std::string::npos);
  // Stopping later keeps what the finished steps made.
  gProgress.clear();
  gStopAt = 32;
  EXPECT_EQ(KVX_Process(h, &photo.image, &style, nullptr, &dst, Progress, nullptr), 7);
  EXPECT_EQ(gProgress.back(), 32);
  EXPECT_NE(gLog.find(" 6----Face(0) SkinSoften OK!"), std::string::npos);
  EXPECT_EQ(gLog.find("SkinBright OK!"), std::string::npos);
  EXPECT_NE(pixels, photo.plane[0]);
}

// The warps refuse planar images: the slender face step fails, is logged and reported, and the
// softening before it still works.
TEST_F(ProcessTest, AFailedStepIsLoggedAndReportedWhileTheOtherStepsRun) {
  const Sample& s = GetSample();
  if (!s.ok) SKIP_OR_FAIL_MISSING(s.why);
  framephoto::Photo photo = framephoto::Convert(s.rgb, KVX_FMT_I420);
  Install(h, photo.image, {s.face}, s.outline);
  KVX_ParamTable style;
  const std::vector<uint8_t> t = FewEffectsStyle();
  ASSERT_EQ(KVX_LoadParamFromConfig(h, &style, t.data(), static_cast<int>(t.size())), KVX_OK);
  const std::vector<uint8_t> before = photo.plane[0];
  LogCapture capture;
  EXPECT_EQ(KVX_Process(h, &photo.image, &style, nullptr, &photo.image, nullptr, nullptr),
            KVX_ERR_STEP_FAILED - 25);
  EXPECT_NE(gLog.find("Error: eSlenderFace=2!!!\n25----Face(0) SlenderFace Failed (2)!"), std::string::npos)
      << gLog;
  EXPECT_EQ(gLog.find("SlenderFace OK!"), std::string::npos) << gLog;
  EXPECT_NE(gLog.find(" 6----Face(0) SkinSoften OK!"), std::string::npos);
  EXPECT_NE(gLog.find("Error: KVX_Process=-2025!!!\n"), std::string::npos);
  EXPECT_NE(photo.plane[0], before);
}

// A template of the given records (type, level, colours).
std::vector<uint8_t> StyleOf(
    const std::vector<std::pair<std::pair<uint32_t, int32_t>, std::vector<uint32_t>>>& records) {
  std::vector<uint8_t> t;
  auto word = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) t.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  for (const auto& [what, colours] : records) {
    word(what.first), word(1), word(static_cast<uint32_t>(what.second)), word(0), word(0);
    word(static_cast<uint32_t>(colours.size()));
    for (uint32_t c : colours) word(c);
  }
  return t;
}

// The largest chroma a run added off the photo's own tint: per pixel pair the distance of (U, V) from
// the line through grey along the photo's mean tint (from grey itself on a grey photo), after the run
// against before.
int32_t LargestChromaAdded(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
  double su = 0, sv = 0;
  for (size_t i = 0; i + 3 < before.size(); i += 4) su += before[i + 1] - 128, sv += before[i + 3] - 128;
  const double norm = std::sqrt(su * su + sv * sv);
  auto off = [&](const std::vector<uint8_t>& p, size_t i) {
    const double u = p[i + 1] - 128, v = p[i + 3] - 128;
    return norm < 1 ? std::abs(u) + std::abs(v) : std::abs(u * sv - v * su) / norm;
  };
  double most = 0;
  for (size_t i = 0; i + 3 < before.size(); i += 4) most = std::max(most, off(after, i) - off(before, i));
  return static_cast<int32_t>(std::lround(most));
}

// Grey and sepia copies of the sample get no colour of their own from foundation, blush and lipstick
// (the colour effects are left out and the log says so); the sample in colour gets the colours.
TEST_F(ProcessTest, FlatColourPhotosKeepTheirChroma) {
  const Sample& s = GetSample();
  if (!s.ok) SKIP_OR_FAIL_MISSING(s.why);
  const std::vector<uint8_t> t =
      StyleOf({{{7, 80}, {0x5A84D4}}, {{20, 90}, {0x5D3BFE}}, {{21, 90}, {0x3040C0}}, {{9, 60}, {}}});
  for (const char* kind : {"colour", "grey", "sepia"}) {
    SCOPED_TRACE(kind);
    framephoto::Rgb rgb = s.rgb;
    if (std::string(kind) != "colour") {
      for (size_t i = 0; i + 2 < rgb.px.size(); i += 3) {
        const int32_t l = (77 * rgb.px[i] + 150 * rgb.px[i + 1] + 29 * rgb.px[i + 2]) >> 8;
        const bool sepia = std::string(kind) == "sepia";
        rgb.px[i] = static_cast<uint8_t>(l);
        rgb.px[i + 1] = static_cast<uint8_t>(sepia ? l * 85 / 100 : l);
        rgb.px[i + 2] = static_cast<uint8_t>(sepia ? l * 66 / 100 : l);
      }
    }
    framephoto::Photo photo = framephoto::Convert(rgb, KVX_FMT_YUYV);
    Install(h, photo.image, {s.face}, s.outline);
    KVX_ParamTable style;
    ASSERT_EQ(KVX_LoadParamFromConfig(h, &style, t.data(), static_cast<int>(t.size())), KVX_OK);
    std::vector<uint8_t> pixels(photo.plane[0].size());
    KVX_Image dst = photo.image;
    dst.plane[0] = pixels.data();
    LogCapture capture;
    ASSERT_EQ(KVX_Process(h, &photo.image, &style, nullptr, &dst, nullptr, nullptr), KVX_OK);
    const int32_t most = LargestChromaAdded(photo.plane[0], pixels);
    if (std::string(kind) == "colour") {
      EXPECT_GT(most, 20);
      EXPECT_EQ(gLog.find("Flat colour photo"), std::string::npos);
    } else {
      EXPECT_LE(most, 4);
      EXPECT_NE(gLog.find("Flat colour photo"), std::string::npos) << gLog;
      EXPECT_NE(pixels, photo.plane[0]);  // the softening still works
    }
  }
}

// Runs a style read from a template over the photo into pixels (the photo's layout).
void RunStyle(KVX_Handle* h, framephoto::Photo& photo, const std::vector<uint8_t>& t,
              std::vector<uint8_t>* pixels) {
  KVX_ParamTable style;
  ASSERT_EQ(KVX_LoadParamFromConfig(h, &style, t.data(), static_cast<int>(t.size())), KVX_OK);
  pixels->assign(photo.plane[0].size(), 0);
  KVX_Image dst = photo.image;
  dst.plane[0] = pixels->data();
  ASSERT_EQ(KVX_Process(h, &photo.image, &style, nullptr, &dst, nullptr, nullptr), KVX_OK);
}

// A small face (the sample shrunk four times, its mouth under 24 pixels): the lip mask cannot be made
// well, so the lipstick is left off and the log says so; at full size it is laid.
TEST_F(ProcessTest, TheLipsOfASmallFaceAreLeftAlone) {
  const Sample& s = GetSample();
  if (!s.ok) SKIP_OR_FAIL_MISSING(s.why);
  for (const int32_t k : {1, 4}) {
    SCOPED_TRACE(k);
    framephoto::Rgb rgb{s.rgb.w / k, s.rgb.h / k, {}};
    rgb.px.resize(static_cast<size_t>(rgb.w) * rgb.h * 3);
    for (int32_t y = 0; y < rgb.h; ++y)
      for (int32_t x = 0; x < rgb.w; ++x)
        for (int32_t c = 0; c < 3; ++c) {
          int32_t sum = 0;
          for (int32_t dy = 0; dy < k; ++dy)
            for (int32_t dx = 0; dx < k; ++dx)
              sum += s.rgb.px[(static_cast<size_t>(y * k + dy) * s.rgb.w + x * k + dx) * 3 + c];
          rgb.px[(static_cast<size_t>(y) * rgb.w + x) * 3 + c] = static_cast<uint8_t>(sum / (k * k));
        }
    std::vector<KVX_Point> outline = s.outline;
    for (KVX_Point& p : outline) p = {p.x / k, p.y / k};
    const KVX_Rect face{s.face.left / k, s.face.top / k, s.face.right / k, s.face.bottom / k};
    framephoto::Photo photo = framephoto::Convert(rgb, KVX_FMT_YUYV);
    LogCapture capture;
    Install(h, photo.image, {face}, outline);
    std::vector<uint8_t> pixels;
    ASSERT_NO_FATAL_FAILURE(RunStyle(h, photo, StyleOf({{{21, 90}, {0x3040C0}}}), &pixels));
    const bool small = k == 4;
    EXPECT_EQ(pixels == photo.plane[0], small);
    EXPECT_EQ(gLog.find("lipstick and lip tattoos left off") != std::string::npos, small) << gLog;
  }
}

// The Laplacian's variance of the luma over a rectangle of a YUYV picture: the finest detail there.
double FineDetail(const std::vector<uint8_t>& px, int32_t width, int32_t x0, int32_t y0, int32_t x1,
                  int32_t y1) {
  auto at = [&](int32_t x, int32_t y) { return double(px[(static_cast<size_t>(y) * width + x) * 2]); };
  double sum = 0, sq = 0;
  int64_t n = 0;
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) {
      const double l = 4 * at(x, y) - at(x - 1, y) - at(x + 1, y) - at(x, y - 1) - at(x, y + 1);
      sum += l, sq += l * l, ++n;
    }
  return sq / n - (sum / n) * (sum / n);
}

// The sample portrait in grey with a fine grain, at its size and three times it (1536 x 1800, a studio
// print's size): softening at soft-glow's level keeps as much of the cheek's grain at either size.
TEST_F(ProcessTest, SofteningKeepsTheGrainOfALargeGreyPortrait) {
  const Sample& s = GetSample();
  if (!s.ok) SKIP_OR_FAIL_MISSING(s.why);
  double kept[2] = {};
  for (int32_t i = 0; i < 2; ++i) {
    const int32_t k = i == 0 ? 1 : 3;
    SCOPED_TRACE(k);
    framephoto::Rgb rgb{s.rgb.w * k, s.rgb.h * k, {}};
    rgb.px.resize(static_cast<size_t>(rgb.w) * rgb.h * 3);
    for (int32_t y = 0; y < rgb.h; ++y)
      for (int32_t x = 0; x < rgb.w; ++x) {
        // Bilinear from the sample's grey, then a grain of +-6 that is the same at every size.
        const double fx = std::max(0.0, (x + 0.5) / k - 0.5), fy = std::max(0.0, (y + 0.5) / k - 0.5);
        const int32_t ax = std::min(static_cast<int32_t>(fx), s.rgb.w - 2),
                      ay = std::min(static_cast<int32_t>(fy), s.rgb.h - 2);
        const double wx = fx - ax, wy = fy - ay;
        auto grey = [&](int32_t gx, int32_t gy) {
          const uint8_t* p = &s.rgb.px[(static_cast<size_t>(gy) * s.rgb.w + gx) * 3];
          return (77.0 * p[0] + 150.0 * p[1] + 29.0 * p[2]) / 256;
        };
        const double g = (grey(ax, ay) * (1 - wx) + grey(ax + 1, ay) * wx) * (1 - wy) +
                         (grey(ax, ay + 1) * (1 - wx) + grey(ax + 1, ay + 1) * wx) * wy;
        uint32_t hsh = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
        hsh ^= hsh >> 13, hsh *= 0x5bd1e995u, hsh ^= hsh >> 15;
        const uint8_t v =
            static_cast<uint8_t>(std::clamp(g + static_cast<int32_t>(hsh % 13) - 6, 0.0, 255.0));
        for (int32_t c = 0; c < 3; ++c) rgb.px[(static_cast<size_t>(y) * rgb.w + x) * 3 + c] = v;
      }
    std::vector<KVX_Point> outline = s.outline;
    for (KVX_Point& p : outline) p = {p.x * k, p.y * k};
    const KVX_Rect face{s.face.left * k, s.face.top * k, s.face.right * k, s.face.bottom * k};
    framephoto::Photo photo = framephoto::Convert(rgb, KVX_FMT_YUYV);
    Install(h, photo.image, {face}, outline);
    std::vector<uint8_t> pixels;
    ASSERT_NO_FATAL_FAILURE(RunStyle(h, photo, StyleOf({{{9, 75}, {}}}), &pixels));
    // The cheek between the first eye's outer corner and the mouth's corner.
    const KVX_Point eye = outline[39], mouth = outline[75];
    const int32_t x0 = eye.x + (mouth.x - eye.x) / 4, x1 = mouth.x;
    const int32_t y0 = eye.y + (mouth.y - eye.y) / 3, y1 = mouth.y - (mouth.y - eye.y) / 4;
    kept[i] = FineDetail(pixels, rgb.w, x0, y0, x1, y1) / FineDetail(photo.plane[0], rgb.w, x0, y0, x1, y1);
  }
  EXPECT_LT(kept[0], 0.98) << "softened at all";
  EXPECT_GT(kept[1], 0.6) << kept[0];
  EXPECT_NEAR(kept[1], kept[0], 0.15);
}

// Paints the eyes of outline points first..last (a pad of an eighth of their width round them) over
// with a patch of the cheek, as a lid or a hand would cover them.
void PaintOverEyes(const Sample& s, int32_t first, int32_t last, KVX_Image* im) {
  int32_t x0 = INT32_MAX, x1 = INT32_MIN, y0 = INT32_MAX, y1 = INT32_MIN;
  for (int32_t k = first; k <= last; ++k) {
    x0 = std::min(x0, s.outline[k].x), x1 = std::max(x1, s.outline[k].x);
    y0 = std::min(y0, s.outline[k].y), y1 = std::max(y1, s.outline[k].y);
  }
  const int32_t pad = (x1 - x0) / 8;
  const uint8_t* cheek = im->plane[0] + static_cast<int64_t>(s.outline[84].y - 30) * im->pitch[0] +
                         4 * ((s.outline[3].x + s.outline[84].x) / 4);
  for (int32_t y = std::max(y0 - pad, 0); y < std::min(y1 + pad, im->height); ++y)
    for (int32_t x = std::max(x0 - pad, 0) & ~1; x < std::min(x1 + pad, im->width); x += 2)
      std::memcpy(im->plane[0] + static_cast<int64_t>(y) * im->pitch[0] + 2 * x, cheek, 4);
}

// Eyes painted over with skin: the iris search fails and the iris colour leaves them alone.
TEST_F(ProcessTest, AFailedIrisSearchLeavesTheEyesAlone) {
  const Sample& s = GetSample();
  if (!s.ok) SKIP_OR_FAIL_MISSING(s.why);
  framephoto::Photo photo = framephoto::Convert(s.rgb, KVX_FMT_YUYV);
  KVX_Image& im = photo.image;
  PaintOverEyes(s, 39, 60, &im);
  LogCapture capture;
  Install(h, im, {s.face}, s.outline);
  ASSERT_NE(gLog.find("IrisDetect failed"), std::string::npos) << gLog;
  // The irises' effects, and the liner and lashes, which lids over the eyes do not get either.
  const std::vector<uint8_t> t =
      StyleOf({{{12, 100}, {0xC06020}}, {{14, 100}, {}}, {{15, 100}, {0x101010}}, {{17, 100}, {0x101010}}});
  KVX_ParamTable style;
  ASSERT_EQ(KVX_LoadParamFromConfig(h, &style, t.data(), static_cast<int>(t.size())), KVX_OK);
  std::vector<uint8_t> pixels(photo.plane[0].size());
  KVX_Image dst = im;
  dst.plane[0] = pixels.data();
  ASSERT_EQ(KVX_Process(h, &im, &style, nullptr, &dst, nullptr, nullptr), KVX_OK);
  EXPECT_EQ(pixels, photo.plane[0]);
  EXPECT_NE(gLog.find("no iris found"), std::string::npos) << gLog;
  EXPECT_NE(gLog.find("no iris found in eye A and B: eye line and eye lash left off"), std::string::npos)
      << gLog;
  EXPECT_EQ(gLog.find("IrisColor OK!"), std::string::npos) << gLog;
}

// One eye painted over, the other's iris found, both fitted open alike: the search missed an open eye,
// which keeps its liner.
TEST_F(ProcessTest, AnIrisMissedOnOneOpenEyeKeepsItsLiner) {
  const Sample& s = GetSample();
  if (!s.ok) SKIP_OR_FAIL_MISSING(s.why);
  framephoto::Photo photo = framephoto::Convert(s.rgb, KVX_FMT_YUYV);
  PaintOverEyes(s, 39, 50, &photo.image);
  LogCapture capture;
  Install(h, photo.image, {s.face}, s.outline);
  std::vector<uint8_t> pixels;
  ASSERT_NO_FATAL_FAILURE(RunStyle(h, photo, StyleOf({{{15, 100}, {0x101010}}}), &pixels));
  EXPECT_EQ(gLog.find("no iris found in eye"), std::string::npos) << gLog;
  EXPECT_NE(gLog.find("EyeLine OK!"), std::string::npos) << gLog;
  // The painted eye's upper lid is darkened by the line.
  const KVX_Point lid = s.outline[42];
  const size_t at = (static_cast<size_t>(lid.y) * photo.image.width + lid.x) * 2;
  EXPECT_LT(pixels[at], photo.plane[0][at]);
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(ProcessTest, WholeImageModeRunsTheSkinStepsOnceAndTheOthersPerFace) {
  const Sample& s = GetSample();
  if (!s.ok) SKIP_OR_FAIL_MISSING(s.why);
  framephoto::Photo photo = framephoto::Convert(s.rgb, KVX_FMT_YUYV);
  const KVX_Rect below = {s.face.left, s.face.top + 250, s.face.right, s.face.bottom + 250};
  Install(h, photo.image, {s.face, below}, s.outline, KVX_RESET_WHOLE_IMAGE);
  KVX_ParamTable style;
  const std::vector<uint8_t> t = FewEffectsStyle();
  ASSERT_EQ(KVX_LoadParamFromConfig(h, &style, t.data(), static_cast<int>(t.size())), KVX_OK);
  LogCapture capture;
  KVX_Process(h, &photo.image, &style, nullptr, &photo.image, Progress, nullptr);
  EXPECT_EQ(Count(gLog, "Skin Mask Detect OK!"), 1u);
  EXPECT_EQ(Count(gLog, "SkinSoften OK!"), 1u);
  EXPECT_EQ(Count(gLog, "Face(1) SkinSoften"), 0u);
  EXPECT_EQ(Count(gLog, "19----Face(1) Lipstick OK!"), 1u);
  EXPECT_EQ(Count(gLog, "25----Face(1) SlenderFace OK!"), 1u);
  EXPECT_EQ(gProgress.size(), 1u + 11 + 2 * 15);
  // A face range that does not start at face 0 is refused in this mode.
  KVX_FaceInfo info = {h->keyPoints, nullptr, 1, 1};
  EXPECT_EQ(KVX_Process(h, &photo.image, nullptr, &info, &photo.image, nullptr, nullptr), KVX_ERR_SKIN_MODE);
}

TEST_F(ProcessTest, TheCallersKeyPointsReplaceTheOutlineOfTheRange) {
  const Sample& s = GetSample();
  if (!s.ok) SKIP_OR_FAIL_MISSING(s.why);
  framephoto::Photo photo = framephoto::Convert(s.rgb, KVX_FMT_YUYV);
  Install(h, photo.image, {s.face}, s.outline);
  // The engine's own key points with the first mouth corner (outline point 75) moved.
  KVX_KeyPointSet* sets = h->keyPoints;
  ASSERT_EQ(sets[0].group[KVX_KP_MOUTH].count, 4);
  sets[0].group[KVX_KP_MOUTH].points[0].x += 3;
  const KVX_FaceInfo info = {sets, nullptr, 0, 1};
  LogCapture capture;
  EXPECT_EQ(KVX_Process(h, &photo.image, nullptr, &info, &photo.image, nullptr, nullptr), KVX_OK);
  EXPECT_EQ(h->outline[0].point[75].x, s.outline[75].x + 3);
  EXPECT_EQ(h->outline[0].point[76].x, s.outline[76].x);
  EXPECT_EQ(
      gLog.find("\n=============KVX_Process============\nUpdate Key Points Face(0) ...\nFace(0) Feature"),
      0u);
}

double MeanAbsLuma(const framephoto::Photo& a, const std::vector<uint8_t>& b, const KVX_Rect& r) {
  double sum = 0;
  int64_t n = 0;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    for (int32_t x = r.left; x < r.right; ++x) {
      const size_t at = static_cast<size_t>(y) * a.image.pitch[0] + 2 * x;
      sum += std::abs(a.plane[0][at] - b[at]);
      ++n;
    }
  }
  return n ? sum / n : 0;
}

// The mean chroma of the packed pixel pairs whose chroma the run changed, before and after.
struct ChangedChroma {
  double u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  int64_t pairs = 0;
};
ChangedChroma MeasureChangedChroma(const framephoto::Photo& a, const std::vector<uint8_t>& b) {
  ChangedChroma c;
  for (size_t at = 0; at + 3 < b.size(); at += 4) {
    const uint8_t* p = a.plane[0].data() + at;
    if (b[at + 1] == p[1] && b[at + 3] == p[3]) continue;
    c.u0 += p[1], c.v0 += p[3], c.u1 += b[at + 1], c.v1 += b[at + 3], ++c.pairs;
  }
  if (c.pairs) {
    const double n = static_cast<double>(c.pairs);
    c.u0 /= n, c.v0 /= n, c.u1 /= n, c.v1 /= n;
  }
  return c;
}

// The table's colours are red-low colour words that reach the skin and makeup setters as they stand:
// the default foundation (a warm skin tone) and a lipstick #C03040 (0x4030C0) must move the chroma
// of what they paint towards their own chroma. Read the other way round both are blue and move it
// away.
TEST_F(ProcessTest, TableColoursReachTheSkinAndMakeupAsTheirOwnColours) {
  const Sample& s = GetSample();
  if (!s.ok) SKIP_OR_FAIL_MISSING(s.why);
  framephoto::Photo photo = framephoto::Convert(s.rgb, KVX_FMT_YUYV);
  const struct {
    const char* what;
    KVX_StatusField status;
    int32_t KVX_ParamTable::*colour;
    int32_t word;  // 0: the table's default
    int red, green, blue;
  } cases[] = {
      {"default foundation", &KVX_ParamTable::foundationStatus, &KVX_ParamTable::foundationColor, 0, 234, 197,
       153},
      {"lipstick #C03040", &KVX_ParamTable::lipstickStatus, &KVX_ParamTable::lipstickColor, 0x4030C0, 192, 48,
       64},
  };
  for (const auto& c : cases) {
    Install(h, photo.image, {s.face}, s.outline);
    KVX_ParamTable style;
    KVX_InitDefaultParams(&style);
    KVX_Set_Status(style.*c.status, 1, 0);
    style.lipstickLevel = 80;
    style.foundationLevel = 90;
    if (c.word) style.*c.colour = c.word;
    std::vector<uint8_t> out(photo.plane[0].size());
    KVX_Image dst = photo.image;
    dst.plane[0] = out.data();
    LogCapture capture;
    ASSERT_EQ(KVX_Process(h, &photo.image, &style, nullptr, &dst, nullptr, nullptr), KVX_OK)
        << c.what << gLog;
    const ChangedChroma m = MeasureChangedChroma(photo, out);
    const double tu = framephoto::ChromaU(c.red, c.green, c.blue),
                 tv = framephoto::ChromaV(c.red, c.green, c.blue);
    const double before = std::hypot(m.u0 - tu, m.v0 - tv), after = std::hypot(m.u1 - tu, m.v1 - tv);
    std::printf("%s: %lld pairs, U %.1f -> %.1f, V %.1f -> %.1f, distance to the colour %.1f -> %.1f\n",
                c.what, static_cast<long long>(m.pairs), m.u0, m.u1, m.v0, m.v1, before, after);
    EXPECT_GT(m.pairs, 500) << c.what;
    EXPECT_LT(after, before - 1.0) << c.what;
  }
}

TEST_F(ProcessTest, AStyleOfAFewEffectsChangesTheFaceAndLeavesTheFarBackground) {
  const Sample& s = GetSample();
  if (!s.ok) SKIP_OR_FAIL_MISSING(s.why);
  framephoto::Photo photo = framephoto::Convert(s.rgb, KVX_FMT_YUYV);
  Install(h, photo.image, {s.face}, s.outline);
  KVX_ParamTable style;
  const std::vector<uint8_t> t = FewEffectsStyle();
  ASSERT_EQ(KVX_LoadParamFromConfig(h, &style, t.data(), static_cast<int>(t.size())), KVX_OK);
  std::vector<uint8_t> out(photo.plane[0].size());
  KVX_Image dst = photo.image;
  dst.plane[0] = out.data();
  LogCapture capture;
  ASSERT_EQ(KVX_Process(h, &photo.image, &style, nullptr, &dst, nullptr, nullptr), KVX_OK) << gLog;
  for (const char* line : {" 3----Face(0) EyeBright OK!", " 6----Face(0) SkinSoften OK!",
                           "18----Face(0) Blush OK!\t\t\ttime=", "19----Face(0) Lipstick OK!",
                           "25----Face(0) SlenderFace OK!", " 1----Face(0) Deblemish Skip! \n"}) {
    EXPECT_NE(gLog.find(line), std::string::npos) << line;
  }
  // The cheeks and the lips changed.
  const double cheeks = MeanAbsLuma(photo, out, {195, 250, 330, 300});
  EXPECT_GT(cheeks, 1.0);
  // Far from the face (the top rows and the lower corners) nothing changed.
  const int32_t w = photo.image.width, hgt = photo.image.height;
  EXPECT_EQ(MeanAbsLuma(photo, out, {0, 0, w, 60}), 0.0);
  EXPECT_EQ(MeanAbsLuma(photo, out, {0, hgt - 100, 80, hgt}), 0.0);
  EXPECT_EQ(MeanAbsLuma(photo, out, {w - 80, hgt - 100, w, hgt}), 0.0);
  if (const char* dump = std::getenv("LUMETRIX_DUMP_PROCESS")) {
    FILE* f = std::fopen(dump, "wb");
    if (f) {
      std::fwrite(out.data(), 1, out.size(), f);
      std::fclose(f);
    }
  }
}

}  // namespace
