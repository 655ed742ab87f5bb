// BMP files written by ImageMagick (and rewritten here as top-down and RLE4 files), decoded through
// the public calls and held against ImageMagick's reading of the same files; BMP files written
// through the public encode call read back the same way.
#include <gtest/gtest.h>

#include <cstring>

#include "codec/CodecDecode.h"
#include "codec/bmp/BmpComponents.h"
#include "codec/tests/CodecEndToEndUtil.h"

using namespace e2e;

namespace {

uint32_t U32(const Bytes& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, &b[at], 4);
  return v;
}
int32_t I32(const Bytes& b, size_t at) {
  int32_t v;
  std::memcpy(&v, &b[at], 4);
  return v;
}
uint16_t U16(const Bytes& b, size_t at) {
  uint16_t v;
  std::memcpy(&v, &b[at], 2);
  return v;
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  std::memcpy(&b[at], &v, 4);
}

// The same uncompressed file with its rows stored top row first (a negative height).
Bytes TopDown(const Bytes& file) {
  Bytes out = file;
  const uint32_t offset = U32(file, 10);
  const int32_t w = I32(file, 18), h = I32(file, 22);
  const size_t row = ((size_t(U16(file, 28)) * w + 31) / 32) * 4;
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(&out[offset + size_t(y) * row], &file[offset + size_t(h - 1 - y) * row], row);
  Put32(out, 22, uint32_t(-h));
  return out;
}

// An uncompressed 4-bit file rewritten with RLE4: runs of one colour, each row ended.
Bytes Rle4(const Bytes& file) {
  const uint32_t offset = U32(file, 10);
  const int32_t w = I32(file, 18), h = I32(file, 22);
  const size_t row = ((size_t(4) * w + 31) / 32) * 4;
  Bytes data;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* r = &file[offset + size_t(y) * row];
    for (int32_t x = 0; x < w;) {
      const int c = (r[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 15;
      int n = 1;
      while (x + n < w && n < 255 && ((r[(x + n) / 2] >> ((x + n) % 2 == 0 ? 4 : 0)) & 15) == c) ++n;
      data.push_back(uint8_t(n));
      data.push_back(uint8_t(c << 4 | c));
      x += n;
    }
    data.push_back(0);
    data.push_back(0);
  }
  data.push_back(0);
  data.push_back(1);
  Bytes out(file.begin(), file.begin() + offset);
  out.insert(out.end(), data.begin(), data.end());
  Put32(out, 2, uint32_t(out.size()));
  Put32(out, 30, 2);
  Put32(out, 34, uint32_t(data.size()));
  return out;
}

struct BmpCase {
  const char* name;
  const char* options;  // ImageMagick output options
  int bits;             // bit count the file must have
  int tolerance;        // against ImageMagick's reading
  int rewrite;          // 0 as written, 1 top-down, 2 RLE4
};

const BmpCase kFiles[] = {
    {"1-bit", "-colors 2 -type Palette -compress None BMP3:", 1, 0, 0},
    {"4-bit", "-colors 16 -type Palette -compress None BMP3:", 4, 0, 0},
    {"8-bit", "-colors 256 -type Palette -compress None BMP3:", 8, 0, 0},
    {"RLE8", "-colors 200 -type Palette -compress RLE BMP3:", 8, 0, 0},
    {"RLE4", "-colors 16 -type Palette -compress None BMP3:", 4, 0, 2},
    // 5-6-5 and 5-5-5 fields are widened by shifting (248 for 31), ImageMagick scales them.
    {"16-bit 565", "-define bmp:subtype=RGB565 BMP:", 16, 8, 0},
    {"16-bit 555", "-define bmp:subtype=RGB555 BMP:", 16, 8, 0},
    {"24-bit", "BMP3:", 24, 0, 0},
    {"32-bit", "-type TrueColorAlpha BMP:", 32, 0, 0},
    {"24-bit top-down", "BMP3:", 24, 0, 1},
    {"8-bit top-down", "-colors 256 -type Palette -compress None BMP3:", 8, 0, 1},
};

struct Fixture {
  Bytes file;
  Picture want;  // ImageMagick's reading, B, G, R
};

Fixture Make(const BmpCase& c, const Picture& photo) {
  codectest::TempDir dir;
  const std::string in = (dir.path / "in.ppm").string(), bmp = (dir.path / "out.bmp").string();
  const std::string ref = (dir.path / "ref.ppm").string();
  WritePpm(in, photo);
  Fixture f;
  if (!codectest::Shell(kImageMagick + " " + in + " " + c.options + bmp)) return f;
  f.file = codectest::ReadFile(bmp);
  if (f.file.size() < 54) return {};
  if (c.rewrite == 1) f.file = TopDown(f.file);
  if (c.rewrite == 2) f.file = Rle4(f.file);
  std::FILE* out = std::fopen(bmp.c_str(), "wb");
  std::fwrite(f.file.data(), 1, f.file.size(), out);
  std::fclose(out);
  if (!codectest::Shell(kImageMagick + " " + bmp + " -depth 8 " + ref)) return {};
  f.want = ReadPpm(ref);
  return f;
}

TEST(EndToEndBmp, FilesMatchImageMagick) {
  Codecs codecs;
  const Picture photo = Photo(37, 23, 11);  // an odd width: every row is padded
  for (const BmpCase& c : kFiles) {
    SCOPED_TRACE(c.name);
    Fixture f = Make(c, photo);
    ASSERT_FALSE(f.file.empty());
    ASSERT_EQ(U16(f.file, 28), c.bits) << "the fixture has the wanted depth";
    ASSERT_EQ(f.want.w, photo.w);

    const CodecImageInfo info = InfoOf(codecs, f.file);
    EXPECT_EQ(info.format, CodecFormatBmp);
    EXPECT_EQ(info.width, photo.w);
    EXPECT_EQ(info.height, photo.h);
    EXPECT_EQ(info.bitsPerPixel, c.bits);

    CodecStatus st = -1;
    const Picture got = DecodeBgr(codecs, f.file, 0, 0, &st);
    ASSERT_EQ(st, CodecOk);
    EXPECT_LE(Compare(got, f.want).max, c.tolerance);

    // 32-bit rows: the same colours, opaque.
    OwnedImage bgra(CodecPixelBgra32, photo.w, photo.h, 4);
    ASSERT_EQ(DecodeInto(codecs, f.file, bgra), CodecOk);
    const Picture four = bgra.Packed(4);
    EXPECT_LE(Compare(four, f.want).max, c.tolerance);
    int minAlpha = 255;
    for (int i = 0; i < four.w * four.h; ++i) minAlpha = std::min<int>(minAlpha, four.px[size_t(i) * 4 + 3]);
    EXPECT_EQ(minAlpha, 255);

    OwnedImage grey(CodecPixelGrey8, photo.w, photo.h, 1);
    ASSERT_EQ(DecodeInto(codecs, f.file, grey), CodecOk);
    EXPECT_LE(LumaError(grey.Packed(1), got), 2) << "grey rows";
  }
}

TEST(EndToEndBmp, OtherSizesStayNearAReferenceResize) {
  Codecs codecs;
  const Picture photo = SmoothPhoto(96, 64);
  Fixture f = Make(kFiles[7], photo);
  ASSERT_FALSE(f.file.empty());
  ExpectSizesNearAreaResize(codecs, f.file, photo, {{48, 32}, {30, 20}, {50, 20}, {150, 100}});
}

TEST(EndToEndBmp, EncodedFilesReadBackByImageMagick) {
  Codecs codecs;
  const Picture photo = Photo(29, 17, 4);
  Picture grey{photo.w, photo.h, 1, std::vector<uint8_t>(size_t(photo.w) * photo.h)};
  for (size_t i = 0; i < grey.px.size(); ++i) grey.px[i] = uint8_t(i * 3);
  const Picture bgra = ToChannels(photo, 4);
  const struct {
    const char* name;
    const Picture* picture;
    CodecPixelFormat imageFormat, output;
    int bits;
  } cases[] = {
      {"bgr to 24-bit", &photo, CodecPixelBgr24, CodecPixelBgr24, 24},
      {"bgra to 32-bit", &bgra, CodecPixelBgra32, CodecPixelBgra32, 32},
      {"bgra to 24-bit", &bgra, CodecPixelBgra32, CodecPixelBgr24, 24},
      {"grey to 8-bit", &grey, CodecPixelGrey8, CodecPixelGrey8, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file;
    ASSERT_EQ(Encode(codecs, *c.picture, c.imageFormat, CodecFormatBmp, 0, c.output, &file), CodecOk);
    ASSERT_GE(file.size(), 54u);
    EXPECT_EQ(U16(file, 28), c.bits);
    codectest::TempDir dir;
    const std::string bmp = (dir.path / "e.bmp").string(), ref = (dir.path / "e.ppm").string();
    std::FILE* out = std::fopen(bmp.c_str(), "wb");
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
    ASSERT_TRUE(codectest::Shell(kImageMagick + " " + bmp + " -depth 8 " + ref));
    const Picture back = ReadPpm(ref);
    EXPECT_EQ(Compare(back, c.picture == &grey ? ToChannels(grey, 3) : photo).max, 0) << "top row first";
  }
}

TEST(EndToEndBmp, PaletteRowsIntoPlanarYuvUseTheFilePalette) {
  // Palette rows into a YUV row format go through a general converter, which reads the palette
  // the session hands on: every index of a 4- or 8-bit file, with the file's colours.
  Codecs codecs;
  const Picture photo = Photo(37, 23, 11);
  for (int index : {1, 2}) {
    SCOPED_TRACE(kFiles[index].name);
    Fixture f = Make(kFiles[index], photo);
    ASSERT_FALSE(f.file.empty());
    CodecStream* stream = CodecStreamOpenMemory(f.file.data(), int32_t(f.file.size()));
    CodecSession* s = nullptr;
    ASSERT_EQ(CodecSessionOpenDecoder(codecs.m, stream, 0, &s), CodecOk);
    const int32_t yuv444 = 21, topFirst = 1;
    ASSERT_EQ(CodecSessionSetProperty(s, CodecPropOutputRowFormat, &yuv444, 4), CodecOk);
    ASSERT_EQ(CodecSessionSetProperty(s, CodecPropBmpFlip, &topFirst, 4), CodecOk);
    const int w = photo.w, h = photo.h;
    std::vector<uint8_t> plane[3];
    for (auto& p : plane) p.assign(size_t(w) * h, 0);
    uint8_t* planes[3] = {plane[0].data(), plane[1].data(), plane[2].data()};
    const int32_t pitches[3] = {w, w, w};
    int32_t first = 0, count = h;
    ASSERT_EQ(CodecSessionReadRows(s, planes, pitches, &first, &count), CodecOk);
    CodecSessionClose(s);
    CodecStreamClose(stream);
    int worst = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* c = f.want.At(x, y);
        const int luma = int(std::lround(0.299 * c[2] + 0.587 * c[1] + 0.114 * c[0]));
        worst = std::max(worst, std::abs(plane[0][size_t(y) * w + x] - luma));
      }
    EXPECT_LE(worst, 2);
  }
}

}  // namespace
