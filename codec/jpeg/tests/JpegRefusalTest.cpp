// Streams the decoder refuses, each from a writer that makes them: the decoder answers
// "unsupported" and the refusal names the property. Streams it decodes get no reason.
#include <gtest/gtest.h>

#include <string>

#include "codec/jpeg/JpegRefusal.h"
#include "codec/jpeg/tests/JpegTestUtil.h"
#include "codec/tests/TestFiles.h"

using namespace jpegtest;

namespace {

// One small PPM image is encoded by cjpeg or convert with the options of each case, and the
// resulting file is put to two judges. JpegUnsupportedReason looks at the bytes and returns a
// text, while CreateStatus only creates a decoder, destroys it and returns the status. The two may
// differ: some streams get a reason although the decoder core accepts them.
JpegStatus CreateStatus(std::vector<uint8_t> data) {
  MemStream ms(data);
  JpegDecoderCreateParams p{};
  p.stream = ms.s;
  JpegDecoder* d = nullptr;
  const JpegStatus st = JpegDecoderCreate(&d, &p);
  if (d != nullptr) JpegDecoderDestroy(d);
  return st;
}

TEST(JpegRefusal, RefusedStreamsNameTheirProperty) {
  codectest::TempDir dir;
  const std::string ppm = (dir.path / "in.ppm").string(), jpg = (dir.path / "out.jpg").string();
  const Rgb photo = MakePhoto(40, 24, 5);
  {
    FILE* f = std::fopen(ppm.c_str(), "wb");
    std::fprintf(f, "P6\n40 24\n255\n");
    std::fwrite(photo.px.data(), 1, photo.px.size(), f);
    // Closing flushes the image to disk before the commands below read it.
    std::fclose(f);
  }
  struct Case {
    std::string command;
    const char* reason;       // empty: decoded, no reason
    // Read only when a reason is expected, so the cases with an empty reason can leave it at its
    // default.
    bool coreRefuses = true;  // else the framework's component refuses what the core decodes
  } cases[] = {
      {"cjpeg -sample 4x2", "chroma ratio 4x2 (4:1:0)", false},
      {"cjpeg -arithmetic", "arithmetic coding (SOF9)"},
      {"cjpeg -arithmetic -progressive", "arithmetic coding (SOF10)"},
      {"cjpeg -sample 2x2,1x1,2x2",
       "Y 2x2, Cb 1x1, Cr 2x2: the second and third components sampled differently"},
      {"cjpeg -sample 1x1,2x2,2x2",
       "Y 1x1, Cb 2x2, Cr 2x2: the second or third component sampled more finely"},
      {"cjpeg -rgb -sample 2x2,1x1,1x1", "R 2x2, G 1x1, B 1x1: subsampled RGB components", false},
      {"/usr/bin/convert -colorspace CMYK", "four components (YCCK colour)"},
      {"cjpeg -sample 2x2", ""},
      {"cjpeg -sample 1x2,1x2,1x2", ""},
      {"cjpeg -grayscale -progressive", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const bool magick = c.command.rfind("/usr/bin/convert", 0) == 0;
    // The first 16 characters are the program path. convert takes the input before its options,
    // cjpeg takes it last.
    const std::string cmd = magick ? "/usr/bin/convert " + ppm + c.command.substr(16) + " " + jpg
                                   : c.command + " -outfile " + jpg + " " + ppm;
    // Every case writes the same out.jpg, so going on after a failed command could test the file
    // of the case before.
    ASSERT_TRUE(codectest::Shell(cmd));
    const std::vector<uint8_t> data = codectest::ReadFile(jpg);
    const std::string reason = jpeg::JpegUnsupportedReason(data.data(), data.size());
    if (c.reason[0] == 0) {
      EXPECT_EQ(CreateStatus(data), JpegOk);
      EXPECT_EQ(reason, "");
    } else {
      EXPECT_EQ(CreateStatus(data), c.coreRefuses ? JpegUnsupported : JpegOk);
      // The expected text need only occur somewhere in the reason, which may say more.
      EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
  }
}

}  // namespace
