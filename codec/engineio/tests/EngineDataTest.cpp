#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "codec/engineio/EngineData.h"

namespace {

using engineio::TakeBackChangedPixels;

struct Yuyv {
  Yuyv(int32_t w, int32_t h) : bytes(static_cast<size_t>(w) * 2 * static_cast<size_t>(h)) {
    image.format = KVX_FMT_YUYV;
    image.width = w, image.height = h;
    image.pitch[0] = w * 2;
    image.plane[0] = bytes.data();
  }
  std::vector<uint8_t> bytes;
  KVX_Image image{};
};

struct Rows {
  Rows(int32_t w, int32_t h, int32_t pitch) : bytes(static_cast<size_t>(pitch) * static_cast<size_t>(h)) {
    image.format = CodecPixelBgr24;
    image.width = w, image.height = h;
    image.pitch[0] = pitch;
    image.plane[0] = bytes.data();
  }
  std::vector<uint8_t> bytes;
  CodecImage image{};
};

// A retouch-like change: a few blocks, single luma samples and single chroma samples changed on a
// textured picture whose width is not a multiple of the 32-pixel run. Pairs whose chroma changed take
// the converter's colour; pixels whose luma alone changed keep their own colour moved by the change.
TEST(TakeBackChangedPixels, OnlyChangedPixelsTakenTheSameWithOrWithoutAConvertedPicture) {
  constexpr int32_t kW = 102, kH = 37, kPitch = 312;  // rows one pixel wider (an odd photo) and padded
  std::mt19937 random(7);
  Yuyv before(kW, kH), after(kW, kH);
  for (auto& b : before.bytes) b = static_cast<uint8_t>(random());
  after.bytes = before.bytes;
  for (int32_t y = 5; y < 12; ++y)
    for (int32_t x = 40; x < 80; ++x) after.bytes[static_cast<size_t>(y * kW * 2 + x)] ^= 0x11;
  after.bytes[static_cast<size_t>(12 * kW * 2 + 2 * 91)] ^= 1;      // luma of pixel 91, below the block
  after.bytes[static_cast<size_t>(20 * kW * 2 + 2 * 10)] ^= 1;      // luma of pixel 10 only
  after.bytes[static_cast<size_t>(30 * kW * 2 + 2 * 50 + 1)] ^= 1;  // chroma of pixels 50 and 51
  after.bytes[static_cast<size_t>(36 * kW * 2 + 2 * 101)] ^= 1;     // the last pixel of the last row

  // The reference: the whole retouched picture through the converter.
  Rows whole(kW + 1, kH, kPitch);
  CodecImage yuyv{};
  yuyv.format = engineio::kCodecYuyvFullRange;
  yuyv.width = kW, yuyv.height = kH, yuyv.pitch[0] = kW * 2, yuyv.plane[0] = after.bytes.data();
  const CodecRect all{0, 0, kW, kH};
  ASSERT_EQ(CodecTransformImage(nullptr, &yuyv, &whole.image, &all, &all, 0, 0), CodecOk);

  Rows photo(kW + 1, kH, kPitch);
  for (auto& b : photo.bytes) b = static_cast<uint8_t>(random());
  Rows byRow = photo, given = photo;
  byRow.image.plane[0] = byRow.bytes.data();
  given.image.plane[0] = given.bytes.data();
  const int64_t taken = TakeBackChangedPixels(before.image, after.image, byRow.image);
  EXPECT_EQ(TakeBackChangedPixels(before.image, after.image, given.image, &whole.image), taken);
  EXPECT_EQ(byRow.bytes, given.bytes);

  int64_t expected = 0;
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW + 1; ++x) {
      const uint8_t* a = after.bytes.data() + y * kW * 2 + (x & ~1) * 2;
      const uint8_t* b = before.bytes.data() + y * kW * 2 + (x & ~1) * 2;
      const bool chroma = x < kW && (a[1] != b[1] || a[3] != b[3]);
      const int32_t luma = x < kW ? a[(x & 1) * 2] - b[(x & 1) * 2] : 0;
      const size_t at = static_cast<size_t>(y * kPitch + x * 3);
      // A changed chroma takes the converter's colour; a changed luma alone moves the pixel's own.
      uint8_t want[3];
      for (int32_t c = 0; c < 3; ++c)
        want[c] = chroma ? whole.bytes[at + c]
                         : static_cast<uint8_t>(std::clamp(photo.bytes[at + c] + luma, 0, 255));
      ASSERT_EQ(std::memcmp(byRow.bytes.data() + at, want, 3), 0) << x << "," << y;
      expected += chroma || luma != 0;
    }
  EXPECT_EQ(taken, expected);
  EXPECT_EQ(expected, 7 * 20 + 1 + 1 + 2 + 1);  // bytes 40-79 of a row are pixels 20-39
  // Unchanged, nothing is taken or converted.
  EXPECT_EQ(TakeBackChangedPixels(before.image, before.image, photo.image), 0);
}

// A light blue iris pixel beside a white one shares one chroma pair with it in 4:2:2. An effect that
// brightens both (luma alone, as eye brightening and the luma of softening) leaves each its own hue
// and chroma; taking the pair's converted colour instead washed the blue out towards the white.
TEST(TakeBackChangedPixels, ALumaChangeAloneKeepsEachPixelsOwnColour) {
  Rows photo(2, 1, 6);
  const uint8_t blue[3] = {215, 185, 130}, white[3] = {240, 240, 240};  // B G R
  std::memcpy(photo.bytes.data(), blue, 3);
  std::memcpy(photo.bytes.data() + 3, white, 3);
  Yuyv before(2, 1);
  engineio::BgrRowsToYuyv(photo.bytes.data(), 6, before.bytes.data(), 4, 2, 1);
  Yuyv after = before;
  after.image.plane[0] = after.bytes.data();
  after.bytes[0] += 12, after.bytes[2] += 6;  // both lumas raised, the pair's chroma as it was
  ASSERT_EQ(TakeBackChangedPixels(before.image, after.image, photo.image), 2);
  for (int32_t c = 0; c < 3; ++c) {
    EXPECT_EQ(photo.bytes[static_cast<size_t>(c)], std::min(blue[c] + 12, 255)) << c;
    EXPECT_EQ(photo.bytes[static_cast<size_t>(3 + c)], std::min(white[c] + 6, 255)) << c;
  }
}

// The vector conversion against the pair-by-pair rule: every width up to a few steps of sixteen
// (the sixteen- and eight-pixel steps and the plain tail), the colours at the ends of the chroma
// range (pure red and blue pairs, whose V and U pass 255 before the clamp), random pixels; nothing
// past the row's pairs is written.
TEST(BgrRowsToYuyv, VectorRowsGiveThePlainRowsBytes) {
  std::mt19937 random(9);
  const uint8_t ends[][3] = {{0, 0, 255},     {255, 0, 0}, {0, 255, 0},
                             {255, 255, 255}, {0, 0, 0},   {255, 0, 255}};
  for (int32_t width = 0; width <= 70; ++width) {
    constexpr int32_t kRows = 3;
    const int64_t pitch = width * 3 + 5, out = width * 2 + 6;
    std::vector<uint8_t> bgr(static_cast<size_t>(pitch * kRows));
    for (size_t i = 0; i < bgr.size(); ++i) bgr[i] = static_cast<uint8_t>(random());
    for (int32_t x = 0; x < width; ++x)  // the first row all ends, a pair of one colour at a time
      std::memcpy(bgr.data() + 3 * x, ends[(x / 2) % 6], 3);
    std::vector<uint8_t> fast(static_cast<size_t>(out * kRows), 0xA5), plain = fast;
    engineio::BgrRowsToYuyv(bgr.data(), pitch, fast.data(), out, width, kRows, false);
    engineio::BgrRowsToYuyv(bgr.data(), pitch, plain.data(), out, width, kRows, true);
    EXPECT_EQ(fast, plain) << width;
    for (int32_t y = 0; y < kRows; ++y)
      for (int64_t b = (width & ~1) * 2; b < out; ++b)
        EXPECT_EQ(fast[static_cast<size_t>(y * out + b)], 0xA5);
  }
}

// The vector compare and take against the pair-by-pair form: widths that end in every part of a
// sixteen- and eight-pixel step, changes at a row's first and last pair, lone luma and chroma samples,
// sparse to dense changes; every byte of the padded rows and the count the same.
TEST(TakeBackChangedPixels, VectorKernelsTakeWhatThePairByPairFormTakes) {
  std::mt19937 random(3);
  enum Change { kNone, kFirstPair, kLastPair, kChromaOnly, kSecondLumaOnly, kSparse, kHalf, kAll };
  for (int32_t w : {2, 6, 14, 16, 18, 30, 32, 34, 46, 62, 64, 66, 98})
    for (Change change : {kNone, kFirstPair, kLastPair, kChromaOnly, kSecondLumaOnly, kSparse, kHalf, kAll})
      for (bool withConverted : {false, true}) {
        constexpr int32_t kH = 5;
        const int32_t pitch = w * 3 + 7;
        Yuyv before(w, kH), after(w, kH);
        for (auto& b : before.bytes) b = static_cast<uint8_t>(random());
        after.bytes = before.bytes;
        for (int32_t y = 0; y < kH; ++y) {
          uint8_t* row = after.bytes.data() + static_cast<size_t>(y) * w * 2;
          const int32_t mid = (w / 4) * 2;  // an even column inside the row
          switch (change) {
            case kNone:
              break;
            case kFirstPair:
              row[y % 4] ^= 1;
              break;
            case kLastPair:
              row[(w - 2) * 2 + y % 4] ^= 4;
              break;
            case kChromaOnly:
              row[mid * 2 + 1 + 2 * (y % 2)] ^= 1;
              break;
            case kSecondLumaOnly:
              row[mid * 2 + 2] ^= 1;
              break;
            default: {
              const uint32_t odds = change == kSparse ? 20 : (change == kHalf ? 2 : 1);
              for (int32_t b = 0; b < w * 2; ++b)
                if (random() % odds == 0) row[b] ^= static_cast<uint8_t>(1 + random() % 255);
            }
          }
        }
        Rows whole(w, kH, pitch);
        for (auto& b : whole.bytes) b = static_cast<uint8_t>(random());
        Rows fast(w, kH, pitch);
        for (auto& b : fast.bytes) b = static_cast<uint8_t>(random());
        Rows plain = fast;
        plain.image.plane[0] = plain.bytes.data();
        const CodecImage* converted = withConverted ? &whole.image : nullptr;
        const int64_t n = TakeBackChangedPixels(before.image, after.image, fast.image, converted, false);
        EXPECT_EQ(n, TakeBackChangedPixels(before.image, after.image, plain.image, converted, true))
            << w << " " << change << " " << withConverted;
        EXPECT_EQ(fast.bytes, plain.bytes) << w << " " << change << " " << withConverted;
        if (change == kNone || change == kAll) {
          EXPECT_EQ(n == 0, change == kNone) << w << " " << change;
        }
      }
}

TEST(TakeBackChangedPixels, PicturesThatDoNotFitAreRefused) {
  Yuyv a(8, 4), b(10, 4), odd(8, 4);
  odd.image.width = 7;
  Rows rows(8, 4, 24), narrow(6, 4, 24);
  EXPECT_EQ(TakeBackChangedPixels(a.image, b.image, rows.image), -1);
  EXPECT_EQ(TakeBackChangedPixels(a.image, a.image, narrow.image), -1);
  EXPECT_EQ(TakeBackChangedPixels(odd.image, odd.image, rows.image), -1);
  CodecImage none = rows.image;
  none.plane[0] = nullptr;
  EXPECT_EQ(TakeBackChangedPixels(a.image, a.image, rows.image, &none), -1);
  EXPECT_EQ(TakeBackChangedPixels(a.image, a.image, rows.image), 0);
}

}  // namespace
