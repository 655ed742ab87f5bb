// Enlarged JPEG decodes held against an area-average enlargement of the file's own full-size
// decode. Chroma is sampled nearest beside bilinear luma, so it must follow the luma position:
// a chroma row taken one sample late shows as a band of wrong colour every few output rows.
#include <gtest/gtest.h>

#include "codec/CodecDecode.h"
#include "codec/tests/CodecEndToEndUtil.h"

using namespace e2e;

namespace {

// Blue waves diagonally, red and green ramp: chroma changes on every row and column.
Picture Waves(int w, int h) {
  Picture p{w, h, 3, std::vector<uint8_t>(size_t(w) * h * 3)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* q = p.At(x, y);
      q[0] = uint8_t(128 + 90 * std::sin((x + 2 * y) / 20.0));
      q[1] = uint8_t(30 + 200 * y / (h - 1));
      q[2] = uint8_t(20 + 215 * x / (w - 1));
    }
  return p;
}

Bytes TurboEncode(const Picture& p, int subsampling) {
  tjhandle tj = tjInitCompress();
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  Bytes out;
  if (tjCompress2(tj, p.px.data(), p.w, 0, p.h, TJPF_BGR, &buffer, &size, subsampling, 95, 0) == 0)
    out.assign(buffer, buffer + size);
  tjFree(buffer);
  tjDestroy(tj);
  return out;
}

// The whole file decoded at w x h into a packed target, as B, G, R.
Picture DecodePacked(Codecs& c, const Bytes& file, int w, int h, CodecPixelFormat format, int bytes) {
  OwnedImage out(format, w, h, bytes);
  EXPECT_EQ(DecodeInto(c, file, out), CodecOk);
  const Picture raw = out.Packed(bytes);
  if (bytes == 3) return raw;
  Picture bgr{w, h, 3, std::vector<uint8_t>(size_t(w) * h * 3)};
  for (int i = 0; i < w * h; ++i) std::copy_n(&raw.px[size_t(i) * bytes], 3, &bgr.px[size_t(i) * 3]);
  return bgr;
}

struct Sampling {
  const char* name;
  int subsampling;
};
const Sampling kSamplings[] = {
    {"4:2:0", TJSAMP_420}, {"4:2:2", TJSAMP_422}, {"4:4:0", TJSAMP_440}, {"4:4:4", TJSAMP_444}};

TEST(Enlarge, FollowsAnAreaEnlargementOfTheFullDecode) {
  Codecs codecs;
  const struct { int w, h; } sizes[] = {{144, 96}, {192, 128}, {120, 80}, {101, 67}};
  // B, G, R goes through the 24-bit kernels, B, G, R, A through the generic one.
  const struct {
    CodecPixelFormat format;
    int bytes;
  } targets[] = {{CodecPixelBgr24, 3}, {CodecPixelBgra32, 4}};
  for (const Sampling& s : kSamplings) {
    const Bytes file = TurboEncode(Waves(96, 64), s.subsampling);
    ASSERT_FALSE(file.empty());
    const Picture full = DecodePacked(codecs, file, 96, 64, CodecPixelBgr24, 3);
    for (const auto& size : sizes) {
      const Picture want = AreaResize(full, size.w, size.h);
      for (const auto& t : targets) {
        SCOPED_TRACE(std::string(s.name) + " to " + std::to_string(size.w) + "x" + std::to_string(size.h) +
                     " in " + std::to_string(t.bytes) + " bytes");
        const Diff d = Compare(DecodePacked(codecs, file, size.w, size.h, t.format, t.bytes), want);
        // Nearest chroma against an area average: up to half a chroma step where an output pixel
        // straddles two samples. One sample late gives 17 to 33 levels and a mean above 2.
        EXPECT_LE(d.max, 16);
        EXPECT_LT(d.mean, 1.7);
      }
    }
  }
}

// Region R of a w x h enlargement through a decode session's region road, bilinear, as B, G, R.
Picture DecodeRegion(Codecs& codecs, Bytes file, int w, int h, CodecRect r) {
  CodecStream* stream = CodecStreamOpenMemory(file.data(), int32_t(file.size()));
  CodecSession* s = nullptr;
  EXPECT_EQ(CodecSessionOpenDecoder(codecs.m, stream, 0, &s), CodecOk);
  OwnedImage target(CodecPixelBgr24, r.right - r.left, r.bottom - r.top, 3);
  if (s != nullptr) {
    const int32_t size[2] = {w, h}, bilinear = 2, bgr = 2;
    EXPECT_EQ(CodecSessionSetProperty(s, CodecPropOutputRegion, &r, 16), CodecOk);
    EXPECT_EQ(CodecSessionSetProperty(s, CodecPropOutputSize, size, 8), CodecOk);
    EXPECT_EQ(CodecSessionSetProperty(s, CodecPropInterpolation, &bilinear, 4), CodecOk);
    EXPECT_EQ(CodecSessionSetProperty(s, CodecPropOutputRowFormat, &bgr, 4), CodecOk);
    uint8_t* planes[3] = {target.image.plane[0], nullptr, nullptr};
    const int32_t pitches[3] = {target.image.pitch[0], 0, 0};
    int32_t first = 0, rows = 0;
    EXPECT_EQ(CodecSessionDecodeRegion(s, planes, pitches, &first, &rows), CodecOk);
    CodecSessionClose(s);
  }
  CodecStreamClose(stream);
  return target.Packed(3);
}

TEST(Enlarge, RegionsOfAnEnlargementMatchTheWholeEnlargement) {
  // Regions and bands start on odd source rows here, where the nearer chroma row can lie past the
  // luma row a band's last output row starts from: the band must hold it.
  Codecs codecs;
  for (const Sampling& s : {kSamplings[0], kSamplings[3]}) {
    const Bytes file = TurboEncode(Waves(96, 64), s.subsampling);
    const int w = 144, h = 96;
    const Picture whole = DecodePacked(codecs, file, w, h, CodecPixelBgr24, 3);
    for (const CodecRect& r : {CodecRect{0, 0, w, h}, CodecRect{12, 12, 108, 84}, CodecRect{7, 25, 140, 58},
                               CodecRect{100, 50, w, h}, CodecRect{0, 47, w, 48}}) {
      SCOPED_TRACE(std::string(s.name) + " region " + std::to_string(r.left) + "," + std::to_string(r.top) +
                   "," + std::to_string(r.right) + "," + std::to_string(r.bottom));
      EXPECT_EQ(
          Compare(DecodeRegion(codecs, file, w, h, r), Crop(whole, r.left, r.top, r.right, r.bottom)).max, 0);
    }
  }
}

}  // namespace
