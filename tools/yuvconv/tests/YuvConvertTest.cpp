/*
 * Checks the conversions against known bytes, a synthetic chart and stored fixtures, then checks
 * that a failed save keeps the old file. Loops over AllFormats put each engine layout through the
 * same steps, and SCOPED_TRACE names the one that failed. Fixtures are read from the test data
 * folder, while the save test works in its own temporary folder and changes process-wide limits
 * for a short stretch.
 */
#include "tools/yuvconv/YuvConvert.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tools/yuvconv/TestChart.h"

namespace {

using namespace yuvconv;

const std::string kData = std::string(LUMETRIX_TESTDATA) + "/engine/";

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// In a one-colour image each chroma block averages to the colour's own U and V, so expected bytes
// do not depend on the subsampling.
RgbImage Solid(int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b) {
  RgbImage im;
  im.width = w;
  im.height = h;
  for (int32_t i = 0; i < w * h; ++i) {
    im.rgb.push_back(r);
    im.rgb.push_back(g);
    im.rgb.push_back(b);
  }
  return im;
}

TEST(YuvConvert, KnownColoursInEveryLayout) {
  // Full-range BT.601: white (255, 128, 128), red (76, 85, 255).
  struct {
    uint8_t r, g, b, y, u, v;
  } colours[] = {{255, 255, 255, 255, 128, 128}, {0, 0, 0, 0, 128, 128}, {255, 0, 0, 76, 85, 255}};
  for (auto c : colours)
    for (uint32_t format : AllFormats()) {
      SCOPED_TRACE(FormatName(format));
      YuvImage yuv;
      // 4x2 is even both ways, so it fits each format.
      ASSERT_TRUE(RgbToYuv(Solid(4, 2, c.r, c.g, c.b), format, &yuv));
      const KVX_Image& im = yuv.image;
      // For the packed formats these are the first four bytes of plane 0; for the NV formats
      // entries 2 and 3 are the first chroma pair.
      std::vector<uint8_t> expectFirst;
      switch (format) {
        case KVX_FMT_YUYV:
          expectFirst = {c.y, c.u, c.y, c.v};
          break;
        case KVX_FMT_YVYU_SWAP:
          expectFirst = {c.y, c.v, c.y, c.u};
          break;
        case KVX_FMT_NV12:
        case KVX_FMT_NV16:
          expectFirst = {c.y, c.y, c.u, c.v};
          break;
        case KVX_FMT_NV21:
          expectFirst = {c.y, c.y, c.v, c.u};
          break;
        default:
          expectFirst = {c.y, c.y, c.u, c.v};
          break;
      }
      if (format == KVX_FMT_YUYV || format == KVX_FMT_YVYU_SWAP) {
        EXPECT_EQ(std::vector<uint8_t>(im.plane[0], im.plane[0] + 4), expectFirst);
        // Planes a format does not use must stay null.
        EXPECT_EQ(im.plane[1], nullptr);
      } else if (format == KVX_FMT_NV12 || format == KVX_FMT_NV21 || format == KVX_FMT_NV16) {
        EXPECT_EQ(im.plane[0][0], c.y);
        EXPECT_EQ(im.plane[1][0], expectFirst[2]);
        EXPECT_EQ(im.plane[1][1], expectFirst[3]);
        EXPECT_EQ(im.plane[2], nullptr);
      } else {
        EXPECT_EQ(im.plane[0][0], c.y);
        EXPECT_EQ(im.plane[1][0], c.u);
        EXPECT_EQ(im.plane[2][0], c.v);
      }
    }
}

TEST(YuvConvert, PackedPairOrder) {
  // Two different pixels show where Y0 and Y1 go.
  RgbImage im = Solid(2, 1, 0, 0, 0);
  // Both pixels are grey, so U and V stay 128 and only the place of the two Y values can differ. A
  // solid colour would not reveal swapped Y bytes.
  im.rgb[3] = im.rgb[4] = im.rgb[5] = 200;
  YuvImage a, b;
  ASSERT_TRUE(RgbToYuv(im, KVX_FMT_YUYV, &a));
  ASSERT_TRUE(RgbToYuv(im, KVX_FMT_YVYU_SWAP, &b));
  EXPECT_EQ(a.bytes, (std::vector<uint8_t>{0, 128, 200, 128}));
  EXPECT_EQ(b.bytes, (std::vector<uint8_t>{200, 128, 0, 128}));
}

TEST(YuvConvert, RoundTripsThroughEveryFormat) {
  const RgbImage chart = MakeTestChart(48, 32);
  for (uint32_t format : AllFormats()) {
    SCOPED_TRACE(FormatName(format));
    YuvImage yuv;
    ASSERT_TRUE(RgbToYuv(chart, format, &yuv));
    RgbImage back;
    ASSERT_TRUE(YuvToRgb(yuv.image, &back));
    ASSERT_EQ(back.rgb.size(), chart.rgb.size());
    // 4:4:4 keeps every pixel up to rounding; the others keep the grey ramp left and right of the
    // disc, where every chroma block is grey.
    for (int32_t y = 0; y < 32; ++y)
      for (int32_t x = 0; x < 48; ++x) {
        // At 48x32 the bars fill rows 0 to 7 and the disc covers columns 17 to 31. The bounds
        // leave a margin, so no 2x2 block mixes grey with colour.
        const bool grey = y >= 8 && (x < 14 || x > 34);
        if (format != KVX_FMT_I444 && !grey) continue;
        for (int32_t c = 0; c < 3; ++c) {
          const size_t i = (static_cast<size_t>(y) * 48 + x) * 3 + c;
          // The bytes promote to int before the subtraction, so abs sees a signed difference.
          ASSERT_LE(std::abs(back.rgb[i] - chart.rgb[i]), grey ? 1 : 2) << x << "," << y;
        }
      }
  }
}

// The YUV fixtures must match byte for byte, so a change to the chart, the coefficients or the
// rounding means making them again.
TEST(YuvConvert, CommittedFixturesMatch) {
  RgbImage png, jpg;
  std::string error;
  ASSERT_TRUE(ReadPhoto(kData + "chart-48x32.png", &png, &error)) << error;
  EXPECT_EQ(png.rgb, MakeTestChart(48, 32).rgb);
  for (uint32_t format : AllFormats()) {
    SCOPED_TRACE(FormatName(format));
    YuvImage yuv;
    ASSERT_TRUE(RgbToYuv(png, format, &yuv));
    EXPECT_EQ(yuv.bytes, ReadBytes(kData + "chart-48x32." + FormatName(format) + ".yuv"));
  }
  ASSERT_TRUE(ReadPhoto(kData + "chart-48x32.jpg", &jpg, &error)) << error;
  ASSERT_EQ(jpg.width, 48);
  ASSERT_EQ(jpg.height, 32);
  // JPEG is lossy, so only the mean error per channel byte is bounded: over 48 * 32 * 3 = 4608
  // bytes the sum must stay below 18432.
  int64_t diff = 0;
  for (size_t i = 0; i < png.rgb.size(); ++i) diff += std::abs(jpg.rgb[i] - png.rgb[i]);
  EXPECT_LT(diff / static_cast<int64_t>(png.rgb.size()), 4) << "the JPEG decodes close to the chart";
}

TEST(YuvConvert, RefusesWhatAFormatCannotHold) {
  EXPECT_FALSE(SizeFits(KVX_FMT_I420, 5, 4));
  EXPECT_FALSE(SizeFits(KVX_FMT_I420, 4, 3));
  EXPECT_TRUE(SizeFits(KVX_FMT_I422, 4, 3));
  EXPECT_TRUE(SizeFits(KVX_FMT_I444, 3, 3));
  EXPECT_FALSE(SizeFits(0x123, 4, 4));
  YuvImage yuv;
  EXPECT_FALSE(RgbToYuv(Solid(3, 2, 1, 2, 3), KVX_FMT_YUYV, &yuv));
  // NV12 at 4x4 needs 16 bytes of Y and 8 of chroma: 23 is refused, 24 fits, and the chroma plane
  // starts at byte 16.
  EXPECT_FALSE(WrapRaw(KVX_FMT_NV12, 4, 4, std::vector<uint8_t>(23), &yuv));
  EXPECT_TRUE(WrapRaw(KVX_FMT_NV12, 4, 4, std::vector<uint8_t>(24), &yuv));
  EXPECT_EQ(yuv.image.plane[1], yuv.bytes.data() + 16);

  EXPECT_EQ(ParseFormat("nv21"), 0x802u);
  EXPECT_EQ(ParseFormat("0x603"), 0x603u);
  EXPECT_EQ(ParseFormat("603"), 0x603u);
  // Valid hexadecimal, but not in the format table.
  EXPECT_EQ(ParseFormat("0x600"), 0u);
  EXPECT_EQ(ParseFormat(""), 0u);

  RgbImage out;
  std::string error;
  // This file exists, but it opens with the Y bytes of the white bar, 0xFF 0xFF, and so matches
  // neither signature.
  EXPECT_FALSE(ReadPhoto(kData + "chart-48x32.i420.yuv", &out, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(ReadPhoto(kData + "missing.png", &out, &error));
}

}  // namespace

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

}  // namespace

TEST(YuvConvert, WritesNeverLoseTheOldFile) {
  namespace fs = std::filesystem;
  // The process id keeps parallel runs out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("yuvconv-save-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string png = (dir / "a.png").string(), yuv = (dir / "a.yuv").string();
  std::ofstream(png) << "old png";
  std::ofstream(yuv) << "old yuv";
  fs::create_symlink(png, dir / "link.png");
  EXPECT_TRUE(yuvconv::SameFile(png, (dir / "link.png").string()));
  // SameFile must compare the files themselves, since these two paths differ as text.
  EXPECT_TRUE(yuvconv::SameFile(png, (dir / "." / "a.png").string()));
  EXPECT_FALSE(yuvconv::SameFile(png, yuv));

  // A full disk: a file size limit of 64 bytes, its signal ignored.
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ ends the process; when it is ignored, the write past the limit fails with
  // an error that the code can report.
  auto handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Only the soft limit drops, so the process can raise it again without extra rights.
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  const bool wrotePng = yuvconv::WritePhoto(png, yuvconv::MakeTestChart(64, 48), &error);
  // Copied because the next save overwrites error.
  const std::string pngError = error;
  const bool wroteYuv = yuvconv::SaveFile(yuv, std::vector<uint8_t>(1000, 7), &error);
  // Limit and handler are restored before the expectations, so a failing check cannot leave them
  // in force for later tests.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, handler);
  EXPECT_FALSE(wrotePng);
  EXPECT_NE(pngError.find("disk full"), std::string::npos) << pngError;
  EXPECT_FALSE(wroteYuv);
  EXPECT_EQ(ReadAll(png), "old png");
  EXPECT_EQ(ReadAll(yuv), "old yuv");
  // A name starting with a dot would be a temporary file left by a failed save.
  for (const auto& e : fs::directory_iterator(dir)) {
    EXPECT_NE(e.path().filename().string()[0], '.') << "left behind: " << e.path();
  }

  // The same save now succeeds, which shows that the limit caused the earlier failure and that the
  // old file can still be replaced.
  ASSERT_TRUE(yuvconv::SaveFile(yuv, std::vector<uint8_t>(1000, 7), &error)) << error;
  EXPECT_EQ(ReadAll(yuv), std::string(1000, 7));
  fs::remove_all(dir);
}
