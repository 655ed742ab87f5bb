// The encoder: its tables against cjpeg, its files in libjpeg-turbo, its preview against our own
// decoder, and the worked cases of the header, restarts, open height and the trailer.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "codec/jpeg/JpegInternal.h"
#include "codec/jpeg/tests/JpegTestUtil.h"

using namespace jpegtest;

namespace {

// Planar picture handed to the encoder and later used as the reference for PSNR. The planes have
// no padding, so w is the luma stride and cw the chroma stride. sampling runs from 0 to 4 in the
// order 4:2:0, 4:2:2, 4:4:0, 4:4:4, grey. For grey, cb and cr stay empty although cw and ch are
// still filled in.
struct Yuv {
  int w, h, sampling;
  int cw, ch;
  std::vector<uint8_t> y, cb, cr;
};

// 4:2:0 / 4:2:2 / 4:4:0 / 4:4:4 / grey planes from a photo (JFIF equations, box-averaged chroma).
Yuv ToYuv(const Rgb& img, int sampling) {
  // Horizontal and vertical chroma divisors, indexed by sampling. The chroma size rounds up, so an
  // odd side keeps its last column or row: 17 wide in 4:2:0 gives (17 + 2 - 1) / 2 = 9 chroma
  // columns.
  static const int f[5][2] = {{2, 2}, {2, 1}, {1, 2}, {1, 1}, {1, 1}};
  Yuv o{img.w,
        img.h,
        sampling,
        (img.w + f[sampling][0] - 1) / f[sampling][0],
        (img.h + f[sampling][1] - 1) / f[sampling][1],
        {},
        {},
        {}};
  o.y.resize(size_t(o.w) * o.h);
  // Chroma is kept at full resolution and unrounded here, so that the box average below rounds
  // once instead of averaging values that were already rounded.
  std::vector<double> cbf(size_t(o.w) * o.h), crf(size_t(o.w) * o.h);
  for (int i = 0; i < o.w * o.h; ++i) {
    double r = img.px[i * 3], g = img.px[i * 3 + 1], b = img.px[i * 3 + 2];
    o.y[i] = uint8_t(std::lround(std::clamp(0.299 * r + 0.587 * g + 0.114 * b, 0.0, 255.0)));
    cbf[i] = std::clamp(-0.16874 * r - 0.33126 * g + 0.5 * b + 128, 0.0, 255.0);
    crf[i] = std::clamp(0.5 * r - 0.41869 * g - 0.08131 * b + 128, 0.0, 255.0);
  }
  // Grey leaves before any chroma is allocated; Encode turns the empty vectors into null plane
  // pointers.
  if (sampling == 4) return o;
  o.cb.resize(size_t(o.cw) * o.ch);
  o.cr.resize(size_t(o.cw) * o.ch);
  for (int y = 0; y < o.ch; ++y)
    for (int x = 0; x < o.cw; ++x) {
      double sb = 0, sr = 0;
      int n = 0;
      for (int j = 0; j < f[sampling][1]; ++j)
        for (int i = 0; i < f[sampling][0]; ++i) {
          // Past an odd edge the last column or row is read again. With a width of 17, chroma
          // column 8 covers columns 16 and 17, and 17 clamps to 16. n counts the repeated sample
          // too, so the average stays correctly weighted.
          int xx = std::min(x * f[sampling][0] + i, o.w - 1), yy = std::min(y * f[sampling][1] + j, o.h - 1);
          sb += cbf[size_t(yy) * o.w + xx];
          sr += crf[size_t(yy) * o.w + xx];
          ++n;
        }
      o.cb[size_t(y) * o.cw + x] = uint8_t(std::lround(sb / n));
      o.cr[size_t(y) * o.cw + x] = uint8_t(std::lround(sr / n));
    }
  return o;
}

int32_t HookWrite(int32_t op, CodecStream*, void* args);

// In-memory file behind HookWrite. pos is kept apart from data.size() so that a seek back
// overwrites bytes already written, as a real file would, instead of appending.
struct Sink {
  std::vector<uint8_t> data;
  int64_t pos = 0;
  // A negative value switches the limit off; zero would refuse the first byte.
  int64_t refuseAfter = -1;  // bytes accepted before writes fail
};
// HookWrite takes its target from here and ignores its stream argument. The pointer must be set
// before the encoder is created and the Sink must live until the encoder is destroyed, because the
// hook dereferences it without a check.
thread_local Sink* g_sink = nullptr;

int32_t HookWrite(int32_t op, CodecStream*, void* args) {
  Sink& s = *g_sink;
  switch (op) {
    case JpegStreamWrite: {
      auto* a = static_cast<JpegStreamIoArgs*>(args);
      int32_t n = a->count;
      // A write that crosses the limit is cut short, not dropped: with a limit of 100, pos 90 and
      // 20 bytes offered, 10 are stored and 10 is returned. Once pos has reached the limit the
      // result is 0.
      if (s.refuseAfter >= 0 && s.pos + n > s.refuseAfter)
        n = int32_t(std::max<int64_t>(0, s.refuseAfter - s.pos));
      // Grows only when the write passes the end, so overwriting a header in the middle keeps
      // everything behind it.
      if (s.pos + n > int64_t(s.data.size())) s.data.resize(size_t(s.pos + n));
      std::memcpy(s.data.data() + s.pos, a->buffer, size_t(n));
      s.pos += n;
      return n;
    }
    case JpegStreamRead:
      return 0;
    case JpegStreamFlush:
      return 1;
    case JpegStreamSeek: {
      auto* a = static_cast<JpegStreamSeekArgs*>(args);
      // Origin 0 is absolute; any other origin counts from the end of the data. The position
      // itself is not checked against the size, and a later write past the end fills the gap with
      // zeros through resize.
      s.pos = a->origin == 0 ? a->offset : int64_t(s.data.size()) + a->offset;
      return 0;
    }
    case JpegStreamTell:
      return int32_t(s.pos);
  }
  return 0;
}

// Settings for Encode. A zero restart or previewScale and an empty header mean that the property
// is not set at all, which leaves the encoder at its own default.
struct EncodeOptions {
  EncodeOptions() = default;
  explicit EncodeOptions(int q) : quality(q) {}
  int quality = 85;
  int restart = 0;
  int previewScale = 0;
  int rowsPerCall = 0;  // 0: all at once
  bool openHeight = false;
  std::vector<uint8_t> header;
};

// Encodes planar YCbCr (types 0..4) through the stream hook; the file bytes.
std::vector<uint8_t> Encode(const Yuv& in, const EncodeOptions& opt, JpegStatus* status = nullptr,
                            std::vector<uint8_t>* preview = nullptr, int32_t* previewStride = nullptr) {
  // Translates the sampling index into the encoder's input type: the four colour layouts 0 to 3
  // become types 1 to 4, and grey, index 4, becomes type 0.
  static const int typeOf[5] = {1, 2, 3, 4, 0};
  Sink sink;
  g_sink = &sink;
  JpegEncoderCreateParams p{};
  p.streamHook = HookWrite;
  p.width = in.w;
  // Height 0 announces an open height; the encoder then learns the real one from the rows it is
  // given.
  p.height = opt.openHeight ? 0 : in.h;
  p.inputType = typeOf[in.sampling];
  JpegEncoder* e = nullptr;
  JpegStatus st = JpegEncoderCreate(&e, &p);
  EXPECT_EQ(st, JpegOk);
  if (st) return {};
  int32_t q = opt.quality, rounding = 1, ri = opt.restart;
  JpegEncoderSetProperty(e, JpegEncPropRounding, &rounding, 4);
  JpegEncoderSetProperty(e, JpegEncPropQuality, &q, 4);
  if (ri) JpegEncoderSetProperty(e, JpegEncPropRestart, &ri, 4);
  if (!opt.header.empty())
    JpegEncoderSetProperty(e, JpegEncPropHeader, opt.header.data(), int32_t(opt.header.size()));
  uint8_t* pv[3] = {};
  int32_t ps[3] = {};
  // With a preview scale set, preview and previewStride must not be null, since both are written
  // without a check.
  if (opt.previewScale) {
    int32_t sc = opt.previewScale;
    // The scale goes in before the size is asked for, because the buffer is allocated from the
    // answer and has to fit the scaled picture.
    JpegEncoderSetProperty(e, JpegEncPropPreviewScale, &sc, 4);
    int32_t size[2];
    JpegEncoderGetProperty(e, JpegEncPropPreviewSize, size, 8);
    preview->assign(size_t(size[0]) * size[1], 0);
    *previewStride = size[0];
    pv[0] = preview->data();
    ps[0] = size[0];
    uint8_t* const* pp = pv;
    const int32_t* pst = ps;
    // The property value is a 16-byte record of two 8-byte pointers, first to the array of plane
    // pointers, then to the array of strides. It carries the addresses of pv and ps, which is why
    // both are declared outside this block and remain in scope until the encoder is destroyed.
    // Only plane 0 is supplied, so the preview is luma alone.
    uint8_t rec[16];
    std::memcpy(rec, &pp, 8);
    std::memcpy(rec + 8, &pst, 8);
    EXPECT_EQ(JpegEncoderSetProperty(e, JpegEncPropPreviewPlanes, rec, 16), JpegOk);
  }
  const uint8_t* planes[3] = {in.y.data(), in.cb.empty() ? nullptr : in.cb.data(),
                              in.cr.empty() ? nullptr : in.cr.data()};
  int32_t strides[3] = {in.w, in.cw, in.cw};
  int step = opt.rowsPerCall > 0 ? opt.rowsPerCall : in.h;
  // The plane pointers stay at the top of the picture in each call, and r tells the encoder which
  // row to start from. The last call is shortened to the rows that remain.
  for (int32_t r = 0; r < in.h; r += step) {
    int32_t n = std::min(step, in.h - r);
    st = JpegEncoderEncodeRows(e, planes, strides, &r, &n);
    EXPECT_EQ(st, JpegOk);
  }
  // The status handed back is that of the closing call, and the sink is read only after it, so
  // bytes written while finishing are part of the result.
  st = JpegEncoderDestroy(e);
  if (status) *status = st;
  g_sink = nullptr;
  return sink.data;
}

// Each picture has its own stride because a decoder may pad its planes wider than the picture;
// only the w x h samples are compared.
double Psnr(const uint8_t* a, const uint8_t* b, int w, int h, int strideA, int strideB) {
  double se = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double d = double(a[size_t(y) * strideA + x]) - double(b[size_t(y) * strideB + x]);
      se += d * d;
    }
  double mse = se / (double(w) * h);
  // Identical planes would divide by zero, so they report 99 dB. For scale, a mean squared error
  // of 1 gives 10 x log10(65025), about 48.1 dB.
  return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Segments of a file: marker code and body.
std::vector<std::pair<int, std::vector<uint8_t>>> Segments(const std::vector<uint8_t>& f) {
  std::vector<std::pair<int, std::vector<uint8_t>>> out;
  // Starts behind the two SOI bytes, which have no length field.
  size_t i = 2;
  while (i + 4 <= f.size() && f[i] == 0xFF) {
    int code = f[i + 1];
    // The big-endian length counts its own two bytes but not the marker. An APP0 of length 16
    // therefore has a body of 14 bytes, from i + 4 up to i + 18, and the next marker stands at i +
    // 18.
    size_t len = size_t(f[i + 2]) << 8 | f[i + 3];
    out.push_back({code, std::vector<uint8_t>(f.begin() + long(i + 4), f.begin() + long(i + 2 + len))});
    // SOS is kept as the last entry. Entropy-coded data follows it without a length, so the walk
    // cannot continue from there.
    if (code == 0xDA) break;
    i += 2 + len;
  }
  return out;
}

// Joins the bodies of all segments with this marker. Two tables in one segment and two segments of
// one table then give the same bytes, so a comparison does not depend on how a writer splits them.
std::vector<uint8_t> Collect(const std::vector<uint8_t>& f, int code) {
  std::vector<uint8_t> all;
  for (auto& s : Segments(f))
    if (s.first == code) all.insert(all.end(), s.second.begin(), s.second.end());
  return all;
}

}  // namespace

TEST(JpegEncoder, TablesEqualThoseOfCjpeg) {
  Rgb img = MakePhoto(32, 32);
  for (int q : {50, 75, 90, 100}) {
    auto ours = Encode(ToYuv(img, 0), EncodeOptions(q));
    // The chroma sampling has to match ToYuv's index 0, and -baseline holds the quantisation
    // values to 8 bits, so both files store tables of the same form.
    auto ref = Cjpeg(img, "-quality " + std::to_string(q) + " -sample 2x2 -baseline");
    EXPECT_EQ(Collect(ours, 0xDB), Collect(ref, 0xDB)) << q;
    EXPECT_EQ(Collect(ours, 0xC4), Collect(ref, 0xC4)) << q;
  }
}

TEST(JpegEncoder, QualityTablesFollowTheScaleRule) {
  Rgb img = MakePhoto(8, 8);
  // Entry 0 is the APP0 segment and entry 1 the first DQT. Its body opens with one byte for
  // precision and table number, which is why the 64 values are read from index 1.
  auto dqt = [&](int q) { return Segments(Encode(ToYuv(img, 3), EncodeOptions(q)))[1].second; };
  auto at100 = dqt(100);
  for (int k = 0; k < 64; ++k) EXPECT_EQ(at100[1 + k], 1);
  // Qualities 0, 1 and negative share the 5000% scale: luma clamped to 255, chroma at 240%.
  auto at1 = Encode(ToYuv(img, 3), EncodeOptions(1));
  EXPECT_EQ(Collect(at1, 0xDB), Collect(Encode(ToYuv(img, 3), EncodeOptions(0)), 0xDB));
  EXPECT_EQ(Collect(at1, 0xDB), Collect(Encode(ToYuv(img, 3), EncodeOptions(-7)), 0xDB));
  // Two tables of 65 bytes in a row: t[0] is the luma table's leading byte and t[1] its DC step,
  // t[65] is the chroma table's leading byte and t[66] its DC step. The chroma value works out as
  // (4080 + 50) / 100 = 41.
  auto t = Collect(at1, 0xDB);
  EXPECT_EQ(t[1], 255);                         // 16 x 50 clamps
  EXPECT_EQ(t[65 + 1], (17 * 240 + 50) / 100);  // chroma DC at 240%
  // Quality 75 scales by 200 - 2 x 75 = 50 percent: (16 x 50 + 50) / 100 = 8 and (11 x 50 + 50) /
  // 100 = 6.
  auto at75 = Collect(Encode(ToYuv(img, 3), EncodeOptions(75)), 0xDB);
  EXPECT_EQ(at75[1], 8);  // 16 / 2
  EXPECT_EQ(at75[2], 6);  // 11 / 2 rounded up
}

// Decodes a file to raw planes with libjpeg-turbo; the PSNR of each plane against `in`.
std::vector<double> TurboPsnr(const std::vector<uint8_t>& file, const Yuv& in) {
  // The result has one entry for grey and three for colour. It is empty when the header cannot be
  // read, the size differs from that of the input, or the planes fail to decode.
  tjhandle h = tjInitDecompress();
  int w, hh, ss, cs;
  std::vector<double> out;
  if (tjDecompressHeader3(h, file.data(), file.size(), &w, &hh, &ss, &cs) != 0 || w != in.w || hh != in.h) {
    tjDestroy(h);
    return out;
  }
  std::vector<uint8_t> planes[3];
  unsigned char* pp[3] = {};
  int n = ss == TJSAMP_GRAY ? 1 : 3;
  int tw[3];
  for (int k = 0; k < n; ++k) {
    // The plane sizes come from the library because it pads to whole chroma samples. Its luma
    // plane can be wider than in.w, so Psnr gets tw[k] as the second stride.
    tw[k] = tjPlaneWidth(k, w, ss);
    planes[k].resize(size_t(tw[k]) * tjPlaneHeight(k, hh, ss));
    pp[k] = planes[k].data();
  }
  // A null stride array means that each plane is as wide as tjPlaneWidth says, which is how the
  // buffers above were sized.
  if (tjDecompressToYUVPlanes(h, file.data(), file.size(), pp, w, nullptr, hh, 0) == 0) {
    out.push_back(Psnr(in.y.data(), pp[0], in.w, in.h, in.w, tw[0]));
    if (n == 3) {
      out.push_back(Psnr(in.cb.data(), pp[1], in.cw, in.ch, in.cw, tw[1]));
      out.push_back(Psnr(in.cr.data(), pp[2], in.cw, in.ch, in.cw, tw[2]));
    }
  }
  tjDestroy(h);
  return out;
}

// The quality a file claims is judged against libjpeg-turbo encoding the same planes at the same
// quality (same tables): our PSNR must be within 0.5 dB of its PSNR in every plane.
TEST(JpegEncoder, FilesDecodeInTurboWithThePsnrOfTheirQuality) {
  // Even sides: libjpeg-turbo reads planes padded to whole chroma samples.
  Rgb img = MakePhoto(124, 78, 5);
  // Same order as the sampling index of Yuv, so c.sampling selects the matching layout on both
  // sides.
  static const int tjSamp[5] = {TJSAMP_420, TJSAMP_422, TJSAMP_440, TJSAMP_444, TJSAMP_GRAY};
  struct Case {
    int sampling, quality;
  } cases[] = {{0, 90}, {0, 75}, {0, 50}, {1, 85}, {2, 85}, {3, 95}, {4, 90}};
  for (const Case& c : cases) {
    Yuv in = ToYuv(img, c.sampling);
    auto ours = TurboPsnr(Encode(in, EncodeOptions(c.quality)), in);
    tjhandle h = tjInitCompress();
    const unsigned char* planes[3] = {in.y.data(), in.cb.data(), in.cr.data()};
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    ASSERT_EQ(tjCompressFromYUVPlanes(h, planes, in.w, nullptr, in.h, tjSamp[c.sampling], &buf, &size,
                                      c.quality, 0),
              0);
    // The library allocated buf, as it was passed in null with size 0, so the bytes are copied
    // before tjFree releases them.
    std::vector<uint8_t> ref(buf, buf + size);
    tjFree(buf);
    tjDestroy(h);
    auto theirs = TurboPsnr(ref, in);
    // The loop below indexes both vectors with one counter, so a difference in length has to stop
    // the test here.
    ASSERT_EQ(ours.size(), theirs.size()) << c.sampling;
    for (size_t k = 0; k < ours.size(); ++k)
      EXPECT_GE(ours[k], theirs[k] - 0.5) << "sampling " << c.sampling << " q" << c.quality << " plane " << k;
  }
  // At quality 100 (all quantisation values 1) the fast forward DCT's own precision decides.
  Yuv in = ToYuv(img, 0);
  for (double p : TurboPsnr(Encode(in, EncodeOptions(100)), in)) EXPECT_GE(p, 45.0);
}

TEST(JpegEncoder, PreviewEqualsOurDecoderOutput) {
  Rgb img = MakePhoto(40, 24, 3);
  Yuv in = ToYuv(img, 4);
  // The encoder's preview and the decoder's reduced output are compared at the same scale and must
  // agree exactly, with no tolerance, so the two inverse transforms cannot drift apart unnoticed.
  for (int scale : {1, 2, 4, 8}) {
    std::vector<uint8_t> preview;
    int32_t stride = 0;
    EncodeOptions opt;
    opt.previewScale = scale;
    auto file = Encode(in, opt, nullptr, &preview, &stride);
    Planes dec;
    ASSERT_EQ(DecodeOurs(file, scale, dec), JpegOk);
    // The loop covers the decoder's dimensions. The preview is addressed through its own stride,
    // which comes from the encoder's answer and need not equal the decoder's width.
    for (int y = 0; y < dec.h[0]; ++y)
      for (int x = 0; x < dec.w[0]; ++x)
        ASSERT_EQ(dec.p[0][size_t(y) * dec.w[0] + x], preview[size_t(y) * stride + x]) << scale;
  }
}

TEST(JpegEncoder, HeaderBytesReplaceApp0) {
  EncodeOptions opt;
  // A complete APP1 segment, marker included: its length 6 is the two length bytes plus the four
  // letters. The encoder is expected to put it straight behind SOI with no APP0 in front.
  opt.header = {0xFF, 0xE1, 0x00, 0x06, 'E', 'x', 'i', 'f'};
  auto file = Encode(ToYuv(MakePhoto(16, 16), 0), opt);
  ASSERT_GT(file.size(), 12u);
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 10),
            (std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x06, 'E', 'x', 'i', 'f'}));
  auto plain = Encode(ToYuv(MakePhoto(16, 16), 0), EncodeOptions());
  EXPECT_EQ(std::vector<uint8_t>(plain.begin(), plain.begin() + 11),
            (std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0}));
}

TEST(JpegEncoder, RestartMarkersFollowTheInterval) {
  // 40 x 8 grey: five MCUs; interval 2 gives RST0 after the second and RST1 after the fourth.
  EncodeOptions opt;
  opt.restart = 2;
  auto file = Encode(ToYuv(MakePhoto(40, 8), 4), opt);
  std::vector<int> found;
  // A plain byte scan works because the coder stuffs a zero after a data byte of 0xFF, so 0xFF
  // followed by 0xD0 to 0xD7 in the scan is a real marker. The exact list also proves that nothing
  // follows the fifth, last MCU.
  for (size_t i = 0; i + 1 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] >= 0xD0 && file[i + 1] <= 0xD7) found.push_back(file[i + 1]);
  EXPECT_EQ(found, (std::vector<int>{0xD0, 0xD1}));
  Planes dec;
  EXPECT_EQ(DecodeOurs(file, 1, dec), JpegOk);
}

TEST(JpegEncoder, OpenHeightIsPatchedAfterFinishing) {
  EncodeOptions opt;
  opt.openHeight = true;
  // 16 rows are one MCU row of 4:2:0, so the 48 rows arrive in three calls.
  opt.rowsPerCall = 16;
  Yuv in = ToYuv(MakePhoto(24, 48), 0);
  auto file = Encode(in, opt);
  auto sof = Collect(file, 0xC0);
  ASSERT_GE(sof.size(), 5u);
  // The SOF body is one precision byte, then height and width as big-endian pairs. The encoder was
  // created with height 0, so 48 can only come from counting the rows of the three calls.
  EXPECT_EQ(sof[1] << 8 | sof[2], 48);
  EXPECT_EQ(sof[3] << 8 | sof[4], 24);
  Planes dec;
  EXPECT_EQ(DecodeOurs(file, 1, dec), JpegOk);
}

TEST(JpegEncoder, EdgeCasesOfSize) {
  // 1 x 1 grey and 17 x 17 4:2:0 decode in turbo to the right size.
  for (auto [w, h, s] : {std::tuple{1, 1, 4}, std::tuple{17, 17, 0}}) {
    // Both sizes leave partly filled MCUs: 17 x 17 in 4:2:0 takes 2 x 2 MCUs covering 32 x 32
    // samples. The header must still state the true size, not the padded one.
    auto file = Encode(ToYuv(MakePhoto(w, h), s), EncodeOptions());
    tjhandle t = tjInitDecompress();
    int ww, hh, ss, cs;
    ASSERT_EQ(tjDecompressHeader3(t, file.data(), file.size(), &ww, &hh, &ss, &cs), 0);
    EXPECT_EQ(ww, w);
    EXPECT_EQ(hh, h);
    tjDestroy(t);
  }
}

TEST(JpegEncoder, PairTransformGivesThePlainCoefficients) {
  // Blocks that drive the transform's sums to their extremes (flat black and white, stripes and
  // checkers of 0 and 255 both ways, one bright sample) and noise; quantisers of every quality
  // (the largest multipliers at quality 100) and noise; with and without rounding. Block b sits
  // to the right of block a in one 16-wide picture, as two luma blocks of an MCU do.
  std::vector<std::vector<uint8_t>> blocks;
  // Each of the nine patterns is stored together with its inverse, which gives 18 blocks; the 200
  // noise blocks bring the total to 218.
  for (int kind = 0; kind < 9; ++kind) {
    std::vector<uint8_t> b(64);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        // One flag per pattern for the current sample, with kind selecting which applies. Kind 7,
        // for instance, compares bit 2 of x and y and yields a checker of 4 x 4 squares, while
        // kind 8 lights a single sample at (3, 5).
        const bool on[] = {false, true,   x % 2 == 0,         y % 2 == 0,      (x + y) % 2 == 0,
                           x < 4, y >= 4, ((x ^ y) & 4) != 0, x == 3 && y == 5};
        b[y * 8 + x] = on[kind] ? 255 : 0;
      }
    blocks.push_back(b);
    for (auto& v : b) v = uint8_t(255 - v);
    blocks.push_back(b);
  }
  uint32_t seed = 7;
  // The fixed seed makes a failing block number reproducible. The shift drops the low bits, which
  // repeat after short periods in this kind of generator.
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (int n = 0; n < 200; ++n) {
    std::vector<uint8_t> b(64);
    for (auto& v : b) v = uint8_t(next());
    blocks.push_back(b);
  }
  std::vector<std::pair<std::vector<uint16_t>, std::vector<uint16_t>>> quant;
  const uint16_t* fs = jpeg::FdctScale();
  for (int q : {1, 2, 9, 50, 90, 100}) {
    std::vector<uint16_t> m(64), bias(64);
    for (int k = 0; k < 64; ++k) {
      // q is a quantiser step in this loop, not a quality.
      const int32_t qk = q;  // a flat table of step q
      // Rounded reciprocal in 15-bit fixed point: step 2 gives (32768 + 1) / 2 = 16384, step 9
      // gives 3641. Step 1 gives 32768, so the multiplier after the shift is fs[k] unchanged. The
      // product fits 32 bits because 32768 x 65535 is below 2^32.
      const uint32_t recip = qk <= 1 ? 32768u : uint32_t((32768 + qk / 2) / qk);
      m[k] = uint16_t((recip * fs[k]) >> 15);
      bias[k] = qk > 1 ? 0x4000 : uint16_t(fs[k] >> 1);
    }
    quant.emplace_back(m, bias);
  }
  for (int n = 0; n < 4; ++n) {
    std::vector<uint16_t> m(64), bias(64);
    for (int k = 0; k < 64; ++k) {
      // Random multipliers cover 1 to 65535, never zero, and the biases 0 to 32767, so the
      // comparison reaches beyond the values that real tables produce.
      m[k] = uint16_t(1 + next() % 65535);
      bias[k] = uint16_t(next() % 32768);
    }
    quant.emplace_back(m, bias);
  }
  for (size_t i = 0; i < blocks.size(); ++i) {
    const std::vector<uint8_t>& a = blocks[i];
    // 7 has no common factor with the 218 blocks, so each block turns up exactly once as the
    // right-hand partner. None is paired with itself, as 6i + 3 is odd and cannot be a multiple of
    // 218. Left and right results mixed up by the pair routine would therefore show.
    const std::vector<uint8_t>& b = blocks[(i * 7 + 3) % blocks.size()];
    uint8_t picture[8 * 16];
    for (int y = 0; y < 8; ++y) {
      std::memcpy(picture + y * 16, a.data() + y * 8, 8);
      std::memcpy(picture + y * 16 + 8, b.data() + y * 8, 8);
    }
    for (size_t qa = 0; qa < quant.size(); ++qa) {
      const auto& [ma, ba] = quant[qa];
      // The partner's quantiser moves with i, so the two halves share one only when i is a
      // multiple of the ten quantisers. A routine that applied the left multipliers to both halves
      // would fail on the others.
      const auto& [mb, bb] = quant[(qa + i) % quant.size()];
      for (int rounding : {0, 1}) {
        int16_t wantA[64], wantB[64], gotA[64], gotB[64];
        // The plain transform runs once for each half, in the same picture and with the same
        // stride, and sets the expected result. The pair version has to match bit for bit, since a
        // small difference would change the coded file.
        jpeg::ForwardDctPlain(wantA, picture, 16, ma.data(), ba.data(), rounding);
        jpeg::ForwardDctPlain(wantB, picture + 8, 16, mb.data(), bb.data(), rounding);
        jpeg::ForwardDctPair(gotA, gotB, picture, 16, picture + 8, 16, ma.data(), mb.data(), ba.data(),
                             bb.data(), rounding);
        ASSERT_EQ(0, std::memcmp(wantA, gotA, sizeof gotA)) << "block " << i << " quantiser " << qa;
        ASSERT_EQ(0, std::memcmp(wantB, gotB, sizeof gotB)) << "block " << i << " quantiser " << qa;
      }
    }
  }
}

TEST(JpegEncoder, UniformBlockCodesAsZeroDcAndEob) {
  // Samples of 128 become zero after the level shift, so all 64 coefficients are zero and the scan
  // holds one block with nothing but its DC code and end of block.
  Yuv in{8, 8, 4, 8, 8, std::vector<uint8_t>(64, 128), {}, {}};
  auto file = Encode(in, EncodeOptions());
  // After SOS: DC category 0 (code 00) and EOB (1010), padded with ones: 0b00101011 = 0x2B? The
  // luma DC code of category 0 is "00" and the AC EOB code is "1010": 001010 + 11 = 0x2B.
  size_t sos = 0;
  for (size_t i = 0; i + 1 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] == 0xDA) sos = i;
  // Skips the two marker bytes and the SOS segment, whose length includes its own two bytes, to
  // land on the first entropy-coded byte.
  size_t data = sos + 2 + (file[sos + 2] << 8 | file[sos + 3]);
  EXPECT_EQ(file[data], 0x2B);
  EXPECT_EQ(file[data + 1], 0xFF);
  EXPECT_EQ(file[data + 2], 0xD9);
}

TEST(JpegEncoder, QualityChangeAfterHeaderIsRefused) {
  Sink sink;
  g_sink = &sink;
  JpegEncoderCreateParams p{};
  p.streamHook = HookWrite;
  p.width = 16;
  p.height = 32;
  p.inputType = JpegInputGrey;
  JpegEncoder* e = nullptr;
  ASSERT_EQ(JpegEncoderCreate(&e, &p), JpegOk);
  std::vector<uint8_t> grey(16 * 32, 90);
  const uint8_t* planes[3] = {grey.data(), nullptr, nullptr};
  int32_t strides[3] = {16, 0, 0}, first = 0, rows = 16;
  ASSERT_EQ(JpegEncoderEncodeRows(e, planes, strides, &first, &rows), JpegOk);
  int32_t q = 30;
  // The first 16 rows have already sent the header with its tables out. A new quality would make
  // later blocks disagree with that DQT, so it must be refused and the old value 85 must remain.
  EXPECT_EQ(JpegEncoderSetProperty(e, JpegEncPropQuality, &q, 4), JpegBadArgument);
  int32_t got = 0;
  JpegEncoderGetProperty(e, JpegEncPropQuality, &got, 4);
  EXPECT_EQ(got, 85);
  // Only the first row moves on; the plane pointer still names the top of the picture.
  first = 16;
  ASSERT_EQ(JpegEncoderEncodeRows(e, planes, strides, &first, &rows), JpegOk);
  EXPECT_EQ(JpegEncoderDestroy(e), JpegOk);
  g_sink = nullptr;
  Planes dec;
  ASSERT_EQ(DecodeOurs(sink.data, 1, dec), JpegOk);
  // A flat 90 has a DC of (90 - 128) x 8 = -304. The DC step at quality 85 is 5, so it is coded as
  // -60 or -61 and comes back as about 90.5 or 89.9, which the tolerance of 1 covers.
  for (uint8_t v : dec.p[0]) EXPECT_NEAR(v, 90, 1);
}

TEST(JpegEncoder, RefusedBytesGiveWriteFailure) {
  Sink sink;
  // Less than the headers alone need, so the failure does not depend on how well the picture
  // compresses.
  sink.refuseAfter = 100;
  g_sink = &sink;
  JpegEncoderCreateParams p{};
  p.streamHook = HookWrite;
  p.width = 64;
  p.height = 64;
  p.inputType = JpegInputGrey;
  p.bufferSize = 256;
  JpegEncoder* e = nullptr;
  ASSERT_EQ(JpegEncoderCreate(&e, &p), JpegOk);
  Yuv in = ToYuv(MakePhoto(64, 64), 4);
  const uint8_t* planes[3] = {in.y.data(), nullptr, nullptr};
  int32_t strides[3] = {64, 0, 0}, first = 0, rows = 64;
  JpegStatus st = JpegEncoderEncodeRows(e, planes, strides, &first, &rows);
  JpegStatus fin = JpegEncoderDestroy(e);
  // Output is buffered, so the refused write may surface while rows are coded or only when the
  // encoder is closed. Either place is accepted, but one of them must report it.
  EXPECT_TRUE(st == JpegWriteFailed || fin == JpegWriteFailed);
  g_sink = nullptr;
}

TEST(JpegEncoder, RgbInputConvertsPerMcu) {
  Rgb img = MakePhoto(37, 21, 9);
  for (int sampling : {0, 1, 2, 3, 4}) {
    Sink sink;
    g_sink = &sink;
    JpegEncoderCreateParams p{};
    p.streamHook = HookWrite;
    p.width = img.w;
    p.height = img.h;
    p.inputType = JpegInputRgb;
    // RGB input does not fix the chroma layout by itself, so here the sampling is chosen
    // separately from the input type.
    p.sampling = sampling;
    JpegEncoder* e = nullptr;
    ASSERT_EQ(JpegEncoderCreate(&e, &p), JpegOk);
    int32_t q = 95, rounding = 1;
    JpegEncoderSetProperty(e, JpegEncPropQuality, &q, 4);
    JpegEncoderSetProperty(e, JpegEncPropRounding, &rounding, 4);
    // Packed pixels use plane 0 only, with a stride of three bytes per pixel. 37 x 21 is not a
    // multiple of any MCU size, so the conversion also has to fill the right and bottom edges.
    const uint8_t* planes[3] = {img.px.data(), nullptr, nullptr};
    int32_t strides[3] = {img.w * 3, 0, 0}, first = 0, rows = img.h;
    ASSERT_EQ(JpegEncoderEncodeRows(e, planes, strides, &first, &rows), JpegOk);
    ASSERT_EQ(JpegEncoderDestroy(e), JpegOk);
    g_sink = nullptr;
    tjhandle t = tjInitDecompress();
    std::vector<uint8_t> rgb(img.px.size());
    ASSERT_EQ(tjDecompress2(t, sink.data.data(), sink.data.size(), rgb.data(), img.w, 0, img.h,
                            sampling == 4 ? TJPF_GRAY : TJPF_RGB, 0),
              0);
    tjDestroy(t);
    t = nullptr;
    // For grey a successful decode is the whole check, as there is no colour result to measure
    // against the RGB source.
    if (sampling == 4) continue;
    // libjpeg-turbo's own encoding of the same pixels at the same settings is the yardstick.
    static const int tjSamp[4] = {TJSAMP_420, TJSAMP_422, TJSAMP_440, TJSAMP_444};
    tjhandle c = tjInitCompress();
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    ASSERT_EQ(tjCompress2(c, img.px.data(), img.w, 0, img.h, TJPF_RGB, &buf, &size, tjSamp[sampling], 95, 0),
              0);
    tjDestroy(c);
    std::vector<uint8_t> ref(img.px.size());
    t = tjInitDecompress();
    ASSERT_EQ(tjDecompress2(t, buf, size, ref.data(), img.w, 0, img.h, TJPF_RGB, 0), 0);
    tjDestroy(t);
    tjFree(buf);
    // The interleaved picture is treated as one plane three times as wide, which gives a single
    // PSNR over all three colours.
    double ours = Psnr(img.px.data(), rgb.data(), img.w * 3, img.h, img.w * 3, img.w * 3);
    double theirs = Psnr(img.px.data(), ref.data(), img.w * 3, img.h, img.w * 3, img.w * 3);
    EXPECT_GE(ours, theirs - 0.7) << sampling;
  }
}

// Planar input runs the vectorised forward DCT, packed input (three bytes per pixel) the plain
// one: the same samples must give the same bytes.
TEST(JpegEncoder, PackedAndPlanarInputGiveTheSameFile) {
  // Only 4:4:4 has one Cb and one Cr for each luma sample, so its planes can be interleaved below
  // without resampling. 45 x 29 leaves incomplete blocks at both edges, which the two paths must
  // fill alike.
  Yuv in = ToYuv(MakePhoto(45, 29, 12), 3);
  auto planar = Encode(in, EncodeOptions(92));
  std::vector<uint8_t> packed(size_t(in.w) * in.h * 3);
  for (int i = 0; i < in.w * in.h; ++i) {
    packed[i * 3] = in.y[i];
    packed[i * 3 + 1] = in.cb[i];
    packed[i * 3 + 2] = in.cr[i];
  }
  Sink sink;
  g_sink = &sink;
  JpegEncoderCreateParams p{};
  p.streamHook = HookWrite;
  p.width = in.w;
  p.height = in.h;
  // sampling is left at 0, yet the file has to equal the planar 4:4:4 one, so this input type must
  // decide the layout on its own.
  p.inputType = JpegInputYCbCr;
  JpegEncoder* e = nullptr;
  ASSERT_EQ(JpegEncoderCreate(&e, &p), JpegOk);
  // These must repeat what Encode sets, quality 92 and rounding on; otherwise the files would
  // differ for reasons unrelated to the input path.
  int32_t q = 92, rounding = 1;
  JpegEncoderSetProperty(e, JpegEncPropRounding, &rounding, 4);
  JpegEncoderSetProperty(e, JpegEncPropQuality, &q, 4);
  const uint8_t* planes[3] = {packed.data(), nullptr, nullptr};
  int32_t strides[3] = {in.w * 3, 0, 0}, first = 0, rows = in.h;
  ASSERT_EQ(JpegEncoderEncodeRows(e, planes, strides, &first, &rows), JpegOk);
  ASSERT_EQ(JpegEncoderDestroy(e), JpegOk);
  g_sink = nullptr;
  EXPECT_EQ(sink.data, planar);
}

namespace {

// Encodes one call of `rows` rows with an input type and planes; the file.
std::vector<uint8_t> EncodeRaw(int type, int sampling, int w, int h, const uint8_t* const planes[3],
                               const int32_t strides[3], int quality = 88, int32_t bufferSize = 0) {
  // Unlike Encode, this takes the raw type, sampling and plane pointers, so the tests below can
  // describe layouts that Yuv cannot hold. Strides are in bytes, for coefficient input too.
  Sink sink;
  g_sink = &sink;
  JpegEncoderCreateParams p{};
  p.streamHook = HookWrite;
  p.bufferSize = bufferSize;
  p.width = w;
  p.height = h;
  p.inputType = type;
  p.sampling = sampling;
  JpegEncoder* e = nullptr;
  EXPECT_EQ(JpegEncoderCreate(&e, &p), JpegOk);
  if (!e) return {};
  int32_t q = quality, rounding = 1;
  JpegEncoderSetProperty(e, JpegEncPropRounding, &rounding, 4);
  JpegEncoderSetProperty(e, JpegEncPropQuality, &q, 4);
  int32_t first = 0, rows = h;
  EXPECT_EQ(JpegEncoderEncodeRows(e, planes, strides, &first, &rows), JpegOk);
  EXPECT_EQ(JpegEncoderDestroy(e), JpegOk);
  g_sink = nullptr;
  return sink.data;
}

}  // namespace

// Every packed and semi-planar layout of the same samples gives the file of the planar layout.
TEST(JpegEncoder, EveryInputLayoutOfTheSameSamplesGivesTheSameFile) {
  // Both sides are even because the packed 4:2:2 forms store pixels in pairs and the 4:4:0 forms
  // store rows in pairs.
  const int w = 34, h = 22;
  Rgb img = MakePhoto(w, h, 21);
  Yuv s422 = ToYuv(img, 1), s440 = ToYuv(img, 2), s420 = ToYuv(img, 0);
  auto planar = [&](const Yuv& y, int type) {
    const uint8_t* pl[3] = {y.y.data(), y.cb.data(), y.cr.data()};
    int32_t st[3] = {y.w, y.cw, y.cw};
    return EncodeRaw(type, 0, w, h, pl, st);
  };
  auto ref422 = planar(s422, JpegInputYuv422);
  // Y0 Cb Y1 Cr and its three reorderings.
  static const int order[4][4] = {{0, 1, 0, 2}, {1, 0, 2, 0}, {0, 2, 0, 1}, {2, 0, 1, 0}};
  // In the order table 0 stands for luma, 1 for Cb and 2 for Cr, listed by byte position in a
  // group of four bytes that holds two pixels.
  for (int t = 0; t < 4; ++t) {
    std::vector<uint8_t> packed(size_t(w) * 2 * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w / 2; ++x)
        for (int i = 0; i < 4; ++i) {
          int which = order[t][i];
          // Tells whether a luma byte belongs to the left or right pixel of the pair. Orders 0 and
          // 2 have luma at bytes 0 and 2, orders 1 and 3 at bytes 1 and 3. For chroma bytes the
          // value is not used.
          int lumaIndex = (t == 0 || t == 2) ? (i == 0 ? 0 : 1) : (i == 1 ? 0 : 1);
          uint8_t v = which == 0 ? s422.y[size_t(y) * w + 2 * x + lumaIndex]
                                 : (which == 1 ? s422.cb : s422.cr)[size_t(y) * s422.cw + x];
          packed[size_t(y) * w * 2 + x * 4 + i] = v;
        }
    const uint8_t* pl[3] = {packed.data(), nullptr, nullptr};
    int32_t st[3] = {w * 2, 0, 0};
    // Relies on the four packed input types having consecutive values in the same order as the
    // table.
    EXPECT_EQ(EncodeRaw(JpegInputYuyv + t, 1, w, h, pl, st), ref422) << "type " << 7 + t;
  }
  // Row pairs: Y with one chroma plane interleaved, the other plane on the next row.
  auto ref440 = planar(s440, JpegInputYuv440);
  for (int t = 0; t < 4; ++t) {
    std::vector<uint8_t> rowsBuf(size_t(w) * 2 * h);
    // t runs through the four combinations: luma first with Cb on even rows, luma first with Cr,
    // then chroma first with Cb and with Cr.
    bool lumaFirst = t < 2, cbFirst = t == 0 || t == 2;
    for (int y = 0; y < h; ++y) {
      // Picks Cb on even rows when cbFirst holds and on odd rows when it does not. For t = 1 row 0
      // carries Cr and row 1 carries Cb.
      const std::vector<uint8_t>& chroma = ((y & 1) == 0) == cbFirst ? s440.cb : s440.cr;
      for (int x = 0; x < w; ++x) {
        // Both rows of a pair read the same chroma row, y / 2, each from a different plane. 4:4:0
        // chroma has full width, so x needs no halving.
        uint8_t yy = s440.y[size_t(y) * w + x], cc = chroma[size_t(y / 2) * s440.cw + x];
        rowsBuf[size_t(y) * w * 2 + x * 2] = lumaFirst ? yy : cc;
        rowsBuf[size_t(y) * w * 2 + x * 2 + 1] = lumaFirst ? cc : yy;
      }
    }
    const uint8_t* pl[3] = {rowsBuf.data(), nullptr, nullptr};
    int32_t st[3] = {w * 2, 0, 0};
    EXPECT_EQ(EncodeRaw(JpegInputRowPairsYCb + t, 2, w, h, pl, st), ref440) << "type " << 11 + t;
  }
  // Interleaved chroma plane: Cb at p1 and Cr at p2, two bytes apart.
  auto ref420 = planar(s420, JpegInputYuv420);
  std::vector<uint8_t> uv(size_t(s420.cw) * 2 * s420.ch);
  for (size_t i = 0; i < s420.cb.size(); ++i) {
    uv[i * 2] = s420.cb[i];
    uv[i * 2 + 1] = s420.cr[i];
  }
  // The Cr pointer starts one byte after Cb in the same buffer and both share a stride of two
  // bytes per chroma sample, which is how the encoder learns of the interleaving.
  const uint8_t* pl[3] = {s420.y.data(), uv.data(), uv.data() + 1};
  int32_t st[3] = {w, s420.cw * 2, s420.cw * 2};
  EXPECT_EQ(EncodeRaw(JpegInputSemiPlanar, 0, w, h, pl, st), ref420);
}

// Coefficients read back by the decoder and coded again give the same file.
TEST(JpegEncoder, CoefficientInputRecodesTheDecodersCoefficients) {
  Yuv in = ToYuv(MakePhoto(40, 24, 17), 0);
  auto file = Encode(in, EncodeOptions(80));
  MemStream ms(file);
  JpegDecoderCreateParams p{};
  p.stream = ms.s;
  JpegDecoder* d = nullptr;
  ASSERT_EQ(JpegDecoderCreate(&d, &p), JpegOk);
  int32_t counts[2], bpm;
  JpegDecoderGetProperty(d, JpegDecPropMcuCount, counts, 8);
  JpegDecoderGetProperty(d, JpegDecPropBlocksPerMcu, &bpm, 4);
  // Int16 values in one MCU row. 40 x 24 in 4:2:0 is 3 x 2 MCUs of 6 blocks, so 3 x 6 x 64 = 1152.
  int32_t rowInt16 = counts[0] * bpm * 64;
  std::vector<int16_t> coef(size_t(rowInt16) * counts[1]);
  void* planes[3] = {coef.data(), nullptr, nullptr};
  int32_t strides[3] = {rowInt16, 0, 0};
  JpegDecodeRequest q{JpegOutputCoefficients, counts[0] * counts[1], 0, 0, planes, strides};
  ASSERT_EQ(JpegDecoderPrepare(d, &q), JpegOk);
  JpegDecoderDestroy(d);
  const uint8_t* pl[3] = {reinterpret_cast<const uint8_t*>(coef.data()), nullptr, nullptr};
  // The decoder took this stride in int16 units, while the encoder wants bytes, hence the factor
  // 2.
  int32_t st[3] = {rowInt16 * 2, 0, 0};
  // The quality has to be 80 again because the DQT segment is built from it; another value would
  // change the file even with equal coefficients.
  EXPECT_EQ(EncodeRaw(JpegInputCoefficients, 0, in.w, in.h, pl, st, 80), file);
}

// Blocks that exercise the entropy coder: every single AC position (runs up to 62, chains of
// sixteen zeros), the last position set (no end of block), all positions set, sparse and dense
// random blocks with magnitudes of every size up to 10 bits (many 0xFF bytes to stuff) and DC
// steps up to 11 bits. Coded from coefficient input, they decode back to the same coefficients in
// our decoder and without complaint in libjpeg-turbo; the vectorised zigzag mask of each equals
// the plain one.
TEST(JpegEncoder, CodedBlocksDecodeToTheirCoefficients) {
  constexpr int kCols = 64, kRows = 12;
  std::vector<int16_t> coef(size_t(kCols) * kRows * 64, 0);
  uint32_t seed = 11;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  // Returns a value whose magnitude has exactly the given number of bits, with random sign.
  // Setting the top bit ensures this: 3 bits give 4 to 7, and 10 bits give 512 to 1023.
  auto value = [&](int bits) {
    const int m = int(next() % (1u << bits)) | (1 << (bits - 1));
    return int16_t(next() & 1 ? -m : m);
  };
  for (int b = 0; b < kCols * kRows; ++b) {
    int16_t* blk = coef.data() + size_t(b) * 64;
    // DC lies between -1024 and 1023, so the difference between neighbouring blocks stays within
    // 2047, which takes 11 bits.
    blk[0] = int16_t(int(next() % 2048) - 1024);
    if (b < 64) {
      // Block b has its only AC value at zigzag position b, after a run of b - 1 zeros; block 63
      // gives the longest run, 62. Block 0 keeps no AC value at all and is just DC and end of
      // block.
      if (b > 0) blk[jpeg::kZigzagToNatural[b]] = value(1 + b % 10);
    } else if (b < 74) {
      for (int k = 1; k < 64; ++k) blk[k] = value(b - 63);  // every position, magnitudes of b - 63 bits
    } else if (b < 84) {
      // With position 63 occupied the block ends without an end-of-block code. The odd blocks add
      // one earlier value, so a long run also starts from the middle of a block.
      blk[jpeg::kZigzagToNatural[63]] = value(b - 73);
      if (b % 2) blk[jpeg::kZigzagToNatural[1 + b % 30]] = value(10);
    } else {
      // The chance of a nonzero value goes from 1 in 256 when b % 7 is 0 up to 241 in 256 when it
      // is 6.
      const uint32_t density = 1 + (b % 7) * 40;  // of 256
      for (int k = 1; k < 64; ++k)
        if (next() % 256 < density) blk[k] = value(1 + int(next() % 10));
    }
  }
  for (int b = 0; b < kCols * kRows; ++b) {
    const int16_t* blk = coef.data() + size_t(b) * 64;
    // The fast mask is checked against the plain one, and the plain one against a direct loop, so
    // a mistake shared by both routines is found as well.
    ASSERT_EQ(jpeg::ZigzagAcMaskFast(blk), jpeg::ZigzagAcMaskPlain(blk)) << "block " << b;
    uint64_t want = 0;
    // Bit k stands for zigzag position k. The loop begins at 1, so bit 0, the DC position, has to
    // stay clear whatever the DC value is.
    for (int k = 1; k < 64; ++k) want |= uint64_t(blk[jpeg::kZigzagToNatural[k]] != 0) << k;
    ASSERT_EQ(jpeg::ZigzagAcMaskPlain(blk), want) << "block " << b;
  }
  const uint8_t* pl[3] = {reinterpret_cast<const uint8_t*>(coef.data()), nullptr, nullptr};
  int32_t st[3] = {kCols * 64 * 2, 0, 0};
  // Grey has one block per MCU, so the 64 x 12 blocks form a 512 x 96 picture and keep their order
  // in the scan. That lets block b be compared directly after decoding.
  auto file = EncodeRaw(JpegInputCoefficients, 4, kCols * 8, kRows * 8, pl, st, 100);
  ASSERT_FALSE(file.empty());

  MemStream ms(file);
  JpegDecoderCreateParams p{};
  p.stream = ms.s;
  JpegDecoder* d = nullptr;
  ASSERT_EQ(JpegDecoderCreate(&d, &p), JpegOk);
  std::vector<int16_t> back(coef.size(), 0);
  void* planes[3] = {back.data(), nullptr, nullptr};
  int32_t strides[3] = {kCols * 64, 0, 0};
  JpegDecodeRequest q{JpegOutputCoefficients, kCols * kRows, 0, 0, planes, strides};
  ASSERT_EQ(JpegDecoderPrepare(d, &q), JpegOk);
  JpegDecoderDestroy(d);
  // 128 bytes are the 64 int16 values of one block; comparing block by block puts the failing case
  // into the message.
  for (int b = 0; b < kCols * kRows; ++b)
    ASSERT_EQ(0, std::memcmp(back.data() + size_t(b) * 64, coef.data() + size_t(b) * 64, 128))
        << "block " << b;

  tjhandle h = tjInitDecompress();
  std::vector<uint8_t> grey(size_t(kCols) * 8 * kRows * 8);
  EXPECT_EQ(tjDecompress2(h, file.data(), file.size(), grey.data(), kCols * 8, 0, kRows * 8, TJPF_GRAY, 0), 0)
      << tjGetErrorStr2(h);

  // The longest MCUs there are (4:2:0, every AC value 1023 and DC steps of 2047: codes of ones,
  // nearly every byte stuffed) through a one-byte buffer: each MCU goes out whole from the spare.
  constexpr int kMcus = 4;
  std::vector<int16_t> worst(size_t(kMcus) * 6 * 64, 1023);
  // Neighbouring luma blocks alternate between -1024 and 1023, also across the MCU border, where
  // block 3 is followed by block 6. That makes each luma DC difference 2047 in size.
  for (int b = 0; b < kMcus * 6; ++b) worst[size_t(b) * 64] = int16_t(b % 2 ? 1023 : -1024);
  const uint8_t* wp[3] = {reinterpret_cast<const uint8_t*>(worst.data()), nullptr, nullptr};
  int32_t ws[3] = {kMcus * 6 * 64 * 2, 0, 0};
  // The last argument is the one-byte buffer size. No MCU fits into it, so the path for MCUs
  // larger than the buffer is taken here.
  auto longest = EncodeRaw(JpegInputCoefficients, 0, kMcus * 16, 16, wp, ws, 100, 1);
  ASSERT_FALSE(longest.empty());
  std::vector<uint8_t> rgb(size_t(kMcus) * 16 * 16 * 3);
  EXPECT_EQ(tjDecompress2(h, longest.data(), longest.size(), rgb.data(), kMcus * 16, 0, 16, TJPF_RGB, 0), 0)
      << tjGetErrorStr2(h);
  tjDestroy(h);
}

TEST(JpegEncoder, TrailerCarriesTheFirstMcu) {
  Yuv in = ToYuv(MakePhoto(32, 16, 2), 0);
  Sink sink;
  g_sink = &sink;
  JpegEncoderCreateParams p{};
  p.streamHook = HookWrite;
  p.width = in.w;
  p.height = in.h;
  p.inputType = JpegInputYuv420;
  JpegEncoder* e = nullptr;
  ASSERT_EQ(JpegEncoderCreate(&e, &p), JpegOk);
  int32_t ri = 1, on = 1;
  JpegEncoderSetProperty(e, JpegEncPropRestart, &ri, 4);
  JpegEncoderSetProperty(e, JpegEncPropTrailer, &on, 4);  // also switches restarts off
  const uint8_t* planes[3] = {in.y.data(), in.cb.data(), in.cr.data()};
  int32_t strides[3] = {in.w, in.cw, in.cw}, first = 0, rows = in.h;
  ASSERT_EQ(JpegEncoderEncodeRows(e, planes, strides, &first, &rows), JpegOk);
  ASSERT_EQ(JpegEncoderDestroy(e), JpegOk);
  g_sink = nullptr;
  const auto& f = sink.data;
  // EOI, then 40 + 6 x 128 bytes, then the size again.
  const size_t trailer = 40 + 6 * 128 + 4;
  ASSERT_GT(f.size(), trailer + 2);
  size_t at = f.size() - trailer;
  EXPECT_EQ(f[at - 2], 0xFF);
  EXPECT_EQ(f[at - 1], 0xD9);
  int32_t total, blocks, missing, again;
  std::memcpy(&total, &f[at], 4);
  std::memcpy(&blocks, &f[at + 4], 4);
  std::memcpy(&missing, &f[at + 8], 4);
  std::memcpy(&again, &f[f.size() - 4], 4);
  EXPECT_EQ(total, 6 * 128 + 40);
  EXPECT_EQ(blocks, 6);
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(again, total);
  // An interval of 1 would put a marker between the two MCUs, so finding none shows that switching
  // the trailer on cancelled it. The scan stops before the trailer because raw coefficients may
  // contain these byte pairs by chance.
  for (size_t i = 0; i + 1 < at; ++i) EXPECT_FALSE(f[i] == 0xFF && f[i + 1] >= 0xD0 && f[i + 1] <= 0xD7);
  // The first block is the decoder's first coefficient block.
  MemStream ms(sink.data);
  JpegDecoderCreateParams dp{};
  dp.stream = ms.s;
  JpegDecoder* d = nullptr;
  ASSERT_EQ(JpegDecoderCreate(&d, &dp), JpegOk);
  // Room for the whole MCU row, two MCUs of six blocks, although the request below asks for the
  // first MCU only.
  std::vector<int16_t> coef(6 * 64 * 2);
  void* pl[3] = {coef.data(), nullptr, nullptr};
  int32_t st[3] = {6 * 64 * 2, 0, 0};
  JpegDecodeRequest q{JpegOutputCoefficients, 1, 0, 0, pl, st};
  ASSERT_EQ(JpegDecoderPrepare(d, &q), JpegOk);
  JpegDecoderDestroy(d);
  EXPECT_EQ(std::memcmp(coef.data(), &f[at + 40], 6 * 128), 0);
}

TEST(JpegEncoder, Rgb565IsCodedAs420) {
  const int w = 20, h = 12;
  std::vector<uint16_t> px(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[size_t(y) * w + x] = uint16_t((x & 31) << 11 | ((y * 5) & 63) << 5 | 12);
  const uint8_t* planes[3] = {reinterpret_cast<const uint8_t*>(px.data()), nullptr, nullptr};
  int32_t strides[3] = {w * 2, 0, 0};
  // Sampling 3 asks for 4:4:4 on purpose; the check of the SOF bytes shows that this input type is
  // coded as 4:2:0 regardless.
  auto file = EncodeRaw(JpegInputRgb565, 3, w, h, planes, strides, 95);
  auto sof = Collect(file, 0xC0);
  // The body is six bytes followed by three per component, 6 + 3 x 3 = 15. Byte 6 is the first
  // component's number and byte 7 its sampling factors, horizontal in the high half and vertical
  // in the low half.
  ASSERT_GE(sof.size(), 15u);
  EXPECT_EQ(sof[7], 0x22);  // luma 2 x 2
  Planes dec;
  ASSERT_EQ(DecodeOurs(file, 1, dec), JpegOk);
  // Luma of pixel (0,0): R 0, G 0, B 12: (12 x 232) >> 8 = 10.
  EXPECT_NEAR(dec.p[0][0], 10, 3);
}

TEST(JpegEncoder, HeadersAtCreationAndRotation) {
  Sink sink;
  g_sink = &sink;
  JpegEncoderCreateParams p{};
  p.streamHook = HookWrite;
  p.width = 16;
  p.height = 16;
  p.inputType = JpegInputGrey;
  // Makes the header reach the sink before any row is coded, so that its bytes can be inspected
  // right after creation.
  p.writeHeadersAtCreation = 1;
  JpegEncoder* e = nullptr;
  ASSERT_EQ(JpegEncoderCreate(&e, &p), JpegOk);
  auto atCreation = sink.data;
  ASSERT_GT(atCreation.size(), 100u);
  EXPECT_EQ(Collect(atCreation, 0xDB)[1], (16 * 30 + 50) / 100);  // quality 85
  // A quality change before any row rewrites the header from the start.
  int32_t q = 50;
  ASSERT_EQ(JpegEncoderSetProperty(e, JpegEncPropQuality, &q, 4), JpegOk);
  // The new header has the same length and overwrites the old one from position 0. Had it been
  // appended, the size would have grown.
  EXPECT_EQ(sink.data.size(), atCreation.size());
  // Quality 50 is the 100 percent scale, so the table entry appears unscaled.
  EXPECT_EQ(Collect(sink.data, 0xDB)[1], 16);
  // A rotation by 90 degrees transposes the tables (checked through the quality rebuild).
  int32_t rot = 90;
  ASSERT_EQ(JpegEncoderSetProperty(e, JpegEncPropRotation, &rot, 4), JpegOk);
  int32_t bad = 45;
  EXPECT_EQ(JpegEncoderSetProperty(e, JpegEncPropRotation, &bad, 4), JpegBadArgument);
  JpegEncoderDestroy(e);
  g_sink = nullptr;

  // Rotation before the header: DQT holds the transposed K.1 table.
  Sink s2;
  // The second encoder needs its own empty sink in place before creation, so that nothing of the
  // first file is left in the tables read below.
  g_sink = &s2;
  p.writeHeadersAtCreation = 0;
  ASSERT_EQ(JpegEncoderCreate(&e, &p), JpegOk);
  ASSERT_EQ(JpegEncoderSetProperty(e, JpegEncPropRotation, &rot, 4), JpegOk);
  ASSERT_EQ(JpegEncoderSetProperty(e, JpegEncPropQuality, &q, 4), JpegOk);
  std::vector<uint8_t> grey(256, 100);
  const uint8_t* planes[3] = {grey.data(), nullptr, nullptr};
  int32_t strides[3] = {16, 0, 0}, first = 0, rows = 16;
  ASSERT_EQ(JpegEncoderEncodeRows(e, planes, strides, &first, &rows), JpegOk);
  JpegEncoderDestroy(e);
  g_sink = nullptr;
  // Quality 50 leaves the table unscaled, so the numbers can be compared directly. dqt[0] is the
  // leading byte and dqt[1] the DC step, which places zigzag positions 1 and 2 at dqt[2] and
  // dqt[3].
  auto dqt = Collect(s2.data, 0xDB);
  // Zigzag 1 is natural (0,1), zigzag 2 natural (1,0): K.1 has 11 and 12 there, swapped now.
  EXPECT_EQ(dqt[2], 12);
  EXPECT_EQ(dqt[3], 11);
}
