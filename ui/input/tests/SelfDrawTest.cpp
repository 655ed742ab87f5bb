// The self-drawn element on the software device without a display: its owner's "Render" handler draws a
// colour wheel in place of the background, with the software canvas in the arguments; without a handler
// nothing is drawn; event names, the world transform and the clip-pass event.

#include <cstdint>
#include <vector>

#include "ui/input/SelfDraw.h"
#include "ui/input/tests/ColourWheel.h"
#include "ui/markup/tests/MarkupFixture.h"
#include "ui/window/ElementIds.h"
#include "ui/window/tests/RenderScene.h"

namespace uiwin {
namespace {

class SelfDrawTest : public OnSoftwareDevice<MarkupTest> {
 protected:
  void Open() {
    Element* raw = nullptr;
    MarkupFileLoader loader;
    ASSERT_EQ(loader.LoadElementFile(L"/tmp/selfdraw.xml", &raw,
                                     R"(<ContentPresenter id="root" BkColor="#FF202020">
                                          <SelfDraw id="wheel" Width="64" Height="64" Margin="10,10,0,0"
                                                    HorizontalAlignment="Head" VerticalAlignment="Head"
                                                    BkColor="#FFFF00FF"/>
                                        </ContentPresenter>)"),
              1)
        << loader.GetError();
    window = NewWindow(100, 100);
    window->SetContent(raw, 1);
    root = raw;
    raw->Release();
    wheel = dynamic_cast<SelfDraw*>(Named(root, "wheel"));
    ASSERT_NE(wheel, nullptr);
  }
  static void DrawWheel(Object* listener, EventManager*, EventArgs* args) {
    auto* test = static_cast<Recorder*>(listener);
    auto* draw = dynamic_cast<SelfDrawEventArgs*>(args);
    if (!draw) return;
    ++test->renders;
    test->softwareCanvas = draw->GetGraphics() != nullptr && draw->GetDirect3DDevice() == nullptr;
    draw->GetWorldTransform(&test->world);
    DrawColourWheel(draw);
  }
  static void CountMoves(Object* listener, EventManager*, EventArgs*) {
    ++static_cast<Recorder*>(listener)->moves;
  }

  struct Recorder : Object {
    int renders = 0, moves = 0;
    bool softwareCanvas = false;
    SelfDrawMatrix world{};
  };
  Window* window = nullptr;
  Element* root = nullptr;
  SelfDraw* wheel = nullptr;
};

TEST_F(SelfDrawTest, WithoutAHandlerNothingIsDrawnNotEvenTheBackground) {
  Open();
  DrawFrames(app);
  const std::vector<uint8_t> px = Capture(window);
  ASSERT_EQ(px.size(), size_t{100} * 100 * 4);
  EXPECT_EQ(PixelAt(px, 100, 40, 40), 0xFF202020u);
}

TEST_F(SelfDrawTest, RenderHandlerDrawsAWheelWithTheSoftwareCanvas) {
  Open();
  auto recorder = Make<Recorder>();
  // The events bubble: the handler sits on the root, found by name without regard to case.
  const EventId render = wheel->GetEventIdByName("render");
  ASSERT_EQ(render, kEventSelfDrawRender);
  root->AddHandler(render, recorder.Get(), &SelfDrawTest::DrawWheel);
  root->AddHandler(wheel->GetEventIdByName("MOVEPASS"), recorder.Get(), &SelfDrawTest::CountMoves);
  wheel->Invalidate();
  DrawFrames(app);
  EXPECT_GE(recorder->renders, 1);
  EXPECT_GE(recorder->moves, 1);
  EXPECT_TRUE(recorder->softwareCanvas);
  const std::vector<uint8_t> px = Capture(window);
  ASSERT_EQ(px.size(), size_t{100} * 100 * 4);
  // The wheel at (10, 10): red at its right edge, cyan at its left, white at the centre, the ground
  // outside its circle.
  EXPECT_TRUE(Near(PixelAt(px, 100, 10 + 61, 10 + 32), 0xFFFF0000u, 24))
      << std::hex << PixelAt(px, 100, 71, 42);
  EXPECT_TRUE(Near(PixelAt(px, 100, 10 + 2, 10 + 32), 0xFF00FFFFu, 24))
      << std::hex << PixelAt(px, 100, 12, 42);
  EXPECT_TRUE(Near(PixelAt(px, 100, 10 + 32, 10 + 32), 0xFFFFFFFFu, 12));
  EXPECT_EQ(PixelAt(px, 100, 11, 11), 0xFF202020u);
  // No render transform, no transformed ancestor: the identity.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(recorder->world.m[r][c], r == c ? 1.0f : 0.0f) << r << c;
  root->RemoveHandler(render, recorder.Get(), &SelfDrawTest::DrawWheel);
  root->RemoveHandler(kEventSelfDrawMovePass, recorder.Get(), &SelfDrawTest::CountMoves);
}

TEST(SelfDrawEvents, NamesFallThroughToTheElementsAndTheMatrixNeedsASender) {
  Owned<SelfDraw> self(new SelfDraw);
  EXPECT_EQ(self->GetEventIdByName("reset"), kEventSelfDrawReset);
  EXPECT_EQ(self->GetEventIdByName("DeviceLost"), kEventSelfDrawDeviceLost);
  EXPECT_EQ(self->GetEventIdByName("KeyDown"), kEventKeyDown);
  SelfDrawEventArgs args(kEventSelfDrawRender, nullptr, nullptr);
  SelfDrawMatrix m{};
  m.m[0][1] = 7;
  args.GetWorldTransform(&m);
  EXPECT_EQ(m.m[0][1], 0.0f);
  EXPECT_EQ(m.m[3][3], 1.0f);
  args.GetWorldTransform(nullptr);
  EXPECT_EQ(GetObjectTypeId(self.Get()), kTypeSelfDraw);
  Owned<Object> copy(self->Clone());
  EXPECT_NE(dynamic_cast<SelfDraw*>(copy.Get()), nullptr);
}

}  // namespace
}  // namespace uiwin
