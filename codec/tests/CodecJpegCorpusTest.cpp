// A corpus of JPEG files made from a real photo by cjpeg and ImageMagick in every sampling, scan
// layout and coding variant they write, each decoded at full size through the public calls and
// graded against libjpeg-turbo's accurate integer transform (djpeg -dct int).
//
// The grade: "accurate" when no sample is more than 4 levels off, the mean error of every channel
// is at most 0.1 and every channel's PSNR is at least 55 dB; "close" within 16 levels and 40 dB;
// "off" otherwise. Our chroma upsampling replicates samples, so the graded reference is djpeg with
// replicated chroma (-nosmooth); against djpeg's default triangle upsampling the signed mean, the
// bias that darkened every photo before, must stay near zero too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "codec/tests/CodecEndToEndUtil.h"

using namespace e2e;

namespace {

struct Grade {
  int max = 0;
  double mean[3] = {}, bias[3] = {}, psnr[3] = {};
  const char* Name() const {
    bool accurate = max <= 4, close = max <= 16;
    for (int k = 0; k < 3; ++k) {
      accurate = accurate && mean[k] <= 0.1 && psnr[k] >= 55.0;
      close = close && psnr[k] >= 40.0;
    }
    return accurate ? "accurate" : (close ? "close" : "off");
  }
};

Grade GradeOf(const Picture& got, const Picture& want) {
  Grade g;
  if (got.w != want.w || got.h != want.h || got.px.empty()) {
    g.max = 255;
    return g;
  }
  const double n = double(got.w) * got.h;
  for (int k = 0; k < 3; ++k) {
    double sum = 0, abs = 0, sq = 0;
    for (size_t i = size_t(k); i < got.px.size(); i += 3) {
      const int d = int(got.px[i]) - int(want.px[i]);
      sum += d, abs += std::abs(d), sq += double(d) * d;
      g.max = std::max(g.max, std::abs(d));
    }
    g.mean[k] = abs / n, g.bias[k] = sum / n;
    g.psnr[k] = sq == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * n / sq);
  }
  return g;
}

struct Maker {
  const char* name;
  const char* command;  // {in} and {out} stand for the source PPM and the JPEG made
};

const Maker kCorpus[] = {
    {"cjpeg 4:4:4", "cjpeg -quality 90 -sample 1x1 -outfile {out} {in}"},
    {"cjpeg 4:2:2", "cjpeg -quality 90 -sample 2x1 -outfile {out} {in}"},
    {"cjpeg 4:4:0", "cjpeg -quality 90 -sample 1x2 -outfile {out} {in}"},
    {"cjpeg 4:2:0", "cjpeg -quality 90 -sample 2x2 -outfile {out} {in}"},
    {"cjpeg 4:1:1", "cjpeg -quality 90 -sample 4x1 -outfile {out} {in}"},
    {"cjpeg 1x4", "cjpeg -quality 90 -sample 1x4 -outfile {out} {in}"},
    {"cjpeg 2x4", "cjpeg -quality 90 -sample 2x4 -outfile {out} {in}"},
    {"cjpeg 3x1", "cjpeg -quality 90 -sample 3x1 -outfile {out} {in}"},
    {"cjpeg 4:2:0 in 2x2,2x1,2x1", "cjpeg -quality 90 -sample 2x2,2x1,2x1 -outfile {out} {in}"},
    {"cjpeg 4:2:0 in 2x2,1x2,1x2", "cjpeg -quality 90 -sample 2x2,1x2,1x2 -outfile {out} {in}"},
    {"cjpeg 4:4:4 in 1x2 all", "cjpeg -quality 90 -sample 1x2,1x2,1x2 -outfile {out} {in}"},
    {"cjpeg 4:4:4 in 2x1 all", "cjpeg -quality 90 -sample 2x1,2x1,2x1 -outfile {out} {in}"},
    {"cjpeg grey", "cjpeg -quality 90 -grayscale -outfile {out} {in}"},
    {"cjpeg RGB", "cjpeg -quality 90 -rgb -outfile {out} {in}"},
    {"cjpeg progressive 4:2:0", "cjpeg -quality 90 -progressive -outfile {out} {in}"},
    {"cjpeg progressive 4:4:4", "cjpeg -quality 90 -sample 1x1 -progressive -outfile {out} {in}"},
    {"cjpeg progressive grey", "cjpeg -quality 90 -grayscale -progressive -outfile {out} {in}"},
    {"cjpeg restarts", "cjpeg -quality 90 -restart 1 -outfile {out} {in}"},
    {"cjpeg optimised", "cjpeg -quality 90 -optimize -outfile {out} {in}"},
    {"cjpeg float DCT", "cjpeg -quality 90 -dct float -outfile {out} {in}"},
    {"cjpeg quality 100", "cjpeg -quality 100 -sample 1x1 -outfile {out} {in}"},
    {"cjpeg quality 30", "cjpeg -quality 30 -outfile {out} {in}"},
    {"ImageMagick 4:2:0", "/usr/bin/convert {in} -quality 92 -sampling-factor 4:2:0 {out}"},
    {"ImageMagick 4:2:2", "/usr/bin/convert {in} -quality 92 -sampling-factor 4:2:2 {out}"},
    {"ImageMagick 4:4:4", "/usr/bin/convert {in} -quality 92 -sampling-factor 4:4:4 {out}"},
    {"ImageMagick 4:1:1", "/usr/bin/convert {in} -quality 92 -sampling-factor 4:1:1 {out}"},
    {"ImageMagick progressive", "/usr/bin/convert {in} -quality 85 -interlace Plane {out}"},
    {"ImageMagick grey", "/usr/bin/convert {in} -quality 85 -colorspace Gray {out}"},
};

std::string Fill(std::string command, const std::string& in, const std::string& out) {
  command.replace(command.find("{in}"), 4, in);
  command.replace(command.find("{out}"), 5, out);
  return command;
}

TEST(JpegCorpus, EveryWriterVariantDecodesAccurately) {
  codectest::TempDir dir;
  const std::string src = (dir.path / "src.ppm").string(), jpg = (dir.path / "f.jpg").string();
  const std::string ref = (dir.path / "ref.ppm").string(), fancy = (dir.path / "fancy.ppm").string();
  // A 149 x 117 crop of the sample portrait (face, hair and background): odd sides, so every
  // sampling has cut MCUs at the right and bottom.
  ASSERT_TRUE(codectest::Shell("djpeg -ppm " + std::string(LUMETRIX_TESTDATA) +
                               "/../data/samples/grace_hopper.jpg | /usr/bin/convert ppm:- -crop "
                               "149x117+190+160 +repage " +
                               src));
  Codecs codecs;
  for (const Maker& m : kCorpus) {
    SCOPED_TRACE(m.name);
    ASSERT_TRUE(codectest::Shell(Fill(m.command, src, jpg)));
    ASSERT_TRUE(codectest::Shell("djpeg -dct int -nosmooth -rgb -ppm -outfile " + ref + " " + jpg));
    ASSERT_TRUE(codectest::Shell("djpeg -dct int -rgb -ppm -outfile " + fancy + " " + jpg));
    CodecStatus st = -1;
    const Picture got = DecodeBgr(codecs, codectest::ReadFile(jpg), 0, 0, &st);
    ASSERT_EQ(st, CodecOk);
    const Grade g = GradeOf(got, ReadPpm(ref));
    const Grade f = GradeOf(got, ReadPpm(fancy));
    std::printf(
        "%-28s %-8s max %3d  mean B %.3f G %.3f R %.3f  PSNR %.1f dB  bias B %+.3f G %+.3f R %+.3f"
        "  (triangle chroma: bias %+.3f %+.3f %+.3f)\n",
        m.name, g.Name(), g.max, g.mean[0], g.mean[1], g.mean[2], std::min({g.psnr[0], g.psnr[1], g.psnr[2]}),
        g.bias[0], g.bias[1], g.bias[2], f.bias[0], f.bias[1], f.bias[2]);
    EXPECT_STREQ(g.Name(), "accurate");
    for (int k = 0; k < 3; ++k) EXPECT_LT(std::fabs(f.bias[k]), 0.1) << "channel " << k;
  }
}

}  // namespace
