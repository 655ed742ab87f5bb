// PngSuite files decoded through the public calls and held against libpng (16-bit samples cut to
// their high byte, alpha blended over white where the target has none), and PNG files written
// through the public encode call and read back by libpng.
#include <gtest/gtest.h>

#include "codec/tests/CodecEndToEndUtil.h"

using namespace e2e;

namespace {

const std::string kSuite = "/usr/share/doc/libsixel-examples/examples/images/pngsuite/";

struct SuiteFile {
  const char* folder;
  const char* name;
  bool alpha;  // an alpha channel or palette transparency
};

const SuiteFile kFiles[] = {
    {"basic", "basn0g01", false},        {"basic", "basn0g02", false},
    {"basic", "basn0g04", false},        {"basic", "basn0g08", false},
    {"basic", "basn0g16", false},        {"basic", "basn2c08", false},
    {"basic", "basn2c16", false},        {"basic", "basn3p01", false},
    {"basic", "basn3p02", false},        {"basic", "basn3p04", false},
    {"basic", "basn3p08", false},        {"basic", "basn4a08", true},
    {"basic", "basn4a16", true},         {"basic", "basn6a08", true},
    {"basic", "basn6a16", true},         {"interlacing", "basi0g01", false},
    {"interlacing", "basi0g02", false},  {"interlacing", "basi0g04", false},
    {"interlacing", "basi0g08", false},  {"interlacing", "basi0g16", false},
    {"interlacing", "basi2c08", false},  {"interlacing", "basi2c16", false},
    {"interlacing", "basi3p01", false},  {"interlacing", "basi3p02", false},
    {"interlacing", "basi3p04", false},  {"interlacing", "basi3p08", false},
    {"interlacing", "basi4a08", true},   {"interlacing", "basi4a16", true},
    {"interlacing", "basi6a08", true},   {"interlacing", "basi6a16", true},
    {"odd", "s01n3p01", false},          {"odd", "s01i3p01", false},
    {"odd", "s07i3p02", false},          {"odd", "s33n3p04", false},
    {"odd", "s39i3p04", false},          {"odd", "s40n3p04", false},
    {"filter", "f00n2c08", false},       {"filter", "f01n2c08", false},
    {"filter", "f02n2c08", false},       {"filter", "f03n2c08", false},
    {"filter", "f04n2c08", false},       {"zlib", "z00n2c08", false},
    {"zlib", "z09n2c08", false},         {"transparency", "tp1n3p08", true},
    {"transparency", "tp0n3p08", false}, {"transparency", "tm3n3p02", true},
};

Bytes Read(const SuiteFile& f) {
  return codectest::ReadFile(kSuite + f.folder + "/" + f.name + ".png");
}

// B, G, R, A blended over white, rounded, as the decoder does for targets without alpha.
Picture OverWhite(const Picture& bgra) {
  Picture p{bgra.w, bgra.h, 3, std::vector<uint8_t>(size_t(bgra.w) * bgra.h * 3)};
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x)
      for (int k = 0; k < 3; ++k) {
        const int a = bgra.At(x, y)[3];
        p.At(x, y)[k] = uint8_t((bgra.At(x, y)[k] * a + 255 * (255 - a) + 127) / 255);
      }
  return p;
}

TEST(EndToEndPng, SuiteFilesMatchLibpng) {
  Codecs codecs;
  for (const SuiteFile& f : kFiles) {
    SCOPED_TRACE(f.name);
    Bytes file = Read(f);
    ASSERT_FALSE(file.empty());
    const Picture withAlpha = PngClassic(file, true);
    ASSERT_GT(withAlpha.w, 0);

    const CodecImageInfo info = InfoOf(codecs, file);
    EXPECT_EQ(info.format, CodecFormatPng);
    EXPECT_EQ(info.width, withAlpha.w);
    EXPECT_EQ(info.height, withAlpha.h);

    // 24-bit rows: alpha blended over white.
    CodecStatus st = -1;
    const Picture bgr = DecodeBgr(codecs, file, 0, 0, &st);
    ASSERT_EQ(st, CodecOk);
    const Diff d = Compare(bgr, f.alpha ? OverWhite(withAlpha) : PngClassic(file, false));
    EXPECT_LE(d.max, f.alpha ? 1 : 0);

    // 32-bit rows keep the file's alpha.
    OwnedImage bgra(CodecPixelBgra32, withAlpha.w, withAlpha.h, 4);
    ASSERT_EQ(DecodeInto(codecs, file, bgra), CodecOk);
    EXPECT_EQ(Compare(bgra.Packed(4), withAlpha, 4).max, 0);
  }
}

TEST(EndToEndPng, GreyFilesGiveTheirLevelsAsGreyRows) {
  Codecs codecs;
  for (const char* name : {"basn0g08", "basn0g16"}) {
    SCOPED_TRACE(name);
    Bytes file = codectest::ReadFile(kSuite + (name[3] == 'i' ? "interlacing/" : "basic/") + name + ".png");
    const Picture want = PngClassic(file, false);
    OwnedImage grey(CodecPixelGrey8, want.w, want.h, 1);
    ASSERT_EQ(DecodeInto(codecs, file, grey), CodecOk);
    const Picture got = grey.Packed(1);
    int worst = 0;
    for (int y = 0; y < want.h; ++y)
      for (int x = 0; x < want.w; ++x) worst = std::max(worst, std::abs(got.At(x, y)[0] - want.At(x, y)[1]));
    EXPECT_EQ(worst, 0);
  }
}

TEST(EndToEndPng, OtherSizesStayNearAReferenceResize) {
  // The decoder reduces by picking one row and column of each block it shrinks, then the picture
  // is resampled to the asked size (stretched where the aspect ratio differs). On smooth content
  // (at most about 2 levels a pixel) that stays within the block's slope of an area average.
  Codecs codecs;
  const Picture photo = SmoothPhoto(120, 90);
  const Bytes plain = PngWrite(photo);
  ASSERT_FALSE(plain.empty());
  ExpectSizesNearAreaResize(codecs, plain, photo,
                            {{60, 45}, {40, 30}, {17, 13}, {100, 40}, {30, 80}, {119, 89}, {180, 135}});
}

TEST(EndToEndPng, EncodedFilesReadBackByLibpng) {
  Codecs codecs;
  const Picture photo = Photo(57, 31, 5);
  const Picture bgra = [&] {
    Picture p = ToChannels(photo, 4);
    for (int i = 0; i < p.w * p.h; ++i) p.px[size_t(i) * 4 + 3] = uint8_t(i * 7);
    return p;
  }();
  Picture rgb = photo;
  for (size_t i = 0; i < rgb.px.size(); i += 3) std::swap(rgb.px[i], rgb.px[i + 2]);
  Picture grey{photo.w, photo.h, 1, std::vector<uint8_t>(size_t(photo.w) * photo.h)};
  for (size_t i = 0; i < grey.px.size(); ++i) grey.px[i] = uint8_t(i * 5);

  const struct {
    const char* name;
    const Picture* picture;
    CodecPixelFormat imageFormat, output;
    bool alpha;
    const Picture* want;  // as libpng reads it back (B, G, R[, A])
  } cases[] = {
      {"bgr to bgr", &photo, CodecPixelBgr24, CodecPixelBgr24, false, &photo},
      {"rgb to bgr", &rgb, CodecPixelRgb24, CodecPixelBgr24, false, &photo},
      {"bgra to bgra", &bgra, CodecPixelBgra32, CodecPixelBgra32, true, &bgra},
      {"grey to grey", &grey, CodecPixelGrey8, CodecPixelGrey8, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file;
    ASSERT_EQ(Encode(codecs, *c.picture, c.imageFormat, CodecFormatPng, 0, c.output, &file), CodecOk);
    const Picture back = PngClassic(file, c.alpha);
    ASSERT_EQ(back.w, photo.w);
    ASSERT_EQ(back.h, photo.h);
    const Picture want = c.want != nullptr ? *c.want : ToChannels(grey, 3);
    EXPECT_EQ(Compare(back, want, c.alpha ? 4 : 3).max, 0);
  }
}

}  // namespace

namespace {

TEST(EndToEndPng, CutFilesAreErrorsThatStillHandOverTheRowsThatArrived) {
  Codecs codecs;
  Bytes whole;
  const Picture photo = Photo(48, 40);
  ASSERT_EQ(Encode(codecs, photo, CodecPixelBgr24, CodecFormatPng, 0, CodecPixelBgr24, &whole), CodecOk);
  ASSERT_GT(whole.size(), 100u);
  // IEND is the last 12 bytes; the compressed stream's own end sits just before it. Every row
  // arrived when only IEND is missing.
  const struct {
    const char* name;
    size_t cut;
    bool someRows;
  } cases[] = {
      {"no IEND", 12, true},
      {"cut before the image data checksum", 16, false},
      {"cut inside the image data", whole.size() / 2, false},
      {"cut after the header", whole.size() - 40, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file(whole.begin(), whole.end() - std::ptrdiff_t(c.cut));
    OwnedImage out(CodecPixelBgr24, photo.w, photo.h, 3);
    EXPECT_EQ(DecodeInto(codecs, file, out), CodecBadData);
    if (c.someRows) {
      EXPECT_EQ(Compare(Crop(out.Packed(3), 0, 0, photo.w, 1), Crop(photo, 0, 0, photo.w, 1)).max, 0);
    }
  }
  OwnedImage out(CodecPixelBgr24, photo.w, photo.h, 3);
  EXPECT_EQ(DecodeInto(codecs, whole, out), CodecOk);
}

}  // namespace
