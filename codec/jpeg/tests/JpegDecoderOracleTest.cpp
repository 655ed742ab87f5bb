// Our decoder against libjpeg-turbo's raw planes, on files made by cjpeg.
//
// Tolerance: our inverse DCTs are fast integer AAN transforms with 8-bit constants whose inner
// shifts round toward minus infinity and whose final descale rounds; libjpeg-turbo's reference is
// its accurate integer transform at 1/1 (10 levels at most, mean below 1.6: the rounding errors
// grow with the number of nonzero coefficients, so quality 100 is the worst case) and at 1/8 (DC
// only), and its reduced-size
// transforms at 1/2 and 1/4, which also use coefficients outside the low-frequency corner that our
// reduced transforms read (24 levels at most on edges, mean below 3).
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "codec/jpeg/tests/JpegTestUtil.h"

using namespace jpegtest;

namespace {

bool DecodeTurbo(const std::vector<uint8_t>& data, int scale, Planes& out, int& subsamp) {
  tjhandle h = tjInitDecompress();
  int w, hh, cs;
  if (tjDecompressHeader3(h, data.data(), data.size(), &w, &hh, &subsamp, &cs) != 0) {
    tjDestroy(h);
    return false;
  }
  int sw = (w + scale - 1) / scale, sh = (hh + scale - 1) / scale;
  out.n = subsamp == TJSAMP_GRAY ? 1 : 3;
  unsigned char* planes[3] = {};
  for (int c = 0; c < out.n; ++c) {
    out.w[c] = tjPlaneWidth(c, sw, subsamp);
    out.h[c] = tjPlaneHeight(c, sh, subsamp);
    out.p[c].resize(size_t(out.w[c]) * out.h[c]);
    planes[c] = out.p[c].data();
  }
  int ok = tjDecompressToYUVPlanes(h, data.data(), data.size(), planes, sw, nullptr, sh, 0);
  tjDestroy(h);
  return ok == 0;
}

struct Diff {
  int max = 0;
  double mean = 0;
};

Diff Compare(const Planes& a, const Planes& b) {
  Diff d;
  double sum = 0;
  size_t n = 0;
  for (int c = 0; c < a.n; ++c) {
    for (int y = 0; y < a.h[c]; ++y)
      for (int x = 0; x < a.w[c]; ++x) {
        int v = std::abs(int(a.p[c][size_t(y) * a.w[c] + x]) - int(b.p[c][size_t(y) * b.w[c] + x]));
        if (v > d.max) d.max = v;
        sum += v;
        ++n;
      }
  }
  d.mean = n ? sum / double(n) : 0;
  return d;
}

struct Variant {
  const char* options;
  int w, h;
};

const Variant kVariants[] = {
    {"-quality 90 -sample 2x2", 67, 45},
    {"-quality 75 -sample 2x1", 64, 33},
    {"-quality 75 -sample 1x2", 41, 48},
    {"-quality 95 -sample 1x1", 37, 29},
    {"-quality 80 -grayscale", 50, 23},
    {"-quality 85 -sample 2x2 -restart 2B", 70, 50},
    {"-quality 85 -sample 1x1 -restart 1", 24, 17},
    {"-quality 85 -sample 2x2 -progressive", 67, 45},
    {"-quality 70 -sample 2x1 -progressive -restart 3B", 61, 40},
    {"-quality 90 -grayscale -progressive", 33, 35},
    {"-quality 60 -sample 1x1 -progressive", 40, 24},
    {"-quality 100 -sample 2x2", 48, 32},
    {"-quality 20 -sample 2x2 -optimize", 90, 70},
};

}  // namespace

TEST(JpegDecoderOracle, MatchesTurboInEverySamplingScaleAndVariant) {
  for (const Variant& v : kVariants) {
    auto data = Cjpeg(MakePhoto(v.w, v.h, v.w), v.options);
    ASSERT_FALSE(data.empty()) << v.options;
    for (int scale : {1, 2, 4, 8}) {
      Planes ours, turbo;
      int subsamp = 0;
      ASSERT_EQ(DecodeOurs(data, scale, ours), JpegOk) << v.options << " 1/" << scale;
      ASSERT_TRUE(DecodeTurbo(data, scale, turbo, subsamp)) << v.options;
      ASSERT_EQ(ours.n, turbo.n);
      for (int c = 0; c < ours.n; ++c) {
        // libjpeg-turbo pads the luma plane to whole chroma samples.
        ASSERT_LE(ours.w[c], turbo.w[c]) << v.options << " 1/" << scale << " c" << c;
        ASSERT_LE(ours.h[c], turbo.h[c]) << v.options << " 1/" << scale << " c" << c;
        ASSERT_GE(ours.w[c] + 1, turbo.w[c]);
        ASSERT_GE(ours.h[c] + 1, turbo.h[c]);
      }
      Diff d = Compare(ours, turbo);
      int maxTol = scale == 1 || scale == 8 ? 10 : 24;
      EXPECT_LE(d.max, maxTol) << v.options << " 1/" << scale;
      EXPECT_LT(d.mean, scale == 1 || scale == 8 ? 1.6 : 3.0) << v.options << " 1/" << scale;
    }
  }
}

// The signed mean error of each plane: a decoder that truncates where its descale should round
// comes out about half a level dark on every plane while staying within a level or two anywhere.
double SignedMean(const Planes& a, const Planes& b, int c) {
  double sum = 0;
  for (int y = 0; y < a.h[c]; ++y)
    for (int x = 0; x < a.w[c]; ++x)
      sum += int(a.p[c][size_t(y) * a.w[c] + x]) - int(b.p[c][size_t(y) * b.w[c] + x]);
  return sum / (double(a.w[c]) * a.h[c]);
}

TEST(JpegDecoderOracle, NoBiasAgainstTurboInEverySampling) {
  const char* kSamplings[] = {"-sample 1x1", "-sample 2x1", "-sample 1x2",
                              "-sample 2x2", "-grayscale",  "-sample 2x2 -progressive"};
  for (const char* options : kSamplings)
    for (int quality : {75, 95}) {
      const std::string opt = std::string(options) + " -quality " + std::to_string(quality);
      auto data = Cjpeg(MakePhoto(96, 64, 3), opt.c_str());
      ASSERT_FALSE(data.empty()) << opt;
      for (int scale : {1, 8}) {
        Planes ours, turbo;
        int subsamp = 0;
        ASSERT_EQ(DecodeOurs(data, scale, ours), JpegOk) << opt;
        ASSERT_TRUE(DecodeTurbo(data, scale, turbo, subsamp)) << opt;
        for (int c = 0; c < ours.n; ++c) {
          const double bias = SignedMean(ours, turbo, c);
          EXPECT_LT(std::fabs(bias), 0.05) << opt << " 1/" << scale << " plane " << c << ": " << bias;
        }
        if (scale == 1) {
          const Diff d = Compare(ours, turbo);
          EXPECT_LE(d.max, 4) << opt;
          EXPECT_LT(d.mean, 0.1) << opt;
        }
      }
    }
}

TEST(JpegDecoderOracle, BandsAcrossCallsEqualOneCall) {
  for (const char* opt : {"-sample 2x2", "-sample 2x2 -progressive", "-grayscale -restart 1"}) {
    auto data = Cjpeg(MakePhoto(77, 61), opt);
    for (int scale : {1, 2, 8}) {
      Planes whole, bands;
      ASSERT_EQ(DecodeOurs(data, scale, whole), JpegOk);
      ASSERT_EQ(DecodeOurs(data, scale, bands, 16), JpegOk);
      for (int c = 0; c < whole.n; ++c) EXPECT_EQ(whole.p[c], bands.p[c]) << opt << " 1/" << scale;
    }
  }
}

TEST(JpegDecoderOracle, SmallReaderWindowGivesSameResult) {
  auto data = Cjpeg(MakePhoto(120, 90), "-quality 98 -sample 2x2");
  Planes big, small;
  ASSERT_EQ(DecodeOurs(data, 1, big, 0, 131072), JpegOk);
  ASSERT_EQ(DecodeOurs(data, 1, small, 0, 64), JpegOk);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(big.p[c], small.p[c]);
}

// Samplings libjpeg-turbo has no raw planes for, and a sequential stream with one scan per
// component: the layout, and the luma plane against libjpeg-turbo's grey output (its luma).
TEST(JpegDecoderOracle, UnusualSamplingsAndSeparateScans) {
  std::string script = TempDir() + "/scans.txt";
  {
    FILE* f = std::fopen(script.c_str(), "w");
    std::fputs("0;\n1;\n2;\n", f);
    std::fclose(f);
  }
  struct Case {
    std::string options;
    int layout, mode;
  } cases[] = {
      {"-sample 2x2,2x1,2x1", 2, 0},  // 8 blocks per MCU, chroma half height
      {"-sample 2x2,1x2,1x2", 1, 0},  // 8 blocks per MCU, chroma half width
      {"-sample 1x2,1x2,1x2", 3, 0},  // 4:4:4 in tall MCUs
      {"-sample 2x1,2x1,2x1", 3, 0},  // 4:4:4 in wide MCUs
      {"-sample 4x1", 5, 0},
      {"-sample 1x4", 5, 0},
      {"-sample 2x2 -scans " + script, 0, 2},
      {"-sample 1x1 -restart 1 -scans " + script, 3, 2},
  };
  for (const Case& c : cases) {
    auto data = Cjpeg(MakePhoto(53, 37, 4), c.options);
    ASSERT_FALSE(data.empty()) << c.options;
    MemStream ms(data);
    JpegDecoderCreateParams p{};
    p.stream = ms.s;
    JpegDecoder* d = nullptr;
    ASSERT_EQ(JpegDecoderCreate(&d, &p), JpegOk) << c.options;
    int32_t layout, mode;
    JpegDecoderGetProperty(d, JpegDecPropLayout, &layout, 4);
    JpegDecoderGetProperty(d, JpegDecPropMode, &mode, 4);
    EXPECT_EQ(layout, c.layout) << c.options;
    EXPECT_EQ(mode, c.mode) << c.options;
    JpegDecoderDestroy(d);
    for (int scale : {1, 8}) {
      Planes ours;
      ASSERT_EQ(DecodeOurs(data, scale, ours), JpegOk) << c.options;
      tjhandle h = tjInitDecompress();
      int sw = (53 + scale - 1) / scale, sh = (37 + scale - 1) / scale;
      std::vector<uint8_t> grey(size_t(sw) * sh);
      ASSERT_EQ(tjDecompress2(h, data.data(), data.size(), grey.data(), sw, 0, sh, TJPF_GRAY, 0), 0);
      tjDestroy(h);
      int worst = 0;
      for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x)
          worst = std::max(
              worst, std::abs(int(ours.p[0][size_t(y) * ours.w[0] + x]) - int(grey[size_t(y) * sw + x])));
      EXPECT_LE(worst, 10) << c.options << " 1/" << scale;
    }
  }
}
