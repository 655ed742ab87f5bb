// The retouch program: its command line, how settings land in a parameter table, and whole runs of
// the program on real photos (read back with TurboJPEG, libpng and exiftool, never with our codecs).
#include <png.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "testdata/MissingTool.h"
#include "tools/retouch/Options.h"

namespace {

namespace fs = std::filesystem;
using retouch::ApplySettings;
using retouch::Options;
using retouch::ParseOptions;

const std::string kSamples = std::string(LUMETRIX_TESTDATA) + "/../data/samples";

// ---------------------------------------------------------------------------------------------
// Command line and settings

TEST(RetouchOptions, BadCommandLinesGetOneClearMessage) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"in.jpg"}, "expected an input and an output photo (retouch --help)"},
      {{"a.jpg", "b.jpg", "c.jpg"}, "unexpected argument \"c.jpg\""},
      {{"a.jpg", "b.jpg", "--sparkle", "3"}, "unknown option --sparkle (retouch --help lists them)"},
      {{"a.jpg", "b.jpg", "--soften"}, "--soften needs a value"},
      {{"a.jpg", "b.jpg", "--soften", "160"}, "--soften: bad level \"160\" (0-100, on or off)"},
      {{"a.jpg", "b.jpg", "--soften", "soft"}, "--soften: bad level \"soft\" (0-100, on or off)"},
      {{"a.jpg", "b.jpg", "--lipstick", "40:#C0304"}, "--lipstick: bad colour \"#C0304\" (expected #RRGGBB)"},
      {{"a.jpg", "b.jpg", "--lipstick", "40:C03040"}, "--lipstick: bad colour \"C03040\" (expected #RRGGBB)"},
      {{"a.jpg", "b.jpg", "--lipstick", "40:#C03040:#000000"}, "--lipstick takes at most 1 colour"},
      {{"a.jpg", "b.jpg", "--soften", "40:#C03040"}, "--soften takes no colour"},
      {{"a.jpg", "b.jpg", "--deblemish", "40"}, "--deblemish takes on or off, not \"40\""},
      {{"a.jpg", "b.jpg", "--slim", "10", "--slim", "20"}, "--slim given twice"},
      {{"a.jpg", "b.jpg", "--quality", "0"}, "--quality: expected 1-100, not \"0\""},
      {{"--list-styles", "a.jpg"}, "--list-styles takes no photos"},
  };
  for (const Case& c : cases) {
    Options o;
    std::string error;
    EXPECT_FALSE(ParseOptions(c.args, &o, &error)) << c.message;
    EXPECT_EQ(error, c.message);
  }
}

TEST(RetouchOptions, EffectsTakeLevelsColoursOnAndOff) {
  Options o;
  std::string error;
  ASSERT_TRUE(ParseOptions({"in.jpg", "--soften", "60", "out.jpg", "--lipstick", "40:#C03040", "--shadow",
                            "30:#102030:#405060", "--deblemish", "on", "--blush", "0", "--style", "natural"},
                           &o, &error))
      << error;
  EXPECT_EQ(o.input, "in.jpg");
  EXPECT_EQ(o.output, "out.jpg");
  EXPECT_EQ(o.style, "natural");
  ASSERT_EQ(o.effects.size(), 5u);
  EXPECT_STREQ(o.effects[0].effect->name, "soften");
  EXPECT_EQ(o.effects[0].level, 60);
  EXPECT_EQ(o.effects[1].colours, std::vector<int32_t>{0x4030C0});  // the engine's 0x00BBGGRR
  EXPECT_EQ(o.effects[2].colours, (std::vector<int32_t>{0x302010, 0x605040}));
  EXPECT_TRUE(o.effects[3].on);
  EXPECT_EQ(o.effects[3].level, style::kLevelDefault);
  EXPECT_FALSE(o.effects[4].on);  // level 0 switches an effect off
}

TEST(RetouchOptions, SettingsKeepTheStylesValuesOrTheEnginesWhereNotGiven) {
  KVX_ParamTable table{};
  // As a style leaves it: lipstick enabled in its own colour, shadow enabled with two colours.
  memset(table.lipstickStatus, 1, sizeof(table.lipstickStatus));
  table.lipstickLevel = 55;
  table.lipstickColor = 0x112233;
  memset(table.eyeShadowStatus, 1, sizeof(table.eyeShadowStatus));
  table.eyeShadowLevel[0] = 40;
  table.eyeShadowLevelCount = 1;
  table.eyeShadowColor[0] = 0x010203, table.eyeShadowColor[1] = 0x040506;
  table.eyeShadowColorCount = 2;

  Options o;
  std::string error;
  ASSERT_TRUE(ParseOptions({"a", "b", "--lipstick", "on", "--shadow", "70", "--blush", "30", "--eyeliner",
                            "20:#FF0000", "--soften", "off", "--lip-gloss", "35"},
                           &o, &error))
      << error;
  ApplySettings(o.effects, &table);
  // Given values win; the rest is the style's for items the style enables...
  EXPECT_EQ(table.lipstickStatus[31], 1);
  EXPECT_EQ(table.lipstickLevel, 55);
  EXPECT_EQ(table.lipstickColor, 0x112233);
  EXPECT_EQ(table.eyeShadowLevel[0], 70);
  EXPECT_EQ(table.eyeShadowColorCount, 2);
  EXPECT_EQ(table.eyeShadowColor[1], 0x040506);
  // ...and "keep the engine's" (negative) for the others.
  EXPECT_EQ(table.blushStatus[0], 1);
  EXPECT_EQ(table.blushLevel[0], 30);
  EXPECT_EQ(table.blushLevelCount, 1);
  EXPECT_EQ(table.blushColor[0], style::kLevelDefault);
  EXPECT_EQ(table.blushColorCount, style::kLevelDefault);
  EXPECT_EQ(table.eyeLinerColor, 0x0000FF);
  EXPECT_EQ(table.eyeLinerLevel, 20);
  EXPECT_EQ(table.skinSoftenStatus[7], 2);
  EXPECT_EQ(table.lipstickGlossLevel, 35);
  EXPECT_EQ(table.removeShineArea, style::kLevelDefault);
  EXPECT_EQ(table.deblemishStatus[0], 0);  // not named: undefined, the engine keeps its state

  // An eyebrow enabled on the command line alone keeps the engine's thickness; named, it is taken.
  KVX_ParamTable plain{};
  ASSERT_TRUE(ParseOptions({"a", "b", "--eyebrow", "30"}, &o, &error)) << error;
  ApplySettings(o.effects, &plain);
  EXPECT_EQ(plain.eyeBrowDarken, 30);
  EXPECT_EQ(plain.eyeBrowThickness, style::kLevelDefault);
  ASSERT_TRUE(ParseOptions({"a", "b", "--eyebrow-thickness", "70", "--eyebrow", "30"}, &o, &error)) << error;
  ApplySettings(o.effects, &plain);
  EXPECT_EQ(plain.eyeBrowThickness, 70);
}

// ---------------------------------------------------------------------------------------------
// Whole runs

struct RunResult {
  int code = -1;
  std::string out, err;
};

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RetouchRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("retouch-test-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  RunResult Retouch(const std::vector<std::string>& args) {
    std::string command = Quote(RETOUCH_PROGRAM);
    for (const std::string& a : args) command += " " + Quote(a);
    command += " >" + Quote((dir_ / "stdout").string()) + " 2>" + Quote((dir_ / "stderr").string());
    RunResult r;
    const int status = std::system(command.c_str());
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadText(dir_ / "stdout");
    r.err = ReadText(dir_ / "stderr");
    return r;
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

struct Rgb {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  // Mean absolute difference over a rectangle, all three channels.
  double Difference(const Rgb& o, int x0, int y0, int x1, int y1) const {
    double sum = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        for (int k = 0; k < 3; ++k) {
          const size_t i = (static_cast<size_t>(y) * width + x) * 3 + k;
          sum += std::abs(int{pixels[i]} - int{o.pixels[i]});
        }
    return sum / (3.0 * (x1 - x0) * (y1 - y0));
  }
};

bool DecodeJpeg(const std::string& path, Rgb* out) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  tjhandle tj = tjInitDecompress();
  int sub = 0, space = 0;
  bool ok = !bytes.empty() &&
            tjDecompressHeader3(tj, bytes.data(), bytes.size(), &out->width, &out->height, &sub, &space) == 0;
  if (ok) {
    out->pixels.resize(static_cast<size_t>(out->width) * out->height * 3);
    ok = tjDecompress2(tj, bytes.data(), bytes.size(), out->pixels.data(), out->width, 0, out->height,
                       TJPF_RGB, 0) == 0;
  }
  tjDestroy(tj);
  return ok;
}

bool ReadPng(const std::string& path, Rgb* out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  out->width = static_cast<int>(image.width);
  out->height = static_cast<int>(image.height);
  out->pixels.assign(PNG_IMAGE_SIZE(image), 0);
  return png_image_finish_read(&image, nullptr, out->pixels.data(), 0, nullptr) != 0;
}

bool WritePng(const std::string& path, const Rgb& rgb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(rgb.width);
  image.height = static_cast<png_uint_32>(rgb.height);
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.pixels.data(), 0, nullptr) != 0;
}

// The program's message of a failed run: one line on stderr.
void ExpectOneLineError(const RunResult& r, int code, const std::string& part) {
  EXPECT_EQ(r.code, code) << r.err;
  EXPECT_EQ(r.err.rfind("retouch: ", 0), 0u) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
}

TEST_F(RetouchRun, RetouchesTheFaceOfTheSamplePortraitAndLeavesTheBackground) {
  // The sample as a PNG, so that what the program keeps can be compared bit for bit.
  Rgb before, after;
  ASSERT_TRUE(DecodeJpeg(kSamples + "/grace_hopper.jpg", &before));
  const std::string in = Path("in.png"), out = Path("out.png");
  ASSERT_TRUE(WritePng(in, before));
  const RunResult r = Retouch({in, out, "--style", "natural", "--soften", "80"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("1 face(s), 1 outlined"), std::string::npos) << r.out;
  ASSERT_TRUE(ReadPng(out, &after));
  ASSERT_EQ(after.width, before.width);
  ASSERT_EQ(after.height, before.height);
  // The cheeks and nose (inside the detected face 155,116 - 368,329) are softened; the blue backdrop
  // on the right and the uniform below the chin, where no effect reaches, keep the input's pixels
  // exactly: they do not go through the engine's 4:2:2 working format and back.
  EXPECT_GT(before.Difference(after, 200, 200, 320, 300), 2.0);
  EXPECT_EQ(before.Difference(after, 420, 150, 510, 250), 0.0);
  EXPECT_EQ(before.Difference(after, 0, 0, before.width, 60), 0.0);
  EXPECT_EQ(before.Difference(after, 0, 480, before.width, before.height), 0.0);
}

TEST_F(RetouchRun, LipstickStaysOffTheTeethAndCoversAClosedMouth) {
  const std::string faces = std::string(LUMETRIX_TESTDATA) + "/engine/faces/";
  // An open smile whose fitted inner lip line is closed: the teeth keep their colour.
  Rgb before, after;
  ASSERT_TRUE(DecodeJpeg(faces + "avatar-smile.jpg", &before));
  RunResult r = Retouch({faces + "avatar-smile.jpg", Path("smile.png"), "--lipstick", "80"});
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_TRUE(ReadPng(Path("smile.png"), &after));
  // The upper teeth and the lower lip below them (boxes from the photo).
  const double teeth = before.Difference(after, 110, 191, 138, 198);
  const double lip = before.Difference(after, 110, 203, 140, 207);
  // Before the lip mask followed the photo's opening, the teeth changed by 18 a channel.
  EXPECT_LT(teeth, 10.0) << lip << " on the lower lip, " << teeth << " on the teeth";
  EXPECT_GT(lip, 2.5 * teeth) << lip << " on the lower lip, " << teeth << " on the teeth";
  // A closed mouth whose fitted inner lip line is open: the colour reaches the middle of the lips
  // (the line between them) as well as their outer parts, not a ring around the middle.
  ASSERT_TRUE(DecodeJpeg(faces + "avatar-closed.jpg", &before));
  r = Retouch({faces + "avatar-closed.jpg", Path("closed.png"), "--lipstick", "80"});
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_TRUE(ReadPng(Path("closed.png"), &after));
  const double middle = before.Difference(after, 110, 189, 140, 193);
  const double outer = before.Difference(after, 110, 182, 140, 186);
  EXPECT_GT(middle, 0.5 * outer) << middle << " in the middle, " << outer << " on the upper lip";
}

// A photo of more faces than the engine takes: 36 copies of a generated face, each brought to 64 x 64
// by 4 x 4 averaging, in a 6 x 6 grid.
Rgb FaceMosaic(const Rgb& face) {
  constexpr int kTile = 64, kGrid = 6;
  const int step = face.width / kTile;
  Rgb m;
  m.width = m.height = kTile * kGrid;
  m.pixels.resize(static_cast<size_t>(m.width) * m.height * 3);
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x)
      for (int k = 0; k < 3; ++k) {
        int sum = 0;
        for (int dy = 0; dy < step; ++dy)
          for (int dx = 0; dx < step; ++dx)
            sum += face.pixels[(static_cast<size_t>((y % kTile) * step + dy) * face.width +
                                (x % kTile) * step + dx) *
                                   3 +
                               k];
        m.pixels[(static_cast<size_t>(y) * m.width + x) * 3 + k] =
            static_cast<uint8_t>((sum + step * step / 2) / (step * step));
      }
  return m;
}

TEST_F(RetouchRun, FacesBeyondTheEnginesThirtyTwoAreNamedAndLeftUntouched) {
  Rgb face, before, after;
  ASSERT_TRUE(DecodeJpeg(std::string(LUMETRIX_TESTDATA) + "/engine/faces/avatar-smile.jpg", &face));
  ASSERT_EQ(face.width, 256);
  before = FaceMosaic(face);
  ASSERT_TRUE(WritePng(Path("crowd.png"), before));
  // Blush only: it works on each installed face's cheeks and nowhere else (faces this small get no
  // lipstick).
  const RunResult r = Retouch({Path("crowd.png"), Path("out.png"), "--blush", "80:#C03040"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(
      r.err.find("retouch: warning: 32 faces found, the most the engine takes: any more are left untouched"),
      std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find(": 32 face(s)"), std::string::npos) << r.out;
  ASSERT_TRUE(ReadPng(Path("out.png"), &after));
  int changed = 0;
  for (int ty = 0; ty < 6; ++ty)
    for (int tx = 0; tx < 6; ++tx)
      changed += before.Difference(after, tx * 64, ty * 64, tx * 64 + 64, ty * 64 + 64) > 0;
  // At most the 32 installed faces change; the copies beyond them keep every pixel (each copy is a
  // face the engine finds: the lower three rows alone give 18 faces).
  EXPECT_LE(changed, 32);
  EXPECT_GE(changed, 24);
}

TEST_F(RetouchRun, AnOddWidthKeepsItsSizeAndItsLastColumn) {
  // The engine works on pixel pairs: the last column of an odd width stays as it was.
  Rgb sample, odd;
  ASSERT_TRUE(DecodeJpeg(kSamples + "/grace_hopper.jpg", &sample));
  odd.width = sample.width - 1, odd.height = sample.height - 1;
  for (int y = 0; y < odd.height; ++y) {
    const auto* row = &sample.pixels[static_cast<size_t>(y) * sample.width * 3];
    odd.pixels.insert(odd.pixels.end(), row, row + odd.width * 3);
  }
  const std::string in = Path("odd.png"), out = Path("odd-out.png");
  ASSERT_TRUE(WritePng(in, odd));
  const RunResult r = Retouch({in, out, "--soften", "90"});
  ASSERT_EQ(r.code, 0) << r.err;
  Rgb after;
  ASSERT_TRUE(ReadPng(out, &after));
  ASSERT_EQ(after.width, odd.width);
  ASSERT_EQ(after.height, odd.height);
  EXPECT_EQ(odd.Difference(after, odd.width - 1, 0, odd.width, odd.height), 0.0);
  // The cheek below the first eye is softened (the eyes themselves are kept).
  EXPECT_GT(odd.Difference(after, 175, 235, 235, 275), 2.0);
}

TEST_F(RetouchRun, ASidewaysPhotoIsTurnedUprightAndKeepsItsExif) {
  const std::string sideways = Path("sideways.jpg"), out = Path("out.jpg");
  // The astronaut cropped to 384 x 320, stored turned a quarter, with Orientation 6 to undo it.
  const std::string make =
      "convert " + Quote(std::string(LUMETRIX_TESTDATA) + "/engine/detect/astronaut.jpg") +
      " -crop 384x320+0+0 -rotate 270 -quality 95 " + Quote(sideways) +
      " && exiftool -q -n -overwrite_original -Orientation=6 -Make=Lumetrix " + Quote(sideways);
  if (std::system((make + " >/dev/null 2>&1").c_str()) != 0) SKIP_OR_FAIL_MISSING("ImageMagick and exiftool");
  const RunResult r = Retouch({sideways, out, "--soften", "70"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("1 face(s)"), std::string::npos) << r.out;  // found only when upright
  Rgb after;
  ASSERT_TRUE(DecodeJpeg(out, &after));
  EXPECT_EQ(after.width, 384);
  EXPECT_EQ(after.height, 320);
  const std::string tags = Quote(out);
  FILE* p = popen(("exiftool -n -s3 -Orientation -Make " + tags).c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[256] = {};
  const size_t n = fread(buf, 1, sizeof(buf) - 1, p);
  pclose(p);
  EXPECT_EQ(std::string(buf, n), "1\nLumetrix\n");
}

TEST_F(RetouchRun, BadRunsFailWithOneLineAndWriteNothing) {
  const std::string out = Path("out.jpg");
  std::ofstream(Path("notes.jpg")) << "not a picture\n";
  ExpectOneLineError(Retouch({Path("missing.jpg"), out, "--soften", "50"}), retouch::kExitFailed,
                     "missing.jpg: no such file");
  ExpectOneLineError(Retouch({Path("notes.jpg"), out, "--soften", "50"}), retouch::kExitFailed,
                     "not an image the codecs can read");
  ExpectOneLineError(Retouch({Path("notes.jpg"), out, "--glow", "50"}), retouch::kExitUsage,
                     "unknown option --glow");
  ExpectOneLineError(Retouch({Path("notes.jpg"), out, "--lipstick", "40:#12345G"}), retouch::kExitUsage,
                     "bad colour \"#12345G\"");
  ExpectOneLineError(Retouch({kSamples + "/grace_hopper.jpg", Path("out.gif"), "--soften", "50"}),
                     retouch::kExitUsage, "out.gif: cannot write this format");
  ExpectOneLineError(Retouch({kSamples + "/grace_hopper.jpg", out, "--style", Path("no-such-style.cng")}),
                     retouch::kExitFailed, "cannot read the style");
  // A template whose soften record ends after its status word.
  const uint32_t cut[] = {9, 1};
  std::ofstream(Path("cut.cng"), std::ios::binary).write(reinterpret_cast<const char*>(cut), sizeof(cut));
  ExpectOneLineError(Retouch({kSamples + "/grace_hopper.jpg", out, "--style", Path("cut.cng")}),
                     retouch::kExitFailed, "not a valid style template");
  // A photo without a face: nothing retouched, nothing written.
  ExpectOneLineError(
      Retouch({std::string(LUMETRIX_TESTDATA) + "/engine/chart-48x32.png", out, "--soften", "50"}),
      retouch::kExitNoFace, "no face found");
  EXPECT_FALSE(fs::exists(out));
}

// What the program cannot do is said, not hidden: the codec's reason for a refused file, samples
// and alpha the output cannot keep, and a style that changed nothing.
TEST_F(RetouchRun, RefusalsLossesAndNoEffectAreNamed) {
  const std::string sample = Quote(kSamples + "/grace_hopper.jpg");
  const std::string cmyk = Path("cmyk.jpg"), deep = Path("deep.png"), clear = Path("clear.tif");
  const std::string make = "convert " + sample + " -colorspace CMYK " + Quote(cmyk) + " && convert " +
                           sample + " PNG48:" + Quote(deep) + " && convert " + sample +
                           " -alpha set -channel A -evaluate set 60% +channel " + Quote(clear);
  if (std::system((make + " >/dev/null 2>&1").c_str()) != 0) SKIP_OR_FAIL_MISSING("ImageMagick");
  ExpectOneLineError(Retouch({cmyk, Path("out.jpg"), "--soften", "50"}), retouch::kExitFailed,
                     "not an image the codecs can read: a JPEG with ");
  EXPECT_NE(Retouch({cmyk, Path("out.jpg"), "--soften", "50"}).err.find("four components"),
            std::string::npos);

  RunResult r = Retouch({deep, Path("deep-out.png"), "--soften", "50"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(
      r.err.find("retouch: warning: " + Path("deep-out.png") + ": 16-bit samples are written with 8 bits"),
      std::string::npos)
      << r.err;
  r = Retouch({clear, Path("clear-out.tif"), "--soften", "50"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("the alpha channel (transparency) is not kept"), std::string::npos) << r.err;
  r = Retouch({kSamples + "/grace_hopper.jpg", Path("plain.jpg"), "--soften", "50"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("retouched into"), std::string::npos) << r.out;

  // 4 KB of bytes that name no record a template reads: accepted, and nothing changes.
  std::string noise(4096, '\0');
  for (size_t i = 0; i < noise.size(); i += 4) noise[i] = static_cast<char>(40 + (i / 4) % 200);
  std::ofstream(Path("noise.cng"), std::ios::binary) << noise;
  r = Retouch({kSamples + "/grace_hopper.jpg", Path("same.jpg"), "--style", Path("noise.cng")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("no effect (the style changed nothing), written to"), std::string::npos) << r.out;
}

TEST_F(RetouchRun, TheOutputNeverReplacesTheInput) {
  const std::string in = Path("photo.jpg");
  fs::copy_file(kSamples + "/grace_hopper.jpg", in);
  const std::string before = ReadText(in);
  fs::create_symlink(in, Path("link.jpg"));
  for (const std::string& out : {in, Path("link.jpg"), Path("./photo.jpg")})
    ExpectOneLineError(Retouch({in, out, "--soften", "50"}), retouch::kExitFailed, "over the input");
  EXPECT_EQ(ReadText(in), before);
}

TEST_F(RetouchRun, ListsTheShippedStyles) {
  const RunResult r = Retouch({"--list-styles"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("natural          Natural: deblemish, eye-bright 30"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("evening          Evening makeup:"), std::string::npos) << r.out;
}

// Command lines as a user types them, each with its exit code and what the program says on stderr.
TEST_F(RetouchRun, CommandLinesSayWhatHappened) {
  const std::string photo = kSamples + "/grace_hopper.jpg";
  const std::string group = std::string(LUMETRIX_TESTDATA) + "/cli/six-small-faces.jpg";
  std::ofstream(Path("style.ini")) << "[CustomInfo]\nStyleType=0\n[SkinClean]\nEnable=1\nIntensity=40\n";
  std::ofstream(Path("style-named.cng")) << "\n[CustomInfo]\nStyleType=0\n";
  fs::create_directories(Path("folder"));
  fs::create_directories(Path("folder.jpg"));
  std::ofstream(Path("there.jpg")) << "an earlier output";
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string says;  // on stderr
  } cases[] = {
      {{Path("folder"), Path("out.jpg"), "--soften", "50"},
       retouch::kExitFailed,
       "retouch: " + Path("folder") +
           ": a folder, not a photo: retouch takes one photo (LumetrixEdit --FolderExport retouches a "
           "folder)\n"},
      {{photo, Path("missing/out.jpg"), "--soften", "50"},
       retouch::kExitFailed,
       "retouch: cannot write " + Path("missing/out.jpg") + ": the folder " + Path("missing") +
           " does not exist\n"},
      {{photo, Path("folder.jpg"), "--soften", "50"},
       retouch::kExitFailed,
       "retouch: cannot write " + Path("folder.jpg") +
           ": it is a folder (give the output photo's file name)\n"},
      {{photo, Path("out.jpg"), "--style", "sparkle"},
       retouch::kExitFailed,
       "retouch: no style named \"sparkle\" in " + std::string(RETOUCH_DATA) +
           "/styles (the styles are evening, natural, slim, soft-glow; retouch --list-styles shows them)\n"},
      {{photo, Path("out.jpg"), "--style", Path("style.ini")},
       retouch::kExitFailed,
       "retouch: " + Path("style.ini") +
           ": a style file of LumetrixEdit (ini, what its --param takes), not a style template: give a "
           "template (.cng) or a style name (retouch --list-styles)\n"},
      {{photo, Path("out.jpg"), "--style", Path("style-named.cng")},
       retouch::kExitFailed,
       ": a style file of LumetrixEdit (ini, what its --param takes), not a style template"},
      {{photo, Path("there.jpg"), "--soften", "50"},
       retouch::kExitOk,
       "retouch: " + Path("there.jpg") + " was there and has been replaced\n"},
      {{group, Path("group.jpg"), "--teeth", "80"},
       retouch::kExitOk,
       "retouch: warning: the teeth whitening step failed on a face; the other effects were applied (face 3: "
       "KTW_Teeth_Whitening=-1: the mouth opening is under two rows of the skin mask"},
      {{group, Path("group-log.jpg"), "--teeth", "80", "--log"},
       retouch::kExitOk,
       "retouch: KTW_Teeth_Whitening=-1: the mouth opening is under two rows of the skin mask (a closed or "
       "small mouth, or a small face)\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = Retouch(c.args);
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + "\n" + r.err);
    EXPECT_EQ(r.code, c.code);
    EXPECT_NE(r.err.find(c.says), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(Path("missing")));
  EXPECT_NE(ReadText(Path("there.jpg")), "an earlier output");
}

}  // namespace

// A face painted over in blue (the sample portrait's luma, a blue tint: a statue, a doll, a poster)
// is still a face to the detector and gets an outline, but no makeup: the fit check finds no skin
// inside it and names it in the log. The portrait itself passes the check.
TEST_F(RetouchRun, AFaceWithoutSkinIsLeftUntouchedAndNamedInTheLog) {
  const std::string portrait = kSamples + "/grace_hopper.jpg";
  const RunResult real = Retouch({portrait, Path("real.jpg"), "--style", "evening", "--log", "--quiet"});
  EXPECT_EQ(real.code, 0) << real.err;
  EXPECT_NE(real.err.find("Face(0) at "), std::string::npos) << real.err;
  EXPECT_NE(real.err.find(" fit checked: shape "), std::string::npos) << real.err;
  EXPECT_EQ(real.err.find("dropped, not a face"), std::string::npos) << real.err;

  Rgb blue;
  ASSERT_TRUE(DecodeJpeg(portrait, &blue));
  // Each pixel keeps its luma and takes a blue chroma (Cb 153, Cr 116), which no skin has.
  for (size_t i = 0; i + 2 < blue.pixels.size(); i += 3) {
    const int luma = (77 * blue.pixels[i] + 150 * blue.pixels[i + 1] + 29 * blue.pixels[i + 2]) >> 8;
    blue.pixels[i] = static_cast<uint8_t>(std::clamp(luma - 17, 0, 255));
    blue.pixels[i + 1] = static_cast<uint8_t>(luma);
    blue.pixels[i + 2] = static_cast<uint8_t>(std::clamp(luma + 44, 0, 255));
  }
  ASSERT_TRUE(WritePng(Path("blue.png"), blue));
  const RunResult checked =
      Retouch({Path("blue.png"), Path("checked.jpg"), "--style", "evening", "--log", "--quiet"});
  EXPECT_EQ(checked.code, 3) << checked.err;
  EXPECT_NE(checked.err.find("dropped, not a face: too little skin inside the outline (shape "),
            std::string::npos)
      << checked.err;
  EXPECT_NE(checked.err.find("no face found (1 false face(s) left untouched), nothing written"),
            std::string::npos)
      << checked.err;
  EXPECT_FALSE(fs::exists(Path("checked.jpg")));

  // Switched off, the same face is retouched as before.
  const RunResult unchecked =
      Retouch({Path("blue.png"), Path("unchecked.jpg"), "--style", "evening", "--no-fit-check", "--quiet"});
  EXPECT_EQ(unchecked.code, 0) << unchecked.err;
  Rgb out;
  ASSERT_TRUE(DecodeJpeg(Path("unchecked.jpg"), &out)) << unchecked.err << unchecked.out;
  ASSERT_EQ(out.width, blue.width);
  EXPECT_GT(out.Difference(blue, 160, 120, 370, 330), 1.0);
}
