// Every turn and mirror the public transform offers, applied to decoded files and held against
// the same pixels moved here by hand.
#include <gtest/gtest.h>

#include "codec/tests/CodecEndToEndUtil.h"

using namespace e2e;

namespace {

// The picture turned clockwise by angle, then mirrored in the turned frame (1 left-right, 2 top-bottom).
Picture Turned(const Picture& p, int angle, int flags) {
  // A quarter turn exchanges width and height, so a 13 x 7 picture becomes 7 x 13. The pixel count
  // stays the same, which is why the buffer can take the size of p.px.
  const bool swap = angle == 90 || angle == 270;
  Picture t{swap ? p.h : p.w, swap ? p.w : p.h, p.channels, std::vector<uint8_t>(p.px.size())};
  for (int y = 0; y < t.h; ++y)
    for (int x = 0; x < t.w; ++x) {
      // The loop walks the result and looks backwards for each source pixel, so every target pixel
      // is filled exactly once. The mirror is therefore undone first, in the turned frame, and the
      // turn after it; the other order would give a different picture for quarter turns.
      const int mx = (flags & 1) != 0 ? t.w - 1 - x : x, my = (flags & 2) != 0 ? t.h - 1 - y : y;
      int sx = mx, sy = my;
      // With a 13 x 7 source, target (0,0) reads source (0,6): the bottom left corner moves to the
      // top left, as a clockwise turn does.
      if (angle == 90) sx = my, sy = p.h - 1 - mx;
      if (angle == 180) sx = p.w - 1 - mx, sy = p.h - 1 - my;
      if (angle == 270) sx = p.w - 1 - my, sy = mx;
      std::copy_n(p.At(sx, sy), p.channels, t.At(x, y));
    }
  return t;
}

// w and h should be the file's own size, so that no resampling enters the comparison. A failed
// decode is recorded but does not stop the caller.
OwnedImage Decoded(Codecs& codecs, const Bytes& file, CodecPixelFormat format, int w, int h, int bpp) {
  OwnedImage image(format, w, h, bpp);
  EXPECT_EQ(DecodeInto(codecs, file, image), CodecOk);
  return image;
}

TEST(EndToEndOrientation, EveryTurnAndMirrorOfADecodedFile) {
  Codecs codecs;
  // An odd-sized picture, so that a swapped axis or an off-by-one edge shows.
  const Picture photo = Photo(13, 7, 21);
  const Bytes png = PngWrite(photo);
  Picture grey{photo.w, photo.h, 1, std::vector<uint8_t>(size_t(photo.w) * photo.h)};
  // The values wrap at 256, yet all 91 pixels differ because 9 is odd, so any misplaced pixel
  // shows.
  for (size_t i = 0; i < grey.px.size(); ++i) grey.px[i] = uint8_t(i * 9);
  const Bytes greyPng = PngWrite(grey);
  const struct {
    const char* name;
    const Bytes* file;
    CodecPixelFormat format;
    int bpp;
    const Picture* want;
  } sources[] = {
      {"bgr", &png, CodecPixelBgr24, 3, &photo},
      {"bgra", &png, CodecPixelBgra32, 4, nullptr},
      {"grey", &greyPng, CodecPixelGrey8, 1, &grey},
  };
  for (const auto& src : sources) {
    OwnedImage source = Decoded(codecs, *src.file, src.format, photo.w, photo.h, src.bpp);
    const Picture decoded = source.Packed(src.bpp);
    // The 4-channel source has no reference here, since photo carries no alpha.
    if (src.want != nullptr) {
      ASSERT_EQ(Compare(decoded, *src.want, src.bpp).max, 0) << src.name;
    }
    for (int angle : {0, 90, 180, 270}) {
      for (int flags = 0; flags < 4; ++flags) {
        SCOPED_TRACE(std::string(src.name) + " angle " + std::to_string(angle) + " flags " +
                     std::to_string(flags));
        const Picture want = Turned(decoded, angle, flags);
        OwnedImage target(src.format, want.w, want.h, src.bpp);
        const CodecRect from{0, 0, photo.w, photo.h}, to{0, 0, want.w, want.h};
        ASSERT_EQ(CodecTransformImage(codecs.m, &source.image, &target.image, &from, &to, angle, flags),
                  CodecOk);
        EXPECT_EQ(Compare(target.Packed(src.bpp), want, src.bpp).max, 0);
        // The rotate call takes no mirror flags, so it can only be held against the unmirrored
        // result.
        if (flags == 0) {
          OwnedImage right(src.format, want.w, want.h, src.bpp);
          ASSERT_EQ(CodecRotateImageRight(codecs.m, &source.image, &right.image, angle), CodecOk);
          EXPECT_EQ(Compare(right.Packed(src.bpp), want, src.bpp).max, 0);
        }
      }
    }
  }
}

TEST(EndToEndOrientation, TurnedCropOfADecodedJpeg) {
  // A cut of a decoded file, turned into a rectangle of a larger target: only that rectangle is
  // written, with the cut's pixels.
  Codecs codecs;
  codectest::TempDir dir;
  const std::string ppm = (dir.path / "in.ppm").string(), jpg = (dir.path / "in.jpg").string();
  WritePpm(ppm, Photo(64, 48, 2));
  ASSERT_TRUE(codectest::Shell("cjpeg -quality 90 -outfile " + jpg + " " + ppm));
  const Bytes file = codectest::ReadFile(jpg);
  // JPEG is lossy, so the expected pixels come from this decode and not from the generated photo.
  OwnedImage source = Decoded(codecs, file, CodecPixelBgr24, 64, 48, 3);
  const Picture decoded = source.Packed(3);
  const CodecRect cut{10, 5, 33, 22};  // 23 x 17
  OwnedImage target(CodecPixelBgr24, 30, 40, 3);
  const std::vector<uint8_t> before = target.bytes;
  // The sides are exchanged for the quarter turn, and a margin is left on all four sides of the 30
  // x 40 target.
  const CodecRect place{4, 6, 4 + 17, 6 + 23};
  ASSERT_EQ(CodecTransformImage(codecs.m, &source.image, &target.image, &cut, &place, 270, 2), CodecOk);
  // A 270 turn with a top-bottom mirror amounts to swapping x and y, so decoded pixel (10,5) lands
  // at (4,6).
  const Picture want = Turned(Crop(decoded, cut.left, cut.top, cut.right, cut.bottom), 270, 2);
  const Picture got = target.Packed(3);
  EXPECT_EQ(Compare(Crop(got, place.left, place.top, place.right, place.bottom), want).max, 0);
  // Outside the rectangle the target must still hold its 0xA5 fill.
  for (int y = 0; y < got.h; ++y)
    for (int x = 0; x < got.w; ++x) {
      if (x >= place.left && x < place.right && y >= place.top && y < place.bottom) continue;
      ASSERT_EQ(got.At(x, y)[0], 0xA5) << x << "," << y;
    }
}

}  // namespace
