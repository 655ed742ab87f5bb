// JPEG files made by cjpeg, decoded through the public calls and through a decode session's region
// road, held against libjpeg-turbo and against our own whole-image decode.
//
// Tolerances. At 1/1 libjpeg-turbo's accurate integer transform with replicated chroma is our
// pipeline's twin: a few levels of transform and colour-conversion rounding, no bias. At 1/2, 1/4 and 1/8 its reduced
// transforms read more coefficients than ours (up to 24 levels per plane on edges), which the
// colour matrix widens by up to 1.8; and where it can, it decodes chroma at a larger scale instead
// of upsampling it, so the reference there is its own planes at our plane sizes, converted here
// with replicated chroma. Resized output is held against an area-average resize of the full
// decode by its mean and by its worst pixel.
#include <gtest/gtest.h>

#include "codec/CodecDecode.h"
#include "codec/tests/CodecEndToEndUtil.h"

using namespace e2e;

namespace {

struct JpegCase {
  const char* name;
  int w, h;
  const char* options;
  int hf, vf;  // chroma factors (0: grey)
};

const JpegCase kFiles[] = {
    {"420", 256, 192, "-quality 90 -sample 2x2", 2, 2},
    {"422", 256, 192, "-quality 90 -sample 2x1", 2, 1},
    {"440", 256, 192, "-quality 90 -sample 1x2", 1, 2},
    {"444", 256, 192, "-quality 90 -sample 1x1", 1, 1},
    {"grey", 256, 192, "-quality 90 -grayscale", 0, 0},
    {"progressive", 256, 192, "-quality 85 -progressive", 2, 2},
    {"restarts", 256, 192, "-quality 85 -sample 2x2 -restart 1", 2, 2},
    {"odd420", 203, 131, "-quality 90 -sample 2x2", 2, 2},
    {"odd444", 101, 67, "-quality 90 -sample 1x1", 1, 1},
};

// Gradients, a disc, a coarse checker and mild noise: edges in every channel, but none finer than
// the reduced transforms can follow.
Picture JpegPhoto(int w, int h) {
  Picture p{w, h, 3, std::vector<uint8_t>(size_t(w) * h * 3)};
  uint32_t s = 99;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      s = s * 1103515245u + 12345u;
      const int n = int((s >> 16) & 7) - 4;
      int r = (x * 255) / std::max(1, w - 1), g = (y * 255) / std::max(1, h - 1);
      int b = ((x / 16 + y / 12) & 1) ? 170 : 90;
      if ((x - w / 2) * (x - w / 2) + (y - h / 2) * (y - h / 2) < (w * h) / 10) r = 255 - r, g = 200 - g / 2;
      const auto c = [](int v) { return uint8_t(std::clamp(v, 0, 255)); };
      uint8_t* q = p.At(x, y);
      q[0] = c(b + n), q[1] = c(g + n), q[2] = c(r + n);
    }
  return p;
}

Bytes MakeJpeg(const JpegCase& c) {
  codectest::TempDir dir;
  const std::string ppm = (dir.path / "in.ppm").string(), jpg = (dir.path / "out.jpg").string();
  WritePpm(ppm, JpegPhoto(c.w, c.h));
  if (!codectest::Shell("cjpeg " + std::string(c.options) + " -outfile " + jpg + " " + ppm)) return {};
  return codectest::ReadFile(jpg);
}

// libjpeg-turbo's planes at 1/scale, cut to our plane sizes, as B, G, R with replicated chroma.
Picture TurboPlanesToBgr(const Bytes& file, int scale, const JpegCase& c) {
  tjhandle tj = tjInitDecompress();
  int w = 0, h = 0, sub = 0, cs = 0;
  tjDecompressHeader3(tj, file.data(), file.size(), &w, &h, &sub, &cs);
  const int sw = (w + scale - 1) / scale, sh = (h + scale - 1) / scale;
  const int planes = sub == TJSAMP_GRAY ? 1 : 3;
  std::vector<uint8_t> plane[3];
  unsigned char* ptr[3] = {};
  int strides[3] = {};
  for (int i = 0; i < planes; ++i) {
    strides[i] = tjPlaneWidth(i, sw, sub);
    plane[i].resize(size_t(strides[i]) * tjPlaneHeight(i, sh, sub));
    ptr[i] = plane[i].data();
  }
  Picture p{sw, sh, 3, std::vector<uint8_t>(size_t(sw) * sh * 3)};
  if (tjDecompressToYUVPlanes(tj, file.data(), file.size(), ptr, sw, strides, sh, 0) != 0) p = {};
  tjDestroy(tj);
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      const double Y = plane[0][size_t(y) * strides[0] + x];
      double cb = 0, cr = 0;
      if (planes == 3) {
        const size_t at = size_t(y / c.vf) * strides[1] + x / c.hf;
        cb = plane[1][at] - 128.0, cr = plane[2][at] - 128.0;
      }
      const auto q = [](double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); };
      uint8_t* o = p.At(x, y);
      o[0] = q(Y + 1.772 * cb), o[1] = q(Y - 0.344136 * cb - 0.714136 * cr), o[2] = q(Y + 1.402 * cr);
    }
  return p;
}

struct Files {
  std::vector<Bytes> bytes;
  Files() {
    for (const JpegCase& c : kFiles) bytes.push_back(MakeJpeg(c));
  }
};
const Files& TheFiles() {
  static const Files files;
  return files;
}

bool Odd(const JpegCase& c) {
  return c.w % 16 != 0 || c.h % 16 != 0;
}

TEST(EndToEndJpeg, ImageInformation) {
  Codecs codecs;
  for (size_t i = 0; i < std::size(kFiles); ++i) {
    Bytes file = TheFiles().bytes[i];
    ASSERT_FALSE(file.empty()) << kFiles[i].name;
    CodecStream* s = CodecStreamOpenMemory(file.data(), int32_t(file.size()));
    CodecStreamSeek(s, CodecSeekStart, 5);
    CodecImageInfo info{};
    EXPECT_EQ(CodecGetImageInfo(codecs.m, s, &info), CodecOk);
    EXPECT_EQ(CodecStreamTell(s), 5) << "the position is kept";
    CodecStreamClose(s);
    EXPECT_EQ(info.format, CodecFormatJpeg);
    EXPECT_EQ(info.width, kFiles[i].w);
    EXPECT_EQ(info.height, kFiles[i].h);
    EXPECT_EQ(info.bitsPerPixel, kFiles[i].hf == 0 ? 8 : 24) << kFiles[i].name;
  }
}

TEST(EndToEndJpeg, FullSizeMatchesLibjpegTurbo) {
  Codecs codecs;
  for (size_t i = 0; i < std::size(kFiles); ++i) {
    const JpegCase& c = kFiles[i];
    SCOPED_TRACE(c.name);
    const Bytes& file = TheFiles().bytes[i];
    const Picture want = TurboDecode(file, 1, TJFLAG_FASTUPSAMPLE);
    CodecStatus st = -1;
    const Picture got = DecodeBgr(codecs, file, 0, 0, &st);
    ASSERT_EQ(st, CodecOk);
    ASSERT_EQ(got.w, c.w);
    ASSERT_EQ(got.h, c.h);
    const Diff d = Compare(got, want);
    EXPECT_LE(d.max, 4);
    EXPECT_LT(d.mean, 0.1);
  }
}

TEST(EndToEndJpeg, ReducedSizesMatchLibjpegTurboPlanes) {
  Codecs codecs;
  for (size_t i = 0; i < std::size(kFiles); ++i) {
    const JpegCase& c = kFiles[i];
    if (Odd(c)) continue;  // their halves are not exact: the fit test covers them
    const Bytes& file = TheFiles().bytes[i];
    for (int scale : {2, 4, 8}) {
      SCOPED_TRACE(std::string(c.name) + " 1/" + std::to_string(scale));
      const Picture want = TurboPlanesToBgr(file, scale, c);
      CodecStatus st = -1;
      const Picture got = DecodeBgr(codecs, file, c.w / scale, c.h / scale, &st);
      ASSERT_EQ(st, CodecOk);
      const Diff d = Compare(got, want);
      EXPECT_LE(d.max, 48);
      EXPECT_LT(d.mean, 3.0);
    }
  }
}

TEST(EndToEndJpeg, ArbitraryFitsStayNearAReferenceResize) {
  // Grey files show the resampling itself and are held tight. Colour files sample chroma at the
  // nearest source position (luma bilinear), which moves chroma edges by up to a source pixel
  // against an area average: their bound only catches misplaced, misscaled or garbled output.
  Codecs codecs;
  const struct {
    int file;  // index into kFiles
    int w, h;
  } fits[] = {
      {4, 100, 75},                  // grey, 0.39: decoded at 1/2, then shrunk
      {4, 160, 120},                 // grey, 0.625: decoded at full size, then shrunk
      {4, 30, 22},                   // grey, below 1/8
      {4, 70, 52},                   // grey, just above 1/4
      {4, 300, 225},                 // grey, enlarged
      {0, 100, 75},                  // 4:2:0
      {0, 30, 22},   {3, 200, 150},  // 4:4:4
      {5, 90, 67},                   // progressive
      {6, 120, 90},                  // restart markers
      {7, 102, 66},                  // odd 4:2:0, a ratio just above 1/2
      {7, 51, 33},                   // just above 1/4
      {8, 77, 51},                   // odd 4:4:4
  };
  for (const auto& f : fits) {
    const JpegCase& c = kFiles[f.file];
    SCOPED_TRACE(std::string(c.name) + " to " + std::to_string(f.w) + "x" + std::to_string(f.h));
    const Bytes& file = TheFiles().bytes[f.file];
    const Picture want = AreaResize(TurboDecode(file, 1), f.w, f.h);
    CodecStatus st = -1;
    const Picture got = DecodeBgr(codecs, file, f.w, f.h, &st);
    ASSERT_EQ(st, CodecOk);
    const Diff d = Compare(got, want);
    if (c.hf == 0) {
      EXPECT_LE(d.max, 32);
      EXPECT_LT(d.mean, 2.5);
    } else {
      EXPECT_LT(d.mean, 12.0);
    }
  }
}

TEST(EndToEndJpeg, GreyFitsOfFullWidthKeepTheirBandsInsideTheBuffer) {
  // Full width and a quarter to two fifths of the height: bands overlap, and the rows kept from one
  // band to the next once moved the spare chroma planes of the grey band buffer past its end.
  Codecs codecs;
  const Bytes& file = TheFiles().bytes[4];
  const Picture full = TurboDecode(file, 1);
  for (int h : {48, 53, 61, 65, 70, 77, 81}) {
    SCOPED_TRACE("256x" + std::to_string(h));
    CodecStatus st = -1;
    const Picture got = DecodeBgr(codecs, file, 256, h, &st);
    ASSERT_EQ(st, CodecOk);
    // Bilinear rows against an area average: edges of the checker differ by up to 40 levels.
    const Diff d = Compare(got, AreaResize(full, 256, h));
    EXPECT_LE(d.max, 40);
    EXPECT_LT(d.mean, 2.5);
  }
}

// A session over a file with the region road set up the way the public decode sets it, decoding
// region R of a w x h output into a buffer that holds only R.
struct RegionDecode {
  CodecStatus status = -1;
  Picture picture;
  int32_t rowCount = -1;
};

RegionDecode DecodeRegion(Codecs& codecs, Bytes file, int w, int h, CodecRect r) {
  RegionDecode out;
  CodecStream* stream = CodecStreamOpenMemory(file.data(), int32_t(file.size()));
  CodecSession* s = nullptr;
  out.status = CodecSessionOpenDecoder(codecs.m, stream, 0, &s);
  if (out.status == CodecOk) {
    const int32_t size[2] = {w, h}, bilinear = 2, bgr = 2;
    if (out.status == CodecOk) out.status = CodecSessionSetProperty(s, CodecPropOutputRegion, &r, 16);
    if (out.status == CodecOk) out.status = CodecSessionSetProperty(s, CodecPropOutputSize, size, 8);
    if (out.status == CodecOk) out.status = CodecSessionSetProperty(s, CodecPropInterpolation, &bilinear, 4);
    if (out.status == CodecOk) out.status = CodecSessionSetProperty(s, CodecPropOutputRowFormat, &bgr, 4);
    OwnedImage target(CodecPixelBgr24, r.right - r.left, r.bottom - r.top, 3);
    uint8_t* planes[3] = {target.image.plane[0], nullptr, nullptr};
    const int32_t pitches[3] = {target.image.pitch[0], 0, 0};
    int32_t first = 0;
    if (out.status == CodecOk)
      out.status = CodecSessionDecodeRegion(s, planes, pitches, &first, &out.rowCount);
    out.picture = target.Packed(3);
    CodecSessionClose(s);
  }
  CodecStreamClose(stream);
  return out;
}

TEST(EndToEndJpeg, RegionsMatchTheWholeDecodeAtEveryScale) {
  Codecs codecs;
  for (int index : {0, 1, 2, 3, 4, 5, 6, 7}) {
    const JpegCase& c = kFiles[index];
    const Bytes& file = TheFiles().bytes[index];
    for (int scale : {1, 2, 4, 8}) {
      if (Odd(c) && scale > 1) continue;
      const int w = c.w / scale, h = c.h / scale;
      CodecStatus st = -1;
      const Picture whole = DecodeBgr(codecs, file, w, h, &st);
      ASSERT_EQ(st, CodecOk);
      const CodecRect regions[] = {
          {0, 0, w, h},                                                          // everything
          {16 / scale, 16 / scale, w / 2 + 16 / scale * 2, h / 2 + 16 / scale},  // on MCU edges
          {w / 5 + 1, h / 7 + 3, w - w / 3 + 1, h - h / 4 - 1},                  // off them
          {w - w / 4 - 3, h - h / 3 - 1, w, h},  // touching the right and bottom edges
          {0, h / 2 + 1, w / 3 + 5, h},          // touching the left and bottom edges
          {w / 2 + 1, 0, w / 2 + 2, h / 3 + 1},  // one column wide, touching the top
          {1, h / 2 - 1, w - 1, h / 2},          // one row high
      };
      for (const CodecRect& r : regions) {
        SCOPED_TRACE(std::string(c.name) + " 1/" + std::to_string(scale) + " region " +
                     std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
                     "," + std::to_string(r.bottom));
        const RegionDecode got = DecodeRegion(codecs, file, w, h, r);
        ASSERT_EQ(got.status, CodecOk);
        EXPECT_EQ(got.rowCount, r.bottom - r.top);
        const Diff d = Compare(got.picture, Crop(whole, r.left, r.top, r.right, r.bottom));
        EXPECT_EQ(d.max, 0);
      }
    }
  }
}

TEST(EndToEndJpeg, RegionsOfAFitStayNearTheWholeFit) {
  // Bilinear shrinking in bands gives the pixels of shrinking the whole picture, up to the
  // decoder's rounding where a region's own reduction differs.
  Codecs codecs;
  const Bytes& file = TheFiles().bytes[0];
  const int w = 100, h = 75;
  CodecStatus st = -1;
  const Picture whole = DecodeBgr(codecs, file, w, h, &st);
  ASSERT_EQ(st, CodecOk);
  for (const CodecRect& r : {CodecRect{0, 0, w, h}, CodecRect{13, 7, 71, 60}, CodecRect{50, 40, w, h}}) {
    const RegionDecode got = DecodeRegion(codecs, file, w, h, r);
    ASSERT_EQ(got.status, CodecOk);
    const Diff d = Compare(got.picture, Crop(whole, r.left, r.top, r.right, r.bottom));
    EXPECT_LE(d.max, 2) << r.left << "," << r.top;
  }
}

}  // namespace

TEST(EndToEndJpeg, PlanarYuvTargetsGetTheDecodedPlanes) {
  // A 4:2:0 target of a 4:2:0 file takes the decoder's planes as they are, straight into the
  // caller's planes, which are exactly the image's size (whole MCUs would not fit them).
  Codecs codecs;
  for (int index : {0, 7}) {
    const JpegCase& c = kFiles[index];
    SCOPED_TRACE(c.name);
    Bytes file = TheFiles().bytes[index];
    const int cw = (c.w + 1) / 2, ch = (c.h + 1) / 2;
    std::vector<uint8_t> plane[3] = {std::vector<uint8_t>(size_t(c.w) * c.h),
                                     std::vector<uint8_t>(size_t(cw) * ch),
                                     std::vector<uint8_t>(size_t(cw) * ch)};
    CodecImage image{
        0x50001811, c.w, c.h, {c.w, cw, cw}, {plane[0].data(), plane[1].data(), plane[2].data()}};
    CodecStream* s = CodecStreamOpenMemory(file.data(), int32_t(file.size()));
    ASSERT_EQ(CodecDecodeImage(codecs.m, s, 0, &image), CodecOk);
    CodecStreamClose(s);

    tjhandle tj = tjInitDecompress();
    std::vector<uint8_t> ref[3];
    unsigned char* ptr[3];
    int strides[3];
    for (int i = 0; i < 3; ++i) {
      strides[i] = tjPlaneWidth(i, c.w, TJSAMP_420);
      ref[i].resize(size_t(strides[i]) * tjPlaneHeight(i, c.h, TJSAMP_420));
      ptr[i] = ref[i].data();
    }
    ASSERT_EQ(tjDecompressToYUVPlanes(tj, file.data(), file.size(), ptr, c.w, strides, c.h, 0), 0);
    tjDestroy(tj);
    for (int i = 0; i < 3; ++i) {
      // The decoder repeats the last chroma sample of an odd side.
      const int pw = i == 0 ? c.w : cw - (c.w % 2), ph = i == 0 ? c.h : ch - (c.h % 2);
      int worst = 0;
      for (int y = 0; y < ph; ++y)
        for (int x = 0; x < pw; ++x)
          worst = std::max(
              worst, std::abs(plane[i][size_t(y) * image.pitch[i] + x] - ref[i][size_t(y) * strides[i] + x]));
      EXPECT_LE(worst, 10) << "plane " << i;
    }
  }
}

// The picture's BT.601 luma as one grey channel.
Picture Luma(const Picture& p) {
  Picture g{p.w, p.h, 1, std::vector<uint8_t>(size_t(p.w) * p.h)};
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      const uint8_t* c = p.At(x, y);
      g.px[size_t(y) * p.w + x] = uint8_t(std::lround(0.299 * c[2] + 0.587 * c[1] + 0.114 * c[0]));
    }
  return g;
}

double Psnr(const Picture& a, const Picture& b, int channels) {
  double sum = 0;
  for (int y = 0; y < a.h; ++y)
    for (int x = 0; x < a.w; ++x)
      for (int k = 0; k < channels; ++k) {
        const double d = double(a.At(x, y)[k]) - b.At(x, y)[k];
        sum += d * d;
      }
  const double mse = sum / (double(a.w) * a.h * channels);
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

TEST(EndToEndJpeg, EncodedFilesReadBackByLibjpegTurbo) {
  Codecs codecs;
  const Picture photo = JpegPhoto(83, 61);
  Picture rgb = photo;
  for (size_t i = 0; i < rgb.px.size(); i += 3) std::swap(rgb.px[i], rgb.px[i + 2]);
  const Picture bgra = ToChannels(photo, 4);
  Picture grey{photo.w, photo.h, 1, std::vector<uint8_t>(size_t(photo.w) * photo.h)};
  for (int y = 0; y < photo.h; ++y)
    for (int x = 0; x < photo.w; ++x) grey.px[size_t(y) * photo.w + x] = photo.At(x, y)[1];

  const struct {
    const char* name;
    const Picture* picture;
    CodecPixelFormat imageFormat, output;
    int subsampling;        // libjpeg-turbo's
    const char* reference;  // cjpeg's options for the same sampling
  } cases[] = {
      {"bgr as 4:2:0", &photo, CodecPixelBgr24, 0x50001811, TJSAMP_420, "-sample 2x2"},
      {"bgr as 4:2:2", &photo, CodecPixelBgr24, 0x50001810, TJSAMP_422, "-sample 2x1"},
      {"bgr as 4:4:0", &photo, CodecPixelBgr24, 0x50001801, TJSAMP_440, "-sample 1x2"},
      {"bgr as 4:4:4", &photo, CodecPixelBgr24, 0x50001800, TJSAMP_444, "-sample 1x1"},
      {"rgb as 4:4:4", &rgb, CodecPixelRgb24, 0x50001800, TJSAMP_444, "-sample 1x1"},
      {"bgra as 4:2:0", &bgra, CodecPixelBgra32, 0x50001811, TJSAMP_420, "-sample 2x2"},
      {"bgr as grey", &photo, CodecPixelBgr24, CodecPixelGrey8, TJSAMP_GRAY, "-grayscale"},
      {"grey as grey", &grey, CodecPixelGrey8, CodecPixelGrey8, TJSAMP_GRAY, nullptr},
  };
  codectest::TempDir dir;
  const std::string ppm = (dir.path / "photo.ppm").string(), jpg = (dir.path / "ref.jpg").string();
  WritePpm(ppm, photo);
  for (const auto& c : cases) {
    // The picture the file should hold: the source, or its luma for grey files.
    const Picture want =
        c.subsampling != TJSAMP_GRAY ? photo : ToChannels(c.picture == &grey ? grey : Luma(photo), 3);
    double lastPsnr = 0;
    size_t lastSize = 0;
    for (int quality : {10, 50, 90, 100}) {
      SCOPED_TRACE(std::string(c.name) + " quality " + std::to_string(quality));
      Bytes file;
      ASSERT_EQ(Encode(codecs, *c.picture, c.imageFormat, CodecFormatJpeg, quality, c.output, &file),
                CodecOk);
      tjhandle tj = tjInitDecompress();
      int w = 0, h = 0, sub = -1, cs = 0;
      ASSERT_EQ(tjDecompressHeader3(tj, file.data(), file.size(), &w, &h, &sub, &cs), 0);
      tjDestroy(tj);
      EXPECT_EQ(w, photo.w);
      EXPECT_EQ(h, photo.h);
      EXPECT_EQ(sub, c.subsampling);
      const Picture back = TurboDecode(file, 1);
      ASSERT_EQ(back.w, photo.w);
      const double psnr = Psnr(back, want, 3);
      EXPECT_GT(psnr, lastPsnr) << "a higher quality keeps more";
      EXPECT_GT(file.size(), lastSize) << "a higher quality writes more";
      lastPsnr = psnr;
      lastSize = file.size();
      if (c.reference == nullptr) {
        EXPECT_GT(psnr, quality == 10 ? 24.0 : quality == 50 ? 30.0 : 36.0);
        continue;
      }
      // Within a little of libjpeg's own encoder at the same quality and sampling. At quality 100
      // the fast integer transform and colour conversion, not the quantisation, set the error
      // (and chroma is subsampled by picking, not averaging), so only the order above holds.
      if (quality == 100) continue;
      ASSERT_TRUE(codectest::Shell("cjpeg -quality " + std::to_string(quality) + " " + c.reference +
                                   " -outfile " + jpg + " " + ppm));
      const double reference = Psnr(TurboDecode(codectest::ReadFile(jpg), 1), want, 3);
      EXPECT_GT(psnr, reference - 1.5) << "cjpeg: " << reference;
    }
  }
}

// A photo of more than a million pixels has its bands converted beside the encoder, a band
// ahead: the file is the one its 4:2:0 planes, converted first and encoded as they are, give.
TEST(EndToEndJpeg, PhotoSizedEncodeGivesTheFileOfItsPlanes) {
  Codecs codecs;
  const int w = 1216, h = 1002;  // 32 bands of 32 rows and one of 10
  const Picture photo = JpegPhoto(w, h);
  Bytes packed;
  ASSERT_EQ(Encode(codecs, photo, CodecPixelBgr24, CodecFormatJpeg, 90, 0x50001811, &packed), CodecOk);
  std::vector<uint8_t> rows(photo.px), y(size_t(w) * h), u(size_t(w / 2) * (h / 2)), v(u.size());
  const CodecImage bgr{CodecPixelBgr24, w, h, {w * 3, 0, 0}, {rows.data(), nullptr, nullptr}};
  CodecImage planes{0x50001811, w, h, {w, w / 2, w / 2}, {y.data(), u.data(), v.data()}};
  const CodecRect all{0, 0, w, h};
  ASSERT_EQ(CodecTransformImage(codecs.m, &bgr, &planes, &all, &all, 0, 0), CodecOk);
  CodecStream* s = CodecStreamOpenMemory(nullptr, 0);
  ASSERT_EQ(CodecEncodeImage(codecs.m, s, CodecFormatJpeg, &planes, 90, 0x50001811), CodecOk);
  Bytes fromPlanes(size_t(CodecStreamGetSize(s)));
  CodecStreamSeek(s, CodecSeekStart, 0);
  CodecStreamRead(s, fromPlanes.data(), int32_t(fromPlanes.size()));
  CodecStreamClose(s);
  ASSERT_FALSE(packed.empty());
  EXPECT_EQ(packed, fromPlanes);
}

// A decode into more than 16 MB of rows has their pages made present on a second thread as it
// goes: the pixels are those of a region decode too small for that.
TEST(EndToEndJpeg, PhotoSizedDecodeGivesTheRegionsPixels) {
  Codecs codecs;
  const int w = 2400, h = 2432;
  Bytes file;
  ASSERT_EQ(Encode(codecs, JpegPhoto(w, h), CodecPixelBgr24, CodecFormatJpeg, 90, 0x50001811, &file),
            CodecOk);
  CodecStatus st = -1;
  const Picture whole = DecodeBgr(codecs, file, w, h, &st);
  ASSERT_EQ(st, CodecOk);
  const CodecRect lower{0, h / 2 + 1, w, h};
  const RegionDecode got = DecodeRegion(codecs, file, w, h, lower);
  ASSERT_EQ(got.status, CodecOk);
  EXPECT_EQ(Compare(got.picture, Crop(whole, lower.left, lower.top, lower.right, lower.bottom)).max, 0);
}

TEST(EndToEndJpeg, ThumbnailIsServedFromTheExifThumbnailWhenItIsLargeEnough) {
  // A 320 x 240 photo whose Exif thumbnail (160 x 120) shows another picture, so that the pixels
  // tell which one was decoded.
  Codecs codecs;
  codectest::TempDir dir;
  const std::string mainPpm = (dir.path / "main.ppm").string(), mainJpg = (dir.path / "main.jpg").string();
  const std::string thumbPpm = (dir.path / "thumb.ppm").string(),
                    thumbJpg = (dir.path / "thumb.jpg").string();
  WritePpm(mainPpm, JpegPhoto(320, 240));
  Picture other = SmoothPhoto(160, 120);
  for (auto& v : other.px) v = uint8_t(255 - v);
  WritePpm(thumbPpm, other);
  ASSERT_TRUE(codectest::Shell("cjpeg -quality 90 -outfile " + mainJpg + " " + mainPpm));
  ASSERT_TRUE(codectest::Shell("cjpeg -quality 90 -outfile " + thumbJpg + " " + thumbPpm));
  ASSERT_TRUE(
      codectest::Shell("exiftool -q -overwrite_original '-ThumbnailImage<=" + thumbJpg + "' " + mainJpg));
  Bytes file = codectest::ReadFile(mainJpg);
  const Bytes thumb = codectest::ReadFile(thumbJpg);

  const auto decode = [&](int w, int h, CodecStatus* status) {
    OwnedImage image(CodecPixelBgr24, w, h, 3);
    CodecStream* s = CodecStreamOpenMemory(file.data(), int32_t(file.size()));
    CodecStreamSeek(s, CodecSeekStart, 3);
    *status = CodecDecodeThumbnail(codecs.m, s, 0, &image.image);
    EXPECT_EQ(CodecStreamTell(s), 3) << "the position is kept";
    CodecStreamClose(s);
    return image.Packed(3);
  };
  CodecStatus st = -1;
  const Picture small = decode(160, 120, &st);
  ASSERT_EQ(st, CodecOk);
  EXPECT_LE(Compare(small, TurboDecode(thumb, 1, TJFLAG_FASTUPSAMPLE)).max, 4) << "the thumbnail";

  const Picture smaller = decode(80, 60, &st);
  ASSERT_EQ(st, CodecOk);
  EXPECT_LT(Compare(smaller, AreaResize(other, 80, 60)).mean, 3.0) << "the thumbnail, shrunk";

  const Picture large = decode(320, 240, &st);
  ASSERT_EQ(st, CodecOk);
  EXPECT_LE(Compare(large, TurboDecode(file, 1, TJFLAG_FASTUPSAMPLE)).max, 4) << "the photo";

  const Picture wide = decode(200, 100, &st);  // wider than the thumbnail: from the photo
  ASSERT_EQ(st, CodecOk);
  EXPECT_LT(Compare(wide, AreaResize(TurboDecode(file, 1), 200, 100)).mean, 12.0) << "the photo, fitted";
  EXPECT_GT(Compare(wide, AreaResize(other, 200, 100)).mean, 30.0) << "not the thumbnail";
}

TEST(EndToEndJpeg, RgbCodedFileDecodesToItsColours) {
  Codecs codecs;
  const JpegCase rgb{"rgb", 96, 64, "-quality 95 -rgb", 1, 1};
  Bytes file = MakeJpeg(rgb);
  ASSERT_FALSE(file.empty());
  const Picture want = TurboDecode(file, 1);
  CodecStatus st = -1;
  const Picture got = DecodeBgr(codecs, file, 0, 0, &st);
  ASSERT_EQ(st, CodecOk);
  EXPECT_LE(Compare(got, want).max, 10);

  OwnedImage bgra(CodecPixelBgra32, rgb.w, rgb.h, 4);
  ASSERT_EQ(DecodeInto(codecs, file, bgra), CodecOk);
  const Picture four = bgra.Packed(4);
  EXPECT_EQ(Compare(four, got).max, 0);
  for (int i = 0; i < four.w * four.h; ++i) ASSERT_EQ(four.px[size_t(i) * 4 + 3], 255) << "opaque";

  const RegionDecode region = DecodeRegion(codecs, file, rgb.w / 2, rgb.h / 2, CodecRect{5, 3, 40, 29});
  ASSERT_EQ(region.status, CodecOk);
  const Picture half = DecodeBgr(codecs, file, rgb.w / 2, rgb.h / 2, &st);
  EXPECT_EQ(Compare(region.picture, Crop(half, 5, 3, 40, 29)).max, 0);
}

TEST(EndToEndJpeg, UnusualSamplingsMatchDjpeg) {
  // 4:1:1, 1:4, 2:4 and 3:1 files (libjpeg-turbo's compact interface does not take the last
  // three, so djpeg with the fast transform and replicated chroma is the reference), whole and
  // in regions at 1/1 and 1/2.
  Codecs codecs;
  codectest::TempDir dir;
  const std::string ppm = (dir.path / "in.ppm").string(), jpg = (dir.path / "in.jpg").string();
  const std::string ref = (dir.path / "ref.ppm").string();
  WritePpm(ppm, JpegPhoto(192, 96));
  for (const char* sampling : {"4x1", "1x4", "2x4", "3x1"}) {
    SCOPED_TRACE(sampling);
    ASSERT_TRUE(codectest::Shell(std::string("cjpeg -quality 90 -sample ") + sampling + " -outfile " + jpg +
                                 " " + ppm));
    ASSERT_TRUE(codectest::Shell("djpeg -dct int -nosmooth -ppm -outfile " + ref + " " + jpg));
    const Bytes file = codectest::ReadFile(jpg);
    CodecStatus st = -1;
    const Picture whole = DecodeBgr(codecs, file, 0, 0, &st);
    ASSERT_EQ(st, CodecOk);
    const Diff d = Compare(whole, ReadPpm(ref));
    EXPECT_LE(d.max, 4);
    EXPECT_LT(d.mean, 0.5);
    for (int scale : {1, 2}) {
      const int w = 192 / scale, h = 96 / scale;
      const Picture all = DecodeBgr(codecs, file, w, h, &st);
      ASSERT_EQ(st, CodecOk);
      for (const CodecRect& r : {CodecRect{w / 5 + 1, h / 7 + 3, w - w / 3 + 1, h - h / 4 - 1},
                                 CodecRect{w / 2 - 7, h / 2 + 1, w, h}}) {
        const RegionDecode got = DecodeRegion(codecs, file, w, h, r);
        ASSERT_EQ(got.status, CodecOk);
        EXPECT_EQ(Compare(got.picture, Crop(all, r.left, r.top, r.right, r.bottom)).max, 0) << "1/" << scale;
      }
    }
  }
}

TEST(EndToEndJpeg, RegionDecodingReadsOnlyTheRowsItNeeds) {
  // With the file cut off after about half its entropy data, a region in the top rows still
  // decodes exactly, at full and at reduced size: only its MCU rows were read. The whole picture
  // cannot be decoded from the cut file.
  Codecs codecs;
  const Bytes& file = TheFiles().bytes[0];  // 4:2:0, 256 x 192, sequential
  Bytes cut(file.begin(), file.begin() + file.size() / 2);
  for (int scale : {1, 4}) {
    SCOPED_TRACE(scale);
    const int w = 256 / scale, h = 192 / scale;
    const CodecRect top{3, 1, w - 5, h / 4};
    const RegionDecode intact = DecodeRegion(codecs, file, w, h, top);
    const RegionDecode partial = DecodeRegion(codecs, cut, w, h, top);
    ASSERT_EQ(intact.status, CodecOk);
    ASSERT_EQ(partial.status, CodecOk);
    EXPECT_EQ(Compare(partial.picture, intact.picture).max, 0);
    CodecStatus st = CodecOk;
    DecodeBgr(codecs, cut, w, h, &st);
    EXPECT_NE(st, CodecOk);
  }
}

TEST(EndToEndJpeg, EveryPackedTargetFormatCarriesTheSameColours) {
  // One decode per target format, each held against the B, G, R decode: byte order, alpha, grey
  // (the file's luma) and 5-6-5 fields (the B, G, R bytes cut to their top bits).
  Codecs codecs;
  const Bytes& file = TheFiles().bytes[0];
  const int w = 256, h = 192;
  CodecStatus st = -1;
  const Picture bgr = DecodeBgr(codecs, file, w, h, &st);
  ASSERT_EQ(st, CodecOk);
  for (const int scale : {1, 2}) {
    const Picture ref = scale == 1 ? bgr : DecodeBgr(codecs, file, w / scale, h / scale, &st);
    const int ww = w / scale, hh = h / scale;
    SCOPED_TRACE(scale);
    {
      OwnedImage rgb(CodecPixelRgb24, ww, hh, 3);
      ASSERT_EQ(DecodeInto(codecs, file, rgb), CodecOk);
      Picture p = rgb.Packed(3);
      for (size_t i = 0; i < p.px.size(); i += 3) std::swap(p.px[i], p.px[i + 2]);
      EXPECT_EQ(Compare(p, ref).max, 0) << "R, G, B";
    }
    for (CodecPixelFormat format : {CodecPixelBgra32, CodecPixelRgba32}) {
      OwnedImage four(format, ww, hh, 4);
      ASSERT_EQ(DecodeInto(codecs, file, four), CodecOk);
      Picture p = four.Packed(4);
      int minAlpha = 255;
      for (size_t i = 0; i < p.px.size(); i += 4) {
        if (format == CodecPixelRgba32) std::swap(p.px[i], p.px[i + 2]);
        minAlpha = std::min<int>(minAlpha, p.px[i + 3]);
      }
      EXPECT_EQ(Compare(p, ref).max, 0) << std::hex << format;
      EXPECT_EQ(minAlpha, 255) << std::hex << format;
    }
    {
      OwnedImage grey(CodecPixelGrey8, ww, hh, 1);
      ASSERT_EQ(DecodeInto(codecs, file, grey), CodecOk);
      tjhandle tj = tjInitDecompress();
      std::vector<uint8_t> luma(size_t(ww) * hh);
      ASSERT_EQ(tjDecompress2(tj, file.data(), file.size(), luma.data(), ww, ww, hh, TJPF_GRAY, 0), 0);
      tjDestroy(tj);
      const Picture p = grey.Packed(1);
      int worst = 0;
      for (int i = 0; i < ww * hh; ++i) worst = std::max(worst, std::abs(p.px[size_t(i)] - luma[size_t(i)]));
      EXPECT_LE(worst, scale == 1 ? 2 : 24) << "grey";
    }
    for (CodecPixelFormat format : {CodecPixelRgb565, CodecPixelBgr565}) {
      OwnedImage sixteen(format, ww, hh, 2);
      ASSERT_EQ(DecodeInto(codecs, file, sixteen), CodecOk);
      int worst = 0;
      for (int y = 0; y < hh; ++y)
        for (int x = 0; x < ww; ++x) {
          const uint8_t* q = &sixteen.bytes[size_t(y) * sixteen.image.pitch[0] + size_t(x) * 2];
          const int v = q[0] | q[1] << 8;
          const int hi = (v >> 11) << 3, mid = ((v >> 5) & 63) << 2, lo = (v & 31) << 3;
          const uint8_t* c = ref.At(x, y);
          const int r = format == CodecPixelRgb565 ? hi : lo, b = format == CodecPixelRgb565 ? lo : hi;
          worst = std::max({worst, std::abs(r - c[2]), std::abs(mid - c[1]), std::abs(b - c[0])});
        }
      EXPECT_LE(worst, 8) << std::hex << format;
    }
  }
}
