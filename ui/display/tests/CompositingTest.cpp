// The compositing elements (cross-fade, alpha multiply) and the nine-block and tiled image elements in
// headless windows on the software device: pixels at several fade progress values, the mask formula
// on whole elements, sources seen only through their users, hit testing through the sources, and the
// images drawn from files.

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "platform/Text.h"
#include "ui/core/NameScope.h"
#include "ui/display/FadeInOut.h"
#include "ui/display/ImageDsp.h"
#include "ui/display/ImageFileElement.h"
#include "ui/display/MultiplyAlpha.h"
#include "ui/display/NineBlockImage.h"
#include "ui/display/TileImage.h"
#include "ui/render/RenderDevices.h"
#include "ui/render/RenderLayer.h"
#include "ui/window/tests/RenderScene.h"
#include "ui/window/tests/UiWindowFixture.h"

namespace uiwin {
namespace {

constexpr int32_t kWidth = 120, kHeight = 60;
constexpr uint32_t kBlack = 0xFF000000, kRed = 0xFFFF0000, kBlue = 0xFF0000FF;

uint32_t Faded(uint32_t colour, uint8_t alpha) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8)
    out |= ((((colour >> shift) & 0xFF) * alpha + 127) / 255) << shift;
  return out;
}

class CompositingTest : public SoftwareWindowTest {
 protected:
  // A black window whose root has its own name scope.
  Element* Root() {
    Window* w = NewWindow(kWidth, kHeight);
    window = w;
    auto* root = new OverlayPanel<>;
    root->SetBkColor(kBlack);
    auto scope = Make<NameScope>();
    root->SetNameScope(scope.Get());
    w->SetContent(root, 1);
    root->Release();
    return root;
  }
  template <class T = OverlayPanel<>>
  T* Add(Element* parent, const char* name, double x, double y, double w, double h, uint32_t colour = 0) {
    auto* e = new T;
    if (w > 0) PlaceAt(e, x, y, w, h);
    if (colour) e->SetBkColor(colour);
    e->SetName(name);
    parent->InsertChild(-1, e);
    e->RegisterName();
    e->Release();  // the parent holds it
    return e;
  }
  uint32_t Pixel(int32_t x, int32_t y) { return PixelAt(Capture(window), kWidth, x, y); }
  Window* window = nullptr;
};

TEST(CompositingValuesTest, FadeAndOpacityBytesAndTheMultiplyRectangle) {
  const struct {
    double factor;
    uint8_t fade, opacity;
  } bytes[] = {{1.0, 255, 255}, {0.5, 127, 127}, {0.0, 0, 0},
               {1.2, 50, 255},  {-0.2, 0xCD, 0}, {1.5, 126, 255}};
  for (const auto& b : bytes) {
    EXPECT_EQ(FadeAlphaByte(b.factor), b.fade) << b.factor;  // stored past 0..1 without the setter: wraps
    EXPECT_EQ(MultiplyOpacityByte(b.factor), b.opacity) << b.factor;  // clamped on both devices
  }
  EXPECT_EQ(MultiplyOpacityByte(NAN), 0);
  const DRect l{0, 0, 40, 30}, a{20, 10, 60, 50};
  DRect r{-1, -1, -1, -1};
  ComputeMultiplyRect(&l, nullptr, false, &r);
  EXPECT_EQ(r.left, -1);  // nothing written without both
  ComputeMultiplyRect(&l, &a, false, &r);
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(r.top, 10);
  EXPECT_EQ(r.right, 40);
  EXPECT_EQ(r.bottom, 30);
  ComputeMultiplyRect(&l, &a, true, &r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.bottom, 30);
}

TEST(CompositingValuesTest, FileValuesJoinTheMarkupFolder) {
  EXPECT_EQ(JoinMarkupPath(L"/ui", L"frame.png"), L"/ui/frame.png");
  EXPECT_EQ(JoinMarkupPath(L"/ui/", L"img\\frame.png"), L"/ui/img/frame.png");
  EXPECT_EQ(JoinMarkupPath(L"/ui", L"\\img\\frame.png"), L"/ui/img/frame.png");  // a leading backslash
  EXPECT_EQ(JoinMarkupPath(L"/ui", L"/abs/frame.png"), L"/abs/frame.png");
  EXPECT_EQ(JoinMarkupPath(L"", L"frame.png"), L"");
  // No fixed-size path buffer: a long name joins whole.
  EXPECT_EQ(JoinMarkupPath(L"/ui", std::wstring(600, L'a')), L"/ui/" + std::wstring(600, L'a'));
}

TEST_F(CompositingTest, TransparenceIsClampedByTheSetterAndTheTableKnowsTheNames) {
  auto fade = Own<FadeInOut>();
  EXPECT_EQ(fade->GetTransparence(), 1.0);
  fade->SetTransparence(1.7);
  EXPECT_EQ(fade->GetTransparence(), 1.0);
  fade->SetTransparence(-0.2);
  EXPECT_EQ(fade->GetTransparence(), 0.0);
  EXPECT_EQ(fade->GetPropertyId("Transparence"), kPropTransparence);
  EXPECT_EQ(fade->GetPropertyId("Available"), kPropAvailable);
  EXPECT_EQ(fade->GetPropertyId("transparence"), 0u);  // exact, case-sensitive
  EXPECT_EQ(fade->GetPropertyId("Width"), kPropWidth);
  QulValue* v = nullptr;
  ASSERT_EQ(fade->ParseValue("Transparence", L"0.25", &v), 1);
  double d = 0;
  EXPECT_EQ(v->GetDouble(&d), 1);
  EXPECT_EQ(d, 0.25);
  v->Release();
  auto multiply = Own<MultiplyAlpha>();
  EXPECT_EQ(multiply->GetPropertyId("ReverseAlpha"), kPropReverseAlpha);
  EXPECT_EQ(multiply->GetOpacity(), 1.0);
  EXPECT_EQ(multiply->GetReverseAlpha(), 0);
  // The transform is the element's own, or reaches up to the named ancestor.
  auto outer = Own<OverlayPanel<>>();
  outer->SetName("outer");
  EXPECT_EQ(fade->IsTransformRoot(fade.Get()), 1);
  EXPECT_EQ(fade->IsTransformRoot(outer.Get()), 0);
  fade->SetRootRenderTransformElement("outer");
  EXPECT_EQ(fade->IsTransformRoot(fade.Get()), 0);
  EXPECT_EQ(fade->IsTransformRoot(outer.Get()), 1);
}

TEST_F(CompositingTest, TheCrossFadeDrawsTheFirstAtTAndTheSecondOverItAtOneMinusT) {
  Element* root = Root();
  Element* a = Add(root, "a", 10, 10, 40, 30, kRed);
  Element* b = Add(root, "b", 30, 20, 40, 30, kBlue);
  auto* fade = Add<FadeInOut>(root, "fade", 0, 0, 0, 0);
  fade->SetFirstEle("a");
  fade->SetSecondEle("b");
  for (double t : {1.0, 0.75, 0.5, 0.25, 0.0}) {
    fade->SetTransparence(t);
    DrawFrames(app);
    ASSERT_EQ(fade->GetFirstElement(), a);
    ASSERT_EQ(fade->GetSecondElement(), b);
    const uint32_t first = Faded(kRed, FadeAlphaByte(t)), second = Faded(kBlue, FadeAlphaByte(1 - t));
    EXPECT_PRED3(Near, Pixel(15, 15), Over(first, kBlack), 1) << "first only, T " << t;
    EXPECT_PRED3(Near, Pixel(60, 45), Over(second, kBlack), 1) << "second only, T " << t;
    EXPECT_PRED3(Near, Pixel(40, 30), Over(second, Over(first, kBlack)), 1) << "both, T " << t;
    EXPECT_EQ(Pixel(5, 5), kBlack) << "outside both, T " << t;
  }
  // The rectangle is the union of the sources' content rectangles.
  EXPECT_EQ(fade->GetActualX(), 10);
  EXPECT_EQ(fade->GetActualY(), 10);
  EXPECT_EQ(fade->GetActualWidth(), 60);
  EXPECT_EQ(fade->GetActualHeight(), 40);
  // The fade element's own transform moves what it composes.
  QulMatrix shift;
  shift.m[6] = 5;
  auto* transform = new MatrixTransform(shift);
  fade->SetRenderTransform(transform);
  transform->Release();
  fade->SetTransparence(1);
  DrawFrames(app);
  EXPECT_EQ(Pixel(12, 15), kBlack);
  EXPECT_EQ(Pixel(52, 15), kRed);
}

TEST_F(CompositingTest, HitsGoThroughTheSourceThatShowsAndNeverToASharedSourceDirectly) {
  Element* root = Root();
  root->SetHitTestVisible(0);
  Element* a = Add(root, "a", 10, 10, 40, 30, kRed);
  Element* b = Add(root, "b", 30, 20, 40, 30, kBlue);
  auto* fade = Add<FadeInOut>(root, "fade", 0, 0, 0, 0);
  fade->SetFirstEle("a");
  fade->SetSecondEle("b");
  auto hit = [&](double x, double y) {
    Element* out = nullptr;
    root->HitTest({x, y}, &out);
    Ref<Element> held = Adopt(out);
    return out;
  };
  const struct {
    double t, x, y;
    Element* expected;
  } cases[] = {
      {1.0, 40, 30, a}, {0.0, 40, 30, b}, {0.5, 40, 30, nullptr},  // both under the point
      {0.5, 15, 15, a}, {0.5, 60, 45, b}, {0.5, 5, 5, nullptr},
  };
  for (const auto& c : cases) {
    fade->SetTransparence(c.t);
    DrawFrames(app);
    EXPECT_EQ(hit(c.x, c.y), c.expected) << "T " << c.t << " at " << c.x << "," << c.y;
  }
}

TEST_F(CompositingTest, UnavailableDropsBothSourcesWhichGiveUpTheirLayersAndShowThemselves) {
  Element* root = Root();
  Element* a = Add(root, "a", 10, 10, 40, 30, kRed);
  Add(root, "b", 30, 20, 40, 30, kBlue);
  auto* fade = Add<FadeInOut>(root, "fade", 0, 0, 0, 0);
  fade->SetFirstEle("a");
  fade->SetSecondEle("b");
  fade->SetTransparence(0);
  DrawFrames(app);
  ASSERT_NE(a->GetRenderLayer(), nullptr);
  EXPECT_EQ(Pixel(15, 15), kBlack);  // the first source at opacity 0, not at its own place
  fade->SetAvailable(false);
  DrawFrames(app);
  EXPECT_EQ(fade->GetFirstElement(), nullptr);
  EXPECT_EQ(fade->GetSecondElement(), nullptr);
  EXPECT_EQ(a->GetRenderLayer(), nullptr);
  EXPECT_EQ(Pixel(15, 15), kRed);
  EXPECT_EQ(Pixel(60, 45), kBlue);
  fade->SetAvailable(true);
  DrawFrames(app);
  EXPECT_EQ(fade->GetFirstElement(), a);
  EXPECT_EQ(Pixel(15, 15), kBlack);
}

TEST_F(CompositingTest, ANameThatExistsOnlyLaterResolvesWithTheBindings) {
  Element* root = Root();
  auto* fade = Add<FadeInOut>(root, "fade", 0, 0, 0, 0);
  fade->SetFirstEle("late");
  fade->SetTransparence(1);
  DrawFrames(app);
  EXPECT_EQ(fade->GetFirstElement(), nullptr);
  Element* late = Add(root, "late", 10, 10, 20, 20, kRed);
  fade->ResolveBindings();
  DrawFrames(app);
  EXPECT_EQ(fade->GetFirstElement(), late);
  EXPECT_EQ(Pixel(15, 15), kRed);
}

TEST_F(CompositingTest, AlphaMultiplyIsColourTimesMaskTimesFactorAndReverseHonoured) {
  Element* root = Root();
  Add(root, "colour", 10, 10, 40, 30, 0xFF808080);
  Add(root, "mask", 20, 10, 40, 30, 0x40FFFFFF);  // alpha 64
  auto* multiply = Add<MultiplyAlpha>(root, "multiply", 0, 0, 0, 0);
  multiply->SetLayerEle("colour");
  multiply->SetAlphaEle("mask");
  multiply->SetOpacity(0.5);  // factor 127
  DrawFrames(app);
  // 128 x 64 x 127 / 255^2 rounds to 16 on every channel; over black the alpha becomes 255.
  EXPECT_EQ(Pixel(25, 20), 0xFF101010u);
  EXPECT_EQ(Pixel(15, 20), kBlack);  // outside the mask: not drawn, and the source is not seen itself
  EXPECT_EQ(Pixel(55, 20), kBlack);  // mask without colour
  multiply->SetReverseAlpha(true);
  DrawFrames(app);
  EXPECT_EQ(Pixel(25, 20), 0xFF303030u);  // 128 x 191 x 127
  EXPECT_EQ(Pixel(15, 20), 0xFF404040u);  // outside the mask counts as transparent: 128 x 255 x 127
  multiply->SetOpacity(1.5);              // clamped to 1, not wrapped
  DrawFrames(app);
  EXPECT_EQ(Pixel(15, 20), 0xFF808080u);
  // Hits reach the coloured source through the multiply element, never the mask.
  root->SetHitTestVisible(0);
  Element* hit = nullptr;
  ASSERT_EQ(root->HitTest({25, 20}, &hit), 1);
  Ref<Element> held = Adopt(hit);
  EXPECT_EQ(hit, multiply->GetLayerElement());
  Element* none = nullptr;
  EXPECT_EQ(root->HitTest({55, 20}, &none), 0);
  // Unavailable: nothing is composed and the sources are seen at their own places again.
  multiply->SetAvailable(false);
  DrawFrames(app);
  EXPECT_EQ(multiply->GetLayerElement(), nullptr);
  EXPECT_EQ(Pixel(15, 20), 0xFF808080u);
  EXPECT_EQ(Pixel(55, 20), Over(0x40404040, kBlack));
}

TEST_F(CompositingTest, NineBlockAndTiledImagesDrawTheirFiles) {
  Element* root = Root();
  auto* frame = Add<NineBlockImage>(root, "frame", 4, 4, 60, 40);
  frame->SetFile(plat::Utf8ToWide(TestDataPath("compositing-frame.png")).c_str());
  frame->SetNBLeft(6);
  frame->SetNBTop(6);
  frame->SetNBRight(6);
  frame->SetNBBottom(6);
  auto* tiles = Add<TileImage>(root, "tiles", 70, 4, 40, 40);
  tiles->SetFile(plat::Utf8ToWide(TestDataPath("compositing-tile.png")).c_str());
  tiles->SetTileOffsetX(3);
  DrawFrames(app);
  EXPECT_EQ(frame->GetImageWidth(), 24);
  EXPECT_EQ(tiles->GetImageWidth(), 8);
  // The frame: its light corner keeps its 6 pixels, the dark bottom row stays one row high at the
  // element's bottom, the translucent centre keeps its 12 pixels in the middle.
  EXPECT_EQ(Pixel(4, 4), 0xFFF0F0F0u);
  EXPECT_EQ(Pixel(9, 9), 0xFFF0F0F0u);
  EXPECT_EQ(Pixel(40, 43), 0xFF602010u);
  EXPECT_EQ(Pixel(40, 42), 0xFFE08020u);
  EXPECT_PRED3(Near, Pixel(34, 24), Over(0x80182038, kBlack), 1);
  // The tile shifted by 3: column 0 shows the tile's dark column 3, column 5 its light column 0.
  EXPECT_EQ(Pixel(70, 4), 0xFF203040u);
  EXPECT_EQ(Pixel(75, 4), 0xFF40A0E0u);
  EXPECT_EQ(Pixel(83, 4), 0xFF40A0E0u);   // one tile further
  EXPECT_EQ(Pixel(72, 10), 0xFF40A0E0u);  // the light bottom rows
  // A file that cannot be read leaves only the background colour.
  tiles->SetBkColor(0xFF336699);
  tiles->SetFile(L"/nonexistent/tile.png");
  DrawFrames(app);
  EXPECT_EQ(tiles->GetTexture(), nullptr);
  EXPECT_EQ(Pixel(75, 4), 0xFF336699u);
}

// The frame pump lets every element's device resources go when its cache runs short and draws again;
// a nine-block laid out anew afterwards (the window maximised) draws its file, not nothing.
TEST_F(CompositingTest, ANineBlockDrawsItsFileAgainAfterTheDeviceResourcesWentAndItsSizeChanged) {
  Element* root = Root();
  auto* frame = Add<NineBlockImage>(root, "frame", 4, 4, 60, 40);
  frame->SetFile(plat::Utf8ToWide(TestDataPath("compositing-frame.png")).c_str());
  for (auto set : {&NineBlockImage::SetNBLeft, &NineBlockImage::SetNBTop, &NineBlockImage::SetNBRight,
                   &NineBlockImage::SetNBBottom})
    (frame->*set)(6);
  DrawFrames(app);
  ASSERT_EQ(Pixel(4, 4), 0xFFF0F0F0u);
  root->OnDeviceLost();
  PlaceAt(frame, 4, 4, 100, 50);
  DrawFrames(app);
  EXPECT_NE(frame->GetTexture(), nullptr);
  EXPECT_EQ(Pixel(4, 4), 0xFFF0F0F0u);
  EXPECT_EQ(Pixel(80, 53), 0xFF602010u);  // the dark bottom row at the new bottom
}

TEST_F(CompositingTest, AnImageSourceTakesThePlaceOfTheFile) {
  Element* root = Root();
  auto* frame = Add<NineBlockImage>(root, "frame", 10, 10, 30, 20);
  frame->SetFile(plat::Utf8ToWide(TestDataPath("compositing-frame.png")).c_str());
  // A 2 x 2 packed bitmap, 32 bits, top row first: red, green / blue, white.
  const uint32_t rows[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  std::unique_ptr<uint8_t[]> bitmap(new uint8_t[sizeof(PackedBitmapHeader) + sizeof(rows)]);
  PackedBitmapHeader header{};
  header.size = sizeof(header);
  header.width = 2;
  header.height = 2;
  header.planes = 1;
  header.bitCount = 32;
  std::memcpy(bitmap.get(), &header, sizeof(header));
  std::memcpy(bitmap.get() + sizeof(header), rows, sizeof(rows));
  auto* thumb = new ImagePri;
  thumb->SetBitmap(std::move(bitmap));
  thumb->SetImageSize(2, 2);
  frame->SetImageSource(thumb);
  thumb->Release();  // the element holds it
  DrawFrames(app);
  EXPECT_EQ(frame->GetFile(), L"");
  EXPECT_EQ(frame->GetImageWidth(), 2);
  // No margins: the image at its own size in the middle, its outer pixels stretched to the edges.
  EXPECT_EQ(Pixel(10, 10), 0xFFFF0000u);
  EXPECT_EQ(Pixel(39, 10), 0xFF00FF00u);
  EXPECT_EQ(Pixel(10, 29), 0xFF0000FFu);
  EXPECT_EQ(Pixel(39, 29), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace uiwin
