// TIFF files written by ImageMagick and tiffcp in their layouts and compressions, decoded through
// the public calls and held against libtiff's own RGBA reading; TIFF files written through the
// public encode call read back by libtiff.
#include <gtest/gtest.h>

#include "codec/tests/CodecEndToEndUtil.h"

using namespace e2e;

namespace {

// Each test drives the codec's public calls and takes libtiff's RGBA reading as the yardstick. For
// decoding, a table row gives a shell command, Fill puts the paths in, and the resulting TIFF is
// decoded as BGR, BGRA and grey rows. Expected pixels come from TiffDecode on the same file, so
// commands that reduce colours or compress lossily still allow an exact comparison. The resize
// test compares with an area resize of the source picture instead, and the encode test runs the
// other way, from memory to a file libtiff reads.
struct TiffCase {
  const char* name;
  const char* command;  // %c is ImageMagick, %i the input picture, %o the TIFF
  bool straightAlpha = false;
};

// The last three rows work through a side file next to the output: for row 13, %o.tmp.tif becomes
// 13f.tif.tmp.tif. The bottom-up row changes just the orientation tag (274) to 4, so the stored
// rows stay put and a reader has to flip them.
const TiffCase kFiles[] = {
    {"rgb", "%c %i -compress None %o"},
    {"rgb lzw", "%c %i -compress LZW %o"},
    {"rgb deflate", "%c %i -compress Zip %o"},
    {"rgb packbits", "%c %i -compress RLE %o"},
    {"rgb jpeg", "%c %i -compress JPEG -quality 92 %o"},
    {"rgb 16-bit", "%c %i -depth 16 -compress LZW %o"},
    {"grey", "%c %i -colorspace Gray -compress None %o"},
    {"grey 16-bit", "%c %i -colorspace Gray -depth 16 %o"},
    {"bilevel", "%c %i -threshold 50% -type Bilevel -compress Group4 %o"},
    {"palette", "%c %i -colors 64 -type Palette %o"},
    // ImageMagick stores straight (unassociated) alpha: the colours come back as they were.
    {"rgba, straight alpha", "%c %i -alpha set -channel A -evaluate set 60% +channel %o", true},
    {"tiles", "%c %i -define tiff:tile-geometry=16x16 -compress LZW %o"},
    {"strips of 3 rows", "%c %i -compress None %o.tmp.tif && tiffcp -r 3 -c lzw %o.tmp.tif %o"},
    {"planar", "%c %i -compress None %o.tmp.tif && tiffcp -p separate %o.tmp.tif %o"},
    {"bottom-up", "%c %i -compress None %o.tmp.tif && tiffset -s 274 4 %o.tmp.tif && cp %o.tmp.tif %o"},
};

// A percent sign before any other character is copied as it is, which keeps "50% " and "60% "
// intact in the commands.
std::string Fill(const char* cmd, const std::string& in, const std::string& out) {
  std::string s;
  for (const char* p = cmd; *p != 0; ++p) {
    if (p[0] == '%' && (p[1] == 'i' || p[1] == 'o' || p[1] == 'c')) {
      s += p[1] == 'i' ? in : p[1] == 'o' ? out : kImageMagick;
      // Steps over the letter; the loop's own increment steps over the percent sign.
      ++p;
    } else {
      s += *p;
    }
  }
  return s;
}

TEST(EndToEndTiff, FilesMatchLibtiff) {
  Codecs codecs;
  codectest::TempDir dir;
  const std::string in = (dir.path / "in.ppm").string();
  // 45x29 divides evenly by neither 16 nor 3 rows: the tiled file gets 3x2 tiles with 13 pixels
  // used in the last column and row, and the strip file ends with a strip of 2 rows.
  const Picture photo = Photo(45, 29, 13);
  WritePpm(in, photo);
  int n = 0;
  for (const TiffCase& c : kFiles) {
    SCOPED_TRACE(c.name);
    const std::string tif = (dir.path / (std::to_string(++n) + "f.tif")).string();
    ASSERT_TRUE(codectest::Shell(Fill(c.command, in, tif)));
    Bytes file = codectest::ReadFile(tif);
    Picture want = TiffDecode(tif);
    // A failed TiffDecode returns an empty picture of width 0, so this stops the test before
    // want.At is used.
    ASSERT_EQ(want.w, photo.w);
    // At 60% alpha (153) a colour of 200 would come back from libtiff as 120. Three bytes per
    // pixel are replaced; the alpha byte stays libtiff's.
    if (c.straightAlpha) {
      // libtiff's RGBA reading premultiplies; the file holds the picture's own colours.
      for (int y = 0; y < photo.h; ++y)
        for (int x = 0; x < photo.w; ++x) std::copy_n(photo.At(x, y), 3, want.At(x, y));
    }

    const CodecImageInfo info = InfoOf(codecs, file);
    EXPECT_EQ(info.format, CodecFormatTiff);
    EXPECT_EQ(info.width, photo.w);
    EXPECT_EQ(info.height, photo.h);

    CodecStatus st = -1;
    const Picture got = DecodeBgr(codecs, file, 0, 0, &st);
    ASSERT_EQ(st, CodecOk);
    EXPECT_EQ(Compare(got, want).max, 0);

    OwnedImage bgra(CodecPixelBgra32, photo.w, photo.h, 4);
    ASSERT_EQ(DecodeInto(codecs, file, bgra), CodecOk);
    // Four channels here, so alpha is compared too; the BGR comparison above leaves it out.
    EXPECT_EQ(Compare(bgra.Packed(4), want, 4).max, 0);

    OwnedImage grey(CodecPixelGrey8, photo.w, photo.h, 1);
    ASSERT_EQ(DecodeInto(codecs, file, grey), CodecOk);
    // Luma is computed from the decoded BGR picture, with two levels of slack for rounding.
    EXPECT_LE(LumaError(grey.Packed(1), got), 2) << "grey rows";
  }
}

TEST(EndToEndTiff, OtherSizesStayNearAReferenceResize) {
  Codecs codecs;
  codectest::TempDir dir;
  const std::string in = (dir.path / "in.ppm").string(), tif = (dir.path / "s.tif").string();
  // At 90x60, the sizes below cover an exact half and third, a near-half with uneven steps
  // (47x31), a changed aspect ratio (60x20) and an enlargement by 1.5 (135x90).
  const Picture photo = SmoothPhoto(90, 60);
  WritePpm(in, photo);
  ASSERT_TRUE(codectest::Shell(kImageMagick + " " + in + " -compress LZW " + tif));
  const Bytes file = codectest::ReadFile(tif);
  // The decoder keeps the aspect ratio and never enlarges: other sizes are resampled from the
  // size it settles on.
  ExpectSizesNearAreaResize(codecs, file, photo, {{45, 30}, {30, 20}, {47, 31}, {60, 20}, {135, 90}});
}

TEST(EndToEndTiff, EncodedFilesReadBackByLibtiff) {
  Codecs codecs;
  codectest::TempDir dir;
  const Picture photo = Photo(31, 19, 8);
  // ToChannels repeats the last channel, so alpha equals red and varies by pixel. Getting the
  // plain photo back therefore shows that alpha did not scale the colours.
  const Picture bgra = ToChannels(photo, 4);
  Picture grey{photo.w, photo.h, 1, std::vector<uint8_t>(size_t(photo.w) * photo.h)};
  // Wraps modulo 256: index 86 gives 258, stored as 2.
  for (size_t i = 0; i < grey.px.size(); ++i) grey.px[i] = uint8_t(i * 3);
  const struct {
    const char* name;
    const Picture* picture;
    CodecPixelFormat imageFormat, output;
  } cases[] = {
      {"bgr to rgb", &photo, CodecPixelBgr24, CodecPixelRgb24},
      {"bgr to bgr", &photo, CodecPixelBgr24, CodecPixelBgr24},
      {"bgra to rgb", &bgra, CodecPixelBgra32, CodecPixelRgb24},
      {"bgra to bgra, written as rgb", &bgra, CodecPixelBgra32, CodecPixelBgra32},
      {"grey to grey", &grey, CodecPixelGrey8, CodecPixelGrey8},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file;
    ASSERT_EQ(Encode(codecs, *c.picture, c.imageFormat, CodecFormatTiff, 0, c.output, &file), CodecOk);
    const std::string tif = (dir.path / (std::to_string(++n) + "e.tif")).string();
    // TiffDecode opens a path, so the encoded bytes go to disk first.
    std::FILE* out = std::fopen(tif.c_str(), "wb");
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
    const Picture back = TiffDecode(tif);
    ASSERT_EQ(back.w, photo.w);
    // libtiff returns grey as three equal channels, hence the widened grey picture as the
    // expectation.
    EXPECT_EQ(Compare(back, c.picture == &grey ? ToChannels(grey, 3) : photo).max, 0);
  }
}

}  // namespace
