// The style writer: descriptions read or refused with their line, the template bytes of a record,
// and the shipped styles as their descriptions give them.
#include <png.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/frame/StyleScramble.h"
#include "tools/retouch/EngineData.h"
#include "tools/stylewriter/StyleText.h"

namespace {

namespace fs = std::filesystem;
using style::ParseDescription;
using style::StyleDescription;
using style::WriteTemplate;

StyleDescription Parse(const std::string& text, const std::string& base = "") {
  StyleDescription d;
  std::string error;
  EXPECT_TRUE(ParseDescription(text, base, "test.txt", &d, &error)) << error;
  return d;
}

// Lays each word out low byte first, whatever the host's byte order: 29 becomes 1D 00 00 00.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> out;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
  return out;
}

// A file that cannot be opened reads as empty, so a missing one shows up as a mismatch in the
// caller's comparison.
std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(StyleDescription, BadLinesAreRefusedWithTheirLineNumber) {
  struct Case {
    const char* text;
    const char* message;  // "test.txt:<line>: ..."
  } cases[] = {
      {"# comment\n\nglitter on 40\n", "test.txt:3: unknown effect \"glitter\""},
      {"soften\n", "test.txt:1: soften: expected a status: on, off or keep"},
      {"soften yes 40\n", "test.txt:1: bad status \"yes\" (on, off or keep)"},
      {"soften on 140\n", "test.txt:1: level 140 outside 0-100"},
      {"soften on 40 50\n", "test.txt:1: the level comes once, right after the status"},
      {"deblemish on 40\n", "test.txt:1: deblemish takes no level"},
      {"soften on 40 #FF0000\n", "test.txt:1: soften takes no colour"},
      {"lipstick on 40 #FF00\n", "test.txt:1: bad colour \"#FF00\" (expected #RRGGBB)"},
      {"lipstick on 40 #FF0000 #00FF00\n", "test.txt:1: lipstick takes at most 1 colour"},
      {"blush on 40 #111111 #222222 #333333 #444444 #555555\n", "test.txt:1: blush takes at most 4 colours"},
      {"soften on 10\nsoften off\n", "test.txt:2: soften already given on line 1"},
      {"lipstick on 40 image a.png\n", "test.txt:1: lipstick has no model"},
      {"eyebrow on 40 point 3\n", "test.txt:1: bad point \"3\" (expected <x>,<y>)"},
      {"eyebrow on 40 name\n", "test.txt:1: name: expected a value"},
      {"eyebrow on 40 name abcdefghijabcdefghijabcdefghijXY\n",
       "test.txt:1: model name \"abcdefghijabcdefghijabcdefghijXY\" not 3-31 bytes long"},
      {"eyebrow on 40 name ab\n", "test.txt:1: model name \"ab\" not 3-31 bytes long"},
      {"eyebrow on 40 image missing.png\n", "test.txt:1: cannot read missing.png"},
      {"style\n", "test.txt:1: style: expected a name"},
      {"style A\nstyle B\n", "test.txt:2: the style is named twice"},
      {"soften on 40 sparkly\n", "test.txt:1: unexpected \"sparkly\""},
  };
  // Fresh outputs for each case, so a message left by an earlier case cannot satisfy a later one.
  for (const Case& c : cases) {
    StyleDescription d;
    std::string error;
    EXPECT_FALSE(ParseDescription(c.text, "", "test.txt", &d, &error)) << c.text;
    EXPECT_EQ(error, c.message) << c.text;
  }
  StyleDescription d;
  std::string error;
  // 64 bytes, one more than a style name may have; built here because the table holds plain
  // literals.
  EXPECT_FALSE(ParseDescription("style " + std::string(64, 'n') + "\n", "", "test.txt", &d, &error));
  EXPECT_EQ(error, "test.txt:1: style name longer than 63 bytes");
}

TEST(StyleDescription, ModelsFromUndecodedSlotsTakePlanesOrBlobOnly) {
  const fs::path dir = fs::temp_directory_path() / ("stylewriter-" + std::to_string(getpid()));
  fs::create_directories(dir);
  // The unnamed stream closes at the end of this statement, so the bytes are on disk before the
  // first parse opens the file.
  std::ofstream(dir / "pattern.bin", std::ios::binary) << "pattern";
  StyleDescription d;
  std::string error;
  // The effect alone decides this refusal: the message is about the missing decoder, not about
  // pattern.bin being no image.
  EXPECT_FALSE(ParseDescription("lip-tattoo on 40 image pattern.bin\n", dir.string(), "t", &d, &error));
  EXPECT_EQ(error, "t:1: lip-tattoo models are read without a decoder: use planes or blob");
  EXPECT_FALSE(
      ParseDescription("eyebrow on 40 image pattern.bin blob pattern.bin\n", dir.string(), "t", &d, &error));
  EXPECT_EQ(error, "t:1: image/scrambled, planes and blob exclude each other");
  EXPECT_TRUE(ParseDescription("lip-tattoo on 40 blob pattern.bin\n", dir.string(), "t", &d, &error))
      << error;
  // Stops the test before records[0] is touched if the count is wrong. One record also shows that
  // the two refused parses left nothing behind in d.
  ASSERT_EQ(d.records.size(), 1u);
  EXPECT_EQ(d.records[0].model.blob, std::vector<uint8_t>({'p', 'a', 't', 't', 'e', 'r', 'n'}));
  fs::remove_all(dir);
}

TEST(StyleTemplate, RecordsAreLaidOutWordByWord) {
  // Name first, unpadded; the teeth record right after it although written last; a colour record
  // without a colour carries one "keep" colour; a model record its points, kind and name tag.
  const StyleDescription d = Parse(
      "style Ab\n"
      "lipstick on 40 #C03040\n"
      "eyebrow keep point 1,2 name brw\n"
      "blush on\n"
      "teeth off 20\n");
  // The name record is two words and then the bare name bytes, 10 bytes in all, so the teeth
  // record after it starts off a word boundary.
  std::vector<uint8_t> want = Words({29, 2});
  want.push_back('A'), want.push_back('b');
  // Order is teeth, lipstick, eyebrow, blush. #C03040 appears as 0x4030C0 because colour words
  // hold red in the low byte. 0xFFFFFFFF stands where the text gave no level or no colour. The
  // three bytes of brw fill one whole word, the fourth byte being zero.
  for (const auto& part :
       {Words({4, 2, 20, 0, 0, 0}), Words({21, 1, 40, 0, 0, 1, 0x4030C0}),
        Words({10, 0, 0xFFFFFFFF, 1, 1, 2, 0, 1, 0xFFFFFFFF, 4, 3}), Words({'b' | 'r' << 8 | 'w' << 16}),
        Words({20, 1, 0xFFFFFFFF, 0, 0, 1, 0xFFFFFFFF})})
    want.insert(want.end(), part.begin(), part.end());
  EXPECT_EQ(WriteTemplate(d), want);
}

TEST(StyleTemplate, ShippedStylesAreWhatTheirDescriptionsGive) {
  const fs::path folder = LUMETRIX_STYLES;
  int32_t checked = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    // The folder holds the templates next to their descriptions; only the descriptions drive the
    // loop.
    if (entry.path().extension() != ".txt") continue;
    const std::vector<uint8_t> text = ReadBytes(entry.path());
    StyleDescription d;
    std::string error;
    // The styles folder is also the base folder, so model files named in a description are found
    // beside it.
    ASSERT_TRUE(ParseDescription(std::string(text.begin(), text.end()), folder.string(),
                                 entry.path().string(), &d, &error))
        << error;
    fs::path cng = entry.path();
    cng.replace_extension(".cng");
    // Compared byte for byte: a change to the writer, a description or a model file it names fails
    // here until the template is written again.
    EXPECT_EQ(ReadBytes(cng), WriteTemplate(d)) << cng << " is stale: run tools/stylewriter/regenerate.sh";
    EXPECT_FALSE(d.name.empty()) << entry.path();
    ++checked;
  }
  // With no description in the folder the loop would check nothing and pass; this makes that a
  // failure.
  EXPECT_GT(checked, 0);
}

// A small image file for the models: w x h, 1 (grey) or 3 (RGB) channels, a ramp.
void WritePng(const fs::path& path, int w, int h, int channels) {
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * channels);
  // The value depends only on the position, modulo 256, so a test can work out any sample: number
  // 7 is 49.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
  png_image image{};
  // libpng's simplified interface needs the version set before the call, with the other fields
  // zero.
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = channels == 1 ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
  // A row stride of 0 means rows without padding, which is how pixels is filled. A failed ASSERT
  // leaves only this helper; the calling test goes on.
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr)) << path;
}

// Gives each test its own engine handle and an empty folder for model files. A test writes its
// files to dir_ first, because Load parses with that folder as the base and reads them at once.
class StyleRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("stylewriter-rt-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    KVX_ModelData data{};
    // The engine decodes image and scrambled models through this callback while loading a
    // template. Models given as planes are already decoded by the parser.
    data.decode = retouch::DecodeTemplateImage;
    ASSERT_EQ(KVX_Create(nullptr, &data, &handle_), KVX_OK);
  }
  void TearDown() override {
    KVX_Release(handle_);
    fs::remove_all(dir_);
  }
  // Writes the description's template and reads it back with the engine.
  int Load(const std::string& text, KVX_ParamTable* table) {
    StyleDescription d;
    std::string error;
    // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
    // function that returns int.
    EXPECT_TRUE(ParseDescription(text, dir_.string(), "rt.txt", &d, &error)) << error;
    // Kept in the fixture so that a test can still inspect the template bytes after loading.
    bytes_ = WriteTemplate(d);
    return KVX_LoadParamFromConfig(handle_, table, bytes_.data(), static_cast<int>(bytes_.size()));
  }

  fs::path dir_;
  KVX_Handle* handle_ = nullptr;
  std::vector<uint8_t> bytes_;
};

TEST_F(StyleRoundTrip, TheEngineReadsBackWhatTheDescriptionSays) {
  KVX_ParamTable t;
  ASSERT_EQ(Load("style Round trip\n"
                 "soften on 60\n"
                 "deblemish off\n"
                 "foundation keep 20 #102030\n"
                 "lipstick on 45 #C03040\n"
                 "lip-gloss on 25\n"
                 "eyebrow-thickness off 70\n"
                 "shadow on 35 #010203 #040506 #070809\n"
                 "blush on\n"
                 "slim on 40\n"
                 "teeth on 15\n",
                 &t),
            KVX_OK);
  EXPECT_STREQ(KVX_GetConfigVersion(handle_)->version, "Round trip");
  // Status values as the table holds them: 1 for on, 2 for off, 0 for keep. Eye brightening is not
  // in the description at all and must read as 0 too.
  struct Status {
    const uint8_t* array;
    uint8_t want;
  } statuses[] = {{t.skinSoftenStatus, 1},  {t.deblemishStatus, 2},  {t.foundationStatus, 0},
                  {t.lipstickStatus, 1},    {t.eyeShadowStatus, 1},  {t.blushStatus, 1},
                  {t.slenderFaceStatus, 1}, {t.teethWhiteStatus, 1}, {t.eyeBrightStatus, 0}};
  // A template has one status per effect, and loading must spread it to every face slot.
  for (const Status& s : statuses)
    for (int f = 0; f < KVX_MAX_FACES; ++f) ASSERT_EQ(s.array[f], s.want) << "face " << f;
  EXPECT_EQ(t.skinSoftenLevel, 60);
  EXPECT_EQ(t.foundationLevel, 20);
  // #102030 with red in the low byte.
  EXPECT_EQ(t.foundationColor, 0x302010);
  EXPECT_EQ(t.lipstickLevel, 45);
  EXPECT_EQ(t.lipstickColor, 0x4030C0);
  EXPECT_EQ(t.lipstickGlossLevel, 25);
  EXPECT_EQ(t.eyeBrowThickness, 0);  // its status is not on
  EXPECT_EQ(t.eyeShadowLevel[0], 35);
  // Three colours but a single level: the description's level belongs to the first colour only.
  EXPECT_EQ(t.eyeShadowLevelCount, 1);
  EXPECT_EQ(t.eyeShadowColorCount, 3);
  EXPECT_EQ(t.eyeShadowColor[2], 0x090807);
  // The fourth slot, for which no colour was given, stays zero.
  EXPECT_EQ(t.eyeShadowColor[3], 0);
  // No level and no colour given: values the engine's merge keeps its own for.
  EXPECT_EQ(t.blushLevel[0], style::kLevelDefault);
  EXPECT_EQ(t.blushColor[0], style::kLevelDefault);
  EXPECT_EQ(t.blushColorCount, 1);
  EXPECT_EQ(t.slenderFaceLevel, 40);
  // Written last in the description but stored first in the template, so this also covers the
  // reordering.
  EXPECT_EQ(t.teethWhiteLevel, 15);
}

TEST_F(StyleRoundTrip, ModelsComeBackAsImagesPlanesBlobsPointsAndNames) {
  // Each image has its own width and height, so a model that lands in the wrong slot is noticed by
  // its size.
  WritePng(dir_ / "brow.png", 6, 4, 1);
  WritePng(dir_ / "lens.png", 5, 3, 3);
  WritePng(dir_ / "tattoo.png", 7, 2, 1);
  std::ofstream(dir_ / "colour.bin", std::ios::binary) << "skin model";
  KVX_ParamTable t;
  ASSERT_EQ(Load("eyebrow on 30 #3A2A20 point 10,20 point -3,4 image brow.png name soft-brow\n"
                 "contact-lens on 50 scrambled lens.png name actual-blue\n"
                 "lip-tattoo on 40 planes tattoo.png\n"
                 "skin-colour on 10 blob colour.bin\n"
                 "teeth on 15\n",
                 &t),
            KVX_OK);
  ASSERT_NE(t.eyeBrowModel, nullptr);
  const KVX_EffectModel& brow = *t.eyeBrowModel;
  // The file was embedded as it is, so the plane and its size come from the engine's decoder.
  EXPECT_EQ(brow.planeCode, style::kPlaneCodeGrey1);
  EXPECT_EQ(brow.width, 6);
  EXPECT_EQ(brow.height, 4);
  ASSERT_EQ(brow.pointCount, 2);
  EXPECT_EQ(brow.points[1].x, -3);
  EXPECT_EQ(brow.points[1].y, 4);
  EXPECT_STREQ(brow.name, "soft-brow");
  // Stepping by pitch allows for padded rows. Pixel (1, 1) of the 6-wide image is sample 1 * 6 + 1
  // = 7.
  EXPECT_EQ(brow.plane[0][brow.pitch[0] + 1], static_cast<uint8_t>(7 * 7));  // pixel (1, 1) of the ramp
  EXPECT_EQ(t.eyeBrowColor, 0x202A3A);

  ASSERT_NE(t.contactLenModel, nullptr);  // the scrambled file unscrambled and decoded
  EXPECT_EQ(t.contactLenModel->planeCode, style::kPlaneCodeRgb);
  EXPECT_EQ(t.contactLenModel->width, 5);
  EXPECT_STREQ(t.contactLenModel->name, "actual-blue");
  const std::vector<uint8_t> png = [&] {
    std::ifstream in(dir_ / "lens.png", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  // Looks for the complete PNG in the template; finding it would mean the scrambling step was
  // skipped.
  EXPECT_EQ(std::search(bytes_.begin(), bytes_.end(), png.begin(), png.end()), bytes_.end())
      << "the scrambled file is stored in the clear";

  ASSERT_NE(t.lipTattoosModel, nullptr);
  EXPECT_EQ(t.lipTattoosModel->planeCode, style::kPlaneCodeGrey1);
  EXPECT_EQ(t.lipTattoosModel->width, 7);
  // First pixel of the second row: sample 7 in an image 7 wide, so again 49.
  EXPECT_EQ(t.lipTattoosModel->plane[0][t.lipTattoosModel->pitch[0]], static_cast<uint8_t>(7 * 7));
  // The skin colour model is kept in its slot but never linked into the table.
  EXPECT_EQ(t.skinColorModel, nullptr);
  // A plain record must still be read correctly when the template also carries models of varying
  // length.
  EXPECT_EQ(t.teethWhiteLevel, 15);
}

}  // namespace
