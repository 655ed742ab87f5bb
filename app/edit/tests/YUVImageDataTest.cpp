#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/edit/YUVImageData.h"
#include "codec/facade/ImageIOTools.h"
#include "foundation/AppAutoPtr.h"

namespace {

using namespace MyApp;

CAppAutoPtr<CImageData> Bitmap(int32_t w, int32_t h, uint8_t b, uint8_t g, uint8_t r) {
  const uint64_t stride = CImageData::RowBytes(24, static_cast<uint32_t>(w));
  const size_t size = 40 + static_cast<size_t>(stride) * static_cast<size_t>(h);
  auto* block = static_cast<uint8_t*>(std::calloc(1, size));
  InitBitmapInfoHeader(block, w, h, 24);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = block + 40 + stride * static_cast<uint64_t>(y) + 3 * static_cast<uint64_t>(x);
      p[0] = b, p[1] = g, p[2] = r;
    }
  CAppAutoPtr<CImageData> image(new CImageData());
  image->Attach(block, static_cast<uint32_t>(size), w, h, 1, 0);
  return image;
}

TEST(YUVImage, ColoursRoundTripAndOddEdgesAreDropped) {
  struct Case {
    uint8_t b, g, r;
    uint8_t y, u, v;  // from the fixed-point rule
  };
  const Case cases[] = {{0, 0, 0, 0, 128, 128}, {255, 255, 255, 255, 128, 128}, {0, 0, 255, 76, 85, 255}};
  for (const Case& c : cases) {
    auto bmp = Bitmap(7, 5, c.b, c.g, c.r);
    CAppAutoPtr<CYUVImageData> yuv(new CYUVImageData());
    ASSERT_EQ(yuv->FromImageData(bmp.Get()), S_OK);
    const KVX_Image* img = yuv->Image();
    EXPECT_EQ(img->format, static_cast<uint32_t>(KVX_FMT_YUYV));
    EXPECT_EQ(img->width, 6);
    EXPECT_EQ(img->height, 4);
    EXPECT_EQ(img->pitch[0], 12);
    EXPECT_EQ(img->plane[0][0], c.y);
    EXPECT_EQ(img->plane[0][1], c.u);
    EXPECT_EQ(img->plane[0][3], c.v);
    CImageData* back = nullptr;
    ASSERT_EQ(yuv->YUVToRGB(&back), S_OK);
    SIZE s{};
    back->GetSize(&s);
    EXPECT_EQ(s.cx, 6);
    const uint8_t* px = static_cast<const uint8_t*>(back->GetData()) + 40;
    EXPECT_NEAR(px[0], c.b, 2);
    EXPECT_NEAR(px[1], c.g, 2);
    EXPECT_NEAR(px[2], c.r, 2);
    back->Release();

    CAppAutoPtr<CYUVImageData> copy(new CYUVImageData());
    ASSERT_EQ(copy->SetOffScreenYUV(img), S_OK);
    EXPECT_EQ(std::memcmp(copy->Image()->plane[0], img->plane[0], 48), 0);
    EXPECT_NE(copy->Image()->plane[0], img->plane[0]);
  }
}

// Every row, of small pictures and of those large enough to be converted in two parts, the middle
// rows too, holds the fixed-point rule's samples of its own pixels.
TEST(YUVImage, EveryRowFollowsTheRuleAtEverySize) {
  const SIZE sizes[] = {{9, 7}, {64, 127}, {130, 128}, {301, 259}, {1031, 1025}};
  for (const SIZE& size : sizes) {
    auto bmp = Bitmap(size.cx, size.cy, 0, 0, 0);
    auto* px = static_cast<uint8_t*>(bmp->GetData()) + 40;
    const uint64_t stride = CImageData::RowBytes(24, static_cast<uint32_t>(size.cx));
    uint32_t seed = 12345;
    for (uint64_t i = 0; i < stride * static_cast<uint64_t>(size.cy); ++i) {
      seed = seed * 1103515245u + 12345u;
      px[i] = static_cast<uint8_t>(seed >> 16);
    }
    CAppAutoPtr<CYUVImageData> yuv(new CYUVImageData());
    ASSERT_EQ(yuv->FromImageData(bmp.Get()), S_OK);
    const KVX_Image* img = yuv->Image();
    ASSERT_EQ(img->height, size.cy & ~1);
    auto clamp = [](int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
    int64_t wrong = 0;
    for (int32_t y = 0; y < img->height; ++y)
      for (int32_t x = 0; x < img->width; x += 2) {
        const uint8_t* p = px + stride * static_cast<uint64_t>(y) + 3 * static_cast<uint64_t>(x);
        const int32_t y0 = (4899 * p[2] + 9617 * p[1] + 1868 * p[0] + 8192) >> 14;
        const int32_t y1 = (4899 * p[5] + 9617 * p[4] + 1868 * p[3] + 8192) >> 14;
        const int32_t u =
            clamp(((((p[0] - y0) * 9241 + 8192) >> 14) + (((p[3] - y1) * 9241 + 8192) >> 14) + 256) >> 1);
        const int32_t v =
            clamp(((((p[2] - y0) * 11682 + 8192) >> 14) + (((p[5] - y1) * 11682 + 8192) >> 14) + 256) >> 1);
        const uint8_t* q =
            img->plane[0] + static_cast<size_t>(y) * static_cast<size_t>(img->pitch[0]) + x * 2;
        wrong += q[0] != y0 || q[1] != u || q[2] != y1 || q[3] != v;
      }
    EXPECT_EQ(wrong, 0) << size.cx << "x" << size.cy;
  }
}

// A photo-sized result made without its pixels (its pages made present on a thread of its own):
// written and read back whole, made again at another size, and let go at once, each while that
// thread may still run.
TEST(YUVImage, ResultsMadeWithoutTheirPixelsAreWholeAndGoAtOnce) {
  struct Shape {
    int32_t width, height;
  };
  for (const Shape& shape : {Shape{3000, 2000}, Shape{4000, 3000}, Shape{640, 480}}) {
    KVX_Image source{};
    source.format = KVX_FMT_YUYV;
    source.width = shape.width;
    source.height = shape.height;
    source.pitch[0] = shape.width * 2;
    uint8_t sample = 0;
    source.plane[0] = &sample;  // only the shape is read
    CAppAutoPtr<CYUVImageData> result(new CYUVImageData());
    ASSERT_EQ(result->SetOffScreenYUV(&source, false), S_OK);
    const size_t bytes = static_cast<size_t>(shape.height) * static_cast<size_t>(source.pitch[0]);
    KVX_Image* image = result->Image();
    EXPECT_EQ(image->width, shape.width);
    EXPECT_EQ(image->height, shape.height);
    for (size_t i = 0; i < bytes; i += 4093) image->plane[0][i] = static_cast<uint8_t>(i % 251);
    for (size_t i = 0; i < bytes; i += 4093)
      ASSERT_EQ(image->plane[0][i], static_cast<uint8_t>(i % 251)) << i;
    source.width /= 2, source.pitch[0] /= 2;  // made again: the last one's pages go first
    ASSERT_EQ(result->SetOffScreenYUV(&source, false), S_OK);
    EXPECT_EQ(result->Image()->width, shape.width / 2);
  }
}

TEST(YUVImage, RefusesWhatItCannotRead) {
  CAppAutoPtr<CYUVImageData> yuv(new CYUVImageData());
  EXPECT_EQ(yuv->FromImageData(nullptr), E_FAIL);
  CAppAutoPtr<CImageData> empty(new CImageData());
  EXPECT_EQ(yuv->FromImageData(empty.Get()), E_FAIL);
  // A header that claims more rows than the block holds.
  auto bmp = Bitmap(8, 8, 1, 2, 3);
  CAppAutoPtr<CImageData> cut(new CImageData());
  cut->SetData(bmp->GetData(), 40 + 24 * 4, 8, 8);
  EXPECT_EQ(yuv->FromImageData(cut.Get()), E_FAIL);
  EXPECT_EQ(yuv->Image()->plane[0], nullptr);
}

}  // namespace

namespace {

CAppAutoPtr<CImageData> NoiseBitmap(int32_t w, int32_t h, uint32_t seed) {
  auto bmp = Bitmap(w, h, 0, 0, 0);
  auto* px = static_cast<uint8_t*>(bmp->GetData()) + 40;
  const uint64_t stride = CImageData::RowBytes(24, static_cast<uint32_t>(w));
  for (uint64_t i = 0; i < stride * static_cast<uint64_t>(h); ++i) {
    seed = seed * 1103515245u + 12345u;
    px[i] = static_cast<uint8_t>(seed >> 16);
  }
  return bmp;
}

}  // namespace

// A working image made a band of rows at a time is the one made of the whole picture: odd widths
// and heights (the last row or column left out), bands of one row, of two, larger than the picture,
// and a last band that is shorter.
TEST(YUVImage, MadeFromBandsEqualsMadeWhole) {
  struct Case {
    int32_t w, h, band;
  };
  const Case cases[] = {{9, 7, 1},     {9, 7, 2}, {10, 8, 64}, {301, 259, 64},
                        {130, 129, 3}, {2, 2, 2}, {33, 65, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " in bands of " + std::to_string(c.band));
    auto bmp = NoiseBitmap(c.w, c.h, static_cast<uint32_t>(c.w * 31 + c.h));
    CAppAutoPtr<CYUVImageData> whole(new CYUVImageData());
    ASSERT_EQ(whole->FromImageData(bmp.Get()), S_OK);
    const auto* rows = static_cast<const uint8_t*>(bmp->GetData()) + 40;
    const int64_t stride = static_cast<int64_t>(CImageData::RowBytes(24, static_cast<uint32_t>(c.w)));
    CAppAutoPtr<CYUVImageData> banded(new CYUVImageData());
    ASSERT_EQ(banded->Shape(c.w, c.h), S_OK);
    for (int32_t top = 0; top < c.h; top += c.band)
      ASSERT_TRUE(banded->PutBgrRows(top, rows + stride * top, stride, std::min(c.band, c.h - top)));
    const KVX_Image* a = whole->Image();
    const KVX_Image* b = banded->Image();
    ASSERT_EQ(b->width, a->width);
    ASSERT_EQ(b->height, a->height);
    ASSERT_EQ(b->pitch[0], a->pitch[0]);
    EXPECT_EQ(std::memcmp(a->plane[0], b->plane[0], static_cast<size_t>(a->pitch[0]) * a->height), 0);
  }
}

TEST(YUVImage, BandsOutsideThePictureAreRefused) {
  auto bmp = NoiseBitmap(8, 5, 7);
  const auto* rows = static_cast<const uint8_t*>(bmp->GetData()) + 40;
  CAppAutoPtr<CYUVImageData> banded(new CYUVImageData());
  EXPECT_EQ(banded->Shape(1, 5), E_FAIL);
  EXPECT_EQ(banded->Shape(8, 1), E_FAIL);
  ASSERT_EQ(banded->Shape(8, 5), S_OK);
  EXPECT_FALSE(banded->PutBgrRows(4, rows, 24, 2));  // one row past the picture
  EXPECT_FALSE(banded->PutBgrRows(-1, rows, 24, 1));
  EXPECT_TRUE(banded->PutBgrRows(4, rows, 24, 1));  // the odd last row: nothing to write
}
