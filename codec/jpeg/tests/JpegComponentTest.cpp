// The JPEG decoder and encoder components driven through a manager's sessions, on files made by
// cjpeg, against the JPEG core's own planes and against libjpeg-turbo.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "codec/CodecDecode.h"
#include "codec/CodecEncode.h"
#include "codec/CodecSession.h"
#include "codec/jpeg/JpegComponents.h"
#include "codec/jpeg/tests/JpegTestUtil.h"

using namespace jpegtest;

namespace {

// Owns a manager with both JPEG components registered under their ids. Sessions opened on it have
// to be closed before it goes out of scope, because the destructor destroys the manager.
struct Manager {
  CodecManager* m = nullptr;
  Manager() {
    CodecManagerCreate(nullptr, &m);
    CodecRegisterComponent(m, CodecIdJpegDecoder, CodecMainTypeDecoder, JpegComponentSubType, 10,
                           JpegDecoderComponentCreate);
    CodecRegisterComponent(m, CodecIdJpegEncoder, CodecMainTypeEncoder, JpegComponentSubType, 10,
                           JpegEncoderComponentCreate);
  }
  ~Manager() { CodecManagerDestroy(m); }
};

// A decoder session over a file, with the component's region, size and plane geometry.
struct DecodeSession {
  // Members initialise in declaration order and the order matters: the stream is built over data,
  // and opening the session needs the stream and the manager.
  std::vector<uint8_t> data;
  MemStream stream;
  Manager manager;
  // Declared before openStatus, whose initialiser writes this pointer through &s. In the reverse
  // order the nullptr default would run afterwards and wipe the opened session.
  CodecSession* s = nullptr;
  CodecStatus openStatus;
  // Opening happens in the initialiser list and its result is kept in openStatus, so a test has to
  // assert that status before it uses s.
  explicit DecodeSession(std::vector<uint8_t> bytes)
      : data(std::move(bytes)),
        stream(data),
        openStatus(CodecSessionOpenDecoder(manager.m, stream.s, CodecIdJpegDecoder, &s)) {}
  // The destructor body runs before the members are destroyed, so the session closes while its
  // manager and stream still exist.
  ~DecodeSession() {
    if (s) CodecSessionClose(s);
  }
  // The region is in output samples, after scaling: a 64 x 48 image at 1/2 has a right edge of 32.
  // The 16 is the byte size of the four int32 fields.
  CodecRect Region() {
    CodecRect r{};
    EXPECT_EQ(CodecSessionGetProperty(s, CodecPropSourceRegion, &r, 16), CodecOk);
    return r;
  }
  // Decodes the current region; planes laid out by the component's own sizes and pitches, with a
  // guard band after each plane that must stay untouched.
  struct Out {
    int32_t pitch[3] = {};
    std::vector<uint8_t> plane[3];
    // Both start at -1, a value no test expects, so a read that leaves them unset cannot pass for
    // first row 0.
    int32_t first = -1, rows = -1;
    CodecStatus status = -1;
  };
  // Sizes and pitches are queried anew on each call because they follow the current region and
  // scale. Set both before calling; several calls on one session are fine, as each fills its own
  // Out.
  Out Decode() {
    Out o;
    int32_t sizes[3];
    EXPECT_EQ(CodecSessionGetProperty(s, CodecPropBandSizes, sizes, 12), CodecOk);
    EXPECT_EQ(CodecSessionGetProperty(s, CodecPropBandPitches, o.pitch, 12), CodecOk);
    uint8_t* planes[3];
    for (int c = 0; c < 3; ++c) {
      // A plane of size 0 still gets the 64 guard bytes, so its pointer is not null and a stray
      // write to it shows up in the check below.
      o.plane[c].assign(size_t(sizes[c]) + 64, 0xA5);
      planes[c] = o.plane[c].data();
    }
    o.status = CodecSessionReadRows(s, planes, o.pitch, &o.first, &o.rows);
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 64; ++k) EXPECT_EQ(o.plane[c][size_t(sizes[c]) + k], 0xA5) << "plane " << c;
    return o;
  }
};

// Fills out with libjpeg-turbo's planes as coded, without colour conversion or chroma upsampling,
// so decoder output can be compared sample by sample. Returns false if the header or the decode
// fails; the handle is released on both paths.
bool DecodeTurbo(const std::vector<uint8_t>& data, int scale, Planes& out) {
  tjhandle h = tjInitDecompress();
  int w, hh, subsamp, cs;
  if (tjDecompressHeader3(h, data.data(), data.size(), &w, &hh, &subsamp, &cs) != 0) {
    tjDestroy(h);
    return false;
  }
  // Scaled sizes round up, as the component's do: 67 x 45 at 1/4 is 17 x 12.
  int sw = (w + scale - 1) / scale, sh = (hh + scale - 1) / scale;
  out.n = subsamp == TJSAMP_GRAY ? 1 : 3;
  unsigned char* planes[3] = {};
  for (int c = 0; c < out.n; ++c) {
    // The luma plane is padded to whole chroma samples: a 67 wide 4:2:0 image gets a 68 wide luma
    // plane and 34 wide chroma. It can therefore be one sample larger than the core's.
    out.w[c] = tjPlaneWidth(c, sw, subsamp);
    out.h[c] = tjPlaneHeight(c, sh, subsamp);
    out.p[c].resize(size_t(out.w[c]) * out.h[c]);
    planes[c] = out.p[c].data();
  }
  // The scale is chosen by the requested sw and sh. Null strides mean that rows are packed at each
  // plane's own width, which is how out.p was sized.
  int ok = tjDecompressToYUVPlanes(h, data.data(), data.size(), planes, sw, nullptr, sh, 0);
  tjDestroy(h);
  return ok == 0;
}

// Largest difference between a component plane (at offset x0, y0 of the reference) and the
// reference plane over w x h samples.
int MaxDiff(const uint8_t* got, int32_t pitch, const Planes& ref, int c, int x0, int y0, int w, int h) {
  int worst = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      worst = std::max(worst, std::abs(int(got[size_t(y) * pitch + x]) -
                                       int(ref.p[c][size_t(y0 + y) * ref.w[c] + x0 + x])));
  return worst;
}

struct FullCase {
  const char* options;
  int w, h;
  // The value CodecPropNativeRowFormat must report for this sampling.
  int32_t format;
  int hs, vs;  // chroma subsampling
};

// No case is a whole number of MCUs in both directions, so each one has partial MCUs at an edge.
// The progressive 4:2:0 case expects the same row format as the sequential one.
const FullCase kFull[] = {
    {"-quality 90 -sample 2x2", 67, 45, 15, 2, 2}, {"-quality 80 -sample 2x1", 64, 33, 20, 2, 1},
    {"-quality 80 -sample 1x2", 41, 48, 19, 1, 2}, {"-quality 95 -sample 1x1", 37, 29, 21, 1, 1},
    {"-quality 80 -grayscale", 50, 23, 29, 1, 1},  {"-quality 85 -sample 2x2 -progressive", 67, 45, 15, 2, 2},
};

// The whole image at every scale: the core's planes exactly (apart from the repeated edge column
// and row), libjpeg-turbo's within the core's tolerance.
TEST(JpegDecoderComponent, WholeImageAtEveryScaleMatchesCoreAndTurbo) {
  for (const FullCase& fc : kFull) {
    const std::vector<uint8_t> file = Cjpeg(MakePhoto(fc.w, fc.h, 3), fc.options);
    ASSERT_FALSE(file.empty());
    for (int scale : {1, 2, 4, 8}) {
      SCOPED_TRACE(std::string(fc.options) + " scale " + std::to_string(scale));
      // A new session for each scale, so that the first Decode below really is the session's first
      // read.
      DecodeSession ds(file);
      ASSERT_EQ(ds.openStatus, CodecOk);
      int32_t format = 0;
      ASSERT_EQ(CodecSessionGetProperty(ds.s, CodecPropNativeRowFormat, &format, 4), CodecOk);
      EXPECT_EQ(format, fc.format);
      const int sw = (fc.w + scale - 1) / scale, sh = (fc.h + scale - 1) / scale;
      // At full size no output size is set, which also checks that a session starts at scale one
      // with the whole image as its region.
      if (scale > 1) {
        const int32_t size[2] = {sw, sh};
        ASSERT_EQ(CodecSessionSetProperty(ds.s, CodecPropOutputSize, size, 8), CodecOk);
      }
      const CodecRect r = ds.Region();
      EXPECT_EQ(r.left, 0);
      EXPECT_EQ(r.top, 0);
      EXPECT_EQ(r.right, sw);
      EXPECT_EQ(r.bottom, sh);
      DecodeSession::Out o = ds.Decode();
      ASSERT_EQ(o.status, CodecOk);
      EXPECT_EQ(o.first, 0);
      EXPECT_EQ(o.rows, sh);

      // The first call reads sequentially, a second one by MCU rows: the same samples.
      DecodeSession::Out again = ds.Decode();
      ASSERT_EQ(again.status, CodecOk);
      EXPECT_EQ(again.rows, sh);

      Planes core, turbo;
      ASSERT_EQ(DecodeOurs(file, scale, core), JpegOk);
      ASSERT_TRUE(DecodeTurbo(file, scale, turbo));
      // The same limits as in JpegDecoderOracleTest.cpp, where the wider one for 1/2 and 1/4 is
      // explained.
      const int tolerance = scale == 2 || scale == 4 ? 24 : 10;
      // Looping to core.n leaves out the chroma planes of a grey file. The core's dimensions also
      // bound the turbo planes, which are equal or one sample larger.
      for (int c = 0; c < core.n; ++c) {
        const int w = core.w[c] - 1, h = core.h[c] - 1;  // the last column and row may repeat
        EXPECT_EQ(MaxDiff(o.plane[c].data(), o.pitch[c], core, c, 0, 0, w, h), 0) << "plane " << c;
        EXPECT_EQ(MaxDiff(again.plane[c].data(), again.pitch[c], core, c, 0, 0, w, h), 0)
            << "again, plane " << c;
        EXPECT_LE(MaxDiff(o.plane[c].data(), o.pitch[c], turbo, c, 0, 0, w, h), tolerance) << "plane " << c;
      }
    }
  }
}

// A region request aligns outward to MCUs, an output size request picks the scale that produces
// it, and the region decoded by MCU rows is the core's whole image cut to that region.
TEST(JpegDecoderComponent, RegionAlignsToMcusAndDecodesTheCut) {
  const std::vector<uint8_t> file = Cjpeg(MakePhoto(1000, 750, 5), "-quality 85 -sample 2x2");
  ASSERT_FALSE(file.empty());
  DecodeSession ds(file);
  ASSERT_EQ(ds.openStatus, CodecOk);
  // With 16 x 16 MCUs, 10 goes down to 0, 500 up to 32 * 16 = 512 and 300 up to 19 * 16 = 304.
  const CodecRect ask{10, 10, 500, 300};
  ASSERT_EQ(CodecSessionSetProperty(ds.s, CodecPropSourceRegion, &ask, 16), CodecOk);
  CodecRect r = ds.Region();
  EXPECT_EQ(r.right, 512);
  EXPECT_EQ(r.bottom, 304);
  EXPECT_EQ(r.left + r.top, 0);
  // Without a size request the output size is that of the aligned region, not of the 490 x 290
  // that was asked for.
  int32_t regionSize[2];
  ASSERT_EQ(CodecSessionGetProperty(ds.s, CodecPropOutputSize, regionSize, 8), CodecOk);
  EXPECT_EQ(regionSize[0], 512);
  EXPECT_EQ(regionSize[1], 304);

  // The size is matched against the requested region, not the aligned one. At 1/4, columns 10 to
  // 500 become 2 to 125, which is 123, and rows 10 to 300 become 2 to 75, which is 73. The region
  // read back is the aligned one scaled: 512 / 4 = 128 and 304 / 4 = 76.
  const int32_t quarter[2] = {123, 73};
  ASSERT_EQ(CodecSessionSetProperty(ds.s, CodecPropOutputSize, quarter, 8), CodecOk);
  r = ds.Region();
  EXPECT_EQ(r.right, 128);
  EXPECT_EQ(r.bottom, 76);
  // Whole MCUs of the region: 128 bytes by 80 rows of luma, half of each for the chroma planes.
  int32_t sizes[3], pitches[3], mcu[2];
  ASSERT_EQ(CodecSessionGetProperty(ds.s, CodecPropBandSizes, sizes, 12), CodecOk);
  ASSERT_EQ(CodecSessionGetProperty(ds.s, CodecPropBandPitches, pitches, 12), CodecOk);
  ASSERT_EQ(CodecSessionGetProperty(ds.s, CodecPropJpegMcuSize, mcu, 8), CodecOk);
  // Packs width and height into one number: 16 and 16 give 1616.
  EXPECT_EQ(mcu[0] * 100 + mcu[1], 1616);
  EXPECT_EQ(pitches[0], 128);
  EXPECT_EQ(pitches[1], 64);
  EXPECT_EQ(pitches[2], 64);
  // The buffer holds more rows than the region has: 76 output rows are rounded up to 80. Callers
  // must allocate by the band sizes, not by pitch times region height.
  EXPECT_EQ(sizes[0], 128 * 80);
  EXPECT_EQ(sizes[1], 64 * 40);
  EXPECT_EQ(sizes[2], 64 * 40);

  // A requested rectangle in full-size pixels and the denominator of the scale to decode it at.
  struct Cut {
    CodecRect ask;
    int scale;
  };
  // All cuts run on one session, so each must replace the region and scale left by the one before.
  // The last two reach into the image's last MCU column, and the third also ends at its bottom
  // row.
  const Cut cuts[] = {{{10, 10, 500, 300}, 4},
                      {{200, 330, 460, 610}, 2},
                      {{37, 700, 999, 750}, 1},
                      {{500, 100, 1000, 250}, 8}};
  for (const Cut& cut : cuts) {
    SCOPED_TRACE("scale " + std::to_string(cut.scale) + " left " + std::to_string(cut.ask.left));
    // Left and top round down and right and bottom round up, so the scaled rectangle covers each
    // pixel asked for.
    const auto down = [&](int32_t v) { return v / cut.scale; };
    const auto up = [&](int32_t v) { return (v + cut.scale - 1) / cut.scale; };
    // The region goes first, because the size that follows is matched against it.
    ASSERT_EQ(CodecSessionSetProperty(ds.s, CodecPropSourceRegion, &cut.ask, 16), CodecOk);
    // For the second cut this is 230 - 100 = 130 by 305 - 165 = 140.
    const int32_t size[2] = {up(cut.ask.right) - down(cut.ask.left), up(cut.ask.bottom) - down(cut.ask.top)};
    ASSERT_EQ(CodecSessionSetProperty(ds.s, CodecPropOutputSize, size, 8), CodecOk);
    r = ds.Region();
    // MCU-aligned and covering the request.
    EXPECT_EQ(r.left * cut.scale % 16, 0);
    EXPECT_EQ(r.top * cut.scale % 16, 0);
    EXPECT_LE(r.left, down(cut.ask.left));
    EXPECT_LE(r.top, down(cut.ask.top));
    EXPECT_GE(r.right, up(cut.ask.right));
    EXPECT_GE(r.bottom, up(cut.ask.bottom));
    DecodeSession::Out o = ds.Decode();
    ASSERT_EQ(o.status, CodecOk);
    // The first row is counted in full-size rows, the row count in output rows. In the second cut
    // top 330 aligns to 320, so the region's top is 160 and first is 320, while rows is 312 - 160
    // = 152.
    EXPECT_EQ(o.first, r.top * cut.scale);
    EXPECT_EQ(o.rows, r.bottom - r.top);

    Planes core;
    ASSERT_EQ(DecodeOurs(file, cut.scale, core), JpegOk);
    // Leaves out the image's last column and row, which may be repeats, but keeps the region's own
    // edges when they lie inside the image.
    const int w = std::min(r.right, core.w[0] - 1) - r.left, h = std::min(r.bottom, core.h[0] - 1) - r.top;
    EXPECT_EQ(MaxDiff(o.plane[0].data(), o.pitch[0], core, 0, r.left, r.top, w, h), 0);
    // Halving the offset is exact, since left and top are multiples of 16 / scale and so even down
    // to 1/8. There the last cut's left is 496 / 8 = 62, which is chroma column 31.
    for (int c = 1; c < 3; ++c)
      EXPECT_EQ(MaxDiff(o.plane[c].data(), o.pitch[c], core, c, r.left / 2, r.top / 2, w / 2, h / 2), 0);
  }
}

// A request reaching outside the image is clipped to it, and the piece still decodes.
TEST(JpegDecoderComponent, RequestOutsideTheImageIsClipped) {
  const std::vector<uint8_t> file = Cjpeg(MakePhoto(64, 48, 1), "-sample 2x2");
  DecodeSession ds(file);
  ASSERT_EQ(ds.openStatus, CodecOk);
  // Only the bottom edge lies inside the image, so it is aligned to an MCU, 20 to 32, while the
  // other three are clipped to the image.
  const CodecRect ask{-40, -8, 1000000, 20};
  ASSERT_EQ(CodecSessionSetProperty(ds.s, CodecPropSourceRegion, &ask, 16), CodecOk);
  const CodecRect r = ds.Region();
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 64);
  EXPECT_EQ(r.bottom, 32);
  DecodeSession::Out o = ds.Decode();
  ASSERT_EQ(o.status, CodecOk);
  EXPECT_EQ(o.first, 0);
  EXPECT_EQ(o.rows, 32);
  Planes core;
  ASSERT_EQ(DecodeOurs(file, 1, core), JpegOk);
  // The full width is compared here: 64 is a whole number of MCUs and row 31 lies inside the
  // image, so nothing is repeated.
  EXPECT_EQ(MaxDiff(o.plane[0].data(), o.pitch[0], core, 0, 0, 0, 64, 32), 0);
}

TEST(JpegDecoderComponent, SizeThatNoScaleProducesIsRefusedAndScaleReturnsToOne) {
  DecodeSession ds(Cjpeg(MakePhoto(64, 48, 1), "-sample 2x2"));
  ASSERT_EQ(ds.openStatus, CodecOk);
  const int32_t half[2] = {32, 24};
  ASSERT_EQ(CodecSessionSetProperty(ds.s, CodecPropOutputSize, half, 8), CodecOk);
  // The 64 x 48 region can come out as 64 x 48, 32 x 24, 16 x 12 or 8 x 6; 33 x 7 is none of
  // these.
  const int32_t odd[2] = {33, 7};
  EXPECT_EQ(CodecSessionSetProperty(ds.s, CodecPropOutputSize, odd, 8), CodecUnsupported);
  const CodecRect whole{0, 0, 64, 48};
  ASSERT_EQ(CodecSessionSetProperty(ds.s, CodecPropSourceRegion, &whole, 16), CodecOk);
  // Regions are in output samples, so 64 x 48 shows that the earlier 1/2 is no longer in effect;
  // it would give 32 x 24.
  const CodecRect r = ds.Region();
  EXPECT_EQ(r.right, 64);
  EXPECT_EQ(r.bottom, 48);
}

// Columns and rows of a region that lie past the image repeat their neighbours.
TEST(JpegDecoderComponent, EdgesPastTheImageRepeatTheirNeighbours) {
  // 7 x 15, 4:2:0 at full size: the last chroma column and row lie inside the image (they carry
  // the file's colour of its last pixels) and keep the core's samples.
  {
    const std::vector<uint8_t> file = Cjpeg(MakePhoto(7, 15, 2), "-quality 95 -sample 2x2");
    DecodeSession ds(file);
    ASSERT_EQ(ds.openStatus, CodecOk);
    DecodeSession::Out o = ds.Decode();
    ASSERT_EQ(o.status, CodecOk);
    Planes core;
    ASSERT_EQ(DecodeOurs(file, 1, core), JpegOk);
    // 7 x 15 pixels have 4 x 8 chroma samples. All of them are compared, including the last column
    // and row that the whole-image test leaves out.
    for (int c = 1; c < 3; ++c)
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x)
          EXPECT_EQ(o.plane[c][size_t(y) * o.pitch[c] + x], core.p[c][size_t(y) * core.w[c] + x])
              << "plane " << c << " at " << x << "," << y;
  }
  // 21 high at 1/2: the region ends past the image's bottom, so its last luma row is the one above.
  {
    DecodeSession ds(Cjpeg(MakePhoto(40, 21, 2), "-quality 95 -sample 2x2"));
    ASSERT_EQ(ds.openStatus, CodecOk);
    // 21 rows at 1/2 round up to 11. Output row 10 stands for full-size rows 20 and 21, and row 21
    // is past the image.
    const int32_t half[2] = {20, 11};
    ASSERT_EQ(CodecSessionSetProperty(ds.s, CodecPropOutputSize, half, 8), CodecOk);
    DecodeSession::Out o = ds.Decode();
    ASSERT_EQ(o.status, CodecOk);
    ASSERT_EQ(o.rows, 11);
    // Compares the 20 image columns and ignores whatever the pitch adds after them.
    EXPECT_EQ(std::memcmp(&o.plane[0][size_t(10) * o.pitch[0]], &o.plane[0][size_t(9) * o.pitch[0]], 20), 0);
  }
}

// Such a file has one interleaved plane of three bytes per pixel instead of three planes, so the
// read gets null second and third pointers.
TEST(JpegDecoderComponent, RgbCodedFileComesOutAsBlueGreenRed) {
  const Rgb photo = MakePhoto(45, 30, 4);
  const std::vector<uint8_t> file = Cjpeg(photo, "-quality 95 -rgb");
  ASSERT_FALSE(file.empty());
  DecodeSession ds(file);
  ASSERT_EQ(ds.openStatus, CodecOk);
  int32_t format = 0, rgb = 0;
  ASSERT_EQ(CodecSessionGetProperty(ds.s, CodecPropNativeRowFormat, &format, 4), CodecOk);
  EXPECT_EQ(format, 2);
  ASSERT_EQ(CodecSessionGetProperty(ds.s, CodecPropJpegRgbCoded, &rgb, 4), CodecOk);
  EXPECT_EQ(rgb, 1);
  // The caller's own tight pitch, 135 bytes, is used here rather than the component's band pitch.
  const int32_t pitch[3] = {45 * 3, 0, 0};
  std::vector<uint8_t> out(size_t(pitch[0]) * 30, 0);
  uint8_t* planes[3] = {out.data(), nullptr, nullptr};
  int32_t first = -1, rows = 0;
  ASSERT_EQ(CodecSessionReadRows(ds.s, planes, pitch, &first, &rows), CodecOk);
  EXPECT_EQ(rows, 30);

  std::vector<uint8_t> ref(out.size());
  tjhandle h = tjInitDecompress();
  // A pitch of 0 means packed rows, 45 * 3 bytes, so one offset indexes both out and ref.
  ASSERT_EQ(tjDecompress2(h, file.data(), file.size(), ref.data(), 45, 0, 30, TJPF_BGR, 0), 0);
  tjDestroy(h);
  // The core's R, G, B planes exactly, in reverse order; libjpeg-turbo's within a few levels.
  Planes core;
  ASSERT_EQ(DecodeOurs(file, 1, core), JpegOk);
  int worstCore = 0, worstTurbo = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 45; ++x)
      for (int k = 0; k < 3; ++k) {
        // k counts blue, green, red while the core's planes are in R, G, B order, hence 2 - k: for
        // y 1, x 2, k 0, byte 135 + 6 = 141 is checked against plane 2.
        const size_t at = size_t(y) * pitch[0] + 3 * x + k;
        worstCore =
            std::max(worstCore, std::abs(int(out[at]) - int(core.p[2 - k][size_t(y) * core.w[0] + x])));
        worstTurbo = std::max(worstTurbo, std::abs(int(out[at]) - int(ref[at])));
      }
  EXPECT_EQ(worstCore, 0);
  EXPECT_LE(worstTurbo, 16);
}

// Calls the component's slots directly instead of through a session, so the component stays
// available for checks after its Open has failed.
TEST(JpegDecoderComponent, RefusesWhatIsNotAJpegAndKeepsTheStreamPosition) {
  std::vector<uint8_t> junk(300, 0x42);
  MemStream ms(junk);
  Manager manager;
  CodecComponent* c = nullptr;
  ASSERT_EQ(CodecCreateComponent(manager.m, CodecIdJpegDecoder, &c), CodecOk);
  // Starting at 5 rather than 0 tells a restored position from a plain rewind.
  CodecStreamSeek(ms.s, CodecSeekStart, 5);
  EXPECT_NE(CodecSlotsOf(c)->Open(c, ms.s), CodecOk);
  EXPECT_EQ(CodecStreamTell(ms.s), 5);
  int32_t format = 0;
  // After the failed Open a region is refused, whereas the id and version are still answered.
  EXPECT_EQ(CodecSlotsOf(c)->SetProperty(c, CodecPropSourceRegion, &format, 16), CodecRefused);
  uint32_t id = 0;
  // minor starts at -1 so that a value left unwritten cannot pass as 0.
  int32_t major = 0, minor = -1, build = 0;
  EXPECT_EQ(CodecSlotsOf(c)->GetId(c, &id), CodecOk);
  EXPECT_EQ(id, CodecIdJpegDecoder);
  EXPECT_EQ(CodecSlotsOf(c)->GetVersion(c, &major, &minor, &build, nullptr, 0), CodecOk);
  EXPECT_EQ(major * 100 + minor * 10 + build, 202);
  EXPECT_EQ(CodecSlotsOf(c)->Close(c), CodecOk);
}

// ---------------------------------------------------------------------------------------------

std::vector<uint8_t> StreamBytes(CodecStream* s) {
  std::vector<uint8_t> bytes(size_t(std::max(0, CodecStreamGetSize(s))));
  CodecStreamSeek(s, CodecSeekStart, 0);
  if (!bytes.empty()) CodecStreamRead(s, bytes.data(), int32_t(bytes.size()));
  return bytes;
}

// Works out 10 * log10(255^2 / mean squared error) with a separate pitch for each plane. Identical
// planes return 99, which avoids dividing by zero. A difference of one level everywhere gives
// about 48 dB.
double Psnr(const uint8_t* a, int32_t pa, const uint8_t* b, int32_t pb, int w, int h) {
  double se = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double d = double(a[size_t(y) * pa + x]) - double(b[size_t(y) * pb + x]);
      se += d * d;
    }
  return se == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * w * h / se);
}

struct EncodeCase {
  uint32_t rowFormat;
  int hs, vs;
  int tjSamp;
  // A multiple of the sampling's MCU height in each case. With 48 rows in all, 16 takes three
  // calls, 48 a single one, and 32 leaves a shorter last band of 16.
  int rowsPerCall;
};

// Planar rows through the encoder component, in bands; libjpeg-turbo reads the file back to the
// same planes at the chosen sampling and quality.
TEST(JpegEncoderComponent, EncodesPlanarRowsThatTurboReadsBack) {
  const EncodeCase cases[] = {{15, 2, 2, TJSAMP_420, 16},
                              {20, 2, 1, TJSAMP_422, 8},
                              {19, 1, 2, TJSAMP_440, 48},
                              {21, 1, 1, TJSAMP_444, 24},
                              {29, 1, 1, TJSAMP_GRAY, 32}};
  // 70 is not a multiple of 8, so the encoder has to fill out the MCUs at the right edge. Both
  // numbers are even, so the planes read back have exactly the source planes' sizes.
  const int W = 70, H = 48;
  // Source planes: a decoded photo at the case's sampling.
  for (const EncodeCase& ec : cases) {
    SCOPED_TRACE("row format " + std::to_string(ec.rowFormat));
    const int cw = (W + ec.hs - 1) / ec.hs, ch = (H + ec.vs - 1) / ec.vs;
    const bool grey = ec.rowFormat == 29;
    std::vector<uint8_t> src[3];
    src[0].resize(size_t(W) * H);
    for (int c = 1; c < 3; ++c) src[c].resize(size_t(cw) * ch);
    const Rgb photo = MakePhoto(W, H, 7);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const uint8_t* p = &photo.px[(size_t(y) * W + x) * 3];
        // The weights add up to 256, so white stays at 255 after the shift.
        src[0][size_t(y) * W + x] = uint8_t((77 * p[0] + 150 * p[1] + 29 * p[2]) >> 8);
        // Each chroma sample comes from the top left pixel of its block.
        if (y % ec.vs == 0 && x % ec.hs == 0) {
          // A third of a colour difference is at most 85 either way, so values stay within 43 to
          // 213 and need no clamping. This need not be a standard conversion, since the planes
          // read back are compared with these same planes.
          src[1][size_t(y / ec.vs) * cw + x / ec.hs] = uint8_t(128 + (p[2] - p[1]) / 3);
          src[2][size_t(y / ec.vs) * cw + x / ec.hs] = uint8_t(128 + (p[0] - p[1]) / 3);
        }
      }

    Manager manager;
    CodecStream* out = CodecStreamOpenMemory(nullptr, 0);
    CodecEncodeParams params{out, W, H, ec.rowFormat, 96, 96};
    CodecSession* s = nullptr;
    ASSERT_EQ(CodecSessionOpenEncoder(manager.m, &params, CodecFormatJpeg, CodecIdJpegEncoder, &s), CodecOk);
    // params is passed by pointer, so this checks that the offered row format was accepted and not
    // replaced.
    EXPECT_EQ(params.rowFormat, ec.rowFormat);
    const int32_t quality = 92;
    // Set between opening and the first rows, so that it applies to the whole image.
    ASSERT_EQ(CodecSessionSetProperty(s, CodecPropJpegQuality, &quality, 4), CodecOk);
    for (int y = 0; y < H; y += ec.rowsPerCall) {
      int32_t n = std::min(ec.rowsPerCall, H - y);
      // y is a multiple of vs in each band, so the chroma row is exact: at 4:2:0, y 16 starts at
      // chroma row 8, offset 8 * 35 = 280.
      const uint8_t* planes[3] = {&src[0][size_t(y) * W], grey ? nullptr : &src[1][size_t(y / ec.vs) * cw],
                                  grey ? nullptr : &src[2][size_t(y / ec.vs) * cw]};
      const int32_t pitches[3] = {W, cw, cw};
      ASSERT_EQ(CodecSessionWriteNative(s, planes, pitches, &n), CodecOk);
    }
    // The session closes before the bytes are read, so the file is complete, and the stream closes
    // after they have been copied.
    ASSERT_EQ(CodecSessionClose(s), CodecOk);
    const std::vector<uint8_t> file = StreamBytes(out);
    CodecStreamClose(out);

    tjhandle h = tjInitDecompress();
    int w = 0, hh = 0, samp = -1, cs = 0;
    ASSERT_EQ(tjDecompressHeader3(h, file.data(), file.size(), &w, &hh, &samp, &cs), 0);
    EXPECT_EQ(w, W);
    EXPECT_EQ(hh, H);
    EXPECT_EQ(samp, ec.tjSamp);
    std::vector<uint8_t> back[3];
    unsigned char* bp[3] = {};
    int strides[3] = {};
    for (int c = 0; c < (grey ? 1 : 3); ++c) {
      strides[c] = tjPlaneWidth(c, W, samp);
      back[c].resize(size_t(strides[c]) * tjPlaneHeight(c, H, samp));
      bp[c] = back[c].data();
    }
    ASSERT_EQ(tjDecompressToYUVPlanes(h, file.data(), file.size(), bp, W, strides, H, 0), 0);
    tjDestroy(h);
    // 34 dB corresponds to a mean squared error of about 26, or roughly five levels.
    EXPECT_GT(Psnr(back[0].data(), strides[0], src[0].data(), W, W, H), 34.0);
    for (int c = 1; c < (grey ? 1 : 3); ++c) {
      EXPECT_GT(Psnr(back[c].data(), strides[c], src[c].data(), cw, cw, ch), 34.0);
    }
  }
}

TEST(JpegEncoderComponent, RowFormatsItCannotTake) {
  Manager manager;
  CodecComponent* c = nullptr;
  ASSERT_EQ(CodecCreateComponent(manager.m, CodecIdJpegEncoder, &c), CodecOk);
  // An unknown offer becomes 4:2:0.
  uint32_t offer = 36;
  // The answer comes back through the same pointer: the component overwrites an offer it does not
  // take and leaves one it does, as with 19 below.
  CodecSlotsOf(c)->SetProperty(c, CodecPropEncRowFormat, &offer, 4);
  EXPECT_EQ(offer, 15u);
  uint32_t kept = 19;
  CodecSlotsOf(c)->SetProperty(c, CodecPropEncRowFormat, &kept, 4);
  EXPECT_EQ(kept, 19u);
  CodecStream* out = CodecStreamOpenMemory(nullptr, 0);
  // Row format 2, which the decoder reports for RGB files, goes straight to Open here without
  // being offered first, so Open itself has to refuse it.
  CodecEncodeParams params{out, 16, 16, 2, 96, 96};
  EXPECT_EQ(CodecSlotsOf(c)->Open(c, &params), CodecUnsupported);
  int32_t size[2] = {};
  // The image size can still be queried after the refused Open, and the component still closes
  // normally.
  EXPECT_EQ(CodecSlotsOf(c)->GetProperty(c, CodecPropImageSize, size, 8), CodecOk);
  EXPECT_EQ(CodecSlotsOf(c)->Close(c), CodecOk);
  CodecStreamClose(out);
}

}  // namespace
