// Text elements in a headless window: markup that names no font still shows its text, text under a
// scale transform (or on a display of another scale) is laid out and drawn again at the new scale, and
// a text block offers its tool tip only for text that does not fit. Windows on monitors of scale 2:
// twice the pixels, 2x skins, layout again when moved between monitors, logical minimum size and hit
// areas.

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/Text.h"
#include "ui/controls/Image.h"
#include "ui/controls/TextBlock.h"
#include "ui/display/ImageDsp.h"
#include "ui/markup/ElementFactories.h"
#include "ui/markup/MarkupFile.h"
#include "ui/markup/tests/MarkupFixture.h"
#include "ui/markup/tests/ScaleScreen.h"
#include "ui/window/RenderDevice.h"
#include "ui/window/ToolTips.h"
#include "ui/window/tests/RenderScene.h"
#include "ui/window/tests/UiWindowFixture.h"

namespace uiwin {
namespace {

class TextScaleTest : public OnSoftwareDevice<MarkupBenchTest> {
 protected:
  void SetUp() override {
    MarkupBenchTest::SetUp();
    window = NewWindow();
  }
  // The children in a content presenter as the window's content (the window holds them).
  void Show(const std::string& children) {
    const std::string text = "<ContentPresenter id=\"root\">" + children + "</ContentPresenter>";
    MarkupFileLoader loader;
    ASSERT_EQ(loader.LoadElementFile(L"/tmp/text-scale.xml", &root, text.c_str()), 1) << loader.GetError();
    window->SetContent(root, 1);
    root->Release();
    Settle();
  }
  TextBlock* Text(const char* name) { return dynamic_cast<TextBlock*>(Named(root, name)); }
  static double PixelWidth(TextBlock* t) {
    double w = 0, h = 0;
    t->GetRenderer()->GetTextBounds(&w, &h);
    return w;
  }

  Window* window = nullptr;
  Element* root = nullptr;  // the window holds it
};

// Markup without FontFamily (or without any font setting) draws in the UI's face, DejaVu Sans, whatever
// the machine's "sans-serif" resolves to: ctest runs this case a second time with a fontconfig that
// maps sans-serif to a monospace face, as a minimal Debian with fonts-liberation2 alone does.
TEST_F(TextScaleTest, TextWithoutAFontFamilyShowsInTheUisFace) {
  Show(R"(<TextBlock id="bare" Text="Retouch every face" FontSize="16"/>
          <TextBlock id="named" Text="Retouch every face" FontSize="16" FontFamily="DejaVu Sans"/>
          <TextBlock id="narrow" Text="iiiiiiiiii" FontSize="16"/>
          <TextBlock id="wide" Text="MMMMMMMMMM" FontSize="16"/>)");
  TextBlock* bare = Text("bare");
  TextBlock* named = Text("named");
  TextBlock* narrow = Text("narrow");
  TextBlock* wide = Text("wide");
  ASSERT_TRUE(bare && named && narrow && wide);
  EXPECT_GT(bare->GetDesiredWidth(), 60);
  EXPECT_GT(bare->GetDesiredHeight(), 10);
  EXPECT_EQ(bare->GetDesiredWidth(), named->GetDesiredWidth());
  // A proportional face: ten i's take well under half the width of ten M's (in a monospace face, the same).
  EXPECT_LT(2 * narrow->GetDesiredWidth(), wide->GetDesiredWidth());
  ASSERT_NE(bare->GetDisplayChild(), nullptr);
  EXPECT_EQ(bare->GetDisplayChild()->GetWidth(), bare->GetDesiredWidth());
  // The face is the element's business: its own FontFamily stays empty.
  EXPECT_FALSE(bare->IsSet(kPropFontFamily));
}

// With option 3 a text under a scale transform is laid out at the transform's scale: twice the pixels,
// the same logical size; taking the transform away draws it at one again.
TEST_F(TextScaleTest, TextUnderAScaleTransformIsDrawnAgainAtTheNewScale) {
  app->SetOption(kOptionTextAtElementScale, 1);
  Show(R"(<TextBlock id="plain" Text="Before and after" FontFamily="Arial" FontSize="16"
                     HorizontalAlignment="Head" VerticalAlignment="Head"/>
          <TextBlock id="big" Text="Before and after" FontFamily="Arial" FontSize="16"
                     HorizontalAlignment="Head" VerticalAlignment="Head" Margin="0,40,0,0">
            <TextBlock.RenderTransform><ScaleTransform ScaleX="2" ScaleY="2"/></TextBlock.RenderTransform>
          </TextBlock>)");
  TextBlock* plain = Text("plain");
  TextBlock* big = Text("big");
  ASSERT_TRUE(plain && big && plain->GetRenderer() && big->GetRenderer());
  EXPECT_EQ(plain->GetRenderer()->GetScaleX(), 1.0);
  EXPECT_EQ(big->GetRenderer()->GetScaleX(), 2.0);
  EXPECT_FALSE(big->GetRenderer()->IsBitmapDirty());  // drawn at the new scale
  EXPECT_NEAR(PixelWidth(big), 2 * PixelWidth(plain), 4);
  EXPECT_NEAR(big->GetDesiredWidth(), plain->GetDesiredWidth(), 2);
  big->SetRenderTransform(nullptr);
  Settle();
  EXPECT_EQ(big->GetRenderer()->GetScaleX(), 1.0);
  EXPECT_EQ(PixelWidth(big), PixelWidth(plain));
  app->SetOption(kOptionTextAtElementScale, 0);
}

// Without option 3 the text follows the display scale: a display of scale 2 lays the text out at twice
// the pixels once the window's elements take the new scale.
TEST_F(TextScaleTest, TextFollowsTheDisplayScale) {
  Show(R"(<TextBlock id="t" Text="Before and after" FontFamily="Arial" FontSize="16"/>)");
  TextBlock* t = Text("t");
  ASSERT_TRUE(t && t->GetRenderer());
  const double one = PixelWidth(t);
  const double logical = t->GetDesiredWidth();
  app->GetRenderThread().SetScale(2, 2);
  root->InvalidateRenderTree();
  Settle();
  EXPECT_EQ(t->GetRenderer()->GetScaleX(), 2.0);
  EXPECT_NEAR(PixelWidth(t), 2 * one, 4);
  EXPECT_NEAR(t->GetDesiredWidth(), logical, 2);
  EXPECT_FALSE(t->GetRenderer()->IsBitmapDirty());
}

// A text block with Tips offers its tip only for text that is cut, unless FullShowTipsForTextBlock.
TEST_F(TextScaleTest, ATextBlockOffersItsTipOnlyForCutText) {
  const char* common =
      R"( FontFamily="Arial" FontSize="16" Tips="Retouch every face in the folder" HitTestVisible="1" HitTestVisibleForSub="0"
          HorizontalAlignment="Head" VerticalAlignment="Head")";
  Show(std::string(R"(<TextBlock id="cut" Text="Retouch every face in the folder" Width="100")") +
       R"( TextTrimming="CharacterEllipsis")" + common +
       R"( Margin="0,0,0,0"/><TextBlock id="fits" Text="Retouch")" + common +
       R"( Margin="0,60,0,0"/><TextBlock id="full" Text="Retouch" FullShowTipsForTextBlock="1")" + common +
       R"( Margin="0,120,0,0"/>)");
  struct Case {
    const char* name;
    double y;
    bool tip;
  };
  for (const Case& c : {Case{"cut", 8, true}, Case{"fits", 68, false}, Case{"full", 128, true}}) {
    TextBlock* t = Text(c.name);
    ASSERT_TRUE(t) << c.name;
    MoveTo(5, c.y);
    Settle();
    EXPECT_EQ(t->GetToolTip() != nullptr, c.tip) << c.name;
    MoveTo(390, 290);
    Settle();
  }
  EXPECT_GT(Text("cut")->MeasureText().x, Text("cut")->GetRenderedSize().x + 1);
}

}  // namespace
}  // namespace uiwin

namespace uiwin {
namespace {

// Windows on monitors of other scales: the headless desktop's monitors carry their dots per inch.
class DisplayScaleTest : public OnSoftwareDevice<MarkupBenchTest> {
 protected:
  void SetUp() override {
    MarkupBenchTest::SetUp();
    app->SetOption(kOptionUnitScale, 0);  // the monitors decide
    folder = std::filesystem::temp_directory_path() / ("lumetrix-scale-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(WriteScaleSkins(folder.string()));
  }
  void TearDown() override {
    MarkupBenchTest::TearDown();
    std::filesystem::remove_all(folder);
  }
  static plat::MonitorDesc Monitor(int32_t left, int32_t width, double dpi) {
    plat::MonitorDesc m;
    m.bounds = m.work = {left, 0, left + width, 1024};
    m.dpiX = m.dpiY = dpi;
    return m;
  }
  // The display-scale screen as a window's content (the window holds it).
  Element* ShowScreen(Window* w) {
    MarkupFileLoader loader;
    Element* root = nullptr;
    loader.LoadElementFile(plat::Utf8ToWide((folder / "scale-screen.xml").string()), &root);
    if (!root) return nullptr;
    w->SetContent(root, 1);
    root->Release();
    DrawFrames(app);
    return root;
  }
  std::filesystem::path folder;
};

// The same screen on a 1x and on a 2x monitor: twice the pixels each way, the 2x skin picture (its pale
// line shows) and the text laid out at twice the pixels; each against its golden picture.
TEST_F(DisplayScaleTest, AWindowOnA2xMonitorDrawsTextAndSkinsAtTwiceThePixels) {
  int32_t w = 0, h = 0;
  const std::vector<uint8_t> one = DrawScaleScreen(app, folder.string(), &w, &h);
  ASSERT_EQ(w, kScaleScreenWidth);
  ASSERT_EQ(h, kScaleScreenHeight);
  EXPECT_EQ(app->GetRenderThread().GetScaleX(), 1.0);
  const std::vector<uint8_t> golden1 = ReadGolden("scale-1x.png", w, h, &one);
  ASSERT_EQ(golden1.size(), one.size()) << "testdata/ui/scale-1x.png";
  EXPECT_LE(MaxChannelDifference(one, golden1), 1);

  screen.SetMonitors({Monitor(0, 1280, 192)});
  const std::vector<uint8_t> two = DrawScaleScreen(app, folder.string(), &w, &h);
  EXPECT_EQ(app->GetRenderThread().GetScaleX(), 2.0);
  ASSERT_EQ(w, 2 * kScaleScreenWidth);
  ASSERT_EQ(h, 2 * kScaleScreenHeight);
  const std::vector<uint8_t> golden2 = ReadGolden("scale-2x.png", w, h, &two);
  ASSERT_EQ(golden2.size(), two.size()) << "testdata/ui/scale-2x.png";
  EXPECT_LE(MaxChannelDifference(two, golden2), 1);
  // The skin's top border: its second pixel row is the 2x picture's pale line; at 1x there is none.
  constexpr uint32_t kPale = 0xFFC8DCF0u, kBorder = 0xFF1E3A6Au;  // as PixelAt reads them
  EXPECT_TRUE(Near(PixelAt(two, w, 60, 21), kPale, 2)) << std::hex << PixelAt(two, w, 60, 21);
  EXPECT_TRUE(Near(PixelAt(two, w, 60, 24), kBorder, 2)) << std::hex << PixelAt(two, w, 60, 24);
  EXPECT_TRUE(Near(PixelAt(one, kScaleScreenWidth, 30, 11), kBorder, 2));
  // The label covers twice the pixels each way: its lit pixels are about four times as many.
  auto lit = [](const std::vector<uint8_t>& px, int32_t width, int32_t x0, int32_t y0, int32_t x1,
                int32_t y1) {
    int n = 0;
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) n += ((PixelAt(px, width, x, y) >> 8) & 0xFF) > 0xC0 ? 1 : 0;
    return n;
  };
  const int litOne = lit(one, kScaleScreenWidth, 40, 14, 120, 46);
  const int litTwo = lit(two, w, 80, 28, 240, 92);
  EXPECT_GT(litOne, 40);
  EXPECT_NEAR(static_cast<double>(litTwo) / litOne, 4.0, 1.2);
}

// A window moved onto a monitor of another scale lays out again: its text and skin take the new scale
// while its logical size stays what its pixels say; moved back, it takes scale 1 again.
TEST_F(DisplayScaleTest, MovingToAMonitorOfAnotherScaleLaysTheWindowOutAgain) {
  screen.SetMonitors({Monitor(0, 1280, 96), Monitor(1280, 1920, 192)});
  Window* w = NewWindow(320, 180, 100, 100);
  Element* root = ShowScreen(w);
  ASSERT_NE(root, nullptr);
  auto* label = dynamic_cast<TextBlock*>(Named(root, "label"));
  auto* skin = dynamic_cast<Image*>(Named(root, "skin"));
  ASSERT_TRUE(label && skin && label->GetRenderer());
  EXPECT_EQ(label->GetRenderer()->GetScaleX(), 1.0);
  EXPECT_EQ(skin->GetShownScale(), 1);
  EXPECT_EQ(root->GetActualWidth(), 320);
  const double labelWidth = label->GetActualWidth();

  const int32_t x = 1500, y = 100;
  w->GetHwnd()->SetClientPlacement(&x, &y, nullptr, nullptr);  // as the user drags it over
  DrawFrames(app);
  EXPECT_EQ(app->GetRenderThread().GetScaleX(), 2.0);
  EXPECT_EQ(label->GetRenderer()->GetScaleX(), 2.0);
  EXPECT_EQ(skin->GetShownScale(), 2);
  EXPECT_EQ(root->GetActualWidth(), 160);
  EXPECT_NEAR(label->GetActualWidth(), labelWidth, 1);
  EXPECT_FALSE(label->GetRenderer()->IsBitmapDirty());

  const int32_t back = 100;
  w->GetHwnd()->SetClientPlacement(&back, &y, nullptr, nullptr);
  DrawFrames(app);
  EXPECT_EQ(app->GetRenderThread().GetScaleX(), 1.0);
  EXPECT_EQ(label->GetRenderer()->GetScaleX(), 1.0);
  EXPECT_EQ(skin->GetShownScale(), 1);
  EXPECT_EQ(root->GetActualWidth(), 320);
}

// A line of text wider than one texture block (the software device cuts its bitmap into blocks) on a
// monitor of scale 2: the blocks are spread over the text's units, so the whole line shows at twice the
// pixels (not the text at twice its size, cut off at its box).
TEST_F(DisplayScaleTest, AWideTextAtScale2IsDrawnAtItsOwnSizeFromItsBlocks) {
  screen.SetMonitors({Monitor(0, 1280, 96), Monitor(1280, 1920, 192)});
  const char* markup =
      "<ContentPresenter BkColor=\"#FF000000\"><TextBlock id=\"line\" HorizontalAlignment=\"Head\" "
      "VerticalAlignment=\"Head\" Margin=\"4,4,0,0\" FontFamily=\"Liberation Sans\" FontSize=\"13\" "
      "Foreground=\"#FFFFFFFF\" Text=\"Drop photos or a folder here, or open them from the menu\"/>"
      "</ContentPresenter>";
  std::vector<uint8_t> shots[2];
  double scales[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    Window* w = NewWindow(400 * (i + 1), 30 * (i + 1), i ? 1500 : 100, 100);
    MarkupFileLoader loader;
    Element* root = nullptr;
    ASSERT_EQ(loader.LoadElementFile(L"/tmp/text-blocks.xml", &root, markup), 1) << loader.GetError();
    w->SetContent(root, 1);
    root->Release();
    DrawFrames(app);
    auto* line = dynamic_cast<TextBlock*>(Named(root, "line"));
    ASSERT_TRUE(line && line->GetRenderer());
    scales[i] = line->GetRenderer()->GetScaleX();
    double pw = 0, ph = 0;
    line->GetRenderer()->GetTextBounds(&pw, &ph);
    if (i) {
      EXPECT_GT(pw, 256) << "one block would hold it";
    }
    shots[i] = Capture(w);
  }
  EXPECT_EQ(scales[0], 1.0);
  EXPECT_EQ(scales[1], 2.0);
  ASSERT_EQ(shots[0].size(), size_t(400) * 30 * 4);
  ASSERT_EQ(shots[1].size(), size_t(800) * 60 * 4);
  // The strokes crossed along the row with the most ink: the whole line shows as many at either scale,
  // a line drawn twice too large and cut at its box about half as many.
  auto strokes = [](const std::vector<uint8_t>& px, int32_t width, int32_t height) {
    auto on = [&](int32_t x, int32_t y) { return ((PixelAt(px, width, x, y) >> 8) & 0xFF) > 0x80; };
    int32_t best = 0, bestRow = 0;
    for (int32_t y = 0; y < height; ++y) {
      int32_t n = 0;
      for (int32_t x = 0; x < width; ++x) n += on(x, y);
      if (n > best) best = n, bestRow = y;
    }
    int runs = 0;
    for (int32_t x = 1; x < width; ++x) runs += on(x, bestRow) && !on(x - 1, bestRow);
    return runs;
  };
  const int one = strokes(shots[0], 400, 30), two = strokes(shots[1], 800, 60);
  EXPECT_GT(one, 40);
  // (At twice the pixels a stroke the scale of 1 blurs into its neighbour stands apart: a few more.)
  EXPECT_GT(two, one * 3 / 4) << one << " strokes at scale 1, " << two << " at 2";
  EXPECT_LT(two, one * 8 / 5) << one << " strokes at scale 1, " << two << " at 2";
}

// At scale 2 a window's minimum size is kept in logical units (the native window gets twice the pixels)
// and pointer positions in pixels hit the elements laid out at half of them.
TEST_F(DisplayScaleTest, MinimumSizeAndHitAreasAreLogicalAtAnyScale) {
  screen.SetMonitors({Monitor(0, 1280, 192)});
  Window* w = NewWindow(320, 180, 100, 100);
  Element* root = ShowScreen(w);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(app->GetRenderThread().GetScaleX(), 2.0);
  w->SetMinimumSize(150, 80);
  int32_t mw = 0, mh = 0;
  w->GetHwnd()->GetMinimumClientSize(&mw, &mh);
  EXPECT_EQ(mw, 300);
  EXPECT_EQ(mh, 160);
  const DPOINT small{100, 50};
  w->SetPlacement(nullptr, &small);  // held at the minimum
  int32_t l = 0, t = 0, r = 0, b = 0;
  w->GetClientRect(&l, &t, &r, &b);
  EXPECT_EQ(r - l, 300);
  EXPECT_EQ(b - t, 160);
  // The skin spans logical 10..150 x 10..50, that is pixels 20..300 x 20..100.
  Element* skin = Named(root, "skin");
  ASSERT_NE(skin, nullptr);
  struct Probe {
    int32_t x, y;
    bool over;
  };
  for (const Probe& p :
       {Probe{24, 24, true}, Probe{290, 96, true}, Probe{16, 60, false}, Probe{60, 104, false}}) {
    screen.MoveMouse(100 + p.x, 100 + p.y);
    screen.PumpEvents();
    Settle();
    EXPECT_EQ(skin->IsMouseDirectlyOver() != 0, p.over) << p.x << "," << p.y;
  }
}

}  // namespace
}  // namespace uiwin
