// The placement matrix, the block grid, the photo block manager and the photo viewer over a generated
// layer, drawn on the software device.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <set>

#include "platform/Text.h"
#include "platform/tests/TempDir.h"
#include "ui/display/ImageDsp.h"
#include "ui/display/ImageFileService.h"
#include "ui/display/PVMatrix.h"
#include "ui/display/PhotoViewer.h"
#include "ui/display/TextRenderer.h"
#include "ui/display/tests/PatternLayer.h"
#include "ui/render/RenderDevices.h"
#include "ui/window/tests/RenderScene.h"
#include "ui/window/tests/UiWindowFixture.h"

namespace uiwin {
namespace {

constexpr double kPi = std::numbers::pi;

TEST(PVMatrixTest, ComposeIsExactOnRightAnglesAndDecomposesBack) {
  PVMatrix m;
  m.Compose(1, 1, kPi / 2, 0, 0, 0);
  EXPECT_EQ(m.m11, 0.0);
  EXPECT_EQ(m.m22, 0.0);
  PVMatrix a, b;
  a.Compose(2, 3, -kPi / 2, 1, 2, 0);
  b.Compose(2, 3, 3 * kPi / 2, 1, 2, 0);
  EXPECT_EQ(a.m11, b.m11);
  EXPECT_EQ(a.m21, b.m21);
  PVMatrix c;
  c.Compose(2, 3, 0.5, 10, 20, 0);
  PVTransformParts p;
  c.Decompose(&p);
  EXPECT_NEAR(p.scaleX, 2, 1e-12);
  EXPECT_NEAR(p.scaleY, 3, 1e-12);
  EXPECT_NEAR(p.rotation, 0.5, 1e-12);
  EXPECT_EQ(p.tx, 10);
  EXPECT_EQ(p.ty, 20);
  EXPECT_EQ(p.skew, 0);
  EXPECT_EQ(p.mirror, 0);
  double x = 3, y = -4;
  c.TransformPoint(&x, &y);
  ASSERT_TRUE(c.InverseTransformPoint(&x, &y));
  EXPECT_NEAR(x, 3, 1e-9);
  EXPECT_NEAR(y, -4, 1e-9);
  double singular[9] = {1, 2, 0, 2, 4, 0, 0, 0, 1};
  EXPECT_FALSE(PVMatrix::Invert(singular, 3));
}

TEST(BlockGridTest, GridIndicesOverlapAndRotation) {
  EXPECT_EQ(GetBlockIndex(600, 300, 300, 260), 3);
  EXPECT_EQ(BlockColumns(600) * BlockRows(300), 6);
  const BlockLayout one = LayoutBlock(252, 252, 0, true);
  EXPECT_EQ(one.overlapped, (IntRect{0, 0, 252, 252}));
  const BlockLayout first = LayoutBlock(253, 252, 0, true), second = LayoutBlock(253, 252, 1, true);
  EXPECT_EQ(first.overlapped, (IntRect{0, 0, 253, 252}));  // texture 252 + 1 + 2 wide
  EXPECT_EQ(second.block, (IntRect{252, 0, 253, 252}));
  DPOINT t[4];
  BlockTexCoords(first.block, first.overlapped, t);
  EXPECT_DOUBLE_EQ(t[0].x, 1.0 / 255);
  EXPECT_DOUBLE_EQ(t[2].x, 253.0 / 255);
  EXPECT_EQ(RotateRect({0, 0, 100, 50}, 90, 400, 300), (IntRect{250, 0, 300, 100}));
  EXPECT_EQ(RotateRect(RotateRect({10, 20, 30, 40}, 180, 400, 300), -180, 400, 300),
            (IntRect{10, 20, 30, 40}));
}

class PhotoViewerTest : public SoftwareWindowTest {
 protected:
  // Windows go before the test's providers and layers.
  void CloseWindows() {
    for (auto& w : windows) Object::Dispose(w.Detach());
    windows.clear();
  }
  PhotoViewer* Show(int32_t w, int32_t h, IVIProvider* provider) {
    Window* win = NewWindow(w, h);
    auto* viewer = new PhotoViewer;
    win->SetContent(viewer, 1);
    viewer->Release();  // the window holds it
    viewer->SetProvider(provider);
    DrawFrames(app);
    return viewer;
  }
};

// The image display asks for its merge cache to be built only when it has something to build it from:
// pixels the device can take give a texture and the request, pixels it cannot take leave neither.
TEST_F(PhotoViewerTest, TheMergeCacheWaitsForATexture) {
  Window* win = NewWindow(64, 64);
  auto* dsp = new ImageDsp;
  win->SetContent(dsp, 1);
  dsp->Release();
  DrawFrames(app);
  std::vector<uint8_t> pixels(16 * 16 * 4, 0xFF);
  BitmapRegion region;
  region.rect = {0, 0, 16, 16};
  region.pixels = pixels.data();
  region.stride = 16 * 4;
  const struct {
    int16_t bits;
    bool ready;
  } cases[] = {{32, true}, {12, false}};
  for (const auto& c : cases) {
    DrawFrames(app);
    region.bitsPerPixel = c.bits;
    dsp->SetBitmapRegion(&region, 0);
    EXPECT_EQ(dsp->GetStateFlags().Test(kStateRebuildRequest), c.ready) << c.bits;
  }
  DrawFrames(app);
}

// A viewer away from the window's corner maps photo points to where they are drawn: the published
// mapping holds the image's place once, not the viewer's place added to it again.
TEST_F(PhotoViewerTest, PhotoPointsMapToWhereTheyAreDrawnInAViewerAwayFromTheCorner) {
  PatternLayer layer(300, 200);
  PatternProvider provider(&layer, 300, 200);
  Window* win = NewWindow(400, 300);
  auto* viewer = new PhotoViewer;
  viewer->SetMargin({60, 50, 40, 50});
  win->SetContent(viewer, 1);
  viewer->Release();
  viewer->SetProvider(&provider);
  DrawFrames(app);
  ASSERT_DOUBLE_EQ(viewer->GetScale(), 1.0);
  const std::vector<uint8_t> px = Capture(win);
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{120, 80}, std::pair{299, 199}}) {
    int32_t xy[2] = {x, y};
    ASSERT_EQ(viewer->PhotoToViewPointsInt(xy, 1), 1);
    ASSERT_LT(xy[0], 400) << x;
    ASSERT_LT(xy[1], 300) << y;
    EXPECT_EQ(PixelAt(px, 400, xy[0], xy[1]), PatternLayer::Pixel(x, y)) << x << "," << y;
    DPOINT back{static_cast<double>(xy[0]), static_cast<double>(xy[1])};
    viewer->ViewToPhotoPoints(&back, 1);
    EXPECT_DOUBLE_EQ(back.x, x);
    EXPECT_DOUBLE_EQ(back.y, y);
  }
  CloseWindows();
}

TEST_F(PhotoViewerTest, FitRuleTruncatesTheFittedWidthAndNeverEnlarges) {
  int32_t fw = 0, fh = 0;
  FitSizeKeepingAspect(1000, 500, 4000, 3000, &fw, &fh);
  EXPECT_EQ(fw, 666);
  EXPECT_EQ(fh, 500);
  PatternLayer big(4000, 3000), preview(1000, 750, 4);
  PatternProvider p1(&big, 4000, 3000, &preview, 4);
  PhotoViewer* v = Show(1000, 500, &p1);
  EXPECT_DOUBLE_EQ(v->GetScale(), 0.1665);
  PatternLayer small(300, 200);
  PatternProvider p2(&small, 300, 200);
  CloseWindows();
  PhotoViewer* v2 = Show(1000, 800, &p2);
  EXPECT_DOUBLE_EQ(v2->GetScale(), 1.0);
  const std::vector<uint8_t> px = Capture(v2->GetWindow());
  // Centred: the photo's first pixel lands at ((1000 - 300) / 2, (800 - 200) / 2).
  EXPECT_EQ(PixelAt(px, 1000, 350, 300), PatternLayer::Pixel(0, 0));
  EXPECT_EQ(PixelAt(px, 1000, 648, 498), PatternLayer::Pixel(298, 198));
  EXPECT_EQ(PixelAt(px, 1000, 649, 499), PatternLayer::Pixel(299, 199));  // the last row and column
  EXPECT_EQ(PixelAt(px, 1000, 349, 300) >> 24, 0u);
  CloseWindows();
}

// A 6000 x 4000 photo in a 640 x 480 window: fit, 100 % and a pan, with only the visible blocks held.
TEST_F(PhotoViewerTest, OnlyVisibleBlocksAreResidentAtFitFullSizeAndAfterAPan) {
  PatternLayer layer(6000, 4000), preview(750, 500, 8);
  PatternProvider provider(&layer, 6000, 4000, &preview, 8);
  PhotoViewer* v = Show(640, 480, &provider);
  PVMultiBlockMgr* m = v->GetBlockManager();
  ASSERT_NE(m, nullptr);
  EXPECT_DOUBLE_EQ(v->GetScale(), 0.1065);  // 640 x 426 fitted: the truncated height decides
  EXPECT_EQ(m->GetLayer(), &preview);
  EXPECT_EQ(m->GetHeldIndices(), BlocksOf(v->GetBlockRect(), 8, 750, 500));
  EXPECT_EQ(m->GetHeldIndices().size(), size_t(3 * 2));  // the whole preview is visible at fit

  v->SetScale(1.0);
  DrawFrames(app);
  const IntRect r = v->GetBlockRect();
  EXPECT_EQ(r, (IntRect{2520, 1512, 3528, 2268}));  // the centre 640 x 480 widened to blocks
  EXPECT_EQ(m->GetLayer(), &layer);
  EXPECT_EQ(m->GetHeldIndices(), BlocksOf(r, 1, 6000, 4000));
  std::vector<uint8_t> px = Capture(v->GetWindow());
  // The view centre shows photo point (3000, 2000).
  EXPECT_EQ(PixelAt(px, 640, 320, 240), PatternLayer::Pixel(3000, 2000));
  EXPECT_EQ(PixelAt(px, 640, 0, 0), PatternLayer::Pixel(2680, 1760));
  EXPECT_EQ(PixelAt(px, 640, 639, 479), PatternLayer::Pixel(3319, 2239));

  const int locksBefore = layer.locks;
  MoveTo(400, 300);
  screen.PressButton(0);
  screen.PumpEvents();
  for (int i = 1; i <= 10; ++i) MoveTo(400 - 30 * i, 300 - 20 * i);
  screen.ReleaseButton(0);
  screen.PumpEvents();
  DrawFrames(app);
  DPOINT off{0, 0};
  ASSERT_EQ(v->GetOffset(&off), 1);
  EXPECT_LT(off.x, -250);  // the photo followed the pointer left and up
  EXPECT_LT(off.y, -150);
  EXPECT_EQ(m->GetHeldIndices(), BlocksOf(v->GetBlockRect(), 1, 6000, 4000));
  EXPECT_GT(layer.locks, locksBefore);  // only blocks that came into view were uploaded
  EXPECT_LE(layer.locks - locksBefore, 3 * 4);
  px = Capture(v->GetWindow());
  EXPECT_EQ(PixelAt(px, 640, 320, 240),
            PatternLayer::Pixel(3000 - static_cast<int32_t>(off.x), 2000 - static_cast<int32_t>(off.y)));
  CloseWindows();
}

TEST_F(PhotoViewerTest, EdgesAreKeptAndAZeroScaleLayerIsRefused) {
  PatternLayer layer(600, 300);
  PatternProvider provider(&layer, 600, 300);
  PhotoViewer* v = Show(600, 300, &provider);
  const std::vector<uint8_t> px = Capture(v->GetWindow());
  // The outermost rows and columns of the photo are drawn.
  EXPECT_EQ(PixelAt(px, 600, 0, 0), PatternLayer::Pixel(0, 0));
  EXPECT_EQ(PixelAt(px, 600, 599, 299), PatternLayer::Pixel(599, 299));
  EXPECT_EQ(PixelAt(px, 600, 251, 100), PatternLayer::Pixel(251, 100));
  EXPECT_EQ(PixelAt(px, 600, 252, 252), PatternLayer::Pixel(252, 252));  // across a block seam
  int32_t xy[2] = {1, 1};
  EXPECT_EQ(v->PhotoToViewPointsInt(xy, 1), 1);
  EXPECT_EQ(xy[0], 1);

  PVMultiBlockMgr manager;
  PatternLayer zero(600, 300, 0);
  manager.SetImageSize(600, 300);
  manager.SetLayer(&zero);
  EXPECT_EQ(manager.GetLayer(), nullptr);
  EXPECT_EQ(manager.GetLayerScale(), 0.0);
  CloseWindows();
}

// A viewer that does not start at the window's corner: the published mapping between photo and window
// points is where the photo is drawn, both ways, at fit and zoomed in.
TEST_F(PhotoViewerTest, TheMappingOfAViewerAwayFromTheCornerIsWhereThePhotoIsDrawn) {
  PatternLayer layer(200, 150);
  PatternProvider provider(&layer, 200, 150);
  Window* win = NewWindow(400, 300);
  auto* viewer = new PhotoViewer;
  viewer->SetMargin(DRect{60, 40, 0, 0});
  win->SetContent(viewer, 1);
  viewer->Release();
  viewer->SetProvider(&provider);
  DrawFrames(app);
  for (double scale : {1.0, 2.0}) {
    viewer->SetScale(scale);
    DrawFrames(app);
    const std::vector<uint8_t> px = Capture(win);
    for (const DPOINT photo : {DPOINT{30, 20}, DPOINT{120, 97}, DPOINT{150, 100}}) {
      // The centre of the photo pixel; zoomed in, its neighbours may blend in by a step.
      DPOINT at{photo.x + 0.5, photo.y + 0.5};
      ASSERT_EQ(viewer->PhotoToViewPoints(&at, 1), 1);
      const uint32_t drawn = PixelAt(px, 400, static_cast<int32_t>(at.x), static_cast<int32_t>(at.y));
      const uint32_t want = PatternLayer::Pixel(static_cast<int32_t>(photo.x), static_cast<int32_t>(photo.y));
      for (int shift : {0, 8, 16})
        EXPECT_LE(
            std::abs(static_cast<int>((drawn >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)),
            scale == 1.0 ? 0 : 1)
            << "scale " << scale << " photo " << photo.x << "," << photo.y << " drawn at " << at.x << ","
            << at.y;
      ASSERT_EQ(viewer->ViewToPhotoPoints(&at, 1), 1);
      EXPECT_NEAR(at.x, photo.x + 0.5, 1e-9);
      EXPECT_NEAR(at.y, photo.y + 0.5, 1e-9);
    }
  }
  CloseWindows();
}

// A text bitmap too large for one surface: every block built at once and kept, not widened on the
// software device, rebuilt whole after a device loss.
TEST_F(PhotoViewerTest, TextBitmapBlocksCoverTheWholeBitmap) {
  Window* w = NewWindow(600, 300);
  auto* dsp = new ImageDsp;
  w->SetContent(dsp, 1);
  dsp->Release();
  auto* thumb = new ImagePri;
  const int32_t bw = 253, bh = 252;
  std::unique_ptr<uint8_t[]> block(new uint8_t[sizeof(PackedBitmapHeader) + size_t(bw) * bh * 4]());
  auto* header = reinterpret_cast<PackedBitmapHeader*>(block.get());
  header->size = 40;
  header->width = bw;
  header->height = bh;
  header->planes = 1;
  header->bitCount = 32;
  uint8_t* rows = block.get() + sizeof(PackedBitmapHeader);
  rows[(10 * bw + 252) * 4 + 3] = 0x80;  // one pixel of the narrow second block
  thumb->SetBitmap(std::move(block));
  thumb->SetImageSize(bw, bh);
  auto* manager = new TBMultiBlockMgr;
  manager->SetSource(thumb, dsp);
  thumb->Release();
  ASSERT_EQ(manager->GetBlockCount(), 2);
  ASSERT_TRUE(manager->GetBlock(0, 1)->texture);
  EXPECT_EQ(manager->GetBlock(0, 1)->texture->Width(), 254);  // 252 + border, no overlap here
  EXPECT_EQ(manager->GetBlock(1, 1)->texture->Width(), 3);
  manager->UpdateBlockGeometry({0, 0, 0, 0});
  EXPECT_EQ(manager->GetPixelAt({252, 10}) >> 24, 0x80u);
  EXPECT_EQ(manager->GetPixelAt({500, 10}), 0xFFFFFFFFu);
  // Snapping moves the first vertex onto a whole pixel and every other vertex with it.
  QulMatrix shift;
  shift.m[6] = 10.3;
  float bounds[4];
  ASSERT_EQ(manager->BuildGeometry(nullptr, &shift, {0, 0, 0, 0}, nullptr, bounds, 1), 1);
  EXPECT_FLOAT_EQ(manager->GetVertices()[0].x, 10.0f);
  EXPECT_FLOAT_EQ(manager->GetVertices()[4].x, 262.0f);
  EXPECT_FLOAT_EQ(bounds[2], 263.0f);
  const DRect empty{5, 5, 5, 9};
  manager->BuildGeometry(nullptr, nullptr, {0, 0, 0, 0}, &empty, bounds, 0);
  EXPECT_EQ(manager->GetVertices()[0].x, 0.0f);  // an empty clip zeroes every vertex
  EXPECT_EQ(manager->GetVertices()[7].u, 0.0f);
  manager->OnDeviceLost(nullptr);
  EXPECT_FALSE(manager->GetBlock(0, 1)->texture);
  manager->OnDeviceRestored(w->GetRenderDevice());
  EXPECT_EQ(manager->GetBlockCount(), 2);
  EXPECT_TRUE(manager->GetBlock(1, 1)->texture);
  dsp->SetBlockManager(manager);
  manager->Release();
  DrawFrames(app);
  CloseWindows();
}

TEST_F(PhotoViewerTest, PanNeedsMoreThanFourUnitsAndZoomAppliesToTheStartZoom) {
  PatternLayer layer(4000, 3000);
  PatternLayer preview(1000, 750, 4);
  PatternProvider provider(&layer, 4000, 3000, &preview, 4);
  PhotoViewer* v = Show(400, 300, &provider);
  v->SetScale(0.5);
  DrawFrames(app);
  auto touch = [&](EventId id, double x, double y) {
    auto args = Make<TouchEventArgs>(id, v, DPOINT{x, y}, 0, 0);
    if (id == kEventTouchDown) v->OnTouchDown(args.Get());
    if (id == kEventTouchMove) v->OnTouchMove(args.Get());
    if (id == kEventTouchUp) v->OnTouchUp(args.Get());
  };
  touch(kEventTouchDown, 100, 100);
  touch(kEventTouchMove, 102, 102);
  EXPECT_FALSE(v->IsDragging());
  touch(kEventTouchMove, 103, 102);
  EXPECT_TRUE(v->IsDragging());
  EXPECT_EQ(v->GetRequestedCursor(), 1);
  touch(kEventTouchUp, 103, 102);
  EXPECT_EQ(v->GetRequestedCursor(), 2);
  auto zoom = Make<ZoomGestureEventArgs>(kEventZoomGesture, v, 2.0);
  v->OnZoomGesture(zoom.Get());
  v->OnZoomGesture(zoom.Get());
  EXPECT_DOUBLE_EQ(v->GetScale(), 1.0);
  auto end = Make<EventArgs>(kEventEndGesture, v);
  v->OnEndGesture(end.Get());
  CloseWindows();
}

// Decoding at a reduction; a file that declares a picture past the codecs' pixel limit is refused
// before anything is sized from its header.
TEST(ImageFileServiceTest, DecodesAtAReductionAndRefusesOversizedDeclarations) {
  ImageFileService service;
  ASSERT_EQ(service.Open(), 1);
  const plat::test::TempDir scratch;  // the test's own folder, removed with its files
  const std::string png = scratch / "100x3.png";
  std::vector<uint8_t> pixels(100 * 3 * 4, 0xFF);
  ASSERT_TRUE(plat::WritePng(png, 100, 3, pixels.data(), 400));
  const std::wstring path = plat::Utf8ToWide(png);
  int32_t w = 0, h = 0;
  EXPECT_EQ(service.GetImageSize(path, nullptr, &h), 0);
  ASSERT_EQ(service.GetImageSize(path, &w, &h), 1);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 3);
  for (uint32_t n : {0u, 1u, 4u}) {
    PackedBitmapHeader* out = nullptr;
    PackedBitmapHeader* bitmap = service.DecodeReduced(path, &out, n);
    ASSERT_NE(bitmap, nullptr) << n;
    EXPECT_EQ(out, bitmap);
    EXPECT_EQ(bitmap->width, n == 4 ? 25 : 100);
    EXPECT_EQ(bitmap->height, n == 4 ? 1 : 3);  // 3 / 4 is raised to 1
    EXPECT_EQ(bitmap->sizeImage, uint32_t(PackedStride(bitmap->width, bitmap->bitCount) * bitmap->height));
    ImageFileService::FreeBitmap(bitmap);
  }
  // A BMP header declaring 70000 x 70000 at 24 bits (14.7 GB) and no pixels.
  const std::string bmp = scratch / "huge.bmp";
  uint8_t header[54] = {'B', 'M'};
  auto put32 = [&](int at, uint32_t v) { std::memcpy(header + at, &v, 4); };
  put32(2, 54);
  put32(10, 54);
  put32(14, 40);
  put32(18, 70000);
  put32(22, 70000);
  header[26] = 1;
  header[28] = 24;
  if (FILE* f = std::fopen(bmp.c_str(), "wb")) {
    std::fwrite(header, 1, sizeof(header), f);
    std::fclose(f);
  }
  PackedBitmapHeader* out = reinterpret_cast<PackedBitmapHeader*>(header);
  EXPECT_EQ(service.DecodeReduced(plat::Utf8ToWide(bmp), &out, 0), nullptr);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(service.DecodeReduced(plat::Utf8ToWide(scratch / "missing.png"), &out, 0), nullptr);
}

TextFontDescription Arial(int32_t height, bool italic = false) {
  TextFontDescription f;
  f.height = height;
  f.weight = 400;
  f.italic = italic;
  f.faceName = L"Arial";
  return f;
}

TEST(TextRendererTest, LayoutRulesMarginsAndDirtyFlags) {
  TextRenderer r;
  EXPECT_EQ(r.Render(100, 20), 1);
  EXPECT_EQ(r.GetDesiredWidth(), 0);
  EXPECT_FALSE(r.DrawBitmap());
  r.SetText(L"Portrait retouch");
  EXPECT_EQ(r.Render(100, 20), 0);  // no face name: no font
  EXPECT_EQ(r.GetDesiredWidth(), 0);
  r.SetFont(Arial(16));
  ASSERT_EQ(r.Render(0, 0), 1);  // NoWrap without trimming: measured on an unbounded line
  const double full = r.GetDesiredWidth();
  EXPECT_GT(full, 60);
  EXPECT_LT(full, 200);
  EXPECT_GE(r.GetDesiredHeight(), 16);
  r.Render(50, 0);
  EXPECT_EQ(r.GetDesiredWidth(), 50);  // clamped to the available width
  r.SetWrapping(2);
  r.Render(0, 0);
  EXPECT_EQ(r.GetDesiredWidth(), 0);  // Wrap at width 0
  r.SetWrapping(1);
  r.Render(300, 20);
  r.SetForeground(0xFF123456);
  EXPECT_FALSE(r.IsLayoutDirty());
  EXPECT_TRUE(r.IsBitmapDirty());
  r.Render(300, 40);  // a height change alone keeps the layout without trimming
  EXPECT_EQ(r.GetLastAvailableHeight(), 0);
  r.SetLayoutKind(3);
  r.Render(300, 40);
  r.Render(300, 60);
  EXPECT_EQ(r.GetLastAvailableHeight(), 60);

  TextShadow shadow;
  shadow.feather = 1;
  shadow.offsetX = 2.7;
  shadow.offsetY = -1.2;
  r.SetShadow(&shadow);
  int32_t ew = 0, eh = 0;
  r.GetEffectMargins(&ew, &eh);
  EXPECT_EQ(ew, 2);
  EXPECT_EQ(eh, 1);
  r.SetShadow(nullptr);
  TextGlow glow;
  glow.feather = 40;
  r.SetGlow(&glow);
  r.GetEffectMargins(&ew, &eh);
  EXPECT_EQ(ew, 80);
  EXPECT_EQ(eh, 80);
  TextIntRect dst{1, 2, 3, 4};
  EXPECT_EQ(RectUnion(&dst, {0, 0, 0, 0}, {5, 5, 5, 9}), 0);
  EXPECT_EQ(dst.left, 1);
  EXPECT_EQ(GetReductionToFitTexture(5000, 1000, 2048, 2048), 4u);
  EXPECT_EQ(GetReductionToFitTexture(2000, 1000, 2048, 2048), 1u);
}

TEST(TextRendererTest, ColourShadowAndGlowFollowTheCoverage) {
  PackedBitmap mask = NewPackedBitmap(4, 2, 8);
  uint8_t* m = BitmapRows(mask.get());
  m[0] = 255;
  m[5] = 128;
  PackedBitmap red = ColourCoverage(mask.get(), 0x80FF0000u);
  const uint8_t* p = BitmapRows(red.get());
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[2], 255);
  EXPECT_EQ(p[3], 255);  // fully opaque although the colour's alpha is 0x80

  TextRenderer r;
  r.SetForeground(0xFFFFFFFFu);
  TextShadow shadow;
  shadow.opacity = 0.5;
  shadow.offsetX = 3;
  shadow.offsetY = 3;
  shadow.colour = 0xFF0000FFu;
  r.SetShadow(&shadow);
  PackedBitmap composed = r.ComposeEffects(mask.get());
  ASSERT_TRUE(composed);
  EXPECT_EQ(composed->width, 7);
  EXPECT_EQ(composed->height, 5);
  const uint8_t* c = BitmapRows(composed.get());
  const uint8_t* s = c + (3 * 7 + 3) * 4;  // the shadow of mask pixel (0, 0)
  EXPECT_EQ(s[3], 127);
  EXPECT_EQ(s[0], 127);
  EXPECT_EQ(c[3], 255);  // the text over it

  PackedBitmap one = NewPackedBitmap(1, 1, 8);
  BitmapRows(one.get())[0] = 255;
  TextRenderer g;
  TextGlow glow;
  glow.feather = 0.5;
  g.SetGlow(&glow);
  PackedBitmap glowMask = g.MakeGlowMask(one.get());
  ASSERT_TRUE(glowMask);
  EXPECT_EQ(glowMask->width, 1);
  EXPECT_EQ(BitmapRows(glowMask.get())[0], 255);
}

// Text with a shadow and a glow against its golden picture (fontconfig's Liberation Sans for "Arial",
// greyscale antialiasing without hinting).
TEST(TextRendererTest, ShadowAndGlowMatchTheGoldenPicture) {
  TextRenderer r;
  r.SetText(L"Lumetrix &Photo viewer");
  r.SetFont(Arial(28));
  r.SetHotkeyPrefix(1);
  r.SetForeground(0xFFFFFFFFu);
  TextShadow shadow;
  shadow.feather = 2;
  shadow.offsetX = 3;
  shadow.offsetY = 3;
  shadow.opacity = 0.6;
  shadow.colour = 0xFF000000u;
  r.SetShadow(&shadow);
  TextGlow glow;
  glow.feather = 6;
  glow.colour = 0xFF2080FFu;
  r.SetGlow(&glow);
  ASSERT_EQ(r.Render(600, 60), 1);
  PackedBitmap bitmap = r.DrawBitmap();
  ASSERT_TRUE(bitmap);
  const int32_t w = bitmap->width, h = bitmap->height;
  const std::string golden = TestDataPath("text-effects.png");
  if (std::getenv("LUMETRIX_WRITE_GOLDEN")) {
    ASSERT_TRUE(plat::WritePng(golden, w, h, BitmapRows(bitmap.get()), w * 4));
  }
  int32_t gw = 0, gh = 0;
  std::vector<uint8_t> expected;
  ASSERT_TRUE(plat::ReadPng(golden, &gw, &gh, &expected)) << golden;
  ASSERT_EQ(gw, w);
  ASSERT_EQ(gh, h);
  const std::vector<uint8_t> got(BitmapRows(bitmap.get()), BitmapRows(bitmap.get()) + size_t(w) * h * 4);
  EXPECT_LE(MaxChannelDifference(got, expected), 1);
}

}  // namespace
}  // namespace uiwin
