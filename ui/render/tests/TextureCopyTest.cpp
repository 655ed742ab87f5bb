// Memory textures and their device copies on both drawing devices, the JPEG save, and the software
// device's nine-block, tiled and pixel-colour drawing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "codec/BuiltinRegistry.h"
#include "codec/CodecImageApi.h"
#include "codec/CodecManager.h"
#include "codec/CodecStream.h"
#include "codec/CodecTypes.h"
#include "platform/Graphics.h"
#include "ui/render/Textures.h"

namespace {

using namespace PubQuillon;

std::vector<uint32_t> ReadSurface(plat::GraphicsDevice* g, plat::GraphicsSurface* s) {
  std::vector<uint32_t> p(static_cast<size_t>(s->Width()) * s->Height());
  EXPECT_TRUE(g->ReadPixels(s, {0, 0, s->Width(), s->Height()}, reinterpret_cast<uint8_t*>(p.data()),
                            s->Width() * 4));
  return p;
}

std::vector<uint32_t> Pixels(const SystemTexture& t) {
  std::vector<uint32_t> p(static_cast<size_t>(t.width) * t.height);
  std::memcpy(p.data(), t.pixels.data(), t.pixels.size());
  return p;
}

// The devices to try: the software one, and the GL ES one where a context can be had (kept to the end
// of the process: the driver's teardown leaks).
std::vector<plat::GraphicsDevice*> Devices() {
  static std::unique_ptr<plat::GraphicsDevice> soft = plat::CreateSoftwareGraphics();
  static plat::GraphicsDevice* gl = plat::CreateGlesGraphics().release();
  std::vector<plat::GraphicsDevice*> d{soft.get()};
  if (gl) d.push_back(gl);
  return d;
}

// A 6 x 4 image of distinct opaque pixels, top row first.
std::vector<uint32_t> Image6x4() {
  std::vector<uint32_t> p(24);
  for (uint32_t i = 0; i < 24; ++i) p[i] = 0xFF000000u | (i * 10u) << 8 | (200u - i * 5u);
  return p;
}

TEST(TextureCopyTest, ARegionUpdateChangesOnlyItsRectangleOnEveryDevice) {
  const std::vector<uint32_t> image = Image6x4();
  const DibDescriptor dib{6, 4, reinterpret_cast<const uint8_t*>(image.data()), 24, 32};
  for (plat::GraphicsDevice* g : Devices()) {
    SCOPED_TRACE(g->IsHardware() ? "GL ES" : "software");
    TexturePair pair;
    ASSERT_EQ(CreateTextureFromDib(g, dib, kTextureTopDown | kTexturePremultiplied, &pair), 1);
    ASSERT_EQ(pair.system.width, 8);
    ASSERT_EQ(pair.device->Width(), 8);
    const std::vector<uint32_t> before = ReadSurface(g, pair.device.get());
    EXPECT_EQ(before, Pixels(pair.system));
    // 2 x 2 of half-transparent red, not premultiplied, bottom-up in memory, at image (1, 1).
    const uint32_t red[4] = {0x80FF0000u, 0x80FF0000u, 0x80FF0000u, 0x80FF0000u};
    const DibDescriptor patch{2, 2, reinterpret_cast<const uint8_t*>(red), 8, 32};
    ASSERT_EQ(UpdateTextureRegion(patch, 1, 1, 0, g, &pair), 1);
    const std::vector<uint32_t> after = ReadSurface(g, pair.device.get());
    EXPECT_EQ(after, Pixels(pair.system));
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 0; x < 8; ++x) {
        const bool inside = x >= 2 && x < 4 && y >= 2 && y < 4;
        EXPECT_EQ(after[static_cast<size_t>(y) * 8 + x],
                  inside ? 0x80800000u : before[static_cast<size_t>(y) * 8 + x])
            << x << "," << y;
      }
    // Cut to the texture: a patch reaching past the corner writes only its part inside.
    const uint32_t blue[9] = {0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu,
                              0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu};
    const DibDescriptor corner{3, 3, reinterpret_cast<const uint8_t*>(blue), 12, 32};
    ASSERT_EQ(UpdateTextureRegion(corner, 5, 4, kTextureTopDown, g, &pair), 1);
    const std::vector<uint32_t> cut = ReadSurface(g, pair.device.get());
    EXPECT_EQ(cut[5 * 8 + 6], 0xFF0000FFu);
    EXPECT_EQ(cut[5 * 8 + 7], 0xFF0000FFu);
    EXPECT_EQ(cut[4 * 8 + 7], after[4 * 8 + 7]);
    EXPECT_EQ(cut[5 * 8 + 5], after[5 * 8 + 5]);
    // Wholly outside, or a bitmap the conversion refuses: nothing is written.
    EXPECT_EQ(UpdateTextureRegion(corner, 8, 0, 0, g, &pair), 0);
    EXPECT_EQ(UpdateTextureRegion({3, 3, reinterpret_cast<const uint8_t*>(blue), 12, 16}, 0, 0, 0, g, &pair),
              0);
    EXPECT_EQ(ReadSurface(g, pair.device.get()), cut);
  }
}

TEST(TextureCopyTest, TheDeviceCopyIsMadeWhenAskedAndRefusedWhenItCannotMatch) {
  plat::GraphicsDevice* g = Devices()[0];
  SystemTexture t;
  const std::vector<uint32_t> image = Image6x4();
  ASSERT_TRUE(CreateSystemTextureFromDib({6, 4, reinterpret_cast<const uint8_t*>(image.data()), 24, 32},
                                         kTextureTopDown | kTextureNoBorder, &t));
  std::unique_ptr<plat::GraphicsSurface> copy;
  EXPECT_EQ(CopyTextureToDevicePool(g, false, t, &copy, nullptr), 0);  // none there, none asked for
  EXPECT_EQ(copy, nullptr);
  const plat::PixelRect part{4, 2, 9, 9};  // cut to (4, 2)-(6, 4)
  ASSERT_EQ(CopyTextureToDevicePool(g, true, t, &copy, &part), 1);
  const std::vector<uint32_t> p = ReadSurface(g, copy.get());
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 6; ++x)
      EXPECT_EQ(p[static_cast<size_t>(y) * 6 + x],
                x >= 4 && y >= 2 ? image[static_cast<size_t>(y) * 6 + x] : 0u);
  const plat::PixelRect outside{7, 0, 9, 2};
  EXPECT_EQ(CopyTextureToDevicePool(g, true, t, &copy, &outside), 0);
  auto other = g->CreateSurface(5, 4);
  EXPECT_EQ(CopyTextureToDevicePool(g, true, t, &other, nullptr), 0);  // another size
}

TEST(TextureCopyTest, ATextureMovesToAnotherDeviceWithItsPixels) {
  auto first = plat::CreateSoftwareGraphics();
  std::vector<plat::GraphicsDevice*> targets = Devices();
  auto second = plat::CreateSoftwareGraphics();
  targets[0] = second.get();
  const std::vector<uint32_t> image = Image6x4();
  for (plat::GraphicsDevice* to : targets) {
    auto texture = first->CreateSurfaceFromPixels(6, 4, reinterpret_cast<const uint8_t*>(image.data()), 24);
    ASSERT_NE(texture, nullptr);
    plat::GraphicsSurface* old = texture.get();
    EXPECT_EQ(MoveTextureToDevice(&texture, first.get(), first.get()), 1);
    EXPECT_EQ(texture.get(), old);  // already there
    ASSERT_EQ(MoveTextureToDevice(&texture, first.get(), to), 1);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(ReadSurface(to, texture.get()), image);
  }
  std::unique_ptr<plat::GraphicsSurface> none;
  EXPECT_EQ(MoveTextureToDevice(&none, first.get(), second.get()), 0);
}

// Reads a JPEG file back as blue, green, red.
std::vector<uint8_t> DecodeJpeg(const std::wstring& path, int32_t* w, int32_t* h) {
  CodecManager* manager = nullptr;
  CodecManagerCreate(CodecAllocator{}, &manager);
  CodecRegisterBuiltinComponents(manager, 3);
  std::vector<uint8_t> out;
  if (CodecStream* s = CodecStreamOpenFile(path.c_str(), CodecStreamModeRead)) {
    CodecImage image{CodecPixelBgr24, 0, 0, {0, 0, 0}, {nullptr, nullptr, nullptr}};
    if (CodecDecodeImage(manager, s, CodecFormatJpeg, &image) == CodecOk) {
      *w = image.width;
      *h = image.height;
      for (int32_t y = 0; y < image.height; ++y)
        out.insert(out.end(), image.plane[0] + static_cast<size_t>(y) * image.pitch[0],
                   image.plane[0] + static_cast<size_t>(y) * image.pitch[0] + image.width * 3);
      CodecImageFreePlanes(&image);
    }
    CodecStreamClose(s);
  }
  CodecManagerDestroy(manager);
  return out;
}

TEST(TextureCopyTest, AJpegSavedFromATextureDecodesToItsColours) {
  const char* tmp = std::getenv("TEST_TMPDIR");
  const std::filesystem::path folder =
      std::filesystem::path(tmp && *tmp ? tmp : std::filesystem::temp_directory_path().string()) /
      "jpeg-save";
  std::filesystem::create_directories(folder);
  // A smooth 32 x 24 picture; its lower half at alpha 128 (premultiplied), which the file shows at full
  // colour.
  std::vector<uint32_t> px(32 * 24);
  for (uint32_t y = 0; y < 24; ++y)
    for (uint32_t x = 0; x < 32; ++x) {
      const uint32_t b = 40 + x * 5, gr = 60 + y * 6, r = 180;
      px[y * 32 + x] = y < 12 ? 0xFF000000u | r << 16 | gr << 8 | b
                              : 0x80000000u | (r * 128 / 255) << 16 | (gr * 128 / 255) << 8 | (b * 128 / 255);
    }
  for (plat::GraphicsDevice* g : Devices()) {
    SCOPED_TRACE(g->IsHardware() ? "GL ES" : "software");
    auto texture = g->CreateSurfaceFromPixels(32, 24, reinterpret_cast<const uint8_t*>(px.data()), 128);
    ASSERT_NE(texture, nullptr);
    const std::wstring path = (folder / "saved.jpg").wstring();
    ASSERT_EQ(SaveImageAsJpeg(g, texture.get(), path), 1);
    int32_t w = 0, h = 0;
    const std::vector<uint8_t> bgr = DecodeJpeg(path, &w, &h);
    ASSERT_EQ(w, 32);
    ASSERT_EQ(h, 24);
    int worst = 0, total = 0;
    for (uint32_t y = 0; y < 24; ++y)
      for (uint32_t x = 0; x < 32; ++x) {
        const int want[3] = {static_cast<int>(40 + x * 5), static_cast<int>(60 + y * 6), 180};
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(bgr[(y * 32 + x) * 3 + c] - want[c]));
      }
    // Quality 100; the chroma is kept at half resolution, so the steep blue ramp parts a little.
    EXPECT_LE(worst, 12);
    EXPECT_LE(total, 32 * 24 * 3 * 2);
  }
  // No file where the folder is missing; no encoder for an unknown type.
  EXPECT_EQ(SaveImageAsJpeg(Devices()[0], Devices()[0]->CreateSurface(2, 2).get(),
                            (folder / "missing" / "x.jpg").wstring()),
            0);
  EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
  std::filesystem::remove_all(folder);
  EXPECT_EQ(GetEncoderClsid("image/jpeg"), 1);
  EXPECT_EQ(GetEncoderClsid("image/png"), 2);
  EXPECT_EQ(GetEncoderClsid("image/gif"), -1);
  EXPECT_EQ(GetEncoderClsid(nullptr), -1);
}

// ---- The software device's paths ----

TEST(SoftwarePathsTest, TheBitmapOfADibIsAlwaysPremultipliedByTheConversion) {
  auto g = plat::CreateSoftwareGraphics();
  const uint8_t pixel[4] = {200, 100, 50, 128};
  const DibDescriptor d{1, 1, pixel, 4, 32};
  auto bitmap = CreateGdipBitmapFromDib(g.get(), d, kTexturePremultiplied | kTextureNoBorder);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(ReadSurface(g.get(), bitmap.get()), std::vector<uint32_t>{0x80193264u});
  auto bordered = CreateGdipBitmapFromDib(g.get(), d, 0);
  ASSERT_NE(bordered, nullptr);
  EXPECT_EQ(bordered->Width(), 3);
}

// A 6 x 6 image: margins of 2 on every side, every pixel distinct.
std::unique_ptr<plat::GraphicsSurface> Frame6(plat::GraphicsDevice* g, std::vector<uint32_t>* px) {
  px->resize(36);
  for (uint32_t y = 0; y < 6; ++y)
    for (uint32_t x = 0; x < 6; ++x) (*px)[y * 6 + x] = 0xFF000000u | (y * 40u) << 8 | (x * 40u);
  return g->CreateSurfaceFromPixels(6, 6, reinterpret_cast<const uint8_t*>(px->data()), 24);
}

TEST(SoftwarePathsTest, ANineBlockKeepsCornersAndCentreAndRepeatsTheCentresEdgeInTheBands) {
  auto g = plat::CreateSoftwareGraphics();
  std::vector<uint32_t> src;
  auto image = Frame6(g.get(), &src);
  auto target = g->CreateSurface(12, 10);
  ASSERT_TRUE(image && target && g->BeginDraw(target.get()));
  DrawNineBlockGdip(g.get(), 0, 0, 2, 2, 2, 2, {0, 0, 12, 10}, image.get(), {});
  g->EndDraw();
  const std::vector<uint32_t> p = ReadSurface(g.get(), target.get());
  auto at = [&](int32_t x, int32_t y) { return p[static_cast<size_t>(y) * 12 + x]; };
  auto source = [&](int32_t x, int32_t y) { return src[static_cast<size_t>(y) * 6 + x]; };
  // Columns: 2 margin, 3 band, 2 centre, 3 band, 2 margin; rows: 2, 2, 2, 2, 2.
  EXPECT_EQ(at(0, 0), source(0, 0));
  EXPECT_EQ(at(11, 9), source(5, 5));
  EXPECT_EQ(at(5, 4), source(2, 2));  // the centre at its size
  EXPECT_EQ(at(6, 5), source(3, 3));
  // A band repeats the centre's first column, near enough (the half-texel strip about its centre).
  for (int32_t x = 2; x < 5; ++x) {
    const uint32_t v = at(x, 4), want = source(2, 2);
    EXPECT_LE(std::abs(static_cast<int>(v & 0xFF) - static_cast<int>(want & 0xFF)), 10) << x;
    EXPECT_EQ((v >> 8) & 0xFF, (want >> 8) & 0xFF) << x;
  }
  // Where the bands cross: the pixel beside the centre's top-left corner, (left - 1, top - 1).
  EXPECT_EQ(at(3, 3), source(1, 1));
  // A destination narrower than the given width shrinks the margins together and drops the bands.
  auto narrow = g->CreateSurface(4, 6);
  ASSERT_TRUE(g->BeginDraw(narrow.get()));
  DrawNineBlockGdip(g.get(), 8, 0, 2, 2, 2, 2, {0, 0, 4, 6}, image.get(), {});
  g->EndDraw();
  const std::vector<uint32_t> n = ReadSurface(g.get(), narrow.get());
  // Given 8 wide into 4: each margin of 2 takes 1 pixel (its two columns blended), the centre the rest.
  EXPECT_EQ(n[0], 0xFF000014u);
  EXPECT_EQ(n[3], 0xFF0000B4u);
}

TEST(SoftwarePathsTest, TilesShowTheMiddleCopyFromTheOffsetOn) {
  auto g = plat::CreateSoftwareGraphics();
  // A 2 x 2 tile held 3 x 3 times.
  const uint32_t tile[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
  std::vector<uint32_t> big(36);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 6; ++x) big[static_cast<size_t>(y) * 6 + x] = tile[(y % 2) * 2 + x % 2];
  auto image = g->CreateSurfaceFromPixels(6, 6, reinterpret_cast<const uint8_t*>(big.data()), 24);
  auto target = g->CreateSurface(7, 5);
  ASSERT_TRUE(image && target && g->BeginDraw(target.get()));
  DrawTiledGdip(g.get(), 0, 0, 1, 1, {0, 0, 7, 5}, image.get(), {}, 2, 2);
  g->EndDraw();
  const std::vector<uint32_t> p = ReadSurface(g.get(), target.get());
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 7; ++x)
      EXPECT_EQ(p[static_cast<size_t>(y) * 7 + x], tile[((y + 1) % 2) * 2 + (x + 1) % 2]) << x << "," << y;
}

TEST(SoftwarePathsTest, APixelColourFillsUnlessTransparentAndIsBlackWhenUnread) {
  auto g = plat::CreateSoftwareGraphics();
  const uint32_t px[2] = {0x00000000u, 0xFF123456u};
  auto image = g->CreateSurfaceFromPixels(2, 1, reinterpret_cast<const uint8_t*>(px), 8);
  auto target = g->CreateSurface(3, 1);
  ASSERT_TRUE(g->BeginDraw(target.get()));
  g->Clear({0, 0, 3, 1}, 0xFF808080u);
  FillRectWithPixelColour(g.get(), image.get(), {}, {0, 0, 1, 1}, -4, 0);  // (0, 0): transparent
  FillRectWithPixelColour(g.get(), image.get(), {}, {1, 0, 2, 1}, 1, 0);
  FillRectWithPixelColour(g.get(), image.get(), {}, {2, 0, 3, 1}, 9, 0);  // outside: black
  g->EndDraw();
  EXPECT_EQ(ReadSurface(g.get(), target.get()),
            (std::vector<uint32_t>{0xFF808080u, 0xFF123456u, 0xFF000000u}));
}

}  // namespace
